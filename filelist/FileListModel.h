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
// Rows and items: row r shows item ItemOfRow(r), which is r itself unless
// FilterOn (then FilteredIndexes[r]); every row-based command maps through
// that one function. Removing announces the removed rows, sorting and
// rearranging a new row order (layout change), never a model reset.
//
// File-list files: export writes one path per line (UTF-8, CR LF) through the
// safe writer and leaves out paths holding CR or LF (the result is then
// false); import reads any detected encoding, takes relative lines relative
// to the file list's own folder, and remembers the file identities of the
// lists it is reading so that lists naming themselves or each other end. A
// list that belongs to neither the user nor root (the owner of the file as
// opened), or is larger than kMaxFileListSize, is not read; one met while
// adding is named in UnreadFileLists and goes on as any file (a run does
// not convert it; see ConversionRun). A settings file of another user
// listed while adding is named in OtherUsersSettingsFiles, as a run does
// not convert it either. A
// line of a list in an encoding of bytes names the file of its own bytes
// (as given, then trimmed), and only where those name nothing what the
// detected encoding reads; a line of UTF-16 or UTF-32 units names what its
// units read, and nothing where one of them is no character; a list in an
// encoding that carries state from byte to byte (UTF-7) is read as its
// decoded lines. Every byte order mark the detection knows is left out. A
// line adds at most the file it names: a reading that names a folder or
// nothing (missing, a link to nowhere, a NUL in it, a name in it too long
// for any name) is passed over for the next, and a line that names nothing
// in every reading is not listed in SkippedPaths, but where it holds CR or
// LF it is cut at CR LF, LF and CR and each part read as a line. No line
// starts a folder search.
//
// Adding never throws: an entry that is gone, a folder that cannot be read
// and a file the text test cannot read are skipped and their paths listed in
// SkippedPaths with what the failing call said (emptied when an adding batch
// begins); anything that is not a regular file or a folder is passed over
// unopened. A folder to search or list behind a link the link rule refuses
// is neither searched nor made an item, and is named in RefusedFolders. A
// path named behind such a link (whatever lies behind it: a file, a folder,
// a FIFO or nothing), also one that the text test's open finds behind one
// (a link swapped in since the path was looked at: what the path is at the
// open decides), and a link of a searched folder that the rule refuses, is
// listed as a file (its conversion fails and names the link), but nothing
// of it is looked at: no size, dates or attributes, no reader of its
// content, no text test of the filters.
// Interface thread only; the information columns are read by reader threads the model owns
// (FileListReaderThreads.h), whose results reach the records only through
// queued hand-overs on this thread.
#pragma once

#include <sys/types.h>

#include <QAbstractTableModel>
#include <QPointer>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/files/KOBFileFilterObjects.h"
#include "components/files/KOBFileFinderObjects.h"
#include "components/lists/VirtualListModel.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBHashTables.h"
#include "fileinfo/audio/KOBAudioInfoConsts.h"
#include "foundation/platform/DateTime.h"

class TDocINI;
class TFileFinderObj;
#include "components/storage/KOBProgressDialogs.h"
class TSysIconsImageList;
struct TSearchRec;
class TFileListReaderThread;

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
  // The folder whose search found the item ("" when it was added by name),
  // noted whatever SaveBaseDir says: a link converted in place must lead
  // inside it.
  std::string SearchedFolder;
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
  // Behind a link the link rule refuses: nothing of the file is known (no
  // size, dates or attributes are shown) and nothing reads it.
  bool Unread = false;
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

// One test of the column-value view filter: the value of column ColumnType
// against FilterText by MatchMode (0 equal, 1 contains, 2 begins with, 3 the
// regular expression matches the whole value); non-zero Disabled skips it.
struct TFileListViewFilterRec {
  int32_t ColumnType = 0;
  int32_t Unused1 = 0;
  std::string FilterText;
  int32_t Unused2 = 0;
  int32_t MatchMode = 0;
  bool IgnoreCase = false;
  int32_t Disabled = 0;
};
using TFileListViewFilterArray = std::vector<TFileListViewFilterRec>;

