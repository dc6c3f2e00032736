// Transliteration scripts on outside bytes: the input is a rule script; the
// table it defines (as written and inverted) is applied to a small fixed
// sample with every switch. What must hold: the script read from a file
// defines the same table as the script read from its text, and a table
// inverted twice is the table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "textengine/transliteration/KOBTransliterations.h"

namespace {

const char kSample[] =
    "Hello World. Stra\xC3\x9F" "e \xC3\xA4\xC3\xB6\xC3\xBC \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
    "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 (word) end?";

bool SameRules(const TTransliteration& A, const TTransliteration& B) {
  if (A.Direction != B.Direction || A.CaseMode != B.CaseMode || A.HasPositionRules != B.HasPositionRules ||
      A.StepCount != B.StepCount || A.Reversed != B.Reversed || A.Rules.size() != B.Rules.size())
    return false;
  for (size_t i = 0; i < A.Rules.size(); ++i) {
    const TTransliterationRule& a = A.Rules[i];
    const TTransliterationRule& b = B.Rules[i];
    if (a.FromText != b.FromText || a.ToText != b.ToText || a.Step != b.Step || a.Position != b.Position)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static fuzz::TInputFile file({"rules.txt"});
  file.Write(AData, ASize);
  const std::string script(reinterpret_cast<const char*>(AData), ASize);

  for (const bool invert : {false, true}) {
    TTransliteration table;
    ParseTransliterationRules(LoadTextFromFileAutoDetect(file.Path()), invert, table);
    TTransliteration fromFile;
    FUZZ_CHECK(LoadTransliterationFromFile(file.Path(), invert, fromFile), "a readable script file was refused");
    FUZZ_CHECK(SameRules(table, fromFile), "the script file defines another table than its text");
    TTransliteration twice = table;
    InvertTransliteration(twice);
    InvertTransliteration(twice);
    FUZZ_CHECK(SameRules(twice, table), "inverting twice changed the table");
    for (int flags = 0; flags < 16; flags += invert ? 5 : 3) {
      int32_t error = 0;
      (void)Transliterate(kSample, table, flags & 1, flags & 2, flags & 4, flags & 8, &error);
    }
  }
  TTransliteration raw;
  ParseTransliterationRules(script, false, raw);
  (void)Transliterate(kSample, AddTransliterationCaseVariants(raw, true, true), false, false, false, false);
  return 0;
}
