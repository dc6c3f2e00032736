// SprResData: the interface-text tables compiled into the program.
//
// The tables are generated at build time from texts/data (see
// texts/generator/TextTableGen.h) as constexpr arrays of (number, text)
// pairs in ascending order; the texts are UTF-8 and live for the whole
// program. Only the loader in SprResGlobal and SprResProgram reads them;
// everyone else reads the loaded table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "texts/SprConsts.h"

struct TSprResEntry {
  int32_t N;
  std::string_view Text;
};

// Library entries 0 to 834; the program's own follow from 835.
inline constexpr int32_t kSprResLibraryEntries = 835;
// The program's entries that come from tables (835 to 838 are composed).
inline constexpr int32_t kSprResProgramFirstTable = 839;
inline constexpr int32_t kSprResProgramLast = 857;
// The program's text that links the documentation page of its edition.
inline constexpr int32_t kSprResDocumentationText = 845;

// Library entries that read the same in every language.
constexpr bool SprResIsNeutralEntry(int32_t N) {
  return N == 0 || (N >= 811 && N <= 816) || N == 823 || N == 824;
}

// Library entries computed at load time from other entries.
constexpr bool SprResIsComposedEntry(int32_t N) {
  return (N >= 363 && N <= 369) || (N >= 426 && N <= 434) || N == 463 || (N >= 817 && N <= 822);
}

// Whether a library table (English or a translation) may hold entry N.
constexpr bool SprResIsLibraryTableEntry(int32_t N) {
  return N >= 1 && N < kSprResLibraryEntries && !SprResIsNeutralEntry(N) && !SprResIsComposedEntry(N);
}

// Whether a program table may hold entry N.
constexpr bool SprResIsProgramTableEntry(int32_t N) {
  return N >= kSprResProgramFirstTable && N <= kSprResProgramLast;
}

// The library table of a language (English is the base table); empty for a
// language without one (Serbian, any number outside 0 to 13).
std::span<const TSprResEntry> SprResLibraryTable(TLanguageID ALanguageID);

// The program's table of entries 839 to 857 of a language; empty where the
// language has none.
std::span<const TSprResEntry> SprResProgramTable(TLanguageID ALanguageID);
