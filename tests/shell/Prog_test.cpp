#include "shell/prog/Prog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QUrl>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "components/controls/LineBreakComboBox.h"
#include "components/files/KOBPathBytes.h"
#include "components/lists/VirtualListView.h"
#include "components/panels/CollapsiblePanel.h"
#include "components/settings/SettingsContainerSpr.h"
#include "components/storage/SaveSettingsContainerSpr.h"
#include "foundation/basic/OnScopeExit.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/platform/StopSignals.h"
#include "filelist/FileListView.h"
#include "shell/KOBInfoDialogObj.h"
#include "shell/run/ConversionRun.h"
#include "shell/settings/KOBConfig.h"
#include "shell/settings/KOBSettingsObject.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/PassStop.h"
#include "tests/common/TempDir.h"
#include "tests/shell/ShellTestUtil.h"
#include "textengine/textfiles/KOBTextInfo.h"
#include "texts/SprResGlobal.h"
#include "texts/SprResProgram.h"

namespace {

class ProgWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    SprResProgramInit();
    SprResLoadLanguage(kLanguageEnglish);
    Prog = std::make_unique<Tprog>();
    Prog->SP()->SystemLanguageName = "en_US";
    Prog->SP()->SystemLanguageFallback = "en";
    ASSERT_TRUE(Prog->Init());
    Prog->ShowInfo = [this](const std::string&, const std::string& AText) { Messages.push_back(AText); };
    Prog->AskOnlySelected = [this](const std::string& AText) {
      Questions.push_back(AText);
      return Answer;
    };
  }
  TFileListModel* List() { return Prog->FileList()->Model(); }
  void Select(std::initializer_list<int> ARows) {
    for (int r : ARows)
      Prog->FileList()->selectionModel()->select(List()->index(r, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  PrivateConfigHome Config;
  TempDir Dir;
  // From now on the file list's messages, as "caption|text".
  std::vector<std::string>& CaptureListMessages() {
    Prog->FileList()->ShowMessage = [this](const std::string& ACaption, const std::string& AText) {
      ListMessages.push_back(ACaption + "|" + AText);
    };
    return ListMessages;
  }
  // The list holds APaths, to be written with LF line breaks into AOut under
  // their own names, in the interface language ALanguage.
  void ListToWriteWithLF(TLanguageID ALanguage, const std::string& AOut, const std::vector<std::string>& APaths) {
    Prog->SP()->SetLanguage(ALanguage);
    Prog->Options()->SetTabActive(0, true);
    Prog->Options()->SetControlValueText(2, "LF", true);
    Prog->Storage()->SetValFolder(AOut);
    Prog->Storage()->SetValName("%name%");
    List()->RemoveAll();
    for (const std::string& path : APaths) List()->AddPath(path, false);
    List()->FinishAdding();
  }
  std::unique_ptr<Tprog> Prog;
  std::vector<std::string> Messages, Questions, ListMessages;
  int32_t Answer = 3;
};

TEST_F(ProgWindow, ConvertRefusesEmptyListAndInactiveOptions) {
  Prog->ConvertClick();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], "Please add at least one file to the list.");
  List()->AddPath(Dir.File("a.txt", "a\r\n"), true);
  EXPECT_EQ(Prog->FilesLabel()->text().toStdString(), "Files (1)");
  Prog->ConvertClick();
  ASSERT_EQ(Messages.size(), 2u);
  EXPECT_NE(Messages[1].find("not possible to convert"), std::string::npos);
  EXPECT_NE(Messages[1].find("\r\n\r\n"), std::string::npos);
}

TEST_F(ProgWindow, SelectionQuestionAndItsThreeAnswers) {
  const std::string out = Dir.Folder("out");
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) List()->AddPath(Dir.File(n, "x\r\n"), false);
  List()->FinishAdding();
  Prog->Options()->SetTabActive(0, true);
  Prog->Storage()->SetValFolder(out);
  Prog->Storage()->SetValName("%name%");
  Prog->AskOverwrite = [](const std::string&, const std::string&) { return true; };
  Select({1});
  Prog->ConvertClick();  // cancel
  ASSERT_EQ(Questions.size(), 1u);
  EXPECT_NE(Questions[0].find("one file is selected"), std::string::npos) << Questions[0];
  EXPECT_TRUE(std::filesystem::is_empty(out));
  Answer = 7;  // only the selected
  Prog->ConvertClick();
  EXPECT_TRUE(std::filesystem::exists(out + "/b.txt"));
  EXPECT_FALSE(std::filesystem::exists(out + "/a.txt"));
  Select({2});
  Answer = 6;  // all
  Prog->ConvertClick();
  EXPECT_NE(Questions.back().find("2 files are selected"), std::string::npos) << Questions.back();
  EXPECT_TRUE(std::filesystem::exists(out + "/a.txt"));
  EXPECT_EQ(List()->Items()[0].Status, fpsNotModified);
}

TEST_F(ProgWindow, DeclinedOverwriteGivesSevenAndTheRunGoesOn) {
  const std::string out = Dir.Folder("out");
  Dir.File("out/a.txt", "old");
  List()->AddPath(Dir.File("a.txt", "a\r\n"), false);
  List()->AddPath(Dir.File("b.txt", "b\r\n"), true);
  Prog->Options()->SetTabActive(0, true);
  Prog->Storage()->SetValFolder(out);
  Prog->Storage()->SetValName("%name%");
  Prog->AskOverwrite = [](const std::string&, const std::string&) { return false; };
  const TConversionReport report = Prog->ConvertFiles(true, false);
  EXPECT_EQ(report.Results[0].Status, fpsFileExists);
  EXPECT_EQ(ReadBytes(out + "/a.txt"), "old");
  EXPECT_TRUE(std::filesystem::exists(out + "/b.txt"));
}

TEST_F(ProgWindow, TabActivationReachesTheEngine) {
  TMorphexObj* engine = Prog->Converter();
  Prog->Options()->SetControlValueText(2, "LF", true);
  Prog->Options()->SetControlValueText(5, "UTF-8", true);
  Prog->Options()->SetTabActive(0, true);
  Prog->ApplyConverterSettings();
  EXPECT_EQ(engine->LineBreakWrite, static_cast<uint32_t>(lbLF));
  EXPECT_EQ(engine->CodePageWrite, static_cast<uint32_t>(cpKeep));  // encoding tab inactive
  Prog->Options()->SetTabActive(1, true);
  Prog->ApplyConverterSettings();
  EXPECT_EQ(engine->CodePageWrite, static_cast<uint32_t>(cpUTF8));
}

TEST_F(ProgWindow, InPlaceConversionRefreshesSize) {
  const std::string a = Dir.File("a.txt", "one\r\ntwo\r\n");
  List()->AddPath(a, true);
  Prog->Options()->SetTabActive(0, true);
  Prog->Options()->SetControlValueText(2, "LF", true);
  Prog->Storage()->SetValFolder("<keep>");
  Prog->Storage()->SetValName("<keep>");
  Prog->ConvertFiles(false, false);
  EXPECT_EQ(ReadBytes(a), "one\ntwo\n");
  EXPECT_EQ(List()->Items()[0].Size, 8);
}

namespace {

// Another program that switches a name between a link to itself and
// nothing whenever a walk is about to call on it again.
std::string gSwitched;
void SwitchBetweenLinkAndNothing(const std::string& APath) {
  if (APath == gSwitched && ::unlink(APath.c_str()) != 0) (void)!::symlink("sub", APath.c_str());
}

}  // namespace

// A target folder that cannot be made, since another program keeps
// switching its name between a link and nothing, is explained by the
// making's own failing call, never by a look after it (which could find
// nothing in the way and give no reason, or a link loop).
TEST_F(ProgWindow, AFolderThatCannotBeMadeGetsTheReasonOfTheCallThatFailed) {
  const std::string out = Dir.Folder("out");
  List()->AddPath(Dir.File("a.txt", "a\r\n"), true);
  Prog->Options()->SetTabActive(0, true);
  Prog->Storage()->SetValFolder(out + "/sub");
  Prog->Storage()->SetValName("%name%");
  gSwitched = out + "/sub";
  SafeFileBetweenLooksForTests(&SwitchBetweenLinkAndNothing);
  const TConversionReport report = Prog->ConvertFiles(false, false);
  SafeFileBetweenLooksForTests(nullptr);
  ASSERT_EQ(report.Results.size(), 1u);
  EXPECT_EQ(report.Results[0].Status, fpsInvalidFileName);
  EXPECT_EQ(report.Results[0].Reason, "cannot create the folder " + out + "/sub: File exists");
}

TEST_F(ProgWindow, StoredSplitterPositionIsBounded) {
  Prog->resize(1212, 674);
  Prog->show();
  const struct {
    const char* Value;
    int Expected;  // -1: the position stays
  } cases[] = {{"0", 650}, {"100000", Prog->width() - 280}, {"700", 700}, {"wide", -1}, {nullptr, -1}};
  for (const auto& c : cases) {
    TConfigSaver settings;
    if (c.Value) settings.WriteString("windowsize", "ratio_horizontal", c.Value);
    const int before = Prog->SplitterPosition();
    Prog->SPWindowSizeLoad("windowsize", settings);
    EXPECT_EQ(Prog->SplitterPosition(), c.Expected < 0 ? before : c.Expected) << (c.Value ? c.Value : "missing");
  }
  TConfigSaver saved;
  Prog->SPWindowSizeSave("windowsize", saved);
  EXPECT_EQ(saved.ReadString("windowsize", "ratio_horizontal", ""), std::to_string(Prog->SplitterPosition()));
}

TEST_F(ProgWindow, DroppedFilesAndFoldersAreAddedInOneUpdate) {
  const std::string file = Dir.File("a.txt", "a\n");
  Dir.File("sub/b.txt", "b\n");
  Dir.File("sub/c.txt", "c\n");
  int addings = 0;
  auto previous = List()->OnAddingDone;
  List()->OnAddingDone = [&](TFileListModel* AList, const TIntArray& AItems) {
    ++addings;
    previous(AList, AItems);
  };
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file)),
                QUrl::fromLocalFile(QString::fromStdString(Dir / "sub")), QUrl("https://example.org/x.txt")});
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // Straight to the window: a drop through the application needs a drag under way.
  static_cast<QObject*>(Prog.get())->event(&drop);
  EXPECT_EQ(List()->GetFileCount(), 3);
  EXPECT_EQ(addings, 1);
  EXPECT_EQ(Prog->FilesLabel()->text().toStdString(), "Files (3)");
}

