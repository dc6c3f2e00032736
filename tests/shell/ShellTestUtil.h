// Helpers of the shell's widget tests: a private configuration folder and
// clicks on buttons of whatever window is up (progress windows, questions).
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/common/TempDir.h"

// Points the user's configuration folder into a temporary folder for the
// fixture's lifetime.
class PrivateConfigHome {
 public:
  PrivateConfigHome() {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) Old = old;
    setenv("XDG_CONFIG_HOME", Dir.Path().c_str(), 1);
  }
  ~PrivateConfigHome() {
    if (Old) setenv("XDG_CONFIG_HOME", Old->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }
  std::string ProgramFolder() const { return Dir / "Quorvane/Vantrel"; }
  TempDir Dir;

 private:
  std::optional<std::string> Old;
};

// A path as messages show it: isolated (U+2066 ... U+2069), so that it
// reads whole inside a line of either direction.
inline std::string Isolated(const std::string& APath) { return "\xE2\x81\xA6" + APath + "\xE2\x81\xA9"; }

// Another program that moves a copy away and puts its own file at its name
// (for ConversionRunBeforeTargetLookForTests: right before the look that
// decides whether its source is deleted and whether it is opened).
inline void PutTheirsAtTheCopy(const std::string& ATarget) {
  std::filesystem::rename(ATarget, ATarget + ".moved");
  std::ofstream(ATarget, std::ios::binary) << "theirs";
}

// The visible button named AName in any top-level window; null when there
// is none.
inline QPushButton* VisibleButton(const char* AName) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (auto* b = top->findChild<QPushButton*>(AName); b && b->isVisible()) return b;
  }
  return nullptr;
}

// Clicks the visible button named AName in any top-level window; false when
// there is none.
inline bool ClickVisibleButton(const char* AName) {
  QPushButton* b = VisibleButton(AName);
  if (b) b->click();
  return b != nullptr;
}

// Keeps clicking the button named AName whenever one shows, while it lives.
class ButtonClicker {
 public:
  explicit ButtonClicker(const char* AName) {
    Timer.setInterval(5);
    QObject::connect(&Timer, &QTimer::timeout, [this, AName] { Clicks += ClickVisibleButton(AName) ? 1 : 0; });
    Timer.start();
  }
  QTimer Timer;
  int Clicks = 0;
};

// Escape as the window system delivers it: to the open popup (a drop-down
// list, a menu, a completer's list) while one is up, else to the focused
// control; the window's shortcuts see it first, as they do in Qt.
inline void PressEscape() {
  QWidget* popup = QApplication::activePopupWidget();
  QWidget* target = popup ? (popup->focusWidget() ? popup->focusWidget() : popup) : QApplication::focusWidget();
  if (target) QTest::keyClick(target, Qt::Key_Escape);
}
