// The compact cell storage of list rows: every change keeps the other cells,
// copies are independent, and the single-integer form grows and shrinks
// without losing values.
#include <gtest/gtest.h>

#include "components/lists/RowCells.h"

namespace {

using Texts = std::vector<std::string>;

TEST(RowCells, TextChangesKeepTheOtherCells) {
  struct Case {
    const char* What;
    // A plain function pointer is enough because the lambdas capture nothing; each works on the
    // cells passed to it.
    void (*Change)(TCellTexts&);
    Texts Expected;
  };
  const Case cases[] = {
      {"assign fewer texts", [](TCellTexts& c) { c.Assign({"x"}, 3); }, {"x", "", ""}},
      {"assign more texts than cells", [](TCellTexts& c) { c.Assign({"x", "y", "z", "w"}, 2); }, {"x", "y"}},
      {"set a middle cell longer", [](TCellTexts& c) { c.Set(1, "a much longer text"); },
       {"alpha", "a much longer text", "gamma"}},
      {"set a middle cell empty", [](TCellTexts& c) { c.Set(1, ""); }, {"alpha", "", "gamma"}},
      {"set past the end changes nothing", [](TCellTexts& c) { c.Set(3, "x"); }, {"alpha", "", "gamma"}},
      {"replace the first cells", [](TCellTexts& c) { c.Replace({"A", "B", "C", "D"}); }, {"A", "B", "C"}},
      {"replace one cell", [](TCellTexts& c) { c.Replace({"A"}); }, {"A", "", "gamma"}},
      {"grow", [](TCellTexts& c) { c.Resize(4); }, {"alpha", "", "gamma", ""}},
      {"shrink", [](TCellTexts& c) { c.Resize(1); }, {"alpha"}},
      {"clear", [](TCellTexts& c) { c.clear(); }, {}},
      {"all empty", [](TCellTexts& c) { c.Assign({"", ""}, 3); }, {"", "", ""}},
  };
  for (const Case& c : cases) {
    TCellTexts cells;
    // Each case starts from the same three cells, with an empty one in the middle so that a wrong
    // offset would show in "gamma". The second argument is the number of cells: missing texts
    // become empty and surplus ones are dropped.
    cells.Assign({"alpha", "", "gamma"}, 3);
    c.Change(cells);
    EXPECT_EQ(cells, c.Expected) << c.What;
  }
}

TEST(RowCells, CopiesAreIndependent) {
  TCellTexts a;
  a.Assign({"one", "two"}, 2);
  TCellTexts b = a;
  // A longer text is written into the copy, so storage shared with a would show up in a.
  b.Set(0, "changed");
  EXPECT_EQ(a, (Texts{"one", "two"}));
  EXPECT_EQ(b, (Texts{"changed", "two"}));
  // b is not read again after the move.
  TCellTexts moved = std::move(b);
  EXPECT_EQ(moved, (Texts{"changed", "two"}));

  TCellInts ints;
  ints.Assign({7}, 1);
  TCellInts other = ints;
  other[0] = 9;
  EXPECT_EQ(ints, (std::vector<int64_t>{7}));
  EXPECT_EQ(other, (std::vector<int64_t>{9}));

  TPackedText text;
  text.Assign("key");
  TPackedText copy = text;
  // The original is emptied before the copy is read, which would expose a copy that merely points
  // at the same bytes.
  text.Assign("");
  EXPECT_EQ(copy.View(), "key");
  EXPECT_TRUE(text.empty());
}

TEST(RowCells, IntegersGrowAndShrinkKeepingValues) {
  TCellInts ints;
  // The value does not fit into 32 bits, so a cut to a smaller type would show.
  ints.Assign({5000000000LL}, 1);
  ints.Resize(3);
  EXPECT_EQ(ints, (std::vector<int64_t>{5000000000LL, 0, 0}));
  // Written through the index into a cell that Resize() added; the next growth must carry it along
  // and add a zero.
  ints[2] = -4;
  ints.Resize(4);
  EXPECT_EQ(ints, (std::vector<int64_t>{5000000000LL, 0, -4, 0}));
  ints.Resize(1);
  EXPECT_EQ(ints, (std::vector<int64_t>{5000000000LL}));
  // The count wins over the list: the third value is dropped.
  ints.Assign({1, 2, 3}, 2);
  EXPECT_EQ(ints, (std::vector<int64_t>{1, 2}));
  ints.clear();
  EXPECT_TRUE(ints.empty());
}

}  // namespace
