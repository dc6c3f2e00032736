// TFontSelectDialogSpr: the font selection dialog with its captions from the
// interface-text table (copied at creation when the table is loaded).
#pragma once

#include "components/fonts/KOBFontSelectDialog.h"

class TFontSelectDialogSpr : public TFontSelectDialog {
 public:
  explicit TFontSelectDialogSpr(bool AShowAdvancedButton);
};
