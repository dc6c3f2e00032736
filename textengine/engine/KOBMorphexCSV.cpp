// The table of the engine: entering and leaving the CSV representation, and
// the CSV families, which change chosen fields of the table.
#include "foundation/containers/KOBTypes.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

// The table's own line separator: the text's read line break when the
// reader takes it, so that an LF file stays LF; else CR LF.
std::string TableLineBreak(const std::string& AReadBreak) {
  if (AReadBreak == "\r\n" || AReadBreak == "\n" || AReadBreak == "\r") return AReadBreak;
  return "\r\n";
}

}  // namespace

// Builds the table from CurrentText. On failure it returns false with the text and TextMode
// untouched, so the caller still has a defined representation.
bool TMorphexObj::EnterCSV() {
  DocCSV.Clear();
  // Separator, quote character and the shortened-data switch are set before loading, because the
  // parser needs them. They are set anew on each entry, since LeaveCSV may have left the write
  // settings in the table.
  DocCSV.SetSeparatorFields(CSVSeparatorFieldsRead);
  DocCSV.SetQuoteChar(CSVQuoteCharRead);
  DocCSV.ShortenedDataSetRead = CSVShortenedDataSetRead;
  DocCSV.SeparatorLines = TableLineBreak(GetReadLineBreakString());
  if (!DocCSV.LoadFromText(CurrentText)) {
    // Too large a table: the text stays as it is and the file fails.
    DocCSV.Clear();
    NoteStop(kMorphexErrTableTooLarge);
    return false;
  }
  // The table holds the text now; a large text is not kept twice.
  std::string().swap(CurrentText);
  // Set only once the table is loaded, so a failed load never leaves the mode pointing at an empty
  // table.
  TextMode = tmCSV;
  return true;
}

// Turns the table back into CurrentText and empties it. TextMode is not changed here; that is left
// to the caller.
void TMorphexObj::LeaveCSV() {
  // The table has one separator and one quote character for both directions, so they are exchanged
  // just before writing. A file read with semicolons and written with commas is converted by this
  // step alone, without any field being edited.
  if (CSVWriteWithReadSettings) {
    DocCSV.SetSeparatorFields(CSVSeparatorFieldsRead);
    DocCSV.SetQuoteChar(CSVQuoteCharRead);
    DocCSV.ShortenedDataSetWrite = CSVShortenedDataSetRead;
  } else {
    DocCSV.SetSeparatorFields(CSVSeparatorFieldsWrite);
    DocCSV.SetQuoteChar(CSVQuoteCharWrite);
    DocCSV.ShortenedDataSetWrite = CSVShortenedDataSetWrite;
  }
  DocCSV.QuoteAllFields = !CSVQuoteOnlyIfNecessary;
  // The text must be taken before the table is cleared, as the table is then the only holder of
  // the content.
  CurrentText = DocCSV.GetText();
  DocCSV.Clear();
}

bool TMorphexObj::Usable(bool AColumnsAll, const TMorphexNumberList& AColumns, bool ALinesAll,
                         const TMorphexNumberList& ALines) {
  return (AColumnsAll || !AColumns.List().empty()) && (ALinesAll || !ALines.List().empty());
}

