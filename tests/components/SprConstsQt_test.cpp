/*
 * Checks that a window and its children take the reading direction of the language, and that a
 * left-to-right edit keeps its own direction while its context menu takes the application's. The
 * language steps run on one window, so each starts from the direction the previous one left. The
 * menu test changes the application-wide direction and sets it back at the end, because later
 * tests in the process share it.
 */
#include "components/common/SprConstsQt.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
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
  // The repeated 13 and the repeated 0 return false: the result reports a change of direction, not
  // the direction itself.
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

TEST(LeftToRightEdit, StaysLeftToRightAndItsMenuFollowsTheApplication) {
  for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
    SCOPED_TRACE(direction);
    QGuiApplication::setLayoutDirection(direction);
    QWidget window;
    auto* edit = new TLeftToRightEdit(&window);
    window.setLayoutDirection(direction);
    EXPECT_EQ(edit->layoutDirection(), Qt::LeftToRight);
    // Starts as the opposite direction, so a menu that never opens fails the comparison too.
    Qt::LayoutDirection shown = direction == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft;
    bool seen = false;
    // Queued before the event is sent, because the menu runs its own event loop inside sendEvent;
    // closing the menu there lets sendEvent return.
    QTimer::singleShot(0, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        seen = true;
        shown = menu->layoutDirection();
        menu->close();
      }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(edit, &event);
    EXPECT_TRUE(seen);
    // A menu of another direction than the application's is drawn half mirrored.
    EXPECT_EQ(shown, direction);
  }
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}
