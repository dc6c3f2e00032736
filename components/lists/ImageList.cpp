/*
 * Brings each picture to one common size as it comes in, so a later change of that size drops the
 * pictures instead of rescaling them.
 */
#include "components/lists/ImageList.h"

void TImageList::SetSize(int32_t AWidth, int32_t AHeight) {
  // The same size again keeps the images.
  if (AWidth == Width_ && AHeight == Height_) return;
  Width_ = AWidth;
  Height_ = AHeight;
  Images_.clear();
}

int32_t TImageList::Add(const QPixmap& APixmap) {
  if (Width_ <= 0 || Height_ <= 0) {
    Width_ = APixmap.width();
    Height_ = APixmap.height();
  }
  if (APixmap.size() == QSize(Width_, Height_))
    Images_.push_back(APixmap);
  else
    Images_.push_back(APixmap.scaled(Width_, Height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  return Count() - 1;
}

QPixmap TImageList::Image(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return {};
  return Images_[AIndex];
}
