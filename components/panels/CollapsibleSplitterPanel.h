// TCollapsibleSplitterPanel: a splitter panel (SplitterPanel.h, whose layout
// arithmetic it shares) whose two sides collapse to their caption bars.
//
// Each TCollapsibleSplitterPanelSide has a caption bar at its top (a caption
// on the reading side, the arrow on the other, mirrored right to left) and
// its content in a TCollapsibleSplitterPanelSideTab below. A click on the bar,
// the caption, the arrow or the side's menu item, the side's Open, and the
// panel's SetOpenState all end in SetSideOpen, which keeps the open-state
// table: with OpenSideOnCollapsingOtherSide (the default) closing a side opens
// the other; without it both may close, and a panel lying in another panel's
// side then makes that side size itself to the two caption bars.
//
// A closed or auto-sized side is as large along the axis as its content asks
// (a closed one: its caption bar); the handle is hidden while a side is
// closed or sizes itself. A side-by-side panel is shown stacked while one side
// is closed (cbhHorizontal) or while any is (cbhVertical). Docking at the end
// means side B keeps its size and side A takes the panel's growth; the
// position is side A's size either way. The proportion from before a side
// closed is saved, reported as the position state, and restored once both
// sides are open again.
//
// Sides take their slot, and tabs their side, when Qt makes them children
// (QEvent::ParentChange). Widgets are owned through Qt's parent chain; a menu
// item is the caller's (a checkable QAction, watched, not owned). Interface
// thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "components/common/KOBGraphicFuncs.h"
#include "components/panels/CollapsiblePanel.h"
#include "components/panels/SplitterPanel.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class TCollapsibleSplitterPanel;
class TCollapsibleSplitterPanelSide;
class TImageCheckBox;
class TRawPanel;

using TCollapsibleSplitterPanelOrientation = TSplitterPanelOrientation;
using TCollapsibleSplitterPanelResizeBehavior = TSplitterPanelResizeBehavior;
using TCollapsibleSplitterPanelCollapseBehaviorCaptionBorderSpacing =
    TCollapsiblePanelCollapseBehaviorCaptionBorderSpacing;
enum TCollapsibleSplitterPanelCollapseBehaviorHorizontal : int32_t { cbhVertical, cbhHorizontal };
enum TCollapsibleSplitterPanelSideSelector : int32_t { cspSideA, cspSideB, cspNoSide };

class TCollapsibleSplitterPanelSideTab : public QWidget {
 public:
  explicit TCollapsibleSplitterPanelSideTab(QWidget* AParent = nullptr);
  bool CreatedBySide() const { return CreatedBySide_; }
  // The platform's auto-size: the tab asks for its content's size.
  bool AutoSize() const { return AutoSize_; }
  void SetAutoSize(bool AValue) { AutoSize_ = AValue; }

 protected:
  bool event(QEvent* AEvent) override;

 private:
  friend class TCollapsibleSplitterPanelSide;
  bool CreatedBySide_ = false;
  bool AutoSize_ = false;
};

class TCollapsibleSplitterPanelSide : public TSplitterPanelSide {
 public:
  explicit TCollapsibleSplitterPanelSide(QWidget* AParent = nullptr);
  ~TCollapsibleSplitterPanelSide() override;

  const std::string& Caption() const { return Caption_; }
  void SetCaption(const std::string& AValue);
  bool CaptionBold() const { return CaptionBold_; }
  void SetCaptionBold(bool AValue);
  // Left: on both sides of the caption; right: on both sides of the arrow;
  // top and bottom: above and below both.
  int CaptionBorderSpacingLeft() const { return SpacingLeft_; }
  void SetCaptionBorderSpacingLeft(int AValue);
  int CaptionBorderSpacingRight() const { return SpacingRight_; }
  void SetCaptionBorderSpacingRight(int AValue);
  int CaptionBorderSpacingTop() const { return SpacingTop_; }
  void SetCaptionBorderSpacingTop(int AValue);
  int CaptionBorderSpacingBottom() const { return SpacingBottom_; }
  void SetCaptionBorderSpacingBottom(int AValue);
  // The spacings in force above and below caption and arrow: the properties,
  // or what the panel's shrinking set.
  int AppliedSpacingTop() const { return AppliedTop_; }
  int AppliedSpacingBottom() const { return AppliedBottom_; }

