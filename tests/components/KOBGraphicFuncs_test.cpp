/*
 * Checks colour conversion between text, TColor numbers and QColor, and the fitting of text to a
 * pixel width. The colour tests are tables of plain values. The fitting tests measure with a
 * fixed-width font, so a width of 5 * A means five characters and the expected cuts can be counted
 * by hand. The fitting functions write into an argument of the caller, which the tests read
 * afterwards.
 */
#include "components/common/KOBGraphicFuncs.h"

#include <QFontMetrics>
#include <QPalette>
#include <gtest/gtest.h>
#include <stdexcept>

#include "tests/components/ComponentTestUtil.h"

namespace {

class TextFitting : public ::testing::Test {
 protected:
  QFontMetrics Canvas{MonoFont()};
  int A = Canvas.horizontalAdvance(QStringLiteral("W"));  // one character
};

}  // namespace

TEST(KOBGraphicFuncs, HexColourTextIsSixDigitsWithHashesAnywhere) {
  // Hashes don't count as digits: "#12#34#56" leaves six and passes, "######" leaves none and
  // fails.
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"", false},        {"######", false},  {"#abcdef", true}, {"ABCDEF", true},
               {"#12#34#56", true}, {"12345", false},  {"1234567", false}, {"12345G", false},
               {"#fff", false},     {"12 456", false}};
  for (const auto& c : cases) EXPECT_EQ(IsHTMLColor(c.text), c.valid) << c.text;
}

TEST(KOBGraphicFuncs, ColourTextIsRedGreenBlueOfTheLowThreeBytes) {
  std::string text;
  // From the high byte down, 0x1A2B3C is blue 1A, green 2B, red 3C; the text puts red first, hence
  // 3C2B1A.
  ColorToHTML(0x1A2B3C, text);
  EXPECT_EQ(text, "3C2B1A");
  ColorToHTML(clBtnFace, text);  // a system colour is not resolved
  EXPECT_EQ(text, "0F0000");

  EXPECT_EQ(HTMLToColor("#3C2B1A"), 0x1A2B3Cu);
  EXPECT_EQ(HTMLToColor("3c#2b1a"), 0x1A2B3Cu);
  EXPECT_EQ(HTMLToColorDef("#ff8000", clWhite), 0x0080FFu);
  for (const char* bad : {"", "12345", "12345G", "#zz0000"}) {
    // The same bad texts go to both functions: one throws, the other hands back the caller's
    // default unchanged.
    EXPECT_THROW(HTMLToColor(bad), std::invalid_argument) << bad;
    EXPECT_EQ(HTMLToColorDef(bad, 0x123456), 0x123456u) << bad;
  }
}

TEST(KOBGraphicFuncs, ContrastAndShiftedColours) {
  // Grey 128 still gets white and grey 129 black. Full green gets black but full red and full blue
  // get white, so the channels don't weigh the same.
  const struct {
    TColor background, text;
  } contrast[] = {{0x808080, clWhite}, {0x818181, clBlack}, {0x00FF00, clBlack},
                  {0x0000FF, clWhite}, {0xFF0000, clWhite}, {0xFFFFFFFF, clBlack}};
  for (const auto& c : contrast) EXPECT_EQ(ContrastColor(c.background), c.text) << std::hex << c.background;

  // Red 150, green 100, blue 50: above 50 lowered, 50 raised; top byte dropped.
  EXPECT_EQ(ShiftColor(0xFF326496), 0x643264u);
}

TEST(KOBGraphicFuncs, SystemColoursArePaintedFromThePalette) {
  QPalette palette;
  palette.setColor(QPalette::Dark, QColor(1, 2, 3));
  EXPECT_EQ(ColorToQColor(clBtnShadow, palette), QColor(1, 2, 3));
  EXPECT_EQ(ColorToQColor(0x0080FF, palette), QColor(255, 128, 0));
  EXPECT_EQ(ColorToQColor(clDefault, palette), palette.color(QPalette::Window));
}

