/*
 * Converts between calendar parts and a date-time held as a double, reads the local clock and
 * writes values by a pattern. Encoding checks the parts first, turns the date into a day number
 * and the time into a fraction, and joins them in CombineDateTime. Decoding goes the other way
 * through SplitValue and CivilFromDays, and FormatDateTime builds on it. The two calendar helpers
 * count from 1970, so kEpochOffset is applied at each crossing. Nothing is kept between calls.
 */
#include "foundation/platform/DateTime.h"

#include <cmath>
#include <ctime>

namespace {

// Days from 1 January 1970 in the proleptic Gregorian calendar (exact for
// every year the value can hold; no table, no loop).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so the leap day falls at the end and January and February belong
  // to the year before.
  y -= m <= 2 ? 1 : 0;
  // Division truncates towards zero, so 399 is taken off a negative year to round down: -1 gives
  // era -1 and yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days before the month, with March as 0: April gives (153 + 2) / 5 = 31.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out leap days, so that dividing by 365 cannot run over: the last day of
  // an era, 146096, becomes 145999 and gives year 399, not 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// 30 December 1899, day 0 of the value, counted from 1 January 1970.
constexpr int64_t kEpochOffset = -25569;
// 1 January 0001 and 31 December 9999 as whole days of the value.
constexpr int64_t kMinDay = -693593;
constexpr int64_t kMaxDay = 2958465;

// The value as a signed day and the milliseconds of its day, rounded to the
// millisecond first. False for values that are not finite or out of range.
bool SplitValue(TDateTime AValue, int64_t& ADay, int64_t& AMs) {
  if (!std::isfinite(AValue)) return false;
  const double mag = std::fabs(AValue);
  // Bounds the magnitude before the cast to an integer, which is undefined for a double too large
  // for it; the exact limits are checked below.
  if (mag > static_cast<double>(kMaxDay + 1)) return false;
  double whole = std::trunc(mag);
  int64_t day = static_cast<int64_t>(whole);
  // Between -1 and 0 the day stays 0, so -0.25 and 0.25 both mean 06:00 on 30 December 1899.
  if (AValue < 0) day = -day;
  int64_t ms = std::llround((mag - whole) * static_cast<double>(kMSecsPerDay));
  // A time that rounds up to midnight is the start of the next day, which
  // before day 0 lies towards zero (the fraction counts away from it).
  if (ms >= kMSecsPerDay) {
    ms -= kMSecsPerDay;
    ++day;
  }
  // Checked after the carry, because the last fraction of a millisecond of 31 December 9999 rounds
  // up to a day out of range.
  if (day < kMinDay || day > kMaxDay) return false;
  ADay = day;
  AMs = ms;
  return true;
}

void AppendPadded(std::string& out, int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out += '0';
  out += digits;
}

}  // namespace

bool IsLeapYear(int32_t AYear) {
  return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0);
}

bool IsValidDate(int32_t AYear, int32_t AMonth, int32_t ADay) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1) return false;
  int days = kDays[AMonth - 1] + (AMonth == 2 && IsLeapYear(AYear) ? 1 : 0);
  return ADay <= days;
}

bool IsValidTime(int32_t AHour, int32_t AMin, int32_t ASec, int32_t AMSec) {
  return AHour >= 0 && AHour < 24 && AMin >= 0 && AMin < 60 && ASec >= 0 && ASec < 60 &&
         AMSec >= 0 && AMSec < 1000;
}

bool TryEncodeDate(int32_t AYear, int32_t AMonth, int32_t ADay, TDateTime& AValue) {
  if (!IsValidDate(AYear, AMonth, ADay)) return false;
  AValue = static_cast<double>(DaysFromCivil(AYear, AMonth, ADay) - kEpochOffset);
  return true;
}

bool TryEncodeTime(int32_t AHour, int32_t AMin, int32_t ASec, int32_t AMSec, TDateTime& AValue) {
  if (!IsValidTime(AHour, AMin, ASec, AMSec)) return false;
  const int64_t ms = ((static_cast<int64_t>(AHour) * 60 + AMin) * 60 + ASec) * 1000 + AMSec;
  AValue = static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
  return true;
}

bool TryEncodeDateTime(int32_t AYear, int32_t AMonth, int32_t ADay, int32_t AHour, int32_t AMin,
                       int32_t ASec, int32_t AMSec, TDateTime& AValue) {
  // Temporaries keep AValue untouched when the date is valid but the time is not.
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(AYear, AMonth, ADay, date) || !TryEncodeTime(AHour, AMin, ASec, AMSec, time))
    return false;
  AValue = CombineDateTime(date, time);
  return true;
}

