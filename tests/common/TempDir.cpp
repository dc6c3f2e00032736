/*
 * Scratch files and folders for tests, with byte helpers to write and compare what they hold. A
 * temporary folder is made under the system's own and removed with its object. Deep test files lie
 * under a chain of equally named folders that is walked one descriptor at a time; creation,
 * reading and removal share that walk and its one check, a chain of depth + 1 descriptors. The
 * other helpers keep no state.
 */
#include "tests/common/TempDir.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = fs::temp_directory_path() / ("vantrel-test-" + std::to_string(rd()));
    std::error_code ec;
    // False without an error means the name is already taken, so a folder another run made is
    // never adopted; the next attempt draws a new number.
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The error code overloads keep a failed clean-up from throwing out of the destructor.
  std::error_code ec;
  // Tests may leave read-only entries behind; make them removable first.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// Only joins, creating nothing; the name must be relative, as an absolute one would replace the
// folder.
std::string TempDir::operator/(std::string_view name) const { return (path_ / name).string(); }

std::string TempDir::File(std::string_view name, std::string_view content) const {
  fs::path p = path_ / name;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write test file " + p.string());
  return p.string();
}

std::string TempDir::Folder(std::string_view name) const {
  fs::path p = path_ / name;
  fs::create_directories(p);
  return p.string();
}

namespace {

// Descriptors of AFolder and the first ADepth folders below it named AName,
// each opened from the one before (those that could be opened).
std::vector<int> OpenChain(const std::string& AFolder, const std::string& AName, int ADepth, bool AMake) {
  // The result is never empty: its first element is -1 when AFolder can't be opened. With ADepth 3
  // a full chain has four descriptors, all open at once, and the caller closes them.
  std::vector<int> fds{::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  while (fds.back() >= 0 && static_cast<int>(fds.size()) <= ADepth) {
    // The result is ignored because a folder that already exists will do; the open below decides.
    // Each call passes a single name, so the whole path may exceed the system's limit on path
    // length.
    if (AMake) ::mkdirat(fds.back(), AName.c_str(), 0700);
    const int fd = ::openat(fds.back(), AName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) break;
    fds.push_back(fd);
  }
  return fds;
}

void CloseChain(const std::vector<int>& AFds) {
  for (int fd : AFds)
    if (fd >= 0) ::close(fd);
}

}  // namespace

TDeepFile::TDeepFile(const std::string& AFolder, const std::string& AFolderName, int ADepth, const std::string& AName,
                     std::string_view AContent)
    : folder_(AFolder), folderName_(AFolderName), name_(AName), path_(AFolder), depth_(ADepth) {
  const std::vector<int> fds = OpenChain(folder_, folderName_, depth_, true);
  const bool made = static_cast<int>(fds.size()) == depth_ + 1;
  const int fd = made ? ::openat(fds.back(), name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
  const bool written = fd >= 0 && ::write(fd, AContent.data(), AContent.size()) == static_cast<ssize_t>(AContent.size());
  if (fd >= 0) ::close(fd);
  CloseChain(fds);
  if (!written) throw std::runtime_error("cannot make a deep test file in " + AFolder);
  // Text only: the path may be too long for a call that takes it whole.
  for (int i = 0; i < depth_; ++i) path_ += "/" + folderName_;
  path_ += "/" + name_;
}

TDeepFile::~TDeepFile() {
  std::vector<int> fds = OpenChain(folder_, folderName_, depth_, false);
  if (static_cast<int>(fds.size()) == depth_ + 1) ::unlinkat(fds.back(), name_.c_str(), 0);
  // Deepest first, as a folder must be empty to be removed. One that holds anything else stays,
  // and so do those above it.
  for (size_t i = fds.size() - 1; i > 0; --i) {
    ::close(fds[i]);
    // Marks it closed, so that CloseChain doesn't close the number a second time.
    fds[i] = -1;
    ::unlinkat(fds[i - 1], folderName_.c_str(), AT_REMOVEDIR);
  }
  CloseChain(fds);
}

// Empty also when the chain or the file can't be opened.
std::string TDeepFile::Read() const {
  const std::vector<int> fds = OpenChain(folder_, folderName_, depth_, false);
  std::string bytes;
  const int fd = static_cast<int>(fds.size()) == depth_ + 1 ? ::openat(fds.back(), name_.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  char buffer[4096];
  for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(got));
  if (fd >= 0) ::close(fd);
  CloseChain(fds);
  return bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

std::string UTF16Bytes(std::u16string_view units, bool be) {
  std::string r;
  // No byte order mark is added, and surrogates pass as they stand: 0x20AC gives 20 AC when be is
  // set, else AC 20.
  for (char16_t u : units) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    r += be ? hi : lo;
    r += be ? lo : hi;
  }
  return r;
}

std::string KeyringLikeBytes() {
  std::string s(695, '\0');
  for (size_t i = 0; i < s.size(); ++i) {
    // The same bytes in every run. At i = 24 the sum is 1793, whose low byte 1 becomes 0x41 below.
    unsigned b = static_cast<unsigned>((i * 73 + 41) & 0xFF);
    // No zero (and no control character) where a UTF-32LE unit starts.
    if (i % 4 == 0 && b < 0x20) b |= 0x40;
    s[i] = static_cast<char>(b);
  }
  // Zero bytes at the three other places of a unit, near the start.
  s[5] = s[10] = s[15] = s[41] = '\0';
  s[0] = static_cast<char>(0x99);  // a packet tag
  return s;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string r;
  // Unsigned, as a byte from 0x80 up would otherwise give a negative index.
  for (unsigned char c : bytes) {
    if (!r.empty()) r += ' ';
    r += digits[c >> 4];
    r += digits[c & 15];
  }
  return r;
}

// Not recursive; a folder that can't be listed counts as 0.
size_t EntriesIn(const std::filesystem::path& folder) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

bool LockFolder(const std::string& folder, bool on) {
  // Permission bits don't hold root back, so root needs the immutable flag instead. Unlock before
  // the TempDir goes, or its removal fails silently.
  if (::geteuid() != 0) return ::chmod(folder.c_str(), on ? 0555 : 0755) == 0;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int flags = 0;
  bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // The call sets the whole flag word, so the other flags read above are kept.
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (fd >= 0) ::close(fd);
  return done;
}