// A file manager names a file whose name is not UTF-8 by percent-escaped
// bytes; both drop handlers, the list's and the window's, take it by them.
TEST_F(ProgWindow, ADroppedUriListIsTakenByTheBytesOfItsNames) {
  const std::string plain = Dir.File("plain.txt", "plain\r\n");
  const std::string latin = Dir.File("b\xFF.txt", "latin\r\n");
  std::string dir;
  for (const unsigned char c : Dir.Path().string()) {
    static const char kHex[] = "0123456789ABCDEF";
    if (std::isalnum(c) || std::strchr("/-._~", c) != nullptr) dir += static_cast<char>(c);
    else dir += {'%', kHex[c >> 4], kHex[c & 15]};
  }
  QMimeData mime;
  mime.setData("text/uri-list", QByteArray::fromStdString("file://" + dir + "/plain.txt\r\nfile://" + dir + "/b%FF.txt\r\n"));
  QWidget* list = Prog->FileList()->viewport();
  const struct {
    const char* target;
    std::function<void(QDropEvent&)> send;
  } cases[] = {
      {"the list",
       [list](QDropEvent& AEvent) {
         QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, AEvent.mimeData(), Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(list, &enter);
         QApplication::sendEvent(list, &AEvent);
       }},
      // Straight to the window: a drop through the application needs a drag under way.
      {"the window", [this](QDropEvent& AEvent) { static_cast<QObject*>(Prog.get())->event(&AEvent); }},
  };
  for (const auto& c : cases) {
    List()->RemoveAll();
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    c.send(drop);
    ASSERT_EQ(List()->GetFileCount(), 2) << c.target;
    EXPECT_EQ(List()->Items()[0].Path, plain) << c.target;
    EXPECT_EQ(List()->Items()[1].Path, latin) << c.target;
  }
}

// Paths dropped through another user's link (the link itself, a folder
// behind it) are listed as files of which nothing is known, as any path
// through such a link is, whatever lies behind it: nothing is said while
// adding (the run names the link), and nothing behind it is opened.
TEST_F(ProgWindow, PathsDroppedThroughAnotherUsersLinkAreListedUnread) {
  TForeignLinkTree tree(2);
  if (!tree.Given) GTEST_SKIP() << "only root can give a link to another user";
  const std::string file = Dir.File("a.txt", "a\n");
  std::vector<std::string>& shown = CaptureListMessages();
  const auto drop = [this](const std::vector<std::string>& APaths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& path : APaths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    mime.setUrls(urls);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(Prog.get())->event(&event);
  };
  const std::string link = tree.dir / "share/L";
  TSystemOpens opens(tree.dir / "target");
  drop({link, link + "/sub", file});
  ASSERT_EQ(List()->GetFileCount(), 3);
  EXPECT_TRUE(shown.empty());
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(List()->Items()[i].Unread);
    EXPECT_FALSE(List()->Items()[i].IsFolder);
  }
  EXPECT_FALSE(List()->Items()[2].Unread);
  EXPECT_EQ(opens.Count(), 0);
}

// A file listed through another user's link is not read by the run: its
// status is "Loading Failed" (nothing was loaded), and one message after the
// run names it with the link, in the interface language, and says which
// part of the link rule refused it: a link of another user than the owner
// of what it leads to, or, in a shared sticky folder, one of another user
// than the folder's owner, though link and target have one owner.
TEST_F(ProgWindow, ASourceListedThroughAnotherUsersLinkIsNamedWithItsLinkAfterTheRun) {
  std::vector<std::string>& shown = CaptureListMessages();
  Prog->AskOverwrite = [](const std::string&, const std::string&) { return true; };
  const struct {
    const char* what;
    bool sharedFolder;  // share/ sticky and open to all, the target the link owner's
    int32_t reason;     // the entry that says why
    const char* german;
  } kinds[] = {
      {"to root's folder", false, 759, "eines anderen Benutzers als des Eigent\u00FCmers ihres Ziels"},
      {"to their own folder, in a shared sticky folder", true, 799, "in einem gemeinsamen Ordner mit Sticky-Bit"},
  };
  for (const auto& k : kinds) {
    TForeignLinkTree tree(2);
    if (!tree.Given) GTEST_SKIP() << "only root can give a link to another user";
    if (k.sharedFolder) {
      ASSERT_EQ(::chmod((tree.dir / "share").c_str(), 01777), 0);
      for (const char* name : {"target", "target/f01.txt"})
        ASSERT_EQ(::chown((tree.dir / name).c_str(), kOtherUser, kOtherUser), 0);
    }
    const std::string link = tree.dir / "share/L";
    const std::string source = link + "/f01.txt";
    const std::string out = Dir.Folder("out");
    for (const TLanguageID language : {kLanguageEnglish, kLanguageGerman}) {
      SCOPED_TRACE(std::string("another user's link ") + k.what + ", language " + std::to_string(language));
      Prog->SP()->SetLanguage(language);
      Prog->Options()->SetTabActive(0, true);
      Prog->Storage()->SetValFolder(out);
      Prog->Storage()->SetValName("%name%");
      List()->RemoveAll();
      List()->AddPath(source, false);
      List()->AddPath(Dir.File("a.txt", "a\r\n"), true);
      shown.clear();
      const auto aged = AgeAccessTimes(tree.dir / "target");
      {
        const TWatchedOpens opens({link, tree.dir / "target"});
        Prog->ConvertClick();
        EXPECT_EQ(opens.Count(), 0);
      }
      EXPECT_EQ(ReadSince(aged), std::vector<std::string>{});
      ASSERT_EQ(List()->GetFileCount(), 2);
      EXPECT_EQ(List()->Items()[0].Status, fpsLoadingFailed);
      EXPECT_LT(List()->Items()[1].Status, fpsError);
      EXPECT_FALSE(std::filesystem::exists(out + "/f01.txt"));
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0], SprResText(7) + "|" + SprResText(760) + "\r\n" + Isolated(source) + ": " +
                              ReplaceAll(SprResText(k.reason), "<X>", Isolated(link)));
      if (language == kLanguageGerman) {
        EXPECT_NE(shown[0].find("Diese Dateien wurden nicht konvertiert:"), std::string::npos) << shown[0];
        EXPECT_NE(shown[0].find(k.german), std::string::npos) << shown[0];
      }
    }
  }
  Prog->SP()->SetLanguage(kLanguageEnglish);
}

// The messages after adding and after a run name every path they are
// about, however many, with no "…" for the rest: the message box scrolls.
TEST_F(ProgWindow, TheLinkMessagesNameEveryFolderAndSource) {
  TForeignLinkTree tree(12);
  if (!tree.Given) GTEST_SKIP() << "only root can give a link to another user";
  const std::string link = tree.dir / "share/L";
  const std::string reason = ReplaceAll(SprResText(759), "<X>", Isolated(link));
  std::vector<std::string>& shown = CaptureListMessages();
  std::vector<std::string> folders, sources;
  std::string folderLines, sourceLines;
  for (int i = 0; i < 12; ++i) {
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    folders.push_back(link + "/d" + number);
    tree.dir.Folder("target/d" + number);
    folderLines += "\r\n" + Isolated(folders.back()) + ": " + reason;
    sources.push_back(link + "/f" + number + ".txt");
    sourceLines += "\r\n" + Isolated(sources.back()) + ": " + reason;
  }
  // Chosen for a search (the folder dialog): such a folder is not searched.
  for (const std::string& folder : folders) List()->SearchFolder(folder, true, false);
  List()->FinishAdding();
  EXPECT_EQ(List()->GetFileCount(), 0);
  QCoreApplication::processEvents();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Error|" + List()->StrRes.StrFolderNotSearched + folderLines);
  EXPECT_EQ(shown[0].find("\xE2\x80\xA6"), std::string::npos);

  for (const std::string& source : sources) List()->AddPath(source, false);
  List()->FinishAdding();
  ASSERT_EQ(List()->GetFileCount(), 12);
  Prog->Options()->SetTabActive(0, true);
  Prog->Storage()->SetValFolder(Dir.Folder("out"));
  Prog->Storage()->SetValName("%name%");
  shown.clear();
  Prog->ConvertClick();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], SprResText(7) + "|" + SprResText(760) + sourceLines);
  EXPECT_EQ(shown[0].find("\xE2\x80\xA6"), std::string::npos);
}

// The window's command line, a drop and a search say in one message, in
// the interface language, what they did not list and why; the list and a
// later run hold what was listed.
TEST_F(ProgWindow, TheWindowSaysWhatAnAddingLeftOutInTheUsersLanguage) {
  const std::string tree = Dir.Folder("tree");
  Dir.File("tree/a.txt", "a");
  std::filesystem::create_symlink("loop", tree + "/loop");
  const std::string fifo = Dir / "named.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Why reads in its own direction after the path.
  const auto reasoned = [](const std::string& AReason) { return "\xE2\x81\xA8" + AReason + "\xE2\x81\xA9"; };
  std::vector<std::string>& shown = CaptureListMessages();
  struct TLanguage {
    TLanguageID Id;
    std::string Header, Fifo, Device;
  };
  const TLanguage languages[] = {
      {kLanguageEnglish, "These entries were not added to the list:", "not a regular file but a FIFO",
       "not a regular file but a device"},
      {kLanguageGerman, "Diese Eintr\u00E4ge wurden nicht in die Liste aufgenommen:",
       "keine regul\u00E4re Datei, sondern eine benannte Pipe (FIFO)", "keine regul\u00E4re Datei, sondern ein Ger\u00E4t"},
  };
  for (const TLanguage& l : languages) {
    SCOPED_TRACE(l.Id);
    Prog->SP()->SetLanguage(l.Id);
    List()->RemoveAll();
    shown.clear();
    Prog->SP()->ProcessParameters(false, {tree, fifo, "/dev/null", Dir / "missing.txt"});
    ASSERT_EQ(List()->GetFileCount(), 1);
    EXPECT_EQ(List()->Items()[0].Path, tree + "/a.txt");
    // Once the events run again.
    EXPECT_EQ(shown.size(), 0u);
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.size(), 1u);
    // The search's entries first, then the named paths.
    EXPECT_EQ(shown[0], SprResText(7) + "|" + l.Header + "\r\n" + Isolated(tree + "/loop") + ": " +
                            reasoned("Too many levels of symbolic links") + "\r\n" + Isolated(fifo) + ": " +
                            reasoned(l.Fifo) + "\r\n" + Isolated("/dev/null") + ": " + reasoned(l.Device));
    // A drop says it too, once; one that takes everything says nothing.
    shown.clear();
    Prog->FormDropFiles({fifo, Dir / "missing.txt"});
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], SprResText(7) + "|" + l.Header + "\r\n" + Isolated(fifo) + ": " + reasoned(l.Fifo));
    shown.clear();
    Prog->FormDropFiles({Dir.File("b.txt", "b")});
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, std::vector<std::string>{});
  }
  Prog->SP()->SetLanguage(kLanguageEnglish);
}

