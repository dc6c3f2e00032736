/*
 * Runs a titled section that opens and closes its content area. A press on the header, the caption
 * or the arrow, a triggered menu item and the stored state lead to SetOpen, which updates the
 * spacing, the arrow, the tab, the listener and the menu item in that order. The content area
 * registers through Qt's parent change events, and one tab at a time holds the layout place below
 * the header. The caption spacings are kept as plain numbers and pushed into the header layout by
 * ApplyCaptionSpacing, which has to run again after a spacing, the bottom spacing in force or the
 * reading direction changes.
 */
#include "components/panels/CollapsiblePanel.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include "components/controls/ImageCheckBox.h"
#include "components/panels/RawPanel.h"

namespace {

TCollapsiblePanel* PanelOf(QWidget* AWidget) { return dynamic_cast<TCollapsiblePanel*>(AWidget); }

}  // namespace

// ---------------------------------------------------------------------------
// TCollapsiblePanelTab
// ---------------------------------------------------------------------------

TCollapsiblePanelTab::TCollapsiblePanelTab(QWidget* AParent) : QWidget(AParent) {
  // Made with a parent, the tab never sees a parent change for it.
  if (TCollapsiblePanel* panel = PanelOf(AParent)) panel->RegisterTab(this);
}

// The two events bracket the move: at the first parentWidget() is still the panel being left, at
// the second it is the panel being joined.
bool TCollapsiblePanelTab::event(QEvent* AEvent) {
  if (AEvent->type() == QEvent::ParentAboutToChange) {
    if (TCollapsiblePanel* panel = PanelOf(parentWidget())) panel->UnregisterTab(this);
  } else if (AEvent->type() == QEvent::ParentChange) {
    if (TCollapsiblePanel* panel = PanelOf(parentWidget())) panel->RegisterTab(this);
  }
  return QWidget::event(AEvent);
}

// QWidget's own handler ignores the press, which would pass it on to the panel and raise its
// OnClick; accepting has to come after the base call to stop that.
void TCollapsiblePanelTab::mousePressEvent(QMouseEvent* AEvent) {
  QWidget::mousePressEvent(AEvent);
  AEvent->accept();
}

// ---------------------------------------------------------------------------
// TCollapsiblePanel
// ---------------------------------------------------------------------------

TCollapsiblePanel::TCollapsiblePanel(QWidget* AParent) : QWidget(AParent) {
  resize(150, 100);
  Layout_ = new QVBoxLayout(this);
  Layout_->setContentsMargins(0, 0, 0, 0);
  Layout_->setSpacing(0);

  Header_ = new TRawPanel(this);
  Header_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  Header_->OnClick = [this](TRawPanel*) { SetOpen(!Open_); };
  HeaderLayout_ = new QHBoxLayout(Header_);
  HeaderLayout_->setSpacing(0);

  Label_ = new QLabel(QString::fromStdString(Caption_), Header_);
  // Plain text keeps a caption that looks like markup from being interpreted as rich text.
  Label_->setTextFormat(Qt::PlainText);
  QFont bold = Label_->font();
  bold.setBold(CaptionBold_);
  Label_->setFont(bold);
  Label_->installEventFilter(this);

  Arrow_ = new TImageCheckBox(Header_);
  Arrow_->SetIconSize(10);
  Arrow_->SetAutoSize(true);
  Arrow_->SetChecked(Open_);
  Arrow_->OnChange = [this](TImageCheckBox* ASender) { SetOpen(ASender->Checked()); };

  // The two spacers are kept as members because ApplyCaptionSpacing resizes them in place instead
  // of building the header anew.
  LabelSpacing_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  ArrowSpacing_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  HeaderLayout_->addWidget(Label_, 0, Qt::AlignVCenter);
  HeaderLayout_->addItem(LabelSpacing_);
  HeaderLayout_->addStretch(1);
  HeaderLayout_->addItem(ArrowSpacing_);
  HeaderLayout_->addWidget(Arrow_, 0, Qt::AlignVCenter);
  ApplyCaptionSpacing();

  Layout_->addWidget(Header_);
  // Takes the room below the header while the tab is hidden.
  Layout_->addStretch(0);
  // Comes last because RegisterTab inserts at index 1, which needs the header already in the
  // layout.
  CreateDefaultTab();
}

TCollapsiblePanel::~TCollapsiblePanel() {
  Destroying_ = true;
  if (MenuItemConnection_) disconnect(MenuItemConnection_);
}

void TCollapsiblePanel::CreateDefaultTab() {
  if (Destroying_ || Tab_) return;
  auto* tab = new TCollapsiblePanelTab();
  tab->CreatedByPanel_ = true;
  tab->setParent(this);  // registers it
}

// The first tab wins: while Tab_ is set, a further one is turned away. Tab_ is a QPointer, so it
// also becomes null when the tab is deleted, and a later tab can then register.
void TCollapsiblePanel::RegisterTab(TCollapsiblePanelTab* ATab) {
  if (!ATab || Tab_ || Destroying_) return;
  Tab_ = ATab;
  Layout_->insertWidget(1, ATab, 1);
  ATab->setVisible(Open_);
}

