// KOBBasic: the lowest layer of the library — array types, conversions, splitting,
// placeholders, replacing, sizes, file-name parts, paths, time stamps, array
// operations, number lists and text operations.
//
// Texts are UTF-8 byte strings; positions and lengths count bytes unless a
// function says it counts characters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Array types
// ---------------------------------------------------------------------------
using TStrArray = std::vector<std::string>;
using TStrArray2D = std::vector<TStrArray>;
using TIntArray = std::vector<int32_t>;
using TIntArray2D = std::vector<TIntArray>;
using TBooleanArray = std::vector<bool>;
using TBooleanArray2D = std::vector<TBooleanArray>;
using TInt64Array = std::vector<int64_t>;

struct TIntIntRec {
  int32_t First = 0;
  int32_t Second = 0;
  bool operator==(const TIntIntRec&) const = default;
};
using TIntIntArray = std::vector<TIntIntRec>;

// ---------------------------------------------------------------------------
// Enumerations. Stored as 32-bit values; a value read from a file may lie
// outside the named list, so they are plain enums over int32_t.
// ---------------------------------------------------------------------------
enum TSizeType : int32_t {
  sizeTypeBestUnit = 0,
  sizeTypeByte = 1,
  sizeTypeKB = 2,
  sizeTypeMB = 3,
  sizeTypeGB = 4,
  sizeTypeTB = 5
};

enum TAlwaysNeverAskOption : int32_t { anaOptAlways = 0, anaOptNever = 1, anaOptAsk = 2 };

enum TAlignmentVertical : int32_t { tavTop = 0, tavCenter = 1, tavBottom = 2 };

// ===========================================================================
// Conversions, splitting and the binary-content test
// ===========================================================================

#include <bitset>
#include <string_view>

// A set of byte values (delimiters, characters to trim, break characters).
using TByteSet = std::bitset<256>;
// The set of the bytes of `bytes`: ByteSetOf(",;").
TByteSet ByteSetOf(std::string_view bytes);
// The value of a hexadecimal digit ('0'-'9', 'A'-'F', 'a'-'f'); -1 for every
// other byte.
int HexDigitValue(char AByte);

// Reads a decimal number written with ',' or '.' as decimal separator
// (surrounding bytes <= 32 ignored; only the first separator of the other kind
// is taken as the system's one). Sign, digits and an exponent are accepted;
// no thousands separators, no hexadecimal, no "inf"/"nan". A number beyond the
// range of double fails. On failure AValue is 0.
bool TryParseFloat(std::string_view AText, double& AValue);
// A signed 32-bit decimal integer: an optional sign and digits, nothing else
// (no blanks, no hexadecimal); false when out of range.
bool TryParseInt32(std::string_view AText, int32_t& AValue);

int32_t BoolToInt(bool AValue);
// "1" or "0": the form in which booleans are written to settings files.
std::string BoolToIntStr(bool AValue);

// "BestUnit", "Byte", "KB", "MB", "GB", "TB"; "" for any other value.
std::string SizeTypeToStr(TSizeType ASizeType);
// The size type whose text form equals AText exactly (case-sensitive,
// untrimmed); ADefault otherwise.
TSizeType StrToSizeType(std::string_view AText, TSizeType ADefault);

// The split functions append to the array passed in; callers pass it empty,
// so that the length returned is the number of parts.
//
// Parts of AText between non-overlapping occurrences of ADelimiter, found from
// left to right. Consecutive delimiters give empty parts; an empty text gives
// one empty part; an empty delimiter gives one part holding the whole text.
// Returns the length of AParts afterwards.
int32_t Explode(TStrArray& AParts, std::string_view ADelimiter, std::string_view AText);

// Splits at CR LF if the text holds one (lone CR or LF then stay inside the
// lines), else at LF, else at CR. A text without a line break is one line.
// Returns the length of ALines afterwards.
int32_t SplitLines(TStrArray& ALines, std::string_view AText);

