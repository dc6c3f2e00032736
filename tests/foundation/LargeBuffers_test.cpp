#include "foundation/platform/LargeBuffers.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <string>

#include "foundation/basic/WorkStopCheck.h"

// Providing the pages ahead must never change what a buffer holds: bytes
// already written stay, and the rest reads as the allocator left it.
TEST(LargeBuffers, PopulatingKeepsWhatIsWritten) {
  for (const size_t size : {size_t{1} << 20, size_t{48} << 20}) {
    std::string text;
    ReserveTextBuffer(text, size);
    text.assign(size / 3, 'a');
    text.append(size / 3, 'b');
    PopulateLargeBuffer(text.data(), text.capacity());
    ASSERT_EQ(text.size(), size / 3 * 2);
    EXPECT_EQ(text.find_first_not_of('a'), size / 3);
    EXPECT_EQ(text.find_first_not_of('b', size / 3), std::string::npos);
    text.append(size - text.size(), 'c');
    EXPECT_EQ(text.back(), 'c');
  }
}

TEST(LargeBuffers, ReserveFilledGivesTheRoomAskedFor) {
  std::string text = "kept";
  ReserveFilledTextBuffer(text, size_t{40} << 20, size_t{33} << 20);
  EXPECT_GE(text.capacity(), size_t{40} << 20);
  EXPECT_EQ(text, "kept");
  // A smaller request leaves the buffer as it is.
  const char* before = text.data();
  ReserveFilledTextBuffer(text, 10, 10);
  EXPECT_EQ(text.data(), before);
  PopulateLargeBuffer(nullptr, size_t{64} << 20);
}

// A large buffer is provided piece by piece, and the work stop check of the
// calling thread (Cancel) ends that between two pieces: it throws, and the
// buffer stays usable. Unasked, it is provided whole.
TEST(LargeBuffers, TheWorkStopCheckEndsTheProvidingOfALargeBuffer) {
  const size_t size = size_t{256} << 20;
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(data, MAP_FAILED);
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stopped" : "not stopped");
    int asked = 0;
    const TWorkStopCheck check([&] {
      ++asked;
      return stop;
    });
    if (stop)
      EXPECT_THROW(PopulateLargeBuffer(data, size), EWorkStopped);
    else
      EXPECT_NO_THROW(PopulateLargeBuffer(data, size));
    if (stop) {
      EXPECT_EQ(asked, 1) << "asked on after the answer";
    }
    EXPECT_GE(asked, 1) << "never asked between the pieces of the calling thread's share";
  }
  static_cast<char*>(data)[size - 1] = 'x';
  EXPECT_EQ(static_cast<char*>(data)[size - 1], 'x');
  ::munmap(data, size);
}
