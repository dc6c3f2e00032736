// The engine's file extras: joining loaded texts into one, splitting the text
// into numbered files, and writing a text as a picture through the writer
// the page renderer registers. None of them may cost a user a file: every
// part is named and checked before the first is written, a joined text is
// never emptied or garbled by a file that cannot join, and a picture counts
// as saved only when its writer wrote the whole file.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <atomic>
#include <limits>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "foundation/basic/WorkStopCheck.h"
#include "foundation/platform/LargeBuffers.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprFuncs.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

namespace fs = std::filesystem;

std::atomic<TTextPictureExporter> gPictureExporter{nullptr};

// Encodings recognised only by their byte order mark: their text is the
// file's raw bytes, which can be neither joined nor cut nor drawn.
bool IsMarkOnlyEncoding(TCodePageID AEncoding) {
  return (AEncoding >= cpUTF1 && AEncoding <= cpUTFEBCDIC) || AEncoding == cpGB18030;
}

// Trimming removes bytes of value 32 and below, as TrimSides does, without
// copying the text.
std::string_view TrimView(std::string_view AText, bool ABegin, bool AEnd) {
  if (ABegin)
    while (!AText.empty() && static_cast<unsigned char>(AText.front()) <= 32) AText.remove_prefix(1);
  if (AEnd)
    while (!AText.empty() && static_cast<unsigned char>(AText.back()) <= 32) AText.remove_suffix(1);
  return AText;
}

// Whether AText holds fewer than AMin UTF-8 characters; stops counting at AMin.
bool FewerCharsThan(std::string_view AText, int32_t AMin) {
  if (AText.size() >= static_cast<size_t>(AMin) * 4) return false;  // a character is at most 4 bytes
  size_t chars = 0;
  for (size_t i = 0; i < AText.size() && chars < static_cast<size_t>(AMin); ++chars)
    i += std::max<size_t>(1, UTF8SeqLen(AText, i));
  return chars < static_cast<size_t>(AMin);
}

// Bytes of AText that hold its first AUnits UTF-16 code units (a character
// of four bytes is a surrogate pair; anything else one unit).
size_t UTF16UnitsToBytes(std::string_view AText, size_t AUnits) {
  size_t i = 0, units = 0;
  while (i < AText.size() && units < AUnits) {
    const size_t len = std::max<size_t>(1, UTF8SeqLen(AText, i));
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return std::min(i, AText.size());
}

// APath made absolute and clean, its folders resolved as a write into the
// folders AFolder reaches them (links followed under the link rule; below a
// save folder the run holds, through the folders it holds), its name as it
// is; where the write cannot reach them, as written.
std::string WithFoldersResolved(const std::string& APath, const TSafeWriteFolder& AFolder = {}) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(APath), ec);
  if (ec) p = fs::path(APath);
  std::string real;
  TSafeWriteReport report;
  TSafeWriteTarget target;
  target.Folder = AFolder;
  if (ResolveWritePath(p.string(), target, real, report)) p = fs::path(real);
  return p.lexically_normal().string();
}

// The file a write to AName would reach through links at its name (also one
// whose target does not exist yet), with its folders resolved, all under
// the link rule: a link the rule refuses, on the way or in the chain, is
// where it stops, and nothing behind it is looked at.
std::string WrittenPath(const std::string& AName) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(AName), ec);
  if (ec) p = fs::path(AName);
  for (int hops = 0; hops < 40; ++hops) {
    std::string target;
    if (!ReadLinkUnderLinkRule(p.string(), target) || !LookUnderLinkRule(p.string()).RefusedLink.Empty()) break;
    p = fs::path(target).is_absolute() ? fs::path(target) : p.parent_path() / target;
  }
  return WithFoldersResolved(p.string());
}

// Gives a text's memory back when it is large; a small one is kept for the
// next file.
void ClearText(std::string& AText) {
  if (AText.capacity() > kMaxRetainedTextBuffer)
    std::string().swap(AText);
  else
    AText.clear();
}

