/*
 * Drives the folder dialog as a user would while its modal loop runs, then reads what is left in
 * the dialog object. A test sets properties and hands RunWith a lambda that finds widgets by
 * object name, clicks them and closes the window so that Execute can return. The window size and
 * the text table outlive a dialog object, so the size test depends on the order of its three
 * dialogs, and tests that load a language put the table back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "components/files/DirTreeView.h"
#include "components/files/KOBDirSelectDialog.h"
#include "components/panels/OptionsPanel.h"
#include "tests/components/DialogTestUtil.h"
#include "tests/common/TempDir.h"
#include "texts/SprResGlobal.h"

namespace {

// Runs `act` on the open window, then Execute's result.
bool RunWith(TDirSelectDialog& d, const std::function<void(QDialog*)>& act) {
  // Execute blocks until the window closes, so the action is queued first and runs inside the
  // dialog's event loop. It has to close the window, or Execute keeps waiting; the captured
  // references stay valid because this function does not return before that.
  QTimer::singleShot(0, [&] {
    QDialog* w = d.Window();
    ASSERT_NE(w, nullptr);
    act(w);
  });
  return d.Execute();
}

TEST(DirSelectDialog, PlainChooserShowsNoOptionsAndOkKeepsTheInitialFolder) {
  TempDir dir;
  // With false the option widgets still exist but are hidden, which is why they can be looked up
  // and asked for their visibility.
  TDirSelectDialog d(false);
  d.SetInitialDir(dir.Path().string());
  const bool ok = RunWith(d, [&](QDialog* w) {
    EXPECT_EQ(w->windowTitle(), "Select Directory");
    EXPECT_FALSE(Find<QPushButton>(w, "options")->isVisible());
    EXPECT_FALSE(Find<QWidget>(w, "side")->isVisible());
    EXPECT_FALSE(Find<QCheckBox>(w, "topSubDirs")->isVisible());
    EXPECT_EQ(Find<QLineEdit>(w, "path")->text().toStdString(), dir.Path().string());
    EXPECT_GE(Find<QPushButton>(w, "ok")->width(), 75);
    Click(w, "ok");
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(d.SelectedDir(), dir.Path().string());
  // The initial folder alone gives SelectedDir but no list entry; a folder chosen in the tree
  // gives a list of one.
  EXPECT_TRUE(d.SelectedDirs().empty());
  EXPECT_EQ(d.Window(), nullptr);  // the window went with its closing
}

// Long folder names fit at the first opening; a size the user gives the
// window comes back at the next one, without the options' extra width.
TEST(DirSelectDialog, OpensWideForLongNamesAndKeepsTheUsersSize) {
  // Measured in the application font, so the bound follows the fonts of the machine instead of a
  // fixed pixel number.
  const int longName = QFontMetrics(QApplication::font()).horizontalAdvance(QString(60, 'n'));
  {
    TDirSelectDialog d(false);
    RunWith(d, [&](QDialog* w) {
      EXPECT_GE(Find<TDirTreeView>(w, "tree")->width(), longName);
      w->resize(w->width() + 123, 480);
      // Cancel is enough for the size to be kept.
      Click(w, "cancel");
    });
  }
  int userWidth = 0;
  {
    TDirSelectDialog d(true);
    RunWith(d, [&](QDialog* w) {
      // Read before the panel opens: the next dialog must come up at this width, not at the 200
      // pixels more that the panel adds.
      userWidth = w->width();
      EXPECT_EQ(w->height(), 480);
      Click(w, "options");  // adds its own width
      Click(w, "cancel");
    });
  }
  TDirSelectDialog d(false);
  RunWith(d, [&](QDialog* w) {
    EXPECT_EQ(w->width(), userWidth);
    Click(w, "cancel");
  });
}

TEST(DirSelectDialog, OptionsButtonOpensTheSidePanelOnce) {
  TDirSelectDialog d(true);
  int widthBefore = 0, widthAfter = 0;
  const bool ok = RunWith(d, [&](QDialog* w) {
    EXPECT_TRUE(Find<QCheckBox>(w, "topSubDirs")->isVisible());
    EXPECT_FALSE(Find<QWidget>(w, "side")->isVisible());
    widthBefore = w->width();
    Click(w, "options");
    widthAfter = w->width();
    EXPECT_TRUE(Find<QWidget>(w, "side")->isVisible());
    EXPECT_FALSE(Find<QPushButton>(w, "options")->isVisible());
    EXPECT_FALSE(Find<QCheckBox>(w, "topSubDirs")->isVisible());
    // The two subfolder boxes follow each other.
    Find<QCheckBox>(w, "sideSubDirs")->click();
    // The box starts checked, so one click clears it, and SearchSubDirs reads false after closing.
    EXPECT_FALSE(Find<QCheckBox>(w, "topSubDirs")->isChecked());
    Find<QLineEdit>(w, "name")->setText(" rep ");
    Find<QLineEdit>(w, "extension")->setText("txt;md");
    Find<QCheckBox>(w, "hidden")->click();
    Click(w, "cancel");
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(widthAfter, widthBefore + 200);
  // Cancel keeps what was changed; callers read it only after OK.
  EXPECT_FALSE(d.SearchSubDirs);
  EXPECT_EQ(d.FilterNameStr, " rep ");
  EXPECT_EQ(d.FilterExtensionCurrent, "txt;md");
  EXPECT_TRUE(d.AddHiddenFiles);

  TDirSelectDialog visible(true);
  // The panel is open from the start here, in the same state as after a click on the options
  // button.
  visible.FilterOptions = dsfoVisible;
  RunWith(visible, [](QDialog* w) {
    EXPECT_TRUE(Find<QWidget>(w, "side")->isVisible());
    EXPECT_FALSE(Find<QCheckBox>(w, "topSubDirs")->isVisible());
    EXPECT_FALSE(Find<QCheckBox>(w, "onlyText")->isVisible());
    Click(w, "cancel");
  });
}

TEST(DirSelectDialog, TypedPathsSetTheSelection) {
  TempDir dir;
  const std::string a = dir.Folder("a"), b = dir.Folder("b");
  TDirSelectDialog multi(false);
  multi.MultiSelect = true;
  ASSERT_TRUE(RunWith(multi, [&](QDialog* w) {
    // The text is split at "|" and the blank part is dropped, so three parts give two folders, the
    // first of which becomes SelectedDir.
    Find<QLineEdit>(w, "path")->setText(QString::fromStdString(a + "|  |" + b));
    Click(w, "ok");
  }));
  EXPECT_EQ(multi.SelectedDir(), a);
  EXPECT_EQ(multi.SelectedDirs(), (TStrArray{a, b}));

  TDirSelectDialog single(false);
  ASSERT_TRUE(RunWith(single, [&](QDialog* w) {
    auto* edit = Find<QLineEdit>(w, "path");
    edit->setText(QString::fromStdString(a));
    // Enter applies the text to the tree instead of pressing OK.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->findChild<TDirTreeView*>("tree")->Path(), a);
    // OK accepts a folder that does not exist and returns it as typed; the list stays empty,
    // although the tree had moved to an existing folder before.
    edit->setText(QString::fromStdString(dir / "missing"));
    Click(w, "ok");
  }));
  EXPECT_EQ(single.SelectedDir(), dir / "missing");
  EXPECT_TRUE(single.SelectedDirs().empty());
}

TEST(DirSelectDialog, TreeSelectionFillsThePathField) {
  TempDir dir;
  const std::string a = dir.Folder("a");
  TDirSelectDialog d(false);
  d.SetInitialDir(dir.Path().string());
  ASSERT_TRUE(RunWith(d, [&](QDialog* w) {
    Find<QPushButton>(w, "ok")->setFocus();  // the path field has no focus
    w->findChild<TDirTreeView*>("tree")->SetPath(a);
    EXPECT_EQ(Find<QLineEdit>(w, "path")->text().toStdString(), a);
    Click(w, "ok");
  }));
  EXPECT_EQ(d.SelectedDir(), a);
  EXPECT_EQ(d.SelectedDirs(), (TStrArray{a}));
}

// A folder name that is not UTF-8 keeps its bytes in the path field, also
// when the user types after it.
TEST(DirSelectDialog, AFolderNameThatIsNotUTF8KeepsItsBytesInThePathField) {
  TempDir dir;
  // The byte FF never occurs in UTF-8, so an ordinary conversion to QString and back would replace
  // it and the path would no longer name this folder.
  const std::string latin = dir.Folder("d\xFF"), sub = dir.Folder("d\xFF/sub");
  TDirSelectDialog d(false);
  d.SetInitialDir(dir.Path().string());
  ASSERT_TRUE(RunWith(d, [&](QDialog* w) {
    auto* tree = w->findChild<TDirTreeView*>("tree");
    Find<QPushButton>(w, "ok")->setFocus();
    tree->SetPath(latin);
    auto* edit = Find<QLineEdit>(w, "path");
    edit->setFocus();
    // Moves the cursor to the end without selecting, so the typed text is appended; selected text
    // would be replaced by the first key.
    edit->end(false);
    QTest::keyClicks(edit, "/sub");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(tree->Path(), sub);
    Click(w, "ok");
  }));
  EXPECT_EQ(d.SelectedDir(), sub);
}

TEST(DirSelectDialog, OkIsRefusedWhileThePatternDoesNotCompile) {
  TDirSelectDialog d(true);
  d.FilterOptions = dsfoVisible;
  std::string shown;
  const bool ok = RunWith(d, [&](QDialog* w) {
    Find<QLineEdit>(w, "name")->setText("[0-9");
    Find<QCheckBox>(w, "regex")->click();
    // Queued before the click on OK, because that click opens a modal message box and returns only
    // when the box is closed; the timer fires inside the box's loop.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      auto* text = box->findChild<QLabel*>("text");
      ASSERT_NE(text, nullptr);
      shown = text->text().toStdString();
      box->accept();
    });
    Click(w, "ok");
    EXPECT_TRUE(w->isVisible());
    Find<QLineEdit>(w, "name")->setText("[0-9]");
    Click(w, "ok");
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(shown.rfind("Regular Expression:\n", 0), 0u) << shown;
  EXPECT_NE(shown.find("Unmatched []"), std::string::npos) << shown;
  // What is wrong reads in the interface language.
  const std::vector<std::string> texts = SprResTexts;
  SprResLoadLanguage(kLanguageGerman);
  RunWith(d, [&](QDialog* w) {
    // The regex box is not clicked again: the setting from the first run is still in the dialog
    // object, so the pattern is refused once more.
    Find<QLineEdit>(w, "name")->setText("[0-9");
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      shown = box->findChild<QLabel*>("text")->text().toStdString();
      box->accept();
    });
    Click(w, "ok");
    // The refused OK left the window open, so it has to be closed here for Execute to return.
    w->close();
  });
  SprResTexts = texts;
  EXPECT_NE(shown.find("Fehlende Klammer []"), std::string::npos) << shown;
}

TEST(DirSelectDialog, GeneralExtensionsAreOfferedAsCheckBoxes) {
  TDirSelectDialog d(true);
  d.FilterOptions = dsfoVisible;
  // A general list replaces the free text field by one check box per extension in list order: TXT
  // is 0, CSV 1, MD 2 and LOG 3.
  d.FilterExtensionGeneral = "TXT,CSV,MD,LOG";
  d.FilterExtensionCurrent = "CSV";
  RunWith(d, [](QDialog* w) {
    EXPECT_EQ(Find<QLineEdit>(w, "extension"), nullptr);
    auto* formats = Find<TOptionsPanel>(w, "formats");
    ASSERT_NE(formats, nullptr);
    EXPECT_EQ(formats->Columns(), 3);
    ASSERT_EQ(formats->Options().size(), 4u);
    EXPECT_TRUE(formats->Options()[1].Control->isChecked());
    // CSV starts checked from the current list and is switched off; TXT and LOG are switched on,
    // which gives "TXT,LOG".
    formats->Options()[1].Control->click();
    formats->Options()[0].Control->click();
    formats->Options()[3].Control->click();
    Click(w, "ok");
  });
  EXPECT_EQ(d.FilterExtensionCurrent, "TXT,LOG");
}

TEST(DirSelectDialog, LanguageVariantTakesTheTableTexts) {
  const std::vector<std::string> saved = SprResTexts;
  // Loaded before the dialogs are made, since the captions are already checked right after
  // construction.
  SprResLoadLanguage(1);
  TDirSelectDialogSpr d(true);
  EXPECT_EQ(d.StrCaption, SprResText(460));
  EXPECT_EQ(d.StrOk, SprResText(157));
  EXPECT_EQ(d.StrOnlyTextFiles, "Only Text Files");
  TDirSelectDialogSpr plain(false);
  // The caption depends on the constructor's flag: entry 460 with options, 450 without.
  EXPECT_EQ(plain.StrCaption, SprResText(450));
  SprResTexts = saved;
}

}  // namespace
