/*
 * Works out paths in two folders, the program's own and the user's configuration folder, and
 * reads, writes or removes files there. A path is the folder text with the file name joined
 * straight on, so the folder has to end in "/". Text and value readers clear their result first
 * and leave it empty on failure, so a caller cannot tell a missing file from an empty one; the
 * other operations answer with a bool. The combined readers turn to the second folder only when
 * the first gave nothing. No state is kept here between calls.
 */
#include "shell/settings/KOBConfig.h"

#include <QStandardPaths>
#include <cerrno>
#include <exception>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/SafeFile.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

// The maker's folder inside the configuration location.
constexpr const char* kMakerFolder = "Quorvane";

// Reached under the link rule and read from what that walk opened: a file
// behind another user's link is not read.
std::string LoadTextQuietly(const std::string& AFileName) {
  try {
    return LoadTextFromFileUnderLinkRule(AFileName);
  } catch (const std::exception&) {
    // An unreadable file (a refused link too) reads as a missing one: the
    // caller keeps its defaults.
    return {};
  }
}

// Loads and splits the whole file again for each key asked for, so a changed file is seen at the
// next call.
void ReadValueFromFile(const std::string& AFileName, const std::string& AKey, std::string& AValue) {
  AValue.clear();
  const std::string text = LoadTextQuietly(AFileName);
  if (text.empty()) return;
  TStrArray lines;
  TextToLines(lines, text);
  // The "=" belongs to the prefix so that the key "lang" does not match a line "language=en".
  const std::string prefix = AKey + "=";
  for (const auto& line : lines) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    AValue = line.substr(line.find('=') + 1);
    // The first match ends the search even when its value is empty: "lang=" followed by "lang=de"
    // gives an empty value.
    return;
  }
}

bool SaveText(const std::string& AFileName, const std::string& AText) {
  return SaveTextToFile(AText, AFileName, cpASCII, false, false);
}

}  // namespace

std::string GetConfigDir(const std::string& AProgName) {
  std::string base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
  // Must come before back(), which is undefined on an empty string. Callers test for the empty
  // result as well.
  if (base.empty()) return {};
  if (base.back() != '/') base += '/';
  return base + kMakerFolder + "/" + AProgName + "/";
}

bool SaveTextToConfigDir(const std::string& AProgName, const std::string& AFileName, const std::string& AText) {
  if (AProgName.empty() || AFileName.empty()) return false;
  // Without the test for an empty folder, the bare file name would be written relative to the
  // working folder.
  const std::string dir = GetConfigDir(AProgName);
  // The write creates the folder (or fails with the reason it cannot).
  return !dir.empty() && SaveText(dir + AFileName, AText);
}

bool SaveTextToAppDir(const std::string& AFileName, const std::string& AText) {
  if (AFileName.empty() || AText.empty()) return false;
  return SaveText(GetAppDir() + AFileName, AText);
}

void LoadTextFromConfigDir(const std::string& AProgName, const std::string& AFileName, std::string& AText) {
  AText.clear();
  if (AProgName.empty() || AFileName.empty()) return;
  const std::string dir = GetConfigDir(AProgName);
  if (!dir.empty()) AText = LoadTextQuietly(dir + AFileName);
}

void LoadTextFromAppDir(const std::string& AFileName, std::string& AText) {
  AText.clear();
  if (!AFileName.empty()) AText = LoadTextQuietly(GetAppDir() + AFileName);
}

void ReadConfigValueFromConfigDir(const std::string& AProgName, const std::string& AFileName,
                                  const std::string& AKey, std::string& AValue) {
  AValue.clear();
  if (AProgName.empty() || AFileName.empty() || AKey.empty()) return;
  const std::string dir = GetConfigDir(AProgName);
  if (!dir.empty()) ReadValueFromFile(dir + AFileName, AKey, AValue);
}

void ReadConfigValueFromAppDir(const std::string& AFileName, const std::string& AKey, std::string& AValue) {
  AValue.clear();
  if (AFileName.empty() || AKey.empty()) return;
  ReadValueFromFile(GetAppDir() + AFileName, AKey, AValue);
}

void ReadConfigValue(const std::string& AProgName, const std::string& AFileName, const std::string& AKey,
                     std::string& AValue, bool AAppDirFirst) {
  if (AAppDirFirst) {
    ReadConfigValueFromAppDir(AFileName, AKey, AValue);
    // An empty value counts as not found: "lang=" in the program folder and "lang=de" in the
    // configuration folder give "de". The second reader clears AValue itself, so nothing carries
    // over from the first.
    if (AValue.empty()) ReadConfigValueFromConfigDir(AProgName, AFileName, AKey, AValue);
  } else {
    ReadConfigValueFromConfigDir(AProgName, AFileName, AKey, AValue);
    if (AValue.empty()) ReadConfigValueFromAppDir(AFileName, AKey, AValue);
  }
}

bool DeleteConfigDir(const std::string& AProgName) {
  std::string dir = GetConfigDir(AProgName);
  // With no configuration location there is no folder to remove, which counts as success.
  if (dir.empty()) return true;
  dir.pop_back();  // the folder itself, so that a link in its place is removed as a link
  // Removed through descriptors of the folders the link rule reached: links
  // inside are removed as links, never descended into.
  if (RemoveUnderLinkRule(dir, true)) return true;
  // Kept before the look below, which may change errno.
  const int error = errno;
  // ENOENT from the removal is not enough by itself: the folder's own name is looked at again, and
  // only if that is missing too is the folder taken as gone.
  if (error == ENOENT && LookUnderLinkRule(dir, false).Error == ENOENT) return true;
  // The caller gets the removal's reason, not one left by the second look.
  errno = error;
  return false;
}

bool SaveDocToConfigDir(const TDocINI& ADoc, const std::string& AFileName, const std::string& AProgName) {
  const std::string dir = GetConfigDir(AProgName);
  return !dir.empty() && ADoc.SaveToFile(dir + AFileName);
}

bool SaveDocToAppDir(const TDocINI& ADoc, const std::string& AFileName) {
  return ADoc.SaveToFile(GetAppDir() + AFileName);
}

bool LoadDocFromConfigDir(TDocINI& ADoc, const std::string& AFileName, const std::string& AProgName) {
  const std::string dir = GetConfigDir(AProgName);
  return !dir.empty() && ADoc.LoadFromFile(dir + AFileName);
}

bool LoadDocFromAppDir(TDocINI& ADoc, const std::string& AFileName) {
  return ADoc.LoadFromFile(GetAppDir() + AFileName);
}

bool LoadDoc(TDocINI& ADoc, const std::string& AFileName, const std::string& AProgName, bool AAppDirFirst) {
  // The choice is made for the whole document: once the first folder's file loads, the other is
  // not read, even for keys the first lacks. ReadConfigValue, in contrast, falls back for each
  // key.
  if (AAppDirFirst) return LoadDocFromAppDir(ADoc, AFileName) || LoadDocFromConfigDir(ADoc, AFileName, AProgName);
  return LoadDocFromConfigDir(ADoc, AFileName, AProgName) || LoadDocFromAppDir(ADoc, AFileName);
}
