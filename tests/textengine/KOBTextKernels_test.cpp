#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/platform/CodePages.h"
#include "tests/common/TempDir.h"
#include "textengine/engine/KOBMorphexObjects.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "textengine/textfiles/KOBTextKernels.h"

namespace {

// Random bytes, mostly ASCII, with non-ASCII bytes and zeros sprinkled in at
// random places, so that runs end at every offset of a vector block.
std::string MostlyASCII(std::mt19937& rng, size_t n, unsigned rarity) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() % rarity == 0 ? rng() % 256 : 0x20 + rng() % 0x5F);
  return s;
}

// Runs a kernel of the fast and of the plain set on the same input at every
// start alignment and for every length up to the input's, and compares the
// runs they return and write. Past the run a kernel may write scratch bytes,
// but never beyond what the whole input would fill: the buffers start with a
// marker there.
template <class Call>
void CompareAtEveryAlignment(const std::string& input, size_t outPerUnit, size_t inPerUnit, Call call) {
  const TTextKernels& fast = FastTextKernels();
  const TTextKernels& plain = PlainTextKernels();
  std::vector<unsigned char> src(input.size() + 64);
  const std::string marker(8, '\xEE');
  for (size_t align = 0; align < 64; ++align) {
    std::copy(input.begin(), input.end(), src.begin() + static_cast<std::ptrdiff_t>(align));
    for (size_t units = 0; units * inPerUnit <= input.size(); ++units) {
      std::string a(units * outPerUnit + 8, '\xEE'), b(units * outPerUnit + 8, '\xEE');
      const size_t ra = call(fast, src.data() + align, units, a.data());
      const size_t rb = call(plain, src.data() + align, units, b.data());
      ASSERT_EQ(ra, rb) << fast.Name << " align " << align << " units " << units;
      ASSERT_EQ(a.substr(units * outPerUnit), marker) << fast.Name << " align " << align << " units " << units;
      ASSERT_EQ(b.substr(units * outPerUnit), marker) << "plain align " << align << " units " << units;
      a.resize(ra * outPerUnit);
      b.resize(rb * outPerUnit);
      if (a != b) {
        ASSERT_EQ(Hex(a), Hex(b)) << fast.Name << " align " << align << " units " << units;
      }
    }
  }
}

TEST(TextKernels, FastKernelsEqualThePlainOnesAtEveryAlignmentAndLength) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 6; ++round) {
    // From runs broken every few bytes to runs longer than several blocks.
    const unsigned rarity = round < 2 ? 7u : round < 4 ? 60u : 400u;
    const std::string input = MostlyASCII(rng, 136, rarity);
    SCOPED_TRACE(Hex(input));
    CompareAtEveryAlignment(input, 1, 1, [](const TTextKernels& k, const unsigned char* p, size_t n, char*) {
      return k.ASCIIPrefix(p, n);
    });
    // A byte of the text, and one above 0x7F (signed compares would miss it).
    for (unsigned char c : {static_cast<unsigned char>(input[7]), static_cast<unsigned char>(0xE9)}) {
      CompareAtEveryAlignment(input, 1, 1, [c](const TTextKernels& k, const unsigned char* p, size_t n, char*) {
        return k.CountByte(p, n, c);
      });
    }
    for (bool be : {false, true}) {
      CompareAtEveryAlignment(input, 2, 1, [be](const TTextKernels& k, const unsigned char* p, size_t n, char* w) {
        return k.ASCIIToUTF16(p, n, be, w);
      });
      // As UTF-16 the same bytes give units with high bytes set anywhere.
      CompareAtEveryAlignment(input, 1, 2, [be](const TTextKernels& k, const unsigned char* p, size_t n, char* w) {
        return k.ASCIIFromUTF16(p, n, be, w);
      });
    }
  }
}

