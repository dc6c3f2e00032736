// The chunk encoder: UTF-8 text to the bytes of an encoding, chunk by chunk,
// with the same result as the whole text at once.
#include "textengine/textfiles/KOBTextFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/platform/CodePages.h"
#include "foundation/platform/UTF8Utils.h"
#include "textengine/textfiles/KOBTextFilesInternal.h"
#include "textengine/textfiles/KOBTextKernels.h"
#include "textengine/textfiles/KOBUTF7.h"

using namespace textfiles_detail;

namespace {

// The code point of the sequence at text[i] (a byte of 0x80 or above): every
// malformed sequence, overlong form, encoded surrogate and value above
// U+10FFFF becomes one '?'. U+FFFE and U+FFFF are characters like any other
// and are kept, so that a UTF-16, UTF-32 or UTF-7 file holding them is
// written back as it was. `len` receives the bytes the sequence takes.
// Well-formed sequences are decoded inline; everything else goes to
// UTF8DecodeAt.
inline char32_t DecodeNonASCII(std::string_view text, size_t i, size_t& len) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const unsigned char b = p[i];
  auto cont = [&](size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
  if (b >= 0xC2 && b <= 0xDF && cont(1)) {
    len = 2;
    return (char32_t{b & 0x1Fu} << 6) | (p[i + 1] & 0x3Fu);
  }
  if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
    const char32_t cp = (char32_t{b & 0x0Fu} << 12) | (char32_t{p[i + 1] & 0x3Fu} << 6) | (p[i + 2] & 0x3Fu);
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
      len = 3;
      return cp;
    }
  } else if (b >= 0xF0 && b <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    const char32_t cp = (char32_t{b & 0x07u} << 18) | (char32_t{p[i + 1] & 0x3Fu} << 12) |
                        (char32_t{p[i + 2] & 0x3Fu} << 6) | (p[i + 3] & 0x3Fu);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      len = 4;
      return cp;
    }
  }
  char32_t cp = UTF8DecodeAt(text, i, len);
  if (cp == kInvalidCodePoint) cp = '?';
  return cp;
}

// Runs of ASCII, the bulk of most texts, eight bytes at a time through
// Put: the run at p (at most n bytes) is encoded to w; returns its length.
template <class Put>
size_t PutASCIIRun(const unsigned char* p, size_t n, char* w, Put put) {
  size_t i = 0;
  uint64_t word;
  for (; i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ULL) == 0); i += 8)
    for (size_t k = 0; k < 8; ++k) w = put(w, char32_t{p[i + k]});
  return i;
}

// Encodes the code points of a UTF-8 text (replacement rules as above) in
// slices through a small buffer that is appended to the result, so that the
// hot loop writes directly. Put(w, cp) writes at most kMaxPerByte bytes for
// each input byte the code point took. Run(p, n, w) encodes a leading run of
// ASCII bytes (exactly kMaxPerByte bytes for each) and returns its length,
// which may stop short of the run's end.
template <size_t kMaxPerByte, class Put, class Run>
void EncodeCodePoints(std::string_view text, std::string& out, Put put, Run run) {
  constexpr size_t kSlice = 8192;
  char buf[kMaxPerByte * (kSlice + 4)];
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const size_t end = std::min(n, i + kSlice);
    char* w = buf;
    while (i < end) {
      if (p[i] < 0x80) {
        const size_t ascii = run(p + i, end - i, w);
        i += ascii;
        w += ascii * kMaxPerByte;
        if (i >= end) break;
      }
      const unsigned char b = p[i];
      if (b < 0x80) {
        w = put(w, char32_t{b});
        ++i;
        continue;
      }
      size_t len;
      const char32_t cp = DecodeNonASCII(text, i, len);
      i += len;
      w = put(w, cp);
    }
    out.append(buf, static_cast<size_t>(w - buf));
  }
}

template <bool kBigEndian>
inline char* PutUnit16(char* w, uint32_t u) {
  w[kBigEndian ? 0 : 1] = static_cast<char>(u >> 8);
  w[kBigEndian ? 1 : 0] = static_cast<char>(u & 0xFF);
  return w + 2;
}

template <bool kBigEndian>
inline char* PutUnit32(char* w, uint32_t cp) {
  for (int k = 0; k < 4; ++k) w[kBigEndian ? 3 - k : k] = static_cast<char>((cp >> (8 * k)) & 0xFF);
  return w + 4;
}

// One '?' for each character outside ASCII.
void AppendASCII(std::string_view text, std::string& out) {
  const TTextKernels& kernels = TextKernels();
  EncodeCodePoints<1>(
      text, out,
      [](char* w, char32_t cp) {
        *w = cp < 0x80 ? static_cast<char>(cp) : '?';
        return w + 1;
      },
      [&kernels](const unsigned char* p, size_t n, char* w) {
        const size_t ascii = kernels.ASCIIPrefix(p, n);
        std::memcpy(w, p, ascii);
        return ascii;
      });
}

