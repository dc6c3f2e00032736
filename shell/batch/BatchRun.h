// BatchRun: batch mode end to end, without a window: the parsed command line
// configures a file list, its search filters and a storage panel, the listed
// files run through the one conversion run, and the report becomes the exit
// status. Refusals were decided by ParseCommandLine (status 2). Status 1
// when any file failed (a line per file: path, ": ", its status text) or a
// searched folder held entries that could not be read; else 0, also for an
// empty list. Needs a QApplication (the storage panel is a widget).
#pragma once

#include <ostream>

#include "shell/cmdline/CommandLine.h"

class TMorphexObj;

// Sets the engine's five options from the batch values (names as the
// command line accepts them; an inactive tab's values are never used here,
// since batch mode activates both).
void ApplyBatchOptions(const TKeyValueArrayObj& AKeyValues, TMorphexObj& AConverter);

int RunBatch(const TCommandLine& ACommandLine, std::ostream& AErr);
