// TMultiLabel: a one-line label with captions at the left edge, in the
// centre and at the right edge; the side captions may be shortened to fit
// (cut with "...", shortened as a file path, or cut and hiding the others).
// Right to left, the side captions change places. Interface thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

enum TMultiLabelWordWrapType : int32_t {
  mwtNone,
  mwtDotsRight,
  mwtMinimizeFileName,
  mwtDotsRightAndHideOthers
};

class TMultiLabel : public QWidget {
 public:
  explicit TMultiLabel(QWidget* AParent = nullptr);

  const std::string& CaptionLeft() const { return CaptionLeft_; }
  void SetCaptionLeft(const std::string& AValue);
  const std::string& CaptionCenter() const { return CaptionCenter_; }
  void SetCaptionCenter(const std::string& AValue);
  const std::string& CaptionRight() const { return CaptionRight_; }
  void SetCaptionRight(const std::string& AValue);
  TMultiLabelWordWrapType WordWrapLeft() const { return WordWrapLeft_; }
  void SetWordWrapLeft(TMultiLabelWordWrapType AValue);
  TMultiLabelWordWrapType WordWrapCenter() const { return WordWrapCenter_; }  // stored only
  void SetWordWrapCenter(TMultiLabelWordWrapType AValue) { WordWrapCenter_ = AValue; }
  TMultiLabelWordWrapType WordWrapRight() const { return WordWrapRight_; }
  void SetWordWrapRight(TMultiLabelWordWrapType AValue);

  // What is drawn where, for the width AWidth and the widget's font.
  struct TLayout {
    std::string Left, Center, Right;
    int LeftX = 0, CenterX = 0, RightX = 0;
  };
  TLayout Layout(int AWidth) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;

 private:
  std::string CaptionLeft_ = "Left";
  std::string CaptionCenter_ = "Center";
  std::string CaptionRight_ = "Right";
  TMultiLabelWordWrapType WordWrapLeft_ = mwtNone;
  TMultiLabelWordWrapType WordWrapCenter_ = mwtNone;
  TMultiLabelWordWrapType WordWrapRight_ = mwtNone;
};
