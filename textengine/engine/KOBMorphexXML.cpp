// The tree of the engine: entering and leaving the XML representation, and
// the XML and HTML families, which change inner texts, tag names and
// attributes of the tree's nodes.
#include "foundation/containers/KOBTypes.h"
#include "textengine/engine/KOBMorphexObjects.h"

// The mode becomes tmXML in both cases; the result tells whether there is a tree to edit.
// "<a>x</a>" gives true and empties CurrentText, while "hello" gives false and keeps it.
bool TMorphexObj::EnterXML() {
  DocDOM.LoadFromText(CurrentText);
  TextMode = tmXML;
  // Only text nodes hang below elements, so a tree without an element at
  // its top holds none. Such a text (empty, or text without mark-up) is
  // kept as it is, so that leaving the tree gives it back instead of the
  // tree's text, and no family changes it.
  FXMLEmpty = true;
  // The top level is enough: one element there proves that the tree has something to edit, and
  // other kinds of node do not count.
  for (const auto& n : DocDOM.Document->Children)
    if (n->NodeType == dntNode) FXMLEmpty = false;
  if (FXMLEmpty) return false;
  // From here the tree alone holds the content, until LeaveXML writes the string again.
  CurrentText.clear();
  return true;
}

// The text has to be read before the tree is cleared. With FXMLEmpty set, CurrentText was never
// emptied and is already the right result.
void TMorphexObj::LeaveXML() {
  if (!FXMLEmpty) CurrentText = DocDOM.GetText();
  FXMLEmpty = false;
  DocDOM.Clear();
}

// The steps share one tree, so each row sees the names, texts and attributes as the rows above
// left them.
void TMorphexObj::RunXMLSteps() {
  using TStep = void (TMorphexObj::*)();
  struct TSwitchedStep {
    bool TMorphexObj::*Switch;
    TStep Step;
  };
  // The order matters for selectors: once the tag b has been renamed to i by the replacement, a
  // later row must select i to reach these elements. Deletions come before trimming and adding, so
  // nothing is added to elements that are about to go.
  static constexpr TSwitchedStep kXML[] = {
      {&TMorphexObj::ActionXMLReplaceInInnerTexts, &TMorphexObj::DoXMLReplaceInInnerTexts},
      {&TMorphexObj::ActionXMLReplaceInTagNames, &TMorphexObj::DoXMLReplaceInTagNames},
      {&TMorphexObj::ActionXMLReplaceInAttributeNames, &TMorphexObj::DoXMLReplaceInAttributeNames},
      {&TMorphexObj::ActionXMLReplaceInAttributeValues, &TMorphexObj::DoXMLReplaceInAttributeValues},
      {&TMorphexObj::ActionXMLDeleteText, &TMorphexObj::DoXMLDeleteText},
      {&TMorphexObj::ActionXMLDeleteElements, &TMorphexObj::DoXMLDeleteElements},
      {&TMorphexObj::ActionXMLDeleteAttributes, &TMorphexObj::DoXMLDeleteAttributes},
      {&TMorphexObj::ActionXMLTrim, &TMorphexObj::DoXMLTrim},
      {&TMorphexObj::ActionXMLPrepend, &TMorphexObj::DoXMLPrepend},
      {&TMorphexObj::ActionXMLAppend, &TMorphexObj::DoXMLAppend},
      {&TMorphexObj::ActionXMLInsert, &TMorphexObj::DoXMLInsert},
      {&TMorphexObj::ActionXMLWriting, &TMorphexObj::DoXMLWriting},
  };
  for (const TSwitchedStep& s : kXML) {
    // Asked before each row, because a stopped search in one step must keep the following ones
    // from changing the tree.
    if (Stopped()) return;
    if (this->*s.Switch) (this->*s.Step)();
  }
}

