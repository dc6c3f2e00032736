#include "components/files/KOBFileFinderObjects.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <typeinfo>

#include "components/files/KOBFilePropsFuncs.h"
#include "foundation/basic/OnScopeExit.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/FolderEntries.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "foundation/platform/SafeFile.h"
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

// The test seam called before each look or open of a search (FinderOnLook).
std::atomic<void (*)(const std::string&)> gOnLook{nullptr};
void NoteLook(const std::string& APath) {
  if (auto* hook = gOnLook.load(std::memory_order_acquire)) hook(APath);
}

// The text test of a file reached under the link rule; ANoFileFails: what
// is no regular file gives -1 with the reason, else 1.
int TextTestReached(const std::string& APath, std::string& AError, TRefusedLink& ARefusedLink, bool ANoFileFails) {
  // Read as a source is: not through a link the link rule refuses. Such a
  // file counts as text, so that its conversion fails and names the link.
  TReadOnlyFile file;
  TSafeWriteReport refused;
  mode_t kind = 0;
  const TReadOnlyFile::TOpen opened = OpenSourceUnderLinkRule(APath, file, refused, &kind);
  const int error = errno != 0 ? errno : EIO;
  ARefusedLink = refused.RefusedLink();
  if (!ARefusedLink.Empty()) return 0;
  if (opened == TReadOnlyFile::TOpen::NotRegular) {
    if (!ANoFileFails) return 1;  // passed over, as what is no file
    // What the walk reached, or else (a link loop, a socket) the call's own
    // reason.
    AError = kind != 0 ? NoRegularFileNowReason(kind) : ErrnoText(error);
    return -1;
  }
  // No second try by name: the walk's own reason is the reason.
  if (opened != TReadOnlyFile::TOpen::Ok) {
    AError = ErrnoText(error);
    return -1;
  }
  try {
    return FileIsBinary(std::move(file), APath, kFinderTextTestBytes) ? 1 : 0;
  } catch (const std::exception& e) {
    AError = FileErrorReason(e);
    return -1;
  }
}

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
  r.RefusedLink = {};
  r.NoLinkNow = false;
}

void FillRec(const TLinkRuleLook& ALook, TSearchRec& r) {
  const struct stat& st = ALook.St;
  r.Size = static_cast<int64_t>(st.st_size);
  r.Mode = st.st_mode;
  r.Owner = st.st_uid;
  r.Group = st.st_gid;
  r.ModifyTime = st.st_mtim;
  r.AccessTime = st.st_atim;
  r.HasBirthTime = ALook.HasBirthTime;
  r.BirthTime = ALook.BirthTime;
  r.RefusedLink = {};
  r.NoLinkNow = false;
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

// Whether AFolder is the searched folder ARoot or lies below it (both with
// trailing "/"); ARel: its path from there.
bool InSearchedFolder(std::string_view ARoot, std::string_view AFolder, std::string_view& ARel) {
  if (ARoot.empty() || !AFolder.starts_with(ARoot)) return false;
  ARel = AFolder.substr(ARoot.size());
  return true;
}

// A look-ahead worker's own folder descriptor, so that workers share nothing
// per file with the calling thread; closed when the worker ends.
struct TWorkerFolder {
  std::string Folder;
  int Fd = -1;
  ~TWorkerFolder() {
    if (Fd >= 0) ::close(Fd);
  }
};
thread_local TWorkerFolder* tWorkerFolder = nullptr;

// States of a look-ahead slot.
enum : uint8_t { kSlotQueued, kSlotTaken, kSlotDone };

// One file to look at and what the look found. The calling thread fills
// Entry and Path and queues the slot (State Queued, a release store: a worker
// that takes it sees them); whoever moves State from Queued to Taken looks;
// Done publishes the result.
struct TLookSlot {
  std::atomic<uint8_t> State{kSlotDone};
  size_t Entry = 0;  // index in the folder's entries
  std::string Path;
  int Binary = 0;
  bool StatOk = false;
  TSearchRec Rec;
  std::string Error;
  std::exception_ptr Failure;  // rethrown on the calling thread
};

// The look the loop would take: the text test when asked, then the stat of
// a text file.
void LookAt(TFinderFileSystem& AFs, bool ATextTest, TLookSlot& ASlot) noexcept {
  ASlot.Binary = 0;
  ASlot.StatOk = false;
  ASlot.Error.clear();
  ASlot.Failure = nullptr;
  try {
    if (ATextTest) {
      ASlot.Binary = AFs.TextTestAndStat(ASlot.Path, ASlot.StatOk, ASlot.Rec, ASlot.Error);
    } else {
      ASlot.StatOk = AFs.Stat(ASlot.Path, true, ASlot.Rec, ASlot.Error);
    }
  } catch (...) {
    ASlot.Failure = std::current_exception();
  }
}

}  // namespace

