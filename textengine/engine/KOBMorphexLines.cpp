// The line families of the engine: changes of chosen lines and of the set of
// lines, on the lines representation (cut at the read line break, joined
// with the write line break).
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/LargeBuffers.h"
#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprFuncs.h"
#include "foundation/textcase/KOBTextCaseFuncs.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

using TLinePieces = std::vector<TMorphexLinePiece>;

// Removes the items marked in ADelete in one pass: deleting one line at a
// time costs the rest of the array each time.
template <class T>
void CompactItems(std::vector<T>& AItems, const std::vector<char>& ADelete) {
  size_t w = 0;
  for (size_t r = 0; r < AItems.size(); ++r) {
    if (ADelete[r]) continue;
    if (w != r) AItems[w] = std::move(AItems[r]);
    ++w;
  }
  AItems.resize(w);
}

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// Trims bytes of value 32 and below off a piece: no byte moves.
void TrimPiece(std::string_view ABuffer, TMorphexLinePiece& APiece, bool ALeft, bool ARight) {
  if (ARight)
    while (APiece.Length > 0 && IsBlankByte(ABuffer[APiece.Offset + APiece.Length - 1])) --APiece.Length;
  if (ALeft)
    while (APiece.Length > 0 && IsBlankByte(ABuffer[APiece.Offset])) ++APiece.Offset, --APiece.Length;
}

// Marks in ADelete each line of [ABegin, AEnd) that equals a line before it
// in that range; ALineAt(i) gives line i.
template <class LineAt>
void MarkRepeatedLines(const LineAt& ALineAt, size_t ABegin, size_t AEnd, std::vector<char>& ADelete) {
  constexpr size_t kPairwiseUpTo = 16;  // a short range compares pairwise
  if (AEnd - ABegin <= kPairwiseUpTo) {
    for (size_t i = ABegin + 1; i < AEnd; ++i)
      for (size_t j = ABegin; j < i && !ADelete[i]; ++j) ADelete[i] = !ADelete[j] && ALineAt(j) == ALineAt(i);
    return;
  }
  std::unordered_set<std::string_view> seen;
  seen.reserve(AEnd - ABegin);
  for (size_t i = ABegin; i < AEnd; ++i) ADelete[i] = !seen.insert(ALineAt(i)).second;
}

bool IsBlank(std::string_view ALine) { return std::all_of(ALine.begin(), ALine.end(), IsBlankByte); }

