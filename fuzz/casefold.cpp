// Folding the case of file names on outside bytes, as a run folds each
// target's path to find the names a disk that ignores case may take for one.
// The input is a path (any bytes). What must hold:
//  - folding one character for one never changes the number of characters
//    (malformed bytes each standing alone) nor the folders of the path ("/"
//    stays where it was, and no other character becomes one);
//  - folding is settled: folding the folded form again changes nothing, for
//    both foldings;
//  - a path and its upper- and lower-case forms fold alike one character
//    for one, wherever those forms keep the number of characters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/UTF8Utils.h"
#include "fuzz/FuzzSupport.h"

namespace {

size_t Characters(const std::string& AText) {
  size_t count = 0;
  for (size_t at = 0; at < AText.size(); at += UTF8CharOrByteLen(AText, at)) ++count;
  return count;
}

std::string Slashes(const std::string& AText) {
  std::string marks;
  for (size_t at = 0; at < AText.size(); at += UTF8CharOrByteLen(AText, at)) marks += AText[at] == '/' ? '/' : '.';
  return marks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string path(reinterpret_cast<const char*>(AData), ASize);
  const std::string one = FoldCaseOneForOne(path);
  FUZZ_CHECK(Characters(one) == Characters(path), "folding one for one changed the number of characters");
  FUZZ_CHECK(Slashes(one) == Slashes(path), "folding one for one moved a folder of the path");
  FUZZ_CHECK(FoldCaseOneForOne(one) == one, "folding one for one twice changed the folded form");
  const std::string full = FoldCaseFully(path);
  FUZZ_CHECK(FoldCaseFully(full) == full, "folding fully twice changed the folded form");
  for (const std::string& other : {UTF8UpperCase(path), UTF8LowerCase(path)})
    if (Characters(other) == Characters(path))
      FUZZ_CHECK(FoldCaseOneForOne(other) == one, "a case of the path folds otherwise than the path");
  return 0;
}
