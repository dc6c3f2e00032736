#include "foundation/numbers/KOBNumbers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const std::string kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// An independent conversion for checking: schoolbook long division of the
// digit string by the target base, repeated until nothing is left.
std::string LongDivisionConvert(const std::string& text, int from, int to) {
  std::vector<int> digits;  // highest first
  for (char c : text) digits.push_back(static_cast<int>(kAlphabet.find(c)));
  std::string out;
  while (!digits.empty()) {
    std::vector<int> quotient;
    int rest = 0;
    for (int d : digits) {
      rest = rest * from + d;
      int q = rest / to;
      rest %= to;
      if (!quotient.empty() || q != 0) quotient.push_back(q);
    }
    out.insert(out.begin(), kAlphabet[rest]);
    digits.swap(quotient);
  }
  return out.empty() ? "0" : out;
}

std::string RandomDigits(std::mt19937& rng, int base, size_t n, bool leadingNonZero) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    int lo = (i == 0 && leadingNonZero) ? 1 : 0;
    s += kAlphabet[lo + static_cast<int>(rng() % static_cast<unsigned>(base - lo))];
  }
  return s;
}

}  // namespace

TEST(KOBNumbers, DigitValueAndChar) {
  struct Case { char ch; int32_t value; } cases[] = {
      {'0', 0}, {'9', 9}, {'A', 10}, {'Z', 35}, {'a', 36}, {'z', 61},
      {' ', 0}, {'-', 0}, {'\0', 0}, {'\xC3', 0}, {'\xFF', 0}, {'[', 0}, {'{', 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DigitValue(c.ch), c.value) << int(c.ch);
  for (int v = 0; v < 62; ++v) {
    ASSERT_EQ(DigitChar(v).size(), 1u);
    EXPECT_EQ(DigitValue(DigitChar(v)[0]), v);
  }
  EXPECT_EQ(DigitChar(-1), "");
  EXPECT_EQ(DigitChar(62), "");
  EXPECT_EQ(DigitChar(1000), "");
}

TEST(KOBNumbers, BaseNToInt64) {
  struct Case { std::string text; uint8_t base; int64_t value; } cases[] = {
      {"FF", 16, 255},
      {"ff", 16, 255},
      {"1z", 16, 1},        // z is no base-16 digit: skipped, takes no position
      {"1 2", 10, 102},     // a blank is worth 0 and takes a position
      {"-5", 10, 5},
      {"", 10, 0},
      {"101", 2, 5},
      {"12", 2, 1},         // the 2 is skipped, so the 1 takes position 0
      {"zz", 62, 61 * 62 + 61},
      {"Az", 62, 10 * 62 + 61},
      {"az", 36, 10 * 36 + 35},  // up to base 36 letters are one case
      {"7FFFFFFFFFFFFFFF", 16, INT64_MAX},
      {"FFFFFFFFFFFFFFFF", 16, -1},
      {"99999999999999999999", 10, static_cast<int64_t>(7766279631452241919ull)},  // wraps
      {"10", 0, 0},    // refused bases
      {"10", 1, 0},
      {"10", 63, 0},
      {"10", 255, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(BaseNToInt64(c.text, c.base), c.value) << c.text << " " << int(c.base);
}

TEST(KOBNumbers, ConvertNumberBase) {
  struct Case { std::string text; uint8_t from, to; std::string result; } cases[] = {
      {"FF", 16, 2, "11111111"},
      {"FF", 16, 62, "47"},
      {"ff", 16, 10, "255"},
      {"0", 16, 10, "0"},
      {"000", 16, 10, "0"},
      {"", 16, 10, "0"},
      {" \t\r\n", 16, 10, "0"},
      {"12", 10, 10, "12"},
      {"007", 10, 10, "007"},   // same base keeps leading zeros
      {"007", 10, 16, "7"},
      {"  1F \n", 16, 10, "31"},
      {"a", 62, 10, "36"},       // above base 36 a and A differ
      {"A", 62, 10, "10"},
      {"a", 36, 10, "10"},
      {"1Z", 16, 10, "51"},      // a digit of the base or more counts as it is
      {"1-0", 10, 10, "100"},    // same base: a non-digit is a 0 digit
      {"1-0", 10, 16, "64"},     // other base: it takes a position
      {"zz", 62, 16, "F03"},
      {"18446744073709551616", 10, 16, "10000000000000000"},
      {"FF", 16, 0, ""},         // refused bases
      {"FF", 16, 1, ""},
      {"FF", 16, 63, ""},
      {"FF", 0, 10, ""},
      {"FF", 1, 10, ""},
      {"FF", 200, 10, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConvertNumberBase(c.text, c.from, c.to), c.result)
        << c.text << " " << int(c.from) << "->" << int(c.to);
}

TEST(KOBNumbers, DigestToDecimalAndBackMatchesLongDivision) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 5; ++round) {
    const std::string digest = RandomDigits(rng, 16, 128, true);
    const std::string decimal = ConvertNumberBase(digest, 16, 10);
    EXPECT_EQ(decimal, LongDivisionConvert(digest, 16, 10));
    EXPECT_EQ(ConvertNumberBase(decimal, 10, 16), digest);
    // The lower-case form of a digest reads the same up to base 36.
    std::string lower = digest;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ConvertNumberBase(lower, 16, 10), decimal);
  }
  const std::string allF(128, 'F');
  EXPECT_EQ(ConvertNumberBase(allF, 16, 10), LongDivisionConvert(allF, 16, 10));
  EXPECT_EQ(ConvertNumberBase(allF, 16, 2), std::string(512, '1'));
}

TEST(KOBNumbers, RandomBasePairsMatchLongDivision) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const int from = 2 + static_cast<int>(rng() % 61);
    const int to = 2 + static_cast<int>(rng() % 61);
    const std::string text = RandomDigits(rng, from, 1 + rng() % 60, true);
    EXPECT_EQ(ConvertNumberBase(text, static_cast<uint8_t>(from), static_cast<uint8_t>(to)),
              from == to ? text : LongDivisionConvert(text, from, to))
        << text << " " << from << "->" << to;
  }
}

