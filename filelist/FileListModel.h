// TFileListModel: the files of the file list and everything known of them,
// as a table model that works without a window: the items (one record per
// added file or folder, in insertion order), the catalogue of column kinds,
// the shown and offered columns, the per-kind information records, the
// options, the interface texts, adding (single paths, folder searches with
// the finder) and removing.
//
// Owner-data: rowCount() is the count that UpdateItemCount last set, so a
// batch of adds shows up once, at FinishAdding; cell texts are made in data()
// for the asked cell only. Paths are bytes (std::string) as the file system
// gives them.
//
// Duplicates: a Bloom filter answers "certainly new" for most paths; the
// rest are confirmed through an index from path hash to item, so the test
// never walks all items. Removing rebuilds the index (item positions move).
//
// Adding never throws: an entry that is gone, a folder that cannot be read,
// a file the text test cannot read, and anything that is not a regular file
// or a folder, is skipped and its path listed in SkippedPaths (emptied when
// an adding batch begins). Interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/files/KOBFileFilterObjects.h"
#include "components/lists/VirtualListModel.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBHashTables.h"
#include "foundation/platform/DateTime.h"

class TFileFinderObj;
class TFileSearchProgressObj;
class TSysIconsImageList;
struct TSearchRec;

enum TFileListViewColumnType : int32_t {
  flvColNone = 0,
  flvColName = 1,
  flvColExt = 2,
  flvColType = 3,
  flvColSize = 4,
  flvColDate = 5,
  flvColPath = 6,
  flvColFolder = 7,
  flvColNumbering = 8,
  flvColFileCountDirect = 9,
  flvColFolderCountDirect = 10,
  flvColFileCountAll = 11,
  flvColFolderCountAll = 12,
  flvColPathLength = 13,
  flvColFolderLevel = 14,
  flvColFolderDeepness = 15,
  flvColVolumeName = 16,
  flvColDateModified = 17,
  flvColDateAccessed = 18,
  flvColDateCreated = 19,
  flvColTextEncoding = 20,
  flvColTextBOM = 21,
  flvColTextEncodingWithBOM = 22,
  flvColTextLineBreakType = 23,
  flvColTextLineCount = 24,
  flvColTextCharCount = 25,
  flvColTextWordCount = 26,
  flvColImageWidth = 27,
  flvColImageHeight = 28,
  flvColImageAspectRatio = 29,
  flvColImageColorDepth = 30,
  flvColImageResHoriz = 31,
  flvColImageResVert = 32,
  flvColImageImgCount = 33,
  flvColAudioArtist = 34,
  flvColAudioTitle = 35,
  flvColAudioAlbum = 36,
  flvColAudioTrack = 37,
  flvColAudioDiscNumber = 38,
  flvColAudioDuration = 39,
  flvColAudioYear = 40,
  flvColAudioGenre = 41,
  flvColAudioComment = 42,
  flvColAudioSampleRate = 43,
  flvColAudioBitRate = 44,
  flvColAudioChannels = 45,
  flvColVideoWidth = 46,
  flvColVideoHeight = 47,
  flvColVideoAspectRatio = 48,
  flvColVideoDuration = 49,
  flvColVideoFPS = 50,
  flvColVideoBitrate = 51,
  flvColDocumentAuthor = 52,
  flvColDocumentTitle = 53,
  flvColDocumentPageCount = 54,
  flvColAttributeHidden = 55,
  flvColAttributeReadOnly = 56,
  flvColAttributeRating = 57,
  flvColAttributeLink = 58,
  flvColCheckSumMD5 = 59,
  flvColCheckSumCRC32 = 60,
  flvColCheckSumCRC32B = 61,
  flvColCheckSumSHA1 = 62,
  flvColCheckSumSHA2_224 = 63,
  flvColCheckSumSHA2_256 = 64,
  flvColCheckSumSHA2_384 = 65,
  flvColCheckSumSHA2_512 = 66,
  flvColCombinedWidth = 67,
  flvColCombinedHeight = 68,
  flvColCombinedAspectRatio = 69,
  flvColCombinedDuration = 70,
  flvColStatus = 71,
  flvColCustomStr = 72,
  flvColCustomInt = 73,
  flvColCustomDynamicContent = 74,
  flvColMax = 75
};