// A file list of another user, named at start or found in a dropped
// folder, is listed but not read as a list: the message names it, with
// why, in the interface language.
TEST_F(ProgWindow, TheWindowNamesAnotherUsersFileListInTheUsersLanguage) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a list to another user";
  const std::string named = Dir.File("a.txt", "a\n");
  const std::string shared = Dir.Folder("shared");
  const std::string theirs = Dir.File("shared/theirs.filelist", named + "\r\n");
  ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  std::vector<std::string>& shown = CaptureListMessages();
  const struct {
    TLanguageID Id;
    std::string Header, Reason;
  } languages[] = {
      {kLanguageEnglish, "These files were not read as file lists:", "it belongs to another user"},
      {kLanguageGerman, "Diese Dateien wurden nicht als Dateilisten gelesen:", "sie geh\u00F6rt einem anderen Benutzer"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.Id);
    Prog->SP()->SetLanguage(l.Id);
    const std::string message = SprResText(7) + "|" + l.Header + "\r\n\xE2\x81\xA6" + theirs +
                                "\xE2\x81\xA9: \xE2\x81\xA8" + l.Reason + "\xE2\x81\xA9";
    for (const bool dropped : {false, true}) {
      SCOPED_TRACE(dropped);
      List()->RemoveAll();
      shown.clear();
      if (dropped) Prog->FormDropFiles({shared});
      else Prog->SP()->ProcessParameters(false, {theirs});
      ASSERT_EQ(List()->GetFileCount(), 1);
      EXPECT_EQ(List()->Items()[0].Path, theirs);
      QCoreApplication::processEvents();
      EXPECT_EQ(shown, std::vector<std::string>{message});
    }
  }
  Prog->SP()->SetLanguage(kLanguageEnglish);
}

// A settings file of another user in a dropped folder is listed, and the
// adding's message names it after the file lists not read as lists, in the
// interface language (in Arabic too: each path and each reason reads in its
// own direction). The window's run converts neither it nor that user's
// list: both fail with "Loading Failed" and get no copy, as batch mode's
// run; the user's own settings file is converted as any file.
TEST_F(ProgWindow, TheWindowNamesAnotherUsersSettingsFileAndItsRunConvertsNeither) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string named = Dir.File("a.txt", "a\n");
  const std::string shared = Dir.Folder("shared");
  const std::string theirList = Dir.File("shared/theirs.filelist", named + "\r\n");
  const std::string theirSettings = Dir.File("shared/theirs.qvs", "[storage]\r\n");
  for (const std::string& f : {theirList, theirSettings}) ASSERT_EQ(::chown(f.c_str(), kOtherUser, kOtherUser), 0);
  const std::string mine = Dir.File("shared/mine.qvs", "[storage]\r\n");
  std::vector<std::string>& shown = CaptureListMessages();
  const auto line = [](const std::string& APath, const std::string& AReason) {
    return "\r\n\xE2\x81\xA6" + APath + "\xE2\x81\xA9: \xE2\x81\xA8" + AReason + "\xE2\x81\xA9";
  };
  const struct {
    TLanguageID Id;
    std::string ListsHeader, ListReason, Header, Reason;
  } languages[] = {
      {kLanguageEnglish, "These files were not read as file lists:", "it belongs to another user",
       "These files will not be converted:", "a settings file of another user"},
      {kLanguageGerman, "Diese Dateien wurden nicht als Dateilisten gelesen:", "sie geh\u00F6rt einem anderen Benutzer",
       "Diese Dateien werden nicht konvertiert:", "eine Einstellungsdatei eines anderen Benutzers"},
      {kLanguageArabic, "لم تتم قراءة هذه الملفات كقوائم ملفات:", "يخص مستخدمًا آخر", "لن يتم تحويل هذه الملفات:",
       "ملف إعدادات لمستخدم آخر"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.Id);
    Prog->SP()->SetLanguage(l.Id);
    List()->RemoveAll();
    shown.clear();
    Prog->FormDropFiles({shared});
    ASSERT_EQ(List()->GetFileCount(), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, std::vector<std::string>{SprResText(7) + "|" + l.ListsHeader + line(theirList, l.ListReason) +
                                              "\r\n\r\n" + l.Header + line(theirSettings, l.Reason)});
  }
  Prog->SP()->SetLanguage(kLanguageEnglish);
  const std::string out = Dir.Folder("out");
  Prog->Options()->SetTabActive(0, true);
  Prog->Storage()->SetValFolder(out);
  Prog->Storage()->SetValName("%name%");
  Prog->ConvertFiles(false, false);
  for (const auto& item : List()->Items()) {
    SCOPED_TRACE(item.Path);
    const std::string copy = out + "/" + item.Name;
    if (item.Path == mine) {
      EXPECT_LT(item.Status, fpsError);
      EXPECT_TRUE(std::filesystem::exists(copy));
    } else {
      EXPECT_EQ(item.Status, fpsLoadingFailed);
      EXPECT_FALSE(std::filesystem::exists(copy));
    }
  }
  EXPECT_EQ(ReadBytes(theirList), named + "\r\n");
  EXPECT_EQ(ReadBytes(theirSettings), "[storage]\r\n");
}

// Saved as new files into a folder where another user's file stands at a
// target's name: the window asks whether to replace it (yes), the writer
// does not, the row says "Saving Failed", and the one message after the run
// names the source, the target and why, in the interface language, as
// batch mode's line does: a file of another user than the source's owner
// (root's file into a 777 folder), or, in a shared sticky folder, of
// another user than the folder's owner (root converting that user's file,
// theirs at the target's name). Their file stays as it was; the other
// source is converted.
TEST_F(ProgWindow, TheMessageAfterARunNamesEachTargetNotReplacedAndWhy) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  std::vector<std::string>& shown = CaptureListMessages();
  int asked = 0;
  Prog->AskOverwrite = [&asked](const std::string&, const std::string&) { return ++asked, true; };
  const struct {
    const char* What;
    mode_t FolderMode;
    uid_t SourceOwner;
    std::string English, Arabic;  // why, after "<target>"
  } folders[] = {
      {"a folder open to all", 0777, 0, " belongs to another user than the source's owner; it was not replaced",
       " يخص مستخدمًا آخر غير مالك الملف المصدر؛ لم يتم استبداله"},
      {"a shared sticky folder", 01777, kOtherUser,
       " belongs to another user than the folder's owner, in a shared folder with the sticky bit; it was not "
       "replaced",
       " يخص مستخدمًا آخر غير مالك المجلد، في مجلد مشترك يحمل البت اللاصق (sticky)؛ لم يتم استبداله"},
  };
  const struct {
    TLanguageID Id;
    std::string Header, Target;
  } languages[] = {
      {kLanguageEnglish, "These files were not converted:", "the target "},
      {kLanguageArabic, "لم يتم تحويل هذه الملفات:", "الملف الهدف "},
  };
  for (const auto& f : folders) {
    const std::string out = Dir.Folder(std::string("out-") + std::to_string(f.FolderMode));
    ASSERT_EQ(::chmod(out.c_str(), f.FolderMode), 0);
    const std::string theirs = Dir.File(std::string("out-") + std::to_string(f.FolderMode) + "/t-1.txt", "theirs\n");
    ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
    const std::string source = Dir.File("src/t-1.txt", "s\r\n");
    ASSERT_EQ(::chown(source.c_str(), f.SourceOwner, f.SourceOwner), 0);
    for (const auto& l : languages) {
      SCOPED_TRACE(std::string(f.What) + ", language " + std::to_string(l.Id));
      Prog->SP()->SetLanguage(l.Id);
      Prog->Options()->SetTabActive(0, true);
      Prog->Storage()->SetValFolder(out);
      Prog->Storage()->SetValName("%name%");
      List()->RemoveAll();
      List()->AddPath(source, false);
      List()->AddPath(Dir.File("src/b.txt", "b\r\n"), true);
      std::filesystem::remove(out + "/b.txt");  // written by the run before
      shown.clear();
      asked = 0;
      Prog->ConvertClick();
      EXPECT_EQ(asked, 1);
      ASSERT_EQ(List()->GetFileCount(), 2);
      EXPECT_EQ(List()->Items()[0].Status, fpsSavingFailed);
      EXPECT_LT(List()->Items()[1].Status, fpsError);
      EXPECT_EQ(ReadBytes(theirs), "theirs\n");
      const std::string why = l.Id == kLanguageArabic ? f.Arabic : f.English;
      EXPECT_EQ(shown, std::vector<std::string>{SprResText(7) + "|" + l.Header + "\r\n" + Isolated(source) + ": " +
                                                l.Target + Isolated(theirs) + why});
    }
  }
  Prog->SP()->SetLanguage(kLanguageEnglish);
}

