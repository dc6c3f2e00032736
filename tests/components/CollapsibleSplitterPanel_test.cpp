/*
 * Checks a panel of two sides that can be closed down to their caption bars, by comparing open
 * state, geometry, orientation and callbacks after each change. Closing a side may open the other,
 * stack sides that lay side by side and hide the splitter handle; reopening has to bring the
 * earlier proportion back. The fixture shows one panel at a fixed size, because the expected
 * pixels are worked out from that size and the ratio. Open states are numbered 0 for both closed,
 * 1 for both open, 2 for only A and 3 for only B.
 */
#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QSplitterHandle>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <string>

#include "components/controls/ImageCheckBox.h"
#include "components/panels/CollapsibleSplitterPanel.h"
#include "components/panels/RawPanel.h"

namespace {

using TSide = TCollapsibleSplitterPanelSide;

// Owns the panel under test and a log of its change callbacks.
class CollapsibleSplitterPanelTest : public ::testing::Test {
 protected:
  // Sets orientation and size before showing and then waits for the window, so that the tests
  // measure a finished layout.
  void ShowAt(int AWidth, int AHeight, TSplitterPanelOrientation AOrientation = soHorizontal) {
    Panel.SetSplitterOrientation(AOrientation);
    Panel.resize(AWidth, AHeight);
    Panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel));
  }
  TSide* A() const { return Panel.GetSide(0); }
  TSide* B() const { return Panel.GetSide(1); }
  // Taken from the bar's own size hint, so the expected heights hold with any font or style.
  int BarHeight(TSide* ASide) const { return ASide->CaptionBar()->sizeHint().height(); }
  // Logs one letter per callback, which makes both the order and the number of calls comparable as
  // a string. Called after the setup, so that only the change under test is logged.
  void Record() {
    A()->OnChange = [this](TSide*) { Events += "A"; };
    B()->OnChange = [this](TSide*) { Events += "B"; };
    Panel.OnChange = [this](TCollapsibleSplitterPanel*) { Events += "P"; };
  }

  TCollapsibleSplitterPanel Panel;
  std::string Events;
};

}  // namespace

// Tries each of the four actions from each of the four states, with the setting off and on. The
// two tables differ in two places: closing A when only A is open gives 0 or 3, and closing B when
// only B is open gives 0 or 2.
TEST_F(CollapsibleSplitterPanelTest, OpenStateTableForBothSettingsOfOpeningTheOtherSide) {
  ShowAt(400, 300, soVertical);
  enum { CloseA, CloseB, OpenA, OpenB };
  const char* actionNames[] = {"close A", "close B", "open A", "open B"};
  // [opens other][state before][action] -> state after (0 both closed, 1 both
  // open, 2 only A open, 3 only B open).
  const int expected[2][4][4] = {
      {{0, 0, 2, 3}, {3, 2, 1, 1}, {0, 2, 2, 1}, {3, 0, 1, 3}},  // off
      {{0, 0, 2, 3}, {3, 2, 1, 1}, {3, 2, 2, 1}, {3, 2, 1, 3}},  // on
  };
  for (int opensOther = 0; opensOther < 2; ++opensOther) {
    for (int before = 0; before < 4; ++before) {
      for (int action = 0; action < 4; ++action) {
        SCOPED_TRACE(std::string(opensOther ? "on, " : "off, ") + "from " + std::to_string(before) + ", " +
                     actionNames[action]);
        // The setting has to be off while the starting state is made: with it on, state 0 cannot
        // be reached, as the end of this test shows. Going through state 1 gives each case the
        // same start, whatever the one before left.
        Panel.SetOpenSideOnCollapsingOtherSide(false);
        Panel.SetOpenState(1);
        Panel.SetOpenState(before);
        ASSERT_EQ(Panel.GetOpenState(), before);
        Panel.SetOpenSideOnCollapsingOtherSide(opensOther == 1);
        TSide* side = action == CloseA || action == OpenA ? A() : B();
        side->SetOpen(action == OpenA || action == OpenB);
        const int after = expected[opensOther][before][action];
        EXPECT_EQ(Panel.GetOpenState(), after);
        // There is something to drag only while both sides are open.
        EXPECT_EQ(Panel.HandleShown(), after == 1);
        EXPECT_EQ(A()->Tab()->isVisible(), A()->Open());
        EXPECT_EQ(B()->Tab()->isVisible(), B()->Open());
        EXPECT_EQ(A()->Arrow()->Checked(), A()->Open());
        EXPECT_EQ(B()->Arrow()->Checked(), B()->Open());
      }
    }
  }
  Panel.SetOpenSideOnCollapsingOtherSide(true);
  Panel.SetOpenState(0);
  EXPECT_EQ(Panel.GetOpenState(), 2) << "closing A opens B, closing B then opens A";
  // Values outside 0 to 3 are ignored and leave the state alone.
  Panel.SetOpenState(5);
  Panel.SetOpenState(-1);
  EXPECT_EQ(Panel.GetOpenState(), 2);
}

