// TStretchImage: shows a picture at its natural size, placed by an
// orientation, and fills the rest of its area by extending the picture's edge
// pixels outwards, with optional one-pixel borders (drawn only while a picture
// is shown).
//
// The picture is a copy owned by the control, converted once to 32 bits when
// set. Interface thread only.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "components/common/KOBGraphicFuncs.h"
#include "foundation/containers/KOBTypes.h"

class TStretchImage : public QWidget {
 public:
  explicit TStretchImage(QWidget* AParent = nullptr);

  const QImage& Picture() const { return Picture_; }
  void SetPicture(const QImage& APicture);
  // Width and height of the picture; 0 without one.
  int OriginalImageWidth() const { return Picture_.width(); }
  int OriginalImageHeight() const { return Picture_.height(); }

  TOrientationHorizontal OrientationHorizontal() const { return OrientationHorizontal_; }
  void SetOrientationHorizontal(TOrientationHorizontal AValue);
  TOrientationVertical OrientationVertical() const { return OrientationVertical_; }
  void SetOrientationVertical(TOrientationVertical AValue);
  bool DrawBorderTop() const { return Borders_[0]; }
  void SetDrawBorderTop(bool AValue) { SetBorder(0, AValue); }
  bool DrawBorderLeft() const { return Borders_[1]; }
  void SetDrawBorderLeft(bool AValue) { SetBorder(1, AValue); }
  bool DrawBorderRight() const { return Borders_[2]; }
  void SetDrawBorderRight(bool AValue) { SetBorder(2, AValue); }
  bool DrawBorderBottom() const { return Borders_[3]; }
  void SetDrawBorderBottom(bool AValue) { SetBorder(3, AValue); }
  TColor BorderColor() const { return BorderColor_; }
  void SetBorderColor(TColor AValue);

  std::function<void(TStretchImage*)> OnClick;
  std::function<void(TStretchImage*)> OnDblClick;

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;

 private:
  void SetBorder(int AIndex, bool AValue);

  QImage Picture_;
  TOrientationHorizontal OrientationHorizontal_ = ohLeft;
  TOrientationVertical OrientationVertical_ = ovTop;
  bool Borders_[4] = {false, false, false, false};
  TColor BorderColor_ = clBtnShadow;
};
