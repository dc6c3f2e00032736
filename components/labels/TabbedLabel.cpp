/*
 * Draws a strip of text tabs and builds a page control on top of it. The strip computes its
 * positions in Layout, paints from them and keeps the painted right edges, by which TabAtPos turns
 * a click into a tab index. The click goes through OnTabClick to the panel, which swaps the
 * visible page. Pages join and leave a panel through Qt's parent-change events, so setParent is
 * enough to move one. The panel's page list and the strip's captions must stay in the same order,
 * since one index is used for both.
 */
#include "components/labels/TabbedLabel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

QFont BoldOf(QFont AFont) {
  AFont.setBold(true);
  return AFont;
}

int LineHeight(const QFont& AFont) { return QFontMetrics(AFont).size(0, QStringLiteral("Wg")).height(); }

// These classes declare no Q_OBJECT, so qobject_cast could not tell them apart; dynamic_cast can.
// The result is null for a null pointer or another kind of widget.
TTabPanel* PanelOf(QWidget* AWidget) { return dynamic_cast<TTabPanel*>(AWidget); }

}  // namespace

// ---------------------------------------------------------------- TTabbedLabel

TTabbedLabel::TTabbedLabel(QWidget* AParent) : QWidget(AParent) {
  resize(250, 25);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TTabbedLabel::Changed() {
  updateGeometry();
  update();
}

void TTabbedLabel::SetTabs(const TStrArray& ATabs) {
  Tabs_ = ATabs;
  // An empty list leaves TabIndex_ as it was. Callers that replace the list and want to keep the
  // selection must save the index first, as RegisterPage does.
  if (!Tabs_.empty()) TabIndex_ = 0;
  Changed();
  // On a visible strip this paints at once and so renews the edges that TabAtPos reads.
  repaint();
}

void TTabbedLabel::SetTabText(int32_t AIndex, const std::string& AText) {
  if (AIndex < 0) return;
  // An index past the end adds empty tabs: with 2 tabs, index 4 makes 5.
  if (static_cast<size_t>(AIndex) >= Tabs_.size()) Tabs_.resize(AIndex + 1);
  Tabs_[AIndex] = AText;
  Changed();
}

// Builds one setter per line; an unchanged value triggers nothing. There is no range check, so
// TabIndex may lie outside the list, and then no tab is drawn as selected.
#define TABBED_SETTER(Name, Type, Field, After) \
  void TTabbedLabel::Set##Name(Type AValue) {   \
    if (AValue == Field) return;                \
    Field = AValue;                             \
    After();                                    \
  }
TABBED_SETTER(TabIndex, int32_t, TabIndex_, update)
TABBED_SETTER(TabSelectedBold, bool, TabSelectedBold_, update)
TABBED_SETTER(FixedTabWidth, int32_t, FixedTabWidth_, Changed)
TABBED_SETTER(TabSpacing, int32_t, TabSpacing_, Changed)
TABBED_SETTER(TabSpacingSidewards, bool, TabSpacingSidewards_, Changed)
TABBED_SETTER(TabStartPosition, int32_t, TabStartPosition_, update)
TABBED_SETTER(DrawTabBorders, bool, DrawTabBorders_, update)
TABBED_SETTER(DrawTabRects, bool, DrawTabRects_, update)
TABBED_SETTER(TabBorderColor, TColor, TabBorderColor_, update)
TABBED_SETTER(TabAlignment, Qt::Alignment, TabAlignment_, update)
#undef TABBED_SETTER

TTabbedLabel::TLayout TTabbedLabel::Layout() const {
  const QFontMetrics regular(font()), bold(BoldOf(font()));
  TLayout l;
  int x = TabStartPosition_;
  const int f = FixedTabWidth_;
  for (int i = 0; i < TabCount(); ++i) {
    const QString text = QString::fromStdString(Tabs_[i]);
    // The edges are built from the regular width, so selecting a tab moves no separator. A bold
    // text of 46 over a regular 40 starts 3 pixels further left, but not below 0.
    const int w = regular.horizontalAdvance(text);
    // With a fixed width of 100, a text of 40 in tab 1 starts at 130 and the tab ends at 200.
    // Otherwise the spacing is added before and after the text, before the first one only with
    // TabSpacingSidewards_.
    if (f > 0)
      x = i * f + (f - w) / 2;
    else if (i > 0 || TabSpacingSidewards_)
      x += TabSpacing_;
    int textX = x;
    // The bold text stays centred on where the regular one would be.
    if (i == TabIndex_ && TabSelectedBold_) textX = std::max(0, x - (bold.horizontalAdvance(text) - w) / 2);
    l.TextX.push_back(textX);
    x = f > 0 ? (i + 1) * f : x + w + TabSpacing_;
    l.RightEdges.push_back(x);
  }
  return l;
}

int32_t TTabbedLabel::TabAtPos(int AX) const {
  // Right to left, the strip is drawn mirrored: edges count from the right.
  if (layoutDirection() == Qt::RightToLeft) AX = width() - 1 - AX;
  // With edges 55 and 135, x 54 gives tab 0, 55 gives tab 1 and 135 gives -1. Before the first
  // paint there are no edges, so the result is -1.
  for (size_t i = 0; i < PaintedEdges_.size(); ++i)
    if (PaintedEdges_[i] > AX) return static_cast<int32_t>(i);
  return -1;
}

