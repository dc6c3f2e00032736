// KOBHash64Funcs: every hash and checksum class of the system, the digest
// value they hand out, and the file hash by algorithm code.
//
// Model: a hash object is Reset, fed bytes (AddBytes, AddStream) and
// finished (FinishDigest), which returns the digest as an IDigestValue and
// resets the object. DigestBytes, DigestText and DigestStream do all three.
// Each algorithm computes its published standard bit-exactly; the checksum
// classes add a reversed byte order of the digest where their names say
// REVERSED. Digest texts are two upper-case hex digits per byte.
//
// Speed: the compression functions of SHA-1, SHA-256 and the CRC-32 update
// use the processor's SHA and carry-less multiply instructions where present.
// The choice is made once, on first use; the portable code is the reference
// and the fallback, and HashForcePortableForTests switches to it so that
// tests can compare both.
//
// Errors: the hash classes raise nothing of their own. AddStream turns a
// read error of the stream into EHashStreamError (a read error never looks
// like the end of the stream). HashFile and HashFileMulti catch everything
// and give empty text, so nothing escapes into a reader thread; they hash
// regular files only and never block on a FIFO or device.
//
// Ownership and threads: a hash object belongs to one thread. A digest value
// is immutable and shared (std::shared_ptr), so it may be passed between
// threads. Constant tables are built once, thread-safely, on first use.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "textengine/textfiles/KOBByteArrays.h"
#include "textengine/textfiles/KOBTextFiles.h"

using TBytes = TByteArr;
using THashLibUInt32Array = std::vector<uint32_t>;
using THashLibUInt64Array = std::vector<uint64_t>;
using THashLibStringArray = std::vector<std::string>;
using THashLibMatrixUInt32Array = std::vector<THashLibUInt32Array>;
using THashLibCharArray = std::vector<char>;

inline constexpr bool HostIsLittleEndian = std::endian::native == std::endian::little;

// Size of the reads of AddStream.
inline constexpr int32_t kHashStreamChunkSize = 65536;

// ---------------------------------------------------------------------------
// Digest values
// ---------------------------------------------------------------------------

class THashResult;
// A digest value is shared and never changes; holders keep it alive.
using IDigestValue = std::shared_ptr<const THashResult>;

class THashResult {
 public:
  // Numbers are stored most significant byte first.
  explicit THashResult(uint8_t AValue);
  explicit THashResult(uint16_t AValue);
  explicit THashResult(uint32_t AValue);
  explicit THashResult(uint64_t AValue);
  explicit THashResult(TBytes ABytes);

  const TBytes& AsBytes() const { return FBytes; }
  // The digest read as a number, first byte most significant. A digest of
  // another length than the accessor's gives 0 (never a read past the end).
  uint8_t AsUInt8() const;
  uint16_t AsUInt16() const;
  uint32_t AsUInt32() const;
  int32_t AsInt32() const;
  uint64_t AsUInt64() const;
  // Upper-case hex; AGroup joins groups of four bytes with "-" (a last group
  // of fewer bytes keeps them). 1 and 2 bytes are never grouped.
  std::string AsHexText(bool AGroup) const;
  std::string AsPlainHexText() const;
  // Same length and bytes; compares every byte whatever it finds.
  bool SameAs(const IDigestValue& AOther) const;
  bool SameAs(const THashResult& AOther) const;
  int32_t HashCode() const;

 private:
  TBytes FBytes;
};

IDigestValue MakeDigest(TBytes ABytes);

// ---------------------------------------------------------------------------
// Support routines
// ---------------------------------------------------------------------------

std::string BytesToDashedHex(const TBytes& ABytes);
std::string BytesToHexText(bool AGroup, const TBytes& ABytes);
std::string BytesToPlainHexText(const TBytes& ABytes);
// The characters of a UTF-8 text in another encoding (code-page ids of the
// text engine: 65001, 1200, 1201, the single-byte tables …).
TBytes TextToBytes(const std::string& AText, TCodePageID AEncoding);
// Bytes of AEncoding as UTF-8 text; malformed sequences follow the system's
// replacement rules. Encodings other than UTF-16 and the single-byte tables
// are read as UTF-8.
std::string BytesToText(const TBytes& ABytes, TCodePageID AEncoding);
THashLibStringArray SplitAtChar(const std::string& AText, char AChar);
bool SameBytesConstantTime(const TBytes& A, const TBytes& B);

