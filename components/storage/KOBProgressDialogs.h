// KOBProgressDialogs: the progress windows of the long loops that run on the
// interface thread (a conversion run, a folder search), and the question
// whether an existing target may be overwritten.
//
// There is no worker thread. The caller runs its loop and hands each new
// value to the object; the object repaints its window and lets Qt process
// pending events at most once per RefreshGUIInterval, so that the Cancel
// button can be clicked; TakeInput takes a click in between without showing
// the values again. The caller reads Canceled after each step; a
// conversion run also from inside a long one, which then ends within it
// (its file left as it was: see ConversionRun.h).
//
// The object is a QObject child of its owner and owns its window, which is
// built once, on the first Show or AskOverwrite, and goes with the object. The
// window is transient for its owner's window and shown without blocking, so
// the caller's loop goes on; by default it is modal to that window
// (Qt::WindowModal), so the main window cannot be touched. A caller that must
// still hear its own window's close request (a blocked window never gets one)
// turns ModalToOwner off and keeps its window's input off itself.
//
// The overwrite question is asked in the same window without hiding it: the
// window stays mapped, is raised and activated, and a local event loop waits
// for the answer. (Hiding a window and mapping it again at once can leave it
// unmapped under a window manager, with the program waiting for an answer
// nobody can give.) Return answers Yes, the default button. Closing the
// window (Escape, the window manager) counts as Cancel while the loop runs,
// and as "no answer" during the question.
//
// Captions are plain data read when the window is built or the question is
// asked; value labels show plain text (never rich text) and long paths are
// shortened in the middle of their folder part. Interface thread only.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QDialog;
class QEventLoop;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class TProgressWindow;

class TBaseProgressDialogObj : public QObject {
 public:
  // A monotonic clock in milliseconds; replaceable for tests.
  using TClock = std::function<int64_t()>;

  TBaseProgressDialogObj(QObject* AOwner, int32_t AFileCount);
  ~TBaseProgressDialogObj() override;

  // Value setters store, and refresh when AutoRefreshGUIOnValueChange.
  // SetCurrentFile also counts the file (CurrentFileNumber + 1).
  const std::string& CurrentFile() const { return CurrentFile_; }
  void SetCurrentFile(const std::string& AValue);
  const std::string& TargetFile() const { return TargetFile_; }
  void SetTargetFile(const std::string& AValue);
  // These three store and refresh only when the value changes.
  const std::string& CurrentFolder() const { return CurrentFolder_; }
  void SetCurrentFolder(const std::string& AValue);
  int32_t SearchedFiles() const { return SearchedFiles_; }
  void SetSearchedFiles(int32_t AValue);
  int32_t SearchedFolders() const { return SearchedFolders_; }
  void SetSearchedFolders(int32_t AValue);
  // Stores both, counts the file once, refreshes once.
  void SetCurrentAndTargetFile(const std::string& ACurrentFile, const std::string& ATargetFile);

  int32_t FileCount() const { return FileCount_; }
  // Counts SetCurrentFile and SetCurrentAndTargetFile calls.
  int32_t CurrentFileNumber() const { return CurrentFileNumber_; }

  // Set by the Cancel button, by closing the window while the loop runs, by
  // a cancelled overwrite question and by Cancel(); never reset by the object.
  bool Canceled = false;
  // Cancels as the Cancel button does; a question being asked ends with
  // Cancel too. For a caller whose window is closed during the loop.
  void Cancel();

  // The window is modal to its owner's window; read when it is built.
  bool ModalToOwner = true;

  // Which value rows the window has; read when it is built.
  bool ShowLabelStatus = false;
  bool ShowLabelCurrentFile = false;
  bool ShowLabelTargetFile = false;
  bool ShowLabelCurrentFolder = false;
  bool ShowLabelSearchedFiles = false;
  bool ShowLabelSearchedFolders = false;

  bool AutoRefreshGUIOnValueChange = true;
  int32_t RefreshGUIInterval = 200;  // milliseconds

