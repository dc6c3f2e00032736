// KOBCSVTable: the compact store of a CSV document's lines of fields.
//
// All field bytes live in one buffer; a field is an (offset, length) into it
// and a line is a run of fields. A table read from text keeps the text's
// bytes as the buffer, so reading a large file costs one copy of the text
// and 16 bytes per field instead of a string object (and often a heap block)
// per field.
//
// Bytes in the buffer are never changed once a field refers to them: a new
// value is appended and the field pointed at it, so several fields may share
// bytes. When the bytes no field uses outgrow the ones in use, the buffer is
// rewritten with the fields in order. Views from Field stay valid until the
// next change of the table.
//
// Lines may differ in width; the document keeps them equally wide.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/basic/KOBBasic.h"

class TCSVTable {
 public:
  TCSVTable() = default;
  explicit TCSVTable(const TStrArray2D& AData);

  size_t LineCount() const { return FLineStart.size() - 1; }
  bool Empty() const { return LineCount() == 0; }
  size_t Width(size_t ALine) const { return FLineStart[ALine + 1] - FLineStart[ALine]; }
  size_t MaxWidth() const;
  std::string_view Field(size_t ALine, size_t AField) const {
    const TCell& c = FCells[FLineStart[ALine] + AField];
    return {FBytes.data() + c.Offset, c.Length};
  }
  void SetField(size_t ALine, size_t AField, std::string_view AValue);

  void Clear();
  TStrArray2D ToArray() const;

  // Building, line by line: AddField adds to the last line.
  void AddLine();
  void AddField(std::string_view AValue);

  // Appends the lines of AOther, each cut or padded with empty fields to
  // AWidth fields.
  void Append(TCSVTable&& AOther, size_t AWidth);
  // Every line gets exactly AWidth fields.
  void SetAllWidths(size_t AWidth);
  // Exactly ACount lines: cut at the end or new lines without fields.
  void SetLineCount(size_t ACount);
  // Removes, line by line, the field at each position of APositions in
  // turn (positions past a line's end are skipped); true when any was.
  bool EraseInTurn(const std::vector<size_t>& APositions);

  // For a reader that fills the table from a text in one pass: the text
  // becomes the buffer, which the reader may rewrite in place as long as it
  // writes no byte after the one it reads (dequoting only shortens).
  void AdoptBytes(std::string&& ABytes);
  char* MutableBytes() { return FBytes.data(); }
  void Reserve(size_t ALines, size_t AFields);
  void AddFieldAt(uint64_t AOffset, uint64_t ALength) {
    FCells.push_back({AOffset, ALength});
    FLive += ALength;
    ++FLineStart.back();
  }

 private:
  struct TCell {
    uint64_t Offset;
    uint64_t Length;
  };
  void CompactIfWasteful();

  std::string FBytes;
  std::vector<TCell> FCells;
  // FLineStart[l] is line l's first field; one more entry than lines.
  std::vector<size_t> FLineStart{0};
  // The bytes the fields refer to (shared bytes counted per field).
  uint64_t FLive = 0;
};