void TMorphexObj::RunCSVSteps() {
  using TStep = void (TMorphexObj::*)();
  // Pairs a settings switch with the step it turns on, as pointers to members, so the order of the
  // array is the order of the run. Deleting and reordering columns stand last, so the steps before
  // them address the columns as they were read, while the reordering counts the columns left after
  // the deletion.
  struct TSwitchedStep {
    bool TMorphexObj::*Switch;
    TStep Step;
  };
  static constexpr TSwitchedStep kCSV[] = {
      {&TMorphexObj::ActionCSVReplaceFields, &TMorphexObj::DoCSVReplaceFields},
      {&TMorphexObj::ActionCSVReplaceInFields, &TMorphexObj::DoCSVReplaceInFields},
      {&TMorphexObj::ActionCSVDeleteText, &TMorphexObj::DoCSVDeleteText},
      {&TMorphexObj::ActionCSVTrim, &TMorphexObj::DoCSVTrim},
      {&TMorphexObj::ActionCSVWriting, &TMorphexObj::DoCSVWriting},
      {&TMorphexObj::ActionCSVCalculations, &TMorphexObj::DoCSVCalculations},
      {&TMorphexObj::ActionCSVInsert, &TMorphexObj::DoCSVInsert},
      {&TMorphexObj::ActionCSVPrepend, &TMorphexObj::DoCSVPrepend},
      {&TMorphexObj::ActionCSVAppend, &TMorphexObj::DoCSVAppend},
      {&TMorphexObj::ActionCSVDeleteColumns, &TMorphexObj::DoCSVDeleteColumns},
      {&TMorphexObj::ActionCSVChangeColumnOrder, &TMorphexObj::DoCSVChangeColumnOrder},
  };
  for (const TSwitchedStep& s : kCSV) {
    // Asked before each step, so a step that stops the engine keeps the later ones from running.
    if (Stopped()) return;
    if (this->*s.Switch) (this->*s.Step)();
  }
  // The action list comes after the switched steps and therefore sees columns already deleted or
  // reordered.
  RunActionListStep(ActionListCSV);
  // Read with the read settings, written with the write settings, even when
  // no family ran.
  if (!Stopped() && !CSVWriteWithReadSettings) SetMode(tmCSV);
}

void TMorphexObj::DoCSVReplaceFields() {
  // The table is entered before the three replacements test their settings, so it is built even if
  // none of them turns out to be usable.
  if (!SetMode(tmCSV)) return;
  // Fields with content are replaced before the empty ones are filled. With x for filled and y for
  // empty fields, "a" becomes x and "" becomes y; the other way round, the new y would count as
  // filled and end as x.
  if (CSVReplaceFieldsNotEmptyOn && !CSVReplaceFieldsNotEmptyText.empty() &&
      Usable(CSVReplaceFieldsNotEmptyColumnsAll, CSVReplaceFieldsNotEmptyColumns, CSVReplaceFieldsNotEmptyLinesAll,
             CSVReplaceFieldsNotEmptyLines))
    DocCSV.SetNonEmptyFields(CSVReplaceFieldsNotEmptyText, CSVReplaceFieldsNotEmptyColumnsAll,
                             CSVReplaceFieldsNotEmptyColumns.List(), CSVReplaceFieldsNotEmptyLines.List(),
                             CSVReplaceFieldsNotEmptyLinesAll, CSVReplaceFieldsNotEmptyAlsoIfWhitespaceOnly);
  if (CSVReplaceFieldsEmptyOn && !CSVReplaceFieldsEmptyText.empty() &&
      Usable(CSVReplaceFieldsEmptyColumnsAll, CSVReplaceFieldsEmptyColumns, CSVReplaceFieldsEmptyLinesAll,
             CSVReplaceFieldsEmptyLines))
    DocCSV.SetEmptyFields(CSVReplaceFieldsEmptyText, CSVReplaceFieldsEmptyColumnsAll,
                          CSVReplaceFieldsEmptyColumns.List(), CSVReplaceFieldsEmptyLines.List(),
                          CSVReplaceFieldsEmptyLinesAll, CSVReplaceFieldsEmptyAlsoIfWhitespaceOnly);
  // Runs last and does not ask for a field's content, so where selections overlap its text wins
  // over the two replacements above.
  if (CSVReplaceFieldsOn && !CSVReplaceFieldsText.empty() &&
      Usable(CSVReplaceFieldsColumnsAll, CSVReplaceFieldsColumns, CSVReplaceFieldsLinesAll, CSVReplaceFieldsLines))
    DocCSV.SetFields(CSVReplaceFieldsText, CSVReplaceFieldsColumnsAll, CSVReplaceFieldsColumns.List(),
                     CSVReplaceFieldsLines.List(), CSVReplaceFieldsLinesAll);
}

