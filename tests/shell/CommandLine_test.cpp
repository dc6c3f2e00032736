#include "shell/cmdline/CommandLine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/common/TempDir.h"

namespace {

TCommandLine Parse(const TStrArray& AParams) { return ParseCommandLine(AParams, "qvs", DefaultBatchParameters()); }

TEST(CommandLine, ClassifiesPathsSwitchesAndPairs) {
  TempDir dir;
  const std::string file = dir.File("a.txt", "x");
  const std::string folder = dir.Folder("sub");
  const TCommandLine cl = Parse({"-batch", folder + "/", file, "filter-name=a=b", "save-folder="});
  EXPECT_TRUE(cl.BatchMode);
  EXPECT_EQ(cl.Error, "");
  EXPECT_EQ(cl.Folders, TStrArray({folder}));  // trailing "/" dropped
  EXPECT_EQ(cl.Files, TStrArray({file}));
  EXPECT_EQ(cl.KeyValues.GetValue("filter-name", "?"), "a=b");  // split at the first "="
  EXPECT_EQ(cl.KeyValues.GetValue("save-folder", "?"), "");
  EXPECT_EQ(cl.KeyValues.GetValue("enc", "?"), "keep");  // window defaults kept
  EXPECT_EQ(cl.KeyValues.GetValue("filter-onlytextfiles", "?"), "1");
}

TEST(CommandLine, NamedFifosAndDevicesAreNoFilesToConvert) {
  TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const TCommandLine cl = Parse({"-batch", fifo, "/dev/null"});
  EXPECT_EQ(cl.Error, "");  // they exist: a failure of the run, not a refused command line
  EXPECT_TRUE(cl.Files.empty());
  EXPECT_EQ(cl.NonFiles, TStrArray({fifo, "/dev/null"}));
}

// The system would read a parameter only up to its NUL, which here names an
// existing file, folder or settings file: the parameter names none of them.
TEST(CommandLine, AParameterHoldingANulNamesNoFile) {
  TempDir dir;
  const std::string nul(1, '\0');
  const std::string file = dir.File("a.txt", "x"), folder = dir.Folder("sub");
  for (const std::string& param : {file + nul + "zzz", folder + nul + "zzz", file + nul + ".qvs"}) {
    const TCommandLine cl = Parse({"-batch", param});
    EXPECT_TRUE(cl.Files.empty() && cl.Folders.empty() && cl.SettingsFiles.empty()) << param;
    EXPECT_NE(cl.Error, "") << param;
  }
}

TEST(CommandLine, OutsideBatchModeOptionsAndUnknownsAreIgnored) {
  TempDir dir;
  const std::string file = dir.File("a.txt", "x");
  const TCommandLine cl = Parse({file, "enc=FOO", "LB=CRLF", "-hide", "nothere", dir / "s.qvs"});
  EXPECT_FALSE(cl.BatchMode);
  EXPECT_EQ(cl.Error, "");
  EXPECT_EQ(cl.Files, TStrArray({file}));
  EXPECT_EQ(cl.Others, TStrArray({"-hide", "nothere"}));
  EXPECT_EQ(cl.SettingsFiles.size(), 1u);  // never a file to convert
}

TEST(CommandLine, BatchModeRefusesWhatItCannotTake) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"lb=CRLF", true},       {"lb=keep", true},        {"lb-read=auto", true},   {"enc=UTF-16LE", true},
      {"enc-read=auto", true}, {"bom=yes", true},        {"bom=0", true},          {"LB=CRLF", false},
      {"lb-read=keep", false}, {"lb=auto", false},       {"enc=auto", false},      {"enc-read=keep", false},
      {"enc=BINARY", false},   {"enc=FOO", false},       {"lb=XX", false},         {"bom=true", false},
      {"nothere", false},      {"-hide", false},         {"x.qvs", true},          {"save=", true},
      {"save=out/%name%.txt", true}, {"save=%name%-utf8.txt", true}, {"save= out/a.txt ", true},
      {"save=out/%name%", false}, {"save=out/", false},  {"save=out/name", false}, {"save=name", false},
      {"save=.txt", false}};
  for (const auto& [param, accepted] : cases) {
    const TCommandLine cl = Parse({"-batch", param});
    EXPECT_EQ(cl.Error.empty(), accepted) << param << ": " << cl.Error;
    if (!accepted) {
      EXPECT_NE(cl.Error.find(param.substr(0, param.find('='))), std::string::npos) << cl.Error;
    }
  }
}

