// Tprog: the main window. The file list on the left; on the right the
// options panel ("linebreaks" and "encoding" tabs), the storage panel in a
// collapsible frame and the Convert button; a splitter between. Convert runs
// the listed files through the one conversion run with the progress window
// and stores each file's status in the list. The window owns the engine.
//
// Not built yet (seams): settings files and the settings object's saved
// components, menus of the program object, tray and geometry, splash, info
// window, reader threads of the list.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>

#include "foundation/basic/KOBBasic.h"
#include "texts/SprConsts.h"

class QAction;
class QLabel;
class QPushButton;
class QSplitter;
class TCollapsiblePanel;
class TFileListView;
class TMorphexObj;
class TSaveSettingsContainerSpr;
class TSettingsContainerSpr;
struct TConversionReport;

class Tprog : public QMainWindow {
 public:
  explicit Tprog(QWidget* AParent = nullptr);
  ~Tprog() override;

  // The rest of the start-up outside batch mode: the language's captions,
  // the files and folders of the command line. True: run the event loop.
  bool Init(TLanguageID ALanguage, const TStrArray& AFiles, const TStrArray& AFolders);

  void SetLanguage(TLanguageID ALanguage);
  void RefreshFileCount();
  // The Convert command (button and menu item).
  void ConvertClick();
  // Converts all or only the selected items; with the progress window.
  TConversionReport ConvertFiles(bool AShowProgress, bool AOnlySelected);
  void ApplyConverterSettings();
  // The splitter's left edge from a stored ratio_horizontal value.
  void WindowSizeLoad(int32_t ARatioHorizontal);
  int32_t SplitterPosition() const;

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
  // Opens a converted file; the desktop's handler by default.
  std::function<void(const std::string& APath)> OpenFile;

 private:
  void BuildForm();
  void BuildOptions();
  void BuildColumns();

  std::unique_ptr<TMorphexObj> Converter_;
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
  TLanguageID Language_ = kLanguageEnglish;
};
