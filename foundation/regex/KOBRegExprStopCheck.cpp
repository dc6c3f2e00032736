/*
 * Keeps the live checks of a thread as a chain: the constructor makes the new check innermost, the
 * destructor puts its outer one back, and Active gives none while the innermost check's own
 * function runs.
 */
#include "foundation/regex/KOBRegExprStopCheck.h"

#include <utility>

#include "foundation/basic/OnScopeExit.h"

namespace {

thread_local TRegExprStopCheck* gInnermost = nullptr;

}  // namespace

TRegExprStopCheck::TRegExprStopCheck(std::function<bool()> AStopRequested)
    : FStopRequested(std::move(AStopRequested)), FOuter(gInnermost) {
  gInnermost = this;
}

TRegExprStopCheck::~TRegExprStopCheck() { gInnermost = FOuter; }

TRegExprStopCheck* TRegExprStopCheck::Active() {
  return gInnermost != nullptr && !gInnermost->FAsking ? gInnermost : nullptr;
}

bool TRegExprStopCheck::Ask() {
  FCredit = kRegExprStopCheckSteps;
  if (!FStopRequested) return false;
  FAsking = true;
  // Clears the mark even when the function throws, otherwise Active would keep hiding this check.
  const TOnScopeExit asked([this] { FAsking = false; });
  return FStopRequested();
}
