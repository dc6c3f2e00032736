// Date-time values, time stamps, date parsers and durations on outside
// bytes. Input: eight bytes taken as a date-time value (a double, any bits)
// and as a count of seconds, then a text and, after the first "\n", a format.
// What must hold:
//  - the stamp reader, the stamp layout, the ISO reader and the reader by
//    format give what plain models of their rules give (a 14-digit stamp at
//    most, padded with "0"; fields that form no valid date and time give the
//    default, 0 for the ISO reader, whose time counts only beside a valid
//    date), with the value computed by a plain day count;
//  - a value that splits into parts has valid parts, and they encode to the
//    same moment within a millisecond (for days before 30 December 1899 the
//    fraction counts away from zero); the stamp of a value is its parts;
//  - parts drawn from the input that form a valid date and time encode to a
//    value that splits into the same parts, whose stamp, ISO text and text
//    by format read back to the same value;
//  - durations read back to their seconds (milliseconds within rounding).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/DateTime.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr double kDefault = -12345.5;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ModelValidDate(int32_t y, int32_t m, int32_t d) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool ModelValidTime(int32_t h, int32_t n, int32_t s) {
  return h >= 0 && h < 24 && n >= 0 && n < 60 && s >= 0 && s < 60;
}

// Days since 30 December 1899 by counting years and months.
int64_t ModelDays(int32_t y, int32_t m, int32_t d) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int64_t py = y - 1;
  int64_t days = 365 * py + py / 4 - py / 100 + py / 400;  // before 1 January of y
  const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
  for (int32_t k = 1; k < m; ++k) days += kDays[k - 1] + (k == 2 && leap ? 1 : 0);
  days += d - 1;
  return days - 693593;  // 30 December 1899 is 693593 days after 1 January 0001
}

double ModelValue(int32_t y, int32_t m, int32_t d, int32_t h, int32_t n, int32_t s, int32_t ms) {
  const double date = static_cast<double>(ModelDays(y, m, d));
  const double time = static_cast<double>(((int64_t{h} * 60 + n) * 60 + s) * 1000 + ms) / 86400000.0;
  return date < 0 ? date - time : date + time;
}

bool ModelStampDigits(std::string_view AStamp, std::string& AOut) {
  if (AStamp.size() > 14) return false;
  for (char c : AStamp)
    if (!IsDigit(c)) return false;
  AOut = std::string(AStamp) + std::string(14 - AStamp.size(), '0');
  return true;
}

int32_t Field(const std::string& s, size_t pos, size_t len) { return std::stoi(s.substr(pos, len)); }

double ModelStampToDateTime(std::string_view AStamp) {
  std::string s;
  if (!ModelStampDigits(AStamp, s)) return kDefault;
  const int32_t y = Field(s, 0, 4), m = Field(s, 4, 2), d = Field(s, 6, 2);
  const int32_t h = Field(s, 8, 2), n = Field(s, 10, 2), sec = Field(s, 12, 2);
  if (!ModelValidDate(y, m, d) || !ModelValidTime(h, n, sec)) return kDefault;
  return ModelValue(y, m, d, h, n, sec, 0);
}

std::string ModelStampToText(std::string_view AStamp) {
  std::string s;
  if (!ModelStampDigits(AStamp, s)) return std::string();
  return s.substr(0, 4) + '-' + s.substr(4, 2) + '-' + s.substr(6, 2) + ' ' + s.substr(8, 2) + ':' +
         s.substr(10, 2) + ':' + s.substr(12, 2);
}

double ModelISO(std::string_view AText) {
  AText = fuzz::Trimmed(AText);
  int32_t y = 0, m = 0, d = 0, h = 0, n = 0, s = 0;
  if (AText.size() < 10 || !fuzz::ReadInt32(AText.substr(0, 4), y) || !fuzz::ReadInt32(AText.substr(5, 2), m) ||
      !fuzz::ReadInt32(AText.substr(8, 2), d) || !ModelValidDate(y, m, d))
    return 0;
  if (AText.size() == 19 && fuzz::ReadInt32(AText.substr(11, 2), h) && fuzz::ReadInt32(AText.substr(14, 2), n) &&
      fuzz::ReadInt32(AText.substr(17, 2), s) && ModelValidTime(h, n, s))
    return ModelValue(y, m, d, h, n, s, 0);
  return ModelValue(y, m, d, 0, 0, 0, 0);
}

double ModelByFormat(std::string_view AText, std::string_view AFormat) {
  if (AText.empty() || AFormat.empty()) return kDefault;
  std::string letters;
  for (char c : AFormat)
    if (std::strchr("ymdhns", c) && c != '\0' && (letters.empty() || letters.back() != c)) letters += c;
  std::vector<int32_t> runs;
  for (size_t i = 0; i < AText.size();) {
    if (!IsDigit(AText[i])) {
      ++i;
      continue;
    }
    int64_t v = 0;
    bool fits = true;
    for (; i < AText.size() && IsDigit(AText[i]); ++i) {
      v = v * 10 + (AText[i] - '0');
      if (v > INT32_MAX) fits = false, v = INT32_MAX;
    }
    runs.push_back(fits ? static_cast<int32_t>(v) : 0);
  }
  if (runs.size() != letters.size()) return kDefault;
  int32_t part[6] = {0, 0, 0, 0, 0, 0};  // y m d h n s
  for (size_t i = 0; i < letters.size(); ++i) part[std::strchr("ymdhns", letters[i]) - "ymdhns"] = runs[i];
  if (!ModelValidDate(part[0], part[1], part[2]) || !ModelValidTime(part[3], part[4], part[5])) return kDefault;
  return ModelValue(part[0], part[1], part[2], part[3], part[4], part[5], 0);
}

