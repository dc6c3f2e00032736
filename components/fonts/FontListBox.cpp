/*
 * Shows a scrolling list whose items are a text drawn in a named font, with an optional subtitle
 * below. The model keeps selection, top item and item heights; the widget turns keys, clicks and
 * the wheel into model changes, then brings the scroll bar, the OnSelectFont callback and the
 * viewport up to date. Painting runs the other way: it asks OnData for the texts and stores names
 * and measured heights in the model. Hit testing, scrolling into view and the fit count rely on
 * those heights, so they build on an earlier paint.
 */
#include "components/fonts/FontListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "foundation/basic/KOBBasic.h"

void TFontListBoxModel::SetCount(int32_t AValue) {
  if (AValue == Count_) return;
  if (OwnerData) Count_ = std::max(0, AValue);
  // Fresh records drop names, heights and selection together. An unchanged count returns above and
  // keeps them all.
  Items_.assign(size_t(Count_), TFontListBoxItemInfoRec{});
  ItemIndex_ = -1;
  FitCount = 0;
  SubTitleHeight = 0;
  if (TopIndex_ > Count_) TopIndex_ = 0;
}

bool TFontListBoxModel::SetTopIndex(int32_t AValue) {
  if (AValue < 0 || AValue >= Count_) return false;
  TopIndex_ = AValue;
  return true;
}

// Forgets the measurements only; names, selection and top item stay, and the next paint measures
// again.
void TFontListBoxModel::ResetHeights() {
  for (auto& item : Items_) item.Height = 0;
  FitCount = 0;
  SubTitleHeight = 0;
}

// An item above the top, or one that does not fit whole below it, becomes the top item. With
// heights of 40, a view of 100 and top 2, the sums are 40, 80 and 120, so item 3 is the last that
// fits: asking for 3 changes nothing, asking for 4 makes 4 the top.
void TFontListBoxModel::MakeVisible(int32_t AIndex, int32_t AViewHeight) {
  if (AIndex < 0 || AIndex >= Count_) return;
  if (AIndex < TopIndex_) {
    TopIndex_ = AIndex;
    return;
  }
  int64_t sum = 0;
  int32_t lastFitting = TopIndex_ - 1;
  for (int32_t i = TopIndex_; i < Count_; ++i) {
    sum += Items_[size_t(i)].Height;
    if (sum > AViewHeight) break;
    lastFitting = i;
  }
  if (AIndex > lastFitting) TopIndex_ = AIndex;
}

void TFontListBoxModel::SelectIndex(int32_t AIndex, bool AClearOthers, int32_t AViewHeight) {
  if (Count_ <= 0) return;
  if (AClearOthers)
    for (auto& item : Items_) item.Selected = false;
  // Callers may pass an index one step outside the list: Up on item 0 asks for -1 and stays on 0.
  // The count check above also keeps the clamp's bounds in order.
  AIndex = std::clamp(AIndex, 0, Count_ - 1);
  Items_[size_t(AIndex)].Selected = true;
  ItemIndex_ = AIndex;
  MakeVisible(AIndex, AViewHeight);
}

// AY counts from the top of the view. With heights of 40 and top 2, a y of 39 gives item 2 and a y
// of 40 gives item 3; below the last item the result is -1.
int32_t TFontListBoxModel::ItemAt(int32_t AY) const {
  int64_t sum = 0;
  for (int32_t i = std::max(0, TopIndex_); i < Count_; ++i) {
    sum += Items_[size_t(i)].Height;
    if (sum > AY) return i;
  }
  return -1;
}

