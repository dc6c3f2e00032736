// The room a run gives the files it converts at once: with a small bound
// set through the test seam, what the items in flight hold by estimate
// never passes it, a file larger than it is converted alone, and Cancel and
// the stop signals end the run while the interface thread waits for room.
// A hook holds the first item's worker once it is loaded, until the thread
// waits for room (or, where it never waits, every item has taken room): what
// happens next is then the same on any machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>

#include "foundation/platform/StopSignals.h"
#include "shell/run/ConversionRun.h"
#include "shell/run/ConversionRunMemory.h"
#include "tests/common/TempDir.h"

namespace {

class ConversionRunMemory : public ::testing::Test {
 protected:
  TempDir Dir;
  TMorphexObj Engine;
  std::vector<TConversionItem> Items;
  TConversionCallbacks Callbacks;
  std::string OutFolder = Dir.Folder("out");
  // Under Lock: the events so far, whether the interface thread waited, and
  // whether item 0's worker may go on.
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<TRunMemoryEvent> Events;
  bool Waited = false;
  bool Released = false;
  // Raised once the interface thread waits for room.
  int SignalWhenWaiting = 0;

  void SetUp() override {
    SetConversionWorkersForTests(4);
    Engine.LineBreakWrite = lbLF;
    Callbacks.BuildTarget = [this](const TConversionItem& AItem, std::string& ATarget, TFolderFailure&) {
      ATarget = OutFolder + "/" + std::filesystem::path(AItem.Path).filename().string();
      return true;
    };
    SetRunMemoryHookForTests([this](const TRunMemoryEvent& AEvent) { OnEvent(AEvent); });
  }
  void TearDown() override {
    SetRunMemoryHookForTests(nullptr);
    SetRunFileMemoryBoundForTests(0);
    SetConversionWorkersForTests(-1);
  }

  void OnEvent(const TRunMemoryEvent& AEvent) {
    std::unique_lock lock(Lock);
    Events.push_back(AEvent);
    if (AEvent.Kind == TRunMemoryEvent::Waiting && !Waited) {
      Waited = true;
      if (SignalWhenWaiting != 0) ::raise(SignalWhenWaiting);
    }
    Changed.notify_all();
    if (AEvent.Kind != TRunMemoryEvent::Refined || AEvent.ItemNo != 0) return;
    // Item 0 is loaded: its worker goes on once the run waits for room, or
    // took room for every item without waiting. The time limit only keeps
    // a broken run from hanging the tests.
    Changed.wait_for(lock, std::chrono::seconds(30), [&] { return Released || Waited || AllTaken(); });
  }
  // The events in the order they happened.
  std::vector<TRunMemoryEvent> InOrder() const {
    std::vector<TRunMemoryEvent> events = Events;
    std::sort(events.begin(), events.end(), [](const auto& A, const auto& B) { return A.Serial < B.Serial; });
    return events;
  }
  bool AllTaken() const {
    size_t taken = 0;
    for (const auto& e : Events) taken += e.Kind == TRunMemoryEvent::Taken;
    return taken == Items.size();
  }
  // A listed text of ALines lines, CR LF.
  void AddText(const std::string& AName, size_t ALines) {
    std::string text;
    for (size_t i = 0; i < ALines; ++i) text += "line " + std::to_string(i) + " of " + AName + "\r\n";
    Items.push_back({static_cast<int32_t>(Items.size()), Dir.File(AName, text), "", ""});
  }
  uint64_t RoomOf(size_t AItemNo) const {
    return Engine.ConversionMemoryBound(std::filesystem::file_size(Items[AItemNo].Path));
  }
  // Each item converted, in list order, its target with LF breaks.
  void ExpectAllConverted(const TConversionReport& AReport) const {
    ASSERT_EQ(AReport.Results.size(), Items.size());
    for (size_t i = 0; i < Items.size(); ++i) {
      SCOPED_TRACE(Items[i].Path);
      EXPECT_EQ(AReport.Results[i].Index, Items[i].Index);
      EXPECT_EQ(AReport.Results[i].Status, fpsModified);
      std::string expected = ReadBytes(Items[i].Path);
      expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());
      EXPECT_EQ(ReadBytes(AReport.Results[i].Target), expected);
    }
  }
};

