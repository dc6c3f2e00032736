// The file list's widget off screen: drops with the shared search progress
// window, cells as the user sees them, selection commands and keys.
#include "filelist/FileListView.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "components/files/KOBFileTypeFuncs.h"
#include "components/storage/KOBProgressDialogs.h"
#include "filelist/FileListViewSpr.h"
#include "filelist/KOBFileListViewColumnsDialog.h"
#include "foundation/basic/KOBBasic.h"
#include "tests/common/OpenedUrls.h"
#include "tests/common/TempDir.h"
#include "texts/SprConsts.h"
#include "texts/SprResGlobal.h"

namespace fs = std::filesystem;

namespace {

// Sends the view the two events a real drag ends in, the enter first and then the drop, both
// carrying the same URLs. They go to the viewport, because a scrolling Qt view takes its drag
// events there. sendEvent returns only when the event has been handled, so the MIME data can live
// on the stack.
void Drop(TFileListView& AView, const std::vector<std::string>& APaths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const std::string& p : APaths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
  mime.setUrls(urls);
  const QPointF pos(10, 10);
  QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(AView.viewport(), &enter);
  QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(AView.viewport(), &drop);
}

// Reads the display text through the Qt model, so checks see the formatted cell and not the stored
// item. Rows and columns count from 0.
std::string Cell(TFileListView& AView, int ARow, int AColumn) {
  return AView.model()->index(ARow, AColumn).data().toString().toStdString();
}

// Replaces the selection: the clear drops the old one, and each select then adds to what is there.
// The index names column 0 only; the Rows flag widens it to the whole row.
void SelectRows(TFileListView& AView, std::initializer_list<int> ARows) {
  AView.clearSelection();
  for (int r : ARows)
    AView.selectionModel()->select(AView.model()->index(r, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace

// The callback presses the progress window's button while the first file is being asked about.
// With five files in two folders, one question and one row show that neither the rest of "one" nor
// any of "two" was looked at.
TEST(FileListView, CancellingTheProgressWindowInTheFirstDroppedFolderSkipsTheSecond) {
  TempDir dir;
  for (const char* n : {"one/a.txt", "one/b.txt", "one/c.txt", "two/d.txt", "two/e.txt"}) dir.File(n, n);
  QWidget window;
  TFileListView view(&window);
  window.resize(600, 300);
  window.show();
  TFileListModel& model = *view.Model();
  int asked = 0;
  bool modal = false;
  model.OnCanAdd = [&](TFileListModel* ASender, const std::string&, int32_t, bool, bool&) {
    ++asked;
    TFileSearchProgressObj* progress = ASender->SearchProgress();
    // A failed ASSERT here leaves only the callback, not the test; the checks after the drop still
    // run.
    ASSERT_NE(progress, nullptr);
    QDialog* w = progress->Window();
    ASSERT_NE(w, nullptr);
    modal = w->windowModality() != Qt::NonModal;
    // The click happens inside the callback, so the batch is still running and has to notice the
    // cancelling once the callback returns.
    for (QPushButton* b : w->findChildren<QPushButton*>()) QTest::mouseClick(b, Qt::LeftButton);
  };
  Drop(view, {dir / "one", dir / "two"});
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(modal);
  // The file being asked about when the button was pressed still joins the list; cancelling stops
  // the files after it.
  EXPECT_EQ(model.GetFileCount(), 1);
  EXPECT_EQ(view.model()->rowCount(), 1);
  EXPECT_EQ(model.SearchProgress(), nullptr);
  // A new batch gets a new window.
  model.OnCanAdd = nullptr;
  // With the callback cleared nothing presses the button, so d.txt and e.txt join the row kept
  // from the first batch: 1 + 2 = 3. A cancelling carried over from the first batch would leave
  // the count short.
  Drop(view, {dir / "two"});
  EXPECT_EQ(model.GetFileCount(), 3);
}

TEST(FileListView, SizeCellsAsTheUserSeesThem) {
  TempDir dir;
  // The sizes sit on the unit borders: 1023 is the last one shown in bytes, 1024 the first in KB,
  // and 1024 * 1024 = 1048576 gives exactly 1 MB.
  const std::string a = dir.File("a.bin", std::string(1023, 'x'));
  const std::string b = dir.File("b.bin", std::string(1024, 'x'));
  const std::string c = dir.File("c.bin", std::string(1048576, 'x'));
  TFileListView view;
  view.Model()->AddPaths({a, b, c}, true);
  ASSERT_EQ(view.model()->rowCount(), 3);
  EXPECT_EQ(view.model()->headerData(2, Qt::Horizontal).toString().toStdString(), "Size");
  EXPECT_EQ(Cell(view, 0, 2), "1,023 Byte");
  EXPECT_EQ(Cell(view, 1, 2), "1.000 KB");
  EXPECT_EQ(Cell(view, 2, 2), "1.000 MB");
  EXPECT_EQ(Cell(view, 0, 0), "a.bin");
  EXPECT_EQ(Cell(view, 0, 3), a);
  // The role's value may hold a vertical flag too, so only the right-align bit is compared.
  EXPECT_EQ(view.model()->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
            Qt::AlignRight);
}

TEST(FileListView, SelectionCommandsAndTheDeleteKey) {
  TempDir dir;
  const std::string a = dir.File("f/a.txt", "a");
  const std::string b = dir.File("f/b.txt", "b");
  const std::string c = dir.File("g/c.txt", "c");
  TFileListView view;
  view.resize(500, 300);
  view.show();
  view.Model()->AddPaths({a, b, c}, true);
  // The opener takes every path but a, which is named in one note with why.
  std::vector<std::string> opened, notes;
  // Stands in for the desktop's opener, so no program starts. Each path is recorded before the
  // answer is given; nullopt means it was opened, a value says why it was not.
  view.OpenPath = [&](const std::string& APath) -> std::optional<TNotOpenedFile> {
    opened.push_back(APath);
    if (APath != a) return std::nullopt;
    return TNotOpenedFile{APath, TNotOpenedFile::TWhy::OpenerNotOnPath, "xdg-open"};
  };
  view.ShowMessage = [&](const std::string&, const std::string& AText) { notes.push_back(AText); };

  SelectRows(view, {0, 1});
  view.OpenSelectedFolders();
  // Rows 0 and 1 lie in the same folder, which is opened once and not once per row.
  EXPECT_EQ(opened, (std::vector<std::string>{dir / "f"}));
  EXPECT_TRUE(notes.empty());
  opened.clear();
  // b stays a selected row but its file is gone, so the next command must not hand it to the
  // opener: only a is recorded.
  fs::remove(b);
  view.OpenSelected();
  EXPECT_EQ(opened, (std::vector<std::string>{a}));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find(a), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find("xdg-open, the desktop's program for opening files, is not on PATH"), std::string::npos)
      << notes[0];

  std::string path;
  int32_t id = -1, index = -1;
  EXPECT_TRUE(view.GetSelectedItem(path, id, index));
  // Two rows are selected and either may be the one reported, so both indexes are accepted.
  EXPECT_TRUE(index == 0 || index == 1);

  view.CopySelectedToClipboard();
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  // Checked only where the clipboard gives URLs back; otherwise this part is passed over. Both
  // rows are expected, b as well although its file was removed, in the order of the list.
  if (mime != nullptr && mime->hasUrls()) {
    ASSERT_EQ(mime->urls().size(), 2);
    EXPECT_EQ(mime->urls()[0].toLocalFile().toStdString(), a);
  }

  // The key goes to the view itself, with the focus set first. Delete takes the two selected rows
  // out of the list and leaves c.
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_Delete);
  ASSERT_EQ(view.Model()->GetFileCount(), 1);
  EXPECT_EQ(view.Model()->Items()[0].Path, c);
  // Delete removes list entries only; the file on disk stays.
  EXPECT_TRUE(fs::exists(a));
  EXPECT_FALSE(view.GetSelectedItem(path, id, index));
  // A call that finds no selection sets the index back to -1, so the 0 or 1 from the earlier call
  // does not linger.
  EXPECT_EQ(index, -1);

  // a is added behind c, which makes it row 1; keeping only the selected row therefore drops c.
  view.Model()->AddPaths({a}, true);
  SelectRows(view, {1});
  view.RemoveNotSelected();
  ASSERT_EQ(view.Model()->GetFileCount(), 1);
  EXPECT_EQ(view.Model()->Items()[0].Path, a);
}

// The desktop's opener gets the URL of each row's whole name: a trailing
// blank, "#", "?" and "%" are the name's, not the URL's.
TEST(FileListView, OpenHandsTheDesktopTheURLOfTheWholeName) {
  TempDir dir;
  // A decoy: the same name without the trailing blank. If the blank were lost on the way, the
  // opener would get a file that exists, and nothing but the wrong URL would show it.
  dir.File("f#1 /trail.txt", "other file");
  const std::string trail = dir.File("f#1 /trail.txt ", "t");
  const std::string marks = dir.File("f#1 /a#b?.txt", "m");
  const std::string percent = dir.File("f#1 /100%41.txt", "p");
  TFileListView view;
  view.Model()->AddPaths({trail, marks, percent}, true);
  ASSERT_EQ(view.Model()->GetFileCount(), 3);
  // The expected URL is built apart from the code under test: the temporary folder is
  // percent-encoded except for its slashes, then "f#1 " is written out by hand, "#" as %23 and the
  // blank as %20.
  const std::string folder =
      "file://" + QByteArray::fromStdString(dir.Path().string()).toPercentEncoding("/").toStdString() + "/f%231%20";
  OpenedUrls opened;
  SelectRows(view, {0, 1, 2});
  view.OpenSelected();
  std::vector<std::string> urls = opened.Encoded();
  // Sorted, so the order in which the rows are opened does not matter to the check.
  std::sort(urls.begin(), urls.end());
  // The "%" must itself be encoded: "100%41.txt" becomes "100%2541.txt". Left as it is, "%41"
  // would be read as "A" and name the file 100A.txt.
  EXPECT_EQ(urls, (std::vector<std::string>{folder + "/100%2541.txt", folder + "/a%23b%3F.txt", folder + "/trail.txt%20"}));
  std::vector<std::string> paths;
  // The way back: decoding each URL must give the very path that was added to the list.
  for (const QUrl& u : opened.Urls) paths.push_back(u.toLocalFile().toStdString());
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{percent, marks, trail}));

