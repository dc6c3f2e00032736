/*
 * Checks how the panel divides its length between two sides and a 5-pixel handle, driving real Qt
 * widgets through showing, resizing, dragging and reparenting. Before the first show there is no
 * splitter and settings are merely stored; showing the panel creates the splitter and lays the
 * stored values out, so the tests that measure sides show the panel first. The expected numbers
 * follow from a ratio that refers to the middle of the handle: ratio = (side A + 2.5) / total
 * length. One table-driven test covers the layout rules, and the others cover stored values,
 * dragging, orientation and side ownership.
 */
#include <QSplitterHandle>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "components/panels/SplitterPanel.h"

namespace {

// Needs both slots filled, since an empty slot makes GetSide return null.
int WidthA(const TSplitterPanel& APanel) { return APanel.GetSide(0)->width(); }
int WidthB(const TSplitterPanel& APanel) { return APanel.GetSide(1)->width(); }

// A failed ASSERT leaves just this helper, not the calling test, which then carries on with a
// window that was never exposed.
void Show(TSplitterPanel& APanel) {
  APanel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&APanel));
}

// One row of the layout table. Either hook may be null, and sideA is compared after both hooks
// have run, so it reflects any resize made in afterShow.
struct LayoutCase {
  const char* name;
  int width;  // T; the handle is 5 wide
  std::function<void(TSplitterPanel&)> beforeShow;
  std::function<void(TSplitterPanel&)> afterShow;
  int sideA;  // side A's width in the end
};

}  // namespace

TEST(SplitterPanel, PositionFollowsTheResizeBehaviour) {
  // Side A is round(T x ratio - 2.5), with halves going to the even number: 400 x 0.5 - 2.5 =
  // 197.5 gives 198, while 500 x 0.25 - 2.5 = 122.5 gives 122. Each side's minimum of 50 limits
  // the result, so at T = 400 side A stays between 50 and 400 - 5 - 50 = 345.
  const LayoutCase cases[] = {
      {"the stored position 98 at the first show", 400, nullptr, nullptr, 98},
      {"proportional at 0.5: round(197.5)", 400, nullptr,
       [](TSplitterPanel& p) { EXPECT_TRUE(p.SetRatio(0.5)); }, 198},
      {"first third: round(130.83)", 400, nullptr, [](TSplitterPanel& p) { p.SetResizeBehavior(rbThirdOne); },
       131},
      {"second third: round(264.17)", 400, nullptr, [](TSplitterPanel& p) { p.SetResizeBehavior(rbThirdTwo); },
       264},
      {"middle", 400, nullptr, [](TSplitterPanel& p) { p.SetResizeBehavior(rbMiddle); }, 198},
      {"fixed side B keeps B when the panel grows", 400,
       [](TSplitterPanel& p) { p.SetResizeBehavior(rbFixedSideB); },
       [](TSplitterPanel& p) {
         // Taken before the resize as the reference: 400 - 5 - 98 = 297. At 600 side A gets all
         // the growth, 600 - 5 - 297 = 298.
         const int b = WidthB(p);
         EXPECT_EQ(p.FixedSize(), b);
         p.resize(600, p.height());
         EXPECT_EQ(WidthB(p), b);
       },
       298},
      {"fixed side A keeps A when the panel grows", 400,
       [](TSplitterPanel& p) { p.SetResizeBehavior(rbFixedSideA); },
       [](TSplitterPanel& p) { p.resize(600, p.height()); }, 98},
      {"proportional follows a resize", 400, nullptr,
       [](TSplitterPanel& p) {
         EXPECT_TRUE(p.SetRatio(0.5));
         p.resize(600, p.height());
       },
       298},
      {"a ratio before the first show waits for the first layout: round(122.5) is even", 500,
       [](TSplitterPanel& p) {
         // False here means not applied yet rather than rejected: the ratio is readable at once
         // and shapes the first layout.
         EXPECT_FALSE(p.SetRatio(0.25));
         EXPECT_DOUBLE_EQ(p.Ratio(), 0.25);
         EXPECT_DOUBLE_EQ(p.PendingRatio(), -1.0) << "pending only for a fixed side";
       },
       nullptr, 122},
      {"fixed side A: a ratio before the first show becomes round(0.25 x 395)", 400,
       [](TSplitterPanel& p) {
         // The behaviour has to be set before the ratio, because a ratio is held as pending only
         // while a side is fixed.
         p.SetResizeBehavior(rbFixedSideA);
         EXPECT_FALSE(p.SetRatio(0.25));
         EXPECT_DOUBLE_EQ(p.PendingRatio(), 0.25);
       },
       [](TSplitterPanel& p) {
         // The first layout turns the pending ratio into a pixel size, 0.25 x 395 = 98.75, so 99,
         // and resets the pending value to -1.
         EXPECT_EQ(p.FixedSize(), 99);
         EXPECT_DOUBLE_EQ(p.PendingRatio(), -1.0);
       },
       99},
      {"state 10000 is refused and changes nothing", 400, nullptr,
       [](TSplitterPanel& p) {
         const double ratio = p.Ratio();
         EXPECT_FALSE(p.SetPositionState(10000));
         EXPECT_FALSE(p.SetRatio(-0.1));
         EXPECT_DOUBLE_EQ(p.Ratio(), ratio);
       },
       98},
      {"state 0 is clamped to side A's minimum", 400, nullptr,
       [](TSplitterPanel& p) { EXPECT_TRUE(p.SetPositionState(0)); }, 50},
      {"state 9999 is clamped to side B's minimum", 400, nullptr,
       [](TSplitterPanel& p) { EXPECT_TRUE(p.SetPositionState(9999)); }, 345},
      {"a position is applied and stored", 400, nullptr,
       [](TSplitterPanel& p) {
         p.SetSplitterPosition(150);
         EXPECT_EQ(p.SplitterPosition(), 150);
         EXPECT_EQ(p.GetPositionState(), 3812);  // (150 + 2.5) / 400, half to even
       },
       150},
      {"a position before the first show is applied by it", 400,
       [](TSplitterPanel& p) { p.SetSplitterPosition(150); }, nullptr, 150},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new panel for each row keeps one row's behaviour, ratio or position from reaching the
    // next.
    TSplitterPanel panel;
    panel.resize(c.width, 150);
    // The null check matters because calling an empty std::function throws.
    if (c.beforeShow) c.beforeShow(panel);
    Show(panel);
    // Ends the whole test on failure, so the remaining rows are not run.
    ASSERT_NE(panel.Splitter(), nullptr);
    if (c.afterShow) c.afterShow(panel);
    EXPECT_EQ(WidthA(panel), c.sideA);
    EXPECT_EQ(panel.Splitter()->geometry(), panel.rect());
    EXPECT_EQ(WidthA(panel) + 5 + WidthB(panel), panel.width());
  }
}

