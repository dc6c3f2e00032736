// The engine's transformation families through LoadFile and SaveFile: text,
// chosen lines, the set of lines, placeholders, and the stop of a search
// that the matcher's budget ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/platform/CaseMapping.h"
#include "foundation/regex/KOBRegExprErrors.h"
#include "tests/common/TempDir.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

using Options = std::function<void(TMorphexObj&)>;

// One table row. The name appears only in a failure message; `in` is written to disk as it stands
// and `out` is compared byte for byte with the target, so line breaks and UTF-8 sequences count
// exactly.
struct Case {
  const char* name;
  std::string in;
  // Switches on only what the row is about. Everything else keeps the engine's defaults, so
  // changing a default in TMorphexObj can change what a row expects.
  Options setup;
  std::string out;
};

// The test framework builds a new fixture for each test, so the folder is new per test, while the
// rows of one table share it and write over the same src.txt.
class MorphexFamilies : public ::testing::Test {
 protected:
  // `in` as a UTF-8 file without mark, converted with default options plus
  // `setup`; the target's bytes.
  std::string Convert(const std::string& in, const Options& setup, TFileProcessStatus* status = nullptr) {
    // A new engine object per conversion keeps options, counters and a recorded stop from reaching
    // the next row.
    TMorphexObj e;
    setup(e);
    const std::string src = dir.File("src.txt", in);
    const std::string target = dir / "out.txt";
    // Without this, a conversion that writes nothing would read back the target of the row before
    // and could pass by accident. With it, such a conversion yields an empty string, which the
    // refused encodings below rely on.
    std::filesystem::remove(target);
    // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used in
    // a function that returns a string.
    EXPECT_TRUE(e.LoadFile(src));
    const TFileProcessStatus s = e.SaveFile(target);
    if (status) *status = s;
    return ReadBytes(target);
  }
  void RunTable(const std::vector<Case>& cases) {
    // A failed row does not end the loop, so one run reports the differing rows of a table
    // together.
    for (const Case& c : cases) EXPECT_EQ(Convert(c.in, c.setup), c.out) << c.name;
  }
  TempDir dir;
};

// Line-wise texts are used up match by match or pair by pair. With replacement lines A and B, the
// first x becomes A, the second B, and the third has no line left and stays. With both sides
// line-wise, a goes to 1, b to 2, and c stays for want of a partner. Empty search lines are
// skipped, whether replacing or deleting.
TEST_F(MorphexFamilies, TextReplaceAndDelete) {
  RunTable({
      {"all, exact", "a A a", [](TMorphexObj& e) { e.ActionTextReplace = true; e.TextReplaceSearchFor = "a"; e.TextReplaceReplaceWith = "b"; }, "b A b"},
      {"ignore case", "a A ä Ä", [](TMorphexObj& e) { e.ActionTextReplace = true; e.TextReplaceSearchFor = "Ä"; e.TextReplaceReplaceWith = "x"; e.TextReplaceCaseSensitive = false; }, "a A x x"},
      {"pattern", "a1b22", [](TMorphexObj& e) { e.ActionTextReplace = true; e.TextReplaceSearchFor = "[0-9]+"; e.TextReplaceReplaceWith = "<$0>"; e.TextReplaceRegEx = true; }, "a<1>b<22>"},
      {"pattern ignoring case", "aAb", [](TMorphexObj& e) { e.ActionTextReplace = true; e.TextReplaceSearchFor = "a"; e.TextReplaceReplaceWith = "-"; e.TextReplaceRegEx = true; e.TextReplaceCaseSensitive = false; }, "--b"},
      {"empty search", "abc", [](TMorphexObj& e) { e.ActionTextReplace = true; e.TextReplaceReplaceWith = "x"; }, "abc"},
      {"line-wise replace only", "x x x", [](TMorphexObj& e) { e.ActionTextReplace = true; e.TextReplaceSearchFor = "x"; e.TextReplaceReplaceWith = "A\r\nB"; e.TextReplaceLineWiseReplace = true; }, "A B x"},
      {"line-wise both, surplus search line ignored", "a b c", [](TMorphexObj& e) { e.ActionTextReplace = true; e.TextReplaceSearchFor = "a\nb\nc"; e.TextReplaceReplaceWith = "1\n2"; e.TextReplaceLineWiseSearch = e.TextReplaceLineWiseReplace = true; }, "1 2 c"},
      {"line-wise search only", "a b c", [](TMorphexObj& e) { e.ActionTextReplace = true; e.TextReplaceSearchFor = "a\r\n\r\nc"; e.TextReplaceReplaceWith = "-"; e.TextReplaceLineWiseSearch = true; }, "- b -"},
      {"delete line-wise skips the empty line", "a b  ab", [](TMorphexObj& e) { e.ActionTextDelete = true; e.TextDeleteText = "a\r\n\r\nb"; e.TextDeleteLineWise = true; }, "   "},
      {"delete whole text", "abcab", [](TMorphexObj& e) { e.ActionTextDelete = true; e.TextDeleteText = "AB"; e.TextDeleteCaseSensitive = false; }, "c"},
  });
}

