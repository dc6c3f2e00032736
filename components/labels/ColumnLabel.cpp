/*
 * Splits a caption into a grid of cells when it is set and works out the column positions anew at
 * each paint, from the font then in use. Cells_ and Marks_ are built together in the same shape,
 * so one pair of indexes serves both. Painting fetches the column starts, takes the format prefix
 * off each cell if formatting is on, and draws the text without cutting it at the column's end.
 */
#include "components/labels/ColumnLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {
constexpr char kNoWidthMarker[] = "#CLS#";
}

TColumnLabel::TColumnLabel(QWidget* AParent) : QWidget(AParent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  SetCaption("");
}

void TColumnLabel::SetCaption(const std::string& AValue) {
  Caption_ = AValue;
  Cells_.clear();
  ExplodeTo2D(Cells_, AValue, "\r\n", "\t");
  // If the split yields no rows, one empty cell stands in, so the label keeps the height of one
  // line.
  if (Cells_.empty()) Cells_.push_back({""});
  Marks_.assign(Cells_.size(), {});
  for (size_t i = 0; i < Cells_.size(); ++i) {
    Marks_[i].assign(Cells_[i].size(), false);
    for (size_t j = 0; j < Cells_[i].size(); ++j)
      if (Cells_[i][j].starts_with(kNoWidthMarker)) {
        // sizeof counts the closing zero too, hence the minus 1: five characters are removed.
        Cells_[i][j].erase(0, sizeof kNoWidthMarker - 1);
        Marks_[i][j] = true;
      }
  }
  updateGeometry();
  update();
}

void TColumnLabel::SetFormattingEnabled(bool AValue) {
  if (AValue == FormattingEnabled_) return;
  FormattingEnabled_ = AValue;
  // A repaint is enough, since sizeHint depends on the font and the number of lines alone.
  update();
}

void TColumnLabel::SetFixedColumnWidth(int AValue) {
  if (AValue == FixedColumnWidth_) return;
  FixedColumnWidth_ = AValue;
  update();
}

int TColumnLabel::LineHeight() const { return QFontMetrics(font()).size(0, QStringLiteral("Wg")).height(); }

std::vector<int> TColumnLabel::ColumnStarts() const {
  size_t columns = 0;
  for (const TStrArray& row : Cells_) columns = std::max(columns, row.size());
  std::vector<int> starts(columns, 0);
  if (FixedColumnWidth_ > 0) {
    // A fixed width ignores the texts: 80 gives the starts 0, 80, 160.
    for (size_t j = 0; j < columns; ++j) starts[j] = static_cast<int>(j) * FixedColumnWidth_;
    return starts;
  }
  // Cells are measured as stored, a format prefix included.
  const QFontMetrics fm(font());
  // A column is as wide as its widest unmarked cell plus a gap of 20 pixels. If it has marked
  // cells alone it stays 0 wide, and the next column starts at the same x.
  std::vector<int> widths(columns, 0);
  for (size_t i = 0; i < Cells_.size(); ++i)
    for (size_t j = 0; j < Cells_[i].size(); ++j)
      if (!Marks_[i][j])
        widths[j] = std::max(widths[j], fm.horizontalAdvance(QString::fromStdString(Cells_[i][j])) + 20);
  // Widths of 50, 70 and 30 give the starts 0, 50 and 120.
  for (size_t j = 1; j < columns; ++j) starts[j] = starts[j - 1] + widths[j - 1];
  return starts;
}

// ABold and AColor are written only when a part sets them, so the caller must preset both. Unknown
// parts are skipped but still leave the text with the prefix.
bool TColumnLabel::ParseFormatPrefix(const std::string& ACell, bool& ABold, TColor& AColor, std::string& AText) {
  AText = ACell;
  const size_t blank = ACell.find(' ');
  if (!ACell.starts_with('\\') || blank == std::string::npos) return false;
  for (const std::string& part : ExplodeList(ACell.substr(0, blank), false, false, true, ByteSetOf("\\"))) {
    if (part == "b")
      ABold = true;
    else if (part.size() == 7 && part[0] == 'c')
      AColor = HTMLToColorDef(part.substr(1), clBlack);
  }
  AText = ACell.substr(blank + 1);
  return true;
}

QSize TColumnLabel::sizeHint() const { return QSize(0, static_cast<int>(Cells_.size()) * LineHeight()); }

void TColumnLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int h = LineHeight();
  const std::vector<int> starts = ColumnStarts();
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  for (size_t i = 0; i < Cells_.size(); ++i)
    for (size_t j = 0; j < Cells_[i].size(); ++j) {
      QFont f = font();
      QColor color = palette().color(QPalette::WindowText);
      std::string text = Cells_[i][j];
      if (FormattingEnabled_) {
        bool bold = false;
        TColor c = clBlack;
        ParseFormatPrefix(Cells_[i][j], bold, c, text);
        f.setBold(bold);
        color = ColorToQColor(c, palette());
      }
      painter.setFont(f);
      painter.setPen(color);
      const QString s = QString::fromStdString(text);
      const QFontMetrics fm(f);
      // Right to left, the columns run from the right edge.
      const int x = rightToLeft ? width() - starts[j] - fm.horizontalAdvance(s) : starts[j];
      painter.drawText(x, static_cast<int>(i) * h + fm.ascent(), s);
    }
}

void TColumnLabel::changeEvent(QEvent* AEvent) {
  QWidget::changeEvent(AEvent);
  // The font decides the line height and with it the size hint.
  if (AEvent->type() == QEvent::FontChange) updateGeometry();
}
