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

// Kept inside this section so that the sections can be edited independently.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/FormatSettings.h"

namespace {

// Byte search from `from`; glibc's memmem stays linear for long patterns.
size_t RplFind(const std::string& hay, const std::string& needle, size_t from) {
  if (needle.empty() || from > hay.size() || hay.size() - from < needle.size())
    return std::string::npos;
  const void* p = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  return p ? static_cast<size_t>(static_cast<const char*>(p) - hay.data()) : std::string::npos;
}

// Start of the last path component and the position of the dot that starts
// its extension (npos when it has none; a dot in first place belongs to the
// name, so '.bashrc' has no extension).
void NameExtSplit(const std::string& path, size_t& nameStart, size_t& extDot) {
  size_t slash = path.rfind('/');
  nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  extDot = (dot != std::string::npos && dot > nameStart) ? dot : std::string::npos;
}

std::string ExtKey(const std::string& ext) {
  std::string k;
  k.reserve(ext.size());
  for (char c : ext) {
    if (c == '.') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    k += c;
  }
  return k;
}

// Digits of `v` grouped by three with the system's thousands separator.
std::string GroupedDigits(uint64_t v, bool thousands) {
  std::string d = std::to_string(v);
  const char sep = FormatSettings().ThousandSeparator;
  if (!thousands || sep == '\0' || d.size() <= 3) return d;
  std::string out;
  out.reserve(d.size() + d.size() / 3);
  for (size_t i = 0; i < d.size(); ++i) {
    if (i > 0 && (d.size() - i) % 3 == 0) out += sep;
    out += d[i];
  }
  return out;
}

// Writes magnitude/divisor (with a sign) rounded to `decimals` decimals.
// Sizes divided by powers of 1024 have exact decimal expansions, so the
// division is done exactly in integers: no binary floating-point error can
// move a digit. Exact ties are rounded half away from zero (1.0625 KB at
// three decimals is "1.063", 1.5 at none is "2"), the everyday rule that
// people expect of a number on screen; this holds for every size and ratio
// text of this section. A result that rounds to zero gets no minus sign.
std::string FormatQuotient(uint64_t magnitude, bool negative, uint64_t divisor, int32_t decimals,
                           bool thousands) {
  decimals = std::clamp<int32_t>(decimals, 0, kMaxSizeDecimals);
  uint64_t whole = magnitude / divisor;
  uint64_t rem = magnitude % divisor;  // rem < divisor <= 2^40: rem * 10 cannot overflow
  std::string frac(static_cast<size_t>(decimals), '0');
  for (int32_t i = 0; i < decimals; ++i) {
    rem *= 10;
    frac[static_cast<size_t>(i)] = static_cast<char>('0' + rem / divisor);
    rem %= divisor;
  }
  if (rem >= divisor - rem) {  // at least half: round away from zero
    int32_t i = decimals - 1;
    while (i >= 0 && frac[static_cast<size_t>(i)] == '9') frac[static_cast<size_t>(i--)] = '0';
    if (i >= 0)
      ++frac[static_cast<size_t>(i)];
    else
      ++whole;
  }
  const bool zero = whole == 0 && frac.find_first_not_of('0') == std::string::npos;
  std::string out = (negative && !zero) ? "-" : "";
  out += GroupedDigits(whole, thousands);
  if (decimals > 0) {
    out += FormatSettings().DecimalSeparator;
    out += frac;
  }
  return out;
}

uint64_t Magnitude(int64_t v) {
  // Through unsigned arithmetic, so that the smallest value has one too.
  return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

const char* const kSizeUnits[] = {" Byte", " KB", " MB", " GB", " TB"};

std::optional<TStrArray>& ParamOverride() {
  static std::optional<TStrArray> params;
  return params;
}

// Parameters 1..n of this process as it was started.
TStrArray ProcessParams() {
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  TStrArray params;
  size_t start = 0;
  bool first = true;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (!first) params.push_back(all.substr(start, end - start));
    first = false;
    start = end + 1;
  }
  return params;
}

}  // namespace