// What a look ended in, as a record: false with AError where nothing was
// reached; a link the link rule refused is a file of which nothing is known.
bool SearchRecOfLook(TLinkRuleLook&& ALook, TSearchRec& ARec, std::string& AError) {
  if (!ALook.RefusedLink.Empty()) {
    ARec = {};
    ARec.Mode = S_IFREG;
    ARec.RefusedLink = std::move(ALook.RefusedLink);
    return true;
  }
  if (!ALook.Found()) {
    AError = ErrnoText(ALook.Error);
    return false;
  }
  FillRec(ALook, ARec);
  return true;
}

// ---------------------------------------------------------------------------
// File-system access
// ---------------------------------------------------------------------------

bool TFinderFileSystem::ReadFolder(const std::string& AFolder, std::vector<TEntry>& AEntries, std::string& AError,
                                   TRefusedLink& ARefusedLink) {
  AEntries.clear();
  ARefusedLink = {};
  NoteLook(AFolder);
  int fd = -1;
  std::string_view rel;
  if (InSearchedFolder(Root_, AFolder, rel)) {
    if (RootFd_ < 0) {
      errno = RootError_;
    } else {
      fd = OpenFolderBelowWithoutLinks(RootFd_, std::string(rel), O_RDONLY);
      if (fd < 0 && errno == ELOOP && !rel.empty()) {
        // A folder swapped for a link since its entry was read (or one on
        // its way) is not entered, as a link to a folder never is. The link
        // rule tells another user's link, which is named, from the rest;
        // nothing behind the link is looked at but its owner.
        if (rel.back() == '/') rel.remove_suffix(1);
        ARefusedLink = LookUnderLinkRuleAt(RootFd_, Root_, std::string(rel)).RefusedLink;
        AError = ErrnoText(ELOOP);
        return false;
      }
    }
  } else {
    // A folder outside a search: reached under the link rule, and listed
    // through what that walk reached.
    TSafeWriteReport refused;
    const int reached = OpenFolderUnderLinkRule(AFolder, refused);
    if (reached >= 0) {
      fd = OpenFolderBelowWithoutLinks(reached, "", O_RDONLY);
      const int error = errno;
      ::close(reached);
      errno = error;
    } else {
      ARefusedLink = refused.RefusedLink();
    }
  }
  if (fd < 0) {
    AError = ErrnoText(errno);
    return false;
  }
  const TOnScopeExit closed([fd] { ::close(fd); });
  const bool read = ForEachFolderEntry(fd, [&](const char* n, unsigned char type) {
    TKind kind;
    switch (type) {
      case DT_REG: kind = TKind::File; break;
      case DT_DIR: kind = TKind::Folder; break;
      case DT_LNK: kind = TKind::Link; break;
      case DT_UNKNOWN: kind = TKind::Unknown; break;
      default: kind = TKind::Other; break;
    }
    AEntries.push_back({n, kind});
    return true;
  });
  if (!read) AError = ErrnoText(errno);
  return read;
}

TFinderFileSystem::~TFinderFileSystem() { EndSearch(); }

