// SaveSettingsContainer: the storage panel, in which the user says where and
// under which name each converted file is stored: a folder, a name pattern
// and a format (editable combo boxes that take the keep marker and the
// placeholders of KOBFileNameCreator), overwriting the source or saving a new
// file, and three options. It turns a source path into the target path for
// the conversion run, the file list's target-name column and the batch mode,
// and keeps its values in a settings section.
//
// Values and events: ValFolder, ValName and ValFormat change only through
// their setters, LoadFromINI and the user's typing or choosing; the program's
// own writes into the combo boxes (setters, lists of a storage profile,
// translations) run with the Updating flag set and reach neither the values
// nor OnChange. OnChange follows every change the user makes.
//
// Targets: GetTargetFileName gives false for a path that cannot be written
// as it stands (relative, a keep marker left, no file name) before any folder
// is created, and for a folder that is missing and cannot be created.
//
// Ownership: a QWidget whose controls are its Qt children; it owns its
// target-name builder. The panel itself never takes the focus. Right to left
// by setLayoutDirection. Interface thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QToolButton;
class TCheckBoxML;
class TDocINI;
class TFileNameCreatorObj;
struct TFolderCopy;
struct TFolderFailure;
struct TSafeWriteFolder;
class TRadioButtonML;
class TRunFolders;

enum TSaveSettingsContainerStorageProfile : int32_t {
  spCustom = 0,
  spImgDefFromFile = 1,
  spImgDefNew = 2,
  spImgAllFromFile = 3,
  spImgAllNew = 4,
  spTextDefFromFile = 5,
  spTextDefNew = 6,
  spTextAndImgDefFromFile = 7,
  spTextAndImgDefNew = 8
};

class TSaveSettingsContainer : public QWidget {
 public:
  explicit TSaveSettingsContainer(QWidget* AParent = nullptr);
  ~TSaveSettingsContainer() override;

  // Patterns; a setter that gets a different value stores it and shows it in
  // its combo box (ValFormat is stored as given, not cut).
  const std::string& ValFolder() const { return ValFolder_; }
  void SetValFolder(const std::string& AValue);
  const std::string& ValName() const { return ValName_; }
  void SetValName(const std::string& AValue);
  const std::string& ValFormat() const { return ValFormat_; }
  void SetValFormat(const std::string& AValue);

  // Options shown in the radio buttons and check boxes.
  bool OptOverwriteFile() const { return OptOverwriteFile_; }
  void SetOptOverwriteFile(bool AValue);
  bool OptDeleteOriginalFile() const { return OptDeleteOriginalFile_; }
  void SetOptDeleteOriginalFile(bool AValue);
  bool OptOpenFileAfterCreating() const { return OptOpenFileAfterCreating_; }
  void SetOptOpenFileAfterCreating(bool AValue);
  bool OptSaveOnlyInCaseOfChange() const { return OptSaveOnlyInCaseOfChange_; }
  void SetOptSaveOnlyInCaseOfChange(bool AValue);

  // Handed to the builder for each file.
  bool OptKeepSubDirs = false;
  std::string FileInfoBaseDir;
  int32_t FileInfoFileNumber = 1;
  int32_t FileInfoFileCount = 1;

  // True: the format box takes typed text; false: only its list.
  bool AllowCustomFormat() const { return AllowCustomFormat_; }
  void SetAllowCustomFormat(bool AValue);
  bool ShowOverwriteFile() const { return ShowOverwriteFile_; }
  void SetShowOverwriteFile(bool AValue);
  bool ShowDeleteOriginalFile() const { return ShowDeleteOriginalFile_; }
  void SetShowDeleteOriginalFile(bool AValue);
  bool ShowOpenFileAfterCreating() const { return ShowOpenFileAfterCreating_; }
  void SetShowOpenFileAfterCreating(bool AValue);
  bool ShowSaveOnlyInCaseOfChange() const { return ShowSaveOnlyInCaseOfChange_; }
  void SetShowSaveOnlyInCaseOfChange(bool AValue);

