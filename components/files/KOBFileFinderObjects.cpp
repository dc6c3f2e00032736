#include "components/files/KOBFileFinderObjects.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "components/files/KOBFilePropsFuncs.h"
#include "foundation/platform/CaseMapping.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

std::string ErrnoText(int e) { return std::strerror(e); }

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// The extension test's key: the extension in upper case. Most extensions are
// ASCII and need no case-mapping library call.
std::string UpperExtension(std::string_view ext) {
  if (!IsAscii(ext)) return UTF8UpperCase(ext);
  std::string r(ext);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

// The extension of a file name without dot; a leading dot belongs to the name.
std::string_view ExtensionOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

int32_t Low32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

void FillRec(const struct statx& st, TSearchRec& r) {
  r.Size = static_cast<int64_t>(st.stx_size);
  r.Mode = st.stx_mode;
  r.Owner = st.stx_uid;
  r.Group = st.stx_gid;
  r.ModifyTime = {static_cast<time_t>(st.stx_mtime.tv_sec), static_cast<long>(st.stx_mtime.tv_nsec)};
  r.AccessTime = {static_cast<time_t>(st.stx_atime.tv_sec), static_cast<long>(st.stx_atime.tv_nsec)};
  r.HasBirthTime = (st.stx_mask & STATX_BTIME) != 0;
  r.BirthTime = r.HasBirthTime ? timespec{static_cast<time_t>(st.stx_btime.tv_sec),
                                          static_cast<long>(st.stx_btime.tv_nsec)}
                               : timespec{};
}

// Name of a record: the last path component without its last extension.
void MakeRecord(const std::string& APath, int64_t ATime, int64_t ASize, TAdvandedFileRec& ARec) {
  ARec.Path = APath;
  const size_t slash = APath.rfind('/');
  ARec.Folder = slash == std::string::npos ? std::string() : APath.substr(0, slash + 1);
  ARec.Name = ExtractNameWithoutExt(APath);
  ARec.Size = ASize;
  ARec.Date = FileTimeToLocalDateTime(timespec{static_cast<time_t>(ATime), 0});
}

}  // namespace

// ---------------------------------------------------------------------------
// File-system access
// ---------------------------------------------------------------------------

bool TFinderFileSystem::ReadFolder(const std::string& AFolder, std::vector<TEntry>& AEntries, std::string& AError) {
  AEntries.clear();
  DIR* dir = ::opendir(AFolder.c_str());
  if (dir == nullptr) {
    AError = ErrnoText(errno);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (e == nullptr) {
      if (errno != 0) {
        AError = ErrnoText(errno);
        ::closedir(dir);
        return false;
      }
      break;
    }
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    TKind kind;
    switch (e->d_type) {
      case DT_REG: kind = TKind::File; break;
      case DT_DIR: kind = TKind::Folder; break;
      case DT_LNK: kind = TKind::Link; break;
      case DT_UNKNOWN: kind = TKind::Unknown; break;
      default: kind = TKind::Other; break;
    }
    AEntries.push_back({n, kind});
  }
  ::closedir(dir);
  return true;
}

TFinderFileSystem::~TFinderFileSystem() {
  if (FolderFd_ >= 0) ::close(FolderFd_);
}

