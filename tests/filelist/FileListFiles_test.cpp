// File-list files (export bytes, import in other encodings, chains of lists,
// a write that fails, the dialogs) and the list's keys in a settings document.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "filelist/FileListView.h"
#include "filelist/FileListViewSpr.h"
#include "foundation/platform/SafeFile.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/TempDir.h"
#include "textengine/ini/KOBDocINI.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "texts/SprResGlobal.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Paths(const TFileListModel& AModel) {
  std::vector<std::string> paths;
  for (const TFileListViewItem& item : AModel.Items()) paths.push_back(item.Path);
  return paths;
}

// A path as a message shows it: isolated, so that it reads left to right
// in a right-to-left language too.
std::string Isolated(const std::string& APath) { return "\xE2\x81\xA6" + APath + "\xE2\x81\xA9"; }

// UTF-16 LE with its mark.
std::string Utf16LE(const std::string& AAscii) {
  std::string out = "\xFF\xFE";
  for (char c : AAscii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Runs AOpen, which shows a file dialog; once it shows, ATyped is typed as
// its file name and the dialog accepted (closed, where it does not take the
// name). AKeepsLinks: whether the dialog returns paths with links unresolved.
void TypeInFileDialog(const std::function<void()>& AOpen, const std::string& ATyped, bool& AKeepsLinks) {
  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    shown = true;
    AKeepsLinks = dialog->testOption(QFileDialog::DontResolveSymlinks);
    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QString::fromStdString(ATyped));
    static_cast<QDialog*>(dialog)->accept();  // as its Open or Save button does
    if (dialog->isVisible()) dialog->reject();
  });
  AOpen();
  EXPECT_TRUE(shown);
}

}  // namespace

TEST(FileListFiles, ExportWritesEachPathWithCRLFInUTF8) {
  TempDir dir;
  const std::string a = dir.File("a.txt", "a"), b = dir.File("b c.txt", "b"), u = dir.File("Grüße ✓.txt", "u");
  TFileListModel model;
  model.AddPaths({a, b, u}, true);
  const std::string out = dir / "list.filelist";
  ASSERT_TRUE(model.ExportFileList(out));
  EXPECT_EQ(ReadBytes(out), a + "\r\n" + b + "\r\n" + u + "\r\n");
  TFileListModel empty;
  ASSERT_TRUE(empty.ExportFileList(dir / "empty.filelist"));
  EXPECT_EQ(ReadBytes(dir / "empty.filelist"), "");
}

// The other paths are saved, and the user is told which path a file of
// lines cannot hold (not that saving failed).
TEST(FileListFiles, APathWithALineBreakIsLeftOutAndNamed) {
  TempDir dir;
  const std::string a = dir.File("a.txt", "a"), odd = dir.File("two\nlines.txt", "b");
  TFileListView view;
  view.Model()->AddPaths({a, odd}, true);
  ASSERT_EQ(view.Model()->GetFileCount(), 2);
  TStrArray unlisted;
  EXPECT_TRUE(view.Model()->ExportFileList(dir / "list.filelist", &unlisted));
  EXPECT_EQ(unlisted, TStrArray{odd});
  EXPECT_EQ(ReadBytes(dir / "list.filelist"), a + "\r\n");
  std::string shown;
  view.ShowMessage = [&shown](const std::string& ACaption, const std::string& AText) { shown = ACaption + "|" + AText; };
  EXPECT_TRUE(view.ExportFileListTo(dir / "again.filelist"));
  EXPECT_EQ(shown, "Note|" + view.Model()->StrRes.StrPathsNotListed + "\r\n" +
                       Isolated(dir.Path().string() + "/two\xE2\x86\xB5lines.txt"));
}

// A chosen file that yields no path is named, a file over the size limit is
// named with the limit, and one not read with why; a list that does yield
// paths says nothing, nor does a name where nothing is.
TEST(FileListFiles, AnImportThatYieldsNoPathIsTold) {
  TempDir dir;
  const std::string a = dir.File("a.txt", "a");
  const std::string good = dir.File("good.filelist", a + "\r\n");
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) & 0xFF);
  const std::string random = dir.File("random.bin", noise);
  // The NUL would cut the line short to "a.txt", which exists.
  const std::string nul = dir.File("nul.filelist", std::string("a.txt\0zzz\r\n", 11));
  const std::string huge = dir / "huge.filelist";
  fs::resize_file(dir.File("huge.filelist", ""), TFileListModel::kMaxFileListSize + 1);  // sparse
  TFileListView view;
  std::vector<std::string> shown;
  view.ShowMessage = [&shown](const std::string& ACaption, const std::string& AText) {
    shown.push_back(ACaption + "|" + AText);
  };
  view.ImportChosenFileLists({good});
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Paths(*view.Model()), std::vector<std::string>{a});
  // Ones that are there but were not read are not said to hold no list:
  // a FIFO, and a file whose read fails (the first page of this process's
  // memory is not mapped).
  const std::string fifo = dir / "fifo.filelist";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string failing = "/proc/self/mem";
  const std::string loop = dir / "loop.filelist";
  fs::create_symlink("loop.filelist", loop);
  view.ImportChosenFileLists({random, huge, nul, fifo, failing, loop, dir / "gone.filelist"});
  const TFileListViewStrRes& s = view.Model()->StrRes;
  ASSERT_EQ(shown.size(), 3u);
  // Each reason reads in its own direction after its path.
  const auto reasoned = [](const std::string& AReason) { return "\xE2\x81\xA8" + AReason + "\xE2\x81\xA9"; };
  EXPECT_EQ(shown[0], "Error|" + s.StrFileListNotRead + "\r\n" + Isolated(fifo) + ": " +
                          reasoned("not a regular file but a FIFO") + "\r\n" + Isolated(failing) + ": " +
                          reasoned(std::strerror(EIO)) + "\r\n" + Isolated(loop) + ": " + reasoned(std::strerror(ELOOP)));
  EXPECT_EQ(shown[1], "Error|" + ReplaceAll(s.StrFileListTooLarge, "<X>", "256 MiB") + "\r\n" + Isolated(huge));
  EXPECT_EQ(shown[2], "Error|" + s.StrNoUsableFileList + "\r\n" + Isolated(random) + "\r\n" + Isolated(nul));
  EXPECT_EQ(Paths(*view.Model()), std::vector<std::string>{a});
}

