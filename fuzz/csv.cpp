// Delimited text on outside bytes: the input is read as a table with a few
// settings, changed by the field operations, and written. What must hold:
// for the settings the quote-aware reader takes, write -> read -> write is
// stable (the written text reads back as the same table and writes the same
// text again).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "textengine/csv/KOBDocCSV.h"

namespace {

struct TSettings {
  const char* Fields;
  const char* Quote;
  const char* Lines;
  bool QuoteAll;
};

bool SameTable(const TDocCSV& A, const TDocCSV& B) {
  if (A.Lines.LineCount() != B.Lines.LineCount()) return false;
  for (size_t l = 0; l < A.Lines.LineCount(); ++l) {
    if (A.Lines.Width(l) != B.Lines.Width(l)) return false;
    for (size_t f = 0; f < A.Lines.Width(l); ++f)
      if (A.Lines.Field(l, f) != B.Lines.Field(l, f)) return false;
  }
  return true;
}

TDocCSV Make(const TSettings& ASettings) {
  TDocCSV doc;
  doc.SetSeparatorFields(ASettings.Fields);
  doc.SetQuoteChar(ASettings.Quote);
  doc.SeparatorLines = ASettings.Lines;
  doc.QuoteAllFields = ASettings.QuoteAll;
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string input(reinterpret_cast<const char*>(AData), ASize);
  const TSettings quoted[] = {{",", "\"", "\r\n", false}, {"%TAB%", "'", "\n", false}, {";", "\"", "\r", true}};
  for (const TSettings& s : quoted) {
    TDocCSV first = Make(s);
    if (!first.LoadFromText(input)) continue;
    const std::string written = first.GetText();
    TDocCSV second = Make(s);
    FUZZ_CHECK(second.LoadFromText(written), "a written table was refused");
    FUZZ_CHECK(SameTable(first, second), "the written text reads back as another table:\n" + written);
    FUZZ_CHECK(second.GetText() == written, "writing again gives another text:\n" + written);
  }

  // The plain splitter (separators the quote-aware reader does not take) and
  // the field operations, for what they must not do (crash, hang, UB).
  TDocCSV plain = Make({"::", "\"", "\r\n", false});
  plain.LoadFromText(input);
  (void)plain.GetText();
  TDocCSV doc = Make(quoted[0]);
  if (doc.LoadFromText(input)) {
    const TIntArray cols = {0, 2}, lines = {1, 0};
    doc.ReplaceInAllColumns("[a-z]+", "<$0>", true, true, false);
    doc.ReplaceInSelection("x", "yy", false, false, false, cols, lines, false, true);
    doc.TrimAllFields();
    doc.InsertInFields("|", -2, true, cols, true, lines);
    doc.ChangeCaseInFields(2, true, cols, true, lines);
    doc.CalculateInFields(2, true, 1.5, cols, true, lines);
    doc.SetEmptyFields("-", true, cols, lines, true, true);
    doc.ReorderColumns(false, {2, 0});
    doc.DeleteColumns({1});
    doc.ConvertShortenedLines(true);
    doc.ShortenedDataSetWrite = true;
    (void)doc.GetText();
  }
  return 0;
}
