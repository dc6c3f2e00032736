// KOBBasic: conversions, splitting and the binary-content test.
#include "foundation/basic/KOBBasic.h"

#include <charconv>
#include <cstring>
#include <system_error>

#include "foundation/basic/KOBBasicInternal.h"
#include "foundation/platform/FormatSettings.h"
#include "foundation/platform/LargeBuffers.h"

using namespace basic_detail;

namespace {

// Reads [sign] digits [sep digits] [e [sign] digits] with `sep` as the decimal
// separator and rewrites it as std::from_chars reads it ('.' as separator, no
// '+'). Checked by hand first because from_chars also takes "inf" and "nan",
// which are no numbers to a user.
bool NormaliseNumber(std::string_view s, char sep, std::string& out) {
  size_t i = 0;
  out.clear();
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') out += '-';
    ++i;
  }
  size_t intStart = i;
  while (i < s.size() && IsAsciiDigit(s[i])) ++i;
  std::string_view intDigits = s.substr(intStart, i - intStart);
  std::string_view fracDigits;
  if (i < s.size() && s[i] == sep) {
    ++i;
    size_t fracStart = i;
    while (i < s.size() && IsAsciiDigit(s[i])) ++i;
    fracDigits = s.substr(fracStart, i - fracStart);
  }
  if (intDigits.empty() && fracDigits.empty()) return false;
  out += intDigits.empty() ? std::string_view("0") : intDigits;
  if (!fracDigits.empty()) {
    out += '.';
    out += fracDigits;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    out += 'e';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      if (s[i] == '-') out += '-';
      ++i;
    }
    size_t expStart = i;
    while (i < s.size() && IsAsciiDigit(s[i])) ++i;
    if (i == expStart) return false;
    out.append(s.substr(expStart, i - expStart));
  }
  return i == s.size();
}

constexpr std::string_view kSizeTypeNames[] = {"BestUnit", "Byte", "KB", "MB", "GB", "TB"};

// Bytes that make a text binary: below 32, except tab, LF, VT, FF, CR, 21
// (NL, a line break of its own) and 26 (SUB, the end mark of old text files).
struct BinaryByteTable {
  bool bad[256] = {};
  constexpr BinaryByteTable() {
    for (int c = 0; c < 32; ++c) bad[c] = true;
    for (int c : {9, 10, 11, 12, 13, 21, 26}) bad[c] = false;
  }
};
constexpr BinaryByteTable kBinaryBytes;

}  // namespace

// A signed 32-bit decimal integer with an optional sign, nothing else.
bool TryParseInt32(std::string_view s, int32_t& value) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return false;  // "+-5"
  }
  if (s.empty()) return false;
  int32_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  value = v;
  return true;
}

TByteSet ByteSetOf(std::string_view bytes) {
  TByteSet set;
  for (char c : bytes) set.set(static_cast<unsigned char>(c));
  return set;
}

int HexDigitValue(char AByte) {
  if (AByte >= '0' && AByte <= '9') return AByte - '0';
  if (AByte >= 'A' && AByte <= 'F') return AByte - 'A' + 10;
  if (AByte >= 'a' && AByte <= 'f') return AByte - 'a' + 10;
  return -1;
}

bool TryParseFloat(std::string_view AText, double& AValue) {
  AValue = 0;
  std::string text(TrimBlanks(AText));
  const char sep = FormatSettings().DecimalSeparator;
  // Either separator is accepted: the first one of the other kind is taken as
  // the system's. Only the first, so "1.234,5" stays invalid under both.
  const char other = sep == ',' ? '.' : ',';
  if (size_t p = text.find(other); p != std::string::npos) text[p] = other == '.' ? ',' : '.';
  std::string normal;
  if (!NormaliseNumber(text, sep, normal)) return false;
  double v = 0;
  auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), v,
                                   std::chars_format::general);
  if (ec != std::errc() || ptr != normal.data() + normal.size()) return false;
  AValue = v;
  return true;
}

int32_t BoolToInt(bool AValue) { return AValue ? 1 : 0; }

std::string BoolToIntStr(bool AValue) { return AValue ? "1" : "0"; }

std::string SizeTypeToStr(TSizeType ASizeType) {
  // Read as unsigned: a stored value may be negative or far out of range.
  const auto i = static_cast<uint32_t>(ASizeType);
  if (i >= std::size(kSizeTypeNames)) return {};
  return std::string(kSizeTypeNames[i]);
}

