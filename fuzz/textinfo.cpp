// The text information of one file on outside bytes: encoding, mark, line
// break and the counts of lines, characters and words. What must hold: the
// file read in pieces of any size gives the same values as read in one
// piece, a file counted as text gives the counts of the text that loading
// it gives, and it is counted as text exactly when the binary test (of the
// finder and the file list) passes it; the names it gives are valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "textengine/textfiles/KOBTextInfo.h"

namespace {

std::string Values(const TTextInfo& AInfo) {
  return "encoding " + std::to_string(AInfo.Encoding()) + (AInfo.BOM() ? " BOM" : "") + ", line break " +
         std::to_string(AInfo.LineBreak()) + ", lines " + std::to_string(AInfo.Lines()) + ", chars " +
         std::to_string(AInfo.Chars()) + ", words " + std::to_string(AInfo.Words());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static fuzz::TInputFile file({"a.txt"});
  file.Write(AData, ASize);
  fuzz::TRandom random(std::string_view(reinterpret_cast<const char*>(AData), ASize));

  TTextInfo whole;
  const bool isText = whole.LoadFromFile(file.Path());
  TTextInfo pieces;
  pieces.SetChunkSize(random.ChunkSize(64));
  FUZZ_CHECK(pieces.LoadFromFile(file.Path()) == isText, "reading in pieces changed the binary test");
  FUZZ_CHECK(Values(pieces) == Values(whole), Values(pieces) + " in pieces, " + Values(whole) + " whole");
  FUZZ_CHECK(isText == !FileIsBinary(file.Path()), "the text information and the binary test disagree");
  if (isText) {
    TTextInfo analysed;
    analysed.AnalyseText(LoadTextFromFile(file.Path(), whole.Encoding()));
    FUZZ_CHECK(analysed.Lines() == whole.Lines() && analysed.Chars() == whole.Chars() &&
                   analysed.Words() == whole.Words() && analysed.LineBreak() == whole.LineBreak(),
               Values(analysed) + " from the loaded text, " + Values(whole) + " from the file");
  }
  fuzz::CheckUTF8(whole.EncodingAsStr(), "the encoding name");
  fuzz::CheckUTF8(whole.LineBreakAsStr(), "the line-break name");
  fuzz::CheckUTF8(whole.LineBreakAsISOStr(), "the line-break code");
  return 0;
}