namespace {

// Replace in fields and delete text share their choice of operation.
struct TFieldReplace {
  // The strings and lists are references, not copies, so a record may be used only while the
  // settings behind it live. The callers build it inside the call itself.
  const std::string& Search;
  const std::string& Replacement;
  bool CaseSensitive, RegEx, MatchAll;
  bool ColumnsAll;
  const TIntArray& Columns;
  bool LinesAll;
  const TIntArray& Lines;
};

int32_t RunFieldReplace(TDocCSV& ADoc, const TFieldReplace& A) {
  int32_t error = 0;
  // Picks the table operation that fits the selection. With all columns but listed lines, an empty
  // column list stands for all columns, so callers must first rule out an empty list whose switch
  // is off, as Usable does.
  if (A.ColumnsAll && A.LinesAll)
    ADoc.ReplaceInAllColumns(A.Search, A.Replacement, A.CaseSensitive, A.RegEx, A.MatchAll, &error);
  else if (A.LinesAll)
    ADoc.ReplaceInColumns(A.Search, A.Replacement, A.CaseSensitive, A.RegEx, A.MatchAll, A.Columns, &error);
  else if (A.ColumnsAll)
    ADoc.ReplaceInFields(A.Search, A.Replacement, A.CaseSensitive, A.RegEx, A.MatchAll, {}, A.Lines, &error);
  else
    ADoc.ReplaceInFields(A.Search, A.Replacement, A.CaseSensitive, A.RegEx, A.MatchAll, A.Columns, A.Lines, &error);
  return error;
}

}  // namespace

void TMorphexObj::DoCSVReplaceInFields() {
  // The cheap tests come first and SetMode last, so the text is not parsed into a table when there
  // is nothing to search for or no field selected.
  if (CSVReplaceInFieldsSearchFor.empty() ||
      !Usable(CSVReplaceInFieldsColumnsAll, CSVReplaceInFieldsColumns, CSVReplaceInFieldsLinesAll,
              CSVReplaceInFieldsLines) ||
      !SetMode(tmCSV))
    return;
  NoteStop(RunFieldReplace(DocCSV, {CSVReplaceInFieldsSearchFor, CSVReplaceInFieldsReplaceWith,
                                    CSVReplaceInFieldsCaseSensitive, CSVReplaceInFieldsRegEx,
                                    CSVReplaceInFieldsMatchAll, CSVReplaceInFieldsColumnsAll,
                                    CSVReplaceInFieldsColumns.List(), CSVReplaceInFieldsLinesAll,
                                    CSVReplaceInFieldsLines.List()}));
}

void TMorphexObj::DoCSVDeleteText() {
  if (CSVDeleteText.empty() ||
      !Usable(CSVDeleteTextColumnsAll, CSVDeleteTextColumns, CSVDeleteTextLinesAll, CSVDeleteTextLines) ||
      !SetMode(tmCSV))
    return;
  // Static because the record keeps a reference to the replacement; being empty, it removes what
  // is found.
  static const std::string kNothing;
  NoteStop(RunFieldReplace(DocCSV, {CSVDeleteText, kNothing, CSVDeleteTextCaseSensitive, CSVDeleteTextRegEx,
                                    CSVDeleteTextMatchAll, CSVDeleteTextColumnsAll, CSVDeleteTextColumns.List(),
                                    CSVDeleteTextLinesAll, CSVDeleteTextLines.List()}));
}

