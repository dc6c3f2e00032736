// Regular expressions on outside bytes. Input: the pattern, one "\n", then
// the subject text (an input without "\n" is a pattern with an empty
// subject). Match, find, replace and split run with the matcher's step
// budget. What must hold (for every call the budget did not stop):
//  - find, first position, first match and the match test agree;
//  - a text without a match comes back from a replace byte for byte;
//  - split pieces that keep their matches join to the text again;
//  - replacing every occurrence of a literal by itself changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/basic/KOBBasic.h"
#include "foundation/regex/KOBRegExprFuncs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string input(reinterpret_cast<const char*>(AData), ASize);
  const size_t nl = input.find('\n');
  const std::string pattern = input.substr(0, nl);
  const std::string text = nl == std::string::npos ? std::string() : input.substr(nl + 1);

  int32_t e1 = 0, e2 = 0, e3 = 0, e4 = 0;
  int32_t pos = 0, len = 0;
  const bool found = RegExprFind(text, pattern, 1, pos, len, &e1);
  const int32_t first = RegExprFirstPos(text, pattern, &e2);
  const bool matches = RegExprMatches(text, pattern, &e3);
  const std::string match = RegExprFirstMatch(text, pattern, &e4);
  if (e1 == 0 && e2 == 0 && e3 == 0 && e4 == 0) {
    FUZZ_CHECK(found == matches, "find and the match test disagree");
    FUZZ_CHECK(found ? first == pos : first == 0, "find and the first position disagree");
    FUZZ_CHECK(found || match.empty(), "a first match without a match");
    if (found && !NeedsWideRegExpr(pattern))
      FUZZ_CHECK(match == text.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(len)),
                 "the first match is not the text found");
  }

  int32_t error = 0;
  const std::string replaced = RegExprReplaceEx(text, pattern, "<$0>", true, true, &error);
  if (error == 0 && e3 == 0 && !matches) FUZZ_CHECK(replaced == text, "a replace without a match changed the text");
  if (error != 0) FUZZ_CHECK(replaced == text, "a stopped replace gave a partly replaced text");
  std::string inPlace = text;
  int32_t errorInPlace = 0;
  RegExprReplaceInPlace(inPlace, pattern, "<$0>", true, true, &errorInPlace);
  if (error == 0 && errorInPlace == 0) FUZZ_CHECK(inPlace == replaced, "replacing in place gave another text");
  TRegExprReplacer replacer(pattern, "<$0>", true, true);
  std::string compiled = text;
  int32_t errorCompiled = 0;
  replacer.ReplaceInPlace(compiled, &errorCompiled);
  if (error == 0 && errorCompiled == 0) FUZZ_CHECK(compiled == replaced, "the compiled replacer gave another text");

  TStrArray parts;
  error = 0;
  RegExprSplit(parts, pattern, text, false, true, &error);
  if (error == 0) {
    std::string joined;
    for (const std::string& p : parts) joined += p;
    FUZZ_CHECK(joined == text, "split pieces that keep their matches do not join to the text");
  }

  (void)RegExprReplaceEx(text, pattern, "$1${2}\\$&", false, false, nullptr);
  (void)RegExprMatchesWhole(text, pattern, nullptr);
  (void)SearchMatches(text, pattern, false, false, false, nullptr);
  if (!pattern.empty())
    FUZZ_CHECK(SearchAndReplace(text, pattern, pattern, true, false, false, true, nullptr) == text,
               "replacing a literal by itself changed the text");
  return 0;
}
