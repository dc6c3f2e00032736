#include "foundation/regex/KOBRegExprFuncs.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <type_traits>

#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/LargeBuffers.h"
#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprA.h"
#include "foundation/regex/KOBRegExprW.h"

namespace {

// An engine that remembers why a search was stopped. Other recorded errors
// (a bad pattern, a failed path) only mean "no match" to the callers.
template <class Base>
class TFrontEngine final : public Base {
 public:
  int32_t StopCode = 0;

  // The 8-bit engine runs on UTF-8 text: its '.' and classes take whole
  // characters, so no match cuts one.
  TFrontEngine() {
    if constexpr (std::is_same_v<Base, TRegExprA>) this->WholeUTF8Chars = true;
  }

  void Error(int32_t AErrorID) override {
    if (AErrorID == kRegExprErrMatchTooComplex || AErrorID == kRegExprErrInputTooLong ||
        AErrorID == kRegExprErrCancelled)
      StopCode = AErrorID;
    Base::Error(AErrorID);
  }
};

// The 8-bit engine: positions are byte offsets of the UTF-8 text itself.
struct TNarrow {
  using Engine = TFrontEngine<TRegExprA>;
  using String = std::string;

  static String In(std::string_view s) { return String(s); }
  static std::string Out(const String& s) { return s; }

  // When p lies inside a character (a continuation byte of a well-formed
  // sequence that starts before it): the end of that character; else 0. The
  // bytes of a malformed sequence are characters of their own.
  static size_t MidCharEnd(const String& s, size_t p) {
    if (p == 0 || p >= s.size() || !IsCont(s[p])) return 0;
    const size_t lowest = p >= 3 ? p - 3 : 0;
    for (size_t q = p; q-- > lowest;) {
      if (IsCont(s[q])) continue;
      const size_t end = q + UTF8CharOrByteLen(s, q);
      return end > p ? end : 0;
    }
    return 0;
  }

  // Engine positions are already byte offsets.
  class Mapper {
   public:
    explicit Mapper(std::string_view) {}
    size_t ToByte(size_t unit, bool) { return unit; }
  };

 private:
  static bool IsCont(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
};

// The UTF-16 engine's view of a UTF-8 text. Valid sequences become their
// UTF-16 form; every byte of a malformed sequence becomes a lone low
// surrogate U+DC80..U+DCFF of its own, which no valid text holds. So a
// malformed byte is no "?" that "\?" would match, a malformed pattern
// matches only those same bytes, and a matched malformed byte goes back
// into the result as the byte it was.
constexpr char16_t kEscapedByteBase = 0xDC00;

// One step of the walk: the units of the sequence at `pos` and its bytes.
inline size_t EngineStep(std::string_view s, size_t pos, char16_t (&units)[2], size_t& count) {
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    units[0] = b;
    count = 1;
    return 1;
  }
  size_t len = 0;
  char32_t cp = UTF8DecodeAt(s, pos, len);
  if (cp == kInvalidCodePoint) {
    units[0] = static_cast<char16_t>(kEscapedByteBase + b);
    count = 1;
    return 1;
  }
  if (cp >= 0x10000) {
    cp -= 0x10000;
    units[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<char16_t>(cp);
    count = 1;
  }
  return len;
}

std::u16string ToEngineText(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  char16_t units[2];
  size_t count = 0;
  for (size_t i = 0; i < s.size();) {
    i += EngineStep(s, i, units, count);
    out.append(units, count);
  }
  return out;
}

// The way back: pairs and single units as UTF-8, an escaped byte as that
// byte; any other unpaired surrogate is left out.
std::string FromEngineText(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        UTF8Append(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
        ++i;
      }
    } else if (u >= kEscapedByteBase + 0x80 && u <= kEscapedByteBase + 0xFF) {
      out += static_cast<char>(u - kEscapedByteBase);
    } else if (u < 0xDC00 || u > 0xDFFF) {
      UTF8Append(out, u);
    }
  }
  return out;
}

// The UTF-16 engine: positions are code units of ToEngineText(text).
struct TWide {
  using Engine = TFrontEngine<TRegExprW>;
  using String = std::u16string;

  static String In(std::string_view s) { return ToEngineText(s); }
  static std::string Out(const String& s) { return FromEngineText(s); }