enum TFileListViewFormatType : int32_t {
  flvFormatDefault, flvFormatShowOption, flvFormatSecToHMS, flvFormatSecToMSorHMS, flvFormatBytesToBestUnit,
  flvFormatFileDate, flvFormatLeadingZeros2, flvFormatLeadingZeros3, flvFormatLeadingZeros4, flvFormatPercentFromInt
};
enum TFileListViewEditType : int32_t { flvEditNone, flvEditText, flvEditDropDown, flvEditDropDownList };

// The reading kinds a catalogue column switches on when shown.
enum TFileListViewReadOut : uint16_t {
  flvReadNone = 0, flvReadFolder = 1, flvReadVolume = 2, flvReadText = 4, flvReadImage = 8, flvReadAudio = 16,
  flvReadVideo = 32, flvReadDocument = 64, flvReadAttributes = 128, flvReadCheckSums = 256
};

struct TFileListViewCatalogueRow {
  TFileListViewColumnType ColumnType;
  const char* Caption;
  int32_t Width;
  TVirtualListViewAlignment Alignment;
  const char* Key;
};
// Kinds 1-71 in kind order, as Create enters them (in kCatalogueOrder).
extern const TFileListViewCatalogueRow kFileListCatalogue[71];
extern const TFileListViewColumnType kCatalogueOrder[71];

struct TFileListViewItem {
  int32_t ID = 0;
  std::string Name;
  std::string Path;
  std::string Extension;
  std::string BaseDir;
  std::string SortText;
  int32_t PathLength = 0;
  int32_t FolderLevel = 0;
  int64_t Size = 0;
  int64_t SortInt = 0;
  TDateTime Date = 0;
  double SortFloat = 0;
  int32_t IconIndex = -1;
  TStrArray CustomStr;
  TInt64Array CustomInt;
  int32_t FolderInfoIndex = -1;
  int32_t VolumeInfoIndex = -1;
  int32_t TextInfoIndex = -1;
  int32_t AudioInfoIndex = -1;
  int32_t VideoInfoIndex = -1;
  int32_t ImageInfoIndex = -1;
  int32_t DocumentInfoIndex = -1;
  int32_t AttributeInfoIndex = -1;
  int32_t CheckSumInfoIndex = -1;
  int32_t Category = 0;
  bool Hidden = false;
  bool ReadOnly = false;
  TDateTime Created = 0;
  TDateTime Accessed = 0;
  TDateTime Modified = 0;
  int32_t Status = 0;
  bool IsFolder = false;
  int32_t SortIndex = 0;
  bool Checked = false;
};
using TFileListViewItems = std::vector<TFileListViewItem>;

struct TFileListViewColumnInfo {
  int32_t ColumnTag = 0;
  TFileListViewColumnType ColumnType = flvColNone;
  std::string Caption;
  int32_t ColumnIndex = 0;
  int32_t DefaultWidth = 0;
  int32_t Width = 0;
  bool DefaultVisible = false;
  bool Visible = false;
  int32_t DefaultPosition = 0;
  int32_t Position = 0;
  TVirtualListViewAlignment Alignment = taLeftJustify;
  TFileListViewFormatType FormatType = flvFormatDefault;
  TFileListViewEditType EditType = flvEditNone;
  TStrArray DropDownItems;
  bool Listed = false;
};
using TFileListViewColumnInfos = std::vector<TFileListViewColumnInfo>;

struct TFileListViewColumnTypeIndexRec {
  TFileListViewColumnType ColumnType = flvColNone;
  int32_t Index = 0;
};
using TFileListViewColumnTypeIndexRecArr = std::vector<TFileListViewColumnTypeIndexRec>;
struct TFileListViewColumnVisInfoRec {
  int32_t Index = 0;
  bool Visible = false;
};
using TFileListViewColumnVisInfoArray = std::vector<TFileListViewColumnVisInfoRec>;