// Makes room for ANeeded bytes of joined text. Each growth copies the text
// into new memory, and first touching new memory costs more than the copy,
// so the joined text gets room for the most it may ever hold (the loading
// cap) at its first growth: address space only, since pages that stay
// unwritten take no memory, and it never moves again. Where the system
// refuses that much address space, it grows by doubling.
void GrowJoinedText(std::string& AText, size_t ANeeded) {
  const size_t doubled = std::max(ANeeded, AText.capacity() * 2);
  const auto cap = static_cast<size_t>(kMaxTextFileLoadSize);
  if (AText.capacity() < cap && ANeeded <= cap) {
    try {
      ReserveTextBuffer(AText, cap);
      return;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  }
  ReserveTextBuffer(AText, doubled);
}

// Puts a text back where it was taken from, also when a step throws.
class TSwapBack {
 public:
  TSwapBack(std::string& A, std::string& B) : FA(A), FB(B) {}
  ~TSwapBack() {
    if (FArmed) FA.swap(FB);
  }
  TSwapBack(const TSwapBack&) = delete;
  TSwapBack& operator=(const TSwapBack&) = delete;
  void Disarm() { FArmed = false; }

 private:
  std::string& FA;
  std::string& FB;
  bool FArmed = true;
};

}  // namespace

void SetTextPictureExporter(TTextPictureExporter AExporter) { gPictureExporter.store(AExporter); }

TTextPictureExporter GetTextPictureExporter() { return gPictureExporter.load(); }

// ===========================================================================
// Runs of their own
// ===========================================================================

bool TMorphexObj::RunStepsOn(std::string& AText) {
  SetMode(tmPlainText);
  std::string aside;
  aside.swap(CurrentText);
  TSwapBack restore(CurrentText, aside);
  CurrentText.swap(AText);
  // A run of its own starts from the text it was given, not from the
  // loaded one.
  FStepsStarted = false;
  ExecuteActions();
  SetMode(tmPlainText);
  AText.swap(CurrentText);
  return !Stopped();
}

// ===========================================================================
// Joining
// ===========================================================================

TFileProcessStatus TMorphexObj::AppendToJoined(std::string_view AText) {
  SetMode(tmPlainText);
  std::string_view piece = TrimView(AText, FileJoinTrimBegin, FileJoinTrimEnd);
  std::string transformed;
  // With nothing switched on the run would change nothing: the text is
  // appended straight from where it was loaded.
  if (FileJoinActionsBefore && (AnyTransformationOn() || !KeepsLineBreak())) {
    transformed.assign(piece);
    if (!RunStepsOn(transformed)) return fpsProcessingFailed;
    piece = transformed;
  }
  std::string between;
  if (!CurrentText.empty()) {
    if (FileJoinBetweenLinebreak) between += GetWriteLineBreakString();
    if (FileJoinBetweenText) between += FileJoinBetweenTextVal;
  }
  const uint64_t total = uint64_t{CurrentText.size()} + between.size() + piece.size();
  if (total > static_cast<uint64_t>(kMaxTextFileLoadSize)) return fpsLoadingFailed;
  // Reserved first, so that running out of memory leaves the joined text as
  // it was.
  if (total > CurrentText.capacity()) GrowJoinedText(CurrentText, static_cast<size_t>(total));
  CurrentText.append(between);
  CurrentText.append(piece);
  return 0;
}

bool TMorphexObj::JoinText(const std::string& AText) {
  try {
    return AppendToJoined(AText) == 0;
  } catch (...) {
    SetMode(tmPlainText);
    return false;
  }
}

