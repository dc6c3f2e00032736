// Internal to the text files unit (KOBTextFiles.h): what its source files
// share. The unit is split by concern:
//   KOBTextFiles.cpp         file access, loading, the chunk size seam
//   KOBTextFilesNames.cpp    names, parsers, selection lists, line breaks
//   KOBTextFilesDetect.cpp   byte order marks, the content scan, the binary test
//   KOBTextFilesDecoder.cpp  bytes of an encoding to text, chunk by chunk
//   KOBTextFilesEncoder.cpp  text to bytes of an encoding, chunk by chunk
//   KOBTextFilesSave.cpp     encoding for a file and saving through SafeFile
// The detection's UTF-8 block check is a kernel of its own
// (KOBTextDetectKernels.h), beside the converters' (KOBTextKernels.h).
//
// Errors: InFile raises ETextFileError for a file that exists but cannot be
// opened or read, for one past kMaxTextFileLoadSize or past the room its
// caller lets it grow to (TLoadGrowthCheck), and for a read that the
// thread's stop check ends (TReadStopCheck, ECANCELED); nothing else here
// raises on its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/platform/ReadOnlyFile.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace textfiles_detail {

// ---------------------------------------------------------------------------
// File access shared by detection, the binary test and loading
// ---------------------------------------------------------------------------

// Bytes read at once from a file and encoded at once for saving (changed only
// by TextFilesChunkSizeForTests).
size_t ChunkSize();

[[noreturn]] void ThrowFileError(const std::string& name, const char* what, int err);

// A regular file opened for reading through TReadOnlyFile. Open() tells a
// missing file (no file of that name, or something that is not a regular
// file) from one that exists but cannot be opened, which raises
// ETextFileError; so does a failed read, which never passes for the end.
class InFile {
 public:
  bool Open(const std::string& name);
  // Takes over a file opened by the caller (its Open gave Ok).
  void Adopt(TReadOnlyFile&& file, const std::string& name);
  // Hands the file back (after Adopt), for a caller that reads on.
  TReadOnlyFile Release() { return std::move(file_); }

  const std::string& Name() const { return name_; }
  int64_t Size() const { return size_; }

  // Makes the file look no longer than `limit` bytes: every read after this
  // stops there. Call right after Open, before the first read.
  void LimitTo(int64_t limit);
  // Whether LimitTo cut the file short: its bytes read do not end where it
  // does.
  bool Cut() const { return cut_; }
  // Whether nothing tells where the file ends: its open found no bytes and
  // no LimitTo came after. The system's own files (/proc) say they are empty
  // whatever they hold and give a page or so per read, so such a file is
  // read in whole chunks until a read finds nothing.
  bool Unsized() const { return !limited_ && size_ == 0; }
  // For an unsized file: `mayRead` (may be null; it outlives the reads) is
  // asked before each chunk with the bytes of the file read by that chunk's
  // end; false raises ETextFileError (EFBIG) before the chunk is read.
  void AskBeforeGrowing(const TLoadGrowthCheck* mayRead) { mayRead_ = mayRead; }

  // Reads up to n bytes at `offset`; fewer only at the end of the file. The
  // bytes Head has read are taken from memory.
  size_t ReadAt(int64_t offset, void* buf, size_t n);

  // The first five bytes, zero-filled when the file is shorter; `got`
  // receives the number of bytes actually there. The first read also takes
  // what follows (a small file whole), for ReadAt.
  void Head(unsigned char (&head)[5], size_t& got);

  // Calls fn(data, size) for consecutive chunks of the file from `start`
  // until the end or until fn returns false. Every chunk but the last holds
  // a multiple of `align` bytes. With a limit >= 0, reading more than `limit`
  // bytes in total raises ETextFileError. Between two chunks the thread's
  // stop check is asked (ReadStopRequested); a stop raises ETextFileError
  // (ECANCELED).
  template <class Fn>
  void ForEachChunk(int64_t start, size_t align, int64_t limit, Fn&& fn) {
    const size_t want = ChunkSize();
    size_t chunk = std::max(align, want - want % align);
    // Small files (the common case in file lists) get a buffer of their own
    // size plus one byte, so that one read also finds the end. An unsized
    // one says nothing of its size: sized by it, it would be read a byte at
    // a time.
    const int64_t remaining = size_ - start;
    if (!Unsized() && remaining >= 0 && static_cast<uint64_t>(remaining) < chunk) {
      const size_t need = static_cast<size_t>(remaining) + 1;
      chunk = std::min(chunk, (need + align - 1) / align * align);
    }
    // A file that Head has read whole needs no buffer of its own.
    if (prefixAtEnd_ && start >= 0 && static_cast<uint64_t>(start) <= prefix_.size() &&
        prefix_.size() - static_cast<size_t>(start) <= chunk) {
      const size_t n = prefix_.size() - static_cast<size_t>(start);
      if (n == 0) return;
      if (limit >= 0 && static_cast<int64_t>(n) > limit) TooLarge();
      if (Unsized()) MayGrowTo(static_cast<uint64_t>(prefix_.size()));
      fn(reinterpret_cast<const unsigned char*>(prefix_.data()) + start, n);
      return;
    }
    std::unique_ptr<unsigned char[]> buf(new unsigned char[chunk]);
    int64_t offset = start;
    for (bool first = true;; first = false) {
      if (!first && ReadStopRequested()) Stopped();
      if (Unsized()) MayGrowTo(static_cast<uint64_t>(offset) + chunk);
      size_t n = ReadAt(offset, buf.get(), chunk);
      if (n == 0) return;
      offset += static_cast<int64_t>(n);
      if (limit >= 0 && offset - start > limit) TooLarge();
      if (!fn(static_cast<const unsigned char*>(buf.get()), n)) return;
      if (n < chunk) return;
    }
  }

