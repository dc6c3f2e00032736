// TAdvancedEdit: a one-line edit that can refuse every typed character but
// digits. Text set by code is not filtered. Owned by its Qt parent; interface
// thread only.
#pragma once

#include <QLineEdit>
#include <cstdint>

enum TAllowedChars : int32_t { acAllowAll = 0, acOnlyDigits = 1 };

class TAdvancedEdit : public QLineEdit {
 public:
  explicit TAdvancedEdit(QWidget* AParent = nullptr) : QLineEdit(AParent) {}
  TAllowedChars AllowedCharacters = acAllowAll;

 protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
};
