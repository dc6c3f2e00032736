// Text loading and detection on outside bytes. The input is a file's bytes;
// chunk sizes are drawn from the input itself, so a failing input replays
// the same way. What must hold:
//  - decoding in chunks of any size gives exactly the text that decoding the
//    whole gives, in every encoding (UTF-7 runs, UTF-16/32 units, surrogate
//    pairs and marks cut anywhere), and loading the file (also read in small
//    chunks) gives that text too;
//  - detection on the file equals detection on its bytes, and detecting and
//    loading in one call equals the two steps;
//  - the binary test judges the file as the conversion does (the loaded
//    text's controls, or a guess whose decoding loses bytes);
//  - encoding a text in chunks cut anywhere gives exactly the bytes encoding
//    it whole gives;
//  - what a Unicode encoding decoded writes back and reads back unchanged
//    (mark written, so a leading U+FEFF survives; 64999 writes none, so
//    there it is read as the mark), and an 8-bit table reads
//    and writes every byte back as it was;
//  - UTF-7 carries any UTF-16 units, lone surrogates included, there and
//    back, in one piece or in chunks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/basic/KOBBasic.h"
#include "fuzz/FuzzSupport.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "textengine/textfiles/KOBUTF7.h"

namespace {

const TCodePageID kEncodings[] = {cpASCII,      cpWindowsANSI, cpLatin1,      cpLatin2,      cpWindows1250,
                                  cpWindows1251, cpWindows1252, cpWindows1253, cpUTF7,        cpUTF7ANSI,
                                  cpUTF8,        cpUTF8BOM,     cpUTF16LE,     cpUTF16BE,     cpUTF32LE,
                                  cpUTF32BE,     cpGB18030,     cpUTF1,        cpSCSU,        cpBOCU1,
                                  cpUTFEBCDIC};
const TCodePageID kSingleByte[] = {cpLatin1, cpLatin2, cpWindows1250, cpWindows1251, cpWindows1252, cpWindows1253};
const TCodePageID kUnicode[] = {cpUTF7, cpUTF7ANSI, cpUTF8, cpUTF8BOM, cpUTF16LE, cpUTF16BE, cpUTF32LE, cpUTF32BE};

std::string Name(TCodePageID AEncoding) { return "encoding " + std::to_string(AEncoding); }

std::string DecodeWhole(TCodePageID AEncoding, std::string_view ABytes) {
  TTextChunkDecoder d(AEncoding);
  std::string text = d.Feed(ABytes);
  d.Finish(text);
  return text;
}

std::string DecodeChunked(TCodePageID AEncoding, std::string_view ABytes, fuzz::TRandom& ARandom) {
  TTextChunkDecoder d(AEncoding);
  std::string text;
  for (size_t pos = 0; pos < ABytes.size();) {
    const size_t n = std::min(ARandom.ChunkSize(ABytes.size()), ABytes.size() - pos);
    d.Feed(ABytes.data() + pos, n, text);
    pos += n;
  }
  d.Finish(text);
  return text;
}

std::string EncodeChunked(std::string_view AText, TCodePageID AEncoding, bool ABOM, fuzz::TRandom& ARandom) {
  TTextChunkEncoder e(AEncoding, ABOM);
  std::string bytes;
  for (size_t pos = 0; pos < AText.size();) {
    const size_t n = std::min(ARandom.ChunkSize(AText.size()), AText.size() - pos);
    e.Feed(AText.substr(pos, n), bytes);
    pos += n;
  }
  e.Finish(bytes);
  return bytes;
}

// U+FFFE and U+FFFF turn into '?' on the way to UTF-16 by design.
bool HasNonCharacterFFFx(std::string_view AText) {
  return AText.find("\xEF\xBF\xBE") != std::string_view::npos || AText.find("\xEF\xBF\xBF") != std::string_view::npos;
}

void CheckUTF7Units(std::u16string_view AUnits, fuzz::TRandom& ARandom) {
  for (const bool optionalDirect : {false, true}) {
    for (const bool alwaysClose : {false, true}) {
      std::string whole;
      UTF7EncodeUnits(AUnits, whole, optionalDirect, alwaysClose);
      std::u16string back;
      UTF7DecodeBytes(whole, back);
      FUZZ_CHECK(back == AUnits, "UTF-7 did not carry the units there and back");
      TUTF7Encoder enc(optionalDirect, alwaysClose);
      std::string chunked;
      for (size_t pos = 0; pos < AUnits.size();) {
        const size_t n = std::min(ARandom.ChunkSize(AUnits.size()), AUnits.size() - pos);
        enc.Encode(AUnits.substr(pos, n), chunked);
        pos += n;
      }
      enc.Finish(chunked);
      FUZZ_CHECK(chunked == whole, "UTF-7 encoding in chunks differs from the whole");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static fuzz::TInputFile file({"a.txt"});
  file.Write(AData, ASize);
  const std::string_view bytes(reinterpret_cast<const char*>(AData), ASize);
  fuzz::TRandom random(bytes);

  // Detection.
  const TCodePageID marked = DetectEncoding(file.Path(), true);
  FUZZ_CHECK(marked == DetectEncodingOfBytes(bytes, true), "detection on the file differs from its bytes");
  const TCodePageID detected = DetectEncoding(file.Path(), false);
  FUZZ_CHECK(marked == detected || marked == detected + BOMDetectionMarker, "the marker changed the encoding");
  TCodePageID both = -1;
  bool hasBOM = false;
  const std::string loaded = DetectAndLoadTextFromFile(file.Path(), cpAutoDetect, both, hasBOM);
  FUZZ_CHECK(both == detected && hasBOM == (marked != detected), "detect-and-load detected otherwise");
  FUZZ_CHECK(loaded == LoadTextFromFile(file.Path(), detected), "detect-and-load read another text");
  const bool binary = FileIsBinary(file.Path());
  FUZZ_CHECK(FileIsBinary(file.Path(), static_cast<int64_t>(ASize)) == binary, "the bounded binary test differs");
  {
    TReadOnlyFile opened;
    FUZZ_CHECK(opened.Open(file.Path()) == TReadOnlyFile::TOpen::Ok, "the input file did not open");
    std::string text;
    bool brokenGuess = false;
    DetectAndLoadTextFromFile(std::move(opened), file.Path(), cpAutoDetect, both, hasBOM, text, &brokenGuess);
    FUZZ_CHECK((brokenGuess || TextIsBinary(text)) == binary, "the conversion judges the file otherwise");
  }

  // Decoding: chunks against the whole, and loading against both.
  for (const TCodePageID enc : kEncodings) {
    const std::string whole = DecodeWhole(enc, bytes);
    FUZZ_CHECK(DecodeChunked(enc, bytes, random) == whole, "chunked decoding differs, " + Name(enc));
    FUZZ_CHECK(LoadTextFromFile(file.Path(), enc) == whole, "loading differs from decoding, " + Name(enc));
    TextFilesChunkSizeForTests(random.ChunkSize(64));
    const std::string smallChunks = LoadTextFromFile(file.Path(), enc);
    TextFilesChunkSizeForTests(0);
    FUZZ_CHECK(smallChunks == whole, "loading in small chunks differs, " + Name(enc));
  }

  // Encoding: chunks against the whole, for the input taken as text.
  for (const TCodePageID enc : kEncodings) {
    for (const bool bom : {false, true}) {
      std::string storage;
      const std::string whole(EncodeTextForFile(bytes, enc, bom, storage));
      FUZZ_CHECK(EncodeChunked(bytes, enc, bom, random) == whole, "chunked encoding differs, " + Name(enc));
      std::string pieces;
      EncodeTextInChunks(bytes, enc, bom, [&](std::string_view p) {
        pieces.append(p);
        return true;
      });
      FUZZ_CHECK(pieces == whole, "encoding in pieces differs, " + Name(enc));
    }
  }

  // There and back.
  for (const TCodePageID enc : kSingleByte) {
    std::string storage;
    FUZZ_CHECK(EncodeTextForFile(DecodeWhole(enc, bytes), enc, false, storage) == bytes,
               "an 8-bit table lost a byte, " + Name(enc));
  }
  const std::string text = DecodeWhole(cpUTF16LE, bytes);  // valid UTF-8: lone surrogates are left out
  if (!HasNonCharacterFFFx(text)) {
    for (const TCodePageID enc : kUnicode) {
      std::string storage;
      const std::string written(EncodeTextForFile(text, enc, true, storage));
      // 64999 is never written with a mark, yet reads a leading U+FEFF as
      // one (as UTF-7 does), like any text without a mark that starts so.
      const bool markless = enc == cpUTF7ANSI && text.starts_with("\xEF\xBB\xBF");
      FUZZ_CHECK(DecodeWhole(enc, written) == (markless ? text.substr(3) : text),
                 "a written text read back otherwise, " + Name(enc));
    }
  }
  std::u16string units(ASize / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(AData[2 * i] | (AData[2 * i + 1] << 8));
  CheckUTF7Units(units, random);
  return 0;
}