TSizeType StrToSizeType(std::string_view AText, TSizeType ADefault) {
  for (size_t i = 0; i < std::size(kSizeTypeNames); ++i)
    if (AText == kSizeTypeNames[i]) return static_cast<TSizeType>(i);
  return ADefault;
}

int32_t Explode(TStrArray& AParts, std::string_view ADelimiter, std::string_view AText) {
  // One byte-level search serves every delimiter length: UTF-8 is
  // self-synchronising, so a character-wise scan would cut at the same places.
  if (ADelimiter.empty()) {
    AParts.emplace_back(AText);
    return static_cast<int32_t>(AParts.size());
  }
  size_t start = 0;
  if (AText.size() >= kExplodeCountFrom) {
    // A large text: the parts are counted first, so that the array is made
    // once (with large pages) instead of growing and moving its parts over
    // and over.
    size_t count = 1;
    for (size_t pos = 0; (pos = AText.find(ADelimiter, pos)) != std::string_view::npos; pos += ADelimiter.size())
      ++count;
    if (AParts.capacity() - AParts.size() < count) {
      AParts.reserve(AParts.size() + count);
      AdviseLargeBuffer(AParts.data(), AParts.capacity() * sizeof(std::string));
    }
  }
  if (ADelimiter.size() == 1) {
    const char d = ADelimiter.front();
    for (size_t pos; (pos = AText.find(d, start)) != std::string_view::npos; start = pos + 1)
      AParts.emplace_back(AText.substr(start, pos - start));
  } else {
    for (size_t pos; (pos = AText.find(ADelimiter, start)) != std::string_view::npos;
         start = pos + ADelimiter.size())
      AParts.emplace_back(AText.substr(start, pos - start));
  }
  AParts.emplace_back(AText.substr(start));
  return static_cast<int32_t>(AParts.size());
}

int32_t SplitLines(TStrArray& ALines, std::string_view AText) {
  if (AText.find("\r\n") != std::string_view::npos) return Explode(ALines, "\r\n", AText);
  if (AText.find('\n') != std::string_view::npos) return Explode(ALines, "\n", AText);
  // Without any CR this gives the whole text as the only line.
  return Explode(ALines, "\r", AText);
}

int32_t ExplodeAtChars(TStrArray& AParts, const TByteSet& ADelimiters, std::string_view AText) {
  size_t start = 0;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (ADelimiters.test(static_cast<unsigned char>(AText[i]))) {
      AParts.emplace_back(AText.substr(start, i - start));
      start = i + 1;
    }
  }
  AParts.emplace_back(AText.substr(start));
  return static_cast<int32_t>(AParts.size());
}

int32_t ExplodeToIntArray(TIntArray& AValues, std::string_view ADelimiter, std::string_view AText) {
  TStrArray parts;
  Explode(parts, ADelimiter, AText);
  int32_t added = 0;
  for (const std::string& part : parts) {
    int32_t v;
    if (TryParseInt32(TrimBlanks(part), v)) {
      AValues.push_back(v);
      ++added;
    }
  }
  return added;
}

void ExplodeTo2D(TStrArray2D& ATable, std::string_view AText, std::string_view ARowDelimiter,
                 std::string_view AColDelimiter) {
  TStrArray rows;
  Explode(rows, ARowDelimiter, AText);
  for (const std::string& row : rows) {
    TStrArray cells;
    Explode(cells, AColDelimiter, row);
    ATable.push_back(std::move(cells));
  }
}

bool TextIsBinary(std::string_view AText) {
  // Whole files pass through here before every conversion, so eight bytes
  // are tested at a time: a mask marks exactly the bytes below 32, and only
  // those (mostly line breaks) are looked up.
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL, kHigh = 0x8080808080808080ULL;
  constexpr uint64_t kPlus = 0x6060606060606060ULL;  // carries into bit 7 from 0x20 up
  const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
  const size_t n = AText.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    // Per byte, without carries between bytes: bit 7 set iff the byte < 32.
    uint64_t below = ~((w & kLow7) + kPlus) & ~w & kHigh;
    while (below) {
      const int bit = __builtin_ctzll(below);
      if (kBinaryBytes.bad[static_cast<unsigned char>(w >> (bit - 7))]) return true;
      below &= below - 1;
    }
  }
  for (; i < n; ++i)
    if (kBinaryBytes.bad[p[i]]) return true;
  return false;
}