bool TFontListBoxModel::Key(TKey AKey, bool ACtrl, int32_t AViewHeight, bool& ANotify) {
  ANotify = false;
  if (Count_ <= 0) return false;
  const bool clear = !ACtrl;
  switch (AKey) {
    case TKey::Up: SelectIndex(ItemIndex_ - 1, clear, AViewHeight); break;
    case TKey::Down: SelectIndex(ItemIndex_ + 1, clear, AViewHeight); break;
    case TKey::Home: SelectIndex(0, clear, AViewHeight); break;
    case TKey::End: SelectIndex(Count_ - 1, clear, AViewHeight); break;
    case TKey::PageUp: SelectIndex(std::max(0, ItemIndex_ - LargeChange_), clear, AViewHeight); break;
    case TKey::PageDown: {
      const int32_t c = std::max(0, std::min(Count_ - 1, ItemIndex_ + LargeChange_));
      SelectIndex(c, clear, AViewHeight);
      // Puts the new item at the bottom of the page instead of the top. From item 4 with a page of
      // 5, item 9 is selected; if it did not fit, it has just become the top, and this call moves
      // the top back to 5.
      MakeVisible(std::max(0, std::min(Count_ - 1, c - LargeChange_ + 1)), AViewHeight);
      break;
    }
    case TKey::SelectAll:
      for (auto& item : Items_) item.Selected = true;
      // Leaves before ANotify is set, since the current item has not changed.
      return true;
  }
  ANotify = true;
  return true;
}

void TFontListBoxModel::Click(int32_t AY, bool ACtrl, bool AShift) {
  if (!(MultiSelect && ACtrl))
    for (auto& item : Items_) item.Selected = false;
  const int32_t clicked = ItemAt(AY);
  if (MultiSelect && AShift && ItemIndex_ >= 0 && ItemIndex_ < Count_ && clicked >= 0)
    for (int32_t i = std::min(ItemIndex_, clicked); i <= std::max(ItemIndex_, clicked); ++i)
      Items_[size_t(i)].Selected = true;
  // Set after the range above, which starts at the old current item. The start moves along: a
  // click on 2 and Shift-clicks on 5 and then 7 select 2 to 5, then 5 to 7. A click below the
  // items leaves no current item.
  ItemIndex_ = clicked;
  if (clicked >= 0) Items_[size_t(clicked)].Selected = true;
}

// InitialFontName doubles as the name last reported, so choosing the same font again, even through
// another item, reports nothing.
bool TFontListBoxModel::NotifySelect() {
  if (ItemIndex_ < 0 || ItemIndex_ >= Count_) return false;
  const std::string& name = Items_[size_t(ItemIndex_)].FontName;
  if (name == InitialFontName) return false;
  InitialFontName = name;
  return true;
}

// ---------------------------------------------------------------------------

TFontListBox::TFontListBox(QWidget* AParent) : QAbstractScrollArea(AParent) {
  resize(100, 100);
  setFrameShape(QFrame::StyledPanel);
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  verticalScrollBar()->setPageStep(3);
  UpdateScrollBar();
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int AValue) {
    if (SyncingScrollBar_) return;
    if (Model_.SetTopIndex(AValue)) viewport()->update();
  });
}

void TFontListBox::UpdateScrollBar() {
  // setRange can clamp the bar's value and emit valueChanged. If the range shrinks to 5 while the
  // bar stands at 8, the handler would, without this flag, store 5 as the model's top before
  // setValue reads it.
  SyncingScrollBar_ = true;
  verticalScrollBar()->setRange(0, Model_.ScrollMax());
  verticalScrollBar()->setValue(Model_.TopIndex());
  verticalScrollBar()->setPageStep(Model_.LargeChange());
  SyncingScrollBar_ = false;
}

void TFontListBox::SetCount(int32_t AValue) {
  if (AValue == Model_.Count()) return;
  Model_.SetCount(AValue);
  UpdateScrollBar();
  viewport()->update();
}

void TFontListBox::SelectItem(int32_t AIndex) {
  Model_.SelectIndex(AIndex, true, viewport()->height());
  // Moves the item to the top of the view even if it was already visible. OnSelectFont is not
  // called on this path.
  Model_.SetTopIndex(Model_.ItemIndex());
  UpdateScrollBar();
  viewport()->update();
}

void TFontListBox::SetSubTitleFont(const std::string& AValue) {
  if (AValue == SubTitleFont_) return;
  SubTitleFont_ = AValue;
  viewport()->update();
}

void TFontListBox::SetFontColor(TColor AValue) {
  if (AValue == FontColor_) return;
  FontColor_ = AValue;
  viewport()->update();
}

void TFontListBox::SetSubTitleFontColor(TColor AValue) {
  if (AValue == SubTitleFontColor_) return;
  SubTitleFontColor_ = AValue;
  viewport()->update();
}

