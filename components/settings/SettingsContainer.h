// TSettingsContainer: the options panel. The owner describes its tabs and
// option controls as records (add operations), builds every control in one
// call (BuildControls), reads and sets values by control id, saves them to
// and loads them from an INI document (one section per tab) and resets them.
//
// Text model: record texts are UTF-8; a value is kept both as an integer
// (Value) and as a text (Text). Errors: a wrong tab id, a control id already
// in use or a record shape that its type forbids is a fault of the calling
// program and raises ESettingsContainerError with a fixed text; nothing is
// changed then. Values from outside (INI files, the command line) never
// raise: an unknown name is refused and the record keeps what it had.
//
// Ownership: the container owns its tab objects (unique_ptr); panels and
// controls are Qt children of the container's scroll area and go with it.
// Layout: Qt layouts, top-aligned in control-id order, each caption label
// directly above its control; right to left comes from the layout direction.
//
// Events fire for user changes and for code changes alike (the toolkit's
// signals with that reach), except while Updating is set (loading, reset,
// applying values) or, for tab activations, before the build.
// Interface thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/basic/KOBBasic.h"
#include "textengine/ini/KOBDocINI.h"

class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;
class TPaddingButton;
class TRawPanel;
class TSettingsContainer;

// A fault of the calling program while describing the panel.
class ESettingsContainerError : public std::runtime_error {
 public:
  explicit ESettingsContainerError(const std::string& AMessage) : std::runtime_error(AMessage) {}
};

enum TSettingsContainerTabType : int32_t {
  scTabTypeDefault = 0,
  scTabTypeLabel = 1,
  scTabTypeCheckBox = 2,
  scTabTypeHeader = 3
};

enum TSettingsContainerTabContentType : int32_t { scTabContentDefault = 0, scTabContentSection = 1 };

enum TSettingsContainerStandardTabType : int32_t {
  scStandardTabNone,
  scStandardTabReplacement,
  scStandardTabMultiReplacements,
  scStandardTabTextEncoding,
  scStandardTabLineBreaks,
  scStandardTabWriting
};

using TSettingsContainerControlType = int32_t;
inline constexpr int32_t kSettingsContainerLastType = 37;

// One id box item.
struct TSettingsContainerListInitializationDataRec {
  int32_t Value = 0;
  std::string Key;
  int32_t CaptionSprId = -1;  // -1: Caption is the text
  std::string Caption;
};
using TSettingsContainerListInitializationDataArr = std::vector<TSettingsContainerListInitializationDataRec>;

// One action-list chooser (type 37).
struct TSettingsContainerActionListWrapper {
  int32_t ControlID = -1;
  std::string SubFolder;
  std::string Extension;  // without dot
  QComboBox* ComboBox = nullptr;
  TPaddingButton* ButtonNew = nullptr;
  TPaddingButton* ButtonDelete = nullptr;
  TPaddingButton* ButtonEdit = nullptr;
  int32_t FilterMode = 0;
};
using TSettingsContainerActionListWrappers = std::vector<TSettingsContainerActionListWrapper>;

struct TSettingsContainerVirtualListViewColumnDefinition {
  int32_t ColumnType = 0;  // 0, 1 or 2
  int32_t CaptionTextID = -1;
};
using TSettingsContainerVirtualListViewColumnDefinitions =
    std::vector<TSettingsContainerVirtualListViewColumnDefinition>;

// One option control.
struct TSettingsContainerControl {
  int32_t TabID = -1;
  bool InUse = false;
  int32_t GroupIndex = -1;
  int32_t ItemValue = -1;
  std::string ItemKey;
  TSettingsContainerControlType ControlType = 0;
  std::string INIKey;
  int32_t Value = 0;
  int32_t DefaultValue = 0;
  std::string Text;
  std::string DefaultText;
  int32_t DefaultTextSprId = -1;
  TIntArray List;
  TIntArray DefaultList;
  int32_t ItemListIndex = -1;
  bool Stored = false;
  bool AllowEditing = false;
  std::string Caption;
  int32_t CaptionSprId = -1;
  int32_t Option = -1;
  TIntArray ChildIDs;
  QWidget* Control = nullptr;       // not owned
  QWidget* LabelControl = nullptr;  // not owned
  bool Modified = false;
  bool SpaceAbove = false;
  int32_t Nesting = 0;
};
using TSettingsContainerControls = std::vector<TSettingsContainerControl>;

