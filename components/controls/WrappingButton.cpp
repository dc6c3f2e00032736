/*
 * Draws a check box or radio button whose caption breaks into lines beside the box, and derives
 * the button's height from those lines. Caption, font, style, wrap and width changes lead to
 * PreferredSizeChanged, which tells a surrounding layout or resizes the button itself. Measuring
 * and painting both take their lines from CaptionLines, so the reserved height matches what is
 * drawn. With wrapping off or an empty caption, size hints and painting fall back to the Qt base
 * class.
 */
#include "components/controls/WrappingButton.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <type_traits>

#include "components/common/KOBGraphicFuncs.h"

namespace {

// Every CR and LF becomes a blank, then every pair of blanks one blank.
std::string WithoutLineBreaks(std::string ACaption) {
  // A caption without line breaks is returned untouched, double blanks included. Otherwise
  // "a\r\nb" becomes "a  b" and then "a b".
  if (ACaption.find_first_of("\r\n") == std::string::npos) return ACaption;
  return ReplaceAll(ReplaceAll(ReplaceAll(ACaption, "\r", " "), "\n", " "), "  ", " ");
}

// Room the box glyph takes beside the caption.
int BoxRoom(const QFontMetrics& AMetrics) { return AMetrics.horizontalAdvance(QStringLiteral("ww")); }

}  // namespace

template <class TButton>
TWrappingButton<TButton>::TWrappingButton(const QString& ACaption, QWidget* AParent)
    : TButton(AParent) {
  // The base is built without the caption, so that the text passes through this class's setText
  // and is normalized and measured.
  UpdateSizePolicy();
  setText(ACaption);
}

template <class TButton>
void TWrappingButton<TButton>::UpdateSizePolicy() {
  // A wrapping caption may be narrower than its one-line width.
  QSizePolicy policy = this->sizePolicy();
  // Preferred lets a layout shrink the button below its size hint, down to minimumSizeHint;
  // Minimum would hold it at the one-line width.
  policy.setHorizontalPolicy(WordWrap_ ? QSizePolicy::Preferred : QSizePolicy::Minimum);
  this->setSizePolicy(policy);
}

template <class TButton>
void TWrappingButton<TButton>::SetWordWrap(bool AValue) {
  if (AValue == WordWrap_) return;
  WordWrap_ = AValue;
  UpdateSizePolicy();
  // Runs after WordWrap_ is set, because it does nothing while wrapping is off. Switching wrapping
  // off again does not bring removed line breaks back.
  NormalizeCaption();
  this->update();
  PreferredSizeChanged();
}

template <class TButton>
void TWrappingButton<TButton>::SetAutoSize(bool AValue) {
  if (AValue == AutoSize_) return;
  AutoSize_ = AValue;
  PreferredSizeChanged();
}

template <class TButton>
void TWrappingButton<TButton>::setText(const QString& ACaption) {
  TButton::setText(ACaption);
  NormalizeCaption();
  PreferredSizeChanged();
}

template <class TButton>
bool TWrappingButton<TButton>::Wraps() const {
  return WordWrap_ && !this->text().isEmpty();
}

template <class TButton>
TStrArray TWrappingButton<TButton>::CaptionLines(int AWidth) const {
  const QFontMetrics metrics(this->font());
  const std::string caption = WithoutLineBreaks(this->text().toStdString());
  const int room = AWidth - BoxRoom(metrics);
  TStrArray lines;
  // With a width of 200 and "ww" 20 wide, the room is 180: a caption of 179 stays on one line, one
  // of 180 is wrapped. PreferredHeight applies the same limit, and the two must stay in step.
  if (metrics.horizontalAdvance(QString::fromStdString(caption)) >= room)
    WrapTextToWidth(caption, room, metrics, lines);
  else
    lines.push_back(caption);
  return lines;
}

template <class TButton>
int TWrappingButton<TButton>::PreferredHeight(int AWidth) const {
  // The base's hint is named explicitly, since this class's sizeHint calls back into this method.
  // A one-line caption keeps that height; three lines of 16 pixels give 48.
  const int inherited = TButton::sizeHint().height();
  if (!Wraps()) return inherited;
  const QFontMetrics metrics(this->font());
  const std::string caption = WithoutLineBreaks(this->text().toStdString());
  if (metrics.horizontalAdvance(QString::fromStdString(caption)) < AWidth - BoxRoom(metrics))
    return inherited;
  return int(CaptionLines(AWidth).size()) * metrics.height();
}

template <class TButton>
bool TWrappingButton<TButton>::hasHeightForWidth() const {
  return Wraps();
}

template <class TButton>
int TWrappingButton<TButton>::heightForWidth(int AWidth) const {
  return PreferredHeight(AWidth);
}

template <class TButton>
QSize TWrappingButton<TButton>::sizeHint() const {
  const QSize inherited = TButton::sizeHint();
  if (!Wraps()) return inherited;
  // The height belongs to the current width, so the hint goes stale with each width change until
  // updateGeometry is called.
  return QSize(inherited.width(), PreferredHeight(this->width()));
}