// A folder that the save name adds below a shared sticky save folder, made
// there beforehand by another user, gets none of the run's files: the item
// fails, and the message after the run names its source with that folder
// and why, in the interface language.
TEST_F(ProgWindow, TheMessageAfterARunNamesAFolderOfAnotherUserThatGotNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder of another user";
  std::vector<std::string>& shown = CaptureListMessages();
  int asked = 0;
  Prog->AskOverwrite = [&asked](const std::string&, const std::string&) { return ++asked, true; };
  const std::string out = Dir.Folder("shared"), sub = Dir.Folder("shared/sub");
  ASSERT_EQ(::chmod(out.c_str(), 01777), 0);
  ASSERT_EQ(::chown(sub.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod(sub.c_str(), 0777), 0);
  const std::string source = Dir.File("src/t.txt", "t\r\n");
  const struct {
    TLanguageID Id;
    std::string Header, Why;
  } languages[] = {
      {kLanguageEnglish, "These files were not converted:",
       "the folder " + Isolated(sub) +
           " belongs to another user than the owner of the folder holding it, a shared folder with the sticky bit; "
           "nothing was saved into it"},
      {kLanguageArabic, "لم يتم تحويل هذه الملفات:",
       "المجلد " + Isolated(sub) +
           " يخص مستخدمًا آخر غير مالك المجلد الذي يحتويه، وهو مجلد مشترك يحمل البت اللاصق (sticky)؛ لم يُحفظ فيه شيء"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.Id);
    Prog->SP()->SetLanguage(l.Id);
    Prog->Options()->SetTabActive(0, true);
    Prog->Storage()->SetValFolder(out);
    Prog->Storage()->SetValName("sub/%name%");
    List()->RemoveAll();
    List()->AddPath(source, false);
    shown.clear();
    Prog->ConvertClick();
    ASSERT_EQ(List()->GetFileCount(), 1);
    EXPECT_EQ(List()->Items()[0].Status, fpsSavingFailed);
    EXPECT_EQ(shown, std::vector<std::string>{SprResText(7) + "|" + l.Header + "\r\n" + Isolated(source) + ": " + l.Why});
    EXPECT_TRUE(std::filesystem::is_empty(sub));
    EXPECT_EQ(ReadBytes(source), "t\r\n");
    EXPECT_EQ(asked, 0);
  }
  Prog->SP()->SetLanguage(kLanguageEnglish);
}

// A target whose name held another file than the one written after the
// rename (someone put theirs there meanwhile) fails its item, and the
// message after the run says so as it names the other refusals, in the
// interface language: the copy's target named, a source in place named
// once. An item that failed for another reason (the system's) is not in it.
TEST_F(ProgWindow, TheMessageAfterARunNamesATargetDisplacedWhileItWasSaved) {
  std::vector<std::string>& shown = CaptureListMessages();
  // The results as the run makes them from the writer's report.
  const auto displaced = [](const std::string& ASource, const std::string& ATarget, bool AInPlace) {
    TSafeWriteReport written;
    written.Refusal = TSafeWriteRefusal::Displaced;
    written.Path = ATarget;
    TConversionResult r;
    r.Path = ASource;
    r.Target = ATarget;
    r.Status = fpsSavingFailed;
    r.Message = WriteReportMessage(written, false, AInPlace);
    r.RefusedTarget = RefusedTargetOf(written, AInPlace);
    return r;
  };
  TConversionReport report;
  report.Results.push_back(displaced("/home/u/a.txt", "/srv/out/a.txt", false));
  TConversionResult failed;
  failed.Path = "/home/u/b.txt";
  failed.Status = fpsSavingFailed;
  failed.Reason = "No space left on device";
  report.Results.push_back(failed);
  report.Results.push_back(displaced("/home/u/c.txt", "/home/u/c.txt", true));
  // Batch mode's words stay as they were.
  EXPECT_EQ(report.Results[0].Message,
            "not converted: another file was put at the name of the target /srv/out/a.txt while it was being saved");
  EXPECT_EQ(report.Results[2].Message, "not converted: another file was put at its name while it was being saved");
  const struct {
    TLanguageID Id;
    std::string Header, Copy, InPlace;  // the copy's reason around its target
  } languages[] = {
      {kLanguageEnglish, "These files were not converted:",
       "another file was put at the name of the target " + Isolated("/srv/out/a.txt") + " while it was being saved",
       "another file was put at its name while it was being saved"},
      {kLanguageArabic, "لم يتم تحويل هذه الملفات:",
       "وُضع ملف آخر باسم الملف الهدف " + Isolated("/srv/out/a.txt") + " أثناء حفظه", "وُضع ملف آخر باسمه أثناء حفظه"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.Id);
    Prog->SP()->SetLanguage(l.Id);
    shown.clear();
    Prog->ShowRefusedSources(report);
    EXPECT_EQ(shown, std::vector<std::string>{SprResText(7) + "|" + l.Header + "\r\n" + Isolated("/home/u/a.txt") +
                                              ": " + l.Copy + "\r\n" + Isolated("/home/u/c.txt") + ": " + l.InPlace});
  }
  Prog->SP()->SetLanguage(kLanguageEnglish);
  shown.clear();
  Prog->ShowRefusedSources({});
  EXPECT_EQ(shown, std::vector<std::string>{});
}

// With the source to be deleted, a copy that another program displaced
// after its save's look, before its source was deleted, fails in its row
// and is named in the message after the run, as one displaced before that
// look; its source stays.
TEST_F(ProgWindow, ACopyDisplacedBeforeItsSourceIsDeletedIsNamedAfterTheRun) {
  std::vector<std::string>& shown = CaptureListMessages();
  const std::string out = Dir.Folder("out");
  const std::string source = Dir.File("src/a.txt", "s\r\n");
  Prog->Options()->SetTabActive(0, true);
  Prog->Storage()->SetValFolder(out);
  Prog->Storage()->SetValName("%name%");
  Prog->Storage()->SetOptDeleteOriginalFile(true);
  List()->RemoveAll();
  List()->AddPath(source, true);
  ConversionRunBeforeTargetLookForTests(&PutTheirsAtTheCopy);
  Prog->ConvertClick();
  ConversionRunBeforeTargetLookForTests(nullptr);
  ASSERT_EQ(List()->GetFileCount(), 1);
  EXPECT_EQ(List()->Items()[0].Status, fpsSavingFailed);
  EXPECT_EQ(ReadBytes(source), "s\r\n");
  EXPECT_EQ(ReadBytes(out + "/a.txt"), "theirs");
  EXPECT_EQ(shown, std::vector<std::string>{SprResText(7) + "|These files were not converted:\r\n" +
                                            Isolated(source) + ": another file was put at the name of the target " +
                                            Isolated(out + "/a.txt") + " while it was being saved"});
}

// A file system that gives every file 0777 and refuses to change it, as
// the test seams stand for it (the file only: its folders keep their bits).
void EveryFileShowsAll(int AFd) {
  struct stat st;
  if (::fstat(AFd, &st) == 0 && S_ISREG(st.st_mode)) {
    EXPECT_EQ(::fchmod(AFd, 0777), 0);
  }
}

// A source saved onto a disk that keeps no bits and refuses to change them
// (its copy shows 0777, the source 0600) is converted, its row says so,
// and the note after the run names it with its copy and the bits of both;
// a run whose copies let no one more in shows no note, as batch mode gives
// no line: so too where a 644 source's copy shows 0777 in a folder that
// lets anyone replace any file in it (0777, as on NTFS through ntfs-3g).
TEST_F(ProgWindow, TheNoteAfterARunNamesACopyThatLetsMoreUsersInThanItsSource) {
  std::vector<std::string>& shown = CaptureListMessages();
  const std::string out = Dir.Folder("out");
  const std::string source = Dir.File("src/a.txt", "s\r\n");
  ASSERT_EQ(::chmod(source.c_str(), 0600), 0);
  Prog->Options()->SetControlValueText(2, "LF", true);
  Prog->Options()->SetTabActive(0, true);
  Prog->Storage()->SetValFolder(out);
  Prog->Storage()->SetValName("%name%");
  const auto run = [&](void (*AHook)(int)) {
    std::filesystem::remove(out + "/a.txt");
    List()->RemoveAll();
    List()->AddPath(source, true);
    shown.clear();
    SafeFileAfterMakeForTests(AHook);
    SafeFileFileBitsRefusedForTests(AHook ? ENOSYS : 0);
    Prog->ConvertClick();
    SafeFileFileBitsRefusedForTests(0);
    SafeFileAfterMakeForTests(nullptr);
    ASSERT_EQ(List()->GetFileCount(), 1);
    EXPECT_LT(List()->Items()[0].Status, fpsError);
    EXPECT_EQ(ReadBytes(out + "/a.txt"), "s\n");
  };
  run(&EveryFileShowsAll);
  struct stat st;
  ASSERT_EQ(::stat((out + "/a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777u);
  EXPECT_EQ(shown, std::vector<std::string>{
                       SprResText(4) + "|" + List()->StrRes.StrWiderCopies + "\r\n" + Isolated(source) +
                       ": the copy " + Isolated(out + "/a.txt") + " shows 0777, its source 0600"});
  run(nullptr);
  EXPECT_EQ(shown, std::vector<std::string>{});
  ASSERT_EQ(::chmod(source.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(out.c_str(), 0777), 0);
  run(&EveryFileShowsAll);
  EXPECT_EQ(shown, std::vector<std::string>{});
}

// The message holds up nothing: it comes once the adding's readers have
// started, and the rows just added are read behind it while it is open.
// Two addings before the events run give two messages, one after another.
TEST_F(ProgWindow, TheLeftOutMessageComesOnceTheNewRowsAreBeingRead) {
  const std::string fifo = Dir / "FIFO";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string readable = Dir.File("r.txt", "readable\n");
  const std::string second = Dir.File("s.txt", "second\n");
  struct TShown {
    int32_t Files;
    bool ReadBehindIt;
  };
  std::vector<TShown> shown;
  Prog->FileList()->ShowMessage = [&](const std::string&, const std::string&) {
    // While the message is open the newest row is read (by the reader the
    // adding started, or by its restart when one was running).
    const int32_t last = List()->GetFileCount() - 1;
    const auto read = [&] {
      const int32_t info = List()->Items()[last].TextInfoIndex;
      return info >= 0 && List()->TextInfos[info].Read;
    };
    shown.push_back({last + 1, last >= 0 && QTest::qWaitFor(read, 60000)});
  };
  Prog->FormDropFiles({fifo, readable});
  Prog->FormDropFiles({fifo, second});
  EXPECT_EQ(shown.size(), 0u);
  QCoreApplication::processEvents();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].ReadBehindIt);
  EXPECT_TRUE(shown[1].ReadBehindIt);
  EXPECT_EQ(shown[0].Files, 2);
}

namespace {

// PATH set to AValue while the object lives.
class TPathScope {
 public:
  explicit TPathScope(const std::string& AValue) {
    if (const char* old = std::getenv("PATH")) Old_ = old;
    ::setenv("PATH", AValue.c_str(), 1);
  }
  ~TPathScope() {
    if (Old_) ::setenv("PATH", Old_->c_str(), 1);
    else ::unsetenv("PATH");
  }

 private:
  std::optional<std::string> Old_;
};

// An opener in AFolder of ADir that appends its argument to ALog, a line each.
std::string LoggingOpener(const TempDir& ADir, const std::string& AFolder, const std::string& ALog) {
  const std::string path = ADir.File(AFolder + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + ALog + "'\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// The lines of a detached opener's log once it holds ACount, sorted (the
// openers run side by side); waits a bounded while, as the program does not
// wait for them.
std::vector<std::string> OpenedLines(const std::string& ALog, size_t ACount) {
  std::vector<std::string> lines;
  for (int i = 0; i < 1200; ++i) {
    lines.clear();
    std::istringstream in(ReadBytes(ALog));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= ACount) break;
    ::usleep(25000);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string FileUrl(const std::string& APath) { return PathUrl(APath).toEncoded().toStdString(); }

// No descriptor left while the object lives: the soft limit of open
// descriptors lowered to the lowest free number, or to AAtLeast where that
// is higher (a shell started under it needs a dozen), and the numbers
// below it filled.
class TNoDescriptorLeft {
 public:
  explicit TNoDescriptorLeft(rlim_t AAtLeast = 0) {
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowest < 0 || ::getrlimit(RLIMIT_NOFILE, &Before_) != 0) return;
    ::close(lowest);
    struct rlimit none = Before_;
    none.rlim_cur = std::max(static_cast<rlim_t>(lowest), AAtLeast);
    Lowered_ = ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    for (int fd; Lowered_ && (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) Filled_.push_back(fd);
  }
  ~TNoDescriptorLeft() {
    for (const int fd : Filled_) ::close(fd);
    if (Lowered_) ::setrlimit(RLIMIT_NOFILE, &Before_);
  }
  TNoDescriptorLeft(const TNoDescriptorLeft&) = delete;
  TNoDescriptorLeft& operator=(const TNoDescriptorLeft&) = delete;
  bool Lowered() const { return Lowered_; }

 private:
  struct rlimit Before_ {};
  bool Lowered_ = false;
  std::vector<int> Filled_;
};

// No descriptor left for the look before the opening of a copy named
// "a.txt", until the next copy's look.
std::optional<TNoDescriptorLeft> gNoDescriptorForTheLook;
void NoDescriptorForTheLookOfA(const std::string& ATarget) {
  gNoDescriptorForTheLook.reset();
  if (ATarget.ends_with("/a.txt")) gNoDescriptorForTheLook.emplace();
}

}  // namespace

// A written file opened after its conversion reaches the desktop's opener,
// xdg-open on PATH, by the URL of its whole name.
TEST_F(ProgWindow, AWrittenFileIsOpenedByTheURLOfItsWholeName) {
  const std::string log = Dir / "opened.log";
  LoggingOpener(Dir, "bin", log);
  const TPathScope path(Dir / "bin");
  for (const char* name : {"/tmp/out/a#b?.txt", "/tmp/out/trail.txt ", "/tmp/out/100%41 \xE9.txt"})
    EXPECT_FALSE(Prog->OpenFile(name).Failed()) << name;
  EXPECT_EQ(OpenedLines(log, 3), (std::vector<std::string>{"file:///tmp/out/100%2541%20%E9.txt",
                                                           "file:///tmp/out/a%23b%3F.txt", "file:///tmp/out/trail.txt%20"}));
}

// Where "Open File after creating" is asked, the written files that could
// not be opened are named after the run, in one message in the interface
// language, each with why: no opener on PATH, one that could not be started
// (the system's reason), a copy not looked at again before its opening (no
// descriptor left). Their rows say converted, and the others are opened.
// The opener takes none of the program's descriptors: with none left to
// the program, it is still started.
TEST_F(ProgWindow, FilesThatCouldNotBeOpenedAreNamedAfterTheRunWithWhy) {
  std::vector<std::string>& shown = CaptureListMessages();
  const std::string out = Dir.Folder("out"), log = Dir / "opened.log";
  const std::string a = Dir / "a.txt", b = Dir / "b.txt", aCopy = out + "/a.txt", bCopy = out + "/b.txt";
  const std::string bin = Dir / "bin", empty = Dir.Folder("empty"), broken = Dir / "broken";
  LoggingOpener(Dir, "bin", log);
  const std::string brokenOpener = Dir.File("broken/xdg-open", "#!/nonexistent/interpreter\n");
  ::chmod(brokenOpener.c_str(), 0755);
  const auto opener = Prog->OpenFile;
  const TOnScopeExit seams([&] {
    ConversionRunBeforeTargetLookForTests(nullptr);
    gNoDescriptorForTheLook.reset();
    Prog->OpenFile = opener;
  });
  const std::string notFound = "No such file or directory", tooMany = std::strerror(EMFILE);
  enum class TStarved { Nothing, TheLook, TheOpener };
  const struct {
    const char* What;
    TLanguageID Id;
    std::string Path;
    TStarved Starved;
    std::vector<std::string> Opened;
    std::string Shown;  // after the caption; empty: no message
  } cases[] = {
      {"no opener on PATH", kLanguageEnglish, empty, TStarved::Nothing, {},
       "These files could not be opened:\r\n" + Isolated(aCopy) +
           ": xdg-open, the desktop's program for opening files, is not on PATH\r\n" + Isolated(bCopy) +
           ": xdg-open, the desktop's program for opening files, is not on PATH"},
      {"an opener that cannot be started", kLanguageGerman, broken, TStarved::Nothing, {},
       "Diese Dateien konnten nicht ge\u00F6ffnet werden:\r\n" + Isolated(aCopy) + ": xdg-open (" +
           Isolated(brokenOpener) + ") konnte nicht gestartet werden: " + SprResReasonText(notFound) + "\r\n" +
           Isolated(bCopy) + ": xdg-open (" + Isolated(brokenOpener) +
           ") konnte nicht gestartet werden: " + SprResReasonText(notFound)},
      {"no descriptor left for the look before the opening", kLanguageArabic, bin, TStarved::TheLook,
       {FileUrl(bCopy)}, "تعذر فتح هذا الملف:\r\n" + Isolated(aCopy) + ": تعذر فحصه مرة أخرى: " +
       SprResReasonText(tooMany)},
      {"no descriptor left to the program as the opener starts", kLanguageEnglish, bin, TStarved::TheOpener,
       {FileUrl(aCopy), FileUrl(bCopy)}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    for (const char* name : {"a.txt", "b.txt"}) Dir.File(name, "s\r\n");
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    std::filesystem::remove(log);
    const TPathScope path(c.Path);
    ConversionRunBeforeTargetLookForTests(c.Starved == TStarved::TheLook ? &NoDescriptorForTheLookOfA : nullptr);
    Prog->OpenFile = opener;
    if (c.Starved == TStarved::TheOpener)
      Prog->OpenFile = [&](const std::string& APath) {
        TNoDescriptorLeft none(64);
        EXPECT_TRUE(none.Lowered());
        EXPECT_LT(::open("/dev/null", O_RDONLY | O_CLOEXEC), 0);
        return opener(APath);
      };
    Prog->Storage()->SetOptOpenFileAfterCreating(true);
    ListToWriteWithLF(c.Id, out, {a, b});
    shown.clear();
    Prog->ConvertFiles(false, false);
    gNoDescriptorForTheLook.reset();
    ASSERT_EQ(List()->GetFileCount(), 2);
    for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(List()->Items()[i].Status, fpsModified) << i;
    EXPECT_EQ(ReadBytes(aCopy), "s\n");
    EXPECT_EQ(ReadBytes(bCopy), "s\n");
    EXPECT_EQ(shown, c.Shown.empty() ? std::vector<std::string>{}
                                     : std::vector<std::string>{SprResText(4) + "|" + c.Shown});
    EXPECT_EQ(OpenedLines(log, c.Opened.size()), c.Opened);
  }
  Prog->SP()->SetLanguage(kLanguageEnglish);
}

TEST_F(ProgWindow, DynamicColumnCreatesNoFolder) {
  const std::string missing = Dir / "not-yet";
  Prog->Storage()->SetValFolder(missing);
  List()->AddPath(Dir.File("a.txt", "a"), true);
  std::string content;
  int32_t id = 0;
  List()->OnFetchDynamicColumnContent(List(), 0, 0, Dir / "a.txt", id, content);
  EXPECT_EQ(content.rfind(missing, 0), 0u) << content;
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ProgWindow, CancelInTheProgressWindowStopsAfterTheCurrentFile) {
  const std::string out = Dir.Folder("out");
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) List()->AddPath(Dir.File(n, "x\r\n"), false);
  List()->FinishAdding();
  Prog->Options()->SetTabActive(0, true);
  Prog->Storage()->SetValFolder(out);
  Prog->Storage()->SetValName("%name%");
  // Runs at the window's first refresh, while the first file is shown.
  bool clicked = false;
  QTimer::singleShot(0, [&clicked] { clicked = ClickVisibleButton("cancel"); });
  const TConversionReport report = Prog->ConvertFiles(true, false);
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(report.Canceled);
  // The first file was written, but its group had not begun its flush: it
  // is let go, as one never begun.
  EXPECT_TRUE(report.Results.empty());
  EXPECT_EQ(EntriesIn(out), 0u);
  EXPECT_EQ(List()->Items()[0].Status, fpsNew);
  EXPECT_EQ(List()->Items()[1].Status, fpsNew);
  EXPECT_TRUE(Prog->centralWidget()->isEnabled());  // the window is usable again
}

namespace {

// Cancel clicked in the progress window as the run renames this file on the
// interface thread: its renames have begun, so it is committed, and its
// row refreshed, after the Cancel.
std::string gCancelAtRename;
void CancelAtRename(const std::string& APath) {
  if (APath == gCancelAtRename && QThread::currentThread() == qApp->thread()) ClickVisibleButton("cancel");
}

}  // namespace

// Cancel as a file converted in place is renamed leaves its row (refreshed
// after the Cancel) with what that file holds: the row is read again whole,
// not ended by the Cancel that ends the run's reads. The next file is not
// begun.
TEST_F(ProgWindow, CancelAsAFileIsRenamedLeavesItsRowWithItsValues) {
  std::string text;
  while (text.size() < (size_t{3} << 20)) text += "some words on a line\n";
  const std::string a = Dir.File("a.txt", text);
  const std::string b = Dir.File("b.txt", text);
  List()->AddPath(a, false);
  List()->AddPath(b, false);
  List()->FinishAdding();
  ASSERT_TRUE(QTest::qWaitFor([this] { return List()->AllReadersIdle(); }, 60000));
  Prog->Options()->SetTabActive(0, true);
  Prog->Options()->SetControlValueText(2, "CRLF", true);
  Prog->Storage()->SetValFolder("<keep>");
  Prog->Storage()->SetValName("<keep>");
  // The files one after another on this thread, each committed on its own
  // as it is written.
  TSafeFileGroup::TLimits limits;
  limits.MaxFiles = 1;
  limits.MaxTime = std::chrono::hours(1);
  SetConversionWorkersForTests(0);
  SetSafeFileGroupLimitsForTests(&limits);
  gCancelAtRename = a;
  SafeFileBeforeRenameForTests(CancelAtRename);
  const TOnScopeExit seams([] {
    SafeFileBeforeRenameForTests(nullptr);
    SetSafeFileGroupLimitsForTests(nullptr);
    SetConversionWorkersForTests(-1);
  });
  const TConversionReport report = Prog->ConvertFiles(true, false);
  EXPECT_TRUE(report.Canceled);
  ASSERT_EQ(report.Results.size(), 1u);
  EXPECT_EQ(List()->Items()[0].Status, fpsModified);
  EXPECT_EQ(List()->Items()[1].Status, fpsNew);
  const int32_t t = List()->Items()[0].TextInfoIndex;
  ASSERT_GE(t, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return List()->AllReadersIdle() && List()->TextInfos[t].Read; }, 60000));
  const TTextInfo whole(a);
  ASSERT_EQ(whole.LineBreak(), lbCRLF);
  const TFileListViewTextInfo& shown = List()->TextInfos[t];
  EXPECT_EQ(shown.LineBreak, lbCRLF);
  EXPECT_EQ(shown.Lines, whole.Lines());
  EXPECT_EQ(shown.Chars, whole.Chars());
  EXPECT_EQ(shown.Words, whole.Words());
}

// A close request that a modal progress window would swallow reaches the
// window: it cancels the run as Cancel does, then the window closes.
TEST_F(ProgWindow, ClosingTheWindowDuringARunCancelsItAndThenCloses) {
  const std::string out = Dir.Folder("out");
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) List()->AddPath(Dir.File(n, "x\r\n"), false);
  List()->FinishAdding();
  Prog->Options()->SetTabActive(0, true);
  Prog->Storage()->SetValFolder(out);
  Prog->Storage()->SetValName("%name%");
  Prog->show();
  bool blocked = true, closedAtOnce = true, ran = false;
  // A timer of the test's own, so that nothing fires after the test.
  QTimer during;
  during.setSingleShot(true);
  QObject::connect(&during, &QTimer::timeout, [&] {
    ran = true;
    blocked = QGuiApplication::modalWindow() != nullptr || !Prog->isEnabled();
    closedAtOnce = Prog->close();
  });
  during.start(0);
  const TConversionReport report = Prog->ConvertFiles(true, false);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(blocked);
  EXPECT_FALSE(closedAtOnce);
  EXPECT_TRUE(report.Canceled);
  // The first file's group had not begun its flush: let go with it.
  EXPECT_TRUE(report.Results.empty());
  EXPECT_EQ(EntriesIn(out), 0u);
  QCoreApplication::processEvents();
  EXPECT_FALSE(Prog->isVisible());
}

// Clicking Cancel, or closing the window, while the file being converted
// in place is converted in memory (its line breaks) ends the conversion
// there: the file is left as it was, with no temporary file beside it, its
// row keeps its status, and after a close the window closes.
TEST_F(ProgWindow, CancelOrCloseDuringTheConversionInMemoryLeavesTheFileAsItWas) {
  const std::string text = LongText(size_t{10} << 20, "\n");
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "window closed" : "Cancel clicked");
    const std::string src = Dir.Folder(close ? "closed" : "canceled");
    const std::string big = Dir.File(close ? "closed/big.txt" : "canceled/big.txt", text);
    List()->RemoveAll();
    List()->AddPath(big, false);
    List()->FinishAdding();
    Prog->Options()->SetTabActive(0, true);
    Prog->Options()->SetControlValueText(2, "CRLF", true);
    Prog->Storage()->SetValFolder("<keep>");
    Prog->Storage()->SetValName("<keep>");
    Prog->Storage()->SetValFormat("<keep>");
    Prog->show();
    static Tprog* window;
    window = Prog.get();
    const TPassStop stop(TMorphexPass::LineBreaks, close ? std::function<void()>([] { window->close(); })
                                                         : std::function<void()>([] { ClickVisibleButton("cancel"); }));
    const TConversionReport report = Prog->ConvertFiles(true, false);
    EXPECT_TRUE(stop.Acted());
    EXPECT_TRUE(stop.Heard());
    EXPECT_EQ(stop.LaterNotes(), 0) << "converted on";
    EXPECT_TRUE(report.Canceled);
    EXPECT_TRUE(report.Results.empty());
    EXPECT_EQ(List()->Items()[0].Status, fpsNew);
    EXPECT_TRUE(ReadBytes(big) == text) << "the file was changed";
    EXPECT_EQ(EntriesIn(src), 1u) << "a temporary file was left";
    QCoreApplication::processEvents();
    EXPECT_EQ(Prog->isVisible(), !close);
  }
}

// Cancel clicked while the third of the four files split from a source is
// written, groups of two files, with the source to be deleted: the first
// two were saved. The source's row says that saving failed and the message
// after the run names the two files, in the interface language; the source
// stays, and the next file is not begun.
TEST_F(ProgWindow, CancelBetweenTheCommitsOfASplitNamesTheFilesSavedAfterTheRun) {
  std::vector<std::string>& shown = CaptureListMessages();
  const std::string out = Dir.Folder("out");
  const std::string text = "p1#p2#" + LongText(kWorkStopCheckBytes * 2, "\n") + "#p4";
  const std::string source = Dir.File("p.txt", text), next = Dir.File("q.txt", "q\r\n");
  TMorphexObj& engine = *Prog->Converter();
  engine.ActionFileSplit = true;
  engine.FileSplitText = "#";
  TSafeFileGroup::TLimits limits;
  limits.MaxFiles = 2;
  limits.MaxTime = std::chrono::hours(1);
  SetSafeFileGroupLimitsForTests(&limits);
  const TOnScopeExit seams([&engine] {
    SetSafeFileGroupLimitsForTests(nullptr);
    engine.ActionFileSplit = false;
  });
  const std::vector<std::string> saved{out + "/p1.txt", out + "/p2.txt"};
  const struct {
    TLanguageID Id;
    std::string Header, Why;
  } languages[] = {
      {kLanguageEnglish, "These files were not converted:",
       "the conversion was stopped before all the files made from it were saved; only these were saved: "},
      {kLanguageArabic, "لم يتم تحويل هذه الملفات:",
       "أُوقف التحويل قبل حفظ جميع الملفات المنشأة منه؛ لم يُحفظ سوى هذه الملفات: "},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.Id);
    for (const std::string& path : saved) std::filesystem::remove(path);
    Prog->SP()->SetLanguage(l.Id);
    Prog->Options()->SetTabActive(0, true);
    Prog->Storage()->SetValFolder(out);
    Prog->Storage()->SetValName("%name%");
    Prog->Storage()->SetOptDeleteOriginalFile(true);
    List()->RemoveAll();
    List()->AddPath(source, false);
    List()->AddPath(next, true);
    shown.clear();
    const TPassStop stop(TMorphexPass::Write, [] { ClickVisibleButton("cancel"); });
    const TConversionReport report = Prog->ConvertFiles(true, false);
    EXPECT_TRUE(stop.Acted());
    EXPECT_TRUE(report.Canceled);
    ASSERT_EQ(List()->GetFileCount(), 2);
    EXPECT_EQ(List()->Items()[0].Status, fpsSavingFailed);
    EXPECT_EQ(List()->Items()[1].Status, fpsNew);
    EXPECT_TRUE(ReadBytes(source) == text) << "the source was changed or deleted";
    EXPECT_EQ(ReadBytes(next), "q\r\n");
    EXPECT_EQ(ReadBytes(saved[0]), "p1");
    EXPECT_EQ(ReadBytes(saved[1]), "p2");
    EXPECT_EQ(EntriesIn(out), 2u);
    EXPECT_EQ(shown, std::vector<std::string>{SprResText(7) + "|" + l.Header + "\r\n" + Isolated(source) + ": " +
                                              l.Why + Isolated(saved[0]) + ", " + Isolated(saved[1])});
  }
  Prog->SP()->SetLanguage(kLanguageEnglish);
}

