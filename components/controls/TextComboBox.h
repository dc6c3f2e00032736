// TTextComboBox: an editable combo box for short texts that may hold
// characters one cannot see (a blank, a tab, a line break, nothing). Such
// characters are shown as placeholders in angle brackets in the words of the
// interface language ("<space>", "<leerzeichen>" …); TextRaw is the text as
// shown, GetTextReplaced the text with every placeholder of any language
// turned back into its characters. SetLanguage can also adapt the decimal
// separator of numbers. Interface thread only.
#pragma once

#include <QComboBox>
#include <functional>
#include <string>

#include "texts/SprConsts.h"

class TTextComboBox : public QComboBox {
 public:
  explicit TTextComboBox(QWidget* AParent = nullptr);

  bool ReplaceSpace = true;
  bool ReplaceTab = true;
  bool ReplaceLinebreak = true;
  bool ReplaceEmpty = true;
  bool ReplaceDecimalSeparatorForLanguage = false;

  // The edit field's text exactly as shown, placeholders included.
  std::string TextRaw() const;
  void SetTextRaw(const std::string& AText);
  std::string GetTextReplaced() const { return ReplacePlaceholders(TextRaw()); }
  TLanguageID Language() const { return Language_; }
  // Stores the language and brings the edit text and every item to it.
  void SetLanguage(TLanguageID ALanguage);

  // Placeholders of all four languages (any case) into their characters.
  std::string ReplacePlaceholders(const std::string& AText) const;
  // Characters into the placeholders of the current language.
  std::string InsertPlaceholders(const std::string& AText) const;
  // One text brought to the current language (decimal separator, words).
  std::string TranslateText(const std::string& AText) const;

  // Called with TextRaw and GetTextReplaced on every text change, before
  // OnChange.
  std::function<void(TTextComboBox* ASender, const std::string& ATextRaw, const std::string& ATextReplaced)>
      OnSelectionChange;
  std::function<void(TTextComboBox* ASender)> OnChange;

 protected:
  void changeEvent(QEvent* AEvent) override;

 private:
  TLanguageID Language_ = 0;
};
