// SprResProgram: the program's own entries 835 to 857 of the interface-text
// table and its help pages.
//
// LoadProgramTexts runs as the last step of every SprResLoadLanguage once
// SprResProgramInit has installed it; main calls SprResProgramInit first
// thing, before any load (a static initialiser would be dropped by the linker
// from a static library, and its order against the table is unspecified).
// 835 to 838 are composed from library entries of the new language, 839 to
// 857 come from the program's tables (English, then German, Spanish,
// Simplified Chinese, French, Russian, Polish and Arabic over it).
//
// The help pages are addresses without a scheme under the reserved host
// quorvane.example, in a German, Spanish, French and an international
// edition; text 845 names the documentation page of its language's edition.
// The contact page is the maker's, not the program's (no "vantrel/").
#pragma once

#include <string>
#include <string_view>

#include "texts/SprConsts.h"

inline constexpr std::string_view kProgramHelpHost = "quorvane.example";

enum class TProgramHelpPage { LineBreaks, UnicodeFileFormats, ByteOrderMark, Documentation, Contact };

// The page's address in the edition of the language: German (1), Spanish (4)
// and French (6) have their own, every other number the international one.
std::string ProgramHelpAddress(TProgramHelpPage APage, TLanguageID ALanguageID);

// Installs LoadProgramTexts as the table's OnLoadProgramTexts hook.
void SprResProgramInit();

// Rebuilds entries 835 to 857 for the language; the table's length becomes 858.
void LoadProgramTexts(TLanguageID ALanguageID);
