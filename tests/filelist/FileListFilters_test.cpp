// The re-test of the items against the adding options and filters, the
// step after the filter options changed, and the column-value view filter.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "filelist/FileListModel.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/TempDir.h"

namespace fs = std::filesystem;

namespace {

// A text file, a binary file, a hidden file and a folder, added with every
// option that lets them in.
struct TFilterList {
  TFilterList() {
    Text = Dir.File("notes.txt", "hello");
    Binary = Dir.File("data.bin", std::string("\x01\x02\x03", 3));
    Hidden = Dir.File(".hidden.txt", "h");
    Folder = Dir.Folder("sub");
    Model.AddFolders = true;
    Model.AddFilesFromFolders = false;
    Model.AddHiddenFiles = true;
    Model.AddPaths({Text, Binary, Hidden, Folder}, true);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TFileListViewItem& item : Model.Items()) names.push_back(item.Name);
    return names;
  }
  TempDir Dir;
  std::string Text, Binary, Hidden, Folder;
  TFileListModel Model;
};

using TNames = std::vector<std::string>;

}  // namespace

TEST(FileListFilters, ItemsAreTestedAgainstTheOptionsAsTheyAreNow) {
  struct TCase {
    const char* Name;
    std::function<void(TFileListModel&)> Change;
    std::vector<bool> Allowed;  // notes, data, .hidden, sub
  };
  const TCase cases[] = {
      {"as added", [](TFileListModel&) {}, {true, true, true, true}},
      {"folders no longer added", [](TFileListModel& M) { M.AddFolders = false; }, {true, true, true, false}},
      {"files no longer added", [](TFileListModel& M) { M.AddFiles = false; }, {false, false, false, true}},
      {"hidden off", [](TFileListModel& M) { M.AddHiddenFiles = false; }, {true, true, false, true}},
      {"text files only", [](TFileListModel& M) { M.AddOnlyTextFiles = true; }, {true, false, true, true}},
      {"name filter", [](TFileListModel& M) { M.FileNameFilter.SetFilter("not", false, false); },
       {true, false, false, false}},
      {"extension filter (folders pass)", [](TFileListModel& M) { M.FileExtensionFilter.SetCurrentExtensions("BIN"); },
       {false, true, false, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFilterList list;
    ASSERT_EQ(list.Model.GetFileCount(), 4);
    c.Change(list.Model);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(list.Model.IsItemAllowed(i), c.Allowed[i]) << list.Model.Items()[i].Name;
    EXPECT_FALSE(list.Model.IsItemAllowed(4));
  }
}

TEST(FileListFilters, AFileTheTextTestCannotReadIsKept) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TFilterList list;
  ::chmod(list.Binary.c_str(), 0);
  list.Model.AddOnlyTextFiles = true;
  EXPECT_TRUE(list.Model.IsItemAllowed(1));
  ::chmod(list.Binary.c_str(), 0644);
}

// The text-only filter, applied again, tests a file as adding does: under
// the link rule. A binary file named through another user's link is not
// opened and stays (its conversion names the link); named by its own path,
// the same file goes.
TEST(FileListFilters, TheTextTestReadsNothingBehindAnotherUsersLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user";
  TForeignLinkTree tree(1);
  ASSERT_TRUE(tree.Given);
  TFileListModel model;
  model.AddPaths({tree.dir / "share/L/f00.txt", tree.dir / "target/f00.txt"}, true);
  ASSERT_EQ(model.GetFileCount(), 2);
  model.AddOnlyTextFiles = true;
  const auto before = AgeAccessTimes(tree.dir / "target");
  {
    TWatchedOpens opens({tree.dir / "share/L/"});
    EXPECT_TRUE(model.IsItemAllowed(0));
    EXPECT_EQ(opens.Count(), 0);
    EXPECT_EQ(ReadSince(before), std::vector<std::string>{});
  }
  EXPECT_FALSE(model.IsItemAllowed(1));
}

TEST(FileListFilters, AfterAChangeAlwaysNeverAndAskDecideWhatGoes) {
  struct TCase {
    const char* Name;
    TAlwaysNeverAskOption Option;
    bool Narrowed;
    bool Answer;
    int Questions;
    TNames Left;
  };
  const TNames all = {"notes.txt", "data.bin", ".hidden.txt", "sub"};
  const TCase cases[] = {
      {"always, items failing", anaOptAlways, true, false, 0, {"notes.txt", "sub"}},
      {"always, none failing", anaOptAlways, false, false, 0, all},
      {"never, items failing", anaOptNever, true, false, 0, all},
      {"ask, answered yes", anaOptAsk, true, true, 1, {"notes.txt", "sub"}},
      {"ask, answered no", anaOptAsk, true, false, 1, all},
      {"ask, none failing", anaOptAsk, false, true, 0, all},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFilterList list;
    int asked = 0;
    std::string question;
    list.Model.AskYesNo = [&](const std::string& ACaption, const std::string& AText) {
      ++asked;
      question = ACaption + "|" + AText;
      return c.Answer;
    };
    list.Model.StrRes.StrFilterChanged = "Changed.";
    list.Model.StrRes.StrRemoveThoseFiles = "Remove?";
    list.Model.UpdateFileListAfterFilterChange = c.Option;
    if (c.Narrowed) list.Model.FileExtensionFilter.SetCurrentExtensions("TXT");
    list.Model.AddHiddenFiles = !c.Narrowed;
    list.Model.UpdateAfterFilterChange();
    EXPECT_EQ(list.Names(), c.Left);
    EXPECT_EQ(asked, c.Questions);
    if (asked > 0) {
      EXPECT_EQ(question, "Note|Changed.\r\n\r\nRemove?");
    }
    EXPECT_EQ(list.Model.rowCount(), static_cast<int>(c.Left.size()));
  }
}

TEST(FileListFilters, TheViewFilterMatchesByModeCaseAndRecord) {
  struct TCase {
    const char* Name;
    int32_t Column;
    const char* Text;
    int32_t Mode;
    bool IgnoreCase;
    int32_t Disabled;
    TNames Shown;
  };
  const TCase cases[] = {
      {"path equal", flvColPath, "", 0, false, 0, {}},
      {"path contains", flvColPath, "Song", 1, false, 0, {"Band - Song.mp3", "Song.txt"}},
      {"path contains, case ignored", flvColPath, "song", 1, true, 0, {"Band - Song.mp3", "Song.txt"}},
      {"path contains, case kept", flvColPath, "song", 1, false, 0, {}},
      {"artist equal", flvColAudioArtist, "Band", 0, false, 0, {"Band - Song.mp3"}},
      {"artist begins with", flvColAudioArtist, "Ba", 2, false, 0, {"Band - Song.mp3"}},
      {"artist begins with, case ignored", flvColAudioArtist, "bA", 2, true, 0, {"Band - Song.mp3"}},
      {"title as a whole expression", flvColAudioTitle, "S.n.", 3, false, 0, {"Band - Song.mp3"}},
      {"expression must cover all", flvColAudioTitle, "S.n", 3, false, 0, {}},
      {"expression, case ignored by the matcher", flvColAudioTitle, "so[n]G", 3, true, 0, {"Band - Song.mp3"}},
      {"expression, case kept", flvColAudioTitle, "so[n]G", 3, false, 0, {}},
      {"disabled", flvColPath, "Song", 1, false, 1, {}},
      {"a column without values", flvColSize, "1", 1, false, 0, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    TFileListModel model;
    model.SetReadOutAudioInfo(true);
    // The text file has no audio record: artist and title tests never match it.
    model.AddPaths({dir.File("Band - Song.mp3", "x"), dir.File("Song.txt", "y")}, true);
    model.Filters = {{c.Column, 0, c.Text, 0, c.Mode, c.IgnoreCase, c.Disabled}};
    model.SetFilterOn(true);
    TNames shown;
    for (int r = 0; r < model.rowCount(); ++r) shown.push_back(model.Items()[model.ItemOfRow(r)].Name);
    EXPECT_EQ(shown, c.Shown);
    model.SetFilterOn(false);
    EXPECT_EQ(model.rowCount(), 2);
  }
}

TEST(FileListFilters, WhileFilteredRowsMapToTheirItemsAfterAddingAndRemoving) {
  TempDir dir;
  TFileListModel model;
  model.AddPaths({dir.File("a1.txt", "a"), dir.File("b1.txt", "b"), dir.File("a2.txt", "c")}, true);
  model.Filters = {{flvColPath, 0, "/a", 0, 1, false, 0}};
  model.SetFilterOn(true);
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.index(1, 0).data().toString().toStdString(), "a2.txt");
  model.AddPath(dir.File("a3.txt", "d"), true);
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.index(2, 0).data().toString().toStdString(), "a3.txt");
  // Row 1 shows a2: removing it by its row removes a2, not b1.
  model.RemoveSelectedItems({false, true, false}, false);
  ASSERT_EQ(model.GetFileCount(), 3);
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.Items()[1].Name, "b1.txt");
  EXPECT_EQ(model.index(1, 0).data().toString().toStdString(), "a3.txt");
}