TEST_F(MorphexFamilies, TextTrimInsertPrependAppend) {
  // Positions count characters from 1. In "abc", 4 is just behind the last character and 5 is out
  // of range. Negative positions count from the end: -1 is behind the last character, -2 before
  // it, -4 in front of the text, and -5 is out of range. INT32_MIN belongs in the table because
  // its negation does not fit in 32 bits.
  const auto insert = [](std::string text, int32_t pos) {
    // Text and position are captured by copy, since the returned function runs after this call has
    // ended and its parameters are gone.
    return [text, pos](TMorphexObj& e) { e.ActionTextInsert = true; e.TextInsertText = text; e.TextInsertPosition = pos; };
  };
  RunTable({
      {"trim both", "\t\r\n a \r\n", [](TMorphexObj& e) { e.ActionTextTrim = true; e.TextTrimLeft = e.TextTrimRight = true; }, "a"},
      {"trim left keeps a no-break space", "\xC2\xA0x ", [](TMorphexObj& e) { e.ActionTextTrim = true; e.TextTrimLeft = true; }, "\xC2\xA0x "},
      {"insert -1 appends", "abc", insert("X", -1), "abcX"},
      {"insert 4 appends", "abc", insert("X", 4), "abcX"},
      {"insert 5 nothing", "abc", insert("X", 5), "abc"},
      {"insert -5 nothing", "abc", insert("X", -5), "abc"},
      {"insert -4 in front", "abc", insert("X", -4), "Xabc"},
      {"insert -2 before the last", "abc", insert("X", -2), "abXc"},
      {"insert counts characters", "äbc", insert("X", 2), "äXbc"},
      {"insert at the lowest position", "abc", insert("X", INT32_MIN), "abc"},
      {"prepend and append", "b", [](TMorphexObj& e) { e.ActionTextPrepend = e.ActionTextAppend = true; e.TextPrependText = "a"; e.TextAppendText = "c"; }, "abc"},
  });
}

// Each marker found takes the current value, and the value moves on by the increment after `skip`
// markers. With start 1, increment 1 and skip 2, five markers give 1,1,2,2,3. The search goes on
// behind the number just written, so a "-" marker does not find the sign of "-1" again. A marker
// that is itself a whole number leaves the text alone.
TEST_F(MorphexFamilies, TextCounter) {
  const auto counter = [](std::string marker, int32_t start, int32_t inc, int32_t skip) {
    return [=](TMorphexObj& e) {
      e.ActionTextCounter = true;
      e.TextCounterSearchFor = marker;
      e.TextCounterStartVal = start;
      e.TextCounterIncrement = inc;
      e.TextCounterIncrementSkip = skip;
    };
  };
  RunTable({
      {"integer markers refused", "12 007 12", counter("12", 1, 1, 1), "12 007 12"},
      {"007 refused", "007", counter("007", 1, 1, 1), "007"},
      {"start 0 step 5", "%c% %c% %c%", counter("%c%", 0, 5, 1), "0 5 10"},
      {"negative step", "%c% %c% %c%", counter("%c%", 1, -1, 1), "1 0 -1"},
      {"skip 2", "#,#,#,#,#", counter("#", 1, 1, 2), "1,1,2,2,3"},
      // Mended: skip 0 counts as 1, a "-" marker ends, values wrap.
      {"skip 0 counts as 1", "##", counter("#", 1, 1, 0), "12"},
      {"dash marker with negative numbers ends", "- - -", counter("-", -1, -1, 1), "-1 -2 -3"},
      {"wraps in 32 bits", "##", counter("#", INT32_MAX, 1, 1), "2147483647-2147483648"},
      {"marker written by a number is not found again", "xx", counter("x", 1, 1, 1), "12"},
  });
}

