// KOBNumbers: whole numbers as texts in the bases 2 to 62, and a digit-array
// number of unlimited size for converting long number texts (digests)
// between bases.
//
// Digit alphabet: "0".."9" = 0..9, "A".."Z" = 10..35, "a".."z" = 36..61.
// Up to base 36 a text is upper-cased (ASCII letters only) before it is
// read, so "a" and "A" are both 10 there; from base 37 they differ.
//
// Bases outside 2..62 are refused: base 0 would divide by zero, base 1 would
// carry without end and bases above 62 have no digits left in the alphabet.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/basic/KOBBasic.h"

inline constexpr uint8_t kMinNumberBase = 2;
inline constexpr uint8_t kMaxNumberBase = 62;

inline bool IsValidNumberBase(uint8_t ABase) { return ABase >= kMinNumberBase && ABase <= kMaxNumberBase; }

// The value of a digit character; every byte outside the alphabet gives 0.
int32_t DigitValue(char ACh);
// The digit character of a value 0..61; the empty text for any other value.
std::string DigitChar(int32_t AValue);

// AText read in ABase, from the last character to the first: a character
// whose digit value is ABase or more is skipped and takes no position; every
// other one (also a non-digit such as a blank, worth 0) takes the next
// position. Wraps around in 64 bits. An empty text, or a base outside 2..62,
// gives 0.
int64_t BaseNToInt64(const std::string& AText, uint8_t ABase);

// AText read in AFromBase and written in AToBase, of any length. An empty
// text gives "0". A base outside 2..62 gives the empty text.
std::string ConvertNumberBase(const std::string& AText, uint8_t AFromBase, uint8_t AToBase);

// A non-negative whole number held as digits in a fixed base, the lowest
// digit first. Between operations a digit may be Base or more (when
// AutoNormalize is off); Normalize carries such digits upward. No digits is
// the value 0.
class TBigNumber {
 public:
  explicit TBigNumber(uint8_t ABase);
  virtual ~TBigNumber();

  // Adds the value of AText read in AFromBase (trimmed of bytes up to 32 at
  // both ends). When AFromBase equals Base the characters become digits as
  // they are (leading zeros stay); otherwise every character takes a
  // position, also a zero or a non-digit, and a digit value of AFromBase or
  // more counts as it is. A base outside 2..62 adds nothing.
  void SetFromText(const std::string& AText, uint8_t AFromBase);
  // Adds AValue to the lowest digit (created when there is none).
  void AddInt(int32_t AValue);
  // Adds ADigits[k] (lowest first) to digit k, growing the number as needed.
  void AddDigits(const TIntArray& ADigits);
  // Multiplies every digit by AFactor.
  void MultiplyBy(int32_t AFactor);
  // Carries every digit of Base or more upward; the value is unchanged.
  // Does nothing for a Base below 2.
  void Normalize();
  // The digits from the highest to the lowest; "0" without digits. Zero
  // digits at the top are written as they are. The empty text when Base is
  // outside 2..62.
  std::string ToText() const;
  TIntArray GetDigits() const { return Digits; }

  TIntArray Digits;
  uint8_t Base;
  bool AutoNormalize = true;

 private:
  void Settle(const std::vector<int64_t>& AWide);
  void Finish();
};
