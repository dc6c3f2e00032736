/*
 * Gathers field descriptions first and turns them into Qt widgets in one pass, the first time the
 * window runs. Fields and captions therefore have to be set before the first Execute: later ones
 * reach the list or the strings but not the window. Later runs show the same widgets again, still
 * holding what the user left in them.
 */
#include "components/settings/SettingsContainerDialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text format makes markup in a caption appear literally instead of being rendered.
QLabel* BoldLabel(const std::string& AText, QWidget* AParent) {
  auto* label = new QLabel(QString::fromStdString(AText), AParent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}

}  // namespace

TSettingsContainerVirtualListViewDialog::~TSettingsContainerVirtualListViewDialog() = default;

// Positions start at 0. A kind that Build doesn't know still takes a position, though it gets no
// widget.
int32_t TSettingsContainerVirtualListViewDialog::AddField(int32_t AKind, const std::string& ACaption,
                                                          const std::string& AValue) {
  Fields_.push_back({AKind, ACaption, AValue});
  return static_cast<int32_t>(Fields_.size()) - 1;
}

// The form is the Qt parent of the widgets, so the raw pointers here need no delete.
void TSettingsContainerVirtualListViewDialog::Build() {
  Form_ = std::make_unique<QDialog>(Parent_);
  QDialog* form = Form_.get();
  form->setWindowTitle(QString::fromStdString(StrCaption));
  form->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  form->resize(400, 500);
  form->setMinimumSize(400, 100);
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(10, 10, 10, 10);
  auto* fields = new QVBoxLayout();
  fields->setSpacing(5);
  bool options = false;
  for (const auto& f : Fields_) {
    switch (f.Kind) {
      case 0: {
        fields->addWidget(BoldLabel(f.Caption, form));
        auto* memo = new QPlainTextEdit(QString::fromStdString(f.Value), form);
        memo->setMinimumHeight(120);
        fields->addWidget(memo);
        break;
      }
      case 1:
        fields->addWidget(BoldLabel(f.Caption, form));
        fields->addWidget(new QLineEdit(QString::fromStdString(f.Value), form));
        break;
      case 2: {
        // The heading appears once, above the first option. Kinds 2, 1, 2 give heading, box,
        // label, input, box: the second box follows the input with no heading of its own.
        if (!options) fields->addWidget(BoldLabel("Options", form));
        options = true;
        // Qt reads a single & as a shortcut mark; doubled, it shows as one &.
        auto* box = new QCheckBox(QString::fromStdString(f.Caption).replace("&", "&&"), form);
        // Only the exact text "1" checks the box; "true" or an empty value leaves it clear.
        box->setChecked(f.Value == "1");
        fields->addWidget(box);
        break;
      }
      default:
        break;
    }
  }
  layout->addLayout(fields);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(6);
  auto* cancel = new QPushButton(QString::fromStdString(StrCancel).replace("&", "&&"), form);
  auto* ok = new QPushButton("OK", form);
  ok->setDefault(true);
  QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, form, &QDialog::accept);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  buttons->addStretch(1);
  layout->addLayout(buttons);
}

bool TSettingsContainerVirtualListViewDialog::Execute() {
  if (!Form_) Build();
  // With ShowModal off, show returns at once, so the window is still open when Execute returns.
  if (ShowModal) {
    Form_->exec();
  } else {
    Form_->show();
  }
  return true;
}
