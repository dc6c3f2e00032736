#include "components/storage/KOBProgressDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "components/common/KOBPathShortening.h"
#include "components/common/KOBScreenFit.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/basic/OneLineText.h"

// The window: a dialog whose closing while the loop runs is a request to
// cancel, not a hide, and whose answers during a question end the question
// without hiding the window.
class TProgressWindow : public QDialog {
 public:
  using QDialog::QDialog;
  // Called instead of hiding when the window is closed outside a question.
  std::function<void()> OnCloseRequested;
  // Called with the answer instead of hiding while a question is asked.
  std::function<void(int)> OnAnswer;
  bool Asking = false;

  void done(int AResult) override {
    if (Asking && OnAnswer) {
      OnAnswer(AResult);
      return;
    }
    QDialog::done(AResult);
  }
  void reject() override {
    if (Asking || !OnCloseRequested) {
      done(QDialog::Rejected);
      return;
    }
    OnCloseRequested();
  }
};

namespace {

// Room kept free beside a shortened path.
constexpr int kElideReserve = 15;

// The repaints asked for while TakeInput runs are held back (a repaint of
// the file list can take milliseconds) and asked for again when it ends, so
// that the next refresh, or the event loop, makes them. An event loop that
// a handler runs meanwhile (a dialog) repaints as usual. One for the
// program, a child of the application, whose events it looks at from its
// first use on: installing a filter for each call would cost more than the
// call.
class THeldRepaints : public QObject {
 public:
  static THeldRepaints& Instance() {
    static QPointer<THeldRepaints> instance;
    if (!instance) instance = new THeldRepaints(QCoreApplication::instance());
    return *instance;
  }
  void Begin() {
    if (Depth_++ == 0) Loops_ = QThread::currentThread()->loopLevel();
  }
  void End() {
    if (--Depth_ > 0) return;
    for (const QPointer<QObject>& object : Held_)
      if (object) QCoreApplication::postEvent(object, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    Held_.clear();
  }

 protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    if (Depth_ == 0 || AEvent->type() != QEvent::UpdateRequest || QThread::currentThread()->loopLevel() > Loops_)
      return false;
    try {
      if (std::find(Held_.begin(), Held_.end(), AObject) == Held_.end()) Held_.emplace_back(AObject);
    } catch (...) {
      return false;  // no memory to hold it: made now
    }
    return true;
  }

 private:
  explicit THeldRepaints(QObject* AApplication) : QObject(AApplication) { AApplication->installEventFilter(this); }
  int Depth_ = 0;
  int Loops_ = 0;
  std::vector<QPointer<QObject>> Held_;
};

}  // namespace

// A value label for a path: the path shortened to the label's width, again
// whenever that width changes (the window lays itself out when it is shown).
class TPathLabel : public QLabel {
 public:
  explicit TPathLabel(QWidget* AParent) : QLabel(AParent) {
    setTextFormat(Qt::PlainText);
    // A path never widens the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  void SetPath(const std::string& APath) {
    // One line, in its own order, whatever the name holds.
    Path_ = TextOnOneLine(APath, TOneLineForm::Shown);
    Elide();
  }

 protected:
  void resizeEvent(QResizeEvent* AEvent) override {
    QLabel::resizeEvent(AEvent);
    Elide();
  }

 private:
  void Elide() { setText(QString::fromStdString(ShortenPathToWidth(Path_, width() - kElideReserve, fontMetrics()))); }
  std::string Path_;
};