  // Used at the next spacing update.
  int32_t VerticalControlDistanceSmall = 3;
  int32_t VerticalControlDistanceLarge = 8;
  bool CreateFolderIfNotExists = true;
  // The values of ResetToDefaults.
  bool DefaultOptOverwriteFile = false;
  bool DefaultOptDeleteOriginalFile = false;
  bool DefaultOptOpenFileAfterCreating = false;
  bool DefaultOptSaveOnlyInCaseOfChange = false;

  // Fills the three lists for a kind of use; spCustom keeps them as they are.
  TSaveSettingsContainerStorageProfile StorageProfile() const { return StorageProfile_; }
  void SetStorageProfile(TSaveSettingsContainerStorageProfile AValue);

  const std::string& CaptionFolder() const { return CaptionFolder_; }
  void SetCaptionFolder(const std::string& AValue);
  const std::string& CaptionName() const { return CaptionName_; }
  void SetCaptionName(const std::string& AValue);
  const std::string& CaptionFormat() const { return CaptionFormat_; }
  void SetCaptionFormat(const std::string& AValue);

  // After every change the user makes in the panel.
  std::function<void(TSaveSettingsContainer*)> OnChange;

  // The target path of ASourceFile. With "Overwrite File" shown and chosen
  // the source itself, whose folder is then always prepared; otherwise the
  // builder's path, whose folder is prepared when APrepareFolder: a folder
  // made there for one of the source's folders that the builder kept
  // (OptKeepSubDirs) is a copy of it, with its bits within the umask and
  // its ACL (MakeFoldersForWrite with a TFolderCopy). False for a path that cannot
  // be written as it stands (nothing is created then) or a folder that
  // cannot be prepared; AWhy (when given) then gets what the failing call
  // said. AFolder (when given) gets the folders the write goes into
  // (TSafeWriteTarget::Folder): the save folder as named (none for
  // "Overwrite File": the source's own folder is the user's naming), and
  // the folder prepared, whose folders below the save folder are prepared
  // under their rule (TSafeWriteFolder).
  bool GetTargetFileName(const std::string& ASourceFile, std::string& ATargetFile, bool APrepareFolder,
                         TFolderFailure* AWhy = nullptr, TSafeWriteFolder* AFolder = nullptr);
  // True when CreateFolderIfNotExists is off, or when the folder of the
  // absolute path ATargetFile exists as a folder afterwards (missing folders
  // are created, following links on the way only under the link rule of
  // SafeFile.h). A relative path gives false and creates nothing.
  bool PrepareTargetFolder(const std::string& ATargetFile);
  // Between these, the folders PrepareTargetFolder made or reached are held
  // (TRunFolders): the next targets in one of them are not prepared again
  // (a run over many files in one folder), and every later target reaching
  // one of their names goes into that very folder or fails.
  void BeginTargetRun();
  void EndTargetRun();
  // Sets the patterns from a path: folder, name and extension when it has a
  // folder and an extension (the root "/" for "/a.txt"); only name and
  // extension when it has just an extension. False (nothing changed)
  // otherwise.
  bool SetValuesFromPath(const std::string& APath);

  // Patterns, then each shown option.
  void SaveToConfig(TDocINI& AConfig, const std::string& ASection) const;
  // Each pattern whose key exists, each shown option whose key exists ("1"
  // is true, anything else false). Virtual: the language layer translates.
  virtual void LoadFromINI(const TDocINI& AConfig, const std::string& ASection);
  // Each shown option to its default; the patterns stay.
  virtual void ResetToDefaults();

  void UpdateHorizontalSpacing();
  void UpdateVerticalSpacing();

  // The builder (tests replace its clock).
  TFileNameCreatorObj& FileNameCreator() { return *Creator_; }

