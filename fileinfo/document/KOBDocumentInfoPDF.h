// The header version, a page count and the document information of a PDF
// file, without a full PDF parser.
//
// The reader follows the cross-reference data from the file's tail (classic
// tables and cross-reference streams, along the chain of earlier sections;
// the newest section wins), and reads objects from their file positions or
// from compressed object streams (each inflated once per file and kept). The
// page count is the page tree's /Count from the newest trailer's catalogue;
// when that is missing or impossible, the leaves of the page tree are
// counted; when the catalogue cannot be reached (no trailer, a damaged
// table), the file is scanned once for its objects and the table rebuilt;
// only when all of that fails is the count the number of "/Type /Page" in the
// raw bytes. The information comes from the newest trailer's /Info
// (references resolved), and what is still empty from the XMP metadata
// stream. Strings of an encrypted file are decrypted when the empty user
// password opens it, and left empty otherwise (those under the Identity
// crypt filter are plain either way).
//
// Files come from users' folders: nothing throws, and every size the file
// declares is capped before anything is allocated (object numbers, section
// and object texts, object streams and their object counts, inflated
// streams, the bytes inflated per file). Chains of sections, of references
// and the page tree are walked without recursion and with a set of what was
// visited. An object whose cross-reference entry is free or missing is not
// read. One object per file and thread.
//
// A reader thread that must end early hands over its stop flag, tested
// between the chunks of a whole-file scan and the steps of the page-tree
// walk: a stopped read is a failure with cleared values.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fileinfo/document/PDFObjects.h"
#include "fileinfo/document/PDFSecurity.h"
#include "foundation/basic/KOBBasic.h"

class TFileBytes;

// Highest object number kept in the cross-reference table (about 16 bytes
// each): real files stay far below it; a corrupt number would otherwise grow
// the table to its size.
inline constexpr int32_t kPDFMaxObjectNumber = 2'000'000;
// Most bytes read of one cross-reference section, and of one object.
inline constexpr size_t kPDFMaxSectionBytes = size_t{16} << 20;
inline constexpr size_t kPDFMaxObjectBytes = size_t{4} << 20;
// Most bytes a stream inflates to (a deflate bomb stops here).
inline constexpr size_t kPDFMaxInflatedBytes = size_t{32} << 20;
// Most sections followed along the chain of earlier sections.
inline constexpr int kPDFMaxSections = 4096;
// Chunk size of the whole-file scan (raw page count, rebuilding the table).
inline constexpr size_t kPDFScanChunk = size_t{1} << 20;
// Most bytes of one stream read from the file (before inflating).
inline constexpr size_t kPDFMaxStreamBytes = size_t{16} << 20;
// Most objects one object stream may declare; real ones hold a few hundred.
inline constexpr int64_t kPDFMaxObjectsPerStream = 100'000;
// Most bytes inflated per file in all (object streams read again after the
// cache dropped them count again), and most inflated bytes kept in the cache.
inline constexpr size_t kPDFMaxInflatedPerFile = size_t{256} << 20;
inline constexpr size_t kPDFMaxCachedBytes = size_t{64} << 20;
// Bytes read from the file per load, for the sections of the cross-reference
// chain and, apart, for objects and streams: a fixed part plus a multiple of
// the file's size each. Both are read from positions the file names, so a
// hostile file could name the same large range again and again; the budgets
// keep the work linear in the file's size (real files read a small part of
// it once).
inline constexpr uint64_t kPDFSectionBudgetFixed = uint64_t{16} << 20;
inline constexpr uint64_t kPDFSectionBudgetFactor = 4;
inline constexpr uint64_t kPDFReadBudgetFixed = uint64_t{64} << 20;
inline constexpr uint64_t kPDFReadBudgetFactor = 16;
// Most references followed from one value to the object it names.
inline constexpr int kPDFMaxReferenceChain = 32;

