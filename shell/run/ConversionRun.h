// ConversionRun: one run of the engine over a snapshot of list items, shared
// by the Convert command of the window and by batch mode.
//
// The run owns no widgets: the caller hands in how a target is built, how an
// overwrite is asked (none in batch mode: existing targets are replaced),
// how progress is shown, whether to go on, and what happens after an item.
// Every item has its own try; an exception becomes status 4 and the run goes
// on.
//
// Sources and targets: no source is deleted unless the engine wrote another
// file as its target and the target's name, looked at right before (as the
// write went: SafeFile.h, HoldsWrittenFileAt), still holds the very file
// written; so too before a target is opened. Otherwise the item fails as one
// whose target was displaced, or whose folder left its name (status 10,
// RefusedTarget), and its source stays; where that look cannot be made for
// want of descriptors or memory, which says nothing of the copy, the item
// stays converted, its source stays and it is not opened. A source that
// stays where its delete was asked for (not where source and target are one
// file) is said in its result's Message ("the source was kept: " and why,
// where known), SourceKept and KeptWhy; it is still converted. A source is deleted only while
// its name holds the file its load read, unchanged since (another program's
// change keeps it). Where numbers do not last (FUSE; elsewhere a number
// lasts as long as its file), a source is held from the look that decides
// what it is until its load opened it, and, where it is to be deleted,
// from its load until its delete (one descriptor more per item in flight,
// counted in the shares of the groups and of the items done ahead, in every
// run that deletes): those looks meet it by the number it had, and no other
// file gets that number meanwhile. The run's own deletes of other names of that file are
// no such change: the version each of them left, looked at right after it,
// is what the next expects where that look found only its change time
// moved and one link fewer, and a name of such a file converted in place is
// read only once they are done. Any other change found there (its size,
// times, bits, owner or links), another program's between two deletes,
// keeps the names not deleted yet, as any source changed since its read is kept. Targets go
// into the folders the caller prepared (BuildTarget), which its run holds,
// and every look at a target goes the way its write goes
// (LookAtWriteTarget): nothing behind a link put at a held name is looked
// at. No listed source is
// replaced before its turn, and a target this run wrote is asked about like
// any existing one, or refused (status 7) where its source was deleted; the
// identities used for this only point at candidates, checked by the noted
// path. An in-place source changed by another program before its write began
// is converted again (at most twice); one changed later, before its rename,
// is left as it is (status 10). A file list or settings file (TSourceKind)
// of neither the user nor root is neither read, written nor deleted (status
// 8, OtherUsersFile).
//
// Every failed item carries a reason in plain words, taken from the call or
// the look that failed, never from a second look, which could find
// something else. A link the link rule refused and a target the writer did
// not replace are also carried as they are (RefusedLink, RefusedTarget), for
// the window to say in the interface language.
//
// Targets are committed in groups (see TSafeFileGroup): an item's status,
// ItemDone, the deletion of its source and the opening of its target come
// when its group committed, in list order. Cancel and the stop signals
// (SIGINT, SIGTERM, SIGHUP) end the run within the step of the item being
// converted, whichever it is (its read between chunks, TReadStopCheck; its
// conversion in memory every few megabytes and its searches at once,
// TWorkStopCheck; its write every few megabytes), on the workers too. That
// item is dropped as one never begun: no result, no ItemDone, its target as
// it was. So are the items written before it whose files were not renamed
// yet (after a stop no group begins its flush and no further rename
// begins), and every item after the first of them: the results stay a
// prefix of the list. The items whose files were renamed are handed on:
// their folders are flushed, their sources deleted and their targets
// opened. While the run goes on, it asks whether to go on (KeepGoing) right
// before each delete of a source too: once a Cancel was heard there, no
// further source is deleted, and the items handed on after it keep theirs.
// No stop cuts short a system call under way.
// An item that writes several files (a split) and had some of them renamed
// before the stop, the others let go or never written, was begun but did
// not complete: it fails (status 10) naming the files renamed
// (WrittenBeforeStop), its source stays and its target is not opened, and
// the items after it are dropped.
//
// Where the engine converts each file on its own (only encodings, marks and
// line breaks), a few workers load, convert and write the items beside the
// calling thread, each with an engine of AConverter's options. The callbacks
// stay on the calling thread, in list order; an item that needs the
// overwrite question is done there. Items are decided as if done one after
// another: one whose target an item under way writes too waits for it.
//
// The workers' files hold at most RunFileMemoryBound() at once (see
// ConversionRunMemory.h), each counted by what its conversion can hold for
// its size (as the run saw it, then as its load's open found it, then as
// loaded). An item is begun only while it fits beside those in flight; one
// larger than the bound is converted alone. A file empty at its open is read
// to its end, its room growing within what the bound leaves it; past that it
// is not converted (status 8, kGrewWhileConvertedReason). While the calling
// thread waits for room it asks KeepGoing every few milliseconds.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "textengine/engine/KOBMorphexObjects.h"

