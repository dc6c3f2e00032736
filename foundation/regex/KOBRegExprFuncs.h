// KOBRegExprFuncs: the regular-expression functions the rest of the system
// calls with UTF-8 texts. Each call builds its own engine, uses it once and
// frees it; nothing survives a call, so the functions may run on several
// threads at once.
//
// The engine is chosen by the pattern alone (NeedsWideRegExpr; for the
// replace functions the pattern followed by the replacement): a pattern of
// printable ASCII (plus tab, LF, CR and SUB) runs the 8-bit engine on the
// bytes of the text, anything else runs the UTF-16 engine on the text
// converted to UTF-16. Positions are 1-based and count bytes on the 8-bit
// engine and UTF-16 code units on the UTF-16 engine.
//
// On the bytes, ".", classes and class escapes take a whole UTF-8 character
// (its lead byte decides whether it matches), so a match never ends inside
// one; literal bytes match byte by byte. On UTF-16 they take a surrogate
// pair whole (by its code point), and no search starts inside one. On
// UTF-16, every byte of a malformed sequence (in text, pattern or
// replacement) becomes a unit of its own that no valid character converts
// to: a malformed pattern matches only those bytes, and a matched malformed
// byte is written back as itself.
//
// Replace and split never re-encode the text: the pieces between matches are
// copied from the original bytes, so a text that matches nothing comes back
// byte for byte, also when it is not valid UTF-8. An empty match is only
// taken on a character boundary, and after it the search moves on by one
// whole character (a well-formed UTF-8 sequence, or a surrogate pair on the
// UTF-16 engine), so no character is ever split by an empty match. Each
// byte of a malformed sequence is a character of its own on both engines.
//
// A bad pattern is not reported: it simply finds nothing. A search that the
// engine stopped (its work budget ran out, the text is too long for it, or
// the stop check of the thread called it off: KOBRegExprStopCheck.h) is a
// failure: the optional AError receives the engine's error code
// (kRegExprErrMatchTooComplex, kRegExprErrInputTooLong or
// kRegExprErrCancelled; 0 when the call ran to its end), and the function
// gives its no-match result: a replace returns the original text, never a
// partly replaced one, and a split gives the whole text as its one piece.
// A replace or split loop over a text is one pass with one step budget.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/basic/KOBBasic.h"

// True when the UTF-16 engine must run for this pattern: some byte is 128 or
// above, or below 32 and not tab, LF, CR or SUB (26).
bool NeedsWideRegExpr(std::string_view AText);

// A UTF-8 text (pattern, subject or replacement) as these functions hand it
// to the UTF-16 engine: valid sequences in their UTF-16 form, and each byte
// of a malformed sequence a lone unit U+DC80..U+DCFF of its own, which no
// valid character converts to. So such a byte matches only itself (never
// as a "?" would). For other users of TRegExprW on UTF-8 texts.
std::u16string RegExprWideText(std::string_view AText);

// AText with every match of APattern replaced by the expansion of the
// template AReplacement ("$1", "${1}", "$&", "\$", ...). A pattern ending in
// "[" returns the text unchanged without compiling.
std::string RegExprReplace(std::string_view AText, std::string_view APattern,
                           std::string_view AReplacement, int32_t* AError = nullptr);
// The same with case sensitivity chosen (modifier i = !ACaseSensitive), and
// only the first match replaced when AReplaceAll is false.
std::string RegExprReplaceEx(std::string_view AText, std::string_view APattern,
                             std::string_view AReplacement, bool ACaseSensitive, bool AReplaceAll,
                             int32_t* AError = nullptr);

// RegExprReplaceEx on a text the caller owns: AText becomes the result.
// With the 8-bit engine the text is handed to the engine rather than copied,
// so a large text is not held once more. When the search is stopped (or
// memory runs out), AText stays as it was.
void RegExprReplaceInPlace(std::string& AText, std::string_view APattern, std::string_view AReplacement,
                           bool ACaseSensitive, bool AReplaceAll, int32_t* AError = nullptr);

