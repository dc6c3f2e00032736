#include "shell/prog/VRNProgObj.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <csignal>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>
#include <stdexcept>

#include "components/settings/SettingsContainerSpr.h"
#include "components/storage/SaveSettingsContainerSpr.h"
#include "filelist/FileListView.h"
#include "foundation/platform/StopSignals.h"
#include "shell/KOBInfoDialogObj.h"
#include "shell/KOBInstanceManager.h"
#include "shell/batch/BatchRun.h"
#include "shell/run/ConversionRun.h"
#include "shell/prog/Prog.h"
#include "shell/settings/KOBConfig.h"
#include "shell/settings/KOBSettingsObject.h"
#include "tests/common/Acls.h"
#include "tests/common/QtUserSettings.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/LookSwap.h"
#include "tests/common/PassStop.h"
#include "tests/common/TempDir.h"
#include "tests/shell/ShellTestUtil.h"
#include "texts/SprResGlobal.h"
#include "texts/SprResProgram.h"

namespace {

TEST(ProgramObject, BuildDateGivesYearVersionAndShortVersion) {
  const struct {
    const char* Date;
    const char* Year;
    const char* Version;
    const char* YYMMDD;
  } cases[] = {{"2021/11/05", "2021", "21.11.5", "211105"},
               {"05.11.2021", "2021", "21.11.5", "211105"},
               {"2021/1x/05", "2021", "2021/1x/05", "2021/1x/05"},
               {"dev", "", "dev", "dev"},
               {"", "", "", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(CompilationYearOfDate(c.Date), c.Year) << c.Date;
    EXPECT_EQ(VersionOfDate(c.Date), c.Version) << c.Date;
    EXPECT_EQ(VersionAsYYMMDDOfDate(c.Date), c.YYMMDD) << c.Date;
  }
  const std::string today = BuildDateText();
  EXPECT_EQ(today.size(), 10u);
  EXPECT_EQ(VersionAsYYMMDDOfDate(today).size(), 6u) << today;
}

TEST(ProgramObject, StartLanguageIsASubstringMatchOfOfferedCodes) {
  TLanguageSet offered;
  for (TLanguages l : {langEN, langDE, langES, langFR, langPL, langRU, langAR, langZHSIMP}) offered.set(l);
  const struct {
    const char* Value;
    const char* System;
    const char* Fallback;
    TLanguageID Expected;
  } cases[] = {{"fr", "de_DE", "de", kLanguageFrench},   {"da", "de_DE", "de", kLanguageEnglish},
               {"nl", "", "", kLanguageEnglish},         {"it", "", "", kLanguageEnglish},
               {"ja", "", "", kLanguageEnglish},         {"sr", "", "", kLanguageEnglish},
               {"pt", "", "", kLanguageEnglish},         {"", "de_DE", "de", kLanguageGerman},
               {"", "nl_NL", "nl", kLanguageEnglish},    {"", "C", "C", kLanguageEnglish},
               {"zh-CN", "", "", kLanguageSimplifiedChinese}, {"zh_CN", "", "", kLanguageSimplifiedChinese},
               {"ar", "", "", kLanguageArabic},          {"deutsch", "", "", kLanguageGerman},
               {"PL", "", "", kLanguagePolish}};
  for (const auto& c : cases)
    EXPECT_EQ(ChooseLanguageFromCodes(c.Value, c.System, c.Fallback, offered), c.Expected)
        << c.Value << "|" << c.System;
}

TEST(ProgramObject, HelpTextsStoreNumbersAndSkipTexts) {
  TVRNProgObj sp(nullptr, nullptr);
  sp.SetInfoHelpTexts(int64_t{7}, 8.0, std::string("eight"), int64_t{10});
  EXPECT_EQ(sp.InfoValues().HelpTexts, TIntArray({842, 843, 845}));
  EXPECT_FALSE(sp.SetAllowMultipleInstances(false));  // single-instance mode is taken
  EXPECT_FALSE(sp.AllowMultipleInstances());
}

TEST(ProgramObject, StoredWindowPlacementStaysOnTheDesktop) {
  const std::vector<QRect> one = {QRect(0, 0, 1920, 1080)};
  const std::vector<QRect> leftScreen = {QRect(-1920, 0, 1920, 1080), QRect(0, 0, 1920, 1080)};
  const std::vector<QRect> none;
  using P = TWindowPlacement;
  const struct {
    const char* Name;
    TWindowSizeKeys Keys;
    const std::vector<QRect>& Screens;
    P Expected;
  } cases[] = {
      {"inside", {false, "1029", "1869", "800", "600"}, one, {false, 1029, 1869, 800, 600}},
      {"bottom - 50 and right - 50 are ignored", {false, "1030", "1870", "", ""}, one, {}},
      {"negative off the desktop is ignored", {false, "-10", "-1", "", ""}, one, {}},
      {"negative on a left screen is applied", {false, "0", "-1000", "", ""}, leftScreen, {false, 0, -1000, {}, {}}},
      {"left of every screen is ignored", {false, "", "-1921", "", ""}, leftScreen, {}},
      {"maximised ignores the coordinates", {true, "10", "10", "800", "600"}, one, {true, {}, {}, {}, {}}},
      {"huge values are bounded", {false, "2147483647", "", "2147483647", "2147483647"}, one,
       {false, {}, {}, 1920, 1080}},
      {"below the minimum size grows to it", {false, "", "", "100", "-5"}, one, {false, {}, {}, 400, 300}},
      {"the desktop spans both screens", {false, "", "", "3000", ""}, leftScreen, {false, {}, {}, 3000, {}}},
      {"non-integers are skipped", {false, "12.5", "x", "10x", " 5"}, one, {}},
      {"no screen: nothing applied", {false, "1", "1", "800", "600"}, none, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const P got = WindowPlacementFromKeys(c.Keys, c.Screens, QSize(400, 300));
    EXPECT_EQ(got.Maximized, c.Expected.Maximized);
    EXPECT_EQ(got.Top, c.Expected.Top);
    EXPECT_EQ(got.Left, c.Expected.Left);
    EXPECT_EQ(got.Width, c.Expected.Width);
    EXPECT_EQ(got.Height, c.Expected.Height);
  }
}

TEST(ProgramObject, ZipFolderTest) {
  EXPECT_TRUE(IsZipArchiveFolder("/tmp/vantrel.zip/"));
  EXPECT_TRUE(IsZipArchiveFolder("/tmp/V.ZIP/"));
  EXPECT_FALSE(IsZipArchiveFolder("/tmp/vantrel.zip/bin/"));
  EXPECT_FALSE(IsZipArchiveFolder("/opt/vantrel/"));
}

// The command line's way into the window and into a batch run.
class ProcessParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    SprResProgramInit();
    Sp.SetProgFileExtSettings("qvs");
    Sp.SetFileListView(&List);
    Sp.SetSaveSettingsContainer(&Storage);
    Sp.ErrorStream = &Err;
    Sp.OnOpenFiles = [this](TVRNProgObj*, const TStrArray& AFiles, const TStrArray& AFolders) {
      ++Opened;
      Files = AFiles;
      Folders = AFolders;
    };
    Sp.OnBatchProcess = [this](TVRNProgObj*, const TStrArray& AFiles, const TStrArray& AFolders,
                               const TStrArray& AOthers, TKeyValueArrayObj& AKeyValues) {
      ++Batches;
      Files = AFiles;
      Folders = AFolders;
      Others = AOthers;
      KeyValues = AKeyValues;
      if (Throw) throw std::runtime_error("handler broke");
      return 0;
    };
  }
  TempDir Dir;
  TVRNProgObj Sp{nullptr, nullptr};
  TFileListView List;
  TSaveSettingsContainerSpr Storage;
  std::ostringstream Err;
  int Opened = 0, Batches = 0;
  bool Throw = false;
  TStrArray Files, Folders, Others;
  TKeyValueArrayObj KeyValues;
};

TEST_F(ProcessParameters, OutsideBatchModeOnlyPathsReachTheWindow) {
  const std::string file = Dir.File("a.txt", "a");
  const std::string folder = Dir.Folder("sub");
  Sp.ProcessParameters(false, {file, folder + "/", "enc=FOO", "-hide", "nothere", Dir / "s.qvs"});
  EXPECT_EQ(Opened, 1);
  EXPECT_EQ(Files, TStrArray({file}));
  EXPECT_EQ(Folders, TStrArray({folder}));
  EXPECT_EQ(Batches, 0);
  EXPECT_EQ(List.Model()->GetFileCount(), 0);  // the window's handler adds them
  Sp.ProcessParameters(false, {"enc=UTF-8", "-hide"});
  EXPECT_EQ(Opened, 1) << "no paths, no call";
  // A named FIFO or device, and a path the system would not look at, go to
  // the adding, which says why it does not list them; a missing one not.
  const std::string fifo = Dir / "f.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("loop", Dir / "loop");
  Sp.ProcessParameters(false, {file, fifo, "/dev/null", Dir / "loop/x", Dir / "missing.txt"});
  EXPECT_EQ(Opened, 2);
  EXPECT_EQ(Files, TStrArray({file, fifo, "/dev/null", Dir / "loop/x"}));
}

TEST_F(ProcessParameters, BatchModeConfiguresListAndStorageThenRuns) {
  const std::string folder = Dir.Folder("src");
  Dir.File("src/a=b.txt", "a");
  Dir.File("src/other.txt", "o");
  Sp.ProcessParameters(true, {"-batch", folder + "/", "filter-name=a=b", "save-folder="});
  EXPECT_EQ(KeyValues.GetValue("filter-name", "?"), "a=b");  // split at the first "="
  EXPECT_EQ(KeyValues.GetValue("save-folder", "?"), "");
  EXPECT_EQ(Batches, 1);
  EXPECT_EQ(Sp.BatchExitStatus, 0);
  EXPECT_EQ(Folders, TStrArray({folder}));  // trailing "/" dropped
  EXPECT_EQ(Storage.ValFolder(), "<keep>");
  EXPECT_EQ(List.Model()->FileNameFilter.FilterStr, "a=b");
  EXPECT_EQ(List.Model()->GetFileCount(), 1);
  EXPECT_EQ(Sp.BatchParameters().GetValue("filter-name", "?"), "") << "the defaults are never changed by a run";
}

TEST_F(ProcessParameters, RefusedBatchAndFailingHandlerSetTheExitStatus) {
  Sp.ProcessParameters(true, {"-batch", "filter-name=a(", "filter-name-regex=1"});
  EXPECT_EQ(Sp.BatchExitStatus, 2);
  EXPECT_EQ(Batches, 0);
  EXPECT_NE(Err.str().find("a("), std::string::npos) << Err.str();
  Err.str("");
  Sp.ProcessParameters(true, {"-batch", "colour=red"});
  EXPECT_EQ(Sp.BatchExitStatus, 2);
  EXPECT_NE(Err.str().find("colour"), std::string::npos) << Err.str();
  Err.str("");
  Throw = true;
  Sp.ProcessParameters(true, {"-batch", Dir.File("a.txt", "a")});
  EXPECT_EQ(Sp.BatchExitStatus, 1);
  EXPECT_NE(Err.str().find("handler broke"), std::string::npos) << Err.str();
}

TEST(BatchExit, UnreadEntriesAndFailedFilesGiveOneWithALineEach) {
  TFileListModel list;
  TConversionReport report;
  std::ostringstream err;
  EXPECT_EQ(BatchExitStatus(report, list, err), 0);  // an empty list
  report.Results.push_back({0, "/src/a.txt", "/out/a.txt", fpsModified, "", "", "", "", {}, ""});
  EXPECT_EQ(BatchExitStatus(report, list, err), 0);
  EXPECT_EQ(err.str(), "");
  list.SkippedPaths = {{"/src/locked", "Permission denied"}};
  EXPECT_EQ(BatchExitStatus(report, list, err), 1);
  EXPECT_EQ(err.str(), "/src/locked: could not be read (Permission denied)\n");
  list.SkippedPaths.clear();
  err.str("");
  report.Results.push_back({1, "/src/b.txt", "/out/b.txt", fpsError, "boom", "", "", "", {}, ""});
  EXPECT_EQ(BatchExitStatus(report, list, err), 1);
  EXPECT_EQ(err.str(), "/src/b.txt: " + list.GetStatusText(fpsError) + " (boom)\n");
  // A stop signal gives the shell's status for it, failures still listed.
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}}) {
    report.StopSignal = signal;
    EXPECT_EQ(BatchExitStatus(report, list, err), status);
  }
}

