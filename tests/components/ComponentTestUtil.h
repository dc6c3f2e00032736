// Shared by the widget tests: a measuring font whose every character has the
// same whole-pixel advance, and reading what a widget shows.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

// DejaVu Sans Mono at 12 pixels, fully hinted, so that advances are whole
// pixels and a text's width is its character count times one advance.
inline QFont MonoFont() {
  QFont font("DejaVu Sans Mono");
  font.setPixelSize(12);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

// The widget as it is painted, one image pixel per widget pixel.
inline QImage Rendered(QWidget& AWidget) {
  return AWidget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Number of pixels of row AY from AFromX to the right that have AColor.
inline int RunLength(const QImage& AImage, int AFromX, int AY, QColor AColor) {
  int x = AFromX;
  while (x < AImage.width() && AImage.pixelColor(x, AY) == AColor) ++x;
  return x - AFromX;
}
