// OneLineText: a name (a path, a link) as one line of a message or of
// standard error, whatever it holds. A name may hold any byte but NUL and
// "/": a line break, a tab, a line or paragraph separator or a
// bidirectional control inside it would make a second line that reads as
// an entry of its own, or turn the line round ("rlo\u202etxt.exe" read as
// "rloexe.txt"). These are written as escapes instead: C0 and C1 controls
// and DEL, U+2028, U+2029, the embeddings and overrides U+202A...U+202E and
// the isolates U+2066...U+2069; and a byte of no UTF-8 character that an
// 8-bit reading takes for a C1 control. Every other character stays as it
// is. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

enum class TOneLineForm {
  // For standard error, which scripts read: "\n", "\r", "\t", "\x1b",
  // "\u2028", "\x9b" for a stray byte, and a backslash as "\\", so that
  // every escape reads back as one.
  Escaped,
  // For the window's messages: a line break as a visible sign (U+21B5)
  // where it was, the others escaped as for standard error; a backslash
  // stays as it is.
  Shown,
};

std::string TextOnOneLine(std::string_view AText, TOneLineForm AForm);

// TextOnOneLine(AText, TOneLineForm::Escaped): batch mode's lines.
std::string EscapedForLine(std::string_view AText);

// A path or link for a line of a window message: on one line (Shown) and
// isolated left to right (U+2066 ... U+2069), so that it reads whole and in
// its own order inside a right-to-left text.
std::string PathForMessage(std::string_view APath);
