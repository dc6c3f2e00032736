// Sorting by every key kind in both directions, ties, missing records, the
// header toggle and rearranging by dropping rows.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "filelist/FileListView.h"
#include "tests/common/TempDir.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

// Creates real files in a temporary directory, puts them in a list model, and lets the tests
// compare the names in row order after each sort or move. Add writes the files before it hands
// over their paths, and Names reads the rows from top to bottom, so one comparison covers both
// content and order. Where a test counts events or signals, its counter is attached before the
// step it measures.
struct SortFixture {
  // Files named as given, each ASize bytes (all the same unless set).
  void Add(const std::vector<std::string>& ANames, int ASize = 3) {
    TStrArray paths;
    for (const std::string& n : ANames) paths.push_back(Dir.File(n, std::string(static_cast<size_t>(ASize), 'x')));
    // All paths go in with one call, so the rows follow the order of ANames. A second Add puts its
    // files behind those already there.
    Model.AddPaths(paths, true);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TFileListViewItem& item : Model.Items()) names.push_back(item.Name);
    return names;
  }
  // Declared before Model and therefore destroyed after it, so the directory object outlives the
  // model that lists its files.
  TempDir Dir;
  TFileListModel Model;
};

using TNames = std::vector<std::string>;

}  // namespace

TEST(FileListSort, NamesSortByLowerCaseAndEqualKeysKeepTheirOrder) {
  SortFixture fx;
  [[maybe_unused]] auto& Model = fx.Model;
  [[maybe_unused]] auto& Dir = fx.Dir;
  [[maybe_unused]] auto Add = [&fx](const std::vector<std::string>& ANames, int ASize = 3) { fx.Add(ANames, ASize); };
  [[maybe_unused]] auto Names = [&fx] { return fx.Names(); };
  Add({"b.txt", "A.txt", "a.txt"});
  Model.SortAscending(flvColName, 0);
  // "A.txt" and "a.txt" both have the key "a.txt", so this tie is settled by the order in which
  // they were added.
  EXPECT_EQ(Names(), (TNames{"A.txt", "a.txt", "b.txt"}));
  Model.SortDescending(flvColName, 0);
  // Descending is not the ascending result read backwards: b.txt moves to the front, but the tied
  // pair stays as A.txt, a.txt.
  EXPECT_EQ(Names(), (TNames{"b.txt", "A.txt", "a.txt"}));
}

TEST(FileListSort, EqualSizesKeepTheirOrderInBothDirections) {
  SortFixture fx;
  [[maybe_unused]] auto& Model = fx.Model;
  [[maybe_unused]] auto& Dir = fx.Dir;
  [[maybe_unused]] auto Add = [&fx](const std::vector<std::string>& ANames, int ASize = 3) { fx.Add(ANames, ASize); };
  [[maybe_unused]] auto Names = [&fx] { return fx.Names(); };
  Add({"X.txt"}, 100);
  Add({"A.txt", "B.txt", "C.txt"}, 5);
  // The second pass starts from the rows the first one left, A, B, C, X, so only X.txt with its
  // 100 bytes has to move.
  for (bool ascending : {true, false}) {
    SCOPED_TRACE(ascending);
    Model.SortItems(flvColSize, 0, ascending);
    const TNames expected =
        ascending ? TNames{"A.txt", "B.txt", "C.txt", "X.txt"} : TNames{"X.txt", "A.txt", "B.txt", "C.txt"};
    EXPECT_EQ(Names(), expected);
  }
  // Numbering must give the order of adding. That is also the order the descending pass has just
  // left.
  Model.SortAscending(flvColNumbering, 0);
  EXPECT_EQ(Names(), (TNames{"X.txt", "A.txt", "B.txt", "C.txt"}));
}

