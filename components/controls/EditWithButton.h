// Edits with a "..." button beside them: TEditWithButton (a text whose button
// only raises OnButtonClick; the text is bytes, shown as PathText of
// KOBPathBytes.h, so a folder name that is not UTF-8 comes back as it was
// set, also after typing around it), TColorEdit (a colour shown as "#RRGGBB" with
// the colour dialog behind the button) and TFontNameEditSpr (a font name with
// the font selection dialog behind the button).
//
// The control holds a QLineEdit and a QToolButton; the button sits at the
// trailing edge (left for right to left). Colours are TColor, red in the
// lowest byte. Owned by their Qt parent; interface thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "components/common/KOBGraphicFuncs.h"

class QLineEdit;
class QToolButton;

// The common frame: an edit filling the control and the button.
class TEditWithButtonBase : public QWidget {
 public:
  explicit TEditWithButtonBase(QWidget* AParent);
  QLineEdit* Edit() const { return Edit_; }
  QToolButton* Button() const { return Button_; }

 protected:
  QLineEdit* Edit_;
  QToolButton* Button_;
};

class TEditWithButton : public TEditWithButtonBase {
 public:
  explicit TEditWithButton(QWidget* AParent = nullptr);
  const std::string& Value() const { return Value_; }
  // A different text is shown in the edit and as its tooltip.
  void SetValue(const std::string& AValue);

  // The text changed (typed or set).
  std::function<void(TEditWithButton*)> OnChange;
  std::function<void(TEditWithButton*)> OnButtonClick;

 private:
  std::string Value_;
};

class TColorEdit : public TEditWithButtonBase {
 public:
  explicit TColorEdit(QWidget* AParent = nullptr);
  TColor ColorAsTColor() const { return Color_; }
  // Always rewrites the edit and its colours, also for an equal colour.
  void SetColorAsTColor(TColor AValue);
  // Six upper-case hex digits, red first, no "#".
  std::string ColorAsHexColor() const;
  // Trimmed; a text that is no colour (six hex digits once "#" is removed)
  // changes nothing.
  void SetColorAsHexColor(const std::string& AValue);

  // The edit's text changed and is a colour text.
  std::function<void(TColorEdit*)> OnChange;

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  void TextChanged();
  TColor Color_ = clWhite;
  bool ParseEdits_ = true;
};

class TFontNameEditSpr : public TEditWithButtonBase {
 public:
  explicit TFontNameEditSpr(QWidget* AParent = nullptr);
  const std::string& FontName() const { return FontName_; }
  // A different name is shown in the edit and as its tooltip.
  void SetFontName(const std::string& AValue);

  std::function<void(TFontNameEditSpr*)> OnChange;

 private:
  std::string FontName_;
};
