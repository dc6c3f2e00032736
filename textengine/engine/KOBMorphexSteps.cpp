// The transformation run of the engine: which steps run around the
// line-break step, the record of a stopped search, and the helpers the
// families share.
#include "foundation/basic/WorkStopCheck.h"
#include "foundation/regex/KOBRegExprFuncs.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

// An active list without entries counts as off, so by itself it does not make AnyTransformationOn
// report work to do.
bool HasActions(const TMorphexActionList& AList) { return AList.Active && AList.Count() > 0; }

}  // namespace

// RunStepsBeforeLineBreaks asks this to decide whether a repeated run must go back to LoadedText.
// The switch of a new step belongs in one of the groups below; without it, a restart with just
// that step on could work on a text the step has already half changed.
bool TMorphexObj::AnyTransformationOn() const {
  // ActionTextDynamicInsertions is stored only; no step reads it.
  const bool text = ActionTextReplace || ActionTextDelete || ActionTextWriting || ActionTextRewrite || ActionTextTrim ||
                    ActionTextPrepend || ActionTextAppend || ActionTextInsert || ActionTextCounter ||
                    ActionTextTransliteration;
  const bool lines = ActionLinesReplaceLines || ActionLinesReplaceInLines || ActionLinesDeleteLines ||
                     ActionLinesDeleteInLines || ActionLinesSwap || ActionLinesSort || ActionLinesTrim ||
                     ActionLinesPrepend || ActionLinesAppend || ActionLinesInsert || ActionLinesLineBreaks ||
                     ActionLinesLineNumbers;
  const bool csv = ActionCSVReplaceFields || ActionCSVReplaceInFields || ActionCSVDeleteColumns || ActionCSVDeleteText ||
                   ActionCSVTrim || ActionCSVPrepend || ActionCSVAppend || ActionCSVInsert || ActionCSVWriting ||
                   ActionCSVCalculations || ActionCSVChangeColumnOrder;
  const bool xml = ActionXMLReplaceInInnerTexts || ActionXMLReplaceInTagNames || ActionXMLReplaceInAttributeNames ||
                   ActionXMLReplaceInAttributeValues || ActionXMLDeleteText || ActionXMLDeleteElements ||
                   ActionXMLDeleteAttributes || ActionXMLTrim || ActionXMLPrepend || ActionXMLAppend ||
                   ActionXMLInsert || ActionXMLWriting;
  // Writing the table with the write settings rewrites a CSV text on its own.
  const bool lists = HasActions(ActionListText) || HasActions(ActionListLines) || HasActions(ActionListCSV) ||
                     HasActions(ActionListXML) || HasActions(ActionListGeneral);
  return text || lines || csv || xml || lists || PlaceholdersActive || !CSVWriteWithReadSettings;
}

// True for any error code, but the first one is kept: after 5 and then 7, FStopError is still 5
// and both calls returned true. Callers use the result to throw away an unfinished search result.
bool TMorphexObj::NoteStop(int32_t AError) {
  if (AError == 0) return false;
  if (FStopError == 0) FStopError = AError;
  return true;
}

