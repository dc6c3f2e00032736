// KOBTextFiles: the vocabulary of encodings, byte order marks and line breaks,
// and the detection, loading and saving of text files in every encoding.
//
// Texts are UTF-8 byte strings (std::string, may hold NUL); file names are
// UTF-8 paths. Only regular files (after following symbolic links) count as
// files: a missing path, a folder, a FIFO, a socket or a device reads as a
// missing file.
//
// Errors: a file that exists but cannot be opened or read, and a file larger
// than kMaxTextFileLoadSize given to a loading function, raise ETextFileError
// (see below). Saving never raises; it returns false and leaves the old file
// untouched.
//
// Files are read in chunks; a file whose open found no bytes (the system's
// files in /proc say so whatever they hold) is read in whole chunks to where
// a read finds nothing. A long read ends between two chunks once the stop
// check of its thread asks it to (TReadStopCheck, ReadOnlyFile.h): the
// function that reads raises ETextFileError (ECANCELED).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/ReadOnlyFile.h"

struct TSafeWriteReport;  // foundation/platform/SafeFile.h
struct TRefusedLink;      // foundation/platform/SafeFile.h

// ---------------------------------------------------------------------------
// Identifiers. They are numbers with gaps: any value may be passed anywhere.
// ---------------------------------------------------------------------------
using TCodePageID = int32_t;

inline constexpr TCodePageID cpASCII = 0;
inline constexpr TCodePageID cpWindowsANSI = 1;
inline constexpr TCodePageID cpAutoDetect = 2;
inline constexpr TCodePageID cpKeep = 3;
inline constexpr TCodePageID cpNotDetected = 4;  // used by the conversion engine; no name
inline constexpr TCodePageID cpBinary = 5;
inline constexpr TCodePageID cpUTF1 = 100;
inline constexpr TCodePageID cpSCSU = 101;
inline constexpr TCodePageID cpBOCU1 = 102;
inline constexpr TCodePageID cpUTFEBCDIC = 103;
inline constexpr TCodePageID cpUTF16LE = 1200;
inline constexpr TCodePageID cpUTF16BE = 1201;
inline constexpr TCodePageID cpWindows1250 = 1250;
inline constexpr TCodePageID cpWindows1251 = 1251;
inline constexpr TCodePageID cpWindows1252 = 1252;
inline constexpr TCodePageID cpWindows1253 = 1253;
inline constexpr TCodePageID cpUTF32LE = 12000;
inline constexpr TCodePageID cpUTF32BE = 12001;
inline constexpr TCodePageID cpGB18030 = 54936;
inline constexpr TCodePageID cpUTF7ANSI = 64999;
inline constexpr TCodePageID cpUTF7 = 65000;
inline constexpr TCodePageID cpUTF8 = 65001;
inline constexpr TCodePageID cpUTF8BOM = 65002;
inline constexpr TCodePageID cpLatin1 = 88591;
inline constexpr TCodePageID cpLatin2 = 88592;

// Added by DetectEncoding to its result when the file begins with a byte
// order mark and the caller asked for it.
inline constexpr TCodePageID BOMDetectionMarker = 100000;

using TLineBreakID = int32_t;

inline constexpr TLineBreakID lbCRLF = 1310;
inline constexpr TLineBreakID lbLF = 10;
inline constexpr TLineBreakID lbCR = 13;
inline constexpr TLineBreakID lbNL = 21;
inline constexpr TLineBreakID lbFF = 10000;
inline constexpr TLineBreakID lbNEL = 10085;
inline constexpr TLineBreakID lbLS = 12028;
inline constexpr TLineBreakID lbPS = 12029;
inline constexpr TLineBreakID lbVT = 11;
inline constexpr TLineBreakID lbNone = 0;
inline constexpr TLineBreakID lbAutoDetect = 2;
inline constexpr TLineBreakID lbKeep = 3;
inline constexpr TLineBreakID lbSystem = 4;  // LF on this platform
inline constexpr TLineBreakID lbBinary = 5;

// The byte-order-mark choice on writing: 1 (and 0) write one, 2 write none,
// 3 write one exactly when the source had one.
using TWriteBOMChoice = int32_t;

inline constexpr TWriteBOMChoice bomYes = 1;
inline constexpr TWriteBOMChoice bomNo = 2;
inline constexpr TWriteBOMChoice bomKeep = 3;

// Raised when the encoding or the mark choice changes in the settings.
using TCodePageChangeNotification = std::function<void(TCodePageID ANewCodePage, bool AWriteBOM)>;

