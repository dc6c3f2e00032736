// Helpers shared by the regular-expression tests: engines that record every
// error code, and a compact description of a search result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprA.h"
#include "foundation/regex/KOBRegExprW.h"

template <class Base>
class RecordingRegExpr : public Base {
 public:
  std::vector<int32_t> codes;
  void Error(int32_t AErrorID) override {
    codes.push_back(AErrorID);
    Base::Error(AErrorID);
  }
};
using RecA = RecordingRegExpr<TRegExprA>;
using RecW = RecordingRegExpr<TRegExprW>;

inline std::u16string W(const std::string& utf8) { return UTF8ToUTF16(utf8); }

// Modifier letters as "im-s": letters switch on, after "-" they switch off.
template <class E>
void ApplyMods(E& e, const std::string& mods) {
  bool off = false;
  for (char c : mods) {
    if (c == '-') {
      off = true;
      continue;
    }
    const std::string letters = "irsgmx";
    const size_t idx = letters.find(c);
    if (idx != std::string::npos) e.SetModifierFlag(int32_t(idx + 1), !off);
  }
}

// "no" without a match; else "pos+len" of the whole match followed by
// " g:pos+len" for every group that took part (positions from 1).
template <class E>
std::string Describe(const E& e, bool matched) {
  if (!matched) return "no";
  std::string s = std::to_string(e.GroupStart(0)) + "+" + std::to_string(e.GroupLength(0));
  for (int g = 1; g < kRegExprSubExprCount; ++g) {
    if (e.GroupStart(g) < 0) continue;
    s += " " + std::to_string(g) + ":" + std::to_string(e.GroupStart(g)) + "+" + std::to_string(e.GroupLength(g));
  }
  return s;
}

inline std::string JoinCodes(const std::vector<int32_t>& codes) {
  std::string s;
  for (int32_t c : codes) s += (s.empty() ? "" : ",") + std::to_string(c);
  return s;
}
