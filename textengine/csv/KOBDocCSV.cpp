/*
 * Keeps a table of text fields in memory, fills it from delimited text, edits chosen fields and
 * writes the table back as text. Reading builds a separate table, checks it against the size
 * limits and only then joins it to Lines through AppendLines. For field edits, VisitSelection,
 * VisitLists or VisitColumn walk Lines and give a callback a copy of a field, which VisitField
 * stores if it changed. A callback that returns false ends the walk, as the replace operations do
 * when the matcher stops. The separators and quote settings are read at the moment of loading or
 * writing, so they must be set before.
 */
#include "textengine/csv/KOBDocCSV.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/platform/FormatSettings.h"
#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprFuncs.h"
#include "foundation/textcase/KOBTextCaseFuncs.h"
#include "textengine/csv/KOBQuoteObj.h"

namespace {

// A list of indexes tested for membership; the lists come sorted from the
// engine, but any order is accepted.
class TIndexSet {
 public:
  // Sorts its own copy, because binary_search needs order; the caller's list stays as it was, and
  // duplicates or negative entries do no harm.
  explicit TIndexSet(const TIntArray& AList) : FList(AList) { std::sort(FList.begin(), FList.end()); }
  bool Has(size_t AIndex) const {
    // The range test comes first: an index above the int32 maximum would change its value in the
    // cast and could match a wrong entry.
    return AIndex <= static_cast<size_t>(std::numeric_limits<int32_t>::max()) &&
           std::binary_search(FList.begin(), FList.end(), static_cast<int32_t>(AIndex));
  }
  bool Empty() const { return FList.empty(); }

 private:
  TIntArray FList;
};

// Hands one field to AVisit as a string it may change; a changed value is
// stored back. False when AVisit asks to stop.
template <class F>
bool VisitField(TCSVTable& ATable, size_t ALine, size_t AField, std::string& AScratch, F& AVisit) {
  // The view points into the table, so the value is copied to the scratch string before the
  // callback changes it. The caller passes one scratch string for the whole walk, which lets its
  // buffer be reused from field to field.
  const std::string_view old = ATable.Field(ALine, AField);
  AScratch.assign(old);
  const bool goOn = AVisit(AScratch);
  // An unchanged field costs no write. The store happens before the stop is reported, so a
  // callback that changes a field and then returns false still has its change kept.
  if (std::string_view(AScratch) != ATable.Field(ALine, AField)) ATable.SetField(ALine, AField, AScratch);
  return goOn;
}

// Selection by flags and lists: (all lines or listed) and (all columns or
// listed). AVisit returns false to stop.
template <class F>
void VisitSelection(TCSVTable& ALines, bool AAllColumns, const TIntArray& AColumns, bool AAllLines,
                    const TIntArray& ALineList, F AVisit) {
  // With a flag set, its list is not consulted. With the flag clear, an empty list chooses
  // nothing, unlike in VisitLists.
  const TIndexSet columns(AColumns), lines(ALineList);
  std::string scratch;
  for (size_t l = 0; l < ALines.LineCount(); ++l) {
    if (!AAllLines && !lines.Has(l)) continue;
    // The width is asked line by line, since lines may differ in length. The return inside leaves
    // both loops, so a stop also skips the remaining lines.
    for (size_t c = 0; c < ALines.Width(l); ++c)
      if ((AAllColumns || columns.Has(c)) && !VisitField(ALines, l, c, scratch, AVisit)) return;
  }
}

// Selection by lists alone: an empty list chooses all.
template <class F>
void VisitLists(TCSVTable& ALines, const TIntArray& AColumns, const TIntArray& ALineList, F AVisit) {
  VisitSelection(ALines, AColumns.empty(), AColumns, ALineList.empty(), ALineList, AVisit);
}

// Returns whether at least one line has the column, not whether a field changed. A stop by the
// callback still gives true, as the column was found by then.
template <class F>
bool VisitColumn(TCSVTable& ALines, int32_t AColumn, F AVisit) {
  if (AColumn < 0) return false;
  const size_t c = static_cast<size_t>(AColumn);
  bool found = false;
  std::string scratch;
  for (size_t l = 0; l < ALines.LineCount(); ++l) {
    if (c >= ALines.Width(l)) continue;
    found = true;
    if (!VisitField(ALines, l, c, scratch, AVisit)) break;
  }
  return found;
}

// Blank means nothing but bytes up to 32, so spaces, TABs and line ends count, and an empty text
// is blank too. The unsigned type matters: as signed chars, UTF-8 bytes from 128 up would be
// negative and pass for blanks.
bool IsBlank(const std::string& AText) {
  for (unsigned char c : AText)
    if (c > 32) return false;
  return true;
}

// The replacement rule of the field operations; false when the matcher was
// stopped (the field then stays).
bool ReplaceField(std::string& AField, const std::string& AFind, const std::string& AReplace, bool ACaseSensitive,
                  bool ARegex, bool AWholeMatch, int32_t* AError) {
  int32_t error = 0;
  // A pattern runs with its own default modifiers.
  std::string result =
      SearchAndReplace(AField, AFind, AReplace, ACaseSensitive || ARegex, ARegex, AWholeMatch, true, &error);
  // AError is written only on a stop and is not reset on success, so a caller who wants to test it
  // must set it to 0 beforehand.
  if (error != 0) {
    if (AError) *AError = error;
    return false;
  }
  AField.swap(result);
  return true;
}

void InsertAtCharacter(std::string& AText, const std::string& AInsert, int32_t APosition) {
  if (AInsert.empty() || APosition == 0) return;
  // Counted in characters, not bytes, and held in 64 bits so that the sum below cannot overflow
  // for a position near the int32 minimum.
  const int64_t length = static_cast<int64_t>(UTF8Length(AText));
  // Turns a negative position into one counted from the start. For a field of 3 characters, -1
  // gives 3 - 1 + 2 = 4, which is after the last character; -4 gives 1, before the first; -5 gives
  // 0 and is rejected below.
  const int64_t p = APosition > 0 ? APosition : length + APosition + 2;
  if (p < 1 || p > length + 1) return;
  AText.insert(UTF8CharToBytePos(AText, static_cast<size_t>(p - 1)), AInsert);
}

}  // namespace