// A named path the system will not look at for another reason than its
// absence (here a link loop, a name too long) may exist: it is refused with
// that reason. A missing path keeps its refusal, and key=value stays an
// option whatever the system says of it as a name.
TEST(CommandLine, APathThatCannotBeReachedIsRefusedWithTheSystemsReason) {
  TempDir dir;
  const std::string loop = dir / "loop";
  std::filesystem::create_symlink("loop", loop);
  const std::string file = dir.File("x=y.txt", "x"), plain = dir.File("plain.txt", "x");
  const std::string tooLong(300, 'n');
  const struct {
    std::string param;
    std::string error;  // the refusal's start, "" when accepted
  } cases[] = {
      {loop, "cannot reach \"" + loop + "\": Too many levels of symbolic links"},
      {loop + "/a=b.txt", "cannot reach \"" + loop + "/a=b.txt\": Too many levels of symbolic links"},
      {dir / tooLong, "cannot reach \"" + (dir / tooLong) + "\": File name too long"},
      {dir / "missing.txt", "no such file or folder, and no option: \"" + (dir / "missing.txt") + "\""},
      {plain + "/a.txt", "no such file or folder, and no option: \"" + plain + "/a.txt\""},
      {dir / "missing/a=b.txt", "unknown key \"" + (dir / "missing/a") + "\""},
      {"filter-name=" + tooLong, ""},
      {"colour=" + tooLong, "unknown key \"colour\""},
      {file, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param.substr(0, 80));
    const TCommandLine cl = Parse({"-batch", c.param});
    EXPECT_EQ(cl.Error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(cl.Error.empty(), c.error.empty()) << cl.Error;
  }
  EXPECT_EQ(Parse({"-batch", file}).Files, TStrArray({file}));
  // The window takes what it can open and leaves the rest, as it leaves a
  // missing path.
  const TCommandLine window = ParseCommandLine({loop, file}, "qvs", DefaultBatchParameters(), false);
  EXPECT_EQ(window.Error, "");
  EXPECT_EQ(window.Files, TStrArray({file}));
  EXPECT_EQ(window.Others, TStrArray({loop}));
}

// A parameter with a "=" that is no valid option names a path where the
// system says one is there: "d=x/loop" (a link loop in the folder "d=x",
// no "/" before its "=") is refused with the loop's reason, not as the
// unknown key "d". An unknown key with no such path, and a valid option
// whatever its name leads to, keep their meaning; an existing path wins.
TEST(CommandLine, AParameterWithAnEqualsSignThatIsNoOptionIsThePathItNames) {
  TempDir dir;
  for (const char* folder : {"d=x", "enc=x", "filter-name=x"}) {
    dir.Folder(folder);
    std::filesystem::create_symlink("loop", dir / (std::string(folder) + "/loop"));
  }
  std::filesystem::create_symlink("nowhere", dir / "d=x/dangling");
  dir.File("bom=yes", "x");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const std::string loopText = "Too many levels of symbolic links";
  const struct {
    std::string param;
    std::string error;  // the refusal's start, "" when accepted
  } cases[] = {
      {"d=x/loop", "cannot reach \"d=x/loop\": " + loopText},
      {"enc=x/loop", "cannot reach \"enc=x/loop\": " + loopText},  // no encoding of that name
      {"d=x/dangling", "no such file or folder, and no option: \"d=x/dangling\""},
      {"d=x/missing", "unknown key \"d\""},
      {"colour=red", "unknown key \"colour\""},
      {"enc=FOO", "unknown encoding \"FOO\""},
      {"filter-name=x/loop", ""},
      {"bom=yes", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    const TCommandLine cl = Parse({"-batch", c.param});
    EXPECT_EQ(cl.Error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(cl.Error.empty(), c.error.empty()) << cl.Error;
  }
  EXPECT_EQ(Parse({"-batch", "filter-name=x/loop"}).KeyValues.GetValue("filter-name", ""), "x/loop");
  // A file of that name is there: the file, as any existing path.
  EXPECT_EQ(Parse({"-batch", "bom=yes"}).Files, TStrArray({dir / "bom=yes"}));
  std::filesystem::current_path(old);
}

TEST(CommandLine, RegexFilterMustCompile) {
  EXPECT_NE(Parse({"-batch", "filter-name=a(", "filter-name-regex=1"}).Error, "");
  EXPECT_EQ(Parse({"-batch", "filter-name=a(", "filter-name-regex=0"}).Error, "");
  EXPECT_EQ(Parse({"-batch", "filter-name=^a.*$", "filter-name-regex=1"}).Error, "");
}

// Paths become absolute, and one file named in several ways gets one name
// (so that the list takes it once); ".." stays, as links decide where it
// leads.
TEST(CommandLine, RelativePathsBecomeAbsoluteWithOneNamePerFile) {
  TempDir dir;
  dir.File("sub/rel.txt", "x");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const struct {
    std::string given;
    std::string file;    // "" when it names no file
    std::string folder;  // "" when it names no folder
  } cases[] = {
      {"sub/rel.txt", dir / "sub/rel.txt", ""},
      {"./sub/rel.txt", dir / "sub/rel.txt", ""},
      {"sub//rel.txt", dir / "sub/rel.txt", ""},
      {".//sub/./rel.txt", dir / "sub/rel.txt", ""},
      {dir.Path().string() + "//sub///rel.txt", dir / "sub/rel.txt", ""},
      {"sub/../sub/rel.txt", dir / "sub/../sub/rel.txt", ""},
      {"sub/rel.txt/", "", ""},  // a file asked for as a folder is neither
      {"sub/", "", dir / "sub"},
      {"./sub/.", "", dir / "sub"},
      {".", "", dir.Path().string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const TCommandLine cl = Parse({c.given});
    EXPECT_EQ(cl.Files, c.file.empty() ? TStrArray{} : TStrArray{c.file});
    EXPECT_EQ(cl.Folders, c.folder.empty() ? TStrArray{} : TStrArray{c.folder});
  }
  std::filesystem::current_path(old);
}

}  // namespace