namespace {

// One target of a family: chosen for all nodes, by selector, or, for the
// attribute targets (ANames given), by selector and attribute names. With
// ANamesAlone the names choose attributes also without a selector.
void EditTarget(TDocDOM& ADoc, TDOMEditTarget ATarget, const TDOMTextChange& AChange, bool AAll,
                const std::string& ASelector, const std::string* ANames, TConjunction AConjunction, bool ANamesAlone,
                int32_t* AError) {
  // AAll wins over everything else: selector, names and conjunction are not looked at.
  if (AAll) {
    ADoc.Document->Edit(ATarget, AChange, nullptr, nullptr, conjAND, true, AError);
  } else if (!ANames) {
    // An empty selector chooses nothing here. It must not reach Edit as a null pointer, which is
    // how the branch above asks for all nodes.
    if (!ASelector.empty()) ADoc.Document->Edit(ATarget, AChange, &ASelector, nullptr, conjAND, true, AError);
  } else if (!ASelector.empty() || (ANamesAlone && !ANames->empty())) {
    // The selector may be empty at this point, when ANamesAlone is set and names are given; it is
    // handed on together with the names and the conjunction.
    const TStrArray names = ParseNameList(*ANames);
    ADoc.Document->Edit(ATarget, AChange, &ASelector, &names, AConjunction, true, AError);
  }
}

}  // namespace

void TMorphexObj::DoXMLReplaceInInnerTexts() {
  // SetMode stands last, so the text is not parsed into a tree when the search text or the choice
  // of nodes is missing. The other methods of this family keep the same order.
  if (XMLReplaceInInnerTextSearchFor.empty() || (XMLReplaceInInnerTextSelector.empty() && !XMLReplaceInInnerTextAll) ||
      !SetMode(tmXML))
    return;
  int32_t error = 0;
  // Without a name list, EditTarget reads neither the conjunction nor the flag behind it, so
  // conjAND and false are just fillers here.
  EditTarget(DocDOM, dtInnerText,
             TDOMTextChange::Replace(XMLReplaceInInnerTextSearchFor, XMLReplaceInInnerTextReplaceWith,
                                     XMLReplaceInInnerTextCaseSensitive, XMLReplaceInInnerTextRegEx,
                                     XMLReplaceInInnerTextMatchAll),
             XMLReplaceInInnerTextAll, XMLReplaceInInnerTextSelector, nullptr, conjAND, false, &error);
  // Passes a stopped search on to the run, which then ends at its next check; with 0 the call does
  // nothing.
  NoteStop(error);
}

void TMorphexObj::DoXMLReplaceInTagNames() {
  // An empty selector is accepted only together with the switch for all nodes, matching what
  // EditTarget would do with it.
  if (XMLReplaceInTagNamesSearchFor.empty() || (XMLReplaceInTagNamesSelector.empty() && !XMLReplaceInTagNamesAll) ||
      !SetMode(tmXML))
    return;
  int32_t error = 0;
  EditTarget(DocDOM, dtTagNames,
             TDOMTextChange::Replace(XMLReplaceInTagNamesSearchFor, XMLReplaceInTagNamesReplaceWith,
                                     XMLReplaceInTagNamesCaseSensitive, XMLReplaceInTagNamesRegEx,
                                     XMLReplaceInTagNamesMatchAll),
             XMLReplaceInTagNamesAll, XMLReplaceInTagNamesSelector, nullptr, conjAND, false, &error);
  NoteStop(error);
}

void TMorphexObj::DoXMLReplaceInAttributeNames() {
  // Attributes can be chosen in three ways: all, by selector or by names. One of them is enough,
  // but without a search text the step ends at once.
  if (XMLReplaceInAttributeNamesSearchFor.empty() ||
      (XMLReplaceInAttributeNamesSelector.empty() && XMLReplaceInAttributeNamesAttributeNames.empty() &&
       !XMLReplaceInAttributeNamesAll) ||
      !SetMode(tmXML))
    return;
  int32_t error = 0;
  // The true near the end lets names work without a selector. It has to agree with the guard
  // above, which lets that case through; with false, EditTarget would drop it silently.
  EditTarget(DocDOM, dtAttributeNames,
             TDOMTextChange::Replace(XMLReplaceInAttributeNamesSearchFor, XMLReplaceInAttributeNamesReplaceWith,
                                     XMLReplaceInAttributeNamesCaseSensitive, XMLReplaceInAttributeNamesRegEx,
                                     XMLReplaceInAttributeNamesMatchAll),
             XMLReplaceInAttributeNamesAll, XMLReplaceInAttributeNamesSelector,
             &XMLReplaceInAttributeNamesAttributeNames, XMLReplaceInAttributeNamesConjSelectorAttrNames, true,
             &error);
  NoteStop(error);
}

