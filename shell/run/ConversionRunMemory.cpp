/*
 * Keeps a running total of the bytes promised to items and decides, under one lock, whether a
 * further request fits below a fixed bound. A hold is taken, may grow or be refined, and is given
 * back; each step changes the hold and the total in the same locked section, so the two agree.
 * Growth, Refine and Give also raise a change count, which a waiting thread watches. Events are
 * numbered under the lock but reach the test hook outside it.
 */
#include "shell/run/ConversionRunMemory.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

namespace {

uint64_t gBoundForTests = 0;
std::function<void(const TRunMemoryEvent&)> gHookForTests;

}  // namespace

uint64_t RunFileMemoryBound() {
  if (gBoundForTests != 0) return gBoundForTests;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 for a value it cannot tell; the fixed maximum then applies.
  if (pages <= 0 || pageSize <= 0) return kMaxRunFileMemory;
  const uint64_t physical = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  // With 4 GiB of memory the bound is 1 GiB; from 8 GiB on it is the full 2 GiB.
  return std::min(kMaxRunFileMemory, physical / 4);
}

void SetRunFileMemoryBoundForTests(uint64_t ABytes) { gBoundForTests = ABytes; }

void SetRunMemoryHookForTests(std::function<void(const TRunMemoryEvent&)> AHook) { gHookForTests = std::move(AHook); }

bool TRunMemory::TryTake(TMemoryHold& AHold, size_t AItemNo, uint64_t ABytes) {
  uint64_t inUse = 0, serial = 0;
  {
    std::lock_guard guard(Lock_);
    // Subtracts rather than adds, since InUse_ + ABytes could wrap; testing ABytes against Bound_
    // first keeps the subtraction from wrapping too. With a bound of 100 and 70 in use, 30 fits
    // and 31 does not.
    if (InUse_ != 0 && (ABytes > Bound_ || InUse_ > Bound_ - ABytes)) return false;
    AHold = {AItemNo, ABytes, true, ABytes > Bound_};
    InUse_ += ABytes;
    inUse = InUse_;
    serial = ++Events_;
  }
  Report({TRunMemoryEvent::Taken, AItemNo, ABytes, inUse, serial});
  return true;
}

bool TRunMemory::TryGrow(TMemoryHold& AHold, uint64_t ABytes) { return Grow(AHold, ABytes, true); }

bool TRunMemory::TryGrowWithin(TMemoryHold& AHold, uint64_t ABytes) { return Grow(AHold, ABytes, false); }

bool TRunMemory::Grow(TMemoryHold& AHold, uint64_t ABytes, bool APastBound) {
  uint64_t inUse = 0, serial = 0;
  {
    std::lock_guard guard(Lock_);
    if (!AHold.Held) return false;
    if (ABytes <= AHold.Bytes) return true;
    // Nothing joins one alone: it grows as its file did. Else as TryTake
    // decides, beside the room of the others; a file that said nothing of
    // its size gets no more than the bound leaves it.
    const uint64_t others = InUse_ - AHold.Bytes;
    const bool fits = ABytes <= Bound_ && others <= Bound_ - ABytes;
    // With a bound of 100, 40 held by others and 20 here, growing to 60 succeeds and to 70 fails.
    // With no others, 130 succeeds only where APastBound is set, and marks the hold alone.
    if (APastBound ? !AHold.Alone && others != 0 && !fits : !fits) return false;
    AHold.Alone = AHold.Alone || ABytes > Bound_;
    AHold.Bytes = ABytes;
    InUse_ = others + ABytes;
    inUse = InUse_;
    ++Changes_;
    serial = ++Events_;
  }
  Changed_.notify_all();
  Report({TRunMemoryEvent::Refined, AHold.ItemNo, ABytes, inUse, serial});
  return true;
}

void TRunMemory::Refine(TMemoryHold& AHold, uint64_t ABytes) {
  uint64_t inUse = 0, serial = 0;
  {
    std::lock_guard guard(Lock_);
    if (!AHold.Held) return;
    // With a bound of 100, a hold taken alone at 150 and refined to 30 still counts as 100.
    if (AHold.Alone) ABytes = std::max(ABytes, Bound_);
    InUse_ = InUse_ - AHold.Bytes + ABytes;
    AHold.Bytes = ABytes;
    inUse = InUse_;
    ++Changes_;
    serial = ++Events_;
  }
  Changed_.notify_all();
  Report({TRunMemoryEvent::Refined, AHold.ItemNo, ABytes, inUse, serial});
}

void TRunMemory::Give(TMemoryHold& AHold) {
  uint64_t inUse = 0, bytes = 0, serial = 0;
  {
    std::lock_guard guard(Lock_);
    // A second Give must not lower the total twice.
    if (!AHold.Held) return;
    bytes = AHold.Bytes;
    InUse_ -= bytes;
    AHold.Held = false;
    AHold.Bytes = 0;
    inUse = InUse_;
    ++Changes_;
    serial = ++Events_;
  }
  Changed_.notify_all();
  Report({TRunMemoryEvent::Given, AHold.ItemNo, bytes, inUse, serial});
}

uint64_t TRunMemory::Changes() {
  std::lock_guard guard(Lock_);
  return Changes_;
}

void TRunMemory::WaitForChange(uint64_t AFrom, std::chrono::milliseconds ATimeout) {
  std::unique_lock lock(Lock_);
  // Read Changes() before the failed try and pass it as AFrom: a change made in between then ends
  // the wait at once instead of being missed.
  Changed_.wait_for(lock, ATimeout, [&] { return Changes_ != AFrom; });
}

void TRunMemory::NoteWaiting(size_t AItemNo, uint64_t ABytes) {
  uint64_t inUse = 0, serial = 0;
  {
    std::lock_guard guard(Lock_);
    inUse = InUse_;
    serial = ++Events_;
  }
  Report({TRunMemoryEvent::Waiting, AItemNo, ABytes, inUse, serial});
}

void TRunMemory::Report(const TRunMemoryEvent& AEvent) {
  // Outside the lock: a hook may hold a worker up while the interface
  // thread waits for room.
  if (gHookForTests) gHookForTests(AEvent);
}
