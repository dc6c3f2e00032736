#include "textengine/ini/KOBDocINI.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>
#include <map>
#include <string_view>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "foundation/platform/SafeFile.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

constexpr std::string_view kCRLF = "\r\n";

// Lines at CR LF, LF and CR alike: a file that a Linux editor touched mixes
// its line ends, and a line must never swallow the key lines after it.
TStrArray SplitAtAnyLineBreak(std::string_view AText) {
  TStrArray lines;
  size_t start = 0;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(AText.substr(start, i - start));
    if (c == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.emplace_back(AText.substr(start));
  return lines;
}

// Drops the UTF-8 byte order marks a line starts with. Settings are written
// without a mark; one found at the start of any line (a file that another
// tool marked, or marked again, or two files joined) is not part of the
// line. Were it kept in a comment line, that line could become the first
// line of a saved file, which the next load would read differently.
void DropLeadingMarks(std::string& ALine) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  size_t n = 0;
  while (std::string_view(ALine).substr(n).starts_with(kMark)) n += kMark.size();
  ALine.erase(0, n);
}

bool EscapingNeeded(const std::string& AValue) {
  for (size_t i = 0; i < AValue.size(); ++i) {
    const char c = AValue[i];
    if (c == '\r' || c == '\n') return true;
    if (c == '\\' && i + 1 < AValue.size() && (AValue[i + 1] == 'r' || AValue[i + 1] == 'n'))
      return true;
  }
  return false;
}

// Line breaks in a value as \r and \n, literal \r and \n pairs as \\r and
// \\n. Stored files rely on exactly these four steps: a backslash right before
// a line break reads back as the literal pair.
std::string EscapeValue(const std::string& AValue) {
  if (!EscapingNeeded(AValue)) return AValue;
  std::string v = ReplaceAll(AValue, "\\r", "\\\\r");
  v = ReplaceAll(v, "\\n", "\\\\n");
  v = ReplaceAll(v, "\r", "\\r");
  return ReplaceAll(v, "\n", "\\n");
}

std::string TableKey(const std::string& AName, size_t ARow, size_t AColumn) {
  return AName + "|" + std::to_string(ARow) + "|" + std::to_string(AColumn);
}

// One number of a table key exactly as TableKey writes it (no sign, no
// leading zero), so that a key matches here only when it matches there.
bool TableIndex(std::string_view AText, size_t& AValue) {
  if (AText.empty() || (AText.size() > 1 && AText[0] == '0')) return false;
  const auto [end, ec] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
  return ec == std::errc() && end == AText.data() + AText.size();
}

// "row|column" after a table's name.
bool TableIndexes(std::string_view AText, size_t& ARow, size_t& AColumn) {
  const size_t bar = AText.find('|');
  return bar != std::string_view::npos && TableIndex(AText.substr(0, bar), ARow) &&
         TableIndex(AText.substr(bar + 1), AColumn);
}

}  // namespace

// Comment rows stay as long as their own places need: widening every row to
// the widest one would let a file with many sections and one long section
// allocate rows times columns cells.
TDocINI::TDocINI() { Comments.ExpandLinesToSameLength = false; }

TDocINI::TDocINI(const std::string& AFileName) : TDocINI() { LoadFromFile(AFileName); }

TDocINI::~TDocINI() = default;

bool TDocINI::SectionExists(const std::string& ASection) const {
  return IndexOfSection(ASection) >= 0;
}

int32_t TDocINI::IndexOfSection(const std::string& AName) const {
  for (size_t i = 0; i < FSections.size(); ++i)
    if (FSections[i].Name == AName) return static_cast<int32_t>(i);
  return -1;
}

int32_t TDocINI::IndexOfKey(const std::string& ASection, const std::string& AKey) const {
  ApplyPendingDeletions();
  const int32_t s = IndexOfSection(ASection);
  if (s < 0) return -1;
  const auto& keys = FSections[static_cast<size_t>(s)].Keys;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i].Key == AKey) return static_cast<int32_t>(i);
  return -1;
}

int32_t TDocINI::IndexOfParentSection(const std::string& AName) const {
  for (size_t i = 0; i < ParentIndex.size(); ++i)
    if (ParentIndex[i].Name == AName) return static_cast<int32_t>(i);
  return -1;
}

