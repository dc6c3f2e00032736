// KOBBasic: text operations.
#include "foundation/basic/KOBBasic.h"

#include <algorithm>
#include <functional>

#include "foundation/basic/KOBBasicInternal.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/LargeBuffers.h"
#include "foundation/platform/UTF8Utils.h"

using namespace basic_detail;

namespace {

// Replaces the two-byte escape `seq` (backslash + letter) by `value`; when the
// original text holds the escaped form (a doubled backslash before the
// letter), those stay as the literal two characters.
std::string UnescapeOne(const std::string& text, const std::string& original, const std::string& seq,
                        const std::string& value) {
  const std::string escaped = "\\" + seq;
  // The search runs on the original, not on text, which an earlier pass may have changed. Without
  // a doubled form a plain replacement is enough.
  if (original.find(escaped) == std::string::npos) return ReplaceAll(text, seq, value);
  TStrArray parts;
  Explode(parts, escaped, text);
  std::string result;
  // Splitting at the doubled form hides it from the replacement; joining with seq then puts back
  // the literal two characters.
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += seq;
    result += ReplaceAll(parts[i], seq, value);
  }
  return result;
}

}  // namespace

// Blanks include tabs, line breaks and NUL, as IsBlankByte defines them. A text of blanks alone
// becomes empty if either side is trimmed.
std::string TrimSides(const std::string& AText, bool ALeft, bool ARight) {
  size_t b = 0, e = AText.size();
  if (ALeft)
    while (b < e && IsBlankByte(AText[b])) ++b;
  if (ARight)
    while (e > b && IsBlankByte(AText[e - 1])) --e;
  return AText.substr(b, e - b);
}

// Works on bytes: the cast gives an index from 0 to 255 even where char is signed. A set holding
// values from 128 up can cut into a UTF-8 character.
std::string TrimCharSet(const std::string& AText, const TByteSet& AChars) {
  size_t b = 0, e = AText.size();
  while (b < e && AChars[static_cast<unsigned char>(AText[b])]) ++b;
  while (e > b && AChars[static_cast<unsigned char>(AText[e - 1])]) --e;
  return AText.substr(b, e - b);
}

std::string TrimRightCharSet(const std::string& AText, const TByteSet& AChars) {
  size_t e = AText.size();
  while (e > 0 && AChars[static_cast<unsigned char>(AText[e - 1])]) --e;
  return AText.substr(0, e);
}

// Compares with the input, not the result, so a run of any length leaves its first space: 'a   b'
// becomes 'a b'. Leading and trailing runs also keep one space; tabs are untouched.
std::string CollapseSpaces(const std::string& AText) {
  std::string result;
  result.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i)
    if (AText[i] != ' ' || i == 0 || AText[i - 1] != ' ') result += AText[i];
  return result;
}

// Keeps the first character of each blank run and one break per break run, and drops blanks at the
// start of a line. With all flags on, 'a', two spaces, two CR LF pairs, two spaces and 'b' become
// 'a', one space, one CR LF and 'b'.
std::string CollapseWhitespaceRuns(const std::string& AText, bool ALineBreaks, bool ASpaces, bool ATabs) {
  // One break style is used for the whole result: CR LF if the text holds it anywhere, else CR,
  // else LF.
  const char* lineBreak = AText.find("\r\n") != std::string::npos ? "\r\n"
                          : AText.find('\r') != std::string::npos ? "\r"
                                                                  : "\n";
  std::string result;
  result.reserve(AText.size());
  // Both start as true, so blanks or breaks that open the text are dropped.
  bool blankMayDrop = true, breakMayDrop = true;
  for (char c : AText) {
    if ((c == ' ' && ASpaces) || (c == '\t' && ATabs)) {
      if (!blankMayDrop) result += c;
      blankMayDrop = true;
      breakMayDrop = false;
    } else if ((c == '\r' || c == '\n') && ALineBreaks) {
      // For a CR LF pair the CR writes the whole break, and the LF then counts as part of the same
      // run.
      if (!breakMayDrop) result += lineBreak;
      blankMayDrop = true;
      breakMayDrop = true;
    } else {
      result += c;
      blankMayDrop = false;
      breakMayDrop = false;
    }
  }
  return result;
}

