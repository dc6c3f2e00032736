// TFileListModel: the reading flags, the starters of the reader threads, the
// done step, the progress events and the end of the threads.
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

#include "filelist/FileListModel.h"
#include "filelist/FileListReaderThreads.h"

namespace {

// The extensions whose audio records a start over all items registers.
const char* const kAudioStartExtensions[] = {"MP3", "OGG", "WMA", "WAV", "FLAC", "OPUS", "SPX"};

// {column, algorithm code} of the checksum columns; the slot is column - 59.
constexpr std::pair<int32_t, int32_t> kCheckSumColumns[] = {
    {flvColCheckSumMD5, 5003},      {flvColCheckSumCRC32, 2001},    {flvColCheckSumCRC32B, 2002},
    {flvColCheckSumSHA1, 7001},     {flvColCheckSumSHA2_224, 7002}, {flvColCheckSumSHA2_256, 7003},
    {flvColCheckSumSHA2_384, 7004}, {flvColCheckSumSHA2_512, 7005}};

// Gives the item field that holds the record number of a kind, as a pointer to member.
// StartCommonReader reads and writes it through item.*field, so one loop serves six kinds.
int32_t TFileListViewItem::*IndexField(TFileListReaderKind AKind) {
  switch (AKind) {
    case frkAudio: return &TFileListViewItem::AudioInfoIndex;
    case frkVideo: return &TFileListViewItem::VideoInfoIndex;
    case frkImage: return &TFileListViewItem::ImageInfoIndex;
    case frkText: return &TFileListViewItem::TextInfoIndex;
    case frkDocument: return &TFileListViewItem::DocumentInfoIndex;
    case frkAttributes: return &TFileListViewItem::AttributeInfoIndex;
    case frkCheckSums: return &TFileListViewItem::CheckSumInfoIndex;
    case frkVolume: return &TFileListViewItem::VolumeInfoIndex;
  }
  return &TFileListViewItem::TextInfoIndex;
}

// Whether an item belongs to a kind of the common starter.
bool OfKind(TFileListReaderKind AKind, const TFileListViewItem& AItem) {
  switch (AKind) {
    case frkVideo: return AItem.Category == 4;
    case frkImage: return AItem.Category == 2;
    case frkDocument: return AItem.Category == 5 || AItem.Category == 7;
    default: return true;
  }
}

// The index value of an item of the kind whose record is not registered.
int32_t Unregistered(TFileListReaderKind AKind) {
  // For video, image and document, -2 asks for a record, and the starter passes over an item of
  // the kind that holds -1. For the other kinds -1 itself asks for a record.
  return AKind == frkVideo || AKind == frkImage || AKind == frkDocument ? -2 : -1;
}

}  // namespace

// ---- Reading flags

#define FLV_READOUT_SETTER(NAME, FLAG, KIND)     \
  void TFileListModel::NAME(bool AValue) {       \
    if (ReadOut_.FLAG == AValue) return;         \
    ReadOut_.FLAG = AValue;                      \
    if (AValue) StartReaderThread(KIND, true);   \
  }
// Setting a flag to the value it has does nothing. Switching one on starts a reader over all
// items. Switching one off does not stop a thread that is running; it only keeps later starts from
// happening.
FLV_READOUT_SETTER(SetReadOutTextInfo, Text, frkText)
FLV_READOUT_SETTER(SetReadOutImageInfo, Image, frkImage)
FLV_READOUT_SETTER(SetReadOutAudioInfo, Audio, frkAudio)
FLV_READOUT_SETTER(SetReadOutVideoInfo, Video, frkVideo)
FLV_READOUT_SETTER(SetReadOutDocumentInfo, Document, frkDocument)
FLV_READOUT_SETTER(SetReadOutCheckSums, CheckSums, frkCheckSums)
FLV_READOUT_SETTER(SetReadOutAttributes, Attributes, frkAttributes)
#undef FLV_READOUT_SETTER