namespace {
// The index a load map holds for the name; -1 when it holds none.
int32_t IndexIn(const std::unordered_map<std::string, int32_t>& AMap, const std::string& AName) {
  const auto it = AMap.find(AName);
  return it == AMap.end() ? -1 : it->second;
}
}  // namespace

struct TDocINI::TLoadIndex {
  std::unordered_map<std::string, int32_t> FirstSection;
  std::unordered_map<std::string, int32_t> Parent;
  // (parent entry, child section) pairs already registered.
  std::set<std::pair<int32_t, int32_t>> Children;

  explicit TLoadIndex(const TDocINI& ADoc) {
    for (size_t i = 0; i < ADoc.FSections.size(); ++i)
      FirstSection.emplace(ADoc.FSections[i].Name, static_cast<int32_t>(i));
    for (size_t p = 0; p < ADoc.ParentIndex.size(); ++p) {
      Parent.emplace(ADoc.ParentIndex[p].Name, static_cast<int32_t>(p));
      for (int32_t c : ADoc.ParentIndex[p].ChildIndexes)
        Children.emplace(static_cast<int32_t>(p), c);
    }
  }
};

void TDocINI::AddSection(const std::string& AName, bool AForce) {
  ApplyPendingDeletions();
  if (!AForce && IndexOfSection(AName) >= 0) return;
  AppendSection(AName, nullptr);
}

int32_t TDocINI::AppendSection(const std::string& AName, TLoadIndex* AIndex) {
  FSections.push_back({AName, {}});
  const auto idx = static_cast<int32_t>(FSections.size() - 1);
  if (AIndex) AIndex->FirstSection.emplace(AName, idx);
  const size_t bar = AName.find('|');
  if (bar != std::string::npos) RegisterChild(AName.substr(0, bar), AName.substr(bar + 1), AIndex);
  return idx;
}

void TDocINI::AddChildSection(const std::string& AParent, const std::string& AChild) {
  RegisterChild(AParent, AChild, nullptr);
}

void TDocINI::RegisterChild(const std::string& AParent, const std::string& AChild,
                            TLoadIndex* AIndex) {
  int32_t p = AIndex ? IndexIn(AIndex->Parent, AParent) : IndexOfParentSection(AParent);
  if (p < 0) {
    ParentIndex.push_back({AParent, {}});
    p = static_cast<int32_t>(ParentIndex.size() - 1);
    if (AIndex) AIndex->Parent.emplace(AParent, p);
  }
  // Only a section that exists can be a child; an index of -1 would point
  // nowhere.
  const std::string name = AParent + "|" + AChild;
  const int32_t child = AIndex ? IndexIn(AIndex->FirstSection, name) : IndexOfSection(name);
  if (child < 0) return;
  auto& children = ParentIndex[static_cast<size_t>(p)].ChildIndexes;
  if (AIndex) {
    if (!AIndex->Children.emplace(p, child).second) return;
  } else {
    for (int32_t c : children)
      if (c == child) return;
  }
  children.push_back(child);
}

bool TDocINI::FindKey(const std::string& ASection, const std::string& AKey, size_t& ASectionIndex,
                      size_t& AKeyIndex) const {
  for (size_t s = 0; s < FSections.size(); ++s) {
    if (FSections[s].Name != ASection) continue;
    const auto& keys = FSections[s].Keys;
    for (size_t k = 0; k < keys.size(); ++k) {
      if (keys[k].Key == AKey) {
        ASectionIndex = s;
        AKeyIndex = k;
        return true;
      }
    }
  }
  return false;
}

void TDocINI::WriteString(const std::string& ASection, const std::string& AKey,
                          const std::string& AValue) {
  ApplyPendingDeletions();
  std::string value = EscapeValue(AValue);
  size_t s = 0, k = 0;
  if (FindKey(ASection, AKey, s, k)) {
    FSections[s].Keys[k].Value = std::move(value);
    return;
  }
  int32_t si = IndexOfSection(ASection);
  if (si < 0) {
    AddSection(ASection, false);
    si = static_cast<int32_t>(FSections.size() - 1);
  }
  FSections[static_cast<size_t>(si)].Keys.push_back({AKey, std::move(value)});
}

void TDocINI::WriteBool(const std::string& ASection, const std::string& AKey, bool AValue) {
  WriteString(ASection, AKey, BoolToIntStr(AValue));
}