// Splits at every byte in ADelimiters; delimiters are not kept.
// Returns the length of AParts afterwards.
int32_t ExplodeAtChars(TStrArray& AParts, const TByteSet& ADelimiters, std::string_view AText);

// Appends the trimmed parts that are signed 32-bit decimal integers (optional
// sign); other parts are skipped. Returns how many were appended.
int32_t ExplodeToIntArray(TIntArray& AValues, std::string_view ADelimiter, std::string_view AText);

// Appends one row per part of AText at ARowDelimiter, each split at
// AColDelimiter into untrimmed cells.
void ExplodeTo2D(TStrArray2D& ATable, std::string_view AText, std::string_view ARowDelimiter,
                 std::string_view AColDelimiter);

// True when AText holds a byte below 32 other than tab, LF, VT, FF, CR,
// 21 (NL) and 26 (SUB).
bool TextIsBinary(std::string_view AText);


// ===========================================================================
// File-name placeholders
// ===========================================================================

#include <string_view>

#include "foundation/platform/DateTime.h"

// A file's dates and size, carried by the conversion engine for its content
// placeholders (suffixes "-c", "-m", "-a").
struct TFileDateSizeRec {
  bool Flag = false;
  TDateTime Created = 0;
  TDateTime Modified = 0;
  TDateTime Accessed = 0;
  TDateTime Date4 = 0;  // read by nothing
  int64_t Size = 0;
};

// Every placeholder begins and ends with '%'; all other bytes are kept.
//
// Date and time of ADateTime: %YY% %JJ% (two-digit year), %YYYY% %JJJJ%,
// %MM% %M% (month), %DD% %D% %TT% %T% (day), %HH% %H%, %II% %I% (minute),
// %SS% %S%, %DATE% (yyyy-mm-dd), %TIME% (hh-nn-ss), %DD.MM.YYYY%,
// %YYYY-MM-DD%, %HH-MM-SS%, %HH-MM%, and, unless AFileNameMode, %HH:MM:SS%
// and %HH:MM% (no file name may hold ':'). Letters in any case.
std::string ReplaceDatePlaceholders(std::string_view AText, bool AFileNameMode,
                                    TDateTime ADateTime);
// The same placeholders with ASuffix before the closing '%' ('%yyyy-m%').
std::string ReplaceDatePlaceholdersWithSuffix(std::string_view AText, std::string_view ASuffix,
                                              bool AFileNameMode, TDateTime ADateTime);
// Parts of the source path AFilePath, in any case: %filepath% %dateipfad%,
// %filename% %dateiname% (name with extension), %name%, %ext%, %path% %pfad%
// (folder with its trailing '/'), %drive% (always empty here), and the
// folder levels %folderN% %folder-N% (also %ordnerN%, %dirN%) for N up to 51.
// Later steps see what earlier ones inserted; a replacement that would make
// the result grow beyond kMaxPlaceholderGrowth is left out.
std::string ReplaceFilePlaceholders(std::string_view AText, std::string_view AFilePath);
// Growth allowed to ReplaceFilePlaceholders: 4 times the input plus this
// many bytes. Folder names that hold placeholders could otherwise make the
// result grow exponentially.
inline constexpr size_t kMaxPlaceholderGrowth = 16 * 1024 * 1024;
// ASize: %size% (FormatFileSize), %size-b%, %size-kb% ... %size-tb%
// (truncated), %size-kb-N% (N 1-3), %size-mb-N% (1-6), %size-gb-N% (1-9),
// %size-tb-N% (1-12) with N decimals. Lower case only.
std::string ReplaceSizePlaceholders(std::string_view AText, int64_t ASize);
// %num% and the zero-padded %00num%, %000num%, ... (width: zeros plus one).
std::string ReplaceNumPlaceholders(std::string_view AText, int32_t ANumber);
// %abs0num%: ANumber padded to the number of digits of ACount.
std::string ReplaceAbsNumPlaceholder(std::string_view AText, int32_t ANumber, int32_t ACount);
TFileDateSizeRec InitFileDateSizeRec();

// ===========================================================================
// Replacing, file sizes, file-name parts and the program folder
// ===========================================================================

