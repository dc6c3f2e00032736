// The plain-text families of the engine: the whole text as one UTF-8 string.
#include <cstring>

#include "foundation/platform/UTF8Utils.h"
#include "foundation/textcase/KOBTextCaseFuncs.h"
#include "foundation/webtext/KOBWebTextFuncs.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

// The lines of a parameter, cut at its own line break (CR LF when it has
// none); a text that ends with a break gives a last, empty line.
TStrArray ParameterLines(const std::string& AText) {
  TStrArray lines;
  TextToLines(lines, AText);
  return lines;
}

// The byte offset before character APosition (from 1; negative counts from
// the end, -1 being behind the last character) of AText, or npos when the
// position lies outside 1 .. length + 1.
size_t InsertOffset(const std::string& AText, int32_t APosition) {
  // Characters, not bytes: "äb" has length 2 but takes 3 bytes.
  const int64_t length = static_cast<int64_t>(UTF8Length(AText));
  // With length 5, -1 gives 5 - 1 + 2 = 6, behind the last character, -6 gives 1, before the
  // first, and -7 gives 0 and is refused. Position 0 gives 7 and is refused too. The sum is done
  // in 64 bits, so extreme positions cannot overflow.
  const int64_t p = APosition > 0 ? APosition : length + APosition + 2;
  if (p < 1 || p > length + 1) return std::string::npos;
  return UTF8CharToBytePos(AText, static_cast<size_t>(p - 1));
}

}  // namespace

// False leaves AText untouched. DoTextInsert ignores the result, so a text too short for the
// position simply stays as it is.
bool TMorphexObj::InsertAtChar(std::string& AText, const std::string& AInsert, int32_t APosition) {
  const size_t at = InsertOffset(AText, APosition);
  if (at == std::string::npos) return false;
  AText.insert(at, AInsert);
  return true;
}

void TMorphexObj::DoTextReplace() {
  const std::string& search = TextReplaceSearchFor;
  const std::string& replacement = TextReplaceReplaceWith;
  // The empty search is tested before SetMode, so a step with nothing to look for does not force a
  // change of representation.
  if (search.empty() || !SetMode(tmPlainText)) return;
  const bool cs = TextReplaceCaseSensitive, rx = TextReplaceRegEx;
  if (!TextReplaceLineWiseSearch && !TextReplaceLineWiseReplace) {
    ReplaceIn(CurrentText, search, replacement, cs, rx, true);
    return;
  }
  if (TextReplaceLineWiseSearch) {
    const TStrArray searchLines = ParameterLines(search);
    const TStrArray replaceLines = TextReplaceLineWiseReplace ? ParameterLines(replacement) : TStrArray{};
    // Paired lines run to the shorter list: 3 search lines and 2 replacement lines give 2 passes.
    // Without pairing, each search line receives the whole replacement text.
    const size_t n = TextReplaceLineWiseReplace ? std::min(searchLines.size(), replaceLines.size()) : searchLines.size();
    // The passes follow one another on the same text, so a later line also hits what an earlier
    // one wrote: a to b, then b to c, turns "ab" into "cc".
    for (size_t i = 0; i < n && !Stopped(); ++i) {
      // Skipped by index, so the pairs behind an empty search line stay aligned.
      if (searchLines[i].empty()) continue;
      ReplaceIn(CurrentText, searchLines[i], TextReplaceLineWiseReplace ? replaceLines[i] : replacement,
                              cs, rx, true);
    }
    return;
  }
  // The n-th occurrence receives the n-th replacement line.
  for (const std::string& line : ParameterLines(replacement)) {
    if (Stopped()) return;
    ReplaceIn(CurrentText, search, line, cs, rx, false);
  }
}

// The parts are removed one after another, so a removal can form a hit for a later part: b and
// then ac, taken from "abc", leave nothing.
void TMorphexObj::DoTextDelete() {
  if (TextDeleteText.empty() || !SetMode(tmPlainText)) return;
  const TStrArray parts = TextDeleteLineWise ? ParameterLines(TextDeleteText) : TStrArray{TextDeleteText};
  for (const std::string& part : parts) {
    if (Stopped()) return;
    if (!part.empty()) ReplaceIn(CurrentText, part, std::string(), TextDeleteCaseSensitive, TextDeleteRegEx, true);
  }
}