void TDocINI::WriteInteger(const std::string& ASection, const std::string& AKey, int32_t AValue) {
  WriteString(ASection, AKey, std::to_string(AValue));
}

void TDocINI::WriteStrArray2D(const std::string& ASection, const std::string& AName,
                              const TStrArray2D& ATable) {
  DeleteKeysWithPrefix(ASection, AName + "|");
  for (size_t r = 0; r < ATable.size(); ++r)
    for (size_t c = 0; c < ATable[r].size(); ++c)
      WriteString(ASection, TableKey(AName, r, c), ATable[r][c]);
}

int32_t TDocINI::WriteKeyValues(const std::string& ASection, const TKeyValueArrayObj& APairs,
                                bool ANewSection) {
  ApplyPendingDeletions();
  return StoreKeyValues(ASection, APairs, ANewSection, nullptr);
}

int32_t TDocINI::StoreKeyValues(const std::string& ASection, const TKeyValueArrayObj& APairs,
                                bool ANewSection, TLoadIndex* AIndex) {
  int32_t s = -1;
  if (!ANewSection) {
    s = AIndex ? IndexIn(AIndex->FirstSection, ASection) : IndexOfSection(ASection);
  }
  if (s < 0) s = AppendSection(ASection, AIndex);
  auto& keys = FSections[static_cast<size_t>(s)].Keys;
  keys.clear();
  keys.reserve(APairs.Items.size());
  for (const auto& item : APairs.Items) keys.push_back({item.Key, item.Value});
  return s;
}

std::string TDocINI::ReadString(const std::string& ASection, const std::string& AKey,
                                const std::string& ADefault) const {
  std::string value;
  return TryReadString(ASection, AKey, value) ? value : ADefault;
}

bool TDocINI::TryReadString(const std::string& ASection, const std::string& AKey,
                            std::string& AValue) const {
  ApplyPendingDeletions();
  size_t s = 0, k = 0;
  if (!FindKey(ASection, AKey, s, k)) {
    AValue.clear();
    return false;
  }
  AValue = UnescapeLineBreaks(FSections[s].Keys[k].Value);
  return true;
}

bool TDocINI::ReadBool(const std::string& ASection, const std::string& AKey, bool ADefault) const {
  ApplyPendingDeletions();
  size_t s = 0, k = 0;
  if (!FindKey(ASection, AKey, s, k)) return ADefault;
  const std::string& v = FSections[s].Keys[k].Value;
  if (v == "1") return true;
  if (v == "0") return false;
  return ADefault;
}

bool TDocINI::TryReadBool(const std::string& ASection, const std::string& AKey,
                          bool& AValue) const {
  std::string v;
  const bool found = TryReadString(ASection, AKey, v);
  AValue = found && v == "1";
  return found;
}

bool TDocINI::TryReadInteger(const std::string& ASection, const std::string& AKey,
                             int32_t& AValue) const {
  AValue = 0;
  std::string v;
  if (!TryReadString(ASection, AKey, v)) return false;
  return TryParseInt32(v, AValue);
}

void TDocINI::ReadStrArray2D(const std::string& ASection, const std::string& AName,
                             TStrArray2D& ATable) const {
  ApplyPendingDeletions();
  ATable.clear();
  // One pass over the keys instead of a lookup per cell: a settings file may
  // hold a great many keys, and per-cell lookups would take quadratic time.
  // The first key of a name wins, as in every other read.
  const std::string prefix = AName + "|";
  std::map<std::pair<size_t, size_t>, const std::string*> cells;
  size_t row = 0, column = 0;
  for (const auto& section : FSections) {
    if (section.Name != ASection) continue;
    for (const auto& key : section.Keys)
      if (key.Key.starts_with(prefix) &&
          TableIndexes(std::string_view(key.Key).substr(prefix.size()), row, column))
        cells.emplace(std::pair{row, column}, &key.Value);
  }
  for (size_t r = 0;; ++r) {
    TStrArray cellsOfRow;
    for (size_t c = 0;; ++c) {
      const auto it = cells.find({r, c});
      if (it == cells.end()) break;
      cellsOfRow.push_back(UnescapeLineBreaks(*it->second));
    }
    if (cellsOfRow.empty()) break;
    ATable.push_back(std::move(cellsOfRow));
  }
}