namespace {

// Cancel clicked in the progress window right after the run deleted this
// source (the interface thread's delete).
std::string gCancelAfterDeleteOf;
void CancelAfterDelete(const std::string& APath) {
  if (APath == gCancelAfterDeleteOf && QThread::currentThread() == qApp->thread()) ClickVisibleButton("cancel");
}

// Another program writes to this source once its copy is saved, before its
// delete.
std::string gWrittenToAfterSaving;
void WriteToTheSourceOf(const std::string& ATarget) {
  if (std::filesystem::path(ATarget).filename() == std::filesystem::path(gWrittenToAfterSaving).filename())
    std::ofstream(gWrittenToAfterSaving, std::ios::binary | std::ios::app) << "written since";
}

}  // namespace

// Cancel clicked as the sources of one group's copies are deleted: the
// sources after it stay, their rows converted as those of the sources
// deleted, and the note after the run says that the stop kept them, for one
// file or several, in the interface language; the sources before it whose
// delete failed (a folder the user may not change) or was refused (a source
// written to since its read) are named apart, each with why.
TEST_F(ProgWindow, SourcesKeptByACancelDuringTheDeletesAreNamedAfterTheRun) {
  std::vector<std::string>& shown = CaptureListMessages();
  const std::string out = Dir.Folder("out"), locked = Dir.Folder("locked");
  const std::string d = locked + "/d.txt", e = Dir / "e.txt";
  const std::string a = Dir / "a.txt", b = Dir / "b.txt", c = Dir / "c.txt";
  TSafeFileGroup::TLimits limits;
  limits.MaxFiles = 10;
  limits.MaxTime = std::chrono::hours(1);
  SetConversionWorkersForTests(0);
  SetSafeFileGroupLimitsForTests(&limits);
  SafeFileAfterUnlinkForTests(CancelAfterDelete);
  gWrittenToAfterSaving = e;
  ConversionRunBeforeTargetLookForTests(WriteToTheSourceOf);
  const TOnScopeExit seams([&locked] {
    LockFolder(locked, false);
    ConversionRunBeforeTargetLookForTests(nullptr);
    SafeFileAfterUnlinkForTests(nullptr);
    SetSafeFileGroupLimitsForTests(nullptr);
    SetConversionWorkersForTests(-1);
  });
  Dir.File("locked/d.txt", "s\r\n");
  if (!LockFolder(locked, true)) GTEST_SKIP() << "the file system has no immutable folders";
  // Root may delete in a folder without write permission, not in an immutable one.
  const std::string refused = std::strerror(::geteuid() == 0 ? EPERM : EACCES);
  const struct {
    TLanguageID Id;
    std::string CancelAfter;
    std::vector<std::string> Kept;
    std::string NotDeleted, Changed, Stopped;
  } cases[] = {
      {kLanguageEnglish, a, {b, c}, "These files could not be deleted:", "it changed since it was read",
       "The conversion was stopped before these files were deleted, so they were kept:"},
      {kLanguageGerman, b, {c}, "Diese Dateien konnten nicht gel\u00F6scht werden:",
       "sie wurde ge\u00E4ndert, seit sie gelesen wurde",
       "Die Konvertierung wurde angehalten, bevor diese Datei gel\u00F6scht wurde; sie wurde daher behalten:"},
      {kLanguageArabic, a, {b, c}, "تعذر حذف هذه الملفات:", "تغيّر منذ قراءته",
       "أُوقف التحويل قبل حذف هذه الملفات، لذا احتُفظ بها:"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Id);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "e.txt"}) Dir.File(name, "s\r\n");
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    Prog->Storage()->SetOptDeleteOriginalFile(true);
    ListToWriteWithLF(k.Id, out, {d, e, a, b, c});
    shown.clear();
    gCancelAfterDeleteOf = k.CancelAfter;
    const TConversionReport report = Prog->ConvertFiles(true, false);
    EXPECT_TRUE(report.Canceled);
    ASSERT_EQ(List()->GetFileCount(), 5);
    std::string kept;
    for (int32_t i = 0; i < 5; ++i) {
      const std::string path = List()->GetFilePath(i);
      EXPECT_EQ(List()->Items()[i].Status, fpsModified) << path;
      EXPECT_EQ(ReadBytes(out + "/" + std::filesystem::path(path).filename().string()), "s\n");
      const bool stays =
          path == d || path == e || std::find(k.Kept.begin(), k.Kept.end(), path) != k.Kept.end();
      EXPECT_EQ(std::filesystem::exists(path), stays) << path;
      if (stays && path != d && path != e) kept += "\r\n" + Isolated(path);
    }
    EXPECT_EQ(shown, std::vector<std::string>{SprResText(4) + "|" + k.NotDeleted + "\r\n" + Isolated(d) + ": " +
                                              SprResReasonText(refused) + "\r\n" + Isolated(e) + ": " + k.Changed +
                                              "\r\n\r\n" + k.Stopped + kept});
  }
  Prog->SP()->SetLanguage(kLanguageEnglish);
}

