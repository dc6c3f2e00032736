// The processor time the calling thread has used. A test that bounds the
// work a reader may do on hostile input measures it with this, not with the
// wall clock: other programs on a busy machine do not stretch it.
#pragma once

#include <time.h>

#include <chrono>

inline std::chrono::nanoseconds ThreadTime() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}
