#include "shell/cmdline/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>

#include "components/files/KOBFileFilterObjects.h"
#include "foundation/platform/SafeFile.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

std::string AbsolutePath(const std::string& APath) {
  if (APath.empty() || APath[0] == '/') return APath;
  std::string cwd(PATH_MAX + 1, '\0');
  if (!::getcwd(cwd.data(), cwd.size())) return APath;
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  return cwd + "/" + APath;
}

// An absolute path without empty and "." components (repeated and trailing
// "/", "./"), so that one file named in several ways has one name, as the
// file list tells names apart. ".." stays: which folder it leads to depends
// on the links before it.
std::string NormalisedPath(const std::string& APath) {
  std::string out;
  for (size_t from = 0; from < APath.size();) {
    size_t to = APath.find('/', from);
    if (to == std::string::npos) to = APath.size();
    const std::string_view part(APath.data() + from, to - from);
    if (!part.empty() && part != ".") {
      out += '/';
      out += part;
    }
    from = to + 1;
  }
  return out.empty() ? std::string("/") : out;
}

// Failed for another reason than a missing part of the path (a folder that
// may not be entered, a link loop, a name too long, a read error): the path
// may well exist, so "no such file" would mislead.
bool IsUnreachable(const TLinkRuleLook& ALook) {
  return ALook.Error != 0 && ALook.Error != ENOENT && ALook.Error != ENOTDIR;
}

// Whether something may stand at a name the system would not look at: not
// where the name is too long for any file to have it.
bool MayBeThere(const TLinkRuleLook& ALook) { return !ALook.Found() && !ALook.FoundNothing(); }

// A name that is there although it leads nowhere (a link to a missing
// file): for a parameter that is no option, what it names, not a key.
bool NamesAnEntry(const std::string& APath) { return LookUnderLinkRule(APath, false).Found(); }

bool IsSelectableEncoding(TCodePageID AEncoding) {
  TIntArray list;
  GetEncodingList(list);
  return std::find(list.begin(), list.end(), AEncoding) != list.end();
}

bool IsConcreteLineBreak(TLineBreakID ALineBreak) {
  TIntArray list;
  GetLineBreakList(true, list);
  return ALineBreak == lbSystem || std::find(list.begin(), list.end(), ALineBreak) != list.end();
}

std::string JoinedNames(const TStrArray& ANames) {
  std::string s;
  for (const auto& n : ANames) {
    if (!s.empty()) s += ", ";
    s += n;
  }
  return s;
}

// The names an encoding or line-break option accepts, for its refusal.
std::string AcceptedText(const std::string& AKey) {
  if (AKey != "enc" && AKey != "enc-read" && AKey != "lb" && AKey != "lb-read") return {};
  return "; accepted for " + AKey + ": " + JoinedNames(AcceptedOptionValues(AKey));
}

// Whether "save" can take AValue as batch mode gives it to the storage
// (trimmed; empty sets nothing): a folder, a name and an extension where it
// holds a "/", else a name and an extension.
bool TakesSaveValue(const std::string& AValue) {
  const std::string value = TrimSides(AValue, true, true);
  if (value.empty()) return true;
  std::string folder, name, extension;
  return value.find('/') != std::string::npos ? SplitFilePath(value, folder, name, extension)
                                              : SplitFileNameExt(value, name, extension);
}

// Empty when the option takes the value, else why not.
std::string CheckOptionValue(const std::string& AKey, const std::string& AValue) {
  if (AKey == "lb-read" || AKey == "lb") {
    TLineBreakID lb = 0;
    if (!TryLineBreakFromName(AValue, lb)) return "unknown line break \"" + AValue + "\"";
    const bool ok = IsConcreteLineBreak(lb) || (AKey == "lb-read" ? lb == lbAutoDetect : lb == lbKeep);
    if (!ok) return "line break \"" + AValue + "\" cannot be used for " + AKey;
  } else if (AKey == "enc-read" || AKey == "enc") {
    TCodePageID cp = 0;
    if (!TryEncodingFromName(AValue, cp)) return "unknown encoding \"" + AValue + "\"";
    const bool ok = IsSelectableEncoding(cp) || (AKey == "enc-read" ? cp == cpAutoDetect : cp == cpKeep);
    if (!ok) return "encoding \"" + AValue + "\" cannot be used for " + AKey;
  } else if (AKey == "bom") {
    if (AValue != "keep" && AValue != "yes" && AValue != "no" && AValue != "1" && AValue != "0")
      return "\"bom\" takes keep, yes, no, 1 or 0, not \"" + AValue + "\"";
  } else if (AKey == "save") {
    // A value the storage cannot split would set nothing, and the run would
    // write in place what the user asked to have copied.
    if (!TakesSaveValue(AValue))
      return "\"save\" takes a folder, a name and an extension (out/%name%.txt) or a name and an extension "
             "(%name%-utf8.txt), not \"" + AValue + "\"";
  }
  return {};
}

