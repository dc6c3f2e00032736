// KOBProgressDialogsSpr: the file-processing progress window with its
// captions from the interface-text table. The texts are copied once, when the
// object is created; before the first load of the table the English captions
// stay. Interface thread only.
#pragma once

#include "components/storage/KOBProgressDialogs.h"

class TFileProcessProgressObjSpr : public TFileProcessProgressObj {
 public:
  TFileProcessProgressObjSpr(QObject* AOwner, int32_t AFileCount, bool AShowTargetFile);
};
