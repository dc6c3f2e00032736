// TThreadStopCheck: the question a long piece of work on a thread asks to
// learn that what it serves was called off (the user's Cancel, SIGINT,
// SIGTERM, SIGHUP). A check of kind TCheck (the derived class: a search's,
// a read's) lives for a scope; the work asks the innermost check of its
// kind on its thread. Checks nest. Work that runs inside the question (an
// event handler it lets run) finds no check to ask. The function may throw;
// the exception leaves the work that asked.
#pragma once

#include <functional>
#include <utility>

#include "foundation/basic/OnScopeExit.h"

template <class TCheck>
class TThreadStopCheck {
 public:
  // AStopRequested answers whether the work should stop; may be empty.
  explicit TThreadStopCheck(std::function<bool()> AStopRequested)
      : FStopRequested(std::move(AStopRequested)), FOuter(Innermost_) {
    Innermost_ = static_cast<TCheck*>(this);
  }
  ~TThreadStopCheck() { Innermost_ = FOuter; }
  TThreadStopCheck(const TThreadStopCheck&) = delete;
  TThreadStopCheck& operator=(const TThreadStopCheck&) = delete;

  // The check of this kind that work on this thread asks: the innermost
  // one, unless it is being asked right now; null when none.
  static TCheck* Active() { return Innermost_ != nullptr && !Innermost_->FAsking ? Innermost_ : nullptr; }

 protected:
  // Asks the function (false without one).
  bool AskFunction() {
    if (!FStopRequested) return false;
    FAsking = true;
    const TOnScopeExit asked([this] { FAsking = false; });
    return FStopRequested();
  }

 private:
  static inline thread_local TCheck* Innermost_ = nullptr;
  std::function<bool()> FStopRequested;
  TCheck* FOuter;  // not owned: the check this one hides
  bool FAsking = false;
};
