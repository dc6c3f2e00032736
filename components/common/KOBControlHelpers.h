// KOBControlHelpers: small helpers for the dialogs built in code and their
// control arranger: row measuring and vertical centring of control groups,
// fitting a control's width to its caption, a monospace font for text
// controls, switching a check box or radio button without its handlers
// running, a drop-down list's text elided where it does not fit, the
// mouse-wheel rule of value controls, and Escape for what is open (both
// rules are one event filter each on the application).
//
// Geometry is the widgets' own (x, y, width, height in device-independent
// pixels; Qt applies the screen's scale). A control that nobody has sized yet
// (Qt::WA_Resized not set) is auto-sized: before its size is read it takes its
// sizeHint, as a control that sizes itself to its content would.
//
// The helpers neither own nor keep any widget; a null entry is skipped
// everywhere. Interface thread only.
#pragma once

#include <cstdint>
#include <vector>

class QComboBox;
class QStyleOptionComboBox;

class QFontMetrics;
class QWidget;

// Controls of one group; entries may be null.
using TControlArray = std::vector<QWidget*>;

// Gives a control that has not been sized its size hint (see above); does
// nothing for null or already sized controls.
void EnsureControlSize(QWidget* AControl);

// The width that fits the control's caption (its text as shown, measured in
// ACanvas) with APadding on each side, at least AMinWidth:
//  - a push button gets that width, which is the result;
//  - a check box keeps its width; the result is caption + 25, at least
//    AMinWidth;
//  - any other control gets caption + 2 * APadding (at least AMinWidth), and
//    the result is its width read back.
int32_t FitControlWidthToCaption(QWidget* AControl, const QFontMetrics& ACanvas, int32_t AMinWidth,
                                 int32_t APadding);

// The largest height of the given controls, starting from 0.
int32_t GetMaxControlHeight(QWidget* AControl1, QWidget* AControl2 = nullptr,
                            QWidget* AControl3 = nullptr, QWidget* AControl4 = nullptr,
                            QWidget* AControl5 = nullptr);
// The largest height of the entries, starting from 0.
int32_t GetMaxHeight(const TControlArray& AControls);
// The smallest top of the entries; 2147483647 when there is none.
int32_t GetMinTop(const TControlArray& AControls);
// Centres the controls in the band that starts at their smallest top and is
// as high as the tallest: each top becomes that top + (tallest - own height)
// / 2, truncated toward zero.
void CenterControlsVertically(TControlArray& AControls);

// Gives up to five controls the first installed monospace font, at the
// smallest size whose "Wg" is at least as high as in AReference's font.
// Nothing changes when no monospace font is installed.
void SetMonospaceFont(QWidget* AReference, QWidget* AControl1, QWidget* AControl2 = nullptr,
                      QWidget* AControl3 = nullptr, QWidget* AControl4 = nullptr,
                      QWidget* AControl5 = nullptr);

// Sets a check box's or radio button's checked state (QCheckBox and
// QRadioButton and their subclasses, TCheckBoxML and TRadioButtonML among
// them) with no handler running: the box's signals are blocked meanwhile and
// its connections stay for the user's clicks. Other controls are left alone.
void SetCheckedWithoutEvents(QWidget* AControl, bool AChecked);

// A combo box, spin box or slider takes the mouse wheel only while it has the
// keyboard focus, the pointer is over it, and the wheel gesture began over
// it; otherwise the wheel goes on to its parents, so that a scrolling panel
// scrolls instead of a value changing unseen under the pointer (also when the
// panel, scrolling under a still pointer, carries a focused control there).
// A gesture is a run of wheel steps with no pause longer than
// kWheelGesturePauseMs and no pointer move of more than kWheelGestureSlop
// pixels between them (or a device's own begin and end of a scroll). The
// wheel no longer gives the control the focus either. The rule lives as long
// as the control; null is skipped.
void TakeWheelOnlyWithFocus(QWidget* AControl);
inline constexpr int64_t kWheelGesturePauseMs = 1000;
inline constexpr int kWheelGestureSlop = 4;

// Paints ACombo (a drop-down list, no edit) as Qt does, but with its text
// elided at its end where it does not fit: a long left-to-right name
// ("CRLF - Windows, DOS ...") keeps its start in view, also in a
// right-to-left window, where Qt would cut the start off. For a paintEvent,
// with the option the box's initStyleOption filled.
void PaintComboElided(QComboBox& ACombo, QStyleOptionComboBox& AOption);

// Escape belongs to what is open: while a drop-down list, a menu or a
// completer's list is up, or an in-place editor of an item view has the
// focus, no shortcut takes Escape (the main window's Exit among them); the key
// closes that popup or editor and nothing else. Installed once for the whole
// application; further calls do nothing.
void LetPopupsTakeEscape();