void TMorphexObj::DoCSVTrim() {
  if (!CSVTrimLeft && !CSVTrimRight) return;
  // These two tests only decide whether entering the table is worthwhile, and they look at both
  // sides together. Which fields are trimmed is settled by the switches and lists handed to the
  // table below.
  const bool anySwitch =
      CSVTrimLeftColumnsAll || CSVTrimLeftLinesAll || CSVTrimRightColumnsAll || CSVTrimRightLinesAll;
  const bool anyList = !CSVTrimLeftColumns.Text().empty() || !CSVTrimLeftLines.Text().empty() ||
                       !CSVTrimRightColumns.Text().empty() || !CSVTrimRightLines.Text().empty();
  if ((!anySwitch && !anyList) || !SetMode(tmCSV)) return;
  // When both sides cover the whole table, one call does the work of two.
  if (CSVTrimLeft && CSVTrimRight && CSVTrimLeftColumnsAll && CSVTrimLeftLinesAll && CSVTrimRightColumnsAll &&
      CSVTrimRightLinesAll) {
    DocCSV.TrimAllFields();
    return;
  }
  // Left and right keep selections of their own, so one side may cover all fields while the other
  // covers a few columns.
  if (CSVTrimLeft) {
    if (CSVTrimLeftColumnsAll && CSVTrimLeftLinesAll)
      DocCSV.TrimLeftAllFields();
    else
      DocCSV.TrimLeftFields(CSVTrimLeftColumnsAll, CSVTrimLeftLinesAll, CSVTrimLeftColumns.List(),
                            CSVTrimLeftLines.List());
  }
  if (CSVTrimRight) {
    if (CSVTrimRightColumnsAll && CSVTrimRightLinesAll)
      DocCSV.TrimRightAllFields();
    else
      DocCSV.TrimRightFields(CSVTrimRightColumnsAll, CSVTrimRightLinesAll, CSVTrimRightColumns.List(),
                             CSVTrimRightLines.List());
  }
}

void TMorphexObj::DoCSVWriting() {
  // One row per way of writing, built from the current settings on each call; the lists are held
  // by reference, which is enough as the rows do not outlive the call.
  struct TMode {
    bool On;
    int32_t Mode;
    bool ColumnsAll;
    const TMorphexNumberList& Columns;
    bool LinesAll;
    const TMorphexNumberList& Lines;
  };
  const TMode modes[] = {
      {CSVWritingUpperCase, wtUppercase, CSVWritingUpperCaseColumnsAll, CSVWritingUpperCaseColumns,
       CSVWritingUpperCaseLinesAll, CSVWritingUpperCaseLines},
      {CSVWritingLowerCase, wtLowercase, CSVWritingLowerCaseColumnsAll, CSVWritingLowerCaseColumns,
       CSVWritingLowerCaseLinesAll, CSVWritingLowerCaseLines},
      {CSVWritingUpperCaseWords, wtUppercaseWords, CSVWritingUpperCaseWordsColumnsAll,
       CSVWritingUpperCaseWordsColumns, CSVWritingUpperCaseWordsLinesAll, CSVWritingUpperCaseWordsLines},
      {CSVWritingUpperCaseFirst, wtUppercaseFirstLetter, CSVWritingUpperCaseFirstColumnsAll,
       CSVWritingUpperCaseFirstColumns, CSVWritingUpperCaseFirstLinesAll, CSVWritingUpperCaseFirstLines},
  };
  // Collected separately, so they may come from different rows: upper case on without a selection
  // and lower case off with one still enters the table. The loop below asks for both in the same
  // row and then changes nothing.
  bool anyOn = false, anyUsable = false;
  for (const TMode& m : modes) {
    anyOn = anyOn || m.On;
    anyUsable = anyUsable || Usable(m.ColumnsAll, m.Columns, m.LinesAll, m.Lines);
  }
  if (!anyOn || !anyUsable || !SetMode(tmCSV)) return;
  // Several ways may be on at once and run in array order, each on the result of the one before.
  // Upper case followed by lower case on the same field leaves it in lower case.
  for (const TMode& m : modes)
    if (m.On && Usable(m.ColumnsAll, m.Columns, m.LinesAll, m.Lines))
      DocCSV.ChangeCaseInFields(m.Mode, m.ColumnsAll, m.Columns.List(), m.LinesAll, m.Lines.List());
}

