// ConversionRun: one run of the engine over a snapshot of list items, shared
// by the Convert command of the window and by batch mode.
//
// The run owns no widgets: the caller hands in how a target is built, how an
// overwrite is asked (none in batch mode: existing targets are replaced),
// how progress is shown, whether to go on, and what happens after an item.
// Every item has its own try; an exception becomes status 4 and the run goes
// on. No source is deleted unless the engine wrote its target, the target
// exists and is another file. A target that is a file this run already
// wrote, or the source of an item still to come (other than the item's own
// source), gets status 7 and nothing is written: two sources never end in
// one target, and no listed source is replaced before its turn.
//
// Targets are committed in groups (see TSafeFileGroup): an item's status,
// ItemDone, the deletion of its source and the opening of its target come
// when its group committed, in list order. Cancel and the stop signals
// (SIGINT, SIGTERM, SIGHUP; a write in progress is dropped) end the run after
// the current item, and the files already written are committed first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "textengine/engine/KOBMorphexObjects.h"

// One item as it was when the run started.
struct TConversionItem {
  int32_t Index = 0;    // position in the whole list
  std::string Path;     // absolute source path
  std::string BaseDir;  // folder that was searched when it was found
};

struct TConversionOptions {
  bool DeleteSource = false;
  bool OpenTarget = false;
  bool SaveOnlyIfChanged = false;
};

struct TConversionCallbacks {
  // The target of an item; false when its folder cannot be prepared.
  std::function<bool(const TConversionItem& AItem, std::string& ATarget)> BuildTarget;
  // Null: an existing target is overwritten without asking (batch mode).
  std::function<bool(const std::string& ASource, const std::string& ATarget)> AskOverwrite;
  std::function<void(const std::string& ASource, const std::string& ATarget)> ShowProgress;
  // Asked after each item; false ends the run.
  std::function<bool()> KeepGoing;
  // After each item, with its status; ASameFile: target and source are one file.
  std::function<void(const TConversionItem& AItem, TFileProcessStatus AStatus, bool ASameFile)> ItemDone;
  std::function<void(const std::string& APath)> OpenFile;
};

struct TConversionResult {
  int32_t Index = 0;
  std::string Path;
  std::string Target;
  TFileProcessStatus Status = fpsNew;
  std::string Error;  // the exception's text when one ended the item
};

struct TConversionReport {
  std::vector<TConversionResult> Results;  // one per converted item, in order
  bool Canceled = false;
  // The stop signal (SIGINT, SIGTERM, SIGHUP) that ended the run, or 0; the
  // run is then also Canceled.
  int StopSignal = 0;
  int32_t FailureCount() const;
};

// Identity of two existing paths (device and inode); false when either is
// missing.
bool IsSameFileByIdentity(const std::string& AFirst, const std::string& ASecond);

TConversionReport RunConversion(const std::vector<TConversionItem>& AItems, TMorphexObj& AConverter,
                                const TConversionOptions& AOptions, const TConversionCallbacks& ACallbacks);