  static size_t MidCharEnd(const String& s, size_t p) {
    return p > 0 && p < s.size() && IsLow(s[p]) && IsHigh(s[p - 1]) ? p + 1 : 0;
  }

  // Maps code-unit positions of the converted text back to byte offsets of
  // the original UTF-8 text, walking it the way ToEngineText does (one unit
  // per sequence or malformed byte; two for a supplementary character).
  // Positions must be asked for in increasing order.
  class Mapper {
   public:
    explicit Mapper(std::string_view text) : text_(text) {}

    // A position between the two halves of a surrogate pair gives the end of
    // that character with roundUp, else its start: a piece of text that
    // starts or ends there drops the half, as the conversion back would.
    size_t ToByte(size_t unit, bool roundUp) {
      char16_t buffer[2];
      while (unit_ < unit && byte_ < text_.size()) {
        size_t units = 0;
        const size_t len = EngineStep(text_, byte_, buffer, units);
        if (unit_ + units > unit) return roundUp ? byte_ + len : byte_;
        byte_ += len;
        unit_ += units;
      }
      return byte_;
    }

   private:
    std::string_view text_;
    size_t byte_ = 0;
    size_t unit_ = 0;
  };

 private:
  static bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
  static bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
};

void SetError(int32_t* AError, int32_t ACode) {
  if (AError) *AError = ACode;
}

// Runs the match loop of replace and split: onMatch(start, length) with
// 0-based positions for each match taken; ExecAgain goes on behind the
// match, or one whole character further after an empty match. An empty
// match inside a character is not taken: the search goes on from the end of
// that character. onMatch returns false to stop early. Returns false when
// the engine stopped a search.
template <class W, class F>
bool ForEachMatch(typename W::Engine& re, typename W::String&& subject, bool all, F&& onMatch) {
  // The engine takes the subject over: a large text is not held twice.
  bool found = re.Exec(std::move(subject));
  const typename W::String& s = re.Subject();
  while (found && re.StopCode == 0) {
    const int32_t pos = re.GroupStart(0);
    const int32_t len = re.GroupLength(0);
    if (pos < 1 || len < 0) break;
    const auto p0 = static_cast<size_t>(pos - 1);
    if (len == 0) {
      if (const size_t end = W::MidCharEnd(s, p0)) {
        if (end + 1 > static_cast<size_t>(INT32_MAX)) break;
        found = re.ExecFrom(static_cast<int32_t>(end + 1));
        continue;
      }
    }
    if (!onMatch(p0, static_cast<size_t>(len)) || !all) break;
    found = re.ExecAgain();
  }
  return re.StopCode == 0;
}

