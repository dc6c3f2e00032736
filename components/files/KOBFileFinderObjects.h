// TFileFinderObj: searches a folder, and optionally every folder below it,
// for files and folders; tests each file against an extension filter, a name
// filter, the hidden rule and, on request, a text test; counts and reports
// every entry through events and collects the accepted ones.
//
// Platform model: each folder's entries are read whole (opendir/readdir) and
// the handle is closed before any of them is handled, then folders are
// walked from an explicit stack in depth-first order (a subfolder is
// searched right after its own events, before its next sibling), so neither
// the call stack nor the open descriptors grow with the depth. Hidden means
// a name starting with ".". Links to folders are examined (counted, accepted,
// reported) as folders but never entered, so a link loop cannot recurse;
// links to regular files count as files; FIFOs, sockets, devices and
// dangling links are passed over like hidden entries. A link that the link
// rule refuses is not looked through: it counts as a file, whatever lies
// behind it, with nothing behind it read or looked at, so that its
// conversion fails and names the link. The filters (hidden, extension,
// name) decide before any look: a link or an entry of unknown type whose
// name they reject is neither looked at nor followed, unless it may still
// count as a folder (one to add, or, of unknown type, one to enter). Only
// such links and entries and the accepted files are stat-ed.
//
// Links on the way: the searched folder is reached as a source's folders
// are (the link rule, SafeFile.h), every link on its way followed only when
// it belongs to the user running the program, to root or to the owner of
// what it leads to; a folder behind a link the rule refuses is not searched at all
// (Execute names the link in RefusedLink). Below it, folders are read and
// their files opened for the text test from the folder reached, following
// no link, so a folder swapped for a link during the search is not entered
// (as a link to a folder never is); a file that is a link is tested as a
// source is read, and one behind a refused link is not read but counts as
// text, so that its conversion fails and names the link.
//
// No found entry is dropped unsaid: where the listing and the open (or the
// look) after it disagree, the entry gets what it is at the open. A folder
// that is another user's link now (one the link rule refuses), or lies
// behind one, is a file behind that link, as such a link found in a folder
// is (left out by the filters: skipped, the link named); one that cannot be
// entered otherwise (the user's own link, a file now, gone) is skipped with
// the open's reason. A file listed as a regular one that is a folder, FIFO,
// socket or device now, or a link to one, or gone, is skipped with the
// reason; a link now is followed as a link found there is.
//
// The text test reads at most kFinderTextTestBytes of a file. Folders that
// cannot be read, files the text test cannot read and entries gone before
// they are stat-ed are skipped: counted in SkippedEntries and listed with the
// error text in SkippedPaths for the caller to report. Nothing throws out of
// Execute (a throwing event handler's exception is the caller's own).
//
// Runs on the calling thread and never processes window events itself: a
// caller with a progress window lets events run from OnFolder or
// OnEntryChecked and sets Canceled, which stops the search at the next entry.
//
// Threads: on the real file system the files of a folder that pass the name
// filters are looked at (text test, stat) by a few worker threads at most
// kFinderLookAhead files ahead of the loop, which takes the results in entry
// order; every event, skip and counter still happens on the calling thread in
// the order and with the values of a search on that thread alone. Workers are
// started on the first folder with enough such files (kFinderLookMinFiles,
// kFinderLookMinFilesStatOnly without the text test) and joined before
// Execute returns; Cancel drops what they had not begun. A replaced file
// system is used from the calling thread only unless it opts in
// (TFinderFileSystem::LooksOnThreads).
//
// The finder owns its filters and lists; lists, records and TotalSize
// accumulate over all runs, the counters and the skip report are per run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "components/files/KOBFileFilterObjects.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/DateTime.h"
#include "foundation/platform/SafeFile.h"

