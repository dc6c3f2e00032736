// The vector kernels of the text files unit against their plain twins. The
// input is the bytes the kernels run over; it is copied to every start
// offset 0..63 behind a 64-byte boundary, and cut to every length within 64
// bytes of its end (and to every length up to 64), so that each kernel meets
// its blocks at every alignment and every remainder. The source and the
// destination are allocated exactly as large as the kernel may use. What must
// hold: the fast set (the one the converters use) gives the plain set's
// result (the run, count or walk state, and the bytes of the run it writes),
// reading and writing nowhere else. And the CSV writer's fast path writes
// the text its general path writes, for the table read from the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "textengine/csv/KOBQuoteObj.h"
#include "textengine/textfiles/KOBTextDetectKernels.h"
#include "textengine/textfiles/KOBTextKernels.h"

namespace {

constexpr size_t kAlign = 64;

// The input at AOffset behind a 64-byte boundary, ending at its
// allocation's end.
class TPlaced {
 public:
  TPlaced(const uint8_t* AData, size_t ASize, size_t AOffset)
      : FBase(new (std::align_val_t(kAlign)) unsigned char[AOffset + ASize]), FOffset(AOffset) {
    if (ASize > 0) std::memcpy(FBase + AOffset, AData, ASize);
  }
  ~TPlaced() { ::operator delete[](FBase, std::align_val_t(kAlign)); }
  TPlaced(const TPlaced&) = delete;
  TPlaced& operator=(const TPlaced&) = delete;
  const unsigned char* Data() const { return FBase + FOffset; }

 private:
  unsigned char* FBase;
  size_t FOffset;
};

std::string Where(size_t AOffset, size_t ASize) {
  return " at offset " + std::to_string(AOffset) + ", length " + std::to_string(ASize);
}

void CompareTextKernels(const unsigned char* ASrc, size_t ASize, unsigned char AByte, const std::string& AWhere) {
  const TTextKernels& plain = PlainTextKernels();
  const TTextKernels& fast = FastTextKernels();
  FUZZ_CHECK(fast.ASCIIPrefix(ASrc, ASize) == plain.ASCIIPrefix(ASrc, ASize), "ASCIIPrefix differs" + AWhere);
  for (const unsigned char b : {AByte, static_cast<unsigned char>('\n'), static_cast<unsigned char>('\r')})
    FUZZ_CHECK(fast.CountByte(ASrc, ASize, b) == plain.CountByte(ASrc, ASize, b), "CountByte differs" + AWhere);
  for (const bool bigEndian : {false, true}) {
    // Exactly the room the kernels may write: AUnits bytes, 2 * ASize bytes.
    const size_t units = ASize / 2;
    std::vector<char> plainOut(units), fastOut(units);
    const size_t n = plain.ASCIIFromUTF16(ASrc, units, bigEndian, plainOut.data());
    FUZZ_CHECK(fast.ASCIIFromUTF16(ASrc, units, bigEndian, fastOut.data()) == n &&
                   std::equal(plainOut.begin(), plainOut.begin() + static_cast<ptrdiff_t>(n), fastOut.begin()),
               "ASCIIFromUTF16 differs" + AWhere);
    std::vector<char> plainWide(2 * ASize), fastWide(2 * ASize);
    const size_t m = plain.ASCIIToUTF16(ASrc, ASize, bigEndian, plainWide.data());
    FUZZ_CHECK(fast.ASCIIToUTF16(ASrc, ASize, bigEndian, fastWide.data()) == m &&
                   std::equal(plainWide.begin(), plainWide.begin() + static_cast<ptrdiff_t>(2 * m), fastWide.begin()),
               "ASCIIToUTF16 differs" + AWhere);
  }
}

void CompareDetectKernels(const unsigned char* ASrc, size_t ASize, size_t AStart, const std::string& AWhere) {
  const TDetectKernels& plain = PlainDetectKernels();
  const TDetectKernels& fast = FastDetectKernels();
  size_t indexPlain = AStart, indexFast = AStart;
  int needPlain = -1, needFast = -1;
  bool lossyPlain = false, lossyFast = false;
  const bool okPlain = plain.UTF8Blocks(ASrc, ASize, indexPlain, needPlain, lossyPlain);
  const bool okFast = fast.UTF8Blocks(ASrc, ASize, indexFast, needFast, lossyFast);
  FUZZ_CHECK(okPlain == okFast, "UTF8Blocks judges otherwise" + AWhere);
  if (okPlain)
    FUZZ_CHECK(indexPlain == indexFast && needPlain == needFast && lossyPlain == lossyFast,
               "UTF8Blocks ends in another state" + AWhere);
}

void CompareAt(const uint8_t* AData, size_t ASize, size_t AOffset, unsigned char AByte, size_t AStart) {
  const TPlaced placed(AData, ASize, AOffset);
  const std::string where = Where(AOffset, ASize);
  CompareTextKernels(placed.Data(), ASize, AByte, where);
  CompareDetectKernels(placed.Data(), ASize, std::min(AStart, ASize), where);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  fuzz::TRandom random(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  const auto byte = static_cast<unsigned char>(random.Next());
  const size_t start = random.Next() % 64;
  for (size_t offset = 0; offset < kAlign; ++offset) CompareAt(AData, ASize, offset, byte, start);
  const size_t offset = random.Next() % kAlign;
  for (size_t cut = 1; cut <= kAlign && cut <= ASize; ++cut) CompareAt(AData, ASize - cut, offset, byte, start);
  for (size_t length = 0; length < kAlign && length < ASize - std::min(ASize, kAlign); ++length)
    CompareAt(AData, length, offset, byte, start);

  // The CSV writer: the fast path for one-byte separators and quote.
  const std::string text(reinterpret_cast<const char*>(AData), std::min<size_t>(ASize, 4096));
  TQuoteObj reader("\r\n", ",", "\"", false);
  TStrArray2D table;
  if (reader.UnquoteLimited(text, table, 10000)) {
    const TQuoteObj writers[] = {{"\r\n", ",", "\"", false}, {"\n", ";", "'", false}, {"\r", "\t", "\"", true}};
    for (const TQuoteObj& w : writers) {
      const std::string fastText = w.Quote(table);
      SetQuoteForcePlainPath(true);
      const std::string plainText = w.Quote(table);
      SetQuoteForcePlainPath(false);
      FUZZ_CHECK(fastText == plainText, "the CSV writer's fast path writes another text");
    }
  }
  return 0;
}
