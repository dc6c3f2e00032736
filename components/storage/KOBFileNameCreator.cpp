/*
 * Builds a target path from three patterns (folder, name and extension) and the path of a source
 * file. GetNewFileName treats each pattern in turn: a pattern that is just a keep marker takes the
 * source's own part, and any other goes through ReplaceNamePlaceholders, which cuts out %...%
 * tokens and asks AppendTokenValue for their values. The source has to be set first, as
 * GetNewFileNameFrom does. Each run uses a single time, so date tokens in all three patterns
 * agree. While building the folder it also records the save folder and the kept sub-folders, which
 * describe the latest run only.
 */
#include "components/storage/KOBFileNameCreator.h"

#include <array>
#include <charconv>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/CaseMapping.h"

namespace {
namespace namecreator {

constexpr std::array<std::string_view, 4> kKeepMarkers = {kKeepMarker, kKeepMarkerGerman,
                                                          kKeepMarkerSpanish, kKeepMarkerFrench};

// The folder words in the order the start test tries them; only the lower
// case form at the very start of a folder pattern switches a word on.
constexpr std::array<std::string_view, 4> kFolderWords = {"%folder%", "%ordner%", "%carpeta%",
                                                          "%dossier%"};
// Runs parallel to kFolderWords: FolderWordAtStart gives an index into that array and
// AppendTokenValue compares it with an index into this one. A new word must take the same position
// in both.
constexpr std::array<std::string_view, 4> kFolderWordsUpper = {"%FOLDER%", "%ORDNER%",
                                                               "%CARPETA%", "%DOSSIER%"};
// Prefixes of the numbered folder levels, upper case, without the '%'.
constexpr std::array<std::string_view, 5> kLevelPrefixesUpper = {"FOLDER", "ORDNER", "CARPETA",
                                                                 "DOSSIER", "DIR"};
// Highest level in either direction: "%FOLDER51%" is a level, while "%FOLDER52%" stays plain text.
constexpr int32_t kMaxFolderLevel = 51;

bool StartsWith(std::string_view AText, std::string_view APrefix) {
  // substr stops at the end of the text, so a text shorter than the prefix simply compares
  // unequal.
  return AText.substr(0, APrefix.size()) == APrefix;
}

// The level of a numbered folder token ('%FOLDER2%' 2, '%DIR-1%' -1) in
// upper case; 0 when the token is none. Levels are written without leading
// zeros or sign other than '-', as the placeholders are spelt.
int32_t FolderLevelOf(std::string_view AUpperToken) {
  // Cuts off both '%' signs, so the token must have at least two characters; AppendTokenValue has
  // already turned away anything below three.
  const std::string_view inner = AUpperToken.substr(1, AUpperToken.size() - 2);
  for (std::string_view prefix : kLevelPrefixesUpper) {
    if (!StartsWith(inner, prefix)) continue;
    std::string_view number = inner.substr(prefix.size());
    const bool down = !number.empty() && number.front() == '-';
    if (down) number.remove_prefix(1);
    // "%FOLDER%" leaves no digits, "%DIR100%" too many, and "%FOLDER02%" starts with a zero; none
    // of them is a level.
    if (number.empty() || number.size() > 2 || number.front() == '0') return 0;
    int32_t level = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), level);
    // The number has to reach the end of the token, so "%DIR2A%" is refused too.
    if (ec != std::errc() || end != number.data() + number.size() || level > kMaxFolderLevel)
      return 0;
    return down ? -level : level;
  }
  return 0;
}

// The index in kFolderWords of the word a folder pattern starts with, as
// written; -1 when none.
int FolderWordAtStart(std::string_view APattern) {
  for (size_t i = 0; i < kFolderWords.size(); ++i)
    if (StartsWith(APattern, kFolderWords[i])) return static_cast<int>(i);
  return -1;
}

// The folders of a built folder path that come before the one holding its
// byte `filled` (npos: all of them), the root as "/"; "" where none does.
std::string NamedFolderOf(const std::string& AFolder, size_t AFilled) {
  // Example: in "/out/2024/x" with the first filled byte at 5, the search starts at byte 4, finds
  // the '/' there and gives "/out". For "/2024" with byte 1 the slash is at 0 and the result is
  // "/".
  if (AFilled == std::string::npos) return AFolder;
  const size_t slash = AFilled == 0 ? std::string::npos : AFolder.rfind('/', AFilled - 1);
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : AFolder.substr(0, slash);
}

}  // namespace namecreator
}  // namespace

