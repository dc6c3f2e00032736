// TSettingsContainerMemoDialogSpr: edits a memo's text in a larger window.
// Every change of its text, OK and Cancel report through OnChange (Cancel
// with the text the dialog opened with); the close box reports nothing.
// ShowMemoDialog parents the window to the given one (no global stay on
// top) and frees it when it closes. Interface thread only.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

class TAdvancedMemo;
class QPushButton;

using TSettingsContainerMemoDialogSprChange =
    std::function<void(QObject* ASender, int32_t AControlIndex, const std::string& AText)>;

class TSettingsContainerMemoDialogSpr : public QDialog {
 public:
  explicit TSettingsContainerMemoDialogSpr(QWidget* AParent = nullptr);

  void PrepareMemoDialog(int32_t AControlIndex, const std::string& ACaption, int32_t AFontSize,
                         const std::string& AFontName, const std::string& AText);
  TSettingsContainerMemoDialogSprChange OnChange;

  TAdvancedMemo* Memo() const { return Memo_; }
  QPushButton* ButtonOk() const { return Ok_; }
  QPushButton* ButtonCancel() const { return Cancel_; }

 private:
  void Report(const std::string& AText);

  int32_t ControlIndex_ = -1;
  std::string InitialText_;
  TAdvancedMemo* Memo_ = nullptr;
  QPushButton* Ok_ = nullptr;
  QPushButton* Cancel_ = nullptr;
};

// Shows the dialog modally over AParent; freed when it closes.
void ShowMemoDialog(QWidget* AParent, int32_t AControlIndex, const std::string& ACaption, const std::string& AText,
                    const std::string& AFontName, int32_t AFontSize, TSettingsContainerMemoDialogSprChange AOnChange);