  // The controls, for the language layer and for tests.
  TRadioButtonML* RadioOverwrite() const { return RadioOverwrite_; }
  TRadioButtonML* RadioNewFile() const { return RadioNewFile_; }
  QComboBox* ComboFolder() const { return ComboFolder_; }
  QComboBox* ComboName() const { return ComboName_; }
  QComboBox* ComboFormat() const { return ComboFormat_; }
  QToolButton* FolderButton() const { return FolderButton_; }
  QLabel* LabelFolder() const { return LabelFolder_; }
  QLabel* LabelName() const { return LabelName_; }
  QLabel* LabelFormat() const { return LabelFormat_; }
  TCheckBoxML* CheckSaveOnlyInCaseOfChange() const { return CheckSaveOnlyInCaseOfChange_; }
  TCheckBoxML* CheckDeleteOriginalFile() const { return CheckDeleteOriginalFile_; }
  TCheckBoxML* CheckOpenFileAfterCreating() const { return CheckOpenFileAfterCreating_; }

 protected:
  void changeEvent(QEvent* AEvent) override;
  // Shows AText in ACombo without it counting as the user's change.
  void ShowComboText(QComboBox* ACombo, const std::string& AText);
  // Fills the builder from the panel's values.
  void PrepareFileNameCreator();
  // The format value of a format box text: before the first " - ", trimmed.
  static std::string FormatFromComboText(const std::string& AText);
  void Changed();

  // Set while the program writes into the controls.
  bool Updating = false;

 private:
  void BuildControls();
  void ComboTextChanged(QComboBox* ACombo);
  QWidget* MakeRow(QLabel*& ALabel, QComboBox*& ACombo, QHBoxLayout*& ALayout);
  void FillList(QComboBox* ACombo, const char* const* AItems, size_t ACount, int ASelect);
  bool PrepareTargetFolder(const std::string& ATargetFile, const TFolderCopy& ACopy, TFolderFailure* AWhy,
                           TSafeWriteFolder* AFolder = nullptr);

  std::shared_ptr<TRunFolders> RunFolders_;  // during a target run
  std::string ValFolder_ = "<keep>";
  std::string ValName_ = "%name%-1";
  std::string ValFormat_ = "<keep>";
  bool OptOverwriteFile_ = false;
  bool OptDeleteOriginalFile_ = false;
  bool OptOpenFileAfterCreating_ = false;
  bool OptSaveOnlyInCaseOfChange_ = false;
  bool AllowCustomFormat_ = true;
  bool ShowOverwriteFile_ = true;
  bool ShowDeleteOriginalFile_ = true;
  bool ShowOpenFileAfterCreating_ = true;
  bool ShowSaveOnlyInCaseOfChange_ = true;
  TSaveSettingsContainerStorageProfile StorageProfile_ = spCustom;
  std::string CaptionFolder_ = "Folder:";
  std::string CaptionName_ = "Name:";
  std::string CaptionFormat_ = "Format:";
  // The reading direction the rows were last laid out for.
  bool Mirrored_ = false;

  std::unique_ptr<TFileNameCreatorObj> Creator_;
  TRadioButtonML* RadioOverwrite_ = nullptr;
  TRadioButtonML* RadioNewFile_ = nullptr;
  QWidget* RowFolder_ = nullptr;
  QWidget* RowName_ = nullptr;
  QWidget* RowFormat_ = nullptr;
  QHBoxLayout* RowFolderLayout_ = nullptr;
  QHBoxLayout* RowNameLayout_ = nullptr;
  QHBoxLayout* RowFormatLayout_ = nullptr;
  QLabel* LabelFolder_ = nullptr;
  QLabel* LabelName_ = nullptr;
  QLabel* LabelFormat_ = nullptr;
  QComboBox* ComboFolder_ = nullptr;
  QComboBox* ComboName_ = nullptr;
  QComboBox* ComboFormat_ = nullptr;
  QToolButton* FolderButton_ = nullptr;
  TCheckBoxML* CheckSaveOnlyInCaseOfChange_ = nullptr;
  TCheckBoxML* CheckDeleteOriginalFile_ = nullptr;
  TCheckBoxML* CheckOpenFileAfterCreating_ = nullptr;
};
