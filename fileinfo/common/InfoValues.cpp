/*
 * Turns doubles into integers with the limits checked before the cast, since casting NaN or an
 * out-of-range value is undefined in C++.
 */
#include "fileinfo/common/InfoValues.h"

#include <cmath>
#include <limits>

namespace info_common {

int64_t RoundEven64(double value) {
  if (std::isnan(value)) return 0;
  // The bound lies just under 2^63, about 9.22e18, so what passes fits the cast.
  if (value >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int64_t>(std::nearbyint(value));
}

int32_t RoundEven32(double value) {
  const int64_t v = RoundEven64(value);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int64_t Trunc64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

std::string UpperASCII(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace info_common