TEST_F(ConversionRunMemory, TheFilesInFlightNeverHoldMoreThanTheBound) {
  for (int i = 0; i < 6; ++i) AddText("f" + std::to_string(i) + ".txt", 40000);
  // Two files by their size, not three; a loaded one needs less.
  const uint64_t bound = RoomOf(0) * 9 / 4;
  SetRunFileMemoryBoundForTests(bound);
  const TConversionReport report = RunConversion(Items, Engine, {}, Callbacks);
  ExpectAllConverted(report);
  EXPECT_TRUE(Waited);
  size_t nextTaken = 0;
  const std::vector<TRunMemoryEvent> events = InOrder();
  for (const auto& e : events) {
    EXPECT_LE(e.InUse, bound) << "item " << e.ItemNo << ", event " << e.Kind;
    if (e.Kind == TRunMemoryEvent::Taken) {
      EXPECT_EQ(e.ItemNo, nextTaken++);  // begun in list order
    }
  }
  EXPECT_EQ(nextTaken, Items.size());
  EXPECT_EQ(events.back().InUse, 0u);  // every item gave its room back
}

TEST_F(ConversionRunMemory, AFileLargerThanTheBoundIsConvertedAlone) {
  AddText("small1.txt", 10);
  AddText("large.txt", 40000);
  AddText("small2.txt", 10);
  const uint64_t bound = RoomOf(1) - 1;
  ASSERT_LT(RoomOf(0) + RoomOf(2), bound);
  SetRunFileMemoryBoundForTests(bound);
  const TConversionReport report = RunConversion(Items, Engine, {}, Callbacks);
  ExpectAllConverted(report);
  bool largeHeld = false;
  for (const auto& e : InOrder()) {
    if (e.Kind == TRunMemoryEvent::Taken && e.ItemNo == 1) {
      EXPECT_EQ(e.InUse, e.Bytes) << "taken beside others";
      largeHeld = true;
    } else if (e.Kind == TRunMemoryEvent::Given && e.ItemNo == 1) {
      largeHeld = false;
    } else if (e.Kind == TRunMemoryEvent::Taken) {
      EXPECT_FALSE(largeHeld) << "item " << e.ItemNo << " taken beside the large file";
    }
  }
}

// While it waits for room the interface thread hands nothing on: Cancel
// (KeepGoing false) or a stop signal ends the run there, the item loaded
// meanwhile is dropped as one never begun, and the next is not begun.
TEST_F(ConversionRunMemory, CancelAndStopSignalsEndTheRunWhileItWaitsForRoom) {
  AddText("a.txt", 40000);
  AddText("b.txt", 40000);
  SetRunFileMemoryBoundForTests(RoomOf(0));  // one at a time
  for (const int signal : {0, SIGTERM}) {
    SCOPED_TRACE(signal);
    Events.clear();
    Waited = Released = false;
    SignalWhenWaiting = signal;
    Callbacks.KeepGoing = [&] {
      std::lock_guard guard(Lock);
      return signal != 0 || !Waited;
    };
    const TConversionReport report = RunConversion(Items, Engine, {}, Callbacks);
    EXPECT_TRUE(Waited);
    EXPECT_TRUE(report.Canceled);
    EXPECT_EQ(report.StopSignal, signal);
    EXPECT_TRUE(report.Results.empty());
    for (const auto& e : Events)
      EXPECT_FALSE(e.Kind == TRunMemoryEvent::Taken && e.ItemNo == 1) << "the second item was begun";
    EXPECT_EQ(EntriesIn(OutFolder), 0u);
    EXPECT_EQ(StopSignalReceived(), 0);
  }
}

}  // namespace
