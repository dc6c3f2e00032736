/*
 * Builds two modal dialogs in code and carries out what the user picks in them. In the association
 * dialog a click acts at once: the button's tag selects a row, the back end registers or removes
 * the entry, and the row is read afresh, so it shows what the back end reports and not what was
 * attempted. The autostart dialog only gathers a choice, which ShowAutostartDialog writes after
 * exec returns accepted. Both constructors fix the size before centring, as the position depends
 * on it.
 */
#include "shell/KOBSystemIntegrationDialogsSpr.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "components/common/SprConstsQt.h"
#include "components/dialogs/KOBInputDialogs.h"
#include "components/labels/ColumnLabel.h"
#include "foundation/basic/KOBBasic.h"
#include "texts/SprResGlobal.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// Captions of buttons and radio buttons read '&' as a mnemonic.
QString Caption(const std::string& s) { return Q(ReplaceAll(s, "&", "&&")); }

// Changes ASCII letters only, whatever the locale: "mp3" becomes "MP3", while digits and the bytes
// of multi-byte UTF-8 characters pass through unchanged.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

QLabel* BoldLabel(const std::string& AText, QWidget* AParent) {
  auto* l = new QLabel(Q(AText), AParent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

void SetupWindow(QDialog* ADialog, QWidget* AMainWindow, TLanguageID ALanguageID, int ACaption) {
  // Replaces the whole set of flags, which leaves no minimise or maximise button. Qt hides a
  // visible widget when its flags change, so this belongs before the dialog is shown.
  ADialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
  ADialog->setModal(true);
  ADialog->setWindowTitle(Q(SprResText(ACaption)));
  FlipChildrenForLanguage(ADialog, ALanguageID);
  (void)AMainWindow;
}

// Centres on the main window's frame, else on the screen's available area, else on a fixed
// rectangle. The size is settled first because half of it is subtracted: a 400 x 200 dialog over
// the 800 x 600 fallback, whose centre is (399, 299), goes to (199, 199).
void CentreOn(QDialog* ADialog, QWidget* AMainWindow) {
  ADialog->adjustSize();
  const QRect area = AMainWindow != nullptr ? AMainWindow->frameGeometry()
                                            : (ADialog->screen() != nullptr ? ADialog->screen()->availableGeometry()
                                                                            : QRect(0, 0, 800, 600));
  ADialog->move(area.center() - QPoint(ADialog->width() / 2, ADialog->height() / 2));
}

}  // namespace

// ---------------------------------------------------------------- associations

TSystemIntegrationFileAssociationsDialog::TSystemIntegrationFileAssociationsDialog(
    const std::string& AProgName, const TExtensionList& AExtensions, const std::string& AExePath,
    QWidget* AMainWindow, TLanguageID ALanguageID)
    : QDialog(AMainWindow), ProgName_(AProgName), ExePath_(AExePath) {
  SetupWindow(this, AMainWindow, ALanguageID, 656);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pa_client = new QWidget(this);
  pa_client->setObjectName("pa_client");
  // The fixed-size layout takes the panel's minimum as the window's.
  pa_client->setMinimumWidth(400);
  outer->addWidget(pa_client);
  auto* v = new QVBoxLayout(pa_client);
  v->setContentsMargins(10, 0, 10, 10);
  v->setSpacing(0);
  bt_close = new QPushButton(Caption(SprResText(190)), pa_client);
  bt_close->setObjectName("bt_close");
  connect(bt_close, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  for (size_t i = 0; i < AExtensions.size(); ++i) {
    TSystemIntegrationFileAssociationsRec rec;
    rec.Extension = AExtensions[i].first;
    rec.Description = AExtensions[i].second;
    v->addSpacing(10);
    v->addWidget(BoldLabel(rec.Description, pa_client));
    v->addSpacing(5 + 10);
    rec.StatusLabel = new TColumnLabel(pa_client);
    rec.StatusLabel->SetFormattingEnabled(true);
    v->addWidget(rec.StatusLabel);
    v->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    rec.AssociateButton = new QPushButton(Caption(SprResText(662)), pa_client);
    // The sign tells the handler what to do and the amount names the row, counted from one since
    // zero has no sign: row 0 gets 1 and -1, row 2 gets 3 and -3.
    rec.AssociateButton->setProperty("Tag", int(i) + 1);
    rec.DeleteButton = new QPushButton(Caption(SprResText(663)), pa_client);
    rec.DeleteButton->setProperty("Tag", -(int(i) + 1));
    for (QPushButton* b : {rec.AssociateButton, rec.DeleteButton}) {
      row->addWidget(b);
      connect(b, &QPushButton::clicked, this, [this, b] { AssociateButtonClick(b); });
    }
    row->addStretch(1);
    if (i + 1 == AExtensions.size()) row->addWidget(bt_close);
    v->addLayout(row);
    // Stored before the update, since UpdateRow checks the index against Rows_ and works on the
    // stored copy, which holds the same widget pointers.
    Rows_.push_back(rec);
    UpdateRow(int(i));
  }
  if (AExtensions.empty()) {
    // Nothing listed: the close button in a row of its own keeps the dialog
    // closable.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(bt_close);
    v->addSpacing(10);
    v->addLayout(row);
  }
  // The window keeps to the layout's size hint, so it also follows when a later UpdateRow adds or
  // drops a status line.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  CentreOn(this, AMainWindow);
}

// Reads the current command for the extension and sorts it into three cases: none, this program,
// another program. Only the second sets Associated, and exactly one of the two buttons shows
// afterwards, so a row held by another program still offers to associate. An index outside Rows_
// is ignored.
void TSystemIntegrationFileAssociationsDialog::UpdateRow(int AIndex) {
  if (AIndex < 0 || size_t(AIndex) >= Rows_.size()) return;
  auto& r = Rows_[size_t(AIndex)];
  const std::string c = GetFileAssociationCommand(r.Extension);
  std::string state;
  r.Associated = false;
  if (c == kNoAssociationCommand) {
    state = "\\b\\c9B0000 " + SprResText(660);
  } else if (SameProgramPath(c, ExePath_)) {
    state = "\\b\\c007500 " + SprResText(659);
    r.Associated = true;
  } else {
    // The other program's command goes on a line of its own, so that the user sees what
    // associating would replace.
    state = "\\b\\c9B0000 " + SprResText(661) + "\r\n \t" + c;
  }
  r.StatusLabel->SetCaption(SprResText(259) + ":\t" + Upper(r.Extension) + "\r\n" + SprResText(208) + ": \t" + state);
  r.AssociateButton->setVisible(!r.Associated);
  r.DeleteButton->setVisible(r.Associated);
}

void TSystemIntegrationFileAssociationsDialog::AssociateButtonClick(QPushButton* ASender) {
  if (ASender == nullptr) return;
  const int t = ASender->property("Tag").toInt();
  if (t < 1) {
    // Undoes the tag: -3 gives row 2. A button without the property reads as 0 and gives -1, which
    // the next check turns away.
    const int r = -t - 1;
    if (r < 0 || size_t(r) >= Rows_.size()) return;
    const bool ok = UnregisterFileAssociation(Rows_[size_t(r)].Extension, true);
    // Refreshed on failure too, and ahead of the message, so the row is already up to date when
    // the message appears.
    UpdateRow(r);
    SystemIntegrationShowMessage(SprResText(ok ? 1 : 7), SprResText(ok ? 666 : 667), !ok);
    return;
  }
  const int r = t - 1;
  if (size_t(r) >= Rows_.size()) return;
  const auto& row = Rows_[size_t(r)];
  const std::string ext = Upper(row.Extension);
  const std::string c = GetFileAssociationCommand(row.Extension);
  // Asks only when another program holds the extension. One that is free, or already this
  // program's, is registered without a question.
  if (c != kNoAssociationCommand && !SameProgramPath(c, ExePath_)) {
    const std::string text = ReplaceAll(SprResText(668) + "\r\n\r\n" + c + "\r\n\r\n" + SprResText(669), "<EXT>", ext);
    if (!ShowYesNoDialog(SprResText(3), text, SprResText(158), SprResText(159), false)) return;
  }
  const bool ok = RegisterFileAssociation(row.Extension, ProgName_ + " " + row.Description, ExePath_, "", "%1", true);
  UpdateRow(r);
  SystemIntegrationShowMessage(SprResText(ok ? 1 : 7), ReplaceAll(SprResText(ok ? 664 : 665), "<EXT>", ext), !ok);
}

// Puts the focus on the close button whenever the dialog is shown, so that Enter pressed straight
// away closes it and does not change an association.
void TSystemIntegrationFileAssociationsDialog::FormShowProc() {
  if (bt_close != nullptr) bt_close->setFocus();
}

void TSystemIntegrationFileAssociationsDialog::showEvent(QShowEvent* AEvent) {
  QDialog::showEvent(AEvent);
  FormShowProc();
}

void ShowFileAssociationsDialog(const std::string& AProgName, const std::string& AExePath,
                                const TExtensionList& AExtensions, QWidget* AMainWindow, TLanguageID ALanguageID) {
  TSystemIntegrationFileAssociationsDialog dialog(AProgName, AExtensions, AExePath, AMainWindow, ALanguageID);
  dialog.exec();
}

// ---------------------------------------------------------------- autostart

TSystemIntegrationAutostartDialog::TSystemIntegrationAutostartDialog(const std::string& AProgName,
                                                                     bool AUseShortcuts, int AOptions,
                                                                     const std::string& AExePath,
                                                                     QWidget* AMainWindow, TLanguageID ALanguageID)
    : QDialog(AMainWindow) {
  SetupWindow(this, AMainWindow, ALanguageID, 683);
  TAutostartState state;
  // Read before the buttons are built, because their checked marks come from it.
  GetAutostartState(AProgName, AExePath, AUseShortcuts, state);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  pa_client = new QWidget(this);
  pa_client->setObjectName("pa_client");
  pa_client->setMinimumWidth(450);
  auto* v = new QVBoxLayout(pa_client);
  v->setContentsMargins(10, 10, 10, 0);
  v->setSpacing(5);
  v->addWidget(BoldLabel(SprResText(683), pa_client));
  // Makes a choice only if its bit is in AOptions, else returns null: AOptions 5 offers off (1)
  // and tray (4) and leaves the normal button null. The cast gives both returns the same type,
  // which the deduced return type requires.
  const auto radio = [&](int ABit, int AText, TSystemIntegrationAutoStartOption AOption, const char* AName) {
    if ((AOptions & ABit) == 0) return static_cast<QRadioButton*>(nullptr);
    auto* rb = new QRadioButton(Caption(SprResText(AText)), pa_client);
    rb->setObjectName(AName);
    rb->setChecked(state.Option == AOption);
    v->addWidget(rb);
    return rb;
  };
  rb_autostart_off = radio(1, 677, siAutoStartOff, "rb_autostart_off");
  rb_autostart_normal = radio(2, 678, siAutoStartNormal, "rb_autostart_normal");
  rb_autostart_tray = radio(4, 679, siAutoStartTray, "rb_autostart_tray");
  // With the stored option not offered, none of the group stays checked.
  for (QRadioButton* rb : {rb_autostart_off, rb_autostart_normal, rb_autostart_tray})
    if (rb != nullptr) rb->setAutoExclusive(true);
  outer->addWidget(pa_client);

  pa_options = new QWidget(this);
  pa_options->setObjectName("pa_options");
  auto* o = new QVBoxLayout(pa_options);
  o->setContentsMargins(10, 10, 10, 10);
  o->setSpacing(5);
  o->addWidget(BoldLabel(SprResText(24), pa_options));
  // These two are children of pa_options, not pa_client. Radio buttons exclude each other among
  // siblings, so the scope and the start option are chosen independently.
  rb_currentuser = new QRadioButton(Caption(SprResText(684)), pa_options);
  rb_currentuser->setObjectName("rb_currentuser");
  rb_allusers = new QRadioButton(Caption(SprResText(685)), pa_options);
  rb_allusers->setObjectName("rb_allusers");
  rb_currentuser->setChecked(!state.AllUsers);
  rb_allusers->setChecked(state.AllUsers);
  o->addWidget(rb_currentuser);
  o->addWidget(rb_allusers);
  outer->addWidget(pa_options, 1);

  pa_bottom = new QWidget(this);
  pa_bottom->setObjectName("pa_bottom");
  auto* b = new QHBoxLayout(pa_bottom);
  b->setContentsMargins(10, 5, 10, 10);
  b->addStretch(1);
  bt_save = new QPushButton(Caption(SprResText(169)), pa_bottom);
  bt_save->setObjectName("bt_save");
  bt_save->setDefault(true);
  bt_cancel = new QPushButton(Caption(SprResText(165)), pa_bottom);
  bt_cancel->setObjectName("bt_cancel");
  b->addWidget(bt_save);
  b->addWidget(bt_cancel);
  outer->addWidget(pa_bottom);
  connect(bt_save, &QPushButton::clicked, this, [this] { SaveClick(); });
  connect(bt_cancel, &QPushButton::clicked, this, [this] { reject(); });
  outer->setSizeConstraint(QLayout::SetFixedSize);
  CentreOn(this, AMainWindow);
}

// Tests for null as a choice may not be offered. Off is also the answer when nothing is checked:
// with AOptions 3 and tray stored, neither button starts checked, and saving without a pick yields
// siAutoStartOff.
TSystemIntegrationAutoStartOption TSystemIntegrationAutostartDialog::GetSelectedOption() const {
  if (rb_autostart_tray != nullptr && rb_autostart_tray->isChecked()) return siAutoStartTray;
  if (rb_autostart_normal != nullptr && rb_autostart_normal->isChecked()) return siAutoStartNormal;
  return siAutoStartOff;
}

bool TSystemIntegrationAutostartDialog::GetAllUsers() const { return rb_allusers->isChecked(); }

void TSystemIntegrationAutostartDialog::SaveClick() {
  // The order of the tests matters: rights are asked for only when all users is selected, so a
  // per-user save goes straight through.
  if (GetAllUsers() && !RequireAdminRights("")) return;
  accept();
}

void ShowAutostartDialog(const std::string& AProgName, const std::string& AExePath, int AOptions, bool AUseShortcuts,
                         QWidget* AMainWindow, TLanguageID ALanguageID) {
  TSystemIntegrationAutostartDialog dialog(AProgName, AUseShortcuts, AOptions, AExePath, AMainWindow, ALanguageID);
  if (dialog.exec() != QDialog::Accepted) return;
  // The dialog is a local that outlives exec, so its radio buttons can still be read here.
  // Cancelling has returned above, with nothing written.
  const bool ok =
      SaveAutostartChoice(AProgName, AExePath, AUseShortcuts, dialog.GetSelectedOption(), dialog.GetAllUsers());
  if (ok) SystemIntegrationShowMessage(SprResText(1), SprResText(680), false);
  else SystemIntegrationShowMessage(SprResText(7), SprResText(681), true);
}
