#include "foundation/numbers/KOBNumbers.h"

#include <algorithm>
#include <limits>

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

inline char UpperASCII(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string UpperASCII(std::string s) {
  for (char& c : s) c = UpperASCII(c);
  return s;
}

inline bool FitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

}  // namespace

int32_t DigitValue(char ACh) {
  const unsigned char c = static_cast<unsigned char>(ACh);
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 36;
  return 0;
}

std::string DigitChar(int32_t AValue) {
  if (AValue < 0 || AValue > 61) return std::string();
  return std::string(1, kAlphabet[AValue]);
}

int64_t BaseNToInt64(const std::string& AText, uint8_t ABase) {
  if (!IsValidNumberBase(ABase)) return 0;
  // Unsigned arithmetic: the value wraps around in 64 bits instead of
  // overflowing.
  uint64_t result = 0;
  uint64_t power = 1;
  for (size_t i = AText.size(); i-- > 0;) {
    const char c = ABase <= 36 ? UpperASCII(AText[i]) : AText[i];
    const int32_t v = DigitValue(c);
    if (v >= ABase) continue;  // not a digit of this base: takes no position
    result += static_cast<uint64_t>(v) * power;
    power *= ABase;
  }
  return static_cast<int64_t>(result);
}

std::string ConvertNumberBase(const std::string& AText, uint8_t AFromBase, uint8_t AToBase) {
  if (!IsValidNumberBase(AFromBase) || !IsValidNumberBase(AToBase)) return std::string();
  TBigNumber number(AToBase);
  number.SetFromText(AText, AFromBase);
  return number.ToText();
}

// ---------------------------------------------------------------------------
// TBigNumber
// ---------------------------------------------------------------------------

TBigNumber::TBigNumber(uint8_t ABase) : Base(ABase) {}

TBigNumber::~TBigNumber() { Digits.clear(); }

void TBigNumber::SetFromText(const std::string& AText, uint8_t AFromBase) {
  if (!IsValidNumberBase(AFromBase) || !IsValidNumberBase(Base)) return;
  const std::string text = TrimSides(AFromBase <= 36 ? UpperASCII(AText) : AText, true, true);
  if (text.empty()) return;
  const size_t n = text.size();

  if (AFromBase == Base) {
    TIntArray digits(n);
    for (size_t i = 0; i < n; ++i) digits[i] = DigitValue(text[n - 1 - i]);
    AddDigits(digits);
    return;
  }

  // Each character adds v * AFromBase^i, i counted from the last character.
  // The power is carried along from one position to the next instead of
  // being rebuilt for every character; a normalized number has exactly one
  // digit form, so the digits added are the same.
  TBigNumber power(Base);
  power.AddInt(1);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) power.MultiplyBy(AFromBase);
    const int32_t v = DigitValue(text[n - 1 - i]);
    if (v == 0) continue;
    TBigNumber term(Base);
    term.Digits = power.Digits;
    term.MultiplyBy(v);
    AddDigits(term.Digits);
  }
}

void TBigNumber::AddInt(int32_t AValue) {
  std::vector<int64_t> wide(Digits.begin(), Digits.end());
  if (wide.empty()) wide.push_back(0);
  wide[0] += AValue;
  Settle(wide);
  Finish();
}

void TBigNumber::AddDigits(const TIntArray& ADigits) {
  std::vector<int64_t> wide(std::max(Digits.size(), ADigits.size()), 0);
  for (size_t k = 0; k < Digits.size(); ++k) wide[k] = Digits[k];
  for (size_t k = 0; k < ADigits.size(); ++k) wide[k] += ADigits[k];
  Settle(wide);
  Finish();
}

void TBigNumber::MultiplyBy(int32_t AFactor) {
  std::vector<int64_t> wide(Digits.size());
  for (size_t k = 0; k < Digits.size(); ++k) wide[k] = static_cast<int64_t>(Digits[k]) * AFactor;
  Settle(wide);
  Finish();
}

// Stores 64-bit intermediate digits. A digit that does not fit 32 bits is
// carried upward at once (keeping the value), so that adding or multiplying
// without AutoNormalize can never overflow; a number without a usable base
// keeps the nearest 32-bit value instead.
void TBigNumber::Settle(const std::vector<int64_t>& AWide) {
  Digits.assign(AWide.size(), 0);
  int64_t carry = 0;
  size_t k = 0;
  for (; k < AWide.size() || carry != 0; ++k) {
    const int64_t v = (k < AWide.size() ? AWide[k] : 0) + carry;
    carry = 0;
    int32_t digit;
    if (FitsInt32(v)) {
      digit = static_cast<int32_t>(v);
    } else if (Base >= 2) {
      digit = static_cast<int32_t>(v % Base);
      carry = v / Base;
    } else {
      digit = v < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    }
    if (k < Digits.size()) {
      Digits[k] = digit;
    } else {
      Digits.push_back(digit);
    }
  }
}

void TBigNumber::Finish() {
  if (AutoNormalize) Normalize();
}

// One pass from the lowest digit with a 64-bit carry. Carrying from several
// start positions only serves to keep a 32-bit carry from overflowing; the
// digits that come out are the same.
void TBigNumber::Normalize() {
  if (Base < 2 || Digits.empty()) return;
  if (*std::max_element(Digits.begin(), Digits.end()) <= 0) return;
  int64_t carry = 0;
  for (size_t k = 0; k < Digits.size() || carry != 0; ++k) {
    if (k == Digits.size()) Digits.push_back(0);
    const int64_t d = static_cast<int64_t>(Digits[k]) + carry;
    if (d >= Base) {
      Digits[k] = static_cast<int32_t>(d % Base);
      carry = d / Base;
    } else {
      Digits[k] = static_cast<int32_t>(d);
      carry = 0;
    }
  }
}

std::string TBigNumber::ToText() const {
  if (!IsValidNumberBase(Base)) return std::string();
  if (Digits.empty()) return "0";
  std::string out;
  out.reserve(Digits.size());
  for (size_t k = Digits.size(); k-- > 0;) out += DigitChar(Digits[k]);
  return out;
}
