// ConversionRunMemory: the room a conversion run (ConversionRun.h) gives the
// files it converts at once, and the bound of that room on this machine.
//
// Each item takes room for what its conversion holds at most before it is
// begun (the engine's ConversionMemoryBound of its size as the run saw it
// when it started), checks it against the size its load's open finds (the
// most that load reads: TryGrow where that needs more), grows it as a file
// that its open found empty is read (TryGrowWithin: such a file says
// nothing of its size, and holds no more than the bound leaves it), sets it
// to what its load found once loaded (LoadedConversionMemoryBound: lower
// for most texts) and gives it back when its engine has let go of its
// texts. Room for a new
// item is taken by the calling thread alone, in list order; an item that
// does not fit beside those in flight waits, and one larger than the whole
// bound is taken only when nothing is in flight and keeps the whole bound
// until it is done: it is converted alone. Only the calling thread ever
// waits for room, so every room held belongs to an item under way that
// gives it back without waiting for anything. Thread-safe; never throws past
// the hook of the tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>

// What the files a run converts at once hold together at most, in bytes,
// where the machine has memory for it (see RunFileMemoryBound).
inline constexpr uint64_t kMaxRunFileMemory = uint64_t{2} << 30;
// The bound of the runs on this machine: kMaxRunFileMemory, or a quarter of
// its physical memory where that is less.
uint64_t RunFileMemoryBound();

// Test seams: the bound of the runs from now on (0: as the machine allows;
// kNoRunFileMemoryBound: none, every item is begun as a worker is free), and
// a hook told, on the thread where it happens, each time an item takes,
// changes or gives back its room, and when the calling thread begins to wait
// for room for an item. Not synchronised; tests and benchmarks only.
inline constexpr uint64_t kNoRunFileMemoryBound = std::numeric_limits<uint64_t>::max();
void SetRunFileMemoryBoundForTests(uint64_t ABytes);
struct TRunMemoryEvent {
  enum TKind { Taken, Refined, Given, Waiting };
  TKind Kind = Taken;
  size_t ItemNo = 0;  // the item's place in the run
  uint64_t Bytes = 0;  // its room (Given: what it gave back)
  uint64_t InUse = 0;  // the room of all items taken now
  // Their order: events reach the hook from several threads, not always in
  // the order they happened.
  uint64_t Serial = 0;
};
void SetRunMemoryHookForTests(std::function<void(const TRunMemoryEvent&)> AHook);

// The room one item holds (guarded by its TRunMemory's lock).
struct TMemoryHold {
  size_t ItemNo = 0;
  uint64_t Bytes = 0;
  bool Held = false;
  bool Alone = false;  // taken larger than the bound: nothing joins it
};

class TRunMemory {
 public:
  explicit TRunMemory(uint64_t ABound) : Bound_(ABound) {}
  TRunMemory(const TRunMemory&) = delete;
  TRunMemory& operator=(const TRunMemory&) = delete;

  uint64_t Bound() const { return Bound_; }

  // Takes ABytes for item AItemNo when they fit beside the room taken, or
  // nothing is taken; false, with nothing taken, otherwise.
  bool TryTake(TMemoryHold& AHold, size_t AItemNo, uint64_t ABytes);
  // For a held room that its file, as opened, needs ABytes of: true where
  // it holds that much, or is alone (it grows to them), or they fit beside
  // the room of the others, or none is taken beside it (it is then alone);
  // its room is then at least ABytes. False, its room as it was, otherwise
  // and for one not held. Never waits.
  bool TryGrow(TMemoryHold& AHold, uint64_t ABytes);
  // For a held room whose file, empty at its open, has grown to need
  // ABytes: true where it holds that much, or they fit beside the room of
  // the others within the bound; its room is then at least ABytes. Never
  // past the bound, not even alone (nothing of such a file's size was known
  // when it was begun). False, its room as it was, otherwise and for one
  // not held. Never waits.
  bool TryGrowWithin(TMemoryHold& AHold, uint64_t ABytes);
  // Sets a held room to ABytes (one taken alone keeps the whole bound);
  // nothing for one not held.
  void Refine(TMemoryHold& AHold, uint64_t ABytes);
  // Gives a held room back; nothing for one not held.
  void Give(TMemoryHold& AHold);
  // A count that changes with every growth, Refine and Give, and a wait for
  // it to change from AFrom, at most ATimeout long.
  uint64_t Changes();
  void WaitForChange(uint64_t AFrom, std::chrono::milliseconds ATimeout);
  // For the tests' hook: the item AItemNo waits for ABytes of room.
  void NoteWaiting(size_t AItemNo, uint64_t ABytes);

 private:
  void Report(const TRunMemoryEvent& AEvent);
  // TryGrow (APastBound: a room may pass the bound, alone) and
  // TryGrowWithin.
  bool Grow(TMemoryHold& AHold, uint64_t ABytes, bool APastBound);

  const uint64_t Bound_;
  std::mutex Lock_;
  std::condition_variable Changed_;
  uint64_t InUse_ = 0;
  uint64_t Changes_ = 0;
  uint64_t Events_ = 0;  // for the tests' hook
};