void TMorphexObj::DoTextTrim() {
  if (!SetMode(tmPlainText)) return;
  if (TextTrimLeft || TextTrimRight) CurrentText = TrimSides(CurrentText, TextTrimLeft, TextTrimRight);
}

void TMorphexObj::DoTextInsert() {
  // Position 0 switches the step off, since positions count from 1 at the front and from -1 at the
  // end.
  if (TextInsertText.empty() || TextInsertPosition == 0 || !SetMode(tmPlainText)) return;
  InsertAtChar(CurrentText, TextInsertText, TextInsertPosition);
}

void TMorphexObj::DoTextPrepend() {
  if (SetMode(tmPlainText) && !TextPrependText.empty()) CurrentText.insert(0, TextPrependText);
}

void TMorphexObj::DoTextAppend() {
  if (SetMode(tmPlainText) && !TextAppendText.empty()) CurrentText.append(TextAppendText);
}

void TMorphexObj::DoTextCounter() {
  const std::string& marker = TextCounterSearchFor;
  int32_t asNumber = 0;
  // A marker that is itself a number, such as 12, is refused and the text stays unchanged.
  if (marker.empty() || TryParseInt32(marker, asNumber) || !SetMode(tmPlainText)) return;
  size_t hit = CurrentText.find(marker);
  if (hit == std::string::npos) return;
  // One pass from left to right: a written number is never searched again,
  // so a marker such as "-" cannot be found in the numbers forever.
  const int64_t skip = TextCounterIncrementSkip == 0 ? 1 : TextCounterIncrementSkip;
  // Unsigned, so that running past the 32-bit limit wraps instead of being undefined; the cast
  // back to int32_t restores the sign when the value is written.
  uint32_t value = static_cast<uint32_t>(TextCounterStartVal);
  std::string out;
  out.reserve(CurrentText.size());
  size_t last = 0;
  // n counts the markers written so far, from 1, and the value rises after every skip-th one:
  // start 1, increment 1 and skip 2 give 1, 1, 2, 2, 3. A negative skip acts like its positive
  // value, since the remainder is zero at the same places.
  for (int64_t n = 1; hit != std::string::npos; ++n) {
    out.append(CurrentText, last, hit - last);
    out += std::to_string(static_cast<int32_t>(value));
    if (n % skip == 0) value += static_cast<uint32_t>(TextCounterIncrement);  // wraps in 32 bits
    last = hit + marker.size();
    hit = CurrentText.find(marker, last);
  }
  out.append(CurrentText, last, std::string::npos);
  CurrentText.swap(out);
}

