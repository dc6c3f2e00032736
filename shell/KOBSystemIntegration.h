// KOBSystemIntegration: file associations and autostart on the freedesktop
// standards, and the administrator test.
//
// Every file read or written lives below the folders of one TXdgDirs value,
// read once from the environment (tests install their own with SetXdgDirs).
// Files are replaced whole through the safe writer (UTF-8, LF, a new one
// mode 0644 within the umask) or left as they were, and every look, read,
// listing and removal reaches them under the link rule (SafeFile.h):
// nothing behind another user's link is looked at, read or removed.
// mimeapps.list is edited line by line so that every line
// we do not own keeps its bytes. Values that end up in a desktop entry are
// quoted and escaped; a program path that cannot be written safely (invalid
// UTF-8, a control character) makes the operation fail before any file is
// touched. Nothing here throws. Interface thread only (the tool runner and
// the message seams are plain globals).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The folders of the XDG Base Directory and user-dirs conventions we use.
struct TXdgDirs {
  std::string ConfigHome;             // $XDG_CONFIG_HOME, default ~/.config
  std::string DataHome;               // $XDG_DATA_HOME, default ~/.local/share
  std::string ConfigDir;              // first of $XDG_CONFIG_DIRS, default /etc/xdg
  std::vector<std::string> DataDirs;  // $XDG_DATA_DIRS, default /usr/local/share, /usr/share
  std::string Desktop;                // $XDG_DESKTOP_DIR, default ~/Desktop

  static TXdgDirs FromEnvironment();
};

// The folders in use: read from the environment on the first call.
const TXdgDirs& XdgDirs();
// Test seam: replaces the folders in use.
void SetXdgDirs(const TXdgDirs& ADirs);

// ---- Desktop-entry values ----

// The string escapes of a value: "\" "\n" "\t" "\r", a leading blank as "\s".
std::string EscapeDesktopValue(std::string_view AValue);
// Undoes EscapeDesktopValue (also "\;" is kept for list values).
std::string UnescapeDesktopValue(std::string_view AValue);
// One argument of an Exec line (before the string escapes): quoted when it is
// empty or holds a blank or a reserved character, with "\"", "`", "$", "\\"
// backslashed inside the quotes; "%" becomes "%%". False for text that is not
// valid UTF-8 or holds a control character.
bool QuoteExecArgument(std::string_view AArgument, std::string& AResult);
// The arguments of an Exec value (after the string escapes were undone):
// quoting and "%%" resolved, field codes such as "%f" kept as they stand.
// False for an unterminated quote or a bad escape.
bool ParseExecValue(std::string_view AValue, std::vector<std::string>& AArguments);

// ---- Key files (mimeapps.list, desktop entries) ----

// A key file kept as its lines, so that editing one key leaves every other
// line's bytes as they were.
class TKeyFile {
 public:
  void SetBytes(std::string_view ABytes);
  // False when the file exists but cannot be read; a missing file is empty.
  // Looked at and read under the link rule (SafeFile.h): one behind another
  // user's link is not read (false).
  bool Load(const std::string& APath);
  std::string Bytes() const;

  // The raw value (escapes not undone) of the first matching key.
  std::optional<std::string> Get(std::string_view ASection, std::string_view AKey) const;
  // Replaces the key's line, or adds it at the end of the section (the
  // section is appended when missing).
  void Set(std::string_view ASection, std::string_view AKey, std::string_view AValue);
  // Removes every line of the key in the section.
  void Remove(std::string_view ASection, std::string_view AKey);
  // Keys of the section in file order.
  std::vector<std::string> Keys(std::string_view ASection) const;

 private:
  std::vector<std::string> Lines_;  // without their LF
  bool FinalNewline_ = true;
  // Index range [first, last) of the section's lines after its header; first
  // = npos when the section is missing.
  void SectionRange(std::string_view ASection, size_t& AFirst, size_t& ALast) const;
};

