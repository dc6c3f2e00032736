// TOwnerDataListView: the report view that the list views of the library
// share. Its model keeps the rows; the view shows whole rows with a fixed
// height, no row header, no grid and no edit triggers of its own, hands a
// click on a header section to HeaderClicked, and knows the check-box area
// at the start edge of each row (the right edge from right to left).
//
// The state images (an unchecked and a checked box) belong to the view.
// Interface thread only.
#pragma once

#include <QTableView>
#include <cstdint>

#include "components/lists/ImageList.h"
#include "foundation/basic/KOBBasic.h"

// Draws the style's unchecked and then its checked check box, each on white,
// and appends them to AImageList (whose size becomes the indicator's).
void CreateCheckBoxStateImages(TImageList& AImageList);

class TOwnerDataListView : public QTableView {
 public:
  explicit TOwnerDataListView(QWidget* AParent = nullptr);

  TImageList& StateImages() { return StateImages_; }
  // Shown positions of the selected rows, ascending.
  TIntArray SelectedPositions() const;
  // A click on the header of list column AColumn (sorting, by the subclass).
  virtual void HeaderClicked(int32_t AColumn) = 0;

  // Pixels at 96 DPI to this screen's pixels and back.
  int ScaledPixels(int32_t A96) const;
  int32_t UnscaledPixels(int APixels) const;
  // Whether the viewport point AP lies within the first kCheckBoxArea
  // pixels (at 96 DPI) from the start edge of its row.
  bool InCheckBoxArea(const QPoint& AP) const;
  static constexpr int32_t kCheckBoxArea = 18;

 protected:
  // Row height from the font, or the state images when they are taller.
  void UpdateRowHeight(bool AWithStateImages);

  TImageList StateImages_;
};