// The moment of a value on one time line: before day 0 the fraction counts
// away from zero, so -1.25 is day -1 plus a quarter.
double Moment(double AValue) { return std::trunc(AValue) + std::fabs(AValue - std::trunc(AValue)); }

// h:m:s (the hours left out under one hour) read back to seconds.
int64_t ReadDuration(const std::string& AText) {
  int64_t total = 0, part = 0;
  for (char c : AText) {
    if (c == ':') {
      total = total * 60 + part, part = 0;
    } else if (IsDigit(c)) {
      part = part * 10 + (c - '0');
    }
  }
  return total * 60 + part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  uint8_t head[8] = {};
  const size_t headSize = ASize < 8 ? ASize : 8;
  std::memcpy(head, AData, headSize);
  double value = 0;
  std::memcpy(&value, head, 8);
  int32_t seconds = 0;
  std::memcpy(&seconds, head, 4);
  const std::string rest(reinterpret_cast<const char*>(AData + headSize), ASize - headSize);
  const size_t nl = rest.find('\n');
  const std::string text = rest.substr(0, nl);
  const std::string format = nl == std::string::npos ? std::string() : rest.substr(nl + 1);

  // Readers of any bytes.
  FUZZ_CHECK(StampToDateTime(text, kDefault) == ModelStampToDateTime(text),
             "the stamp reader differs from the model");
  FUZZ_CHECK(StampToText(text) == ModelStampToText(text), "the stamp layout differs from the model");
  FUZZ_CHECK(ParseISODateTime(text) == ModelISO(text), "the ISO reader differs from the model");
  FUZZ_CHECK(ParseDateTimeByFormat(text, format, kDefault) == ModelByFormat(text, format),
             "the reader by format differs from the model");
  (void)FormatDateTime(format, value);

  // A value of any bits.
  int32_t y, m, d, h, n, s, z;
  if (DecodeDateTime(value, y, m, d, h, n, s, z)) {
    FUZZ_CHECK(ModelValidDate(y, m, d) && ModelValidTime(h, n, s) && z >= 0 && z < 1000,
               "a value split into invalid parts");
    const double again = ModelValue(y, m, d, h, n, s, z);
    FUZZ_CHECK(std::fabs(Moment(again) - Moment(value)) <= 1.0 / kMSecsPerDay,
               "the parts of a value are another moment than the value");
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", y, m, d, h, n, s);
    FUZZ_CHECK(DateTimeToStamp(value) == stamp, "the stamp of a value is not its parts");
  }

  // Parts drawn from the input.
  fuzz::TRandom random(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  const int32_t py = 1 + random.Next() % 9999, pm = 1 + random.Next() % 12, pd = 1 + random.Next() % 31;
  const int32_t ph = random.Next() % 24, pn = random.Next() % 60, ps = random.Next() % 60,
                pz = random.Next() % 1000;
  if (ModelValidDate(py, pm, pd)) {
    const double exact = EncodeDateTime(py, pm, pd, ph, pn, ps, pz);
    FUZZ_CHECK(exact == ModelValue(py, pm, pd, ph, pn, ps, pz), "encoding differs from the plain day count");
    FUZZ_CHECK(DecodeDateTime(exact, y, m, d, h, n, s, z) && y == py && m == pm && d == pd && h == ph && n == pn &&
                   s == ps && z == pz,
               "a value does not split into the parts it was made of");
    const double whole = EncodeDateTime(py, pm, pd, ph, pn, ps, 0);
    const std::string stamp = DateTimeToStamp(whole);
    FUZZ_CHECK(StampToDateTime(stamp, kDefault) == whole, "a stamp does not read back: " + stamp);
    FUZZ_CHECK(ParseISODateTime(FormatDateTime("yyyy-mm-dd hh:nn:ss", whole)) == whole,
               "an ISO text does not read back");
    FUZZ_CHECK(
        ParseDateTimeByFormat(FormatDateTime("dd.mm.yyyy hh:nn:ss", whole), "d.m.y h:n:s", kDefault) == whole,
        "a text by format does not read back");
  }

  // Durations.
  const int64_t magnitude = seconds < 0 ? -int64_t{seconds} : seconds;
  FUZZ_CHECK(ReadDuration(SecToHMS(seconds, ":")) == magnitude, "a duration does not read back");
  FUZZ_CHECK(ReadDuration(SecToMSorHMS(seconds, ":")) == magnitude, "a short duration does not read back");
  FUZZ_CHECK((SecToHMS(seconds, ":")[0] == '-') == (seconds < 0), "a duration has the wrong sign");
  const std::string withMs = SecToTimeText(true, ":", value);
  (void)SecToTimeText(false, "", value);
  if (std::isfinite(value) && std::fabs(value) < 2e9) {
    const size_t cut = withMs.rfind(':');
    const double read =
        static_cast<double>(ReadDuration(withMs.substr(0, cut))) + std::stod(withMs.substr(cut + 1)) / 1000.0;
    FUZZ_CHECK(std::fabs(read - std::fabs(value)) <= 0.0005 + 1e-6 * std::fabs(value),
               "a duration with milliseconds does not read back: " + withMs);
  }
  return 0;
}