bool TMorphexObj::LoadFileToJoin(const std::string& AFileName) {
  // Opened first, as LoadFile does: a name without a regular file behind it
  // changes nothing, and the name is looked up only once.
  TReadOnlyFile source;
  const TReadOnlyFile::TOpen opened = OpenSource(AFileName, source);
  const int openError = opened == TReadOnlyFile::TOpen::Ok ? 0 : errno;
  FLoadError = openError;
  if (opened == TReadOnlyFile::TOpen::Missing || opened == TReadOnlyFile::TOpen::NotRegular) return false;
  if (opened != TReadOnlyFile::TOpen::Ok && !UnopenedSourceIsThere(AFileName)) return false;
  FWasWritten = false;
  // The joined text is a copy of each of its files: its file lets no one
  // read it who could not read all of them.
  if (opened == TReadOnlyFile::TOpen::Ok)
    FSource = FJoining ? FSource.JoinedWith(source.CopySource()) : source.CopySource();
  if (!FJoining) {
    ClearText(CurrentText);
    Lines.clear();
    DocCSV.Clear();
    DocDOM.Clear();
    FXMLEmpty = false;
    TextMode = tmPlainText;
    FJoining = true;
    FJoinHasFiles = FJoinMixed = false;
  }
  SetMode(tmPlainText);
  FileName = AFileName;
  FSourceVersion = source.Version();
  FSourceEntry = source.EntryIdentity();  // as the walk opened it, as LoadFile takes it
  FJoinLoaded = true;
  FJoinRejected = false;
  FActionsDone = false;
  FStepsStarted = false;
  FStopError = 0;
  ClearText(LoadedText);
  FBrokenGuess = false;
  try {
    TCodePageID encoding = cpASCII;
    bool bom = false;
    const bool autoDetect = CodePageRead == static_cast<uint32_t>(cpAutoDetect);
    if (opened != TReadOnlyFile::TOpen::Ok) throw ETextFileError(AFileName, "Cannot open file", 0);
    const TLoadGrowthCheck mayGrow = GrowthCheck();
    DetectAndLoadTextFromFile(std::move(source), AFileName,
                              autoDetect ? cpAutoDetect : static_cast<TCodePageID>(CodePageRead), encoding, bom,
                              LoadedText, &FBrokenGuess, -1, &mayGrow);
    DetectedCodePage = encoding;
    DetectedBOM = bom;
    FReadCodePage = autoDetect ? encoding : static_cast<TCodePageID>(CodePageRead);
    DetectedLineBreak = DetectLineBreak(LoadedText);
    FLoadState = LoadState::Loaded;
    if (IsMarkOnlyEncoding(encoding) || LoadedIsBinary()) {
      FJoinRejected = true;
      return true;
    }
    const TFileProcessStatus status = AppendToJoined(LoadedText);
    if (status == fpsLoadingFailed) {
      FLoadState = LoadState::Failed;
      FLoadError = EFBIG;  // the joined text would pass the size cap
      return false;
    }
    if (status != 0) {
      FJoinRejected = true;
      return true;
    }
    if (!FJoinHasFiles) {
      FJoinHasFiles = true;
      FJoinCodePage = encoding;
      FJoinBOM = bom;
    } else if (encoding != FJoinCodePage || bom != FJoinBOM) {
      FJoinMixed = true;
    }
    return true;
  } catch (...) {
    // Unreadable, too large or out of memory: this file is not joined; the
    // joined text stays as it was.
    FLoadError = LoadErrorOf(std::current_exception(), openError);
    SetMode(tmPlainText);
    ClearText(LoadedText);
    DetectedCodePage = cpNotDetected;
    DetectedBOM = false;
    DetectedLineBreak = lbNone;
    FLoadState = LoadState::Failed;
    return false;
  }
}

// ===========================================================================
// Saving a joined text or in split mode
// ===========================================================================

