/*
 * Joins two captioned sides with a splitter so that either can be closed down to its caption bar.
 * A side does not change its own open state: it asks the panel, whose SetSideOpen decides, writes
 * the state of both sides, may turn or dock the splitter, and then lays everything out through
 * RelayoutSides. The proportion from before the first closing is kept in SavedRatio_ and applied
 * once both sides are open again. Panels can be nested in a side's tab; an inner panel with both
 * sides closed makes the side around it shrink through SetAutoSizeSide. InSetOpen_, InAutoSize_
 * and Relayouting_ keep resizes and callbacks from interfering with a change in progress.
 */
#include "components/panels/CollapsibleSplitterPanel.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "components/controls/ImageCheckBox.h"
#include "components/panels/RawPanel.h"

namespace {

// Least width and height given to a new tab; UpdateConstraints carries it over to the side while
// that is open and does not size itself.
constexpr int kTabMinimum = 50;

TCollapsibleSplitterPanelSide* SideOf(QWidget* AWidget) {
  return dynamic_cast<TCollapsibleSplitterPanelSide*>(AWidget);
}

int AlongAxis(const QSize& ASize, Qt::Orientation AOrientation) {
  return AOrientation == Qt::Horizontal ? ASize.width() : ASize.height();
}

// Fills the widget's background with the colour; clDefault goes back to the
// inherited palette.
void FillBackground(QWidget* AWidget, TColor AColor) {
  AWidget->setAutoFillBackground(AColor != clDefault);
  if (AColor == clDefault) {
    // A default-constructed palette has no roles set, so the widget takes its colours from its
    // parent again.
    AWidget->setPalette(QPalette());
    return;
  }
  QPalette palette = AWidget->palette();
  palette.setColor(QPalette::Window, ColorToQColor(AColor, palette));
  AWidget->setPalette(palette);
}

}  // namespace

// ---------------------------------------------------------------------------
// TCollapsibleSplitterPanelSideTab
// ---------------------------------------------------------------------------

TCollapsibleSplitterPanelSideTab::TCollapsibleSplitterPanelSideTab(QWidget* AParent) : QWidget(AParent) {
  // Set before registering, because RegisterTab calls UpdateConstraints, which reads these
  // minimums.
  setMinimumSize(kTabMinimum, kTabMinimum);
  // Made with a parent, the tab never sees a parent change for it.
  if (TCollapsibleSplitterPanelSide* side = SideOf(AParent)) side->RegisterTab(this);
}

// The old side is still the parent at the first event and the new one is at the second, so a tab
// moved between sides is released before it is registered.
bool TCollapsibleSplitterPanelSideTab::event(QEvent* AEvent) {
  if (AEvent->type() == QEvent::ParentAboutToChange) {
    if (TCollapsibleSplitterPanelSide* side = SideOf(parentWidget())) side->UnregisterTab(this);
  } else if (AEvent->type() == QEvent::ParentChange) {
    if (TCollapsibleSplitterPanelSide* side = SideOf(parentWidget())) side->RegisterTab(this);
  }
  return QWidget::event(AEvent);
}

// ---------------------------------------------------------------------------
// TCollapsibleSplitterPanelSide
// ---------------------------------------------------------------------------

TCollapsibleSplitterPanelSide::TCollapsibleSplitterPanelSide(QWidget* AParent)
    : TSplitterPanelSide(AParent, false) {
  Layout_ = new QVBoxLayout(this);
  Layout_->setContentsMargins(0, 0, 0, 0);
  Layout_->setSpacing(0);

  CaptionBar_ = new TRawPanel(this);
  CaptionBar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  CaptionBar_->OnClick = [this](TRawPanel*) { SetOpen(!Open_); };
  BarLayout_ = new QHBoxLayout(CaptionBar_);
  BarLayout_->setSpacing(0);

  Label_ = new QLabel(QString::fromStdString(Caption_), CaptionBar_);
  Label_->setTextFormat(Qt::PlainText);
  QFont bold = Label_->font();
  bold.setBold(CaptionBold_);
  Label_->setFont(bold);
  Label_->installEventFilter(this);

  Arrow_ = new TImageCheckBox(CaptionBar_);
  Arrow_->SetIconSize(10);
  Arrow_->SetAutoSize(true);
  Arrow_->SetChecked(Open_);
  // The arrow has already turned by the time this runs, while the panel may still refuse the
  // change.
  Arrow_->OnChange = [this](TImageCheckBox* ASender) {
    SetOpen(ASender->Checked());
    // A refused change must not leave the arrow turned.
    ASender->SetChecked(Open_);
  };

  LabelSpacing_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  ArrowSpacing_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  BarLayout_->addWidget(Label_, 0, Qt::AlignVCenter);
  BarLayout_->addItem(LabelSpacing_);
  BarLayout_->addStretch(1);
  BarLayout_->addItem(ArrowSpacing_);
  BarLayout_->addWidget(Arrow_, 0, Qt::AlignVCenter);
  ApplyCaptionSpacing();

  Layout_->addWidget(CaptionBar_);
  // Takes the room below the caption bar while the tab is hidden.
  Layout_->addStretch(0);
  CreateTab();
  // The minimum sizes need the finished caption bar and the tab, and the side should have them
  // before it registers with its parent, since the panel's layout reads them.
  UpdateConstraints();
  RegisterWithParent();
}

