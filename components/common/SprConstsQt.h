// SprConstsQt: the widget side of the language helpers.
//
// A widget counts as flipped while its layout direction is right to left; a
// flip is setLayoutDirection, which mirrors its layouts and, through
// inheritance of the direction, its children on all levels.
//
// Qt's own texts (the file dialogs, the edit menu of text fields, the
// buttons of standard dialogs) come from Qt's translation of the interface
// language, "qtbase_<code>.qm" in Qt's translation folder (Debian's
// qt6-translations-l10n). One translation is installed at a time; loading
// another removes it. Interface thread.
#pragma once

#include <QLineEdit>
#include <string>

#include "texts/SprConsts.h"

class QComboBox;
class QWidget;

// An edit for paths and name patterns, which read left to right in every
// language: right to left, "%name%-1" would show as "1-%name%" and a path
// would carry its slashes at the wrong end. A parent's direction handed on
// later does not change it. Its context menu follows the application's
// direction: a menu whose direction differs from the application's draws
// its items half mirrored.
class TLeftToRightEdit : public QLineEdit {
 public:
  explicit TLeftToRightEdit(QWidget* AParent = nullptr);

 protected:
  void changeEvent(QEvent* AEvent) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;
};

// Brings AControl into the reading direction of ALanguageID: flips it when an
// unflipped control meets a right-to-left language or a flipped one meets any
// other. True when it flipped; a second call with the same language does
// nothing and returns false.
bool FlipChildrenForLanguage(QWidget* AControl, TLanguageID ALanguageID);

// Makes ACombo paint its text and the items of its list left to right, also
// in a right-to-left window, for paths and name patterns (a combo box paints
// them in the application's direction even when it is set left to right).
// The box's own layout is left as it is; the style it gets is its child.
void PaintComboLeftToRight(QComboBox* ACombo);

// The name of Qt's translation for ALanguageID ("de", "zh_CN", "pt_BR"); ""
// for English, whose texts Qt has built in.
std::string QtTranslationCode(TLanguageID ALanguageID);

// Right to left, the platform style lays an icon and a text out on a
// dialog's buttons so that the text runs off the button's edge: ADialog's
// push buttons with a caption (those of its button boxes and those laid out
// by hand) then show their text alone; a button without one keeps its icon.
// Every message box, question and input dialog goes through here. Call
// before it is shown.
void ShowDialogButtonsAsTextRightToLeft(QWidget& ADialog);

// Installs Qt's translation for ALanguageID in place of the one installed
// before. English, or a language Qt has no translation for, leaves Qt's
// English texts; false then.
bool LoadQtTranslation(TLanguageID ALanguageID);
