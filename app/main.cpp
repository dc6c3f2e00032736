// The program's entry. Batch mode is decided before the application object
// exists: it runs on the offscreen platform with Qt's own messages off
// standard error, shows nothing and ends with the run's exit status.
#include <QApplication>
#include <QLocale>
#include <QScreen>
#include <cstdlib>
#include <iostream>

#include "shell/batch/BatchRun.h"
#include "shell/cmdline/CommandLine.h"
#include "shell/prog/Prog.h"
#include "shell/start/StartLanguage.h"
#include "textengine/render/KOBImageAndPrintObj.h"
#include "texts/SprResProgram.h"

namespace {

void SilentMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

char SingleByte(const QString& AText, char AFallback) {
  return AText.size() == 1 && AText[0].unicode() < 128 ? static_cast<char>(AText[0].unicode()) : AFallback;
}

std::string ProgramFolder(const char* AArgv0) {
  (void)AArgv0;
  std::string dir = QCoreApplication::applicationDirPath().toStdString();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  SprResProgramInit();
  // The parameters as given, before Qt takes its own out of argv.
  TStrArray params(argv + 1, argv + argc);
  const bool batch = IsBatchCommandLine(params);
  if (batch) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(SilentMessages);
  }
  QApplication app(argc, argv);
  // The engine draws pictures through the page renderer, in the window and in batch mode.
  RegisterTextPictureExporter();
  const QLocale locale = QLocale::system();
  const TLanguageID language =
      ChooseStartLanguage(ProgramFolder(argv[0]), ConfigFolder(), locale.name().toStdString());
  ApplyStartLanguage(language, SingleByte(locale.decimalPoint(), '.'), SingleByte(locale.groupSeparator(), ','));

  const TCommandLine cl = ParseCommandLine(params, "qvs", DefaultBatchParameters());
  if (batch) return RunBatch(cl, std::cerr);

  Tprog prog;
  // A settings file is loaded by the settings files once they exist; until
  // then it is not added to the list either.
  if (!prog.Init(language, cl.Files, cl.Folders)) return 0;
  if (const QScreen* screen = prog.screen())
    prog.move(screen->availableGeometry().center() - prog.rect().center());
  prog.show();
  return app.exec();
}
