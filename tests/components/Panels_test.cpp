/*
 * Checks how plain and collapsible panels take mouse presses, how a collapsible panel keeps its
 * parts in step, and how a splitter paints and limits its handle. Presses are sent to single child
 * widgets, and counters filled by the callbacks show that one press has one effect. The
 * collapsible panel's open state is compared with its tab, arrow and linked menu item. The
 * splitter is checked pixel by pixel on a rendered handle, in colours taken from the handle's own
 * palette.
 */
#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "components/controls/ImageCheckBox.h"
#include "components/panels/CollapsiblePanel.h"
#include "components/panels/RawPanel.h"
#include "components/panels/StyleSplitter.h"
#include "tests/components/ComponentTestUtil.h"

TEST(RawPanel, EveryPressOfAnyButtonIsOneClickAndStaysWithThePanel) {
  TRawPanel outer;
  // The inner panel keeps its default place and size, so it covers the outer one from 0,0 to
  // 99,99.
  auto* inner = new TRawPanel(&outer);
  outer.resize(200, 200);
  outer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));
  int innerClicks = 0, outerClicks = 0;
  inner->OnClick = [&](TRawPanel* ASender) {
    EXPECT_EQ(ASender, inner);
    ++innerClicks;
  };
  outer.OnClick = [&](TRawPanel*) { ++outerClicks; };
  // The press alone counts, and any button will do. With the left click and the two presses of the
  // double click the total becomes 1 + 1 + 2 = 4.
  QTest::mousePress(inner, Qt::RightButton, {}, QPoint(5, 5));
  QTest::mouseRelease(inner, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(innerClicks, 1);
  QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(5, 5));
  // As the platform sends it: press, release, and the second press as a double click.
  QTest::mouseDClick(outer.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(innerClicks, 4);
  // A press handled by the inner panel must not travel on to its parent.
  EXPECT_EQ(outerClicks, 0);
  EXPECT_EQ(inner->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(inner->size(), QSize(100, 100));
}

namespace {

// Googletest builds a new fixture for each test, so each one starts with its own shown, open panel
// and Changes at 0.
class CollapsiblePanelTest : public ::testing::Test {
 protected:
  CollapsiblePanelTest() {
    Panel.resize(200, 150);
    // Set before the panel is shown, so a change reported while showing would also be counted.
    Panel.OnChange = [this](TCollapsiblePanel* ASender) {
      EXPECT_EQ(ASender, &Panel);
      ++Changes;
    };
    Panel.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Panel));
  }
  // A point of the header line outside label and arrow.
  QPoint HeaderGap() const {
    // Halfway between the label's right edge and the arrow's left edge. This holds for
    // left-to-right layout, where the arrow is on the right.
    return QPoint((Panel.CaptionLabel()->geometry().right() + Panel.Arrow()->x()) / 2,
                  Panel.Header()->height() / 2);
  }

  TCollapsiblePanel Panel;
  int Changes = 0;
};

}  // namespace

TEST_F(CollapsiblePanelTest, NewPanelIsOpenWithItsOwnTab) {
  ASSERT_NE(Panel.Tab(), nullptr);
  // Tells the tab the panel made for itself from one that is moved in later.
  EXPECT_TRUE(Panel.Tab()->CreatedByPanel());
  EXPECT_EQ(Panel.Tab()->parentWidget(), &Panel);
  EXPECT_TRUE(Panel.Open());
  EXPECT_TRUE(Panel.Tab()->isVisible());
  EXPECT_EQ(Panel.CaptionLabel()->text(), "CollapsiblePanel");
  EXPECT_TRUE(Panel.CaptionLabel()->font().bold());
  EXPECT_EQ(Panel.Arrow()->IconSize(), 10);
  EXPECT_TRUE(Panel.Arrow()->Checked());
  EXPECT_EQ(Panel.Tab()->y(), Panel.Header()->height()) << "the tab lies below the header";

  // The ampersand must reach the label as written, neither doubled nor removed.
  Panel.SetCaption("Speicherort & Name");
  Panel.SetCaptionBold(false);
  EXPECT_EQ(Panel.CaptionLabel()->text(), "Speicherort & Name");
  EXPECT_FALSE(Panel.CaptionLabel()->font().bold());
}