// A caller's own popup entry: above (Position 0) or below (1) the standard
// ones; TextNumber above 0 takes the caption from the interface texts.
struct TFileListViewPopUpCustomItemRec {
  int32_t ID = 0;
  std::string Caption;
  int32_t TextNumber = 0;
  int32_t Position = 0;
  bool NeedsSelection = false;
  bool NeedsItems = false;
};
using TFileListViewPopUpCustomItemArray = std::vector<TFileListViewPopUpCustomItemRec>;

// The information records, filled by the reader threads.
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
  // The list's refresh stamp when the file was last read again in place;
  // a thread's result read before it is stale.
  uint64_t RefreshStamp = 0;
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
  // As in TFileListViewTextInfo: digests read before it are stale.
  uint64_t RefreshStamp = 0;
};
struct TFileListViewFolderInfo {
  int32_t FileCountAll = 0, FileCountDirect = 0, FolderCountAll = 0, FolderCountDirect = 0, FolderDeepness = 0;
};

// ---- Reader threads
// The kinds of information read in the background, in the order the status
// reports them.
enum TFileListReaderKind : int32_t {
  frkAudio, frkVideo, frkImage, frkText, frkDocument, frkAttributes, frkCheckSums, frkVolume
};
inline constexpr int32_t kFileListReaderKindCount = 8;

// One work entry: a file and the index of its record in the kind's array.
struct TFileListViewThreadFileRec {
  std::string FileName;
  int32_t Index = 0;
};
using TFileListViewThreadFileList = std::vector<TFileListViewThreadFileRec>;

// One checksum work entry: the digests already known (the thread computes
// the chosen slots still empty), the file and its record.
struct TFileListViewCheckSumTempInfo {
  TFileListViewCheckSumInfo Sums;
  std::string FileName;
  int32_t Index = 0;
  bool Done = false;
};
using TFileListViewCheckSumTempInfoArray = std::vector<TFileListViewCheckSumTempInfo>;

struct TFileListViewReadingOutStatusInfoRec {
  std::string Caption;
  int32_t FileCurrent = 0;
  int32_t FileCount = 0;
};
using TFileListViewReadingOutStatusInfoArray = std::vector<TFileListViewReadingOutStatusInfoRec>;

// Test seams of the reader threads, shared read-only by the threads (each
// takes its own reference when it is made); both functions are called on
// worker threads and must be safe there.
struct TFileListReaderHooks {
  // The hand-over clock in milliseconds (steady_clock when empty).
  std::function<uint64_t()> Tick;
  // Called before each file is opened, after the refresh stamp was taken;
  // a stand-in may wait or move its clock here.
  std::function<void(TFileListReaderKind AKind, const std::string& AFileName)> BeforeRead;
};

