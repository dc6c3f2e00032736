#include "shell/KOBAppIcon.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The splash screen's gradient, top to bottom, and the tints on the sheet.
const QColor kTileTop(0x1F, 0x4E, 0x79);
const QColor kTileBottom(0x5B, 0x9B, 0xD5);
const QColor kFoldTint(0xC6, 0xDA, 0xEE);
const QColor kTextLine(0x3C, 0x74, 0xA6);
const QColor kShadow(0, 0, 0, 50);

constexpr int kMaxSize = 1024;

// The sizes set in whole pixels by hand; every other size scales the figure.
bool IsPixelSize(int ASize) { return ASize == 16 || ASize == 24 || ASize == 32 || ASize == 48; }

// The figure at one size, in pixels.
struct TIconLayout {
  QRectF Tile;
  qreal TileRadius = 0;
  QRectF Sheet;
  qreal Fold = 0;
  qreal ShadowOffset = 0;  // 0: no shadow
  // Text lines: left edge, top of the first, distance, thickness, lengths.
  qreal LineLeft = 0, LineTop = 0, LineStep = 0, LineThickness = 0;
  std::vector<qreal> LineLengths;
  QPointF BadgeCentre;
  qreal BadgeRadius = 0, BadgeRing = 0;
  // The two arrows: left end, length, the upper and the lower shaft (its
  // centre; with PixelArrows its first row), shaft thickness, how far the
  // head stands out on each side of the shaft, head length.
  qreal ArrowLeft = 0, ArrowLength = 0, ArrowUpper = 0, ArrowLower = 0;
  qreal ArrowThickness = 0, HeadOverhang = 0, HeadLength = 0;
  // Small sizes: the arrows are set pixel by pixel, the head's sides at 45°.
  bool PixelArrows = false;
  // The smallest sizes: no badge; the arrows stand on the sheet in the
  // dark blue, as large as it allows.
  bool ArrowsOnSheet = false;
};

// The figure on a 256 grid, scaled; edges of the tile, the sheet and the
// text lines fall on whole pixels so that they stay sharp.
TIconLayout ScaledLayout(int ASize) {
  const qreal k = ASize / 256.0;
  const auto px = [k](qreal v) { return std::round(v * k); };
  TIconLayout l;
  l.Tile = QRectF(QPointF(px(10), px(10)), QPointF(px(246), px(246)));
  l.TileRadius = 44 * k;
  l.Sheet = QRectF(QPointF(px(50), px(34)), QPointF(px(170), px(222)));
  l.Fold = px(38);
  l.ShadowOffset = px(6);
  l.LineLeft = px(70);
  l.LineTop = px(88);
  l.LineStep = px(24);
  l.LineThickness = std::max<qreal>(1, px(12));
  for (const qreal len : {70, 92, 56, 84, 40}) l.LineLengths.push_back(px(len));
  l.BadgeCentre = QPointF(182 * k, 182 * k);
  l.BadgeRadius = 58 * k;
  l.BadgeRing = 9 * k;
  l.ArrowLeft = (182 - 30) * k;
  l.ArrowLength = 60 * k;
  l.ArrowUpper = (182 - 14) * k;
  l.ArrowLower = (182 + 14) * k;
  l.ArrowThickness = 10 * k;
  l.HeadOverhang = 9 * k;
  l.HeadLength = 18 * k;
  return l;
}

// 16 to 48 pixels: the figure in whole pixels, the arrows with a clear
// margin inside the badge; at 16 and 24 there is no room for a badge.
TIconLayout PixelLayout(int ASize) {
  TIconLayout l;
  l.PixelArrows = true;
  if (ASize == 16) {
    l.Tile = QRectF(0, 0, 16, 16);
    l.TileRadius = 3;
    l.Sheet = QRectF(2, 1, 12, 14);
    l.Fold = 4;
    l.ArrowsOnSheet = true;
    l.ArrowLeft = 4, l.ArrowLength = 8, l.ArrowUpper = 5, l.ArrowLower = 10;
    l.ArrowThickness = 2, l.HeadOverhang = 2;
  } else if (ASize == 24) {
    l.Tile = QRectF(1, 1, 22, 22);
    l.TileRadius = 4;
    l.Sheet = QRectF(4, 2, 16, 20);
    l.Fold = 5;
    l.LineLeft = 6, l.LineTop = 5, l.LineStep = 2, l.LineThickness = 1;
    l.LineLengths = {7, 8};
    l.ArrowsOnSheet = true;
    l.ArrowLeft = 7, l.ArrowLength = 10, l.ArrowUpper = 11, l.ArrowLower = 17;
    l.ArrowThickness = 2, l.HeadOverhang = 2;
  } else if (ASize == 32) {
    l.Tile = QRectF(1, 1, 30, 30);
    l.TileRadius = 5.5;
    l.Sheet = QRectF(5, 3, 15, 25);
    l.Fold = 5;
    l.LineLeft = 7, l.LineTop = 9, l.LineStep = 3, l.LineThickness = 2;
    l.LineLengths = {8, 10, 6, 5, 4, 4};
    l.BadgeCentre = QPointF(22, 22), l.BadgeRadius = 9, l.BadgeRing = 1;
    l.ArrowLeft = 17, l.ArrowLength = 10, l.ArrowUpper = 18, l.ArrowLower = 24;
    l.ArrowThickness = 2, l.HeadOverhang = 2;
  } else {
    // 48, the progress window's size: the scaled figure with its badge and
    // arrows set in whole pixels.
    l = ScaledLayout(ASize);
    l.PixelArrows = true;
    l.BadgeCentre = QPointF(34, 34), l.BadgeRadius = 11, l.BadgeRing = 2;
    l.ArrowLeft = 28, l.ArrowLength = 12, l.ArrowUpper = 30, l.ArrowLower = 36;
    l.ArrowThickness = 2, l.HeadOverhang = 3;
  }
  return l;
}

