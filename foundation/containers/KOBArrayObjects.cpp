/*
 * Implements small list classes over public vectors: strings, integer counters per string, a
 * growing table of cells, and an ordered key-value list that can be read from and written back as
 * mark-up attribute text. Lookups are linear scans that give an index or -1, and the getters and
 * setters build on them, so with duplicate keys the first item answers and the later ones stay
 * hidden. The bulk edits walk the items once and pass each key or value to a shared helper for
 * case, trimming, insertion or replacement. Nothing here locks, and an index holds only until
 * items are inserted or removed before it.
 */
#include "foundation/containers/KOBArrayObjects.h"

#include <algorithm>

#include "foundation/platform/CaseMapping.h"

// ---- String containers

namespace {

// Wrapping addition, as the stored 32-bit counters do.
int32_t AddWrap(int32_t a, int32_t b) {
  // The sum is formed in unsigned arithmetic because signed overflow is undefined in C++.
  // INT32_MAX plus 1 thus gives INT32_MIN.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

int32_t TStrArrayObj::IndexOf(const std::string& AText, bool AIgnoreCase) const {
  return FindInStrArray(AText, true, AIgnoreCase, Items, false);
}

int32_t TIntStrArrayObj::Add(int32_t AInt, const std::string& AStr) {
  Items.push_back({AInt, AStr});
  return static_cast<int32_t>(Items.size() - 1);
}

int32_t TIntStrArrayObj::IndexOfStr(const std::string& AText) const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Str == AText) return static_cast<int32_t>(i);
  return -1;
}

int32_t TIntStrArrayObj::GetIntAt(int32_t AIndex) const {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= Items.size()) return 0;
  return Items[static_cast<size_t>(AIndex)].Int;
}

// A stored counter equal to ADefault looks the same as a missing string; IndexOfStr tells the two
// apart.
int32_t TIntStrArrayObj::GetIntByStr(const std::string& AText, int32_t ADefault) const {
  const int32_t i = IndexOfStr(AText);
  return i < 0 ? ADefault : Items[static_cast<size_t>(i)].Int;
}

void TIntStrArrayObj::IncIntAt(int32_t AIndex, int32_t ADelta) {
  if (AIndex < 0) return;
  if (static_cast<size_t>(AIndex) < Items.size()) {
    auto& item = Items[static_cast<size_t>(AIndex)];
    item.Int = AddWrap(item.Int, ADelta);
  } else {
    // An item that does not exist yet counts as 0, so the delta itself becomes its value. With two
    // items, IncIntAt(4, 3) makes a list of five: items 2 and 3 are (0, "") and item 4 is (3, "").
    InsertAt(AIndex, ADelta, std::string());
  }
}

// Inside the list this moves item AIndex and those after it up by one; at or past the end no
// existing item moves.
void TIntStrArrayObj::InsertAt(int32_t AIndex, int32_t AInt, const std::string& AStr) {
  if (AIndex < 0) return;
  const auto at = static_cast<size_t>(AIndex);
  if (at >= Items.size()) {
    Items.resize(at + 1);
    Items[at] = {AInt, AStr};
  } else {
    Items.insert(Items.begin() + AIndex, TIntStrArrayObjItem{AInt, AStr});
  }
}

// An empty AText also matches the (0, "") items that InsertAt creates as filling, so its count
// goes to the first of those if one exists.
void TIntStrArrayObj::AddToIntByStr(const std::string& AText, int32_t ADelta) {
  const int32_t i = IndexOfStr(AText);
  if (i >= 0) {
    auto& item = Items[static_cast<size_t>(i)];
    item.Int = AddWrap(item.Int, ADelta);
  } else {
    Items.push_back({ADelta, AText});
  }
}

void TStrArray2DObj::Clear() {
  for (auto& line : Lines) line.clear();
  Lines.clear();
}

void TStrArray2DObj::EnsureCell(int32_t ALine, int32_t AColumn) {
  if (ALine < 0 || AColumn < 0) return;
  const auto line = static_cast<size_t>(ALine);
  const size_t cells = static_cast<size_t>(AColumn) + 1;
  if (Lines.size() <= line) Lines.resize(line + 1);
  // Runs after the lines were added, so the new ones are widened as well. Lines that are already
  // longer keep their length, which means that lengths can still differ afterwards.
  if (ExpandLinesToSameLength) {
    for (auto& l : Lines)
      if (l.size() < cells) l.resize(cells);
  } else if (Lines[line].size() < cells) {
    Lines[line].resize(cells);
  }
}

