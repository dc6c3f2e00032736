#pragma once

// The entries of an open folder, read straight from the kernel in large
// batches: no directory stream (whose setup looks at the descriptor three
// times), as runs list every folder of a tree they search or make. Each
// entry but "." and ".." goes to a step with its name and type (d_type,
// DT_UNKNOWN where the file system keeps none). Never throws; the step may.

#include <functional>

// Reads the folder open for reading as AFd from where its position stands
// (the listing moves it on) and calls AStep for each entry until it
// returns false. False (errno set) when the folder cannot be read.
bool ForEachFolderEntry(int AFd, const std::function<bool(const char* AName, unsigned char AType)>& AStep);
