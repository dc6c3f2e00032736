// Tprog: the main window. The file list on the left; on the right the
// options panel ("linebreaks" and "encoding" tabs), the storage panel in a
// collapsible frame and the Convert button; a splitter between. Convert runs
// the listed files through the one conversion run with the progress window
// and stores each file's status in the list. The window owns the engine and
// the program object (SP), which it configures and registers its components
// with at creation; Init then runs the program object's start-up, which in
// batch mode converts through SPBatchProcess and ends there.
#pragma once

#include <QMainWindow>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBArrayObjects.h"
#include "shell/batch/DesktopOpener.h"
#include "shell/prog/VRNProgObj.h"
#include "texts/SprConsts.h"

class QAction;
class QLabel;
class QPushButton;
class QSplitter;
class TCollapsiblePanel;
class TFileListView;
class TMorphexObj;
class TSaveSettingsContainerSpr;
class TConfigSaver;
class TSettingsContainerSpr;
class TFileProcessProgressObjSpr;
struct TConversionReport;

class Tprog : public QMainWindow {
 public:
  // Builds the form and configures the program object (its parameters are
  // set before Init).
  explicit Tprog(QWidget* AParent = nullptr);
  ~Tprog() override;

  // The program object's start-up, then the captions. False: the program
  // ends without showing the window (batch mode; SP()->BatchExitStatus).
  bool Init();

  // Captions of the current interface-text table.
  void SetLanguage();
  void RefreshFileCount();
  // The Convert command (button and menu item).
  void ConvertClick();
  // Converts all or only the selected items; with or without the progress
  // window; batch mode takes each item's base folder and re-reads nothing.
  TConversionReport ConvertFiles(bool AShowProgress, bool AOnlySelected, bool ABatchMode = false);
  // The messages after a window's run: which sources were not converted
  // because of what the writer refused (a link on the way, a target not
  // replaced or displaced), each with why, then which were converted into
  // copies that let more users read or write them than the sources do,
  // then which stay although their delete was asked for, then which were
  // written but could not be opened, in the interface language.
  // AOpenerFailures: why the window's opener (OpenFile) failed, by the file
  // it failed for, in the order it failed; the run's own reasons need none.
  using TOpenerFailures = std::unordered_map<std::string, std::deque<TOpenerFailure>>;
  void ShowRefusedSources(const TConversionReport& AReport, TOpenerFailures AOpenerFailures = {});
  void ApplyConverterSettings();
  // The program object's batch run: both tabs on, the batch options into
  // the options panel, then every item converted; returns the exit status.
  int SPBatchProcess(TKeyValueArrayObj& AKeyValues);
  // The splitter's left edge in "ratio_horizontal" of APreferredSection. A
  // value read while the window is hidden waits until it is shown (and, when
  // it starts maximised, until it has its maximised size), so that it is
  // bounded by the real width.
  void SPWindowSizeSave(const std::string& APreferredSection, TConfigSaver& ASettings);
  void SPWindowSizeLoad(const std::string& APreferredSection, TConfigSaver& ASettings);
  int32_t SplitterPosition() const;
  void FormShow();
  // Adds dropped paths in one adding update.
  void FormDropFiles(const TStrArray& AFileNames);

  TVRNProgObj* SP() const { return SP_.get(); }
  TFileListView* FileList() const { return lv_files; }
  TSettingsContainerSpr* Options() const { return SC; }
  TSaveSettingsContainerSpr* Storage() const { return SSC; }
  TMorphexObj* Converter() const { return Converter_.get(); }
  QPushButton* ConvertButton() const { return bt_convert; }
  QLabel* FilesLabel() const { return la_files; }

  // Message and question hooks; tests replace them.
  std::function<void(const std::string& ACaption, const std::string& AText)> ShowInfo;
  std::function<int32_t(const std::string& AText)> AskOnlySelected;  // 6 all, 7 selected, 3 cancel
  // Overwrite question of a run; null uses the progress window's.
  std::function<bool(const std::string& ASource, const std::string& ATarget)> AskOverwrite;
  // Opens a converted file: the desktop's opener by default
  // (OpenWithDesktop), which says why it could not.
  std::function<TOpenerFailure(const std::string& APath)> OpenFile;
  // The same in batch mode, where the offscreen platform opens nothing
  // (BatchOpenWithDesktop). Returns why a file could not be handed over, in
  // batch mode's words, empty when it was.
  std::function<std::string(const std::string& APath)> BatchOpenFile;

 protected:
  void showEvent(QShowEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;

 private:
  void BuildForm();
  void BuildOptions();
  void BuildColumns();
  void ConfigureProgramObject();
  void ApplySplitterPosition(int32_t APosition);
  void ApplyPendingSplitterPosition();
  // Input of the window (content, menus, drops) off while a run goes on.
  void SetRunning(bool ARunning);

  std::unique_ptr<TMorphexObj> Converter_;
  TProgFormEvents FormEvents_;
  std::unique_ptr<TVRNProgObj> SP_;
  std::optional<int32_t> PendingSplitterPosition_;
  // The progress window of the run going on; null between runs.
  TFileProcessProgressObjSpr* RunProgress_ = nullptr;
  bool Running_ = false;
  // The window was closed during a run: it closes once the run has stopped.
  bool CloseAfterRun_ = false;
  TFileListView* lv_files = nullptr;
  TSettingsContainerSpr* SC = nullptr;
  TSaveSettingsContainerSpr* SSC = nullptr;
  TCollapsiblePanel* pa_storage = nullptr;
  QSplitter* splitter_files_actions = nullptr;
  QWidget* pa_files = nullptr;
  QWidget* pa_actions = nullptr;
  QLabel* la_files = nullptr;
  QLabel* la_changes = nullptr;
  QLabel* la_link = nullptr;
  QPushButton* bt_addfiles = nullptr;
  QPushButton* bt_searchdir = nullptr;
  QPushButton* bt_removeall = nullptr;
  QPushButton* bt_convert = nullptr;
  QMenu* m_file = nullptr;
  QAction* m_convert = nullptr;
  QAction* m_addfiles = nullptr;
  QAction* m_searchdir = nullptr;
  QAction* m_removeselected = nullptr;
  QAction* m_removenotselected = nullptr;
  QAction* m_removeall = nullptr;
  QAction* m_importfilelist = nullptr;
  QAction* m_exportfilelist = nullptr;
  QAction* m_exit = nullptr;
};