// The data of one tab; its panels belong to the container's widget tree.
class TSettingsContainerTab {
 public:
  TSettingsContainerTab(TSettingsContainer* AContainer, const std::string& ACaption, const std::string& AINISection,
                        TSettingsContainerTabType ATabType, TSettingsContainerTabContentType AContentType,
                        int32_t ATabID, bool ADefaultActive, bool ADefaultOpen, int32_t AParentSectionTabID,
                        bool AExecuteAlsoIfNotActive);

  TSettingsContainer* Container() const { return Container_; }
  int32_t TabID() const { return TabID_; }

  const std::string& Caption() const { return Caption_; }
  // Stores and writes into the header's label or check box.
  void SetCaption(const std::string& AValue);
  int32_t CaptionSprId = -1;
  std::string INISection;

  bool TabOpen() const { return TabOpen_; }
  void SetTabOpen(bool AValue);
  bool TabActive() const { return TabActive_; }
  // For a check-box tab the check box follows, whose handling runs when its
  // state changed.
  void SetTabActive(bool AValue);
  TSettingsContainerTabType TabType() const { return TabType_; }
  TSettingsContainerTabContentType TabContentType() const { return ContentType_; }
  TSettingsContainerStandardTabType StandardTabType = scStandardTabNone;
  bool TabVisible() const { return TabVisible_; }
  void SetTabVisible(bool AValue);
  int32_t ParentSectionTabID = -1;
  bool DefaultValueActive = false;
  bool DefaultValueOpen = false;
  bool ExecuteValueChangeAlsoIfThisTabIsNotActive = false;

  TRawPanel* OuterPanel = nullptr;
  TRawPanel* HeaderPanel = nullptr;
  TRawPanel* ContentPanel = nullptr;
  QWidget* CaptionControl = nullptr;  // QLabel or QCheckBox
  QWidget* RightControl = nullptr;    // TPaddingButton or TImageCheckBox

 private:
  friend class TSettingsContainer;
  TSettingsContainer* Container_;
  int32_t TabID_;
  std::string Caption_;
  bool TabOpen_ = false;
  bool TabActive_ = false;
  TSettingsContainerTabType TabType_;
  TSettingsContainerTabContentType ContentType_;
  bool TabVisible_ = true;
};

class TSettingsContainer : public QWidget {
 public:
  explicit TSettingsContainer(QWidget* AParent = nullptr);
  ~TSettingsContainer() override;

  // --- published properties ---
  bool FontMemoMonospace = false;
  std::string FontMonospaceName;
  int32_t FontMonospaceSize = 0;
  TSettingsContainerTabType DefaultTabType = scTabTypeCheckBox;
  bool DefaultTabOpen = false;
  uint32_t ColorTabContentBackground = 16777215;
  uint32_t ColorLinks = 11891284;
  bool ShowOptionButtons = true;
  bool ShowNumberOfCheckedTabs() const { return ShowNumberOfCheckedTabs_; }
  void SetShowNumberOfCheckedTabs(bool AValue);
  bool OpenWithCheckBox = true;
  bool ExecuteValueChangeOnlyIfTabActive = true;
  const std::string& StrCaptionOptionButtons() const { return StrCaptionOptionButtons_; }
  void SetStrCaptionOptionButtons(const std::string& AValue);
  int32_t TabActiveCount() const;
  int32_t TabCount() const { return static_cast<int32_t>(Tabs_.size()); }
  std::string URLAppendix;
  std::string URLAppendixForURLPart;
  QAction* MenuItem() const { return MenuItem_; }
  void SetMenuItem(QAction* AValue);

