/*
 * Reads the details of the list's files on worker threads and brings them to the list in batches.
 * run() goes through the entries, ReadEntry() collects results in Batch_, and HandOver() moves the
 * batch into a queued call that runs in the list's thread. There CopyResults() writes the records,
 * moves the reader's position and repaints, so the workers do not write records themselves. A
 * generation number and a refresh stamp travel with the results and keep outdated ones out. The
 * list must outlive the threads, which hold pointers into it.
 */
#include "filelist/FileListReaderThreads.h"

#include <sys/stat.h>

#include <QFile>
#include <QMetaObject>
#include <QStorageInfo>

#include <chrono>
#include <utility>

#include "fileinfo/attributes/KOBAttributeInfo.h"
#include "fileinfo/attributes/KOBDriveFuncs.h"
#include "fileinfo/attributes/KOBVolumeInfo.h"
#include "fileinfo/audio/KOBAudioInfo.h"
#include "fileinfo/document/KOBDocumentInfo.h"
#include "fileinfo/hash/KOBHash64Funcs.h"
#include "fileinfo/image/KOBImageInfo.h"
#include "fileinfo/video/KOBVideoInfo.h"
#include "foundation/platform/MountPoints.h"
#include "foundation/platform/SafeFile.h"
#include "textengine/textfiles/KOBTextInfo.h"

namespace {

// The readers that read more of a file than one piece take the thread's stop
// flag, either as a trailing argument of LoadFromFile or through SetStopFlag,
// and test it inside their scans. A reader without either would go on
// reading after the stop, so it does not compile here.
template <typename TReader>
bool LoadStoppable(TReader& AReader, const std::string& AFileName, const std::atomic<bool>* AStop) {
  if constexpr (requires { AReader.LoadFromFile(AFileName, AStop); }) {
    return AReader.LoadFromFile(AFileName, AStop);
  } else {
    static_assert(requires { AReader.SetStopFlag(AStop); }, "a reader thread's reader must take its stop flag");
    AReader.SetStopFlag(AStop);
    return AReader.LoadFromFile(AFileName);
  }
}

// Values copied into a record, its Read set; FileName, the refresh stamp and
// the attribute record's index stay the record's own.
template <typename TRecord>
void CopyValues(TRecord& ATo, const TRecord& AFrom) {
  // The name is saved first because the whole record is replaced below. Copying everything and
  // restoring the exceptions means that a new value field needs no line here, but a new field that
  // belongs to the list does.
  std::string name = std::move(ATo.FileName);
  TRecord kept = AFrom;
  kept.FileName = std::move(name);
  // The result's own stamp is not the list's. Copying it would lose the mark by which IsStale
  // turns down late results.
  if constexpr (requires { ATo.RefreshStamp; }) kept.RefreshStamp = ATo.RefreshStamp;
  if constexpr (requires { ATo.Index; }) kept.Index = ATo.Index;
  kept.Read = true;
  ATo = std::move(kept);
}

// The kind's array in the list.
std::vector<TFileListViewAudioInfo>& RecordsOf(TFileListModel& AList, TFileListViewAudioInfo*) { return AList.AudioInfos; }
// The pointer is not used; its type alone selects the overload. CopyResults passes a null pointer
// of its record type.
std::vector<TFileListViewVideoInfo>& RecordsOf(TFileListModel& AList, TFileListViewVideoInfo*) { return AList.VideoInfos; }
std::vector<TFileListViewImageInfo>& RecordsOf(TFileListModel& AList, TFileListViewImageInfo*) { return AList.ImageInfos; }
std::vector<TFileListViewDocumentInfo>& RecordsOf(TFileListModel& AList, TFileListViewDocumentInfo*) {
  return AList.DocumentInfos;
}
std::vector<TFileListViewTextInfo>& RecordsOf(TFileListModel& AList, TFileListViewTextInfo*) { return AList.TextInfos; }
std::vector<TFileListViewVolumeInfo>& RecordsOf(TFileListModel& AList, TFileListViewVolumeInfo*) {
  return AList.VolumeInfos;
}
std::vector<TFileListViewAttributeInfo>& RecordsOf(TFileListModel& AList, TFileListViewAttributeInfo*) {
  return AList.AttributeInfos;
}

// A result read before the record's file was read again in place is stale.
template <typename TRecord>
bool IsStale(const TRecord& ARecord, uint64_t AStamp) {
  // Only a smaller stamp is stale: a record marked 5 turns down a result stamped 4 and takes one
  // stamped 5. Records without a RefreshStamp accept every result.
  if constexpr (requires { ARecord.RefreshStamp; }) return AStamp < ARecord.RefreshStamp;
  return false;
}

}  // namespace