int32_t TStrArray2DObj::CountNonEmptyCells() const {
  // Counted in 64 bits and capped at INT32_MAX on return, so that a huge table cannot turn into a
  // negative count.
  int64_t n = 0;
  for (const auto& line : Lines)
    for (const auto& cell : line)
      if (!cell.empty()) ++n;
  return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

// ---- Key-value list

#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprFuncs.h"
#include "foundation/textcase/KOBTextCaseFuncs.h"

namespace {

// The cast matters where char is signed: bytes of 0x80 and above, which make up non-ASCII UTF-8
// characters, would otherwise be negative and pass for blanks. Control characters, NUL included,
// do count as blanks.
bool IsAttrBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Whether AKey is one of AKeys, exactly or ignoring case.
bool KeySelected(const std::string& AKey, const TStrArray& AKeys, bool AIgnoreCase) {
  return FindInStrArray(AKey, true, AIgnoreCase, AKeys, false) >= 0;
}

// Inserts AText so that it starts at character APos of the result (negative:
// counted from the end, -1 appends). Positions outside the text change nothing.
void InsertAtChar(std::string& AText, const std::string& AInsert, int32_t APos) {
  if (AInsert.empty() || APos == 0) return;
  const int64_t len = static_cast<int64_t>(UTF8Length(AText));
  // Turns both ways of counting into one position from 1. For "abc" (len 3), -1 gives 4, behind
  // the last character; -2 gives 3, in front of "c"; -4 gives 1, the front; and -5 gives 0, which
  // the next test rejects.
  const int64_t pos = APos > 0 ? APos : len + APos + 2;
  if (pos < 1 || pos > len + 1) return;
  // Positions count characters while insert() takes a byte offset, so the position is converted
  // first; otherwise the text could land in the middle of a multi-byte character.
  AText.insert(UTF8CharToBytePos(AText, static_cast<size_t>(pos - 1)), AInsert);
}

}  // namespace

TKeyValueArrayObj::~TKeyValueArrayObj() = default;

int32_t TKeyValueArrayObj::Add(const std::string& AKey, const std::string& AValue) {
  Items.push_back({AKey, AValue, false});
  return Count() - 1;
}

int32_t TKeyValueArrayObj::AddBare(const std::string& AKey) {
  Items.push_back({AKey, std::string(), true});
  return Count() - 1;
}

void TKeyValueArrayObj::AddFrom(const TKeyValueArrayObj& ASource) {
  if (&ASource == this) {
    // A vector must not insert a range of its own elements, since growing invalidates the
    // iterators being read. The copy makes a list of a, b into a, b, a, b.
    const auto copy = Items;
    Items.insert(Items.end(), copy.begin(), copy.end());
  } else {
    Items.insert(Items.end(), ASource.Items.begin(), ASource.Items.end());
  }
}

int32_t TKeyValueArrayObj::SetValue(const std::string& AKey, const std::string& AValue) {
  const int32_t i = SetExistingValue(AKey, AValue);
  return i >= 0 ? i : Add(AKey, AValue);
}

// An item that is found keeps the spelling of its key; only its value changes.
int32_t TKeyValueArrayObj::SetValueIgnoreCase(const std::string& AKey, const std::string& AValue) {
  const int32_t i = IndexOfKeyIgnoreCase(AKey);
  if (i < 0) return Add(AKey, AValue);
  auto& item = Items[static_cast<size_t>(i)];
  item.Value = AValue;
  // Without this, setting an empty value on a bare attribute would still be written as name
  // instead of name="".
  item.Bare = false;
  return i;
}

int32_t TKeyValueArrayObj::SetExistingValue(const std::string& AKey, const std::string& AValue) {
  const int32_t i = IndexOfKey(AKey);
  if (i >= 0) {
    auto& item = Items[static_cast<size_t>(i)];
    item.Value = AValue;
    item.Bare = false;
  }
  return i;
}

int32_t TKeyValueArrayObj::IndexOfKey(const std::string& AKey) const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Key == AKey) return static_cast<int32_t>(i);
  return -1;
}

int32_t TKeyValueArrayObj::IndexOfKeyIgnoreCase(const std::string& AKey) const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (UTF8SameTextIgnoreCase(Items[i].Key, AKey)) return static_cast<int32_t>(i);
  return -1;
}

bool TKeyValueArrayObj::ContainsKey(const std::string& AKey) const { return IndexOfKey(AKey) >= 0; }

