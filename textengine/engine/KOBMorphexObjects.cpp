#include "textengine/engine/KOBMorphexObjects.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/basic/WorkStopCheck.h"
#include "foundation/platform/LargeBuffers.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/regex/KOBRegExprErrors.h"
#include "textengine/textfiles/KOBTextKernels.h"

namespace {

std::atomic<void (*)(TMorphexPass, uint64_t)> gOnPassForTests{nullptr};

void NotePassForTests(TMorphexPass APass, uint64_t ADone) {
  if (auto* hook = gOnPassForTests.load(std::memory_order_relaxed)) hook(APass, ADone);
}

// A long pass over a text tells the work stop check of its thread how far it
// has come every kWorkStopCheckBytes (a comparison per step in between); a
// stop throws EWorkStopped, and what the pass left is dropped.
class TPassProgress {
 public:
  explicit TPassProgress(TMorphexPass APass) : FPass(APass) {}
  // ADone: bytes of the text gone through so far.
  void At(size_t ADone) {
    if (ADone < FNext) return;
    NotePassForTests(FPass, ADone);
    StopWorkIfRequested(ADone - FNoted);
    FNoted = ADone;
    FNext = ADone + kWorkStopCheckBytes;
  }

 private:
  TMorphexPass FPass;
  size_t FNoted = 0;
  size_t FNext = kWorkStopCheckBytes;
};

// Encodings recognised only by their byte order mark. Their text is the
// file's raw bytes, which no conversion of this system can transform.
bool IsDetectOnlyEncoding(TCodePageID AEncoding) {
  return (AEncoding >= cpUTF1 && AEncoding <= cpUTFEBCDIC) || AEncoding == cpGB18030;
}

bool IsUsableFileName(const std::string& AName) {
  return !AName.empty() && AName.find('\0') == std::string::npos;
}

// Compares bytes, handed over chunk by chunk, with a file's content, read in
// bounded chunks through TReadOnlyFile, so that the comparison never holds a
// second copy of a large file. A file that cannot be opened, and a read that
// fails, count as "different" (never as the end of the file): the caller
// then writes rather than skips, which loses nothing.
class FileMatcher {
 public:
  // AFile: the file, open, or not open when it could not be.
  explicit FileMatcher(TReadOnlyFile&& AFile) : FFile(std::move(AFile)) {
    if (!FFile.IsOpen()) return;
    FRemaining = static_cast<uint64_t>(FFile.Size());
    // A small file gets a buffer of its own size (plus the byte that finds
    // its end).
    FBufferSize = static_cast<size_t>(std::min<uint64_t>(kChunk, FRemaining + 1));
    FMatching = true;
  }
  FileMatcher(const FileMatcher&) = delete;
  FileMatcher& operator=(const FileMatcher&) = delete;

  // Whether the file goes on with ABytes; once false, it stays false.
  bool Match(std::string_view ABytes) {
    // More bytes than the file had when opened: different, without reading.
    if (!FMatching || ABytes.size() > FRemaining) return Differs();
    FRemaining -= ABytes.size();
    while (!ABytes.empty()) {
      // A long comparison ends between two chunks where the stop check of
      // this thread asks it to (never before the first: a small file is
      // compared whole).
      if (FOffset != 0 && ReadStopRequested()) {
        FStopped = true;
        return Differs();
      }
      const size_t want = std::min(ABytes.size(), FBufferSize);
      if (!FBuffer) FBuffer.reset(new char[FBufferSize]);
      size_t got = 0;
      // Unreadable, or shorter than when opened (got == 0).
      if (!FFile.ReadAt(FOffset, FBuffer.get(), want, got) || got == 0 ||
          std::memcmp(FBuffer.get(), ABytes.data(), got) != 0)
        return Differs();
      FOffset += got;
      ABytes.remove_prefix(got);
    }
    return true;
  }

  // The comparison was ended by the stop check, not by a difference.
  bool Stopped() const { return FStopped; }

  // Whether the file ends where the bytes handed over so far end.
  bool MatchEnd() {
    if (!FMatching || FRemaining != 0) return false;
    char extra;
    size_t got = 0;
    // It may have grown since it was opened; an unreadable end differs.
    return FFile.ReadAt(FOffset, &extra, 1, got) && got == 0;
  }

 private:
  bool Differs() {
    FMatching = false;
    return false;
  }

