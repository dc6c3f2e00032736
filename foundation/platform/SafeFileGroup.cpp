#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "foundation/platform/SafeFile.h"
#include "foundation/platform/SafeFileInternal.h"
#include "foundation/platform/StopSignals.h"

using namespace safefile_detail;

thread_local TSafeFileGroup* safefile_detail::tGroup = nullptr;

namespace {

// How often a commit waiting for the one before (or held by the test seam)
// asks whether to stop: a signal wakes no condition variable.
constexpr std::chrono::milliseconds kStopSlice{10};

// The end of a background helper of the process (TBackgroundCloser,
// TBackgroundRemover): its threads end once their queue is done, and are
// joined. The threads, the lock and the condition variable are the
// parent's: a child neither stops nor joins the threads (a joinable handle
// would end the process as it is destroyed) nor destroys the condition
// variable (which waits for the parent's waiters). It lets go of all of it.
template <class TShared>
void EndBackground(std::unique_ptr<TShared>& shared, bool forkedChild) {
  if (forkedChild) {
    [[maybe_unused]] static TShared* letGo;
    letGo = shared.release();
    return;
  }
  {
    std::lock_guard lock(shared->mutex);
    shared->stop = true;
  }
  shared->wake.notify_all();
  for (auto& t : shared->threads) t.join();
}

std::optional<TSafeFileGroup::TLimits> gTestGroupLimits;
std::atomic<bool> gWithoutMemoryForTests{false};
std::atomic<bool (*)(int64_t)> gHoldBeforeFlush{nullptr};

}  // namespace

namespace safefile_detail {

TBackgroundCloser& TBackgroundCloser::Instance() {
  static TBackgroundCloser closer;
  return closer;
}

void TBackgroundCloser::Close(int fd) {
  std::vector<int> one;
  try {
    one.push_back(fd);
  } catch (...) {
    ::close(fd);  // no memory: closed here
    return;
  }
  CloseAll(one);
}

void TBackgroundCloser::CloseAll(std::vector<int>& fds) {
  size_t queued = 0;
  if (InForkedChild()) {
    for (int fd : fds) ::close(fd);
    fds.clear();
    return;
  }
  TShared& s = *shared_;
  const size_t most = MaxQueued();
  try {
    std::lock_guard lock(s.mutex);
    while (queued < fds.size() && s.queue.size() + s.closing < most) s.queue.push_back(fds[queued++]);
    while (s.threads.size() < kThreads && s.threads.size() < s.queue.size()) s.threads.emplace_back([this] { Run(); });
  } catch (...) {
    // no thread or no memory: the rest closed here
  }
  if (queued > 0) s.wake.notify_all();
  for (size_t i = queued; i < fds.size(); ++i) ::close(fds[i]);
  fds.clear();
}

TBackgroundCloser::~TBackgroundCloser() { EndBackground(shared_, InForkedChild()); }

size_t TBackgroundCloser::MaxQueued() {
  // Under a limit so low that a sixteenth of it is less than one, none
  // waits: each is closed at once.
  if (OpenFileShare(16, 16) < 16) return 0;
  return std::min(kMaxQueued, OpenFileShare(1, 16));
}

void TBackgroundCloser::Run() {
  TShared& s = *shared_;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&s] { return s.stop || !s.queue.empty(); });
    if (s.queue.empty()) return;  // stopping, and all closed
    const int fd = s.queue.front();
    s.queue.pop_front();
    ++s.closing;
    lock.unlock();
    ::close(fd);
    lock.lock();
    --s.closing;
  }
}

TBackgroundRemover& TBackgroundRemover::Instance() {
  static TBackgroundRemover remover;
  return remover;
}

void TBackgroundRemover::Remove(std::unique_ptr<TSafeFileWriter> writer) noexcept {
  if (!writer || InForkedChild()) return;  // a child's: removed here, as it goes
  TShared& s = *shared_;
  try {
    std::unique_lock lock(s.mutex);
    if (s.threads.empty()) s.threads.emplace_back([this] { Run(); });
    auto limit = s.limit ? nullptr : std::make_unique<TOpenFileLimitScope>();
    s.queue.push_back(std::move(writer));  // untouched where it throws
    if (limit) s.limit = std::move(limit);
    lock.unlock();
    s.wake.notify_one();
  } catch (...) {
    // no thread or no memory: removed here, as it goes
  }
}

