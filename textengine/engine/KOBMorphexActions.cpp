// The engine's action lists: the table of the 26 kinds and the runner that
// performs a list's actions with the engine's own operations.
#include "foundation/regex/KOBRegExprFuncs.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

// Runs a user's list of text actions on the loaded text. The table of kinds feeds the list's
// constructor, which registers the rows under numbers counted from 1, and RunAction later picks
// its work by that number, so row order and case numbers must stay in step. RunActionList walks
// the actions in order, switches the engine to the representation an action's mode asks for, and
// hands the action to RunAction. Depending on that mode the work lands in CurrentText, Lines,
// DocCSV or DocDOM. Errors from searches go through NoteStop, and a stopped engine ends the run
// before its next action.
constexpr TActionListOptionTypes kCase = ActionListOption(alOptTypeCase);
constexpr TActionListOptionTypes kRegex = ActionListOption(alOptTypeRegex);
constexpr TActionListOptionTypes kWhole = ActionListOption(alOptTypeWholeMatch);
constexpr TActionListOptionTypes kAll1 = ActionListOption(alOptTypeScopeAll1);
constexpr TActionListOptionTypes kAll2 = ActionListOption(alOptTypeScopeAll2);

// One row of the table. Mode is the number that RunActionList casts to TMorphexTextMode, 1 to 4
// here, and Options is a mask joined with |, 0 for a kind that has none.
struct TKindDefinition {
  const char* Name;
  int32_t Mode;
  TActionListScopeType Scope;
  TActionListParamType Param1, Param2;
  TActionListOptionTypes Options;
};

constexpr TActionListParamType kNone = alParamTypeNone;
constexpr TActionListParamType kLine = alParamTypeTextSingleLine;
constexpr TActionListParamType kMulti = alParamTypeTextMultiLine;
constexpr TActionListParamType kInt = alParamTypeInt;

// Kinds 1 to 26 in definition order.
constexpr TKindDefinition kKinds[] = {
    {"REPLACE", 1, alScopeTypeAll, kMulti, kMulti, kCase | kRegex},
    {"DELETE", 1, alScopeTypeAll, kMulti, kNone, kCase | kRegex},
    {"TRIM", 1, alScopeTypeAll, kNone, kNone, 0},
    {"PREPEND", 1, alScopeTypeAll, kMulti, kNone, 0},
    {"APPEND", 1, alScopeTypeAll, kMulti, kNone, 0},
    {"INSERT", 1, alScopeTypeAll, kMulti, kInt, 0},
    {"REPLACE_LINES", 2, alScopeTypeIntArr, kLine, kNone, kAll1},
    {"REPLACE_IN_LINES", 2, alScopeTypeIntArr, kLine, kLine, kCase | kRegex | kAll1},
    {"DELETE_LINES", 2, alScopeTypeIntArr, kNone, kNone, kAll1},
    {"DELETE_IN_LINES", 2, alScopeTypeIntArr, kLine, kNone, kCase | kRegex | kAll1},
    {"TRIM_LINES", 2, alScopeTypeIntArr, kNone, kNone, kAll1},
    {"PREPEND_TO_LINES", 2, alScopeTypeIntArr, kLine, kNone, kAll1},
    {"APPEND_TO_LINES", 2, alScopeTypeIntArr, kLine, kNone, kAll1},
    {"INSERT_IN_LINES", 2, alScopeTypeIntArr, kLine, kInt, kAll1},
    {"SWAP_LINES", 2, alScopeTypeDoubleIntArr, kNone, kNone, 0},
    {"REPLACE_IN_CSV", 3, alScopeTypeDoubleIntArr, kLine, kLine, kCase | kRegex | kWhole | kAll1 | kAll2},
    {"DELETE_COLUMNS", 3, alScopeTypeIntArr, kNone, kNone, kAll1},
    {"DELETE_IN_CSV", 3, alScopeTypeDoubleIntArr, kLine, kNone, kCase | kRegex | kWhole | kAll1 | kAll2},
    {"TRIM_IN_CSV", 3, alScopeTypeDoubleIntArr, kNone, kNone, kAll1 | kAll2},
    {"PREPEND_IN_CSV", 3, alScopeTypeDoubleIntArr, kLine, kNone, kAll1 | kAll2},
    {"APPEND_IN_CSV", 3, alScopeTypeDoubleIntArr, kLine, kNone, kAll1 | kAll2},
    {"INSERT_IN_CSV", 3, alScopeTypeDoubleIntArr, kLine, kInt, kAll1 | kAll2},
    {"REPLACE_IN_XML_INNERTEXTS", 4, alScopeTypeString, kLine, kLine, kCase | kRegex | kWhole | kAll1},
    {"REPLACE_IN_XML_TAGNAMES", 4, alScopeTypeString, kLine, kLine, kCase | kRegex | kWhole | kAll1},
    {"DELETE_IN_XML_INNERTEXTS", 4, alScopeTypeString, kLine, kNone, kCase | kRegex | kWhole | kAll1},
    {"DELETE_IN_XML_TAGNAMES", 4, alScopeTypeString, kLine, kNone, kCase | kRegex | kWhole | kAll1},
};

}  // namespace