std::string KeyListText() { return JoinedNames(BatchParameterKeys()); }

bool IsBatchKey(const std::string& AKey) {
  const auto& keys = BatchParameterKeys();
  return std::find(keys.begin(), keys.end(), AKey) != keys.end();
}

// Whether the parameter "AKey=AValue" is one the batch options take: a known
// key with a value it accepts.
bool IsValidOption(const std::string& AKey, const std::string& AValue) {
  return IsBatchKey(AKey) && CheckOptionValue(AKey, AValue).empty();
}

}  // namespace

TStrArray AcceptedOptionValues(const std::string& AKey) {
  TStrArray names;
  if (AKey == "lb-read" || AKey == "lb") {
    names.push_back(AKey == "lb" ? "keep" : "auto");
    TIntArray list;
    GetLineBreakList(true, list);
    for (const int32_t lb : list) names.push_back(LineBreakToISOName(lb));
    names.push_back("system");  // LF here
  } else if (AKey == "enc-read" || AKey == "enc") {
    names.push_back(AKey == "enc" ? "keep" : "auto");
    TIntArray list;
    GetEncodingList(list);
    // The short names, written without spaces so that they need no quotes.
    for (const int32_t cp : list) names.push_back(ReplaceAll(EncodingToName(cp, false), " ", "-"));
  } else if (AKey == "bom") {
    names = {"keep", "yes", "no", "1", "0"};
  }
  return names;
}

const TStrArray& BatchParameterKeys() {
  static const TStrArray keys = {"save",          "save-folder",          "save-name",           "save-ext",
                                 "save-format",   "search-subdirs",       "keep-subdirs",        "filter-ext",
                                 "filter-name",   "filter-name-matchcase", "filter-name-regex",  "filter-hiddenfiles",
                                 "filter-onlytextfiles", "openfile",       "delfile",             "lb-read",
                                 "lb",            "enc-read",             "enc",                 "bom"};
  return keys;
}

TKeyValueArrayObj BatchParameterDefaults() {
  TKeyValueArrayObj kv;
  const std::pair<const char*, const char*> defaults[] = {
      {"save", ""},           {"save-folder", "keep"},        {"save-name", "keep"},     {"save-ext", "keep"},
      {"save-format", "keep"}, {"search-subdirs", "1"},       {"keep-subdirs", "0"},     {"filter-ext", ""},
      {"filter-name", ""},    {"filter-name-matchcase", "0"}, {"filter-name-regex", "0"}, {"filter-hiddenfiles", "0"},
      {"filter-onlytextfiles", "0"}, {"openfile", "0"},       {"delfile", "0"}};
  for (const auto& [k, v] : defaults) kv.Add(k, v);
  return kv;
}

const std::vector<std::pair<std::string, std::string>>& WindowBatchDefaults() {
  static const std::vector<std::pair<std::string, std::string>> defaults = {
      {"lb-read", "auto"}, {"lb", "keep"}, {"enc-read", "auto"}, {"enc", "keep"}, {"bom", "keep"}};
  return defaults;
}

TKeyValueArrayObj DefaultBatchParameters() {
  TKeyValueArrayObj kv = BatchParameterDefaults();
  for (const auto& [k, v] : WindowBatchDefaults()) kv.SetValue(k, v);
  kv.SetValue("filter-onlytextfiles", "1");
  return kv;
}

bool IsBatchCommandLine(const TStrArray& AParams) {
  return std::any_of(AParams.begin(), AParams.end(), [](const std::string& p) { return p == "-batch" || p == "-cl"; });
}

TCommandLine ParseCommandLine(const TStrArray& AParams, const std::string& ASettingsExt,
                              const TKeyValueArrayObj& ADefaults) {
  return ParseCommandLine(AParams, ASettingsExt, ADefaults, IsBatchCommandLine(AParams));
}

