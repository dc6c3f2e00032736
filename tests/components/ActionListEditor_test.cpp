/*
 * Drives the action list editor through its radio buttons, inputs and buttons, and checks that the
 * text view, the rows of the list view and the file on disk tell the same story. The fixture owns
 * one editor with five small definitions, and its callbacks collect error messages and change
 * reports instead of showing them. A test loads a list first, then chooses a definition, fills its
 * inputs and adds, updates or saves. The token test stands below this, on the writer and reader of
 * one line, and the last test reaches the editor through the settings container. The text table
 * and the write failure switch are global state, so destructors reset both.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "components/controls/AdvancedEdit.h"
#include "components/controls/AdvancedMemo.h"
#include "components/dialogs/SettingsContainerDialogsSpr.h"
#include "components/labels/TabbedLabel.h"
#include "components/lists/VirtualListView.h"
#include "components/settings/SettingsContainerSpr.h"
#include "foundation/platform/SafeFile.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/TempDir.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "texts/SprResGlobal.h"
#include "texts/SprResProgram.h"

namespace {

// Fills the global text table for one test and empties it afterwards. It has to outlive whatever
// looks texts up, so it is declared before the editor or container that uses it.
struct TextTableScope {
  explicit TextTableScope(TLanguageID ALanguage) {
    SprResProgramInit();
    SprResLoadLanguage(ALanguage);
  }
  ~TextTableScope() { SprResTexts.clear(); }
};

// The values are also the indexes into ActionDefinitions. They start at 1 because entry 0 is an
// empty one that gets no radio button.
enum : int32_t { kReplace = 1, kDeleteLines = 2, kSwapColumns = 3, kUpperCase = 4, kFind = 5 };

// Masks made from the option numbers, so that a definition can join several with "|".
constexpr TActionListOptionTypes kCase = ActionListOption(alOptTypeCase);
constexpr TActionListOptionTypes kRegex = ActionListOption(alOptTypeRegex);
constexpr TActionListOptionTypes kWhole = ActionListOption(alOptTypeWholeMatch);
constexpr TActionListOptionTypes kAll1 = ActionListOption(alOptTypeScopeAll1);
constexpr TActionListOptionTypes kAll2 = ActionListOption(alOptTypeScopeAll2);

// Builds a list with definitions but no actions. The five differ in scope kind, parameter kinds
// and options, so that together they bring out different sets of inputs. The third argument is
// what the filter compares: with FilterMode 2 only DELETELINES and SWAPCOLUMNS remain. Tests also
// call this for a second, independent list to read back what the editor wrote.
TBaseActionList Definitions() {
  TBaseActionList list;
  list.AddActionDefinition(kReplace, "REPLACE", 1, alScopeTypeString, alParamTypeTextSingleLine,
                           alParamTypeTextMultiLine, kCase | kRegex | kWhole | kAll1);
  list.AddActionDefinition(kDeleteLines, "DELETELINES", 2, alScopeTypeIntArr, alParamTypeNone, alParamTypeNone,
                           kAll1);
  list.AddActionDefinition(kSwapColumns, "SWAPCOLUMNS", 2, alScopeTypeDoubleIntArr, alParamTypeInt,
                           alParamTypeNone, kAll1 | kAll2);
  list.AddActionDefinition(kUpperCase, "UPPERCASE", 1, alScopeTypeAll, alParamTypeNone, alParamTypeNone, 0);
  list.AddActionDefinition(kFind, "FIND", 1, alScopeTypeString, alParamTypeTextSingleLine, alParamTypeNone,
                           kCase | kRegex);
  // Text 620 turns up as the caption of the radio button and of the first parameter, 624 as that
  // of the first scope. An entry of -1 names no text.
  list.ActionDefinitions[kReplace].CaptionTextIds = {620, 620, -1, 624, -1, -1, -1};
  list.ActionDefinitions[kUpperCase].CaptionTextIds.fill(-1);
  return list;
}

// Holds one editor and everything it reports to. The tests use the editor mostly without showing
// it, because its controls work and can be asked for their state all the same.
class ActionListEditorTest : public ::testing::Test {
 protected:
  ActionListEditorTest() {
    // Collects messages as "caption: text", so that a refusal can be checked without a message box
    // waiting for a user.
    Editor.ShowError = [this](const std::string& AText, const std::string& ACaption) {
      Errors.push_back(ACaption + ": " + AText);
    };
    // The editor hands its ControlIndex back with each report. The value 4 set below lets the
    // callback tell that it is really passed on and not just a zero.
    Editor.OnActionListChange = [this](TSettingsContainerActionListEditorSpr*, int32_t AIndex) {
      EXPECT_EQ(AIndex, 4);
      ++Changes;
    };
    Editor.ControlIndex = 4;
  }
  // Switches simulated write failures off even when an assertion ended the test early; otherwise
  // the next tests in this process would fail to write their files.
  ~ActionListEditorTest() override { SafeFileFailWritesAfter(-1); }

  // Clicks the button as a user would, so the editor's own handlers run. A failed assertion here
  // leaves only this helper, not the calling test.
  void Choose(int32_t ADefinition) {
    QRadioButton* radio = Editor.FindDefinitionRadio(ADefinition);
    ASSERT_NE(radio, nullptr);
    radio->click();
  }
  std::string Text() const { return Editor.TextView()->toPlainText().toStdString(); }
  // The text after the last LF, or the whole text when there is none: "A\nB" gives "B". A text
  // that ends in LF gives "", so this suits a line just appended, which the editor leaves without
  // a line end.
  std::string LastLine() const {
    const std::string text = Text();
    return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  }
  // Asks whether the widget would be visible if the editor were, which gives the right answer
  // while the editor itself is still hidden.
  bool Shown(QWidget* AWidget) { return AWidget->isVisibleTo(&Editor); }

  // Members are built in this order and destroyed in reverse: the texts and definitions exist
  // before the editor and are still there when it goes.
  TextTableScope Texts{kLanguageEnglish};
  TempDir Dir;
  TBaseActionList List = Definitions();
  TSettingsContainerActionListEditorSpr Editor;
  std::vector<std::string> Errors;
  int Changes = 0;
};

}  // namespace

// Checks the written form and the way back for each value. A value for which no token would read
// back the same has to be refused rather than written changed.
TEST(ActionLineToken, WritesWhatTheReaderReadsBack) {
  struct Case {
    const char* value;
    const char* token;  // nullptr: refused
  };
  // In plain characters: a\\b is written a\\\b, the first backslash doubled and the second left
  // bare. Backslash plus LF is written a\\nb, and the reader turns that into backslash plus LF
  // again. A value that really holds a backslash and the letter n would need the very same token,
  // so it has none; the same goes for a backslash before t. C:\dir is fine, because d forms no
  // such pair.
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir", "C:\\\\dir"},
      {"a\\\\b", "a\\\\\\b"},  // after a written backslash the next goes bare
      {"a\\\"b", "a\\\\\"b"},
      {"a\\\nb", "a\\\\nb"},
      {"a\nb\r\tc", "a\\nb\\r\\tc"},
      {"end\\", nullptr},
      {"a\\nb", nullptr},
      {"a\\\\tb", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<std::string> token = ActionLineToken(c.value);
    if (!c.token) {
      EXPECT_FALSE(token.has_value());
      continue;
    }
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(*token, c.token);
    TStrArray tokens;
    // Neighbours on both sides show that the token ends where it should: one that swallowed the
    // blank behind it, or split at a blank inside, would not give exactly three tokens.
    SplitActionLine("X " + *token + " Y", tokens);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1], c.value);
    EXPECT_EQ(tokens[2], "Y");
  }
}

// The radio buttons are rebuilt by each load from the list's definitions and FilterMode, and the
// first one left is selected.
TEST_F(ActionListEditorTest, RadioButtonsFollowTheFilterMode) {
  // The file does not exist, so loading reports false, yet title and radio buttons are set up for
  // a new list. The last argument picks the title: 1 gives text 624, 2 gives text 625.
  EXPECT_FALSE(Editor.LoadActionList(Dir / "none.kal", &List, 1));
  EXPECT_EQ(Editor.windowTitle().toStdString(), SprResText(624) + " - " + (Dir / "none.kal"));
  ASSERT_EQ(Editor.DefinitionRadios().size(), 5u) << "the empty entry 0 gets none";
  EXPECT_EQ(Editor.DefinitionRadios()[0]->text().toStdString(), SprResText(620) + " (REPLACE)");
  EXPECT_TRUE(Editor.DefinitionRadios()[0]->isChecked());
  EXPECT_EQ(Editor.GetSelectedDefinitionIndex(), kReplace);

  Editor.FilterMode = 2;
  Editor.LoadActionList(Dir / "none.kal", &List, 2);
  EXPECT_EQ(Editor.windowTitle().toStdString(), SprResText(625) + " - " + (Dir / "none.kal"));
  ASSERT_EQ(Editor.DefinitionRadios().size(), 2u);
  EXPECT_NE(Editor.FindDefinitionRadio(kDeleteLines), nullptr);
  EXPECT_NE(Editor.FindDefinitionRadio(kSwapColumns), nullptr);
  // REPLACE, selected before, is filtered out now, so the selection moves to the first definition
  // that remains.
  EXPECT_EQ(Editor.GetSelectedDefinitionIndex(), kDeleteLines);

  // Without a list: no definitions, no rows, the text still editable.
  const std::string file = Dir.File("plain.kal", "REPLACE x y\r\n");
  EXPECT_TRUE(Editor.LoadActionList(file, nullptr, 2));
  EXPECT_TRUE(Editor.DefinitionRadios().empty());
  EXPECT_EQ(Editor.ListView()->Model()->GetItemCount(), 0);
  EXPECT_EQ(Text(), "REPLACE x y\n");
  // With no definition to choose there is nothing to build a line from, so adding reports false.
  EXPECT_FALSE(Editor.AddOrUpdateAction(-1));
}

// A list named through another user's link is not read: nothing behind the
// link is opened, and the editor shows nothing of it.
TEST_F(ActionListEditorTest, AListBehindAnotherUsersLinkIsNotRead) {
  // Giving a link to another user takes root, so the test skips itself for other users.
  TForeignLinkTree tree(1);
  if (!tree.Given) GTEST_SKIP() << "only root can give a link to another user";
  tree.dir.File("target/list.kal", "REPLACE x y\r\n");
  // Counting starts after the target file has been written, so the test's own access to the folder
  // does not count.
  TSystemOpens opens(tree.dir / "target");
  Editor.LoadActionList(tree.dir / "share/L/list.kal", &List, 1);
  // The count says more than the empty text below: a file that was opened and then thrown away
  // would also leave the text empty.
  EXPECT_EQ(opens.Count(), 0);
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(Editor.ListView()->Model()->GetItemCount(), 0);
}

// Derives the visible inputs from each definition's scope kind, parameter kinds and option bits.
TEST_F(ActionListEditorTest, EachDefinitionShowsItsInputs) {
  Editor.LoadActionList(Dir / "none.kal", &List, 1);
  struct Case {
    int32_t definition;
    bool scope1, scope2, scopeAll1, scopeAll2, memo1, edit1, panel2, memo2, options;
    bool boxes[3];
  };
  // FIND comes first because REPLACE is already selected after loading; this way every click in
  // the table changes the selection. Example: SWAPCOLUMNS has a double number list, so both scope
  // panels and both ALL boxes show, and its one number parameter needs the single-line edit but no
  // second panel. No definition here has a multi-line first parameter, so memo1 is false
  // throughout.
  const Case cases[] = {
      {kFind, true, false, false, false, false, true, false, false, true, {true, true, false}},
      {kReplace, true, false, true, false, false, true, true, true, true, {true, true, true}},
      {kDeleteLines, true, false, true, false, false, false, false, false, false, {false, false, false}},
      {kSwapColumns, true, true, true, true, false, true, false, false, false, {false, false, false}},
      {kUpperCase, false, false, false, false, false, false, false, false, false, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(List.ActionDefinitions[c.definition].Name);
    Editor.ScopeEdit(0)->setText("left over");
    Choose(c.definition);
    EXPECT_TRUE(Editor.ScopeEdit(0)->text().isEmpty()) << "choosing clears the inputs";
    EXPECT_EQ(Shown(Editor.ScopePanel(0)), c.scope1);
    EXPECT_EQ(Shown(Editor.ScopePanel(1)), c.scope2);
    EXPECT_EQ(Shown(Editor.ScopeAll(0)), c.scopeAll1);
    EXPECT_EQ(Shown(Editor.ScopeAll(1)), c.scopeAll2);
    EXPECT_EQ(Shown(Editor.ParamMemo(0)), c.memo1);
    EXPECT_EQ(Shown(Editor.ParamEdit(0)), c.edit1);
    EXPECT_EQ(Shown(Editor.ParamPanel(1)), c.panel2);
    EXPECT_EQ(Shown(Editor.ParamMemo(1)), c.memo2);
    EXPECT_EQ(Shown(Editor.OptionsPanel()), c.options);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Shown(Editor.OptionBox(i)), c.boxes[i]) << i;
    // UPPERCASE follows SWAPCOLUMNS in the table, which also shows that the restriction to digits
    // is lifted again.
    EXPECT_EQ(Editor.ParamEdit(0)->AllowedCharacters, c.definition == kSwapColumns ? acOnlyDigits : acAllowAll);
    // Choosing a definition drops the selected row. The -1 is the row ID for "none", the same
    // value that makes AddOrUpdateAction append.
    EXPECT_EQ(Editor.windowTitle(), "-1 - DESELECTED");
  }
  Choose(kReplace);
  EXPECT_EQ(Editor.ParamLabel(0)->text().toStdString(), SprResText(620) + ":");
  EXPECT_EQ(Editor.ScopeLabel(0)->text().toStdString(), SprResText(624) + ":");
}

TEST_F(ActionListEditorTest, AddAppendsTheLineAndTheRow) {
  Editor.LoadActionList(Dir / "new.kal", &List, 1);
  Choose(kFind);
  Editor.ScopeEdit(0)->setText("1-3");
  Editor.ParamEdit(0)->setText("foo bar");
  Editor.OptionBox(0)->setChecked(true);
  // Filling the inputs may have been reported already, so only the growth from here on is
  // compared.
  const int before = Changes;
  QTest::mouseClick(Editor.ButtonAdd(), Qt::LeftButton);
  EXPECT_EQ(Text(), "FIND 1-3 \"foo bar\" -c");
  EXPECT_GT(Changes, before) << "the text view changed";
  TVirtualListModel* model = Editor.ListView()->Model();
  ASSERT_EQ(model->GetItemCount(), 1);
  // In an empty list the added rows get the IDs 1, 2 and so on, while SecondID carries the
  // definition.
  EXPECT_EQ(model->Item(0).ID, 1);
  EXPECT_EQ(model->Item(0).SecondID, kFind);
  // The cells are name, scope, first and second parameter and options. They hold plain values: the
  // quotes around "foo bar" exist only in the text, and the unused second parameter keeps an empty
  // cell.
  EXPECT_EQ(model->Item(0).StrCells, (TStrArray{"FIND", "1-3", "foo bar", "", "-c"}));

  Editor.ParamEdit(0)->clear();
  Editor.OptionBox(0)->setChecked(false);
  Editor.AddOrUpdateAction(-1);
  // An empty parameter is written as a pair of quotes, because leaving it out would move whatever
  // follows into its place.
  EXPECT_EQ(LastLine(), "FIND 1-3 \"\"");
  EXPECT_EQ(model->Item(1).ID, 2);

  Choose(kUpperCase);
  Editor.AddOrUpdateAction(-1);
  EXPECT_EQ(LastLine(), "UPPERCASE");
  // A definition without a scope writes just its name, and the row shows "All" where the scope
  // would be.
  EXPECT_EQ(model->Item(2).StrCells[1], "All");
}

// Sends values through the inputs, the written line and a second list's reader. It covers the path
// of the token test with the editor's own assembly of scope and parameters on top.
TEST_F(ActionListEditorTest, AddedValuesReadBackUnchanged) {
  struct Case {
    const char* name;
    int32_t definition;
    const char* scope1;
    bool all1, all2;
    const char* param1;
    const char* param2;  // the memo for REPLACE
    const char* scope;   // what the reader gives; nullptr: refused
  };
  // The two refused rows are the values that have no token: one ends in a backslash, the other has
  // a backslash before n. For SWAPCOLUMNS the scope joins both lists with a colon, so "2-4" in the
  // first edit and ALL ticked for the second give "2-4:ALL".
  const Case cases[] = {
      {"blank", kReplace, "p", false, false, "a b", "x", "p"},
      {"quote", kReplace, "p", false, false, "say \"hi\"", "x", "p"},
      {"backslash", kReplace, "p", false, false, "C:\\dir", "x", "p"},
      {"two backslashes", kReplace, "p", false, false, "a\\\\b", "x", "p"},
      {"backslash before a quote", kReplace, "p", false, false, "a\\\"b", "x", "p"},
      {"backslash before LF", kReplace, "p", false, false, "x", "a\\\nb", "p"},
      {"trailing backslash", kReplace, "p", false, false, "end\\", "x", nullptr},
      {"backslash before n", kReplace, "p", false, false, "x", "a\\nb", nullptr},
      {"LF from the memo", kReplace, "p", false, false, "x", "line 1\nline 2", "p"},
      {"TAB", kReplace, "p", false, false, "a\tb", "x", "p"},
      {"empty", kReplace, "p", false, false, "", "", "p"},
      {"ALL", kReplace, "", true, false, "x", "y", "ALL"},
      {"number lists", kSwapColumns, "2-4", false, true, "3", "", "2-4:ALL"},
      {"text scope with a blank", kReplace, "div p", false, false, "x", "y", "div p"},
  };
  Editor.LoadActionList(Dir / "new.kal", &List, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Choose(c.definition);
    // Each case sets all five inputs it describes, empty ones too, so no value from the case
    // before can slip into its line.
    Editor.ScopeEdit(0)->setText(c.scope1);
    Editor.ScopeAll(0)->setChecked(c.all1);
    Editor.ScopeAll(1)->setChecked(c.all2);
    Editor.ParamEdit(0)->setText(c.param1);
    Editor.ParamMemo(1)->setPlainText(c.param2);
    // Taken before the attempt, so that a refusal can be shown to leave text and rows as they were
    // and to add exactly one message.
    const std::string before = Text();
    const int rows = Editor.ListView()->Model()->GetItemCount();
    const size_t errors = Errors.size();
    const bool added = Editor.AddOrUpdateAction(-1);
    if (!c.scope) {
      EXPECT_FALSE(added);
      ASSERT_EQ(Errors.size(), errors + 1);
      EXPECT_EQ(Errors.back(), SprResText(7) + ": " + SprResText(122));
      EXPECT_EQ(Text(), before);
      EXPECT_EQ(Editor.ListView()->Model()->GetItemCount(), rows);
      continue;
    }
    ASSERT_TRUE(added);
    // A fresh list sees only the last line of the text. An LF in a value must therefore be
    // escaped: written raw, it would cut the line in two and the name would be lost.
    TBaseActionList reader = Definitions();
    ASSERT_TRUE(reader.LoadFromText(LastLine()));
    ASSERT_EQ(reader.Count(), 1);
    const TActionListActionRecord& action = reader.Items[0];
    EXPECT_EQ(action.DefinitionIndex, c.definition);
    EXPECT_EQ(action.Scope, c.scope);
    EXPECT_EQ(action.Param1, c.param1);
    // SWAPCOLUMNS takes no second parameter, so the reader must give an empty one for it.
    EXPECT_EQ(action.Param2, c.definition == kReplace ? c.param2 : "");
  }
}

// Follows one file through selecting, updating, editing by hand and editing in the list, to show
// how a row finds its line in the text.
TEST_F(ActionListEditorTest, RowsAndTheTextViewStayOneFile) {
  const std::string file =
      Dir.File("list.kal", "REPLACE ALL a b\r\n# a note\r\nDELETELINES 2-3\r\nUNKNOWN x\r\nFIND \"div p\" z -cr\r\n");
  ASSERT_TRUE(Editor.LoadActionList(file, &List, 2));
  TVirtualListModel* model = Editor.ListView()->Model();
  ASSERT_EQ(model->GetItemCount(), 3) << "unknown names stay in the text only";
  EXPECT_EQ(model->Item(2).StrCells, (TStrArray{"FIND", "div p", "z", "", "-cr"}));

  // Selecting the row with scope ALL.
  Editor.ListView()->selectRow(0);
  EXPECT_EQ(Editor.SelectedRowID(), 0);
  EXPECT_EQ(Editor.windowTitle(), "0");
  EXPECT_TRUE(Editor.FindDefinitionRadio(kReplace)->isChecked());
  // A scope of ALL goes to the check box and leaves the edit empty; it is not shown as the word.
  EXPECT_TRUE(Editor.ScopeAll(0)->isChecked());
  EXPECT_TRUE(Editor.ScopeEdit(0)->text().isEmpty());
  EXPECT_EQ(Editor.ParamEdit(0)->text(), "a");
  EXPECT_EQ(Editor.ParamMemo(1)->toPlainText(), "b");
  EXPECT_TRUE(Editor.ButtonUpdate()->isEnabled());

  // Update rewrites the row's own line.
  Editor.ParamEdit(0)->setText("c d");
  QTest::mouseClick(Editor.ButtonUpdate(), Qt::LeftButton);
  EXPECT_EQ(Editor.windowTitle(), "0 - UPDATED");
  // Only the first line is new. Note, unknown action and final line end stay as they were.
  EXPECT_EQ(Text(), "REPLACE ALL \"c d\" b\n# a note\nDELETELINES 2-3\nUNKNOWN x\nFIND \"div p\" z -cr\n");
  EXPECT_EQ(model->Item(0).StrCells[2], "c d");

  // A line the user changed is left alone: the rewrite goes to the end.
  Editor.TextView()->setPlainText("REPLACE ALL mine b\n# a note\nDELETELINES 2-3\nUNKNOWN x\nFIND \"div p\" z -cr\n");
  Editor.ListView()->selectRow(0);
  Editor.ParamEdit(0)->setText("e");
  Editor.AddOrUpdateAction(0);
  // The row still stands for its earlier line, which is no longer in the text, so the user's
  // "mine" survives and the new line is appended. The "b" comes from the memo that selecting the
  // row filled.
  EXPECT_EQ(Text(), "REPLACE ALL mine b\n# a note\nDELETELINES 2-3\nUNKNOWN x\nFIND \"div p\" z -cr\nREPLACE ALL e b");

  // An edit in the list rewrites the line too; one the format cannot carry is refused.
  Editor.ListView()->selectRow(2);
  // Column 2 is the first parameter, counted from the name in column 0.
  const TVirtualListViewCellInfo cell = [&] {
    TVirtualListViewCellInfo info;
    info.ColumnIndex = 2;
    return info;
  }();
  bool canChange = true;
  // Calls the handler directly, in place of typing into the cell. The last argument goes in as
  // true and comes back false when the edit is refused.
  Editor.ListView()->OnCellChange(cell, 2, 2, "z", "y y", canChange);
  EXPECT_TRUE(canChange);
  EXPECT_NE(Text().find("FIND \"div p\" \"y y\" -cr\n"), std::string::npos);
  // A value ending in a backslash has no token, so the cell must keep its old value and one
  // message is recorded.
  Editor.ListView()->OnCellChange(cell, 2, 2, "z", "bad\\", canChange);
  EXPECT_FALSE(canChange);
  EXPECT_EQ(Errors.size(), 1u);

  // A row whose definition has no radio button is shown but cannot be updated.
  Editor.FilterMode = 2;
  // Reloading takes the list from disk. Nothing was saved, so the first parameter is "a" again and
  // not one of the edits above.
  Editor.LoadActionList(file, &List, 2);
  Editor.ListView()->selectRow(0);
  EXPECT_EQ(Editor.ParamEdit(0)->text(), "a");
  EXPECT_FALSE(Editor.ButtonUpdate()->isEnabled());
}

// Runs one unsaved change through Cancel, a failed save and a good save, comparing the file after
// each.
TEST_F(ActionListEditorTest, SaveWritesTheTextViewAndAFailureKeepsTheDialog) {
  const std::string file = Dir.File("list.kal", "DELETELINES 1\n");
  Editor.LoadActionList(file, &List, 2);
  Editor.show();
  Choose(kUpperCase);
  Editor.AddOrUpdateAction(-1);
  QTest::mouseClick(Editor.ButtonCancel(), Qt::LeftButton);
  EXPECT_FALSE(Editor.isVisible());
  EXPECT_EQ(LoadTextFromFileAutoDetect(file), "DELETELINES 1\n") << "Cancel saves nothing";

  Editor.show();
  // From here the very first write fails, until -1 switches this off again.
  SafeFileFailWritesAfter(0);
  const int before = Changes;
  QTest::mouseClick(Editor.ButtonSave(), Qt::LeftButton);
  EXPECT_TRUE(Editor.isVisible()) << "the work stays in the dialog";
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], SprResText(7) + ": " + SprResText(125));
  EXPECT_EQ(Changes, before) << "nothing saved, nothing reported";
  EXPECT_EQ(LoadTextFromFileAutoDetect(file), "DELETELINES 1\n");

  SafeFileFailWritesAfter(-1);
  QTest::mouseClick(Editor.ButtonSave(), Qt::LeftButton);
  EXPECT_FALSE(Editor.isVisible());
  // Exactly one report for a successful save, where the failed one gave none.
  EXPECT_EQ(Changes, before + 1);
  // The added line was never typed again: it stayed in the text view through Cancel and the failed
  // save.
  EXPECT_EQ(LoadTextFromFileAutoDetect(file), "DELETELINES 1\nUPPERCASE");
}

// Tab index and view type are two sides of one state: moving the tab changes the type and reports
// it, and setting the type moves the tab.
TEST_F(ActionListEditorTest, TheTabReportsItsViewType) {
  int reports = 0;
  Editor.OnSettingsChange = [&](TSettingsContainerActionListEditorSpr* ASender, int32_t AIndex) {
    EXPECT_EQ(ASender, &Editor);
    EXPECT_EQ(AIndex, 4);
    ++reports;
  };
  EXPECT_EQ(Editor.ViewType(), scalViewList);
  Editor.Tabs()->SetTabIndex(1);
  EXPECT_EQ(Editor.ViewType(), scalViewText);
  EXPECT_EQ(reports, 1);
  Editor.SetViewType(scalViewList);
  EXPECT_EQ(Editor.Tabs()->TabIndex(), 0);
}

// Opens the editor twice from a settings container, first to edit a list and then to make one, and
// checks that the view type chosen in the first dialog is used by the second.
TEST(SettingsContainerActionListEditor, NewAndEditOpenTheEditorWithTheLastViewType) {
  TextTableScope texts(kLanguageEnglish);
  TempDir dir;
  dir.File("lists/one.kal", "DELETELINES 1\n");
  TBaseActionList list = Definitions();
  TSettingsContainerSpr sc;
  sc.ActionList = &list;
  sc.ActionListBaseFolder = dir.Path().string();
  sc.AddTab(112, "t", -1, true, true, 1, 0, 1, false, false, false);
  // The chooser joins base folder, "lists", the chosen name and "kal", so "one" stands for
  // lists/one.kal. The 2 is the filter mode its editor gets.
  const int32_t id = sc.AddActionListChooser(0, "list", "", "lists", "kal", 2, -1);
  sc.BuildControls();
  std::vector<int32_t> changes;
  sc.OnCustomTabValueChange = [&](TSettingsContainer*, int32_t AID, const std::string&, int32_t, double) {
    changes.push_back(AID);
  };

  // A copy of what the dialog showed, for checking after it has closed. Rows start at -1, a count
  // no list has, so an editor that never opened cannot pass for an empty one.
  struct Seen {
    std::string title;
    TSettingsContainerActionListEditorSprViewType viewType = scalViewList;
    size_t radios = 0;
    int rows = -1;
  } seen;
  // Must be called right before the click that opens the dialog. That click does not return while
  // the modal editor is open, so the zero timer is queued first and fires inside the dialog's
  // event loop. There it copies the state, switches the tab and closes the editor; without the
  // close the test would hang.
  auto inspectAndSwitchTab = [&] {
    QTimer::singleShot(0, [&] {
      auto* editor = dynamic_cast<TSettingsContainerActionListEditorSpr*>(QApplication::activeModalWidget());
      ASSERT_NE(editor, nullptr);
      seen = {editor->windowTitle().toStdString(), editor->ViewType(), editor->DefinitionRadios().size(),
              editor->ListView()->Model()->GetItemCount()};
      editor->Tabs()->SetTabIndex(editor->Tabs()->TabIndex() == 0 ? 1 : 0);
      editor->close();
    });
  };
  sc.ActionListWrappers()[0].ComboBox->setCurrentText("one");
  inspectAndSwitchTab();
  sc.ActionListButtonClick(id, 2);
  EXPECT_EQ(seen.title, SprResText(625) + " - " + (dir / "lists/one.kal"));
  EXPECT_EQ(seen.viewType, scalViewList);
  EXPECT_EQ(seen.radios, 2u) << "the chooser's filter mode";
  EXPECT_EQ(seen.rows, 1);
  // The tab switch inside the dialog has been passed on to the container, which keeps it for the
  // next editor.
  EXPECT_EQ(sc.ActionListEditorViewType, scalViewText);
  EXPECT_EQ(changes, (std::vector<int32_t>{id})) << "loading the text reports once";

  // Answers the question for a new list's name, which would otherwise wait for a user.
  sc.AskActionListName = [](std::string& AName) {
    AName = "two";
    return true;
  };
  inspectAndSwitchTab();
  sc.ActionListButtonClick(id, 1);
  EXPECT_EQ(seen.title, SprResText(624) + " - " + (dir / "lists/two.kal"));
  EXPECT_EQ(seen.viewType, scalViewText) << "the view type of the last switch";
  // There is no lists/two.kal yet, so the new list starts without rows.
  EXPECT_EQ(seen.rows, 0);
  EXPECT_EQ(sc.ActionListEditorViewType, scalViewList);
}