// The information records, filled by the reader threads.
enum TAudioInfoChannels : int32_t { aicMono = 0, aicStereo = 1, aicMultiChannel = 2, aicUnknown = 3 };
struct TFileListViewAudioInfo {
  bool Read = false;
  std::string Artist, Title, Album, Track, DiscNumber, Year, Genre, Comment;
  TAudioInfoChannels Channels = aicUnknown;
  int32_t SampleRate = 0;
  int32_t BitRate = 0;
  double DurationExact = 0;
  std::string FileName;
};
struct TFileListViewVideoInfo {
  bool Read = false;
  int32_t Width = 0, Height = 0;
  double DurationExact = 0, AspectRatioFactor = 0, FramesPerSecond = 0;
  int32_t Bitrate = 0;
  std::string FileName;
};
struct TFileListViewImageInfo {
  bool Read = false;
  int32_t Width = 0, Height = 0;
  double AspectRatioFactor = 0;
  int32_t ColorDepth = 0, ImageCount = 0, ResolutionX = 0, ResolutionY = 0, ResolutionUnit = 0;
  std::string FileName;
};
struct TFileListViewDocumentInfo {
  bool Read = false;
  int32_t PageCount = 0;
  std::string Author, Title, FileName;
};
struct TFileListViewTextInfo {
  bool Read = false;
  int32_t Encoding = 0;
  int32_t LineBreak = 0;
  int32_t Lines = 0, Chars = 0, Words = 0;
  bool BOM = false;
  std::string FileName;
};
struct TFileListViewVolumeInfo {
  bool Read = false;
  std::string FileName;
  std::string VolumeName;
};
struct TFileListViewAttributeInfo {
  bool Read = false;
  std::string Link;
  int32_t Rating = 0;
  std::string FileName;
  int32_t Index = 0;
};
struct TFileListViewCheckSumInfo {
  std::string Sums[8];
};
struct TFileListViewFolderInfo {
  int32_t FileCountAll = 0, FileCountDirect = 0, FolderCountAll = 0, FolderCountDirect = 0, FolderDeepness = 0;
};

struct TFileListViewStrRes {
  std::string StrOk = "OK", StrCancel = "Cancel", StrYes = "Yes", StrNo = "No";
  std::string StrReset = "Reset", StrResetToDefault = "Reset to Default";
  std::string StrAddFilesCaption = "Add Files";
  std::string StrSearchSubfolders = "Search Subfolders", StrSearchFolder = "Search Folder",
              StrAddFilesFromFolder = "Add Files from Folder", StrAddFiles = "Add Files";
  std::string StrError = "Error", StrNote = "Note", StrDirectoryNotFound = "Directory not found.";
  std::string StrCurrentFile = "Current File", StrCurrentFolder = "Current Folder",
              StrSearchedFiles = "Searched Files", StrSearchedFolders = "Searched Folders", StrFound = "Found",
              StrLastFound = "Last Found";
  std::string StrOpen = "Open", StrOpenContainingFolder = "Open containing Folder",
              StrCopyToClipboard = "Copy to Clipboard", StrProperties = "Properties";
  std::string StrRemoveAll = "Remove all", StrRemoveSelected = "Remove selected",
              StrRemoveNotSelected = "Remove not selected", StrRemoveNonexistent = "Remove nonexistent Files",
              StrRemoveWithStatus = "Remove Files with Status", StrRemoveWithOtherStatus = "Remove Files with not Status";
  std::string StrImportFileList = "Import File List", StrExportFileList = "Export File List";
  std::string StrFileList, StrFileLists, StrTextFile, StrTextFiles, StrAllFiles;
  std::string StrFilter, StrName, StrExtension, StrFormat, StrOptions, StrMatchCase, StrInterpretAsRegEx,
      StrFilterHint, StrIncludeHidden, StrFilterOnlySearch, StrFilterAlsoSingleFiles, StrOnlyTextFiles;
  std::string StrUpdateAfterFilterChange = "Update File List after Filter Change", StrAlways = "Always",
              StrAsk = "Ask", StrNever = "Never", StrUpdate = "Update", StrSettings = "Settings",
              StrApplication = "Application";
  std::string StrFilterChanged, StrRemoveThoseFiles;
  std::string StrColumn, StrColumns = "Columns", StrCategory;
  std::string StrColors;
  std::string CategoryNames[13];
  std::string CategoryNamesPlural[13];
};

// The display options the column texts read (set once at creation).
struct TFileListViewExportFormatInfo {
  int32_t FolderColumnLevel = -1;
  bool EncodingWithBOM = false;
  int32_t ImageAspectRatioMode = 0;
  bool ColorDepthWithUnit = false;
  int32_t ColorDepthFormat = 0;
  bool ResolutionXWithUnit = false, ResolutionYWithUnit = false;
  int32_t ResolutionXFormat = 0, ResolutionYFormat = 0;
  bool SampleRateWithUnit = true, BitRateWithUnit = true, TrackOnlyNumber = false, AudioDurationWithMs = false;
  int32_t VideoAspectRatioMode = 0;
  bool VideoDurationWithMs = false, VideoBitRateWithUnit = false;
  int32_t CombinedAspectRatioMode = 0;
  bool CombinedDurationWithMs = false;
};

