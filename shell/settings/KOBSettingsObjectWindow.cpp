#include "shell/settings/KOBSettingsObjectWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "components/common/SprConstsQt.h"
#include "components/dialogs/KOBInputDialogs.h"
#include "filelist/FileListView.h"
#include "shell/KOBSystemIntegrationDialogsSpr.h"
#include "shell/settings/KOBSettingsObject.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "texts/SprResGlobal.h"

namespace {

// The interface-text number and suffix a widget shows, for re-texting.
constexpr const char* kTextID = "vrn_textid";
constexpr const char* kTextSuffix = "vrn_textsuffix";

std::string Shown(int32_t AText, const std::string& ASuffix) {
  return ReplaceAll(ReplaceAll(SprResText(AText), "\r\n", "\n"), "&", "&&") + ASuffix;
}

template <typename T>
T* Texted(T* AWidget, const std::string& AName, int32_t AText, const std::string& ASuffix = {}) {
  AWidget->setObjectName(QString::fromStdString(AName));
  AWidget->setProperty(kTextID, AText);
  AWidget->setProperty(kTextSuffix, QString::fromStdString(ASuffix));
  AWidget->setText(QString::fromStdString(Shown(AText, ASuffix)));
  return AWidget;
}

QLabel* Header(QVBoxLayout* ALayout, const std::string& AName, int32_t AText) {
  auto* l = Texted(new QLabel, AName, AText);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  ALayout->addWidget(l);
  return l;
}

QLabel* Label(QVBoxLayout* ALayout, const std::string& AName, int32_t AText) {
  auto* l = Texted(new QLabel, AName, AText);
  l->setWordWrap(true);
  // Labels show "&" as it is.
  l->setText(QString::fromStdString(ReplaceAll(SprResText(AText), "\r\n", "\n")));
  ALayout->addWidget(l);
  return l;
}

}  // namespace

TSOWindow::TSOWindow(TSettingsObj* ASettings, QWidget* AParent) : QDialog(AParent), So_(ASettings) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  setMinimumSize(500, 300);
  resize(720, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  pc = new QTabWidget(this);
  pc->setObjectName("pc");
  layout->addWidget(pc);
  Build();
  Retext();
}

QWidget* TSOWindow::AddPage(const char* AName, int32_t ATag) {
  auto* page = new QWidget;
  page->setObjectName(AName);
  page->setProperty("vrn_tag", ATag);
  auto* l = new QVBoxLayout(page);
  l->setSpacing(So_->ControlArrangementSpaceVerticalBetweenControls);
  l->setContentsMargins(So_->ControlArrangementStartPositionLeft, So_->ControlArrangementStartPositionTop, 12, 12);
  pc->addTab(page, QString());
  return page;
}

void TSOWindow::Build() {
  for (int32_t t = 0; t < So_->CustomTabCount(); ++t)
    BuildCustomPage(t, static_cast<QVBoxLayout*>(AddPage(("tab" + std::to_string(t)).c_str(), t)->layout()));
  if (So_->TabCodePage) BuildCodePage(static_cast<QVBoxLayout*>(AddPage("tab_codepage", 7000)->layout()));
  if (So_->TabFileAssociations || So_->TabAutoStart || So_->TabContextMenu || So_->TabProgramShortCut)
    BuildSystemIntegration(static_cast<QVBoxLayout*>(AddPage("tab_systemintegration", 7003)->layout()));
  if (So_->TabLanguage) BuildLanguagePage(static_cast<QVBoxLayout*>(AddPage("tab_lang", 7001)->layout()));
  if (So_->TabSaveSettings) BuildSavePage(static_cast<QVBoxLayout*>(AddPage("tab_save", 7002)->layout()));
  for (int i = 0; i < pc->count(); ++i) static_cast<QVBoxLayout*>(pc->widget(i)->layout())->addStretch(1);
}

