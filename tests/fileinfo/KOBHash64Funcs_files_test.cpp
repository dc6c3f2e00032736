// Hashing files: what HashFile gives for files that are not ordinary, the
// one-pass routine, the accelerated code against the portable one, and a
// large random file against the system's own tools.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>

#include "fileinfo/hash/KOBHash64Funcs.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "tests/common/TempDir.h"
#include "tests/fileinfo/HashTestUtil.h"

// Hashes files through HashFile and HashFileMulti, and one stream through HashStream, then
// compares the results with known digests, with another way through the library, or with
// command-line tools. Inputs are made in a TempDir, mostly from seeded random bytes, so a failure
// can be repeated. An empty text stands for a file that could not be hashed, and HashFileMulti
// answers by position, one text for each code. The read-failure setting outlives a call, so its
// test sets it again before each hash and turns it off at the end. Tool runs go through RunTool,
// which hands environ to the child.
extern char** environ;

using namespace hashtest;

namespace {

// HashFileMulti returns its texts in the order of this list, and the failure tests take the
// expected number of empty texts from its size.
const std::vector<THashAlgorithmCode> kColumnCodes = {hacMD5,      hacCRC32_BZIP2_REVERSED, hacCRC32_PKZIP,
                                                      hacSHA1,     hacSHA2_224,             hacSHA2_256,
                                                      hacSHA2_384, hacSHA2_512};

// Runs a program with an argument list (no shell); its standard output, or
// nothing when it cannot be started or fails.
bool RunTool(const std::vector<std::string>& AArgs, std::string& AOut) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The pointers borrow the strings in AArgs, which outlive the spawn. The cast is needed because
  // posix_spawnp takes char* and not const char*.
  for (const auto& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawnp searches PATH and returns its error number instead of setting errno. pid has a
  // value only when rc is 0.
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its own write end, or the read loop would never see the end of the
  // pipe after the child exits.
  close(pipefd[1]);
  AOut.clear();
  // The pipe is drained before waitpid: a child with more output than the pipe holds would block
  // in write, and waiting first would hang both.
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) AOut.append(buf, static_cast<size_t>(n));
  }
  close(pipefd[0]);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // A tool killed by a signal counts as failed, just like one with a non-zero exit code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The first word of the tool's output, upper-cased.
std::string ToolDigest(const std::vector<std::string>& AArgs) {
  std::string out;
  if (!RunTool(AArgs, out)) return {};
  // For "d41d8c...  name" this keeps the part before the first blank. Without a blank or line end
  // the position is npos and substr keeps the whole output.
  return Upper(out.substr(0, out.find_first_of(" \n")));
}

bool HaveTool(const std::string& AName) {
  std::string out;
  // The name arrives as $0 and is not pasted into the script, so the shell does not parse it as
  // code.
  return RunTool({"sh", "-c", "command -v \"$0\"", AName}, out) && !out.empty();
}

}  // namespace

