#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/platform/CodePages.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/platform/UTF8Utils.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/PassStop.h"
#include "tests/common/ReadSeams.h"
#include "tests/common/TempDir.h"
#include "textengine/engine/KOBMorphexObjects.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace fs = std::filesystem;

namespace {

// UTF-16 / UTF-32 bytes of a UTF-8 text, built independently of the engine.
std::string U16(std::string_view utf8, bool bigEndian, bool mark) {
  std::u16string units = UTF8ToUTF16(utf8);
  if (mark) units.insert(units.begin(), u'\uFEFF');
  return UTF16Bytes(units, bigEndian);
}

std::string U32(std::string_view utf8, bool bigEndian, bool mark) {
  std::string r;
  auto put = [&](uint32_t cp) {
    for (int k = 0; k < 4; ++k) r += static_cast<char>((cp >> (8 * (bigEndian ? 3 - k : k))) & 0xFF);
  };
  if (mark) put(0xFEFF);
  for (size_t i = 0; i < utf8.size();) {
    size_t len = 1;
    put(UTF8DecodeAt(utf8, i, len));
    i += len;
  }
  return r;
}

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kAuditArch = 0;  // no filter here: the test that needs one skips
#endif

// Ends this process (SIGSYS) at any look at a path by name: stat and lstat,
// and their forms that take a name from the working folder (AT_FDCWD), as
// every look by name is made. Looks through a descriptor, and at a name in
// a folder's descriptor, as the link-rule walk makes them, pass. False when
// the filter could not be installed.
bool EndAtLooksByName() {
  if (kAuditArch == 0) return false;
  constexpr uint32_t kArgLow = offsetof(seccomp_data, args) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
  constexpr uint32_t kEnd = SECCOMP_RET_KILL_PROCESS;
  std::vector<sock_filter> code = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const auto byNameOnly = [&](uint32_t ANr) {
    code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ANr, 0, 1));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, kEnd));
  };
  const auto fromWorkingFolder = [&](uint32_t ANr) {
    code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ANr, 0, 3));
    code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArgLow));
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(AT_FDCWD), 0, 1));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, kEnd));
  };
#ifdef SYS_stat
  byNameOnly(SYS_stat);
#endif
#ifdef SYS_lstat
  byNameOnly(SYS_lstat);
#endif
#ifdef SYS_newfstatat
  fromWorkingFolder(SYS_newfstatat);
#endif
  fromWorkingFolder(SYS_statx);
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

const std::string kUmlautLines = "Gr\xC3\xBC\xC3\x9F" "e\r\nline 2 \xE2\x82\xAC\r\n\xF0\x9F\x98\x81 end";

// The six options the program sets before a run.
struct Options {
  uint32_t readCp = cpAutoDetect, readLb = lbAutoDetect, writeCp = cpKeep, writeBom = bomKeep, writeLb = lbKeep;
  bool onlyIfChanged = false;
};

void Apply(TMorphexObj& e, const Options& o) {
  e.CodePageRead = o.readCp;
  e.LineBreakRead = o.readLb;
  e.CodePageWrite = o.writeCp;
  e.CodePageWriteBOM = o.writeBom;
  e.LineBreakWrite = o.writeLb;
  e.SaveOnlyIfChanged = o.onlyIfChanged;
}

class MorphexTest : public ::testing::Test {
 protected:
  void SetUp() override { SetAnsiCodePage(cpWindows1252); }
  void TearDown() override {
    SafeFileFailWritesAfter(-1);
    ReadOnlyFileFailReadsAfter(-1);
    TextFilesChunkSizeForTests(0);
    SetAnsiCodePage(cpWindows1252);
  }

  // Loads `bytes` as a source with the options and saves to a separate target.
  TFileProcessStatus Convert(const std::string& bytes, const Options& o, std::string& target) {
    const std::string src = dir.File("src.txt", bytes);
    target = dir / "out.txt";
    fs::remove(target);
    Apply(engine, o);
    EXPECT_TRUE(engine.LoadFile(src));
    return engine.SaveFile(target);
  }

  TempDir dir;
  TMorphexObj engine;
};

// ---------------------------------------------------------------------------
// Defaults and the round trip of every encoding
// ---------------------------------------------------------------------------

TEST_F(MorphexTest, CreateGivesTheDefaults) {
  EXPECT_EQ(engine.CodePageRead, static_cast<uint32_t>(cpAutoDetect));
  EXPECT_EQ(engine.CodePageWrite, static_cast<uint32_t>(cpKeep));
  EXPECT_EQ(engine.CodePageWriteBOM, static_cast<uint32_t>(bomKeep));
  EXPECT_EQ(engine.LineBreakRead, static_cast<uint32_t>(lbAutoDetect));
  EXPECT_EQ(engine.LineBreakWrite, static_cast<uint32_t>(lbKeep));
  EXPECT_FALSE(engine.SaveOnlyIfChanged);
  EXPECT_EQ(engine.DetectedCodePage, cpNotDetected);
  EXPECT_EQ(engine.DetectedLineBreak, lbNone);
  EXPECT_FALSE(engine.DetectedBOM);
  EXPECT_EQ(engine.TextMode, tmPlainText);
  EXPECT_TRUE(engine.FileName.empty());
  EXPECT_FALSE(engine.WasWritten());
}

TEST_F(MorphexTest, DefaultOptionsWriteEveryEncodingBackUnchanged) {
  TempDir fixtures;
  const std::string utf7Path = fixtures / "utf7.txt";
  ASSERT_TRUE(SaveTextToFile(kUmlautLines + " a+b~c", utf7Path, cpUTF7, true, false));
  const struct {
    const char* name;
    std::string bytes;
    TCodePageID detected;
    bool bom;
  } cases[] = {
      {"UTF-8", kUmlautLines, cpUTF8, false},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + kUmlautLines, cpUTF8BOM, true},
      {"UTF-16LE with mark", U16(kUmlautLines, false, true), cpUTF16LE, true},
      {"UTF-16LE", U16(kUmlautLines, false, false), cpUTF16LE, false},
      {"UTF-16BE with mark", U16(kUmlautLines, true, true), cpUTF16BE, true},
      {"UTF-16BE", U16(kUmlautLines, true, false), cpUTF16BE, false},
      {"UTF-32LE with mark", U32(kUmlautLines, false, true), cpUTF32LE, true},
      {"UTF-32BE with mark", U32(kUmlautLines, true, true), cpUTF32BE, true},
      {"UTF-32LE", U32(kUmlautLines, false, false), cpUTF32LE, false},
      {"ASCII", "plain text\r\nsecond line\n", cpASCII, false},
      // 0x81 is undefined in Windows-1252 and must survive as well.
      {"Windows-1252", "Gr\xFC\xDF" "e \x80 \x81 \x9C\r\n", cpWindowsANSI, false},
      {"UTF-7 as written here", ReadBytes(utf7Path), cpUTF7, true},
      {"empty", "", cpASCII, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string target;
    EXPECT_EQ(Convert(c.bytes, Options{}, target), fpsNotModified);
    EXPECT_EQ(engine.DetectedCodePage, c.detected);
    EXPECT_EQ(engine.DetectedBOM, c.bom);
    EXPECT_TRUE(engine.WasWritten());
    EXPECT_EQ(Hex(ReadBytes(target)), Hex(c.bytes));
  }
}

// ---------------------------------------------------------------------------
// Encoding, mark and line-break rules
// ---------------------------------------------------------------------------

