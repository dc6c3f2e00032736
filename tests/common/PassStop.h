// Tests that stop a conversion in memory at a given pass of the engine
// (MorphexOnPassForTests): once the pass has gone through a given part of a
// text, at least kWorkStopCheckBytes (smaller files never get that far), an
// action (Cancel, a stop signal, a closed window), and the notes of every
// pass past kWorkStopCheckBytes after it are counted, so that a test sees
// the conversion end there. The seam takes plain functions, so the state is
// global: one object at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "foundation/basic/WorkStopCheck.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace pass_stop {

inline std::atomic<int> gPass{-1};
inline std::atomic<uint64_t> gFrom{0};
inline std::function<void()> gAction;  // set before the seam
inline std::atomic<bool> gHold{false};
inline std::atomic<bool> gActed{false}, gActionDone{false}, gHeard{false};
inline std::atomic<int> gLaterNotes{0};

inline void AtPass(TMorphexPass APass, uint64_t ADone) {
  if (ADone < kWorkStopCheckBytes) return;
  if (gActionDone) {
    gLaterNotes.fetch_add(1);
    return;
  }
  if (static_cast<int>(APass) != gPass || ADone < gFrom || gActed.exchange(true)) return;
  gAction();
  // Held until the work stop check of this thread says so: a worker hears
  // of Cancel from the calling thread, which asks every few milliseconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  if (gHold)
    while (!(gHeard = WorkStopRequested(kWorkStopCheckBytes)) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  gActionDone = true;
}

}  // namespace pass_stop

// Does AAction at the first note of APass past AFrom bytes (at least
// kWorkStopCheckBytes); with AHold, the converting thread then waits until
// its work stop check answers true (Heard) before it goes on.
class TPassStop {
 public:
  TPassStop(TMorphexPass APass, std::function<void()> AAction, bool AHold = true,
            uint64_t AFrom = kWorkStopCheckBytes) {
    using namespace pass_stop;
    gPass = static_cast<int>(APass);
    gFrom = AFrom;
    gAction = std::move(AAction);
    gHold = AHold;
    gActed = gActionDone = gHeard = false;
    gLaterNotes = 0;
    MorphexOnPassForTests(&AtPass);
  }
  ~TPassStop() {
    MorphexOnPassForTests(nullptr);
    pass_stop::gAction = nullptr;
  }
  TPassStop(const TPassStop&) = delete;
  TPassStop& operator=(const TPassStop&) = delete;
  bool Acted() const { return pass_stop::gActionDone; }
  bool Heard() const { return pass_stop::gHeard; }
  // Notes of the passes (past kWorkStopCheckBytes) after the action.
  int LaterNotes() const { return pass_stop::gLaterNotes; }
};

// The text of a long file: lines of ALine ended by ABreak, at least ABytes.
inline std::string LongText(size_t ABytes, const std::string& ABreak,
                            const std::string& ALine = "a line of a long file") {
  std::string text;
  text.reserve(ABytes + 64);
  while (text.size() < ABytes) text += ALine + ABreak;
  return text;
}