void TFileListModel::SetReadOutVolumeInfo(bool AValue) {
  // Unlike the setters above there is no early return for an equal value: setting true again asks
  // for another start over all items.
  ReadOut_.Volume = AValue;
  if (AValue) StartVolumeReaderThread(true);
}

// ---- Starters

void TFileListModel::StartReaderThreads() {
  // The list is taken out before the event is raised, so items a handler adds go into a fresh list
  // and not into the one it is being shown. The clear is needed because a moved-from container has
  // no defined content.
  const TIntArray added = std::move(RecentlyAddedItems);
  RecentlyAddedItems.clear();
  if (OnAddingDone) OnAddingDone(this, added);
  // The flags are copied after OnAddingDone has returned, so a flag its handler changes counts for
  // this round.
  const std::pair<bool, TFileListReaderKind> order[] = {
      {ReadOut_.Audio, frkAudio},  {ReadOut_.Video, frkVideo},       {ReadOut_.Text, frkText},
      {ReadOut_.CheckSums, frkCheckSums}, {ReadOut_.Image, frkImage}, {ReadOut_.Document, frkDocument},
      {ReadOut_.Attributes, frkAttributes}, {ReadOut_.Volume, frkVolume}};
  for (const auto& [on, kind] : order)
    if (on) StartReaderThread(kind, false);
}

// AAllItems false looks only at the unread run at the end of the list, which suits items just
// appended. True looks at the whole list, as needed when a kind is switched on or a restart is
// served.
void TFileListModel::StartReaderThread(TFileListReaderKind AKind, bool AAllItems) {
  switch (AKind) {
    case frkAudio: StartAudioReaderThread(AAllItems); break;
    case frkCheckSums: StartCheckSumReaderThread(AAllItems); break;
    default: StartCommonReader(AKind, AAllItems); break;
  }
}

// These wrappers fix the kind and keep the plain (bool) signature, which QueueRestart needs for
// the member pointer it is given.
void TFileListModel::StartVideoReaderThread(bool AAllItems) { StartCommonReader(frkVideo, AAllItems); }
void TFileListModel::StartImageReaderThread(bool AAllItems) { StartCommonReader(frkImage, AAllItems); }
void TFileListModel::StartTextReaderThread(bool AAllItems) { StartCommonReader(frkText, AAllItems); }
void TFileListModel::StartDocumentReaderThread(bool AAllItems) { StartCommonReader(frkDocument, AAllItems); }
void TFileListModel::StartAttributeReaderThread(bool AAllItems) { StartCommonReader(frkAttributes, AAllItems); }
void TFileListModel::StartVolumeReaderThread(bool AAllItems) { StartCommonReader(frkVolume, AAllItems); }

// Whether a starter may go on: nothing to read ends a pending restart; a
// running thread takes the start as a restart for when it is done.
bool TFileListModel::ReaderMayStart(TFileListReaderKind AKind) {
  TReaderSlot& slot = Readers_[AKind];
  if (Items_.empty()) {
    slot.Restart = false;
    return false;
  }
  // One thread per kind: RunReaderThread sets Running, ReadingDone and StopReaderThreads clear it.
  // Several requests during one run fold into the single Restart flag and lead to one more run.
  if (slot.Running) {
    slot.Restart = true;
    return false;
  }
  return true;
}

