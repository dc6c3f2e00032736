/*
 * Exercises the edit controls through synthetic key, mouse and wheel events as well as through
 * their setters. Handlers count or record what the controls report, which separates real changes
 * from rejected input. Typed characters pass a filter in the colour and digit edits, while
 * shortcuts and text set by code take other routes. The clipboard is shared by the whole process,
 * so each test that uses it puts its own text there first.
 */
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QToolButton>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "components/controls/AdvancedEdit.h"
#include "components/controls/AdvancedMemo.h"
#include "components/controls/DateTimeEdit.h"
#include "components/controls/EditWithButton.h"

TEST(ColorEdit, HexTextsSetTheColourOnlyWhenValid) {
  TColorEdit edit;
  EXPECT_EQ(edit.Edit()->text(), "#FFFFFF");
  // Surrounding blanks, the '#' and lower case are all accepted and normalised.
  edit.SetColorAsHexColor(" #ff8000 ");
  EXPECT_EQ(edit.Edit()->text(), "#FF8000");
  EXPECT_EQ(edit.ColorAsHexColor(), "FF8000");
  // The numeric form holds blue in the highest byte and red in the lowest, so FF8000 reads as
  // 0x0080FF.
  EXPECT_EQ(edit.ColorAsTColor(), 0x0080FFu);
  // One digit short, a non-hex letter, nothing at all and a lone '#': each must leave the last
  // valid colour in place.
  for (const char* bad : {"ff800", "#ff80zz", "", "#"}) {
    SCOPED_TRACE(bad);
    edit.SetColorAsHexColor(bad);
    EXPECT_EQ(edit.ColorAsHexColor(), "FF8000");
  }
}

TEST(ColorEdit, TextContrastsWithTheBackground) {
  TColorEdit edit;
  edit.SetColorAsTColor(0x000080);  // dark red
  EXPECT_EQ(edit.Edit()->palette().color(QPalette::Text), QColor(Qt::white));
  EXPECT_EQ(edit.Edit()->palette().color(QPalette::Base), QColor(0x80, 0, 0));
  // Red and green at full strength make a light background, so the text turns black where the dark
  // red above needed white.
  edit.SetColorAsTColor(0x00FFFF);  // yellow
  EXPECT_EQ(edit.Edit()->palette().color(QPalette::Text), QColor(Qt::black));
}

TEST(ColorEdit, TypingIsFilteredButShortcutsPass) {
  TColorEdit edit;
  int changes = 0;
  edit.OnChange = [&](TColorEdit*) { ++changes; };
  QLineEdit* line = edit.Edit();
  line->setFocus();
  // Position 7 is the end of "#FFFFFF", so Backspace removes the last digit.
  line->setCursorPosition(7);
  QTest::keyClick(line, Qt::Key_Backspace);
  EXPECT_EQ(line->text(), "#FFFFF");
  EXPECT_EQ(changes, 0);  // five digits are no colour
  // Neither a letter outside the hex digits nor a second '#' gets in. The 0 typed next does,
  // completes the six digits and fires the one change.
  QTest::keyClicks(line, "x#");
  EXPECT_EQ(line->text(), "#FFFFF");
  QTest::keyClicks(line, "0");
  EXPECT_EQ(edit.ColorAsHexColor(), "FFFFF0");
  EXPECT_EQ(changes, 1);
  QApplication::clipboard()->setText("#123456");
  // Ctrl+V also arrives as a key press, so the filter must let it through. Selecting everything
  // first makes the paste replace the old colour.
  line->selectAll();
  QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit.ColorAsHexColor(), "123456");
}

