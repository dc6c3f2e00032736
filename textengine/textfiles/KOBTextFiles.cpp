// File access shared by detection, the binary test and loading, and the
// loading of text files.
#include "textengine/textfiles/KOBTextFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "foundation/platform/LargeBuffers.h"
#include "foundation/platform/SafeFile.h"
#include "textengine/textfiles/KOBTextFilesInternal.h"

using namespace textfiles_detail;

namespace {

constexpr size_t kDefaultChunkSize = size_t{1} << 20;
std::atomic<size_t> gChunkSize{kDefaultChunkSize};

// The text of an open file in `enc`, decoded into `out` (emptied first; its
// memory is reused). With a scan, the same chunks are also fed to it until it
// has decided, so that detection needs no read of its own.
// `replaced` (may be null) receives the decoder's ReplacedUnits.
void LoadOpen(InFile& f, TCodePageID enc, std::string& out, ContentScan* scan = nullptr,
              uint64_t* replaced = nullptr) {
  if (f.Size() > kMaxTextFileLoadSize) f.TooLarge();
  out.clear();
  TTextChunkDecoder decoder(enc);
  const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(0, f.Size()));
  const uint64_t bound = TTextChunkDecoder::MaxTextSize(enc, size);
  // Where the text can at most grow by half, room for the most is reserved
  // at once (only the pages written are touched), so the text is decoded
  // into one buffer that never moves; otherwise by how much the first chunk
  // grew.
  const bool reserveBound = bound <= size + size / 2 + 64;
  if (reserveBound) ReserveTextBuffer(out, static_cast<size_t>(bound));
  bool estimated = reserveBound;
  f.ForEachChunk(0, 1, kMaxTextFileLoadSize, [&](const unsigned char* p, size_t n) {
    if (scan && !scan->Decided()) scan->Feed(p, n);
    const size_t old = out.size();
    decoder.Feed(p, n, out);
    if (!estimated) {
      estimated = true;
      const double ratio = n ? static_cast<double>(out.size() - old) / static_cast<double>(n) : 1.0;
      ReserveTextBuffer(out, static_cast<size_t>(static_cast<double>(size) * ratio * 1.05) + 64);
    }
    return true;
  });
  decoder.Finish(out);
  if (replaced) *replaced = decoder.ReplacedUnits();
}

std::string LoadOpen(InFile& f, TCodePageID enc) {
  std::string out;
  LoadOpen(f, enc, out);
  return out;
}

// Detection (`detected` receives what DetectOpen with the marker gives) and
// loading in `readAs` (cpAutoDetect: the detected encoding) into `out` in one
// read of the file where it can. With a mark, or with a fixed read encoding,
// the scan sees the chunks the decoder gets. Without a mark, the bytes are
// taken as they are while the scan runs, since that is what UTF-8 without a
// mark and ASCII decode to; only when the scan decides otherwise is the file
// read again, in the encoding found (a guess of UTF-32 settled first);
// `brokenGuess` then tells whether that decoding replaced or left out a unit,
// or, for a guess of UTF-8, whether a sequence decodes to no character.
void DetectAndLoadOpen(InFile& f, TCodePageID readAs, TCodePageID& detected, std::string& out,
                       bool& brokenGuess) {
  brokenGuess = false;
  if (f.Size() > kMaxTextFileLoadSize) f.TooLarge();
  unsigned char head[5];
  size_t got;
  f.Head(head, got);
  if (got == 0) {
    detected = cpASCII;
    LoadOpen(f, readAs == cpAutoDetect ? cpASCII : readAs, out);
    return;
  }
  const TCodePageID mark = MarkEncoding(head, got);
  if (mark >= 0) {
    detected = mark + BOMDetectionMarker;
    LoadOpen(f, readAs == cpAutoDetect ? mark : readAs, out);
    return;
  }
  ContentScan scan;
  if (readAs != cpAutoDetect) {
    LoadOpen(f, readAs, out, &scan);
    detected = SettledGuess(f, scan.Result());
    return;
  }
  out.clear();
  // Taken as it is unless the scan decides otherwise: the text will be as
  // long as the file.
  const auto size = static_cast<size_t>(std::max<int64_t>(0, f.Size()));
  ReserveFilledTextBuffer(out, size, size);
  bool other = false;
  f.ForEachChunk(0, 1, kMaxTextFileLoadSize, [&](const unsigned char* p, size_t n) {
    scan.Feed(p, n);
    // A decided scan has seen a byte above 0x7F, and a broken sequence or
    // telling zero bytes: neither UTF-8 nor ASCII.
    if (scan.Decided()) {
      other = true;
      return false;
    }
    out.append(reinterpret_cast<const char*>(p), n);
    return true;
  });
  detected = SettledGuess(f, scan.Result());
  brokenGuess = detected == cpUTF8 && scan.LossyUTF8();
  if (!other && (detected == cpUTF8 || detected == cpASCII)) return;
  uint64_t replaced = 0;
  LoadOpen(f, detected, out, nullptr, &replaced);
  brokenGuess = replaced > 0;
}

