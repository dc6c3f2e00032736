/*
 * Reports a failed check and stops the process, keeps one temporary folder per process with input
 * files in it, and turns seed bytes into repeatable numbers. The checked system calls for the
 * folder and files end in Fail as well, which does not return, so no caller handles an error after
 * it. The folder's path is one static string: WorkFolder fills it on the first call, TInputFile
 * builds its names on it, and the exit handler deletes what it names.
 */
#include "fuzz/FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/platform/UTF8Utils.h"

namespace fuzz {

void Fail(const char* AFile, int ALine, const char* ACondition, std::string_view AMessage) {
  // Shown byte for byte: a NUL would end the printed text early and other
  // controls would hide what the message holds, so they are written as \xNN
  // (a CR as \r); line breaks stay.
  std::string shown;
  char hex[5];
  for (const char c : AMessage) {
    const auto b = static_cast<unsigned char>(c);
    // Tested unsigned, so bytes from 128 up pass and UTF-8 text stays readable.
    if (b == '\n' || (b >= 32 && b != 127)) {
      shown += c;
    } else if (b == '\r') {
      shown += "\\r";
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      shown += hex;
    }
  }
  std::fprintf(stderr, "%s:%d: check failed: %s\n  %s\n", AFile, ALine, ACondition, shown.c_str());
  std::fflush(stderr);
  // abort runs no atexit handlers, so the work folder stays on disk after a failure.
  std::abort();
}

std::string_view Trimmed(std::string_view AText) {
  while (!AText.empty() && static_cast<unsigned char>(AText.front()) <= 32) AText.remove_prefix(1);
  while (!AText.empty() && static_cast<unsigned char>(AText.back()) <= 32) AText.remove_suffix(1);
  return AText;
}

bool ReadInt32(std::string_view AText, int32_t& AValue) {
  bool negative = false;
  if (!AText.empty() && (AText[0] == '+' || AText[0] == '-')) {
    negative = AText[0] == '-';
    AText.remove_prefix(1);
  }
  if (AText.empty()) return false;
  int64_t v = 0;
  for (char c : AText) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Checked after each digit, so v cannot overflow however long the text is. The 1 more admits
    // 2147483648, which is valid only after a minus; without one the test below the loop refuses
    // it.
    if (v > int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return false;
  AValue = static_cast<int32_t>(v);
  return true;
}

void CheckUTF8(std::string_view AText, std::string_view AWhat) {
  if (IsValidUTF8(AText)) return;
  std::string message = std::string(AWhat) + " is not valid UTF-8:";
  char hex[4];
  for (const char c : AText) {
    std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(c));
    message += hex;
  }
  Fail(__FILE__, __LINE__, "IsValidUTF8(AText)", message);
}

namespace {

std::string& FolderPath() {
  static std::string path;
  return path;
}

void RemoveFolder() {
  std::error_code ec;
  if (!FolderPath().empty()) std::filesystem::remove_all(FolderPath(), ec);
}

}  // namespace

const std::string& WorkFolder() {
  std::string& path = FolderPath();
  if (path.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantrel-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) Fail(__FILE__, __LINE__, "mkdtemp", pattern);
    path = pattern;
    // The static string was constructed before this registration, so the handler runs before its
    // destruction.
    std::atexit(RemoveFolder);
  }
  return path;
}

TInputFile::TInputFile(std::initializer_list<const char*> ANames) {
  for (const char* name : ANames) {
    if (FCount == kMaxNames) Fail(__FILE__, __LINE__, "FCount < kMaxNames", name);
    FPaths[FCount++] = WorkFolder() + "/" + name;
  }
  // Creates the first file, since link needs an existing one. A later name equal to the first
  // would unlink it and fail.
  Write(nullptr, 0);
  for (size_t i = 1; i < FCount; ++i) {
    ::unlink(FPaths[i].c_str());
    if (::link(FPaths[0].c_str(), FPaths[i].c_str()) != 0) Fail(__FILE__, __LINE__, "link", FPaths[i]);
  }
}

void TInputFile::Write(const uint8_t* AData, size_t ASize) {
  // In place (no new file): the other names are links to this one.
  const int fd = ::open(FPaths[0].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail(__FILE__, __LINE__, "open", FPaths[0]);
  size_t done = 0;
  // write may take fewer bytes than asked, so the rest is offered again.
  while (done < ASize) {
    const ssize_t n = ::write(fd, AData + done, ASize - done);
    if (n <= 0) Fail(__FILE__, __LINE__, "write", FPaths[0]);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

TRandom::TRandom(std::string_view ASeedBytes) : FState(1469598103934665603ull) {
  for (unsigned char c : ASeedBytes) FState = (FState ^ c) * 1099511628211ull;
}

uint32_t TRandom::Next() {
  // splitmix64
  uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
}

size_t TRandom::ChunkSize(size_t AMax) {
  if (AMax <= 1) return 1;
  const uint32_t r = Next();
  // One draw in four spans the whole range, others at most 16. With AMax 100, r = 240 gives 1 + 60
  // % 100 = 61, and r = 241 gives 1 + 60 % 16 = 13.
  const size_t limit = (r & 3) == 0 ? AMax : (AMax < 16 ? AMax : 16);
  return 1 + (r >> 2) % limit;
}

}  // namespace fuzz
