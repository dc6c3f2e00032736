#include "textengine/zip/KOBZIPObjects.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/CodePages.h"
#include "foundation/platform/ReadOnlyFile.h"

namespace {

// minizip reads the archive through these callbacks from the file opened
// (and checked to be a regular file) here, so that every byte of the archive
// comes through the one read-only file reader. A failed read is remembered:
// an unreadable disk is reported as such, never as a short archive.
//
// minizip reads each header a few bytes at a time (about ninety reads per
// directory entry); a window of the file serves those reads from memory, so
// that walking the central directory reads it in large blocks.
constexpr size_t kWindowSize = 256 * 1024;

struct ArchiveStream {
  TReadOnlyFile* file = nullptr;
  uint64_t pos = 0;
  bool failed = false;
  std::vector<char> window = std::vector<char>(kWindowSize);
  uint64_t windowStart = 0;
  size_t windowFill = 0;

  // Reads up to `n` bytes at the current position; fewer only at the end of
  // the file or after an I/O error (then `failed` is set).
  size_t Read(void* buf, size_t n) {
    char* out = static_cast<char*>(buf);
    size_t done = 0;
    while (done < n) {
      if (pos >= windowStart && pos - windowStart < windowFill) {
        const size_t at = static_cast<size_t>(pos - windowStart);
        const size_t take = std::min(n - done, windowFill - at);
        std::memcpy(out + done, window.data() + at, take);
        done += take;
        pos += take;
        continue;
      }
      size_t got = 0;
      if (n - done >= window.size()) {
        // A large read would only pass through the window.
        if (!file->ReadAt(pos, out + done, n - done, got)) failed = true;
        done += got;
        pos += got;
        break;
      }
      // minizip looks for the end records by stepping backwards from the end
      // of the file: a read just before the window takes the window that
      // ends where this one starts, so that no byte is read twice.
      const uint64_t start = pos < windowStart && windowStart - pos < window.size()
                                 ? (windowStart > window.size() ? windowStart - window.size() : 0)
                                 : pos;
      windowStart = start;
      windowFill = 0;
      // Nothing is asked for past the end the file had when it was opened.
      const uint64_t size = file->Size() > 0 ? static_cast<uint64_t>(file->Size()) : 0;
      if (start >= size) break;
      const size_t ask = static_cast<size_t>(std::min<uint64_t>(window.size(), size - start));
      if (!file->ReadAt(start, window.data(), ask, got)) {
        failed = true;
        break;
      }
      windowFill = got;
      if (got == 0) break;  // the end of the file
    }
    return done;
  }
};

voidpf ZCALLBACK StreamOpen(voidpf, const void* stream, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  return const_cast<void*>(stream);
}

uLong ZCALLBACK StreamRead(voidpf, voidpf stream, void* buf, uLong size) {
  return static_cast<uLong>(static_cast<ArchiveStream*>(stream)->Read(buf, size));
}

uLong ZCALLBACK StreamWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK StreamTell(voidpf, voidpf stream) { return static_cast<ArchiveStream*>(stream)->pos; }

long ZCALLBACK StreamSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<ArchiveStream*>(stream);
  int64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = static_cast<int64_t>(s->pos); break;
    case ZLIB_FILEFUNC_SEEK_END: base = s->file->Size(); break;
    default: return -1;
  }
  // minizip moves back by passing a wrapped-around unsigned offset, as
  // fseeko would read it: the offset is taken as signed. A position before
  // the start, or beyond any file, is refused.
  const int64_t delta = static_cast<int64_t>(offset);
  if (delta < 0 ? base + delta < 0 : delta > std::numeric_limits<int64_t>::max() - base) return -1;
  s->pos = static_cast<uint64_t>(base + delta);
  return 0;
}

int ZCALLBACK StreamClose(voidpf, voidpf) { return 0; }

int ZCALLBACK StreamError(voidpf, voidpf stream) { return static_cast<ArchiveStream*>(stream)->failed ? 1 : 0; }

struct ArchiveCloser {
  unzFile uf;
  ~ArchiveCloser() { unzClose(uf); }
};