// Bytes of a file the text test reads (detection and the binary test).
inline constexpr int64_t kFinderTextTestBytes = 64 * 1024;
// Worker threads that look at files ahead of the search loop (fewer on a
// machine with fewer processors). Each holds at most one file open.
inline constexpr int kFinderLookThreads = 4;
// Files of one folder looked at ahead of the loop, and the folders (nested
// in the walk) that may hold such results at once: bounds the memory.
inline constexpr int kFinderLookAhead = 64;
inline constexpr int kFinderLookFolders = 16;
// A folder with fewer files to look at is looked at on the calling thread;
// without the text test a look is one stat, about what handing it to a
// worker costs, so only large folders pay for the hand-over then.
inline constexpr int kFinderLookMinFiles = 16;
inline constexpr int kFinderLookMinFilesStatOnly = 256;

// One found entry as the directory search reports it.
struct TSearchRec {
  std::string Name;
  int64_t Size = 0;
  mode_t Mode = 0;  // st_mode: type and permission bits
  uid_t Owner = 0;
  gid_t Group = 0;
  timespec ModifyTime{};
  timespec AccessTime{};
  bool HasBirthTime = false;  // the file system reports a birth time
  timespec BirthTime{};
  // A link on the way that the link rule refuses (empty: none): the entry
  // then counts as a file whatever lies behind the link, and all else here
  // is empty, as nothing behind it is looked at.
  TRefusedLink RefusedLink;
  // Looked at to follow a link, the name was no link any more (swapped
  // since it was listed): what is there now, itself.
  bool NoLinkNow = false;
};

struct TAdvandedFileRec {
  std::string Path;
  std::string Folder;  // with trailing "/"
  std::string Name;    // without folder and last extension
  int64_t Size = 0;
  TDateTime Date = 0;  // local time
};
using TAdvancedFileRecArr = std::vector<TAdvandedFileRec>;

struct TFinderSkippedPath {
  std::string Path;
  std::string Error;  // what the failing call said, in batch mode's English words
  // A path given to add (named, dropped, chosen) that leads to nothing:
  // batch mode, whose command line found it there, names it; the window
  // passes over it, as over any name that leads nowhere.
  bool NamedMissing = false;
  // The folder searched itself (Path with a trailing "/"), which could not
  // be listed: nothing of it was searched.
  bool SearchedFolder = false;
};

// What the finder reads from the file system; tests replace it to produce
// failures that do not depend on the user running the tests.
class TFinderFileSystem {
 public:
  enum class TKind : uint8_t { File, Folder, Link, Unknown, Other };
  struct TEntry {
    std::string Name;
    TKind Kind = TKind::Unknown;
  };
  TFinderFileSystem() = default;
  virtual ~TFinderFileSystem();
  TFinderFileSystem(const TFinderFileSystem&) = delete;
  TFinderFileSystem& operator=(const TFinderFileSystem&) = delete;
  // Every entry of AFolder except "." and ".."; false with AError when the
  // folder cannot be read, and with ARefusedLink (empty: none) naming a
  // link the link rule refuses where AFolder is no folder now but such a
  // link, or lies behind one (nothing behind it is read).
  virtual bool ReadFolder(const std::string& AFolder, std::vector<TEntry>& AEntries, std::string& AError,
                          TRefusedLink& ARefusedLink);
  // The entry's data; AFollow follows a link under the link rule (a refused
  // one gives true with ARec.RefusedLink set and nothing else). False with
  // AError, the system's reason, when it is gone or cannot be looked at.
  virtual bool Stat(const std::string& APath, bool AFollow, TSearchRec& ARec, std::string& AError);
  // The text test: 1 binary, 0 text, -1 unreadable or no regular file now
  // (AError set to the reason: the system's, or what it is now).
  virtual int IsBinary(const std::string& APath, std::string& AError);
  // The real file system's text test, which also names in ARefusedLink the
  // link on the way that the link rule refuses (empty: none; the file then
  // counts as text, unread): for a caller that needs both from the one
  // walk. Unlike IsBinary, what is no regular file gives 1 (passed over).
  static int TextTestUnderLinkRule(const std::string& APath, std::string& AError, TRefusedLink& ARefusedLink);
  // Whether Stat and IsBinary may be called from several threads at once.
  // True for this class; a derived one says so itself.
  virtual bool LooksOnThreads() const;
  // IsBinary, then for a text file (0) the Stat that follows links, with
  // AStatOk telling whether it worked. The real file system takes both from
  // one open file where it can (not following a link at the name, which
  // then takes the two calls); a derived class gets its own two calls.
  int TextTestAndStat(const std::string& APath, bool& AStatOk, TSearchRec& ARec, std::string& AError);
  // A search of AFolder begins: the folder is reached
  // under the link rule, and until EndSearch the folders below it are read,
  // and looked in, from the folder reached, following no link. False with
  // ARefusedLink naming the link when a link on its way fails the rule
  // (nothing behind it is read); true otherwise, also when the folder cannot
  // be reached (ReadFolder then says why). Calling thread, before any look.
  bool BeginSearch(const std::string& AFolder, TRefusedLink& ARefusedLink);
  // After the last look of the search (no worker left).
  void EndSearch();
  // Whether BeginSearch reached a folder to search.
  bool IsSearchedFolder() const { return RootFd_ >= 0; }

