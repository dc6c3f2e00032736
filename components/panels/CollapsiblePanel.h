// TCollapsiblePanel and TCollapsiblePanelTab: a titled section whose header
// line (caption label and arrow) opens and closes the content area, the tab,
// below it.
//
// The panel makes its tab when it is constructed; controls go into Tab().
// A tab registers itself with a panel that becomes its parent and unregisters
// when it leaves; a second tab moved into a panel that has one stays an
// ordinary child. The header is a TRawPanel whose layout holds the label on
// the reading side and the arrow on the other; the caption spacings are that
// layout's margins, and right to left (setLayoutDirection) mirrors it.
//
// Widgets are owned through Qt's parent chain; the menu item is the caller's
// (a checkable QAction, watched, not owned). Interface thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class TCollapsiblePanel;
class TImageCheckBox;
class TRawPanel;

enum TCollapsiblePanelCollapseBehaviorCaptionBorderSpacing : int32_t { cbcbsNoChange, cbcbsShrink };

class TCollapsiblePanelTab : public QWidget {
 public:
  explicit TCollapsiblePanelTab(QWidget* AParent = nullptr);
  // True for the tab a panel made for itself.
  bool CreatedByPanel() const { return CreatedByPanel_; }

 protected:
  bool event(QEvent* AEvent) override;
  // A press inside the content area is not a press on the panel.
  void mousePressEvent(QMouseEvent* AEvent) override;

 private:
  friend class TCollapsiblePanel;
  bool CreatedByPanel_ = false;
};

class TCollapsiblePanel : public QWidget {
 public:
  explicit TCollapsiblePanel(QWidget* AParent = nullptr);
  ~TCollapsiblePanel() override;

  const std::string& Caption() const { return Caption_; }
  void SetCaption(const std::string& AValue);
  bool CaptionBold() const { return CaptionBold_; }
  void SetCaptionBold(bool AValue);
  // Left: on both sides of the label; right: on both sides of the arrow;
  // top and bottom: above and below both.
  int CaptionBorderSpacingLeft() const { return SpacingLeft_; }
  void SetCaptionBorderSpacingLeft(int AValue);
  int CaptionBorderSpacingRight() const { return SpacingRight_; }
  void SetCaptionBorderSpacingRight(int AValue);
  int CaptionBorderSpacingTop() const { return SpacingTop_; }
  void SetCaptionBorderSpacingTop(int AValue);
  int CaptionBorderSpacingBottom() const { return SpacingBottom_; }
  void SetCaptionBorderSpacingBottom(int AValue);
  // cbcbsShrink: no bottom spacing while closed; takes effect at the next
  // change of Open.
  TCollapsiblePanelCollapseBehaviorCaptionBorderSpacing CollapseBehaviorCaptionBorderSpacing() const {
    return CollapseBehavior_;
  }
  void SetCollapseBehaviorCaptionBorderSpacing(TCollapsiblePanelCollapseBehaviorCaptionBorderSpacing AValue);

  bool Open() const { return Open_; }
  // Shows or hides the tab, then OnChange and the menu item follow; setting
  // the current value does nothing.
  void SetOpen(bool AValue);
  // The stored form of Open: 1 open, anything else closed.
  void SetOpenState(int AState) { SetOpen(AState == 1); }
  int GetOpenState() const { return Open_ ? 1 : 0; }

  // A menu item that mirrors the open state; triggering it toggles Open.
  QAction* MenuItem() const { return MenuItem_; }
  void SetMenuItem(QAction* AValue);

  TCollapsiblePanelTab* Tab() const { return Tab_; }
  // The header's parts (owned by the panel).
  TRawPanel* Header() const { return Header_; }
  QLabel* CaptionLabel() const { return Label_; }
  TImageCheckBox* Arrow() const { return Arrow_; }

  // Tab bookkeeping, driven by the tabs themselves.
  void RegisterTab(TCollapsiblePanelTab* ATab);
  void UnregisterTab(TCollapsiblePanelTab* ATab);

  std::function<void(TCollapsiblePanel*)> OnChange;
  std::function<void(TCollapsiblePanel*)> OnClick;

 protected:
  void mousePressEvent(QMouseEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;

 private:
  void CreateDefaultTab();
  void ApplyCaptionSpacing();

  std::string Caption_ = "CollapsiblePanel";
  bool CaptionBold_ = true;
  int SpacingLeft_ = 0;
  int SpacingRight_ = 0;
  int SpacingTop_ = 0;
  int SpacingBottom_ = 0;
  // The bottom spacing in force: SpacingBottom_, or 0 while shrunk.
  int AppliedSpacingBottom_ = 0;
  TCollapsiblePanelCollapseBehaviorCaptionBorderSpacing CollapseBehavior_ = cbcbsNoChange;
  bool Open_ = true;
  bool Destroying_ = false;
  QPointer<QAction> MenuItem_;
  QMetaObject::Connection MenuItemConnection_;
  QPointer<TCollapsiblePanelTab> Tab_;

  QVBoxLayout* Layout_ = nullptr;
  TRawPanel* Header_ = nullptr;
  QHBoxLayout* HeaderLayout_ = nullptr;
  QLabel* Label_ = nullptr;
  TImageCheckBox* Arrow_ = nullptr;
  QSpacerItem* LabelSpacing_ = nullptr;  // behind the label (owned by the layout)
  QSpacerItem* ArrowSpacing_ = nullptr;  // before the arrow (owned by the layout)
};
