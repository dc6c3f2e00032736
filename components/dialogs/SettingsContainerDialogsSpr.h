// TSettingsContainerActionListEditorSpr: edits one action-list file. The
// actions show as a list and as the file's text; a radio button per action
// definition brings up that definition's inputs, "Add" appends an action to
// both views, "Update" and an edit in the list rewrite the selected row, and
// "Save" writes the text view to the file.
//
// What the list shows is what Save writes: each row remembers its line in the
// text view and that line's text. Rewriting a row replaces that line while it
// still holds the remembered text, and otherwise appends the new line, so an
// edit is never dropped and a line the user typed is never overwritten.
//
// Values are written in the action lists' line format (ActionLineToken):
// escaped, quoted when they hold a blank. The format cannot carry a backslash
// that is followed by n, r or t, nor a backslash at a value's end; such a
// value is refused with a message. A failed save keeps the dialog open and
// says so.
//
// The action list is the caller's (not owned) and may be null: then there are
// no radio buttons and no rows, and the text view still works. The dialog is
// modal, parented to the caller's window; interface thread only.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "textengine/actionlists/KOBActionListObjetcs.h"

class QCheckBox;
class QLabel;
class QLayout;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QWidget;
class TAdvancedEdit;
class TAdvancedMemo;
class TTabPanel;
class TVirtualListView;

enum TSettingsContainerActionListEditorSprViewType : int32_t { scalViewList = 0, scalViewText = 1 };

class TSettingsContainerActionListEditorSpr;
using TSettingsContainerActionListEditorSprChangeNotification =
    std::function<void(TSettingsContainerActionListEditorSpr* ASender, int32_t AControlIndex)>;

// One value in the line format: backslash, double quote, LF, CR and TAB
// escaped, minding that the reader escapes every byte that follows a
// backslash byte; in double quotes when it holds a blank, "" when empty.
// Nothing for a value the format cannot carry (a backslash followed by n, r
// or t, or a backslash at the end).
std::optional<std::string> ActionLineToken(const std::string& AValue);

// The line of one action of ADefinition: its name, then as far as the
// definition has them the trimmed scope, the parameters and the trimmed
// options, separated by single blanks. Nothing when a value cannot be written.
std::optional<std::string> ActionLine(const TActionListActionDefinition& ADefinition, const std::string& AScope,
                                      const std::string& AParam1, const std::string& AParam2,
                                      const std::string& AOptions);

class TSettingsContainerActionListEditorSpr : public QDialog {
 public:
  explicit TSettingsContainerActionListEditorSpr(QWidget* AParent = nullptr);
  ~TSettingsContainerActionListEditorSpr() override;

  int32_t ControlIndex = -1;
  // 0: every definition; 1 or more: only those of that text mode.
  int32_t FilterMode = 0;
  TSettingsContainerActionListEditorSprViewType ViewType() const { return ViewType_; }
  void SetViewType(TSettingsContainerActionListEditorSprViewType AValue);
  // The text view changed or was saved.
  TSettingsContainerActionListEditorSprChangeNotification OnActionListChange;
  // The user switched the tab; ViewType says to which.
  TSettingsContainerActionListEditorSprChangeNotification OnSettingsChange;
  // Shows an error (text, caption); a message box unless replaced.
  std::function<void(const std::string& AText, const std::string& ACaption)> ShowError;

  // Mode 1: a new file, 2: an existing one (the caption says which). True
  // when the file exists.
  bool LoadActionList(const std::string& AFileName, TBaseActionList* AActionList, int32_t AMode);
  // -1 appends a new action, another id rewrites that row. False when there
  // is nothing to add or a value cannot be written.
  bool AddOrUpdateAction(int32_t AItemID);
  bool SaveActionListFile(const std::string& AFileName);
  void SelectActionDefinition(int32_t ADefinitionIndex);
  // The definition of the checked radio button; -1 when none is checked.
  int32_t GetSelectedDefinitionIndex() const;
  QRadioButton* FindDefinitionRadio(int32_t ADefinitionIndex) const;
  void ClearActionInputs();
  int32_t SelectedRowID() const { return SelectedRowID_; }