TCollapsibleSplitterPanelSide::~TCollapsibleSplitterPanelSide() {
  Destroying_ = true;
  if (MenuItemConnection_) disconnect(MenuItemConnection_);
}

void TCollapsibleSplitterPanelSide::CreateTab() {
  if (Destroying_ || Tab_) return;
  auto* tab = new TCollapsibleSplitterPanelSideTab();
  tab->CreatedBySide_ = true;
  tab->setParent(this);  // registers it
}

// Takes a tab just while the place is free. The tab goes between the caption bar at index 0 and
// the trailing stretch, and the side's minimum size is worked out anew because it includes the
// tab's.
void TCollapsibleSplitterPanelSide::RegisterTab(TCollapsibleSplitterPanelSideTab* ATab) {
  if (!ATab || Tab_ || Destroying_) return;
  Tab_ = ATab;
  Layout_->insertWidget(1, ATab, 1);
  ATab->setVisible(Open_);
  UpdateConstraints();
}

void TCollapsibleSplitterPanelSide::UnregisterTab(TCollapsibleSplitterPanelSideTab* ATab) {
  if (!ATab || ATab != Tab_) return;
  Layout_->removeWidget(ATab);
  Tab_ = nullptr;
  // The saved height belonged to the tab that leaves; -1 marks that none is saved, so the next tab
  // does not inherit it.
  SavedTabMinHeight_ = -1;
}

// Gives nullptr when the side stands in no panel or in a panel of another kind; the callers test
// for it.
TCollapsibleSplitterPanel* TCollapsibleSplitterPanelSide::CollapsiblePanel() const {
  return dynamic_cast<TCollapsibleSplitterPanel*>(Panel());
}

TCollapsibleSplitterPanelSide* TCollapsibleSplitterPanelSide::GetOtherSide() const {
  TCollapsibleSplitterPanel* panel = CollapsiblePanel();
  if (!panel || (SideIndex_ != 0 && SideIndex_ != 1)) return nullptr;
  // Maps index 0 to 1 and 1 to 0; a side that holds no slot has been turned away above.
  return panel->GetSide(1 - SideIndex_);
}

