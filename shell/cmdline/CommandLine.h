// CommandLine: the program's parameters as a pure classification.
//
// Each parameter is, first match wins: a settings file (by extension), an
// existing folder, an existing regular file, an existing path that is no
// regular file (a FIFO, socket or device: never a file to convert, and a
// failure of a batch run), "-batch" or "-cl" (skipped), key=value (split at
// the first "="), or another parameter.
// Paths are made absolute against the current folder, links kept, and
// written without repeated or trailing "/" and "." components, so that a
// file named twice ("a.txt", "./a.txt", "dir//a.txt") has one name. In batch
// mode a parameter list is refused (Error set, exit status 2) for an unknown
// key (exact, case-sensitive), an option value the option cannot take, or a
// parameter that is neither path, switch nor key=value; a path the system
// would not look at for another reason than its absence (a folder that may
// not be entered, a link loop) is refused with the system's reason. A
// parameter with a "=" is such a path, not an option, where it is no valid
// option (an unknown key, a value its key refuses): "d=x/loop", a link loop
// in a folder "d=x", gets the loop's reason, not "unknown key d"; one that
// names a link leading nowhere is refused as a missing path. A valid option
// ("bom=yes") stays an option whatever the system says of it as a name,
// unless a file or folder of that name is there (an existing path comes
// first). Settings files are only collected; the start-up loads them.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBArrayObjects.h"

struct TCommandLine {
  TStrArray Files;
  TStrArray Folders;
  TStrArray NonFiles;  // named paths that are neither folder nor regular file
  // What each of NonFiles is (its type bits, S_IFMT), as the one look that
  // classified it found it.
  std::vector<mode_t> NonFileKinds;
  TStrArray SettingsFiles;
  TStrArray Others;
  // Of Others, the paths (as Files holds them) that may be there but could
  // not be looked at (no access on the way, a link loop): batch mode refuses
  // them, the window says why it does not list them.
  TStrArray Unreached;
  TKeyValueArrayObj KeyValues;  // the batch defaults with the given pairs over them
  bool BatchMode = false;
  std::string Error;  // set when batch mode refuses the parameters
};

// The twenty batch keys, in their documented order.
const TStrArray& BatchParameterKeys();
// The fifteen defaults the program object starts its batch list with.
TKeyValueArrayObj BatchParameterDefaults();
// The five option defaults the main window sets over them.
const std::vector<std::pair<std::string, std::string>>& WindowBatchDefaults();
// The list as the running program holds it: the fifteen, the window's five
// and "filter-onlytextfiles" 1 (the window's list adds only text files).
TKeyValueArrayObj DefaultBatchParameters();

// The values a batch option of encoding, line break or mark ("enc",
// "enc-read", "lb", "lb-read", "bom") accepts, one name each; empty for
// other keys. Other spellings of these names are accepted too (case,
// "-", "_" and spaces do not count in encoding names).
TStrArray AcceptedOptionValues(const std::string& AKey);

// True when a whole parameter is "-batch" or "-cl".
bool IsBatchCommandLine(const TStrArray& AParams);

// AParams: parameter 1 to the last. ASettingsExt without dot ("qvs").
// ABatchMode: whether the program runs a batch (refusals apply only then).
TCommandLine ParseCommandLine(const TStrArray& AParams, const std::string& ASettingsExt,
                              const TKeyValueArrayObj& ADefaults, bool ABatchMode);
// The same with batch mode taken from the parameters.
TCommandLine ParseCommandLine(const TStrArray& AParams, const std::string& ASettingsExt,
                              const TKeyValueArrayObj& ADefaults);
