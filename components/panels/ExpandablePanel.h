// TExpandablePanel: a panel whose height the user changes by dragging its
// bottom edge, with an optional small "+" button in its lower right corner.
// Interface thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class TExpandablePanel : public QWidget {
 public:
  explicit TExpandablePanel(QWidget* AParent = nullptr);

  // Height of the drag zone at the bottom; 0 or less: no dragging.
  int ResizeAreaBottom() const { return ResizeAreaBottom_; }
  void SetResizeAreaBottom(int AValue) { ResizeAreaBottom_ = AValue; }
  bool ShowButtonPlus() const { return ShowButtonPlus_; }
  void SetShowButtonPlus(bool AValue);
  const std::string& HintButtonPlus() const { return HintButtonPlus_; }
  void SetHintButtonPlus(const std::string& AValue) { HintButtonPlus_ = AValue; }

  bool InButtonZone(const QPoint& APoint) const;
  bool InDragZone(const QPoint& APoint) const;
  bool Dragging() const { return Dragging_; }

  std::function<void(TExpandablePanel* ASender)> OnButtonPlusClick;

 protected:
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;

 private:
  int ResizeAreaBottom_ = 10;
  bool ShowButtonPlus_ = false;
  std::string HintButtonPlus_;
  bool Dragging_ = false;
  int StartY_ = 0;        // pointer y in global coordinates at the press
  int StartHeight_ = 0;
};
