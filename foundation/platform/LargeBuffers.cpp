#include "foundation/platform/LargeBuffers.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "foundation/basic/WorkStopCheck.h"

namespace {

// The huge-page size of x86-64 and of most arm64 kernels; a request on a
// range that holds no whole page of another size is simply without effect.
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it
#endif

// Below this the threads cost more than they save.
constexpr size_t kPopulateBytes = size_t{32} << 20;
// More threads than this gain nothing: they meet in the kernel.
constexpr unsigned kPopulateThreads = 4;
// Pages one call provides: a stop is heard between two calls (a call on a
// loaded machine takes its time).
constexpr uintptr_t kPopulatePiece = uintptr_t{32} << 20;

}  // namespace

void AdviseLargeBuffer(const void* AData, size_t ASize) {
#ifdef MADV_HUGEPAGE
  if (AData == nullptr || ASize < kLargeBufferBytes) return;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(AData);
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (begin + ASize) & ~(kHugePage - 1);
  if (last <= first) return;
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)AData;
  (void)ASize;
#endif
}

void ReserveTextBuffer(std::string& AText, size_t ABytes) {
  if (ABytes <= AText.capacity()) return;
  AText.reserve(ABytes);
  AdviseLargeBuffer(AText.data(), AText.capacity());
}

void PopulateLargeBuffer(void* AData, size_t ASize) {
  if (AData == nullptr || ASize < kPopulateBytes) return;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(AData);
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (begin + ASize) & ~(kHugePage - 1);
  if (last <= first) return;
  const unsigned count = std::max(1u, std::min(kPopulateThreads, std::thread::hardware_concurrency()));
  const uintptr_t share = ((last - first) / count + kHugePage - 1) & ~(kHugePage - 1);
  // The calling thread asks its work stop check between its pieces and
  // tells the helpers, which end at their next piece.
  std::atomic<bool> stopped{false};
  const auto populate = [&stopped](uintptr_t AFrom, uintptr_t ATo, bool AAsks) {
    for (uintptr_t at = AFrom; at < ATo && !stopped.load(std::memory_order_relaxed); at += kPopulatePiece) {
      if (AAsks && at != AFrom && WorkStopRequested(kPopulatePiece)) {
        stopped.store(true, std::memory_order_relaxed);
        break;
      }
      (void)::madvise(reinterpret_cast<void*>(at), std::min(ATo - at, kPopulatePiece), MADV_POPULATE_WRITE);
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (unsigned i = 1; i < count; ++i)
      helpers.emplace_back(populate, std::min(last, first + i * share), std::min(last, first + (i + 1) * share),
                           false);
  } catch (...) {
    // No thread to be had: the pages come on first touch as usual.
  }
  try {
    populate(first, std::min(last, first + share), true);
  } catch (...) {
    stopped.store(true, std::memory_order_relaxed);  // the check's function threw: it leaves after the helpers
    for (std::thread& t : helpers) t.join();
    throw;
  }
  for (std::thread& t : helpers) t.join();
  if (stopped.load(std::memory_order_relaxed)) throw EWorkStopped();
}

void ReserveFilledTextBuffer(std::string& AText, size_t ABytes, size_t AFilled) {
  const bool fresh = ABytes > AText.capacity();
  ReserveTextBuffer(AText, ABytes);
  if (fresh) PopulateLargeBuffer(AText.data(), std::min(AFilled, AText.capacity()));
}
