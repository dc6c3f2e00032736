#include "components/common/SprConstsQt.h"

#include <QWidget>

bool FlipChildrenForLanguage(QWidget* AControl, TLanguageID ALanguageID) {
  if (!AControl) return false;
  const bool flipped = AControl->layoutDirection() == Qt::RightToLeft;
  const bool flip = IsRightToLeftLanguage(ALanguageID) != flipped;
  if (flip) AControl->setLayoutDirection(flipped ? Qt::LeftToRight : Qt::RightToLeft);
  return flip;
}