// A list named through another user's link is not read: nothing of it is
// listed, neither the list nor what it names is opened or has its access
// time moved, and the message names the list and the link, with the part
// of the link rule that refused it: a link of another user than the owner
// of what it leads to, or, in a shared sticky folder, one of another user
// than the folder's owner, though link and target have one owner.
TEST(FileListFiles, AListNamedThroughAnotherUsersLinkIsNotRead) {
  const struct {
    const char* what;
    bool sharedFolder;  // share/ sticky and open to all, the target the link owner's
    std::string TFileListViewStrRes::*reason;
  } kinds[] = {
      {"to root's folder", false, &TFileListViewStrRes::StrRefusedLink},
      {"to their own folder, in a shared sticky folder", true, &TFileListViewStrRes::StrRefusedLinkInSharedFolder},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(std::string("another user's link ") + k.what);
    TForeignLinkTree tree(2);
    if (!tree.Given) GTEST_SKIP() << "only root can give a link to another user";
    const std::string link = tree.dir / "share/L";
    const std::string list = tree.dir.File("target/list.filelist", (tree.dir / "target/f01.txt") + "\r\n");
    if (k.sharedFolder) {
      ASSERT_EQ(::chmod((tree.dir / "share").c_str(), 01777), 0);
      for (const std::string& theirs : {tree.dir / "target", list})
        ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    }
    const auto aged = AgeAccessTimes(tree.dir / "target");
    const std::string named = link + "/list.filelist";
    TFileListView view;
    std::vector<std::string> shown;
    view.ShowMessage = [&shown](const std::string& ACaption, const std::string& AText) {
      shown.push_back(ACaption + "|" + AText);
    };
    {
      const TWatchedOpens opens({link, tree.dir / "target"});
      view.ImportChosenFileLists({named});
      EXPECT_EQ(opens.Count(), 0);
    }
    EXPECT_EQ(ReadSince(aged), std::vector<std::string>{});
    EXPECT_EQ(Paths(*view.Model()), std::vector<std::string>{});
    ASSERT_EQ(shown.size(), 1u);
    const TFileListViewStrRes& s = view.Model()->StrRes;
    EXPECT_EQ(shown[0], "Error|" + s.StrFileListNotRead + "\r\n" + Isolated(named) + ": " +
                            ReplaceAll(s.*k.reason, "<X>", Isolated(link)));
  }
}

// A list's line through another user's link is listed as a file behind that
// link, unread (its conversion names the link), also where the whole line
// is longer than the system lets a path be: the link on its way is the
// reason before anything said of what lies behind it, so such a line is
// not "too long". Without the link the long line is still too long.
TEST(FileListFiles, AListLineTooLongForAPathThroughAnotherUsersLinkIsTheLinksFile) {
  TForeignLinkTree tree(1);
  if (!tree.Given) GTEST_SKIP() << "only root can give a link to another user";
  const std::string target = tree.dir / "target";
  const TDeepFile deep(target, std::string(200, 'd'), 25, "deep.txt", "d");
  const std::string link = tree.dir / "share/L";
  const std::string short_ = link + "/f00.txt", long_ = link + deep.Path().substr(target.size());
  ASSERT_GE(long_.size(), size_t{PATH_MAX});
  const std::string list = tree.dir.File("list.txt", short_ + "\r\n" + long_ + "\r\n" + deep.Path() + "\r\n");
  TFileListModel model;
  {
    const TWatchedOpens opens({link, target});
    EXPECT_TRUE(model.ImportFileList(list, true));
    EXPECT_EQ(opens.Count(), 0);
  }
  EXPECT_EQ(Paths(model), (std::vector<std::string>{short_, long_}));
  for (const auto& item : model.Items()) EXPECT_TRUE(item.Unread) << item.Path;
  ASSERT_EQ(model.SkippedPaths.size(), 1u);
  EXPECT_EQ(model.SkippedPaths[0].Path, deep.Path());
  EXPECT_EQ(model.SkippedPaths[0].Error, std::strerror(ENAMETOOLONG));
}

// The messages of an import name every file they are about, however many,
// with no "…" for the rest: the message box scrolls.
TEST(FileListFiles, AnImportMessageNamesEveryFile) {
  TempDir dir;
  TStrArray lists;
  std::string lines;
  for (int i = 0; i < 12; ++i) {
    lists.push_back(dir.File("empty" + std::to_string(i) + ".filelist", ""));
    lines += "\r\n" + Isolated(lists.back());
  }
  TFileListView view;
  std::vector<std::string> shown;
  view.ShowMessage = [&shown](const std::string& ACaption, const std::string& AText) {
    shown.push_back(ACaption + "|" + AText);
  };
  view.ImportChosenFileLists(lists);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Error|" + view.Model()->StrRes.StrNoUsableFileList + lines);
  EXPECT_EQ(shown[0].find("\xE2\x80\xA6"), std::string::npos);
}

TEST(FileListFiles, TheMessageNamesEveryListNotReadBecauseOfALink) {
  TForeignLinkTree tree(12);
  if (!tree.Given) GTEST_SKIP() << "only root can give a link to another user";
  const std::string link = tree.dir / "share/L";
  TFileListView view;
  const std::string reason = ReplaceAll(view.Model()->StrRes.StrRefusedLink, "<X>", Isolated(link));
  TStrArray named;
  std::string lines;
  for (int i = 0; i < 12; ++i) {
    named.push_back(link + (i < 10 ? "/f0" : "/f") + std::to_string(i) + ".txt");
    lines += "\r\n" + Isolated(named.back()) + ": " + reason;
  }
  std::vector<std::string> shown;
  view.ShowMessage = [&shown](const std::string& ACaption, const std::string& AText) {
    shown.push_back(ACaption + "|" + AText);
  };
  view.ImportChosenFileLists(named);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Error|" + view.Model()->StrRes.StrFileListNotRead + lines);
  EXPECT_EQ(shown[0].find("\xE2\x80\xA6"), std::string::npos);
}