struct TFileListViewStrRes {
  std::string StrOk = "OK", StrCancel = "Cancel", StrYes = "Yes", StrNo = "No";
  std::string StrReset = "Reset", StrResetToDefault = "Reset to Default";
  std::string StrAddFilesCaption = "Add Files";
  std::string StrSearchFolderCaption;
  std::string StrFile, StrFiles, StrLine, StrLines, StrCharacter, StrCharacters, StrWord, StrWords;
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
  // "<X>": the size limit of a file-list file.
  std::string StrPathsNotListed = "These paths contain a line break, which a file list with one path per line "
                                  "cannot hold; the other paths were saved:",
              StrNoUsableFileList = "This file holds no usable file list (no line names an existing file):",
              StrFileListTooLarge = "This file is larger than <X> and is not read as a file list:",
              StrFileListNotRead = "This file is not read as a file list:",
              StrFolderNotSearched = "This folder is not searched:",
              StrEntriesNotAdded = "These entries were not added to the list:",
              StrFileListsNotRead = "These files were not read as file lists:",
              StrFilesNotConverted = "These files will not be converted:",
              StrRegularExpression = "Regular Expression",
              StrSourcesNotConverted = "These files were not converted:";
  // "<X>": a link that the link rule refused, by the part of the rule that
  // refused it (TRefusedLink::Rule): another user's than the owner of what it
  // leads to; another user's than the folder's owner in a shared sticky
  // folder.
  std::string StrRefusedLink =
      "<X> is a symbolic link of another user than the owner of what it leads to; the link was not followed";
  std::string StrRefusedLinkInSharedFolder =
      "<X> is a symbolic link of another user than the folder's owner, in a shared folder with the sticky bit; the "
      "link was not followed";
  // "<X>": a run's target that the writer did not replace, by the rule that
  // kept it: another user's than the source's owner; another user's than
  // the folder's owner in a shared sticky folder. Or one whose name held
  // another file after the rename (for a source converted in place, whose
  // own name its line begins with, the words name no path).
  std::string StrTargetOfAnotherUser =
      "the target <X> belongs to another user than the source's owner; it was not replaced";
  std::string StrTargetOfAnotherUserInSharedFolder =
      "the target <X> belongs to another user than the folder's owner, in a shared folder with the sticky bit; it "
      "was not replaced";
  std::string StrTargetDisplaced = "another file was put at the name of the target <X> while it was being saved";
  std::string StrSourceDisplaced = "another file was put at its name while it was being saved";
  // "<X>": a folder below the save folder that a run's file was not saved
  // into: another user's than the owner of the shared sticky folder holding
  // it, or another folder than the one made or prepared at its name; or the
  // folder a file went into, moved away or replaced meanwhile. With "<Y>":
  // a folder made on a file system that does not keep the bits a folder is
  // made with, showing "<Y>" (as "0777"), more than a folder made there gets;
  // a folder of user "<Y>" (a number), neither the user saving nor the one
  // its file system gives every folder.
  std::string StrFolderOfOthersInSharedFolder =
      "the folder <X> belongs to another user than the owner of the folder holding it, a shared folder with the "
      "sticky bit; nothing was saved into it";
  std::string StrAnotherFolderAtName =
      "another folder was put at the name of the folder <X> while it was being saved; nothing was saved into it";
  std::string StrFolderBitsNotKept =
      "the file system of the folder <X> does not keep the permission bits a folder is made with, and the folder "
      "shows <Y>, more than a folder made there gets; nothing was saved into it";
  std::string StrFolderOwnerNotKept =
      "the folder <X> belongs to user <Y>, neither the user saving nor the owner its file system gives every "
      "folder; nothing was saved into it";
  std::string StrFolderNotAtName =
      "the folder <X> was moved away or replaced while it was being saved; the file was not saved at its name";
  std::string StrFolderCannotBeTold =
      "the folder <X> cannot be told on this file system from the one the run made; nothing was saved into it";
  // "<X>": the files of a run's source saved before a stop cut it short.
  std::string StrStoppedPartway =
      "the conversion was stopped before all the files made from it were saved; only these were saved: <X>";
  // The heading of the note after a run that names the converted sources
  // whose copies let more users read or write them than the sources do,
  // and its line for one: "<X>" the copy, "<Y>" the bits it shows, "<Z>"
  // its source's (each as "0777").
  std::string StrWiderCopies =
      "These files were converted, but their copies let more users read or write them than the files do, as "
      "their file system does not keep the permission bits a file is made with:";
  std::string StrWiderCopy = "the copy <X> shows <Y>, its source <Z>";
  // The headings of the note after a run that names the converted sources
  // kept where their delete was asked for: those whose delete was tried or
  // refused, and those a stop came before, for one file and several.
  std::string StrFileNotDeleted = "This file could not be deleted:",
              StrFilesNotDeleted = "These files could not be deleted:";
  std::string StrFileKeptByStop = "The conversion was stopped before this file was deleted, so it was kept:",
              StrFilesKeptByStop = "The conversion was stopped before these files were deleted, so they were kept:";
  // Why a source was not deleted, where no call's words say it ("<X>": the
  // system's reason).
  std::string StrKeptChanged = "it changed since it was read",
              StrKeptNotLookedAt = "it or its copy could not be looked at",
              StrKeptCopyNotLookedAtAgain = "its copy could not be looked at again: <X>";
  // The headings of the note after a run that names the written files that
  // could not be opened, for one file and several, and why: the opener
  // ("<X>") not on PATH, or found at "<Y>" and not started ("<Z>": the
  // system's reason), or the file not looked at again ("<X>": the system's
  // reason).
  std::string StrFileNotOpened = "This file could not be opened:",
              StrFilesNotOpened = "These files could not be opened:";
  std::string StrOpenerNotOnPath = "<X>, the desktop's program for opening files, is not on PATH",
              StrOpenerNotStarted = "<X> (<Y>) could not be started: <Z>",
              StrNotOpenedUnlooked = "it could not be looked at again: <X>";
  std::string StrFileList, StrFileLists, StrTextFile, StrTextFiles, StrAllFiles;
  std::string StrFilter, StrName, StrExtension, StrFormat, StrOptions, StrMatchCase, StrInterpretAsRegEx,
      StrFilterHint, StrIncludeHidden, StrFilterOnlySearch, StrFilterAlsoSingleFiles, StrOnlyTextFiles;
  std::string StrUpdateAfterFilterChange = "Update File List after Filter Change", StrAlways = "Always",
              StrAsk = "Ask", StrNever = "Never", StrUpdate = "Update", StrSettings = "Settings",
              StrApplication = "Application";
  std::string StrFilterChanged, StrRemoveThoseFiles;
  std::string StrColumn, StrColumns = "Columns", StrCategory;
  std::string StrColors;
  // Status captions of the reader kinds.
  std::string StrAudioFiles, StrVideos, StrImages, StrDocuments, StrAttributes, StrCheckSums,
      StrDataMedium = "Data Medium";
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
// Items a search makes room for at once, at most, for the entries its finder
// has read and not yet handed over.
inline constexpr size_t kSearchReserveAhead = 16384;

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
  std::string GetSearchedFolder(int32_t AIndex) const;
  bool SetFileStatus(int32_t AIndex, int32_t AStatus);
  std::string GetStatusText(int32_t AStatus) const;
  std::string GetCategoryName(int32_t ACategory, bool APlural) const;
  // After a file was rewritten in place: RefreshTextInfo leaves its text
  // record to be read again (false without one) by the text reader thread,
  // whose start it asks for while text information is read (otherwise the
  // record is read when that is switched on); the record keeps its values
  // until then, and nothing is read on the calling thread. RefreshFileSize
  // takes the size again, empties the checksum digests and, while checksums
  // are read, asks for one checksum start over all items. Both make results
  // that threads read before the call stale.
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

