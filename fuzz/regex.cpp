// Regular expressions on outside bytes. Input: the pattern, one "\n", then
// the subject text (an input without "\n" is a pattern with an empty
// subject). Match, find, replace and split run with the matcher's step
// budget and a bound on the steps of one input. What must hold (for every
// call that was not stopped):
//  - find, first position, first match and the match test agree;
//  - a text without a match comes back from a replace byte for byte;
//  - split pieces that keep their matches join to the text again;
//  - replacing every occurrence of a literal by itself changes nothing;
//  - a stopped replace gives the text back whole;
//  - the byte engine and the UTF-16 engine agree: for a pattern the byte
//    engine runs (plain ASCII) on a valid UTF-8 subject, both compile or
//    both refuse, find the same matches with the same groups (positions
//    mapped between bytes and UTF-16 units, never inside a character), and
//    replace to the same text. Compared only where neither was stopped,
//    and apart from what differs by design (see Dialect).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprA.h"
#include "foundation/regex/KOBRegExprFuncs.h"
#include "foundation/regex/KOBRegExprStopCheck.h"
#include "foundation/regex/KOBRegExprW.h"
#include "fuzz/FuzzSupport.h"

namespace {

// An engine set up as the front functions set it up, that keeps the first
// error it reports.
template <class Base>
class TEngine final : public Base {
 public:
  int32_t Code = 0;
  TEngine() {
    if constexpr (std::is_same_v<Base, TRegExprA>) this->WholeUTF8Chars = true;
  }
  void Error(int32_t AErrorID) override {
    if (Code == 0) Code = AErrorID;
    Base::Error(AErrorID);
  }
};

// The UTF-16 engine's own marker in a replacement: a character the compared
// subjects never hold, so that the replacement forces the UTF-16 path and is
// taken out again afterwards.
constexpr std::string_view kWideMarker = "\xEE\x80\x80";  // U+E000

// Where the two engines differ by design, for a pattern of plain ASCII:
//  - "\x" gives a byte on the one and a UTF-16 unit on the other, with two
//    or four digits between braces: a value from 0x80 up, or more than two
//    digits, is another thing on each;
//  - the UTF-16 word class also holds "_" and the German umlauts and sharp
//    s, which "\w", "\W", "\b" and "\B" see;
//  - the UTF-16 line breaks also hold VT, FF, NEL, LS and PS.
struct TDialect {
  bool WideHex = false;
  bool WordClass = false;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // a bad digit counts as 0 on both
}

TDialect Dialect(std::string_view APattern) {
  TDialect d;
  for (size_t i = 0; i + 1 < APattern.size(); ++i) {
    if (APattern[i] != '\\') continue;
    const char e = APattern[++i];
    if (e == 'w' || e == 'W' || e == 'b' || e == 'B') d.WordClass = true;
    if (e != 'x') continue;
    uint32_t value = 0;
    if (i + 1 < APattern.size() && APattern[i + 1] == '{') {
      const size_t close = APattern.find('}', i + 2);
      if (close == std::string_view::npos || close - i - 2 > 2) {
        d.WideHex = true;
        continue;
      }
      for (size_t k = i + 2; k < close; ++k) value = value * 16 + HexDigit(APattern[k]);
    } else {
      for (size_t k = i + 1; k < i + 3 && k < APattern.size(); ++k) value = value * 16 + HexDigit(APattern[k]);
    }
    if (value >= 0x80) d.WideHex = true;
  }
  return d;
}

// The subject with the characters the dialects read otherwise (and the
// marker) turned into plain ones.
std::string Comparable(std::string_view AText, const TDialect& ADialect) {
  static const std::string_view kBreaks[] = {"\x0B", "\x0C", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", kWideMarker};
  static const std::string_view kWord[] = {"\xC3\xA4", "\xC3\xB6", "\xC3\xBC", "\xC3\x9F",
                                           "\xC3\x84", "\xC3\x96", "\xC3\x9C", "_"};
  std::string out;
  size_t i = 0;
  // Takes one of AList at i as APlain.
  const auto map = [&](std::span<const std::string_view> AList, char APlain) {
    for (const std::string_view s : AList)
      if (AText.substr(i).starts_with(s)) {
        out += APlain;
        i += s.size();
        return true;
      }
    return false;
  };
  while (i < AText.size())
    if (!map(kBreaks, ' ') && !(ADialect.WordClass && map(kWord, '-'))) out += AText[i++];
  return out;
}

// UTF-16 unit offset of every byte offset of valid UTF-8 text; -1 inside a
// character.
std::vector<int64_t> UnitOffsets(std::string_view AText) {
  std::vector<int64_t> units(AText.size() + 1, -1);
  int64_t u = 0;
  for (size_t i = 0; i < AText.size();) {
    units[i] = u;
    const auto b = static_cast<unsigned char>(AText[i]);
    const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    u += len == 4 ? 2 : 1;
    i += len;
  }
  units[AText.size()] = u;
  return units;
}

void CompareEngines(const std::string& APattern, const std::string& AText, bool ACaseSensitive) {
  const TDialect dialect = Dialect(APattern);
  if (dialect.WideHex) return;
  const std::string text = Comparable(AText, dialect);
  TEngine<TRegExprA> a;
  TEngine<TRegExprW> w;
  a.SetPattern(APattern);
  w.SetPattern(RegExprWideText(APattern));
  a.SetModifierFlag(1, !ACaseSensitive);
  w.SetModifierFlag(1, !ACaseSensitive);
  const bool readyA = a.MakeProgramReady(), readyW = w.MakeProgramReady();
  FUZZ_CHECK(readyA == readyW && (a.Code == 0) == (w.Code == 0), "one engine compiled the pattern, the other not");
  if (!readyA || a.Code != 0) return;

  const std::vector<int64_t> units = UnitOffsets(text);
  bool foundA = a.Exec(text), foundW = w.Exec(RegExprWideText(text));
  for (int k = 0; k < 64 && a.Code == 0 && w.Code == 0; ++k) {
    FUZZ_CHECK(foundA == foundW, "one engine found a match, the other not");
    if (!foundA) break;
    for (int32_t g = 0; g < kRegExprSubExprCount; ++g) {
      const int32_t startA = a.GroupStart(g), lengthA = a.GroupLength(g);
      const int32_t startW = w.GroupStart(g), lengthW = w.GroupLength(g);
      const std::string group = "group " + std::to_string(g) + " of match " + std::to_string(k);
      if (startA < 1) {
        FUZZ_CHECK(startW < 1, group + " is set on one engine only");
        continue;
      }
      const auto from = static_cast<size_t>(startA - 1), to = from + static_cast<size_t>(lengthA);
      FUZZ_CHECK(to < units.size() && units[from] >= 0 && units[to] >= 0, group + " cuts a character");
      FUZZ_CHECK(startW == units[from] + 1 && lengthW == units[to] - units[from], group + " differs");
    }
    foundA = a.ExecAgain();
    foundW = w.ExecAgain();
  }

  for (const std::string templ : {"<$0>", "[$1|${2}]"}) {
    int32_t errorA = 0, errorW = 0;
    const std::string byBytes = RegExprReplaceEx(text, APattern, templ, ACaseSensitive, true, &errorA);
    std::string byUnits =
        RegExprReplaceEx(text, APattern, templ + std::string(kWideMarker), ACaseSensitive, true, &errorW);
    if (errorA != 0 || errorW != 0) continue;
    for (size_t p; (p = byUnits.find(kWideMarker)) != std::string::npos;) byUnits.erase(p, kWideMarker.size());
    FUZZ_CHECK(byBytes == byUnits, "the engines replace differently");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string input(reinterpret_cast<const char*>(AData), ASize);
  const size_t nl = input.find('\n');
  const std::string pattern = input.substr(0, nl);
  const std::string text = nl == std::string::npos ? std::string() : input.substr(nl + 1);

  // The sanitizer build matches a hundred times slower than a release
  // build, so a search that spends its whole budget takes seconds there.
  // The work of one input is bounded here by steps (the same on every run):
  // its searches stop as cancelled after about three million steps in all.
  int questions = 0;
  const TRegExprStopCheck bound([&questions] { return ++questions > 3; });

  int32_t e1 = 0, e2 = 0, e3 = 0, e4 = 0;
  int32_t pos = 0, len = 0;
  const bool found = RegExprFind(text, pattern, 1, pos, len, &e1);
  int32_t error = 0;
  const std::string replaced = RegExprReplaceEx(text, pattern, "<$0>", true, true, &error);
  if (error != 0) FUZZ_CHECK(replaced == text, "a stopped replace gave a partly replaced text");
  // Where a search or the replace was stopped, every further call would
  // only be stopped again.
  if (e1 != 0 || error != 0) return 0;
  const int32_t first = RegExprFirstPos(text, pattern, &e2);
  const bool matches = RegExprMatches(text, pattern, &e3);
  const std::string match = RegExprFirstMatch(text, pattern, &e4);
  if (e2 == 0 && e3 == 0 && e4 == 0) {
    FUZZ_CHECK(found == matches, "find and the match test disagree");
    FUZZ_CHECK(found ? first == pos : first == 0, "find and the first position disagree");
    FUZZ_CHECK(found || match.empty(), "a first match without a match");
    if (found && !NeedsWideRegExpr(pattern))
      FUZZ_CHECK(match == text.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(len)),
                 "the first match is not the text found");
  }

  if (e3 == 0 && !matches) FUZZ_CHECK(replaced == text, "a replace without a match changed the text");
  std::string inPlace = text;
  int32_t errorInPlace = 0;
  RegExprReplaceInPlace(inPlace, pattern, "<$0>", true, true, &errorInPlace);
  if (errorInPlace == 0) FUZZ_CHECK(inPlace == replaced, "replacing in place gave another text");
  TRegExprReplacer replacer(pattern, "<$0>", true, true);
  std::string compiled = text;
  int32_t errorCompiled = 0;
  replacer.ReplaceInPlace(compiled, &errorCompiled);
  if (errorCompiled == 0) FUZZ_CHECK(compiled == replaced, "the compiled replacer gave another text");

  TStrArray parts;
  error = 0;
  RegExprSplit(parts, pattern, text, false, true, &error);
  if (error == 0) {
    std::string joined;
    for (const std::string& p : parts) joined += p;
    FUZZ_CHECK(joined == text, "split pieces that keep their matches do not join to the text");
  }

  (void)RegExprReplaceEx(text, pattern, "$1${2}\\$&", false, false, nullptr);
  (void)RegExprMatchesWhole(text, pattern, nullptr);
  (void)SearchMatches(text, pattern, false, false, false, nullptr);
  if (!pattern.empty())
    FUZZ_CHECK(SearchAndReplace(text, pattern, pattern, true, false, false, true, nullptr) == text,
               "replacing a literal by itself changed the text");
  // Where the searches above were stopped, the two engines would be too.
  const bool withinBudget = e2 == 0 && e3 == 0 && e4 == 0 && errorInPlace == 0;
  if (withinBudget && !NeedsWideRegExpr(pattern) && IsValidUTF8(text)) CompareEngines(pattern, text, ASize % 2 == 0);
  return 0;
}