// Only a text that is the marker and nothing else counts; a marker inside a longer text does not.
bool IsKeepMarker(std::string_view AText) {
  for (std::string_view marker : namecreator::kKeepMarkers)
    if (AText == marker) return true;
  return false;
}

// Works in two steps: the markers of the other languages first become the common one, then the
// common one becomes that of ALanguage. This way a text can go from any of the languages to any
// other.
void LocalizeKeepMarker(const std::string& AText, int32_t ALanguage, std::string& AResult) {
  AResult = AText;
  if (AResult.find('<') == std::string::npos) return;
  const std::string keep(kKeepMarker);
  for (std::string_view other : {kKeepMarkerGerman, kKeepMarkerSpanish, kKeepMarkerFrench})
    AResult = ReplaceAll(AResult, std::string(other), keep);
  std::string_view local;
  switch (ALanguage) {
    case 1: local = kKeepMarkerGerman; break;
    case 4: local = kKeepMarkerSpanish; break;
    case 6: local = kKeepMarkerFrench; break;
    // Other languages use the common marker, which the text already has by now.
    default: return;
  }
  AResult = ReplaceAll(AResult, keep, std::string(local));
}

// Asks for an absolute path that names something: "/a/b" passes, while "a/b", "/a/b/", "/a/.." and
// any path with a keep marker in it do not.
bool IsCompleteTargetPath(std::string_view APath) {
  if (APath.empty() || APath.front() != '/') return false;
  for (std::string_view marker : namecreator::kKeepMarkers)
    if (APath.find(marker) != std::string_view::npos) return false;
  const std::string_view last = APath.substr(APath.rfind('/') + 1);
  return !last.empty() && last != "." && last != "..";
}

// ---------------------------------------------------------------------------
// TFileNameCreatorObj
// ---------------------------------------------------------------------------

TFileNameCreatorObj::TFileNameCreatorObj() { Clear(); }

// Leaves the clock, the date cache and ExtensionAlwaysLowerCase alone, so these outlast a Clear.
void TFileNameCreatorObj::Clear() {
  FFileNameOld.clear();
  FolderOld.clear();
  NameOld.clear();
  ExtensionOld.clear();
  FFolderNew.clear();
  FNameNew.clear();
  FExtensionNew.clear();
  FKeepSubDirsBaseDir.clear();
  FKeptSubDirs.clear();
  FKeptSubDirsTarget.clear();
  FSaveFolder.clear();
  FileNumber = 1;
  FileCount = 1;
  KeepSubDirs = false;
}

// The parts are split off at once, so they always belong to the path stored with them.
void TFileNameCreatorObj::SetFileNameOld(const std::string& AValue) {
  FFileNameOld = AValue;
  SplitFilePath(FFileNameOld, FolderOld, NameOld, ExtensionOld);
}

// Trimming here and in the next two setters lets a marker typed with blanks around it still match
// IsKeepMarker, which compares exactly.
void TFileNameCreatorObj::SetFolderNew(const std::string& AValue) {
  FFolderNew = TrimSides(AValue, true, true);
}

void TFileNameCreatorObj::SetNameNew(const std::string& AValue) {
  FNameNew = TrimSides(AValue, true, true);
}

void TFileNameCreatorObj::SetExtensionNew(const std::string& AValue) {
  FExtensionNew = TrimSides(AValue, true, true);
}

void TFileNameCreatorObj::SetKeepSubDirsBaseDir(const std::string& AValue) {
  if (AValue == FKeepSubDirsBaseDir) return;
  FKeepSubDirsBaseDir = AValue;
  // The closing slash makes the later prefix test stop at a folder boundary: "/in/" does not match
  // a source in "/input".
  if (!FKeepSubDirsBaseDir.empty() && FKeepSubDirsBaseDir.back() != '/') FKeepSubDirsBaseDir += '/';
}

bool TFileNameCreatorObj::SourceFolderKnown() const {
  // FolderOld is empty both for "/a.txt" and for "a.txt". Only the slash in the full path shows
  // that the first one has a known folder.
  return !FolderOld.empty() || FFileNameOld.find('/') != std::string::npos;
}

