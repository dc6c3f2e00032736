/*
 * Paints an image unscaled and spreads its outermost pixels over the area left free. The setters
 * store a value and request a repaint; paintEvent computes the whole layout anew from the current
 * widget size, in the order image, edge strips, corners, borders. Left clicks and double clicks
 * are handed on as callbacks.
 */
#include "components/controls/StretchImage.h"

#include <QMouseEvent>
#include <QPainter>

TStretchImage::TStretchImage(QWidget* AParent) : QWidget(AParent) { resize(100, 100); }

void TStretchImage::SetPicture(const QImage& APicture) {
  // Picture() returns a reference to the member, so passing it back in would only convert it
  // again.
  if (&APicture == &Picture_) return;
  // Converted once here, so painting reads pixels of one known format.
  Picture_ = APicture.isNull() ? QImage() : APicture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  update();
}

void TStretchImage::SetOrientationHorizontal(TOrientationHorizontal AValue) {
  if (AValue == OrientationHorizontal_) return;
  OrientationHorizontal_ = AValue;
  update();
}

void TStretchImage::SetOrientationVertical(TOrientationVertical AValue) {
  if (AValue == OrientationVertical_) return;
  OrientationVertical_ = AValue;
  update();
}

void TStretchImage::SetBorder(int AIndex, bool AValue) {
  // AIndex must be 0 for top, 1 for left, 2 for right or 3 for bottom, the order paintEvent reads.
  if (Borders_[AIndex] == AValue) return;
  Borders_[AIndex] = AValue;
  update();
}

void TStretchImage::SetBorderColor(TColor AValue) {
  if (AValue == BorderColor_) return;
  BorderColor_ = AValue;
  update();
}

void TStretchImage::paintEvent(QPaintEvent*) {
  const QImage& picture = Picture_;
  const int bw = picture.width(), bh = picture.height();
  // An empty picture has no edge pixels: bw - 1 below would be column -1.
  if (bw < 1 || bh < 1) return;
  const int w = width(), h = height();
  // The offset is negative when the picture is wider than the widget: 300 in 200 gives -100 for
  // ohRight and -50 for ohCenter. The surplus is clipped, and the tests for x0 > 0 below skip the
  // left strip.
  const int x0 = OrientationHorizontal_ == ohCenter ? (w - bw) / 2 : OrientationHorizontal_ == ohRight ? w - bw : 0;
  const int y0 = OrientationVertical_ == ovMiddle ? (h - bh) / 2 : OrientationVertical_ == ovBottom ? h - bh : 0;

  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(x0, y0, picture);

  // An edge row or column stretched without smoothing repeats its pixels.
  const int right = x0 + bw, bottom = y0 + bh;
  // A picture 100 wide at x0 = 0 in a widget 160 wide has its column 99 drawn 60 wide from x =
  // 100.
  if (right < w) painter.drawImage(QRect(right, y0, w - right, bh), picture, QRect(bw - 1, 0, 1, bh));
  if (bottom < h) painter.drawImage(QRect(x0, bottom, bw, h - bottom), picture, QRect(0, bh - 1, bw, 1));
  if (x0 > 0) painter.drawImage(QRect(0, y0, x0, bh), picture, QRect(0, 0, 1, bh));
  if (y0 > 0) painter.drawImage(QRect(x0, 0, bw, y0), picture, QRect(0, 0, bw, 1));
  auto corner = [&](int AX, int AY, int AWidth, int AHeight, int APixelX, int APixelY) {
    // A corner touches the picture at one pixel, so it gets that pixel's colour. The size test
    // drops corners without area.
    if (AWidth > 0 && AHeight > 0) painter.fillRect(AX, AY, AWidth, AHeight, picture.pixelColor(APixelX, APixelY));
  };
  corner(right, bottom, w - right, h - bottom, bw - 1, bh - 1);
  corner(0, 0, x0, y0, 0, 0);
  corner(right, 0, w - right, y0, bw - 1, 0);
  corner(0, bottom, x0, h - bottom, 0, bh - 1);

  const QColor border = ColorToQColor(BorderColor_, palette());
  if (Borders_[0]) painter.fillRect(0, 0, w, 1, border);
  if (Borders_[1]) painter.fillRect(0, 0, 1, h, border);
  if (Borders_[2]) painter.fillRect(w - 1, 0, 1, h, border);
  if (Borders_[3]) painter.fillRect(0, h - 1, w, 1, border);
}

void TStretchImage::mouseReleaseEvent(QMouseEvent* AEvent) {
  QWidget::mouseReleaseEvent(AEvent);
  // Qt sends the release to the pressed widget even if the pointer has left it; the rect test lets
  // the user cancel a click that way.
  if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint()) && OnClick)
    OnClick(this);
}

void TStretchImage::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  QWidget::mouseDoubleClickEvent(AEvent);
  // Qt delivers press, release, double click, release, so OnClick fires both before and after
  // OnDblClick.
  if (AEvent->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
}
