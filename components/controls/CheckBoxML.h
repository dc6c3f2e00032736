// TCheckBoxML: a check box whose caption wraps over several lines (see
// WrappingButton.h). Interface thread only.
#pragma once

#include "components/controls/WrappingButton.h"

class TCheckBoxML : public TWrappingButton<QCheckBox> {
 public:
  explicit TCheckBoxML(QWidget* AParent = nullptr) : TCheckBoxML(QString(), AParent) {}
  explicit TCheckBoxML(const QString& ACaption, QWidget* AParent = nullptr)
      : TWrappingButton<QCheckBox>(ACaption, AParent) {}
};
