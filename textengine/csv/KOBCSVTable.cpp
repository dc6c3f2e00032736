/*
 * Stores a table as cells that point into one shared byte buffer, and edits it mostly by moving
 * cells instead of text. Lines are added in order, and FLineStart marks where each one's cells
 * begin and the last one ends. Edits leave unused bytes behind, while FLive tracks the total
 * length of all cells. The edits that can strand bytes in an existing table mostly finish with
 * CompactIfWasteful, which compares FLive with the buffer size and rewrites the buffer when enough
 * is unused.
 */
#include "textengine/csv/KOBCSVTable.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "foundation/platform/LargeBuffers.h"

namespace {
// A rewrite pays off only past this much unused buffer.
constexpr uint64_t kMinWasteToCompact = uint64_t{1} << 20;
}  // namespace

TCSVTable::TCSVTable(const TStrArray2D& AData) {
  // Sizes are summed first so that the buffers are reserved once, before the fields are copied.
  size_t fields = 0, bytes = 0;
  for (const TStrArray& line : AData) {
    fields += line.size();
    for (const std::string& f : line) bytes += f.size();
  }
  Reserve(AData.size(), fields);
  ReserveTextBuffer(FBytes, bytes);
  for (const TStrArray& line : AData) {
    AddLine();
    for (const std::string& f : line) AddField(f);
  }
}

size_t TCSVTable::MaxWidth() const {
  size_t w = 0;
  for (size_t l = 0; l < LineCount(); ++l) w = std::max(w, Width(l));
  return w;
}

void TCSVTable::SetField(size_t ALine, size_t AField, std::string_view AValue) {
  TCell& c = FCells[FLineStart[ALine] + AField];
  // The old length must be taken off before the cell is overwritten: with 10 live bytes, replacing
  // 3 by 5 gives 12. The indexes are not checked.
  FLive = FLive - c.Length + AValue.size();
  if (AValue.empty()) {
    c = {0, 0};
  } else {
    c.Offset = FBytes.size();
    c.Length = AValue.size();
    FBytes.append(AValue);
  }
  CompactIfWasteful();
}

void TCSVTable::Clear() {
  // Swapping with temporaries gives the memory back, which clear() would not do.
  std::string().swap(FBytes);
  std::vector<TCell>().swap(FCells);
  // The single 0 must remain, because LineCount subtracts 1 from the size.
  FLineStart.assign(1, 0);
  FLineStart.shrink_to_fit();
  FLive = 0;
}

TStrArray2D TCSVTable::ToArray() const {
  TStrArray2D out(LineCount());
  for (size_t l = 0; l < out.size(); ++l) {
    out[l].reserve(Width(l));
    for (size_t f = 0; f < Width(l); ++f) out[l].emplace_back(Field(l, f));
  }
  return out;
}

void TCSVTable::AddLine() { FLineStart.push_back(FCells.size()); }

void TCSVTable::AddField(std::string_view AValue) {
  if (AValue.empty()) {
    AddFieldAt(0, 0);
    return;
  }
  const uint64_t at = FBytes.size();
  FBytes.append(AValue);
  AddFieldAt(at, AValue.size());
}

void TCSVTable::Append(TCSVTable&& AOther, size_t AWidth) {
  bool even = true;
  for (size_t l = 0; l < AOther.LineCount() && even; ++l) even = AOther.Width(l) == AWidth;
  if (Empty() && even) {
    *this = std::move(AOther);
    return;
  }
  // Offsets of AOther are rebased by the bytes already here: with 100 bytes in the buffer, its
  // offset 20 becomes 120.
  uint64_t shift = FBytes.size();
  if (FBytes.empty()) {
    FBytes = std::move(AOther.FBytes);
    shift = 0;
  } else {
    ReserveTextBuffer(FBytes, FBytes.size() + AOther.FBytes.size());
    FBytes.append(AOther.FBytes);
  }
  Reserve(LineCount() + AOther.LineCount(), FCells.size() + AOther.LineCount() * AWidth);
  for (size_t l = 0; l < AOther.LineCount(); ++l) {
    AddLine();
    // Bytes of fields cut here are still copied and count as unused, since AddFieldAt adds only
    // the kept lengths to FLive.
    const size_t keep = std::min(AWidth, AOther.Width(l));
    for (size_t f = 0; f < keep; ++f) {
      const TCell& c = AOther.FCells[AOther.FLineStart[l] + f];
      AddFieldAt(c.Length ? c.Offset + shift : 0, c.Length);
    }
    for (size_t f = keep; f < AWidth; ++f) AddFieldAt(0, 0);
  }
  AOther.Clear();
}

