/*
 * Puts the storage panel's captions, keep marker and placeholders into the chosen language and
 * lets the user pick a folder. SetLanguage, LoadFromINI and ResetToDefaults each run
 * TranslateComboBoxes, which rewrites a box under the Updating flag and then hands the shown text
 * to the base setters. Texts pass through the English forms first, so the language that wrote them
 * need not be known. The folder button is the one path here that reports a change of the user.
 */
#include "components/storage/SaveSettingsContainerSpr.h"

#include <QComboBox>
#include <QToolButton>

#include "components/controls/CheckBoxML.h"
#include "components/controls/RadioButtonML.h"
#include "components/files/KOBPathBytes.h"
#include "components/storage/KOBFileNameCreator.h"
#include "foundation/basic/KOBBasic.h"
#include "texts/SprResGlobal.h"

namespace {

// A caption for a radio button or check box, which read '&' as a mnemonic.
QString ButtonCaption(const std::string& AText) {
  return QString::fromStdString(ReplaceAll(AText, "&", "&&"));
}

// Longer texts of "File Extension" take the short "Extension".
constexpr size_t kMaxFileExtensionBytes = 17;

void ReplaceEvery(std::string& AText, const char* AOld, const char* ANew) {
  AText = ReplaceAll(AText, AOld, ANew);
}

}  // namespace

TSaveSettingsContainerSpr::TSaveSettingsContainerSpr(QWidget* AParent) : TSaveSettingsContainer(AParent) {
  connect(FolderButton(), &QToolButton::clicked, this, [this] { FolderButtonClicked(); });
}

void TSaveSettingsContainerSpr::SetLanguage(TLanguageID ALanguage) {
  Language_ = ALanguage;
  if (!SprResTexts.empty()) {
    std::string extension = SprResText(259);
    // The size counts UTF-8 bytes, so an accented letter weighs two: 17 bytes keep the long text,
    // 18 switch to the short one.
    if (extension.size() > kMaxFileExtensionBytes) extension = SprResText(260);
    RadioOverwrite()->setText(ButtonCaption(SprResText(446)));
    RadioNewFile()->setText(ButtonCaption(SprResText(444) + ":"));
    SetCaptionFolder(SprResText(214) + ":");
    SetCaptionName(SprResText(204) + ":");
    switch (CaptionFormatSpr) {
      case capFileExtension: SetCaptionFormat(extension + ":"); break;
      case capFormatAndFileExt: SetCaptionFormat(SprResText(256) + "/" + extension + ":"); break;
      default: SetCaptionFormat(SprResText(256) + ":"); break;
    }
    CheckOpenFileAfterCreating()->setText(ButtonCaption(SprResText(153)));
    CheckDeleteOriginalFile()->setText(ButtonCaption(SprResText(447)));
    CheckSaveOnlyInCaseOfChange()->setText(ButtonCaption(SprResText(156)));
  }
  // Outside the test above, so that the boxes follow the language even while the text table is
  // empty.
  TranslateComboBoxes();
  UpdateHorizontalSpacing();
}

void TSaveSettingsContainerSpr::LoadFromINI(const TDocINI& AConfig, const std::string& ASection) {
  TSaveSettingsContainer::LoadFromINI(AConfig, ASection);
  // The base loads the patterns as they were saved, perhaps in the words of another language.
  TranslateComboBoxes();
}

void TSaveSettingsContainerSpr::ResetToDefaults() {
  TSaveSettingsContainer::ResetToDefaults();
  TranslateComboBoxes();
}

void TSaveSettingsContainerSpr::TranslateComboBoxes() {
  for (QComboBox* combo : {ComboFolder(), ComboName(), ComboFormat()}) TranslateComboBox(combo, Language_);
}