TFileProcessStatus TMorphexObj::SaveJoinedOrSplit(const std::string& ATargetFileName) {
  FWasWritten = false;
  TCodePageID encoding = WriteEncoding();
  bool mark = WritesMark();
  if (FJoinLoaded) {
    if (FJoinRejected) return fpsProcessingFailed;
    // The joined files' own encoding when they share it; else UTF-8, which
    // holds every character of every file.
    if (KeepsSourceEncoding()) encoding = FJoinMixed ? cpUTF8 : FJoinCodePage;
    if (KeepsMark()) mark = FJoinMixed ? false : FJoinBOM;
  } else if (IsMarkOnlyEncoding(DetectedCodePage) || LoadedIsBinary()) {
    return fpsProcessingFailed;
  }

  std::string joined;  // the joined text, while a transformed copy is written
  std::optional<TSwapBack> restoreJoined;
  try {
    SetMode(tmPlainText);
    if (FJoinLoaded && FileJoinActionsAfter && (AnyTransformationOn() || !KeepsLineBreak())) {
      // On a copy: the joined text goes on growing untransformed, so a later
      // save never transforms its earlier files twice.
      std::string copy = CurrentText;
      if (!RunStepsOn(copy)) return fpsProcessingFailed;
      joined.swap(CurrentText);
      restoreJoined.emplace(CurrentText, joined);
      CurrentText.swap(copy);
    } else if (!FJoinLoaded && FileSplitActionsBefore && !FActionsDone) {
      // Once per loaded file, as outside split mode; a stopped run is run
      // again (from the loaded text) by the next call.
      ExecuteActions();
      SetMode(tmPlainText);
      if (Stopped()) return fpsProcessingFailed;
      FActionsDone = true;
    }
  } catch (const EWorkStopped&) {
    // Called off while it was converted: nothing written; a later call
    // converts again from the loaded text.
    SetMode(tmPlainText);
    FSaveStopped = true;
    FStepsCut = true;
    return fpsProcessingFailed;
  } catch (...) {
    SetMode(tmPlainText);
    return fpsProcessingFailed;
  }

  try {
    if (ActionFileSplit) return SplitAndSave(ATargetFileName, encoding, mark);
    if (IsPictureTarget(ATargetFileName)) return SavePicture(CurrentText, ATargetFileName);
    const bool changed = encoding != DetectedCodePage || mark != DetectedBOM;
    return Write(ATargetFileName, CurrentText, encoding, mark, !changed && CurrentText == LoadedText);
  } catch (const EWorkStopped&) {
    FWasWritten = false;
    FSaveStopped = true;
    return fpsSavingFailed;
  } catch (...) {
    FWasWritten = false;
    return fpsSavingFailed;
  }
}

bool TMorphexObj::SaveSplitFiles(const std::string& ATargetFileName, TCodePageID AEncoding, bool AWriteBOM) {
  try {
    return !IsErrorResultCode(SplitAndSave(ATargetFileName, AEncoding, AWriteBOM));
  } catch (...) {
    return false;
  }
}