// What a source is to the program besides a text, by its name as the
// program knows such files (the caller decides): a file list, or a settings
// file (profile included).
enum class TSourceKind { Text, FileList, Settings };

// Why a converted source stays where its delete was asked for.
enum class TSourceKeptWhy {
  None,
  Stopped,  // the caller said to stop (KeepGoing: a Cancel) before its delete
  Changed,  // it changed since its read, or another file is at its name
  NotLookedAt,  // it or its copy could not be looked at
  CopyNotLookedAtAgain,  // the look at its copy failed for want of room (KeptReason)
  NotDeleted,  // its delete failed (KeptReason)
};

// One item as it was when the run started.
struct TConversionItem {
  int32_t Index = 0;    // position in the whole list
  std::string Path;     // absolute source path
  std::string BaseDir;  // folder that was searched when it was found
  // The same, always noted (BaseDir only with "keep sub-folders"); "" when
  // the user named the file. A source link converted in place must lead
  // inside it.
  std::string SearchedFolder;
  // A file list or settings file is converted only where it belongs to the
  // user or to root.
  TSourceKind Kind = TSourceKind::Text;
};

struct TConversionOptions {
  bool DeleteSource = false;
  bool OpenTarget = false;
  bool SaveOnlyIfChanged = false;
  // The temporary files of the files a stop let go are removed on a thread
  // of their own (each removal may take tens of milliseconds on a slow
  // disk). True: the run returns once they are removed; false: at once,
  // and the process removes them meanwhile (WaitForDroppedTemporaries in
  // SafeFile.h; the process waits for them as it ends). A run waits for
  // those of the runs before it as it begins, asking KeepGoing meanwhile.
  bool WaitForRemovals = true;
};

struct TConversionCallbacks {
  // The target of an item; false when its folder cannot be prepared, with
  // what the failing call said in AWhy (the item's reason). AFolder: the
  // folders it goes into, as named and prepared, which its write holds to
  // (TSafeWriteTarget::Folder; left empty: as the writer finds them).
  std::function<bool(const TConversionItem& AItem, std::string& ATarget, TFolderFailure& AWhy,
                     TSafeWriteFolder& AFolder)>
      BuildTarget;
  // Null: an existing target is overwritten without asking (batch mode).
  std::function<bool(const std::string& ASource, const std::string& ATarget)> AskOverwrite;
  std::function<void(const std::string& ASource, const std::string& ATarget)> ShowProgress;
  // Asked after each item, and every few milliseconds while an item is read,
  // converted in memory (a regular-expression search of its steps included)
  // or written on the calling thread, and while the run waits for room for
  // the next file or for a worker's item; also right before a commit of the
  // files written begins and before each of its renames made on the calling
  // thread, and every few milliseconds while that thread waits for a commit
  // made in the background, so that no rename begins after it said no; and,
  // while the run goes on, right before each delete of a source, so that no
  // delete begins after it said no there.
  // False ends the run. May let the interface's events run, so that its
  // Cancel button can be clicked: a window takes the input waiting at every
  // ask (a Cancel click is heard at the next one, before the next rename made
  // on this thread or the next delete) and its other events at most every
  // 200 ms. Always on the calling thread.
  std::function<bool()> KeepGoing;
  // After each item, with its status; ASameFile: target and source are one file.
  std::function<void(const TConversionItem& AItem, TFileProcessStatus AStatus, bool ASameFile)> ItemDone;
  // Opens a written target (OpenTarget); returns why it could not be
  // handed over, empty when it was.
  std::function<std::string(const std::string& APath)> OpenFile;
};