// ---- Common body

TFileListReaderThread::TFileListReaderThread(TFileListModel* AList, TFileListReaderKind AKind)
    : List_(AList),
      Kind_(AKind),
      Generation_(AList->ReaderGeneration()),
      RefreshStamp_(&AList->RefreshStamp()),
      Hooks_(AList->ReaderHooks) {
  // The stack size must be set before the thread starts. The generation was taken just above, at
  // creation, so a list emptied between creation and start already makes this thread's results
  // outdated.
  setStackSize(kStackSize);
}

TFileListReaderThread::~TFileListReaderThread() = default;

// Milliseconds for measuring intervals. The steady clock is used because a change of the system
// time would distort them; a hook may supply its own time.
uint64_t TFileListReaderThread::Tick() const {
  if (Hooks_ && Hooks_->Tick) return Hooks_->Tick();
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Must be called before the file is opened. If the file is read again in place meanwhile, the
// record then carries a newer stamp and this result is dropped; a stamp taken after the read would
// make old values look current.
uint64_t TFileListReaderThread::TakeStamp(const std::string& AFileName) {
  const uint64_t stamp = RefreshStamp_->load(std::memory_order_acquire);
  if (Hooks_ && Hooks_->BeforeRead) Hooks_->BeforeRead(Kind_, AFileName);
  return stamp;
}

void TFileListReaderThread::run() {
  uint64_t last = Tick();
  const size_t count = EntryCount();
  // The stop flag is tested between entries here; within a long file the readers test it
  // themselves.
  for (size_t i = 0; i < count && !Stopping(); ++i) {
    try {
      ReadEntry(i);
    } catch (...) {
      // Nothing may leave the thread; the file counts as read with cleared values.
      try {
        ReadFailed(i);
      } catch (...) {
      }
    }
    // Unless the subclass asks for a test after every entry, the clock is read only after entries
    // with an odd number.
    if (!TestAfterEveryEntry() && EntryNumber(i) % 2 == 0) continue;
    const uint64_t now = Tick();
    if (now - last > kHandOverInterval) {
      HandOver();
      last = Tick();
    }
  }
  // Runs after a stop as well, still in this thread, so that a subclass can release what it
  // created here. An exception is swallowed so that the last batch and the done step still go out.
  try {
    Finish();
  } catch (...) {
  }
  // Results read before a stop are handed over too.
  if (!BatchEmpty()) HandOver();
  // The done step arrives after every hand-over of this thread (queued calls
  // from one thread to one object keep their order).
  TFileListModel* list = List_;
  // The queued call may run after run() has ended, so it gets copies and reads no member of this
  // object. The pointer self is only passed on to tell ReadingDone which thread has finished.
  const TFileListReaderKind kind = Kind_;
  const TFileListReaderThread* self = this;
  QMetaObject::invokeMethod(
      list, [list, kind, self] { list->ReadingDone(kind, self); }, Qt::QueuedConnection);
}

// ---- Record readers

template <typename TRecord>
void TFileListRecordReaderThread<TRecord>::ReadEntry(size_t AEntry) {
  const TFileListViewThreadFileRec& entry = Files_[AEntry];
  // The result is built aside and added last. If ReadFile throws, nothing of it is in the batch,
  // and ReadFailed adds the single result for this entry.
  TResult result;
  result.Index = entry.Index;
  result.Stamp = TakeStamp(entry.FileName);
  ReadFile(entry.FileName, result.Values);
  Batch_.push_back(std::move(result));
}

template <typename TRecord>
void TFileListRecordReaderThread<TRecord>::ReadFailed(size_t AEntry) {
  const TFileListViewThreadFileRec& entry = Files_[AEntry];
  TResult result;
  result.Index = entry.Index;
  // A stamp of 0 never overrides a value read again in place.
  ClearedValues(entry.FileName, result.Values);
  Batch_.push_back(std::move(result));
}

template <typename TRecord>
void TFileListRecordReaderThread<TRecord>::HandOver() {
  // The members are copied to locals because the lambda runs in another thread, when this object
  // may be busy with the next batch or gone.
  TFileListModel* list = List_;
  const TFileListReaderKind kind = Kind_;
  const uint64_t generation = Generation_;
  QMetaObject::invokeMethod(
      list,
      [list, kind, generation, batch = std::move(Batch_)] { CopyResults(*list, kind, generation, batch); },
      Qt::QueuedConnection);
  // A moved-from vector has no guaranteed content; clearing it gives the next batch a defined
  // start.
  Batch_.clear();
}

// Runs in the list's thread and gets all it needs as arguments, without access to the thread
// object.
template <typename TRecord>
void TFileListRecordReaderThread<TRecord>::CopyResults(TFileListModel& AList, TFileListReaderKind AKind,
                                                       uint64_t AGeneration, const TBatch& ABatch) {
  // An empty batch has no last result from which the position could be taken.
  if (ABatch.empty()) return;
  std::vector<TRecord>& records = RecordsOf(AList, static_cast<TRecord*>(nullptr));
  // A batch of a thread started before the list was emptied belongs to
  // records that are gone, even where new ones took the same indexes.
  if (AGeneration == AList.ReaderGeneration()) {
    for (const TResult& result : ABatch) {
      if (result.Index < 0 || static_cast<size_t>(result.Index) >= records.size()) continue;
      TRecord& record = records[result.Index];
      if (IsStale(record, result.Stamp)) continue;
      CopyValues(record, result.Values);
    }
  }
  // Results are added in working order, so the index of the last one tells how far the reader has
  // come.
  AList.SetReaderPosition(AKind, ABatch.back().Index);
  AList.DoReadingOutStatus();
  AList.Repaint();
}

// ---- Per kind

TAudioReaderThread::TAudioReaderThread(TFileListModel* AList, int32_t AStartIndex)
    : TFileListRecordReaderThread(AList, frkAudio, {}), StartIndex_(AStartIndex < 0 ? 0 : AStartIndex) {
  // The work list is built from the records themselves, and each entry keeps its record's index:
  // with a start of 10, Files_[0] belongs to record 10. The names are copied, so the thread does
  // not need the records while it reads.
  const auto& records = AList->AudioInfos;
  for (size_t i = static_cast<size_t>(StartIndex_); i < records.size(); ++i)
    Files_.push_back({records[i].FileName, static_cast<int32_t>(i)});
}

namespace {
// Shared by the normal and the failed path, so both fill the same fields.
void AudioValues(const TAudioInfo& AReader, TFileListViewAudioInfo& AValues) {
  AValues.Artist = AReader.Artist();
  AValues.Title = AReader.Title();
  AValues.Album = AReader.Album();
  AValues.Track = AReader.Track();
  AValues.DiscNumber = AReader.DiscNumber();
  AValues.Year = AReader.Year();
  AValues.Genre = AReader.Genre();
  AValues.Comment = AReader.Comment();
  AValues.Channels = AReader.Channels();
  AValues.SampleRate = AReader.SampleRate();
  AValues.BitRate = AReader.BitRate();
  AValues.DurationExact = AReader.DurationExact();
}
}  // namespace

void TAudioReaderThread::ReadFile(const std::string& AFileName, TFileListViewAudioInfo& AValues) {
  TAudioInfo reader;
  reader.RemoveLineBreaks = true;
  // The result is not tested: after a failed load the values the reader then holds are taken, and
  // the record still counts as read.
  LoadStoppable(reader, AFileName, StopFlag());
  AudioValues(reader, AValues);
}

// A reader that has loaded nothing supplies the cleared values, so a failed file gets the reader's
// own initial values and not the record's.
void TAudioReaderThread::ClearedValues(const std::string&, TFileListViewAudioInfo& AValues) {
  TAudioInfo reader;
  AudioValues(reader, AValues);
}

void TVideoInfoReaderThread::ReadFile(const std::string& AFileName, TFileListViewVideoInfo& AValues) {
  TVideoInfo reader;  // Matroska frame rates stay off: they need every block of the file
  LoadStoppable(reader, AFileName, StopFlag());
  AValues.Width = reader.Width();
  AValues.Height = reader.Height();
  AValues.DurationExact = reader.DurationExact();
  AValues.AspectRatioFactor = reader.AspectRatioFactor();
  // A rate left at 0 shows as the blank in the list.
  AValues.FramesPerSecond = reader.FramesPerSecond();
  AValues.Bitrate = reader.Bitrate();
}

void TImageInfoReaderThread::ReadFile(const std::string& AFileName, TFileListViewImageInfo& AValues) {
  TImageInfo reader;
  LoadStoppable(reader, AFileName, StopFlag());
  AValues.Width = reader.Width();
  AValues.Height = reader.Height();
  AValues.AspectRatioFactor = reader.AspectRatioFactor();
  AValues.ColorDepth = reader.ColorDepth();
  AValues.ImageCount = reader.ImageCount();
  // The two numbers mean nothing without the unit: the cell text converts between inches and
  // centimetres according to it, and takes a resolution of 0 as not available.
  AValues.ResolutionX = reader.ResolutionX();
  AValues.ResolutionY = reader.ResolutionY();
  AValues.ResolutionUnit = reader.ResolutionUnit();
}

void TDocumentInfoReaderThread::ReadFile(const std::string& AFileName, TFileListViewDocumentInfo& AValues) {
  TDocumentInfo reader;
  LoadStoppable(reader, AFileName, StopFlag());
  AValues.Author = reader.MetaAuthor();
  AValues.Title = reader.MetaTitle();
  AValues.PageCount = reader.PageCount();
}

void TTextInfoReaderThread::ReadFile(const std::string& AFileName, TFileListViewTextInfo& AValues) {
  TTextInfo reader;
  LoadStoppable(reader, AFileName, StopFlag());
  AValues.Encoding = reader.Encoding();
  AValues.LineBreak = reader.LineBreak();
  AValues.Lines = reader.Lines();
  AValues.Chars = reader.Chars();
  AValues.Words = reader.Words();
  // Kept apart from the encoding; the text columns join the two when a cell is shown.
  AValues.BOM = reader.BOM();
}

void TVolumeInfoReaderThread::ReadFile(const std::string& AFileName, TFileListViewVolumeInfo& AValues) {
  // The file is looked at under the link rule and its file system asked
  // for by where that is mounted: nothing is told of a volume behind a
  // refused link, and the path is not handed to the system again.
  const TLinkRuleLook look = LookUnderLinkRule(AFileName);
  // The record keeps an empty result here, and no label is remembered, since without a look there
  // is no device number to file it under.
  if (!look.Found()) return;
  const uint64_t device = static_cast<uint64_t>(look.St.st_dev);
  // Labels are remembered by device number, so a thousand files on one volume cost one label
  // lookup. A plain search will do for the few devices a list usually spans.
  for (const auto& known : Labels_)
    if (known.first == device) {
      AValues.VolumeName = known.second;
      return;
    }
  const std::string mountPoint = MountPointOfDevice(device);
  if (!mountPoint.empty()) {
    TVolumeInfo reader;
    reader.LoadFromFile(mountPoint);
    AValues.VolumeName = reader.VolumeName();
  }
  // An empty label is remembered as well, so a device without a mount point or a name is not asked
  // again for each file.
  Labels_.emplace_back(device, AValues.VolumeName);
}

TAttributeReaderThread::TAttributeReaderThread(TFileListModel* AList, TFileListViewThreadFileList AFiles)
    : TFileListRecordReaderThread(AList, frkAttributes, std::move(AFiles)) {}

// Defined here because unique_ptr can destroy a TAttributeInfo only where that type is complete.
TAttributeReaderThread::~TAttributeReaderThread() = default;

void TAttributeReaderThread::ReadFile(const std::string& AFileName, TFileListViewAttributeInfo& AValues) {
  // Created at the first file, inside the worker thread, and reused for the files after it.
  if (!Reader_) Reader_ = std::make_unique<TAttributeInfo>();
  Reader_->LoadFromFile(AFileName);
  AValues.Link = Reader_->Link();
  AValues.Rating = Reader_->Rating();
}

// Releases the reader in the thread that created it, and not later in the destructor, which may
// run in another.
void TAttributeReaderThread::Finish() { Reader_.reset(); }

// ---- Checksums

TCheckSumReaderThread::TCheckSumReaderThread(TFileListModel* AList, TIntIntArray AAlgorithms,
                                             TFileListViewCheckSumTempInfoArray AWorkList)
    : TFileListReaderThread(AList, frkCheckSums), Algorithms_(std::move(AAlgorithms)), WorkList_(std::move(AWorkList)) {}

void TCheckSumReaderThread::ReadEntry(size_t AEntry) {
  TFileListViewCheckSumTempInfo& entry = WorkList_[AEntry];
  // The codes whose targets are still empty, read in one pass over the file.
  std::vector<THashAlgorithmCode> codes;
  // Runs parallel to codes: targets[k] is the slot in Sums for the digest of codes[k].
  std::vector<int32_t> targets;
  for (const TIntIntRec& pair : Algorithms_) {
    // Slots run from 0 to 7, and a filled one is not computed again. If slot 0 is filled and slot
    // 3 is empty, only the algorithm for slot 3 is run.
    if (pair.Second < 0 || pair.Second > 7 || !entry.Sums.Sums[pair.Second].empty()) continue;
    codes.push_back(pair.First);
    targets.push_back(pair.Second);
  }
  const uint64_t stamp = TakeStamp(entry.FileName);
  // With every requested digest present the file is not hashed, but the entry is still handed
  // over, so the list receives the values and the position moves on.
  if (!codes.empty()) {
    const std::vector<std::string> sums = HashFileMulti(entry.FileName, codes, 16, StopFlag());
    // A pass cut short by the stop flag gives empty texts: nothing to hand over.
    if (Stopping()) return;
    // The second bound covers an answer shorter than the request; the slots left over stay empty.
    for (size_t k = 0; k < targets.size() && k < sums.size(); ++k) entry.Sums.Sums[targets[k]] = sums[k];
  }
  entry.Done = true;
  Batch_.push_back({entry.Index, stamp, entry});
}

void TCheckSumReaderThread::ReadFailed(size_t AEntry) {
  // The digests that could not be computed stay empty.
  TFileListViewCheckSumTempInfo& entry = WorkList_[AEntry];
  // Digests that the entry already had are kept and handed over. The stamp of 0 lets a value read
  // again in place win over this result.
  entry.Done = true;
  Batch_.push_back({entry.Index, 0, entry});
}

void TCheckSumReaderThread::HandOver() {
  TFileListModel* list = List_;
  const uint64_t generation = Generation_;
  // The batch is moved out, but the algorithms are copied, since the thread needs them for its
  // next entries.
  QMetaObject::invokeMethod(
      list,
      [list, generation, algorithms = Algorithms_, batch = std::move(Batch_)] {
        CopyResults(*list, generation, algorithms, batch);
      },
      Qt::QueuedConnection);
  Batch_.clear();
}

void TCheckSumReaderThread::CopyResults(TFileListModel& AList, uint64_t AGeneration, const TIntIntArray& AAlgorithms,
                                        const TBatch& ABatch) {
  if (ABatch.empty()) return;
  auto& records = AList.CheckSumInfos;
  if (AGeneration == AList.ReaderGeneration()) {
    for (const auto& result : ABatch) {
      if (result.Index < 0 || static_cast<size_t>(result.Index) >= records.size()) continue;
      TFileListViewCheckSumInfo& record = records[result.Index];
      if (IsStale(record, result.Stamp)) continue;
      // Only the slots this thread was asked for are written. Digests in the record's other slots
      // stay untouched.
      for (const TIntIntRec& pair : AAlgorithms)
        if (pair.Second >= 0 && pair.Second <= 7) record.Sums[pair.Second] = result.Values.Sums.Sums[pair.Second];
    }
  }
  AList.SetReaderPosition(frkCheckSums, ABatch.back().Index);
  AList.DoReadingOutStatus();
  AList.Repaint();
}

// Supplies the volume label through Qt. The path arrives as raw bytes and is decoded the way Qt
// decodes file names, which keeps names with non-ASCII letters usable. Storage that Qt cannot
// identify gives an empty label.
void InstallVolumeNameHook() {
  SetVolumeNameHook([](const std::string& APath) {
    const QStorageInfo storage(QFile::decodeName(QByteArray::fromStdString(APath)));
    return storage.isValid() ? storage.name().toStdString() : std::string();
  });
}

// The template's methods are defined in this source file, so each record type needs its
// instantiation here or other files fail to link. A new type also needs a RecordsOf overload.
template class TFileListRecordReaderThread<TFileListViewAudioInfo>;
template class TFileListRecordReaderThread<TFileListViewVideoInfo>;
template class TFileListRecordReaderThread<TFileListViewImageInfo>;
template class TFileListRecordReaderThread<TFileListViewDocumentInfo>;
template class TFileListRecordReaderThread<TFileListViewTextInfo>;
template class TFileListRecordReaderThread<TFileListViewVolumeInfo>;
template class TFileListRecordReaderThread<TFileListViewAttributeInfo>;