TEST_F(MorphexTest, StatusAndBytesFollowTheOptions) {
  const std::string bom8 = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    std::string source;
    Options options;
    TFileProcessStatus status;
    std::string target;
  } cases[] = {
      {"UTF-16BE with mark kept", U16("a\r\nb", true, true), {}, fpsNotModified, U16("a\r\nb", true, true)},
      {"mark dropped", bom8 + "x\n", {cpAutoDetect, lbAutoDetect, cpUTF8, bomNo, lbKeep}, fpsModified, "x\n"},
      // 65001 differs from the detected 65002: modified although the bytes equal.
      {"mark written again", bom8 + "x\n", {cpAutoDetect, lbAutoDetect, cpUTF8, bomYes, lbKeep}, fpsModified, bom8 + "x\n"},
      {"LF kept when already LF", "a\nb\n", {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbLF}, fpsNotModified, "a\nb\n"},
      {"CR LF to LF, lone LF stays", "a\r\nb\nc\r\n", {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbLF}, fpsModified, "a\nb\nc\n"},
      {"detected CR LF is not converted", "a\nb\nc\r\nd\n", {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbCRLF}, fpsNotModified, "a\nb\nc\r\nd\n"},
      {"split at LF, joined with CR", "a\r\nb\r\n", {cpAutoDetect, lbLF, cpKeep, bomKeep, lbCR}, fpsModified, "a\r\rb\r\r"},
      {"single line with CR LF asked", "no break", {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbCRLF}, fpsNotModified, "no break"},
      {"LF to CR LF grows the text", "a\nb\n\nc", {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbCRLF}, fpsModified, "a\r\nb\r\n\r\nc"},
      {"system break is LF", "a\r\nb", {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbSystem}, fpsModified, "a\nb"},
      {"UTF-16LE to UTF-8 with LF", U16("\xC3\xA4\r\nb\r\n", false, true), {cpAutoDetect, lbAutoDetect, cpUTF8, bomNo, lbLF}, fpsModified,
       "\xC3\xA4\nb\n"},
      {"UTF-8 to UTF-16LE with mark and CR LF", "\xC3\xA4\nb\n", {cpAutoDetect, lbAutoDetect, cpUTF16LE, bomYes, lbCRLF}, fpsModified,
       U16("\xC3\xA4\r\nb\r\n", false, true)},
      {"UTF-8 to Windows-1252", "\xE2\x82\xAC\n", {cpAutoDetect, lbAutoDetect, cpWindows1252, bomKeep, lbKeep}, fpsModified, "\x80\n"},
      {"mark choice above 3 keeps", U16("a", false, true), {cpAutoDetect, lbAutoDetect, cpKeep, 4, lbKeep}, fpsNotModified, U16("a", false, true)},
      {"mark choice far above 3 keeps", "x", {cpAutoDetect, lbAutoDetect, cpKeep, 0xFFFFFFFFu, lbKeep}, fpsNotModified, "x"},
      {"mark choice 0 writes one", "x", {cpAutoDetect, lbAutoDetect, cpUTF8, 0, lbKeep}, fpsModified, bom8 + "x"},
      // Read as Windows-1252, the mark becomes three characters of the text;
      // written back as 65002 with mark these are new bytes.
      {"forced read encoding", bom8 + "x", {cpWindows1252, lbAutoDetect, cpKeep, bomKeep, lbKeep}, fpsModified,
       bom8 + "\xC3\xAF\xC2\xBB\xC2\xBF" "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string target;
    EXPECT_EQ(Convert(c.source, c.options, target), c.status);
    EXPECT_EQ(Hex(ReadBytes(target)), Hex(c.target));
  }
}

TEST_F(MorphexTest, ForcedReadEncodingKeepsTheDetectedValues) {
  const std::string src = dir.File("a.txt", "\xEF\xBB\xBF\xC3\xA4");
  engine.CodePageRead = cpWindows1252;
  ASSERT_TRUE(engine.LoadFile(src));
  EXPECT_EQ(engine.DetectedCodePage, cpUTF8BOM);
  EXPECT_TRUE(engine.DetectedBOM);
  EXPECT_EQ(Hex(engine.LoadedText), Hex("\xC3\xAF\xC2\xBB\xC2\xBF\xC3\x83\xC2\xA4"));
}

TEST_F(MorphexTest, PictureExtensionIsWrittenAsText) {
  const std::string src = dir.File("a.txt", "text\n");
  ASSERT_TRUE(engine.LoadFile(src));
  EXPECT_EQ(engine.SaveFile(dir / "picture.png"), fpsNotModified);
  EXPECT_EQ(ReadBytes(dir / "picture.png"), "text\n");
}

