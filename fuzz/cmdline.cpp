// The batch command line on outside bytes, parsed only (nothing converted).
// The first input byte chooses how the rest becomes parameters: split at
// line breaks (so that a parameter may hold a NUL, which a real argument
// vector cannot), or read as the parameter block a second start hands over
// (NUL-separated, ended by an empty string). Relative paths are taken from
// the working folder. What must hold:
//  - parsing never crashes, and parsing again gives the same result;
//  - every path taken (files, folders, other named paths, settings files)
//    is absolute, holds no NUL, has no empty or "." component and no
//    trailing "/"; a file is a regular file, a folder a folder;
//  - a batch command line that is not refused has no other parameters and
//    only the documented keys, each with a value that the key alone takes;
//    outside batch mode nothing is refused;
//  - the refusal as a line of standard error holds no control character;
//  - every parameter as a window message shows it (a name on one line)
//    holds no control character, line or paragraph separator or
//    directional control.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/basic/OneLineText.h"
#include "foundation/platform/UTF8Utils.h"
#include "fuzz/FuzzSupport.h"
#include "shell/KOBInstanceManager.h"
#include "shell/batch/BatchRun.h"
#include "shell/cmdline/CommandLine.h"

namespace {

TStrArray SplitLines(const std::string& AText) {
  TStrArray params;
  size_t from = 0;
  for (size_t to; (to = AText.find('\n', from)) != std::string::npos; from = to + 1)
    params.push_back(AText.substr(from, to - from));
  if (from < AText.size()) params.push_back(AText.substr(from));
  return params;
}

bool IsNormalisedAbsolute(const std::string& APath) {
  if (APath == "/") return true;
  if (APath.empty() || APath.front() != '/' || APath.back() == '/') return false;
  if (APath.find('\0') != std::string::npos || APath.find("//") != std::string::npos) return false;
  return APath.find("/./") == std::string::npos && !APath.ends_with("/.");
}

void CheckPaths(const TStrArray& APaths, const char* AWhat, mode_t AType) {
  for (const std::string& path : APaths) {
    FUZZ_CHECK(IsNormalisedAbsolute(path), std::string(AWhat) + " not absolute and normalised: " + path);
    if (AType == 0) continue;
    struct stat st;
    FUZZ_CHECK(::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == AType,
               std::string(AWhat) + " of another type: " + path);
  }
}

bool SameResult(const TCommandLine& A, const TCommandLine& B) {
  return A.Files == B.Files && A.Folders == B.Folders && A.NonFiles == B.NonFiles &&
         A.SettingsFiles == B.SettingsFiles && A.Others == B.Others && A.Unreached == B.Unreached &&
         A.KeyValues.Items == B.KeyValues.Items &&
         A.BatchMode == B.BatchMode && A.Error == B.Error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(AData) + 1, ASize - 1);
  TStrArray params;
  if (AData[0] & 1) {
    if (!TInstanceManager::ParseParamBlock(rest, params)) return 0;
  } else {
    params = SplitLines(rest);
  }

  const TKeyValueArrayObj defaults = DefaultBatchParameters();
  const TCommandLine cl = ParseCommandLine(params, "qvs", defaults);
  FUZZ_CHECK(SameResult(cl, ParseCommandLine(params, "qvs", defaults)), "parsing again gives another result");
  FUZZ_CHECK(cl.BatchMode == IsBatchCommandLine(params), "batch mode differs from the parameters");
  CheckPaths(cl.Files, "a file", S_IFREG);
  CheckPaths(cl.Folders, "a folder", S_IFDIR);
  CheckPaths(cl.NonFiles, "a named non-file", 0);
  CheckPaths(cl.Unreached, "a path that could not be looked at", 0);
  for (const std::string& path : cl.SettingsFiles)
    FUZZ_CHECK(path.find('\0') == std::string::npos, "a settings file holds a NUL: " + path);

  if (!cl.BatchMode) {
    FUZZ_CHECK(cl.Error.empty(), "a command line outside batch mode is refused: " + cl.Error);
  } else if (cl.Error.empty()) {
    FUZZ_CHECK(cl.Others.empty(), "an accepted batch command line has other parameters");
    const TStrArray& keys = BatchParameterKeys();
    for (const TKeyValueArrayObjItem& item : cl.KeyValues.Items) {
      FUZZ_CHECK(std::find(keys.begin(), keys.end(), item.Key) != keys.end(), "an accepted unknown key: " + item.Key);
      // Each option value passes the check the parser made, so parsing the
      // pair alone in batch mode accepts it too.
      const TCommandLine alone = ParseCommandLine({"-batch", item.Key + "=" + item.Value}, "qvs", defaults, true);
      FUZZ_CHECK(alone.Error.empty(),
                 "an accepted value is refused alone: " + item.Key + "=" + item.Value + ": " + alone.Error);
    }
  }
  const std::string line = EscapedForLine(cl.Error);
  const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  FUZZ_CHECK(std::none_of(line.begin(), line.end(), isControl), "a refusal line holds a control character");
  for (const std::string& param : params) {
    const std::string shown = TextOnOneLine(param, TOneLineForm::Shown);
    for (size_t i = 0; i < shown.size();) {
      size_t len = 1;
      const char32_t cp = UTF8DecodeAt(shown, i, len);
      const bool breaks = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
                          (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
      FUZZ_CHECK(cp == kInvalidCodePoint || !breaks, "a name shown in a message breaks or turns its line");
      i += std::max<size_t>(len, 1);
    }
  }
  return 0;
}