  static constexpr size_t kChunk = size_t{1} << 20;
  TReadOnlyFile FFile;
  uint64_t FOffset = 0;
  uint64_t FRemaining = 0;
  bool FMatching = false;
  bool FStopped = false;
  size_t FBufferSize = 0;
  std::unique_ptr<char[]> FBuffer;
};

// AText.find(AFrom, APos) for a line break (one to three bytes): memchr to
// the first byte, the others compared in place. Called once per line, where
// the general search's extra call per hit costs as much as the search.
size_t FindBreak(std::string_view AText, std::string_view AFrom, size_t APos) {
  const char* const begin = AText.data();
  const char* const end = begin + AText.size();
  const size_t rest = AFrom.size() - 1;
  for (const char* p = begin + APos; p < end;) {
    p = static_cast<const char*>(std::memchr(p, AFrom[0], static_cast<size_t>(end - p)));
    if (!p) break;
    if (static_cast<size_t>(end - p) <= rest) break;
    size_t k = 1;
    while (k <= rest && p[k] == AFrom[k]) ++k;
    if (k > rest) return static_cast<size_t>(p - begin);
    ++p;
  }
  return std::string_view::npos;
}

// The occurrences of the line break AFrom in AText from APos on (left to
// right, never overlapping). With AProgress, a pass that can be stopped.
size_t CountBreaks(std::string_view AText, std::string_view AFrom, size_t APos, TPassProgress* AProgress = nullptr) {
  if (AFrom.size() == 1) {
    // Counted many bytes per step; a call per line costs more than the
    // whole conversion after it. In pieces where the pass may be stopped.
    const auto* text = reinterpret_cast<const unsigned char*>(AText.data());
    const auto byte = static_cast<unsigned char>(AFrom[0]);
    if (!AProgress) return TextKernels().CountByte(text + APos, AText.size() - APos, byte);
    size_t count = 0;
    for (size_t p = APos; p < AText.size(); p += kWorkStopCheckBytes) {
      AProgress->At(p);
      count += TextKernels().CountByte(text + p, std::min<size_t>(kWorkStopCheckBytes, AText.size() - p), byte);
    }
    return count;
  }
  size_t count = 0;
  for (size_t p = FindBreak(AText, AFrom, APos); p != std::string::npos; p = FindBreak(AText, AFrom, p + AFrom.size())) {
    if (AProgress) AProgress->At(p);
    ++count;
  }
  return count;
}

// How far back one search of the in-place growth of line breaks looks.
constexpr size_t kBackSearchWindow = size_t{64} << 10;

// Replaces every occurrence of AFrom (found left to right, never
// overlapping) by ATo. This equals splitting at AFrom and joining with ATo,
// without the array of lines: a large file converts in one pass, in place
// when the text does not grow.
//
// A long text is gone through with TPassProgress: a stop leaves it half
// converted (the caller converts again from the loaded text).
void ReplaceLineBreaks(std::string& AText, const std::string& AFrom, const std::string& ATo) {
  if (AFrom.empty() || AFrom == ATo) return;
  size_t r = FindBreak(AText, AFrom, 0);
  if (r == std::string::npos) return;
  const size_t fromLen = AFrom.size(), toLen = ATo.size();
  TPassProgress progress(TMorphexPass::LineBreaks);

  if (toLen <= fromLen) {
    ReplaceShrinkingInPlace(AText, r, AFrom, ATo, [&AFrom, &progress](const std::string& AIn, size_t APos) {
      progress.At(APos);
      return FindBreak(AIn, AFrom, APos);
    });
    return;
  }

  const size_t count = CountBreaks(AText, AFrom, r, &progress);
  const size_t grow = toLen - fromLen;
  if (count > (std::numeric_limits<size_t>::max() - AText.size()) / grow) throw std::bad_alloc();
  const size_t oldSize = AText.size(), newSize = oldSize + count * grow;
  if (fromLen == 1 && newSize <= AText.capacity()) {
    // Room to grow in place: move the pieces backwards from the end, so that
    // only the added bytes are new memory.
    AText.resize(newSize);
    char* d = AText.data();
    size_t src = oldSize, dst = newSize;
    while (dst != src) {
      // Counted from the end, where this pass begins (the count went first).
      progress.At(oldSize + (oldSize - src));
      // Searched back a window at a time: memory checkers look at the whole
      // of a call's range, and a call per line over all the text before it
      // would cost them the square of its length.
      const void* hit = nullptr;
      for (size_t low = src; !hit && low > 0;) {
        const size_t from = low > kBackSearchWindow ? low - kBackSearchWindow : 0;
        hit = ::memrchr(d + from, AFrom[0], low - from);
        low = from;
      }
      const size_t start = hit ? static_cast<size_t>(static_cast<const char*>(hit) - d) + 1 : 0;
      dst -= src - start;
      std::memmove(d + dst, d + start, src - start);
      if (!hit) break;
      dst -= toLen;
      std::memcpy(d + dst, ATo.data(), toLen);
      src = start - 1;
    }
    return;
  }
  std::string out;
  ReserveTextBuffer(out, AText.size() + count * grow);
  size_t last = 0;
  while (r != std::string::npos) {
    progress.At(oldSize + r);
    out.append(AText, last, r - last);
    out.append(ATo);
    last = r + fromLen;
    r = FindBreak(AText, AFrom, last);
  }
  out.append(AText, last, std::string::npos);
  AText.swap(out);
}

// The lines joined with ASeparator; no lines give an empty text.
std::string JoinLines(const TStrArray& ALines, const std::string& ASeparator) {
  if (ALines.empty()) return {};
  size_t total = ASeparator.size() * (ALines.size() - 1);
  for (const auto& l : ALines) total += l.size();
  std::string out;
  ReserveTextBuffer(out, total);
  out.append(ALines[0]);
  for (size_t i = 1; i < ALines.size(); ++i) {
    out.append(ASeparator);
    out.append(ALines[i]);
  }
  return out;
}

template <class T>
void Release(T& AValue) {
  T().swap(AValue);
}

// Empties a text for the next file, keeping its memory unless it is large.
void Recycle(std::string& AText) {
  if (AText.capacity() > kMaxRetainedTextBuffer)
    Release(AText);
  else
    AText.clear();
}

}  // namespace

