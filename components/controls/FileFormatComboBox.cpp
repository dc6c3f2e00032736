/*
 * Offers file formats as a list chosen by profile: fixed image lists, or a short text list in
 * which the user can also type. BuildItems makes the list from English texts, and SetLanguage then
 * rewords some of them in place. Extension and SetExtension translate between an item and the file
 * extension at its start. A rebuild that yields items selects the first, so the extension has to
 * be set after the profile and the language.
 */
#include "components/controls/FileFormatComboBox.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include "components/common/KOBControlHelpers.h"
#include "foundation/platform/CaseMapping.h"
#include "texts/SprConsts.h"

TFileFormatComboBox::TFileFormatComboBox(QWidget* AParent) : QComboBox(AParent) {
  // Typed text stays text: Enter must not add it to the list.
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  TakeWheelOnlyWithFocus(this);
  connect(this, &QComboBox::activated, this, [this](int) {
    if (OnChange) OnChange(this);
  });
  connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) {
    if (OnChange) OnChange(this);
  });
  BuildItems();
}

void TFileFormatComboBox::BuildItems() {
  // Extension cuts an item at its first " - ", so an entry with a description must have the bare
  // extension before that separator.
  static const char* const kImgDef[] = {"JPG - JPEG-Image", "PNG - Portable Network Graphics", "BMP - Bitmap"};
  static const char* const kImgAll[] = {
      "JPG - JPEG-Image", "PNG - Portable Network Graphics", "BMP - Bitmap", "DIP - Bitmap",
      "GIF - Graphics Interchange Format", "TIF - Tagged Image File Format", "TIFF - Tagged Image File Format",
      "ICO - Windows Icon", "ICNS - MacOS Icon", "CUR - Windows Cursor", "PSD - Photoshop Document",
      "PDD - Photoshop Document", "JFIF - JPEG-Image", "JPEG - JPEG-Image", "JPE - JPEG-Image",
      "JIF - JPEG-Image", "MNG - Multiple Image Network Graphics", "JNG - JPEG Network Graphics",
      "PGM - Portable Gray Map", "PPM - Portable Pixel Map", "PAM - Portable Arbitrary Map",
      "PFM - Portable Float Map", "JP2 - JPEG2000", "J2K - JPEG2000", "J2C - JPEG2000", "JPX - JPEG2000",
      "JPC - JPEG2000", "DDS - DirectDraw Surface", "TGA - TrueVision Targa Image"};
  static const char* const kText[] = {"TXT", "LOG", "DAT"};

  const QSignalBlocker blocker(this);
  clear();
  auto fill = [this](const auto& AItems, bool AEditable) {
    // Switching the style first, so that the new list's first item is shown.
    if (isEditable() != AEditable) {
      setEditable(AEditable);
      if (AEditable) {
        setInsertPolicy(QComboBox::NoInsert);
        // Qt deletes the line edit when the box stops being editable and creates a new one later,
        // so the constructor's connection is gone and has to be made again.
        connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) {
          if (OnChange) OnChange(this);
        });
      }
    }
    for (const char* item : AItems) addItem(QString::fromUtf8(item));
  };
  switch (Profile_) {
    case ffpImgDefFromFile:
    case ffpImgDefNew: fill(kImgDef, false); break;
    case ffpImgAllFromFile:
    case ffpImgAllNew:
      fill(kImgAll, false);
      // The list has 29 entries, so the last ones are reached by scrolling. The limit stays set
      // for later profiles, whose shorter lists fit within it.
      setMaxVisibleItems(25);
      break;
    case ffpTextDefFromFile:
    case ffpTextDefNew: fill(kText, true); break;
    default: break;
  }
  if (count() > 0) setCurrentIndex(0);
}

void TFileFormatComboBox::SetProfile(TFileFormatComboBoxProfile AValue) {
  if (AValue == Profile_) return;
  Profile_ = AValue;
  BuildItems();
}

void TFileFormatComboBox::SetProfileIndex(int32_t AValue) {
  // An index outside 0 to 6 is ignored. Unlike SetProfile, a valid one rebuilds the list even for
  // the current profile, which selects the first item again.
  if (AValue < 0 || AValue > 6) return;
  Profile_ = TFileFormatComboBoxProfile(AValue);
  BuildItems();
}

static std::string TrimControls(const std::string& AText) {
  // Cuts control characters and blanks, all bytes below 33, from both ends; text made only of
  // these becomes empty.
  size_t first = 0, last = AText.size();
  while (first < last && static_cast<unsigned char>(AText[first]) < 33) ++first;
  while (last > first && static_cast<unsigned char>(AText[last - 1]) < 33) --last;
  return AText.substr(first, last - first);
}

std::string TFileFormatComboBox::Extension() const {
  const std::string text = currentText().toStdString();
  // "PNG - Portable Network Graphics" gives "PNG". Typed text without the separator is used whole,
  // in the case it was typed.
  const size_t dash = text.find(" - ");
  return TrimControls(dash == std::string::npos ? text : text.substr(0, dash));
}

void TFileFormatComboBox::SetExtension(const std::string& AValue) {
  const std::string wanted = AsciiUpper(AValue);
  const QSignalBlocker blocker(this);
  for (int i = 0; i < count(); ++i) {
    const std::string item = AsciiUpper(itemText(i).toStdString());
    // The added blank makes the extension match as a whole word: "jpe" skips "JPEG - JPEG-Image"
    // and finds "JPE - JPEG-Image". Both sides are upper-cased, so case does not count.
    if (item == wanted || item.rfind(wanted + " ", 0) == 0) {
      setCurrentIndex(i);
      return;
    }
  }
  // An unknown extension goes into the edit unchanged if typing is allowed; a fixed list keeps its
  // selection.
  if (isEditable()) setEditText(QString::fromStdString(AValue));
}

void TFileFormatComboBox::ReplaceInItems(const QString& AOld, const QString& ANew) {
  const QSignalBlocker blocker(this);
  // Rewording must not change the choice, so the index is kept and set again at the end.
  const int index = currentIndex();
  for (int i = 0; i < count(); ++i) {
    QString text = itemText(i);
    if (text.contains(AOld)) setItemText(i, text.replace(AOld, ANew));
  }
  if (isEditable()) {
    QString text = currentText();
    if (text.contains(AOld)) setEditText(text.replace(AOld, ANew));
  }
  setCurrentIndex(index);
}

void TFileFormatComboBox::SetLanguage(int32_t ALanguage) {
  // Starts from the English texts again, because the replacements search for them: after German,
  // "JPEG-Bild" would no longer match "JPEG-Image". Only the description changes, as in "JPG -
  // Imagen JPEG", so Extension still returns "JPG". Other languages keep the English list.
  BuildItems();
  if (ALanguage == kLanguageGerman)
    ReplaceInItems("-Image", "-Bild");
  else if (ALanguage == kLanguageSpanish)
    ReplaceInItems("JPEG-Image", "Imagen JPEG");
  else if (ALanguage == kLanguageFrench)
    ReplaceInItems("JPEG-Image", "Image JPEG");
}