TEST_F(MorphexTest, SavingTwiceWritesTheSameResult) {
  // LF to CR LF is the case where converting twice would differ.
  const struct {
    const char* source;
    uint32_t writeLb;
    const char* target;
  } cases[] = {{"a\r\nb", lbLF, "a\nb"}, {"a\nb\n", lbCRLF, "a\r\nb\r\n"}, {"a\rb", lbCRLF, "a\r\nb"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string src = dir.File("a.txt", c.source);
    engine.LineBreakWrite = c.writeLb;
    ASSERT_TRUE(engine.LoadFile(src));
    EXPECT_EQ(engine.SaveFile(dir / "1.txt"), fpsModified);
    EXPECT_EQ(engine.SaveFile(dir / "2.txt"), fpsModified);
    EXPECT_EQ(ReadBytes(dir / "1.txt"), c.target);
    EXPECT_EQ(ReadBytes(dir / "2.txt"), c.target);
    EXPECT_EQ(engine.LoadedText, c.source);
  }
}

TEST_F(MorphexTest, SavingBeforeAnyLoadWritesAnEmptyText) {
  const std::string target = dir / "t.txt";
  EXPECT_EQ(engine.SaveFile(target), fpsModified);
  EXPECT_TRUE(engine.WasWritten());
  EXPECT_EQ(ReadBytes(target), "");
}

// ---------------------------------------------------------------------------
// Save only if changed
// ---------------------------------------------------------------------------

TEST_F(MorphexTest, UnchangedFileIsNotWrittenToASeparateTarget) {
  std::string target;
  Options o;
  o.onlyIfChanged = true;
  EXPECT_EQ(Convert(U16("a\r\nb", false, true), o, target), fpsNotModified);
  EXPECT_FALSE(engine.WasWritten());
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(MorphexTest, UnchangedFileInPlaceIsLeftUntouched) {
  const std::string src = dir.File("a.txt", "a\nb\n");
  struct stat before;
  ASSERT_EQ(::stat(src.c_str(), &before), 0);
  engine.SaveOnlyIfChanged = true;
  engine.LineBreakWrite = lbLF;
  ASSERT_TRUE(engine.LoadFile(src));
  EXPECT_EQ(engine.SaveFile(src), fpsNotModified);
  EXPECT_FALSE(engine.WasWritten());
  struct stat after;
  ASSERT_EQ(::stat(src.c_str(), &after), 0);
  // Not even replaced by an identical copy.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadBytes(src), "a\nb\n");
}

TEST_F(MorphexTest, SameTextButOtherBytesIsWritten) {
  // Each source reads to a text that the rule "same encoding, same mark,
  // same text" calls unchanged, but its bytes would not come back.
  const struct {
    const char* name;
    std::string source;
    uint32_t readCp;
    std::string target;
  } cases[] = {
      {"forced read encoding", "\xEF\xBB\xBFx", cpWindows1252, "\xEF\xBB\xBF\xC3\xAF\xC2\xBB\xC2\xBFx"},
      {"unpaired surrogate", Bytes({0xFF, 0xFE, 0x61, 0x00, 0x00, 0xD8, 0x62, 0x00}), 2,
       Bytes({0xFF, 0xFE, 0x61, 0x00, 0x62, 0x00})},
      {"odd last byte", Bytes({0xFF, 0xFE, 0x61, 0x00, 0x62}), 2, Bytes({0xFF, 0xFE, 0x61, 0x00})},
      {"UTF-7 from another encoder", "+/v8-+AGE-", 2, "+/v8-a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Options o;
    o.readCp = c.readCp;
    o.onlyIfChanged = true;
    std::string target;
    EXPECT_EQ(Convert(c.source, o, target), fpsModified);
    EXPECT_TRUE(engine.WasWritten());
    EXPECT_EQ(Hex(ReadBytes(target)), Hex(c.target));
  }
}

// Once loaded, the source is compared again before an unchanged text is
// skipped. A source that cannot be read then (gone, replaced by a folder or
// a FIFO, denied, or a disk failing at its start or in its middle) counts as
// changed: the target is written, nothing is skipped on a guess.
TEST_F(MorphexTest, SourceThatCannotBeComparedIsWrittenNotSkipped) {
  std::string content;
  for (int i = 0; i < 500; ++i) content += "line " + std::to_string(i) + "\n";
  const struct {
    const char* name;
    std::function<void(const std::string&)> spoil;  // after loading
  } cases[] = {
      {"missing", [](const std::string& p) { fs::remove(p); }},
      {"folder", [](const std::string& p) {
         fs::remove(p);
         fs::create_directory(p);
       }},
      {"FIFO", [](const std::string& p) {
         fs::remove(p);
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       }},
      {"denied", [](const std::string& p) { ASSERT_EQ(::chmod(p.c_str(), 0), 0); }},
      {"I/O error at the start", [](const std::string&) { ReadOnlyFileFailReadsAfter(0); }},
      {"I/O error mid-file", [](const std::string&) { ReadOnlyFileFailReadsAfter(1000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "denied" && ::geteuid() == 0) continue;  // root reads every file
    const std::string src = dir.File("src.txt", content);
    const std::string target = dir / "out.txt";
    fs::remove(target);
    Options o;
    o.onlyIfChanged = true;
    Apply(engine, o);
    ASSERT_TRUE(engine.LoadFile(src));
    c.spoil(src);
    EXPECT_EQ(engine.SaveFile(target), fpsModified);
    ReadOnlyFileFailReadsAfter(-1);
    EXPECT_TRUE(engine.WasWritten());
    EXPECT_EQ(ReadBytes(target), content);
    fs::remove_all(src);
  }
}

// The bytes are encoded, compared with the source and written chunk by
// chunk; whatever the chunks, the whole file decides.
TEST_F(MorphexTest, UnchangedIsDecidedOnTheWholeFileInAnyChunks) {
  const struct {
    const char* name;
    std::string source;
    uint32_t readCp;
    bool same;  // the bytes written are the source's
    std::string target;
  } cases[] = {
      {"ASCII", "a\nb\n", 2, true, "a\nb\n"},
      {"UTF-16 with mark", U16(kUmlautLines, false, true), 2, true, U16(kUmlautLines, false, true)},
      {"UTF-7 as written here", "+/v8-Hi +AOQ-", 2, true, "+/v8-Hi +AOQ-"},
      {"source longer: odd last byte", Bytes({0xFF, 0xFE, 0x61, 0x00, 0x62}), 2, false, Bytes({0xFF, 0xFE, 0x61, 0x00})},
      {"source shorter: forced read encoding", "\xEF\xBB\xBFx", cpWindows1252, false,
       "\xEF\xBB\xBF\xC3\xAF\xC2\xBB\xC2\xBFx"},
      {"UTF-7 from another encoder", "+/v8-+AGE-", 2, false, "+/v8-a"},
      // A UTF-32 unit above U+10FFFF reads as '?': same length, other bytes.
      {"same length, one unit differs", Bytes({0xFF, 0xFE, 0, 0, 0, 0, 0x11, 0, 'a', 0, 0, 0}), 2, false,
       Bytes({0xFF, 0xFE, 0, 0, '?', 0, 0, 0, 'a', 0, 0, 0})},
  };
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{0}}) {
    TextFilesChunkSizeForTests(chunk);
    for (const auto& c : cases) {
      for (bool onlyIfChanged : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + " in chunks of " + std::to_string(chunk) +
                     (onlyIfChanged ? ", only if changed" : ""));
        Options o;
        o.readCp = c.readCp;
        o.onlyIfChanged = onlyIfChanged;
        std::string target;
        EXPECT_EQ(Convert(c.source, o, target), c.same ? fpsNotModified : fpsModified);
        const bool written = !(c.same && onlyIfChanged);
        EXPECT_EQ(engine.WasWritten(), written);
        EXPECT_EQ(fs::exists(target), written);
        if (written) {
          EXPECT_EQ(Hex(ReadBytes(target)), Hex(c.target));
        }
      }
    }
  }
}

TEST_F(MorphexTest, ChangedEncodingWithEqualBytesIsStillWritten) {
  std::string target;
  Options o{cpAutoDetect, lbAutoDetect, cpUTF8, bomYes, lbKeep, true};
  EXPECT_EQ(Convert("\xEF\xBB\xBFx", o, target), fpsModified);
  EXPECT_TRUE(engine.WasWritten());
  EXPECT_EQ(ReadBytes(target), "\xEF\xBB\xBFx");
}

// U+FFFE and U+FFFF are characters: saving writes their code units, loading
// reads them back, and a file that holds them is kept byte for byte. Only a
// U+FFFE that would stand first in a UTF-16 file without mark is written as
// '?', because it would read back as the mark of the other byte order.
TEST_F(MorphexTest, NonCharactersSupplementaryAndNulSurviveSavingAndKeeping) {
  const std::string fffe = "\xEF\xBF\xBE", ffff = "\xEF\xBF\xBF", smile = "\xF0\x9F\x98\x80";
  const std::string nul(1, '\0');
  const struct {
    const char* name;
    std::string text;
    TCodePageID enc;
    bool mark;
    std::string bytes;
    bool reads;  // the bytes load back to the text
    bool keeps;  // and every option on "keep" writes them back unchanged
  } cases[] = {
      {"UTF-32LE", "a" + fffe + ffff + "b", cpUTF32LE, false,
       Bytes({0x61, 0, 0, 0, 0xFE, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0x62, 0, 0, 0}), true, true},
      {"UTF-32LE with mark", ffff + "A", cpUTF32LE, true, Bytes({0xFF, 0xFE, 0, 0, 0xFF, 0xFF, 0, 0, 0x41, 0, 0, 0}), true,
       true},
      {"UTF-32BE with mark", fffe + smile + ffff, cpUTF32BE, true,
       Bytes({0, 0, 0xFE, 0xFF, 0, 0, 0xFF, 0xFE, 0, 0x01, 0xF6, 0x00, 0, 0, 0xFF, 0xFF}), true, true},
      // U+0000 is written and read, but makes the text binary for the engine.
      {"UTF-32BE with U+0000", smile + nul + fffe, cpUTF32BE, false,
       Bytes({0, 0x01, 0xF6, 0x00, 0, 0, 0, 0, 0, 0, 0xFF, 0xFE}), true, false},
      {"UTF-32LE, U+FFFE first without mark", fffe + "a", cpUTF32LE, false, Bytes({0xFE, 0xFF, 0, 0, 'a', 0, 0, 0}), true,
       false},
      {"UTF-16LE with mark", fffe + ffff + smile + "x", cpUTF16LE, true,
       Bytes({0xFF, 0xFE, 0xFE, 0xFF, 0xFF, 0xFF, 0x3D, 0xD8, 0x00, 0xDE, 'x', 0}), true, true},
      {"UTF-16BE with mark", fffe + ffff + smile + "x", cpUTF16BE, true,
       Bytes({0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xD8, 0x3D, 0xDE, 0x00, 0, 'x'}), true, true},
      {"UTF-16LE with U+0000", "a" + fffe + nul + ffff, cpUTF16LE, false, Bytes({'a', 0, 0xFE, 0xFF, 0, 0, 0xFF, 0xFF}),
       true, false},
      {"UTF-16BE", "a" + fffe + ffff + smile, cpUTF16BE, false,
       Bytes({0, 'a', 0xFF, 0xFE, 0xFF, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), true, false},
      {"UTF-16LE, U+FFFF first without mark", ffff + "a", cpUTF16LE, false, Bytes({0xFF, 0xFF, 'a', 0}), true, false},
      {"UTF-16LE, U+FFFE first without mark", fffe + fffe, cpUTF16LE, false, Bytes({'?', 0, 0xFE, 0xFF}), false, false},
      {"UTF-16BE, U+FFFE first without mark", fffe + "a", cpUTF16BE, false, Bytes({0, '?', 0, 'a'}), false, false},
      {"UTF-16LE, U+FFFE first with mark", fffe + "a", cpUTF16LE, true, Bytes({0xFF, 0xFE, 0xFE, 0xFF, 'a', 0}), true, true},
      {"UTF-7", fffe + ffff, cpUTF7, false, "+//7//w-", true, false},
      {"UTF-7 with mark", "a" + fffe, cpUTF7, true, "+/v8-a+//4-", true, true},
  };
  for (size_t chunk : {size_t{0}, size_t{1}}) {
    TextFilesChunkSizeForTests(chunk);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in chunks of " + std::to_string(chunk));
      const std::string saved = dir / "saved.txt";
      ASSERT_TRUE(SaveTextToFile(c.text, saved, c.enc, c.mark, false));
      EXPECT_EQ(Hex(ReadBytes(saved)), Hex(c.bytes));
      if (c.reads) {
        EXPECT_EQ(Hex(LoadTextFromFile(saved, c.enc)), Hex(c.text));
      }
      if (c.keeps) {
        std::string target;
        EXPECT_EQ(Convert(c.bytes, Options{}, target), fpsNotModified);
        EXPECT_EQ(Hex(ReadBytes(target)), Hex(c.bytes));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Content that cannot be converted
// ---------------------------------------------------------------------------

TEST_F(MorphexTest, MarkOnlyEncodingsPassThroughOrFail) {
  const std::string gb = Bytes({0x84, 0x31, 0x95, 0x33, 0x61, 0x0D, 0x0A, 0xD6, 0xD0});
  const std::string scsu = Bytes({0x0E, 0xFE, 0xFF, 0x41, 0x0A});
  const struct {
    const char* name;
    std::string source;
    Options options;
    TFileProcessStatus status;
  } cases[] = {
      {"GB-18030 kept", gb, {}, fpsNotModified},
      {"GB-18030 read as Windows-1252, kept", gb, {cpWindows1252, lbAutoDetect, cpKeep, bomKeep, lbKeep}, fpsNotModified},
      {"SCSU kept", scsu, {}, fpsNotModified},
      {"to UTF-8", gb, {cpAutoDetect, lbAutoDetect, cpUTF8, bomKeep, lbKeep}, fpsProcessingFailed},
      {"mark dropped", gb, {cpAutoDetect, lbAutoDetect, cpKeep, bomNo, lbKeep}, fpsProcessingFailed},
      {"line breaks to LF", gb, {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbLF}, fpsProcessingFailed},
      {"SCSU to UTF-16", scsu, {cpAutoDetect, lbAutoDetect, cpUTF16LE, bomKeep, lbKeep}, fpsProcessingFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string target;
    EXPECT_EQ(Convert(c.source, c.options, target), c.status);
    if (c.status == fpsNotModified) {
      EXPECT_TRUE(engine.WasWritten());
      EXPECT_EQ(Hex(ReadBytes(target)), Hex(c.source));
    } else {
      EXPECT_FALSE(engine.WasWritten());
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

TEST_F(MorphexTest, BinaryContentIsNeverWritten) {
  const struct {
    const char* name;
    std::string source;
    Options options;
  } cases[] = {
      {"control bytes, defaults", Bytes({0x61, 0x00, 0x01, 0x02, 0x1B, 0x0A}), {}},
      {"control bytes to UTF-8", Bytes({0x61, 0x00, 0x01, 0x02, 0x1B, 0x0A}), {cpAutoDetect, lbAutoDetect, cpUTF8, bomNo, lbLF}},
      {"escape in UTF-8", "\xC3\xA4 \x1B[0m\n", {}},
      {"UTF-16 with U+0001", U16(std::string("a\x01" "b", 3), false, true), {cpAutoDetect, lbAutoDetect, cpUTF8, bomKeep, lbKeep}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string target;
    EXPECT_EQ(Convert(c.source, c.options, target), fpsProcessingFailed);
    EXPECT_FALSE(engine.WasWritten());
    EXPECT_FALSE(fs::exists(target));
  }
}

// A guess without a mark that would replace units destroys the file's bytes:
// it is binary. Marked or forced encodings, and guesses that replace nothing,
// convert as before.
TEST_F(MorphexTest, GuessedEncodingThatReplacesUnitsIsBinary) {
  const Options toUTF8{cpAutoDetect, lbAutoDetect, cpUTF8, bomNo, lbKeep};
  const Options toLF{cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbLF};
  const std::string emoji = "a\xF0\x9F\x98\x81" "b\r\n";
  const struct {
    const char* name;
    std::string source;
    Options options;
    TFileProcessStatus status;
    std::string written;  // when status < 4
  } cases[] = {
      {"key ring, defaults", KeyringLikeBytes(), {}, fpsProcessingFailed, ""},
      {"key ring to UTF-8 with LF", KeyringLikeBytes(), {cpAutoDetect, lbAutoDetect, cpUTF8, bomNo, lbLF},
       fpsProcessingFailed, ""},
      {"UTF-16LE, lone low surrogate", U16("ab\r\n", false, false) + Bytes({0x41, 0xDC}) + U16("c", false, false),
       toUTF8, fpsProcessingFailed, ""},
      {"UTF-16BE, high surrogate at the end", U16("ab\n", true, false) + Bytes({0xD8, 0x3D}), toLF,
       fpsProcessingFailed, ""},
      {"UTF-16LE, odd last byte", U16("ab\r\n", false, false) + "x", toLF, fpsProcessingFailed, ""},
      {"UTF-32LE, value above U+10FFFF", U32("ab\n", false, false) + "AAAA", toUTF8, fpsProcessingFailed, ""},
      {"UTF-32BE, surrogate value", U32("ab\n", true, false) + Bytes({0, 0, 0xDC, 0x41}), toUTF8,
       fpsProcessingFailed, ""},
      {"UTF-32LE, cut-off last unit", U32("ab\n", false, false) + Bytes({'c', 0}), toUTF8, fpsProcessingFailed,
       ""},
      {"UTF-8, overlong", "a\xC0\xAF" "b\n", toLF, fpsProcessingFailed, ""},
      {"UTF-8, encoded surrogate", "a\xED\xA0\x80" "b\r\n", toLF, fpsProcessingFailed, ""},
      {"UTF-8, value above U+10FFFF, kept as it is", "a\xF4\x90\x80\x80" "b\n", {}, fpsProcessingFailed, ""},
      // Guesses that replace nothing.
      {"UTF-16LE with a pair", U16(emoji, false, false), toLF, fpsModified, U16("a\xF0\x9F\x98\x81" "b\n", false, false)},
      {"UTF-16BE to UTF-8", U16(kUmlautLines, true, false), toUTF8, fpsModified, kUmlautLines},
      {"UTF-32LE to UTF-8", U32(kUmlautLines, false, false), toUTF8, fpsModified, kUmlautLines},
      {"UTF-32BE with LF", U32(emoji, true, false), toLF, fpsModified, U32("a\xF0\x9F\x98\x81" "b\n", true, false)},
      {"UTF-16LE whose zeros look like UTF-32", U16("\xF0\x9F\x98\x80 a\n", false, false), toUTF8, fpsModified,
       "\xF0\x9F\x98\x80 a\n"},
      // A mark, or an encoding the user chose, is no guess.
      {"UTF-32LE with mark, value above U+10FFFF", U32("a", false, true) + "AAAA", toUTF8, fpsModified, "a?"},
      {"UTF-16LE with mark, lone surrogate", U16("a", false, true) + Bytes({0x41, 0xDC}), toUTF8, fpsModified, "a"},
      {"UTF-16LE read as chosen, lone surrogate", U16("ab", false, false) + Bytes({0x41, 0xDC}),
       {cpUTF16LE, lbAutoDetect, cpUTF8, bomNo, lbKeep}, fpsModified, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string target;
    EXPECT_EQ(Convert(c.source, c.options, target), c.status);
    if (c.status >= fpsError) {
      EXPECT_FALSE(engine.WasWritten());
      EXPECT_FALSE(fs::exists(target));
    } else {
      EXPECT_EQ(Hex(ReadBytes(target)), Hex(c.written));
    }
  }
  // In place, the key ring stays as it was.
  const std::string ring = dir.File("trusted.gpg", KeyringLikeBytes());
  Apply(engine, {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbLF});
  ASSERT_TRUE(engine.LoadFile(ring));
  EXPECT_EQ(engine.SaveFile(ring), fpsProcessingFailed);
  EXPECT_EQ(ReadBytes(ring), KeyringLikeBytes());
}

// Links: only the source converted in place is written through its link,
// under the link rule; a link at any other target is replaced; a source
// swapped after it was loaded is not written.
TEST_F(MorphexTest, WritesGoThroughALinkOnlyForTheSourceInPlace) {
  const struct {
    const char* what;
    int kind;  // 0 own source link in place, 1 searched link leading outside, 2 link at another target,
               // 3 source swapped for a link after loading, 4 split part at a link
    TFileProcessStatus status;
    TSafeWriteRefusal refusal;
  } cases[] = {
      {"own source link in place", 0, fpsModified, TSafeWriteRefusal::None},
      {"searched source link leading outside", 1, fpsSavingFailed, TSafeWriteRefusal::LinkOutside},
      {"link at another target", 2, fpsModified, TSafeWriteRefusal::None},
      {"source swapped for a link after loading", 3, fpsSavingFailed, TSafeWriteRefusal::Changed},
      {"split part at a link", 4, fpsModified, TSafeWriteRefusal::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string victim = d.File("outside/t.txt", "a\r\nb\r\n");
    const std::string real = d.File("tree/real.txt", "a\r\nb\r\n");
    const std::string link = d / "tree/link.txt";
    fs::create_symlink(c.kind == 0 ? "real.txt" : "../outside/t.txt", link);
    TMorphexObj e;
    e.LineBreakWrite = lbLF;
    e.ActionFileSplit = c.kind == 4;
    e.FileSplitText = "#";
    e.SourceSearchedFolder = c.kind == 1 ? d / "tree" : "";
    const std::string source = c.kind <= 1 ? link : real;
    ASSERT_TRUE(e.LoadFile(source));
    std::string target = source;
    if (c.kind == 2) target = link;
    if (c.kind == 3) {
      fs::remove(real);
      fs::create_symlink(victim, real);
    }
    if (c.kind == 4) {
      fs::create_symlink(victim, d / "tree/part1.txt");
      target = d / "tree/part.txt";
    }
    EXPECT_EQ(e.SaveFile(target), c.status);
    EXPECT_EQ(e.LastWriteReport().Refusal, c.refusal);
    EXPECT_EQ(ReadBytes(victim), "a\r\nb\r\n");
    EXPECT_EQ(ReadBytes(real), c.kind == 0 ? "a\nb\n" : "a\r\nb\r\n");
    if (c.kind == 2) {
      EXPECT_FALSE(fs::is_symlink(link));
      EXPECT_EQ(ReadBytes(link), "a\nb\n");
    }
    if (c.kind == 4) {  // the part is trimmed
      EXPECT_EQ(ReadBytes(d / "tree/part1.txt"), "a\nb");
    }
    if (c.kind != 2) {
      EXPECT_TRUE(fs::is_symlink(link));
    }
  }
}

TEST_F(MorphexTest, BinarySourceInPlaceStaysAsItWas) {
  const std::string bytes = Bytes({0x00, 0x01, 0x0D, 0x0A, 0x02});
  const std::string src = dir.File("bin.dat", bytes);
  engine.LineBreakWrite = lbLF;
  ASSERT_TRUE(engine.LoadFile(src));
  EXPECT_EQ(engine.SaveFile(src), fpsProcessingFailed);
  EXPECT_EQ(ReadBytes(src), bytes);
}

// ---------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------

TEST_F(MorphexTest, MissingSourceChangesNothing) {
  const std::string src = dir.File("a.txt", "\xEF\xBB\xBFkept\r\n");
  ASSERT_TRUE(engine.LoadFile(src));
  for (const std::string& name : {dir / "missing.txt", dir.Folder("folder"), std::string(), dir / "a.txt/x"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(engine.LoadFile(name));
    EXPECT_EQ(engine.FileName, src);
    EXPECT_EQ(engine.LoadedText, "kept\r\n");
    EXPECT_EQ(engine.DetectedCodePage, cpUTF8BOM);
    EXPECT_EQ(engine.DetectedLineBreak, lbCRLF);
  }
}

TEST_F(MorphexTest, SourceOverTheLoadingCapFails) {
  // A sparse file with a UTF-16 mark: detection stops at the mark, loading
  // refuses the size before reading anything.
  const std::string src = dir.File("huge.txt", Bytes({0xFF, 0xFE, 0x61, 0x00}));
  if (::truncate(src.c_str(), kMaxTextFileLoadSize + 2) != 0) GTEST_SKIP() << "no sparse files here";
  const std::string target = dir / "out.txt";
  dir.File("out.txt", "old");
  ASSERT_TRUE(engine.LoadFile(dir.File("small.txt", "small")));
  EXPECT_FALSE(engine.LoadFile(src));
  EXPECT_TRUE(engine.LoadedText.empty());
  // Nothing of the failed file, nor of the one before, may be written.
  EXPECT_EQ(engine.SaveFile(target), fpsLoadingFailed);
  EXPECT_FALSE(engine.WasWritten());
  EXPECT_EQ(ReadBytes(target), "old");
}

TEST_F(MorphexTest, UnreadableSourceFails) {
  // A regular file whose reads fail with an I/O error, whoever reads it.
  const std::string src = "/proc/self/mem";
  struct stat st;
  if (::stat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) GTEST_SKIP() << "no /proc";
  EXPECT_FALSE(engine.LoadFile(src));
  EXPECT_EQ(engine.SaveFile(dir / "out.txt"), fpsLoadingFailed);
  EXPECT_FALSE(fs::exists(dir / "out.txt"));
}

// A load takes what it records of its source from what the link-rule walk
// opened or looked at, never from a look of its own by name, which would
// follow another user's link: run as an ordinary user whose every look at a
// name ends the process, loads of a file behind another user's link and of
// a file the user may not read fail for their reasons, for a text of its
// own and for joining, and a readable file is joined.
TEST_F(MorphexTest, LoadsLookAtNoSourceByName) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's link and to switch user";
  if (kAuditArch == 0) GTEST_SKIP() << "no system-call filter for this processor";
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const std::string closed = dir.File("root/closed.txt", "closed\n");
  ASSERT_EQ(::chmod(closed.c_str(), 0600), 0);
  const std::string readable = dir.File("root/readable.txt", "readable\n");
  ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(dir.Folder("shared").c_str(), 01777), 0);
  const std::string link = dir / "shared/closed.txt";
  fs::create_symlink(closed, link);
  ASSERT_EQ(::lchown(link.c_str(), kThirdUser, kThirdUser), 0);
  const std::optional<std::string> answers = AsUser(kOtherUser, [&] {
    TMorphexObj e;
    // Loaded once before the filter: what a first load sets up is set up.
    if (!e.LoadFile(readable)) return std::string("cannot load before the filter");
    if (!EndAtLooksByName()) return std::string("no filter");
    std::string out;
    for (const bool join : {false, true}) {
      e.ActionFilesJoin = join;
      for (const std::string& path : {link, closed, readable}) {
        const bool loaded = e.LoadFile(path);
        out += (join ? "join " : "") + path + ": " + (loaded ? "loaded" : "not loaded");
        if (!e.LastReadReport().Path.empty())
          out += ", refused " + e.LastReadReport().Path;
        else if (e.LastLoadError() != 0)
          out += std::string(", ") + std::strerror(e.LastLoadError());
        out += "\n";
      }
    }
    return out;
  });
  if (!answers) GTEST_SKIP() << "cannot switch to user " << kOtherUser;
  EXPECT_EQ(*answers, link + ": not loaded, refused " + link + "\n" +  //
                          closed + ": not loaded, Permission denied\n" +  //
                          readable + ": loaded\n" +                       //
                          "join " + link + ": not loaded, refused " + link + "\n" +
                          "join " + closed + ": not loaded, Permission denied\n" +  //
                          "join " + readable + ": loaded\n");
}

TEST_F(MorphexTest, UnwritableTargetGivesSavingFailed) {
  const std::string src = dir.File("a.txt", "a\n");
  const std::string notAFolder = dir.File("plain", "x");
  ASSERT_TRUE(engine.LoadFile(src));
  for (const std::string& target : {notAFolder + "/t.txt", dir.Folder("isfolder"), std::string()}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(engine.SaveFile(target), fpsSavingFailed);
    EXPECT_FALSE(engine.WasWritten());
  }
  EXPECT_EQ(ReadBytes(notAFolder), "x");
}

TEST_F(MorphexTest, FailureWhileWritingKeepsTheOldTarget) {
  const std::string src = dir.File("src/a.txt", std::string(5000, 'a') + "\r\n");
  const std::string target = dir.File("dst/t.txt", "old content");
  engine.LineBreakWrite = lbLF;
  ASSERT_TRUE(engine.LoadFile(src));
  SafeFileFailWritesAfter(100);
  EXPECT_EQ(engine.SaveFile(target), fpsSavingFailed);
  SafeFileFailWritesAfter(-1);
  EXPECT_FALSE(engine.WasWritten());
  EXPECT_EQ(ReadBytes(target), "old content");
  EXPECT_EQ(EntriesIn(dir / "dst"), 1u);  // no temporary file left behind

  // In place, the source survives the same way.
  ASSERT_TRUE(engine.LoadFile(src));
  SafeFileFailWritesAfter(10);
  EXPECT_EQ(engine.SaveFile(src), fpsSavingFailed);
  SafeFileFailWritesAfter(-1);
  EXPECT_EQ(ReadBytes(src), std::string(5000, 'a') + "\r\n");
}

// ---------------------------------------------------------------------------
// Reuse
// ---------------------------------------------------------------------------

TEST_F(MorphexTest, ReusedEngineKeepsNoStateOfThePreviousFile) {
  const std::string first = dir.File("first.txt", U16("\xC3\xA4\r\nb", true, true));
  const std::string second = dir.File("second.txt", "plain\nlf\n");
  Apply(engine, {cpAutoDetect, lbAutoDetect, cpUTF8, bomNo, lbLF});
  ASSERT_TRUE(engine.LoadFile(first));
  EXPECT_EQ(engine.SaveFile(dir / "first.out"), fpsModified);
  EXPECT_EQ(ReadBytes(dir / "first.out"), "\xC3\xA4\nb");

  Apply(engine, Options{});
  ASSERT_TRUE(engine.LoadFile(second));
  EXPECT_EQ(engine.FileName, second);
  EXPECT_EQ(engine.DetectedCodePage, cpASCII);
  EXPECT_FALSE(engine.DetectedBOM);
  EXPECT_EQ(engine.DetectedLineBreak, lbLF);
  EXPECT_EQ(engine.CurrentText, "plain\nlf\n");
  EXPECT_EQ(engine.SaveFile(dir / "second.out"), fpsNotModified);
  EXPECT_EQ(ReadBytes(dir / "second.out"), "plain\nlf\n");

  // And after a failed load, the next one works as usual.
  const std::string huge = dir.File("huge.txt", Bytes({0xFF, 0xFE}));
  if (::truncate(huge.c_str(), kMaxTextFileLoadSize + 2) == 0) {
    EXPECT_FALSE(engine.LoadFile(huge));
  }
  ASSERT_TRUE(engine.LoadFile(first));
  EXPECT_EQ(engine.SaveFile(dir / "third.out"), fpsNotModified);
  EXPECT_EQ(Hex(ReadBytes(dir / "third.out")), Hex(ReadBytes(first)));
}

// One engine keeps its buffers from file to file. Whatever the previous file
// left in them (a longer text, another encoding, room to grow), each file must
// come out as a fresh engine writes it: same bytes, status and detection.
TEST_F(MorphexTest, OneEngineOverManyFilesWritesWhatFreshEnginesWrite) {
  std::mt19937 rng(8128);
  const std::string line = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC line of text \xF0\x9F\x98\x81 end";
  struct Source {
    std::string name, bytes;
  };
  std::vector<Source> sources;
  // Sizes from empty to many read chunks, in mixed order, in every encoding
  // family and line break.
  TextFilesChunkSizeForTests(4096);
  const size_t sizes[] = {0, 1, 3, 40, 5000, 60000, 200, 17000, 2, 30000, 10};
  int n = 0;
  for (size_t size : sizes) {
    for (int kind = 0; kind < 7; ++kind, ++n) {
      std::string text;
      const char* breaks[] = {"\r\n", "\n", "\r"};
      const char* br = breaks[rng() % 3];
      while (text.size() < size) (text += line.substr(0, rng() % line.size())) += br;
      text.resize(std::min(text.size(), size));
      std::string bytes;
      switch (kind) {
        case 0: bytes = text; break;
        case 1: bytes = "\xEF\xBB\xBF" + text; break;
        case 2: bytes = U16(text, false, rng() % 2); break;
        case 3: bytes = U16(text, true, true); break;
        case 4: bytes = U32(text, false, true); break;
        case 5: bytes = UTF8ToSingleByte(text, cpWindows1252); break;
        default: {
          const std::string p = dir / "utf7.tmp";
          ASSERT_TRUE(SaveTextToFile(text, p, cpUTF7, true, false));
          bytes = ReadBytes(p);
        }
      }
      sources.push_back({dir.File("src" + std::to_string(n) + ".txt", bytes), bytes});
    }
  }
  const Options options[] = {{},
                             {cpAutoDetect, lbAutoDetect, cpUTF8, bomNo, lbLF},
                             {cpAutoDetect, lbAutoDetect, cpUTF16LE, bomYes, lbCRLF},
                             {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbCR},
                             {cpAutoDetect, lbAutoDetect, cpWindows1252, bomKeep, lbKeep},
                             {cpAutoDetect, lbAutoDetect, cpUTF32BE, bomYes, lbLF},
                             {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbKeep, true}};
  TMorphexObj reused;
  for (size_t i = 0; i < sources.size(); ++i) {
    const Options& o = options[i % (sizeof options / sizeof options[0])];
    SCOPED_TRACE(sources[i].name + " options " + std::to_string(i % 7));
    Apply(reused, o);
    ASSERT_TRUE(reused.LoadFile(sources[i].name));
    const std::string a = dir / "a.out", b = dir / "b.out";
    fs::remove(a);
    fs::remove(b);
    const TFileProcessStatus sa = reused.SaveFile(a);
    TMorphexObj fresh;
    Apply(fresh, o);
    ASSERT_TRUE(fresh.LoadFile(sources[i].name));
    const TFileProcessStatus sb = fresh.SaveFile(b);
    EXPECT_EQ(sa, sb);
    EXPECT_EQ(reused.DetectedCodePage, fresh.DetectedCodePage);
    EXPECT_EQ(reused.DetectedBOM, fresh.DetectedBOM);
    EXPECT_EQ(reused.DetectedLineBreak, fresh.DetectedLineBreak);
    EXPECT_EQ(reused.WasWritten(), fresh.WasWritten());
    EXPECT_TRUE(reused.LoadedText == fresh.LoadedText);
    EXPECT_TRUE(reused.CurrentText == fresh.CurrentText);
    EXPECT_TRUE(ReadBytes(a) == ReadBytes(b));
  }
}

// ---------------------------------------------------------------------------
// Representations
// ---------------------------------------------------------------------------

TEST_F(MorphexTest, LinesAreSplitAtTheReadBreakAndJoinedWithTheWriteBreak) {
  const std::string src = dir.File("a.txt", "one\r\ntwo\r\n");
  ASSERT_TRUE(engine.LoadFile(src));
  engine.LineBreakWrite = lbCR;
  EXPECT_EQ(engine.GetReadLineBreakString(), "\r\n");
  EXPECT_EQ(engine.GetWriteLineBreakString(), "\r");
  ASSERT_TRUE(engine.SetMode(tmLines));
  EXPECT_EQ(engine.Lines, (TStrArray{"one", "two", ""}));
  ASSERT_TRUE(engine.SetMode(tmPlainText));
  EXPECT_EQ(engine.CurrentText, "one\rtwo\r");
  EXPECT_EQ(engine.TextMode, tmPlainText);
  // A table reads every CR and LF as a line end and writes its lines with
  // the read break.
  ASSERT_TRUE(engine.SetMode(tmCSV));
  EXPECT_EQ(engine.DocCSV.Lines.ToArray(), (TStrArray2D{{"one"}, {"two"}}));
  ASSERT_TRUE(engine.SetMode(tmPlainText));
  EXPECT_EQ(engine.CurrentText, "one\r\ntwo\r\n");
}

TEST_F(MorphexTest, LineBreakStringsFollowTheOptions) {
  const std::string src = dir.File("a.txt", "x\ny");
  ASSERT_TRUE(engine.LoadFile(src));
  const struct {
    uint32_t read, write;
    const char* readStr;
    const char* writeStr;
  } cases[] = {
      {lbAutoDetect, lbKeep, "\n", "\n"},
      {lbCR, lbLF, "\r", "\n"},
      {lbSystem, lbSystem, "\n", "\n"},
      {lbNone, lbAutoDetect, "\r\n", "\r\n"},
      {lbLS, lbNEL, "\xE2\x80\xA8", "\xC2\x85"},
  };
  for (const auto& c : cases) {
    engine.LineBreakRead = c.read;
    engine.LineBreakWrite = c.write;
    EXPECT_EQ(engine.GetReadLineBreakString(), c.readStr) << c.read;
    EXPECT_EQ(engine.GetWriteLineBreakString(), c.writeStr) << c.write;
  }
}

TEST_F(MorphexTest, IndexOfLineContaining) {
  const std::string src = dir.File("a.txt", "alpha\nBeta\nbeta gamma\n");
  ASSERT_TRUE(engine.LoadFile(src));
  EXPECT_EQ(engine.IndexOfLineContaining("beta"), 2);
  EXPECT_EQ(engine.TextMode, tmLines);
  EXPECT_EQ(engine.IndexOfLineContaining("a"), 0);
  EXPECT_EQ(engine.IndexOfLineContaining("delta"), -1);
  EXPECT_EQ(engine.IndexOfLineContaining(""), -1);
}

// The one-pass conversion must give exactly what splitting at the read break
// and joining with the write break gives.
TEST_F(MorphexTest, LineBreakConversionEqualsSplitAndJoin) {
  std::mt19937 rng(12345);
  const char* pieces[] = {"\r", "\n", "\r\n", "a", "bc", "\xE2\x80\xA8", "\xC2\x85", ""};
  const uint32_t kinds[] = {lbCRLF, 10, 13, lbLS, lbNEL, 4};
  const std::string src = dir / "r.txt";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) text += pieces[rng() % 8];
    ASSERT_TRUE(SaveTextToFile(text, src, cpUTF8, false, false));
    const uint32_t read = rng() % 3 == 0 ? 2u : kinds[rng() % 6];
    const uint32_t write = kinds[rng() % 6];
    SCOPED_TRACE(Hex(text) + " read " + std::to_string(read) + " write " + std::to_string(write));

    TMorphexObj a;
    a.LineBreakRead = read;
    a.LineBreakWrite = write;
    ASSERT_TRUE(a.LoadFile(src));
    // Without room to grow, the text is rebuilt instead of moved in place.
    TMorphexObj tight;
    tight.LineBreakRead = read;
    tight.LineBreakWrite = write;
    ASSERT_TRUE(tight.LoadFile(src));
    tight.CurrentText.shrink_to_fit();
    a.ConvertLineBreaks();
    tight.ConvertLineBreaks();
    EXPECT_EQ(a.TextMode, tmPlainText);
    EXPECT_EQ(Hex(tight.CurrentText), Hex(a.CurrentText));

    TMorphexObj b;
    b.LineBreakRead = read;
    b.LineBreakWrite = write;
    ASSERT_TRUE(b.LoadFile(src));
    std::string expected = b.CurrentText;
    if (static_cast<TLineBreakID>(write) != b.DetectedLineBreak) {
      b.SetMode(tmLines);
      b.SetMode(tmPlainText);
      expected = b.CurrentText;
    }
    EXPECT_EQ(Hex(a.CurrentText), Hex(expected));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Memory a conversion holds
// ---------------------------------------------------------------------------

// What a run counts for a file before its load covers what it counts once
// the file is loaded, which covers the texts the conversion ends with: for
// texts that grow when decoded (an 8-bit code page, UTF-16), line breaks
// that shrink, grow in place or grow into a new text, and bytes passed
// through after a read in another encoding.
TEST_F(MorphexTest, WhatAConversionHoldsIsBoundedBeforeAndAfterItsLoad) {
  std::string longLines, euros;
  for (int i = 0; i < 1000; ++i) longLines += std::string(60, 'x') + "\n";
  for (int i = 0; i < 1000; ++i) euros += "\x80\x80\x80\x80\x80\x80\r\n";
  const struct {
    const char* name;
    std::string source;
    Options options;
  } cases[] = {
      {"CR LF to LF", std::string(3000, 'a') + "\r\n", {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbLF}},
      {"LF to CR LF in place", longLines, {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbCRLF}},
      {"LF to LS in a new text", std::string(4000, '\n'), {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbLS}},
      {"LF to CR LF, read as UTF-8", longLines, {cpUTF8, lbLF, cpKeep, bomKeep, lbCRLF}},
      {"Windows-1252 guessed", euros, {cpAutoDetect, lbAutoDetect, cpUTF8, bomKeep, lbKeep}},
      {"Windows-1252 read", euros, {cpWindows1252, lbAutoDetect, cpUTF16LE, bomKeep, lbLF}},
      {"UTF-16 with a mark", U16(std::string(3000, 'u') + "\n", false, true), {}},
      {"GB-18030 read as Windows-1252, kept",
       Bytes({0x84, 0x31, 0x95, 0x33}) + std::string(3000, 'g'),
       {cpWindows1252, lbAutoDetect, cpKeep, bomKeep, lbKeep}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Apply(engine, c.options);
    const uint64_t before = engine.ConversionMemoryBound(c.source.size());
    const std::string src = dir.File("src.txt", c.source);
    ASSERT_TRUE(engine.LoadFile(src));
    const uint64_t loaded = engine.LoadedConversionMemoryBound();
    EXPECT_LE(loaded, before);
    EXPECT_LT(engine.ConversionMemoryBound(0), loaded);  // the text counts
    EXPECT_LT(engine.SaveFile(dir / "out.txt"), fpsError);
    EXPECT_LE(engine.LoadedText.size() + engine.CurrentText.size(), loaded);
  }
}

// The file named here grows by kGrowth zero bytes once the first read of a
// load has returned (TReadOnlyFile's read hook; plain globals).
std::string gGrowing;
constexpr off_t kGrowth = off_t{1} << 20;
void GrowOnFirstRead(uint64_t, size_t) {
  if (gGrowing.empty()) return;
  struct stat st{};
  if (::stat(gGrowing.c_str(), &st) == 0) (void)::truncate(gGrowing.c_str(), st.st_size + kGrowth);
  gGrowing.clear();
}

// A file that grows while it is loaded is converted as it was at its open:
// nothing past the size that open found is read, also where its bytes are
// read again to be passed through; that size is what OnSourceOpened is told.
TEST_F(MorphexTest, AFileGrownWhileItIsLoadedIsConvertedAsItWasAtItsOpen) {
  std::string lines;
  while (lines.size() < (200 << 10)) lines += "a line of text, read in more than one piece\r\n";
  const struct {
    const char* name;
    std::string source;
    Options options;
  } cases[] = {
      {"guessed, to LF", lines, {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbLF}},
      {"UTF-16 with a mark, to UTF-8", U16(lines, false, true), {cpAutoDetect, lbAutoDetect, cpUTF8, bomNo, lbKeep}},
      {"read as Windows-1252", lines, {cpWindows1252, lbAutoDetect, cpUTF8, bomNo, lbLF}},
      {"GB-18030 read as Windows-1252, passed through",
       Bytes({0x84, 0x31, 0x95, 0x33}) + lines, {cpWindows1252, lbAutoDetect, cpKeep, bomKeep, lbKeep}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // What the file converts to as it is.
    std::string expected;
    ASSERT_LT(Convert(c.source, c.options, expected), fpsError);
    expected = ReadBytes(expected);
    const std::string src = dir.File("src.txt", c.source);
    const std::string target = dir / "grown-out.txt";
    uint64_t told = 0;
    engine.OnSourceOpened = [&](uint64_t AOpened) {
      told = AOpened;
      return true;
    };
    gGrowing = src;
    ReadOnlyFileOnReadForTests(GrowOnFirstRead);
    const bool loaded = engine.LoadFile(src);
    ReadOnlyFileOnReadForTests(nullptr);
    engine.OnSourceOpened = nullptr;
    ASSERT_TRUE(gGrowing.empty()) << "nothing was read";
    ASSERT_TRUE(loaded);
    EXPECT_EQ(fs::file_size(src), c.source.size() + kGrowth);
    EXPECT_EQ(told, c.source.size());
    // (Bytes passed through differ from the grown file now: written.)
    EXPECT_LT(engine.SaveFile(target), fpsError);
    EXPECT_TRUE(ReadBytes(target) == expected);
  }
}

// A source empty at its open and filled right after (as the system's files
// in /proc say they are empty) is read to its end, in join mode too, as far
// as OnSourceGrowing lets it, asked before each chunk: refused, the load
// fails as one that grew, and nothing of it is held or saved. Without the
// hook it is read whole, as any file.
TEST_F(MorphexTest, ASourceEmptyAtItsOpenGrowsOnlyAsFarAsOnSourceGrowingLets) {
  TextFilesChunkSizeForTests(16 << 10);
  std::string lines;
  while (lines.size() < (100 << 10)) lines += "a line of text\r\n";
  // What the same bytes, opened at their size, convert to.
  std::string expected;
  ASSERT_EQ(Convert(lines, {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbLF}, expected), fpsModified);
  expected = ReadBytes(expected);
  enum TLet { Everything, Half, NoHook };
  for (const bool join : {false, true}) {
    // One engine for each mode: a joined text reserves much address space.
    TMorphexObj e;
    Apply(e, {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbLF});
    e.ActionFilesJoin = join;
    for (const TLet let : {Everything, Half, NoHook}) {
      SCOPED_TRACE(testing::Message() << (join ? "joined, " : "") << "let " << let);
      std::vector<uint64_t> asked;
      e.OnSourceGrowing = nullptr;
      if (let != NoHook)
        e.OnSourceGrowing = [&](uint64_t ARead) {
          asked.push_back(ARead);
          return let == Everything || ARead <= lines.size() / 2;
        };
      const std::string src = dir / "grown.txt", target = dir / "grown-out.txt";
      fs::remove(target);
      bool loaded = false;
      {
        TGrowAtOpen grow(src, lines);
        loaded = e.LoadFile(src);
      }
      EXPECT_EQ(asked.empty(), let == NoHook);
      for (size_t i = 1; i < asked.size(); ++i) EXPECT_EQ(asked[i] - asked[i - 1], size_t{16} << 10);
      EXPECT_EQ(e.LastLoadGrew(), let == Half);
      if (let == Half) {
        EXPECT_FALSE(loaded);
        EXPECT_EQ(e.LastLoadError(), EFBIG);
        EXPECT_TRUE(e.LoadedText.empty());
        EXPECT_EQ(e.SaveFile(target), fpsLoadingFailed);
        EXPECT_FALSE(fs::exists(target));
        continue;
      }
      ASSERT_TRUE(loaded);
      EXPECT_TRUE(e.LoadedText == lines);
      if (!join) {
        EXPECT_EQ(e.SaveFile(target), fpsModified);
        EXPECT_EQ(ReadBytes(target), expected);
      }
    }
  }
}

// An unchanged text is compared with its source's bytes, read again chunk
// by chunk: saved only where it changed (before anything is written), or
// as it is written. Such a reading ends one chunk after the stop check of
// its thread asks it to (Cancel, a stop signal): nothing is written, no
// temporary file is left, and the save says it was stopped. Unasked, the
// same saves find the text unchanged.
TEST_F(MorphexTest, ASourceReadAgainToCompareEndsWhereTheStopCheckAsks) {
  std::string lines;
  while (lines.size() < (6 << 20)) lines += "a line of text\n";
  const std::string src = dir.File("long.txt", lines), target = dir / "out.txt";
  for (const bool onlyIfChanged : {true, false}) {
    SCOPED_TRACE(onlyIfChanged ? "saved only where it changed" : "compared as it is written");
    TMorphexObj e;
    Apply(e, {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, lbKeep});
    e.SaveOnlyIfChanged = onlyIfChanged;
    ASSERT_TRUE(e.LoadFile(src));
    bool stop = false;
    {
      const TReadCounter reads([&] { stop = true; }, uint64_t{1} << 20);
      const TReadStopCheck check([&] { return stop; });
      EXPECT_EQ(e.SaveFile(target), fpsSavingFailed);
      EXPECT_TRUE(reads.Acted());
      EXPECT_EQ(reads.LaterReadsPast(), 0u) << "read on";
    }
    EXPECT_TRUE(e.LastSaveStopped());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    EXPECT_EQ(e.SaveFile(target), fpsNotModified);
    EXPECT_FALSE(e.LastSaveStopped());
    EXPECT_EQ(fs::exists(target), !onlyIfChanged);
    fs::remove(target);
  }
}

// A conversion in memory or a write stopped by the work stop check of its
// thread (Cancel, a stop signal) at any of its passes writes nothing and
// leaves no temporary file, and the save says it was stopped; the text it
// left half converted is not what the next save writes: that one converts
// again from the loaded text.
TEST_F(MorphexTest, AConversionStoppedInMemoryWritesNothingAndTheNextSaveConvertsAgain) {
  const struct {
    const char* What;
    TMorphexPass Pass;
    TLineBreakID From, To;
    bool Step;
    const char* Line;
    bool Moved;  // stopped once the breaks counted are being moved
  } cases[] = {
      {"binary test", TMorphexPass::BinaryTest, lbLF, lbCRLF, false, "a line of a long file", false},
      {"a transformation step", TMorphexPass::Steps, lbCRLF, lbLF, true, "a line of a long file", false},
      {"line breaks counted", TMorphexPass::LineBreaks, lbLF, lbCRLF, false, "a line of a long file", false},
      {"line breaks grown in place", TMorphexPass::LineBreaks, lbLF, lbCRLF, false, "a line of a long file", true},
      // Short lines grow past the room reserved at the load.
      {"line breaks grown into a new text", TMorphexPass::LineBreaks, lbCR, lbCRLF, false, "ab", true},
      {"line breaks shrunk", TMorphexPass::LineBreaks, lbCRLF, lbLF, false, "a line of a long file", false},
      {"write", TMorphexPass::Write, lbLF, lbCRLF, false, "a line of a long file", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string from = LineBreakToString(c.From), to = LineBreakToString(c.To);
    const std::string text = LongText(size_t{10} << 20, from, c.Line);
    const std::string src = dir.File("long.txt", text), target = dir / "out.txt";
    TMorphexObj e;
    Apply(e, {cpAutoDetect, lbAutoDetect, cpKeep, bomKeep, static_cast<uint32_t>(c.To)});
    e.ActionTextAppend = c.Step;
    e.TextAppendText = "end";
    ASSERT_TRUE(e.LoadFile(src));
    bool stop = false;
    {
      const TPassStop at(c.Pass, [&] { stop = true; }, true,
                         c.Moved ? text.size() + kWorkStopCheckBytes : kWorkStopCheckBytes);
      const TWorkStopCheck check([&] { return stop; });
      EXPECT_GE(e.SaveFile(target), fpsError);
      EXPECT_TRUE(at.Heard());
      EXPECT_LE(at.LaterNotes(), c.Pass == TMorphexPass::Write ? int(kWorkStopCheckBytes >> 20) : 0)
          << "converted on";
    }
    EXPECT_TRUE(e.LastSaveStopped());
    EXPECT_FALSE(e.WasWritten());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    EXPECT_EQ(e.SaveFile(target), fpsModified);
    EXPECT_FALSE(e.LastSaveStopped());
    std::string expected;
    expected.reserve(2 * text.size());
    for (size_t i = 0, lines = text.size() / (c.Line + from).size(); i < lines; ++i) expected += c.Line + to;
    if (c.Step) expected += "end";
    EXPECT_TRUE(ReadBytes(target) == expected) << "not the text converted whole";
    fs::remove(target);
  }
}

// A large loaded text is given back at once, and nothing of it can be
// saved afterwards; a small one stays.
TEST_F(MorphexTest, LargeTextsAreGivenBackOnRequest) {
  const std::string large = dir.File("large.txt", "text\n");
  fs::resize_file(large, kMaxRetainedTextBuffer + 4096);
  const std::string small = dir.File("small.txt", "text\r\n");
  engine.LineBreakWrite = lbLF;
  ASSERT_TRUE(engine.LoadFile(large));
  ASSERT_GT(engine.LoadedText.capacity(), kMaxRetainedTextBuffer);
  engine.ReleaseLargeTexts();
  EXPECT_LE(engine.LoadedText.capacity(), kMaxRetainedTextBuffer);
  EXPECT_LE(engine.CurrentText.capacity(), kMaxRetainedTextBuffer);
  EXPECT_EQ(engine.SaveFile(dir / "large-out.txt"), fpsLoadingFailed);
  EXPECT_FALSE(fs::exists(dir / "large-out.txt"));
  ASSERT_TRUE(engine.LoadFile(small));
  engine.ReleaseLargeTexts();
  EXPECT_EQ(engine.SaveFile(dir / "small-out.txt"), fpsModified);
  EXPECT_EQ(ReadBytes(dir / "small-out.txt"), "text\n");
}