// Byte-range copies between buffers; each takes a source and a destination
// with a start index and a byte count. The swap copies reverse the bytes of
// every 4-byte (8-byte) group; a trailing partial group is copied reversed
// as far as it goes.
void SwapCopy32(const void* ASource, size_t ASourceIndex, void* ADest, size_t ADestIndex, size_t ACount);
void SwapCopy64(const void* ASource, size_t ASourceIndex, void* ADest, size_t ADestIndex, size_t ACount);
void CopyBigEndian32(const void* ASource, size_t ASourceIndex, void* ADest, size_t ADestIndex, size_t ACount);
void CopyBigEndian64(const void* ASource, size_t ASourceIndex, void* ADest, size_t ADestIndex, size_t ACount);
void CopyLittleEndian32(const void* ASource, size_t ASourceIndex, void* ADest, size_t ADestIndex,
                        size_t ACount);
void CopyLittleEndian64(const void* ASource, size_t ASourceIndex, void* ADest, size_t ADestIndex,
                        size_t ACount);

// Bit j of the result is bit ABitCount-1-j of AValue; higher bits dropped.
uint64_t ReflectBits(uint64_t AValue, int32_t ABitCount);

// Raised by AddStream when the stream reports a read error.
class EHashStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Test-only: true makes every hash object created afterwards use the
// portable code instead of the processor's instructions.
void HashForcePortableForTests(bool AForce);
// Whether accelerated code is available on this processor (for the tests
// and the benchmark to say what they compared).
bool HashHasSHAInstructions();
bool HashHasCarrylessMultiply();

// ---------------------------------------------------------------------------
// Hash classes
// ---------------------------------------------------------------------------

class THashBase {
 public:
  THashBase(int32_t ADigestLength, int32_t ABlockLength);
  virtual ~THashBase() = default;
  THashBase(const THashBase&) = delete;
  THashBase& operator=(const THashBase&) = delete;

  virtual int32_t GetBlockLength() const { return FBlockLength; }
  virtual void SetBlockLength(int32_t AValue) { FBlockLength = AValue; }
  virtual int32_t GetDigestLength() const { return FDigestLength; }
  virtual void SetDigestLength(int32_t AValue) { FDigestLength = AValue; }
  int32_t BlockLength() const { return GetBlockLength(); }
  int32_t DigestLength() const { return GetDigestLength(); }
  int32_t StreamChunkSize() const { return FStreamChunkSize; }

  // The class name, for instance "THashMD5".
  virtual std::string Name() const = 0;
  virtual IDigestValue DigestText(const std::string& AText, TCodePageID AEncoding);
  virtual IDigestValue DigestBytes(const TBytes& AData);
  IDigestValue DigestBytes(const void* AData, size_t ALength);
  // From the stream's current position; ALength -1 reads to the end.
  IDigestValue DigestStream(std::istream* AStream, int64_t ALength = -1);

  // The feeding primitive.
  virtual void AddBytes(const uint8_t* AData, size_t ALength) = 0;
  // ALength bytes of AData from AIndex; a range past the array is cut at
  // its end.
  void AddBytes(const TBytes& AData, int32_t AIndex, int32_t ALength);
  void AddBytes(const TBytes& AData) { AddBytes(AData.data(), AData.size()); }
  // Reads the stream in chunks from its position: ALength -1 to the end,
  // else ALength bytes (stopping at the end of the stream when it holds
  // fewer). Throws EHashStreamError on a read error.
  void AddStream(std::istream* AStream, int64_t ALength);
  virtual void Reset() = 0;
  virtual IDigestValue FinishDigest() = 0;

 private:
  int32_t FStreamChunkSize;
  int32_t FBlockLength;
  int32_t FDigestLength;
};

// The buffer of a block hash: bytes of an unfinished block.
struct THashBuffer {
  TBytes Data;
  int32_t Position = 0;

  void Init(size_t ALength);
  void Clear();
  // Copies up to the free room from *AData, advancing AData and lowering
  // ALength; adds the count to AProcessed. True when the buffer is full.
  bool Feed(const uint8_t*& AData, size_t& ALength, uint64_t& AProcessed);
};

