/*
 * Derives a push button's size from its caption, font and padding. A change of any of these ends
 * in SizeChanged, which informs the layout and, with auto-size on, resizes the button. sizeHint
 * holds the one formula for all of this.
 */
#include "components/controls/PaddingButton.h"

#include <QEvent>
#include <QFontMetrics>

namespace {

// The caption as shown: a single '&' marks the mnemonic and takes no room,
// "&&" shows one '&'.
QString ShownCaption(const QString& ACaption) {
  QString shown;
  shown.reserve(ACaption.size());
  for (qsizetype i = 0; i < ACaption.size(); ++i) {
    // Steps over the '&' so that the character after it is copied unseen: "&Save" gives "Save" and
    // "A && B" gives "A & B". A '&' at the very end is dropped.
    if (ACaption[i] == QLatin1Char('&') && i + 1 < ACaption.size()) ++i;
    else if (ACaption[i] == QLatin1Char('&')) continue;
    shown += ACaption[i];
  }
  return shown;
}

}  // namespace

TPaddingButton::TPaddingButton(QWidget* AParent) : TPaddingButton(QString(), AParent) {}

TPaddingButton::TPaddingButton(const QString& ACaption, QWidget* AParent)
    : QPushButton(ACaption, AParent) {
  // AutoSize_ starts as false, so this call passes the equality test and sets the policy and first
  // size.
  SetAutoSize(true);
}

void TPaddingButton::SetPaddingHorizontal(int AValue) {
  if (AValue == PaddingHorizontal_) return;
  PaddingHorizontal_ = AValue;
  SizeChanged();
}

void TPaddingButton::SetPaddingVertical(int AValue) {
  if (AValue == PaddingVertical_) return;
  PaddingVertical_ = AValue;
  SizeChanged();
}

void TPaddingButton::SetAutoSize(bool AValue) {
  if (AValue == AutoSize_) return;
  AutoSize_ = AValue;
  setSizePolicy(AValue ? QSizePolicy::Fixed : QSizePolicy::Minimum, QSizePolicy::Fixed);
  SizeChanged();
}

// QPushButton::setText is not virtual: call this one through a TPaddingButton, or the resize is
// skipped.
void TPaddingButton::setText(const QString& ACaption) {
  QPushButton::setText(ACaption);
  SizeChanged();
}

void TPaddingButton::SizeChanged() {
  updateGeometry();
  if (AutoSize_) resize(sizeHint());
}

QSize TPaddingButton::sizeHint() const {
  const QFontMetrics metrics(font());
  // A caption 40 wide and 16 high with the default padding gives 64 by 22.
  return QSize(metrics.horizontalAdvance(ShownCaption(text())) + 2 * PaddingHorizontal_,
               metrics.height() + 2 * PaddingVertical_);
}

QSize TPaddingButton::minimumSizeHint() const { return sizeHint(); }

void TPaddingButton::changeEvent(QEvent* AEvent) {
  QPushButton::changeEvent(AEvent);
  if (AEvent->type() == QEvent::FontChange) SizeChanged();
}