// ---- File associations ----

// What GetFileAssociationCommand gives when no command was found.
inline const std::string kNoAssociationCommand(1, '\0');

// Test seam: runs a tool (update-mime-database, update-desktop-database) with
// an argument list; true when it ran and exited with status 0.
using TRunToolProc = std::function<bool(const std::string& AProgram, const std::vector<std::string>& AArguments)>;
extern TRunToolProc SystemIntegrationRunTool;

// The MIME type that the shared MIME database gives "*.<AExtension>" (lower
// case, no dot), "" when none.
std::string KnownMimeTypeForExtension(const std::string& AExtension);

// Without AIcon the entry names the application's window icon, written as
// PNG files into the user's hicolor theme (icons/hicolor/<n>x<n>/apps/ below
// DataHome) under the entry's name, one per size the icon holds; with no
// window icon (no window) the entry names none unless such files are there.
bool RegisterFileAssociation(const std::string& AExtension, const std::string& ATypeName, const std::string& AExePath,
                             const std::string& AIcon, const std::string& AOpenArgument, bool ANotify);
// Removes the entry, our MIME package, and the icon files registering wrote.
bool UnregisterFileAssociation(const std::string& AExtension, bool ANotify);
// The program of the default application of the extension's type (first
// argument of its Exec), else kNoAssociationCommand. Writes nothing.
std::string GetFileAssociationCommand(const std::string& AExtension);
// Whether two program paths name the same program (canonical paths, exact;
// links followed under the link rule).
bool SameProgramPath(const std::string& A, const std::string& B);

// ---- Administrator rights ----

// Test seam: -1 asks the system (geteuid() == 0), 0 or 1 answers.
extern int SystemIntegrationAdminOverride;
bool IsUserAdmin();

// Test seam: shows a message (caption, text, error icon). The default is a
// modal message box.
using TShowMessageProc = std::function<void(const std::string& ACaption, const std::string& AText, bool AError)>;
extern TShowMessageProc SystemIntegrationShowMessage;

// True for root; else one message that administrator rights are needed, and
// false. There is no elevated restart on this platform; AParams is unused.
bool RequireAdminRights(const std::string& AParams);

// ---- Autostart ----

enum TSystemIntegrationAutoStartOption { siAutoStartOff = 0, siAutoStartNormal = 1, siAutoStartTray = 2 };

struct TAutostartState {
  TSystemIntegrationAutoStartOption Option = siAutoStartOff;
  bool AllUsers = false;
};

// ProgName without blanks, trimmed.
std::string AutostartEntryName(const std::string& AProgName);

bool SetAutostartEntry(const std::string& AName, const std::string& AExePath, const std::string& AParams,
                       bool AAllUsers, bool ARemove);
bool GetAutostartEntry(const std::string& AName, const std::string& AExePath, bool AAllUsers, std::string& AParams);

// Locations: 0 desktop, 1 user autostart, 3 system autostart, 5 AFolder.
// 2 and 4 have no counterpart: APath is empty and the result false.
bool GetShellLinkFileName(const std::string& AName, int ALocation, const std::string& AFolder, std::string& APath);
bool CreateShellLink(const std::string& ATarget, const std::string& AArguments, const std::string& AName,
                     int ALocation, const std::string& AFolder, const std::string& ADescription);
bool ShellLinkExists(const std::string& AName, int ALocation, const std::string& AFolder);
bool DeleteShellLink(const std::string& AName, int ALocation, const std::string& AFolder);

void GetAutostartState(const std::string& AProgName, const std::string& AExePath, bool AUseShortcuts,
                       TAutostartState& AState);
// The save chain of the autostart dialog: removes every old entry, writes the
// chosen one; true when all went well.
bool SaveAutostartChoice(const std::string& AProgName, const std::string& AExePath, bool AUseShortcuts,
                         TSystemIntegrationAutoStartOption AOption, bool AAllUsers);