void MorphexOnPassForTests(void (*AHook)(TMorphexPass APass, uint64_t ADone)) {
  gOnPassForTests.store(AHook, std::memory_order_relaxed);
}

// ===========================================================================
// Loading
// ===========================================================================

void TMorphexObj::ClearLoaded() {
  Recycle(LoadedText);
  Recycle(CurrentText);
  Release(Lines);
  DropLineViews();
  DocCSV.Clear();
  DocDOM.Clear();
  FXMLEmpty = false;
  TextMode = tmPlainText;
  DetectedCodePage = cpNotDetected;
  DetectedBOM = false;
  DetectedLineBreak = lbNone;
  FReadCodePage = cpNotDetected;
  FBrokenGuess = false;
  FSourceVersion = {};
  FSourceEntry = {};
  FKeptSource = {};
  FSource = {};
  FActionsDone = false;
  FStopError = 0;
  FStepsStarted = false;
  FStepsCut = false;
  // A file loaded outside join mode ends any joined text.
  FJoining = FJoinLoaded = FJoinRejected = false;
}

bool TMorphexObj::LoadFile(const std::string& AFileName) {
  FLoadGrew = false;
  if (ActionFilesJoin) return LoadFileToJoin(AFileName);
  // Opened before anything changes: a name without a regular file behind it
  // leaves the loaded file as it was, and the name is looked up only once.
  TReadOnlyFile source;
  const TReadOnlyFile::TOpen opened = OpenSource(AFileName, source);
  const int openError = opened == TReadOnlyFile::TOpen::Ok ? 0 : errno;
  FLoadError = openError;
  if (opened == TReadOnlyFile::TOpen::Missing || opened == TReadOnlyFile::TOpen::NotRegular) return false;
  // A file that is there but cannot be opened counts as a failed load; a
  // name that cannot even be looked at, as a missing file.
  if (opened != TReadOnlyFile::TOpen::Ok && !UnopenedSourceIsThere(AFileName)) return false;
  // The previous file's texts go first, so that a large file is never held
  // twice.
  FWasWritten = false;
  ClearLoaded();
  FileName = AFileName;
  FSourceVersion = source.Version();
  FSource = source.CopySource();
  // The name's own identity as the walk opened it; none where it could not
  // (a failed load saves nothing), and no look of its own by name.
  FSourceEntry = source.EntryIdentity();
  try {
    if (opened != TReadOnlyFile::TOpen::Ok) throw ETextFileError(AFileName, "Cannot open file", 0);
    // The size this open found is the most that is read (the load stops
    // there however the file grows), so it is what the file is counted by.
    if (OnSourceOpened && !OnSourceOpened(static_cast<uint64_t>(std::max<int64_t>(0, source.Size()))))
      throw ETextFileError(AFileName, "Not loaded now", ECANCELED);
    TCodePageID encoding = cpASCII;
    bool bom = false;
    // Detection runs also when the read encoding is fixed: saving compares
    // with what the source really is. Both are done in one read of the file.
    const bool autoDetect = CodePageRead == static_cast<uint32_t>(cpAutoDetect);
    // Decoded into the memory the previous file left (see Recycle).
    const TLoadGrowthCheck mayGrow = GrowthCheck();
    // The read closes the file: what holds it on is a descriptor of its own.
    if (KeepLoadedSource && !source.NumbersLast()) FKeptSource = TKeptFile(source.DuplicateDescriptor());
    DetectAndLoadTextFromFile(std::move(source), AFileName,
                              autoDetect ? cpAutoDetect : static_cast<TCodePageID>(CodePageRead), encoding, bom,
                              LoadedText, &FBrokenGuess, -1, &mayGrow);
    const TCodePageID readAs = autoDetect ? encoding : static_cast<TCodePageID>(CodePageRead);
    DetectedLineBreak = DetectLineBreak(LoadedText);
    DetectedCodePage = encoding;
    DetectedBOM = bom;
    FReadCodePage = readAs;
    FActionsDone = false;
    // Room for line breaks that grow (LF to CR LF) without a second copy;
    // pages that stay unused cost no memory.
    ReserveFilledTextBuffer(CurrentText, LoadedText.size() + LoadedText.size() / 8 + 64, LoadedText.size());
    // Copied in pieces that a stop may end: the load then fails as one
    // whose read was stopped (ECANCELED).
    CurrentText.clear();
    TPassProgress progress(TMorphexPass::Load);
    for (size_t at = 0; at < LoadedText.size(); at += kWorkStopCheckBytes) {
      progress.At(at);
      CurrentText.append(LoadedText, at, kWorkStopCheckBytes);
    }
    TextMode = tmPlainText;
    FLoadState = LoadState::Loaded;
    return true;
  } catch (...) {
    // Unreadable, too large, or out of memory: the file counts as not
    // loaded, and nothing of it may be saved.
    FLoadError = LoadErrorOf(std::current_exception(), openError);
    ClearLoaded();
    FLoadState = LoadState::Failed;
    return false;
  }
}

