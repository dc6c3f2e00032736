// TCheckPanel: a section with a header line of a check box and an open/close
// arrow above a page (TCheckPanelTab) that holds child controls. Checking the
// box opens the section, clearing it closes it; the arrow and a click on the
// header open and close it as well. Right to left, box and arrow change
// sides. Interface thread only; header and page are children of the panel.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QHBoxLayout;
class QVBoxLayout;
class TCheckBoxML;
class TImageCheckBox;
class TRawPanel;

class TCheckPanelTab : public QWidget {
 public:
  explicit TCheckPanelTab(QWidget* AParent = nullptr);

 protected:
  bool event(QEvent* AEvent) override;

 private:
  friend class TCheckPanel;
  bool CreatedByPanel_ = false;
};

class TCheckPanel : public QWidget {
 public:
  explicit TCheckPanel(QWidget* AParent = nullptr);
  ~TCheckPanel() override;

  const std::string& Caption() const { return Caption_; }
  void SetCaption(const std::string& AValue);
  bool Open() const { return Open_; }
  void SetOpen(bool AValue);
  bool Checked() const { return Checked_; }
  void SetChecked(bool AValue);
  void SetCaptionBorderSpacingLeft(int AValue);
  void SetCaptionBorderSpacingRight(int AValue);
  void SetCaptionBorderSpacingTop(int AValue);
  void SetCaptionBorderSpacingBottom(int AValue);

  TCheckPanelTab* ContentTab() const { return Tab_; }
  TRawPanel* Header() const { return Header_; }
  TCheckBoxML* CheckBox() const { return CheckBox_; }
  TImageCheckBox* Arrow() const { return Arrow_; }

  std::function<void(TCheckPanel* ASender)> OnChange;
  std::function<void(TCheckPanel* ASender)> OnClick;

 protected:
  void mousePressEvent(QMouseEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;

 private:
  friend class TCheckPanelTab;
  void CreateTab();
  void RegisterTab(TCheckPanelTab* ATab);
  void UnregisterTab(TCheckPanelTab* ATab);
  void CheckBoxChanged();
  void ArrangeHeader();

  std::string Caption_ = "CheckPanel";
  bool Open_ = true;
  bool Checked_ = false;
  int SpacingLeft_ = 0, SpacingRight_ = 0, SpacingTop_ = 0, SpacingBottom_ = 0;
  QVBoxLayout* Layout_;
  TRawPanel* Header_;
  QHBoxLayout* HeaderLayout_;
  TCheckBoxML* CheckBox_;
  TImageCheckBox* Arrow_;
  TCheckPanelTab* Tab_ = nullptr;
  bool Destroying_ = false;
};