std::string ReplaceAll(const std::string& AText, const std::string& AOld, const std::string& ANew) {
  if (AOld.empty()) return AText;
  const size_t len = AOld.size();
  if (len == ANew.size()) {
    // Same length: change one copy in place.
    std::string r = AText;
    if (len == 1) {
      const char o = AOld[0], n = ANew[0];
      for (char& c : r)
        if (c == o) c = n;
      return r;
    }
    // Replaced stretches lie behind the search position, so searching the
    // copy being changed sees only original bytes.
    for (size_t i = RplFind(r, AOld, 0); i != std::string::npos; i = RplFind(r, AOld, i + len))
      std::memcpy(r.data() + i, ANew.data(), len);
    return r;
  }
  std::string r;
  if (len == 1) {
    const char o = AOld[0];
    for (char c : AText) {
      if (c == o)
        r += ANew;
      else
        r += c;
    }
    return r;
  }
  r.reserve(AText.size());
  size_t last = 0;
  for (size_t i = RplFind(AText, AOld, 0); i != std::string::npos; i = RplFind(AText, AOld, last)) {
    r.append(AText, last, i - last);
    r += ANew;
    last = i + len;
  }
  r.append(AText, last, std::string::npos);
  return r;
}

std::string UTF8StringReplace(const std::string& AText, const std::string& AOld,
                              const std::string& ANew, int32_t AFlags) {
  const bool all = (AFlags & 1) != 0;
  if (AFlags & 2) return UTF8ReplaceIgnoreCase(AText, AOld, ANew, all);
  if (AOld.empty()) return AText;
  std::string r;
  size_t last = 0;
  for (size_t i = RplFind(AText, AOld, 0); i != std::string::npos; i = RplFind(AText, AOld, last)) {
    r.append(AText, last, i - last);
    r += ANew;
    last = i + AOld.size();
    if (!all) break;
  }
  r.append(AText, last, std::string::npos);
  return r;
}

bool FileExtIs(const std::string& AFileName, const std::string& AExt) {
  return ExtKey(ExtractExtNoDot(AFileName)) == ExtKey(AExt);
}

bool FileExtIsOneOf2(const std::string& AFileName, const std::string& AExt1,
                     const std::string& AExt2) {
  const std::string ext = ExtKey(ExtractExtNoDot(AFileName));
  return ext == ExtKey(AExt1) || ext == ExtKey(AExt2);
}

bool FileExtIsOneOf4(const std::string& AFileName, const std::string& AExt1,
                     const std::string& AExt2, const std::string& AExt3,
                     const std::string& AExt4) {
  const std::string ext = ExtKey(ExtractExtNoDot(AFileName));
  return ext == ExtKey(AExt1) || ext == ExtKey(AExt2) || ext == ExtKey(AExt3) ||
         ext == ExtKey(AExt4);
}

std::string FormatFileSize(int64_t ASize) {
  const uint64_t mag = Magnitude(ASize);
  // Digits of the magnitude: a sign does not count as a digit.
  const size_t digits = std::to_string(mag).size();
  const size_t unit = std::min<size_t>((digits - 1) / 3, 4);
  if (unit == 0) return FormatQuotient(mag, ASize < 0, 1, 0, true) + kSizeUnits[0];
  return FormatQuotient(mag, ASize < 0, uint64_t{1} << (10 * unit), 3, true) + kSizeUnits[unit];
}

std::string FormatFileSizeAs(TSizeType ASizeType, int32_t ADecimals, bool AShowUnit, int64_t ASize,
                             bool AThousandSep) {
  // Unit index 0 = bytes .. 4 = terabytes; a value outside the enumeration
  // (read from a settings file) is taken as the best unit.
  int unit;
  if (ASizeType >= sizeTypeByte && ASizeType <= sizeTypeTB) {
    unit = ASizeType - sizeTypeByte;
  } else if (ASize < 0) {
    unit = 0;
  } else {
    unit = 0;
    while (unit < 4 && static_cast<uint64_t>(ASize) >= (uint64_t{1} << (10 * (unit + 1)))) ++unit;
  }
  const uint64_t divisor = uint64_t{1} << (10 * unit);
  std::string r;
  if (ADecimals > 0 || AThousandSep) {
    r = FormatQuotient(Magnitude(ASize), ASize < 0, divisor, unit == 0 ? 0 : ADecimals,
                       AThousandSep);
  } else {
    r = std::to_string(ASize / static_cast<int64_t>(divisor));  // truncates toward zero
  }
  if (AShowUnit) r += kSizeUnits[unit];
  return r;
}