  std::function<void(TSettingsContainer*, int32_t AControlID, const std::string& ANewValue, int32_t ANewValueInt,
                     double ANewValueDouble)>
      OnCustomTabValueChange;
  std::function<void(TSettingsContainer*, int32_t ATabID, TSettingsContainerStandardTabType ATabType)>
      OnStandardTabValueChange;
  std::function<void(TSettingsContainer*, int32_t ATabID, bool ANewState)> OnTabActivationChange;
  std::function<void(TSettingsContainer*, int32_t AControlID)> OnButtonClick;

  // Hooks of the language layer.
  std::function<void(int32_t ATextID, std::string& AText)> OnGetText;
  std::function<void(int32_t AControlID, const std::string& ACaption, const std::string& AText,
                     const std::string& AFontName, int32_t AFontSize)>
      OnShowMemoDialog;

  // --- data ---
  bool Built() const { return Built_; }
  bool Updating() const { return Updating_; }
  TSettingsContainerTab* Tab(int32_t ATabID) const;
  int32_t ControlCount() const { return static_cast<int32_t>(Controls_.size()); }
  // The record; null outside the records.
  TSettingsContainerControl* Control(int32_t AControlID);
  const TSettingsContainerControl* Control(int32_t AControlID) const;
  const TSettingsContainerListInitializationDataArr* ItemList(int32_t AControlID) const;
  const TSettingsContainerActionListWrappers& ActionListWrappers() const { return Wrappers_; }
  const TSettingsContainerVirtualListViewColumnDefinitions& ColumnDefinitions() const { return Columns_; }
  int32_t CurrentNesting() const { return CurrentNesting_; }

  // --- add operations (argument orders as the calling program knows them) ---
  int32_t AddTab(const std::string& ACaption, const std::string& AINISection, int32_t ATabID,
                 bool ADefaultValueActive, bool ADefaultValueOpen, int32_t ATabType, int32_t ATabContentType,
                 int32_t AOpenMode, bool ACaptionBold, bool ASpaceAbove,
                 bool AExecuteValueChangeAlsoIfThisTabIsNotActive);
  int32_t AddControl(int32_t AControlType, int32_t ATabID, int32_t ACaptionSprId, const std::string& ACaption,
                     bool AStored, const std::string& AINIKey, int32_t AControlID, int32_t ADefaultValue,
                     const std::string& ADefaultText, bool ASpaceAbove);
  int32_t AddDescription(int32_t ATabID, int32_t ACaptionSprId, bool ASpaceAbove);
  int32_t AddIDComboBox(int32_t ATabID, const std::string& AINIKey, int32_t ADefaultValue,
                        const std::string& ADefaultText, bool AWithCaptionLabel, const std::string& ACaption,
                        int32_t ACaptionSprId, int32_t AControlID, bool AAllowEditing, bool ASpaceAbove,
                        bool ASorted);
  int32_t AddComboBox(int32_t ATabID, const std::string& AINIKey, int32_t ADefaultValue,
                      const std::string& ADefaultText, int32_t ACaptionSprId, int32_t AControlID,
                      bool AAllowEditing, bool ASpaceAbove, bool ASorted);
  int32_t AddComboBoxItemEx(int32_t AControlID, int32_t AValue, const std::string& AKey, int32_t ACaptionSprId,
                            const std::string& ACaption);
  int32_t AddComboBoxItem(int32_t AControlID, int32_t AValue, const std::string& AKey, int32_t ACaptionSprId) {
    return AddComboBoxItemEx(AControlID, AValue, AKey, ACaptionSprId, std::string());
  }
  int32_t AddCodePageComboBoxEx(int32_t ATabID, const std::string& AINIKey, int32_t ADefault,
                                bool AShowItemAutoDetect, bool AShowItemKeep, bool AWithCaptionLabel,
                                int32_t ACaptionSprId, const std::string& ACaption, int32_t AControlID,
                                bool ASpaceAbove);
  int32_t AddCodePageComboBox(int32_t ATabID, const std::string& AINIKey, int32_t ADefault,
                              bool AShowItemAutoDetect, bool AShowItemKeep, int32_t ACaptionSprId,
                              int32_t AControlID, bool ASpaceAbove) {
    return AddCodePageComboBoxEx(ATabID, AINIKey, ADefault, AShowItemAutoDetect, AShowItemKeep, true,
                                 ACaptionSprId, std::string(), AControlID, ASpaceAbove);
  }
  int32_t AddLineBreakComboBoxEx(int32_t ATabID, const std::string& AINIKey, int32_t ADefault,
                                 bool AShowItemAutoDetect, bool AShowItemKeep, bool AShowItemSystem,
                                 bool AShowExtendedItems, bool AWithCaptionLabel, int32_t ACaptionSprId,
                                 const std::string& ACaption, int32_t AControlID, bool ASpaceAbove);
  int32_t AddLineBreakComboBox(int32_t ATabID, const std::string& AINIKey, int32_t ADefault,
                               bool AShowItemAutoDetect, bool AShowItemKeep, bool AShowItemSystem,
                               bool AShowExtendedItems, int32_t ACaptionSprId, int32_t AControlID,
                               bool ASpaceAbove) {
    return AddLineBreakComboBoxEx(ATabID, AINIKey, ADefault, AShowItemAutoDetect, AShowItemKeep,
                                  AShowItemSystem, AShowExtendedItems, true, ACaptionSprId, std::string(),
                                  AControlID, ASpaceAbove);
  }

