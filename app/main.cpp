// The program's entry. Batch mode is decided before the application object
// exists: it runs on the offscreen platform with Qt's own messages off
// standard error, shows nothing and ends with the run's exit status.
#include <QApplication>
#include <QScreen>
#include <cstdlib>

#include "components/dialogs/KOBInputDialogs.h"
#include "filelist/FileListReaderThreads.h"
#include "foundation/basic/KOBBasic.h"
#include "shell/cmdline/CommandLine.h"
#include "shell/prog/Prog.h"
#include "textengine/render/KOBImageAndPrintObj.h"
#include "texts/SprResProgram.h"
#include "textengine/csv/KOBQuoteObj.h"

namespace {

void SilentMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char** argv) {
  SprResProgramInit();
  // The parameters as given, before Qt takes its own out of argv.
  const TStrArray params(argv + 1, argv + argc);
  SetCommandLineParams(params);
  if (IsBatchCommandLine(params)) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(SilentMessages);
  }
  QApplication app(argc, argv);
  // With a window, the engine's messages are shown there; batch mode keeps
  // standard error.
  if (!IsBatchCommandLine(params)) SetTextEngineShowStringHook(ShowString);
  // The engine draws pictures through the page renderer, in the window and in batch mode.
  RegisterTextPictureExporter();
  // Volume labels for the file list's reader threads.
  InstallVolumeNameHook();
  Tprog prog;
  prog.SP()->Parameters = params;
  if (!prog.Init()) return prog.SP()->BatchExitStatus;
  if (const QScreen* screen = prog.screen())
    prog.move(screen->availableGeometry().center() - prog.rect().center());
  prog.show();
  return app.exec();
}