// A file is loaded as it was at its open: what it grows by meanwhile is not
// read, so it never holds more than its size then let expect; nor more than
// AReadAtMost (-1: none) where it is read again. A file whose open found no
// bytes is read to its end, in whole chunks: the system's own files (/proc)
// say they are empty whatever they hold, and a read that fails there must
// still fail; its caller bounds what it holds (TLoadGrowthCheck).
void LimitToOpenSize(InFile& f, int64_t AReadAtMost) {
  int64_t limit = f.Size();
  if (AReadAtMost > 0 && (limit <= 0 || AReadAtMost < limit)) limit = AReadAtMost;
  if (limit > 0) f.LimitTo(limit);
}

// Loading under the cap may still find too little memory; callers then get
// the one error type they handle.
template <class Fn>
auto GuardMemory(const std::string& name, Fn&& load) -> decltype(load()) {
  try {
    return load();
  } catch (const std::bad_alloc&) {
    ThrowFileError(name, "Not enough memory to load file", ENOMEM);
  } catch (const std::length_error&) {
    ThrowFileError(name, "Not enough memory to load file", ENOMEM);
  }
}

}  // namespace

size_t textfiles_detail::ChunkSize() { return gChunkSize.load(std::memory_order_relaxed); }

void textfiles_detail::ThrowFileError(const std::string& name, const char* what, int err) {
  throw ETextFileError(name, std::string(what) + " (" + std::generic_category().message(err) + ")", err);
}

ETextFileError::ETextFileError(const std::string& AFileName, const std::string& AMessage, int AErrorCode)
    : std::runtime_error(AMessage + ": \"" + AFileName + "\""), FFileName(AFileName), FErrorCode(AErrorCode) {}

std::string FileErrorReason(const std::exception& AError) {
  if (const auto* file = dynamic_cast<const ETextFileError*>(&AError); file && file->ErrorCode() != 0)
    return std::generic_category().message(file->ErrorCode());
  if (dynamic_cast<const std::bad_alloc*>(&AError)) return std::generic_category().message(ENOMEM);
  return AError.what();
}

bool InFile::Open(const std::string& name) {
  name_ = name;
  switch (file_.Open(name)) {
    case TReadOnlyFile::TOpen::Ok:
      break;
    case TReadOnlyFile::TOpen::Missing:
    case TReadOnlyFile::TOpen::NotRegular:
      return false;
    case TReadOnlyFile::TOpen::Denied:
      ThrowFileError(name, "Cannot open file", EACCES);
    case TReadOnlyFile::TOpen::IOError:
      ThrowFileError(name, "Cannot open file", errno != 0 ? errno : EIO);
  }
  size_ = file_.Size();
  return true;
}

void InFile::Adopt(TReadOnlyFile&& file, const std::string& name) {
  name_ = name;
  file_ = std::move(file);
  size_ = file_.Size();
}

void InFile::LimitTo(int64_t limit) {
  if (limit >= 0 && limit < size_) {
    size_ = limit;
    cut_ = true;
  }
  limited_ = true;
}

size_t InFile::ReadAt(int64_t offset, void* buf, size_t n) {
  if (limited_) {
    if (offset < 0 || offset >= size_) return 0;
    n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size_ - offset));
  }
  size_t done = 0;
  if (prefixRead_ && offset >= 0 && static_cast<uint64_t>(offset) <= prefix_.size()) {
    done = std::min(n, prefix_.size() - static_cast<size_t>(offset));
    std::memcpy(buf, prefix_.data() + offset, done);
    if (done == n || prefixAtEnd_) return done;
  }
  return done + ReadFromFile(offset + static_cast<int64_t>(done), static_cast<char*>(buf) + done, n - done);
}

void InFile::Head(unsigned char (&head)[5], size_t& got) {
  if (!prefixRead_) {
    // A file of known size: its size plus the byte that finds its end. An
    // unsized one may hold anything: as much as a large file.
    size_t want = !Unsized() && size_ >= 0 && static_cast<uint64_t>(size_) < kPrefixBytes
                      ? static_cast<size_t>(size_) + 1
                      : kPrefixBytes;
    // A limited file ends at its limit: the byte behind it is not read.
    if (limited_ && static_cast<uint64_t>(size_) < want) want = static_cast<size_t>(size_);
    prefix_.resize(want);
    prefix_.resize(ReadFromFile(0, prefix_.data(), want));
    prefixAtEnd_ = prefix_.size() < want || (limited_ && prefix_.size() == static_cast<size_t>(size_));
    prefixRead_ = true;
  }
  std::memset(head, 0, sizeof head);
  got = std::min(sizeof head, prefix_.size());
  std::memcpy(head, prefix_.data(), got);
}

void InFile::TooLarge() const {
  throw ETextFileError(name_, "File too large to load (limit " + std::to_string(kMaxTextFileLoadSize) + " bytes)", 0);
}

void InFile::Grew() const { ThrowFileError(name_, "File grew past the room left for it", EFBIG); }

