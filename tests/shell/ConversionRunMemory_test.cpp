// The room a run gives the files it converts at once: with a small bound
// set through the test seam, what the items in flight hold never passes it
// (but for one file larger than it, converted alone), also where files grow
// between the run's start and their open, a loaded file's room is lowered
// to what its load found, a file empty at its open holds no more than the
// bound leaves it, and Cancel and the stop signals end the run while the
// interface thread waits for room. A hook holds chosen items' workers
// once they are loaded, until what the test waits for has happened: what
// happens next is then the same on any machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "foundation/platform/StopSignals.h"
#include "shell/run/ConversionRun.h"
#include "shell/run/ConversionRunMemory.h"
#include "tests/common/ReadSeams.h"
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
  // whether the held workers may go on.
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<TRunMemoryEvent> Events;
  bool Waited = false;
  bool Released = false;
  // Raised once the interface thread waits for room.
  int SignalWhenWaiting = 0;
  // The items whose worker waits once its file is loaded (its room refined),
  // each until its condition holds (asked under Lock) or Released: by
  // default item 0, until the run waits for room or every item took room.
  std::map<size_t, std::function<bool()>> HeldUntil{{0, [this] { return Waited || AllTaken(); }}};
  // Files made this long once the run has begun (its first item took room).
  std::map<std::string, off_t> GrownWhenBegun;

  void SetUp() override {
    SetConversionWorkersForTests(4);
    Engine.LineBreakWrite = lbLF;
    Callbacks.BuildTarget = [this](const TConversionItem& AItem, std::string& ATarget, TFolderFailure&,
                                   TSafeWriteFolder&) {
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
    if (Events.empty()) {
      for (const auto& [path, size] : GrownWhenBegun) ASSERT_EQ(::truncate(path.c_str(), size), 0) << path;
    }
    Events.push_back(AEvent);
    if (AEvent.Kind == TRunMemoryEvent::Waiting && !Waited) {
      Waited = true;
      if (SignalWhenWaiting != 0) ::raise(SignalWhenWaiting);
    }
    Changed.notify_all();
    const auto held = HeldUntil.find(AEvent.ItemNo);
    if (AEvent.Kind != TRunMemoryEvent::Refined || held == HeldUntil.end()) return;
    // The time limit only keeps a broken run from hanging the tests.
    Changed.wait_for(lock, std::chrono::seconds(30), [&] { return Released || held->second(); });
  }
  // The events in the order they happened.
  std::vector<TRunMemoryEvent> InOrder() const {
    std::vector<TRunMemoryEvent> events = Events;
    std::sort(events.begin(), events.end(), [](const auto& A, const auto& B) { return A.Serial < B.Serial; });
    return events;
  }
  // Whether an event of AKind came for AItemNo.
  bool Came(TRunMemoryEvent::TKind AKind, size_t AItemNo) const {
    return std::any_of(Events.begin(), Events.end(),
                       [&](const auto& e) { return e.Kind == AKind && e.ItemNo == AItemNo; });
  }
  bool AllTaken() const {
    for (size_t i = 0; i < Items.size(); ++i)
      if (!Came(TRunMemoryEvent::Taken, i)) return false;
    return true;
  }
  // A listed text of ALines lines, CR LF.
  void AddText(const std::string& AName, size_t ALines) {
    std::string text;
    for (size_t i = 0; i < ALines; ++i) text += "line " + std::to_string(i) + " of " + AName + "\r\n";
    Items.push_back({static_cast<int32_t>(Items.size()), Dir.File(AName, text), "", ""});
  }
  // A listed text of one line that grows to AGrownSize (a hole after the
  // line) once the run has begun; its number in the run.
  size_t AddGrowing(const std::string& AName, off_t AGrownSize) {
    AddText(AName, 1);
    GrownWhenBegun[Items.back().Path] = AGrownSize;
    return Items.size() - 1;
  }
  uint64_t RoomOf(size_t AItemNo) const {
    return Engine.ConversionMemoryBound(std::filesystem::file_size(Items[AItemNo].Path));
  }
  // A run that Cancel (ASignal 0: KeepGoing false) or the stop signal
  // ASignal ends once the interface thread waits for room: it waited, and
  // says it was cancelled and by what.
  TConversionReport RunStoppedWhileWaiting(int ASignal) {
    Waited = Released = false;
    SignalWhenWaiting = ASignal;
    Callbacks.KeepGoing = [this, ASignal] {
      std::lock_guard guard(Lock);
      return ASignal != 0 || !Waited;
    };
    TConversionReport report = RunConversion(Items, Engine, {}, Callbacks);
    EXPECT_TRUE(Waited);
    EXPECT_TRUE(report.Canceled);
    EXPECT_EQ(report.StopSignal, ASignal);
    return report;
  }
  // Each item but AExcept converted, in list order, its target with LF breaks.
  void ExpectAllConverted(const TConversionReport& AReport, const std::set<size_t>& AExcept = {}) const {
    ASSERT_EQ(AReport.Results.size(), Items.size());
    for (size_t i = 0; i < Items.size(); ++i) {
      SCOPED_TRACE(Items[i].Path);
      EXPECT_EQ(AReport.Results[i].Index, Items[i].Index);
      if (AExcept.count(i) != 0) continue;
      EXPECT_EQ(AReport.Results[i].Status, fpsModified);
      std::string expected = ReadBytes(Items[i].Path);
      expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());
      EXPECT_EQ(ReadBytes(AReport.Results[i].Target), expected);
    }
  }
  // Replays the events in order: the rooms held add up to what each event
  // says is in use, which passes ABound only while one item holds room alone,
  // and every room is given back in the end.
  void ExpectWithinTheBound(uint64_t ABound) const {
    const std::vector<TRunMemoryEvent> events = InOrder();
    ASSERT_FALSE(events.empty()) << "no item took room";
    std::map<size_t, uint64_t> held;
    for (const auto& e : events) {
      SCOPED_TRACE("item " + std::to_string(e.ItemNo) + ", event " + std::to_string(e.Kind));
      if (e.Kind == TRunMemoryEvent::Given)
        held.erase(e.ItemNo);
      else if (e.Kind != TRunMemoryEvent::Waiting)
        held[e.ItemNo] = e.Bytes;
      uint64_t sum = 0;
      for (const auto& [item, bytes] : held) sum += bytes;
      EXPECT_EQ(sum, e.InUse);
      EXPECT_TRUE(e.InUse <= ABound || held.size() == 1) << e.InUse << " held by " << held.size() << " items";
    }
    EXPECT_EQ(events.back().InUse, 0u);
  }
};

