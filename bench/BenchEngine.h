// Helpers shared by the timing programs that run the text engine against a
// system tool: one LoadFile/SaveFile in a child process, and the best of
// several alternating runs of both.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace bench {

// One LoadFile/SaveFile in a child, so that its peak memory is its own;
// `status` receives the save status the child exits with.
inline Step EngineInChild(const std::string& src, const std::string& dst,
                          const std::function<void(TMorphexObj&)>& setup, int& status) {
  std::fflush(nullptr);
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return Step{0, 0, 0, false};
  if (pid == 0) {
    TMorphexObj engine;
    setup(engine);
    const int st = engine.LoadFile(src) ? engine.SaveFile(dst) : fpsLoadingFailed;
    _exit(st);
  }
  Step s = WaitFor(pid, t0, status);
  s.ok = s.ok && status >= 0 && status < 4;
  return s;
}

// The best of `repeat` runs of the engine (into `ours`) and of sed (`sedArgs`
// and the source, its output into `theirs`, in the UTF-8 tool environment);
// who goes first alternates, so that neither always meets a cold cache. Ends
// the benchmark when either fails.
inline void BestAgainstSed(const std::string& src, const std::string& ours, const std::string& theirs, int repeat,
                           const std::function<void(TMorphexObj&)>& setup, const std::vector<std::string>& sedArgs,
                           Step& bestOurs, Step& bestSed, int& status) {
  bestOurs = bestSed = Step{};
  bestOurs.seconds = bestSed.seconds = 1e300;
  status = 0;
  for (int run = 0; run < repeat; ++run) {
    for (int who = 0; who < 2; ++who) {
      if ((who == 0) == (run % 2 == 0)) {
        const Step s = EngineInChild(src, ours, setup, status);
        if (!s.ok) {
          std::fprintf(stderr, "engine failed: status %d\n", status);
          std::exit(1);
        }
        if (s.seconds < bestOurs.seconds) bestOurs = s;
      } else {
        std::vector<std::string> args = sedArgs;
        args.push_back(src);
        const Step s = SpawnToFile(args, theirs, UTF8ToolEnv());
        if (!s.ok) {
          std::fprintf(stderr, "sed failed\n");
          std::exit(1);
        }
        if (s.seconds < bestSed.seconds) bestSed = s;
      }
    }
  }
}

}  // namespace bench
