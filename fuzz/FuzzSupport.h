// Helpers shared by the fuzz targets: the input as a file for readers that
// take a file name, a check that stops the process with a message when
// something that must hold does not, and chunk sizes that a target draws
// from its input.
//
// A target is one LLVMFuzzerTestOneInput; the same source runs under the
// libFuzzer engine (the clang fuzz build) and under ReplayMain.cpp, which
// feeds it the files of a corpus once (the sanitizer build's tests). Both
// call it on one thread, so the helpers keep per-process state without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Stops the process (abort, which both the fuzzer and the replay report with
// the input) when ACondition is false.
#define FUZZ_CHECK(ACondition, AMessage) \
  ((ACondition) ? (void)0 : fuzz::Fail(__FILE__, __LINE__, #ACondition, (AMessage)))

namespace fuzz {

[[noreturn]] void Fail(const char* AFile, int ALine, const char* ACondition, std::string_view AMessage);

// Fails, naming the value AWhat and showing its bytes in hexadecimal, when a
// text a reader returns is not valid UTF-8.
void CheckUTF8(std::string_view AText, std::string_view AWhat);

// The input bytes as one file under several names (hard links of one file in
// a folder of this process, created on first use and removed at exit), so
// that a reader that picks its format by the extension sees the same bytes
// under each. Write replaces the content in place; every name sees it.
class TInputFile {
 public:
  // The names are file names ("in.mp3"); the first is the one Path() gives.
  explicit TInputFile(std::initializer_list<const char*> ANames);
  void Write(const uint8_t* AData, size_t ASize);
  const std::string& Path() const { return FPaths[0]; }
  // The path of the name given at AIndex.
  const std::string& Path(size_t AIndex) const { return FPaths[AIndex]; }
  size_t Count() const { return FCount; }

 private:
  static constexpr size_t kMaxNames = 16;
  std::string FPaths[kMaxNames];
  size_t FCount = 0;
};

// Plain readings that the targets' models of text rules share: the text
// without bytes up to 32 at both ends, and a whole number written as an
// optional sign and decimal digits that fits 32 bits (false otherwise).
std::string_view Trimmed(std::string_view AText);
bool ReadInt32(std::string_view AText, int32_t& AValue);

// The folder of this process's files (created on first use, removed at exit
// with everything in it).
const std::string& WorkFolder();

// A small deterministic generator, seeded from the input, for chunk sizes
// and choices that must not depend on anything but the input.
class TRandom {
 public:
  explicit TRandom(std::string_view ASeedBytes);
  uint32_t Next();
  // A value from 1 to AMax, small values more often (chunk borders fall
  // everywhere in a short input).
  size_t ChunkSize(size_t AMax);

 private:
  uint64_t FState;
};

}  // namespace fuzz
