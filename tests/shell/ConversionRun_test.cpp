#include "shell/run/ConversionRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>

#include "foundation/platform/SafeFile.h"
#include "foundation/platform/StopSignals.h"
#include "tests/common/TempDir.h"

namespace {

class ConversionRun : public ::testing::Test {
 protected:
  TempDir Dir;
  TMorphexObj Engine;
  TConversionOptions Options;
  TConversionCallbacks Callbacks;
  std::vector<TConversionItem> Items;
  std::string OutFolder = Dir.Folder("out");

  void SetUp() override {
    // Groups end by count only (or with the run): what is pending when is
    // then the same on a slow machine.
    const TSafeFileGroup::TLimits limits{256, int64_t{1} << 40, std::chrono::hours(1)};
    SetSafeFileGroupLimitsForTests(&limits);
    Engine.LineBreakWrite = lbLF;
    // Targets: out/<name>, or an explicit map.
    Callbacks.BuildTarget = [this](const TConversionItem& AItem, std::string& ATarget) {
      auto it = Targets.find(AItem.Path);
      ATarget = it != Targets.end() ? it->second : OutFolder + "/" + std::filesystem::path(AItem.Path).filename().string();
      return true;
    };
  }
  void TearDown() override { SetSafeFileGroupLimitsForTests(nullptr); }
  void Add(const std::string& APath) { Items.push_back({static_cast<int32_t>(Items.size()), APath, ""}); }
  TConversionReport Run() { return RunConversion(Items, Engine, Options, Callbacks); }
  std::map<std::string, std::string> Targets;
};

TEST_F(ConversionRun, ConvertsEachItemAndReportsStatuses) {
  Add(Dir.File("a.txt", "a\r\n"));
  Add(Dir / "missing.txt");
  const auto report = Run();
  ASSERT_EQ(report.Results.size(), 2u);
  EXPECT_EQ(report.Results[0].Status, fpsModified);
  EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "a\n");
  EXPECT_EQ(report.Results[1].Status, fpsFileNotFound);
  EXPECT_EQ(report.FailureCount(), 1);
}

TEST_F(ConversionRun, TwoSourcesNeverEndInOneTarget) {
  const std::string a = Dir.File("a.txt", "a\r\n"), b = Dir.File("b.txt", "b\r\n"), c = Dir.File("c.txt", "c\r\n");
  Add(a);
  Add(b);
  Add(c);
  Targets[a] = OutFolder + "/same.txt";
  Targets[b] = OutFolder + "/same.txt";
  Targets[c] = a;  // a listed source, already converted: still another item's source file
  int asked = 0;
  Callbacks.AskOverwrite = [&asked](const std::string&, const std::string&) { return ++asked, true; };
  const auto report = Run();
  EXPECT_EQ(report.Results[0].Status, fpsModified);
  EXPECT_EQ(report.Results[1].Status, fpsFileExists);
  EXPECT_EQ(ReadBytes(OutFolder + "/same.txt"), "a\n");
  EXPECT_EQ(asked, 1);  // c over a is the user's decision; b over same.txt never asked
}

TEST_F(ConversionRun, NoListedSourceIsReplacedBeforeItsTurn) {
  const std::string a = Dir.File("a.txt", "a\r\n"), b = Dir.File("b.txt", "b\r\n");
  Add(a);
  Add(b);
  Targets[a] = b;
  Targets[b] = b;  // in place is allowed
  const auto report = Run();
  EXPECT_EQ(report.Results[0].Status, fpsFileExists);
  EXPECT_EQ(report.Results[1].Status, fpsModified);
  EXPECT_EQ(ReadBytes(b), "b\n");
}

TEST_F(ConversionRun, DeletesSourceOnlyWhenAnotherFileWasWritten) {
  Options.DeleteSource = true;
  const std::string a = Dir.File("a.txt", "a\r\n"), b = Dir.File("b.txt", "b\n");
  Add(a);
  Add(b);
  Targets[b] = b;  // in place: never deleted
  std::filesystem::create_hard_link(a, Dir / "alias.txt");
  Targets[a] = Dir / "alias.txt";  // another name, the same file: never deleted
  const auto report = Run();
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_TRUE(std::filesystem::exists(b));

  Items.clear();
  Targets.clear();
  Options.SaveOnlyIfChanged = true;
  const std::string same = Dir.File("same.txt", "s\n");
  Dir.File("out/same.txt", "s\n");
  Add(same);
  Run();  // unchanged and skipped: nothing written, so the source stays
  EXPECT_TRUE(std::filesystem::exists(same));
}