TFileProcessStatus TMorphexObj::SplitAndSave(const std::string& ATargetFileName, TCodePageID AEncoding,
                                             bool AWriteBOM) {
  FWasWritten = false;
  SetMode(tmPlainText);
  const bool picture = IsPictureTarget(ATargetFileName);
  const bool runPerPart = FileSplitActionsAfter && (AnyTransformationOn() || !KeepsLineBreak());

  // The whole text is taken out of CurrentText while the parts are cut from
  // it (runs per part use CurrentText), and put back at the end.
  std::string whole;
  whole.swap(CurrentText);
  TSwapBack restore(CurrentText, whole);
  const std::string_view text = whole;

  if (FileSplitText.empty()) {
    // Nothing to split at: the whole text goes to the target itself.
    std::string run;
    std::string_view out = text;
    if (runPerPart) {
      run.assign(text);
      if (!RunStepsOn(run)) return fpsProcessingFailed;
      out = run;
    }
    if (picture) return SavePicture(out, ATargetFileName);
    // Split mode always writes (SaveOnlyIfChanged does not skip it); the
    // status still tells whether the bytes changed.
    const bool changed = AEncoding != DetectedCodePage || AWriteBOM != DetectedBOM;
    const bool onlyIfChanged = SaveOnlyIfChanged;
    SaveOnlyIfChanged = false;
    TFileProcessStatus status = fpsSavingFailed;
    try {
      status = Write(ATargetFileName, out, AEncoding, AWriteBOM, !changed && out == LoadedText);
    } catch (...) {
      SaveOnlyIfChanged = onlyIfChanged;
      throw;
    }
    SaveOnlyIfChanged = onlyIfChanged;
    return status;
  }

  // --- Cutting ---------------------------------------------------------------
  std::vector<std::string_view> parts;
  TStrArray regexParts;  // the pieces a regular-expression split gives
  const std::string& split = FileSplitText;
  if (FileSplitMode == 1 && !FileSplitRegex) {
    // The occurrence kept with a part is the one beside it in the text, so a
    // part stays a range of the text.
    const size_t len = split.size();
    size_t start = 0;
    for (;;) {
      const size_t hit = text.find(split, start);
      const bool last = hit == std::string_view::npos;
      const size_t end = last ? text.size() : hit;
      const size_t from = FileSplitKeepTextBegin && start != 0 ? start - len : start;
      const size_t to = FileSplitKeepTextEnd && !last ? end + len : end;
      parts.push_back(text.substr(from, to - from));
      if (last) break;
      start = hit + len;
    }
  } else if (FileSplitMode == 1) {
    int32_t error = 0;
    RegExprSplit(regexParts, split, text, FileSplitKeepTextBegin, FileSplitKeepTextEnd, &error);
    if (NoteStop(error)) return fpsProcessingFailed;
    parts.assign(regexParts.begin(), regexParts.end());
  } else if (FileSplitMode == 2) {
    const std::string lineBreak = GetWriteLineBreakString();
    const bool wide = FileSplitRegex && NeedsWideRegExpr(split);
    size_t pos = 0;
    for (;;) {
      // The next occurrence from pos: [hitPos, hitEnd).
      size_t hitPos = std::string_view::npos, hitEnd = 0;
      if (!FileSplitRegex) {
        hitPos = text.find(split, pos);
        if (hitPos != std::string_view::npos) hitEnd = hitPos + split.size();
      } else if (!wide && pos < static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        int32_t p = 0, l = 0, error = 0;
        const bool found = RegExprFind(text, split, static_cast<int32_t>(pos + 1), p, l, &error);
        if (NoteStop(error)) return fpsProcessingFailed;
        if (found) {
          hitPos = static_cast<size_t>(p - 1);
          hitEnd = hitPos + static_cast<size_t>(l);
        }
      } else if (wide) {
        // The UTF-16 engine counts code units: search the rest and turn its
        // units back into bytes.
        const std::string_view rest = text.substr(pos);
        int32_t p = 0, l = 0, error = 0;
        const bool found = RegExprFind(rest, split, 1, p, l, &error);
        if (NoteStop(error)) return fpsProcessingFailed;
        if (found) {
          hitPos = pos + UTF16UnitsToBytes(rest, static_cast<size_t>(p - 1));
          hitEnd = hitPos + UTF16UnitsToBytes(text.substr(hitPos), static_cast<size_t>(l));
        }
      }
      // No occurrence, no line break to end the part, or an empty one (no
      // step of zero length): the rest is the last part.
      const size_t breakPos = hitPos == std::string_view::npos || lineBreak.empty()
                                  ? std::string_view::npos
                                  : text.find(lineBreak, hitEnd);
      if (breakPos == std::string_view::npos) {
        parts.push_back(text.substr(pos));
        break;
      }
      const size_t end = breakPos + lineBreak.size();
      parts.push_back(text.substr(pos, end - pos));
      pos = end;
    }
  } else {
    return fpsNotModified;  // no such mode: no parts
  }

  // --- Trimming, skipping and naming, all before anything is written -------
  std::vector<std::string_view> kept;
  std::vector<std::string> names;
  for (std::string_view part : parts) {
    part = TrimView(part, FileSplitTrimBegin, FileSplitTrimEnd);
    if (FileSplitMinChars > 0 && FewerCharsThan(part, FileSplitMinChars)) continue;
    kept.push_back(part);
    // A name without extension gets the number at its end.
    names.push_back(InsertBeforeExt(ATargetFileName, std::to_string(kept.size())));
  }
  parts.clear();
  if (kept.empty()) return fpsNotModified;

  // No part may replace the source or another part: compared by file
  // identity for files that exist (two names can be one file) and by the
  // path a write would replace (links resolved) for those that do not. All
  // parts lie in the target's folder, which is resolved once; a part costs
  // one look unless it is a link. Every look is under the link rule, and a
  // part is looked at as its write reaches it (TargetFolder).
  std::set<std::pair<dev_t, ino_t>> seen;
  std::set<std::string> paths;
  if (const TLinkRuleLook source = LookUnderLinkRule(FileName); source.Found())
    seen.insert({source.St.st_dev, source.St.st_ino});
  paths.insert(WrittenPath(FileName));
  const fs::path folder = fs::path(WithFoldersResolved(ATargetFileName, TargetFolder)).parent_path();
  for (const std::string& name : names) {
    std::string path;
    const TLinkRuleLook entry = LookAtWriteTarget(name, TargetFolder, nullptr, false);
    if (entry.Found() && S_ISLNK(entry.St.st_mode)) {
      path = WrittenPath(name);
      const TLinkRuleLook reached = LookAtWriteTarget(name, TargetFolder);
      if (reached.Found() && !seen.insert({reached.St.st_dev, reached.St.st_ino}).second) return fpsSavingFailed;
    } else {
      path = (folder / fs::path(name).filename()).lexically_normal().string();
      if (entry.Found() && !seen.insert({entry.St.st_dev, entry.St.st_ino}).second) return fpsSavingFailed;
    }
    if (!paths.insert(path).second) return fpsSavingFailed;
  }

  // --- Runs per part, all before the first write ---------------------------
  std::vector<std::string> transformed;
  if (runPerPart) {
    transformed.resize(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      transformed[i].assign(kept[i]);
      if (!RunStepsOn(transformed[i])) return fpsProcessingFailed;
      kept[i] = transformed[i];
    }
  }

  // --- Writing ----------------------------------------------------------------
  // The parts are committed as one group: one flush of their file system,
  // then the renames, then their folder's flush. Within a run's group they
  // join that one, which then decides.
  TSafeFileGroup group;
  for (size_t i = 0; i < kept.size(); ++i) {
    const TFileProcessStatus status = picture ? SavePicture(kept[i], names[i])
                                              : Write(names[i], kept[i], AEncoding, AWriteBOM, false);
    if (IsErrorResultCode(status)) {
      // The parts written so far stay; the source must not be taken as
      // converted.
      group.Commit();
      FWasWritten = false;
      return status;
    }
  }
  if (!group.Commit()) {
    FWasWritten = false;
    return fpsSavingFailed;
  }
  FWasWritten = true;
  return picture ? fpsProcessed : fpsModified;
}

