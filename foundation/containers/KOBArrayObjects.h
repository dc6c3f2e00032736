// KOBArrayObjects: small classes that wrap dynamic arrays so that documents
// can own them as objects. Their arrays are public fields: owners read and
// fill them directly. Lookups scan from the first item; the first match wins.
// Strings are UTF-8; comparisons are byte-exact unless a function says it
// ignores case (full upper-case forms without language rules).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/basic/KOBBasic.h"

// ---- String containers

// A list of strings with a search that can ignore case (a DOM node's class
// names).
class TStrArrayObj {
 public:
  TStrArray Items;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // Index of the first item equal to AText, -1 when none.
  int32_t IndexOf(const std::string& AText, bool AIgnoreCase) const;
};

struct TIntStrArrayObjItem {
  int32_t Int = 0;
  std::string Str;
  bool operator==(const TIntStrArrayObjItem&) const = default;
};

// A list of (integer, string) pairs, used as a counter per string.
// Negative indexes are ignored by every operation (GetIntAt gives 0), and
// counters wrap around on overflow like the 32-bit values they are.
class TIntStrArrayObj {
 public:
  std::vector<TIntStrArrayObjItem> Items;

  // Appends the pair and returns its index; no test for an existing string.
  int32_t Add(int32_t AInt, const std::string& AStr);
  // Index of the first item whose Str equals AText; -1 when none.
  int32_t IndexOfStr(const std::string& AText) const;
  // Int of item AIndex; 0 outside the list.
  int32_t GetIntAt(int32_t AIndex) const;
  // Int of the first item whose Str equals AText; ADefault when none.
  int32_t GetIntByStr(const std::string& AText, int32_t ADefault) const;
  // Adds ADelta to item AIndex; at or past the end: InsertAt(AIndex, ADelta, "").
  void IncIntAt(int32_t AIndex, int32_t ADelta);
  // At or past the end: the list grows to AIndex + 1 items, those in between
  // are (0, ""). Inside: the pair is inserted before item AIndex.
  void InsertAt(int32_t AIndex, int32_t AInt, const std::string& AStr);
  // The counter operation: adds ADelta to the first item whose Str equals
  // AText, or appends (ADelta, AText).
  void AddToIntByStr(const std::string& AText, int32_t ADelta);
};

// A table of lines of string cells that grows on demand (the comments of an
// INI document by position). Lines may have different lengths.
class TStrArray2DObj {
 public:
  TStrArray2D Lines;
  // Whether growing one line to a column grows every line to it.
  bool ExpandLinesToSameLength = true;

  int32_t LineCount() const { return static_cast<int32_t>(Lines.size()); }
  void Clear();
  // Makes cell (ALine, AColumn) exist; new cells are empty, existing cells
  // keep their text. Negative indexes are ignored.
  void EnsureCell(int32_t ALine, int32_t AColumn);
  // Cells over all lines that hold a non-empty string.
  int32_t CountNonEmptyCells() const;
};

// ---- Key-value list