  [[noreturn]] void TooLarge() const;

 private:
  // Asks mayRead_ (where given) whether the file may be read to `bytes`.
  void MayGrowTo(uint64_t bytes) const {
    if (mayRead_ && *mayRead_ && !(*mayRead_)(bytes)) Grew();
  }
  [[noreturn]] void Grew() const;
  [[noreturn]] void Stopped() const;

  // Most files in a list are small: Head reads up to this many bytes at
  // once, so that such a file costs one read in all.
  static constexpr size_t kPrefixBytes = size_t{64} << 10;

  // Reads until n bytes or the end of the file (of an unsized file: where a
  // read finds nothing).
  size_t ReadFromFile(int64_t offset, char* p, size_t n);

  std::string prefix_;  // the first bytes of the file, once Head has run
  bool prefixRead_ = false;
  bool prefixAtEnd_ = false;  // prefix_ holds the whole file
  bool limited_ = false;      // LimitTo was called: size_ is the limit
  bool cut_ = false;          // ... and the file is longer

  std::string name_;
  TReadOnlyFile file_;
  int64_t size_ = 0;
  const TLoadGrowthCheck* mayRead_ = nullptr;  // not owned
};

// ---------------------------------------------------------------------------
// Detection
// ---------------------------------------------------------------------------

// The encoding a byte order mark at the start names, or -1.
TCodePageID MarkEncoding(const unsigned char (&head)[5], size_t got);

// Detection without a mark, fed the file chunk by chunk. Counts zero bytes
// by index modulo 4 and keeps the all-ASCII flag until the first byte above
// 0x7F past index 500, and walks the UTF-8 sequences of the whole file,
// noting those that it accepts but that decode to no character.
class ContentScan {
 public:
  void Feed(const unsigned char* p, size_t n) {
    if (!scanStopped_) Scan(p, n);
    if (!walkFailed_) Walk(p, n);
  }

  // True once no further byte can change the result.
  bool Decided() const { return scanStopped_ && (walkFailed_ || ByZeroCounts() >= 0); }

  TCodePageID Result() const {
    TCodePageID byZeros = ByZeroCounts();
    if (byZeros >= 0) return byZeros;
    if (allASCII_) return cpASCII;
    // A sequence cut off by the end of the file is invalid.
    return (walkFailed_ || need_ > 0) ? cpWindowsANSI : cpUTF8;
  }

  // Whether a result of UTF-8 holds a sequence that decodes to no character
  // (an overlong form, an encoded surrogate, a value above U+10FFFF): the
  // walk accepts it, but every conversion loses its bytes, so such a guess
  // counts as binary.
  bool LossyUTF8() const { return lossy_; }

 private:
  TCodePageID ByZeroCounts() const {
    const uint64_t c0 = zeros_[0], c1 = zeros_[1], c2 = zeros_[2], c3 = zeros_[3];
    if (c0 == 0 && c1 > 0 && c2 == 0 && c3 > 0) return cpUTF16LE;
    if (c0 > 0 && c1 == 0 && c2 > 0 && c3 == 0) return cpUTF16BE;
    if (c0 == 0 && c1 > 0 && c2 > 0 && c3 > 0) return cpUTF32LE;
    if (c0 > 0 && c1 > 0 && c2 > 0 && c3 == 0) return cpUTF32BE;
    return -1;
  }

  void Scan(const unsigned char* p, size_t n);
  void Walk(const unsigned char* p, size_t n);
  // One continuation byte of the open sequence; false (the walk failed)
  // when the byte is none.
  bool Continues(unsigned char b);

  uint64_t zeros_[4] = {0, 0, 0, 0};
  uint64_t index_ = 0;
  bool allASCII_ = true;
  bool scanStopped_ = false;
  int need_ = 0;
  unsigned char lead_ = 0;  // the open sequence's lead, until its second byte
  bool walkFailed_ = false;
  bool lossy_ = false;
};

