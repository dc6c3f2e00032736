/*
 * Builds check boxes from a list of options and reports which are checked. SetOptions removes the
 * old controls, copies the list and has BuildControls make the new ones; SetOptionsFromText ends
 * in the same path. Options_ keeps a pointer to each box, and the checked state is read from the
 * boxes, while Checked gives just the starting state.
 */
#include "components/panels/OptionsPanel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <algorithm>

#include "components/panels/RawPanel.h"

TOptionsPanel::TOptionsPanel(QWidget* AParent) : QWidget(AParent) {
  resize(300, 50);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void TOptionsPanel::RemoveControls() {
  // Boxes go before the rows: a row is the parent of its boxes and would delete them too, leaving
  // these pointers dangling.
  for (TOptionsPanelOption& option : Options_) {
    delete option.Control;
    option.Control = nullptr;
  }
  for (QWidget* row : Rows_) delete row;
  Rows_.clear();
  QLayout* old = layout();
  while (old->count() > 0) delete old->takeAt(0);
}

void TOptionsPanel::SetOptions(const TOptionsPanelOptions& AOptions) {
  RemoveControls();
  Options_ = AOptions;
  // A list taken from Options() carries pointers to boxes just deleted, so they are cleared before
  // use.
  for (TOptionsPanelOption& option : Options_) option.Control = nullptr;
  BuildControls();
}

void TOptionsPanel::SetOptionsFromText(const std::string& AChecked, const std::string& AAll) {
  const TByteSet delimiters = ByteSetOf(",;");
  const TStrArray checked = ExplodeList(AChecked, true, true, true, delimiters);
  TOptionsPanelOptions options;
  for (const std::string& part : ExplodeList(AAll, true, true, true, delimiters)) {
    TOptionsPanelOption option;
    option.Caption = part;
    option.Text = part;
    option.Checked = std::find(checked.begin(), checked.end(), part) != checked.end();
    options.push_back(option);
  }
  SetOptions(options);
}

void TOptionsPanel::BuildControls() {
  auto* main = static_cast<QBoxLayout*>(layout());
  // One column: top to bottom; no column: one row; otherwise rows of
  // Columns boxes, each row a raw panel.
  main->setDirection(Columns_ == 0 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  QBoxLayout* rowLayout = nullptr;
  QWidget* rowParent = this;
  int32_t c = 0;
  for (size_t i = 0; i < Options_.size(); ++i) {
    QBoxLayout* target = main;
    if (Columns_ > 1) {
      if (c == 0) {
        auto* row = new TRawPanel(this);
        rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addStretch(1);
        main->addWidget(row);
        Rows_.push_back(row);
        rowParent = row;
      }
      target = rowLayout;
      // Counts options without a box as well, so they keep their cell: with three columns c runs
      // 0, 1, 2, 0, and a new row starts at 0.
      c = (c + 1) % Columns_;
    }
    TOptionsPanelOption& option = Options_[i];
    if (option.Kind != 0) {
      if (Columns_ > 1) rowLayout->insertSpacing(rowLayout->count() - 1, 0);
      continue;
    }
    auto* box = new QCheckBox(QString::fromStdString(option.Caption).replace("&", "&&"), rowParent);
    // Set before the connect, so building does not call OnChange.
    box->setChecked(option.Checked);
    box->setContentsMargins(0, 2, 0, 2);
    box->setProperty("tag", static_cast<int>(i));
    box->setMinimumWidth(FixedControlWidth_);
    connect(box, &QCheckBox::toggled, this, [this] {
      if (OnChange) OnChange(this);
    });
    // Inserted before the row's closing stretch, which keeps the boxes to the left.
    if (Columns_ > 1)
      target->insertWidget(target->count() - 1, box);
    else
      target->addWidget(box);
    option.Control = box;
  }
  if (Columns_ <= 1) main->addStretch(1);
  // Sets the widths of the new boxes; null means there is no event to pass on to QWidget.
  resizeEvent(nullptr);
}

TStrArray TOptionsPanel::GetCheckedOptions() const {
  TStrArray result;
  for (const TOptionsPanelOption& option : Options_)
    if (option.Kind == 0 && option.Control && option.Control->isChecked()) result.push_back(option.Text);
  return result;
}

std::string TOptionsPanel::GetCheckedText(const std::string& ASeparator) const {
  std::string result;
  for (const std::string& text : GetCheckedOptions()) result += (result.empty() ? "" : ASeparator) + text;
  return result;
}

void TOptionsPanel::resizeEvent(QResizeEvent* AEvent) {
  // At width 300 with three columns a box gets at least 300 / 3 - 3 = 97.
  if (FixedControlWidth_ == 0 && Columns_ > 1)
    for (TOptionsPanelOption& option : Options_)
      if (option.Control) option.Control->setMinimumWidth(width() / Columns_ - Columns_);
  if (AEvent) QWidget::resizeEvent(AEvent);
}
