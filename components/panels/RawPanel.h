// TRawPanel: a bare container that draws nothing of its own (unless given a
// colour) and reports every mouse press, of any button, as one OnClick. The
// press stays with the panel: its parent sees none. Takes no focus.
// Interface thread only.
#pragma once

#include <QWidget>
#include <functional>

#include "components/common/KOBGraphicFuncs.h"

class TRawPanel : public QWidget {
 public:
  explicit TRawPanel(QWidget* AParent = nullptr);

  // clDefault: the parent's background shows through; any other colour fills
  // the panel.
  TColor Color() const { return Color_; }
  void SetColor(TColor AValue);

  std::function<void(TRawPanel*)> OnClick;

 protected:
  void mousePressEvent(QMouseEvent* AEvent) override;

 private:
  TColor Color_ = clDefault;
};
