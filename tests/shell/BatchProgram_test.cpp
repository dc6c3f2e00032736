// The built program run as a user runs it from a shell: no display, an
// argument list, the exit status, standard error and the files it leaves.
#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "foundation/basic/OneLineText.h"
#include "foundation/platform/SafeFile.h"
#include "tests/common/Acls.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/TempDir.h"
#include "tests/shell/ImageMount.h"

extern char** environ;

namespace {

constexpr uid_t kOther = 65534;  // an unprivileged user

// Who runs a test that runs as root and as an ordinary user, and the other
// user whose files each of them meets.
struct TRunner {
  const char* what;
  uid_t user, other;
};
constexpr TRunner kRunners[] = {{"as root", 0, kOther}, {"as an ordinary user", kOther, kThirdUser}};

struct TRun {
  int Status = -1;
  std::string Err;
};

constexpr uid_t kNoUser = static_cast<uid_t>(-1);

// Runs the program in AFolder with AArgs, without DISPLAY or a chosen
// platform; as the user AUser (and its own group) when given, with HOME in
// AFolder. AEnv ("NAME=value") replaces the inherited locale variables when
// given, and any inherited variable it names. AFileSizeLimit (bytes) lowers
// the program's own file-size limit, as `ulimit -f` in the shell that
// starts it. APrefix (a program by its full
// path, and its arguments) runs the program when given. Status -1 when it
// could not be started.
TRun RunProgram(const std::string& AFolder, const std::vector<std::string>& AArgs,
                const std::vector<std::string>& AEnv = {}, uid_t AUser = kNoUser,
                rlim_t AFileSizeLimit = RLIM_INFINITY, const std::vector<std::string>& APrefix = {},
                rlim_t ADescriptorLimit = RLIM_INFINITY) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=") || v.starts_with("QT_QPA_PLATFORM=")) continue;
    if (!AEnv.empty() && (v.starts_with("LC_") || v.starts_with("LANG=") || v.starts_with("LANGUAGE=") ||
                          v.starts_with("XDG_CONFIG_HOME=")))
      continue;
    if (std::any_of(AEnv.begin(), AEnv.end(),
                    [&v](const std::string& AGiven) { return v.starts_with(AGiven.substr(0, AGiven.find('=') + 1)); }))
      continue;
    env.push_back(v);
  }
  env.insert(env.end(), AEnv.begin(), AEnv.end());
  if (AUser != kNoUser) {
    std::erase_if(env, [](const std::string& v) { return v.starts_with("HOME="); });
    env.push_back("HOME=" + AFolder);
  }
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  // A prefix (a tracer) runs the program: its first word by its full path.
  std::vector<std::string> args = APrefix;
  args.push_back(VANTREL_PROGRAM);
  args.insert(args.end(), AArgs.begin(), AArgs.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string errFile = AFolder + "/../stderr.txt";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, AFolder.c_str());
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  TRun run;
  if (AUser != kNoUser || AFileSizeLimit != RLIM_INFINITY || ADescriptorLimit != RLIM_INFINITY) {
    pid = fork();
    if (pid == 0) {
      const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int in = ::open("/dev/null", O_RDONLY);
      if (err < 0 || in < 0 || ::dup2(err, 2) < 0 || ::dup2(in, 0) < 0 || ::chdir(AFolder.c_str()) != 0)
        _exit(127);
      if (AUser != kNoUser && (::setgroups(0, nullptr) != 0 || ::setgid(AUser) != 0 || ::setuid(AUser) != 0))
        _exit(127);
      if (AFileSizeLimit != RLIM_INFINITY) {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        limit.rlim_cur = std::min(AFileSizeLimit, limit.rlim_max);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
      }
      // Soft and hard alike, as `ulimit -n` sets them: the program cannot
      // raise it.
      const struct rlimit files {ADescriptorLimit, ADescriptorLimit};
      if (ADescriptorLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(127);
      ::execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    int ws = 0;
    if (pid > 0 && waitpid(pid, &ws, 0) == pid) run.Status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    if (run.Status == 127) run.Status = -1;
  } else if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    run.Status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  posix_spawn_file_actions_destroy(&fa);
  run.Err = ReadBytes(errFile);
  std::filesystem::remove(errFile);
  return run;
}

std::string Utf16LeWithMark(const std::string& AAscii) {
  std::string out = "\xFF\xFE";
  for (char c : AAscii) {
    out += c;
    out += '\0';
  }
  return out;
}

const std::string kSource = Utf16LeWithMark("one\r\ntwo\r\n");

class BatchProgram : public ::testing::Test {
 protected:
  TempDir Dir;
  std::string Work = Dir.Folder("work");
  std::string Src = Dir.Folder("work/src");
  std::string Out = Dir.Folder("work/out");
};

TEST_F(BatchProgram, ConvertsUtf16CrLfToUtf8LfIntoSaveFolder) {
  Dir.File("work/src/a.txt", kSource);
  Dir.File("work/src/sub/b.txt", kSource);
  const TRun r = RunProgram(Work, {"-batch", "src", "enc=UTF-8", "lb=LF", "bom=no", "save-folder=" + Out});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(ReadBytes(Out + "/a.txt"), "one\ntwo\n");
  EXPECT_EQ(ReadBytes(Out + "/b.txt"), "one\ntwo\n");
  EXPECT_EQ(ReadBytes(Src + "/a.txt"), kSource);
}

TEST_F(BatchProgram, OptionsShapeTargets) {
  struct Case {
    std::vector<std::string> Args;
    std::string Expected;  // file below work/ and its bytes
    std::string Bytes;
  };
  const std::vector<Case> cases = {
      {{"keep-subdirs=1", "enc=UTF-8", "save-folder=out"}, "out/sub/b.txt", "\xEF\xBB\xBFone\r\ntwo\r\n"},
      {{"save-ext=csv", "save-folder=out"}, "out/a.csv", kSource},
      {{"save-ext=csv", "save-format=log", "save-folder=out"}, "out/a.log", kSource},
      {{"enc=UTF-8", "bom=1", "save-folder=out"}, "out/a.txt", "\xEF\xBB\xBFone\r\ntwo\r\n"},
      {{"enc=UTF-8", "bom=0", "save-folder=out"}, "out/a.txt", "one\r\ntwo\r\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(Out);
    std::filesystem::remove_all(Src);
    Dir.File("work/src/a.txt", kSource);
    Dir.File("work/src/sub/b.txt", kSource);
    std::vector<std::string> args = {"-batch", "src"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TRun r = RunProgram(Work, args);
    EXPECT_EQ(r.Status, 0) << c.Args[0] << r.Err;
    EXPECT_EQ(ReadBytes(Work + "/" + c.Expected), c.Bytes) << c.Args[0];
  }
}

// With keep-subdirs, a subfolder made below the save folder gets its source
// folder's bits within the umask, as `cp -r` makes it: a 700 folder of
// private files stays 700, so that no one else lists their names. The save
// folder itself is made as any folder.
TEST_F(BatchProgram, KeptSubfoldersGetTheirSourceFoldersBitsWithinTheUmask) {
  const struct {
    mode_t umask;
    unsigned save, p700, g750;
  } cases[] = {{022, 0755, 0700, 0750}, {077, 0700, 0700, 0700}};
  const auto mode = [](const std::string& APath) {
    struct stat st {};
    return ::stat(APath.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask);
    std::filesystem::remove_all(Out);
    std::filesystem::remove_all(Src);
    const std::string secret = Dir.File("work/src/p/secret.txt", kSource);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(::chmod((Src + "/p").c_str(), 0700), 0);
    Dir.File("work/src/g/deeper/b.txt", kSource);
    ASSERT_EQ(::chmod((Src + "/g/deeper").c_str(), 0750), 0);
    ASSERT_EQ(::chmod((Src + "/g").c_str(), 0750), 0);
    const mode_t old = ::umask(c.umask);
    const TRun r = RunProgram(Work, {"-batch", "src", "keep-subdirs=1", "save-folder=out/new", "enc=UTF-8"});
    ::umask(old);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadBytes(Out + "/new/p/secret.txt"), "\xEF\xBB\xBFone\r\ntwo\r\n");
    EXPECT_EQ(mode(Out + "/new"), c.save);
    EXPECT_EQ(mode(Out + "/new/p"), c.p700);
    EXPECT_EQ(mode(Out + "/new/p/secret.txt"), 0600u);
    EXPECT_EQ(mode(Out + "/new/g"), c.g750);
    EXPECT_EQ(mode(Out + "/new/g/deeper"), c.g750);
  }
}

TEST_F(BatchProgram, DefaultsConvertInPlaceAndDelfileRemovesSource) {
  const std::string a = Dir.File("work/src/a.txt", kSource);
  TRun r = RunProgram(Work, {"-batch", a, "enc=UTF-8", "lb=LF"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ReadBytes(a), "\xEF\xBB\xBFone\ntwo\n");  // the mark is kept by default

  const std::string b = Dir.File("work/src/b.txt", kSource);
  r = RunProgram(Work, {"-batch", b, "enc=UTF-8", "save-folder=" + Out, "delfile=1"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(b));
  EXPECT_TRUE(std::filesystem::exists(Out + "/b.txt"));
}

// Every file of AFolder (recursively) with its bytes.
std::map<std::string, std::string> FilesIn(const std::string& AFolder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(AFolder))
    if (e.is_regular_file()) files[std::filesystem::relative(e.path(), AFolder).string()] = ReadBytes(e.path());
  return files;
}

TEST_F(BatchProgram, InPlaceKeepsTheExtensionsCaseAndWritesNoOtherFile) {
  for (const char* name : {"Notes.TXT", "README.Debian", "a.Txt", "README.TXT"}) Dir.File("work/src/" + std::string(name), "x\r\n");
  Dir.File("work/src/README.txt", "other\r\n");  // beside README.TXT: another file on Linux
  TRun r = RunProgram(Work, {"-batch", "src", "lb=LF"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  const std::map<std::string, std::string> expected = {{"Notes.TXT", "x\n"}, {"README.Debian", "x\n"},
                                                       {"a.Txt", "x\n"},     {"README.TXT", "x\n"},
                                                       {"README.txt", "other\n"}};
  EXPECT_EQ(FilesIn(Src), expected);

  // Named directly, with the source deleted "after" the conversion: the
  // file is its own target, so it stays.
  Dir.File("work/src/Notes.TXT", "y\r\n");
  r = RunProgram(Work, {"-batch", Src + "/Notes.TXT", "lb=LF", "delfile=1"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ReadBytes(Src + "/Notes.TXT"), "y\n");
  EXPECT_EQ(FilesIn(Src).size(), expected.size());
}

TEST_F(BatchProgram, NamedNonFilesFailAndNamesCannotForgeLines) {
  const std::string fifo = Work + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string text = Dir.File("work/t.txt", "t\r\n");
  TRun r = RunProgram(Work, {"-batch", fifo, text, "lb=LF"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, fifo + ": Error - Loading Failed (not a regular file but a FIFO)\n");
  EXPECT_EQ(ReadBytes(text), "t\n") << "the other named file is still converted";

  // A binary file whose name holds a line break and a forged line.
  const std::string odd = Dir.File("work/x\nt.txt: Error - Saving Failed", std::string("\x00\x01\x00", 3));
  r = RunProgram(Work, {"-batch", odd, "enc=UTF-8"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  EXPECT_EQ(r.Err.rfind(Work + "/x\\nt.txt: Error - Saving Failed: ", 0), 0u) << r.Err;
  EXPECT_NE(r.Err.find("(not a text file)"), std::string::npos) << r.Err;
}

// A file list's lines that name nothing (a missing file, a link to
// nowhere, a line holding a NUL) are passed over unsaid, as lines naming
// folders are; lines naming what is there but cannot be looked at or taken
// get a line each and status 1.
TEST_F(BatchProgram, AnImportedListSaysOnlyWhatIsThereAndNotTaken) {
  const std::string a = Dir.File("work/a.txt", "a\r\n");
  ASSERT_EQ(::symlink("nowhere", (Work + "/dangling").c_str()), 0);
  const std::string quiet = Dir.File("work/quiet.filelist", "a.txt\nmissing.txt\ndangling\nsrc\n\nno/such/x.txt\n");
  TRun r = RunProgram(Work, {"-batch", quiet, "lb=LF"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(ReadBytes(a), "a\n");
  // A list holding a NUL is no text itself (it is listed too, as any
  // file-list file is): its line alone.
  const std::string nul = Dir.File("work/nul.filelist", std::string("a.txt\na.t\0xt\n", 13));
  r = RunProgram(Work, {"-batch", nul, "lb=CRLF"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, nul + ": Error - Processing Failed (not a text file)\n");
  EXPECT_EQ(ReadBytes(a), "a\r\n");

  ASSERT_EQ(::mkfifo((Work + "/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("loop", (Work + "/loop").c_str()), 0);
  const std::string said = Dir.File("work/said.filelist", "pipe\nmissing.txt\nloop\na.txt\n");
  r = RunProgram(Work, {"-batch", said, "lb=LF"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, Work + "/pipe: could not be read (not a regular file but a FIFO)\n" + Work +
                       "/loop: could not be read (Too many levels of symbolic links)\n");
  EXPECT_EQ(ReadBytes(a), "a\n");
}

// A file list that belongs to another user (put in a shared folder) is
// not read as a list, named or found: what it names stays as it is, and
// the list gets a line and exit status 1. Nor is it converted: it stays as
// it is, and its line is its only one. One too large to be a list is named
// with the limit (the user's own goes on as any file).
TEST_F(BatchProgram, AListNotReadAsAListGetsALineAndStatusOne) {
  const std::string secret = Dir.File("work/secret.txt", "s\r\n");
  ::chmod(secret.c_str(), 0600);
  const std::string huge = Dir.File("work/huge.filelist", "");
  std::filesystem::resize_file(huge, (int64_t{256} << 20) + 1);  // sparse
  struct TCase {
    const char* Name;
    std::string Arg, List, Reason;
  };
  std::vector<TCase> cases = {{"too large", huge, huge, "larger than 256 MiB"}};
  if (::geteuid() == 0) {
    for (const char* way : {"named", "found"}) {
      const std::string shared = Dir.Folder("work/" + std::string(way));
      ::chmod(shared.c_str(), 01777);
      const std::string planted = Dir.File("work/" + std::string(way) + "/work.filelist", secret + "\r\n");
      EXPECT_EQ(::chown(planted.c_str(), kOther, kOther), 0);
      cases.push_back({way, way == std::string("named") ? planted : shared, planted, "it belongs to another user"});
    }
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRun r = RunProgram(Work, {"-batch", c.Arg, "lb=LF"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find(c.List + ": not read as a file list (" + c.Reason + ")\n"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadBytes(secret), "s\r\n");
    if (c.List == huge) continue;
    // The planted list stays as it was, with its one line.
    EXPECT_EQ(ReadBytes(c.List), secret + "\r\n");
    size_t lines = 0;
    for (size_t at = r.Err.find(c.List + ": "); at != std::string::npos; at = r.Err.find(c.List + ": ", at + 1))
      ++lines;
    EXPECT_EQ(lines, 1u) << r.Err;
  }
}

// The chain a shared folder offered: another user's file list (naming the
// user's private file) or settings file, converted by a run into a save
// folder or under another name beside itself, became the user's own, and a
// later run over the output read it as the user's. Now neither is
// converted (in place neither): nothing is written for it, it stays as it
// is, and it gets its line and exit status 1; so the later run over the
// output finds no list to rewrite the private file by, and no settings
// file to name. The user's own and root's lists and settings files are
// converted as before. Run as root and as an ordinary user, whose other
// user is a second one.
TEST_F(BatchProgram, AnotherUsersListOrSettingsFileIsNotConvertedSoNoLaterRunTrustsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users and to switch user";
  ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(Work.c_str(), 0777), 0);
  const std::string group = Work + "/group", save = Work + "/save";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string copies, suffix;  // where its copies go, and what their names get
  } ways[] = {
      {"into a save folder", {"save-folder=" + save}, save, ""},
      {"under another name in the group folder", {"save-name=%name%-u8"}, group, "-u8"},
      {"in place", {}, "", ""},
  };
  const std::string theirSettings = "[storage]\r\nsave_only_in_case_of_change=1\r\n";
  for (const auto& u : kRunners) {
    SCOPED_TRACE(u.what);
    for (const auto& w : ways) {
      SCOPED_TRACE(w.what);
      std::filesystem::remove_all(group);
      std::filesystem::remove_all(save);
      std::filesystem::remove_all(Work + "/priv");
      const auto make = [&](const std::string& APath, const std::string& ABytes, uid_t AOwner, unsigned AMode) {
        const std::string path = Dir.File("work/" + APath, ABytes);
        ASSERT_EQ(::chown(path.c_str(), AOwner, AOwner), 0);
        ASSERT_EQ(::chmod(path.c_str(), AMode), 0);
      };
      make("priv/secret.txt", "s\n", u.user, 0600);
      ASSERT_EQ(::chown((Work + "/priv").c_str(), u.user, u.user), 0);
      ASSERT_EQ(::chmod((Work + "/priv").c_str(), 0700), 0);
      const std::string secret = Work + "/priv/secret.txt";
      make("group/a.filelist", secret + "\r\n", u.other, 0644);
      make("group/s.qvs", theirSettings, u.other, 0644);
      make("group/b.txt", "b\r\n", u.user, 0644);
      make("group/mine.qvs", "[storage]\r\n", u.user, 0644);
      // Root's list in place is root's to convert: an ordinary user may not
      // replace it in the sticky folder.
      const bool rootsList = u.user == 0 || !w.copies.empty();
      if (rootsList) make("group/root.filelist", "b.txt\r\n", 0, 0644);
      ASSERT_EQ(::chmod(group.c_str(), 01777), 0);
      std::vector<std::string> args = {"-batch", group, "lb=LF"};
      args.insert(args.end(), w.args.begin(), w.args.end());
      const uid_t runAs = u.user == 0 ? kNoUser : u.user;
      TRun r = RunProgram(Work, args, {}, runAs);
      if (r.Status < 0) GTEST_SKIP() << "cannot run the program as user " << u.user;
      EXPECT_EQ(r.Status, 1);
      EXPECT_EQ(r.Err, group + "/a.filelist: not read as a file list (it belongs to another user)\n" + group +
                           "/s.qvs: not converted (a settings file of another user)\n");
      // Theirs stay as they were; no copy of them is the user's.
      for (const auto& [name, bytes] : {std::pair{"a.filelist", secret + "\r\n"}, {"s.qvs", theirSettings}}) {
        struct stat st {};
        ASSERT_EQ(::stat((group + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, u.other) << name;
        EXPECT_EQ(ReadBytes(group + "/" + name), bytes) << name;
      }
      EXPECT_EQ(ReadBytes(secret), "s\n");
      if (w.copies.empty()) {
        EXPECT_EQ(ReadBytes(group + "/mine.qvs"), "[storage]\n");
        if (rootsList) {
          EXPECT_EQ(ReadBytes(group + "/root.filelist"), "b.txt\n");
        }
        continue;
      }
      const std::string list = w.copies + "/a" + w.suffix + ".filelist";
      const std::string settings = w.copies + "/s" + w.suffix + ".qvs";
      EXPECT_FALSE(std::filesystem::exists(list));
      EXPECT_FALSE(std::filesystem::exists(settings));
      // The user's own and root's are converted as any file.
      EXPECT_EQ(ReadBytes(w.copies + "/mine" + w.suffix + ".qvs"), "[storage]\n");
      EXPECT_EQ(ReadBytes(w.copies + "/root" + w.suffix + ".filelist"), "b.txt\n");
      // A later run over the output: no list of the user's names the
      // private file, and no settings file of the user's is there to name.
      r = RunProgram(Work, {"-batch", w.copies, "lb=CRLF"}, {}, runAs);
      EXPECT_EQ(ReadBytes(secret), "s\n") << r.Err;
      r = RunProgram(Work, {"-batch", group + "/b.txt", "lb=LF", settings}, {}, runAs);
      EXPECT_EQ(r.Status, 2) << r.Err;
      EXPECT_EQ(r.Err, "vantrel: cannot read settings file: " + settings + ": No such file or directory\n");
    }
  }
}

// A list's line names the file of its own bytes: a list holding one name
// that is no UTF-8 (as the export writes it) still names the UTF-8 names of
// its other lines, not what Windows-1252 makes of them; a line too long for
// any name names nothing, unsaid.
TEST_F(BatchProgram, AListsLinesNameTheFilesOfTheirBytes) {
  const std::string e = Dir.File("work/\xC3\xA9.txt", "named\r\n");
  const std::string other = Dir.File("work/\xC3\x83\xC2\xA9.txt", "not named\r\n");
  const std::string latin = Dir.File("work/b\xFF.txt", "two\r\n");
  const std::string list =
      Dir.File("work/l.filelist", "\xC3\xA9.txt\r\nb\xFF.txt\r\n" + std::string(300, 'n') + "\r\n");
  const TRun r = RunProgram(Work, {"-batch", list, "lb=LF"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(ReadBytes(e), "named\n");
  EXPECT_EQ(ReadBytes(latin), "two\n");
  EXPECT_EQ(ReadBytes(other), "not named\r\n");
}

// A list exported with CR LF to which a tool of this system appended lines
// of LF converts the files of all its lines; a line naming a file whose
// whole path is longer than the system opens says so.
TEST_F(BatchProgram, AListsLinesOfAnotherBreakAreReadAndAPathTooLongIsSaid) {
  const std::string a = Dir.File("work/a.txt", "a\r\n"), b = Dir.File("work/b.txt", "b\r\n"),
                    c = Dir.File("work/c.txt", "c\r\n");
  TRun r = RunProgram(Work, {"-batch", Dir.File("work/l.filelist", "a.txt\r\nb.txt\nc.txt\r\n"), "lb=LF"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(ReadBytes(a) + ReadBytes(b) + ReadBytes(c), "a\nb\nc\n");

  const TDeepFile deep(Work, std::string(200, 'd'), 25, "deep.txt", "deep\r\n");
  r = RunProgram(Work, {"-batch", Dir.File("work/long.filelist", deep.Path() + "\r\n"), "lb=LF"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, deep.Path() + ": could not be read (File name too long)\n");
  EXPECT_EQ(deep.Read(), "deep\r\n");
}

// As root, a path longer than the system lets a path be, whose way leads
// through another user's link, named on the command line or by a list's
// line, fails as a short path through that link does: its line names the
// link, the reason before anything said of what lies behind it, not a name
// too long; nothing behind the link is converted.
TEST_F(BatchProgram, APathTooLongThroughAnotherUsersLinkNamesTheLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user";
  const std::string target = Dir.Folder("target");
  const TDeepFile deep(target, std::string(200, 'd'), 25, "deep.txt", "deep\r\n");
  Dir.Folder("work/share");
  const std::string link = Work + "/share/L";
  ASSERT_TRUE(MakeForeignLink(target, link));
  const std::string path = link + deep.Path().substr(target.size());
  ASSERT_GE(path.size(), size_t{PATH_MAX});
  const struct {
    const char* what;
    std::vector<std::string> args;
  } ways[] = {
      {"named on the command line", {"-batch", path, "lb=LF"}},
      {"a list's line", {"-batch", Dir.File("work/long.filelist", path + "\r\n"), "lb=LF"}},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.what);
    const TRun r = RunProgram(Work, w.args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, path + ": Error - Loading Failed (not converted: " + link +
                         " is a symbolic link of another user than the owner of what it leads to; the link was not "
                         "followed)\n");
    EXPECT_EQ(deep.Read(), "deep\r\n");
  }
}

TEST_F(BatchProgram, TheAnsiCodePageFollowsTheSystemLocale) {
  // "Привет" in Windows-1251, "Zażółć" in Windows-1250: 8-bit, no mark.
  const std::string cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2\n", polish = "Za\xBF\xF3\xB3\xE6\n";
  const std::string configHome = Dir.Folder("config");
  auto runWith = [&](const std::string& AContent, const std::string& ALanguage, const std::string& ALocale) {
    Dir.File("config/Quorvane/Vantrel/lang.cfg", "lang=" + ALanguage + "\n");
    const std::string file = Dir.File("work/src/t.txt", AContent);
    const TRun r = RunProgram(Work, {"-batch", file, "enc=UTF-8"}, {"XDG_CONFIG_HOME=" + configHome, ALocale});
    EXPECT_EQ(r.Status, 0) << r.Err;
    return ReadBytes(file);
  };
  EXPECT_EQ(runWith(cyrillic, "en", "LC_ALL=ru_RU.UTF-8"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n");
  EXPECT_EQ(runWith(polish, "pl", "LANG=C"), "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\n");
  // An English locale reads the same bytes as Windows-1252 whatever the interface says.
  EXPECT_EQ(runWith(polish, "pl", "LANG=en_US.UTF-8"), "Za\xC2\xBF\xC3\xB3\xC2\xB3\xC3\xA6\n");
}

TEST_F(BatchProgram, FiltersApplyToFolderSearchesOnly) {
  Dir.File("work/src/a.txt", "a\n");
  Dir.File("work/src/b.csv", "b\n");
  Dir.File("work/src/c.log", "c\n");
  const std::string direct = Dir.File("work/d.log", "d\n");
  TRun r = RunProgram(Work, {"-batch", "src", direct, "filter-ext=txt-csv", "save-folder=" + Out});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(std::filesystem::exists(Out + "/a.txt"));
  EXPECT_TRUE(std::filesystem::exists(Out + "/b.csv"));
  EXPECT_FALSE(std::filesystem::exists(Out + "/c.log"));
  EXPECT_TRUE(std::filesystem::exists(Out + "/d.log"));

  std::filesystem::remove_all(Out);
  r = RunProgram(Work, {"-batch", "src/", "filter-name=b", "save-folder=" + Out});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(std::filesystem::exists(Out + "/b.csv"));
  EXPECT_FALSE(std::filesystem::exists(Out + "/a.txt"));
}

TEST_F(BatchProgram, FailedFilesGiveStatusOneAndALineEach) {
  Dir.File("work/src/a.txt", "a\n");
  Dir.File("work/src/b.txt", "b\n");
  TRun r = RunProgram(Work, {"-batch", "src", "save-folder=" + Out, "save-name=same"});
  EXPECT_EQ(r.Status, 1);
  // Whichever came second is refused, naming the first; the first one's bytes stay.
  const bool bSecond = r.Err.find("b.txt: ") != std::string::npos;
  const std::string first = Src + (bSecond ? "/a.txt" : "/b.txt"), second = Src + (bSecond ? "/b.txt" : "/a.txt");
  EXPECT_EQ(r.Err, second + ": Error - File already exists (the target " + Out + "/same.txt was written from " +
                       first + " in this run)\n");
  EXPECT_EQ(ReadBytes(Out + "/same.txt"), bSecond ? "a\n" : "b\n");

  const std::string bin = Dir.File("work/bin.dat", std::string("\x00\x01\x02\x00zz\x00", 7));
  r = RunProgram(Work, {"-batch", bin, "enc=UTF-8", "save-folder=" + Out});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, bin + ": Error - Processing Failed (not a text file)\n");

  Dir.File("work/blocker", "a file where the target folder should be");
  r = RunProgram(Work, {"-batch", Src + "/a.txt", "save-folder=" + Work + "/blocker/out"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, Src + "/a.txt: Error - Invalid Filename (cannot create the folder " + Work + "/blocker/out: " +
                       Work + "/blocker is not a folder)\n");
}

// Under a file-size limit (`ulimit -f`) a target that would pass it fails
// with the system's reason and leaves no temporary file; the program is not
// ended by the limit's signal and converts the other files. Replacing the
// sources (named temporary files) and writing new files into a save folder
// (unnamed ones) alike.
TEST_F(BatchProgram, AFileSizeLimitFailsTheFileThatPassesItNotTheRun) {
  std::string big;
  while (big.size() < 300000) big += "a line of plain text that UTF-16 makes twice as long\n";
  big.resize(300000);
  const std::string smallConverted = Utf16LeWithMark("small\n");
  for (const bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "in place" : "into a save folder");
    std::filesystem::remove_all(Src);
    std::filesystem::remove_all(Out);
    const std::string bigPath = Dir.File("work/src/big.txt", big);
    const std::string smallPath = Dir.File("work/src/small.txt", "small\n");
    std::vector<std::string> args = {"-batch", "src", "enc=UTF-16-LE", "bom=yes"};
    if (!inPlace) args.push_back("save-folder=" + Out);
    const TRun r = RunProgram(Work, args, {}, kNoUser, 100 * 1024);
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_EQ(r.Err, bigPath + ": Error - Saving Failed (File too large)\n");
    EXPECT_EQ(ReadBytes(bigPath), big);
    EXPECT_EQ(Hex(ReadBytes(inPlace ? smallPath : Out + "/small.txt")), Hex(smallConverted));
    // Nothing else in either folder: no temporary file left.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Work))
      left.push_back(std::filesystem::relative(e.path(), Work));
    std::sort(left.begin(), left.end());
    const std::vector<std::string> want =
        inPlace ? std::vector<std::string>{"src", "src/big.txt", "src/small.txt"}
                : std::vector<std::string>{"out", "out/small.txt", "src", "src/big.txt", "src/small.txt"};
    EXPECT_EQ(left, want);
  }
}

// Under a low limit of open descriptors (as `ulimit -n` sets it) a run over
// many folders converts every file, keeping its open files within the
// limit: also where each target lies a dozen folders deep, each kept open
// while its target is in flight (enough of them that those alone pass the
// limit every time where they count in no share), and under the least
// limits, where the files are converted one at a time; each source is
// deleted where that is asked, also where its target lies a few folders
// deep, and where the workers' shares would hold less than one item. So too
// on FUSE disks (root only, where they mount), sources and copies on them:
// exFAT that others may write, where a folder the run made is told only by
// the descriptor it keeps, or by that of one it keeps below it (two files go
// into each, also seven folders deep; at the usual limit, each folder met
// again after hundreds of others), and FAT, a file seven folders deep.
TEST_F(BatchProgram, ALowDescriptorLimitConvertsEveryFile) {
  struct TDisk {
    const char* Make;
    const char* Mount;
  };
  const TDisk exfatOpenToAll{"mkfs.exfat IMG", "mount -t exfat-fuse -o loop IMG AT"};
  const TDisk fat{"mkfs.vfat IMG", "fusefat -o rw+ IMG AT"};
  struct TCase {
    const char* Trace;
    rlim_t Limit;
    int Folders;
    std::string Below;  // the folders between a source's own and the file
    std::vector<const char*> Names;
    bool Delete = false;
    const TDisk* Disk = nullptr;  // sources and copies on it; none: the test's folder
    // The files listed name by name, every folder's first ones before the
    // next: each folder is met again after all the others.
    bool NameByName = false;
  };
  // The least limits here are a few above the least at which the program
  // converts: the checks of a sanitizing build open descriptors of their
  // own now and then (a pipe), which a limit the run fills fails.
  const std::vector<TCase> cases = {
      {"300 folders of two files", 128, 300, "", {"a.txt", "b.txt"}},
      {"100 folders, each file 12 deep", 128, 100, "/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12", {"f.txt"}},
      {"200 folders of one file, a very low limit", 16, 200, "", {"f.txt"}},
      {"60 folders, each file 3 deep, sources deleted, a very low limit", 14, 60, "/c/d", {"f.txt"}, true},
      {"1000 folders of one file, sources deleted, too low a limit for workers", 16, 1000, "", {"f.txt"}, true},
      {"exFAT open to all, 40 folders of two files, a very low limit", 15, 40, "", {"a.txt", "b.txt"}, false,
       &exfatOpenToAll},
      {"exFAT open to all, 40 folders of two files, sources deleted", 15, 40, "", {"a.txt", "b.txt"}, true,
       &exfatOpenToAll},
      {"exFAT open to all, 20 folders of two files, each 7 deep", 15, 20, "/c2/c3/c4/c5/c6/c7", {"a.txt", "b.txt"},
       false, &exfatOpenToAll},
      {"exFAT open to all, 20 folders of two files, each 7 deep, sources deleted", 15, 20, "/c2/c3/c4/c5/c6/c7",
       {"a.txt", "b.txt"}, true, &exfatOpenToAll},
      {"FAT through fusefat, 20 folders, each file 7 deep", 16, 20, "/c2/c3/c4/c5/c6/c7", {"f.txt"}, true, &fat},
      {"exFAT open to all, 300 folders, every a.txt before every b.txt, the usual limit", RLIM_INFINITY, 300, "",
       {"a.txt", "b.txt"}, false, &exfatOpenToAll, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Trace);
    std::filesystem::remove_all(Work + "/src");
    std::filesystem::remove_all(Out);
    std::filesystem::create_directories(Out);
    std::optional<TImageMount> mount;
    std::string under = "work", out = Out;
    if (c.Disk) {
      if (::geteuid() != 0) continue;  // mounting needs root
      mount.emplace(Dir / "disk.img", Dir / "disk", c.Disk->Make, c.Disk->Mount);
      if (!mount->Mounted()) continue;
      under = "disk";
      out = Dir / "disk/out";
      std::filesystem::create_directories(out);
    }
    const std::string src = Dir / (under + "/src");
    for (int i = 0; i < c.Folders; ++i)
      for (const char* name : c.Names) Dir.File(under + "/src/d" + std::to_string(i) + c.Below + "/" + name, "x\r\ny\r\n");
    std::vector<std::string> args = {"-batch", src, "keep-subdirs=1"};
    if (c.NameByName) {
      args = {"-batch", "save-name=%folder-1%/%name%"};
      for (const char* name : c.Names)
        for (int i = 0; i < c.Folders; ++i) args.push_back(src + "/d" + std::to_string(i) + c.Below + "/" + name);
    }
    args.insert(args.end(), {"save-folder=" + out, "lb=LF", c.Delete ? "delfile=1" : "delfile=0"});
    const TRun r = RunProgram(Work, args, {}, kNoUser, RLIM_INFINITY, {}, c.Limit);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    size_t written = 0, left = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(out)) written += e.is_regular_file() ? 1 : 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(src)) left += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(written, c.Folders * c.Names.size());
    EXPECT_EQ(left, c.Delete ? 0 : c.Folders * c.Names.size());
    const std::string last = "/d" + std::to_string(c.Folders - 1) + c.Below + "/" + c.Names.back();
    EXPECT_EQ(ReadBytes(out + last), "x\ny\n");
  }
}

// Where the limit presses on a disk whose numbers do not last and that
// others may write, a folder met again after hundreds of others cannot be
// told, and its file says so; the folder holds the copy saved into it
// before, so the line never says that nothing was saved into it.
TEST_F(BatchProgram, AFolderThatCannotBeToldIsNeverSaidToHoldNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  const TImageMount mount(Dir / "disk.img", Dir / "disk", "mkfs.exfat IMG", "mount -t exfat-fuse -o loop IMG AT");
  if (!mount.Mounted()) GTEST_SKIP() << "exFAT cannot be mounted through FUSE here";
  constexpr int kFolders = 300;
  std::vector<std::string> args = {"-batch", "save-name=%folder-1%/%name%"};
  for (const char* name : {"a.txt", "b.txt"})
    for (int i = 0; i < kFolders; ++i)
      args.push_back(Dir.File("work/src/d" + std::to_string(i) + "/" + name, "x\r\n"));
  args.insert(args.end(), {"save-folder=" + (Dir / "disk/out"), "lb=LF"});
  const TRun r = RunProgram(Work, args, {}, kNoUser, RLIM_INFINITY, {}, 128);
  size_t untold = 0;
  for (size_t from = 0; from < r.Err.size(); from = r.Err.find('\n', from) + 1) {
    const std::string line = r.Err.substr(from, r.Err.find('\n', from) - from);
    if (line.find("cannot be told on this file system") == std::string::npos) continue;
    ++untold;
    EXPECT_EQ(line.find("nothing was saved"), std::string::npos) << line;
    EXPECT_NE(line.find("/b.txt: Error - Saving Failed"), std::string::npos) << line;
    if (r.Err.find('\n', from) == std::string::npos) break;
  }
  EXPECT_GT(untold, 0u) << "the limit no longer presses: " << r.Err;
}

TEST_F(BatchProgram, RefusalsWriteNothing) {
  Dir.File("work/src/a.txt", "a\n");
  std::filesystem::create_directories(Work + "/folder.qvs");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"colour=red", "colour"}, {"LB=CRLF", "LB"},       {"enc=FOO", "FOO"},
      {"lb=auto", "lb=auto"},   {"missing.txt", "missing.txt"}, {"missing.qvs", "missing.qvs"},
      {"folder.qvs", "folder.qvs"},
      {"bom=maybe", "bom"},     {"enc=BINARY", "enc"}};
  for (const auto& [param, named] : cases) {
    const TRun r = RunProgram(Work, {"-batch", "src", "save-folder=" + Out, param});
    EXPECT_EQ(r.Status, 2) << param;
    EXPECT_NE(r.Err.find(named), std::string::npos) << param << ": " << r.Err;
    EXPECT_TRUE(std::filesystem::is_empty(Out)) << param;
  }
  const TRun r = RunProgram(Work, {"-batch", "src", "colour=red"});
  EXPECT_NE(r.Err.find("filter-onlytextfiles"), std::string::npos) << "the accepted keys are listed";
  // So are the accepted names of an unknown encoding or line break.
  const TRun enc = RunProgram(Work, {"-batch", "src", "enc=latin9"});
  EXPECT_NE(enc.Err.find("accepted for enc: keep, ASCII,"), std::string::npos) << enc.Err;
  EXPECT_NE(enc.Err.find("UTF-8-BOM"), std::string::npos) << enc.Err;
  const TRun lb = RunProgram(Work, {"-batch", "src", "lb-read=unix"});
  EXPECT_NE(lb.Err.find("accepted for lb-read: auto, CRLF, LF, CR"), std::string::npos) << lb.Err;
  const TRun regex = RunProgram(Work, {"-batch", "src", "save-folder=" + Out, "filter-name=a(", "filter-name-regex=1"});
  EXPECT_EQ(regex.Status, 2);
  EXPECT_NE(regex.Err.find("\"a(\""), std::string::npos) << regex.Err;
  EXPECT_TRUE(std::filesystem::is_empty(Out));
}

// A "save" value that cannot be split into folder, name and extension would
// set nothing, and the run would convert the source in place instead of
// copying it.
TEST_F(BatchProgram, ASaveValueWithoutAnExtensionIsRefusedNotTakenAsInPlace) {
  Dir.File("work/x.txt", "a\n");
  for (const std::string& value : {Out + "/%name%", Out + "/", Out + "/name", std::string("name"), std::string("x.")}) {
    const TRun r = RunProgram(Work, {"-batch", "x.txt", "save=" + value, "lb=CRLF"});
    EXPECT_EQ(r.Status, 2) << value;
    EXPECT_NE(r.Err.find("out/%name%.txt"), std::string::npos) << value << ": " << r.Err;
    EXPECT_EQ(ReadBytes(Work + "/x.txt"), "a\n") << value;
    EXPECT_TRUE(std::filesystem::is_empty(Out)) << value;
  }
  const TRun ok = RunProgram(Work, {"-batch", "x.txt", "save=" + Out + "/%name%-crlf.txt", "lb=CRLF"});
  EXPECT_EQ(ok.Status, 0) << ok.Err;
  EXPECT_EQ(ReadBytes(Out + "/x-crlf.txt"), "a\r\n");
  EXPECT_EQ(ReadBytes(Work + "/x.txt"), "a\n");
}

// A "save" value whose folder is the root aims where "save-folder=/" does.
// Run by a user who may not write there, so that the root stays untouched:
// the write is refused by the system, not the name by the run.
TEST_F(BatchProgram, ASaveValueInTheRootFolderAimsWhereTheRootAsSaveFolderDoes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch user";
  struct stat root {};
  ASSERT_EQ(::stat("/", &root), 0);
  if ((root.st_mode & S_IWOTH) || (root.st_uid == kOther && (root.st_mode & S_IWUSR)) ||
      (root.st_gid == kOther && (root.st_mode & S_IWGRP)))
    GTEST_SKIP() << "user " << kOther << " may write into the root folder";
  ::chmod(Dir.Path().c_str(), 0755);
  ::chmod(Work.c_str(), 0755);
  const std::string source = Dir.File("work/x.txt", "a\r\n");
  ASSERT_EQ(::chmod(source.c_str(), 0644), 0);
  const TRun folder = RunProgram(Work, {"-batch", "x.txt", "save-folder=/", "save-name=%name%", "lb=LF"}, {}, kOther);
  if (folder.Status < 0) GTEST_SKIP() << "cannot run the program as user " << kOther;
  EXPECT_EQ(folder.Status, 1);
  EXPECT_EQ(folder.Err, source + ": Error - Saving Failed (Permission denied)\n");
  for (const std::string value : {"/%name%.txt", "//%name%.txt"}) {
    const TRun r = RunProgram(Work, {"-batch", "x.txt", "save=" + value, "lb=LF"}, {}, kOther);
    EXPECT_EQ(r.Status, folder.Status) << value;
    EXPECT_EQ(r.Err, folder.Err) << value;
  }
  EXPECT_EQ(ReadBytes(source), "a\r\n");
}

TEST_F(BatchProgram, ASettingsFileGivesWhatNoKeySetsAndTheKeysKeepTheirDefaults) {
  Dir.File("work/src/same.txt", "one\n");
  Dir.File("work/src/crlf.txt", "one\r\n");
  Dir.File("work/s.qvs",
           "[storage]\r\nsave_only_in_case_of_change=1\r\ndelete_original_file=1\r\nname=renamed\r\n");
  const TRun r = RunProgram(Work, {"-batch", "src", "save-folder=" + Out, "lb=LF", "s.qvs"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(Out + "/same.txt")) << "an unchanged file is not written, as the file says";
  EXPECT_EQ(ReadBytes(Out + "/crlf.txt"), "one\n") << "the name follows its key's default";
  EXPECT_TRUE(std::filesystem::exists(Src + "/crlf.txt")) << "the source stays, as \"delfile\" defaults to";
}

// A settings file named on the command line that belongs to neither the
// user nor root (one put in a shared folder that a glob takes in) is
// refused as an unreadable one: nothing is converted. The user's own file
// and root's are read: an unchanged file is then not written.
TEST_F(BatchProgram, AnotherUsersSettingsFileIsRefusedAndTheUsersOwnAndRootsAreRead) {
  const bool root = ::geteuid() == 0;
  ::chmod(Dir.Path().c_str(), 0755);
  ::chmod(Work.c_str(), 0755);
  ::chmod(Out.c_str(), 0777);
  Dir.File("work/src/same.txt", "one\n");
  Dir.File("work/src/crlf.txt", "one\r\n");
  const std::string shared = Dir.Folder("work/shared");
  ::chmod(shared.c_str(), 01777);
  const std::string settings = Dir.File("work/shared/s.qvs", "[storage]\r\nsave_only_in_case_of_change=1\r\n");
  const struct {
    const char* Name;
    uid_t Owner, RunAs;  // kNoUser: the user running the test
    bool Refused;
  } cases[] = {
      {"the user's own", kNoUser, kNoUser, false},
      {"another user's", kOther, kNoUser, true},
      {"the running user's, not root", kOther, kOther, false},
      {"root's, run by another user", 0, kOther, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if ((c.Owner != kNoUser || c.RunAs != kNoUser) && !root) continue;
    if (c.Owner != kNoUser) {
      ASSERT_EQ(::chown(settings.c_str(), c.Owner, c.Owner), 0);
    }
    std::filesystem::remove_all(Out);
    Dir.Folder("work/out");
    ::chmod(Out.c_str(), 0777);
    const TRun r = RunProgram(Work, {"-batch", "src", "save-folder=" + Out, "lb=LF", settings}, {}, c.RunAs);
    if (r.Status < 0) GTEST_SKIP() << "cannot run the program as user " << kOther;
    if (c.Refused) {
      EXPECT_EQ(r.Status, 2);
      EXPECT_EQ(r.Err, "vantrel: cannot read settings file: " + settings + ": it belongs to another user\n");
      EXPECT_TRUE(std::filesystem::is_empty(Out));
    } else {
      EXPECT_EQ(r.Status, 0) << r.Err;
      EXPECT_FALSE(std::filesystem::exists(Out + "/same.txt")) << "the settings file was read";
      EXPECT_EQ(ReadBytes(Out + "/crlf.txt"), "one\n");
    }
  }
  if (!root) GTEST_SKIP() << "another user's file needs root";
}

TEST_F(BatchProgram, EmptyListExitsZero) {
  const TRun r = RunProgram(Work, {"-batch", "src"});
  EXPECT_EQ(r.Status, 0) << r.Err;
}

}  // namespace

// As root, converting into a shared sticky folder where another user
// planted a link of the target's name to a root-only file: the link is
// replaced by the converted file; the root-only file stays.
TEST_F(BatchProgram, ALinkPlantedAtATargetIsReplacedNotFollowed) {
  const std::string rootOnly = Dir.File("root-only/file", "secret\r\n");
  ::chmod((Dir / "root-only").c_str(), 0700);
  const std::string shared = Dir.Folder("shared");
  ::chmod(shared.c_str(), 01777);
  const std::string planted = shared + "/report.txt";
  std::filesystem::create_symlink(rootOnly, planted);
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown(planted.c_str(), kOther, kOther), 0);
  }
  Dir.File("work/src/report.txt", "r\r\n");
  const TRun r = RunProgram(Work, {"-batch", "src/report.txt", "save-folder=" + shared, "lb=LF"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ReadBytes(rootOnly), "secret\r\n");
  EXPECT_FALSE(std::filesystem::is_symlink(planted));
  EXPECT_EQ(ReadBytes(planted), "r\n");
}

// As root, over another user's folder: links that user planted to root-only
// files, on the way to a named source (a folder link) or as a file in a
// searched folder, are not followed: nothing is read through them (not
// even by the search's text test, which lets such a file through so that
// it is named), each is named on standard error, exit 1, and no copy of the
// root-only file is made. Root's own link still converts. A converted copy gets its source's
// bits: a 600 file gives a 600 copy, a 755 script a 755 copy.
TEST_F(BatchProgram, SourcesAreNotReadThroughAnotherUsersLinksAndCopiesKeepTheirBits) {
  const bool root = ::geteuid() == 0;
  Dir.File("root-only/f.txt", "secret\r\n");
  ::chmod((Dir / "root-only").c_str(), 0700);
  const std::string home = Dir.Folder("work/home");
  const std::string script = Dir.File("work/home/tree/run.sh", "echo\r\n");
  ::chmod(script.c_str(), 0755);
  const std::string privateText = Dir.File("work/home/tree/private.txt", "p\r\n");
  ::chmod(privateText.c_str(), 0600);
  std::filesystem::create_symlink(Dir / "root-only", home + "/ulink");
  std::filesystem::create_symlink(Dir / "root-only/f.txt", home + "/tree/f2.txt");
  std::filesystem::create_symlink(Dir / "root-only/f.txt", Work + "/mine.txt");
  if (root) {
    for (const std::string& link : {home + "/ulink", home + "/tree/f2.txt"})
      ASSERT_EQ(::lchown(link.c_str(), kOther, kOther), 0);
  }
  const std::string out = Dir.Folder("work/out");
  const mode_t old = ::umask(022);
  const TRun r = RunProgram(Work, {"-batch", "home/ulink/f.txt", "home/tree", "mine.txt", "save-folder=out", "lb=LF"});
  ::umask(old);
  // Root's own link converts, and so does the user's own when not root.
  EXPECT_EQ(ReadBytes(out + "/mine.txt"), "secret\n");
  EXPECT_EQ(ReadBytes(out + "/run.sh"), "echo\n");
  EXPECT_EQ(ReadBytes(out + "/private.txt"), "p\n");
  struct stat st;
  ASSERT_EQ(::stat((out + "/run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(::stat((out + "/private.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat((out + "/mine.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  if (!root) {
    EXPECT_EQ(r.Status, 0) << r.Err;
    return;
  }
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_NE(r.Err.find(home + "/ulink is a symbolic link of another user"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find(home + "/tree/f2.txt is a symbolic link of another user"), std::string::npos) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(out + "/f.txt"));
  EXPECT_FALSE(std::filesystem::exists(out + "/f2.txt"));
  EXPECT_EQ(ReadBytes(Dir / "root-only/f.txt"), "secret\r\n");
}

// As root, converting a file into a folder where another user left a file
// of the target's name, writable by everyone: that file is not replaced (it
// would have handed the converted text to its owner); the item fails with a
// line that says what holds, naming the folder's kind only where it is so.
// A file of another user than the source's owner, in root's own 755 folder
// as in a shared sticky one; in the shared sticky folder, a file of the
// source's owner (root converting that user's file), who is not the
// folder's owner.
TEST_F(BatchProgram, AnotherUsersFileAtATargetIsLeftAloneForItsOwnReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  const std::string copyRule = " belongs to another user than the source's owner; it was not replaced";
  const std::string sharedRule =
      " belongs to another user than the folder's owner, in a shared folder with the sticky bit; it was not replaced";
  const struct {
    const char* what;
    mode_t folderMode;
    uid_t sourceOwner;
    std::string why;
  } cases[] = {
      {"root's own folder", 0755, 0, copyRule},
      {"a shared sticky folder", 01777, 0, copyRule},
      {"a shared sticky folder, the file of the source's owner", 01777, kOther, sharedRule},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Dir.Folder(std::string("save-") + std::to_string(c.folderMode));
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    const std::string planted = Dir.File(std::string("save-") + std::to_string(c.folderMode) + "/secret.txt",
                                         "planted\n");
    ASSERT_EQ(::chown(planted.c_str(), kOther, kOther), 0);
    ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);
    const std::string secret = Dir.File("work/src/secret.txt", "s\r\n");
    ASSERT_EQ(::chown(secret.c_str(), c.sourceOwner, c.sourceOwner), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const TRun r = RunProgram(Work, {"-batch", "src/secret.txt", "save-folder=" + folder, "lb=LF"});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_EQ(r.Err, Work + "/src/secret.txt: Error - Saving Failed (not converted: the target " + planted + c.why +
                         ")\n");
    EXPECT_EQ(ReadBytes(planted), "planted\n");
  }
}

// A copy never lets another user read what its source kept from them, run
// as root and as an ordinary user, whose other user is a second one. In
// each kind of save folder that other user could reach (set-group-ID of
// their group, a default ACL naming them, 777, writable by their group,
// their own, sticky), four 640 sources and a 600 one are converted: one
// with nothing at its target's name, two onto the user's own 644 files,
// one onto a 666 file the other user left there, and one that is the
// folder's own file (converted in place). The first copy's group class
// gets no more than the source gives others where the folder gives it the
// other's group or names them in an ACL, and is the source's elsewhere;
// the user's own files keep their bits only as far as their sources allow
// (640, and 600 from the 600 source); the other user's file is left as it
// is with the line that says why; the source itself keeps its own.
TEST_F(BatchProgram, ACopyNeverLetsAnotherUserReadWhatItsSourceKeptFromThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make folders and files of other users";
  ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(Work.c_str(), 0777), 0);
  if (!SetAttribute(Dir.File("probe", ""), kAclAccess, AclValue({{1, 6}, {4, 4}, {32, 0}})))
    GTEST_SKIP() << "the test folder's file system keeps no ACL";
  const std::string converted = Utf16LeWithMark("one\ntwo\n");
  const struct {
    const char* what;
    unsigned mode;
    bool otherOwns;       // the folder is the other user's (else the user's)
    bool otherGroup;      // the folder's group is the other user's
    bool namesOther;      // its default ACL names the other user
    bool copyOtherGroup;  // the new copy's group is the other's (else the user's)
    unsigned copyMode;
    int copyMask;  // the new copy's ACL mask, -1: no ACL
    // The new copy of the user's 640 file of the other user's group, which
    // the user's own group could not read.
    unsigned groupCopyMode;
  } kinds[] = {
      {"set-group-ID of the other user's group", 02777, true, true, false, true, 0600, -1, 0640},
      {"a default ACL naming the other user", 0777, false, false, true, false, 0600, 0, 0600},
      {"777", 0777, false, false, false, false, 0640, -1, 0600},
      {"writable by the other user's group", 0770, false, true, false, false, 0640, -1, 0600},
      {"the other user's own", 0777, true, true, false, false, 0640, -1, 0600},
      {"sticky", 01777, false, false, false, false, 0640, -1, 0600},
  };
  const mode_t oldUmask = ::umask(022);
  for (const auto& u : kRunners) {
    SCOPED_TRACE(u.what);
    for (const auto& k : kinds) {
      SCOPED_TRACE(k.what);
      std::filesystem::remove_all(Src);
      std::filesystem::remove_all(Dir / "save");
      Dir.Folder("work/src");
      const std::string save = Dir.Folder("save");
      const uid_t folderOwner = k.otherOwns ? u.other : u.user;
      ASSERT_EQ(::chown(save.c_str(), folderOwner, k.otherGroup ? u.other : folderOwner), 0);
      ASSERT_EQ(::chmod(save.c_str(), k.mode), 0);
      if (k.namesOther) {
        ASSERT_TRUE(SetAttribute(save, kAclDefault, AclValue({{1, 7}, {2, 7, u.other}, {4, 5}, {16, 7}, {32, 5}})));
      }
      const auto make = [&](const std::string& APath, const std::string& ABytes, uid_t AOwner, unsigned AMode) {
        const std::string path = Dir.File(APath, ABytes);
        ASSERT_EQ(::chown(path.c_str(), AOwner, AOwner), 0);
        ASSERT_EQ(::chmod(path.c_str(), AMode), 0);
        ::removexattr(path.c_str(), kAclAccess);  // none of its folder's default ACL: only what the run gives
      };
      for (const char* name : {"new.txt", "mine.txt", "theirs.txt"})
        make(std::string("work/src/") + name, kSource, u.user, 0640);
      make("work/src/private.txt", kSource, u.user, 0600);
      make("work/src/group.txt", kSource, u.user, 0640);
      ASSERT_EQ(::chown((Src + "/group.txt").c_str(), u.user, u.other), 0);
      make("save/mine.txt", "mine\n", u.user, 0644);
      make("save/private.txt", "mine\n", u.user, 0644);
      make("save/theirs.txt", "planted\n", u.other, 0666);
      make("save/self.txt", kSource, u.user, 0640);
      const TRun r = RunProgram(Work, {"-batch", "src/new.txt", "src/mine.txt", "src/private.txt", "src/theirs.txt",
                                       "src/group.txt", save + "/self.txt", "save-folder=" + save, "lb=LF"},
                                {}, u.user == 0 ? kNoUser : u.user);
      if (r.Status < 0 && u.user != 0) GTEST_SKIP() << "cannot run the program as user " << u.user;
      EXPECT_EQ(r.Status, 1) << r.Err;
      EXPECT_NE(r.Err.find(save + "/theirs.txt belongs to another user"), std::string::npos) << r.Err;
      const auto expect = [&](const char* AName, const std::string& ABytes, uid_t AOwner, gid_t AGroup,
                              unsigned AMode, int AMask) {
        SCOPED_TRACE(AName);
        const std::string path = save + "/" + AName;
        EXPECT_EQ(ReadBytes(path), ABytes);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, AOwner);
        EXPECT_EQ(st.st_gid, AGroup);
        EXPECT_EQ(st.st_mode & 07777, AMode);
        EXPECT_EQ(AclEntryPerm(path, 16), AMask);
      };
      expect("new.txt", converted, u.user, k.copyOtherGroup ? u.other : u.user, k.copyMode, k.copyMask);
      expect("mine.txt", converted, u.user, u.user, 0640, -1);
      expect("private.txt", converted, u.user, u.user, 0600, -1);
      expect("theirs.txt", "planted\n", u.other, u.other, 0666, -1);
      expect("self.txt", converted, u.user, u.user, 0640, -1);
      expect("group.txt", converted, u.user, k.copyOtherGroup ? u.other : u.user, k.groupCopyMode, k.copyMask);
    }
  }
  ::umask(oldUmask);
}

namespace {

// Calls ACheck(kind, at) for each kind of AKinds (its name, and its
// TImageMount make and mount commands) with a file system of that kind
// mounted at AIn/name, then checks that no temporary file is left there. A
// kind that cannot be mounted here is left out, and the test is skipped
// where none can be; it ends at a check that skipped or failed fatally.
template <typename TKinds, typename TCheck>
void OnEachMountedImage(const std::string& AIn, const TKinds& AKinds, const TCheck& ACheck) {
  std::string names;
  for (const auto& k : AKinds) {
    SCOPED_TRACE(k.name);
    const std::string at = AIn + "/" + k.name;
    const TImageMount mount(at + ".img", at, k.make, k.mount);
    if (!mount.Mounted()) continue;
    names += (names.empty() ? "" : ", ") + std::string(k.name);
    ACheck(k, at);
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    for (const auto& e : std::filesystem::recursive_directory_iterator(at))
      EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
  }
  if (names.empty()) GTEST_SKIP() << "no file system of the kind can be mounted here";
  ::testing::Test::RecordProperty("mounted", names);
}

}  // namespace

// On a file system that gives a new file or folder its folder's group
// (ext4 mounted with grpid), root converts root's files and folders into a
// save folder of the staff group (755, no set-group-ID bit), keeping the
// subfolders: a 640 file and a 750 folder of root's group become 600 and
// 700 there, as they got another group than their source's; a 640 file and
// a 750 folder of the staff group, which they got, keep their bits.
TEST_F(BatchProgram, ACopyGivenItsFoldersGroupByTheFileSystemLetsThatGroupInNoMoreThanOthers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  constexpr gid_t kStaff = 50;
  const TImageMount mount(Dir / "fs.img", Dir / "fs", "mkfs.ext4 -q -F IMG", "mount -o loop,grpid IMG AT");
  if (!mount.Mounted()) GTEST_SKIP() << "cannot mount an ext4 file system with grpid here";
  const std::string fs = Dir / "fs";
  const std::string out = fs + "/out";
  ASSERT_TRUE(std::filesystem::create_directories(out));
  ASSERT_EQ(::chown(out.c_str(), 0, kStaff), 0);
  ASSERT_EQ(::chmod(out.c_str(), 0755), 0);
  const struct {
    const char* name;  // below src, and below out for the copy
    bool folder;       // a folder holding a.txt (else a file)
    gid_t group;
    unsigned mode, copy;
  } cases[] = {
      {"root.txt", false, 0, 0640, 0600},
      {"staff.txt", false, kStaff, 0640, 0640},
      {"root", true, 0, 0750, 0700},
      {"staff", true, kStaff, 0750, 0750},
  };
  for (const auto& c : cases) {
    const std::string path = Dir / ("fs/src/" + std::string(c.name));
    Dir.File(c.folder ? "fs/src/" + std::string(c.name) + "/a.txt" : "fs/src/" + std::string(c.name), kSource);
    ASSERT_EQ(::chown(path.c_str(), 0, c.group), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
  }
  const mode_t oldUmask = ::umask(022);
  const TRun r = RunProgram(fs, {"-batch", "src", "save-folder=out", "keep-subdirs=1"});
  ::umask(oldUmask);
  EXPECT_EQ(r.Status, 0) << r.Err;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat st {};
    ASSERT_EQ(::stat((out + "/" + c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, kStaff);
    EXPECT_EQ(st.st_mode & 07777, c.copy) << std::oct << (st.st_mode & 07777);
    if (c.folder) { EXPECT_EQ(ReadBytes(out + "/" + c.name + "/a.txt"), kSource); }
  }
}

namespace {

// The lines of AText, each once.
std::set<std::string> LinesOf(const std::string& AText) {
  std::set<std::string> lines;
  for (size_t from = 0; from < AText.size();) {
    const size_t end = std::min(AText.find('\n', from), AText.size());
    lines.insert(AText.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// Batch mode's words for a copy ACopy that shows the bits AShows, more than
// its source's ASource.
std::string WiderCopyLine(const std::string& ACopy, const std::string& AShows, const std::string& ASource) {
  return "its copy " + ACopy + " shows the permission bits " + AShows +
         ", which let more users read or write it than its source's " + ASource +
         ": its file system does not keep the bits a file is made with";
}

}  // namespace

// On a file system that does not keep the bits a folder is made with
// (exFAT, where every file and folder shows 0777; FAT mounted with a dmask
// wider than the umask, by the kernel or through fusefat, which also
// refuses a change of bits), root converts a folder into a save folder made
// there, keeping the subfolders (a 775 one, whose copy would get its group
// class, and a 700 one), under umask 077: every file is converted, exit 0,
// and no folder made to ask about the bits is left. No line comes: the
// copies of 644 files that exFAT shows 0777 let others write them, but
// every folder there lets them replace any file anyway. Each file system
// that cannot be mounted here is left out.
TEST_F(BatchProgram, FoldersMadeOnAFileSystemThatKeepsNoFolderBitsAreWrittenInto) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  const struct {
    const char* name;
    const char* make;
    const char* mount;
  } kinds[] = {
      {"exfat", "mkfs.exfat IMG", "mount -t exfat-fuse -o loop IMG AT"},
      {"vfat", "mkfs.vfat IMG", "mount -t vfat -o loop,dmask=022 IMG AT"},
      {"fusefat", "mkfs.vfat IMG", "fusefat -o rw+,umask=022 IMG AT"},
  };
  for (const char* file : {"/a.txt", "/g/b.txt", "/g/p/c.txt"})
    ASSERT_EQ(::chmod(Dir.File("work/src" + std::string(file), kSource).c_str(), 0644), 0);
  ASSERT_EQ(::chmod((Src + "/g").c_str(), 0775), 0);
  ASSERT_EQ(::chmod((Src + "/g/p").c_str(), 0700), 0);
  OnEachMountedImage(Dir.Path(), kinds, [&](const auto&, const std::string& at) {
    const mode_t oldUmask = ::umask(077);
    const TRun r = RunProgram(Work, {"-batch", "src", "save-folder=" + at + "/r", "keep-subdirs=1"});
    ::umask(oldUmask);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    for (const char* file : {"/r/a.txt", "/r/g/b.txt", "/r/g/p/c.txt"})
      EXPECT_EQ(ReadBytes(at + file), kSource) << file;
  });
}

// On a file system that gives every file and folder one owner (NTFS through
// ntfs-3g with its default options and exFAT through FUSE, both mounted by
// root, where an ordinary user's run sees root's folders; a bind mount
// forcing another user, where root's run sees that user's), a run converts
// a folder into a save folder made there, keeping the subfolders, and into
// folders a name pattern adds, under umask 022: every file is converted,
// with exit 0 and no line (a copy of a 644 source that a disk shows 0777
// lets no one in: every folder there lets anyone replace any file), and
// nothing made to ask about the file system is left; a second run replaces
// those copies the same way. Each file system that cannot be mounted here
// is left out.
TEST_F(BatchProgram, FoldersMadeOnAFileSystemThatGivesEveryFolderOneOwnerAreWrittenInto) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  const struct {
    const char* name;
    const char* make;
    const char* mount;
    uid_t runner;
  } kinds[] = {
      {"ntfs", "mkntfs -F -Q IMG", "ntfs-3g IMG AT", kOther},
      {"exfat", "mkfs.exfat IMG", "mount -t exfat-fuse -o loop IMG AT", kOther},
      {"exfat-umask0", "mkfs.exfat IMG", "mount -t exfat-fuse -o loop,umask=0 IMG AT", kOther},
      {"bindfs", "rm -f IMG && mkdir -m 755 IMG", "bindfs --force-user=65534 IMG AT", 0},
  };
  ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(Work.c_str(), 0755), 0);
  Dir.File("work/src/a.txt", kSource);
  Dir.File("work/src/g/b.txt", kSource);
  Dir.File("work/src/g/p/c.txt", kSource);
  for (const std::string& folder : {Src, Src + "/g", Src + "/g/p"}) ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  OnEachMountedImage(Dir.Path(), kinds, [&](const auto& k, const std::string& at) {
    const mode_t oldUmask = ::umask(022);
    const uid_t user = k.runner == 0 ? kNoUser : k.runner;
    const TRun kept = RunProgram(Work, {"-batch", "src", "save-folder=" + at + "/r", "keep-subdirs=1"}, {}, user);
    const TRun named = RunProgram(Work, {"-batch", "src", "save-folder=" + at + "/n", "save-name=sub/%name%"}, {}, user);
    ::umask(oldUmask);
    if (kept.Status < 0 && k.runner != 0) GTEST_SKIP() << "cannot run the program as user " << k.runner;
    EXPECT_EQ(kept.Status, 0) << kept.Err;
    EXPECT_EQ(kept.Err, "");
    EXPECT_EQ(named.Status, 0) << named.Err;
    EXPECT_EQ(named.Err, "");
    for (const char* file : {"/r/a.txt", "/r/g/b.txt", "/r/g/p/c.txt", "/n/sub/a.txt"})
      EXPECT_EQ(ReadBytes(at + file), kSource) << file;
    // Again into the same folders: the copies there show the owner the disk
    // gives every file, as a new one does, and are no other user's.
    const TRun again = RunProgram(Work, {"-batch", "src", "save-folder=" + at + "/r", "keep-subdirs=1"}, {}, user);
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_EQ(again.Err, "");
  });
}

// On a disk that refuses to change a new file's bits (FAT through FUSE,
// which shows every file 0700, root's), root's copies of a 640, a 644 and a
// 600 source are all written, with no line: none lets more users in than
// its source. On one that keeps no bits (exFAT, and NTFS through ntfs-3g
// with its defaults, show every file and folder 0777), a 644 and a 600
// source's copies are written too; a line names the 600 one's, which lets
// others read it, with the bits it shows and its source's, and none the 644
// one's, whose write bit gives no one anything where anyone may replace any
// file in its folder. The exit status stays 0. Nothing is left behind.
// Each file system that cannot be mounted here is left out.
TEST_F(BatchProgram, ACopyOntoADiskThatKeepsNoBitsIsWrittenAndSaidWhereItLetsMoreIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  struct TSource {
    unsigned mode;
    const char* said;  // what its copy is said to show ("": nothing said)
  };
  const struct {
    const char* name;
    const char* make;
    const char* mount;
    std::vector<TSource> sources;
  } kinds[] = {
      {"fusefat", "mkfs.vfat IMG", "fusefat -o rw+ IMG AT", {{0640, ""}, {0644, ""}, {0600, ""}}},
      {"exfat", "mkfs.exfat IMG", "mount -t exfat-fuse -o loop IMG AT", {{0644, ""}, {0600, "0777"}}},
      {"ntfs", "mkntfs -F -Q IMG", "ntfs-3g IMG AT", {{0644, ""}, {0600, "0777"}}},
  };
  OnEachMountedImage(Dir.Path(), kinds, [&](const auto& k, const std::string& at) {
    std::filesystem::remove_all(Src);
    std::set<std::string> lines;
    std::vector<std::string> names;
    for (const TSource& source : k.sources) {
      char name[16], mode[8];
      std::snprintf(name, sizeof name, "a%o.txt", source.mode);
      std::snprintf(mode, sizeof mode, "%04o", source.mode);
      names.push_back(name);
      const std::string path = Dir.File("work/src/" + names.back(), kSource);
      ASSERT_EQ(::chmod(path.c_str(), source.mode), 0);
      if (*source.said) lines.insert(Src + "/" + name + ": " + WiderCopyLine(at + "/" + name, source.said, mode));
    }
    const TRun r = RunProgram(Work, {"-batch", "src", "save-folder=" + at, "lb=LF"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    for (const std::string& name : names)
      EXPECT_EQ(ReadBytes(at + "/" + name), Utf16LeWithMark("one\ntwo\n")) << name;
    EXPECT_EQ(LinesOf(r.Err), lines) << r.Err;
  });
}

// On exFAT through FUSE, whose inode numbers do not last (a folder or file
// the kernel has forgotten is met again under another number, and its
// identifier is that number), a run over many folders, a's then b's, into
// folders named after them or kept as subfolders, under a low descriptor
// limit and with the kernel's caches dropped meanwhile (where it may), is
// told apart from no one: mounted for its user (umask=077), every file is
// converted with no line; mounted open to all (umask=000), a folder met
// again cannot be told, and its files say so, never that another file or
// folder was put there (a copy written there that lets others read it
// where its source does not, under a narrow umask, says so too). No
// temporary file is left either way.
namespace {

// Has the kernel forget the files and folders it knows every 20 ms while it
// lives, where it may (root): a FUSE disk whose numbers do not last then
// gives a file or folder no descriptor holds a new number when it is met
// again, as under memory pressure.
class TCacheDropper {
 public:
  TCacheDropper() : drops_(::access("/proc/sys/vm/drop_caches", W_OK) == 0) {
    if (drops_)
      thread_ = std::thread([this] {
        while (running_.load()) {
          DropFileCaches();
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      });
  }
  ~TCacheDropper() { Stop(); }
  TCacheDropper(const TCacheDropper&) = delete;
  TCacheDropper& operator=(const TCacheDropper&) = delete;
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  bool Drops() const { return drops_; }

 private:
  const bool drops_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace

TEST_F(BatchProgram, OnExfatThroughFuseNoFolderOrCopyOfTheRunIsTakenForAnothers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  constexpr int kFolders = 200;
  for (const char* prefix : {"a", "b"})
    for (int i = 0; i < kFolders; ++i) Dir.File("work/src/" + std::string(prefix) + std::to_string(1000 + i) + "/x.txt", "x\r\ny\r\n");
  TCacheDropper dropper;
  const struct {
    const char* umask;
    const char* keys;
    bool told;
  } cases[] = {
      {"077", "save-name=%folder-1%/%name%", true},
      {"077", "keep-subdirs=1", true},
      {"000", "save-name=%folder-1%/%name%", false},
  };
  bool mounted = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("umask=") + c.umask + ", " + c.keys);
    const std::string at = Dir / "exfat";
    const TImageMount mount(Dir / "exfat.img", at, "mkfs.exfat IMG",
                            std::string("mount -t exfat-fuse -o loop,umask=") + c.umask + " IMG AT");
    if (!mount.Mounted()) break;
    mounted = true;
    const TRun r = RunProgram(Work, {"-batch", "src", "save-folder=" + at + "/r", c.keys, "lb=LF"}, {}, kNoUser,
                              RLIM_INFINITY, {}, 64);
    size_t written = 0, lines = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(at)) {
      EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
      written += e.is_regular_file() && e.path().filename() == "x.txt" ? 1 : 0;
    }
    for (size_t from = 0; from < r.Err.size(); from = r.Err.find('\n', from) + 1) {
      const std::string line = r.Err.substr(from, r.Err.find('\n', from) - from);
      EXPECT_FALSE(c.told) << line;
      // Open to all, a copy written there of a source that keeps others out
      // shows wider bits than its source, and says so.
      if (line.find(" shows the permission bits 0777, which let more users") == std::string::npos) {
        ++lines;
        EXPECT_NE(line.find("cannot be told on this file system"), std::string::npos) << line;
      }
      if (r.Err.find('\n', from) == std::string::npos) break;
    }
    if (c.told) {
      EXPECT_EQ(r.Status, 0) << r.Err;
      EXPECT_EQ(written, 2u * kFolders);
    } else {
      EXPECT_EQ(written + lines, 2u * kFolders);
    }
  }
  dropper.Stop();
  if (!mounted) GTEST_SKIP() << "exFAT cannot be mounted through FUSE here";
  if (!dropper.Drops()) RecordProperty("caches", "not dropped");
}

// Each source is deleted once its copy is saved, also where the disk it is
// on gives a file a new number once the kernel forgot it: the file read is
// the file deleted, not a stranger for its number.
TEST_F(BatchProgram, SourcesOnAFuseDiskWhoseNumbersDoNotLastAreDeletedOnceCopied) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  const std::string at = Dir / "exfat";
  const TImageMount mount(Dir / "exfat.img", at, "mkfs.exfat IMG", "mount -t exfat-fuse -o loop,umask=077 IMG AT");
  if (!mount.Mounted()) GTEST_SKIP() << "exFAT cannot be mounted through FUSE here";
  constexpr int kFolders = 150;
  for (int i = 0; i < kFolders; ++i) Dir.File("exfat/src/d" + std::to_string(i) + "/x.txt", "x\r\ny\r\n");
  TCacheDropper dropper;
  const TRun r = RunProgram(Dir.Path(), {"-batch", at + "/src", "save-folder=" + Work + "/out", "keep-subdirs=1", "lb=LF",
                                         "delfile=1"});
  dropper.Stop();
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  size_t copies = 0, sources = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Work + "/out")) copies += e.is_regular_file();
  for (const auto& e : std::filesystem::recursive_directory_iterator(at + "/src")) sources += e.is_regular_file();
  EXPECT_EQ(copies, size_t{kFolders});
  EXPECT_EQ(sources, 0u);
  if (!dropper.Drops()) RecordProperty("caches", "not dropped");
}

// Sources whose names (of files and of folders) differ only in case,
// converted twice into one save folder on disks that fold case and on disks
// that keep it, deleting the sources: no text is ever lost, and a source is
// kept (with its line) only where the disk holds one file for its copy's
// name and another source's; where case counts every file is converted
// both times, with no line. The names are ASCII, accented, German (ß beside
// SS, which no such disk folds to one), Turkish (ı, İ) and a name in NFD
// beside its NFC form.
TEST_F(BatchProgram, NamesThatDifferOnlyInCaseAreOneTargetOnlyWhereTheDiskMakesThemOne) {
  const std::vector<std::string> names = {
      "Docs/a.txt", "docs/a.txt", "Index.html", "index.html", "STRASSE.txt", "stra\xC3\x9F" "e.txt",
      "\xC3\x84.txt", "\xC3\xA4.txt", "\xC4\xB1.txt", "I.txt", "\xC4\xB0.txt", "i.txt",
      "e\xCC\x81.txt", "\xC3\xA9.txt", "Sub/Deep/x.txt", "sub/deep/X.txt"};
  const auto text = [](size_t AIndex) { return "text " + std::to_string(AIndex) + "\r\n"; };
  const auto converted = [](size_t AIndex) { return "text " + std::to_string(AIndex) + "\n"; };
  // AFolds: the disk may hold one file for two of the names. ARefuses: the
  // words the disk itself has for a name it cannot hold at all (fusefat
  // takes no name outside ASCII), with which the source is kept too.
  const auto check = [&](const std::string& AOut, bool AFolds, const char* ARefuses) {
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("run " + std::to_string(round));
      std::filesystem::remove_all(Src);
      for (size_t i = 0; i < names.size(); ++i) Dir.File("work/src/" + names[i], text(i));
      const TRun r = RunProgram(Work, {"-batch", "src", "save-folder=" + AOut, "keep-subdirs=1", "lb=LF", "delfile=1"});
      if (!AFolds && !ARefuses) {
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
      }
      for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string source = Src + "/" + names[i], copy = AOut + "/" + names[i];
        if (!std::filesystem::exists(source)) {
          EXPECT_EQ(ReadBytes(copy), converted(i));  // deleted only where its copy stands
          continue;
        }
        EXPECT_EQ(ReadBytes(source), text(i));
        const size_t said = r.Err.find("src/" + names[i] + ": ");
        ASSERT_NE(said, std::string::npos) << r.Err;
        const std::string line = r.Err.substr(said, r.Err.find('\n', said) - said);
        if (ARefuses && line.find(ARefuses) != std::string::npos) continue;
        EXPECT_TRUE(AFolds) << line;
        // Refused as written in this run only where its copy's name holds
        // another source's text.
        EXPECT_NE(line.find(" in this run"), std::string::npos) << line;
        const std::string there = ReadBytes(copy);
        bool another = false;
        for (size_t j = 0; j < names.size(); ++j) another = another || (j != i && there == converted(j));
        EXPECT_TRUE(another) << there;
      }
    }
  };
  {
    SCOPED_TRACE("the disk of the tests");
    check(Work + "/out", false, nullptr);
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  const struct {
    const char* name;
    const char* make;
    const char* mount;
    bool folds;
    const char* refuses;
  } kinds[] = {
      {"ext4", "mkfs.ext4 -q -F IMG", "mount -o loop IMG AT", false, nullptr},
      {"ntfs", "mkntfs -F -Q IMG", "ntfs-3g IMG AT", false, nullptr},
      {"exfat", "mkfs.exfat IMG", "mount -t exfat-fuse -o loop,umask=077 IMG AT", true, nullptr},
      {"fusefat", "mkfs.vfat IMG", "fusefat -o rw+ IMG AT", true, "Saving Failed (Operation not permitted)"},
  };
  OnEachMountedImage(Dir.Path(), kinds,
                     [&](const auto& k, const std::string& at) { check(at + "/out", k.folds, k.refuses); });
}

// A save folder the user may write but not read (a drop box), holding the
// user's own A.txt, into which a.txt is saved first: where numbers last,
// two numbers are two files and nothing is listed, so both are written.
// Where they do not (ntfs-3g, through FUSE, which keeps case), only a
// listing of the folder tells whether its one entry stands for both names:
// the name that cannot be told is refused with why, never as a file this
// run wrote.
TEST_F(BatchProgram, ADropBoxTellsNamesThatDifferOnlyInCaseByTheirNumbersWhereNumbersLast) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch user";
  ::chmod(Dir.Path().c_str(), 0755);
  ::chmod(Work.c_str(), 0777);
  Dir.File("work/s1/a.txt", "a\r\n");
  Dir.File("work/s2/A.txt", "A\r\n");
  const auto run = [&](const std::string& ADrop) {
    const std::string theirs = ADrop + "/A.txt";
    if (::mkdir(ADrop.c_str(), 0700) != 0 || !SafeWriteFile(theirs, "old") ||
        ::chown(theirs.c_str(), kOther, kOther) != 0 || ::chown(ADrop.c_str(), kOther, kOther) != 0 ||
        ::chmod(ADrop.c_str(), 0300) != 0) {
      ADD_FAILURE() << "no drop box at " << ADrop;
      return TRun{};
    }
    return RunProgram(Work, {"-batch", "s1/a.txt", "s2/A.txt", "save-folder=" + ADrop, "lb=LF"}, {}, kOther);
  };
  const TRun r = run(Work + "/drop");
  if (r.Status < 0) GTEST_SKIP() << "cannot run the program as user " << kOther;
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(ReadBytes(Work + "/drop/a.txt"), "a\n");
  EXPECT_EQ(ReadBytes(Work + "/drop/A.txt"), "A\n");

  const std::string at = Dir / "ntfs";
  const TImageMount mount(Dir / "ntfs.img", at, "mkntfs -F -Q IMG", "ntfs-3g -o permissions IMG AT");
  if (!mount.Mounted()) GTEST_SKIP() << "NTFS cannot be mounted through FUSE here";
  ASSERT_EQ(::chmod(at.c_str(), 0755), 0);
  const std::string drop = at + "/drop";
  const TRun fuse = run(drop);
  EXPECT_EQ(fuse.Status, 1);
  EXPECT_EQ(fuse.Err, Work + "/s2/A.txt: Error - File already exists (the target " + drop + "/A.txt may be " + drop +
                          "/a.txt under another case of its name, and the folder " + drop +
                          " could not be listed to tell: Permission denied)\n");
  EXPECT_EQ(ReadBytes(drop + "/a.txt"), "a\n");
  EXPECT_EQ(ReadBytes(drop + "/A.txt"), "old");
}

// On exFAT through FUSE mounted for a user whose folders that user may
// write and search but not read (a drop box), a folder "Docs" the run
// entered is met again as "docs": both names open, and only a listing of
// the folder holding them could tell whether they reach one folder. It
// cannot be listed, so the files for "docs" are refused with the listing's
// reason, as a file's name is, never written into whatever "docs" reaches.
TEST_F(BatchProgram, AFolderMetUnderAnotherCaseWhereItsFolderCannotBeListedIsRefusedWithTheListingsReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system and switch user";
  ::chmod(Dir.Path().c_str(), 0755);
  ::chmod(Work.c_str(), 0755);
  for (const char* name : {"s/Docs/a.txt", "s/docs/b.txt", "s/docs/c.txt"})
    ASSERT_EQ(::chown(Dir.File(std::string("work/") + name, "x\r\n").c_str(), kOther, kOther), 0);
  for (const char* folder : {"s", "s/Docs", "s/docs"}) ASSERT_EQ(::chmod((Work + "/" + folder).c_str(), 0755), 0);
  const std::string at = Dir / "exfat";
  const std::string user = std::to_string(kOther);
  const TImageMount mount(Dir / "exfat.img", at, "mkfs.exfat IMG",
                          "mount -t exfat-fuse -o loop,uid=" + user + ",gid=" + user + ",dmask=0477,fmask=0177 IMG AT");
  if (!mount.Mounted()) GTEST_SKIP() << "exFAT cannot be mounted through FUSE here";
  ASSERT_TRUE(std::filesystem::create_directories(at + "/drop/Docs"));
  const std::string drop = at + "/drop";
  const TRun r = RunProgram(Work, {"-batch", "s", "keep-subdirs=1", "save-folder=" + drop, "lb=LF"}, {}, kOther);
  if (r.Status < 0) GTEST_SKIP() << "cannot run the program as user " << kOther;
  EXPECT_EQ(r.Status, 1);
  const std::string why = ": Error - Invalid Filename (the folder " + drop + "/docs may be " + drop +
                          "/Docs under another case of its name, and the folder " + drop +
                          " could not be listed to tell: Permission denied)\n";
  EXPECT_EQ(r.Err, Work + "/s/docs/b.txt" + why + Work + "/s/docs/c.txt" + why);
  EXPECT_EQ(ReadBytes(drop + "/Docs/a.txt"), "x\n");
  for (const char* name : {"b.txt", "c.txt"}) EXPECT_FALSE(std::filesystem::exists(drop + "/Docs/" + name)) << name;
}

namespace {

// Whether the user AUser, in its own group and no other, may open APath for
// reading: a child process becomes that user and tries.
bool UserCanRead(const std::string& APath, uid_t AUser) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(AUser) != 0 || ::setuid(AUser) != 0) _exit(2);
    _exit(::open(APath.c_str(), O_RDONLY) >= 0 ? 0 : 1);
  }
  int ws = 0;
  const bool ended = pid > 0 && ::waitpid(pid, &ws, 0) == pid && WIFEXITED(ws);
  EXPECT_TRUE(ended && WEXITSTATUS(ws) != 2) << "could not become user " << AUser;
  return ended && WEXITSTATUS(ws) == 0;
}

}  // namespace

// A copy carries its source's ACL, run as root and as an ordinary user: a
// user that the source's ACL shuts out of a 644 file cannot read its copy,
// and one that it lets into a 640 file can, while a user it does not name
// reads each copy as far as the source's bits let them.
TEST_F(BatchProgram, ACopyCarriesItsSourcesAcl) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users and to switch users";
  ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(Work.c_str(), 0755), 0);
  if (!SetAttribute(Dir.File("probe", ""), kAclAccess, AclValue({{1, 6}, {4, 4}, {32, 0}})))
    GTEST_SKIP() << "the test folder's file system keeps no ACL";
  constexpr uid_t kStranger = 54322;
  const mode_t oldUmask = ::umask(022);
  for (const auto& u : kRunners) {
    SCOPED_TRACE(u.what);
    std::filesystem::remove_all(Src);
    std::filesystem::remove_all(Dir / "save");
    const std::string save = Dir.Folder("save");
    ASSERT_EQ(::chown(save.c_str(), u.user, u.user), 0);
    ASSERT_EQ(::chmod(save.c_str(), 0755), 0);
    const auto make = [&](const char* AName, unsigned AMode, const std::string& AAcl) {
      const std::string path = Dir.File(std::string("work/src/") + AName, "secret\n");
      ASSERT_EQ(::chown(path.c_str(), u.user, u.user), 0);
      ASSERT_EQ(::chmod(path.c_str(), AMode), 0);
      ASSERT_TRUE(SetAttribute(path, kAclAccess, AAcl));
    };
    ASSERT_EQ(::chmod(Dir.Folder("work/src").c_str(), 0755), 0);
    make("deny.txt", 0644, AclValue({{1, 6}, {2, 0, u.other}, {4, 4}, {16, 4}, {32, 4}}));
    make("let.txt", 0640, AclValue({{1, 6}, {2, 4, u.other}, {4, 0}, {16, 4}, {32, 0}}));
    const TRun r = RunProgram(Work, {"-batch", "src/deny.txt", "src/let.txt", "save-folder=" + save, "lb=CRLF"}, {},
                              u.user == 0 ? kNoUser : u.user);
    if (r.Status < 0 && u.user != 0) GTEST_SKIP() << "cannot run the program as user " << u.user;
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadBytes(save + "/deny.txt"), "secret\r\n");
    EXPECT_FALSE(UserCanRead(save + "/deny.txt", u.other));
    EXPECT_TRUE(UserCanRead(save + "/deny.txt", kStranger));
    EXPECT_TRUE(UserCanRead(save + "/let.txt", u.other));
    EXPECT_FALSE(UserCanRead(save + "/let.txt", kStranger));
  }
  ::umask(oldUmask);
}

// In a searched folder converted in place, a link leading outside the folder
// is not followed: its item fails with a message, the file outside stays,
// the other files convert.
TEST_F(BatchProgram, ASearchedLinkLeadingOutsideTheFolderIsRefusedWithAMessage) {
  const std::string outside = Dir.File("work/outside/t.txt", "t\r\n");
  const std::string plain = Dir.File("work/tree/plain.txt", "p\r\n");
  std::filesystem::create_symlink("../outside/t.txt", Work + "/tree/link.txt");
  const TRun r = RunProgram(Work, {"-batch", "tree", "lb=LF"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("link.txt: "), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("outside the searched folder"), std::string::npos) << r.Err;
  EXPECT_EQ(ReadBytes(outside), "t\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(Work + "/tree/link.txt"));
  EXPECT_EQ(ReadBytes(plain), "p\n");
}

// A key ring (binary, no mark) that detection would take for UTF-32 is
// binary: named, it fails and stays as it was; in a folder search the
// default text-only filter leaves it out.
TEST_F(BatchProgram, AKeyRingIsBinaryNamedOrFound) {
  const std::string ring = Dir.File("work/keys/trusted.gpg", KeyringLikeBytes());
  const std::string text = Dir.File("work/keys/notes.txt", "n\r\n");
  TRun r = RunProgram(Work, {"-batch", "keys/trusted.gpg", "lb=LF"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("trusted.gpg: "), std::string::npos) << r.Err;
  EXPECT_EQ(ReadBytes(ring), KeyringLikeBytes());
  r = RunProgram(Work, {"-batch", "keys", "lb=LF"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ReadBytes(ring), KeyringLikeBytes());
  EXPECT_EQ(ReadBytes(text), "n\n");
}

// A text without a mark that only a guess of the encoding would destroy is
// binary: named, it fails as not a text file and stays as it was; in a
// folder search the text-only filter leaves it out. UTF-16 whose zero bytes
// look like UTF-32 converts.
TEST_F(BatchProgram, GuessesThatWouldLoseBytesAreBinary) {
  const std::string broken[] = {"over\xC0\xAFlong\r\n", "sur\xED\xA0\x80rogate\r\n", "above\xF4\x90\x80\x80\r\n"};
  for (const std::string& bytes : broken) {
    SCOPED_TRACE(bytes);
    const std::string file = Dir.File("work/guess/g.txt", bytes);
    TRun r = RunProgram(Work, {"-batch", "guess/g.txt", "lb=LF", "enc=UTF-8"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("g.txt: "), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("(not a text file)"), std::string::npos) << r.Err;
    r = RunProgram(Work, {"-batch", "guess", "lb=LF", "save-folder=" + Out});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_TRUE(FilesIn(Out).empty());
  }
  Dir.File("work/guess/g.txt", Bytes({0x3D, 0xD8, 0x00, 0xDE, 0x20, 0x00, 0x61, 0x00, 0x0A, 0x00}));
  const TRun r = RunProgram(Work, {"-batch", "guess", "enc=UTF-8", "save-folder=" + Out});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ReadBytes(Out + "/g.txt"), "\xF0\x9F\x98\x80 a\n");
}

// A file named twice, as the same path written otherwise or under another
// name (a hard link, a link to it), is converted without failing: in place
// once per name, into a save folder once for all.
TEST_F(BatchProgram, AFileNamedTwiceConvertsWithoutFailing) {
  const std::string a = Dir.File("work/src/a.txt", "one\r\n");
  Dir.Folder("work/hard");
  Dir.Folder("work/link");
  ASSERT_EQ(::link(a.c_str(), (Work + "/hard/a.txt").c_str()), 0);
  ASSERT_EQ(::symlink(a.c_str(), (Work + "/link/a.txt").c_str()), 0);
  const std::vector<std::string> names = {"src/a.txt", "./src/a.txt", "src//a.txt", "src/./a.txt", Work + "/src/a.txt",
                                          "hard/a.txt", "link/a.txt"};
  const auto run = [&](std::vector<std::string> AArgs) {
    AArgs.insert(AArgs.begin(), "-batch");
    AArgs.insert(AArgs.end(), names.begin(), names.end());
    return RunProgram(Work, AArgs);
  };
  TRun r = run({"lb=LF", "save-folder=" + Out});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(ReadBytes(Out + "/a.txt"), "one\n");
  EXPECT_EQ(FilesIn(Out).size(), 1u);
  r = run({"lb=LF"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(ReadBytes(a), "one\n");
  EXPECT_EQ(ReadBytes(Work + "/hard/a.txt"), "one\n");
  EXPECT_TRUE(std::filesystem::is_symlink(Work + "/link/a.txt"));
}

// A found file that passes the search's quick text test (its first 64 KiB
// are text) but proves binary when converted: under the text-only filter it
// is skipped without a word, like the files the quick test leaves out;
// without the filter it fails as not a text file.
TEST_F(BatchProgram, AFoundFileThatProvesBinaryIsSkippedUnderTheTextOnlyFilter) {
  std::string bytes(100000, 'a');
  for (size_t i = 80000; i < bytes.size(); i += 3) bytes[i] = '\0';
  const std::string late = Dir.File("work/late/late.txt", bytes);
  TRun r = RunProgram(Work, {"-batch", "late", "lb=CRLF", "filter-onlytextfiles=1"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(ReadBytes(late), bytes);
  r = RunProgram(Work, {"-batch", "late", "lb=CRLF", "filter-onlytextfiles=0"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("late.txt: "), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("(not a text file)"), std::string::npos) << r.Err;
  EXPECT_EQ(ReadBytes(late), bytes);
}

// Under a umask that takes the owner's own bits, a subfolder kept below the
// save folder still lets its owner write the converted files into it (700
// for a 755 source, where the umask leaves 500), and so does a save folder
// the run makes; group and others gain nothing. Root writes anywhere, so the
// bits are checked, and the run is repeated as an unprivileged user, whom a
// 500 folder keeps out.
TEST_F(BatchProgram, FoldersTheRunMakesLetTheirOwnerWriteUnderAnyUmask) {
  const auto mode = [](const std::string& APath) {
    struct stat st {};
    return ::stat(APath.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
  };
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(Work.c_str(), 0777), 0);
  }
  std::vector<uid_t> users = {kNoUser};
  if (root) users.push_back(kOther);  // switching user needs root
  for (const uid_t user : users) {
    for (const bool saveFolderThere : {true, false}) {
      SCOPED_TRACE(user == kNoUser ? "as the user running the test" : "as another user");
      SCOPED_TRACE(saveFolderThere ? "save folder there" : "save folder made");
      std::filesystem::remove_all(Out);
      std::filesystem::remove_all(Src);
      const std::string a = Dir.File("work/src/p/a.txt", kSource);
      ASSERT_EQ(::chmod(a.c_str(), 0644), 0);
      ASSERT_EQ(::chmod((Src + "/p").c_str(), 0755), 0);
      ASSERT_EQ(::chmod(Src.c_str(), 0755), 0);
      if (saveFolderThere) {
        Dir.Folder("work/out");
        if (user != kNoUser) { ASSERT_EQ(::chown(Out.c_str(), user, user), 0); }
      }
      const mode_t old = ::umask(0277);
      const TRun r = RunProgram(Work, {"-batch", "src", "keep-subdirs=1", "save-folder=out", "enc=UTF-8"}, {}, user);
      ::umask(old);
      if (r.Status < 0 && user != kNoUser) GTEST_SKIP() << "cannot run the program as user " << user;
      EXPECT_EQ(r.Status, 0) << r.Err;
      EXPECT_EQ(ReadBytes(Out + "/p/a.txt"), "\xEF\xBB\xBFone\r\ntwo\r\n");
      if (!saveFolderThere) {
        EXPECT_EQ(mode(Out), 0700u);
      }
      EXPECT_EQ(mode(Out + "/p"), 0700u);
      EXPECT_EQ(mode(Out + "/p/a.txt"), 0400u);
    }
  }
}

// A file that the search's text test may not open is named with the
// system's reason for the open, as the system words it, once.
TEST_F(BatchProgram, AFileTheSearchCannotOpenIsNamedWithTheSystemsReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch user";
  ::chmod(Dir.Path().c_str(), 0755);
  ::chmod(Work.c_str(), 0777);
  ::chmod(Out.c_str(), 0777);
  const std::string a = Dir.File("work/d/a.txt", "a\r\n");
  const std::string b = Dir.File("work/d/b.txt", "b\r\n");
  ASSERT_EQ(::chmod(a.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(b.c_str(), 0), 0);
  const TRun r = RunProgram(Work, {"-batch", "d", "save-folder=out", "filter-onlytextfiles=1", "lb=LF"}, {}, kOther);
  if (r.Status < 0) GTEST_SKIP() << "cannot run the program as user " << kOther;
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, b + ": could not be read (Permission denied)\n");
  EXPECT_EQ(ReadBytes(Out + "/a.txt"), "a\n");
}

// A user converting in place another user's set-ID file (in a folder the
// user may write): converted, now the user's, without the set-ID bits; its
// user attribute kept, its file capability (which only root may give) not;
// standard error says what was not kept; the exit status stays 0.
TEST_F(BatchProgram, DroppedSetIdBitsAreReportedOnStandardError) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user and to switch user";
  ::chmod(Dir.Path().c_str(), 0777);
  ::chmod(Work.c_str(), 0777);
  const std::string tool = Dir.File("work/tool.txt", "t\r\n");
  ASSERT_EQ(::chmod(tool.c_str(), 06777), 0);
  // Version 2 of a file capability: the right to bind low ports.
  const std::string capability = Bytes({0, 0, 0, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const bool attributes = ::setxattr(tool.c_str(), "user.note", "hello", 5, 0) == 0 &&
                          ::setxattr(tool.c_str(), "security.capability", capability.data(), capability.size(), 0) == 0;
  const TRun r = RunProgram(Work, {"-batch", "tool.txt", "lb=LF"}, {}, kOther);
  if (r.Status < 0) GTEST_SKIP() << "cannot run the program as user " << kOther;
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Err.find("tool.txt: "), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("set-user-ID"), std::string::npos) << r.Err;
  EXPECT_EQ(ReadBytes(tool), "t\n");
  struct stat st;
  ASSERT_EQ(::stat(tool.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOther);
  EXPECT_EQ(st.st_mode & 07777, 0777u);
  if (!attributes) return;  // the test folder's file system keeps no such attributes
  EXPECT_NE(r.Err.find("its extended attributes security.capability could not be kept"), std::string::npos) << r.Err;
  char note[16] = {};
  EXPECT_EQ(::getxattr(tool.c_str(), "user.note", note, sizeof note), 5);
  EXPECT_STREQ(note, "hello");
  EXPECT_LT(::getxattr(tool.c_str(), "security.capability", nullptr, 0), 0);
}

// As root, with links another user planted on the way: converting a tree
// into a shared sticky save folder where their `sub` leads to a root-only
// folder, and converting in place a file named through their link to that
// folder. Nothing is written behind the links; each file fails with a line
// naming the link.
TEST_F(BatchProgram, AnotherUsersFolderLinkOnTheWayIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
  const std::string secret = Dir.File("root-only/x.txt", "secret\r\n");
  ::chmod((Dir / "root-only").c_str(), 0700);
  const std::string shared = Dir.Folder("shared");
  ::chmod(shared.c_str(), 01777);
  const std::string planted = shared + "/sub", named = Work + "/l7/ulink";
  Dir.Folder("work/l7");
  for (const std::string& link : {planted, named}) {
    std::filesystem::create_symlink(Dir / "root-only", link);
    ASSERT_EQ(::lchown(link.c_str(), kOther, kOther), 0);
  }
  Dir.File("work/tree/sub/x.txt", "t\r\n");
  const struct {
    std::vector<std::string> args;
    std::string link;
  } runs[] = {
      {{"-batch", "tree", "search-subdirs=1", "keep-subdirs=1", "save-folder=" + shared, "lb=LF"}, planted},
      {{"-batch", "l7/ulink/x.txt", "lb=LF"}, named},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.link);
    const TRun r = RunProgram(Work, run.args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find(run.link + " is a symbolic link of another user"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadBytes(secret), "secret\r\n");
    EXPECT_EQ(EntriesIn(Dir / "root-only"), 1u);
  }
  // Written elsewhere, the source is not even read through that link (nor
  // deleted): no copy of the root-only file comes out.
  const TRun r = RunProgram(Work, {"-batch", "l7/ulink/x.txt", "save-folder=out", "delfile=1", "lb=LF"});
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_NE(r.Err.find(named + " is a symbolic link of another user"), std::string::npos) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(Work + "/out/x.txt"));
  EXPECT_EQ(ReadBytes(secret), "secret\r\n");
}

// As root, with root's save folder sticky and open to all (a /tmp/out):
// another user's link `sub` there to a folder of their own is not followed,
// neither to save into (the kept subfolder `sub`) nor to read a source or
// search a folder through it; each run fails with the link's line, which
// gives that folder's part of the link rule as the reason (link and target
// have one owner), and nothing is written behind it. The same link in a
// folder that is not sticky is followed, as before.
TEST_F(BatchProgram, AnotherUsersLinkInASharedStickyFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
  Dir.File("work/tree/sub/x.txt", "x\r\n");
  const struct {
    const char* what;
    mode_t mode;
    bool refused;
  } folders[] = {{"sticky, others may write", 01777, true}, {"not sticky", 0777, false}};
  for (const auto& f : folders) {
    const std::string home = Dir.Folder(std::string("home-") + std::to_string(f.mode));
    ASSERT_EQ(::chmod(home.c_str(), f.mode), 0);
    const std::string theirs = Dir.Folder(std::string("theirs-") + std::to_string(f.mode));
    ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
    const std::string link = home + "/sub";
    std::filesystem::create_directory_symlink(theirs, link);
    ASSERT_EQ(::lchown(link.c_str(), kOther, kOther), 0);
    const struct {
      const char* what;
      std::vector<std::string> args;
      std::string written;  // where the converted text lands when the link is followed
    } ways[] = {
        {"saved through it", {"tree", "search-subdirs=1", "keep-subdirs=1", "save-folder=" + home}, theirs + "/x.txt"},
        {"a source read through it", {link + "/t.txt", "save-folder=out"}, Out + "/t.txt"},
        {"a folder searched through it", {link, "save-folder=out"}, Out + "/t.txt"},
    };
    for (const auto& w : ways) {
      SCOPED_TRACE(std::string(f.what) + ", " + w.what);
      std::filesystem::remove_all(Out);
      std::filesystem::remove(theirs + "/x.txt");
      const std::string t = Dir.File(std::string("theirs-") + std::to_string(f.mode) + "/t.txt", "t\r\n");
      ASSERT_EQ(::chown(t.c_str(), kOther, kOther), 0);
      std::vector<std::string> args = {"-batch"};
      args.insert(args.end(), w.args.begin(), w.args.end());
      args.push_back("lb=LF");
      const TRun r = RunProgram(Work, args);
      const bool refused = f.refused;
      EXPECT_EQ(r.Status, refused ? 1 : 0) << r.Err;
      if (refused) {
        EXPECT_NE(r.Err.find("(not converted: " + link +
                             " is a symbolic link of another user than the folder's owner, in a shared folder with "
                             "the sticky bit; the link was not followed)\n"),
                  std::string::npos)
            << r.Err;
        EXPECT_EQ(r.Err.find("than the owner of what it leads to"), std::string::npos) << r.Err;
      } else {
        EXPECT_EQ(r.Err, "");
      }
      EXPECT_EQ(ReadBytes(w.written), refused ? "" : (w.written.ends_with("x.txt") ? "x\n" : "t\n"));
      EXPECT_EQ(EntriesIn(theirs), 1u + (!refused && w.written.starts_with(theirs)));
      EXPECT_EQ(ReadBytes(t), "t\r\n");
    }
  }
}

// As root, saving into a shared sticky folder (a /tmp/out) where another
// user made `sub` beforehand, open to all: each file that would go into it
// (a source's subfolder kept, a folder the save name adds, or one whose
// name a placeholder of the save folder fills in from the file) is not
// saved there; its line says why, the run exits 1, and `delfile` keeps its
// source. A file saved beside it is saved, and its source deleted. Named
// as the save folder itself, or taken from the source's own folder, that
// folder is the user's own word and is saved into.
TEST_F(BatchProgram, AnotherUsersFolderBelowASharedStickySaveFolderGetsNoneOfTheFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  const std::string shared = Dir.Folder("shared"), sub = Dir.Folder("shared/sub");
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chown(sub.c_str(), kOther, kOther), 0);
  ASSERT_EQ(::chmod(sub.c_str(), 0777), 0);
  const std::string why = " belongs to another user than the owner of the folder holding it, a shared folder with the "
                          "sticky bit; nothing was saved into it)\n";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> refused;  // the sources whose files would go into `sub`
    std::string saved;                 // the file saved beside them, or into `sub` as the save folder ("" none)
  } runs[] = {
      {"a subfolder kept", {"tree", "keep-subdirs=1", "save-folder=" + shared}, {"tree/sub/n.txt"}, shared + "/t.txt"},
      {"a folder the save name adds",
       {"tree/sub/n.txt", "tree/t.txt", "save-folder=" + shared, "save-name=sub/%name%"},
       {"tree/sub/n.txt", "tree/t.txt"},
       ""},
      {"the save folder named", {"tree/sub/n.txt", "save-folder=" + sub}, {}, sub + "/n.txt"},
      {"the save folder named by the source's folder",
       {"tree/sub/n.txt", "save-folder=" + shared + "/%folder-1%"},
       {},
       sub + "/n.txt"},
      {"a folder a placeholder of the save folder fills in",
       {"one/sub.txt", "save-folder=" + shared + "/%name%"},
       {"one/sub.txt"},
       ""},
      {"the same, the save folder given with the name",
       {"one/sub.txt", "save=" + shared + "/%name%/x.txt"},
       {"one/sub.txt"},
       ""},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    std::filesystem::remove(shared + "/t.txt");
    for (const auto& entry : std::filesystem::directory_iterator(sub)) std::filesystem::remove(entry.path());
    Dir.File("work/tree/t.txt", "t\r\n");
    ASSERT_EQ(::chmod(Dir.File("work/tree/sub/n.txt", "n\r\n").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(Dir.File("work/one/sub.txt", "s\r\n").c_str(), 0600), 0);
    std::vector<std::string> args = {"-batch"};
    args.insert(args.end(), run.args.begin(), run.args.end());
    args.insert(args.end(), {"delfile=1", "lb=LF"});
    const TRun r = RunProgram(Work, args);
    std::string lines;
    for (const std::string& source : run.refused) {
      lines += Work + "/" + source + ": Error - Saving Failed (not converted: the folder " + sub + why;
      const char* bytes = source.ends_with("sub.txt") ? "s\r\n" : source.ends_with("t.txt") ? "t\r\n" : "n\r\n";
      EXPECT_EQ(ReadBytes(Work + "/" + source), bytes);
    }
    EXPECT_EQ(r.Status, run.refused.empty() ? 0 : 1);
    EXPECT_EQ(r.Err, lines);
    EXPECT_EQ(EntriesIn(sub), run.refused.empty() ? 1u : 0u);
    if (!run.saved.empty()) {
      const bool t = run.saved.ends_with("t.txt");
      EXPECT_EQ(ReadBytes(run.saved), t ? "t\n" : "n\n");
      EXPECT_FALSE(std::filesystem::exists(Work + (t ? "/tree/t.txt" : "/tree/sub/n.txt")));
    }
  }
}

// Run by an ordinary user, the user's own file named through root's links
// is converted, in place and into a save folder, as the system's own tools
// read it: through /proc/self/fd/7 and /dev/fd/7 (the shell opens the file
// at 7 for the program, as `7<notes.txt` does) and through an
// administrator's link in root's folder. Another unprivileged user's link to
// that file still fails with a line naming it, and nothing is written.
TEST_F(BatchProgram, RootsLinksToTheUsersOwnFileAreFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make links of root and another user, and to switch user";
  ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(Work.c_str(), 0755), 0);
  const std::string mine = Dir.Folder("work/mine");
  const std::string notes = mine + "/notes.txt";
  ASSERT_EQ(::chown(mine.c_str(), kOther, kOther), 0);
  ASSERT_EQ(::chmod(Dir.Folder("work/admin").c_str(), 0755), 0);
  std::filesystem::create_symlink(notes, Work + "/admin/notes.txt");
  ASSERT_EQ(::chmod(Dir.Folder("work/shared").c_str(), 01777), 0);
  const std::string theirs = Work + "/shared/notes.txt";
  std::filesystem::create_symlink(notes, theirs);
  ASSERT_EQ(::lchown(theirs.c_str(), kThirdUser, kThirdUser), 0);
  // The file opened at 7 by the shell that starts the program, as the user.
  const std::vector<std::string> atSeven = {"/bin/sh", "-c", "f=$1; shift; exec \"$@\" 7<\"$f\"", "sh", notes};
  const struct {
    const char* what;
    std::string path;
    bool openAtSeven;
    std::string written;   // below the save folder
    TRefusedLink refused;  // the link named, in the shared sticky folder (empty: none)
  } cases[] = {
      {"/proc/self/fd", "/proc/self/fd/7", true, "7", {}},
      {"/dev/fd", "/dev/fd/7", true, "7", {}},
      {"an administrator's link", Work + "/admin/notes.txt", false, "notes.txt", {}},
      {"another user's link", theirs, false, "notes.txt", {theirs, TSafeWriteRefusal::LinkInSharedFolder}},
  };
  for (const auto& c : cases) {
    if (c.path.starts_with("/dev/fd") && !std::filesystem::is_symlink("/dev/fd")) continue;  // no /dev/fd here
    for (const bool inPlace : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (inPlace ? ", in place" : ", into a save folder"));
      Dir.File("work/mine/notes.txt", kSource);
      ASSERT_EQ(::chown(notes.c_str(), kOther, kOther), 0);
      std::filesystem::remove_all(Out);
      ASSERT_EQ(::chown(Dir.Folder("work/out").c_str(), kOther, kOther), 0);
      std::vector<std::string> args = {"-batch", c.path, "enc=UTF-8", "lb=LF", "bom=no"};
      if (!inPlace) args.push_back("save-folder=" + Out);
      const TRun r = RunProgram(Work, args, {}, kOther, RLIM_INFINITY,
                                c.openAtSeven ? atSeven : std::vector<std::string>{});
      if (r.Status < 0) GTEST_SKIP() << "cannot run the program as user " << kOther;
      if (c.refused.Empty()) {
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(ReadBytes(notes), inPlace ? "one\ntwo\n" : kSource);
        EXPECT_EQ(ReadBytes(Out + "/" + c.written), inPlace ? "" : "one\ntwo\n");
      } else {
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Err.find(RefusedLinkReason(c.refused)), std::string::npos) << r.Err;
        EXPECT_EQ(ReadBytes(notes), kSource);
        EXPECT_EQ(EntriesIn(Out), 0u);
      }
    }
  }
}

// As root, a folder named through another user's link to root's folder
// (`share/L`), with its subfolders kept below a save folder, is not searched,
// with the text test and without: as any path through such a link, it is a
// file that fails to load, its line naming the link, exit 1; no folder is
// made in the save folder and no file behind the link is read (their access
// times, set back two days, stay).
TEST_F(BatchProgram, AFolderNamedThroughAnotherUsersLinkIsNotSearched) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
  const std::string a = Dir.File("target/a.txt", "a\r\n");
  const std::string b = Dir.File("target/sub/b.txt", "b\r\n");
  Dir.Folder("work/share");
  const std::string link = Work + "/share/L";
  std::filesystem::create_directory_symlink(Dir / "target", link);
  ASSERT_EQ(::lchown(link.c_str(), kOther, kOther), 0);
  const timespec past[2] = {{::time(nullptr) - 2 * 86400, 0}, {0, UTIME_OMIT}};
  auto accessTime = [](const std::string& APath) {
    struct stat st {};
    ::stat(APath.c_str(), &st);
    return st.st_atim.tv_sec;
  };
  for (const char* textTest : {"filter-onlytextfiles=1", "filter-onlytextfiles=0"}) {
    SCOPED_TRACE(textTest);
    for (const std::string& f : {a, b}) ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), past, 0), 0);
    const auto before = std::make_pair(accessTime(a), accessTime(b));
    const TRun r = RunProgram(Work, {"-batch", "share/L", "save-folder=out", "keep-subdirs=1", textTest, "lb=LF"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, link + ": Error - Loading Failed (not converted: " + link +
                         " is a symbolic link of another user than the owner of what it leads to; the link was not "
                         "followed)\n");
    EXPECT_EQ(EntriesIn(Out), 0u);
    EXPECT_EQ(std::make_pair(accessTime(a), accessTime(b)), before);
    EXPECT_EQ(ReadBytes(a), "a\r\n");
  }
}

// What lies behind another user's link never shows: a file, a folder, a
// FIFO, a device, a socket or nothing behind it, named through the link or
// found in a searched folder as such a link, each is the same line
// ("Loading Failed", naming the link) and exit 1, and nothing behind the
// link is opened or read.
TEST_F(BatchProgram, EveryKindBehindAnotherUsersLinkFailsAlikeNamingTheLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
  TForeignKinds kinds;
  ASSERT_TRUE(kinds.Given);
  const std::string why =
      " is a symbolic link of another user than the owner of what it leads to; the link was not followed)\n";
  const auto before = AgeAccessTimes(kinds.dir / "priv");
  TSystemOpens opens(kinds.dir / "priv");
  TSystemOpens opensBelow(kinds.dir / "priv/dir");
  const std::string link = kinds.dir / "share/L";
  for (const std::string& name : kinds.Names) {
    SCOPED_TRACE(name);
    const std::string path = link + "/" + name;
    const TRun r = RunProgram(Work, {"-batch", path, "lb=LF"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, path + ": Error - Loading Failed (not converted: " + link + why);
  }
  const TRun r = RunProgram(Work, {"-batch", kinds.dir / "s", "lb=LF", "filter-onlytextfiles=1"});
  EXPECT_EQ(r.Status, 1);
  std::string expected;
  for (const std::string& name : kinds.Names) {
    const std::string found = kinds.dir / ("s/l-" + name);
    EXPECT_NE(r.Err.find(found + ": Error - Loading Failed (not converted: " + found + why), std::string::npos)
        << name << "\n" << r.Err;
  }
  EXPECT_EQ(static_cast<size_t>(std::count(r.Err.begin(), r.Err.end(), '\n')), kinds.Names.size()) << r.Err;
  EXPECT_EQ(opens.Count(), 0);
  EXPECT_EQ(opensBelow.Count(), 0);
  EXPECT_EQ(ReadSince(before), std::vector<std::string>{});
}

// The calls of a traced run (strace's lines in ATrace) that were handed a
// path beginning with APrefix: those that take a path, not the program's
// start or the bytes it writes. An open that follows no link at all (openat2
// with RESOLVE_NO_SYMLINKS) and stopped at the link (ELOOP) resolved nothing
// behind it, and does not count.
std::vector<std::string> CallsThrough(const std::string& ATrace, const std::string& APrefix) {
  std::vector<std::string> calls;
  size_t from = 0;
  while (from < ATrace.size()) {
    size_t to = ATrace.find('\n', from);
    if (to == std::string::npos) to = ATrace.size();
    const std::string line = ATrace.substr(from, to - from);
    from = to + 1;
    if (line.find("\"" + APrefix) == std::string::npos) continue;
    const bool data = line.find(" write(") != std::string::npos || line.find(" read(") != std::string::npos ||
                      line.find(" execve(") != std::string::npos || line.find(" pwrite64(") != std::string::npos;
    const bool stoppedAtLink =
        line.find(" openat2(") != std::string::npos && line.find("RESOLVE_NO_SYMLINKS") != std::string::npos &&
        line.find("ELOOP") != std::string::npos;
    if (!data && !stoppedAtLink) calls.push_back(line);
  }
  return calls;
}

// No call of the program is handed a path through another user's link (a
// look, an open or a listing): what lies behind it is never asked about,
// whatever it is. Seen by the system's tracer, where it may trace.
TEST_F(BatchProgram, NoCallIsHandedAPathThroughAnotherUsersLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TForeignKinds kinds;
  ASSERT_TRUE(kinds.Given);
  const std::string through = kinds.dir / "share/L/";
  const std::string trace = Dir / "trace.txt";
  const std::vector<std::string> tracer = {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq",
                                           "-e", "trace=%file,%desc", "-o", trace};
  for (const std::string& name : kinds.Names) {
    SCOPED_TRACE(name);
    const TRun r = RunProgram(Work, {"-batch", through + name, "lb=LF", "save-folder=out"}, {}, kNoUser,
                              RLIM_INFINITY, tracer);
    const std::string calls = ReadBytes(trace);
    if (calls.find("execve(") == std::string::npos) GTEST_SKIP() << "the system does not let strace trace here";
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_EQ(CallsThrough(calls, through), std::vector<std::string>{});
  }
}

// SIGTERM during a run in place on a disk whose removals are slow (the
// tracer sends it as a thread begins its third rename, and holds each
// unlinkat 30 ms): the files renamed by then are converted, the others left
// as they were, and the program ends only once the temporary files of those
// let go are removed, which it does after the run: none is left.
TEST_F(BatchProgram, AStoppedRunLeavesNoTemporaryFileWhereRemovalsAreSlow) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  for (int i = 0; i < 100; ++i) Dir.File("work/src/f" + std::to_string(i) + ".txt", "x\r\n");
  // (strace 6.1 sends no signal with --seccomp-bpf; nothing is timed here.)
  const std::vector<std::string> tracer = {
      "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null",
      "-e", "trace=renameat,renameat2,unlinkat", "-e", "inject=renameat,renameat2:signal=SIGTERM:when=3",
      "-e", "inject=unlinkat:delay_enter=30000"};
  const TRun r = RunProgram(Work, {"-batch", "src", "lb=LF"}, {}, kNoUser, RLIM_INFINITY, tracer);
  if (r.Status == 0) GTEST_SKIP() << "the system does not let strace stop the program here";
  EXPECT_EQ(r.Status, 143) << r.Err;
  EXPECT_EQ(r.Err, "");
  size_t converted = 0, asTheyWere = 0;
  for (const auto& e : std::filesystem::directory_iterator(Src)) {
    const std::string bytes = ReadBytes(e.path());
    converted += bytes == "x\n";
    asTheyWere += bytes == "x\r\n";
  }
  EXPECT_GE(converted, 1u);
  EXPECT_EQ(converted + asTheyWere, 100u);
  EXPECT_EQ(EntriesIn(Src), 100u);  // no temporary file
}

// A named path that exists but cannot be reached refuses the command line
// with the system's reason, as other tools name it: a file in a folder the
// user may not enter (named directly, with a "=" in its name, or through
// the user's own link), a link loop. A missing path keeps its words.
// Nothing is converted.
TEST_F(BatchProgram, AnUnreachableNamedPathIsRefusedWithTheSystemsReason) {
  const bool root = ::geteuid() == 0;
  // Root enters every folder: the rows that need a closed folder run as
  // another user then; otherwise the folder is closed to its owner too.
  const uid_t user = root ? kOther : kNoUser;
  ::chmod(Dir.Path().c_str(), 0755);
  ::chmod(Work.c_str(), 0755);
  const std::string secret = Dir.File("work/priv/a.txt", "hi\r\n");
  Dir.File("work/priv/a=b.txt", "hi\r\n");
  const std::string text = Dir.File("work/t.txt", "t\r\n");
  std::filesystem::create_symlink("priv/a.txt", Work + "/mine.txt");
  if (root) {
    ASSERT_EQ(::lchown((Work + "/mine.txt").c_str(), kOther, kOther), 0);
  }
  std::filesystem::create_symlink("loop.txt", Work + "/loop.txt");
  ASSERT_EQ(::chmod((Work + "/priv").c_str(), root ? 0700 : 0), 0);
  // Folders whose names hold a "=" before the path's first "/".
  Dir.Folder("work/d=x");
  std::filesystem::create_symlink("loop", Work + "/d=x/loop");
  Dir.File("work/p=q/a.txt", "hi\r\n");
  ASSERT_EQ(::chmod((Work + "/p=q").c_str(), root ? 0700 : 0), 0);
  const struct {
    std::string param;
    bool closedFolder;
    std::string err;
  } cases[] = {
      {"loop.txt", false, "vantrel: cannot reach \"loop.txt\": Too many levels of symbolic links\n"},
      {"missing.txt", false, "vantrel: no such file or folder, and no option: \"missing.txt\"\n"},
      {"priv/a.txt", true, "vantrel: cannot reach \"priv/a.txt\": Permission denied\n"},
      {"priv/a=b.txt", true, "vantrel: cannot reach \"priv/a=b.txt\": Permission denied\n"},
      {"mine.txt", true, "vantrel: cannot reach \"mine.txt\": Permission denied\n"},
      {"d=x/loop", false, "vantrel: cannot reach \"d=x/loop\": Too many levels of symbolic links\n"},
      {"p=q/a.txt", true, "vantrel: cannot reach \"p=q/a.txt\": Permission denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    const TRun r = RunProgram(Work, {"-batch", "t.txt", c.param, "enc=UTF-8", "lb=LF"}, {},
                              c.closedFolder ? user : kNoUser);
    if (r.Status < 0) {
      GTEST_SKIP() << "cannot run the program as user " << kOther;
    }
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, c.err);
    EXPECT_EQ(ReadBytes(text), "t\r\n");
  }
  ::chmod((Work + "/priv").c_str(), 0700);
  ::chmod((Work + "/p=q").c_str(), 0700);
  EXPECT_EQ(ReadBytes(secret), "hi\r\n");
}

// A settings file named on the command line that cannot be read refuses the
// run with the system's reason, as other tools name it: one the user may
// not read, a folder, a missing file, a link loop. One behind another
// user's link (at its name or on its way, in a shared sticky folder) is
// refused for that link, whatever lies behind it (a FIFO too), and is not
// read: its access time stays. Nothing is converted.
TEST_F(BatchProgram, AnUnreadableSettingsFileIsRefusedWithTheSystemsReason) {
  const bool root = ::geteuid() == 0;
  // Root reads every file: the row that needs a closed file runs as another
  // user then; otherwise the file is closed to its owner too.
  const uid_t user = root ? kOther : kNoUser;
  ::chmod(Dir.Path().c_str(), 0755);
  ::chmod(Work.c_str(), 0755);
  const std::string text = Dir.File("work/t.txt", "t\r\n");
  const std::string closed = Dir.File("work/closed.qvs", "[storage]\r\nname=renamed\r\n");
  ASSERT_EQ(::chmod(closed.c_str(), root ? 0600 : 0), 0);
  Dir.Folder("work/folder.qvs");
  std::filesystem::create_symlink("loop.qvs", Work + "/loop.qvs");
  // Root's private settings, and another user's links to them (making them
  // needs root).
  const std::string priv = Dir.Folder("work/priv");
  ASSERT_EQ(::chmod(Dir.File("work/priv/my.qvs", "[storage]\r\nname=renamed\r\n").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((priv + "/fifo.qvs").c_str(), 0600), 0);
  ::chmod(priv.c_str(), 0700);
  const std::string shared = Dir.Folder("work/shared");
  ::chmod(shared.c_str(), 01777);
  std::filesystem::create_symlink(priv + "/my.qvs", shared + "/S.qvs");
  std::filesystem::create_symlink(priv + "/fifo.qvs", shared + "/F.qvs");
  std::filesystem::create_symlink(priv, shared + "/P");
  bool foreign = root;
  for (const char* link : {"/S.qvs", "/F.qvs", "/P"})
    foreign = foreign && ::lchown((shared + link).c_str(), kOther, kOther) == 0;
  const auto aged = AgeAccessTimes(priv);
  constexpr TSafeWriteRefusal kShared = TSafeWriteRefusal::LinkInSharedFolder;
  const struct {
    std::string name;
    bool closedFile;
    std::string reason;
    bool foreignLink = false;
  } cases[] = {
      {"closed.qvs", true, "Permission denied"},
      {"folder.qvs", false, "Is a directory"},
      {"missing.qvs", false, "No such file or directory"},
      {"loop.qvs", false, "Too many levels of symbolic links"},
      {"shared/S.qvs", false, RefusedLinkReason({shared + "/S.qvs", kShared}), true},
      {"shared/P/my.qvs", false, RefusedLinkReason({shared + "/P", kShared}), true},
      {"shared/F.qvs", false, RefusedLinkReason({shared + "/F.qvs", kShared}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.foreignLink && !foreign) continue;
    const TRun r = RunProgram(Work, {"-batch", "t.txt", c.name, "lb=LF"}, {}, c.closedFile ? user : kNoUser);
    if (r.Status < 0) {
      GTEST_SKIP() << "cannot run the program as user " << kOther;
    }
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, "vantrel: cannot read settings file: " + Work + "/" + c.name + ": " + c.reason + "\n");
    EXPECT_EQ(ReadBytes(text), "t\r\n");
  }
  EXPECT_EQ(ReadSince(aged), std::vector<std::string>{});
  if (!foreign) GTEST_SKIP() << "another user's link needs root";
}

namespace {

// The URL the desktop's opener is handed: "file://" and the path's bytes,
// each one but the unreserved ones and "/" as %HH.
std::string FileUrl(const std::string& APath) {
  std::string url = "file://";
  for (const char c : APath) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) != 0 || std::strchr("-._~/", c) != nullptr) {
      url += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", b);
      url += escape;
    }
  }
  return url;
}

std::string ExecutableFile(const TempDir& ADir, const std::string& AName, const std::string& AContent) {
  const std::string path = ADir.File(AName, AContent);
  ::chmod(path.c_str(), 0755);
  return path;
}

// The detached opener's log once it holds a whole line; waits a bounded
// while, as the program does not wait for the opener.
std::string OpenerLog(const std::string& APath) {
  for (int i = 0; i < 400; ++i) {
    const std::string log = ReadBytes(APath);
    if (!log.empty() && log.back() == '\n') return log;
    ::usleep(25000);
  }
  return ReadBytes(APath);
}

}  // namespace

// "openfile=1" hands each written file to the desktop's opener, xdg-open
// on PATH, with the file's URL built from its name's bytes, on the
// platform the program was started with (not batch mode's offscreen one);
// the opener is not waited for. A file that cannot be handed over (no
// display, no opener, one that fails to start) is still written and gets a
// line saying why (for an opener not started, the system's reason), and
// the run exit status 1.
TEST_F(BatchProgram, OpenfileHandsEachWrittenFileToTheDesktopsOpener) {
  const std::string name = "a b\xE9%.txt";
  Dir.File("work/src/" + name, "x\r\n");
  const std::string log = Dir / "opened.log";
  ExecutableFile(Dir, "bin/xdg-open",
                 "#!/bin/sh\nprintf '%s|%s\\n' \"$*\" \"${QT_QPA_PLATFORM-none}\" >> '" + log + "'\n");
  ExecutableFile(Dir, "broken/xdg-open", "#!/nonexistent/interpreter\n");
  ExecutableFile(Dir, "notaprogram/xdg-open", "not a program\n");
  const std::string bin = Dir / "bin", broken = Dir / "broken", notAProgram = Dir / "notaprogram";
  const std::string empty = Dir.Folder("empty");
  const std::string target = Out + "/" + name;
  // With a display, Qt's look for a tray reaches the session bus, whose
  // buffers libdbus keeps for the process's life: no leak of the program's.
  const std::string leaks = std::string("LSAN_OPTIONS=suppressions=") + VANTREL_LSAN_SUPPRESSIONS +
                            ":print_suppressions=0";
  const struct {
    const char* What;
    std::vector<std::string> Env;
    std::string Why;  // empty: opened
  } cases[] = {
      {"a display and an opener", {"DISPLAY=:99", "PATH=" + bin + ":/usr/bin:/bin", leaks}, ""},
      {"a Wayland display only", {"WAYLAND_DISPLAY=wayland-9", "PATH=" + bin, leaks}, ""},
      {"no display", {"PATH=" + bin, leaks}, "no display to open it on: neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"no opener on PATH", {"DISPLAY=:99", "PATH=" + empty, leaks}, "xdg-open, the desktop's opener, is not on PATH"},
      {"an opener that cannot be started",
       {"DISPLAY=:99", "PATH=" + broken, leaks},
       "xdg-open (" + broken + "/xdg-open) could not be started: No such file or directory"},
      {"an opener that is no program",
       {"DISPLAY=:99", "PATH=" + notAProgram, leaks},
       "xdg-open (" + notAProgram + "/xdg-open) could not be started: Exec format error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove(log);
    std::filesystem::remove(target);
    const TRun r = RunProgram(Work, {"-batch", "src", "lb=LF", "save-folder=" + Out, "openfile=1"}, c.Env);
    EXPECT_EQ(ReadBytes(target), "x\n");
    if (c.Why.empty()) {
      EXPECT_EQ(r.Status, 0) << r.Err;
      EXPECT_EQ(r.Err, "");
      EXPECT_EQ(OpenerLog(log), FileUrl(target) + "|none\n");
    } else {
      EXPECT_EQ(r.Status, 1);
      EXPECT_EQ(r.Err, EscapedForLine(target + ": could not be opened (" + c.Why + ")") + "\n");
      EXPECT_FALSE(std::filesystem::exists(log));
    }
  }
}

// The opener takes none of the program's descriptors: under a limit that
// the run's files fill (a few above the least at which the sanitizing
// build converts), every written file is still handed over.
TEST_F(BatchProgram, OpenfileHandsOverEveryFileUnderALimitTheRunFills) {
  const std::string log = Dir / "opened.log";
  ExecutableFile(Dir, "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n");
  const std::string leaks = std::string("LSAN_OPTIONS=suppressions=") + VANTREL_LSAN_SUPPRESSIONS +
                            ":print_suppressions=0";
  constexpr int kFiles = 40;
  std::vector<std::string> urls;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "d" + std::to_string(i) + "/f.txt";
    Dir.File("work/src/" + name, "x\r\n");
    urls.push_back(FileUrl(Out + "/" + name));
  }
  std::sort(urls.begin(), urls.end());
  const TRun r = RunProgram(Work, {"-batch", "src", "keep-subdirs=1", "lb=LF", "save-folder=" + Out, "openfile=1"},
                            {"DISPLAY=:99", "PATH=" + Dir / "bin", leaks}, kNoUser, RLIM_INFINITY, {}, 14);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  std::vector<std::string> opened;
  for (int i = 0; i < 1200 && opened.size() < urls.size(); ++i) {
    if (i > 0) ::usleep(25000);
    opened.clear();
    std::istringstream in(ReadBytes(log));
    for (std::string line; std::getline(in, line);) opened.push_back(line);
  }
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, urls);
}