void TSOWindow::BuildCustomPage(int32_t ATab, QVBoxLayout* ALayout) {
  for (const auto& c : So_->Controls()) {
    if (!c.InUse || c.TabIndex != ATab) continue;
    const std::string id = std::to_string(c.ControlID);
    switch (c.ControlType) {
      case ctHeader:
        Header(ALayout, "la" + id, c.CaptionTextID);
        break;
      case ctLabel:
        Label(ALayout, "la" + id, c.CaptionTextID);
        break;
      case ctCheckBox: {
        auto* box = Texted(new QCheckBox, "cb" + id, c.CaptionTextID);
        box->setChecked(c.ValueInt == 1);
        const int32_t cid = c.ControlID;
        connect(box, &QCheckBox::toggled, this, [this, cid](bool AOn) {
          So_->SetControlValueFromText(cid, AOn ? "1" : "0");
          if (So_->OnCustomControlChange) So_->OnCustomControlChange(So_, cid, AOn ? "1" : "0", AOn ? 1 : 0);
        });
        ALayout->addWidget(box);
        break;
      }
      case ctObjectButton: {
        auto* b = Texted(new QPushButton, "bt" + id, c.CaptionTextID);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QObject* target = c.LinkedObject;
        connect(b, &QPushButton::clicked, this, [target] {
          if (auto* list = dynamic_cast<TFileListView*>(target)) list->ShowColumnsDialog();
        });
        ALayout->addWidget(b);
        break;
      }
      default:
        break;
    }
  }
}

void TSOWindow::BuildCodePage(QVBoxLayout* ALayout) {
  Header(ALayout, "la_storageformat", 195);
  TIntArray encodings;
  GetEncodingList(encodings);
  for (TCodePageID cp : encodings) {
    if (cp == 65002 || cp == 64999) continue;
    auto* rb = new QRadioButton(QString::fromStdString(EncodingToName(cp, true)));
    rb->setObjectName(QString::fromStdString("rb_codepage_" + std::to_string(cp)));
    rb->setProperty("vrn_tag", cp);
    rb->setChecked(cp == So_->CodePage);
    connect(rb, &QRadioButton::toggled, this, [this, cp](bool AOn) {
      if (!AOn) return;
      So_->CodePage = cp;
      if (So_->OnCodePageChange) So_->OnCodePageChange(So_, cp, So_->CodePageWriteBOM);
    });
    ALayout->addWidget(rb);
  }
  auto* bom = Texted(new QCheckBox, "cb_writebom", 272);
  bom->setChecked(So_->CodePageWriteBOM);
  connect(bom, &QCheckBox::toggled, this, [this](bool AOn) {
    So_->CodePageWriteBOM = AOn;
    if (So_->OnCodePageChange) So_->OnCodePageChange(So_, So_->CodePage, AOn);
  });
  ALayout->addWidget(bom);
}

void TSOWindow::BuildSystemIntegration(QVBoxLayout* ALayout) {
  const struct {
    bool On;
    const char* Name;
    int32_t Head, Desc;
    int32_t Which;
  } entries[] = {{So_->TabFileAssociations, "fileassociations", 656, 658, 0},
                 {So_->TabProgramShortCut, "programshortcut", 674, 675, 1},
                 {So_->TabContextMenu, "contextmenu", 670, 671, 2},
                 {So_->TabAutoStart, "autostart", 676, 682, 3}};
  for (const auto& e : entries) {
    if (!e.On) continue;
    const std::string n = e.Name;
    Header(ALayout, "la_" + n, e.Head);
    Label(ALayout, "la_" + n + "_desc", e.Desc);
    auto* b = Texted(new QPushButton, "bt_" + n, 27, "...");
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const int32_t which = e.Which;
    connect(b, &QPushButton::clicked, this, [this, which] {
      if (which == 0 && So_->ShowFileAssociations) So_->ShowFileAssociations();
      if (which == 3 && So_->ShowAutostart) So_->ShowAutostart();
      if (which == 1) ShowString("ShowSettingsDialogProgramShortCut  NOT IMPLEMENTED");
      if (which == 2) ShowString("ShowSettingsDialogContextMenu NOT IMPLEMENTED");
    });
    ALayout->addWidget(b);
    ALayout->addSpacing(So_->ControlArrangementSpaceVertical);
  }
}

void TSOWindow::BuildLanguagePage(QVBoxLayout* ALayout) {
  Header(ALayout, "la_languagesettings", 696);
  for (size_t n = 0; n < So_->Languages.size(); ++n) {
    if (!So_->Languages.test(n)) continue;
    const TLanguageID id = LanguageToLanguageID(static_cast<TLanguages>(n));
    if (id < 0) continue;
    auto* rb = new QRadioButton(QString::fromStdString(LanguageNativeName(static_cast<TLanguages>(n))));
    rb->setObjectName(QString::fromStdString("rb_language_" + std::to_string(id)));
    rb->setProperty("vrn_tag", id);
    rb->setChecked(id == So_->Language());
    connect(rb, &QRadioButton::toggled, this, [this, id](bool AOn) {
      if (!AOn || id == So_->Language()) return;
      So_->SetLanguage(id);
      if (So_->OnLanguageChange) So_->OnLanguageChange(So_, id);
      Retext();
    });
    ALayout->addWidget(rb);
  }
  auto* save = Texted(new QPushButton, "bt_savelanguage", 703);
  save->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(save, &QPushButton::clicked, this, [this] { So_->SaveLanguage(); });
  ALayout->addWidget(save);
  ALayout->addSpacing(So_->ControlArrangementSpaceVertical);
  Header(ALayout, "la_languagemissing_head", 697);
  Label(ALayout, "la_languagemissing_text", 698);
}

