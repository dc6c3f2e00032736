/*
 * Maps one code unit to its other case, by arithmetic for ASCII and through ICU for the rest.
 */
#include "foundation/platform/SimpleCaseSwap.h"

#include <unicode/uchar.h>

char16_t UnicodeSimpleCaseSwap(char16_t AChar) {
  // ASCII is the common case in file names; no table look-up needed.
  if (AChar < 0x80) {
    if (AChar >= u'a' && AChar <= u'z') return char16_t(AChar - 32);
    if (AChar >= u'A' && AChar <= u'Z') return char16_t(AChar + 32);
    return AChar;
  }
  if (AChar >= 0xD800 && AChar <= 0xDFFF) return AChar;
  const UChar32 c = AChar;
  UChar32 other = c;
  if (u_islower(c))
    other = u_toupper(c);
  else if (u_isupper(c) || u_istitle(c))
    other = u_tolower(c);
  // Tested before the cast, which would cut a larger code point down to an unrelated unit.
  if (other < 0 || other > 0xFFFF) return AChar;
  return static_cast<char16_t>(other);
}
