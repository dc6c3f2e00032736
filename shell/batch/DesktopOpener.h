// DesktopOpener: hands a written file to the desktop's opener, in the window
// and in batch mode. The opener is the program `xdg-open`, found on PATH,
// started with one argument, the file's URL built from its name's bytes
// (PathUrl), never a command string. The window's platform starts the same
// program, but its answer is a bare "no" with nothing said why; batch mode
// runs on Qt's offscreen platform, which opens nothing.
//
// It is started by posix_spawn, which takes no descriptor of the program's
// and gives the failing call's errno, where QProcess takes a pipe or two
// and gives its own words ("Could not open input redirection for
// reading"). In the opener every descriptor but the standard three is
// closed before those are opened on /dev/null: it gets none of the run's
// files, so it starts whatever the run holds, and neither it nor the
// program it starts writes into the run's lines. It gets a session of its
// own and no blocked signals, and is not waited for (an opener may wait for
// the program it starts): a thread of its own reaps it once it ends.
// Batch mode gives it the platform the program was started with, not the
// offscreen one batch mode chose for itself (NoteStartPlatform). Any
// thread; batch mode and the window call it on the interface thread.
#pragma once

#include <string>
#include <vector>

// The opener looked for on PATH.
inline constexpr const char* kDesktopOpener = "xdg-open";

// Why a file was not handed to the opener.
struct TOpenerFailure {
  enum class TWhy {
    None,        // handed over
    NoDisplay,   // batch mode: neither DISPLAY nor WAYLAND_DISPLAY is set
    NotOnPath,   // no kDesktopOpener on PATH
    NotStarted,  // found at Program, but not started: Error, the system's errno
  };
  TWhy Why = TWhy::None;
  std::string Program{};
  int Error = 0;

  bool Failed() const { return Why != TWhy::None; }
};

// Batch mode's words for AFailure, "" for none: "no display to open it on:
// …", "xdg-open, the desktop's opener, is not on PATH", or "xdg-open
// (PROGRAM) could not be started: " and the system's reason.
std::string OpenerFailureWords(const TOpenerFailure& AFailure);

// Hands APath to the opener found on the PATH of AEnvironment ("NAME=value"
// entries), which the opener gets.
TOpenerFailure OpenWithDesktop(const std::string& APath, const std::vector<std::string>& AEnvironment);
// The window's: with the program's own environment, display and platform.
TOpenerFailure OpenWithDesktop(const std::string& APath);

// Notes the QT_QPA_PLATFORM the program was started with (null: none),
// before batch mode replaces it; the opener gets it back.
void NoteStartPlatform(const char* AValue);

// Batch mode's: with the program's environment and the noted platform, and
// only where the environment names a display (DISPLAY or WAYLAND_DISPLAY),
// so that no opener falls back to a terminal's. "" when handed over, else
// why not (OpenerFailureWords).
std::string BatchOpenWithDesktop(const std::string& APath);
