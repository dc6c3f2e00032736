/*
 * Exercises how settings are saved, read and deleted in two places: a maker's folder under the
 * user's config location, and the program folder. The shared fixture supplies a private config
 * location and keeps a list of the files a test may create in the program folder. The tests mostly
 * store through the save functions, or plant raw bytes and links directly, then compare what the
 * readers return with what lies on disk. Simulated write failures outlast the call that sets them,
 * so they have to be switched off again.
 */
#include "shell/settings/KOBConfig.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/SafeFile.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/TempDir.h"
#include "tests/shell/ShellTestUtil.h"

namespace fs = std::filesystem;

namespace {

class ConfigStorage : public ::testing::Test {
 protected:
  // Runs even when a fatal assertion ends a test early, so a write failure still switched on
  // cannot reach the next test. Removing a listed file that was never written is no error.
  void TearDown() override {
    SafeFileFailWritesAfter(-1);
    for (const auto& f : AppFiles) fs::remove(GetAppDir() + f);
  }
  // A file name of this test process in the program folder, removed afterwards.
  std::string AppFile(const std::string& AName) {
    // The process number keeps test processes running at once apart. The name is listed before any
    // file exists, so cleanup does not depend on the save succeeding.
    AppFiles.push_back("cfgtest-" + std::to_string(getpid()) + "-" + AName);
    return AppFiles.back();
  }
  PrivateConfigHome Config;
  std::vector<std::string> AppFiles;
};

TEST_F(ConfigStorage, FolderIsTheMakersFolderInTheConfigLocation) {
  EXPECT_EQ(GetConfigDir("Vantrel"), Config.Dir / "Quorvane/Vantrel/");
}

TEST_F(ConfigStorage, SavingTextsReportsTheWriteItself) {
  // An empty maker or file name is refused, while an empty text is a valid save that leaves an
  // empty file.
  EXPECT_FALSE(SaveTextToConfigDir("", "a.cfg", "x"));
  EXPECT_FALSE(SaveTextToConfigDir("Vantrel", "", "x"));
  EXPECT_TRUE(SaveTextToConfigDir("Vantrel", "empty.cfg", ""));
  EXPECT_TRUE(fs::exists(Config.ProgramFolder() + "/empty.cfg"));
  ASSERT_TRUE(SaveTextToConfigDir("Vantrel", "lang.cfg", "lang=de\r\n"));
  SafeFileFailWritesAfter(0);
  // The old file is still there, but the write failed.
  EXPECT_FALSE(SaveTextToConfigDir("Vantrel", "lang.cfg", "lang=fr\r\n"));
  TConfigSaver doc;
  doc.WriteString("s", "k", "v");
  EXPECT_FALSE(SaveDocToConfigDir(doc, "lang.cfg", "Vantrel"));
  SafeFileFailWritesAfter(-1);
  // Neither failed save, of text or of document, may damage the earlier contents.
  EXPECT_EQ(ReadBytes(Config.ProgramFolder() + "/lang.cfg"), "lang=de\r\n");

  // Unlike the config folder, the program folder takes no empty text: the save returns false and
  // leaves no file.
  EXPECT_FALSE(SaveTextToAppDir(AppFile("empty.cfg"), ""));
  EXPECT_FALSE(fs::exists(GetAppDir() + AppFiles.back()));
  EXPECT_TRUE(SaveTextToAppDir(AppFile("lang.cfg"), "lang=pl"));
  std::string text;
  LoadTextFromAppDir(AppFiles.back(), text);
  EXPECT_EQ(text, "lang=pl");
}

TEST_F(ConfigStorage, ValueIsTheFirstLineStartingWithKeyAndEquals) {
  // The key must match exactly, including case, and be followed directly by the equals sign, so
  // "lang =de" gives nothing. The value runs from the first equals sign to the line end:
  // "lang=a=b" gives "a=b", and " pl " keeps its spaces. A leading UTF-8 byte order mark is
  // skipped.
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {{"lang=de\r\n", "de"},          {"lang =de\r\nx=1", ""},       {"x=1\nlang=a=b\n", "a=b"},
               {"lang=fr\nlang=de\n", "fr"},    {"Lang=fr\n", ""},              {"lang= pl \n", " pl "},
               {"", ""},                        {"\xEF\xBB\xBFlang=ru\r\n", "ru"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(SaveTextToConfigDir("Vantrel", "v.cfg", "")) << c.Text;
    ASSERT_TRUE(SafeWriteFile(Config.ProgramFolder() + "/v.cfg", c.Text));
    // A leftover value shows that a missing key or file clears the result instead of leaving it
    // untouched.
    std::string value = "stale";
    ReadConfigValueFromConfigDir("Vantrel", "v.cfg", "lang", value);
    EXPECT_EQ(value, c.Expected) << c.Text;
  }
  std::string value = "stale";
  ReadConfigValueFromConfigDir("Vantrel", "missing.cfg", "lang", value);
  EXPECT_EQ(value, "");
}

// The language file read at start is a settings file like the others:
// through another user's link it reads as missing, and nothing behind the
// link is opened; the user's own link is followed.
TEST_F(ConfigStorage, ALanguageFileBehindAnotherUsersLinkReadsAsMissing) {
  TempDir priv;
  const std::string target = priv.File("lang.cfg", "lang=de\n");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  fs::create_directories(Config.ProgramFolder());
  const std::string link = Config.ProgramFolder() + "/lang.cfg";
  fs::create_symlink(target, link);
  fs::create_symlink(target, Config.ProgramFolder() + "/own.cfg");
  // lchown changes the link's owner, not its target's; own.cfg keeps the test's user for
  // comparison.
  if (::lchown(link.c_str(), kOtherUser, kOtherUser) != 0) GTEST_SKIP() << "another user's link needs root";
  std::string value = "stale";
  {
    // The watch ends with this block, because reading through own.cfg below does open the target.
    TWatchedOpens opens({link, priv.Path().string()});
    ReadConfigValueFromConfigDir("Vantrel", "lang.cfg", "lang", value);
    EXPECT_EQ(opens.Count(), 0);
  }
  EXPECT_EQ(value, "");
  ReadConfigValueFromConfigDir("Vantrel", "own.cfg", "lang", value);
  EXPECT_EQ(value, "de");
}

TEST_F(ConfigStorage, ProgramFolderFirstWhenAsked) {
  const std::string name = AppFile("both.cfg");
  ASSERT_TRUE(SaveTextToConfigDir("Vantrel", name, "lang=de\n"));
  std::string value;
  ReadConfigValue("Vantrel", name, "lang", value, true);
  EXPECT_EQ(value, "de");  // nothing in the program folder yet
  ASSERT_TRUE(SaveTextToAppDir(name, "lang=fr\n"));
  ReadConfigValue("Vantrel", name, "lang", value, true);
  EXPECT_EQ(value, "fr");
  ReadConfigValue("Vantrel", name, "lang", value, false);
  EXPECT_EQ(value, "de");

  const std::string ini = AppFile("both.qvs");
  TConfigSaver app, user;
  app.WriteString("s", "from", "app");
  user.WriteString("s", "from", "user");
  ASSERT_TRUE(SaveDocToAppDir(app, ini));
  ASSERT_TRUE(SaveDocToConfigDir(user, ini, "Vantrel"));
  TConfigSaver loaded;
  EXPECT_TRUE(LoadDoc(loaded, ini, "Vantrel", true));
  EXPECT_EQ(loaded.ReadString("s", "from", ""), "app");
  TConfigSaver other;
  EXPECT_TRUE(LoadDoc(other, ini, "Vantrel", false));
  EXPECT_EQ(other.ReadString("s", "from", ""), "user");
  TConfigSaver none;
  EXPECT_FALSE(LoadDoc(none, "no-such.qvs", "Vantrel", true));
}

TEST_F(ConfigStorage, DeletingTheFolderRemovesLinksAsLinks) {
  // A folder that does not exist counts as deleted.
  EXPECT_TRUE(DeleteConfigDir("Vantrel"));  // never stored anything
  TempDir outside;
  const std::string keep = outside.File("keep/data.txt", "mine");
  const std::string keepFile = outside.File("file.txt", "mine too");
  ASSERT_TRUE(SaveTextToConfigDir("Vantrel", "start.qvs", "[x]"));
  ASSERT_TRUE(SaveTextToConfigDir("Vantrel", "profiles/p.qvs", "[y]"));
  const std::string folder = Config.ProgramFolder();
  fs::create_directory_symlink(outside / "keep", folder + "/linked-folder");
  fs::create_symlink(keepFile, folder + "/profiles/linked-file");
  EXPECT_TRUE(DeleteConfigDir("Vantrel"));
  // symlink_status does not follow links, so a link left in the folder's place would also be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_EQ(ReadBytes(keep), "mine");
  EXPECT_EQ(ReadBytes(keepFile), "mine too");
}

// Behind another user's link on the way to the folder nothing is removed:
// the deletion fails for that link, whatever lies behind it.
TEST_F(ConfigStorage, DeletingRemovesNothingBehindAnotherUsersLink) {
  TempDir target;
  const std::string kept = target.File("Vantrel/start.qvs", "[x]");
  target.File("Vantrel/sub/p.qvs", "[y]");
  // The link stands for the parent of the maker's folder, so it is met on the way there.
  const std::string link = Config.Dir / "Quorvane";
  fs::create_directory_symlink(target.Path(), link);
  if (::lchown(link.c_str(), kOtherUser, kOtherUser) != 0) GTEST_SKIP() << "another user's link needs root";
  const auto aged = AgeAccessTimes(target / "Vantrel");
  {
    TSystemOpens opens(target / "Vantrel");
    // Cleared so that EPERM can only come from the deletion.
    errno = 0;
    EXPECT_FALSE(DeleteConfigDir("Vantrel"));
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(opens.Count(), 0);
  }
  // Checked before the contents are compared, since ReadBytes itself reads a kept file.
  EXPECT_EQ(ReadSince(aged), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(kept), "[x]");
  EXPECT_TRUE(fs::exists(target / "Vantrel/sub/p.qvs"));
}

}  // namespace