bool TKeyValueArrayObj::ContainsKeyValue(const std::string& AKey, const std::string& AValue) const {
  for (const auto& item : Items)
    if (item.Key == AKey && item.Value == AValue) return true;
  return false;
}

std::string TKeyValueArrayObj::GetValue(const std::string& AKey,
                                        const std::string& ADefault) const {
  const int32_t i = IndexOfKey(AKey);
  return i >= 0 ? Items[static_cast<size_t>(i)].Value : ADefault;
}

// AValue is overwritten in both cases, so its earlier content is lost even when the key is
// missing. A bare attribute counts as found and gives an empty value.
bool TKeyValueArrayObj::TryGetValue(const std::string& AKey, std::string& AValue,
                                    const std::string& ADefault) const {
  const int32_t i = IndexOfKey(AKey);
  AValue = i >= 0 ? Items[static_cast<size_t>(i)].Value : ADefault;
  return i >= 0;
}

bool TKeyValueArrayObj::TryGetValueIgnoreCase(const std::string& AKey, std::string& AValue,
                                              const std::string& ADefault) const {
  const int32_t i = IndexOfKeyIgnoreCase(AKey);
  AValue = i >= 0 ? Items[static_cast<size_t>(i)].Value : ADefault;
  return i >= 0;
}

// An empty AValue matches the first item without a value, bare attributes included.
std::string TKeyValueArrayObj::GetKeyByValue(const std::string& AValue,
                                             const std::string& ADefault) const {
  for (const auto& item : Items)
    if (item.Value == AValue) return item.Key;
  return ADefault;
}

std::string TKeyValueArrayObj::GetKeyAt(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return std::string();
  return Items[static_cast<size_t>(AIndex)].Key;
}

std::string TKeyValueArrayObj::GetValueAt(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return std::string();
  return Items[static_cast<size_t>(AIndex)].Value;
}

// Later items move down to close the gaps, so indexes obtained before the call may point at other
// items. The result does not tell whether something was removed; comparing Count() before and
// after does.
bool TKeyValueArrayObj::DeleteKey(const std::string& AKey) {
  std::erase_if(Items, [&](const TKeyValueArrayObjItem& item) { return item.Key == AKey; });
  return true;
}

bool TKeyValueArrayObj::DeleteKeys(const TStrArray& AKeys) {
  bool result = false;
  for (const auto& k : AKeys) result = DeleteKey(k);
  return result;
}

// Here i is the start of the unread text and j looks ahead from the end of a name. The text a=1 b
// = "x y" c gives the pairs (a, 1) and (b, x y) and the bare key c. Existing items stay, and a
// name that occurs twice is added twice.
void TKeyValueArrayObj::AddFromAttributeText(const std::string& AText) {
  const size_t n = AText.size();
  size_t i = 0;
  for (;;) {
    while (i < n && IsAttrBlank(AText[i])) ++i;
    if (i >= n) break;
    // The first byte always belongs to the name, so a stray "=" or quote
    // where a name should start is read as (part of) a name, as browsers do,
    // and every round of the loop advances.
    const size_t nameStart = i++;
    while (i < n && !IsAttrBlank(AText[i]) && AText[i] != '=') ++i;
    std::string name = AText.substr(nameStart, i - nameStart);
    size_t j = i;
    while (j < n && IsAttrBlank(AText[j])) ++j;
    // No "=" follows, even after blanks, so the name stands alone. Reading goes on at j, which is
    // either the end or the first byte of the next name.
    if (j >= n || AText[j] != '=') {
      AddBare(name);
      i = j;
      continue;
    }
    ++j;
    while (j < n && IsAttrBlank(AText[j])) ++j;
    // A text that ends right after "=" fails this test and takes the unquoted branch with an empty
    // value, so a= becomes a pair with an empty value and not a bare key.
    if (j < n && (AText[j] == '"' || AText[j] == '\'')) {
      const size_t valueStart = j + 1;
      const size_t close = AText.find(AText[j], valueStart);
      if (close == std::string::npos) {
        Add(name, AText.substr(valueStart));
        i = n;
      } else {
        Add(name, AText.substr(valueStart, close - valueStart));
        // Skips the closing quote. No blank is required after it: a="1"b="2" still gives two
        // pairs.
        i = close + 1;
      }
    } else {
      // Only a blank ends an unquoted value, so it may hold "=" and quotes. As blanks after "="
      // were skipped, a= b=c reads as key a with the value b=c.
      const size_t valueStart = j;
      while (j < n && !IsAttrBlank(AText[j])) ++j;
      Add(name, AText.substr(valueStart, j - valueStart));
      i = j;
    }
  }
}