// Every occurrence of AOld replaced by ANew, case-sensitive, byte for byte.
// Occurrences never overlap: the search goes on behind each replacement. An
// empty AOld leaves the text unchanged.
std::string ReplaceAll(const std::string& AText, const std::string& AOld, const std::string& ANew);
// The same inside AText. A replacement not longer than AOld is made in place,
// so a large text is neither copied nor given new memory.
void ReplaceAllInPlace(std::string& AText, const std::string& AOld, const std::string& ANew);
// The in-place step of such replacements, for a ATo not longer than AFrom:
// replaces the occurrence at AFirst and every one AFind(AText, pos) finds
// behind it (the next at or after pos, or npos). The write position never
// passes the read position and the search runs ahead of both, so it always
// sees original bytes.
template <class TFind>
void ReplaceShrinkingInPlace(std::string& AText, size_t AFirst, std::string_view AFrom, std::string_view ATo,
                             const TFind& AFind) {
  char* d = AText.data();
  size_t r = AFirst, w = AFirst;
  while (r != std::string::npos) {
    ATo.copy(d + w, ATo.size());
    w += ATo.size();
    r += AFrom.size();
    const size_t next = AFind(AText, r);
    const size_t end = next == std::string::npos ? AText.size() : next;
    if (w != r) std::char_traits<char>::move(d + w, d + r, end - r);
    w += end - r;
    r = next;
  }
  AText.resize(w);
}

// AFlags bit 0 (1): replace every occurrence instead of the first only;
// bit 1 (2): ignore case (full upper-case forms, no language rules). Ignoring
// case matches only whole characters of AText and cuts AText at the right
// places even where upper-casing changes a character's length.
std::string UTF8StringReplace(const std::string& AText, const std::string& AOld,
                              const std::string& ANew, int32_t AFlags);

// The extension of AFileName (from its last path component; a leading dot
// belongs to the name) equals AExt, both without any '.' and in ASCII lower
// case. An empty AExt matches a name without extension.
bool FileExtIs(const std::string& AFileName, const std::string& AExt);
bool FileExtIsOneOf2(const std::string& AFileName, const std::string& AExt1,
                     const std::string& AExt2);
bool FileExtIsOneOf4(const std::string& AFileName, const std::string& AExt1,
                     const std::string& AExt2, const std::string& AExt3,
                     const std::string& AExt4);

// Size with the unit chosen by the number of decimal digits of ASize (1-3
// Byte, 4-6 KB, 7-9 MB, 10-12 GB, else TB; "1000" bytes are "0.977 KB"), with
// thousands separators and, except for bytes, three decimals.
std::string FormatFileSize(int64_t ASize);
// Size in the unit ASizeType (sizeTypeBestUnit: by value; a negative size is
// bytes). With ADecimals > 0 or AThousandSep: rounded to ADecimals decimals
// (bytes never have decimals); otherwise truncated integer division. " Byte",
// " KB", ... follows when AShowUnit.
std::string FormatFileSizeAs(TSizeType ASizeType, int32_t ADecimals, bool AShowUnit, int64_t ASize,
                             bool AThousandSep);
// Most decimals a size is written with; larger requests are cut to this.
inline constexpr int32_t kMaxSizeDecimals = 18;

// The last path component without its extension ('.bashrc' stays '.bashrc').
std::string ExtractNameWithoutExt(const std::string& AFileName);
// The extension of the last path component without the dot; empty when none.
std::string ExtractExtNoDot(const std::string& AFileName);
// Whether the last path component of APath ends in "." and AExt (given
// without its dot), ASCII letters in either case, also where that dot
// begins the name: how the program knows its settings files by name (a
// parameter "s.QVS" is one). False for an empty AExt.
bool HasSettingsFileExt(const std::string& APath, const std::string& AExt);
// The folder element ALevel of the folder that holds AFilePath (a path with a
// trailing '/' names a folder, so its parent is meant). Level 0 is the empty
// text before the leading '/', 1 the first folder; a negative level counts
// from the end (-1 the last folder) and never returns level 0. Empty when
// there is no such element.
std::string GetFolderAtLevel(const std::string& AFilePath, int32_t ALevel);
// The number of '/' in APath minus one, at least 0 ('/a/b.txt' has depth 1).
int32_t PathDepth(const std::string& APath);