void TCollapsibleSplitterPanelSide::ApplyCaptionSpacing() {
  // Layout margins stay where they are when the direction changes; the
  // caption's side is the reading side.
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  // Top and bottom come from the applied values, which the shrink rule may have lowered, not from
  // the configured ones. Left and right are swapped by hand since margins do not mirror.
  BarLayout_->setContentsMargins(rightToLeft ? SpacingRight_ : SpacingLeft_, AppliedTop_,
                                 rightToLeft ? SpacingLeft_ : SpacingRight_, AppliedBottom_);
  LabelSpacing_->changeSize(SpacingLeft_, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  ArrowSpacing_->changeSize(SpacingRight_, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  BarLayout_->invalidate();
}

void TCollapsibleSplitterPanelSide::SetAppliedSpacing(int ATop, int ABottom) {
  if (ATop == AppliedTop_ && ABottom == AppliedBottom_) return;
  AppliedTop_ = ATop;
  AppliedBottom_ = ABottom;
  ApplyCaptionSpacing();
}

void TCollapsibleSplitterPanelSide::SetCaption(const std::string& AValue) {
  if (AValue == Caption_) return;
  Caption_ = AValue;
  Label_->setText(QString::fromStdString(AValue));
}

void TCollapsibleSplitterPanelSide::SetCaptionBold(bool AValue) {
  if (AValue == CaptionBold_) return;
  CaptionBold_ = AValue;
  QFont font = Label_->font();
  font.setBold(AValue);
  Label_->setFont(font);
}

void TCollapsibleSplitterPanelSide::SetCaptionBorderSpacingLeft(int AValue) {
  if (AValue == SpacingLeft_) return;
  SpacingLeft_ = AValue;
  ApplyCaptionSpacing();
}

void TCollapsibleSplitterPanelSide::SetCaptionBorderSpacingRight(int AValue) {
  if (AValue == SpacingRight_) return;
  SpacingRight_ = AValue;
  ApplyCaptionSpacing();
}

void TCollapsibleSplitterPanelSide::SetCaptionBorderSpacingTop(int AValue) {
  if (AValue == SpacingTop_) return;
  SpacingTop_ = AValue;
  // The new value is in force at once; a shrink rule has its say again at the next
  // UpdateOpenVisuals.
  SetAppliedSpacing(AValue, AppliedBottom_);
}

void TCollapsibleSplitterPanelSide::SetCaptionBorderSpacingBottom(int AValue) {
  if (AValue == SpacingBottom_) return;
  SpacingBottom_ = AValue;
  SetAppliedSpacing(AppliedTop_, AValue);
}

// Only asks: Open_ is written by SetSideOpen. Without a collapsible panel nothing changes, and the
// panel can refuse, so a caller that shows the state must read Open_ afterwards.
void TCollapsibleSplitterPanelSide::SetOpen(bool AValue) {
  if (AValue == Open_) return;
  if (TCollapsibleSplitterPanel* panel = CollapsiblePanel()) panel->SetSideOpen(SideIndex_, AValue);
}

void TCollapsibleSplitterPanelSide::SetShowTopBar(bool AValue) {
  if (AValue == ShowTopBar_) return;
  ShowTopBar_ = AValue;
  CaptionBar_->setVisible(AValue);
  // The bar's height is part of the minimum, so the minimum has to be right before the panel
  // divides the room again.
  UpdateConstraints();
  if (TCollapsibleSplitterPanel* panel = CollapsiblePanel()) panel->RelayoutSides();
}

void TCollapsibleSplitterPanelSide::SetColor(TColor AValue) {
  if (AValue == Color_) return;
  Color_ = AValue;
  CaptionBar_->SetColor(AValue);
  FillBackground(this, AValue);
}

void TCollapsibleSplitterPanelSide::SetMenuItem(QAction* AValue) {
  if (AValue == MenuItem_) return;
  // A replaced item keeps nothing of this side.
  if (MenuItemConnection_) disconnect(MenuItemConnection_);
  MenuItem_ = AValue;
  if (!AValue) return;
  MenuItemConnection_ = connect(AValue, &QAction::triggered, this, [this] {
    SetOpen(!Open_);
    // A checkable item has flipped its mark before triggered arrives; this sets it back if the
    // change was refused. The item is tested again because the listeners run by SetOpen may have
    // replaced it.
    if (MenuItem_) MenuItem_->setChecked(Open_);
  });
}

// Sets the flag alone. UpdateConstraints and then RelayoutSides must follow for it to show, as
// SetSideOpen and SetAutoSizeSide do.
void TCollapsibleSplitterPanelSide::SetAutoSize(bool AValue) {
  if (AValue == AutoSize_) return;
  AutoSize_ = AValue;
}

// Sets the least size of the side. With a bar 20 high and a tab minimum of 50 by 50, an open side
// needs 70 in height and 50 in width; a closed or self-sizing one needs 20 and 0.
void TCollapsibleSplitterPanelSide::UpdateConstraints() {
  const int bar = ShowTopBar_ ? CaptionBar_->sizeHint().height() : 0;
  if (Open_ && !AutoSize_) {
    if (Tab_ && SavedTabMinHeight_ >= 0) {
      Tab_->setMinimumHeight(SavedTabMinHeight_);
      SavedTabMinHeight_ = -1;
    }
    setMinimumHeight((Tab_ ? Tab_->minimumHeight() : 0) + bar);
    setMinimumWidth(Tab_ ? Tab_->minimumWidth() : 0);
  } else {
    // The test for a negative value saves the tab's minimum just once. Without it a second call
    // would read the 0 set here and lose the 50 from before.
    if (AutoSize_ && Tab_ && SavedTabMinHeight_ < 0) {
      SavedTabMinHeight_ = Tab_->minimumHeight();
      Tab_->setMinimumHeight(0);
    }
    setMinimumHeight(bar);
    setMinimumWidth(0);
  }
}

// Shows a new state on the arrow, the tab and the menu item, and with cbcbsShrink settles the
// caption spacings of both sides. The line between the two bars depends on both states, so the
// caller passes the other side's state too.
void TCollapsibleSplitterPanelSide::UpdateOpenVisuals(bool AOpen, bool AOtherOpen) {
  Arrow_->SetChecked(AOpen);
  if (Tab_) Tab_->setVisible(AOpen);
  TCollapsibleSplitterPanel* panel = CollapsiblePanel();
  if (panel && panel->CollapseBehaviorCaptionBorderSpacing() == cbcbsShrink) {
    // From here on a is the side with index 0 and b the one with index 1, whichever of them is
    // being updated.
    TCollapsibleSplitterPanelSide* a = SideIndex_ == 0 ? this : GetOtherSide();
    TCollapsibleSplitterPanelSide* b = SideIndex_ == 0 ? GetOtherSide() : this;
    const bool openA = SideIndex_ == 0 ? AOpen : AOtherOpen;
    const bool openB = SideIndex_ == 0 ? AOtherOpen : AOpen;
    if (a && b) {
      // Both bars lie next to each other here, so there is no line between them to space: each
      // keeps its own top spacing and drops the bottom one.
      if (panel->BothCollapsedSideBySide()) {
        a->SetAppliedSpacing(a->SpacingTop_, 0);
        b->SetAppliedSpacing(b->SpacingTop_, 0);
      } else {
        if (openA) {
          a->SetAppliedSpacing(a->AppliedTop_, a->SpacingBottom_);
          b->SetAppliedSpacing(b->SpacingTop_, b->AppliedBottom_);
        } else {
          // Half of A's top spacing on each side of the line between a
          // closed side A and side B.
          const int half = a->SpacingTop_ / 2;
          // A's top spacing of 7 gives 3 below A's bar and 3 above B's by integer division; B's
          // own top spacing is not used while A is closed.
          a->SetAppliedSpacing(a->AppliedTop_, half);
          b->SetAppliedSpacing(half, b->AppliedBottom_);
        }
        // B's bottom depends on B alone: the full spacing while open, none while closed.
        b->SetAppliedSpacing(b->AppliedTop_, openB ? b->SpacingBottom_ : 0);
      }
    }
  }
  if (MenuItem_) MenuItem_->setChecked(AOpen);
}

// The size the side wants along an axis. Bar and content lie one below the other, so heights add
// up and widths take the larger: a bar 80 by 20 over content 60 by 100 gives 80 in width and 120
// in height.
int TCollapsibleSplitterPanelSide::PreferredExtent(Qt::Orientation AOrientation) const {
  const int bar = ShowTopBar_ ? AlongAxis(CaptionBar_->sizeHint(), AOrientation) : 0;
  int content = 0;
  // isHidden tells whether the tab itself was hidden, so an open side counts its content even
  // before the window is first shown.
  if (Tab_ && !Tab_->isHidden()) {
    QSize hint = Tab_->sizeHint();
    if (!hint.isValid()) {
      // No layout: as far as the children reach.
      const QRect reach = Tab_->childrenRect();
      // Measured from the tab's corner, so the gap before the first child counts: children
      // starting at 10 and 90 wide reach to 100. A tab without children gives 0.
      hint = reach.isValid() ? QSize(reach.x() + reach.width(), reach.y() + reach.height()) : QSize(0, 0);
    }
    content = AlongAxis(hint, AOrientation);
  }
  return AOrientation == Qt::Vertical ? bar + content : std::max(bar, content);
}

bool TCollapsibleSplitterPanelSide::event(QEvent* AEvent) {
  if (AEvent->type() == QEvent::LayoutDirectionChange) ApplyCaptionSpacing();
  const bool result = TSplitterPanelSide::event(AEvent);
  // The content asked for another size: a side that sizes itself follows.
  if (AEvent->type() == QEvent::LayoutRequest) {
    TCollapsibleSplitterPanel* panel = CollapsiblePanel();
    // A side sized by the splitter is left alone here, so a change in its content does not move
    // the handle.
    if (panel && panel->SideSizesItself(this)) panel->RelayoutSides();
  }
  return result;
}

bool TCollapsibleSplitterPanelSide::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // A press on the caption toggles, and goes no further (the bar would
  // toggle again).
  if (AWatched == Label_ &&
      (AEvent->type() == QEvent::MouseButtonPress || AEvent->type() == QEvent::MouseButtonDblClick)) {
    SetOpen(!Open_);
    return true;
  }
  return TSplitterPanelSide::eventFilter(AWatched, AEvent);
}

// ---------------------------------------------------------------------------
// TCollapsibleSplitterPanel
// ---------------------------------------------------------------------------

TCollapsibleSplitterPanel::TCollapsibleSplitterPanel(QWidget* AParent) : TSplitterPanel(AParent, false) {
  // Called here and not from the base constructor, where virtual calls would still reach the base
  // class's versions instead of this class's NewSide and AcceptsSide.
  CreateSides();
}

TCollapsibleSplitterPanelSide* TCollapsibleSplitterPanel::GetSide(int AIndex) const {
  // The static cast relies on AcceptsSide, which admits no other kind of side; a null side stays
  // null.
  return static_cast<TCollapsibleSplitterPanelSide*>(TSplitterPanel::GetSide(AIndex));
}

bool TCollapsibleSplitterPanel::AcceptsSide(TSplitterPanelSide* ASide) const {
  return dynamic_cast<TCollapsibleSplitterPanelSide*>(ASide) != nullptr;
}

TSplitterPanelSide* TCollapsibleSplitterPanel::NewSide() { return new TCollapsibleSplitterPanelSide(nullptr); }

void TCollapsibleSplitterPanel::SlotsChanged() {
  // The index is known as soon as the side holds its slot, so that states
  // given before the first show are kept.
  for (int i = 0; i < 2; ++i)
    if (TCollapsibleSplitterPanelSide* side = GetSide(i)) side->SideIndex_ = i;
}

void TCollapsibleSplitterPanel::SetUpSide(int AIndex) {
  TSplitterPanel::SetUpSide(AIndex);
  if (AIndex != 1 || !Splitter_) return;
  // Setting side B up aligns it anew; what the open states ask is kept.
  SetStretchToEnd(AlignedToEnd_);
  SetHandleShown(HandleShown_);
  RelayoutSides();
}

// Finds the side whose tab directly holds this panel. With another widget in between, or no such
// tab, the panel counts as not nested.
TCollapsibleSplitterPanelSide* TCollapsibleSplitterPanel::EnclosingSide() const {
  auto* tab = dynamic_cast<TCollapsibleSplitterPanelSideTab*>(parentWidget());
  return tab ? SideOf(tab->parentWidget()) : nullptr;
}

void TCollapsibleSplitterPanel::SetHandleShown(bool AValue) {
  // Stored even while there is no splitter; SetUpSide applies it once side B is set up.
  HandleShown_ = AValue;
  // A hidden handle takes no room; S stays the handle's width in the arithmetic.
  if (!Splitter_) return;
  Splitter_->setHandleWidth(AValue ? HandleExtent() : 0);
  Splitter_->SetHandlesHidden(!AValue);
}

bool TCollapsibleSplitterPanel::SideSizesItself(const TCollapsibleSplitterPanelSide* ASide) const {
  // A closed side takes the extent of its bar, except when both closed bars lie side by side and
  // share the width in halves.
  return ASide->AutoSize() || (!ASide->Open() && !BothCollapsedSideBySide_);
}

// Divides the room between the sides. A side that sizes itself gets its preferred extent as
// maximum, and the other takes what is left; if neither does, the splitter's sizes stay as they
// are. Open states, AutoSize flags, minimum sizes, orientation and docking must be settled before
// the call.
void TCollapsibleSplitterPanel::RelayoutSides() {
  TCollapsibleSplitterPanelSide* a = GetSide(0);
  TCollapsibleSplitterPanelSide* b = GetSide(1);
  if (!a || !b || Relayouting_) return;
  Relayouting_ = true;
  const Qt::Orientation axis = SplitterOrientation() == soHorizontal ? Qt::Horizontal : Qt::Vertical;
  int asked[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    TCollapsibleSplitterPanelSide* side = GetSide(i);
    // The limit from an earlier layout is lifted first, or a side just opened would stay held at
    // the height of its bar.
    side->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (!SideSizesItself(side)) continue;
    asked[i] = std::max(side->PreferredExtent(axis), AlongAxis(side->minimumSize(), axis));
    if (axis == Qt::Horizontal) side->setMaximumWidth(asked[i]);
    else side->setMaximumHeight(asked[i]);
  }
  // Both sides closed one below the other: the side that is not docked
  // takes the rest, as a filling side does, its bar at its top.
  if (asked[0] >= 0 && asked[1] >= 0) {
    // The side at the docked end keeps its extent: B when docked to the end, otherwise A.
    const int filling = AlignedToEnd_ ? 0 : 1;
    asked[filling] = -1;
    GetSide(filling)->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  if (Splitter_ && Splitter_->count() == 2) {
    // With a height of 300 and a hidden handle of width 0, a closed A asking for 20 gives 20 and
    // 280; a closed B gives 280 and 20. The lower bound of 0 covers a panel smaller than what is
    // asked.
    const int room = AlongAxis(size(), axis) - Splitter_->handleWidth();
    if (BothCollapsedSideBySide_) SetSplitterSizes(width() / 2);
    else if (asked[0] >= 0) Splitter_->setSizes({asked[0], std::max(0, room - asked[0])});
    else if (asked[1] >= 0) Splitter_->setSizes({std::max(0, room - asked[1]), asked[1]});
  }
  updateGeometry();
  Relayouting_ = false;
  // Runs after the guard is released, so that a relayout caused by the new size is not turned
  // away.
  if (AutoSize_) resize(sizeHint());
}

void TCollapsibleSplitterPanel::SetAutoSize(bool AValue) {
  if (AValue == AutoSize_) return;
  AutoSize_ = AValue;
  if (AValue) resize(sizeHint());
}

void TCollapsibleSplitterPanel::SetColor(TColor AValue) {
  if (AValue == Color_) return;
  Color_ = AValue;
  FillBackground(this, AValue);
}

QSize TCollapsibleSplitterPanel::sizeHint() const {
  TCollapsibleSplitterPanelSide* a = GetSide(0);
  TCollapsibleSplitterPanelSide* b = GetSide(1);
  if (!a || !b) return TSplitterPanel::sizeHint();
  const Qt::Orientation axis = SplitterOrientation() == soHorizontal ? Qt::Horizontal : Qt::Vertical;
  const Qt::Orientation across = axis == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal;
  // Extents add up along the splitter, while across it the larger side counts. Sides of 120 and
  // 100 with a handle of 5 need 225 along; widths of 80 and 90 need 90 across. A hidden handle
  // adds nothing.
  int along = HandleShown_ ? HandleExtent() : 0;
  int wide = 0;
  for (TCollapsibleSplitterPanelSide* side : {a, b}) {
    along += SideSizesItself(side) ? side->PreferredExtent(axis) : AlongAxis(side->sizeHint(), axis);
    wide = std::max(wide, SideSizesItself(side) ? side->PreferredExtent(across) : AlongAxis(side->sizeHint(), across));
  }
  return axis == Qt::Horizontal ? QSize(along, wide) : QSize(wide, along);
}

void TCollapsibleSplitterPanel::Resize() {
  // SetSideOpen and SetAutoSizeSide lay the sides out themselves; reacting to sizes from the
  // middle of their work would move the split too early.
  if (InSetOpen_ || InAutoSize_) return;
  if (BothCollapsedSideBySide_) {
    SetSplitterSizes(width() / 2);
    return;
  }
  // A hidden handle means that the sides' own extents decide, so the base class's position
  // handling is left out.
  if (Splitter_ && !HandleShown_) return;
  TSplitterPanel::Resize();
}

bool TCollapsibleSplitterPanel::ApplyPosition(int& P, bool AUpdateRatio, bool AUpdateFixedSize) {
  TCollapsibleSplitterPanelSide* a = GetSide(0);
  TCollapsibleSplitterPanelSide* b = GetSide(1);
  // A position has meaning only between two open sides; otherwise it would pull a closed side away
  // from its bar.
  if (!Splitter_ || !a || !b || !a->Open() || !b->Open()) return false;
  // The handle already stands there.
  if (SizeOf(a) == P) return false;
  return TSplitterPanel::ApplyPosition(P, AUpdateRatio, AUpdateFixedSize);
}

int32_t TCollapsibleSplitterPanel::GetPositionState() const {
  // While a proportion is saved, it is the one to store, not the split the closed bars happen to
  // make. A ratio of 0.3 gives 3000.
  if (SavedRatio_ > 0) return static_cast<int32_t>(std::nearbyint(SavedRatio_ * 10000));
  return TSplitterPanel::GetPositionState();
}

// Codes the pair of states: 0 both closed, 1 both open, 2 just A open, 3 just B open, and -1 while
// a side is missing.
int32_t TCollapsibleSplitterPanel::GetOpenState() const {
  TCollapsibleSplitterPanelSide* a = GetSide(0);
  TCollapsibleSplitterPanelSide* b = GetSide(1);
  if (!a || !b) return -1;
  if (a->Open() && b->Open()) return 1;
  if (a->Open()) return 2;
  if (b->Open()) return 3;
  return 0;
}

void TCollapsibleSplitterPanel::SetOpenState(int32_t AState) {
  TCollapsibleSplitterPanelSide* a = GetSide(0);
  TCollapsibleSplitterPanelSide* b = GetSide(1);
  if (!a || !b || AState < 0 || AState > 3) return;
  // Each step goes through SetSideOpen, so the sides may move each other.
  switch (AState) {
    // With OpenOther_ on, closing A opens B and closing B then opens A again, so unless a step is
    // refused, asking for 0 ends in state 2.
    case 0: a->SetOpen(false); b->SetOpen(false); break;
    case 1: a->SetOpen(true); b->SetOpen(true); break;
    case 2: b->SetOpen(false); a->SetOpen(true); break;
    case 3: a->SetOpen(false); b->SetOpen(true); break;
  }
}

void TCollapsibleSplitterPanel::DockSides(bool AToEnd) {
  // Kept as well as applied, because RelayoutSides and SetUpSide need to know the docked end
  // later.
  AlignedToEnd_ = AToEnd;
  SetStretchToEnd(AToEnd);
}

// Carries out a change of one side's open state. First come the steps that can refuse it or move
// other panels, then the states and flags, then orientation and docking, which depend on how many
// sides are closed, and at the end constraints, layout and the saved ratio. A call made while the
// states are being changed is ignored.
void TCollapsibleSplitterPanel::SetSideOpen(int AIndex, bool AOpen) {
  if (InSetOpen_ || (AIndex != 0 && AIndex != 1)) return;
  if (OnCanCollapse) {
    bool canCollapse = true;
    // Asked for opening as well as for closing, as AOpen tells; a handler that leaves the last
    // argument alone permits the change.
    OnCanCollapse(this, AIndex, AOpen, canCollapse);
    if (!canCollapse) return;
  }
  TCollapsibleSplitterPanelSide* side = GetSide(AIndex);
  TCollapsibleSplitterPanelSide* other = GetSide(1 - AIndex);
  if (!side || !other) return;

  // A closing side next to an auto-sized one that holds a nested panel: the
  // nested panel opens first, so that the other side has content to show.
  if (!AOpen && other->AutoSize() && other->Tab()) {
    const QList<QWidget*> children = other->Tab()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Applies just when that tab's sole direct child widget is a collapsible splitter panel.
    if (children.size() == 1) {
      if (auto* inner = dynamic_cast<TCollapsibleSplitterPanel*>(children.front())) {
        inner->SetSideOpen(0, true);
        inner->SetSideOpen(1, true);
      }
    }
  }
  // Ends a sizing asked for earlier, so that its flags, docking and hidden handle do not mix with
  // those set below.
  if (AutoSizeSide_ != cspNoSide) SetAutoSizeSide(cspNoSide);
  TCollapsibleSplitterPanelSide* enclosing = EnclosingSide();
  // The last open side of a nested panel is about to close, and the enclosing side will shrink to
  // the bars; its neighbour is opened first to take the room.
  if (!OpenOther_ && !AOpen && !other->Open() && enclosing) {
    if (TCollapsibleSplitterPanelSide* enclosingOther = enclosing->GetOtherSide()) enclosingOther->SetOpen(true);
  }

  InSetOpen_ = true;
  // Saved at the first closing, while the split still stands where the user put it. Closing the
  // second side finds a saved value and leaves it.
  if (!AOpen && SavedRatio_ <= 0) SavedRatio_ = GetRatio();
  side->Open_ = AOpen;
  side->UpdateOpenVisuals(AOpen, other->Open());
  bool otherOpened = false;
  if (AOpen) {
    side->SetAutoSize(false);
  } else {
    side->SetAutoSize(true);  // down to its caption bar
    if (OpenOther_) {
      other->SetAutoSize(false);
      other->Open_ = true;
      other->UpdateOpenVisuals(true, false);
      otherOpened = true;
    }
  }

  const int closed = (side->Open() ? 0 : 1) + (other->Open() ? 0 : 1);
  // cbhVertical stacks the sides as soon as one is closed, cbhHorizontal just while exactly one
  // is. OrientationSwitched_ records that the turn was made here, so a panel that was vertical
  // from the start is not turned later.
  if (SplitterOrientation() == soHorizontal &&
      ((BehaviorH_ == cbhVertical && closed >= 1) || (BehaviorH_ == cbhHorizontal && closed == 1))) {
    SetSplitterOrientation(soVertical);
    OrientationSwitched_ = true;
    // Both closed bars lay side by side with AutoSize off; the side that stays closed needs it
    // back to shrink to its bar in the stacked layout.
    if (BothCollapsedSideBySide_ && AOpen && !other->Open()) other->SetAutoSize(true);
  }
  BothCollapsedSideBySide_ = false;
  // The closed side is docked at its own edge: at the end if B is closed, at the start if A is.
  // With none or both closed, docking returns to the start.
  if (closed == 1) DockSides(GetSide(1)->Open() ? false : true);
  else if (AlignedToEnd_) DockSides(false);
  // Under cbhHorizontal, closing A stacks the sides, closing B as well lays them side by side
  // again, and opening one stacks them once more. Under cbhVertical they stay stacked until both
  // are open.
  if (OrientationSwitched_ &&
      ((BehaviorH_ == cbhVertical && closed == 0) || (BehaviorH_ == cbhHorizontal && closed != 1))) {
    SetSplitterOrientation(soHorizontal);
    OrientationSwitched_ = false;
  }
  if (SplitterOrientation() == soHorizontal && BehaviorH_ == cbhHorizontal && closed == 2) {
    BothCollapsedSideBySide_ = true;
    // Neither bar may keep to its own extent here, as the two share the width in halves.
    GetSide(0)->SetAutoSize(false);
    GetSide(1)->SetAutoSize(false);
    if (BehaviorSpacing_ == cbcbsShrink) GetSide(0)->UpdateOpenVisuals(false, false);
  }

  // RelayoutSides reads the minimum sizes, so both sides are brought up to date first, now that
  // their open states and AutoSize flags are final.
  side->UpdateConstraints();
  other->UpdateConstraints();
  SetHandleShown(closed == 0);
  RelayoutSides();
  Position_ = SizeOf(GetSide(0));
  // Waits until both sides are open. After a split of 0.3, closing both and opening one keeps the
  // ratio saved; opening the second applies it and clears it.
  if (SavedRatio_ > 0 && closed == 0) {
    SetRatio(SavedRatio_);
    SavedRatio_ = -1;
  }
  // Released before the enclosing panel and the listeners are called, so that they can change a
  // side again.
  InSetOpen_ = false;
  updateGeometry();

  if (!OpenOther_ && enclosing) {
    TCollapsibleSplitterPanel* enclosingPanel = enclosing->CollapsiblePanel();
    // With both sides closed this panel needs just its bars, so the side around it is told to size
    // itself. ParentAutoSized_ notes that the request came from here, and the next change that
    // leaves a side open withdraws it.
    if (enclosingPanel && closed == 2) {
      enclosingPanel->SetAutoSizeSide(enclosing->SideIndex() == 0 ? cspSideA : cspSideB);
      ParentAutoSized_ = true;
    } else if (enclosingPanel && ParentAutoSized_) {
      enclosingPanel->SetAutoSizeSide(cspNoSide);
      ParentAutoSized_ = false;
    }
  }

  // The listeners run last and find the layout finished: first the side asked for, then the one
  // opened with it, then the panel's own.
  if (side->OnChange) side->OnChange(side);
  if (otherOpened && other->OnChange) other->OnChange(other);
  if (OnChange) OnChange(this);
}

// Makes one side take the extent of its content while the other fills the rest, or with cspNoSide
// hands both back to the splitter.
void TCollapsibleSplitterPanel::SetAutoSizeSide(TCollapsibleSplitterPanelSideSelector AValue) {
  if (AValue == AutoSizeSide_) return;
  const TCollapsibleSplitterPanelSideSelector old = AutoSizeSide_;
  AutoSizeSide_ = AValue;
  TCollapsibleSplitterPanelSide* a = GetSide(0);
  TCollapsibleSplitterPanelSide* b = GetSide(1);
  if (!a || !b) return;
  // Keeps Resize from acting on the sizes in between until the saved proportion has been dealt
  // with.
  InAutoSize_ = true;
  // Saved just when leaving the normal split; going from one sized side to the other keeps the
  // proportion from before the first.
  if (old == cspNoSide && AValue != cspNoSide && SavedRatio_ <= 0) SavedRatio_ = GetRatio();
  const bool sizesA = AValue == cspSideA;
  const bool sizesB = AValue == cspSideB;
  SetHandleShown(AValue == cspNoSide);
  // Side B sized by itself is docked to the end and A fills; in the other two cases docking goes
  // back to the start.
  DockSides(sizesB);
  for (auto [side, sizes] : {std::pair{a, sizesA}, std::pair{b, sizesB}}) {
    if (side->Tab()) side->Tab()->SetAutoSize(sizes);
    side->SetAutoSize(sizes);
  }
  if (sizesB) {
    b->UpdateConstraints();
    a->UpdateConstraints();
  } else {
    a->UpdateConstraints();
    b->UpdateConstraints();
  }
  RelayoutSides();
  // The position follows the sides, so that the saved proportion is applied
  // even where it lands on the position from before.
  Position_ = SizeOf(a);
  // With a side still closed the saved proportion is kept, and SetSideOpen applies it once both
  // are open.
  if (AValue == cspNoSide && a->Open() && b->Open() && SavedRatio_ > 0) {
    SetRatio(SavedRatio_);
    SavedRatio_ = -1;
  }
  InAutoSize_ = false;
}
