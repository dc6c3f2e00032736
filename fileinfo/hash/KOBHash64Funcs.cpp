// The shared part of the hash unit: digest values, the hex and byte-order
// helpers, and the feeding logic of THashBase and TBlockHash. The algorithms
// live in the files beside this one, one per family.
#include "fileinfo/hash/KOBHash64Funcs.h"

#include <algorithm>
#include <cstring>

#include "foundation/platform/CodePages.h"
#include "foundation/platform/UTF8Utils.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Folds the first byte into the highest position: {0x12, 0x34} gives 0x1234. More than eight bytes
// would push the first ones out, so the accessors check the length before they call it.
uint64_t ReadBigEndian(const TBytes& ABytes) {
  uint64_t v = 0;
  for (uint8_t b : ABytes) v = (v << 8) | b;
  return v;
}

// Inverse of ReadBigEndian: the lowest byte goes to the last place, so 0x1234 with ACount 2 gives
// {0x12, 0x34}. ACount must not exceed 8, or the shift would reach the width of the value.
TBytes BigEndianBytes(uint64_t AValue, size_t ACount) {
  TBytes bytes(ACount);
  for (size_t i = 0; i < ACount; ++i) bytes[ACount - 1 - i] = static_cast<uint8_t>(AValue >> (8 * i));
  return bytes;
}

