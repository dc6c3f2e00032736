// TColumnLabel: a multi-line label whose lines are split into cells at TAB
// and drawn as aligned columns. A cell beginning with "#CLS#" (the marker is
// dropped) does not widen its column; with FormattingEnabled a cell may begin
// with a format prefix such as "\b\cFF0000 " (bold, red). Interface thread only.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "components/common/KOBGraphicFuncs.h"
#include "foundation/basic/KOBBasic.h"

class TColumnLabel : public QWidget {
 public:
  explicit TColumnLabel(QWidget* AParent = nullptr);

  const std::string& Caption() const { return Caption_; }
  void SetCaption(const std::string& AValue);
  bool FormattingEnabled() const { return FormattingEnabled_; }
  void SetFormattingEnabled(bool AValue);
  int FixedColumnWidth() const { return FixedColumnWidth_; }
  void SetFixedColumnWidth(int AValue);

  const TStrArray2D& Cells() const { return Cells_; }
  const TBooleanArray2D& Marks() const { return Marks_; }
  // The x at which each column starts, measured with the widget's font.
  std::vector<int> ColumnStarts() const;
  int LineHeight() const;

  // Reads a format prefix: "\" parts up to the first blank ("b" bold,
  // "cRRGGBB" a colour), the text after the blank. False (AText = ACell) when
  // the cell has no prefix.
  static bool ParseFormatPrefix(const std::string& ACell, bool& ABold, TColor& AColor, std::string& AText);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;

 private:
  std::string Caption_;
  bool FormattingEnabled_ = false;
  int FixedColumnWidth_ = 0;
  TStrArray2D Cells_;
  TBooleanArray2D Marks_;
};