// The order of the steps is fixed: placeholders, text, lines, CSV, XML, the general list and last
// the transliteration. The switches decide what runs, not when, and each step works on what the
// earlier ones left.
void TMorphexObj::RunStepsBeforeLineBreaks() {
  if (FStepsStarted && (AnyTransformationOn() || FStepsCut)) {
    // Started before and left unfinished (out of memory in a step, or
    // stopped): the steps begin again from the text as loaded.
    CurrentText = LoadedText;
    // Lines, table and tree belong to the broken-off run. They go together with the mode, since
    // the text just restored is the valid representation from here on.
    Lines.clear();
    DropLineViews();
    DocCSV.Clear();
    DocDOM.Clear();
    // LeaveXML, which otherwise resets this flag, is not called on this path.
    FXMLEmpty = false;
    TextMode = tmPlainText;
  }
  // Set before the first step, so that a step left by an exception still finds it set at the next
  // call.
  FStepsStarted = true;
  FStepsCut = false;
  // NoteStop keeps the first code it gets, so an old code left here would hide that of the new
  // run.
  FStopError = 0;

  using TStep = void (TMorphexObj::*)();
  // Pairs a switch with its method, so that the order of the rows in a table is the order of the
  // run.
  struct TSwitchedStep {
    bool TMorphexObj::*Switch;
    TStep Step;
  };
  // Done first, so that the steps below can find and change the inserted values. With the switch
  // for afterwards on as well, the later call finds just the tokens that came in or were left
  // since.
  if (PlaceholdersActive && PlaceholdersReplaceBeforeProcessing) ReplacePlaceholders();
  // Insert stands before prepend, so its position counts in the text without the prepended part:
  // inserting A at 1 and prepending B turns "xyz" into "BAxyz". The counter follows all three and
  // so also numbers markers they brought in; the case change comes last and covers everything
  // added.
  static constexpr TSwitchedStep kText[] = {
      {&TMorphexObj::ActionTextReplace, &TMorphexObj::DoTextReplace},
      {&TMorphexObj::ActionTextDelete, &TMorphexObj::DoTextDelete},
      {&TMorphexObj::ActionTextTrim, &TMorphexObj::DoTextTrim},
      {&TMorphexObj::ActionTextInsert, &TMorphexObj::DoTextInsert},
      {&TMorphexObj::ActionTextPrepend, &TMorphexObj::DoTextPrepend},
      {&TMorphexObj::ActionTextAppend, &TMorphexObj::DoTextAppend},
      {&TMorphexObj::ActionTextCounter, &TMorphexObj::DoTextCounter},
      {&TMorphexObj::ActionTextRewrite, &TMorphexObj::DoTextRewrite},
      {&TMorphexObj::ActionTextWriting, &TMorphexObj::DoTextWriting},
  };
  for (const TSwitchedStep& s : kText) {
    // Leaves the whole run, not just this table, so no later family starts on a stopped text.
    if (Stopped()) return;
    if (!(this->*s.Switch)) continue;
    (this->*s.Step)();
    StepDone();
  }
  RunActionListStep(ActionListText);
  static constexpr TSwitchedStep kLines[] = {
      {&TMorphexObj::ActionLinesDeleteInLines, &TMorphexObj::DoLinesDeleteInLines},
      {&TMorphexObj::ActionLinesReplaceLines, &TMorphexObj::DoLinesReplaceLines},
      {&TMorphexObj::ActionLinesReplaceInLines, &TMorphexObj::DoLinesReplaceInLines},
      {&TMorphexObj::ActionLinesTrim, &TMorphexObj::DoLinesTrim},
      {&TMorphexObj::ActionLinesInsert, &TMorphexObj::DoLinesInsert},
  };
  for (const TSwitchedStep& s : kLines) {
    if (Stopped()) return;
    if (!(this->*s.Switch)) continue;
    (this->*s.Step)();
    StepDone();
  }
  if (Stopped()) return;
  // One call serves both switches, so the step runs once even when both are on.
  if (ActionLinesPrepend || ActionLinesAppend) {
    DoLinesPrependAppend();
    StepDone();
  }
  // Line numbers come behind deletion and sorting, so they are given in the order the sort left.
  static constexpr TSwitchedStep kSetOfLines[] = {
      {&TMorphexObj::ActionLinesDeleteLines, &TMorphexObj::DoLinesDeleteLines},
      {&TMorphexObj::ActionLinesLineBreaks, &TMorphexObj::DoLinesLineBreaks},
      {&TMorphexObj::ActionLinesSwap, &TMorphexObj::DoLinesSwap},
      {&TMorphexObj::ActionLinesSort, &TMorphexObj::DoLinesSort},
      {&TMorphexObj::ActionLinesLineNumbers, &TMorphexObj::DoLinesLineNumbers},
  };
  for (const TSwitchedStep& s : kSetOfLines) {
    if (Stopped()) return;
    if (!(this->*s.Switch)) continue;
    (this->*s.Step)();
    StepDone();
  }
  RunActionListStep(ActionListLines);
  RunCSVSteps();
  RunXMLSteps();
  RunActionListStep(ActionListXML);
  RunActionListStep(ActionListGeneral);
  // Stands outside the tables and so needs its own stop check. Coming last, it lets the searches
  // of the other steps meet the text before its letters are exchanged.
  if (!Stopped() && ActionTextTransliteration) DoTextTransliteration();
}

