// KOBZIPObjects: reads one named entry of a ZIP archive into memory (the
// document readers take the metadata of DOCX, ODT and EPUB files this way).
//
// The archive format (local headers, central directory, ZIP64, stored and
// deflated entries) is left to minizip; this unit drives it for one entry.
// Archives come from users' folders and are read on reader threads, so
// nothing here throws: a failure gives an empty result and LastResult()
// tells why. The archive is read through TReadOnlyFile; a read that fails
// anywhere in it (a failing disk) gives zerArchiveError, never a cut-off
// archive or a missing entry.
#pragma once

#include <cstdint>
#include <string>

// Largest inflated size of one entry that is read. Metadata entries are a few
// kilobytes; the cap stops an entry that claims or inflates to gigabytes
// (a "zip bomb") before it takes the memory.
inline constexpr uint64_t kZipEntrySizeCap = 32ull * 1024 * 1024;

enum TZipExtractResult : int32_t {
  zerOK = 0,              // the entry was read (it may be empty)
  zerEntryNotFound = 1,   // the archive is fine but holds no such entry
  zerArchiveError = 2,    // missing, denied, not a regular file, damaged, or an I/O error
  zerEntryTooLarge = 3,   // declared or inflated size above the cap
  zerEncrypted = 4,       // the entry is encrypted (no passwords are asked for)
  zerCRCError = 5,        // the inflated bytes do not match the stored CRC-32
  zerUnsupported = 6,     // a compression method other than stored or deflated
  zerDataError = 7,       // the compressed data is damaged or cut off
};

class TZipFileExtractor {
 public:
  explicit TZipFileExtractor(std::string AArchiveFileName);
  virtual ~TZipFileExtractor();

  TZipFileExtractor(const TZipFileExtractor&) = delete;
  TZipFileExtractor& operator=(const TZipFileExtractor&) = delete;

  // The bytes of the entry, unchanged. The name is matched exactly first,
  // then ignoring ASCII letter case; an entry name not flagged as UTF-8 is in
  // code page 437, and when no name matches by its bytes, its UTF-8 decoding
  // is compared the same two ways. The first entry of the central directory
  // that matches in the best way wins. Empty when the entry is missing or
  // cannot be read (see LastResult / LastFailed).
  std::string ExtractToString(const std::string& AEntryName);

  // Outcome of the last ExtractToString.
  TZipExtractResult LastResult() const { return FLastResult; }
  // True for every outcome but a read entry and a missing entry.
  bool LastFailed() const { return FLastResult != zerOK && FLastResult != zerEntryNotFound; }

  uint64_t MaxEntrySize() const { return FMaxEntrySize; }
  void SetMaxEntrySize(uint64_t AValue) { FMaxEntrySize = AValue; }

  std::string ArchiveFileName;
  // The entry's bytes while an extraction is under way; empty otherwise.
  std::string ExtractedText;

 private:
  TZipExtractResult Extract(const std::string& AEntryName);

  uint64_t FMaxEntrySize = kZipEntrySizeCap;
  TZipExtractResult FLastResult = zerOK;
};
