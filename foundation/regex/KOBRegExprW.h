// TRegExprW: the regular-expression engine for UTF-16 text. A character is
// one UTF-16 code unit; positions and lengths count code units. '.', classes
// and the class escapes take a surrogate pair whole and test its code point
// (a class may hold characters beyond U+FFFF, written as themselves), and no
// search starts between the two halves of a pair, so no match or group of
// theirs cuts a character. Literals still match unit by unit.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/regex/KOBRegExprEngine.h"

struct RegExprTraitsW {
  using Char = char16_t;
  using String = std::u16string;
  static constexpr uint32_t kMaxChar = 0xFFFF;
  static constexpr int kHexBraceDigits = 4;
  // Classes are looked up with the character and its other case while
  // matching; '\w' '\s' look WordClass and SpaceClass up at search time.
  static constexpr bool kFoldClassesAtCompile = false;
  static constexpr bool kWordSpaceAsClasses = false;
  static constexpr uint32_t kCyrSmallA = 0x0430, kCyrSmallYa = 0x044F, kCyrSmallYo = 0x0451;
  static constexpr uint32_t kCyrCapA = 0x0410, kCyrCapYa = 0x042F, kCyrCapYo = 0x0401;

  static uint32_t Code(char16_t c) { return c; }
  // ASCII letters swap case; every character from 128 up is left as it is.
  static char16_t DefaultCaseSwap(char16_t c) {
    if (c >= u'a' && c <= u'z') return char16_t(c - 32);
    if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
    return c;
  }
  static String DefaultSpaceClass() { return u" \t\n\r\f"; }
  static String DefaultWordClass() {
    return u"0123456789a\u00E4bcdefghijklmno\u00F6pqrs\u00DFtu\u00FCvwxyz"
           u"A\u00C4BCDEFGHIJKLMNO\u00D6PQRSTU\u00DCVWXYZ_";
  }
  static String DefaultLineBreakChars() { return u"\r\n\u000B\u000C\u2028\u2029\u0085"; }
  static String DefaultLinePairedSeparator() { return u"\r\n"; }
  static std::string ToUTF8(const String& s);
  static String FromUTF8(const std::string& s);
  // Characters to step over after an empty match at p: a surrogate pair
  // counts as one.
  static int64_t CharStep(const String& s, int64_t len, int64_t p);
};

extern template class TRegExprEngine<RegExprTraitsW>;

class TRegExprW : public TRegExprEngine<RegExprTraitsW> {
 public:
  static char16_t DefaultCaseSwap(char16_t c) { return RegExprTraitsW::DefaultCaseSwap(c); }
};
