// Case mapping of UTF-8 text, and the one case-insensitive find and replace of
// the system. Every "ignore case" search, comparison or replacement goes
// through these functions.
//
// Mapping rules:
//  - Full Unicode case mapping (ICU). Without a language the root locale is
//    used: no Turkish, Azeri or other language rules, and "ß" upper-cases to
//    "SS". A language ("tr", "az", ...) turns on that language's rules.
//  - Only valid UTF-8 is mapped. Malformed sequences (stray continuation
//    bytes, truncated or overlong forms, encoded surrogates, values above
//    U+10FFFF) are copied byte for byte, never replaced by U+FFFD, so text in
//    a wrong encoding survives a case change. NUL bytes are ordinary text.
//
// Ignoring case means comparing the full upper-case forms without language
// rules. Upper-casing may change a character's length in bytes ("ı" 2 -> "I"
// 1, "ΐ" 2 -> 6) or turn one character into several ("ß" -> "SS"), so
// positions found in upper-cased copies are never applied to the original
// directly. The search maps every match back to the original text, and a
// match counts only when it covers whole original characters: it starts where
// one character's upper-case form starts and ends where one ends. So "ss"
// finds "ß", while "s" does not match half of it.
//
// Positions and lengths here are 0-based byte offsets into the original text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Upper/lower case of `text`. `language` empty: root rules; otherwise an ICU
// language code such as "tr" or "az" (anything that is not a plain language
// code falls back to the root rules).
std::string UTF8UpperCase(std::string_view text, std::string_view language = {});
std::string UTF8LowerCase(std::string_view text, std::string_view language = {});

// Equality and order of the full upper-case forms (root rules); the order is
// by unsigned bytes of those forms (<0, 0, >0).
bool UTF8SameTextIgnoreCase(std::string_view a, std::string_view b);
int UTF8CompareIgnoreCase(std::string_view a, std::string_view b);
// Equality with only the ASCII letters compared without case; every other
// byte equals only itself. For words that are ASCII by definition (URI
// schemes, host names, keywords), where full case mapping would let another
// character stand for a letter ("ſ" upper-cases to "S").
bool AsciiSameTextIgnoreCase(std::string_view a, std::string_view b);
// The text with only its ASCII letters in upper or lower case (extensions,
// keywords); every other byte as it is.
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);

// The text with each character replaced by one that stands for every case
// of it, one character for one (never "ß" to "SS"): its lower case, that
// one's upper case and then Unicode's simple case folding, so that "İ",
// "I", "ı" and "i" all give "i", and "K" (Kelvin) gives "k". Malformed
// bytes are kept as they are. For telling which names a file system that
// ignores case may take for one: such file systems compare names one
// character for one, each by a table of their own, and this errs towards
// taking too many for one.
std::string FoldCaseOneForOne(std::string_view text);
// The text as Unicode's full case folding with compatibility normalisation
// (NFKC_Casefold) gives it: "ß" to "ss", a name in NFD as in NFC. A file
// system that folds case fully (ext4's folders that ignore case) takes
// names so. A name of the path that is not valid UTF-8 gives
// FoldCaseOneForOne's; the others fold fully all the same.
std::string FoldCaseFully(std::string_view text);
// The text folded both ways (FoldCaseOneForOne, then FoldCaseFully where
// that differs), as keys that the forms a disk that ignores case takes for
// one share.
std::vector<std::string> CaseFoldedKeys(std::string_view text);

// The upper-case form of a text together with the map from positions in that
// form back to the original. Build it once and search it repeatedly.
class TUpperCaseIndex {
 public:
  explicit TUpperCaseIndex(std::string_view text);

  // The upper-case form (root rules) of the indexed text.
  const std::string& Upper() const { return upper_; }

  // Finds the first match of `pattern`, ignoring case, that starts at or
  // after byte `from` of the original text. On success `pos` and `len` give
  // the match in the original text (len may differ from the pattern's
  // length). An empty pattern is never found.
  bool Find(std::string_view pattern, size_t from, size_t& pos, size_t& len) const;
  // The same with a pattern that is already UTF8UpperCase'd.
  bool FindUpper(std::string_view upperPattern, size_t from, size_t& pos, size_t& len) const;

 private:
  // A stretch of the upper-case form and the original text it came from.
  // Linear: both are the same length and every character start of the upper
  // form is a character boundary at the same offset in the original.
  // Otherwise the stretch is one unit (one changed character or one
  // malformed sequence) with boundaries only at its two ends.
  struct Seg {
    size_t Up;
    size_t Orig;
    size_t UpLen;
    size_t OrigLen;
    bool Linear;
  };
  friend struct TUpperCaseIndexBuilder;

  size_t SegAtUp(size_t up) const;
  // True when upper position `up` is a character boundary of the original;
  // `orig` receives the original position.
  bool UpToOrig(size_t up, size_t& orig) const;
  size_t OrigToUp(size_t orig) const;
  bool FindFromUp(std::string_view upperPattern, size_t upFrom, size_t& upPos, size_t& pos,
                  size_t& len) const;

  std::string upper_;
  std::vector<Seg> segs_;
  size_t origSize_ = 0;

  friend std::string UTF8ReplaceIgnoreCase(std::string_view, std::string_view, std::string_view,
                                           bool);
};

// One search without keeping the index: see TUpperCaseIndex::Find.
bool UTF8FindIgnoreCase(std::string_view text, std::string_view pattern, size_t from, size_t& pos,
                        size_t& len);

// Replaces the first (or every, with replaceAll) match of `pattern`, ignoring
// case, by `replacement`; matches do not overlap and everything outside them
// is copied byte for byte. An empty pattern leaves the text unchanged.
std::string UTF8ReplaceIgnoreCase(std::string_view text, std::string_view pattern,
                                  std::string_view replacement, bool replaceAll);