// Collects {path, record number} pairs, registering missing records on the way, and hands them to
// a thread of the kind. Registration comes before the thread starts, so each pair already names
// the record its result belongs to.
void TFileListModel::StartCommonReader(TFileListReaderKind AKind, bool AAllItems) {
  if (!ReaderMayStart(AKind)) return;
  TReaderSlot& slot = Readers_[AKind];
  int32_t TFileListViewItem::*field = IndexField(AKind);
  const int32_t unregistered = Unregistered(AKind);
  // An index past the end of its array counts as not read, and the size test keeps it from being
  // used as a subscript.
  auto isRead = [&](int32_t AIndex) {
    switch (AKind) {
      case frkVideo: return AIndex < static_cast<int32_t>(VideoInfos.size()) && VideoInfos[AIndex].Read;
      case frkImage: return AIndex < static_cast<int32_t>(ImageInfos.size()) && ImageInfos[AIndex].Read;
      case frkDocument: return AIndex < static_cast<int32_t>(DocumentInfos.size()) && DocumentInfos[AIndex].Read;
      case frkText: return AIndex < static_cast<int32_t>(TextInfos.size()) && TextInfos[AIndex].Read;
      case frkAttributes: return AIndex < static_cast<int32_t>(AttributeInfos.size()) && AttributeInfos[AIndex].Read;
      case frkVolume: return AIndex < static_cast<int32_t>(VolumeInfos.size()) && VolumeInfos[AIndex].Read;
      default: return true;
    }
  };
  const int32_t n = GetFileCount();
  int32_t first = 0;
  if (!AAllItems) {
    // Walk back over the trailing run of items not read yet.
    first = -1;
    // Example for text with five items whose indexes are 0 (read), 1 (read), 2 (unread), -1, -1:
    // the walk sets first to 4, 3 and 2, then meets the read record 1 and stops, so the work
    // begins at item 2. Items of another kind neither join the run nor end it. An unread item in
    // front of a read one is found only by a start over all items.
    for (int32_t i = n - 1; i >= 0; --i) {
      const TFileListViewItem& item = Items_[i];
      if (!OfKind(AKind, item)) continue;
      const int32_t index = item.*field;
      if (index == unregistered || (index >= 0 && !isRead(index))) {
        first = i;
      } else if (index >= 0) {
        break;
      }
    }
    // Nothing at the end of the list waits for this kind, so a pending restart has nothing to
    // serve either.
    if (first < 0) {
      slot.Restart = false;
      return;
    }
  }
  TFileListViewThreadFileList work;
  for (int32_t i = first; i < n; ++i) {
    TFileListViewItem& item = Items_[i];
    if (!OfKind(AKind, item)) continue;
    // A reference into the item: the number returned by the registration is stored in the item and
    // goes into the work list at the same time.
    int32_t& index = item.*field;
    if (index == unregistered) {
      switch (AKind) {
        case frkVideo: index = RegisterVideoInfo(item.Path); break;
        case frkImage: index = RegisterImageInfo(item.Path); break;
        case frkDocument: index = RegisterDocumentInfo(item.Path); break;
        case frkText: index = RegisterTextInfo(item.Path); break;
        case frkAttributes: index = RegisterAttributeInfo(item.Path); break;
        case frkVolume: index = RegisterVolumeInfo(item.Path); break;
        default: continue;
      }
      work.push_back({item.Path, index});
    } else if (index >= 0 && !isRead(index)) {
      work.push_back({item.Path, index});
    }
  }
  if (work.empty()) return;
  std::unique_ptr<TFileListReaderThread> thread;
  switch (AKind) {
    case frkVideo: thread = std::make_unique<TVideoInfoReaderThread>(this, std::move(work)); break;
    case frkImage: thread = std::make_unique<TImageInfoReaderThread>(this, std::move(work)); break;
    case frkDocument: thread = std::make_unique<TDocumentInfoReaderThread>(this, std::move(work)); break;
    case frkText: thread = std::make_unique<TTextInfoReaderThread>(this, std::move(work)); break;
    case frkAttributes: thread = std::make_unique<TAttributeReaderThread>(this, std::move(work)); break;
    case frkVolume: thread = std::make_unique<TVolumeInfoReaderThread>(this, std::move(work)); break;
    default: return;
  }
  // The slot takes over the thread; the work list has already been moved into it.
  RunReaderThread(AKind, std::move(thread));
}