  // The parts, for the caller and for tests.
  TVirtualListView* ListView() const { return List_; }
  TAdvancedMemo* TextView() const { return TextView_; }
  TTabPanel* Tabs() const { return Tabs_; }
  const std::vector<QRadioButton*>& DefinitionRadios() const { return Radios_; }
  QWidget* ParamPanel(int AIndex) const { return ParamPanels_[AIndex]; }
  TAdvancedMemo* ParamMemo(int AIndex) const { return ParamMemos_[AIndex]; }
  TAdvancedEdit* ParamEdit(int AIndex) const { return ParamEdits_[AIndex]; }
  QLabel* ParamLabel(int AIndex) const { return ParamLabels_[AIndex]; }
  QWidget* ScopePanel(int AIndex) const { return ScopePanels_[AIndex]; }
  TAdvancedEdit* ScopeEdit(int AIndex) const { return ScopeEdits_[AIndex]; }
  QCheckBox* ScopeAll(int AIndex) const { return ScopeAlls_[AIndex]; }
  QLabel* ScopeLabel(int AIndex) const { return ScopeLabels_[AIndex]; }
  QWidget* OptionsPanel() const { return OptionsPanel_; }
  // 0 case, 1 regular expression, 2 whole match.
  QCheckBox* OptionBox(int AIndex) const { return OptionBoxes_[AIndex]; }
  QPushButton* ButtonAdd() const { return Add_; }
  QPushButton* ButtonUpdate() const { return Update_; }
  QPushButton* ButtonSave() const { return Save_; }
  QPushButton* ButtonCancel() const { return Cancel_; }

 protected:
  void changeEvent(QEvent* AEvent) override;

 private:
  // Margins given for the reading direction.
  struct TMargins {
    QLayout* Layout;
    int Leading, Top, Trailing, Bottom;
  };
  void SetMargins(QLayout* ALayout, int ALeading, int ATop, int ATrailing, int ABottom);
  void ApplyMargins();

  // A row's place in the text view: the line and what it held.
  struct TRowLine {
    int32_t Line = -1;
    std::string Text;
  };

  void BuildRadios();
  void SelectRow(int32_t AID);
  const TActionListActionDefinition* Definition(int32_t AIndex) const;
  // The text of a caption number; '' for none (negative or an empty text).
  std::string CaptionText(const TActionListActionDefinition& ADefinition, int ACaption) const;
  // The scope cell of a definition without scope.
  std::string AllScopeText(const TActionListActionDefinition& ADefinition) const;
  void FitInputsWidth();
  // Writes ALine for row AID: over its remembered line while that line is
  // unchanged, else at the end.
  void WriteRowLine(int32_t AID, const std::string& ALine);
  int32_t AppendLine(const std::string& ALine);
  void SaveClicked();
  void Error(int32_t ATextID);

  std::string FileName_;
  TBaseActionList* ActionList_ = nullptr;  // not owned
  int32_t SelectedRowID_ = -1;
  TSettingsContainerActionListEditorSprViewType ViewType_ = scalViewList;
  std::map<int32_t, TRowLine> RowLines_;
  std::vector<TMargins> Margins_;

  QLabel* NewActionLabel_ = nullptr;
  QScrollArea* Scroll_ = nullptr;
  QWidget* RadioPanel_ = nullptr;
  std::vector<QRadioButton*> Radios_;
  QWidget* ParamPanels_[2] = {};
  QLabel* ParamLabels_[2] = {};
  TAdvancedMemo* ParamMemos_[2] = {};
  TAdvancedEdit* ParamEdits_[2] = {};
  QWidget* OptionsPanel_ = nullptr;
  QCheckBox* OptionBoxes_[3] = {};
  QWidget* ScopePanels_[2] = {};
  QLabel* ScopeLabels_[2] = {};
  TAdvancedEdit* ScopeEdits_[2] = {};
  QCheckBox* ScopeAlls_[2] = {};
  QPushButton* Add_ = nullptr;
  QPushButton* Update_ = nullptr;
  TTabPanel* Tabs_ = nullptr;
  TVirtualListView* List_ = nullptr;
  TAdvancedMemo* TextView_ = nullptr;
  QPushButton* Save_ = nullptr;
  QPushButton* Cancel_ = nullptr;
};

// Creates the editor over AParent, loads AFileName and shows it modally; the
// dialog is freed when it closes.
void ShowActionListEditor(QWidget* AParent, int32_t AControlIndex, TBaseActionList* AActionList,
                          const std::string& AFileName,
                          TSettingsContainerActionListEditorSprChangeNotification AOnActionListChange,
                          TSettingsContainerActionListEditorSprChangeNotification AOnSettingsChange,
                          int32_t AViewType, int32_t AMode, int32_t AFilterMode);
