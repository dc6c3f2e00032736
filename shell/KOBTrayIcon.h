// TTrayIcon: the program's icon in the desktop's tray, behind a small
// interface so that the program object's tray rules are tested with a fake.
// The system version wraps QSystemTrayIcon with a menu of "show", a divider
// and "exit". A double click and a single activation both restore: trays that
// speak the status-notifier protocol may never send a double click.
//
// Where the desktop has no tray (TTrayIconFactory::Available false) no icon is
// made, and the program object lets no tray switch take effect, so the window
// always stays reachable. Ownership: the program object owns the icon; the
// icon owns its menu. Interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

class TTrayIcon {
 public:
  virtual ~TTrayIcon() = default;
  virtual void SetVisible(bool AValue) = 0;
  virtual bool IsVisible() const = 0;
  // The hint and the captions of the "show" and "exit" items.
  virtual void SetTexts(const std::string& AHint, const std::string& AShow, const std::string& AExit) = 0;

  std::function<void()> OnRestore;  // double click, activation, "show"
  std::function<void()> OnExit;     // "exit"
};

struct TTrayIconFactory {
  std::function<bool()> Available;
  std::function<std::unique_ptr<TTrayIcon>()> Make;
};

// The desktop's tray (QSystemTrayIcon with the application's icon).
TTrayIconFactory SystemTrayIcons();
