// The engine's CSV families through LoadFile and SaveFile: each family on a
// small table, the table's line breaks, rewriting with the write settings,
// and the refusal of an over-wide table.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "foundation/platform/FormatSettings.h"
#include "foundation/regex/KOBRegExprErrors.h"
#include "tests/common/TempDir.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

using Options = std::function<void(TMorphexObj&)>;

// Runs each CSV case through real files in a temporary folder, with a new engine for each
// conversion, so no option set by one case can reach the next.
class MorphexCSV : public ::testing::Test {
 protected:
  // Number formatting is shared state outside the fixture. The calculation cases read and write
  // fractions such as 2.5, so the settings are fixed here and the previous ones put back in
  // TearDown.
  void SetUp() override {
    saved = FormatSettings();
    SetFormatSettings({'.', ','});
  }
  void TearDown() override { SetFormatSettings(saved); }

  std::string Convert(const std::string& in, const Options& setup, TFileProcessStatus* status = nullptr) {
    TMorphexObj e;
    e.CSVSeparatorFieldsRead = e.CSVSeparatorFieldsWrite = ",";
    setup(e);
    const std::string src = dir.File("src.csv", in);
    const std::string target = dir / "out.csv";
    // A test may convert several times to the same target; without this, output left by an earlier
    // call could pass for the result of a failed one.
    std::filesystem::remove(target);
    EXPECT_TRUE(e.LoadFile(src));
    const TFileProcessStatus s = e.SaveFile(target);
    if (status) *status = s;
    return std::filesystem::exists(target) ? ReadBytes(target) : "<none>";
  }
  TempDir dir;
  TFormatSettings saved;
};

struct Case {
  const char* name;
  std::string in;
  Options setup;
  std::string out;
};

