#include "foundation/basic/KOBBasic.h"

// ===========================================================================
// Conversions, splitting and the binary-content test
// ===========================================================================

#include <charconv>
#include <system_error>

#include "foundation/platform/FormatSettings.h"

namespace {
namespace kob_split_detail {

// Bytes of value 32 and below removed at both ends.
std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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
  while (i < s.size() && IsDigit(s[i])) ++i;
  std::string_view intDigits = s.substr(intStart, i - intStart);
  std::string_view fracDigits;
  if (i < s.size() && s[i] == sep) {
    ++i;
    size_t fracStart = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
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
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == expStart) return false;
    out.append(s.substr(expStart, i - expStart));
  }
  return i == s.size();
}

// A signed 32-bit decimal integer with an optional sign, nothing else.
bool ParseInt32(std::string_view s, int32_t& value) {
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

constexpr std::string_view kSizeTypeNames[] = {"BestUnit", "Byte", "KB", "MB", "GB", "TB"};

}  // namespace kob_split_detail
}  // namespace

TByteSet ByteSetOf(std::string_view bytes) {
  TByteSet set;
  for (char c : bytes) set.set(static_cast<unsigned char>(c));
  return set;
}

bool TryParseFloat(std::string_view AText, double& AValue) {
  using namespace kob_split_detail;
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
  using kob_split_detail::kSizeTypeNames;
  // Read as unsigned: a stored value may be negative or far out of range.
  const auto i = static_cast<uint32_t>(ASizeType);
  if (i >= std::size(kSizeTypeNames)) return {};
  return std::string(kSizeTypeNames[i]);
}

TSizeType StrToSizeType(std::string_view AText, TSizeType ADefault) {
  using kob_split_detail::kSizeTypeNames;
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
  using namespace kob_split_detail;
  TStrArray parts;
  Explode(parts, ADelimiter, AText);
  int32_t added = 0;
  for (const std::string& part : parts) {
    int32_t v;
    if (ParseInt32(TrimBlanks(part), v)) {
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
  for (char ch : AText) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 32) continue;
    switch (c) {
      case 9: case 10: case 11: case 12: case 13:  // tab, LF, VT, FF, CR
      case 21:                                     // NL, a line break of its own
      case 26:                                     // SUB, end mark of old text files
        continue;
      default:
        return true;
    }
  }
  return false;
}


// ===========================================================================
// File-name placeholders
// ===========================================================================

// ===========================================================================
// Replacing, file sizes, file-name parts and the program folder
// ===========================================================================

// ===========================================================================
// Path splitting, time stamps and durations
// ===========================================================================

// ===========================================================================
// Array operations and number lists
// ===========================================================================

// ===========================================================================
// Text operations
// ===========================================================================
