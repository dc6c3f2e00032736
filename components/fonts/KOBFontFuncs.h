// KOBFontFuncs: an installed monospace font, and the font size at which a font
// reaches a text height.
//
// The installed-font list is the platform's (QFontDatabase::families()); it is
// passed in, so that the choice can be made against any fixed list, and only
// read. Interface thread (fonts).
#pragma once

#include <QString>
#include <QStringList>
#include <string>

// Sizes tried by GetFontSizeForTextHeight stop here, should a platform report
// no height at all.
inline constexpr int kMaxFontSizeForTextHeight = 1000;

// AResult := the first of the preferred monospace fonts ("Consolas", "Lucida
// Console", "Courier New", … "Courier") that AInstalled holds, compared
// exactly (case matters). When none is installed, the desktop's own monospace
// family ADesktopFixedFamily when AInstalled holds it, else ADefault.
void GetMonospaceFontName(const std::string& ADefault, std::string& AResult,
                          const QStringList& AInstalled, const QString& ADesktopFixedFamily);
// The same against the platform's font list and the family that the desktop's
// fixed-pitch system font resolves to.
void GetMonospaceFontName(const std::string& ADefault, std::string& AResult);

// The smallest point size from 1 upward at which the text height of "Wg" in
// AFontName is at least AHeight pixels (1 for a height of 0 or less; at most
// kMaxFontSizeForTextHeight). A font that is not installed is measured in the
// platform's substitute.
int GetFontSizeForTextHeight(const std::string& AFontName, int AHeight);
