/*
 * Puts a tray icon with a two-item menu behind TTrayIcon. Clicks on the icon and in the menu end
 * in the OnRestore and OnExit callbacks, and the factory at the end makes an icon only when its
 * Make is called.
 */
#include "shell/KOBTrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

class TSystemTrayIcon : public TTrayIcon {
 public:
  TSystemTrayIcon() {
    Icon_.setIcon(QApplication::windowIcon());
    // Both items start without text and read blank until SetTexts has run.
    Show_ = Menu_.addAction(QString());
    Show_->setObjectName("show");
    Menu_.addSeparator()->setObjectName("divider");
    Exit_ = Menu_.addAction(QString());
    Exit_->setObjectName("exit");
    Icon_.setContextMenu(&Menu_);
    QObject::connect(Show_, &QAction::triggered, [this] { Restore(); });
    QObject::connect(Exit_, &QAction::triggered, [this] {
      // Looked up at click time, so the callback may be set after construction; calling an empty
      // std::function would throw.
      if (OnExit) OnExit();
    });
    QObject::connect(&Icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason AReason) {
      if (AReason == QSystemTrayIcon::DoubleClick || AReason == QSystemTrayIcon::Trigger) Restore();
    });
  }
  void SetVisible(bool AValue) override { Icon_.setVisible(AValue); }
  bool IsVisible() const override { return Icon_.isVisible(); }
  void SetTexts(const std::string& AHint, const std::string& AShow, const std::string& AExit) override {
    Icon_.setToolTip(QString::fromStdString(AHint));
    Show_->setText(QString::fromStdString(AShow));
    Exit_->setText(QString::fromStdString(AExit));
  }

 private:
  void Restore() {
    if (OnRestore) OnRestore();
  }
  // Declared before the icon so that it is destroyed after it: setContextMenu takes no ownership,
  // and the icon refers to this menu.
  QMenu Menu_;
  QSystemTrayIcon Icon_;
  QAction* Show_ = nullptr;
  QAction* Exit_ = nullptr;
};

}  // namespace

TTrayIconFactory SystemTrayIcons() {
  return {[] { return QSystemTrayIcon::isSystemTrayAvailable(); },
          []() -> std::unique_ptr<TTrayIcon> { return std::make_unique<TSystemTrayIcon>(); }};
}
