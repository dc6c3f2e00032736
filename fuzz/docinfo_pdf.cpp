// The PDF reader on outside bytes: the page count, the cross-reference
// sections and streams, the information dictionary and the XMP metadata,
// through the document reader and the PDF reader itself (with and without
// metadata).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fileinfo/document/KOBDocumentInfo.h"
#include "fileinfo/document/KOBDocumentInfoPDF.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static fuzz::TInputFile file({"a.pdf", "noext"});
  file.Write(AData, ASize);
  TDocumentInfo doc;
  doc.LoadFromFile(file.Path(0));
  doc.LoadFromFile(file.Path(1));
  TDocumentInfoPDF pdf;
  FUZZ_CHECK(pdf.LoadFromFile(file.Path()), "a readable regular file was not scanned");
  FUZZ_CHECK(pdf.PageCount() >= 0, "negative page count");
  (void)pdf.MetaCreatedAsDateTime();
  (void)pdf.MetaModifiedAsDateTime();
  TDocumentInfoPDF pagesOnly({}, false);
  pagesOnly.LoadFromFile(file.Path());
  FUZZ_CHECK(pagesOnly.PageCount() == pdf.PageCount(), "the page count depends on reading the metadata");
  // The string and date helpers on the raw bytes.
  const std::string_view bytes(reinterpret_cast<const char*>(AData), ASize);
  (void)pdf_detail::DecodeStringValue(bytes);
  (void)pdf_detail::PDFDateToText(bytes);
  (void)pdf_detail::ParseDictionary(bytes);
  // The raw count of page objects on one buffer. It is no check of the
  // reader's count: that is the catalogue's page tree wherever there is one
  // (an update that drops a page, or any other /Count, differs from the
  // objects in the bytes), and inputs stay below one chunk of the scan,
  // whose borders the unit tests pin.
  (void)pdf_detail::CountPageObjects(bytes);
  // Every text either reader returns is valid UTF-8, whatever bytes the
  // strings and the metadata stream hold.
  for (const std::string* s : {&doc.MetaApplication(), &doc.MetaAuthor(), &doc.MetaCreated(),
                               &doc.MetaCreatedWith(), &doc.MetaKeywords(), &doc.MetaModified(),
                               &doc.MetaTitle(), &doc.MetaSubject(), &doc.PDFVersion(), &pdf.MetaApplication(),
                               &pdf.MetaAuthor(), &pdf.MetaCreated(), &pdf.MetaCreatedWith(), &pdf.MetaKeywords(),
                               &pdf.MetaModified(), &pdf.MetaTitle(), &pdf.MetaSubject(), &pdf.PDFVersion()})
    fuzz::CheckUTF8(*s, "a PDF text");
  return 0;
}
