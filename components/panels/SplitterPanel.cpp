/*
 * Holds two sides around a splitter and works out the handle's position again when the panel's
 * size changes. Sides report their parent changes, which fill or free the slots, and the first
 * show sets up the splitter. After that a size change runs through Resize, UpdateLayout,
 * ClampPosition and ApplyPosition, which sets the splitter's sizes and reads back what it granted.
 * AutoLayout_ is off while sizes are applied and UserMoving_ is on while the handle is held; both
 * keep a new layout from starting in between.
 */
#include "components/panels/SplitterPanel.h"

#include <QEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// Halves to even, as the layout arithmetic asks (the default rounding mode).
int RoundEven(double AValue) { return static_cast<int>(std::nearbyint(AValue)); }

// Default minimum on both axes. ClampPosition reads the minimum back from the widgets, so a side
// that sets another one moves the limits.
constexpr int kSideMinimum = 50;
constexpr int kHandleWidth = 5;

}  // namespace

// ---------------------------------------------------------------------------
// TSplitterPanelSide
// ---------------------------------------------------------------------------

TSplitterPanelSide::TSplitterPanelSide(QWidget* AParent) : TSplitterPanelSide(AParent, true) {}

TSplitterPanelSide::TSplitterPanelSide(QWidget* AParent, bool ARegister) : QWidget(AParent) {
  setMinimumSize(kSideMinimum, kSideMinimum);
  // Made with a parent, the side never sees a parent change for it.
  if (ARegister) RegisterWithParent();
}

// A side deleted on its own gives its slot back here. When the panel goes first, its destructor
// has already cleared Panel_ and nothing is called.
TSplitterPanelSide::~TSplitterPanelSide() {
  if (Panel_) Panel_->RemoveSide(this);
}

void TSplitterPanelSide::RegisterWithParent() {
  if (auto* panel = dynamic_cast<TSplitterPanel*>(parentWidget())) panel->AddSide(this);
}

// Catches a side that is moved to another parent: it leaves its old panel before it registers with
// the new one, so it holds one slot at a time.
bool TSplitterPanelSide::event(QEvent* AEvent) {
  if (AEvent->type() == QEvent::ParentChange) {
    QWidget* parent = parentWidget();
    // Moving between the panel and its splitter is the panel's own doing.
    const bool inOwnPanel = Panel_ && (parent == Panel_ || parent == Panel_->Splitter());
    if (!inOwnPanel) {
      if (Panel_) Panel_->RemoveSide(this);
      RegisterWithParent();
    }
  }
  return QWidget::event(AEvent);
}

// ---------------------------------------------------------------------------
// TSplitterPanel
// ---------------------------------------------------------------------------

TSplitterPanel::TSplitterPanel(QWidget* AParent) : TSplitterPanel(AParent, true) {}

TSplitterPanel::TSplitterPanel(QWidget* AParent, bool ACreateSides) : QWidget(AParent) {
  resize(200, 200);
  if (ACreateSides) CreateSides();
}

TSplitterPanel::~TSplitterPanel() {
  Destroying_ = true;
  // Sides outlive this part of the panel while Qt frees the children: they
  // must not call back.
  for (QPointer<TSplitterPanelSide>& side : Sides_) {
    if (!side) continue;
    // Cleared before the delete, so the side's destructor does not call RemoveSide. Sides made
    // elsewhere are left to their Qt parent.
    side->Panel_ = nullptr;
    if (side->CreatedByPanel_) delete side.data();
  }
}

TSplitterPanelSide* TSplitterPanel::GetSide(int AIndex) const {
  return AIndex == 0 || AIndex == 1 ? Sides_[AIndex].data() : nullptr;
}

bool TSplitterPanel::AcceptsSide(TSplitterPanelSide* ASide) const {
  return ASide != nullptr;
}

TSplitterPanelSide* TSplitterPanel::NewSide() { return new TSplitterPanelSide(nullptr); }

// Fills just the empty slots, so a side the caller has put in stays. CreatedByPanel_ is set before
// setParent because the parent change leads straight to AddSide and its hooks.
void TSplitterPanel::CreateSides() {
  if (Destroying_) return;
  for (int i = 0; i < 2; ++i) {
    if (Sides_[i]) continue;
    TSplitterPanelSide* side = NewSide();
    side->CreatedByPanel_ = true;
    side->setParent(this);  // registers it
  }
}