TEST_F(ConversionRun, ExceptionsDeclinesAndFailuresStayPerItem) {
  const std::string a = Dir.File("a.txt", "a\r\n"), b = Dir.File("b.txt", "b\r\n"), c = Dir.File("c.txt", "c\r\n");
  Dir.File("out/b.txt", "old");
  Add(a);
  Add(b);
  Add(c);
  Callbacks.BuildTarget = [this, a](const TConversionItem& AItem, std::string& ATarget) {
    if (AItem.Path == a) throw std::runtime_error("boom");
    ATarget = OutFolder + "/" + std::filesystem::path(AItem.Path).filename().string();
    return true;
  };
  Callbacks.AskOverwrite = [](const std::string&, const std::string&) { return false; };
  const auto report = Run();
  EXPECT_EQ(report.Results[0].Status, fpsError);
  EXPECT_EQ(report.Results[0].Error, "boom");
  EXPECT_EQ(report.Results[1].Status, fpsFileExists);
  EXPECT_EQ(ReadBytes(OutFolder + "/b.txt"), "old");
  EXPECT_EQ(report.Results[2].Status, fpsModified);
}

TEST_F(ConversionRun, FailedWriteGivesTenAndTheNextFileConverts) {
  Add(Dir.File("a.txt", std::string(4096, 'a') + "\r\n"));
  Add(Dir.File("b.txt", "b\r\n"));
  SafeFileFailWritesAfter(10);
  Callbacks.ItemDone = [](const TConversionItem&, TFileProcessStatus, bool) { SafeFileFailWritesAfter(-1); };
  const auto report = Run();
  SafeFileFailWritesAfter(-1);
  EXPECT_EQ(report.Results[0].Status, fpsSavingFailed);
  EXPECT_FALSE(std::filesystem::exists(OutFolder + "/a.txt"));
  EXPECT_EQ(report.Results[1].Status, fpsModified);
}

TEST_F(ConversionRun, CancelStopsAfterTheCurrentItem) {
  Add(Dir.File("a.txt", "a\r\n"));
  Add(Dir.File("b.txt", "b\r\n"));
  Callbacks.KeepGoing = [] { return false; };
  const auto report = Run();
  EXPECT_TRUE(report.Canceled);
  ASSERT_EQ(report.Results.size(), 1u);
  EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "a\n");  // its group committed before the run ended
  EXPECT_FALSE(std::filesystem::exists(OutFolder + "/b.txt"));
  EXPECT_EQ(EntriesIn(OutFolder), 1u);
}

// In place and into a new folder, the files end with the bytes a run of
// one file at a time gave, and no temporary file is left.
TEST_F(ConversionRun, GroupedRunsGiveTheSameBytesInPlaceAndInANewFolder) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a\r\nb\r\n", "a\nb\n"}, {"", ""}, {"x", "x"}, {std::string(100000, 'y') + "\r\n", std::string(100000, 'y') + "\n"},
      {"\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F\r\n", "\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F\n"}};
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "new folder");
    TempDir src;
    Items.clear();
    Targets.clear();
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string path = src.File("f" + std::to_string(i) + ".txt", files[i].first);
      Add(path);
      if (inPlace) Targets[path] = path;
    }
    const auto report = Run();
    ASSERT_EQ(report.Results.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_LT(report.Results[i].Status, fpsError) << i;
      const std::string target = inPlace ? Items[i].Path : OutFolder + "/f" + std::to_string(i) + ".txt";
      EXPECT_EQ(ReadBytes(target), files[i].second) << i;
    }
    EXPECT_EQ(EntriesIn(inPlace ? src.Path() : std::filesystem::path(OutFolder)), files.size());
    std::filesystem::remove_all(OutFolder);
  }
}