// Ratio of A to B: empty when either is 0. AMode 1: the decimal ratio "0.00"
// (larger over smaller when ALargerFirst). Other modes: both reduced by their
// greatest common divisor and written "a<ASep>b" (larger first when
// ALargerFirst); when AMode is not 2 and both reduced terms are 20 or more,
// the decimal ratio instead.
std::string RatioToText(int32_t A, int32_t B, int32_t AMode, bool ALargerFirst,
                        const std::string& ASep);

// Folder of the running executable with a trailing '/'.
std::string GetAppDir();
// Always false here: a program cannot be started from inside a ZIP archive.
bool AppDirIsZipFolder();
// True when one of the command-line parameters (not the program path) equals
// AParam exactly.
bool ParamExists(const std::string& AParam);
// Replaces the parameters ParamExists looks at (without the program path);
// by default they are read from the process's own command line. Call before
// threads start (tests, or a shell that filters its arguments).
void SetCommandLineParams(const TStrArray& AParams);

// ===========================================================================
// Path splitting, time stamps and durations
// ===========================================================================

#include <string_view>

#include "foundation/platform/DateTime.h"

// AName: AFileName without its last extension (the folder kept); AExt: the
// extension without the dot. Only the last path component has an extension,
// and a leading dot belongs to the name ('.bashrc'). True when AExt is not
// empty ('a.' gives 'a', '' and false).
bool SplitFileNameExt(std::string_view AFileName, std::string& AName, std::string& AExt);
// AFolder: everything before the last '/' (so '' for '/README', the root);
// AName and AExt: the last component as SplitFileNameExt splits it. True only
// when the path holds a '/' and the name has an extension.
bool SplitFilePath(std::string_view AFilePath, std::string& AFolder, std::string& AName,
                   std::string& AExt);
// 'a.tar.gz' with '-x' gives 'a.tar-x.gz'. A name without extension gets
// AInsert at its end ('.bashrc' gives '.bashrc_1', 'a' gives 'a_1'), so that
// names made with different inserts never coincide.
std::string InsertBeforeExt(std::string_view AFileName, std::string_view AInsert);
// Whether APath (one trailing '/' allowed) names an existing folder; a link to
// a folder counts when the link rule (SafeFile.h) lets it be followed.
// '*' and '?' are ordinary characters.
bool PathIsDirectory(std::string_view APath);

// The 14-digit stamp "yyyymmddhhnnss" in which settings store date-times.
std::string DateTimeToStamp(TDateTime ADateTime);
// A stamp of up to 14 digits (padded with '0' on the right); ADefault for a
// longer one, a non-digit or parts that form no valid date and time.
TDateTime StampToDateTime(std::string_view AStamp, TDateTime ADefault);
// 'yyyy-mm-dd hh:nn:ss' laid out from the digits, without range checks; empty
// for a stamp that is too long or holds a non-digit.
std::string StampToText(std::string_view AStamp);
// 'yyyy-mm-dd' with an optional ' hh:nn:ss' (any separators); 0 when the date
// part is missing or invalid.
TDateTime ParseISODateTime(std::string_view AText);
// The digit runs of AText read in the order of the letters y, m, d, h, n, s
// of AFormat ('dd.mm.yyyy hh:nn:ss'); ADefault when they do not fit.
TDateTime ParseDateTimeByFormat(std::string_view AText, std::string_view AFormat,
                                TDateTime ADefault);

