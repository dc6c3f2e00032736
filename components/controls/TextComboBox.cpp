/*
 * Converts characters one cannot see to readable placeholder words and back, and moves a whole box
 * to another language. ReplacePlaceholders accepts the words of all languages, while
 * InsertPlaceholders writes those of Language_; TranslateText chains the two to swap one
 * language's words for another's. The public Replace flags switch each kind of character on or off
 * in both directions.
 */
#include "components/controls/TextComboBox.h"

#include <QEvent>
#include <QLineEdit>

#include "components/common/KOBControlHelpers.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/FormatSettings.h"

namespace {

// The words that differ by language. "<tab>" is the same in all of them and is written out where
// it is used.
struct TPlaceholderWords {
  const char* LineBreak;
  const char* Space;
  const char* Empty;
};

// English serves every language without words of its own.
const TPlaceholderWords& WordsOf(TLanguageID ALanguage) {
  // Static, because the function returns references to these objects.
  static const TPlaceholderWords kEnglish{"<linebreak>", "<space>", "<empty>"};
  static const TPlaceholderWords kGerman{"<zeilenumbruch>", "<leerzeichen>", "<leer>"};
  static const TPlaceholderWords kSpanish{"<salto-de-linea>", "<espacio>", "<vacio>"};
  static const TPlaceholderWords kFrench{"<saut-de-ligne>", "<espace>", "<vide>"};
  switch (ALanguage) {
    case 1: return kGerman;
    case 4: return kSpanish;
    case 6: return kFrench;
    default: return kEnglish;
  }
}

constexpr int32_t kReplaceAllIgnoreCase = 3;

std::string ReplaceIgnoreCase(const std::string& AText, const char* AOld, const std::string& ANew) {
  return UTF8StringReplace(AText, AOld, ANew, kReplaceAllIgnoreCase);
}

}  // namespace

TTextComboBox::TTextComboBox(QWidget* AParent) : QComboBox(AParent) {
  setEditable(true);
  // Pressing Enter must not add the typed text to the list.
  setInsertPolicy(NoInsert);
  TakeWheelOnlyWithFocus(this);
  // editTextChanged also reports changes made by code, so SetTextRaw and SetLanguage can fire both
  // callbacks too.
  connect(this, &QComboBox::editTextChanged, this, [this] {
    if (OnSelectionChange) OnSelectionChange(this, TextRaw(), GetTextReplaced());
    if (OnChange) OnChange(this);
  });
}

std::string TTextComboBox::TextRaw() const { return currentText().toStdString(); }

void TTextComboBox::SetTextRaw(const std::string& AText) { setEditText(QString::fromStdString(AText)); }

std::string TTextComboBox::ReplacePlaceholders(const std::string& AText) const {
  std::string result = AText;
  // Every placeholder begins with '<', so a text without one is already finished.
  if (result.find('<') == std::string::npos) return result;
  if (ReplaceLinebreak)
    for (const char* word : {"<linebreak>", "<zeilenumbruch>", "<salto-de-linea>", "<saut-de-ligne>"})
      result = ReplaceIgnoreCase(result, word, "\r\n");
  if (ReplaceSpace)
    for (const char* word : {"<space>", "<leerzeichen>", "<espace>", "<espacio>"})
      result = ReplaceIgnoreCase(result, word, " ");
  // Looks again because the passes above may have used up the last bracket.
  if (result.find('<') != std::string::npos) {
    if (ReplaceTab) result = ReplaceIgnoreCase(result, "<tab>", "\t");
    if (ReplaceEmpty)
      for (const char* word : {"<empty>", "<leer>", "<vacio>", "<vide>"}) result = ReplaceIgnoreCase(result, word, "");
  }
  return result;
}

std::string TTextComboBox::InsertPlaceholders(const std::string& AText) const {
  const TPlaceholderWords& words = WordsOf(Language_);
  std::string result = AText;
  // An empty text is tested first, while it is still empty. None of the words contains a blank,
  // tab or line break, so no later step damages a word inserted earlier: in English "a b" becomes
  // "a<space>b".
  if (ReplaceEmpty && result.empty()) result = words.Empty;
  if (ReplaceSpace) result = ReplaceAll(result, " ", words.Space);
  if (ReplaceLinebreak) result = ReplaceAll(result, "\r\n", words.LineBreak);
  if (ReplaceTab) result = ReplaceAll(result, "\t", "<tab>");
  return result;
}

std::string TTextComboBox::TranslateText(const std::string& AText) const {
  std::string result = AText;
  // Language 1 gets a comma, 0 a point and the others the separator from FormatSettings, so "1.5"
  // becomes "1,5" for 1. The test looks for the character and not for a number, so the flag suits
  // boxes that hold numbers.
  if (ReplaceDecimalSeparatorForLanguage) {
    const std::string separator(1, FormatSettings().DecimalSeparator);
    // Only one of the two characters is handled: a text with "." keeps its commas.
    if (result.find('.') != std::string::npos) {
      if (Language_ == 1)
        result = ReplaceAll(result, ".", ",");
      else if (Language_ != 0)
        result = ReplaceAll(result, ".", separator);
    } else if (result.find(',') != std::string::npos) {
      if (Language_ == 0)
        result = ReplaceAll(result, ",", ".");
      else if (Language_ != 1)
        result = ReplaceAll(result, ",", separator);
    }
  }
  // The round trip changes the language of the words: for language 1 "<space>" first becomes a
  // blank and then "<leerzeichen>". A text without '<' skips it, so its plain blanks stay blanks.
  if (result.find('<') != std::string::npos) result = InsertPlaceholders(ReplacePlaceholders(result));
  return result;
}

void TTextComboBox::SetLanguage(TLanguageID ALanguage) {
  // Stored first, because TranslateText reads it.
  Language_ = ALanguage;
  // The edit text is set last: replacing the current item would overwrite it.
  const std::string text = TranslateText(TextRaw());
  for (int i = 0; i < count(); ++i)
    setItemText(i, QString::fromStdString(TranslateText(itemText(i).toStdString())));
  SetTextRaw(text);
}

void TTextComboBox::changeEvent(QEvent* AEvent) {
  QComboBox::changeEvent(AEvent);
  // lineEdit() is null when the box is not editable.
  if (AEvent->type() == QEvent::LayoutDirectionChange && lineEdit()) lineEdit()->deselect();
}