// The proportion is kept as a ratio and not in pixels, so it must survive a resize made while the
// side is closed.
TEST_F(CollapsibleSplitterPanelTest, ClosingAShowsItsCaptionBarAndRestoresTheProportion) {
  ShowAt(300, 400, soVertical);
  ASSERT_TRUE(Panel.SetRatio(0.5));
  const int before = A()->height();
  const int state = Panel.GetPositionState();
  Record();

  A()->SetOpen(false);
  // B was open and stays open, but it reports too when A closes; when A opens again below, only A
  // and the panel do.
  EXPECT_EQ(Events, "ABP") << "side, other side, panel";
  EXPECT_EQ(A()->height(), BarHeight(A()));
  EXPECT_EQ(B()->height(), 400 - A()->height()) << "no room for a hidden handle";
  EXPECT_FALSE(Panel.HandleShown());
  // Handle 1 is the one between the two sides; Qt keeps handle 0 hidden.
  EXPECT_TRUE(Panel.Splitter()->handle(1)->testAttribute(Qt::WA_TransparentForMouseEvents))
      << "a hidden handle cannot be dragged";
  EXPECT_EQ(Panel.GetPositionState(), state) << "the proportion from before the closing";
  EXPECT_GT(Panel.SavedRatio(), 0);
  Panel.resize(300, 500);
  EXPECT_EQ(A()->height(), BarHeight(A())) << "a closed side keeps to its bar";

  Events.clear();
  A()->SetOpen(true);
  EXPECT_EQ(Events, "AP");
  EXPECT_TRUE(Panel.HandleShown());
  EXPECT_FALSE(Panel.Splitter()->handle(1)->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(A()->height(), 248) << "round(500 x 0.5 - 2.5)";
  // -1 means that no ratio is saved: once both sides are open, the layout itself holds the
  // proportion.
  EXPECT_DOUBLE_EQ(Panel.SavedRatio(), -1.0);
  Panel.resize(300, 400);
  EXPECT_EQ(A()->height(), before);
}

TEST_F(CollapsibleSplitterPanelTest, AStateRestoredBeforeTheFirstShowIsLaidOutByIt) {
  Panel.SetOpenState(2);  // as settings are loaded before the window shows
  EXPECT_EQ(Panel.GetOpenState(), 2);
  Panel.resize(400, 300);
  Panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel));
  EXPECT_EQ(Panel.SplitterOrientation(), soVertical);
  EXPECT_FALSE(Panel.HandleShown());
  EXPECT_EQ(B()->height(), BarHeight(B()));
  // B's bar lies at the bottom edge, so the first show has applied the end alignment as well as
  // the height.
  EXPECT_EQ(B()->y() + B()->height(), 300);
  B()->SetOpen(true);
  EXPECT_EQ(Panel.SplitterOrientation(), soHorizontal);
  EXPECT_TRUE(Panel.HandleShown());
}

// Tries to close B by a click on its arrow and by a direct call. Both must ask first, and a
// refusal must leave state, layout and log untouched.
TEST_F(CollapsibleSplitterPanelTest, ARefusedChangeChangesNothing) {
  ShowAt(400, 300);
  Record();
  int asked = 0;
  Panel.OnCanCollapse = [&](TCollapsibleSplitterPanel*, int32_t ASide, bool AOpen, bool& ACanCollapse) {
    EXPECT_EQ(ASide, 1);
    EXPECT_FALSE(AOpen);
    ++asked;
    ACanCollapse = false;
  };
  const int width = A()->width();
  QTest::mouseClick(B()->Arrow(), Qt::LeftButton, {}, QPoint(2, 2));
  B()->SetOpen(false);
  // One question for each of the two attempts.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Panel.GetOpenState(), 1);
  EXPECT_TRUE(B()->Arrow()->Checked()) << "the arrow turns back";
  EXPECT_EQ(Events, "");
  EXPECT_EQ(A()->width(), width);
  EXPECT_EQ(Panel.SplitterOrientation(), soHorizontal);
}