TMorphexActionList::TMorphexActionList() {
  // Counting starts at 1 because 0 is the empty definition. REPLACE_IN_CSV is the sixteenth row,
  // so it gets 16 and is handled by case 16 in RunAction; a row inserted in the middle would shift
  // the numbers after it.
  int32_t index = 1;
  for (const TKindDefinition& k : kKinds)
    AddActionDefinition(index++, k.Name, k.Mode, k.Scope, k.Param1, k.Param2, k.Options);
}

TMorphexActionList::~TMorphexActionList() = default;

namespace {

bool Has(const TActionListActionRecord& A, TActionListOptionType AType) { return HasActionListOption(A.Options, AType); }

const TIntArray& ScopeList(const TActionListActionRecord& A, size_t AIndex) {
  // A static empty list lets the function return a reference even when the action carries no list
  // at AIndex, and that reference stays valid after the call.
  static const TIntArray kEmpty;
  return AIndex < A.ScopeLists.size() ? A.ScopeLists[AIndex] : kEmpty;
}

bool ScopeAll(const TActionListActionRecord& A, size_t AIndex) {
  // A switch the action does not carry counts as off, so a short or empty ScopeAll never selects
  // everything.
  return AIndex < A.ScopeAll.size() && A.ScopeAll[AIndex];
}

}  // namespace

void TMorphexObj::RunActionListStep(const TMorphexActionList& AList) {
  if (!Stopped() && AList.Active && AList.Count() > 0) RunActionList(AList);
}

void TMorphexObj::RunActionList(const TMorphexActionList& AList) {
  // The count is read once, so the list must not shrink while its actions run.
  const size_t count = AList.Items.size();
  for (size_t i = 0; i < count; ++i) {
    // A stopped search ends the run: nothing more is changed, and the file
    // is not written.
    if (Stopped()) return;
    const TActionListActionRecord& action = AList.Items[i];
    // An action outside the four modes (the empty definition 0) is skipped:
    // it would leave the engine in no defined representation.
    if (action.Mode < tmPlainText || action.Mode > tmXML) continue;
    // When the representation cannot be entered, for example because the table is too large, the
    // action is passed over and StepDone is not called for it.
    if (!SetMode(static_cast<TMorphexTextMode>(action.Mode))) continue;
    RunAction(action);
    StepDone();
  }
}

void TMorphexObj::ReplaceWholeOrAll(std::string& AText, const std::string& AFind, const std::string& AReplacement,
                                    bool ACaseSensitive, bool ARegEx, bool AWhole) {
  if (AWhole) {
    int32_t error = 0;
    const bool match = SearchMatches(AText, AFind, ACaseSensitive, ARegEx, true, &error);
    // The error is looked at before the match, so a search that ended with an error never
    // overwrites the text.
    if (!NoteStop(error) && match) AText = AReplacement;
    return;
  }
  // A pattern runs with its default modifiers: the case option is not read.
  if (!AFind.empty()) ReplaceIn(AText, AFind, AReplacement, ACaseSensitive || ARegEx, ARegEx, true);
}

