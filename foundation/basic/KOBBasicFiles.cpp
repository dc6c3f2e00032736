// KOBBasic: replacing, file sizes, file-name parts and the program folder.
#include "foundation/basic/KOBBasic.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "foundation/basic/KOBBasicInternal.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/FormatSettings.h"

using namespace basic_detail;

namespace {

// Byte search from `from`; glibc's memmem stays linear for long patterns.
size_t RplFind(const std::string& hay, const std::string& needle, size_t from) {
  if (needle.empty() || from > hay.size() || hay.size() - from < needle.size())
    return std::string::npos;
  const void* p = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  return p ? static_cast<size_t>(static_cast<const char*>(p) - hay.data()) : std::string::npos;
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
// text of this file. A result that rounds to zero gets no minus sign.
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

// num/den with the pattern "0.00" (no thousands separators).
std::string Ratio2(int64_t num, int64_t den) {
  const bool negative = (num < 0) != (den < 0);
  return FormatQuotient(Magnitude(num), negative, Magnitude(den), 2, false);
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
  ReplaceShrinkingInPlace(AText, r, AOld, ANew,
                          [&AOld](const std::string& AIn, size_t APos) { return RplFind(AIn, AOld, APos); });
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

bool HasSettingsFileExt(const std::string& APath, const std::string& AExt) {
  const size_t slash = APath.rfind('/');
  const size_t dot = APath.rfind('.');
  if (AExt.empty() || dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return AsciiSameTextIgnoreCase(std::string_view(APath).substr(dot + 1), AExt);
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