bool TDocINI::TryReadStrArray2D(const std::string& ASection, const std::string& AName,
                                TStrArray2D& ATable) const {
  ReadStrArray2D(ASection, AName, ATable);
  return !ATable.empty();
}

void TDocINI::DeleteKeyAt(size_t ASectionIndex, size_t AKeyIndex) {
  auto& keys = FSections[ASectionIndex].Keys;
  const bool listKey = keys[AKeyIndex].Key.find('|') != std::string::npos;
  keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(AKeyIndex));
  if (listKey) RenumberSection(ASectionIndex);
}

bool TDocINI::DeleteKey(const std::string& ASection, const std::string& AKey) {
  bool found = false;
  if (MarkListKeyDeleted(ASection, AKey, found)) return found;
  ApplyPendingDeletions();
  // Every copy goes (repeated sections or keys of a loaded file), so that no
  // older value turns up in a later read. The copies are removed before the
  // list keys are renumbered: renumbering may give another key this name.
  const bool listKey = AKey.find('|') != std::string::npos;
  size_t sections = 0, renumbered = 0;
  for (size_t s = 0; s < FSections.size(); ++s) {
    if (FSections[s].Name != ASection) continue;
    ++sections;
    auto& keys = FSections[s].Keys;
    const size_t before = keys.size();
    std::erase_if(keys, [&](const TDocINIKey& k) { return k.Key == AKey; });
    if (keys.size() == before) continue;
    found = true;
    if (listKey) {
      RenumberSection(s);
      renumbered = s;
    }
  }
  // A list just renumbered in the only section of its name: the next
  // deletions from it can be marked.
  if (found && listKey && sections == 1) IndexListKeys(renumbered);
  return found;
}

const std::vector<TDocINISection>& TDocINI::Sections() const {
  ApplyPendingDeletions();
  return FSections;
}

namespace {

// The index of the live entry of rank ARank (from 0, below the live count)
// in a Fenwick tree of live flags.
size_t FindLive(const std::vector<uint32_t>& ATree, uint32_t ARank) {
  size_t pos = 0;
  uint32_t rest = ARank + 1;
  for (size_t step = std::bit_floor(ATree.size()); step > 0; step >>= 1) {
    if (pos + step <= ATree.size() && ATree[pos + step - 1] < rest) {
      pos += step;
      rest -= ATree[pos - 1];
    }
  }
  return pos;
}

// The number of a list key as RenumberKeys writes it (decimal, no sign, no
// leading zero); false for any other text.
bool ParseListNumber(std::string_view AText, uint32_t& ANumber) {
  if (AText.empty() || AText.size() > 9 || (AText.size() > 1 && AText[0] == '0')) return false;
  uint32_t n = 0;
  for (char c : AText) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  ANumber = n;
  return true;
}

}  // namespace

bool TDocINI::MarkListKeyDeleted(const std::string& ASection, const std::string& AKey, bool& AFound) {
  if (FPending.Section < 0 || FSections[static_cast<size_t>(FPending.Section)].Name != ASection) return false;
  const size_t bar = AKey.find('|');
  if (bar == std::string::npos || AKey.find('|', bar + 1) != std::string::npos) return false;
  // The section's list keys are numbered 0, 1, ... per prefix, so a list
  // key of any other form is not there.
  AFound = false;
  uint32_t number = 0;
  if (!ParseListNumber(std::string_view(AKey).substr(bar + 1), number)) return true;
  const auto it = FPending.Runs.find(AKey.substr(0, bar));
  if (it == FPending.Runs.end() || number >= it->second.Live) return true;
  TListRun& run = it->second;
  const size_t at = FindLive(run.Tree, number);
  for (size_t i = at + 1; i <= run.Tree.size(); i += i & (~i + 1)) --run.Tree[i - 1];
  --run.Live;
  FPending.Dead[run.KeyIndexes[at]] = true;
  ++FPending.DeadCount;
  AFound = true;
  return true;
}

