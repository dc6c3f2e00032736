#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/UTF8Utils.h"

using namespace std::string_literals;

namespace {

const std::string kEAcute = "\xC3\xA9";        // é
const std::string kEAcuteUpper = "\xC3\x89";   // É
const std::string kEuro = "\xE2\x82\xAC";      // €

// Building and appending

TEST(KOBBasicArrays, MakeStrArrayLeavesOutOmittedArgumentsOnly) {
  EXPECT_EQ(MakeStrArray("a", ""), (TStrArray{"a", ""}));
  EXPECT_EQ(MakeStrArray(), TStrArray{});
  EXPECT_EQ(MakeStrArray("a", kStrArrayOmitted, "b"), (TStrArray{"a", "b"}));
  // Only the exact one-byte NUL text is the omission mark.
  EXPECT_EQ(MakeStrArray("\0\0"s, "a\0"s), (TStrArray{"\0\0"s, "a\0"s}));
  TStrArray all = MakeStrArray("1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14",
                               "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26",
                               "27", "28");
  ASSERT_EQ(all.size(), 28u);
  EXPECT_EQ(all.front(), "1");
  EXPECT_EQ(all.back(), "28");
}

TEST(KOBBasicArrays, SmallBuilders) {
  EXPECT_EQ(MakeIntArray(-7), TIntArray{-7});
  EXPECT_EQ(MakeBooleanArray(3, true), (TBooleanArray{true, true, true}));
  EXPECT_TRUE(MakeBooleanArray(0, true).empty());
  EXPECT_TRUE(MakeBooleanArray(-5, false).empty());
}

TEST(KOBBasicArrays, AddAndAppend) {
  TStrArray s;
  EXPECT_EQ(AddToStrArray(s, "a"), 0);
  EXPECT_EQ(AddToStrArray(s, "b"), 1);
  EXPECT_TRUE(AppendStrArray(s, s));  // appending an array to itself doubles it
  EXPECT_EQ(s, (TStrArray{"a", "b", "a", "b"}));

  TIntArray v;
  EXPECT_EQ(AddToIntArray(v, 5), 0);
  EXPECT_EQ(AddToIntArray(v, 6), 1);
  EXPECT_TRUE(AppendIntArray(v, v));
  EXPECT_EQ(v, (TIntArray{5, 6, 5, 6}));

  TStrArray2D table;
  TStrArray row{"x", "y"};
  EXPECT_TRUE(AddToStrArray2D(table, row));
  row[0] = "changed";
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0], (TStrArray{"x", "y"}));
}

TEST(KOBBasicArrays, OffsetAndSumWrapAroundIn32Bits) {
  TIntArray v{1, INT_MAX, -1};
  EXPECT_TRUE(OffsetIntArray(v, 1));
  EXPECT_EQ(v, (TIntArray{2, INT_MIN, 0}));
  EXPECT_EQ(SumIntArray({INT_MAX, 1}), INT_MIN);
  EXPECT_EQ(SumIntArray({INT_MIN, -1}), INT_MAX);
  EXPECT_EQ(SumIntArray({}), 0);
  EXPECT_EQ(SumIntArray({3, -5, 10}), 8);
}

TEST(KOBBasicArrays, ReplaceAndTrimElements) {
  TStrArray a{"aXa", "X", "none", ""};
  ReplaceInStrArray(a, "X", "yy");
  EXPECT_EQ(a, (TStrArray{"ayya", "yy", "none", ""}));
  ReplaceInStrArray(a, "YY", "z");  // case-sensitive
  EXPECT_EQ(a[0], "ayya");

  TStrArray t{" \t a b \x01", "\x20", "\xC2\xA0x", "x\x7F"};
  TrimStrArray(t);
  // Only bytes up to 32 are trimmed: NBSP bytes and DEL stay.
  EXPECT_EQ(t, (TStrArray{"a b", "", "\xC2\xA0x", "x\x7F"}));
}

// Searching

struct FindCase {
  std::string text;
  bool exact, ignoreCase, reverse;
  TStrArray array;
  int32_t expected;
};

