#include "textengine/textfiles/KOBUTF7.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kDirect = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'(),-./:?";
constexpr std::string_view kOptionalDirect = "!\"#$%&*;<=>@[]^_`{|}";
constexpr std::string_view kSpaces = "\t\r\n ";

using ShiftTable = std::array<uint8_t, 128>;

// Constant data: readers on several threads share the tables without any
// first-use initialisation.
constexpr ShiftTable MakeShiftTable(bool optional) {
  ShiftTable t{};
  for (auto& v : t) v = 1;
  for (char c : kDirect) t[static_cast<unsigned char>(c)] = 0;
  for (char c : kSpaces) t[static_cast<unsigned char>(c)] = 0;
  if (optional)
    for (char c : kOptionalDirect) t[static_cast<unsigned char>(c)] = 0;
  return t;
}

constexpr std::array<int16_t, 128> MakeBase64Values() {
  std::array<int16_t, 128> t{};
  for (auto& v : t) v = -1;
  for (size_t i = 0; i < kBase64Alphabet.size(); ++i)
    t[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int16_t>(i);
  return t;
}

constexpr ShiftTable UTF7MustShiftSafe = MakeShiftTable(false);
constexpr ShiftTable UTF7MustShiftOptional = MakeShiftTable(true);
constexpr std::array<int16_t, 128> UTF7Base64Value = MakeBase64Values();

static_assert(kOptionalDirect.size() == 20);
static_assert(UTF7MustShiftOptional['~'] == 1 && UTF7MustShiftOptional['\\'] == 1 && UTF7MustShiftOptional['+'] == 1);
static_assert(UTF7MustShiftSafe['!'] == 1 && UTF7MustShiftOptional['!'] == 0 && UTF7MustShiftSafe['-'] == 0);

// 32-bit buffer filled from its most significant end.
struct BitBuffer {
  uint32_t bits = 0;
  unsigned count = 0;

  // Appends the low n bits of value below those held. A shift by 32 is
  // undefined in C++, so writing nothing (n = 0, as when the buffer already
  // holds whole digits) is left out explicitly.
  void Write(uint32_t value, unsigned n) {
    if (n == 0) return;
    value &= (n >= 32) ? ~0u : ((1u << n) - 1u);
    bits |= value << (32 - n - count);
    count += n;
  }
  // Takes the top n bits (0 < n < 32).
  uint32_t Read(unsigned n) {
    const uint32_t v = bits >> (32 - n);
    bits <<= n;
    count -= n;
    return v;
  }
  void Clear() {
    bits = 0;
    count = 0;
  }
};

bool IsBase64Char(char16_t u) { return u < 128 && UTF7Base64Value[u] >= 0; }

}  // namespace

namespace {

// One unit of the encoding loop (done: the end of the text). The state lives
// in locals of the caller, so that appending to `out` does not make the
// compiler reload it for every byte.
inline void EncodeStep(char16_t u, bool done, const ShiftTable& mustShift, bool alwaysClose, BitBuffer& buf,
                       bool& inRun, std::string& out) {
  const bool needShift = !done && (u > 0x7F || mustShift[u] == 1);
  if (needShift && !inRun) {
    out += '+';
    if (u == u'+')
      out += '-';  // "+-" stands for '+'
    else
      inRun = true;
  }
  if (inRun) {
    if (needShift)
      buf.Write(u, 16);
    else
      buf.Write(0, (6 - buf.count % 6) % 6);  // fill to whole digits
    while (buf.count >= 6) out += kBase64Alphabet[buf.Read(6)];
    if (!needShift) {
      // '-' where the next byte would otherwise be read as a digit or as
      // the run's terminator, and at the end of the text: a text appended
      // later must not continue the run.
      if (alwaysClose || done || IsBase64Char(u) || u == u'-') out += '-';
      inRun = false;
    }
  }
  if (!needShift && !done) out += static_cast<char>(u);
}

}  // namespace

void TUTF7Encoder::Encode(std::u16string_view units, std::string& out) {
  const ShiftTable& mustShift = optionalDirect_ ? UTF7MustShiftOptional : UTF7MustShiftSafe;
  BitBuffer buf{bits_, count_};
  bool inRun = inRun_;
  for (char16_t u : units) EncodeStep(u, false, mustShift, alwaysClose_, buf, inRun, out);
  bits_ = buf.bits;
  count_ = buf.count;
  inRun_ = inRun;
}

void TUTF7Encoder::Finish(std::string& out) {
  const ShiftTable& mustShift = optionalDirect_ ? UTF7MustShiftOptional : UTF7MustShiftSafe;
  BitBuffer buf{bits_, count_};
  bool inRun = inRun_;
  EncodeStep(0, true, mustShift, alwaysClose_, buf, inRun, out);
  inRun_ = false;
  bits_ = 0;
  count_ = 0;
}

void UTF7EncodeUnits(std::u16string_view units, std::string& out, bool optionalDirect, bool alwaysClose) {
  TUTF7Encoder encoder(optionalDirect, alwaysClose);
  encoder.Encode(units, out);
  encoder.Finish(out);
}

void UTF7DecodeBytes(std::string_view bytes, std::u16string& out) {
  BitBuffer buf;
  bool inRun = false;
  bool firstDigit = false;
  const size_t n = bytes.size();
  size_t i = 0;
  for (;;) {
    bool done = i >= n;
    unsigned char b = done ? 0 : static_cast<unsigned char>(bytes[i]);
    if (inRun) {
      if (done || b > 0x7F || UTF7Base64Value[b] < 0) {
        inRun = false;
        // Only '-' can get here: '+' is itself a base64 digit inside a run.
        if (!done && (b == '+' || b == '-')) {
          if (b == '-' && firstDigit) out += u'+';
          ++i;
          done = i >= n;
          b = done ? 0 : static_cast<unsigned char>(bytes[i]);
        }
        buf.Clear();  // leftover bits (fewer than 16) are dropped whatever they hold
      } else {
        buf.Write(static_cast<uint32_t>(UTF7Base64Value[b]), 6);
        firstDigit = false;
        while (buf.count >= 16) out += static_cast<char16_t>(buf.Read(16));
        ++i;
        continue;
      }
    }
    if (done) break;
    if (b == '+') {
      inRun = true;
      firstDigit = true;
    } else {
      out += static_cast<char16_t>(b);
    }
    ++i;
  }
}

std::string UTF16ToUTF7(std::u16string_view text) {
  std::string out;
  if (text.empty()) return out;
  out.reserve(text.size() * 3);
  UTF7EncodeUnits(text, out, /*optionalDirect=*/true, /*alwaysClose=*/false);
  return out;
}

std::u16string UTF7ToUTF16(std::string_view data) {
  std::u16string out;
  out.reserve(data.size());
  UTF7DecodeBytes(data, out);
  return out;
}