// The rewriting steps run in a fixed order, whatever order the options are set in. URL decoding
// comes before entity encoding, so %C3%A9 becomes é and then &eacute;. Camel case is cut before
// umlauts are spelled out, and these go before the plain letters: ÄrgerÜber becomes Ärger Über,
// then Aerger Ueber, where letters first would give Arger Uber.
TEST_F(MorphexFamilies, TextRewriteAndWriting) {
  const auto rewrite = [](std::function<void(TMorphexObj&)> on) {
    // Switches the family on and then lets the row choose its steps; without ActionTextRewrite the
    // single step options would not be exercised.
    return [on](TMorphexObj& e) { e.ActionTextRewrite = true; on(e); };
  };
  RunTable({
      {"step 6 escapes an existing entity", "&lt; <a href='x'>\"", rewrite([](TMorphexObj& e) { e.TextRewriteXMLSyntaxCharsEncode = true; }), "&amp;lt; &lt;a href=&apos;x&apos;&gt;&quot;"},
      {"step 7 alone", "&amp;lt; &amp;quot;", rewrite([](TMorphexObj& e) { e.TextRewriteXMLSyntaxCharsDecode = true; }), "&lt; \""},
      {"step 7 without &", "a<b", rewrite([](TMorphexObj& e) { e.TextRewriteXMLSyntaxCharsDecode = true; }), "a<b"},
      {"steps 6 and 7 give the text back", "<a b='c'>\"&\"", rewrite([](TMorphexObj& e) { e.TextRewriteXMLSyntaxCharsEncode = e.TextRewriteXMLSyntaxCharsDecode = true; }), "<a b='c'>\"&\""},
      {"url decode then entities encode", "%C3%A9", rewrite([](TMorphexObj& e) { e.TextRewriteUrlDecode = e.TextRewriteNamedCharsEncode = true; }), "&eacute;"},
      {"camel case, umlauts, accents", "ÄrgerÜber Łódź", rewrite([](TMorphexObj& e) { e.TextRewriteSeparateCamelCase = e.TextRewriteDiacriticsToAlternative = e.TextRewriteDiacriticsToLetters = true; }), "Aerger Ueber Lodz"},
      {"tags, links", "<b>mail a@b.de</b>", rewrite([](TMorphexObj& e) { e.TextRewriteRemoveTags = e.TextRewriteHTMLLinkEMailAdresses = true; }), "mail <a href=\"mailto:a@b.de\">a@b.de</a>"},
      {"only spaces", "a  b\t\tc", rewrite([](TMorphexObj& e) { e.TextRewriteRemoveDoubleSpaces = true; }), "a b\t\tc"},
      {"tabs too", "a  b\t\tc", rewrite([](TMorphexObj& e) { e.TextRewriteRemoveDoubleSpaces = e.TextRewriteRemoveDoubleTabs = true; }), "a b\tc"},
      {"upper case", "straße", [](TMorphexObj& e) { e.ActionTextWriting = true; e.TextWritingType = wtUppercase; }, "STRASSE"},
      {"first letter of each line", "ab\r\ncd\r\n", [](TMorphexObj& e) { e.ActionTextWriting = true; e.TextWritingFirstLetterOfEachLineUppercase = true; }, "Ab\r\nCd\r\n"},
      {"first letters with lower case", "AB\r\nCD", [](TMorphexObj& e) { e.ActionTextWriting = true; e.TextWritingType = wtLowercase; e.TextWritingFirstLetterOfEachLineUppercase = true; }, "Ab\r\nCd"},
  });
  // With upper case the first-letter switch does not cut the text into lines.
  TMorphexObj e;
  // The step is called directly on a text set by hand, without files, because the way the text is
  // held between steps cannot be seen in a written target.
  e.CurrentText = "ab\r\ncd";
  e.TextWritingType = wtUppercase;
  e.TextWritingFirstLetterOfEachLineUppercase = true;
  e.DoTextWriting();
  // Still one plain text and not a list of lines: upper case already covers the first letters, so
  // cutting into lines would be wasted work with the same bytes as result.
  EXPECT_EQ(e.TextMode, tmPlainText);
  EXPECT_EQ(e.CurrentText, "AB\r\nCD");
}