// RegExprReplace on a text the caller owns, given up when the result would
// be longer than AMaxResultSize bytes: then the result is false and AText
// stays as it was, as it does when the search is stopped (AError set).
bool RegExprReplaceWithin(std::string& AText, std::string_view APattern, std::string_view AReplacement,
                          size_t AMaxResultSize, int32_t* AError = nullptr);

// RegExprReplaceInPlace for many texts with one pattern and replacement:
// the pattern is compiled once, and ReplaceInPlace gives each text exactly
// what RegExprReplaceInPlace would. Not for use on several threads at once.
class TRegExprReplacer {
 public:
  TRegExprReplacer(std::string_view APattern, std::string_view AReplacement, bool ACaseSensitive,
                   bool AReplaceAll);
  ~TRegExprReplacer();
  TRegExprReplacer(const TRegExprReplacer&) = delete;
  TRegExprReplacer& operator=(const TRegExprReplacer&) = delete;
  void ReplaceInPlace(std::string& AText, int32_t* AError = nullptr);

 private:
  struct TEngines;
  std::unique_ptr<TEngines> FEngines;  // owned
  bool FReplaceAll;
  bool FCutOff;  // a pattern ending in "[": nothing is replaced
};

// AParts is refilled with the pieces of AText between the matches of
// APattern; with AKeepAtEnd a piece keeps the match that ends it, with
// AKeepAtBegin the next piece starts with the match. Returns the number of
// pieces (at least 1; the last piece may be empty).
int32_t RegExprSplit(TStrArray& AParts, std::string_view APattern, std::string_view AText,
                     bool AKeepAtBegin, bool AKeepAtEnd, int32_t* AError = nullptr);

// The text of the first match; "" when there is none.
std::string RegExprFirstMatch(std::string_view AText, std::string_view APattern,
                              int32_t* AError = nullptr);
// The position of the first match; 0 when there is none.
int32_t RegExprFirstPos(std::string_view AText, std::string_view APattern,
                        int32_t* AError = nullptr);
// Searches from position AOffset (1 to length + 1). On a match APos and
// ALength receive it and the result is true; otherwise both stay as they were.
bool RegExprFind(std::string_view AText, std::string_view APattern, int32_t AOffset, int32_t& APos,
                 int32_t& ALength, int32_t* AError = nullptr);
// True when APattern matches somewhere in AText.
bool RegExprMatches(std::string_view AText, std::string_view APattern, int32_t* AError = nullptr);
bool RegExprContainsMatch(std::string_view AText, std::string_view APattern,
                          int32_t* AError = nullptr);
// True when the first match found is the whole of AText (only the first match
// decides: "a|ab" on "ab" is false).
bool RegExprMatchesWhole(std::string_view AText, std::string_view APattern,
                         int32_t* AError = nullptr);
bool RegExprIsWholeMatch(std::string_view AText, std::string_view APattern,
                         int32_t* AError = nullptr);

// The find-and-replace step of the whole system, chosen by its three switches.
// With AWhole, the text becomes AReplacement, taken literally, when
// SearchMatches finds ASearch to be the whole text, and stays otherwise.
// Without it, ASearch is replaced in the text, every occurrence or the first
// (AReplaceAll): as a pattern (RegExprReplaceEx, modifier i = !ACaseSensitive)
// with ARegEx, exactly with ACaseSensitive, else on the Unicode upper-case
// forms with only whole characters of the text changed. An empty ASearch
// changes nothing.
std::string SearchAndReplace(const std::string& AText, const std::string& ASearch,
                             const std::string& AReplacement, bool ACaseSensitive, bool ARegEx,
                             bool AWhole, bool AReplaceAll, int32_t* AError = nullptr);

// The content test that goes with it: whether ASearch matches the whole text
// (AWhole) or occurs in it. A pattern (ARegEx) runs with the default
// modifiers, so its case is significant whatever ACaseSensitive says; without
// ARegEx and ACaseSensitive both sides compare in their Unicode upper-case
// forms. An empty ASearch occurs nowhere; as a whole it matches an empty text
// unless it is a pattern.
bool SearchMatches(std::string_view AText, std::string_view ASearch, bool ACaseSensitive, bool ARegEx,
                   bool AWhole, int32_t* AError = nullptr);
