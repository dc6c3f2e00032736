// TImageCheckBox: a check box drawn as a small icon (an arrow pointing down
// or up, a square or a circle) that toggles on every press of any mouse
// button. The collapsible panels use it as their open/close arrow.
//
// Painted in the palette's text colour. Owned by its Qt parent; interface
// thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

enum TImageCheckBoxIconType : int32_t { itArrow, itSquare, itCircle };

class TImageCheckBox : public QWidget {
 public:
  explicit TImageCheckBox(QWidget* AParent = nullptr);

  bool Checked() const { return Checked_; }
  // Fires OnChange and repaints, only on a change.
  void SetChecked(bool AValue);
  TImageCheckBoxIconType IconType() const { return IconType_; }
  void SetIconType(TImageCheckBoxIconType AValue);
  // The icon's edge in pixels.
  int IconSize() const { return IconSize_; }
  void SetIconSize(int AValue);
  // On: the box takes its preferred size, IconSize + 2 square.
  bool AutoSize() const { return AutoSize_; }
  void SetAutoSize(bool AValue);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  std::function<void(TImageCheckBox*)> OnChange;

 protected:
  void mousePressEvent(QMouseEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;

 private:
  void SizeChanged();

  bool Checked_ = false;
  TImageCheckBoxIconType IconType_ = itArrow;
  int IconSize_ = 11;
  bool AutoSize_ = false;
};
