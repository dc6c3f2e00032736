/*
 * Lets the user drag a panel's bottom edge to change its height, and paints and serves a small
 * plus button in the bottom right corner. A press either fires the button's callback or records a
 * start point and height, from which later moves compute the new height until release or leave.
 */
#include "components/panels/ExpandablePanel.h"

#include <QMouseEvent>
#include <QPainter>

TExpandablePanel::TExpandablePanel(QWidget* AParent) : QWidget(AParent) {
  resize(150, 150);
  setFocusPolicy(Qt::NoFocus);
  // Without tracking, moves arrive only while a button is held, and hovering would not update
  // cursor or hint.
  setMouseTracking(true);
}

void TExpandablePanel::SetShowButtonPlus(bool AValue) {
  if (AValue == ShowButtonPlus_) return;
  ShowButtonPlus_ = AValue;
  update();
}

bool TExpandablePanel::InButtonZone(const QPoint& APoint) const {
  // At width 150, x from 139 counts, one pixel more than the painted square.
  return ShowButtonPlus_ && APoint.x() > width() - 12 && APoint.y() > height() - 12;
}

bool TExpandablePanel::InDragZone(const QPoint& APoint) const {
  // An area below 1 turns dragging off.
  return ResizeAreaBottom_ >= 1 && APoint.y() > height() - ResizeAreaBottom_;
}

void TExpandablePanel::mousePressEvent(QMouseEvent* AEvent) {
  QWidget::mousePressEvent(AEvent);
  const QPoint p = AEvent->position().toPoint();
  if (InButtonZone(p)) {
    if (OnButtonPlusClick) OnButtonPlusClick(this);
  } else if (InDragZone(p)) {
    Dragging_ = true;
    // Global coordinates: the panel's own ones move with its height.
    StartY_ = AEvent->globalPosition().toPoint().y();
    StartHeight_ = height();
  }
}

void TExpandablePanel::mouseMoveEvent(QMouseEvent* AEvent) {
  QWidget::mouseMoveEvent(AEvent);
  const QPoint p = AEvent->position().toPoint();
  if (InButtonZone(p)) {
    setCursor(Qt::PointingHandCursor);
    // An empty hint leaves the existing tooltip alone.
    if (!HintButtonPlus_.empty()) setToolTip(QString::fromStdString(HintButtonPlus_));
  } else {
    setCursor(InDragZone(p) ? Qt::SizeVerCursor : Qt::ArrowCursor);
    if (!HintButtonPlus_.empty()) setToolTip(QString());
  }
  if (Dragging_) {
    // Start height 150, pressed at 400, now at 430: 180; at 200 it gives -50, clamped to 0.
    const int h = StartHeight_ + AEvent->globalPosition().toPoint().y() - StartY_;
    resize(width(), std::max(h, 0));
    // Equal limits pin the height against layouts.
    setMinimumHeight(std::max(h, 0));
    setMaximumHeight(std::max(h, 0));
  }
}

void TExpandablePanel::mouseReleaseEvent(QMouseEvent* AEvent) {
  QWidget::mouseReleaseEvent(AEvent);
  Dragging_ = false;
}

void TExpandablePanel::leaveEvent(QEvent* AEvent) {
  QWidget::leaveEvent(AEvent);
  Dragging_ = false;
  setCursor(Qt::ArrowCursor);
}

void TExpandablePanel::paintEvent(QPaintEvent*) {
  if (!ShowButtonPlus_) return;
  QPainter painter(this);
  const QColor grey(0x70, 0x70, 0x70);
  const int x0 = width() - 10, y0 = height() - 10;
  painter.setPen(grey);
  painter.drawRect(x0, y0, 9, 9);
  painter.fillRect(x0 + 4, y0 + 2, 2, 7, grey);
  painter.fillRect(x0 + 2, y0 + 4, 7, 2, grey);
}
