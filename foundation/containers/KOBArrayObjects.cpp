#include "foundation/containers/KOBArrayObjects.h"

#include <algorithm>

#include "foundation/platform/CaseMapping.h"

// ---- String containers

namespace {

// Wrapping addition, as the stored 32-bit counters do.
int32_t AddWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

int32_t TStrArrayObj::IndexOf(const std::string& AText, bool AIgnoreCase) const {
  if (!AIgnoreCase) {
    for (size_t i = 0; i < Items.size(); ++i)
      if (Items[i] == AText) return static_cast<int32_t>(i);
    return -1;
  }
  for (size_t i = 0; i < Items.size(); ++i)
    if (UTF8SameTextIgnoreCase(Items[i], AText)) return static_cast<int32_t>(i);
  return -1;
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
    InsertAt(AIndex, ADelta, std::string());
  }
}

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
  if (ExpandLinesToSameLength) {
    for (auto& l : Lines)
      if (l.size() < cells) l.resize(cells);
  } else if (Lines[line].size() < cells) {
    Lines[line].resize(cells);
  }
}

int32_t TStrArray2DObj::CountNonEmptyCells() const {
  int64_t n = 0;
  for (const auto& line : Lines)
    for (const auto& cell : line)
      if (!cell.empty()) ++n;
  return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

// ---- Key-value list
