#include "textengine/textfiles/KOBTextInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "foundation/platform/UTF8Utils.h"
#include "tests/common/TempDir.h"

namespace {

std::string UTF32Bytes(const std::u32string& cps, bool bigEndian) {
  std::string out;
  for (char32_t c : cps)
    for (int i = 0; i < 4; ++i) out += static_cast<char>((c >> (8 * (bigEndian ? 3 - i : i))) & 0xFF);
  return out;
}

struct Expected {
  bool result;
  TCodePageID encoding;
  bool bom;
  TLineBreakID lineBreak;
  int32_t lines, chars, words;
};

void ExpectInfo(const TTextInfo& info, bool result, const Expected& e, const std::string& label) {
  EXPECT_EQ(result, e.result) << label;
  EXPECT_EQ(info.Encoding(), e.encoding) << label;
  EXPECT_EQ(info.BOM(), e.bom) << label;
  EXPECT_EQ(info.LineBreak(), e.lineBreak) << label;
  EXPECT_EQ(info.Lines(), e.lines) << label;
  EXPECT_EQ(info.Chars(), e.chars) << label;
  EXPECT_EQ(info.Words(), e.words) << label;
}

// What the information must be: the whole file loaded as text, then counted
// by AnalyseText.
Expected Reference(const std::string& path) {
  TCodePageID enc;
  bool bom;
  DetectEncodingAndBOM(path, enc, bom);
  const std::string text = LoadTextFromFile(path, enc);
  // The binary test of the file list and the finder must agree; it also
  // catches guesses whose decoding would replace units.
  if (TextIsBinary(text) || FileIsBinary(path)) return {false, cpBinary, bom, lbBinary, 0, 0, 0};
  TTextInfo ref;
  ref.AnalyseText(text);
  return {true, enc, bom, ref.LineBreak(), ref.Lines(), ref.Chars(), ref.Words()};
}

}  // namespace

TEST(TextInfo, FilesOfTheSystem) {
  TempDir dir;
  struct Case {
    const char* label;
    std::string bytes;
    Expected e;
    const char* encodingName;
    const char* lineBreakISO;
  } cases[] = {
      {"UTF-16 LE with mark", Bytes({0xFF, 0xFE}) + UTF16Bytes(u"a b\r\nc", false),
       {true, cpUTF16LE, true, lbCRLF, 2, 6, 3}, "UTF-16 LE", "CRLF"},
      {"empty", "", {true, cpASCII, false, lbNone, 0, 0, 0}, "ASCII", "UNKOWN"},
      {"binary", Bytes({0x00, 0x01, 0x02}), {false, cpBinary, false, lbBinary, 0, 0, 0}, "BINARY", "BINARY"},
      {"UTF-8 with mark", "\xEF\xBB\xBF" "Gr\xC3\xBC\xC3\x9F" "e!\nzwei",
       {true, cpUTF8BOM, true, lbLF, 2, 11, 2}, "UTF-8 BOM", "LF"},
      {"ends with its break", "one\rtwo\r", {true, cpASCII, false, lbCR, 3, 8, 2}, "ASCII", "CR"},
      {"first kind wins", "a\nb\r\nc", {true, cpASCII, false, lbCRLF, 2, 6, 3}, "ASCII", "CRLF"},
      {"ANSI", "caf\xE9 ok", {true, cpWindowsANSI, false, lbNone, 1, 7, 2}, "WINDOWS ANSI", "UNKOWN"},
      {"UTF-32 BE with mark", Bytes({0, 0, 0xFE, 0xFF}) + UTF32Bytes(U"x\U0001F600\u2028y", true),
       {true, cpUTF32BE, true, lbLS, 2, 4, 1}, "UTF-32 BE", "LS"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File("f.txt", c.bytes);
    TTextInfo info;
    info.Tag = 17;
    const bool r = info.LoadFromFile(path);
    ExpectInfo(info, r, c.e, c.label);
    EXPECT_EQ(info.EncodingAsStr(), c.encodingName) << c.label;
    EXPECT_EQ(info.LineBreakAsISOStr(), c.lineBreakISO) << c.label;
    EXPECT_EQ(info.LineBreakAsStr(), LineBreakToName(c.e.lineBreak, false)) << c.label;
    EXPECT_EQ(info.Tag, 17) << c.label;
    // The constructor loads the same way.
    TTextInfo direct(path);
    ExpectInfo(direct, c.e.result, c.e, std::string(c.label) + " (constructor)");
    EXPECT_EQ(direct.Tag, 0);
  }
}

TEST(TextInfo, MissingFilesLeaveTheValues) {
  TempDir dir;
  const std::string good = dir.File("good.txt", "two words\nand more");
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string paths[] = {dir / "missing.txt", dir.Folder("folder"), fifo, "", dir.File("plain", "x") + "/a"};
  for (const auto& p : paths) {
    TTextInfo info;
    ASSERT_TRUE(info.LoadFromFile(good));
    EXPECT_FALSE(info.LoadFromFile(p)) << p;
    ExpectInfo(info, false, {false, 0, false, 10, 2, 18, 4}, p);
  }
}

// /proc/self/mem is a regular file that even root cannot read at offset 0.
TEST(TextInfo, UnreadableFileIsAFailureNotAnException) {
  struct stat st;
  if (::stat("/proc/self/mem", &st) != 0 || !S_ISREG(st.st_mode)) GTEST_SKIP() << "no /proc/self/mem";
  TTextInfo info;
  info.AnalyseText("a b");
  bool r = true;
  EXPECT_NO_THROW(r = info.LoadFromFile("/proc/self/mem"));
  EXPECT_FALSE(r);
  ExpectInfo(info, false, {false, 0, false, 0, 0, 0, 0}, "unreadable");
}

TEST(TextInfo, DeniedFileClearsTheValues) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  const std::string path = dir.File("denied.txt", "a b c");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  TTextInfo info;
  info.AnalyseText("a b");
  EXPECT_FALSE(info.LoadFromFile(path));
  ExpectInfo(info, false, {false, 0, false, 0, 0, 0, 0}, "denied");
}