void TFontListBox::SetBackgroundColor(TColor AValue) {
  if (AValue == BackgroundColor_) return;
  BackgroundColor_ = AValue;
  // The selection colour depends on the background, so it is worked out again from the unchanged
  // highlight colour. SetHighlightColor must therefore not return early on an equal value; it also
  // does the repaint.
  SetHighlightColor(HighlightColor_);
}

void TFontListBox::SetHighlightColor(TColor AValue) {
  HighlightColor_ = AValue;
  SelectionColor_ = BackgroundColor_ == clWhite ? HighlightColor_ : ShiftColor(BackgroundColor_);
  viewport()->update();
}

QFont TFontListBox::ItemFont(const std::string& AName, TFontStyles AStyles) const {
  QFont f(QString::fromStdString(AName));
  if (FontSize_ > 0) f.setPointSize(FontSize_);
  f.setBold(AStyles & fsBold);
  f.setItalic(AStyles & fsItalic);
  return f;
}

void TFontListBox::Notify() {
  if (Model_.NotifySelect() && OnSelectFont) OnSelectFont(this, Model_.InitialFontName);
}

// Counted from the end: how many items fit, so that the scroll range stops
// with the last page full.
void TFontListBox::ComputeFitCount() {
  auto& items = Model_.Items();
  const int viewHeight = viewport()->height();
  int64_t sum = 0;
  int32_t fit = 0;
  for (int32_t i = Model_.Count() - 1; i >= 0; --i) {
    auto& item = items[size_t(i)];
    if (item.Height <= 0) {
      if (item.FontName.empty() && OnData) {
        TFontStyles styles = 0;
        OnData(this, LastFontName_, LastTextFont_, LastSubTitle_, styles, i);
        item.FontName = LastFontName_;
      }
      TStrArray lines;
      const int count = std::max(1, int(SplitLines(lines, LastTextFont_)));
      const QFontMetrics metrics(ItemFont(item.FontName, 0));
      // An estimate for items not painted yet, using the subtitle height of an earlier paint and
      // at least one line of text. paintEvent replaces it with the real height.
      item.Height = 3 * SpacingBetweenItems_ + Model_.SubTitleHeight + count * metrics.height();
    }
    sum += item.Height;
    if (sum > viewHeight) break;
    ++fit;
  }
  Model_.FitCount = fit;
}

void TFontListBox::paintEvent(QPaintEvent*) {
  if (ShowSubTitle_ && SubTitleFont_.empty()) SubTitleFont_ = font().family().toStdString();
  // The fit count needs a subtitle height, which only painting supplies, so after a reset the
  // first paint measures and a later one gets here.
  if (Model_.FitCount == 0 && Model_.SubTitleHeight > 0 && Model_.Count() > 0) {
    ComputeFitCount();
    UpdateScrollBar();
  }
  const int width = viewport()->width(), height = viewport()->height();
  QPixmap buffer(viewport()->size() * devicePixelRatioF());
  buffer.setDevicePixelRatio(devicePixelRatioF());
  const QPalette& pal = palette();
  buffer.fill(ColorToQColor(BackgroundColor_, pal));
  QPainter p(&buffer);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  auto drawLines = [&](const std::string& AText, const QFont& AFont, TColor AColor, int& AY) {
    p.setFont(AFont);
    p.setPen(ColorToQColor(AColor, pal));
    const QFontMetrics metrics(AFont);
    TStrArray lines;
    SplitLines(lines, AText);
    if (lines.empty()) lines.emplace_back();
    for (size_t j = 0; j < lines.size(); ++j) {
      const QString line = QString::fromStdString(lines[j]);
      const int x = rtl ? width - 8 - metrics.horizontalAdvance(line) : 8;
      // drawText expects the baseline, hence the ascent: from y 10 with a line height of 16 and an
      // ascent of 12, the second line is drawn at 38.
      p.drawText(x, AY + int(j) * metrics.height() + metrics.ascent(), line);
    }
    AY += int(lines.size()) * metrics.height();
  };
  int y = 0;
  auto& items = Model_.Items();
  for (int32_t i = Model_.TopIndex(); i < Model_.Count(); ++i) {
    auto& item = items[size_t(i)];
    const int top = y;
    // An item without a height fills the rest of the view; the items after it paint over the
    // excess.
    const int h = item.Height > 0 ? item.Height : height - y;
    if (item.Selected)
      p.fillRect(0, y, width, h - 1, ColorToQColor(SelectionColor_, pal));
    else
      p.fillRect(0, y, width, h, ColorToQColor(BackgroundColor_, pal));
    y += SpacingBetweenItems_;
    TFontStyles styles = 0;
    if (Model_.OwnerData && OnData) OnData(this, LastFontName_, LastTextFont_, LastSubTitle_, styles, i);
    if (Model_.OwnerData) item.FontName = LastFontName_;
    if (ShowFont_) drawLines(LastTextFont_, ItemFont(LastFontName_, styles), FontColor_, y);
    if (ShowFont_ && ShowSubTitle_) y += SpacingInItems_;
    if (ShowSubTitle_) {
      QFont sub(QString::fromStdString(SubTitleFont_));
      if (SubTitleFontSize_ > 0) sub.setPointSize(SubTitleFontSize_);
      const int before = y;
      drawLines(LastSubTitle_, sub, SubTitleFontColor_, y);
      Model_.SubTitleHeight = y - before;
    }
    y += SpacingBetweenItems_;
    // Stores what was really drawn, so that ItemAt matches the picture.
    item.Height = y - top;
    // A page is one less than the number of whole items, so paging keeps one in view: if the top
    // is 2 and item 6 overflows, items 2 to 5 are whole and the page is 3.
    if (y > height) {
      // An item taller than the view must still page by one.
      Model_.SetLargeChange(i - Model_.TopIndex() - 1);
      break;
    }
  }
  p.end();
  QPainter(viewport()).drawPixmap(0, 0, buffer);
}

