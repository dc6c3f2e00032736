// KOBBasic: the lowest layer of the library — array types, conversions, splitting,
// placeholders, replacing, sizes, file-name parts, paths, time stamps, array
// operations, number lists and text operations.
//
// Texts are UTF-8 byte strings; positions and lengths count bytes unless a
// function says it counts characters.
#pragma once

#include <cstdint>
#include <string>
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

// Reads a decimal number written with ',' or '.' as decimal separator
// (surrounding bytes <= 32 ignored; only the first separator of the other kind
// is taken as the system's one). Sign, digits and an exponent are accepted;
// no thousands separators, no hexadecimal, no "inf"/"nan". A number beyond the
// range of double fails. On failure AValue is 0.
bool TryParseFloat(std::string_view AText, double& AValue);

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

// ===========================================================================
// Replacing, file sizes, file-name parts and the program folder
// ===========================================================================

// Every occurrence of AOld replaced by ANew, case-sensitive, byte for byte.
// Occurrences never overlap: the search goes on behind each replacement. An
// empty AOld leaves the text unchanged.
std::string ReplaceAll(const std::string& AText, const std::string& AOld, const std::string& ANew);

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

// ===========================================================================
// Array operations and number lists
// ===========================================================================

// ===========================================================================
// Text operations
// ===========================================================================
