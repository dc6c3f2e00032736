/*
 * Tests files against two independent filters, one for extensions and one for names. The extension
 * filter parses its texts into a general and a current list, and each change to them ends in
 * UpdateLookups, which rebuilds the lookups and flags that IsExtensionAllowed reads. The name
 * filter holds a plain text, a wildcard mask or a regular expression; SetFilter stores it and
 * compiles an expression, and IsNameAllowed chooses how to match. Both remember default texts,
 * from which their reset methods set the filter again.
 */
#include "components/files/KOBFileFilterObjects.h"

#include <algorithm>

#include "components/files/KOBFileExtensions.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/SimpleCaseSwap.h"
#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprFuncs.h"
#include "foundation/regex/KOBRegExprW.h"

namespace {

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

std::string Join(const TStrArray& AItems, const std::string& ASeparator) {
  std::string r;
  for (size_t i = 0; i < AItems.size(); ++i) {
    if (i > 0) r += ASeparator;
    r += AItems[i];
  }
  return r;
}

std::string Trim(const std::string& s) { return TrimSides(s, true, true); }

// Index 1 of the engine's modifiers is "i".
constexpr int32_t kModifierIgnoreCase = 1;

// Pattern and names go to the engine as the regular-expression functions
// hand texts to it (RegExprWideText): a malformed byte is a character of its
// own, no "?" that would act as a quantifier and match other names.
std::unique_ptr<TRegExprW> BuildRegEx(const std::string& APattern, bool AMatchCase) {
  // The case table and the modifier are set before Compile. A pattern that does not compile still
  // gives an object, so callers must ask Valid() before they use it.
  auto re = std::make_unique<TRegExprW>();
  re->CaseSwap = &UnicodeSimpleCaseSwap;
  re->SetModifierFlag(kModifierIgnoreCase, !AMatchCase);
  re->SetPattern(RegExprWideText(APattern));
  re->Compile();
  return re;
}

// Whether AName holds AText. A text with malformed bytes is compared as the
// engine sees both (RegExprWideText), so such a byte only matches itself and
// never a byte of a valid character of the name.
bool NameContains(const std::string& AName, const std::string& AText) {
  // A byte search is enough for valid UTF-8: no character's first byte can be a continuation byte,
  // so a match cannot start inside another character.
  if (IsValidUTF8(AText)) return AName.find(AText) != std::string::npos;
  return RegExprWideText(AName).find(RegExprWideText(AText)) != std::u16string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------
// TFileExtensionFilterObj
// ---------------------------------------------------------------------------

TFileExtensionFilterObj::TFileExtensionFilterObj(const std::string& ACurrent,
                                                 const std::string& AGeneral) {
  SetDefaultExtensions(ACurrent, AGeneral);
}

void TFileExtensionFilterObj::SetDefaultExtensions(const std::string& ACurrent,
                                                   const std::string& AGeneral) {
  // The defaults are kept as given, not as parsed; ResetExtensions parses them again.
  DefaultCurrentExtensions = ACurrent;
  DefaultGeneralExtensions = AGeneral;
  SetExtensions(ACurrent, AGeneral);
}

void TFileExtensionFilterObj::SetExtensions(const std::string& ACurrent, const std::string& AGeneral) {
  // ParseExtensions only appends, so both lists must be empty first. Old general items would also
  // let current items through that the new list does not hold.
  CurrentExtensions.clear();
  GeneralExtensions.clear();
  // The general list first, so that the current items are tested against it.
  ParseExtensions(AGeneral, true);
  ParseExtensions(ACurrent, false);
  UpdateLookups();
}

void TFileExtensionFilterObj::ResetExtensions() {
  SetExtensions(DefaultCurrentExtensions, DefaultGeneralExtensions);
}

// The general list stays and limits the new items: with TTF and OTF in it, "ttf,pfb" leaves only
// TTF. If no item is left, UpdateLookups uses the general list in place of the current one.
void TFileExtensionFilterObj::SetCurrentExtensions(const std::string& AText) {
  CurrentExtensions.clear();
  ParseExtensions(AText, false);
  UpdateLookups();
}

// Appends to the current list, or replaces it with AClear. The parts do not pass through
// ParseExtensions, so they are neither trimmed nor put in upper case, nor tested against the
// general list.
void TFileExtensionFilterObj::AddCurrentExtensions(const std::string& AText, const std::string& ADelimiter,
                                                   bool AClear) {
  if (AClear) CurrentExtensions.clear();
  TStrArray parts;
  Explode(parts, ADelimiter, AText);
  for (auto& p : parts) CurrentExtensions.push_back(std::move(p));
  UpdateLookups();
}

// Copies the lists by joining and parsing them again. The defaults are not copied, so a later
// ResetExtensions returns to this object's own.
void TFileExtensionFilterObj::Assign(const TFileExtensionFilterObj& ASource) {
  if (&ASource == this) return;
  SetExtensions(Join(ASource.CurrentExtensions, ","), Join(ASource.GeneralExtensions, ","));
}

// Appends the items of AText to one list, in upper case and without dots: ".txt; png," gives TXT
// and PNG, the empty part after the comma being skipped. A current item is dropped unless the
// general list holds it or is empty.
void TFileExtensionFilterObj::ParseExtensions(const std::string& AText, bool AGeneral) {
  const std::string text = Trim(AText);
  if (text.empty()) return;
  TStrArray parts;
  ExplodeAtChars(parts, ByteSetOf(",;"), text);
  for (auto& raw : parts) {
    // Dots go before the trim: ". txt" is "TXT", no " TXT" that matches no
    // file and that the list, saved and read again, would give as "TXT".
    raw.erase(std::remove(raw.begin(), raw.end(), '.'), raw.end());
    std::string part = UTF8UpperCase(Trim(raw));
    if (part.empty()) continue;
    if (AGeneral) {
      GeneralExtensions.push_back(std::move(part));
    } else if (GeneralExtensions.empty() ||
               std::find(GeneralExtensions.begin(), GeneralExtensions.end(), part) != GeneralExtensions.end()) {
      CurrentExtensions.push_back(std::move(part));
    }
  }
}

// Must run after every change to either list, since the lookups and flags are copies of what the
// lists hold.
void TFileExtensionFilterObj::UpdateLookups() {
  CurrentLookup.Clear();
  GeneralLookup.Clear();
  if (!GeneralExtensions.empty()) {
    // Without current items the general ones stand in, so a plain extension from the general list
    // passes the current test as well.
    const TStrArray& cur = CurrentExtensions.empty() ? GeneralExtensions : CurrentExtensions;
    for (size_t i = 0; i < cur.size(); ++i) CurrentLookup.SetValue(cur[i], int32_t(i));
    for (size_t i = 0; i < GeneralExtensions.size(); ++i) GeneralLookup.SetValue(GeneralExtensions[i], int32_t(i));
  } else {
    for (size_t i = 0; i < CurrentExtensions.size(); ++i) CurrentLookup.SetValue(CurrentExtensions[i], int32_t(i));
  }
  AllowAllExtensions = CurrentExtensions.empty() && GeneralExtensions.empty();
  ContainsGeneralAllowedExtensions_ = !GeneralExtensions.empty();
  GeneralHasWildcards = std::any_of(GeneralExtensions.begin(), GeneralExtensions.end(), HasWildcards);
  CurrentHasWildcards = std::any_of(CurrentExtensions.begin(), CurrentExtensions.end(), HasWildcards);
}

// Tries the lookup first and goes through the masks only if the list has some. With an empty
// general list and TXT as the current one, PDF passes the general test but not the current one.
bool TFileExtensionFilterObj::IsExtensionAllowed(const std::string& AExt, bool AGeneral) const {
  if (AllowAllExtensions) return true;
  auto anyMatches = [&AExt](const TStrArray& AList) {
    return std::any_of(AList.begin(), AList.end(),
                       [&AExt](const std::string& mask) { return MatchesWildcard(AExt, mask, false); });
  };
  if (AGeneral) {
    if (GeneralExtensions.empty()) return true;
    if (GeneralLookup.ContainsKey(AExt)) return true;
    return GeneralHasWildcards && anyMatches(GeneralExtensions);
  }
  if (CurrentLookup.ContainsKey(AExt)) return true;
  return CurrentHasWildcards && anyMatches(CurrentExtensions);
}

// Builds the filter text from the general list alone. For MP3, TTF, HTML and XYZ the groups are 2,
// 6, 5 and 7: MP3 opens the "Files" entry, TTF makes the fonts entry, and HTML and XYZ join MP3,
// so "Files" comes first with three patterns.
std::string TFileExtensionFilterObj::GetDialogFilter() const {
  // Audio (2), video (3) and web pages (5) have no caption of their own:
  // they join the "Files" entry, placed where the first of them occurs, so
  // that every allowed extension can be chosen in the dialog.
  auto joinsFiles = [](int32_t cat) { return cat == 2 || cat == 3 || cat == 5 || cat == 7; };
  TExtensionCategoryGroupArr groups;
  for (auto& g : GroupExtensionsByCategory(GeneralExtensions)) {
    if (joinsFiles(g.Category)) {
      auto it = std::find_if(groups.begin(), groups.end(),
                             [](const TExtensionCategoryGroup& x) { return x.Category == 7; });
      if (it == groups.end()) {
        // Renumbered so that the search above finds this group for the later ones that join it.
        g.Category = 7;
        groups.push_back(std::move(g));
      } else {
        AppendStrArray(it->Extensions, g.Extensions);
      }
    } else {
      groups.push_back(std::move(g));
    }
  }
  TStrArray entries;
  for (const auto& g : groups) {
    const std::string* caption = &StrFiles;
    switch (g.Category) {
      case 0: caption = &StrTextFiles; break;
      case 1: caption = &StrImages; break;
      case 4: caption = &StrDocuments; break;
      case 6: caption = &StrFonts; break;
      default: break;
    }
    std::string entry;
    BuildDialogFilterEntry(*caption, g.Extensions, entry);
    entries.push_back(std::move(entry));
  }
  // Both lists are empty here, so there are no groups and this is the only entry.
  if (AllowAllExtensions) entries.push_back(StrAllFiles + "|*.*");
  return Join(entries, "|");
}

std::string TFileExtensionFilterObj::GetGeneralExtensionsText(const std::string& ASeparator) const {
  return Join(GeneralExtensions, ASeparator);
}

std::string TFileExtensionFilterObj::GetCurrentExtensionsText(const std::string& ASeparator) const {
  return Join(CurrentExtensions, ASeparator);
}

// ---------------------------------------------------------------------------
// TFileNameFilterObj
// ---------------------------------------------------------------------------

TFileNameFilterObj::TFileNameFilterObj(const std::string& AFilterStr, bool AIsRegEx, bool AMatchCase) {
  SetDefaultFilter(AFilterStr, AIsRegEx, AMatchCase);
}

// Defined here, where TRegExprW is a complete type, as deleting the engine requires.
TFileNameFilterObj::~TFileNameFilterObj() = default;

// Returns false only when a regular expression does not compile. The text then stays in force as a
// mask or plain text, because CompileRegEx switches the expression mode off.
bool TFileNameFilterObj::SetFilter(const std::string& AFilterStr, bool AIsRegEx, bool AMatchCase) {
  AllowAllNames = AFilterStr.empty();
  FilterStr = AFilterStr;
  // Made once here, so that matching without case need not convert the filter for every name.
  FilterStrUpper = AFilterStr.empty() ? std::string() : UTF8UpperCase(AFilterStr);
  FilterStrIsRegex = AIsRegEx;
  FilterStrMatchCase = AMatchCase;
  RegExError_.clear();
  if (FilterStrIsRegex && !FilterStr.empty()) return CompileRegEx(FilterStr);
  // Drops the engine of an earlier expression, which no longer belongs to FilterStr.
  RegEx_.reset();
  CompiledStr_.clear();
  return true;
}

bool TFileNameFilterObj::SetDefaultFilter(const std::string& AFilterStr, bool AIsRegEx, bool AMatchCase) {
  const bool ok = SetFilter(AFilterStr, AIsRegEx, AMatchCase);
  DefaultFilterStr = AFilterStr;
  // Keeps the mode asked for even if compiling failed and SetFilter went back to plain text, so
  // ResetFilter tries the expression again.
  DefaultFilterStrIsRegex = AIsRegEx;
  return ok;
}

bool TFileNameFilterObj::ResetFilter() {
  // There is no default for matching case; the present setting is kept.
  return SetFilter(DefaultFilterStr, DefaultFilterStrIsRegex, FilterStrMatchCase);
}

// A source whose expression failed has its expression mode off, so its text is taken over as plain
// text and the result is true. Assigned to itself, the filter reports whether its last expression
// compiled.
bool TFileNameFilterObj::Assign(const TFileNameFilterObj& ASource) {
  if (&ASource == this) return RegExError_.empty();
  return SetFilter(ASource.FilterStr, ASource.FilterStrIsRegex, ASource.FilterStrMatchCase);
}

// Replaces the engine only on success. On failure the error text is kept and FilterStrIsRegex
// cleared, so IsNameAllowed does not compile the same bad pattern again for each name.
bool TFileNameFilterObj::CompileRegEx(const std::string& APattern) {
  RegEx_.reset();
  auto re = BuildRegEx(APattern, FilterStrMatchCase);
  if (!re->Valid()) {
    RegExError_ = re->ErrorMessage();
    FilterStrIsRegex = false;
    CompiledStr_.clear();
    return false;
  }
  RegEx_ = std::move(re);
  // Pattern and case setting are noted with the engine, so that IsNameAllowed can tell when it no
  // longer fits the filter.
  CompiledStr_ = APattern;
  CompiledMatchCase_ = FilterStrMatchCase;
  return true;
}

// Not const, since it may compile the expression first if the engine is absent or was built for
// another text or case setting. If that fails, the same call goes on with the mask or plain text
// test.
bool TFileNameFilterObj::IsNameAllowed(const std::string& AFileName) {
  if (AllowAllNames) return true;
  const std::string name = ExtractNameWithoutExt(AFileName);
  if (FilterStrIsRegex && !FilterStr.empty() &&
      (!RegEx_ || CompiledStr_ != FilterStr || CompiledMatchCase_ != FilterStrMatchCase))
    CompileRegEx(FilterStr);
  // The expression "rep" matches 3 of the 6 characters of "report", so the name is refused;
  // "rep.*" matches all 6 and lets it through. Both lengths are in UTF-16 units.
  if (FilterStrIsRegex && RegEx_) {
    const std::u16string n = RegExprWideText(name);
    // The first match must span the whole name (so it starts at its start).
    return RegEx_->Exec(n) && static_cast<size_t>(RegEx_->GroupLength(0)) == n.size();
  }
  // A text with "*" or "?" is matched as a mask, other text anywhere in the name, so "port" finds
  // "report". Without case matching, name and filter are both compared in upper case.
  if (HasWildcards(FilterStr)) {
    if (FilterStrMatchCase) return MatchesWildcard(name, FilterStr, false);
    return MatchesWildcard(UTF8UpperCase(name), FilterStrUpper, false);
  }
  if (FilterStrMatchCase) return NameContains(name, FilterStr);
  return NameContains(UTF8UpperCase(name), FilterStrUpper);
}

// Tries a pattern without touching a filter object. It builds the engine just as CompileRegEx
// does, so both accept the same patterns; AError is emptied on success.
bool NameFilterRegExCompiles(const std::string& APattern, bool AMatchCase, std::string& AError) {
  auto re = BuildRegEx(APattern, AMatchCase);
  AError = re->Valid() ? std::string() : re->ErrorMessage();
  return re->Valid();
}
