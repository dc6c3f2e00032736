// UTF-7 codec (RFC 2152) between UTF-16 code units and bytes, as the text
// files read and write the encodings 65000 and 64999.
//
// Malformed input is never an error. A leading U+FEFF is neither written nor
// removed here: the byte order mark is the loader's and the saver's business.
#pragma once

#include <string>
#include <string_view>

// Optional direct characters written directly, runs closed only where needed.
std::string UTF16ToUTF7(std::u16string_view text);
std::u16string UTF7ToUTF16(std::string_view data);

// The encoding loop, appending to `out`. With `optionalDirect` false the
// optional direct characters (! " # $ % & * ; < = > @ [ ] ^ _ ` { | }) are
// base64-encoded; with `alwaysClose` every run ends with '-'.
void UTF7EncodeUnits(std::u16string_view units, std::string& out, bool optionalDirect, bool alwaysClose);
// The decoding loop, appending to `out` (at most one unit per byte).
void UTF7DecodeBytes(std::string_view bytes, std::u16string& out);
