// The file list's background readers: one QThread class per kind of
// information (audio, video, picture, document, text, volume, attributes,
// checksums). A thread works through a work list of (file, record index)
// pairs that its constructor copied on the interface thread, reads each file
// with the kind's reader, copies the reader's values into a record of the
// kind's type and frees the reader at once.
//
// Hand-over: the worker never waits for the interface thread. When more
// than 1500 ms have passed since the last hand-over (tested after every odd
// entry; checksums after every entry) and once at the end, it moves its
// batch into a queued call (QMetaObject::invokeMethod with a functor) on the
// list, where CopyResults copies it into the list's records; then it queues
// the done step, which therefore arrives last. Queued calls that never run
// (the list was destroyed) free their batches with the list.
//
// Shared state: the worker touches no widget and never reads the list's
// arrays. It shares two atomics: its stop flag (tested before each file and
// handed to every reader that reads more than one piece of a file, which
// tests it before each further piece) and the list's refresh stamp,
// taken before each file is opened and sent with the result. Every file is
// read inside try/catch: a failure hands over the reader's cleared values,
// and the final hand-over and the done step run whatever happened.
//
// Lifetime: the list owns its threads (one per kind at most); the done step
// or the list's StopReaderThreads waits for a thread and deletes it. Threads
// run with a 4 MiB stack.
#pragma once

#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filelist/FileListModel.h"

class TAttributeInfo;

class TFileListReaderThread : public QThread {
 public:
  static constexpr uint32_t kStackSize = 4 * 1024 * 1024;
  // Milliseconds between two hand-overs (at least).
  static constexpr uint64_t kHandOverInterval = 1500;

  TFileListReaderThread(TFileListModel* AList, TFileListReaderKind AKind);
  ~TFileListReaderThread() override;

  TFileListReaderKind Kind() const { return Kind_; }
  // Asks the thread to stop inside the current file: its reader ends after
  // the piece under way and no further file is begun; its final hand-over
  // and done step still follow.
  void Stop() { Stop_.store(true, std::memory_order_relaxed); }
  bool Stopping() const { return Stop_.load(std::memory_order_relaxed); }

 protected:
  // The common body (the tick, the loop, the hand-overs, the done step).
  void run() final;

  // Entries of the work list.
  virtual size_t EntryCount() const = 0;
  // The number whose parity decides the hand-over test (the audio thread
  // counts record indexes, the others entries).
  virtual int64_t EntryNumber(size_t AEntry) const { return static_cast<int64_t>(AEntry); }
  virtual bool TestAfterEveryEntry() const { return false; }
  // Reads entry AEntry into the batch; never throws (the body catches).
  virtual void ReadEntry(size_t AEntry) = 0;
  // Reads after an exception: the cleared values for the entry.
  virtual void ReadFailed(size_t AEntry) = 0;
  virtual bool BatchEmpty() const = 0;
  // Moves the batch into a queued CopyResults on the list.
  virtual void HandOver() = 0;
  // Called once after the loop, before the final hand-over.
  virtual void Finish() {}

  // The refresh stamp for the file about to be opened, after the stand-in hook.
  uint64_t TakeStamp(const std::string& AFileName);
  const std::atomic<bool>* StopFlag() const { return &Stop_; }

  TFileListModel* const List_;
  const TFileListReaderKind Kind_;
  const uint64_t Generation_;

 private:
  uint64_t Tick() const;

  const std::atomic<uint64_t>* const RefreshStamp_;
  const std::shared_ptr<const TFileListReaderHooks> Hooks_;
  std::atomic<bool> Stop_{false};
};

// One read file: the record's index, the stamp taken before opening, and
// the values as a record of the kind's type.
template <typename TRecord>
struct TFileListReaderResult {
  int32_t Index = 0;
  uint64_t Stamp = 0;
  TRecord Values;
};

// The readers whose work list is (file, record) pairs; TRecord is the kind's
// record type.
template <typename TRecord>
class TFileListRecordReaderThread : public TFileListReaderThread {
 public:
  using TResult = TFileListReaderResult<TRecord>;
  using TBatch = std::vector<TResult>;

  TFileListRecordReaderThread(TFileListModel* AList, TFileListReaderKind AKind, TFileListViewThreadFileList AFiles)
      : TFileListReaderThread(AList, AKind), Files_(std::move(AFiles)) {}

  // Interface thread: copies a batch into the list's records of the kind.
  static void CopyResults(TFileListModel& AList, TFileListReaderKind AKind, uint64_t AGeneration,
                          const TBatch& ABatch);

 protected:
  size_t EntryCount() const override { return Files_.size(); }
  bool BatchEmpty() const override { return Batch_.empty(); }
  void HandOver() override;
  void ReadEntry(size_t AEntry) override;
  void ReadFailed(size_t AEntry) override;
  // Reads one file into AValues (a reader made for it and freed here).
  virtual void ReadFile(const std::string& AFileName, TRecord& AValues) = 0;
  // The values a reader has after a failed load.
  virtual void ClearedValues(const std::string& AFileName, TRecord& AValues) { (void)AFileName, (void)AValues; }