  // ---- Reading flags: switching one on starts its reader for all items;
  // switching off only stores it (running threads go on, records stay).
  bool ReadOutTextInfo() const { return ReadOut_.Text; }
  void SetReadOutTextInfo(bool AValue);
  bool ReadOutImageInfo() const { return ReadOut_.Image; }
  void SetReadOutImageInfo(bool AValue);
  bool ReadOutVolumeInfo() const { return ReadOut_.Volume; }
  // Starts the volume reader whenever AValue is true, also when unchanged.
  void SetReadOutVolumeInfo(bool AValue);
  bool ReadOutAudioInfo() const { return ReadOut_.Audio; }
  void SetReadOutAudioInfo(bool AValue);
  bool ReadOutVideoInfo() const { return ReadOut_.Video; }
  void SetReadOutVideoInfo(bool AValue);
  bool ReadOutDocumentInfo() const { return ReadOut_.Document; }
  void SetReadOutDocumentInfo(bool AValue);
  bool ReadOutCheckSums() const { return ReadOut_.CheckSums; }
  void SetReadOutCheckSums(bool AValue);
  bool ReadOutAttributes() const { return ReadOut_.Attributes; }
  void SetReadOutAttributes(bool AValue);
  bool ReadOutFolderInfo() const { return ReadOut_.FolderInfo; }
  void SetReadOutFolderInfo(bool AValue);
  // Switches off every reader of the files' contents (text, picture, volume,
  // audio, video, document information and checksums): a list whose files
  // are only converted, in which nothing else may read them.
  void SetContentReadersOff();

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
  // Paths skipped as unreadable or gone, since the last adding batch began
  // (the finder's skips included), each with what the failing call said.
  std::vector<TFinderSkippedPath> SkippedPaths;
  // Folders named for a search or as items that were neither searched nor
  // listed, since the last adding batch began: Link, on the way to Folder,
  // fails the link rule.
  struct TRefusedFolder {
    std::string Folder;
    TRefusedLink Link;
  };
  std::vector<TRefusedFolder> RefusedFolders;
  // File-list files met while adding (named, dropped, found, named by a
  // list) that were not read as lists, since the last adding batch began,
  // each with why in batch mode's words: another user's list, or one over
  // kMaxFileListSize. The file itself goes on as any file.
  struct TUnreadFileList {
    std::string Path;
    std::string Reason;
  };
  std::vector<TUnreadFileList> UnreadFileLists;
  // Settings files (profiles included; IsSettingsFileName) listed while
  // adding that belong to neither the user nor root, by the owner of the
  // file as the adding opened it, since the last adding batch began: listed,
  // but a run does not convert them (it decides by its own open).
  TStrArray OtherUsersSettingsFiles;
  // Whether APath is named as a file list (FileListExportExt, ASCII letters
  // in either case), or as a settings file of the program (SettingsFileExt;
  // HasSettingsFileExt): what a run converts only where it belongs to the
  // user or to root.
  bool IsFileListName(const std::string& APath) const;
  bool IsSettingsFileName(const std::string& APath) const;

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

