/*
 * Sorts a font by drawing one letter and counting runs of non-white pixels along two lines through
 * it. Metrics taken first give the image its size. The middle row then yields the stroke thickness
 * and the stem's left edge, and the column just left of that edge shows whether serifs stick out.
 */
#include "components/fonts/KOBFontClassifier.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

void ClassifyFont(const std::string& AFontName, TFontClassification& AInfo) {
  QFont font(QString::fromStdString(AFontName));
  font.setPointSize(50);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);

  // Measured on an image of 96 DPI, where 50 points are 66.7 pixels.
  QImage image(1, 1, QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  const QFontMetrics metrics(font, &image);
  const int h = std::max(1, metrics.height());
  const int w = std::max(1, metrics.horizontalAdvance(QStringLiteral("D")));
  AInfo.FixedPitch = metrics.horizontalAdvance(QStringLiteral("i")) == metrics.horizontalAdvance(QStringLiteral("W")) &&
                     metrics.horizontalAdvance(QStringLiteral("W")) == metrics.horizontalAdvance(QStringLiteral("g"));

  image = QImage(w + 10, h + 10, QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  // The margins outside the white area must read as ink.
  image.fill(QColor(0x80, 0x80, 0x80));
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.fillRect(0, 0, w, h, Qt::white);
    painter.fillRect(5, 5, w, h, Qt::white);  // the text cell, drawn opaque
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(5, 5 + metrics.ascent(), QStringLiteral("D"));
  }
  const QRgb white = qRgb(255, 255, 255);
  // Positions outside the image count as ink, so the loops may run one past the edge and column
  // may be -1.
  auto ink = [&](int AX, int AY) {
    if (AX < 0 || AY < 0 || AX >= image.width() || AY >= image.height()) return true;
    return (image.pixel(AX, AY) & 0xFFFFFF) != (white & 0xFFFFFF);
  };

  int inkPixels = 0, rowRuns = 0, x0 = -1;
  bool inRun = false;
  const int row = h / 2;
  // The right margin adds six positions, w + 5 to w + 10, as one run, so a plain D gives three
  // runs: stem, bowl, margin.
  for (int x = 0; x <= w + 10; ++x) {
    const bool isInk = ink(x, row);
    if (isInk) {
      ++inkPixels;
      if (!inRun) {
        ++rowRuns;
        if (x0 < 0) x0 = x;
      }
    }
    inRun = isInk;
  }
  int columnRuns = 0;
  inRun = false;
  const int column = x0 - 1;
  for (int y = 0; y <= h + 10; ++y) {
    const bool isInk = ink(column, y);
    if (isInk && !inRun) ++columnRuns;
    inRun = isInk;
  }
  AInfo.InkPixels = inkPixels;
  // The bottom margin is one run; a serif D adds its top and bottom serifs and reaches 3, a sans
  // serif one stays at 1.
  AInfo.FontClass = columnRuns < 3 ? 1 : columnRuns == 3 ? 0 : 2;
  if (rowRuns > 3) AInfo.FontClass = 2;
  // Six of the positions are margin, so average means 9 to 20 pixels of stroke.
  AInfo.LineWeight = inkPixels < 15 ? 0 : inkPixels > 26 ? 2 : 1;
}