template <class TButton>
QSize TWrappingButton<TButton>::minimumSizeHint() const {
  const QSize inherited = TButton::minimumSizeHint();
  if (!Wraps()) return inherited;
  const QFontMetrics metrics(this->font());
  TStrArray words;
  Explode(words, " ", WithoutLineBreaks(this->text().toStdString()));
  int widest = 0;
  for (const std::string& word : words)
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(word)));
  // The base's width stays the upper bound: box 20 and longest word 50 give 70, unless the base
  // needs less.
  return QSize(std::min(inherited.width(), BoxRoom(metrics) + widest), inherited.height());
}

template <class TButton>
void TWrappingButton<TButton>::NormalizeCaption() {
  if (!WordWrap_) return;
  const std::string caption = this->text().toStdString();
  const std::string normalized = WithoutLineBreaks(caption);
  // Calls the base's setText, because this class's own would call NormalizeCaption again and start
  // a resize, even from within painting.
  if (normalized != caption) TButton::setText(QString::fromStdString(normalized));
}

template <class TButton>
bool TWrappingButton<TButton>::InLayout() const {
  const QWidget* parent = this->parentWidget();
  return parent && parent->layout() && parent->layout()->indexOf(const_cast<TWrappingButton*>(this)) >= 0;
}

template <class TButton>
void TWrappingButton<TButton>::PreferredSizeChanged() {
  this->updateGeometry();
  // Inside a layout the updateGeometry call is enough, since the layout assigns the size and would
  // compete with a resize made here.
  if (!AutoSize_ || !Wraps() || InLayout()) return;
  const int height = PreferredHeight(this->width());
  if (height != this->height()) this->resize(this->width(), height);
}

template <class TButton>
void TWrappingButton<TButton>::resizeEvent(QResizeEvent* AEvent) {
  TButton::resizeEvent(AEvent);
  NormalizeCaption();
  if (AEvent->size() != LastSize_) {
    // Stored before PreferredSizeChanged, whose resize can re-enter this handler. That nested call
    // changes only the height, so it takes the else branch and the recursion ends.
    LastSize_ = AEvent->size();
    if (AEvent->size().width() != AEvent->oldSize().width()) PreferredSizeChanged();
    else this->updateGeometry();
  }
}

template <class TButton>
void TWrappingButton<TButton>::changeEvent(QEvent* AEvent) {
  TButton::changeEvent(AEvent);
  // Both changes can alter text widths or the base's hint, and with them the line breaks and the
  // height.
  if (AEvent->type() == QEvent::FontChange || AEvent->type() == QEvent::StyleChange) PreferredSizeChanged();
}

template <class TButton>
void TWrappingButton<TButton>::paintEvent(QPaintEvent* AEvent) {
  // Catches a caption set through a base class pointer, which reaches this class only when it is
  // resized or painted.
  NormalizeCaption();
  if (!Wraps()) {
    TButton::paintEvent(AEvent);
    return;
  }
  constexpr bool kRadio = std::is_base_of_v<QRadioButton, TButton>;
  QStylePainter painter(this);
  QStyleOptionButton option;
  this->initStyleOption(&option);

  // A copy, so that option keeps the full button rectangle and palette while the indicator gets
  // its own rectangle.
  QStyleOptionButton indicator = option;
  indicator.rect = this->style()->subElementRect(
      kRadio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, this);
  painter.drawPrimitive(kRadio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                        indicator);

  // The caption's lines, vertically centred in the room beside the box.
  const QFontMetrics metrics(this->font());
  const int room = this->width() - BoxRoom(metrics);
  const TStrArray lines = CaptionLines(this->width());
  const int lineHeight = metrics.height();
  // Three lines of 16 in a height of 60 start at 6. When the lines are taller than the button, top
  // is negative and both ends are cut off.
  const int top = (this->height() - int(lines.size()) * lineHeight) / 2;
  // Mirrors the area for right to left: with width 200 and box room 20, the text starts at x 0
  // instead of 20.
  const QRect textArea = QStyle::visualRect(this->layoutDirection(), this->rect(),
                                            QRect(BoxRoom(metrics), top, room, int(lines.size()) * lineHeight));
  // The painter mirrors a relative alignment for right to left once more; the
  // lines stand beside the box, so the side is given as it is meant.
  const int alignment = (this->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                        Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextShowMnemonic;
  for (size_t i = 0; i < lines.size(); ++i) {
    const QRect lineRect(textArea.x(), textArea.y() + int(i) * lineHeight, textArea.width(), lineHeight);
    this->style()->drawItemText(&painter, lineRect, alignment, option.palette, this->isEnabled(),
                                QString::fromStdString(lines[i]), QPalette::WindowText);
  }
  if (this->hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = textArea;
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

// The template bodies are visible only here, so a further button type needs an instantiation here,
// and the header's matching extern line, to link.
template class TWrappingButton<QCheckBox>;
template class TWrappingButton<QRadioButton>;