// Line numbers start at 1, and entries such as 0 or 9 that name no line are ignored. Where a
// family chooses by number and by content, the choices act differently. Replacing in lines gathers
// the lines first, so "a" becomes "aa" once and not "aaaa". Deleting in lines runs per choice:
// "aabb" loses "ab" by number, and the "ab" that is left goes by content. Appending tests the
// content after prepending, so ">b" is found.
TEST_F(MorphexFamilies, ChosenLines) {
  RunTable({
      {"replace lines, all with a list", "1\n2\n3\n4\n5", [](TMorphexObj& e) { e.ActionLinesReplaceLines = true; e.LinesReplaceLinesLineNumbersOn = true; e.LinesReplaceLinesLineNumbers.Set("2"); e.LinesReplaceLinesLineNumbersAll = true; e.LinesReplaceLinesLineNumbersReplaceWith = "x"; }, "x\nx\nx\nx\nx"},
      {"replace lines, all without a list does nothing", "1\n2", [](TMorphexObj& e) { e.ActionLinesReplaceLines = true; e.LinesReplaceLinesLineNumbersOn = true; e.LinesReplaceLinesLineNumbersAll = true; e.LinesReplaceLinesLineNumbersReplaceWith = "x"; }, "1\n2"},
      {"replace lines by content, then the number wins", "ab\ncd\nab", [](TMorphexObj& e) { e.ActionLinesReplaceLines = true; e.LinesReplaceLinesLineNumbersOn = e.LinesReplaceLinesContainingTextOn = true; e.LinesReplaceLinesLineNumbers.Set("3"); e.LinesReplaceLinesContainingTextSearchText = "B"; e.LinesReplaceLinesContainingTextCaseSensitive = false; e.LinesReplaceLinesContainingTextReplaceWith = "C"; e.LinesReplaceLinesLineNumbersReplaceWith = "N"; }, "C\ncd\nN"},
      {"replace in lines, a line chosen twice changes once", "a\na\nb", [](TMorphexObj& e) { e.ActionLinesReplaceInLines = true; e.LinesReplaceInLinesLinesOn = e.LinesReplaceInLinesContainingTextOn = true; e.LinesReplaceInLinesLinesLineNumbers.Set("1,2"); e.LinesReplaceInLinesContainingTextSearchText = "a"; e.LinesReplaceInLinesSearchFor = "a"; e.LinesReplaceInLinesReplaceWith = "aa"; }, "aa\naa\nb"},
      {"delete in lines, a line chosen twice loses the text twice", "aabb\nab", [](TMorphexObj& e) { e.ActionLinesDeleteInLines = true; e.LinesDeleteInLinesLinesOn = e.LinesDeleteInLinesContainingTextOn = true; e.LinesDeleteInLinesLinesLineNumbers.Set("1"); e.LinesDeleteInLinesContainingTextSearchText = "ab"; e.LinesDeleteInLinesText = "ab"; }, "\n"},
      {"whole-line regex test is case-sensitive", "Ab\nab", [](TMorphexObj& e) { e.ActionLinesReplaceLines = true; e.LinesReplaceLinesContainingTextOn = true; e.LinesReplaceLinesContainingTextSearchText = "a."; e.LinesReplaceLinesContainingTextRegEx = true; e.LinesReplaceLinesContainingTextCaseSensitive = false; e.LinesReplaceLinesContainingTextMatchWholeLine = true; e.LinesReplaceLinesContainingTextReplaceWith = "-"; }, "Ab\n-"},
      {"trim all left, right by list", " a \n b \n c ", [](TMorphexObj& e) { e.ActionLinesTrim = true; e.LinesTrimLeftAllLines = true; e.LinesTrimRightLineNumbers.Set("2"); }, "a \nb\nc "},
      {"insert -1 and at 3 into one character", "ab\nc", [](TMorphexObj& e) { e.ActionLinesInsert = true; e.LinesInsertLinesOn = e.LinesInsertLinesAll = true; e.LinesInsertText = "X"; e.LinesInsertPosition = 3; }, "abX\nc"},
      {"insert into äbc at 2", "äbc\nxyz", [](TMorphexObj& e) { e.ActionLinesInsert = true; e.LinesInsertLinesOn = true; e.LinesInsertLinesLineNumbers.Set("1;0;9"); e.LinesInsertText = "-"; e.LinesInsertPosition = 2; }, "ä-bc\nxyz"},
      {"prepend by list, append by content after prepend-all", "a\nb", [](TMorphexObj& e) { e.ActionLinesPrepend = e.ActionLinesAppend = true; e.LinesPrependLinesOn = e.LinesPrependLinesAll = true; e.LinesPrependText = ">"; e.LinesAppendLinesContainingTextOn = true; e.LinesAppendLinesContainingTextSearchText = ">b"; e.LinesAppendText = "<"; }, ">a\n>b<"},
      {"prepend with an empty list still converts line breaks", "a\r\nb", [](TMorphexObj& e) { e.ActionLinesPrepend = true; e.LinesPrependLinesOn = true; e.LinesPrependText = ">"; e.LineBreakWrite = lbLF; }, "a\nb"},
  });
}

