/*
 * Checks reading and writing of separated text at two levels: TQuoteObj, which turns text into
 * lines of fields and back, and TDocCSV, which keeps such lines as a padded table and edits them.
 * Expected tables are mostly written as compact strings through Dump, with Read and Doc giving the
 * input for the two levels. The message hook, the writer switch and the format settings are shared
 * by the whole process, so a test that changes one sets it back before it ends.
 */
#include "textengine/csv/KOBDocCSV.h"

#include <gtest/gtest.h>

#include <random>

#include "foundation/containers/KOBTypes.h"
#include "foundation/platform/FormatSettings.h"
#include "foundation/regex/KOBRegExprErrors.h"
#include "textengine/csv/KOBQuoteObj.h"

namespace {

// Lines as "a|b;c|d;" for compact expectations.
std::string Dump(const TStrArray2D& ALines) {
  // A line without fields and a line of one empty field both come out as ";", so tests that must
  // tell them apart compare the arrays instead.
  std::string out;
  for (const auto& line : ALines) {
    for (size_t i = 0; i < line.size(); ++i) out += (i ? "|" : "") + line[i];
    out += ";";
  }
  return out;
}
std::string Dump(const TCSVTable& ALines) { return Dump(ALines.ToArray()); }

// Gives the lines as read, without padding: "a,\"b,c\"\r\nd" stays a line of two fields and a line
// of one, where Doc would widen the second.
TStrArray2D Read(const std::string& AText, const std::string& ASep = ",") {
  return TQuoteObj("\r\n", ASep, "\"", false).Unquote(AText);
}

// Captures what the engine shows to the user.
struct ShowCapture {
  // Collects the messages of all calls made while the object lives, one after another, so a
  // comparison has to come before the next call that shows something.
  std::string shown;
  ShowCapture() {
    SetTextEngineShowStringHook([this](const std::string& s) { shown += s; });
  }
  // The hook holds a pointer to this object and would dangle if it stayed set after the object is
  // gone.
  ~ShowCapture() { SetTextEngineShowStringHook(nullptr); }
};

TDocCSV Doc(const std::string& AText, const std::string& ASep = ",") {
  TDocCSV d;
  d.SetSeparatorFields(ASep);
  d.LoadFromText(AText);
  return d;
}

// ---------------------------------------------------------------------------
// Reader and writer
// ---------------------------------------------------------------------------

TEST(QuoteObj, ReadingCasesGiveTheirLines) {
  // In "a\"\"\"b" the first two quotes read as one and the third stands for itself, which leaves
  // two. A lone quote opens a field that runs to the end of the text, hence one line with one
  // empty field, while an empty text gives no line at all.
  struct Case { const char* name; std::string text; std::string lines; } cases[] = {
      {"quoted separator", "a,\"b,c\"\r\nd", "a|b,c;d;"},
      {"line break in quotes", "\"x\ny\",z\n", "x\ny|z;"},
      {"LF not part of the field", "a,b\n", "a|b;"},
      {"leading empty lines", "\n\na", ";a;"},
      {"LF between lines", "x\nz", "x;z;"},
      {"separator at the end", "a,", "a|;"},
      {"doubled quotes in quotes", "\"a\"\"b\"", "a\"b;"},
      {"pair in an unquoted field reads as one", "a\"\"b,c", "a\"b|c;"},
      {"three quotes give two", "a\"\"\"b", "a\"\"b;"},
      {"empty lines add nothing", "a\r\n\r\n\r\nb\r\n", "a;b;"},
      {"empty fields", ",,", "||;"},
      {"bytes after the closing quote join the value", "\"ab\"cd,e", "abcd|e;"},
      {"unterminated quote runs to the end", "a,\"b,c\nd", "a|b,c\nd;"},
      {"lone quote", "\"", ";"},
      {"empty text", "", ""},
      {"single byte last line", "a\nb", "a;b;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Dump(Read(c.text)), c.lines);
  }
}

// Each example of RFC 4180 section 2, as input and the records read.
TEST(QuoteObj, AgreesWithRfc4180Examples) {
  struct Case { std::string text; std::string lines; } cases[] = {
      {"aaa,bbb,ccc\r\nzzz,yyy,xxx\r\n", "aaa|bbb|ccc;zzz|yyy|xxx;"},
      {"aaa,bbb,ccc\r\nzzz,yyy,xxx", "aaa|bbb|ccc;zzz|yyy|xxx;"},
      {"field_name,field_name,field_name\r\naaa,bbb,ccc\r\n", "field_name|field_name|field_name;aaa|bbb|ccc;"},
      {"aaa,bbb,ccc", "aaa|bbb|ccc;"},
      {"\"aaa\",\"bbb\",\"ccc\"\r\nzzz,yyy,xxx", "aaa|bbb|ccc;zzz|yyy|xxx;"},
      {"\"aaa\",\"b\r\nbb\",\"ccc\"\r\nzzz,yyy,xxx", "aaa|b\r\nbb|ccc;zzz|yyy|xxx;"},
      {"\"aaa\",\"b\"\"bb\",\"ccc\"", "aaa|b\"bb|ccc;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Dump(Read(c.text)), c.lines);
  }
}

TEST(QuoteObj, WritingCases) {
  // The last argument asks for quotes around all fields. With false only fields that need them get
  // them, such as one holding a quote character, which is also doubled.
  TQuoteObj q("\r\n", ",", "\"", false);
  EXPECT_EQ(q.Quote({{"a", "b"}, {"c"}}), "a,b\r\nc\r\n");
  EXPECT_EQ(q.Quote({{"a\"b"}}), "\"a\"\"b\"\r\n");
  EXPECT_EQ(q.Quote({{}, {"x"}}), "x\r\n");
  // A lone LF in a CR LF table is quoted, or it would split the record.
  EXPECT_EQ(q.Quote({{"a\nb", "c\rd"}}), "\"a\nb\",\"c\rd\"\r\n");
  // A field equal to the one above it is written empty. The comparison uses the table and not the
  // written text: the third line becomes "," although the second was written as ",2".
  q.ShortenDataSets = true;
  EXPECT_EQ(q.Quote({{"x", "1"}, {"x", "2"}, {"x", "2"}}), "x,1\r\n,2\r\n,\r\n");
  TQuoteObj all("\n", ";", "'", true);
  EXPECT_EQ(all.Quote({{"", "a"}}), "'';'a'\n");
}

// A line of one empty field as a bare line break is an empty line, which
// the reader skips: it is written as two quote characters, with both
// writers, and every line reads back.
TEST(QuoteObj, LineOfOneEmptyFieldIsWrittenQuotedAndReadsBack) {
  // The flag shorten is used in both directions: the second "x" is left out when writing, and
  // reading fills it in again from the line above. A line of two empty fields needs no quotes,
  // since its separator already keeps it from being an empty line.
  struct Case {
    TStrArray2D table;
    bool shorten;
    const char* text;
  } cases[] = {
      {{{"a"}, {""}}, false, "a\r\n\"\"\r\n"},
      {{{""}}, false, "\"\"\r\n"},
      {{{""}, {""}, {"b"}}, false, "\"\"\r\n\"\"\r\nb\r\n"},
      {{{"", ""}}, false, ",\r\n"},
      // A shortened one-field line is empty as well.
      {{{"x"}, {"x"}, {"y"}}, true, "x\r\n\"\"\r\ny\r\n"},
  };
  for (bool plain : {false, true}) {
    // Switches the writer for the whole process. The checks in the loop are EXPECT, which do not
    // leave the test, so the reset below is reached even after a mismatch.
    SetQuoteForcePlainPath(plain);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.text << (plain ? " plain" : " fast"));
      TQuoteObj q("\r\n", ",", "\"", false);
      q.ShortenDataSets = c.shorten;
      EXPECT_EQ(q.Quote(c.table), c.text);
      TDocCSV d;
      d.SetSeparatorFields(",");
      d.ShortenedDataSetRead = c.shorten;
      d.LoadFromText(c.text);
      EXPECT_EQ(d.Lines.ToArray(), c.table);
    }
    SetQuoteForcePlainPath(false);
  }
}

TEST(QuoteObj, UnreadableSettingsShowTheMessageAndGiveNoLines) {
  ShowCapture capture;
  EXPECT_TRUE(TQuoteObj("\r\n", ";;", "\"", false).Unquote("a;;b").empty());
  // Checked after the first call only, because the two calls below may add to the captured text.
  EXPECT_EQ(capture.shown, "QUOTE NOT IMPLEMENTED");
  EXPECT_TRUE(TQuoteObj("\r\n", "", "\"", false).Unquote("a").empty());
  EXPECT_TRUE(TQuoteObj("||", ",", "\"", false).Unquote("a").empty());
}

TEST(QuoteObj, RandomTablesRoundTrip) {
  std::mt19937 rng(27);
  const char* pieces[] = {"a", "b c", ",", ";", "\t", "\"", "\r", "\n", "\r\n", " ", "", "ä"};
  for (const char* sep : {",", ";", "\t"})
    for (const char* lineSep : {"\r\n", "\n", "\r"})
      for (int round = 0; round < 40; ++round) {
        // All lines get the same width of at least 1. A line without fields writes nothing, so it
        // could not come back.
        const size_t width = 1 + rng() % 4;
        TStrArray2D table(1 + rng() % 5);
        for (auto& line : table) {
          line.resize(width);
          for (auto& f : line)
            for (int k = rng() % 4; k > 0; --k) f += pieces[rng() % std::size(pieces)];
        }
        TQuoteObj q(lineSep, sep, "\"", false);
        const std::string text = q.Quote(table);
        SCOPED_TRACE(text);
        ASSERT_EQ(q.Unquote(text), table);
      }
}

// The common settings take a faster writer: it writes what the general one
// writes, also for shortened data sets and with every field quoted.
TEST(QuoteObj, FastWriterWritesWhatThePlainOneWrites) {
  std::mt19937 rng(12);
  const char* pieces[] = {"a", ",", "\"", "'", "\r", "\n", " ", "", "x"};
  for (const char* sep : {",", "\t"})
    for (const char* lineSep : {"\r\n", "\n", "\r", "\n\r"})
      for (const char* quote : {"\"", "'"})
        for (int round = 0; round < 30; ++round) {
          // Tables without lines and lines without fields are allowed here, since two outputs are
          // compared and nothing is read back.
          TStrArray2D table(rng() % 6);
          for (auto& line : table) {
            line.resize(rng() % 4);
            for (auto& f : line)
              for (int k = rng() % 3; k > 0; --k) f += pieces[rng() % std::size(pieces)];
          }
          TQuoteObj q(lineSep, sep, quote, rng() % 2 == 0);
          q.ShortenDataSets = rng() % 2 == 0;
          const std::string fast = q.Quote(table);
          SetQuoteForcePlainPath(true);
          const std::string plain = q.Quote(table);
          // Must come before the ASSERT, which returns from the test on a mismatch and would leave
          // the plain writer on for later tests.
          SetQuoteForcePlainPath(false);
          ASSERT_EQ(fast, plain);
        }
}

TEST(QuoteObj, FieldLimitRefusesALongLineOfSeparators) {
  TStrArray2D data;
  TQuoteObj q("\r\n", ",", "\"", false);
  // 1000 separators make 1001 fields, so a limit of 500 refuses the text and a limit of exactly
  // 1001 lets it through as one line.
  EXPECT_FALSE(q.UnquoteLimited(std::string(1000, ','), data, 500));
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(q.UnquoteLimited(std::string(1000, ','), data, 1001));
  EXPECT_EQ(data.size(), 1u);
}

// ---------------------------------------------------------------------------
// Document
// ---------------------------------------------------------------------------

TEST(DocCSV, SeparatorFollowsTheDecimalSeparatorAndTabIsNamed) {
  // A copy of the process-wide settings, put back at the end. A decimal comma makes ";" the
  // default separator, because "," would clash with numbers such as 1,5.
  const TFormatSettings saved = FormatSettings();
  SetFormatSettings({',', '.'});
  EXPECT_EQ(TDocCSV().SeparatorFields(), ";");
  SetFormatSettings({'.', ','});
  TDocCSV d;
  EXPECT_EQ(d.SeparatorFields(), ",");
  d.SetSeparatorFields("%tab%");
  EXPECT_EQ(d.SeparatorFields(), "\t");
  SetFormatSettings(saved);
}

TEST(DocCSV, ReadingPadsAppendsAndWidens) {
  TDocCSV d = Doc("a;b\r\nc", ";");
  EXPECT_EQ(Dump(d.Lines), "a|b;c|;");
  // Loading adds to the lines already there: 2 and 2 give 4. The three-field line appended next
  // widens the older lines with empty fields.
  d.LoadFromText("a;b\r\nc");
  EXPECT_EQ(d.LineCount(), 4);
  d.AppendLines({{"1", "2", "3"}});
  EXPECT_EQ(Dump(d.Lines), "a|b|;c||;a|b|;c||;1|2|3;");
  EXPECT_EQ(d.StoredColumnCount, 3);
}

TEST(DocCSV, PlainSplittingWithTwoByteLineSeparator) {
  TDocCSV d;
  // TQuoteObj refuses this line separator, but the document splits the text plainly: quote
  // characters stay part of the field, and the part of three blanks gives no line. With an empty
  // field separator, as in e, a line is one field, comma included.
  d.SeparatorLines = "||";
  d.SetSeparatorFields(",");
  d.LoadFromText("\"a\",b||   ||c");
  EXPECT_EQ(Dump(d.Lines), "\"a\"|b;c|;");
  TDocCSV e;
  e.SeparatorLines = "||";
  e.SetSeparatorFields("");
  e.LoadFromText("a,b||c");
  EXPECT_EQ(Dump(e.Lines), "a,b;c;");
}

TEST(DocCSV, ShortenedDataSetsCountsAndEmptyText) {
  TDocCSV d;
  d.SetSeparatorFields(",");
  // Has to be set before loading, as the empty first field of ",2" is filled with "x" from the
  // line above while the text is read.
  d.ShortenedDataSetRead = true;
  d.LoadFromText("x,1\r\n,2");
  EXPECT_EQ(Dump(d.Lines), "x|1;x|2;");

  TDocCSV e;
  e.SetLineCount(2);
  EXPECT_EQ(Dump(e.Lines), ";;");
  // Negative counts act as zero.
  e.SetColumnCount(-3);
  e.SetLineCount(-1);
  EXPECT_EQ(e.LineCount(), 0);
  EXPECT_EQ(e.StoredColumnCount, 0);
  EXPECT_EQ(e.GetText(), "");
}

TEST(DocCSV, HostileTablesAreRefusedWithNothingAppended) {
  // One line of many separators, then many short lines: the padded table
  // would hold far more fields than the text has bytes.
  std::string text(100000, ',');
  // The first line has 100001 fields, and padding 1001 lines to that width would take about 100
  // million fields for a text of 102000 bytes. The refusal leaves the line "k" as it was.
  for (int i = 0; i < 1000; ++i) text += "\nx";
  TDocCSV d = Doc("k");
  EXPECT_FALSE(d.LoadFromText(text));
  EXPECT_EQ(Dump(d.Lines), "k;");
  // Without the short lines it fits.
  EXPECT_TRUE(d.LoadFromText(std::string(100000, ',')));
}

TEST(DocCSV, WrittenTextReadsBackEqual) {
  TDocCSV d = Doc("a,\"b\nc\",\"q\"\"\"\r\n1,2,3\r\n");
  EXPECT_EQ(d.GetText(), "a,\"b\nc\",\"q\"\"\"\r\n1,2,3\r\n");
}

// ---------------------------------------------------------------------------
// Field operations
// ---------------------------------------------------------------------------

TEST(DocCSVFields, ReplaceResultsAndSelections) {
  // The result tells whether the columns exist, not whether something was replaced: column 7 gives
  // false, while a search text that is not found in column 1 gives true. With {5, 0} the call
  // fails and column 0 keeps its "a".
  TDocCSV d = Doc("a,b,c\r\na,b,c");
  EXPECT_FALSE(d.ReplaceInColumn("a", "x", true, false, false, 7));
  EXPECT_TRUE(d.ReplaceInColumn("zz", "x", true, false, false, 1));
  EXPECT_FALSE(d.ReplaceInColumns("a", "x", true, false, false, {5, 0}));
  EXPECT_EQ(Dump(d.Lines), "a|b|c;a|b|c;");
  d.ReplaceInSelection("a", "x", true, false, false, {}, {}, false, false);
  EXPECT_EQ(Dump(d.Lines), "a|b|c;a|b|c;");
  d.ReplaceInFields("b", "y", true, false, false, {}, {1});
  EXPECT_EQ(Dump(d.Lines), "a|b|c;a|y|c;");
  d.ReplaceInAllColumns("c", "z", true, false, false);
  EXPECT_EQ(Dump(d.Lines), "a|b|z;a|y|z;");

  TDocCSV u = Doc("ÄBC,xABCx");
  // Ignoring case works beyond ASCII, so "äbc" finds "ÄBC". The two flags at the end select all
  // fields although the lists are empty.
  u.ReplaceInSelection("äbc", "W", false, false, true, {}, {}, true, true);
  u.ReplaceInSelection("Abc", "-", false, false, false, {}, {}, true, true);
  EXPECT_EQ(Dump(u.Lines), "W|x-x;");
}

TEST(DocCSVFields, StoppedSearchReportsAndLeavesTheField) {
  // The nested repetition can split 30 letters in a huge number of ways, and the "!" makes all of
  // them fail, so the matcher gives up. The field must then keep its old text.
  const std::string hard = std::string(30, 'a') + "!";
  TDocCSV d = Doc(hard + ",b");
  int32_t error = 0;
  d.ReplaceInFields("(a+)+$", "x", true, true, false, {}, {}, &error);
  EXPECT_EQ(error, kRegExprErrMatchTooComplex);
  EXPECT_EQ(Dump(d.Lines), hard + "|b;");
}

TEST(DocCSVFields, SetTrimDeleteInsertCaseReorder) {
  // Two equal documents, to show the last flag: without it the field of one blank is kept, with it
  // the blank counts as empty and is set too.
  TDocCSV d = Doc("a, ,\r\nb,c,d");
  TDocCSV e = Doc("a, ,\r\nb,c,d");
  d.SetEmptyFields("E", true, {}, {}, true, false);
  EXPECT_EQ(Dump(d.Lines), "a| |E;b|c|d;");
  e.SetEmptyFields("E", true, {}, {}, true, true);
  EXPECT_EQ(Dump(e.Lines), "a|E|E;b|c|d;");
  TDocCSV n = Doc("a, ,");
  // Without the last flag a blank field counts as neither empty nor non-empty, so it is left alone
  // here as well; with the flag it is set.
  n.SetNonEmptyFields("N", true, {}, {}, true, false);
  EXPECT_EQ(Dump(n.Lines), "N| |;");
  n.SetNonEmptyFields("M", true, {}, {}, true, true);
  EXPECT_EQ(Dump(n.Lines), "M|M|;");

  TDocCSV del = Doc("a,b,c");
  EXPECT_FALSE(del.DeleteColumns({5}));
  EXPECT_FALSE(del.DeleteColumns({-1}));
  // Positions refer to the columns before the call. Erasing 0 first and then 2 from the two that
  // remain would miss "c".
  EXPECT_TRUE(del.DeleteColumns({0, 2}));
  EXPECT_EQ(Dump(del.Lines), "b;");

  TDocCSV t = Doc(" a , b \r\n c , d ");
  // The lists name columns, then lines: only the second field of the first line loses its trailing
  // blank.
  t.TrimRightFields(false, false, {1}, {0});
  EXPECT_EQ(Dump(t.Lines), " a | b; c | d ;");
  t.TrimLeftAllFields();
  EXPECT_EQ(Dump(t.Lines), "a |b;c |d ;");

  TDocCSV ins = Doc("äb,äb,äb,äb,");
  // Positions start at 1 and count characters, not bytes: 2 lands after the two-byte "ä". -1
  // appends, and 4 lies too far beyond the two characters, so that field stays as it is.
  ins.InsertInFields("X", 1, false, {0}, true, {});
  ins.InsertInFields("X", 2, false, {1}, true, {});
  ins.InsertInFields("X", -1, false, {2}, true, {});
  ins.InsertInFields("X", 4, false, {3}, true, {});
  ins.InsertInFields("X", 1, false, {4}, true, {});
  EXPECT_EQ(Dump(ins.Lines), "Xäb|äXb|äbX|äb|X;");

  TDocCSV p = Doc("a,b");
  // Column 7 does not exist, so the result is false, yet column 0 has been given its prefix.
  EXPECT_FALSE(p.PrependToColumns(">", {0, 7}));
  p.AppendToFields("<", {1}, {});
  EXPECT_EQ(Dump(p.Lines), ">a|b<;");

  TDocCSV c = Doc("ab cd,x");
  c.ChangeCaseInFields(wtUppercaseWords, false, {0}, true, {});
  EXPECT_EQ(Dump(c.Lines), "Ab Cd|x;");

  TDocCSV r = Doc("1,2,3");
  EXPECT_FALSE(r.ReorderColumns(true, {}));
  // Columns that are not listed are dropped, and an empty list is refused.
  EXPECT_TRUE(r.ReorderColumns(true, {1, 0}));
  EXPECT_EQ(Dump(r.Lines), "2|1;");
}

TEST(DocCSVFields, CalculationsAndTheirNumberForm) {
  const TFormatSettings saved = FormatSettings();
  SetFormatSettings({',', '.'});
  TDocCSV d = Doc("10;1,5;x", ";");
  // Arguments are the operation, column, line and operand. 10 stays as it is under operation 3
  // with 0, 1,5 less 2,5 gives -1, and "x" is no number and is kept with a true result. Only a
  // missing column or line gives false.
  EXPECT_TRUE(d.CalculateInField(3, 0, 0, 0));
  EXPECT_TRUE(d.CalculateInField(1, 1, 0, 2.5));
  EXPECT_TRUE(d.CalculateInField(0, 2, 0, 1));
  EXPECT_FALSE(d.CalculateInField(0, 3, 0, 1));
  EXPECT_FALSE(d.CalculateInField(0, 0, 1, 1));
  EXPECT_EQ(Dump(d.Lines), "10|-1|x;");
  d.CalculateInFields(2, true, 0.5, {}, true, {});
  EXPECT_EQ(Dump(d.Lines), "5|-0,5|x;");
  SetFormatSettings({'.', ','});
  EXPECT_EQ(CSVFloatToStr(1e20), "1E20");
  EXPECT_EQ(CSVFloatToStr(0.00001), "1E-5");
  // The sum is 0.30000000000000004 as a double, so the form must round, yet it keeps all 15 digits
  // of the number below. Exponents are written without plus sign or leading zeros.
  EXPECT_EQ(CSVFloatToStr(0.1 + 0.2), "0.3");
  EXPECT_EQ(CSVFloatToStr(123456789012345.0), "123456789012345");
  SetFormatSettings(saved);
}

}  // namespace