void InFile::Stopped() const { ThrowFileError(name_, "Cannot read file", ECANCELED); }

size_t InFile::ReadFromFile(int64_t offset, char* p, size_t n) {
  size_t done = 0;
  if (offset < 0) return 0;
  // A short read ends a file of known size where its open found the end
  // (TReadOnlyFile::ReadAt); an unsized one ends only where a read finds
  // nothing, so that every chunk read is whole but the last.
  for (;;) {
    size_t got = 0;
    if (!file_.ReadAt(static_cast<uint64_t>(offset) + done, p + done, n - done, got))
      ThrowFileError(name_, "Cannot read file", errno != 0 ? errno : EIO);
    done += got;
    if (!Unsized() || got == 0 || done == n) return done;
  }
}

std::string LoadTextFromFile(const std::string& AFileName, TCodePageID AEncoding) {
  InFile f;
  if (!f.Open(AFileName)) return {};
  LimitToOpenSize(f, -1);
  return GuardMemory(AFileName, [&] { return LoadOpen(f, AEncoding); });
}

std::string LoadTextFromFileAutoDetect(const std::string& AFileName) {
  TCodePageID encoding;
  bool bom;
  return DetectAndLoadTextFromFile(AFileName, cpAutoDetect, encoding, bom);
}

std::string LoadTextFromFileUnderLinkRule(const std::string& AFileName, TRefusedLink* ARefusedLink) {
  TReadOnlyFile file;
  TSafeWriteReport refused;
  switch (OpenSourceUnderLinkRule(AFileName, file, refused)) {
    case TReadOnlyFile::TOpen::Ok:
      break;
    case TReadOnlyFile::TOpen::Missing:
    case TReadOnlyFile::TOpen::NotRegular:
      return {};
    default:
      if (const TRefusedLink link = refused.RefusedLink(); !link.Empty()) {
        if (ARefusedLink) *ARefusedLink = link;
        throw ETextFileError(AFileName, RefusedLinkReason(link), EPERM);
      }
      ThrowFileError(AFileName, "Cannot open file", errno != 0 ? errno : EIO);
  }
  TCodePageID encoding;
  bool bom;
  std::string text;
  DetectAndLoadTextFromFile(std::move(file), AFileName, cpAutoDetect, encoding, bom, text);
  return text;
}

std::string DetectAndLoadTextFromFile(const std::string& AFileName, TCodePageID AReadEncoding,
                                      TCodePageID& AEncoding, bool& AHasBOM) {
  std::string text;
  DetectAndLoadTextFromFile(AFileName, AReadEncoding, AEncoding, AHasBOM, text);
  return text;
}

namespace {

void DetectAndLoadInFile(InFile& f, const std::string& AFileName, TCodePageID AReadEncoding, TCodePageID& AEncoding,
                         bool& AHasBOM, std::string& AText, bool* ABrokenGuess = nullptr, int64_t AReadAtMost = -1,
                         const TLoadGrowthCheck* AMayGrow = nullptr) {
  LimitToOpenSize(f, AReadAtMost);
  f.AskBeforeGrowing(AMayGrow);
  TCodePageID detected = cpASCII;
  bool brokenGuess = false;
  GuardMemory(AFileName, [&] {
    DetectAndLoadOpen(f, AReadEncoding, detected, AText, brokenGuess);
    return 0;
  });
  if (ABrokenGuess) *ABrokenGuess = brokenGuess;
  AHasBOM = detected > BOMDetectionMarker;
  AEncoding = AHasBOM ? detected - BOMDetectionMarker : detected;
}

}  // namespace

void DetectAndLoadTextFromFile(const std::string& AFileName, TCodePageID AReadEncoding, TCodePageID& AEncoding,
                               bool& AHasBOM, std::string& AText) {
  AEncoding = cpASCII;
  AHasBOM = false;
  AText.clear();
  InFile f;
  if (!f.Open(AFileName)) return;
  DetectAndLoadInFile(f, AFileName, AReadEncoding, AEncoding, AHasBOM, AText);
}

void DetectAndLoadTextFromFile(TReadOnlyFile&& AFile, const std::string& AFileName, TCodePageID AReadEncoding,
                               TCodePageID& AEncoding, bool& AHasBOM, std::string& AText, bool* ABrokenGuess,
                               int64_t AReadAtMost, const TLoadGrowthCheck* AMayGrow) {
  AEncoding = cpASCII;
  AHasBOM = false;
  AText.clear();
  if (ABrokenGuess) *ABrokenGuess = false;
  InFile f;
  f.Adopt(std::move(AFile), AFileName);
  DetectAndLoadInFile(f, AFileName, AReadEncoding, AEncoding, AHasBOM, AText, ABrokenGuess, AReadAtMost, AMayGrow);
}

void TextFilesChunkSizeForTests(size_t ABytes) {
  gChunkSize.store(ABytes ? ABytes : kDefaultChunkSize, std::memory_order_relaxed);
}
