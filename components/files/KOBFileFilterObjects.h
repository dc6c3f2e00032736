// The file list's two filters: TFileExtensionFilterObj decides by a file's
// extension, TFileNameFilterObj by its name. Plain C++ (no Qt), so folder
// searches in batch mode and the tests run without a display.
//
// Extension lists hold normalised items (no dots, UTF-8 upper case, trimmed,
// never empty), except what AddCurrentExtensions appends, which stays as the
// caller passed it. A "general" list is what the component allows at all; the
// "current" list what the user allows now, limited to the general list.
//
// The name filter is a substring, a wildcard pattern ("*", "?") or a regular
// expression that must span the whole name (the name without folder and last
// extension). Without match case, a regular expression ignores case through
// the engine's modifier "i" with a Unicode simple case swap: neither pattern
// nor name is upper-cased, since that would turn "\d", "\w", "\s", "\b" into
// their upper-case opposites and change lengths ("ß" -> "SS"). A pattern that
// does not compile is reported (SetFilter returns false, RegExError holds the
// engine's message) and the text then acts as a plain filter. A byte of the
// filter text that is no part of valid UTF-8 matches only that same byte of
// a name, in every kind of filter.
//
// Each object owns its lookups and its compiled expression.
#pragma once

#include <memory>
#include <string>

#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBHashTables.h"

class TRegExprW;

class TFileExtensionFilterObj {
 public:
  TFileExtensionFilterObj(const std::string& ACurrent, const std::string& AGeneral);

  void SetDefaultExtensions(const std::string& ACurrent, const std::string& AGeneral);
  void SetExtensions(const std::string& ACurrent, const std::string& AGeneral);
  void ResetExtensions();
  void SetCurrentExtensions(const std::string& AText);
  // Appends the parts of AText split at ADelimiter unchanged (empty parts
  // kept, no check against the general list).
  void AddCurrentExtensions(const std::string& AText, const std::string& ADelimiter, bool AClear);
  // Copies the source's lists (normalised again); defaults and captions stay.
  void Assign(const TFileExtensionFilterObj& ASource);

  // AExt without dot, as the caller prepared it (upper case); compared
  // unchanged.
  bool IsExtensionAllowed(const std::string& AExt, bool AGeneral) const;
  // The open-file dialog's filter text: one entry per extension group of the
  // general list (groups without caption of their own join "Files"), then
  // "All Files|*.*" while every extension is allowed.
  std::string GetDialogFilter() const;
  std::string GetGeneralExtensionsText(const std::string& ASeparator) const;
  std::string GetCurrentExtensionsText(const std::string& ASeparator) const;

  bool ContainsGeneralAllowedExtensions() const { return ContainsGeneralAllowedExtensions_; }

  bool AllowAllExtensions = true;
  bool GeneralHasWildcards = false;
  bool CurrentHasWildcards = false;
  TStrArray CurrentExtensions;
  TStrArray GeneralExtensions;
  TStrIntHashTable CurrentLookup{117};
  TStrIntHashTable GeneralLookup{117};
  std::string DefaultCurrentExtensions;
  std::string DefaultGeneralExtensions;
  std::string StrAllFiles = "All Files";
  std::string StrDocuments = "Documents";
  std::string StrFiles = "Files";
  std::string StrFonts = "Fonts";
  std::string StrImages = "Images";
  std::string StrTextFiles = "Text Files";

 private:
  void ParseExtensions(const std::string& AText, bool AGeneral);
  void UpdateLookups();

  bool ContainsGeneralAllowedExtensions_ = false;
};

class TFileNameFilterObj {
 public:
  TFileNameFilterObj(const std::string& AFilterStr, bool AIsRegEx, bool AMatchCase);
  ~TFileNameFilterObj();
  TFileNameFilterObj(const TFileNameFilterObj&) = delete;
  TFileNameFilterObj& operator=(const TFileNameFilterObj&) = delete;

  // False when AIsRegEx and the pattern does not compile: RegExError then
  // holds the engine's message and FilterStrIsRegex is false, so the text
  // acts as a plain filter. True otherwise (RegExError empty).
  bool SetFilter(const std::string& AFilterStr, bool AIsRegEx, bool AMatchCase);
  bool SetDefaultFilter(const std::string& AFilterStr, bool AIsRegEx, bool AMatchCase);
  bool ResetFilter();
  bool Assign(const TFileNameFilterObj& ASource);

  // AFileName may carry a folder and an extension. A FilterStrIsRegex set
  // directly (without SetFilter) compiles the pattern at the first test.
  bool IsNameAllowed(const std::string& AFileName);

  // The engine's message for the last pattern that did not compile.
  const std::string& RegExError() const { return RegExError_; }
  bool HasCompiledRegEx() const { return RegEx_ != nullptr; }

  bool AllowAllNames = true;
  std::string FilterStr;
  std::string FilterStrUpper;
  std::string DefaultFilterStr;
  bool FilterStrIsRegex = false;
  bool DefaultFilterStrIsRegex = false;
  bool FilterStrMatchCase = true;

 private:
  bool CompileRegEx(const std::string& APattern);

  std::unique_ptr<TRegExprW> RegEx_;
  // The text and case flag RegEx_ was compiled from, so that fields written
  // directly are noticed at the next test.
  std::string CompiledStr_;
  bool CompiledMatchCase_ = true;
  std::string RegExError_;
};

// Compiles APattern as the name filter would (case-insensitive when
// AMatchCase is false); true when it compiles, else AError holds the
// engine's message. For dialogs that refuse a bad pattern before OK.
bool NameFilterRegExCompiles(const std::string& APattern, bool AMatchCase, std::string& AError);