// A disk that fails after N bytes, for every N up to a whole read (the
// detection's and the counting's, over pieces of 512 bytes): either all is
// counted or the values are cleared; a failure never counts a shorter file.
TEST(TextInfo, ReadErrorAnywhereClearsTheValuesNeverCountsAShorterFile) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 300; ++i) content += "line \xC3\xA4 " + std::to_string(i) + "\r\n";
  const std::string path = dir.File("a.txt", content);
  const Expected whole = Reference(path);
  bool succeeded = false;
  for (int64_t n = 0; n < 4 * static_cast<int64_t>(content.size()) && !succeeded; n += 37) {
    TTextInfo info;
    info.SetChunkSize(512);
    ReadOnlyFileFailReadsAfter(n);
    const bool r = info.LoadFromFile(path);
    ReadOnlyFileFailReadsAfter(-1);
    const std::string label = "after " + std::to_string(n);
    if (r) {
      ExpectInfo(info, r, whole, label);
      // Counting alone reads the whole file.
      EXPECT_GE(static_cast<size_t>(n), content.size());
      succeeded = true;
    } else {
      ExpectInfo(info, r, {false, 0, false, 0, 0, 0, 0}, label);
    }
  }
  EXPECT_TRUE(succeeded);
}

TEST(TextInfo, ClearKeepsTheTag) {
  TTextInfo info;
  info.Tag = 5;
  info.AnalyseText("a\nb");
  info.Clear();
  EXPECT_EQ(info.Tag, 5);
  ExpectInfo(info, false, {false, 0, false, 0, 0, 0, 0}, "cleared");
}