std::string CSVFloatToStr(double AValue) {
  // Negative zero compares equal to 0, so this assignment replaces it with positive zero.
  if (AValue == 0) AValue = 0;  // no "-0"
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15G", AValue);
  std::string s(buffer);
  // "1E+20" -> "1E20", "1E-05" -> "1E-5".
  const size_t e = s.find('E');
  if (e != std::string::npos) {
    std::string mantissa = s.substr(0, e), exponent = s.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      if (exponent[0] == '-') sign = "-";
      exponent.erase(0, 1);
    }
    // Drops the exponent's leading zeros: "05" becomes "5". An exponent of zeros alone becomes "0"
    // rather than an empty text.
    const size_t nz = exponent.find_first_not_of('0');
    exponent = nz == std::string::npos ? "0" : exponent.substr(nz);
    s = mantissa + "E" + sign + exponent;
  }
  // Done last, over the finished text: with a comma as the system's decimal separator, "2.5"
  // becomes "2,5".
  const char decimal = FormatSettings().DecimalSeparator;
  for (char& c : s)
    if (c == '.') c = decimal;
  return s;
}

// Where the comma is the decimal separator, fields are split at semicolons by default, so a number
// such as "2,5" stays one field and needs no quotes.
TDocCSV::TDocCSV()
    : FSeparatorFields(FormatSettings().DecimalSeparator == ',' ? ";" : ","),
      FColumnSpecifications(std::make_unique<TColumnSpecificationObj>()) {}

namespace {
// The upper-case copy serves the comparison only; a value that is not the TAB marker comes back
// with its case untouched.
std::string TabOr(const std::string& AValue) {
  std::string upper = AValue;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper == "%TAB%" ? std::string("\t") : AValue;
}
}  // namespace

void TDocCSV::SetSeparatorFields(const std::string& AValue) {
  if (AValue != FSeparatorFields) FSeparatorFields = TabOr(AValue);
}

void TDocCSV::SetQuoteChar(const std::string& AValue) {
  if (AValue != FQuoteChar) FQuoteChar = TabOr(AValue);
}