// The words that begin a NotOpened for a written target that could not be
// looked at again before its opening, the system's reason following.
inline constexpr std::string_view kNotOpenedUnlooked = "it could not be looked at again: ";

struct TConversionResult {
  int32_t Index = 0;
  std::string Path;
  std::string Target;
  TFileProcessStatus Status = fpsNew;
  std::string Error;  // the exception's text when one ended the item
  // Why the item failed, in words for a person (empty when the status says
  // all there is to say).
  std::string Reason;
  // For status 7: the source whose conversion wrote the target, or the
  // listed source that the target is.
  std::string OtherSource;
  // What the user should know beyond the status: why a write was refused (a
  // link on the way that fails the link rule, a source or target replaced,
  // swapped for a link or written to while it was converted), that the
  // owner, group, set-ID bits, extended attributes, ACL or permission bits
  // of a converted file could not be kept, or that its copy lets more users
  // read or write it than the source does, or that a temporary file was
  // left behind, or that its source was kept where its delete was asked
  // for. Empty otherwise.
  std::string Message;
  // The link that the link rule refused on the source's way (status 8:
  // nothing was read through it) or on the target's (status 10: nothing
  // was written through it); the window names it after the run.
  TRefusedLink RefusedLink;
  // Why its target, written, could not be opened (OpenTarget); empty when
  // it was, or was not to be: OpenFile's answer, or kNotOpenedUnlooked and
  // the system's reason.
  std::string NotOpened;
  // The kind of a file list or settings file not converted because it
  // belongs to another user (status 8, Reason in batch mode's words); Text
  // for every other item.
  TSourceKind OtherUsersFile = TSourceKind::Text;
  // The target that the writer refused to replace, or that another file
  // displaced, or the folder it did not write into (status 10: the item was
  // not converted); the window names it after the run.
  TRefusedTarget RefusedTarget{};
  // The files of an item that writes several which were renamed over their
  // targets before Cancel or a stop signal let its others go (status 10,
  // Reason naming them as well); the window names them after the run. Empty
  // for every other item.
  std::vector<std::string> WrittenBeforeStop{};
  // A converted item whose copy shows bits that let someone read or write
  // it whom its source kept out (TSafeWriteBits::Wider, its file system
  // keeping no bits or refusing them; Message says it too); the window
  // names it after the run. Not Wider for every other item.
  TSafeWriteBits WiderCopy{};
  // A converted item whose source stays where its delete was asked for (a
  // Cancel before its delete, a source changed since its read, a delete
  // that failed; Message says why); the window names it after the run.
  bool SourceKept = false;
  // Why it stays, for the window to say in the interface language, and the
  // failing call's words (the system's reason, or the refused link's) where
  // its delete or the look at its copy failed.
  TSourceKeptWhy KeptWhy = TSourceKeptWhy::None;
  std::string KeptReason{};
};

struct TConversionReport {
  std::vector<TConversionResult> Results;  // one per converted item, in order
  bool Canceled = false;
  // The stop signal (SIGINT, SIGTERM, SIGHUP) that ended the run, or 0; the
  // run is then also Canceled.
  int StopSignal = 0;
  int32_t FailureCount() const;
};