TEST(SplitterPanel, BeforeTheFirstShowValuesAreOnlyStored) {
  TSplitterPanel panel;
  EXPECT_EQ(panel.size(), QSize(200, 200));
  ASSERT_NE(panel.GetSide(0), nullptr);
  ASSERT_NE(panel.GetSide(1), nullptr);
  EXPECT_EQ(panel.GetSide(2), nullptr);
  EXPECT_TRUE(panel.GetSide(0)->CreatedByPanel());
  EXPECT_EQ(panel.GetSide(0)->minimumSize(), QSize(50, 50));
  EXPECT_EQ(panel.Splitter(), nullptr);
  // -10000 lies outside the accepted states 0 to 9999, so it cannot be mistaken for a position.
  EXPECT_EQ(panel.GetPositionState(), -10000) << "no ratio and no splitter yet";
  EXPECT_EQ(panel.SplitterPosition(), 98);
  panel.SetSplitterPosition(-5);
  EXPECT_EQ(panel.SplitterPosition(), 0) << "a negative position is stored as 0";
}

TEST(SplitterPanel, ReadingThePositionRecomputesTheRatio) {
  TSplitterPanel panel;
  panel.resize(400, 100);
  Show(panel);
  EXPECT_DOUBLE_EQ(panel.Ratio(), 100.5 / 400);
  // The sizes add up to 400 - 5 = 395. QSplitter does not emit splitterMoved for setSizes, so the
  // panel isn't told of the change.
  panel.Splitter()->setSizes({150, 245});  // as a drag leaves it
  // Must come before the SplitterPosition call, which refreshes the ratio from the actual layout.
  EXPECT_DOUBLE_EQ(panel.Ratio(), 100.5 / 400);
  EXPECT_EQ(panel.SplitterPosition(), 150);
  EXPECT_DOUBLE_EQ(panel.Ratio(), 152.5 / 400);
}