// A name typed in the list's file dialogs through another user's link
// comes back as typed, the link in it: an export there writes nothing and
// the import reads nothing, each saying so with the link in the interface
// language; Add Files lists the typed path, unread.
TEST(FileListFiles, TheDialogsHandOnTypedPathsThroughAnotherUsersLinkWhichTheMessagesName) {
  TForeignLinkTree tree(2);
  if (!tree.Given) GTEST_SKIP() << "only root can give a link to another user";
  const std::string link = tree.dir / "share/L";
  tree.dir.File("target/list.filelist", (tree.dir / "target/f01.txt") + "\r\n");
  const std::string mine = tree.dir.File("mine.txt", "mine");
  for (TLanguageID language : {kLanguageEnglish, kLanguageGerman}) {
    SCOPED_TRACE(language);
    SprResLoadLanguage(language);
    TFileListViewSpr view;
    view.SetLanguage();
    const TFileListViewStrRes& s = view.Model()->StrRes;
    const std::string reason = ReplaceAll(SprResText(759), "<X>", Isolated(link));
    std::vector<std::string> shown;
    view.ShowMessage = [&shown](const std::string& ACaption, const std::string& AText) {
      shown.push_back(ACaption + "|" + AText);
    };
    view.Model()->AddPath(mine, true);
    const size_t entries = EntriesIn(tree.dir / "target");
    // The dialog itself lists the folder behind the link, as the user may
    // see it; no file there is read.
    auto aged = AgeAccessTimes(tree.dir / "target");
    aged.erase(tree.dir / "target");
    bool keepsLinks = false;

    // Export, also to a folder that would have to be made behind the link.
    for (const std::string& typed : {link + "/export.filelist", link + "/new/export.filelist"}) {
      SCOPED_TRACE(typed);
      shown.clear();
      TypeInFileDialog([&] { view.ExportFileListDialog(); }, typed, keepsLinks);
      EXPECT_TRUE(keepsLinks);
      EXPECT_EQ(shown, std::vector<std::string>{SprResText(7) + "|" + Isolated(typed) + "\r\n" +
                                                view.Model()->GetStatusText(10) + "\r\n" + reason});
    }
    EXPECT_EQ(EntriesIn(tree.dir / "target"), entries);

    shown.clear();
    keepsLinks = false;
    const std::string list = link + "/list.filelist";
    {
      const TWatchedOpens opens({link, tree.dir / "target"});
      TypeInFileDialog([&] { view.ImportFileListDialog(); }, list, keepsLinks);
      EXPECT_EQ(opens.Count(), 0);
    }
    EXPECT_TRUE(keepsLinks);
    EXPECT_EQ(shown, std::vector<std::string>{SprResText(7) + "|" + s.StrFileListNotRead + "\r\n" + Isolated(list) +
                                              ": " + reason});
    EXPECT_EQ(ReadSince(aged), std::vector<std::string>{});

    keepsLinks = false;
    const std::string file = link + "/f01.txt";
    TypeInFileDialog([&] { view.AddFilesDialog(); }, file, keepsLinks);
    EXPECT_TRUE(keepsLinks);
    EXPECT_EQ(Paths(*view.Model()), (std::vector<std::string>{mine, file}));
    EXPECT_TRUE(view.Model()->Items()[1].Unread);
  }
  SprResLoadLanguage(kLanguageEnglish);
}

// A list may name any file, so one that belongs to neither the user nor
// root is not read as a list wherever it is met: named (or dropped), found
// in a searched folder, named by another list. It is still an item, and
// UnreadFileLists names it; the user's own lists and root's are read. Run
// as root and as an ordinary user, for whom root's list is no other's.
TEST(FileListFiles, AListOfAnotherUserIsNotReadWhereverItIsMet) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a list to another user";
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  const std::string target = dir.File("a.txt", "a\n");
  const uid_t owners[] = {0, kOtherUser, kThirdUser};
  const uid_t runners[] = {0, kOtherUser};
  const auto give = [](const std::string& APath, uid_t AOwner) {
    EXPECT_EQ(::chown(APath.c_str(), AOwner, AOwner), 0) << APath;
    ::chmod(APath.c_str(), 0644);
  };
  // by<owner>/x.filelist names a.txt; outer/<runner>-<owner>.filelist, the
  // runner's own, names that list.
  const auto folderOf = [](uid_t AOwner) { return "by" + std::to_string(AOwner); };
  const auto listOf = [&](uid_t AOwner) { return dir / (folderOf(AOwner) + "/x.filelist"); };
  const auto outerName = [](uid_t ARunner, uid_t AOwner) {
    return "outer/" + std::to_string(ARunner) + "-" + std::to_string(AOwner) + ".filelist";
  };
  for (uid_t owner : owners) {
    give(dir.File(folderOf(owner) + "/x.filelist", target + "\r\n"), owner);
    ::chmod((dir / folderOf(owner)).c_str(), 0755);
    for (uid_t runner : runners) give(dir.File(outerName(runner, owner), listOf(owner) + "\r\n"), runner);
  }
  ::chmod((dir / "outer").c_str(), 0755);
  const size_t root = dir.Path().string().size() + 1;
  const auto summary = [&](const std::string& AWay, uid_t AOwner, const TStrArray& AItems,
                           const std::vector<TFileListModel::TUnreadFileList>& AUnread) {
    std::string out = AWay + " " + std::to_string(AOwner) + ":";
    for (const std::string& item : AItems) out += " " + item.substr(root);
    out += " |";
    for (const auto& unread : AUnread) out += " " + unread.Path.substr(root) + " (" + unread.Reason + ")";
    return out + "\n";
  };
  const auto run = [&](uid_t ARunner) {
    std::string out;
    for (uid_t owner : owners) {
      const struct {
        const char* Way;
        std::string Added;
      } ways[] = {{"named", listOf(owner)}, {"found", dir / folderOf(owner)},
                  {"by a list", dir / outerName(ARunner, owner)}};
      for (const auto& way : ways) {
        TFileListModel model;
        model.ShowFileSearchProgressDialog = false;
        model.ShowFileIcons = false;
        model.SetContentReadersOff();
        model.SetReadOutAttributes(false);
        model.AddPaths({way.Added}, true);
        out += summary(way.Way, owner, Paths(model), model.UnreadFileLists);
      }
    }
    return out;
  };
  for (uid_t runner : runners) {
    SCOPED_TRACE(runner);
    std::string expected;
    for (uid_t owner : owners) {
      const bool read = owner == runner || owner == 0;
      TStrArray items;
      if (read) items.push_back(target);
      items.push_back(listOf(owner));
      std::vector<TFileListModel::TUnreadFileList> unread;
      if (!read) unread.push_back({listOf(owner), "it belongs to another user"});
      expected += summary("named", owner, items, unread) + summary("found", owner, items, unread);
      items.push_back(dir / outerName(runner, owner));
      expected += summary("by a list", owner, items, unread);
    }
    const std::optional<std::string> answer = runner == 0 ? run(0) : AsUser(runner, [&] { return run(runner); });
    if (!answer) GTEST_SKIP() << "cannot switch to user " << runner;
    EXPECT_EQ(*answer, expected);
  }
}