template <bool kBigEndian>
void AppendUTF16(std::string_view text, std::string& out) {
  // Two bytes per input byte at most: a four-byte sequence gives two units.
  const TTextKernels& kernels = TextKernels();
  EncodeCodePoints<2>(
      text, out,
      [](char* w, char32_t cp) {
        if (cp < 0x10000) return PutUnit16<kBigEndian>(w, cp);
        cp -= 0x10000;
        w = PutUnit16<kBigEndian>(w, 0xD800 + (cp >> 10));
        return PutUnit16<kBigEndian>(w, 0xDC00 + (cp & 0x3FF));
      },
      [&kernels](const unsigned char* p, size_t n, char* w) { return kernels.ASCIIToUTF16(p, n, kBigEndian, w); });
}

template <bool kBigEndian>
void AppendUTF32(std::string_view text, std::string& out) {
  const auto put = [](char* w, char32_t cp) { return PutUnit32<kBigEndian>(w, cp); };
  EncodeCodePoints<4>(text, out, put, [&put](const unsigned char* p, size_t n, char* w) {
    return PutASCIIRun(p, n, w, put);
  });
}

// The UTF-16 code units of a text by the rules above, for the UTF-7 encoder
// (the shared UTF8ToUTF16 turns U+FFFE and U+FFFF into '?').
void TextToUnits(std::string_view text, std::u16string& units) {
  units.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    char32_t cp = p[i] < 0x80 ? char32_t{p[i]} : DecodeNonASCII(text, i, len);
    i += len;
    if (cp < 0x10000) {
      units += static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (cp >> 10));
      units += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
}

// U+FFFE as the first character of a UTF-16 file without mark would read
// back as the mark of the other byte order.
constexpr std::string_view kReversedMarkUTF8 = "\xEF\xBF\xBE";

// Continuation bytes a UTF-8 lead byte announces; 0 for any other byte.
inline size_t AnnouncedContinuations(unsigned char b) {
  if (b >= 0xC0 && b < 0xE0) return 1;
  if (b >= 0xE0 && b < 0xF0) return 2;
  if (b >= 0xF0 && b < 0xF8) return 3;
  return 0;
}

inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the sequence at the end of the text that the bytes after it may
// still complete: a lead byte followed only by fewer continuation bytes than
// it announces. 0 when the text ends with whole (or already broken)
// sequences.
size_t OpenTail(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t k = 1; k <= 3 && k <= n; ++k) {
    const unsigned char b = p[n - k];
    if (IsContinuation(b)) continue;
    return AnnouncedContinuations(b) >= k ? k : 0;
  }
  return 0;
}

}  // namespace

struct TTextChunkEncoder::Impl {
  Impl(TCodePageID enc, bool mark)
      : encoding(enc),
        kind(EncodeKindOf(enc)),
        // UTF-7 "never written with a mark" has none; raw bytes and the
        // single-byte tables have none to write.
        writeMark(mark && enc != cpUTF7ANSI),
        markPending(writeMark),
        table(enc == cpWindowsANSI ? AnsiCodePage() : enc),
        utf7(/*optionalDirect=*/true, /*alwaysClose=*/false) {}

  bool PassesThrough() const { return kind == EncodeKind::Raw || kind == EncodeKind::UTF8; }

  void Start(std::string& out) {
    if (!markPending) return;
    markPending = false;
    char m[4];
    switch (kind) {
      case EncodeKind::UTF8: out.append(kUTF8BOM, 3); break;
      case EncodeKind::UTF16LE: out.append(m, PutUnit16<false>(m, 0xFEFF) - m); break;
      case EncodeKind::UTF16BE: out.append(m, PutUnit16<true>(m, 0xFEFF) - m); break;
      case EncodeKind::UTF32LE: out.append(m, PutUnit32<false>(m, 0xFEFF) - m); break;
      case EncodeKind::UTF32BE: out.append(m, PutUnit32<true>(m, 0xFEFF) - m); break;
      // Encoded with the text, so that the first run may hold it and the
      // text's first characters together.
      case EncodeKind::UTF7: utf7.Encode(u"\uFEFF", out); break;
      default: break;
    }
  }

