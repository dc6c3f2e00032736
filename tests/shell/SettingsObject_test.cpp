/*
 * Checks how a settings object hands out control ids, builds custom tabs, drives saved containers,
 * follows the language and reports changed switches. Each test makes its own TSettingsObj, so ids
 * start at 0 again. The texts read through SprResText are shared by the whole process, so tests
 * that depend on them load English first, and those that switch language load it again at the end.
 */
#include "shell/settings/KOBSettingsObject.h"

#include <gtest/gtest.h>

#include "components/settings/SettingsContainerSpr.h"
#include "components/storage/SaveSettingsContainerSpr.h"
#include "texts/SprResGlobal.h"

namespace {

TEST(SettingsObject, ControlIdsGrowTheListAndATakenIdIsRefused) {
  TSettingsObj so;
  // With -1 as the id the control goes to the end of the list, so the first two calls return 0 and
  // 1.
  EXPECT_EQ(so.AddSettingsControl(0, 1, false, "a", 0, "", -1, false, 0, 0), 0);
  EXPECT_EQ(so.AddSettingsControl(0, 1, false, "b", 0, "", -1, false, 0, 0), 1);

  TSettingsObj sparse;
  // Id 5 on an empty list grows it to six entries; 0 to 4 are gaps with InUse false until an add
  // names them, as the one for 3 does next.
  EXPECT_EQ(sparse.AddSettingsControl(0, 1, true, "five", 7, "seven", 5, false, 0, 0), 5);
  ASSERT_EQ(sparse.Controls().size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(sparse.Controls()[i].InUse) << i;
  EXPECT_EQ(sparse.AddSettingsControl(0, 1, false, "three", 0, "", 3, false, 0, 0), 3);
  try {
    sparse.AddSettingsControl(0, 1, false, "again", 0, "", 5, false, 0, 0);
    // Reached only when nothing was thrown; without it an accepted duplicate would skip the catch
    // block and pass.
    ADD_FAILURE() << "a taken id was accepted";
  } catch (const ESettingsObjError& e) {
    // LEN is the length of the list, 6 here, not the highest id.
    EXPECT_STREQ(e.what(), "SO-CONTROL-ID 5 ALREADY IN USE - LEN=6 - INIKEY=again");
  }
  const TSettingsObjControl& five = sparse.Controls()[5];
  EXPECT_EQ(five.INIKey, "five");  // nothing changed by the refusal
  EXPECT_EQ(five.ValueInt, 7);
  EXPECT_EQ(five.Value, "seven");
  EXPECT_EQ(five.GroupIndex, -1);
  EXPECT_EQ(sparse.Controls().size(), 6u);
  // Only -1 asks for a free id here; -2 is refused, not read as the same request.
  EXPECT_THROW(sparse.AddSettingsControl(0, 1, false, "neg", 0, "", -2, false, 0, 0), ESettingsObjError);
}

TEST(SettingsObject, CustomTabWithLabelsAndObjectButton) {
  SprResLoadLanguage(kLanguageEnglish);
  TSettingsObj so;
  QObject list;
  const int32_t tab = so.AddSettingsTab(14, "general");
  // Labels and object buttons draw ids from the same sequence as other controls, hence 0, 1, 2.
  EXPECT_EQ(so.AddSettingsLabel(tab, 220, true, false, 0, 0, -1), 0);
  EXPECT_EQ(so.AddSettingsLabel(tab, 464, false, false, 0, 0, -1), 1);
  EXPECT_EQ(so.AddSettingsObjectButton(tab, 463, &list, -1, false, 0), 2);
  EXPECT_EQ(so.Controls()[0].ControlType, ctHeader);
  EXPECT_EQ(so.Controls()[1].ControlType, ctLabel);
  EXPECT_EQ(so.Controls()[2].ControlType, ctObjectButton);
  EXPECT_EQ(so.Controls()[2].LinkedObject, &list);
  EXPECT_FALSE(so.Controls()[2].Saved);
  EXPECT_EQ(so.GetCustomTabCount(), 1);
  std::string caption = "unchanged";
  so.GetCustomTabCaption(tab, caption);
  EXPECT_EQ(caption, "General");
  // Reset so that the next check can tell an untouched string from the caption of the call before:
  // an index without a tab leaves the output alone.
  caption = "unchanged";
  so.GetCustomTabCaption(1, caption);
  EXPECT_EQ(caption, "unchanged");
  EXPECT_FALSE(so.GetCustomTabDivider(tab));
  EXPECT_FALSE(so.GetCustomTabDivider(7));
}

TEST(SettingsObject, SavedPanelsBuildAndFollowTheLanguage) {
  SprResLoadLanguage(kLanguageEnglish);
  TSettingsObj so;
  TSettingsContainerSpr options;
  options.AddTab(112, "linebreaks", 0, false, false, 0, 0, 0, false, false, false);
  options.AddLineBreakComboBox(0, "import", 2, true, false, true, true, 180, 1, false);
  TSaveSettingsContainerSpr storage;
  EXPECT_EQ(so.AddSavedStorageContainer(&storage, "storage"), 0);
  EXPECT_EQ(so.AddSavedSettingsContainer(&options), 1);
  EXPECT_EQ(so.SavedControls()[1].Section, "");
  EXPECT_EQ(so.SavedControls()[0].Kind, skStorageContainer);
  // Adding a container creates no widgets; Control stays null until BuildSavedContainers runs.
  EXPECT_EQ(options.Control(1)->Control, nullptr);
  so.BuildSavedContainers();
  EXPECT_NE(options.Control(1)->Control, nullptr);
  so.SetContainerLinkTexts("?from=vantrel", "quorvane.example");
  EXPECT_EQ(options.URLAppendix, "?from=vantrel");
  EXPECT_EQ(options.URLAppendixForURLPart, "quorvane.example");

  // SetLanguage swaps the shared texts; the call after it passes the language on to the
  // containers.
  so.SetLanguage(kLanguageGerman);
  so.SetLanguageOfSavedControls(kLanguageGerman);
  EXPECT_EQ(options.Language(), kLanguageGerman);
  EXPECT_EQ(options.Tab(0)->Caption(), SprResText(112));
  // Proves that the German text was loaded; otherwise the caption could match while both were
  // still English.
  EXPECT_NE(SprResText(112), "Line Breaks");
  SprResLoadLanguage(kLanguageEnglish);
}

TEST(SettingsObject, LanguageSetterLoadsTextsOnlyOnChange) {
  SprResLoadLanguage(kLanguageEnglish);
  TSettingsObj so;
  // A reload overwrites this marker, so its survival shows that setting the current language again
  // loads nothing.
  SprResTexts[112] = "marker";
  so.SetLanguage(kLanguageEnglish);
  EXPECT_EQ(SprResText(112), "marker");
  so.SetLanguage(kLanguageFrench);
  EXPECT_NE(SprResText(112), "marker");
  EXPECT_EQ(so.Language(), kLanguageFrench);
  SprResLoadLanguage(kLanguageEnglish);
}

TEST(SettingsObject, StorageSwitchesReportOnlyChanges) {
  TSettingsObj so;
  int changes = 0;
  so.OnSaveSettingsChange = [&changes](TSettingsObj*) { ++changes; };
  // Pairs each setter and getter with its starting value, so that one loop covers all three
  // switches.
  const struct {
    void (TSettingsObj::*Set)(bool);
    bool (TSettingsObj::*Get)() const;
    bool Initial;
  } switches[] = {{&TSettingsObj::SetSaveToAppDir, &TSettingsObj::SaveToAppDir, false},
                  {&TSettingsObj::SetSaveWindowSize, &TSettingsObj::SaveWindowSize, true},
                  {&TSettingsObj::SetAutoSaveOnExit, &TSettingsObj::AutoSaveOnExit, false}};
  for (const auto& s : switches) {
    changes = 0;
    // Setting the value a switch already has must not call the handler; flipping it must do so
    // exactly once.
    EXPECT_EQ((so.*s.Get)(), s.Initial);
    (so.*s.Set)(s.Initial);
    EXPECT_EQ(changes, 0);
    (so.*s.Set)(!s.Initial);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ((so.*s.Get)(), !s.Initial);
  }
  EXPECT_EQ(so.StartFileName(), "start.cfg");
  // The extension is given without its dot and replaces the default cfg.
  so.SetProgFileExtSettings("qvs");
  EXPECT_EQ(so.StartFileName(), "start.qvs");
}

}  // namespace