void TMorphexObj::DoXMLReplaceInAttributeValues() {
  // The same three ways of choosing as for attribute names. The names tell which attributes are
  // meant, while the search runs in their values.
  if (XMLReplaceInAttributeValuesSearchFor.empty() ||
      (XMLReplaceInAttributeValuesSelector.empty() && XMLReplaceInAttributeValuesAttributeNames.empty() &&
       !XMLReplaceInAttributeValuesAll) ||
      !SetMode(tmXML))
    return;
  int32_t error = 0;
  // With names given and the selector empty, the true passed here still lets the edit happen.
  EditTarget(DocDOM, dtAttributeValues,
             TDOMTextChange::Replace(XMLReplaceInAttributeValuesSearchFor, XMLReplaceInAttributeValuesReplaceWith,
                                     XMLReplaceInAttributeValuesCaseSensitive, XMLReplaceInAttributeValuesRegEx,
                                     XMLReplaceInAttributeValuesMatchAll),
             XMLReplaceInAttributeValuesAll, XMLReplaceInAttributeValuesSelector,
             &XMLReplaceInAttributeValuesAttributeNames, XMLReplaceInAttributeValuesConjSelectorAttrNames, true,
             &error);
  NoteStop(error);
}

// Deleting is replacing by an empty text, so case, regular expression and match settings work as
// in the replacing steps. Each of the four targets has its own text and settings.
void TMorphexObj::DoXMLDeleteText() {
  // A target counts when it is switched on and has a text, so the four flags decide both whether a
  // tree is needed and which edits run.
  const bool inner = XMLDeleteFromInnerText && !XMLDeleteFromInnerTextText.empty();
  const bool tags = XMLDeleteFromTagNames && !XMLDeleteFromTagNamesText.empty();
  const bool names = XMLDeleteFromAttributeNames && !XMLDeleteFromAttributeNamesText.empty();
  const bool values = XMLDeleteFromAttributeValues && !XMLDeleteFromAttributeValuesText.empty();
  if ((!inner && !tags && !names && !values) || !SetMode(tmXML)) return;
  // One empty replacement shared by the four edits below.
  static const std::string kNothing;
  int32_t error = 0;
  if (inner)
    EditTarget(DocDOM, dtInnerText,
               TDOMTextChange::Replace(XMLDeleteFromInnerTextText, kNothing, XMLDeleteFromInnerTextCaseSensitive,
                                       XMLDeleteFromInnerTextRegEx, XMLDeleteFromInnerTextMatchAll),
               XMLDeleteFromInnerTextAll, XMLDeleteFromInnerTextSelector, nullptr, conjAND, false, &error);
  // NoteStop does two jobs between the targets: it records a stop and keeps the next edit from
  // running. The error variable stays set, so after a stop in the inner texts the checks further
  // down fail as well. If the earlier target was off, error is still 0 and the edit goes ahead.
  if (tags && !NoteStop(error))
    EditTarget(DocDOM, dtTagNames,
               TDOMTextChange::Replace(XMLDeleteFromTagNamesText, kNothing, XMLDeleteFromTagNamesCaseSensitive,
                                       XMLDeleteFromTagNamesRegEx, XMLDeleteFromTagNamesMatchAll),
               XMLDeleteFromTagNamesAll, XMLDeleteFromTagNamesSelector, nullptr, conjAND, false, &error);
  // Here names alone choose nothing, as EditTarget gets false: the edit needs a selector or the
  // switch for all nodes, and the names work together with the selector.
  if (names && !NoteStop(error))
    EditTarget(DocDOM, dtAttributeNames,
               TDOMTextChange::Replace(XMLDeleteFromAttributeNamesText, kNothing,
                                       XMLDeleteFromAttributeNamesCaseSensitive, XMLDeleteFromAttributeNamesRegEx,
                                       XMLDeleteFromAttributeNamesMatchAll),
               XMLDeleteFromAttributeNamesAll, XMLDeleteFromAttributeNamesSelector,
               &XMLDeleteFromAttributeNamesAttributeNames, XMLDeleteFromAttributeNamesConjSelectorAttrNames, false,
               &error);
  // The same choice as for attribute names: without a selector and without the switch for all
  // nodes, the values stay as they are.
  if (values && !NoteStop(error))
    EditTarget(DocDOM, dtAttributeValues,
               TDOMTextChange::Replace(XMLDeleteFromAttributeValuesText, kNothing,
                                       XMLDeleteFromAttributeValuesCaseSensitive, XMLDeleteFromAttributeValuesRegEx,
                                       XMLDeleteFromAttributeValuesMatchAll),
               XMLDeleteFromAttributeValuesAll, XMLDeleteFromAttributeValuesSelector,
               &XMLDeleteFromAttributeValuesAttributeNames, XMLDeleteFromAttributeValuesConjSelectorAttrNames, false,
               &error);
  // Records a stop in whichever edit ran last. If it was noted before, the repeated call changes
  // nothing, since the first code is kept.
  NoteStop(error);
}

