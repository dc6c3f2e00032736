// KOBColumnSpecificationObj: column descriptions (width, alignment, data
// type) that a CSV document carries for a spreadsheet export. This system
// has no such export: the list is stored, and nothing fills or reads it.
#pragma once

#include <cstdint>
#include <vector>

enum TCSWidthType : int32_t { csWidthDefault = 0, csWidthDynamic = 1, csWidthFixed = 2 };
enum TCSAlignment : int32_t {
  csAlignDefault = 0,
  csAlignLeft = 1,
  csAlignCenter = 2,
  csAlignRight = 3,
  csAlignJustify = 4
};
enum TCSDataType : int32_t {
  csDataDefault = 0,
  csDataDynamic = 1,
  csDataStr = 2,
  csDataNumber = 3,
  csDataPercentage = 4,
  csDataDate = 5,
  csDataBoolean = 6,
  csDataFormula = 7
};

struct TCSColumnRec {
  TCSWidthType WidthType = csWidthDefault;
  double Width = 0;
  TCSAlignment Alignment = csAlignDefault;
  TCSDataType DataType = csDataDefault;
};
using TCSColumnRecArr = std::vector<TCSColumnRec>;

class TColumnSpecificationObj {
 public:
  const TCSColumnRecArr& Columns() const { return FColumns; }
  int32_t Count() const { return static_cast<int32_t>(FColumns.size()); }

 private:
  TCSColumnRecArr FColumns;
};