void TSplitterPanel::AddSide(TSplitterPanelSide* ASide) {
  if (Destroying_ || !ASide || ASide->Panel_ == this) return;
  const int slot = !Sides_[0] ? 0 : !Sides_[1] ? 1 : -1;
  if (slot < 0 || !AcceptsSide(ASide)) {
    // A third side, or one of a kind the panel does not take, gets no slot
    // and stays out of sight.
    ASide->hide();
    return;
  }
  Sides_[slot] = ASide;
  ASide->Panel_ = this;
  SlotsChanged();
  // Before the first show the slot is merely recorded; CreateWnd sets the sides up later.
  if (WindowCreated_) {
    SetUpSide(slot);
    Resize();
    // Qt hides a widget that changes its parent once the change is over,
    // after this runs: the side is shown from the event loop.
    QTimer::singleShot(0, this, [this] {
      for (QPointer<TSplitterPanelSide>& side : Sides_)
        if (side && Splitter_ && Splitter_->isVisible() && side->isHidden()) side->show();
      Resize();
    });
  }
}

void TSplitterPanel::RemoveSide(TSplitterPanelSide* ASide) {
  if (!ASide || ASide->Panel_ != this) return;
  ASide->Panel_ = nullptr;
  if (Destroying_) return;
  if (Sides_[0] == ASide) {
    // Side B moves up, and the panel is set up as at its first show.
    Sides_[0] = Sides_[1];
    Sides_[1] = nullptr;
  } else if (Sides_[1] == ASide) {
    Sides_[1] = nullptr;
  }
  SlotsChanged();
  if (WindowCreated_) {
    SetUpAsAtCreation();
    Resize();
  }
}

void TSplitterPanel::CreateSplitter() {
  Splitter_ = new TStyleSplitter(Orientation_ == soHorizontal ? Qt::Horizontal : Qt::Vertical, this);
  Splitter_->SidesKeepTheirMinimum = true;
  Splitter_->SetAutoSnap(false);
  Splitter_->SetMinSize(1);
  Splitter_->setHandleWidth(kHandleWidth);
  Splitter_->Style = Style_;
  Splitter_->OnHandlePress = [this](TStyleSplitter*) { UserMoving_ = true; };
  Splitter_->OnHandleRelease = [this](TStyleSplitter*) {
    // Read while UserMoving_ is still on: the dragged position becomes the ratio and fixed size
    // that later resizes keep.
    UpdateRatioFromSides();
    UpdateFixedSizeFromSides();
    UserMoving_ = false;
  };
  Splitter_->setGeometry(rect());
  if (isVisible()) Splitter_->show();
}

void TSplitterPanel::SetUpSide(int AIndex) {
  TSplitterPanelSide* a = Sides_[0];
  TSplitterPanelSide* b = Sides_[1];
  if (AIndex == 0 && a) {
    if (Splitter_) {
      if (Splitter_->indexOf(a) != 0) Splitter_->insertWidget(0, a);
      if (Splitter_->isVisible()) a->show();
      Splitter_->setStretchFactor(0, 0);
    } else {
      // Without a splitter side A lies directly in the panel: it keeps its own size along the axis
      // and fills the other one.
      a->setGeometry(0, 0, Orientation_ == soHorizontal ? a->width() : width(),
                     Orientation_ == soHorizontal ? height() : a->height());
      if (isVisible()) a->show();
    }
  } else if (AIndex == 1 && b) {
    if (!Splitter_) CreateSplitter();
    // Taken before the insertions, since the splitter deals out its room anew when a widget joins;
    // SetSplitterSizes then asks for side A's old size again.
    const int sizeA = a ? SizeOf(a) : 0;
    if (a && Splitter_->indexOf(a) != 0) Splitter_->insertWidget(0, a);
    if (Splitter_->indexOf(b) != (a ? 1 : 0)) Splitter_->insertWidget(a ? 1 : 0, b);
    // A side that came back from elsewhere was hidden by the move.
    if (Splitter_->isVisible()) {
      if (a) a->show();
      b->show();
    }
    SetStretchToEnd(false);
    if (a) SetSplitterSizes(sizeA);
  }
}

void TSplitterPanel::SetUpSides() {
  if (Splitter_) Splitter_->setOrientation(Orientation_ == soHorizontal ? Qt::Horizontal : Qt::Vertical);
  for (int i = 0; i < 2; ++i)
    if (Sides_[i]) SetUpSide(i);
}

void TSplitterPanel::CreateWnd() {
  CreateSides();
  WindowCreated_ = true;
  SetUpAsAtCreation();
}

