/*
 * Lays out widgets the caller has already created by keeping a cursor (PositionLeft, PositionTop)
 * and the size of the last control placed. Placing calls first move the cursor past that
 * remembered size plus a gap, then hand the widget to SetControlPosition, which moves it and
 * remembers its size for the next call. A remembered size of 0 suppresses the gap, so resets clear
 * it. Setting a start position takes effect only once ResetPosition copies it to the cursor. Row
 * methods share PlaceRow, while the fitting methods change widgets without touching the cursor.
 */
#include "components/common/KOBControlArranger.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

#include "components/common/KOBControlHelpers.h"

namespace {
namespace arranger {

// Cursor sums wrap as the design's 32-bit integers do, without undefined
// behaviour (spacings come from settings files).
int32_t Add32(int32_t A, int32_t B) {
  // Unsigned addition wraps modulo 2^32, where signed overflow would be undefined: INT32_MAX + 1
  // comes out as INT32_MIN.
  return static_cast<int32_t>(static_cast<uint32_t>(A) + static_cast<uint32_t>(B));
}

int32_t Sub32(int32_t A, int32_t B) {
  return static_cast<int32_t>(static_cast<uint32_t>(A) - static_cast<uint32_t>(B));
}

// The scroll area a control sits in: its parent is the area itself, the
// area's viewport, or the area's content widget (which lies in the viewport).
QScrollArea* ScrollAreaOf(QWidget* AParent) {
  if (auto* area = qobject_cast<QScrollArea*>(AParent)) return area;
  QWidget* up = AParent->parentWidget();
  if (!up) return nullptr;
  // Comparing with viewport() keeps other children of the area, such as its scroll bars, from
  // counting as scrolled content.
  if (auto* area = qobject_cast<QScrollArea*>(up); area && area->viewport() == AParent) return area;
  // A content widget's parent is the viewport, so the area is two levels up; qobject_cast passes a
  // null grandparent through as null.
  if (auto* area = qobject_cast<QScrollArea*>(up->parentWidget()); area && area->widget() == AParent)
    return area;
  return nullptr;
}

// The width a control may fill: a scroll area's client width as it would be
// without its vertical bar, else the parent's outer width.
int32_t AvailableWidth(QWidget* AParent) {
  QScrollArea* area = ScrollAreaOf(AParent);
  if (!area) return AParent->width();
  int32_t width = area->viewport()->width();
  const QScrollBar* bar = area->verticalScrollBar();
  // isVisibleTo also answers for a dialog that has not been shown yet, where isVisible would be
  // false. A viewport of 283 beside a bar of 17 gives 300.
  if (bar && bar->isVisibleTo(area)) width = Add32(width, bar->width());
  // Caps the sum where the bar lies over the viewport instead of beside it, since its width was
  // then never taken away.
  return std::min(width, area->width());
}

}  // namespace arranger
}  // namespace

TControlArranger::TControlArranger() : MeasureCanvas(QApplication::font()) {}

void TControlArranger::SetStartPosition(int32_t ALeft, int32_t ATop) {
  StartPositionLeft = ALeft;
  StartPositionTop = ATop;
  LastControlWidth = 0;
  LastControlHeight = 0;
}

void TControlArranger::ResetPosition() {
  PositionLeft = StartPositionLeft;
  PositionTop = StartPositionTop;
  LastControlWidth = 0;
  LastControlHeight = 0;
}

void TControlArranger::ReturnToStartLeft() {
  PositionLeft = StartPositionLeft;
  LastControlWidth = 0;
}

int32_t TControlArranger::GetNextTop() const {
  return arranger::Add32(arranger::Add32(PositionTop, LastControlHeight),
                         SpaceVerticalBetweenControls);
}

void TControlArranger::AddSpace() { PositionTop = arranger::Add32(PositionTop, SpaceVertical); }

void TControlArranger::SetControlPosition(QWidget* AControl, int32_t ALeft, int32_t ATop) {
  if (!AControl) return;
  // Must precede the reads below, or the default size of a widget nobody has sized would be
  // remembered and shift everything after it.
  EnsureControlSize(AControl);
  AControl->move(ALeft, ATop);
  LastControlWidth = AControl->width();
  // Only this control's height is kept, so after PlaceControlRight the next row is spaced from the
  // last control placed, not from the tallest.
  LastControlHeight = AControl->height();
}

void TControlArranger::PlaceControl(QWidget* AControl) {
  if (!AControl) return;
  // The first control after a reset sits exactly at the cursor. Later ones step down: top 10,
  // height 25 and gap 7 give 42.
  if (LastControlHeight > 0)
    PositionTop = arranger::Add32(PositionTop, arranger::Add32(LastControlHeight,
                                                               SpaceVerticalBetweenControls));
  SetControlPosition(AControl, PositionLeft, PositionTop);
}

void TControlArranger::PlaceControls(QWidget* AControl1, QWidget* AControl2, QWidget* AControl3,
                                     QWidget* AControl4, QWidget* AControl5, QWidget* AControl6,
                                     QWidget* AControl7, QWidget* AControl8, QWidget* AControl9,
                                     QWidget* AControl10, QWidget* AControl11) {
  for (QWidget* control : {AControl1, AControl2, AControl3, AControl4, AControl5, AControl6,
                           AControl7, AControl8, AControl9, AControl10, AControl11})
    if (control) PlaceControl(control);
}