// UTF8UpperCase into a buffer used again for each line; ASCII text (the
// common case) maps letter by letter as UTF8UpperCase maps it.
void UpperCaseInto(std::string& AOut, std::string_view AText) {
  if (!IsASCII(AText)) {
    AOut = UTF8UpperCase(AText);
    return;
  }
  AOut.assign(AText);
  for (char& c : AOut)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

// A new set of lines written into one buffer: append a line's bytes to
// Buffer, then EndLine. Each line is followed by AGap (the write break), so
// that the lines, unless a later step moves them, are joined where they are.
struct TPieceWriter {
  TPieceWriter(size_t ABytes, size_t ALines, std::string AGap) : Gap(std::move(AGap)) {
    ReserveTextBuffer(Buffer, ABytes + ALines * Gap.size());
    Pieces.reserve(ALines);
    AdviseLargeBuffer(Pieces.data(), ALines * sizeof(TMorphexLinePiece));
  }
  void EndLine() {
    // Growth past the estimate keeps the huge-page request.
    if (Pieces.size() == Pieces.capacity()) ReserveGrowing(Pieces, Pieces.size() + 1);
    Pieces.push_back({Start, Buffer.size() - Start});
    Buffer += Gap;
    Start = Buffer.size();
  }
  void Line(std::string_view AText) {
    Buffer += AText;
    EndLine();
  }
  std::string Gap;
  std::string Buffer;
  TLinePieces Pieces;
  size_t Start = 0;
};

// The items placed in AOrder's order (AOrder[k] goes to place k).
template <class T>
void Permute(std::vector<T>& AItems, const std::vector<size_t>& AOrder) {
  std::vector<T> placed;
  placed.reserve(AItems.size());
  AdviseLargeBuffer(placed.data(), AItems.size() * sizeof(T));
  for (size_t from : AOrder) placed.push_back(AItems[from]);
  AItems.swap(placed);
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

template <class T>
void SwapItems(std::vector<T>& ALines, const TIntArray& AList1, const TIntArray& AList2) {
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
  std::vector<T> taken;
  for (size_t i = pairs; i < longer.size(); ++i) {
    const int32_t k = longer[i];
    if (!inside(k) || moved[static_cast<size_t>(k)]) continue;
    moved[static_cast<size_t>(k)] = 1;
    taken.push_back(std::move(ALines[static_cast<size_t>(k)]));
  }
  std::vector<T> result;
  result.reserve(ALines.size());
  bool placed = false;
  for (size_t i = 0; i < ALines.size(); ++i) {
    if (!moved[i]) result.push_back(std::move(ALines[i]));
    if (i == static_cast<size_t>(anchor)) {
      // Behind the anchor line, or where it stood when it moved itself.
      for (T& t : taken) result.push_back(std::move(t));
      placed = true;
    }
  }
  if (!placed)
    for (T& t : taken) result.push_back(std::move(t));
  ALines.swap(result);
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
  EnterLineViews();
  const bool cs = LinesReplaceInLinesCaseSensitive, rx = LinesReplaceInLinesRegEx;
  const size_t n = FLinePieces.size();
  std::vector<char> chosen;
  if (LinesReplaceInLinesLinesOn && LinesReplaceInLinesLinesAll) {
    chosen.assign(n, 1);
  } else {
    // The content test sees the lines before any replacement.
    ChooseLines(chosen, LinesReplaceInLinesLinesOn, list, LinesReplaceInLinesContainingTextOn, contentSearch,
                LinesReplaceInLinesContainingTextCaseSensitive, LinesReplaceInLinesContainingTextRegEx,
                LinesReplaceInLinesContainingTextMatchWholeLine);
  }
  if (Stopped()) return EndLineFamily();
  // The lines are written anew into one buffer; a chosen line is replaced
  // in a string used again for each.
  TPieceWriter out(FLineBuffer.size() + FLineBuffer.size() / 8, n, GetWriteLineBreakString());
  std::string line;
  // A pattern is compiled once for all lines.
  std::optional<TRegExprReplacer> pattern;
  if (rx) pattern.emplace(search, LinesReplaceInLinesReplaceWith, cs, true);
  for (size_t i = 0; i < n; ++i) {
    const std::string_view text = PieceText(FLinePieces[i]);
    if (!chosen[i]) {
      out.Line(text);
      continue;
    }
    line.assign(text);
    if (pattern) {
      int32_t error = 0;
      pattern->ReplaceInPlace(line, &error);
      NoteStop(error);
    } else {
      ReplaceIn(line, search, LinesReplaceInLinesReplaceWith, cs, rx, true);
    }
    if (Stopped()) return EndLineFamily();
    out.Line(line);
  }
  FLineBuffer.swap(out.Buffer);
  FLinePieces.swap(out.Pieces);
  EndLineFamily();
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
  EnterLineViews();
  const std::string_view buffer(FLineBuffer);
  if (LinesTrimLeftAllLines && LinesTrimRightAllLines) {
    for (TLinePiece& p : FLinePieces) TrimPiece(buffer, p, true, true);
    EndLineFamily();
    return;
  }
  const auto trim = [&](bool AAll, const TIntArray& AList, bool ALeft) {
    if (AAll) {
      for (TLinePiece& p : FLinePieces) TrimPiece(buffer, p, ALeft, !ALeft);
      return;
    }
    for (int32_t i : AList)
      if (i >= 0 && static_cast<size_t>(i) < FLinePieces.size())
        TrimPiece(buffer, FLinePieces[static_cast<size_t>(i)], ALeft, !ALeft);
  };
  trim(LinesTrimLeftAllLines, LinesTrimLeftLineNumbers.List(), true);
  trim(LinesTrimRightAllLines, LinesTrimRightLineNumbers.List(), false);
  EndLineFamily();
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
  EnterLineViews();
  TLinePieces& lines = FLinePieces;
  const auto at = [this](size_t i) { return PieceText(FLinePieces[i]); };
  std::vector<char> del;

  // 1. By number, counted from 1; End counts from the last line.
  const TIntArray& begin = LinesDeleteLinesLineNumbersBegin.List();
  const TIntArray& end = LinesDeleteLinesLineNumbersEnd.List();
  const int32_t after = LinesDeleteLinesLineNumbersAfter;
  if (LinesDeleteLinesLineNumbersOn && (!begin.empty() || !end.empty() || after > 0)) {
    const int64_t n = static_cast<int64_t>(lines.size());
    if (after > 0 && after < n) lines.resize(static_cast<size_t>(after));
    del.assign(lines.size(), 0);
    const auto mark = [&](int64_t k) {
      if (k >= 1 && k <= static_cast<int64_t>(lines.size())) del[static_cast<size_t>(k - 1)] = 1;
    };
    for (int32_t k : begin) mark(k);
    for (int32_t v : end) mark(n - v + 1);
    CompactItems(lines, del);
  }

  // 2. By content boundaries: the first line holding the text stays.
  if (LinesDeleteLinesContentOn) {
    if (!LinesDeleteLinesContentBefore.empty()) {
      const int32_t i = IndexOfPieceContaining(LinesDeleteLinesContentBefore);
      if (i > 0) lines.erase(lines.begin(), lines.begin() + i);
    }
    if (!LinesDeleteLinesContentAfter.empty()) {
      const int32_t i = IndexOfPieceContaining(LinesDeleteLinesContentAfter);
      if (i >= 0) lines.resize(static_cast<size_t>(i) + 1);
    }
  }

  // 3. Empty and blank lines.
  if (LinesDeleteLinesEmpty || LinesDeleteLinesWhitespace) {
    del.assign(lines.size(), 0);
    for (size_t i = 0; i < lines.size(); ++i)
      del[i] = lines[i].Length == 0 ? LinesDeleteLinesEmpty : LinesDeleteLinesWhitespace && IsBlank(at(i));
    CompactItems(lines, del);
  }

  // 4. By length in characters; a negative bound is off.
  const int32_t more = LinesDeleteLinesLengthMoreCharsThan, less = LinesDeleteLinesLengthLessCharsThan;
  if (LinesDeleteLinesLengthOn && (more >= 0 || less >= 0)) {
    del.assign(lines.size(), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
      const int64_t length = static_cast<int64_t>(UTF8Length(at(i)));
      del[i] = (more >= 0 && length > more) || (less >= 0 && length < less);
    }
    CompactItems(lines, del);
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
    del.assign(lines.size(), 0);
    std::string upperLine;
    for (size_t i = lines.size(); i-- > 0;) {
      if (upper) UpperCaseInto(upperLine, at(i));
      const std::string_view line = upper ? std::string_view(upperLine) : at(i);
      bool match = false;
      for (const std::string& s : searches) {
        if (s.empty()) continue;
        int32_t error = 0;
        if (rx) {
          match = whole     ? RegExprMatchesWhole(line, s, &error)
                  : atBegin ? RegExprFirstPos(line, s, &error) == 1
                            : RegExprMatches(line, s, &error);
        } else {
          match = whole ? line == s : atBegin ? StartsWith(line, s) : line.find(s) != std::string_view::npos;
        }
        if (NoteStop(error)) return EndLineFamily();
        if (match) break;
      }
      del[i] = match != LinesDeleteLinesContainingTextReverse;
    }
    CompactItems(lines, del);
  }

  // 6. Repeated lines.
  if (LinesDeleteLinesDouble) {
    // A short list keeps its order; a long one is sorted first. Every exact
    // duplicate goes in both cases (the sort orders by upper-case forms, so
    // two exact copies may end up apart), and the sorted order stays.
    del.assign(lines.size(), 0);
    if (lines.size() >= 75) {
      std::vector<std::string_view> texts(lines.size());
      for (size_t i = 0; i < lines.size(); ++i) texts[i] = at(i);
      std::vector<size_t> order;
      std::vector<char> sameAsBefore;
      SortOrderOfTexts(order, texts, false, 0, std::string(), false, &sameAsBefore);
      Permute(lines, order);
      // Exact copies have the same upper-case form, so after the sort they
      // lie in one run of lines that are equal but for case: each run is
      // searched on its own, and no set of all lines is built.
      for (size_t first = 0; first < lines.size();) {
        size_t last = first + 1;
        while (last < lines.size() && sameAsBefore[last]) ++last;
        MarkRepeatedLines(at, first, last, del);
        first = last;
      }
    } else {
      MarkRepeatedLines(at, 0, lines.size(), del);
    }
    CompactItems(lines, del);
  }
  EndLineFamily();
}

void TMorphexObj::DoLinesLineBreaks() {
  const int32_t width = LinesLineBreaksInsertAfter;
  if (!LinesLineBreaksRemove && !(LinesLineBreaksInsert && width > 0)) return;
  EnterLineViews();
  if (LinesLineBreaksRemove) {
    const std::string between = LinesLineBreaksRemoveReplaceWithSpace ? " " : "";
    const size_t n = FLinePieces.size();
    size_t total = n == 0 ? 0 : between.size() * (n - 1);
    for (const TLinePiece& p : FLinePieces) total += p.Length;
    if (JoinInPlace(between, total)) {
      // The one line stays where it was joined; a single line at the start
      // of the buffer leaves the views in place without a break behind it.
      FLinePieces.assign(1, TLinePiece{0, total});
    } else {
      TPieceWriter joined(total, 1, GetWriteLineBreakString());
      for (size_t i = 0; i < n; ++i) {
        if (i) joined.Buffer += between;
        joined.Buffer += PieceText(FLinePieces[i]);
      }
      joined.EndLine();
      FLineBuffer.swap(joined.Buffer);
      FLinePieces.swap(joined.Pieces);
    }
  }
  if (LinesLineBreaksInsert && width > 0) {
    // As WordWrapLines: a line that fits and holds no CR LF stays; any other
    // is wrapped, its pieces joined with CR LF and cut again as SplitLines
    // cuts: at every CR LF when there are two pieces or more (the pieces are
    // trimmed, so no CR LF forms across a joint), else the one piece at CR
    // LF, LF or CR, whichever it holds first in that order.
    const TByteSet breakChars = ByteSetOf(" -");
    const size_t n = FLinePieces.size();
    TPieceWriter out(FLineBuffer.size() + FLineBuffer.size() / static_cast<size_t>(width) * 2 + 2,
                     n + FLineBuffer.size() / static_cast<size_t>(width) + 1, GetWriteLineBreakString());
    const auto cutAt = [&out](std::string_view AText, std::string_view ACut) {
      size_t start = 0;
      for (size_t p; (p = AText.find(ACut, start)) != std::string_view::npos; start = p + ACut.size())
        out.Line(AText.substr(start, p - start));
      out.Line(AText.substr(start));
    };
    for (size_t i = 0; i < n; ++i) {
      const std::string_view line = PieceText(FLinePieces[i]);
      if (UTF8Length(line) <= static_cast<size_t>(width) && line.find("\r\n") == std::string_view::npos) {
        out.Line(line);
        continue;
      }
      size_t pieces = 0;
      std::string_view first;
      ForEachWrappedPiece(line, width, breakChars, [&](std::string_view APiece) {
        if (++pieces == 1) {
          first = APiece;
          return;
        }
        if (pieces == 2) cutAt(first, "\r\n");
        cutAt(APiece, "\r\n");
      });
      if (pieces == 0) out.Line({});
      if (pieces == 1)
        cutAt(first, first.find("\r\n") != std::string_view::npos ? "\r\n"
                     : first.find('\n') != std::string_view::npos  ? "\n"
                                                                   : "\r");
    }
    FLineBuffer.swap(out.Buffer);
    FLinePieces.swap(out.Pieces);
  }
  EndLineFamily();
}

void SwapLines(TStrArray& ALines, const TIntArray& AList1, const TIntArray& AList2) {
  SwapItems(ALines, AList1, AList2);
}

void TMorphexObj::DoLinesSwap() {
  if (LinesSwapLineNumbers1.List().empty() || LinesSwapLineNumbers2.List().empty()) return;
  EnterLineViews();
  SwapItems(FLinePieces, LinesSwapLineNumbers1.List(), LinesSwapLineNumbers2.List());
  EndLineFamily();
}

void TMorphexObj::DoLinesSort() {
  if (LinesSortMode == 0) return;
  EnterLineViews();
  if (LinesSortMode != 1 && LinesSortMode != 2) return EndLineFamily();
  const bool descending = LinesSortMode == 2;
  const bool fromText = LinesSortFromActive && !LinesSortFrom.empty();
  // The keys of SortStrArray, or of SortStrArrayByKey.
  bool trim = false;
  int32_t fromChar = 0;
  std::string from;
  if (LinesSortIgnoreWhitespace || fromText) {
    trim = LinesSortIgnoreWhitespace;
    fromChar = 1;
    int32_t number = 0;
    if (LinesSortFromActive && TryParseInt32(TrimSides(LinesSortFrom, true, true), number))
      fromChar = number;
    else if (LinesSortFromActive)
      from = LinesSortFrom;
  }
  // The pieces are sorted; the text stays where it is.
  std::vector<std::string_view> texts(FLinePieces.size());
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = PieceText(FLinePieces[i]);
  std::vector<size_t> order;
  SortOrderOfTexts(order, texts, trim, fromChar, from, descending);
  Permute(FLinePieces, order);
  EndLineFamily();
}

void TMorphexObj::DoLinesLineNumbers() {
  EnterLineViews();
  const size_t n = FLinePieces.size();
  if (n == 0) return EndLineFamily();
  const uint64_t interval = LinesLineNumbersInterval < 2 ? 1 : static_cast<uint64_t>(LinesLineNumbersInterval);
  const auto width = static_cast<size_t>(DecimalDigits(n));
  const std::string blank(width + 1, ' ');
  // Every line gets a prefix: the lines are written anew into one buffer.
  TPieceWriter out(FLineBuffer.size() + n * (std::max<size_t>(width, 11) + 1), n, GetWriteLineBreakString());
  char digits[16];
  for (size_t i = 0; i < n; ++i) {
    if ((i + 1) % interval == 0) {
      // The number wraps in 32 bits, as the start value does.
      const auto number = static_cast<int32_t>(static_cast<uint32_t>(i) + static_cast<uint32_t>(LinesLineNumbersStart));
      const int length = std::snprintf(digits, sizeof digits, "%d", number);
      const auto used = static_cast<size_t>(length);
      if (used < width) out.Buffer.append(width - used, ' ');
      out.Buffer.append(digits, used);
      out.Buffer += ' ';
    } else {
      out.Buffer += blank;
    }
    out.Line(PieceText(FLinePieces[i]));
  }
  FLineBuffer.swap(out.Buffer);
  FLinePieces.swap(out.Pieces);
  EndLineFamily();
}
