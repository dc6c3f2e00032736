/*
 * Draws the grips of a splitter and passes the mouse events of its handles on as callbacks. Qt
 * asks createHandle for the handles, and a handle keeps a pointer to its splitter, whose Style,
 * Color_ and callbacks it reads at the time of use. Minimum sizes go out from SetMinSize to the
 * sides already there and from childEvent to those that join later.
 */
#include "components/panels/StyleSplitter.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>

TStyleSplitter::TStyleSplitter(QWidget* AParent) : TStyleSplitter(Qt::Horizontal, AParent) {}

TStyleSplitter::TStyleSplitter(Qt::Orientation AOrientation, QWidget* AParent)
    : QSplitter(AOrientation, AParent) {
  setHandleWidth(5);
  setChildrenCollapsible(true);
  // splitterMoved comes from a moved handle and not from setSizes, so sizes set in code do not
  // reach OnMoved.
  connect(this, &QSplitter::splitterMoved, this, [this](int, int) {
    if (OnMoved) OnMoved(this);
  });
}

void TStyleSplitter::SetMinSize(int AValue) {
  if (AValue == MinSize_) return;
  MinSize_ = AValue;
  for (int i = 0; i < count(); ++i) ApplyMinSize(widget(i));
}

void TStyleSplitter::SetColor(TColor AValue) {
  if (AValue == Color_) return;
  Color_ = AValue;
  for (int i = 0; i < count(); ++i) handle(i)->update();
}

// Sets the minimum along the splitter's direction; the other axis keeps its own.
void TStyleSplitter::ApplyMinSize(QWidget* ASide) const {
  if (!ASide || SidesKeepTheirMinimum) return;
  if (orientation() == Qt::Horizontal) ASide->setMinimumWidth(MinSize_);
  else ASide->setMinimumHeight(MinSize_);
}

void TStyleSplitter::childEvent(QChildEvent* AEvent) {
  QSplitter::childEvent(AEvent);
  // Sides only (handles are children too, and indexOf finds them as well); a
  // side added through addWidget is listed only after its parent is set, so
  // it is caught when polished.
  if ((AEvent->added() || AEvent->polished()) && AEvent->child()->isWidgetType()) {
    auto* child = static_cast<QWidget*>(AEvent->child());
    const int index = indexOf(child);
    if (index >= 0 && widget(index) == child) ApplyMinSize(child);
  }
}

void TStyleSplitter::SetHandlesHidden(bool AValue) {
  HandlesHidden_ = AValue;
  for (int i = 0; i < count(); ++i) {
    handle(i)->setAttribute(Qt::WA_TransparentForMouseEvents, AValue);
    handle(i)->update();
  }
}

QSplitterHandle* TStyleSplitter::createHandle() {
  auto* handle = new TStyleSplitterHandle(orientation(), this);
  // A handle made after SetHandlesHidden takes over the current state, or it would still catch the
  // mouse.
  handle->setAttribute(Qt::WA_TransparentForMouseEvents, HandlesHidden_);
  return handle;
}

TStyleSplitterHandle::TStyleSplitterHandle(Qt::Orientation AOrientation, TStyleSplitter* ASplitter)
    : QSplitterHandle(AOrientation, ASplitter), Splitter_(ASplitter) {}

void TStyleSplitterHandle::paintEvent(QPaintEvent* AEvent) {
  if (Splitter_->HandlesHidden()) return;
  const bool sidesLeftAndRight = orientation() == Qt::Horizontal;
  switch (Splitter_->Style) {
    case ssStyleDefault:
      QSplitterHandle::paintEvent(AEvent);
      return;
    case ssStyleDots: {
      QPainter painter(this);
      const QRect client = rect();
      painter.fillRect(client, ColorToQColor(Splitter_->Color_, palette()));
      // In a handle 5 wide the middle is (0 + 4 + 1) / 2 = 2. The five dots lie 3 pixels apart,
      // from 6 before the centre to 6 after it.
      const QPoint centre((client.left() + client.right() + 1) / 2, (client.top() + client.bottom() + 1) / 2);
      const QPoint step = sidesLeftAndRight ? QPoint(0, 3) : QPoint(3, 0);
      // A dot is 2 x 2 pixels: shadow at its top left, light elsewhere.
      const QColor shadow = ColorToQColor(clBtnShadow, palette());
      const QColor light = ColorToQColor(clBtnHighlight, palette());
      for (int k = -2; k <= 2; ++k) {
        const QPoint corner = centre + k * step;
        painter.fillRect(corner.x(), corner.y(), 2, 2, light);
        painter.fillRect(corner.x(), corner.y(), 1, 1, shadow);
      }
      return;
    }
    case ssStyleOrthLine: {
      QPainter painter(this);
      const QColor shadow = ColorToQColor(clBtnShadow, palette());
      if (sidesLeftAndRight) painter.fillRect(0, 45, width(), 1, shadow);
      else painter.fillRect(45, 0, 1, height(), shadow);
      return;
    }
    default:  // ssStyleNone and unknown values paint nothing
      return;
  }
}

void TStyleSplitterHandle::mouseMoveEvent(QMouseEvent* AEvent) {
  if (Splitter_->OnCanResize && (AEvent->buttons() & Qt::LeftButton)) {
    // The event is in the handle's coordinates, and the handle itself moves, so the point is
    // mapped into the splitter.
    const QPoint inSplitter = mapToParent(AEvent->position().toPoint());
    int position = orientation() == Qt::Horizontal ? inSplitter.x() : inSplitter.y();
    bool accept = true;
    Splitter_->OnCanResize(Splitter_, position, accept);
    // Without the base call the splitter does not move; the next move event asks again.
    if (!accept) return;
  }
  QSplitterHandle::mouseMoveEvent(AEvent);
}

void TStyleSplitterHandle::mousePressEvent(QMouseEvent* AEvent) {
  QSplitterHandle::mousePressEvent(AEvent);
  if (AEvent->button() == Qt::LeftButton && Splitter_->OnHandlePress) Splitter_->OnHandlePress(Splitter_);
}

void TStyleSplitterHandle::mouseReleaseEvent(QMouseEvent* AEvent) {
  // The base class goes first: without opaque resizing it moves the sides at release, so
  // OnHandleRelease sees the final sizes.
  QSplitterHandle::mouseReleaseEvent(AEvent);
  if (AEvent->button() == Qt::LeftButton && Splitter_->OnHandleRelease) Splitter_->OnHandleRelease(Splitter_);
}