int32_t TDocCSV::ColumnCount() const { return Lines.Empty() ? 0 : static_cast<int32_t>(Lines.Width(0)); }
int32_t TDocCSV::LineCount() const { return static_cast<int32_t>(Lines.LineCount()); }

void TDocCSV::SetColumnCount(int32_t AValue) {
  AValue = std::max(AValue, 0);
  // Changes the lines that exist now. The count is stored as well, so that with no lines yet a
  // later SetLineCount still gives its lines this width.
  Lines.SetAllWidths(static_cast<size_t>(AValue));
  StoredColumnCount = AValue;
}

void TDocCSV::SetLineCount(int32_t AValue) {
  AValue = std::max(AValue, 0);
  Lines.SetLineCount(static_cast<size_t>(AValue));
  // Applies to the old lines as well as the new ones: each is cut or padded to StoredColumnCount,
  // so set the column count before the line count.
  Lines.SetAllWidths(static_cast<size_t>(std::max(StoredColumnCount, 0)));
  StoredLineCount = AValue;
}

void TDocCSV::Clear() { Lines.Clear(); }

void TDocCSV::AppendLines(const TStrArray2D& AData) { AppendLines(TCSVTable(AData)); }

void TDocCSV::AppendLines(TCSVTable&& AData) {
  size_t c = Lines.Empty() ? 0 : Lines.Width(0);
  // Must be read before AData is moved from below.
  const size_t w = AData.MaxWidth();
  // Widening comes before the append, so old and new lines end up equally wide. With a table 2
  // fields wide and new lines of up to 3, the old lines grow to 3 and the new ones are padded to
  // 3. Narrower data leaves the table's width alone.
  if (c < w) {
    SetColumnCount(static_cast<int32_t>(w));
    c = w;
  }
  Lines.Append(std::move(AData), c);
  // Runs over the whole table, not just the lines that were appended.
  if (ShortenedDataSetRead) ConvertShortenedLines(true);
}

bool TDocCSV::LoadFromText(const std::string& AText) {
  // The byte rule governs short texts: 100 bytes allow 1,600 fields. From 4 MiB of text on, 16 per
  // byte reaches the fixed maximum of 67,108,864, which then applies.
  const uint64_t byBytes = kMaxCSVFieldsPerByte * static_cast<uint64_t>(AText.size());
  const uint64_t limit = std::min(kMaxCSVFields, byBytes);
  // Lines stays untouched until both checks have passed, so a refusal needs no undoing.
  TCSVTable data;
  TQuoteObj reader(SeparatorLines, FSeparatorFields, FQuoteChar, QuoteAllFields);
  if (reader.CanUnquote()) {
    if (!reader.UnquoteLimited(AText, data, limit)) return false;
  } else {
    // Plain splitting; an empty separator keeps the whole text (line).
    TStrArray rows;
    Explode(rows, SeparatorLines, AText);
    uint64_t fields = 0;
    for (const std::string& row : rows) {
      // Drops rows that hold only spaces, TABs or other bytes up to 32. The quote-aware reader
      // differs here: it skips empty lines but keeps a line of spaces as a field.
      if (IsBlank(row)) continue;
      TStrArray parts;
      Explode(parts, FSeparatorFields, row);
      // Counted before the fields are added, so the table does not grow past the limit first.
      fields += parts.size();
      if (fields > limit) return false;
      data.AddLine();
      for (const std::string& part : parts) data.AddField(part);
    }
  }
  // The padded size: every line as wide as the widest, old lines included.
  const size_t w = std::max(Lines.Empty() ? 0 : Lines.Width(0), data.MaxWidth());
  // Few fields can still pad to many. Take 1,000 commas on one line and 999 lines of "a", with CR
  // LF ends: 3,999 bytes allow 63,984 fields and only 2,000 are read, but 1,000 lines padded to
  // 1,001 fields make 1,001,000, so the text is refused.
  const uint64_t total = static_cast<uint64_t>(Lines.LineCount() + data.LineCount()) * w;
  if (total > limit) return false;
  AppendLines(std::move(data));
  return true;
}

std::string TDocCSV::GetText() const {
  std::string text;
  GetTextInto(text);
  return text;
}