// With AOwned (the 8-bit engine only), *AOwned is the text: the engine takes
// it over as its subject, the unmatched stretches are copied from there, and
// a stopped search gives it back to *AOwned (the result is then empty).
// `re` holds the pattern and its modifiers, `tpl` the replacement template;
// both may serve many texts. With AOverflow, a result that grows past
// AMaxResult bytes is given up: *AOverflow becomes true and the result is
// as for a stopped search.
template <class W>
std::string ReplaceWith(typename W::Engine& re, const typename W::String& tpl, std::string_view AText,
                        bool AReplaceAll, int32_t* AError, std::string* AOwned, size_t AMaxResult = SIZE_MAX,
                        bool* AOverflow = nullptr) {
  re.StopCode = 0;
  const typename W::String& subject = re.Subject();  // filled by ForEachMatch
  // The text's bytes; an owned text is read where the engine holds it.
  const auto text = [&]() -> std::string_view {
    if constexpr (std::is_same_v<W, TNarrow>) {
      if (AOwned) return subject;
    }
    return AText;
  };
  typename W::Mapper map(AText);
  std::string out;
  // Most replacements keep the size about the same: one allocation instead
  // of a row of doublings, each briefly holding two buffers.
  ReserveTextBuffer(out, AOwned ? AOwned->size() : AText.size());
  // Expansions, and the halves of a surrogate pair that a match boundary
  // cuts, are converted together: a half that the replacement keeps ("$0"
  // of a match that took one half) joins the other half again, as in the
  // conversion of the whole replaced text.
  typename W::String pending;
  auto flush = [&] {
    if (pending.empty()) return;
    out += W::Out(pending);
    pending.clear();
  };
  // The unmatched units [from, to): whole characters as their original
  // bytes, a half of a cut pair as a unit.
  auto copy = [&](size_t from, size_t to) {
    if (from >= to) return;
    size_t bytesFrom = map.ToByte(from, false);
    const size_t fromEnd = map.ToByte(from, true);
    if (fromEnd != bytesFrom) {
      pending.push_back(subject[from]);
      bytesFrom = fromEnd;
    }
    // The end of the subject is the end of the text: no need to walk there.
    const bool atEnd = to >= subject.size();
    const size_t bytesTo = atEnd ? text().size() : map.ToByte(to, false);
    const bool toInsidePair = !atEnd && map.ToByte(to, true) != bytesTo;
    if (bytesTo > bytesFrom) {
      flush();
      out.append(text().substr(bytesFrom, bytesTo - bytesFrom));
    }
    if (toInsidePair) pending.push_back(subject[to - 1]);
  };
  size_t copied = 0;  // units of the subject written or pending
  typename W::String input;
  if constexpr (std::is_same_v<W, TNarrow>) {
    if (AOwned) input = std::move(*AOwned);
  }
  if (!AOwned) input = W::In(AText);
  bool ok = false;
  bool overflow = false;
  // Pending units are counted as bytes: a bound, not an exact size.
  const auto tooLong = [&] { return AOverflow && out.size() + pending.size() > AMaxResult; };
  try {
    ok = ForEachMatch<W>(re, std::move(input), AReplaceAll, [&](size_t p, size_t len) {
      copy(copied, p);
      pending += re.ExpandTemplate(tpl);
      copied = std::max(copied, p + len);
      overflow = tooLong();
      return !overflow;
    });
  } catch (...) {
    // Out of memory: an owned text goes back to its owner unchanged.
    if constexpr (std::is_same_v<W, TNarrow>) {
      if (AOwned && re.HasSubject()) *AOwned = re.TakeSubject();
    }
    throw;
  }
  SetError(AError, re.StopCode);
  if (ok && !overflow) {
    copy(copied, subject.size());
    flush();
    overflow = AOverflow && out.size() > AMaxResult;
  }
  if (AOverflow) *AOverflow = overflow;
  if (!ok || overflow) {
    if constexpr (std::is_same_v<W, TNarrow>) {
      if (AOwned) {
        *AOwned = re.TakeSubject();
        return {};
      }
    }
    return std::string(AText);
  }
  return out;
}

template <class W>
std::string ReplaceImpl(std::string_view AText, std::string_view APattern,
                        std::string_view AReplacement, bool ACaseSensitive, bool AReplaceAll,
                        int32_t* AError, std::string* AOwned = nullptr, size_t AMaxResult = SIZE_MAX,
                        bool* AOverflow = nullptr) {
  typename W::Engine re;
  re.SetPattern(W::In(APattern));
  if (!ACaseSensitive) re.SetModifierFlag(1, true);
  return ReplaceWith<W>(re, W::In(AReplacement), AText, AReplaceAll, AError, AOwned, AMaxResult, AOverflow);
}

// The engine chosen for a pattern and replacement (see NeedsWideRegExpr).
bool NeedsWideReplace(std::string_view APattern, std::string_view AReplacement) {
  std::string both;
  both.reserve(APattern.size() + AReplacement.size());
  both.append(APattern).append(AReplacement);
  return NeedsWideRegExpr(both);
}

// A pattern cut off inside a class (as while it is being typed) is not
// even compiled.
bool CutOffPattern(std::string_view APattern) { return !APattern.empty() && APattern.back() == '['; }

// RegExprReplaceInPlace through an engine kept for many texts.
template <class W>
void ReplaceInPlaceWith(typename W::Engine& re, const typename W::String& tpl, std::string& AText, bool AReplaceAll,
                        int32_t* AError) {
  int32_t error = 0;
  std::string result;
  if constexpr (std::is_same_v<W, TNarrow>)
    result = ReplaceWith<W>(re, tpl, {}, AReplaceAll, &error, &AText);
  else
    result = ReplaceWith<W>(re, tpl, AText, AReplaceAll, &error, nullptr);
  SetError(AError, error);
  if (error == 0) AText.swap(result);
}