// The nine reading flags as the form set them.
struct TFileListViewReadOutFlags {
  bool Text = false, Image = false, Volume = false, Audio = false, Video = false, Document = false,
       CheckSums = false, Attributes = false, FolderInfo = true;
};

inline constexpr int32_t kDuplicateFilterInitialSize = 4027;
inline constexpr int32_t kDuplicateFilterInitialLimit = 3500;

class TFileListModel : public QAbstractTableModel {
 public:
  // AOwner: the parent of the search progress window (the list's widget);
  // null runs searches without a progress window's owner.
  explicit TFileListModel(QObject* AParent = nullptr);
  ~TFileListModel() override;

  // ---- QAbstractTableModel
  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

  // ---- Items and accessors
  const TFileListViewItems& Items() const { return Items_; }
  TFileListViewItem* Item(int32_t AIndex) { return IsValidIndex(AIndex) ? &Items_[AIndex] : nullptr; }
  int32_t GetFileCount() const { return static_cast<int32_t>(Items_.size()); }
  bool IsValidIndex(int32_t AIndex) const { return AIndex >= 0 && AIndex < GetFileCount(); }
  std::string GetFilePath(int32_t AIndex) const;
  std::string GetBaseDir(int32_t AIndex) const;
  bool SetFileStatus(int32_t AIndex, int32_t AStatus);
  std::string GetStatusText(int32_t AStatus) const;
  std::string GetCategoryName(int32_t ACategory, bool APlural) const;
  bool RefreshTextInfo(int32_t AIndex);
  bool RefreshFileSize(int32_t AIndex);
  // The folder holding the item (a folder item's parent), no trailing "/".
  std::string GetItemFolder(int32_t AIndex) const;
  void ClearItemsAndColumns();
  // The owner calls it after applying its form values.
  void Loaded();

  // ---- Catalogue and columns
  static std::string ColumnIDToKey(int32_t AColumnType, int32_t AIndex);
  static bool KeyToColumnID(const std::string& AKey, int32_t& AColumnType, int32_t& AIndex);
  const TFileListViewColumnInfos& ColumnInfos() const { return ColumnInfos_; }
  const TIntArray& ShownColumns() const { return ShownColumns_; }
  const TIntArray& ColumnOrder() const { return ColumnOrder_; }
  int32_t FindColumnInfo(TFileListViewColumnType AColumnType, int32_t AIndex, bool ACreate);
  int32_t SetColumnInfo(TFileListViewColumnType AColumnType, int32_t AIndex, const std::string& ACaption,
                        int32_t AWidth, int32_t ATag, TVirtualListViewAlignment AAlignment,
                        TFileListViewEditType AEditType, TFileListViewFormatType AFormatType,
                        const TStrArray& ADropDownItems, bool AListed, bool AVisible);
  int32_t GetColumnInfo(TFileListViewColumnType AColumnType, int32_t AIndex, std::string& ACaption,
                        int32_t& AWidth, int32_t& ATag, TVirtualListViewAlignment& AAlignment,
                        TFileListViewEditType& AEditType, TFileListViewFormatType& AFormatType) const;
  int32_t AddColumn(TFileListViewColumnType AColumnType, bool AVisible, int32_t AWidth);
  int32_t AddColumnEx(TFileListViewColumnType AColumnType, int32_t AIndex, const std::string& ACaption,
                      int32_t AWidth, int32_t ATag, TVirtualListViewAlignment AAlignment,
                      TFileListViewEditType AEditType, TFileListViewFormatType AFormatType,
                      const TStrArray& ADropDownItems, bool AListed, bool AVisible);
  void SetShownColumnTypes(const std::vector<TFileListViewColumnType>& ATypes);
  void SetShownColumnTypesN(int32_t A1, int32_t A2 = 0, int32_t A3 = 0, int32_t A4 = 0, int32_t A5 = 0,
                            int32_t A6 = 0, int32_t A7 = 0, int32_t A8 = 0, int32_t A9 = 0);
  bool GetShownColumnType(int32_t APosition, int32_t& AColumnType, int32_t& AIndex) const;
  bool IsColumnShown(TFileListViewColumnType AColumnType) const;
  void RebuildColumns(bool ACaptions, bool AWidths, bool AAlignment);
  // The widths of the list-view columns as RebuildColumns gives them (the
  // stored widths, or shares of the list width with ColumnAutoSize).
  std::vector<int32_t> ColumnPixelWidths() const;
  // The view's current column widths, for SyncColumnWidths.
  std::function<std::vector<int32_t>()> ViewColumnWidths;
  // Called after RebuildColumns so that the view applies widths and
  // alignment (the model has no header of its own).
  std::function<void(bool AWidths)> OnColumnsRebuilt;
  void SyncColumnWidths();
  void SyncVisibleFlags();
  TFileListViewColumnVisInfoArray GetDefaultColumnLayout() const;
  TFileListViewColumnVisInfoArray GetCurrentColumnLayout() const;
  void ApplyColumnLayout(bool ARebuild, bool AUpdateReadOut, const TFileListViewColumnVisInfoArray& ALayout);
  void SetColumnCaption(TFileListViewColumnType AColumnType, int32_t AIndex, const std::string& ACaption);
  void SetColumnCaptionByType(TFileListViewColumnType AColumnType, const std::string& ACaption) {
    SetColumnCaption(AColumnType, 0, ACaption);
  }
  int32_t CustomStrColumnCount() const { return CustomStrColumnCount_; }
  int32_t CustomIntColumnCount() const { return CustomIntColumnCount_; }
  void SetCustomStrColumnCount(int32_t ACount);
  void SetCustomIntColumnCount(int32_t ACount);
  void UpdateReadOutFromColumns();
  void RegisterMissingFolderInfos();
  std::string GetColumnCategoryText(TFileListViewColumnType AColumnType) const;
  std::function<std::string(int32_t AColumnType)> ColumnCategoryTextFunc;
  bool ColumnAutoSize() const { return ColumnAutoSize_; }
  void SetColumnAutoSize(bool AValue);
  // The list's client width in pixels (the view keeps it current).
  int32_t ListWidth() const { return ListWidth_; }
  void SetListWidth(int32_t AValue);
  bool LanguageUpdate = false;
  TFileListViewReadOutFlags DesignReadOut;