// A folder not searched because of a link the link rule refused is named
// with that link and the part of the rule that refused it.
TEST(BatchExit, AFolderNotSearchedForARefusedLinkSaysWhichPartOfTheRuleRefusedIt) {
  TFileListModel list;
  list.RefusedFolders = {{"/src/d", {"/src/d", TSafeWriteRefusal::LinkOwner}},
                         {"/tmp/s/d", {"/tmp/s", TSafeWriteRefusal::LinkInSharedFolder}}};
  std::ostringstream err;
  EXPECT_EQ(BatchExitStatus(TConversionReport{}, list, err), 1);
  EXPECT_EQ(err.str(),
            "/src/d: not searched: /src/d is a symbolic link of another user than the owner of what it leads to; the "
            "link was not followed\n"
            "/tmp/s/d: not searched: /tmp/s is a symbolic link of another user than the folder's owner, in a shared "
            "folder with the sticky bit; the link was not followed\n");
}

// A folder the search could not read is named with what the failing call
// said then, not looked up again by opening its path: by now another user
// may have put a link there, and that open would open what lies behind it
// (and, succeeding, leave the line without a reason).
TEST(BatchExit, AnUnreadFolderIsNamedWithTheReasonItFailedForAndNotOpenedAgain) {
  TForeignLinkTree tree(1);
  if (!tree.Given) GTEST_SKIP() << "only root can give a link to another user";
  const std::string link = tree.dir / "share/L";
  TFileListModel list;
  list.SkippedPaths = {{link + "/", "Permission denied"}};
  TSystemOpens opens(tree.dir / "target");
  std::ostringstream err;
  EXPECT_EQ(BatchExitStatus(TConversionReport{}, list, err), 1);
  EXPECT_EQ(err.str(), link + "/: could not be read (Permission denied)\n");
  EXPECT_EQ(opens.Count(), 0);
}