  opened.Urls.clear();
  view.OpenSelectedFolders();
  // Three rows in one folder give one URL, without a slash at its end.
  EXPECT_EQ(opened.Encoded(), std::vector<std::string>{folder});
}

TEST(FileListView, HandedMenuItemsAndButtonsRunTheirCommands) {
  TFileListView view;
  // Made after the view and without a parent, so they are destroyed before it: the view outlives
  // the items it was handed.
  QAction import(nullptr), exportItem(nullptr), removeAll(nullptr);
  QPushButton filter;
  view.SetMenuItemImport(&import);
  view.SetMenuItemExport(&exportItem);
  view.SetButtonFilter(&filter);
  view.SetMenuItemRemoveAll(&removeAll);
  // Each opens its dialog; the titles tell them apart.
  view.Model()->StrRes.StrFilter = "Filter";
  for (auto [trigger, title] : std::initializer_list<std::pair<std::function<void()>, std::string>>{
           {[&] { import.trigger(); }, "Import File List"},
           {[&] { exportItem.trigger(); }, "Export File List"},
           {[&] { filter.click(); }, "Filter"}}) {
    SCOPED_TRACE(title);
    std::string seen;
    // Must be queued before the trigger. The dialog runs its own event loop and holds up the
    // trigger call until it closes; the timer fires inside that loop, reads the title and closes
    // the dialog.
    QTimer::singleShot(0, [&seen] {
      QWidget* w = QApplication::activeModalWidget();
      if (w == nullptr) return;
      seen = w->windowTitle().toStdString();
      w->close();
    });
    trigger();
    EXPECT_EQ(seen, title);
  }
  TempDir dir;
  view.Model()->AddPath(dir.File("a.txt", "a"), true);
  // No timer waits here, because this command is expected to clear the list without asking; a
  // modal question would hold the test up.
  removeAll.trigger();
  EXPECT_EQ(view.Model()->GetFileCount(), 0);
}

