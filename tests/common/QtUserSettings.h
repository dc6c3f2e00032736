// Qt's own dialogs keep their state in the user's settings (the file dialog
// in "QtProject.conf"); while an object of this class lives, those settings
// go into a temporary folder instead. Header only: for the Qt test programs.
#pragma once

#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include "tests/common/TempDir.h"

class QtUserSettingsInTempDir {
 public:
  QtUserSettingsInTempDir() { SetUserPath(QString::fromStdString(Dir.Path().string())); }
  ~QtUserSettingsInTempDir() { SetUserPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)); }

 private:
  static void SetUserPath(const QString& APath) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, APath);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, APath);
  }
  TempDir Dir;
};