 private:
  // This class itself, not a derived one (whose IsBinary and Stat decide).
  bool IsRealFileSystem() const;
  // A descriptor of the folder of APath's entry (its name starts after
  // ASlash): a look-ahead worker's own, else the calling thread's; -1 when
  // none.
  int FolderFdOf(const std::string& APath, size_t ASlash);
  // Opens AFolder (with trailing "/", O_PATH) for looks at its files: below
  // the searched folder from it without links, elsewhere under the link
  // rule; -1 when it cannot be reached.
  int OpenLookFolder(std::string_view AFolder) const;
  // The folder the calling thread's last look was relative to (O_PATH; -1
  // none).
  int FolderFd_ = -1;
  std::string FdFolder_;
  // The searched folder as reached (O_PATH; -1 none) and its path as the
  // search names it.
  int RootFd_ = -1;
  std::string Root_;
  int RootError_ = 0;  // why RootFd_ is -1 while Root_ is set
};

// Test seam: AHook (a plain function, may be null) is called with the path
// of each entry the real file system is about to look at or open for a
// search (a folder to read with its trailing "/"), from whichever thread
// looks, so that tests can change what is there between the listing and
// the look. Tests only.
void FinderOnLook(void (*AHook)(const std::string& APath));

// What a look under the link rule (SafeFile.h) found, as a record: false
// with AError, the system's reason, where nothing was reached; a link the
// rule refuses gives true, a file with ARec.RefusedLink set and nothing else
// known, whatever lies behind it.
bool SearchRecOfLook(TLinkRuleLook&& ALook, TSearchRec& ARec, std::string& AError);

class TFileFinderObj {
 public:
  // Counters are handed to events as their low 32 bits.
  using TOnFolder = std::function<void(TFileFinderObj* ASender, const std::string& AFolder, int32_t AFilesAdded,
                                       int32_t AFilesSeen, int32_t AFoldersAdded, int32_t AFoldersSeen)>;
  using TOnFileFound =
      std::function<void(TFileFinderObj* ASender, const std::string& APath, int32_t AFilesAdded, int32_t AFilesSeen,
                         int32_t AFoldersAdded, int32_t AFoldersSeen, bool AIsFolder)>;
  using TOnFileFoundInfo = std::function<void(TFileFinderObj* ASender, const std::string& APath, int64_t ASize,
                                              TDateTime ADate, int32_t ATotalSize, int32_t AFilesAdded,
                                              int32_t AFilesSeen, int32_t AFoldersAdded, int32_t AFoldersSeen,
                                              bool AIsFolder)>;
  using TOnFileFoundSearchRec =
      std::function<void(TFileFinderObj* ASender, const std::string& APath, const TSearchRec& ASearchRec,
                         int32_t ATotalSize, int32_t AFilesAdded, int32_t AFilesSeen, int32_t AFoldersAdded,
                         int32_t AFoldersSeen, bool AIsFolder)>;
  using TOnEntryChecked =
      std::function<void(TFileFinderObj* ASender, const std::string& AFolder, const std::string& APath,
                         int32_t AFilesAdded, int32_t AFilesSeen, int32_t AFoldersAdded, int32_t AFoldersSeen)>;