void TMorphexObj::DoXMLDeleteElements() {
  if ((!XMLDeleteElementsEmpty && !XMLDeleteElementsWhitespace && XMLDeleteElementsMatchingSelector.empty()) ||
      !SetMode(tmXML))
    return;
  // The selector goes first, so that elements it leaves empty can still be caught below: deleting
  // b from "<a><b>x</b></a>" leaves an empty a.
  if (!XMLDeleteElementsMatchingSelector.empty())
    DocDOM.Document->DeleteElementsBySelector(XMLDeleteElementsMatchingSelector);
  // The two calls exclude each other: with both switches on, only the one that also takes
  // whitespace is made.
  if (XMLDeleteElementsWhitespace)
    DocDOM.DeleteEmptyElements("*", true);
  else if (XMLDeleteElementsEmpty)
    DocDOM.DeleteEmptyElements("*", false);
}

void TMorphexObj::DoXMLDeleteAttributes() {
  if ((!XMLDeleteAttributesAll && XMLDeleteAttributesWithNames.empty() &&
       XMLDeleteAttributesOfNodesMatchingSelector.empty()) ||
      !SetMode(tmXML))
    return;
  // Once all attributes are gone, neither selector nor names could find any, so the rest is
  // skipped.
  if (XMLDeleteAttributesAll) {
    DocDOM.Document->ClearAttributes(true);
    return;
  }
  // Selector and names do not narrow each other; each deletes on its own. With the selector p and
  // the name id, the p nodes lose their attributes and id goes elsewhere too.
  if (!XMLDeleteAttributesOfNodesMatchingSelector.empty())
    DocDOM.Document->ClearAttributesBySelector(XMLDeleteAttributesOfNodesMatchingSelector, true);
  if (!XMLDeleteAttributesWithNames.empty()) {
    // Split at "," only, untrimmed: a blank after a comma is part of the name.
    TStrArray names;
    // "a, b" gives the names "a" and " b".
    Explode(names, ",", XMLDeleteAttributesWithNames);
    DocDOM.Document->DeleteAttributes(true, names);
  }
}