void TFontListBox::resizeEvent(QResizeEvent* AEvent) {
  QAbstractScrollArea::resizeEvent(AEvent);
  // Lines are not wrapped, so item heights survive a resize; only the number that fits must be
  // counted again.
  Model_.FitCount = 0;
}

void TFontListBox::keyPressEvent(QKeyEvent* AEvent) {
  using TKey = TFontListBoxModel::TKey;
  const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  TKey key;
  switch (AEvent->key()) {
    case Qt::Key_Up: key = TKey::Up; break;
    case Qt::Key_Down: key = TKey::Down; break;
    case Qt::Key_Home: key = TKey::Home; break;
    case Qt::Key_End: key = TKey::End; break;
    case Qt::Key_PageUp: key = TKey::PageUp; break;
    case Qt::Key_PageDown: key = TKey::PageDown; break;
    case Qt::Key_A:
      // The whole modifier set is compared, so Ctrl+Shift+A goes to the base class.
      if (mods != Qt::ControlModifier && mods != Qt::MetaModifier) {
        QAbstractScrollArea::keyPressEvent(AEvent);
        return;
      }
      key = TKey::SelectAll;
      break;
    default: QAbstractScrollArea::keyPressEvent(AEvent); return;
  }
  bool notify = false;
  if (Model_.Key(key, ctrl, viewport()->height(), notify)) {
    UpdateScrollBar();
    if (notify) Notify();
    viewport()->update();
  }
  AEvent->accept();
}

void TFontListBox::mousePressEvent(QMouseEvent* AEvent) {
  setFocus();
  // A right click takes the focus but leaves the selection alone.
  if (AEvent->button() == Qt::RightButton) return;
  Model_.Click(int32_t(AEvent->position().y()), AEvent->modifiers() & Qt::ControlModifier,
               AEvent->modifiers() & Qt::ShiftModifier);
  Notify();
  viewport()->update();
}

void TFontListBox::wheelEvent(QWheelEvent* AEvent) {
  const bool up = AEvent->angleDelta().y() > 0;
  if (AEvent->modifiers() & Qt::ControlModifier) {
    if (up)
      SetFontSize(FontSize_ + 1);
    else if (FontSize_ > 1)
      SetFontSize(FontSize_ - 1);
  } else {
    const int position = std::clamp(verticalScrollBar()->value() + (up ? -3 : 3), 0, Model_.Count());
    // The bar limits the value to its own range, and its valueChanged handler moves the model's
    // top and repaints; at either end nothing changes.
    verticalScrollBar()->setValue(position);
  }
  AEvent->accept();
}
