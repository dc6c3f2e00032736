/*
 * Drives the check boxes, the radio button, the padded button and the stretched image as real Qt
 * widgets and checks events, sizes and pixels. Painting is judged by grabbing the widget into an
 * RGB32 image and comparing single pixels or runs of one colour with hand-computed coordinates.
 * Text sizes are computed from the same fixed-advance font that the widget is given, so they do
 * not depend on the desktop's font. Where wrapping, layout or right-to-left placement matters, the
 * widget is shown and waited for before it is measured.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "components/controls/CheckBoxML.h"
#include "components/controls/ImageCheckBox.h"
#include "components/controls/PaddingButton.h"
#include "components/controls/RadioButtonML.h"
#include "components/controls/StretchImage.h"
#include "tests/components/ComponentTestUtil.h"

// The press toggles, not the release, and it does so for the left, right and middle button alike:
// checked, unchecked, checked, which makes three changes. The box is therefore already checked
// when SetChecked(true) follows, and the count stays at 3.
TEST(ImageCheckBox, EveryPressTogglesOnceAndAnUnchangedValueFiresNothing) {
  TImageCheckBox box;
  int changes = 0;
  box.OnChange = [&](TImageCheckBox* ASender) {
    EXPECT_EQ(ASender, &box);
    ++changes;
  };
  QTest::mousePress(&box, Qt::LeftButton);
  EXPECT_TRUE(box.Checked());
  QTest::mouseRelease(&box, Qt::LeftButton);
  QTest::mousePress(&box, Qt::RightButton);
  EXPECT_FALSE(box.Checked());
  QTest::mousePress(&box, Qt::MiddleButton);
  EXPECT_EQ(changes, 3);
  box.SetChecked(true);
  EXPECT_EQ(changes, 3);
}

// With the default icon of 11 the box becomes 11 + 2 = 13 pixels square. Once AutoSize is on, a
// new icon size must resize the box at once: 10 + 2 = 12.
TEST(ImageCheckBox, AutoSizeIsTheIconSizePlusTwo) {
  TImageCheckBox box;
  EXPECT_EQ(box.size(), QSize(25, 25));
  box.SetAutoSize(true);
  EXPECT_EQ(box.size(), QSize(13, 13));
  box.SetIconSize(10);
  EXPECT_EQ(box.size(), QSize(12, 12));
}

// The rows of the rendered arrow that hold ink, as (first x, length) pairs.
static std::vector<std::pair<int, int>> ArrowLines(TImageCheckBox& ABox) {
  const QImage image = Rendered(ABox);
  // Passing the colour through rgb() gives an opaque RGB value, the same form that pixelColor
  // returns for an RGB32 image. Without it the exact comparison could fail on alpha or colour
  // model alone.
  const QColor ink = QColor(ABox.palette().color(QPalette::WindowText).rgb());
  std::vector<std::pair<int, int>> lines;
  // Records just the first run of ink in a row and then moves on to the next row. Rows without ink
  // add no entry, so the result holds the arrow's shape but not its vertical position.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == ink) {
        lines.emplace_back(x, RunLength(image, x, y, ink));
        break;
      }
  return lines;
}

TEST(ImageCheckBox, ArrowIsSixLinesShorteningByTwoPointingDownThenUp) {
  TImageCheckBox box;  // 25 x 25, icon 11: x = 7, first line at y = 12 - 2
  const std::vector<std::pair<int, int>> down = {{7, 11}, {8, 9}, {9, 7}, {10, 5}, {11, 3}, {12, 1}};
  EXPECT_EQ(ArrowLines(box), down);
  const QImage unchecked = Rendered(box);
  // ArrowLines drops the row numbers, so this pixel ties the longest line of the unchecked arrow
  // to row 10. The RunLength check below does the same for the checked arrow at row 15.
  EXPECT_EQ(unchecked.pixelColor(7, 10), QColor(box.palette().color(QPalette::WindowText).rgb()));

  box.SetChecked(true);  // the first, longest line at 10 + 5, the others above
  std::vector<std::pair<int, int>> up(down.rbegin(), down.rend());
  EXPECT_EQ(ArrowLines(box), up);
  EXPECT_EQ(RunLength(Rendered(box), 7, 15, QColor(box.palette().color(QPalette::WindowText).rgb())), 11);
}

TEST(ImageCheckBox, SquareIsFilledWhenChecked) {
  TImageCheckBox box;
  box.SetIconType(itSquare);
  const QColor ink = QColor(box.palette().color(QPalette::WindowText).rgb());
  QImage image = Rendered(box);  // outline from (7, 7) to (18, 18)
  EXPECT_EQ(image.pixelColor(7, 7), ink);
  EXPECT_EQ(image.pixelColor(18, 18), ink);
  // The middle of the square tells the two states apart: unchecked paints the outline alone,
  // checked fills it with the same ink.
  EXPECT_NE(image.pixelColor(12, 12), ink);
  box.SetChecked(true);
  image = Rendered(box);
  EXPECT_EQ(image.pixelColor(12, 12), ink);
}

TEST(PaddingButton, PrefersTheCaptionSizePlusThePaddings) {
  TPaddingButton button("Sav&e changes");
  button.setFont(MonoFont());
  const QFontMetrics metrics(MonoFont());
  const int textWidth = metrics.horizontalAdvance(QStringLiteral("Save changes"));  // the '&' takes no room
  // The hint adds each padding twice, so 24 and 6 stand for defaults of 12 at the left and right
  // and 3 above and below. The setters below confirm the rule: 20 gives 40, and 0 leaves the bare
  // line height.
  EXPECT_EQ(button.sizeHint(), QSize(textWidth + 24, metrics.height() + 6));
  EXPECT_EQ(button.size(), button.sizeHint()) << "auto-sized";

  button.SetPaddingHorizontal(20);
  button.SetPaddingVertical(0);
  EXPECT_EQ(button.size(), QSize(textWidth + 40, metrics.height()));
  // A new caption must resize the button by itself, as no layout is there to do it.
  button.setText("Go");
  EXPECT_EQ(button.width(), metrics.horizontalAdvance(QStringLiteral("Go")) + 40);
}

TEST(CheckBoxML, WrappingCaptionLosesItsLineBreakAndTheBoxGrows) {
  TCheckBoxML box("Keep the folder structure\r\nof the source files below the target folder");
  box.setFont(MonoFont());
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  // The CR LF pair turns into a single space, so the caption wraps by the available width and not
  // at the given break.
  EXPECT_EQ(box.text(), "Keep the folder structure of the source files below the target folder");
  const int lineHeight = QFontMetrics(MonoFont()).height();
  const int advance = QFontMetrics(MonoFont()).horizontalAdvance('w');

  // Room beside the box: 22 characters, so four lines.
  box.resize(2 * advance + 22 * advance, 20);
  // Words are taken as long as the line stays within 22 characters. "structure of the" has 16, and
  // " source" would make 23, so it breaks there; "source files below the" has exactly 22 and still
  // fits.
  EXPECT_EQ(box.CaptionLines(box.width()),
            (TStrArray{"Keep the folder", "structure of the", "source files below the", "target folder"}));
  // The resize asked for a height of 20; the box replaces it with the height its four lines need.
  EXPECT_EQ(box.height(), 4 * lineHeight);
  EXPECT_EQ(box.heightForWidth(box.width()), 4 * lineHeight);
  // Wide enough for one line: the check box's own height.
  box.resize(2000, box.height());
  EXPECT_EQ(box.height(), box.QCheckBox::sizeHint().height());

  box.SetWordWrap(false);
  EXPECT_FALSE(box.hasHeightForWidth());
  box.setText("a\nb");
  EXPECT_EQ(box.text(), "a\nb") << "without WordWrap the caption stays";
}

TEST(CheckBoxML, WrappedCaptionFollowsTheLayoutWidthAndPaints) {
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  // Created without a parent; addWidget hands it to the window, which then deletes it.
  auto* radio = new TRadioButtonML("one two three four five six seven eight nine ten");
  radio->setFont(MonoFont());
  row->addWidget(radio);
  window.resize(120, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(radio->hasHeightForWidth());
  EXPECT_GT(radio->heightForWidth(radio->width()), 2 * QFontMetrics(MonoFont()).height());
  // The layout has to give the radio button its height for the width it got, not the rest of the
  // 200 pixel high window.
  EXPECT_EQ(radio->height(), radio->heightForWidth(radio->width()));
  // A click without a position hits the middle of the widget, so the wrapped control must accept
  // clicks there.
  QTest::mouseClick(radio, Qt::LeftButton);
  EXPECT_TRUE(radio->isChecked());
  const QImage image = Rendered(*radio);
  EXPECT_FALSE(image.isNull());
}

// Right to left the box stands at the right edge and its caption directly on
// its left, not at the far left of a wide button.
TEST(CheckBoxML, RightToLeftTheCaptionStandsOnTheBoxsLeft) {
  // As the program sets it for a right-to-left language.
  struct TDirection {
    // The direction is set for the whole application. Restoring it in the destructor also covers
    // the early return of a failed ASSERT, which would otherwise leave later tests running right
    // to left.
    TDirection() { QApplication::setLayoutDirection(Qt::RightToLeft); }
    ~TDirection() { QApplication::setLayoutDirection(Qt::LeftToRight); }
  } direction;
  for (bool radio : {false, true}) {
    SCOPED_TRACE(radio ? "radio button" : "check box");
    std::unique_ptr<QAbstractButton> button;
    if (radio) button = std::make_unique<TRadioButtonML>("Save as new File");
    else button = std::make_unique<TCheckBoxML>("Delete original File");
    button->setFont(MonoFont());
    button->setLayoutDirection(Qt::RightToLeft);
    button->resize(400, 24);
    button->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button.get()));
    // The style computes the indicator's place from the option, so the option must carry the
    // button's own rectangle and direction; initFrom copies both.
    QStyleOptionButton option;
    option.initFrom(button.get());
    const QRect box = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button.get());
    EXPECT_GT(box.left(), button->width() / 2);
    // The caption's pixels: every column left of the box that differs from the background.
    const QImage image = Rendered(*button);
    // The corner pixel serves as background, so neither caption nor box may reach it.
    const QColor background = image.pixelColor(0, 0);
    int textLeft = -1, textRight = -1;
    for (int x = 0; x < box.left(); ++x)
      for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(x, y) != background) {
          if (textLeft < 0) textLeft = x;
          textRight = x;
          break;
        }
    ASSERT_GE(textLeft, 0);
    const int room = QFontMetrics(MonoFont()).horizontalAdvance("ww");
    // The caption may end at most two characters short of the box. The next check needs its start
    // in the right half too, which a caption at the far left would fail.
    EXPECT_GE(textRight, box.left() - room);
    EXPECT_GT(textLeft, button->width() / 2);
  }
}

TEST(StretchImage, EdgePixelsFillTheAreaAroundThePicture) {
  QImage picture(40, 20, QImage::Format_RGB32);
  // Red grows by 5 per column up to 195 and green by 10 per row up to 190. No two pixels share a
  // colour, so a colour found on screen names the picture pixel it came from.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) picture.setPixelColor(x, y, QColor(x * 5, y * 10, 100));
  TStretchImage image;
  image.resize(100, 50);
  // Centred in 100 x 50, the picture starts at (100 - 40) / 2 = 30 and (50 - 20) / 2 = 15, and
  // covers columns 30 to 69 and rows 15 to 34.
  image.SetOrientationHorizontal(ohCenter);
  image.SetOrientationVertical(ovMiddle);
  image.SetPicture(picture);
  EXPECT_EQ(image.OriginalImageWidth(), 40);
  EXPECT_EQ(image.OriginalImageHeight(), 20);
  image.SetDrawBorderLeft(true);
  // The colour value holds red in its lowest byte, the reverse of the usual RRGGBB notation.
  image.SetBorderColor(0x0000FF);  // red

  const QImage shown = Rendered(image);
  EXPECT_EQ(shown.pixelColor(30, 15), picture.pixelColor(0, 0));  // drawn at (30, 15)
  EXPECT_EQ(shown.pixelColor(69, 34), picture.pixelColor(39, 19));
  for (int y = 15; y < 35; ++y)
    for (int x : {70, 85, 99}) ASSERT_EQ(shown.pixelColor(x, y), picture.pixelColor(39, y - 15)) << x << "," << y;
  // Outside the picture, the nearest edge pixel is repeated. Column 50 lies at 50 - 30 = 20 in the
  // picture, and row 20 further down at 20 - 15 = 5.
  EXPECT_EQ(shown.pixelColor(50, 0), picture.pixelColor(20, 0));    // above
  EXPECT_EQ(shown.pixelColor(50, 49), picture.pixelColor(20, 19));  // below
  EXPECT_EQ(shown.pixelColor(10, 20), picture.pixelColor(0, 5));    // left
  EXPECT_EQ(shown.pixelColor(99, 49), picture.pixelColor(39, 19));  // corners
  EXPECT_EQ(shown.pixelColor(99, 0), picture.pixelColor(39, 0));
  EXPECT_EQ(shown.pixelColor(5, 49), picture.pixelColor(0, 19));
  // The border is painted over the repeated edge pixels; a few columns further in, the picture's
  // corner colour shows again.
  EXPECT_EQ(shown.pixelColor(0, 25), QColor(255, 0, 0)) << "left border";
  EXPECT_EQ(shown.pixelColor(5, 5), picture.pixelColor(0, 0));
}

TEST(StretchImage, WithoutAPictureNothingIsDrawnNotEvenBorders) {
  TStretchImage image;
  image.SetDrawBorderTop(true);
  image.SetDrawBorderLeft(true);
  const QImage shown = Rendered(image);
  EXPECT_EQ(image.OriginalImageWidth(), 0);
  // The point (50, 50) must lie inside the widget's default size, as pixelColor gives an invalid
  // colour outside the image.
  EXPECT_EQ(shown.pixelColor(0, 0), shown.pixelColor(50, 50));
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(image.palette().color(QPalette::Window).rgb()));
}