// Durations with every part in at least two digits; hours are not limited to
// 24. A negative duration is written as '-' and its magnitude.
std::string SecToHMS(int32_t ASeconds, std::string_view ASep);
// Minutes and seconds under one hour, else as SecToHMS.
std::string SecToMSorHMS(int32_t ASeconds, std::string_view ASep);
// SecToMSorHMS of the whole seconds, ASep and the milliseconds in three
// digits (rounded half to even; 1000 carries into the seconds).
std::string SecToMSorHMSWithMs(std::string_view ASep, double ASeconds);
// With milliseconds as above, else SecToMSorHMS of the seconds rounded half to
// even. Values beyond the 32-bit range are clamped; NaN counts as 0.
std::string SecToTimeText(bool AWithMs, std::string_view ASep, double ASeconds);

// ===========================================================================
// Array operations and number lists
// ===========================================================================
#include <string_view>

// The value of every argument of MakeStrArray that the caller leaves out: the
// one-byte text holding byte 0.
inline constexpr std::string_view kStrArrayOmitted{"\0", 1};

// The arguments in order, leaving out those equal to kStrArrayOmitted (empty
// texts stay).
TStrArray MakeStrArray(std::string_view AStr1 = kStrArrayOmitted,
                       std::string_view AStr2 = kStrArrayOmitted,
                       std::string_view AStr3 = kStrArrayOmitted,
                       std::string_view AStr4 = kStrArrayOmitted,
                       std::string_view AStr5 = kStrArrayOmitted,
                       std::string_view AStr6 = kStrArrayOmitted,
                       std::string_view AStr7 = kStrArrayOmitted,
                       std::string_view AStr8 = kStrArrayOmitted,
                       std::string_view AStr9 = kStrArrayOmitted,
                       std::string_view AStr10 = kStrArrayOmitted,
                       std::string_view AStr11 = kStrArrayOmitted,
                       std::string_view AStr12 = kStrArrayOmitted,
                       std::string_view AStr13 = kStrArrayOmitted,
                       std::string_view AStr14 = kStrArrayOmitted,
                       std::string_view AStr15 = kStrArrayOmitted,
                       std::string_view AStr16 = kStrArrayOmitted,
                       std::string_view AStr17 = kStrArrayOmitted,
                       std::string_view AStr18 = kStrArrayOmitted,
                       std::string_view AStr19 = kStrArrayOmitted,
                       std::string_view AStr20 = kStrArrayOmitted,
                       std::string_view AStr21 = kStrArrayOmitted,
                       std::string_view AStr22 = kStrArrayOmitted,
                       std::string_view AStr23 = kStrArrayOmitted,
                       std::string_view AStr24 = kStrArrayOmitted,
                       std::string_view AStr25 = kStrArrayOmitted,
                       std::string_view AStr26 = kStrArrayOmitted,
                       std::string_view AStr27 = kStrArrayOmitted,
                       std::string_view AStr28 = kStrArrayOmitted);
TIntArray MakeIntArray(int32_t AValue);
// ACount elements equal to AValue; a count below 1 gives an empty array.
TBooleanArray MakeBooleanArray(int32_t ACount, bool AValue);

// Append one element; return its index (the old length).
int32_t AddToStrArray(TStrArray& AArray, const std::string& AText);
int32_t AddToIntArray(TIntArray& AArray, int32_t AValue);
// Append all elements of ASource in order (ASource may be ADest itself);
// always true.
bool AppendStrArray(TStrArray& ADest, const TStrArray& ASource);
bool AppendIntArray(TIntArray& ADest, const TIntArray& ASource);
// Append a copy of ARow as a new row; always true.
bool AddToStrArray2D(TStrArray2D& ATable, const TStrArray& ARow);
// Add AOffset to every element, wrapping around in 32 bits; always true.
bool OffsetIntArray(TIntArray& AArray, int32_t AOffset);
// In every element replace all occurrences of AOld by ANew (case-sensitive).
void ReplaceInStrArray(TStrArray& AArray, const std::string& AOld, const std::string& ANew);
// Trim every element (bytes of value 32 and below at both ends).
void TrimStrArray(TStrArray& AArray);

