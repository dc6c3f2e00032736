// The picture readers on outside bytes: the input is one file, read under
// the extension of every format and once without extension (content test).
// The aspect ratio must be finite and its text valid UTF-8.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fileinfo/image/KOBImageInfo.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static fuzz::TInputFile file({"a.jpg", "a.png", "a.bmp", "a.gif", "a.tif", "a.ico", "a.cur", "a.psd", "a.ppm",
                                "a.pam", "a.pfm", "a.webp", "noext"});
  file.Write(AData, ASize);
  for (size_t i = 0; i < file.Count(); ++i) {
    TImageInfo info;
    info.LoadFromFile(file.Path(i));
    FUZZ_CHECK(std::isfinite(info.AspectRatioFactor()), "an aspect ratio that is not finite");
    fuzz::CheckUTF8(info.AspectRatioStr(), "the aspect ratio");
  }
  (void)DetectImageFormat(file.Path());
  return 0;
}