TEST(EditWithButton, ValueShowsAsTextAndTooltip) {
  TEditWithButton edit;
  EXPECT_EQ(edit.width(), 100);
  int changes = 0, clicks = 0;
  edit.OnChange = [&](TEditWithButton*) { ++changes; };
  edit.OnButtonClick = [&](TEditWithButton*) { ++clicks; };
  // The value is empty from the start, so setting it empty is no change.
  edit.SetValue("");
  EXPECT_EQ(changes, 0);
  edit.SetValue("/tmp/a");
  EXPECT_EQ(edit.Edit()->text(), "/tmp/a");
  EXPECT_EQ(edit.Edit()->toolTip(), "/tmp/a");
  EXPECT_EQ(changes, 1);
  // The cursor stands at the end after the text was set, so the typed letter is appended and
  // Value() must follow the typing.
  QTest::keyClicks(edit.Edit(), "b");
  EXPECT_EQ(edit.Value(), "/tmp/ab");
  QTest::mouseClick(edit.Button(), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST(AdvancedEdit, OnlyDigitsDropsEveryOtherTypedCharacter) {
  TAdvancedEdit edit;
  edit.AllowedCharacters = acOnlyDigits;
  QTest::keyClicks(&edit, "1a- 2");
  EXPECT_EQ(edit.text(), "12");
  // Backspace is no digit, yet the filter must not swallow it.
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), "1");
  edit.setText("x9");  // code is not filtered
  EXPECT_EQ(edit.text(), "x9");
}

TEST(AdvancedMemo, CaretLineAndPositionCountACrLfOnce) {
  TAdvancedMemo memo;
  memo.setPlainText("ab\r\ncde");
  std::vector<std::pair<int32_t, int32_t>> reports;
  memo.OnCaretChange = [&](TAdvancedMemo*, int32_t ALine, int32_t APos) { reports.emplace_back(ALine, APos); };
  QTextCursor cursor = memo.textCursor();
  // In toPlainText the CR LF has become a single line feed, so "e" is at index 5, which matches
  // the cursor's own counting. Line and position are reported from zero, here 1 and 2.
  cursor.setPosition(int(memo.toPlainText().indexOf("e")));
  memo.setTextCursor(cursor);
  // Releasing Shift moves nothing but triggers the report. The exact list at the end also demands
  // that setTextCursor alone reports nothing.
  QTest::keyRelease(&memo, Qt::Key_Shift);
  cursor.setPosition(2);
  memo.setTextCursor(cursor);
  QTest::keyRelease(&memo, Qt::Key_Shift);
  EXPECT_EQ(reports, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {0, 2}}));
}

