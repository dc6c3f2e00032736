// The line families of the engine: changes of chosen lines and of the set of
// lines, on the lines representation (cut at the read line break, joined
// with the write line break).
#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/LargeBuffers.h"
#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprFuncs.h"
#include "foundation/textcase/KOBTextCaseFuncs.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

// Removes the lines marked in ADelete in one pass: deleting one line at a
// time costs the rest of the array each time.
void CompactLines(TStrArray& ALines, const std::vector<char>& ADelete) {
  size_t w = 0;
  for (size_t r = 0; r < ALines.size(); ++r) {
    if (ADelete[r]) continue;
    if (w != r) ALines[w] = std::move(ALines[r]);
    ++w;
  }
  ALines.resize(w);
}

// Trims bytes of value 32 and below in place, without a new string per line.
void TrimLine(std::string& ALine, bool ALeft, bool ARight) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  if (ARight) {
    size_t end = ALine.size();
    while (end > 0 && blank(ALine[end - 1])) --end;
    ALine.resize(end);
  }
  if (ALeft) {
    size_t begin = 0;
    while (begin < ALine.size() && blank(ALine[begin])) ++begin;
    ALine.erase(0, begin);
  }
}

// Marks in ADelete each line of [ABegin, AEnd) that equals a line before it
// in that range.
void MarkRepeatedLines(const TStrArray& ALines, size_t ABegin, size_t AEnd, std::vector<char>& ADelete) {
  constexpr size_t kPairwiseUpTo = 16;  // a short range compares pairwise
  if (AEnd - ABegin <= kPairwiseUpTo) {
    for (size_t i = ABegin + 1; i < AEnd; ++i)
      for (size_t j = ABegin; j < i && !ADelete[i]; ++j) ADelete[i] = !ADelete[j] && ALines[j] == ALines[i];
    return;
  }
  std::unordered_set<std::string_view> seen;
  seen.reserve(AEnd - ABegin);
  for (size_t i = ABegin; i < AEnd; ++i) ADelete[i] = !seen.insert(ALines[i]).second;
}