  // ---- Rows: the item a row shows (-1 for no such row), and back
  int32_t ItemOfRow(int32_t ARow) const;
  int32_t RowOfItem(int32_t AItemIndex) const;

  // ---- Removing (ASelected: the selection state per row)
  void RemoveAll();
  void RemoveSelectedItems(const std::vector<bool>& ASelected, bool AInvert);
  void RemoveNonexistent();
  void RemoveByStatus(int32_t AStatus, bool AEqual);
  void RemoveNotAllowed();
  TStrArray FilesRemoved;

  // ---- Filters
  // Whether the item passes the adding options and filters as they are now.
  // A file the text test cannot read, or may not read (behind a link the
  // link rule refuses), is kept (true).
  bool IsItemAllowed(int32_t AIndex) const;
  bool AnyItemNotAllowed() const;
  // Asks (AskYesNo) whether the items failing the filters go; Yes removes them.
  void AskRemoveNotAllowed();
  // The step after the filter options changed, by UpdateFileListAfterFilterChange.
  void UpdateAfterFilterChange();
  bool FilterOn() const { return FilterOn_; }
  void SetFilterOn(bool AValue);
  TFileListViewFilterArray Filters;
  const TIntArray& FilteredIndexes() const { return FilteredIndexes_; }
  void ApplyItemFilters();
  // Whether one filter matches the item (disabled filters never do).
  bool FilterMatches(const TFileListViewFilterRec& AFilter, int32_t AItemIndex) const;
  // A question with Yes and No; true for Yes. ShowYesNoDialog by default.
  std::function<bool(const std::string& ACaption, const std::string& AText)> AskYesNo;

