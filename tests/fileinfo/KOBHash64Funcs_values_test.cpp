// Digest values, the support routines, and how bytes and streams are fed.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

#include "fileinfo/hash/KOBHash64Funcs.h"
#include "foundation/numbers/KOBNumbers.h"
#include "tests/fileinfo/HashTestUtil.h"

using namespace hashtest;

namespace {

// Checks digest values and their text and number forms, the byte-order and text helpers, and the
// ways of feeding a hash object. Incremental hashing runs Reset, then AddBytes or AddStream as
// often as wanted, then FinishDigest, and its result is held against the one-call DigestBytes,
// DigestStream or Digest. Finishing leaves the object ready for new input, which several tests
// rely on when they reuse one. Seq supplies counting bytes from A0 upwards, so a lost or misplaced
// byte shows in the hex text, and TFailingBuf stands in for a source that breaks partway.
TBytes Seq(size_t ACount) {
  TBytes b(ACount);
  for (size_t i = 0; i < ACount; ++i) b[i] = static_cast<uint8_t>(0xA0 + i);
  return b;
}

// A stream whose reads fail after a number of bytes, as a failing disk does.
class TFailingBuf : public std::streambuf {
 public:
  explicit TFailingBuf(size_t AGood) : FGood(AGood) {}

 protected:
  // FDone counts the bytes already served. With 70000 good bytes, a first read of 65536 succeeds
  // and a second one of that size throws, although 4464 good bytes remain.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    // The read that reaches past the good part fails as a whole.
    if (FDone + static_cast<size_t>(n) > FGood) throw std::runtime_error("disk failed");
    std::fill(s, s + n, 'x');
    FDone += static_cast<size_t>(n);
    return n;
  }
  // Single-character reads and peeks reach the buffer through underflow, so they fail too and
  // cannot be taken for a normal end.
  int_type underflow() override { throw std::runtime_error("disk failed"); }

 private:
  size_t FGood, FDone = 0;
};

}  // namespace