bool IsBlank(const std::string& ALine) {
  return std::all_of(ALine.begin(), ALine.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

bool StartsWith(std::string_view AText, std::string_view APrefix) {
  return AText.size() >= APrefix.size() && AText.compare(0, APrefix.size(), APrefix) == 0;
}

// Number of decimal digits of AValue.
int32_t DecimalDigits(size_t AValue) {
  int32_t digits = 1;
  while (AValue >= 10) AValue /= 10, ++digits;
  return digits;
}

}  // namespace

// ===========================================================================
// Chosen lines
// ===========================================================================

void TMorphexObj::DoLinesReplaceLines() {
  const TIntArray& list = LinesReplaceLinesLineNumbers.List();
  const std::string& search = LinesReplaceLinesContainingTextSearchText;
  if (!LinesReplaceLinesLineNumbersOn && !LinesReplaceLinesContainingTextOn) return;
  if (list.empty() && search.empty()) return;
  if (!SetMode(tmLines)) return;
  if (LinesReplaceLinesContainingTextOn && !search.empty()) {
    for (std::string& line : Lines) {
      if (LineMatches(line, search, LinesReplaceLinesContainingTextCaseSensitive, LinesReplaceLinesContainingTextRegEx,
                      LinesReplaceLinesContainingTextMatchWholeLine))
        line = LinesReplaceLinesContainingTextReplaceWith;
      if (Stopped()) return;
    }
  }
  // The switch for all lines acts only together with a list.
  if (LinesReplaceLinesLineNumbersOn && !list.empty()) {
    if (LinesReplaceLinesLineNumbersAll) {
      for (std::string& line : Lines) line = LinesReplaceLinesLineNumbersReplaceWith;
    } else {
      for (int32_t i : list)
        if (i >= 0 && static_cast<size_t>(i) < Lines.size())
          Lines[static_cast<size_t>(i)] = LinesReplaceLinesLineNumbersReplaceWith;
    }
  }
}

void TMorphexObj::DoLinesReplaceInLines() {
  const TIntArray& list = LinesReplaceInLinesLinesLineNumbers.List();
  const std::string& search = LinesReplaceInLinesSearchFor;
  const std::string& contentSearch = LinesReplaceInLinesContainingTextSearchText;
  if (!LinesReplaceInLinesLinesOn && !LinesReplaceInLinesContainingTextOn) return;
  if (search.empty()) return;
  if (list.empty() && !LinesReplaceInLinesLinesAll && contentSearch.empty()) return;
  if (!SetMode(tmLines)) return;
  const bool cs = LinesReplaceInLinesCaseSensitive, rx = LinesReplaceInLinesRegEx;
  std::vector<char> chosen;
  if (LinesReplaceInLinesLinesOn && LinesReplaceInLinesLinesAll) {
    chosen.assign(Lines.size(), 1);
  } else {
    // The content test sees the lines before any replacement.
    ChooseLines(chosen, LinesReplaceInLinesLinesOn, list, LinesReplaceInLinesContainingTextOn, contentSearch,
                LinesReplaceInLinesContainingTextCaseSensitive, LinesReplaceInLinesContainingTextRegEx,
                LinesReplaceInLinesContainingTextMatchWholeLine);
  }
  for (size_t i = 0; i < Lines.size() && !Stopped(); ++i)
    if (chosen[i]) ReplaceIn(Lines[i], search, LinesReplaceInLinesReplaceWith, cs, rx, true);
}

void TMorphexObj::DoLinesDeleteInLines() {
  const TIntArray& list = LinesDeleteInLinesLinesLineNumbers.List();
  const std::string& text = LinesDeleteInLinesText;
  const std::string& contentSearch = LinesDeleteInLinesContainingTextSearchText;
  if (!LinesDeleteInLinesLinesOn && !LinesDeleteInLinesContainingTextOn) return;
  if (text.empty()) return;
  if (list.empty() && !LinesDeleteInLinesLinesAll && contentSearch.empty()) return;
  if (!SetMode(tmLines)) return;
  const bool cs = LinesDeleteInLinesTextCaseSensitive, rx = LinesDeleteInLinesTextRegEx;
  const std::string none;
  if (LinesDeleteInLinesLinesOn) {
    if (LinesDeleteInLinesLinesAll) {
      for (size_t i = 0; i < Lines.size() && !Stopped(); ++i) ReplaceIn(Lines[i], text, none, cs, rx, true);
    } else {
      for (int32_t i : list)
        if (!Stopped() && i >= 0 && static_cast<size_t>(i) < Lines.size())
          ReplaceIn(Lines[static_cast<size_t>(i)], text, none, cs, rx, true);
    }
  }
  // Independently of the list, on the lines as they are now: a line chosen
  // both ways loses the text twice.
  if (LinesDeleteInLinesContainingTextOn && !contentSearch.empty()) {
    for (size_t i = 0; i < Lines.size() && !Stopped(); ++i)
      if (LineMatches(Lines[i], contentSearch, LinesDeleteInLinesContainingTextCaseSensitive,
                      LinesDeleteInLinesContainingTextRegEx, LinesDeleteInLinesContainingTextMatchWholeLine))
        ReplaceIn(Lines[i], text, none, cs, rx, true);
  }
}

void TMorphexObj::DoLinesTrim() {
  if (!SetMode(tmLines)) return;
  if (LinesTrimLeftAllLines && LinesTrimRightAllLines) {
    for (std::string& line : Lines) TrimLine(line, true, true);
    return;
  }
  const auto trim = [this](bool AAll, const TIntArray& AList, bool ALeft) {
    if (AAll) {
      for (std::string& line : Lines) TrimLine(line, ALeft, !ALeft);
      return;
    }
    for (int32_t i : AList)
      if (i >= 0 && static_cast<size_t>(i) < Lines.size()) TrimLine(Lines[static_cast<size_t>(i)], ALeft, !ALeft);
  };
  trim(LinesTrimLeftAllLines, LinesTrimLeftLineNumbers.List(), true);
  trim(LinesTrimRightAllLines, LinesTrimRightLineNumbers.List(), false);
}

void TMorphexObj::DoLinesInsert() {
  const TIntArray& list = LinesInsertLinesLineNumbers.List();
  const std::string& contentSearch = LinesInsertLinesContainingTextSearchText;
  if (!LinesInsertLinesOn && !LinesInsertLinesContainingTextOn) return;
  if (LinesInsertText.empty() || LinesInsertPosition == 0) return;
  if (!LinesInsertLinesAll && list.empty() && contentSearch.empty()) return;
  if (!SetMode(tmLines)) return;
  std::vector<char> chosen;
  if (LinesInsertLinesOn && LinesInsertLinesAll)
    chosen.assign(Lines.size(), 1);
  else
    ChooseLines(chosen, LinesInsertLinesOn, list, LinesInsertLinesContainingTextOn, contentSearch,
                LinesInsertLinesContainingTextCaseSensitive, LinesInsertLinesContainingTextRegEx,
                LinesInsertLinesContainingTextMatchWholeLine);
  if (Stopped()) return;
  for (size_t i = 0; i < Lines.size(); ++i)
    if (chosen[i]) InsertAtChar(Lines[i], LinesInsertText, LinesInsertPosition);
}

void TMorphexObj::DoLinesPrependAppend() {
  if (!LinesPrependLinesOn && !LinesPrependLinesContainingTextOn && !LinesAppendLinesOn &&
      !LinesAppendLinesContainingTextOn)
    return;
  if (LinesPrependText.empty() && LinesAppendText.empty()) return;
  if (!SetMode(tmLines)) return;
  std::vector<char> prepend, append;
  if (ActionLinesPrepend && !LinesPrependText.empty()) {
    if (LinesPrependLinesOn && LinesPrependLinesAll) {
      // Every line at once: the append step's content test sees the result.
      for (std::string& line : Lines) line.insert(0, LinesPrependText);
    } else {
      ChooseLines(prepend, LinesPrependLinesOn, LinesPrependLinesLineNumbers.List(), LinesPrependLinesContainingTextOn,
                  LinesPrependLinesContainingTextSearchText, LinesPrependLinesContainingTextCaseSensitive,
                  LinesPrependLinesContainingTextRegEx, LinesPrependLinesContainingTextMatchWholeLine);
    }
  }
  if (Stopped()) return;
  if (ActionLinesAppend && !LinesAppendText.empty()) {
    if (LinesAppendLinesOn && LinesAppendLinesAll) {
      for (std::string& line : Lines) line.append(LinesAppendText);
    } else {
      ChooseLines(append, LinesAppendLinesOn, LinesAppendLinesLineNumbers.List(), LinesAppendLinesContainingTextOn,
                  LinesAppendLinesContainingTextSearchText, LinesAppendLinesContainingTextCaseSensitive,
                  LinesAppendLinesContainingTextRegEx, LinesAppendLinesContainingTextMatchWholeLine);
    }
  }
  if (Stopped()) return;
  for (size_t i = 0; i < prepend.size(); ++i)
    if (prepend[i]) Lines[i].insert(0, LinesPrependText);
  for (size_t i = 0; i < append.size(); ++i)
    if (append[i]) Lines[i].append(LinesAppendText);
}

// ===========================================================================
// The set of lines
// ===========================================================================

void TMorphexObj::DoLinesDeleteLines() {
  if (!SetMode(tmLines)) return;
  std::vector<char> del;

  // 1. By number, counted from 1; End counts from the last line.
  const TIntArray& begin = LinesDeleteLinesLineNumbersBegin.List();
  const TIntArray& end = LinesDeleteLinesLineNumbersEnd.List();
  const int32_t after = LinesDeleteLinesLineNumbersAfter;
  if (LinesDeleteLinesLineNumbersOn && (!begin.empty() || !end.empty() || after > 0)) {
    const int64_t n = static_cast<int64_t>(Lines.size());
    if (after > 0 && after < n) Lines.resize(static_cast<size_t>(after));
    del.assign(Lines.size(), 0);
    const auto mark = [&](int64_t k) {
      if (k >= 1 && k <= static_cast<int64_t>(Lines.size())) del[static_cast<size_t>(k - 1)] = 1;
    };
    for (int32_t k : begin) mark(k);
    for (int32_t v : end) mark(n - v + 1);
    CompactLines(Lines, del);
  }

  // 2. By content boundaries: the first line holding the text stays.
  if (LinesDeleteLinesContentOn) {
    if (!LinesDeleteLinesContentBefore.empty()) {
      const int32_t i = IndexOfLineContaining(LinesDeleteLinesContentBefore);
      if (i > 0) Lines.erase(Lines.begin(), Lines.begin() + i);
    }
    if (!LinesDeleteLinesContentAfter.empty()) {
      const int32_t i = IndexOfLineContaining(LinesDeleteLinesContentAfter);
      if (i >= 0) Lines.resize(static_cast<size_t>(i) + 1);
    }
  }

  // 3. Empty and blank lines.
  if (LinesDeleteLinesEmpty || LinesDeleteLinesWhitespace) {
    del.assign(Lines.size(), 0);
    for (size_t i = 0; i < Lines.size(); ++i)
      del[i] = Lines[i].empty() ? LinesDeleteLinesEmpty : LinesDeleteLinesWhitespace && IsBlank(Lines[i]);
    CompactLines(Lines, del);
  }

  // 4. By length in characters; a negative bound is off.
  const int32_t more = LinesDeleteLinesLengthMoreCharsThan, less = LinesDeleteLinesLengthLessCharsThan;
  if (LinesDeleteLinesLengthOn && (more >= 0 || less >= 0)) {
    del.assign(Lines.size(), 0);
    for (size_t i = 0; i < Lines.size(); ++i) {
      const int64_t length = static_cast<int64_t>(UTF8Length(Lines[i]));
      del[i] = (more >= 0 && length > more) || (less >= 0 && length < less);
    }
    CompactLines(Lines, del);
  }

  // 5. By content, against each line of the search text.
  if (LinesDeleteLinesContainingTextOn && !LinesDeleteLinesContainingTextSearchText.empty()) {
    const bool cs = LinesDeleteLinesContainingTextCaseSensitive, rx = LinesDeleteLinesContainingTextRegEx;
    const bool whole = LinesDeleteLinesContainingTextMatchWholeLine, atBegin = LinesDeleteLinesContainingTextBegin;
    const bool upper = !cs && !rx;
    TStrArray searches;
    TextToLines(searches, LinesDeleteLinesContainingTextSearchText);
    if (upper)
      for (std::string& s : searches) s = UTF8UpperCase(s);
    del.assign(Lines.size(), 0);
    for (size_t i = Lines.size(); i-- > 0;) {
      const std::string upperLine = upper ? UTF8UpperCase(Lines[i]) : std::string();
      const std::string& line = upper ? upperLine : Lines[i];
      bool match = false;
      for (const std::string& s : searches) {
        if (s.empty()) continue;
        int32_t error = 0;
        if (rx) {
          match = whole     ? RegExprMatchesWhole(line, s, &error)
                  : atBegin ? RegExprFirstPos(line, s, &error) == 1
                            : RegExprMatches(line, s, &error);
        } else {
          match = whole ? line == s : atBegin ? StartsWith(line, s) : line.find(s) != std::string::npos;
        }
        if (NoteStop(error)) return;
        if (match) break;
      }
      del[i] = match != LinesDeleteLinesContainingTextReverse;
    }
    CompactLines(Lines, del);
  }

  // 6. Repeated lines.
  if (LinesDeleteLinesDouble) {
    // A short list keeps its order; a long one is sorted first. Every exact
    // duplicate goes in both cases (the sort orders by upper-case forms, so
    // two exact copies may end up apart), and the sorted order stays.
    del.assign(Lines.size(), 0);
    if (Lines.size() >= 75) {
      SortStrArray(Lines);
      // Exact copies have the same upper-case form, so after the sort they
      // lie in one run of lines that are equal but for case: each run is
      // searched on its own, and no set of all lines is built.
      for (size_t begin = 0; begin < Lines.size();) {
        size_t end = begin + 1;
        while (end < Lines.size() && UTF8SameTextIgnoreCase(Lines[end - 1], Lines[end])) ++end;
        MarkRepeatedLines(Lines, begin, end, del);
        begin = end;
      }
    } else {
      MarkRepeatedLines(Lines, 0, Lines.size(), del);
    }
    CompactLines(Lines, del);
  }
}

void TMorphexObj::DoLinesLineBreaks() {
  const int32_t width = LinesLineBreaksInsertAfter;
  if (!LinesLineBreaksRemove && !(LinesLineBreaksInsert && width > 0)) return;
  if (!SetMode(tmLines)) return;
  if (LinesLineBreaksRemove) {
    const std::string between = LinesLineBreaksRemoveReplaceWithSpace ? " " : "";
    size_t total = Lines.empty() ? 0 : between.size() * (Lines.size() - 1);
    for (const std::string& l : Lines) total += l.size();
    std::string joined;
    ReserveTextBuffer(joined, total);
    for (size_t i = 0; i < Lines.size(); ++i) {
      if (i) joined += between;
      joined += Lines[i];
    }
    Lines.assign(1, std::move(joined));
  }
  if (LinesLineBreaksInsert && width > 0) Lines = WordWrapLines(width, ByteSetOf(" -"), Lines);
}

void SwapLines(TStrArray& ALines, const TIntArray& AList1, const TIntArray& AList2) {
  if (AList1.empty() || AList2.empty()) return;
  const auto inside = [&](int32_t i) { return i >= 0 && static_cast<size_t>(i) < ALines.size(); };
  const size_t pairs = std::min(AList1.size(), AList2.size());
  for (size_t i = 0; i < pairs; ++i)
    if (AList1[i] != AList2[i] && inside(AList1[i]) && inside(AList2[i]))
      std::swap(ALines[static_cast<size_t>(AList1[i])], ALines[static_cast<size_t>(AList2[i])]);
  if (AList1.size() == AList2.size()) return;

  // The surplus of the longer list moves behind the shorter list's last line.
  const TIntArray& longer = AList1.size() > AList2.size() ? AList1 : AList2;
  const int32_t anchor = (AList1.size() > AList2.size() ? AList2 : AList1).back();
  if (!inside(anchor)) return;  // nowhere to move them to
  std::vector<char> moved(ALines.size(), 0);
  TStrArray taken;
  for (size_t i = pairs; i < longer.size(); ++i) {
    const int32_t k = longer[i];
    if (!inside(k) || moved[static_cast<size_t>(k)]) continue;
    moved[static_cast<size_t>(k)] = 1;
    taken.push_back(std::move(ALines[static_cast<size_t>(k)]));
  }
  TStrArray result;
  result.reserve(ALines.size());
  bool placed = false;
  for (size_t i = 0; i < ALines.size(); ++i) {
    if (!moved[i]) result.push_back(std::move(ALines[i]));
    if (i == static_cast<size_t>(anchor)) {
      // Behind the anchor line, or where it stood when it moved itself.
      for (std::string& t : taken) result.push_back(std::move(t));
      placed = true;
    }
  }
  if (!placed)
    for (std::string& t : taken) result.push_back(std::move(t));
  ALines.swap(result);
}

void TMorphexObj::DoLinesSwap() {
  if (LinesSwapLineNumbers1.List().empty() || LinesSwapLineNumbers2.List().empty()) return;
  if (!SetMode(tmLines)) return;
  SwapLines(Lines, LinesSwapLineNumbers1.List(), LinesSwapLineNumbers2.List());
}

void TMorphexObj::DoLinesSort() {
  if (LinesSortMode == 0 || !SetMode(tmLines)) return;
  if (LinesSortMode != 1 && LinesSortMode != 2) return;
  const bool descending = LinesSortMode == 2;
  const bool fromText = LinesSortFromActive && !LinesSortFrom.empty();
  if (LinesSortIgnoreWhitespace || fromText) {
    int32_t fromChar = 1;
    std::string from;
    int32_t number = 0;
    if (LinesSortFromActive && TryParseInt32(TrimSides(LinesSortFrom, true, true), number))
      fromChar = number;
    else if (LinesSortFromActive)
      from = LinesSortFrom;
    if (descending)
      SortStrArrayByKeyDesc(Lines, LinesSortIgnoreWhitespace, fromChar, from);
    else
      SortStrArrayByKey(Lines, LinesSortIgnoreWhitespace, fromChar, from);
    return;
  }
  if (descending)
    SortStrArrayDesc(Lines);
  else
    SortStrArray(Lines);
}

void TMorphexObj::DoLinesLineNumbers() {
  if (!SetMode(tmLines) || Lines.empty()) return;
  const uint64_t interval = LinesLineNumbersInterval < 2 ? 1 : static_cast<uint64_t>(LinesLineNumbersInterval);
  const int32_t width = DecimalDigits(Lines.size());
  const std::string blank(static_cast<size_t>(width) + 1, ' ');
  for (size_t i = 0; i < Lines.size(); ++i) {
    std::string& line = Lines[i];
    if ((i + 1) % interval == 0) {
      // The number wraps in 32 bits, as the start value does.
      const auto number = static_cast<int32_t>(static_cast<uint32_t>(i) + static_cast<uint32_t>(LinesLineNumbersStart));
      const std::string digits = std::to_string(number);
      std::string numbered;
      numbered.reserve(std::max<size_t>(digits.size(), static_cast<size_t>(width)) + 1 + line.size());
      numbered.append(digits.size() < static_cast<size_t>(width) ? static_cast<size_t>(width) - digits.size() : 0, ' ');
      numbered += digits;
      numbered += ' ';
      numbered += line;
      line.swap(numbered);
    } else {
      line.insert(0, blank);
    }
  }
}
