/*
 * Fits up to three captions into one line and draws them. Layout does the computing for a given
 * width: it swaps the sides for right to left, drops captions that have to give way, shortens the
 * side captions and sets the x positions. It works on copies, so the stored captions stay whole
 * and reappear in full when the widget grows. paintEvent just draws the result.
 */
#include "components/labels/MultiLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "components/common/KOBGraphicFuncs.h"
#include "components/common/KOBPathShortening.h"

namespace {

int Width(const QFontMetrics& AFm, const std::string& AText) {
  return AFm.horizontalAdvance(QString::fromStdString(AText));
}

// Bytes up to 32 count as blank, and so does an empty text. The cast keeps UTF-8 bytes above 127,
// negative where char is signed, from passing as blanks.
bool IsBlank(const std::string& AText) {
  for (char c : AText)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}

std::string Shorten(const std::string& AText, TMultiLabelWordWrapType AMode, int ARoom, const QFontMetrics& AFm) {
  if (AMode != mwtDotsRight && AMode != mwtMinimizeFileName) return AText;
  // This also catches a negative room, which Layout passes when the other captions take up the
  // width.
  if (ARoom <= 10) return "...";
  if (AMode == mwtDotsRight) {
    if (Width(AFm, AText) <= ARoom) return AText;
    std::string result;
    ShortenTextToWidth(AText, ARoom, AFm, "...", result);
    return result;
  }
  std::string result = ShortenPathToWidth(AText, ARoom, AFm);
  // A path that is still too wide after shortening is cut a second time, in its middle.
  if (Width(AFm, result) > ARoom) {
    std::string cut;
    ShortenTextToWidthMiddle(result, ARoom, AFm, "...", cut);
    result = cut;
  }
  return result;
}

}  // namespace

TMultiLabel::TMultiLabel(QWidget* AParent) : QWidget(AParent) {
  resize(200, 25);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TMultiLabel::SetCaptionLeft(const std::string& AValue) {
  if (AValue == CaptionLeft_) return;
  CaptionLeft_ = AValue;
  update();
}

void TMultiLabel::SetCaptionCenter(const std::string& AValue) {
  if (AValue == CaptionCenter_) return;
  CaptionCenter_ = AValue;
  update();
}

void TMultiLabel::SetCaptionRight(const std::string& AValue) {
  if (AValue == CaptionRight_) return;
  CaptionRight_ = AValue;
  update();
}

void TMultiLabel::SetWordWrapLeft(TMultiLabelWordWrapType AValue) {
  if (AValue == WordWrapLeft_) return;
  WordWrapLeft_ = AValue;
  update();
}

void TMultiLabel::SetWordWrapRight(TMultiLabelWordWrapType AValue) {
  if (AValue == WordWrapRight_) return;
  WordWrapRight_ = AValue;
  update();
}

TMultiLabel::TLayout TMultiLabel::Layout(int AWidth) const {
  const QFontMetrics fm(font());
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  TLayout l;
  l.Left = rightToLeft ? CaptionRight_ : CaptionLeft_;
  l.Right = rightToLeft ? CaptionLeft_ : CaptionRight_;
  l.Center = CaptionCenter_;
  // The modes change sides together with the captions, so each caption keeps its own.
  TMultiLabelWordWrapType leftMode = rightToLeft ? WordWrapRight_ : WordWrapLeft_;
  TMultiLabelWordWrapType rightMode = rightToLeft ? WordWrapLeft_ : WordWrapRight_;
  if (leftMode == mwtDotsRightAndHideOthers) {
    // At width 200, a left text of 120 and a right one of 75 give 130 > 125: the right and centre
    // captions go. The mode then becomes mwtDotsRight, because Shorten returns the text uncut for
    // the hiding mode.
    if (Width(fm, l.Left) + 10 > AWidth - Width(fm, l.Right)) l.Right.clear(), l.Center.clear();
    leftMode = mwtDotsRight;
  }
  if (rightMode == mwtDotsRightAndHideOthers) {
    if (Width(fm, l.Right) + 10 > AWidth - Width(fm, l.Left)) l.Left.clear(), l.Center.clear();
    rightMode = mwtDotsRight;
  }
  // With a centre caption a side may reach to 10 pixels before it: width 200 and a centre of 40
  // leave 100 - 20 - 10 = 70. Without one it gets what the other side leaves, so another side of
  // 60 leaves 130.
  auto room = [&](const std::string& AOther) {
    return IsBlank(l.Center) ? AWidth - Width(fm, AOther) - 10 : AWidth / 2 - Width(fm, l.Center) / 2 - 10;
  };
  // The order matters: the left caption is measured against the full right one, the right caption
  // then against the left as already shortened.
  if (!l.Left.empty()) l.Left = Shorten(l.Left, leftMode, room(l.Right), fm);
  if (!l.Right.empty()) {
    l.Right = Shorten(l.Right, rightMode, room(l.Left), fm);
    l.RightX = AWidth - Width(fm, l.Right);
  }
  // The centre caption is centred on the whole width and is not shortened.
  if (!l.Center.empty()) l.CenterX = (AWidth - Width(fm, l.Center)) / 2;
  return l;
}

QSize TMultiLabel::sizeHint() const { return QSize(0, QFontMetrics(font()).size(0, QStringLiteral("Wg")).height()); }

QSize TMultiLabel::minimumSizeHint() const { return sizeHint(); }

void TMultiLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const TLayout l = Layout(width());
  const int y = QFontMetrics(font()).ascent();
  if (!l.Left.empty()) painter.drawText(l.LeftX, y, QString::fromStdString(l.Left));
  if (!l.Right.empty()) painter.drawText(l.RightX, y, QString::fromStdString(l.Right));
  if (!l.Center.empty()) painter.drawText(l.CenterX, y, QString::fromStdString(l.Center));
}

void TMultiLabel::changeEvent(QEvent* AEvent) {
  QWidget::changeEvent(AEvent);
  if (AEvent->type() == QEvent::LayoutDirectionChange || AEvent->type() == QEvent::FontChange) update();
}
