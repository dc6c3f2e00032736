// The ZIP entry reader on outside bytes: the input is an archive, from which
// a few entry names are extracted (exact and with other letter case), once
// with the normal size cap and once with a tiny one. An extraction gives
// the entry's bytes only when it succeeded, and never more than the cap.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "textengine/zip/KOBZIPObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static fuzz::TInputFile file({"a.zip"});
  file.Write(AData, ASize);
  for (const uint64_t cap : {kZipEntrySizeCap, uint64_t{16}}) {
    TZipFileExtractor zip(file.Path());
    zip.SetMaxEntrySize(cap);
    for (const char* name : {"a.txt", "A.TXT", "docProps/core.xml", "meta.xml", "META-INF/container.xml",
                             "mimetype", "\xC3\xA4.txt", ""}) {
      const std::string bytes = zip.ExtractToString(name);
      const TZipExtractResult r = zip.LastResult();
      FUZZ_CHECK(r >= zerOK && r <= zerDataError, "an unknown result");
      FUZZ_CHECK(r == zerOK || bytes.empty(), "bytes from a failed extraction");
      FUZZ_CHECK(bytes.size() <= cap, "an entry above the size cap");
      FUZZ_CHECK(zip.ExtractedText.empty(), "the extraction buffer was left filled");
    }
  }
  return 0;
}