TLoadGrowthCheck TMorphexObj::GrowthCheck() {
  if (!OnSourceGrowing) return {};
  return [this](uint64_t AReadBytes) {
    if (OnSourceGrowing(AReadBytes)) return true;
    FLoadGrew = true;
    return false;
  };
}

// ===========================================================================
// Memory of a conversion
// ===========================================================================

namespace {

// What a conversion holds besides its texts: the chunks it reads, compares
// and writes, and the rounding of its large buffers to huge pages.
constexpr uint64_t kConversionChunkMemory = uint64_t{4} << 20;

}  // namespace

uint64_t TMorphexObj::ConversionMemoryBound(uint64_t AFileBytes) const {
  // A file over the cap is refused before anything of it is read.
  if (AFileBytes > static_cast<uint64_t>(kMaxTextFileLoadSize)) return kConversionChunkMemory;
  const bool autoDetect = CodePageRead == static_cast<uint32_t>(cpAutoDetect);
  // Detection may take a file without a mark for an 8-bit code page (three
  // bytes of text for one) or find a mark of UTF-16 or UTF-7. The load's
  // growing buffer holds at most twice this at once, which is below the
  // two texts held after it.
  const uint64_t text =
      autoDetect ? std::max({TTextChunkDecoder::MaxTextSize(cpWindowsANSI, AFileBytes),
                             TTextChunkDecoder::MaxTextSize(cpUTF16LE, AFileBytes),
                             TTextChunkDecoder::MaxTextSize(cpUTF7, AFileBytes)})
                 : TTextChunkDecoder::MaxTextSize(static_cast<TCodePageID>(CodePageRead), AFileBytes);
  uint64_t bound = 2 * text + kConversionChunkMemory;
  if (LineBreakWrite != static_cast<uint32_t>(lbKeep)) {
    // Breaks that grow are written into a new text beside the converted
    // one: as long as it, and by what each break grows.
    const size_t to = LineBreakToString(static_cast<TLineBreakID>(LineBreakWrite)).size();
    const size_t from = LineBreakRead == static_cast<uint32_t>(lbAutoDetect)
                            ? 1
                            : std::max<size_t>(1, LineBreakToString(static_cast<TLineBreakID>(LineBreakRead)).size());
    if (to > from) bound += text + text / from * (to - from);
  }
  // An encoding known only by its mark, read in another one: its bytes are
  // read again to be passed through.
  if (!autoDetect) bound += AFileBytes;
  return bound;
}

