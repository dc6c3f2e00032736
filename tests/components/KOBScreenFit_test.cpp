#include "components/common/KOBScreenFit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// The widest line of AText laid out as a word-wrapped label lays it out.
qreal WidestWrappedLine(const QString& AText, const QFont& AFont, int AWidth) {
  QTextLayout layout(AText, AFont);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal widest = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(AWidth);
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout.endLayout();
  return widest;
}

}  // namespace

// Wrapped as a label wraps, no line of the text is wider than the width: a
// path, a long name in a sentence, accented letters and characters outside
// the BMP break between whole characters; the short words around keep their
// breaks, and without the added breaks the text is the one given.
TEST(ScreenFit, OverLongRunsBreakBetweenWholeCharactersAndNothingElseChanges) {
  const QFont font = QApplication::font();
  const QFontMetrics metrics(font);
  const QString path = "/home/user/" + QString("Projektunterlagen").repeated(12) + "/notes.txt";
  const QString accented = QString("e\u0301").repeated(120);
  const QString outsideBmp = QString::fromUtf8("\xF0\x9D\x90\x80").repeated(120);  // U+1D400
  const QString arabic = QString::fromUtf8("\xD9\x85\xD9\x84\xD9\x81").repeated(60);
  const struct {
    const char* What;
    QString Text;
  } cases[] = {
      {"path", path},
      {"path in a sentence", "Not searched: " + path + " (link)"},
      {"accented letters", accented},
      {"outside the BMP", outsideBmp},
      {"right to left", QString::fromUtf8("\xD9\x85\xD9\x84\xD9\x81 ") + arabic},
      {"lines", "first line\n" + path + "\nlast line"},
  };
  for (const int width : {100, 200, 500}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.What) + " at " + std::to_string(width));
      const QString shown = WithBreaksInLongRuns(c.Text, metrics, width);
      EXPECT_EQ(QString(shown).remove(QChar(kDisplayBreak)), c.Text);
      EXPECT_LE(WidestWrappedLine(shown, font, width), width);
      for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
        if (shown.at(i) != QChar(kDisplayBreak)) continue;
        const QChar next = shown.at(i + 1);
        EXPECT_FALSE(next.isLowSurrogate() || next.category() == QChar::Mark_NonSpacing) << i;
      }
      // Short words keep their own breaks: none is added between them.
      EXPECT_FALSE(shown.contains(QString("searched:") + QChar(kDisplayBreak)));
    }
  }
  const QString fits = "A short message.";
  EXPECT_EQ(WithBreaksInLongRuns(fits, metrics, 500), fits);
}
