// TSplitterPanel and TSplitterPanelSide: a panel of two sides, side A (left
// or on top) and side B, with a TStyleSplitter between them. When the panel
// changes size the splitter follows a resize behaviour: in proportion, with
// one side fixed, in the middle or at a third.
//
// Model: the position is side A's size in pixels; T is the panel's width (or
// height, stacked) and S the handle width (5). Ratio is the handle's centre as
// a fraction of T, (A + S / 2) / T; FixedSize the size of the side that a
// fixed behaviour keeps. Every rounding is to the nearest integer with halves
// to even. The position state, round(ratio x 10000), is what settings files
// keep; states 0 to 9999 can be restored.
//
// Before the panel is first shown it has no splitter: values are only stored
// and a ratio given then waits for the first layout. The first show puts the
// sides into the splitter, applies the stored position (98 unless changed)
// and derives what is still missing from the sizes. From then on every resize
// goes through the resize behaviour, except while the user holds the handle;
// the splitter's own stretching only gives side B (A when docked at the end)
// the change while the behaviour does not act.
//
// Sides register with the panel that becomes their parent and take the first
// free slot (a third one stays hidden, in no slot); a side that leaves frees
// its slot, and when side A leaves, side B moves into slot A. Widgets are
// owned through Qt's parent chain. Interface thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>

#include "components/panels/StyleSplitter.h"

class TSplitterPanel;

enum TSplitterPanelOrientation : int32_t { soHorizontal, soVertical };
enum TSplitterPanelResizeBehavior : int32_t {
  rbProportional,
  rbFixedSideA,
  rbFixedSideB,
  rbMiddle,
  rbThirdOne,
  rbThirdTwo
};

class TSplitterPanelSide : public QWidget {
 public:
  explicit TSplitterPanelSide(QWidget* AParent = nullptr);
  ~TSplitterPanelSide() override;
  // True for the sides a panel made for itself.
  bool CreatedByPanel() const { return CreatedByPanel_; }
  // The panel whose slot this side holds, if any.
  TSplitterPanel* Panel() const { return Panel_; }

 protected:
  // For derived sides, which register once they are whole.
  TSplitterPanelSide(QWidget* AParent, bool ARegister);
  void RegisterWithParent();
  bool event(QEvent* AEvent) override;

 private:
  friend class TSplitterPanel;
  bool CreatedByPanel_ = false;
  QPointer<TSplitterPanel> Panel_;
};

class TSplitterPanel : public QWidget {
 public:
  explicit TSplitterPanel(QWidget* AParent = nullptr);
  ~TSplitterPanel() override;

  TSplitterPanelOrientation SplitterOrientation() const { return Orientation_; }
  void SetSplitterOrientation(TSplitterPanelOrientation AValue);
  // Side A's size; once shown, reading it reads the sides afresh and
  // recomputes Ratio.
  int SplitterPosition();
  void SetSplitterPosition(int AValue);
  TStyleSplitterStyle SplitterStyle() const { return Style_; }
  void SetSplitterStyle(TStyleSplitterStyle AValue);
  TSplitterPanelResizeBehavior ResizeBehavior() const { return Behavior_; }
  void SetResizeBehavior(TSplitterPanelResizeBehavior AValue);

  // Slot 0 (side A) or 1 (side B); null for an empty slot or another index.
  TSplitterPanelSide* GetSide(int AIndex) const;
  // Null until side B is set up at the first show.
  TStyleSplitter* Splitter() const { return Splitter_; }

  // A ratio below 0 or not below 1 is refused. Before the splitter exists the
  // ratio is only stored (false).
  bool SetRatio(double ARatio);
  double GetRatio() const;
  bool SetPositionState(int32_t AState) { return SetRatio(AState / 10000.0); }
  virtual int32_t GetPositionState() const;

  // The kept values, for reading.
  double Ratio() const { return Ratio_; }
  double PendingRatio() const { return PendingRatio_; }
  int FixedSize() const { return FixedSize_; }
  bool AutoLayout() const { return AutoLayout_; }
  bool UserMoving() const { return UserMoving_; }

 protected:
  // For derived panels, which create their sides once they are whole.
  TSplitterPanel(QWidget* AParent, bool ACreateSides);
  void CreateSides();
  void resizeEvent(QResizeEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;

  // The layout steps, in the order the panel runs them. Resize follows every
  // size change once the splitter exists.
  virtual void Resize();
  void UpdateLayout();
  bool ClampPosition(int& P) const;
  virtual bool ApplyPosition(int& P, bool AUpdateRatio, bool AUpdateFixedSize);
  void UpdateRatioFromSides();
  void UpdateFixedSizeFromSides();
  // The first show, and every orientation change after it.
  void CreateWnd();
  // Sets the sides up and applies the stored position; also after side A
  // left at run time.
  void SetUpAsAtCreation();
  void SetUpSides();
  virtual void SetUpSide(int AIndex);

  // Hooks of the collapsible panel.
  virtual bool AcceptsSide(TSplitterPanelSide* ASide) const;
  virtual TSplitterPanelSide* NewSide();
  virtual bool LayoutHeld() const { return false; }
  // After a side took or left a slot.
  virtual void SlotsChanged() {}

  // T, S and a side's extent along the panel's axis.
  int Extent() const;
  int HandleExtent() const;
  int SizeOf(const QWidget* AWidget) const;
  int MinSizeOf(const QWidget* AWidget) const;
  // Side A gets AFirst pixels and side B the rest, after the handle when it
  // shows.
  void SetSplitterSizes(int AFirst);
  // Which side takes the splitter's own stretching: B, or A when AToEnd.
  void SetStretchToEnd(bool AToEnd);
  bool WindowCreated() const { return WindowCreated_; }
  bool Destroying() const { return Destroying_; }

  QPointer<TSplitterPanelSide> Sides_[2];
  TStyleSplitter* Splitter_ = nullptr;
  TSplitterPanelOrientation Orientation_ = soHorizontal;
  int Position_ = 98;
  double Ratio_ = -1.0;
  double PendingRatio_ = -1.0;
  int FixedSize_ = -1;
  bool AutoLayout_ = true;
  bool UserMoving_ = false;

 private:
  friend class TSplitterPanelSide;
  void AddSide(TSplitterPanelSide* ASide);
  void RemoveSide(TSplitterPanelSide* ASide);
  void CreateSplitter();

  TStyleSplitterStyle Style_ = ssStyleNone;
  TSplitterPanelResizeBehavior Behavior_ = rbProportional;
  bool WindowCreated_ = false;
  bool Destroying_ = false;
  bool CreatingSides_ = false;
};
