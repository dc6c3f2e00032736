#include "shell/prog/Prog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <iostream>

#include "components/common/KOBControlHelpers.h"
#include "components/dialogs/KOBInputDialogs.h"
#include "components/files/KOBPathBytes.h"
#include "components/panels/CollapsiblePanel.h"
#include "components/settings/SettingsContainerSpr.h"
#include "components/storage/KOBProgressDialogsSpr.h"
#include "components/storage/SaveSettingsContainerSpr.h"
#include "filelist/FileListViewSpr.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/StopSignals.h"
#include "shell/KOBAppIcon.h"
#include "shell/KOBInfoDialogObj.h"
#include "shell/batch/BatchRun.h"
#include "shell/batch/DesktopOpener.h"
#include "shell/cmdline/CommandLine.h"
#include "shell/run/ConversionRun.h"
#include "shell/settings/KOBConfig.h"
#include "texts/SprResGlobal.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

QString Q(const std::string& AText) { return QString::fromStdString(AText); }
std::string T(int32_t N) { return SprResText(N); }

constexpr int kFilesMinWidth = 650;
constexpr int kActionsMinWidth = 240;

QPushButton* MakeButton(QWidget* AParent) {
  auto* b = new QPushButton(AParent);
  b->setMinimumWidth(100);
  return b;
}