TEST(BatchExit, AFileNameCannotForgeALineAndTheReasonFollowsTheStatus) {
  TFileListModel list;
  TConversionReport report;
  std::ostringstream err;
  // A name that, written as it is, would add a line about another file.
  const std::string forged = "/src/x\n/src/other.txt: Error - Saving Failed\t\x1b[0m\\n.txt";
  report.Results.push_back({0, forged, "/out/x.txt", fpsProcessingFailed, "", "not a text file", "", "", {}, ""});
  list.SkippedPaths = {{"/src/bad\rname", "No such file or directory"}};
  EXPECT_EQ(BatchExitStatus(report, list, err), 1);
  EXPECT_EQ(err.str(), "/src/bad\\rname: could not be read (No such file or directory)\n"
                       "/src/x\\n/src/other.txt: Error - Saving Failed\\t\\x1b[0m\\\\n.txt: " +
                           list.GetStatusText(fpsProcessingFailed) + " (not a text file)\n");
  // What could break or reorder a line is escaped; other text stays.
  const std::pair<std::string, std::string> escapes[] = {
      {"plain/\xC3\xA4.txt", "plain/\xC3\xA4.txt"},  // UTF-8 stays as it is
      {"a\x7F" "b", "a\\x7fb"},
      {"a\xC2\x85" "b\xC2\x9B" "c", "a\\u0085b\\u009bc"},  // C1 controls: NEL, CSI
      {"a\xC2\xA0" "b", "a\xC2\xA0" "b"},                     // no-break space is text
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\\u2028b\\u2029"},  // line and paragraph separators
      {"evil\xE2\x80\xAEtxt.exe", "evil\\u202etxt.exe"},    // right-to-left override
      {"\xE2\x80\xAA\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA9", "\\u202a\\u202d\\u2066\\u2069"},
      {"raw\x9B" "1m\xE9", "raw\\x9b1m\xE9"},  // a byte of no character that 8-bit text reads as CSI
      {"cut\xE2\x80", "cut\xE2\\x80"},
  };
  for (const auto& [text, escaped] : escapes) EXPECT_EQ(EscapedForLine(text), escaped) << text;
}

// The start-up of the composed program, as main runs it.
class ProgramStart : public ::testing::Test {
 protected:
  void SetUp() override {
    SprResProgramInit();
    Prog = std::make_unique<Tprog>();
    Prog->SP()->SystemLanguageName = "en_US";
    Prog->SP()->SystemLanguageFallback = "en";
    Prog->SP()->ErrorStream = &Err;
    Prog->SP()->ShowWarning = [this](const std::string& ACaption, const std::string& AText) {
      Warnings.push_back(ACaption + "|" + AText);
    };
  }
  void TearDown() override {
    SprResLoadLanguage(kLanguageEnglish);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  }
  // Batch mode over AParameters in a program of its own, with AWorkers
  // workers and AAfterMake called right after each folder the run makes.
  void RunBatchWithAfterMake(int AWorkers, void (*AAfterMake)(int), std::vector<std::string> AParameters) {
    SetConversionWorkersForTests(AWorkers);
    SafeFileAfterMakeForTests(AAfterMake);
    SetUp();
    Err.str("");
    Prog->SP()->AppDir = "/opt/vantrel.zip/";  // no message box in batch mode
    Prog->SP()->Parameters = std::move(AParameters);
    EXPECT_FALSE(Prog->Init());
    SafeFileAfterMakeForTests(nullptr);
    SetConversionWorkersForTests(-1);
  }
  PrivateConfigHome Config;
  TempDir Dir;
  std::unique_ptr<Tprog> Prog;
  std::ostringstream Err;
  std::vector<std::string> Warnings;
};

TEST_F(ProgramStart, WindowStartHandsValuesOnAndBuildsThePanels) {
  TVRNProgObj* sp = Prog->SP();
  const std::string file = Dir.File("a.txt", "a\n");
  sp->Parameters = {file, "enc=UTF-8"};
  ASSERT_TRUE(Prog->Init());
  EXPECT_TRUE(sp->ShowMainWindow);
  EXPECT_FALSE(sp->BatchMode);
  EXPECT_EQ(Prog->windowTitle().toStdString(), "Vantrel");
  EXPECT_EQ(Prog->FileList()->Model()->GetFileCount(), 1);
  EXPECT_TRUE(Warnings.empty());
  TSettingsObj* so = sp->Settings();
  EXPECT_EQ(so->ProgName, "Vantrel");
  EXPECT_EQ(so->StartFileName(), "start.qvs");
  EXPECT_EQ(so->ProgVersionAsYYMMDD, sp->ProgVersionAsYYMMDD());
  EXPECT_TRUE(so->EnableBatchProcessor);
  // Registrations in the order the settings files list them.
  ASSERT_EQ(so->SavedControls().size(), 4u);
  EXPECT_EQ(so->SavedControls()[0].Kind, skStorageContainer);
  EXPECT_EQ(so->SavedControls()[1].Kind, skSettingsContainer);
  EXPECT_EQ(so->SavedControls()[2].Section, "filelist");
  EXPECT_EQ(so->SavedControls()[3].Key, "state_storage");
  ASSERT_EQ(so->GetCustomTabCount(), 1);
  EXPECT_EQ(so->Controls().size(), 3u);
  EXPECT_EQ(so->Controls()[2].LinkedObject, Prog->FileList());
  EXPECT_NE(Prog->Options()->Control(1)->Control, nullptr) << "the panel's controls were built";
  EXPECT_EQ(Prog->Options()->URLAppendixForURLPart, "quorvane.example");
  EXPECT_EQ(sp->InfoValues().HelpTexts, TIntArray({842, 843, 844, 845}));
  EXPECT_EQ(sp->BatchParameters().GetValue("filter-onlytextfiles", "?"), "1");
  EXPECT_EQ(sp->BatchParameters().GetValue("lb-read", "?"), "auto");
}

// Every menu that the menu bar opens, sub-menus included.
std::vector<QMenu*> MenusOfTheBar(QMainWindow* AWindow) {
  std::vector<QMenu*> menus;
  const QList<QAction*> bar = AWindow->menuBar()->actions();
  std::vector<QAction*> pending(bar.begin(), bar.end());
  while (!pending.empty()) {
    QAction* a = pending.back();
    pending.pop_back();
    if (QMenu* m = a->menu()) {
      menus.push_back(m);
      for (QAction* sub : m->actions()) pending.push_back(sub);
    }
  }
  return menus;
}