void TCollapsiblePanel::UnregisterTab(TCollapsiblePanelTab* ATab) {
  // Only the panel's own tab: another tab leaving takes nothing with it.
  if (!ATab || ATab != Tab_) return;
  Layout_->removeWidget(ATab);
  Tab_ = nullptr;
}

void TCollapsiblePanel::ApplyCaptionSpacing() {
  // Layout margins stay where they are when the direction changes; the label's
  // side is the reading side.
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  // The margins are swapped by hand, whereas the spacers are layout items and change sides with
  // the layout. With left 8 and right 4, the margins are 8 and 4 reading left to right, 4 and 8
  // reading right to left; the label has 8 on both sides either way.
  HeaderLayout_->setContentsMargins(rightToLeft ? SpacingRight_ : SpacingLeft_, SpacingTop_,
                                    rightToLeft ? SpacingLeft_ : SpacingRight_, AppliedSpacingBottom_);
  LabelSpacing_->changeSize(SpacingLeft_, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  ArrowSpacing_->changeSize(SpacingRight_, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  // Qt takes up a spacer's changeSize only after its layout is invalidated.
  HeaderLayout_->invalidate();
}

void TCollapsiblePanel::SetCaption(const std::string& AValue) {
  if (AValue == Caption_) return;
  Caption_ = AValue;
  Label_->setText(QString::fromStdString(AValue));
}

void TCollapsiblePanel::SetCaptionBold(bool AValue) {
  if (AValue == CaptionBold_) return;
  CaptionBold_ = AValue;
  QFont font = Label_->font();
  font.setBold(AValue);
  Label_->setFont(font);
}

void TCollapsiblePanel::SetCaptionBorderSpacingLeft(int AValue) {
  if (AValue == SpacingLeft_) return;
  SpacingLeft_ = AValue;
  ApplyCaptionSpacing();
}

void TCollapsiblePanel::SetCaptionBorderSpacingRight(int AValue) {
  if (AValue == SpacingRight_) return;
  SpacingRight_ = AValue;
  ApplyCaptionSpacing();
}

void TCollapsiblePanel::SetCaptionBorderSpacingTop(int AValue) {
  if (AValue == SpacingTop_) return;
  SpacingTop_ = AValue;
  ApplyCaptionSpacing();
}

void TCollapsiblePanel::SetCaptionBorderSpacingBottom(int AValue) {
  if (AValue == SpacingBottom_) return;
  SpacingBottom_ = AValue;
  // The shrink rule is applied only when Open changes.
  AppliedSpacingBottom_ = AValue;
  ApplyCaptionSpacing();
}

void TCollapsiblePanel::SetCollapseBehaviorCaptionBorderSpacing(
    TCollapsiblePanelCollapseBehaviorCaptionBorderSpacing AValue) {
  CollapseBehavior_ = AValue;
}

void TCollapsiblePanel::SetOpen(bool AValue) {
  if (AValue == Open_) return;
  Open_ = AValue;
  // With a bottom spacing of 6 and cbcbsShrink, closing puts 0 in force and opening puts 6 back;
  // SpacingBottom_ itself keeps the 6.
  AppliedSpacingBottom_ = !AValue && CollapseBehavior_ == cbcbsShrink ? 0 : SpacingBottom_;
  ApplyCaptionSpacing();
  Arrow_->SetChecked(AValue);  // its change handler finds Open already equal
  if (Tab_) Tab_->setVisible(AValue);
  if (OnChange) OnChange(this);
  if (MenuItem_) MenuItem_->setChecked(AValue);
}

void TCollapsiblePanel::SetMenuItem(QAction* AValue) {
  if (AValue == MenuItem_) return;
  if (MenuItemConnection_) disconnect(MenuItemConnection_);
  MenuItem_ = AValue;
  // The handler toggles by Open_, not by the item's own mark. It listens to triggered, which
  // QAction::setChecked does not emit, so SetOpen can set the mark without being called again.
  if (AValue) MenuItemConnection_ = connect(AValue, &QAction::triggered, this, [this] { SetOpen(!Open_); });
}

void TCollapsiblePanel::changeEvent(QEvent* AEvent) {
  QWidget::changeEvent(AEvent);
  // The spacers and widgets mirror by themselves, but the margins have to be swapped for the new
  // direction.
  if (AEvent->type() == QEvent::LayoutDirectionChange) ApplyCaptionSpacing();
}

void TCollapsiblePanel::mousePressEvent(QMouseEvent* AEvent) {
  QWidget::mousePressEvent(AEvent);
  // Accepted after the base call, so the press ends here and does not travel on to a panel around
  // this one.
  AEvent->accept();
  if (OnClick) OnClick(this);
}

bool TCollapsiblePanel::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // A press on the caption toggles, and goes no further (the header would
  // toggle again).
  if (AWatched == Label_ && (AEvent->type() == QEvent::MouseButtonPress ||
                             AEvent->type() == QEvent::MouseButtonDblClick)) {
    // Qt delivers the second press of a double click as MouseButtonDblClick. Both types toggle, so
    // two quick presses bring the section back to where it started.
    SetOpen(!Open_);
    return true;
  }
  return QWidget::eventFilter(AWatched, AEvent);
}