  // ---- Reading flags (readers start when they join; stored now)
  bool ReadOutTextInfo() const { return ReadOut_.Text; }
  void SetReadOutTextInfo(bool AValue) { ReadOut_.Text = AValue; }
  bool ReadOutImageInfo() const { return ReadOut_.Image; }
  void SetReadOutImageInfo(bool AValue) { ReadOut_.Image = AValue; }
  bool ReadOutVolumeInfo() const { return ReadOut_.Volume; }
  void SetReadOutVolumeInfo(bool AValue) { ReadOut_.Volume = AValue; }
  bool ReadOutAudioInfo() const { return ReadOut_.Audio; }
  void SetReadOutAudioInfo(bool AValue) { ReadOut_.Audio = AValue; }
  bool ReadOutVideoInfo() const { return ReadOut_.Video; }
  void SetReadOutVideoInfo(bool AValue) { ReadOut_.Video = AValue; }
  bool ReadOutDocumentInfo() const { return ReadOut_.Document; }
  void SetReadOutDocumentInfo(bool AValue) { ReadOut_.Document = AValue; }
  bool ReadOutCheckSums() const { return ReadOut_.CheckSums; }
  void SetReadOutCheckSums(bool AValue) { ReadOut_.CheckSums = AValue; }
  bool ReadOutAttributes() const { return ReadOut_.Attributes; }
  void SetReadOutAttributes(bool AValue) { ReadOut_.Attributes = AValue; }
  bool ReadOutFolderInfo() const { return ReadOut_.FolderInfo; }
  void SetReadOutFolderInfo(bool AValue);

