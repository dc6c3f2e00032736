// The paths of a drop's "text/uri-list" and the text form of path bytes, on
// outside bytes (what another program put into a drag or the clipboard).
// What must hold:
//  - the list is read without a crash, and every path it gives is absolute,
//    holds no NUL, and all of them together are no larger than the list;
//  - any bytes, as the text form of a path, come back as they went in;
//  - every path, and the input itself where it could be one, goes out as a
//    file URL that reads back as that one path, as the clipboard hands a
//    copied file to a drop.
#include <QByteArray>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "components/files/KOBPathBytes.h"
#include "fuzz/FuzzSupport.h"

namespace {

void CheckOutAndBack(const std::string& APath) {
  const QByteArray url = PathUrl(APath).toEncoded();
  FUZZ_CHECK(UriListPaths(std::string_view(url.constData(), static_cast<size_t>(url.size()))) == TStrArray{APath},
             "a path's file URL does not read back as the path: " + url.toStdString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string input(reinterpret_cast<const char*>(AData), ASize);
  size_t total = 0;
  for (const std::string& path : UriListPaths(input)) {
    FUZZ_CHECK(!path.empty() && path.front() == '/', "a path is not absolute: " + path);
    FUZZ_CHECK(path.find('\0') == std::string::npos, "a path holds a NUL");
    total += path.size();
    CheckOutAndBack(path);
  }
  FUZZ_CHECK(total <= input.size(), "the paths are larger than the list");
  FUZZ_CHECK(PathBytes(PathText(input)) == input, "bytes do not come back from their text form");
  if (!input.empty() && input.front() == '/' && input.find('\0') == std::string::npos) CheckOutAndBack(input);
  return 0;
}
