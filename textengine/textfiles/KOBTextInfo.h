// KOBTextInfo: the encoding, byte order mark, line break and the counts of
// lines, characters and words of one text file, for the file list's
// information columns.
//
// LoadFromFile reads the file in bounded pieces and decodes them with the
// text files' TTextChunkDecoder, which gives what LoadTextFromFile gives for
// the whole file, so a large file is counted without being held in memory. Counts stop at the
// largest 32-bit value. It never throws: reader threads call it.
//
// A reader thread that must end early hands over its stop flag: the file is
// read in chunks and the flag tested between them; a stopped read is a
// failure with cleared values, never counts of part of the file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textengine/textfiles/KOBTextFiles.h"

class TTextInfo {
 public:
  // Loads the file unless the name is empty (the file list loads later).
  explicit TTextInfo(const std::string& AFileName = std::string());
  virtual ~TTextInfo();

  // Zero counts, no line break, ASCII, no mark; Tag stays.
  void Clear();
  // True when the file was read and counted as text. A missing file (or a
  // path that is no regular file) gives false and leaves every value as it
  // was; a binary file (as FileIsBinary judges it) gives false with
  // Encoding and LineBreak 5 and zero counts; a file that cannot be read
  // (denied, or an I/O error anywhere in it, never taken for its end) gives
  // false with cleared values.
  bool LoadFromFile(const std::string& AFileName);
  // Counts and line break of a text; always true.
  bool AnalyseText(const std::string& AText);

  TCodePageID Encoding() const { return FEncoding; }
  TLineBreakID LineBreak() const { return FLineBreak; }
  int32_t Lines() const { return FLines; }
  int32_t Chars() const { return FChars; }
  int32_t Words() const { return FWords; }
  bool BOM() const { return FBOM; }
  std::string EncodingAsStr() const;
  std::string LineBreakAsStr() const;
  std::string LineBreakAsISOStr() const;

  int32_t Tag = 0;

  // The flag LoadFromFile tests between chunks (null: none). Not owned; it
  // must outlive every LoadFromFile that runs while it is set here.
  void SetStopFlag(const std::atomic<bool>* AStop) { FStop = AStop; }

  // Size of the pieces LoadFromFile reads (default 1 MiB; 0 restores it).
  // Tests make it small to reach every piece border.
  void SetChunkSize(size_t ABytes);

  // Characters of a UTF-8 text as counted here: a well-formed sequence of two
  // to four bytes is one character, every other byte one.
  static size_t CountChars(std::string_view AText);

 private:
  TCodePageID FEncoding = cpASCII;
  TLineBreakID FLineBreak = lbNone;
  int32_t FLines = 0;
  int32_t FChars = 0;
  int32_t FWords = 0;
  bool FBOM = false;
  size_t FChunkSize;
  const std::atomic<bool>* FStop = nullptr;

  bool Stopped() const { return FStop != nullptr && FStop->load(std::memory_order_relaxed); }
};