  TFileListViewThreadFileList Files_;
  TBatch Batch_;
};

class TAudioReaderThread : public TFileListRecordReaderThread<TFileListViewAudioInfo> {
 public:
  // Takes the audio records from AStartIndex to the last as its work list.
  TAudioReaderThread(TFileListModel* AList, int32_t AStartIndex);

 protected:
  int64_t EntryNumber(size_t AEntry) const override { return int64_t{StartIndex_} + static_cast<int64_t>(AEntry); }
  void ReadFile(const std::string& AFileName, TFileListViewAudioInfo& AValues) override;
  void ClearedValues(const std::string& AFileName, TFileListViewAudioInfo& AValues) override;

 private:
  int32_t StartIndex_;
};

class TVideoInfoReaderThread : public TFileListRecordReaderThread<TFileListViewVideoInfo> {
 public:
  TVideoInfoReaderThread(TFileListModel* AList, TFileListViewThreadFileList AFiles)
      : TFileListRecordReaderThread(AList, frkVideo, std::move(AFiles)) {}

 protected:
  void ReadFile(const std::string& AFileName, TFileListViewVideoInfo& AValues) override;
};

class TImageInfoReaderThread : public TFileListRecordReaderThread<TFileListViewImageInfo> {
 public:
  TImageInfoReaderThread(TFileListModel* AList, TFileListViewThreadFileList AFiles)
      : TFileListRecordReaderThread(AList, frkImage, std::move(AFiles)) {}

 protected:
  void ReadFile(const std::string& AFileName, TFileListViewImageInfo& AValues) override;
};

class TDocumentInfoReaderThread : public TFileListRecordReaderThread<TFileListViewDocumentInfo> {
 public:
  TDocumentInfoReaderThread(TFileListModel* AList, TFileListViewThreadFileList AFiles)
      : TFileListRecordReaderThread(AList, frkDocument, std::move(AFiles)) {}

 protected:
  void ReadFile(const std::string& AFileName, TFileListViewDocumentInfo& AValues) override;
};

class TTextInfoReaderThread : public TFileListRecordReaderThread<TFileListViewTextInfo> {
 public:
  TTextInfoReaderThread(TFileListModel* AList, TFileListViewThreadFileList AFiles)
      : TFileListRecordReaderThread(AList, frkText, std::move(AFiles)) {}

 protected:
  void ReadFile(const std::string& AFileName, TFileListViewTextInfo& AValues) override;
};

// Looks each device up once per run: files on a device already asked for
// get its label without asking again.
class TVolumeInfoReaderThread : public TFileListRecordReaderThread<TFileListViewVolumeInfo> {
 public:
  TVolumeInfoReaderThread(TFileListModel* AList, TFileListViewThreadFileList AFiles)
      : TFileListRecordReaderThread(AList, frkVolume, std::move(AFiles)) {}

 protected:
  void ReadFile(const std::string& AFileName, TFileListViewVolumeInfo& AValues) override;

 private:
  std::vector<std::pair<uint64_t, std::string>> Labels_;  // device -> label
};

// One attribute reader serves every file of the run.
class TAttributeReaderThread : public TFileListRecordReaderThread<TFileListViewAttributeInfo> {
 public:
  TAttributeReaderThread(TFileListModel* AList, TFileListViewThreadFileList AFiles);
  ~TAttributeReaderThread() override;

 protected:
  void ReadFile(const std::string& AFileName, TFileListViewAttributeInfo& AValues) override;
  void Finish() override;

 private:
  std::unique_ptr<TAttributeInfo> Reader_;  // made on the worker, freed after the loop
};

// Reads each file once for all chosen codes and hands each finished entry
// over once.
class TCheckSumReaderThread : public TFileListReaderThread {
 public:
  using TBatch = std::vector<TFileListReaderResult<TFileListViewCheckSumTempInfo>>;

  // AAlgorithms: {algorithm code, slot} pairs; AWorkList: the entries with
  // the digests already known.
  TCheckSumReaderThread(TFileListModel* AList, TIntIntArray AAlgorithms, TFileListViewCheckSumTempInfoArray AWorkList);

  static void CopyResults(TFileListModel& AList, uint64_t AGeneration, const TIntIntArray& AAlgorithms,
                          const TBatch& ABatch);

 protected:
  size_t EntryCount() const override { return WorkList_.size(); }
  bool TestAfterEveryEntry() const override { return true; }
  void ReadEntry(size_t AEntry) override;
  void ReadFailed(size_t AEntry) override;
  bool BatchEmpty() const override { return Batch_.empty(); }
  void HandOver() override;

 private:
  const TIntIntArray Algorithms_;
  TFileListViewCheckSumTempInfoArray WorkList_;
  TBatch Batch_;
};

// Installs the volume-name hook of the information readers: the label of
// the mounted file system that holds a path, from QStorageInfo (safe on the
// reader threads). The program calls it once at start.
void InstallVolumeNameHook();
