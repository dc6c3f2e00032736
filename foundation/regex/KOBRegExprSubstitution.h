// ExpandTemplate of the regular-expression engines: the substitution
// template language of replacements. Included only by the units that
// instantiate the engine (KOBRegExprA.cpp, KOBRegExprW.cpp).
//
//   $n, $nn...   sub-expression n (all digits belong to the number; a number
//                above 14 or a group that took no part gives nothing)
//   $&           the whole match
//   ${n} ${&} ${}  the same, delimited ('${}' is the whole match)
//   \c           the character c itself (no control escapes)
// Any other "$" is an ordinary character, so is an unclosed "${..." and a
// "\" at the end of the template.
#pragma once

#include "foundation/regex/KOBRegExprEngine.h"

template <class Traits>
typename TRegExprEngine<Traits>::String TRegExprEngine<Traits>::ExpandTemplate(
    const String& ATemplate) {
  if (!MakeProgramReady()) return String();
  if (!HasSubject()) {
    Error(kRegExprErrNoInput);
    return String();
  }
  String out;
  const size_t n = ATemplate.size();
  if (n == 0) return out;
  out.reserve(n);
  auto code = [&](size_t i) -> uint32_t { return i < n ? Code(ATemplate[i]) : 0; };
  auto isDigit = [&](size_t i) { return i < n && code(i) >= '0' && code(i) <= '9'; };
  // Reads the digits from i on; a number that grows past the last
  // sub-expression stays out of range however many digits follow.
  auto readNumber = [&](size_t& i) {
    int32_t num = 0;
    for (; isDigit(i); ++i)
      if (num < kRegExprSubExprCount) num = num * 10 + static_cast<int32_t>(code(i) - '0');
    return num;
  };
  auto appendGroup = [&](int32_t g) {
    const int32_t start = GroupStart(g);
    const int32_t len = GroupLength(g);
    if (start < 1 || len <= 0) return;
    out.append(subject_, static_cast<size_t>(start - 1), static_cast<size_t>(len));
  };

  size_t i = 0;
  while (i < n) {
    const uint32_t c = code(i);
    if (c == '\\') {
      out.push_back(ATemplate[i + 1 < n ? i + 1 : i]);
      i += i + 1 < n ? 2 : 1;
      continue;
    }
    if (c == '$') {
      const uint32_t d = code(i + 1);
      if (isDigit(i + 1)) {
        size_t j = i + 1;
        appendGroup(readNumber(j));
        i = j;
        continue;
      }
      if (d == '&') {
        appendGroup(0);
        i += 2;
        continue;
      }
      if (d == '{') {
        size_t j = i + 2;
        int32_t num = 0;
        if (code(j) == '&' && j < n)
          ++j;
        else
          num = readNumber(j);
        if (j < n && code(j) == '}') {
          appendGroup(num);
          i = j + 1;
          continue;
        }
      }
    }
    out.push_back(ATemplate[i]);
    ++i;
  }
  return out;
}
