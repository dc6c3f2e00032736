// SprConstsQt: the widget side of the language helpers.
//
// A widget counts as flipped while its layout direction is right to left; a
// flip is setLayoutDirection, which mirrors its layouts and, through
// inheritance of the direction, its children on all levels. Interface thread.
#pragma once

#include "texts/SprConsts.h"

class QWidget;

// Brings AControl into the reading direction of ALanguageID: flips it when an
// unflipped control meets a right-to-left language or a flipped one meets any
// other. True when it flipped; a second call with the same language does
// nothing and returns false.
bool FlipChildrenForLanguage(QWidget* AControl, TLanguageID ALanguageID);