TEST(HashFile, FilesThatAreNotOrdinaryGiveEmptyText) {
  TempDir dir;
  const std::string empty = dir.File("empty.bin", "");
  // An empty regular file still has a digest, that of no bytes. This keeps it distinct from the
  // failures below, which give empty text.
  EXPECT_EQ(HashFile(empty, hacMD5), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(HashFile(empty, hacCRC32_PKZIP), "00000000");
  EXPECT_EQ(HashFile(dir / "missing.bin", hacMD5), "");
  EXPECT_EQ(HashFile(dir.Folder("sub"), hacSHA2_256), "");
  EXPECT_EQ(HashFile("", hacSHA2_256), "");
  // A FIFO without a writer: empty text at once, no waiting.
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(HashFile(fifo, hacMD5), "");
  // A failed file still yields one entry for each code, so callers can index the result without
  // checking its size.
  EXPECT_EQ(HashFileMulti(fifo, kColumnCodes), std::vector<std::string>(kColumnCodes.size()));
  // Reading /dev/null would give zero bytes, and so the digest of nothing. Empty text shows that a
  // device is refused by its kind.
  EXPECT_EQ(HashFile("/dev/null", hacMD5), "");
  EXPECT_EQ(HashFile(empty, 9999), "");
}

TEST(HashFile, UnreadableFileGivesEmptyText) {
  TempDir dir;
  const std::string f = dir.File("secret.bin", "abc");
  ASSERT_EQ(chmod(f.c_str(), 0), 0);
  // The other user must be able to pass through the folder, so that the refusal comes from the
  // mode of the file itself.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  auto check = [&f] {
    return HashFile(f, hacMD5).empty() && HashFileMulti(f, {hacMD5, hacSHA1}) == std::vector<std::string>(2);
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  // Root reads every file: ask as an ordinary user, in a child process.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first: once the user id is dropped, the process may no longer change its
    // group. Exit code 2 keeps a failed switch apart from a failed check.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    // _exit runs no destructors or exit handlers, so the child neither removes the parent's
    // TempDir nor writes buffered test output a second time.
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become an ordinary user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HashFile, AReadErrorGivesEmptyTextNotAShortDigest) {
  TempDir dir;
  const std::string f = dir.File("big.bin", RandomBytes(300000, 2));
  // The limit of 100000 lies inside the 300000 bytes, so the error comes after the file was opened
  // and could be partly read.
  ReadOnlyFileFailReadsAfter(100000);
  const std::string single = HashFile(f, hacSHA1);
  ReadOnlyFileFailReadsAfter(100000);
  const auto multi = HashFileMulti(f, kColumnCodes);
  ReadOnlyFileFailReadsAfter(100000);
  const auto multiOne = HashFileMulti(f, {hacMD5});  // read in the calling thread
  // Failures are switched off before the checks. The last check hashes the same file again and
  // shows that the empty texts came from the read error.
  ReadOnlyFileFailReadsAfter(-1);
  EXPECT_EQ(single, "");
  EXPECT_EQ(multi, std::vector<std::string>(kColumnCodes.size()));
  EXPECT_EQ(multiOne, std::vector<std::string>{""});
  EXPECT_NE(HashFile(f, hacSHA1), "");
}

TEST(HashFile, CodesAndBases) {
  TempDir dir;
  const std::string f = dir.File("check.txt", "123456789");
  EXPECT_EQ(HashFile(f, hacCRC32_PKZIP), "CBF43926");
  // The reversed code gives the same four bytes back to front: CB F4 39 26 becomes 26 39 F4 CB.
  EXPECT_EQ(HashFile(f, hacCRC32_PKZIP_REVERSED), "2639F4CB");
  EXPECT_EQ(HashFile(f, hacCRC32_BZIP2_REVERSED), "181989FC");
  EXPECT_EQ(HashFile(f, hacAdler32), "091E01DE");
  // The base applies to the digest taken as one number: 0xCBF43926 is 3421780262 in decimal.
  EXPECT_EQ(HashFile(f, hacCRC32_PKZIP, 10), "3421780262");
  EXPECT_EQ(HashFile(f, hacCRC32_PKZIP, 2), "11001011111101000011100100100110");
  // Every code reads the whole file and gives its own digest.
  for (auto code : HashAlgorithmCodes()) EXPECT_EQ(HashFile(f, code), Digest(code, "123456789")) << code;
}

TEST(HashFile, OnePassGivesWhatEachCodeGivesAloneAndStopsOnRequest) {
  TempDir dir;
  // Sizes around the one-pass routine's chunk of 1 MiB.
  for (size_t size : {size_t(0), size_t(1000), size_t(1 << 20), size_t((2 << 20) + 17)}) {
    SCOPED_TRACE(size);
    const std::string data = RandomBytes(size, static_cast<uint32_t>(size) + 1);
    const std::string f = dir.File("data.bin", data);
    std::vector<THashAlgorithmCode> codes = kColumnCodes;
    // The unknown code sits before the second MD5, so its empty text must hold its own place and
    // not shift the result after it.
    codes.push_back(9999);
    codes.push_back(hacMD5);  // twice: two objects
    const auto multi = HashFileMulti(f, codes);
    ASSERT_EQ(multi.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(multi[i], HashFile(f, codes[i])) << codes[i];
  }
  const std::string f = dir.File("data.bin", RandomBytes(3 << 20, 9));
  std::atomic<bool> stop{true};
  // The flag is already set when the call starts. A stopped run gives empty texts for all codes,
  // not digests of a part, and the three-byte file below shows that a short file is no exception.
  EXPECT_EQ(HashFileMulti(f, kColumnCodes, 16, &stop), std::vector<std::string>(kColumnCodes.size()));
  EXPECT_EQ(HashFileMulti(dir.File("small.bin", "abc"), kColumnCodes, 16, &stop),
            std::vector<std::string>(kColumnCodes.size()));
  EXPECT_EQ(HashFileMulti(f, {hacCRC32_PKZIP}, 10)[0], HashFile(f, hacCRC32_PKZIP, 10));
  EXPECT_EQ(HashFileMulti(dir / "missing", {hacMD5}), std::vector<std::string>{""});
  EXPECT_TRUE(HashFileMulti(f, {}).empty());
}

TEST(HashFile, StreamFromTheMiddleDigestsOnlyTheRest) {
  TempDir dir;
  const std::string f = dir.File("abc.txt", "0123abc");
  std::ifstream s(f, std::ios::binary);
  s.seekg(4);
  EXPECT_EQ(HashStream(&s, hacMD5), "900150983CD24FB0D6963F7D28E17F72");
}

// The processor's instructions and the portable code agree on random input
// of every length around the kernels' step sizes, and at odd offsets.
TEST(HashAccelerated, KernelsAgreeWithThePortableCode) {
  // The test is skipped only when both instruction sets are missing. One of them is enough to run
  // all five codes.
  if (!HashHasSHAInstructions() && !HashHasCarrylessMultiply()) GTEST_SKIP() << "no accelerated code here";
  const std::string data = RandomBytes(70000, 21);
  const THashAlgorithmCode codes[] = {hacCRC32_PKZIP, hacCRC32_PKZIP_REVERSED, hacSHA1, hacSHA2_224, hacSHA2_256};
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {1023, 1024, 4096, 65535, 65536, 69999}) lengths.push_back(n);
  for (auto code : codes) {
    for (size_t len : lengths) {
      for (size_t offset : {size_t(0), size_t(3)}) {
        // Length 69999 at offset 3 would need 70002 of the 70000 bytes, so that pair is left out.
        if (offset + len > data.size()) continue;
        const std::string part = data.substr(offset, len);
        std::string fast, plain;
        {
          // Each scope closes before the next one opens, so the two settings never overlap and the
          // same bytes are digested once under each.
          TPortableScope scope(false);
          fast = Digest(code, part);
        }
        {
          TPortableScope scope(true);
          plain = Digest(code, part);
        }
        ASSERT_EQ(fast, plain) << code << " length " << len << " offset " << offset;
      }
    }
  }
}

// A random 10 MB file against every tool that knows the algorithm.
TEST(HashFile, LargeRandomFileMatchesTheSystemTools) {
  const bool rhash = HaveTool("rhash"), openssl = HaveTool("openssl");
  if (!rhash && !openssl && !HaveTool("sha256sum")) GTEST_SKIP() << "no digest tool installed";
  TempDir dir;
  const std::string f = dir.File("random.bin", RandomBytes(10'000'000, 77));
  struct TTool {
    THashAlgorithmCode code;
    std::vector<std::string> args;  // the file name is appended
    bool reverse;                   // the tool prints the bytes in the other order
  };
  const std::vector<TTool> tools = {
      {hacCRC32_PKZIP, {"rhash", "--crc32", "--simple"}, false},
      {hacCRC32_PKZIP_REVERSED, {"rhash", "--crc32", "--simple"}, true},
      {hacMD4, {"rhash", "--md4", "--simple"}, false},
      {hacMD5, {"md5sum"}, false},
      {hacMD5, {"openssl", "dgst", "-md5", "-r"}, false},
      {hacRIPEMD160, {"rhash", "--ripemd160", "--simple"}, false},
      {hacSHA1, {"sha1sum"}, false},
      {hacSHA2_224, {"sha224sum"}, false},
      {hacSHA2_256, {"sha256sum"}, false},
      {hacSHA2_256, {"openssl", "dgst", "-sha256", "-r"}, false},
      {hacSHA2_384, {"sha384sum"}, false},
      {hacSHA2_512, {"sha512sum"}, false},
      {hacSHA3_224, {"openssl", "dgst", "-sha3-224", "-r"}, false},
      {hacSHA3_256, {"openssl", "dgst", "-sha3-256", "-r"}, false},
      {hacSHA3_384, {"rhash", "--sha3-384", "--simple"}, false},
      {hacSHA3_512, {"rhash", "--sha3-512", "--simple"}, false},
      {hacWhirlpool, {"rhash", "--whirlpool", "--simple"}, false},
      {hacGost, {"rhash", "--gost94", "--simple"}, false},
  };
  std::vector<THashAlgorithmCode> codes;
  // MD5 and SHA-256 are listed for two tools each. Taking each code once lets the single pass
  // compute 16 digests for the 18 rows.
  for (const auto& t : tools)
    if (std::find(codes.begin(), codes.end(), t.code) == codes.end()) codes.push_back(t.code);
  std::map<THashAlgorithmCode, std::string> ours;
  const auto all = HashFileMulti(f, codes);
  for (size_t i = 0; i < all.size(); ++i) ours[codes[i]] = all[i];
  int compared = 0;
  for (const auto& t : tools) {
    auto args = t.args;
    args.push_back(f);
    std::string want = ToolDigest(args);
    if (want.empty()) continue;  // tool or algorithm not available here
    if (t.reverse) {
      std::string bytesReversed;
      // Pairs of digits are taken from the end: "CBF43926" gives "26", "39", "F4", "CB". The
      // unsigned index stops at 0 because the loop asks for at least 2, so it cannot wrap.
      for (size_t i = want.size(); i >= 2; i -= 2) bytesReversed += want.substr(i - 2, 2);
      want = bytesReversed;
    }
    EXPECT_EQ(ours[t.code], want) << t.code << " against " << t.args[0];
    ++compared;
  }
  // Rows whose tool gives nothing are passed over. Without this check the test would succeed even
  // if all of them were.
  EXPECT_GT(compared, 0);
  std::printf("compared %d digests with the system's tools\n", compared);
  // The one-pass result is the single-code result.
  EXPECT_EQ(ours[hacSHA2_256], HashFile(f, hacSHA2_256));
}
