/*
 * Checks the conversion between calendar parts and TDateTime, a floating-point count of days whose
 * day 0 is 30 December 1899, and its formatting as text. Encoding is tested against known day
 * numbers and invalid parts, decoding against values next to a second, a midnight and the ends of
 * the range. Before day 0 the fraction still counts forward from midnight although the value is
 * negative, so several tests look at that side separately. The range runs from 1 January 0001 to
 * 31 December 9999.
 */
#include "foundation/platform/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Parts {
  int32_t y, m, d, h, n, s, z;
  // The defaulted comparison covers all seven parts, so one EXPECT_EQ checks a complete date and
  // time.
  bool operator==(const Parts&) const = default;
};

Parts Decode(TDateTime v) {
  Parts p{};
  DecodeDateTime(v, p.y, p.m, p.d, p.h, p.n, p.s, p.z);
  return p;
}

}  // namespace

TEST(DateTime, KnownDaysOfTheValue) {
  struct Case { int32_t y, m, d; double value; } cases[] = {
      {1899, 12, 30, 0},      {1899, 12, 31, 1},      {1900, 1, 1, 2},
      {1899, 12, 29, -1},     {1970, 1, 1, 25569},    {2024, 3, 5, 45356},
      {2000, 2, 29, 36585},   {1, 1, 1, -693593},     {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) {
    // The start value is none of the expected results, so a call that wrote nothing would show up.
    // Whole days are exact in a double, which allows the plain equality below.
    TDateTime v = -99;
    ASSERT_TRUE(TryEncodeDate(c.y, c.m, c.d, v)) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(v, c.value) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(Decode(c.value), (Parts{c.y, c.m, c.d, 0, 0, 0, 0}));
  }
}

TEST(DateTime, EncodeRejectsInvalidParts) {
  // Each row breaks a single part. 1900 is no leap year because a century must be divisible by
  // 400, so 29 February fails there but passes for 2000 below.
  struct Case { int32_t y, m, d, h, n, s, z; } cases[] = {
      {2024, 2, 30, 0, 0, 0, 0}, {2023, 2, 29, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0},
      {2024, 13, 1, 0, 0, 0, 0}, {2024, 0, 1, 0, 0, 0, 0},  {2024, 1, 0, 0, 0, 0, 0},
      {0, 1, 1, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0}, {2024, 4, 31, 0, 0, 0, 0},
      {2024, 1, 1, 24, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0}, {2024, 1, 1, 0, 0, 60, 0},
      {2024, 1, 1, 0, 0, 0, 1000}, {2024, 1, 1, -1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TDateTime v = 42;
    EXPECT_FALSE(TryEncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.z, v));
    EXPECT_EQ(v, 42);  // untouched
    // 0 is also the valid value of 30 December 1899, so only the Try form can tell a failure from
    // that day.
    EXPECT_EQ(EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.z), 0);
  }
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, v));
  EXPECT_TRUE(TryEncodeDate(2024, 2, 29, v));
}

TEST(DateTime, RoundsToMillisecondsBeforeSplitting) {
  // 07:08:09 held a hair below the second must not show second 8.
  const TDateTime exact = EncodeDateTime(2024, 3, 5, 7, 8, 9, 0);
  // 1e-10 of a day is about 0.009 ms, far less than half a millisecond, so rounding brings both
  // neighbours back to second 9.
  EXPECT_EQ(Decode(exact - 1e-10), (Parts{2024, 3, 5, 7, 8, 9, 0}));
  EXPECT_EQ(Decode(exact + 1e-10), (Parts{2024, 3, 5, 7, 8, 9, 0}));
  // Just below midnight rounds into the next day.
  const TDateTime midnight = EncodeDate(2024, 3, 6);
  EXPECT_EQ(Decode(midnight - 1e-10), (Parts{2024, 3, 6, 0, 0, 0, 0}));
  EXPECT_EQ(Decode(EncodeDateTime(2024, 12, 31, 23, 59, 59, 999)),
            (Parts{2024, 12, 31, 23, 59, 59, 999}));
  // Before day 0 the next day lies towards zero: 29 December 1899 just
  // below midnight is 30 December, not 28 December.
  EXPECT_EQ(Decode(-1.9999999999), (Parts{1899, 12, 30, 0, 0, 0, 0}));
  EXPECT_EQ(Decode(-0.9999999999), (Parts{1899, 12, 31, 0, 0, 0, 0}));
  // Subtracting moves a negative value later within its day: 0.9e-8 of a day is about 0.78 ms, so
  // 23:59:59.999 rounds up to midnight and the date becomes 5 July.
  EXPECT_EQ(FormatDateTime("yyyymmddhhnnss", EncodeDateTime(1600, 7, 4, 23, 59, 59, 999) - 0.9e-8),
            "16000705000000");
}

