#include <random>

#include <gtest/gtest.h>

#include "foundation/platform/UTF8Utils.h"
#include "tests/common/TempDir.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

// Long ASCII runs are converted several units at a time; what surrounds and
// interrupts such runs (surrogate halves, multi-byte characters, run ends at
// every offset) must come out as unit by unit.
TEST(TextFileRuns, UTF16WithASCIIRunsDecodesAsUnitByUnit) {
  TempDir dir;
  std::mt19937 rng(777);
  const char16_t units[] = {u'a', u'Z', u' ', u'\n', 0x7F, 0x80, 0xE4, 0x20AC, 0xD83D, 0xDE01, 0xDC00, 0xD800};
  for (int round = 0; round < 200; ++round) {
    std::u16string text;
    const size_t len = rng() % 40;
    for (size_t i = 0; i < len; ++i) {
      if (rng() % 3 == 0)
        text.append(rng() % 9, u'x');  // an ASCII run of any length
      else
        text += units[rng() % (sizeof units / sizeof units[0])];
    }
    std::string le, be;
    for (char16_t u : text) {
      le += static_cast<char>(u & 0xFF);
      le += static_cast<char>(u >> 8);
      be += static_cast<char>(u >> 8);
      be += static_cast<char>(u & 0xFF);
    }
    // Unpaired surrogates are left out, as the shared conversion does.
    const std::string expected = UTF16ToUTF8(text);
    SCOPED_TRACE(Hex(le));
    for (size_t chunk : {0, 2, 6, 8, 10}) {
      TextFilesChunkSizeForTests(chunk);
      EXPECT_EQ(Hex(LoadTextFromFile(dir.File("le.txt", le), cpUTF16LE)), Hex(expected));
      EXPECT_EQ(Hex(LoadTextFromFile(dir.File("be.txt", be), cpUTF16BE)), Hex(expected));
    }
  }
  TextFilesChunkSizeForTests(0);
}

TEST(TextFileRuns, ASCIIRunsEncodeAsByteByByte) {
  std::mt19937 rng(4242);
  const char* pieces[] = {"a", "Z", "\n", "\x7F", "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x81", "\xC3", "\x80", "\xEF\xBF\xBE"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const size_t len = rng() % 30;
    for (size_t i = 0; i < len; ++i) {
      if (rng() % 3 == 0)
        text.append(rng() % 20, 'x');
      else
        text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    }
    SCOPED_TRACE(Hex(text));
    // Reference: the same text handed to the encoder one character at a
    // time, where no run of eight ASCII bytes can occur.
    for (TCodePageID enc : {cpUTF16LE, cpUTF16BE, cpUTF32LE, cpUTF32BE, cpASCII}) {
      std::string whole, byPieces, storage;
      whole = std::string(EncodeTextForFile(text, enc, false, storage));
      TTextChunkEncoder encoder(enc, false);
      for (size_t i = 0; i < text.size();) {
        size_t len2 = 1;
        UTF8DecodeAt(text, i, len2);
        encoder.Feed(std::string_view(text).substr(i, len2), byPieces);
        i += len2;
      }
      encoder.Finish(byPieces);
      EXPECT_EQ(Hex(whole), Hex(byPieces)) << enc;
    }
  }
}

}  // namespace
