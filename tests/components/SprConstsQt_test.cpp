#include "components/common/SprConstsQt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

TEST(FlipChildrenForLanguage, MirrorsExactlyWhileTheLanguageReadsRightToLeft) {
  QWidget window;
  auto* inner = new QWidget(&window);
  auto* row = new QHBoxLayout(inner);
  auto* first = new QLabel("first", inner);
  auto* second = new QLabel("second", inner);
  row->addWidget(first);
  row->addWidget(second);
  window.resize(300, 50);
  inner->resize(300, 50);

  struct Step {
    TLanguageID language;
    bool flips;
    Qt::LayoutDirection after;
  };
  const Step steps[] = {{13, true, Qt::RightToLeft},
                        {13, false, Qt::RightToLeft},
                        {0, true, Qt::LeftToRight},
                        {0, false, Qt::LeftToRight}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.language);
    EXPECT_EQ(FlipChildrenForLanguage(&window, step.language), step.flips);
    EXPECT_EQ(window.layoutDirection(), step.after);
    EXPECT_EQ(inner->layoutDirection(), step.after) << "the child follows";
    row->activate();
    // The row is mirrored: the first label stands right of the second in Arabic.
    EXPECT_EQ(first->x() > second->x(), step.after == Qt::RightToLeft);
  }
  EXPECT_FALSE(FlipChildrenForLanguage(nullptr, 13));
}