// ===========================================================================
// Pictures
// ===========================================================================

bool TMorphexObj::IsPictureTarget(const std::string& ATargetFileName) const {
  return AllowImageExport && FileExtIsOneOf4(ATargetFileName, "png", "jpg", "bmp", "jpeg");
}

TFileProcessStatus TMorphexObj::SavePicture(std::string_view AText, const std::string& AFileName) {
  const TTextPictureExporter exporter = GetTextPictureExporter();
  if (!exporter) return fpsSavingFailed;
  // Each line is at least one pixel high: a text with more lines than a
  // picture may have pixels is refused before its lines are copied.
  const TLineBreakID lineBreak = DetectLineBreak(AText);
  if (lineBreak != lbNone && CountLineBreaks(AText, lineBreak) >= kMaxPictureSide) return fpsProcessingFailed;
  TStrArray lines;
  TextToLines(lines, AText);
  TTextPictureSettings settings;
  settings.FontName = ImageExportFontName;
  settings.FontSize = ImageExportFontSize;
  settings.FontStyle = ImageExportFontStyle;
  settings.FontColor = ImageExportFontColor;
  settings.BackgroundColor = ImageExportBackgroundColor;
  settings.LineSpacing = ImageExportLineSpacing;
  settings.MarginTop = ImageExportMarginTop;
  settings.MarginLeft = ImageExportMarginLeft;
  settings.MarginBottom = ImageExportMarginBottom;
  settings.MarginRight = ImageExportMarginRight;
  settings.Source = FSource;
  TFileProcessStatus status = exporter(lines, AFileName, settings);
  if (status != fpsProcessed && status != fpsProcessingFailed) status = fpsSavingFailed;
  if (status == fpsProcessed) FWasWritten = true;
  return status;
}

bool TMorphexObj::ExportTextAsImage(const std::string& AText, const std::string& AFileName) {
  const bool wasWritten = FWasWritten;
  try {
    const bool saved = SavePicture(AText, AFileName) == fpsProcessed;
    FWasWritten = wasWritten;
    return saved;
  } catch (...) {
    FWasWritten = wasWritten;
    return false;
  }
}
