// TRadioButtonML: a radio button whose caption wraps over several lines (see
// WrappingButton.h). Interface thread only.
#pragma once

#include "components/controls/WrappingButton.h"

class TRadioButtonML : public TWrappingButton<QRadioButton> {
 public:
  explicit TRadioButtonML(QWidget* AParent = nullptr) : TRadioButtonML(QString(), AParent) {}
  explicit TRadioButtonML(const QString& ACaption, QWidget* AParent = nullptr)
      : TWrappingButton<QRadioButton>(ACaption, AParent) {}
};