void TDocINI::IndexListKeys(size_t ASectionIndex) {
  const auto& keys = FSections[ASectionIndex].Keys;
  // The Fenwick tree holds 32-bit counts and indexes.
  if (keys.size() > UINT32_MAX / 2) return;
  FPending = {};
  FPending.Section = static_cast<int32_t>(ASectionIndex);
  FPending.Dead.assign(keys.size(), false);
  for (size_t k = 0; k < keys.size(); ++k) {
    const std::string& key = keys[k].Key;
    const size_t bar = key.find('|');
    if (bar == std::string::npos || key.find('|', bar + 1) != std::string::npos) continue;
    FPending.Runs[key.substr(0, bar)].KeyIndexes.push_back(static_cast<uint32_t>(k));
  }
  for (auto& [prefix, run] : FPending.Runs) {
    // All live: node i covers i & -i entries.
    run.Live = static_cast<uint32_t>(run.KeyIndexes.size());
    run.Tree.resize(run.KeyIndexes.size());
    for (size_t i = 1; i <= run.Tree.size(); ++i) run.Tree[i - 1] = static_cast<uint32_t>(i & (~i + 1));
  }
}

void TDocINI::ApplyPendingDeletions() const {
  if (FPending.Section < 0) return;
  const auto s = static_cast<size_t>(FPending.Section);
  if (FPending.DeadCount > 0) {
    auto& keys = FSections[s].Keys;
    size_t kept = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
      if (FPending.Dead[k]) continue;
      if (kept != k) keys[kept] = std::move(keys[k]);
      ++kept;
    }
    keys.resize(kept);
    RenumberSection(s);
  }
  FPending = {};
}

bool TDocINI::DeleteKeysWithPrefix(const std::string& ASection, const std::string& APrefix) {
  ApplyPendingDeletions();
  // Renumbering changes only what follows a key's first "|". When the prefix
  // ends at or before its first "|", no renumbering can change which keys it
  // matches, so all of them go at once and each section is renumbered once:
  // the same result as one key at a time, without a renumbering per key.
  const size_t bar = APrefix.find('|');
  const bool oneRenumbering = bar == std::string::npos || bar + 1 == APrefix.size();
  bool sectionFound = false;
  for (size_t s = 0; s < FSections.size(); ++s) {
    if (FSections[s].Name != ASection) continue;
    sectionFound = true;
    if (APrefix.empty()) continue;
    auto& keys = FSections[s].Keys;
    if (oneRenumbering) {
      bool listKey = false;
      std::erase_if(keys, [&](const TDocINIKey& k) {
        if (!k.Key.starts_with(APrefix)) return false;
        listKey = listKey || k.Key.find('|') != std::string::npos;
        return true;
      });
      if (listKey) RenumberSection(s);
      continue;
    }
    for (size_t k = keys.size(); k-- > 0;)
      if (keys[k].Key.starts_with(APrefix)) DeleteKeyAt(s, k);
  }
  return sectionFound;
}

void TDocINI::RenumberKeys(int32_t ASectionIndex) {
  ApplyPendingDeletions();
  if (ASectionIndex < 0 || static_cast<size_t>(ASectionIndex) >= FSections.size()) return;
  RenumberSection(static_cast<size_t>(ASectionIndex));
}

void TDocINI::RenumberSection(size_t ASectionIndex) const {
  std::unordered_map<std::string, uint64_t> counters;
  for (auto& k : FSections[ASectionIndex].Keys) {
    const size_t bar = k.Key.find('|');
    // Keys with a second "|" are table cells: they keep their row and
    // column numbers.
    if (bar == std::string::npos || k.Key.find('|', bar + 1) != std::string::npos) continue;
    std::string prefix = k.Key.substr(0, bar);
    const uint64_t n = counters[prefix]++;
    k.Key = std::move(prefix) + "|" + std::to_string(n);
  }
}

std::string TDocINI::GetText() const {
  ApplyPendingDeletions();
  const bool withComments = KeepComments && Comments.CountNonEmptyCells() > 0;
  auto comment = [&](size_t ARow, size_t AColumn) -> const std::string* {
    if (!withComments || ARow >= Comments.Lines.size()) return nullptr;
    const auto& row = Comments.Lines[ARow];
    if (AColumn >= row.size() || row[AColumn].empty()) return nullptr;
    return &row[AColumn];
  };
  std::string out;
  auto addLine = [&](const std::string* ALine) {
    if (!ALine) return;
    out += *ALine;
    out += kCRLF;
  };
  addLine(comment(0, 0));
  for (size_t i = 0; i < FSections.size(); ++i) {
    const auto& section = FSections[i];
    out += '[';
    out += section.Name;
    out += ']';
    out += kCRLF;
    addLine(comment(i + 1, 0));
    for (size_t j = 0; j < section.Keys.size(); ++j) {
      out += section.Keys[j].Key;
      out += '=';
      out += section.Keys[j].Value;
      out += kCRLF;
      addLine(comment(i + 1, j + 1));
    }
  }
  return out;
}

