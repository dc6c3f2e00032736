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

// ===========================================================================
// File-name placeholders
// ===========================================================================

// ===========================================================================
// Replacing, file sizes, file-name parts and the program folder
// ===========================================================================

// ===========================================================================
// Path splitting, time stamps and durations
// ===========================================================================

// ===========================================================================
// Array operations and number lists
// ===========================================================================

// ===========================================================================
// Text operations
// ===========================================================================