bool TFinderFileSystem::BeginSearch(const std::string& AFolder, TRefusedLink& ARefusedLink) {
  EndSearch();
  ARefusedLink = {};
  TSafeWriteReport refused;
  const int fd = OpenFolderUnderLinkRule(AFolder, refused);
  if (fd < 0 && refused.Refusal != TSafeWriteRefusal::None) {
    ARefusedLink = refused.RefusedLink();
    return false;
  }
  // Unreachable otherwise: nothing below it is reached any other way, and
  // its read says why.
  RootError_ = fd < 0 ? errno : 0;
  RootFd_ = fd;
  Root_ = AFolder;
  if (Root_.empty() || Root_.back() != '/') Root_ += '/';
  return true;
}

void TFinderFileSystem::EndSearch() {
  // Descriptors of the last search's folders are not used for the next.
  if (FolderFd_ >= 0) ::close(FolderFd_);
  FolderFd_ = -1;
  FdFolder_.clear();
  if (RootFd_ >= 0) ::close(RootFd_);
  RootFd_ = -1;
  Root_.clear();
}

int TFinderFileSystem::OpenLookFolder(std::string_view AFolder) const {
  std::string_view rel;
  if (InSearchedFolder(Root_, AFolder, rel))
    return RootFd_ < 0 ? -1 : OpenFolderBelowWithoutLinks(RootFd_, std::string(rel), O_PATH);
  TSafeWriteReport refused;
  return OpenFolderUnderLinkRule(std::string(AFolder), refused);
}

bool TFinderFileSystem::IsRealFileSystem() const { return typeid(*this) == typeid(TFinderFileSystem); }

bool TFinderFileSystem::LooksOnThreads() const { return IsRealFileSystem(); }

int TFinderFileSystem::FolderFdOf(const std::string& APath, size_t ASlash) {
  const std::string_view folder(APath.data(), ASlash + 1);
  TWorkerFolder* own = tWorkerFolder;
  std::string& held = own ? own->Folder : FdFolder_;
  int& fd = own ? own->Fd : FolderFd_;
  // Kept while the folder is the same: one walk per folder, not per file.
  if (fd < 0 || held != folder) {
    if (fd >= 0) ::close(fd);
    held.assign(folder);
    fd = OpenLookFolder(folder);
  }
  return fd;
}

