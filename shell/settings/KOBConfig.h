// KOBConfig: where the program keeps its own small files (settings files,
// "lang.cfg") and how they are read and written: in the program's folder
// (portable installs) or in the user's configuration folder
// $XDG_CONFIG_HOME/Quorvane/<program name>/.
//
// Errors: no function throws; a failure is a false result or an empty text.
// Writes go through the safe writer, and a Save… function reports that
// write's own result (an old file left behind by a failed write never reads
// as success); after a failed write errno holds the system's reason, as the
// safe writer left it. File names are appended to the folder as given.
// Texts are UTF-8. Any thread, but the folder comes from QStandardPaths.
#pragma once

#include <string>

#include "textengine/ini/KOBDocINI.h"

// The document class of every settings file.
class TConfigSaver : public TDocINI {
 public:
  using TDocINI::TDocINI;
};

// The configuration folder of AProgName with a trailing "/" (not created);
// empty when the platform gives no configuration location.
std::string GetConfigDir(const std::string& AProgName);

// Writes AText (7-bit ASCII, no byte order mark) to the configuration folder,
// creating it; false for an empty program or file name. An empty text gives
// an empty file.
bool SaveTextToConfigDir(const std::string& AProgName, const std::string& AFileName, const std::string& AText);
// Writes AText to the program folder; false (nothing written) for an empty
// file name or an empty text.
bool SaveTextToAppDir(const std::string& AFileName, const std::string& AText);

// The file's text with its encoding detected; empty when a name is empty or
// the file is missing or unreadable, or lies behind a symbolic link that
// the link rule refuses (SafeFile.h; nothing behind it is read).
void LoadTextFromConfigDir(const std::string& AProgName, const std::string& AFileName, std::string& AText);
void LoadTextFromAppDir(const std::string& AFileName, std::string& AText);

// The value of the first line that starts with AKey + "=" (case-sensitive,
// at the first character): everything after the line's first "=",
// untrimmed. Later lines are not looked at. Empty when nothing matches
// (or the file cannot be read, as above).
void ReadConfigValueFromConfigDir(const std::string& AProgName, const std::string& AFileName,
                                  const std::string& AKey, std::string& AValue);
void ReadConfigValueFromAppDir(const std::string& AFileName, const std::string& AKey, std::string& AValue);
// Both readers, AAppDirFirst deciding the order; the second only when the
// first gave an empty value.
void ReadConfigValue(const std::string& AProgName, const std::string& AFileName, const std::string& AKey,
                     std::string& AValue, bool AAppDirFirst);

// Deletes everything inside the configuration folder, then the folder.
// Symbolic links inside it are removed as links; nothing outside the folder
// is touched. The folder is reached under the link rule (SafeFile.h): behind
// another user's link on its way nothing is removed. True when the folder
// is gone (also when it never existed); false when something could not be
// removed (errno tells why).
bool DeleteConfigDir(const std::string& AProgName);

// The document's safe write to the folder (missing folders created).
bool SaveDocToConfigDir(const TDocINI& ADoc, const std::string& AFileName, const std::string& AProgName);
bool SaveDocToAppDir(const TDocINI& ADoc, const std::string& AFileName);
// The document's load; false when the file is missing or unreadable.
bool LoadDocFromConfigDir(TDocINI& ADoc, const std::string& AFileName, const std::string& AProgName);
bool LoadDocFromAppDir(TDocINI& ADoc, const std::string& AFileName);
// Both loaders, AAppDirFirst deciding the order; the second only when the
// first failed. The result of the last one called.
bool LoadDoc(TDocINI& ADoc, const std::string& AFileName, const std::string& AProgName, bool AAppDirFirst);
