// Folders for the file list and the folder tree: whether a folder has
// subfolders, its subfolders, statistics over all its levels, and the
// desktop and home folders.
//
// Folder walks read each folder whole and close it before going on, walk
// from an explicit stack, and never follow links: a link to a folder counts
// as a folder and is not entered (a link loop cannot recurse), a link to a
// regular file counts as a file, other entries and dangling links are passed
// over. Hidden means a name starting with ".". Paths are bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TDirInfoRec {
  std::string Name;
  std::string Path;
  bool HasSubDirs = false;
};
using TDirInfoRecArr = std::vector<TDirInfoRec>;

// True as soon as AFolder holds a folder (or a link to one) that is not
// hidden; false for a missing or unreadable folder.
bool DirHasSubDirs(const std::string& AFolder);
// Every subfolder of AFolder (links to folders and hidden ones included),
// in the order the system lists them; empty for a missing folder.
void GetSubDirs(const std::string& AFolder, TDirInfoRecArr& ADirs);
// Counts over all levels and the top level, the summed size of the files and
// the depth (0: no subfolder; 1: only subfolders without subfolders). All
// results are 0 first; false when AFolder is not an existing folder. A
// subfolder that cannot be read contributes only its own count.
bool GetDirStatistics(const std::string& AFolder, int32_t& AFileCount, int32_t& AFileCountTop,
                      int32_t& AFolderCount, int32_t& AFolderCountTop, int64_t& ASize, int32_t& ADepth,
                      bool AIncludeHidden);
// 0 the desktop folder, 1 the home folder; "" for any other kind (2, the
// network neighbourhood, has no counterpart) or when there is none.
std::string GetSpecialFolderPath(int32_t AKind);
