// KOBDocINI: the in-memory INI document behind every settings file.
//
// File syntax (GetText writes it, LoadFromText reads it): UTF-8 without byte
// order mark, every line ends with CR LF; "[Name]" starts a section, "key=value"
// lines follow it, every other line is a comment line. Values keep line breaks
// as the two-character sequences \r and \n (a literal \r or \n pair is written
// as \\r or \\n). Comment lines are kept at their places across a load and a
// save. Loading drops byte order marks at the start of any line, so that a
// saved file never begins with one and loads back as it was saved.
//
// Section names and keys are compared byte for byte. A loaded text may repeat
// a section; every read and write finds a key in the first section of that
// name that holds it, so what is written reads back.
//
// Deleting list keys ("name|n") one by one from a large section costs a
// small constant each: after the first deletion has renumbered the section,
// later deletions from it only mark their keys, and the next other operation
// (any read, write or Sections()) removes the marked keys and renumbers the
// section once. The reads are const and may do that work, so the sections
// and that bookkeeping are mutable; one thread at a time, as for every use.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBArrayObjects.h"

struct TSafeWriteReport;  // foundation/platform/SafeFile.h

struct TDocINIKey {
  std::string Key;
  std::string Value;  // escaped, as it stands in the file
  bool operator==(const TDocINIKey&) const = default;
};

struct TDocINISection {
  std::string Name;
  std::vector<TDocINIKey> Keys;
};

// The child sections of one parent name: sections named "parent|child".
struct TDocINIParentEntry {
  std::string Name;
  TIntArray ChildIndexes;  // into Sections, in order of registration
};

class TDocINI {
 public:
  // The sections in document order, with deleted list keys applied.
  const std::vector<TDocINISection>& Sections() const;
  std::vector<TDocINIParentEntry> ParentIndex;
  // Comment lines are collected on load and written on save.
  bool KeepComments = true;
  // Kept comment lines by position: (0, 0) before the first header; row i + 1
  // belongs to section i, column 0 after its header, column j + 1 after its
  // key j. A cell holds the lines of one place joined by CR LF.
  TStrArray2DObj Comments;
  // A line that starts with this byte is never a key line.
  char CommentChar = '#';

  TDocINI();
  // Create, then LoadFromFile; the load's result is not reported.
  explicit TDocINI(const std::string& AFileName);
  static TDocINI CreateFromFile(const std::string& AFileName) { return TDocINI(AFileName); }
  virtual ~TDocINI();
  TDocINI(const TDocINI&) = default;
  TDocINI& operator=(const TDocINI&) = default;
  TDocINI(TDocINI&&) = default;
  TDocINI& operator=(TDocINI&&) = default;

  bool SectionExists(const std::string& ASection) const;
  // Index of the first section of that name; -1 when none.
  int32_t IndexOfSection(const std::string& AName) const;
  // Index of the first key of that name in the first section of that name;
  // -1 when there is no such section or key.
  int32_t IndexOfKey(const std::string& ASection, const std::string& AKey) const;
  int32_t IndexOfParentSection(const std::string& AName) const;
  // Appends a section without keys, unless one of that name exists and
  // AForce is false. A name "parent|child" is registered with its parent.
  void AddSection(const std::string& AName, bool AForce);
  void AddChildSection(const std::string& AParent, const std::string& AChild);

  // Sets a value (escaping its line breaks), creating section and key when
  // missing.
  void WriteString(const std::string& ASection, const std::string& AKey, const std::string& AValue);
  void WriteBool(const std::string& ASection, const std::string& AKey, bool AValue);
  void WriteInteger(const std::string& ASection, const std::string& AKey, int32_t AValue);
  // Stores a table as one key per cell, "name|row|column", replacing the
  // table stored before under that name. An empty table writes nothing.
  void WriteStrArray2D(const std::string& ASection, const std::string& AName,
                       const TStrArray2D& ATable);
  // Replaces the keys of the first section of that name (or, with
  // ANewSection, of a section appended for them) by the pairs as they are;
  // returns the section's index.
  int32_t WriteKeyValues(const std::string& ASection, const TKeyValueArrayObj& APairs,
                         bool ANewSection);