TEST(KOBBasicArrays, FindInStrArray) {
  const FindCase cases[] = {
      {"ab", false, false, false, {"xaby", "ab"}, 0},
      {"ab", true, false, false, {"xaby", "ab"}, 1},
      {"xabyz", false, false, true, {"q", "aby"}, 1},
      {"xabyz", false, false, false, {"q", "aby"}, -1},
      {"AB", false, false, false, {"xaby"}, -1},
      {"AB", false, true, false, {"q", "xaby"}, 1},
      {"AB", true, true, false, {"abc", "aB"}, 1},
      {kEAcuteUpper, true, true, false, {"e", kEAcute}, 1},
      {kEAcute + "T", false, true, false, {"x" + kEAcuteUpper + "tx"}, 0},
      {"STRASSE", true, true, false, {"strase", "stra\xC3\x9F" "e"}, 1},
      {"s", false, true, false, {"\xC3\x9F", "xs"}, 1},
      // A match in the first pass wins over an earlier element of the second.
      {"abc", false, false, true, {"b", "zabcz"}, 1},
      // An empty text is never found, and an empty element is never contained.
      {"", false, false, true, {"a", ""}, -1},
      {"abc", false, false, true, {"", "c"}, 1},
      {"", true, false, false, {"a", ""}, 1},
      {"a", false, false, false, {}, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindInStrArray(c.text, c.exact, c.ignoreCase, c.array, c.reverse), c.expected)
        << c.text << " exact=" << c.exact << " ic=" << c.ignoreCase << " rev=" << c.reverse;
}

struct WildCase {
  std::string text, mask;
  bool ignoreCase;
  bool match;
};

TEST(KOBBasicArrays, MatchesWildcard) {
  const WildCase cases[] = {
      {"file.txt", "*.txt", false, true},
      {"file.txt", "*.TXT", false, false},
      {"file.txt", "*.TXT", true, true},
      {"file.txt", "f?le.*", false, true},
      {"file.txt", "file", false, false},  // a whole-text match
      {"file.txt", "*", false, true},
      {"", "*", false, true},
      {"", "", false, true},
      {"", "?", false, false},
      {"a", "", false, false},
      // '?' is one UTF-8 character, not one byte.
      {kEAcute + ".txt", "?.txt", false, true},
      {kEAcute + ".txt", "??.txt", false, false},
      {kEuro + "\xF0\x9F\x98\x80", "??", false, true},
      {kEuro, "?", false, true},
      // Backtracking of '*' over several candidates.
      {"aXbYbZc", "a*b*c", false, true},
      {"abcbd", "*b?", false, true},
      {"abcbd", "*bc", false, false},
      {"mississippi", "m*iss*ppi", false, true},
      {"mississippi", "m*iss*x", false, false},
      {kEAcute + "a" + kEAcute, "*" + kEAcute, false, true},
      {"x" + kEAcute, "*?", false, true},
      {"x" + kEAcute, "*??", false, true},
      {"x" + kEAcute, "*???", false, false},
      // Invalid bytes count as one character each.
      {"\xFF\x80", "??", false, true},
      {kEAcute + "X", kEAcuteUpper + "x", true, true},
      {"a*b", "a*b", false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesWildcard(c.text, c.mask, c.ignoreCase), c.match) << c.text << " ~ " << c.mask;
}

TEST(KOBBasicArrays, MatchesWildcardWorstCaseFinishes) {
  // Many stars against a long text that almost matches: no recursion, no
  // exponential backtracking.
  const std::string text(20000, 'a');
  EXPECT_FALSE(MatchesWildcard(text, "*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(MatchesWildcard(text + "b", "*a*a*a*a*a*a*a*a*b"));
}

TEST(KOBBasicArrays, FindInStrArrayWild) {
  const TStrArray names{"readme.md", "a.TXT", kEAcute + ".txt"};
  EXPECT_EQ(FindInStrArrayWild("*.txt", false, false, names), 2);
  EXPECT_EQ(FindInStrArrayWild("*.txt", true, false, names), 1);
  EXPECT_EQ(FindInStrArrayWild("?.txt", false, false, names), 2);
  EXPECT_EQ(FindInStrArrayWild("*.doc", true, false, names), -1);

  const TStrArray masks{"*.md", "*.txt", "?.TXT"};
  EXPECT_EQ(FindInStrArrayWild("b.txt", false, true, masks), 1);
  EXPECT_EQ(FindInStrArrayWild("B.TXT", false, true, masks), 2);
  EXPECT_EQ(FindInStrArrayWild("B.TXT", true, true, masks), 1);
  EXPECT_EQ(FindInStrArrayWild("b.pdf", true, true, masks), -1);
  EXPECT_EQ(FindInStrArrayWild("x", true, true, {}), -1);
}

TEST(KOBBasicArrays, FindInIntArray) {
  EXPECT_EQ(FindInIntArray(3, {1, 3, 3}), 1);
  EXPECT_EQ(FindInIntArray(4, {1, 3, 3}), -1);
  EXPECT_EQ(FindInIntArray(0, {}), -1);
}

TEST(KOBBasicArrays, UniqueIntArrayKeepsOrderBelow75AndSortsFrom75) {
  struct Case {
    size_t count;
    TIntArray expected;
  } cases[] = {
      {0, {}},
      {1, {3}},
      {74, {3, 1}},
      {75, {1, 3}},
      {200, {1, 3}},
  };
  for (const auto& c : cases) {
    TIntArray in;
    for (size_t i = 0; i < c.count; ++i) in.push_back(i % 2 == 0 ? 3 : 1);
    EXPECT_EQ(UniqueIntArray(in), c.expected) << c.count;
  }
  TIntArray mixed{5, -2, 5, 9, -2, INT_MIN, INT_MAX};
  EXPECT_EQ(UniqueIntArray(mixed), (TIntArray{5, -2, 9, INT_MIN, INT_MAX}));
  mixed.resize(75, 9);
  EXPECT_EQ(UniqueIntArray(mixed), (TIntArray{INT_MIN, -2, 5, 9, INT_MAX}));
}

// Sorting

TEST(KOBBasicArrays, SortStrArrayComparesUpperCaseBytes) {
  TStrArray a{"b", "B", "a"};
  SortStrArray(a);
  EXPECT_EQ(a[0], "a");

  TStrArray b{"9", "10", kEAcute, "z", "A"};
  SortStrArray(b);
  // Digits byte by byte, and letters with accents after 'Z'.
  EXPECT_EQ(b, (TStrArray{"10", "9", "A", "z", kEAcute}));
  SortStrArrayDesc(b);
  EXPECT_EQ(b, (TStrArray{kEAcute, "z", "A", "9", "10"}));

  TStrArray one{"x"};
  SortStrArray(one);
  EXPECT_EQ(one, TStrArray{"x"});
}

TEST(KOBBasicArrays, SortLargeOrderedAndEqualInputs) {
  // Already ordered, reversed and all-equal inputs are the quicksort's worst
  // cases; they must sort without deep recursion.
  const size_t n = 50000;
  auto key = [](size_t i) {
    std::string s = std::to_string(i);
    return std::string(7 - s.size(), '0') + s;
  };
  TStrArray ordered, reversed;
  for (size_t i = 0; i < n; ++i) {
    ordered.push_back(key(i));
    reversed.push_back(key(n - 1 - i));
  }
  TStrArray expected = ordered;
  SortStrArray(ordered);
  SortStrArray(reversed);
  EXPECT_EQ(ordered, expected);
  EXPECT_EQ(reversed, expected);
  TStrArray equal(n, "same");
  SortStrArrayDesc(equal);
  EXPECT_EQ(equal, TStrArray(n, "same"));
}

struct KeySortCase {
  TStrArray in;
  bool trim;
  int32_t fromChar;
  std::string fromText;
  TStrArray ascending;
};

TEST(KOBBasicArrays, SortStrArrayByKey) {
  const KeySortCase cases[] = {
      {{"x=2", "y=1"}, false, 0, "=", {"y=1", "x=2"}},
      // The key text is included in the key; an element without it sorts whole.
      {{"b=1", "a", "c=0"}, false, 0, "=", {"c=0", "b=1", "a"}},
      {{"abz", "xya"}, false, 3, "", {"xya", "abz"}},
      {{"abz", "xya"}, false, 1, "", {"abz", "xya"}},
      // Characters, not bytes: the third character of each.
      {{kEAcute + kEAcute + "b", "aaa"}, false, 3, "", {"aaa", kEAcute + kEAcute + "b"}},
      {{"  b", "a"}, true, 0, "", {"a", "  b"}},
      {{"  b", "a"}, false, 0, "", {"  b", "a"}},
      // Trimming first, then the character offset, then the key text.
      {{"  k:z=1", " k:a=2"}, true, 3, "=", {"  k:z=1", " k:a=2"}},
      {{"B", "a", "C"}, false, 0, "", {"a", "B", "C"}},
      {{"zb", "ya"}, false, 2, "", {"ya", "zb"}},
  };
  for (const auto& c : cases) {
    TStrArray a = c.in;
    SortStrArrayByKey(a, c.trim, c.fromChar, c.fromText);
    EXPECT_EQ(a, c.ascending) << c.in[0];
    TStrArray d = c.in;
    SortStrArrayByKeyDesc(d, c.trim, c.fromChar, c.fromText);
    TStrArray desc(c.ascending.rbegin(), c.ascending.rend());
    EXPECT_EQ(d, desc) << c.in[0];
  }
  // A character offset beyond every element makes all keys empty: any order,
  // but nothing lost.
  TStrArray a{"x", "y", "x"};
  SortStrArrayByKey(a, false, 99, "");
  EXPECT_TRUE(std::is_permutation(a.begin(), a.end(), TStrArray{"x", "x", "y"}.begin()));
}

// Random elements built from few pieces, so that keys share long prefixes,
// end inside them, hold NUL and bytes above 127, and repeat in other case:
// the keys of the sorted array must come out in the order a plain sort of
// the keys gives, with no element lost or doubled.
TEST(KOBBasicArrays, SortStrArrayMatchesAPlainSortOfTheKeys) {
  std::mt19937 rng(2718);
  const std::string pieces[] = {"2024-05-17 12:", "a", "A", "b", " ", "\0"s, "\xFF", kEAcute, kEAcuteUpper, "zz", "="};
  const auto key = [](std::string_view e, bool trim, int32_t fromChar, const std::string& fromText) {
    std::string k = trim ? TrimSides(std::string(e), true, true) : std::string(e);
    if (fromChar > 1) k.erase(0, UTF8CharToBytePos(k, static_cast<size_t>(fromChar) - 1));
    if (!fromText.empty())
      if (const size_t p = k.find(fromText); p != std::string::npos) k.erase(0, p);
    return UTF8UpperCase(k);
  };
  for (int round = 0; round < 60; ++round) {
    TStrArray in(rng() % 40 + 2);
    const bool common = rng() % 2;
    for (auto& e : in) {
      if (common) e = pieces[0];
      for (size_t n = rng() % 6; n > 0; --n) e += pieces[rng() % std::size(pieces)];
    }
    const bool trim = rng() % 2, descending = rng() % 2;
    const int32_t fromChar = static_cast<int32_t>(rng() % 3);
    const std::string fromText = rng() % 3 == 0 ? "=" : "";
    TStrArray sorted = in;
    if (descending)
      SortStrArrayByKeyDesc(sorted, trim, fromChar, fromText);
    else
      SortStrArrayByKey(sorted, trim, fromChar, fromText);
    std::vector<std::string> expected, got;
    for (const auto& e : in) expected.push_back(key(e, trim, fromChar, fromText));
    std::sort(expected.begin(), expected.end());
    if (descending) std::reverse(expected.begin(), expected.end());
    for (const auto& e : sorted) got.push_back(key(e, trim, fromChar, fromText));
    ASSERT_EQ(got, expected) << "round " << round;
    ASSERT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), in.begin())) << "round " << round;
  }
}

// Large arrays are sorted in parts on several threads and merged: the keys
// still come out in order, nothing is lost, and the texts get the same order
// whether they are sorted in place or as views.
TEST(KOBBasicArrays, LargeKeyedSortsInPartsAgreeWithAPlainSort) {
  std::mt19937 rng(31337);
  const std::string words[] = {"alpha", "Alpha", "ALPHA", "beta", " beta", "gamma", kEAcute, kEAcuteUpper};
  TStrArray in(100000);  // over the size from which the sort runs in parts
  for (auto& e : in) {
    e = words[rng() % std::size(words)];
    e += std::to_string(rng() % 500);
  }
  for (const bool descending : {false, true}) {
    TStrArray sorted = in;
    if (descending)
      SortStrArrayByKeyDesc(sorted, false, 0, "");
    else
      SortStrArrayByKey(sorted, false, 0, "");
    std::vector<std::string> expected, got;
    for (const auto& e : in) expected.push_back(UTF8UpperCase(e));
    std::sort(expected.begin(), expected.end());
    if (descending) std::reverse(expected.begin(), expected.end());
    for (const auto& e : sorted) got.push_back(UTF8UpperCase(e));
    ASSERT_EQ(got, expected) << "descending " << descending;
    TStrArray plainIn = in, plainOut = sorted;
    std::sort(plainIn.begin(), plainIn.end());
    std::sort(plainOut.begin(), plainOut.end());
    ASSERT_EQ(plainOut, plainIn) << "the same elements";

    std::vector<std::string_view> views(in.begin(), in.end());
    std::vector<size_t> order;
    SortOrderOfTexts(order, views, false, 0, std::string(), descending);
    ASSERT_EQ(order.size(), in.size());
    for (size_t k = 0; k < order.size(); ++k) ASSERT_EQ(in[order[k]], sorted[k]) << "place " << k;
  }
}

TEST(KOBBasicArrays, SortIntArray) {
  TIntArray v{3, INT_MIN, 0, INT_MAX, -1, 3};
  SortIntArray(v);
  EXPECT_EQ(v, (TIntArray{INT_MIN, -1, 0, 3, 3, INT_MAX}));
}

// Number lists

struct RangeCase {
  std::string text, sep;
  bool ok;
  int32_t from, to;
};

TEST(KOBBasicArrays, ParseIntRange) {
  const RangeCase cases[] = {
      {"3 - 7", "-", true, 3, 7},
      {"-5-3", "-", false, 0, 0},
      {"5--3", "-", true, 5, -3},
      {"9-5", "-", true, 9, 5},
      {"1..4", "..", true, 1, 4},
      {"1-", "-", false, 0, 0},
      {"a-2", "-", false, 0, 0},
      {"12", "-", false, 0, 0},
      {"1-2-3", "-", false, 0, 0},
      {"1-2147483648", "-", false, 0, 0},
      {"0-2147483647", "-", true, 0, INT_MAX},
      {"1 2-3", "-", false, 0, 0},
      {"1-2", "", false, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t from = 111, to = 222;
    EXPECT_EQ(ParseIntRange(c.text, c.sep, from, to), c.ok) << c.text;
    EXPECT_EQ(from, c.from) << c.text;
    EXPECT_EQ(to, c.to) << c.text;
  }
}

struct NumberListCase {
  std::string text;
  bool sort, unique;
  int32_t offset;
  TIntArray expected;
};

TEST(KOBBasicArrays, ParseNumberList) {
  const NumberListCase cases[] = {
      {"", true, true, -1, {}},
      {" 4 ", false, false, 0, {4}},
      {"2-2", false, false, 0, {2}},
      {"a,5", false, false, 0, {5}},
      {"1,3;5-7", false, false, 0, {1, 3, 5, 6, 7}},
      {"3,1,3", true, true, 0, {1, 3}},
      {"3,1,3", false, true, 0, {3, 1}},
      {"3,1,3", true, false, 0, {1, 3, 3}},
      {"9-5", false, false, 0, {5, 6, 7, 8, 9}},
      {"-3, 2 - 4 ,x", false, false, 0, {-3, 2, 3, 4}},
      {"1,2", true, true, -1, {0, 1}},
      {";;", true, true, 0, {}},
      {"2147483640-2147483647", false, false, 0,
       {2147483640, 2147483641, 2147483642, 2147483643, 2147483644, 2147483645, 2147483646, INT_MAX}},
      {"2147483647", false, false, 1, {INT_MIN}},
      {"2147483648,1", false, false, 0, {1}},
      // Overlapping, touching and nested ranges merge when sorted and unique.
      {"8-12,1-3;4,2-2,9-10", true, true, 0, {1, 2, 3, 4, 8, 9, 10, 11, 12}},
      {"8-12,1-3;4,2-2,9-10", true, false, 0, {1, 2, 2, 3, 4, 8, 9, 9, 10, 10, 11, 12}},
      {"2147483646-2147483647,-1,-2,2147483647", true, true, 0, {-2, -1, 2147483646, INT_MAX}},
      // Sorted without removing duplicates: overlaps keep every copy, and the
      // gaps between far-apart values are skipped, not walked.
      {"5-7,1,9-6,6", true, false, 0, {1, 5, 6, 6, 6, 7, 7, 8, 9}},
      {"2147483647,-2147483648,1-0,1", true, false, 0, {INT_MIN, 0, 1, 1, INT_MAX}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseNumberList(c.text, c.sort, c.unique, c.offset), c.expected) << c.text;
}

TEST(KOBBasicArrays, ParseNumberListBoundsHugeRanges) {
  TIntArray v = ParseNumberList("1-2000000000", false, false, 0);
  ASSERT_EQ(v.size(), static_cast<size_t>(kMaxNumberListValues));
  EXPECT_EQ(v.front(), 1);
  EXPECT_EQ(v.back(), kMaxNumberListValues);

  // Many huge ranges together stay within the same bound; single values still
  // come through.
  v = ParseNumberList("7,1-2000000000;-2000000000-2000000000,5-2147483647,3", false, false, 0);
  ASSERT_EQ(v.size(), static_cast<size_t>(kMaxNumberListValues) + 2);
  EXPECT_EQ(v.front(), 7);
  EXPECT_EQ(v.back(), 3);

  v = ParseNumberList("2147483000-2147483647", true, true, 0);
  ASSERT_EQ(v.size(), 648u);
  EXPECT_EQ(v.back(), INT_MAX);

  // The capped values sorted with their duplicates, and made unique without
  // sorting (ascending from kUniqueIntArraySortFrom values on).
  v = ParseNumberList("7,1-2000000000,3", true, false, 0);
  ASSERT_EQ(v.size(), static_cast<size_t>(kMaxNumberListValues) + 2);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  EXPECT_EQ(v[2], 3);
  EXPECT_EQ(v[3], 3);
  EXPECT_EQ(v.back(), kMaxNumberListValues);
  v = ParseNumberList("90,9-1,5-100,3", false, true, 0);
  ASSERT_EQ(v.size(), 100u);
  EXPECT_EQ(v.front(), 1);
  EXPECT_EQ(v.back(), 100);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
}

// One range per line of a long scope list, each overlapping the next: the
// whole list was copied once per range before (20,000 ranges took minutes).
TEST(KOBBasicArrays, ParseNumberListOfManyOverlappingRangesStaysLinear) {
  std::string text;
  for (int32_t i = 1; i <= 20000; ++i) text += std::to_string(i) + '-' + std::to_string(i + 1000) + ',';
  // The cap of range values holds in text order: 9,990 whole ranges, then
  // 10 values of the next.
  TIntArray v = ParseNumberList(text, true, true, -1);
  ASSERT_EQ(v.size(), 10990u);
  EXPECT_EQ(v.front(), 0);
  EXPECT_EQ(v.back(), 10989);
  v = ParseNumberList(text, false, false, 0);
  ASSERT_EQ(v.size(), static_cast<size_t>(kMaxNumberListValues));
  EXPECT_EQ(v[1001], 2);
  EXPECT_EQ(v.back(), 10000);
}

TEST(KOBBasicArrays, ExplodeList) {
  const TByteSet delims = ByteSetOf(",;");
  struct Case {
    std::string text;
    bool trimText, trimParts, skipEmpty;
    TStrArray expected;
  } cases[] = {
      {" a, ,b; ", true, true, true, {"a", "b"}},
      {" a, ,b; ", true, true, false, {"a", "", "b", ""}},
      {" a, ,b; ", false, false, true, {" a", " ", "b", " "}},
      {" a, ,b; ", true, false, false, {"a", " ", "b", ""}},
      {"   ", true, true, false, {}},
      {"", false, false, false, {}},
      {"x", false, false, false, {"x"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExplodeList(c.text, c.trimText, c.trimParts, c.skipEmpty, delims), c.expected) << c.text;
}

// Tables

TEST(KOBBasicArrays, ConvertShortenedDataSetRoundTrip) {
  const TStrArray2D full{{"x", "1"}, {"x", "2"}, {"x", "3"}};
  const TStrArray2D shortened{{"x", "1"}, {"", "2"}, {"", "3"}};
  TStrArray2D t = shortened;
  ConvertShortenedDataSet(t, true);
  EXPECT_EQ(t, full);
  ConvertShortenedDataSet(t, false);
  EXPECT_EQ(t, shortened);
}

TEST(KOBBasicArrays, ConvertShortenedDataSetRaggedRows) {
  // Cells beyond the row above are left alone in both directions.
  TStrArray2D t{{"a"}, {"", ""}, {"", "q", "r"}};
  ConvertShortenedDataSet(t, true);
  EXPECT_EQ(t, (TStrArray2D{{"a"}, {"a", ""}, {"a", "q", "r"}}));
  TStrArray2D s{{"a", "b"}, {"a", "b", "c"}, {"a"}, {"z", "b"}};
  ConvertShortenedDataSet(s, false);
  EXPECT_EQ(s, (TStrArray2D{{"a", "b"}, {"", "", "c"}, {""}, {"z", "b"}}));
  TStrArray2D single{{""}};
  ConvertShortenedDataSet(single, true);
  EXPECT_EQ(single, TStrArray2D{{""}});
}

struct ReorderCase {
  TStrArray2D source;
  TIntArray order;
  bool drop;
  TStrArray2D expected;
};

TEST(KOBBasicArrays, ReorderStrArray2DColumns) {
  const ReorderCase cases[] = {
      {{{"a", "b", "c"}, {"d", "e"}}, {2, 0}, false, {{"c", "a", "b"}, {"", "d", "e"}}},
      {{{"a", "b", "c"}, {"d", "e"}}, {2, 0}, true, {{"c", "a"}, {"", "d"}}},
      // The widest row names the unlisted columns, so no cell is lost.
      {{{"a", "b"}, {"c", "d", "e", "f"}}, {1}, false, {{"b", "a", "", ""}, {"d", "c", "e", "f"}}},
      {{{"h"}, {"c", "d", "e"}}, {2}, false, {{"", "h", ""}, {"e", "c", "d"}}},
      {{{"a", "b"}}, {-1, 5, 1}, true, {{"", "", "b"}}},
      {{{"a", "b"}}, {1, 1}, false, {{"b", "b", "a"}}},
      {{{"a"}, {"b"}}, {0, 0}, false, {{"a"}, {"b"}}},
      {{{"a", "b"}, {}}, {1, 0}, false, {{"b", "a"}, {"", ""}}},
      {{}, {1, 0}, false, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReorderStrArray2DColumns(c.source, c.order, c.drop), c.expected);
}

}  // namespace