// The list's own message (here a failed export) in the language's reading
// order: right to left its OK button shows the word alone, as an icon beside
// it would press the text against the button's edge.
TEST(FileListView, AFailedExportMessageShowsItsButtonAsTextRightToLeft) {
  TempDir dir;
  // An ordinary file, used below as if it were a folder: "plain/list.filelist" can't be created,
  // so the export is sure to fail and show its message.
  const std::string plain = dir.File("plain", "x");
  for (auto [lang, direction] : {std::pair{kLanguageEnglish, Qt::LeftToRight}, {kLanguageArabic, Qt::RightToLeft}}) {
    SCOPED_TRACE(lang);
    SprResLoadLanguage(lang);
    QGuiApplication::setLayoutDirection(direction);  // as the program sets it for the language
    TFileListViewSpr view;
    view.SetLanguage();
    view.Model()->AddPath(dir.File("a.txt", "a"), true);
    QString text;
    bool icon = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      const auto buttons = dialog->findChildren<QPushButton*>();
      // Only a message with exactly one button fills in the text; with none or several it stays
      // empty and the checks below fail.
      if (buttons.size() == 1) {
        text = buttons.front()->text();
        icon = !buttons.front()->icon().isNull();
      }
      dialog->reject();
    });
    EXPECT_FALSE(view.ExportFileListTo(plain + "/list.filelist"));
    EXPECT_EQ(text.toStdString(), SprResText(157));
    // Keeps the comparison above from passing on two empty strings, as it would if no button were
    // found and the language had no such text.
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(icon, direction == Qt::LeftToRight);
  }
  // The layout direction and the loaded language belong to the whole process, so both are put back
  // for the tests that run after this one.
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  SprResLoadLanguage(kLanguageEnglish);
}