namespace {

// A Cancel click, or a close of the main window, posted to the window as the
// run is to rename gPostAtRename: it is taken in where the run lets the
// window's input run, and only there. The window keeps its own refresh
// interval, so that the click comes between two of its refreshes.
std::string gPostAtRename;
Tprog* gRunWindow = nullptr;
bool gPostClose = false;
void PostAtRename(const std::string& APath) {
  if (APath != gPostAtRename) return;
  if (gPostClose)
    QMetaObject::invokeMethod(gRunWindow, [] { gRunWindow->close(); }, Qt::QueuedConnection);
  else
    QMetaObject::invokeMethod(gRunWindow, [] { ClickVisibleButton("cancel"); }, Qt::QueuedConnection);
}

}  // namespace

// A Cancel clicked, or the main window closed, while a group's renames are
// under way is taken in right before the next rename, however soon after
// the window's last refresh, and no further rename begins: the files renamed
// before are converted (their sources deleted), the others are left as they
// were, their rows as before the run.
TEST_F(ProgWindow, CancelOrCloseWhileAGroupRenamesLetsNoFurtherRenameBegin) {
  // One group for the whole run, committed on this thread at its end.
  TSafeFileGroup::TLimits limits;
  limits.MaxTime = std::chrono::hours(1);
  SetConversionWorkersForTests(0);
  SetSafeFileGroupLimitsForTests(&limits);
  SafeFileBeforeRenameForTests(PostAtRename);
  const TOnScopeExit seams([] {
    SafeFileBeforeRenameForTests(nullptr);
    SetSafeFileGroupLimitsForTests(nullptr);
    SetConversionWorkersForTests(-1);
  });
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "window closed" : "Cancel clicked");
    const std::string from = close ? "closed" : "canceled";
    const std::string out = Dir.Folder(from + "-out");
    std::vector<std::string> sources;
    List()->RemoveAll();
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
      sources.push_back(Dir.File(from + "/" + n, "x\r\n"));
      List()->AddPath(sources.back(), false);
    }
    List()->FinishAdding();
    Prog->Options()->SetTabActive(0, true);
    Prog->Options()->SetControlValueText(2, "LF", true);
    Prog->Storage()->SetValFolder(out);
    Prog->Storage()->SetValName("%name%");
    Prog->Storage()->SetOptDeleteOriginalFile(true);
    Prog->show();
    gRunWindow = Prog.get();
    gPostClose = close;
    gPostAtRename = out + "/b.txt";
    const TConversionReport report = Prog->ConvertFiles(true, false);
    EXPECT_TRUE(report.Canceled);
    EXPECT_EQ(report.Results.size(), 2u);
    EXPECT_EQ(ReadBytes(out + "/a.txt"), "x\n");
    EXPECT_EQ(ReadBytes(out + "/b.txt"), "x\n");
    EXPECT_EQ(EntriesIn(out), 2u);
    EXPECT_FALSE(std::filesystem::exists(sources[0]));
    EXPECT_FALSE(std::filesystem::exists(sources[1]));
    EXPECT_EQ(ReadBytes(sources[2]), "x\r\n");
    EXPECT_EQ(ReadBytes(sources[3]), "x\r\n");
    EXPECT_EQ(List()->Items()[2].Status, fpsNew);
    EXPECT_EQ(List()->Items()[3].Status, fpsNew);
    QCoreApplication::processEvents();
    EXPECT_EQ(Prog->isVisible(), !close);
  }
}