  bool Open() const { return Open_; }
  // Asks the panel; a side in no collapsible panel keeps its value.
  void SetOpen(bool AValue);
  bool ShowTopBar() const { return ShowTopBar_; }
  void SetShowTopBar(bool AValue);
  TColor Color() const { return Color_; }
  void SetColor(TColor AValue);
  QAction* MenuItem() const { return MenuItem_; }
  void SetMenuItem(QAction* AValue);
  // The platform's auto-size: the side is as large as its content asks.
  bool AutoSize() const { return AutoSize_; }
  void SetAutoSize(bool AValue);

  // -1 until the side holds a slot, then 0 (side A) or 1 (side B).
  int SideIndex() const { return SideIndex_; }
  TCollapsibleSplitterPanel* CollapsiblePanel() const;
  TCollapsibleSplitterPanelSide* GetOtherSide() const;
  TCollapsibleSplitterPanelSideTab* Tab() const { return Tab_; }
  TRawPanel* CaptionBar() const { return CaptionBar_; }
  QLabel* CaptionLabel() const { return Label_; }
  TImageCheckBox* Arrow() const { return Arrow_; }

  // The side's minimum size from its caption bar and tab.
  void UpdateConstraints();
  void UpdateOpenVisuals(bool AOpen, bool AOtherOpen);
  // The size the side asks for along AOrientation when it sizes itself.
  int PreferredExtent(Qt::Orientation AOrientation) const;

  // Tab bookkeeping, driven by the tabs themselves.
  void RegisterTab(TCollapsibleSplitterPanelSideTab* ATab);
  void UnregisterTab(TCollapsibleSplitterPanelSideTab* ATab);

  std::function<void(TCollapsibleSplitterPanelSide*)> OnChange;

 protected:
  bool event(QEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  friend class TCollapsibleSplitterPanel;
  void CreateTab();
  void ApplyCaptionSpacing();
  void SetAppliedSpacing(int ATop, int ABottom);

  std::string Caption_ = "Caption";
  bool CaptionBold_ = true;
  int SpacingLeft_ = 0;
  int SpacingRight_ = 0;
  int SpacingTop_ = 0;
  int SpacingBottom_ = 0;
  int AppliedTop_ = 0;
  int AppliedBottom_ = 0;
  bool Open_ = true;
  bool ShowTopBar_ = true;
  bool AutoSize_ = false;
  TColor Color_ = clDefault;
  int SideIndex_ = -1;
  int SavedTabMinHeight_ = -1;
  bool Destroying_ = false;
  QPointer<QAction> MenuItem_;
  QMetaObject::Connection MenuItemConnection_;
  QPointer<TCollapsibleSplitterPanelSideTab> Tab_;

  QVBoxLayout* Layout_ = nullptr;
  TRawPanel* CaptionBar_ = nullptr;
  QHBoxLayout* BarLayout_ = nullptr;
  QLabel* Label_ = nullptr;
  TImageCheckBox* Arrow_ = nullptr;
  QSpacerItem* LabelSpacing_ = nullptr;  // behind the caption (owned by the layout)
  QSpacerItem* ArrowSpacing_ = nullptr;  // before the arrow (owned by the layout)
};

class TCollapsibleSplitterPanel : public TSplitterPanel {
 public:
  explicit TCollapsibleSplitterPanel(QWidget* AParent = nullptr);

  TCollapsibleSplitterPanelSide* GetSide(int AIndex) const;

