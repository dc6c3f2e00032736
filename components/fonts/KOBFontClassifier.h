// ClassifyFont: sorts a font into serif, sans serif or other, thin, average
// or thick, and fixed or variable pitch, by drawing "D" at 50 points.
//
// The "D" is drawn without antialiasing on a 96-DPI image whose margins are
// painted non-white first, so the counts depend on the glyph alone. Any
// thread that may use QImage and QFont (no window needed).
#pragma once

#include <cstdint>
#include <string>

struct TFontClassification {
  bool FixedPitch = false;
  int32_t FontClass = 0;   // 0 serif, 1 sans serif, 2 other
  int32_t LineWeight = 0;  // 0 thin, 1 average, 2 thick
  int32_t InkPixels = 0;   // ink positions along the middle row
};

void ClassifyFont(const std::string& AFontName, TFontClassification& AInfo);