  // ---- Adding
  void AddPath(const std::string& APath, bool AFinishAdding);
  void AddFolder(const std::string& APath);
  void SearchFolder(const std::string& APath, bool ASearchSubDirs, bool AFinishAdding);
  void AddFilesAndFolders(const TStrArray& AFiles, const TStrArray& AFolders, bool AFinishAdding);
  void AddPaths(const TStrArray& APaths, bool AFinishAdding);
  void AddFileList(const TStrArray& AFiles, bool AFinishAdding);
  void BeginAddingUpdate();
  void EndAddingUpdate();
  bool AddingUpdate() const { return AddingUpdate_; }
  void FinishAdding();
  void UpdateItemCount();
  void StartReaderThreads();
  bool IsDuplicate(const std::string& APath) const;
  bool SearchRunning() const { return SearchRunning_; }
  const std::string& CurrentSearchFolder() const { return CurrentSearchFolder_; }
  TFileSearchProgressObj* SearchProgress() const { return SearchProgress_; }
  // The progress window's owner (the list's widget).
  QPointer<QObject> ProgressOwner;
  const TBloomFilter& DuplicateFilter() const { return DuplicateFilter_; }
  int32_t DuplicateFilterLimit() const { return DuplicateFilterLimit_; }
  TIntArray RecentlyAddedItems;
  // Paths skipped as unreadable, gone or of another kind, since the last
  // adding batch began (the finder's skips included).
  TStrArray SkippedPaths;

  int32_t RegisterAudioInfo(const std::string& AFileName);
  int32_t RegisterVideoInfo(const std::string& AFileName);
  int32_t RegisterImageInfo(const std::string& AFileName);
  int32_t RegisterDocumentInfo(const std::string& AFileName);
  int32_t RegisterAttributeInfo(const std::string& AFileName);
  int32_t RegisterTextInfo(const std::string& AFileName);
  int32_t RegisterVolumeInfo(const std::string& AFileName);
  int32_t RegisterFolderInfo(int32_t AFileCountAll, int32_t AFileCountDirect, int32_t AFolderCountAll,
                             int32_t AFolderCountDirect, int32_t AFolderDeepness);

  std::vector<TFileListViewFolderInfo> FolderInfos;
  std::vector<TFileListViewVolumeInfo> VolumeInfos;
  std::vector<TFileListViewTextInfo> TextInfos;
  std::vector<TFileListViewAudioInfo> AudioInfos;
  std::vector<TFileListViewVideoInfo> VideoInfos;
  std::vector<TFileListViewImageInfo> ImageInfos;
  std::vector<TFileListViewDocumentInfo> DocumentInfos;
  std::vector<TFileListViewAttributeInfo> AttributeInfos;
  std::vector<TFileListViewCheckSumInfo> CheckSumInfos;

  // ---- Removing (ASelected: the selection state per row)
  void RemoveAll();
  void RemoveSelectedItems(const std::vector<bool>& ASelected, bool AInvert);
  void RemoveNonexistent();
  void RemoveByStatus(int32_t AStatus, bool AEqual);
  TStrArray FilesRemoved;

  // ---- Cell texts
  std::string CellText(int32_t AItemIndex, int32_t AShownColumn) const;
  std::string SizeText(int64_t ASize) const;
  std::string DateText(TDateTime AValue) const;

  void ResetToDefaults();

  // ---- Options (the defaults are Create's)
  bool AddFiles = true;
  bool AddFolders = false;
  bool AddFilesFromFolders = true;
  bool AddHiddenFiles = false;
  bool AddOnlyTextFiles = false;
  bool AddOnlyTextFilesDefault = false;
  bool ApplyFilterForSingleFiles = false;
  bool SearchSubDirectories = true;
  bool SaveBaseDir = false;
  bool AllowDublicates = true;
  bool AllowItemRearranging = true;
  bool AllowSortingColumnHeaders = true;
  bool AllowDelKey = true;
  bool AllowColumnCustomization = false;
  bool AllowFileListExport = true;
  bool AllowFileListImport = true;
  TAlwaysNeverAskOption UpdateFileListAfterFilterChange = anaOptAsk;
  bool OpenFileOnDoubleClick = true;
  bool ShowFileIcons = true;
  bool ShowFileSearchProgressDialog = true;
  bool ShowStandardPopUpMenu = false;
  bool ShowPopUpMenuFileAddingOptions = true;
  bool ShowPopUpMenuOpenFile = true;
  bool ShowFilterOptOnlyTextFiles = false;
  bool SortStable = true;
  TSizeType FileSizeType = sizeTypeBestUnit;
  int32_t FileSizeDecimalPlaces = 3;
  bool FileSizeIncludeUnit = true;
  std::string DateFormat;
  bool CollectFilesRemoved = false;
  TFileListViewColumnTypeIndexRecArr ExportColumns;
  std::string FileListExportExt = "filelist";
  bool ReadOutDates = false;
  bool Checkboxes = false;
  bool FilterOn = false;
  std::string InitialDirSearch;
  TFileListViewExportFormatInfo ExportFormat;
  // Names and paths shown as left-to-right runs (the view sets it while its
  // layout is right to left).
  bool IsolateLeftToRightTexts = false;
  TFileListViewStrRes StrRes;
  TStrArray StatusTexts;
  TFileExtensionFilterObj FileExtensionFilter{"", ""};
  TFileNameFilterObj FileNameFilter{"", true, false};
  TSysIconsImageList* IconList() const { return IconList_.get(); }