  // ---- File-list files
  // The result is the write's (on failure errno tells why, as
  // SaveTextToFile). A path with a line break has no line of its own: it is
  // left out, and named in AUnlisted when given. ARefusedLink (when given)
  // receives the link the link rule refused on the way to AFileName, where
  // that is why nothing was written (empty otherwise).
  bool ExportFileList(const std::string& AFileName, TStrArray* AUnlisted = nullptr,
                      TRefusedLink* ARefusedLink = nullptr) const;
  // What one import found, for telling the user about a file that yielded
  // nothing: TooLarge when it was over kMaxFileListSize, OtherOwner when it
  // belongs to neither the user nor root (Error then says so; such a list
  // may name any file, and is not read), Paths the lines that name an
  // existing file (added or already in the list).
  struct TImportReport {
    bool TooLarge = false;
    bool OtherOwner = false;
    int32_t Paths = 0;
    TRefusedLink RefusedLink;  // the link the link rule refused on the way to the list: it was not read
    // What the list's open found at its name (S_IFMT bits, links followed
    // under the rule; 0 nothing), so that no second look is needed to tell
    // a list that held nothing from a folder.
    mode_t Kind = 0;
    // Why a list that is there was not read (the failing open's or read's
    // words, or what it is instead of a file); "" where it was read, or
    // where nothing is at its name.
    std::string Error;
  };
  bool ImportFileList(const std::string& AFileName, bool AFinishAdding, TImportReport* AReport = nullptr);
  bool ImportFileLists(const TStrArray& AFiles, bool AFinishAdding);
  // Largest file-list file read (larger ones are refused).
  static constexpr int64_t kMaxFileListSize = int64_t{256} * 1024 * 1024;

  // ---- Settings
  void SaveToINI(TDocINI& AINI, bool ASaveColumnWidths, const std::string& ASection);
  void LoadFromINI(const TDocINI& AINI, const std::string& ASection);
  void ResetToDefaults();

  // ---- Sorting and rearranging
  void SortItems(TFileListViewColumnType AColumnType, int32_t AColumnIndex, bool AAscending);
  void SortAscending(TFileListViewColumnType AColumnType, int32_t AColumnIndex) {
    SortItems(AColumnType, AColumnIndex, true);
  }
  void SortDescending(TFileListViewColumnType AColumnType, int32_t AColumnIndex) {
    SortItems(AColumnType, AColumnIndex, false);
  }
  bool NextSortDescending = true;
  // Moves the items of the selected rows to the row ATarget (-1: past the
  // end). Refused while FilterOn.
  void RearrangeItems(const std::vector<bool>& ASelected, int32_t ATarget);

  // ---- Cell texts
  // The text of the shown column AShownColumn for item AItemIndex.
  std::string CellText(int32_t AItemIndex, int32_t AShownColumn) const;
  // The text of a column kind for the cell information (folders show no
  // size, dates use the platform's format, "?" for kinds it does not build).
  std::string GetCellText(int32_t AItemIndex, int32_t AColumnType, int32_t AIndex) const;
  std::string GetCellTextAt(int32_t AItemIndex, int32_t APosition) const;
  std::string SizeText(int64_t ASize) const;
  std::string DateText(TDateTime AValue) const;
  // Asks the view to repaint its visible rows (values changed in place).
  void Repaint() const;
  std::function<void()> OnRepaint;

