/*
 * Checks how a TSaveSettingsContainer turns a source path and its folder, name and format patterns
 * into a target path, and how its widgets, values and INI keys stay in step. The fixture holds one
 * panel and counts its OnChange calls, which lets a test tell user input from setter calls.
 * Table-driven tests build a fresh container for each row, so a setting from one row cannot reach
 * the next. Folder creation is checked on disk in temporary folders, and some tests first move the
 * process into an empty working folder, where a stray relative folder would show up.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "components/controls/CheckBoxML.h"
#include "components/controls/RadioButtonML.h"
#include "components/storage/KOBFileNameCreator.h"
#include "components/storage/SaveSettingsContainer.h"
#include "foundation/platform/SafeFile.h"
#include "tests/common/TempDir.h"
#include "textengine/ini/KOBDocINI.h"

namespace fs = std::filesystem;

namespace {

// A panel that counts its OnChange calls.
class Panel : public ::testing::Test {
 protected:
  Panel() {
    panel.OnChange = [this](TSaveSettingsContainer* ASender) {
      EXPECT_EQ(ASender, &panel);
      ++changes;
    };
  }
  static QStringList Items(QComboBox* ACombo) {
    QStringList items;
    for (int i = 0; i < ACombo->count(); ++i) items << ACombo->itemText(i);
    return items;
  }

  TSaveSettingsContainer panel;
  int changes = 0;
};

// Runs a test body in an empty working folder, to see that nothing relative
// is created there; the old working folder comes back afterwards.
class WorkingFolder {
 public:
  // Members are initialised in declaration order: the temporary folder exists first, then the old
  // path is read, and the body switches over last. Reading old_ after the switch would make the
  // destructor return to the wrong folder.
  WorkingFolder() : old_(fs::current_path()) { fs::current_path(dir_.Path()); }
  // A destructor body runs before the members are destroyed, so the process has left the temporary
  // folder by the time dir_ goes away.
  ~WorkingFolder() { fs::current_path(old_); }
  size_t Entries() const { return EntriesIn(dir_.Path()); }

 private:
  TempDir dir_;
  fs::path old_;
};

}  // namespace

// With these defaults the target of a.txt is a-1.txt in the same folder: folder and extension are
// kept and the name pattern adds -1.
TEST_F(Panel, StartsWithTheDefaults) {
  EXPECT_EQ(panel.ValFolder(), "<keep>");
  EXPECT_EQ(panel.ValName(), "%name%-1");
  EXPECT_EQ(panel.ValFormat(), "<keep>");
  EXPECT_FALSE(panel.OptOverwriteFile());
  EXPECT_TRUE(panel.RadioNewFile()->isChecked());
  EXPECT_EQ(panel.StorageProfile(), spCustom);
  EXPECT_EQ(panel.ComboFolder()->currentText(), "<keep>");
  EXPECT_EQ(panel.ComboFolder()->maxVisibleItems(), 16);
  EXPECT_EQ(panel.LabelFormat()->text(), "Format:");
  EXPECT_EQ(panel.FolderButton()->text(), "...");
  EXPECT_EQ(panel.focusPolicy(), Qt::NoFocus);
}

// Each row configures a container, asks for the target of one source, then looks at the answer and
// the disk. A false result covers relative paths, a keep marker that cannot be filled and a folder
// that cannot be made.
TEST_F(Panel, TargetFileNames) {
  WorkingFolder work;
  TempDir dir;
  const std::string blocker = dir.File("blocker", "x");
  struct Case {
    const char* title;
    std::function<void(TSaveSettingsContainer&)> setup;
    std::string source;
    // Handed on as the third argument, which asks for the target folder to be made. The first row
    // passes false and still expects dir/in, because overwriting the source prepares its folder
    // regardless.
    bool prepare;
    bool result;
    std::string target;   // expected when result is true
    std::string created;  // a folder that must exist afterwards ("" none)
    std::string absent;   // a folder that must not exist afterwards ("" none)
  } cases[] = {
      {"overwrite shown: the source, its folder prepared without asking",
       [](TSaveSettingsContainer& p) { p.SetOptOverwriteFile(true); }, dir / "in/a.txt", false, true,
       dir / "in/a.txt", dir / "in", ""},
      {"overwrite hidden: the builder",
       [](TSaveSettingsContainer& p) {
         // The option stays set but its control is hidden, and then it has no effect: the target
         // is a-1.txt from the name pattern instead of the source a.txt.
         p.SetOptOverwriteFile(true);
         p.SetShowOverwriteFile(false);
       },
       dir / "a.txt", true, true, dir / "a-1.txt", "", ""},
      {"missing folder created", [&](TSaveSettingsContainer& p) { p.SetValFolder(dir / "out/deep"); },
       dir / "a.txt", true, true, dir / "out/deep/a-1.txt", dir / "out/deep", ""},
      {"missing folder left without preparation",
       [&](TSaveSettingsContainer& p) { p.SetValFolder(dir / "later"); }, dir / "a.txt", false, true,
       dir / "later/a-1.txt", "", dir / "later"},
      {"a file in the way", [&](TSaveSettingsContainer& p) { p.SetValFolder(blocker); }, dir / "a.txt", true,
       false, "", "", ""},
      {"relative folder pattern", [](TSaveSettingsContainer& p) { p.SetValFolder("rel/out"); },
       dir / "a.txt", true, false, "", "", ""},
      {"relative source kept", [](TSaveSettingsContainer&) {}, "docs/a.txt", true, false, "", "", ""},
      {"relative source overwritten", [](TSaveSettingsContainer& p) { p.SetOptOverwriteFile(true); },
       "docs/a.txt", false, false, "", "", ""},
      {"keep markers left: the source names no file", [](TSaveSettingsContainer&) {}, dir / "none/", true,
       false, "", "", dir / "none"},
      {"a source without extension is complete", [](TSaveSettingsContainer& p) { p.SetValFormat("txt"); },
       dir / "in/README", true, true, dir / "in/README-1.txt", dir / "in", ""},
      {"keep marker left in a folder pattern",
       [&](TSaveSettingsContainer& p) { p.SetValFolder(dir / "<keep>"); }, dir / "a.txt", true, false, "",
       "", dir / "<keep>"},
      {"CreateFolderIfNotExists off",
       [&](TSaveSettingsContainer& p) {
         // This flag outranks the prepare argument: the row asks for preparation, gets a valid
         // name and true, and the folder stays missing.
         p.CreateFolderIfNotExists = false;
         p.SetValFolder(dir / "none");
       },
       dir / "a.txt", true, true, dir / "none/a-1.txt", "", dir / "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TSaveSettingsContainer p;
    c.setup(p);
    // A preset text that no row expects, so a call that returns true without writing the target
    // fails the comparison. After a false result the content is left unchecked.
    std::string target = "stale";
    EXPECT_EQ(p.GetTargetFileName(c.source, target, c.prepare), c.result);
    if (c.result) {
      EXPECT_EQ(target, c.target);
    }
    if (!c.created.empty()) {
      EXPECT_TRUE(fs::is_directory(c.created));
    }
    if (!c.absent.empty()) {
      EXPECT_FALSE(fs::exists(c.absent));
    }
    EXPECT_EQ(work.Entries(), 0u);
  }
}

// A path without a leading slash is refused whether it has a folder part or is a bare name, and so
// is an empty one. Accepting it would make the result depend on the current working folder.
TEST_F(Panel, PrepareTargetFolderNeverCreatesRelativeFolders) {
  WorkingFolder work;
  EXPECT_FALSE(panel.PrepareTargetFolder("out/a.txt"));
  EXPECT_FALSE(panel.PrepareTargetFolder("a.txt"));
  EXPECT_FALSE(panel.PrepareTargetFolder(""));
  EXPECT_TRUE(panel.PrepareTargetFolder("/a.txt"));  // the root exists
  EXPECT_EQ(work.Entries(), 0u);
}

// In a run over many files a folder found or made is not looked at again
// for the next target in it (the safe writer makes one that went missing);
// other folders, and any folder after the run, are prepared as before.
TEST_F(Panel, PrepareTargetFolderLooksOncePerFolderInARun) {
  TempDir dir;
  panel.BeginTargetRun();
  EXPECT_TRUE(panel.PrepareTargetFolder(dir / "out/a.txt"));
  EXPECT_TRUE(fs::is_directory(dir / "out"));
  // The folder is removed behind the panel's back. The next call returns true while the folder is
  // still missing, which shows that the answer came from what the run remembers and not from the
  // disk.
  fs::remove(dir / "out");
  EXPECT_TRUE(panel.PrepareTargetFolder(dir / "out/b.txt"));
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_TRUE(panel.PrepareTargetFolder(dir / "other/c.txt"));
  EXPECT_TRUE(fs::is_directory(dir / "other"));
  EXPECT_FALSE(panel.PrepareTargetFolder("out/d.txt"));  // still never relative
  panel.EndTargetRun();
  EXPECT_TRUE(panel.PrepareTargetFolder(dir / "out/e.txt"));
  EXPECT_TRUE(fs::is_directory(dir / "out"));
  // A new run looks again.
  fs::remove(dir / "out");
  panel.BeginTargetRun();
  EXPECT_TRUE(panel.PrepareTargetFolder(dir / "out/f.txt"));
  EXPECT_TRUE(fs::is_directory(dir / "out"));
  panel.EndTargetRun();
}

// With kept sub-folders, a folder made below the save folder for one of the
// source's folders gets that folder's bits within the umask; the save
// folder and a folder the name pattern adds below are made as any folder.
TEST_F(Panel, FoldersMadeForKeptSubfoldersCopyTheSourceFolders) {
  TempDir dir;
  const std::string source = dir.File("in/a/f.txt", "x");
  // 0700 differs from the 0755 a plain new folder gets under umask 022 (0777 without 022), so the
  // checks below can tell copied bits from default ones.
  ASSERT_EQ(::chmod((dir / "in/a").c_str(), 0700), 0);
  panel.SetValFolder(dir / "out/new");
  panel.SetValName("x/%name%");
  panel.OptKeepSubDirs = true;
  // The part of the source's folder below this base, here a, goes between the save folder and the
  // name: out/new, then a, then x/f.txt.
  panel.FileInfoBaseDir = dir / "in";
  // The umask belongs to the whole process. It is fixed for this one call and put back before the
  // ASSERT_TRUE that can leave the test early, so other tests do not inherit it.
  const mode_t old = ::umask(022);
  std::string target;
  const bool ready = panel.GetTargetFileName(source, target, true);
  ::umask(old);
  ASSERT_TRUE(ready);
  EXPECT_EQ(target, dir / "out/new/a/x/f.txt");
  // Yields the permission bits, or 0xFFFF when stat fails. The mask 07777 keeps real results below
  // that value, so a missing folder cannot pass for an existing one.
  const auto mode = [&](const char* AName) {
    struct stat st {};
    return ::stat((dir / AName).c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
  };
  EXPECT_EQ(mode("out/new"), 0755u);
  EXPECT_EQ(mode("out/new/a"), 0700u);
  EXPECT_EQ(mode("out/new/a/x"), 0755u);
}

// The writer is told which folder the user named: a folder of the save
// folder filled in from the file is below it, whichever way the folder was
// given, and so are kept sub-folders.
TEST_F(Panel, TheNamedFolderEndsBeforeOneFilledInFromTheFile) {
  TempDir dir;
  const std::string source = dir.File("in/docs/a.txt", "x");
  const struct {
    const char* what;
    std::function<void(TSaveSettingsContainer&)> setup;
    // Left empty for the dated row, whose result depends on the day the test runs; that row checks
    // the named folder alone.
    std::string target;
    // Expected end of the part the user named. With s/%name% the target folder is s/a but the
    // named folder is s, while s/%folder-1% is named up to s/docs.
    std::string named;
  } cases[] = {
      {"a typed folder", [&](TSaveSettingsContainer& p) { p.SetValFolder(dir / "s/out"); }, dir / "s/out/a-1.txt",
       dir / "s/out"},
      {"the folder pattern", [&](TSaveSettingsContainer& p) { p.SetValFolder(dir / "s/%name%"); },
       dir / "s/a/a-1.txt", dir / "s"},
      {"a whole path", [&](TSaveSettingsContainer& p) { p.SetValuesFromPath(dir / "s/%name%/x.txt"); },
       dir / "s/a/x.txt", dir / "s"},
      {"the window's dated folder", [](TSaveSettingsContainer& p) { p.SetValFolder("%folder%/%yyyy%-%mm%-%tt%"); },
       "", dir / "in/docs"},
      {"the source's folder by level", [&](TSaveSettingsContainer& p) { p.SetValFolder(dir / "s/%folder-1%"); },
       dir / "s/docs/a-1.txt", dir / "s/docs"},
      {"kept sub-folders",
       [&](TSaveSettingsContainer& p) {
         p.SetValFolder(dir / "s/%num%");
         p.OptKeepSubDirs = true;
         p.FileInfoBaseDir = dir / "in";
       },
       dir / "s/1/docs/a-1.txt", dir / "s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSaveSettingsContainer p;
    c.setup(p);
    std::string target;
    TSafeWriteFolder folder;
    ASSERT_TRUE(p.GetTargetFileName(source, target, false, nullptr, &folder));
    if (!c.target.empty()) {
      EXPECT_EQ(target, c.target);
    }
    EXPECT_EQ(folder.Named, c.named);
  }
}

TEST_F(Panel, FormatsChosenOrTypedAreCutAndTrimmed) {
  // Entries of this profile carry a description after the format. ValFormat gives the part before
  // the blank, so "PNG - Portable Network Graphics" yields PNG.
  panel.SetStorageProfile(spImgAllFromFile);
  QComboBox* format = panel.ComboFormat();
  EXPECT_FALSE(format->isEditable());
  EXPECT_EQ(format->maxVisibleItems(), 25);
  QTest::keyClick(format, Qt::Key_Down);
  EXPECT_EQ(panel.ValFormat(), "JPG");
  QTest::keyClick(format, Qt::Key_Down);
  EXPECT_EQ(format->currentText(), "PNG - Portable Network Graphics");
  EXPECT_EQ(panel.ValFormat(), "PNG");
  EXPECT_EQ(changes, 2);

  // The text profile makes the box editable. A QComboBox has no line edit while it is not
  // editable, so the assertion guards the lineEdit() calls that follow.
  panel.SetStorageProfile(spTextDefFromFile);
  ASSERT_TRUE(format->isEditable());
  format->lineEdit()->selectAll();
  QTest::keyClicks(format->lineEdit(), " txt ");
  EXPECT_EQ(panel.ValFormat(), "txt");
}

TEST_F(Panel, ACallersFormatWithABlankGivesThePartBeforeIt) {
  TempDir dir;
  panel.SetValFormat("Md files");
  EXPECT_EQ(panel.ValFormat(), "Md files");  // stored as given
  EXPECT_EQ(panel.ComboFormat()->currentText(), "Md files");
  std::string target;
  EXPECT_TRUE(panel.GetTargetFileName(dir / "a.txt", target, false));
  EXPECT_EQ(target, dir / "a-1.Md");  // the extension keeps its case
}

// A profile replaces the choices offered in the lists, not the values in use. The folder box
// therefore shows its first entry while ValFolder still returns /custom, and nothing is reported
// because no user input took place.
TEST_F(Panel, TextProfileFillsTheListsWithoutTouchingTheValues) {
  panel.SetValFolder("/custom");
  panel.SetStorageProfile(spTextDefFromFile);
  EXPECT_EQ(Items(panel.ComboFolder()), QStringList({"<keep>", "%folder%/new", "%folder%/%yyyy%-%mm%-%tt%"}));
  EXPECT_EQ(panel.ComboFolder()->currentIndex(), 0);
  EXPECT_EQ(panel.ComboName()->count(), 11);
  EXPECT_EQ(panel.ComboName()->currentText(), "%name%-1");
  EXPECT_EQ(panel.ComboName()->itemText(6), "%folder1%-%num%");
  EXPECT_EQ(Items(panel.ComboFormat()), QStringList({"<keep>", "TXT", "DAT"}));
  EXPECT_EQ(panel.ComboFormat()->currentIndex(), 0);
  EXPECT_TRUE(panel.AllowCustomFormat());
  EXPECT_EQ(panel.ValFolder(), "/custom");
  EXPECT_EQ(changes, 0);
}

// This profile offers no <keep> entry. The stored name %name%-1 is not among the new patterns, so
// the name box has no current entry (-1) although ValName keeps its value.
TEST_F(Panel, NewProfileHasNoFoldersAndNoNameSelected) {
  panel.SetStorageProfile(spTextDefNew);
  EXPECT_EQ(panel.ComboFolder()->count(), 0);
  EXPECT_EQ(Items(panel.ComboName()), QStringList({"%yyyy%-%mm%-%tt%", "%hh%-%ii%-%ss%", "%date% %time%"}));
  EXPECT_EQ(panel.ComboName()->currentIndex(), -1);
  EXPECT_EQ(Items(panel.ComboFormat()), QStringList({"TXT", "DAT"}));
  EXPECT_EQ(panel.ValName(), "%name%-1");
  EXPECT_EQ(changes, 0);
}

TEST_F(Panel, SameProfileRefillsNothingAndCustomKeepsTheLists) {
  panel.SetStorageProfile(spImgDefFromFile);
  EXPECT_FALSE(panel.AllowCustomFormat());
  // An extra entry marks the list: the 11 names of the profile plus this one make 12, and a refill
  // would bring the count back to 11.
  panel.ComboName()->addItem("mine");
  panel.SetStorageProfile(spImgDefFromFile);
  EXPECT_EQ(panel.ComboName()->count(), 12);
  panel.SetStorageProfile(spCustom);
  EXPECT_EQ(panel.ComboName()->count(), 12);
  EXPECT_EQ(Items(panel.ComboFormat()), QStringList({"<keep>", "JPG", "PNG", "BMP"}));
}

TEST_F(Panel, TypingAndClickingAreTheUsersChanges) {
  panel.SetStorageProfile(spTextDefFromFile);
  panel.SetValName("%name%");
  panel.SetOptDeleteOriginalFile(true);
  EXPECT_EQ(changes, 0);

  QLineEdit* name = panel.ComboName()->lineEdit();
  name->selectAll();
  QTest::keyClicks(name, "x");
  EXPECT_EQ(panel.ValName(), "x");
  EXPECT_EQ(changes, 1);
  QTest::keyClicks(name, "-%num%");
  EXPECT_EQ(panel.ValName(), "x-%num%");

  changes = 0;
  panel.show();
  QTest::mouseClick(panel.RadioOverwrite(), Qt::LeftButton);
  EXPECT_TRUE(panel.OptOverwriteFile());
  QTest::mouseClick(panel.RadioNewFile(), Qt::LeftButton);
  EXPECT_FALSE(panel.OptOverwriteFile());
  QTest::mouseClick(panel.CheckSaveOnlyInCaseOfChange(), Qt::LeftButton);
  EXPECT_TRUE(panel.OptSaveOnlyInCaseOfChange());
  QTest::mouseClick(panel.CheckDeleteOriginalFile(), Qt::LeftButton);
  EXPECT_FALSE(panel.OptDeleteOriginalFile());
  // One report per click. Switching between the two radio buttons toggles both of them but counts
  // once.
  EXPECT_EQ(changes, 4);
}

TEST_F(Panel, SettingsRoundTrip) {
  panel.SetValFolder("/out/%yyyy%");
  // A raw line break would split the entry in a line-based INI file, so the value has to survive
  // being written as text and parsed again.
  panel.SetValName("line1\nline2");
  panel.SetValFormat("txt");
  panel.SetOptOverwriteFile(true);
  panel.SetOptOpenFileAfterCreating(true);
  TDocINI ini;
  panel.SaveToConfig(ini, "storage");
  EXPECT_EQ(ini.ReadString("storage", "overwrite_file", ""), "1");
  EXPECT_EQ(ini.ReadString("storage", "delete_original_file", ""), "0");

  TDocINI reread;
  reread.LoadFromText(ini.GetText());
  TSaveSettingsContainer other;
  other.LoadFromINI(reread, "storage");
  EXPECT_EQ(other.ValFolder(), "/out/%yyyy%");
  EXPECT_EQ(other.ValName(), "line1\nline2");
  EXPECT_EQ(other.ValFormat(), "txt");
  EXPECT_TRUE(other.OptOverwriteFile());
  EXPECT_TRUE(other.RadioOverwrite()->isChecked());
  EXPECT_TRUE(other.OptOpenFileAfterCreating());
  EXPECT_TRUE(other.CheckOpenFileAfterCreating()->isChecked());
  EXPECT_FALSE(other.OptDeleteOriginalFile());

  other.ResetToDefaults();
  EXPECT_FALSE(other.OptOverwriteFile());
  EXPECT_TRUE(other.RadioNewFile()->isChecked());
  EXPECT_FALSE(other.OptOpenFileAfterCreating());
  EXPECT_EQ(other.ValFolder(), "/out/%yyyy%");  // patterns are not reset
  EXPECT_EQ(other.ValName(), "line1\nline2");
}

TEST_F(Panel, OnlyOneIsTrueInTheSettings) {
  for (const char* value : {"1", "yes", "true"}) {
    SCOPED_TRACE(value);
    TDocINI ini;
    ini.WriteString("storage", "overwrite_file", value);
    TSaveSettingsContainer p;
    // Starts from the opposite of the expected state, so loading must really change it: "1" begins
    // with false and ends true, "yes" begins with true and ends false.
    p.SetOptOverwriteFile(std::string(value) != "1");
    p.LoadFromINI(ini, "storage");
    EXPECT_EQ(p.OptOverwriteFile(), std::string(value) == "1");
    EXPECT_EQ(p.RadioOverwrite()->isChecked(), std::string(value) == "1");
    EXPECT_EQ(p.ValFolder(), "<keep>");  // missing keys change nothing
  }
}

TEST_F(Panel, HiddenOptionsAreNeitherWrittenReadNorReset) {
  panel.SetShowDeleteOriginalFile(false);
  panel.SetShowOverwriteFile(false);
  panel.SetOptDeleteOriginalFile(true);
  // The default differs from the current true, so a reset that touched the hidden option would
  // turn it off.
  panel.DefaultOptDeleteOriginalFile = false;
  TDocINI ini;
  panel.SaveToConfig(ini, "s");
  std::string value;
  EXPECT_FALSE(ini.TryReadString("s", "delete_original_file", value));
  EXPECT_FALSE(ini.TryReadString("s", "overwrite_file", value));
  EXPECT_TRUE(ini.TryReadString("s", "open_file_after_creating", value));

  ini.WriteString("s", "delete_original_file", "0");
  ini.WriteString("s", "overwrite_file", "1");
  panel.LoadFromINI(ini, "s");
  EXPECT_TRUE(panel.OptDeleteOriginalFile());
  EXPECT_FALSE(panel.OptOverwriteFile());
  panel.ResetToDefaults();
  EXPECT_TRUE(panel.OptDeleteOriginalFile());
  // isVisibleTo tells whether the control would show if the panel did; the panel is not shown in
  // this test, so isVisible would be false in any case.
  EXPECT_FALSE(panel.CheckDeleteOriginalFile()->isVisibleTo(&panel));
  EXPECT_FALSE(panel.RadioOverwrite()->isVisibleTo(&panel));
}

// The path is split at its last slash and the last dot of the name: report.final.md gives
// report.final and md. A path without a folder leaves <keep> in place, and one without an
// extension is refused as a whole, so /data/README does not even change the folder.
TEST_F(Panel, ValuesFromAPath) {
  struct Case {
    const char* path;
    bool result;
    const char* folder;
    const char* name;
    const char* format;
  } cases[] = {
      {"/data/texts/report.csv", true, "/data/texts", "report", "csv"},
      {"/report.csv", true, "/", "report", "csv"},
      {"//report.csv", true, "/", "report", "csv"},
      {"report.final.md", true, "<keep>", "report.final", "md"},
      {"/data/README", false, "<keep>", "%name%-1", "<keep>"},
      {"", false, "<keep>", "%name%-1", "<keep>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TSaveSettingsContainer p;
    EXPECT_EQ(p.SetValuesFromPath(c.path), c.result);
    EXPECT_EQ(p.ValFolder(), c.folder);
    EXPECT_EQ(p.ValName(), c.name);
    EXPECT_EQ(p.ValFormat(), c.format);
    EXPECT_EQ(p.ComboName()->currentText().toStdString(), c.name);
  }
}

TEST_F(Panel, RowsAreIndentedOnTheReadingSide) {
  panel.resize(400, 300);
  panel.show();
  // Runs the pending layout work first, since positions read earlier could still belong to the
  // previous direction.
  const auto check = [&](bool ARightToLeft) {
    QApplication::processEvents();
    QLabel* label = panel.LabelName();
    QComboBox* combo = panel.ComboName();
    QWidget* row = label->parentWidget();
    const int indent = QFontMetrics(panel.font()).horizontalAdvance("wo");
    if (ARightToLeft) {
      EXPECT_GT(label->x(), combo->x());
      EXPECT_EQ(row->width() - (label->x() + label->width()), indent);
    } else {
      EXPECT_LT(label->x(), combo->x());
      EXPECT_EQ(label->x(), indent);
    }
    // The labels are as wide as the widest caption.
    EXPECT_EQ(panel.LabelFolder()->width(), panel.LabelFormat()->width());
  };
  check(false);
  panel.setLayoutDirection(Qt::RightToLeft);
  check(true);
  // The boxes' texts (folders, name patterns) still read left to right.
  for (QComboBox* combo : {panel.ComboFolder(), panel.ComboName(), panel.ComboFormat()})
    EXPECT_EQ(combo->lineEdit()->layoutDirection(), Qt::LeftToRight);
  panel.setLayoutDirection(Qt::LeftToRight);
  check(false);
}