class TBlockHash : public THashBase {
 public:
  void AddBytes(const uint8_t* AData, size_t ALength) override;
  using THashBase::AddBytes;
  void Reset() override;
  IDigestValue FinishDigest() override;

 protected:
  TBlockHash(int32_t ADigestLength, int32_t ABlockLength, int32_t ABufferLength = -1);
  virtual void AppendPadding() = 0;
  // The compression function on one block at AData.
  virtual void ProcessBlock(const uint8_t* AData) = 0;
  // ACount whole blocks in a row; the fast classes override it so that the
  // state stays in registers across blocks.
  virtual void ProcessBlocks(const uint8_t* AData, size_t ACount);
  virtual TBytes StateToBytes() = 0;
  // The usual padding: 0x80, zeros, then ALengthField (its size fixes the
  // layout) so that the last block ends with it.
  void PadWithLength(const uint8_t* ALengthField, size_t AFieldSize);

  THashBuffer Buffer;
  uint64_t ProcessedBytes = 0;
};

// --- checksums ---------------------------------------------------------------

// CRC with any parameters of the Rocksoft model, widths 3 to 64. A width
// outside that range is clamped into it (no caller asks for one). The digest
// holds ceil(Width / 8) rounded up to 1, 2, 4 or 8 bytes, most significant
// first (least significant first with AReverseResultBytes).
class THashCRC : public THashBase {
 public:
  THashCRC(int32_t AWidth, uint64_t APolynomial, uint64_t AInitialValue, bool AReflectInput,
           bool AReflectOutput, uint64_t AOutputXor, uint64_t ACheckValue, bool AReverseResultBytes);
  std::string Name() const override { return "THashCRC"; }
  void AddBytes(const uint8_t* AData, size_t ALength) override;
  using THashBase::AddBytes;
  void Reset() override;
  IDigestValue FinishDigest() override;

  int32_t Width() const { return FWidth; }
  uint64_t CheckValue() const { return FCheckValue; }

 private:
  void BuildTable();

  int32_t FWidth;
  uint64_t FPolynomial, FInitialValue, FOutputXor, FCheckValue;
  uint64_t FValueMask = 0, FTopBit = 0, FCurrentValue = 0;
  bool FReflectInput, FReflectOutput;
  bool FTableReady = false;
  bool FReverseResultBytes;
  THashLibUInt64Array FTable;
  // Width 32 also gets 16 slices, so that a 32-bit CRC takes 16 bytes a step.
  THashLibUInt32Array FSlices;
};

class THashCRC32_BZIP2_REVERSED : public THashCRC {
 public:
  THashCRC32_BZIP2_REVERSED();
  std::string Name() const override { return "THashCRC32_BZIP2_REVERSED"; }
};

// CRC-32 of ZIP and zlib (reflected 0xEDB88320).
class THashCRC32Fast : public THashBase {
 public:
  THashCRC32Fast();
  void AddBytes(const uint8_t* AData, size_t ALength) override;
  using THashBase::AddBytes;
  void Reset() override { FCurrentCRC = 0; }
  IDigestValue FinishDigest() override;

  static THashLibUInt32Array BuildSlicingTable(uint32_t APolynomial);
  // The slicing-by-16 update of ACRC (kept complemented, 0 = start).
  static uint32_t UpdateSliced(uint32_t ACRC, const uint8_t* AData, size_t ALength, const uint32_t* ATable);

 protected:
  uint32_t FCurrentCRC = 0;

 private:
  bool FUseClmul;
};

class THashCRC32_PKZIP : public THashCRC32Fast {
 public:
  std::string Name() const override { return "THashCRC32_PKZIP"; }
};

class THashCRC32_PKZIP_REVERSED : public THashCRC32_PKZIP {
 public:
  std::string Name() const override { return "THashCRC32_PKZIP_REVERSED"; }
  IDigestValue FinishDigest() override;
};

class THashAdler32 : public THashBase {
 public:
  THashAdler32();
  std::string Name() const override { return "THashAdler32"; }
  void AddBytes(const uint8_t* AData, size_t ALength) override;
  using THashBase::AddBytes;
  void Reset() override;
  IDigestValue FinishDigest() override;