uint64_t TMorphexObj::LoadedConversionMemoryBound() const {
  if (FLoadState != LoadState::Loaded) return kConversionChunkMemory;
  uint64_t bound = LoadedText.size() + CurrentText.size() + kConversionChunkMemory;
  if (IsDetectOnlyEncoding(DetectedCodePage)) {
    if (FReadCodePage != DetectedCodePage) bound += static_cast<uint64_t>(std::max<int64_t>(0, FSourceVersion.Size));
    return bound;
  }
  if (KeepsLineBreak() || FActionsDone) return bound;
  const std::string from = GetReadLineBreakString(), to = GetWriteLineBreakString();
  if (from.empty() || to.size() <= from.size()) return bound;
  // As ReplaceLineBreaks grows them: in place where the room reserved at
  // the load holds the longer text, else in a new one.
  const uint64_t grown = uint64_t{CountBreaks(CurrentText, from, 0)} * (to.size() - from.size());
  const bool inPlace = from.size() == 1 && CurrentText.size() + grown <= CurrentText.capacity();
  return bound + grown + (inPlace ? 0 : CurrentText.size());
}

void TMorphexObj::ReleaseLargeTexts() {
  if (LoadedText.capacity() <= kMaxRetainedTextBuffer && CurrentText.capacity() <= kMaxRetainedTextBuffer) return;
  ClearLoaded();
  FLoadState = LoadState::Failed;
}

// ===========================================================================
// Representations and line breaks
// ===========================================================================

std::string TMorphexObj::GetReadLineBreakString() const {
  return LineBreakToString(LineBreakRead == static_cast<uint32_t>(lbAutoDetect)
                               ? DetectedLineBreak
                               : static_cast<TLineBreakID>(LineBreakRead));
}

std::string TMorphexObj::GetWriteLineBreakString() const {
  return LineBreakToString(LineBreakWrite == static_cast<uint32_t>(lbKeep)
                               ? DetectedLineBreak
                               : static_cast<TLineBreakID>(LineBreakWrite));
}

bool TMorphexObj::SetMode(TMorphexTextMode AMode) {
  if (AMode == TextMode) {
    // A step that works on strings gets them from the pieces.
    if (InLineViews()) LinesFromViews();
    return true;
  }
  if (AMode < tmPlainText || AMode > tmXML) return false;
  // Back to plain text first; lines are joined with the write break, so a
  // pass through lines converts line breaks.
  if (InLineViews()) {
    LeaveLineViews(GetWriteLineBreakString());
  } else if (TextMode == tmLines) {
    CurrentText = JoinLines(Lines, GetWriteLineBreakString());
    Release(Lines);
  } else if (TextMode == tmCSV) {
    LeaveCSV();
  } else if (TextMode == tmXML) {
    LeaveXML();
  }
  TextMode = tmPlainText;
  if (AMode == tmCSV) return EnterCSV();
  if (AMode == tmXML) return EnterXML();
  if (AMode == tmLines) {
    FLineViews = false;
    Lines.clear();
    Explode(Lines, GetReadLineBreakString(), CurrentText);
  }
  TextMode = AMode;
  return true;
}

void TMorphexObj::ConvertLineBreaks() {
  // Compared with the break of the loaded text, not of the transformed one.
  if (KeepsLineBreak()) return;
  const std::string to = GetWriteLineBreakString();
  if (InLineViews()) {
    LeaveLineViews(to);
  } else if (TextMode == tmLines) {
    CurrentText = JoinLines(Lines, to);
    Release(Lines);
  } else {
    SetMode(tmPlainText);
    ReplaceLineBreaks(CurrentText, GetReadLineBreakString(), to);
  }
  TextMode = tmPlainText;
}

int32_t TMorphexObj::IndexOfLineContaining(const std::string& AText) {
  SetMode(tmLines);
  if (AText.empty()) return -1;
  const size_t n = std::min(Lines.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max()));
  for (size_t i = 0; i < n; ++i)
    if (Lines[i].find(AText) != std::string::npos) return static_cast<int32_t>(i);
  return -1;
}

