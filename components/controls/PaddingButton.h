// TPaddingButton: a push button whose preferred size is its caption's text
// size plus a padding on each side. Interface thread only.
#pragma once

#include <QPushButton>

class TPaddingButton : public QPushButton {
 public:
  explicit TPaddingButton(QWidget* AParent = nullptr);
  explicit TPaddingButton(const QString& ACaption, QWidget* AParent = nullptr);

  int PaddingHorizontal() const { return PaddingHorizontal_; }
  void SetPaddingHorizontal(int AValue);
  int PaddingVertical() const { return PaddingVertical_; }
  void SetPaddingVertical(int AValue);
  // On: the button takes its preferred size whenever caption, font or
  // padding change (a layout uses the preferred size as a fixed size).
  bool AutoSize() const { return AutoSize_; }
  void SetAutoSize(bool AValue);
  // Sets the caption and, when auto-sized, the size that follows from it.
  void setText(const QString& ACaption);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void changeEvent(QEvent* AEvent) override;

 private:
  void SizeChanged();

  int PaddingHorizontal_ = 12;
  int PaddingVertical_ = 3;
  bool AutoSize_ = false;
};
