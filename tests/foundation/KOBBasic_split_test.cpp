/*
 * Checks the splitting of text into string and integer arrays, the test for binary content, float
 * parsing, and the conversions of size units and booleans to text. Most tests loop over a table of
 * inputs with expected results and stream the input, so that a failing row can be told. The split
 * cases are shared by two tests that run them at several text lengths. Arrays are often filled
 * beforehand, because the split functions append to what they are given. Float parsing is run
 * under two format settings, which its fixture saves and restores.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/FormatSettings.h"

using namespace std::string_literals;

namespace {

const std::string kLineSep = "\xE2\x80\xA8";  // U+2028, three bytes
// Doubled, it serves as a delimiter that can overlap itself: of three signs in a row the first two
// are taken and the third stays in the next part.
const std::string kEuro = "\xE2\x82\xAC";

// Each row needs at least one entry in parts, since both tests that prefix the text call front()
// on it.
struct ExplodeCase {
  std::string delimiter;
  std::string text;
  TStrArray parts;
};

// Matches are taken from left to right without overlap: "a---" split at "--" uses the first two
// dashes and leaves "-". A delimiter at the end gives a last empty part, and an empty delimiter
// gives the text whole. Literals with a NUL need the s suffix, as their length would otherwise end
// there.
const ExplodeCase kExplodeCases[] = {
    {",", "a,b,,c,", {"a", "b", "", "c", ""}},
    {",", "", {""}},
    {",", "abc", {"abc"}},
    {",", ",a", {"", "a"}},
    {",", ",", {"", ""}},
    {"\0"s, "a\0b\0"s, {"a", "b", ""}},
    {"--", "a---", {"a", "-"}},
    {"--", "----", {"", "", ""}},
    {"\r\n", "a\r\nb\nc\r", {"a", "b\nc\r"}},
    {"\r\n", "\r\n\r\n", {"", "", ""}},
    {"ab", "aab", {"a", ""}},
    {"---", "a-----", {"a", "--"}},
    {"aba", "ababa", {"", "ba"}},
    {"<->", "x<->y<-><->", {"x", "y", "", ""}},
    {kLineSep, "a" + kLineSep + "b" + kLineSep, {"a", "b", ""}},
    // Invalid UTF-8 before the delimiter and a NUL after it.
    {kLineSep, "a\xE2" + kLineSep + "\0b\xFF"s, {"a\xE2", "\0b\xFF"s}},
    {kEuro + kEuro, "x" + kEuro + kEuro + kEuro + "y", {"x", kEuro + "y"}},
    {"", "abc", {"abc"}},
    {"", "", {""}},
};

// The same cases with over 20,000 bytes in front, so that texts long enough
// for a character-wise pass give the same parts as short ones.
ExplodeCase Lengthened(const ExplodeCase& c) {
  // The fill byte must not occur in the delimiter, or the prefix could form matches of its own.
  const char fill = c.delimiter.find('#') == std::string::npos ? '#' : '_';
  ExplodeCase l = c;
  const std::string prefix(20005, fill);
  l.text = prefix + c.text;
  l.parts.front() = prefix + c.parts.front();
  return l;
}

TEST(Explode, SplitsShortAndLongTextsAlike) {
  for (const ExplodeCase& base : kExplodeCases) {
    for (const ExplodeCase& c : {base, Lengthened(base)}) {
      TStrArray parts;
      const int32_t n = Explode(parts, c.delimiter, c.text);
      EXPECT_EQ(parts, c.parts) << "delimiter '" << c.delimiter << "' text size " << c.text.size();
      EXPECT_EQ(n, static_cast<int32_t>(c.parts.size()));
    }
  }
}

// Texts from 64 KB on have their parts counted before they are made; the
// parts, and what the array held before, are the same.
TEST(Explode, CountedLargeTextsGiveTheSameParts) {
  for (const ExplodeCase& base : kExplodeCases) {
    const char fill = base.delimiter.find('#') == std::string::npos ? '#' : '_';
    // The prefix alone is 65,539 bytes, so even the rows with an empty text pass the 64 KB mark.
    const std::string prefix((size_t{64} << 10) + 3, fill);
    TStrArray parts = {"old"};
    const int32_t n = Explode(parts, base.delimiter, prefix + base.text);
    TStrArray expected = base.parts;
    expected.front() = prefix + expected.front();
    expected.insert(expected.begin(), "old");
    EXPECT_EQ(parts, expected) << "delimiter '" << base.delimiter << "'";
    EXPECT_EQ(n, static_cast<int32_t>(expected.size()));
  }
}

TEST(Explode, AppendsAndReturnsTheLengthAfterwards) {
  TStrArray parts = {"old"};
  EXPECT_EQ(Explode(parts, ";", "a;b"), 3);
  EXPECT_EQ(parts, (TStrArray{"old", "a", "b"}));
}

// The text comes to 33,887 bytes: 18,890 digits and 4,999 separators of three bytes. It thus lies
// between the two prefix lengths used above, but with a match every few bytes.
TEST(Explode, LongTextWithManyParts) {
  std::string text;
  TStrArray expected;
  for (int i = 0; i < 5000; ++i) {
    expected.push_back(std::to_string(i));
    text += std::to_string(i);
    // A separator after the last number would add an empty part and make 5001.
    if (i + 1 < 5000) text += kLineSep;
  }
  TStrArray parts;
  EXPECT_EQ(Explode(parts, kLineSep, text), 5000);
  EXPECT_EQ(parts, expected);
}

// One kind of break is chosen for the whole text: CR LF if it occurs anywhere, else LF, else CR.
// Position does not matter: "a\rb\r\nc" has a lone CR first, yet it is split at CR LF.
TEST(SplitLines, SplitsAtTheFirstLineBreakKindTheTextHolds) {
  struct Case {
    std::string text;
    TStrArray lines;
  } cases[] = {
      {"a\r\nb\nc", {"a", "b\nc"}},   // CR LF present: lone LF stays in the line
      {"a\rb\r\nc", {"a\rb", "c"}},
      {"a\nb\rc", {"a", "b\rc"}},     // LF wins over CR
      {"a\rb", {"a", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"abc", {"abc"}},
      {"a\r\n", {"a", ""}},
      {"\n\n", {"", "", ""}},
      {"", {""}},
      {"\n\r", {"", "\r"}},           // LF then CR is not CR LF
  };
  for (const Case& c : cases) {
    TStrArray lines;
    EXPECT_EQ(SplitLines(lines, c.text), static_cast<int32_t>(c.lines.size())) << c.text;
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

// Works on bytes, not characters: with \xC3 in the set, a two-byte é is cut and its second byte
// begins the next part. The literals are broken before "b" because a hex escape takes in any hex
// digit that follows.
TEST(ExplodeAtChars, SplitsAtEveryByteOfTheSet) {
  struct Case {
    std::string set;
    std::string text;
    TStrArray parts;
  } cases[] = {
      {",;", "x;y,,z", {"x", "y", "", "z"}},
      {",", "", {""}},
      {",", ",", {"", ""}},
      {",;", "abc", {"abc"}},
      {"", "a,b", {"a,b"}},
      {"\0"s, "a\0b"s, {"a", "b"}},
      // Bytes above 127 are set members like any other.
      {"\xC3", "a\xC3\xA9" "b", {"a", "\xA9" "b"}},
      {"\xFF", "\xFF\xFE\xFF", {"", "\xFE", ""}},
  };
  for (const Case& c : cases) {
    TStrArray parts = {"kept"};
    // The result is the length of the array after the call, so the "kept" entry adds one.
    EXPECT_EQ(ExplodeAtChars(parts, ByteSetOf(c.set), c.text),
              static_cast<int32_t>(c.parts.size()) + 1);
    parts.erase(parts.begin());
    EXPECT_EQ(parts, c.parts) << c.text;
  }
}

// Numbers outside the 32-bit range are left out, not clamped: 2147483648 adds nothing. One leading
// plus is accepted, a second sign is not.
TEST(ExplodeToIntArray, AppendsTheTrimmedPartsThatAreIntegers) {
  struct Case {
    std::string delimiter;
    std::string text;
    TIntArray values;
  } cases[] = {
      {",", " 4, x ,-2,,7", {4, -2, 7}},
      {",", "2147483647,-2147483648,2147483648,-2147483649", {INT32_MAX, INT32_MIN}},
      {",", "+5,+-5,--5,5x,0x10,1e3,1.0,\t9\n,-,+", {5, 9}},
      {"; ", "1; 2;3; 4", {1, 4}},    // "2;3" is one part and no integer
      {",", "", {}},
      {",", "007", {7}},
  };
  for (const Case& c : cases) {
    TIntArray values = {99};
    // Unlike Explode, this returns only the number of values appended: the 99 is not counted, so
    // the first row gives 3.
    EXPECT_EQ(ExplodeToIntArray(values, c.delimiter, c.text), static_cast<int32_t>(c.values.size()))
        << c.text;
    values.erase(values.begin());
    EXPECT_EQ(values, c.values) << c.text;
  }
}

TEST(ExplodeTo2D, AppendsOneRowPerRowText) {
  TStrArray2D table = {{"old"}};
  // The row delimiter comes before the column delimiter. Cells are not trimmed, and an empty row
  // text still makes a row with one empty cell.
  ExplodeTo2D(table, "a,b\n c ,\n\nd", "\n", ",");
  const TStrArray2D expected = {{"old"}, {"a", "b"}, {" c ", ""}, {""}, {"d"}};
  EXPECT_EQ(table, expected);

  TStrArray2D empty;
  ExplodeTo2D(empty, "", "\r\n", ";");
  EXPECT_EQ(empty, (TStrArray2D{{""}}));
}

TEST(TextIsBinary, OnlyControlBytesThatTextNeverHoldsCount) {
  for (int b = 0; b < 256; ++b) {
    // Seven values below 32 are let through: 9 to 13, 21 and 26. One of the other 25 is enough to
    // make the text binary.
    const bool expected = b < 32 && b != 9 && b != 10 && b != 11 && b != 12 && b != 13 && b != 21 &&
                          b != 26;
    const std::string text = "abc" + std::string(1, static_cast<char>(b)) + "def";
    EXPECT_EQ(TextIsBinary(text), expected) << "byte " << b;
  }
  EXPECT_FALSE(TextIsBinary(""));
  EXPECT_FALSE(TextIsBinary("\t\r\n\f\x15\x1A\x0B"));
  EXPECT_FALSE(TextIsBinary("\xC3\xA9\xE2\x82\xFF\x80\x7F"));  // invalid UTF-8 is not binary
  // The control byte follows 30,000 letters, so looking at the beginning alone would miss it.
  EXPECT_TRUE(TextIsBinary(std::string(30000, 'a') + "\x1B"));
}

// Runs each case under both decimal separators and restores the setting.
class TryParseFloatTest : public ::testing::TestWithParam<char> {
 protected:
  void SetUp() override {
    saved_ = FormatSettings();
    TFormatSettings s = saved_;
    s.DecimalSeparator = GetParam();
    s.ThousandSeparator = GetParam() == ',' ? '.' : ',';
    SetFormatSettings(s);
  }
  // GoogleTest calls this even after a failed check in the test body, so the changed separators do
  // not reach later tests.
  void TearDown() override { SetFormatSettings(saved_); }

 private:
  TFormatSettings saved_;
};

TEST_P(TryParseFloatTest, ReadsEitherSeparator) {
  struct Case {
    std::string text;
    bool ok;
    double value;
  } cases[] = {
      {" 1.5 ", true, 1.5},
      {"1,5", true, 1.5},
      {"\t-2.25\r\n", true, -2.25},
      {"+3", true, 3},
      {"-0", true, 0},
      {"1e3", true, 1000},
      {"1.5E-2", true, 0.015},
      {"2,5e+1", true, 25},
      {".5", true, 0.5},
      {"5.", true, 5},
      {"007", true, 7},
      {"1.234,5", false, 0},  // only the first separator is swapped
      {"1.2.3", false, 0},
      {"1,2,3", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {".", false, 0},
      {"-", false, 0},
      {"e5", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"1 2", false, 0},
      {"abc", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"0x10", false, 0},
      {"+-1", false, 0},
      {"1e999", false, 0},
      {"\0" "1\0"s, true, 1},  // NUL is trimmed like every byte up to 32
      {"1\0" "2"s, false, 0},
  };
  for (const Case& c : cases) {
    // Failing rows expect 0, so the start value 99 shows whether the function writes v on failure
    // too.
    double v = 99;
    EXPECT_EQ(TryParseFloat(c.text, v), c.ok) << "'" << c.text << "'";
    // This comparison treats -0.0 and 0 as equal, so the sign in the "-0" row is not checked.
    EXPECT_DOUBLE_EQ(v, c.value) << "'" << c.text << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(DecimalSeparators, TryParseFloatTest, ::testing::Values('.', ','));

TEST(SizeType, TextFormsBothWays) {
  const std::pair<TSizeType, std::string> names[] = {
      {sizeTypeBestUnit, "BestUnit"}, {sizeTypeByte, "Byte"}, {sizeTypeKB, "KB"},
      {sizeTypeMB, "MB"},             {sizeTypeGB, "GB"},     {sizeTypeTB, "TB"},
  };
  for (const auto& [type, name] : names) {
    EXPECT_EQ(SizeTypeToStr(type), name);
    // The default differs from the expected type, so an unknown name cannot pass by falling back
    // on it.
    EXPECT_EQ(StrToSizeType(name, sizeTypeTB == type ? sizeTypeByte : sizeTypeTB), type);
  }
  // Stored values may lie outside the list.
  for (int32_t v : {6, -1, INT32_MIN, INT32_MAX})
    EXPECT_EQ(SizeTypeToStr(static_cast<TSizeType>(v)), "") << v;
  // Names match only whole and in exact case; otherwise the caller's default comes back.
  for (const char* text : {"kb", " KB", "KB ", "", "Bytes", "bestunit"})
    EXPECT_EQ(StrToSizeType(text, sizeTypeMB), sizeTypeMB) << text;
  EXPECT_EQ(StrToSizeType("KB\0"s, sizeTypeMB), sizeTypeMB);
}

TEST(BoolConversions, OneAndZero) {
  EXPECT_EQ(BoolToInt(true), 1);
  EXPECT_EQ(BoolToInt(false), 0);
  EXPECT_EQ(BoolToIntStr(true), "1");
  EXPECT_EQ(BoolToIntStr(false), "0");
}

}  // namespace
