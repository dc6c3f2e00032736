// The shell attributes on outside bytes: the target of a .lnk shortcut, the
// address of a .url internet shortcut, and the star rating read from the
// XMP packet of JPEG, TIFF and MP4 files, the ID3v2 POPM frame of MP3 files
// and the ASF attribute of WMA and WMV files. The input is one file read
// under each of these extensions. Ratings stay in range, and the link is
// valid UTF-8 whatever bytes the shortcut holds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fileinfo/attributes/KOBAttributeInfo.h"
#include "fileinfo/attributes/KOBShellFuncs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static fuzz::TInputFile file({"a.lnk", "a.url", "a.jpg", "a.tif", "a.mp4", "a.mov", "a.mp3", "a.wma", "a.wmv"});
  file.Write(AData, ASize);
  for (size_t i = 0; i < file.Count(); ++i) {
    TAttributeInfo info;
    FUZZ_CHECK(info.LoadFromFile(file.Path(i)), "a regular file was refused");
    FUZZ_CHECK(info.Rating() >= 0 && info.Rating() <= 5, "a rating outside 0 to 5 stars");
    fuzz::CheckUTF8(info.Link(), "the link");
    if (i >= 2) {
      const int32_t value = GetFileRatingValue(file.Path(i));
      FUZZ_CHECK(value >= 0 && value <= 99, "a rating value outside 0 to 99");
      FUZZ_CHECK(RatingToStars(value) == info.Rating(), "stars and rating value disagree");
    }
  }
  // The XMP rating on the raw bytes, as a packet.
  const int32_t xmp = shell_detail::XMPRatingValue(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  FUZZ_CHECK(xmp >= 0 && xmp <= 99, "an XMP rating value outside 0 to 99");
  return 0;
}
