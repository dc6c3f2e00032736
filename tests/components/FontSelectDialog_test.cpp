/*
 * Drives the modal font dialog and the edit field that opens it, as a user would. Execute blocks
 * until the dialog closes, so each test first queues its steps with WhenShown and only then opens
 * the dialog; the steps run inside the dialog's own event loop and end by closing it. The checks
 * after Execute see what the dialog left behind, such as the chosen name and the manager's
 * switches.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "components/controls/EditWithButton.h"
#include "components/fonts/FontListBox.h"
#include "components/fonts/KOBFontSelectDialogSpr.h"
#include "texts/SprResGlobal.h"

namespace {

// Must be called before the blocking call that opens the dialog. The zero timer fires once that
// dialog's event loop runs, when it is the active modal widget. The action has to close the
// dialog, or the blocking call does not return.
void WhenShown(std::function<void(QDialog&)> AAction) {
  // The action is captured by copy because this function returns long before the timer fires.
  QTimer::singleShot(0, [AAction] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    AAction(*dialog);
  });
}

// Finds a descendant by type and object name. A missing one is reported by name with EXPECT, since
// ASSERT cannot be used in a function that returns a value.
template <class T>
T* Child(QDialog& ADialog, const char* AName) {
  T* child = ADialog.findChild<T*>(AName);
  EXPECT_NE(child, nullptr) << AName;
  return child;
}

}  // namespace

// The typed name is written back to InitialFont on both ways out; just the result of Execute tells
// Cancel from OK. The name need not belong to a listed font.
TEST(FontSelectDialog, CancelKeepsTheEditedNameAndOkConfirms) {
  TFontSelectDialogSpr dialog(true);
  dialog.InitialFont = "DejaVu Sans";
  WhenShown([](QDialog& AForm) {
    auto* list = Child<TFontListBox>(AForm, "list");
    EXPECT_GT(list->Count(), 0);
    EXPECT_GE(list->ItemIndex(), 0);  // the initial font is selected and shown
    EXPECT_EQ(list->TopIndex(), list->ItemIndex());
    auto* name = Child<QLineEdit>(AForm, "fontName");
    name->setText("No Such Font");
    Child<QPushButton>(AForm, "cancel")->click();
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.InitialFont, "No Such Font");

  // Return in the name field accepts the dialog, which opens with the name left by the cancelled
  // run.
  WhenShown([](QDialog& AForm) { QTest::keyClick(Child<QLineEdit>(AForm, "fontName"), Qt::Key_Return); });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.InitialFont, "No Such Font");
}

TEST(FontSelectDialog, TypeSwitchesAndFilterNarrowTheListAtOnce) {
  TFontSelectDialog dialog(true);
  WhenShown([&dialog](QDialog& AForm) {
    auto* list = Child<TFontListBox>(AForm, "list");
    // The unfiltered count is the yardstick: the filter must go below it, and clearing the filter
    // must restore it exactly.
    const int32_t all = list->Count();
    ASSERT_GT(all, 2);
    auto* filter = Child<QLineEdit>(AForm, "filter");
    filter->setText("dejavu sans");
    EXPECT_LT(list->Count(), all);
    EXPECT_GT(list->Count(), 0);
    filter->clear();
    EXPECT_EQ(list->Count(), all);
    // With no class left on, no font passes, whatever the other boxes say.
    for (const char* name : {"serif", "sansSerif", "others"}) Child<QCheckBox>(AForm, name)->setChecked(false);
    EXPECT_EQ(list->Count(), 0);
    // The "serif" box has reached the manager's switch 0 while the dialog is still open.
    EXPECT_FALSE(dialog.Manager().Switch(0));
    AForm.reject();
  });
  // Rejecting the dialog does not undo the switches.
  dialog.Execute();
  // The manager keeps its switches; the next window shows them.
  WhenShown([](QDialog& AForm) {
    EXPECT_FALSE(Child<QCheckBox>(AForm, "serif")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(AForm, "thin")->isChecked());
    EXPECT_EQ(Child<TFontListBox>(AForm, "list")->Count(), 0);
    AForm.reject();
  });
  dialog.Execute();
}

TEST(FontSelectDialog, ItemsMapToFontsAndStyles) {
  TFontSelectDialog dialog(false);
  // Two styles per font make the list twice as long as the manager's visible fonts.
  dialog.Manager().SetStyles(true, true, false, false);
  WhenShown([&dialog](QDialog& AForm) {
    auto* list = Child<TFontListBox>(AForm, "list");
    EXPECT_EQ(list->Count(), dialog.Manager().FontCountVisible() * 2);
    std::string name, text, sub;
    TFontStyles styles = 0;
    // The callback is asked directly, without painting. Item 3 is font 3 / 2 = 1 with style 3 % 2
    // = 1, the bold one.
    list->OnData(list, name, text, sub, styles, 3);
    EXPECT_EQ(name, dialog.Manager().GetVisibleFont(1).Name);
    EXPECT_EQ(styles, fsBold);
    EXPECT_EQ(text, name);
    // The last item must still map to the last font, which guards the division at the upper end.
    list->OnData(list, name, text, sub, styles, list->Count() - 1);
    EXPECT_EQ(name, dialog.Manager().GetVisibleFont(dialog.Manager().FontCountVisible() - 1).Name);
    EXPECT_FALSE(Child<QPushButton>(AForm, "advanced")->isVisible());
    AForm.reject();
  });
  dialog.Execute();
}

TEST(FontSelectDialog, RightToLeftPutsTheOptionsOnTheLeft) {
  TFontSelectDialog dialog(true);
  dialog.BiDiMode = Qt::RightToLeft;
  WhenShown([](QDialog& AForm) {
    // The options panel is looked at after this click has opened it.
    Child<QPushButton>(AForm, "advanced")->click();
    QWidget* options = Child<QWidget>(AForm, "options");
    auto* list = Child<TFontListBox>(AForm, "list");
    ASSERT_TRUE(options->isVisible());
    // Both positions are mapped to the form, as x() alone is relative to each widget's own parent.
    EXPECT_LT(options->mapTo(&AForm, QPoint()).x(), list->mapTo(&AForm, QPoint()).x());
    EXPECT_GT(Child<QPushButton>(AForm, "ok")->x(), Child<QPushButton>(AForm, "cancel")->x());
    AForm.reject();
  });
  dialog.Execute();
}

// The field hands its name to the dialog and takes back the one confirmed with OK, in its text and
// its tooltip alike.
TEST(FontNameEditSpr, TheButtonTakesTheDialogsChoice) {
  TFontNameEditSpr edit;
  edit.SetFontName("DejaVu Serif");
  WhenShown([](QDialog& AForm) {
    auto* name = Child<QLineEdit>(AForm, "fontName");
    EXPECT_EQ(name->text(), "DejaVu Serif");
    name->setText("DejaVu Sans");
    Child<QPushButton>(AForm, "ok")->click();
  });
  // Blocks until the queued steps have pressed OK, so the new name can be checked right after it.
  edit.Button()->click();
  EXPECT_EQ(edit.FontName(), "DejaVu Sans");
  EXPECT_EQ(edit.Edit()->toolTip(), "DejaVu Sans");
}