TEST_F(CollapsiblePanelTest, HeaderLabelAndArrowEachToggleOnceWithOneChange) {
  QAction item("Storage");
  item.setCheckable(true);
  item.setChecked(true);
  // Once linked, the menu item follows the open state and can also switch it. Its tick is set
  // beforehand to match the open panel.
  Panel.SetMenuItem(&item);

  struct Press {
    const char* where;
    QWidget* widget;
    QPoint point;
  };
  const Press presses[] = {{"header", Panel.Header(), HeaderGap()},
                           {"label", Panel.CaptionLabel(), QPoint(2, 2)},
                           {"arrow", Panel.Arrow(), QPoint(2, 2)}};
  // The panel starts open, so three presses leave it closed and this variable false. It is not
  // updated after the menu item is triggered, which is why those checks compare with !open.
  bool open = true;
  for (const Press& press : presses) {
    SCOPED_TRACE(press.where);
    // Counting from here shows that a press on the label or arrow is not handled a second time by
    // the header around it.
    const int before = Changes;
    QTest::mouseClick(press.widget, Qt::LeftButton, {}, press.point);
    open = !open;
    EXPECT_EQ(Panel.Open(), open);
    EXPECT_EQ(Changes, before + 1);
    EXPECT_EQ(Panel.Tab()->isVisible(), open);
    EXPECT_EQ(Panel.Arrow()->Checked(), open);
    EXPECT_EQ(item.isChecked(), open);
  }
  item.trigger();  // the menu item toggles too
  EXPECT_EQ(Panel.Open(), !open);
  EXPECT_EQ(item.isChecked(), !open);
  EXPECT_EQ(Changes, 4);
  // Setting the value the panel already has must not be reported, or linked controls would see
  // changes that did not happen.
  Panel.SetOpen(Panel.Open());
  EXPECT_EQ(Changes, 4) << "the current value again does nothing";
}

TEST_F(CollapsiblePanelTest, OpenStateOnlyOneOpens) {
  // 2 is treated like 0 and closes the panel; reading it back gives 0, not the number passed in.
  Panel.SetOpenState(2);
  EXPECT_FALSE(Panel.Open());
  EXPECT_EQ(Panel.GetOpenState(), 0);
  Panel.SetOpenState(1);
  EXPECT_EQ(Panel.GetOpenState(), 1);
  Panel.SetOpenState(0);
  EXPECT_EQ(Panel.GetOpenState(), 0);
  // The panel went closed, open and closed again, so each of the three calls was a real change.
  EXPECT_EQ(Changes, 3);
}

TEST_F(CollapsiblePanelTest, BottomSpacingShrinksWhileClosedOnlyWhenAsked) {
  // The height before any bottom spacing, against which the 3 extra pixels are measured.
  const int base = Panel.Header()->sizeHint().height();
  Panel.SetCaptionBorderSpacingBottom(3);
  EXPECT_EQ(Panel.Header()->sizeHint().height(), base + 3);
  Panel.SetOpen(false);  // cbcbsNoChange
  EXPECT_EQ(Panel.Header()->sizeHint().height(), base + 3);
  // Reopened first, so that the new behaviour is set while the spacing is in full effect.
  Panel.SetOpen(true);

  Panel.SetCollapseBehaviorCaptionBorderSpacing(cbcbsShrink);
  EXPECT_EQ(Panel.Header()->sizeHint().height(), base + 3) << "takes effect at the next change";
  // Closing now takes the 3 pixels out of the header, and opening puts them back.
  Panel.SetOpen(false);
  EXPECT_EQ(Panel.Header()->sizeHint().height(), base);
  Panel.SetOpen(true);
  EXPECT_EQ(Panel.Header()->sizeHint().height(), base + 3);
}