// Each side has its own switch, its own switch for all nodes and its own selector. The branches
// sort out these combinations, first for inner texts and then for attribute values.
void TMorphexObj::DoXMLTrim() {
  if ((!XMLTrimTextLeft && !XMLTrimTextRight && !XMLTrimAttributeValuesLeft && !XMLTrimAttributeValuesRight) ||
      !SetMode(tmXML))
    return;
  // Inner texts.
  const bool l = XMLTrimTextLeft, r = XMLTrimTextRight;
  const std::string &ls = XMLTrimTextLeftMatchingSelector, &rs = XMLTrimTextRightMatchingSelector;
  // Both sides are wanted and neither is for all nodes, so the selectors alone decide.
  if (l && r && !XMLTrimTextLeftAll && !XMLTrimTextRightAll) {
    // Equal selectors mean the same nodes, so one pass can trim both ends instead of searching the
    // tree twice.
    if (ls == rs) {
      DocDOM.TrimInnerTextBySelector(ls, true, true);
    } else {
      DocDOM.TrimInnerTextBySelector(ls, true, false);
      DocDOM.TrimInnerTextBySelector(rs, false, true);
    }
  } else if (l && r) {
    // At least one side is for all nodes here, since the case with neither went to the branch
    // above. The two switches serve directly as the side flags: left for all and right by selector
    // gives (true, false), and the right side follows below by its selector.
    DocDOM.TrimInnerText(XMLTrimTextLeftAll, XMLTrimTextRightAll);
    if (!XMLTrimTextLeftAll) DocDOM.TrimInnerTextBySelector(ls, true, false);
    if (!XMLTrimTextRightAll) DocDOM.TrimInnerTextBySelector(rs, false, true);
  } else if (l) {
    // One side alone: the other flag stays false, so blanks at the end of the text are kept.
    XMLTrimTextLeftAll ? DocDOM.TrimInnerText(true, false) : DocDOM.TrimInnerTextBySelector(ls, true, false);
  } else if (r) {
    XMLTrimTextRightAll ? DocDOM.TrimInnerText(false, true) : DocDOM.TrimInnerTextBySelector(rs, false, true);
  }
  // Attribute values: a side not for all nodes is trimmed by its selector
  // and by its names.
  const bool al = XMLTrimAttributeValuesLeft, ar = XMLTrimAttributeValuesRight;
  const bool alAll = XMLTrimAttributeValuesLeftAll, arAll = XMLTrimAttributeValuesRightAll;
  const std::string &als = XMLTrimAttributeValuesLeftMatchingSelector,
                    &ars = XMLTrimAttributeValuesRightMatchingSelector;
  const std::string &aln = XMLTrimAttributeValuesLeftAttributeNames,
                    &arn = XMLTrimAttributeValuesRightAttributeNames;
  // Trims one side by selector and by names, so a value reached by either is trimmed. ALeft gives
  // both flags: true becomes (true, false), false becomes (false, true).
  auto side = [&](bool ALeft, const std::string& ASelector, const std::string& ANames) {
    DocDOM.TrimAttributeValuesBySelector(ASelector, ALeft, !ALeft);
    DocDOM.TrimAttributeValuesByNames(ANames, ALeft, !ALeft);
  };
  if (al && ar && !alAll && !arAll) {
    // Selectors and names are compared separately. Equal selectors with different names give one
    // pass for the selector and two for the names.
    if (als == ars) {
      DocDOM.TrimAttributeValuesBySelector(als, true, true);
    } else {
      DocDOM.TrimAttributeValuesBySelector(als, true, false);
      DocDOM.TrimAttributeValuesBySelector(ars, false, true);
    }
    if (aln == arn) {
      DocDOM.TrimAttributeValuesByNames(aln, true, true);
    } else {
      DocDOM.TrimAttributeValuesByNames(aln, true, false);
      DocDOM.TrimAttributeValuesByNames(arn, false, true);
    }
  } else if (al && ar) {
    // Works as for the inner texts: the sides for all nodes go in one pass, and the side that is
    // not is then done by its selector and names.
    DocDOM.TrimAttributeValues(alAll, arAll);
    if (!alAll) side(true, als, aln);
    if (!arAll) side(false, ars, arn);
  } else if (al) {
    // With one side on, either the whole document or the choice of that side is trimmed, never
    // both.
    alAll ? DocDOM.TrimAttributeValues(true, false) : side(true, als, aln);
  } else if (ar) {
    arAll ? DocDOM.TrimAttributeValues(false, true) : side(false, ars, arn);
  }
}

namespace {

// The switches and texts of one target of prepend, append or insert.
struct TAddTarget {
  bool On;
  // Text, selector and names refer to the engine's settings and are not copied, so a target must
  // not outlive the call it is built for.
  const std::string& Text;
  // Read for insert alone; prepend and append fill it with 0.
  int32_t Position;
  const std::string& Selector;
  bool All;
  // Null for inner texts and tag names, which have no attribute names to choose by. EditTarget
  // then ignores the conjunction.
  const std::string* Names;
  TConjunction Conjunction;
};

}  // namespace

