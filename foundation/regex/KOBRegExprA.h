// TRegExprA: the regular-expression engine for 8-bit text. A character is a
// byte; used on the bytes of UTF-8 text by the front functions when the
// expression is plain ASCII.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/regex/KOBRegExprEngine.h"

struct RegExprTraitsA {
  using Char = char;
  using String = std::string;
  static constexpr uint32_t kMaxChar = 0xFF;
  static constexpr int kHexBraceDigits = 2;
  // Classes take the other case of their members when compiled, and '\w'
  // '\s' become class nodes holding WordClass and SpaceClass as they are then.
  static constexpr bool kFoldClassesAtCompile = true;
  static constexpr bool kWordSpaceAsClasses = true;
  // The Cyrillic letters of modifier r as Windows-1251 bytes.
  static constexpr uint32_t kCyrSmallA = 0xE0, kCyrSmallYa = 0xFF, kCyrSmallYo = 0xB8;
  static constexpr uint32_t kCyrCapA = 0xC0, kCyrCapYa = 0xDF, kCyrCapYo = 0xA8;

  static uint32_t Code(char c) { return static_cast<unsigned char>(c); }
  // ASCII letters only: the case of one byte of UTF-8 text means nothing,
  // and the result must not depend on the locale.
  static char DefaultCaseSwap(char c) {
    if (c >= 'a' && c <= 'z') return char(c - 32);
    if (c >= 'A' && c <= 'Z') return char(c + 32);
    return c;
  }
  static String DefaultSpaceClass() { return " \t\n\r\f"; }
  static String DefaultWordClass() {
    return "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  }
  static String DefaultLineBreakChars() { return "\r\n"; }
  static String DefaultLinePairedSeparator() { return "\r\n"; }
  static std::string ToUTF8(const String& s) { return s; }
  static String FromUTF8(const std::string& s) { return s; }
  // Characters to step over after an empty match at p: one well-formed
  // UTF-8 sequence, or one byte of a malformed one.
  static int64_t CharStep(const String& s, int64_t len, int64_t p);
};

extern template class TRegExprEngine<RegExprTraitsA>;

class TRegExprA : public TRegExprEngine<RegExprTraitsA> {
 public:
  static char DefaultCaseSwap(char c) { return RegExprTraitsA::DefaultCaseSwap(c); }
  bool GetModifierFlag(int32_t AIndex) { return GetModifierFlagImpl(AIndex); }
};