// What the window's command line left out is said once the window is
// there, not before it is built and shown.
TEST_F(ProgramStart, WhatTheCommandLineLeftOutIsSaidOnceTheWindowIsThere) {
  const std::string file = Dir.File("a.txt", "a\n");
  const std::string fifo = Dir / "f.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> shown;
  Prog->FileList()->ShowMessage = [&shown](const std::string& ACaption, const std::string& AText) {
    shown.push_back(ACaption + "|" + AText);
  };
  Prog->SP()->Parameters = {file, fifo};
  ASSERT_TRUE(Prog->Init());
  EXPECT_EQ(Prog->FileList()->Model()->GetFileCount(), 1);
  EXPECT_EQ(shown, std::vector<std::string>{});
  QCoreApplication::processEvents();
  EXPECT_EQ(shown, std::vector<std::string>{"Error|These entries were not added to the list:\r\n\xE2\x81\xA6" + fifo +
                                            "\xE2\x81\xA9: \xE2\x81\xA8not a regular file but a FIFO\xE2\x81\xA9"});
}

TEST_F(ProgramStart, LanguageFileDecidesAndArabicMirrorsTheWindowAndItsMenus) {
  ASSERT_TRUE(SaveTextToConfigDir("Vantrel", "lang.cfg", "lang=ar\r\n"));
  ASSERT_TRUE(Prog->Init());
  EXPECT_EQ(Prog->SP()->Language(), kLanguageArabic);
  EXPECT_EQ(Prog->layoutDirection(), Qt::RightToLeft);
  const std::vector<QMenu*> menus = MenusOfTheBar(Prog.get());
  ASSERT_EQ(menus.size(), 3u);  // file, settings, info
  for (QMenu* m : menus) EXPECT_EQ(m->layoutDirection(), Qt::RightToLeft) << m->title().toStdString();
  EXPECT_EQ(Prog->Options()->Language(), kLanguageArabic);
  EXPECT_EQ(Prog->ConvertButton()->text().toStdString(), SprResText(184));
  // A language chosen in the settings reaches the window's captions.
  TSettingsObj* so = Prog->SP()->Settings();
  so->SetLanguage(kLanguageGerman);
  so->OnLanguageChange(so, kLanguageGerman);
  EXPECT_EQ(Prog->SP()->Language(), kLanguageGerman);
  EXPECT_EQ(Prog->layoutDirection(), Qt::LeftToRight);
  for (QMenu* m : MenusOfTheBar(Prog.get()))
    EXPECT_EQ(m->layoutDirection(), Qt::LeftToRight) << m->title().toStdString();
  EXPECT_EQ(Prog->ConvertButton()->text().toStdString(), SprResText(184));
  EXPECT_NE(SprResText(184), "Convert and Save");
}

TEST_F(ProgramStart, BatchStartConvertsAndEndsWithoutTheWindow) {
  const std::string a = Dir.File("a.txt", "one\r\n");
  const std::string out = Dir.Folder("out");
  Prog->SP()->AppDir = "/opt/vantrel.zip/";  // no message box in batch mode
  Prog->SP()->Parameters = {"-batch", a, "lb=LF", "save-folder=" + out};
  EXPECT_FALSE(Prog->Init());
  EXPECT_FALSE(Prog->SP()->ShowMainWindow);
  EXPECT_EQ(Prog->SP()->BatchExitStatus, 0) << Err.str();
  EXPECT_EQ(ReadBytes(out + "/a.txt"), "one\n");
  EXPECT_EQ(ReadBytes(a), "one\r\n");
  EXPECT_TRUE(Warnings.empty());
}

// A batch run with "delfile" whose copy another program displaced after the
// save's look, before its source was deleted, says so in the line of a copy
// displaced before that look, exits 1 and deletes nothing.
TEST_F(ProgramStart, ACopyDisplacedBeforeItsSourceIsDeletedGetsItsLineAndExitOne) {
  const std::string a = Dir.File("src/a.txt", "one\r\n");
  const std::string out = Dir.Folder("out");
  Prog->SP()->AppDir = "/opt/vantrel.zip/";  // no message box in batch mode
  Prog->SP()->Parameters = {"-batch", Dir / "src", "lb=LF", "save-folder=" + out, "delfile=1"};
  ConversionRunBeforeTargetLookForTests(&PutTheirsAtTheCopy);
  EXPECT_FALSE(Prog->Init());
  ConversionRunBeforeTargetLookForTests(nullptr);
  EXPECT_EQ(Prog->SP()->BatchExitStatus, 1);
  EXPECT_EQ(Err.str(), a + ": Error - Saving Failed (not converted: another file was put at the name of the target " +
                           out + "/a.txt while it was being saved)\n");
  EXPECT_EQ(ReadBytes(a), "one\r\n");
  EXPECT_EQ(ReadBytes(out + "/a.txt"), "theirs");
}

// Another member of a group folder the run saves into, watching it, puts a
// folder of theirs open to all (or their link to one) at the name of a
// folder the run made (a folder below, or the save folder the run made), as
// soon as it is made or once the run is inside it. None of the later files
// goes into theirs: each fails with the folder's line, exit status 1, and
// `delfile` deletes no source. With workers and without.
namespace {
std::string gSwapAt, gSwapWhenMade, gTheirs;
bool gSwapForTheirLink = false;
// Folders are made on the calling thread, by the preparation of targets.
void TheirsWhenMade(int AFd) {
  struct stat st;
  if (::fstat(AFd, &st) != 0 || !S_ISDIR(st.st_mode)) return;
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(AFd)).c_str(), buf, sizeof buf);
  if (n <= 0 || gSwapAt.empty() || !std::string(buf, static_cast<size_t>(n)).starts_with(gSwapWhenMade)) return;
  std::filesystem::rename(gSwapAt, gSwapAt + ".moved");
  if (gSwapForTheirLink) {
    (void)MakeForeignLink(gTheirs, gSwapAt);
  } else {
    for (const std::string below : {"", "/sub", "/x0", "/x1", "/x2", "/sub/x0", "/sub/x1", "/sub/x2"}) {
      std::filesystem::create_directory(gSwapAt + below);
      (void)!::chown((gSwapAt + below).c_str(), kOtherUser, kOtherUser);
    }
  }
  gSwapAt.clear();
}
}  // namespace