// Reasons of failed items.
// Why the source that ALook looked at (under the link rule) is no file to
// convert: "not converted: " and the link's reason where a link on the way
// fails the rule, else the look's system reason or what it found ("not a
// regular file but a FIFO"); empty for a regular file. The reason is the
// look's that decided, never a second one's.
std::string NotAFileReason(const TLinkRuleLook& ALook);
// Why the folder of ATarget could not be prepared: no usable target name,
// or what the failing call said (AWhy): a file where a folder should be, or
// the system's reason, and a folder (or file) made to ask about the bits
// and owner of folders there that could not be removed. Nothing is looked
// at again.
std::string TargetFolderFailureReason(const std::string& ATarget, const TFolderFailure& AWhy);
// The reason of a load that failed with the error number AErrno (the load's
// own, TMorphexObj::LastLoadError): the source is not opened again.
std::string LoadFailureReason(int AErrno);
// The reason of a write to ATarget that failed with AErrno and the writer's
// report AReport: what its name is where the writer found no file there,
// else the system's reason. Nothing is looked at again.
std::string SaveFailureReason(const std::string& ATarget, int AErrno, const TSafeWriteReport& AReport);
std::string ProcessingFailureReason(const TMorphexObj& AConverter);
// The reason ProcessingFailureReason gives for content judged binary.
inline constexpr const char* kNotATextFileReason = "not a text file";
// The reason of a load that failed because the source's name leads to
// another file than the one the run found there when the item's conversion
// began (replaced, or swapped for a link, meanwhile).
inline constexpr const char* kReplacedWhileConvertedReason = "replaced or swapped for a link while it was converted";
// The reason of a load given up because its source, empty when it was
// opened, grew past the room the run's bound left it.
inline constexpr const char* kGrewWhileConvertedReason = "grew while it was being converted";
// The reason of an item stopped after only AWritten of its files were
// renamed over their targets (WrittenBeforeStop), naming them.
std::string StoppedPartwayReason(const std::vector<std::string>& AWritten);

// The text of TConversionResult::Message for what a write reported (empty
// when there is nothing to say): its refusal, what of the file replaced
// could not be kept and a copy that shows wider bits than its source (when
// AReplaced: the write replaced or made its target), and a temporary file
// or folder left behind. AInPlace: the target is the source.
std::string WriteReportMessage(const TSafeWriteReport& AReport, bool AReplaced, bool AInPlace);
// The target of TConversionResult::RefusedTarget for what a write reported:
// the writer's path and refusal where it did not replace its target or
// found it displaced, or did not write into its folder (that folder's
// path), empty for every other outcome. AInPlace: the target is the source.
TRefusedTarget RefusedTargetOf(const TSafeWriteReport& AReport, bool AInPlace);

TConversionReport RunConversion(const std::vector<TConversionItem>& AItems, TMorphexObj& AConverter,
                                const TConversionOptions& AOptions, const TConversionCallbacks& ACallbacks);

// Test seam: the number of workers of the runs from now on (0: the items are
// done one after another on the calling thread; negative: as the machine
// and the engine allow). Not synchronised; tests only.
void SetConversionWorkersForTests(int ACount);

// Test seam: AHook (a plain function, may be null) is called with a written
// target right before the look that tells whether its name still holds the
// file written, which decides whether its source is deleted ("delfile") and
// whether it is opened ("openfile"), so that tests can put another file
// there. On the calling thread; not synchronised; tests only.
void ConversionRunBeforeTargetLookForTests(void (*AHook)(const std::string& ATarget));

// Test seam: `AHook` (a plain function, may be null) is called with an
// item's source path right before its load, from whichever thread loads
// it. Not synchronised; tests only.
void ConversionRunBeforeLoadForTests(void (*AHook)(const std::string& ASource));