std::string TKeyValueArrayObj::ToAttributeText() const {
  std::string out;
  for (size_t i = 0; i < Items.size(); ++i) {
    const auto& item = Items[i];
    if (i > 0) out += ' ';
    out += item.Key;
    // Both conditions are needed: Value is a public field, and a bare item that was given a value
    // directly must be written with it.
    if (item.Bare && item.Value.empty()) continue;
    out += '=';
    const bool hasDouble = item.Value.find('"') != std::string::npos;
    if (!hasDouble) {
      out += '"';
      out += item.Value;
      out += '"';
    } else if (item.Value.find('\'') == std::string::npos) {
      out += '\'';
      out += item.Value;
      out += '\'';
    } else {
      out += '"';
      // Needed only when both kinds of quote occur. AddFromAttributeText does not decode entities,
      // so such a value reads back with &quot; in place of its double quotes.
      out += ReplaceAll(item.Value, "\"", "&quot;");
      out += '"';
    }
  }
  return out;
}

void TKeyValueArrayObj::PrependToKeys(const std::string& AText) {
  for (auto& item : Items) item.Key.insert(0, AText);
}

void TKeyValueArrayObj::PrependToValues(const std::string& AText) {
  for (auto& item : Items) item.Value.insert(0, AText);
}

void TKeyValueArrayObj::AppendToKeys(const std::string& AText) {
  for (auto& item : Items) item.Key += AText;
}

void TKeyValueArrayObj::AppendToValues(const std::string& AText) {
  for (auto& item : Items) item.Value += AText;
}

void TKeyValueArrayObj::InsertIntoKeys(const std::string& AText, int32_t APos) {
  for (auto& item : Items) InsertAtChar(item.Key, AText, APos);
}

// The position is worked out for each value separately. With APos 5, "abcdef" receives the text in
// front of "e", while "ab" is too short and stays as it is.
void TKeyValueArrayObj::InsertIntoValues(const std::string& AText, int32_t APos) {
  for (auto& item : Items) InsertAtChar(item.Value, AText, APos);
}

// The selected items are decided on the keys as they were before the call,
// so changing a key never selects or deselects the item.
void TKeyValueArrayObj::PrependToSelectedKeys(bool AIgnoreCase, const std::string& AText,
                                              const TStrArray& AKeys) {
  for (auto& item : Items)
    if (KeySelected(item.Key, AKeys, AIgnoreCase)) item.Key.insert(0, AText);
}

void TKeyValueArrayObj::PrependToSelectedValues(bool AIgnoreCase, const std::string& AText,
                                                const TStrArray& AKeys) {
  for (auto& item : Items)
    if (KeySelected(item.Key, AKeys, AIgnoreCase)) item.Value.insert(0, AText);
}

void TKeyValueArrayObj::AppendToSelectedKeys(bool AIgnoreCase, const std::string& AText,
                                             const TStrArray& AKeys) {
  for (auto& item : Items)
    if (KeySelected(item.Key, AKeys, AIgnoreCase)) item.Key += AText;
}

void TKeyValueArrayObj::AppendToSelectedValues(bool AIgnoreCase, const std::string& AText,
                                               const TStrArray& AKeys) {
  for (auto& item : Items)
    if (KeySelected(item.Key, AKeys, AIgnoreCase)) item.Value += AText;
}

void TKeyValueArrayObj::InsertIntoSelectedKeys(bool AIgnoreCase, const std::string& AText,
                                               const TStrArray& AKeys, int32_t APos) {
  for (auto& item : Items)
    if (KeySelected(item.Key, AKeys, AIgnoreCase)) InsertAtChar(item.Key, AText, APos);
}

void TKeyValueArrayObj::InsertIntoSelectedValues(bool AIgnoreCase, const std::string& AText,
                                                 const TStrArray& AKeys, int32_t APos) {
  for (auto& item : Items)
    if (KeySelected(item.Key, AKeys, AIgnoreCase)) InsertAtChar(item.Value, AText, APos);
}

// Keys that differed only in case may become equal here. Both items stay, but lookups by key then
// reach only the first.
void TKeyValueArrayObj::ChangeCaseOfKeys(int32_t AMode) {
  for (auto& item : Items) item.Key = ChangeCase(item.Key, AMode);
}