void TDocINI::AddComment(int32_t ARow, int32_t AColumn, const std::string& ALine) {
  Comments.EnsureCell(ARow, AColumn);
  if (ARow < 0 || AColumn < 0) return;
  auto& cell = Comments.Lines[static_cast<size_t>(ARow)][static_cast<size_t>(AColumn)];
  if (!cell.empty()) cell += kCRLF;
  cell += ALine;
}

bool TDocINI::LoadFromText(const std::string& AText) {
  ApplyPendingDeletions();
  if (AText.empty()) return false;
  // A byte order mark would otherwise glue itself to the first header and
  // turn the whole first section into comments (dropped line by line below).
  std::string_view text = AText;

  const bool newSections = FSections.empty();
  TLoadIndex index(*this);
  std::string current;  // empty until the first header
  TKeyValueArrayObj pending;
  // Comment lines of the current header's block with their column: they can
  // be placed only once the block's section index is known.
  std::vector<std::pair<int32_t, std::string>> blockComments;
  // Comment lines after headers that got no key lines (and so no section):
  // they go after the next stored header, never to an earlier section.
  TStrArray carried;
  bool stored = false;

  auto flush = [&] {
    if (current.empty()) return;
    if (pending.Items.empty()) {
      for (auto& c : blockComments) {
        if (stored)
          carried.push_back(std::move(c.second));
        else
          AddComment(0, 0, c.second);  // still before every stored header
      }
      blockComments.clear();
      return;
    }
    const int32_t idx = StoreKeyValues(current, pending, newSections, &index);
    stored = true;
    pending.Items.clear();
    // The section's keys were replaced, so are the comments between them.
    const auto row = static_cast<size_t>(idx) + 1;
    if (row < Comments.Lines.size())
      for (auto& cell : Comments.Lines[row]) cell.clear();
    for (const auto& line : carried) AddComment(idx + 1, 0, line);
    carried.clear();
    for (const auto& c : blockComments) AddComment(idx + 1, c.first, c.second);
    blockComments.clear();
  };

  for (auto& line : SplitAtAnyLineBreak(text)) {
    DropLeadingMarks(line);
    if (line.size() < 2) continue;
    const std::string trimmed = TrimSides(line, true, true);
    if (trimmed.empty()) continue;
    if (trimmed.size() > 2 && trimmed.front() == '[' && trimmed.find(']') == trimmed.size() - 1) {
      flush();
      current = trimmed.substr(1, trimmed.size() - 2);
      continue;
    }
    const size_t eq = line.find('=');
    if (eq != std::string::npos && eq > 0 && !current.empty() && line[0] != CommentChar) {
      pending.Add(line.substr(0, eq), line.substr(eq + 1));
      continue;
    }
    if (!KeepComments) continue;
    if (current.empty())
      AddComment(0, 0, line);
    else
      blockComments.emplace_back(pending.Count(), line);
  }
  flush();
  return true;
}

bool TDocINI::SaveToFile(const std::string& AFileName, TSafeWriteReport* AReport) const {
  // Missing folders are created there; the old file stays untouched unless
  // the new content is completely on disk.
  return SaveTextToFile(GetText(), AFileName, cpUTF8, false, false, AReport);
}

bool TDocINI::LoadFromFile(const std::string& AFileName) {
  // Looked at as the load reaches it, under the link rule.
  const TLinkRuleLook look = LookUnderLinkRule(AFileName);
  if (!look.Found() || !S_ISREG(look.St.st_mode)) return false;
  std::string text;
  try {
    text = LoadTextFromFile(AFileName, cpUTF8);
  } catch (const ETextFileError&) {
    // Unreadable settings read as missing ones: the caller keeps its defaults.
    return false;
  }
  return LoadFromText(text);
}
