#include <QCheckBox>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "components/lists/VirtualListView.h"
#include "components/panels/SplitterPanel.h"
#include "components/storage/SaveSettingsContainerSpr.h"
#include "filelist/FileListView.h"
#include "foundation/platform/SafeFile.h"
#include "shell/prog/Prog.h"
#include "shell/prog/VRNProgObj.h"
#include "shell/settings/KOBConfig.h"
#include "shell/settings/KOBSettingsObject.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/TempDir.h"
#include "tests/shell/ShellTestUtil.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "texts/SprResGlobal.h"
#include "texts/SprResProgram.h"

namespace fs = std::filesystem;

namespace {

TEST(SettingsText, TextBecomesAnIntegerByTheControlType) {
  std::vector<TSettingsObjControl> controls(4);
  controls[0].ControlType = ctRadioGroup;
  controls[0].ControlID = 0;
  controls[0].DefaultInt = -1;
  controls[0].GroupMembers = {1, 2};
  controls[1].ItemValue = "one";
  controls[2].ItemValue = "two";
  const struct {
    TSettingsObjControlType Type;
    const char* Text;
    int32_t Expected;
  } cases[] = {
      {ctEdit, " 42 ", 42},
      {ctEdit, "-7", -7},
      {ctEdit, "4294967296", 0},  // beyond 32 bits: no integer
      {ctEdit, "abc", 0},
      {ctAlignmentComboBoxTextTop, "center", 2},
      {ctAlignmentComboBoxTextLeft, "right", 1},
      {ctAlignmentVerticalComboBoxTextTop, "center", 1},
      {ctAlignmentVerticalComboBoxTextLeft, "Center", 0},
      {ctFontStyleComboBoxTextTop, "bold-italic", 3},
      {ctRadioGroup, "two", 2},
      {ctRadioGroup, "three", -1},
      {ctCodePageComboBoxTextTop, "UTF-16LE", EncodingFromName("UTF-16LE")},
      {ctCodePageComboBoxTextLeft, "FOO", cpWindows1252},  // unknown: the current value stays
  };
  for (const auto& c : cases) {
    TSettingsObjControl control = controls[0];
    control.ControlType = c.Type;
    control.ValueInt = cpWindows1252;
    EXPECT_EQ(SettingsTextToInt(control, controls, c.Text), c.Expected) << c.Text << " type " << c.Type;
  }
  EXPECT_EQ(FindGroupMemberIDIn(controls, 0, "one", 9), 1);
  EXPECT_EQ(FindGroupMemberIDIn(controls, 7, "one", 9), 9);
}

class SettingsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    SprResLoadLanguage(kLanguageEnglish);
    So.ProgName = "Vantrel";
    So.SetProgFileExtSettings("qvs");
    So.AppDir = App.Path().string() + "/";
    So.ShowMessage = [this](int32_t ACaption, int32_t AText, bool, const std::string& AReason) {
      Messages.push_back({ACaption, AText});
      Reasons.push_back(AReason);
    };
    Tab = So.AddSettingsTab(14, "general");
    Custom = So.AddSettingsControl(Tab, 1, true, "size", 3, "3", -1, false, 0, 0);
    Stored = So.AddSettingsControl(kSettingsObjStorageTab, 1, true, "extra", 0, "x", -1, false, 0, 0);
    So.AddSavedControl(&Box, skCheckBox, "opts", "box", 0, "");
  }
  std::string ConfigFile(const std::string& AName) const { return Config.ProgramFolder() + "/" + AName; }
  void WriteConfig(const std::string& AName, const std::string& AText) const {
    ASSERT_TRUE(SaveTextToConfigDir("Vantrel", AName, AText));
  }
  PrivateConfigHome Config;
  TempDir App;
  TSettingsObj So;
  QCheckBox Box;
  int32_t Tab = 0, Custom = 0, Stored = 0;
  std::vector<std::pair<int32_t, int32_t>> Messages;
  std::vector<std::string> Reasons;
};

TEST_F(SettingsFiles, ValuesSurviveASaveAndMissingKeysKeepThem) {
  Box.setChecked(true);
  So.SetControlValueFromText(Custom, "12");
  So.SetAutoSaveOnExit(true);
  So.SetSaveWindowSize(false);
  ASSERT_TRUE(So.SaveSettings(kSettingsLocationConfigDir, So.StartFileName(), true));
  EXPECT_EQ(Messages, (std::vector<std::pair<int32_t, int32_t>>{{1, 150}}));
  const std::string text = ReadBytes(ConfigFile("start.qvs"));
  EXPECT_LT(text.find("[opts]"), text.find("[general]"));
  EXPECT_LT(text.find("[general]"), text.find("[settings]"));
  EXPECT_NE(text.find("windowsize=0"), std::string::npos);

  TSettingsObj other;
  QCheckBox box;
  other.ProgName = "Vantrel";
  other.SetProgFileExtSettings("qvs");
  other.AppDir = So.AppDir;
  other.AddSettingsTab(14, "general");
  other.AddSettingsControl(0, 1, true, "size", 3, "3", -1, false, 0, 0);
  other.AddSettingsControl(0, 1, true, "absent", 5, "5", -1, false, 0, 0);
  other.AddSavedControl(&box, skCheckBox, "opts", "box", 0, "");
  ASSERT_TRUE(other.LoadStartSettings({}));
  EXPECT_TRUE(box.isChecked());
  EXPECT_EQ(other.Controls()[0].ValueInt, 12);
  EXPECT_EQ(other.Controls()[1].Value, "5");
  EXPECT_TRUE(other.AutoSaveOnExit());
  EXPECT_FALSE(other.SaveWindowSize());
}

