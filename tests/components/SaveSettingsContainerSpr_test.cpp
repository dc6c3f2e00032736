/*
 * Checks a storage panel whose folder, name and format boxes hold placeholders that are spelled
 * differently in each language. Switching the language rewrites the lists, the chosen or typed
 * values and the captions, and must not count as a change by the user. Captions come from a global
 * text table, which a test fills before it calls SetLanguage() and empties again at its end. The
 * folder button's dialog is replaced by a callback, while the real dialog has a test of its own
 * that answers it from a timer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <optional>
#include <string>

#include "components/controls/CheckBoxML.h"
#include "components/controls/RadioButtonML.h"
#include "components/storage/ChooseFolder.h"
#include "components/storage/SaveSettingsContainerSpr.h"
#include "tests/common/TempDir.h"
#include "textengine/ini/KOBDocINI.h"
#include "texts/SprResGlobal.h"

namespace {

// Reads the list entries in order; text typed into the edit field is not among them.
QStringList Items(QComboBox* ACombo) {
  QStringList items;
  for (int i = 0; i < ACombo->count(); ++i) items << ACombo->itemText(i);
  return items;
}

// The table is global: a test that loads it empties it again.
struct TextTableScope {
  explicit TextTableScope(TLanguageID ALanguage) { SprResLoadLanguage(ALanguage); }
  // Without this, the test that requires an empty table would depend on the order in which the
  // tests run.
  ~TextTableScope() { SprResTexts.clear(); }
};

// The main window's storage panel, counting its OnChange calls.
class PanelSpr : public ::testing::Test {
 protected:
  // The profile is set before the callback, so what it changes is not counted.
  PanelSpr() {
    panel.SetStorageProfile(spTextDefFromFile);
    panel.OnChange = [this](TSaveSettingsContainer*) { ++changes; };
  }
  TSaveSettingsContainerSpr panel;
  int changes = 0;
};

}  // namespace

TEST(TranslatePlaceholders, IntoEachLanguage) {
  // The source language is not passed in: known names of several languages are recognised, even
  // mixed in one text. "%dossier-2%/%t%.%jj%" combines French and German and becomes
  // "%folder-2%/%d%.%yy%" for Arabic, which uses the English names. A number after the folder name
  // is kept, and other capitalisation is not recognised.
  struct Case {
    const char* text;
    TLanguageID language;
    const char* expected;
  } cases[] = {
      {"%folder%/new", kLanguageGerman, "%ordner%/neu"},
      {"%folder%/%yyyy%-%mm%-%tt%", kLanguageGerman, "%ordner%/%jjjj%-%mm%-%tt%"},
      {"%ordner%/neu", kLanguageSpanish, "%carpeta%/nuevo"},
      {"%ordner%/%jjjj%-%mm%-%tt%", kLanguageSpanish, "%carpeta%/%yyyy%-%mm%-%dd%"},
      {"%carpeta%/nuevo", kLanguageFrench, "%dossier%/nouveau"},
      {"%folder1%-%num%", kLanguageFrench, "%dossier1%-%num%"},
      {"%dossier1%-%num%", kLanguageEnglish, "%folder1%-%num%"},
      {"%dossier-2%/%t%.%jj%", kLanguageArabic, "%folder-2%/%d%.%yy%"},
      {"%yyyy%-%mm%-%tt%", kLanguageEnglish, "%yyyy%-%mm%-%dd%"},
      {"%dd%.%d%", kLanguageGerman, "%tt%.%t%"},
      {"<keep>", kLanguageGerman, "<beibehalten>"},
      {"<beibehalten>", kLanguageFrench, "<conserver>"},
      {"<preservar>", kLanguageJapanese, "<keep>"},
      {"%folder%/new/x", kLanguageSpanish, "%carpeta%/nuevo/x"},
      {"/data/new", kLanguageGerman, "/data/new"},  // "new" only in the whole item
      {"%Ordner%/neu", kLanguageEnglish, "%Ordner%/neu"},
      {"%FOLDER%", kLanguageGerman, "%FOLDER%"},
      {"", kLanguageGerman, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.language));
    // Filled beforehand so that an output left untouched would be noticed, above all for the empty
    // text.
    std::string result = "stale";
    TSaveSettingsContainerSpr::TranslatePlaceholders(c.text, c.language, result);
    EXPECT_EQ(result, c.expected);
  }
}

TEST_F(PanelSpr, SwitchingLanguagesTranslatesTheListsAndTheValues) {
  panel.SetLanguage(kLanguageGerman);
  EXPECT_EQ(Items(panel.ComboFolder()),
            QStringList({"<beibehalten>", "%ordner%/neu", "%ordner%/%jjjj%-%mm%-%tt%"}));
  EXPECT_EQ(panel.ComboFolder()->currentText(), "<beibehalten>");
  EXPECT_EQ(panel.ValFolder(), "<beibehalten>");
  EXPECT_EQ(panel.ValFormat(), "<beibehalten>");

  // Goes from German straight to Spanish, so the entries have to be recognised in the language
  // they were last shown in.
  panel.SetLanguage(kLanguageSpanish);
  EXPECT_EQ(Items(panel.ComboFolder()), QStringList({"<preservar>", "%carpeta%/nuevo", "%carpeta%/%yyyy%-%mm%-%dd%"}));
  panel.SetLanguage(kLanguageFrench);
  EXPECT_EQ(panel.ComboName()->itemText(6), "%dossier1%-%num%");
  // This name reads the same in each language and must stay selected while the entries around it
  // change.
  EXPECT_EQ(panel.ComboName()->currentText(), "%name%-1");
  panel.SetLanguage(kLanguageEnglish);
  EXPECT_EQ(panel.ComboName()->itemText(6), "%folder1%-%num%");
  EXPECT_EQ(panel.ValFolder(), "<keep>");
  EXPECT_EQ(changes, 0);
}

TEST_F(PanelSpr, AChosenItemStaysChosenAndFollowsTheLanguage) {
  panel.ComboFolder()->setCurrentIndex(1);  // as the user's choice
  EXPECT_EQ(panel.ValFolder(), "%folder%/new");
  panel.SetLanguage(kLanguageGerman);
  EXPECT_EQ(panel.ComboFolder()->currentIndex(), 1);
  EXPECT_EQ(panel.ValFolder(), "%ordner%/neu");
  TempDir dir;
  std::string target;
  // The German placeholder is resolved to the folder of the given file. "%name%-1" makes "a" into
  // "a-1", and the kept format leaves ".txt", which gives neu/a-1.txt.
  EXPECT_TRUE(panel.GetTargetFileName(dir / "a.txt", target, false));
  EXPECT_EQ(target, dir / "neu/a-1.txt");
}

TEST_F(PanelSpr, ATypedFolderSurvivesASwitch) {
  QLineEdit* folder = panel.ComboFolder()->lineEdit();
  // Selecting everything first makes the typed keys replace the old text instead of adding to it.
  folder->selectAll();
  QTest::keyClicks(folder, "/data/out");
  EXPECT_EQ(panel.ValFolder(), "/data/out");
  panel.SetLanguage(kLanguageGerman);
  EXPECT_EQ(panel.ComboFolder()->currentText(), "/data/out");
  EXPECT_EQ(panel.ValFolder(), "/data/out");

  folder->selectAll();
  // Typed text is translated as well, but just its placeholder: "/data/" stays and the "-1" is
  // carried over.
  QTest::keyClicks(folder, "/data/%folder-1%");
  // Typing is a change by the user and raises the counter, so the switch is compared with the
  // count reached here rather than with 0.
  const int typed = changes;
  panel.SetLanguage(kLanguageFrench);
  EXPECT_EQ(panel.ComboFolder()->currentText(), "/data/%dossier-1%");
  EXPECT_EQ(panel.ValFolder(), "/data/%dossier-1%");
  EXPECT_EQ(changes, typed);
}

TEST_F(PanelSpr, LoadingAndResettingTranslateIntoTheCurrentLanguage) {
  panel.SetLanguage(kLanguageGerman);
  TDocINI ini;
  // The stored values need not be in the panel's language. The name below even mixes a French
  // folder with an English year and still loads as "%ordner1%_%jjjj%".
  ini.WriteString("storage", "folder", "%folder%/new");
  ini.WriteString("storage", "name", "%dossier1%_%yyyy%");
  panel.LoadFromINI(ini, "storage");
  EXPECT_EQ(panel.ComboFolder()->currentText(), "%ordner%/neu");
  EXPECT_EQ(panel.ValFolder(), "%ordner%/neu");
  EXPECT_EQ(panel.ValName(), "%ordner1%_%jjjj%");
  panel.SetLanguage(kLanguageEnglish);
  // The default folder is "%folder%/new", which differs from the "<keep>" a new panel starts with.
  // Neither loading nor resetting counts as a change by the user.
  panel.ResetToDefaults();
  EXPECT_EQ(panel.ValFolder(), "%folder%/new");
  EXPECT_EQ(changes, 0);
}

TEST_F(PanelSpr, CaptionsStayEnglishBeforeTheTableIsLoaded) {
  // The table is global, so the test first makes sure that nothing is loaded.
  ASSERT_TRUE(SprResTexts.empty());
  panel.SetLanguage(kLanguageGerman);
  EXPECT_EQ(panel.RadioOverwrite()->text(), "Overwrite File");
  EXPECT_EQ(panel.CaptionFolder(), "Folder:");
  EXPECT_EQ(panel.CheckSaveOnlyInCaseOfChange()->text(), "Save only in case of a Change");
}

TEST_F(PanelSpr, CaptionsComeFromTheTable) {
  // Has to exist before SetLanguage(), which is the call that copies the texts into the controls.
  TextTableScope table(kLanguageEnglish);
  panel.SetLanguage(kLanguageEnglish);
  EXPECT_EQ(panel.RadioOverwrite()->text(), "Overwrite original File");
  EXPECT_EQ(panel.RadioNewFile()->text(), "Save as new File:");
  EXPECT_EQ(panel.LabelFolder()->text(), "Folder:");
  EXPECT_EQ(panel.LabelName()->text(), "Name:");
  EXPECT_EQ(panel.LabelFormat()->text(), "Format:");
  EXPECT_EQ(panel.CheckOpenFileAfterCreating()->text(), "Open file after creating");
  EXPECT_EQ(panel.CheckDeleteOriginalFile()->text(), "Delete original File");
  EXPECT_EQ(panel.CheckSaveOnlyInCaseOfChange()->text(), "Save only in case of a change");

  // Setting the field alone leaves the caption as it is; the next SetLanguage() reads it.
  panel.CaptionFormatSpr = capFormatAndFileExt;
  EXPECT_EQ(panel.CaptionFormat(), "Format:");  // until the next SetLanguage
  panel.SetLanguage(kLanguageEnglish);
  EXPECT_EQ(panel.CaptionFormat(), "Format/File Extension:");
  // The labels are fitted to the widest caption.
  EXPECT_GE(panel.LabelFolder()->minimumWidth(),
            QFontMetrics(panel.font()).horizontalAdvance("Format/File Extension:"));
}

TEST_F(PanelSpr, ALongFileExtensionTextGivesTheShortOne) {
  TextTableScope table(kLanguageSpanish);
  // Lengths are counted in bytes, where the accented letter takes two. At 21 bytes the short text
  // from entry 260 is used instead, while the 16 bytes further down are still accepted.
  SprResTexts[259] = "Extensi\u00f3n de Archivo";  // 21 bytes
  SprResTexts[260] = "Extensi\u00f3n";
  // A single ampersand would mark a shortcut key in a check box, so it is doubled there.
  SprResTexts[447] = "Borrar & cerrar";
  panel.CaptionFormatSpr = capFileExtension;
  panel.SetLanguage(kLanguageSpanish);
  EXPECT_EQ(panel.CaptionFormat(), "Extensi\u00f3n:");
  EXPECT_EQ(panel.CheckDeleteOriginalFile()->text(), "Borrar && cerrar");
  SprResTexts[259] = "Extensi\u00f3n Arch";  // 16 bytes
  panel.SetLanguage(kLanguageSpanish);
  EXPECT_EQ(panel.CaptionFormat(), "Extensi\u00f3n Arch:");
}

TEST_F(PanelSpr, FolderButtonCancelledChangesNothing) {
  // A value the panel would not pass, so the check for an empty start also proves that the
  // callback ran.
  std::string start = "unset";
  panel.SelectFolder = [&](QWidget* AParent, const std::string& AStart, TLanguageID) {
    EXPECT_EQ(AParent, &panel);
    start = AStart;
    // An empty optional stands for a cancelled dialog.
    return std::optional<std::string>();
  };
  QTest::mouseClick(panel.FolderButton(), Qt::LeftButton);
  EXPECT_EQ(start, "");  // "<keep>" names no folder: the dialog's default
  EXPECT_EQ(panel.ValFolder(), "<keep>");
  EXPECT_EQ(changes, 0);
}

TEST_F(PanelSpr, FolderButtonConfirmedIsTheUsersChange) {
  TempDir dir;
  panel.SetValFolder(dir.Path().string());
  panel.SetLanguage(kLanguageGerman);
  std::string start;
  // Not a language the test uses, so the check below proves that the panel passed its own on.
  TLanguageID language = -1;
  panel.SelectFolder = [&](QWidget*, const std::string& AStart, TLanguageID ALanguage) {
    start = AStart;
    language = ALanguage;
    return std::optional<std::string>(dir / "chosen");
  };
  QTest::mouseClick(panel.FolderButton(), Qt::LeftButton);
  EXPECT_EQ(start, dir.Path().string());
  EXPECT_EQ(language, kLanguageGerman);
  EXPECT_EQ(panel.ValFolder(), dir / "chosen");
  EXPECT_EQ(panel.ComboFolder()->currentText().toStdString(), dir / "chosen");
  // Just the confirmed dialog counts; setting the folder and switching the language in code did
  // not.
  EXPECT_EQ(changes, 1);
}

// A chosen folder whose name is not UTF-8 keeps its bytes through a switch
// of the language, which reads the box again, and as a start folder.
TEST_F(PanelSpr, AChosenFolderThatIsNotUTF8KeepsItsBytes) {
  TempDir dir;
  // The byte 0xFF occurs in no valid UTF-8, so a plain round trip through QString would replace
  // it.
  const std::string latin = dir.Folder("d\xFF");
  std::string start;
  panel.SelectFolder = [&](QWidget*, const std::string& AStart, TLanguageID) {
    start = AStart;
    return std::optional<std::string>(latin);
  };
  QTest::mouseClick(panel.FolderButton(), Qt::LeftButton);
  EXPECT_EQ(panel.ValFolder(), latin);
  panel.SetLanguage(kLanguageGerman);
  EXPECT_EQ(panel.ValFolder(), latin);
  // The second click shows that the start folder is passed with its original bytes, not rebuilt
  // from the text in the box.
  QTest::mouseClick(panel.FolderButton(), Qt::LeftButton);
  EXPECT_EQ(start, latin);
}

TEST(ChooseFolder, OpensTheFolderDialogAtTheStartFolder) {
  TempDir dir;
  for (bool accept : {false, true}) {
    QString title, shown;
    // ChooseFolder() does not return until its dialog closes, so the dialog must be answered from
    // inside its own event loop. The timer does that.
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // The timer may fire before the dialog is active; it then simply tries again.
      if (!dialog) return;
      // Stopped before the answer is given, so that the dialog is handled once.
      timer.stop();
      title = dialog->windowTitle();
      // The text is copied now because the dialog may be gone once ChooseFolder() returns.
      shown = dialog->findChild<QLineEdit*>("path")->text();
      if (accept) dialog->accept();
      else dialog->reject();
    });
    timer.start();
    const auto chosen = ChooseFolder(nullptr, dir.Path().string(), kLanguageEnglish);
    EXPECT_EQ(title, "Select Directory");
    EXPECT_EQ(shown.toStdString(), dir.Path().string());
    // Accepting without touching anything returns the start folder; rejecting returns no value
    // rather than an empty text.
    if (accept) EXPECT_EQ(chosen, dir.Path().string());
    else EXPECT_EQ(chosen, std::nullopt);
  }
}