// A result of 0 is also the valid date 30 December 1899; callers that must tell the two apart need
// TryEncodeDate.
TDateTime EncodeDate(int32_t AYear, int32_t AMonth, int32_t ADay) {
  TDateTime v = 0;
  return TryEncodeDate(AYear, AMonth, ADay, v) ? v : 0;
}

TDateTime EncodeTime(int32_t AHour, int32_t AMin, int32_t ASec, int32_t AMSec) {
  TDateTime v = 0;
  return TryEncodeTime(AHour, AMin, ASec, AMSec, v) ? v : 0;
}

TDateTime EncodeDateTime(int32_t AYear, int32_t AMonth, int32_t ADay, int32_t AHour,
                         int32_t AMin, int32_t ASec, int32_t AMSec) {
  TDateTime v = 0;
  return TryEncodeDateTime(AYear, AMonth, ADay, AHour, AMin, ASec, AMSec, v) ? v : 0;
}

// With day -1 and 06:00 this gives -1.25; a plain sum, -0.75, would read as 18:00 on the following
// day.
TDateTime CombineDateTime(TDateTime ADate, TDateTime ATime) {
  // Before day 0 the fraction counts away from zero as well.
  return ADate < 0 ? ADate - ATime : ADate + ATime;
}

bool DecodeDateTime(TDateTime AValue, int32_t& AYear, int32_t& AMonth, int32_t& ADay,
                    int32_t& AHour, int32_t& AMin, int32_t& ASec, int32_t& AMSec) {
  // Cleared before the split, because FormatDateTime ignores the result and writes whatever stands
  // here.
  AYear = AMonth = ADay = AHour = AMin = ASec = AMSec = 0;
  int64_t day = 0, ms = 0;
  if (!SplitValue(AValue, day, ms)) return false;
  int64_t y = 0, m = 0, d = 0;
  CivilFromDays(day + kEpochOffset, y, m, d);
  AYear = static_cast<int32_t>(y);
  AMonth = static_cast<int32_t>(m);
  ADay = static_cast<int32_t>(d);
  AHour = static_cast<int32_t>(ms / 3600000);
  AMin = static_cast<int32_t>(ms / 60000 % 60);
  ASec = static_cast<int32_t>(ms / 1000 % 60);
  AMSec = static_cast<int32_t>(ms % 1000);
  return true;
}

bool DecodeDate(TDateTime AValue, int32_t& AYear, int32_t& AMonth, int32_t& ADay) {
  int32_t h, n, s, z;
  return DecodeDateTime(AValue, AYear, AMonth, ADay, h, n, s, z);
}

bool DecodeTime(TDateTime AValue, int32_t& AHour, int32_t& AMin, int32_t& ASec, int32_t& AMSec) {
  int32_t y, m, d;
  return DecodeDateTime(AValue, y, m, d, AHour, AMin, ASec, AMSec);
}

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  if (localtime_r(&ts.tv_sec, &local) == nullptr) return 0;
  // Cut off, not rounded: 999.9 ms must not become 1000, which IsValidTime refuses and which would
  // make Now return 0.
  const int32_t ms = static_cast<int32_t>(ts.tv_nsec / 1000000);
  // A leap second (tm_sec 60) is folded into the second before it.
  const int32_t sec = local.tm_sec > 59 ? 59 : local.tm_sec;
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, sec, ms);
}

std::string FormatDateTime(std::string_view AFormat, TDateTime ADateTime) {
  int32_t y, m, d, h, n, s, z;
  DecodeDateTime(ADateTime, y, m, d, h, n, s, z);
  std::string out;
  out.reserve(AFormat.size() + 8);
  size_t i = 0;
  while (i < AFormat.size()) {
    const char c = AFormat[i];
    size_t run = 1;
    while (i + run < AFormat.size() && AFormat[i + run] == c) ++run;
    const size_t group = c == 'y' ? 4 : 2;
    // The run is counted again after each group: hhh at 7 o'clock is written as 07 and then 7.
    size_t used = run < group ? run : group;
    switch (c) {
      case 'y':
        if (used <= 2)
          AppendPadded(out, y % 100, 2);
        else
          AppendPadded(out, y, 4);
        break;
      case 'm': AppendPadded(out, m, static_cast<int>(used)); break;
      case 'd': AppendPadded(out, d, static_cast<int>(used)); break;
      case 'h': AppendPadded(out, h, static_cast<int>(used)); break;
      case 'n': AppendPadded(out, n, static_cast<int>(used)); break;
      case 's': AppendPadded(out, s, static_cast<int>(used)); break;
      default:
        // Only one byte is consumed, since used may be 2 here and a doubled dash would lose one.
        out += c;
        used = 1;
        break;
    }
    i += used;
  }
  return out;
}