// What a content scan guessed, settled on the whole file: a guess of
// UTF-32 that would lose units is UTF-16 in the byte order whose line
// breaks the text shows (a space only where the other order is no text);
// otherwise the guess stands. Reads the file again only for a guess of
// UTF-32.
TCodePageID SettledGuess(InFile& f, TCodePageID guess);

// Detection on an open file; with the marker, 100000 is added for a mark.
// `lossyUTF8` (may be null) receives whether the file was guessed as UTF-8
// and holds a sequence that decodes to no character (ContentScan::LossyUTF8).
TCodePageID DetectOpen(InFile& f, bool addMarker, const std::atomic<bool>* stop = nullptr,
                       bool* lossyUTF8 = nullptr);

// ---------------------------------------------------------------------------
// Decoding helpers shared by the chunk decoder and the binary test
// ---------------------------------------------------------------------------

// How the bytes of an encoding are turned into text.
enum class Decoding { Raw, UTF8, UTF16LE, UTF16BE, UTF32LE, UTF32BE, UTF7, SingleByte };

inline Decoding DecodingOf(TCodePageID enc) {
  switch (enc) {
    case cpUTF8:
    case cpUTF8BOM: return Decoding::UTF8;
    case cpUTF16LE: return Decoding::UTF16LE;
    case cpUTF16BE: return Decoding::UTF16BE;
    case cpUTF32LE: return Decoding::UTF32LE;
    case cpUTF32BE: return Decoding::UTF32BE;
    case cpUTF7:
    case cpUTF7ANSI: return Decoding::UTF7;
    case cpASCII:
    case cpWindowsANSI:
    case cpWindows1250:
    case cpWindows1251:
    case cpWindows1252:
    case cpWindows1253:
    case cpLatin1:
    case cpLatin2: return Decoding::SingleByte;
    default: return Decoding::Raw;
  }
}

// The byte order mark that loading skips for a decoding (empty: none).
inline std::string_view MarkOf(Decoding d) {
  switch (d) {
    case Decoding::UTF8: return {"\xEF\xBB\xBF", 3};
    case Decoding::UTF16LE: return {"\xFF\xFE", 2};
    case Decoding::UTF16BE: return {"\xFE\xFF", 2};
    case Decoding::UTF32LE: return {"\xFF\xFE\x00\x00", 4};
    case Decoding::UTF32BE: return {"\x00\x00\xFE\xFF", 4};
    case Decoding::UTF7: return {"+/v8-", 5};
    default: return {};
  }
}

inline size_t MarkLength(Decoding d, const unsigned char* head, size_t got) {
  const std::string_view mark = MarkOf(d);
  if (mark.empty() || got < mark.size()) return 0;
  return std::memcmp(head, mark.data(), mark.size()) == 0 ? mark.size() : 0;
}

// The control characters that text may contain: tab, LF, VT, FF, CR, NL
// (U+0015) and SUB (the end-of-file mark of old text files).
constexpr bool IsBinaryControl(char32_t c) {
  return c < 32 && c != 9 && c != 10 && c != 11 && c != 12 && c != 13 && c != 21 && c != 26;
}

inline uint32_t Get16LE(const unsigned char* p) { return p[0] | (uint32_t{p[1]} << 8); }
inline uint32_t Get16BE(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }

inline uint32_t Get32LE(const unsigned char* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint32_t Get32BE(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// One UTF-16 (Size 2) or UTF-32 (Size 4) code unit in the given byte order.
template <size_t Size>
inline uint32_t GetUnit(const unsigned char* p, bool be) {
  if constexpr (Size == 2) return be ? Get16BE(p) : Get16LE(p);
  else return be ? Get32BE(p) : Get32LE(p);
}

inline constexpr char kUTF8BOM[] = "\xEF\xBB\xBF";

// ---------------------------------------------------------------------------
// Encoding kinds shared by the chunk encoder and saving
// ---------------------------------------------------------------------------

// How a text is turned into the bytes of an encoding.
enum class EncodeKind { Raw, UTF8, ASCII, SingleByte, UTF16LE, UTF16BE, UTF32LE, UTF32BE, UTF7 };

inline EncodeKind EncodeKindOf(TCodePageID enc) {
  switch (enc) {
    case cpASCII: return EncodeKind::ASCII;
    case cpWindowsANSI:
    case cpWindows1250:
    case cpWindows1251:
    case cpWindows1252:
    case cpWindows1253:
    case cpLatin1:
    case cpLatin2: return EncodeKind::SingleByte;
    case cpUTF16LE: return EncodeKind::UTF16LE;
    case cpUTF16BE: return EncodeKind::UTF16BE;
    case cpUTF32LE: return EncodeKind::UTF32LE;
    case cpUTF32BE: return EncodeKind::UTF32BE;
    case cpUTF7ANSI:
    case cpUTF7: return EncodeKind::UTF7;
    case cpUTF8:
    case cpUTF8BOM: return EncodeKind::UTF8;
    default: return EncodeKind::Raw;  // raw bytes and the special values
  }
}

}  // namespace textfiles_detail