// ---------------------------------------------------------------------------
// Names, parsers and selection lists
// ---------------------------------------------------------------------------
std::string EncodingToName(TCodePageID AEncoding, bool ALongForm);
std::string EncodingToISOName(TCodePageID AEncoding);
// EncodingToISOName, followed by " BOM" when AHasBOM is set.
std::string EncodingToISONameWithBOM(TCodePageID AEncoding, bool AHasBOM);
// Any unknown name gives 65001 (UTF-8).
TCodePageID EncodingFromName(const std::string& AName);
// Like EncodingFromName, but reports an unknown name (false, AEncoding
// untouched) instead of falling back to UTF-8.
bool TryEncodingFromName(const std::string& AName, TCodePageID& AEncoding);
// Empties AList and fills it with the sixteen selectable encodings.
void GetEncodingList(TIntArray& AList);
// Empties AList and fills it with CR LF, LF, CR and, when AExtended, the six
// other kinds.
void GetLineBreakList(bool AExtended, TIntArray& AList);

// The characters of the line break, UTF-8; never empty. The system's line
// break (4) is LF; the special values and unknown ids give CR LF.
std::string LineBreakToString(TLineBreakID ALineBreak);
std::string LineBreakToName(TLineBreakID ALineBreak, bool ALongForm);
std::string LineBreakToISOName(TLineBreakID ALineBreak);
// Any unknown name gives 1310 (CR LF).
TLineBreakID LineBreakFromName(const std::string& AName);
// Like LineBreakFromName, but reports an unknown name (false, ALineBreak
// untouched) instead of falling back to CR LF.
bool TryLineBreakFromName(const std::string& AName, TLineBreakID& ALineBreak);

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

// Thrown by DetectEncoding, DetectEncodingAndBOM, FileIsBinary,
// LoadTextFromFile and LoadTextFromFileAutoDetect when a file exists but
// cannot be opened or read (no permission, I/O error), and by the two loading
// functions when the file is larger than kMaxTextFileLoadSize (error code 0)
// or memory runs out while loading it (ENOMEM); also when the stop check of
// the thread ends a read (ECANCELED), and when a file empty at its open
// grows past what its caller's TLoadGrowthCheck lets it (EFBIG). Callers
// (the engine, the reader threads) catch it and record the file as failed.
class ETextFileError : public std::runtime_error {
 public:
  ETextFileError(const std::string& AFileName, const std::string& AMessage, int AErrorCode = 0);
  const std::string& FileName() const { return FFileName; }
  // errno of the failing call; 0 for the size cap.
  int ErrorCode() const { return FErrorCode; }

 private:
  std::string FFileName;
  int FErrorCode;
};

// Why a file could not be read, in the system's words ("Permission
// denied"), for a message that names the file itself: an ETextFileError's
// errno, ENOMEM for a lack of memory, otherwise the exception's text.
std::string FileErrorReason(const std::exception& AError);

// Largest file the loading functions read into memory (2 GiB). Detection and
// FileIsBinary read in bounded chunks and accept files of any size.
inline constexpr int64_t kMaxTextFileLoadSize = int64_t{2} * 1024 * 1024 * 1024;

// Asked by a load of a file whose open found no bytes (which it reads to
// its end, whatever that then holds: the system's files in /proc say they
// are empty) before each chunk it reads, with the bytes of the file it will
// have read by that chunk's end (chunks of 1 MiB). False ends the load with
// ETextFileError (EFBIG) before that chunk is read: the caller keeps such a
// file within the memory it has for it. Never asked for a file of known
// size, which is read no further than that.
using TLoadGrowthCheck = std::function<bool(uint64_t AReadBytes)>;

// ---------------------------------------------------------------------------
// Detection
// ---------------------------------------------------------------------------