void TControlArranger::PlaceControlRight(QWidget* AControl) {
  if (!AControl) return;
  // The cursor's left moves for good: 10 with a width of 80 and a gap of 7 becomes 97, and later
  // PlaceControl calls stay in that column until ReturnToStartLeft or ResetPosition.
  if (LastControlWidth > 0)
    PositionLeft = arranger::Add32(PositionLeft, arranger::Add32(LastControlWidth,
                                                                 SpaceHorizontalBetweenControls));
  SetControlPosition(AControl, PositionLeft, PositionTop);
}

void TControlArranger::PlaceControlsInRow(QWidget* AControl1, QWidget* AControl2,
                                          QWidget* AControl3, QWidget* AControl4,
                                          QWidget* AControl5) {
  PlaceRow(TRowStart::NewRow, {AControl1, AControl2, AControl3, AControl4, AControl5});
}

void TControlArranger::AppendControlsToRow(QWidget* AControl1, QWidget* AControl2,
                                           QWidget* AControl3, QWidget* AControl4,
                                           QWidget* AControl5) {
  PlaceRow(TRowStart::SameRow, {AControl1, AControl2, AControl3, AControl4, AControl5});
}

void TControlArranger::PlaceRow(TRowStart AStart, QWidget* const (&AControls)[5]) {
  // The first two controls are required; without either, nothing is placed and the cursor stays,
  // even if later ones are given.
  if (!AControls[0] || !AControls[1]) return;
  if (AStart == TRowStart::NewRow) {
    if (LastControlHeight > 0)
      PositionTop = arranger::Add32(PositionTop, arranger::Add32(LastControlHeight,
                                                                 SpaceVerticalBetweenControls));
  } else if (LastControlWidth > 0) {
    // After a row LastControlWidth holds an x that already includes PositionLeft. From left 10,
    // widths 50 and 60 leave 134, so the appended row starts at 10 + 134 + 7 = 151.
    PositionLeft = arranger::Add32(PositionLeft, arranger::Add32(LastControlWidth,
                                                                 SpaceHorizontalBetweenControls));
  }
  // Measuring also gives unsized controls their size hint, so the heights used for centring below
  // are final.
  const int32_t rowHeight =
      GetMaxControlHeight(AControls[0], AControls[1], AControls[2], AControls[3], AControls[4]);
  int32_t x = PositionLeft;
  for (QWidget* control : AControls) {
    if (!control) continue;
    // Truncating toward zero, as the row's centring always has.
    const int64_t offset = (int64_t{rowHeight} - control->height()) / 2;
    // In a row 30 high, a control of 21 is lowered by 9 / 2 = 4.
    SetControlPosition(control, x, arranger::Add32(PositionTop, static_cast<int32_t>(offset)));
    x = arranger::Add32(x, arranger::Add32(control->width(), SpaceHorizontalBetweenControls));
  }
  // Set after the loop because each SetControlPosition call overwrote both fields with a single
  // control's size.
  LastControlHeight = rowHeight;
  LastControlWidth = x;
}

void TControlArranger::FitButtonWidth(QWidget* AButton) {
  if (!AButton) return;
  // With the defaults a caption 60 wide gives 60 + 2 * 13 = 86, while one of 40 gives 66 and is
  // raised to 75.
  FitControlWidthToCaption(AButton, MeasureCanvas, ButtonMinWidth, ButtonPadding);
}

void TControlArranger::PlaceButtonsInRow(QWidget* AButton1, QWidget* AButton2, QWidget* AButton3,
                                         QWidget* AButton4, QWidget* AButton5) {
  // The same condition as in PlaceRow, checked first so that a refused row leaves its buttons
  // unresized.
  if (!AButton1 || !AButton2) return;
  for (QWidget* button : {AButton1, AButton2, AButton3, AButton4, AButton5}) FitButtonWidth(button);
  PlaceControlsInRow(AButton1, AButton2, AButton3, AButton4, AButton5);
}

void TControlArranger::ArrangeButtonsHorizontally(QWidget* AButton1, QWidget* AButton2,
                                                  QWidget* AButton3, QWidget* AButton4,
                                                  QWidget* AButton5) {
  // A flag rather than the value -1 marks "no button yet", so that a row that
  // happens to reach x = -1 goes on lining up.
  bool first = true;
  int32_t x = 0;
  for (QWidget* button : {AButton1, AButton2, AButton3, AButton4, AButton5}) {
    if (!button) continue;
    FitButtonWidth(button);
    // The first non-null button keeps its place and supplies the left edge. If it is at 20 and 75
    // wide, the next goes to 102.
    if (first)
      x = button->x();
    else
      button->move(x, button->y());
    first = false;
    x = arranger::Add32(x, arranger::Add32(button->width(), SpaceHorizontalBetweenControls));
  }
}

void TControlArranger::FitControlToParentWidth(QWidget* AControl, bool AKeepMargins) {
  if (!AControl || !AControl->parentWidget()) return;
  // setGeometry marks the widget as explicitly sized, so its size hint has to be applied before
  // the current height is passed on.
  EnsureControlSize(AControl);
  const int32_t available = arranger::AvailableWidth(AControl->parentWidget());
  if (AKeepMargins) {
    // The cursor's left serves as both margins: 400 available with PositionLeft 10 leaves 380.
    const int32_t width = arranger::Sub32(arranger::Sub32(available, PositionLeft), PositionLeft);
    AControl->setGeometry(PositionLeft, AControl->y(), width, AControl->height());
  } else {
    AControl->setGeometry(0, AControl->y(), available, AControl->height());
  }
}