void TDocCSV::GetTextInto(std::string& AOut) const {
  // Unlike reading, writing needs no CanUnquote test: the writer has a fast path for one-byte
  // separators and a general one for the rest.
  TQuoteObj writer(SeparatorLines, FSeparatorFields, FQuoteChar, QuoteAllFields);
  writer.ShortenDataSets = ShortenedDataSetWrite;
  writer.QuoteInto(Lines, AOut);
}

void TDocCSV::ConvertShortenedLines(bool AExpand) {
  // Goes through plain arrays, as the conversion works on those; for a moment the data exists in
  // both forms.
  TStrArray2D lines = Lines.ToArray();
  ConvertShortenedDataSet(lines, AExpand);
  Lines = TCSVTable(lines);
}

// --- Find and replace ---------------------------------------------------------

bool TDocCSV::ReplaceInColumn(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex,
                              bool AWholeMatch, int32_t AColumn, int32_t* AError) {
  // True tells that the column exists, even if nothing matched or the matcher stopped; a stop
  // shows only in AError.
  return VisitColumn(Lines, AColumn, [&](std::string& f) {
    return ReplaceField(f, AFind, AReplace, ACaseSensitive, ARegex, AWholeMatch, AError);
  });
}

bool TDocCSV::ReplaceInColumns(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive,
                               bool ARegex, bool AWholeMatch, const TIntArray& AColumns, int32_t* AError) {
  // A local code is needed because AError may be null and is not cleared on success; without it, a
  // stop in one column would go unnoticed and the next would start.
  int32_t error = 0;
  for (int32_t c : AColumns) {
    // A column found in no line ends the work with false, but replacements made in the columns
    // before it remain.
    if (!ReplaceInColumn(AFind, AReplace, ACaseSensitive, ARegex, AWholeMatch, c, &error)) return false;
    if (error != 0) {
      if (AError) *AError = error;
      return true;
    }
  }
  return true;
}

bool TDocCSV::ReplaceInAllColumns(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive,
                                  bool ARegex, bool AWholeMatch, int32_t* AError) {
  TIntArray columns;
  for (int32_t c = 0; c < StoredColumnCount; ++c) columns.push_back(c);
  // Works column by column, whereas ReplaceInSelection goes line by line, so a stop by the matcher
  // leaves a different set of fields unvisited.
  return ReplaceInColumns(AFind, AReplace, ACaseSensitive, ARegex, AWholeMatch, columns, AError);
}

bool TDocCSV::ReplaceInFields(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex,
                              bool AWholeMatch, const TIntArray& AColumns, const TIntArray& ALines,
                              int32_t* AError) {
  // The result is true even after a stop, so AError is the only sign that fields were left out.
  VisitLists(Lines, AColumns, ALines, [&](std::string& f) {
    return ReplaceField(f, AFind, AReplace, ACaseSensitive, ARegex, AWholeMatch, AError);
  });
  return true;
}

bool TDocCSV::ReplaceInSelection(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive,
                                 bool ARegex, bool AWholeMatch, const TIntArray& AColumns, const TIntArray& ALines,
                                 bool AAllColumns, bool AAllLines, int32_t* AError) {
  VisitSelection(Lines, AAllColumns, AColumns, AAllLines, ALines, [&](std::string& f) {
    return ReplaceField(f, AFind, AReplace, ACaseSensitive, ARegex, AWholeMatch, AError);
  });
  return true;
}

// --- Setting fields -------------------------------------------------------------

bool TDocCSV::SetFields(const std::string& AText, bool AAllColumns, const TIntArray& AColumns, const TIntArray& ALines,
                        bool AAllLines) {
  VisitSelection(Lines, AAllColumns, AColumns, AAllLines, ALines, [&](std::string& f) {
    f = AText;
    return true;
  });
  return true;
}

bool TDocCSV::SetEmptyFields(const std::string& AText, bool AAllColumns, const TIntArray& AColumns,
                             const TIntArray& ALines, bool AAllLines, bool AIncludeBlank) {
  VisitSelection(Lines, AAllColumns, AColumns, AAllLines, ALines, [&](std::string& f) {
    // A field of two spaces is overwritten only with AIncludeBlank; a truly empty one is
    // overwritten either way.
    if (f.empty() || (AIncludeBlank && IsBlank(f))) f = AText;
    return true;
  });
  return true;
}

