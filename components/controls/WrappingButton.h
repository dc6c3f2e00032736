// The common part of TCheckBoxML and TRadioButtonML: a check box or radio
// button whose caption wraps over several lines and whose preferred height
// follows the wrapped caption.
//
// With WordWrap on, a caption's line breaks become blanks (the caption itself
// is changed), the caption is broken into lines at the room beside the box
// (the width less the text width of "ww"), and the button paints the style's
// indicator and those lines itself. A layout gets the height for its width;
// outside a layout an auto-sized button takes that height when its width
// changes. Interface thread only.
#pragma once

#include <QCheckBox>
#include <QRadioButton>

#include "foundation/basic/KOBBasic.h"

template <class TButton>
class TWrappingButton : public TButton {
 public:
  explicit TWrappingButton(const QString& ACaption, QWidget* AParent);

  bool WordWrap() const { return WordWrap_; }
  void SetWordWrap(bool AValue);
  bool AutoSize() const { return AutoSize_; }
  void SetAutoSize(bool AValue);
  // Sets the caption; with WordWrap its line breaks become blanks.
  void setText(const QString& ACaption);

  // The lines the caption is painted in at the width AWidth: one line, the
  // whole caption, when it fits beside the box.
  TStrArray CaptionLines(int AWidth) const;

  bool hasHeightForWidth() const override;
  int heightForWidth(int AWidth) const override;
  QSize sizeHint() const override;
  // Wrapping, the button can be as narrow as the box and its longest word.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;

 private:
  bool Wraps() const;
  int PreferredHeight(int AWidth) const;
  // Removes line breaks from a caption set through the plain QAbstractButton
  // interface, which this class cannot intercept.
  void NormalizeCaption();
  void PreferredSizeChanged();
  bool InLayout() const;
  void UpdateSizePolicy();

  bool WordWrap_ = true;
  bool AutoSize_ = true;
  // The size at which the preferred size was last marked invalid.
  QSize LastSize_{0, 0};
};

extern template class TWrappingButton<QCheckBox>;
extern template class TWrappingButton<QRadioButton>;