  // ---- Popup entries of the caller
  TFileListViewPopUpCustomItemArray PopUpCustomItems;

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
  // The extension of the program's settings files, without its dot (none
  // where empty): see IsSettingsFileName.
  std::string SettingsFileExt;
  bool ReadOutDates = false;
  bool Checkboxes = false;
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
  // The selection, check, double-click and popup events are fired by the
  // view; OnReadingOutDone by the reader threads.
  std::function<void(TFileListModel* ASender, bool ASelected, int32_t AIndex, int32_t AID,
                     const std::string& AFileName)>
      OnSelectFileListItem;
  std::function<void(TFileListModel* ASender, bool AChecked, int32_t AIndex, int32_t AID,
                     const std::string& AFileName)>
      OnCheckItem;
  std::function<void(TFileListModel* ASender, int32_t AIndex, int32_t AID, const std::string& AFileName)>
      OnDblClickItem;
  std::function<void(TFileListModel* ASender, int32_t APopUpItemID, int32_t AIndex, int32_t AID,
                     const std::string& AFileName)>
      OnPopUpClick;
  std::function<void(TFileListModel* ASender)> OnSortingDone;
  std::function<void(TFileListModel* ASender)> OnRearrangingDone;
  std::function<void(TFileListModel* ASender)> OnReadingOutDone;
  std::function<void(TFileListModel* ASender, int32_t AFileCurrent, int32_t AFileCount,
                     const TFileListViewReadingOutStatusInfoArray& AStatusInfoArr)>
      OnReadingOutStatus;

  // ---- Reader threads (FileListModelReaders.cpp)
  // At most one thread per kind. Its results arrive as queued hand-overs on
  // the interface thread; a result is dropped when the list was emptied
  // since the thread started (generation), when its record is gone, or when
  // the file was read again in place after the thread took the refresh
  // stamp. Emptying the list tells running threads to stop; destroying the
  // list stops, waits for and deletes them before anything else goes.
  //
  // The starters: AAllItems false looks only at the items at the end not
  // read yet (after adding), true at every item.
  void StartAudioReaderThread(bool AAllItems);
  void StartVideoReaderThread(bool AAllItems);
  void StartImageReaderThread(bool AAllItems);
  void StartTextReaderThread(bool AAllItems);
  void StartDocumentReaderThread(bool AAllItems);
  void StartAttributeReaderThread(bool AAllItems);
  void StartVolumeReaderThread(bool AAllItems);
  void StartCheckSumReaderThread(bool AAllItems);
  void StartReaderThread(TFileListReaderKind AKind, bool AAllItems);
  bool ReaderRunning(TFileListReaderKind AKind) const { return Readers_[AKind].Running; }
  bool ReaderRestart(TFileListReaderKind AKind) const { return Readers_[AKind].Restart; }
  int32_t ReaderPosition(TFileListReaderKind AKind) const { return Readers_[AKind].Position; }
  bool AllReadersIdle() const;
  // Fires OnReadingOutStatus with one entry per running kind.
  void DoReadingOutStatus();
  // Fires OnReadingOutDone when no kind runs, then repaints.
  void DoReadingOutDone();
  // The status caption of a kind (the language layer sets the texts).
  std::string ReaderCaption(TFileListReaderKind AKind) const;
  // Raised by the one function that empties the information arrays.
  uint64_t ReaderGeneration() const { return ReaderGeneration_; }
  // Raised by RefreshTextInfo and RefreshFileSize; workers read it.
  const std::atomic<uint64_t>& RefreshStamp() const { return RefreshStamp_; }
  // Sets every stop flag, waits for every thread and deletes it. The
  // destructors call it first; results still queued are then dropped.
  void StopReaderThreads();
  // Test seams handed to threads started from now on.
  std::shared_ptr<const TFileListReaderHooks> ReaderHooks;

  // Called by the threads' hand-overs on the interface thread.
  void SetReaderPosition(TFileListReaderKind AKind, int32_t APosition) { Readers_[AKind].Position = APosition; }
  // The done step: waits for the finished thread and deletes it, clears the
  // kind's running flag, then serves a restart asked for meanwhile (once)
  // or reports that reading is done.
  void ReadingDone(TFileListReaderKind AKind, const TFileListReaderThread* AThread);

