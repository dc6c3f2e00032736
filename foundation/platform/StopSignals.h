// Stop signals during a run that writes files: SIGINT, SIGTERM and SIGHUP
// are caught while a TStopSignalScope lives, so that the run can end within
// the file it is on, leaving that file as it was (the temporary file being
// written removed), and report the signal, instead of dying with a
// half-written temporary file left behind. The handler only records the
// signal number (async-signal-safe); the run looks at StopSignalReceived()
// between files and through its stop checks, and the safe writer between
// chunks. Outside a scope the signals keep their usual action. A
// signal ignored when the scope begins (started by `nohup`, or as a shell's
// background job) stays ignored: whoever started the program asked for it.
// Scopes belong to the main thread of a run; they nest (an inner scope
// neither installs nor restores anything).
//
// The file-size signal (SIGXFSZ), which the system sends when a write would
// pass the file-size limit (RLIMIT_FSIZE, `ulimit -f`), is caught for the
// whole process by a handler that does nothing: the write then fails with
// EFBIG, so that the safe writer removes its temporary file and the run
// reports the file and goes on with the others. Caught rather than ignored,
// so that the programs this one starts (a file opened after converting) get
// the usual action back when they start.
#pragma once

class TStopSignalScope {
 public:
  // Clears what an earlier scope recorded and installs the handlers.
  TStopSignalScope();
  // Restores the actions that were in place before and clears the record.
  ~TStopSignalScope();
  TStopSignalScope(const TStopSignalScope&) = delete;
  TStopSignalScope& operator=(const TStopSignalScope&) = delete;

 private:
  bool outermost_ = false;
};

// The signal caught since the outermost scope began, or 0.
int StopSignalReceived();

// The exit status a program ended by `signal` has by the shell's convention
// (128 + the signal number: 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
int ExitStatusForStopSignal(int signal);

// Catches SIGXFSZ as described above, unless the process has an action of
// its own for it (ignored or caught): the program calls it where it starts,
// the safe writer before its first write, for users of the library. Once per
// process; any thread.
void KeepWritesPastFileSizeLimitFailing();
