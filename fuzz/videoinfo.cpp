// The video container readers on outside bytes: the input is one file, read
// under the extension of every container and once without extension; the
// Matroska reader also with its block count (the whole-file walk). Values
// must be finite and texts valid UTF-8.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fileinfo/video/KOBVideoInfo.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static fuzz::TInputFile file({"a.avi", "a.mp4", "a.mov", "a.flv", "a.mkv", "a.webm", "noext"});
  file.Write(AData, ASize);
  for (size_t i = 0; i <= file.Count(); ++i) {
    TVideoInfo info;
    // One more pass: Matroska with the frame rate from the blocks.
    info.ReadFramesPerSecondMKV = i == file.Count();
    info.LoadFromFile(file.Path(i == file.Count() ? 4 : i));
    FUZZ_CHECK(std::isfinite(info.DurationExact()) && std::isfinite(info.FramesPerSecond()) &&
                   std::isfinite(info.AspectRatioFactor()),
               "a value that is not finite");
    fuzz::CheckUTF8(info.AspectRatioStr(), "the aspect ratio");
  }
  (void)DetectVideoFormat(file.Path());
  return 0;
}