bool TBackgroundRemover::Wait(const std::function<bool()>& keepWaiting) {
  if (InForkedChild()) return true;  // a child's are removed at once
  TShared& s = *shared_;
  std::unique_lock lock(s.mutex);
  const auto done = [&s] { return s.queue.empty() && !s.removing; };
  if (!keepWaiting) {
    s.idle.wait(lock, done);
    return true;
  }
  while (!s.idle.wait_for(lock, kStopSlice, done)) {
    lock.unlock();
    const bool goOn = keepWaiting();
    lock.lock();
    if (!goOn) return false;
  }
  return true;
}

TBackgroundRemover::~TBackgroundRemover() { EndBackground(shared_, InForkedChild()); }

void TBackgroundRemover::Run() {
  TShared& s = *shared_;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&s] { return s.stop || !s.queue.empty(); });
    if (s.queue.empty()) return;  // stopping, and all removed
    std::unique_ptr<TSafeFileWriter> writer = std::move(s.queue.front());
    s.queue.pop_front();
    s.removing = true;
    lock.unlock();
    writer.reset();  // its Abort: the temporary file removed, its descriptors closed
    lock.lock();
    s.removing = false;
    if (s.queue.empty()) {
      s.limit.reset();
      s.idle.notify_all();
    }
  }
}

TFolderFlushPool::~TFolderFlushPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

size_t TFolderFlushPool::Work(TJob& job) {
  size_t flushed = 0;
  for (size_t i; (i = job.Next.fetch_add(1, std::memory_order_relaxed)) < job.Folders->size(); ++flushed) {
    SyncFolder((*job.Folders)[i].Fd);
    ::close((*job.Folders)[i].Fd);
  }
  return flushed;
}

TFolderFlushPool::TJob* TFolderFlushPool::Open() const {
  for (TJob* job : jobs_)
    if (job->Next.load(std::memory_order_relaxed) < job->Folders->size()) return job;
  return nullptr;
}

void TFolderFlushPool::Flush(std::vector<TFolderToFlush>& folders) {
  TJob job;
  job.Folders = &folders;
  bool shared = false;
  size_t wanted = 0;
  if (folders.size() > 1 && !InForkedChild()) {
    try {
      std::lock_guard lock(mutex_);
      jobs_.push_back(&job);
      shared = true;
      wanted = std::min(kThreads, folders.size()) - 1;
      if (threads_.size() < wanted) {
        threads_.reserve(kThreads - 1);
        while (threads_.size() < wanted) threads_.emplace_back([this] { Run(); });
      }
    } catch (...) {
      // fewer threads, or none: the rest flushed here
    }
    // As many as it has folders for beside the caller: the others sleep on
    // (a busy one looks for open work before it waits again).
    if (shared)
      for (size_t i = 0; i < wanted; ++i) wake_.notify_one();
  }
  const size_t flushed = Work(job);
  if (shared) {
    std::unique_lock lock(mutex_);
    job.Finished += flushed;
    finished_.wait(lock, [&] { return job.Finished == folders.size() && job.Threads == 0; });
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
  }
  folders.clear();
}

void TFolderFlushPool::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    TJob* job = nullptr;
    wake_.wait(lock, [&] { return (job = Open()) != nullptr || stop_; });
    if (!job) return;  // stopping: no caller is left
    ++job->Threads;
    lock.unlock();
    const size_t flushed = Work(*job);
    lock.lock();
    job->Finished += flushed;
    --job->Threads;
    // Its caller waits for the last of them only.
    if (job->Finished == job->Folders->size() && job->Threads == 0) finished_.notify_all();
  }
}

}  // namespace safefile_detail

void SafeFileGroupWithoutMemoryForTests(bool on) { gWithoutMemoryForTests.store(on, std::memory_order_relaxed); }

void SafeFileGroupHoldBeforeFlushForTests(bool (*hold)(int64_t firstTag)) {
  gHoldBeforeFlush.store(hold, std::memory_order_release);
}