  TFileFinderObj();
  TFileFinderObj(const std::string& APath, bool ASearchSubDirs);
  ~TFileFinderObj();
  TFileFinderObj(const TFileFinderObj&) = delete;
  TFileFinderObj& operator=(const TFileFinderObj&) = delete;

  // One search; false when Path is not an existing folder, or is reached
  // through a link the link rule refuses (RefusedLink names it; nothing
  // behind it is read): nothing else happens then.
  bool Execute();
  void SortResults();
  // Entries of FileList that begin with AFolder and end in "." + AExt
  // (case-sensitive), in FileList order; none for an empty AFolder.
  void GetFilesOfFolder(const std::string& AFolder, const std::string& AExt, TStrArray& AFiles) const;
  // ATime: Unix seconds (UTC). Return the new record's index.
  int32_t AddFolderRecord(const std::string& APath, int64_t ATime, int64_t ASize);
  int32_t AddFileRecord(const std::string& APath, int64_t ATime, int64_t ASize);

  // Replaces the file-system access (tests); null restores the real one.
  void SetFileSystem(std::unique_ptr<TFinderFileSystem> AFileSystem);
  // Worker threads for looking ahead; 0 looks at every file on the calling
  // thread (tests compare the two).
  int LookThreads = kFinderLookThreads;

  std::string Path;
  bool Canceled = false;
  TStrArray FolderList;
  TAdvancedFileRecArr FolderRecords;
  bool CollectPaths = true;
  bool AddOnlyTextFiles = false;
  TOnFileFoundInfo OnFileFoundInfo;
  TOnFileFoundSearchRec OnFileFoundSearchRec;
  bool AddFiles = true;
  bool AddFolders = false;
  bool SearchSubDirs = true;
  bool UpperCaseExtensions = true;
  bool AddHiddenFiles = false;
  TFileExtensionFilterObj ExtensionFilter{"", ""};
  TFileNameFilterObj NameFilter{"", false, true};
  TStrArray FileList;
  TAdvancedFileRecArr FileRecords;
  int64_t TotalSize = 0;
  TOnFileFound OnFileFound;
  TOnEntryChecked OnEntryChecked;
  TOnFolder OnFolder;
  bool SortAscending = true;
  bool SortByDate = false;
  bool SortByFolder = true;
  bool SortByName = false;
  bool CollectRecords = true;
  bool SortBySize = false;

  // Per run.
  uint64_t FilesAdded = 0;
  uint64_t FilesSeen = 0;
  uint64_t FoldersAdded = 0;
  uint64_t FoldersSeen = 0;
  int64_t SkippedEntries = 0;
  std::vector<TFinderSkippedPath> SkippedPaths;
  // The link on Path's way that the link rule refused (empty: none).
  TRefusedLink RefusedLink;
  // Entries (of every kind) of the folders read so far: with the counters
  // above, a bound on what is still to come from them.
  uint64_t EntriesRead = 0;

 private:
  struct TRun;
  class TLookPool;
  class TLookJob;
  void Search(TRun& ARun);
  bool FileNameAccepted(const std::string& AName, const TRun& ARun);
  void Skip(const std::string& APath, const std::string& AError);

  std::unique_ptr<TFinderFileSystem> FileSystem_;
};
