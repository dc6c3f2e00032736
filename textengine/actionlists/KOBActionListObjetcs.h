// KOBActionListObjetcs: an action list, a user-written sequence of text
// transformations. Each action names one kind from the list's definition
// table and carries up to two parameters, a scope (which lines, columns or
// mark-up elements) and options (case-sensitive, regular expression, whole
// match). TBaseActionList holds the definition table and the actions and reads
// actions from their line format; it knows nothing of what an action does: the
// engine derives its own list that fills the table and runs the actions.
//
// Line format (what an editor writes and LoadFromText reads): the action
// name, then, as far as the kind has them, the scope ("ALL", a number list
// such as 1,3,5-9, or two of these joined by ":"), parameter 1, parameter 2
// and an option text such as -cr, separated by single blanks. Double quotes
// group a token; a backslash escapes the next byte (\n, \r, \t give LF, CR,
// TAB, any other byte stands for itself).
//
// Nothing is reported: lines that name no kind are skipped, missing tokens
// leave their elements empty, non-numeric integers read as 0.
//
// A list is a plain object used by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBHashTables.h"

enum TActionListScopeType : int32_t {
  alScopeTypeAll = 0,          // no scope: the action applies to everything
  alScopeTypeString = 1,       // one scope given as text (a selector)
  alScopeTypeIntArr = 2,       // one number list
  alScopeTypeDoubleIntArr = 3  // two number lists
};

enum TActionListParamType : int32_t {
  alParamTypeNone = 0,
  alParamTypeTextSingleLine = 1,
  alParamTypeTextMultiLine = 2,
  alParamTypeInt = 3,
  alParamTypeDouble = 4
};

enum TActionListOptionType : int32_t {
  alOptTypeCase = 0,
  alOptTypeRegex = 1,
  alOptTypeWholeMatch = 2,
  alOptTypeScopeAll1 = 3,  // the first scope list may be "ALL"
  alOptTypeScopeAll2 = 4   // the second scope list may be "ALL"
};

// A set of TActionListOptionType in one word: bit n stands for ordinal n.
using TActionListOptionTypes = uint32_t;

constexpr TActionListOptionTypes ActionListOption(TActionListOptionType AType) {
  return TActionListOptionTypes{1} << static_cast<uint32_t>(AType);
}
constexpr bool HasActionListOption(TActionListOptionTypes ASet, TActionListOptionType AType) {
  return (ASet & ActionListOption(AType)) != 0;
}

inline constexpr uint32_t kActionListNameBuckets = 263;
inline constexpr int32_t kActionListCaptionCount = 7;

struct TActionListActionDefinition {
  std::string Name;
  int32_t Mode = 0;  // the engine's text representation the kind needs
  int32_t ScopeListCount = 0;
  TActionListScopeType ScopeType = alScopeTypeAll;
  TActionListParamType Param1Type = alParamTypeNone;
  TActionListParamType Param2Type = alParamTypeNone;
  TActionListOptionTypes Options = 0;  // the options the kind accepts
  // Interface-text numbers an editor may caption the kind with; negative:
  // no caption.
  std::array<int32_t, kActionListCaptionCount> CaptionTextIds{};
};

struct TActionListActionRecord {
  int32_t DefinitionIndex = 0;
  int32_t Mode = 0;
  std::string Param1;
  std::string Param2;
  int32_t Param1Int = 0;
  int32_t Param2Int = 0;
  std::string Scope;
  TIntArray2D ScopeLists;   // ScopeListCount lists of 0-based indexes, ascending, unique
  TBooleanArray ScopeAll;   // per list: given as "ALL"
  std::string OptionsText;
  TActionListOptionTypes Options = 0;
};

using TActionListActionRecordArr = std::vector<TActionListActionRecord>;
using TActionListActionDefinitionArr = std::vector<TActionListActionDefinition>;

class TBaseActionList {
 public:
  TBaseActionList();
  virtual ~TBaseActionList();
  TBaseActionList(const TBaseActionList&) = default;
  TBaseActionList& operator=(const TBaseActionList&) = default;

  TActionListActionRecordArr Items;                 // the actions in order
  TActionListActionDefinitionArr ActionDefinitions;  // by definition index; 0 stays undefined
  bool Active = true;                                // whether the list is to be run

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // The table's length, entry 0 included.
  int32_t ActionDefinitionsCount() const { return static_cast<int32_t>(ActionDefinitions.size()); }
  // Action name to definition index.
  const TStrIntHashTable& NameIndex() const { return FNameIndex; }

  // Defines kind AIndex (the table grows to AIndex + 1 when shorter); a name
  // defined twice finds the later index. A negative index defines nothing.
  void AddActionDefinition(int32_t AIndex, const std::string& AName, int32_t AMode, TActionListScopeType AScopeType,
                           TActionListParamType AParam1Type, TActionListParamType AParam2Type,
                           TActionListOptionTypes AOptions);
  // The definition index of AName (exact, case-sensitive); 0 when unknown.
  int32_t FindDefinition(const std::string& AName) const;
  // 0 for alScopeTypeAll, 1 for one text or list, 2 for two lists.
  static int32_t ScopeListCount(TActionListScopeType AScopeType);
  // "c" case, "r" regular expression, "a" whole match, anywhere in the text
  // (lower case only); the scope-all members are never set.
  static TActionListOptionTypes OptionsFromText(const std::string& AOptions);
  // Members of AOptions; with AOnlyMatchOptions only case, regex and whole.
  static int32_t CountOptions(TActionListOptionTypes AOptions, bool AOnlyMatchOptions);

  // Appends an action of kind AIndex; its index, or -1 when AIndex is outside
  // the table (index 0, the empty definition, is accepted).
  int32_t AddAction(int32_t AIndex, const std::string& AParam1, const std::string& AParam2,
                    const std::string& AScope, const std::string& AOptions);
  // AddAction from the tokens of one line; -1 when the first token names no
  // kind.
  int32_t AddActionFromTokens(const TStrArray& ATokens);
  // Replaces all actions by those of AText; true when one was read.
  bool LoadFromText(const std::string& AText);
  // The kind name of the action at AIndex; '' outside the list or table.
  std::string GetActionName(int32_t AIndex) const;

 private:
  // Reads one scope part: "ALL" or a number list written from 1.
  static void ReadScopeList(const std::string& AText, TIntArray& AList, bool& AAll);

  TStrIntHashTable FNameIndex{kActionListNameBuckets};
};

// The tokens of one action line (see the line format above): a blank outside
// quotes ends a token, so two blanks give an empty token; an empty line gives
// none.
void SplitActionLine(const std::string& ALine, TStrArray& ATokens);