TCommandLine ParseCommandLine(const TStrArray& AParams, const std::string& ASettingsExt,
                              const TKeyValueArrayObj& ADefaults, bool ABatchMode) {
  TCommandLine cl;
  cl.BatchMode = ABatchMode;
  cl.KeyValues = ADefaults;
  auto refuse = [&cl](const std::string& AMessage) {
    if (cl.Error.empty()) cl.Error = AMessage;
  };
  for (const auto& p : AParams) {
    // Looked at as given (a trailing "/" asks for a folder), kept normalised.
    const std::string given = AbsolutePath(p);
    const std::string path = given.starts_with('/') ? NormalisedPath(given) : given;
    // The system would see only the bytes before a NUL, another name: a
    // parameter that holds one names no file.
    const bool mayName = !p.empty() && p.find('\0') == std::string::npos;
    const bool isSettingsFile = mayName && HasSettingsFileExt(p, ASettingsExt) && p.find('=') == std::string::npos;
    // Looked at as a source's read reaches it, under the link rule: a path
    // through a link the rule refuses is not looked at behind the link.
    const TLinkRuleLook look = mayName && !isSettingsFile ? LookUnderLinkRule(given) : TLinkRuleLook{};
    const bool refused = !look.RefusedLink.Empty();
    const auto eq = p.find('=');
    // A parameter with a "=" that no option takes (an unknown key, a value
    // its key refuses) is a path where the system says one is there: one it
    // would not look at (a link loop in a folder "d=x") is refused with its
    // reason, a link leading nowhere as a missing path, never as an unknown
    // key. A name too long for any file names none. A valid option stays
    // one whatever the system says of it as a name. (A path that is there
    // is taken first, below.)
    const bool namesPath = eq != std::string::npos && mayName && look.Error != 0 &&
                           !IsValidOption(p.substr(0, eq), p.substr(eq + 1)) &&
                           (refused || MayBeThere(look) || NamesAnEntry(given));
    if (isSettingsFile) {
      // Loaded by the start-up (an unreadable one refuses a batch run there).
      cl.SettingsFiles.push_back(path);
    } else if (refused && (eq == std::string::npos || namesPath)) {
      // Whatever lies behind the link (a file, a folder, a FIFO, nothing):
      // a file to convert, whose conversion fails and names the link.
      cl.Files.push_back(path);
    } else if (look.Error == 0 && S_ISDIR(look.St.st_mode)) {
      cl.Folders.push_back(path);
    } else if (look.Error == 0 && S_ISREG(look.St.st_mode)) {
      cl.Files.push_back(path);
    } else if (look.Error == 0) {
      cl.NonFiles.push_back(path);
      cl.NonFileKinds.push_back(look.St.st_mode & S_IFMT);
    } else if (p == "-batch" || p == "-cl") {
    } else if (eq != std::string::npos && !namesPath) {
      const std::string key = p.substr(0, eq);
      const std::string value = p.substr(eq + 1);
      cl.KeyValues.SetValue(key, value);
      if (!cl.BatchMode) continue;
      if (!IsBatchKey(key)) {
        refuse("unknown key \"" + key + "\" in \"" + p + "\"; accepted keys: " + KeyListText());
      } else if (auto why = CheckOptionValue(key, value); !why.empty()) {
        refuse(why + " in \"" + p + "\"" + AcceptedText(key));
      }
    } else {
      cl.Others.push_back(p);
      if (mayName && MayBeThere(look)) cl.Unreached.push_back(path);
      if (!cl.BatchMode) continue;
      if (IsUnreachable(look))
        refuse("cannot reach \"" + p + "\": " + std::strerror(look.Error));
      else
        refuse("no such file or folder, and no option: \"" + p + "\"");
    }
  }
  if (cl.BatchMode && cl.Error.empty() && cl.KeyValues.GetValue("filter-name-regex", "0") == "1") {
    const std::string pattern = cl.KeyValues.GetValue("filter-name", "");
    TFileNameFilterObj filter("", false, false);
    if (!filter.SetFilter(pattern, true, cl.KeyValues.GetValue("filter-name-matchcase", "0") == "1"))
      refuse("the name filter \"" + pattern + "\" is no valid regular expression: " + filter.RegExError());
  }
  return cl;
}
