// KOBDocCSV: a table of text in memory, lines of fields. It reads delimited
// text (quote-aware for one-byte separators and a CR LF, CR or LF line
// separator, split plainly otherwise), writes it back, and changes chosen
// fields: find and replace, set, delete columns, trim, prepend, append,
// insert, change case, reorder columns and calculate.
//
// Columns and lines are 0-based indexes; only fields that exist are visited,
// so indexes outside the table choose nothing. Reading pads every line to
// the widest one; LoadFromText refuses a table that would hold more than
// kMaxCSVFields fields, or more than kMaxCSVFieldsPerByte per byte of text,
// and then appends nothing.
//
// A regular-expression search that the matcher stops (its work budget ran
// out) ends an operation: the optional AError receives the matcher's code,
// the field it was working on stays as it was and the remaining fields are
// not visited. A bad pattern matches nothing.
//
// One document is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/basic/KOBBasic.h"
#include "textengine/csv/KOBCSVTable.h"
#include "textengine/csv/KOBColumnSpecificationObj.h"
#include "textengine/textfiles/KOBTextFiles.h"

// Limits of one read table (after padding): a long line of separators must
// not multiply the text's memory.
inline constexpr uint64_t kMaxCSVFields = uint64_t{64} << 20;
inline constexpr uint64_t kMaxCSVFieldsPerByte = 16;

class TDocCSV {
 public:
  // The lines of fields, in the compact store of KOBCSVTable.
  TCSVTable Lines;
  int32_t StoredColumnCount = 0;
  int32_t StoredLineCount = 0;

  // Stored for whoever writes the document to a file.
  bool WriteBOM = false;
  TCodePageID Encoding = cpUTF8;
  std::string SeparatorLines = "\r\n";
  bool QuoteAllFields = false;
  bool ShortenedDataSetRead = false;
  bool ShortenedDataSetWrite = false;
  // Stored for a spreadsheet export that this system does not have.
  bool SpreadSheetExportDynamicCellFormat = false;
  bool SpreadSheetExportDynamicColumnWidth = false;

  TDocCSV();

  const std::string& SeparatorFields() const { return FSeparatorFields; }
  const std::string& QuoteChar() const { return FQuoteChar; }
  // Store a new value; "%TAB%" in any ASCII case stores one TAB.
  void SetSeparatorFields(const std::string& AValue);
  void SetQuoteChar(const std::string& AValue);
  bool QuoteOnlyIfNecessary() const { return !QuoteAllFields; }
  void SetQuoteOnlyIfNecessary(bool AValue) { QuoteAllFields = !AValue; }
  const TColumnSpecificationObj& SpreadSheetColumnSpecifications() const { return *FColumnSpecifications; }

  // Fields of the first line; 0 without lines.
  int32_t ColumnCount() const;
  int32_t LineCount() const;
  // Every line gets exactly AValue fields (a negative count is 0).
  void SetColumnCount(int32_t AValue);
  // Exactly AValue lines (a negative count is 0), each of StoredColumnCount
  // fields.
  void SetLineCount(int32_t AValue);

  void Clear();
  // Appends the lines, each padded to the table's width; a wider line widens
  // the table first. Expands shortened data sets when ShortenedDataSetRead.
  void AppendLines(const TStrArray2D& AData);
  void AppendLines(TCSVTable&& AData);
  // Reads AText and appends its lines. False, with nothing appended, when
  // the table would exceed the limits above.
  bool LoadFromText(const std::string& AText);
  std::string GetText() const;
  // GetText into AOut, reusing its buffer when the text fits.
  void GetTextInto(std::string& AOut) const;
  void ConvertShortenedLines(bool AExpand);

  // --- Field operations ------------------------------------------------------
  bool ReplaceInColumn(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex,
                       bool AWholeMatch, int32_t AColumn, int32_t* AError = nullptr);
  bool ReplaceInColumns(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex,
                        bool AWholeMatch, const TIntArray& AColumns, int32_t* AError = nullptr);
  bool ReplaceInAllColumns(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex,
                           bool AWholeMatch, int32_t* AError = nullptr);
  // Selection by lists alone: an empty list means all.
  bool ReplaceInFields(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex,
                       bool AWholeMatch, const TIntArray& AColumns, const TIntArray& ALines,
                       int32_t* AError = nullptr);
  bool ReplaceInSelection(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex,
                          bool AWholeMatch, const TIntArray& AColumns, const TIntArray& ALines, bool AAllColumns,
                          bool AAllLines, int32_t* AError = nullptr);

  bool SetFields(const std::string& AText, bool AAllColumns, const TIntArray& AColumns, const TIntArray& ALines,
                 bool AAllLines);
  bool SetEmptyFields(const std::string& AText, bool AAllColumns, const TIntArray& AColumns, const TIntArray& ALines,
                      bool AAllLines, bool AIncludeBlank);
  bool SetNonEmptyFields(const std::string& AText, bool AAllColumns, const TIntArray& AColumns,
                         const TIntArray& ALines, bool AAllLines, bool AIncludeBlank);

  // False when no listed column exists in any line.
  bool DeleteColumns(const TIntArray& AColumns);

  bool TrimAllFields();
  bool TrimLeftAllFields();
  bool TrimRightAllFields();
  bool TrimLeftFields(bool AAllColumns, bool AAllLines, const TIntArray& AColumns, const TIntArray& ALines);
  bool TrimRightFields(bool AAllColumns, bool AAllLines, const TIntArray& AColumns, const TIntArray& ALines);

  bool PrependToColumn(const std::string& AText, int32_t AColumn);
  bool PrependToColumns(const std::string& AText, const TIntArray& AColumns);
  bool PrependToFields(const std::string& AText, const TIntArray& AColumns, const TIntArray& ALines);
  bool PrependToAllFields(const std::string& AText);
  bool AppendToColumn(const std::string& AText, int32_t AColumn);
  bool AppendToColumns(const std::string& AText, const TIntArray& AColumns);
  bool AppendToFields(const std::string& AText, const TIntArray& AColumns, const TIntArray& ALines);
  bool AppendToAllFields(const std::string& AText);
  // Before UTF-8 character APosition (from 1; negative from the end, -1
  // appends); 0 or a position outside 1 .. length + 1 inserts nothing.
  bool InsertInFields(const std::string& AText, int32_t APosition, bool AAllColumns, const TIntArray& AColumns,
                      bool AAllLines, const TIntArray& ALines);

  bool ChangeCaseInFields(int32_t AMode, bool AAllColumns, const TIntArray& AColumns, bool AAllLines,
                          const TIntArray& ALines);
  bool ReorderColumns(bool ADropUnlisted, const TIntArray& AOrder);
  // AOperation 0 add, 1 subtract, 2 multiply, 3 divide (not by 0). A field
  // that reads as a number becomes the result in the general number form:
  // 15 significant digits, no trailing zeros, E20 / E-5 where an exponent is
  // needed, the system's decimal separator. A result that is not finite
  // leaves the field.
  bool CalculateInField(int32_t AOperation, int32_t AColumn, int32_t ALine, double AValue);
  bool CalculateInFields(int32_t AOperation, bool AAllColumns, double AValue, const TIntArray& AColumns,
                         bool AAllLines, const TIntArray& ALines);

 private:
  std::string FSeparatorFields;
  std::string FQuoteChar = "\"";
  std::unique_ptr<TColumnSpecificationObj> FColumnSpecifications;
};

// The general number form CalculateInField writes.
std::string CSVFloatToStr(double AValue);
