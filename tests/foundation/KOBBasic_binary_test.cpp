#include <gtest/gtest.h>

#include "foundation/basic/KOBBasic.h"

namespace {

// The test looks at several bytes at a time; every byte value must be found
// at every place inside and after such a block, beside allowed controls.
TEST(TextIsBinaryBlocks, EveryByteAtEveryPosition) {
  const std::string allowed = "\t\n\x0B\x0C\r\x15\x1A";
  for (int b = 0; b < 256; ++b) {
    const bool expected = b < 32 && allowed.find(static_cast<char>(b)) == std::string::npos;
    for (size_t len : {1, 7, 8, 9, 17, 40}) {
      for (size_t pos = 0; pos < len; ++pos) {
        // Allowed controls, blanks and high bytes all around.
        const std::string filler = "a\r\n \x1A\x7F\xC3\x15";
        std::string text;
        for (size_t k = 0; k < len; ++k) text += filler[k % filler.size()];
        text[pos] = static_cast<char>(b);
        ASSERT_EQ(TextIsBinary(text), expected) << "byte " << b << " at " << pos << " of " << len;
      }
    }
  }
}

TEST(TextIsBinaryBlocks, AllowedControlsAloneAreText) {
  const std::string allowed = "\t\n\x0B\x0C\r\x15\x1A";
  std::string text;
  for (int i = 0; i < 100; ++i) {
    text += allowed[static_cast<size_t>(i) % allowed.size()];
    ASSERT_FALSE(TextIsBinary(text)) << text.size();
  }
}

}  // namespace