// A stop signal while the progress window asks whether to overwrite a
// target (one the run wrote from another file) closes the question as its
// Cancel does, with the same outcome (the file asked about is not written,
// the one before it stays converted), and the run ends as after a signal.
TEST_F(ProgWindow, AStopSignalDuringTheOverwriteQuestionAnswersItAsItsCancel) {
  // A signal ignored where the tests were started is not caught: here it is.
  struct sigaction started {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &started), 0);
  std::signal(SIGTERM, SIG_DFL);
  const TOnScopeExit restore([&started] { ::sigaction(SIGTERM, &started, nullptr); });
  Prog->AskOverwrite = nullptr;  // the progress window's own question
  for (const int signal : {0, SIGTERM}) {
    SCOPED_TRACE(signal ? "SIGTERM" : "Cancel clicked");
    const std::string from = signal ? "signaled" : "canceled";
    const std::string out = Dir.Folder(from + "-out");
    const std::string a = Dir.File(from + "/a/x.txt", "a\r\n"), b = Dir.File(from + "/b/x.txt", "b\r\n");
    List()->RemoveAll();
    List()->AddPath(a, false);
    List()->AddPath(b, true);
    Prog->Options()->SetTabActive(0, true);
    Prog->Options()->SetControlValueText(2, "LF", true);
    Prog->Storage()->SetValFolder(out);
    Prog->Storage()->SetValName("%name%");
    // Once the question shows: the signal, or a click on Cancel. A question
    // still there long after the signal is answered No, so that the test
    // ends.
    int asked = 0;
    bool stayed = false;
    QElapsedTimer since;
    QTimer during;
    during.setInterval(5);
    QObject::connect(&during, &QTimer::timeout, [&] {
      if (!VisibleButton("yes")) return;
      if (asked++ == 0) {
        since.start();
        if (signal != 0)
          ::raise(signal);
        else
          ClickVisibleButton("cancel");
      } else if (since.elapsed() > 5000) {
        stayed = true;
        ClickVisibleButton("no");
      }
    });
    during.start();
    const TConversionReport report = Prog->ConvertFiles(true, false);
    during.stop();
    EXPECT_GE(asked, 1);
    EXPECT_FALSE(stayed) << "the question stayed";
    EXPECT_TRUE(report.Canceled);
    EXPECT_EQ(report.StopSignal, signal);
    ASSERT_EQ(report.Results.size(), 2u);
    EXPECT_EQ(report.Results[0].Status, fpsModified);
    EXPECT_EQ(report.Results[1].Status, fpsFileExists);
    EXPECT_EQ(ReadBytes(out + "/x.txt"), "a\n");
    EXPECT_EQ(EntriesIn(out), 1u);
    EXPECT_EQ(ReadBytes(a), "a\r\n");
    EXPECT_EQ(ReadBytes(b), "b\r\n");
    EXPECT_EQ(StopSignalReceived(), 0);
  }
}

TEST_F(ProgWindow, NoInTheOverwriteQuestionGivesSevenAndTheRunGoesOn) {
  const std::string out = Dir.Folder("out");
  Dir.File("out/a.txt", "old");
  List()->AddPath(Dir.File("a.txt", "a\r\n"), false);
  List()->AddPath(Dir.File("b.txt", "b\r\n"), true);
  Prog->Options()->SetTabActive(0, true);
  Prog->Storage()->SetValFolder(out);
  Prog->Storage()->SetValName("%name%");
  Prog->Options()->SetControlValueText(2, "LF", true);
  Prog->AskOverwrite = nullptr;  // the progress window's own question
  ButtonClicker no("no");
  const TConversionReport report = Prog->ConvertFiles(true, false);
  EXPECT_EQ(no.Clicks, 1);
  EXPECT_EQ(report.Results[0].Status, fpsFileExists);
  EXPECT_EQ(ReadBytes(out + "/a.txt"), "old");
  EXPECT_EQ(report.Results[1].Status, fpsModified);
  EXPECT_EQ(List()->Items()[0].Status, fpsFileExists);
}

TEST_F(ProgWindow, InPlaceKeepsTheExtensionsCaseAndWritesNoOtherFile) {
  const std::string src = Dir.Folder("src");
  const char* names[] = {"Notes.TXT", "README.Debian", "a.Txt"};
  for (const char* n : names) List()->AddPath(Dir.File("src/" + std::string(n), "x\r\n"), false);
  List()->FinishAdding();
  Prog->Options()->SetTabActive(0, true);
  Prog->Options()->SetControlValueText(2, "LF", true);
  Prog->Storage()->SetValFolder("<keep>");
  Prog->Storage()->SetValName("<keep>");
  Prog->Storage()->SetValFormat("<keep>");
  Prog->AskOverwrite = [](const std::string&, const std::string&) {
    ADD_FAILURE() << "an in-place target is no other file to ask about";
    return false;
  };
  const TConversionReport report = Prog->ConvertFiles(true, false);
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(src)) {
    found.push_back(e.path().filename().string());
    EXPECT_EQ(ReadBytes(e.path()), "x\n") << found.back();
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"Notes.TXT", "README.Debian", "a.Txt"}));
  for (const auto& r : report.Results) EXPECT_EQ(r.Status, fpsModified) << r.Path;
}

TEST_F(ProgWindow, ASecondSourceForOneTargetGetsTheOverwriteQuestion) {
  const std::string out = Dir.Folder("out");
  List()->AddPath(Dir.File("sub1/a.txt", "one\r\n"), false);
  List()->AddPath(Dir.File("sub2/a.txt", "two\r\n"), true);
  Prog->Options()->SetTabActive(0, true);
  Prog->Options()->SetControlValueText(2, "LF", true);
  Prog->Storage()->SetValFolder(out);
  Prog->Storage()->SetValName("%name%");
  Prog->AskOverwrite = nullptr;  // the progress window's own question
  std::string question;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&question] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* desc = top->isVisible() ? top->findChild<QLabel*>("questionDesc") : nullptr;
      if (desc && desc->isVisible() && question.empty()) {
        question = desc->text().toStdString();
        ClickVisibleButton("no");
      }
    }
  });
  watch.start();
  const TConversionReport report = Prog->ConvertFiles(true, false);
  EXPECT_NE(question.find("a.txt"), std::string::npos) << question;
  EXPECT_EQ(report.Results[1].Status, fpsFileExists);
  EXPECT_EQ(ReadBytes(out + "/a.txt"), "one\n");
  EXPECT_EQ(List()->Items()[1].Status, fpsFileExists);
}

TEST_F(ProgWindow, TheMessagesButtonReadsTheLanguagesOk) {
  Tprog window;  // its own message, not the fixture's recorder
  SprResLoadLanguage(kLanguageSpanish);
  QString caption;
  QTimer during;
  during.setSingleShot(true);
  QObject::connect(&during, &QTimer::timeout, [&caption] {
    if (QWidget* dialog = QApplication::activeModalWidget())
      if (auto* button = dialog->findChild<QPushButton*>()) {
        caption = button->text();
        button->click();
      }
  });
  during.start(0);
  window.ShowInfo(SprResText(1), SprResText(839));
  SprResLoadLanguage(kLanguageEnglish);
  EXPECT_EQ(caption, "Aceptar");
}

// A click on the "Help and Introduction" link below the file list opens the
// program's own help window on its first page, as the menu item of that
// name does, not a web address.
TEST_F(ProgWindow, TheHelpLinkOpensTheHelpWindow) {
  QLabel* link = nullptr;
  for (QLabel* label : Prog->findChildren<QLabel*>())
    if (label->text().contains(">Help and Introduction</a>")) link = label;
  ASSERT_NE(link, nullptr);
  Prog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Prog.get()));
  TInfoDialogObj* info = Prog->SP()->InfoDialog();
  ASSERT_EQ(info->Window(), nullptr);
  QTest::mouseClick(link, Qt::LeftButton, {}, link->contentsRect().center());
  QWidget* help = info->Window();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->windowTitle().toStdString(), "Help and Introduction");
  EXPECT_EQ(help->findChild<QTabWidget*>("pc")->currentWidget()->objectName(), "tab5000");
}

