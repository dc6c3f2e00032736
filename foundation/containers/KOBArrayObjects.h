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

// One pair of a key-value list. Bare is set for an attribute written without
// a value (`disabled`); it only matters while Value is empty, so code that
// fills Value directly needs no care for it.
struct TKeyValueArrayObjItem {
  std::string Key;
  std::string Value;
  bool Bare = false;
  bool operator==(const TKeyValueArrayObjItem&) const = default;
};
using TKeyValueArrayObjItems = std::vector<TKeyValueArrayObjItem>;

// An ordered list of key and value strings with duplicate keys allowed: the
// attributes of a mark-up element, the keys of an INI section, small lookup
// tables. Lookups scan from the first item and the first match wins; keys are
// compared byte for byte unless a member ignores case (full upper-case forms,
// no language rules). Character positions count UTF-8 characters from 1.
class TKeyValueArrayObj {
 public:
  TKeyValueArrayObjItems Items;

  TKeyValueArrayObj() = default;
  virtual ~TKeyValueArrayObj();
  TKeyValueArrayObj(const TKeyValueArrayObj&) = default;
  TKeyValueArrayObj& operator=(const TKeyValueArrayObj&) = default;
  TKeyValueArrayObj(TKeyValueArrayObj&&) = default;
  TKeyValueArrayObj& operator=(TKeyValueArrayObj&&) = default;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }

  // Appends the pair without looking for the key; returns its index.
  int32_t Add(const std::string& AKey, const std::string& AValue);
  // Appends a key without a value (written back as the bare key).
  int32_t AddBare(const std::string& AKey);
  // Appends copies of all pairs of ASource in their order.
  void AddFrom(const TKeyValueArrayObj& ASource);
  // Sets the value of the first item with exactly this key, else appends the
  // pair; returns the item's index.
  int32_t SetValue(const std::string& AKey, const std::string& AValue);
  // The same with the key found ignoring case; a new item takes AKey as given.
  int32_t SetValueIgnoreCase(const std::string& AKey, const std::string& AValue);
  // Sets the value of the first item with exactly this key and returns its
  // index; -1 and no change when there is none.
  int32_t SetExistingValue(const std::string& AKey, const std::string& AValue);

  int32_t IndexOfKey(const std::string& AKey) const;
  int32_t IndexOfKeyIgnoreCase(const std::string& AKey) const;
  bool ContainsKey(const std::string& AKey) const;
  // Whether one item has exactly this key and exactly this value.
  bool ContainsKeyValue(const std::string& AKey, const std::string& AValue) const;
  std::string GetValue(const std::string& AKey, const std::string& ADefault) const;
  // Found: AValue is the item's value, true. Otherwise AValue = ADefault, false.
  bool TryGetValue(const std::string& AKey, std::string& AValue,
                   const std::string& ADefault = std::string()) const;
  bool TryGetValueIgnoreCase(const std::string& AKey, std::string& AValue,
                             const std::string& ADefault = std::string()) const;
  // The key of the first item whose value equals AValue exactly, else ADefault.
  std::string GetKeyByValue(const std::string& AValue, const std::string& ADefault) const;
  // Key or value of item AIndex; "" for an index outside the list.
  std::string GetKeyAt(int32_t AIndex) const;
  std::string GetValueAt(int32_t AIndex) const;

  // Removes every item with exactly this key, keeping the order of the rest.
  // Always true.
  bool DeleteKey(const std::string& AKey);
  // DeleteKey for each key; false for an empty AKeys, true otherwise.
  bool DeleteKeys(const TStrArray& AKeys);

  // Appends the attributes of a mark-up tag's attribute text, read as HTML
  // writes them: name="v", name='v', name=v (up to the next blank) and a bare
  // name. Blanks around "=" are allowed; values are neither trimmed nor
  // entity-decoded; a quoted value whose closing quote is missing runs to the
  // end of the text.
  void AddFromAttributeText(const std::string& AText);
  // The items as attribute text joined by one blank: name="value"; a bare
  // item as its name; a value holding a double quote in single quotes, or, if
  // it holds both kinds, in double quotes with its double quotes as &quot;.
  std::string ToAttributeText() const;

  // Find-and-replace in every key or value: AWhole replaces the whole text
  // when it matches, otherwise every occurrence is replaced. With ARegExpr,
  // AFind is a pattern (its own modifiers decide case) and AWhole writes
  // AReplace literally. Always true. A search the matcher stops (its work
  // budget ran out) leaves that item and the items after it unchanged and
  // gives its code in the optional AError.
  bool ReplaceInKeys(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive,
                     bool ARegExpr, bool AWhole, int32_t* AError = nullptr);
  bool ReplaceInValues(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive,
                       bool ARegExpr, bool AWhole, int32_t* AError = nullptr);
  // The same for the items whose key is one of AKeys, ignoring case.
  bool ReplaceInSelectedKeys(const std::string& AFind, const std::string& AReplace,
                             const TStrArray& AKeys, bool ACaseSensitive, bool ARegExpr,
                             bool AWhole, int32_t* AError = nullptr);
  bool ReplaceInSelectedValues(const std::string& AFind, const std::string& AReplace,
                               const TStrArray& AKeys, bool ACaseSensitive, bool ARegExpr,
                               bool AWhole, int32_t* AError = nullptr);

  void PrependToKeys(const std::string& AText);
  void PrependToValues(const std::string& AText);
  void AppendToKeys(const std::string& AText);
  void AppendToValues(const std::string& AText);
  // Inserts AText so that it begins at character APos (1 = in front,
  // length + 1 = at the end); a negative APos counts from the end (-1
  // appends). 0, an empty AText or a position outside the text change nothing.
  void InsertIntoKeys(const std::string& AText, int32_t APos);
  void InsertIntoValues(const std::string& AText, int32_t APos);
  // ChangeCase with a TWritingType mode.
  void ChangeCaseOfKeys(int32_t AMode);
  void ChangeCaseOfValues(int32_t AMode);

  // The Selected members change the items whose key equals one of AKeys
  // (exactly, or with AIgnoreCase ignoring case); each item at most once.
  void PrependToSelectedKeys(bool AIgnoreCase, const std::string& AText, const TStrArray& AKeys);
  void PrependToSelectedValues(bool AIgnoreCase, const std::string& AText, const TStrArray& AKeys);
  void AppendToSelectedKeys(bool AIgnoreCase, const std::string& AText, const TStrArray& AKeys);
  void AppendToSelectedValues(bool AIgnoreCase, const std::string& AText, const TStrArray& AKeys);
  void InsertIntoSelectedKeys(bool AIgnoreCase, const std::string& AText, const TStrArray& AKeys,
                              int32_t APos);
  void InsertIntoSelectedValues(bool AIgnoreCase, const std::string& AText,
                                const TStrArray& AKeys, int32_t APos);
  void ChangeCaseOfSelectedKeys(bool AIgnoreCase, int32_t AMode, const TStrArray& AKeys);
  void ChangeCaseOfSelectedValues(bool AIgnoreCase, int32_t AMode, const TStrArray& AKeys);

  // Removes bytes <= 32 at the chosen ends of every value, or of the value of
  // the first item with exactly the key AKey.
  void TrimValues(bool ALeft, bool ARight);
  void TrimValue(const std::string& AKey, bool ALeft, bool ARight);
};