TEST(FileListSort, EachKeyKindOrdersAscendingAndDescending) {
  SortFixture fx;
  [[maybe_unused]] auto& Model = fx.Model;
  [[maybe_unused]] auto& Dir = fx.Dir;
  [[maybe_unused]] auto Add = [&fx](const std::vector<std::string>& ANames, int ASize = 3) { fx.Add(ANames, ASize); };
  [[maybe_unused]] auto Names = [&fx] { return fx.Names(); };
  Add({"one.txt", "two.png", "three.mp3"});
  // Items in the order added: one, two, three.
  struct TCase {
    const char* Name;
    int32_t Type;
    std::function<void(TFileListModel&)> Setup;
    TNames Ascending;
  };
  // Returns a setup that gives rows 0 to 2 their status. The numbers are captured by value, since
  // the setup runs long after this call has returned.
  auto status = [](int a, int b, int c) {
    return [=](TFileListModel& M) {
      M.SetFileStatus(0, a);
      M.SetFileStatus(1, b);
      M.SetFileStatus(2, c);
    };
  };
  auto dates = [](double a, double b, double c) {
    return [=](TFileListModel& M) {
      M.Item(0)->Date = a;
      M.Item(1)->Date = b;
      M.Item(2)->Date = c;
    };
  };
  auto textRecords = [](int a, int c) {
    // "two" has no text record.
    return [=](TFileListModel& M) {
      // Replaces whatever text records adding the files may have left, so exactly two exist and
      // the indexes 0 and 1 below are valid.
      M.TextInfos.assign(2, {});
      M.TextInfos[0].Encoding = a;
      M.TextInfos[1].Encoding = c;
      M.Item(0)->TextInfoIndex = 0;
      M.Item(1)->TextInfoIndex = -1;
      M.Item(2)->TextInfoIndex = 1;
    };
  };
  auto none = [](TFileListModel&) {};
  // The key comes first in each name and the expected order follows from the setup values. Status
  // 4, 1, 0 for one, two, three gives three, two, one. NaN needs a fixed rank because it compares
  // false with every number, which would leave a sort without a consistent order; here NaN, -5, 1
  // gives two, three, one.
  const TCase cases[] = {
      {"text: name", flvColName, none, {"one.txt", "three.mp3", "two.png"}},
      {"text: format", flvColExt, none, {"three.mp3", "two.png", "one.txt"}},
      {"integer: type", flvColType, none, {"one.txt", "two.png", "three.mp3"}},
      {"integer: status", flvColStatus, status(4, 1, 0), {"three.mp3", "two.png", "one.txt"}},
      {"float: date", flvColDate, dates(3.5, 1.25, 2), {"two.png", "three.mp3", "one.txt"}},
      {"float: NaN below every number", flvColDate,
       dates(1, std::numeric_limits<double>::quiet_NaN(), -5), {"two.png", "three.mp3", "one.txt"}},
      {"integer: a missing text record is -1", flvColTextEncoding, textRecords(cpUTF8, cpUTF16LE),
       {"two.png", "three.mp3", "one.txt"}},
      {"text: audio artist, missing record empty", flvColAudioArtist,
       [](TFileListModel& M) {
         M.AudioInfos.assign(2, {});
         M.AudioInfos[0].Artist = "Zed";
         M.AudioInfos[1].Artist = "Abe";
         M.Item(0)->AudioInfoIndex = 0;
         // Without a record the key is the empty text, which sorts before "Abe" and "Zed", so
         // "two" comes first.
         M.Item(1)->AudioInfoIndex = -1;
         M.Item(2)->AudioInfoIndex = 1;
       },
       {"two.png", "three.mp3", "one.txt"}},
      {"custom number beyond the item's array is 0", flvColCustomInt,
       [](TFileListModel& M) {
         // The column count has to be set first, because the next lines write to element 0 of each
         // item's array.
         M.SetCustomIntColumnCount(1);
         M.Item(0)->CustomInt[0] = 5;
         // An empty array stands for an item shorter than the column count. Its key counts as 0
         // and falls between -5 and 5.
         M.Item(1)->CustomInt.clear();
         M.Item(2)->CustomInt[0] = -5;
       },
       {"three.mp3", "two.png", "one.txt"}},
      {"dynamic text asked once per item", flvColCustomDynamicContent,
       [](TFileListModel& M) {
         M.OnFetchDynamicColumnContent = [](TFileListModel* AModel, int32_t AIndex, int32_t, const std::string&,
                                            int32_t&, std::string& AContent) {
           // The text depends on the row asked for: rows 0, 1 and 2 give "C", "B" and "A", so
           // ascending order turns the rows around.
           AContent = std::string(1, static_cast<char>('C' - AIndex));
           (void)AModel;
         };
       },
       {"three.mp3", "two.png", "one.txt"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (bool ascending : {true, false}) {
      // Each direction gets a new model, so both sort from the order of adding and no records or
      // handlers carry over from another case.
      SortFixture f;
      f.Add({"one.txt", "two.png", "three.mp3"});
      // Runs after the files are added, because the setups write to rows 0 to 2 directly.
      c.Setup(f.Model);
      int done = 0;
      f.Model.OnSortingDone = [&done](TFileListModel*) { ++done; };
      f.Model.SortItems(static_cast<TFileListViewColumnType>(c.Type), 0, ascending);
      TNames expected = c.Ascending;
      if (!ascending) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(f.Names(), expected) << (ascending ? "ascending" : "descending");
      EXPECT_EQ(done, 1);
    }
  }
}

TEST(FileListSort, AnUnknownColumnOrOneItemChangesNothingAndFiresNothing) {
  SortFixture fx;
  [[maybe_unused]] auto& Model = fx.Model;
  [[maybe_unused]] auto& Dir = fx.Dir;
  [[maybe_unused]] auto Add = [&fx](const std::vector<std::string>& ANames, int ASize = 3) { fx.Add(ANames, ASize); };
  [[maybe_unused]] auto Names = [&fx] { return fx.Names(); };
  int done = 0;
  Model.OnSortingDone = [&done](TFileListModel*) { ++done; };
  Add({"b.txt"});
  // With a single row there is nothing to order, and the event must stay silent too.
  Model.SortAscending(flvColName, 0);
  Add({"a.txt"});
  Model.SortAscending(static_cast<TFileListViewColumnType>(90), 0);
  Model.SortAscending(flvColNone, 0);
  // b.txt still stands before a.txt, so neither call fell back to sorting by name.
  EXPECT_EQ(Names(), (TNames{"b.txt", "a.txt"}));
  EXPECT_EQ(done, 0);
}

TEST(FileListSort, SortingKeepsTheDuplicateTestAndTheRowOrderIsALayoutChange) {
  SortFixture fx;
  [[maybe_unused]] auto& Model = fx.Model;
  [[maybe_unused]] auto& Dir = fx.Dir;
  [[maybe_unused]] auto Add = [&fx](const std::vector<std::string>& ANames, int ASize = 3) { fx.Add(ANames, ASize); };
  [[maybe_unused]] auto Names = [&fx] { return fx.Names(); };
  Model.AllowDublicates = false;
  Add({"c.txt", "b.txt", "a.txt"});
  // The spies are created after the files are added, so they count only what the sort emits.
  QSignalSpy resets(&Model, &QAbstractItemModel::modelReset);
  QSignalSpy layouts(&Model, &QAbstractItemModel::layoutChanged);
  Model.SortAscending(flvColName, 0);
  // A model reset makes Qt views drop their selection and current item, while a layout change lets
  // them keep both through persistent indexes.
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(layouts.count(), 1);
  // Adds a path that is already listed, now that the rows have been reordered. The count must stay
  // at 3, so the duplicate test still finds it.
  Model.AddPath(Dir / "b.txt", true);
  EXPECT_EQ(Model.GetFileCount(), 3);
  EXPECT_EQ(Model.index(0, 0).data().toString().toStdString(), "a.txt");
}

TEST(FileListSort, HeaderClicksAlternateFromDescendingAndClearTheSelection) {
  SortFixture fx;
  [[maybe_unused]] auto& Model = fx.Model;
  [[maybe_unused]] auto& Dir = fx.Dir;
  [[maybe_unused]] auto Add = [&fx](const std::vector<std::string>& ANames, int ASize = 3) { fx.Add(ANames, ASize); };
  [[maybe_unused]] auto Names = [&fx] { return fx.Names(); };
  TFileListView view;
  // The sizes are 2, 1 and 3 bytes, so ascending by size gives a, b, c, which differs from the
  // order of adding.
  view.Model()->AddPaths({Dir.File("b.txt", "12"), Dir.File("a.txt", "1"), Dir.File("c.txt", "123")}, true);
  auto names = [&view] {
    TNames n;
    for (const TFileListViewItem& item : view.Model()->Items()) n.push_back(item.Name);
    return n;
  };
  view.selectAll();
  view.HeaderClicked(0);  // name, descending
  EXPECT_EQ(names(), (TNames{"c.txt", "b.txt", "a.txt"}));
  EXPECT_TRUE(view.SelectedPositions().empty());
  // The direction alternates from click to click, not per column: this is the first click on size,
  // yet it sorts ascending because the click before sorted descending.
  view.HeaderClicked(2);  // size, ascending
  EXPECT_EQ(names(), (TNames{"a.txt", "b.txt", "c.txt"}));
  view.Model()->AllowSortingColumnHeaders = false;
  // A working click would now sort by name descending and give c, b, a. The unchanged order shows
  // that the header is switched off.
  view.HeaderClicked(0);
  EXPECT_EQ(names(), (TNames{"a.txt", "b.txt", "c.txt"}));
}

TEST(FileListSort, DroppedRowsLandBeforeOrAfterTheTargetRow) {
  SortFixture fx;
  [[maybe_unused]] auto& Model = fx.Model;
  [[maybe_unused]] auto& Dir = fx.Dir;
  [[maybe_unused]] auto Add = [&fx](const std::vector<std::string>& ANames, int ASize = 3) { fx.Add(ANames, ASize); };
  [[maybe_unused]] auto Names = [&fx] { return fx.Names(); };
  struct TCase {
    const char* Name;
    std::vector<int> Selected;
    int Target;
    std::vector<int> Expected;
  };
  // Expected lists the old row numbers in their new order. Rows dragged down land after the
  // target, rows dragged up land before it, and target -1 puts them at the end. Selected rows keep
  // their order among themselves.
  const TCase cases[] = {
      {"rows 1 and 2 on row 5", {1, 2}, 5, {0, 3, 4, 5, 1, 2, 6, 7, 8, 9}},
      {"rows 5 and 6 on row 1", {5, 6}, 1, {0, 5, 6, 1, 2, 3, 4, 7, 8, 9}},
      {"rows 1 and 2 past the end", {1, 2}, -1, {0, 3, 4, 5, 6, 7, 8, 9, 1, 2}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SortFixture f;
    TNames names;
    // Each file is named after its starting row, so the names show where every row has gone.
    for (int i = 0; i < 10; ++i) names.push_back(std::to_string(i) + ".txt");
    f.Add(names);
    // RearrangeItems takes one flag per row, not a list of row numbers, so the vector has to be as
    // long as the list.
    std::vector<bool> selected(10, false);
    for (int r : c.Selected) selected[r] = true;
    int done = 0;
    f.Model.OnRearrangingDone = [&done](TFileListModel*) { ++done; };
    f.Model.RearrangeItems(selected, c.Target);
    TNames expected;
    for (int i : c.Expected) expected.push_back(std::to_string(i) + ".txt");
    EXPECT_EQ(f.Names(), expected);
    EXPECT_EQ(done, 1);
  }
}