struct TXRefEntry {
  int64_t Offset = 0;
  int32_t Generation = 0;
  // 'n' or 'f' as a table line says, 'x' from a cross-reference stream, 'n'
  // for the cross-reference stream object itself, 'c' for an object inside
  // an object stream (Offset is then the stream's object number and
  // Generation the object's index in it).
  char Kind = 0;
  bool Used = false;
};
using TXRefTable = std::vector<TXRefEntry>;

struct TXRefTrailer {
  int64_t Prev = 0;
  int32_t Info = 0, Size = 0, Length = 0, Root = 0, Columns = 0, Predictor = 0;
  TIntArray W, Index;
};

class TDocumentInfoPDF {
 public:
  explicit TDocumentInfoPDF(const std::string& AFileName = {}, bool AReadOutMetaInfo = true);

  void Clear();
  // True for every regular file whose bytes could be scanned, also when no
  // metadata were found; False for a missing file, one that is not a regular
  // file, or a read error.
  bool LoadFromFile(const std::string& AFileName);

  // The flag the whole-file scan tests between chunks and the page-tree walk
  // between steps (null: none). Not owned; it must outlive every
  // LoadFromFile that runs while it is set.
  void SetStopFlag(const std::atomic<bool>* AStop) { Stop_ = AStop; }

  int32_t PageCount() const { return PageCount_; }
  // Whether PageCount is the raw count of page objects in the bytes, the
  // last resort when no page tree was found; false when it came from the
  // page tree (or nothing was read).
  bool PageCountIsRaw() const { return PageCountIsRaw_; }
  const std::string& MetaApplication() const { return MetaApplication_; }
  const std::string& MetaAuthor() const { return MetaAuthor_; }
  const std::string& MetaCreated() const { return MetaCreated_; }
  const std::string& MetaCreatedWith() const { return MetaCreatedWith_; }
  const std::string& MetaKeywords() const { return MetaKeywords_; }
  const std::string& MetaModified() const { return MetaModified_; }
  const std::string& MetaTitle() const { return MetaTitle_; }
  const std::string& MetaSubject() const { return MetaSubject_; }
  const std::string& PDFVersion() const { return PDFVersion_; }
  TDateTime MetaCreatedAsDateTime() const { return ParseISODateTime(MetaCreated_); }
  TDateTime MetaModifiedAsDateTime() const { return ParseISODateTime(MetaModified_); }

  int32_t Tag = 0;
  bool ReadOutMetaInfo = true;

 private:
  // An object read from the file: its value, and for a stream where its
  // data begin.
  struct TFetched {
    pdf_detail::TPDFObject Value;
    int64_t Number = 0, Generation = 0;
    bool IsStream = false;
    bool Compressed = false;  // taken from an object stream
    uint64_t DataPos = 0;
  };
  struct TObjectStream {
    std::string Data;
    std::vector<std::pair<int64_t, size_t>> Objects;  // number, offset in Data
  };

  // False when stopped or on an I/O error of a whole-file scan.
  bool ReadStructure(TFileBytes& AFile);
  // Makes the raw page count and rebuilds the table from the objects found;
  // false when stopped or on an I/O error.
  bool ScanFile(TFileBytes& AFile);
  void ReadSections(TFileBytes& AFile, int64_t AFirst);
  // Reads one section; APrev receives its Prev (0 for none).
  void ReadSection(TFileBytes& AFile, int64_t APos, int64_t& APrev, bool AHybrid = false);
  void ParseTable(TFileBytes& AFile, const std::string& AText, int64_t& APrev);
  void ParseStream(TFileBytes& AFile, const std::string& AText, int64_t APos, int64_t& APrev, bool AHybrid);
  void KeepTrailer(std::string_view ADictText);
  void AddEntry(TFileBytes& AFile, int64_t ANumber, int32_t AGeneration, char AKind, int64_t AOffset,
                bool AOverFree = false);
  bool Fetch(TFileBytes& AFile, int64_t ANumber, TFetched& AOut);
  bool FetchAt(TFileBytes& AFile, uint64_t AOffset, int64_t ANumber, TFetched& AOut);
  const TObjectStream* ObjectStream(TFileBytes& AFile, int64_t ANumber);
  bool StreamData(TFileBytes& AFile, const TFetched& AStream, size_t AMaxBytes, std::string& AOut);
  // Follows references from AValue; ANumber and AGeneration become those of
  // the object that holds the final value (for decrypting its strings).
  bool Resolve(TFileBytes& AFile, pdf_detail::TPDFObject& AValue, int64_t& ANumber, int64_t& AGeneration,
               bool& ACompressed);
  void SetUpSecurity(TFileBytes& AFile);
  // The catalogue's page count (its /Count, else the leaves of its page
  // tree); -1 when the catalogue or its page tree cannot be read.
  int64_t PagesFromCatalog(TFileBytes& AFile);
  void ReadInfo(TFileBytes& AFile);
  void ReadXMP(TFileBytes& AFile);
  bool Stopped() const { return Stop_ != nullptr && Stop_->load(std::memory_order_relaxed); }
  bool OverBudget(const TFileBytes& AFile) const;

