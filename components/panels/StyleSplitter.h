// TStyleSplitter: a splitter whose handles paint one of four grips: nothing,
// five dots, a line across the handle, or the style's own handle.
//
// The design's "aligned left or right" splitter is the horizontal orientation
// (sides left and right, a vertical handle). MinSize is the least size of the
// sides along the orientation, AutoSnap lets a side dragged below it collapse.
// Style is a plain field: a new style shows at the next painting.
// Interface thread only.
#pragma once

#include <QSplitter>
#include <cstdint>
#include <QSplitterHandle>
#include <functional>

#include "components/common/KOBGraphicFuncs.h"

enum TStyleSplitterStyle : int32_t { ssStyleNone = 0, ssStyleDots = 1, ssStyleOrthLine = 2, ssStyleDefault = 3 };

class TStyleSplitter : public QSplitter {
 public:
  explicit TStyleSplitter(QWidget* AParent = nullptr);
  explicit TStyleSplitter(Qt::Orientation AOrientation, QWidget* AParent = nullptr);

  TStyleSplitterStyle Style = ssStyleNone;

  int MinSize() const { return MinSize_; }
  void SetMinSize(int AValue);
  bool AutoSnap() const { return childrenCollapsible(); }
  void SetAutoSnap(bool AValue) { setChildrenCollapsible(AValue); }
  // The handle's background for the dots; clDefault is the palette's window colour.
  TColor Color() const { return Color_; }
  void SetColor(TColor AValue);

  // Off (the default): MinSize becomes each side's minimum. On: the sides
  // keep the minimum they set themselves, for a container whose sides carry
  // their own constraints.
  bool SidesKeepTheirMinimum = false;

  // Hidden handles paint nothing and take no mouse input, while Qt keeps a
  // grabbable strip even for a handle of width 0.
  bool HandlesHidden() const { return HandlesHidden_; }
  void SetHandlesHidden(bool AValue);

  // After the user moved a handle.
  std::function<void(TStyleSplitter*)> OnMoved;
  // The left button went down on a handle, and came up again: a drag lies
  // between the two.
  std::function<void(TStyleSplitter*)> OnHandlePress;
  std::function<void(TStyleSplitter*)> OnHandleRelease;
  // Before a drag moves a handle to ANewPosition; clearing AAccept stops it.
  std::function<void(TStyleSplitter*, int& ANewPosition, bool& AAccept)> OnCanResize;

 protected:
  QSplitterHandle* createHandle() override;
  void childEvent(QChildEvent* AEvent) override;

 private:
  friend class TStyleSplitterHandle;
  void ApplyMinSize(QWidget* ASide) const;

  int MinSize_ = 30;
  bool HandlesHidden_ = false;
  TColor Color_ = clDefault;
};

// A handle that paints its splitter's Style.
class TStyleSplitterHandle : public QSplitterHandle {
 public:
  TStyleSplitterHandle(Qt::Orientation AOrientation, TStyleSplitter* ASplitter);

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;

 private:
  TStyleSplitter* Splitter_;
};
