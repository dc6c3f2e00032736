#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "components/dialogs/KOBInputDialogs.h"
#include "shell/settings/KOBConfig.h"
#include "shell/settings/KOBSettingsObject.h"
#include "shell/settings/KOBSettingsObjectWindow.h"
#include "tests/common/TempDir.h"
#include "tests/shell/ShellTestUtil.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "texts/SprResGlobal.h"

namespace fs = std::filesystem;

namespace {

class SettingsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    SprResLoadLanguage(kLanguageEnglish);
    So.ProgName = "Vantrel";
    So.SetProgFileExtSettings("qvs");
    So.AppDir = App.Path().string() + "/";
    So.Languages.set(langEN);
    So.Languages.set(langAR);
    So.Languages.set(langZHSIMP);
    So.TabFileAssociations = true;
    So.ShowMessage = [this](int32_t, int32_t AText, bool) { Messages.push_back(AText); };
    So.AskProfileName = [this] {
      const std::string a = Answers.front();
      Answers.pop_front();
      return a;
    };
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
    Extra = So.AddSettingsControl(kSettingsObjStorageTab, 712, true, "extra", 0, "0", -1, false, 0, 0);
    So.Control(Extra)->ControlType = ctCheckBox;
  }
  void TearDown() override {
    if (So.Dialog()) delete So.Dialog();
    SprResLoadLanguage(kLanguageEnglish);
  }
  TSOWindow* Open(int32_t ATab) {
    So.ShowSettingsDialog(ATab);
    return So.Dialog();
  }
  template <typename T>
  T* Find(const char* AName) {
    T* w = So.Dialog()->findChild<T*>(AName);
    EXPECT_NE(w, nullptr) << AName;
    return w;
  }
  PrivateConfigHome Config;
  TempDir App;
  TSettingsObj So;
  int32_t Extra = 0;
  std::vector<int32_t> Messages;
  std::deque<std::string> Answers;
  TStrArray Offered;
};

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
  EXPECT_EQ(Find<QPushButton>("bt2")->text().toStdString(), SprResText(463));
  EXPECT_EQ(Find<QPushButton>("bt_save_save_profile")->text(), "Save as Profile...");
  EXPECT_EQ(So.Dialog()->findChild<QWidget*>("tab_codepage"), nullptr);
  w->ShowPage(4711);  // no such page: unchanged
  EXPECT_EQ(w->pc->currentWidget()->objectName(), "tab_save");
  So.ShowSettingsDialog(7003);
  EXPECT_EQ(So.Dialog(), w);  // one dialog
  EXPECT_EQ(w->pc->currentWidget()->objectName(), "tab_systemintegration");
}

TEST_F(SettingsDialog, APageThatIsOffIsNotShown) {
  So.TabSaveSettings = false;
  So.TabCodePage = true;
  So.CodePage = cpWindows1252;
  TSOWindow* w = Open(7002);
  EXPECT_EQ(w->pc->currentIndex(), 0);
  EXPECT_EQ(So.Dialog()->findChild<QWidget*>("tab_save"), nullptr);
  EXPECT_EQ(So.Dialog()->findChild<QWidget*>("rb_codepage_65002"), nullptr);
  EXPECT_EQ(So.Dialog()->findChild<QWidget*>("rb_codepage_64999"), nullptr);
  EXPECT_TRUE(Find<QRadioButton>("rb_codepage_1252")->isChecked());
  int32_t reported = 0;
  So.OnCodePageChange = [&reported](TSettingsObj*, int32_t ACodePage, bool) { reported = ACodePage; };
  Find<QRadioButton>("rb_codepage_65001")->click();
  EXPECT_EQ(So.CodePage, cpUTF8);
  EXPECT_EQ(reported, cpUTF8);
}

TEST_F(SettingsDialog, LanguageSwitchRetextsMirrorsAndSavesTheLanguageFile) {
  TSOWindow* w = Open(7001);
  std::vector<TLanguageID> changes;
  So.OnLanguageChange = [&changes](TSettingsObj*, TLanguageID AID) { changes.push_back(AID); };
  Find<QRadioButton>("rb_language_13")->click();
  EXPECT_EQ(So.Language(), kLanguageArabic);
  EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(w->windowTitle().toStdString(), SprResText(11));
  Find<QRadioButton>("rb_language_0")->click();
  EXPECT_EQ(w->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(w->windowTitle(), "Settings");
  Find<QRadioButton>("rb_language_5")->click();
  Find<QPushButton>("bt_savelanguage")->click();
  EXPECT_EQ(ReadBytes(Config.ProgramFolder() + "/lang.cfg"), "lang=zhsimp");
  EXPECT_EQ(changes, (std::vector<TLanguageID>{kLanguageArabic, kLanguageEnglish, kLanguageSimplifiedChinese}));
}

TEST_F(SettingsDialog, ProfilesSaveAndLoadThroughTheQuestions) {
  Open(7002);
  Find<QPushButton>("bt_save_load_profile")->click();
  EXPECT_EQ(Messages, std::vector<int32_t>{718});  // none stored yet
  Answers = {kInputCancelled, "  ", "first"};
  for (int i = 0; i < 3; ++i) Find<QPushButton>("bt_save_save_profile")->click();
  EXPECT_EQ(Messages, (std::vector<int32_t>{718, 120, 150}));
  EXPECT_TRUE(fs::exists(Config.ProgramFolder() + "/first.qvs"));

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

TEST_F(SettingsDialog, StorageSwitchesCustomBoxAndDelete) {
  Open(7002);
  EXPECT_TRUE(Find<QRadioButton>("rb_save_system")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>("cb_save_windowsize")->isChecked());
  Find<QRadioButton>("rb_save_appdir")->click();
  EXPECT_TRUE(So.SaveToAppDir());
  Find<QCheckBox>("cb_save_windowsize")->click();
  EXPECT_FALSE(So.SaveWindowSize());
  std::vector<std::pair<int32_t, int32_t>> changes;
  So.OnCustomControlChange = [&changes](TSettingsObj*, int32_t AID, const std::string&, int32_t AInt) {
    changes.push_back({AID, AInt});
  };
  Find<QCheckBox>(("cb" + std::to_string(Extra)).c_str())->click();
  EXPECT_EQ(changes, (std::vector<std::pair<int32_t, int32_t>>{{Extra, 1}}));
  EXPECT_EQ(So.Controls()[Extra].ValueInt, 1);

  Find<QPushButton>("bt_save_save_start")->click();
  EXPECT_TRUE(fs::exists(App / "start.qvs"));
  So.ResetSettings();
  EXPECT_FALSE(Find<QCheckBox>(("cb" + std::to_string(Extra)).c_str())->isChecked());
  Find<QPushButton>("bt_save_load_start")->click();
  EXPECT_TRUE(Find<QCheckBox>(("cb" + std::to_string(Extra)).c_str())->isChecked());

  ASSERT_TRUE(SaveTextToConfigDir("Vantrel", "start.qvs", "[x]\n"));
  Find<QPushButton>("bt_save_delete")->click();
  EXPECT_EQ(Messages.back(), 147);
  EXPECT_FALSE(fs::exists(Config.ProgramFolder()));
  EXPECT_TRUE(fs::exists(App / "start.qvs"));
}

}  // namespace