TEST(HashDigestValue, HexTextsGroupFourBytesAndKeepAShortLastGroup) {
  struct TCase {
    size_t bytes;
    const char* plain;
    const char* grouped;
  } cases[] = {
      {0, "", ""},
      {1, "A0", "A0"},
      {2, "A0A1", "A0A1"},
      {3, "A0A1A2", "A0A1A2"},
      {4, "A0A1A2A3", "A0A1A2A3"},
      {6, "A0A1A2A3A4A5", "A0A1A2A3-A4A5"},
      {16, "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF", "A0A1A2A3-A4A5A6A7-A8A9AAAB-ACADAEAF"},
      {20, "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3", "A0A1A2A3-A4A5A6A7-A8A9AAAB-ACADAEAF-B0B1B2B3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const THashResult r(Seq(c.bytes));
    EXPECT_EQ(r.AsHexText(false), c.plain);
    EXPECT_EQ(r.AsPlainHexText(), c.plain);
    EXPECT_EQ(r.AsHexText(true), c.grouped);
  }
  // Here the dash stands between single bytes, unlike the groups of four above.
  EXPECT_EQ(BytesToDashedHex({0x0A, 0xFF}), "0A-FF");
  EXPECT_EQ(BytesToDashedHex({}), "");
}

TEST(HashDigestValue, NumbersAreStoredMostSignificantFirstAndOtherLengthsReadAsZero) {
  // The casts choose the constructor by width, and the width decides the length of the digest:
  // one, two, four or eight bytes.
  EXPECT_EQ(THashResult(uint8_t(0x12)).AsBytes(), TBytes({0x12}));
  EXPECT_EQ(THashResult(uint16_t(0x1234)).AsBytes(), TBytes({0x12, 0x34}));
  EXPECT_EQ(THashResult(uint32_t(0x12345678)).AsBytes(), TBytes({0x12, 0x34, 0x56, 0x78}));
  const THashResult u64(uint64_t(0x0102030405060708));
  EXPECT_EQ(u64.AsBytes(), TBytes({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(u64.AsUInt64(), 0x0102030405060708u);
  EXPECT_EQ(THashResult(uint16_t(0xBEEF)).AsUInt16(), 0xBEEF);
  EXPECT_EQ(THashResult(uint8_t(7)).AsUInt8(), 7);
  // The same 32 bits are read as two's complement, so 0xFFFFFFFE is -2.
  EXPECT_EQ(THashResult(uint32_t(0xFFFFFFFE)).AsInt32(), -2);
  // No accessor reads beyond (or short of) the digest.
  const THashResult three(TBytes{1, 2, 3});
  EXPECT_EQ(three.AsUInt8(), 0);
  EXPECT_EQ(three.AsUInt16(), 0);
  EXPECT_EQ(three.AsUInt32(), 0u);
  EXPECT_EQ(three.AsInt32(), 0);
  EXPECT_EQ(three.AsUInt64(), 0u);
  // A longer digest is not cut down either: the eight bytes read as 0, not as 0x05060708.
  EXPECT_EQ(u64.AsUInt32(), 0u);
}

TEST(HashDigestValue, SameAsNeedsTheSameLengthAndBytes) {
  const TBytes a16 = Seq(16);
  TBytes a20 = Seq(20);
  // The 16 bytes are a prefix of the 20, so only the length tells them apart. Both directions are
  // asked, since a loop over the shorter one would find no difference.
  EXPECT_FALSE(THashResult(a16).SameAs(THashResult(a20)));
  EXPECT_FALSE(THashResult(a20).SameAs(THashResult(a16)));
  EXPECT_TRUE(THashResult(a20).SameAs(THashResult(a20)));
  // One bit of the last byte changes, B3 to B2, which a comparison that ends early would miss.
  a20[19] ^= 1;
  EXPECT_FALSE(THashResult(Seq(20)).SameAs(THashResult(a20)));
  EXPECT_FALSE(THashResult(a16).SameAs(IDigestValue{}));
  EXPECT_TRUE(SameBytesConstantTime({}, {}));
}

TEST(HashDigestValue, HashCodeFollowsTheBase64Text) {
  // "abc" gives Base64 "YWJj", upper-cased "YWJJ"; h = rotl(h,5) xor c.
  uint32_t h = 0;
  // Traced: 0x59, then 0xB20 xor 0x57 = 0xB77, then 0x16EE0 xor 0x4A = 0x16EAA, then 0x2DD540 xor
  // 0x4A = 0x2DD50A.
  for (char c : std::string("YWJJ")) h = std::rotl(h, 5) ^ static_cast<uint8_t>(c);
  EXPECT_EQ(THashResult(TBytes{'a', 'b', 'c'}).HashCode(), static_cast<int32_t>(h));
  EXPECT_EQ(THashResult(TBytes{}).HashCode(), 0);
  // Equal digests give equal codes; invalid UTF-8 does not crash.
  EXPECT_EQ(THashResult(TBytes{0xFF, 0xFE, 0x80}).HashCode(), THashResult(TBytes{0xFF, 0xFE, 0x80}).HashCode());
}

TEST(HashSupport, SplitAtCharKeepsEmptyParts) {
  EXPECT_EQ(SplitAtChar("A0-B1-C2", '-'), THashLibStringArray({"A0", "B1", "C2"}));
  // Two separators always make three parts, so a separator at either edge leaves an empty part
  // there.
  EXPECT_EQ(SplitAtChar("-x-", '-'), THashLibStringArray({"", "x", ""}));
  EXPECT_EQ(SplitAtChar("", '-'), THashLibStringArray({""}));
}

TEST(HashSupport, ByteOrderCopiesReverseEachGroup) {
  const uint8_t src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  uint8_t dst[10] = {};
  // The arguments are source, source index, target, target index and a length in bytes, not in
  // words.
  SwapCopy32(src, 0, dst, 0, 8);
  EXPECT_EQ(TBytes(dst, dst + 8), TBytes({4, 3, 2, 1, 8, 7, 6, 5}));
  SwapCopy64(src, 0, dst, 0, 8);
  EXPECT_EQ(TBytes(dst, dst + 8), TBytes({8, 7, 6, 5, 4, 3, 2, 1}));
  // Unaligned index and a partial last group: byte-wise, nothing lost.
  std::fill(dst, dst + 10, 0);
  // Source bytes 2 3 4 5 land reversed at target index 2, and the remaining 6 7 are reversed as a
  // group of two. The zeros at both ends show that nothing outside the range is written.
  SwapCopy32(src, 1, dst, 2, 6);
  EXPECT_EQ(TBytes(dst, dst + 10), TBytes({0, 0, 5, 4, 3, 2, 7, 6, 0, 0}));
  uint32_t w = 0;
  // The first source byte becomes the most significant one, whatever the byte order of the
  // machine.
  CopyBigEndian32(src, 0, &w, 0, 4);
  EXPECT_EQ(w, 0x01020304u);
  CopyLittleEndian32(src, 0, &w, 0, 4);
  EXPECT_EQ(w, 0x04030201u);
  uint64_t q = 0;
  CopyBigEndian64(src, 0, &q, 0, 8);
  EXPECT_EQ(q, 0x0102030405060708u);
  CopyLittleEndian64(src, 0, &q, 0, 8);
  EXPECT_EQ(q, 0x0807060504030201u);
  EXPECT_EQ(ReflectBits(0b1101, 4), 0b1011u);
  // Only the lowest 8 bits take part: 0x01 turns into 0x80 and the 0xFF above it is dropped.
  EXPECT_EQ(ReflectBits(0xFF01, 8), 0x80u);
  EXPECT_EQ(ReflectBits(1, 64), 0x8000000000000000u);
}

TEST(HashSupport, TextsAreHashedInTheGivenEncoding) {
  THashMD5 md5;
  EXPECT_EQ(md5.DigestText("abc", cpUTF8)->AsHexText(false), "900150983CD24FB0D6963F7D28E17F72");
  // C3 A9 is the UTF-8 form of U+00E9, which UTF-16LE stores as E9 00.
  EXPECT_EQ(TextToBytes("a\xC3\xA9", cpUTF16LE), TBytes({'a', 0, 0xE9, 0}));
  EXPECT_EQ(BytesToText({'a', 0, 0xE9, 0}, cpUTF16LE), "a\xC3\xA9");
  EXPECT_EQ(BytesToText({0xE9}, cpWindows1252), "\xC3\xA9");
}

// The same input whole, byte by byte and in random splits: one digest. The
// lengths cross the padding limits of every family (55/56, 63/64,
// 111/112, 128, Whirlpool's 31/32, the SHA-3 rates less one).
TEST(HashFeeding, SplitsAndPaddingBoundariesGiveOneDigest) {
  const size_t lengths[] = {0,  1,  15, 16,  17,  31,  32,  33,  55,  56,  63,  64,  65,  71, 72,
                            103, 104, 111, 112, 127, 128, 129, 135, 136, 143, 144, 200, 1000};
  const std::string data = RandomBytes(1000, 11);
  std::mt19937 rng(5);
  for (auto code : HashAlgorithmCodes()) {
    // One object serves all lengths, so state left over from an earlier digest would spoil a later
    // one.
    auto h = CreateHashObject(code);
    for (size_t len : lengths) {
      SCOPED_TRACE(std::to_string(code) + " length " + std::to_string(len));
      const auto* p = reinterpret_cast<const uint8_t*>(data.data());
      const IDigestValue whole = h->DigestBytes(p, len);
      ASSERT_EQ(whole->AsBytes().size(), static_cast<size_t>(h->DigestLength()));
      h->Reset();
      for (size_t i = 0; i < len; ++i) h->AddBytes(p + i, 1);
      EXPECT_TRUE(h->FinishDigest()->SameAs(whole));
      h->Reset();
      for (size_t i = 0; i < len;) {
        // A piece can be 0 to 149 bytes long. Empty pieces are thus fed as well, and the longest
        // ones exceed a block of 128 bytes.
        const size_t n = std::min<size_t>(len - i, rng() % 150);
        h->AddBytes(p + i, n);
        i += n;
      }
      EXPECT_TRUE(h->FinishDigest()->SameAs(whole));
    }
  }
}

TEST(HashFeeding, FinishingTwiceGivesTheDigestOfNothing) {
  for (auto code : HashAlgorithmCodes()) {
    SCOPED_TRACE(code);
    auto h = CreateHashObject(code);
    h->Reset();
    h->AddBytes(TBytes{'x', 'y'});
    // The first digest is dropped on purpose. Finishing must also clear the object, or the second
    // call would still carry "xy".
    h->FinishDigest();
    EXPECT_EQ(h->FinishDigest()->AsHexText(false), Digest(code, ""));
  }
}

TEST(HashFeeding, ArrayRangesAreCutAtTheArrayEnd) {
  const TBytes data = Seq(10);
  THashSHA2_256 sha;
  sha.Reset();
  // Only 6 bytes follow index 4, so the count of 100 is cut to 6.
  sha.AddBytes(data, 4, 100);
  // Since C++17 the object before the call is evaluated ahead of the arguments, so FinishDigest
  // delivers its value before DigestBytes reuses sha.
  EXPECT_TRUE(sha.FinishDigest()->SameAs(sha.DigestBytes(data.data() + 4, 6)));
  sha.Reset();
  // A start at the end and a negative start both add nothing and raise nothing, so the result is
  // the digest of no bytes.
  sha.AddBytes(data, 10, 5);
  sha.AddBytes(data, -1, 5);
  EXPECT_TRUE(sha.FinishDigest()->SameAs(sha.DigestBytes(TBytes{})));
}

TEST(HashStreams, WholeChunksAndTheirMultiplesAreHashedCompletely) {
  for (size_t size : {size_t(0), size_t(65535), size_t(65536), size_t(65537), size_t(131072)}) {
    SCOPED_TRACE(size);
    const std::string data = RandomBytes(size, static_cast<uint32_t>(size));
    std::istringstream stream(data);
    THashMD5 md5;
    // When the size is a multiple of 65536, the last full read gives no sign of the end. The loop
    // must cope with a following read that returns nothing.
    EXPECT_EQ(md5.DigestStream(&stream)->AsHexText(false), Digest(hacMD5, data));
  }
}

TEST(HashStreams, LengthsStopWhereAskedOrAtTheEnd) {
  const std::string data = RandomBytes(100, 1);
  THashSHA1 sha;
  {
    std::istringstream s(data);
    EXPECT_EQ(sha.DigestStream(&s, 10)->AsHexText(false), Digest(hacSHA1, data.substr(0, 10)));
    EXPECT_EQ(s.tellg(), std::streampos(100));  // whole chunks are read
  }
  {
    // Beyond the end: the rest of the stream.
    std::istringstream s(data);
    s.seekg(40);
    // Only 60 bytes are left after position 40. Asking for 1000 is no error and hashes those 60.
    EXPECT_EQ(sha.DigestStream(&s, 1000)->AsHexText(false), Digest(hacSHA1, data.substr(40)));
  }
  {
    std::istringstream s(data);
    s.seekg(100);
    EXPECT_EQ(sha.DigestStream(&s)->AsHexText(false), Digest(hacSHA1, ""));
  }
  // A null stream counts as empty input and gives the digest of nothing.
  EXPECT_EQ(sha.DigestStream(nullptr)->AsHexText(false), Digest(hacSHA1, ""));
  EXPECT_EQ(THashMD5().DigestStream(nullptr)->AsHexText(false), "D41D8CD98F00B204E9800998ECF8427E");
}

// A read to the end left the stream failed (tellg -1), and a later seekg(0)
// and hash digested nothing: the stream stays usable at its end.
TEST(HashStreams, StreamStaysUsableAtItsEndPosition) {
  const std::string data(100, 'x');
  const std::string md5 = Digest(hacMD5, data);
  for (int64_t length : {int64_t{-1}, int64_t{10}, int64_t{100}, int64_t{1000}}) {
    SCOPED_TRACE(length);
    std::istringstream s(data);
    THashMD5 h;
    h.DigestStream(&s, length);
    // good() is false as soon as the end-of-file bit is set, so this demands that the hashing
    // clears what its own last read left behind.
    EXPECT_TRUE(s.good());
    EXPECT_EQ(s.tellg(), std::streampos(100));
    s.seekg(0);
    EXPECT_EQ(HashStream(&s, hacMD5), md5);
    EXPECT_EQ(s.tellg(), std::streampos(100));
    // AddStream alone, twice over the same stream.
    s.seekg(0);
    h.Reset();
    // AddStream neither resets nor finishes, so both passes run into one digest. Length 10 gives
    // 10 + 100 bytes, and 1000 is capped at the 100 present.
    h.AddStream(&s, length);
    s.seekg(0);
    h.AddStream(&s, -1);
    EXPECT_EQ(h.FinishDigest()->AsHexText(false),
              Digest(hacMD5, data.substr(0, length < 0 ? 100 : std::min<size_t>(length, 100)) + data));
  }
}

TEST(HashStreams, AReadErrorIsRaisedNotTakenForTheEnd) {
  TFailingBuf buf(70000);
  std::istream s(&buf);
  THashMD5 md5;
  // std::istream::read catches what the buffer throws and by default only sets badbit. The hash
  // has to tell that state from a plain end, or it would return the digest of the first part.
  EXPECT_THROW(md5.DigestStream(&s), EHashStreamError);
  // HashStream passes it on; the file routines catch it (see the file tests).
  TFailingBuf buf2(10);
  std::istream s2(&buf2);
  EXPECT_THROW(HashStream(&s2, hacSHA2_256), EHashStreamError);
}

TEST(HashStreams, HashStreamDigestsFromThePositionAndConvertsTheBase) {
  const std::string data = "xxxxabc";
  std::istringstream s(data);
  s.seekg(4);
  EXPECT_EQ(HashStream(&s, hacMD5), "900150983CD24FB0D6963F7D28E17F72");
  std::istringstream s2("123456789");
  EXPECT_EQ(HashStream(&s2, hacCRC32_PKZIP, 10), "3421780262");  // 0xCBF43926
  std::istringstream s3("abc");
  EXPECT_EQ(HashStream(&s3, 9999), "");
  std::istringstream s4("abc");
  // The base conversion also runs on the empty text of an unknown code, so the expected value is
  // computed by the same function and not written out.
  EXPECT_EQ(HashStream(&s4, 9999, 10), ConvertNumberBase("", 16, 10));
  std::istringstream s5("abc");
  EXPECT_EQ(HashStreamSHA3_256(&s5), "3A985DA74FE225B2045C172D6BD390BD855F086E3E9D525B46BFE24511431532");
}
