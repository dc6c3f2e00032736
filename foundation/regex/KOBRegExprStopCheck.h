// KOBRegExprStopCheck: how a long search learns that the work it serves was
// called off (the user's Cancel, SIGINT, SIGTERM, SIGHUP).
//
// While a TRegExprStopCheck lives, every search on its thread asks the
// check's function after each kRegExprStopCheckSteps steps of matcher work.
// The steps are counted across searches, so a loop of many short searches
// (one per line) asks as often as one long search does. At the matcher's
// speed of some hundred million steps a second that is about every ten
// milliseconds; in between, the matcher pays nothing for it (the question
// sits behind the test of its step budget, on the slow path).
//
// When the function answers true, the search stops with
// kRegExprErrCancelled: a failed search, which the front functions report
// as they report a search stopped by its budget (their no-match result and
// the error code), never as a search that found nothing.
//
// Checks belong to one thread and nest: the innermost one is asked. A
// search that runs inside the function (an event handler that it lets run)
// does not ask again. The function may throw; the exception leaves the
// search that asked.
#pragma once

#include <cstdint>
#include <functional>

#include <utility>

#include "foundation/basic/ThreadStopCheck.h"

// Matcher steps between two questions.
inline constexpr uint64_t kRegExprStopCheckSteps = uint64_t(1) << 20;

class TRegExprStopCheck : public TThreadStopCheck<TRegExprStopCheck> {
 public:
  // AStopRequested answers whether the searches should stop.
  explicit TRegExprStopCheck(std::function<bool()> AStopRequested) : TThreadStopCheck(std::move(AStopRequested)) {}

  // For the matcher: Active() is the check a search on this thread asks.
  // Steps left before the next question.
  uint64_t Credit() const { return FCredit; }
  // A search that ends notes the steps it took since it last asked.
  void Spend(uint64_t ASteps) { FCredit = ASteps >= FCredit ? 0 : FCredit - ASteps; }
  // Asks the function; the credit starts anew. True: stop.
  bool Ask() {
    FCredit = kRegExprStopCheckSteps;
    return AskFunction();
  }

 private:
  uint64_t FCredit = kRegExprStopCheckSteps;
};
