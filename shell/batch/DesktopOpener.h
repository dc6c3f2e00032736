// DesktopOpener: hands a written file to the desktop's opener in batch mode.
// Batch mode runs on Qt's offscreen platform, where QDesktopServices opens
// nothing, so the opener is started here as the window's platform starts
// it: the program `xdg-open`, found on PATH, with one argument, the file's
// URL built from its name's bytes (PathUrl), never a command string.
//
// It is started detached and not waited for: an opener may wait for the
// program it starts. A failure to start it (not executable, no such file)
// is still seen. Its standard streams are /dev/null, so that neither it nor
// the program it starts writes into the run's own lines, and it gets the
// platform the program was started with, not the offscreen one batch mode
// chose for itself (NoteStartPlatform). Interface thread.
#pragma once

#include <string>

class QProcessEnvironment;

// The opener that batch mode starts, looked for on PATH.
inline constexpr const char* kDesktopOpener = "xdg-open";

// Notes the QT_QPA_PLATFORM the program was started with (null: none),
// before batch mode replaces it; the opener gets it back.
void NoteStartPlatform(const char* AValue);

// Hands APath to the opener with the environment AEnv (PATH says where the
// opener is; DISPLAY or WAYLAND_DISPLAY, a display to open it on). Empty
// when it was started; else why not, in plain words: no display, no opener
// on PATH, or the system's reason it could not be started.
std::string OpenWithDesktop(const std::string& APath, const QProcessEnvironment& AEnv);
// The same with the program's own environment and the noted platform.
std::string OpenWithDesktop(const std::string& APath);
