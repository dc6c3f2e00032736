/*
 * Checks the in-memory cursor and the file reader that delivers bytes in pieces. For the cursor
 * the central rule is that a failure sticks: a read that does not fit returns zero or empty text,
 * and later reads fail too, so a parser may check once at the end. For the file reader the tests
 * keep a short read at the end of the file apart from a real input error.
 */
#include "fileinfo/common/ByteCursor.h"

#include <gtest/gtest.h>

#include "tests/common/TempDir.h"

TEST(ByteCursorTest, ReadsIntegersInBothByteOrders) {
  const std::string b = Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
  struct Case {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers and one table can
    // hold every read. The bytes all differ, which makes a swapped order visible.
    uint64_t (*read)(TByteCursor&);
    uint64_t expected;
    size_t pos;
  } cases[] = {
      {"U8", [](TByteCursor& c) -> uint64_t { return c.U8(); }, 0x01, 1},
      {"U16LE", [](TByteCursor& c) -> uint64_t { return c.U16LE(); }, 0x0201, 2},
      {"U16BE", [](TByteCursor& c) -> uint64_t { return c.U16BE(); }, 0x0102, 2},
      {"U24BE", [](TByteCursor& c) -> uint64_t { return c.U24BE(); }, 0x010203, 3},
      {"U32LE", [](TByteCursor& c) -> uint64_t { return c.U32LE(); }, 0x04030201, 4},
      {"U32BE", [](TByteCursor& c) -> uint64_t { return c.U32BE(); }, 0x01020304, 4},
      {"U64LE", [](TByteCursor& c) -> uint64_t { return c.U64LE(); }, 0x0807060504030201ull, 8},
      {"U64BE", [](TByteCursor& c) -> uint64_t { return c.U64BE(); }, 0x0102030405060708ull, 8},
      {"Synchsafe32", [](TByteCursor& c) -> uint64_t { return c.Synchsafe32(); }, (1u << 21) | (2u << 14) | (3u << 7) | 4u, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TByteCursor cur(b);
    EXPECT_EQ(c.read(cur), c.expected);
    EXPECT_FALSE(cur.Failed());
    EXPECT_EQ(cur.Pos(), c.pos);
    // The same read on too few bytes fails and gives 0.
    TByteCursor shortCur(std::string_view(b).substr(0, c.pos - 1));
    EXPECT_EQ(c.read(shortCur), 0u);
    EXPECT_TRUE(shortCur.Failed());
  }
}

TEST(ByteCursorTest, ReadPastTheEndFailsAndStaysFailed) {
  TByteCursor c(std::string_view("abcdef"));
  c.Skip(4);
  EXPECT_EQ(c.Take(3), "");  // 2 left
  EXPECT_TRUE(c.Failed());
  EXPECT_EQ(c.Pos(), 4u);  // where it stopped
  // Two bytes remain behind position 4, but a failed cursor reports none, so loops that run on
  // Left() end.
  EXPECT_EQ(c.Left(), 0u);
  EXPECT_EQ(c.U8(), 0u);  // later reads that would fit still fail
  EXPECT_FALSE(c.Peek("e"));
}

TEST(ByteCursorTest, HugeCountsFailWithoutOverflow) {
  // 7 is just past the six bytes. With the largest value, position 2 plus n would wrap round to 1
  // and look valid, so the check cannot rely on a plain sum.
  for (uint64_t n : {uint64_t{7}, uint64_t{0xFFFFFFFF}, ~uint64_t{0}, ~uint64_t{0} - 2}) {
    SCOPED_TRACE(n);
    TByteCursor c(std::string_view("abcdef"));
    c.Skip(2);
    c.Skip(n);
    EXPECT_TRUE(c.Failed());
    TByteCursor s(std::string_view("abcdef"));
    s.Seek(n);
    EXPECT_TRUE(s.Failed());
  }
  TByteCursor c(std::string_view("abcdef"));
  c.Seek(6);  // the very end is a place, not a failure
  EXPECT_FALSE(c.Failed());
  EXPECT_TRUE(c.AtEnd());
}

TEST(ByteCursorTest, SynchsafeWithAHighBitFails) {
  const std::string b = Bytes({0x00, 0x80, 0x00, 0x00});
  TByteCursor c(b);
  EXPECT_EQ(c.Synchsafe32(), 0u);
  EXPECT_TRUE(c.Failed());
}

TEST(ByteCursorTest, TextFieldsAndBoundedTakes) {
  // The length is given because the literal holds a zero byte. TakeText consumes all 5 bytes but
  // returns the text before the zero, and TakeUpTo accepts what is left without failing.
  const std::string b("ab\0cdXYZ", 8);
  TByteCursor c(b);
  EXPECT_EQ(c.TakeText(5), "ab");
  EXPECT_EQ(c.Pos(), 5u);
  EXPECT_EQ(c.TakeUpTo(10), "XYZ");
  EXPECT_FALSE(c.Failed());
  EXPECT_EQ(c.TakeUpTo(10), "");
  EXPECT_FALSE(c.Failed());
}

TEST(FileBytesTest, ReadsPiecesCountsBytesAndStopsAtTheEnd) {
  TempDir dir;
  const std::string path = dir.File("f.bin", "0123456789");
  TFileBytes f;
  std::string out;
  EXPECT_FALSE(f.Read(0, 4, out));  // not open
  ASSERT_EQ(f.Open(path), TReadOnlyFile::TOpen::Ok);
  EXPECT_EQ(f.Size(), 10u);
  ASSERT_TRUE(f.Read(8, 100, out));
  EXPECT_EQ(out, "89");
  // ReadExact refuses the two bytes that Read accepted, yet they count as read, which is the
  // second 2 in the sum below.
  EXPECT_FALSE(f.ReadExact(8, 3, out));
  EXPECT_TRUE(f.ReadExact(1, 3, out));
  EXPECT_EQ(out, "123");
  // A start far past the end is an empty success, not an error.
  ASSERT_TRUE(f.Read(0xFFFFFFFFFFull, 4, out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(f.Read(0, TFileBytes::kMaxPiece + 1, out));
  EXPECT_EQ(f.BytesRead(), 2u + 2u + 3u);
  EXPECT_FALSE(f.IOFailed());
}

TEST(FileBytesTest, IOErrorIsReportedNotTakenForTheEnd) {
  TempDir dir;
  const std::string path = dir.File("f.bin", std::string(64, 'a'));
  TFileBytes f;
  ASSERT_EQ(f.Open(path), TReadOnlyFile::TOpen::Ok);
  std::string out;
  // This switch is global, so it is set back straight after the read; EXPECT rather than ASSERT
  // makes sure that line is reached.
  ReadOnlyFileFailReadsAfter(10);
  EXPECT_FALSE(f.Read(0, 64, out));
  ReadOnlyFileFailReadsAfter(-1);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(f.IOFailed());
}

TEST(FileBytesTest, OnlyRegularFilesOpen) {
  TempDir dir;
  TFileBytes f;
  EXPECT_EQ(f.Open(dir.Folder("sub")), TReadOnlyFile::TOpen::NotRegular);
  EXPECT_EQ(f.Open(dir / "none"), TReadOnlyFile::TOpen::Missing);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Size(), 0u);
}
