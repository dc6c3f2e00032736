// TSettingsContainerVirtualListViewDialog: a modal window with one labelled
// input per field the caller adds (multi-line text, single-line text or an
// option check box). It returns no values. The window is built at the first
// Execute, parented to the given window, and freed with the dialog object.
// Interface thread only.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TSettingsContainerVirtualListViewDialog {
 public:
  explicit TSettingsContainerVirtualListViewDialog(QWidget* AParent = nullptr) : Parent_(AParent) {}
  ~TSettingsContainerVirtualListViewDialog();

  std::string StrCaption;
  std::string StrCancel;
  std::string StrOk;             // not shown: the OK button reads "OK"
  std::string StrSearchSubDirs;  // not used

  // 0 multi-line text, 1 single-line text, 2 option; the field's position.
  int32_t AddField(int32_t AKind, const std::string& ACaption, const std::string& AValue);
  // Shows the window modally (built once); always true.
  bool Execute();
  // The window once built (tests); null before.
  QDialog* Form() const { return Form_.get(); }
  // Run the window without blocking (tests): build and show only.
  bool ShowModal = true;

 private:
  struct TField {
    int32_t Kind;
    std::string Caption;
    std::string Value;
  };
  void Build();

  QWidget* Parent_;
  std::vector<TField> Fields_;
  std::unique_ptr<QDialog> Form_;
};
