// Changes what lies at one path between a folder search's listing and its
// look at (or open of) that path, through the search's test seam
// (FinderOnLook): no clock, the same moment in every run.
//
// Header only: the seam belongs to the components library, which the common
// test library does not link.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "components/files/KOBFileFinderObjects.h"

inline std::string gLookSwapPath;
inline int gLookSwapAt = 1;
inline std::atomic<int> gLookSwapLooks{0};
inline std::function<void()> gLookSwapChange;

// While it lives: ASwap runs once, right before the search's AAt-th look at
// APath (a folder to read with its trailing "/"), on whichever thread looks.
class TLookSwap {
 public:
  TLookSwap(std::string APath, std::function<void()> ASwap, int AAt = 1) {
    gLookSwapPath = std::move(APath);
    gLookSwapAt = AAt;
    gLookSwapLooks = 0;
    gLookSwapChange = std::move(ASwap);
    FinderOnLook(&Look);
  }
  ~TLookSwap() {
    FinderOnLook(nullptr);
    gLookSwapChange = nullptr;
  }
  TLookSwap(const TLookSwap&) = delete;
  TLookSwap& operator=(const TLookSwap&) = delete;
  // Whether the change was made.
  bool Swapped() const { return gLookSwapLooks.load() >= gLookSwapAt; }

 private:
  static void Look(const std::string& APath) {
    if (APath == gLookSwapPath && ++gLookSwapLooks == gLookSwapAt) gLookSwapChange();
  }
};
