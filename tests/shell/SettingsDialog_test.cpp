/*
 * Drives the settings object through its real dialog and checks what the user would see, what the
 * program is told and which files result. A fixture sets up the object, replaces its questions
 * with queued answers and its messages with recorders, then opens the dialog, and the tests find
 * widgets by object name and click or type in them. Controls, page switches and languages have to
 * be set before the dialog is opened, because it builds its widgets from them. Answers have to be
 * queued before the click that asks. The later tests let the real file dialog and message boxes
 * run and close them from timers.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>

#include "components/controls/CodePageComboBox.h"
#include "components/controls/EditWithButton.h"
#include "components/controls/PaddingButton.h"
#include "components/controls/ValueComboBoxes.h"
#include "components/dialogs/KOBInputDialogs.h"
#include "components/panels/HTMLPanel.h"
#include "foundation/platform/SafeFile.h"
#include "shell/settings/KOBConfig.h"
#include "shell/settings/KOBSettingsObject.h"
#include "shell/settings/KOBSettingsObjectWindow.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/TempDir.h"
#include "tests/shell/ShellTestUtil.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "texts/SprResGlobal.h"

namespace fs = std::filesystem;

namespace {

// One report of a custom control's change.
struct TReport {
  // A choice in a radio group carries the group's ID here, not that of the member clicked.
  int32_t ID;
  std::string Text;
  // The value as a number. Text that is no number leaves the control's default: an edit with
  // default 5 reports 5 for "abc". For a radio group it is the ID of the chosen member.
  int32_t Int;
  bool operator==(const TReport&) const = default;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TReport. Without it a failed comparison prints raw bytes.
void PrintTo(const TReport& AReport, std::ostream* AOut) {
  *AOut << "{" << AReport.ID << ", \"" << AReport.Text << "\", " << AReport.Int << "}";
}

// Holds one settings object and everything its handlers write to. The handlers capture the
// fixture, so the recorders have to outlive the dialog, which TearDown deletes while all members
// still exist.
class SettingsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Several tests compare with literal English texts such as "Settings", so the language is
    // loaded before any text is used.
    SprResLoadLanguage(kLanguageEnglish);
    So.ProgName = "Vantrel";
    So.SetProgFileExtSettings("qvs");
    So.AppDir = App.Path().string() + "/";
    // Each language set here gets a radio button on the language page. A test that needs another
    // one sets it before opening the dialog.
    So.Languages.set(langEN);
    So.Languages.set(langAR);
    So.Languages.set(langZHSIMP);
    So.TabFileAssociations = true;
    // Kept before it is replaced, so that the message box test can put the object's own handler
    // back.
    DefaultShowMessage = So.ShowMessage;
    // Only the ID of the text is kept. Tests that also check the reason install their own handler.
    So.ShowMessage = [this](int32_t, int32_t AText, bool, const std::string&) { Messages.push_back(AText); };
    So.ShowNote = [this](const std::string& AText) { Notes.push_back(AText); };
    // Taking the front of an empty deque is undefined, so a test queues one answer for each
    // question it provokes, cancelled ones included.
    So.AskText = [this](int32_t, int32_t, const std::string&) {
      const std::string a = Answers.front();
      Answers.pop_front();
      return a;
    };
    So.OnCustomControlChange = [this](TSettingsObj*, int32_t AID, const std::string& AText, int32_t AInt) {
      Reports.push_back({AID, AText, AInt});
    };
    So.AskProfileName = [this] {
      const std::string a = Answers.front();
      Answers.pop_front();
      return a;
    };
    // The offered names are stored before the answer is taken, so an Offered that is still empty
    // shows that no choice was put to the user.
    So.PickProfile = [this](const TStrArray& ANames) {
      Offered = ANames;
      const std::string a = Answers.front();
      Answers.pop_front();
      return a;
    };
    const int32_t tab = So.AddSettingsTab(14, "general");
    So.AddSettingsLabel(tab, 220, true, false, 0, 0, -1);
    So.AddSettingsLabel(tab, 464, false, false, 0, 0, -1);
    So.AddSettingsObjectButton(tab, 463, nullptr, -1, false, 0);
    // This control sits on the storage page instead of a page of its own. It starts unchecked,
    // with default 0.
    Extra = So.AddSettingsControl(kSettingsObjStorageTab, 712, true, "extra", 0, "0", -1, false, 0, 0);
    // The type is set on the stored control after it was added, which is early enough because the
    // widget is made only when the dialog opens.
    So.Control(Extra)->ControlType = ctCheckBox;
  }
  // The dialog goes before the members its handlers use. The loaded language outlives the fixture,
  // so English is restored for the next test.
  void TearDown() override {
    if (So.Dialog()) delete So.Dialog();
    SprResLoadLanguage(kLanguageEnglish);
  }
  // ATab is either the number of a built-in page, such as 7002 for saving, or the value
  // AddSettingsTab returned. The dialog is not modal, so the call returns with it open.
  TSOWindow* Open(int32_t ATab) {
    So.ShowSettingsDialog(ATab);
    return So.Dialog();
  }
  template <typename T>
  T* Find(const char* AName) {
    // By C++ class: the library's controls have no meta-object of their own.
    T* w = dynamic_cast<T*>(So.Dialog()->findChild<QWidget*>(AName));
    // The ASSERT macros need a function returning void, so a missing widget is recorded as a
    // failure here and null is handed to the caller.
    EXPECT_NE(w, nullptr) << AName;
    return w;
  }
  // Joins prefix and ID to the widget's object name: "ed" and 7 give "ed7".
  template <typename T>
  T* Find(const std::string& APrefix, int32_t AID) {
    return Find<T>((APrefix + std::to_string(AID)).c_str());
  }
  // A control of type AType on the tab "custom" (made on first use).
  int32_t Add(TSettingsObjControlType AType, int32_t ADefaultInt = 0, const std::string& ADefault = "",
              bool ABeside = false, int32_t AIndent = 0, int32_t AWidth = 0) {
    // The tab is made only on first use, so tests without custom controls see just the standard
    // pages and "general".
    if (Custom < 0) Custom = So.AddSettingsTab(220, "custom");
    // The list grows with each control added, so its size gives every control a different key.
    const int32_t id = So.AddSettingsControl(Custom, 464, true, "k" + std::to_string(So.Controls().size()),
                                             ADefaultInt, ADefault, -1, ABeside, AIndent, AWidth);
    So.Control(id)->ControlType = AType;
    return id;
  }
  // Runs the pending events after opening, so that the layout has placed the controls before a
  // test reads positions and sizes.
  TSOWindow* OpenCustom() {
    TSOWindow* w = Open(Custom);
    QApplication::processEvents();
    return w;
  }

  // Declared before So, like App, and therefore built before it and destroyed after it.
  PrivateConfigHome Config;
  TempDir App;
  TSettingsObj So;
  int32_t Extra = 0;
  std::vector<int32_t> Messages;
  decltype(TSettingsObj::ShowMessage) DefaultShowMessage;
  // One queue for text questions, profile names and profile choices, used up in the order they are
  // asked. kInputCancelled stands for a cancelled question.
  std::deque<std::string> Answers;
  TStrArray Offered;
  TStrArray Notes;
  std::vector<TReport> Reports;
  // Stays -1 until Add makes the tab.
  int32_t Custom = -1;
};

// A plain function for each class, so that its address fits the table of cases below. The cast
// also accepts derived classes and needs no Qt meta-object.
template <typename T>
bool Is(QWidget* AWidget) {
  return dynamic_cast<T*>(AWidget) != nullptr;
}

// Position in window coordinates, which makes widgets with different parents comparable.
QPoint At(QWidget* AWidget) { return AWidget->mapTo(AWidget->window(), QPoint(0, 0)); }

// Builds one control of each listed type on a single page, then checks class, object name, tag and
// label position. The extra controls after the table test placement beside, indent and width.
TEST_F(SettingsDialog, EveryCustomTypeIsBuiltWithItsLabelAboveOrLeft) {
  enum TLabel { None, Above, Left };
  const struct {
    TSettingsObjControlType Type;
    const char* Prefix;
    bool (*IsClass)(QWidget*);
    TLabel Label;
  } cases[] = {
      {ctHeader, "la", &Is<QLabel>, None},
      {ctLabel, "la", &Is<QLabel>, None},
      {ctCheckBox, "cb", &Is<QCheckBox>, None},
      {ctRadioButton, "rb", &Is<QRadioButton>, None},
      {ctEdit, "ed", &Is<QLineEdit>, None},
      {ctEditTextTop, "ed", &Is<QLineEdit>, Above},
      {ctEditTextLeft, "ed", &Is<QLineEdit>, Left},
      {ctComboBox, "co", &Is<QComboBox>, None},
      {ctComboBoxTextTop, "co", &Is<QComboBox>, Above},
      {ctComboBoxTextLeft, "co", &Is<QComboBox>, Left},
      {ctTextInputButton, "bt", &Is<TPaddingButton>, None},
      {ctButton, "bt", &Is<TPaddingButton>, None},
      {ctColorEditTextTop, "ce", &Is<TColorEdit>, Above},
      {ctColorEditTextLeft, "ce", &Is<TColorEdit>, Left},
      {ctFontNameEditTextTop, "fe", &Is<TFontNameEditSpr>, Above},
      {ctFontNameEditTextLeft, "fe", &Is<TFontNameEditSpr>, Left},
      {ctCodePageComboBoxTextTop, "cp", &Is<TCodePageComboBox>, Above},
      {ctCodePageComboBoxTextLeft, "cp", &Is<TCodePageComboBox>, Left},
      {ctFontStyleComboBoxTextLeft, "fs", &Is<TFontStyleComboBoxSpr>, Left},
      {ctFontStyleComboBoxTextTop, "fs", &Is<TFontStyleComboBoxSpr>, Above},
      {ctAlignmentComboBoxTextTop, "ac", &Is<TAlignmentComboBox>, Above},
      {ctAlignmentComboBoxTextLeft, "ac", &Is<TAlignmentComboBox>, Left},
      {ctAlignmentVerticalComboBoxTextTop, "av", &Is<TAlignmentVerticalComboBox>, Above},
      {ctAlignmentVerticalComboBoxTextLeft, "av", &Is<TAlignmentVerticalComboBox>, Left},
      {ctResetButton, "bt", &Is<TPaddingButton>, None},
      {ctObjectButton, "bt", &Is<TPaddingButton>, None},
      {ctCharCheckBox, "cb", &Is<QCheckBox>, None},
  };
  // Runs parallel to cases: ids[i] belongs to cases[i], so ids[5] further down is the
  // ctEditTextTop control of default width.
  std::vector<int32_t> ids;
  for (const auto& c : cases) ids.push_back(Add(c.Type));
  const int32_t group = Add(ctRadioGroup);
  // Follows the group, which builds no label, so the row it continues is that of the last control
  // in the table.
  const int32_t beside = Add(ctCheckBox, 0, "", true);
  const int32_t aboveBeside = Add(ctEditTextTop, 0, "", true);
  const int32_t indented = Add(ctCheckBox, 0, "", false, 40);
  const int32_t wide = Add(ctEditTextTop, 0, "", false, 0, -1);
  const int32_t fixed = Add(ctEditTextLeft, 0, "", false, 0, 123);
  OpenCustom();
  // An edit with its label above cannot stand beside another control: it leaves this note and no
  // widget. The exact comparison also shows that no other control left a note.
  EXPECT_EQ(Notes, TStrArray{"ctEditTextTop AddBeside Not Implemented"});
  // Asks the dialog directly, since Find would count the missing widget as a failure.
  EXPECT_EQ(So.Dialog()->findChild<QWidget*>(("ed" + std::to_string(aboveBeside)).c_str()), nullptr);
  EXPECT_EQ(So.Dialog()->findChild<QWidget*>(("la" + std::to_string(group)).c_str()), nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(std::string(c.Prefix) + " type " + std::to_string(c.Type));
    QWidget* w = Find<QWidget>(c.Prefix, ids[i]);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(c.IsClass(w));
    // The widget carries its control's ID as a property, and the same ID is its index in
    // Controls().
    EXPECT_EQ(w->property("vrn_tag").toInt(), ids[i]);
    EXPECT_EQ(So.Controls()[ids[i]].Control, w);
    if (c.Label == None) continue;
    auto* label = Find<QLabel>("la", ids[i]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), SprResText(464));
    EXPECT_EQ(So.Controls()[ids[i]].LabelControl, label);
    if (c.Label == Above) {
      // Above means that the label ends no lower than the control begins and that both share the
      // same left edge.
      EXPECT_LE(At(label).y() + label->height(), At(w).y());
      EXPECT_EQ(At(label).x(), At(w).x());
    } else {
      EXPECT_LT(At(label).x() + label->width(), At(w).x());
      // Label and control may differ in height, so being on one row is tested as overlapping
      // vertical ranges, not as equal tops.
      EXPECT_LT(At(w).y(), At(label).y() + label->height());
      EXPECT_LT(At(label).y(), At(w).y() + w->height());
    }
  }
  // Beside continues the row of the control before; Indent moves the row's start.
  QWidget* before = Find<QWidget>("cb", ids.back());
  QWidget* next = Find<QWidget>("cb", beside);
  EXPECT_GT(At(next).x(), At(before).x() + before->width());
  EXPECT_LT(std::abs(At(next).y() - At(before).y()), 4);
  // With an indent of 40 the start may lie 40 to 47 pixels right of the unindented box, which
  // leaves some room for the style's spacing.
  EXPECT_GE(At(Find<QWidget>("cb", indented)).x(), At(before).x() + 40);
  EXPECT_LE(At(Find<QWidget>("cb", indented)).x(), At(before).x() + 47);
  // A width of -1 gives a wider edit than the default 0, while a positive width is taken as
  // pixels.
  EXPECT_GT(Find<QWidget>("ed", wide)->width(), Find<QWidget>("ed", ids[5])->width());
  EXPECT_EQ(Find<QWidget>("ed", fixed)->width(), 123);
  // The window grew to hold the page instead of squeezing its controls.
  EXPECT_GT(So.Dialog()->height(), 480);
  EXPECT_GE(Find<QWidget>("ed", fixed)->height(), Find<QWidget>("ed", fixed)->minimumSizeHint().height());
}

// Acts on one control of each kind as a user would and expects exactly one report with the right
// ID, text and number.
TEST_F(SettingsDialog, EachControlReportsItsValueAndGroupMembersReportTheirGroup) {
  const int32_t edit = Add(ctEditTextLeft, 5);
  const int32_t combo = Add(ctComboBox, 9);
  So.Control(combo)->Items = {"1", "2"};
  const int32_t check = Add(ctCheckBox);
  const int32_t group = Add(ctRadioGroup, -1);
  const int32_t one = Add(ctRadioGroupItem);
  const int32_t two = Add(ctRadioGroupItem, 0, "", true);
  // The link runs both ways: each member names its group, and the group lists its members.
  // ItemValue is the text the group takes when that member is chosen.
  for (int32_t m : {one, two}) So.Control(m)->GroupIndex = group;
  So.Control(one)->ItemValue = "one";
  So.Control(two)->ItemValue = "two";
  So.Control(group)->GroupMembers = {one, two};
  const int32_t colour = Add(ctColorEditTextTop);
  const int32_t font = Add(ctFontNameEditTextLeft);
  const int32_t style = Add(ctFontStyleComboBoxTextTop);
  const int32_t cp = Add(ctCodePageComboBoxTextLeft);
  const int32_t align = Add(ctAlignmentComboBoxTextLeft);
  const int32_t vertical = Add(ctAlignmentVerticalComboBoxTextTop);
  const int32_t input = Add(ctTextInputButton, 3);
  const int32_t button = Add(ctButton);
  std::vector<int32_t> clicked;
  So.OnButtonClick = [&clicked](TSettingsObj*, int32_t AID) { clicked.push_back(AID); };
  OpenCustom();
  ASSERT_TRUE(Reports.empty()) << "building reports nothing";
  // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so the
  // signal is sent by hand.
  const auto pick = [](QComboBox* ABox, int AIndex) {
    ABox->setCurrentIndex(AIndex);
    emit ABox->activated(AIndex);
  };
  auto* cpBox = Find<TCodePageComboBox>("cp", cp);
  // Searches for the entry by its value instead of relying on its position. The loop ends because
  // the list contains 1252.
  int cpIndex = 0;
  while (cpBox->ItemValue(cpIndex) != 1252) ++cpIndex;
  // The first answer serves the "text input" case, the second the cancelled click after the loop.
  Answers = {"12", kInputCancelled};
  // The number is the value, not the list position: entry 2 of the vertical alignment reports 1,
  // while entry 2 of the horizontal one reports 2. The edit keeps " 42 " as typed but reads it as
  // 42, and the colour text comes back in capitals.
  const struct {
    const char* Name;
    std::function<void()> Act;
    TReport Expected;
  } cases[] = {
      {"edit text", [&] { Find<QLineEdit>("ed", edit)->setText("abc"); }, {edit, "abc", 5}},
      {"edit number", [&] { Find<QLineEdit>("ed", edit)->setText(" 42 "); }, {edit, " 42 ", 42}},
      {"combo text", [&] { Find<QComboBox>("co", combo)->setCurrentText("x"); }, {combo, "x", 9}},
      {"check box", [&] { Find<QCheckBox>("cb", check)->click(); }, {check, "1", 1}},
      {"group member", [&] { Find<QRadioButton>("rb", two)->click(); }, {group, "two", two}},
      {"colour", [&] { Find<TColorEdit>("ce", colour)->Edit()->setText("00ff00"); }, {colour, "00FF00", 0x00FF00}},
      {"font name", [&] { Find<TFontNameEditSpr>("fe", font)->Edit()->setText("Serif"); }, {font, "Serif", 0}},
      {"font style", [&] { pick(Find<QComboBox>("fs", style), 1); }, {style, "bold", 1}},
      {"code page", [&] { pick(cpBox, cpIndex); }, {cp, EncodingToName(1252, false), 1252}},
      {"alignment", [&] { pick(Find<QComboBox>("ac", align), 2); }, {align, "center", 2}},
      {"vertical alignment", [&] { pick(Find<QComboBox>("av", vertical), 2); }, {vertical, "center", 1}},
      {"text input", [&] { Find<QPushButton>("bt", input)->click(); }, {input, "12", 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Cleared for each case, so the count below covers this one action. A control that reported
    // twice would fail.
    Reports.clear();
    c.Act();
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0], c.Expected);
  }
  // The group itself stores the choice: the member's text as its value and the member's ID as its
  // number.
  EXPECT_EQ(So.Controls()[group].Value, "two");
  EXPECT_EQ(So.Controls()[group].ValueInt, two);
  EXPECT_EQ(So.Controls()[edit].ValueInt, 42);
  EXPECT_EQ(So.Controls()[cp].ValueInt, 1252);
  Reports.clear();
  Find<QPushButton>("bt", input)->click();  // cancelled: nothing
  EXPECT_TRUE(Reports.empty());
  EXPECT_EQ(So.Controls()[input].Value, "12");
  Find<QPushButton>("bt", button)->click();
  EXPECT_EQ(clicked, std::vector<int32_t>{button});
}

// Covers controls whose click changes another control, and the two refresh calls that bring stored
// values into the widgets.
TEST_F(SettingsDialog, ResetAndCharacterBoxesEditOtherControlsThroughTheRefresh) {
  const int32_t edit = Add(ctEdit, 0, "ab");
  const int32_t check = Add(ctCheckBox, 0, "0");
  const int32_t chars = Add(ctCharCheckBox);
  // The box stands for the characters "bc" in the linked edit. Checking it adds those that are
  // missing, so "ab" becomes "abc". Unchecking removes both, which leaves "a".
  So.Control(chars)->LinkedIndex = edit;
  So.Control(chars)->ItemValue = "bc";
  // The default text of a reset button lists the controls it resets, separated by commas. Spaces
  // are allowed, and the entry "x", which is no ID, is passed over.
  const int32_t reset = Add(ctResetButton, 0, std::to_string(edit) + ", x," + std::to_string(check));
  const int32_t style = Add(ctFontStyleComboBoxTextLeft);
  OpenCustom();
  auto* line = Find<QLineEdit>("ed", edit);
  auto* box = Find<QCheckBox>("cb", chars);
  EXPECT_EQ(line->text(), "ab");
  EXPECT_FALSE(box->isChecked());
  box->click();
  EXPECT_EQ(line->text(), "abc");
  EXPECT_EQ(So.Controls()[edit].Value, "abc");
  // The click is reported once, as a change of the linked edit. The character box sends no report
  // of its own.
  EXPECT_EQ(Reports, (std::vector<TReport>{{edit, "abc", 0}}));
  box->click();
  EXPECT_EQ(line->text(), "a");

  Find<QCheckBox>("cb", check)->click();
  line->setText("zzz");
  Find<QPushButton>("bt", reset)->click();
  EXPECT_EQ(line->text(), "ab");
  EXPECT_FALSE(Find<QCheckBox>("cb", check)->isChecked());
  EXPECT_EQ(So.Controls()[check].ValueInt, 0);

  Reports.clear();
  // Changes the stored value without a report. The refresh calls then carry it into the widget,
  // and their second argument decides whether the change is reported.
  So.SetControlValueFromText(edit, "abc");
  So.SetControlValueFromText(style, "italic");
  So.Dialog()->RefreshDialogControl(edit, false);
  So.Dialog()->RefreshDialogControl(style, false);
  EXPECT_EQ(line->text(), "abc");
  EXPECT_EQ(Find<TFontStyleComboBoxSpr>("fs", style)->FontStyleTypeAsString(), "italic");
  // Refreshing the edit alone leaves the linked box as it was. Only the refresh of all controls
  // recomputes it.
  EXPECT_FALSE(box->isChecked());
  So.Dialog()->RefreshDialogControls();
  EXPECT_TRUE(box->isChecked()) << "checked when the linked value holds all its characters";
  EXPECT_TRUE(Reports.empty());
  So.Dialog()->RefreshDialogControl(edit, true);
  EXPECT_EQ(Reports, (std::vector<TReport>{{edit, "abc", 0}}));
}

// Checks that links in the HTML panels point to the edition of the current language and change at
// once when the language does.
TEST_F(SettingsDialog, HelpLinksFollowTheLanguageEditionAndUnbuiltEntriesSayNotImplemented) {
  So.TabCodePage = true;
  So.TabContextMenu = true;
  So.TabProgramShortCut = true;
  So.Languages.set(langDE);
  Open(7000);
  // Looks the panel up and reads its text on each call, so that the checks after the language
  // switch see the new content.
  const auto html = [this](const char* AName) { return Find<THTMLPanel>(AName)->HTML(); };
  EXPECT_NE(html("hp_codepage").find("<a=quorvane.example/vantrel/unicode-file-formats>"), std::string::npos);
  // rfind with start position 0 can match only at the beginning, so this tests that the panel
  // starts with text 728.
  EXPECT_EQ(html("hp_codepage").rfind(SprResText(728), 0), 0u);
  EXPECT_NE(html("hp_systemintegration").find("quorvane.example/vantrel/documentation"), std::string::npos);
  EXPECT_NE(html("hp_save").find("quorvane.example/vantrel/documentation"), std::string::npos);
  EXPECT_EQ(html("hp_languagemissing"), "<a=quorvane.example/contact>quorvane.example/contact</a>");
  EXPECT_EQ(Find<THTMLPanel>("hp_save")->Params.LinkColor, So.ColorLinks);
  // English addresses have no language part. After the switch to German the same links contain
  // "/de/".
  Find<QRadioButton>("rb_language_1")->click();
  EXPECT_NE(html("hp_codepage").find("quorvane.example/de/vantrel/unicode-file-formats"), std::string::npos);
  EXPECT_NE(html("hp_languagemissing").find("quorvane.example/de/contact"), std::string::npos);
  Find<QPushButton>("bt_contextmenu")->click();
  Find<QPushButton>("bt_programshortcut")->click();
  EXPECT_EQ(Notes, (TStrArray{"ShowSettingsDialogContextMenu NOT IMPLEMENTED",
                              "ShowSettingsDialogProgramShortCut  NOT IMPLEMENTED"}));
}

// Also shows that a second call with the dialog open reuses it and only changes the page.
TEST_F(SettingsDialog, ThisProgramsPagesInOrderAndTheRequestedOneActive) {
  TSOWindow* w = Open(7002);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->isModal());
  std::vector<std::string> pages;
  for (int i = 0; i < w->pc->count(); ++i) pages.push_back(w->pc->widget(i)->objectName().toStdString());
  EXPECT_EQ(pages, (std::vector<std::string>{"tab0", "tab_systemintegration", "tab_lang", "tab_save"}));
  EXPECT_EQ(w->pc->currentWidget()->objectName(), "tab_save");
  EXPECT_EQ(w->pc->tabText(0), "General");
  EXPECT_EQ(w->windowTitle(), "Settings");
  // IDs count from 0 in the order of adding: the two labels made in SetUp are 0 and 1, and this
  // button is 2.
  EXPECT_EQ(Find<QPushButton>("bt2")->text().toStdString(), SprResText(463));
  EXPECT_EQ(Find<QPushButton>("bt_save_save_profile")->text(), "Save as Profile...");
  EXPECT_EQ(So.Dialog()->findChild<QWidget*>("tab_codepage"), nullptr);
  w->ShowPage(4711);  // no such page: unchanged
  EXPECT_EQ(w->pc->currentWidget()->objectName(), "tab_save");
  So.ShowSettingsDialog(7003);
  EXPECT_EQ(So.Dialog(), w);  // one dialog
  EXPECT_EQ(w->pc->currentWidget()->objectName(), "tab_systemintegration");
}

// A request for a page that is switched off falls back to the first page.
TEST_F(SettingsDialog, APageThatIsOffIsNotShown) {
  So.TabSaveSettings = false;
  So.TabCodePage = true;
  So.CodePage = cpWindows1252;
  TSOWindow* w = Open(7002);
  EXPECT_EQ(w->pc->currentIndex(), 0);
  EXPECT_EQ(So.Dialog()->findChild<QWidget*>("tab_save"), nullptr);
  // These two code pages have no button here, while 1252 and 65001 do. The number in the object
  // name is the code page.
  EXPECT_EQ(So.Dialog()->findChild<QWidget*>("rb_codepage_65002"), nullptr);
  EXPECT_EQ(So.Dialog()->findChild<QWidget*>("rb_codepage_64999"), nullptr);
  EXPECT_TRUE(Find<QRadioButton>("rb_codepage_1252")->isChecked());
  int32_t reported = 0;
  So.OnCodePageChange = [&reported](TSettingsObj*, int32_t ACodePage, bool) { reported = ACodePage; };
  Find<QRadioButton>("rb_codepage_65001")->click();
  EXPECT_EQ(So.CodePage, cpUTF8);
  EXPECT_EQ(reported, cpUTF8);
}

// The number in a button's name selects the language: 13 is Arabic, 0 English and 5 Simplified
// Chinese.
TEST_F(SettingsDialog, LanguageSwitchRetextsMirrorsAndSavesTheLanguageFile) {
  TSOWindow* w = Open(7001);
  // The handler is installed after opening, so only the three clicks are counted.
  std::vector<TLanguageID> changes;
  So.OnLanguageChange = [&changes](TSettingsObj*, TLanguageID AID) { changes.push_back(AID); };
  Find<QRadioButton>("rb_language_13")->click();
  EXPECT_EQ(So.Language(), kLanguageArabic);
  EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft);
  // SprResText reads from the language now loaded, so this compares with the Arabic title.
  EXPECT_EQ(w->windowTitle().toStdString(), SprResText(11));
  Find<QRadioButton>("rb_language_0")->click();
  EXPECT_EQ(w->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(w->windowTitle(), "Settings");
  Find<QRadioButton>("rb_language_5")->click();
  Find<QPushButton>("bt_savelanguage")->click();
  // The comparison is of the whole file: a single entry with no line end.
  EXPECT_EQ(ReadBytes(Config.ProgramFolder() + "/lang.cfg"), "lang=zhsimp");
  EXPECT_EQ(changes, (std::vector<TLanguageID>{kLanguageArabic, kLanguageEnglish, kLanguageSimplifiedChinese}));
}

// Covers the cancelled, blank and valid answers on saving, and the cancelled and valid ones on
// loading.
TEST_F(SettingsDialog, ProfilesSaveAndLoadThroughTheQuestions) {
  Open(7002);
  Find<QPushButton>("bt_save_load_profile")->click();
  EXPECT_EQ(Messages, std::vector<int32_t>{718});  // none stored yet
  // Three answers for three clicks: cancelling shows no message, a blank name gives 120, and
  // "first" is saved with 150.
  Answers = {kInputCancelled, "  ", "first"};
  for (int i = 0; i < 3; ++i) Find<QPushButton>("bt_save_save_profile")->click();
  EXPECT_EQ(Messages, (std::vector<int32_t>{718, 120, 150}));
  EXPECT_TRUE(fs::exists(Config.ProgramFolder() + "/first.qvs"));

  // Switched on after the profile was saved with it off. Loading "first" therefore has to switch
  // it off again, while the cancelled load leaves it on.
  Find<QCheckBox>("cb_save_auto")->click();
  EXPECT_TRUE(So.AutoSaveOnExit());
  Answers = {kInputCancelled, "first"};
  Find<QPushButton>("bt_save_load_profile")->click();
  EXPECT_EQ(Offered, TStrArray{"first"});
  EXPECT_TRUE(So.AutoSaveOnExit());
  Find<QPushButton>("bt_save_load_profile")->click();
  EXPECT_FALSE(So.AutoSaveOnExit());
  EXPECT_FALSE(Find<QCheckBox>("cb_save_auto")->isChecked());  // the dialog follows the load
  EXPECT_EQ(Messages.back(), 151);
}

// With the configuration folder behind another user's link, nothing there
// is listed, read or written: "Load Profile" names the link instead of
// saying that no settings are stored, "Load" and "Load File" say that the
// file there is not read instead of that none is stored or found, and saving
// a profile names the link instead of the system's "Operation not
// permitted"; all in the interface language.
TEST_F(SettingsDialog, SettingsBehindAnotherUsersLinkAreNamedWithTheLink) {
  TempDir target;
  target.File("Vantrel/mine.qvs", "[x]\n");
  // Contains autosave=1, so AutoSaveOnExit() would turn true if this file were read after all.
  target.File("Vantrel/" + So.StartFileName(), "[settings]\nautosave=1\n");
  const std::string link = Config.Dir / "Quorvane";
  fs::create_directory_symlink(target.Path(), link);
  // lchown changes the owner of the link itself, not of its target. Giving a link to another user
  // needs root, so the test is skipped otherwise.
  if (::lchown(link.c_str(), kOtherUser, kOtherUser) != 0) GTEST_SKIP() << "another user's link needs root";
  std::vector<std::pair<int32_t, std::string>> shown;
  So.ShowMessage = [&shown](int32_t, int32_t AText, bool, const std::string& AReason) {
    shown.emplace_back(AText, AReason);
  };
  const std::string typed = Config.ProgramFolder() + "/mine.qvs";
  So.AskSettingsFile = [&typed](bool) { return typed; };
  const auto aged = AgeAccessTimes(target / "Vantrel");
  // Set up after the files were written, so the test's own preparation is not counted.
  TSystemOpens opens(target / "Vantrel");
  for (TLanguageID language : {kLanguageEnglish, kLanguageGerman, kLanguageArabic}) {
    SCOPED_TRACE(language);
    So.SetLanguage(language);
    // Built after the language is set, because the text of the reason depends on it.
    const std::string reason = SprResRefusedLinkText({link, TSafeWriteRefusal::LinkOwner});
    Open(7002);
    // Opening comes first, so each round compares only the messages of its four clicks.
    shown.clear();
    Find<QPushButton>("bt_save_load_profile")->click();
    EXPECT_TRUE(Offered.empty());
    Find<QPushButton>("bt_save_load_start")->click();
    Find<QPushButton>("bt_save_load_file")->click();
    Answers = {"second"};
    Find<QPushButton>("bt_save_save_profile")->click();
    // One message for each click, in order. Loading names the folder or file before the reason,
    // while saving gives the reason alone.
    EXPECT_EQ(shown, (std::vector<std::pair<int32_t, std::string>>{
                         {761, Isolated(Config.ProgramFolder()) + ": " + reason},
                         {762, Isolated(Config.ProgramFolder() + "/" + So.StartFileName()) + ": " + reason},
                         {762, Isolated(typed) + ": " + reason},
                         {125, reason}}));
    EXPECT_FALSE(So.AutoSaveOnExit());
  }
  EXPECT_EQ(opens.Count(), 0);
  EXPECT_EQ(ReadSince(aged), std::vector<std::string>{});
  // Just the two files made above: the profile "second" was not created behind the link.
  EXPECT_EQ(EntriesIn(target / "Vantrel"), 2u);
  So.SetLanguage(kLanguageEnglish);
}

// A folder of profiles that is there but cannot be listed (here a link
// loop) is named with the system's reason, not said to hold no settings;
// a missing one holds none.
TEST_F(SettingsDialog, AProfileFolderThatCannotBeListedIsNamedWithWhy) {
  std::vector<std::pair<int32_t, std::string>> shown;
  So.ShowMessage = [&shown](int32_t, int32_t AText, bool, const std::string& AReason) {
    shown.emplace_back(AText, AReason);
  };
  fs::remove_all(Config.ProgramFolder());
  fs::create_directories(Config.Dir / "Quorvane");
  // The relative target is looked up in the link's own folder, where it names the link itself.
  // Following it fails with ELOOP.
  fs::create_symlink("Vantrel", Config.ProgramFolder());
  Open(7002);
  Find<QPushButton>("bt_save_load_profile")->click();
  // Removes the link itself, so the folder is now missing and the second click gives 718 with no
  // reason.
  fs::remove(Config.ProgramFolder());
  Find<QPushButton>("bt_save_load_profile")->click();
  EXPECT_EQ(shown, (std::vector<std::pair<int32_t, std::string>>{
                       {761, "\xE2\x81\xA6" + Config.ProgramFolder() + "\xE2\x81\xA9: \xE2\x81\xA8" + std::strerror(ELOOP) + "\xE2\x81\xA9"},
                       {718, ""}}));
}

// The settings file dialog hands back a typed name as typed: a link in it
// stays for the link rule to meet.
TEST_F(SettingsDialog, TheSettingsFileDialogKeepsLinksInTheTypedPath) {
  TempDir dir;
  dir.Folder("real");
  fs::create_directory_symlink(dir / "real", dir / "L");
  for (bool save : {true, false}) {
    SCOPED_TRACE(save);
    // Opening needs a file that exists, while saving takes a new name, so the file is made only
    // for the second round.
    if (!save) dir.File("real/old.qvs", "[x]\n");
    const std::string typed = dir / (save ? "L/new.qvs" : "L/old.qvs");
    bool keepsLinks = false;
    // The question below blocks in the dialog's own event loop. The timer is set beforehand and
    // fires inside that loop.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      keepsLinks = dialog->testOption(QFileDialog::DontResolveSymlinks);
      if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QString::fromStdString(typed));
      // accept is protected in QFileDialog but public in QDialog. The call through the base is
      // virtual and still runs the file dialog's own version.
      static_cast<QDialog*>(dialog)->accept();
      // If the dialog did not take the name it is still open. Closing it lets the test fail
      // instead of hanging.
      if (dialog->isVisible()) dialog->reject();
    });
    EXPECT_EQ(So.AskSettingsFile(save), typed);
    EXPECT_TRUE(keepsLinks);
  }
}

// Saving, a name whose only dot leads it has no extension and gets the
// settings one, as a name without a dot does; opening takes it as typed.
TEST_F(SettingsDialog, TheSettingsFileDialogGivesALeadingDotNameTheExtensionWhenSaving) {
  TempDir dir;
  // Needed for opening. When saving, it would also bring up the question about overwriting if the
  // extension were not added.
  dir.File(".mine", "[x]\n");
  for (bool save : {true, false}) {
    SCOPED_TRACE(save);
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
        edit->setText(QString::fromStdString(dir / ".mine"));
      // A message box would block inside accept, so this second timer is set first. It finds the
      // box, records the failure and closes it. If no box is open, it does nothing.
      QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          ADD_FAILURE() << "asked: " << box->text().toStdString();
          box->reject();
        }
      });
      static_cast<QDialog*>(dialog)->accept();
      if (dialog->isVisible()) dialog->reject();
    });
    EXPECT_EQ(So.AskSettingsFile(save), dir / (save ? ".mine.qvs" : ".mine"));
  }
}

// Follows the storage page in sequence: choose the program folder, change a custom box, save,
// reset, load and delete.
TEST_F(SettingsDialog, StorageSwitchesCustomBoxAndDelete) {
  Open(7002);
  EXPECT_TRUE(Find<QRadioButton>("rb_save_system")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>("cb_save_windowsize")->isChecked());
  Find<QRadioButton>("rb_save_appdir")->click();
  EXPECT_TRUE(So.SaveToAppDir());
  Find<QCheckBox>("cb_save_windowsize")->click();
  EXPECT_FALSE(So.SaveWindowSize());
  std::vector<std::pair<int32_t, int32_t>> changes;
  // Replaces the fixture's recorder, since only ID and number matter here.
  So.OnCustomControlChange = [&changes](TSettingsObj*, int32_t AID, const std::string&, int32_t AInt) {
    changes.push_back({AID, AInt});
  };
  Find<QCheckBox>(("cb" + std::to_string(Extra)).c_str())->click();
  EXPECT_EQ(changes, (std::vector<std::pair<int32_t, int32_t>>{{Extra, 1}}));
  EXPECT_EQ(So.Controls()[Extra].ValueInt, 1);

  Find<QPushButton>("bt_save_save_start")->click();
  EXPECT_TRUE(fs::exists(App / "start.qvs"));
  // Resetting clears the box in the open dialog too, so the check after loading proves that the
  // value came from the file.
  So.ResetSettings();
  EXPECT_FALSE(Find<QCheckBox>(("cb" + std::to_string(Extra)).c_str())->isChecked());
  Find<QPushButton>("bt_save_load_start")->click();
  EXPECT_TRUE(Find<QCheckBox>(("cb" + std::to_string(Extra)).c_str())->isChecked());

  // Puts a file in the configuration folder so that deleting has something to remove. The copy in
  // the program folder has to survive.
  ASSERT_TRUE(SaveTextToConfigDir("Vantrel", "start.qvs", "[x]\n"));
  Find<QPushButton>("bt_save_delete")->click();
  EXPECT_EQ(Messages.back(), 147);
  EXPECT_FALSE(fs::exists(Config.ProgramFolder()));
  EXPECT_TRUE(fs::exists(App / "start.qvs"));
}

// Escape in an open drop-down list or menu of the dialog closes only that;
// with nothing open it closes the dialog, as in any dialog.
TEST_F(SettingsDialog, EscapeInAnOpenListOrMenuClosesOnlyThat) {
  const int32_t co = Add(ctComboBoxTextTop);
  So.Control(co)->Items = {"one", "two"};
  const int32_t cp = Add(ctCodePageComboBoxTextLeft);
  const int32_t ac = Add(ctAlignmentComboBoxTextTop);
  const int32_t ed = Add(ctEditTextTop);
  // Closing may delete the dialog. A QPointer then becomes null, so the last check can ask about
  // it without touching freed memory.
  const QPointer<TSOWindow> w = OpenCustom();
  QApplication::setActiveWindow(w);
  // Key presses and popups depend on an active window, so the test waits for it and stops if it
  // does not come.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  std::vector<std::pair<const char*, std::function<void()>>> cases;
  for (auto [prefix, id] : {std::pair{"co", co}, std::pair{"cp", cp}, std::pair{"ac", ac}}) {
    auto* box = Find<QComboBox>(prefix, id);
    cases.emplace_back(prefix, [box] {
      box->setFocus();
      box->showPopup();
    });
  }
  auto* edit = Find<QLineEdit>("ed", ed);
  cases.emplace_back("an edit's context menu", [edit] {
    edit->setFocus();
    // Sends the event that the keyboard's menu key causes, which opens the edit's standard context
    // menu.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &event);
  });
  for (const auto& [what, open] : cases) {
    SCOPED_TRACE(what);
    open();
    // Without an open popup the Escape below would go to the dialog and close it, so the test
    // stops here.
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    PressEscape();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ASSERT_TRUE(w && w->isVisible());
  }
  PressEscape();
  // Deleted and merely hidden both count as closed.
  EXPECT_TRUE(!w || !w->isVisible());
}

// The dialog's message boxes read the interface language's OK, not Qt's
// English one, and a failed save says why. A settings file is said to be
// missing (none stored, for the start settings) only where nothing is at its
// name: one there that is not read says so, with why.
TEST_F(SettingsDialog, MessageBoxesReadTheLanguagesOkAndSayWhy) {
  So.ShowMessage = DefaultShowMessage;
  // A folder with the name of a settings file: something is there, but reading it fails with
  // EISDIR.
  const std::string folder = App.Folder("folder.qvs");
  for (TLanguageID language : {kLanguageArabic, kLanguageSpanish, kLanguageGerman}) {
    SCOPED_TRACE(language);
    So.SetLanguage(language);
    Open(7002);
    std::vector<std::pair<std::string, std::string>> shown;  // text, button
    // Each message box blocks the click that caused it. A repeating timer runs inside every such
    // loop, notes text and button, and closes the box so that the click can return.
    QTimer during;
    during.setInterval(5);
    QObject::connect(&during, &QTimer::timeout, [&shown] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (box && box->objectName() == "message") {
        auto* text = box->findChild<QLabel*>("text");
        auto* ok = box->findChild<QPushButton*>("ok");
        shown.emplace_back(text ? text->text().toStdString() : "", ok ? ok->text().toStdString() : "");
        box->done(0);
      }
    });
    during.start();
    Find<QPushButton>("bt_save_load_start")->click();  // nothing stored yet
    // Makes the next write fail, which is reported as ENOSPC, and -1 ends this again. Since the
    // save fails, the next language also starts with nothing stored.
    SafeFileFailWritesAfter(0);
    Find<QPushButton>("bt_save_save_start")->click();
    SafeFileFailWritesAfter(-1);
    Find<QPushButton>("bt_save_delete")->click();
    EXPECT_FALSE(So.LoadSettings(App / "missing.qvs", true));
    EXPECT_FALSE(So.LoadSettings(folder, true));
    during.stop();
    const std::string ok = SprResText(157);
    // Five actions give five boxes in this order: nothing stored, failed save, deletion, missing
    // file, and the folder that cannot be read.
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                         {SprResText(718), ok},
                         {SprResText(125) + "\n" + std::strerror(ENOSPC), ok},
                         {SprResText(147), ok},
                         {SprResText(126), ok},
                         {SprResText(762) + "\n\xE2\x81\xA6" + folder + "\xE2\x81\xA9: \xE2\x81\xA8" + std::strerror(EISDIR) + "\xE2\x81\xA9", ok}}));
    // If both texts were equal in some language, the user could not tell a missing file from one
    // that is there but not read.
    EXPECT_NE(SprResText(762), SprResText(126));
  }
  So.SetLanguage(kLanguageEnglish);
}

}  // namespace
