// The PDF reader on outside bytes: the page count, the cross-reference
// sections and streams, object streams, decryption, the information
// dictionary and the XMP metadata, through the document reader and the PDF
// reader itself (with and without metadata). The page count is the same
// with and without metadata, and it is the raw count of page objects in the
// bytes whenever the reader found no page tree.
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
  FUZZ_CHECK(pagesOnly.PageCountIsRaw() == pdf.PageCountIsRaw(),
             "the source of the page count depends on reading the metadata");
  const std::string_view bytes(reinterpret_cast<const char*>(AData), ASize);
  // Without a page tree the count is the raw count of page objects; inputs
  // stay below one chunk of the scan (whose borders the unit tests pin), so
  // one count over the whole buffer is what the scan makes. With a page tree
  // the count is the tree's and may differ from the raw one (an update that
  // drops a page, a catalogue that names a single page).
  if (pdf.PageCountIsRaw())
    FUZZ_CHECK(pdf.PageCount() == pdf_detail::CountPageObjects(bytes),
               "without a page tree the page count is not the raw count of page objects");
  // The string and date helpers on the raw bytes.
  (void)pdf_detail::DecodeStringValue(bytes);
  (void)pdf_detail::PDFDateToText(bytes);
  (void)pdf_detail::ParseDictionary(bytes);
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