// The encoding of the file (0 for a missing or empty file); with AAddMarker,
// BOMDetectionMarker is added when the file begins with a byte order mark.
// Without a mark the content decides; where its zero bytes tell UTF-32 but
// UTF-32 would lose units and UTF-16 of the same byte order would not (text
// in CJK or emoji), it is UTF-16.
TCodePageID DetectEncoding(const std::string& AFileName, bool AAddMarker);
// DetectEncoding on bytes already read (a file's first bytes, the whole of a
// short file): the same marks and content rules. A UTF-8 sequence cut off by
// the end of ABytes counts as invalid, as at the end of a file; callers that
// pass a prefix cut it at a character start first.
TCodePageID DetectEncodingOfBytes(std::string_view ABytes, bool AAddMarker);
// Length of the byte order mark at the head of ABytes that the detection
// recognises (DetectEncodingOfBytes then names the encoding it marks), 0
// where there is none: also the marks of the encodings that are only
// detected, whose bytes loading passes through, mark included. A UTF-7 mark
// counts only as "+/v8-", which loading skips: in the others its last byte
// holds the first bits of the text after it, and decoding drops it.
size_t DetectedMarkLength(std::string_view ABytes);
// DetectEncoding with the marker, split into the encoding and the mark flag.
// Always returns true. AStop (may be null) is tested after every chunk of
// the content scan: once it is set the scan ends early and the result means
// nothing (the caller, which set it, tests it again and drops the result).
bool DetectEncodingAndBOM(const std::string& AFileName, TCodePageID& AEncoding, bool& AHasBOM,
                          const std::atomic<bool>* AStop = nullptr);
// The same on a file the caller has open (its Open gave Ok); the file stays
// the caller's, to read on without opening it again. ALossyUTF8 (may be
// null) receives whether the file was guessed as UTF-8 (no mark) and holds a
// sequence that decodes to no character (an overlong form, an encoded
// surrogate, a value above U+10FFFF): every conversion would lose its bytes,
// so such a text counts as binary.
bool DetectEncodingAndBOM(TReadOnlyFile& AFile, const std::string& AFileName, TCodePageID& AEncoding,
                          bool& AHasBOM, const std::atomic<bool>* AStop = nullptr, bool* ALossyUTF8 = nullptr);
// The first kind (CR LF, LF, CR, NL, FF, NEL, LS, PS, VT) occurring anywhere
// in the text; lbNone when none does.
TLineBreakID DetectLineBreak(std::string_view AText);
// LineBreakToString(DetectLineBreak(AText)): CR LF for a text without breaks.
std::string DetectLineBreakString(std::string_view AText);
// Appends the lines of AText, split at DetectLineBreakString, to ALines and
// returns ALines' length (the caller passes it empty). An empty text is one
// empty line; a text ending in its line break ends with an empty line.
int32_t TextToLines(TStrArray& ALines, std::string_view AText);
// Occurrences of LineBreakToString(ALineBreak) in the text.
int32_t CountLineBreaks(std::string_view AText, TLineBreakID ALineBreak);
// Whether the text LoadTextFromFileAutoDetect would read holds a control
// character that text does not contain, or its encoding was guessed without a
// byte order mark and decoding would replace or leave out a unit (UTF-16 or
// UTF-32 units that are no character, a cut-off unit at the end, UTF-8
// sequences that decode to no character); false for a missing file. Reads in
// bounded chunks and stops at the first such unit.
bool FileIsBinary(const std::string& AFileName);
// FileIsBinary on the first AMaxBytes bytes of the file only (all of it for
// a negative value): detection and the test both see the file as if it
// ended there, so a large file costs at most one bounded read.
bool FileIsBinary(const std::string& AFileName, int64_t AMaxBytes);
// The same on a file the caller has opened (its Open gave Ok), which the
// test takes over and closes; AFileName names it in errors.
bool FileIsBinary(TReadOnlyFile&& AFile, const std::string& AFileName, int64_t AMaxBytes);

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

// The file's text as UTF-8, decoded from AEncoding; a byte order mark is
// skipped only when it belongs to AEncoding. "" for a missing file. UTF-7
// (65000, 64999) drops one leading U+FEFF after decoding. Every load here
// reads the file as it was when it was opened: no more than its size then,
// however it grows meanwhile (one whose open found no bytes, as the
// system's own files in /proc say, is read to its end).
std::string LoadTextFromFile(const std::string& AFileName, TCodePageID AEncoding);
// LoadTextFromFile with the encoding DetectEncoding (without marker) gives.
std::string LoadTextFromFileAutoDetect(const std::string& AFileName);
// The same for a file the user named (a list of steps, a table of rules):
// reached under the link rule (OpenSourceUnderLinkRule) and read from what
// that walk opened, so that nothing behind another user's link is read. A
// name with no regular file behind it gives "", unopened; a refused link
// raises ETextFileError with EPERM, its link in ARefusedLink (when given).
std::string LoadTextFromFileUnderLinkRule(const std::string& AFileName, TRefusedLink* ARefusedLink = nullptr);
// DetectEncodingAndBOM and LoadTextFromFile in one: AEncoding and AHasBOM
// receive what DetectEncodingAndBOM gives, and the result is the text
// LoadTextFromFile gives in AReadEncoding, or, for cpAutoDetect (2), in the
// detected encoding. The file is read once, and a second time only for a
// file without a byte order mark, read in the detected encoding, that is
// neither UTF-8 nor ASCII. A missing file gives "" (ASCII, no mark); errors
// are raised as LoadTextFromFile raises them.
std::string DetectAndLoadTextFromFile(const std::string& AFileName, TCodePageID AReadEncoding,
                                      TCodePageID& AEncoding, bool& AHasBOM);
