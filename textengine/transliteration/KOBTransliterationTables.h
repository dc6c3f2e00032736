// The rule texts of the built-in transliteration schemes, as constant data
// for GetTransliteration (KOBTransliterations), which adds the steps,
// positions and header values and builds the reverse schemes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

struct TTransliterationRuleText {
  const char* From;
  const char* To;
};

struct TTransliterationRuleList {
  const TTransliterationRuleText* Rules;
  size_t Count;
};

// The rules of a forward scheme (9, 100, 101, 102, 843, 9985, 9984, 259, 233,
// 11940, 15919, 36020) in array order; {nullptr, 0} for any other id.
TTransliterationRuleList TransliterationForwardRules(int32_t AId);
// The rules a reverse scheme appends after the inverted rules of its forward
// table (200 to 281, not 270); {nullptr, 0} for any other id.
TTransliterationRuleList TransliterationAddedRules(int32_t AId);