bool TFinderFileSystem::Stat(const std::string& APath, bool AFollow, TSearchRec& ARec, std::string& AError) {
  struct statx st;
  const int flags = AFollow ? 0 : AT_SYMLINK_NOFOLLOW;
  // Entries are stat-ed relative to their folder, so the kernel does not walk
  // the whole path for each of them. One folder is held at a time.
  const size_t slash = APath.rfind('/');
  int dirFd = AT_FDCWD;
  const char* name = APath.c_str();
  if (slash != std::string::npos && slash + 1 < APath.size()) {
    const std::string_view folder(APath.data(), slash + 1);
    if (FolderFd_ < 0 || folder != FdFolder_) {
      if (FolderFd_ >= 0) ::close(FolderFd_);
      FdFolder_.assign(folder);
      FolderFd_ = ::open(FdFolder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (FolderFd_ >= 0) {
      dirFd = FolderFd_;
      name = APath.c_str() + slash + 1;
    }
  }
  if (::statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    AError = ErrnoText(errno);
    return false;
  }
  FillRec(st, ARec);
  return true;
}

int TFinderFileSystem::IsBinary(const std::string& APath, std::string& AError) {
  try {
    return FileIsBinary(APath, kFinderTextTestBytes) ? 1 : 0;
  } catch (const std::exception& e) {
    AError = e.what();
    return -1;
  }
}

// ---------------------------------------------------------------------------
// TFileFinderObj
// ---------------------------------------------------------------------------

// What stays the same during one run (Execute step 3).
struct TFileFinderObj::TRun {
  bool ExtensionTest = false;
  bool NameTest = false;
  bool AnyFoundEvent = false;
};

TFileFinderObj::TFileFinderObj() : FileSystem_(std::make_unique<TFinderFileSystem>()) {}

TFileFinderObj::TFileFinderObj(const std::string& APath, bool ASearchSubDirs) : TFileFinderObj() {
  Path = APath;
  SearchSubDirs = ASearchSubDirs;
}

TFileFinderObj::~TFileFinderObj() = default;

void TFileFinderObj::SetFileSystem(std::unique_ptr<TFinderFileSystem> AFileSystem) {
  FileSystem_ = AFileSystem ? std::move(AFileSystem) : std::make_unique<TFinderFileSystem>();
}

void TFileFinderObj::Skip(const std::string& APath, const std::string& AError) {
  ++SkippedEntries;
  SkippedPaths.push_back({APath, AError});
}

bool TFileFinderObj::Execute() {
  Canceled = false;
  FilesAdded = FilesSeen = FoldersAdded = FoldersSeen = 0;
  SkippedEntries = 0;
  SkippedPaths.clear();
  if (Path.empty() || !PathIsDirectory(Path)) return false;
  TRun run;
  run.ExtensionTest = !ExtensionFilter.AllowAllExtensions;
  run.NameTest = !NameFilter.AllowAllNames;
  try {
    Search(run);
    SortResults();
  } catch (const std::exception& e) {
    // Out of memory while collecting, or a failing handler: the search ends,
    // what was collected stays, and the caller learns why.
    Skip(Path, e.what());
  }
  return true;
}

void TFileFinderObj::Search(TRun& ARun) {
  // Events assigned at the start stay the ones called (a handler that
  // changes them affects the next run).
  const TOnFolder onFolder = OnFolder;
  const TOnFileFound onFound = OnFileFound;
  const TOnFileFoundInfo onInfo = OnFileFoundInfo;
  const TOnFileFoundSearchRec onRec = OnFileFoundSearchRec;
  const TOnEntryChecked onChecked = OnEntryChecked;

  struct TFrame {
    std::string Folder;  // with trailing "/"
    std::vector<TFinderFileSystem::TEntry> Entries;
    size_t Next = 0;
    // The subfolder whose search interrupted this frame: its OnEntryChecked
    // fires when that search ends.
    std::string PendingChecked;
  };
  std::vector<TFrame> stack;

  auto enter = [&](std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    if (onFolder) onFolder(this, folder, Low32(FilesAdded), Low32(FilesSeen), Low32(FoldersAdded), Low32(FoldersSeen));
    TFrame frame;
    frame.Folder = std::move(folder);
    std::string error;
    if (!Canceled && !FileSystem_->ReadFolder(frame.Folder, frame.Entries, error)) Skip(frame.Folder, error);
    stack.push_back(std::move(frame));
  };
  auto checked = [&](const std::string& folder, const std::string& path) {
    if (onChecked)
      onChecked(this, folder, path, Low32(FilesAdded), Low32(FilesSeen), Low32(FoldersAdded), Low32(FoldersSeen));
  };
  auto found = [&](const std::string& path, const TSearchRec& rec, bool isFolder) {
    if (onFound) onFound(this, path, Low32(FilesAdded), Low32(FilesSeen), Low32(FoldersAdded), Low32(FoldersSeen), isFolder);
    if (onInfo)
      onInfo(this, path, rec.Size, FileTimeToLocalDateTime(rec.ModifyTime), Low32(uint64_t(TotalSize)),
             Low32(FilesAdded), Low32(FilesSeen), Low32(FoldersAdded), Low32(FoldersSeen), isFolder);
    if (onRec)
      onRec(this, path, rec, Low32(uint64_t(TotalSize)), Low32(FilesAdded), Low32(FilesSeen), Low32(FoldersAdded),
            Low32(FoldersSeen), isFolder);
  };

  if (Canceled) return;
  enter(Path);
  TSearchRec rec;
  std::string error;
  std::string path;
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    if (Canceled) {
      stack.pop_back();
      continue;
    }
    if (!frame.PendingChecked.empty()) {
      const std::string p = std::move(frame.PendingChecked);
      frame.PendingChecked.clear();
      checked(frame.Folder, p);
      continue;  // the handler may have cancelled
    }
    if (frame.Next >= frame.Entries.size()) {
      stack.pop_back();
      continue;
    }
    const TFinderFileSystem::TEntry& entry = frame.Entries[frame.Next++];
    if (!AddHiddenFiles && entry.Name[0] == '.') continue;
    path.assign(frame.Folder).append(entry.Name);

    // Settle what the entry is: only links and unknown types are stat-ed here.
    TFinderFileSystem::TKind kind = entry.Kind;
    bool haveRec = false;
    bool enterable = kind == TFinderFileSystem::TKind::Folder;
    if (kind == TFinderFileSystem::TKind::Unknown || kind == TFinderFileSystem::TKind::Link) {
      if (!FileSystem_->Stat(path, false, rec, error)) {
        Skip(path, error);
        continue;
      }
      if (S_ISLNK(rec.Mode)) {
        // A dangling link is passed over like any entry that is no file.
        if (!FileSystem_->Stat(path, true, rec, error)) continue;
        enterable = false;
      } else {
        enterable = S_ISDIR(rec.Mode);
      }
      kind = S_ISDIR(rec.Mode) ? TFinderFileSystem::TKind::Folder
             : S_ISREG(rec.Mode) ? TFinderFileSystem::TKind::File
                                 : TFinderFileSystem::TKind::Other;
      haveRec = true;
    }
    if (kind == TFinderFileSystem::TKind::Other) continue;

    if (kind == TFinderFileSystem::TKind::Folder) {
      ++FoldersSeen;
      if (AddFolders) {
        if (!haveRec && !FileSystem_->Stat(path, true, rec, error)) {
          Skip(path, error);
          checked(frame.Folder, path);
          continue;
        }
        rec.Name = entry.Name;
        ++FoldersAdded;
        if (CollectPaths) {
          FolderList.push_back(path);
          if (CollectRecords) AddFolderRecord(path, rec.ModifyTime.tv_sec, rec.Size);
        }
        found(path, rec, true);
      }
      if (SearchSubDirs && enterable && !Canceled) {
        // The entry's OnEntryChecked follows its subfolder search.
        frame.PendingChecked = path;
        std::string sub = path;
        enter(std::move(sub));  // invalidates `frame`
        continue;
      }
      checked(frame.Folder, path);
      continue;
    }

    // A file.
    ++FilesSeen;
    bool accepted = AddFiles;
    if (accepted && ARun.ExtensionTest) {
      const std::string_view ext = ExtensionOf(entry.Name);
      accepted = ExtensionFilter.IsExtensionAllowed(UpperCaseExtensions ? UpperExtension(ext) : std::string(ext),
                                                    false);
    }
    if (accepted && ARun.NameTest) accepted = NameFilter.IsNameAllowed(entry.Name);
    if (accepted && AddOnlyTextFiles) {
      const int binary = FileSystem_->IsBinary(path, error);
      if (binary < 0) {
        Skip(path, error);
        accepted = false;
      } else {
        accepted = binary == 0;
      }
    }
    if (accepted && !haveRec && !FileSystem_->Stat(path, true, rec, error)) {
      Skip(path, error);
      accepted = false;
    }
    if (accepted) {
      rec.Name = entry.Name;
      ++FilesAdded;
      TotalSize += rec.Size;
      if (CollectPaths) {
        FileList.push_back(path);
        if (CollectRecords) AddFileRecord(path, rec.ModifyTime.tv_sec, rec.Size);
      }
      found(path, rec, false);
    }
    checked(frame.Folder, path);
  }
}

int32_t TFileFinderObj::AddFolderRecord(const std::string& APath, int64_t ATime, int64_t ASize) {
  FolderRecords.emplace_back();
  MakeRecord(APath, ATime, ASize, FolderRecords.back());
  return static_cast<int32_t>(FolderRecords.size() - 1);
}

int32_t TFileFinderObj::AddFileRecord(const std::string& APath, int64_t ATime, int64_t ASize) {
  FileRecords.emplace_back();
  MakeRecord(APath, ATime, ASize, FileRecords.back());
  return static_cast<int32_t>(FileRecords.size() - 1);
}

void TFileFinderObj::SortResults() {
  if (!(SortByName || SortByDate || SortBySize) || FileRecords.size() < 2) return;
  // Keys are made once per record, not once per comparison.
  struct TKey {
    std::string Folder;
    std::string Name;
    size_t Index;
  };
  std::vector<TKey> keys(FileRecords.size());
  for (size_t i = 0; i < FileRecords.size(); ++i) {
    keys[i].Index = i;
    if (SortByFolder) keys[i].Folder = UTF8UpperCase(FileRecords[i].Folder);
    if (SortByName) keys[i].Name = UTF8UpperCase(FileRecords[i].Name);
  }
  auto compare = [this](const TKey& a, const TKey& b) -> int {
    if (SortByFolder) {
      const int c = a.Folder.compare(b.Folder);
      if (c != 0) return c < 0 ? -1 : 1;
    }
    if (SortByName) {
      const int c = a.Name.compare(b.Name);
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const TAdvandedFileRec& ra = FileRecords[a.Index];
    const TAdvandedFileRec& rb = FileRecords[b.Index];
    if (SortByDate) return ra.Date < rb.Date ? -1 : ra.Date > rb.Date ? 1 : 0;
    return ra.Size < rb.Size ? -1 : ra.Size > rb.Size ? 1 : 0;
  };
  const bool ascending = SortAscending;
  std::stable_sort(keys.begin(), keys.end(), [&](const TKey& a, const TKey& b) {
    return ascending ? compare(a, b) < 0 : compare(b, a) < 0;
  });
  TAdvancedFileRecArr sorted;
  sorted.reserve(FileRecords.size());
  for (const auto& k : keys) sorted.push_back(std::move(FileRecords[k.Index]));
  FileRecords = std::move(sorted);
  FileList.clear();
  FileList.reserve(FileRecords.size());
  for (const auto& r : FileRecords) FileList.push_back(r.Path);
}

void TFileFinderObj::GetFilesOfFolder(const std::string& AFolder, const std::string& AExt, TStrArray& AFiles) const {
  AFiles.clear();
  if (AFolder.empty()) return;
  const std::string tail = "." + AExt;
  for (const auto& f : FileList)
    if (f.compare(0, AFolder.size(), AFolder) == 0 && f.size() >= tail.size() &&
        f.compare(f.size() - tail.size(), tail.size(), tail) == 0)
      AFiles.push_back(f);
}