// The same, decoding into AText, whose memory is reused: a caller loading
// file after file into one string touches no new memory for files that fit
// into what it already holds. AText is emptied first and receives the text;
// after an error its content is undefined.
void DetectAndLoadTextFromFile(const std::string& AFileName, TCodePageID AReadEncoding, TCodePageID& AEncoding,
                               bool& AHasBOM, std::string& AText);
// The same from a file the caller has opened already (AFile.Open gave Ok),
// which it takes over; AFileName names it in errors. A caller that must know
// whether the file is there before it changes anything opens it first and
// so looks the name up once.
// ABrokenGuess (may be null) receives whether the encoding was guessed (read
// with cpAutoDetect from a file without a byte order mark) and its decoding
// replaced or left out a unit (see TTextChunkDecoder::ReplacedUnits), or, for
// UTF-8, holds a sequence that decodes to no character: such a text counts as
// binary.
// AReadAtMost > 0: no more than that many bytes are read either (a file
// read again, no further than it was read the first time).
// AMayGrow (may be null) is asked as a file that its open found empty grows
// (TLoadGrowthCheck).
void DetectAndLoadTextFromFile(TReadOnlyFile&& AFile, const std::string& AFileName, TCodePageID AReadEncoding,
                               TCodePageID& AEncoding, bool& AHasBOM, std::string& AText,
                               bool* ABrokenGuess = nullptr, int64_t AReadAtMost = -1,
                               const TLoadGrowthCheck* AMayGrow = nullptr);
// One or two code units; "?" for a surrogate or a value above U+10FFFF.
std::u16string CodePointToUTF16(uint32_t ACodePoint);
// Exchanges the two bytes of every code unit.
void SwapUTF16ByteOrder(std::u16string& AText);

// Decodes a file's bytes, handed over in consecutive chunks of any size from
// the file's first byte on, to exactly the text LoadTextFromFile gives for
// the whole file in that encoding: the encoding's own byte order mark is
// skipped, a UTF-7 text loses one leading U+FEFF, and whatever a chunk border
// cuts (the bytes of a UTF-16 or UTF-32 unit, a surrogate pair, a UTF-7 run)
// is completed by the next chunk. Loading, the binary test and TTextInfo all
// decode through it, so a file reads the same whichever of them looks at it.
//
// Between chunks it holds at most a few bytes (a mark not yet decided, part
// of a code unit, a high surrogate, up to nine bytes of a UTF-7 run), so a
// file of any size can be decoded piecewise in bounded memory. One object
// decodes one text at a time; it is not shared between threads.
class TTextChunkDecoder {
 public:
  explicit TTextChunkDecoder(TCodePageID AEncoding);
  ~TTextChunkDecoder();
  TTextChunkDecoder(TTextChunkDecoder&&) noexcept;
  TTextChunkDecoder& operator=(TTextChunkDecoder&&) noexcept;
  TTextChunkDecoder(const TTextChunkDecoder&) = delete;
  TTextChunkDecoder& operator=(const TTextChunkDecoder&) = delete;

  TCodePageID Encoding() const;

  // Decodes the next bytes of the file and appends their text to AText; a
  // part that the following bytes complete is held back.
  void Feed(const void* AData, size_t ASize, std::string& AText);
  std::string Feed(std::string_view ABytes);
  // Ends the file: appends what was held back (a cut-off unit is ignored and
  // a lone surrogate left out, as loading does). The decoder is then ready
  // for the first bytes of another file in the same encoding.
  void Finish(std::string& AText);
  std::string Finish();

  // Code units that decoding replaced by "?" or left out since the decoder
  // was made: UTF-32 values that are no character, unpaired UTF-16
  // surrogates, and a unit cut off by the end of a text. Other encodings
  // replace nothing (UTF-8 is not checked; every byte of a single-byte table
  // is a character). A text whose encoding was guessed and whose decoding
  // replaced a unit counts as binary: the guess would destroy its bytes.
  uint64_t ReplacedUnits() const;