// The import names another user's list among those not read, with why,
// and reads nothing of what it names.
TEST(FileListFiles, TheImportSaysAListOfAnotherUserIsNotRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a list to another user";
  TempDir dir;
  const std::string a = dir.File("a.txt", "a");
  const std::string theirs = dir.File("theirs.filelist", a + "\r\n");
  ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  const std::string mine = dir.File("mine.filelist", a + "\r\n");
  TFileListView view;
  std::vector<std::string> shown;
  view.ShowMessage = [&shown](const std::string& ACaption, const std::string& AText) {
    shown.push_back(ACaption + "|" + AText);
  };
  view.ImportChosenFileLists({theirs});
  EXPECT_EQ(Paths(*view.Model()), std::vector<std::string>{});
  EXPECT_EQ(shown, std::vector<std::string>{"Error|" + view.Model()->StrRes.StrFileListNotRead + "\r\n" +
                                            Isolated(theirs) + ": \xE2\x81\xA8it belongs to another user\xE2\x81\xA9"});
  shown.clear();
  view.ImportChosenFileLists({mine});
  EXPECT_EQ(Paths(*view.Model()), std::vector<std::string>{a});
  EXPECT_EQ(shown, std::vector<std::string>{});
}

// A list over the size limit met while adding, named or found, is named
// with the limit (until the next adding), and listed itself as any file.
TEST(FileListFiles, AListTooLargeToReadIsNamedAndListedItself) {
  TempDir dir;
  const std::string huge = dir.File("big/huge.filelist", "");
  fs::resize_file(huge, TFileListModel::kMaxFileListSize + 1);  // sparse
  for (const std::string& added : {huge, dir / "big"}) {
    SCOPED_TRACE(added);
    TFileListModel model;
    model.ShowFileSearchProgressDialog = false;
    model.ShowFileIcons = false;
    model.SetContentReadersOff();
    model.AddPaths({added}, true);
    EXPECT_EQ(Paths(model), std::vector<std::string>{huge});
    ASSERT_EQ(model.UnreadFileLists.size(), 1u);
    EXPECT_EQ(model.UnreadFileLists[0].Path, huge);
    EXPECT_EQ(model.UnreadFileLists[0].Reason, "larger than 256 MiB");
    // The next adding starts afresh.
    model.AddPaths({dir.File("a.txt", "a")}, true);
    EXPECT_EQ(model.UnreadFileLists.size(), 0u);
  }
}

TEST(FileListFiles, ImportReadsOtherEncodingsTrimsAndSkipsWhatIsNoFile) {
  TempDir dir;
  const std::string a = dir.File("a.txt", "a"), b = dir.File("sub/b.txt", "b");
  dir.Folder("folder");
  // LF breaks, a padded line, a blank line, a folder, a missing file, a
  // relative path, a path cut short by a NUL.
  const std::string text = a + "\n  \t" + b + " \t\n\n" + (dir / "folder") + "\n" + (dir / "gone.txt") +
                           "\nsub/b.txt\n" + a + std::string(1, '\0') + "zzz\n";
  const std::string list = dir.File("list.txt", Utf16LE(text));
  TFileListModel model;
  model.AllowDublicates = false;
  EXPECT_TRUE(model.ImportFileList(list, true));
  EXPECT_EQ(Paths(model), (std::vector<std::string>{a, b}));
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_FALSE(model.ImportFileList(dir / "missing.filelist", true));
  EXPECT_FALSE(model.ImportFileList(dir / "folder", true));
  EXPECT_FALSE(model.ImportFileLists({}, true));
  // A line the system would not let the list look at is said, as a named
  // path is; one that leads nowhere (missing, a link to nowhere, a NUL in
  // it) is not even noted, for batch mode as for the window.
  fs::create_symlink("loop", dir / "loop");
  fs::create_symlink("nowhere", dir / "dangling");
  EXPECT_TRUE(model.ImportFileList(dir.File("more.txt", (dir / "loop/x.txt") + "\n" + (dir / "gone.txt") + "\n" +
                                                           (dir / "dangling") + "\n" + (dir / "a.txt/x") + "\n" +
                                                           a + std::string(1, '\0') + "\n"),
                                   true));
  EXPECT_EQ(Paths(model), (std::vector<std::string>{a, b}));
  ASSERT_EQ(model.SkippedPaths.size(), 1u);
  EXPECT_EQ(model.SkippedPaths[0].Path, dir / "loop/x.txt");
  EXPECT_EQ(model.SkippedPaths[0].Error, std::strerror(ELOOP));
  EXPECT_FALSE(model.SkippedPaths[0].NamedMissing);
}