void TMorphexObj::StepDone() {
  // The text's size stands for the work of the step.
  const uint64_t bytes = CurrentText.size() + FLineBuffer.size();
  NotePassForTests(TMorphexPass::Steps, bytes);
  StopWorkIfRequested(bytes);
}

bool TMorphexObj::ExecuteActions() {
  struct TRunFlag {
    bool& Flag;
    const bool Was;
    explicit TRunFlag(bool& AFlag) : Flag(AFlag), Was(AFlag) { Flag = true; }
    ~TRunFlag() { Flag = Was; }
  } running(FInStepRun);
  RunStepsBeforeLineBreaks();
  if (!Stopped() && LineBreakWrite != static_cast<uint32_t>(lbKeep)) ConvertLineBreaks();
  RunStepsAfterLineBreaks();
  // Lines held as pieces become plain text (what every caller asks for
  // next) rather than a string per line.
  if (InLineViews()) LeaveLineViews(GetWriteLineBreakString());
  return !Stopped();
}

// ===========================================================================
// Saving
// ===========================================================================

TFileProcessStatus TMorphexObj::Write(const std::string& ATarget, std::string_view AText, TCodePageID AEncoding,
                                      bool AMark, bool AUnchanged) {
  // "Unchanged" is only what it claims when the bytes really are the
  // source's: a forced read encoding, a dropped unpaired surrogate or another
  // encoder's UTF-7 give the same text but other bytes. The bytes are
  // compared with the source as they are encoded, chunk by chunk, and written
  // the same way, so that no encoded copy of the whole text is ever held.
  if (AUnchanged && SaveOnlyIfChanged) {
    // Compared before anything is written: an unchanged file is not even
    // replaced by an identical copy. Stops at the first difference.
    TReadOnlyFile loaded;
    ReopenLoaded(loaded);
    FileMatcher source(std::move(loaded));
    const bool all = EncodeTextInChunks(AText, AEncoding, AMark, [&](std::string_view b) { return source.Match(b); });
    if (all && source.MatchEnd()) return fpsNotModified;
    if (source.Stopped()) {
      FSaveStopped = true;
      return fpsSavingFailed;
    }
    AUnchanged = false;
  }
  if (!IsUsableFileName(ATarget)) return fpsSavingFailed;
  TSafeFileWriter writer;
  if (!writer.Open(ATarget, WriteTargetFor(ATarget), false, true)) {
    NoteWriteReport(writer.Report());
    return fpsSavingFailed;
  }
  std::optional<FileMatcher> source;
  if (AUnchanged) {
    TReadOnlyFile loaded;
    ReopenLoaded(loaded);
    source.emplace(std::move(loaded));
  }
  uint64_t handed = 0;
  const bool written = EncodeTextInChunks(AText, AEncoding, AMark, [&](std::string_view b) {
    NotePassForTests(TMorphexPass::Write, handed);
    handed += b.size();
    if (source) source->Match(b);
    // The comparison that goes with the write reads the source: where it
    // was stopped, so is the write (its temporary file is removed).
    if (source && source->Stopped()) {
      FSaveStopped = true;
      return false;
    }
    return writer.Write(b);
  });
  if (!written) {
    // Told to stop between two chunks (Cancel, a stop signal): dropped.
    if (writer.Stopped()) FSaveStopped = true;
    NoteWriteReport(writer.Report());  // the writer has removed its temporary file, or says where it is
    return fpsSavingFailed;
  }
  const bool same = source && source->MatchEnd();
  const bool committed = writer.Commit();
  NoteWriteReport(writer.Report());
  if (!committed) return fpsSavingFailed;
  FWasWritten = true;
  return same ? fpsNotModified : fpsModified;
}

bool TMorphexObj::LoadedIsBinary() const {
  if (FBrokenGuess) return true;
  // In pieces, so that a stop ends the test of a long text.
  TPassProgress progress(TMorphexPass::BinaryTest);
  const std::string_view text = LoadedText;
  for (size_t at = 0; at < text.size(); at += kWorkStopCheckBytes) {
    progress.At(at);
    if (TextIsBinary(text.substr(at, kWorkStopCheckBytes))) return true;
  }
  return false;
}

TCodePageID TMorphexObj::WriteEncoding() const {
  return KeepsSourceEncoding() ? DetectedCodePage : static_cast<TCodePageID>(CodePageWrite);
}

