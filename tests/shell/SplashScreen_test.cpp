/*
 * Exercises the splash window: how it closes, that one at most is current, and which picture it
 * shows. The tests reach it through TSplashScreen::Current(), which outlasts a single test, so
 * each one waits for it to become null before it ends or starts its next case.
 */
#include "shell/KOBSplashScreen.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "shell/prog/VRNProgObj.h"
#include "texts/SprResGlobal.h"

namespace {

// The side length doubles as the picture's identity: the tests tell pictures apart by size alone.
QImage Picture(int ASide) {
  QImage image(ASide, ASide, QImage::Format_RGB32);
  image.fill(Qt::red);
  return image;
}

QSize ShownSize() {
  TSplashScreen* s = TSplashScreen::Current();
  // The default QSize is invalid, so "no splash" compares equal to the QSize() in the case tables.
  if (!s) return {};
  return s->findChild<QLabel*>("image")->pixmap().size();
}

int SplashWindows() {
  int n = 0;
  // Each comparison adds 0 or 1; hidden windows don't count.
  for (QWidget* w : QApplication::topLevelWidgets()) n += w->objectName() == "splash" && w->isVisible();
  return n;
}

TEST(SplashScreen, ClickClosesBeforeItsTime) {
  const QImage picture = Picture(30);
  // A minute is far longer than QTRY_VERIFY waits, so only the click can explain the close.
  TSplashScreen* s = TSplashScreen::ShowSplashScreen(60000, {}, &picture);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->isVisible());
  EXPECT_TRUE(s->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(s->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(s->findChild<QLabel*>("image"), Qt::LeftButton);
  QTRY_VERIFY(TSplashScreen::Current() == nullptr);
}

TEST(SplashScreen, ClosesAfterItsDurationAndExistsOnce) {
  const QImage picture = Picture(30);
  TSplashScreen* s = TSplashScreen::ShowSplashScreen(100, {}, &picture);
  ASSERT_NE(s, nullptr);
  // While a splash is up, a second call returns the same window instead of stacking another.
  EXPECT_EQ(TSplashScreen::ShowSplashScreen(100, {}, &picture), s);
  EXPECT_EQ(SplashWindows(), 1);
  QTRY_VERIFY(TSplashScreen::Current() == nullptr);
  EXPECT_EQ(SplashWindows(), 0);
}

// A splash closed but not yet deleted is not shown again: a new one is made,
// and it outlives the deletion of the old one.
TEST(SplashScreen, ShowingAgainRightAfterACloseMakesANewOne) {
  const QImage picture = Picture(30);
  TSplashScreen* closed = TSplashScreen::ShowSplashScreen(60000, {}, &picture);
  ASSERT_NE(closed, nullptr);
  closed->close();
  TSplashScreen* shown = TSplashScreen::ShowSplashScreen(60000, {}, &picture);
  EXPECT_NE(shown, closed);
  // Carries out the pending deletion of the old splash now; it must not clear Current(), which
  // already points to the new one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(TSplashScreen::Current(), shown);
  EXPECT_TRUE(shown->isVisible());
  shown->close();
  QTRY_VERIFY(TSplashScreen::Current() == nullptr);
}

// The resource wins when it loads, as the 400 x 240 case shows; a missing one falls back to the
// given picture, and with neither no window is made and null comes back.
TEST(SplashScreen, PictureComesFromTheResourceThenTheGivenOneElseNone) {
  const QImage small = Picture(12);
  const struct {
    const char* Resource;
    const QImage* Given;
    QSize Expected;
  } cases[] = {
      {":/vantrel/splash_en.png", &small, QSize(400, 240)},
      {":/vantrel/missing.png", &small, QSize(12, 12)},
      {"", nullptr, QSize()},
      {":/vantrel/missing.png", nullptr, QSize()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Resource);
    TSplashScreen* s = TSplashScreen::ShowSplashScreen(60000, c.Resource, c.Given);
    EXPECT_EQ(s != nullptr, c.Expected.isValid());
    EXPECT_EQ(ShownSize(), c.Expected);
    // Closed and waited for in every round, since a splash still up would be returned for the next
    // case with the old picture.
    if (s) s->close();
    QTRY_VERIFY(TSplashScreen::Current() == nullptr);
  }
}

// Size 10 stands for the English picture and 20 for the German one. German without its own picture
// falls back to 10, while French with only a German picture shows nothing.
TEST(SplashScreen, ProgramPicksGermanThenEnglishElseNothing) {
  const struct {
    TLanguageID Language;
    bool English, German;
    QSize Expected;
  } cases[] = {
      {kLanguageGerman, true, true, QSize(20, 20)},
      {kLanguageGerman, true, false, QSize(10, 10)},
      {kLanguageEnglish, true, true, QSize(10, 10)},
      {kLanguageFrench, false, true, QSize()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    // A fresh object per case, so no picture is left over from the case before.
    TVRNProgObj sp(nullptr, nullptr);
    sp.SetLanguage(c.Language);
    if (c.English) sp.ImgSplashScreenEN = Picture(10);
    if (c.German) sp.ImgSplashScreenDE = Picture(20);
    sp.ShowSplash();
    EXPECT_EQ(ShownSize(), c.Expected);
    if (TSplashScreen* s = TSplashScreen::Current()) s->close();
    QTRY_VERIFY(TSplashScreen::Current() == nullptr);
  }
  // The last case ends in French; the shared texts go back to English for later tests.
  SprResLoadLanguage(kLanguageEnglish);
}

}  // namespace