TEST_F(MorphexFamilies, DeleteLines) {
  // Builds a deletion by number from a list counted from the top, a list counted from the bottom
  // and a count of lines to keep. An empty list chooses nothing, and -1 or 0 as `after` switches
  // that part off.
  const auto byNumber = [](std::string begin, std::string end, int32_t after) {
    return [=](TMorphexObj& e) {
      e.ActionLinesDeleteLines = true;
      e.LinesDeleteLinesLineNumbersOn = true;
      e.LinesDeleteLinesLineNumbersBegin.Set(begin);
      e.LinesDeleteLinesLineNumbersEnd.Set(end);
      e.LinesDeleteLinesLineNumbersAfter = after;
    };
  };
  const std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10";
  // The content limits keep the first line that holds the text: "before" removes what precedes it,
  // "after" what follows, including a second match. If the text is nowhere, nothing goes. Lengths
  // count characters, so the six bytes of äöü are 3 and pass both limits, while four characters
  // are too many and two too few. An empty search line is dropped, since it would otherwise be
  // contained in any line.
  RunTable({
      {"begin 2 end 1", "1\n2\n3\n4\n5", byNumber("2", "1", -1), "1\n3\n4"},
      {"end 1,2", "1\n2\n3\n4\n5", byNumber("", "1,2", -1), "1\n2\n3"},
      {"after 3 and begin 5", ten, byNumber("5", "", 3), "1\n2\n3"},
      {"after 0 is off", "1\n2", byNumber("", "", 0), "1\n2"},
      {"numbers beyond the lines", "1\n2", byNumber("0,3,-1", "5", -1), "1\n2"},
      {"content before", "a\nb\nxc\nd", [](TMorphexObj& e) { e.ActionLinesDeleteLines = true; e.LinesDeleteLinesContentOn = true; e.LinesDeleteLinesContentBefore = "c"; }, "xc\nd"},
      {"content before found nowhere", "a\nb", [](TMorphexObj& e) { e.ActionLinesDeleteLines = true; e.LinesDeleteLinesContentOn = true; e.LinesDeleteLinesContentBefore = "z"; }, "a\nb"},
      {"content after", "a\nb\nb\nc", [](TMorphexObj& e) { e.ActionLinesDeleteLines = true; e.LinesDeleteLinesContentOn = true; e.LinesDeleteLinesContentAfter = "b"; }, "a\nb"},
      {"blank keeps empty", "a\n \t\n\nb", [](TMorphexObj& e) { e.ActionLinesDeleteLines = true; e.LinesDeleteLinesWhitespace = true; }, "a\n\nb"},
      {"blank and empty", "a\n \t\n\nb", [](TMorphexObj& e) { e.ActionLinesDeleteLines = true; e.LinesDeleteLinesWhitespace = e.LinesDeleteLinesEmpty = true; }, "a\nb"},
      {"length in characters", "äöüß\näöü\nab", [](TMorphexObj& e) { e.ActionLinesDeleteLines = true; e.LinesDeleteLinesLengthOn = true; e.LinesDeleteLinesLengthMoreCharsThan = 3; e.LinesDeleteLinesLengthLessCharsThan = 3; }, "äöü"},
      {"content, two search lines one empty", "ab\ncd\nef", [](TMorphexObj& e) { e.ActionLinesDeleteLines = true; e.LinesDeleteLinesContainingTextOn = true; e.LinesDeleteLinesContainingTextSearchText = "C\r\n\r\n"; e.LinesDeleteLinesContainingTextCaseSensitive = false; }, "ab\nef"},
      {"content reversed", "ab\ncd\nef", [](TMorphexObj& e) { e.ActionLinesDeleteLines = true; e.LinesDeleteLinesContainingTextOn = true; e.LinesDeleteLinesContainingTextSearchText = "c\r\ne"; e.LinesDeleteLinesContainingTextReverse = true; }, "cd\nef"},
      {"content at the beginning, by pattern", "ab\nba\nb", [](TMorphexObj& e) { e.ActionLinesDeleteLines = true; e.LinesDeleteLinesContainingTextOn = true; e.LinesDeleteLinesContainingTextSearchText = "b+"; e.LinesDeleteLinesContainingTextRegEx = true; e.LinesDeleteLinesContainingTextBegin = true; }, "ab"},
      {"content whole line, ignoring case", "AB\nab\nabc", [](TMorphexObj& e) { e.ActionLinesDeleteLines = true; e.LinesDeleteLinesContainingTextOn = true; e.LinesDeleteLinesContainingTextSearchText = "ab"; e.LinesDeleteLinesContainingTextCaseSensitive = false; e.LinesDeleteLinesContainingTextMatchWholeLine = true; }, "abc"},
  });
}

// 74 lines keep their order; from 75 on the lines are sorted and every exact
// copy goes, also when the sort puts a case variant between two copies.
TEST_F(MorphexFamilies, RepeatedLinesAt74And75) {
  const auto doubles = [](TMorphexObj& e) {
    e.ActionLinesDeleteLines = true;
    e.LinesDeleteLinesDouble = true;
  };
  // The two counts stand on either side of the point where the method changes, so moving that
  // limit in the engine needs a change here too.
  for (int count : {74, 75}) {
    SCOPED_TRACE(count);
    std::string in;
    std::vector<std::string> lines;
    // Numbers run downwards to keep the input out of sorted order; otherwise the sorted and the
    // unsorted case could not be told apart.
    for (int i = 0; i < count - 3; ++i) lines.push_back("l" + std::to_string(1000 - i));
    lines.push_back("x");
    // The case variant stands between the two copies. A sort that ignores case sees three equal
    // lines and may leave X in the middle, where comparing only neighbours would miss the second
    // x.
    lines.push_back("X");
    lines.push_back("x");
    // Breaks go between lines and not behind the last, so the text has exactly `count` lines and
    // stays on the intended side of the limit.
    for (size_t i = 0; i < lines.size(); ++i) in += (i ? "\n" : "") + lines[i];
    const std::string out = Convert(in, doubles);
    TStrArray got;
    Explode(got, "\n", out);
    if (count == 74) {
      // Below the limit the first copy stays in its place and the later one goes, so the expected
      // lines are the input without its last entry.
      lines.pop_back();
      EXPECT_EQ(got, lines);
    } else {
      // Only one line may disappear: the second x. The next two checks make sure that it was a
      // copy and not the X.
      EXPECT_EQ(got.size(), static_cast<size_t>(count - 1));
      EXPECT_EQ(std::count(got.begin(), got.end(), "x"), 1);
      EXPECT_EQ(std::count(got.begin(), got.end(), "X"), 1);
      // Lines are compared as text and not by number: "l1000" comes before "l929" because 1 sorts
      // before 9.
      EXPECT_EQ(got.front(), "l1000");
      // The order is checked ignoring case and with a strict comparison, so x and X count as equal
      // and may stand either way round.
      EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const std::string& a, const std::string& b) {
        return UTF8CompareIgnoreCase(a, b) < 0;
      }));
    }
  }
}

