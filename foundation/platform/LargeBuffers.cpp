#include "foundation/platform/LargeBuffers.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

// The huge-page size of x86-64 and of most arm64 kernels; a request on a
// range that holds no whole page of another size is simply without effect.
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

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