  // Captions (UTF-8), read when the window is built or the question asked.
  std::string StrCancel = "Cancel";
  std::string StrCaption = "Caption";
  std::string StrStatus = "Status:";
  std::string StrCurrentFile = "Current File:";
  std::string StrSourceFile = "Source File:";
  std::string StrTargetFile = "Target File:";
  std::string StrCurrentFolder = "Current Folder:";
  std::string StrSearchedFiles = "Searched Files:";
  std::string StrSearchedFolders = "Searched Folders:";
  std::string StrYes = "Yes";
  std::string StrYesToAll = "Yes to all";
  std::string StrNo = "No";
  std::string StrNoToAll = "No to all";
  std::string StrFileAlreadyExists = "File already exists";
  std::string StrQuestionHeader = "Do you want to overwrite this file?";
  std::string StrRememberDecisionForFurtherConflicts = "Remember decision for further conflicts";
  // "<X>": the target's file name; "<Y>": the folder that holds it.
  std::string StrQuestionDesc =
      "A file named \"<X>\" already exists in the folder \"<Y>\". To replace it with the changed "
      "file, click \"Yes\". Overwritten files cannot be restored.";

  // Builds the window on first use, then shows it without blocking.
  void Show();
  // Repaints the values and processes pending events, at most once per
  // RefreshGUIInterval (the first time at once). Before the window exists it
  // does nothing: the values are stored and shown when it is built.
  void RefreshGUI();
  // Takes the input waiting now (a click, a key, a close request) and the
  // events posted, at once, but neither shows the values again nor runs
  // timers nor repaints (the next refresh does): cheap where nothing waits,
  // so that a loop may call it before every step it must not begin after a
  // Cancel click (a rename). Does nothing before the window exists.
  void TakeInput();

  // Replaces the clock; an empty one restores the steady clock.
  void SetClock(TClock AClock);

  // The window, or null before it is built; owned by this object.
  QDialog* Window() const;

 protected:
  void BuildForm();
  // Answer codes of the question (the window's exec() results).
  enum TAnswer : int { anNone = 0, anYes = 1, anNo = 2, anYesToAll = 3, anNoToAll = 4, anCancel = 5 };
  // Runs the window as the overwrite question with ADescription and returns
  // the answer, with the state of the "remember" box.
  TAnswer RunQuestion(const std::string& ADescription, bool& ARememberChecked);

 private:
  void ValueChanged();
  void UpdateValues();
  // Closing the window while the loop runs.
  void CloseRequested();

  std::string CurrentFile_;
  std::string TargetFile_;
  std::string CurrentFolder_;
  int32_t SearchedFiles_ = 0;
  int32_t SearchedFolders_ = 0;
  int32_t FileCount_ = 0;
  int32_t CurrentFileNumber_ = 0;
  TClock Clock_;
  // Never refreshed yet: empty.
  std::optional<int64_t> LastRefresh_;
  bool Asking_ = false;
  // The question's local event loop while one is asked.
  QEventLoop* QuestionLoop_ = nullptr;

  // The window and the controls in it (children of the window).
  std::unique_ptr<TProgressWindow> Window_;
  QLabel* Header_ = nullptr;
  QProgressBar* Bar_ = nullptr;
  QLabel* StatusValue_ = nullptr;
  QLabel* CurrentFileValue_ = nullptr;
  QLabel* TargetFileValue_ = nullptr;
  QLabel* SearchedFilesValue_ = nullptr;
  QLabel* CurrentFolderValue_ = nullptr;
  QLabel* SearchedFoldersValue_ = nullptr;
  QWidget* Question_ = nullptr;
  QLabel* QuestionHeader_ = nullptr;
  QLabel* QuestionDesc_ = nullptr;
  QCheckBox* Remember_ = nullptr;
  QHBoxLayout* Buttons_ = nullptr;
  QPushButton* CancelButton_ = nullptr;
  QPushButton* YesButton_ = nullptr;
  QPushButton* YesToAllButton_ = nullptr;
  QPushButton* NoButton_ = nullptr;
  QPushButton* NoToAllButton_ = nullptr;
};

// A folder search: found files, the last file found, the current folder and
// the searched files and folders; no bar (file count 0).
class TFileSearchProgressObj : public TBaseProgressDialogObj {
 public:
  explicit TFileSearchProgressObj(QObject* AOwner);
};

// Processing a list of files: the current source (and target) file,
// "n / count" with a bar, and the overwrite question.
class TFileProcessProgressObj : public TBaseProgressDialogObj {
 public:
  TFileProcessProgressObj(QObject* AOwner, int32_t AFileCount, bool AShowTargetFile);

  // True when TargetFile may be overwritten. A remembered "to all" decision
  // answers at once; Cancel sets Canceled and leaves the window hidden;
  // Escape or closing the window answers false and remembers nothing.
  bool AskOverwrite();

 private:
  // 0: none; anYesToAll or anNoToAll once remembered.
  int32_t Decision_ = 0;
};