QSize TTabbedLabel::sizeHint() const {
  const int h = LineHeight(font()) * 3 / 2;
  int w = TabStartPosition_;
  if (FixedTabWidth_ > 0) {
    w += TabCount() * FixedTabWidth_;
  } else {
    const QFontMetrics fm(font());
    for (const std::string& tab : Tabs_) w += fm.horizontalAdvance(QString::fromStdString(tab));
    w += TabCount() * 2 * TabSpacing_;
    // Layout leaves out the spacing before the first tab as well: texts of 40 and 50 with spacing
    // 15 give 90 + 60 - 15 = 135, the last right edge.
    if (!TabSpacingSidewards_ && TabCount() > 0) w -= TabSpacing_;
  }
  return QSize(w, h);
}

void TTabbedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int h = height(), w = width();
  const TLayout l = Layout();
  // Positions are worked out from the left; right to left they are mirrored.
  const bool mirror = layoutDirection() == Qt::RightToLeft;
  auto mx = [mirror, w](int AX) { return mirror ? w - 1 - AX : AX; };
  auto line = [&painter, &mx](int AX1, int AY1, int AX2, int AY2) { painter.drawLine(mx(AX1), AY1, mx(AX2), AY2); };
  // The edges are kept unmirrored; TabAtPos mirrors the click instead.
  PaintedEdges_ = l.RightEdges;
  setCursor(TabCount() < 2 ? Qt::ArrowCursor : Qt::PointingHandCursor);
  const QColor border = ColorToQColor(TabBorderColor_, palette());
  const int y0 = (h - LineHeight(font())) / 2;
  if (DrawTabRects_ && TabStartPosition_ > 0) {
    painter.setPen(border);
    line(0, h - 1, TabStartPosition_, h - 1);
  }
  // p is the left edge of the current tab, which is the right edge of the one before.
  int p = TabStartPosition_;
  for (int i = 0; i < TabCount(); ++i) {
    const bool selected = i == TabIndex_ && TabSelectedBold_;
    const QFont f = selected ? BoldOf(font()) : font();
    painter.setFont(f);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString text = QString::fromStdString(Tabs_[i]);
    // Text is drawn from its left end, so mirroring needs its width too: in a strip of 200, a text
    // of 40 at 10 moves to 150.
    const int textX = mirror ? w - l.TextX[i] - QFontMetrics(f).horizontalAdvance(text) : l.TextX[i];
    painter.drawText(textX, y0 + QFontMetrics(f).ascent(), text);
    const int x = l.RightEdges[i];
    painter.setPen(border);
    if (DrawTabBorders_) {
      // The last tab gets a closing line only when frames are drawn.
      if (i < TabCount() - 1 || DrawTabRects_) line(x, 0, x, h);
      if (DrawTabRects_ && i == 0) line(p, 0, p, h);
    }
    if (DrawTabRects_) {
      line(p, 0, x, 0);
      // The selected tab has no bottom line, so it looks open towards the page.
      if (i != TabIndex_) line(p, h - 1, x, h - 1);
    }
    p = x;
  }
  if (DrawTabRects_) line(p, h - 1, w, h - 1);
}

void TTabbedLabel::mousePressEvent(QMouseEvent* AEvent) {
  QWidget::mousePressEvent(AEvent);
  const int32_t tab = TabAtPos(AEvent->position().toPoint().x());
  if (tab < 0) return;
  // The handler runs before the index is set here, so it may still read the old TabIndex(). An
  // index that the handler gives the strip is overwritten afterwards.
  if (OnTabClick) OnTabClick(this, tab);
  TabIndex_ = tab;
  repaint();
}

// ---------------------------------------------------------------- TTabPanelTab

TTabPanelTab::TTabPanelTab(QWidget* AParent) : QWidget(AParent) {
  setFocusPolicy(Qt::NoFocus);
  hide();
  // While the base constructor runs, event() of this class cannot be reached yet, so a parent
  // passed in has to be told here.
  if (TTabPanel* panel = PanelOf(AParent)) panel->RegisterPage(this);
}

void TTabPanelTab::SetCaption(const std::string& AValue) {
  if (AValue == Caption_) return;
  Caption_ = AValue;
  if (TTabPanel* panel = PanelOf(parentWidget())) {
    panel->Strip()->SetTabText(panel->IndexOfTab(this), AValue);
    panel->update();
  }
}

int32_t TTabPanelTab::Index() const {
  const TTabPanel* panel = PanelOf(parentWidget());
  return panel ? panel->IndexOfTab(this) : -1;
}

bool TTabPanelTab::event(QEvent* AEvent) {
  // Qt sends the first event while the old parent is still set and the second once the new one is,
  // so parentWidget() names the panel to leave and then the panel to join.
  if (AEvent->type() == QEvent::ParentAboutToChange) {
    if (TTabPanel* panel = PanelOf(parentWidget())) panel->UnregisterPage(this);
  } else if (AEvent->type() == QEvent::ParentChange) {
    if (TTabPanel* panel = PanelOf(parentWidget())) panel->RegisterPage(this);
  }
  return QWidget::event(AEvent);
}