// The first index whose element equals AText (AExact) or contains it; when
// nothing contains AText and AReverse is set, the first element that AText
// contains. AIgnoreCase compares the Unicode upper-case forms. An empty text
// is never found inside another one. -1 when nothing matches.
int32_t FindInStrArray(const std::string& AText, bool AExact, bool AIgnoreCase,
                       const TStrArray& AArray, bool AReverse);
// The first index whose element matches by wildcards: AText is the mask and
// the elements are tested, or (AMasksInArray) each element is a mask for
// AText. -1 when nothing matches.
int32_t FindInStrArrayWild(const std::string& AText, bool AIgnoreCase, bool AMasksInArray,
                           const TStrArray& AArray);
// Whole-text wildcard test: '*' matches any run (also none), '?' exactly one
// UTF-8 character (one sequence as UTF8SeqLen counts it); every other mask
// character matches itself. AIgnoreCase compares the Unicode upper-case forms.
// Iterative, at most |text| x |mask| steps.
bool MatchesWildcard(std::string_view AText, std::string_view AMask, bool AIgnoreCase = false);
// The first index holding AValue, -1 if none.
int32_t FindInIntArray(int32_t AValue, const TIntArray& AArray);
// The distinct values: below kUniqueIntArraySortFrom elements in the order of
// their first occurrence, from there on ascending.
inline constexpr size_t kUniqueIntArraySortFrom = 75;
TIntArray UniqueIntArray(const TIntArray& AArray);
// The sum, wrapping around in 32 bits.
int32_t SumIntArray(const TIntArray& AArray);

// In-place sorts, not stable. Texts compare by their Unicode upper-case forms,
// byte by byte (unsigned), so '10' sorts before '9'.
void SortStrArray(TStrArray& AArray);
void SortStrArrayDesc(TStrArray& AArray);
// Sorts by a key: the element (trimmed when ATrim), from its AFromChar-th
// UTF-8 character on when AFromChar > 1, from the first occurrence of
// AFromText on when that is given and occurs, upper-cased.
void SortStrArrayByKey(TStrArray& AArray, bool ATrim, int32_t AFromChar, const std::string& AFromText);
void SortStrArrayByKeyDesc(TStrArray& AArray, bool ATrim, int32_t AFromChar,
                           const std::string& AFromText);
// The order in which SortStrArrayByKey (ADescending: SortStrArrayByKeyDesc)
// places the same texts, for texts held elsewhere: AOrder[k] is the index in
// ATexts of the text that goes to place k. SortStrArray is the key with
// ATrim false, AFromChar 1 and no AFromText. ASameKeyAsBefore, when given,
// receives for each place whether its key equals the one before (with the
// key of SortStrArray: whether the texts are UTF8SameTextIgnoreCase).
void SortOrderOfTexts(std::vector<size_t>& AOrder, const std::vector<std::string_view>& ATexts, bool ATrim,
                      int32_t AFromChar, const std::string& AFromText, bool ADescending,
                      std::vector<char>* ASameKeyAsBefore = nullptr);
void SortIntArray(TIntArray& AArray);

// The most values that one number list produces from ranges: a range lists
// its values only up to this total, the rest of it is dropped, so '1-2000000000'
// cannot exhaust memory.
inline constexpr int32_t kMaxNumberListValues = 10000000;
// Parses lists such as '1,3;5-9' (';' and ',' separate, 'a-b' lists a..b
// ascending, other parts are skipped). For a non-empty text the values are
// then sorted (ASort), made unique (AUnique) and shifted by AOffset (wrapping
// in 32 bits).
TIntArray ParseNumberList(const std::string& AText, bool ASort, bool AUnique, int32_t AOffset);
// Cuts AText at the first ASep; both trimmed sides must be valid 32-bit
// integers. On failure both outputs are 0.
bool ParseIntRange(const std::string& AText, const std::string& ASep, int32_t& AFrom, int32_t& ATo);
// Splits at every byte of ADelimiters (after trimming the text when
// ATrimText; an empty text gives no parts), trims the parts when ATrimParts
// and leaves out empty parts when ASkipEmpty.
TStrArray ExplodeList(const std::string& AText, bool ATrimText, bool ATrimParts, bool ASkipEmpty,
                      const TByteSet& ADelimiters);