TEST(FileListView, AutoSizedColumnsFollowTheWidth) {
  TFileListView view;
  TFileListModel& model = *view.Model();
  // The list's own columns go first, so that the two added below are columns 0 and 1.
  model.ClearItemsAndColumns();
  model.AddColumn(flvColName, true, 100);
  model.AddColumn(flvColPath, true, 300);
  model.SetColumnAutoSize(true);
  view.resize(700, 200);
  view.show();
  // Lets the pending resize and show events run, so the widths are measured after the columns have
  // adapted.
  QApplication::processEvents();
  const int sum = view.columnWidth(0) + view.columnWidth(1);
  // The starting widths 100 and 300 set the ratio 1:3, kept at any width: about 170 and 510 if the
  // viewport is 680 wide. An error of one pixel in the first column counts three times here, hence
  // the tolerance of 3.
  EXPECT_NEAR(view.columnWidth(1), 3 * view.columnWidth(0), 3);
  EXPECT_LE(sum, view.viewport()->width());
}

// A cut status text hides why a file failed: the Status column takes the
// longest status text of the current language, in the list's font.
TEST(FileListView, StatusColumnFitsTheLongestStatusTextOfTheLanguage) {
  SprResLoadLanguage(kLanguageEnglish);
  TFileListViewSpr view;
  TFileListModel& m = *view.Model();
  view.SetLanguage();
  m.ClearItemsAndColumns();
  m.AddColumn(flvColName, true, 100);
  m.AddColumn(flvColStatus, true, 75);
  // Measured anew on each call, from the status texts and font the view has at that moment, so it
  // follows every change of language or font below.
  auto widest = [&] {
    int w = 0;
    for (const std::string& t : m.StatusTexts)
      w = std::max(w, QFontMetrics(view.font()).horizontalAdvance(QString::fromStdString(t)));
    return w;
  };
  // The premise of the test: the column is added with 75, and if the longest text fitted into
  // that, the next check would pass without any widening.
  ASSERT_GT(widest(), 75);
  EXPECT_GE(view.columnWidth(1), widest());
  EXPECT_EQ(view.columnWidth(0), 100);  // other columns keep their widths
  for (TLanguageID lang : {kLanguageGerman, kLanguageArabic, kLanguageRussian}) {
    SprResLoadLanguage(lang);
    // Loading a language changes the shared texts; this call brings them into the view, and the
    // column must grow with them.
    view.SetLanguage();
    EXPECT_GE(view.columnWidth(1), widest()) << lang;
  }
  QFont larger = view.font();
  larger.setPointSizeF(larger.pointSizeF() * 2);
  // The font change alone must widen the column; no language call follows to do it.
  view.setFont(larger);
  EXPECT_GE(view.columnWidth(1), widest());
  SprResLoadLanguage(kLanguageEnglish);
}

