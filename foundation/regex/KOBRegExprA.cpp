#include "foundation/regex/KOBRegExprA.h"

#include <string_view>

#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprEngineImpl.h"
#include "foundation/regex/KOBRegExprSubstitution.h"

int64_t RegExprTraitsA::CharStep(const String& s, int64_t len, int64_t p) {
  if (p >= len) return 1;
  // A malformed sequence is no character to keep whole: one byte, as the
  // UTF-16 engine steps over each of its bytes.
  const size_t n = UTF8CharOrByteLen(std::string_view(s.data(), size_t(len)), size_t(p));
  return n == 0 ? 1 : int64_t(n);
}

template class TRegExprEngine<RegExprTraitsA>;