namespace {

// Layout sizes in device-independent pixels.
constexpr int kMinWindowWidth = 700;
constexpr int kIconSize = 48;
constexpr int kMinButtonWidth = 80;
// The width of the text column at the window's smallest width: its margins
// and the icon's column taken off.
constexpr int kQuestionTextWidth = kMinWindowWidth - 20 - kIconSize - 26 - 20;

QString ToQ(const std::string& AText) {
  // A CR LF inside a text shows as one line break.
  return QString::fromStdString(ReplaceAll(AText, "\r\n", "\n"));
}

// Button and check-box captions read '&' as a mnemonic.
QString ToCaption(const std::string& AText) { return ToQ(ReplaceAll(AText, "&", "&&")); }

QLabel* PlainLabel(QWidget* AParent) {
  auto* label = new QLabel(AParent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Box layouts mirror their items for right to left, not their margins.
void SetMargins(QLayout* ALayout, bool ARightToLeft, int AStart, int ATop, int AEnd, int ABottom) {
  if (ARightToLeft) std::swap(AStart, AEnd);
  ALayout->setContentsMargins(AStart, ATop, AEnd, ABottom);
}

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// ---------------------------------------------------------------------------
// TBaseProgressDialogObj
// ---------------------------------------------------------------------------

TBaseProgressDialogObj::TBaseProgressDialogObj(QObject* AOwner, int32_t AFileCount)
    : QObject(AOwner), FileCount_(AFileCount), Clock_(SteadyMilliseconds) {}

TBaseProgressDialogObj::~TBaseProgressDialogObj() {
  // A question still waiting ends; its caller checks whether we are alive.
  if (QuestionLoop_) QuestionLoop_->exit(anNone);
  // The window goes with Window_; its last signal no longer reaches us.
  if (Window_) QObject::disconnect(Window_.get(), nullptr, this, nullptr);
}

QDialog* TBaseProgressDialogObj::Window() const { return Window_.get(); }

void TBaseProgressDialogObj::SetClock(TClock AClock) {
  Clock_ = AClock ? std::move(AClock) : TClock(SteadyMilliseconds);
}

void TBaseProgressDialogObj::ValueChanged() {
  if (AutoRefreshGUIOnValueChange) RefreshGUI();
}

void TBaseProgressDialogObj::SetCurrentFile(const std::string& AValue) {
  CurrentFile_ = AValue;
  ++CurrentFileNumber_;
  ValueChanged();
}

void TBaseProgressDialogObj::SetTargetFile(const std::string& AValue) {
  TargetFile_ = AValue;
  ValueChanged();
}

void TBaseProgressDialogObj::SetCurrentFolder(const std::string& AValue) {
  if (AValue == CurrentFolder_) return;
  CurrentFolder_ = AValue;
  ValueChanged();
}

void TBaseProgressDialogObj::SetSearchedFiles(int32_t AValue) {
  if (AValue == SearchedFiles_) return;
  SearchedFiles_ = AValue;
  ValueChanged();
}

void TBaseProgressDialogObj::SetSearchedFolders(int32_t AValue) {
  if (AValue == SearchedFolders_) return;
  SearchedFolders_ = AValue;
  ValueChanged();
}

void TBaseProgressDialogObj::SetCurrentAndTargetFile(const std::string& ACurrentFile,
                                                     const std::string& ATargetFile) {
  CurrentFile_ = ACurrentFile;
  TargetFile_ = ATargetFile;
  ++CurrentFileNumber_;
  ValueChanged();
}

void TBaseProgressDialogObj::Show() {
  BuildForm();
  Window_->show();
}

void TBaseProgressDialogObj::CloseRequested() { Canceled = true; }

void TBaseProgressDialogObj::Cancel() {
  Canceled = true;
  if (QuestionLoop_) QuestionLoop_->exit(anCancel);
}

void TBaseProgressDialogObj::BuildForm() {
  if (Window_) return;
  QWidget* parent = nullptr;
  if (auto* ownerWidget = qobject_cast<QWidget*>(this->parent())) parent = ownerWidget->window();

  Window_ = std::make_unique<TProgressWindow>(
      parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  TProgressWindow* window = Window_.get();
  // Should the owner's window go first, it takes the progress window along.
  connect(window, &QObject::destroyed, this, [this] {
    (void)Window_.release();
    if (QuestionLoop_) QuestionLoop_->exit(anNone);
  });
  window->OnCloseRequested = [this] { CloseRequested(); };
  window->OnAnswer = [this](int AAnswer) {
    if (QuestionLoop_) QuestionLoop_->exit(AAnswer);
  };
  window->setWindowModality(ModalToOwner ? Qt::WindowModal : Qt::NonModal);
  window->setWindowTitle(ToQ(StrCaption));
  // A window takes the application's reading direction, not its parent's; a
  // progress window follows the window it belongs to.
  if (parent) window->setLayoutDirection(parent->layoutDirection());
  const bool rtl = window->layoutDirection() == Qt::RightToLeft;

  auto* outer = new QHBoxLayout(window);
  outer->setSizeConstraint(QLayout::SetFixedSize);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // The application's icon, 20 from the edge and the top, 26 from the text.
  auto* icon = new QLabel(window);
  icon->setObjectName("icon");
  icon->setFixedSize(kIconSize, kIconSize);
  icon->setPixmap(QApplication::windowIcon().pixmap(kIconSize, kIconSize));
  icon->setScaledContents(true);
  auto* iconColumn = new QVBoxLayout;
  SetMargins(iconColumn, rtl, 20, 20, 26, 0);
  iconColumn->addWidget(icon);
  iconColumn->addStretch(1);
  outer->addLayout(iconColumn);

  auto* content = new QWidget(window);
  content->setMinimumWidth(kMinWindowWidth - 20 - kIconSize - 26);
  outer->addWidget(content, 1);
  auto* column = new QVBoxLayout(content);
  SetMargins(column, rtl, 0, 20, 20, 20);
  column->setSpacing(0);

  Header_ = PlainLabel(content);
  Header_->setObjectName("header");
  QFont headerFont = Header_->font();
  headerFont.setPointSize(12);
  Header_->setFont(headerFont);
  Header_->setText(ToQ(StrCaption));
  column->addWidget(Header_);
  column->addSpacing(14);

  if (FileCount_ > 0) {
    Bar_ = new QProgressBar(content);
    Bar_->setObjectName("progress");
    Bar_->setRange(0, FileCount_);
    Bar_->setValue(0);
    // The status row shows the count; a percentage beside the bar repeats it.
    Bar_->setTextVisible(false);
    column->addWidget(Bar_);
    column->addSpacing(20);
  }

  // Value rows: caption and value, in their fixed order.
  struct TRow {
    bool shown;
    const std::string* caption;
    QLabel** value;
    const char* name;
    bool path;
  };
  const TRow rows[] = {
      {ShowLabelStatus, &StrStatus, &StatusValue_, "status", false},
      {ShowLabelCurrentFile, ShowLabelTargetFile ? &StrSourceFile : &StrCurrentFile, &CurrentFileValue_,
       "currentFile", true},
      {ShowLabelTargetFile, &StrTargetFile, &TargetFileValue_, "targetFile", true},
      {ShowLabelSearchedFiles, &StrSearchedFiles, &SearchedFilesValue_, "searchedFiles", false},
      {ShowLabelCurrentFolder, &StrCurrentFolder, &CurrentFolderValue_, "currentFolder", true},
      {ShowLabelSearchedFolders, &StrSearchedFolders, &SearchedFoldersValue_, "searchedFolders", false},
  };
  const QFontMetrics metrics(window->font());
  int captionWidth = 0;
  for (const TRow& row : rows)
    if (row.shown) captionWidth = std::max(captionWidth, metrics.horizontalAdvance(ToQ(*row.caption)));
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(5);
  grid->setColumnMinimumWidth(0, captionWidth + 20);
  grid->setColumnStretch(1, 1);
  int line = 0;
  for (const TRow& row : rows) {
    if (!row.shown) continue;
    QLabel* caption = PlainLabel(content);
    caption->setText(ToQ(*row.caption));
    caption->setObjectName(QString::fromLatin1(row.name) + "Caption");
    QLabel* value = row.path ? new TPathLabel(content) : PlainLabel(content);
    value->setObjectName(QString::fromLatin1(row.name) + "Value");
    // A plain label aligns by its text's direction; paths and numbers stand
    // beside their caption in either reading direction.
    value->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    grid->addWidget(caption, line, 0, Qt::AlignLeading | Qt::AlignVCenter);
    grid->addWidget(value, line, 1);
    *row.value = value;
    ++line;
  }
  column->addLayout(grid);

  // The question, hidden until one is asked.
  Question_ = new QWidget(content);
  Question_->setObjectName("question");
  QuestionHeader_ = PlainLabel(Question_);
  QuestionHeader_->setObjectName("questionHeader");
  QFont bold = QuestionHeader_->font();
  bold.setBold(true);
  QuestionHeader_->setFont(bold);
  QuestionDesc_ = PlainLabel(Question_);
  QuestionDesc_->setObjectName("questionDesc");
  QuestionDesc_->setWordWrap(true);
  Remember_ = new QCheckBox(Question_);
  Remember_->setObjectName("remember");
  auto* question = new QVBoxLayout(Question_);
  question->setContentsMargins(0, 20, 0, 0);
  question->setSpacing(5);
  question->addWidget(QuestionHeader_);
  question->addWidget(QuestionDesc_);
  question->addWidget(Remember_);
  Question_->hide();
  column->addWidget(Question_);

  Buttons_ = new QHBoxLayout;
  Buttons_->setContentsMargins(0, 15, 0, 0);
  Buttons_->setSpacing(7);
  auto makeButton = [&](const std::string& ACaption, const char* AName, TAnswer AAnswer) {
    auto* button = new QPushButton(ToCaption(ACaption), content);
    button->setObjectName(AName);
    button->setMinimumWidth(kMinButtonWidth);
    button->setAutoDefault(false);
    Buttons_->addWidget(button);
    if (AAnswer != anNone) {
      button->hide();
      connect(button, &QPushButton::clicked, window, [window, AAnswer] { window->done(AAnswer); });
    }
    return button;
  };
  CancelButton_ = makeButton(StrCancel, "cancel", anNone);
  connect(CancelButton_, &QPushButton::clicked, this, [this] {
    if (Asking_) Window_->done(anCancel);
    else Canceled = true;
  });
  YesButton_ = makeButton(StrYes, "yes", anYes);
  YesToAllButton_ = makeButton(StrYesToAll, "yesToAll", anYesToAll);
  NoButton_ = makeButton(StrNo, "no", anNo);
  NoToAllButton_ = makeButton(StrNoToAll, "noToAll", anNoToAll);
  Buttons_->addStretch(1);
  column->addLayout(Buttons_);

  UpdateValues();
}

void TBaseProgressDialogObj::UpdateValues() {
  // The value labels of the path rows are TPathLabels.
  auto setPath = [](QLabel* ALabel, const std::string& APath) {
    if (ALabel) static_cast<TPathLabel*>(ALabel)->SetPath(APath);
  };
  setPath(CurrentFileValue_, CurrentFile_);
  setPath(TargetFileValue_, TargetFile_);
  setPath(CurrentFolderValue_, CurrentFolder_);
  if (StatusValue_) {
    std::string status = std::to_string(CurrentFileNumber_);
    if (FileCount_ > 0) status += " / " + std::to_string(FileCount_);
    // Without a letter the label takes the window's reading direction, and
    // right to left "1 / 3" would read "3 / 1": the count is isolated.
    StatusValue_->setText(QChar(0x2066) + QString::fromStdString(status) + QChar(0x2069));
  }
  if (Bar_) Bar_->setValue(std::clamp(CurrentFileNumber_, 0, FileCount_));
  if (SearchedFilesValue_) SearchedFilesValue_->setText(QString::number(SearchedFiles_));
  if (SearchedFoldersValue_) SearchedFoldersValue_->setText(QString::number(SearchedFolders_));
}

void TBaseProgressDialogObj::RefreshGUI() {
  if (!Window_) return;
  const int64_t now = Clock_();
  if (LastRefresh_ && now - *LastRefresh_ < RefreshGUIInterval) return;
  UpdateValues();
  LastRefresh_ = now;
  // A handler that runs here may free this object with its owner.
  QCoreApplication::processEvents();
}

void TBaseProgressDialogObj::TakeInput() {
  if (!Window_) return;
  // Qt 6 cannot tell whether input waits without taking it: one pass of the
  // event dispatcher that does not wait is the cheapest look (a few
  // microseconds where nothing waits). Timers, socket notifiers and
  // repaints are left to the next refresh. A handler that runs here may free
  // this object.
  THeldRepaints& held = THeldRepaints::Instance();
  held.Begin();
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
  held.End();
}

TBaseProgressDialogObj::TAnswer TBaseProgressDialogObj::RunQuestion(const std::string& ADescription,
                                                                     bool& ARememberChecked) {
  BuildForm();
  TProgressWindow* window = Window_.get();
  const QString savedTitle = window->windowTitle();
  const QString savedHeader = Header_->text();
  window->setWindowTitle(ToQ(StrFileAlreadyExists));
  Header_->setText(ToQ(StrFileAlreadyExists));
  // Cancel moves to the far end of the row.
  Buttons_->removeWidget(CancelButton_);
  Buttons_->addWidget(CancelButton_);
  YesButton_->show();
  NoButton_->show();
  QuestionHeader_->setText(ToQ(StrQuestionHeader));
  // A long file name wraps inside the window instead of widening it.
  QuestionDesc_->setText(WithBreaksInLongRuns(ToQ(ADescription), QuestionDesc_->fontMetrics(), kQuestionTextWidth));
  Remember_->setText(ToCaption(StrRememberDecisionForFurtherConflicts));
  Remember_->setChecked(false);
  Question_->show();
  UpdateValues();

  Asking_ = true;
  window->Asking = true;
  // Return answers Yes.
  YesButton_->setDefault(true);
  // The window stays mapped for the question: shown when it is not yet, then
  // brought to the front with the keyboard, whatever window was active.
  if (!window->isVisible()) window->show();
  window->raise();
  window->activateWindow();
  YesButton_->setFocus();
  const QPointer<TBaseProgressDialogObj> alive(this);
  QEventLoop loop;
  QuestionLoop_ = &loop;
  const int result = loop.exec(QEventLoop::DialogExec);
  if (!alive) return anNone;
  QuestionLoop_ = nullptr;
  Asking_ = false;
  // The window may have gone with its owner's window during the question.
  if (!Window_) return anNone;
  window->Asking = false;
  YesButton_->setDefault(false);
  ARememberChecked = Remember_->isChecked();

  window->setWindowTitle(savedTitle);
  Header_->setText(savedHeader);
  Buttons_->removeWidget(CancelButton_);
  Buttons_->insertWidget(0, CancelButton_);
  YesButton_->hide();
  YesToAllButton_->hide();
  NoButton_->hide();
  NoToAllButton_->hide();
  Question_->hide();
  return TAnswer(result);
}

// ---------------------------------------------------------------------------
// Variants
// ---------------------------------------------------------------------------

TFileSearchProgressObj::TFileSearchProgressObj(QObject* AOwner) : TBaseProgressDialogObj(AOwner, 0) {
  ShowLabelStatus = true;
  ShowLabelCurrentFile = true;
  ShowLabelCurrentFolder = true;
  ShowLabelSearchedFiles = true;
  ShowLabelSearchedFolders = true;
  StrStatus = "Found:";
  StrCurrentFile = "Last found:";
}

TFileProcessProgressObj::TFileProcessProgressObj(QObject* AOwner, int32_t AFileCount, bool AShowTargetFile)
    : TBaseProgressDialogObj(AOwner, AFileCount) {
  ShowLabelStatus = true;
  ShowLabelCurrentFile = true;
  ShowLabelTargetFile = AShowTargetFile;
}

bool TFileProcessProgressObj::AskOverwrite() {
  if (Decision_ == anYesToAll) return true;
  if (Decision_ == anNoToAll) return false;
  const std::string& target = TargetFile();
  const std::string name = target.substr(target.rfind('/') + 1);
  std::string description = ReplaceAll(StrQuestionDesc, "<X>", PathForMessage(name));
  description = ReplaceAll(description, "<Y>", PathForMessage(GetFolderAtLevel(target, -1)));

  bool rememberChecked = false;
  const QPointer<TFileProcessProgressObj> alive(this);
  const TAnswer answer = RunQuestion(description, rememberChecked);
  // A handler that ran during the question may have freed this object.
  if (!alive) return false;
  if (answer == anCancel) {
    Canceled = true;
    if (QDialog* window = Window()) window->hide();
    return false;
  }
  bool result = false;
  switch (answer) {
    case anYes:
      result = true;
      if (rememberChecked) Decision_ = anYesToAll;
      break;
    case anYesToAll:
      result = true;
      Decision_ = anYesToAll;
      break;
    case anNo:
      if (rememberChecked) Decision_ = anNoToAll;
      break;
    case anNoToAll:
      Decision_ = anNoToAll;
      break;
    default:  // Escape or the window closed: no answer, nothing remembered
      break;
  }
  Show();
  return result;
}
