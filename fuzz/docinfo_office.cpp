// The document readers other than PDF on outside bytes: DOCX, ODT and EPUB
// (ZIP archives whose metadata entries are read and parsed as mark-up), RTF
// (the header with its \info group) and HTML (the head). The input is one
// file read under each extension and once without extension. Counts are not
// negative, and every text is valid UTF-8 whatever bytes the file holds (a
// head in an encoding that is only detected, XML that is not UTF-8).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fileinfo/document/KOBDocumentInfo.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static fuzz::TInputFile file({"a.docx", "a.odt", "a.epub", "a.rtf", "a.html", "a.doc", "noext"});
  file.Write(AData, ASize);
  for (size_t i = 0; i < file.Count(); ++i) {
    TDocumentInfo doc;
    doc.LoadFromFile(file.Path(i));
    FUZZ_CHECK(doc.PageCount() >= 0 && doc.WordCount() >= 0, "negative count");
    for (const std::string* s : {&doc.MetaApplication(), &doc.MetaAuthor(), &doc.MetaCreated(),
                                 &doc.MetaCreatedWith(), &doc.MetaKeywords(), &doc.MetaModified(),
                                 &doc.MetaPrinted(), &doc.MetaTitle(), &doc.MetaSubject(), &doc.MetaDescription(),
                                 &doc.Language(), &doc.PDFVersion()})
      fuzz::CheckUTF8(*s, "a document text");
  }
  (void)DetectDocumentFormat(file.Path());
  return 0;
}
