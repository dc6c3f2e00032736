// KOBBasic: path splitting, time stamps and durations.
#include "foundation/basic/KOBBasic.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "foundation/basic/KOBBasicInternal.h"
#include "foundation/platform/SafeFile.h"

using namespace basic_detail;

namespace {

// Reads two-digit fields of an already checked stamp ("0" to "99").
int32_t StampField(const std::string& s, size_t pos, size_t len) {
  // Relies on NormaliseStamp having run first: the bytes are then all digits and the 14 positions
  // exist. The longest field read is the four-digit year, so v cannot overflow.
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
  // A shortened stamp gains zeros, so '202405' becomes '20240500000000'. Whether the fields form a
  // real date is left to the callers.
  AOut.resize(14, '0');
  return true;
}

// Ties go to the even neighbour: 2.5 gives 2 * round(1.25) = 2, and 3.5 gives 2 * round(1.75) = 4.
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

// Pads but never cuts: with width 2, 5 becomes '05' and 123 stays '123'.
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
  // The sign is already written, so the fields come from the magnitude: -3661 with ':' gives
  // '-01:01:01' instead of a minus in each remainder.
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

}  // namespace

// Splits at the last dot of the last path component; any folder part stays in AName, so
// '/a/b.tar.gz' gives '/a/b.tar' and 'gz'. A trailing dot is dropped from AName, but the result is
// still false because the extension is empty.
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

// The outputs are filled even when the result is false; true needs both a slash and a non-empty
// extension. AFolder has no trailing slash, so '/a.txt' gives an empty folder, just as 'a.txt'
// does, but only the former returns true.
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

// Without an extension the text is added at the end, also after a trailing dot: 'a.txt' with '_1'
// gives 'a_1.txt', 'a.' gives 'a._1'.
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
  // Only one trailing slash is removed. The root folder would become empty by this, so the next
  // line restores it.
  if (path.back() == '/') path.pop_back();
  if (path.empty()) path = "/";
  const TLinkRuleLook look = LookUnderLinkRule(path);
  return look.Found() && S_ISDIR(look.St.st_mode);
}

std::string DateTimeToStamp(TDateTime ADateTime) {
  return FormatDateTime("yyyymmddhhnnss", ADateTime);
}

// ADefault is returned both for a malformed stamp and for fields that TryEncodeDateTime refuses.
TDateTime StampToDateTime(std::string_view AStamp, TDateTime ADefault) {
  std::string s;
  if (!NormaliseStamp(AStamp, s)) return ADefault;
  TDateTime v = 0;
  if (!TryEncodeDateTime(StampField(s, 0, 4), StampField(s, 4, 2), StampField(s, 6, 2),
                         StampField(s, 8, 2), StampField(s, 10, 2), StampField(s, 12, 2), 0, v))
    return ADefault;
  return v;
}

// Only the digits are checked, not the calendar: '2024' gives '2024-00-00 00:00:00'. A malformed
// stamp gives an empty text.
std::string StampToText(std::string_view AStamp) {
  std::string s;
  if (!NormaliseStamp(AStamp, s)) return std::string();
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(8, 2) +
         ":" + s.substr(10, 2) + ":" + s.substr(12, 2);
}

// Reads fields at fixed positions and does not look at the separators, so '2024/05/06' reads like
// '2024-05-06'. The result is 0 when there is no usable date.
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
  // A time is read only from exactly 19 bytes, as in '2024-05-06T07:08:09'. With any other length,
  // or a time that is invalid, the date alone is returned.
  if (v.size() != 19) return result;
  int32_t h = 0, n = 0, s = 0;
  if (!TryParseInt32(v.substr(11, 2), h) || !TryParseInt32(v.substr(14, 2), n) ||
      !TryParseInt32(v.substr(17, 2), s))
    return result;
  TDateTime time = 0;
  if (TryEncodeTime(h, n, s, 0, time)) result = CombineDateTime(result, time);
  return result;
}

// Matches runs of digits in the text to the format letters by order, ignoring separators.
// 'dd.mm.yyyy' shrinks to 'dmy', so '05.06.2024' gives d = 5, m = 6, y = 2024. Fields without
// separators do not work: 'yyyymmdd' has three letters, but '20240506' is a single run, so
// ADefault is returned.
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
    // A run too large for 32 bits counts as 0 but keeps its place, so that later runs still meet
    // their own letters.
    if (!TryParseInt32(AText.substr(i, j - i), value)) value = 0;
    runs.push_back(value);
    // More runs than letters can never match: stop reading early.
    if (runs.size() > letters.size()) return ADefault;
    i = j;
  }
  if (runs.size() != letters.size()) return ADefault;
  // Parts that the format does not name stay 0; TryEncodeDateTime then decides whether the
  // combination is valid.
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
  return FormatDuration(ASeconds, true, ASep);
}

// Hours appear only from 3600 seconds on: 59 gives '00:59' here and '00:00:59' in SecToHMS, with
// ':' as separator.
std::string SecToMSorHMS(int32_t ASeconds, std::string_view ASep) {
  return FormatDuration(ASeconds, false, ASep);
}

// Splits the magnitude into whole seconds and milliseconds and handles the sign itself, because
// FormatDuration cannot show a minus for zero seconds: -0.5 with ':' gives '-00:00:500'.
std::string SecToMSorHMSWithMs(std::string_view ASep, double ASeconds) {
  if (std::isnan(ASeconds)) ASeconds = 0;
  const bool negative = ASeconds < 0;
  const double mag = std::fabs(ASeconds);
  const double whole = std::trunc(mag);
  int64_t seconds = ClampToInt32(whole);
  int64_t ms = 0;
  // When the whole seconds reach the 32-bit limit they are clamped, and the milliseconds stay 0.
  if (whole < static_cast<double>(std::numeric_limits<int32_t>::max()))
    ms = static_cast<int64_t>(RoundHalfEven((mag - whole) * 1000.0));
  // Rounding can reach a full second: 59.9996 gives 59 and 1000 ms, which becomes 60 and 0, shown
  // as '01:00:000'.
  if (ms >= 1000) {
    ms -= 1000;
    ++seconds;
  }
  std::string out;
  // Tested after rounding, so -0.0001 shows no minus.
  if (negative && (seconds != 0 || ms != 0)) out += '-';
  out += FormatDuration(seconds, false, ASep);
  out += ASep;
  AppendMinDigits(out, static_cast<uint64_t>(ms), 3);
  return out;
}

std::string SecToTimeText(bool AWithMs, std::string_view ASep, double ASeconds) {
  if (AWithMs) return SecToMSorHMSWithMs(ASep, ASeconds);
  // Rounds before clamping, so 2.5 shows 2 seconds and 3.5 shows 4.
  return SecToMSorHMS(ClampToInt32(RoundHalfEven(ASeconds)), ASep);
}
