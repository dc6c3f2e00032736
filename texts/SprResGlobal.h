// SprResGlobal: the one table of interface texts and the language switch that
// fills it.
//
// Every caption, message and hint is entry N of SprResTexts, a UTF-8 string,
// for a fixed N: 0 to 834 belong to the library, 835 to 857 to the program
// (added by the OnLoadProgramTexts hook). SprResLoadLanguage rebuilds the
// whole table: English first, then the language's own texts over it, so an
// untranslated entry reads in English. The table is empty before the first
// load. It is loaded and read on the user-interface thread only; nothing
// locks, and no reader may run during a load.
//
// Rules for readers:
//  - Read through SprResText(N), which copies the entry and gives "" for any N
//    outside the table (before the first load, or 835 to 857 without the
//    program's hook). Keep the copy, never a reference or view into the
//    table: a load resizes it. Read again in SetLanguage after every switch.
//  - Fill placeholders ("<X>", "<Y>", "<EXT>", "<NAME>"…) with ReplaceAll
//    (foundation/basic/KOBBasic.h); nothing else in a text is a placeholder.
//  - Texts keep CR LF between their lines (752); texts that a caller shows
//    together (840 and 841) are joined by that caller.
//  - A text set on a Qt widget that reads '&' as a mnemonic (buttons, check
//    boxes, menus, tabs) gets each '&' doubled first (693, 825 to 828).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "texts/SprConsts.h"
#include "texts/SprResData.h"

struct TRefusedLink;  // foundation/platform/SafeFile.h

// Number of library entries (0 to 834).
inline constexpr int32_t SprResTextCount = kSprResLibraryEntries;

// The table. Written only by SprResLoadLanguage and the program's hook.
extern std::vector<std::string> SprResTexts;

// Called as the last step of every load with the language number as given;
// nullptr by default. Installing replaces the previous hook.
using TLoadProgramTextsProc = void (*)(TLanguageID ALanguageID);
extern TLoadProgramTextsProc OnLoadProgramTexts;

// Rebuilds the table for any language number: neutral entries, the English
// table, the language's table (1 to 10, 12, 13; nothing for 0, 11 or any
// other value), the composed entries in the new language, then the hook.
void SprResLoadLanguage(TLanguageID ALanguageID);

// A copy of entry N, or "" for any N outside the table.
std::string SprResText(int32_t N);

// Why nothing was read or written through the symbolic link ALink, which
// the link rule refused, in the interface language, as the part of the rule
// that refused it says it: it belongs to another user than the owner of
// what it leads to (entry 759), or than the folder's owner in a shared
// folder with the sticky bit (entry 799). The link is on one line and
// isolated (PathForMessage), so that it reads whole inside a right-to-left
// text.
std::string SprResRefusedLinkText(const TRefusedLink& ALink);

// The program's reason for a file not read because it belongs to another
// user than the one running the program and root (a settings file, a file
// list): "it belongs to another user".
inline constexpr int32_t kReasonOtherUsersFile = 795;

// Entry N of the English table, whatever the interface language ("" where
// it has none): the words batch mode writes, which scripts read.
std::string SprResEnglishText(int32_t N);

// A reason for a path not read or not added, as batch mode's English lines
// give it, in the interface language: the program's own reasons (what a
// path is instead of a file, "it is a folder now", a refused link, an empty
// or too large settings file, what is wrong with a regular expression the
// user typed …) from the table; the system's (its strerror
// words) and any other as they are, on one line (before the first load,
// every one). The
// text is isolated (U+2068 ... U+2069), so that it reads in its own
// direction after a path in a line of any language; "" stays "".
std::string SprResReasonText(const std::string& AReason);