// AWidth counts UTF-8 characters, not bytes, and a longer text is never cut: '7' with '0' and
// width 3 gives '007'. The test for AWidth <= 0 comes first, since a negative width would turn
// into a huge size_t.
std::string PadLeft(const std::string& AText, char APadChar, int32_t AWidth) {
  const size_t chars = UTF8Length(AText);
  if (AWidth <= 0 || chars >= static_cast<size_t>(AWidth)) return AText;
  return std::string(static_cast<size_t>(AWidth) - chars, APadChar) + AText;
}

bool StrContains(const std::string& AText, const std::string& ASubText, bool AIgnoreCase) {
  // An empty search text counts as not found, whereas find would report a match at 0.
  if (ASubText.empty()) return false;
  if (!AIgnoreCase) return AText.find(ASubText) != std::string::npos;
  size_t pos = 0, len = 0;
  return UTF8FindIgnoreCase(AText, ASubText, 0, pos, len);
}

// Collects tokens made of AStartChar, at least two AFillChar and AEndText, in a single pass. With
// '%', '0' and 'num%', the text 'a%000num%' gives '%000num%', while '%0num%' gives nothing.
// AUnique keeps the first of equal tokens, in order of appearance.
TStrArray ExtractPaddedTokens(const std::string& AText, char AStartChar, char AFillChar,
                              const std::string& AEndText, bool AUnique) {
  TStrArray result;
  if (AText.size() < 3 || AEndText.empty()) return result;
  enum class State { Waiting, Fill, End } state = State::Waiting;
  std::string token;
  size_t fills = 0, matched = 0;
  auto complete = [&]() {
    if (!AUnique || std::find(result.begin(), result.end(), token) == result.end()) result.push_back(token);
    state = State::Waiting;
  };
  for (char c : AText) {
    switch (state) {
      case State::Waiting:
        if (c == AStartChar) {
          token.assign(1, c);
          fills = 0;
          state = State::Fill;
        }
        break;
      case State::Fill:
        // The fill test comes first, so AEndText must not begin with AFillChar; no token could end
        // then.
        if (c == AFillChar) {
          token += c;
          ++fills;
        } else if (c == AEndText[0] && fills >= 2) {
          token += c;
          matched = 1;
          // An end text of one byte is complete here already; the End state would read past its
          // last byte.
          if (matched == AEndText.size()) complete();
          else state = State::End;
        } else {
          state = State::Waiting;  // this byte is not a new start
        }
        break;
      case State::End:
        if (c == AEndText[matched]) {
          token += c;
          if (++matched == AEndText.size()) complete();
        } else {
          state = State::Waiting;
        }
        break;
    }
  }
  return result;
}

// Counts changes from separator to other bytes, so repeated separators add nothing. Tabs and
// commas do not separate, but a dot does: '3.14' counts as two words.
int32_t CountWords(const std::string& AText) {
  int32_t count = 0;
  bool inWord = false;
  for (char c : AText) {
    const bool sep = c == '\n' || c == '\r' || c == ' ' || c == '!' || c == '.' || c == '?';
    if (!sep && !inWord) ++count;
    inWord = !sep;
  }
  return count;
}

// Returns the digits as text, so leading zeros stay and no length overflows: 'ab007c9' gives
// '007'. Without a digit the result is empty.
std::string ExtractFirstNumber(const std::string& AText) {
  size_t b = 0;
  while (b < AText.size() && !IsAsciiDigit(AText[b])) ++b;
  size_t e = b;
  while (e < AText.size() && IsAsciiDigit(AText[e])) ++e;
  return AText.substr(b, e - b);
}