void TSaveSettingsContainerSpr::TranslateComboBox(QComboBox* ACombo, TLanguageID ALanguage) {
  const bool wasUpdating = Updating;
  Updating = true;
  const int index = ACombo->currentIndex();
  // Read before the items are renamed, since renaming the current item can change what the box
  // shows.
  std::string text;
  // The values are paths and names: bytes, not only UTF-8 (PathText).
  TranslatePlaceholders(PathBytes(ACombo->currentText()), ALanguage, text);
  for (int i = 0; i < ACombo->count(); ++i) {
    std::string item;
    TranslatePlaceholders(ACombo->itemText(i).toStdString(), ALanguage, item);
    ACombo->setItemText(i, QString::fromStdString(item));
  }
  // The remembered item only when it still is what the box shows: a typed
  // text stays typed.
  if (index >= 0 && index < ACombo->count() && PathBytes(ACombo->itemText(index)) == text)
    ACombo->setCurrentIndex(index);
  else if (ACombo->isEditable())
    ACombo->setEditText(PathText(text));
  // Put back rather than cleared, so that a caller that had already set the flag keeps it.
  Updating = wasUpdating;

  // The value follows the box, as if the box had reported the change, but
  // without OnChange: the program made it.
  const std::string shown = PathBytes(ACombo->currentText());
  if (ACombo == ComboFolder()) SetValFolder(shown);
  else if (ACombo == ComboName()) SetValName(shown);
  else SetValFormat(FormatFromComboText(shown));
}

void TSaveSettingsContainerSpr::TranslatePlaceholders(const std::string& AText, TLanguageID ALanguage,
                                                      std::string& AResult) {
  AResult = AText;
  if (AResult.empty()) return;
  LocalizeKeepMarker(AResult, ALanguage, AResult);
  // The keep marker is handled before this test because it needs no percent sign.
  if (AResult.find('%') == std::string::npos) return;
  // First to the English forms, whatever language wrote them.
  ReplaceEvery(AResult, "%ordner%/neu", "%folder%/new");
  ReplaceEvery(AResult, "%carpeta%/nuevo", "%folder%/new");
  ReplaceEvery(AResult, "%dossier%/nouveau", "%folder%/new");
  // The bare words come after the pairs: run first, they would turn "%carpeta%/nuevo" into
  // "%folder%/nuevo" and the pair would no longer match. With no closing percent sign they also
  // match longer forms, such as "%ordner-1%" to "%folder-1%".
  ReplaceEvery(AResult, "%ordner", "%folder");
  ReplaceEvery(AResult, "%dossier", "%folder");
  ReplaceEvery(AResult, "%carpeta", "%folder");
  ReplaceEvery(AResult, "%jjjj%", "%yyyy%");
  ReplaceEvery(AResult, "%jj%", "%yy%");
  ReplaceEvery(AResult, "%tt%", "%dd%");
  ReplaceEvery(AResult, "%t%", "%d%");
  // From English to the target: "%carpeta%/nuevo/%yyyy%" is "%folder%/new/%yyyy%" by now and
  // becomes "%ordner%/neu/%jjjj%" in German.
  switch (ALanguage) {
    case kLanguageGerman:
      ReplaceEvery(AResult, "%folder%/new", "%ordner%/neu");
      ReplaceEvery(AResult, "%folder", "%ordner");
      ReplaceEvery(AResult, "%yyyy%", "%jjjj%");
      ReplaceEvery(AResult, "%yy%", "%jj%");
      ReplaceEvery(AResult, "%dd%", "%tt%");
      ReplaceEvery(AResult, "%d%", "%t%");
      break;
    // Spanish, like French below, replaces just the folder words; the date placeholders keep their
    // English letters.
    case kLanguageSpanish:
      ReplaceEvery(AResult, "%folder%/new", "%carpeta%/nuevo");
      ReplaceEvery(AResult, "%folder", "%carpeta");
      break;
    case kLanguageFrench:
      ReplaceEvery(AResult, "%folder%/new", "%dossier%/nouveau");
      ReplaceEvery(AResult, "%folder", "%dossier");
      break;
    default:
      break;
  }
}

void TSaveSettingsContainerSpr::FolderButtonClicked() {
  if (!SelectFolder) return;
  // A value that is no existing folder, such as a pattern with placeholders, gives an empty start.
  const std::string start = PathIsDirectory(ValFolder()) ? ValFolder() : std::string();
  const std::optional<std::string> chosen = SelectFolder(this, start, Language_);
  if (!chosen) return;
  SetValFolder(*chosen);
  // The setter writes as the program and does not report, so the user's choice is announced here.
  Changed();
}