// Swapping pairs the lists entry by entry, and surplus entries follow the last paired line of
// their own list. For "1,2" and "4", L1 and L4 change places and L2 moves in behind L1, giving L4
// L3 L1 L2 L5. A pair with a number outside the text moves nothing.
TEST_F(MorphexFamilies, LineBreaksSwapSortNumbers) {
  const auto swap = [](std::string l1, std::string l2) {
    return [=](TMorphexObj& e) {
      e.ActionLinesSwap = true;
      e.LinesSwapLineNumbers1.Set(l1);
      e.LinesSwapLineNumbers2.Set(l2);
    };
  };
  // Numbers are written only on lines whose number is a multiple of the interval; the other lines
  // get blanks of the same width, so the texts stay aligned. Start 1 with interval 2 marks only
  // the second of three lines.
  const auto numbers = [](int32_t start, int32_t interval) {
    return [=](TMorphexObj& e) {
      e.ActionLinesLineNumbers = true;
      e.LinesLineNumbersStart = start;
      e.LinesLineNumbersInterval = interval;
    };
  };
  RunTable({
      {"join without space", "a\nb", [](TMorphexObj& e) { e.ActionLinesLineBreaks = true; e.LinesLineBreaksRemove = true; e.LinesLineBreaksRemoveReplaceWithSpace = false; }, "ab"},
      {"join then wrap", "aaa bbb\nccc", [](TMorphexObj& e) { e.ActionLinesLineBreaks = true; e.LinesLineBreaksRemove = e.LinesLineBreaksInsert = true; e.LinesLineBreaksInsertAfter = 8; }, "aaa bbb\nccc"},
      {"swap equal lists", "1\n2\n3", swap("3", "3"), "1\n2\n3"},
      {"swap with surplus in list 1", "L1\nL2\nL3\nL4\nL5", swap("1,2", "4"), "L4\nL3\nL1\nL2\nL5"},
      {"swap with surplus in list 2", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10", swap("2", "5,7,9"), "1\n5\n7\n9\n3\n4\n2\n6\n8\n10"},
      {"swap outside the lines", "1\n2", swap("1", "9"), "1\n2"},
      {"sort ascending by upper case", "b\nA\na\nC", [](TMorphexObj& e) { e.ActionLinesSort = true; e.LinesSortMode = 1; e.LinesSortIgnoreWhitespace = false; }, "A\na\nb\nC"},
      {"sort descending from character 2", "xb\nya\nzc", [](TMorphexObj& e) { e.ActionLinesSort = true; e.LinesSortMode = 2; e.LinesSortFromActive = true; e.LinesSortFrom = " 2 "; }, "zc\nxb\nya"},
      {"sort mode 3 does nothing", "b\na", [](TMorphexObj& e) { e.ActionLinesSort = true; e.LinesSortMode = 3; }, "b\na"},
      {"numbers start 0 interval 1", "a\nb\nc", numbers(0, 1), "0 a\n1 b\n2 c"},
      {"numbers start 1000", "a\nb\nc", numbers(1000, 1), "1000 a\n1001 b\n1002 c"},
      {"numbers interval 2", "a\nb\nc", numbers(1, 2), "  a\n2 b\n  c"},
  });
  // Twelve lines bring in two-digit numbers, which the three-line rows cannot show: the 5 is
  // padded on the left to stand under the 10, and unnumbered lines get three blanks.
  std::string twelve, expect;
  for (int i = 1; i <= 12; ++i) {
    twelve += (i > 1 ? "\n" : "") + std::string("x");
    expect += (i > 1 ? "\n" : "") + std::string(i == 5 ? " 5 " : i == 10 ? "10 " : "   ") + "x";
  }
  EXPECT_EQ(Convert(twelve, numbers(1, 5)), expect);
}

// Calls the line mover directly. Its indexes start at 0, unlike the numbers in the option lists,
// which start at 1.
TEST(SwapLines, MovesWithoutLosingOrDoubling) {
  TStrArray lines = {"0", "1", "2", "3", "4"};
  // The anchor moves itself: the moved lines stand where it stood.
  SwapLines(lines, {4}, {2, 4});
  EXPECT_EQ(lines, (TStrArray{"0", "1", "4", "3", "2"}));
  lines = {"0", "1", "2"};
  // With one list empty there is no pair and so no place to move to; the lines stay as they are.
  SwapLines(lines, {}, {1});
  EXPECT_EQ(lines, (TStrArray{"0", "1", "2"}));
  SwapLines(lines, {0}, {1, -1, 7, 2});
  EXPECT_EQ(lines, (TStrArray{"1", "2", "0"}));
}

TEST_F(MorphexFamilies, Placeholders) {
  TMorphexObj e;
  // Number, increment and offset together make %num% 15. The total of 120 has three digits, which
  // sets the width of %abs0num% and gives 015.
  e.FileNumber = 3;
  e.FileCountIncrement = 2;
  e.FileCountOffset = 10;
  e.FileCount = 120;
  // Only a name, with no file loaded: the name, extension and folder placeholders work from the
  // string alone, while the size comes out as 0 and the year as 1899. The extension begins at the
  // last dot, so the name is "report.old".
  e.FileName = "/data/texts/report.old.txt";
  struct P {
    std::string in, out;
  } cases[] = {
      {"no placeholder", "no placeholder"},
      {"%num% %abs0num% %abs%", "15 015 120"},
      {"%NUMF% %ABS% %Size%", "%NUMF% %ABS% %Size%"},
      {"%name%.%ext% in %folder-1%", "report.old.txt in texts"},
      {"%size-b% %yyyy-m%", "0 1899"},
      {"%YYYY-M%", "%YYYY-M%"},
  };
  for (const P& c : cases) EXPECT_EQ(e.ReplacePlaceholdersInText(c.in), c.out) << c.in;
  // None of the rows above used up a value. Placeholder names are case-sensitive, so %NUMF% was
  // left as text and did not advance the counter.
  EXPECT_EQ(e.NumFVal, 1);
  EXPECT_EQ(e.ReplacePlaceholdersInText("%numf% and %numf%"), "1 and 2");
  // The field holds the next value to write, not the last one written, and it carries over from
  // one call to the next.
  EXPECT_EQ(e.NumFVal, 3);
  EXPECT_EQ(e.ReplacePlaceholdersInText("%numf%"), "3");
  e.NumFVal = 7;
  // The width is the count of zeros plus one: three zeros write 7 as 0007, and one zero writes 8
  // as 08. %numfa% has a counter of its own, still at its start value of 1.
  EXPECT_EQ(e.ReplacePlaceholdersInText("'%000numf%' '%0numf%' %numfa%"), "'0007' '08' 1");
  EXPECT_EQ(e.NumFAVal, 2);
  // A written 0 joins a "%" and zeros before it and a "numf%" after it into
  // a new token, which takes the next value.
  e.NumFVal = 0;
  e.NumFIncrement = 5;
  // The first %numf% is replaced by 0, which leaves "%00numf%". That is a token of width three and
  // takes the next value, 5, giving 005; two values are used, so the counter ends at 10.
  EXPECT_EQ(e.ReplacePlaceholdersInText("%0%numf%numf%"), "005");
  EXPECT_EQ(e.NumFVal, 10);
  e.NumFVal = INT32_MAX;
  e.NumFIncrement = 1;
  // The counter wraps to the lowest 32-bit value after the highest. The minus in the result is the
  // sign of the second number, not a separator.
  EXPECT_EQ(e.ReplacePlaceholdersInText("%numf%%numf%"), "2147483647-2147483648");
  // A negative counter is padded after its sign, as the file numbers are;
  // the sign counts in the width.
  e.NumFVal = -5;
  e.NumFAVal = -12;
  e.NumFIncrement = e.NumFAIncrement = 1;
  // Widths 4, 2 and 3 turn -5, -4 and -3 into -005, -4 and -03. The other counter writes -12 in
  // width 5 as -0012, then -11 without padding.
  EXPECT_EQ(e.ReplacePlaceholdersInText("%000numf% %0numf% %00numf% %0000numfa% %numfa%"), "-005 -4 -03 -0012 -11");
  e.NumFVal = INT32_MIN;
  // Twelve zeros ask for 13 places: the sign, two zeros and ten digits. The digits of the lowest
  // value do not fit a signed 32-bit number without the sign, so this guards how they are
  // obtained.
  EXPECT_EQ(e.ReplacePlaceholdersInText("%000000000000numf%"), "-002147483648");
  e.FileNumber = INT32_MIN;
  e.FileCountIncrement = INT32_MAX;
  // Only asks that a result comes back for the most extreme numbers; no particular value is fixed.
  EXPECT_FALSE(e.ReplacePlaceholdersInText("%num%").empty());

  // Before and after the other steps, through a conversion.
  EXPECT_EQ(Convert("a%num%\nb", [](TMorphexObj& x) {
              // The placeholder turns into 4 first, and the replacement then finds that 4. The
              // %num% texts it puts in remain, since the pass after processing is off.
              x.PlaceholdersActive = x.PlaceholdersReplaceBeforeProcessing = true;
              x.FileNumber = 4;
              x.ActionTextReplace = true;
              x.TextReplaceSearchFor = "4";
              x.TextReplaceReplaceWith = "%num%%num%";
            }),
            "a%num%%num%\nb");
  EXPECT_EQ(Convert("a%num%\nb", [](TMorphexObj& x) {
              // Here the number is filled in at the end, and the line break is still converted in
              // the same run.
              x.PlaceholdersActive = x.PlaceholdersReplaceAfterProcessing = true;
              x.FileNumber = 4;
              x.LineBreakWrite = lbCRLF;
            }),
            "a4\r\nb");
  // The choice of time alone does nothing: without PlaceholdersActive the text stays as it was.
  EXPECT_EQ(Convert("a%num%", [](TMorphexObj& x) { x.PlaceholdersReplaceAfterProcessing = true; }), "a%num%");
}

// A search that runs out of the matcher's budget stops the run: status 9,
// nothing written, an existing target untouched, also on a second SaveFile;
// the next LoadFile starts afresh. A bad pattern is no stop.
TEST_F(MorphexFamilies, StoppedSearchFailsTheFileAndWritesNothing) {
  // A run of 30 letters can be divided among the nested repeats of "(a+)+$" in 2^29 ways, and the
  // "!" makes each of them fail at the end, so a backtracking matcher uses up its budget.
  const std::string hard = std::string(30, 'a') + "!";
  const Options viaText = [](TMorphexObj& e) {
    e.ActionTextReplace = true;
    e.TextReplaceSearchFor = "(a+)+$";
    e.TextReplaceRegEx = true;
    e.TextReplaceReplaceWith = "x";
  };
  const Options viaLines = [](TMorphexObj& e) {
    e.ActionLinesDeleteLines = true;
    e.LinesDeleteLinesContainingTextOn = true;
    e.LinesDeleteLinesContainingTextSearchText = "(a+)+$";
    e.LinesDeleteLinesContainingTextRegEx = true;
  };
  const Options viaChosenLines = [](TMorphexObj& e) {
    e.ActionLinesReplaceLines = true;
    e.LinesReplaceLinesContainingTextOn = true;
    e.LinesReplaceLinesContainingTextSearchText = "(a+)+$";
    e.LinesReplaceLinesContainingTextRegEx = true;
  };
  // The three setups reach the matcher by different paths: replacing in the whole text, deleting
  // lines by content and choosing lines by content. Each has to pass the stop on to SaveFile.
  for (const Options* setup : {&viaText, &viaLines, &viaChosenLines}) {
    TMorphexObj e;
    (*setup)(e);
    // A later step that would succeed by itself. If the run went on past the stop, there would be
    // a change to write, and the checks for a missing target would notice.
    e.ActionTextAppend = true;
    e.TextAppendText = "-";
    // The easy first line lets the line-based searches get past one line before the stop, so lines
    // already handled must not be written either.
    const std::string src = dir.File("hard.txt", "ok\n" + hard);
    const std::string fresh = dir / "fresh.txt";
    // The end of the previous round writes this file, so it has to go before its absence can be
    // checked.
    std::filesystem::remove(fresh);
    ASSERT_TRUE(e.LoadFile(src));
    EXPECT_EQ(e.SaveFile(fresh), fpsProcessingFailed);
    EXPECT_FALSE(e.WasWritten());
    EXPECT_EQ(e.StopError(), kRegExprErrMatchTooComplex);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    const std::string existing = dir.File("existing.txt", "old");
    // No new load in between: the stop belongs to the loaded text, so a second save fails as well
    // and must leave the old bytes alone.
    EXPECT_EQ(e.SaveFile(existing), fpsProcessingFailed);
    EXPECT_EQ(ReadBytes(existing), "old");
    // The next file starts without the stop.
    ASSERT_TRUE(e.LoadFile(dir.File("easy.txt", "aa")));
    // The same object with the same pattern now succeeds, because "aa" matches at once. This shows
    // that LoadFile, and not a change of options, cleared the stop.
    EXPECT_EQ(e.SaveFile(fresh), fpsModified);
    EXPECT_EQ(e.StopError(), 0);
  }
  TFileProcessStatus status = 0;
  // The unclosed group cannot be compiled, so the replacement finds nothing. The target is still
  // written with the source's bytes, and the status says not modified.
  EXPECT_EQ(Convert("a(b", [](TMorphexObj& e) { e.ActionTextReplace = true; e.TextReplaceSearchFor = "("; e.TextReplaceRegEx = true; }, &status), "a(b");
  EXPECT_EQ(status, fpsNotModified);
}

// An encoding that is only detected is held as raw bytes no step may change.
TEST_F(MorphexFamilies, DetectOnlyEncodingRefusesEveryStep) {
  // The mark is a literal of its own because a, b and c are hex digits: written directly behind
  // \xFF they would be read as part of that escape.
  const std::string scsu = std::string("\x0E\xFE\xFF", 3) + "abc";
  // One setup each for the text, line, placeholder and XML steps. The refusal depends on a step
  // being switched on and not on its changing anything: the append has not even been given a text.
  for (const Options& setup : std::vector<Options>{
           [](TMorphexObj& e) { e.ActionTextAppend = true; },
           [](TMorphexObj& e) { e.ActionLinesSort = true; },
           [](TMorphexObj& e) { e.PlaceholdersActive = true; },
           [](TMorphexObj& e) { e.ActionXMLTrim = true; },
       }) {
    TFileProcessStatus status = 0;
    // The empty string stands for a target that was not created, as Convert removes an earlier one
    // first.
    EXPECT_EQ(Convert(scsu, setup, &status), "");
    EXPECT_EQ(status, fpsProcessingFailed);
  }
  TFileProcessStatus status = 0;
  // With no step switched on, the bytes pass through unchanged, mark included; the encoding
  // prevents changes, not copying.
  EXPECT_EQ(Convert(scsu, [](TMorphexObj&) {}, &status), scsu);
  EXPECT_EQ(status, fpsNotModified);
}

}  // namespace