// Standard Base64 with "=" padding; HashCode needs it. Empty input gives empty text.
std::string Base64(std::string_view ABytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((ABytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= ABytes.size(); i += 3) {
    // The casts through uint8_t keep bytes from 0x80 up from being sign-extended into the
    // neighbouring bits where char is signed.
    const uint32_t v = (uint32_t(uint8_t(ABytes[i])) << 16) | (uint32_t(uint8_t(ABytes[i + 1])) << 8) |
                       uint8_t(ABytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  const size_t rest = ABytes.size() - i;
  if (rest > 0) {
    // One byte left gives two characters and "==", two bytes give three characters and "=". The
    // missing low bits count as zero.
    uint32_t v = uint32_t(uint8_t(ABytes[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(ABytes[i + 1])) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Reverses the bytes of each AGroup-byte group of a range; byte by byte, so
// it works for any alignment and for a trailing partial group.
void SwapCopyGroups(const void* ASource, size_t ASourceIndex, void* ADest, size_t ADestIndex, size_t ACount,
                    size_t AGroup) {
  const auto* src = static_cast<const uint8_t*>(ASource) + ASourceIndex;
  auto* dst = static_cast<uint8_t*>(ADest) + ADestIndex;
  // Source and destination must be the same range or not overlap. AGroup is 4 or 8, since the word
  // branch treats everything but 4 as 8. The memcpy calls make the loads and stores independent of
  // alignment.
  if (ACount % AGroup == 0 && src != dst) {
    // Whole groups: a word at a time (the compression functions' loads).
    for (size_t g = 0; g < ACount; g += AGroup) {
      if (AGroup == 4) {
        uint32_t w;
        std::memcpy(&w, src + g, 4);
        w = __builtin_bswap32(w);
        std::memcpy(dst + g, &w, 4);
      } else {
        uint64_t w;
        std::memcpy(&w, src + g, 8);
        w = __builtin_bswap64(w);
        std::memcpy(dst + g, &w, 8);
      }
    }
    return;
  }
  // In place, copying from the other end would overwrite bytes still to be read, so each group is
  // reversed by swapping.
  if (src == dst) {
    for (size_t g = 0; g < ACount; g += AGroup) std::reverse(dst + g, dst + std::min(ACount, g + AGroup));
    return;
  }
  // Only ranges with a partial last group get here. Six bytes 0 1 2 3 4 5 in groups of four become
  // 3 2 1 0 5 4.
  for (size_t g = 0; g < ACount; g += AGroup) {
    const size_t n = std::min(AGroup, ACount - g);
    for (size_t k = 0; k < n; ++k) dst[g + k] = src[g + n - 1 - k];
  }
}

// memmove permits overlapping ranges. The count test keeps null pointers of an empty range away
// from it.
void PlainCopy(const void* ASource, size_t ASourceIndex, void* ADest, size_t ADestIndex, size_t ACount) {
  if (ACount > 0)
    std::memmove(static_cast<uint8_t*>(ADest) + ADestIndex, static_cast<const uint8_t*>(ASource) + ASourceIndex,
                 ACount);
}

}  // namespace

// ---------------------------------------------------------------------------
// THashResult
// ---------------------------------------------------------------------------

THashResult::THashResult(uint8_t AValue) : FBytes(BigEndianBytes(AValue, 1)) {}
THashResult::THashResult(uint16_t AValue) : FBytes(BigEndianBytes(AValue, 2)) {}
THashResult::THashResult(uint32_t AValue) : FBytes(BigEndianBytes(AValue, 4)) {}
THashResult::THashResult(uint64_t AValue) : FBytes(BigEndianBytes(AValue, 8)) {}
THashResult::THashResult(TBytes ABytes) : FBytes(std::move(ABytes)) {}

uint8_t THashResult::AsUInt8() const { return FBytes.size() == 1 ? FBytes[0] : 0; }
uint16_t THashResult::AsUInt16() const {
  return FBytes.size() == 2 ? static_cast<uint16_t>(ReadBigEndian(FBytes)) : 0;
}
uint32_t THashResult::AsUInt32() const {
  return FBytes.size() == 4 ? static_cast<uint32_t>(ReadBigEndian(FBytes)) : 0;
}
int32_t THashResult::AsInt32() const { return static_cast<int32_t>(AsUInt32()); }
uint64_t THashResult::AsUInt64() const { return FBytes.size() == 8 ? ReadBigEndian(FBytes) : 0; }

std::string THashResult::AsHexText(bool AGroup) const { return BytesToHexText(AGroup, FBytes); }
std::string THashResult::AsPlainHexText() const { return BytesToPlainHexText(FBytes); }

// An empty pointer equals nothing and gives false.
bool THashResult::SameAs(const IDigestValue& AOther) const { return AOther && SameAs(*AOther); }
bool THashResult::SameAs(const THashResult& AOther) const { return SameBytesConstantTime(FBytes, AOther.FBytes); }

// Hashes the Base64 form of the digest read as UTF-8 text, with letters folded to upper case: the
// characters "AA" give 0x41, then rotl(0x41, 5) ^ 0x41 = 0x861. Equal digests give equal codes,
// but replaced malformed sequences and the case folding let different digests share one, so
// equality needs SameAs.
int32_t THashResult::HashCode() const {
  std::string text = Base64(BytesToText(FBytes, cpUTF8));
  uint32_t h = 0;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    h = std::rotl(h, 5) ^ static_cast<uint8_t>(c);
  }
  return static_cast<int32_t>(h);
}

IDigestValue MakeDigest(TBytes ABytes) { return std::make_shared<const THashResult>(std::move(ABytes)); }

// ---------------------------------------------------------------------------
// Support routines
// ---------------------------------------------------------------------------

std::string BytesToDashedHex(const TBytes& ABytes) {
  // Without this exit the size below, 0 * 3 - 1, would wrap around.
  if (ABytes.empty()) return {};
  // The array starts as all dashes and the loop overwrites only the digit places, so the
  // separators are already there: {0x0A, 0xFF} takes 5 characters and gives "0A-FF".
  THashLibCharArray chars(ABytes.size() * 3 - 1, '-');
  for (size_t i = 0; i < ABytes.size(); ++i) {
    chars[i * 3] = kHexDigits[ABytes[i] >> 4];
    chars[i * 3 + 1] = kHexDigits[ABytes[i] & 15];
  }
  return std::string(chars.begin(), chars.end());
}

std::string BytesToPlainHexText(const TBytes& ABytes) {
  std::string out(ABytes.size() * 2, '0');
  for (size_t i = 0; i < ABytes.size(); ++i) {
    out[i * 2] = kHexDigits[ABytes[i] >> 4];
    out[i * 2 + 1] = kHexDigits[ABytes[i] & 15];
  }
  return out;
}

// Grouping five bytes 01 02 03 04 05 gives "01020304-05". Three or four bytes form a single group
// and so show no dash either.
std::string BytesToHexText(bool AGroup, const TBytes& ABytes) {
  if (!AGroup || ABytes.size() <= 2) return BytesToPlainHexText(ABytes);
  // Groups of four bytes; a shorter last group keeps its bytes.
  std::string out;
  for (size_t g = 0; g < ABytes.size(); g += 4) {
    if (g > 0) out += '-';
    for (size_t i = g; i < std::min(ABytes.size(), g + 4); ++i) {
      out += kHexDigits[ABytes[i] >> 4];
      out += kHexDigits[ABytes[i] & 15];
    }
  }
  return out;
}

TBytes TextToBytes(const std::string& AText, TCodePageID AEncoding) {
  // The view returned below may point into this string, so it has to live until the bytes are
  // copied out.
  std::string storage;
  const std::string_view bytes = EncodeTextForFile(AText, AEncoding, false, storage);
  return TBytes(bytes.begin(), bytes.end());
}

std::string BytesToText(const TBytes& ABytes, TCodePageID AEncoding) {
  const std::string_view raw(reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
  if (AEncoding == cpUTF16LE || AEncoding == cpUTF16BE) {
    // An odd last byte is dropped: 5 bytes give 2 units.
    std::u16string units(ABytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
      const uint8_t a = ABytes[2 * i], b = ABytes[2 * i + 1];
      // Units are put together by arithmetic, so the result does not depend on the byte order of
      // the host.
      units[i] = AEncoding == cpUTF16LE ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
    }
    return UTF16ToUTF8(units);
  }
  if (IsSingleByteCodePage(AEncoding)) return SingleByteToUTF8(raw, AEncoding);
  // Through UTF-16 so that malformed sequences get the system's replacement.
  return UTF16ToUTF8(UTF8ToUTF16(raw));
}

// Keeps empty parts, so n separators give n + 1 parts: "a,,b" splits at ',' into "a", "" and "b",
// and an empty text gives one empty part.
THashLibStringArray SplitAtChar(const std::string& AText, char AChar) {
  THashLibStringArray parts;
  size_t start = 0;
  for (;;) {
    const size_t p = AText.find(AChar, start);
    if (p == std::string::npos) {
      parts.push_back(AText.substr(start));
      return parts;
    }
    parts.push_back(AText.substr(start, p - start));
    start = p + 1;
  }
}

// The length difference is put into d first, so {1, 2} and {1, 2, 3} differ although their common
// bytes agree. The loop has no early exit; its length depends on the shorter size, not on where a
// difference lies.
bool SameBytesConstantTime(const TBytes& A, const TBytes& B) {
  size_t d = A.size() ^ B.size();
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) d |= static_cast<size_t>(A[i] ^ B[i]);
  return d == 0;
}

void SwapCopy32(const void* ASource, size_t ASourceIndex, void* ADest, size_t ADestIndex, size_t ACount) {
  SwapCopyGroups(ASource, ASourceIndex, ADest, ADestIndex, ACount, 4);
}
void SwapCopy64(const void* ASource, size_t ASourceIndex, void* ADest, size_t ADestIndex, size_t ACount) {
  SwapCopyGroups(ASource, ASourceIndex, ADest, ADestIndex, ACount, 8);
}
// The four order-aware copies swap only where the host order differs from the wanted one;
// otherwise they copy the bytes as they are.
void CopyBigEndian32(const void* ASource, size_t ASourceIndex, void* ADest, size_t ADestIndex, size_t ACount) {
  if (HostIsLittleEndian)
    SwapCopy32(ASource, ASourceIndex, ADest, ADestIndex, ACount);
  else
    PlainCopy(ASource, ASourceIndex, ADest, ADestIndex, ACount);
}
void CopyBigEndian64(const void* ASource, size_t ASourceIndex, void* ADest, size_t ADestIndex, size_t ACount) {
  if (HostIsLittleEndian)
    SwapCopy64(ASource, ASourceIndex, ADest, ADestIndex, ACount);
  else
    PlainCopy(ASource, ASourceIndex, ADest, ADestIndex, ACount);
}
void CopyLittleEndian32(const void* ASource, size_t ASourceIndex, void* ADest, size_t ADestIndex, size_t ACount) {
  if (HostIsLittleEndian)
    PlainCopy(ASource, ASourceIndex, ADest, ADestIndex, ACount);
  else
    SwapCopy32(ASource, ASourceIndex, ADest, ADestIndex, ACount);
}
void CopyLittleEndian64(const void* ASource, size_t ASourceIndex, void* ADest, size_t ADestIndex, size_t ACount) {
  if (HostIsLittleEndian)
    PlainCopy(ASource, ASourceIndex, ADest, ADestIndex, ACount);
  else
    SwapCopy64(ASource, ASourceIndex, ADest, ADestIndex, ACount);
}

// With ABitCount 4, 0x3 becomes 0xC, and so does 0x13, because bit 4 is never tested. A count of 0
// gives 0.
uint64_t ReflectBits(uint64_t AValue, int32_t ABitCount) {
  uint64_t r = 0;
  for (int32_t j = 0; j < ABitCount && j < 64; ++j)
    if (AValue & (uint64_t(1) << (ABitCount - 1 - j))) r |= uint64_t(1) << j;
  return r;
}

// ---------------------------------------------------------------------------
// THashBase
// ---------------------------------------------------------------------------

THashBase::THashBase(int32_t ADigestLength, int32_t ABlockLength)
    : FStreamChunkSize(kHashStreamChunkSize), FBlockLength(ABlockLength), FDigestLength(ADigestLength) {}

IDigestValue THashBase::DigestBytes(const TBytes& AData) { return DigestBytes(AData.data(), AData.size()); }

// The leading Reset discards whatever was fed before, so the digest covers these bytes alone.
IDigestValue THashBase::DigestBytes(const void* AData, size_t ALength) {
  Reset();
  AddBytes(static_cast<const uint8_t*>(AData), ALength);
  return FinishDigest();
}

// The digest is taken over the encoded bytes, so the same text can give different digests under
// different encodings.
IDigestValue THashBase::DigestText(const std::string& AText, TCodePageID AEncoding) {
  return DigestBytes(TextToBytes(AText, AEncoding));
}

// If AddStream throws, FinishDigest is not reached and the bytes fed so far stay in the object
// until the next Reset.
IDigestValue THashBase::DigestStream(std::istream* AStream, int64_t ALength) {
  Reset();
  AddStream(AStream, ALength);
  return FinishDigest();
}

void THashBase::AddBytes(const TBytes& AData, int32_t AIndex, int32_t ALength) {
  // The signs are tested before the casts, since a negative index would turn into a huge size_t.
  if (AIndex < 0 || ALength <= 0 || static_cast<size_t>(AIndex) >= AData.size()) return;
  // Ten bytes with AIndex 8 and ALength 5 feed the last 2. Subtracting from the size avoids the
  // overflow that AIndex + ALength could have.
  const size_t n = std::min(static_cast<size_t>(ALength), AData.size() - static_cast<size_t>(AIndex));
  AddBytes(AData.data() + AIndex, n);
}

// Feeds on top of what the object already holds and neither resets nor finishes it. A null stream
// or a length of 0 changes nothing, and any negative length reads to the end.
void THashBase::AddStream(std::istream* AStream, int64_t ALength) {
  if (AStream == nullptr || ALength == 0) return;
  // A seekable stream at or past its end is not read at all.
  const std::streampos pos = AStream->tellg();
  // A stream that cannot tell its position skips this check and goes straight to reading.
  if (pos != std::streampos(-1)) {
    AStream->seekg(0, std::ios::end);
    const std::streampos size = AStream->tellg();
    AStream->seekg(pos);
    if (AStream->bad()) throw EHashStreamError("stream cannot be positioned");
    if (size != std::streampos(-1) && pos >= size) return;
  }
  const size_t chunk = static_cast<size_t>(FStreamChunkSize);
  std::vector<char> buffer(chunk);
  uint64_t total = 0;
  for (;;) {
    AStream->read(buffer.data(), static_cast<std::streamsize>(chunk));
    if (AStream->bad()) throw EHashStreamError("stream read failed");
    // A read that reaches the end sets the end and fail flags; they are
    // cleared so that the stream stays usable at its end position (tellg,
    // seekg and a later hash work on it).
    if (AStream->fail()) AStream->clear();
    // clear() leaves gcount alone, so this is still the count of the read above.
    const size_t n = static_cast<size_t>(AStream->gcount());
    const auto* data = reinterpret_cast<const uint8_t*>(buffer.data());
    // Reads ask for whole chunks, so the last one may hold more than is wanted and only the
    // missing part is fed. With ALength 100000 the first chunk gives 65536 bytes and the second
    // 34464.
    if (ALength >= 0 && total + n >= static_cast<uint64_t>(ALength)) {
      AddBytes(data, static_cast<size_t>(static_cast<uint64_t>(ALength) - total));
      return;
    }
    AddBytes(data, n);
    total += n;
    // A short read is the end of the stream, also when a length was given
    // that reaches beyond it.
    if (n < chunk) return;
  }
}

// ---------------------------------------------------------------------------
// THashBuffer and TBlockHash
// ---------------------------------------------------------------------------

void THashBuffer::Init(size_t ALength) {
  // The size set here is the block size that TBlockHash works with; Clear zeroes the contents but
  // keeps it.
  Data.assign(ALength, 0);
  Position = 0;
}

void THashBuffer::Clear() {
  std::fill(Data.begin(), Data.end(), 0);
  Position = 0;
}

// With 64 bytes of room in total and Position 60, an input of 10 bytes has 4 copied and 6 left,
// and the result is true. Position then stays at the end: the caller must use the block and set it
// back to 0 before feeding again.
bool THashBuffer::Feed(const uint8_t*& AData, size_t& ALength, uint64_t& AProcessed) {
  if (AData == nullptr || ALength == 0) return false;
  const size_t room = Data.size() - static_cast<size_t>(Position);
  const size_t n = std::min(room, ALength);
  std::memcpy(Data.data() + Position, AData, n);
  Position += static_cast<int32_t>(n);
  AData += n;
  ALength -= n;
  AProcessed += n;
  return static_cast<size_t>(Position) == Data.size();
}

TBlockHash::TBlockHash(int32_t ADigestLength, int32_t ABlockLength, int32_t ABufferLength)
    : THashBase(ADigestLength, ABlockLength) {
  // The feeding logic takes its block size from the buffer, so a later SetBlockLength changes the
  // reported length only.
  Buffer.Init(static_cast<size_t>(ABufferLength == -1 ? ABlockLength : ABufferLength));
}

// Tops up a started block, processes whole blocks directly, then buffers the rest. With 64-byte
// blocks, Position 10 and 200 new bytes, 54 complete the buffer, 128 go through as two blocks and
// 18 remain. On return Position is always below the block size, which PadWithLength relies on.
void TBlockHash::AddBytes(const uint8_t* AData, size_t ALength) {
  if (AData == nullptr || ALength == 0) return;
  const size_t block = Buffer.Data.size();
  if (Buffer.Position > 0) {
    if (Buffer.Feed(AData, ALength, ProcessedBytes)) {
      Buffer.Position = 0;
      ProcessBlock(Buffer.Data.data());
    }
  }
  // Input is left here only if the buffer was empty or has just been processed, so the blocks stay
  // in message order.
  if (ALength >= block) {
    // Whole blocks straight from the caller's bytes.
    const size_t count = ALength / block;
    ProcessedBytes += count * block;
    ProcessBlocks(AData, count);
    AData += count * block;
    ALength -= count * block;
  }
  if (ALength > 0) Buffer.Feed(AData, ALength, ProcessedBytes);
}

void TBlockHash::ProcessBlocks(const uint8_t* AData, size_t ACount) {
  const size_t block = Buffer.Data.size();
  for (size_t i = 0; i < ACount; ++i) ProcessBlock(AData + i * block);
}

// Clears only the shared part; classes with their own chaining state override this to restore it
// as well.
void TBlockHash::Reset() {
  Buffer.Clear();
  ProcessedBytes = 0;
}

// The order matters: padding completes the last block, the state is read out after that, and only
// then does Reset wipe it for the next message.
IDigestValue TBlockHash::FinishDigest() {
  AppendPadding();
  TBytes bytes = StateToBytes();
  Reset();
  return MakeDigest(std::move(bytes));
}

void TBlockHash::PadWithLength(const uint8_t* ALengthField, size_t AFieldSize) {
  const size_t block = Buffer.Data.size();
  const size_t pos = static_cast<size_t>(Buffer.Position);
  // Adds a second block when the 0x80 byte and the length field no longer fit. With 64-byte blocks
  // and an 8-byte field, Position 55 needs 9 bytes of padding, while Position 56 needs 72. The
  // field must be smaller than a block.
  const size_t total = pos + 1 + AFieldSize <= block ? block - pos : 2 * block - pos;
  std::vector<uint8_t> pad(total, 0);
  pad[0] = 0x80;
  std::memcpy(pad.data() + total - AFieldSize, ALengthField, AFieldSize);
  // The padding ends exactly on a block boundary, so this call processes the last block and leaves
  // the buffer empty. It also raises ProcessedBytes, so the length field has to be computed from
  // the count before padding.
  AddBytes(pad.data(), pad.size());
}
