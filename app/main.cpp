// The program's entry. Batch mode is decided before the application object
// exists: it runs on the offscreen platform with Qt's own messages off
// standard error, shows nothing and ends with the run's exit status.
#include <QApplication>
#include <cstdlib>

#include "components/dialogs/KOBInputDialogs.h"
#include "filelist/FileListReaderThreads.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/StopSignals.h"
#include "shell/batch/DesktopOpener.h"
#include "shell/cmdline/CommandLine.h"
#include "shell/prog/Prog.h"
#include "textengine/render/KOBImageAndPrintObj.h"
#include "texts/SprResProgram.h"
#include "textengine/csv/KOBQuoteObj.h"

namespace {

void SilentMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts: a write past the file-size limit (a target,
  // settings, standard error sent to a file) fails with EFBIG and is
  // reported, in the window as in batch mode, instead of ending the program.
  KeepWritesPastFileSizeLimitFailing();
  SprResProgramInit();
  // The parameters as given, before Qt takes its own out of argv.
  const TStrArray params(argv + 1, argv + argc);
  SetCommandLineParams(params);
  if (IsBatchCommandLine(params)) {
    // The desktop's opener gets the user's platform back.
    NoteStartPlatform(getenv("QT_QPA_PLATFORM"));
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
  // A position kept in the start settings holds; otherwise the window is centred.
  prog.SP()->CentreWindowWhereNotLoaded();
  prog.show();
  return app.exec();
}
