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

#include <string>

#include "texts/SprConsts.h"

class QWidget;

// Brings AControl into the reading direction of ALanguageID: flips it when an
// unflipped control meets a right-to-left language or a flipped one meets any
// other. True when it flipped; a second call with the same language does
// nothing and returns false.
bool FlipChildrenForLanguage(QWidget* AControl, TLanguageID ALanguageID);

// The name of Qt's translation for ALanguageID ("de", "zh_CN", "pt_BR"); ""
// for English, whose texts Qt has built in.
std::string QtTranslationCode(TLanguageID ALanguageID);

// Installs Qt's translation for ALanguageID in place of the one installed
// before. English, or a language Qt has no translation for, leaves Qt's
// English texts; false then.
bool LoadQtTranslation(TLanguageID ALanguageID);