TEST(TextKernels, ASCIIUnitsWithAHighByteOrAHighBitStopTheRun) {
  // 0x0041 is 'A'; 0x0141 (high byte set) and 0x00C1 (bit 7 set) are not
  // ASCII although one of their bytes is.
  for (const TTextKernels* k : {&PlainTextKernels(), &FastTextKernels()}) {
    for (size_t at : {0u, 5u, 15u, 16u, 31u, 32u, 47u}) {
      for (unsigned stop : {0x0141u, 0x00C1u, 0x8041u}) {
        std::string le, be;
        for (size_t i = 0; i < 48; ++i) {
          const unsigned u = i == at ? stop : 0x41u;
          le += static_cast<char>(u & 0xFF);
          le += static_cast<char>(u >> 8);
          be += static_cast<char>(u >> 8);
          be += static_cast<char>(u & 0xFF);
        }
        char out[48];
        EXPECT_EQ(k->ASCIIFromUTF16(reinterpret_cast<const unsigned char*>(le.data()), 48, false, out), at)
            << k->Name << " " << stop;
        EXPECT_EQ(k->ASCIIFromUTF16(reinterpret_cast<const unsigned char*>(be.data()), 48, true, out), at)
            << k->Name << " " << stop;
      }
    }
  }
}

// What the converters make of random and malformed input must not depend on
// the kernels: every encoding that uses them, decoded from chunks cut at
// every border (small inputs) or at random ones, and encoded from texts with
// broken sequences, gives the same with the plain and the fast path.
class TextKernelPaths : public ::testing::Test {
 protected:
  void TearDown() override {
    TextKernelsForcePlainForTests(false);
    TextFilesChunkSizeForTests(0);
    SetAnsiCodePage(cpWindows1252);
  }

  static std::string Decode(TCodePageID enc, const std::string& bytes, const std::vector<size_t>& cuts) {
    TTextChunkDecoder decoder(enc);
    std::string text;
    size_t from = 0;
    for (size_t cut : cuts) {
      decoder.Feed(bytes.data() + from, cut - from, text);
      from = cut;
    }
    decoder.Feed(bytes.data() + from, bytes.size() - from, text);
    decoder.Finish(text);
    return text;
  }

  static std::string Encode(TCodePageID enc, const std::string& text, const std::vector<size_t>& cuts) {
    TTextChunkEncoder encoder(enc, true);
    std::string bytes;
    size_t from = 0;
    for (size_t cut : cuts) {
      encoder.Feed(std::string_view(text).substr(from, cut - from), bytes);
      from = cut;
    }
    encoder.Feed(std::string_view(text).substr(from), bytes);
    encoder.Finish(bytes);
    return bytes;
  }

  // Random input of a few kinds: mostly ASCII UTF-16 units, valid UTF-8
  // with long ASCII runs, and plain random bytes (malformed anything).
  static std::string RandomInput(std::mt19937& rng, int kind, size_t n) {
    if (kind == 0) {
      std::string s;
      const unsigned units[] = {0x41, 0x0A, 0x0D, 0x7F, 0x80, 0xE4, 0x20AC, 0xD83D, 0xDE01, 0xDC00, 0xFFFE, 0x0141};
      while (s.size() < n) {
        const unsigned u = rng() % 4 ? 0x20 + rng() % 0x5F : units[rng() % 12];
        s += static_cast<char>(u & 0xFF);
        s += static_cast<char>(u >> 8);
      }
      if (rng() % 2) s.pop_back();  // an odd last byte
      return s;
    }
    if (kind == 1) {
      const char* pieces[] = {"\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x81", "\xC3", "\x80", "\xEF\xBF\xBE",
                              "\xED\xA0\x80", "\xC0\xAF", "\xF8", "\r\n"};
      std::string s;
      while (s.size() < n) {
        if (rng() % 3)
          s += MostlyASCII(rng, rng() % 40, 1000);
        else
          s += pieces[rng() % 10];
      }
      return s;
    }
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() % 256);
    return s;
  }

  static std::vector<size_t> RandomCuts(std::mt19937& rng, size_t n) {
    std::vector<size_t> cuts;
    for (size_t at = 0; n > 0;) {
      at += 1 + rng() % 70;
      if (at >= n) break;
      cuts.push_back(at);
    }
    return cuts;
  }
};

