/*
 * Holds the explicit instantiation of the engine for UTF-16 text, together with the traits
 * functions for UTF-8 conversion and for stepping over a character.
 */
#include "foundation/regex/KOBRegExprW.h"

#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprEngineImpl.h"
#include "foundation/regex/KOBRegExprSubstitution.h"

std::string RegExprTraitsW::ToUTF8(const String& s) { return UTF16ToUTF8(s); }

RegExprTraitsW::String RegExprTraitsW::FromUTF8(const std::string& s) { return UTF8ToUTF16(s); }

int64_t RegExprTraitsW::CharStep(const String& s, int64_t len, int64_t p) {
  // Both halves must lie before len, so a high surrogate at the very end steps by 1.
  if (p + 1 < len && s[size_t(p)] >= 0xD800 && s[size_t(p)] <= 0xDBFF && s[size_t(p) + 1] >= 0xDC00 &&
      s[size_t(p) + 1] <= 0xDFFF)
    return 2;
  return 1;
}

template class TRegExprEngine<RegExprTraitsW>;