TDateTime TFileNameCreatorObj::CurrentTime() {
  // The first call in a run fixes the time and later ones return the same value, until
  // GetNewFileName resets it.
  if (!FTime) FTime = FClock ? FClock() : Now();
  return *FTime;
}

void TFileNameCreatorObj::GetNewFileNameFrom(const std::string& AFileNameOld,
                                             std::string& AFileName) {
  SetFileNameOld(AFileNameOld);
  GetNewFileName(AFileName);
}

void TFileNameCreatorObj::GetNewFileName(std::string& AFileName) {
  FTime.reset();
  FKeptSubDirs.clear();
  FKeptSubDirsTarget.clear();
  FSaveFolder.clear();

  // Folder. A source directly in '/' keeps the root itself.
  std::string folder = FFolderNew;
  // The marker branch adds no kept sub-folders, since the source's full folder already contains
  // them.
  if (SourceFolderKnown() && IsKeepMarker(folder)) {
    folder = FolderOld.empty() ? std::string("/") : FolderOld;
    FSaveFolder = folder;
  } else {
    size_t filled = std::string::npos;
    ReplaceNamePlaceholders(folder, pkFolder, &filled);
    // Taken before the sub-folders are appended, so it covers only what the pattern itself
    // produced.
    FSaveFolder = namecreator::NamedFolderOf(folder, filled);
    // Sub-folders below the base: its prefix is cut once, so a folder of the
    // same name deeper down is kept.
    const std::string& base = FKeepSubDirsBaseDir;
    if (KeepSubDirs && !base.empty() && !FFileNameOld.empty() &&
        FolderOld.compare(0, base.size(), base) == 0) {
      // With base "/in/", source folder "/in/a/b" and folder "/out", below is "a/b/". The target
      // becomes "/out/", the kept part "a/b", and folder ends as "/out/a/b/". A below of just "/"
      // would mean the source lies directly in the base.
      const std::string below = FolderOld.substr(base.size()) + "/";
      if (below != "/") {
        if (folder.empty() || folder.back() != '/') folder += '/';
        FKeptSubDirsTarget = folder;
        FKeptSubDirs.assign(below, 0, below.size() - 1);
        folder += below;
      }
    }
  }

  std::string name = FNameNew;
  if (SourceNameKnown() && IsKeepMarker(name))
    name = NameOld;
  else
    ReplaceNamePlaceholders(name, pkName);

  // A source without extension keeps having none.
  std::string ext = FExtensionNew;
  if (SourceNameKnown() && IsKeepMarker(ext))
    ext = ExtensionOld;
  else
    ReplaceNamePlaceholders(ext, pkExtension);
  // Applies to a kept extension as well: "JPG" from the source becomes "jpg".
  if (ExtensionAlwaysLowerCase) ext = UTF8LowerCase(ext);

  AFileName.clear();
  AFileName.reserve(folder.size() + name.size() + ext.size() + 2);
  // An empty folder adds no slash, since that would turn a relative result into one at the root.
  if (!folder.empty()) {
    AFileName = folder;
    if (AFileName.back() != '/') AFileName += '/';
  }
  AFileName += name;
  // A trailing dot would be part of the name here: no extension, no dot.
  if (!ext.empty()) {
    AFileName += '.';
    AFileName += ext;
  }
}

// Copies the pattern into a new string from left to right, token by token. Inserted values are not
// scanned again, so a source named "a%num%" keeps that text. AFirstFilled receives the output
// position of the first value that is not a source folder, or npos.
void TFileNameCreatorObj::ReplaceNamePlaceholders(std::string& APattern, TPatternKind AKind,
                                                   size_t* AFirstFilled) {
  if (AFirstFilled) *AFirstFilled = std::string::npos;
  if (APattern.find('%') == std::string::npos) return;
  // Decided once on the whole pattern and in exact case. A lone "%NUM%" stays as text, but a
  // "%num%" anywhere in the pattern lets "%NUM%" be replaced too.
  const TPatternGates gates{APattern.find("%num%") != std::string::npos,
                            APattern.find("%abs%") != std::string::npos,
                            AKind == pkFolder ? namecreator::FolderWordAtStart(APattern) : -1};
  std::string out;
  out.reserve(APattern.size() + FFileNameOld.size());
  size_t pos = 0;
  while (true) {
    const size_t open = APattern.find('%', pos);
    const size_t close = open == std::string::npos ? open : APattern.find('%', open + 1);
    // No complete token remains, so the rest, including a single '%', is copied as it is.
    if (close == std::string::npos) {
      out.append(APattern, pos, std::string::npos);
      break;
    }
    out.append(APattern, pos, open - pos);
    const std::string_view token(APattern.data() + open, close - open + 1);
    const size_t at = out.size();
    if (const TTokenValue value = AppendTokenValue(token, gates, out); value != tvNone) {
      if (value == tvFile && AFirstFilled && *AFirstFilled == std::string::npos) *AFirstFilled = at;
      pos = close + 1;
    } else {
      // Its closing '%' may open the next token.
      out.append(APattern, open, close - open);
      // In "100%%name%" the pair "%%" is no token. One '%' is copied, and the scan goes on at the
      // second, which opens "%name%".
      pos = close;
    }
  }
  APattern = std::move(out);
}

