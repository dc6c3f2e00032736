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
// one target, and no listed source is replaced before its turn. Those sets
// only point at candidates: a hit counts when the noted path names that file
// now, so that an inode number freed and reused meanwhile (another run over
// the same files) never gives a false status. An in-place item whose source
// was replaced while it was converted (another run) is loaded and converted
// again, at most twice; one swapped for a link is not written (status 10
// and a message).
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
  // The same, always noted (BaseDir only with "keep sub-folders"); "" when
  // the user named the file. A source link converted in place must lead
  // inside it.
  std::string SearchedFolder;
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
  // What the user should know beyond the status: why a write was refused (a
  // source link that fails the link rule, a source replaced or swapped for a
  // link while it was converted), or that the owner, group or set-ID bits of
  // a converted file could not be kept. Empty otherwise.
  std::string Message;
};

struct TConversionReport {
  std::vector<TConversionResult> Results;  // one per converted item, in order
  bool Canceled = false;
  int32_t FailureCount() const;
};

// Identity of two existing paths (device and inode); false when either is
// missing.
bool IsSameFileByIdentity(const std::string& AFirst, const std::string& ASecond);

// The text of TConversionResult::Message for what a write reported (empty
// when there is nothing to say).
std::string WriteReportMessage(const TSafeWriteReport& AReport);

TConversionReport RunConversion(const std::vector<TConversionItem>& AItems, TMorphexObj& AConverter,
                                const TConversionOptions& AOptions, const TConversionCallbacks& ACallbacks);