void TCSVTable::SetAllWidths(size_t AWidth) {
  bool even = true;
  for (size_t l = 0; l < LineCount() && even; ++l) even = Width(l) == AWidth;
  if (even) return;
  std::vector<TCell> cells;
  cells.reserve(LineCount() * AWidth);
  AdviseLargeBuffer(cells.data(), cells.capacity() * sizeof(TCell));
  FLive = 0;
  for (size_t l = 0; l < LineCount(); ++l) {
    const size_t keep = std::min(AWidth, Width(l));
    for (size_t f = 0; f < keep; ++f) {
      cells.push_back(FCells[FLineStart[l] + f]);
      FLive += cells.back().Length;
    }
    cells.resize(cells.size() + (AWidth - keep), TCell{0, 0});
  }
  FCells.swap(cells);
  // The old starts were needed by the loop above, so they are replaced only now. With equal widths
  // they are multiples: two lines of 3 give 0, 3, 6.
  for (size_t l = 0; l < FLineStart.size(); ++l) FLineStart[l] = l * AWidth;
  CompactIfWasteful();
}

void TCSVTable::SetLineCount(size_t ACount) {
  if (ACount < LineCount()) {
    FLineStart.resize(ACount + 1);
    // The last remaining start is the end of the last kept line, hence the new cell count: {0,2,5}
    // cut to one line leaves {0,2} and 2 cells.
    FCells.resize(FLineStart.back());
    FLive = 0;
    for (const TCell& c : FCells) FLive += c.Length;
    CompactIfWasteful();
  }
  while (LineCount() < ACount) AddLine();
}

bool TCSVTable::EraseInTurn(const std::vector<size_t>& APositions) {
  bool any = false;
  size_t out = 0;
  std::vector<TCell> line;
  std::vector<size_t> starts(1, 0);
  starts.reserve(FLineStart.size());
  for (size_t l = 0; l < LineCount(); ++l) {
    line.assign(FCells.begin() + static_cast<std::ptrdiff_t>(FLineStart[l]),
                FCells.begin() + static_cast<std::ptrdiff_t>(FLineStart[l + 1]));
    // Each removal shifts the fields behind it. On a,b,c the positions 0,1 remove a and c, while
    // 1,0 remove a and b.
    for (size_t p : APositions)
      if (p < line.size()) {
        FLive -= line[p].Length;
        line.erase(line.begin() + static_cast<std::ptrdiff_t>(p));
        any = true;
      }
    // Writing never overtakes reading: a line only shrinks.
    std::copy(line.begin(), line.end(), FCells.begin() + static_cast<std::ptrdiff_t>(out));
    out += line.size();
    starts.push_back(out);
  }
  FCells.resize(out);
  FLineStart.swap(starts);
  CompactIfWasteful();
  return any;
}

void TCSVTable::AdoptBytes(std::string&& ABytes) {
  // Old cells must go first, as their offsets mean nothing in the new buffer. Until the reader
  // adds fields, FLive is 0 and the whole text counts as unused.
  Clear();
  FBytes = std::move(ABytes);
}

// Both arguments are totals, not additions; the extra line entry holds the end of the last line.
void TCSVTable::Reserve(size_t ALines, size_t AFields) {
  if (FLineStart.capacity() < ALines + 1) {
    FLineStart.reserve(ALines + 1);
    AdviseLargeBuffer(FLineStart.data(), FLineStart.capacity() * sizeof(size_t));
  }
  if (FCells.capacity() < AFields) {
    FCells.reserve(AFields);
    AdviseLargeBuffer(FCells.data(), FCells.capacity() * sizeof(TCell));
  }
}

void TCSVTable::CompactIfWasteful() {
  const uint64_t size = FBytes.size();
  // FLive can exceed the size when fields share bytes, so that test guards the unsigned
  // subtractions. A 3 MiB buffer with 1 MiB live is rewritten; with 2 MiB live it stays, as the
  // waste is below the live part.
  if (size <= FLive || size - FLive < kMinWasteToCompact || size - FLive < FLive) return;
  std::string bytes;
  ReserveTextBuffer(bytes, FLive);
  for (TCell& c : FCells) {
    if (c.Length == 0) continue;
    const uint64_t at = bytes.size();
    // Shared bytes are copied once per field, so the new buffer holds exactly FLive bytes and
    // FLive needs no update.
    bytes.append(FBytes, c.Offset, c.Length);
    c.Offset = at;
  }
  FBytes.swap(bytes);
}
