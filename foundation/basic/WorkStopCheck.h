// WorkStopCheck: how long work on a text in memory (its conversion, its
// binary test, the steps run on it) and a long write learn that the work
// they serve was called off (the user's Cancel, SIGINT, SIGTERM, SIGHUP).
//
// While a TWorkStopCheck lives, such work on its thread notes the bytes it
// has gone through (WorkStopRequested) every few megabytes, and the check
// asks its function after each kWorkStopCheckBytes of them. The bytes are
// counted across pieces of work, so that many short pieces ask as often as
// one long one, and never before the first kWorkStopCheckBytes: a small text
// is converted and written whole. At the speed of such work that is a
// question every few milliseconds; the work in between pays for a
// comparison of its position.
//
// Work told to stop leaves off at once (StopWorkIfRequested throws
// EWorkStopped); its caller drops what it made, and writes nothing of it.
//
// Checks belong to one thread and nest: the innermost one is asked. Work
// that runs inside the function (an event handler that it lets run) does
// not ask again. The function may throw; the exception leaves the work that
// asked.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "foundation/basic/ThreadStopCheck.h"

// Bytes of work between two questions.
inline constexpr uint64_t kWorkStopCheckBytes = uint64_t{4} << 20;

class TWorkStopCheck : public TThreadStopCheck<TWorkStopCheck> {
 public:
  // AStopRequested answers whether the work of this thread should stop.
  explicit TWorkStopCheck(std::function<bool()> AStopRequested) : TThreadStopCheck(std::move(AStopRequested)) {}

 private:
  friend bool WorkStopRequested(uint64_t ABytes);
  uint64_t FCredit = kWorkStopCheckBytes;  // bytes left before the next question
};

// Notes ABytes more of work done on this thread; where that uses up the
// credit of the innermost TWorkStopCheck, asks its function (the credit
// starts anew) and returns its answer. False without a check, and while it
// is being asked.
inline bool WorkStopRequested(uint64_t ABytes) {
  TWorkStopCheck* check = TWorkStopCheck::Active();
  if (check == nullptr) return false;
  if (ABytes < check->FCredit) {
    check->FCredit -= ABytes;
    return false;
  }
  check->FCredit = kWorkStopCheckBytes;
  return check->AskFunction();
}

// What work told to stop throws (StopWorkIfRequested).
class EWorkStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "the work was called off"; }
};

inline void StopWorkIfRequested(uint64_t ABytes) {
  if (WorkStopRequested(ABytes)) throw EWorkStopped();
}
