/*
 * Keeps a table of action kinds and turns lines of text into action records checked against it.
 * The table has to be filled first, because reading a line looks up its first token by name and
 * lets the kind found there decide which tokens follow. LoadFromText splits each line with
 * SplitActionLine, AddActionFromTokens assigns the tokens to scope, parameters and options, and
 * AddAction parses them and appends the record. Records refer to their kind by index, so later
 * changes to the table also affect actions already read.
 */
#include "textengine/actionlists/KOBActionListObjetcs.h"

TBaseActionList::TBaseActionList() = default;

TBaseActionList::~TBaseActionList() = default;

void TBaseActionList::AddActionDefinition(int32_t AIndex, const std::string& AName, int32_t AMode,
                                          TActionListScopeType AScopeType, TActionListParamType AParam1Type,
                                          TActionListParamType AParam2Type, TActionListOptionTypes AOptions) {
  if (AIndex < 0) return;
  const size_t index = static_cast<size_t>(AIndex);
  // Entries skipped by the growth stay default definitions with an empty name. The reference below
  // is taken only after this, since resizing may move the entries.
  if (ActionDefinitions.size() < index + 1) ActionDefinitions.resize(index + 1);
  TActionListActionDefinition& def = ActionDefinitions[index];
  def.Name = AName;
  def.Mode = AMode;
  def.ScopeType = AScopeType;
  def.ScopeListCount = ScopeListCount(AScopeType);
  def.Param1Type = AParam1Type;
  def.Param2Type = AParam2Type;
  def.Options = AOptions;
  FNameIndex.SetValue(AName, AIndex);
}

// 0 doubles as "not found", which is why entry 0 must not be used for a real kind.
int32_t TBaseActionList::FindDefinition(const std::string& AName) const { return FNameIndex.GetValue(AName, 0); }

int32_t TBaseActionList::ScopeListCount(TActionListScopeType AScopeType) {
  switch (AScopeType) {
    case alScopeTypeString:
    case alScopeTypeIntArr:
      return 1;
    case alScopeTypeDoubleIntArr:
      return 2;
    default:
      return 0;
  }
}

TActionListOptionTypes TBaseActionList::OptionsFromText(const std::string& AOptions) {
  TActionListOptionTypes result = 0;
  // The letters are searched independently, so order and other characters such as the dash don't
  // matter: "-cr" gives bits 0 and 1, that is 3.
  if (AOptions.find('c') != std::string::npos) result |= ActionListOption(alOptTypeCase);
  if (AOptions.find('r') != std::string::npos) result |= ActionListOption(alOptTypeRegex);
  if (AOptions.find('a') != std::string::npos) result |= ActionListOption(alOptTypeWholeMatch);
  return result;
}

int32_t TBaseActionList::CountOptions(TActionListOptionTypes AOptions, bool AOnlyMatchOptions) {
  // The loop relies on the ordinals being consecutive with the match options first. A set of
  // alOptTypeCase and alOptTypeScopeAll1 counts 2, or 1 with AOnlyMatchOptions.
  const int32_t last = AOnlyMatchOptions ? alOptTypeWholeMatch : alOptTypeScopeAll2;
  int32_t count = 0;
  for (int32_t t = alOptTypeCase; t <= last; ++t)
    if (HasActionListOption(AOptions, static_cast<TActionListOptionType>(t))) ++count;
  return count;
}

void TBaseActionList::ReadScopeList(const std::string& AText, TIntArray& AList, bool& AAll) {
  // The comparison is exact, so "all" goes to the number parser. AAll is what tells "ALL" from a
  // list that came out empty.
  if (AText == "ALL") {
    AList.clear();
    AAll = true;
  } else {
    AList = ParseNumberList(AText, true, true, -1);
    AAll = false;
  }
}

namespace {

// The integer of a parameter of integer type; 0 for any other text.
int32_t ParamInt(TActionListParamType AType, const std::string& AText) {
  int32_t value = 0;
  if (AType != alParamTypeInt || AText.empty() || !TryParseInt32(AText, value)) return 0;
  return value;
}

}  // namespace

