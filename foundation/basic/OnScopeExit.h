// TOnScopeExit: runs its action when the scope ends, however it ends, so
// that state set for the scope's duration (a search or adding under way, a
// list on the chain of lists being read) is never left set by an exception.
// The action must not throw.
#pragma once

#include <utility>

template <class TAction>
class TOnScopeExit {
 public:
  explicit TOnScopeExit(TAction AAction) : Action_(std::move(AAction)) {}
  ~TOnScopeExit() { Action_(); }
  TOnScopeExit(const TOnScopeExit&) = delete;
  TOnScopeExit& operator=(const TOnScopeExit&) = delete;

 private:
  TAction Action_;
};