  // ---- Events (sender first)
  std::function<void(TFileListModel* ASender, const std::string& AFileName, int32_t AExpectedIndex,
                     bool AIsFolder, bool& ACanAdd)>
      OnCanAdd;
  std::function<void(TFileListModel* ASender, const TIntArray& ARecentlyAddedItems)> OnAddingDone;
  std::function<void(TFileListModel* ASender, int32_t AIndex, int32_t AID, bool& ACanDelete)> OnDeleteItem;
  std::function<void(TFileListModel* ASender)> OnDeletionDone;
  std::function<void(TFileListModel* ASender, int32_t AIndex, const std::string& AFileName, int32_t& AID,
                     TStrArray& ACustomStrColumns, TInt64Array& ACustomIntColumns)>
      OnFetchCustomColumnContent;
  std::function<void(TFileListModel* ASender, int32_t AIndex, int32_t AFetchID, const std::string& AFileName,
                     int32_t& AID, std::string& AContent)>
      OnFetchDynamicColumnContent;
  // The import of file-list files joins later; until then such a file is
  // added as any other file.
  std::function<void(const std::string& APath)> ImportFileList;

 private:
  void BuildCatalogue();
  void SearchFileFound(TFileFinderObj* AFinder, const std::string& APath, const TSearchRec& ARec, bool AIsFolder);
  void SearchProgressUpdate(TFileFinderObj* AFinder, const std::string& AFolder);
  // The tests of a single path or a found entry, then the item. True when
  // appended.
  bool AddEntry(const std::string& APath, const TSearchRec& ARec, bool AIsFolder, bool AFound);
  void AppendItem(const std::string& APath, const TSearchRec& ARec, bool AIsFolder);
  void UpdateDuplicateFilter(const std::string& APath);
  void RebuildPathIndex();
  void RemovalDone();
  void ClearInfoArrays();
  template <typename TTest>
  void RemoveWhere(TTest ATest);

  TFileListViewItems Items_;
  int32_t RowCount_ = 0;
  TFileListViewColumnInfos ColumnInfos_;
  TIntArray ShownColumns_;
  TIntArray ColumnOrder_;
  int32_t ViewColumnCount_ = 0;
  int32_t CustomStrColumnCount_ = 0;
  int32_t CustomIntColumnCount_ = 0;
  bool ColumnAutoSize_ = false;
  int32_t ListWidth_ = 0;
  TFileListViewReadOutFlags ReadOut_;
  TBloomFilter DuplicateFilter_{kDuplicateFilterInitialSize};
  int32_t DuplicateFilterLimit_ = kDuplicateFilterInitialLimit;
  // Path hash -> item index, for the exact confirmation of the duplicate test.
  std::unordered_multimap<uint64_t, int32_t> PathIndex_;
  bool SearchRunning_ = false;
  std::string CurrentSearchFolder_;
  bool AddingUpdate_ = false;
  // An adding batch is open from its first add until FinishAdding.
  bool BatchOpen_ = false;
  TFileSearchProgressObj* SearchProgress_ = nullptr;  // child of ProgressOwner
  bool ProgressShown_ = false;
  std::unique_ptr<TSysIconsImageList> IconList_;
  // Category by extension, looked up once per extension.
  std::unordered_map<std::string, int32_t> CategoryCache_;
};

// The locale's short date and long time in FormatDateTime's letters, with
// day, month and year widened to two and four digits.
std::string DefaultFileListDateFormat();
// A Qt date (ATime false) or time pattern in FormatDateTime's letters; names
// of months become numbers, names of days, day halves and zones are dropped.
std::string QtDateTimePatternToFormat(const QString& APattern, bool ATime);
// The fix-ups applied to a date format (first occurrences only).
std::string FixFileListDateFormat(std::string AFormat);