 private:
  uint32_t FSumA = 1, FSumB = 0;
};

// --- block digests -------------------------------------------------------------

class THashMD2 : public TBlockHash {
 public:
  THashMD2();
  std::string Name() const override { return "THashMD2"; }
  void Reset() override;

 protected:
  void AppendPadding() override;
  void ProcessBlock(const uint8_t* AData) override;
  TBytes StateToBytes() override;

 private:
  uint8_t FState[48] = {};
  uint8_t FChecksum[16] = {};
};

// MD4, MD5 and the RIPEMD family: 64-byte blocks, little-endian words.
class THashMDBase : public TBlockHash {
 public:
  void Reset() override;

 protected:
  THashMDBase(int32_t AStateWords, int32_t ADigestLength);
  void AppendPadding() override;
  TBytes StateToBytes() override;

  THashLibUInt32Array State;
};

class THashMD4 : public THashMDBase {
 public:
  THashMD4() : THashMDBase(4, 16) {}
  std::string Name() const override { return "THashMD4"; }

 protected:
  void ProcessBlock(const uint8_t* AData) override;
};

class THashMD5 : public THashMDBase {
 public:
  THashMD5() : THashMDBase(4, 16) {}
  std::string Name() const override { return "THashMD5"; }

 protected:
  void ProcessBlock(const uint8_t* AData) override;
  void ProcessBlocks(const uint8_t* AData, size_t ACount) override;
};

// The RIPEMD of 1992 (two lines of three rounds, 128 bits).
class THashRIPEMD : public THashMDBase {
 public:
  THashRIPEMD() : THashMDBase(4, 16) {}
  std::string Name() const override { return "THashRIPEMD"; }

 protected:
  void ProcessBlock(const uint8_t* AData) override;
};

class THashRIPEMD128 : public THashMDBase {
 public:
  THashRIPEMD128() : THashMDBase(4, 16) {}
  std::string Name() const override { return "THashRIPEMD128"; }

 protected:
  void ProcessBlock(const uint8_t* AData) override;
};

class THashRIPEMD160 : public THashMDBase {
 public:
  THashRIPEMD160() : THashMDBase(5, 20) {}
  std::string Name() const override { return "THashRIPEMD160"; }
  void Reset() override;

 protected:
  void ProcessBlock(const uint8_t* AData) override;
};

class THashRIPEMD256 : public THashMDBase {
 public:
  THashRIPEMD256() : THashMDBase(8, 32) {}
  std::string Name() const override { return "THashRIPEMD256"; }
  void Reset() override;

 protected:
  void ProcessBlock(const uint8_t* AData) override;
};

class THashRIPEMD320 : public THashMDBase {
 public:
  THashRIPEMD320() : THashMDBase(10, 40) {}
  std::string Name() const override { return "THashRIPEMD320"; }
  void Reset() override;

 protected:
  void ProcessBlock(const uint8_t* AData) override;
};

class THashSHA0 : public TBlockHash {
 public:
  THashSHA0();
  std::string Name() const override { return "THashSHA0"; }
  void Reset() override;

 protected:
  void AppendPadding() override;
  void ProcessBlock(const uint8_t* AData) override;
  void ProcessBlocks(const uint8_t* AData, size_t ACount) override;
  TBytes StateToBytes() override;
  // Message words 16 to 79 from words 0 to 15.
  virtual void ExpandSchedule(uint32_t* AWords) const;

  THashLibUInt32Array State;
};

class THashSHA1 : public THashSHA0 {
 public:
  THashSHA1();
  std::string Name() const override { return "THashSHA1"; }

 protected:
  void ExpandSchedule(uint32_t* AWords) const override;
  void ProcessBlocks(const uint8_t* AData, size_t ACount) override;

 private:
  bool FUseSHANI;
};

class THashSHA2_256Base : public TBlockHash {
 public:
  void Reset() override;

 protected:
  explicit THashSHA2_256Base(int32_t ADigestLength);
  virtual void InitialState(uint32_t* AState) const = 0;
  void AppendPadding() override;
  void ProcessBlock(const uint8_t* AData) override;
  void ProcessBlocks(const uint8_t* AData, size_t ACount) override;
  TBytes StateToBytes() override;

  THashLibUInt32Array State;