  // Length of the byte order mark that loading skips when a file in
  // AEncoding begins with these bytes: only a mark of that encoding itself,
  // and only when all its bytes are there; 0 otherwise.
  static size_t SkippedMarkLength(TCodePageID AEncoding, const void* AHead, size_t ASize);
  // The most bytes of text that AFileBytes bytes can decode to (for
  // reserving memory ahead).
  static uint64_t MaxTextSize(TCodePageID AEncoding, uint64_t AFileBytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

// ---------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------

// Writes AText in AEncoding, with a byte order mark when AWriteBOM and the
// encoding has one, replacing the file (safely: the old content stays intact
// on any failure) or, with AAppend, adding to its end; an appended text gets
// a mark only when the file is new or empty. Missing folders are created.
// Returns false when anything fails, with errno holding the system's reason
// where a system call failed (ENOMEM when memory ran out, EINVAL for an
// unusable name); never throws. AReport (when given) receives the writer's
// report: a link the link rule refused on the way is named there.
bool SaveTextToFile(const std::string& AText, const std::string& AFileName, TCodePageID AEncoding,
                    bool AWriteBOM, bool AAppend, TSafeWriteReport* AReport = nullptr);

// The bytes SaveTextToFile writes for AText in AEncoding when it replaces a
// file (mark included when AWriteBOM asks for one and the encoding has one).
// The result views either AText itself (UTF-8 without mark, raw bytes) or
// AStorage, which receives the encoded bytes; keep both alive while using it.
// Throws std::bad_alloc when memory runs out.
std::string_view EncodeTextForFile(std::string_view AText, TCodePageID AEncoding, bool AWriteBOM,
                                   std::string& AStorage);

// Hands the bytes EncodeTextForFile gives to ASink in consecutive chunks, so
// that a large text is written without an encoded copy of the whole: each
// chunk encodes 1 MiB of text (the chunk size of the test seam below), and
// where the text needs no encoding (UTF-8, raw bytes) the chunks view AText
// itself. Stops and returns false as soon as ASink returns false; true
// otherwise. Throws std::bad_alloc when memory runs out.
bool EncodeTextInChunks(std::string_view AText, TCodePageID AEncoding, bool AWriteBOM,
                        const std::function<bool(std::string_view ABytes)>& ASink);

// Encodes a text, handed over in consecutive chunks cut anywhere, to exactly
// the bytes EncodeTextForFile gives for the whole text: the mark comes first,
// the bytes of a UTF-8 sequence cut short at a chunk's end are held back
// until the next chunk completes it (or interrupts it, as the whole text
// would), and a UTF-7 run stays open across chunks. EncodeTextForFile and
// EncodeTextInChunks both encode through it. Between chunks it holds at most
// three bytes of text and an open UTF-7 run's state. One object encodes one
// text at a time; it is not shared between threads.
class TTextChunkEncoder {
 public:
  TTextChunkEncoder(TCodePageID AEncoding, bool AWriteBOM);
  ~TTextChunkEncoder();
  TTextChunkEncoder(TTextChunkEncoder&&) noexcept;
  TTextChunkEncoder& operator=(TTextChunkEncoder&&) noexcept;
  TTextChunkEncoder(const TTextChunkEncoder&) = delete;
  TTextChunkEncoder& operator=(const TTextChunkEncoder&) = delete;

  TCodePageID Encoding() const;
  // Whether the bytes after the mark are the text itself (UTF-8 and raw
  // bytes), so that a caller may write the text without encoding it.
  bool PassesTextThrough() const;

  // Appends the bytes of the next chunk of text (the mark before the first).
  void Feed(std::string_view AText, std::string& ABytes);
  // Ends the text: appends what was held back and closes an open UTF-7 run.
  // The encoder is then ready for another text, mark included.
  void Finish(std::string& ABytes);

  // The most bytes ATextBytes bytes of text encode to, mark included (for
  // reserving memory ahead).
  static uint64_t MaxEncodedSize(TCodePageID AEncoding, uint64_t ATextBytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

// Test seam: read files, and encode texts for files, in chunks of this many
// bytes (0 restores the default of 1 MiB), so that tests reach every chunk
// border with small files. Not synchronised; tests only.
void TextFilesChunkSizeForTests(size_t ABytes);