 private:
  struct TReaderSlot {
    bool Running = false;
    bool Restart = false;
    int32_t Position = 0;
    std::unique_ptr<TFileListReaderThread> Thread;
  };
  bool ReaderMayStart(TFileListReaderKind AKind);
  void StartCommonReader(TFileListReaderKind AKind, bool AAllItems);
  void RunReaderThread(TFileListReaderKind AKind, std::unique_ptr<TFileListReaderThread> AThread);
  // Gives the item's text and checksum records a new refresh stamp.
  void StampRefreshed(const TFileListViewItem& AItem);
  // Asks for one start of the reader `AStart` over all items, while
  // `AWanted` is read out; `AQueued` holds that one is asked for.
  void QueueRestart(bool& AQueued, bool TFileListViewReadOutFlags::*AWanted, void (TFileListModel::*AStart)(bool));
  void QueueCheckSumRestart();
  // Asks for one start of the text reader over the records not read.
  void QueueTextRestart();

  void BuildCatalogue();
  void SearchFileFound(TFileFinderObj* AFinder, const std::string& APath, const TSearchRec& ARec, bool AIsFolder);
  void SearchProgressUpdate(TFileFinderObj* AFinder, const std::string& AFolder);
  // The tests of a path named or an entry found, then the item.
  // True when appended.
  bool AddEntry(const std::string& APath, const TSearchRec& ARec, bool AIsFolder);
  // AUnread: no reader of the file's content is registered for the item.
  void AppendItem(const std::string& APath, const TSearchRec& ARec, bool AIsFolder, bool AUnread);
  // Room for ACount more items and the records AppendItem gives them.
  void ReserveItems(size_t ACount);
  void UpdateDuplicateFilter(const std::string& APath);
  void RebuildPathIndex() const;
  void RemovalDone();
  void ClearInfoArrays();
  template <typename TTest>
  void RemoveWhere(TTest ATest);
  std::string ColumnText(int32_t AItemIndex, const TFileListViewColumnInfo& AInfo) const;
  // Opens an adding batch where none is open: what the last one left out
  // is forgotten.
  void OpenBatch();
  // Imports a file-list file met while adding; one not read as a list for
  // its owner or size goes to UnreadFileLists.
  void ImportFileListChained(const std::string& AFileName);
  void RebuildFilteredIndexes();
  void ReorderItems(std::vector<int32_t>& AOrder);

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
  // Reordering items only marks the index stale; the next duplicate test
  // rebuilds it (a sort then costs no walk over the index).
  mutable std::unordered_multimap<uint64_t, int32_t> PathIndex_;
  mutable bool PathIndexStale_ = false;
  bool SearchRunning_ = false;
  std::string CurrentSearchFolder_;
  bool AddingUpdate_ = false;
  // An adding batch is open from its first add until FinishAdding.
  bool BatchOpen_ = false;
  QPointer<TFileSearchProgressObj> SearchProgress_;  // child of ProgressOwner
  bool ProgressShown_ = false;
  std::unique_ptr<TSysIconsImageList> IconList_;
  // Category by extension, looked up once per extension.
  std::unordered_map<std::string, int32_t> CategoryCache_;
  bool FilterOn_ = false;
  TIntArray FilteredIndexes_;
  // Identities (device, inode) of the file lists being imported.
  std::vector<std::pair<uint64_t, uint64_t>> ImportChain_;
  std::array<TReaderSlot, kFileListReaderKindCount> Readers_;
  uint64_t ReaderGeneration_ = 0;
  std::atomic<uint64_t> RefreshStamp_{0};
  bool CheckSumRestartQueued_ = false;
  bool TextRestartQueued_ = false;
};

// The locale's short date and long time in FormatDateTime's letters, with
// day, month and year widened to two and four digits.
std::string DefaultFileListDateFormat();
// A Qt date (ATime false) or time pattern in FormatDateTime's letters; names
// of months become numbers, names of days, day halves and zones are dropped.
std::string QtDateTimePatternToFormat(const QString& APattern, bool ATime);
// The fix-ups applied to a date format (first occurrences only).
std::string FixFileListDateFormat(std::string AFormat);