// The classes are tested before upper-casing, so lower-case letters need ALower even when
// AUpperCaseResult is set. Bytes of non-ASCII characters are dropped.
std::string FilterCharClasses(const std::string& AText, bool ADigits, bool AUpper, bool ALower,
                              bool AUpperCaseResult) {
  std::string result;
  for (char c : AText) {
    const bool keep = (ADigits && IsAsciiDigit(c)) || (AUpper && c >= 'A' && c <= 'Z') ||
                      (ALower && c >= 'a' && c <= 'z');
    if (!keep) continue;
    // Only ASCII letters are kept, so ASCII upper-casing is the whole mapping.
    result += (AUpperCaseResult && c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return result;
}

std::string UnescapeLineBreaks(const std::string& AText) {
  if (AText.find("\\r") == std::string::npos && AText.find("\\n") == std::string::npos) return AText;
  std::string result = UnescapeOne(AText, AText, "\\r", "\r");
  // Works on the first result but still passes AText, so the test for doubled backslashes sees the
  // untouched input.
  return UnescapeOne(result, AText, "\\n", "\n");
}

// Passes trimmed views into AText, in order; they are valid only as long as its bytes are. AWidth
// counts bytes here. A piece of blanks arrives as an empty view, and an empty AText causes no call
// if AWidth is at least 1.
void ForEachWrappedPiece(std::string_view AText, int32_t AWidth, const TByteSet& ABreakChars,
                         const std::function<void(std::string_view)>& AOnPiece) {
  // A width below 1 could never make progress.
  if (AWidth < 1) {
    AOnPiece(AText);
    return;
  }
  const size_t width = static_cast<size_t>(AWidth);
  const size_t n = AText.size();
  size_t i = 0;
  while (i < n) {
    size_t end;
    if (n - i <= width) {
      end = n;
    } else {
      // Walk whole characters within the width: `cut` is the last character
      // boundary in reach, `brk` the end of the last character that is a break
      // byte (never the first byte of the piece).
      size_t cut = i, brk = 0;
      // With width 5 and space as break byte, 'ab cd ef' walks to cut = 5 with brk = 3, giving
      // 'ab'; the remaining 'cd ef' fits whole.
      while (cut < n) {
        const size_t len = UTF8SeqLen(AText, cut);
        if (cut + len - i > width) break;
        cut += len;
        if (cut - 1 > i && ABreakChars[static_cast<unsigned char>(AText[cut - 1])]) brk = cut;
      }
      // The last break wins over the width, and the break byte stays with the piece it ends.
      // Progress relies on UTF8SeqLen being at least 1.
      if (brk != 0) end = brk;
      else if (cut > i) end = cut;
      else end = i + UTF8SeqLen(AText, i);  // a character wider than the width goes whole
    }
    AOnPiece(TrimBlanks(AText.substr(i, end - i)));
    i = end;
  }
}

std::string WrapTextAtChars(const std::string& AText, int32_t AWidth, const TByteSet& ABreakChars,
                            const std::string& ALineBreak) {
  // Also keeps the division below from dividing by zero.
  if (AWidth < 1) return AText;
  const size_t n = AText.size();
  std::string result;
  // An estimate only: early breaks can make more pieces than n / AWidth, and the string then grows
  // as usual.
  ReserveTextBuffer(result, n + n / static_cast<size_t>(AWidth) * ALineBreak.size() + ALineBreak.size());
  bool first = true;
  ForEachWrappedPiece(AText, AWidth, ABreakChars, [&](std::string_view APiece) {
    // A flag rather than a test for an empty result, because the first piece may itself be empty
    // and still needs a break after it.
    if (!first) result += ALineBreak;
    first = false;
    result += APiece;
  });
  return result;
}

TStrArray WordWrapLines(int32_t AWidth, const TByteSet& ABreakChars, const TStrArray& ALines) {
  TStrArray result;
  for (const auto& line : ALines) {
    // Fitting is measured in characters, while the wrapping counts bytes, so a line with
    // multi-byte characters may stay whole although its bytes exceed AWidth.
    const bool fits = AWidth >= 0 && UTF8Length(line) <= static_cast<size_t>(AWidth);
    // A line holding CR LF goes through SplitLines even when it is short, so that its parts become
    // separate entries.
    if (fits && line.find("\r\n") == std::string::npos) {
      result.push_back(line);
      continue;
    }
    SplitLines(result, WrapTextAtChars(line, AWidth, ABreakChars, "\r\n"));
  }
  return result;
}
