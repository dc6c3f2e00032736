#include "foundation/platform/LargeBuffers.h"

#include <gtest/gtest.h>

#include <string>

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