void TMorphexObj::DoCSVCalculations() {
  // A columns list is needed even with the all-columns switch.
  if (CSVCalculateColumns.List().empty() || !SetMode(tmCSV)) return;
  // An operator outside 1 to 4 leaves the values alone, though the table has already been entered
  // by then.
  if (CSVCalculateOperator < 1 || CSVCalculateOperator > 4) return;
  // The operators 1 to 4 (add, subtract, multiply, divide) are the table's
  // operations 0 to 3.
  DocCSV.CalculateInFields(CSVCalculateOperator - 1, CSVCalculateColumnsAll, CSVCalculateValue,
                           CSVCalculateColumns.List(), CSVCalculateLinesAll, CSVCalculateLines.List());
}

void TMorphexObj::DoCSVInsert() {
  // No choice of operation is needed after this test, unlike for prepend and append, because
  // InsertInFields takes both switches along with the lists.
  if (CSVInsertText.empty() || !Usable(CSVInsertColumnsAll, CSVInsertColumns, CSVInsertLinesAll, CSVInsertLines) ||
      !SetMode(tmCSV))
    return;
  DocCSV.InsertInFields(CSVInsertText, CSVInsertPosition, CSVInsertColumnsAll, CSVInsertColumns.List(),
                        CSVInsertLinesAll, CSVInsertLines.List());
}

void TMorphexObj::DoCSVPrepend() {
  if (CSVPrependText.empty() ||
      !Usable(CSVPrependColumnsAll, CSVPrependColumns, CSVPrependLinesAll, CSVPrependLines) || !SetMode(tmCSV))
    return;
  // Only the last two branches go through PrependToFields, and an empty column list there means
  // all columns. The Usable test above keeps an unselected list from being taken for that.
  if (CSVPrependColumnsAll && CSVPrependLinesAll)
    DocCSV.PrependToAllFields(CSVPrependText);
  else if (CSVPrependLinesAll)
    DocCSV.PrependToColumns(CSVPrependText, CSVPrependColumns.List());
  else if (CSVPrependColumnsAll)
    DocCSV.PrependToFields(CSVPrependText, {}, CSVPrependLines.List());
  else
    DocCSV.PrependToFields(CSVPrependText, CSVPrependColumns.List(), CSVPrependLines.List());
}

void TMorphexObj::DoCSVAppend() {
  if (CSVAppendText.empty() || !Usable(CSVAppendColumnsAll, CSVAppendColumns, CSVAppendLinesAll, CSVAppendLines) ||
      !SetMode(tmCSV))
    return;
  // The same four-way choice as in DoCSVPrepend; a change to how a selection is passed on has to
  // be made in both.
  if (CSVAppendColumnsAll && CSVAppendLinesAll)
    DocCSV.AppendToAllFields(CSVAppendText);
  else if (CSVAppendLinesAll)
    DocCSV.AppendToColumns(CSVAppendText, CSVAppendColumns.List());
  else if (CSVAppendColumnsAll)
    DocCSV.AppendToFields(CSVAppendText, {}, CSVAppendLines.List());
  else
    DocCSV.AppendToFields(CSVAppendText, CSVAppendColumns.List(), CSVAppendLines.List());
}

void TMorphexObj::DoCSVDeleteColumns() {
  // There is no switch for all columns here, so an empty list deletes nothing, whereas action kind
  // 17 can clear the table.
  if (CSVDeleteColumns.List().empty() || !SetMode(tmCSV)) return;
  DocCSV.DeleteColumns(CSVDeleteColumns.List());
}

void TMorphexObj::DoCSVChangeColumnOrder() {
  // An empty order leaves the table as it is even when columns not listed are to be deleted;
  // otherwise that switch would apply to every column.
  if (CSVChangeColumnOrderNewOrder.List().empty() || !SetMode(tmCSV)) return;
  DocCSV.ReorderColumns(CSVChangeColumnOrderDeleteColumnsNotListed, CSVChangeColumnOrderNewOrder.List());
}