TEST(TextInfo, AnalyseText) {
  struct Case {
    std::string text;
    TLineBreakID lb;
    int32_t lines, chars, words;
  } cases[] = {
      {"", 0, 0, 0, 0},
      {"abc", 0, 1, 3, 1},
      {"a\n", 10, 2, 2, 1},
      {"\n", 10, 2, 1, 0},
      {"a\r\nb\nc", lbCRLF, 2, 6, 3},  // only CR LF pairs count once CR LF is the kind
      {"a\rb\nc", 10, 2, 5, 3},        // LF is tested before CR
      {"x\xC2\x85y", lbNEL, 2, 3, 1},
      {"a\x15" "b\x0C" "c", 21, 2, 5, 1},
      {"Hello world. Bye!", 0, 1, 17, 3},
      {"a\tb,c", 0, 1, 5, 1},           // tabs and commas do not separate words
      {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", 0, 1, 3, 1},
      {"\xE2\x82" "x", 0, 1, 3, 1},     // cut sequence: one character per byte
      {"\xC0\x80", 0, 1, 2, 1},         // overlong: not well-formed
      {"\xED\xA0\x80", 0, 1, 3, 1},     // encoded surrogate
      {"\xF4\x90\x80\x80", 0, 1, 4, 1}, // above U+10FFFF
      {"\x80\xBF", 0, 1, 2, 1},
  };
  for (const auto& c : cases) {
    TTextInfo info;
    EXPECT_TRUE(info.AnalyseText(c.text));
    EXPECT_EQ(info.LineBreak(), c.lb) << c.text;
    EXPECT_EQ(info.Lines(), c.lines) << c.text;
    EXPECT_EQ(info.Chars(), c.chars) << c.text;
    EXPECT_EQ(info.Words(), c.words) << c.text;
  }
}

// Reading in pieces must give what loading the whole file and counting it
// gives, whatever the piece size: characters, words and line breaks that run
// over a piece border, surrogate pairs, UTF-7 runs, marks, odd rest bytes.
TEST(TextInfo, PiecesGiveTheSameAsTheWholeFile) {
  TempDir dir;
  const std::string mixed =
      "Gr\xC3\xBC\xC3\x9F" "e, Welt! \xE2\x82\xAC 12.5?\r\nzwei\xF0\x9F\x98\x80\xF0\x9F\x98\x80 x\xC2\x85"
      "drei\xE2\x80\xA8vier\xE2\x80\xA9" "f\x0C\x15\x0B" "a+b-c~d\\e \r\r\n\n\xE2\x82\xAC\xE2\x82\xAC";
  const std::u16string mixed16 = UTF8ToUTF16(mixed);
  std::u32string mixed32;
  for (size_t i = 0; i < mixed.size();) {
    size_t len;
    mixed32 += UTF8DecodeAt(mixed, i, len);
    i += len;
  }
  std::mt19937 rng(3);
  std::string longRun = "+/v8-";
  for (int i = 0; i < 300; ++i) longRun += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[rng() % 64];
  longRun += "-x +AGE- +- +AGE+AGE- end+";

  std::vector<std::pair<std::string, std::string>> files = {
      {"utf8", mixed},
      {"utf8 mark", "\xEF\xBB\xBF" + mixed},
      {"utf8 cut at end", mixed + "\xF0\x9F\x98"},
      {"ansi", "a\xE9 b\r\n\xFC\xFC\xFC" "c\xC3"},
      {"ascii", "plain words. and more\nlines\n"},
      {"utf16le mark", Bytes({0xFF, 0xFE}) + UTF16Bytes(mixed16, false)},
      {"utf16be mark", Bytes({0xFE, 0xFF}) + UTF16Bytes(mixed16, true)},
      {"utf16le no mark", UTF16Bytes(u"ab cd\r\nef gh\nij", false)},
      {"utf16be no mark", UTF16Bytes(u"ab cd\r\nef gh\nij", true)},
      {"utf16 odd byte", Bytes({0xFF, 0xFE}) + UTF16Bytes(mixed16, false) + "A"},
      {"utf16 unpaired", Bytes({0xFF, 0xFE}) + UTF16Bytes(u"a\xD83D" "b\xDE00" "c\xD83D\xD83D\xDE00", false)},
      {"utf32le mark", Bytes({0xFF, 0xFE, 0, 0}) + UTF32Bytes(mixed32 + U"\x110000\xD800", false) + "zz"},
      {"utf32be mark", Bytes({0, 0, 0xFE, 0xFF}) + UTF32Bytes(mixed32, true)},
      {"utf7 long run", longRun},
      {"utf7 mark 9", "+/v9" "AGE- a+AOQ-b"},
      {"utf7 binary", "+/v8-ok +AAA- x"},
      {"binary late", std::string(50, 'a') + "\x01"},
      {"utf1 mark", Bytes({0xF7, 0x64, 0x4C}) + "raw bytes\n"},
      {"only breaks", "\r\n\r\n"},
      // Guesses (no mark) whose decoding would replace units are binary.
      {"utf16 guess unpaired", UTF16Bytes(u"ab cd\r\n\xDC41" "ef", false)},
      {"utf16 guess odd byte", UTF16Bytes(u"ab cd\r\nef", false) + "A"},
      {"utf32 guess above range", UTF32Bytes(U"ab\r\n\x41414141", false)},
      {"key ring", KeyringLikeBytes()},
      {"utf8 guess overlong", "ok \xC3\xA4 \xC0\xAF\r\n"},
      {"utf8 guess surrogate late", mixed + "\xED\xA0\x80"},
      {"utf8 guess above range", "\xF4\x90\x80\x80 x"},
      {"utf16 guess with zeros like utf32", UTF16Bytes(u"\U0001F600 a\n", false)},
  };
  // Files that the system itself wrote.
  for (TCodePageID enc : {cpUTF7, cpUTF7ANSI, cpWindows1252, cpUTF16LE, cpUTF16BE, cpUTF32LE, cpUTF8})
    for (bool bom : {false, true}) {
      const std::string p = dir / ("saved" + std::to_string(enc) + (bom ? "b" : ""));
      ASSERT_TRUE(SaveTextToFile(enc == cpWindows1252 ? std::string("caf\xC3\xA9 na\xC3\xAFve\r\nx") : mixed, p, enc, bom, false));
      files.emplace_back("saved " + std::to_string(enc) + (bom ? " mark" : ""), ReadBytes(p));
    }

  for (const auto& [label, bytes] : files) {
    const std::string path = dir.File("piece.txt", bytes);
    const Expected ref = Reference(path);
    for (size_t chunk : {1, 2, 3, 4, 5, 7, 8, 9, 13, 64, 0}) {
      TTextInfo info;
      info.SetChunkSize(chunk);
      const bool r = info.LoadFromFile(path);
      ExpectInfo(info, r, ref, label + " / chunk " + std::to_string(chunk));
    }
  }
}

// A reader thread told to stop must not hand over counts of part of a file:
// a flag already set ends the read before its second chunk with the values
// cleared, whatever the encoding; a flag that is not set changes nothing.
TEST(TextInfo, StopFlagEndsTheReadWithClearedValues) {
  TempDir dir;
  std::string ascii;
  while (ascii.size() < (size_t{5} << 18)) ascii += "word and word\r\n";  // more than one default chunk
  const std::vector<std::pair<std::string, std::string>> files = {
      {"ascii", ascii},
      {"utf8 mark", "\xEF\xBB\xBF" + ascii + "\xE2\x82\xAC"},
      {"utf16le mark", Bytes({0xFF, 0xFE}) + UTF16Bytes(std::u16string(ascii.begin(), ascii.end()), false)},
      {"small", "two words\n"},
  };
  for (const auto& [label, bytes] : files) {
    SCOPED_TRACE(label);
    const std::string path = dir.File(label, bytes);
    const Expected whole = Reference(path);
    for (size_t chunk : {size_t(0), size_t(4096)}) {
      SCOPED_TRACE(chunk);
      std::atomic<bool> stop{false};
      TTextInfo info;
      info.SetChunkSize(chunk);
      info.SetStopFlag(&stop);
      ExpectInfo(info, info.LoadFromFile(path), whole, "flag not set");

      stop = true;
      ExpectInfo(info, info.LoadFromFile(path), {false, cpASCII, false, lbNone, 0, 0, 0}, "flag set");

      info.SetStopFlag(nullptr);
      ExpectInfo(info, info.LoadFromFile(path), whole, "flag taken away");
    }
  }
}
