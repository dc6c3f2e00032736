// TOptionsPanel: a list of options shown as check boxes in one or more
// columns (0: one row), reporting the checked ones. Setting options again
// removes the check boxes and rows of the previous ones. Interface thread
// only; the check boxes and rows are children of the panel.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/basic/KOBBasic.h"

class QCheckBox;

struct TOptionsPanelOption {
  int32_t Kind = 0;  // 0: a check box; any other kind gets no control
  std::string Caption;
  std::string Text;  // reported when checked
  int32_t Value = 0;
  bool Checked = false;
  QCheckBox* Control = nullptr;  // made by the panel, owned by it
};
using TOptionsPanelOptions = std::vector<TOptionsPanelOption>;

class TOptionsPanel : public QWidget {
 public:
  explicit TOptionsPanel(QWidget* AParent = nullptr);

  int32_t Columns() const { return Columns_; }
  // Takes effect when the options are next built.
  void SetColumns(int32_t AValue) { Columns_ = AValue; }
  int32_t FixedControlWidth() const { return FixedControlWidth_; }
  void SetFixedControlWidth(int32_t AValue) { FixedControlWidth_ = AValue; }

  void SetOptions(const TOptionsPanelOptions& AOptions);
  // Every part of AAll (split at "," and ";", trimmed, empty parts dropped)
  // becomes an option, checked when the same part occurs in AChecked.
  void SetOptionsFromText(const std::string& AChecked, const std::string& AAll);
  const TOptionsPanelOptions& Options() const { return Options_; }
  TStrArray GetCheckedOptions() const;
  std::string GetCheckedText(const std::string& ASeparator) const;
  // The row panels of a build with two or more columns.
  const std::vector<QWidget*>& Rows() const { return Rows_; }

  std::function<void(TOptionsPanel* ASender)> OnChange;

 protected:
  void resizeEvent(QResizeEvent* AEvent) override;

 private:
  void BuildControls();
  void RemoveControls();

  int32_t Columns_ = 1;
  int32_t FixedControlWidth_ = 0;
  TOptionsPanelOptions Options_;
  std::vector<QWidget*> Rows_;
};
