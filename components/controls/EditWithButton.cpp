/*
 * Builds edits with a button at their side, each keeping a value in step with the text of its
 * QLineEdit. Typing and the setters both end in the edit's textChanged signal, whose handler
 * updates the value and raises OnChange. The setters for text and font name therefore return early
 * on an equal value. The colour edit also rewrites what was typed, and uses ParseEdits_ and a
 * signal blocker to keep that from feeding back into itself.
 */
#include "components/controls/EditWithButton.h"

#include <QColorDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

#include "components/files/KOBPathBytes.h"
#include "components/fonts/KOBFontSelectDialogSpr.h"

TEditWithButtonBase::TEditWithButtonBase(QWidget* AParent) : QWidget(AParent) {
  // The edit takes the focus, not the frame.
  setFocusPolicy(Qt::NoFocus);
  Edit_ = new QLineEdit(this);
  Button_ = new QToolButton(this);
  Button_->setText(QStringLiteral("..."));
  // Focus given to the control from outside lands in the edit, as the frame itself takes none.
  setFocusProxy(Edit_);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // One pixel between edit and button; the layout mirrors it for right to left.
  layout->setSpacing(1);
  layout->addWidget(Edit_, 1);
  layout->addWidget(Button_);
  // Only the height follows the content.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// ---------------------------------------------------------------------------

TEditWithButton::TEditWithButton(QWidget* AParent) : TEditWithButtonBase(AParent) {
  resize(100, sizeHint().height());
  connect(Edit_, &QLineEdit::textChanged, this, [this](const QString& AText) {
    // A folder's bytes come back as they were set (PathText).
    Value_ = PathBytes(AText);
    Edit_->setToolTip(AText);
    if (OnChange) OnChange(this);
  });
  connect(Button_, &QToolButton::clicked, this, [this] {
    if (OnButtonClick) OnButtonClick(this);
  });
}

void TEditWithButton::SetValue(const std::string& AValue) {
  if (AValue == Value_) return;
  Value_ = AValue;
  const QString text = PathText(AValue);
  Edit_->setToolTip(text);
  // If the shown text differs, this raises textChanged, and the handler sets Value_ from the text
  // and calls OnChange. Setting a value from code thus notifies the owner just as typing does.
  Edit_->setText(text);
}

// ---------------------------------------------------------------------------

TColorEdit::TColorEdit(QWidget* AParent) : TEditWithButtonBase(AParent) {
  Edit_->installEventFilter(this);
  connect(Edit_, &QLineEdit::textChanged, this, [this] { TextChanged(); });
  connect(Button_, &QToolButton::clicked, this, [this] {
    QColorDialog dialog(ColorToQColor(Color_, palette()), this);
    if (dialog.exec() != QDialog::Accepted) return;
    const QColor c = dialog.selectedColor();
    // Packs red into the lowest byte: red 255, green 128 and blue 0 give 0x0080FF, which the edit
    // shows as #FF8000.
    SetColorAsTColor(TColor(c.red()) | TColor(c.green()) << 8 | TColor(c.blue()) << 16);
  });
  // Color_ already holds white; the call is needed to fill in the text and the palette.
  SetColorAsTColor(clWhite);
}

void TColorEdit::SetColorAsTColor(TColor AValue) {
  Color_ = AValue;
  std::string hex;
  ColorToHTML(AValue, hex);
  // setText calls TextChanged at once. With the flag down it only raises OnChange and does not
  // read Color_ back from the text just written. Color_ is already new by then, but the edit's
  // palette is not.
  ParseEdits_ = false;
  Edit_->setText(QString::fromStdString("#" + hex));
  ParseEdits_ = true;
  QPalette p = Edit_->palette();
  p.setColor(QPalette::Base, ColorToQColor(AValue, palette()));
  p.setColor(QPalette::Text, ColorToQColor(ContrastColor(AValue), palette()));
  Edit_->setPalette(p);
}

std::string TColorEdit::ColorAsHexColor() const {
  std::string hex;
  ColorToHTML(Color_, hex);
  return hex;
}

void TColorEdit::SetColorAsHexColor(const std::string& AValue) {
  size_t first = 0, last = AValue.size();
  while (first < last && static_cast<unsigned char>(AValue[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(AValue[last - 1]) <= 32) --last;
  const std::string text = AValue.substr(first, last - first);
  if (IsHTMLColor(text)) SetColorAsTColor(HTMLToColorDef(text, Color_));
}

void TColorEdit::TextChanged() {
  const std::string text = Edit_->text().toStdString();
  if (ParseEdits_) {
    // Rewrites the text in its normal form; the caret goes to the end then.
    const QSignalBlocker blocker(Edit_);
    // An unfinished text such as "#FF80" is no colour, so it stays as typed and Color_ keeps its
    // last value. With a full one, SetColorAsTColor rewrites the text while the blocker holds back
    // a second textChanged.
    SetColorAsHexColor(text);
  }
  // Reads the edit again because the text may just have been rewritten. A typed or pasted colour
  // is reported once, here, after Color_ has changed.
  if (OnChange && IsHTMLColor(Edit_->text().toStdString())) OnChange(this);
}

// Returning true swallows the key before the edit sees it. One unfit character rejects the whole
// key text; "#" and the blank are refused too. Pasted text does not pass this filter and is
// checked in TextChanged.
bool TColorEdit::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == Edit_ && AEvent->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(AEvent);
    const QString text = key->text();
    // Only typed characters are filtered; Ctrl passes every key so that the
    // clipboard shortcuts work.
    if (!(key->modifiers() & Qt::ControlModifier) && !text.isEmpty() && text[0].isPrint()) {
      for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return true;
    }
  }
  return TEditWithButtonBase::eventFilter(AWatched, AEvent);
}

// ---------------------------------------------------------------------------

TFontNameEditSpr::TFontNameEditSpr(QWidget* AParent) : TEditWithButtonBase(AParent) {
  resize(100, sizeHint().height());
  connect(Edit_, &QLineEdit::textChanged, this, [this](const QString& AText) {
    FontName_ = AText.toStdString();
    Edit_->setToolTip(AText);
    if (OnChange) OnChange(this);
  });
  connect(Button_, &QToolButton::clicked, this, [this] {
    TFontSelectDialogSpr dialog(true);
    // InitialFont carries the name both ways: the current font goes in, and the chosen one is read
    // back after Execute succeeds.
    dialog.InitialFont = FontName_;
    dialog.BiDiMode = layoutDirection();
    if (dialog.Execute()) SetFontName(dialog.InitialFont);
  });
}

void TFontNameEditSpr::SetFontName(const std::string& AValue) {
  // An equal name stops here, so OnChange is not raised for it.
  if (AValue == FontName_) return;
  FontName_ = AValue;
  const QString text = QString::fromStdString(AValue);
  Edit_->setToolTip(text);
  Edit_->setText(text);
}