// A line names the file its bytes name, or nothing: a name is never what a
// decoding made of other bytes. "é.txt" in UTF-8 is C3 A9; read as
// Windows-1252 it is "Ã©.txt", another file that is there too. A line that
// names nothing may be lines of other breaks, and is read as those; a line
// that names a file is read as it is.
TEST(FileListFiles, ALineNamesTheFileItsBytesNameOrNothing) {
  TempDir dir;
  const std::string e = dir.File("\xC3\xA9.txt", "e"), latin = dir.File("b\xFF.txt", "l"), plain = dir.File("p.txt", "p");
  dir.File("\xC3\x83\xC2\xA9.txt", "m");
  const std::string a = dir.File("a.txt", "a"), b = dir.File("b.txt", "b"), c = dir.File("c.txt", "c");
  dir.Folder("folder");
  const std::string inside = dir.File("folder/inside.txt", "i");
  const std::string twoLines = dir.File("two\nlines.txt", "t");
  dir.File("lines.txt", "l");
  dir.Folder("fold.txt ");
  const std::string fold = dir.File("fold.txt", "f");
  dir.File("+AOk-.txt", "u");
  // U+0100 U+0A41 U+0100 U+0D41 U+0100: units whose bytes, off their
  // borders, are LF and CR in either byte order, of 16 and of 32 bits.
  const std::string units = "\xC4\x80\xE0\xA9\x81\xC4\x80\xE0\xB5\x81\xC4\x80.txt";
  const std::string unitsFile = dir.File(units, "u");
  // A path longer than the system lets a path be, every name in it short.
  const TDeepFile deep(dir.Path(), std::string(200, 'd'), 25, "deep.txt", "d");
  ASSERT_GT(deep.Path().size(), size_t{PATH_MAX});
  // Lines of LF appended to a list of CR LF, as long together as that.
  std::string appended;
  std::vector<std::string> appendedFiles = {plain};
  while (appended.size() <= PATH_MAX) {
    appended += a + "\n" + b + "\n";
    appendedFiles.insert(appendedFiles.end(), {a, b});
  }
  const std::string utf8Mark = "\xEF\xBB\xBF";
  // UTF-16 LE with its mark: "b", an unpaired high surrogate, ".txt", then "p.txt".
  const std::string surrogate = "\xFF\xFE" + UTF16Bytes(u"b\xD800.txt\r\np.txt\r\n", false);
  const auto encoded = [](TCodePageID AEncoding, const std::string& AText) {
    std::string storage;
    return std::string(EncodeTextForFile(AText, AEncoding, true, storage));
  };
  struct TCase {
    std::string Name;
    std::string List;
    std::vector<std::string> Added;
    std::vector<TFinderSkippedPath> Said = {};
  };
  std::vector<TCase> cases = {
      {"UTF-8", "\xC3\xA9.txt\r\np.txt\r\n", {e, plain}},
      {"8-bit with one stray byte", "\xC3\xA9.txt\r\nb\xFF.txt\r\n", {e, latin}},
      {"8-bit with a UTF-8 mark", utf8Mark + "\xC3\xA9.txt\r\nb\xFF.txt\r\n", {e, latin}},
      {"Windows-1252 made elsewhere", "\xE9.txt\r\nb\xFF.txt\r\n", {e, latin}},
      {"UTF-16 with an unpaired surrogate", surrogate, {plain}},
      {"a line too long for a name", std::string(300, 'n') + "\r\np.txt\r\n", {plain}},
      {"a folder", "folder\r\np.txt\r\n", {plain}},
      {"a reading naming a folder", "fold.txt \r\n", {fold}},
      {"CR LF with lines of LF and CR in it", "a.txt\r\n b.txt \nc.txt\r\nfolder/inside.txt\rp.txt\r\n",
       {a, b, c, inside, plain}},
      {"8-bit CR LF with lines of LF in it", "b\xFF.txt\nb.txt\r\n", {latin, b}},
      {"LF with lines of CR in it", "a.txt\nb.txt\rc.txt\n", {a, b, c}},
      {"a line naming a file with a break in its name", "two\nlines.txt\r\n", {twoLines}},
      {"lines of LF longer together than a path", "p.txt\r\n" + appended + "\r\n", appendedFiles},
      {"a path longer than a path may be", deep.Path() + "\r\np.txt\r\n", {plain},
       {{deep.Path(), std::strerror(ENAMETOOLONG)}}},
      {"UTF-7", "+/v8-+AOk-.txt\r\n", {e}},
      {"GB18030 with its mark", "\x84\x31\x95\x33p.txt\r\nb.txt\r\n", {plain, b}},
      {"SCSU with its mark", "\x0E\xFE\xFFp.txt\r\nb.txt\r\n", {plain, b}},
      {"UTF-1 with its mark", "\xF7\x64\x4Cp.txt\r\nb.txt\r\n", {plain, b}},
  };
  for (const TCodePageID encoding : {cpUTF16LE, cpUTF16BE, cpUTF32LE, cpUTF32BE}) {
    const std::string name = EncodingToName(encoding, false);
    cases.push_back({name + " with LF", encoded(encoding, units + "\np.txt\n"), {unitsFile, plain}});
    cases.push_back({name + " CR LF with lines of LF and CR in it",
                     encoded(encoding, "a.txt\r\n" + units + "\nb.txt\r" + units + "\r\n"),
                     {a, unitsFile, b, unitsFile}});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string list = dir.File("list.txt", c.List);
    TFileListModel model;
    model.AddFolders = true;
    EXPECT_TRUE(model.ImportFileList(list, true));
    EXPECT_EQ(Paths(model), c.Added);
    // What names nothing is not said either.
    ASSERT_EQ(model.SkippedPaths.size(), c.Said.size())
        << (model.SkippedPaths.empty() ? std::string() : model.SkippedPaths.front().Path);
    for (size_t i = 0; i < c.Said.size(); ++i) {
      EXPECT_EQ(model.SkippedPaths[i].Path, c.Said[i].Path);
      EXPECT_EQ(model.SkippedPaths[i].Error, c.Said[i].Error);
    }
  }
}