void TMorphexObj::RunAction(const TActionListActionRecord& A) {
  const std::string& p1 = A.Param1;
  const bool cs = Has(A, alOptTypeCase), rx = Has(A, alOptTypeRegex), whole = Has(A, alOptTypeWholeMatch);
  // What the two lists mean depends on the kind: line indexes in list0 for kinds 7 to 14, the two
  // sides of the swap for kind 15, and columns in list0 with lines in list1 for the table kinds
  // that take both.
  const TIntArray& list0 = ScopeList(A, 0);
  const TIntArray& list1 = ScopeList(A, 1);
  const bool all0 = ScopeAll(A, 0), all1 = ScopeAll(A, 1);
  const int32_t kind = A.DefinitionIndex;

  if (kind >= 1 && kind <= 6) {
    switch (kind) {
      case 1: ReplaceWholeOrAll(CurrentText, p1, A.Param2, cs, rx, whole); break;
      case 2: ReplaceWholeOrAll(CurrentText, p1, std::string(), cs, rx, whole); break;
      case 3: CurrentText = TrimSides(CurrentText, true, true); break;
      case 4: CurrentText.insert(0, p1); break;
      case 5: CurrentText += p1; break;
      case 6: if (!p1.empty()) InsertAtChar(CurrentText, p1, A.Param2Int); break;
    }
    return;
  }

  if (kind >= 7 && kind <= 14) {
    // Nothing selected means nothing to do; an empty list is not read as "every line".
    if (list0.empty() && !all0) return;
    // Deleting is kept out of the per-line change below, because removing a line inside that loop
    // would shift the indexes still to come.
    if (kind == 9) {
      DeleteLinesAt(list0, all0);
      return;
    }
    const auto change = [&](std::string& ALine) {
      switch (kind) {
        case 7: ALine = p1; break;
        case 8: if (!p1.empty()) ReplaceIn(ALine, p1, A.Param2, cs, rx, true); break;
        case 10: if (!p1.empty()) ReplaceIn(ALine, p1, std::string(), cs, rx, true); break;
        case 11: ALine = TrimSides(ALine, true, true); break;
        case 12: ALine.insert(0, p1); break;
        case 13: ALine += p1; break;
        case 14: if (!p1.empty()) InsertAtChar(ALine, p1, A.Param2Int); break;
      }
    };
    if (all0) {
      for (std::string& line : Lines) {
        // Checked before each line, since a replacement may stop the engine; lines already changed
        // keep their change.
        if (Stopped()) return;
        change(line);
      }
    } else {
      for (int32_t i : list0) {
        if (Stopped()) return;
        // Indexes count from 0, and those outside the text are ignored: with three lines, the list
        // 0, 2, 7 changes the first and the third. The sign is tested before the cast, which would
        // turn -1 into a huge number.
        if (i >= 0 && static_cast<size_t>(i) < Lines.size()) change(Lines[static_cast<size_t>(i)]);
      }
    }
    return;
  }

  // Only the search cases fill this in. For the others it stays 0, and the single NoteStop at the
  // end then has nothing to record.
  int32_t error = 0;
  switch (kind) {
    case 15:
      if (!list0.empty() && !list1.empty()) SwapLines(Lines, list0, list1);
      break;
    case 16:
    case 18:
      if (!p1.empty())
        DocCSV.ReplaceInSelection(p1, kind == 16 ? A.Param2 : std::string(), cs, rx, whole, list0, list1, all0, all1,
                                  &error);
      break;
    case 17:
      if (all0)
        DocCSV.Clear();
      else if (!list0.empty())
        DocCSV.DeleteColumns(list0);
      break;
    case 19:
      if (all0 && all1) {
        DocCSV.TrimAllFields();
      } else {
        DocCSV.TrimLeftFields(all0, all1, list0, list1);
        DocCSV.TrimRightFields(all0, all1, list0, list1);
      }
      break;
    case 20:
    case 21:
    case 22: {
      // Both columns and lines need a list or their switch. This matters below, where an empty
      // column list passed to the table stands for all columns.
      if (p1.empty() || (list0.empty() && !all0) || (list1.empty() && !all1)) break;
      if (kind == 22) {
        DocCSV.InsertInFields(p1, A.Param2Int, all0, list0, all1, list1);
        break;
      }
      const bool prepend = kind == 20;
      if (all0 && all1)
        prepend ? DocCSV.PrependToAllFields(p1) : DocCSV.AppendToAllFields(p1);
      else if (all1)
        prepend ? DocCSV.PrependToColumns(p1, list0) : DocCSV.AppendToColumns(p1, list0);
      else if (all0)
        prepend ? DocCSV.PrependToFields(p1, {}, list1) : DocCSV.AppendToFields(p1, {}, list1);
      else
        prepend ? DocCSV.PrependToFields(p1, list0, list1) : DocCSV.AppendToFields(p1, list0, list1);
      break;
    }
    case 23:
    case 24:
    case 25:
    case 26: {
      // A tree without an element holds nothing to change.
      if (p1.empty() || FXMLEmpty) break;
      // The delete kinds 25 and 26 are replacements by nothing, so they share the calls of 23 and
      // 24.
      const std::string replacement = (kind == 23 || kind == 24) ? A.Param2 : std::string();
      const bool inner = kind == 23 || kind == 25;
      if (all0)
        inner ? DocDOM.ReplaceInInnerText(p1, replacement, cs, rx, whole, &error)
              : DocDOM.ReplaceInTagNames(p1, replacement, cs, rx, whole, &error);
      else
        inner ? DocDOM.ReplaceInInnerTextBySelector(A.Scope, p1, replacement, cs, rx, whole, &error)
              : DocDOM.ReplaceInTagNamesBySelector(A.Scope, p1, replacement, cs, rx, whole, &error);
      break;
    }
    default:
      break;
  }
  NoteStop(error);
}

void TMorphexObj::DeleteLinesAt(const TIntArray& AList, bool AAll) {
  if (AAll) {
    Lines.clear();
    return;
  }
  // One compacting pass; the list is sorted and unique.
  size_t next = 0, write = 0;
  // With lines a, b, c, d and the list 1, 3: a stays, b is skipped, c moves to index 1, d is
  // skipped, and the resize to 2 leaves a, c.
  for (size_t read = 0; read < Lines.size(); ++read) {
    while (next < AList.size() && AList[next] < static_cast<int64_t>(read)) ++next;
    if (next < AList.size() && AList[next] == static_cast<int64_t>(read)) continue;
    // The test avoids moving a string onto itself, which could lose its content.
    if (write != read) Lines[write] = std::move(Lines[read]);
    ++write;
  }
  Lines.resize(write);
}