template <class W>
int32_t SplitImpl(TStrArray& AParts, std::string_view APattern, std::string_view AText,
                  bool AKeepAtBegin, bool AKeepAtEnd, int32_t* AError) {
  typename W::Engine re;
  re.SetPattern(W::In(APattern));
  typename W::Mapper map(AText);
  size_t pieceStart = 0;
  const bool ok = ForEachMatch<W>(re, W::In(AText), true, [&](size_t p, size_t len) {
    const size_t matchStart = map.ToByte(p, false);
    const size_t matchEnd = std::max(matchStart, map.ToByte(p + len, true));
    const size_t pieceEnd = std::max(pieceStart, AKeepAtEnd ? matchEnd : matchStart);
    AParts.emplace_back(AText.substr(pieceStart, pieceEnd - pieceStart));
    pieceStart = AKeepAtBegin ? matchStart : matchEnd;
    return true;
  });
  SetError(AError, re.StopCode);
  if (!ok) {
    AParts.assign(1, std::string(AText));
    return 1;
  }
  AParts.emplace_back(AText.substr(std::min(pieceStart, AText.size())));
  return static_cast<int32_t>(std::min<size_t>(AParts.size(), INT32_MAX));
}

// The first match from position AOffset (1-based): its 0-based start and
// length.
template <class W>
bool FirstMatchImpl(typename W::Engine& re, std::string_view APattern,
                    const typename W::String& subject, int32_t* AError, size_t& start,
                    size_t& len, int32_t AOffset = 1) {
  re.SetPattern(W::In(APattern));
  re.SetSubject(subject);
  const bool found = re.ExecFrom(AOffset);
  SetError(AError, re.StopCode);
  if (!found || re.StopCode != 0) return false;
  const int32_t pos = re.GroupStart(0);
  const int32_t l = re.GroupLength(0);
  if (pos < 1 || l < 0) return false;
  start = static_cast<size_t>(pos - 1);
  len = static_cast<size_t>(l);
  return true;
}

template <class W>
std::string FirstMatchText(std::string_view AText, std::string_view APattern, int32_t* AError) {
  typename W::Engine re;
  const typename W::String subject = W::In(AText);
  size_t start = 0, len = 0;
  if (!FirstMatchImpl<W>(re, APattern, subject, AError, start, len)) return {};
  return W::Out(subject.substr(start, len));
}

template <class W>
int32_t FirstMatchPos(std::string_view AText, std::string_view APattern, int32_t* AError) {
  typename W::Engine re;
  size_t start = 0, len = 0;
  if (!FirstMatchImpl<W>(re, APattern, W::In(AText), AError, start, len)) return 0;
  return static_cast<int32_t>(start + 1);
}

template <class W>
bool MatchesImpl(std::string_view AText, std::string_view APattern, bool AWhole,
                 int32_t* AError) {
  typename W::Engine re;
  const typename W::String subject = W::In(AText);
  size_t start = 0, len = 0;
  if (!FirstMatchImpl<W>(re, APattern, subject, AError, start, len)) return false;
  return !AWhole || (start == 0 && len == subject.size());
}

template <class W>
bool FindImpl(std::string_view AText, std::string_view APattern, int32_t AOffset, int32_t& APos,
              int32_t& ALength, int32_t* AError) {
  typename W::Engine re;
  size_t start = 0, len = 0;
  if (!FirstMatchImpl<W>(re, APattern, W::In(AText), AError, start, len, AOffset)) return false;
  APos = static_cast<int32_t>(start + 1);
  ALength = static_cast<int32_t>(len);
  return true;
}

}  // namespace

std::u16string RegExprWideText(std::string_view AText) { return ToEngineText(AText); }

bool NeedsWideRegExpr(std::string_view AText) {
  for (const char ch : AText) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 128) return true;
    if (b < 32 && b != 9 && b != 10 && b != 13 && b != 26) return true;
  }
  return false;
}

std::string RegExprReplace(std::string_view AText, std::string_view APattern,
                           std::string_view AReplacement, int32_t* AError) {
  return RegExprReplaceEx(AText, APattern, AReplacement, true, true, AError);
}

