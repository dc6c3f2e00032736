// TextTableCheck: compares a translation table with the English one on
// everything that readers of the texts interpret rather than show: the
// placeholders, the mark-up of the mark-up panel, %word% placeholders of the
// target-name fields, the ampersands and the line breaks. A translation may
// move these anywhere in its sentence but must keep every one of them.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "texts/SprConsts.h"
#include "texts/SprResData.h"

struct TTextProblem {
  TLanguageID Language = 0;
  int32_t N = 0;
  std::string What;
};

enum class TCheckedTable { Library, Program };

// The tokens of a text and how often each occurs: "<Name>" placeholders,
// "<p2>", links as "<a=target>caption</a>" whole, "%word%", "&" and CR LF.
std::map<std::string, int> TextTokens(std::string_view AText);

// Every problem of ATable (the table of ALanguage) against AEnglish: a number
// English lacks, an empty text, a token gained or lost. Program tables get
// two allowances: 845 links the documentation page of the language's edition,
// and German writes %jjjj% for %yyyy%.
std::vector<TTextProblem> CompareWithEnglish(TLanguageID ALanguage, std::span<const TSprResEntry> ATable,
                                             std::span<const TSprResEntry> AEnglish,
                                             TCheckedTable AKind = TCheckedTable::Library);