// Works on a copy of the position, which ApplyPosition overwrites with the size side A really got.
// In a panel 200 wide, position 98 asks for 98 and 200 - 98 - 5 = 97; if granted, a ratio not yet
// known becomes (98 + 2.5) / 200 = 0.5025.
void TSplitterPanel::SetUpAsAtCreation() {
  if (Splitter_) Splitter_->setGeometry(rect());
  SetUpSides();
  int position = Position_;
  ApplyPosition(position, false, false);
  Position_ = position;
  if (Ratio_ < 0) UpdateRatioFromSides();
  if (FixedSize_ < 0) UpdateFixedSizeFromSides();
}

// Spontaneous shows come from the window system, for example when a minimised window is restored,
// and must not set the panel up.
void TSplitterPanel::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  if (WindowCreated_ || AEvent->spontaneous()) return;
  CreateWnd();
  // The first layout at the panel's size, as after a window is made.
  Resize();
}

void TSplitterPanel::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  if (Splitter_) Splitter_->setGeometry(rect());
  else if (WindowCreated_) SetUpSide(0);
  Resize();
}

// Turns a ratio given before the splitter existed into a fixed size, now that the extent is known.
// With a ratio of 0.25 and a width of 205 the room is 200, so side A is fixed at 50, or side B at
// 150.
void TSplitterPanel::Resize() {
  if (PendingRatio_ > 0 && Splitter_) {
    Ratio_ = PendingRatio_;
    const int room = Extent() - HandleExtent();
    if (Behavior_ == rbFixedSideA) FixedSize_ = RoundEven(Ratio_ * room);
    else if (Behavior_ == rbFixedSideB) FixedSize_ = RoundEven((1 - Ratio_) * room);
    PendingRatio_ = -1;
  }
  if (AutoLayout_) UpdateLayout();
}

// With T = 300 and S = 5 the middle gives 147.5, rounded to 148, the first third 97.5, rounded to
// 98, and a side B fixed at 80 gives 300 - 80 - 5 = 215. A negative ratio or fixed size means not
// yet known, and the behaviour that needs it moves nothing.
void TSplitterPanel::UpdateLayout() {
  if (LayoutHeld() || UserMoving_) return;
  if (Behavior_ == rbProportional && Ratio_ < 0) return;
  if ((Behavior_ == rbFixedSideA || Behavior_ == rbFixedSideB) && FixedSize_ < 0) return;
  const double t = Extent();
  const double s = HandleExtent();
  int p = 0;
  switch (Behavior_) {
    case rbProportional: p = RoundEven(t * Ratio_ - s * 0.5); break;
    case rbFixedSideA: p = FixedSize_; break;
    case rbFixedSideB: p = static_cast<int>(t) - FixedSize_ - static_cast<int>(s); break;
    case rbMiddle: p = RoundEven(t * 0.5 - s * 0.5); break;
    case rbThirdOne: p = RoundEven(t / 3 - s * 0.5); break;
    case rbThirdTwo: p = RoundEven(t / 3 * 2 - s * 0.5); break;
  }
  if (ClampPosition(p) && p != Position_ && WindowCreated_) {
    Position_ = p;
    ApplyPosition(Position_, false, false);
  }
}

// Limits P to the sides' minimum sizes and tells whether there is room to move. With T = 200 and
// two minimums of 50, P stays within 50 to 150; with T = 100 both limits are 50 and the result is
// false, although P has been changed.
bool TSplitterPanel::ClampPosition(int& P) const {
  if (!Sides_[0] || !Sides_[1]) return false;
  const int low = MinSizeOf(Sides_[0]);
  // The handle is not part of the upper limit.
  const int high = Extent() - MinSizeOf(Sides_[1]);
  if (P < low) P = low;
  if (P > high) P = high;
  return low < high;
}

// A P outside 1 to T - 1 leaves the sizes alone, so a caller can pass -1 just to read side A's
// size. AutoLayout_ is off meanwhile, so a Resize that arrives during the change does not lay out
// again.
bool TSplitterPanel::ApplyPosition(int& P, bool AUpdateRatio, bool AUpdateFixedSize) {
  if (!Splitter_ || !Sides_[0] || !Sides_[1]) return false;
  AutoLayout_ = false;
  if (P > 0 && P < Extent()) SetSplitterSizes(P);
  P = SizeOf(Sides_[0]);
  // With a fixed side the ratio shifts as the panel grows or shrinks, so it is read afresh even
  // when not asked for.
  if (AUpdateRatio || Behavior_ == rbFixedSideA || Behavior_ == rbFixedSideB) UpdateRatioFromSides();
  if (AUpdateFixedSize) UpdateFixedSizeFromSides();
  AutoLayout_ = true;
  return true;
}

void TSplitterPanel::UpdateRatioFromSides() {
  const int t = Extent();
  if (!Splitter_ || !Sides_[0] || t <= 0) return;
  const int a = SizeOf(Sides_[0]);
  if (a > 0) Ratio_ = (a + HandleExtent() * 0.5) / t;
}