// A look at the list as a user sees it: with VANTREL_RENDER_DIR set, writes
// one picture per language (the captions a language layer would set).
TEST(FileListView, RenderedForALook) {
  const QByteArray out = qgetenv("VANTREL_RENDER_DIR");
  if (out.isEmpty()) GTEST_SKIP() << "VANTREL_RENDER_DIR not set";
  TempDir dir;
  const TStrArray files = {dir.File("notes.txt", "hello"), dir.File("Artist - Song.mp3", std::string(5000, 'x')),
                           dir.File("photo.png", std::string(2 * 1048576, 'x')), dir.File("readme", "r")};
  for (auto [lang, code] : {std::pair{kLanguageEnglish, "en"}, {kLanguageGerman, "de"}, {kLanguageArabic, "ar"}}) {
    SprResLoadLanguage(lang);
    TFileListViewSpr view;
    TFileListModel& m = *view.Model();
    view.SetShowStandardPopUpMenu(true);
    view.SetLanguage();
    m.ClearItemsAndColumns();
    for (auto t : {flvColName, flvColType, flvColSize, flvColDate, flvColStatus, flvColPath})
      m.AddColumn(t, true, m.ColumnInfos()[m.FindColumnInfo(t, 0, false)].DefaultWidth);
    // Set on this view only, not on the application, so the menu and the column chooser below are
    // each given the direction as well.
    if (lang == kLanguageArabic) view.setLayoutDirection(Qt::RightToLeft);
    m.AddPaths(files, true);
    m.SetFileStatus(1, 4);
    view.resize(900, 160);
    view.show();
    QApplication::processEvents();
    EXPECT_TRUE(view.grab().save(QString::fromUtf8(out) + "/filelist_" + code + ".png"));
    // The popup menu with a row selected, and the column chooser.
    view.selectRow(1);
    view.PopUpMenuPopup();
    view.PopUpMenu()->setLayoutDirection(view.layoutDirection());
    // The grab takes the menu at its present size, so the size is fitted after the direction is
    // set.
    view.PopUpMenu()->adjustSize();
    EXPECT_TRUE(view.PopUpMenu()->grab().save(QString::fromUtf8(out) + "/filelist_menu_" + code + ".png"));
    TFileListViewColumnsDialog chooser(&m, &view);
    chooser.StrColumns = m.StrRes.StrColumns;
    chooser.StrColumn = m.StrRes.StrColumn;
    chooser.StrCategory = m.StrRes.StrCategory;
    chooser.StrOk = m.StrRes.StrOk;
    chooser.StrCancel = m.StrRes.StrCancel;
    chooser.StrReset = m.StrRes.StrReset;
    chooser.RightToLeft = lang == kLanguageArabic;
    chooser.SetColumns(m.GetCurrentColumnLayout());
    // Execute holds this function up until the dialog closes, so the chooser and the folder can be
    // captured by reference. The inner processEvents lets the dialog lay itself out before the
    // picture is taken, and the click on Cancel ends Execute.
    QTimer::singleShot(0, [&chooser, &out, code = std::string(code)] {
      QApplication::processEvents();
      EXPECT_TRUE(chooser.Window()->grab().save(QString::fromUtf8(out) + "/filelist_chooser_" +
                                                QString::fromStdString(code) + ".png"));
      chooser.CancelButton()->click();
    });
    chooser.Execute();
  }
  SprResLoadLanguage(kLanguageEnglish);
}