TEST_F(MorphexCSV, EachFamilyOnASmallTable) {
  // Holds a padded field and an empty last field, so the cases show whether spaces survive and
  // whether empty fields are touched.
  const std::string t = "a, b ,\r\nc,d,e\r\n";
  const Case cases[] = {
      {"fill empty fields with start values", t,
       [](TMorphexObj& e) { e.ActionCSVReplaceFields = e.CSVReplaceFieldsEmptyOn = true; e.CSVReplaceFieldsEmptyText = "-"; },
       "a, b ,-\r\nc,d,e\r\n"},
      {"empty replacement text still rewrites", "a,\"b\"\r\n",
       [](TMorphexObj& e) { e.ActionCSVReplaceFields = e.CSVReplaceFieldsOn = true; }, "a,b\r\n"},
      {"replace in the first record only", t,
       [](TMorphexObj& e) {
         // The match is inside the field: " b " becomes " X " with its spaces kept.
         e.ActionCSVReplaceInFields = true; e.CSVReplaceInFieldsSearchFor = "b"; e.CSVReplaceInFieldsReplaceWith = "X";
         e.CSVReplaceInFieldsLines.Set("1"); e.CSVReplaceInFieldsColumnsAll = true;
       },
       "a, X ,\r\nc,d,e\r\n"},
      {"delete text as a whole match", t,
       [](TMorphexObj& e) {
         // The field must match as a whole, ignoring case, so "C" empties the field "c". The field
         // itself stays, which leaves the leading comma in ",d,e".
         e.ActionCSVDeleteText = true; e.CSVDeleteText = "C"; e.CSVDeleteTextCaseSensitive = false;
         e.CSVDeleteTextMatchAll = e.CSVDeleteTextColumnsAll = e.CSVDeleteTextLinesAll = true;
       },
       "a, b ,\r\n,d,e\r\n"},
      {"trim right of one field", t,
       [](TMorphexObj& e) { e.ActionCSVTrim = e.CSVTrimRight = true; e.CSVTrimRightColumns.Set("2"); e.CSVTrimRightLines.Set("1"); },
       "a, b,\r\nc,d,e\r\n"},
      {"first letter upper case in column 1", t,
       [](TMorphexObj& e) {
         e.ActionCSVWriting = e.CSVWritingUpperCaseFirst = e.CSVWritingUpperCaseFirstLinesAll = true;
         e.CSVWritingUpperCaseFirstColumns.Set("1");
       },
       "A, b ,\r\nC,d,e\r\n"},
      {"operator 1 adds", "1,2\r\nx,2.5\r\n",
       [](TMorphexObj& e) {
         // The operator is left at its default, which adds: 2.5 + 1 gives 3.5. The field "x" is
         // not a number and stays as it is.
         e.ActionCSVCalculations = e.CSVCalculateLinesAll = true; e.CSVCalculateColumns.Set("1,2"); e.CSVCalculateValue = 1;
       },
       "2,3\r\nx,3.5\r\n"},
      {"operator 4 divides", "1,2\r\n",
       [](TMorphexObj& e) {
         // Column 2 gives 2 / 4 = 0.5, while column 1 is not listed and keeps its 1.
         e.ActionCSVCalculations = e.CSVCalculateLinesAll = true; e.CSVCalculateColumns.Set("2"); e.CSVCalculateValue = 4;
         e.CSVCalculateOperator = 4;
       },
       "1,0.5\r\n"},
      {"all columns without a list calculate nothing", "1,2\r\n",
       [](TMorphexObj& e) {
         e.ActionCSVCalculations = e.CSVCalculateLinesAll = e.CSVCalculateColumnsAll = true; e.CSVCalculateValue = 1;
       },
       "1,2\r\n"},
      {"operator 5 only rewrites", "1,\"2\"\r\n",
       [](TMorphexObj& e) {
         // No value changes, yet the table is still written back, which drops the quotes around 2.
         e.ActionCSVCalculations = e.CSVCalculateLinesAll = true; e.CSVCalculateColumns.Set("1"); e.CSVCalculateOperator = 5;
       },
       "1,2\r\n"},
      {"insert before the last character", t,
       [](TMorphexObj& e) {
         // Position -2 counts from the end, where -1 would be after the last character: " b "
         // becomes " b| ". Fields of one character or none get the text at their start.
         e.ActionCSVInsert = e.CSVInsertColumnsAll = e.CSVInsertLinesAll = true; e.CSVInsertText = "|"; e.CSVInsertPosition = -2;
       },
       "|a, b| ,\r\n|c,|d,|e\r\n"},
      {"prepend to a column, append everywhere", t,
       [](TMorphexObj& e) {
         e.ActionCSVPrepend = e.CSVPrependLinesAll = true; e.CSVPrependColumns.Set("1"); e.CSVPrependText = "<";
         e.ActionCSVAppend = e.CSVAppendLinesAll = e.CSVAppendColumnsAll = true; e.CSVAppendText = ">";
       },
       "<a>, b >,>\r\n<c>,d>,e>\r\n"},
      {"delete columns", t, [](TMorphexObj& e) { e.ActionCSVDeleteColumns = true; e.CSVDeleteColumns.Set("1,3"); },
       " b \r\nd\r\n"},
      {"new order, others dropped", t,
       [](TMorphexObj& e) { e.ActionCSVChangeColumnOrder = true; e.CSVChangeColumnOrderNewOrder.Set("2,1"); },
       " b ,a\r\nd,c\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.in, c.setup), c.out) << c.name;
}

// The input uses LF. The default setting keeps it, and CRLF appears when LineBreakWrite asks for
// it.
TEST_F(MorphexCSV, TableKeepsTheReadLineBreak) {
  const Options fill = [](TMorphexObj& e) {
    e.ActionCSVReplaceFields = e.CSVReplaceFieldsEmptyOn = true;
    e.CSVReplaceFieldsEmptyText = "-";
  };
  EXPECT_EQ(Convert("a,\nb,c\n", fill), "a,-\nb,c\n");
  EXPECT_EQ(Convert("a,\nb,c\n", [&](TMorphexObj& e) { fill(e); e.LineBreakWrite = lbLF; }), "a,-\nb,c\n");
  EXPECT_EQ(Convert("a,\nb,c\n", [&](TMorphexObj& e) { fill(e); e.LineBreakWrite = lbCRLF; }), "a,-\r\nb,c\r\n");
}

// Differing write settings are enough to have the table rewritten. "b;c" loses its quotes because
// the semicolon no longer separates fields, and the short record "d" is filled up to two fields,
// giving "d,".
TEST_F(MorphexCSV, WriteSettingsRewriteWithoutAFamily) {
  TFileProcessStatus status = 0;
  EXPECT_EQ(Convert("a;\"b;c\"\r\nd\r\n",
                    [](TMorphexObj& e) {
                      e.CSVSeparatorFieldsRead = ";";
                      e.CSVWriteWithReadSettings = false;
                    },
                    &status),
            "a,b;c\r\nd,\r\n");
  EXPECT_EQ(status, fpsModified);
  // With the defaults nothing is read as a table.
  EXPECT_EQ(Convert("a;\"b\"\n", [](TMorphexObj&) {}), "a;\"b\"\n");
}

// The first record has 200001 fields and 1000 short ones follow. Filled up to equal width, about
// 203 KB of text would become some 200 million fields.
TEST_F(MorphexCSV, OverWideTableFailsAndWritesNothing) {
  std::string text(200000, ',');
  for (int i = 0; i < 1000; ++i) text += "\r\nx";
  TFileProcessStatus status = 0;
  EXPECT_EQ(Convert(text, [](TMorphexObj& e) { e.ActionCSVDeleteColumns = true; e.CSVDeleteColumns.Set("1"); }, &status),
            "<none>");
  EXPECT_EQ(status, fpsProcessingFailed);
}

// The nested repeat can split 30 letters in a huge number of ways before the "!" rules out a
// match. The stop must show as a failed status, not pass as "nothing found"; the returned text is
// not checked here.
TEST_F(MorphexCSV, StoppedSearchInAFieldFails) {
  TFileProcessStatus status = 0;
  Convert(std::string(30, 'a') + "!,b\r\n",
          [](TMorphexObj& e) {
            e.ActionCSVReplaceInFields = e.CSVReplaceInFieldsRegEx = true;
            e.CSVReplaceInFieldsSearchFor = "(a+)+$";
            e.CSVReplaceInFieldsColumnsAll = e.CSVReplaceInFieldsLinesAll = true;
          },
          &status);
  EXPECT_EQ(status, fpsProcessingFailed);
}

}  // namespace