// Prepend, append and insert share their choice of nodes.
static void RunAdd(TMorphexObj& AEngine, const TAddTarget (&ATargets)[4], TDOMTextChange::TKind AKind) {
  // Looks for a target with something to add before the tree is asked for, so a step with only
  // empty texts does not cause parsing.
  bool any = false;
  for (const TAddTarget& t : ATargets) any = any || (t.On && !t.Text.empty());
  if (!any || !AEngine.SetMode(tmXML)) return;
  // Must match the order of the rows the three callers build: row 0 is the inner text, row 1 the
  // tag names, row 2 the attribute names and row 3 the attribute values. A row moved in one place
  // alone would change the wrong part of the nodes.
  static constexpr TDOMEditTarget kTargets[] = {dtInnerText, dtTagNames, dtAttributeNames, dtAttributeValues};
  // Tag names are changed before attributes, so the selectors of the last two rows meet the new
  // names: after x is prepended to the tag b, the element is called xb.
  for (int i = 0; i < 4; ++i) {
    const TAddTarget& t = ATargets[i];
    if (!t.On || t.Text.empty()) continue;
    const TDOMTextChange change = AKind == TDOMTextChange::kPrepend  ? TDOMTextChange::Prepend(t.Text)
                                  : AKind == TDOMTextChange::kAppend ? TDOMTextChange::Append(t.Text)
                                                                     : TDOMTextChange::Insert(t.Text, t.Position);
    // Names without a selector choose nothing, because of the false. No error pointer is passed,
    // as adding a text involves no search that could be stopped.
    EditTarget(AEngine.DocDOM, kTargets[i], change, t.All, t.Selector, t.Names, t.Conjunction, false, nullptr);
  }
}

void TMorphexObj::DoXMLPrepend() {
  // The rows follow kTargets in RunAdd, and the two attribute rows alone carry names and a
  // conjunction. The 0 fills the unused position.
  const TAddTarget targets[4] = {
      {XMLPrependToInnerText, XMLPrependToInnerTextText, 0, XMLPrependToInnerTextSelector, XMLPrependToInnerTextAll,
       nullptr, conjAND},
      {XMLPrependToTagNames, XMLPrependToTagNamesText, 0, XMLPrependToTagNamesSelector, XMLPrependToTagNamesAll,
       nullptr, conjAND},
      {XMLPrependToAttributeNames, XMLPrependToAttributeNamesText, 0, XMLPrependToAttributeNamesSelector,
       XMLPrependToAttributeNamesAll, &XMLPrependToAttributeNamesAttributeNames,
       XMLPrependToAttributeNamesConjSelectorAttrNames},
      {XMLPrependToAttributeValues, XMLPrependToAttributeValuesText, 0, XMLPrependToAttributeValuesSelector,
       XMLPrependToAttributeValuesAll, &XMLPrependToAttributeValuesAttributeNames,
       XMLPrependToAttributeValuesConjSelectorAttrNames},
  };
  RunAdd(*this, targets, TDOMTextChange::kPrepend);
}

void TMorphexObj::DoXMLAppend() {
  // Same row order and fillers as for prepend; what differs is the group of settings and the kind
  // given to RunAdd.
  const TAddTarget targets[4] = {
      {XMLAppendToInnerText, XMLAppendToInnerTextText, 0, XMLAppendToInnerTextSelector, XMLAppendToInnerTextAll,
       nullptr, conjAND},
      {XMLAppendToTagNames, XMLAppendToTagNamesText, 0, XMLAppendToTagNamesSelector, XMLAppendToTagNamesAll, nullptr,
       conjAND},
      {XMLAppendToAttributeNames, XMLAppendToAttributeNamesText, 0, XMLAppendToAttributeNamesSelector,
       XMLAppendToAttributeNamesAll, &XMLAppendToAttributeNamesAttributeNames,
       XMLAppendToAttributeNamesConjSelectorAttrNames},
      {XMLAppendToAttributeValues, XMLAppendToAttributeValuesText, 0, XMLAppendToAttributeValuesSelector,
       XMLAppendToAttributeValuesAll, &XMLAppendToAttributeValuesAttributeNames,
       XMLAppendToAttributeValuesConjSelectorAttrNames},
  };
  RunAdd(*this, targets, TDOMTextChange::kAppend);
}

void TMorphexObj::DoXMLInsert() {
  // Here the third value of each row counts: every target has its own position, which RunAdd
  // passes on with the text.
  const TAddTarget targets[4] = {
      {XMLInsertIntoInnerText, XMLInsertIntoInnerTextText, XMLInsertIntoInnerTextPosition,
       XMLInsertIntoInnerTextSelector, XMLInsertIntoInnerTextAll, nullptr, conjAND},
      {XMLInsertIntoTagNames, XMLInsertIntoTagNamesText, XMLInsertIntoTagNamesPosition, XMLInsertIntoTagNamesSelector,
       XMLInsertIntoTagNamesAll, nullptr, conjAND},
      {XMLInsertIntoAttributeNames, XMLInsertIntoAttributeNamesText, XMLInsertIntoAttributeNamesPosition,
       XMLInsertIntoAttributeNamesSelector, XMLInsertIntoAttributeNamesAll, &XMLInsertIntoAttributeNamesAttributeNames,
       XMLInsertIntoAttributeNamesConjSelectorAttrNames},
      {XMLInsertIntoAttributeValues, XMLInsertIntoAttributeValuesText, XMLInsertIntoAttributeValuesPosition,
       XMLInsertIntoAttributeValuesSelector, XMLInsertIntoAttributeValuesAll,
       &XMLInsertIntoAttributeValuesAttributeNames, XMLInsertIntoAttributeValuesConjSelectorAttrNames},
  };
  RunAdd(*this, targets, TDOMTextChange::kInsert);
}