// The message after a run names each source whose target the writer did not
// replace, or found displaced after its rename, with why and the target, in
// the interface language, as batch mode's line does in English: another
// user's file at the target's name (in any folder, or in a shared sticky
// one), another file put at the target's name while it was saved (a copy's
// target named; a source converted in place named once), a folder not
// written into (with the bits it shows, where its file system keeps no
// folder's bits; with the owner it shows, where that is none a folder made
// there gets). Lines for refused links keep their place among them.
// Right to left, each path is isolated and the words read in the
// language's order.
TEST(FileListView, TheRunsMessageNamesEachTargetNotReplacedWithWhy) {
  // Wraps a path in U+2066 (left-to-right isolate) and U+2069 (end of isolate), so that its
  // slashes and dots keep their order inside Arabic text.
  const auto isolated = [](const std::string& APath) { return "\u2066" + APath + "\u2069"; };
  const std::string source = "/home/u/a.txt", target = "/srv/drop/a copy.txt", link = "/srv/L";
  // One refusal with its whole wording in English and Arabic; the other languages are checked for
  // form only. Zero in Bits or Owner means the case has no such number to look for.
  struct TCase {
    const char* What;
    TSafeWriteRefusal Refusal;
    bool InPlace;
    std::string English, Arabic;
    mode_t Bits = 0;  // the folder's, for FolderBitsNotKept
    uid_t Owner = 0;  // the folder's, for FolderOwnerNotKept
  };
  const TCase cases[] = {
      {"another user's file", TSafeWriteRefusal::OthersFile, false,
       "the target " + isolated(target) + " belongs to another user than the source's owner; it was not replaced",
       "الملف الهدف " + isolated(target) + " يخص مستخدمًا آخر غير مالك الملف المصدر؛ لم يتم استبداله"},
      {"another user's file in a shared sticky folder", TSafeWriteRefusal::OthersFileInSharedFolder, false,
       "the target " + isolated(target) +
           " belongs to another user than the folder's owner, in a shared folder with the sticky bit; it was not "
           "replaced",
       "الملف الهدف " + isolated(target) +
           " يخص مستخدمًا آخر غير مالك المجلد، في مجلد مشترك يحمل البت اللاصق (sticky)؛ لم يتم استبداله"},
      {"a copy displaced", TSafeWriteRefusal::Displaced, false,
       "another file was put at the name of the target " + isolated(target) + " while it was being saved",
       "وُضع ملف آخر باسم الملف الهدف " + isolated(target) + " أثناء حفظه"},
      {"a source in place displaced", TSafeWriteRefusal::Displaced, true,
       "another file was put at its name while it was being saved", "وُضع ملف آخر باسمه أثناء حفظه"},
      {"another user's folder in a shared sticky folder", TSafeWriteRefusal::FolderOfOthersInSharedFolder, false,
       "the folder " + isolated(target) +
           " belongs to another user than the owner of the folder holding it, a shared folder with the sticky bit; "
           "nothing was saved into it",
       "المجلد " + isolated(target) +
           " يخص مستخدمًا آخر غير مالك المجلد الذي يحتويه، وهو مجلد مشترك يحمل البت اللاصق (sticky)؛ لم يُحفظ فيه شيء"},
      {"a folder displaced", TSafeWriteRefusal::AnotherFolderAtName, false,
       "another folder was put at the name of the folder " + isolated(target) +
           " while it was being saved; nothing was saved into it",
       "وُضع مجلد آخر باسم المجلد " + isolated(target) + " أثناء الحفظ؛ لم يُحفظ فيه شيء"},
      {"a folder moved away", TSafeWriteRefusal::FolderNotAtName, false,
       "the folder " + isolated(target) +
           " was moved away or replaced while it was being saved; the file was not saved at its name",
       "نُقل المجلد " + isolated(target) + " أو استُبدل أثناء الحفظ؛ لم يُحفظ الملف باسمه"},
      {"a folder showing more bits than its file system gives one made there", TSafeWriteRefusal::FolderBitsNotKept,
       false,
       "the file system of the folder " + isolated(target) +
           " does not keep the permission bits a folder is made with, and the folder shows 0777, more than a "
           "folder made there gets; nothing was saved into it",
       "نظام ملفات المجلد " + isolated(target) +
           " لا يحتفظ ببتات الأذونات التي يُنشأ بها المجلد، ويُظهر المجلد الأذونات 0777، وهي أوسع مما يحصل عليه مجلد "
           "يُنشأ هناك؛ لم يُحفظ فيه شيء",
       0777},
      {"a folder of another owner than its file system gives every folder", TSafeWriteRefusal::FolderOwnerNotKept,
       false,
       "the folder " + isolated(target) +
           " belongs to user 1002, neither the user saving nor the owner its file system gives every folder; "
           "nothing was saved into it",
       "المجلد " + isolated(target) +
           " يملكه المستخدم 1002، وهو ليس المستخدم الذي يحفظ ولا المالك الذي يمنحه نظام ملفاته لكل مجلد؛ لم يُحفظ فيه شيء",
       0, 1002},
  };
  // A source refused for a link on its way: the link part is filled and the target part left
  // empty, the reverse of the cases above.
  const TRefusedSource byLink{"/srv/L/b.txt", {link, TSafeWriteRefusal::LinkOwner}, {}};
  // Filled during the first round, so English has to stay first in the language list; the later
  // rounds compare with it.
  std::map<std::string, std::string> english;  // each case's line in English
  for (const TLanguageID lang : {kLanguageEnglish, kLanguageArabic, kLanguageGerman, kLanguageSpanish,
                                 kLanguageFrench, kLanguagePolish, kLanguageRussian, kLanguageSimplifiedChinese}) {
    SprResLoadLanguage(lang);
    TFileListViewSpr view;
    view.SetLanguage();
    const TFileListViewStrRes& s = view.Model()->StrRes;
    const std::string linkLine = isolated(byLink.Path) + ": " + ReplaceAll(SprResText(759), "<X>", isolated(link));
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.What) + ", language " + std::to_string(lang));
      const TRefusedSource refused{source, {}, {c.InPlace ? source : target, c.Refusal, c.InPlace, c.Bits, c.Owner}};
      // The same refusal stands on both sides of the link's line, which shows that the order is
      // kept and equal entries are not merged.
      const std::string text = RefusedSourcesText(s, {refused, byLink, refused});
      const std::string header = SprResText(760) + "\r\n";
      ASSERT_TRUE(text.starts_with(header)) << text;
      const std::string prefix = isolated(source) + ": ";
      // The first line after the header, up to the next line break. The header check above must
      // come first, since the cut counts from the header's length.
      const std::string line = text.substr(header.size(), text.find("\r\n", header.size()) - header.size());
      // Compares the whole text, so a line break at the end or an extra line would fail too.
      EXPECT_EQ(text, header + line + "\r\n" + linkLine + "\r\n" + line);
      ASSERT_TRUE(line.starts_with(prefix)) << line;
      const std::string reason = line.substr(prefix.size());
      if (lang == kLanguageEnglish) {
        EXPECT_EQ(reason, c.English);
        english[c.What] = reason;
      } else if (lang == kLanguageArabic) {
        EXPECT_EQ(reason, c.Arabic);
      }
      // Each language says it in words of its own, the target in its place,
      // once; a source in place is named once.
      if (lang != kLanguageEnglish) {
        EXPECT_NE(reason, english[c.What]);
      }
      // A placeholder still in the text means that a value was not filled in for this language.
      EXPECT_EQ(reason.find("<X>"), std::string::npos) << reason;
      EXPECT_EQ(reason.find("<Y>"), std::string::npos) << reason;
      if (c.Bits != 0) {
        EXPECT_NE(reason.find(PermissionBitsText(c.Bits)), std::string::npos) << reason;
      }
      if (c.Owner != 0) {
        EXPECT_NE(reason.find(std::to_string(c.Owner)), std::string::npos) << reason;
      }
      const size_t at = reason.find(isolated(target));
      // The target is named exactly when it is not the source itself; the search after it finds no
      // second mention.
      EXPECT_EQ(at == std::string::npos, c.InPlace) << reason;
      if (at != std::string::npos) {
        EXPECT_EQ(reason.find(isolated(target), at + 1), std::string::npos) << reason;
      }
      // The source already stands before the colon, so the reason must not repeat it.
      EXPECT_EQ(reason.find(source), std::string::npos) << reason;
    }
  }
  SprResLoadLanguage(kLanguageEnglish);
  TFileListViewSpr view;
  // With nothing refused the text is empty, not a header without lines.
  EXPECT_EQ(RefusedSourcesText(view.Model()->StrRes, {}), "");
}