bool TDocCSV::SetNonEmptyFields(const std::string& AText, bool AAllColumns, const TIntArray& AColumns,
                                const TIntArray& ALines, bool AAllLines, bool AIncludeBlank) {
  VisitSelection(Lines, AAllColumns, AColumns, AAllLines, ALines, [&](std::string& f) {
    // AIncludeBlank here counts a field of spaces as filled, so it is overwritten; without the
    // flag it is left alone. A truly empty field is skipped either way.
    if (!f.empty() && (AIncludeBlank || !IsBlank(f))) f = AText;
    return true;
  });
  return true;
}

// --- Deleting and trimming --------------------------------------------------------

bool TDocCSV::DeleteColumns(const TIntArray& AColumns) {
  TIntArray sorted(AColumns);
  std::sort(sorted.begin(), sorted.end());
  // From the highest down, each position erased in turn, as the list says.
  std::vector<size_t> positions;
  // Going down keeps the remaining positions valid: for columns 1 and 3, erasing 1 first would
  // move column 3 to position 2. Negative entries are dropped before the cast, and duplicates are
  // passed on as they are.
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
    if (*it >= 0) positions.push_back(static_cast<size_t>(*it));
  return Lines.EraseInTurn(positions);
}

namespace {
// Adapts a change that has no result to the walk's callback: both flags are set, the empty lists
// are ignored, and the constant true keeps the walk from stopping early.
template <class F>
bool EveryField(TCSVTable& ALines, F AChange) {
  VisitSelection(ALines, true, {}, true, {}, [&AChange](std::string& f) {
    AChange(f);
    return true;
  });
  return true;
}
}  // namespace

bool TDocCSV::TrimAllFields() {
  return EveryField(Lines, [](std::string& f) { f = TrimSides(f, true, true); });
}
bool TDocCSV::TrimLeftAllFields() {
  return EveryField(Lines, [](std::string& f) { f = TrimSides(f, true, false); });
}
bool TDocCSV::TrimRightAllFields() {
  return EveryField(Lines, [](std::string& f) { f = TrimSides(f, false, true); });
}

bool TDocCSV::TrimLeftFields(bool AAllColumns, bool AAllLines, const TIntArray& AColumns, const TIntArray& ALines) {
  VisitSelection(Lines, AAllColumns, AColumns, AAllLines, ALines, [](std::string& f) {
    f = TrimSides(f, true, false);
    return true;
  });
  return true;
}

bool TDocCSV::TrimRightFields(bool AAllColumns, bool AAllLines, const TIntArray& AColumns, const TIntArray& ALines) {
  VisitSelection(Lines, AAllColumns, AColumns, AAllLines, ALines, [](std::string& f) {
    f = TrimSides(f, false, true);
    return true;
  });
  return true;
}

// --- Adding text --------------------------------------------------------------------

bool TDocCSV::PrependToColumn(const std::string& AText, int32_t AColumn) {
  return VisitColumn(Lines, AColumn, [&](std::string& f) {
    f.insert(0, AText);
    return true;
  });
}

bool TDocCSV::PrependToColumns(const std::string& AText, const TIntArray& AColumns) {
  bool all = true;
  // The call stands before "&& all" so that it runs even after a column was missing; the other way
  // round, the first missing column would skip the rest. A column listed twice gets the text
  // twice.
  for (int32_t c : AColumns) all = PrependToColumn(AText, c) && all;
  return all;
}

bool TDocCSV::PrependToFields(const std::string& AText, const TIntArray& AColumns, const TIntArray& ALines) {
  // Here a repeated index has no extra effect, since the lists are only tested for membership and
  // each chosen field is visited once.
  VisitLists(Lines, AColumns, ALines, [&](std::string& f) {
    f.insert(0, AText);
    return true;
  });
  return true;
}

bool TDocCSV::PrependToAllFields(const std::string& AText) {
  return EveryField(Lines, [&](std::string& f) { f.insert(0, AText); });
}

bool TDocCSV::AppendToColumn(const std::string& AText, int32_t AColumn) {
  return VisitColumn(Lines, AColumn, [&](std::string& f) {
    f += AText;
    return true;
  });
}

