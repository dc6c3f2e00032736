// The value combo boxes: each edits one typed value through a fixed or
// generated list (alignment, vertical alignment, size unit, a number from a
// range, an item chosen by id, a font style), plus TAdvancedComboBox.
//
// Values change through their setters (which fire nothing) and through the
// user's actions: Change runs on QComboBox::activated and on typing into an
// editable box, never on values set by code. The boxes with fixed items keep
// the index each value's item received and map through it. "ReadOnly" is a
// non-editable box. Owned by their Qt parent; interface thread only.
#pragma once

#include <QComboBox>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/common/KOBAlignment.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBTypes.h"


// "top", "center", "bottom" (exact); ADefault otherwise.
TAlignmentVertical StrToAlignmentVertical(const std::string& AText, TAlignmentVertical ADefault);
// 0, 1, 2; any other number gives tavTop.
TAlignmentVertical IntToAlignmentVertical(int32_t AValue);

// Shared plumbing: Change is called on the user's actions only.
class TValueComboBoxBase : public QComboBox {
 public:
  explicit TValueComboBoxBase(QWidget* AParent);
  // The platform's OnChange: after the user picked an item or typed.
  std::function<void(QComboBox*)> OnChange;

 protected:
  virtual void Change();
  // Editable (typed text) or a drop-down list.
  void SetEditableStyle(bool AEditable);
};

class TAlignmentComboBox : public TValueComboBoxBase {
 public:
  explicit TAlignmentComboBox(QWidget* AParent = nullptr);
  TAlignment Alignment() const { return Alignment_; }
  void SetAlignment(TAlignment AValue);
  // "left", "right", "center"; any other text changes nothing.
  std::string AlignmentAsText() const;
  void SetAlignmentAsText(const std::string& AValue);
  const std::string& StrAlignLeft() const { return Captions_[0]; }
  const std::string& StrAlignRight() const { return Captions_[1]; }
  const std::string& StrAlignCenter() const { return Captions_[2]; }
  void SetStrAlignLeft(const std::string& AValue) { SetCaption(taLeftJustify, AValue); }
  void SetStrAlignRight(const std::string& AValue) { SetCaption(taRightJustify, AValue); }
  void SetStrAlignCenter(const std::string& AValue) { SetCaption(taCenter, AValue); }
  // Writes the item texts only, not the Str properties.
  void SetItemCaptions(const std::string& ALeft, const std::string& ARight, const std::string& ACenter);

  std::function<void(TAlignmentComboBox*, TAlignment)> OnSelectionChange;

 protected:
  void Change() override;

 private:
  void SetCaption(TAlignment AValue, const std::string& AText);
  TAlignment Alignment_ = taLeftJustify;
  std::string Captions_[3] = {"Left", "Right", "Center"};
  int ItemIndex_[3] = {};
};

class TAlignmentVerticalComboBox : public TValueComboBoxBase {
 public:
  explicit TAlignmentVerticalComboBox(QWidget* AParent = nullptr);
  TAlignmentVertical Alignment() const { return Alignment_; }
  void SetAlignment(TAlignmentVertical AValue);
  std::string AlignmentAsText() const;
  void SetAlignmentAsText(const std::string& AValue);
  const std::string& StrAlignTop() const { return Captions_[tavTop]; }
  const std::string& StrAlignCenter() const { return Captions_[tavCenter]; }
  const std::string& StrAlignBottom() const { return Captions_[tavBottom]; }
  void SetStrAlignTop(const std::string& AValue) { SetCaption(tavTop, AValue); }
  void SetStrAlignCenter(const std::string& AValue) { SetCaption(tavCenter, AValue); }
  void SetStrAlignBottom(const std::string& AValue) { SetCaption(tavBottom, AValue); }
  void SetItemCaptions(const std::string& ATop, const std::string& ABottom, const std::string& ACenter);

  std::function<void(TAlignmentVerticalComboBox*, TAlignmentVertical)> OnSelectionChange;

 protected:
  void Change() override;

 private:
  void SetCaption(TAlignmentVertical AValue, const std::string& AText);
  TAlignmentVertical Alignment_ = tavTop;
  std::string Captions_[3] = {"Top", "Center", "Bottom"};  // by value
  int ItemIndex_[3] = {};
};

class TSizeTypeComboBox : public TValueComboBoxBase {
 public:
  explicit TSizeTypeComboBox(QWidget* AParent = nullptr);
  TSizeType SizeType() const { return SizeType_; }
  // Stores any value; selects the item of 0 to 5.
  void SetSizeType(TSizeType AValue);
  std::string SizeTypeAsString() const { return SizeTypeToStr(SizeType_); }
  // Texts outside the table select the best unit.
  void SetSizeTypeAsString(const std::string& AValue) { SetSizeType(StrToSizeType(AValue, sizeTypeBestUnit)); }
  const std::string& StrBestUnit() const { return StrBestUnit_; }
  void SetStrBestUnit(const std::string& AValue);

  std::function<void(TSizeTypeComboBox*, TSizeType)> OnSelectionChange;

 protected:
  void Change() override;

 private:
  TSizeType SizeType_ = sizeTypeBestUnit;
  std::string StrBestUnit_ = "Best Unit";
  int ItemIndex_[6] = {};
};