// Returns tvNone and leaves AOut alone if the token has no value, so the caller keeps its text.
// tvSourceFolder marks values taken from the source's folders; the others count as tvFile and can
// set the caller's first filled position.
TFileNameCreatorObj::TTokenValue TFileNameCreatorObj::AppendTokenValue(std::string_view AToken,
                                                                      const TPatternGates& AGates,
                                                                      std::string& AOut) {
  if (AToken.size() < 3) return tvNone;
  const std::string upper = UTF8UpperCase(AToken);

  if (upper == "%NAME%") {
    if (NameOld.empty()) return tvNone;
    AOut += NameOld;
    return tvFile;
  }
  if (upper == "%EXT%") {
    if (ExtensionOld.empty()) return tvNone;
    AOut += ExtensionOld;
    return tvFile;
  }
  for (size_t i = 0; i < namecreator::kFolderWordsUpper.size(); ++i) {
    if (upper != namecreator::kFolderWordsUpper[i]) continue;
    // Folder words belong to the folder pattern, which must begin with this one.
    if (AGates.FolderWord != static_cast<int>(i) || !SourceFolderKnown()) return tvNone;
    AOut += FolderOld;
    return tvSourceFolder;
  }
  if (const int32_t level = namecreator::FolderLevelOf(upper); level != 0) {
    // Needs no gate and so works in name and extension patterns as well. An empty result still
    // counts as replaced and removes the token.
    AOut += GetFolderAtLevel(FFileNameOld, level);
    return tvSourceFolder;
  }

  if (upper == "%NUM%") {
    if (!AGates.Num) return tvNone;
    AOut += std::to_string(FileNumber);
    return tvFile;
  }
  if (AToken.ends_with("num%")) {
    std::string value = ReplaceNumPlaceholders(AToken, FileNumber);
    // An unchanged token means that the first function did not know it, so the second gets its
    // turn; if it is still unchanged, there is no value.
    if (value == AToken) value = ReplaceAbsNumPlaceholder(AToken, FileNumber, FileCount);
    if (value == AToken) return tvNone;
    AOut += value;
    return tvFile;
  }
  if (upper == "%ABS%") {
    if (!AGates.Abs) return tvNone;
    AOut += std::to_string(FileCount);
    return tvFile;
  }

  std::string value;
  if (!DateTokenValue(AToken, value)) return tvNone;
  AOut += value;
  return tvFile;
}

// Looks a date token up in a small cache that holds for one time value. Tokens that turn out not
// to be dates are stored too, with an empty value, so they are not worked out again for each file
// either.
bool TFileNameCreatorObj::DateTokenValue(std::string_view AToken, std::string& AValue) {
  // A few distinct tokens per pattern set; more are not worth keeping.
  constexpr size_t kMaxCachedTokens = 32;
  const TDateTime time = CurrentTime();
  // A different time makes all stored values stale, so they are dropped together.
  if (FDateCacheTime != time) {
    FDateCache.clear();
    FDateCacheTime = time;
  }
  for (const auto& [token, value] : FDateCache)
    if (token == AToken) {
      AValue = value;
      return !value.empty();
    }
  AValue = ReplaceDatePlaceholders(AToken, true, time);
  if (AValue == AToken) AValue.clear();
  // Once the cache is full, further tokens are still worked out, just not stored.
  if (FDateCache.size() < kMaxCachedTokens) FDateCache.emplace_back(AToken, AValue);
  return !AValue.empty();
}