void TKeyValueArrayObj::ChangeCaseOfValues(int32_t AMode) {
  for (auto& item : Items) item.Value = ChangeCase(item.Value, AMode);
}

void TKeyValueArrayObj::ChangeCaseOfSelectedKeys(bool AIgnoreCase, int32_t AMode,
                                                 const TStrArray& AKeys) {
  for (auto& item : Items)
    if (KeySelected(item.Key, AKeys, AIgnoreCase)) item.Key = ChangeCase(item.Key, AMode);
}

void TKeyValueArrayObj::ChangeCaseOfSelectedValues(bool AIgnoreCase, int32_t AMode,
                                                   const TStrArray& AKeys) {
  for (auto& item : Items)
    if (KeySelected(item.Key, AKeys, AIgnoreCase)) item.Value = ChangeCase(item.Value, AMode);
}

void TKeyValueArrayObj::TrimValues(bool ALeft, bool ARight) {
  if (!ALeft && !ARight) return;
  for (auto& item : Items) item.Value = TrimSides(item.Value, ALeft, ARight);
}

// With duplicate keys only the first item is trimmed, unlike TrimValues, which goes through the
// whole list.
void TKeyValueArrayObj::TrimValue(const std::string& AKey, bool ALeft, bool ARight) {
  const int32_t i = IndexOfKey(AKey);
  if (i < 0) return;
  auto& value = Items[static_cast<size_t>(i)].Value;
  value = TrimSides(value, ALeft, ARight);
}

namespace {

// One key or value through the find-and-replace step. A pattern's own
// modifiers decide its case here, so the case switch only serves plain texts.
// False, with AText unchanged and the code in AError, when the matcher was
// stopped.
bool ReplaceStep(std::string& AText, const std::string& AFind, const std::string& AReplace,
                 bool ACaseSensitive, bool ARegExpr, bool AWhole, int32_t* AError) {
  int32_t error = 0;
  std::string result =
      SearchAndReplace(AText, AFind, AReplace, ACaseSensitive || ARegExpr, ARegExpr, AWhole, true, &error);
  if (error != 0) {
    // Written only when a search was stopped, so a caller that wants to test the code must set its
    // variable to 0 before the call.
    if (AError) *AError = error;
    return false;
  }
  AText.swap(result);
  return true;
}

}  // namespace

// Nothing is rolled back when a search is stopped: items before that one keep their replacements.
// The result is true even then, so AError is the only sign of it.
bool TKeyValueArrayObj::ReplaceInKeys(const std::string& AFind, const std::string& AReplace,
                                      bool ACaseSensitive, bool ARegExpr, bool AWhole, int32_t* AError) {
  for (auto& item : Items)
    if (!ReplaceStep(item.Key, AFind, AReplace, ACaseSensitive, ARegExpr, AWhole, AError)) break;
  return true;
}

bool TKeyValueArrayObj::ReplaceInValues(const std::string& AFind, const std::string& AReplace,
                                        bool ACaseSensitive, bool ARegExpr, bool AWhole, int32_t* AError) {
  for (auto& item : Items)
    if (!ReplaceStep(item.Value, AFind, AReplace, ACaseSensitive, ARegExpr, AWhole, AError)) break;
  return true;
}

bool TKeyValueArrayObj::ReplaceInSelectedKeys(const std::string& AFind,
                                              const std::string& AReplace, const TStrArray& AKeys,
                                              bool ACaseSensitive, bool ARegExpr, bool AWhole,
                                              int32_t* AError) {
  // The order of the two tests matters: ReplaceStep changes the key, so it may run only once the
  // old key is known to be selected. An item that is not selected is passed over without ending
  // the loop.
  for (auto& item : Items)
    if (KeySelected(item.Key, AKeys, true) &&
        !ReplaceStep(item.Key, AFind, AReplace, ACaseSensitive, ARegExpr, AWhole, AError))
      break;
  return true;
}

bool TKeyValueArrayObj::ReplaceInSelectedValues(const std::string& AFind,
                                                const std::string& AReplace,
                                                const TStrArray& AKeys, bool ACaseSensitive,
                                                bool ARegExpr, bool AWhole, int32_t* AError) {
  // Keys choose the items, but only values change, so a replacement here cannot affect which items
  // are selected.
  for (auto& item : Items)
    if (KeySelected(item.Key, AKeys, true) &&
        !ReplaceStep(item.Value, AFind, AReplace, ACaseSensitive, ARegExpr, AWhole, AError))
      break;
  return true;
}
