/*
 * Exercises caption labels, path shortening, a tab strip and several panels through their public
 * calls, simulated mouse input and, at the end, rendered pixels. Tests that measure text set
 * MonoFont() first and then compute the expected positions from font metrics, so the numbers left
 * in them are gaps and margins rather than text widths. Layout results can be read without a
 * window, whereas visibility and mouse handling are checked after the widget has been shown.
 * Callbacks append to a local list or counter, which lets a test prove that a step reported
 * nothing as well as that it reported something.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLayout>
#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

#include "components/common/KOBPathShortening.h"
#include "components/controls/CheckBoxML.h"
#include "components/controls/ImageCheckBox.h"
#include "components/labels/ColumnLabel.h"
#include "components/labels/MultiLabel.h"
#include "components/labels/TabbedLabel.h"
#include "components/panels/CheckPanel.h"
#include "components/panels/ExpandablePanel.h"
#include "components/panels/OptionsPanel.h"
#include "components/panels/RawPanel.h"
#include "tests/components/ComponentTestUtil.h"

namespace {
// Measures in the font the widget has at the time of the call, so setFont() has to come first. A
// bold variant is not covered; tests that need one measure it themselves.
int W(const QWidget& AWidget, const std::string& AText) {
  return QFontMetrics(AWidget.font()).horizontalAdvance(QString::fromStdString(AText));
}
}  // namespace

TEST(ColumnLabel, ColumnStartsMarkersAndFormatPrefixes) {
  TColumnLabel label;
  label.setFont(MonoFont());
  // "\r\n" separates rows and a tab separates cells. The "#CLS#" at the start of the second row
  // sets its mark and is cut from the cell text.
  label.SetCaption("ab\tc\r\n#CLS#A long heading line\tx");
  EXPECT_EQ(label.Cells()[1][0], "A long heading line");
  EXPECT_TRUE(label.Marks()[1][0]);
  // The marked row's long first cell does not widen the column: the second column starts 20 pixels
  // after "ab", the first cell of the unmarked row.
  EXPECT_EQ(label.ColumnStarts(), (std::vector<int>{0, W(label, "ab") + 20}));
  EXPECT_EQ(label.sizeHint().height(), 2 * QFontMetrics(label.font()).size(0, "Wg").height());
  label.SetCaption("a\tb\tc");
  // A fixed width replaces measuring, so the third column starts at 2 * 100 = 200 whatever the
  // cells hold.
  label.SetFixedColumnWidth(100);
  EXPECT_EQ(label.ColumnStarts()[2], 200);
  // An empty caption still gives one row with one empty cell, not an empty array.
  label.SetCaption("");
  EXPECT_EQ(label.Cells(), (TStrArray2D{{""}}));

  struct Case {
    const char* Cell;
    bool Bold;
    TColor Color;
    const char* Text;
  };
  // A prefix counts only when a space ends it: "\bTotal" stays literal text. Unknown letters and
  // invalid colour digits are removed without effect. TColor keeps red in the low byte, so the
  // written FF0000 becomes 0x0000FF.
  const Case cases[] = {{"\\b\\cFF0000 Total", true, 0x0000FF, "Total"},
                        {"\\x Total", false, clBlack, "Total"},
                        {"\\cXYZXYZ Total", false, clBlack, "Total"},
                        {"\\bTotal", false, clBlack, "\\bTotal"},
                        {"plain text", false, clBlack, "plain text"}};
  for (const Case& c : cases) {
    // The outputs start at the plain defaults, which are also what the cases without a valid
    // prefix expect.
    bool bold = false;
    TColor color = clBlack;
    std::string text;
    TColumnLabel::ParseFormatPrefix(c.Cell, bold, color, text);
    EXPECT_EQ(bold, c.Bold) << c.Cell;
    EXPECT_EQ(color, c.Color) << c.Cell;
    EXPECT_EQ(text, c.Text) << c.Cell;
  }
}

TEST(MultiLabel, ShorteningRoomsAndHidingOthers) {
  TMultiLabel label;
  label.setFont(MonoFont());
  const int w = 300;
  label.SetCaptionCenter("");
  label.SetCaptionRight("Right");
  label.SetCaptionLeft(std::string(60, 'x'));
  // Sixty characters cannot fit into 300 pixels, so this mode gives up the other captions and lets
  // the left one use the width less 10 pixels before it is cut with dots.
  label.SetWordWrapLeft(mwtDotsRightAndHideOthers);
  TMultiLabel::TLayout l = label.Layout(w);
  EXPECT_TRUE(l.Right.empty());
  EXPECT_TRUE(l.Center.empty());
  EXPECT_TRUE(l.Left.ends_with("..."));
  EXPECT_LT(W(label, l.Left), w - 10 + 1);

  // Without hiding, the left caption must stop 10 pixels before the centred one. If "Mid" were 24
  // pixels wide, the limit would be 150 - 12 - 10 = 128.
  label.SetWordWrapLeft(mwtDotsRight);
  label.SetCaptionCenter("Mid");
  l = label.Layout(w);
  EXPECT_EQ(l.Right, "Right");
  EXPECT_EQ(l.RightX, w - W(label, "Right"));
  EXPECT_EQ(l.CenterX, (w - W(label, "Mid")) / 2);
  EXPECT_LE(W(label, l.Left), w / 2 - W(label, "Mid") / 2 - 10);
  EXPECT_EQ(label.Layout(40).Left, "...");  // room of 10 pixels or less

  // With just a space in the centre, the limit checked for the left caption is the right caption's
  // start less the gap of 10.
  label.SetCaptionCenter(" ");
  label.SetWordWrapLeft(mwtMinimizeFileName);
  label.SetCaptionLeft("/home/user/some/deep/folder/structure/file-name.txt");
  l = label.Layout(w);
  EXPECT_TRUE(l.Left.ends_with("file-name.txt"));
  EXPECT_LE(W(label, l.Left), w - W(label, "Right") - 10);
  // Right to left, the captions swap sides in the result: Left now holds the right caption and
  // Right holds the shortened path. The layout is asked for again because l still holds the
  // earlier answer.
  label.setLayoutDirection(Qt::RightToLeft);
  l = label.Layout(w);
  EXPECT_EQ(l.Left, "Right");
  EXPECT_TRUE(l.Right.ends_with("file-name.txt"));
}

TEST(PathShortening, NameStaysWholeFolderElidedInTheMiddle) {
  const QFontMetrics fm(MonoFont());
  // In a fixed-width font one advance serves as the unit, so each limit below reads as a number of
  // characters.
  const int adv = fm.horizontalAdvance('x');
  EXPECT_EQ(ShortenPathToWidth("/a/b.txt", 100 * adv, fm), "/a/b.txt");
  // The path has 35 characters and room for 24. "/notes.txt" takes 10 of them, and the folder is
  // elided to fit what is left.
  const std::string s = ShortenPathToWidth("/home/user/projects/alpha/notes.txt", 24 * adv, fm);
  EXPECT_TRUE(s.ends_with("/notes.txt")) << s;
  EXPECT_TRUE(s.starts_with("/ho")) << s;
  EXPECT_LE(fm.horizontalAdvance(QString::fromStdString(s)), 24 * adv);
  // Here even the name alone, 29 characters, exceeds the 12 available. The folder is dropped and
  // the name itself is elided, keeping its beginning and its extension.
  const std::string n = ShortenPathToWidth("/x/averyveryverylongfilename.txt", 12 * adv, fm);
  EXPECT_LE(fm.horizontalAdvance(QString::fromStdString(n)), 12 * adv);
  EXPECT_TRUE(n.starts_with("avery")) << n;
  EXPECT_TRUE(n.ends_with(".txt")) << n;
}

TEST(PathShortening, KeepsTheNameWholeAndElidesTheFolder) {
  const QFontMetrics metrics(MonoFont());
  const int w = metrics.horizontalAdvance('x');
  const QString ellipsis(QChar(0x2026));
  // chars is the room in characters. "/abcdefghijkl/name.txt" has 22 and gets 16, so it loses the
  // middle of its folder; with 9, "/abcdefgh/name.txt" keeps just the ellipsis and the 8
  // characters of the name.
  struct Case {
    const char* path;
    int chars;
    const char* starts;  // the result starts and ends with these and, when
    const char* ends;    // shortened, holds the ellipsis between them
  } cases[] = {
      {"/a/b/name.txt", 13, "/a/b/name.txt", "/a/b/name.txt"},
      {"/abcdefghijkl/name.txt", 16, "/a", "l/name.txt"},
      {"/abcdefgh/averylongname.txt", 9, "av", "txt"},
      {"noslashlongname", 8, "no", "me"},
      {"/abcdefgh/name.txt", 9, "\u2026", "name.txt"},  // no room for the folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const QString result = QString::fromStdString(ShortenPathToWidth(c.path, c.chars * w, metrics));
    EXPECT_TRUE(result.startsWith(c.starts)) << result.toStdString();
    EXPECT_TRUE(result.endsWith(c.ends)) << result.toStdString();
    // The ellipsis must appear exactly when something was cut.
    EXPECT_EQ(result.contains(ellipsis), result != c.path);
    // When the folder goes, its slash goes too, so a slash is expected just in the cases whose
    // ending contains one.
    EXPECT_EQ(result.contains('/'), std::string(c.ends).find('/') != std::string::npos);
    EXPECT_LE(metrics.horizontalAdvance(result), c.chars * w);
  }
  // With no room at all the result is empty, not a lone ellipsis.
  EXPECT_EQ(ShortenPathToWidth("/a/b.txt", 0, metrics), "");
}

TEST(TabbedLabel, PositionsEdgesClicksAndPreferredWidth) {
  TTabbedLabel strip;
  strip.setFont(MonoFont());
  strip.SetTabs({"First", "Second tab"});
  // The selected tab would otherwise be measured in bold and no longer match W().
  strip.SetTabSelectedBold(false);
  const int a = W(strip, "First"), b = W(strip, "Second tab");
  TTabbedLabel::TLayout l = strip.Layout();
  // Texts stand 30 pixels apart and each clickable edge lies in the middle of that gap: the first
  // at a + 15, the last at a + 30 + b + 15.
  EXPECT_EQ(l.TextX, (std::vector<int>{0, a + 30}));
  EXPECT_EQ(l.RightEdges, (std::vector<int>{a + 15, a + b + 45}));
  EXPECT_EQ(strip.sizeHint().width(), a + b + 45);
  EXPECT_EQ(strip.sizeHint().height(), QFontMetrics(strip.font()).size(0, "Wg").height() * 3 / 2);
  EXPECT_EQ(strip.TabAtPos(1), -1);  // nothing painted yet
  strip.resize(300, 25);
  strip.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
  // Before any painting TabAtPos() finds no tab, so the strip has to be painted before it is
  // clicked.
  strip.repaint();
  TIntArray clicks;
  strip.OnTabClick = [&](TTabbedLabel*, int32_t ATab) { clicks.push_back(ATab); };
  QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(a + 20, 10));
  QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(a + 20, 10));
  // This point is 5 pixels past the last edge and hits no tab. The two clicks before it are both
  // reported, although the second one selects the tab that is already selected.
  QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(a + b + 50, 10));
  EXPECT_EQ(clicks, (TIntArray{1, 1}));
  EXPECT_EQ(strip.TabIndex(), 1);
  // Right to left the strip is mirrored: the first tab sits at the right edge.
  strip.setLayoutDirection(Qt::RightToLeft);
  strip.repaint();
  QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(strip.width() - 3, 10));
  EXPECT_EQ(strip.TabIndex(), 0);
  strip.setLayoutDirection(Qt::LeftToRight);

  // Sideward spacing also puts the 15 pixels in front of the first text.
  strip.SetTabSpacingSidewards(true);
  l = strip.Layout();
  EXPECT_EQ(l.TextX[0], 15);
  EXPECT_EQ(strip.sizeHint().width(), l.RightEdges.back());
  strip.SetTabSelectedBold(true);
  strip.SetTabIndex(0);
  QFont bold = strip.font();
  bold.setBold(true);
  // Bold text is wider, so it starts half the difference further left to stay centred, but not
  // below 0. With 40 pixels regular and 44 bold it starts at 15 - 2 = 13.
  EXPECT_EQ(strip.Layout().TextX[0], std::max(0, 15 - (QFontMetrics(bold).horizontalAdvance("First") - a) / 2));
  // The strip has two tabs; writing index 3 extends the list and leaves an empty text at index 2.
  strip.SetTabText(3, "Fourth");
  EXPECT_EQ(strip.Tabs(), (TStrArray{"First", "Second tab", "", "Fourth"}));
  // Each tab is now 100 wide, so the third ends at 300. Tab 1 is not selected and is centred in
  // its own 100 pixels using the regular width.
  strip.SetFixedTabWidth(100);
  EXPECT_EQ(strip.Layout().RightEdges[2], 300);
  EXPECT_EQ(strip.Layout().TextX[1], 100 + (100 - b) / 2);
}

TEST(TabPanel, PagesSelectionAndCaptions) {
  TTabPanel panel;
  TIntArray changes;
  panel.OnTabChange = [&](TTabPanel*, int32_t AIndex) { changes.push_back(AIndex); };
  // The first page added is selected at once and reported as a change; the later ones are not.
  TTabPanelTab* first = panel.AddTab("List View");
  EXPECT_EQ(changes, (TIntArray{0}));
  panel.AddTab("Text View");
  // An empty caption is replaced by "Tab" and the one-based position.
  TTabPanelTab* third = panel.AddTab("");
  EXPECT_EQ(third->Caption(), "Tab3");
  EXPECT_EQ(third->Index(), 2);
  EXPECT_EQ(panel.Strip()->Tabs(), (TStrArray{"List View", "Text View", "Tab3"}));
  panel.show();
  EXPECT_TRUE(first->isVisible());
  panel.SetTabIndex(2);
  EXPECT_FALSE(first->isVisible());
  EXPECT_TRUE(third->isVisible());
  EXPECT_EQ(panel.Strip()->TabIndex(), 2);
  // An index past the last page is ignored.
  panel.SetTabIndex(5);
  EXPECT_EQ(panel.TabIndex(), 2);
  // -1 hides the current page, yet the strip keeps its selection and no change is reported, so the
  // list below still ends with 2.
  panel.SetTabIndex(-1);
  EXPECT_FALSE(third->isVisible());
  EXPECT_EQ(panel.Strip()->TabIndex(), 2);
  EXPECT_EQ(changes, (TIntArray{0, 2}));
  third->SetCaption("Renamed");
  EXPECT_EQ(panel.Strip()->Tabs()[2], "Renamed");
  panel.ShowPage(first);
  EXPECT_EQ(panel.TabIndex(), 0);
}

TEST(CheckPanel, CheckBoxArrowAndEvents) {
  TCheckPanel panel;
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  int changes = 0;
  panel.OnChange = [&changes](TCheckPanel*) { ++changes; };
  // Starts from a closed panel; the counter is reset afterwards so that this call does not count.
  panel.SetOpen(false);
  changes = 0;
  // Ticking the box also opens the panel. Two states change, hence two calls of OnChange.
  QTest::mouseClick(panel.CheckBox(), Qt::LeftButton, {}, QPoint(5, panel.CheckBox()->height() / 2));
  EXPECT_TRUE(panel.Checked());
  EXPECT_TRUE(panel.Open());
  EXPECT_TRUE(panel.ContentTab()->isVisible());
  EXPECT_EQ(changes, 2);
  changes = 0;
  // The arrow reacts to the press alone, and closing leaves the tick in place.
  QTest::mousePress(panel.Arrow(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_FALSE(panel.Open());
  EXPECT_TRUE(panel.Checked());
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(panel.ContentTab()->isVisible());
  // Right to left: the arrow stands left of the box.
  panel.setLayoutDirection(Qt::RightToLeft);
  // The new direction reaches the child positions through the layout, so events are processed and
  // the layout is activated before x is read.
  QTest::qWait(1);
  panel.Header()->layout()->activate();
  EXPECT_LT(panel.Arrow()->x(), panel.CheckBox()->x());
}

TEST(OptionsPanel, OptionsFromTextColumnsAndRebuilding) {
  TOptionsPanel panel;
  int changes = 0;
  panel.OnChange = [&changes](TOptionsPanel*) { ++changes; };
  // The first text names the ticked options and the second the available ones; commas and
  // semicolons both separate, and spaces are dropped. "CSVX" ticks nothing because no option
  // equals it.
  panel.SetOptionsFromText("csv; CSVX", "txt, csv;log");
  ASSERT_EQ(panel.Options().size(), 3u);
  EXPECT_EQ(panel.Options()[1].Text, "csv");
  EXPECT_EQ(panel.GetCheckedText(","), "csv");
  // Matching is case-sensitive: "CSV" does not tick "csv".
  panel.SetOptionsFromText("CSV", "txt,csv");
  EXPECT_EQ(panel.GetCheckedText(","), "");
  // Changing a box reaches OnChange; the two rebuilds before it did not, so the count is 1.
  panel.Options()[0].Control->setChecked(true);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(panel.GetCheckedOptions(), (TStrArray{"txt"}));

  panel.SetColumns(3);
  // Seven options in three columns make rows of 3, 3 and 1. No event loop runs before the boxes
  // are counted, so old ones merely scheduled with deleteLater() would still be found.
  panel.SetOptionsFromText("", "a,b,c,d,e,f,g");
  ASSERT_EQ(panel.Rows().size(), 3u);
  std::vector<int> perRow;
  for (QWidget* row : panel.Rows()) perRow.push_back(static_cast<int>(row->findChildren<QCheckBox*>().size()));
  EXPECT_EQ(perRow, (std::vector<int>{3, 3, 1}));
  // The previous boxes are gone.
  EXPECT_EQ(panel.findChildren<QCheckBox*>().size(), 7);
}

TEST(ExpandablePanel, DragZoneButtonZoneAndDragging) {
  TExpandablePanel panel;
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  const int h = panel.height(), w = panel.width();
  // The drag zone is the bottom nine pixel rows, h - 9 to h - 1.
  EXPECT_TRUE(panel.InDragZone(QPoint(5, h - 9)));
  EXPECT_FALSE(panel.InDragZone(QPoint(5, h - 10)));
  panel.SetShowButtonPlus(true);
  int plus = 0;
  panel.OnButtonPlusClick = [&plus](TExpandablePanel*) { ++plus; };
  // The button fires on the press, and that press must not start a drag. Its zone begins at w -
  // 11, as the check at w - 12 shows.
  QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(w - 11, h - 11));
  EXPECT_EQ(plus, 1);
  EXPECT_FALSE(panel.Dragging());
  QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(w - 11, h - 11));
  EXPECT_FALSE(panel.InButtonZone(QPoint(w - 12, h - 11)));

  QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(5, h - 5));
  EXPECT_TRUE(panel.Dragging());
  // The move is built by hand so that it carries the left button as held. It goes from h - 5 to h
  // + 35, which must make the panel exactly 40 pixels taller.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, h + 35), panel.mapToGlobal(QPointF(5, h + 35)), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(&panel, &move);
  EXPECT_EQ(panel.height(), h + 40);
  QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(5, h + 35));
  EXPECT_FALSE(panel.Dragging());
  const QImage image = Rendered(panel);
  // The height is read again because the drag changed it, so the plus is looked for in the new
  // bottom corner.
  EXPECT_EQ(image.pixelColor(w - 10, panel.height() - 10), QColor(0x70, 0x70, 0x70));
  EXPECT_EQ(image.pixelColor(w - 6, panel.height() - 5), QColor(0x70, 0x70, 0x70));
}
