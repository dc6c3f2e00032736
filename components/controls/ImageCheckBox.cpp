/*
 * Keeps an on/off state and draws it as an icon in the middle of the widget. A mouse press and a
 * call from code both go through SetChecked, which stores the state, calls OnChange and then
 * repaints. Changes of icon size or auto-size go through SizeChanged, which takes the box's size
 * from sizeHint.
 */
#include "components/controls/ImageCheckBox.h"

#include <QMouseEvent>
#include <QPainter>

TImageCheckBox::TImageCheckBox(QWidget* AParent) : QWidget(AParent) { resize(25, 25); }

void TImageCheckBox::SetChecked(bool AValue) {
  // A handler that sets the same state again ends here instead of calling itself without end.
  if (AValue == Checked_) return;
  Checked_ = AValue;
  if (OnChange) OnChange(this);
  repaint();
}

void TImageCheckBox::SetIconType(TImageCheckBoxIconType AValue) {
  if (AValue == IconType_) return;
  IconType_ = AValue;
  repaint();
}

void TImageCheckBox::SetIconSize(int AValue) {
  if (AValue == IconSize_) return;
  IconSize_ = AValue;
  SizeChanged();
  repaint();
}

void TImageCheckBox::SetAutoSize(bool AValue) {
  if (AValue == AutoSize_) return;
  AutoSize_ = AValue;
  // Fixed keeps a layout from stretching the box beyond sizeHint; Preferred lets it grow.
  setSizePolicy(AValue ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                AValue ? QSizePolicy::Fixed : QSizePolicy::Preferred);
  SizeChanged();
}

void TImageCheckBox::SizeChanged() {
  updateGeometry();
  if (AutoSize_) resize(sizeHint());
}

// One spare pixel on each side. At size 11 the box is 13 wide, and the square's outline, which
// drawRect makes 12 wide, still fits.
QSize TImageCheckBox::sizeHint() const { return QSize(IconSize_ + 2, IconSize_ + 2); }

QSize TImageCheckBox::minimumSizeHint() const { return sizeHint(); }

void TImageCheckBox::mousePressEvent(QMouseEvent* AEvent) {
  // Every press toggles, whatever the button; the press stays with the box.
  AEvent->accept();
  SetChecked(!Checked_);
}

void TImageCheckBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor ink = palette().color(QPalette::WindowText);
  const int n = IconSize_, w = width(), h = height();
  const int x = (w - n) / 2, y = (h - n) / 2;
  switch (IconType_) {
    case itArrow: {
      // A triangle of horizontal lines, each two pixels shorter and one to the
      // right; down when unchecked, up when checked.
      int lineY = h / 2 - n / 4 + (Checked_ ? n / 2 : 0);
      const int stepY = Checked_ ? -1 : 1;
      // With n = 11 the lengths are 11, 9, 7, 5, 3 and 1. In a box 13 high the lines run from y =
      // 4 down to 9 when unchecked, and from 9 up to 4 when checked.
      for (int i = 0, length = n; length > 0; ++i, length -= 2, lineY += stepY)
        painter.fillRect(x + i, lineY, length, 1, ink);
      break;
    }
    case itSquare:
      if (Checked_) {
        painter.fillRect(x, y, n, n, ink);
      } else {
        painter.setPen(ink);
        painter.drawRect(x, y, n, n);
      }
      break;
    case itCircle:
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(ink);
      if (Checked_) painter.setBrush(ink);
      painter.drawEllipse(QRect(x, y, n, n));
      break;
  }
}