void SetSafeFileGroupLimitsForTests(const TSafeFileGroup::TLimits* limits) {
  gTestGroupLimits = limits ? std::optional(*limits) : std::nullopt;
}

TSafeFileGroup::TLimits TSafeFileGroup::DefaultLimits() { return gTestGroupLimits.value_or(TLimits{}); }

TSafeFileGroup::TSafeFileGroup() : TSafeFileGroup(DefaultLimits()) {}

TSafeFileGroup::TSafeFileGroup(const TLimits& limits) : limits_(limits) {
  // Its files stay within half the process's descriptor limit, each with
  // what it keeps open and what its taker holds beside it, also where
  // commits in the background keep three more groups' files open.
  const size_t groups = limits.Background ? kGroupsInBackground : 1;
  limits_.MaxFiles = std::clamp<size_t>(OpenFileShare(1, 2) / (kDescriptorsPerFile + limits.HeldBesideEach) / groups,
                                        1, std::max<size_t>(limits.MaxFiles, 1));
  if (tGroup) {
    joined_ = true;
    return;
  }
  tGroup = this;
  try {
    flushPool_ = std::make_unique<TFolderFlushPool>();
  } catch (...) {
    // no memory: the folders are flushed one after another
  }
}

TSafeFileGroup::TSafeFileGroup(TCollect) : TSafeFileGroup(TLimits{}) { collect_ = !joined_; }

TSafeFileGroup::~TSafeFileGroup() {
  if (joined_) return;
  // Its owner is going away: what it listened with may be gone already, so
  // the joins below do not call it. Only this thread reads it (StopHeard),
  // also while the commits joined below still rename.
  listen_ = nullptr;
  // Commits under way finish (their files are complete and on the disk);
  // what is pending is removed.
  Abort();
  if (tGroup == this) tGroup = nullptr;
  // A forked child has none of the pool's threads to join.
  if (flushPool_ && flushPool_->InForkedChild()) (void)flushPool_.release();
}

void TSafeFileGroup::SetTag(int64_t tag) {
  if (!joined_) tag_ = tag;
}

void TSafeFileGroup::StopWith(const std::atomic<bool>* stop, std::function<void()> listen) {
  if (joined_) return;
  stop_ = stop;
  listen_ = std::move(listen);
}

bool TSafeFileGroup::StopAsked() const {
  return StopSignalReceived() != 0 || (stop_ && stop_->load(std::memory_order_relaxed));
}

bool TSafeFileGroup::StopHeard() const {
  // The listener is the group's own thread's: a background commit never
  // touches it, not even to see whether there is one (the destructor lets it
  // go while such a commit still renames).
  if (tGroup == this && listen_) listen_();
  return StopAsked();
}

void TSafeFileGroup::HoldBeforeFlush(const TBatch& batch) const {
  auto* hold = gHoldBeforeFlush.load(std::memory_order_acquire);
  if (!hold) return;
  while (!StopAsked() && hold(batch.FirstTag)) std::this_thread::sleep_for(kStopSlice);
}

void TSafeFileGroup::LetGo(std::unique_ptr<TSafeFileWriter>& writer) const {
  if (!writer) return;
  if (limits_.DropInBackground)
    TBackgroundRemover::Instance().Remove(std::move(writer));
  else
    writer->Abort();
}

TSafeFileGroup::TOutcome TSafeFileGroup::DropFile(TPending& file) const {
  TOutcome outcome = Finished(file.Tag, *file.Writer, false, ECANCELED);
  outcome.Dropped = true;
  LetGo(file.Writer);
  return outcome;
}

void TSafeFileGroup::Drop(THandOver&& files) const {
  for (auto& p : files.files_) LetGo(p.Writer);
  files.files_.clear();
  files.outcomes_.clear();
}

void TSafeFileGroup::DropBatch(TBatch& batch) const {
  for (auto& p : batch.Files) batch.Outcomes.push_back(DropFile(p));  // room made before: cannot throw
  batch.Files.clear();
}