TEST_F(ProgramStart, AFolderTheRunMadeAndAnotherMemberPutAtItsNameGetsNoneOfTheLaterFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  const struct {
    const char* what;
    bool link, namedMade, atMaking;
  } cases[] = {
      {"their folder at a subfolder made, once inside it", false, false, false},
      {"their folder at a subfolder made, as soon as made", false, false, true},
      {"their link at a subfolder made, once inside it", true, false, false},
      {"their link at a subfolder made, as soon as made", true, false, true},
      {"their folder at the save folder made, once inside it", false, true, false},
      {"their folder at the save folder made, as soon as made", false, true, true},
      {"their link at the save folder made, once inside it", true, true, false},
      {"their link at the save folder made, as soon as made", true, true, true},
  };
  for (const int workers : {0, 4}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (workers ? ", workers" : ", no workers"));
      TempDir dir;
      std::vector<std::string> sources;
      for (const std::string x : {"x0", "x1", "x2"}) {
        sources.push_back(dir.File("src/sub/" + x + "/f.txt", x + "\r\n"));
        ASSERT_EQ(::chmod(sources.back().c_str(), 0600), 0);
        ASSERT_EQ(::chmod((dir / "src/sub/" + x).c_str(), 0700), 0);
      }
      const std::string group = dir.Folder("group"), theirs = dir.Folder("theirs");
      ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
      for (const std::string x : {"", "/x0", "/x1", "/x2", "/sub", "/sub/x0", "/sub/x1", "/sub/x2"}) {
        std::filesystem::create_directories(theirs + x);
        ASSERT_EQ(::chown((theirs + x).c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(::chmod((theirs + x).c_str(), 0777), 0);
      }
      const std::string save = c.namedMade ? group + "/out" : group;
      const std::string swapAt = c.namedMade ? save : group + "/sub";
      gSwapAt = swapAt;
      // The folder itself, or the first file's folder below it, whichever
      // the search gave first.
      gSwapWhenMade = c.atMaking ? swapAt : save + "/sub/x";
      gTheirs = c.namedMade ? theirs : theirs + "/sub";
      gSwapForTheirLink = c.link;
      RunBatchWithAfterMake(workers, &TheirsWhenMade,
                            {"-batch", dir / "src", "lb=LF", "save-folder=" + save, "keep-subdirs=1", "delfile=1"});
      EXPECT_TRUE(gSwapAt.empty()) << "not swapped";
      EXPECT_EQ(Prog->SP()->BatchExitStatus, 1);
      const std::string err = Err.str();
      // The folder swapped, or one below it: put in place of the run's, or
      // moved away from under a file's write.
      for (const std::string& source : sources) {
        const size_t line = err.find(source + ": Error - Saving Failed (not converted: ");
        ASSERT_NE(line, std::string::npos) << err;
        const std::string said = err.substr(line, err.find('\n', line) - line);
        EXPECT_TRUE(said.find("another folder was put at the name of the folder " + swapAt) != std::string::npos ||
                    said.find("the folder " + swapAt) != std::string::npos)
            << said;
        EXPECT_TRUE(std::filesystem::exists(source));
      }
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
      for (const std::string x : {"/x0", "/x1", "/x2", "/sub/x0", "/sub/x1", "/sub/x2"}) {
        EXPECT_TRUE(std::filesystem::is_empty(theirs + x)) << x;
        if (!c.link) {
          EXPECT_TRUE(std::filesystem::is_empty(swapAt + x)) << x;
        }
      }
    }
  }
}

// Another member of a group folder the run saves into, watching it, moves
// away the folder the run made for a source's subfolder as soon as it is
// made, and renames to its name a folder of the user's own that the user
// once shared with that member and closed again (its ACL still names them,
// its mask closed). The bits the run gives its copy of a subfolder open to
// the user's own group would open that entry again: none of the files goes
// there. Each fails with the folder's line, exit status 1, `delfile`
// deletes no source, and the folder keeps its bits and its ACL. With
// workers and without.
namespace {
std::string gOnceSharedAt, gOnceShared;
void OnceSharedWhenMade(int AFd) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(AFd)).c_str(), buf, sizeof buf);
  if (n <= 0 || gOnceSharedAt.empty() || std::string(buf, static_cast<size_t>(n)) != gOnceSharedAt) return;
  std::filesystem::rename(gOnceSharedAt, gOnceSharedAt + ".moved");
  std::filesystem::rename(gOnceShared, gOnceSharedAt);
  gOnceSharedAt.clear();
}
}  // namespace

TEST_F(ProgramStart, AFolderOnceSharedWithAnotherMemberPutAtTheNameOfOneTheRunMadeGetsNoneOfTheFiles) {
  const std::string closed = AclValue({{1, 7}, {2, 7, kOtherUser}, {4, 5}, {16, 0}, {32, 0}});
  if (!SetAttribute(Dir.File("probe", ""), kAclAccess, closed)) GTEST_SKIP() << "the file system keeps no ACL";
  const mode_t oldUmask = ::umask(022);
  for (const int workers : {0, 4}) {
    SCOPED_TRACE(workers ? "workers" : "no workers");
    TempDir dir;
    const std::string source = dir.File("src/sub/f.txt", "secret\r\n");
    ASSERT_EQ(::chmod(source.c_str(), 0644), 0);
    ASSERT_EQ(::chmod((dir / "src/sub").c_str(), 0770), 0);
    ASSERT_EQ(::chmod((dir / "src").c_str(), 0700), 0);
    const std::string group = dir.Folder("group"), shared = dir.Folder("group/old"), made = group + "/sub";
    ASSERT_EQ(::chmod(group.c_str(), 0775), 0);
    ASSERT_TRUE(SetAttribute(shared, kAclAccess, closed));
    gOnceSharedAt = made;
    gOnceShared = shared;
    RunBatchWithAfterMake(workers, &OnceSharedWhenMade,
                          {"-batch", dir / "src", "lb=LF", "save-folder=" + group, "keep-subdirs=1", "delfile=1"});
    EXPECT_TRUE(gOnceSharedAt.empty()) << "not swapped";
    EXPECT_EQ(Prog->SP()->BatchExitStatus, 1);
    EXPECT_EQ(Err.str(), source + ": Error - Saving Failed (not converted: another folder was put at the name of the "
                                  "folder " + made + " while it was being saved; nothing was saved into it)\n");
    EXPECT_EQ(ReadBytes(source), "secret\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(made));
    struct stat st {};
    EXPECT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << std::oct << (st.st_mode & 07777);
    EXPECT_EQ(Attribute(made, kAclAccess), closed);
  }
  ::umask(oldUmask);
}

// A folder the run prepared (made as a copy of a source's private folder)
// that another member of the group folder moves away while the run writes
// into it: the file being written lands in the folder moved, not at its
// name, and does not count; the next file's folder is not made again with
// plain bits (the group could read what lands there). Both fail with the
// folder's line, exit status 1, no source deleted, nothing at its name. So
// too where the folder is removed (it holds nothing yet: the file being
// written has no name there): the calls that fail in it say the folder,
// not the system's "No such file or directory".
namespace {
std::string gMoveWhenWriting, gMoveTo;
std::atomic<bool> gMoveArmed{false};
// On the thread of the first write made (a worker's, with workers); moved
// to gMoveTo, or removed where that is empty.
void MoveWhenWriting(int AFd) {
  struct stat st;
  if (::fstat(AFd, &st) != 0 || !S_ISREG(st.st_mode) || !gMoveArmed.exchange(false)) return;
  if (gMoveTo.empty() ? ::rmdir(gMoveWhenWriting.c_str()) != 0
                      : ::rename(gMoveWhenWriting.c_str(), gMoveTo.c_str()) != 0)
    ADD_FAILURE() << "not moved";
}
}  // namespace

TEST_F(ProgramStart, APreparedFolderMovedAwayDuringTheRunIsNotMadeAgainAndItsFilesFail) {
  for (const int workers : {0, 4}) {
    for (const bool delfile : {false, true}) {
      for (const bool removed : {false, true}) {
        SCOPED_TRACE(std::string(workers ? "workers" : "no workers") + (delfile ? ", delfile" : "") +
                     (removed ? ", removed" : ", moved away"));
        TempDir dir;
        const std::string f1 = dir.File("src/private/f1.txt", "one\r\n");
        const std::string f2 = dir.File("src/private/f2.txt", "two\r\n");
        ASSERT_EQ(::chmod((dir / "src/private").c_str(), 0700), 0);
        const std::string group = dir.Folder("group"), folder = group + "/private";
        ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
        gMoveWhenWriting = folder;
        gMoveTo = removed ? std::string() : dir / "moved";
        gMoveArmed = true;
        RunBatchWithAfterMake(workers, &MoveWhenWriting,
                              {"-batch", dir / "src", "lb=LF", "save-folder=" + group, "keep-subdirs=1",
                               delfile ? "delfile=1" : "delfile=0"});
        EXPECT_FALSE(gMoveArmed);
        EXPECT_EQ(Prog->SP()->BatchExitStatus, 1);
        const std::string why = ": Error - Saving Failed (not converted: the folder " + folder +
                                " was moved away or replaced while it was being saved; the file was "
                                "not saved at its name)\n";
        EXPECT_EQ(Err.str(), f1 + why + f2 + why);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder)));
        EXPECT_EQ(ReadBytes(f1), "one\r\n");
        EXPECT_EQ(ReadBytes(f2), "two\r\n");
      }
    }
  }
}

