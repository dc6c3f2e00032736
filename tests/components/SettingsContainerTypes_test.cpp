/*
 * Builds one control for each type code from 0 to 37 and drives the dialogs that edit list fields,
 * memos and folders. Text typed into a dialog comes back through callbacks: the dialog's OnChange
 * hands it to the container, which updates its own widget and reports the change. The tests work
 * on real widgets with simulated keys and clicks, and replace the folder picker with a hook.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "components/controls/AdvancedMemo.h"
#include "components/controls/EditWithButton.h"
#include "components/settings/SettingsContainerDialogs.h"
#include "components/settings/SettingsContainerDialogsSpr.h"
#include "components/settings/SettingsContainerSpr.h"

// One record of every type code in one tab; every type with a control gets one.
TEST(SettingsContainerTypes, EveryTypeCodeBuilds) {
  TSettingsContainer sc;
  sc.AddTab("T", "t", -1, true, true, 1, 0, 1, false, false, false);
  std::vector<int32_t> ids(38, -1);
  for (int32_t type = 0; type <= 37; ++type) {
    SCOPED_TRACE(type);
    // The codes with their own Add call refer to records made earlier: 16 needs the id of 15, 32
    // and 33 that of 31, and 36 that of 35. Ascending order guarantees that those ids are already
    // set.
    switch (type) {
      case 15:
        ids[15] = sc.AddControl(15, 0, -1, "", true, "group", -1, 1, "a", false);
        break;
      case 16:
        ids[16] = sc.AddRadioButton(ids[15], 1, "a", -1, "A", -1, false);
        break;
      case 32:
        ids[32] = sc.AddListViewColumn(ids[31], sc.AddColumnDefinition(0, 204), -1);
        break;
      case 33:
        ids[33] = sc.AddListButtons(0, ids[31], -1);
        break;
      case 36:
        ids[36] = sc.AddListItem(ids[35], "k", -1, "K", -1);
        break;
      case 37:
        ids[37] = sc.AddActionListChooser(0, "al", "", "none-such", "kal", 0, -1);
        break;
      default:
        ids[type] = sc.AddControl(type, 0, -1, "C" + std::to_string(type), true, "k" + std::to_string(type), -1, 0,
                                  "", false);
        break;
    }
  }
  sc.SetControlList(ids[20], {1, 5, 1});
  sc.BuildControls();
  sc.BuildControls();  // a second call builds nothing more
  for (int32_t type = 0; type <= 37; ++type) {
    SCOPED_TRACE(type);
    // A radio group, a list column and a list item get a record but no widget of their own, so
    // Control stays null for these three.
    const bool none = type == 15 || type == 32 || type == 36;
    EXPECT_EQ(sc.Control(ids[type])->Control == nullptr, none);
  }
  // Caption labels stand above their controls, in control-id order.
  sc.resize(300, 3000);
  sc.show();
  QApplication::processEvents();
  // Maps to the container's coordinates, because widgets inside different parents cannot be
  // compared by their own y().
  auto top = [&](int32_t AID) { return sc.Control(AID)->Control->mapTo(&sc, QPoint(0, 0)).y(); };
  auto labelTop = [&](int32_t AID) { return sc.Control(AID)->LabelControl->mapTo(&sc, QPoint(0, 0)).y(); };
  EXPECT_LT(labelTop(ids[26]), top(ids[26]));
  EXPECT_LT(top(ids[25]), labelTop(ids[26]));
  EXPECT_LT(top(ids[6]), top(ids[13]));
}

TEST(SettingsContainerDialogs, ListViewDialogFieldsAndOneForm) {
  TSettingsContainerVirtualListViewDialog dialog;
  // Without modality Execute returns while the form is still open, which lets the test look inside
  // it.
  dialog.ShowModal = false;
  dialog.AddField(2, "First", "1");
  dialog.AddField(2, "Second", "0");
  dialog.AddField(5, "None", "1");
  dialog.Execute();
  QDialog* form = dialog.Form();
  ASSERT_TRUE(form);
  const auto boxes = form->findChildren<QCheckBox*>();
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_TRUE(boxes[0]->isChecked());
  EXPECT_FALSE(boxes[1]->isChecked());
  int optionLabels = 0;
  for (auto* l : form->findChildren<QLabel*>()) optionLabels += l->text() == "Options";
  EXPECT_EQ(optionLabels, 1);
  QStringList buttons;
  for (auto* b : form->findChildren<QPushButton*>()) buttons << b->text();
  EXPECT_EQ(buttons, (QStringList{"", "OK"}));
  dialog.AddField(1, "Later", "x");
  // The second call reuses the form and does not build the two check boxes again.
  dialog.Execute();
  EXPECT_EQ(dialog.Form(), form);
  EXPECT_EQ(form->findChildren<QCheckBox*>().size(), 2);
  form->hide();
}

TEST(SettingsContainerDialogs, MemoDialogReportsTypingAndCancelGivesTheStartText) {
  TSettingsContainerMemoDialogSpr dialog;
  std::vector<std::string> texts;
  dialog.PrepareMemoDialog(4, "", 0, "", "ab");
  dialog.OnChange = [&](QObject*, int32_t AIndex, const std::string& AText) {
    EXPECT_EQ(AIndex, 4);
    texts.push_back(AText);
  };
  dialog.Memo()->moveCursor(QTextCursor::End);
  QTest::keyClicks(dialog.Memo(), "xyz");
  EXPECT_EQ(texts, (std::vector<std::string>{"abx", "abxy", "abxyz"}));
  // Cancel reports the start text as one more change, so a receiver that followed the typing gets
  // back to "ab". That is the fourth report after three keys.
  dialog.ButtonCancel()->click();
  EXPECT_EQ(texts.back(), "ab");
  EXPECT_EQ(texts.size(), 4u);
}

// The options panel's memo through the real dialog: OK writes the text back.
TEST(SettingsContainerDialogs, MemoOkReachesTheContainer) {
  TSettingsContainer sc;
  sc.AddTab("T", "t", -1, true, true, 1, 0, 1, false, false, false);
  sc.AddControl(11, 0, -1, "", true, "m", 1, 0, "start", false);
  std::vector<std::string> reported;
  sc.OnCustomTabValueChange = [&](TSettingsContainer*, int32_t, const std::string& AText, int32_t, double) {
    reported.push_back(AText);
  };
  // The hook plays the whole dialog inside the MemoPlusClick call: the current text goes in, each
  // change goes back through SetControlTextFromDialog, and OK ends it. The dialog is local, so its
  // callbacks end with the hook.
  sc.OnShowMemoDialog = [&](int32_t AID, const std::string& ACaption, const std::string& AText,
                            const std::string& AFont, int32_t ASize) {
    TSettingsContainerMemoDialogSpr dialog(&sc);
    dialog.PrepareMemoDialog(AID, ACaption, ASize, AFont, AText);
    dialog.OnChange = [&](QObject*, int32_t AIndex, const std::string& AValue) {
      sc.SetControlTextFromDialog(AIndex, AValue);
    };
    dialog.Memo()->moveCursor(QTextCursor::End);
    QTest::keyClicks(dialog.Memo(), "!");
    dialog.ButtonOk()->click();
  };
  sc.BuildControls();
  sc.MemoPlusClick(1);
  EXPECT_EQ(qobject_cast<QPlainTextEdit*>(sc.Control(1)->Control)->toPlainText(), "start!");
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), "start!");
}

// A folder field gives back the bytes of a chosen folder whose name is not
// UTF-8, also after the user typed after it.
TEST(SettingsContainerTypes, AFolderFieldKeepsTheBytesOfAChosenFolder) {
  TSettingsContainerSpr sc;
  // The qualified call reaches the base version that takes the caption as text; the derived
  // class's own AddTab takes a text number and hides it.
  sc.TSettingsContainer::AddTab("T", "t", -1, true, true, 1, 0, 1, false, false, false);
  const int32_t id = sc.AddControl(30, 0, -1, "Folder", true, "folder", -1, 0, "", false);
  sc.BuildControls();
  // The byte FF cannot occur in valid UTF-8, so a plain trip through the edit field's Unicode text
  // would not bring it back.
  const std::string latin = "/tmp/d\xFF";
  sc.SelectFolder = [&](std::string& AFolder) {
    AFolder = latin;
    return true;
  };
  auto* field = dynamic_cast<TEditWithButton*>(sc.Control(id)->Control);
  ASSERT_NE(field, nullptr);
  QTest::mouseClick(field->Button(), Qt::LeftButton);
  EXPECT_EQ(sc.Control(id)->Text, latin);
  // Puts the cursor behind the chosen path without selecting it, so the typed keys extend the path
  // and do not replace it.
  field->Edit()->end(false);
  QTest::keyClicks(field->Edit(), "/sub");
  EXPECT_EQ(sc.Control(id)->Text, latin + "/sub");
}
