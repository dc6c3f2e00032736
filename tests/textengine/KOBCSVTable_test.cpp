#include "textengine/csv/KOBCSVTable.h"

#include <gtest/gtest.h>

#include <random>

#include "textengine/csv/KOBDocCSV.h"
#include "textengine/csv/KOBQuoteObj.h"

namespace {

// Random changes of fields, large enough for the buffer to be rewritten
// several times, leave the same lines as the same changes on plain strings;
// so do the changes of shape.
TEST(CSVTable, ChangesMatchPlainStringsAcrossRewrites) {
  std::mt19937 rng(5);
  TStrArray2D expected(300, TStrArray(4));
  for (auto& line : expected)
    for (auto& f : line) f = std::string(rng() % 20, static_cast<char>('a' + rng() % 26));
  TCSVTable table(expected);
  for (int round = 0; round < 3000; ++round) {
    const size_t l = rng() % expected.size(), c = rng() % 4;
    const std::string value(rng() % 3 == 0 ? 0 : rng() % 4000, static_cast<char>('A' + round % 26));
    expected[l][c] = value;
    table.SetField(l, c, value);
  }
  ASSERT_EQ(table.ToArray(), expected);

  table.SetAllWidths(6);
  for (auto& line : expected) line.resize(6);
  EXPECT_EQ(table.ToArray(), expected);
  table.SetAllWidths(3);
  for (auto& line : expected) line.resize(3);
  EXPECT_EQ(table.ToArray(), expected);
  // Positions erased one after another, as given: 2, then 0 of what is left.
  EXPECT_TRUE(table.EraseInTurn({2, 0, 7}));
  for (auto& line : expected) {
    line.erase(line.begin() + 2);
    line.erase(line.begin());
  }
  EXPECT_EQ(table.ToArray(), expected);
  table.SetLineCount(2);
  expected.resize(2);
  EXPECT_EQ(table.ToArray(), expected);
  EXPECT_FALSE(table.EraseInTurn({5}));
}

// The reader reserves by the first part of the text; a text that turns
// much denser after it still reads every field.
TEST(CSVTable, DenseTailAfterASparseStartReadsWhole) {
  std::string text = "\"" + std::string(1 << 20, 'x') + "\"\n";
  for (int i = 0; i < 20000; ++i) text += "a,b\"\"c,,\"d\ne\"\r\n";
  TDocCSV d;
  d.SetSeparatorFields(",");
  ASSERT_TRUE(d.LoadFromText(text));
  ASSERT_EQ(d.LineCount(), 20001);
  EXPECT_EQ(d.ColumnCount(), 4);
  EXPECT_EQ(d.Lines.Field(0, 0).size(), size_t{1} << 20);
  EXPECT_EQ(d.Lines.Field(0, 1), "");
  EXPECT_EQ(d.Lines.Field(20000, 1), "b\"c");
  EXPECT_EQ(d.Lines.Field(20000, 3), "d\ne");
  d.AppendToAllFields("!");
  EXPECT_EQ(d.Lines.Field(7, 2), "!");
  EXPECT_EQ(d.Lines.Field(0, 0).size(), (size_t{1} << 20) + 1);
}

}  // namespace
