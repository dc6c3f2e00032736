/*
 * Replaces the dialog's built-in English captions with numbered entries of the interface-text
 * table. This happens once, in the constructor, before Execute can build a window from them.
 */
#include "components/fonts/KOBFontSelectDialogSpr.h"

#include "texts/SprResGlobal.h"

TFontSelectDialogSpr::TFontSelectDialogSpr(bool AShowAdvancedButton) : TFontSelectDialog(AShowAdvancedButton) {
  // Without a loaded table the English defaults stay. StrSerif and StrSansSerif keep theirs in
  // either case.
  if (SprResTexts.empty()) return;
  StrCaption = SprResText(527);
  StrOk = SprResText(157);
  StrCancel = SprResText(165);
  StrFilter = SprResText(79);
  StrExampleText = SprResText(524);
  StrAdvanced = SprResText(25);
  StrCharacterWidth = SprResText(537);
  StrFixedWidth = SprResText(538);
  StrVariableWidth = SprResText(539);
  StrLineWeight = SprResText(540);
  StrThin = SprResText(572);
  StrAverage = SprResText(326);
  StrThick = SprResText(571);
  StrType = SprResText(205);
  StrOthers = SprResText(593);
  StrName = SprResText(204);
  StrFilterDesMultiCommaSemicolon = SprResText(81);
  StrInterpretAsRegex = SprResText(94);
  StrOptionen = SprResText(24);
  StrFormat = SprResText(256);
}
