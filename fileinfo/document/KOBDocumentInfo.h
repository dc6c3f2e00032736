// The metadata of one document file (title, author, subject, keywords,
// description, dates, producing application, language, counts, editing
// time, revision, PDF version) from RTF, PDF, DOCX, ODT, EPUB and HTML.
//
// LoadFromFile picks a reader by the file's extension and, when that gives
// nothing, by the file's first bytes (PDF and RTF only). Texts are UTF-8;
// dates stay as the file writes them (ISO text of DOCX and ODT, the PDF date
// as "yyyy-mm-dd hh:nn:ss", the RTF time control words).
//
// Only regular files are read. Nothing throws: a missing file, one that is
// not a regular file, cannot be read or is damaged gives False. HTML and RTF
// are read from a bounded head of the file (the HTML head, the RTF header
// with its \info group); ZIP metadata entries above kDocumentMetaEntryCap
// are not read.
// One object per file and thread. A reader thread that must end early hands
// over its stop flag, which the one whole-file scan (the PDF page count)
// tests between chunks: a stopped read is a failure with cleared values.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class TFileBytes;

enum TDocumentInfoFormat : int32_t {
  difUnknow = 0,
  difPDF = 1,
  difRTF = 2,
  difDOCX = 3,
  difODT = 4,
  difDOC = 5,
  difHTML = 6,
  difEPUB = 7,
};

// Bytes of an HTML file read for its head, and of an RTF file for its
// header: metadata sit at the start, and a reader thread must not load a
// multi-gigabyte file to find them.
inline constexpr size_t kDocumentHTMLHeadBytes = size_t{1} << 20;
inline constexpr size_t kDocumentRTFHeaderBytes = size_t{4} << 20;
// Largest inflated metadata entry of a ZIP-based document (DOCX core.xml and
// app.xml, ODT meta.xml, EPUB container and package) that is parsed; a
// larger one is not read. Real ones are a few kilobytes (a large book's
// package some hundreds); the document model holds a few hundred bytes per
// element, so ten megabytes of nested elements would take a gigabyte and
// seconds to parse for values that sit in a few of them.
inline constexpr uint64_t kDocumentMetaEntryCap = uint64_t{2} << 20;

class TDocumentInfo {
 public:
  explicit TDocumentInfo(const std::string& AFileName = {});

  // Clears, then reads the file. The format of the reader that succeeded is
  // kept in Format (difDOC for a .doc file, which is not read).
  bool LoadFromFile(const std::string& AFileName);
  void Clear();
  // The flag tested while a file is read (null: none). Not owned; it must
  // outlive every LoadFromFile that runs while it is set.
  void SetStopFlag(const std::atomic<bool>* AStop) { Stop_ = AStop; }

  const std::string& FileName() const { return FileName_; }
  TDocumentInfoFormat Format() const { return Format_; }
  const std::string& MetaApplication() const { return MetaApplication_; }
  const std::string& MetaAuthor() const { return MetaAuthor_; }
  const std::string& MetaCreated() const { return MetaCreated_; }
  const std::string& MetaCreatedWith() const { return MetaCreatedWith_; }
  const std::string& MetaKeywords() const { return MetaKeywords_; }
  const std::string& MetaModified() const { return MetaModified_; }
  const std::string& MetaPrinted() const { return MetaPrinted_; }
  const std::string& MetaTitle() const { return MetaTitle_; }
  const std::string& MetaSubject() const { return MetaSubject_; }
  const std::string& MetaDescription() const { return MetaDescription_; }
  const std::string& Language() const { return Language_; }
  int32_t PageCount() const { return PageCount_; }
  int32_t ParagraphCount() const { return ParagraphCount_; }
  int32_t WordCount() const { return WordCount_; }
  int32_t CharCountWithSpaces() const { return CharCountWithSpaces_; }
  int32_t CharCountWithoutSpaces() const { return CharCountWithoutSpaces_; }
  // Seconds.
  int32_t EditingTime() const { return EditingTime_; }
  int32_t Revision() const { return Revision_; }
  const std::string& PDFVersion() const { return PDFVersion_; }

  int32_t Tag = 0;

 private:
  bool RunReader(TDocumentInfoFormat AFormat, TFileBytes& AFile);
  bool ReadRTF(TFileBytes& AFile);
  bool ReadPDF();
  bool ReadDOCX();
  bool ReadODT();
  bool ReadEPUB();
  bool ReadHTML(TFileBytes& AFile);

  std::string FileName_, MetaApplication_, MetaAuthor_, MetaCreated_, MetaCreatedWith_, MetaKeywords_,
      MetaModified_, MetaPrinted_, MetaTitle_, MetaSubject_, MetaDescription_, Language_, PDFVersion_;
  TDocumentInfoFormat Format_ = difUnknow;
  int32_t PageCount_ = 0, ParagraphCount_ = 0, WordCount_ = 0, CharCountWithSpaces_ = 0,
          CharCountWithoutSpaces_ = 0, EditingTime_ = 0, Revision_ = 0;
  const std::atomic<bool>* Stop_ = nullptr;
};

// The format the first bytes announce: "%PDF" gives difPDF, "{\rtf" difRTF;
// difUnknow for anything else, a file shorter than 10 bytes, or one that
// cannot be read.
TDocumentInfoFormat DetectDocumentFormat(const std::string& AFileName);

// The text of a file's first AMaxBytes bytes (all of a shorter file) as
// UTF-8, its encoding detected on those bytes as for a whole file. A
// character cut by the limit is left out. Empty when nothing can be read.
std::string ReadTextHead(TFileBytes& AFile, size_t AMaxBytes);
