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
// dangling links are passed over like hidden entries. Only links, entries of
// unknown type and accepted entries are stat-ed.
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
// The finder owns its filters and lists; lists, records and TotalSize
// accumulate over all runs, the counters and the skip report are per run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/files/KOBFileFilterObjects.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/DateTime.h"

// Bytes of a file the text test reads (detection and the binary test).
inline constexpr int64_t kFinderTextTestBytes = 64 * 1024;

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
  std::string Error;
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
  // folder cannot be read.
  virtual bool ReadFolder(const std::string& AFolder, std::vector<TEntry>& AEntries, std::string& AError);
  // The entry's data; AFollow follows a link. False with AError when it is
  // gone or cannot be stat-ed.
  virtual bool Stat(const std::string& APath, bool AFollow, TSearchRec& ARec, std::string& AError);
  // The text test: 1 binary, 0 text, -1 unreadable (AError set).
  virtual int IsBinary(const std::string& APath, std::string& AError);

 private:
  // The folder the last Stat was relative to (O_PATH; -1 none).
  int FolderFd_ = -1;
  std::string FdFolder_;
};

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

  // One search; false when Path is not an existing folder (nothing else
  // happens then).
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

 private:
  struct TRun;
  void Search(TRun& ARun);
  void Skip(const std::string& APath, const std::string& AError);

  std::unique_ptr<TFinderFileSystem> FileSystem_;
};