// Each of the four case modes has its own choice of nodes for the four targets, so one document
// can have uppercase tag names and lowercase attribute values in the same run.
void TMorphexObj::DoXMLWriting() {
  // One case mode with its choices. The fields are filled by position from the macro below, so
  // their order and the macro's must change together; for attributes the names stand before the
  // selector.
  struct TMode {
    bool On;
    int32_t Mode;
    const std::string& InnerSelector;
    bool InnerAll;
    const std::string& TagSelector;
    bool TagAll;
    const std::string& NameNames;
    const std::string& NameSelector;
    TConjunction NameConjunction;
    bool NameAll;
    const std::string& ValueNames;
    const std::string& ValueSelector;
    TConjunction ValueConjunction;
    bool ValueAll;
  };
// Joins the prefix P with fixed endings: XMLWritingUpperCase gives
// XMLWritingUpperCaseInnerTextSelector and so on, while P alone is the switch. Every mode
// therefore needs settings under all of these names.
#define VANTREL_XML_WRITING_MODE(P, M)                                                                         \
  TMode {                                                                                                       \
    P, M, P##InnerTextSelector, P##InnerTextAll, P##TagNamesSelector, P##TagNamesAll,                           \
        P##AttributeNamesAttributeNames, P##AttributeNamesSelector, P##AttributeNamesConjSelectorAttrNames,     \
        P##AttributeNamesAll, P##AttributeValuesAttributeNames, P##AttributeValuesSelector,                     \
        P##AttributeValuesConjSelectorAttrNames, P##AttributeValuesAll                                          \
  }
  // Applied in this order, each on the result of the one before. Where uppercase and lowercase
  // choose the same text, lowercase has the last word; with lowercase and first letter, "ab CD"
  // becomes "ab cd" and then "Ab cd".
  const TMode modes[] = {
      VANTREL_XML_WRITING_MODE(XMLWritingUpperCase, wtUppercase),
      VANTREL_XML_WRITING_MODE(XMLWritingLowerCase, wtLowercase),
      VANTREL_XML_WRITING_MODE(XMLWritingUpperCaseWords, wtUppercaseWords),
      VANTREL_XML_WRITING_MODE(XMLWritingUpperCaseFirst, wtUppercaseFirstLetter),
  };
#undef VANTREL_XML_WRITING_MODE
  bool any = false;
  for (const TMode& m : modes) any = any || m.On;
  // A mode switched on is enough to ask for the tree, even if its selectors turn out to be empty.
  if (!any || !SetMode(tmXML)) return;
  for (const TMode& m : modes) {
    if (!m.On) continue;
    const TDOMTextChange change = TDOMTextChange::Case(m.Mode);
    // Needs no test for an empty selector, as EditTarget then does nothing unless the switch for
    // all nodes is on.
    EditTarget(DocDOM, dtInnerText, change, m.InnerAll, m.InnerSelector, nullptr, conjAND, false, nullptr);
    EditTarget(DocDOM, dtTagNames, change, m.TagAll, m.TagSelector, nullptr, conjAND, false, nullptr);
    // Unlike the adding steps, names are enough here without a selector. The error pointer is null
    // because a case change runs no search that could stop.
    EditTarget(DocDOM, dtAttributeNames, change, m.NameAll, m.NameSelector, &m.NameNames, m.NameConjunction, true,
               nullptr);
    // Comes after the tag names, so a selector for values meets tag names already in their new
    // case.
    EditTarget(DocDOM, dtAttributeValues, change, m.ValueAll, m.ValueSelector, &m.ValueNames, m.ValueConjunction,
               true, nullptr);
  }
}