bool TDocCSV::AppendToColumns(const std::string& AText, const TIntArray& AColumns) {
  bool all = true;
  // As in PrependToColumns, the call comes first so that a missing column does not keep later ones
  // from being changed.
  for (int32_t c : AColumns) all = AppendToColumn(AText, c) && all;
  return all;
}

bool TDocCSV::AppendToFields(const std::string& AText, const TIntArray& AColumns, const TIntArray& ALines) {
  VisitLists(Lines, AColumns, ALines, [&](std::string& f) {
    f += AText;
    return true;
  });
  return true;
}

bool TDocCSV::AppendToAllFields(const std::string& AText) {
  return EveryField(Lines, [&](std::string& f) { f += AText; });
}

bool TDocCSV::InsertInFields(const std::string& AText, int32_t APosition, bool AAllColumns, const TIntArray& AColumns,
                             bool AAllLines, const TIntArray& ALines) {
  // Nothing could change in these cases, so the walk over the table is saved.
  if (AText.empty() || APosition == 0) return true;
  VisitSelection(Lines, AAllColumns, AColumns, AAllLines, ALines, [&](std::string& f) {
    // The position is resolved against each field's own length: position 3 appends to "ab" but
    // leaves "a" as it is, because 3 lies beyond its length + 1.
    InsertAtCharacter(f, AText, APosition);
    return true;
  });
  return true;
}

// --- Other --------------------------------------------------------------------------

bool TDocCSV::ChangeCaseInFields(int32_t AMode, bool AAllColumns, const TIntArray& AColumns, bool AAllLines,
                                 const TIntArray& ALines) {
  VisitSelection(Lines, AAllColumns, AColumns, AAllLines, ALines, [&](std::string& f) {
    f = ChangeCase(f, AMode);
    return true;
  });
  return true;
}

bool TDocCSV::ReorderColumns(bool ADropUnlisted, const TIntArray& AOrder) {
  // An empty order is refused before the table is converted, so Lines stays as it was.
  if (AOrder.empty()) return false;
  Lines = TCSVTable(ReorderStrArray2DColumns(Lines.ToArray(), AOrder, ADropUnlisted));
  return true;
}

namespace {
void Calculate(std::string& AField, int32_t AOperation, double AValue) {
  double v = 0;
  // Text that does not read as a number, such as a heading, is left alone, so whole columns can be
  // calculated with their first line included.
  if (!TryParseFloat(AField, v)) return;
  double r;
  switch (AOperation) {
    case 0: r = v + AValue; break;
    case 1: r = v - AValue; break;
    case 2: r = v * AValue; break;
    case 3:
      // Returns before dividing, so the field keeps its text; an unknown operation below does the
      // same.
      if (AValue == 0) return;
      r = v / AValue;
      break;
    default: return;
  }
  // A product such as 1E308 * 10 overflows to infinity and is not written. A finite result is
  // always rewritten in the general form, so adding 0 can still change the text, as from "1.50" to
  // "1.5" where the point is the decimal separator.
  if (std::isfinite(r)) AField = CSVFloatToStr(r);
}
}  // namespace

bool TDocCSV::CalculateInField(int32_t AOperation, int32_t AColumn, int32_t ALine, double AValue) {
  // The sign tests must precede the casts, since a negative index would become a huge unsigned
  // one.
  if (AColumn < 0 || ALine < 0 || static_cast<size_t>(ALine) >= Lines.LineCount()) return false;
  const size_t l = static_cast<size_t>(ALine), c = static_cast<size_t>(AColumn);
  if (c >= Lines.Width(l)) return false;
  std::string field(Lines.Field(l, c));
  Calculate(field, AOperation, AValue);
  Lines.SetField(l, c, field);
  // True means that the field exists; it is also returned when the field was not a number or the
  // operation left it unchanged.
  return true;
}

bool TDocCSV::CalculateInFields(int32_t AOperation, bool AAllColumns, double AValue, const TIntArray& AColumns,
                                bool AAllLines, const TIntArray& ALines) {
  VisitSelection(Lines, AAllColumns, AColumns, AAllLines, ALines, [&](std::string& f) {
    Calculate(f, AOperation, AValue);
    return true;
  });
  return true;
}