// Audio is driven by the record array and not by a work list: the thread gets the first record to
// read and goes on from there. Only a start over all items registers records here; the other form
// relies on records that already exist.
void TFileListModel::StartAudioReaderThread(bool AAllItems) {
  if (!ReaderMayStart(frkAudio)) return;
  TReaderSlot& slot = Readers_[frkAudio];
  if (AAllItems) {
    for (TFileListViewItem& item : Items_) {
      // -2 means not decided yet. After this pass the item holds a record number or -1, so the
      // extension is tested once per item. The comparison is exact, so only upper-case extensions
      // match the list.
      if (item.AudioInfoIndex != -2) continue;
      const bool known = std::any_of(std::begin(kAudioStartExtensions), std::end(kAudioStartExtensions),
                                     [&](const char* AExt) { return item.Extension == AExt; });
      item.AudioInfoIndex = known ? RegisterAudioInfo(item.Path) : -1;
    }
  }
  // The last record decides: if it is read, there is no unread run at the end of the array and no
  // thread is needed.
  if (AudioInfos.empty() || AudioInfos.back().Read) {
    slot.Restart = false;
    return;
  }
  // Example with four records, the first two read: start goes from 4 to 3 to 2 and stops there
  // because record 1 is read, so the thread begins at record 2.
  int32_t start = static_cast<int32_t>(AudioInfos.size());
  while (start > 0 && !AudioInfos[start - 1].Read) --start;
  RunReaderThread(frkAudio, std::make_unique<TAudioReaderThread>(this, start));
}

// Works out which digests the shown columns need, puts the files in order of size, and queues each
// file that lacks one of those digests. Digests already known travel along in the entry.
void TFileListModel::StartCheckSumReaderThread(bool AAllItems) {
  if (!ReaderMayStart(frkCheckSums)) return;
  TReaderSlot& slot = Readers_[frkCheckSums];
  const int32_t n = GetFileCount();
  int32_t first = 0;
  if (!AAllItems) {
    // The trailing run of items not hashed yet; an item none may read (-2)
    // neither belongs to it nor ends it.
    first = -1;
    // An item with a record ends the walk even if one of its digests is missing. A checksum column
    // shown later is therefore filled by a start over all items, not by this form.
    for (int32_t i = n - 1; i >= 0; --i) {
      const int32_t index = Items_[i].CheckSumInfoIndex;
      if (index == -1) first = i;
      else if (index >= 0) break;
    }
    if (first < 0) {
      slot.Restart = false;
      return;
    }
  }
  TIntIntArray algorithms;
  // ShownColumns_ holds positions in ColumnInfos_. Each pair carries the algorithm code first and
  // the slot in Sums second; the slot is what the loops below use.
  for (int32_t e : ShownColumns_) {
    const int32_t type = ColumnInfos_[e].ColumnType;
    for (const auto& [column, code] : kCheckSumColumns)
      if (type == column) algorithms.push_back({code, column - flvColCheckSumMD5});
  }
  // Without a checksum column on show there is nothing to compute, even though the flag is on.
  if (algorithms.empty()) {
    slot.Restart = false;
    return;
  }
  // Small files first, in bands of 100 bytes: one stable sort on size div 100
  // (a band walk would take tens of millions of steps for a large file).
  std::vector<int32_t> order;
  // Items with a negative size are left out; they get no record and no work entry.
  for (int32_t i = first; i < n; ++i)
    if (Items_[i].Size >= 0) order.push_back(i);
  // Integer division makes the bands: 0 to 99 bytes is band 0, 100 to 199 is band 1. Sizes 250 and
  // 210 are both in band 2 and keep their order in the list.
  std::stable_sort(order.begin(), order.end(),
                   [this](int32_t A, int32_t B) { return Items_[A].Size / 100 < Items_[B].Size / 100; });
  TFileListViewCheckSumTempInfoArray work;
  for (int32_t i : order) {
    TFileListViewItem& item = Items_[i];
    TFileListViewCheckSumTempInfo entry;
    entry.FileName = item.Path;
    // A new record has no digests yet, so the entry goes to the thread with empty sums and the
    // check for missing ones is skipped.
    if (item.CheckSumInfoIndex == -1) {
      CheckSumInfos.emplace_back();
      item.CheckSumInfoIndex = static_cast<int32_t>(CheckSumInfos.size()) - 1;
      entry.Index = item.CheckSumInfoIndex;
      work.push_back(std::move(entry));
      continue;
    }
    if (item.CheckSumInfoIndex < 0 || item.CheckSumInfoIndex >= static_cast<int32_t>(CheckSumInfos.size())) continue;
    const TFileListViewCheckSumInfo& record = CheckSumInfos[item.CheckSumInfoIndex];
    bool missing = false;
    // Example: MD5 is known and the SHA1 column has just been shown. The MD5 text is copied into
    // the entry, the empty SHA1 slot sets missing, and the file is queued.
    for (const TIntIntRec& pair : algorithms) {
      const std::string& sum = record.Sums[pair.Second];
      if (sum.empty()) missing = true;
      else entry.Sums.Sums[pair.Second] = sum;
    }
    // A file with all wanted digests is not queued, so repeating a start over all items hashes
    // only what is lacking.
    if (!missing) continue;
    entry.Index = item.CheckSumInfoIndex;
    work.push_back(std::move(entry));
  }
  if (work.empty()) {
    slot.Restart = false;
    return;
  }
  RunReaderThread(frkCheckSums, std::make_unique<TCheckSumReaderThread>(this, std::move(algorithms), std::move(work)));
}

