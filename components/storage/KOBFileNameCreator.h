// KOBFileNameCreator: builds the path of the file a conversion writes from the
// source path and three patterns (folder, name, extension). A pattern may be
// a keep marker, which keeps the source's folder, name or extension, or hold
// placeholders: %name%, %ext%, the folder words %folder% %ordner% %carpeta%
// %dossier% (folder pattern only, and only at its very start), the folder
// levels %folderN% %folder-N% (also with %ordner, %carpeta, %dossier, %dir;
// N 1 to 51), the file numbers %num% %00num% %abs0num% %abs%, and the date
// and time placeholders of file-name mode. Placeholders that none of these
// know stay as written.
//
// Text model: UTF-8 throughout; the only path delimiter is '/'. The builder
// touches no file: it only composes text, and never fails. Whether the result
// can be written is IsCompleteTargetPath's question.
//
// Each pattern is replaced in one left-to-right pass over its tokens (a '%'
// to the next '%'). Each token is replaced at most once, and neither the
// inserted values nor the text between tokens are scanned again, so a source
// named 'a%num%.txt' or a folder '/data/%yyyy%' keeps its name. Which
// placeholders are active (the exact '%num%' and '%abs%' gates, the folder
// word at the start) is decided on the pattern as written.
//
// Not thread-safe; one builder belongs to its owner's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/platform/DateTime.h"

// The keep marker in its four language forms; every form is accepted in
// every language.
inline constexpr std::string_view kKeepMarker = "<keep>";
inline constexpr std::string_view kKeepMarkerGerman = "<beibehalten>";
inline constexpr std::string_view kKeepMarkerSpanish = "<preservar>";
inline constexpr std::string_view kKeepMarkerFrench = "<conserver>";

// True when AText is exactly (byte for byte, nothing trimmed) one of the four
// keep-marker forms.
bool IsKeepMarker(std::string_view AText);

// AText with every keep-marker form shown in the form of ALanguage: German
// (1), Spanish (4) and French (6) have their own, every other language uses
// "<keep>".
void LocalizeKeepMarker(const std::string& AText, int32_t ALanguage, std::string& AResult);

// Whether a built path can be written: absolute, no keep-marker form left in
// it (a part the source could not give), and a last component that is not
// empty, "." or "..".
bool IsCompleteTargetPath(std::string_view APath);

class TFileNameCreatorObj {
 public:
  // The time source of the date placeholders; read once per built name.
  using TClock = std::function<TDateTime()>;

  TFileNameCreatorObj();

  // Empties every path and pattern, FileNumber and FileCount 1, KeepSubDirs
  // off. ExtensionAlwaysLowerCase and the clock stay.
  void Clear();

  // The source path; setting it splits it (SplitFilePath) into FolderOld,
  // NameOld and ExtensionOld, overwriting all three.
  const std::string& FileNameOld() const { return FFileNameOld; }
  void SetFileNameOld(const std::string& AValue);

  // The patterns, stored with bytes below 33 trimmed from both ends.
  const std::string& FolderNew() const { return FFolderNew; }
  void SetFolderNew(const std::string& AValue);
  const std::string& NameNew() const { return FNameNew; }
  void SetNameNew(const std::string& AValue);
  const std::string& ExtensionNew() const { return FExtensionNew; }
  void SetExtensionNew(const std::string& AValue);

  // The base folder below which KeepSubDirs keeps a source's sub-folders;
  // stored with a trailing '/'. An empty value stays empty (it would
  // otherwise become '/', below which every source lies).
  const std::string& KeepSubDirsBaseDir() const { return FKeepSubDirsBaseDir; }
  void SetKeepSubDirsBaseDir(const std::string& AValue);

  // The source's parts: folder without a trailing '/' (empty for a source in
  // '/'), name without extension, extension without the dot.
  std::string FolderOld;
  std::string NameOld;
  std::string ExtensionOld;