bool TFinderFileSystem::Stat(const std::string& APath, bool AFollow, TSearchRec& ARec, std::string& AError) {
  // The system call would see only the bytes before a NUL, another path: a
  // path that holds one names no file.
  if (APath.find('\0') != std::string::npos) {
    AError = ErrnoText(ENOENT);
    return false;
  }
  NoteLook(APath);
  // Entries are looked at relative to their folder, so the kernel does not
  // walk the whole path for each of them. One folder is held at a time.
  const size_t slash = APath.rfind('/');
  const auto ofLook = [&](TLinkRuleLook&& ALook) {
    const bool noLink = AFollow && ALook.Found() && !ALook.FollowedLink;
    if (!SearchRecOfLook(std::move(ALook), ARec, AError)) return false;
    ARec.NoLinkNow = noLink;
    return true;
  };
  if (slash == std::string::npos || slash + 1 >= APath.size()) return ofLook(LookUnderLinkRule(APath, AFollow));
  const int fd = FolderFdOf(APath, slash);
  // A folder not reached (behind a refused link, gone, denied): the walk of
  // the whole path says why, naming a refused link first.
  if (fd < 0) return ofLook(LookUnderLinkRule(APath, AFollow));
  struct statx st;
  if (::statx(fd, APath.c_str() + slash + 1, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    AError = ErrnoText(errno);
    return false;
  }
  // A link is followed as a source's read follows it, never by the kernel.
  if (AFollow && S_ISLNK(st.stx_mode))
    return ofLook(LookUnderLinkRuleAt(fd, APath.substr(0, slash + 1), APath.substr(slash + 1)));
  FillRec(st, ARec);
  ARec.NoLinkNow = AFollow;
  return true;
}

int TFinderFileSystem::TextTestAndStat(const std::string& APath, bool& AStatOk, TSearchRec& ARec,
                                       std::string& AError) {
  AStatOk = false;
  const size_t slash = APath.rfind('/');
  if (IsRealFileSystem() && slash != std::string::npos && slash + 1 < APath.size()) {
    // Opened relative to its folder and stat-ed through the open file: no
    // walk of the whole path, and two system calls fewer per file. The
    // folder was reached as a source's are; the name is not followed.
    NoteLook(APath);
    const int folderFd = FolderFdOf(APath, slash);
    TReadOnlyFile file;
    struct statx st;
    st.stx_mode = 0;  // stays 0 where nothing was opened
    if (folderFd >= 0) {
      const TReadOnlyFile::TOpen opened = file.OpenInFolder(folderFd, APath, slash + 1, st);
      if (opened == TReadOnlyFile::TOpen::Ok) {
        int binary;
        try {
          binary = FileIsBinary(std::move(file), APath, kFinderTextTestBytes) ? 1 : 0;
        } catch (const std::exception& e) {
          AError = FileErrorReason(e);
          return -1;
        }
        if (binary == 0) {
          FillRec(st, ARec);
          AStatOk = true;
        }
        return binary;
      }
      // Opened, and no regular file now (a folder, a FIFO, a device): said,
      // not passed over. Gone or denied: the open's own reason. A link now
      // (ELOOP): tested below as a link found there is, under the link rule.
      const int error = errno;
      if (opened == TReadOnlyFile::TOpen::NotRegular && st.stx_mode != 0) {
        AError = NoRegularFileNowReason(st.stx_mode);
        return -1;
      }
      if (error != ELOOP) {
        AError = ErrnoText(error);
        return -1;
      }
    }
    // Its folder not reached (behind a link, or swapped for one), or a link
    // now: the two looks below, under the link rule.
  }
  const int binary = IsBinary(APath, AError);
  if (binary == 0) AStatOk = Stat(APath, true, ARec, AError);
  return binary;
}

int TFinderFileSystem::IsBinary(const std::string& APath, std::string& AError) {
  NoteLook(APath);
  TRefusedLink refusedLink;
  return TextTestReached(APath, AError, refusedLink, true);
}

int TFinderFileSystem::TextTestUnderLinkRule(const std::string& APath, std::string& AError,
                                             TRefusedLink& ARefusedLink) {
  return TextTestReached(APath, AError, ARefusedLink, false);
}

void FinderOnLook(void (*AHook)(const std::string& APath)) { gOnLook.store(AHook, std::memory_order_release); }

// ---------------------------------------------------------------------------
// Looking at files ahead of the loop
// ---------------------------------------------------------------------------

// The worker threads of one run and their queue of (job, file) pairs. A
// queued pair may be stale (its slot already looked at by the calling thread,
// or reused for a later file): the slot's State decides who looks, so it does
// no harm.
class TFileFinderObj::TLookPool {
 public:
  TLookPool(TFinderFileSystem& AFs, bool ATextTest, int AThreads) : Fs(AFs), TextTest(ATextTest) {
    try {
      for (int i = 0; i < AThreads; ++i) Threads_.emplace_back([this] { Work(); });
    } catch (const std::exception&) {
      // Fewer threads than asked (or none): the calling thread looks at the rest.
    }
  }
  ~TLookPool() {
    {
      const std::lock_guard<std::mutex> lock(M_);
      Stopping_ = true;
    }
    Work_.notify_all();
    for (auto& t : Threads_) t.join();
  }
  TLookPool(const TLookPool&) = delete;
  TLookPool& operator=(const TLookPool&) = delete;

  bool Running() const { return !Threads_.empty(); }
  void Post(TLookJob& AJob, size_t AFirst, size_t AEnd);
  // Forgets the job's queued files and waits for the workers busy with it.
  void Drop(TLookJob& AJob);

  TFinderFileSystem& Fs;
  const bool TextTest;
  int LiveJobs = 0;  // calling thread only

 private:
  void Work();

  std::mutex M_;
  std::condition_variable Work_, Idle_;
  std::deque<std::pair<TLookJob*, size_t>> Queue_;
  bool Stopping_ = false;
  std::vector<std::thread> Threads_;
};

// The files of one folder looked at ahead: candidate n (the n-th file that
// passed the name filters) in slot n modulo the ring's size. The calling
// thread scans the entries (ScanNext), issues candidates while fewer than a
// ring's worth wait, and takes their results in order (Consumed).
class TFileFinderObj::TLookJob {
 public:
  explicit TLookJob(TLookPool& APool) : Pool(APool), Slots(kFinderLookAhead) { ++Pool.LiveJobs; }
  ~TLookJob() {
    Pool.Drop(*this);
    --Pool.LiveJobs;
  }
  TLookJob(const TLookJob&) = delete;
  TLookJob& operator=(const TLookJob&) = delete;

  TLookSlot& Slot(size_t n) { return Slots[n % Slots.size()]; }
  size_t Waiting() const { return Issued - Consumed; }
  bool NextIs(size_t AEntry) { return Consumed < Issued && Slot(Consumed).Entry == AEntry; }
  // Looks at the slot unless another thread has begun it; false then.
  bool Claim(TLookSlot& ASlot) {
    uint8_t state = kSlotQueued;
    if (!ASlot.State.compare_exchange_strong(state, kSlotTaken, std::memory_order_acq_rel)) return false;
    LookAt(Pool.Fs, Pool.TextTest, ASlot);
    ASlot.State.store(kSlotDone, std::memory_order_release);
    ASlot.State.notify_all();
    return true;
  }
  // A worker's turn at candidate n.
  void Run(size_t n) { Claim(Slot(n)); }
  // The next candidate's result; looked at here when no worker has begun it.
  // Valid until the next candidates are issued.
  TLookSlot& Take() {
    TLookSlot& slot = Slot(Consumed++);
    if (Claim(slot)) return slot;
    for (uint8_t state = slot.State.load(std::memory_order_acquire); state != kSlotDone;
         state = slot.State.load(std::memory_order_acquire))
      slot.State.wait(state, std::memory_order_acquire);
    return slot;
  }

  TLookPool& Pool;
  std::vector<TLookSlot> Slots;
  size_t Issued = 0;
  size_t Consumed = 0;
  size_t ScanNext = 0;
  int Busy = 0;  // workers at one of its slots; guarded by the pool's mutex
};

void TFileFinderObj::TLookPool::Post(TLookJob& AJob, size_t AFirst, size_t AEnd) {
  {
    const std::lock_guard<std::mutex> lock(M_);
    for (size_t n = AFirst; n < AEnd; ++n) Queue_.emplace_back(&AJob, n);
  }
  if (AEnd - AFirst == 1) {
    Work_.notify_one();
  } else {
    Work_.notify_all();
  }
}

void TFileFinderObj::TLookPool::Drop(TLookJob& AJob) {
  std::unique_lock<std::mutex> lock(M_);
  std::erase_if(Queue_, [&AJob](const std::pair<TLookJob*, size_t>& e) { return e.first == &AJob; });
  Idle_.wait(lock, [&AJob] { return AJob.Busy == 0; });
}

void TFileFinderObj::TLookPool::Work() {
  TWorkerFolder folder;
  tWorkerFolder = &folder;
  // A few files per turn at the lock, all of one job.
  constexpr size_t kTurn = 4;
  std::pair<TLookJob*, size_t> turn[kTurn];
  std::unique_lock<std::mutex> lock(M_);
  for (;;) {
    Work_.wait(lock, [this] { return Stopping_ || !Queue_.empty(); });
    if (Stopping_) break;
    TLookJob* job = Queue_.front().first;
    size_t count = 0;
    while (count < kTurn && !Queue_.empty() && Queue_.front().first == job) {
      turn[count++] = Queue_.front();
      Queue_.pop_front();
    }
    ++job->Busy;
    lock.unlock();
    for (size_t i = 0; i < count; ++i) job->Run(turn[i].second);
    lock.lock();
    if (--job->Busy == 0) Idle_.notify_all();
  }
  tWorkerFolder = nullptr;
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
  FilesAdded = FilesSeen = FoldersAdded = FoldersSeen = EntriesRead = 0;
  SkippedEntries = 0;
  SkippedPaths.clear();
  RefusedLink = {};
  if (Path.empty()) return false;
  // The folder is reached under the link rule before anything else is said
  // of it: a refused link on its way is the answer, whatever lies behind.
  if (!FileSystem_->BeginSearch(Path, RefusedLink)) return false;
  if (!FileSystem_->IsSearchedFolder()) {
    FileSystem_->EndSearch();
    return false;
  }
  struct TSearchEnd {
    TFinderFileSystem& Fs;
    ~TSearchEnd() { Fs.EndSearch(); }
  } searchEnd{*FileSystem_};
  TRun run;
  run.ExtensionTest = !ExtensionFilter.AllowAllExtensions;
  run.NameTest = !NameFilter.AllowAllNames;
  try {
    Search(run);
    SortResults();
  } catch (const std::exception& e) {
    // Out of memory while collecting, or a failing handler: the search ends,
    // what was collected stays, and the caller learns why.
    Skip(Path, FileErrorReason(e));
  }
  return true;
}

bool TFileFinderObj::FileNameAccepted(const std::string& AName, const TRun& ARun) {
  if (!AddFiles) return false;
  if (ARun.ExtensionTest) {
    const std::string_view ext = ExtensionOf(AName);
    if (!ExtensionFilter.IsExtensionAllowed(UpperCaseExtensions ? UpperExtension(ext) : std::string(ext), false))
      return false;
  }
  return !ARun.NameTest || NameFilter.IsNameAllowed(AName);
}

void TFileFinderObj::Search(TRun& ARun) {
  // Events assigned at the start stay the ones called (a handler that
  // changes them affects the next run).
  const TOnFolder onFolder = OnFolder;
  const TOnFileFound onFound = OnFileFound;
  const TOnFileFoundInfo onInfo = OnFileFoundInfo;
  const TOnFileFoundSearchRec onRec = OnFileFoundSearchRec;
  const TOnEntryChecked onChecked = OnEntryChecked;

  // Declared before the frames: their jobs are dropped before it stops.
  std::unique_ptr<TLookPool> pool;
  bool poolTried = LookThreads <= 0 || !AddFiles || !FileSystem_->LooksOnThreads();

  struct TFrame {
    std::string Folder;  // with trailing "/"
    std::vector<TFinderFileSystem::TEntry> Entries;
    size_t Next = 0;
    // The subfolder whose search interrupted this frame: its OnEntryChecked
    // fires when that search ends.
    std::string PendingChecked;
    std::unique_ptr<TLookJob> Job;  // the files looked at ahead, if any
  };
  std::vector<TFrame> stack;

  // A folder with enough files to look at gets a job (the pool starts then).
  auto lookAhead = [&](TFrame& frame) {
    if (poolTried && !pool) return;
    size_t files = 0;
    for (const auto& e : frame.Entries)
      if (e.Kind == TFinderFileSystem::TKind::File && (AddHiddenFiles || e.Name[0] != '.')) ++files;
    if (files < static_cast<size_t>(AddOnlyTextFiles ? kFinderLookMinFiles : kFinderLookMinFilesStatOnly)) return;
    if (!poolTried) {
      poolTried = true;
      const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
      pool = std::make_unique<TLookPool>(*FileSystem_, AddOnlyTextFiles, std::min(LookThreads, cores));
      if (!pool->Running()) pool.reset();
    }
    if (pool && pool->LiveJobs < kFinderLookFolders) frame.Job = std::make_unique<TLookJob>(*pool);
  };
  // Issues the files after the entry AIndex of the frame (which has a job) so
  // that a ring's worth wait, in batches of half a ring; the entry itself is
  // scanned when this returns.
  auto issue = [&](TFrame& frame, size_t AIndex) {
    TLookJob& job = *frame.Job;
    if (job.ScanNext > AIndex && job.Waiting() > job.Slots.size() / 2) return;
    const size_t first = job.Issued;
    while (job.ScanNext < frame.Entries.size() && job.Waiting() < job.Slots.size()) {
      const size_t i = job.ScanNext++;
      const TFinderFileSystem::TEntry& e = frame.Entries[i];
      if (e.Kind != TFinderFileSystem::TKind::File || (!AddHiddenFiles && e.Name[0] == '.') ||
          !FileNameAccepted(e.Name, ARun))
        continue;
      TLookSlot& slot = job.Slot(job.Issued++);
      slot.Entry = i;
      slot.Path.assign(frame.Folder).append(e.Name);
      slot.State.store(kSlotQueued, std::memory_order_release);
    }
    if (job.Issued > first) job.Pool.Post(job, first, job.Issued);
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
  // An accepted file (counted as seen already): collected and reported.
  auto acceptFile = [&](const std::string& path, std::string_view name, TSearchRec& rec) {
    rec.Name = name;
    ++FilesAdded;
    TotalSize += rec.Size;
    if (CollectPaths) {
      FileList.push_back(path);
      if (CollectRecords) AddFileRecord(path, rec.ModifyTime.tv_sec, rec.Size);
    }
    found(path, rec, false);
  };
  // A folder the search looked at and now cannot enter as one. Another
  // user's link now (the link rule refuses it, or one on its way) is a file
  // behind that link, as such a link found in a folder is: listed unread,
  // its conversion fails and names the link; where the filters leave that
  // file out, it is skipped with the link named, as the folder is not
  // searched. Anything else (the user's own link, a file now, gone) is
  // skipped with the open's reason.
  auto lostFolder = [&](const std::string& path, const std::string& error, const TRefusedLink& refusedLink) {
    if (refusedLink.Empty()) {
      Skip(path, error);
      return;
    }
    ++FilesSeen;
    const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    if (!FileNameAccepted(std::string(name), ARun)) {
      Skip(path, RefusedLinkReason(refusedLink));
      return;
    }
    TSearchRec rec;
    rec.Mode = S_IFREG;
    rec.RefusedLink = refusedLink;
    acceptFile(path, name, rec);
  };

  auto enter = [&](std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    if (onFolder) onFolder(this, folder, Low32(FilesAdded), Low32(FilesSeen), Low32(FoldersAdded), Low32(FoldersSeen));
    TFrame frame;
    frame.Folder = std::move(folder);
    std::string error;
    TRefusedLink refusedLink;
    bool read = false;
    if (!Canceled) {
      read = FileSystem_->ReadFolder(frame.Folder, frame.Entries, error, refusedLink);
      if (read) {
        EntriesRead += frame.Entries.size();
        lookAhead(frame);
      }
    }
    const std::string folderPath = frame.Folder.substr(0, frame.Folder.size() - 1);
    const bool below = !stack.empty();
    stack.push_back(std::move(frame));
    // A folder below the searched one is an entry found; the searched one
    // itself is named as it was given.
    if (!read && !Canceled) {
      if (below && !refusedLink.Empty()) {
        lostFolder(folderPath, error, refusedLink);
      } else {
        Skip(stack.back().Folder, error);
        SkippedPaths.back().SearchedFolder = !below;
      }
    }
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
    const size_t index = frame.Next++;
    const TFinderFileSystem::TEntry& entry = frame.Entries[index];
    if (!AddHiddenFiles && entry.Name[0] == '.') continue;
    path.assign(frame.Folder).append(entry.Name);

    using TKind = TFinderFileSystem::TKind;
    // The name filters, once per entry, and only where asked.
    int nameAccepted = -1;
    const auto nameOk = [&] {
      if (nameAccepted < 0) nameAccepted = FileNameAccepted(entry.Name, ARun) ? 1 : 0;
      return nameAccepted == 1;
    };
    // Settle what the entry is. The filters decide first: a link, or an
    // entry of unknown type, that they reject as a file is looked at (and a
    // link followed) only where it may still count as a folder: one to add,
    // or one to enter (a link never is). Only links, entries of unknown type
    // and folders to add are looked at here.
    TKind kind = entry.Kind;
    bool haveRec = false;
    bool enterable = kind == TKind::Folder;
    bool rejected = false;
    if (kind == TKind::Link || kind == TKind::Unknown) {
      const bool mayBeFolder = AddFolders || (kind == TKind::Unknown && SearchSubDirs);
      if (!mayBeFolder && !nameOk()) {
        kind = TKind::File;
        rejected = true;
      } else if (!FileSystem_->Stat(path, false, rec, error)) {
        Skip(path, error);
        continue;
      } else if (S_ISLNK(rec.Mode) && !AddFolders && !nameOk()) {
        kind = TKind::File;  // a link is never entered: not followed either
        rejected = true;
      } else {
        if (S_ISLNK(rec.Mode)) {
          // A dangling link is passed over like any entry that is no file;
          // a look that failed otherwise says why.
          if (!FileSystem_->Stat(path, true, rec, error)) {
            if (error != ErrnoText(ENOENT)) Skip(path, error);
            continue;
          }
          // A link is never entered, but a folder there again by the time
          // it is followed (swapped back) is what the name is now.
          enterable = rec.NoLinkNow && S_ISDIR(rec.Mode);
        } else {
          enterable = S_ISDIR(rec.Mode);
        }
        kind = S_ISDIR(rec.Mode)   ? TKind::Folder
               : S_ISREG(rec.Mode) ? TKind::File
                                   : TKind::Other;
        // A regular file of unknown type whose text is tested is looked at
        // as a listed one: its record comes from the file the test opens.
        haveRec = !(kind == TKind::File && entry.Kind == TKind::Unknown && AddOnlyTextFiles);
      }
    }
    if (kind == TKind::Other) continue;

    if (kind == TKind::Folder) {
      ++FoldersSeen;
      if (AddFolders) {
        if (!haveRec) {
          // Looked at as listed, a link not followed: a folder that is no
          // folder now has what its open would give.
          if (!FileSystem_->Stat(path, false, rec, error)) {
            lostFolder(path, error, {});
            checked(frame.Folder, path);
            continue;
          }
          if (!S_ISDIR(rec.Mode)) {
            TRefusedLink refusedLink;
            if (S_ISLNK(rec.Mode)) {
              TSearchRec to;
              std::string ignored;
              if (FileSystem_->Stat(path, true, to, ignored)) refusedLink = to.RefusedLink;
            }
            lostFolder(path, ErrnoText(S_ISLNK(rec.Mode) ? ELOOP : ENOTDIR), refusedLink);
            checked(frame.Folder, path);
            continue;
          }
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
    bool accepted = false;
    if (rejected) {
      // Left out by the filters, unlooked at.
    } else if (frame.Job && entry.Kind == TKind::File) {
      // Looked at ahead: the result of the same test and stat as below.
      issue(frame, index);
      if (frame.Job->NextIs(index)) {
        TLookSlot& look = frame.Job->Take();
        if (look.Failure) std::rethrow_exception(look.Failure);
        accepted = true;
        if (frame.Job->Pool.TextTest) {
          if (look.Binary < 0) Skip(path, look.Error);
          accepted = look.Binary == 0;
        }
        if (accepted && !look.StatOk) {
          Skip(path, look.Error);
          accepted = false;
        }
        if (accepted) rec = look.Rec;
      }
    } else if (nameOk()) {
      accepted = true;
      if (haveRec && !rec.RefusedLink.Empty()) {
        // Behind a refused link nothing is read: such a file counts as text.
      } else if (AddOnlyTextFiles && !haveRec) {
        bool statOk = false;
        const int binary = FileSystem_->TextTestAndStat(path, statOk, rec, error);
        if (binary < 0 || (binary == 0 && !statOk)) Skip(path, error);
        accepted = binary == 0 && statOk;
      } else if (AddOnlyTextFiles) {
        const int binary = FileSystem_->IsBinary(path, error);
        if (binary < 0) Skip(path, error);
        accepted = binary == 0;
      } else if (!haveRec && !FileSystem_->Stat(path, true, rec, error)) {
        Skip(path, error);
        accepted = false;
      }
    }
    // Listed, or looked at, as a regular file, and none at its look now (a
    // folder, a FIFO, a device, a link to one): said, not passed over.
    if (accepted && !S_ISREG(rec.Mode)) {
      Skip(path, NoRegularFileNowReason(rec.Mode));
      accepted = false;
    }
    if (accepted) acceptFile(path, entry.Name, rec);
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