// A file empty at its open grows its room within what the room of the
// others leaves it, and never past the bound, not even alone; where it
// cannot grow, its room stays as it was.
TEST(RunMemory, AFileEmptyAtItsOpenGrowsOnlyIntoWhatTheOthersLeave) {
  const struct {
    const char* What;
    uint64_t Others;  // the room the other files hold
    uint64_t To;
    bool Grows;
  } cases[] = {
      {"into what the others leave", 60, 40, true},
      {"past what the others leave", 60, 41, false},
      {"alone, to the bound", 0, 100, true},
      {"alone, past the bound", 0, 101, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TRunMemory memory(100);
    TMemoryHold growing, other;
    ASSERT_TRUE(memory.TryTake(growing, 0, 10));
    if (c.Others != 0) {
      ASSERT_TRUE(memory.TryTake(other, 1, c.Others));
    }
    EXPECT_EQ(memory.TryGrowWithin(growing, c.To), c.Grows);
    EXPECT_EQ(growing.Bytes, c.Grows ? c.To : 10u);
  }
}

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
  ASSERT_FALSE(events.empty());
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
  std::set<size_t> taken;
  for (const auto& e : InOrder()) {
    if (e.Kind == TRunMemoryEvent::Taken) taken.insert(e.ItemNo);
    if (e.Kind == TRunMemoryEvent::Taken && e.ItemNo == 1) {
      EXPECT_EQ(e.InUse, e.Bytes) << "taken beside others";
      largeHeld = true;
    } else if (e.Kind == TRunMemoryEvent::Given && e.ItemNo == 1) {
      largeHeld = false;
    } else if (e.Kind == TRunMemoryEvent::Taken) {
      EXPECT_FALSE(largeHeld) << "item " << e.ItemNo << " taken beside the large file";
    }
  }
  EXPECT_EQ(taken.size(), Items.size()) << "not every item took room";
}

// Once a file is loaded, its room is what its load found: the next file,
// which does not fit beside the first by their sizes, begins beside it.
TEST_F(ConversionRunMemory, ALoadedFileMakesRoomForTheNextBesideIt) {
  AddText("a.txt", 40000);
  AddText("b.txt", 40000);
  TMorphexObj probe;
  probe.LineBreakWrite = lbLF;
  ASSERT_TRUE(probe.LoadFile(Items[0].Path));
  const uint64_t bound = probe.LoadedConversionMemoryBound() + RoomOf(1);
  ASSERT_LT(bound, RoomOf(0) + RoomOf(1));
  SetRunFileMemoryBoundForTests(bound);
  HeldUntil = {{0, [this] { return Came(TRunMemoryEvent::Taken, 1); }}};
  const TConversionReport report = RunConversion(Items, Engine, {}, Callbacks);
  ExpectAllConverted(report);
  ExpectWithinTheBound(bound);
  bool firstHeld = false, besideIt = false;
  for (const auto& e : InOrder()) {
    if (e.ItemNo == 0 && e.Kind != TRunMemoryEvent::Waiting) firstHeld = e.Kind != TRunMemoryEvent::Given;
    if (e.ItemNo == 1 && e.Kind == TRunMemoryEvent::Taken) besideIt = firstHeld;
  }
  EXPECT_TRUE(besideIt) << "the second file began only once the first gave its room back";
}