bool TMorphexObj::WritesMark() const {
  return KeepsMark() ? DetectedBOM : CodePageWriteBOM != static_cast<uint32_t>(bomNo);
}

bool TMorphexObj::KeepsLineBreak() const {
  return LineBreakWrite == static_cast<uint32_t>(lbKeep) ||
         LineBreakWrite == static_cast<uint32_t>(DetectedLineBreak);
}

TReadOnlyFile::TOpen TMorphexObj::OpenSource(const std::string& AName, TReadOnlyFile& AFile) {
  FLoadOtherOwner = false;
  const TReadOnlyFile::TOpen opened = OpenSourceUnderLinkRule(AName, AFile, FLastRead, &FLoadKind);
  if (opened != TReadOnlyFile::TOpen::Ok || !SourceOwnedByUserOrRootOnly || AFile.OwnedByUserOrRoot()) return opened;
  // Decided by the owner of the file opened, so that nothing put at the
  // name since a look decides; the load then fails as for a file that may
  // not be read.
  AFile.Close();
  FLoadOtherOwner = true;
  errno = EACCES;
  return TReadOnlyFile::TOpen::Denied;
}

bool TMorphexObj::UnopenedSourceIsThere(const std::string& AName) const {
  if (FLastRead.Refusal != TSafeWriteRefusal::None) return true;
  if (!IsUsableFileName(AName)) return false;
  // Only regular files (after following links) are sources; a folder, FIFO,
  // socket or device counts as missing.
  return S_ISREG(FLoadKind);
}

int TMorphexObj::LoadErrorOf(std::exception_ptr AError, int AOpenError) {
  try {
    std::rethrow_exception(AError);
  } catch (const ETextFileError& e) {
    if (e.ErrorCode() != 0) return e.ErrorCode();
    // The engine's own "cannot open" carries the open's error; the other
    // one without a system error is the size cap.
    return AOpenError != 0 ? AOpenError : EFBIG;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  } catch (const EWorkStopped&) {
    return ECANCELED;  // as for a read that its stop check ended
  } catch (...) {
    return AOpenError != 0 ? AOpenError : EIO;
  }
}

bool TMorphexObj::ReopenLoaded(TReadOnlyFile& AFile) {
  TSafeWriteReport ignored;  // a refusal now counts as another file
  if (OpenSourceUnderLinkRule(FileName, AFile, ignored) == TReadOnlyFile::TOpen::Ok &&
      (!FSourceVersion.Known() || AFile.Identity().Is(FSourceVersion.Identity)))
    return true;
  AFile.Close();
  return false;
}

TSafeWriteTarget TMorphexObj::WriteTargetFor(const std::string& ATarget) const {
  TSafeWriteTarget target;
  target.Source = FSource;
  target.Folder = TargetFolder;
  target.HoldWritten = HoldWrittenTargets;
  namespace fs = std::filesystem;
  if (!FSourceVersion.Known()) return target;
  // Another name of the source is told by the writer's own look at the
  // target, not by a look of its own here.
  const bool samePath = fs::path(ATarget).lexically_normal() == fs::path(FileName).lexically_normal();
  if (!samePath && !FSourceEntry.Known) return target;
  target.SourceInPlace = samePath;
  if (!samePath) target.InPlaceEntry = FSourceEntry;
  target.SearchedFolder = SourceSearchedFolder;
  target.Expected = FSourceVersion;
  return target;
}

void TMorphexObj::NoteWriteReport(const TSafeWriteReport& AReport) {
  if (FLastWrite.Refusal == TSafeWriteRefusal::None && AReport.Refusal != TSafeWriteRefusal::None) {
    FLastWrite.Refusal = AReport.Refusal;
    FLastWrite.Path = AReport.Path;
    FLastWrite.FolderBits = AReport.FolderBits;
    FLastWrite.FolderOwner = AReport.FolderOwner;
  }
  if (AReport.Ownership.Changed() && !FLastWrite.Ownership.Changed()) FLastWrite.Ownership = AReport.Ownership;
  if (AReport.Attributes.Changed() && !FLastWrite.Attributes.Changed()) FLastWrite.Attributes = AReport.Attributes;
  if (AReport.Bits.Changed() && !FLastWrite.Bits.Changed()) FLastWrite.Bits = AReport.Bits;
  if (FLastWrite.LeftBehind.empty()) FLastWrite.LeftBehind = AReport.LeftBehind;
  if (FLastWrite.LeftBehindFolder.empty()) FLastWrite.LeftBehindFolder = AReport.LeftBehindFolder;
  if (FLastWrite.StoppedAt.empty()) {
    FLastWrite.StoppedAt = AReport.StoppedAt;
    FLastWrite.StoppedAtKind = AReport.StoppedAtKind;
  }
}