std::string RegExprReplaceEx(std::string_view AText, std::string_view APattern,
                             std::string_view AReplacement, bool ACaseSensitive, bool AReplaceAll,
                             int32_t* AError) {
  SetError(AError, 0);
  // A pattern cut off inside a class (as while it is being typed) is not
  // even compiled.
  if (!APattern.empty() && APattern.back() == '[') return std::string(AText);
  std::string both;
  both.reserve(APattern.size() + AReplacement.size());
  both.append(APattern).append(AReplacement);
  if (NeedsWideRegExpr(both))
    return ReplaceImpl<TWide>(AText, APattern, AReplacement, ACaseSensitive, AReplaceAll, AError);
  return ReplaceImpl<TNarrow>(AText, APattern, AReplacement, ACaseSensitive, AReplaceAll, AError);
}

void RegExprReplaceInPlace(std::string& AText, std::string_view APattern, std::string_view AReplacement,
                           bool ACaseSensitive, bool AReplaceAll, int32_t* AError) {
  SetError(AError, 0);
  if (CutOffPattern(APattern)) return;
  if (NeedsWideReplace(APattern, AReplacement)) {
    int32_t error = 0;
    std::string result = ReplaceImpl<TWide>(AText, APattern, AReplacement, ACaseSensitive, AReplaceAll, &error);
    SetError(AError, error);
    if (error == 0) AText.swap(result);
    return;
  }
  int32_t error = 0;
  std::string result = ReplaceImpl<TNarrow>({}, APattern, AReplacement, ACaseSensitive, AReplaceAll, &error, &AText);
  SetError(AError, error);
  if (error == 0) AText.swap(result);
}

bool RegExprReplaceWithin(std::string& AText, std::string_view APattern, std::string_view AReplacement,
                          size_t AMaxResultSize, int32_t* AError) {
  SetError(AError, 0);
  if (CutOffPattern(APattern)) return AText.size() <= AMaxResultSize;
  int32_t error = 0;
  bool overflow = false;
  std::string result;
  if (NeedsWideReplace(APattern, AReplacement))
    result = ReplaceImpl<TWide>(AText, APattern, AReplacement, true, true, &error, nullptr, AMaxResultSize, &overflow);
  else
    result = ReplaceImpl<TNarrow>({}, APattern, AReplacement, true, true, &error, &AText, AMaxResultSize, &overflow);
  SetError(AError, error);
  if (error != 0 || overflow) return false;
  AText.swap(result);
  return true;
}

struct TRegExprReplacer::TEngines {
  std::optional<TNarrow::Engine> Narrow;
  std::optional<TWide::Engine> Wide;
  TNarrow::String NarrowTemplate;
  TWide::String WideTemplate;
};

TRegExprReplacer::TRegExprReplacer(std::string_view APattern, std::string_view AReplacement, bool ACaseSensitive,
                                   bool AReplaceAll)
    : FEngines(std::make_unique<TEngines>()), FReplaceAll(AReplaceAll), FCutOff(CutOffPattern(APattern)) {
  if (FCutOff) return;
  if (NeedsWideReplace(APattern, AReplacement)) {
    auto& re = FEngines->Wide.emplace();
    re.SetPattern(TWide::In(APattern));
    if (!ACaseSensitive) re.SetModifierFlag(1, true);
    FEngines->WideTemplate = TWide::In(AReplacement);
  } else {
    auto& re = FEngines->Narrow.emplace();
    re.SetPattern(TNarrow::In(APattern));
    if (!ACaseSensitive) re.SetModifierFlag(1, true);
    FEngines->NarrowTemplate = TNarrow::In(AReplacement);
  }
}

TRegExprReplacer::~TRegExprReplacer() = default;

void TRegExprReplacer::ReplaceInPlace(std::string& AText, int32_t* AError) {
  SetError(AError, 0);
  if (FCutOff) return;
  if (FEngines->Wide)
    ReplaceInPlaceWith<TWide>(*FEngines->Wide, FEngines->WideTemplate, AText, FReplaceAll, AError);
  else
    ReplaceInPlaceWith<TNarrow>(*FEngines->Narrow, FEngines->NarrowTemplate, AText, FReplaceAll, AError);
}