  // Encodes whole sequences (text whose end no later byte continues).
  void EncodeWhole(std::string_view text, std::string& out) {
    if (text.empty()) return;
    const bool first = atTextStart;
    atTextStart = false;
    switch (kind) {
      case EncodeKind::Raw:
      case EncodeKind::UTF8: out.append(text); return;
      case EncodeKind::ASCII: AppendASCII(text, out); return;
      case EncodeKind::SingleByte:
        if (out.empty())
          out = UTF8ToSingleByte(text, table);  // taken over as it is, not copied
        else
          out += UTF8ToSingleByte(text, table);
        return;
      case EncodeKind::UTF16LE:
      case EncodeKind::UTF16BE:
        if (first && !writeMark && text.starts_with(kReversedMarkUTF8)) {
          char q[2];
          out.append(q, (kind == EncodeKind::UTF16BE ? PutUnit16<true>(q, '?') : PutUnit16<false>(q, '?')) - q);
          text.remove_prefix(kReversedMarkUTF8.size());
        }
        if (kind == EncodeKind::UTF16BE)
          AppendUTF16<true>(text, out);
        else
          AppendUTF16<false>(text, out);
        return;
      case EncodeKind::UTF32LE: AppendUTF32<false>(text, out); return;
      case EncodeKind::UTF32BE: AppendUTF32<true>(text, out); return;
      case EncodeKind::UTF7:
        TextToUnits(text, units);
        utf7.Encode(units, out);
        return;
    }
  }

  void Feed(std::string_view text, std::string& out) {
    Start(out);
    if (PassesThrough()) {
      out.append(text);
      return;
    }
    if (carryLen > 0) {
      // Complete the held sequence with the continuation bytes this chunk
      // begins with; a sequence that a lead byte or ASCII interrupts ends as
      // it stands, as it does in the whole text.
      const size_t need = AnnouncedContinuations(static_cast<unsigned char>(carry[0])) + 1;
      size_t take = 0;
      while (carryLen + take < need && take < text.size() && IsContinuation(static_cast<unsigned char>(text[take])))
        ++take;
      if (take > 0) std::memcpy(carry + carryLen, text.data(), take);
      carryLen += take;
      text.remove_prefix(take);
      if (carryLen < need && text.empty()) return;  // still open
      EncodeWhole(std::string_view(carry, carryLen), out);
      carryLen = 0;
    }
    const size_t tail = OpenTail(text);
    EncodeWhole(text.substr(0, text.size() - tail), out);
    if (tail > 0) std::memcpy(carry, text.data() + text.size() - tail, tail);
    carryLen = tail;
  }

  void Finish(std::string& out) {
    Start(out);
    EncodeWhole(std::string_view(carry, carryLen), out);  // cut short by the end
    carryLen = 0;
    if (kind == EncodeKind::UTF7) utf7.Finish(out);
    markPending = writeMark;
    atTextStart = true;
  }

  const TCodePageID encoding;
  const EncodeKind kind;
  const bool writeMark;
  bool markPending;
  bool atTextStart = true;  // no character of the text encoded yet
  const int32_t table;
  // The start of a sequence the last chunk cut short.
  char carry[4] = {};
  size_t carryLen = 0;
  TUTF7Encoder utf7;
  std::u16string units;  // reused for each UTF-7 chunk
};

TTextChunkEncoder::TTextChunkEncoder(TCodePageID AEncoding, bool AWriteBOM)
    : FImpl(std::make_unique<Impl>(AEncoding, AWriteBOM)) {}
TTextChunkEncoder::~TTextChunkEncoder() = default;
TTextChunkEncoder::TTextChunkEncoder(TTextChunkEncoder&&) noexcept = default;
TTextChunkEncoder& TTextChunkEncoder::operator=(TTextChunkEncoder&&) noexcept = default;

TCodePageID TTextChunkEncoder::Encoding() const { return FImpl->encoding; }
bool TTextChunkEncoder::PassesTextThrough() const { return FImpl->PassesThrough(); }

void TTextChunkEncoder::Feed(std::string_view AText, std::string& ABytes) { FImpl->Feed(AText, ABytes); }

void TTextChunkEncoder::Finish(std::string& ABytes) { FImpl->Finish(ABytes); }

uint64_t TTextChunkEncoder::MaxEncodedSize(TCodePageID AEncoding, uint64_t ATextBytes) {
  const uint64_t cap = std::numeric_limits<uint64_t>::max() / 8;
  const uint64_t n = std::min(ATextBytes, cap);
  switch (EncodeKindOf(AEncoding)) {
    case EncodeKind::Raw:
    case EncodeKind::ASCII:
    case EncodeKind::SingleByte: return n;
    case EncodeKind::UTF8: return n + 3;
    case EncodeKind::UTF16LE:
    case EncodeKind::UTF16BE: return 2 * n + 2;
    case EncodeKind::UTF32LE:
    case EncodeKind::UTF32BE: return 4 * n + 4;
    // A unit in a run takes 16 bits of six-bit digits, plus '+' and '-'
    // around runs: at most 8 bytes for each input byte and the mark.
    case EncodeKind::UTF7: return 8 * n + 8;
  }
  return 8 * n + 8;
}
