// The file list's widget as a user drives it: the popup menu, keys, check
// clicks, the selection event, removals as row announcements, the language
// layer and the column chooser.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "components/files/KOBFileTypeFuncs.h"
#include "components/lists/VirtualListView.h"
#include "filelist/FileListViewSpr.h"
#include "filelist/KOBFileListViewColumnsDialog.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/TempDir.h"
#include "texts/SprResGlobal.h"

namespace {

using TNames = std::vector<std::string>;

TNames Names(const TFileListModel& AModel) {
  TNames names;
  for (const TFileListViewItem& item : AModel.Items()) names.push_back(item.Name);
  return names;
}

// Clears first, so afterwards exactly ARows are selected. The index names column 0 only; the Rows
// flag widens it to the whole row, which row-based code such as SelectedPositions needs.
void SelectRows(TFileListView& AView, std::initializer_list<int> ARows) {
  AView.clearSelection();
  for (int r : ARows)
    AView.selectionModel()->select(AView.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The visible entries of the menu as command numbers; separators as 17.
std::vector<int32_t> Shown(QMenu* AMenu) {
  // Hidden actions stay in the menu and are merely left out here, so an action's place in
  // actions() doesn't shift with visibility.
  std::vector<int32_t> shown;
  for (QAction* a : AMenu->actions())
    if (a->isVisible()) shown.push_back(a->data().toInt());
  return shown;
}

// AText cut at every ASeparator.
TNames Split(const std::string& AText, const std::string& ASeparator) {
  TNames parts;
  // N separators give N + 1 parts: "a\fb\f" cut at "\f" gives "a", "b" and an empty last part, and
  // a text without a separator comes back whole. ASeparator must not be empty, as the search would
  // then never move on.
  size_t from = 0;
  for (size_t at; (at = AText.find(ASeparator, from)) != std::string::npos; from = at + ASeparator.size())
    parts.push_back(AText.substr(from, at - from));
  parts.push_back(AText.substr(from));
  return parts;
}

// Runs AStep on the next modal window once it is shown.
void OnModal(std::function<void(QWidget*)> AStep) {
  // Call this before the code that opens the window, because that code blocks in its own event
  // loop. The timer fires inside that loop; while no modal window is active the step queues itself
  // again, so it also works when the window takes a few turns to appear.
  QTimer::singleShot(0, [AStep] {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr) {
      OnModal(AStep);
      return;
    }
    AStep(w);
  });
}

// Three text files in rows 0 to 2, in a view that is really shown, so that keys, clicks and cell
// rectangles work on a laid-out list. Dir is declared before View and so is destroyed after it:
// the files exist for as long as the view does.
struct TListWithFiles {
  TListWithFiles() {
    View.resize(600, 300);
    View.show();
    View.Model()->AddPaths({Dir.File("a.txt", "a"), Dir.File("b.txt", "b"), Dir.File("c.txt", "c")}, true);
  }
  TempDir Dir;
  TFileListView View;
};

}  // namespace

TEST(FileListViewInput, PopupEntriesFollowTheListAndSeparatorsNeverLeadTrailOrDouble) {
  using V = TFileListView;
  TFileListView view;
  view.SetShowStandardPopUpMenu(true);
  TFileListModel& m = *view.Model();
  m.AllowColumnCustomization = true;
  view.PropertiesOffered = true;
  view.PopUpMenuPopup();
  // With no rows, the entries that act on files are hidden, and the separators around them go too:
  // the menu starts with pucAddFiles, not with the separator that follows pucOpen.
  EXPECT_EQ(Shown(view.PopUpMenu()),
            (std::vector<int32_t>{V::pucAddFiles, V::pucSearchFolder, V::pucSeparator, V::pucImport,
                                  V::pucSeparator, V::pucFilter, V::pucColumns}));

  TempDir dir;
  m.AddPaths({dir.File("a.txt", "a"), dir.File("b.txt", "b"), dir.File("c.txt", "c")}, true);
  // Two rows share status 1 and one has status 4, so the status submenu has to show each status in
  // use once: 1 and 4.
  m.SetFileStatus(0, 1);
  m.SetFileStatus(1, 1);
  m.SetFileStatus(2, 4);
  m.SetShownColumnTypes({flvColName, flvColStatus});
  SelectRows(view, {1});
  view.PopUpMenuPopup();
  EXPECT_EQ(Shown(view.PopUpMenu()),
            (std::vector<int32_t>{V::pucOpen, V::pucSeparator, V::pucAddFiles, V::pucSearchFolder, V::pucSeparator,
                                  V::pucRemoveSelected, V::pucRemoveNotSelected, V::pucRemoveWithStatus,
                                  V::pucRemoveWithOtherStatus, V::pucRemoveNonexistent, V::pucRemoveAll,
                                  V::pucSeparator, V::pucImport, V::pucExport, V::pucSeparator, V::pucCopy,
                                  V::pucOpenFolder, V::pucSeparator, V::pucProperties, V::pucFilter, V::pucColumns}));
  QMenu* statusMenu = view.PopUpAction(V::pucRemoveWithStatus)->menu();
  // The submenu holds an action for every status, with the unused ones hidden. Position therefore
  // equals status number, and actions()[4] below is status 4 although it is only the second
  // visible entry.
  ASSERT_EQ(statusMenu->actions().size(), 11);
  EXPECT_EQ(Shown(statusMenu), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(statusMenu->actions()[4]->text().toStdString(), "Error");

  // Captions double "&"; the status submenu runs its removal.
  m.StrRes.StrRemoveAll = "Remove & clear";
  view.UpdatePopUpCaptions();
  EXPECT_EQ(view.PopUpAction(V::pucRemoveAll)->text().toStdString(), "Remove && clear");
  // Only row 2, c.txt, has status 4, so the removal leaves a.txt and b.txt whatever row is
  // selected.
  statusMenu->actions()[4]->trigger();
  EXPECT_EQ(Names(m), (TNames{"a.txt", "b.txt"}));
  view.PopUpAction(V::pucRemoveAll)->trigger();
  EXPECT_EQ(m.GetFileCount(), 0);

  view.SetShowStandardPopUpMenu(false);
  EXPECT_EQ(view.PopUpMenu(), nullptr);
}

TEST(FileListViewInput, DeleteRemovesBySelectionAndModifier) {
  struct TCase {
    const char* Name;
    Qt::KeyboardModifiers Mods;
    TNames Left;
  };
  const TCase cases[] = {
      {"Delete: the selected rows", Qt::NoModifier, {"a.txt", "c.txt"}},
      {"Shift: the unselected rows", Qt::ShiftModifier, {"b.txt"}},
      {"Ctrl: all rows", Qt::ControlModifier, {}},
      {"Ctrl+Shift: the selected rows", Qt::ControlModifier | Qt::ShiftModifier, {"a.txt", "c.txt"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case removes rows, so each gets a fresh list. With row 1 (b.txt) selected, plain Delete
    // leaves a and c, Shift leaves b, and Ctrl leaves nothing; with both modifiers the result is
    // that of plain Delete.
    TListWithFiles list;
    SelectRows(list.View, {1});
    QTest::keyClick(&list.View, Qt::Key_Delete, c.Mods);
    EXPECT_EQ(Names(*list.View.Model()), c.Left);
  }
  TListWithFiles list;
  // AllowDelKey switches off the Delete key alone: the three rows stay, while Ctrl+A still selects
  // them all.
  list.View.Model()->AllowDelKey = false;
  SelectRows(list.View, {1});
  QTest::keyClick(&list.View, Qt::Key_Delete);
  EXPECT_EQ(list.View.Model()->GetFileCount(), 3);
  QTest::keyClick(&list.View, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(list.View.SelectedPositions().size(), 3u);
}

TEST(FileListViewInput, APressInTheCheckAreaTogglesTheMark) {
  TListWithFiles list;
  list.View.SetCheckboxes(true);
  EXPECT_EQ(list.View.StateImages().Count(), 2);
  std::vector<std::pair<int32_t, bool>> checked;
  list.View.Model()->OnCheckItem = [&](TFileListModel*, bool AChecked, int32_t AIndex, int32_t, const std::string&) {
    checked.push_back({AIndex, AChecked});
  };
  const int y = list.View.visualRect(list.View.model()->index(1, 0)).center().y();
  // The area is scaled to the screen, so the edge is computed rather than written as a fixed
  // number.
  const int area = list.View.ScaledPixels(TOwnerDataListView::kCheckBoxArea);
  // The check area runs from 0 up to, but not including, area. The click at 0 checks row 1, the
  // one at area - 1, the last pixel inside, unchecks it, and the one at area does nothing: two
  // events, and the mark ends up off.
  for (int x : {0, area - 1, area}) QTest::mouseClick(list.View.viewport(), Qt::LeftButton, {}, QPoint(x, y));
  EXPECT_EQ(checked, (std::vector<std::pair<int32_t, bool>>{{1, true}, {1, false}}));
  EXPECT_FALSE(list.View.Model()->Items()[1].Checked);
  // Row 0 was not clicked, and its check state as the view reads it through the model's data is
  // still unchecked.
  EXPECT_EQ(list.View.model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

TEST(FileListViewInput, OneRowChangingFiresTheSelectionEventManyAtOnceDoNot) {
  TListWithFiles list;
  std::vector<std::pair<int32_t, bool>> events;
  list.View.Model()->OnSelectFileListItem = [&](TFileListModel*, bool ASelected, int32_t AIndex, int32_t,
                                                const std::string&) { events.push_back({AIndex, ASelected}); };
  SelectRows(list.View, {1});
  // Nothing was selected before, so clearing the selection in SelectRows adds no event, and the
  // one row yields exactly one.
  EXPECT_EQ(events, (std::vector<std::pair<int32_t, bool>>{{1, true}}));
  events.clear();
  // Row 1 is already selected, so this changes rows 0 and 2 in one step; a change of more than one
  // row is not reported through the event.
  list.View.selectAll();
  EXPECT_TRUE(events.empty());
}

TEST(FileListViewInput, RemovingAnnouncesTheRemovedRowsAndKeepsTheSelectionOfOthers) {
  TempDir dir;
  TFileListView view;
  TStrArray paths;
  for (const char* n : {"0.txt", "1.txt", "2.txt", "3.txt", "4.txt"}) paths.push_back(dir.File(n, n));
  view.Model()->AddPaths(paths, true);
  // The spies are set up after the files are added, so they count only what the removal announces.
  // A reset would make the view drop its selection, which is why none may occur.
  QSignalSpy resets(view.Model(), &QAbstractItemModel::modelReset);
  QSignalSpy removed(view.Model(), &QAbstractItemModel::rowsRemoved);
  view.Model()->SetFileStatus(1, 4);
  view.Model()->SetFileStatus(3, 4);
  SelectRows(view, {4});
  view.Model()->RemoveByStatus(4, true);
  EXPECT_EQ(resets.count(), 0);
  // Rows 1 and 3 go one at a time, from the bottom up, so removing row 3 does not shift the number
  // of row 1. Argument 1 of rowsRemoved is the first removed row. The selected row 4 moves to 3
  // and then to 2, and still holds 4.txt.
  ASSERT_EQ(removed.count(), 2);
  EXPECT_EQ(removed[0][1].toInt(), 3);
  EXPECT_EQ(removed[1][1].toInt(), 1);
  EXPECT_EQ(view.SelectedPositions(), (TIntArray{2}));
  EXPECT_EQ(view.model()->index(2, 0).data().toString().toStdString(), "4.txt");
}

TEST(FileListViewInput, LanguageTextsReachCaptionsStatusesAndCategories) {
  TFileListViewSpr view;
  TFileListModel& m = *view.Model();
  // SprResTexts is shared by the whole process, so its contents are kept here and put back at the
  // end.
  const std::vector<std::string> saved = SprResTexts;
  // With an empty table SetLanguage must yield empty texts instead of reading past its end.
  SprResTexts.clear();
  view.SetLanguage();
  EXPECT_EQ(m.GetStatusText(3), "");
  EXPECT_EQ(m.StrRes.StrFileList, "");
  struct TCase {
    TLanguageID Language;
    const char* Name;
    const char* FilesDirect;
    const char* Status5;
    const char* AudioCategory;
  };
  // English is compared with literal texts. The null pointers for German send that case to the
  // other branch, where the expectations are taken from the loaded table itself.
  const TCase cases[] = {{kLanguageEnglish, "Name", "Files Direct", "Error - File not found", "Audio File Property"},
                         {kLanguageGerman, nullptr, nullptr, nullptr, nullptr}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Language));
    SprResLoadLanguage(c.Language);
    view.SetShowStandardPopUpMenu(true);
    view.SetLanguage();
    // A snapshot after the first SetLanguage: column header, status 5, category, file count
    // caption, menu caption. The second call below must give the same status and menu texts, since
    // texts composed of several parts would grow if they were built on their own earlier result.
    const std::vector<std::string> once = {m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
                                           m.GetStatusText(5), m.GetColumnCategoryText(flvColAudioArtist),
                                           m.ColumnInfos()[m.FindColumnInfo(flvColFileCountDirect, 0, false)].Caption,
                                           view.PopUpAction(TFileListView::pucRemoveAll)->text().toStdString()};
    view.SetLanguage();
    EXPECT_EQ(m.GetStatusText(5), once[1]);
    EXPECT_EQ(view.PopUpAction(TFileListView::pucRemoveAll)->text().toStdString(), once[4]);
    EXPECT_EQ(once[4], SprResTexts[50]);
    EXPECT_EQ(m.StrRes.StrFileList, SprResTexts[220]);
    if (c.Name != nullptr) {
      EXPECT_EQ(once[0], c.Name);
      EXPECT_EQ(once[3], c.FilesDirect);
      EXPECT_EQ(once[1], c.Status5);
      EXPECT_EQ(once[2], c.AudioCategory);
      EXPECT_EQ(m.ColumnInfos()[m.FindColumnInfo(flvColExt, 0, false)].Caption, "Format");
    } else {
      EXPECT_EQ(once[0], SprResTexts[204]);
      // Status 5 is joined from two table entries, with the full stops taken out of the second; in
      // English it reads "Error - File not found".
      EXPECT_EQ(once[1], SprResTexts[7] + " - " + ReplaceAll(SprResTexts[126], ".", ""));
      EXPECT_EQ(m.GetCategoryName(3, false), GetFileTypeNameLang(3));
    }
  }
  SprResTexts = saved;
  SprResLoadLanguage(kLanguageEnglish);
}

TEST(FileListViewInput, TheChooserReordersResetsAndCancels) {
  TFileListViewSpr view;
  TFileListModel& m = *view.Model();
  SprResLoadLanguage(kLanguageEnglish);
  view.SetLanguage();
  m.AllowColumnCustomization = true;
  // Three known columns replace the default ones: Name and Path shown, the extension hidden
  // between them, so the dialog's rows 0, 1 and 2 can be told apart.
  m.ClearItemsAndColumns();
  m.AddColumn(flvColName, true, 170);
  m.AddColumn(flvColExt, false, 75);
  m.AddColumn(flvColPath, true, 150);
  // ShownColumns holds indexes into ColumnInfos in display order. They are turned into column
  // types, which don't depend on where an entry is stored.
  auto shownTypes = [&m] {
    std::vector<int32_t> t;
    for (int32_t e : m.ShownColumns()) t.push_back(m.ColumnInfos()[e].ColumnType);
    return t;
  };

  TFileListViewColumnsDialog dialog(&m, &view);
  m.SyncVisibleFlags();
  dialog.SetColumns(m.GetCurrentColumnLayout());
  ASSERT_EQ(dialog.Rows.size(), 3u);
  EXPECT_EQ(dialog.Rows[1].Caption, "Format");
  EXPECT_EQ(dialog.Rows[1].Category, "File Name");
  EXPECT_FALSE(dialog.Rows[1].Visible);

  // Drag Path above Name, then OK.
  OnModal([&dialog](QWidget*) {
    TVirtualListView* list = dialog.List();
    EXPECT_FALSE(list->AllowDelKey());
    // Row 2 is Path. Dropped on row 0 it goes in front of Name, giving Path, Name, extension; the
    // extension is still hidden, so two types are expected as shown.
    list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->DropSelectedOn(0);
    dialog.OkButton()->click();
  });
  // Execute returns 1 for OK and 2 for Cancel. The caller applies the layout taken from
  // GetColumns, and does so only after OK.
  ASSERT_EQ(dialog.Execute(), 1);
  m.ApplyColumnLayout(true, true, dialog.GetColumns());
  EXPECT_EQ(shownTypes(), (std::vector<int32_t>{flvColPath, flvColName}));

  // Reset, then Cancel: the list stays as it is.
  TFileListViewColumnsDialog second(&m, &view);
  second.SetColumns(m.GetCurrentColumnLayout());
  OnModal([&second](QWidget*) {
    // Reset works on the dialog's rows: Name is first again there, and GetColumns follows the
    // rows, while the list itself still has Path first. After Cancel nothing is applied, so that
    // order remains.
    second.ResetButton()->click();
    EXPECT_EQ(second.GetColumns()[0].Index, second.Rows[0].Index);
    EXPECT_EQ(second.Rows[0].ColumnType, flvColName);
    second.CancelButton()->click();
  });
  EXPECT_EQ(second.Execute(), 2);
  EXPECT_EQ(shownTypes(), (std::vector<int32_t>{flvColPath, flvColName}));
}

TEST(FileListViewInput, TheChoosersButtonRowIsMirroredRightToLeft) {
  TFileListView view;
  view.resize(500, 400);
  TFileListViewColumnsDialog dialog(view.Model(), &view);
  dialog.RightToLeft = true;
  OnModal([&dialog](QWidget* AWindow) {
    // Lets pending layout work finish first, as the buttons' positions are read right below.
    QApplication::processEvents();
    // Positions are mapped to the window because each button's own x is relative to its parent
    // widget. In a mirrored row the reset button lies to the left of OK.
    const int ok = dialog.OkButton()->mapTo(AWindow, QPoint(0, 0)).x();
    const int reset = dialog.ResetButton()->mapTo(AWindow, QPoint(0, 0)).x();
    EXPECT_LT(reset, ok);
    EXPECT_EQ(AWindow->layoutDirection(), Qt::RightToLeft);
    // Window modal blocks the window the dialog belongs to, not the whole application.
    EXPECT_EQ(AWindow->windowModality(), Qt::WindowModal);
    dialog.CancelButton()->click();
  });
  EXPECT_EQ(dialog.Execute(), 2);
}

TEST(FileListViewInput, TheFilterDialogAppliesAChangeAndCancelChangesNothing) {
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    TListWithFiles list;
    TFileListModel& m = *list.View.Model();
    // A fourth file that the filter "txt" does not let through: OK takes the list from 4 rows to
    // 3, Cancel leaves 4.
    list.View.Model()->AddPath(list.Dir.File("d.ini", "d"), true);
    // With this setting a changed filter is also applied to the files already in the list, not
    // just to later additions.
    m.UpdateFileListAfterFilterChange = anaOptAlways;
    OnModal([ok](QWidget* AWindow) {
      AWindow->findChild<QLineEdit*>("extension")->setText("txt");
      AWindow->findChild<QPushButton*>(ok ? "ok" : "cancel")->click();
    });
    list.View.FilterOptionsDialog();
    EXPECT_EQ(m.GetFileCount(), ok ? 3 : 4);
    // The extension is typed as "txt" but kept in upper case, so it reads back as "TXT".
    EXPECT_EQ(m.FileExtensionFilter.GetCurrentExtensionsText(","), ok ? "TXT" : "");
  }
}

// Said to be missing only where no folder is at the name: one the system
// would not look at is there and not searched, with its reason.
TEST(FileListViewInput, TheFolderDialogSearchesTheChosenFolderOrSaysWhyNot) {
  TempDir dir;
  dir.File("one/a.txt", "a");
  dir.File("one/sub/b.txt", "b");
  dir.File("file", "x");
  // The link points to itself, so a path through it can't be resolved: the system reports too many
  // levels of links, not a missing name.
  std::filesystem::create_symlink("loop", dir / "loop");
  const std::string looped = dir / "loop/sub";
  // A folder that may be looked at but not listed: the search's message
  // says why, in its listing's own words (root lists any folder).
  const std::string locked = dir.Folder("locked");
  ::chmod(locked.c_str(), 0);
  const struct TCase {
    std::string Folder;
    int32_t Files;
    // Caption and text joined by "|", or empty when no message is expected.
    std::string Shown;
  } cases[] = {
      {dir / "one", 2, ""},
      {dir / "none", 0, "Error|Directory not found."},
      {dir / "file", 0, "Error|Directory not found."},
      {looped, 0,
       "Error|This folder is not searched:\r\n\xE2\x81\xA6" + looped +
           "\xE2\x81\xA9: \xE2\x81\xA8Too many levels of symbolic links\xE2\x81\xA9"},
      {locked, 0,
       ::geteuid() == 0 ? std::string()
                        : "Error|This folder is not searched:\r\n\xE2\x81\xA6" + locked +
                              "/\xE2\x81\xA9: \xE2\x81\xA8Permission denied\xE2\x81\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder);
    TFileListView view;
    view.Model()->ShowFileSearchProgressDialog = false;
    std::string shown;
    // Replaces the message box, which would otherwise wait for someone to close it, and keeps what
    // it would have said.
    view.ShowMessage = [&shown](const std::string& ACaption, const std::string& AText) {
      shown = ACaption + "|" + AText;
    };
    // As the program's window does after every adding.
    view.Model()->OnAddingDone = [&view](TFileListModel*, const TIntArray&) { view.ShowLeftOut(); };
    OnModal([&c](QWidget* AWindow) {
      AWindow->findChild<QLineEdit*>("path")->setText(QString::fromStdString(c.Folder));
      AWindow->findChild<QPushButton*>("ok")->click();
    });
    view.AddFolderDialog();
    EXPECT_EQ(view.Model()->GetFileCount(), c.Files);
    EXPECT_EQ(shown, c.Shown);
    // The folder typed in is remembered for the next search even when it was missing or could not
    // be searched.
    EXPECT_EQ(view.Model()->InitialDirSearch, c.Folder);
  }
  ::chmod(locked.c_str(), 0700);
}

// What is wrong with a pattern typed into the list's folder dialog reads in
// the interface language, heading and all.
TEST(FileListViewInput, TheFolderDialogSaysWhatIsWrongWithAPatternInTheUsersLanguage) {
  const std::vector<std::string> saved = SprResTexts;
  SprResLoadLanguage(kLanguageGerman);
  TFileListViewSpr view;
  view.SetLanguage();
  TempDir dir;
  std::string shown;
  OnModal([&](QWidget* AWindow) {
    AWindow->findChild<QLineEdit*>("path")->setText(QString::fromStdString(dir.Path().string()));
    // The bracket is never closed, so this is no valid regular expression once the regex box is
    // ticked.
    AWindow->findChild<QLineEdit*>("name")->setText("[0-9");
    AWindow->findChild<QCheckBox*>("regex")->setChecked(true);
    // Queued before OK is clicked, because the click does not return until the message box closes;
    // the timer fires inside the box's event loop, reads its text and closes it. If no box comes
    // up, shown stays empty and the comparison below fails.
    QTimer::singleShot(0, [&shown] {
      QWidget* box = QApplication::activeModalWidget();
      if (auto* text = box != nullptr ? box->findChild<QLabel*>("text") : nullptr) shown = text->text().toStdString();
      if (box != nullptr) box->close();
    });
    AWindow->findChild<QPushButton*>("ok")->click();
    // The refused pattern leaves the folder dialog open. Without this close, AddFolderDialog would
    // not return.
    AWindow->close();
  });
  view.AddFolderDialog();
  SprResTexts = saved;
  EXPECT_EQ(shown, "Regul\u00E4rer Ausdruck:\n\u2068Fehlende Klammer []\u2069");
  EXPECT_EQ(view.Model()->GetFileCount(), 0);
}

// After an adding, one message names every entry that was there but not
// taken, each with why: the entries batch mode writes a line for. Filters,
// hidden and binary files and names that lead nowhere pass silently. Run
// as an ordinary user, for whom a folder of mode 000 cannot be listed.
TEST(FileListViewInput, OneMessageNamesWhatAnAddingLeftOutWithWhy) {
  namespace fs = std::filesystem;
  // The folder is opened to other users because, under root, the cases run as kOtherUser, who has
  // to be able to enter it.
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  const std::string tree = dir.Folder("tree");
  dir.File("tree/a.txt", "a");
  dir.File("tree/.hidden.txt", "h");
  // The length is given because the text starts with a zero byte: built from the pointer alone,
  // the string would be empty.
  dir.File("tree/bin.dat", std::string("\x00\x01\x02\x03\xFF\xFE", 6));
  dir.File("tree/sub000/x.txt", "x");
  // The two links differ in what they lead to: loop points to itself, is there but can't be
  // followed and gets a line, while dangling leads to a name that doesn't exist and gets none.
  fs::create_symlink("loop", tree + "/loop");
  fs::create_symlink("nowhere", tree + "/dangling");
  // This one is met by the search and passes silently; named.fifo is handed to AddPaths by name
  // and is reported.
  ASSERT_EQ(::mkfifo((tree + "/found.fifo").c_str(), 0644), 0);
  const std::string fifo = dir / "named.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string locked = dir.Folder("locked");
  // The rights are taken away only now, after x.txt was written into sub000.
  for (const std::string& folder : {tree + "/sub000", locked}) ::chmod(folder.c_str(), 0);
  // Names that, shown as they are, would make a line of their own, drop a
  // break, or turn round: one line each, in their own order.
  const std::string odd = dir.Folder("w");
  const TStrArray oddNames = {odd + "/ls\xE2\x80\xA8" "FAKE-ENTRY.txt", odd + "/p\xE2\x80\xA9q\xC2\x85r",
                              odd + "/rlo\xE2\x80\xAEtxt.exe", odd + "/tab\tcr\rlf\n\\.txt"};
  // As FIFOs these are all refused, so each name has to appear in the message and its escaping can
  // be checked.
  for (const std::string& name : oddNames) ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
  const auto isolated = [](const std::string& APath) { return "\xE2\x81\xA6" + APath + "\xE2\x81\xA9"; };
  // A line: the path, then why, which reads in its own direction.
  const auto line = [&](const std::string& APath, const std::string& AReason) {
    return isolated(APath) + ": \xE2\x81\xA8" + AReason + "\xE2\x81\xA9";
  };
  // The second case uses the same tree as the first: under a TXT filter the looping link is
  // dropped by its name before it is followed, so only the line for sub000 remains. Lines is a
  // set, as the order of the entries is not tested.
  const struct TCase {
    const char* Name;
    std::function<void(TFileListModel&)> Setup;
    TStrArray Add;
    std::set<std::string> Lines;  // "" for no message
    bool NotSearched = false;     // the lines are folders not searched
  } cases[] = {
      {"a searched tree", [](TFileListModel&) {}, {tree},
       {line(tree + "/loop", "Too many levels of symbolic links"),
        line(tree + "/sub000/", "Permission denied")}},
      {"filters decide before a link is followed", [](TFileListModel& m) { m.FileExtensionFilter.SetExtensions("TXT", ""); },
       {tree}, {line(tree + "/sub000/", "Permission denied")}},
      {"named non-files", [](TFileListModel&) {}, {fifo, "/dev/null"},
       {line(fifo, "not a regular file but a FIFO"), line("/dev/null", "not a regular file but a device")}},
      {"a named folder that cannot be listed", [](TFileListModel&) {}, {locked},
       {line(locked + "/", "Permission denied")}, true},
      {"names that lead nowhere", [](TFileListModel&) {}, {dir / "missing.txt", tree + "/a.txt/x", tree + "/dangling"},
       {}},
      {"files taken", [](TFileListModel&) {}, {tree + "/a.txt"}, {}},
      {"names that would break or turn a line", [](TFileListModel&) {}, oddNames,
       {line(odd + "/ls\\u2028FAKE-ENTRY.txt", "not a regular file but a FIFO"),
        line(odd + "/p\\u2029q\\u0085r", "not a regular file but a FIFO"),
        line(odd + "/rlo\\u202etxt.exe", "not a regular file but a FIFO"),
        line(odd + "/tab\\tcr\xE2\x86\xB5lf\xE2\x86\xB5\\.txt", "not a regular file but a FIFO")}},
  };
  // Does all cases in one go and returns a single string, since a forked child can't hand its
  // models back. Each case contributes its name, "\n", its message and a closing "\f".
  const auto run = [&] {
    std::string out;
    for (const TCase& c : cases) {
      // No icons and no reader threads: the child forked for the user runs
      // as little of the parent's machinery as it can.
      TFileListModel model;
      model.ShowFileSearchProgressDialog = false;
      model.ShowFileIcons = false;
      model.SetContentReadersOff();
      model.SetReadOutAttributes(false);
      // Makes the search skip bin.dat as binary. Setup comes after these settings and can change
      // any of them.
      model.AddOnlyTextFiles = true;
      c.Setup(model);
      model.AddPaths(c.Add, true);
      out += c.Name + std::string("\n") + FileListLeftOutText(model) + "\f";
    }
    return out;
  };
  // Root may list any folder: the cases run as an ordinary user.
  const std::optional<std::string> answer = ::geteuid() == 0 ? AsUser(kOtherUser, run) : run();
  // The rights are given back before anything below can skip or end the test, so the folders can
  // be emptied and deleted with the temp folder.
  for (const std::string& folder : {tree + "/sub000", locked}) ::chmod(folder.c_str(), 0755);
  if (!answer) GTEST_SKIP() << "cannot switch to user " << kOtherUser;
  const TNames texts = Split(*answer, "\f");
  // The closing "\f" of the last case leaves an empty part at the end, so there is one part more
  // than there are cases.
  ASSERT_GE(texts.size(), std::size(cases)) << *answer;
  const TFileListViewStrRes strings = TFileListModel().StrRes;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.Name);
    // The case name ends in "\n", not "\r\n", so it stays joined to the heading as lines[0]; the
    // entries start at lines[1]. For "files taken" that first part is just the name and its line
    // break.
    TNames lines = Split(texts[i], "\r\n");
    ASSERT_FALSE(lines.empty());
    const std::string header = c.NotSearched ? strings.StrFolderNotSearched : strings.StrEntriesNotAdded;
    EXPECT_EQ(lines[0], c.Name + std::string("\n") + (c.Lines.empty() ? "" : header));
    EXPECT_EQ(std::set<std::string>(lines.begin() + 1, lines.end()), c.Lines);
  }
}

// File lists not read as lists (another user's, one too large) come last
// in the message, under their own heading, each with why: the files
// themselves were added.
TEST(FileListViewInput, TheMessageNamesFileListsNotReadAsListsAfterTheEntriesLeftOut) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a list to another user";
  TempDir dir;
  // The list names a.txt. Read as a list it would add that file; since it belongs to another user,
  // the .filelist file itself is added instead.
  const std::string theirs = dir.File("theirs.filelist", dir.File("a.txt", "a") + "\r\n");
  ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  const std::string huge = dir.File("huge.filelist", "");
  // One byte above the limit, the smallest size that is refused.
  std::filesystem::resize_file(huge, TFileListModel::kMaxFileListSize + 1);  // sparse
  const std::string fifo = dir / "named.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  TFileListView view;
  TFileListModel& model = *view.Model();
  model.ShowFileSearchProgressDialog = false;
  model.SetContentReadersOff();
  std::vector<std::string> shown;
  view.ShowMessage = [&shown](const std::string& ACaption, const std::string& AText) {
    shown.push_back(ACaption + "|" + AText);
  };
  // The FIFO stands between the two lists on purpose: in the message it comes first and both lists
  // follow under their heading, so the order isn't just that of the paths.
  model.AddPaths({theirs, fifo, huge}, true);
  view.ShowLeftOut();
  // The two list files themselves; neither a.txt nor the FIFO is among them.
  EXPECT_EQ(model.GetFileCount(), 2);
  const auto line = [](const std::string& APath, const std::string& AReason) {
    return "\r\n\xE2\x81\xA6" + APath + "\xE2\x81\xA9: \xE2\x81\xA8" + AReason + "\xE2\x81\xA9";
  };
  const TFileListViewStrRes& s = model.StrRes;
  // One message for everything: the entries left out, an empty line, then the unread lists.
  EXPECT_EQ(shown, std::vector<std::string>{s.StrError + "|" + s.StrEntriesNotAdded +
                                            line(fifo, "not a regular file but a FIFO") + "\r\n\r\n" +
                                            s.StrFileListsNotRead + line(theirs, "it belongs to another user") +
                                            line(huge, "larger than 256 MiB")});
  // Said once.
  shown.clear();
  // Showing the message also empties what was kept, so a second call has nothing to say.
  view.ShowLeftOut();
  EXPECT_EQ(shown, std::vector<std::string>{});
}

// Folders chosen behind another user's link are not searched, and the one
// message naming them comes once the search's progress window is gone.
TEST(FileListViewInput, TheFolderDialogNamesFoldersNotSearchedOnceTheProgressWindowIsGone) {
  TForeignLinkTree tree(1);
  if (!tree.Given) GTEST_SKIP() << "only root can give a link to another user";
  TFileListView view;
  TFileListModel& m = *view.Model();
  m.ShowFileSearchProgressDialog = true;
  std::vector<std::string> shown;
  view.ShowMessage = [&shown](const std::string& ACaption, const std::string&) { shown.push_back(ACaption); };
  // The -1 would remain if OnAddingDone were never called, and so can't be mistaken for zero open
  // windows.
  int progressWindowsOpen = -1;
  m.OnAddingDone = [&](TFileListModel*, const TIntArray&) {
    progressWindowsOpen = 0;
    // The progress window is recognised by its title, StrAddFiles. It is counted before
    // ShowLeftOut, at the moment the message is about to appear.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == QString::fromStdString(m.StrRes.StrAddFiles)) ++progressWindowsOpen;
    view.ShowLeftOut();
  };
  const std::string link = tree.dir / "share/L";
  OnModal([link](QWidget* AWindow) {
    AWindow->findChild<QLineEdit*>("path")->setText(QString::fromStdString(link));
    AWindow->findChild<QPushButton*>("ok")->click();
  });
  view.AddFolderDialog();
  EXPECT_EQ(m.GetFileCount(), 0);
  EXPECT_EQ(progressWindowsOpen, 0);
  EXPECT_EQ(shown, std::vector<std::string>{m.StrRes.StrError});
}

// A kept message does not open over another modal window (a question of
// the import, a dialog of the start): it waits, and comes once that window
// is closed.
TEST(FileListViewInput, AKeptMessageWaitsForAnotherModalWindowToClose) {
  TempDir dir;
  const std::string fifo = dir / "named.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  TFileListView view;
  view.Model()->ShowFileSearchProgressDialog = false;
  // One entry per message, telling whether a modal window was open at that moment.
  std::vector<bool> shownOverAModal;
  view.ShowMessage = [&shownOverAModal](const std::string&, const std::string&) {
    shownOverAModal.push_back(QApplication::activeModalWidget() != nullptr);
  };
  // As the program's window does after every adding.
  view.Model()->OnAddingDone = [&view](TFileListModel*, const TIntArray&) { view.ShowLeftOut(true); };
  // Opened with show, not exec, so the test goes on while the window is modal.
  QDialog other;
  other.setWindowModality(Qt::ApplicationModal);
  other.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &other);
  view.Model()->AddPaths({fifo}, true);
  // Gives a message that fails to wait the chance to appear, so the empty result below means
  // something.
  QCoreApplication::processEvents();
  EXPECT_EQ(shownOverAModal, std::vector<bool>{});
  other.close();
  // The message comes through the event loop after the close, so the loop is run until it arrives.
  // The long limit only matters on failure, as the wait ends as soon as the condition holds.
  EXPECT_TRUE(QTest::qWaitFor([&shownOverAModal] { return !shownOverAModal.empty(); }, 60000));
  EXPECT_EQ(shownOverAModal, std::vector<bool>{false});
}

TEST(FileListViewInput, TheCellUnderAPoint) {
  TListWithFiles list;
  // Row 1, column 2 is the size of b.txt, which holds the single character "b", hence "1 Byte".
  const QRect cell = list.View.visualRect(list.View.model()->index(1, 2));
  const TFileListViewCellInfo info = list.View.GetCellInfoAt(cell.center().x(), cell.center().y());
  EXPECT_EQ(info.ItemIndex, 1);
  EXPECT_EQ(info.Position, 2);
  EXPECT_EQ(info.ColumnType, flvColSize);
  EXPECT_EQ(info.Text, "1 Byte");
  // Three rows don't fill the 300 pixels of the view, so a point just above the lower edge has no
  // row under it and gives -1 for both item and position.
  const TFileListViewCellInfo none = list.View.GetCellInfoAt(5, list.View.viewport()->height() - 2);
  EXPECT_EQ(none.ItemIndex, -1);
  EXPECT_EQ(none.Position, -1);
}