// A stop signal at any pass of a long file's conversion in memory or write
// says the same every time: no line for that file (it is dropped as one
// never begun and left as it was, with no temporary file beside it), and
// the exit status of the signal. The file after it is not converted.
TEST_F(ProgramStart, AStopSignalDuringABatchConversionLeavesTheFileAsItWasWithoutALine) {
  const std::pair<TMorphexPass, int> cases[] = {
      {TMorphexPass::Load, SIGTERM},       {TMorphexPass::BinaryTest, SIGHUP}, {TMorphexPass::LineBreaks, SIGTERM},
      {TMorphexPass::LineBreaks, SIGINT}, {TMorphexPass::Write, SIGTERM},
  };
  const std::string text = LongText(size_t{10} << 20, "\n");
  int row = 0;
  for (const auto& [pass, signal] : cases) {
    SCOPED_TRACE(row);
    const std::string name = "src" + std::to_string(row++);
    const std::string src = Dir.Folder(name), big = Dir.File(name + "/big.txt", text);
    const std::string c = Dir.File(name + "/c.txt", "c\n");
    Tprog prog;
    prog.SP()->SystemLanguageName = "en_US";
    prog.SP()->SystemLanguageFallback = "en";
    std::ostringstream err;
    prog.SP()->ErrorStream = &err;
    prog.SP()->AppDir = "/opt/vantrel.zip/";  // no message box in batch mode
    prog.SP()->Parameters = {"-batch", big, c, "lb=CRLF"};
    // A signal ignored where the tests were started (a shell's background
    // job ignores SIGINT) is not caught by a run: here it is, as where a
    // user starts the program.
    struct sigaction started {};
    ASSERT_EQ(::sigaction(signal, nullptr, &started), 0);
    const bool ignored = (started.sa_flags & SA_SIGINFO) == 0 && started.sa_handler == SIG_IGN;
    if (ignored) std::signal(signal, SIG_DFL);
    {
      const TPassStop stop(pass, [sent = signal] { ::raise(sent); }, false);
      EXPECT_FALSE(prog.Init());
      EXPECT_TRUE(stop.Acted());
      EXPECT_EQ(stop.LaterNotes(), 0) << "converted on";
    }
    if (ignored) ::sigaction(signal, &started, nullptr);
    EXPECT_EQ(prog.SP()->BatchExitStatus, ExitStatusForStopSignal(signal));
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(ReadBytes(big) == text) << "the file stopped was changed";
    EXPECT_EQ(ReadBytes(c), "c\n");
    EXPECT_EQ(EntriesIn(src), 2u) << "a temporary file was left";
  }
}

// A folder swapped during a batch search, between the search's look at its
// entry and the open that reads it, ends with a line and exit status 1,
// never silently: another user's link there now fails to load, its line
// naming the link, and nothing behind it is opened; the user's own link
// there (links to folders are never entered) could not be read, with the
// open's reason. The other folder's files are converted.
TEST_F(ProgramStart, AFolderSwappedDuringABatchSearchEndsWithALineAndExitOne) {
  const std::string why =
      " is a symbolic link of another user than the owner of what it leads to; the link was not followed)\n";
  for (const bool foreign : {false, true}) {
    if (foreign && ::geteuid() != 0) continue;  // needs root to make a link of another user
    SCOPED_TRACE(foreign ? "another user's link" : "the user's own link");
    TempDir dir;
    for (int i = 0; i < 5; ++i) dir.File("src/a/" + std::to_string(i) + ".txt", "a\r\n");
    for (int i = 0; i < 40; ++i) dir.File("src/d/" + std::to_string(i) + ".txt", "d\r\n");
    const std::string d = dir / "src/d";
    TWatchedOpens opens({d + "/", dir / "private/"});
    TLookSwap swap(d + "/", [&] {
      std::filesystem::rename(d, dir / "private");
      if (foreign) {
        ASSERT_TRUE(MakeForeignLink(dir / "private", d));
      } else {
        std::filesystem::create_directory_symlink(dir / "private", d);
      }
    });
    SetUp();  // a program of its own for each run
    Err.str("");
    Prog->SP()->Parameters = {"-batch", dir / "src", "save-folder=" + (dir / "out"), "keep-subdirs=1", "enc=UTF-8"};
    EXPECT_FALSE(Prog->Init());
    ASSERT_TRUE(swap.Swapped());
    EXPECT_EQ(Prog->SP()->BatchExitStatus, 1);
    EXPECT_EQ(Err.str(), foreign ? d + ": Error - Loading Failed (not converted: " + d + why
                                 : d + "/: could not be read (Too many levels of symbolic links)\n");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadBytes(dir / ("out/a/" + std::to_string(i) + ".txt")), "a\r\n");
    EXPECT_EQ(EntriesIn(dir / "out"), 1u);
    EXPECT_EQ(opens.Count(), 0);
  }
}

TEST_F(ProgramStart, ProgramInsideAnArchiveIsWarnedAbout) {
  Prog->SP()->AppDir = "/tmp/vantrel.zip/";
  ASSERT_TRUE(Prog->Init());
  ASSERT_EQ(Warnings.size(), 1u);
  EXPECT_EQ(Warnings[0], SprResText(3) + "|" + SprResText(752));
}

TEST_F(ProgramStart, ShowAndCloseRunThroughTheProgramHooks) {
  ASSERT_TRUE(Prog->Init());
  Prog->FileList()->setFocus();
  Prog->show();
  EXPECT_EQ(Prog->focusWidget(), Prog->ConvertButton());  // the form's own show handler ran
  EXPECT_TRUE(Prog->close());
}

