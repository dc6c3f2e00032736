#include "components/dialogs/KOBInputDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "components/common/KOBControlHelpers.h"
#include "components/common/KOBScreenFit.h"
#include "components/common/SprConstsQt.h"
#include "components/controls/AdvancedMemo.h"
#include "texts/SprResGlobal.h"

namespace {

constexpr int kMargin = 14;
constexpr int kSpacing = 8;
constexpr int kButtonHeight = 27;

QString Q(const std::string& AText) { return QString::fromStdString(AText); }

// The OK button's caption in the interface language; the built-in word
// before any texts are loaded.
std::string OkCaption() {
  const std::string text = SprResText(157);
  return text.empty() ? "OK" : text;
}

// Escape and the window's close button end the dialog with CancelCode. A
// dialog without a parent is modal to the whole program and takes the
// reading direction of the active window.
class TRunTimeDialog : public QDialog {
 public:
  explicit TRunTimeDialog(const std::string& ACaption, int ACancelCode, QWidget* AParent = nullptr)
      : QDialog(AParent), CancelCode(ACancelCode) {
    setWindowTitle(Q(ACaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    if (AParent) setLayoutDirection(AParent->layoutDirection());
    else if (QWidget* active = QApplication::activeWindow()) setLayoutDirection(active->layoutDirection());
  }
  void reject() override { done(CancelCode); }
  // The window the dialog is shown over: its parent's, else the active one.
  QWidget* Reference() const {
    if (parentWidget()) return parentWidget()->window();
    QWidget* active = QApplication::activeWindow();
    return active == this ? nullptr : active;
  }
  int CancelCode;
};

QIcon Picture(bool AConfirm) {
  const QStyle* style = QApplication::style();
  return AConfirm ? QIcon::fromTheme("dialog-ok", style->standardIcon(QStyle::SP_DialogOkButton))
                  : QIcon::fromTheme("dialog-cancel", style->standardIcon(QStyle::SP_DialogCancelButton));
}

QPushButton* MakeButton(QDialog& ADialog, const std::string& ACaption, int AWidth, int AAnswer,
                        bool AShowPicture, bool AConfirm) {
  auto* button = new QPushButton(Q(ReplaceAll(ACaption, "&", "&&")), &ADialog);
  if (AShowPicture) button->setIcon(Picture(AConfirm));
  button->setFixedSize(AWidth, kButtonHeight);
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, &ADialog, [&ADialog, AAnswer] { ADialog.done(AAnswer); });
  return button;
}

// Centred on the window it is shown over, or on that window's screen, and
// kept inside the screen's free area. Every dialog here is shown through
// this, so none keeps its button icons right to left.
void ShowCentred(TRunTimeDialog& ADialog, bool AOnScreen, int& AResult) {
  ShowDialogButtonsAsTextRightToLeft(ADialog);
  ADialog.adjustSize();
  QWidget* reference = ADialog.Reference();
  const QRect free = FreeScreenArea(reference);
  const QRect area = !AOnScreen && reference ? reference->frameGeometry() : free;
  if (area.isValid()) {
    const QPoint client = PositionInside(area.center() - ADialog.rect().center(), ADialog.size(), free);
    // A window's position is its frame's.
    const QMargins frame = WindowFrameRoom(reference);
    ADialog.move(client - QPoint(frame.left(), frame.top()));
  }
  AResult = ADialog.exec();
}

// The width of the widest line plus 50, at least AMin.
int DialogWidth(const QFontMetrics& AMetrics, const TStrArray& ALines, int AMin) {
  int width = AMin;
  for (const std::string& line : ALines) width = std::max(width, AMetrics.horizontalAdvance(Q(line)) + 50);
  return width;
}

// The text of a dialog, CR LF as one line break.
TMessageTextView* MakeText(QDialog& ADialog, const std::string& AText) {
  QString text = Q(AText);
  text.replace("\r\n", "\n");
  return new TMessageTextView(text, &ADialog);
}

// A dialog that would like to be AWidth wide, ANonTextWidth of it beside its
// text, fitted into the free area of its screen: its text wraps to the
// width left, and scrolls where the dialog would still be too tall. The
// dialog keeps the width it would like to have, within the area.
void FitToScreen(TRunTimeDialog& ADialog, QBoxLayout& ALayout, TMessageTextView* AText, int AWidth,
                 int ANonTextWidth) {
  const QRect free = FreeScreenArea(ADialog.Reference());
  const int width = std::min(AWidth, free.width());
  const QMargins margins = ALayout.contentsMargins();
  ALayout.addStrut(width - margins.left() - margins.right());
  if (!AText) return;
  const int textWidth = std::max(1, width - ANonTextWidth);
  AText->Fit(textWidth, QWIDGETSIZE_MAX);
  const int tooTall = ADialog.sizeHint().height() - free.height();
  if (tooTall > 0) AText->Fit(textWidth, AText->height() - tooTall);
}

// Bytes of value 32 and below removed at both ends.
std::string Trimmed(const std::string& AText) {
  size_t first = 0, last = AText.size();
  while (first < last && static_cast<unsigned char>(AText[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(AText[last - 1]) <= 32) --last;
  return AText.substr(first, last - first);
}

enum class TInputKind { Edit, List, Memo };

void ShowInputDialog(const std::string& ACaption, const std::string& AText, const std::string& AOKCaption,
                     const std::string& ACancelCaption, const std::string& ADefault, const TStrArray& AItems,
                     TInputKind AKind, bool APassword, std::string& AResult) {
  AResult = kInputCancelled;
  TRunTimeDialog dialog(ACaption, QDialog::Rejected);
  const QFontMetrics metrics(dialog.font());
  TStrArray lines;
  SplitLines(lines, Trimmed(AText));
  int width = DialogWidth(metrics, lines, 300);
  if (AKind == TInputKind::List)
    for (const std::string& item : AItems) width = std::max(width, metrics.horizontalAdvance(Q(item)) + 80);

  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin - 2);
  layout->setSpacing(kSpacing);
  // ShowText's memo has no text above it: no empty row either.
  TMessageTextView* text = AText.empty() ? nullptr : MakeText(dialog, AText);
  if (text) layout->addWidget(text);

  QLineEdit* edit = nullptr;
  QComboBox* list = nullptr;
  TAdvancedMemo* memo = nullptr;
  switch (AKind) {
    case TInputKind::Edit:
      edit = new QLineEdit(Q(ADefault), &dialog);
      if (APassword) {
        edit->setEchoMode(QLineEdit::Password);
        // "*" for every character, whatever the style's own mask character.
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
      }
      layout->addWidget(edit);
      layout->addSpacing(kMargin - kSpacing);
      break;
    case TInputKind::List:
      list = new QComboBox(&dialog);
      TakeWheelOnlyWithFocus(list);
      // The dialog's width takes the items' into account within the screen;
      // a longer item is elided, not widening the dialog past it.
      list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      for (const std::string& item : AItems) list->addItem(Q(item));
      if (list->count() > 0) list->setCurrentIndex(0);
      layout->addWidget(list);
      layout->addSpacing(kMargin - kSpacing);
      break;
    case TInputKind::Memo:
      memo = new TAdvancedMemo(&dialog);
      memo->setPlainText(Q(ADefault));
      memo->setMinimumHeight(140);
      memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      layout->addWidget(memo, 1);
      break;
  }

  const int buttonWidth =
      std::max(85, std::max(metrics.horizontalAdvance(Q(ACancelCaption)), metrics.horizontalAdvance(Q(AOKCaption))) + 40);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch(1);
  QPushButton* ok = MakeButton(dialog, AOKCaption, buttonWidth, QDialog::Accepted, true, true);
  ok->setDefault(true);
  buttons->addWidget(ok);
  if (!ACancelCaption.empty()) buttons->addWidget(MakeButton(dialog, ACancelCaption, buttonWidth, QDialog::Rejected, true, false));
  layout->addLayout(buttons);

  FitToScreen(dialog, *layout, text, width, 2 * kMargin);
  if (memo) {
    dialog.setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    const QSize free = FreeScreenArea(dialog.Reference()).size();
    dialog.resize(std::min(width, free.width()), std::min(dialog.sizeHint().height(), free.height()));
  } else {
    layout->setSizeConstraint(QLayout::SetFixedSize);
  }
  (edit ? static_cast<QWidget*>(edit) : list ? static_cast<QWidget*>(list) : memo)->setFocus();

  int answer = 0;
  ShowCentred(dialog, false, answer);
  if (answer != QDialog::Accepted) return;
  if (edit) AResult = edit->text().toStdString();
  // The chosen item's own bytes: an item may be a name that is no UTF-8
  // (a profile's file name), which the list shows with a replacement sign.
  if (list) AResult = list->currentIndex() >= 0 ? AItems[static_cast<size_t>(list->currentIndex())] : std::string();
  if (memo) AResult = memo->toPlainText().toStdString();
}

int32_t ShowQuestionDialog(const std::string& ACaption, const std::string& AText, const std::string& AYesCaption,
                           const std::string& ANoCaption, const std::string* ACancelCaption, bool AShowGlyphs) {
  const int cancelAnswer = ACancelCaption ? kAnswerCancel : kAnswerNo;
  TRunTimeDialog dialog(ACaption, cancelAnswer);
  const QFontMetrics metrics(dialog.font());
  TStrArray lines;
  SplitLines(lines, AText);
  lines = WordWrapLines(80, ByteSetOf(" "), lines);
  const int width = DialogWidth(metrics, lines, 350);

  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->setSpacing(2 * kSpacing);
  QStringList shown;
  for (const std::string& line : lines) shown << Q(line);
  auto* text = new TMessageTextView(shown.join('\n'), &dialog);
  layout->addWidget(text);

  const int buttonWidth =
      std::max(metrics.horizontalAdvance(Q(ANoCaption)), metrics.horizontalAdvance(Q(AYesCaption))) + 40;
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch(1);
  QPushButton* yes = MakeButton(dialog, AYesCaption, buttonWidth, kAnswerYes, AShowGlyphs, true);
  yes->setDefault(true);
  buttons->addWidget(yes);
  buttons->addWidget(MakeButton(dialog, ANoCaption, buttonWidth, kAnswerNo, AShowGlyphs, false));
  if (ACancelCaption)
    buttons->addWidget(MakeButton(dialog, *ACancelCaption, buttonWidth, kAnswerCancel, AShowGlyphs, false));
  layout->addLayout(buttons);
  FitToScreen(dialog, *layout, text, width, 2 * kMargin);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  yes->setFocus();

  int answer = 0;
  ShowCentred(dialog, false, answer);
  return answer;
}

// A message with one button: with AIcon (of the style's message-box size)
// before its text where there is one, over AParent (the active window when
// null), centred on that window or, AOnScreen, on its screen.
void ShowMessage(const std::string& ACaption, const std::string& AText, const std::string& AButtonCaption,
                 const QIcon& AIcon, bool AButtonPicture, QWidget* AParent, bool AOnScreen) {
  TRunTimeDialog dialog(ACaption, QDialog::Rejected, AParent);
  dialog.setObjectName("message");
  const QFontMetrics metrics(dialog.font());
  TStrArray lines;
  SplitLines(lines, AText);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->setSpacing(kSpacing);
  auto* row = new QHBoxLayout;
  row->setSpacing(kMargin);
  int iconRoom = 0;
  if (!AIcon.isNull()) {
    const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    auto* icon = new QLabel(&dialog);
    icon->setObjectName("icon");
    icon->setPixmap(AIcon.pixmap(size, size));
    icon->setFixedSize(size, size);
    row->addWidget(icon, 0, Qt::AlignTop);
    iconRoom = size + kMargin;
  }
  TMessageTextView* text = MakeText(dialog, AText);
  row->addWidget(text, 1);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton* ok = MakeButton(dialog, AButtonCaption, metrics.horizontalAdvance(Q(AButtonCaption)) + 40 + 20,
                               QDialog::Accepted, AButtonPicture, true);
  ok->setObjectName("ok");
  ok->setDefault(true);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  FitToScreen(dialog, *layout, text, DialogWidth(metrics, lines, 330) + iconRoom, 2 * kMargin + iconRoom);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  ok->setFocus();
  int answer = 0;
  ShowCentred(dialog, AOnScreen, answer);
}

}  // namespace

void ShowInputEditDialog(const std::string& ACaption, const std::string& AText, const std::string& AOKCaption,
                         const std::string& ACancelCaption, const std::string& ADefault, bool APassword,
                         std::string& AResult) {
  ShowInputDialog(ACaption, AText, AOKCaption, ACancelCaption, ADefault, {}, TInputKind::Edit, APassword, AResult);
}

void ShowInputListDialog(const std::string& ACaption, const std::string& AText, const std::string& AOKCaption,
                         const std::string& ACancelCaption, const std::string& ADefault, const TStrArray& AItems,
                         std::string& AResult) {
  ShowInputDialog(ACaption, AText, AOKCaption, ACancelCaption, ADefault, AItems, TInputKind::List, false, AResult);
}

void ShowInputMemoDialog(const std::string& ACaption, const std::string& AText, const std::string& AOKCaption,
                         const std::string& ACancelCaption, const std::string& ADefault, std::string& AResult) {
  ShowInputDialog(ACaption, AText, AOKCaption, ACancelCaption, ADefault, {}, TInputKind::Memo, false, AResult);
}

bool ShowYesNoDialog(const std::string& ACaption, const std::string& AText, const std::string& AYesCaption,
                     const std::string& ANoCaption, bool AShowGlyphs) {
  return ShowQuestionDialog(ACaption, AText, AYesCaption, ANoCaption, nullptr, AShowGlyphs) == kAnswerYes;
}

int32_t ShowYesNoCancelDialog(const std::string& ACaption, const std::string& AText, const std::string& AYesCaption,
                              const std::string& ANoCaption, const std::string& ACancelCaption, bool AShowGlyphs) {
  return ShowQuestionDialog(ACaption, AText, AYesCaption, ANoCaption, &ACancelCaption, AShowGlyphs);
}

void ShowMessageDialog(const std::string& ACaption, const std::string& AText, const std::string& AButtonCaption) {
  ShowMessage(ACaption, AText, AButtonCaption, QIcon(), true, nullptr, true);
}

void ShowMessageBox(TMessageKind AKind, const std::string& ACaption, const std::string& AText,
                    QWidget* AParent) {
  const QStyle::StandardPixmap icon = AKind == TMessageKind::Error     ? QStyle::SP_MessageBoxCritical
                                      : AKind == TMessageKind::Warning ? QStyle::SP_MessageBoxWarning
                                                                       : QStyle::SP_MessageBoxInformation;
  const QStyle* style = QApplication::style();
  // Its button has a picture where the style gives the standard buttons one.
  const bool picture = style->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons) != 0;
  ShowMessage(ACaption, AText, OkCaption(), style->standardIcon(icon), picture,
              AParent ? AParent->window() : nullptr, false);
}

void ShowText(const std::string& ACaption, const std::string& AText, int32_t AMaxLength) {
  if (int64_t(AText.size()) < AMaxLength) {
    ShowMessageDialog(ACaption, "\"" + AText + "\"", OkCaption());
    return;
  }
  std::string ignored;
  ShowInputMemoDialog(ACaption, "", "", "", AText, ignored);
}

void ShowString(const std::string& AText) { ShowText("String", AText, kShowStringMaxLength); }
