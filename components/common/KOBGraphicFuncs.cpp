/*
 * Colours are split into channels with masks and shifts, and texts are cut or wrapped by measuring
 * candidates until one fits. IsHTMLColor and HTMLToColor both strip '#' through WithoutHashes, so
 * HTMLToColorDef can test first and then convert without an exception. The shortening functions
 * drop characters step by step and measure each whole candidate, suffix or separator included.
 * Nothing is kept between calls.
 */
#include "components/common/KOBGraphicFuncs.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QString>
#include <stdexcept>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/UTF8Utils.h"

namespace {

int Red(TColor c) { return int(c & 0xFF); }
int Green(TColor c) { return int((c >> 8) & 0xFF); }
int Blue(TColor c) { return int((c >> 16) & 0xFF); }
TColor RGBColor(int r, int g, int b) { return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16); }

std::string WithoutHashes(const std::string& AText) {
  std::string s;
  s.reserve(AText.size());
  for (char c : AText)
    if (c != '#') s += c;
  return s;
}

int Width(const QFontMetrics& ACanvas, const std::string& AText) {
  return ACanvas.horizontalAdvance(QString::fromUtf8(AText.data(), qsizetype(AText.size())));
}

// The first ACount characters of AText, trimmed.
std::string FirstChars(const std::string& AText, size_t ACount) {
  // substr counts bytes, so the character count is turned into a byte position first; cutting at
  // ACount itself could split a multi-byte character.
  return TrimSides(AText.substr(0, UTF8CharToBytePos(AText, ACount)), true, true);
}

// The last ACount of the ALength characters of AText, trimmed.
std::string LastChars(const std::string& AText, size_t ALength, size_t ACount) {
  return TrimSides(AText.substr(UTF8CharToBytePos(AText, ALength - ACount)), true, true);
}

}  // namespace

QColor ColorToQColor(TColor AColor, const QPalette& APalette) {
  // clNone and clDefault lack the full top byte of a system colour, so they are tested on their
  // own; read as plain colours, their low three bytes would paint white and black.
  if (AColor == clNone) return QColor(Qt::transparent);
  if (AColor == clDefault) return APalette.color(QPalette::Window);
  if ((AColor & clSystemColor) == clSystemColor) {
    switch (AColor) {
      case clWindow: return APalette.color(QPalette::Base);
      case clWindowText: return APalette.color(QPalette::Text);
      case clHighlight: return APalette.color(QPalette::Highlight);
      case clHighlightText: return APalette.color(QPalette::HighlightedText);
      case clBtnFace: return APalette.color(QPalette::Button);
      case clBtnShadow: return APalette.color(QPalette::Dark);
      case clBtnText: return APalette.color(QPalette::ButtonText);
      case clBtnHighlight: return APalette.color(QPalette::Light);
      // A system colour without a case above is painted as window text.
      default: return APalette.color(QPalette::WindowText);
    }
  }
  return QColor(Red(AColor), Green(AColor), Blue(AColor));
}

bool IsHTMLColor(const std::string& AText) {
  const std::string s = WithoutHashes(AText);
  // Stricter than HTMLToColor, which also takes longer texts and reads their first six digits.
  if (s.size() != 6) return false;
  for (char c : s)
    if (HexDigitValue(c) < 0) return false;
  return true;
}

void ColorToHTML(TColor AColor, std::string& AResult) {
  static const char kDigits[] = "0123456789ABCDEF";
  AResult.clear();
  for (int channel : {Red(AColor), Green(AColor), Blue(AColor)}) {
    AResult += kDigits[channel >> 4];
    AResult += kDigits[channel & 15];
  }
}

TColor HTMLToColor(const std::string& AText) {
  const std::string s = WithoutHashes(AText);
  if (s.size() < 6) throw std::invalid_argument("'" + AText + "' is not a valid colour value");
  int channels[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = HexDigitValue(s[size_t(2 * i)]), lo = HexDigitValue(s[size_t(2 * i + 1)]);
    if (hi < 0 || lo < 0) throw std::invalid_argument("'" + AText + "' is not a valid colour value");
    channels[i] = hi * 16 + lo;
  }
  // "#3C2B1A" gives the channels 3 * 16 + 12 = 60, 43 and 26, which pack into $1A2B3C.
  return RGBColor(channels[0], channels[1], channels[2]);
}

TColor HTMLToColorDef(const std::string& AText, TColor ADefault) {
  return IsHTMLColor(AText) ? HTMLToColor(AText) : ADefault;
}

TColor ContrastColor(TColor AColor) {
  // The weights add up to 1, so the lightness stays within 0 to 255: pure green gives 159.375 and
  // black text, pure red 63.75 and white text.
  const double lightness = Red(AColor) * 0.25 + Green(AColor) * 0.625 + Blue(AColor) * 0.125;
  return lightness > 128 ? clBlack : clWhite;
}

TColor ShiftColor(TColor AColor) {
  // The result needs no clamping: 51 becomes 1, 255 becomes 205 and 50 becomes 100. A second shift
  // need not restore the colour: 120 goes to 70, then to 20.
  auto shift = [](int channel) { return channel > 50 ? channel - 50 : channel + 50; };
  return RGBColor(shift(Red(AColor)), shift(Green(AColor)), shift(Blue(AColor)));
}

void ShortenTextToWidth(const std::string& AText, int AWidth, const QFontMetrics& ACanvas,
                        const std::string& ASuffix, std::string& AResult) {
  AResult = AText;
  if (Width(ACanvas, AText) < AWidth) return;
  size_t n = UTF8Length(AText);
  // Keeps the unsigned counter from reaching 0 and wrapping around; a single character is returned
  // whole even when it is too wide.
  if (n < 2) return;
  for (--n;; --n) {
    AResult = FirstChars(AText, n) + ASuffix;
    // At one character the loop ends whatever the width, so the result can still be wider than
    // AWidth.
    if (Width(ACanvas, AResult) <= AWidth || n == 1) return;
  }
}

void ShortenTextToWidthMiddle(const std::string& AText, int AWidth, const QFontMetrics& ACanvas,
                              const std::string& ASeparator, std::string& AResult) {
  AResult = AText;
  if (Width(ACanvas, AText) < AWidth) return;
  const size_t length = UTF8Length(AText);
  if (length < 4) return;
  // Ten characters start with four at each end. Fewer than four would start k at 0 or below, past
  // the k == 1 stop, hence the return above.
  for (size_t k = length / 2 - 1;; --k) {
    AResult = FirstChars(AText, k) + ASeparator + LastChars(AText, length, k);
    if (Width(ACanvas, AResult) <= AWidth || k == 1) return;
  }
}

void WrapTextToWidth(const std::string& AText, int AWidth, const QFontMetrics& ACanvas,
                     TStrArray& ALines) {
  ALines.clear();
  if (AText.empty()) return;
  TStrArray words;
  Explode(words, " ", AText);
  std::string line;
  for (const std::string& word : words) {
    if (line.empty()) {
      // The first word of a line is taken unmeasured, so an over-wide word still gets a line and
      // blanks at a line's start vanish.
      line = word;
    } else if (Width(ACanvas, line + " " + word) > AWidth) {
      ALines.push_back(line);
      line = word;
    } else {
      line += " " + word;
    }
  }
  // The last line is still pending when the words run out.
  if (!line.empty()) ALines.push_back(line);
}

int GetTextWidth(const QFont& AFont, const std::string& AText) {
  return Width(QFontMetrics(AFont), AText);
}
