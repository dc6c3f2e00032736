/*
 * Checks how a monospace font name is picked from a list of families, and which point size makes a
 * line of text reach a given pixel height. The table test passes its own list and desktop family,
 * so its results don't hang on the fonts of the machine. The platform test leaves both out and
 * accepts a family that QFontDatabase lists. The size test measures with QFontMetrics, which needs
 * a running QApplication.
 */
#include "components/fonts/KOBFontFuncs.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <gtest/gtest.h>

TEST(KOBFontFuncs, FirstInstalledMonospaceFontByExactName) {
  // One NUL byte, built by count because a plain "\0" literal would give an empty string.
  const std::string kNone(1, '\0');
  const struct {
    const char* trace;
    QStringList installed;
    QString desktop;
    std::string result;
  } cases[] = {
      {"courier new before later names", {"Arial", "Courier", "Courier New", "FreeMono"}, "", "Courier New"},
      {"list order does not matter", {"Courier", "Consolas"}, "", "Consolas"},
      {"letter case matters", {"courier new", "CONSOLAS"}, "", kNone},
      {"none installed", {"DejaVu Sans", "DejaVu Sans Mono"}, "", kNone},
      {"the desktop's fixed family", {"DejaVu Sans", "DejaVu Sans Mono"}, "DejaVu Sans Mono", "DejaVu Sans Mono"},
      {"a preferred name before the desktop's", {"FreeMono", "DejaVu Sans Mono"}, "DejaVu Sans Mono", "FreeMono"},
      {"the desktop's family only when installed", {"DejaVu Sans"}, "monospace", kNone},
  };
  for (const auto& c : cases) {
    const QStringList before = c.installed;
    // The stale text shows that the result is written even when nothing matches.
    std::string result = "stale";
    GetMonospaceFontName(kNone, result, c.installed, c.desktop);
    EXPECT_EQ(result, c.result) << c.trace;
    EXPECT_EQ(c.installed, before) << c.trace;
  }
}

TEST(KOBFontFuncs, PlatformListGivesAnInstalledFamily) {
  std::string result;
  GetMonospaceFontName(std::string(1, '\0'), result);
  // The build installs DejaVu Sans Mono, so at least the desktop's choice resolves.
  ASSERT_NE(result, std::string(1, '\0'));
  EXPECT_TRUE(QFontDatabase::families().contains(QString::fromStdString(result)));
}

TEST(KOBFontFuncs, SmallestSizeReachingTheHeight) {
  const int height = QFontMetrics(QApplication::font()).height();
  const int size = GetFontSizeForTextHeight("DejaVu Sans Mono", height);
  QFont font("DejaVu Sans Mono");
  font.setPointSize(size);
  EXPECT_GE(QFontMetrics(font).height(), height);
  // One point less must miss the height, which makes the size the smallest.
  font.setPointSize(size - 1);
  EXPECT_LT(QFontMetrics(font).height(), height);

  EXPECT_EQ(GetFontSizeForTextHeight("DejaVu Sans Mono", 0), 1);
  EXPECT_EQ(GetFontSizeForTextHeight("DejaVu Sans Mono", -5), 1);
  EXPECT_EQ(GetFontSizeForTextHeight("DejaVu Sans Mono", 1 << 30), kMaxFontSizeForTextHeight);
  EXPECT_GT(GetFontSizeForTextHeight("No Such Font At All", height), 0);
}
