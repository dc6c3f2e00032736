// The chunk decoder: the bytes of an encoding to UTF-8 text, chunk by chunk,
// with the same result as the whole file at once.
#include "textengine/textfiles/KOBTextFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/platform/CodePages.h"
#include "textengine/textfiles/KOBTextFilesInternal.h"
#include "textengine/textfiles/KOBTextKernels.h"
#include "textengine/textfiles/KOBUTF7.h"

using namespace textfiles_detail;

namespace {

// The single-byte table that reads the encoding.
int32_t TableOf(TCodePageID enc) {
  if (enc == cpASCII) return cpLatin1;
  if (enc == cpWindowsANSI) return AnsiCodePage();
  return enc;
}

// UTF8Append into a buffer with room for 4 bytes, for the conversion loops
// that fill a block instead of growing a string. Returns the bytes written.
inline size_t PutUTF8(char32_t cp, char* w) {
  if (cp < 0x80) {
    w[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    w[0] = static_cast<char>(0xC0 | (cp >> 6));
    w[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    w[0] = static_cast<char>(0xE0 | (cp >> 12));
    w[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    w[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  w[0] = static_cast<char>(0xF0 | (cp >> 18));
  w[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  w[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  w[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// UTF-16 code units to UTF-8, one chunk after the other: a high surrogate at
// the end of a chunk waits for the low one at the start of the next; every
// unpaired surrogate is left out.
class UTF16ToUTF8Stream {
 public:
  // Writes at most 3 * n + 4 bytes to dst and returns how many.
  template <class Unit>
  size_t Convert(size_t n, Unit unit, char* dst) {
    char* w = dst;
    for (size_t i = 0; i < n; ++i) {
      // Runs of ASCII, the bulk of most texts, four units at a time.
      while (!high_ && i + 4 <= n) {
        const char32_t a = unit(i), b = unit(i + 1), c = unit(i + 2), d = unit(i + 3);
        if ((a | b | c | d) >= 0x80) break;
        w[0] = static_cast<char>(a);
        w[1] = static_cast<char>(b);
        w[2] = static_cast<char>(c);
        w[3] = static_cast<char>(d);
        w += 4;
        i += 4;
      }
      if (i >= n) break;
      Put(unit(i), w);
    }
    return static_cast<size_t>(w - dst);
  }

  // Convert over the n units of two bytes each at p, in the given byte
  // order, with runs of ASCII handed to the text kernels.
  size_t ConvertBytes(const unsigned char* p, size_t n, bool be, char* dst) {
    const TTextKernels& kernels = TextKernels();
    char* w = dst;
    size_t i = 0;
    while (i < n) {
      if (!high_) {
        const size_t run = kernels.ASCIIFromUTF16(p + 2 * i, n - i, be, w);
        i += run;
        w += run;
      }
      // Then the units up to the next ASCII one, one at a time.
      for (; i < n; ++i) {
        const char32_t u = be ? Get16BE(p + 2 * i) : Get16LE(p + 2 * i);
        if (u < 0x80 && !high_) break;
        Put(u, w);
      }
    }
    return static_cast<size_t>(w - dst);
  }

  // A high surrogate still waiting at the end of the text is left out.
  void Reset() {
    if (high_) ++dropped_;
    high_ = 0;
  }
  // Surrogates left out so far, unpaired ones and one still waiting at a Reset.
  uint64_t Dropped() const { return dropped_; }

 private:
  // One unit: pairs surrogates and leaves out unpaired ones.
  void Put(char32_t u, char*& w) {
    if (high_) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        w += PutUTF8(0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00), w);
        high_ = 0;
        return;
      }
      high_ = 0;
      ++dropped_;
    }
    if (u < 0xD800 || u > 0xDFFF) {
      w += PutUTF8(u, w);
    } else if (u <= 0xDBFF) {
      high_ = u;
    } else {
      ++dropped_;  // an unpaired low surrogate is left out
    }
  }

  char32_t high_ = 0;
  uint64_t dropped_ = 0;
};

// Appends the UTF-8 form of n UTF-16 units to `out`, converted in blocks
// through a small buffer so that the output is written directly.
template <class Unit>
void AppendUTF16(UTF16ToUTF8Stream& stream, size_t n, Unit unit, std::string& out) {
  constexpr size_t kBlock = 8192;
  char buf[3 * kBlock + 4];
  for (size_t i = 0; i < n; i += kBlock) {
    size_t m = std::min(kBlock, n - i);
    size_t w = stream.Convert(m, [&](size_t k) { return unit(i + k); }, buf);
    out.append(buf, w);
  }
}

// The same for n units of two bytes each at p, in the given byte order.
void AppendUTF16Bytes(UTF16ToUTF8Stream& stream, const unsigned char* p, size_t n, bool be, std::string& out) {
  constexpr size_t kBlock = 8192;
  char buf[3 * kBlock + 4];
  for (size_t i = 0; i < n; i += kBlock) {
    const size_t m = std::min(kBlock, n - i);
    out.append(buf, stream.ConvertBytes(p + 2 * i, m, be, buf));
  }
}

// Splits a UTF-7 byte stream into pieces that UTF7ToUTF16 decodes one after
// the other with the same result as the whole. A piece ends after a byte
// that leaves the decoder with no open run, or inside a run just before a
// digit that follows a multiple of 8 digits: 48 bits are three whole code
// units, so the bit buffer is empty there and the next piece continues the
// run exactly when it is reopened with '+'. Because the next piece then
// always begins with a digit, a '-' that closes such a run stays with it and
// needs no care of its own. The bytes held back stay bounded (a '+' and at
// most eight digits) even for one endless run.
class UTF7Splitter {
 public:
  template <class Sink>
  void Feed(const unsigned char* p, size_t n, Sink&& sink) {
    size_t cut = 0;
    bool found = false, cutInRun = false;
    for (size_t i = 0; i < n; ++i) {
      const unsigned char b = p[i];
      if (inRun_) {
        if (IsBase64(b)) {
          if (digits_ > 0 && digits_ % 8 == 0) {
            cut = i;
            cutInRun = true;
            found = true;
          }
          ++digits_;
          continue;
        }
        // The run ends here: a '-' is consumed with it, any other byte is
        // then taken directly; either way no run is open after this byte.
        inRun_ = false;
      } else if (b == '+') {
        inRun_ = true;
        digits_ = 0;
        continue;
      }
      cut = i + 1;
      cutInRun = false;
      found = true;
    }
    if (!found) {
      pending_.append(reinterpret_cast<const char*>(p), n);
      return;
    }
    piece_.clear();
    if (resumeInRun_) piece_ += '+';
    piece_ += pending_;
    piece_.append(reinterpret_cast<const char*>(p), cut);
    Decode(sink);
    pending_.assign(reinterpret_cast<const char*>(p) + cut, n - cut);
    resumeInRun_ = cutInRun;
  }

  template <class Sink>
  void Finish(Sink&& sink) {
    piece_.clear();
    if (resumeInRun_) piece_ += '+';
    piece_ += pending_;
    Decode(sink);
    Reset();
  }

  void Reset() {
    pending_.clear();
    piece_.clear();
    inRun_ = resumeInRun_ = false;
    digits_ = 0;
  }

 private:
  static bool IsBase64(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '+' || b == '/';
  }

  template <class Sink>
  void Decode(Sink& sink) {
    units_.clear();
    UTF7DecodeBytes(piece_, units_);
    if (!units_.empty()) sink(std::u16string_view(units_));
  }

  std::string pending_;  // bytes after the last cut
  std::string piece_;    // reused for each piece
  std::u16string units_;
  bool inRun_ = false;
  uint64_t digits_ = 0;
  bool resumeInRun_ = false;  // pending_ continues a run cut at a digit
};

// The UTF-8 form of a UTF-32 unit as loading reads it: a surrogate or a value
// above U+10FFFF becomes '?' (counted in `replaced`). Writes at most 4 bytes.
inline size_t PutUTF32Unit(uint32_t cp, char* w, uint64_t& replaced) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    cp = '?';
    ++replaced;
  }
  return PutUTF8(cp, w);
}

// The UTF-8 form of each byte from 0x80 on in one single-byte code page.
struct HighByteForms {
  char form[128][4] = {};
  unsigned char length[128] = {};
};

// The forms of every table TableOf gives, made once from the code-page tables
// at the first use, so that decoding a small file sets up nothing.
const HighByteForms& HighByteFormsOf(int32_t table) {
  static constexpr int32_t kTables[] = {cpWindows1250, cpWindows1251, cpWindows1252,
                                        cpWindows1253, cpLatin1,      cpLatin2};
  static const auto all = [] {
    std::vector<HighByteForms> forms(std::size(kTables));
    for (size_t t = 0; t < std::size(kTables); ++t)
      for (int b = 0; b < 128; ++b) {
        const std::string f = SingleByteToUTF8(std::string(1, static_cast<char>(0x80 + b)), kTables[t]);
        forms[t].length[b] = static_cast<unsigned char>(std::min<size_t>(f.size(), sizeof forms[t].form[b]));
        std::memcpy(forms[t].form[b], f.data(), forms[t].length[b]);
      }
    return forms;
  }();
  for (size_t t = 0; t < std::size(kTables); ++t)
    if (kTables[t] == table) return all[t];
  return all[2];  // not reached: TableOf gives only the tables above
}

}  // namespace

struct TTextChunkDecoder::Impl {
  explicit Impl(TCodePageID enc) : encoding(enc), kind(DecodingOf(enc)), markSize(MarkOf(kind).size()) {
    headDone = markSize == 0;
    if (kind == Decoding::SingleByte) forms = &HighByteFormsOf(TableOf(enc));
  }

  void Feed(const unsigned char* p, size_t n, std::string& out) {
    if (!headDone) {
      if (headLen == 0 && n >= markSize) {
        // The usual case: the first chunk holds the whole mark.
        headDone = true;
        const size_t skip = MarkLength(kind, p, n);
        p += skip;
        n -= skip;
      } else {
        const size_t take = std::min(markSize - headLen, n);
        std::memcpy(head + headLen, p, take);
        headLen += take;
        p += take;
        n -= take;
        if (headLen < markSize) return;
        ReleaseHead(out);
      }
    }
    Body(p, n, out);
  }

  void Finish(std::string& out) {
    // Fewer bytes than the mark: no mark, the bytes are text.
    if (!headDone) ReleaseHead(out);
    switch (kind) {
      case Decoding::UTF7: {
        const size_t from = out.size();
        utf7.Finish([&](std::u16string_view units) { AppendUnits(units, out); });
        DropLeadingMark(out, from);
        break;
      }
      default:
        // A cut-off UTF-16 or UTF-32 unit is ignored: its bytes are lost.
        if (carryLen > 0) ++cutOff;
        break;
    }
    Reset();
  }

  void Reset() {
    headDone = markSize == 0;
    headLen = 0;
    carryLen = 0;
    started = false;
    stream.Reset();
    utf7.Reset();
  }

  void ReleaseHead(std::string& out) {
    headDone = true;
    const size_t skip = MarkLength(kind, head, headLen);
    Body(head + skip, headLen - skip, out);
    headLen = 0;
  }

  void AppendUnits(std::u16string_view units, std::string& out) {
    AppendUTF16(stream, units.size(), [units](size_t i) { return char32_t{units[i]}; }, out);
  }

  // A mark that was encoded together with a UTF-7 text (this system writes
  // it so) decodes to a leading U+FEFF; it is not part of the text.
  void DropLeadingMark(std::string& out, size_t from) {
    if (started || out.size() == from) return;
    started = true;
    if (out.compare(from, 3, kUTF8BOM) == 0) out.erase(from, 3);
  }

  // Completes a unit of `size` bytes whose first bytes are carried over from
  // the previous chunk; true when it is whole (then in `carry`).
  bool CompleteCarry(size_t size, const unsigned char*& p, size_t& n) {
    const size_t take = std::min(size - carryLen, n);
    std::memcpy(carry + carryLen, p, take);
    carryLen += take;
    p += take;
    n -= take;
    if (carryLen < size) return false;
    carryLen = 0;
    return true;
  }

  void Body(const unsigned char* p, size_t n, std::string& out) {
    if (n == 0) return;
    switch (kind) {
      case Decoding::Raw:
      case Decoding::UTF8:
        // The bytes are the text; UTF-8 is not checked.
        out.append(reinterpret_cast<const char*>(p), n);
        return;
      case Decoding::SingleByte: {
        const TTextKernels& kernels = TextKernels();
        size_t i = 0;
        while (i < n) {
          const size_t j = i + kernels.ASCIIPrefix(p + i, n - i);
          out.append(reinterpret_cast<const char*>(p + i), j - i);
          if (j < n) out.append(forms->form[p[j] - 0x80], forms->length[p[j] - 0x80]);
          i = j + 1;
        }
        return;
      }
      case Decoding::UTF16LE:
      case Decoding::UTF16BE: {
        const bool be = kind == Decoding::UTF16BE;
        if (carryLen > 0) {
          if (!CompleteCarry(2, p, n)) return;
          AppendUTF16(stream, 1, [&](size_t) { return be ? Get16BE(carry) : Get16LE(carry); }, out);
        }
        AppendUTF16Bytes(stream, p, n / 2, be, out);
        carryLen = n % 2;
        if (carryLen) carry[0] = p[n - 1];
        return;
      }
      case Decoding::UTF32LE:
      case Decoding::UTF32BE: {
        const bool be = kind == Decoding::UTF32BE;
        char unit[4];
        if (carryLen > 0) {
          if (!CompleteCarry(4, p, n)) return;
          out.append(unit, PutUTF32Unit(be ? Get32BE(carry) : Get32LE(carry), unit, utf32Replaced));
        }
        // Code points never pair up across units (a surrogate value is '?'),
        // so each unit is written on its own, at most four bytes for four.
        const size_t units = n / 4;
        const size_t old = out.size();
        out.resize(old + units * 4);
        char* w = out.data() + old;
        for (size_t i = 0; i < units; ++i)
          w += PutUTF32Unit(be ? Get32BE(p + 4 * i) : Get32LE(p + 4 * i), w, utf32Replaced);
        out.resize(static_cast<size_t>(w - out.data()));
        carryLen = n % 4;
        std::memcpy(carry, p + units * 4, carryLen);
        return;
      }
      case Decoding::UTF7: {
        const size_t from = out.size();
        utf7.Feed(p, n, [&](std::u16string_view units) { AppendUnits(units, out); });
        DropLeadingMark(out, from);
        return;
      }
    }
  }

  const TCodePageID encoding;
  const Decoding kind;
  const size_t markSize;
  // The first bytes, held until it is known whether they are the mark.
  unsigned char head[5] = {};
  size_t headLen = 0;
  bool headDone = true;
  // Bytes of a UTF-16 or UTF-32 unit cut by a chunk border.
  unsigned char carry[4] = {};
  size_t carryLen = 0;
  UTF16ToUTF8Stream stream;
  UTF7Splitter utf7;
  bool started = false;  // the UTF-7 text has begun (its mark is settled)
  const HighByteForms* forms = nullptr;  // for the single-byte tables
  // Units replaced or left out since the decoder was made (see ReplacedUnits).
  uint64_t utf32Replaced = 0;
  uint64_t cutOff = 0;
};

TTextChunkDecoder::TTextChunkDecoder(TCodePageID AEncoding) : FImpl(std::make_unique<Impl>(AEncoding)) {}
TTextChunkDecoder::~TTextChunkDecoder() = default;
TTextChunkDecoder::TTextChunkDecoder(TTextChunkDecoder&&) noexcept = default;
TTextChunkDecoder& TTextChunkDecoder::operator=(TTextChunkDecoder&&) noexcept = default;

TCodePageID TTextChunkDecoder::Encoding() const { return FImpl->encoding; }

void TTextChunkDecoder::Feed(const void* AData, size_t ASize, std::string& AText) {
  FImpl->Feed(static_cast<const unsigned char*>(AData), ASize, AText);
}

std::string TTextChunkDecoder::Feed(std::string_view ABytes) {
  std::string text;
  Feed(ABytes.data(), ABytes.size(), text);
  return text;
}

void TTextChunkDecoder::Finish(std::string& AText) { FImpl->Finish(AText); }

uint64_t TTextChunkDecoder::ReplacedUnits() const {
  // The UTF-7 decoder's units go through the same stream; a UTF-7 text is
  // only ever read with its mark, so its count matters to no guess.
  return FImpl->utf32Replaced + FImpl->cutOff + FImpl->stream.Dropped();
}

std::string TTextChunkDecoder::Finish() {
  std::string text;
  Finish(text);
  return text;
}

size_t TTextChunkDecoder::SkippedMarkLength(TCodePageID AEncoding, const void* AHead, size_t ASize) {
  return MarkLength(DecodingOf(AEncoding), static_cast<const unsigned char*>(AHead), ASize);
}

uint64_t TTextChunkDecoder::MaxTextSize(TCodePageID AEncoding, uint64_t AFileBytes) {
  const uint64_t cap = std::numeric_limits<uint64_t>::max() / 3;
  const uint64_t n = std::min(AFileBytes, cap);
  switch (DecodingOf(AEncoding)) {
    case Decoding::Raw:
    case Decoding::UTF8:
    case Decoding::UTF32LE:
    case Decoding::UTF32BE: return n;  // four bytes at most for a four-byte unit
    case Decoding::UTF16LE:
    case Decoding::UTF16BE: return n / 2 * 3;  // a pair: four bytes for four
    case Decoding::UTF7:  // one unit per byte at most
    case Decoding::SingleByte: return n * 3;
  }
  return n * 3;
}

std::u16string CodePointToUTF16(uint32_t ACodePoint) {
  if (ACodePoint > 0x10FFFF || (ACodePoint >= 0xD800 && ACodePoint <= 0xDFFF)) return u"?";
  if (ACodePoint < 0x10000) return std::u16string(1, static_cast<char16_t>(ACodePoint));
  uint32_t v = ACodePoint - 0x10000;
  return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
}

void SwapUTF16ByteOrder(std::u16string& AText) {
  for (char16_t& u : AText) u = static_cast<char16_t>((u >> 8) | ((u & 0xFF) << 8));
}