// Files that grow between the run's start and their open (as another
// program may make them) are counted by their size at the open, which is
// all their load reads: larger than the bound, each is converted alone,
// and the room in use passes the bound at no time. An item held loaded
// keeps room while the grown ones open theirs.
TEST_F(ConversionRunMemory, FilesGrownBeforeTheirOpenAreCountedByTheirSizeThen) {
  const off_t grown = off_t{16} << 20;
  AddText("a.txt", 10);
  std::set<size_t> growing;
  for (const char* name : {"z1.txt", "z2.txt", "z3.txt"}) growing.insert(AddGrowing(name, grown));
  AddText("b.txt", 10);
  AddText("c.txt", 10);
  uint64_t bound = 0;
  for (size_t i = 0; i < Items.size(); ++i) bound += RoomOf(i);
  ASSERT_GT(Engine.ConversionMemoryBound(grown), bound);
  SetRunFileMemoryBoundForTests(bound);
  // Item 0 stays loaded until each grown file's room was decided at its
  // open (given back there, or set once it was loaded).
  HeldUntil = {{0, [&] {
                  return std::all_of(growing.begin(), growing.end(), [&](size_t i) {
                    return Came(TRunMemoryEvent::Given, i) || Came(TRunMemoryEvent::Refined, i);
                  });
                }}};
  const TConversionReport report = RunConversion(Items, Engine, {}, Callbacks);
  ExpectAllConverted(report, growing);
  for (const size_t i : growing) {
    SCOPED_TRACE(Items[i].Path);
    EXPECT_EQ(report.Results[i].Status, fpsProcessingFailed);  // the hole reads as zero bytes
    EXPECT_TRUE(std::any_of(Events.begin(), Events.end(), [&](const auto& e) {
      return e.ItemNo == i && e.Kind == TRunMemoryEvent::Taken && e.Bytes >= Engine.ConversionMemoryBound(grown);
    })) << "no room for its size as opened";
  }
  ExpectWithinTheBound(bound);
}

// Items that wait for the overwrite question hold no room: a grown file
// before them, which needs all of it, is converted, and the run ends.
TEST_F(ConversionRunMemory, ItemsWaitingForTheQuestionHoldNoRoomAGrownFileBeforeThemWaitsFor) {
  AddText("a.txt", 10);
  const size_t large = AddGrowing("z.txt", off_t{16} << 20);
  AddText("q1.txt", 10);
  AddText("q2.txt", 10);
  for (size_t i = large + 1; i < Items.size(); ++i)
    Dir.File("out/" + std::filesystem::path(Items[i].Path).filename().string(), "old\n");
  uint64_t bound = 0;
  for (size_t i = 0; i < Items.size(); ++i) bound += RoomOf(i);
  SetRunFileMemoryBoundForTests(bound);
  HeldUntil = {{0, [&] { return Came(TRunMemoryEvent::Given, large) || Came(TRunMemoryEvent::Refined, large); }}};
  size_t asked = 0;
  Callbacks.AskOverwrite = [&](const std::string&, const std::string&) {
    ++asked;
    return true;
  };
  // A run that never ends is given up, and fails the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  Callbacks.KeepGoing = [&] { return std::chrono::steady_clock::now() < deadline; };
  const TConversionReport report = RunConversion(Items, Engine, {}, Callbacks);
  EXPECT_FALSE(report.Canceled);
  ExpectAllConverted(report, {large});
  ASSERT_EQ(report.Results.size(), Items.size());
  EXPECT_EQ(report.Results[large].Status, fpsProcessingFailed);
  EXPECT_EQ(asked, 2u);
  ExpectWithinTheBound(bound);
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
    const TConversionReport report = RunStoppedWhileWaiting(signal);
    EXPECT_TRUE(report.Results.empty());
    for (const auto& e : Events)
      EXPECT_FALSE(e.Kind == TRunMemoryEvent::Taken && e.ItemNo == 1) << "the second item was begun";
    EXPECT_EQ(EntriesIn(OutFolder), 0u);
    EXPECT_EQ(StopSignalReceived(), 0);
  }
}

