#include "shell/KOBAppIcon.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#include "components/settings/SettingsContainerSpr.h"
#include "components/storage/KOBProgressDialogs.h"
#include "components/storage/SaveSettingsContainerSpr.h"
#include "filelist/FileListView.h"
#include "shell/prog/Prog.h"
#include "shell/run/ConversionRun.h"
#include "tests/common/TempDir.h"
#include "tests/shell/ShellTestUtil.h"
#include "texts/SprResGlobal.h"
#include "texts/SprResProgram.h"

namespace {

// What a person sees of a picture: how much of it is covered, and whether
// it has the white of the sheet and the dark blue of the splash screen.
struct TCoverage {
  double Opaque = 0;
  bool White = false, DarkBlue = false;
};

TCoverage Coverage(const QImage& AImage) {
  const QImage image = AImage.convertToFormat(QImage::Format_ARGB32);
  TCoverage c;
  int opaque = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      if (p.alpha() < 250) continue;
      ++opaque;
      c.White = c.White || (p.red() > 245 && p.green() > 245 && p.blue() > 245);
      c.DarkBlue = c.DarkBlue || (p.red() < 45 && p.green() < 95 && p.blue() > 100 && p.blue() < 140);
    }
  c.Opaque = double(opaque) / (image.width() * image.height());
  return c;
}

bool SamePixels(const QImage& A, const QImage& B) {
  return A.convertToFormat(QImage::Format_ARGB32) == B.convertToFormat(QImage::Format_ARGB32);
}

QLabel* IconLabel(QDialog* AWindow) { return AWindow ? AWindow->findChild<QLabel*>("icon") : nullptr; }

}  // namespace

TEST(AppIcon, EverySizeIsItsOwnDrawingOfSheetAndBadgeNotAScaledOne) {
  for (const int size : kAppIconSizes) {
    SCOPED_TRACE(size);
    const QPixmap pixmap = AppIcon().pixmap(QSize(size, size), 1.0);
    ASSERT_EQ(pixmap.size(), QSize(size, size));
    EXPECT_TRUE(SamePixels(pixmap.toImage(), DrawAppIcon(size)));
    const TCoverage c = Coverage(pixmap.toImage());
    EXPECT_GT(c.Opaque, 0.7);
    EXPECT_TRUE(c.White);
    EXPECT_TRUE(c.DarkBlue);
  }
  EXPECT_TRUE(DrawAppIcon(0).isNull());
  EXPECT_TRUE(DrawAppIcon(100000).isNull());
}

// The progress window takes the application's icon when it is built: after
// the start-up's call it shows the 48-pixel drawing itself, not a blank
// square or a picture scaled from another size.
TEST(AppIcon, TheProgressWindowShowsTheInstalledIconAt48Pixels) {
  QApplication::setWindowIcon(QIcon());
  InstallAppIcon();
  QWidget owner;
  TFileProcessProgressObj progress(&owner, 2, true);
  progress.Show();
  QLabel* icon = IconLabel(progress.Window());
  ASSERT_NE(icon, nullptr);
  const QPixmap shown = icon->pixmap();
  ASSERT_EQ(shown.size(), QSize(48, 48));
  EXPECT_EQ(icon->size(), QSize(48, 48));
  EXPECT_GT(Coverage(shown.toImage()).Opaque, 0.7);
  EXPECT_TRUE(SamePixels(shown.toImage(), DrawAppIcon(48)));
  QApplication::setWindowIcon(QIcon());
}

// The program started with a window: the window carries the icon, and so
// does the progress window that asks whether to overwrite a file.
TEST(AppIcon, AWindowStartInstallsItAndTheOverwriteQuestionShowsIt) {
  QApplication::setWindowIcon(QIcon());
  SprResProgramInit();
  SprResLoadLanguage(kLanguageEnglish);
  PrivateConfigHome config;
  TempDir dir;
  auto prog = std::make_unique<Tprog>();
  prog->SP()->SystemLanguageName = "en_US";
  prog->SP()->SystemLanguageFallback = "en";
  prog->SP()->SplashScreenAutoShow = false;
  ASSERT_TRUE(prog->Init());
  EXPECT_EQ(QApplication::windowIcon().cacheKey(), AppIcon().cacheKey());
  EXPECT_EQ(prog->windowIcon().cacheKey(), AppIcon().cacheKey());

  const std::string out = dir.Folder("out");
  dir.File("out/a.txt", "old");
  prog->FileList()->Model()->AddPath(dir.File("a.txt", "a\r\n"), false);
  prog->Options()->SetTabActive(0, true);
  prog->Storage()->SetValFolder(out);
  prog->Storage()->SetValName("%name%");
  prog->Options()->SetControlValueText(2, "LF", true);
  prog->AskOverwrite = nullptr;  // the progress window's own question
  QPixmap shown;
  bool asked = false;
  QTimer look;
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<QDialog*>(top);
      auto* question = window ? window->findChild<QWidget*>("question") : nullptr;
      if (!question || !question->isVisible()) continue;
      if (QLabel* icon = IconLabel(window)) shown = icon->pixmap();
      asked = true;
      ClickVisibleButton("no");
    }
  });
  look.start();
  prog->ConvertFiles(true, false);
  look.stop();
  ASSERT_TRUE(asked);
  ASSERT_EQ(shown.size(), QSize(48, 48));
  EXPECT_TRUE(SamePixels(shown.toImage(), DrawAppIcon(48)));
  prog.reset();
  QApplication::setWindowIcon(QIcon());
}