// Callers have passed ReaderMayStart, so the slot holds no running thread that the assignment
// would destroy. Running can be set after start() because the done step arrives as a queued call
// and not from within it.
void TFileListModel::RunReaderThread(TFileListReaderKind AKind, std::unique_ptr<TFileListReaderThread> AThread) {
  TReaderSlot& slot = Readers_[AKind];
  slot.Thread = std::move(AThread);
  slot.Thread->start();
  slot.Running = true;
}

// ---- Done step and progress

void TFileListModel::ReadingDone(TFileListReaderKind AKind, const TFileListReaderThread* AThread) {
  TReaderSlot& slot = Readers_[AKind];
  // The pointer is only compared, not followed. A done call from a thread that has since been
  // stopped or replaced finds no match and is dropped.
  if (!slot.Thread || slot.Thread.get() != AThread) return;
  // The body has queued its last call; the thread ends right after it.
  slot.Thread->wait();
  // A QThread must have ended before it is destroyed, hence the wait first. Running has to be
  // false before the restart below, or ReaderMayStart would merely set Restart again.
  slot.Thread.reset();
  slot.Running = false;
  if (!slot.Restart) {
    DoReadingOutDone();
    return;
  }
  // The restart is served now; a start asked for during the new run sets it again.
  slot.Restart = false;
  StartReaderThread(AKind, true);
  // The restart may have found nothing to read. No further done call would come then, so the end
  // is reported here; otherwise the new run reports it.
  if (!slot.Running) DoReadingOutDone();
}

bool TFileListModel::AllReadersIdle() const {
  return std::none_of(Readers_.begin(), Readers_.end(), [](const TReaderSlot& S) { return S.Running; });
}

std::string TFileListModel::ReaderCaption(TFileListReaderKind AKind) const {
  switch (AKind) {
    case frkAudio: return StrRes.StrAudioFiles;
    case frkVideo: return StrRes.StrVideos;
    case frkImage: return StrRes.StrImages;
    case frkText: return StrRes.StrTextFiles;
    case frkDocument: return StrRes.StrDocuments;
    case frkAttributes: return StrRes.StrAttributes;
    case frkCheckSums: return StrRes.StrCheckSums;
    case frkVolume: return StrRes.StrDataMedium;
  }
  return {};
}

void TFileListModel::DoReadingOutStatus() {
  if (!OnReadingOutStatus) return;
  // The array is indexed with the kind's numeric value, so its order must follow the values of
  // TFileListReaderKind.
  const size_t counts[kFileListReaderKindCount] = {AudioInfos.size(),    VideoInfos.size(),     ImageInfos.size(),
                                                   TextInfos.size(),     DocumentInfos.size(),  AttributeInfos.size(),
                                                   CheckSumInfos.size(), VolumeInfos.size()};
  TFileListViewReadingOutStatusInfoArray status;
  int32_t current = 0, count = 0;
  // Only running kinds count. With audio at 3 of 10 and text at 5 of 20 the event gets 8 of 30;
  // once audio is done its share drops out of both totals.
  for (int32_t k = 0; k < kFileListReaderKindCount; ++k) {
    if (!Readers_[k].Running) continue;
    const auto kind = static_cast<TFileListReaderKind>(k);
    status.push_back({ReaderCaption(kind), Readers_[k].Position, static_cast<int32_t>(counts[k])});
    current += status.back().FileCurrent;
    count += status.back().FileCount;
  }
  if (!status.empty()) OnReadingOutStatus(this, current, count, status);
}

