/*
 * Exercises three containers: a text list, a list of number and text pairs, and a table of texts.
 * Their content sits in public vectors, which the tests fill directly and compare as a whole after
 * a call. One rule runs through them: a write beyond the end fills the gap with empty entries,
 * while a negative index changes nothing. Each test works on objects of its own, so their order
 * does not matter.
 */
#include "foundation/containers/KOBArrayObjects.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using Items = std::vector<TIntStrArrayObjItem>;

TEST(TStrArrayObj, IndexOfExactOrIgnoringCase) {
  TStrArrayObj list;
  list.Items = {"Main", "MAIN", "main", "Straße", "ıa", "", "Main"};
  EXPECT_EQ(list.Count(), 7);
  // Ignoring case has to allow for letters whose upper case has another length: "STRASSE" finds
  // "Straße" at 3 because ß becomes SS, and "IA" finds "ıa" at 4 because dotless ı becomes I.
  // "Mai" gives -1, as a mere prefix does not count.
  struct Case { std::string text; bool ignoreCase; int32_t index; } cases[] = {
      {"Main", false, 0},
      {"main", false, 2},
      {"MAIN", false, 1},
      {"mAiN", false, -1},
      {"mAiN", true, 0},   // the lower index of equal items wins
      {"main", true, 0},
      {"STRASSE", true, 3},
      {"STRASSE", false, -1},
      {"IA", true, 4},
      {"", false, 5},
      {"", true, 5},
      {"Mai", true, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(list.IndexOf(c.text, c.ignoreCase), c.index) << c.text << " " << c.ignoreCase;
  EXPECT_EQ(TStrArrayObj().IndexOf("x", true), -1);
}

TEST(TIntStrArrayObj, CounterPerString) {
  TIntStrArrayObj list;
  for (int i = 0; i < 3; ++i) list.AddToIntByStr("a", 1);
  EXPECT_EQ(list.Items, (Items{{3, "a"}}));
  EXPECT_EQ(list.GetIntByStr("A", 7), 7);  // exact comparison
  EXPECT_EQ(list.GetIntByStr("a", 7), 3);
  EXPECT_EQ(TIntStrArrayObj().GetIntByStr("a", -4), -4);
  // An unknown text is appended with the amount as its first value, so "b" starts at -2.
  list.AddToIntByStr("b", -2);
  EXPECT_EQ(list.Items, (Items{{3, "a"}, {-2, "b"}}));
  EXPECT_EQ(list.IndexOfStr("b"), 1);
  EXPECT_EQ(list.IndexOfStr("c"), -1);

  // Counters wrap like stored 32-bit values instead of overflowing.
  list.Items = {{INT32_MAX, "x"}};
  // INT32_MAX + 1 must give INT32_MIN. A plain signed addition would be undefined behaviour here.
  list.AddToIntByStr("x", 1);
  EXPECT_EQ(list.GetIntAt(0), INT32_MIN);
  list.IncIntAt(0, -1);
  EXPECT_EQ(list.GetIntAt(0), INT32_MAX);
}

TEST(TIntStrArrayObj, AddAndGetIntAt) {
  TIntStrArrayObj list;
  EXPECT_EQ(list.Add(5, "x"), 0);
  EXPECT_EQ(list.Add(6, "x"), 1);  // no test for an existing string
  EXPECT_EQ(list.GetIntAt(1), 6);
  // Reading outside the list gives 0, so a result of 0 does not tell a missing item from a stored
  // zero.
  EXPECT_EQ(list.GetIntAt(2), 0);
  EXPECT_EQ(list.GetIntAt(-1), 0);
  EXPECT_EQ(list.IndexOfStr("x"), 0);
}

TEST(TIntStrArrayObj, InsertAndIncreaseGrowTheList) {
  // An increase at 4 in an empty list first makes items 0 to 4, then adds 2 to the last. An
  // insertion at 3 behind a single item fills places 1 and 2 with {0, ""}.
  struct Case { Items start; bool inc; int32_t index, value; std::string str; Items out; } cases[] = {
      {{}, true, 4, 2, "", {{0, ""}, {0, ""}, {0, ""}, {0, ""}, {2, ""}}},
      {{{1, "a"}}, true, 0, 5, "", {{6, "a"}}},
      {{{1, "a"}, {2, "b"}}, false, 0, 9, "x", {{9, "x"}, {1, "a"}, {2, "b"}}},
      {{{1, "a"}, {2, "b"}}, false, 1, 9, "x", {{1, "a"}, {9, "x"}, {2, "b"}}},
      {{{1, "a"}, {2, "b"}}, false, 2, 9, "x", {{1, "a"}, {2, "b"}, {9, "x"}}},
      {{{1, "a"}}, false, 3, 9, "x", {{1, "a"}, {0, ""}, {0, ""}, {9, "x"}}},
      {{{1, "a"}}, false, -1, 9, "x", {{1, "a"}}},  // negative: ignored
      {{{1, "a"}}, true, -1, 9, "", {{1, "a"}}},
  };
  for (const auto& c : cases) {
    TIntStrArrayObj list;
    list.Items = c.start;
    if (c.inc)
      list.IncIntAt(c.index, c.value);
    else
      list.InsertAt(c.index, c.value, c.str);
    EXPECT_EQ(list.Items, c.out) << c.inc << " @ " << c.index;
  }
}

TEST(TStrArray2DObj, EnsureCellGrowsOneOrAllLines) {
  TStrArray2DObj table;
  EXPECT_TRUE(table.ExpandLinesToSameLength);
  // The arguments are indexes, not counts: (2, 3) needs 3 lines of 4 cells.
  table.EnsureCell(2, 3);
  EXPECT_EQ(table.Lines, TStrArray2D(3, TStrArray(4)));
  EXPECT_EQ(table.LineCount(), 3);
  EXPECT_EQ(table.CountNonEmptyCells(), 0);

  table.Lines[1][2] = "kept";
  table.EnsureCell(0, 5);
  EXPECT_EQ(table.Lines, (TStrArray2D{TStrArray(6), {"", "", "kept", "", "", ""}, TStrArray(6)}));
  table.EnsureCell(1, 1);  // already there: nothing shrinks or changes
  EXPECT_EQ(table.Lines[1][2], "kept");
  EXPECT_EQ(table.Lines[2].size(), 6u);

  TStrArray2DObj ragged;
  ragged.ExpandLinesToSameLength = false;
  ragged.EnsureCell(2, 3);
  EXPECT_EQ(ragged.Lines, (TStrArray2D{{}, {}, TStrArray(4)}));
  ragged.Lines[2][3] = "x";
  ragged.EnsureCell(2, 1);
  EXPECT_EQ(ragged.Lines[2], (TStrArray{"", "", "", "x"}));
  ragged.EnsureCell(0, 0);
  EXPECT_EQ(ragged.Lines, (TStrArray2D{{""}, {}, {"", "", "", "x"}}));
  EXPECT_EQ(ragged.CountNonEmptyCells(), 1);

  ragged.EnsureCell(-1, 0);  // negative: ignored
  ragged.EnsureCell(0, -1);
  EXPECT_EQ(ragged.LineCount(), 3);

  ragged.Clear();
  EXPECT_EQ(ragged.LineCount(), 0);
  EXPECT_FALSE(ragged.ExpandLinesToSameLength);  // a setting, not content
}

TEST(TStrArray2DObj, CountNonEmptyCells) {
  TStrArray2DObj table;
  // The cell holding one NUL byte counts, since its length is 1. The explicit length is needed
  // because "\0" alone would make an empty string.
  table.Lines = {{"a", "", "b"}, {}, {"", std::string("\0", 1)}, {"", ""}};
  EXPECT_EQ(table.CountNonEmptyCells(), 3);
  table.Lines = {{"", ""}, {""}};
  EXPECT_EQ(table.CountNonEmptyCells(), 0);
}

}  // namespace
