// KOBByteArrays: byte arrays to and from hexadecimal text and strings, as the
// document readers decode strings of PDF files (hexadecimal strings, strings
// that begin with a UTF-16 byte order mark) and read streams into memory.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "textengine/textfiles/KOBTextFiles.h"

using TByteArr = std::vector<uint8_t>;

// Largest stream StreamToBytes copies into memory by default.
inline constexpr uint64_t kStreamToBytesCap = 64ull * 1024 * 1024;

// Empties ABytes, then: without a separator, one byte per two characters of
// AHex (an odd last character is ignored); with one, one byte per part of
// AHex split at ASeparator. A value is read from hexadecimal digits only (no
// sign, prefix or blanks); anything else, an empty part and a value beyond 32
// bits give 0; a value above 255 keeps its low 8 bits.
void HexToBytes(const std::string& AHex, const std::string& ASeparator, TByteArr& ABytes);

// The bytes copied unchanged into a string of the same length.
std::string BytesToRawText(const TByteArr& ABytes);

// 1200 for FF FE, 1201 for FE FF (at least 2 bytes), 65001 for EF BB BF (at
// least 3 bytes), 0 otherwise. FF FE 00 00 gives 1200.
TCodePageID DetectBOMCodePage(const TByteArr& ABytes);

// UTF-8 text of the bytes: with a UTF-16 mark, the bytes (mark included, an
// odd last byte ignored) read as UTF-16 of that byte order, so the result
// begins with U+FEFF; exactly the two mark bytes give ""; otherwise the bytes
// as they are.
std::string BytesToText(const TByteArr& ABytes);

// Reads the whole stream from position 0 into ABytes and moves the stream
// back to position 0. A stream larger than ACap is not read: ABytes stays
// empty and the result is false; so is a stream that cannot be read.
bool StreamToBytes(std::istream& AStream, TByteArr& ABytes, uint64_t ACap = kStreamToBytesCap);