// The rewrites run in this fixed order, each on the result of the one before, so moving one
// changes what combined switches give.
void TMorphexObj::DoTextRewrite() {
  if (!SetMode(tmPlainText)) return;
  std::string& t = CurrentText;
  if (TextRewriteUrlDecode) t = URLDecode(t, 65001);
  if (TextRewriteNamedCharsEncode) t = EncodeHTMLEntities(t);
  if (TextRewriteSeparateCamelCase) t = InsertSeparatorBeforeCapitals(t, " ");
  // Comes before RemoveAccents, which would otherwise strip the marks this replacement looks for.
  if (TextRewriteDiacriticsToAlternative) t = ReplaceUmlauts(t, true);
  if (TextRewriteDiacriticsToLetters) t = RemoveAccents(t);
  if (TextRewriteXMLSyntaxCharsEncode) {
    // The ampersand has to be first; later it would also hit the ones just written and turn "&lt;"
    // into "&amp;lt;".
    t = ReplaceAll(t, "&", "&amp;");
    t = ReplaceAll(t, "<", "&lt;");
    t = ReplaceAll(t, ">", "&gt;");
    t = ReplaceAll(t, "'", "&apos;");
    t = ReplaceAll(t, "\"", "&quot;");
  }
  if (TextRewriteXMLSyntaxCharsDecode && t.find('&') != std::string::npos) {
    t = ReplaceAll(t, "&lt;", "<");
    t = ReplaceAll(t, "&gt;", ">");
    t = ReplaceAll(t, "&amp;", "&");
    t = ReplaceAll(t, "&apos;", "'");
    t = ReplaceAll(t, "&quot;", "\"");
  }
  if (TextRewriteUrlEncode) t = URLEncode(t);
  if (TextRewriteNamedCharsDecode) t = DecodeHTMLEntities(t);
  // Tags go before links are added; the other way round the new link tags would be stripped again.
  if (TextRewriteRemoveTags) t = StripHTMLTags(t);
  int32_t error = 0;
  if (TextRewriteHTMLLinkWebsites) {
    // Built beside t, so a stopped search leaves the text without half of its links. The return
    // then also skips the steps below.
    std::string linked = LinkifyURLs(t, &error);
    if (NoteStop(error)) return;
    t.swap(linked);
  }
  if (TextRewriteHTMLLinkEMailAdresses) {
    std::string linked = LinkifyEmails(t, &error);
    if (NoteStop(error)) return;
    t.swap(linked);
  }
  const bool spaces = TextRewriteRemoveDoubleSpaces, tabs = TextRewriteRemoveDoubleTabs,
             breaks = TextRewriteRemoveDoubleLineBreaks;
  // The special function is for spaces alone. The general one takes its flags in the order breaks,
  // spaces, tabs, which differs from the order of the declaration above.
  if (spaces && !tabs && !breaks)
    t = CollapseSpaces(t);
  else if (spaces || tabs || breaks)
    t = CollapseWhitespaceRuns(t, breaks, spaces, tabs);
}

void TMorphexObj::DoTextWriting() {
  if (TextWritingType != wtKeep) {
    if (!SetMode(tmPlainText)) return;
    CurrentText = ChangeCase(CurrentText, static_cast<int32_t>(TextWritingType));
  }
  // Runs after the case change, which would undo it: with lowercase, the lines "ONE" and "TWO"
  // become "one" and "two" and then "One" and "Two". The two excluded types already raise these
  // letters.
  if (TextWritingFirstLetterOfEachLineUppercase && TextWritingType != wtUppercase &&
      TextWritingType != wtUppercaseWords) {
    if (!SetMode(tmLines)) return;
    for (std::string& line : Lines) line = UpperCaseFirstLetter(line);
  }
}

void TMorphexObj::DoTextTransliteration() {
  // -1 means that no scheme is chosen, 0 takes the rules file and other values a built-in scheme.
  if (TextTransliteration == -1 || !SetMode(tmPlainText)) return;
  const bool reverse = TextTransliterationReverse;
  // A change of scheme always rebuilds, so that moving from a built-in
  // scheme to rules file 0 never keeps the built-in table.
  const bool sameScheme = TextTransliteration == FTransliterationId && reverse == FTransliterationReverse;
  if (TextTransliteration != 0) {
    if (!sameScheme) {
      FTransliteration = GetTransliteration(TextTransliteration, reverse);
      // The held table no longer comes from a file, so the remembered name must not claim it does.
      FTransliterationFile.clear();
    }
  } else if (!sameScheme || TextTransliterationCustomRulesFile != FTransliterationFile) {
    // Loaded into a local table, so an unreadable file leaves the held table and the values
    // describing it unchanged.
    TTransliteration table;
    if (!LoadTransliterationFromFile(TextTransliterationCustomRulesFile, reverse, table)) {
      // Not held: the next file tries to read it again.
      NoteStop(kMorphexErrRulesFileUnreadable);
      return;
    }
    FTransliteration = std::move(table);
    FTransliterationFile = TextTransliterationCustomRulesFile;
  }
  // Set once the table is in place, so that scheme and direction describe the table really held
  // and the next text can reuse it.
  FTransliterationId = TextTransliteration;
  FTransliterationReverse = reverse;
  int32_t error = 0;
  std::string result = Transliterate(CurrentText, FTransliteration, TextTransliterationGenerateMissingLowercaseLetters,
                                     TextTransliterationGenerateMissingUppercaseLetters,
                                     TextTransliterationReplaceDiacritics, TextTransliterationRemoveDiacritics, &error);
  if (!NoteStop(error)) CurrentText.swap(result);
}