TEST(SplitterPanel, AResizeWhileTheHandleIsHeldLeavesIt) {
  TSplitterPanel panel;
  panel.resize(400, 100);
  Show(panel);
  ASSERT_TRUE(panel.SetRatio(0.5));
  // Handle 1 sits between the two sides; QSplitter keeps handle 0 hidden.
  QSplitterHandle* handle = panel.Splitter()->handle(1);
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 50));
  EXPECT_TRUE(panel.UserMoving());
  panel.resize(600, 100);
  // Following the ratio would have given 600 x 0.5 - 2.5 = 297.5, so 298; the held handle keeps
  // side A at 198.
  EXPECT_EQ(WidthA(panel), 198);
  // Pressed at x = 2 and moved to x = 22, the handle travels 20 pixels, taking side A from 198 to
  // 218.
  QTest::mouseMove(handle, QPoint(22, 50));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(22, 50));
  EXPECT_FALSE(panel.UserMoving());
  EXPECT_EQ(WidthA(panel), 218);
  EXPECT_DOUBLE_EQ(panel.Ratio(), 220.5 / 600) << "the drag's end recomputes the ratio";
  panel.resize(300, 100);
  EXPECT_EQ(WidthA(panel), 108) << "round(300 x 0.3675 - 2.5)";
}

TEST(SplitterPanel, StackedSidesUseHeights) {
  TSplitterPanel panel;
  panel.SetSplitterOrientation(soVertical);
  panel.SetSplitterStyle(ssStyleDots);
  panel.resize(100, 400);
  Show(panel);
  EXPECT_EQ(panel.Splitter()->orientation(), Qt::Vertical);
  EXPECT_EQ(panel.Splitter()->Style, ssStyleDots);
  EXPECT_EQ(panel.GetSide(0)->height(), 98);
  EXPECT_TRUE(panel.SetRatio(0.5));
  EXPECT_EQ(panel.GetSide(0)->height(), 198);
  // Computed from the rounded height, not the requested 0.5: (198 + 2.5) / 400 = 0.50125, which
  // gives 5012.
  EXPECT_EQ(panel.GetPositionState(), 5012);

  // Turned side by side: the ratio is kept and laid out on the new axis.
  panel.resize(400, 100);
  panel.SetSplitterOrientation(soHorizontal);
  EXPECT_EQ(panel.Splitter()->orientation(), Qt::Horizontal);
  EXPECT_EQ(WidthA(panel), 198);
}

TEST(SplitterPanel, SidesRegisterAndLeave) {
  TSplitterPanel panel;
  panel.resize(400, 100);
  Show(panel);
  TSplitterPanelSide* a = panel.GetSide(0);
  TSplitterPanelSide* b = panel.GetSide(1);

  // The panel is the Qt parent and deletes this side, even though it holds no slot.
  auto* third = new TSplitterPanelSide(&panel);
  EXPECT_FALSE(third->CreatedByPanel());
  EXPECT_EQ(third->Panel(), nullptr) << "a third side takes no slot";
  EXPECT_TRUE(third->isHidden());

  QWidget elsewhere;
  a->setParent(&elsewhere);
  EXPECT_EQ(a->Panel(), nullptr);
  EXPECT_EQ(panel.GetSide(0), b) << "side B moves into slot A";
  EXPECT_EQ(panel.GetSide(1), nullptr);
  EXPECT_EQ(panel.Splitter()->indexOf(b), 0);

  // Slot A is now taken by b, so the returning side becomes side B and the two have swapped
  // places.
  a->setParent(&panel);
  EXPECT_EQ(panel.GetSide(1), a);
  EXPECT_EQ(panel.Splitter()->indexOf(a), 1);
  QCoreApplication::processEvents();  // shows the side that came back
  EXPECT_TRUE(panel.SetRatio(0.5));
  // The ratio now measures b, the side in slot A.
  EXPECT_EQ(b->width(), 198);

  // Deleting a side directly also empties its slot, so the panel keeps no pointer to it there.
  delete a;
  EXPECT_EQ(panel.GetSide(1), nullptr);
  EXPECT_FALSE(panel.SetRatio(0.5)) << "a side is missing";
}
