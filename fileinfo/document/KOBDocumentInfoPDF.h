// The header version, a page count and the document information of a PDF
// file, without a full PDF parser.
//
// The page count counts page objects ("/Type /Page") in the raw bytes,
// scanned in bounded chunks. The metadata come from the cross-reference data
// at the file's tail (classic tables and compressed cross-reference streams,
// along the chain of earlier sections), the information dictionary, and the
// XMP metadata stream for what is still missing.
//
// Files come from users' folders: nothing throws, and every size the file
// declares is capped before anything is allocated (object numbers, section
// and object texts, inflated streams). A chain of sections that loops back or
// points outside the file ends the walk; an object whose cross-reference
// entry was never filled (one inside an object stream) or is free is not
// read. One object per file and thread.
//
// A reader thread that must end early hands over its stop flag, tested
// between the chunks of the page-count scan: a stopped read is a failure
// with cleared values.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// Chunk size of the page-count scan.
inline constexpr size_t kPDFScanChunk = size_t{1} << 20;

struct TXRefEntry {
  int64_t Offset = 0;
  int32_t Generation = 0;
  // 'n' or 'f' as a table line says, 'x' from a cross-reference stream, 'n'
  // for the cross-reference stream object itself.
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

  // The flag the page-count scan tests between chunks (null: none). Not
  // owned; it must outlive every LoadFromFile that runs while it is set.
  void SetStopFlag(const std::atomic<bool>* AStop) { Stop_ = AStop; }

  int32_t PageCount() const { return PageCount_; }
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
  bool CountPages(TFileBytes& AFile);
  void ReadMeta(TFileBytes& AFile);
  void ReadSections(TFileBytes& AFile, int64_t AFirst);
  // Reads one section; APrev receives its Prev (0 for none).
  void ReadSection(TFileBytes& AFile, int64_t APos, int64_t& APrev);
  void ParseTable(TFileBytes& AFile, const std::string& AText, int64_t& APrev);
  void ParseStream(TFileBytes& AFile, const std::string& AText, int64_t APos, int64_t& APrev);
  void AddEntry(TFileBytes& AFile, int64_t ANumber, int32_t AGeneration, char AKind, int64_t AOffset);
  bool ReadObject(TFileBytes& AFile, int32_t ANumber, std::string& AText);
  void ReadInfo(TFileBytes& AFile);
  void ReadCatalog(TFileBytes& AFile);
  void ReadXMP(TFileBytes& AFile);

  std::string MetaApplication_, MetaAuthor_, MetaCreated_, MetaCreatedWith_, MetaKeywords_, MetaModified_,
      MetaTitle_, MetaSubject_, PDFVersion_;
  int32_t PageCount_ = 0;
  TXRefTable XRef_;
  int32_t InfoObj_ = 0, RootObj_ = 0, MetadataObj_ = 0, PagesObj_ = 0;
  const std::atomic<bool>* Stop_ = nullptr;
};

// Helpers of the reader, open for tests.
namespace pdf_detail {
// Values of a trailer or cross-reference stream dictionary text.
TXRefTrailer ParseDictionary(std::string_view AText);
// A PDF string value as UTF-8: "(literal)" with its escapes, or "<hex>";
// text with a UTF-16BE or UTF-8 mark decoded by it, other bytes as
// PDFDocEncoding.
std::string DecodeStringValue(std::string_view AValue);
// PDFDocEncoding bytes as UTF-8.
std::string PDFDocToUTF8(std::string_view ABytes);
// "D:yyyymmddhhnnss…" as "yyyy-mm-dd hh:nn:ss" (missing parts as 0 digits);
// empty when no digits follow.
std::string PDFDateToText(std::string_view AText);
// zlib data inflated up to AMaxBytes; false for damaged or cut-off data or
// more than AMaxBytes of output.
bool Inflate(std::string_view AData, size_t AMaxBytes, std::string& AOut);
// Page objects in one buffer as the scan counts them, for tests of the rule.
int32_t CountPageObjects(std::string_view ABytes);
}  // namespace pdf_detail
