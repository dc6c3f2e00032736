#include "foundation/basic/KOBBasic.h"

#include <string_view>

// Byte tests and trimming used by every section below.
namespace {

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// From this text size on, Explode counts the parts before it makes them.
constexpr size_t kExplodeCountFrom = size_t{64} << 10;

// Blanks are the bytes of value 32 and below.
bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlankByte(s[b])) ++b;
  while (e > b && IsBlankByte(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

// ===========================================================================
// Conversions, splitting and the binary-content test
// ===========================================================================

#include <charconv>
#include <cstring>
#include <system_error>

#include "foundation/platform/FormatSettings.h"
#include "foundation/platform/LargeBuffers.h"

namespace {
namespace kob_split_detail {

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

}  // namespace kob_split_detail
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

namespace {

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


// ===========================================================================
// File-name placeholders
// ===========================================================================

#include <array>

#include "foundation/platform/CaseMapping.h"

namespace {
// Helpers of this section only, apart from those of other sections.
namespace placeholders {

struct TDatePlaceholder {
  const char* Placeholder;
  const char* Pattern;
  bool HasColon;
};

// Tested and replaced in this order; the single letters after the doubled
// ones, the combined forms last.
constexpr TDatePlaceholder kDatePlaceholders[] = {
    {"%JJ%", "yy", false},          {"%YY%", "yy", false},
    {"%JJJJ%", "yyyy", false},      {"%YYYY%", "yyyy", false},
    {"%MM%", "mm", false},          {"%M%", "m", false},
    {"%TT%", "dd", false},          {"%T%", "d", false},
    {"%DD%", "dd", false},          {"%D%", "d", false},
    {"%HH%", "hh", false},          {"%H%", "h", false},
    {"%II%", "nn", false},          {"%I%", "n", false},
    {"%SS%", "ss", false},          {"%S%", "s", false},
    {"%DATE%", "yyyy-mm-dd", false}, {"%TIME%", "hh-nn-ss", false},
    {"%DD.MM.YYYY%", "dd.mm.yyyy", false}, {"%YYYY-MM-DD%", "yyyy-mm-dd", false},
    {"%HH-MM-SS%", "hh-nn-ss", false}, {"%HH-MM%", "hh-nn", false},
    {"%HH:MM:SS%", "hh:nn:ss", true}, {"%HH:MM%", "hh:nn", true},
};

constexpr int32_t kMaxFolderLevel = 51;

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string ReplaceDates(std::string_view AText, std::string_view ASuffix, bool AFileNameMode,
                         TDateTime ADateTime) {
  // The test looks at the input text, the replacement at the running result.
  const std::string upperInput = AsciiUpper(AText);
  const std::string suffix = AsciiUpper(ASuffix);
  std::string result(AText);
  for (const auto& p : kDatePlaceholders) {
    if (AFileNameMode && p.HasColon) continue;
    std::string placeholder(p.Placeholder);
    placeholder.pop_back();
    placeholder += suffix;
    placeholder += '%';
    if (upperInput.find(placeholder) == std::string::npos) continue;
    result = UTF8StringReplace(result, placeholder, FormatDateTime(p.Pattern, ADateTime), 3);
  }
  return result;
}

// Replaces every match of APlaceholder, ignoring case, unless that would make
// AText larger than ALimit; then AText stays and the result is false. Values
// may hold placeholders that a later step expands again, so without the
// limit folder names such as '%folder2%%folder2%' could make the result grow
// exponentially.
bool ReplaceWithinLimit(std::string& AText, const std::string& APlaceholder,
                        const std::string& AValue, size_t ALimit) {
  if (AValue.size() > APlaceholder.size()) {
    // A match is never shorter than the (ASCII) placeholder, so only longer
    // values can grow the text; count what they would add.
    const TUpperCaseIndex index(AText);
    const std::string upper = UTF8UpperCase(APlaceholder);
    size_t size = AText.size(), from = 0, pos = 0, len = 0;
    while (index.FindUpper(upper, from, pos, len)) {
      size = size - len + AValue.size();
      if (size > ALimit) return false;
      from = pos + (len > 0 ? len : 1);
    }
  }
  AText = UTF8StringReplace(AText, APlaceholder, AValue, 3);
  return true;
}

std::string ZeroPadded(int32_t ANumber, size_t AWidth) {
  const int64_t n = ANumber;
  const std::string digits = std::to_string(n < 0 ? -n : n);
  const int32_t width = AWidth > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(AWidth);
  return (n < 0 ? "-" : "") + PadLeft(digits, '0', width);
}

}  // namespace placeholders
}  // namespace

std::string ReplaceDatePlaceholders(std::string_view AText, bool AFileNameMode,
                                    TDateTime ADateTime) {
  return placeholders::ReplaceDates(AText, "", AFileNameMode, ADateTime);
}

std::string ReplaceDatePlaceholdersWithSuffix(std::string_view AText, std::string_view ASuffix,
                                              bool AFileNameMode, TDateTime ADateTime) {
  return placeholders::ReplaceDates(AText, ASuffix, AFileNameMode, ADateTime);
}

std::string ReplaceFilePlaceholders(std::string_view AText, std::string_view AFilePath) {
  std::string result(AText);
  if (result.find('%') == std::string::npos) return result;
  const size_t limit = AText.size() * 4 + kMaxPlaceholderGrowth;

  const std::string path(AFilePath);
  const size_t slash = path.rfind('/');
  const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = ExtractNameWithoutExt(path);
  const std::string ext = ExtractExtNoDot(path);
  // There are no drive letters or shares here: level 0 is the empty text
  // before the leading '/'.
  const std::string drive;
  const std::pair<const char*, const std::string*> named[] = {
      {"%filepath%", &path},   {"%dateipfad%", &path}, {"%filename%", &fileName},
      {"%dateiname%", &fileName}, {"%name%", &name},   {"%ext%", &ext},
      {"%path%", &folder},     {"%pfad%", &folder},    {"%drive%", &drive},
  };
  // Once a step is refused the text is pathological: nothing more is expanded.
  for (const auto& [placeholder, value] : named)
    if (StrContains(result, placeholder, true) &&
        !placeholders::ReplaceWithinLimit(result, placeholder, *value, limit))
      return result;

  if (result.find('%') == std::string::npos) return result;
  std::array<std::string, placeholders::kMaxFolderLevel + 1> up, down;
  bool levelsRead = false;
  for (const char* prefix : {"%folder", "%ordner", "%dir"}) {
    if (!StrContains(result, prefix, true)) continue;
    if (!levelsRead) {
      for (int32_t n = 1; n <= placeholders::kMaxFolderLevel; ++n) {
        up[n] = GetFolderAtLevel(path, n);
        down[n] = GetFolderAtLevel(path, -n);
      }
      levelsRead = true;
    }
    for (int32_t n = 1; n <= placeholders::kMaxFolderLevel; ++n) {
      const std::string number = std::to_string(n);
      if (!placeholders::ReplaceWithinLimit(result, prefix + number + "%", up[n], limit) ||
          !placeholders::ReplaceWithinLimit(result, prefix + ("-" + number) + "%", down[n], limit))
        return result;
      if (!StrContains(result, prefix, true)) break;
    }
  }
  return result;
}

std::string ReplaceSizePlaceholders(std::string_view AText, int64_t ASize) {
  std::string result(AText);
  if (result.find("%size") == std::string::npos) return result;
  // Values are formatted only for placeholders that are present.
  auto replace = [&result](const std::string& placeholder, auto value) {
    if (result.find(placeholder) != std::string::npos)
      result = ReplaceAll(result, placeholder, value());
  };
  replace("%size%", [&] { return FormatFileSize(ASize); });
  struct Unit {
    const char* Name;
    TSizeType Type;
    int32_t MaxDecimals;
  };
  static constexpr Unit kUnits[] = {{"b", sizeTypeByte, 0},
                                    {"kb", sizeTypeKB, 3},
                                    {"mb", sizeTypeMB, 6},
                                    {"gb", sizeTypeGB, 9},
                                    {"tb", sizeTypeTB, 12}};
  for (const auto& u : kUnits)
    replace(std::string("%size-") + u.Name + "%",
            [&] { return FormatFileSizeAs(u.Type, 0, false, ASize, false); });
  for (const auto& u : kUnits) {
    const std::string prefix = std::string("%size-") + u.Name + "-";
    if (u.MaxDecimals == 0 || result.find(prefix) == std::string::npos) continue;
    for (int32_t n = 1; n <= u.MaxDecimals; ++n)
      replace(prefix + std::to_string(n) + "%",
              [&] { return FormatFileSizeAs(u.Type, n, false, ASize, false); });
  }
  return result;
}

std::string ReplaceNumPlaceholders(std::string_view AText, int32_t ANumber) {
  std::string result(AText);
  if (result.find("num%") == std::string::npos) return result;
  result = ReplaceAll(result, "%num%", std::to_string(ANumber));
  if (result.find("num%") == std::string::npos) return result;
  // '%' and at least two '0' before "num%": the token's zeros plus one digits.
  for (const std::string& token : ExtractPaddedTokens(std::string(AText), '%', '0', "num%", true))
    result = ReplaceAll(result, token, placeholders::ZeroPadded(ANumber, token.size() - 4));
  return result;
}

std::string ReplaceAbsNumPlaceholder(std::string_view AText, int32_t ANumber, int32_t ACount) {
  const int64_t count = ACount;
  const size_t width = std::to_string(count < 0 ? -count : count).size();
  return ReplaceAll(std::string(AText), "%abs0num%", placeholders::ZeroPadded(ANumber, width));
}

TFileDateSizeRec InitFileDateSizeRec() { return TFileDateSizeRec{}; }

// ===========================================================================
// Replacing, file sizes, file-name parts and the program folder
// ===========================================================================

// Kept inside this section so that the sections can be edited independently.
#include <algorithm>
#include <functional>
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
void NameExtSplit(std::string_view path, size_t& nameStart, size_t& extDot) {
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
  // The exact size: a result that outgrew a guess would briefly hold two
  // buffers, the larger one twice the text.
  size_t size = AText.size();
  if (ANew.size() > len)
    for (size_t i = RplFind(AText, AOld, 0); i != std::string::npos; i = RplFind(AText, AOld, i + len))
      size += ANew.size() - len;
  r.reserve(size);
  size_t last = 0;
  for (size_t i = RplFind(AText, AOld, 0); i != std::string::npos; i = RplFind(AText, AOld, last)) {
    r.append(AText, last, i - last);
    r += ANew;
    last = i + len;
  }
  r.append(AText, last, std::string::npos);
  return r;
}

void ReplaceAllInPlace(std::string& AText, const std::string& AOld, const std::string& ANew) {
  if (AOld.empty()) return;
  size_t r = RplFind(AText, AOld, 0);
  if (r == std::string::npos) return;
  const size_t fromLen = AOld.size(), toLen = ANew.size();
  if (toLen > fromLen) {
    AText = ReplaceAll(AText, AOld, ANew);
    return;
  }
  // The write position never passes the read position, and the search runs
  // ahead of both, so it always sees original bytes.
  char* d = AText.data();
  size_t w = r;
  while (r != std::string::npos) {
    std::memcpy(d + w, ANew.data(), toLen);
    w += toLen;
    r += fromLen;
    const size_t next = RplFind(AText, AOld, r);
    const size_t end = next == std::string::npos ? AText.size() : next;
    if (w != r) std::memmove(d + w, d + r, end - r);
    w += end - r;
    r = next;
  }
  AText.resize(w);
}

std::string UTF8StringReplace(const std::string& AText, const std::string& AOld,
                              const std::string& ANew, int32_t AFlags) {
  const bool all = (AFlags & 1) != 0;
  if (AFlags & 2) return UTF8ReplaceIgnoreCase(AText, AOld, ANew, all);
  if (all) return ReplaceAll(AText, AOld, ANew);
  const size_t i = RplFind(AText, AOld, 0);
  if (i == std::string::npos) return AText;
  std::string r = AText;
  r.replace(i, AOld.size(), ANew);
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

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

// Helpers of this section only, in their own namespace: other sections of
// this file keep helpers of their own.
namespace {
namespace pathtime {

// Reads two-digit fields of an already checked stamp ("0" to "99").
int32_t StampField(const std::string& s, size_t pos, size_t len) {
  int32_t v = 0;
  for (size_t i = pos; i < pos + len; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// A stamp of at most 14 ASCII digits, padded on the right with '0'; false
// when it is longer or holds another byte.
bool NormaliseStamp(std::string_view AStamp, std::string& AOut) {
  if (AStamp.size() > 14) return false;
  for (char c : AStamp)
    if (!IsAsciiDigit(c)) return false;
  AOut.assign(AStamp);
  AOut.resize(14, '0');
  return true;
}

double RoundHalfEven(double x) {
  if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
  return std::round(x);
}

// Doubles that do not fit become the nearest end of the 32-bit range (NaN 0):
// the plain conversion would be undefined.
int32_t ClampToInt32(double x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (x <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

void AppendMinDigits(std::string& out, uint64_t value, size_t width) {
  const std::string digits = std::to_string(value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

// Seconds as [h ASep] mm ASep ss; the hours are written when asked or when
// there are any. 64-bit, so a carried millisecond never overflows.
std::string FormatDuration(int64_t ASeconds, bool AAlwaysHours, std::string_view ASep) {
  std::string out;
  if (ASeconds < 0) out += '-';
  const uint64_t mag = Magnitude(ASeconds);
  const uint64_t hours = mag / 3600;
  if (AAlwaysHours || hours != 0) {
    AppendMinDigits(out, hours, 2);
    out += ASep;
  }
  AppendMinDigits(out, mag / 60 % 60, 2);
  out += ASep;
  AppendMinDigits(out, mag % 60, 2);
  return out;
}

}  // namespace pathtime
}  // namespace

bool SplitFileNameExt(std::string_view AFileName, std::string& AName, std::string& AExt) {
  size_t nameStart, extDot;
  NameExtSplit(AFileName, nameStart, extDot);
  if (extDot == std::string::npos) {
    AName = AFileName;
    AExt.clear();
  } else {
    AName = AFileName.substr(0, extDot);
    AExt = AFileName.substr(extDot + 1);
  }
  return !AExt.empty();
}

bool SplitFilePath(std::string_view AFilePath, std::string& AFolder, std::string& AName,
                   std::string& AExt) {
  AFolder.clear();
  const size_t slash = AFilePath.rfind('/');
  bool hasExt = false;
  if (slash == std::string::npos) {
    hasExt = SplitFileNameExt(AFilePath, AName, AExt);
  } else {
    AFolder = AFilePath.substr(0, slash);
    hasExt = SplitFileNameExt(AFilePath.substr(slash + 1), AName, AExt);
  }
  return slash != std::string::npos && hasExt;
}

std::string InsertBeforeExt(std::string_view AFileName, std::string_view AInsert) {
  std::string name, ext;
  if (!SplitFileNameExt(AFileName, name, ext)) return std::string(AFileName).append(AInsert);
  return name.append(AInsert).append(".").append(ext);
}

bool PathIsDirectory(std::string_view APath) {
  if (APath.empty()) return false;
  // The system call would see only the bytes up to a NUL: another path.
  if (APath.find('\0') != std::string::npos) return false;
  std::string path(APath);
  if (path.back() == '/') path.pop_back();
  if (path.empty()) path = "/";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode);
}

std::string DateTimeToStamp(TDateTime ADateTime) {
  return FormatDateTime("yyyymmddhhnnss", ADateTime);
}

TDateTime StampToDateTime(std::string_view AStamp, TDateTime ADefault) {
  std::string s;
  if (!pathtime::NormaliseStamp(AStamp, s)) return ADefault;
  TDateTime v = 0;
  using pathtime::StampField;
  if (!TryEncodeDateTime(StampField(s, 0, 4), StampField(s, 4, 2), StampField(s, 6, 2),
                         StampField(s, 8, 2), StampField(s, 10, 2), StampField(s, 12, 2), 0, v))
    return ADefault;
  return v;
}

std::string StampToText(std::string_view AStamp) {
  std::string s;
  if (!pathtime::NormaliseStamp(AStamp, s)) return std::string();
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(8, 2) +
         ":" + s.substr(10, 2) + ":" + s.substr(12, 2);
}

TDateTime ParseISODateTime(std::string_view AText) {
  const std::string_view v = TrimBlanks(AText);
  if (v.size() < 10) return 0;
  int32_t y = 0, m = 0, d = 0;
  if (!TryParseInt32(v.substr(0, 4), y) || !TryParseInt32(v.substr(5, 2), m) ||
      !TryParseInt32(v.substr(8, 2), d))
    return 0;
  TDateTime result = 0;
  // Without a valid date a time alone would read as a day in 1899.
  if (!TryEncodeDate(y, m, d, result)) return 0;
  if (v.size() != 19) return result;
  int32_t h = 0, n = 0, s = 0;
  if (!TryParseInt32(v.substr(11, 2), h) || !TryParseInt32(v.substr(14, 2), n) ||
      !TryParseInt32(v.substr(17, 2), s))
    return result;
  TDateTime time = 0;
  if (TryEncodeTime(h, n, s, 0, time)) result = CombineDateTime(result, time);
  return result;
}

TDateTime ParseDateTimeByFormat(std::string_view AText, std::string_view AFormat,
                                TDateTime ADefault) {
  if (AText.empty() || AFormat.empty()) return ADefault;
  std::string letters;
  for (char c : AFormat) {
    if (c != 'y' && c != 'm' && c != 'd' && c != 'h' && c != 'n' && c != 's') continue;
    if (!letters.empty() && letters.back() == c) continue;
    letters += c;
  }
  TIntArray runs;
  for (size_t i = 0; i < AText.size();) {
    if (!IsAsciiDigit(AText[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < AText.size() && IsAsciiDigit(AText[j])) ++j;
    int32_t value = 0;
    if (!TryParseInt32(AText.substr(i, j - i), value)) value = 0;
    runs.push_back(value);
    // More runs than letters can never match: stop reading early.
    if (runs.size() > letters.size()) return ADefault;
    i = j;
  }
  if (runs.size() != letters.size()) return ADefault;
  int32_t y = 0, m = 0, d = 0, h = 0, n = 0, s = 0;
  for (size_t i = 0; i < letters.size(); ++i) {
    switch (letters[i]) {
      case 'y': y = runs[i]; break;
      case 'm': m = runs[i]; break;
      case 'd': d = runs[i]; break;
      case 'h': h = runs[i]; break;
      case 'n': n = runs[i]; break;
      default: s = runs[i]; break;
    }
  }
  TDateTime v = 0;
  return TryEncodeDateTime(y, m, d, h, n, s, 0, v) ? v : ADefault;
}

std::string SecToHMS(int32_t ASeconds, std::string_view ASep) {
  return pathtime::FormatDuration(ASeconds, true, ASep);
}

std::string SecToMSorHMS(int32_t ASeconds, std::string_view ASep) {
  return pathtime::FormatDuration(ASeconds, false, ASep);
}

std::string SecToMSorHMSWithMs(std::string_view ASep, double ASeconds) {
  if (std::isnan(ASeconds)) ASeconds = 0;
  const bool negative = ASeconds < 0;
  const double mag = std::fabs(ASeconds);
  const double whole = std::trunc(mag);
  int64_t seconds = pathtime::ClampToInt32(whole);
  int64_t ms = 0;
  if (whole < static_cast<double>(std::numeric_limits<int32_t>::max()))
    ms = static_cast<int64_t>(pathtime::RoundHalfEven((mag - whole) * 1000.0));
  if (ms >= 1000) {
    ms -= 1000;
    ++seconds;
  }
  std::string out;
  if (negative && (seconds != 0 || ms != 0)) out += '-';
  out += pathtime::FormatDuration(seconds, false, ASep);
  out += ASep;
  pathtime::AppendMinDigits(out, static_cast<uint64_t>(ms), 3);
  return out;
}

std::string SecToTimeText(bool AWithMs, std::string_view ASep, double ASeconds) {
  if (AWithMs) return SecToMSorHMSWithMs(ASep, ASeconds);
  return SecToMSorHMS(pathtime::ClampToInt32(pathtime::RoundHalfEven(ASeconds)), ASep);
}

// ===========================================================================
// Array operations and number lists
// ===========================================================================
#include <algorithm>
#include <utility>

#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/UTF8Utils.h"

namespace {

// Integers of number lists are read as the split functions read them.

inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The sort key of an element: from the given character or text on, trimmed
// if asked, in upper case; appended to AKeys.
void AppendSortKey(std::string& AKeys, std::string_view element, bool trim, int32_t fromChar,
                   const std::string& fromText) {
  std::string_view key = trim ? TrimBlanks(element) : element;
  if (fromChar > 1) key.remove_prefix(std::min(key.size(), UTF8CharToBytePos(key, static_cast<size_t>(fromChar) - 1)));
  if (!fromText.empty()) {
    const size_t pos = key.find(fromText);
    if (pos != std::string_view::npos) key.remove_prefix(pos);
  }
  if (!IsASCII(key)) {
    AKeys += UTF8UpperCase(key);
    return;
  }
  const size_t at = AKeys.size();
  AKeys.append(key);
  for (size_t i = at; i < AKeys.size(); ++i)
    if (AKeys[i] >= 'a' && AKeys[i] <= 'z') AKeys[i] = static_cast<char>(AKeys[i] - 32);
}

// Sorts texts by keys computed once per element (upper-casing once per
// element, not once per comparison) into one buffer. The sort moves small
// records: sixteen key bytes behind the prefix all keys share, read as two
// numbers, decide most comparisons without reading the buffer; equal numbers
// compare the rest of the keys, as bytes without sign like std::string. std::sort
// keeps the depth of its work logarithmic whatever the input; the order of
// equal keys is free (but the same for the same texts, whatever holds them).
// order[k].index is the element that goes to place k, its key is in `keys`;
// `textAt(i)` gives element i as a view.
struct TSortKey {
  uint64_t head, head2;
  size_t offset, length, index;
};

template <class TextAt>
void SortKeyedOrder(std::vector<TSortKey>& order, std::string& keys, size_t n, const TextAt& textAt, bool trim,
                    int32_t fromChar, const std::string& fromText, bool descending) {
  using TKey = TSortKey;
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) total += textAt(i).size();
  ReserveTextBuffer(keys, total);
  order.reserve(n);
  AdviseLargeBuffer(order.data(), n * sizeof(TKey));
  order.resize(n);
  for (size_t i = 0; i < n; ++i) {
    order[i].offset = keys.size();
    AppendSortKey(keys, textAt(i), trim, fromChar, fromText);
    order[i].length = keys.size() - order[i].offset;
    order[i].index = i;
  }
  const auto keyOf = [&keys](const TKey& k) { return std::string_view(keys).substr(k.offset, k.length); };
  size_t shared = order[0].length;
  for (size_t i = 1; i < n && shared > 0; ++i) {
    const std::string_view a = keyOf(order[0]), b = keyOf(order[i]);
    const size_t m = std::min({shared, a.size(), b.size()});
    size_t k = 0;
    while (k < m && a[k] == b[k]) ++k;
    shared = k;
  }
  const auto bytesFrom = [&](const TKey& k, size_t from) {
    uint64_t head = 0;
    for (size_t b = 0; b < 8; ++b) {
      const size_t at = from + b;
      head = (head << 8) | (at < k.length ? static_cast<unsigned char>(keys[k.offset + at]) : 0u);
    }
    return head;
  };
  for (TKey& k : order) {
    k.head = bytesFrom(k, shared);
    k.head2 = bytesFrom(k, shared + 8);
  }
  // Keys whose sixteen bytes behind the shared prefix are equal and that
  // both reach past them agree up to there: only the rest is compared.
  const size_t known = shared + 16;
  const auto less = [&](const TKey& a, const TKey& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.head2 != b.head2) return a.head2 < b.head2;
    if (a.length >= known && b.length >= known) return keyOf(a).substr(known) < keyOf(b).substr(known);
    return keyOf(a) < keyOf(b);
  };
  if (descending)
    std::sort(order.begin(), order.end(), [&less](const TKey& a, const TKey& b) { return less(b, a); });
  else
    std::sort(order.begin(), order.end(), less);
}

// The elements are moved into their places along the cycles of the order,
// without a second array.
void SortStrArrayKeyed(TStrArray& array, bool trim, int32_t fromChar, const std::string& fromText,
                       bool descending) {
  const size_t n = array.size();
  if (n < 2) return;
  std::vector<TSortKey> order;
  std::string keys;
  SortKeyedOrder(order, keys, n, [&array](size_t i) { return std::string_view(array[i]); }, trim, fromChar,
                 fromText, descending);
  for (size_t k = 0; k < n; ++k) {
    if (order[k].index == k) continue;
    std::string held = std::move(array[k]);
    size_t j = k;
    for (;;) {
      const size_t from = order[j].index;
      order[j].index = j;  // placed
      if (from == k) {
        array[j] = std::move(held);
        break;
      }
      array[j] = std::move(array[from]);
      j = from;
    }
  }
}

bool Equals(const std::string& a, const std::string& b, bool ignoreCase) {
  return ignoreCase ? UTF8SameTextIgnoreCase(a, b) : a == b;
}

}  // namespace

TStrArray MakeStrArray(std::string_view AStr1,
                       std::string_view AStr2,
                       std::string_view AStr3,
                       std::string_view AStr4,
                       std::string_view AStr5,
                       std::string_view AStr6,
                       std::string_view AStr7,
                       std::string_view AStr8,
                       std::string_view AStr9,
                       std::string_view AStr10,
                       std::string_view AStr11,
                       std::string_view AStr12,
                       std::string_view AStr13,
                       std::string_view AStr14,
                       std::string_view AStr15,
                       std::string_view AStr16,
                       std::string_view AStr17,
                       std::string_view AStr18,
                       std::string_view AStr19,
                       std::string_view AStr20,
                       std::string_view AStr21,
                       std::string_view AStr22,
                       std::string_view AStr23,
                       std::string_view AStr24,
                       std::string_view AStr25,
                       std::string_view AStr26,
                       std::string_view AStr27,
                       std::string_view AStr28) {
  TStrArray result;
  for (std::string_view s : {AStr1, AStr2, AStr3, AStr4, AStr5, AStr6, AStr7, AStr8, AStr9, AStr10, AStr11, AStr12,
                                 AStr13, AStr14, AStr15, AStr16, AStr17, AStr18, AStr19, AStr20, AStr21, AStr22, AStr23,
                                 AStr24, AStr25, AStr26, AStr27, AStr28}) {
    if (s != kStrArrayOmitted) result.emplace_back(s);
  }
  return result;
}

TIntArray MakeIntArray(int32_t AValue) { return TIntArray{AValue}; }

TBooleanArray MakeBooleanArray(int32_t ACount, bool AValue) {
  return ACount > 0 ? TBooleanArray(static_cast<size_t>(ACount), AValue) : TBooleanArray();
}

int32_t AddToStrArray(TStrArray& AArray, const std::string& AText) {
  AArray.push_back(AText);
  return static_cast<int32_t>(AArray.size() - 1);
}

int32_t AddToIntArray(TIntArray& AArray, int32_t AValue) {
  AArray.push_back(AValue);
  return static_cast<int32_t>(AArray.size() - 1);
}

bool AppendStrArray(TStrArray& ADest, const TStrArray& ASource) {
  // Indexes, not iterators: ASource may be ADest, whose storage moves as it grows.
  const size_t n = ASource.size();
  ADest.reserve(ADest.size() + n);
  for (size_t i = 0; i < n; ++i) ADest.push_back(ASource[i]);
  return true;
}

bool AppendIntArray(TIntArray& ADest, const TIntArray& ASource) {
  const size_t n = ASource.size();
  ADest.reserve(ADest.size() + n);
  for (size_t i = 0; i < n; ++i) ADest.push_back(ASource[i]);
  return true;
}

bool AddToStrArray2D(TStrArray2D& ATable, const TStrArray& ARow) {
  ATable.push_back(ARow);
  return true;
}

bool OffsetIntArray(TIntArray& AArray, int32_t AOffset) {
  for (auto& v : AArray) v = WrapAdd(v, AOffset);
  return true;
}

void ReplaceInStrArray(TStrArray& AArray, const std::string& AOld, const std::string& ANew) {
  for (auto& s : AArray) s = ReplaceAll(s, AOld, ANew);
}

void TrimStrArray(TStrArray& AArray) {
  for (auto& s : AArray) s = TrimSides(s, true, true);
}

int32_t FindInStrArray(const std::string& AText, bool AExact, bool AIgnoreCase, const TStrArray& AArray,
                       bool AReverse) {
  const size_t n = AArray.size();
  if (AExact) {
    for (size_t i = 0; i < n; ++i)
      if (Equals(AArray[i], AText, AIgnoreCase)) return static_cast<int32_t>(i);
    return -1;
  }
  for (size_t i = 0; i < n; ++i)
    if (StrContains(AArray[i], AText, AIgnoreCase)) return static_cast<int32_t>(i);
  if (AReverse) {
    for (size_t i = 0; i < n; ++i)
      if (StrContains(AText, AArray[i], AIgnoreCase)) return static_cast<int32_t>(i);
  }
  return -1;
}

bool MatchesWildcard(std::string_view AText, std::string_view AMask, bool AIgnoreCase) {
  if (AIgnoreCase) {
    const std::string text = UTF8UpperCase(AText);
    const std::string mask = UTF8UpperCase(AMask);
    return MatchesWildcard(text, mask, false);
  }
  // Greedy scan that remembers the last '*': on a mismatch the star takes one
  // more character and the rest of the mask is tried again. Text positions
  // always stand at the start of a character, so '?' never takes half of one.
  const std::string_view t = AText, m = AMask;
  size_t ti = 0, mi = 0;
  size_t starMask = std::string_view::npos, starText = 0;
  while (ti < t.size()) {
    if (mi < m.size() && m[mi] == '*') {
      starMask = ++mi;
      starText = ti;
      continue;
    }
    if (mi < m.size()) {
      if (m[mi] == '?') {
        ti += UTF8SeqLen(t, ti);
        ++mi;
        continue;
      }
      const size_t ml = UTF8SeqLen(m, mi);
      const size_t tl = UTF8SeqLen(t, ti);
      if (ml == tl && t.compare(ti, tl, m, mi, ml) == 0) {
        ti += tl;
        mi += ml;
        continue;
      }
    }
    if (starMask == std::string_view::npos) return false;
    starText += UTF8SeqLen(t, starText);
    ti = starText;
    mi = starMask;
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  return mi == m.size();
}

int32_t FindInStrArrayWild(const std::string& AText, bool AIgnoreCase, bool AMasksInArray,
                           const TStrArray& AArray) {
  // Upper-case the fixed side once instead of once per element.
  const std::string text = AIgnoreCase ? UTF8UpperCase(AText) : AText;
  for (size_t i = 0; i < AArray.size(); ++i) {
    const std::string element = AIgnoreCase ? UTF8UpperCase(AArray[i]) : AArray[i];
    const bool match = AMasksInArray ? MatchesWildcard(text, element) : MatchesWildcard(element, text);
    if (match) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t FindInIntArray(int32_t AValue, const TIntArray& AArray) {
  for (size_t i = 0; i < AArray.size(); ++i)
    if (AArray[i] == AValue) return static_cast<int32_t>(i);
  return -1;
}

TIntArray UniqueIntArray(const TIntArray& AArray) {
  TIntArray result;
  if (AArray.size() < kUniqueIntArraySortFrom) {
    // Small arrays keep the order of first occurrences; callers see this order.
    for (int32_t v : AArray)
      if (std::find(result.begin(), result.end(), v) == result.end()) result.push_back(v);
    return result;
  }
  TIntArray sorted = AArray;
  SortIntArray(sorted);
  for (size_t i = 0; i < sorted.size(); ++i)
    if (i == 0 || sorted[i] != result.back()) result.push_back(sorted[i]);
  return result;
}

int32_t SumIntArray(const TIntArray& AArray) {
  uint32_t sum = 0;
  for (int32_t v : AArray) sum += static_cast<uint32_t>(v);
  return static_cast<int32_t>(sum);
}

void SortStrArray(TStrArray& AArray) { SortStrArrayKeyed(AArray, false, 0, std::string(), false); }

void SortStrArrayDesc(TStrArray& AArray) { SortStrArrayKeyed(AArray, false, 0, std::string(), true); }

void SortStrArrayByKey(TStrArray& AArray, bool ATrim, int32_t AFromChar, const std::string& AFromText) {
  SortStrArrayKeyed(AArray, ATrim, AFromChar, AFromText, false);
}

void SortStrArrayByKeyDesc(TStrArray& AArray, bool ATrim, int32_t AFromChar,
                           const std::string& AFromText) {
  SortStrArrayKeyed(AArray, ATrim, AFromChar, AFromText, true);
}

void SortOrderOfTexts(std::vector<size_t>& AOrder, const std::vector<std::string_view>& ATexts, bool ATrim,
                      int32_t AFromChar, const std::string& AFromText, bool ADescending,
                      std::vector<char>* ASameKeyAsBefore) {
  const size_t n = ATexts.size();
  AOrder.resize(n);
  if (ASameKeyAsBefore) ASameKeyAsBefore->assign(n, 0);
  if (n < 2) {
    for (size_t i = 0; i < n; ++i) AOrder[i] = i;
    return;
  }
  std::vector<TSortKey> order;
  std::string keys;
  SortKeyedOrder(order, keys, n, [&ATexts](size_t i) { return ATexts[i]; }, ATrim, AFromChar, AFromText,
                 ADescending);
  for (size_t k = 0; k < n; ++k) AOrder[k] = order[k].index;
  if (ASameKeyAsBefore) {
    const auto keyOf = [&keys](const TSortKey& k) { return std::string_view(keys).substr(k.offset, k.length); };
    for (size_t k = 1; k < n; ++k)
      (*ASameKeyAsBefore)[k] = order[k].head == order[k - 1].head && order[k].head2 == order[k - 1].head2 &&
                               keyOf(order[k]) == keyOf(order[k - 1]);
  }
}

void SortIntArray(TIntArray& AArray) { std::sort(AArray.begin(), AArray.end()); }

bool ParseIntRange(const std::string& AText, const std::string& ASep, int32_t& AFrom, int32_t& ATo) {
  AFrom = 0;
  ATo = 0;
  const size_t pos = ASep.empty() ? std::string::npos : AText.find(ASep);
  if (pos == std::string::npos) return false;
  const std::string_view text(AText);
  const std::string_view left = TrimBlanks(text.substr(0, pos));
  const std::string_view right = TrimBlanks(text.substr(pos + ASep.size()));
  int32_t from = 0, to = 0;
  if (!TryParseInt32(left, from) || !TryParseInt32(right, to)) return false;
  AFrom = from;
  ATo = to;
  return true;
}

TIntArray ParseNumberList(const std::string& AText, bool ASort, bool AUnique, int32_t AOffset) {
  TIntArray result;
  std::string text = AText;
  std::replace(text.begin(), text.end(), ';', ',');
  // A text without ',' is one part.
  TStrArray parts;
  Explode(parts, ",", text);
  for (auto& p : parts) p = TrimSides(p, true, true);
  size_t rangeValues = 0;  // values produced by ranges so far
  for (const auto& part : parts) {
    int32_t value = 0, from = 0, to = 0;
    if (TryParseInt32(part, value)) {
      result.push_back(value);
    } else if (ParseIntRange(part, "-", from, to)) {
      if (from > to) std::swap(from, to);
      // 64-bit bounds: a loop to INT32_MAX must not step past it.
      const int64_t count = int64_t{to} - int64_t{from} + 1;
      const int64_t room = int64_t{kMaxNumberListValues} - static_cast<int64_t>(rangeValues);
      const int64_t take = std::min(count, std::max<int64_t>(room, 0));
      result.reserve(result.size() + static_cast<size_t>(take));
      for (int64_t k = 0; k < take; ++k) result.push_back(static_cast<int32_t>(int64_t{from} + k));
      rangeValues += static_cast<size_t>(take);
    }
  }
  if (!AText.empty()) {
    if (ASort) SortIntArray(result);
    if (AUnique) result = UniqueIntArray(result);
    if (AOffset != 0) OffsetIntArray(result, AOffset);
  }
  return result;
}

TStrArray ExplodeList(const std::string& AText, bool ATrimText, bool ATrimParts, bool ASkipEmpty,
                      const TByteSet& ADelimiters) {
  TStrArray result;
  const std::string text = ATrimText ? TrimSides(AText, true, true) : AText;
  if (text.empty()) return result;
  TStrArray parts;
  ExplodeAtChars(parts, ADelimiters, text);
  for (auto& p : parts) {
    if (ATrimParts) p = TrimSides(p, true, true);
    if (!p.empty() || !ASkipEmpty) result.push_back(std::move(p));
  }
  return result;
}

void ConvertShortenedDataSet(TStrArray2D& ATable, bool AExpand) {
  const size_t rows = ATable.size();
  if (rows < 2) return;
  if (AExpand) {
    for (size_t r = 1; r < rows; ++r) {
      const TStrArray& above = ATable[r - 1];
      TStrArray& row = ATable[r];
      for (size_t c = 0; c < row.size() && c < above.size(); ++c)
        if (row[c].empty()) row[c] = above[c];
    }
  } else {
    // Bottom-up, so each comparison sees the row above as it was before.
    for (size_t r = rows - 1; r >= 1; --r) {
      const TStrArray& above = ATable[r - 1];
      TStrArray& row = ATable[r];
      for (size_t c = 0; c < row.size() && c < above.size(); ++c)
        if (row[c] == above[c]) row[c].clear();
    }
  }
}

TStrArray2D ReorderStrArray2DColumns(const TStrArray2D& ASource, const TIntArray& AOrder,
                                     bool ADropUnlisted) {
  if (ASource.empty()) return {};
  // The widest row, not the first, names the columns: rows may differ in
  // length and a cell beyond the first row's end must not be lost.
  size_t width = 0;
  for (const auto& row : ASource) width = std::max(width, row.size());
  if (width < 2) return ASource;
  std::vector<int64_t> order(AOrder.begin(), AOrder.end());
  if (!ADropUnlisted) {
    std::vector<bool> listed(width, false);
    for (int32_t c : AOrder)
      if (c >= 0 && static_cast<size_t>(c) < width) listed[static_cast<size_t>(c)] = true;
    for (size_t c = 0; c < width; ++c)
      if (!listed[c]) order.push_back(static_cast<int64_t>(c));
  }
  TStrArray2D result;
  result.reserve(ASource.size());
  for (const auto& row : ASource) {
    TStrArray out;
    out.reserve(order.size());
    for (int64_t c : order)
      out.push_back(c >= 0 && static_cast<size_t>(c) < row.size() ? row[static_cast<size_t>(c)] : std::string());
    result.push_back(std::move(out));
  }
  return result;
}

// ===========================================================================
// Text operations
// ===========================================================================

std::string TrimSides(const std::string& AText, bool ALeft, bool ARight) {
  size_t b = 0, e = AText.size();
  if (ALeft)
    while (b < e && IsBlankByte(AText[b])) ++b;
  if (ARight)
    while (e > b && IsBlankByte(AText[e - 1])) --e;
  return AText.substr(b, e - b);
}

std::string TrimCharSet(const std::string& AText, const TByteSet& AChars) {
  size_t b = 0, e = AText.size();
  while (b < e && AChars[static_cast<unsigned char>(AText[b])]) ++b;
  while (e > b && AChars[static_cast<unsigned char>(AText[e - 1])]) --e;
  return AText.substr(b, e - b);
}

std::string TrimRightCharSet(const std::string& AText, const TByteSet& AChars) {
  size_t e = AText.size();
  while (e > 0 && AChars[static_cast<unsigned char>(AText[e - 1])]) --e;
  return AText.substr(0, e);
}

std::string CollapseSpaces(const std::string& AText) {
  std::string result;
  result.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i)
    if (AText[i] != ' ' || i == 0 || AText[i - 1] != ' ') result += AText[i];
  return result;
}

std::string CollapseWhitespaceRuns(const std::string& AText, bool ALineBreaks, bool ASpaces, bool ATabs) {
  const char* lineBreak = AText.find("\r\n") != std::string::npos ? "\r\n"
                          : AText.find('\r') != std::string::npos ? "\r"
                                                                  : "\n";
  std::string result;
  result.reserve(AText.size());
  bool blankMayDrop = true, breakMayDrop = true;
  for (char c : AText) {
    if ((c == ' ' && ASpaces) || (c == '\t' && ATabs)) {
      if (!blankMayDrop) result += c;
      blankMayDrop = true;
      breakMayDrop = false;
    } else if ((c == '\r' || c == '\n') && ALineBreaks) {
      if (!breakMayDrop) result += lineBreak;
      blankMayDrop = true;
      breakMayDrop = true;
    } else {
      result += c;
      blankMayDrop = false;
      breakMayDrop = false;
    }
  }
  return result;
}

std::string PadLeft(const std::string& AText, char APadChar, int32_t AWidth) {
  const size_t chars = UTF8Length(AText);
  if (AWidth <= 0 || chars >= static_cast<size_t>(AWidth)) return AText;
  return std::string(static_cast<size_t>(AWidth) - chars, APadChar) + AText;
}

bool StrContains(const std::string& AText, const std::string& ASubText, bool AIgnoreCase) {
  if (ASubText.empty()) return false;
  if (!AIgnoreCase) return AText.find(ASubText) != std::string::npos;
  size_t pos = 0, len = 0;
  return UTF8FindIgnoreCase(AText, ASubText, 0, pos, len);
}

TStrArray ExtractPaddedTokens(const std::string& AText, char AStartChar, char AFillChar,
                              const std::string& AEndText, bool AUnique) {
  TStrArray result;
  if (AText.size() < 3 || AEndText.empty()) return result;
  enum class State { Waiting, Fill, End } state = State::Waiting;
  std::string token;
  size_t fills = 0, matched = 0;
  auto complete = [&]() {
    if (!AUnique || std::find(result.begin(), result.end(), token) == result.end()) result.push_back(token);
    state = State::Waiting;
  };
  for (char c : AText) {
    switch (state) {
      case State::Waiting:
        if (c == AStartChar) {
          token.assign(1, c);
          fills = 0;
          state = State::Fill;
        }
        break;
      case State::Fill:
        if (c == AFillChar) {
          token += c;
          ++fills;
        } else if (c == AEndText[0] && fills >= 2) {
          token += c;
          matched = 1;
          if (matched == AEndText.size()) complete();
          else state = State::End;
        } else {
          state = State::Waiting;  // this byte is not a new start
        }
        break;
      case State::End:
        if (c == AEndText[matched]) {
          token += c;
          if (++matched == AEndText.size()) complete();
        } else {
          state = State::Waiting;
        }
        break;
    }
  }
  return result;
}

int32_t CountWords(const std::string& AText) {
  int32_t count = 0;
  bool inWord = false;
  for (char c : AText) {
    const bool sep = c == '\n' || c == '\r' || c == ' ' || c == '!' || c == '.' || c == '?';
    if (!sep && !inWord) ++count;
    inWord = !sep;
  }
  return count;
}

std::string ExtractFirstNumber(const std::string& AText) {
  size_t b = 0;
  while (b < AText.size() && !IsAsciiDigit(AText[b])) ++b;
  size_t e = b;
  while (e < AText.size() && IsAsciiDigit(AText[e])) ++e;
  return AText.substr(b, e - b);
}

std::string FilterCharClasses(const std::string& AText, bool ADigits, bool AUpper, bool ALower,
                              bool AUpperCaseResult) {
  std::string result;
  for (char c : AText) {
    const bool keep = (ADigits && IsAsciiDigit(c)) || (AUpper && c >= 'A' && c <= 'Z') ||
                      (ALower && c >= 'a' && c <= 'z');
    if (!keep) continue;
    // Only ASCII letters are kept, so ASCII upper-casing is the whole mapping.
    result += (AUpperCaseResult && c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return result;
}

namespace {

// Replaces the two-byte escape `seq` (backslash + letter) by `value`; when the
// original text holds the escaped form (a doubled backslash before the
// letter), those stay as the literal two characters.
std::string UnescapeOne(const std::string& text, const std::string& original, const std::string& seq,
                        const std::string& value) {
  const std::string escaped = "\\" + seq;
  if (original.find(escaped) == std::string::npos) return ReplaceAll(text, seq, value);
  TStrArray parts;
  Explode(parts, escaped, text);
  std::string result;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += seq;
    result += ReplaceAll(parts[i], seq, value);
  }
  return result;
}

}  // namespace

std::string UnescapeLineBreaks(const std::string& AText) {
  if (AText.find("\\r") == std::string::npos && AText.find("\\n") == std::string::npos) return AText;
  std::string result = UnescapeOne(AText, AText, "\\r", "\r");
  return UnescapeOne(result, AText, "\\n", "\n");
}

void ForEachWrappedPiece(std::string_view AText, int32_t AWidth, const TByteSet& ABreakChars,
                         const std::function<void(std::string_view)>& AOnPiece) {
  // A width below 1 could never make progress.
  if (AWidth < 1) {
    AOnPiece(AText);
    return;
  }
  const size_t width = static_cast<size_t>(AWidth);
  const size_t n = AText.size();
  size_t i = 0;
  while (i < n) {
    size_t end;
    if (n - i <= width) {
      end = n;
    } else {
      // Walk whole characters within the width: `cut` is the last character
      // boundary in reach, `brk` the end of the last character that is a break
      // byte (never the first byte of the piece).
      size_t cut = i, brk = 0;
      while (cut < n) {
        const size_t len = UTF8SeqLen(AText, cut);
        if (cut + len - i > width) break;
        cut += len;
        if (cut - 1 > i && ABreakChars[static_cast<unsigned char>(AText[cut - 1])]) brk = cut;
      }
      if (brk != 0) end = brk;
      else if (cut > i) end = cut;
      else end = i + UTF8SeqLen(AText, i);  // a character wider than the width goes whole
    }
    AOnPiece(TrimBlanks(AText.substr(i, end - i)));
    i = end;
  }
}

std::string WrapTextAtChars(const std::string& AText, int32_t AWidth, const TByteSet& ABreakChars,
                            const std::string& ALineBreak) {
  if (AWidth < 1) return AText;
  const size_t n = AText.size();
  std::string result;
  ReserveTextBuffer(result, n + n / static_cast<size_t>(AWidth) * ALineBreak.size() + ALineBreak.size());
  bool first = true;
  ForEachWrappedPiece(AText, AWidth, ABreakChars, [&](std::string_view APiece) {
    if (!first) result += ALineBreak;
    first = false;
    result += APiece;
  });
  return result;
}

TStrArray WordWrapLines(int32_t AWidth, const TByteSet& ABreakChars, const TStrArray& ALines) {
  TStrArray result;
  for (const auto& line : ALines) {
    const bool fits = AWidth >= 0 && UTF8Length(line) <= static_cast<size_t>(AWidth);
    if (fits && line.find("\r\n") == std::string::npos) {
      result.push_back(line);
      continue;
    }
    SplitLines(result, WrapTextAtChars(line, AWidth, ABreakChars, "\r\n"));
  }
  return result;
}
