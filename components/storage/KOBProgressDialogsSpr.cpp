/*
 * Fills the captions of the file-processing progress window from numbered interface texts; the
 * constructor does this because the base class reads the captions only when it builds the window
 * or asks the question.
 */
#include "components/storage/KOBProgressDialogsSpr.h"

#include "texts/SprResGlobal.h"

TFileProcessProgressObjSpr::TFileProcessProgressObjSpr(QObject* AOwner, int32_t AFileCount,
                                                       bool AShowTargetFile)
    : TFileProcessProgressObj(AOwner, AFileCount, AShowTargetFile) {
  if (SprResTexts.empty()) return;
  StrCaption = SprResText(471);
  // The colon is added here, as the row captions of the base class end in one.
  StrStatus = SprResText(208) + ":";
  StrCurrentFile = SprResText(465) + ":";
  StrSourceFile = SprResText(234) + ":";
  StrTargetFile = SprResText(233) + ":";
  StrCancel = SprResText(165);
  StrQuestionHeader = SprResText(475);
  StrRememberDecisionForFurtherConflicts = SprResText(134);
  StrYes = SprResText(158);
  StrYesToAll = SprResText(160);
  StrNo = SprResText(159);
  StrNoToAll = SprResText(161);
  StrFileAlreadyExists = SprResText(129);
  // The full target path stands in the target row above the question.
  StrQuestionDesc = SprResText(130) + "\n<X>";
}