TEST_F(CollapsiblePanelTest, CaptionSpacingsSurroundLabelAndArrow) {
  // Measured before any spacing is set, so the difference later comes from the spacings alone.
  const int bare = Panel.Header()->sizeHint().width();
  Panel.SetCaptionBorderSpacingLeft(7);
  Panel.SetCaptionBorderSpacingRight(10);
  Panel.SetCaptionBorderSpacingTop(5);
  // Spacings move the children through the layout. Without processing events and activating it,
  // the positions read below could be the old ones.
  QTest::qWait(0);
  Panel.Header()->layout()->activate();
  // The left spacing is applied on both sides of the label and the right spacing on both sides of
  // the arrow, which adds 14 + 20 = 34 pixels.
  EXPECT_EQ(Panel.Header()->sizeHint().width(), bare + 2 * 7 + 2 * 10);
  EXPECT_EQ(Panel.CaptionLabel()->x(), 7);
  // QRect::right() is the last pixel inside the rectangle, hence the extra 1: in a header 200 wide
  // the arrow ends at 189.
  EXPECT_EQ(Panel.Arrow()->geometry().right(), Panel.Header()->width() - 1 - 10);
  EXPECT_GE(Panel.CaptionLabel()->y(), 5);

  // Right to left: the arrow stands on the left with its spacing, the label on the right.
  Panel.setLayoutDirection(Qt::RightToLeft);
  Panel.Header()->layout()->activate();
  EXPECT_EQ(Panel.Arrow()->x(), 10);
  EXPECT_EQ(Panel.CaptionLabel()->geometry().right(), Panel.Header()->width() - 1 - 7);
}

TEST_F(CollapsiblePanelTest, TabsRegisterWhenTheyMoveInAndOut) {
  // Its destructor deletes whatever is still its child, which here includes the panel's first tab
  // once that has been moved over.
  QWidget elsewhere;
  TCollapsiblePanelTab* own = Panel.Tab();
  auto* second = new TCollapsiblePanelTab(&elsewhere);
  EXPECT_FALSE(second->CreatedByPanel());

  second->setParent(&Panel);
  EXPECT_EQ(Panel.Tab(), own) << "a second tab becomes only a child";
  second->setParent(&elsewhere);
  EXPECT_EQ(Panel.Tab(), own) << "and takes nothing with it when it leaves";

  // Moving the registered tab out empties the panel's pointer. The second tab does not step in,
  // since it has already left.
  own->setParent(&elsewhere);
  EXPECT_EQ(Panel.Tab(), nullptr);
  Panel.SetOpen(false);  // no tab to hide
  // The place is free now, so the same tab that was just a child before becomes the registered
  // one.
  second->setParent(&Panel);
  EXPECT_EQ(Panel.Tab(), second);
  EXPECT_FALSE(second->isVisible()) << "a registered tab follows the open state";
  Panel.SetOpen(true);
  EXPECT_TRUE(second->isVisible());
  // Deleting a registered tab must clear the pointer as moving it out does, or the panel would
  // keep a dangling one.
  delete second;
  EXPECT_EQ(Panel.Tab(), nullptr);
}

TEST_F(CollapsiblePanelTest, PressesInsideTheTabAreNotPanelClicks) {
  int clicks = 0;
  Panel.OnClick = [&](TCollapsiblePanel*) { ++clicks; };
  // The tab lies inside the panel, but a press on it is neither reported through OnClick nor
  // allowed to toggle the panel.
  QTest::mouseClick(Panel.Tab(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(Panel.Open());
  Panel.SetOpen(false);
  // A right click on the panel itself is reported, yet it does not open the panel.
  QTest::mouseClick(&Panel, Qt::RightButton, {}, QPoint(5, Panel.height() - 5));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(Panel.Open());
}

namespace {

// orientation is the splitter's, while size is its handle's. A horizontal splitter has an upright
// handle, so {Horizontal, 5 x 100} expects the dots below each other at x = 2.
struct DotCase {
  Qt::Orientation orientation;
  QSize size;
  int fixed;  // the dots' x (vertical handle) or y (horizontal handle)
};

}  // namespace

TEST(StyleSplitter, DotsSitAtTheCentreThreePixelsApart) {
  const DotCase cases[] = {{Qt::Horizontal, QSize(5, 100), 2}, {Qt::Vertical, QSize(100, 5), 2}};
  for (const DotCase& c : cases) {
    SCOPED_TRACE(c.orientation);
    TStyleSplitter splitter(c.orientation);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.Style = ssStyleDots;
    // 205 pixels leave 100 for each side of the 5-pixel handle.
    splitter.resize(c.orientation == Qt::Horizontal ? QSize(205, 100) : QSize(100, 205));
    splitter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));
    QSplitterHandle* handle = splitter.handle(1);
    ASSERT_EQ(handle->size(), c.size);
    const QImage image = Rendered(*handle);
    // Built from rgb() so that the colours compare equal to those from pixelColor(), whatever form
    // the palette stores.
    const QColor shadow = QColor(handle->palette().color(QPalette::Dark).rgb());
    const QColor light = QColor(handle->palette().color(QPalette::Light).rgb());
    const QColor background = QColor(handle->palette().color(QPalette::Window).rgb());
    int dots = 0;
    // Five dots around the centre at 50, three pixels apart: 50 - 6 = 44 up to 50 + 6 = 56. Each
    // is a 2 x 2 square with a dark pixel at the top left and three light ones.
    for (int along : {44, 47, 50, 53, 56}) {
      const QPoint p = c.orientation == Qt::Horizontal ? QPoint(c.fixed, along) : QPoint(along, c.fixed);
      EXPECT_EQ(image.pixelColor(p), shadow) << p.x() << "," << p.y();
      EXPECT_EQ(image.pixelColor(p + QPoint(1, 0)), light);
      EXPECT_EQ(image.pixelColor(p + QPoint(0, 1)), light);
      EXPECT_EQ(image.pixelColor(p + QPoint(1, 1)), light);
      ++dots;
    }
    EXPECT_EQ(dots, 5);
    // Nothing else: the pixel between two dots and the corners are background.
    const QPoint between = c.orientation == Qt::Horizontal ? QPoint(2, 46) : QPoint(46, 2);
    // The dot at 44 covers 44 and 45 and the next begins at 47, which leaves 46 free.
    EXPECT_EQ(image.pixelColor(between), background);
    EXPECT_EQ(image.pixelColor(0, 0), background);
    EXPECT_EQ(image.pixelColor(c.size.width() - 1, c.size.height() - 1), background);
  }
}

