/*
 * Builds a section whose header line shows or hides a page below it. The open state changes in
 * SetOpen alone, which the header click, the arrow and the check box handler call; it stores the
 * new state before it turns the arrow, so a report coming back from the arrow ends there. The
 * check box acts one way: a change of its mark sets the open state, while opening or closing
 * leaves the mark as it is. Pages attach themselves through Qt's parent change events, and the
 * first to register stays the page until it leaves.
 */
#include "components/panels/CheckPanel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>

#include "components/controls/CheckBoxML.h"
#include "components/controls/ImageCheckBox.h"
#include "components/panels/RawPanel.h"

namespace {
TCheckPanel* PanelOf(QWidget* AWidget) { return dynamic_cast<TCheckPanel*>(AWidget); }
}  // namespace

TCheckPanelTab::TCheckPanelTab(QWidget* AParent) : QWidget(AParent) {
  if (TCheckPanel* panel = PanelOf(AParent)) panel->RegisterTab(this);
}

// Qt sends ParentAboutToChange while parentWidget() is still the old parent and ParentChange once
// it is the new one, so a page moved between two panels leaves the first before it registers with
// the second.
bool TCheckPanelTab::event(QEvent* AEvent) {
  if (AEvent->type() == QEvent::ParentAboutToChange) {
    if (TCheckPanel* panel = PanelOf(parentWidget())) panel->UnregisterTab(this);
  } else if (AEvent->type() == QEvent::ParentChange) {
    if (TCheckPanel* panel = PanelOf(parentWidget())) panel->RegisterTab(this);
  }
  return QWidget::event(AEvent);
}

TCheckPanel::TCheckPanel(QWidget* AParent) : QWidget(AParent) {
  resize(150, 100);
  Layout_ = new QVBoxLayout(this);
  Layout_->setContentsMargins(0, 0, 0, 0);
  Layout_->setSpacing(0);
  Header_ = new TRawPanel(this);
  Header_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  Header_->OnClick = [this](TRawPanel*) { SetOpen(!Open_); };
  HeaderLayout_ = new QHBoxLayout(Header_);
  HeaderLayout_->setContentsMargins(0, 0, 0, 0);
  HeaderLayout_->setSpacing(0);
  CheckBox_ = new TCheckBoxML(QString::fromStdString(Caption_), Header_);
  CheckBox_->SetAutoSize(true);
  connect(CheckBox_, &QCheckBox::toggled, this, [this] { CheckBoxChanged(); });
  Arrow_ = new TImageCheckBox(Header_);
  Arrow_->SetIconSize(10);
  Arrow_->SetAutoSize(true);
  Arrow_->SetChecked(Open_);
  Arrow_->OnChange = [this](TImageCheckBox* ASender) { SetOpen(ASender->Checked()); };
  ArrangeHeader();
  Layout_->addWidget(Header_);
  Layout_->addStretch(0);
  CreateTab();
}

TCheckPanel::~TCheckPanel() { Destroying_ = true; }

void TCheckPanel::CreateTab() {
  if (Destroying_ || Tab_) return;
  // Made without a parent, so that CreatedByPanel_ is set before the parent change event runs
  // RegisterTab.
  auto* tab = new TCheckPanelTab();
  tab->CreatedByPanel_ = true;
  tab->setParent(this);  // registers it
}

void TCheckPanel::RegisterTab(TCheckPanelTab* ATab) {
  if (!ATab || Tab_ || Destroying_) return;
  Tab_ = ATab;
  // Index 1 is the place right below the header; stretch factor 1 lets the page take the spare
  // height ahead of the trailing stretch, whose factor is 0.
  Layout_->insertWidget(1, ATab, 1);
  ATab->setVisible(Open_);
}

void TCheckPanel::UnregisterTab(TCheckPanelTab* ATab) {
  if (!ATab || ATab != Tab_) return;
  Layout_->removeWidget(ATab);
  Tab_ = nullptr;
}

void TCheckPanel::ArrangeHeader() {
  // Box at the reading start, arrow at the other end; the layout mirrors
  // itself right to left.
  while (HeaderLayout_->count() > 0) delete HeaderLayout_->takeAt(0);
  // The loop above deletes just the layout's items; box and arrow remain children of the header
  // and are added again here.
  HeaderLayout_->setContentsMargins(0, 0, 0, 0);
  HeaderLayout_->addSpacing(SpacingLeft_);
  HeaderLayout_->addWidget(CheckBox_, 0, Qt::AlignVCenter);
  HeaderLayout_->addSpacing(SpacingLeft_);
  HeaderLayout_->addStretch(1);
  HeaderLayout_->addSpacing(SpacingRight_);
  HeaderLayout_->addWidget(Arrow_, 0, Qt::AlignVCenter);
  HeaderLayout_->addSpacing(SpacingRight_);
  CheckBox_->setContentsMargins(0, SpacingTop_, 0, SpacingBottom_);
  Arrow_->setContentsMargins(0, SpacingTop_, 0, SpacingBottom_);
}

void TCheckPanel::SetCaption(const std::string& AValue) {
  if (AValue == Caption_) return;
  Caption_ = AValue;
  CheckBox_->setText(QString::fromStdString(AValue));
}

void TCheckPanel::SetCaptionBorderSpacingLeft(int AValue) {
  if (AValue == SpacingLeft_) return;
  SpacingLeft_ = AValue;
  ArrangeHeader();
}

void TCheckPanel::SetCaptionBorderSpacingRight(int AValue) {
  if (AValue == SpacingRight_) return;
  SpacingRight_ = AValue;
  ArrangeHeader();
}

void TCheckPanel::SetCaptionBorderSpacingTop(int AValue) {
  if (AValue == SpacingTop_) return;
  SpacingTop_ = AValue;
  ArrangeHeader();
}

void TCheckPanel::SetCaptionBorderSpacingBottom(int AValue) {
  if (AValue == SpacingBottom_) return;
  SpacingBottom_ = AValue;
  ArrangeHeader();
}

void TCheckPanel::SetOpen(bool AValue) {
  if (AValue == Open_) return;
  Open_ = AValue;
  Arrow_->SetChecked(AValue);
  if (Tab_) Tab_->setVisible(AValue);
  if (OnChange) OnChange(this);
}

void TCheckPanel::SetChecked(bool AValue) {
  if (AValue == Checked_) return;
  Checked_ = AValue;
  CheckBox_->setChecked(AValue);  // its change handling follows
}

// OnChange runs here for the mark and, if the open state changes with it, once more inside
// SetOpen. Checking the box of a new panel, which is open already, raises it once; clearing the
// box then closes the panel and raises it twice.
void TCheckPanel::CheckBoxChanged() {
  Checked_ = CheckBox_->isChecked();
  SetOpen(Checked_);
  if (OnChange) OnChange(this);
}

void TCheckPanel::mousePressEvent(QMouseEvent* AEvent) {
  QWidget::mousePressEvent(AEvent);
  if (OnClick) OnClick(this);
}

void TCheckPanel::changeEvent(QEvent* AEvent) {
  QWidget::changeEvent(AEvent);
  if (AEvent->type() == QEvent::LayoutDirectionChange) update();
}
