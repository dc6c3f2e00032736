// BatchRun: the batch-mode pieces around the one conversion run. The parsed
// command line configures the file list (its search filters apply to folder
// searches only; no reader threads) and the storage panel; after the run the
// report becomes the exit status. Refusals were decided by ParseCommandLine
// (status 2). Status 1 when any file failed (a line per file: path, ": ",
// its status text and, in brackets, why), a path named on the command line
// is no regular file, a folder named for a search was not searched because a
// link on its way fails the link rule (a line naming the link), or a
// searched folder held entries that could not be read, also when nothing
// was left to convert, or a written file could not be handed to the
// desktop's opener that "openfile" asked for (a line naming the file and
// why); else 0, also for an empty list. A converted file with
// a message (an owner, group or set-ID bits that could not be kept) gets a
// line too and leaves the status as it is. Control characters, line
// separators and bidirectional controls in these lines are escaped, so that
// a file name cannot make a line of its own or reorder one.
// A run ended by SIGINT, SIGTERM or SIGHUP gives 128 + the signal's number
// (130, 143, 129). Interface thread only.
#pragma once

#include <ostream>
#include <string>

#include "foundation/basic/OneLineText.h"
#include "shell/cmdline/CommandLine.h"

class TFileListModel;
class TSaveSettingsContainer;
struct TConversionReport;

// Adds the named files, then searches the named folders with the batch
// filters, in one adding update.
void ConfigureBatchList(const TCommandLine& ACommandLine, TFileListModel& AList);
// Folder, name and format (relative folders taken from the current folder),
// open, delete and keep-subfolder options, then "save" when given.
void ConfigureBatchStorage(const TKeyValueArrayObj& AKeyValues, TSaveSettingsContainer& AStorage);
// The option value of "bom" as the options panel's item key ("0" is "no",
// "1" is "yes").
std::string BatchBomKey(const std::string& AValue);
// Writes a line per folder not searched, per unreadable entry, per file
// list not read as a list (once, also where the run found it another
// user's), per settings file of another user not converted, per failed
// file and per written file not opened to AErr.
int BatchExitStatus(const TConversionReport& AReport, const TFileListModel& AList, std::ostream& AErr);
// Writes a line per named path that is no regular file (a FIFO, a socket, a
// device), as a failed file's (its path, AList's status text of a failed
// load and, in brackets, what it is, as the command line's look found it);
// 1 when there was one, else 0.
int BatchNonFileStatus(const TCommandLine& ACommandLine, const TFileListModel* AList, std::ostream& AErr);