// An import, a folder search or a batch of paths that an exception ends
// (here an event's) leaves nothing behind: what is added afterwards is no
// list's line and was found in no search, so a folder named is listed,
// with no searched folder, and no progress window stays.
TEST(FileListFiles, AnAddingEndedByAnExceptionLeavesLaterAddingsAlone) {
  TempDir dir;
  const std::string list = dir.File("list.txt", dir.File("a.txt", "a") + "\r\n");
  const std::string searched = dir.Folder("searched");
  dir.File("searched/s.txt", "s");
  const std::string folder = dir.Folder("folder");
  struct TVeto {};
  const struct {
    const char* Name;
    std::function<void(TFileListModel&)> Start;
  } cases[] = {
      {"an import", [&](TFileListModel& AModel) { AModel.ImportFileList(list, false); }},
      {"a folder search", [&](TFileListModel& AModel) { AModel.AddPath(searched, false); }},
      {"a batch of paths", [&](TFileListModel& AModel) { AModel.AddPaths({searched}, false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFileListModel model;
    model.ShowFileSearchProgressDialog = true;
    model.AddFolders = false;
    model.AddFilesFromFolders = true;
    model.OnCanAdd = [](TFileListModel*, const std::string&, int32_t, bool, bool&) { throw TVeto{}; };
    EXPECT_THROW(c.Start(model), TVeto);
    model.OnCanAdd = nullptr;
    model.AddFolders = true;
    model.AddFilesFromFolders = false;
    model.AddPath(folder, true);
    EXPECT_EQ(Paths(model), std::vector<std::string>{folder});
    if (!model.Items().empty()) {
      EXPECT_EQ(model.Items()[0].SearchedFolder, "");
    }
    EXPECT_EQ(model.SearchProgress(), nullptr);
  }
}

// What the export writes reads back as the same list: names that are no
// UTF-8 and names with blanks and controls at their ends included.
TEST(FileListFiles, AnExportedListImportsBackAsTheSameList) {
  TempDir dir;
  const std::vector<std::string> files = {
      dir.File("b\xFF.txt", "l"), dir.File("\xC3\xA9.txt", "e"), dir.File("\xC3\x83\xC2\xA9.txt", "m"),
      dir.File("trailing .txt ", "t"), dir.File(" leading.txt", "s"), dir.File("tab.txt\t", "t"),
      dir.File("nel\x85.txt", "n"),
  };
  dir.File("trailing .txt", "x");
  TFileListModel model;
  model.AddPaths(files, true);
  ASSERT_EQ(Paths(model), files);
  const std::string list = dir / "list.filelist";
  ASSERT_TRUE(model.ExportFileList(list));
  TFileListModel again;
  EXPECT_TRUE(again.ImportFileList(list, true));
  EXPECT_EQ(Paths(again), files);
}

TEST(FileListFiles, ListsNamingThemselvesOrEachOtherEnd) {
  TempDir dir;
  const std::string a = dir.File("a.txt", "a");
  const std::string self = dir / "self.filelist";
  dir.File("self.filelist", self + "\r\n" + a + "\r\n");
  const std::string one = dir / "one.filelist", two = dir / "two.filelist";
  dir.File("one.filelist", two + "\r\n");
  dir.File("two.filelist", one + "\r\n" + a + "\r\n");
  for (const std::string& start : {self, one}) {
    SCOPED_TRACE(start);
    TFileListModel model;
    model.AllowDublicates = false;
    model.AddPath(start, true);
    // The named file and the lists themselves, each once.
    std::vector<std::string> paths = Paths(model);
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> expected = start == self ? std::vector<std::string>{a, self}
                                                       : std::vector<std::string>{a, one, two};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected);
  }
}

// The message names the system's reason below the status; the old file
// stays.
TEST(FileListFiles, AFailedExportKeepsTheOldFileAndSaysWhy) {
  TempDir dir;
  TFileListView view;
  view.Model()->AddPaths({dir.File("a.txt", "a"), dir.File("b.txt", "b")}, true);
  const std::string old = dir.File("old.filelist", "old content");
  const std::string plain = dir.File("plain", "x");
  const std::string locked = dir.Folder("locked");
  std::string shown;
  view.ShowMessage = [&shown](const std::string& ACaption, const std::string& AText) { shown = ACaption + "|" + AText; };
  struct TCase { const char* what; std::string target; int64_t failAfter; int error; } cases[] = {
      {"a full disk", old, 5, ENOSPC},
      {"a file where the folder should be", plain + "/new.filelist", -1, ENOTDIR},
      {"a folder the user may not write", locked + "/new.filelist", -1, EACCES},
  };
  ASSERT_EQ(::chmod(locked.c_str(), 0500), 0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.error == EACCES && ::geteuid() == 0) continue;  // root may write in any folder
    shown.clear();
    SafeFileFailWritesAfter(c.failAfter);
    EXPECT_FALSE(view.ExportFileListTo(c.target));
    SafeFileFailWritesAfter(-1);
    EXPECT_EQ(shown, "Error|" + Isolated(c.target) + "\r\nError - Saving Failed\r\n" + std::strerror(c.error));
  }
  ::chmod(locked.c_str(), 0700);
  EXPECT_EQ(ReadBytes(old), "old content");
  EXPECT_EQ(EntriesIn(dir.Path()), 5u);
  EXPECT_EQ(EntriesIn(locked), 0u);
}

namespace {

// The export dialog's run: the filter at AFilter chosen as a user does (a
// key on its box), AName typed and the dialog accepted; a question it asks
// then is answered AAnswer and its text kept in AAsked. Returns whether the
// dialog closed.
bool ExportThroughTheDialog(TFileListView& AView, int AFilter, const std::string& AName,
                            QMessageBox::StandardButton AAnswer, std::string& AAsked) {
  bool closed = false;
  AAsked.clear();
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    for (int i = 0; types != nullptr && i < 4 && types->currentIndex() != AFilter; ++i) {
      QKeyEvent key(QEvent::KeyPress, AFilter > types->currentIndex() ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
      QApplication::sendEvent(types, &key);
    }
    if (types == nullptr || types->currentIndex() != AFilter) {
      ADD_FAILURE() << "the filter " << AFilter << " could not be chosen";
      dialog->reject();
      return;
    }
    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QString::fromStdString(AName));
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        AAsked = box->text().toStdString();
        box->button(AAnswer)->click();
      }
    });
    static_cast<QDialog*>(dialog)->accept();  // as its Save button does
    closed = !dialog->isVisible();
    if (!closed) dialog->reject();
  });
  AView.ExportFileListDialog();
  return closed;
}

}  // namespace