bool HasHighByte(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

constexpr uint32_t kMethodStored = 0;
constexpr uint32_t kMethodDeflated = 8;
constexpr uint32_t kFlagEncrypted = 1;
constexpr uint32_t kFlagUTF8Name = 1u << 11;
// Entry names are at most 65535 bytes (a 16-bit field).
constexpr size_t kMaxNameLength = 65535;
constexpr size_t kMaxExtraLength = 65535;
constexpr size_t kReadChunk = 64 * 1024;
constexpr uint64_t kZip64Marker = 0xFFFFFFFF;
// First reservation for the entry's bytes; the declared size alone is not
// trusted for more.
constexpr uint64_t kInitialReserve = 1024 * 1024;

uint64_t ReadLE(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// The ZIP64 extra field (id 1) of a central directory entry holds the real
// sizes of those fields that are set to 0xFFFFFFFF, in the order
// uncompressed, compressed. The minizip of this platform compares these
// fields with an all-ones unsigned long, which never matches on 64-bit Linux,
// so it leaves the markers in place; they are resolved here. Returns false
// when a marked size has no value in the extra field.
bool ResolveZip64Sizes(const std::vector<char>& extra, uint64_t& compressed, uint64_t& uncompressed) {
  const bool needU = uncompressed == kZip64Marker;
  const bool needC = compressed == kZip64Marker;
  if (!needU && !needC) return true;
  size_t pos = 0;
  while (pos + 4 <= extra.size()) {
    const uint64_t id = ReadLE(&extra[pos], 2);
    const size_t size = static_cast<size_t>(ReadLE(&extra[pos + 2], 2));
    pos += 4;
    if (size > extra.size() - pos) break;
    if (id == 1) {
      size_t need = (needU ? 8 : 0) + (needC ? 8 : 0);
      if (size < need) return false;
      size_t p = pos;
      if (needU) {
        uncompressed = ReadLE(&extra[p], 8);
        p += 8;
      }
      if (needC) compressed = ReadLE(&extra[p], 8);
      return true;
    }
    pos += size;
  }
  return false;
}

struct Inflater {
  z_stream zs{};
  bool live = false;
  bool Init() {
    live = inflateInit2(&zs, -MAX_WBITS) == Z_OK;  // raw deflate, as ZIP stores it
    return live;
  }
  ~Inflater() {
    if (live) inflateEnd(&zs);
  }
};

}  // namespace

TZipFileExtractor::TZipFileExtractor(std::string AArchiveFileName) : ArchiveFileName(std::move(AArchiveFileName)) {}

TZipFileExtractor::~TZipFileExtractor() { ExtractedText.clear(); }

std::string TZipFileExtractor::ExtractToString(const std::string& AEntryName) {
  ExtractedText.clear();
  try {
    FLastResult = Extract(AEntryName);
  } catch (...) {
    // Out of memory below the cap or any other surprise: a reader thread
    // must get a failure, never an exception.
    FLastResult = zerArchiveError;
  }
  std::string result;
  if (FLastResult == zerOK) result.swap(ExtractedText);
  ExtractedText.clear();
  ExtractedText.shrink_to_fit();
  return result;
}

TZipExtractResult TZipFileExtractor::Extract(const std::string& AEntryName) {
  // Missing, not a regular file (a FIFO would block the reader thread, a
  // device would be read without end), denied or unreadable: all the same
  // failure to open the archive.
  TReadOnlyFile file;
  if (file.Open(ArchiveFileName) != TReadOnlyFile::TOpen::Ok) return zerArchiveError;
  ArchiveStream stream{&file};
  zlib_filefunc64_def funcs{};
  funcs.zopen64_file = StreamOpen;
  funcs.zread_file = StreamRead;
  funcs.zwrite_file = StreamWrite;
  funcs.ztell64_file = StreamTell;
  funcs.zseek64_file = StreamSeek;
  funcs.zclose_file = StreamClose;
  funcs.zerror_file = StreamError;
  unzFile uf = unzOpen2_64(&stream, &funcs);
  if (uf == nullptr) return zerArchiveError;
  ArchiveCloser closer{uf};
  // Whatever minizip made of a failed read (a damaged header, the end of
  // the list), the archive could not be read.
  auto fail = [&](TZipExtractResult r) { return stream.failed ? zerArchiveError : r; };

  unz_global_info64 global;
  if (unzGetGlobalInfo64(uf, &global) != UNZ_OK) return zerArchiveError;
  if (global.number_entry == 0) return fail(zerEntryNotFound);

  // One walk over the central directory: an exact match of the bytes ends
  // it; otherwise the first entry of the best kind of match is remembered
  // for the end: the bytes ignoring ASCII case, then the code page 437
  // decoding of an unflagged name exactly, then ignoring ASCII case. Bytes
  // come first, so unflagged names that are really UTF-8 (some archivers
  // write them so) are found as before.
  enum Match { kBytesFolded, kCP437Exact, kCP437Folded, kNone };
  std::vector<char> nameBuf(kMaxNameLength + 1);
  unz_file_info64 info;
  Match best = kNone;
  unz64_file_pos bestPos{};
  bool found = false;
  int rc = unzGoToFirstFile(uf);
  while (rc == UNZ_OK) {
    if (unzGetCurrentFileInfo64(uf, &info, nameBuf.data(), nameBuf.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
      return zerArchiveError;
    const std::string name(nameBuf.data(), std::min<size_t>(info.size_filename, kMaxNameLength));
    if (name == AEntryName) {
      found = true;
      break;
    }
    Match match = kNone;
    if (AsciiSameTextIgnoreCase(name, AEntryName)) {
      match = kBytesFolded;
    } else if (best > kCP437Exact && !(info.flag & kFlagUTF8Name) && HasHighByte(name)) {
      const std::string decoded = CodePage437ToUTF8(name);
      if (decoded == AEntryName)
        match = kCP437Exact;
      else if (AsciiSameTextIgnoreCase(decoded, AEntryName))
        match = kCP437Folded;
    }
    if (match < best) {
      if (unzGetFilePos64(uf, &bestPos) != UNZ_OK) return zerArchiveError;
      best = match;
    }
    rc = unzGoToNextFile(uf);
  }
  if (!found) {
    // A walk that ends on a damaged header has still seen every entry before
    // it; the best match among those is used, otherwise the archive is
    // reported as damaged.
    if (best != kNone) {
      if (unzGoToFilePos64(uf, &bestPos) != UNZ_OK) return zerArchiveError;
    } else {
      return rc == UNZ_END_OF_LIST_OF_FILE ? fail(zerEntryNotFound) : zerArchiveError;
    }
  }
  std::vector<char> extra(kMaxExtraLength);
  if (unzGetCurrentFileInfo64(uf, &info, nullptr, 0, extra.data(), extra.size(), nullptr, 0) != UNZ_OK)
    return zerArchiveError;
  extra.resize(std::min<size_t>(info.size_file_extra, kMaxExtraLength));
  uint64_t compressedSize = info.compressed_size;
  uint64_t uncompressedSize = info.uncompressed_size;
  if (!ResolveZip64Sizes(extra, compressedSize, uncompressedSize)) return zerArchiveError;

  if (info.flag & kFlagEncrypted) return zerEncrypted;
  if (info.compression_method != kMethodStored && info.compression_method != kMethodDeflated) return zerUnsupported;
  if (uncompressedSize > FMaxEntrySize) return zerEntryTooLarge;

  // minizip checks the local header and tells where the data starts; the
  // data is read and inflated here, which keeps the cap, the size and the CRC
  // under our control whatever the headers claim (minizip's own reading also
  // trusts the unresolved ZIP64 markers).
  int method = 0, level = 0;
  if (unzOpenCurrentFile2(uf, &method, &level, 1) != UNZ_OK) return zerArchiveError;
  uint64_t dataPos = unzGetCurrentFileZStreamPos64(uf);
  unzCloseCurrentFile(uf);

  Inflater inflater;
  const bool deflated = info.compression_method == kMethodDeflated;
  if (deflated && !inflater.Init()) return zerArchiveError;
  const uint64_t limit = std::min(uncompressedSize, FMaxEntrySize);
  ExtractedText.reserve(static_cast<size_t>(std::min<uint64_t>(uncompressedSize, kInitialReserve)));
  uLong crc = crc32(0L, Z_NULL, 0);
  TZipExtractResult overflow = zerOK;
  // Appends inflated bytes unless they pass the declared size or the cap.
  auto take = [&](const unsigned char* p, size_t n) {
    if (ExtractedText.size() + n > limit) {
      overflow = ExtractedText.size() + n > FMaxEntrySize ? zerEntryTooLarge : zerDataError;
      return false;
    }
    ExtractedText.append(reinterpret_cast<const char*>(p), n);
    crc = crc32(crc, p, static_cast<uInt>(n));
    return true;
  };

  std::vector<unsigned char> in(kReadChunk), out(kReadChunk);
  uint64_t remaining = compressedSize;
  bool streamEnded = !deflated;
  while (remaining > 0 && !(deflated && streamEnded)) {
    const size_t ask = static_cast<size_t>(std::min<uint64_t>(remaining, in.size()));
    size_t n = 0;
    if (!file.ReadAt(dataPos, in.data(), ask, n)) return zerArchiveError;  // unreadable, not cut off
    if (n == 0) return zerDataError;  // cut off before its compressed size
    remaining -= n;
    dataPos += n;
    if (!deflated) {
      if (!take(in.data(), n)) return overflow;
      continue;
    }
    z_stream& zs = inflater.zs;
    zs.next_in = in.data();
    zs.avail_in = static_cast<uInt>(n);
    do {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      const int ret = inflate(&zs, Z_NO_FLUSH);
      if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) return zerDataError;
      if (!take(out.data(), out.size() - zs.avail_out)) return overflow;
      if (ret == Z_STREAM_END) {
        streamEnded = true;
        break;
      }
      if (ret == Z_BUF_ERROR) break;  // no progress possible: more input needed
    } while (zs.avail_in > 0 || zs.avail_out == 0);
  }
  if (!streamEnded) return zerDataError;
  if (ExtractedText.size() != uncompressedSize) return zerDataError;
  if (crc != info.crc) return zerCRCError;
  return zerOK;
}