  // The least that configures the types without an add operation of their
  // own; each refuses a shape the type table forbids.
  // 0: content area, 1: inside the check panel just before, 2: inside the
  // collapsible panel just before.
  void SetCurrentNesting(int32_t ANesting);
  // Configuration list of types 9, 11, 12, 20, 21 (2, 1, 1, 3, 3 entries).
  void SetControlList(int32_t AControlID, const TIntArray& AList);
  // A radio (type 16) of the group record AGroupID (type 15).
  int32_t AddRadioButton(int32_t AGroupID, int32_t AItemValue, const std::string& AItemKey,
                         int32_t ACaptionSprId, const std::string& ACaption, int32_t AControlID, bool ASpaceAbove);
  // An item (type 36) of the rearrangeable list AListID (type 34 or 35),
  // appended to its order and to its default order.
  int32_t AddListItem(int32_t AListID, const std::string& AItemKey, int32_t ACaptionSprId,
                      const std::string& ACaption, int32_t AControlID);
  int32_t AddColumnDefinition(int32_t AColumnType, int32_t ACaptionTextID);
  // A column record (type 32) of the list view AListViewID (type 31).
  int32_t AddListViewColumn(int32_t AListViewID, int32_t AColumnDefinition, int32_t AControlID);
  // List buttons (type 33) for the list view AListViewID.
  int32_t AddListButtons(int32_t ATabID, int32_t AListViewID, int32_t AControlID);
  // An action-list chooser (type 37) and its wrapper.
  int32_t AddActionListChooser(int32_t ATabID, const std::string& AINIKey, const std::string& ADefaultText,
                               const std::string& ASubFolder, const std::string& AExtension, int32_t AFilterMode,
                               int32_t AControlID);

  void SetTabCaptionSprId(int32_t ATabID, int32_t ACaptionSprId);
  bool GetTabActive(int32_t ATabID) const;
  void SetTabActive(int32_t ATabID, bool AActive);

  // --- build ---
  virtual void BuildControls();
  void FillActionListCombos();
  bool GetActionListInfo(int32_t AControlID, std::string& AFolder, std::string& AActionListName,
                         std::string& AExtension) const;
  // The folder the action-list subfolders lie in; the program folder unless
  // set (the settings object's folder).
  std::string ActionListBaseFolder;

  // --- values and INI ---
  int32_t GetControlValue(int32_t AControlID, int32_t ADefault) const;
  bool SetControlValue(int32_t AControlID, const std::string& AText, int32_t AValue, bool AApply, int32_t AMode);
  bool SetControlValueText(int32_t AControlID, const std::string& AText, bool AApply);
  int32_t GetItemValueByKey(int32_t AControlID, const std::string& AKey) const;
  void GetItemKeyByValue(int32_t AControlID, int32_t AValue, std::string& AKey) const;
  int32_t GetRadioGroupValueByKey(int32_t AControlID, const std::string& AKey, int32_t ADefault) const;
  void JoinListKeys(int32_t AControlID, std::string& AText) const;
  void ParseListKeys(int32_t AControlID, const std::string& AText, TIntArray& AIDs) const;
  void ApplyValuesToControls();
  void SaveToINI(TDocINI& AINI) const;
  void LoadFromINI(const TDocINI& AINI);
  virtual void ResetToDefaults();