// A table in which a value repeated from the row above may be left empty:
// AExpand fills such cells from above, otherwise cells equal to the cell
// above are emptied.
void ConvertShortenedDataSet(TStrArray2D& ATable, bool AExpand);
// Rows with their cells in the order AOrder; unless ADropUnlisted, the column
// indexes of the widest row that AOrder does not hold follow in ascending
// order. Missing or negative indexes give empty cells. A table whose widest
// row has fewer than two cells is returned unchanged.
TStrArray2D ReorderStrArray2DColumns(const TStrArray2D& ASource, const TIntArray& AOrder,
                                     bool ADropUnlisted);

// ===========================================================================
// Text operations
// ===========================================================================

// Trimming removes bytes of value 32 and below: at both ends, one end, or none.
std::string TrimSides(const std::string& AText, bool ALeft, bool ARight);
// Every byte of AChars removed from both ends / from the end only.
std::string TrimCharSet(const std::string& AText, const TByteSet& AChars);
std::string TrimRightCharSet(const std::string& AText, const TByteSet& AChars);
// Every run of spaces (byte 32) becomes one space.
std::string CollapseSpaces(const std::string& AText);
// Collapses runs of line breaks (ALineBreaks), spaces (ASpaces) and tabs
// (ATabs): leading blanks and breaks go, a run of blanks keeps its first byte,
// a run of CR/LF bytes becomes one line break of the text's own kind, blanks
// after a line break go.
std::string CollapseWhitespaceRuns(const std::string& AText, bool ALineBreaks, bool ASpaces, bool ATabs);
// APadChar in front until the text has AWidth UTF-8 characters.
std::string PadLeft(const std::string& AText, char APadChar, int32_t AWidth);
// Whether ASubText occurs in AText (AIgnoreCase: in the Unicode upper-case
// forms). An empty ASubText never occurs.
bool StrContains(const std::string& AText, const std::string& ASubText, bool AIgnoreCase);
// Tokens made of AStartChar, at least two AFillChar and AEndText (such as
// '%000num%'), in the order of their first occurrence; AUnique leaves out
// repeats.
TStrArray ExtractPaddedTokens(const std::string& AText, char AStartChar, char AFillChar,
                              const std::string& AEndText, bool AUnique);
// Runs of bytes other than LF, CR, space, '!', '.' and '?'.
int32_t CountWords(const std::string& AText);
// The first run of ASCII digits, empty when there is none.
std::string ExtractFirstNumber(const std::string& AText);
// Keeps ASCII digits / 'A'-'Z' / 'a'-'z' as asked; AUpperCaseResult
// upper-cases what is kept.
std::string FilterCharClasses(const std::string& AText, bool ADigits, bool AUpper, bool ALower,
                              bool AUpperCaseResult);
// Turns the sequences backslash r and backslash n of settings values into CR
// and LF; a doubled backslash before r or n keeps the sequence literally.
std::string UnescapeLineBreaks(const std::string& AText);
// Wraps into pieces of at most AWidth bytes, each ending after the last byte
// of ABreakChars in reach or cut hard, trimmed and joined by ALineBreak. A
// hard cut never splits a UTF-8 character and always takes at least one
// whole character. A width below 1 leaves the text unchanged.
std::string WrapTextAtChars(const std::string& AText, int32_t AWidth, const TByteSet& ABreakChars,
                            const std::string& ALineBreak);
// The pieces WrapTextAtChars joins, in order, as views into AText (with a
// width below 1 the whole text as the one piece); none for an empty text.
void ForEachWrappedPiece(std::string_view AText, int32_t AWidth, const TByteSet& ABreakChars,
                         const std::function<void(std::string_view)>& AOnPiece);
// Lines longer than AWidth UTF-8 characters, or holding CR LF, are wrapped
// (WrapTextAtChars) and split into lines; other lines are kept.
TStrArray WordWrapLines(int32_t AWidth, const TByteSet& ABreakChars, const TStrArray& ALines);
