#include "shell/run/ConversionRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "foundation/platform/SafeFile.h"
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
    Engine.LineBreakWrite = lbLF;
    // Targets: out/<name>, or an explicit map.
    Callbacks.BuildTarget = [this](const TConversionItem& AItem, std::string& ATarget) {
      auto it = Targets.find(AItem.Path);
      ATarget = it != Targets.end() ? it->second : OutFolder + "/" + std::filesystem::path(AItem.Path).filename().string();
      return true;
    };
  }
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
  EXPECT_FALSE(std::filesystem::exists(OutFolder + "/b.txt"));
}

}  // namespace
