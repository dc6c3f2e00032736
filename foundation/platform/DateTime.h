// The date-time value of the whole system and its services: building a
// validated value from its parts, splitting it into parts, the current local
// time and formatting by a pattern of letters.
//
// A date-time is a double: the whole days since 30 December 1899 and the time
// of day as fraction. For values before that day the integer part still names
// the day and the magnitude of the fraction the time (-1.25 is 29 December
// 1899, 06:00), so a value is never the plain sum of a negative day and a time.
// Valid values lie between 1 January 0001 and 31 December 9999.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using TDateTime = double;

inline constexpr int64_t kMSecsPerDay = 86400000;

bool IsLeapYear(int32_t AYear);
// Year 1 to 9999, month 1 to 12, a day that the month has.
bool IsValidDate(int32_t AYear, int32_t AMonth, int32_t ADay);
// Hour 0 to 23, minute and second 0 to 59, millisecond 0 to 999.
bool IsValidTime(int32_t AHour, int32_t AMin, int32_t ASec, int32_t AMSec);

// False (and AValue untouched) when the parts are not valid.
bool TryEncodeDate(int32_t AYear, int32_t AMonth, int32_t ADay, TDateTime& AValue);
bool TryEncodeTime(int32_t AHour, int32_t AMin, int32_t ASec, int32_t AMSec, TDateTime& AValue);
bool TryEncodeDateTime(int32_t AYear, int32_t AMonth, int32_t ADay, int32_t AHour, int32_t AMin,
                       int32_t ASec, int32_t AMSec, TDateTime& AValue);

// As the Try forms; invalid parts give 0 instead of a value.
TDateTime EncodeDate(int32_t AYear, int32_t AMonth, int32_t ADay);
TDateTime EncodeTime(int32_t AHour, int32_t AMin, int32_t ASec, int32_t AMSec);
TDateTime EncodeDateTime(int32_t AYear, int32_t AMonth, int32_t ADay, int32_t AHour,
                         int32_t AMin, int32_t ASec, int32_t AMSec);

// A date value plus a time of day (0 <= ATime < 1), right for days before
// 30 December 1899 as well.
TDateTime CombineDateTime(TDateTime ADate, TDateTime ATime);

// The value is rounded to whole milliseconds before it is split, so 07:08:09
// stored as 07:08:08.9999999 shows second 9. A value that is not finite or
// lies outside the valid range gives false and every part 0.
bool DecodeDateTime(TDateTime AValue, int32_t& AYear, int32_t& AMonth, int32_t& ADay,
                    int32_t& AHour, int32_t& AMin, int32_t& ASec, int32_t& AMSec);
bool DecodeDate(TDateTime AValue, int32_t& AYear, int32_t& AMonth, int32_t& ADay);
bool DecodeTime(TDateTime AValue, int32_t& AHour, int32_t& AMin, int32_t& ASec, int32_t& AMSec);

// The current local time (time zone of the process) to the millisecond.
TDateTime Now();

// ADateTime written by a pattern; every byte that is not one of the letters
// below is copied as it stands. Letters are lower case only:
//   y, yy     the last two digits of the year ("24")
//   yyy, yyyy the year in four digits ("2024")
//   m / mm    month without / with a leading zero (always the month)
//   d / dd    day
//   h / hh    hour on the 24-hour clock
//   n / nn    minute
//   s / ss    second (the milliseconds are dropped)
// A longer run of one letter is taken in such groups from the left ("yyyyy"
// is "yyyy" then "y"). An invalid value is written with every part 0.
std::string FormatDateTime(std::string_view AFormat, TDateTime ADateTime);