TEST(StyleSplitter, OrthogonalLineAndNoneStyles) {
  TStyleSplitter splitter;
  splitter.addWidget(new QWidget);
  splitter.addWidget(new QWidget);
  splitter.resize(205, 100);
  splitter.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));
  QSplitterHandle* handle = splitter.handle(1);
  ASSERT_EQ(handle->size(), QSize(5, 100));
  // The handle before a style is set serves as the reference for pixels the styles must leave
  // alone.
  const QImage plain = Rendered(*handle);
  splitter.Style = ssStyleOrthLine;
  const QImage line = Rendered(*handle);
  const QColor shadow = QColor(handle->palette().color(QPalette::Dark).rgb());
  // The line runs across the handle, so its length equals the handle's width of 5. The row above
  // it must look as it did before.
  EXPECT_EQ(RunLength(line, 0, 45, shadow), 5);
  EXPECT_NE(line.pixelColor(2, 44), shadow);
  EXPECT_EQ(line.pixelColor(2, 44), plain.pixelColor(2, 44));
  splitter.Style = TStyleSplitterStyle(7);  // unknown: nothing painted
  EXPECT_EQ(Rendered(*handle), plain);
}

TEST(StyleSplitter, SidesKeepTheMinimumSizeAndSnapWhenAsked) {
  TStyleSplitter splitter;
  auto* left = new QWidget;
  splitter.addWidget(left);
  splitter.addWidget(new QWidget);
  splitter.resize(300, 100);
  splitter.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));
  EXPECT_EQ(splitter.handleWidth(), 5);
  // The default minimum applies to the widgets on both sides but must not be put on the handle,
  // which is narrower than 30.
  EXPECT_EQ(left->minimumWidth(), 30);
  EXPECT_EQ(splitter.handle(1)->minimumWidth(), 0);
  EXPECT_TRUE(splitter.AutoSnap());
  splitter.SetMinSize(1);
  EXPECT_EQ(left->minimumWidth(), 1);
  // Snapping is the splitter's own ability to collapse its children, so switching it off shows in
  // childrenCollapsible().
  splitter.SetAutoSnap(false);
  EXPECT_FALSE(splitter.childrenCollapsible());

  int moved = 0;
  splitter.OnMoved = [&](TStyleSplitter* ASender) {
    EXPECT_EQ(ASender, &splitter);
    ++moved;
  };
  QSplitterHandle* handle = splitter.handle(1);
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 50));
  QTest::mouseMove(handle, QPoint(40, 50));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(40, 50));
  // One drag may be reported in several steps, so just a lower bound is checked.
  EXPECT_GE(moved, 1);
}