void TSplitterPanel::UpdateFixedSizeFromSides() {
  if (!Splitter_) return;
  if (Behavior_ == rbFixedSideA && Sides_[0]) FixedSize_ = SizeOf(Sides_[0]);
  else if (Behavior_ == rbFixedSideB && Sides_[1]) FixedSize_ = SizeOf(Sides_[1]);
}

int TSplitterPanel::Extent() const { return Orientation_ == soHorizontal ? width() : height(); }

int TSplitterPanel::HandleExtent() const { return kHandleWidth; }

int TSplitterPanel::SizeOf(const QWidget* AWidget) const {
  return Orientation_ == soHorizontal ? AWidget->width() : AWidget->height();
}

int TSplitterPanel::MinSizeOf(const QWidget* AWidget) const {
  return Orientation_ == soHorizontal ? AWidget->minimumWidth() : AWidget->minimumHeight();
}

void TSplitterPanel::SetSplitterSizes(int AFirst) {
  if (!Splitter_ || Splitter_->count() < 2) return;
  const int handle = Splitter_->handleWidth();
  Splitter_->setSizes({AFirst, std::max(0, Extent() - AFirst - handle)});
}

void TSplitterPanel::SetStretchToEnd(bool AToEnd) {
  if (!Splitter_ || Splitter_->count() < 2) return;
  Splitter_->setStretchFactor(0, AToEnd ? 1 : 0);
  Splitter_->setStretchFactor(1, AToEnd ? 0 : 1);
}

// Once shown, a new orientation repeats the first setup with the stored pixel position, now
// measured along the other axis.
void TSplitterPanel::SetSplitterOrientation(TSplitterPanelOrientation AValue) {
  if (AValue == Orientation_) return;
  Orientation_ = AValue;
  if (!WindowCreated_) return;
  CreateWnd();
  Resize();
}

int TSplitterPanel::SplitterPosition() {
  if (WindowCreated_) {
    int position = -1;
    if (ApplyPosition(position, true, false)) Position_ = position;
  }
  return Position_;
}

// A negative value becomes 0, and 0 moves nothing once shown: ApplyPosition then puts side A's
// real size into Position_.
void TSplitterPanel::SetSplitterPosition(int AValue) {
  AValue = std::max(AValue, 0);
  if (AValue == Position_) return;
  Position_ = AValue;
  if (WindowCreated_) ApplyPosition(Position_, true, true);
}

void TSplitterPanel::SetSplitterStyle(TStyleSplitterStyle AValue) {
  Style_ = AValue;
  if (!Splitter_) return;
  Splitter_->Style = AValue;
  for (int i = 0; i < Splitter_->count(); ++i) Splitter_->handle(i)->update();
}

void TSplitterPanel::SetResizeBehavior(TSplitterPanelResizeBehavior AValue) {
  if (AValue == Behavior_) return;
  Behavior_ = AValue;
  UpdateFixedSizeFromSides();
  if (AValue == rbMiddle) Ratio_ = 0.5;
  else if (AValue == rbThirdOne) Ratio_ = 1.0 / 3;
  else if (AValue == rbThirdTwo) Ratio_ = 2.0 / 3;
  UpdateLayout();
}

// The test is written so that NaN is refused too. Without a splitter the fixed behaviours also
// need PendingRatio_, since they lay out by FixedSize_ and not by Ratio_.
bool TSplitterPanel::SetRatio(double ARatio) {
  if (!(ARatio >= 0 && ARatio < 1)) return false;
  Ratio_ = ARatio;
  if (!Splitter_) {
    if (Behavior_ == rbFixedSideA || Behavior_ == rbFixedSideB) PendingRatio_ = ARatio;
    return false;
  }
  AutoLayout_ = false;
  int p = RoundEven(Extent() * ARatio - HandleExtent() * 0.5);
  const bool clamped = ClampPosition(p);
  if (clamped && p != Position_ && WindowCreated_) {
    Position_ = p;
    ApplyPosition(Position_, true, true);
  }
  AutoLayout_ = true;
  return clamped;
}

// Computed from the live size, so it is right during a drag, when Ratio_ still holds the old
// value.
double TSplitterPanel::GetRatio() const {
  const int t = Extent();
  if (!Sides_[0] || !Splitter_ || t <= 0) return Ratio_;
  return (SizeOf(Sides_[0]) + HandleExtent() * 0.5) / t;
}

int32_t TSplitterPanel::GetPositionState() const { return RoundEven(GetRatio() * 10000); }
