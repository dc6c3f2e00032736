/*
 * Lays out real Qt widgets with fixed pixel sizes and compares their geometry with sums worked out
 * by hand. The arranger keeps a cursor and the size of the last control or row, so the calls
 * within one test build on each other. SetStartPosition records the left and top to start from,
 * but the cursor goes there only with ResetPosition, hence the pair at the head of many tests. The
 * helper tests need no arranger: they check vertical centring, silent checking of boxes and the
 * choice of a monospace font size on widgets of their own.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <climits>
#include <string>

#include "components/common/KOBControlArranger.h"
#include "components/common/KOBControlHelpers.h"
#include "components/controls/CheckBoxML.h"
#include "components/controls/RadioButtonML.h"
#include "components/fonts/KOBFontFuncs.h"

namespace {

class Arranger : public ::testing::Test {
 protected:
  Arranger() { parent.resize(400, 300); }

  // A child of `parent` with a fixed size (owned by the parent).
  QWidget* Control(int w, int h) {
    auto* control = new QWidget(&parent);
    // The explicit resize matters: a control that was given no size takes its size hint when
    // placed, and the expected positions would then depend on the style and font.
    control->resize(w, h);
    return control;
  }
  QPushButton* Button(const char* caption) { return new QPushButton(caption, &parent); }
  // Measures with the application's font at run time, so the expected button widths hold whatever
  // font the machine has.
  static int CaptionWidth(const char* text) {
    return QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromUtf8(text));
  }

  QWidget parent;
  TControlArranger arranger;
};

}  // namespace

// The sums in the other tests rest on these defaults: 7 between controls, 18 for AddSpace, and
// buttons at least 75 wide with 13 on each side of the caption.
TEST_F(Arranger, StartsWithTheDefaultSpacings) {
  EXPECT_EQ(arranger.SpaceVerticalBetweenControls, 7);
  EXPECT_EQ(arranger.SpaceHorizontalBetweenControls, 7);
  EXPECT_EQ(arranger.SpaceVertical, 18);
  EXPECT_EQ(arranger.SpaceHorizontal, 18);
  EXPECT_EQ(arranger.ButtonMinWidth, 75);
  EXPECT_EQ(arranger.ButtonPadding, 13);
  EXPECT_EQ(arranger.PositionLeft, 0);
  EXPECT_EQ(arranger.PositionTop, 0);
}

TEST_F(Arranger, ControlsGoBelowEachOther) {
  QWidget* a = Control(50, 21);
  QWidget* b = Control(60, 23);
  QWidget* c = Control(70, 25);
  arranger.SetStartPosition(10, 12);
  arranger.ResetPosition();
  EXPECT_EQ(arranger.GetNextTop(), 19);  // no test for an empty line
  // Each top is the previous top plus that control's height plus 7: 12 + 21 + 7 = 40, then 40 + 23
  // + 7 = 70. The null entry is skipped and leaves no gap.
  arranger.PlaceControls(a, nullptr, b, c);
  EXPECT_EQ(a->pos(), QPoint(10, 12));
  EXPECT_EQ(b->pos(), QPoint(10, 40));
  EXPECT_EQ(c->pos(), QPoint(10, 70));
  EXPECT_EQ(arranger.GetNextTop(), 102);
  EXPECT_EQ(arranger.LastControlWidth, 70);

  // The space counts from the top of the last control, not from its bottom: 70 + 18 = 88.
  arranger.AddSpace();
  EXPECT_EQ(arranger.PositionTop, 88);
  // A new start position forgets the sizes but leaves the cursor.
  arranger.SetStartPosition(5, 5);
  EXPECT_EQ(arranger.PositionTop, 88);
  QWidget* d = Control(10, 10);
  // With the sizes forgotten there is no height or gap to add, so the control lands on the cursor
  // itself; its left is still the 10 of the last reset.
  arranger.PlaceControl(d);
  EXPECT_EQ(d->pos(), QPoint(10, 88));
}

TEST_F(Arranger, PlaceControlRightStaysInTheRow) {
  QWidget* a = Control(50, 21);
  QWidget* b = Control(30, 40);
  QWidget* c = Control(20, 20);
  arranger.SetStartPosition(10, 12);
  arranger.ResetPosition();
  arranger.PlaceControlRight(a);  // nothing placed in the line yet: stays
  // 10 + 50 + 7 = 67, on the same top.
  arranger.PlaceControlRight(b);
  EXPECT_EQ(a->pos(), QPoint(10, 12));
  EXPECT_EQ(b->pos(), QPoint(67, 12));
  // Back to the left edge, below the last control placed.
  arranger.ReturnToStartLeft();
  // The last control placed is 40 high, so the next line starts at 12 + 40 + 7 = 59.
  arranger.PlaceControl(c);
  EXPECT_EQ(c->pos(), QPoint(10, 59));
}

TEST_F(Arranger, RowsAreCentredOnTheTallestControl) {
  QWidget* label = Control(40, 15);
  QWidget* edit = Control(100, 23);
  arranger.SetStartPosition(0, 12);
  arranger.ResetPosition();
  arranger.PlaceControlsInRow(label, edit);
  EXPECT_EQ(edit->pos(), QPoint(47, 12));
  EXPECT_EQ(label->pos(), QPoint(0, 16));  // (23 - 15) div 2 lower
  EXPECT_EQ(arranger.LastControlHeight, 23);
  // The remembered width is the x behind the row and its trailing gap.
  EXPECT_EQ(arranger.LastControlWidth, 154);
  EXPECT_EQ(arranger.PositionLeft, 0);

  // Appending to the row starts another gap further right.
  QWidget* more1 = Control(10, 31);
  QWidget* more2 = Control(10, 10);
  // The start is the cursor's left plus the remembered width plus another gap: 0 + 154 + 7 = 161.
  // The second control is centred on the first, which is 31 high: 12 + (31 - 10) div 2 = 22.
  arranger.AppendControlsToRow(more1, more2);
  EXPECT_EQ(more1->pos(), QPoint(161, 12));
  EXPECT_EQ(more2->pos(), QPoint(178, 22));

  // The next row goes below the row's height.
  QWidget* next1 = Control(10, 10);
  QWidget* next2 = Control(10, 10);
  arranger.PlaceControlsInRow(next1, next2);
  EXPECT_EQ(next1->y(), 12 + 31 + 7);
  // Appending moved the cursor's left to 161 and the next row starts there; ReturnToStartLeft is
  // what leads back to the left edge.
  EXPECT_EQ(next1->x(), 161);
}

TEST_F(Arranger, RowAtAnIndentAppendsAtTwiceTheIndent) {
  QWidget* label = Control(40, 15);
  QWidget* edit = Control(100, 23);
  QWidget* right = Control(20, 20);
  arranger.SetStartPosition(10, 0);
  arranger.ResetPosition();
  arranger.PlaceControlsInRow(label, edit);
  // The remembered width is an x position that already holds the indent: 10 + 40 + 7 + 100 + 7 =
  // 164. PlaceControlRight adds the cursor's left to it once more, giving 181.
  EXPECT_EQ(arranger.LastControlWidth, 164);
  arranger.PlaceControlRight(right);
  EXPECT_EQ(right->x(), 10 + 164 + 7);
}

TEST_F(Arranger, MissingRequiredControlsDoNothing) {
  QWidget* a = Control(40, 15);
  a->move(3, 4);
  arranger.SetStartPosition(10, 12);
  arranger.ResetPosition();
  // One missing control of the required pair cancels the whole call: the other one is not moved,
  // and the cursor and remembered height stay as they were.
  arranger.PlaceControlsInRow(a, nullptr);
  arranger.AppendControlsToRow(nullptr, a);
  arranger.PlaceButtonsInRow(nullptr, a);
  arranger.PlaceControl(nullptr);
  arranger.PlaceControlRight(nullptr);
  arranger.FitButtonWidth(nullptr);
  arranger.FitControlToParentWidth(nullptr, true);
  // Without a parent there is no width to fit to, so the geometry must stay.
  QWidget orphan;
  orphan.setGeometry(1, 2, 33, 44);
  arranger.FitControlToParentWidth(&orphan, true);
  EXPECT_EQ(a->geometry(), QRect(3, 4, 40, 15));
  EXPECT_EQ(orphan.geometry(), QRect(1, 2, 33, 44));
  EXPECT_EQ(arranger.PositionTop, 12);
  EXPECT_EQ(arranger.LastControlHeight, 0);
}

TEST_F(Arranger, ButtonsAreFittedToTheirCaptions) {
  const char* longCaption = "A considerably longer caption for a button";
  // Makes sure the caption exceeds the minimum width; otherwise the check on the wide button would
  // meet the 75 and not the measured text.
  ASSERT_GT(CaptionWidth(longCaption) + 26, 75);
  QPushButton* ok = Button("OK");
  QPushButton* wide = Button(longCaption);
  // The shown text: '&' marks a mnemonic, "&&" is one '&'.
  QPushButton* mnemonic = Button("&Save && close the considerably long dialog");
  arranger.FitButtonWidth(ok);
  arranger.FitButtonWidth(wide);
  arranger.FitButtonWidth(mnemonic);
  EXPECT_EQ(ok->width(), 75);
  EXPECT_EQ(wide->width(), CaptionWidth(longCaption) + 26);
  EXPECT_EQ(mnemonic->width(), CaptionWidth("Save & close the considerably long dialog") + 26);

  // A check box is never narrowed; a plain control may be.
  QCheckBox box(longCaption, &parent);
  box.resize(390, 20);
  arranger.FitButtonWidth(&box);
  EXPECT_EQ(box.width(), 390);
  // For a check box the result is the caption's width plus 25, not plus twice the padding of 13.
  EXPECT_EQ(FitControlWidthToCaption(&box, arranger.MeasureCanvas, 75, 13),
            CaptionWidth(longCaption) + 25);
  QLabel label("ab", &parent);
  label.resize(300, 20);
  arranger.FitButtonWidth(&label);
  EXPECT_EQ(label.width(), 75);

  // In a row, and lined up from the first one's place.
  QPushButton* cancel = Button("Cancel");
  arranger.SetStartPosition(10, 20);
  arranger.ResetPosition();
  // Cancel has not been fitted before, so its width of 75 shows that placing buttons in a row fits
  // them as well.
  arranger.PlaceButtonsInRow(ok, cancel);
  EXPECT_EQ(ok->pos(), QPoint(10, 20));
  EXPECT_EQ(cancel->x(), 10 + 75 + 7);
  EXPECT_EQ(cancel->width(), 75);

  ok->move(100, 50);
  wide->move(0, 0);
  cancel->move(0, 9);
  // The first control that is not null is the anchor and stays: the next starts at 100 + 75 + 7 =
  // 182. Only x changes; each button keeps its own top.
  arranger.ArrangeButtonsHorizontally(nullptr, ok, wide, nullptr, cancel);
  EXPECT_EQ(ok->pos(), QPoint(100, 50));
  EXPECT_EQ(wide->pos(), QPoint(182, 0));
  EXPECT_EQ(cancel->pos(), QPoint(182 + wide->width() + 7, 9));
  EXPECT_EQ(arranger.PositionTop, 20);  // the cursor is not touched
}

TEST_F(Arranger, ControlsFitTheirParentsWidth) {
  QWidget* edit = Control(50, 23);
  edit->move(3, 30);
  arranger.PositionLeft = 10;
  // With the flag set, the cursor's left serves as margin on both sides: 400 - 2 * 10 = 380.
  // Without it the control fills the parent from 0. Top and height are kept.
  arranger.FitControlToParentWidth(edit, true);
  EXPECT_EQ(edit->geometry(), QRect(10, 30, 380, 23));
  arranger.FitControlToParentWidth(edit, false);
  EXPECT_EQ(edit->geometry(), QRect(0, 30, 400, 23));
  EXPECT_EQ(arranger.PositionLeft, 10);

  // In a scroll area: the client width as it would be without the vertical bar.
  QScrollArea area;
  // Forces the bar to be there, so that its width really enters the sum below.
  area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  area.resize(300, 200);
  auto* content = new QWidget;
  content->resize(250, 1000);
  area.setWidget(content);
  auto* inside = new QWidget(content);
  inside->resize(20, 20);
  area.show();
  // The viewport has its final width only once the area is shown and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  const int client = area.viewport()->width();
  ASSERT_GT(area.verticalScrollBar()->width(), 0);
  arranger.FitControlToParentWidth(inside, true);
  EXPECT_EQ(inside->width(), client + area.verticalScrollBar()->width() - 20);
  EXPECT_LE(inside->width() + 20, 300);
}

TEST_F(Arranger, UnsizedControlsTakeTheirSizeHint) {
  QLabel label("Label text", &parent);
  // The label was never resized, so placing it also sizes it, and the remembered height is that of
  // the hint.
  arranger.PlaceControl(&label);
  EXPECT_EQ(label.size(), label.sizeHint());
  EXPECT_EQ(arranger.LastControlHeight, label.sizeHint().height());
}

TEST_F(Arranger, SpacingsFromSettingsWrapInsteadOfOverflowing) {
  arranger.SpaceVertical = INT32_MAX;
  arranger.PositionTop = 1;
  // INT32_MAX + 1 wraps to INT32_MIN. Overflow of a plain signed addition is undefined in C++, so
  // the arranger's sums must be done in a way that wraps.
  arranger.AddSpace();
  EXPECT_EQ(arranger.PositionTop, INT32_MIN);
  arranger.LastControlHeight = INT32_MAX;
  EXPECT_EQ(arranger.GetNextTop(), 6);  // INT32_MIN + INT32_MAX + 7
}

TEST(ControlHelpers, HeightsTopsAndCentring) {
  TControlArray none;
  // With no control to compare, the minimum stays at the largest 32-bit value and the height at 0;
  // a list holding only null counts as empty.
  EXPECT_EQ(GetMinTop(none), 2147483647);
  EXPECT_EQ(GetMaxHeight(none), 0);
  CenterControlsVertically(none);
  TControlArray onlyNull{nullptr, nullptr};
  EXPECT_EQ(GetMinTop(onlyNull), 2147483647);
  EXPECT_EQ(GetMaxControlHeight(nullptr), 0);

  QWidget parent;
  auto* a = new QWidget(&parent);
  auto* b = new QWidget(&parent);
  auto* c = new QWidget(&parent);
  a->setGeometry(5, 10, 10, 20);
  b->setGeometry(6, 12, 10, 30);
  c->setGeometry(7, 40, 10, 25);
  EXPECT_EQ(GetMaxControlHeight(a, nullptr, c), 25);
  TControlArray group{a, nullptr, b, c};
  EXPECT_EQ(GetMinTop(group), 10);
  EXPECT_EQ(GetMaxHeight(group), 30);
  // The band starts at the smallest top and is as high as the tallest, which
  // gets that top; the others are centred in it, rounding down.
  CenterControlsVertically(group);
  EXPECT_EQ(a->pos(), QPoint(5, 15));
  EXPECT_EQ(b->pos(), QPoint(6, 10));
  EXPECT_EQ(c->pos(), QPoint(7, 12));
}

TEST(ControlHelpers, SetCheckedWithoutEventsRunsNoHandler) {
  // Declared before the boxes so that it is destroyed after them; a parent that went first would
  // delete children living on the stack.
  QWidget parent;
  // The library's own boxes are check boxes and radio buttons too.
  TCheckBoxML box("Option", &parent);
  TRadioButtonML radio("Choice", &parent);
  int handled = 0;
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(&box), static_cast<QAbstractButton*>(&radio)}) {
    QObject::connect(button, &QAbstractButton::toggled, [&handled] { ++handled; });
    QObject::connect(button, &QAbstractButton::clicked, [&handled] { ++handled; });
  }
  QObject::connect(&box, &QCheckBox::stateChanged, [&handled] { ++handled; });

  SetCheckedWithoutEvents(&box, true);
  SetCheckedWithoutEvents(&radio, true);
  EXPECT_TRUE(box.isChecked());
  EXPECT_TRUE(radio.isChecked());
  SetCheckedWithoutEvents(&box, false);
  EXPECT_FALSE(box.isChecked());
  EXPECT_EQ(handled, 0);
  // Signals must be back on after the call, or later clicks would reach no handler.
  EXPECT_FALSE(box.signalsBlocked());

  // The handlers are still there for the user's clicks.
  parent.show();
  QTest::mouseClick(&box, Qt::LeftButton);
  EXPECT_TRUE(box.isChecked());
  // One click gives toggled, clicked and stateChanged, one count each.
  EXPECT_EQ(handled, 3);

  // Any other control is left alone.
  QPushButton toggle("Toggle", &parent);
  // Without this the button could not be checked at all, and the test would pass whatever the
  // helper did.
  toggle.setCheckable(true);
  SetCheckedWithoutEvents(&toggle, true);
  EXPECT_FALSE(toggle.isChecked());
  SetCheckedWithoutEvents(nullptr, true);
}

TEST(ControlHelpers, SetMonospaceFontMatchesTheReferencesTextHeight) {
  // The answer for no font found is a string of one NUL character, which differs from an empty
  // one.
  const std::string none(1, '\0');
  std::string name;
  GetMonospaceFontName(none, name);
  if (name == none) GTEST_SKIP() << "no monospace font installed";

  QWidget parent;
  QLabel reference("Wg", &parent);
  QFont large = reference.font();
  // A size set on purpose, so that the edits have to follow the reference and not just keep their
  // default size.
  large.setPointSize(17);
  reference.setFont(large);
  QLineEdit plain(&parent), bold(&parent);
  QFont boldFont = bold.font();
  boldFont.setBold(true);
  bold.setFont(boldFont);
  SetMonospaceFont(&reference, &plain, nullptr, &bold);

  const int height = QFontMetrics(reference.font()).height();
  for (QLineEdit* edit : {&plain, &bold}) {
    EXPECT_EQ(edit->font().family().toStdString(), name);
    // The smallest size that is at least as high.
    EXPECT_GE(QFontMetrics(edit->font()).height(), height);
    // Guards the step down by one point: a font size of 0 is not valid.
    ASSERT_GT(edit->font().pointSize(), 1);
    QFont smaller = edit->font();
    smaller.setPointSize(edit->font().pointSize() - 1);
    // One point less must already be too low, which proves the chosen size is the smallest that
    // fits.
    EXPECT_LT(QFontMetrics(smaller).height(), height);
  }
  // Only family and size are replaced; the control's own weight survives.
  EXPECT_TRUE(bold.font().bold());
  SetMonospaceFont(nullptr, &plain);
}
