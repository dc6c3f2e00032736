// UTF-7 codec (RFC 2152) between UTF-16 code units and bytes, as the text
// files read and write the encodings 65000 and 64999.
//
// Malformed input is never an error. A leading U+FEFF is neither written nor
// removed here: the byte order mark is the loader's and the saver's business.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Optional direct characters written directly, runs closed with '-' only where
// the next byte or the end of the text needs it.
std::string UTF16ToUTF7(std::u16string_view text);
std::u16string UTF7ToUTF16(std::string_view data);

// The encoding loop, appending to `out`. With `optionalDirect` false the
// optional direct characters (! " # $ % & * ; < = > @ [ ] ^ _ ` { | }) are
// base64-encoded; with `alwaysClose` every run ends with '-'. A run open at
// the end of the text is always closed with '-', so that encoded texts
// appended one after another decode to their concatenation.
void UTF7EncodeUnits(std::u16string_view units, std::string& out, bool optionalDirect, bool alwaysClose);

// The same encoding loop for a text handed over in consecutive chunks, cut
// anywhere: Encode for each chunk, then Finish, give the bytes that
// UTF7EncodeUnits gives for the whole text. Between chunks it holds only an
// open base64 run's state (fewer than six bits and whether a run is open).
class TUTF7Encoder {
 public:
  TUTF7Encoder(bool optionalDirect, bool alwaysClose) : optionalDirect_(optionalDirect), alwaysClose_(alwaysClose) {}
  void Encode(std::u16string_view units, std::string& out);
  // Closes an open run; the encoder is then ready for another text.
  void Finish(std::string& out);

 private:
  bool optionalDirect_;
  bool alwaysClose_;
  bool inRun_ = false;
  uint32_t bits_ = 0;
  unsigned count_ = 0;
};
// The decoding loop, appending to `out` (at most one unit per byte).
void UTF7DecodeBytes(std::string_view bytes, std::u16string& out);