// A file empty at its open (as the system's files in /proc say, or as a log
// another program fills right after the open) is read in whole chunks and
// its room grows as it is read, within what the bound leaves it: one that
// stays within it is converted, one that grows past it is not ("grew while
// it was being converted"), and the others are converted beside it; a file
// in /proc converts to the bytes a plain read gives. With workers (the room
// in use never passes the bound) and without (the whole bound is its).
TEST_F(ConversionRunMemory, AFileEmptyAtItsOpenHoldsNoMoreThanTheBoundLeavesIt) {
  constexpr size_t kChunk = size_t{64} << 10;
  TextFilesChunkSizeForTests(kChunk);
  AddText("a.txt", 10);
  const size_t grown = Items.size();
  Items.push_back({static_cast<int32_t>(Items.size()), Dir / "grown.txt", "", ""});
  Items.push_back({static_cast<int32_t>(Items.size()), "/proc/version", "", ""});
  AddText("b.txt", 10);
  std::string text;
  while (text.size() < (300 << 10)) text += "a line written after the open\r\n";
  std::string converted = text;
  converted.erase(std::remove(converted.begin(), converted.end(), '\r'), converted.end());
  // Room for the two small files and for 512 KiB of a grown one.
  const uint64_t bound = RoomOf(0) + RoomOf(3) + Engine.ConversionMemoryBound(512 << 10);
  SetRunFileMemoryBoundForTests(bound);
  for (const int workers : {4, 0}) {
    for (const bool past : {false, true}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, " << (past ? "grown past the bound" : "within it"));
      SetConversionWorkersForTests(workers);
      Events.clear();
      Waited = Released = false;
      std::filesystem::remove_all(OutFolder);
      std::filesystem::create_directory(OutFolder);
      const TGrowAtOpen grow(Items[grown].Path, past ? "" : text, past ? off_t{4} << 20 : 0);
      const TReadCounter reads;
      const TConversionReport report = RunConversion(Items, Engine, {}, Callbacks);
      ExpectAllConverted(report, {grown});
      ASSERT_EQ(report.Results.size(), Items.size());
      const TConversionResult& r = report.Results[grown];
      if (past) {
        EXPECT_EQ(r.Status, fpsLoadingFailed);
        EXPECT_EQ(r.Reason, kGrewWhileConvertedReason);
        EXPECT_FALSE(std::filesystem::exists(r.Target));
      } else {
        EXPECT_EQ(r.Status, fpsModified);
        EXPECT_EQ(ReadBytes(r.Target), converted);
      }
      EXPECT_LT(reads.Reads(), 1000u) << "not read in whole chunks";
      if (workers > 0) {
        ExpectWithinTheBound(bound);
        EXPECT_TRUE(Came(TRunMemoryEvent::Refined, grown)) << "its room did not grow";
      }
    }
  }
  TextFilesChunkSizeForTests(0);
}

// The same where the interface thread waits for room for a file grown past
// its room by its open (one worker, so that the item after it holds room
// then): the grown file is dropped as one never begun, nothing of it read,
// and so is the file before it, whose group had not begun its flush.
TEST_F(ConversionRunMemory, CancelAndStopSignalsEndTheWaitOfAGrownFile) {
  SetConversionWorkersForTests(1);
  AddText("a.txt", 10);
  const size_t large = AddGrowing("z.txt", off_t{16} << 20);
  AddText("b.txt", 10);
  uint64_t bound = 0;
  for (size_t i = 0; i < Items.size(); ++i) bound += RoomOf(i);
  SetRunFileMemoryBoundForTests(bound);
  const std::string grownTarget = OutFolder + "/z.txt";
  for (const int signal : {0, SIGTERM}) {
    SCOPED_TRACE(signal);
    Dir.File("z.txt", "line 0 of z.txt\r\n");
    std::filesystem::remove_all(OutFolder);
    std::filesystem::create_directory(OutFolder);
    Events.clear();
    HeldUntil = {{0, [this] { return AllTaken(); }}, {large + 1, [this] { return Waited; }}};
    const TConversionReport report = RunStoppedWhileWaiting(signal);
    EXPECT_TRUE(report.Results.empty());
    // Its room as the run began, given back at its open, and none since.
    size_t taken = 0;
    for (const auto& e : Events)
      if (e.ItemNo == large) {
        taken += e.Kind == TRunMemoryEvent::Taken;
        EXPECT_NE(e.Kind, TRunMemoryEvent::Refined);
      }
    EXPECT_EQ(taken, 1u);
    EXPECT_EQ(EntriesIn(OutFolder), 0u);
    EXPECT_EQ(StopSignalReceived(), 0);
  }
}

}  // namespace