// Sides lying side by side are stacked while one is closed, so that its bar can run across the
// full width, and they return to their places when it opens.
TEST_F(CollapsibleSplitterPanelTest, SideBySideStacksWhileOneSideIsClosed) {
  ShowAt(400, 300);
  ASSERT_TRUE(Panel.SetRatio(0.5));
  // cbhHorizontal: closing B stacks the sides with B's bar at the bottom.
  QTest::mouseClick(B()->CaptionBar(), Qt::LeftButton, {}, QPoint(B()->CaptionBar()->width() / 2, 2));
  EXPECT_EQ(Panel.GetOpenState(), 2);
  EXPECT_EQ(Panel.SplitterOrientation(), soVertical);
  // Marks the stacking as temporary, so that opening B goes back to the orientation that was set.
  EXPECT_TRUE(Panel.OrientationSwitched());
  EXPECT_TRUE(Panel.AlignedToEnd());
  EXPECT_EQ(B()->height(), BarHeight(B()));
  EXPECT_EQ(B()->y() + B()->height(), 300);
  EXPECT_EQ(A()->height(), 300 - B()->height());
  Panel.resize(400, 350);
  EXPECT_EQ(B()->y() + B()->height(), 350) << "B keeps to the end";

  QTest::mouseClick(B()->CaptionLabel(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(Panel.GetOpenState(), 1);
  EXPECT_EQ(Panel.SplitterOrientation(), soHorizontal);
  EXPECT_FALSE(Panel.OrientationSwitched());
  EXPECT_FALSE(Panel.AlignedToEnd());
  // 400 x 0.5 - 2.5 is 197.5, rounded to 198: the width from before the stacking, though the
  // panel's height changed in between.
  EXPECT_EQ(A()->width(), 198);

  // Both closed: the bars lie side by side, each half as wide.
  Panel.SetOpenSideOnCollapsingOtherSide(false);
  // Works only with the setting turned off just above; otherwise closing one side would open the
  // other.
  Panel.SetOpenState(0);
  EXPECT_EQ(Panel.GetOpenState(), 0);
  EXPECT_TRUE(Panel.BothCollapsedSideBySide());
  EXPECT_EQ(Panel.SplitterOrientation(), soHorizontal);
  EXPECT_EQ(A()->width(), 200);
  EXPECT_EQ(B()->width(), 200);
  Panel.resize(301, 350);
  // 301 div 2 is 150, so the odd pixel does not go to A.
  EXPECT_EQ(A()->width(), 150);
  A()->SetOpen(true);
  EXPECT_EQ(Panel.GetOpenState(), 2);
  EXPECT_EQ(Panel.SplitterOrientation(), soVertical);
  EXPECT_FALSE(Panel.BothCollapsedSideBySide());
}

// With cbhVertical the sides are stacked for one closed side and for two; the bars never lie side
// by side, and only opening both brings the horizontal layout back.
TEST_F(CollapsibleSplitterPanelTest, VerticalBehaviourStacksWhileAnySideIsClosed) {
  Panel.SetCollapseBehaviorHorizontal(cbhVertical);
  Panel.SetOpenSideOnCollapsingOtherSide(false);
  ShowAt(400, 300);
  A()->SetOpen(false);
  EXPECT_EQ(Panel.SplitterOrientation(), soVertical);
  EXPECT_FALSE(Panel.AlignedToEnd()) << "a closed side A stays at the top";
  EXPECT_EQ(A()->y(), 0);
  EXPECT_EQ(A()->height(), BarHeight(A()));
  B()->SetOpen(false);
  EXPECT_EQ(Panel.GetOpenState(), 0);
  EXPECT_EQ(Panel.SplitterOrientation(), soVertical);
  EXPECT_FALSE(Panel.BothCollapsedSideBySide());
  EXPECT_EQ(B()->y(), A()->height()) << "the two bars stacked";
  // B is still closed, so opening A alone does not end the stacking.
  A()->SetOpen(true);
  EXPECT_EQ(Panel.SplitterOrientation(), soVertical);
  B()->SetOpen(true);
  EXPECT_EQ(Panel.SplitterOrientation(), soHorizontal);
}

// Separates the spacings that are set from those applied: closing shrinks only the applied ones,
// so opening can restore them from the properties.
TEST_F(CollapsibleSplitterPanelTest, ShrinkingSpacingsBetweenClosedSides) {
  Panel.SetCollapseBehaviorCaptionBorderSpacing(cbcbsShrink);
  for (TSide* side : {A(), B()}) {
    // Different values for top and bottom, so that a mix-up of the two would show.
    side->SetCaptionBorderSpacingTop(7);
    side->SetCaptionBorderSpacingBottom(4);
  }
  ShowAt(300, 400, soVertical);
  A()->SetOpen(false);
  EXPECT_EQ(A()->AppliedSpacingBottom(), 3) << "7 div 2 below the closed side A";
  EXPECT_EQ(B()->AppliedSpacingTop(), 3) << "and above side B";
  EXPECT_EQ(B()->AppliedSpacingBottom(), 4);
  EXPECT_EQ(A()->CaptionBorderSpacingBottom(), 4) << "the properties stay";
  A()->SetOpen(true);
  EXPECT_EQ(A()->AppliedSpacingBottom(), 4);
  EXPECT_EQ(B()->AppliedSpacingTop(), 7);
  B()->SetOpen(false);
  // B is the last side, and nothing lies below its closed bar that would need a gap.
  EXPECT_EQ(B()->AppliedSpacingBottom(), 0);
  EXPECT_EQ(B()->height(), BarHeight(B()));
  B()->SetShowTopBar(false);
  EXPECT_EQ(B()->height(), 0) << "a closed side without its bar";
  EXPECT_EQ(A()->height(), 400);
}

TEST_F(CollapsibleSplitterPanelTest, AutoSizedSideBTakesItsContentAndGivesTheProportionBack) {
  auto* content = new QWidget;
  content->setFixedHeight(80);
  auto* layout = new QVBoxLayout(B()->Tab());
  // Without margins the side's height is exactly its bar plus the 80 pixels of content.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  ShowAt(300, 500, soVertical);
  ASSERT_TRUE(Panel.SetRatio(0.25));
  const int before = A()->height();
  // 500 x 0.25 - 2.5 is 122.5 and gives 122, while 247.5 gives 248 in an earlier test: halves go
  // to the even number.
  EXPECT_EQ(before, 122);

  Panel.SetAutoSizeSide(cspSideB);
  EXPECT_FALSE(Panel.HandleShown());
  EXPECT_TRUE(Panel.AlignedToEnd());
  EXPECT_TRUE(B()->AutoSize());
  EXPECT_TRUE(B()->Tab()->AutoSize());
  EXPECT_EQ(B()->height(), BarHeight(B()) + 80);
  EXPECT_EQ(B()->y() + B()->height(), 500);
  // 124.5 / 500 is 0.249, and the position state counts in ten-thousandths. It differs from the
  // 2500 that was set because it comes from the rounded height.
  EXPECT_EQ(Panel.GetPositionState(), 2490) << "(122 + 2.5) / 500, saved";

  Panel.SetAutoSizeSide(cspNoSide);
  EXPECT_TRUE(Panel.HandleShown());
  EXPECT_FALSE(Panel.AlignedToEnd());
  EXPECT_EQ(A()->height(), before);
  EXPECT_DOUBLE_EQ(Panel.SavedRatio(), -1.0);

  // Closing the very side that is sized automatically is the case where both rules would set its
  // height.
  Panel.SetAutoSizeSide(cspSideA);
  A()->SetOpen(false);
  EXPECT_EQ(Panel.AutoSizeSide(), cspNoSide) << "opening or closing ends the automatic sizing";
}

// When both inner sides are closed, the enclosing side would be mostly empty, so the inner panel
// makes it shrink to the bars and undoes that as soon as one side opens.
TEST_F(CollapsibleSplitterPanelTest, ANestedPanelWithBothSidesClosedSizesItsEnclosingSide) {
  auto* inner = new TCollapsibleSplitterPanel;
  inner->SetSplitterOrientation(soVertical);
  inner->SetOpenSideOnCollapsingOtherSide(false);
  auto* layout = new QVBoxLayout(A()->Tab());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(inner);
  ShowAt(300, 500, soVertical);
  EXPECT_EQ(inner->EnclosingSide(), A());

  inner->SetOpenState(0);
  EXPECT_EQ(inner->GetOpenState(), 0);
  EXPECT_TRUE(inner->ParentAutoSized());
  EXPECT_EQ(Panel.AutoSizeSide(), cspSideA);
  // Three bars: that of the outer side A and the two of the inner panel.
  EXPECT_EQ(A()->height(), BarHeight(A()) + BarHeight(inner->GetSide(0)) + BarHeight(inner->GetSide(1)));
  inner->SetAutoSize(true);
  EXPECT_EQ(inner->height(), BarHeight(inner->GetSide(0)) + BarHeight(inner->GetSide(1)));

  inner->GetSide(1)->SetOpen(true);
  EXPECT_FALSE(inner->ParentAutoSized());
  EXPECT_EQ(Panel.AutoSizeSide(), cspNoSide);
  EXPECT_TRUE(Panel.HandleShown());
}

// The link works both ways: the side sets the item's check mark, and triggering the item opens or
// closes the side.
TEST_F(CollapsibleSplitterPanelTest, TheMenuItemFollowsAndToggles) {
  ShowAt(400, 300);
  QAction item("Side A");
  item.setCheckable(true);
  item.setChecked(true);
  A()->SetMenuItem(&item);
  A()->SetOpen(false);
  EXPECT_FALSE(item.isChecked());
  item.trigger();
  EXPECT_TRUE(A()->Open());
  EXPECT_TRUE(item.isChecked());
  A()->SetMenuItem(nullptr);
  item.trigger();
  EXPECT_TRUE(A()->Open()) << "a released item toggles nothing";
}

// Covers sides without a panel, children that take no slot, the caption spacings in both reading
// directions, and a tab that leaves its side and returns.
TEST_F(CollapsibleSplitterPanelTest, SidesAndTabsOutsideAPanel) {
  TSide loose;
  EXPECT_EQ(loose.SideIndex(), -1);
  ASSERT_NE(loose.Tab(), nullptr);
  EXPECT_TRUE(loose.Tab()->CreatedBySide());
  EXPECT_EQ(loose.Caption(), "Caption");
  loose.SetOpen(false);
  EXPECT_TRUE(loose.Open()) << "a side in no panel keeps its value";
  loose.Arrow()->SetChecked(false);  // as a click on it
  EXPECT_TRUE(loose.Arrow()->Checked()) << "and its arrow turns back";

  EXPECT_EQ(Panel.GetOpenState(), 1);
  EXPECT_EQ(A()->SideIndex(), 0);
  EXPECT_EQ(B()->SideIndex(), 1);
  EXPECT_EQ(A()->GetOtherSide(), B());
  // The panel is its parent and deletes it, although it never becomes one of the two sides.
  auto* plain = new TSplitterPanelSide(&Panel);
  EXPECT_EQ(plain->Panel(), nullptr) << "only collapsible sides take a slot";
  EXPECT_TRUE(plain->isHidden());

  // The spacings: left around the caption, right around the arrow; mirrored.
  ShowAt(400, 300);
  A()->SetCaptionBorderSpacingLeft(4);
  A()->SetCaptionBorderSpacingRight(6);
  // Lays the bar out at once; the new spacings would otherwise take effect only when the event
  // loop runs.
  A()->CaptionBar()->layout()->activate();
  EXPECT_EQ(A()->CaptionLabel()->x(), 4);
  // QRect::right() is the last pixel inside, hence the extra 1 beside the spacing of 6.
  EXPECT_EQ(A()->Arrow()->geometry().right(), A()->CaptionBar()->width() - 1 - 6);
  Panel.setLayoutDirection(Qt::RightToLeft);
  A()->CaptionBar()->layout()->activate();
  EXPECT_EQ(A()->Arrow()->x(), 6);
  EXPECT_EQ(A()->CaptionLabel()->geometry().right(), A()->CaptionBar()->width() - 1 - 4);

  // A tab moved out leaves the side without one; a new one registers.
  TCollapsibleSplitterPanelSideTab* own = A()->Tab();
  // Between the two calls the tab has no parent and would leak if the test ended there.
  own->setParent(nullptr);
  EXPECT_EQ(A()->Tab(), nullptr);
  own->setParent(A());
  EXPECT_EQ(A()->Tab(), own);
}