  // The unescaped value; ADefault when the key is missing.
  std::string ReadString(const std::string& ASection, const std::string& AKey,
                         const std::string& ADefault) const;
  bool TryReadString(const std::string& ASection, const std::string& AKey,
                     std::string& AValue) const;
  // "1" is true, "0" false, anything else (or a missing key) ADefault.
  bool ReadBool(const std::string& ASection, const std::string& AKey, bool ADefault) const;
  // Whether the key exists; AValue is true only for "1".
  bool TryReadBool(const std::string& ASection, const std::string& AKey, bool& AValue) const;
  // True only for an existing key holding a signed 32-bit decimal integer
  // (optional sign); AValue is 0 otherwise.
  bool TryReadInteger(const std::string& ASection, const std::string& AKey,
                      int32_t& AValue) const;
  // Reads a table written by WriteStrArray2D: rows from 0 up to the first
  // row without cell 0, each up to its first missing column.
  void ReadStrArray2D(const std::string& ASection, const std::string& AName,
                      TStrArray2D& ATable) const;
  bool TryReadStrArray2D(const std::string& ASection, const std::string& AName,
                         TStrArray2D& ATable) const;

  // Removes the key wherever the reads find it, so that it reads as missing
  // afterwards; true when it existed. List keys ("name|n") of the section
  // are renumbered (see above for how repeated deletions are applied).
  bool DeleteKey(const std::string& ASection, const std::string& AKey);
  // Removes the keys that begin with APrefix from every section of that
  // name; false only when there is no such section. An empty prefix matches
  // nothing.
  bool DeleteKeysWithPrefix(const std::string& ASection, const std::string& APrefix);
  // Numbers the list keys of a section (keys holding exactly one "|") anew
  // from 0 per prefix; other keys keep their names.
  void RenumberKeys(int32_t ASectionIndex);

  std::string GetText() const;
  // Parses AText into the document, adding to what is there; false only for
  // an empty text.
  bool LoadFromText(const std::string& AText);
  // Replaces the file safely with GetText (UTF-8, no byte order mark);
  // false, with the old file untouched and errno telling why (as
  // SaveTextToFile, which hands AReport the writer's report), when the
  // write fails.
  bool SaveToFile(const std::string& AFileName, TSafeWriteReport* AReport = nullptr) const;
  // False when the file does not exist or cannot be read.
  bool LoadFromFile(const std::string& AFileName);

 private:
  // Lookups by name for the time of one load, so that a long file is read
  // in linear time.
  struct TLoadIndex;

  // The list keys of one prefix in a section whose list keys are numbered
  // without gaps: key "prefix|r" is the r-th live one of KeyIndexes. Live
  // counts in a Fenwick tree find it in logarithmic time.
  struct TListRun {
    std::vector<uint32_t> KeyIndexes;  // into the section's Keys, in order
    std::vector<uint32_t> Tree;        // Fenwick tree of live flags, 1-based in 0-based storage
    uint32_t Live = 0;
  };
  // List-key deletions marked in one section (Section -1: none), whose name
  // no other section has.
  struct TPendingDeletions {
    int32_t Section = -1;
    std::vector<bool> Dead;  // per key of the section
    size_t DeadCount = 0;
    std::unordered_map<std::string, TListRun> Runs;
  };

  mutable std::vector<TDocINISection> FSections;
  mutable TPendingDeletions FPending;

  // Removes the marked keys and renumbers their section; every operation
  // that reads, writes or adds keys or sections starts with it (DeleteKey
  // when it cannot just mark).
  void ApplyPendingDeletions() const;
  // Indexes the list keys of a freshly renumbered section for DeleteKey.
  void IndexListKeys(size_t ASectionIndex);
  // DeleteKey by marking, when the key is a list key of the indexed
  // section; false when it cannot decide so (AFound is then unset).
  bool MarkListKeyDeleted(const std::string& ASection, const std::string& AKey, bool& AFound);
  // RenumberKeys without the pending deletions' step.
  void RenumberSection(size_t ASectionIndex) const;

  // AddSection with force, AddChildSection and WriteKeyValues, with the
  // lookups going through AIndex when it is given.
  int32_t AppendSection(const std::string& AName, TLoadIndex* AIndex);
  void RegisterChild(const std::string& AParent, const std::string& AChild, TLoadIndex* AIndex);
  int32_t StoreKeyValues(const std::string& ASection, const TKeyValueArrayObj& APairs,
                         bool ANewSection, TLoadIndex* AIndex);
  // The section and key that the reads use: the first section of that name
  // that holds the key, and the first such key in it.
  bool FindKey(const std::string& ASection, const std::string& AKey, size_t& ASectionIndex,
               size_t& AKeyIndex) const;
  // Removes one key and renumbers the list keys when it was one.
  void DeleteKeyAt(size_t ASectionIndex, size_t AKeyIndex);
  // Adds a comment line to the cell (ARow, AColumn).
  void AddComment(int32_t ARow, int32_t AColumn, const std::string& ALine);
};