void TSafeFileGroup::DropPending() {
  for (auto& p : pending_) {
    TOutcome outcome = DropFile(p);
    failedSinceCommit_ = true;
    try {
      outcomes_.push_back(std::move(outcome));
    } catch (...) {
      // No memory for its outcome: Commit still says it failed.
    }
  }
  pending_.clear();
  pendingBytes_ = 0;
}

bool TSafeFileGroup::MakeRoom() {
  try {
    if (gWithoutMemoryForTests.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (pending_.size() == pending_.capacity()) pending_.reserve(std::max<size_t>(16, pending_.size() * 2));
    // Room for the outcomes of everything pending, so that a commit here
    // never has to allocate one.
    const size_t outcomesNeeded = outcomes_.size() + pending_.size() + 1;
    if (outcomes_.capacity() < outcomesNeeded)
      outcomes_.reserve(std::max({outcomesNeeded, outcomes_.capacity() * 2, size_t{16}}));
    return true;
  } catch (...) {
    return false;
  }
}

void TSafeFileGroup::Added() {
  if (pending_.size() == 1) firstPendingAt_ = std::chrono::steady_clock::now();
  pendingBytes_ += pending_.back().Writer->written_;
  if (collect_) return;
  if (pending_.size() >= limits_.MaxFiles || pendingBytes_ >= limits_.MaxBytes ||
      std::chrono::steady_clock::now() - firstPendingAt_ >= limits_.MaxTime)
    Flush(limits_.Background);
}

bool TSafeFileGroup::Defer(TSafeFileWriter& writer) {
  // No memory to keep it: committed on its own, with its outcome, and its
  // caller still reads what its write reported.
  if (!MakeRoom()) return CommitAlone(tag_, writer, true);
  std::unique_ptr<TSafeFileWriter> kept;
  try {
    kept = std::make_unique<TSafeFileWriter>(std::move(writer));
  } catch (...) {
    return CommitAlone(tag_, writer, true);  // still the caller's writer: the allocation came first
  }
  // The caller still reads what its write reported so far (what was kept).
  try {
    writer.report_ = kept->report_;
  } catch (...) {
    // no memory to copy it: the group's outcome still carries it
  }
  pending_.push_back({tag_, std::move(kept)});  // room reserved: cannot throw
  Added();
  return true;
}

TFileIdentity TSafeFileGroup::THandOver::FirstIdentity() const {
  struct stat st;
  if (files_.empty() || ::fstat(files_.front().Writer->fd_, &st) != 0) return {};
  return TFileIdentity::Of(st);
}

TSafeFileGroup::THandOver TSafeFileGroup::TakePending() {
  THandOver out;
  out.files_ = std::exchange(pending_, {});
  out.outcomes_ = std::exchange(outcomes_, {});
  pendingBytes_ = 0;
  return out;
}

TSafeFileGroup::TOutcome TSafeFileGroup::Finished(int64_t tag, TSafeFileWriter& w, bool ok, int error) {
  TOutcome outcome;
  outcome.Tag = tag;
  outcome.Ok = ok;
  outcome.Folder = w.dirIdentity_;
  outcome.Target = std::move(w.target_);  // the writer is done: no longer needed
  outcome.Report = std::move(w.report_);
  if (ok) {
    outcome.Written = w.made_;
    outcome.WrittenHeld = TKeptFile(w.TakeWritten());
    outcome.NumbersDoNotLast = !w.numbersLast_;
    outcome.WrittenVersion = w.version_;
  } else {
    outcome.Error = error;
  }
  return outcome;
}

bool TSafeFileGroup::CommitAlone(int64_t tag, TSafeFileWriter& w, bool callerReads) {
  // After a stop it is let go, as the files of a commit of many are.
  const bool dropped = StopHeard();
  bool ok = false;
  if (dropped) {
    w.Abort();
    errno = ECANCELED;
  } else {
    ok = w.CommitNow();
  }
  const int error = errno;
  TOutcome outcome = Finished(tag, w, ok, error);
  outcome.Dropped = dropped;
  failedSinceCommit_ = failedSinceCommit_ || !ok;
  try {
    if (callerReads) w.report_ = outcome.Report;
    outcomes_.push_back(std::move(outcome));
  } catch (...) {
    // No memory even for its outcome: Commit still says it failed.
  }
  errno = error;  // as CommitNow left it, for a caller that reads it
  return ok;
}

void TSafeFileGroup::Adopt(THandOver&& files) {
  // Those the other group committed on their own come first: they are
  // renamed already.
  Gather(files.outcomes_);
  for (auto& p : files.files_) {
    if (!MakeRoom()) {
      // No memory to keep it: committed on its own, as Defer does, with its
      // outcome (its writer's caller has been told it waits here).
      CommitAlone(p.Tag, *p.Writer);
      continue;
    }
    pending_.push_back(std::move(p));
    Added();
  }
  files.files_.clear();
}

bool TSafeFileGroup::FlushBatch(TBatch& batch) const {
  std::vector<TPending>& files = batch.Files;
  const size_t n = files.size();
  const auto syncOwn = [](TPending& p) {
    p.State = SyncFile(p.Writer->fd_) ? kFlushed : kNotFlushed;
    if (p.State != kFlushed) p.Error = errno;
  };
  if (n == 1) {
    syncOwn(files[0]);
    return true;
  }
  // Files of one folder are on one file system: one fstat per folder.
  const std::string* lastDir = nullptr;
  dev_t lastDev = 0;
  for (auto& p : files) {
    const TSafeFileWriter& w = *p.Writer;
    if (!lastDir || *lastDir != w.dir_) {
      struct stat st;
      if (::fstat(w.fd_, &st) != 0) continue;  // left to its own fsync
      lastDir = &w.dir_;
      lastDev = st.st_dev;
    }
    p.Dev = lastDev;
    p.State = kWithFileSystem;
  }
  // One syncfs per file system. Its descriptor is the file of the group
  // there that was made first (with workers, not always the first in list
  // order): opened before any other of them was written, so a write-back
  // error of any of them shows in its result.
  for (size_t first = 0; first < n; ++first) {
    if (files[first].State != kWithFileSystem) continue;
    const dev_t dev = files[first].Dev;
    size_t oldest = first;
    for (size_t i = first + 1; i < n; ++i)
      if (files[i].State == kWithFileSystem && files[i].Dev == dev &&
          files[i].Writer->openOrder_ < files[oldest].Writer->openOrder_)
        oldest = i;
    if (StopAsked()) return false;
    gFileSystemFlushes.fetch_add(1, std::memory_order_relaxed);
    const bool ok = ::syncfs(files[oldest].Writer->fd_) == 0;
    for (size_t i = first; i < n; ++i)
      if (files[i].State == kWithFileSystem && files[i].Dev == dev) files[i].State = ok ? kFlushed : kNotFlushed;
  }
  // Where syncfs failed (or a file could not be looked at), each file's
  // own fsync tells which of them did not reach the disk. Each waits for
  // the disk: a stop is heeded between them.
  for (auto& p : files) {
    if (p.State == kFlushed) continue;
    if (StopAsked()) return false;
    syncOwn(p);
  }
  return true;
}

void TSafeFileGroup::RenameBatch(TBatch& batch) const {
  // Allocates nothing but the list of folders (NoteFolderOnce): every
  // outcome has its room already, so no file is ever reported renamed that
  // was not, nor the reverse. A folder is kept once, by its writer's
  // descriptor, as the files' own descriptors are let go.
  std::vector<TFolderToFlush> folders;
  // The files replaced are handed to the closer together, after the renames.
  std::vector<int> replaced;
  try {
    replaced.reserve(batch.Files.size());
  } catch (...) {
    // each handed over on its own
  }
  size_t renamed = 0;
  for (; renamed < batch.Files.size(); ++renamed) {
    // After a stop no further rename begins: the files not renamed yet are
    // let go below, as never begun.
    if (StopHeard()) break;
    TPending& p = batch.Files[renamed];
    TSafeFileWriter& w = *p.Writer;
    int folder = -1;
    bool ok = false;
    if (p.State == kFlushed) {
      w.keepFolder_ = true;
      ok = w.FinishReplace(&replaced);
      p.Error = errno;
      folder = w.TakeFolder();
    } else {
      w.Abort();
    }
    if (ok)
      NoteFolderOnce(folders, w.dirIdentity_, folder);
    else if (folder >= 0)
      ::close(folder);
    batch.Outcomes.push_back(Finished(p.Tag, w, ok, p.Error));  // room made before: cannot throw
  }
  for (size_t i = renamed; i < batch.Files.size(); ++i) batch.Outcomes.push_back(DropFile(batch.Files[i]));
  batch.Files.clear();
  TBackgroundCloser::Instance().CloseAll(replaced);
  batch.Folders = std::move(folders);
}

void TSafeFileGroup::RunBatch(TBatch& batch) {
  HoldBeforeFlush(batch);
  bool renames = !StopAsked() && FlushBatch(batch);
  if (!renames) DropBatch(batch);
  // Renames in the order the files came: after those of the batch before.
  // While it waits, a stop drops this batch.
  std::unique_lock lock(renameLock_);
  while (!renamed_.wait_for(lock, kStopSlice, [&] { return renamedBatches_ + 1 == batch.Number; })) {
    if (!renames || !StopAsked()) continue;
    renames = false;
    lock.unlock();
    DropBatch(batch);
    lock.lock();
  }
  lock.unlock();
  // A stop heard from now on lets go of the files not renamed yet.
  if (renames) RenameBatch(batch);
  lock.lock();
  renamedBatches_ = batch.Number;
  lock.unlock();
  renamed_.notify_all();
  // The next batch renames while this one's folders are flushed.
  FlushFolders(batch.Folders, flushPool_.get());
  batch.Done.store(true, std::memory_order_release);
}

void TSafeFileGroup::Gather(std::vector<TOutcome>& outcomes) {
  for (const auto& o : outcomes) failedSinceCommit_ = failedSinceCommit_ || !o.Ok;
  if (outcomes_.empty()) {
    outcomes_.swap(outcomes);  // as a rule: the caller takes them often
  } else {
    try {
      for (auto& o : outcomes) outcomes_.push_back(std::move(o));
    } catch (...) {
      // No memory for the rest: Commit still says whether any failed.
    }
  }
  outcomes.clear();
}

void TSafeFileGroup::JoinOldest() {
  if (running_.empty()) return;
  // Its renames may still be to come: the listener hears a stop meanwhile.
  if (listen_)
    while (!running_.front()->Done.load(std::memory_order_acquire)) {
      listen_();
      std::this_thread::sleep_for(kStopSlice);
    }
  std::unique_ptr<TBatch> batch = std::move(running_.front());
  running_.pop_front();
  if (batch->Thread.joinable()) batch->Thread.join();
  Gather(batch->Outcomes);
}

void TSafeFileGroup::Reap() {
  while (!running_.empty() && running_.front()->Done.load(std::memory_order_acquire)) JoinOldest();
}

void TSafeFileGroup::JoinAll() {
  while (!running_.empty()) JoinOldest();
}

void TSafeFileGroup::Flush(bool background) {
  if (pending_.empty()) return;
  Reap();
  // At most three commits at a time (one flushing, one renaming, one
  // flushing its folders), so that no more than four groups of files are
  // open at once.
  while (running_.size() >= 3) JoinOldest();
  if (!background) JoinAll();
  // After a stop no commit begins: what is pending is let go.
  if (StopHeard()) {
    DropPending();
    return;
  }
  auto batch = std::make_unique<TBatch>();
  try {
    if (gWithoutMemoryForTests.load(std::memory_order_relaxed)) throw std::bad_alloc();
    // The outcomes' room here and in the list they end in.
    batch->Outcomes.reserve(pending_.size());
    outcomes_.reserve(outcomes_.size() + pending_.size());
  } catch (...) {
    // Without that room the files are committed one by one, each with its
    // own flush.
    JoinAll();
    for (auto& p : pending_) CommitAlone(p.Tag, *p.Writer);
    pending_.clear();
    pendingBytes_ = 0;
    return;
  }
  batch->Files = std::exchange(pending_, {});
  batch->FirstTag = batch->Files.front().Tag;
  batch->Number = ++batches_;
  pendingBytes_ = 0;
  if (background) {
    try {
      running_.push_back(nullptr);
      TBatch* b = batch.get();
      b->Thread = std::thread([this, b] { RunBatch(*b); });
      running_.back() = std::move(batch);
      return;
    } catch (...) {
      // No thread: committed here, once the ones before are.
      if (!running_.empty() && !running_.back()) running_.pop_back();
      JoinAll();
    }
  }
  // Here, the commits before it all done: its renames need not wait.
  RunBatch(*batch);
  Gather(batch->Outcomes);
}

bool TSafeFileGroup::Commit() {
  if (joined_) return true;
  Flush();
  JoinAll();
  return !std::exchange(failedSinceCommit_, false);
}

void TSafeFileGroup::CommitIfDue() {
  Reap();
  if (!joined_ && !collect_ && !pending_.empty() &&
      std::chrono::steady_clock::now() - firstPendingAt_ >= limits_.MaxTime)
    Flush(limits_.Background);
}

void TSafeFileGroup::Abort() {
  JoinAll();
  pending_.clear();  // each writer's end removes its temporary file
  pendingBytes_ = 0;
}

bool TSafeFileGroup::HasPending() const { return !pending_.empty() || !running_.empty(); }

int64_t TSafeFileGroup::FirstPendingTag() const {
  if (!running_.empty()) return running_.front()->FirstTag;
  return pending_.empty() ? 0 : pending_.front().Tag;
}

std::vector<TSafeFileGroup::TOutcome> TSafeFileGroup::TakeOutcomes() {
  Reap();
  return std::exchange(outcomes_, {});
}

namespace {

// Set aside for the threads of a run (the interface thread, the workers,
// the commits in the background, the folder flushes): what each opens for a
// moment. Under a low limit, half of it.
constexpr size_t kSetAside = 64;

// The open-file limit scopes alive, and the soft limit the first of them
// raised (gLimitRaised), which the last one puts back.
std::mutex gLimitLock;
size_t gLimitScopes = 0;
bool gLimitRaised = false;
rlim_t gLimitBefore = 0;

// The process's limit of open descriptors now (SIZE_MAX: none).
size_t OpenFileLimit() {
  struct rlimit rl {};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<size_t>(rl.rlim_cur);
}

}  // namespace

size_t OpenFileShare(size_t AParts, size_t AOf) {
  const size_t limit = OpenFileLimit();
  if (limit == SIZE_MAX) return SIZE_MAX / AOf;
  const size_t left = limit > 2 * kSetAside ? limit - kSetAside : limit / 2;
  return std::max<size_t>(left / AOf * AParts, 1);
}

size_t OpenFileThreads() {
  const size_t limit = OpenFileLimit();
  const size_t setAside = limit > 2 * kSetAside ? kSetAside : limit - limit / 2;
  return std::max<size_t>(setAside / kDescriptorsPerThread, 1);
}

TOpenFileLimitScope::TOpenFileLimitScope() {
  std::lock_guard lock(gLimitLock);
  if (gLimitScopes++ > 0) return;
  constexpr rlim_t kMost = 65536;
  struct rlimit rl {};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
  const rlim_t wanted = rl.rlim_max == RLIM_INFINITY ? kMost : std::min(rl.rlim_max, kMost);
  // Never lowered: an unlimited or higher soft limit stays.
  if (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= wanted) return;
  gLimitBefore = rl.rlim_cur;
  rl.rlim_cur = wanted;
  gLimitRaised = ::setrlimit(RLIMIT_NOFILE, &rl) == 0;
}

TOpenFileLimitScope::~TOpenFileLimitScope() {
  std::lock_guard lock(gLimitLock);
  struct rlimit rl {};
  if (--gLimitScopes > 0 || !std::exchange(gLimitRaised, false) || ::getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
  rl.rlim_cur = gLimitBefore;
  ::setrlimit(RLIMIT_NOFILE, &rl);
}

bool WaitForDroppedTemporaries(const std::function<bool()>& keepWaiting) {
  return TBackgroundRemover::Instance().Wait(keepWaiting);
}