TEST(BigNumber, OperationsKeepTheValue) {
  TBigNumber n(10);
  EXPECT_EQ(n.ToText(), "0");
  EXPECT_TRUE(n.GetDigits().empty());
  EXPECT_TRUE(n.AutoNormalize);
  n.AddInt(0);
  EXPECT_EQ(n.ToText(), "0");
  n.AddInt(12345);
  EXPECT_EQ(n.ToText(), "12345");
  EXPECT_EQ(n.GetDigits(), (TIntArray{5, 4, 3, 2, 1}));
  n.AddDigits({9, 9});
  EXPECT_EQ(n.ToText(), "12444");
  n.MultiplyBy(1000);
  EXPECT_EQ(n.ToText(), "12444000");
  n.SetFromText("7", 10);
  EXPECT_EQ(n.ToText(), "12444007");  // adds, does not replace
  n.SetFromText("F", 16);
  EXPECT_EQ(n.ToText(), "12444022");
}

TEST(BigNumber, WithoutAutoNormalizeDigitsStayUntilNormalize) {
  TBigNumber n(10);
  n.AutoNormalize = false;
  n.AddDigits({25, 3});
  EXPECT_EQ(n.GetDigits(), (TIntArray{25, 3}));
  EXPECT_EQ(n.ToText(), "3P");  // digit 25 written as it stands
  n.Normalize();
  EXPECT_EQ(n.GetDigits(), (TIntArray{5, 5}));
  EXPECT_EQ(n.ToText(), "55");
}

// Digits near the 32-bit limit: adding or multiplying without normalizing
// must not overflow (the sanitizer would stop the test) and keeps the value.
TEST(BigNumber, LargeDigitsDoNotOverflow) {
  TBigNumber n(10);
  n.AutoNormalize = false;
  n.AddInt(2147483647);
  n.AddInt(2147483647);
  n.MultiplyBy(2147483647);
  n.Normalize();
  // (2 * 2147483647) * 2147483647
  EXPECT_EQ(n.ToText(), "9223372028264841218");
  TBigNumber m(62);
  m.AddInt(2147483647);
  m.MultiplyBy(2147483647);
  m.MultiplyBy(2147483647);
  EXPECT_EQ(ConvertNumberBase(m.ToText(), 62, 10), "9903520300447984150353281023");
}

TEST(BigNumber, RefusedBasesDoNothingHarmful) {
  for (uint8_t base : {0, 1}) {
    TBigNumber n(base);
    n.AddInt(5);
    n.AddDigits({7, 7});
    n.MultiplyBy(3);
    n.Normalize();
    n.SetFromText("123", 10);
    EXPECT_EQ(n.ToText(), "") << int(base);
  }
  TBigNumber big(100);
  big.AddInt(250);
  EXPECT_EQ(big.GetDigits(), (TIntArray{50, 2}));
  EXPECT_EQ(big.ToText(), "");
}
