/*
 * Fills the panel through the palette's window role and hands a mouse press on as OnClick.
 */
#include "components/panels/RawPanel.h"

#include <QMouseEvent>

TRawPanel::TRawPanel(QWidget* AParent) : QWidget(AParent) {
  setFocusPolicy(Qt::NoFocus);
  resize(100, 100);
}

void TRawPanel::SetColor(TColor AValue) {
  if (AValue == Color_) return;
  Color_ = AValue;
  setAutoFillBackground(Color_ != clDefault);
  if (Color_ == clDefault) return;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ColorToQColor(Color_, palette));
  setPalette(palette);
}

void TRawPanel::mousePressEvent(QMouseEvent* AEvent) {
  QWidget::mousePressEvent(AEvent);
  // QWidget's own handler ignores the press, so accepting has to come after it.
  AEvent->accept();
  if (OnClick) OnClick(this);
}