void TSOWindow::BuildSavePage(QVBoxLayout* ALayout) {
  const auto row = [ALayout] {
    auto* r = new QHBoxLayout;
    ALayout->addLayout(r);
    return r;
  };
  const auto button = [this](QHBoxLayout* ARow, const std::string& AName, int32_t AText, const std::string& ASuffix,
                             auto AHandler) {
    auto* b = Texted(new QPushButton, AName, AText, ASuffix);
    connect(b, &QPushButton::clicked, this, AHandler);
    ARow->addWidget(b);
  };
  Header(ALayout, "la_save_10", 699);
  Label(ALayout, "la_save_11", 700);
  Label(ALayout, "la_save_12", 701);
  QHBoxLayout* r1 = row();
  button(r1, "bt_save_save_start", 169, "", [this] { SaveButtonClick(0); });
  button(r1, "bt_save_load_start", 188, "", [this] { LoadButtonClick(0); });
  auto* autoSave = Texted(new QCheckBox, "cb_save_auto", 712);
  connect(autoSave, &QCheckBox::toggled, this, [this](bool AOn) { So_->SetAutoSaveOnExit(AOn); });
  r1->addWidget(autoSave);
  r1->addStretch(1);
  ALayout->addSpacing(So_->ControlArrangementSpaceVertical);
  Header(ALayout, "la_save_20", 704);
  Label(ALayout, "la_save_21", 705);
  Label(ALayout, "la_save_22", 706);
  QHBoxLayout* r2 = row();
  button(r2, "bt_save_save_profile", 440, "...", [this] { SaveButtonClick(1); });
  button(r2, "bt_save_load_profile", 441, "...", [this] { LoadButtonClick(1); });
  button(r2, "bt_save_save_file", 442, "...", [this] { SaveButtonClick(2); });
  button(r2, "bt_save_load_file", 443, "...", [this] { LoadButtonClick(2); });
  r2->addStretch(1);
  ALayout->addSpacing(So_->ControlArrangementSpaceVertical);
  Header(ALayout, "la_save_30", 194);
  auto* appDir = Texted(new QRadioButton, "rb_save_appdir", 710);
  auto* system = Texted(new QRadioButton, "rb_save_system", 709);
  connect(appDir, &QRadioButton::toggled, this, [this](bool AOn) { So_->SetSaveToAppDir(AOn); });
  ALayout->addWidget(appDir);
  ALayout->addWidget(system);
  auto* windowSize = Texted(new QCheckBox, "cb_save_windowsize", 702);
  connect(windowSize, &QCheckBox::toggled, this, [this](bool AOn) { So_->SetSaveWindowSize(AOn); });
  ALayout->addWidget(windowSize);
  for (const auto& c : So_->Controls()) {
    if (!c.InUse || c.TabIndex != kSettingsObjStorageTab || c.ControlType != ctCheckBox) continue;
    auto* box = Texted(new QCheckBox, "cb" + std::to_string(c.ControlID), c.CaptionTextID);
    const int32_t cid = c.ControlID;
    connect(box, &QCheckBox::toggled, this, [this, cid](bool AOn) {
      So_->SetControlValueFromText(cid, AOn ? "1" : "0");
      if (So_->OnCustomControlChange) So_->OnCustomControlChange(So_, cid, AOn ? "1" : "0", AOn ? 1 : 0);
    });
    ALayout->addWidget(box);
  }
  ALayout->addSpacing(So_->ControlArrangementSpaceVertical);
  Header(ALayout, "la_save_40", 707);
  Label(ALayout, "la_save_41", 708);
  QHBoxLayout* r3 = row();
  button(r3, "bt_save_delete", 44, "", [this] { So_->DeleteSettings(); });
  r3->addStretch(1);
  RefreshDialogControls();
}

