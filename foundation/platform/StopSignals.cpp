#include "foundation/platform/StopSignals.h"

#include <signal.h>

#include <atomic>
#include <iterator>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Lock-free, so that the handler may store into it.
std::atomic<int> gReceived{0};
static_assert(std::atomic<int>::is_always_lock_free);
int gDepth = 0;
struct sigaction gPrevious[std::size(kStopSignals)];
// Which of them the outermost scope caught: one ignored before it (`nohup`,
// a shell's background job) stays ignored, as the starter asked.
bool gCaught[std::size(kStopSignals)];

void OnStopSignal(int signal) { gReceived.store(signal, std::memory_order_relaxed); }

void OnFileSizeSignal(int) {}

void CatchFileSizeSignal() {
  struct sigaction old {};
  if (::sigaction(SIGXFSZ, nullptr, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction sa {};
  sa.sa_handler = OnFileSizeSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGXFSZ, &sa, nullptr);
}

}  // namespace

TStopSignalScope::TStopSignalScope() {
  if (gDepth++ > 0) return;
  outermost_ = true;
  gReceived.store(0, std::memory_order_relaxed);
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  // Restarted system calls: no other code has to expect EINTR because of us.
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    gCaught[i] = false;
    if (::sigaction(kStopSignals[i], nullptr, &gPrevious[i]) != 0) continue;
    if ((gPrevious[i].sa_flags & SA_SIGINFO) == 0 && gPrevious[i].sa_handler == SIG_IGN) continue;
    gCaught[i] = ::sigaction(kStopSignals[i], &sa, nullptr) == 0;
  }
}

TStopSignalScope::~TStopSignalScope() {
  --gDepth;
  if (!outermost_) return;
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    if (gCaught[i]) ::sigaction(kStopSignals[i], &gPrevious[i], nullptr);
  gReceived.store(0, std::memory_order_relaxed);
}

int StopSignalReceived() { return gReceived.load(std::memory_order_relaxed); }

int ExitStatusForStopSignal(int signal) { return 128 + signal; }

void KeepWritesPastFileSizeLimitFailing() {
  static const bool caught = (CatchFileSizeSignal(), true);
  (void)caught;
}
