#include "shell/batch/DesktopOpener.h"

#include <QUrl>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "components/files/KOBPathBytes.h"

extern char** environ;

namespace {

constexpr std::string_view kPlatformVariable = "QT_QPA_PLATFORM";
// A reaper only waits: a small stack, not the default 8 MiB per opener.
constexpr size_t kReaperStack = 64 * 1024;

std::optional<std::string> gStartPlatform;

// Openers that no thread could be made to wait for, reaped at a later
// opening once they have ended.
std::mutex gUnreapedMutex;
std::vector<pid_t> gUnreaped;

// Whether AEntry ("NAME=value") sets AName.
bool Sets(std::string_view AEntry, std::string_view AName) {
  return AEntry.size() > AName.size() && AEntry.starts_with(AName) && AEntry[AName.size()] == '=';
}

std::optional<std::string_view> Variable(const std::vector<std::string>& AEnv, std::string_view AName) {
  for (const std::string& entry : AEnv)
    if (Sets(entry, AName)) return std::string_view(entry).substr(AName.size() + 1);
  return std::nullopt;
}

bool HasDisplay(const std::vector<std::string>& AEnv) {
  return !Variable(AEnv, "DISPLAY").value_or("").empty() || !Variable(AEnv, "WAYLAND_DISPLAY").value_or("").empty();
}

// The opener on AEnv's PATH, as a shell would find it: the first regular
// file of that name the program may execute; empty when none is.
std::string FindOpener(const std::vector<std::string>& AEnv) {
  const std::string_view path = Variable(AEnv, "PATH").value_or("");
  // An empty PATH names no folder: no fallback to the program's own.
  if (path.empty()) return {};
  for (size_t from = 0; from <= path.size();) {
    const size_t to = std::min(path.find(':', from), path.size());
    const std::string_view folder = path.substr(from, to - from);
    const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + kDesktopOpener;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS) == 0)
      return candidate;
    from = to + 1;
  }
  return {};
}

void* WaitFor(void* APid) {
  const auto pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(APid));
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

// Reaps the opener APid once it ends, without waiting for it here.
void Reap(pid_t APid) {
  std::lock_guard lock(gUnreapedMutex);
  std::erase_if(gUnreaped, [](pid_t AEarlier) { return ::waitpid(AEarlier, nullptr, WNOHANG) != 0; });
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) {
    gUnreaped.push_back(APid);
    return;
  }
  pthread_t thread;
  if (::pthread_attr_setstacksize(&attr, kReaperStack) != 0 ||
      ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) != 0 ||
      ::pthread_create(&thread, &attr, WaitFor, reinterpret_cast<void*>(static_cast<intptr_t>(APid))) != 0)
    gUnreaped.push_back(APid);
  ::pthread_attr_destroy(&attr);
}

// Starts AProgram with the one argument AUrl and the environment AEnv;
// 0, or the errno of the call that failed (the opener's own exec included).
int Spawn(const std::string& AProgram, const std::string& AUrl, const std::vector<std::string>& AEnv) {
  std::vector<char*> argv{const_cast<char*>(AProgram.c_str()), const_cast<char*>(AUrl.c_str()), nullptr};
  std::vector<char*> envp;
  for (const std::string& entry : AEnv) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (const int error = ::posix_spawn_file_actions_init(&actions); error != 0) return error;
  posix_spawnattr_t attr;
  int error = ::posix_spawnattr_init(&attr);
  if (error != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return error;
  }
  // Closed first, so that the standard three find room at any limit.
  error = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (error == 0)
      error = ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  sigset_t none;
  ::sigemptyset(&none);
  if (error == 0) error = ::posix_spawnattr_setsigmask(&attr, &none);
  if (error == 0) error = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  if (error == 0) error = ::posix_spawn(&pid, AProgram.c_str(), &actions, &attr, argv.data(), envp.data());
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  // A child whose exec failed is reaped by posix_spawn itself.
  if (error == 0) Reap(pid);
  return error;
}

std::vector<std::string> ProgramEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

}  // namespace

std::string OpenerFailureWords(const TOpenerFailure& AFailure) {
  const std::string opener(kDesktopOpener);
  switch (AFailure.Why) {
    case TOpenerFailure::TWhy::None: return {};
    case TOpenerFailure::TWhy::NoDisplay:
      return "no display to open it on: neither DISPLAY nor WAYLAND_DISPLAY is set";
    case TOpenerFailure::TWhy::NotOnPath: return opener + ", the desktop's opener, is not on PATH";
    case TOpenerFailure::TWhy::NotStarted:
      return opener + " (" + AFailure.Program + ") could not be started: " + std::strerror(AFailure.Error);
  }
  return {};
}

TOpenerFailure OpenWithDesktop(const std::string& APath, const std::vector<std::string>& AEnvironment) {
  const std::string program = FindOpener(AEnvironment);
  if (program.empty()) return {TOpenerFailure::TWhy::NotOnPath};
  const int error = Spawn(program, PathUrl(APath).toEncoded().toStdString(), AEnvironment);
  if (error != 0) return {TOpenerFailure::TWhy::NotStarted, program, error};
  return {};
}

TOpenerFailure OpenWithDesktop(const std::string& APath) { return OpenWithDesktop(APath, ProgramEnvironment()); }

void NoteStartPlatform(const char* AValue) {
  if (AValue) gStartPlatform = AValue;
  else gStartPlatform.reset();
}

std::string BatchOpenWithDesktop(const std::string& APath) {
  std::vector<std::string> env = ProgramEnvironment();
  std::erase_if(env, [](const std::string& AEntry) { return Sets(AEntry, kPlatformVariable); });
  if (gStartPlatform) env.push_back(std::string(kPlatformVariable) + "=" + *gStartPlatform);
  if (!HasDisplay(env)) return OpenerFailureWords({TOpenerFailure::TWhy::NoDisplay});
  return OpenerFailureWords(OpenWithDesktop(APath, env));
}