TEST_F(TextFitting, ShortenedTextsFitTheWidthWithTheSuffix) {
  ASSERT_GT(A, 0);
  // The tables below count in characters, which is right only if ten letters are exactly ten times
  // as wide as one.
  ASSERT_EQ(Canvas.horizontalAdvance(QStringLiteral("abcdefghij")), 10 * A);
  const struct {
    const char* text;
    int width;
    const char* result;
  } cases[] = {
      {"abcdefghij", 10 * A + 1, "abcdefghij"},  // narrower than the width
      {"abcdefghij", 10 * A, "abcdefg..."},      // exactly as wide: shortened, and 10 wide fits
      {"abc def", 6 * A, "abc..."},              // the cut's blank is trimmed
      {"abcdef", 5, "a..."},                     // even one character is too wide
      {"a", 1, "a"},                             // one character is never shortened
      {"äöüäöü", 5 * A, "äö..."},                // characters, not bytes
  };
  for (const auto& c : cases) {
    std::string result;
    ShortenTextToWidth(c.text, c.width, Canvas, "...", result);
    EXPECT_EQ(result, c.result) << c.text << " in " << c.width;
  }
}

TEST_F(TextFitting, MiddleShorteningKeepsBothEndsEqual) {
  const struct {
    // With n characters kept at each end the result is 2n + 3 wide. n doesn't fall below 1, so a
    // width of one pixel still gives "a...d".
    const char* text;
    int width;
    const char* result;
  } cases[] = {
      {"abc", 1, "abc"},                                     // three characters stay
      {"abcd", 1, "a...d"},
      {"abcdefghijklmnopqrst", 20 * A, "abcdefgh...mnopqrst"},  // 9 + 9 is 21 wide, 8 + 8 fits
      {"abcdefghijklmnopqrst", 1, "a...t"},
      {"abcdefghijklmnopqrst", 21 * A, "abcdefghijklmnopqrst"},
  };
  for (const auto& c : cases) {
    std::string result;
    ShortenTextToWidthMiddle(c.text, c.width, Canvas, "...", result);
    EXPECT_EQ(result, c.result) << c.text << " in " << c.width;
  }
}

TEST_F(TextFitting, WrappingSplitsAtSingleBlanks) {
  const struct {
    // "aa bb" fills five characters exactly and "cc" moves on. A word wider than the line stays
    // whole, and a CR LF in the text is carried along inside its line.
    const char* text;
    int width;
    TStrArray lines;
  } cases[] = {
      {"a  b", 100 * A, {"a  b"}},
      {"a  b", 3 * A, {"a ", "b"}},  // holds "a" and a blank, not the whole
      {"a  b", A, {"a", "b"}},
      {"abcdefghij", A, {"abcdefghij"}},
      {"aa bb cc", 5 * A, {"aa bb", "cc"}},
      {"a\r\nb c", 3 * A, {"a\r\nb", "c"}},
      {"", A, {}},
  };
  for (const auto& c : cases) {
    // The old entry must vanish: the lines replace what the caller's array held, also for an empty
    // text.
    TStrArray lines{"left over"};
    WrapTextToWidth(c.text, c.width, Canvas, lines);
    EXPECT_EQ(lines, c.lines) << c.text << " in " << c.width;
  }
}

TEST(KOBGraphicFuncs, TextWidthIsTheAdvanceInTheFont) {
  const QFont font = MonoFont();
  const int advance = GetTextWidth(font, "W");
  // Five UTF-8 bytes but three characters, hence three advances.
  EXPECT_EQ(GetTextWidth(font, "ä ö"), 3 * advance);
  EXPECT_EQ(GetTextWidth(font, ""), 0);
  QFont bigger = font;
  bigger.setPixelSize(24);
  EXPECT_GT(GetTextWidth(bigger, "W"), advance);
}