// Sends one wheel event with Ctrl held. Only the vertical angle is filled in; 120 is one notch of
// an ordinary wheel, and a negative value turns it down.
static void CtrlWheel(QWidget* AWidget, int ADelta) {
  const QPointF pos(5, 5);
  QWheelEvent event(pos, AWidget->mapToGlobal(pos), QPoint(), QPoint(0, ADelta), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(AWidget->focusProxy() ? AWidget : AWidget, &event);
}

TEST(AdvancedMemo, CtrlWheelZoomsByOnePointAndNeverBelowOne) {
  TAdvancedMemo memo;
  QFont f = memo.font();
  // A size in points is needed, because pointSize() gives -1 for a font that was sized in pixels.
  f.setPointSize(10);
  memo.setFont(f);
  std::vector<int32_t> zooms;
  memo.OnZoom = [&](TAdvancedMemo*, int32_t ASize) { zooms.push_back(ASize); };
  CtrlWheel(memo.viewport(), 120);
  EXPECT_EQ(memo.font().pointSize(), 11);
  f.setPointSize(1);
  memo.setFont(f);
  // At one point the wheel neither shrinks the font nor calls OnZoom, so the recorded list holds
  // just the earlier 11.
  CtrlWheel(memo.viewport(), -120);
  EXPECT_EQ(memo.font().pointSize(), 1);
  EXPECT_EQ(zooms, std::vector<int32_t>{11});
}

TEST(AdvancedMemo, ACopyHandlerCanForbidCopyAndCut) {
  TAdvancedMemo memo;
  memo.setPlainText("secret");
  memo.selectAll();
  QApplication::clipboard()->setText("before");
  memo.OnCopyToClipboard = [](TAdvancedMemo*, std::string&, bool& ACanCopy) { ACanCopy = false; };
  QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
  // The same handler decides over cutting, and a refused cut must keep the text as well as the
  // clipboard. The selection survives too, so the cut further down works without selecting again.
  QTest::keyClick(&memo, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  EXPECT_EQ(memo.toPlainText(), "secret");
  memo.OnCopyToClipboard = nullptr;
  QTest::keyClick(&memo, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "secret");
  EXPECT_EQ(memo.toPlainText(), "");
}

TEST(DateTimeEdit, SystemFormatsGetAFixedWidthForEveryField) {
  struct TCase {
    const char* Date;
    const char* Time;
    const char* Format;
    const char* Mask;
  };
  // Day and month always come out with two digits, the year with four and the hours in 24-hour
  // form; AM/PM and the time zone vanish. "M/d/yy" with "h:mm:ss AP t" thus gives "mm/dd/yyyy
  // hh:nn:ss", where nn stands for minutes. Quoted literals stay without their quotes. The mask
  // has a 9 per digit and ";_" to show blanks as underscores.
  const TCase cases[] = {
      {"M/d/yyyy", "HH:mm:ss", "mm/dd/yyyy hh:nn:ss", "99/99/9999 99:99:99;_"},
      {"M/d/yy", "h:mm:ss AP t", "mm/dd/yyyy hh:nn:ss", "99/99/9999 99:99:99;_"},
      {"dd.MM.yy", "HH:mm:ss t", "dd.mm.yyyy hh:nn:ss", "99.99.9999 99:99:99;_"},
      {"yyyy-MM-dd", "HH:mm:ss", "yyyy-mm-dd hh:nn:ss", "9999-99-99 99:99:99;_"},
      {"d/M/yyyy", "h:mm:ss ap", "dd/mm/yyyy hh:nn:ss", "99/99/9999 99:99:99;_"},
      {"yyyy'年'M'月'd'日'", "H:mm:ss", "yyyy年mm月dd日 hh:nn:ss", "9999年99月99日 99:99:99;_"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Date);
    std::string format;
    QString mask;
    BuildDateTimeFormat(QString::fromUtf8(c.Date), QString::fromUtf8(c.Time), format, mask);
    EXPECT_EQ(format, c.Format);
    EXPECT_EQ(mask, QString::fromUtf8(c.Mask));
  }
}

TEST(DateTimeEdit, StampsAndTypedText) {
  TDateTimeEdit edit;
  // Eight digits give a date alone, and the time becomes midnight.
  edit.SetDateTimeAsYYYYMMDDHHIISSStringWithoutSeparator("20240131");
  EXPECT_EQ(edit.DateTimeAsYYYYMMDDHHIISSStringWithoutSeparator(), "20240131000000");
  // Sixteen digits are refused as a whole. Cut to fourteen, they would have set the time to
  // 12:00:00.
  edit.SetDateTimeAsYYYYMMDDHHIISSStringWithoutSeparator("2024013112000000");
  EXPECT_EQ(edit.DateTimeAsYYYYMMDDHHIISSStringWithoutSeparator(), "20240131000000");
  // The 31st of February does not exist, so the previous value stays.
  edit.SetDateTimeAsYYYYMMDDHHIISSStringWithoutSeparator("20240231000000");
  EXPECT_EQ(edit.DateTimeAsYYYYMMDDHHIISSStringWithoutSeparator(), "20240131000000");
  EXPECT_EQ(edit.text().toStdString(), FormatDateTime(edit.DateTimeFormat(), edit.DateTime()));

  // October in the text of any system format: every field has two digits.
  int changes = 0;
  // Reports come while the text is still half typed, but the year is overtyped with the same
  // digits, so it must read 2024 at each of them.
  edit.OnChange = [&](TDateTimeEdit* ASender) {
    EXPECT_EQ(ASender->DateTimeAsYYYYMMDDHHIISSStringWithoutSeparator().substr(0, 4), "2024");
    ++changes;
  };
  const std::string october = FormatDateTime(edit.DateTimeFormat(), EncodeDateTime(2024, 10, 31, 23, 59, 58, 0));
  edit.selectAll();
  // Clears the selection and puts the cursor on the first field; with an input mask, typing then
  // overwrites from there.
  edit.setCursorPosition(0);
  QTest::keyClicks(&edit, QString::fromStdString(october));
  EXPECT_EQ(edit.DateTimeAsYYYYMMDDHHIISSStringWithoutSeparator(), "20241031235958");
  EXPECT_GT(changes, 0);
}
