// KOBGraphicFuncs: colours as six hexadecimal digits, a readable text colour
// for a background, and fitting a text to a width in pixels.
//
// Colours are the design's 32-bit values (TColor): red in the lowest byte,
// then green, then blue. A value with the top byte set names a system colour
// (clBtnShadow …); the functions here read only the low three bytes of any
// colour, and a system colour becomes a real one only when it is painted,
// through the widget's palette (ColorToQColor).
//
// Texts are UTF-8; "characters" are code points. Widths are measured with a
// QFontMetrics (the canvas of the design), in device-independent pixels.
// Nothing here keeps state; call from the interface thread (fonts).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/basic/KOBBasic.h"

class QColor;
class QFont;
class QFontMetrics;
class QPalette;

using TColor = uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
// The control's own background: the palette's window colour.
inline constexpr TColor clDefault = 0x20000000;
// System colours: the top byte marks them, the low byte says which.
inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;

// The colour to paint: a system colour (and clDefault) from APalette, any
// other value from its low three bytes. clNone gives a transparent colour.
QColor ColorToQColor(TColor AColor, const QPalette& APalette);

// True when AText without its '#' characters (wherever they stand) is exactly
// six hexadecimal digits, in either case.
bool IsHTMLColor(const std::string& AText);

// Red, green and blue as two upper-case hexadecimal digits each ("3C2B1A" for
// $1A2B3C); no '#'. The top byte is ignored.
void ColorToHTML(TColor AColor, std::string& AResult);

// The colour of the first six characters after every '#' is removed (red,
// green, blue). Throws std::invalid_argument when the text is shorter or not
// hexadecimal there; components call HTMLToColorDef.
TColor HTMLToColor(const std::string& AText);

// HTMLToColor of a text that passes IsHTMLColor, otherwise ADefault.
TColor HTMLToColorDef(const std::string& AText, TColor ADefault);

// Black for a light background, white for a dark one: the weighted lightness
// red/4 + green*5/8 + blue/8 above 128 gives black (128 itself white).
TColor ContrastColor(TColor AColor);

// Each channel above 50 lowered by 50, each other raised by 50; top byte 0.
TColor ShiftColor(TColor AColor);

// AText when it is narrower than AWidth; otherwise the longest start of it
// (trimmed of bytes up to 32) followed by ASuffix that is at most AWidth wide,
// down to one character. A text exactly AWidth wide is shortened.
void ShortenTextToWidth(const std::string& AText, int AWidth, const QFontMetrics& ACanvas,
                        const std::string& ASuffix, std::string& AResult);

// Like ShortenTextToWidth, but keeps the same number of characters at both
// ends with ASeparator between them; texts under four characters stay whole.
void ShortenTextToWidthMiddle(const std::string& AText, int AWidth, const QFontMetrics& ACanvas,
                              const std::string& ASeparator, std::string& AResult);

// Lines of the words of AText (split at every single blank) that fit AWidth;
// a word wider than AWidth stands alone on its line. Line breaks inside the
// text are not treated specially. An empty text gives no lines.
void WrapTextToWidth(const std::string& AText, int AWidth, const QFontMetrics& ACanvas,
                     TStrArray& ALines);

// The advance width of AText in AFont.
int GetTextWidth(const QFont& AFont, const std::string& AText);
