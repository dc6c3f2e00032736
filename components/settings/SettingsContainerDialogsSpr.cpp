/*
 * Edits go out to the caller while the user is still typing, not just at the end.
 * PrepareMemoDialog stores the control index and the opening text, and Report attaches that index
 * to each text it passes on. Because the caller already has the edits by the time Cancel is
 * pressed, Cancel has to send the opening text back to undo them.
 */
#include "components/settings/SettingsContainerDialogsSpr.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "components/controls/AdvancedMemo.h"
#include "foundation/basic/KOBBasic.h"
#include "texts/SprResGlobal.h"

namespace {

QString ButtonText(int32_t ATextID) { return QString::fromStdString(ReplaceAll(SprResText(ATextID), "&", "&&")); }

}  // namespace

TSettingsContainerMemoDialogSpr::TSettingsContainerMemoDialogSpr(QWidget* AParent) : QDialog(AParent) {
  // This title stays when PrepareMemoDialog gets an empty caption.
  setWindowTitle(QString::fromStdString(SprResText(28)));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(500, 250);
  setMinimumSize(400, 200);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Memo_ = new TAdvancedMemo(this);
  auto* content = new QVBoxLayout();
  content->setContentsMargins(10, 10, 10, 5);
  content->addWidget(Memo_);
  // Stretch 1 gives spare height to the memo, so the button row keeps its own height.
  layout->addLayout(content, 1);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(10, 5, 10, 10);
  Cancel_ = new QPushButton(ButtonText(165), this);
  Ok_ = new QPushButton(ButtonText(157), this);
  Cancel_->setMinimumWidth(100);
  Ok_->setMinimumWidth(100);
  Ok_->setDefault(true);
  row->addWidget(Ok_);
  row->addSpacing(7);
  row->addWidget(Cancel_);
  row->addStretch(1);
  layout->addLayout(row);
  connect(Memo_, &QPlainTextEdit::textChanged, this, [this]() { Report(Memo_->toPlainText().toStdString()); });
  // Reports even when nothing was typed, and before accept, so the callback runs while the dialog
  // is still open. Opened with "abc" and edited to "abcd", OK sends "abcd" a second time, while
  // Cancel sends "abc".
  connect(Ok_, &QPushButton::clicked, this, [this]() {
    Report(Memo_->toPlainText().toStdString());
    accept();
  });
  connect(Cancel_, &QPushButton::clicked, this, [this]() {
    Report(InitialText_);
    reject();
  });
}

// Calling an empty std::function would throw, so a dialog without a callback stays silent.
void TSettingsContainerMemoDialogSpr::Report(const std::string& AText) {
  if (OnChange) OnChange(this, ControlIndex_, AText);
}

// Call before showing the dialog. A further call replaces both the index and the text that Cancel
// restores.
void TSettingsContainerMemoDialogSpr::PrepareMemoDialog(int32_t AControlIndex, const std::string& ACaption,
                                                        int32_t AFontSize, const std::string& AFontName,
                                                        const std::string& AText) {
  if (!ACaption.empty()) setWindowTitle(QString::fromStdString(ACaption));
  ControlIndex_ = AControlIndex;
  InitialText_ = AText;
  {
    // Filling the memo is no change of the user's.
    const QSignalBlocker block(Memo_);
    Memo_->setPlainText(QString::fromStdString(AText));
  }
  // Starts from the memo's current font, so an empty name or a size of 0 or less keeps that part
  // as it was.
  QFont f = Memo_->font();
  if (!AFontName.empty()) f.setFamily(QString::fromStdString(AFontName));
  if (AFontSize > 0) f.setPointSize(AFontSize);
  Memo_->setFont(f);
}

void ShowMemoDialog(QWidget* AParent, int32_t AControlIndex, const std::string& ACaption, const std::string& AText,
                    const std::string& AFontName, int32_t AFontSize, TSettingsContainerMemoDialogSprChange AOnChange) {
  auto dialog = std::make_unique<TSettingsContainerMemoDialogSpr>(AParent);
  dialog->PrepareMemoDialog(AControlIndex, ACaption, AFontSize, AFontName, AText);
  // Must be set before exec, which blocks until the dialog closes; an empty callback is accepted.
  dialog->OnChange = std::move(AOnChange);
  dialog->exec();
}