TEST(DateTime, DaysBeforeTheEpochKeepTheTimeAsMagnitude) {
  const TDateTime v = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
  // Day -1 with a quarter of a day is -1 - 0.25, not -1 + 0.25. Adding a time to a negative day as
  // a plain sum would give the wrong moment.
  EXPECT_EQ(v, -1.25);
  EXPECT_EQ(Decode(v), (Parts{1899, 12, 29, 6, 0, 0, 0}));
  EXPECT_EQ(Decode(EncodeDateTime(1600, 7, 4, 18, 30, 15, 250)),
            (Parts{1600, 7, 4, 18, 30, 15, 250}));
  // Fraction-only negative value: day 0, the time from the magnitude.
  EXPECT_EQ(Decode(-0.5), (Parts{1899, 12, 30, 12, 0, 0, 0}));
}

TEST(DateTime, InvalidValuesDecodeToZeroParts) {
  // 2958466 and -693594 lie one day outside either end of the range. The last value starts inside
  // it, but rounding to milliseconds carries it into the year 10000, so the range must hold after
  // rounding too.
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        1e300, -1e300, 2958466.0, -693594.0,
                        EncodeDateTime(9999, 12, 31, 23, 59, 59, 999) + 0.9e-8};
  for (double v : bad) {
    int32_t y = 1, m = 1, d = 1;
    EXPECT_FALSE(DecodeDate(v, y, m, d)) << v;
    EXPECT_EQ(Decode(v), (Parts{})) << v;
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", v), "0000-00-00 00:00:00");
  }
}

TEST(DateTime, FormatLetters) {
  const TDateTime v = EncodeDateTime(2024, 3, 5, 7, 8, 9, 600);
  // A run of one letter is cut into the longest known forms from the left: "yyyyy" is "yyyy" and
  // "y", giving 2024 and 24, and "mmm" is "mm" and "m", giving 03 and 3. Three y's count as the
  // four-digit year.
  struct Case { const char* pattern; const char* out; } cases[] = {
      {"yy", "24"},         {"y", "24"},          {"yyyy", "2024"},     {"yyy", "2024"},
      {"mm", "03"},         {"m", "3"},           {"dd", "05"},         {"d", "5"},
      {"hh", "07"},         {"h", "7"},           {"nn", "08"},         {"n", "8"},
      {"ss", "09"},         {"s", "9"},           // milliseconds are dropped
      {"yyyy-mm-dd", "2024-03-05"},               {"hh-nn-ss", "07-08-09"},
      {"dd.mm.yyyy", "05.03.2024"},               {"hh:nn:ss", "07:08:09"},
      {"yyyymmddhhnnss", "20240305070809"},       {"hh:mm", "07:03"},  // mm is the month
      {"yyyyy", "202424"},  {"mmm", "033"},       {"", ""},
      {"YYYY x", "YYYY x"},  // upper case is text
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, v), c.out) << c.pattern;
  EXPECT_EQ(FormatDateTime("yy yyyy", EncodeDate(5, 1, 2)), "05 0005");
  EXPECT_EQ(FormatDateTime("hh h", EncodeTime(23, 0, 0, 0)), "23 23");
}

TEST(DateTime, NowIsTheLocalClock) {
  time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  const TDateTime today = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  const TDateTime now = Now();
  // The clock may pass midnight between the two readings.
  EXPECT_GE(now, today);
  // If midnight passes after the first reading, now lies between today + 1 and today + 2, hence
  // the bound of two days.
  EXPECT_LT(now, today + 2);
}