  // Stored only: they take effect at the next opening or closing.
  TCollapsibleSplitterPanelCollapseBehaviorHorizontal CollapseBehaviorHorizontal() const { return BehaviorH_; }
  void SetCollapseBehaviorHorizontal(TCollapsibleSplitterPanelCollapseBehaviorHorizontal AValue) {
    BehaviorH_ = AValue;
  }
  TCollapsibleSplitterPanelCollapseBehaviorCaptionBorderSpacing CollapseBehaviorCaptionBorderSpacing() const {
    return BehaviorSpacing_;
  }
  void SetCollapseBehaviorCaptionBorderSpacing(TCollapsibleSplitterPanelCollapseBehaviorCaptionBorderSpacing AValue) {
    BehaviorSpacing_ = AValue;
  }
  bool OpenSideOnCollapsingOtherSide() const { return OpenOther_; }
  void SetOpenSideOnCollapsingOtherSide(bool AValue) { OpenOther_ = AValue; }
  TCollapsibleSplitterPanelSideSelector AutoSizeSide() const { return AutoSizeSide_; }
  void SetAutoSizeSide(TCollapsibleSplitterPanelSideSelector AValue);

  // The platform's auto-size of the panel itself: on, the panel takes its
  // size hint after every opening, closing and automatic sizing.
  bool AutoSize() const { return AutoSize_; }
  void SetAutoSize(bool AValue);
  TColor Color() const { return Color_; }
  void SetColor(TColor AValue);

  // While a proportion is saved (a side closed or sizing itself), that one.
  int32_t GetPositionState() const override;
  // -1 a side missing, 0 both closed, 1 both open, 2 only A open, 3 only B open.
  int32_t GetOpenState() const;
  // Goes through SetSideOpen side by side; other values change nothing.
  void SetOpenState(int32_t AState);
  void SetSideOpen(int AIndex, bool AOpen);
  // False: side A (and the splitter) at the start, side B takes the rest;
  // true: side B at the end, side A takes the rest.
  void DockSides(bool AToEnd);

  double SavedRatio() const { return SavedRatio_; }
  bool OrientationSwitched() const { return OrientationSwitched_; }
  bool AlignedToEnd() const { return AlignedToEnd_; }
  bool ParentAutoSized() const { return ParentAutoSized_; }
  bool BothCollapsedSideBySide() const { return BothCollapsedSideBySide_; }
  // The handle shows only while both sides are open and none sizes itself.
  bool HandleShown() const { return HandleShown_; }

  // The side of another collapsible splitter panel whose tab holds this one.
  TCollapsibleSplitterPanelSide* EnclosingSide() const;

  QSize sizeHint() const override;

  std::function<void(TCollapsibleSplitterPanel*)> OnChange;
  // Asked before a side opens or closes; clearing ACanCollapse cancels.
  std::function<void(TCollapsibleSplitterPanel*, int32_t ASideIndex, bool AOpen, bool& ACanCollapse)> OnCanCollapse;

 protected:
  void Resize() override;
  bool ApplyPosition(int& P, bool AUpdateRatio, bool AUpdateFixedSize) override;
  void SetUpSide(int AIndex) override;
  void SlotsChanged() override;
  bool AcceptsSide(TSplitterPanelSide* ASide) const override;
  TSplitterPanelSide* NewSide() override;
  bool LayoutHeld() const override { return InSetOpen_ || InAutoSize_; }

 private:
  friend class TCollapsibleSplitterPanelSide;
  void SetHandleShown(bool AValue);
  // Gives a closed or auto-sized side its asked size and the other the rest.
  void RelayoutSides();
  bool SideSizesItself(const TCollapsibleSplitterPanelSide* ASide) const;

  TCollapsibleSplitterPanelCollapseBehaviorHorizontal BehaviorH_ = cbhHorizontal;
  TCollapsibleSplitterPanelCollapseBehaviorCaptionBorderSpacing BehaviorSpacing_ = cbcbsNoChange;
  bool OpenOther_ = true;
  TCollapsibleSplitterPanelSideSelector AutoSizeSide_ = cspNoSide;
  double SavedRatio_ = -1.0;
  bool OrientationSwitched_ = false;
  bool AlignedToEnd_ = false;
  bool ParentAutoSized_ = false;
  bool InSetOpen_ = false;
  bool InAutoSize_ = false;
  bool BothCollapsedSideBySide_ = false;
  bool HandleShown_ = true;
  bool Relayouting_ = false;
  bool AutoSize_ = false;
  TColor Color_ = clDefault;
};