void TFileListModel::DoReadingOutDone() {
  // Each kind that finishes comes through here, but the event is raised only when no other kind is
  // still running.
  if (!AllReadersIdle()) return;
  if (OnReadingOutDone) OnReadingOutDone(this);
  Repaint();
}

// ---- Refreshing after a file was rewritten in place

void TFileListModel::StampRefreshed(const TFileListViewItem& AItem) {
  // fetch_add returns the old value, so the 1 makes the stamp the new counter value: from 4 the
  // stamp is 5. Both records of the item share it.
  const uint64_t stamp = RefreshStamp_.fetch_add(1, std::memory_order_acq_rel) + 1;
  // A negative index means there is no record to stamp; the size test covers an index beyond the
  // array.
  if (AItem.TextInfoIndex >= 0 && AItem.TextInfoIndex < static_cast<int32_t>(TextInfos.size()))
    TextInfos[AItem.TextInfoIndex].RefreshStamp = stamp;
  if (AItem.CheckSumInfoIndex >= 0 && AItem.CheckSumInfoIndex < static_cast<int32_t>(CheckSumInfos.size()))
    CheckSumInfos[AItem.CheckSumInfoIndex].RefreshStamp = stamp;
}

void TFileListModel::QueueRestart(bool& AQueued, bool TFileListViewReadOutFlags::*AWanted,
                                  void (TFileListModel::*AStart)(bool)) {
  // Queued, so that the stamp RefreshFileSize gives the item right after is
  // taken before the thread takes its own; many files rewritten in one run
  // ask for one start.
  if (AQueued) return;
  AQueued = true;
  // AQueued is captured by reference and used after this call has returned, so it has to be a
  // member of the model and not a local of the caller. With the model as context object the call
  // lapses when the model is destroyed.
  QTimer::singleShot(0, this, [this, &AQueued, AWanted, AStart] {
    // Cleared before the start, so a request made from then on is queued anew. The reading flag is
    // looked at only now: switching it off in the meantime cancels the start.
    AQueued = false;
    if (ReadOut_.*AWanted) (this->*AStart)(true);
  });
}

// Checksums and text each have their own queued flag, so a waiting start of one does not swallow
// that of the other.
void TFileListModel::QueueCheckSumRestart() {
  QueueRestart(CheckSumRestartQueued_, &TFileListViewReadOutFlags::CheckSums,
               &TFileListModel::StartCheckSumReaderThread);
}

void TFileListModel::QueueTextRestart() {
  QueueRestart(TextRestartQueued_, &TFileListViewReadOutFlags::Text, &TFileListModel::StartTextReaderThread);
}

// ---- The end of the threads

void TFileListModel::StopReaderThreads() {
  // All threads are asked to stop before the first wait, so they wind down side by side and not
  // one after the other.
  for (TReaderSlot& slot : Readers_)
    if (slot.Thread) slot.Thread->Stop();
  // Every thread must have ended before the queued calls are removed below, since a running one
  // could still queue another.
  for (TReaderSlot& slot : Readers_) {
    if (slot.Thread) slot.Thread->wait();
    slot.Thread.reset();
    slot.Running = false;
  }
  ++ReaderGeneration_;
  // A queued start may be dropped together with the calls below. A flag left true would then make
  // QueueRestart return at once from then on.
  CheckSumRestartQueued_ = false;
  TextRestartQueued_ = false;
  // Hand-overs and done steps still queued would address deleted threads
  // and records that are going: they are dropped, freeing their batches.
  QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}
