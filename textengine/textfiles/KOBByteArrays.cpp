#include "textengine/textfiles/KOBByteArrays.h"

#include <algorithm>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/UTF8Utils.h"

namespace {

// Hexadecimal digits only; the value must fit 32 bits (as an integer parser
// would take it), then its low 8 bits count.
uint8_t HexByte(const std::string& AText) {
  size_t i = 0;
  while (i < AText.size() && AText[i] == '0') ++i;
  if (AText.size() - i > 8) return 0;
  uint32_t value = 0;
  for (char c : AText) {
    const int d = HexDigitValue(c);
    if (d < 0) return 0;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  return static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

void HexToBytes(const std::string& AHex, const std::string& ASeparator, TByteArr& ABytes) {
  ABytes.clear();
  if (ASeparator.empty()) {
    ABytes.resize(AHex.size() / 2);
    for (size_t i = 0; i < ABytes.size(); ++i) ABytes[i] = HexByte(AHex.substr(2 * i, 2));
    return;
  }
  TStrArray parts;
  Explode(parts, ASeparator, AHex);
  ABytes.reserve(parts.size());
  for (const std::string& part : parts) ABytes.push_back(HexByte(part));
}

std::string BytesToRawText(const TByteArr& ABytes) {
  return std::string(reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
}

TCodePageID DetectBOMCodePage(const TByteArr& ABytes) {
  if (ABytes.size() >= 2) {
    if (ABytes[0] == 0xFF && ABytes[1] == 0xFE) return cpUTF16LE;
    if (ABytes[0] == 0xFE && ABytes[1] == 0xFF) return cpUTF16BE;
  }
  if (ABytes.size() >= 3 && ABytes[0] == 0xEF && ABytes[1] == 0xBB && ABytes[2] == 0xBF) return cpUTF8;
  return cpASCII;
}

std::string BytesToText(const TByteArr& ABytes) {
  const TCodePageID cp = DetectBOMCodePage(ABytes);
  if (cp != cpUTF16LE && cp != cpUTF16BE) return BytesToRawText(ABytes);
  if (ABytes.size() == 2) return std::string();
  // Read as little endian first, then swapped for big endian.
  std::u16string units(ABytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(ABytes[2 * i] | (ABytes[2 * i + 1] << 8));
  if (cp == cpUTF16BE) SwapUTF16ByteOrder(units);
  return UTF16ToUTF8(units);
}

bool StreamToBytes(std::istream& AStream, TByteArr& ABytes, uint64_t ACap) {
  ABytes.clear();
  AStream.clear();
  AStream.seekg(0, std::ios::end);
  const std::streamoff end = AStream.tellg();
  AStream.clear();
  AStream.seekg(0, std::ios::beg);
  AStream.clear();  // a stream that cannot seek is read from where it is
  bool ok = true;
  if (end >= 0 && static_cast<uint64_t>(end) > ACap) {
    ok = false;
  } else {
    // The size only sets the first reservation; the bytes actually read
    // decide, so a stream that cannot tell its size is read the same way.
    constexpr size_t kChunk = 64 * 1024;
    if (end > 0) ABytes.reserve(static_cast<size_t>(end));
    char buf[kChunk];
    while (AStream) {
      AStream.read(buf, kChunk);
      const std::streamsize got = AStream.gcount();
      if (got <= 0) break;
      if (ABytes.size() + static_cast<uint64_t>(got) > ACap) {
        ok = false;
        break;
      }
      ABytes.insert(ABytes.end(), buf, buf + got);
    }
    if (ok && AStream.bad()) ok = false;
    if (!ok) {
      ABytes.clear();
      ABytes.shrink_to_fit();
    }
  }
  AStream.clear();
  AStream.seekg(0, std::ios::beg);
  return ok;
}