TEST_F(SettingsFiles, LegacySectionGivesTheSwitchesAndNotTheWindowSize) {
  WriteConfig("old.qvs", "[savesetting]\nautosave=1\nlocation=1\n[settings]\nautosave=0\nwindowsize=0\nextra=7\n");
  ASSERT_TRUE(So.LoadSettings("old", false));
  EXPECT_TRUE(So.AutoSaveOnExit());
  EXPECT_TRUE(So.SaveToAppDir());
  EXPECT_TRUE(So.SaveWindowSize());
  EXPECT_EQ(So.Controls()[Stored].ValueInt, 7);
  EXPECT_EQ(So.Controls()[Stored].Value, "7");
}

TEST_F(SettingsFiles, CraftedFilesChangeNothingKnownAndCreateNothing) {
  So.TabCodePage = true;
  So.CodePage = cpWindows1252;
  std::string unknownKeys = "[zz]\n";
  for (int i = 0; i < 100000; ++i) unknownKeys += "k" + std::to_string(i) + "=v\n";
  const struct {
    const char* Name;
    std::string Text;
    bool Read;
  } cases[] = {
      {"over the cap", "[opts]\nbox=1\n" + std::string(kMaxSettingsFileSize, 'x'), false},
      {"binary bytes", std::string("\x00\x01\xff\xfe[opts]\x00\nbox=\x01\n", 16), true},
      {"invalid UTF-8", "[general]\nnothing=\xc3\x28\xff\n", true},
      {"NUL and CR in values", std::string("[opts]\nbox=1\x00\r2\n", 14), true},
      {"long value", "[general]\nother=" + std::string(100000, 'v') + "\n", true},
      {"unknown keys", unknownKeys, true},
      {"unknown code page", "[textfiles]\ncodepage=FOO\nbom=maybe\n", true},
      {"integer beyond 32 bits", "[settings]\nextra=4294967296\nautosave=2\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Messages.clear();
    const std::string path = App / "crafted.qvs";
    {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(c.Text.data(), 1, c.Text.size(), f);
      std::fclose(f);
    }
    EXPECT_EQ(So.LoadSettings(path, true), c.Read);
    // One not read is there: not "File not found" but "not read", named
    // with why below the text.
    EXPECT_EQ(Messages.back(), (std::pair<int32_t, int32_t>{c.Read ? 1 : 7, c.Read ? 151 : 762}));
    EXPECT_EQ(Reasons.back(), c.Read ? ""
                                     : "\xE2\x81\xA6" + path +
                                           "\xE2\x81\xA9: \xE2\x81\xA8larger than 16 MiB, the largest settings file that is read\xE2\x81\xA9");
    EXPECT_FALSE(Box.isChecked());
    EXPECT_EQ(So.CodePage, cpWindows1252);
    EXPECT_FALSE(So.CodePageWriteBOM);
    EXPECT_FALSE(So.AutoSaveOnExit());
    EXPECT_EQ(So.Controls()[Custom].Value, "3");
    EXPECT_EQ(So.Controls().size(), 2u);
    EXPECT_EQ(So.CustomTabCount(), 1);
    EXPECT_EQ(So.SavedControls().size(), 1u);
  }
  EXPECT_EQ(So.Controls()[Stored].ValueInt, 0);  // the text was taken, the number was none
  fs::create_directories(App / "folder.qvs");
  std::string reason;
  EXPECT_FALSE(So.LoadSettings(App / "folder.qvs", false, &reason));
  EXPECT_EQ(reason, "Is a directory");
  const std::string fifo = App / "fifo.qvs";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(So.LoadSettings(fifo, false, &reason));
  EXPECT_EQ(reason, "not a regular file");
  const std::string empty = App.File("empty.qvs", "");
  EXPECT_FALSE(So.LoadSettings(empty, false, &reason));
  EXPECT_EQ(reason, "the file is empty");
  // The message says the program's own reasons in the interface language;
  // the reason handed back, which batch mode writes, stays as it was.
  SprResLoadLanguage(kLanguageGerman);
  // The reason reads in its own direction after the path.
  const auto reasoned = [](const std::string& AReason) { return "\xE2\x81\xA8" + AReason + "\xE2\x81\xA9"; };
  EXPECT_FALSE(So.LoadSettings(fifo, true, &reason));
  EXPECT_EQ(reason, "not a regular file");
  EXPECT_EQ(Reasons.back(), Isolated(fifo) + ": " + reasoned("keine regul\u00E4re Datei"));
  EXPECT_FALSE(So.LoadSettings(empty, true, &reason));
  EXPECT_EQ(Reasons.back(), Isolated(empty) + ": " + reasoned("die Datei ist leer"));
  EXPECT_FALSE(So.LoadSettings(App / "folder.qvs", true, &reason));
  EXPECT_EQ(Reasons.back(), Isolated(App / "folder.qvs") + ": " + reasoned("Is a directory"));
  // A name that would break the line or turn it round is one line, in its
  // own order.
  const std::string odd = App.File("x\n\xE2\x80\xAEsvq.qvs", "");
  EXPECT_FALSE(So.LoadSettings(odd, true, &reason));
  EXPECT_EQ(Reasons.back(), Isolated(App / "x\xE2\x86\xB5\\u202esvq.qvs") + ": " + reasoned("die Datei ist leer"));
  SprResLoadLanguage(kLanguageEnglish);
  ASSERT_TRUE(So.LoadSettings(App.File("cp.qvs", "[textfiles]\ncodepage=UTF-16LE\nbom=1\n"), false));
  EXPECT_EQ(So.CodePage, EncodingFromName("UTF-16LE"));
  EXPECT_TRUE(So.CodePageWriteBOM);
}

// A settings file reached through another user's link, at its name or on
// its way, is not read: the refused link is the reason (in the interface
// language in the message), before anything is said of what lies behind it
// (a FIFO too); nothing of it is opened and nothing changes. In the shared
// sticky folder the reason is that folder's part of the rule, which refuses
// such a link whatever it leads to; in the program folder, the link's owner
// against its target's. Root's own link to the same file is followed.
TEST_F(SettingsFiles, AFileBehindAnotherUsersLinkIsRefusedForTheLinkAndNotRead) {
  const std::string priv = App.Folder("priv");
  App.File("priv/my.qvs", "[opts]\nbox=1\n");
  ASSERT_EQ(::chmod((priv + "/my.qvs").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((priv + "/fifo.qvs").c_str(), 0600), 0);
  const std::string share = App.Folder("share");
  ASSERT_EQ(::chmod(share.c_str(), 01777), 0);
  fs::create_symlink(priv + "/my.qvs", share + "/S.qvs");
  fs::create_symlink(priv + "/fifo.qvs", share + "/F.qvs");
  fs::create_symlink(priv, share + "/P");
  fs::create_symlink(priv + "/my.qvs", App / "bare.qvs");  // in the program folder
  for (const std::string& link : {share + "/S.qvs", share + "/F.qvs", share + "/P", App / "bare.qvs"})
    if (::lchown(link.c_str(), kOtherUser, kOtherUser) != 0) GTEST_SKIP() << "another user's link needs root";
  SprResLoadLanguage(kLanguageGerman);
  constexpr TSafeWriteRefusal kShared = TSafeWriteRefusal::LinkInSharedFolder;
  const struct {
    std::string Name;  // as the caller gives it
    TRefusedLink Link;  // the link refused, and the rule that refused it
    std::string Line;   // the message's line below its text
  } cases[] = {
      {share + "/S.qvs", {share + "/S.qvs", kShared}, ""},
      {share + "/S", {share + "/S.qvs", kShared}, ""},
      {share + "/P/my.qvs", {share + "/P", kShared}, "\xE2\x81\xA6" + share + "/P/my.qvs\xE2\x81\xA9: "},
      {share + "/F.qvs", {share + "/F.qvs", kShared}, ""},
      {"bare", {App / "bare.qvs", TSafeWriteRefusal::LinkOwner}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TWatchedOpens opens({App.Path().string()});  // by the name given, through the link, or behind it
    std::string reason;
    EXPECT_FALSE(So.LoadSettings(c.Name, true, &reason));
    EXPECT_EQ(reason, RefusedLinkReason(c.Link));
    EXPECT_EQ(Messages.back(), (std::pair<int32_t, int32_t>{7, 762}));
    EXPECT_EQ(Reasons.back(), c.Line + SprResRefusedLinkText(c.Link));
    EXPECT_NE(Reasons.back().find("Verknüpfung"), std::string::npos) << Reasons.back();
    EXPECT_EQ(Reasons.back().find("Sticky-Bit") != std::string::npos, c.Link.Rule == kShared) << Reasons.back();
    EXPECT_EQ(opens.Count(), 0);
    EXPECT_FALSE(Box.isChecked());
  }
  std::vector<TUnreadableSettingsFile> unreadable;
  EXPECT_FALSE(So.LoadStartSettings({share + "/S.qvs"}, &unreadable));
  ASSERT_EQ(unreadable.size(), 1u);
  EXPECT_EQ(unreadable[0].Reason, RefusedLinkReason({share + "/S.qvs", kShared}));
  EXPECT_FALSE(Box.isChecked());
  SprResLoadLanguage(kLanguageEnglish);
  fs::create_symlink(priv + "/my.qvs", App / "mine.qvs");
  EXPECT_TRUE(So.LoadSettings(App / "mine.qvs", false));
  EXPECT_TRUE(Box.isChecked());
}

// A settings file of another user (neither the user nor root) is not read,
// however it is named: a path, a bare name, a profile, the command line at
// start. The message names it with why, in the interface language, as it
// names a file it cannot read. Root's file is read.
TEST_F(SettingsFiles, AnotherUsersSettingsFileIsNotReadWhereverItIsNamed) {
  const std::string named = App.File("theirs.qvs", "[opts]\nbox=1\n");
  const std::string bare = App.File("bare.qvs", "[opts]\nbox=1\n");
  WriteConfig("profile.qvs", "[opts]\nbox=1\n");
  const std::string profile = ConfigFile("profile.qvs");
  for (const std::string& f : {named, bare, profile})
    if (::chown(f.c_str(), kOtherUser, kOtherUser) != 0) GTEST_SKIP() << "only root can give a file to another user";
  SprResLoadLanguage(kLanguageGerman);
  const struct {
    std::string Path;
    std::function<bool(std::string&)> Load;
  } cases[] = {
      {named, [&](std::string& AReason) { return So.LoadSettings(named, true, &AReason); }},
      {bare, [&](std::string& AReason) { return So.LoadSettings("bare", true, &AReason); }},
      {profile, [&](std::string&) { return So.LoadProfile("profile"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    std::string reason;
    EXPECT_FALSE(c.Load(reason));
    EXPECT_EQ(Messages.back(), (std::pair<int32_t, int32_t>{7, 762}));
    EXPECT_EQ(Reasons.back(), "\xE2\x81\xA6" + c.Path + "\xE2\x81\xA9: \xE2\x81\xA8sie geh\u00F6rt einem anderen Benutzer\xE2\x81\xA9");
    EXPECT_FALSE(Box.isChecked());
  }
  std::string reason;
  EXPECT_FALSE(So.LoadSettings(named, false, &reason));
  EXPECT_EQ(reason, "it belongs to another user");  // batch mode's words
  std::vector<TUnreadableSettingsFile> unreadable;
  EXPECT_FALSE(So.LoadStartSettings({named}, &unreadable));
  ASSERT_EQ(unreadable.size(), 1u);
  EXPECT_EQ(unreadable[0].Path, named);
  EXPECT_EQ(unreadable[0].Reason, "it belongs to another user");
  EXPECT_FALSE(Box.isChecked());
  SprResLoadLanguage(kLanguageEnglish);
  ASSERT_EQ(::chown(profile.c_str(), 0, 0), 0);
  EXPECT_TRUE(So.LoadProfile("profile"));
  EXPECT_TRUE(Box.isChecked());
}

TEST_F(SettingsFiles, BareNamesComeFromTheProgramThenTheConfigFolderNeverTheWorkingFolder) {
  TempDir work;
  work.File("start.qvs", "[opts]\nbox=1\n");
  work.File("here.qvs", "[opts]\nbox=1\n");
  const fs::path old = fs::current_path();
  fs::current_path(work.Path());
  EXPECT_FALSE(So.LoadStartSettings({}));
  EXPECT_FALSE(So.LoadSettings("here.qvs", true));
  EXPECT_EQ(Messages.back(), (std::pair<int32_t, int32_t>{7, 126}));
  EXPECT_EQ(Reasons.back(), "");  // "File not found." says it all
  EXPECT_FALSE(So.LoadSettings("start.qvs", true));
  EXPECT_EQ(Messages.back(), (std::pair<int32_t, int32_t>{7, 718}));
  // A relative name on the command line arrives made absolute.
  EXPECT_TRUE(So.LoadStartSettings({fs::absolute("here.qvs").string()}));
  fs::current_path(old);
  EXPECT_TRUE(Box.isChecked());

  Box.setChecked(false);
  WriteConfig("both.qvs", "[opts]\nbox=0\n");
  App.File("both.qvs", "[opts]\nbox=1\n");
  WriteConfig("only.qvs", "[general]\nsize=9\n");
  EXPECT_TRUE(So.LoadProfile("both"));
  EXPECT_TRUE(Box.isChecked());
  EXPECT_TRUE(So.LoadSettings("only", false));
  EXPECT_EQ(So.Controls()[Custom].ValueInt, 9);
}

TEST_F(SettingsFiles, ProfilesAreListedOnceSortedAndWithoutTheStartSettings) {
  WriteConfig("both.qvs", "[x]\n");
  WriteConfig("start.qvs", "[x]\n");
  WriteConfig("Start.qvs", "[x]\n");
  WriteConfig("b.QVS", "[x]\n");
  fs::create_directories(Config.ProgramFolder() + "/actions");
  WriteConfig("actions/inner.qvs", "[x]\n");
  App.File("both.qvs", "[x]\n");
  App.File("alpha.qvs", "[x]\n");
  App.File("start.qvs", "[x]\n");
  fs::create_directories(App / "dir.qvs");
  EXPECT_EQ(So.GetProfileNames(true, true), (TStrArray{"alpha", "both", "Start"}));
  EXPECT_EQ(So.GetProfileNames(false, true), (TStrArray{"both", "Start"}));
  EXPECT_EQ(So.GetProfileFiles(true, false), (TStrArray{App / "alpha.qvs", App / "both.qvs"}));
}

TEST_F(SettingsFiles, ProfileNamesThatLeaveTheFolderAreRefused) {
  for (const std::string& name : TStrArray{"  ", "a/b", "../x", ".", "..", std::string("a\0b", 3)}) {
    Messages.clear();
    EXPECT_FALSE(So.SaveProfile(name)) << name;
    EXPECT_FALSE(So.LoadProfile(name)) << name;
    EXPECT_EQ(Messages, (std::vector<std::pair<int32_t, int32_t>>{{7, 120}, {7, 120}})) << name;
  }
  Messages.clear();
  EXPECT_FALSE(So.SaveProfile(""));
  EXPECT_TRUE(Messages.empty());
  int changes = 0;
  So.OnProfilesChange = [&changes](TSettingsObj*) { ++changes; };
  EXPECT_TRUE(So.SaveProfile("mine"));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(fs::is_regular_file(ConfigFile("mine.qvs")));
  EXPECT_EQ(So.GetProfileNames(true, true), TStrArray{"mine"});
}

TEST_F(SettingsFiles, AFailedWriteReportsFailureAndKeepsTheOldFile) {
  So.SetSaveToAppDir(true);
  const std::string old = App.File("start.qvs", "[opts]\nbox=1\n");
  SafeFileFailWritesAfter(0);
  EXPECT_FALSE(So.SaveSettings(kSettingsLocationAppDir, "start.qvs", true));
  EXPECT_EQ(Messages.back(), (std::pair<int32_t, int32_t>{7, 125}));
  EXPECT_EQ(Reasons.back(), std::strerror(ENOSPC));
  So.SetAutoSaveOnExit(true);
  Messages.clear();
  EXPECT_FALSE(So.SaveOnExit());
  SafeFileFailWritesAfter(-1);
  EXPECT_EQ(Messages, (std::vector<std::pair<int32_t, int32_t>>{{7, 125}}));
  EXPECT_EQ(Reasons.back(), std::strerror(ENOSPC));
  EXPECT_EQ(ReadBytes(old), "[opts]\nbox=1\n");
  EXPECT_FALSE(So.SaveSettings(5, "start.qvs", false));

  So.BatchMode = true;
  fs::remove(old);
  EXPECT_TRUE(So.SaveOnExit());
  EXPECT_FALSE(fs::exists(old));
  So.BatchMode = false;
  EXPECT_TRUE(So.SaveOnExit());
  EXPECT_TRUE(fs::exists(old));
}

// Every save the user starts, and the one on closing, names the system's
// reason when it fails.
TEST_F(SettingsFiles, AFailedSaveNamesTheSystemsReason) {
  const std::string plain = App.File("plain", "x");
  So.AppDir = plain + "/";  // the program folder is a file
  So.SetSaveToAppDir(true);
  So.SetAutoSaveOnExit(true);
  const struct {
    const char* what;
    std::function<bool()> save;
  } cases[] = {
      {"settings file", [&] { return So.SaveSettings(kSettingsLocationPath, plain + "/s.qvs", true); }},
      {"start settings", [&] { return So.SaveSettings(kSettingsLocationAppDir, So.StartFileName(), true); }},
      {"profile", [&] { return So.SaveProfile("mine"); }},
      {"language", [&] { return So.SaveLanguage(); }},
      {"on closing", [&] { return So.SaveOnExit(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Messages.clear();
    Reasons.clear();
    EXPECT_FALSE(c.save());
    EXPECT_EQ(Messages, (std::vector<std::pair<int32_t, int32_t>>{{7, 125}}));
    EXPECT_EQ(Reasons, std::vector<std::string>{std::strerror(ENOTDIR)});
  }
}

TEST_F(SettingsFiles, WindowPositionsWaitForTheWindowAndTheSwitch) {
  TSplitterPanel splitter;
  So.AddSavedControl(&splitter, skSplitterPosition, "windowsize", "split", 0, "");
  ASSERT_TRUE(So.LoadSettings(App.File("w.qvs", "[windowsize]\nsplit=2500\n[settings]\nwindowsize=0\n"), false));
  ASSERT_EQ(So.DeferredValues().size(), 1u);
  EXPECT_EQ(So.DeferredValues()[0].Value, 2500);
  So.ApplyDeferredOnShow();
  EXPECT_EQ(So.DeferredValues().size(), 1u);  // kept while window sizes are not saved
  So.SetSaveWindowSize(true);
  So.ApplyDeferredOnShow();
  EXPECT_TRUE(So.DeferredValues().empty());
  EXPECT_EQ(splitter.GetPositionState(), 2500);
}

TEST_F(SettingsFiles, ListViewsKeepTheirRowsWithTheRegisteredColumns) {
  const auto makeList = [](TVirtualListView& AList) {
    AList.Model()->AddColumn(vlvColCustomStr, 0, "A", 100, 10);
    AList.Model()->AddColumn(vlvColCustomStr, 1, "B", 100, 11);
  };
  TVirtualListView list;
  makeList(list);
  list.Model()->AddStringItem(true, 7, "a=1", "line\nbreak");
  list.Model()->AddStringItem(false, 9, "", "b");
  const int32_t index = So.AddSavedControl(&list, skVirtualListView, "lists", "actions", 0, "");
  So.SavedControl(index)->WithIDs = true;
  So.SavedControl(index)->WithChecked = true;
  const std::string path = App / "lists.qvs";
  ASSERT_TRUE(So.SaveSettings(kSettingsLocationPath, path, false));
  EXPECT_NE(ReadBytes(path).find("actions|0|3=a=1"), std::string::npos) << "id, second id, tick, then the cells";

  TVirtualListView other;
  makeList(other);
  other.Model()->AddStringItem(false, 1, "old", "old");
  TSettingsObj reader;
  const int32_t otherIndex = reader.AddSavedControl(&other, skVirtualListView, "lists", "actions", 0, "");
  reader.SavedControl(otherIndex)->WithIDs = true;
  reader.SavedControl(otherIndex)->WithChecked = true;
  ASSERT_TRUE(reader.LoadSettings(path, false));
  ASSERT_EQ(other.Model()->GetItemCount(), 2);
  EXPECT_EQ(other.Model()->Item(0).ID, 7);
  EXPECT_TRUE(other.Model()->Item(0).Checked);
  EXPECT_EQ(other.Model()->GetCellText(0, 1), "line\nbreak");
  EXPECT_EQ(other.Model()->GetCellText(1, 1), "b");
  // A file without rows under the key leaves the list; a reset empties it.
  ASSERT_TRUE(reader.LoadSettings(App.File("none.qvs", "[lists]\nactions=1\nactions|x|0=2\n"), false));
  EXPECT_EQ(other.Model()->GetItemCount(), 2);
  reader.ResetSettings();
  EXPECT_EQ(other.Model()->GetItemCount(), 0);
}

TEST_F(SettingsFiles, ResetGivesEveryValueItsDefaultThenReports) {
  TSplitterPanel splitter;
  So.AddSavedControl(&splitter, skSplitterPosition, "windowsize", "split", 0, "");
  QCheckBox onByDefault;
  So.AddSavedControl(&onByDefault, skCheckBox, "opts", "on", 1, "");
  So.CodePage = cpWindows1252;
  So.CodePageWriteBOM = true;
  Box.setChecked(true);
  So.SetControlValueFromText(Custom, "44");
  bool resetSeen = false;
  So.OnResetSettings = [&](TSettingsObj* ASender) {
    resetSeen = true;
    EXPECT_EQ(ASender, &So);
    EXPECT_FALSE(Box.isChecked());  // the report comes last
    EXPECT_EQ(So.Controls()[Custom].ValueInt, 3);
  };
  So.ResetSettings();
  EXPECT_TRUE(resetSeen);
  EXPECT_EQ(So.CodePage, cpUTF8);  // also without a code-page tab
  EXPECT_FALSE(So.CodePageWriteBOM);
  EXPECT_TRUE(onByDefault.isChecked());
  EXPECT_EQ(So.Controls()[Custom].Value, "3");

  So.SetControlValueFromText(Custom, "8");
  So.ResetCustomControl(Custom);
  EXPECT_EQ(So.Controls()[Custom].ValueInt, 3);
  So.ResetCustomControl(99);  // unknown: nothing

  const struct {
    TLanguageID Language;
    const char* Expected;
  } languages[] = {{kLanguageEnglish, "en"}, {kLanguageGerman, "de"}, {kLanguageFrench, "fr"},
                   {kLanguageSpanish, "es"}, {kLanguageArabic, "en"}};
  for (const auto& l : languages) {
    So.SetLanguage(l.Language);
    EXPECT_EQ(So.TextForLanguage("en", "de", "fr", "es"), l.Expected) << l.Language;
  }
  So.SetLanguage(kLanguageEnglish);
}

TEST_F(SettingsFiles, SaveLanguageWritesTheLowerCaseCodeWhereTheSettingsGo) {
  So.SetLanguage(kLanguageSimplifiedChinese);
  ASSERT_TRUE(So.SaveLanguage());
  EXPECT_EQ(ReadBytes(ConfigFile("lang.cfg")), "lang=zhsimp");
  So.SetSaveToAppDir(true);
  So.SetLanguage(kLanguageGerman);
  ASSERT_TRUE(So.SaveLanguage());
  EXPECT_EQ(ReadBytes(App / "lang.cfg"), "lang=de");
  EXPECT_EQ(Messages, (std::vector<std::pair<int32_t, int32_t>>{{1, 150}, {1, 150}}));
  So.SetLanguage(kLanguageEnglish);
}

TEST_F(SettingsFiles, DeleteRemovesTheSettingsFilesAndKeepsTheActionLists) {
  WriteConfig("start.qvs", "[x]\n");
  WriteConfig("mine.qvs", "[x]\n");
  WriteConfig("lang.cfg", "lang=de");
  fs::create_directories(Config.ProgramFolder() + "/actions");
  WriteConfig("actions/list.qvs", "[x]\n");
  App.File("start.qvs", "[x]\n");
  int changes = 0;
  So.OnProfilesChange = [&changes](TSettingsObj*) { ++changes; };
  EXPECT_TRUE(So.DeleteSettings());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Messages.back(), (std::pair<int32_t, int32_t>{1, 147}));
  EXPECT_FALSE(fs::exists(ConfigFile("start.qvs")));
  EXPECT_FALSE(fs::exists(ConfigFile("mine.qvs")));
  EXPECT_FALSE(fs::exists(ConfigFile("lang.cfg")));
  EXPECT_TRUE(fs::exists(ConfigFile("actions/list.qvs")));
  EXPECT_TRUE(fs::exists(App / "start.qvs"));  // the program folder is not touched
  fs::remove_all(Config.ProgramFolder() + "/actions");
  EXPECT_TRUE(So.DeleteSettings());
  EXPECT_FALSE(fs::exists(Config.ProgramFolder()));
}

// Where the maker's folder in the configuration location is another
// user's link, the program's folder behind it is neither opened nor listed:
// no profile comes from it, and deleting the settings removes nothing there
// and names the link. Root's own link to the same folder is followed.
TEST_F(SettingsFiles, ProfilesBehindAnotherUsersLinkAreNeitherListedNorDeleted) {
  TempDir target;
  target.File("Vantrel/mine.qvs", "[x]\n");
  target.File("Vantrel/lang.cfg", "lang=de");
  const std::string link = Config.Dir / "Quorvane";
  fs::create_directory_symlink(target.Path(), link);
  if (::lchown(link.c_str(), kOtherUser, kOtherUser) != 0) GTEST_SKIP() << "another user's link needs root";
  const auto aged = AgeAccessTimes(target / "Vantrel");
  {
    TSystemOpens opens(target / "Vantrel");
    EXPECT_EQ(So.GetProfileNames(false, true), TStrArray{});
    EXPECT_FALSE(So.DeleteSettings());
    EXPECT_EQ(opens.Count(), 0);
  }
  EXPECT_EQ(Messages.back(), (std::pair<int32_t, int32_t>{7, 148}));
  EXPECT_EQ(Reasons.back(), SprResRefusedLinkText({link, TSafeWriteRefusal::LinkOwner}));
  EXPECT_EQ(ReadSince(aged), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(target / "Vantrel/mine.qvs"));
  EXPECT_TRUE(fs::exists(target / "Vantrel/lang.cfg"));

  ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
  EXPECT_EQ(So.GetProfileNames(false, true), TStrArray{"mine"});
}

class SettingsFilesOfTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    SprResProgramInit();
    SprResLoadLanguage(kLanguageEnglish);
  }
  std::unique_ptr<Tprog> Start(const TStrArray& AParams) {
    auto prog = std::make_unique<Tprog>();
    prog->SP()->SystemLanguageName = "en_US";
    prog->SP()->SystemLanguageFallback = "en";
    prog->SP()->AppDir = App.Path().string() + "/";
    prog->SP()->Parameters = AParams;
    prog->Init();
    prog->SP()->Settings()->ShowMessage = [](int32_t, int32_t, bool, const std::string&) {};
    return prog;
  }
  PrivateConfigHome Config;
  TempDir App;
};

TEST_F(SettingsFilesOfTheProgram, SectionsComeInRegisteringOrderAndTheMirrorsFollowALoad) {
  auto prog = Start({});
  TSettingsObj* so = prog->SP()->Settings();
  const std::string path = App / "all.qvs";
  ASSERT_TRUE(so->SaveSettings(kSettingsLocationPath, path, false));
  const std::string text = ReadBytes(path);
  size_t at = 0;
  for (const char* section : {"[storage]", "[linebreaks]", "[encoding]", "[filelist]", "[settings]"}) {
    const size_t found = text.find(section);
    ASSERT_NE(found, std::string::npos) << section;
    EXPECT_GE(found, at) << section;
    at = found;
  }
  ASSERT_TRUE(prog->SP()->SettingsSaveWindowSize());
  ASSERT_TRUE(so->LoadSettings(App.File("w.qvs", "[settings]\nwindowsize=0\nautosave=1\n"), false));
  EXPECT_FALSE(prog->SP()->SettingsSaveWindowSize());
  EXPECT_TRUE(prog->SP()->SettingsAutoSaveOnExit());
}

// The window's start reads its settings, language and profiles from the
// configuration folder: behind another user's link nothing of it is opened
// or listed.
TEST_F(SettingsFilesOfTheProgram, AConfigurationFolderBehindAnotherUsersLinkIsNotOpenedAtStart) {
  TempDir target;
  target.File("Vantrel/start.qvs", "[settings]\nautosave=1\n");
  target.File("Vantrel/lang.cfg", "lang=de");
  target.File("Vantrel/profile.qvs", "[x]\n");
  const std::string link = Config.Dir / "Quorvane";
  fs::create_directory_symlink(target.Path(), link);
  if (::lchown(link.c_str(), kOtherUser, kOtherUser) != 0) GTEST_SKIP() << "another user's link needs root";
  const auto aged = AgeAccessTimes(target / "Vantrel");
  TSystemOpens opens(target / "Vantrel");
  auto prog = Start({});
  EXPECT_EQ(prog->SP()->Settings()->GetProfileNames(true, true), TStrArray{});
  EXPECT_FALSE(prog->SP()->SettingsAutoSaveOnExit());
  EXPECT_EQ(opens.Count(), 0);
  EXPECT_EQ(ReadSince(aged), std::vector<std::string>{});
}

// A Linux name is bytes and need be no UTF-8: the save folder, the folder
// dialog's start and a profile's name come back from a settings file byte
// for byte, in any interface language, as they were saved.
TEST_F(SettingsFilesOfTheProgram, PathsThatAreNoUTF8ComeBackByteForByte) {
  const std::string folder = App.Folder("d\xff");
  const std::string profile = "p\xe9";
  auto saving = Start({});
  saving->Storage()->SetValFolder(folder);
  saving->FileList()->Model()->InitialDirSearch = folder;
  const std::string path = App.Folder("elsewhere") + "/paths.qvs";
  ASSERT_TRUE(saving->SP()->Settings()->SaveSettings(kSettingsLocationPath, path, false));
  const std::string text = ReadBytes(path);
  EXPECT_NE(text.find("\r\nfolder=" + folder + "\r\n"), std::string::npos) << Hex(text);
  EXPECT_NE(text.find("\r\ninitialdir_search=" + folder + "\r\n"), std::string::npos) << Hex(text);
  ASSERT_TRUE(saving->SP()->Settings()->SaveProfile(profile));
  for (const TLanguageID language : {kLanguageEnglish, kLanguageGerman}) {
    SCOPED_TRACE(language);
    auto loading = Start({});
    loading->SP()->SetLanguage(language);
    ASSERT_TRUE(loading->SP()->Settings()->LoadSettings(path, false));
    EXPECT_EQ(Hex(loading->Storage()->ValFolder()), Hex(folder));
    EXPECT_EQ(Hex(loading->FileList()->Model()->InitialDirSearch), Hex(folder));
    loading->SP()->SetLanguage(kLanguageFrench);
    EXPECT_EQ(Hex(loading->Storage()->ValFolder()), Hex(folder));
    loading->Storage()->SetValFolder("<keep>");
    const TStrArray names = loading->SP()->Settings()->GetProfileNames(true, true);
    ASSERT_EQ(names, TStrArray{profile});
    ASSERT_TRUE(loading->SP()->Settings()->LoadProfile(names[0]));
    EXPECT_EQ(Hex(loading->Storage()->ValFolder()), Hex(folder));
  }
}

TEST_F(SettingsFilesOfTheProgram, StartSettingsAndCommandLineFilesAreReadAtStart) {
  SaveTextToConfigDir("Vantrel", "start.qvs", "[settings]\nautosave=1\n");
  const std::string file = App.File("cl.qvs", "[settings]\nlocation=1\n");
  auto prog = Start({file});
  EXPECT_TRUE(prog->SP()->SettingsAutoSaveOnExit());
  EXPECT_TRUE(prog->SP()->SettingsSaveToAppDir());
}

}  // namespace