int32_t TBaseActionList::AddAction(int32_t AIndex, const std::string& AParam1, const std::string& AParam2,
                                   const std::string& AScope, const std::string& AOptions) {
  if (AIndex < 0 || AIndex >= ActionDefinitionsCount()) return -1;
  const TActionListActionDefinition& def = ActionDefinitions[static_cast<size_t>(AIndex)];
  TActionListActionRecord rec;
  rec.DefinitionIndex = AIndex;
  rec.Param1 = AParam1;
  rec.Param2 = AParam2;
  rec.Scope = AScope;
  rec.Param1Int = ParamInt(def.Param1Type, AParam1);
  rec.Param2Int = ParamInt(def.Param2Type, AParam2);
  rec.Mode = def.Mode;
  // Kinds without scope lists leave ScopeLists and ScopeAll empty, so both must be indexed only
  // below ScopeListCount.
  const int32_t n = def.ScopeListCount;
  if (n > 0) {
    rec.ScopeLists.resize(static_cast<size_t>(n));
    rec.ScopeAll.assign(static_cast<size_t>(n), false);
    bool all0 = false;
    if (n == 1) {
      ReadScopeList(AScope, rec.ScopeLists[0], all0);
    } else {
      // The first colon divides the lists: "1,3:ALL" puts "1,3" in list 0 and leaves list 1 empty
      // with ScopeAll[1] true. Without a colon list 1 is empty and ScopeAll[1] false.
      const size_t colon = AScope.find(':');
      if (colon != std::string::npos) {
        bool all1 = false;
        ReadScopeList(TrimSides(AScope.substr(0, colon), true, true), rec.ScopeLists[0], all0);
        ReadScopeList(TrimSides(AScope.substr(colon + 1), true, true), rec.ScopeLists[1], all1);
        rec.ScopeAll[1] = all1;
      } else {
        ReadScopeList(AScope, rec.ScopeLists[0], all0);
      }
    }
    rec.ScopeAll[0] = all0;
  }
  rec.OptionsText = AOptions;
  // The options are not compared with those the kind accepts.
  rec.Options = OptionsFromText(AOptions);
  Items.push_back(std::move(rec));
  return Count() - 1;
}

int32_t TBaseActionList::AddActionFromTokens(const TStrArray& ATokens) {
  if (ATokens.empty()) return -1;
  const int32_t index = FindDefinition(ATokens[0]);
  // Index 0 means an unknown name here, so it is refused although AddAction would accept it.
  if (index <= 0 || index >= ActionDefinitionsCount()) return -1;
  const TActionListActionDefinition& def = ActionDefinitions[static_cast<size_t>(index)];
  size_t next = 1;
  // The next token for an element the kind has; empty when none is left.
  auto take = [&](bool AHas) -> std::string {
    if (!AHas || next >= ATokens.size()) return {};
    return ATokens[next++];
  };
  // Each call to take advances next, so these four statements must stay in the order of the line
  // format. As arguments of AddAction they would run in an unspecified order.
  const std::string scope = take(def.ScopeType != alScopeTypeAll);
  const std::string p1 = take(def.Param1Type != alParamTypeNone);
  const std::string p2 = take(def.Param2Type != alParamTypeNone);
  // Only match options are written as a token; a kind with nothing but scope-all options reads
  // none.
  const std::string options = take(CountOptions(def.Options, true) > 0);
  return AddAction(index, p1, p2, scope, options);
}

bool TBaseActionList::LoadFromText(const std::string& AText) {
  Items.clear();
  TStrArray lines;
  SplitLines(lines, AText);
  TStrArray tokens;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    SplitActionLine(line, tokens);
    // The result is dropped on purpose of the format: a line of unknown kind adds nothing and
    // reading goes on.
    AddActionFromTokens(tokens);
  }
  return Count() > 0;
}

std::string TBaseActionList::GetActionName(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return {};
  const int32_t def = Items[static_cast<size_t>(AIndex)].DefinitionIndex;
  // Items is public and the table can change, so the stored index is checked again.
  if (def < 0 || def >= ActionDefinitionsCount()) return {};
  return ActionDefinitions[static_cast<size_t>(def)].Name;
}

void SplitActionLine(const std::string& ALine, TStrArray& ATokens) {
  ATokens.clear();
  if (ALine.empty()) return;
  std::string token;
  bool quoted = false;
  for (size_t i = 0; i < ALine.size(); ++i) {
    const char c = ALine[i];
    // Escaping looks at the raw preceding byte only, so in "\\n" the n is
    // escaped too; stored lists rely on this.
    if (i > 0 && ALine[i - 1] == '\\') {
      // This branch comes before the quote and blank tests, so an escaped quote is kept as text
      // and an escaped blank does not end the token.
      switch (c) {
        case 'n': token += '\n'; break;
        case 'r': token += '\r'; break;
        case 't': token += '\t'; break;
        default: token += c; break;
      }
    } else if (c == '\\') {
      // only escapes the next byte
    } else if (c == '"') {
      // Quotes only switch the state and may stand inside a token: ab"c d"e gives the single token
      // abc de.
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      ATokens.push_back(std::move(token));
      token.clear();
    } else {
      token += c;
    }
  }
  // A trailing blank adds no empty token, but a closing quote does, so a last parameter written as
  // "" is kept as an empty token.
  if (!token.empty() || ALine.back() == '"') ATokens.push_back(std::move(token));
}