QLabel* MakeBoldLabel(QWidget* AParent) {
  auto* l = new QLabel(AParent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

}  // namespace

Tprog::Tprog(QWidget* AParent)
    : QMainWindow(AParent),
      Converter_(std::make_unique<TMorphexObj>()),
      SP_(std::make_unique<TVRNProgObj>(this, &FormEvents_)) {
  setObjectName("prog");
  setMinimumSize(900, 300);
  resize(1212, 674);
  setAcceptDrops(true);
  FormEvents_.OnShow = [this] { FormShow(); };
  BuildForm();
  BuildColumns();
  ConfigureProgramObject();
  ShowInfo = [this](const std::string& ACaption, const std::string& AText) {
    ShowMessageDialog(ACaption, AText, SprResText(157));
    (void)this;
  };
  AskOnlySelected = [](const std::string& AText) {
    return ShowYesNoCancelDialog(T(2), AText, T(323), T(56), T(165), false);
  };
  OpenFile = [](const std::string& APath) { return OpenWithDesktop(APath); };
  BatchOpenFile = [](const std::string& APath) { return BatchOpenWithDesktop(APath); };
}

Tprog::~Tprog() = default;

void Tprog::BuildForm() {
  auto* central = new QWidget(this);
  auto* mainLayout = new QHBoxLayout(central);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  splitter_files_actions = new QSplitter(Qt::Horizontal, central);
  splitter_files_actions->setHandleWidth(5);
  splitter_files_actions->setChildrenCollapsible(false);
  mainLayout->addWidget(splitter_files_actions);

  // Left part: label and list, buttons and link below.
  pa_files = new QWidget(splitter_files_actions);
  pa_files->setMinimumWidth(kFilesMinWidth);
  auto* filesLayout = new QVBoxLayout(pa_files);
  la_files = MakeBoldLabel(pa_files);
  lv_files = new TFileListViewSpr(pa_files);
  filesLayout->addWidget(la_files);
  filesLayout->addWidget(lv_files, 1);
  auto* filesBottom = new QHBoxLayout();
  bt_addfiles = MakeButton(pa_files);
  bt_searchdir = MakeButton(pa_files);
  bt_removeall = MakeButton(pa_files);
  la_link = new QLabel(pa_files);
  la_link->setObjectName("la_link");
  // The program's own help window, as the menu item of the same name opens
  // it: the link leads to no web address.
  connect(la_link, &QLabel::linkActivated, this,
          [this] { SP_->InfoDialog()->ShowInfoWindow(TInfoDialogObj::kFirstPage); });
  filesBottom->addWidget(bt_addfiles);
  filesBottom->addWidget(bt_searchdir);
  filesBottom->addWidget(bt_removeall);
  filesBottom->addStretch(1);
  filesBottom->addWidget(la_link);
  filesLayout->addLayout(filesBottom);

  // Right part: options panel, storage frame, Convert.
  pa_actions = new QWidget(splitter_files_actions);
  pa_actions->setMinimumWidth(kActionsMinWidth);
  auto* actionsLayout = new QVBoxLayout(pa_actions);
  la_changes = MakeBoldLabel(pa_actions);
  SC = new TSettingsContainerSpr(pa_actions);
  pa_storage = new TCollapsiblePanel(pa_actions);
  pa_storage->setObjectName("pa_storage");
  pa_storage->SetCaptionBorderSpacingLeft(7);
  pa_storage->SetCaptionBorderSpacingRight(10);
  pa_storage->SetCaptionBorderSpacingTop(5);
  pa_storage->SetCaptionBorderSpacingBottom(3);
  pa_storage->SetCollapseBehaviorCaptionBorderSpacing(cbcbsShrink);
  SSC = new TSaveSettingsContainerSpr(pa_storage->Tab());
  auto* storageLayout = new QVBoxLayout(pa_storage->Tab());
  storageLayout->setContentsMargins(0, 0, 0, 0);
  storageLayout->addWidget(SSC);
  SSC->SetStorageProfile(spTextDefFromFile);
  SSC->SetValFolder("<keep>");
  SSC->SetValName("%name%-1");
  SSC->SetValFormat("<keep>");
  SSC->VerticalControlDistanceSmall = 3;
  SSC->VerticalControlDistanceLarge = 8;
  bt_convert = MakeButton(pa_actions);
  actionsLayout->addWidget(la_changes);
  actionsLayout->addWidget(SC, 1);
  actionsLayout->addWidget(pa_storage);
  auto* actionsBottom = new QHBoxLayout();
  actionsBottom->addStretch(1);
  actionsBottom->addWidget(bt_convert);
  actionsLayout->addLayout(actionsBottom);

  splitter_files_actions->addWidget(pa_files);
  splitter_files_actions->addWidget(pa_actions);
  splitter_files_actions->setStretchFactor(0, 1);
  splitter_files_actions->setStretchFactor(1, 0);
  splitter_files_actions->setSizes({800, 407});
  setCentralWidget(central);

  // Menu "File".
  m_file = menuBar()->addMenu(QString());
  m_convert = m_file->addAction(QString());
  m_convert->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  m_file->addSeparator();
  m_addfiles = m_file->addAction(QString());
  m_addfiles->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  m_searchdir = m_file->addAction(QString());
  m_searchdir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  m_file->addSeparator();
  m_removeselected = m_file->addAction(QString());
  m_removenotselected = m_file->addAction(QString());
  m_removeall = m_file->addAction(QString());
  m_removeall->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
  m_file->addSeparator();
  m_importfilelist = m_file->addAction(QString());
  m_importfilelist->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  m_exportfilelist = m_file->addAction(QString());
  m_exportfilelist->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  m_file->addSeparator();
  m_exit = m_file->addAction(QString());
  m_exit->setShortcut(QKeySequence(Qt::Key_Escape));
  // An open drop-down, menu or editor of the window closes on Escape; only
  // without one does Escape end the program.
  LetPopupsTakeEscape();

  lv_files->SetMenuItemAddFiles(m_addfiles);
  lv_files->SetMenuItemSearchFolder(m_searchdir);
  lv_files->SetMenuItemRemoveAll(m_removeall);
  lv_files->SetMenuItemRemoveSelected(m_removeselected);
  lv_files->SetMenuItemRemoveNotSelected(m_removenotselected);
  lv_files->SetMenuItemImport(m_importfilelist);
  lv_files->SetMenuItemExport(m_exportfilelist);
  lv_files->SetButtonAddFiles(bt_addfiles);
  lv_files->SetButtonSearchFolder(bt_searchdir);
  lv_files->SetButtonRemoveAll(bt_removeall);

  connect(bt_convert, &QPushButton::clicked, this, [this] { ConvertClick(); });
  connect(m_convert, &QAction::triggered, this, [this] { ConvertClick(); });
  connect(m_exit, &QAction::triggered, this, [this] { close(); });
  SSC->OnChange = [this](TSaveSettingsContainer*) { lv_files->viewport()->update(); };
}

void Tprog::BuildColumns() {
  TFileListModel* m = lv_files->Model();
  m->AllowDublicates = false;
  m->AllowItemRearranging = false;
  m->AllowColumnCustomization = true;
  m->AddOnlyTextFiles = true;
  m->AddOnlyTextFilesDefault = true;
  m->OpenFileOnDoubleClick = false;
  m->ShowFileIcons = true;
  lv_files->SetShowStandardPopUpMenu(true);
  m->ShowFilterOptOnlyTextFiles = true;
  m->DateFormat = "dd.mm.yyyy hh:nn:ss";
  m->CollectFilesRemoved = true;
  m->FileListExportExt = "filelist";
  m->SetReadOutTextInfo(true);
  m->ReadOutDates = true;
  m->ClearItemsAndColumns();
  const std::pair<TFileListViewColumnType, std::pair<bool, int32_t>> columns[] = {
      {flvColNumbering, {false, 70}},          {flvColName, {true, 170}},
      {flvColFolder, {false, 80}},             {flvColExt, {true, 75}},
      {flvColType, {false, 100}},              {flvColStatus, {true, 75}},
      {flvColTextEncoding, {true, 100}},       {flvColTextBOM, {true, 50}},
      {flvColTextLineBreakType, {true, 95}},   {flvColTextLineCount, {false, 70}},
      {flvColTextCharCount, {false, 70}},      {flvColTextWordCount, {false, 70}},
      {flvColSize, {true, 100}},               {flvColDateCreated, {false, 100}},
      {flvColDateModified, {false, 100}},      {flvColDateAccessed, {false, 100}},
      {flvColAttributeHidden, {false, 100}},   {flvColAttributeReadOnly, {false, 100}},
      {flvColPath, {true, 150}},               {flvColCustomDynamicContent, {true, 150}},
      {flvColCheckSumMD5, {false, 100}},       {flvColCheckSumCRC32, {false, 100}},
      {flvColCheckSumCRC32B, {false, 100}}};
  for (const auto& [type, vis] : columns) m->AddColumn(type, vis.first, vis.second);
  m->OnAddingDone = [this](TFileListModel*, const TIntArray&) {
    RefreshFileCount();
    // Batch mode names them on standard error at its end. The window says
    // it once the adding's readers have started (they start when this
    // returns) and, at start, once the window is there.
    if (!SP_->BatchMode) lv_files->ShowLeftOut(true);
  };
  m->OnDeletionDone = [this](TFileListModel*) { RefreshFileCount(); };
  // The dynamic column shows each item's target; no folder is created for it.
  m->OnFetchDynamicColumnContent = [this](TFileListModel* ASender, int32_t AIndex, int32_t, const std::string& AFile,
                                          int32_t&, std::string& AContent) {
    SSC->FileInfoFileNumber = AIndex + 1;
    SSC->FileInfoFileCount = ASender->GetFileCount();
    std::string target;
    AContent = SSC->GetTargetFileName(AFile, target, false) ? target : T(7);
  };
}

void Tprog::BuildOptions() {
  SC->AddTab(112, "linebreaks", 0, false, false, 0, 0, 0, false, false, false);
  SC->AddLineBreakComboBox(0, "import", 2, true, false, true, true, 180, 1, false);
  SC->AddLineBreakComboBox(0, "export", 3, false, true, true, true, 170, 2, true);
  SC->AddDescription(0, int64_t{2}, true);
  SC->AddTab(257, "encoding", 1, false, false, 0, 0, 0, false, false, false);
  SC->AddCodePageComboBox(1, "import", 2, true, false, 180, 4, false);
  SC->AddCodePageComboBox(1, "export", 3, false, true, 170, 5, true);
  SC->AddComboBox(1, "bom", 3, "keep", 272, 6, false, true, false);
  SC->AddComboBoxItem(6, 3, "keep", 104);
  SC->AddComboBoxItem(6, 1, "yes", 158);
  SC->AddComboBoxItem(6, 2, "no", 159);
  SC->AddDescription(1, int64_t{3}, true);
  SC->OnCustomTabValueChange = [this](TSettingsContainer*, int32_t AControlID, const std::string&,
                                      int32_t AValue, double) {
    switch (AControlID) {
      case 1: Converter_->LineBreakRead = static_cast<uint32_t>(AValue); break;
      case 2: Converter_->LineBreakWrite = static_cast<uint32_t>(AValue); break;
      case 4: Converter_->CodePageRead = static_cast<uint32_t>(AValue); break;
      case 5: Converter_->CodePageWrite = static_cast<uint32_t>(AValue); break;
      case 6: Converter_->CodePageWriteBOM = static_cast<uint32_t>(AValue); break;
      default: break;
    }
  };
  SC->OnTabActivationChange = [this](TSettingsContainer*, int32_t, bool) { ApplyConverterSettings(); };
  // The settings object builds the panel's controls once the start-up
  // settings are in.
}

void Tprog::ConfigureProgramObject() {
  TVRNProgObj* sp = SP_.get();
  sp->ProgID = "QV";
  sp->SetProgName("Vantrel");
  sp->ProgNameDE = "Vantrel";
  sp->ProgYear = "2013";
  sp->SetProgFileExtSettings("qvs");
  lv_files->Model()->SettingsFileExt = sp->ProgFileExtSettings();
  TLanguageSet languages;
  for (TLanguages l : {langEN, langDE, langES, langFR, langPL, langRU, langAR, langZHSIMP}) languages.set(l);
  sp->SetLanguages(languages);
  sp->ColorLinks = 4079299;
  sp->EnableBatchProcessor = true;
  sp->BatchMode = false;
  sp->BatchLoadStartSettingsInBatchMode = false;
  sp->InstanceWillBeClosed = false;
  sp->OnOpenFiles = [this](TVRNProgObj*, const TStrArray& AFiles, const TStrArray& AFolders) {
    lv_files->Model()->AddFilesAndFolders(AFiles, AFolders, true);
  };
  sp->OnBatchProcess = [this](TVRNProgObj*, const TStrArray&, const TStrArray&, const TStrArray&,
                              TKeyValueArrayObj& AKeyValues) { return SPBatchProcess(AKeyValues); };
  sp->OnLanguageChange = [this](TVRNProgObj*, TLanguageID) { SetLanguage(); };
  sp->OnWindowSizeSave = [this](TVRNProgObj*, const std::string& ASection, TConfigSaver& ASettings) {
    SPWindowSizeSave(ASection, ASettings);
  };
  sp->OnWindowSizeLoad = [this](TVRNProgObj*, const std::string& ASection, TConfigSaver& ASettings) {
    SPWindowSizeLoad(ASection, ASettings);
  };
  // Bound and without effect: OnSettingsCustomInputChange, OnSettingsSave,
  // OnSettingsLoad, OnSettingsReset.

  // The custom settings tab "general".
  const int32_t general = sp->AddSettingsTab(14, "general");
  sp->AddSettingsLabel(general, 220, true, false, 0, 0, -1);
  sp->AddSettingsLabel(general, 464, false, false, 0, 0, -1);
  sp->AddSettingsObjectButton(general, 463, lv_files, -1, false, 0);
  BuildOptions();
  sp->AddSavedStorageContainer(SSC, "storage");
  sp->SetInfoHelpTexts(int64_t{7}, int64_t{8}, int64_t{9}, int64_t{10});
  for (const auto& [key, value] : WindowBatchDefaults()) sp->SetBatchParameter(key, value);
  sp->BatchLoadStartSettingsInBatchMode = false;
  sp->SetFileListView(lv_files);
  sp->SetSaveSettingsContainer(SSC);
  sp->AddSavedSettingsContainer(SC);
  sp->AddSavedFileList(lv_files, "filelist");
  sp->AddSavedCollapsiblePanel(pa_storage, "windowsize", "state_storage");
}

bool Tprog::Init() {
  // The pictures are for the window (splash, information dialog, the icon of
  // every window): a batch run shows none and does not draw them.
  if (!IsBatchCommandLine(SP_->Parameters)) {
    InstallAppIcon();
    SP_->ImgSplashScreenEN = QImage(":/vantrel/splash_en.png");
    SP_->ImgSplashScreenDE = QImage(":/vantrel/splash_de.png");
    SP_->ImgHeaderEN = QImage(":/vantrel/header_en.png");
  }
  if (!SP_->Init()) return false;
  SetLanguage();
  return true;
}

void Tprog::FormShow() { bt_convert->setFocus(); }

void Tprog::showEvent(QShowEvent* AEvent) {
  QMainWindow::showEvent(AEvent);
  ApplyPendingSplitterPosition();
  if (!AEvent->spontaneous() && FormEvents_.OnShow) FormEvents_.OnShow();
}

void Tprog::resizeEvent(QResizeEvent* AEvent) {
  QMainWindow::resizeEvent(AEvent);
  ApplyPendingSplitterPosition();
}

void Tprog::changeEvent(QEvent* AEvent) {
  QMainWindow::changeEvent(AEvent);
  if (AEvent->type() == QEvent::WindowStateChange && FormEvents_.OnWindowStateChange)
    FormEvents_.OnWindowStateChange();
}

void Tprog::closeEvent(QCloseEvent* AEvent) {
  // Closing during a run cancels it as Cancel does (the file being
  // converted is left as it was); the window closes once the run has
  // stopped.
  if (Running_) {
    if (RunProgress_) RunProgress_->Cancel();
    CloseAfterRun_ = true;
    AEvent->ignore();
    return;
  }
  if (FormEvents_.OnCloseQuery && !FormEvents_.OnCloseQuery()) {
    AEvent->ignore();
    return;
  }
  QMainWindow::closeEvent(AEvent);
}

void Tprog::dragEnterEvent(QDragEnterEvent* AEvent) {
  if (!Running_ && AEvent->mimeData()->hasUrls()) AEvent->acceptProposedAction();
}

void Tprog::dropEvent(QDropEvent* AEvent) {
  if (Running_) return;
  // Taken by the bytes of their names, whatever those are.
  const TStrArray paths = DroppedPaths(AEvent->mimeData());
  if (paths.empty()) return;
  AEvent->acceptProposedAction();
  FormDropFiles(paths);
}

void Tprog::FormDropFiles(const TStrArray& AFileNames) { lv_files->Model()->AddPaths(AFileNames, true); }

void Tprog::SetLanguage() {
  m_file->setTitle(Q(T(9)));
  m_convert->setText(Q(T(185)));
  m_addfiles->setText(Q(T(453) + "..."));
  m_searchdir->setText(Q(T(460) + "..."));
  m_removeselected->setText(Q(T(57)));
  m_removenotselected->setText(Q(T(58)));
  m_removeall->setText(Q(T(50)));
  m_exportfilelist->setText(Q(T(228) + "..."));
  m_importfilelist->setText(Q(T(227) + "..."));
  m_exit->setText(Q(T(191)));
  bt_addfiles->setText(Q(T(453) + "..."));
  bt_searchdir->setText(Q(T(460) + "..."));
  bt_removeall->setText(Q(T(49)));
  bt_convert->setText(Q(T(184)));
  la_changes->setText(Q(T(61)));
  pa_storage->SetCaption(T(194));
  la_link->setText("<a href=\"#help\">" + Q(T(719)).toHtmlEscaped() + "</a>");
  static_cast<TFileListViewSpr*>(lv_files)->SetLanguage();
  TFileListModel* m = lv_files->Model();
  m->SetColumnCaptionByType(flvColPath, T(835));
  m->SetColumnCaptionByType(flvColCustomDynamicContent, T(836));
  RefreshFileCount();
}

void Tprog::RefreshFileCount() {
  const int32_t n = lv_files->Model()->GetFileCount();
  la_files->setText(Q(n == 0 ? T(10) : T(10) + " (" + std::to_string(n) + ")"));
}

void Tprog::ApplyConverterSettings() {
  if (SC->GetTabActive(0)) {
    Converter_->LineBreakRead = static_cast<uint32_t>(SC->GetControlValue(1, lbAutoDetect));
    Converter_->LineBreakWrite = static_cast<uint32_t>(SC->GetControlValue(2, lbKeep));
  } else {
    Converter_->LineBreakRead = lbAutoDetect;
    Converter_->LineBreakWrite = lbKeep;
  }
  if (SC->GetTabActive(1)) {
    Converter_->CodePageRead = static_cast<uint32_t>(SC->GetControlValue(4, cpAutoDetect));
    Converter_->CodePageWrite = static_cast<uint32_t>(SC->GetControlValue(5, cpKeep));
    Converter_->CodePageWriteBOM = static_cast<uint32_t>(SC->GetControlValue(6, bomKeep));
  } else {
    Converter_->CodePageRead = cpAutoDetect;
    Converter_->CodePageWrite = cpKeep;
    Converter_->CodePageWriteBOM = bomKeep;
  }
}

void Tprog::ConvertClick() {
  const int32_t count = lv_files->Model()->GetFileCount();
  if (count == 0) {
    ShowInfo(T(1), T(839));
    return;
  }
  if (SC->TabActiveCount() == 0) {
    ShowInfo(T(1), T(840) + "\r\n\r\n" + T(841));
    return;
  }
  const auto selected = lv_files->SelectedRows();
  const int32_t n = static_cast<int32_t>(std::count(selected.begin(), selected.end(), true));
  if (n == 0 || n >= count) {
    ConvertFiles(true, false);
    return;
  }
  const std::string text = n == 1 ? T(478) + "\r\n\r\n" + T(479)
                                   : ReplaceAll(T(476), "<X>", std::to_string(n)) + "\r\n\r\n" + T(477);
  const int32_t answer = AskOnlySelected(text);
  if (answer == kAnswerNo) ConvertFiles(true, true);
  else if (answer == kAnswerYes) ConvertFiles(true, false);
}

TConversionReport Tprog::ConvertFiles(bool AShowProgress, bool AOnlySelected, bool ABatchMode) {
  TFileListModel* m = lv_files->Model();
  const auto selected = lv_files->SelectedRows();
  std::vector<TConversionItem> items;
  for (int32_t i = 0; i < m->GetFileCount(); ++i) {
    if (AOnlySelected && (i >= static_cast<int32_t>(selected.size()) || !selected[i])) continue;
    const std::string path = m->GetFilePath(i);
    // Lists and settings files are known by their names as the program
    // reads them: the run converts them only where they are the user's or
    // root's.
    const TSourceKind kind = m->IsFileListName(path)       ? TSourceKind::FileList
                             : m->IsSettingsFileName(path) ? TSourceKind::Settings
                                                           : TSourceKind::Text;
    items.push_back({i, path, m->GetBaseDir(i), m->GetSearchedFolder(i), kind});
  }
  std::unique_ptr<TFileProcessProgressObjSpr> progress;
  if (AShowProgress) {
    progress = std::make_unique<TFileProcessProgressObjSpr>(this, static_cast<int32_t>(items.size()), true);
    progress->StrCaption = T(471);
    // Not modal, so that this window still hears a close request (taken as
    // Cancel); SetRunning keeps its input off instead.
    progress->ModalToOwner = false;
    RunProgress_ = progress.get();
    progress->Show();
  }
  SetRunning(true);
  ApplyConverterSettings();
  SSC->FileInfoFileCount = m->GetFileCount();
  TConversionOptions options;
  options.DeleteSource = SSC->OptDeleteOriginalFile();
  options.OpenTarget = SSC->OptOpenFileAfterCreating();
  options.SaveOnlyIfChanged = SSC->OptSaveOnlyInCaseOfChange();
  // After a stop the window's note comes at once, and batch mode's lines:
  // the temporary files the stop let go are removed meanwhile, and the
  // program waits for them as it ends.
  options.WaitForRemovals = false;
  TConversionCallbacks cb;
  cb.BuildTarget = [this, ABatchMode](const TConversionItem& AItem, std::string& ATarget, TFolderFailure& AWhy,
                                      TSafeWriteFolder& AFolder) {
    if (ABatchMode) SSC->FileInfoBaseDir = AItem.BaseDir;
    SSC->FileInfoFileNumber = AItem.Index + 1;
    return SSC->GetTargetFileName(AItem.Path, ATarget, true, &AWhy, &AFolder);
  };
  if (progress) {
    cb.ShowProgress = [&progress](const std::string& S, const std::string& D) {
      progress->SetCurrentAndTargetFile(S, D);
    };
    cb.AskOverwrite = [this, &progress](const std::string& S, const std::string& D) {
      // A stop signal while the question waits answers it as its Cancel
      // does, and the run ends as after a signal. The signal's handler only
      // notes it, which wakes no event loop: it is looked for as often as
      // the window refreshes.
      QTimer stop;
      stop.setInterval(progress->RefreshGUIInterval);
      QObject::connect(&stop, &QTimer::timeout, [&progress] {
        if (StopSignalReceived() != 0) progress->Cancel();
      });
      stop.start();
      return AskOverwrite ? AskOverwrite(S, D) : progress->AskOverwrite();
    };
    // Also asked from inside a long read, search, conversion in memory or
    // write, and right before each rename: the input waiting is taken at
    // every ask, so that no rename begins after a Cancel click (or a close),
    // and the window's other events run at most every 200 ms.
    cb.KeepGoing = [&progress] {
      progress->TakeInput();
      progress->RefreshGUI();
      return !progress->Canceled;
    };
  }
  cb.ItemDone = [m, ABatchMode](const TConversionItem& AItem, TFileProcessStatus AStatus, bool ASameFile) {
    if (AStatus < fpsError && ASameFile && !ABatchMode) {
      m->RefreshTextInfo(AItem.Index);
      m->RefreshFileSize(AItem.Index);
    }
    m->SetFileStatus(AItem.Index, AStatus);
  };
  TOpenerFailures openerFailures;
  if (ABatchMode) {
    cb.OpenFile = BatchOpenFile;
  } else {
    cb.OpenFile = [this, &openerFailures](const std::string& APath) {
      const TOpenerFailure failure = OpenFile ? OpenFile(APath) : TOpenerFailure{};
      if (failure.Failed()) openerFailures[APath].push_back(failure);
      return OpenerFailureWords(failure);
    };
  }
  SSC->BeginTargetRun();
  TConversionReport report;
  try {
    report = RunConversion(items, *Converter_, options, cb);
  } catch (...) {
    SSC->EndTargetRun();
    throw;
  }
  SSC->EndTargetRun();
  RunProgress_ = nullptr;
  progress.reset();
  SetRunning(false);
  lv_files->viewport()->update();
  if (CloseAfterRun_) {
    CloseAfterRun_ = false;
    // After the caller of the run has returned.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  } else if (!ABatchMode) {
    ShowRefusedSources(report, std::move(openerFailures));
  }
  return report;
}

void Tprog::ShowRefusedSources(const TConversionReport& AReport, TOpenerFailures AOpenerFailures) {
  // The list shows their status; this says why: the link that kept each
  // unread or unwritten, or the target that was not replaced or displaced,
  // or the files saved before a stop cut it short.
  std::vector<TRefusedSource> refused;
  for (const TConversionResult& r : AReport.Results)
    if (!r.RefusedLink.Empty() || !r.RefusedTarget.Empty() || !r.WrittenBeforeStop.empty())
      refused.push_back({r.Path, r.RefusedLink, r.RefusedTarget, r.WrittenBeforeStop});
  lv_files->ShowRefusedSources(refused);
  // Then the sources converted whose copies show more than they do.
  std::vector<TWiderCopy> wider;
  for (const TConversionResult& r : AReport.Results)
    if (r.WiderCopy.Wider) wider.push_back({r.Path, r.WiderCopy.Path, r.WiderCopy.Shown, r.WiderCopy.Meant});
  lv_files->ShowWiderCopies(wider);
  // Then the sources that stay although their delete was asked for, each
  // with why.
  std::vector<TKeptSource> kept;
  for (const TConversionResult& r : AReport.Results) {
    if (!r.SourceKept) continue;
    TKeptSource::TWhy why = TKeptSource::TWhy::Stopped;
    switch (r.KeptWhy) {
      case TSourceKeptWhy::None:
      case TSourceKeptWhy::Stopped: why = TKeptSource::TWhy::Stopped; break;
      case TSourceKeptWhy::Changed: why = TKeptSource::TWhy::Changed; break;
      case TSourceKeptWhy::NotLookedAt: why = TKeptSource::TWhy::NotLookedAt; break;
      case TSourceKeptWhy::CopyNotLookedAtAgain: why = TKeptSource::TWhy::CopyNotLookedAtAgain; break;
      case TSourceKeptWhy::NotDeleted: why = TKeptSource::TWhy::NotDeleted; break;
    }
    kept.push_back({r.Path, why, r.KeptReason});
  }
  lv_files->ShowKeptSources(kept);
  // Then the written files that could not be opened, each with why: the
  // opener's own failure, or the run's look before the opening.
  std::vector<TNotOpenedFile> notOpened;
  for (const TConversionResult& r : AReport.Results) {
    if (r.NotOpened.empty()) continue;
    TNotOpenedFile file{r.Target};
    file.Reason = r.NotOpened;
    const auto failures = AOpenerFailures.find(r.Target);
    if (r.NotOpened.starts_with(kNotOpenedUnlooked)) {
      file.Why = TNotOpenedFile::TWhy::Unlooked;
      file.Reason = r.NotOpened.substr(kNotOpenedUnlooked.size());
    } else if (failures != AOpenerFailures.end() && !failures->second.empty()) {
      const TOpenerFailure failure = failures->second.front();
      failures->second.pop_front();
      file.Opener = kDesktopOpener;
      file.Program = failure.Program;
      if (failure.Why == TOpenerFailure::TWhy::NotOnPath) file.Why = TNotOpenedFile::TWhy::OpenerNotOnPath;
      if (failure.Why == TOpenerFailure::TWhy::NotStarted) {
        file.Why = TNotOpenedFile::TWhy::OpenerNotStarted;
        file.Reason = std::strerror(failure.Error);
      }
    }
    notOpened.push_back(std::move(file));
  }
  lv_files->ShowNotOpenedFiles(notOpened);
}

void Tprog::SetRunning(bool ARunning) {
  // Nothing in the window may change the list while a run goes on.
  Running_ = ARunning;
  centralWidget()->setEnabled(!ARunning);
  menuBar()->setEnabled(!ARunning);
}

int Tprog::SPBatchProcess(TKeyValueArrayObj& AKeyValues) {
  SC->SetTabActive(0, true);
  SC->SetTabActive(1, true);
  std::ostream& err = SP_->ErrorStream ? *SP_->ErrorStream : std::cerr;
  // Nothing to convert: what the search could not read, or did not search,
  // still decides the status.
  if (lv_files->Model()->GetFileCount() == 0 || SC->TabActiveCount() == 0)
    return BatchExitStatus(TConversionReport{}, *lv_files->Model(), err);
  SC->SetControlValueText(1, AKeyValues.GetValue("lb-read", "auto"), false);
  SC->SetControlValueText(2, AKeyValues.GetValue("lb", "keep"), false);
  SC->SetControlValueText(4, AKeyValues.GetValue("enc-read", "auto"), false);
  SC->SetControlValueText(5, AKeyValues.GetValue("enc", "keep"), false);
  SC->SetControlValueText(6, BatchBomKey(AKeyValues.GetValue("bom", "keep")), false);
  const TConversionReport report = ConvertFiles(false, false, true);
  return BatchExitStatus(report, *lv_files->Model(), err);
}

void Tprog::SPWindowSizeSave(const std::string& APreferredSection, TConfigSaver& ASettings) {
  ASettings.WriteInteger(APreferredSection, "ratio_horizontal", SplitterPosition());
}

void Tprog::SPWindowSizeLoad(const std::string& APreferredSection, TConfigSaver& ASettings) {
  int32_t v = 0;
  if (!ASettings.TryReadInteger(APreferredSection, "ratio_horizontal", v)) return;
  PendingSplitterPosition_ = v;
  if (isVisible()) ApplyPendingSplitterPosition();
}

void Tprog::ApplyPendingSplitterPosition() {
  if (!PendingSplitterPosition_ || !isVisible()) return;
  ApplySplitterPosition(*PendingSplitterPosition_);
  // A window asked to start maximised may get its size from the desktop
  // later; the position is applied again then.
  const bool awaitingMaximized = isMaximized() && size() == normalGeometry().size() &&
                                 screen() && size() != screen()->availableSize();
  if (!awaitingMaximized) PendingSplitterPosition_.reset();
}

void Tprog::ApplySplitterPosition(int32_t APosition) {
  int32_t v = std::max(APosition, static_cast<int32_t>(kFilesMinWidth));
  // The upper bound is applied last, so it wins when the two cross.
  v = std::min(v, width() - kActionsMinWidth - 40);
  const int total = splitter_files_actions->width() - splitter_files_actions->handleWidth();
  splitter_files_actions->setSizes({v, std::max(0, total - v)});
}

int32_t Tprog::SplitterPosition() const { return splitter_files_actions->sizes().value(0); }