void TSOWindow::SaveButtonClick(int32_t AWhich) {
  const int32_t location = So_->SaveToAppDir() ? kSettingsLocationAppDir : kSettingsLocationConfigDir;
  if (AWhich == 0) {
    So_->SaveSettings(location, So_->StartFileName(), true);
  } else if (AWhich == 1) {
    const std::string name = So_->AskProfileName ? So_->AskProfileName() : kInputCancelled;
    if (name != kInputCancelled) So_->SaveProfile(name);
  } else if (So_->AskSettingsFile) {
    const std::string path = So_->AskSettingsFile(true);
    if (!path.empty()) So_->SaveSettings(kSettingsLocationPath, path, true);
  }
}

void TSOWindow::LoadButtonClick(int32_t AWhich) {
  if (AWhich == 0) {
    So_->LoadSettings(So_->StartFileName(), true);
  } else if (AWhich == 1) {
    const TStrArray names = So_->GetProfileNames(true, true);
    if (names.empty()) {
      if (So_->ShowMessage) So_->ShowMessage(7, 718, true);
      return;
    }
    const std::string name = So_->PickProfile ? So_->PickProfile(names) : kInputCancelled;
    if (name != kInputCancelled) So_->LoadProfile(name);
  } else if (So_->AskSettingsFile) {
    const std::string path = So_->AskSettingsFile(false);
    if (!path.empty()) So_->LoadSettings(path, true);
  }
  RefreshDialogControls();
}

void TSOWindow::ShowPage(int32_t ATabID) {
  std::string name;
  switch (ATabID) {
    case 7000: name = "tab_codepage"; break;
    case 7001: name = "tab_lang"; break;
    case 7002: name = "tab_save"; break;
    case 7003: name = "tab_systemintegration"; break;
    default: name = "tab" + std::to_string(ATabID); break;
  }
  for (int i = 0; i < pc->count(); ++i)
    if (pc->widget(i)->objectName().toStdString() == name) pc->setCurrentIndex(i);
}

void TSOWindow::RefreshDialogControls() {
  const auto setChecked = [this](const std::string& AName, bool AOn) {
    if (auto* b = findChild<QAbstractButton*>(QString::fromStdString(AName))) {
      const QSignalBlocker block(b);
      b->setChecked(AOn);
    }
  };
  for (const auto& c : So_->Controls())
    if (c.InUse && (c.ControlType == ctCheckBox || c.ControlType == ctRadioButton))
      setChecked((c.ControlType == ctCheckBox ? "cb" : "rb") + std::to_string(c.ControlID), c.ValueInt == 1);
  if (So_->TabCodePage) {
    setChecked("rb_codepage_" + std::to_string(So_->CodePage), true);
    setChecked("cb_writebom", So_->CodePageWriteBOM);
  }
  if (So_->TabSaveSettings) {
    setChecked("cb_save_auto", So_->AutoSaveOnExit());
    setChecked("cb_save_windowsize", So_->SaveWindowSize());
    setChecked(So_->SaveToAppDir() ? "rb_save_appdir" : "rb_save_system", true);
  }
}

void TSOWindow::Retext() {
  setWindowTitle(QString::fromStdString(SprResText(11)));
  for (int i = 0; i < pc->count(); ++i) {
    const int32_t tag = pc->widget(i)->property("vrn_tag").toInt();
    int32_t text = 0;
    if (tag >= 0 && tag < So_->CustomTabCount()) text = So_->Tabs()[static_cast<size_t>(tag)].TabTextID;
    else if (tag == 7000) text = 502;
    else if (tag == 7001) text = 12;
    else if (tag == 7002) text = 169;
    else if (tag == 7003) text = 653;
    pc->setTabText(i, QString::fromStdString(Shown(text, "")));
  }
  for (QWidget* w : findChildren<QWidget*>()) {
    const QVariant id = w->property(kTextID);
    if (!id.isValid()) continue;
    const std::string suffix = w->property(kTextSuffix).toString().toStdString();
    if (auto* l = qobject_cast<QLabel*>(w))
      l->setText(QString::fromStdString(ReplaceAll(SprResText(id.toInt()), "\r\n", "\n") + suffix));
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
      b->setText(QString::fromStdString(Shown(id.toInt(), suffix)));
  }
  setLayoutDirection(IsRightToLeftLanguage(So_->Language()) ? Qt::RightToLeft : Qt::LeftToRight);
}