  int32_t FileNumber = 1;  // 1-based number of the file within the run
  int32_t FileCount = 1;   // number of files in the run
  // Off: names are case-sensitive here, so a lower-cased extension would name
  // another file (converting "Notes.TXT" in place must write "Notes.TXT").
  bool ExtensionAlwaysLowerCase = false;
  bool KeepSubDirs = false;

  // Replaces the clock (tests fix the time); an empty one restores Now().
  void SetClock(TClock AClock) { FClock = std::move(AClock); }

  // What the last built name kept of the source's folders (KeepSubDirs):
  // their names below KeepSubDirsBaseDir ("a/b"; empty when none), and the
  // folder they were put below, ending in '/'. The folders made for them
  // copy the source's (TSaveSettingsContainer::GetTargetFileName).
  const std::string& KeptSubDirs() const { return FKeptSubDirs; }
  const std::string& KeptSubDirsTarget() const { return FKeptSubDirsTarget; }
  // The part of the last built name that the user named (its save folder),
  // as it begins that name: what the folder pattern gave, up to the first
  // folder whose name a placeholder filled in from the file or the moment
  // (%name%, %ext%, the numbers, the dates), which is left out with all
  // after it. The folders typed as they are, and those the folder words and
  // levels take from the source's own folders, are named. The folders after
  // it (such a filled-in one, kept sub-folders, those the name pattern adds)
  // are none the user named: anyone could have made them beforehand.
  const std::string& SaveFolder() const { return FSaveFolder; }

  // The target path built from the current properties.
  void GetNewFileName(std::string& AFileName);
  // Sets FileNameOld, then GetNewFileName.
  void GetNewFileNameFrom(const std::string& AFileNameOld, std::string& AFileName);

 private:
  enum TPatternKind : int32_t { pkFolder = 1, pkName = 2, pkExtension = 3 };

  // True when the source names its folder: FolderOld is set, or the source
  // lies directly in '/' (FolderOld empty, the folder being the root).
  bool SourceFolderKnown() const;
  // True when the source names a file, so its extension (maybe none) is known.
  bool SourceNameKnown() const { return !NameOld.empty(); }

  // What the pattern as written switches on, decided once per pattern.
  struct TPatternGates {
    bool Num;         // it holds "%num%" exactly
    bool Abs;         // it holds "%abs%" exactly
    int FolderWord;   // the folder word a folder pattern starts with, -1 none
  };

  // Where a token's value comes from: none (it stays as written), the
  // source's folders, or the file or the moment (its name, extension,
  // number, the date).
  enum TTokenValue : int32_t { tvNone, tvSourceFolder, tvFile };

  // AFirstFilled, when given, gets where in the result the first value from
  // the file or the moment begins (npos: none).
  void ReplaceNamePlaceholders(std::string& APattern, TPatternKind AKind,
                               size_t* AFirstFilled = nullptr);
  // Appends the value of one token to AOut and says where it came from, or
  // returns tvNone when the token stays as written.
  TTokenValue AppendTokenValue(std::string_view AToken, const TPatternGates& AGates,
                               std::string& AOut);
  TDateTime CurrentTime();
  // The date step for one token: its value, or false when it is no date
  // placeholder.
  bool DateTokenValue(std::string_view AToken, std::string& AValue);

  std::string FFileNameOld;
  std::string FFolderNew;
  std::string FNameNew;
  std::string FExtensionNew;
  std::string FKeepSubDirsBaseDir;
  std::string FKeptSubDirs;
  std::string FKeptSubDirsTarget;
  std::string FSaveFolder;
  TClock FClock;
  // The time of the name being built, read at its first date placeholder.
  std::optional<TDateTime> FTime;
  // Date-step results for FDateCacheTime, so that a run of names built
  // within one clock reading formats each placeholder once (second of each
  // pair empty: the token is no date placeholder).
  std::optional<TDateTime> FDateCacheTime;
  std::vector<std::pair<std::string, std::string>> FDateCache;
};