// A number box lists at most this many numbers: a range such as 0 to
// 2147483647 would otherwise allocate two billion items.
inline constexpr int32_t kMaxNumberComboBoxItems = 10000;

class TNumberComboBox : public TValueComboBoxBase {
 public:
  explicit TNumberComboBox(QWidget* AParent = nullptr);
  int32_t Value() const { return Value_; }
  // Selects the item showing AValue; a number without item changes nothing.
  void SetValue(int32_t AValue);
  std::string ValueAsString() const { return std::to_string(Value_); }
  // A decimal integer goes to SetValue; other texts change nothing.
  void SetValueAsString(const std::string& AValue);
  int32_t ValueMin() const { return ValueMin_; }
  int32_t ValueMax() const { return ValueMax_; }
  int32_t ValueInterval() const { return ValueInterval_; }
  // Both bounds change only while the range is not inverted.
  void SetValueMin(int32_t AValue);
  void SetValueMax(int32_t AValue);
  // Below 1 is refused: the list would never end.
  void SetValueInterval(int32_t AValue);
  bool AllowEditing() const { return isEditable(); }
  void SetAllowEditing(bool AValue);

 protected:
  // A typed integer becomes the value without a range check; OnChange always.
  void Change() override;

 private:
  void BuildList();
  int32_t Value_ = 0, ValueMin_ = 0, ValueMax_ = 10, ValueInterval_ = 1;
};

struct TIDComboBoxItem {
  int32_t TextID = -1;
  std::string StrID;
  int32_t IntID = 0;
  std::string Caption;
  std::string SortText;
};
using TIDComboBoxItems = std::vector<TIDComboBoxItem>;

class TIDComboBox : public TValueComboBoxBase {
 public:
  explicit TIDComboBox(QWidget* AParent = nullptr);
  // Appends without selecting; the index of the new item.
  int32_t AddItem(const std::string& ACaption, const std::string& AStrID, int32_t AIntID);
  // The caption stays '' until a language layer writes text ATextID.
  int32_t AddItemByTextID(int32_t ATextID, const std::string& AStrID, int32_t AIntID);
  int32_t GetItemTextID(int32_t AIndex) const;
  std::string GetItemCaption(int32_t AIndex) const;
  int32_t IndexOfIntID(int32_t AIntID) const;
  int32_t IndexOfStrID(const std::string& AStrID) const;
  int32_t Count() const { return int32_t(Items_.size()); }
  const TIDComboBoxItems& Items() const { return Items_; }

  int32_t SelectedIntId() const { return SelectedIntId_; }
  const std::string& SelectedStrId() const { return SelectedStrId_; }
  // Select the first item with that id; an unknown id changes nothing.
  void SetSelectedIntId(int32_t AValue);
  void SetSelectedStrId(const std::string& AValue);
  bool Sorted() const { return Sorted_; }
  // True sorts by the shown text (lower case, accents removed, bytes compared).
  void SetSorted(bool AValue);
  bool AllowEditing() const { return isEditable(); }
  void SetAllowEditing(bool AValue) { SetEditableStyle(AValue); }
  int32_t MaxLength() const { return MaxLength_; }
  // 0: no limit. Applies to typed text.
  void SetMaxLength(int32_t AValue);

  std::function<void(TIDComboBox*, const std::string&, int32_t)> OnSelectionChange;

 protected:
  void Change() override;

 private:
  int32_t Append(TIDComboBoxItem AItem);
  void Sort();
  TIDComboBoxItems Items_;
  int32_t SelectedIntId_ = -1;
  std::string SelectedStrId_;
  bool Sorted_ = false;
  int32_t MaxLength_ = 0;
};

class TFontStyleComboBox : public TValueComboBoxBase {
 public:
  explicit TFontStyleComboBox(QWidget* AParent = nullptr);
  TFontStyleType FontStyleType() const { return FontStyleType_; }
  void SetFontStyleType(TFontStyleType AValue);
  std::string FontStyleTypeAsString() const { return FontStyleTypeToStr(FontStyleType_); }
  // Texts outside the table give regular.
  void SetFontStyleTypeAsString(const std::string& AValue) { SetFontStyleType(StrToFontStyleType(AValue)); }
  int32_t FontStyleTypeAsInt() const { return int32_t(FontStyleType_); }
  // Numbers outside 0 to 3 give regular.
  void SetFontStyleTypeAsInt(int32_t AValue);

 protected:
  void Change() override;

 private:
  TFontStyleType FontStyleType_ = fstRegular;
};

// The language layer: re-captions the four items.
class TFontStyleComboBoxSpr : public TFontStyleComboBox {
 public:
  explicit TFontStyleComboBoxSpr(QWidget* AParent = nullptr) : TFontStyleComboBox(AParent) {}
  // Only when the list holds at least four items.
  void SetLanguage();
};

class TAdvancedComboBox : public QComboBox {
 public:
  explicit TAdvancedComboBox(QWidget* AParent = nullptr);
  // Removes every item whose text is AText; when AText was shown, the first
  // item is selected, or the text emptied when none is left.
  void RemoveItem(const std::string& AText);
};