std::string ExtractNameWithoutExt(const std::string& AFileName) {
  size_t nameStart, extDot;
  NameExtSplit(AFileName, nameStart, extDot);
  if (extDot == std::string::npos) return AFileName.substr(nameStart);
  return AFileName.substr(nameStart, extDot - nameStart);
}

std::string ExtractExtNoDot(const std::string& AFileName) {
  size_t nameStart, extDot;
  NameExtSplit(AFileName, nameStart, extDot);
  return extDot == std::string::npos ? std::string() : AFileName.substr(extDot + 1);
}

std::string GetFolderAtLevel(const std::string& AFilePath, int32_t ALevel) {
  std::string folder = AFilePath;
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  folder.resize(slash == std::string::npos ? 0 : slash + 1);
  if (!folder.empty() && folder.back() == '/') folder.pop_back();

  TStrArray parts;
  size_t start = 0;
  while (true) {
    const size_t end = folder.find('/', start);
    parts.push_back(folder.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // 64-bit, so that the most negative level has a magnitude too.
  const int64_t count = static_cast<int64_t>(parts.size());
  int64_t index = ALevel;
  if (index < 0) {
    if (count <= -index) return {};
    index = count + index;
  }
  return index < count ? parts[static_cast<size_t>(index)] : std::string();
}

int32_t PathDepth(const std::string& APath) {
  int64_t n = 0;
  for (char c : APath)
    if (c == '/') ++n;
  return static_cast<int32_t>(std::clamp<int64_t>(n - 1, 0, INT32_MAX));
}

namespace {

// num/den with the pattern "0.00" (no thousands separators).
std::string Ratio2(int64_t num, int64_t den) {
  const bool negative = (num < 0) != (den < 0);
  return FormatQuotient(Magnitude(num), negative, Magnitude(den), 2, false);
}

}  // namespace

std::string RatioToText(int32_t A, int32_t B, int32_t AMode, bool ALargerFirst,
                        const std::string& ASep) {
  if (A == 0 || B == 0) return {};
  if (A == B) return AMode == 1 ? Ratio2(1, 1) : "1" + ASep + "1";
  if (AMode == 1) return (ALargerFirst && A <= B) ? Ratio2(B, A) : Ratio2(A, B);
  // 64-bit throughout: the magnitude of INT32_MIN does not fit 32 bits.
  int64_t x = A < 0 ? -int64_t{A} : A;
  int64_t y = B < 0 ? -int64_t{B} : B;
  while (y != 0) {
    const int64_t t = x % y;
    x = y;
    y = t;
  }
  int64_t first = int64_t{A} / x, second = int64_t{B} / x;
  if (ALargerFirst && first <= second) std::swap(first, second);
  if (AMode == 2 || first < 20 || second < 20)
    return std::to_string(first) + ASep + std::to_string(second);
  return Ratio2(first, second);
}

std::string GetAppDir() {
  static const std::string dir = [] {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string d = ec ? std::filesystem::current_path(ec).string() : exe.parent_path().string();
    if (d.empty() || d.back() != '/') d += '/';
    return d;
  }();
  return dir;
}

bool AppDirIsZipFolder() { return false; }

bool ParamExists(const std::string& AParam) {
  const auto& o = ParamOverride();
  const TStrArray params = o ? *o : ProcessParams();
  for (const auto& p : params)
    if (p == AParam) return true;
  return false;
}

void SetCommandLineParams(const TStrArray& AParams) { ParamOverride() = AParams; }

// ===========================================================================
// Path splitting, time stamps and durations
// ===========================================================================

// ===========================================================================
// Array operations and number lists
// ===========================================================================

// ===========================================================================
// Text operations
// ===========================================================================