// The dialog gives a name without extension the chosen filter's before it
// looks for an existing file, so that it asks about the file it writes, and
// declining leaves that file as it was; a name with an extension of its own
// is written as given.
TEST(FileListFiles, TheExportDialogAsksAboutTheFileItWrites) {
  TempDir dir;
  TFileListView view;
  const std::string listed = dir.File("a.txt", "a");
  view.Model()->AddPath(listed, true);
  const std::string keep = dir.File("keep.filelist", "other text");
  const std::string plain = dir.File("nfile", "plain");
  std::string asked;

  EXPECT_FALSE(ExportThroughTheDialog(view, 0, dir / "keep", QMessageBox::No, asked));
  EXPECT_NE(asked.find("keep.filelist"), std::string::npos) << asked;
  EXPECT_EQ(ReadBytes(keep), "other text");
  EXPECT_TRUE(ExportThroughTheDialog(view, 0, dir / "keep", QMessageBox::Yes, asked));
  EXPECT_EQ(ReadBytes(keep), listed + "\r\n");

  EXPECT_TRUE(ExportThroughTheDialog(view, 0, plain, QMessageBox::No, asked));
  EXPECT_EQ(asked, "");  // nfile.filelist is new
  EXPECT_EQ(ReadBytes(plain), "plain");
  EXPECT_EQ(ReadBytes(plain + ".filelist"), listed + "\r\n");

  EXPECT_TRUE(ExportThroughTheDialog(view, 1, dir / "fresh", QMessageBox::No, asked));
  EXPECT_EQ(ReadBytes(dir / "fresh.txt"), listed + "\r\n");
  EXPECT_TRUE(ExportThroughTheDialog(view, 1, dir / "named.list", QMessageBox::No, asked));
  EXPECT_EQ(ReadBytes(dir / "named.list"), listed + "\r\n");
  EXPECT_EQ(EntriesIn(dir.Path()), 6u);

  // A leading dot belongs to the name: ".notes" has no extension of its own
  // and gets the chosen type's, asked about before it is replaced; one
  // written in capitals is an extension of its own.
  const std::string dotted = dir.File(".notes.filelist", "dotted");
  EXPECT_FALSE(ExportThroughTheDialog(view, 0, dir / ".notes", QMessageBox::No, asked));
  EXPECT_NE(asked.find(".notes.filelist"), std::string::npos) << asked;
  EXPECT_EQ(ReadBytes(dotted), "dotted");
  EXPECT_FALSE(std::filesystem::exists(dir / ".notes"));
  EXPECT_TRUE(ExportThroughTheDialog(view, 0, dir / ".notes", QMessageBox::Yes, asked));
  EXPECT_EQ(ReadBytes(dotted), listed + "\r\n");
  EXPECT_TRUE(ExportThroughTheDialog(view, 1, dir / ".plain", QMessageBox::No, asked));
  EXPECT_EQ(ReadBytes(dir / ".plain.txt"), listed + "\r\n");
  EXPECT_TRUE(ExportThroughTheDialog(view, 0, dir / "y.FILELIST", QMessageBox::No, asked));
  EXPECT_EQ(ReadBytes(dir / "y.FILELIST"), listed + "\r\n");
  EXPECT_EQ(EntriesIn(dir.Path()), 9u);
}

// ---- Settings

namespace {

// A list offering name, size and ext (ext hidden), as a main window defines it.
struct TSettingsList {
  TSettingsList() {
    Model.AllowColumnCustomization = true;
    Model.ShowFilterOptOnlyTextFiles = true;
    Model.ClearItemsAndColumns();
    Model.AddColumn(flvColName, true, 170);
    Model.AddColumn(flvColSize, true, 100);
    Model.AddColumn(flvColExt, false, 75);
  }
  std::vector<int32_t> Shown() const {
    std::vector<int32_t> types;
    for (int32_t e : Model.ShownColumns()) types.push_back(Model.ColumnInfos()[e].ColumnType);
    return types;
  }
  std::vector<int32_t> Order() const {
    std::vector<int32_t> types;
    for (int32_t e : Model.ColumnOrder()) types.push_back(Model.ColumnInfos()[e].ColumnType);
    return types;
  }
  int32_t Width(TFileListViewColumnType AType) { return Model.ColumnInfos()[Model.FindColumnInfo(AType, 0, false)].Width; }
  TFileListModel Model;
};

}  // namespace