// An arrow along y = ACentre over the layout's arrow span, pointing right
// or left, as one filled outline.
QPainterPath ArrowPath(const TIconLayout& l, qreal ACentre, bool ARight) {
  const qreal t = l.ArrowThickness / 2, h = l.HeadOverhang + t;
  const qreal tip = ARight ? l.ArrowLeft + l.ArrowLength : l.ArrowLeft;
  const qreal tail = ARight ? l.ArrowLeft : l.ArrowLeft + l.ArrowLength;
  const qreal base = ARight ? tip - l.HeadLength : tip + l.HeadLength;
  QPainterPath p;
  p.moveTo(tail, ACentre - t);
  p.lineTo(base, ACentre - t);
  p.lineTo(base, ACentre - h);
  p.lineTo(tip, ACentre);
  p.lineTo(base, ACentre + h);
  p.lineTo(base, ACentre + t);
  p.lineTo(tail, ACentre + t);
  p.closeSubpath();
  return p;
}

// The same arrow in whole pixels, its head an open chevron: AShaftTop is
// the shaft's first row; each arm steps one column back and one row out
// per pixel, as thick as the shaft.
void PixelArrow(QPainter& APainter, const TIconLayout& l, int AShaftTop, bool ARight, const QColor& AColor) {
  const int left = int(l.ArrowLeft), length = int(l.ArrowLength);
  const int thickness = int(l.ArrowThickness), overhang = int(l.HeadOverhang);
  APainter.fillRect(QRect(left, AShaftTop, length, thickness), AColor);
  const int tip = ARight ? left + length - 1 : left, back = ARight ? -1 : 1;
  for (int j = 1; j <= overhang; ++j) {
    APainter.fillRect(QRect(tip + back * j, AShaftTop - j, 1, thickness), AColor);
    APainter.fillRect(QRect(tip + back * j, AShaftTop + j, 1, thickness), AColor);
  }
}

void DrawLayout(QPainter& APainter, const TIconLayout& l) {
  APainter.setRenderHint(QPainter::Antialiasing);
  APainter.setPen(Qt::NoPen);

  QLinearGradient tileFill(l.Tile.topLeft(), l.Tile.bottomLeft());
  tileFill.setColorAt(0, kTileTop);
  tileFill.setColorAt(1, kTileBottom);
  APainter.setBrush(tileFill);
  APainter.drawRoundedRect(l.Tile, l.TileRadius, l.TileRadius);

  // The sheet with its top right corner folded over.
  const QRectF& s = l.Sheet;
  QPainterPath sheet;
  sheet.moveTo(s.topLeft());
  sheet.lineTo(s.right() - l.Fold, s.top());
  sheet.lineTo(s.right(), s.top() + l.Fold);
  sheet.lineTo(s.bottomRight());
  sheet.lineTo(s.bottomLeft());
  sheet.closeSubpath();
  if (l.ShadowOffset > 0) {
    APainter.setBrush(kShadow);
    APainter.drawPath(sheet.translated(l.ShadowOffset, l.ShadowOffset));
  }
  APainter.setBrush(Qt::white);
  APainter.drawPath(sheet);
  QPainterPath fold;
  fold.moveTo(s.right() - l.Fold, s.top());
  fold.lineTo(s.right() - l.Fold, s.top() + l.Fold);
  fold.lineTo(s.right(), s.top() + l.Fold);
  fold.closeSubpath();
  APainter.setBrush(kFoldTint);
  APainter.drawPath(fold);

  for (size_t i = 0; i < l.LineLengths.size(); ++i)
    APainter.fillRect(QRectF(l.LineLeft, l.LineTop + qreal(i) * l.LineStep, l.LineLengths[i], l.LineThickness),
                      kTextLine);

  // The badge: a white ring around the splash's dark blue, the arrows white.
  if (!l.ArrowsOnSheet) {
    APainter.setBrush(Qt::white);
    APainter.drawEllipse(l.BadgeCentre, l.BadgeRadius, l.BadgeRadius);
    APainter.setBrush(kTileTop);
    APainter.drawEllipse(l.BadgeCentre, l.BadgeRadius - l.BadgeRing, l.BadgeRadius - l.BadgeRing);
  }
  const QColor arrows = l.ArrowsOnSheet ? kTileTop : Qt::white;
  if (l.PixelArrows) {
    APainter.setRenderHint(QPainter::Antialiasing, false);
    PixelArrow(APainter, l, int(l.ArrowUpper), true, arrows);
    PixelArrow(APainter, l, int(l.ArrowLower), false, arrows);
  } else {
    APainter.setBrush(arrows);
    APainter.drawPath(ArrowPath(l, l.ArrowUpper, true));
    APainter.drawPath(ArrowPath(l, l.ArrowLower, false));
  }
}

}  // namespace

QImage DrawAppIcon(int ASize) {
  if (ASize < 1 || ASize > kMaxSize) return {};
  QImage image(ASize, ASize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  DrawLayout(painter, IsPixelSize(ASize) ? PixelLayout(ASize) : ScaledLayout(ASize));
  return image;
}

const QIcon& AppIcon() {
  // Never destroyed: its pixmaps must not outlive the application object.
  static const QIcon* icon = [] {
    auto* i = new QIcon;
    for (const int size : kAppIconSizes) i->addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
    return i;
  }();
  return *icon;
}

void InstallAppIcon() { QGuiApplication::setWindowIcon(AppIcon()); }