 private:
  bool FUseSHANI;
};

class THashSHA2_224 : public THashSHA2_256Base {
 public:
  THashSHA2_224() : THashSHA2_256Base(28) {}
  std::string Name() const override { return "THashSHA2_224"; }

 protected:
  void InitialState(uint32_t* AState) const override;
};

class THashSHA2_256 : public THashSHA2_256Base {
 public:
  THashSHA2_256() : THashSHA2_256Base(32) {}
  std::string Name() const override { return "THashSHA2_256"; }

 protected:
  void InitialState(uint32_t* AState) const override;
};

class THashSHA2_512Base : public TBlockHash {
 public:
  void Reset() override;

 protected:
  explicit THashSHA2_512Base(int32_t ADigestLength);
  virtual void InitialState(uint64_t* AState) const = 0;
  void AppendPadding() override;
  void ProcessBlock(const uint8_t* AData) override;
  void ProcessBlocks(const uint8_t* AData, size_t ACount) override;
  TBytes StateToBytes() override;

  THashLibUInt64Array State;
};

class THashSHA2_384 : public THashSHA2_512Base {
 public:
  THashSHA2_384() : THashSHA2_512Base(48) {}
  std::string Name() const override { return "THashSHA2_384"; }

 protected:
  void InitialState(uint64_t* AState) const override;
};

class THashSHA2_512 : public THashSHA2_512Base {
 public:
  THashSHA2_512() : THashSHA2_512Base(64) {}
  std::string Name() const override { return "THashSHA2_512"; }

 protected:
  void InitialState(uint64_t* AState) const override;
};

class THashSHA3 : public TBlockHash {
 public:
  void Reset() override;

 protected:
  explicit THashSHA3(int32_t ADigestLength);
  void AppendPadding() override;
  void ProcessBlock(const uint8_t* AData) override;
  void ProcessBlocks(const uint8_t* AData, size_t ACount) override;
  TBytes StateToBytes() override;

  THashLibUInt64Array State;
  int32_t HashSize;
  int32_t Rate;
  uint8_t PaddingByte = 0x06;
};

class THashSHA3_224 : public THashSHA3 {
 public:
  THashSHA3_224() : THashSHA3(28) {}
  std::string Name() const override { return "THashSHA3_224"; }
};

class THashSHA3_256 : public THashSHA3 {
 public:
  THashSHA3_256() : THashSHA3(32) {}
  std::string Name() const override { return "THashSHA3_256"; }
};

class THashSHA3_384 : public THashSHA3 {
 public:
  THashSHA3_384() : THashSHA3(48) {}
  std::string Name() const override { return "THashSHA3_384"; }
};

class THashSHA3_512 : public THashSHA3 {
 public:
  THashSHA3_512() : THashSHA3(64) {}
  std::string Name() const override { return "THashSHA3_512"; }
};

class THashWhirlPool : public TBlockHash {
 public:
  THashWhirlPool();
  std::string Name() const override { return "THashWhirlPool"; }
  void Reset() override;

 protected:
  void AppendPadding() override;
  void ProcessBlock(const uint8_t* AData) override;
  TBytes StateToBytes() override;

  THashLibUInt64Array State;
};

// GOST R 34.11-94 with the substitution boxes of the test parameter set.
class THashGost : public TBlockHash {
 public:
  THashGost();
  std::string Name() const override { return "THashGost"; }
  void Reset() override;

 protected:
  void AppendPadding() override;
  void ProcessBlock(const uint8_t* AData) override;
  TBytes StateToBytes() override;

  THashLibUInt32Array State;
  THashLibUInt32Array ControlSum;
};

// ---------------------------------------------------------------------------
// File hash by algorithm code
// ---------------------------------------------------------------------------

using THashAlgorithmCode = int32_t;