TEST(FileListSettings, ColumnsAndWidthsLoadAsTheKeysSay) {
  struct TCase {
    const char* Name;
    const char* Columns;  // nullptr: key absent
    const char* Widths;
    std::vector<int32_t> Order;
    std::vector<int32_t> Shown;
    int32_t NameWidth;
  };
  const std::vector<int32_t> def = {flvColName, flvColSize, flvColExt};
  const TCase cases[] = {
      {"no keys", nullptr, nullptr, def, {flvColName, flvColSize}, 170},
      {"order from the key", "size=1|name=1", nullptr, {flvColSize, flvColName, flvColExt}, {flvColSize, flvColName}, 170},
      {"not an integer, empty, 2 hides", "name=yes|size=|ext=2", nullptr, {flvColExt, flvColName, flvColSize},
       {flvColName, flvColSize}, 170},
      {"unknown and unoffered keys", "bogus=1|path=1|ext=1", nullptr, {flvColExt, flvColName, flvColSize},
       {flvColExt, flvColName, flvColSize}, 170},
      {"named twice: the first counts", "ext=1|name=0|ext=0", nullptr, {flvColExt, flvColName, flvColSize},
       {flvColExt, flvColSize}, 170},
      {"nothing shown: the first column shows", "name=0|size=0|ext=0", nullptr, def, {flvColName}, 170},
      {"entries without =", "name|size=1", nullptr, {flvColSize, flvColName, flvColExt}, {flvColSize, flvColName},
       170},
      {"a width", nullptr, "name=220", def, {flvColName, flvColSize}, 220},
      {"widths out of range", nullptr, "name=-1|name=10001", def, {flvColName, flvColSize}, 170},
      {"width of a column not offered", nullptr, "path=50|name=x", def, {flvColName, flvColSize}, 170},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSettingsList list;
    TDocINI ini;
    ini.WriteString("filelist", "other", "1");
    if (c.Columns) ini.WriteString("filelist", "columns", c.Columns);
    if (c.Widths) ini.WriteString("filelist", "columnwidths", c.Widths);
    list.Model.LoadFromINI(ini, "filelist");
    EXPECT_EQ(list.Order(), c.Order);
    EXPECT_EQ(list.Shown(), c.Shown);
    EXPECT_EQ(list.Width(flvColName), c.NameWidth);
    EXPECT_EQ(list.Model.columnCount(), static_cast<int>(c.Shown.size()));
  }
}

// A columns key that names no column leaves the layout as the view shows
// it, so a save reads each column's width from its own header section.
TEST(FileListSettings, AColumnsKeyNamingNoColumnKeepsTheLayoutAndTheWidths) {
  for (const char* value : {"bogus=1", "nust]", "name=x|size"}) {
    SCOPED_TRACE(value);
    TFileListView view;
    TFileListModel& m = *view.Model();
    m.AllowColumnCustomization = true;
    m.ClearItemsAndColumns();
    m.AddColumn(flvColName, true, 170);
    m.AddColumn(flvColSize, true, 100);
    TDocINI ini;
    ini.WriteString("filelist", "columns", "size=1|name=1");
    m.LoadFromINI(ini, "filelist");
    ini.WriteString("filelist", "columns", value);
    m.LoadFromINI(ini, "filelist");
    TDocINI saved;
    m.SaveToINI(saved, true, "filelist");
    EXPECT_EQ(saved.ReadString("filelist", "columns", "?"), "size=1|name=1");
    EXPECT_EQ(saved.ReadString("filelist", "columnwidths", "?"), "?");  // every width at its default
  }
}

TEST(FileListSettings, SavedKeysReadBackAndMissingKeysChangeNothing) {
  TempDir dir;
  TSettingsList list;
  TFileListModel& m = list.Model;
  m.FileNameFilter.SetFilter("abc", false, true);
  m.FileExtensionFilter.SetCurrentExtensions("txt;ini");
  m.AddHiddenFiles = true;
  m.SearchSubDirectories = false;
  m.AddOnlyTextFiles = true;
  m.InitialDirSearch = dir.Path().string();
  TDocINI ini;
  m.SaveToINI(ini, true, "filelist");
  EXPECT_EQ(ini.ReadString("filelist", "columns", "?"), "name=1|size=1|ext=0");
  // Every width at its default: no key.
  EXPECT_EQ(ini.ReadString("filelist", "columnwidths", "?"), "?");
  EXPECT_EQ(ini.ReadString("filelist", "filter_extension", "?"), "TXT,INI");
  EXPECT_EQ(ini.ReadString("filelist", "onlytextfiles", "?"), "1");

  TSettingsList other;
  other.Model.InitialDirSearch = "/unchanged";
  TDocINI gone = ini;
  gone.WriteString("filelist", "initialdir_search", dir / "missing");
  gone.WriteString("filelist", "hiddenfiles", "maybe");
  other.Model.LoadFromINI(gone, "filelist");
  EXPECT_EQ(other.Model.FileNameFilter.FilterStr, "abc");
  EXPECT_FALSE(other.Model.FileNameFilter.FilterStrIsRegex);
  EXPECT_TRUE(other.Model.FileNameFilter.FilterStrMatchCase);
  EXPECT_EQ(other.Model.FileExtensionFilter.GetCurrentExtensionsText(","), "TXT,INI");
  EXPECT_FALSE(other.Model.SearchSubDirectories);
  EXPECT_FALSE(other.Model.AddHiddenFiles);  // "maybe" keeps the value
  EXPECT_TRUE(other.Model.AddOnlyTextFiles);
  EXPECT_EQ(other.Model.InitialDirSearch, "/unchanged");

  // Without the option, "onlytextfiles" is neither written nor read.
  TSettingsList plain;
  plain.Model.ShowFilterOptOnlyTextFiles = false;
  TDocINI widths;
  widths.WriteString("filelist", "columnwidths", "size=140");
  plain.Model.LoadFromINI(widths, "filelist");
  TDocINI none;
  plain.Model.SaveToINI(none, true, "filelist");
  std::string value;
  EXPECT_FALSE(none.TryReadString("filelist", "onlytextfiles", value));
  EXPECT_EQ(none.ReadString("filelist", "columnwidths", "?"), "size=140");
}
