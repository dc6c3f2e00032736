// Number texts and big numbers on outside bytes. Input: three bytes that pick
// two bases B and C (2 to 62) and a factor, then two texts split at the first
// "\n". What must hold:
//  - BaseNToInt64 gives the value a plain reading gives (from the last
//    character: a digit of the base or more takes no position, any other
//    byte is worth its digit value, 0 for a non-digit; 64 bits wrapping);
//  - ConvertNumberBase of any bytes writes only digits of the target base,
//    and for texts short enough to fit 128 bits gives the value a plain
//    reading gives (every character takes a position, a digit counts as it
//    is; the same-base path keeps leading zeros);
//  - a number written in B goes to C and back unchanged;
//  - big numbers add and multiply as 128-bit arithmetic where it fits, and
//    at any size: a + b = b + a, a sum made in C equals the sum made in B,
//    a * f written in base f is a written in base f with one "0" more, and
//    working without AutoNormalize and normalizing at the end gives the same.
// Conversions cost the square of the length, so texts are cut at kMaxDigits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/numbers/KOBNumbers.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr size_t kMaxDigits = 300;
// Texts this short read to a value below 62^21 < 2^127 even when every
// character counts 61.
constexpr size_t kMaxModelDigits = 20;

using u128 = unsigned __int128;

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

int ModelDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 36;
  return 0;
}

std::string Prepared(std::string s, int ABase, bool ATrim) {
  if (ABase <= 36)
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return ATrim ? std::string(fuzz::Trimmed(s)) : s;
}

int64_t ModelBaseNToInt64(const std::string& AText, int ABase) {
  const std::string s = Prepared(AText, ABase, false);
  uint64_t value = 0, power = 1;
  for (size_t i = s.size(); i-- > 0;) {
    const int d = ModelDigit(static_cast<unsigned char>(s[i]));
    if (d >= ABase) continue;
    value += static_cast<uint64_t>(d) * power;
    power *= static_cast<uint64_t>(ABase);
  }
  return static_cast<int64_t>(value);
}

std::string Written(u128 AValue, int ABase, size_t AMinDigits) {
  std::string out;
  while (AValue != 0 || out.size() < AMinDigits) {
    out.insert(out.begin(), kAlphabet[static_cast<int>(AValue % static_cast<u128>(ABase))]);
    AValue /= static_cast<u128>(ABase);
  }
  return out.empty() ? "0" : out;
}

// The value of a prepared text of at most kMaxModelDigits characters.
u128 ModelValue(const std::string& AText, int ABase) {
  u128 value = 0;
  for (char c : AText) value = value * static_cast<u128>(ABase) + static_cast<u128>(ModelDigit(c));
  return value;
}

// A number in ABase made from any bytes: each byte a digit, no leading zeros.
std::string DigitsOf(const std::string& ABytes, int ABase) {
  std::string out;
  for (char c : ABytes) {
    const char d = kAlphabet[static_cast<unsigned char>(c) % ABase];
    if (!(out.empty() && d == '0')) out += d;
  }
  return out.empty() ? "0" : out;
}

bool OnlyDigitsOf(const std::string& AText, int ABase) {
  return !AText.empty() && std::all_of(AText.begin(), AText.end(), [ABase](char c) {
    const auto d = static_cast<unsigned char>(c);
    return ((d >= '0' && d <= '9') || (d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z')) && ModelDigit(d) < ABase;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 3) return 0;
  const int b = 2 + AData[0] % 61, c = 2 + AData[1] % 61;
  const uint8_t B = static_cast<uint8_t>(b), C = static_cast<uint8_t>(c);
  const int32_t factor = 1 + AData[2] * 16411;  // 1 up to about 2^22
  const std::string rest(reinterpret_cast<const char*>(AData + 3), ASize - 3);
  const size_t nl = rest.find('\n');
  const std::string first = rest.substr(0, std::min(nl, kMaxDigits));
  const std::string second = nl == std::string::npos ? std::string() : rest.substr(nl + 1, kMaxDigits);

  // Any bytes as number texts.
  FUZZ_CHECK(BaseNToInt64(rest, B) == ModelBaseNToInt64(rest, b), "BaseNToInt64 differs from the plain reading");
  const std::string converted = ConvertNumberBase(first, B, C);
  FUZZ_CHECK(OnlyDigitsOf(converted, c), "a conversion wrote a character that is no digit of the target base");
  const std::string prepared = Prepared(first, b, true);
  if (prepared.size() <= kMaxModelDigits)
    FUZZ_CHECK(converted == Written(ModelValue(prepared, b), c, b == c ? prepared.size() : 0),
               "the conversion differs from the plain reading: " + converted);

  // Numbers written in B.
  const std::string x = DigitsOf(first, b), y = DigitsOf(second, b);
  FUZZ_CHECK(ConvertNumberBase(ConvertNumberBase(x, B, C), C, B) == x, "B to C and back changed " + x);

  TBigNumber sum(B), other(B), sumInC(C);
  sum.SetFromText(x, B);
  other.SetFromText(y, B);
  TBigNumber reversed(B);
  reversed.SetFromText(y, B);
  reversed.AddDigits(sum.Digits);
  sum.AddDigits(other.Digits);
  FUZZ_CHECK(sum.ToText() == reversed.ToText(), "a + b differs from b + a");
  sumInC.SetFromText(x, B);
  TBigNumber yInC(C);
  yInC.SetFromText(y, B);
  sumInC.AddDigits(yInC.Digits);
  FUZZ_CHECK(ConvertNumberBase(sumInC.ToText(), C, B) == sum.ToText(),
             "a sum made in C differs from the one in B");

  TBigNumber product(B);
  product.SetFromText(x, B);
  product.MultiplyBy(factor);
  product.AddInt(factor);
  if (x.size() <= kMaxModelDigits && y.size() <= kMaxModelDigits) {
    const u128 vx = ModelValue(x, b), vy = ModelValue(y, b);
    FUZZ_CHECK(sum.ToText() == Written(vx + vy, b, 0), "a + b differs from 128-bit arithmetic");
    if (x.size() <= 15)  // below 62^15 < 2^90, so times 2^23 fits
      FUZZ_CHECK(product.ToText() == Written(vx * static_cast<u128>(factor) + static_cast<u128>(factor), b, 0),
                 "a * f + f differs from 128-bit arithmetic");
  }
  if (c != b && x != "0") {
    TBigNumber shifted(B);
    shifted.SetFromText(x, B);
    shifted.MultiplyBy(c);
    FUZZ_CHECK(ConvertNumberBase(shifted.ToText(), B, C) == ConvertNumberBase(x, B, C) + "0",
               "a * C written in base C is not a written in base C with one 0 more");
  }

  TBigNumber lazy(B);
  lazy.AutoNormalize = false;
  lazy.SetFromText(x, B);
  for (int i = 0; i < 3; ++i) lazy.AddDigits(other.Digits);
  lazy.MultiplyBy(factor);
  lazy.Normalize();
  TBigNumber eager(B);
  eager.SetFromText(x, B);
  for (int i = 0; i < 3; ++i) eager.AddDigits(other.Digits);
  eager.MultiplyBy(factor);
  FUZZ_CHECK(lazy.ToText() == eager.ToText(), "normalizing at the end differs from normalizing at every step");
  return 0;
}