// A help window that was minimised (from its normal or its maximised size)
// comes back, in front and active, on each way to the help: the link below
// the list, the menu item and F1; maximised stays maximised.
TEST_F(ProgWindow, EveryWayToTheHelpBringsAMinimisedHelpWindowBack) {
  auto* link = Prog->findChild<QLabel*>("la_link");
  auto* item = Prog->findChild<QAction*>("m_info0");
  ASSERT_NE(link, nullptr);
  ASSERT_NE(item, nullptr);
  Prog->show();
  const struct {
    const char* What;
    std::function<void()> Open;
  } ways[] = {
      {"link", [link] { QTest::mouseClick(link, Qt::LeftButton, {}, link->contentsRect().center()); }},
      {"menu item", [item] { item->trigger(); }},
      {"F1", [this] { QTest::keyClick(Prog.get(), Qt::Key_F1); }},
  };
  TInfoDialogObj* info = Prog->SP()->InfoDialog();
  for (const bool maximised : {false, true}) {
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(way.What) + (maximised ? ", maximised" : ""));
      info->ShowInfoWindow(TInfoDialogObj::kLastPage);
      QWidget* help = info->Window();
      ASSERT_NE(help, nullptr);
      if (maximised) help->showMaximized();
      help->showMinimized();
      ASSERT_TRUE(help->isMinimized());
      QApplication::setActiveWindow(Prog.get());
      ASSERT_TRUE(QTest::qWaitForWindowActive(Prog.get()));
      way.Open();
      EXPECT_EQ(info->Window(), help);
      EXPECT_TRUE(help->isVisible());
      EXPECT_FALSE(help->isMinimized());
      EXPECT_EQ(help->isMaximized(), maximised);
      EXPECT_TRUE(QTest::qWaitForWindowActive(help));
      EXPECT_EQ(help->findChild<QTabWidget*>("pc")->currentWidget()->objectName(), "tab5000");
    }
    info->Window()->showNormal();
  }
}

// Escape closes the drop-down, menu, completer or in-place editor that is
// open and leaves the window; with nothing open it is Exit.
TEST_F(ProgWindow, EscapeClosesWhatIsOpenAndOnlyThenExits) {
  TSettingsContainerSpr* sc = Prog->Options();
  for (int32_t tab : {0, 1}) sc->SetTabOpen(tab, true);
  // A completer's list and an item view's editor, as a panel of the window
  // may hold them.
  auto* edit = new QLineEdit(Prog->centralWidget());
  edit->setCompleter(new QCompleter(QStringList{"alpha", "alpine"}, edit));
  auto* list = new TVirtualListView(Prog->centralWidget());
  list->Model()->AddColumn(vlvColCustomStr, 0, "Name", 80, 1, taLeftJustify, vlvEditText);
  list->Model()->AddItem(0, false, TInt64Array{}, TStrArray{"r0"});
  list->setGeometry(0, 0, 200, 100);
  Prog->show();
  QApplication::setActiveWindow(Prog.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Prog.get()));
  const auto dropDown = [sc](int32_t AControl) {
    return [sc, AControl] {
      auto* box = qobject_cast<QComboBox*>(sc->Control(AControl)->Control);
      ASSERT_NE(box, nullptr);
      box->setFocus();
      box->showPopup();
    };
  };
  QMenuBar* bar = Prog->menuBar();
  const struct {
    const char* what;
    std::function<void()> open;
  } cases[] = {
      {"line breaks, save as", dropDown(2)},
      {"encoding, read as", dropDown(4)},
      {"encoding, save as", dropDown(5)},
      {"byte order mark", dropDown(6)},
      {"menu File", [bar] {
         QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().front()).center());
       }},
      {"the list's context menu", [this] {
         QWidget* viewport = Prog->FileList()->viewport();
         QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
         QApplication::sendEvent(viewport, &event);
       }},
      {"completer", [edit] {
         edit->show();
         edit->setFocus();
         QTest::keyClicks(edit, "al");
       }},
      {"in-place editor", [list] {
         list->show();
         TVirtualListViewCellInfo cell;
         list->GetFirstCellOfItem(0, cell);
         list->StartCellEdit(cell);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.open();
    ASSERT_TRUE(QApplication::activePopupWidget() || list->Editing());
    PressEscape();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(list->Editing());
    EXPECT_TRUE(Prog->isVisible());
  }
  Prog->ConvertButton()->setFocus();
  PressEscape();
  EXPECT_FALSE(Prog->isVisible());
}

TEST_F(ProgWindow, OptionChangesAndTabClicksReachTheEngine) {
  TMorphexObj* engine = Prog->Converter();
  auto* lineBreaks = qobject_cast<QCheckBox*>(Prog->Options()->Tab(0)->CaptionControl);
  ASSERT_NE(lineBreaks, nullptr);
  lineBreaks->click();  // the user activates the tab
  EXPECT_EQ(engine->LineBreakRead, static_cast<uint32_t>(lbAutoDetect));
  auto* write = dynamic_cast<TLineBreakComboBox*>(Prog->Options()->Control(2)->Control);
  ASSERT_NE(write, nullptr);
  write->SetLineBreak(lbCRLF);  // programmatic: only to learn the item's row
  const int crlf = write->currentIndex();
  write->SetLineBreak(lbKeep);
  write->setCurrentIndex(crlf);  // as the user chooses the item
  emit write->activated(crlf);
  EXPECT_EQ(engine->LineBreakWrite, static_cast<uint32_t>(lbCRLF));
  lineBreaks->click();  // inactive again: keep on writing
  EXPECT_EQ(engine->LineBreakWrite, static_cast<uint32_t>(lbKeep));
}

// The window's geometry through the start settings: saved by one window,
// read back by a fresh one while it is still hidden (as at start-up), then
// shown. The desktop is a 1920 x 1080 screen, whatever the test platform's is.
class ProgWindowGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    SprResProgramInit();
    SprResLoadLanguage(kLanguageEnglish);
  }
  std::unique_ptr<Tprog> Start() {
    auto prog = std::make_unique<Tprog>();
    TVRNProgObj* sp = prog->SP();
    sp->SystemLanguageName = "en_US";
    sp->SystemLanguageFallback = "en";
    sp->AppDir = App.Path().string() + "/";
    sp->SplashScreenAutoShow = false;
    sp->EnableAutoMaximizeIfProgIsTooBigForScreen = false;
    sp->Screens = [] { return std::vector<QRect>{QRect(0, 0, 1920, 1080)}; };
    EXPECT_TRUE(prog->Init());
    sp->Settings()->ShowMessage = [](int32_t, int32_t, bool, const std::string&) {};
    return prog;
  }
  static TCollapsiblePanel* StoragePanel(Tprog* AProg) {
    return AProg->findChild<TCollapsiblePanel*>("pa_storage");
  }
  // The "windowsize" lines of the start settings, in file order.
  std::vector<std::string> WindowSizeLines() const {
    std::vector<std::string> lines;
    std::string text = ReadBytes(Config.ProgramFolder() + "/start.qvs");
    std::erase(text, '\r');
    bool inside = false;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      if (!line.empty() && line[0] == '[') inside = line == "[windowsize]";
      else if (inside && !line.empty()) lines.push_back(line);
    }
    return lines;
  }
  PrivateConfigHome Config;
  TempDir App;
};

TEST_F(ProgWindowGeometry, GeometryStorageStateAndSplitterComeBackInAFreshWindow) {
  const struct {
    bool Maximized;
    bool StorageOpen;
    int Ratio;
  } cases[] = {{false, false, 700}, {false, true, 760}, {true, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Maximized ? "maximised" : "normal");
    auto a = Start();
    a->resize(1100, 640);
    a->move(40, 30);
    a->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(a.get()));
    ASSERT_NE(StoragePanel(a.get()), nullptr);
    StoragePanel(a.get())->SetOpen(c.StorageOpen);
    if (c.Maximized) {
      a->setWindowState(Qt::WindowMaximized);
      QTRY_VERIFY(a->isMaximized());
    } else {
      TConfigSaver ratio;
      ratio.WriteInteger("windowsize", "ratio_horizontal", c.Ratio);
      a->SPWindowSizeLoad("windowsize", ratio);
      ASSERT_EQ(a->SplitterPosition(), c.Ratio);
    }
    const int ratio = a->SplitterPosition();
    ASSERT_TRUE(a->SP()->Settings()->SaveSettings(kSettingsLocationConfigDir, "start.qvs", false));
    const std::string open = c.StorageOpen ? "1" : "0";
    // The normal place is kept while maximised.
    EXPECT_EQ(WindowSizeLines(),
              std::vector<std::string>({std::string("maximized=") + (c.Maximized ? "1" : "0"), "top=30", "left=40",
                                        "width=1100", "height=640", "state_storage=" + open,
                                        "ratio_horizontal=" + std::to_string(ratio)}));
    a.reset();

    auto b = Start();
    EXPECT_FALSE(b->isVisible());
    b->SP()->CentreWindowWhereNotLoaded();  // as at start-up: the stored place holds
    b->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(b.get()));
    EXPECT_EQ(b->isMaximized(), c.Maximized);
    if (!c.Maximized) {
      EXPECT_EQ(b->pos(), QPoint(40, 30));
      EXPECT_EQ(b->size(), QSize(1100, 640));
      EXPECT_EQ(b->SplitterPosition(), c.Ratio);
    }
    EXPECT_EQ(StoragePanel(b.get())->Open(), c.StorageOpen);
  }
}

TEST_F(ProgWindowGeometry, SwitchedOffNothingIsSavedOrApplied) {
  auto a = Start();
  a->SP()->SetSettingsSaveWindowSize(false);
  ASSERT_TRUE(a->SP()->Settings()->SaveSettings(kSettingsLocationConfigDir, "start.qvs", false));
  const std::string text = ReadBytes(Config.ProgramFolder() + "/start.qvs");
  EXPECT_EQ(text.find("[windowsize]"), std::string::npos);
  EXPECT_NE(text.find("windowsize=0"), std::string::npos);
  a.reset();
  // A file whose switch is off keeps its stored geometry out of the window.
  SaveTextToConfigDir("Vantrel", "start.qvs",
                      "[settings]\nwindowsize=0\n[windowsize]\nmaximized=1\ntop=100\nleft=100\nwidth=1000\n"
                      "height=500\nratio_horizontal=700\n");
  auto b = Start();
  b->SP()->CentreWindowWhereNotLoaded();  // no stored place: centred
  EXPECT_EQ(b->pos(), b->screen()->availableGeometry().center() - b->rect().center());
  b->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(b.get()));
  EXPECT_FALSE(b->SP()->SettingsSaveWindowSize());
  EXPECT_FALSE(b->isMaximized());
  EXPECT_EQ(b->size(), QSize(1212, 674));
  EXPECT_NE(b->SplitterPosition(), 700);
}

TEST_F(ProgWindowGeometry, ProfileItemLoadsTheNamedFileWithItsGeometry) {
  ASSERT_TRUE(SaveTextToConfigDir("Vantrel", "R&D.qvs", "[windowsize]\nwidth=1000\nheight=500\n"));
  auto prog = Start();
  auto* item = prog->findChild<QAction*>("m_settings_profiles_0");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text().toStdString(), "R&&D");
  EXPECT_EQ(prog->findChild<QAction*>("m_settings_profiles_1"), nullptr);
  item->trigger();
  EXPECT_EQ(prog->size(), QSize(1000, 500));
}

}  // namespace
