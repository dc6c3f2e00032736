// KOBMorphexObjects: the conversion engine. One TMorphexObj converts one text
// file at a time: LoadFile reads a source with its encoding, byte order mark
// and line break detected, SaveFile converts the line breaks and writes the
// text to a target in the chosen encoding and mark, and returns the file's
// status. The same object is reused for every file of a run; its options may
// change between files.
//
// All text inside the engine is UTF-8. Nothing raised below the engine leaves
// it: loading failures make LoadFile return false, saving failures give a
// status.
//
// Not thread-safe: one engine belongs to one thread (the user interface).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBTypes.h"
#include "textengine/textfiles/KOBTextFiles.h"

// The engine keeps the memory of its texts from one file to the next, so that
// a run over many files touches no new memory for each; a buffer larger than
// this is given back before the next file is loaded, so that one huge file
// does not leave its memory held for the rest of the run.
inline constexpr size_t kMaxRetainedTextBuffer = size_t{32} << 20;

// The per-file status that the file list stores and shows; 4 and above are
// failures (IsErrorResultCode).
using TFileProcessStatus = int32_t;

inline constexpr TFileProcessStatus fpsNew = 0;              // not processed yet
inline constexpr TFileProcessStatus fpsModified = 1;         // written, differs from the source
inline constexpr TFileProcessStatus fpsNotModified = 2;      // same bytes as the source
inline constexpr TFileProcessStatus fpsProcessed = 3;        // written as a picture
inline constexpr TFileProcessStatus fpsError = 4;
inline constexpr TFileProcessStatus fpsFileNotFound = 5;     // source missing
inline constexpr TFileProcessStatus fpsInvalidFileName = 6;  // no target name could be built
inline constexpr TFileProcessStatus fpsFileExists = 7;       // overwriting declined
inline constexpr TFileProcessStatus fpsLoadingFailed = 8;
inline constexpr TFileProcessStatus fpsProcessingFailed = 9;  // content cannot be converted
inline constexpr TFileProcessStatus fpsSavingFailed = 10;

// The representation in which the engine holds its text. Only the one of the
// current mode is up to date.
enum TMorphexTextMode : uint8_t {
  tmPlainText = 1,  // CurrentText
  tmLines = 2,      // Lines
  tmCSV = 3,        // a table
  tmXML = 4,        // a mark-up tree
};

class TMorphexObj {
 public:
  TMorphexObj() = default;
  ~TMorphexObj() = default;
  TMorphexObj(const TMorphexObj&) = delete;
  TMorphexObj& operator=(const TMorphexObj&) = delete;

  // --- State ---------------------------------------------------------------
  std::string LoadedText;   // the text as loaded; transformations never change it
  std::string CurrentText;  // the text being transformed (valid in tmPlainText)
  TStrArray Lines;          // the text split into lines (valid in tmLines)
  TMorphexTextMode TextMode = tmPlainText;

  std::string FileName;  // the file LoadFile read last
  TCodePageID DetectedCodePage = cpNotDetected;
  TLineBreakID DetectedLineBreak = lbNone;  // of LoadedText
  bool DetectedBOM = false;

  // --- Options (set by the caller before a run) ------------------------------
  // Encoding in which sources are read; 2 = the detected one.
  uint32_t CodePageRead = cpAutoDetect;
  // Encoding in which targets are written; 3 = the source's.
  uint32_t CodePageWrite = cpKeep;
  // 0 and 1 write a mark, 2 writes none, 3 (and any larger value) keeps the
  // source's choice.
  uint32_t CodePageWriteBOM = bomKeep;
  // Line break at which the text is split; 2 = the detected one.
  uint32_t LineBreakRead = lbAutoDetect;
  // Line break written; 3 = the text's own.
  uint32_t LineBreakWrite = lbKeep;
  // Write nothing when the target's bytes would equal the source's.
  bool SaveOnlyIfChanged = false;

  // --- Operations ------------------------------------------------------------

  // Reads a source. False, with nothing of the engine changed, when no
  // regular file of that name exists. False also when the file exists but
  // cannot be read (no permission, I/O error, over kMaxTextFileLoadSize, out
  // of memory); the engine then holds no text and a following SaveFile
  // returns fpsLoadingFailed without writing.
  bool LoadFile(const std::string& AFileName);

  // Converts the loaded text and writes it to ATargetFileName; the
  // transformations run once per loaded file, so a second call writes the
  // same result again. Returns
  // fpsModified or fpsNotModified after a write (or, for fpsNotModified, a
  // skipped one with SaveOnlyIfChanged), fpsProcessingFailed when the content
  // cannot be converted (binary text, or an encoding this system only
  // recognises by its mark being asked to change), fpsSavingFailed when
  // writing fails (any existing target stays untouched), fpsLoadingFailed
  // after a failed LoadFile. WasWritten tells whether a target was written.
  TFileProcessStatus SaveFile(const std::string& ATargetFileName);

  // Whether the last SaveFile wrote its target. Only then may a caller delete
  // the source or open the target.
  bool WasWritten() const { return FWasWritten; }

  // Runs the switched-on transformations and the line-break step; always true.
  bool ExecuteActions();

  // Converts the text into the representation AMode. True on success;
  // tmCSV and tmXML are not available in this engine and give false with the
  // text left as it is.
  bool SetMode(TMorphexTextMode AMode);

  // Converts the line breaks of the text to LineBreakWrite (nothing when that
  // is 3 or equals DetectedLineBreak) and leaves the engine in tmPlainText.
  void ConvertLineBreaks();

  // The characters of the line break the text is split at / joined with.
  std::string GetReadLineBreakString() const;
  std::string GetWriteLineBreakString() const;

  // Switches to lines and returns the 0-based index of the first line that
  // holds AText (byte-exact); -1 when none does or AText is empty.
  int32_t IndexOfLineContaining(const std::string& AText);

 private:
  enum class LoadState : uint8_t { Nothing, Loaded, Failed };

  // Empties the texts and lines; keeps the texts' memory up to
  // kMaxRetainedTextBuffer each.
  void ClearLoaded();
  // Writes AText in AEncoding (with the mark when AMark) to ATarget, or,
  // with SaveOnlyIfChanged, skips it when AUnchanged and the bytes are the
  // source's.
  TFileProcessStatus Write(const std::string& ATarget, std::string_view AText, TCodePageID AEncoding, bool AMark,
                           bool AUnchanged);

  LoadState FLoadState = LoadState::Nothing;
  // The encoding LoadedText was actually read in.
  TCodePageID FReadCodePage = cpNotDetected;
  bool FWasWritten = false;
  // Whether SaveFile has run the transformations on the loaded text.
  bool FActionsDone = false;
};