// ---------------------------------------------------------------- TTabPanel

TTabPanel::TTabPanel(QWidget* AParent) : QWidget(AParent) {
  resize(150, 300);
  setFocusPolicy(Qt::TabFocus);
  Layout_ = new QVBoxLayout(this);
  Layout_->setContentsMargins(0, 0, 0, 0);
  Layout_->setSpacing(0);
  Strip_ = new TTabbedLabel(this);
  Strip_->OnTabClick = [this](TTabbedLabel*, int32_t ATab) { SetTabIndex(ATab); };
  Layout_->addWidget(Strip_);
}

// The pages are child widgets, deleted later by QWidget's destructor. With the flag set,
// RegisterPage and UnregisterPage change nothing.
TTabPanel::~TTabPanel() { Destroying_ = true; }

TTabPanelTab* TTabPanel::AddTab(const std::string& ACaption) {
  // Created without a parent so that the caption is in place before setParent leads to
  // RegisterPage, which copies it to the strip. With 2 pages, an empty caption becomes "Tab3".
  auto* page = new TTabPanelTab();
  page->SetCaption(ACaption.empty() ? "Tab" + std::to_string(TabCount() + 1) : ACaption);
  page->setParent(this);  // registers it
  update();
  return page;
}

void TTabPanel::RegisterPage(TTabPanelTab* APage) {
  if (Destroying_ || IndexOfTab(APage) >= 0) return;
  APage->hide();
  Pages_.push_back(APage);
  // With the strip at the bottom the page goes in just before it. The stretch of 1 gives the page
  // the spare height.
  Layout_->insertWidget(TabsPosition_ == tpBottom ? Layout_->count() - 1 : Layout_->count(), APage, 1);
  TStrArray tabs = Strip_->Tabs();
  tabs.push_back(APage->Caption());
  // SetTabs selects tab 0, so the strip's index is saved and put back.
  const int32_t stripIndex = Strip_->TabIndex();
  Strip_->SetTabs(tabs);
  Strip_->SetTabIndex(stripIndex);
  // With no page open, as at the start or after the open one was removed, the new page opens and
  // OnTabChange runs.
  if (TabIndex_ == -1) SetTabIndex(TabCount() - 1);
}

void TTabPanel::UnregisterPage(TTabPanelTab* APage) {
  const int32_t index = IndexOfTab(APage);
  if (index < 0 || Destroying_) return;
  Layout_->removeWidget(APage);
  Pages_.erase(Pages_.begin() + index);
  TStrArray tabs = Strip_->Tabs();
  if (static_cast<size_t>(index) < tabs.size()) tabs.erase(tabs.begin() + index);
  Strip_->SetTabs(tabs);
  // Removing the open page leaves none open and raises no event. Removing an earlier one shifts
  // the index: with page 3 open, taking out page 1 makes it 2.
  if (TabIndex_ == index) TabIndex_ = -1;
  else if (TabIndex_ > index) --TabIndex_;
  Strip_->SetTabIndex(TabIndex_);
}

void TTabPanel::SetTabIndex(int32_t AValue) {
  if (AValue == TabIndex_ || AValue < -1 || AValue >= TabCount()) return;
  // The old page is hidden before the new one is shown, so the two never share the layout's space.
  // GetTab returns null for -1.
  if (TTabPanelTab* old = GetTab(TabIndex_)) old->hide();
  TabIndex_ = AValue;
  if (AValue == -1) return;
  Pages_[AValue]->show();
  // Needed when the change comes from code and not from a click on the strip.
  Strip_->SetTabIndex(AValue);
  // Called last, so ActiveTab() already gives the new page in the handler.
  if (OnTabChange) OnTabChange(this, AValue);
}

TTabPanelTab* TTabPanel::GetTab(int32_t AIndex) const {
  return AIndex >= 0 && AIndex < TabCount() ? Pages_[AIndex] : nullptr;
}

int32_t TTabPanel::IndexOfTab(const TTabPanelTab* APage) const {
  const auto it = std::find(Pages_.begin(), Pages_.end(), APage);
  return it == Pages_.end() ? -1 : static_cast<int32_t>(it - Pages_.begin());
}

void TTabPanel::ShowPage(TTabPanelTab* APage) {
  // A page that is not in this panel has index -1 and is ignored.
  const int32_t index = IndexOfTab(APage);
  if (index >= 0 && index != TabIndex_) SetTabIndex(index);
}

void TTabPanel::SetTabsPosition(TTabPosition AValue) {
  if (AValue == TabsPosition_) return;
  TabsPosition_ = AValue;
  if (AValue != tpTop && AValue != tpBottom) return;
  // The strip's place in the layout decides where it appears. For tpBottom it must be the last
  // item, because RegisterPage inserts new pages at count() - 1.
  Layout_->removeWidget(Strip_);
  if (AValue == tpTop)
    Layout_->insertWidget(0, Strip_);
  else
    Layout_->addWidget(Strip_);
}