TEST_F(ProgramStart, BatchSwitchWithoutTheBatchProcessorOpensTheWindow) {
  Prog->SP()->EnableBatchProcessor = false;
  const std::string a = Dir.File("a.txt", "x");
  Prog->SP()->Parameters = {"-batch", a};
  ASSERT_TRUE(Prog->Init());
  EXPECT_FALSE(Prog->SP()->BatchMode);
  EXPECT_EQ(Prog->FileList()->Model()->GetFileCount(), 1);
}

TEST_F(ProgramStart, SingleInstanceModeServesLaterStartsAndLetsBatchRunsAlone) {
  const std::string runtime = Dir.Folder("run");
  ::chmod(runtime.c_str(), 0700);
  TVRNProgObj* sp = Prog->SP();
  sp->SetAllowMultipleInstances(false);
  sp->InstanceRuntimeFolder = runtime;
  std::vector<std::string> got;
  sp->OnNewInstance = [&](TVRNProgObj*, const TStrArray& AParams, bool ABatch) {
    got.push_back((ABatch ? "batch:" : "window:") + AParams.at(0));
  };
  ASSERT_TRUE(Prog->Init());
  EXPECT_FALSE(Prog->isVisible());
  // A later start, as a second process would make it.
  TInstanceManager later(sp->ProgID, nullptr, runtime);
  later.EnableNewInstanceNotifyProc = true;
  later.SetFirstInstanceToForeground = false;
  // Past anything the first instance takes to answer, however busy the machine.
  later.ConnectRetryMs = 60000;
  later.AnswerTimeoutMs = 60000;
  auto handed = std::async(std::launch::async, [&] { return later.CheckOtherInstance({"-batch", "f"}); });
  while (handed.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QCoreApplication::processEvents();
  EXPECT_TRUE(handed.get());
  EXPECT_EQ(got, (std::vector<std::string>{"batch:-batch"}));
  handed = std::async(std::launch::async, [&] { return later.CheckOtherInstance({}); });
  while (handed.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QCoreApplication::processEvents();
  EXPECT_TRUE(handed.get());
  EXPECT_TRUE(Prog->isVisible()) << "the notification shows the hidden window";

  // A batch start runs by itself even while an instance runs.
  Tprog batch;
  batch.SP()->SetAllowMultipleInstances(false);
  batch.SP()->InstanceRuntimeFolder = runtime;
  batch.SP()->ErrorStream = &Err;
  const std::string a = Dir.File("a.txt", "one\r\n");
  batch.SP()->Parameters = {"-batch", a, "lb=LF", "save-folder=" + Dir.Folder("out")};
  EXPECT_FALSE(batch.Init());
  EXPECT_FALSE(batch.SP()->InstanceWillBeClosed);
  EXPECT_EQ(ReadBytes(Dir / "out/a.txt"), "one\n") << Err.str();
  Prog->hide();
}

// A tray that records what the program object asks of it.
class FakeTray : public TTrayIcon {
 public:
  void SetVisible(bool AValue) override { Visible = AValue; }
  bool IsVisible() const override { return Visible; }
  void SetTexts(const std::string& AHint, const std::string& AShow, const std::string& AExit) override {
    Texts = AHint + "|" + AShow + "|" + AExit;
  }
  bool Visible = false;
  std::string Texts;
};

TEST_F(ProgramStart, TraySwitchesTakeEffectOnlyWhereATrayExists) {
  const struct {
    bool MinimizeToTray, CloseToTray, Available;
    bool Created, MinimizeHides, CloseHides;
  } cases[] = {
      {true, false, true, true, true, false},   {false, true, true, true, false, true},
      {true, true, true, true, true, true},     {true, true, false, false, false, false},
      {false, false, true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.MinimizeToTray << c.CloseToTray << c.Available);
    SetUp();
    TVRNProgObj* sp = Prog->SP();
    sp->TrayMinimizeToTrayIcon = c.MinimizeToTray;
    sp->TrayCloseToTrayIcon = c.CloseToTray;
    sp->TrayIcons = {[&] { return c.Available; }, [] { return std::make_unique<FakeTray>(); }};
    ASSERT_TRUE(Prog->Init());
    auto* tray = static_cast<FakeTray*>(sp->TrayIcon());
    ASSERT_EQ(tray != nullptr, c.Created);
    if (tray) {
      EXPECT_FALSE(tray->Visible);
      EXPECT_EQ(tray->Texts, "Vantrel|" + SprResText(189) + "|" + SprResText(191));
    }
    Prog->show();
    Prog->setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(Prog->isVisible(), !c.MinimizeHides);
    if (tray) {
      EXPECT_EQ(tray->Visible, c.MinimizeHides);
      tray->OnRestore();
      EXPECT_TRUE(Prog->isVisible());
      EXPECT_FALSE(Prog->isMinimized());
      EXPECT_FALSE(tray->Visible);
    }
    Prog->showNormal();
    EXPECT_EQ(Prog->close(), !c.CloseHides);
    EXPECT_FALSE(Prog->isVisible());
    if (tray) {
      EXPECT_EQ(tray->Visible, c.CloseHides);
      // "exit" always ends, even where closing hides.
      tray->OnRestore();
      tray->OnExit();
      EXPECT_FALSE(Prog->isVisible());
    }
    QApplication::setQuitOnLastWindowClosed(true);
  }
}

TEST_F(ProgramStart, TrayParameterShowsTheWindowWithoutATray) {
  for (bool available : {true, false}) {
    SetUp();
    Prog->SP()->SetEnableParameterTray(true);
    Prog->SP()->Parameters = {"-tray"};
    Prog->SP()->TrayIcons = {[&] { return available; }, [] { return std::make_unique<FakeTray>(); }};
    ASSERT_TRUE(Prog->Init());
    EXPECT_EQ(Prog->SP()->ShowMainWindow, !available) << available;
    if (available) {
      EXPECT_TRUE(static_cast<FakeTray*>(Prog->SP()->TrayIcon())->Visible);
    }
    EXPECT_EQ(Prog->SP()->TrayIcon() != nullptr, available);
  }
}

std::vector<std::string> MenuItems(QMainWindow& AForm, const char* AMenu) {
  std::vector<std::string> items;
  if (auto* menu = AForm.findChild<QMenu*>(AMenu))
    for (QAction* a : menu->actions())
      items.push_back(a->objectName().toStdString() + ":" + a->data().toString().toStdString());
  return items;
}

TEST(ProgramMenus, SwitchesGiveTheSettingsItemsInOrder) {
  const struct {
    const char* Name;
    bool CustomTab, CodePage, Language, Save, Reset, FileAssociations, ContextMenu;
    std::vector<std::string> Expected;
  } cases[] = {
      {"this program", true, false, true, true, true, true, false,
       {"m_settings_tab0:0", "m_settings_divider1:0", "m_settings_systemintegeration:7003",
        "m_settings_fileassociations:7003", "m_settings_divider2:0", "m_settings_language:7001",
        "m_settings_divider3:0", "m_settings_save:7002", "m_settings_reset:0"}},
      {"code page alone", false, true, false, false, false, false, false, {"m_settings_codepage:7000"}},
      {"folders with the context menu", false, false, true, false, true, true, true,
       {"m_settings_systemintegeration:7003", "m_settings_filefolderassociations:7003", "m_settings_divider2:0",
        "m_settings_language:7001", "m_settings_divider3:0", "m_settings_reset:0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QMainWindow form;
    TVRNProgObj sp(&form, nullptr);
    if (c.CustomTab) sp.AddSettingsTab(14, "general");
    sp.SetSettingsTabCodePage(c.CodePage);
    sp.SetSettingsTabLanguage(c.Language);
    sp.SetSettingsTabSaveSettings(c.Save);
    sp.MenuSettingsShowReset = c.Reset;
    sp.SettingsTabFileAssociations = c.FileAssociations;
    sp.SettingsTabContextMenu = c.ContextMenu;
    std::vector<int32_t> opened;
    sp.ShowSettingsPage = [&](int32_t APage) { opened.push_back(APage); };
    sp.BuildSettingsMenu();
    EXPECT_EQ(MenuItems(form, "m_settings"), c.Expected);
    sp.BuildSettingsMenu();
    EXPECT_EQ(MenuItems(form, "m_settings"), c.Expected) << "built twice";
    EXPECT_EQ(form.findChildren<QMenu*>("m_settings").size(), 1);
    EXPECT_EQ(form.findChildren<QMenu*>("m_info").size(), 1);
    form.findChild<QMenu*>("m_settings")->actions().front()->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], form.findChild<QMenu*>("m_settings")->actions().front()->data().toInt());
  }
}

TEST(ProgramMenus, InfoMenuOpensItsPagesAndF1TheFirst) {
  QMainWindow form;
  TVRNProgObj sp(&form, nullptr);
  sp.BuildSettingsMenu();
  EXPECT_EQ(MenuItems(form, "m_info"), (std::vector<std::string>{"m_info0:5000", "m_info1:5001", "m_info2:5002",
                                                                 "m_info3:5003", "m_info4:5004", "m_info5:5005"}));
  EXPECT_EQ(form.findChild<QAction*>("m_info0")->shortcut(), QKeySequence(Qt::Key_F1));
  form.findChild<QAction*>("m_info3")->trigger();
  ASSERT_NE(sp.InfoDialog()->Window(), nullptr);
  EXPECT_EQ(sp.InfoDialog()->Window()->findChild<QTabWidget*>("pc")->currentWidget()->objectName(), "tab5003");
}

TEST(ProgramMenus, ProfileItemsFollowTheProfilesAndLoadTheirNames) {
  QMainWindow form;
  TVRNProgObj sp(&form, nullptr);
  TStrArray profiles;
  std::vector<std::string> loaded;
  sp.ProfileNames = [&] { return profiles; };
  sp.LoadProfile = [&](const std::string& AName) { loaded.push_back(AName); };
  sp.BuildSettingsMenu();
  const size_t fixed = MenuItems(form, "m_settings").size();
  sp.BuildProfileMenu();
  EXPECT_EQ(MenuItems(form, "m_settings").size(), fixed) << "no profile, no divider";
  profiles = {"R&D", "Caf\xE9"};
  sp.BuildProfileMenu();
  sp.BuildProfileMenu();
  std::vector<std::string> items = MenuItems(form, "m_settings");
  ASSERT_EQ(items.size(), fixed + 3);
  EXPECT_EQ(items[fixed], "m_settings_profiles_divider:0");
  auto* rd = form.findChild<QAction*>("m_settings_profiles_0");
  ASSERT_NE(rd, nullptr);
  EXPECT_EQ(rd->text().toStdString(), "R&&D");
  rd->trigger();
  form.findChild<QAction*>("m_settings_profiles_1")->trigger();
  EXPECT_EQ(loaded, (std::vector<std::string>{"R&D", "Caf\xE9"}));
  // The settings object reports that the last profiles were deleted.
  profiles.clear();
  sp.Settings()->OnProfilesChange(sp.Settings());
  EXPECT_EQ(MenuItems(form, "m_settings").size(), fixed);
  EXPECT_EQ(form.findChild<QAction*>("m_settings_profiles_0"), nullptr);
}

TEST(ProgramMenus, LanguageSwitchTextsTheMenus) {
  QMainWindow form;
  TVRNProgObj sp(&form, nullptr);
  sp.BuildSettingsMenu();
  SprResLoadLanguage(kLanguageGerman);
  sp.SetLanguage(kLanguageGerman);
  EXPECT_EQ(form.findChild<QMenu*>("m_settings")->title().toStdString(), SprResText(11));
  EXPECT_EQ(form.findChild<QAction*>("m_info0")->text().toStdString(), SprResText(719));
  EXPECT_EQ(form.findChild<QAction*>("m_settings_reset")->text().toStdString(), SprResText(713));
  EXPECT_NE(SprResText(719), "Help and Introduction");
  SprResLoadLanguage(kLanguageEnglish);
}

TEST(ProgramMenus, LanguageSwitchGivesQtsOwnTextsInTheLanguage) {
  QMainWindow form;
  TVRNProgObj sp(&form, nullptr);
  QtUserSettingsInTempDir settings;
  // A dialog open across the switches follows them.
  QFileDialog open(nullptr, "t");
  open.setOption(QFileDialog::DontUseNativeDialog);
  const struct {
    TLanguageID Language;
    const char* Undo;    // the first item of a text field's context menu
    const char* LookIn;  // the file dialog's folder label
  } cases[] = {{kLanguageGerman, "&Rückgängig", "Suchen in:"},
               {kLanguageSimplifiedChinese, "撤消(&U)", "查找范围："},
               {kLanguageArabic, "&تراجع", "اعثر في:"},
               {kLanguageEnglish, "&Undo", "Look in:"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    sp.SetLanguage(c.Language);
    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    EXPECT_EQ(menu->actions().front()->text().section('\t', 0, 0).toStdString(), c.Undo);
    QFileDialog later(nullptr, "t");
    later.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(later.findChild<QLabel*>("lookInLabel")->text().toStdString(), c.LookIn);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(open.findChild<QLabel*>("lookInLabel")->text().toStdString(), c.LookIn);
  }
}

TEST(ProgramMenus, AutoMaximizeWhenTheWindowLeavesUnder50PixelsToTheScreenEdge) {
  const QSize screen = QGuiApplication::primaryScreen()->size();
  const struct {
    QSize Form;
    bool Maximized;
  } cases[] = {
      {screen - QSize(51, 51), false},
      {screen - QSize(50, 51), true},
      {screen - QSize(51, 50), true},
  };
  for (const auto& c : cases) {
    QMainWindow form;
    form.setMinimumSize(1, 1);
    form.resize(c.Form);
    ASSERT_EQ(form.size(), c.Form);
    TVRNProgObj sp(&form, nullptr);
    sp.AutoMaximize();
    EXPECT_EQ(form.isMaximized(), c.Maximized) << c.Form.width() << "x" << c.Form.height();
  }
}

}  // namespace