// An item is done (status, deleted source) only once its group committed:
// while the next item is converted, the first target is not there yet and
// its source is still in place.
TEST_F(ConversionRun, ItemsAreDoneWhenTheirGroupCommitted) {
  Options.DeleteSource = true;
  const std::string a = Dir.File("a.txt", "a\r\n"), b = Dir.File("b.txt", "b\r\n");
  Add(a);
  Add(b);
  std::vector<std::string> seen;
  Callbacks.ShowProgress = [&](const std::string& S, const std::string&) {
    if (S == b)
      seen.push_back(std::string("at b: a's target ") + (std::filesystem::exists(OutFolder + "/a.txt") ? "there" : "not there") +
                     ", a " + (std::filesystem::exists(a) ? "kept" : "deleted"));
  };
  Callbacks.ItemDone = [&](const TConversionItem& AItem, TFileProcessStatus AStatus, bool) {
    const std::string target = OutFolder + "/" + std::filesystem::path(AItem.Path).filename().string();
    seen.push_back("done " + std::to_string(AItem.Index) + " " + std::to_string(AStatus) + ": " + ReadBytes(target) +
                   (std::filesystem::exists(AItem.Path) ? "kept" : "deleted"));
  };
  const auto report = Run();
  EXPECT_EQ(seen, (std::vector<std::string>{"at b: a's target not there, a kept",
                                            "done 0 " + std::to_string(fpsModified) + ": a\ndeleted",
                                            "done 1 " + std::to_string(fpsModified) + ": b\ndeleted"}));
}

// A later item of the same group writes a new file under an earlier item's
// source name: the earlier source's deletion, after the commit, must not
// take that new file with it.
TEST_F(ConversionRun, DeletingASourceNeverTakesANewFileUnderItsName) {
  Options.DeleteSource = true;
  const std::string a = Dir.File("a.txt", "a\r\n"), b = Dir.File("b.txt", "b\r\n");
  Add(a);
  Add(b);
  Targets[b] = a;
  const auto report = Run();
  EXPECT_EQ(report.Results[0].Status, fpsModified);
  EXPECT_EQ(report.Results[1].Status, fpsModified);
  EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "a\n");
  EXPECT_EQ(ReadBytes(a), "b\n");
  EXPECT_FALSE(std::filesystem::exists(b));
}

// Within a group, a failed write (status 10) and a failed rename (the
// target became a folder before the commit) fail their own item only.
TEST_F(ConversionRun, FailuresInsideAGroupStayWithTheirItem) {
  const std::string a = Dir.File("a.txt", "a\r\n"), b = Dir.File("b.txt", std::string(4096, 'b') + "\r\n"),
                    c = Dir.File("c.txt", "c\r\n"), d = Dir.File("d.txt", "d\r\n");
  for (const auto& p : {a, b, c, d}) Add(p);
  SafeFileFailWritesAfter(100);  // only b is larger
  Callbacks.ShowProgress = [&](const std::string& S, const std::string&) {
    if (S == d) std::filesystem::create_directories(OutFolder + "/c.txt/inside");
  };
  const auto report = Run();
  SafeFileFailWritesAfter(-1);
  ASSERT_EQ(report.Results.size(), 4u);
  EXPECT_EQ(report.Results[0].Status, fpsModified);
  EXPECT_EQ(report.Results[1].Status, fpsSavingFailed);
  EXPECT_EQ(report.Results[2].Status, fpsSavingFailed);
  EXPECT_EQ(report.Results[3].Status, fpsModified);
  EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "a\n");
  EXPECT_FALSE(std::filesystem::exists(OutFolder + "/b.txt"));
  EXPECT_EQ(ReadBytes(OutFolder + "/d.txt"), "d\n");
  EXPECT_EQ(EntriesIn(OutFolder), 3u);  // a, the folder c.txt, d: no temporary file
  EXPECT_EQ(report.FailureCount(), 2);
}

// SIGTERM while an item is converted: the item's write is dropped, what was
// written before is committed, the run ends and reports the signal.
TEST_F(ConversionRun, StopSignalEndsTheRunAfterTheCurrentFile) {
  const std::string a = Dir.File("a.txt", "a\r\n"), b = Dir.File("b.txt", "b\r\n"), c = Dir.File("c.txt", "c\r\n");
  Add(a);
  Add(b);
  Add(c);
  Callbacks.ShowProgress = [&](const std::string& S, const std::string&) {
    if (S == b) ::raise(SIGTERM);
  };
  const auto report = Run();
  EXPECT_EQ(report.StopSignal, SIGTERM);
  EXPECT_TRUE(report.Canceled);
  ASSERT_EQ(report.Results.size(), 2u);
  EXPECT_EQ(report.Results[0].Status, fpsModified);
  EXPECT_EQ(report.Results[1].Status, fpsSavingFailed);
  EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "a\n");
  EXPECT_EQ(EntriesIn(OutFolder), 1u);
  EXPECT_EQ(StopSignalReceived(), 0);  // the usual action is back after the run
}

}  // namespace