  std::string MetaApplication_, MetaAuthor_, MetaCreated_, MetaCreatedWith_, MetaKeywords_, MetaModified_,
      MetaTitle_, MetaSubject_, PDFVersion_;
  int32_t PageCount_ = 0;
  int64_t RawPageCount_ = -1;  // the raw count, once a scan made it
  bool PageCountIsRaw_ = false;
  TXRefTable XRef_;
  int32_t InfoObj_ = 0, RootObj_ = 0, MetadataObj_ = 0, PagesObj_ = 0;
  // The newest trailer (or cross-reference stream dictionary).
  pdf_detail::TPDFObject Trailer_;
  std::map<int64_t, TObjectStream> ObjectStreams_;
  std::set<int64_t> LoadingStreams_;  // object streams being read (a guard against cycles)
  size_t CachedBytes_ = 0, InflatedBytes_ = 0;
  uint64_t SectionBytes_ = 0;  // bytes read for cross-reference sections
  bool Encrypted_ = false;
  pdf_detail::TPDFSecurity Security_;
  const std::atomic<bool>* Stop_ = nullptr;
};

// Helpers of the reader, open for tests.
namespace pdf_detail {
// Values of a trailer or cross-reference stream dictionary text.
TXRefTrailer ParseDictionary(std::string_view AText);
// A PDF string value as UTF-8: "(literal)" with its escapes, or "<hex>";
// text with a UTF-16 (either byte order) or UTF-8 mark decoded by it, other
// bytes as PDFDocEncoding. No NUL byte is kept.
std::string DecodeStringValue(std::string_view AValue);
// The bytes of a string object as UTF-8 text, by the same rules.
std::string TextOfString(std::string_view ABytes);
// PDFDocEncoding bytes as UTF-8.
std::string PDFDocToUTF8(std::string_view ABytes);
// "D:yyyymmddhhnnss…" as "yyyy-mm-dd hh:nn:ss" (missing parts as 0 digits);
// empty when no digits follow.
std::string PDFDateToText(std::string_view AText);
// zlib data inflated up to AMaxBytes. Data that end before the compressed
// stream does (cut off, or ended by a sync flush without a final block), or
// that hold garbage after good data, give what was inflated; false when that
// is nothing, for damaged data, or for more than AMaxBytes of output.
bool Inflate(std::string_view AData, size_t AMaxBytes, std::string& AOut);
// Undoes the PNG predictors of data decoded with /Predictor 10 to 15: each
// row of `columns` bytes is preceded by its filter byte (0 None, 1 Sub, 2 Up,
// 3 Average, 4 Paeth; one byte per pixel). Rows are replaced by their plain
// bytes; false for an unknown filter.
bool UndoPNGPredictor(std::string& AData, size_t AColumns);
// Page objects in one buffer as the scan counts them, for tests of the rule.
int32_t CountPageObjects(std::string_view ABytes);
}  // namespace pdf_detail