TFileProcessStatus TMorphexObj::SaveFile(const std::string& ATargetFileName) {
  FWasWritten = false;
  FSaveStopped = false;
  FLastWrite = {};
  if (FLoadState == LoadState::Failed) return fpsLoadingFailed;
  if (FJoinLoaded || ActionFileSplit) {
    try {
      return SaveJoinedOrSplit(ATargetFileName);
    } catch (const EWorkStopped&) {
      FSaveStopped = true;  // in the binary test, before anything was written
      return fpsProcessingFailed;
    }
  }
  // The one place where running out of memory, or a source unreadable for
  // the raw copy, becomes a status. In the steps it is a processing failure,
  // and a later call runs the steps again (from the loaded text when a
  // transformation had begun); anywhere else nothing was written.
  bool inSteps = false;
  try {
    return SaveLoaded(ATargetFileName, inSteps);
  } catch (const EWorkStopped&) {
    // Stopped while it was converted in memory: nothing was written, and a
    // later call converts again from the loaded text.
    FSaveStopped = true;
    FActionsDone = false;
    FStepsCut = true;
    return inSteps ? fpsProcessingFailed : fpsSavingFailed;
  } catch (...) {
    if (!inSteps) return fpsSavingFailed;
    FActionsDone = false;
    return fpsProcessingFailed;
  }
}

TFileProcessStatus TMorphexObj::SaveLoaded(const std::string& ATargetFileName, bool& AInSteps) {
  if (IsDetectOnlyEncoding(DetectedCodePage)) return SavePassedThrough(ATargetFileName);
  if (LoadedIsBinary()) return fpsProcessingFailed;
  AInSteps = true;
  // Once per loaded file: a second SaveFile writes the same result again
  // instead of converting the converted text (LF to CR LF twice would give
  // CR CR LF).
  if (!FActionsDone) {
    FActionsDone = true;
    ExecuteActions();
  }
  SetMode(tmPlainText);
  AInSteps = false;
  // A stopped search: the half-changed text is never written. One stopped
  // because the work it serves was called off (Cancel) is the work's stop:
  // a later call runs the steps again.
  if (Stopped()) {
    if (FStopError == kRegExprErrCancelled) {
      FSaveStopped = true;
      FActionsDone = false;
    }
    return fpsProcessingFailed;
  }
  if (IsPictureTarget(ATargetFileName)) return SavePicture(CurrentText, ATargetFileName);
  const bool unchanged = WritesSourceEncoding() && WritesSourceMark() && CurrentText == LoadedText;
  return Write(ATargetFileName, CurrentText, WriteEncoding(), WritesMark(), unchanged);
}

TFileProcessStatus TMorphexObj::SavePassedThrough(const std::string& ATargetFileName) {
  // Drawing it as a picture would re-encode it too.
  if (!WritesSourceEncoding() || !WritesSourceMark() || !KeepsLineBreak() || AnyTransformationOn() ||
      IsPictureTarget(ATargetFileName))
    return fpsProcessingFailed;
  if (FReadCodePage == DetectedCodePage) return Write(ATargetFileName, LoadedText, cpBinary, false, true);
  // Read in a forced encoding: the loaded text is not the file's bytes,
  // which are read again from the file that was loaded.
  TReadOnlyFile loaded;
  if (!ReopenLoaded(loaded)) return fpsSavingFailed;
  TCodePageID encoding = cpBinary;
  bool mark = false;
  std::string raw;
  // No further than the load read it, however it grew since; one empty at
  // its open is read to its end again, within the room it is let have.
  const TLoadGrowthCheck mayGrow = GrowthCheck();
  try {
    DetectAndLoadTextFromFile(std::move(loaded), FileName, cpBinary, encoding, mark, raw, nullptr,
                              FSourceVersion.Known() ? std::max<int64_t>(0, FSourceVersion.Size) : -1, &mayGrow);
  } catch (const ETextFileError& e) {
    if (e.ErrorCode() != ECANCELED) throw;
    FSaveStopped = true;  // stopped between two chunks: nothing written
    return fpsSavingFailed;
  }
  return Write(ATargetFileName, raw, cpBinary, false, true);
}
