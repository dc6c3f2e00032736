#include "shell/batch/DesktopOpener.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>
#include <optional>

#include "components/files/KOBPathBytes.h"

namespace {

const QString kPlatformVariable = QStringLiteral("QT_QPA_PLATFORM");

std::optional<QString> gStartPlatform;

bool HasDisplay(const QProcessEnvironment& AEnv) {
  return !AEnv.value(QStringLiteral("DISPLAY")).isEmpty() || !AEnv.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

// The opener on AEnv's PATH, as a shell would find it; empty when none is.
QString FindOpener(const QProcessEnvironment& AEnv) {
  const QString path = AEnv.value(QStringLiteral("PATH"));
  // An empty PATH names no folder: no fallback to the program's own.
  if (path.isEmpty()) return {};
  QStringList folders;
  for (const QString& folder : path.split(QDir::listSeparator()))
    folders << (folder.isEmpty() ? QStringLiteral(".") : folder);
  return QStandardPaths::findExecutable(QString::fromLatin1(kDesktopOpener), folders);
}

}  // namespace

void NoteStartPlatform(const char* AValue) {
  if (AValue) gStartPlatform = QString::fromLocal8Bit(AValue);
  else gStartPlatform.reset();
}

std::string OpenWithDesktop(const std::string& APath, const QProcessEnvironment& AEnv) {
  const std::string opener(kDesktopOpener);
  if (!HasDisplay(AEnv)) return "no display to open it on: neither DISPLAY nor WAYLAND_DISPLAY is set";
  const QString program = FindOpener(AEnv);
  if (program.isEmpty()) return opener + ", the desktop's opener, is not on PATH";
  QProcess process;
  process.setProgram(program);
  process.setArguments({QString::fromLatin1(PathUrl(APath).toEncoded())});
  process.setProcessEnvironment(AEnv);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  if (process.startDetached()) return {};
  return opener + " (" + QFile::encodeName(program).toStdString() +
         ") could not be started: " + process.errorString().toStdString();
}

std::string OpenWithDesktop(const std::string& APath) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (gStartPlatform) env.insert(kPlatformVariable, *gStartPlatform);
  else env.remove(kPlatformVariable);
  return OpenWithDesktop(APath, env);
}