int32_t RegExprSplit(TStrArray& AParts, std::string_view APattern, std::string_view AText,
                     bool AKeepAtBegin, bool AKeepAtEnd, int32_t* AError) {
  AParts.clear();
  SetError(AError, 0);
  if (NeedsWideRegExpr(APattern))
    return SplitImpl<TWide>(AParts, APattern, AText, AKeepAtBegin, AKeepAtEnd, AError);
  return SplitImpl<TNarrow>(AParts, APattern, AText, AKeepAtBegin, AKeepAtEnd, AError);
}

std::string RegExprFirstMatch(std::string_view AText, std::string_view APattern,
                              int32_t* AError) {
  SetError(AError, 0);
  if (NeedsWideRegExpr(APattern)) return FirstMatchText<TWide>(AText, APattern, AError);
  return FirstMatchText<TNarrow>(AText, APattern, AError);
}

int32_t RegExprFirstPos(std::string_view AText, std::string_view APattern, int32_t* AError) {
  SetError(AError, 0);
  if (NeedsWideRegExpr(APattern)) return FirstMatchPos<TWide>(AText, APattern, AError);
  return FirstMatchPos<TNarrow>(AText, APattern, AError);
}

bool RegExprFind(std::string_view AText, std::string_view APattern, int32_t AOffset, int32_t& APos,
                 int32_t& ALength, int32_t* AError) {
  SetError(AError, 0);
  if (NeedsWideRegExpr(APattern))
    return FindImpl<TWide>(AText, APattern, AOffset, APos, ALength, AError);
  return FindImpl<TNarrow>(AText, APattern, AOffset, APos, ALength, AError);
}

bool RegExprMatches(std::string_view AText, std::string_view APattern, int32_t* AError) {
  SetError(AError, 0);
  if (NeedsWideRegExpr(APattern)) return MatchesImpl<TWide>(AText, APattern, false, AError);
  return MatchesImpl<TNarrow>(AText, APattern, false, AError);
}

bool RegExprContainsMatch(std::string_view AText, std::string_view APattern, int32_t* AError) {
  return RegExprMatches(AText, APattern, AError);
}

bool RegExprMatchesWhole(std::string_view AText, std::string_view APattern, int32_t* AError) {
  SetError(AError, 0);
  if (NeedsWideRegExpr(APattern)) return MatchesImpl<TWide>(AText, APattern, true, AError);
  return MatchesImpl<TNarrow>(AText, APattern, true, AError);
}

bool RegExprIsWholeMatch(std::string_view AText, std::string_view APattern, int32_t* AError) {
  return RegExprMatchesWhole(AText, APattern, AError);
}

bool SearchMatches(std::string_view AText, std::string_view ASearch, bool ACaseSensitive, bool ARegEx,
                   bool AWhole, int32_t* AError) {
  if (AError) *AError = 0;
  if (ASearch.empty() && !AWhole) return false;
  if (ARegEx) return AWhole ? RegExprIsWholeMatch(AText, ASearch, AError) : RegExprContainsMatch(AText, ASearch, AError);
  if (ACaseSensitive) return AWhole ? AText == ASearch : AText.find(ASearch) != std::string_view::npos;
  if (AWhole) return UTF8SameTextIgnoreCase(AText, ASearch);
  size_t pos = 0, len = 0;
  return UTF8FindIgnoreCase(AText, ASearch, 0, pos, len);
}

std::string SearchAndReplace(const std::string& AText, const std::string& ASearch, const std::string& AReplacement,
                             bool ACaseSensitive, bool ARegEx, bool AWhole, bool AReplaceAll, int32_t* AError) {
  if (AError) *AError = 0;
  if (AWhole) {
    // A whole match takes the replacement literally, group references and all.
    return SearchMatches(AText, ASearch, ACaseSensitive, ARegEx, true, AError) ? AReplacement : AText;
  }
  if (ASearch.empty()) return AText;
  if (ARegEx) return RegExprReplaceEx(AText, ASearch, AReplacement, ACaseSensitive, AReplaceAll, AError);
  if (!ACaseSensitive) return UTF8ReplaceIgnoreCase(AText, ASearch, AReplacement, AReplaceAll);
  if (AReplaceAll) return ReplaceAll(AText, ASearch, AReplacement);
  std::string out(AText);
  if (const size_t p = out.find(ASearch); p != std::string::npos) out.replace(p, ASearch.size(), AReplacement);
  return out;
}
