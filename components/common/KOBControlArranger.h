// KOBControlArranger: the row cursor that lays out the dialogs built in code,
// from top to bottom and left to right. It is a cursor, not a container: it
// moves and sizes widgets that the caller has created and parented, and
// remembers nothing of them but the size of the last one placed.
//
// Rows are SpaceVerticalBetweenControls (7) apart, controls in a row
// SpaceHorizontalBetweenControls (7), sections SpaceVertical (18); buttons are
// fitted to their captions with ButtonPadding (13) on each side and at least
// ButtonMinWidth (75). Geometry is in device-independent pixels; controls
// nobody has sized take their size hint first (EnsureControlSize).
//
// The cursor arithmetic is the layout contract of the settings dialog and is
// kept exactly, quirks included (see AppendControlsToRow). Sums wrap as 32-bit
// integers. A required control that is null, or a control without a parent
// for FitControlToParentWidth, makes the operation do nothing.
//
// Interface thread only; needs the QApplication (it measures in its font).
#pragma once

#include <QFontMetrics>

#include <cstdint>

class QWidget;

class TControlArranger {
 public:
  TControlArranger();

  int32_t StartPositionLeft = 0;
  int32_t StartPositionTop = 0;
  int32_t PositionLeft = 0;  // cursor: left of the next control
  int32_t PositionTop = 0;   // cursor: top of the current row
  int32_t SpaceVerticalBetweenControls = 7;
  int32_t SpaceHorizontalBetweenControls = 7;
  int32_t SpaceVertical = 18;    // added by AddSpace
  int32_t SpaceHorizontal = 18;  // a second section gap, for callers
  // Measures captions in the application's font as it was at creation.
  QFontMetrics MeasureCanvas;
  int32_t ButtonMinWidth = 75;
  int32_t ButtonPadding = 13;
  // Sizes remembered from the last placing; 0 means nothing placed yet (in
  // this row for the width, since the last reset for the height).
  int32_t LastControlWidth = 0;
  int32_t LastControlHeight = 0;

  // Sets the start position and forgets the remembered sizes; the cursor
  // stays where it is until ResetPosition.
  void SetStartPosition(int32_t ALeft, int32_t ATop);
  // Cursor to the start position, remembered sizes cleared.
  void ResetPosition();
  // Cursor back to the start left, remembered width cleared; the next
  // PlaceControl goes below the last row.
  void ReturnToStartLeft();
  // PositionTop + LastControlHeight + SpaceVerticalBetweenControls (also
  // right after a reset, when nothing has been placed).
  int32_t GetNextTop() const;
  void AddSpace();

  // Moves the control to (ALeft, ATop) and remembers its size; the cursor
  // does not move.
  void SetControlPosition(QWidget* AControl, int32_t ALeft, int32_t ATop);
  // Below the previous control, at the cursor's left.
  void PlaceControl(QWidget* AControl);
  // PlaceControl for each non-null control, in order.
  void PlaceControls(QWidget* AControl1, QWidget* AControl2 = nullptr, QWidget* AControl3 = nullptr,
                     QWidget* AControl4 = nullptr, QWidget* AControl5 = nullptr,
                     QWidget* AControl6 = nullptr, QWidget* AControl7 = nullptr,
                     QWidget* AControl8 = nullptr, QWidget* AControl9 = nullptr,
                     QWidget* AControl10 = nullptr, QWidget* AControl11 = nullptr);
  // Right of the previous control, at the top of the current row.
  void PlaceControlRight(QWidget* AControl);
  // A new row below the previous one with up to five controls side by side,
  // each centred vertically on the tallest. Afterwards LastControlHeight is
  // the row's height and LastControlWidth the x behind the last control and
  // its gap (not the row's width).
  void PlaceControlsInRow(QWidget* AControl1, QWidget* AControl2, QWidget* AControl3 = nullptr,
                          QWidget* AControl4 = nullptr, QWidget* AControl5 = nullptr);
  // The same, continuing the current row: it starts LastControlWidth +
  // SpaceHorizontalBetweenControls right of PositionLeft, so after a row it
  // starts PositionLeft + 7 further right than the row's end.
  void AppendControlsToRow(QWidget* AControl1, QWidget* AControl2, QWidget* AControl3 = nullptr,
                           QWidget* AControl4 = nullptr, QWidget* AControl5 = nullptr);

  // Fits a button (or other control) to its caption; the control is not
  // placed.
  void FitButtonWidth(QWidget* AButton);
  // Fits the buttons, then PlaceControlsInRow.
  void PlaceButtonsInRow(QWidget* AButton1, QWidget* AButton2, QWidget* AButton3 = nullptr,
                         QWidget* AButton4 = nullptr, QWidget* AButton5 = nullptr);
  // Fits buttons that are already positioned and lines them up from the
  // first one's left, SpaceHorizontalBetweenControls apart; tops and the
  // cursor stay.
  void ArrangeButtonsHorizontally(QWidget* AButton1, QWidget* AButton2 = nullptr,
                                  QWidget* AButton3 = nullptr, QWidget* AButton4 = nullptr,
                                  QWidget* AButton5 = nullptr);
  // Makes the control as wide as its parent (a scroll area: its viewport
  // without the vertical bar; otherwise the parent's width). With
  // AKeepMargins it is placed at PositionLeft and kept PositionLeft from
  // either side, otherwise at 0. The cursor does not move.
  void FitControlToParentWidth(QWidget* AControl, bool AKeepMargins);

 private:
  enum class TRowStart { NewRow, SameRow };
  void PlaceRow(TRowStart AStart, QWidget* const (&AControls)[5]);
};
