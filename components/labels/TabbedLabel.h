// TTabbedLabel: a one-line strip of clickable text tabs, one of them
// selected (drawn bold), with optional separators and frames.
// TTabPanel / TTabPanelTab: a page control made of such a strip and one
// child page per tab, of which only the selected one is visible.
// Interface thread only; pages are children of their panel.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/common/KOBGraphicFuncs.h"
#include "foundation/basic/KOBBasic.h"

class QVBoxLayout;

class TTabbedLabel : public QWidget {
 public:
  explicit TTabbedLabel(QWidget* AParent = nullptr);

  const TStrArray& Tabs() const { return Tabs_; }
  // Copies the list; with at least one tab the first is selected (no event).
  void SetTabs(const TStrArray& ATabs);
  int32_t TabCount() const { return static_cast<int32_t>(Tabs_.size()); }
  void SetTabText(int32_t AIndex, const std::string& AText);
  int32_t TabIndex() const { return TabIndex_; }
  void SetTabIndex(int32_t AValue);
  bool TabSelectedBold() const { return TabSelectedBold_; }
  void SetTabSelectedBold(bool AValue);
  int32_t FixedTabWidth() const { return FixedTabWidth_; }
  void SetFixedTabWidth(int32_t AValue);
  int32_t TabSpacing() const { return TabSpacing_; }
  void SetTabSpacing(int32_t AValue);
  bool TabSpacingSidewards() const { return TabSpacingSidewards_; }
  void SetTabSpacingSidewards(bool AValue);
  int32_t TabStartPosition() const { return TabStartPosition_; }
  void SetTabStartPosition(int32_t AValue);
  bool DrawTabBorders() const { return DrawTabBorders_; }
  void SetDrawTabBorders(bool AValue);
  bool DrawTabRects() const { return DrawTabRects_; }
  void SetDrawTabRects(bool AValue);
  TColor TabBorderColor() const { return TabBorderColor_; }
  void SetTabBorderColor(TColor AValue);
  Qt::Alignment TabAlignment() const { return TabAlignment_; }  // stored, not drawn
  void SetTabAlignment(Qt::Alignment AValue);

  // Where each tab's text starts and where each tab ends, for the widget's font.
  struct TLayout {
    std::vector<int> TextX;
    std::vector<int> RightEdges;
  };
  TLayout Layout() const;
  // The first tab whose right edge (from the last paint) lies beyond AX; -1.
  int32_t TabAtPos(int AX) const;

  std::function<void(TTabbedLabel* ASender, int32_t ATab)> OnTabClick;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;

 private:
  void Changed();

  TStrArray Tabs_;
  int32_t TabIndex_ = -1;
  bool TabSelectedBold_ = true;
  int32_t FixedTabWidth_ = 0;
  int32_t TabSpacing_ = 15;
  bool TabSpacingSidewards_ = false;
  int32_t TabStartPosition_ = 0;
  bool DrawTabBorders_ = true;
  bool DrawTabRects_ = false;
  TColor TabBorderColor_ = clBtnShadow;
  Qt::Alignment TabAlignment_ = Qt::AlignLeft;
  std::vector<int> PaintedEdges_;
};

class TTabPanel;

class TTabPanelTab : public QWidget {
 public:
  explicit TTabPanelTab(QWidget* AParent = nullptr);

  const std::string& Caption() const { return Caption_; }
  void SetCaption(const std::string& AValue);
  // Position in the owning panel's pages; -1 outside a tab panel.
  int32_t Index() const;
  std::string StrID;  // free for the caller

 protected:
  bool event(QEvent* AEvent) override;

 private:
  std::string Caption_;
};

enum TTabPosition : int32_t { tpTop, tpBottom, tpLeft, tpRight };

class TTabPanel : public QWidget {
 public:
  explicit TTabPanel(QWidget* AParent = nullptr);
  ~TTabPanel() override;

  // A new page; an empty caption becomes "Tab" and the new page count.
  TTabPanelTab* AddTab(const std::string& ACaption);
  int32_t TabIndex() const { return TabIndex_; }
  void SetTabIndex(int32_t AValue);
  int32_t TabCount() const { return static_cast<int32_t>(Pages_.size()); }
  TTabPanelTab* GetTab(int32_t AIndex) const;
  TTabPanelTab* ActiveTab() const { return GetTab(TabIndex_); }
  int32_t IndexOfTab(const TTabPanelTab* APage) const;
  // Makes APage, a page of this panel, the visible one.
  void ShowPage(TTabPanelTab* APage);
  TTabbedLabel* Strip() const { return Strip_; }

  TTabPosition TabsPosition() const { return TabsPosition_; }
  // tpTop and tpBottom place the strip; tpLeft and tpRight are stored only.
  void SetTabsPosition(TTabPosition AValue);
  // The strip's look, passed on.
  void SetTabsDrawBorders(bool AValue) { Strip_->SetDrawTabBorders(AValue); }
  void SetTabsDrawRects(bool AValue) { Strip_->SetDrawTabRects(AValue); }
  void SetTabsSpacing(int32_t AValue) { Strip_->SetTabSpacing(AValue); }
  void SetTabsSpacingSidewards(bool AValue) { Strip_->SetTabSpacingSidewards(AValue); }
  void SetTabsStartPosition(int32_t AValue) { Strip_->SetTabStartPosition(AValue); }
  void SetTabsBorderColor(TColor AValue) { Strip_->SetTabBorderColor(AValue); }
  void SetTabsAlignment(Qt::Alignment AValue) { Strip_->SetTabAlignment(AValue); }

  std::function<void(TTabPanel* ASender, int32_t ANewOpenTabIndex)> OnTabChange;

 private:
  friend class TTabPanelTab;
  void RegisterPage(TTabPanelTab* APage);
  void UnregisterPage(TTabPanelTab* APage);

  TTabbedLabel* Strip_;
  QVBoxLayout* Layout_;
  std::vector<TTabPanelTab*> Pages_;  // children of the panel
  int32_t TabIndex_ = -1;
  TTabPosition TabsPosition_ = tpTop;
  bool Destroying_ = false;
};