// After a stop nothing is replaced, so the running counters NumFVal and NumFAVal do not advance
// for an unfinished text.
void TMorphexObj::RunStepsAfterLineBreaks() {
  if (Stopped()) return;
  if (PlaceholdersActive && PlaceholdersReplaceAfterProcessing) ReplacePlaceholders();
}

void TMorphexObj::ReplaceIn(std::string& AText, const std::string& ASearch, const std::string& AReplacement,
                            bool ACaseSensitive, bool ARegEx, bool AReplaceAll) {
  if (!ARegEx && ACaseSensitive && AReplaceAll) {
    // The same as ReplaceAll, without a second copy of a large text.
    ReplaceAllInPlace(AText, ASearch, AReplacement);
    return;
  }
  int32_t error = 0;
  if (ARegEx) {
    // The text goes to the matcher without a copy; a stopped search leaves
    // it as it was.
    if (!ASearch.empty()) RegExprReplaceInPlace(AText, ASearch, AReplacement, ACaseSensitive, AReplaceAll, &error);
    NoteStop(error);
    return;
  }
  // Reached for plain searches that ignore case or replace the first hit alone; the other kinds
  // have returned above.
  std::string result = SearchAndReplace(AText, ASearch, AReplacement, ACaseSensitive, ARegEx, false, AReplaceAll, &error);
  if (!NoteStop(error)) AText.swap(result);
}

// A stopped search counts as no match, and an empty search text matches no line, so neither can
// choose a line by accident.
bool TMorphexObj::LineMatches(std::string_view ALine, const std::string& ASearch, bool ACaseSensitive, bool ARegEx,
                              bool AWholeLine) {
  if (ASearch.empty()) return false;
  int32_t error = 0;
  const bool match = SearchMatches(ALine, ASearch, ACaseSensitive, ARegEx, AWholeLine, &error);
  return !NoteStop(error) && match;
}

// The choice is the union of list and content. List indices count from 0 and those outside are
// ignored: with 3 lines, -1 and 3 have no effect. After a stop the marks may be incomplete.
void TMorphexObj::ChooseLines(std::vector<char>& AChosen, bool AListOn, const TIntArray& AList, bool AContentOn,
                              const std::string& ASearch, bool ACaseSensitive, bool ARegEx, bool AWholeLine) {
  // The lines as strings or as pieces.
  const bool pieces = InLineViews();
  const size_t n = pieces ? FLinePieces.size() : Lines.size();
  const auto line = [&](size_t i) { return pieces ? PieceText(FLinePieces[i]) : std::string_view(Lines[i]); };
  // Old marks are cleared, so the caller may reuse one vector for several choices.
  AChosen.assign(n, 0);
  if (AListOn)
    for (int32_t i : AList)
      if (i >= 0 && static_cast<size_t>(i) < n) AChosen[static_cast<size_t>(i)] = 1;
  if (AContentOn && !ASearch.empty())
    for (size_t i = 0; i < n && !Stopped(); ++i)
      if (!AChosen[i] && LineMatches(line(i), ASearch, ACaseSensitive, ARegEx, AWholeLine)) AChosen[i] = 1;
}