  // --- tabs and interaction ---
  void SetTabOpen(int32_t ATabID, bool AOpen);
  void ToggleTabOpen(int32_t ATabID);
  void OpenSectionsWithCheckedTabs();
  void CloseAllTabs();
  int32_t CountActiveTabsInSection(int32_t ASectionID) const;
  int32_t CountOpenTabs() const;
  bool AnyTabOpen() const;
  void UpdateCheckedTabCounts();
  void SetControlTextFromDialog(int32_t AControlIndex, const std::string& AText);
  void MenuItemClick();

  // Handlers hooked by the build (public for the language layer).
  void ControlValueChange(QWidget* ASender);
  void TabCheckBoxClick(int32_t ATabID, bool AChecked);
  void ListButtonClick(int32_t ARowID, int32_t AButton);
  void ListRearranged(int32_t AControlID);
  void MemoPlusClick(int32_t AControlID);
  // Runs the field dialog of list button 1 instead of Execute (tests).
  std::function<void(class TSettingsContainerVirtualListViewDialog&)> ListViewDialogHook;

 protected:
  void changeEvent(QEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  // Text of a number through OnGetText ('' without the hook).
  std::string GetText(int32_t ATextID) const;
  // Hooks a control's wheel to the container's scrolling.
  void HookWheel(QWidget* AControl);
  bool Updating_ = false;

 private:
  int32_t CheckTabID(int32_t ATabID) const;
  int32_t CheckControlID(int32_t AControlID, const std::string& AINIKey);
  TSettingsContainerControl& RecordOfType(int32_t AControlID, std::initializer_list<int32_t> ATypes) const;
  void BuildControl(int32_t AID, QWidget* AParent, QVBoxLayout* ALayout);
  QLabel* MakeCaptionLabel(int32_t AID, QVBoxLayout* ALayout, bool ASpaceAbove);
  void Place(int32_t AID, QWidget* AControl, QVBoxLayout* ALayout, bool ASpaceAbove);
  bool ReportingAllowed(const TSettingsContainerTab& ATab) const;
  bool TryTextToValue(TSettingsContainerControl& ARecord, const std::string& AText, int32_t& AValue) const;
  void WriteValueToControl(int32_t AID);
  void SetRowMargins(QHBoxLayout* ARow) const;

  std::vector<std::unique_ptr<TSettingsContainerTab>> Tabs_;
  TSettingsContainerControls Controls_;
  std::vector<TSettingsContainerListInitializationDataArr> ItemLists_;
  TSettingsContainerActionListWrappers Wrappers_;
  TSettingsContainerVirtualListViewColumnDefinitions Columns_;
  QScrollArea* ScrollBox_ = nullptr;
  QWidget* ScrollContent_ = nullptr;
  QVBoxLayout* ScrollLayout_ = nullptr;
  QSpacerItem* LastBottom_ = nullptr;
  bool Built_ = false;
  int32_t CurrentSectionTabID_ = -1;
  int32_t CurrentNesting_ = 0;
  bool ShowNumberOfCheckedTabs_ = true;
  std::string StrCaptionOptionButtons_ = "Options";
  QAction* MenuItem_ = nullptr;
  int32_t Indent_ = 0;
  std::vector<QHBoxLayout*> RowLayouts_;  // owned by their parent layouts
};

// The integer a text reads as: optional sign and decimal digits within 32
// bits, nothing else (the integer reading with default 0 equals that with
// default 1).
bool SettingsTextToInt(const std::string& AText, int32_t& AValue);

// Stand-in for the id combo box (types 17 to 19) until the value controls'
// own id box is in the library: items carry a caption or a text number, a
// string key and an integer value. OnChange fires for the user's choice
// only (QComboBox::activated) and for typed text when editing is allowed.