TEST_F(TextKernelPaths, DecodingGivesTheSameTextOnBothPaths) {
  std::mt19937 rng(99);
  const TCodePageID encodings[] = {cpUTF16LE, cpUTF16BE, cpWindows1252, cpWindows1251, cpASCII, cpLatin2};
  for (int round = 0; round < 120; ++round) {
    const int kind = round % 3;
    const std::string bytes = RandomInput(rng, kind, round < 30 ? rng() % 80 : 200 + rng() % 600);
    SCOPED_TRACE(Hex(bytes));
    for (TCodePageID enc : encodings) {
      std::vector<std::vector<size_t>> cutSets = {{}, RandomCuts(rng, bytes.size())};
      // Small inputs: one cut at every border as well.
      if (bytes.size() < 80)
        for (size_t at = 1; at < bytes.size(); ++at) cutSets.push_back({at});
      for (const auto& cuts : cutSets) {
        TextKernelsForcePlainForTests(true);
        const std::string plain = Decode(enc, bytes, cuts);
        TextKernelsForcePlainForTests(false);
        ASSERT_EQ(Hex(Decode(enc, bytes, cuts)), Hex(plain)) << enc << " cuts " << cuts.size();
      }
    }
  }
}

TEST_F(TextKernelPaths, EncodingGivesTheSameBytesOnBothPaths) {
  std::mt19937 rng(4711);
  const TCodePageID encodings[] = {cpUTF16LE, cpUTF16BE, cpUTF32LE, cpUTF32BE, cpASCII, cpWindows1252};
  for (int round = 0; round < 80; ++round) {
    const std::string text = RandomInput(rng, 1 + round % 2, round < 30 ? rng() % 80 : 200 + rng() % 600);
    SCOPED_TRACE(Hex(text));
    for (TCodePageID enc : encodings) {
      std::vector<std::vector<size_t>> cutSets = {{}, RandomCuts(rng, text.size())};
      if (text.size() < 80)
        for (size_t at = 1; at < text.size(); ++at) cutSets.push_back({at});
      for (const auto& cuts : cutSets) {
        TextKernelsForcePlainForTests(true);
        const std::string plain = Encode(enc, text, cuts);
        TextKernelsForcePlainForTests(false);
        ASSERT_EQ(Hex(Encode(enc, text, cuts)), Hex(plain)) << enc << " cuts " << cuts.size();
      }
    }
  }
}

// Whole files through loading and saving, with the read chunk cut at odd
// sizes, give the same on both paths.
TEST_F(TextKernelPaths, FilesLoadAndSaveTheSameOnBothPaths) {
  TempDir dir;
  std::mt19937 rng(31337);
  for (int round = 0; round < 6; ++round) {
    const std::string bytes = RandomInput(rng, round % 3, 500 + rng() % 3000);
    const std::string src = dir.File("in.txt", bytes);
    for (size_t chunk : {0, 7, 333}) {
      TextFilesChunkSizeForTests(chunk);
      for (TCodePageID enc : {cpUTF16LE, cpUTF16BE, cpWindows1252}) {
        std::string text[2], written[2];
        for (int fast = 0; fast < 2; ++fast) {
          TextKernelsForcePlainForTests(fast == 0);
          text[fast] = LoadTextFromFile(src, enc);
          const std::string out = dir / ("out" + std::to_string(fast) + ".txt");
          ASSERT_TRUE(SaveTextToFile(text[fast], out, enc, true, false));
          written[fast] = ReadBytes(out);
        }
        ASSERT_EQ(Hex(text[1]), Hex(text[0])) << enc << " chunk " << chunk;
        ASSERT_EQ(Hex(written[1]), Hex(written[0])) << enc << " chunk " << chunk;
      }
    }
  }
}

// The line-break step counts the breaks it widens with a kernel: converted by
// the engine, random texts get the same bytes on both paths.
TEST_F(TextKernelPaths, LineBreakStepGivesTheSameTextOnBothPaths) {
  TempDir dir;
  std::mt19937 rng(5150);
  const char* pieces[] = {"\n", "\r", "\r\n", "\n\n", "abc", "\xC3\xA4", "x"};
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const size_t parts = rng() % 200;
    for (size_t i = 0; i < parts; ++i) text += pieces[rng() % 7];
    const std::string src = dir.File("in.txt", text);
    for (uint32_t to : {lbCRLF, lbLS}) {
      std::string out[2];
      for (int fast = 0; fast < 2; ++fast) {
        TextKernelsForcePlainForTests(fast == 0);
        TMorphexObj engine;
        engine.LineBreakRead = lbLF;
        engine.LineBreakWrite = to;
        ASSERT_TRUE(engine.LoadFile(src));
        engine.ConvertLineBreaks();
        out[fast] = engine.CurrentText;
      }
      ASSERT_EQ(Hex(out[1]), Hex(out[0])) << Hex(text) << " to " << to;
    }
  }
}

}  // namespace
