/*
 * Sets up a table view that looks and selects like a report list, and does the pixel arithmetic
 * its subclasses need. Row height comes from the font and the state images, the check-box area
 * from the logical DPI. The constructor sizes rows by the font alone, as the state images are
 * still empty then; UpdateRowHeight has to run again once they are filled and shown.
 */
#include "components/lists/OwnerDataListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

void CreateCheckBoxStateImages(TImageList& AImageList) {
  QStyle* style = QApplication::style();
  QStyleOptionButton option;
  const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option);
  const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option);
  // Images already there in this same size stay, and the two boxes go in after them.
  AImageList.SetSize(w, h);
  option.rect = QRect(0, 0, w, h);
  for (QStyle::StateFlag state : {QStyle::State_Off, QStyle::State_On}) {
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::white);
    option.state = QStyle::State_Enabled | state;
    QPainter painter(&pixmap);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    // Painting has to end before the list copies the pixmap.
    painter.end();
    AImageList.Add(pixmap);
  }
}

TOwnerDataListView::TOwnerDataListView(QWidget* AParent) : QTableView(AParent) {
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setStretchLastSection(false);
  setSelectionBehavior(SelectRows);
  setEditTriggers(NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setHorizontalScrollMode(ScrollPerPixel);
  setTabKeyNavigation(false);
  UpdateRowHeight(false);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int ASection) { HeaderClicked(ASection); });
}

TIntArray TOwnerDataListView::SelectedPositions() const {
  TIntArray result;
  if (selectionModel() == nullptr) return result;
  for (const QItemSelectionRange& range : selectionModel()->selection())
    for (int pos = range.top(); pos <= range.bottom(); ++pos) result.push_back(pos);
  // The ranges of a selection need not come in row order, hence the sort.
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

int TOwnerDataListView::ScaledPixels(int32_t A96) const {
  // Adding 0.5 before the cast rounds to nearest: 18 at 120 DPI is 22.5 and gives 23.
  return static_cast<int>(A96 * logicalDpiX() / 96.0 + 0.5);
}

int32_t TOwnerDataListView::UnscaledPixels(int APixels) const {
  return static_cast<int32_t>(APixels * 96.0 / logicalDpiX() + 0.5);
}

bool TOwnerDataListView::InCheckBoxArea(const QPoint& AP) const {
  // Mirrored, the distance counts from the right edge: x 199 in a viewport 200 wide gives 0.
  const int fromStart = layoutDirection() == Qt::RightToLeft ? viewport()->width() - 1 - AP.x() : AP.x();
  return fromStart >= 0 && fromStart < ScaledPixels(kCheckBoxArea);
}

void TOwnerDataListView::UpdateRowHeight(bool AWithStateImages) {
  int h = fontMetrics().height() + 4;
  if (AWithStateImages && StateImages_.Height() > 0) h = std::max(h, StateImages_.Height() + 2);
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(h);
}