inline constexpr THashAlgorithmCode hacAdler32 = 1000;
inline constexpr THashAlgorithmCode hacWhirlpool = 1001;
inline constexpr THashAlgorithmCode hacCRC32_BZIP2_REVERSED = 2001;
inline constexpr THashAlgorithmCode hacCRC32_PKZIP = 2002;
inline constexpr THashAlgorithmCode hacCRC32_PKZIP_REVERSED = 2003;
inline constexpr THashAlgorithmCode hacGost = 3001;
inline constexpr THashAlgorithmCode hacMD2 = 5001;
inline constexpr THashAlgorithmCode hacMD4 = 5002;
inline constexpr THashAlgorithmCode hacMD5 = 5003;
inline constexpr THashAlgorithmCode hacRIPEMD = 6000;
inline constexpr THashAlgorithmCode hacRIPEMD128 = 6001;
inline constexpr THashAlgorithmCode hacRIPEMD160 = 6002;
inline constexpr THashAlgorithmCode hacRIPEMD256 = 6003;
inline constexpr THashAlgorithmCode hacRIPEMD320 = 6004;
inline constexpr THashAlgorithmCode hacSHA1 = 7001;
inline constexpr THashAlgorithmCode hacSHA2_224 = 7002;
inline constexpr THashAlgorithmCode hacSHA2_256 = 7003;
inline constexpr THashAlgorithmCode hacSHA2_384 = 7004;
inline constexpr THashAlgorithmCode hacSHA2_512 = 7005;
inline constexpr THashAlgorithmCode hacSHA3_224 = 7006;
inline constexpr THashAlgorithmCode hacSHA3_256 = 7007;
inline constexpr THashAlgorithmCode hacSHA3_384 = 7008;
inline constexpr THashAlgorithmCode hacSHA3_512 = 7009;

// All 23 codes in ascending order.
const std::vector<THashAlgorithmCode>& HashAlgorithmCodes();
// A new object of the code's class; nullptr for an unknown code.
std::unique_ptr<THashBase> CreateHashObject(THashAlgorithmCode ACode);

// The digest of the whole file as upper-case hex (ABase 16) or converted to
// ABase; empty text for a missing file, anything but a regular file, a file
// that cannot be opened or read, and an unknown code (then converted, like
// the empty text, when ABase is not 16). Never throws.
std::string HashFile(const std::string& AFileName, THashAlgorithmCode AAlgorithm, int32_t ABase = 16);
// The digest of the stream from its position to its end. Throws
// EHashStreamError on a read error.
std::string HashStream(std::istream* AStream, THashAlgorithmCode AAlgorithm, int32_t ABase = 16);

// The per-code routines: the upper-case hex digest of the stream from its
// position to its end.
std::string HashStreamAdler32(std::istream* AStream);
std::string HashStreamWhirlpool(std::istream* AStream);
std::string HashStreamCRC32_BZIP2_REVERSED(std::istream* AStream);
std::string HashStreamCRC32_PKZIP(std::istream* AStream);
std::string HashStreamCRC32_PKZIP_REVERSED(std::istream* AStream);
std::string HashStreamGost(std::istream* AStream);
std::string HashStreamMD2(std::istream* AStream);
std::string HashStreamMD4(std::istream* AStream);
std::string HashStreamMD5(std::istream* AStream);
std::string HashStreamRIPEMD(std::istream* AStream);
std::string HashStreamRIPEMD128(std::istream* AStream);
std::string HashStreamRIPEMD160(std::istream* AStream);
std::string HashStreamRIPEMD256(std::istream* AStream);
std::string HashStreamRIPEMD320(std::istream* AStream);
std::string HashStreamSHA1(std::istream* AStream);
std::string HashStreamSHA2_224(std::istream* AStream);
std::string HashStreamSHA2_256(std::istream* AStream);
std::string HashStreamSHA2_384(std::istream* AStream);
std::string HashStreamSHA2_512(std::istream* AStream);
std::string HashStreamSHA3_224(std::istream* AStream);
std::string HashStreamSHA3_256(std::istream* AStream);
std::string HashStreamSHA3_384(std::istream* AStream);
std::string HashStreamSHA3_512(std::istream* AStream);

// Several codes over one read of the file: one text per code, in the order
// given, each as HashFile gives it. The file is read once in chunks that
// every hash object takes in turn; for several codes and a file above 1 MiB
// the objects work on separate threads (joined before it returns). AStop
// (may be null) is tested between chunks: when it is set, every text is
// empty. Never throws.
std::vector<std::string> HashFileMulti(const std::string& AFileName, const std::vector<THashAlgorithmCode>& ACodes,
                                       int32_t ABase = 16, const std::atomic<bool>* AStop = nullptr);