// A source that a stop cut short after some of the files made from it were
// saved keeps its place among the refused ones, named with each of those
// files, in every language: the files once each, in their order, isolated
// each. Where the writer also refused one of its files, that comes first.
TEST(FileListView, TheRunsMessageNamesTheFilesSavedBeforeAStopCutASourceShort) {
  const auto isolated = [](const std::string& APath) { return "\u2066" + APath + "\u2069"; };
  const std::string source = "/home/u/p.txt", first = "/srv/out/p1.txt", second = "/srv/out/p2.txt";
  const std::string target = "/srv/out/p3.txt";
  // The last list holds the files already saved. With the link and target parts both empty, the
  // stop is the only reason given.
  const TRefusedSource stopped{source, {}, {}, {first, second}};
  const TRefusedSource stoppedAndRefused{source, {}, {target, TSafeWriteRefusal::Displaced, false}, {first}};
  const TRefusedSource byLink{"/srv/L/b.txt", {"/srv/L", TSafeWriteRefusal::LinkOwner}, {}};
  std::string english;
  for (const TLanguageID lang : {kLanguageEnglish, kLanguageArabic, kLanguageGerman, kLanguageSpanish,
                                 kLanguageFrench, kLanguagePolish, kLanguageRussian, kLanguageSimplifiedChinese}) {
    SCOPED_TRACE(lang);
    SprResLoadLanguage(lang);
    TFileListViewSpr view;
    view.SetLanguage();
    const TFileListViewStrRes& s = view.Model()->StrRes;
    const std::string files = isolated(first) + ", " + isolated(second);
    const std::string why = ReplaceAll(SprResText(807), "<X>", files);
    const std::string linkLine = isolated(byLink.Path) + ": " + ReplaceAll(SprResText(759), "<X>", isolated("/srv/L"));
    // Both reasons share one line, joined by "; ": first the refused target p3.txt, then the stop
    // with the one file saved, p1.txt.
    const std::string refusedLine = isolated(source) + ": " + ReplaceAll(SprResText(802), "<X>", isolated(target)) +
                                    "; " + ReplaceAll(SprResText(807), "<X>", isolated(first));
    EXPECT_EQ(RefusedSourcesText(s, {byLink, stopped, stoppedAndRefused}),
              SprResText(760) + "\r\n" + linkLine + "\r\n" + isolated(source) + ": " + why + "\r\n" + refusedLine);
    if (lang == kLanguageEnglish) {
      EXPECT_EQ(why, "the conversion was stopped before all the files made from it were saved; only these were "
                     "saved: " + files);
      english = why;
    } else {
      // The file list is the same in every language, so a difference can only come from the words:
      // a text left in English would fail here.
      EXPECT_NE(why, english);
    }
    if (lang == kLanguageArabic) {
      EXPECT_EQ(why, "أُوقف التحويل قبل حفظ جميع الملفات المنشأة منه؛ لم يُحفظ سوى هذه الملفات: " + files);
    }
    EXPECT_EQ(why.find("<X>"), std::string::npos) << why;
    // The first and the last place found are the same, so the file is named once.
    EXPECT_EQ(why.find(isolated(first)), why.rfind(isolated(first))) << why;
    EXPECT_LT(why.find(isolated(first)), why.find(isolated(second))) << why;
  }
  SprResLoadLanguage(kLanguageEnglish);
}
