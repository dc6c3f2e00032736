// TImageList: pictures of one size under stable indexes (the position at
// which each was added). Holds copies; interface thread only.
#pragma once

#include <QPixmap>
#include <cstdint>
#include <vector>

class TImageList {
 public:
  TImageList() = default;
  virtual ~TImageList() = default;

  int32_t Width() const { return Width_; }
  int32_t Height() const { return Height_; }
  // Setting another size empties the list: every image has the list's size.
  void SetSize(int32_t AWidth, int32_t AHeight);

  // Appends APixmap, scaled to the list's size when it differs; returns its
  // index. A list without a size takes the first image's.
  int32_t Add(const QPixmap& APixmap);
  void Clear() { Images_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(Images_.size()); }
  // A null pixmap for an index outside the list.
  QPixmap Image(int32_t AIndex) const;

 private:
  int32_t Width_ = 0;
  int32_t Height_ = 0;
  std::vector<QPixmap> Images_;
};
