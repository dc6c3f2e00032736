// TFontSelectDialog: picks an installed font from a list that shows each font
// in its own face, with a name filter and switches by type, character width
// and line weight. The result is a font name (InitialFont).
//
// The object keeps one font manager, loaded with the system's fonts, for its
// whole life; the window is built anew by each Execute and destroyed when it
// closes. A new window shows the manager's switches and applies the filter
// edit's start text; InitialFont is selected when it is in the list.
// Interface thread only.
#pragma once

#include <Qt>
#include <memory>
#include <string>

#include "components/fonts/KOBFontManager.h"

class QDialog;

class TFontSelectDialog {
 public:
  explicit TFontSelectDialog(bool AShowAdvancedButton);
  virtual ~TFontSelectDialog();

  // Modal; true for OK. Afterwards InitialFont holds the name edit's text,
  // also after Cancel.
  bool Execute();
  TFontManager& Manager() { return *Manager_; }

  Qt::LayoutDirection BiDiMode = Qt::LeftToRight;
  bool ShowAdvancedButton;
  std::string InitialFont = "Arial";
  bool FilterNameIsRegEx = false;    // not used by the window
  bool FilterNameMatchCase = true;   // not used by the window
  std::string FilterNameStr;         // the filter edit's start text

  std::string StrCaption = "Select Font", StrOk = "OK", StrCancel = "Cancel", StrFilter = "Filter",
              StrExampleText = "Example Text", StrAdvanced = "Advanced", StrCharacterWidth = "Character Width",
              StrFixedWidth = "Fixed Width", StrVariableWidth = "Variable Width", StrLineWeight = "Line Weight",
              StrThin = "Thin", StrAverage = "Average", StrThick = "Thick", StrType = "Type", StrSerif = "Serif",
              StrSansSerif = "Sans Serif", StrOthers = "Others", StrName = "Name",
              StrFilterDesMultiCommaSemicolon, StrInterpretAsRegex = "Interpret as Regular Expression",
              StrOptionen = "Options", StrFormat = "Format";

 private:
  std::unique_ptr<TFontManager> Manager_;
};
