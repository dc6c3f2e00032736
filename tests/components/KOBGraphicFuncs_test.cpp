#include "components/common/KOBGraphicFuncs.h"

#include <QFont>
#include <QFontMetrics>
#include <gtest/gtest.h>

TEST(KOBGraphicFuncs, MonospaceWidthsAreMultiplesOfOneAdvance) {
  QFont font("DejaVu Sans Mono");
  font.setPixelSize(12);
  font.setHintingPreference(QFont::PreferFullHinting);
  const int advance = GetTextWidth(font, "W");
  ASSERT_GT(advance, 0);
  EXPECT_EQ(GetTextWidth(font, "abcdefghij"), 10 * advance);
  EXPECT_EQ(GetTextWidth(font, "ä ö"), 3 * advance);
  EXPECT_EQ(GetTextWidth(font, ""), 0);
}
