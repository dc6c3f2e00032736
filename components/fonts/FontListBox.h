// TFontListBox: a virtual list of fonts, each item drawn as a sample text in
// its own face with an optional subtitle below it; the owner supplies the
// texts per item through OnData and only the font name is kept.
//
// TFontListBoxModel holds the item array, the selection, TopIndex, paging
// and hit testing and works without a window; the widget measures item
// heights while painting, stores them in the model and forwards input. Owned
// by its Qt parent; interface thread only.
#pragma once

#include <QAbstractScrollArea>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/common/KOBGraphicFuncs.h"

struct TFontListBoxItemInfoRec {
  bool Selected = false;
  int32_t Height = 0;  // 0: not measured yet
  std::string FontName;
};
using TFontListBoxItemInfoRecArr = std::vector<TFontListBoxItemInfoRec>;

// Bit 0 bold, bit 1 italic.
using TFontStyles = int32_t;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;

class TFontListBoxModel {
 public:
  enum class TKey { Up, Down, Home, End, PageUp, PageDown, SelectAll };

  int32_t Count() const { return Count_; }
  // Effective only with OwnerData; a different value always resets the
  // items, the selection and the measured heights.
  void SetCount(int32_t AValue);
  bool OwnerData = false;
  bool MultiSelect = false;
  int32_t ItemIndex() const { return ItemIndex_; }
  int32_t TopIndex() const { return TopIndex_; }
  // False when AValue is not below Count.
  bool SetTopIndex(int32_t AValue);
  // Items one Page Up or Page Down moves; always at least 1.
  int32_t LargeChange() const { return LargeChange_; }
  void SetLargeChange(int32_t AValue) { LargeChange_ = std::max(1, AValue); }
  int32_t FitCount = 0;  // items that fit at the end of the list; 0: not computed
  int32_t SubTitleHeight = 0;
  int32_t ScrollMax() const { return std::max(0, Count_ - FitCount); }
  TFontListBoxItemInfoRecArr& Items() { return Items_; }
  const TFontListBoxItemInfoRecArr& Items() const { return Items_; }
  // Every item not measured; fit count and subtitle height cleared.
  void ResetHeights();

  // Selects AIndex (clamped), optionally clearing the others, and scrolls it
  // into a view AViewHeight pixels high.
  void SelectIndex(int32_t AIndex, bool AClearOthers, int32_t AViewHeight);
  void MakeVisible(int32_t AIndex, int32_t AViewHeight);
  // The item at a vertical position, -1 below the last one.
  int32_t ItemAt(int32_t AY) const;
  // A key; false when it changed nothing. ANotify: the selection changed so
  // that the owner must hear about it.
  bool Key(TKey AKey, bool ACtrl, int32_t AViewHeight, bool& ANotify);
  // A left click at AY.
  void Click(int32_t AY, bool ACtrl, bool AShift);
  // InitialFontName := the selected item's font name; true when it changed.
  bool NotifySelect();
  std::string InitialFontName;

 private:
  TFontListBoxItemInfoRecArr Items_;
  int32_t Count_ = 0;
  int32_t ItemIndex_ = -1;
  int32_t TopIndex_ = 0;
  int32_t LargeChange_ = 3;
};

class TFontListBox : public QAbstractScrollArea {
 public:
  explicit TFontListBox(QWidget* AParent = nullptr);

  TFontListBoxModel& Model() { return Model_; }
  int32_t Count() const { return Model_.Count(); }
  void SetCount(int32_t AValue);
  bool OwnerData() const { return Model_.OwnerData; }
  void SetOwnerData(bool AValue) { Model_.OwnerData = AValue; }
  int32_t ItemIndex() const { return Model_.ItemIndex(); }
  int32_t TopIndex() const { return Model_.TopIndex(); }
  bool MultiSelect() const { return Model_.MultiSelect; }
  void SetMultiSelect(bool AValue) { Model_.MultiSelect = AValue; }
  const std::string& InitialFontName() const { return Model_.InitialFontName; }
  void SetInitialFontName(const std::string& AValue) { Model_.InitialFontName = AValue; }
  // Selects AIndex and puts it at the top, without telling OnSelectFont
  // (before the first paint no height is known to scroll by).
  void SelectItem(int32_t AIndex);

  bool ShowFont() const { return ShowFont_; }
  void SetShowFont(bool AValue) { SetMeasured(ShowFont_, AValue); }
  bool ShowSubTitle() const { return ShowSubTitle_; }
  void SetShowSubTitle(bool AValue) { SetMeasured(ShowSubTitle_, AValue); }
  int32_t SpacingBetweenItems() const { return SpacingBetweenItems_; }
  void SetSpacingBetweenItems(int32_t AValue) { SetMeasured(SpacingBetweenItems_, AValue); }
  int32_t SpacingInItems() const { return SpacingInItems_; }
  void SetSpacingInItems(int32_t AValue) { SetMeasured(SpacingInItems_, AValue); }
  int32_t FontSize() const { return FontSize_; }
  void SetFontSize(int32_t AValue) { SetMeasured(FontSize_, AValue); }
  int32_t SubTitleFontSize() const { return SubTitleFontSize_; }
  void SetSubTitleFontSize(int32_t AValue) { SetMeasured(SubTitleFontSize_, AValue); }
  const std::string& SubTitleFont() const { return SubTitleFont_; }
  void SetSubTitleFont(const std::string& AValue);
  TColor FontColor() const { return FontColor_; }
  void SetFontColor(TColor AValue);
  TColor SubTitleFontColor() const { return SubTitleFontColor_; }
  void SetSubTitleFontColor(TColor AValue);
  TColor BackgroundColor() const { return BackgroundColor_; }
  void SetBackgroundColor(TColor AValue);
  TColor HighlightColor() const { return HighlightColor_; }
  void SetHighlightColor(TColor AValue);
  // The fill of selected items: HighlightColor on white, else the background shifted.
  TColor SelectionColor() const { return SelectionColor_; }
  bool AllowDelKey = false;  // stored only

  std::function<void(TFontListBox*, std::string& AFontName, std::string& ATextFont, std::string& ATextSubTitle,
                     TFontStyles& AFontStyles, int32_t AIndex)>
      OnData;
  std::function<void(TFontListBox*, const std::string& AFontName)> OnSelectFont;

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;

 private:
  template <class T>
  void SetMeasured(T& AField, T AValue) {
    if (AField == AValue) return;
    AField = AValue;
    Model_.ResetHeights();
    viewport()->update();
  }
  void Notify();
  void UpdateScrollBar();
  void ComputeFitCount();
  QFont ItemFont(const std::string& AName, TFontStyles AStyles) const;

  TFontListBoxModel Model_;
  bool ShowFont_ = true, ShowSubTitle_ = false;
  int32_t SpacingBetweenItems_ = 8, SpacingInItems_ = 4, FontSize_ = 0, SubTitleFontSize_ = 0;
  std::string SubTitleFont_;
  TColor FontColor_ = clBlack, SubTitleFontColor_ = 0x808080, BackgroundColor_ = clWhite,
         HighlightColor_ = 0xFFEBD7, SelectionColor_ = 0xFFEBD7;
  // The texts of the previous OnData call: the design hands them on.
  std::string LastFontName_, LastTextFont_, LastSubTitle_;
  bool SyncingScrollBar_ = false;
};
