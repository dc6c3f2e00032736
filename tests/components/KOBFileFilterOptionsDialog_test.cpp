/*
 * Runs the filter options dialog in its modal loop and checks its properties and Execute's result,
 * 1 for OK and 2 for cancel. RunWith queues the clicks, Execute shows the window, and on closing
 * the controls are copied back into the properties, after cancel too. OK does not close the window
 * while the name field holds a regular expression that fails to compile.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "components/dialogs/KOBFileFilterOptionsDialog.h"
#include "components/panels/OptionsPanel.h"
#include "tests/components/DialogTestUtil.h"

namespace {

int32_t RunWith(TFileFilterOptionsDialog& d, const std::function<void(QDialog*)>& act) {
  QTimer::singleShot(0, [&] {
    // Found as the active modal widget, so this works only from inside Execute's loop; the action
    // must close the window for Execute to return.
    QDialog* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    act(w);
  });
  return d.Execute();
}

TEST(FilterOptionsDialog, CancelStillCopiesBackAndTrimsOnlyTheExtensions) {
  TFileFilterOptionsDialog d;
  d.StrCaption = "Filter";
  d.FilterNameStr = "abc";
  const int32_t result = RunWith(d, [](QDialog* w) {
    EXPECT_EQ(w->windowTitle(), "Filter");
    EXPECT_EQ(w->focusWidget(), Find<QPushButton>(w, "ok"));
    EXPECT_EQ(Find<QLineEdit>(w, "name")->text(), "abc");
    EXPECT_FALSE(Find<QCheckBox>(w, "onlyText")->isVisible());
    EXPECT_TRUE(Find<QRadioButton>(w, "ask")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>(w, "onlyFolders")->isChecked());
    Find<QLineEdit>(w, "name")->setText("  x y  ");
    // Only the outer blanks go: "  txt, md " comes back as "txt, md", while the name keeps its
    // own.
    Find<QLineEdit>(w, "extension")->setText("  txt, md ");
    Find<QCheckBox>(w, "subDirs")->click();
    Find<QRadioButton>(w, "never")->click();
    Find<QRadioButton>(w, "alsoSingle")->click();
    Click(w, "cancel");
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(d.FilterNameStr, "  x y  ");
  EXPECT_EQ(d.FilterExtensionCurrent, "txt, md");
  EXPECT_FALSE(d.SearchSubDirs);
  EXPECT_EQ(d.UpdateFileListAfterFilterChange, anaOptNever);
  EXPECT_TRUE(d.ApplyFilterForSingleFiles);

  // A second run shows the controls as left, not the properties set since.
  d.FilterNameStr = "changed in code";
  EXPECT_EQ(RunWith(d, [](QDialog* w) {
              EXPECT_EQ(Find<QLineEdit>(w, "name")->text(), "  x y  ");
              Click(w, "ok");
            }),
            1);
  // The value set in code is lost: closing writes the control's text, left over from the cancelled
  // run, back over it.
  EXPECT_EQ(d.FilterNameStr, "  x y  ");
}

TEST(FilterOptionsDialog, GeneralExtensionsAreCheckBoxesInFourColumns) {
  TFileFilterOptionsDialog d;
  d.FilterExtensionGeneral = "TXT,CSV,MD,LOG,XML";
  d.FilterExtensionCurrent = "MD";
  d.ShowOptionOnlyTextFiles = true;
  EXPECT_EQ(RunWith(d, [](QDialog* w) {
              EXPECT_EQ(Find<QLineEdit>(w, "extension"), nullptr);
              EXPECT_TRUE(Find<QCheckBox>(w, "onlyText")->isVisible());
              auto* formats = Find<TOptionsPanel>(w, "formats");
              ASSERT_NE(formats, nullptr);
              EXPECT_EQ(formats->Columns(), 4);
              // MD is already checked from the current list; adding the first and the last box
              // gives "TXT,MD,XML", in the order of the general list.
              formats->Options()[0].Control->click();
              formats->Options()[4].Control->click();
              Click(w, "ok");
            }),
            1);
  EXPECT_EQ(d.FilterExtensionCurrent, "TXT,MD,XML");
}

TEST(FilterOptionsDialog, OkIsRefusedWhileThePatternDoesNotCompile) {
  TFileFilterOptionsDialog d;
  std::string shown;
  EXPECT_EQ(RunWith(d, [&](QDialog* w) {
              Find<QLineEdit>(w, "name")->setText("(a");
              Find<QCheckBox>(w, "regex")->click();
              // Has to be queued before the click on OK, which returns only after the message box
              // has been closed.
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
              Find<QLineEdit>(w, "name")->setText("(a)");
              Click(w, "ok");
            }),
            1);
  EXPECT_EQ(shown.rfind("Regular Expression:\n", 0), 0u);
  EXPECT_TRUE(d.FilterNameIsRegEx);
  EXPECT_EQ(d.FilterNameStr, "(a)");
}

}  // namespace
