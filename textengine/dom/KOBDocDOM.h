// KOBDocDOM: a tolerant XML and HTML document model. A tree of TDOMNode
// objects under one root, filled by a forgiving mark-up parser, written back
// by a serializer that keeps text runs and white space, and searched by tag
// name or by a small CSS-like selector language.
//
// The model knows no DTD, namespace or entity: names, attribute values and
// texts stay exactly as they stand in the text (UTF-8 bytes); "dc:title" is
// simply a tag name that holds a colon. Positions and lengths count bytes.
//
// Real pages nest deeply (every unclosed <br> pushes the rest of the page
// one level down), so no walk over the tree recurses with its depth, and
// neither parsing nor selector searches walk all ancestors for every node.
//
// Ownership: a document owns its root, and every node owns its children
// (Children holds them); every other node pointer of this unit (Parent,
// Document, the node arrays, the results of the searches) refers to a node
// without owning it. Freeing a subtree, however deep, never recurses.
//
// A document and its nodes are used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBArrayObjects.h"
#include "foundation/containers/KOBTypes.h"
#include "textengine/textfiles/KOBTextFiles.h"

enum TDOMNodeType : int32_t {
  dntRoot = 0,  // the root of a document
  dntNode = 1,  // an element
  dntText = 2,  // a run of text
  // A comment, CDATA section, DOCTYPE, other "<!" declaration or processing
  // instruction: its whole mark-up, kept byte for byte in Text; no children.
  dntVerbatim = 3
};

enum TDOMNodeClosingType : int32_t {
  dncDefault = 0,      // written with an end tag
  dncSelfClosing = 1,  // written as "<name/>" while it has no children
  dncNone = 2          // written without an end tag
};

class TDOMNode;
// Node references; the array does not own them.
using TDOMNodeArray = std::vector<TDOMNode*>;
// The children of a node, which the node owns.
using TDOMChildList = std::vector<std::unique_ptr<TDOMNode>>;

// Appends ANode to AArray and returns its index.
int32_t AddNodeToArray(TDOMNodeArray& AArray, TDOMNode* ANode);

class TDOMSelector;

// What the editing operations change in a visited node.
enum TDOMEditTarget : int32_t {
  dtInnerText = 0,       // the text of a node's only child, when it is a text node
  dtTagNames = 1,        // TagName
  dtAttributeNames = 2,  // the keys of Attributes
  dtAttributeValues = 3  // the values of Attributes
};

// One change of a text (or of attribute keys or values).
struct TDOMTextChange {
  enum TKind : int32_t { kReplace, kTrim, kPrepend, kAppend, kInsert, kCase } Kind = kReplace;
  std::string Find, Replacement;
  bool CaseSensitive = true, RegEx = false, Whole = false;
  bool Left = false, Right = false;
  std::string Text;
  int32_t Position = 0;
  int32_t Mode = 0;

  static TDOMTextChange Replace(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive,
                                bool ARegex, bool AWhole) {
    TDOMTextChange c;
    c.Find = AFind;
    c.Replacement = AReplace;
    c.CaseSensitive = ACaseSensitive;
    c.RegEx = ARegex;
    c.Whole = AWhole;
    return c;
  }
  static TDOMTextChange Trim(bool ALeft, bool ARight) {
    TDOMTextChange c;
    c.Kind = kTrim;
    c.Left = ALeft;
    c.Right = ARight;
    return c;
  }
  static TDOMTextChange Prepend(const std::string& AText) { return WithText(kPrepend, AText); }
  static TDOMTextChange Append(const std::string& AText) { return WithText(kAppend, AText); }
  static TDOMTextChange Insert(const std::string& AText, int32_t APosition) {
    TDOMTextChange c = WithText(kInsert, AText);
    c.Position = APosition;
    return c;
  }
  static TDOMTextChange Case(int32_t AMode) {
    TDOMTextChange c;
    c.Kind = kCase;
    c.Mode = AMode;
    return c;
  }
  // Applies the change to one text; false when the matcher was stopped (the
  // text then stays and AError receives the code).
  bool Apply(std::string& AText, int32_t* AError) const;

 private:
  static TDOMTextChange WithText(TKind AKind, const std::string& AText) {
    TDOMTextChange c;
    c.Kind = AKind;
    c.Text = AText;
    return c;
  }
};

// The names of a name list: none for an empty text, the parts between every
// "," and ";" (untrimmed, empty ones kept) when it holds one, else the text.
TStrArray ParseNameList(const std::string& AText);

class TDOMNode {
 public:
  // Whether attribute names, tag names, ids and classes of this node are
  // compared exactly (true) or without regard to case (false).
  bool CaseSensitive = false;
  TDOMNodeClosingType ClosingType = dncDefault;
  // The text of a dntText or dntVerbatim node; empty for the other kinds.
  std::string Text;
  // Back reference, not owning; none for a root and for a removed node.
  TDOMNode* Parent = nullptr;
  // Attributes in the order of the text, values without their quotes; bare
  // names (`disabled`) are kept and written back bare.
  TKeyValueArrayObj Attributes;
  // The value of the attribute "id" found at creation; change with SetID.
  std::string ID;
  // The class names found at creation, in order, repeats kept.
  TStrArrayObj Classes;
  // The child nodes in document order; this node owns them.
  TDOMChildList Children;
  // The element name; empty for text nodes and for a root.
  std::string TagName;
  TDOMNodeType NodeType;

  // A node with AParent as Parent, which is NOT added to AParent's children.
  // ATagNameOrText is the Text of a dntText or dntVerbatim node and the
  // TagName of the other kinds. The attribute text is parsed into
  // Attributes; ID and Classes are taken from it.
  TDOMNode(TDOMNode* AParent, const std::string& ATagNameOrText, TDOMNodeType ANodeType,
           const std::string& AAttributeText = std::string());
  // Frees the whole subtree (without recursion).
  ~TDOMNode();
  TDOMNode(const TDOMNode&) = delete;
  TDOMNode& operator=(const TDOMNode&) = delete;

  // Creates a node with this node as parent, appends it to Children and
  // returns it. The new node takes this node's CaseSensitive.
  TDOMNode* AddChild(const std::string& ATagNameOrText, TDOMNodeType ANodeType,
                     const std::string& AAttributeText = std::string());
  // Removes the child at AIndex (nothing for an index outside the list) and
  // frees it with its subtree when AFree is set; otherwise it is released to
  // the caller, who owns it from then on (best held in a unique_ptr), and
  // its Parent is cleared.
  void DeleteChild(int32_t AIndex, bool AFree);
  // DeleteChild on the parent with this node's position; nothing without a
  // parent. With AFree the node is destroyed: do not touch it afterwards.
  void DeleteSelf(bool AFree);
  // Frees every child and empties Children.
  void ClearChildren();

  int32_t GetCount() const { return static_cast<int32_t>(Children.size()); }
  int32_t Count() const { return GetCount(); }
  // Index in the parent's Children, -1 without parent (or when the parent
  // does not hold this node).
  int32_t GetPosition() const;
  int32_t Position() const { return GetPosition(); }

  // Writes ID and the attribute "id" (found ignoring case, else appended);
  // nothing when AValue equals ID.
  void SetID(const std::string& AValue);
  // Sets the flag on this node and its descendants; a node that already has
  // the value is left alone together with its subtree.
  void SetCaseSensitive(bool AValue);

  // The value of the first attribute with that name (exactly with
  // CaseSensitive, else both lower-cased); "" when absent.
  std::string GetAttribute(const std::string& AName) const;
  // GetAttribute trimmed and read as a signed 32-bit decimal integer;
  // ADefault when that fails.
  int32_t GetAttributeInt(const std::string& AName, int32_t ADefault) const;
  // Whether Classes holds the name (a leading "." is dropped); exactly with
  // CaseSensitive, else ignoring case. False for "".
  bool HasClass(const std::string& AClassName) const;
  // No children; a node that holds only a blank text node is not empty.
  bool IsEmpty() const { return Children.empty(); }
  bool HasSingleTextChild() const;
  // The nearest ancestor (from the parent up) whose TagName equals the name
  // exactly, whatever CaseSensitive says; none when there is none.
  TDOMNode* FindAncestorByTagName(const std::string& ATagName) const;
  // The sibling just before this node; with ASkipText the nearest earlier
  // element (text and verbatim nodes skipped). None at position 0 or without parent.
  TDOMNode* GetPreviousSibling(bool ASkipText) const;

  // The mark-up of the node and its subtree. A text or verbatim node gives
  // its Text.
  std::string GetOuterHTML() const;
  // A text or verbatim node's Text; otherwise the GetOuterHTML of the
  // children.
  std::string GetInnerHTML() const;
  // The non-empty texts of the text nodes of the subtree (this node
  // included), in document order, joined with ASeparator.
  std::string GetInnerText(const std::string& ASeparator) const;

  // Whether this node matches the selector (see TDOMSelector).
  bool MatchesSelector(const std::string& ASelector) const;
  // The combinator tests: the parent, some ancestor (up to and including the
  // root), the nearest earlier sibling that is not a text node, or one of the
  // earlier siblings (text nodes included) matches ASelector.
  bool ParentMatches(const std::string& ASelector) const;
  bool AncestorMatches(const std::string& ASelector) const;
  bool PreviousElementMatches(const std::string& ASelector) const;
  bool PrecedingSiblingMatches(const std::string& ASelector) const;

  // --- Editing -------------------------------------------------------------
  // Each change visits this node and, with ARecursive, the nodes below it:
  // inner-text changes change a node with a single text child (and do not
  // visit that child) and hand the change on to the children of any other
  // node; the other targets change every visited node, then visit its
  // children. BySelector forms change only matching nodes; Selected forms
  // choose per node (GetSelectionScope) whether all attributes, the named
  // ones (compared ignoring case) or none change. Which nodes match is
  // decided on the tree as it stood before the change. Walks are iterative.
  // A search the matcher stops ends the change, with its code in AError.
  void ReplaceInInnerText(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, bool ARecursive, int32_t* AError = nullptr) {
    Edit(dtInnerText, TDOMTextChange::Replace(AFind, AReplace, ACaseSensitive, ARegex, AWhole), nullptr, nullptr, conjAND, ARecursive, AError);
  }
  void ReplaceInInnerTextBySelector(const std::string& ASelector, const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, bool ARecursive, int32_t* AError = nullptr) {
    Edit(dtInnerText, TDOMTextChange::Replace(AFind, AReplace, ACaseSensitive, ARegex, AWhole), &ASelector, nullptr, conjAND, ARecursive, AError);
  }
  void PrependToInnerText(const std::string& AText, bool ARecursive) {
    Edit(dtInnerText, TDOMTextChange::Prepend(AText), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void PrependToInnerTextBySelector(const std::string& ASelector, const std::string& AText, bool ARecursive) {
    Edit(dtInnerText, TDOMTextChange::Prepend(AText), &ASelector, nullptr, conjAND, ARecursive, nullptr);
  }
  void AppendToInnerText(const std::string& AText, bool ARecursive) {
    Edit(dtInnerText, TDOMTextChange::Append(AText), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void AppendToInnerTextBySelector(const std::string& ASelector, const std::string& AText, bool ARecursive) {
    Edit(dtInnerText, TDOMTextChange::Append(AText), &ASelector, nullptr, conjAND, ARecursive, nullptr);
  }
  void InsertIntoInnerText(const std::string& AText, int32_t APosition, bool ARecursive) {
    Edit(dtInnerText, TDOMTextChange::Insert(AText, APosition), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void InsertIntoInnerTextBySelector(const std::string& ASelector, const std::string& AText, int32_t APosition, bool ARecursive) {
    Edit(dtInnerText, TDOMTextChange::Insert(AText, APosition), &ASelector, nullptr, conjAND, ARecursive, nullptr);
  }
  void ChangeCaseOfInnerText(int32_t AMode, bool ARecursive) {
    Edit(dtInnerText, TDOMTextChange::Case(AMode), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void ChangeCaseOfInnerTextBySelector(const std::string& ASelector, int32_t AMode, bool ARecursive) {
    Edit(dtInnerText, TDOMTextChange::Case(AMode), &ASelector, nullptr, conjAND, ARecursive, nullptr);
  }
  void ReplaceInTagNames(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, bool ARecursive, int32_t* AError = nullptr) {
    Edit(dtTagNames, TDOMTextChange::Replace(AFind, AReplace, ACaseSensitive, ARegex, AWhole), nullptr, nullptr, conjAND, ARecursive, AError);
  }
  void ReplaceInTagNamesBySelector(const std::string& ASelector, const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, bool ARecursive, int32_t* AError = nullptr) {
    Edit(dtTagNames, TDOMTextChange::Replace(AFind, AReplace, ACaseSensitive, ARegex, AWhole), &ASelector, nullptr, conjAND, ARecursive, AError);
  }
  void PrependToTagNames(const std::string& AText, bool ARecursive) {
    Edit(dtTagNames, TDOMTextChange::Prepend(AText), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void PrependToTagNamesBySelector(const std::string& ASelector, const std::string& AText, bool ARecursive) {
    Edit(dtTagNames, TDOMTextChange::Prepend(AText), &ASelector, nullptr, conjAND, ARecursive, nullptr);
  }
  void AppendToTagNames(const std::string& AText, bool ARecursive) {
    Edit(dtTagNames, TDOMTextChange::Append(AText), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void AppendToTagNamesBySelector(const std::string& ASelector, const std::string& AText, bool ARecursive) {
    Edit(dtTagNames, TDOMTextChange::Append(AText), &ASelector, nullptr, conjAND, ARecursive, nullptr);
  }
  void InsertIntoTagNames(const std::string& AText, int32_t APosition, bool ARecursive) {
    Edit(dtTagNames, TDOMTextChange::Insert(AText, APosition), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void InsertIntoTagNamesBySelector(const std::string& ASelector, const std::string& AText, int32_t APosition, bool ARecursive) {
    Edit(dtTagNames, TDOMTextChange::Insert(AText, APosition), &ASelector, nullptr, conjAND, ARecursive, nullptr);
  }
  void ChangeCaseOfTagNames(int32_t AMode, bool ARecursive) {
    Edit(dtTagNames, TDOMTextChange::Case(AMode), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void ChangeCaseOfTagNamesBySelector(const std::string& ASelector, int32_t AMode, bool ARecursive) {
    Edit(dtTagNames, TDOMTextChange::Case(AMode), &ASelector, nullptr, conjAND, ARecursive, nullptr);
  }
  void ReplaceInAttributeNames(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, bool ARecursive, int32_t* AError = nullptr) {
    Edit(dtAttributeNames, TDOMTextChange::Replace(AFind, AReplace, ACaseSensitive, ARegex, AWhole), nullptr, nullptr, conjAND, ARecursive, AError);
  }
  void ReplaceInAttributeNamesSelected(const std::string& ASelector, const TStrArray& ANames, TConjunction AConjunction, const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, bool ARecursive, int32_t* AError = nullptr) {
    Edit(dtAttributeNames, TDOMTextChange::Replace(AFind, AReplace, ACaseSensitive, ARegex, AWhole), &ASelector, &ANames, AConjunction, ARecursive, AError);
  }
  void PrependToAttributeNames(const std::string& AText, bool ARecursive) {
    Edit(dtAttributeNames, TDOMTextChange::Prepend(AText), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void PrependToAttributeNamesSelected(const std::string& ASelector, const TStrArray& ANames, TConjunction AConjunction, const std::string& AText, bool ARecursive) {
    Edit(dtAttributeNames, TDOMTextChange::Prepend(AText), &ASelector, &ANames, AConjunction, ARecursive, nullptr);
  }
  void AppendToAttributeNames(const std::string& AText, bool ARecursive) {
    Edit(dtAttributeNames, TDOMTextChange::Append(AText), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void AppendToAttributeNamesSelected(const std::string& ASelector, const TStrArray& ANames, TConjunction AConjunction, const std::string& AText, bool ARecursive) {
    Edit(dtAttributeNames, TDOMTextChange::Append(AText), &ASelector, &ANames, AConjunction, ARecursive, nullptr);
  }
  void InsertIntoAttributeNames(const std::string& AText, int32_t APosition, bool ARecursive) {
    Edit(dtAttributeNames, TDOMTextChange::Insert(AText, APosition), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void InsertIntoAttributeNamesSelected(const std::string& ASelector, const TStrArray& ANames, TConjunction AConjunction, const std::string& AText, int32_t APosition, bool ARecursive) {
    Edit(dtAttributeNames, TDOMTextChange::Insert(AText, APosition), &ASelector, &ANames, AConjunction, ARecursive, nullptr);
  }
  void ChangeCaseOfAttributeNames(int32_t AMode, bool ARecursive) {
    Edit(dtAttributeNames, TDOMTextChange::Case(AMode), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void ChangeCaseOfAttributeNamesSelected(const std::string& ASelector, const TStrArray& ANames, TConjunction AConjunction, int32_t AMode, bool ARecursive) {
    Edit(dtAttributeNames, TDOMTextChange::Case(AMode), &ASelector, &ANames, AConjunction, ARecursive, nullptr);
  }
  void ReplaceInAttributeValues(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, bool ARecursive, int32_t* AError = nullptr) {
    Edit(dtAttributeValues, TDOMTextChange::Replace(AFind, AReplace, ACaseSensitive, ARegex, AWhole), nullptr, nullptr, conjAND, ARecursive, AError);
  }
  void ReplaceInAttributeValuesSelected(const std::string& ASelector, const TStrArray& ANames, TConjunction AConjunction, const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, bool ARecursive, int32_t* AError = nullptr) {
    Edit(dtAttributeValues, TDOMTextChange::Replace(AFind, AReplace, ACaseSensitive, ARegex, AWhole), &ASelector, &ANames, AConjunction, ARecursive, AError);
  }
  void PrependToAttributeValues(const std::string& AText, bool ARecursive) {
    Edit(dtAttributeValues, TDOMTextChange::Prepend(AText), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void PrependToAttributeValuesSelected(const std::string& ASelector, const TStrArray& ANames, TConjunction AConjunction, const std::string& AText, bool ARecursive) {
    Edit(dtAttributeValues, TDOMTextChange::Prepend(AText), &ASelector, &ANames, AConjunction, ARecursive, nullptr);
  }
  void AppendToAttributeValues(const std::string& AText, bool ARecursive) {
    Edit(dtAttributeValues, TDOMTextChange::Append(AText), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void AppendToAttributeValuesSelected(const std::string& ASelector, const TStrArray& ANames, TConjunction AConjunction, const std::string& AText, bool ARecursive) {
    Edit(dtAttributeValues, TDOMTextChange::Append(AText), &ASelector, &ANames, AConjunction, ARecursive, nullptr);
  }
  void InsertIntoAttributeValues(const std::string& AText, int32_t APosition, bool ARecursive) {
    Edit(dtAttributeValues, TDOMTextChange::Insert(AText, APosition), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void InsertIntoAttributeValuesSelected(const std::string& ASelector, const TStrArray& ANames, TConjunction AConjunction, const std::string& AText, int32_t APosition, bool ARecursive) {
    Edit(dtAttributeValues, TDOMTextChange::Insert(AText, APosition), &ASelector, &ANames, AConjunction, ARecursive, nullptr);
  }
  void ChangeCaseOfAttributeValues(int32_t AMode, bool ARecursive) {
    Edit(dtAttributeValues, TDOMTextChange::Case(AMode), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void ChangeCaseOfAttributeValuesSelected(const std::string& ASelector, const TStrArray& ANames, TConjunction AConjunction, int32_t AMode, bool ARecursive) {
    Edit(dtAttributeValues, TDOMTextChange::Case(AMode), &ASelector, &ANames, AConjunction, ARecursive, nullptr);
  }
  void TrimInnerText(bool ALeft, bool ARight, bool ARecursive) {
    Edit(dtInnerText, TDOMTextChange::Trim(ALeft, ARight), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void TrimInnerTextBySelector(const std::string& ASelector, bool ALeft, bool ARight, bool ARecursive) {
    Edit(dtInnerText, TDOMTextChange::Trim(ALeft, ARight), &ASelector, nullptr, conjAND, ARecursive, nullptr);
  }
  void TrimAttributeValues(bool ALeft, bool ARight, bool ARecursive) {
    Edit(dtAttributeValues, TDOMTextChange::Trim(ALeft, ARight), nullptr, nullptr, conjAND, ARecursive, nullptr);
  }
  void TrimAttributeValuesBySelector(const std::string& ASelector, bool ALeft, bool ARight, bool ARecursive);
  // The value of the first attribute named exactly AName, in every visited node.
  void TrimAttributeValue(const std::string& AName, bool ALeft, bool ARight, bool ARecursive);

  // Empties the attribute lists of the visited (and matching) nodes; ID and
  // Classes stay.
  void ClearAttributes(bool ARecursive);
  void ClearAttributesBySelector(const std::string& ASelector, bool ARecursive);
  // Removes the attributes named exactly one of ANames.
  void DeleteAttributes(bool ARecursive, const TStrArray& ANames);
  // Removes and frees every matching descendant with its subtree (the node
  // itself is not tested).
  void DeleteElementsBySelector(const std::string& ASelector);

  // 0 change nothing, 1 all attributes, 2 the listed ones.
  int32_t GetSelectionScope(TDOMSelector* ASelector, bool AHasNames, TConjunction AConjunction) const;

  void Edit(TDOMEditTarget ATarget, const TDOMTextChange& AChange, const std::string* ASelector,
            const TStrArray* ANames, TConjunction AConjunction, bool ARecursive, int32_t* AError);

 private:
  friend class TDocDOM;
  friend class TDOMSelector;
  // Where this node stood in its parent's Children when last seen; makes
  // GetPosition (and so every sibling step) O(1) on wide nodes.
  mutable int32_t FPositionHint = -1;
  // Combinator answers a selector remembered for this node: valid for the
  // selector whose key is FMemoOwner, one bit per remembered combinator.
  // Kept in the node, so that a search over a large tree fills no table.
  mutable uint64_t FMemoOwner = 0;
  mutable uint32_t FMemoKnown = 0;
  mutable uint32_t FMemoValue = 0;
  void FreeChildren();
};

// A selector read once and tested against many nodes. The selector language:
//   "*" every node; "a, b" either; "x y" y with an ancestor x; "x > y" y with
//   parent x; "x + y" y whose nearest earlier element sibling is x; "x ~ y" y
//   with any earlier sibling x; "[n]" "[n=v]" "[n~=word]" "[n*=part]" and
//   "t[...]" attribute tests (names and values exact, values unquoted);
//   "t.c" tag and class; "t:anything" tests "t"; "#id"; ".class"; ":empty";
//   anything else a tag name.
// Tag names, ids and classes are compared as each node's CaseSensitive says.
// A selector the rules cannot use matches nothing; one nested deeper than
// kMaxSelectorDepth (lists, combinators, attribute prefixes) matches nothing
// at the levels beyond.
//
// Matches remembers, per node, the answers of the descendant and sibling
// combinators, so that a search over a whole document costs one pass per
// combinator instead of a walk over all ancestors (or siblings) for every
// node. These answers stay valid while the nodes already tested and the
// ancestors and earlier siblings of the nodes still to be tested keep their
// names, attributes and places; call Forget after changing the tree in
// another way, or use a new selector. The answers are kept in the nodes
// (those of the first 32 combinators of a selector) under a key of the
// selector: a node holds the answers of one selector at a time, and another
// selector testing it makes it forget them (never gives wrong ones).
// Matching thus writes to the nodes: one thread per document, as ever.
class TDOMSelector {
 public:
  static constexpr int kMaxSelectorDepth = 100;

  explicit TDOMSelector(std::string_view ASelector);
  ~TDOMSelector();
  TDOMSelector(const TDOMSelector&) = delete;
  TDOMSelector& operator=(const TDOMSelector&) = delete;

  bool Matches(const TDOMNode* ANode);
  // Drops the remembered combinator answers.
  void Forget();

  // The combinator tests of TDOMNode, with this selector as the left side.
  bool ParentMatches(const TDOMNode* ANode);
  bool AncestorMatches(const TDOMNode* ANode);
  bool PreviousElementMatches(const TDOMNode* ANode);
  bool PrecedingSiblingMatches(const TDOMNode* ANode);

 private:
  struct TPart;
  std::vector<TPart> FParts;
  // Answers of the combinators beyond the first 32 (see above).
  std::vector<std::unordered_map<const TDOMNode*, bool>> FMemos;
  int32_t FRoot = -1;
  uint64_t FKey;

  int32_t Compile(std::string_view ASelector, int ADepth);
  int32_t AddPart(TPart&& APart);
  bool Match(int32_t AIndex, const TDOMNode* ANode);
  bool AncestorMemo(int32_t ALeft, int32_t AMemo, const TDOMNode* ANode);
  bool SiblingMemo(int32_t ALeft, int32_t AMemo, const TDOMNode* ANode);
  bool ChainMemo(int32_t ALeft, int32_t AMemo, const TDOMNode* ANode,
                 const TDOMNode* (*ANext)(const TDOMNode*));
};

// Largest file LoadFromFile reads (64 MiB): metadata files and pages are far
// smaller, and a reader thread must not load a huge file to read its head.
inline constexpr int64_t kDOMMaxFileSize = int64_t{64} * 1024 * 1024;

class TDocDOM {
 public:
  // Carried for the caller; the document itself does not use it.
  TCodePageID CodePage = cpUTF8;

 private:
  // Owns the root; declared before Document, which is taken from it.
  const std::unique_ptr<TDOMNode> FRoot;

 public:
  // The root: dntRoot, no parent, empty tag name, no attributes. Not owning
  // (FRoot owns it); it lives as long as the document.
  TDOMNode* const Document;
  // The text before the first element of the last loaded text that had one.
  std::string Prolog;
  // Written through SetCaseSensitive.
  bool CaseSensitive = false;
  // LoadFromFile refuses files larger than this many bytes.
  int64_t MaxFileSize = kDOMMaxFileSize;

  TDocDOM();
  ~TDocDOM();
  TDocDOM(const TDocDOM&) = delete;
  TDocDOM& operator=(const TDocDOM&) = delete;

  // Empties the tree and the prolog.
  void Clear();
  // Nothing when equal to the document's flag; otherwise the document and
  // every node (TDOMNode::SetCaseSensitive on Document) take the value.
  void SetCaseSensitive(bool AValue);

  // Replaces the tree by the parsed text; sets Prolog when the text holds
  // "<!" or "<?". Never rejects a text; always true.
  //
  // A "<" starts: a comment "<!--" ... "-->", a CDATA section "<![CDATA["
  // ... "]]>", a DOCTYPE "<!DOCTYPE" ... ">" (with an internal subset in
  // "[" ... "]"), another declaration "<!" ... ">" or an instruction "<?"
  // ... "?>", each one dntVerbatim node (unterminated: up to the end of the
  // text), inside which a "<" starts nothing; or, followed by a letter, "_",
  // ":", a byte from 0x80 or "/", a tag, whose name ends at a blank, tab, CR,
  // LF or ">" and whose quoted attribute values may hold ">". Any other "<",
  // and a tag unfinished at a "<" or at the end of the text, is text. A
  // construct that runs to the end of the text leaves the elements still
  // open without end tags, and an end tag that closes nothing is dropped
  // unless it ends a "<" read as text (then it is text too), so that
  // writing, reading and writing again gives the same text.
  bool LoadFromText(const std::string& AText);
  // Reads the file (encoding detected, UTF-8 result) and loads its text. A
  // missing file gives an empty tree and true. A file larger than
  // MaxFileSize, or one that exists but cannot be read, gives an empty tree
  // and false.
  bool LoadFromFile(const std::string& AFileName);
  // Prolog followed by the mark-up of the tree.
  std::string GetText() const;

  // The first node in document order (Document first) whose TagName equals
  // the name exactly; "" finds Document.
  TDOMNode* FindElementByTagName(const std::string& ATagName) const;
  // Empties ANodes and appends every node whose TagName equals the name
  // exactly, in document order; without ANested the subtree of a found node
  // is not searched.
  void GetElementsByTagName(const std::string& ATagName, bool ANested,
                            TDOMNodeArray& ANodes) const;
  // The last matching node in document order, not looking inside a node
  // that matched; none when nothing matches.
  TDOMNode* FindLastBySelector(const std::string& ASelector) const;
  // GetInnerHTML of FindElementByTagName, trimmed with ATrim; else ADefault.
  std::string GetInnerHTMLByTagName(const std::string& ATagName, bool ATrim,
                                    const std::string& ADefault) const;
  // The trimmed inner mark-up of the element as a signed 32-bit integer;
  // ADefault when missing or not an integer.
  int32_t GetIntByTagName(const std::string& ATagName, int32_t ADefault) const;
  // GetInnerHTML of FindLastBySelector, trimmed with ATrim; else ADefault.
  std::string GetInnerHTMLBySelector(const std::string& ASelector, bool ATrim,
                                     const std::string& ADefault) const;
  // The value of the first attribute named exactly AAttributeName of the
  // node FindLastBySelector finds (ADefault when it has none), trimmed with
  // ATrim; ADefault unchanged when no node is found.
  std::string GetAttributeBySelector(const std::string& ASelector,
                                     const std::string& AAttributeName, bool ATrim,
                                     const std::string& ADefault) const;
  // --- Editing -------------------------------------------------------------
  // The node changes on Document with the recursive flag set; a replace with
  // an empty find text, and a BySelector form with an empty selector, change
  // nothing; Selected forms take the names as a name list (ParseNameList)
  // and change all attributes of all nodes when both selector and names are
  // empty.
  void ReplaceInInnerText(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, int32_t* AError = nullptr) {
    if (!AFind.empty()) Document->ReplaceInInnerText(AFind, AReplace, ACaseSensitive, ARegex, AWhole, true, AError);
  }
  void ReplaceInInnerTextBySelector(const std::string& ASelector, const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, int32_t* AError = nullptr) {
    if (!AFind.empty() && !ASelector.empty()) Document->ReplaceInInnerTextBySelector(ASelector, AFind, AReplace, ACaseSensitive, ARegex, AWhole, true, AError);
  }
  void PrependToInnerText(const std::string& AText) {
    Document->PrependToInnerText(AText, true);
  }
  void PrependToInnerTextBySelector(const std::string& ASelector, const std::string& AText) {
    if (!ASelector.empty()) Document->PrependToInnerTextBySelector(ASelector, AText, true);
  }
  void AppendToInnerText(const std::string& AText) {
    Document->AppendToInnerText(AText, true);
  }
  void AppendToInnerTextBySelector(const std::string& ASelector, const std::string& AText) {
    if (!ASelector.empty()) Document->AppendToInnerTextBySelector(ASelector, AText, true);
  }
  void InsertIntoInnerText(const std::string& AText, int32_t APosition) {
    Document->InsertIntoInnerText(AText, APosition, true);
  }
  void InsertIntoInnerTextBySelector(const std::string& ASelector, const std::string& AText, int32_t APosition) {
    if (!ASelector.empty()) Document->InsertIntoInnerTextBySelector(ASelector, AText, APosition, true);
  }
  void ChangeCaseOfInnerText(int32_t AMode) {
    Document->ChangeCaseOfInnerText(AMode, true);
  }
  void ChangeCaseOfInnerTextBySelector(const std::string& ASelector, int32_t AMode) {
    if (!ASelector.empty()) Document->ChangeCaseOfInnerTextBySelector(ASelector, AMode, true);
  }
  void ReplaceInTagNames(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, int32_t* AError = nullptr) {
    if (!AFind.empty()) Document->ReplaceInTagNames(AFind, AReplace, ACaseSensitive, ARegex, AWhole, true, AError);
  }
  void ReplaceInTagNamesBySelector(const std::string& ASelector, const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, int32_t* AError = nullptr) {
    if (!AFind.empty() && !ASelector.empty()) Document->ReplaceInTagNamesBySelector(ASelector, AFind, AReplace, ACaseSensitive, ARegex, AWhole, true, AError);
  }
  void PrependToTagNames(const std::string& AText) {
    Document->PrependToTagNames(AText, true);
  }
  void PrependToTagNamesBySelector(const std::string& ASelector, const std::string& AText) {
    if (!ASelector.empty()) Document->PrependToTagNamesBySelector(ASelector, AText, true);
  }
  void AppendToTagNames(const std::string& AText) {
    Document->AppendToTagNames(AText, true);
  }
  void AppendToTagNamesBySelector(const std::string& ASelector, const std::string& AText) {
    if (!ASelector.empty()) Document->AppendToTagNamesBySelector(ASelector, AText, true);
  }
  void InsertIntoTagNames(const std::string& AText, int32_t APosition) {
    Document->InsertIntoTagNames(AText, APosition, true);
  }
  void InsertIntoTagNamesBySelector(const std::string& ASelector, const std::string& AText, int32_t APosition) {
    if (!ASelector.empty()) Document->InsertIntoTagNamesBySelector(ASelector, AText, APosition, true);
  }
  void ChangeCaseOfTagNames(int32_t AMode) {
    Document->ChangeCaseOfTagNames(AMode, true);
  }
  void ChangeCaseOfTagNamesBySelector(const std::string& ASelector, int32_t AMode) {
    if (!ASelector.empty()) Document->ChangeCaseOfTagNamesBySelector(ASelector, AMode, true);
  }
  void ReplaceInAttributeNames(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, int32_t* AError = nullptr) {
    if (!AFind.empty()) Document->ReplaceInAttributeNames(AFind, AReplace, ACaseSensitive, ARegex, AWhole, true, AError);
  }
  void ReplaceInAttributeNamesSelected(const std::string& ASelector, const std::string& ANames, TConjunction AConjunction, const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, int32_t* AError = nullptr) {
    if (AFind.empty()) return;
    if (ASelector.empty() && ANames.empty())
      Document->ReplaceInAttributeNames(AFind, AReplace, ACaseSensitive, ARegex, AWhole, true, AError);
    else
      Document->ReplaceInAttributeNamesSelected(ASelector, ParseNameList(ANames), AConjunction, AFind, AReplace, ACaseSensitive, ARegex, AWhole, true, AError);
  }
  void PrependToAttributeNames(const std::string& AText) {
    Document->PrependToAttributeNames(AText, true);
  }
  void PrependToAttributeNamesSelected(const std::string& ASelector, const std::string& ANames, TConjunction AConjunction, const std::string& AText) {
    
    if (ASelector.empty() && ANames.empty())
      Document->PrependToAttributeNames(AText, true);
    else
      Document->PrependToAttributeNamesSelected(ASelector, ParseNameList(ANames), AConjunction, AText, true);
  }
  void AppendToAttributeNames(const std::string& AText) {
    Document->AppendToAttributeNames(AText, true);
  }
  void AppendToAttributeNamesSelected(const std::string& ASelector, const std::string& ANames, TConjunction AConjunction, const std::string& AText) {
    
    if (ASelector.empty() && ANames.empty())
      Document->AppendToAttributeNames(AText, true);
    else
      Document->AppendToAttributeNamesSelected(ASelector, ParseNameList(ANames), AConjunction, AText, true);
  }
  void InsertIntoAttributeNames(const std::string& AText, int32_t APosition) {
    Document->InsertIntoAttributeNames(AText, APosition, true);
  }
  void InsertIntoAttributeNamesSelected(const std::string& ASelector, const std::string& ANames, TConjunction AConjunction, const std::string& AText, int32_t APosition) {
    
    if (ASelector.empty() && ANames.empty())
      Document->InsertIntoAttributeNames(AText, APosition, true);
    else
      Document->InsertIntoAttributeNamesSelected(ASelector, ParseNameList(ANames), AConjunction, AText, APosition, true);
  }
  void ChangeCaseOfAttributeNames(int32_t AMode) {
    Document->ChangeCaseOfAttributeNames(AMode, true);
  }
  void ChangeCaseOfAttributeNamesSelected(const std::string& ASelector, const std::string& ANames, TConjunction AConjunction, int32_t AMode) {
    
    if (ASelector.empty() && ANames.empty())
      Document->ChangeCaseOfAttributeNames(AMode, true);
    else
      Document->ChangeCaseOfAttributeNamesSelected(ASelector, ParseNameList(ANames), AConjunction, AMode, true);
  }
  void ReplaceInAttributeValues(const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, int32_t* AError = nullptr) {
    if (!AFind.empty()) Document->ReplaceInAttributeValues(AFind, AReplace, ACaseSensitive, ARegex, AWhole, true, AError);
  }
  void ReplaceInAttributeValuesSelected(const std::string& ASelector, const std::string& ANames, TConjunction AConjunction, const std::string& AFind, const std::string& AReplace, bool ACaseSensitive, bool ARegex, bool AWhole, int32_t* AError = nullptr) {
    if (AFind.empty()) return;
    if (ASelector.empty() && ANames.empty())
      Document->ReplaceInAttributeValues(AFind, AReplace, ACaseSensitive, ARegex, AWhole, true, AError);
    else
      Document->ReplaceInAttributeValuesSelected(ASelector, ParseNameList(ANames), AConjunction, AFind, AReplace, ACaseSensitive, ARegex, AWhole, true, AError);
  }
  void PrependToAttributeValues(const std::string& AText) {
    Document->PrependToAttributeValues(AText, true);
  }
  void PrependToAttributeValuesSelected(const std::string& ASelector, const std::string& ANames, TConjunction AConjunction, const std::string& AText) {
    
    if (ASelector.empty() && ANames.empty())
      Document->PrependToAttributeValues(AText, true);
    else
      Document->PrependToAttributeValuesSelected(ASelector, ParseNameList(ANames), AConjunction, AText, true);
  }
  void AppendToAttributeValues(const std::string& AText) {
    Document->AppendToAttributeValues(AText, true);
  }
  void AppendToAttributeValuesSelected(const std::string& ASelector, const std::string& ANames, TConjunction AConjunction, const std::string& AText) {
    
    if (ASelector.empty() && ANames.empty())
      Document->AppendToAttributeValues(AText, true);
    else
      Document->AppendToAttributeValuesSelected(ASelector, ParseNameList(ANames), AConjunction, AText, true);
  }
  void InsertIntoAttributeValues(const std::string& AText, int32_t APosition) {
    Document->InsertIntoAttributeValues(AText, APosition, true);
  }
  void InsertIntoAttributeValuesSelected(const std::string& ASelector, const std::string& ANames, TConjunction AConjunction, const std::string& AText, int32_t APosition) {
    
    if (ASelector.empty() && ANames.empty())
      Document->InsertIntoAttributeValues(AText, APosition, true);
    else
      Document->InsertIntoAttributeValuesSelected(ASelector, ParseNameList(ANames), AConjunction, AText, APosition, true);
  }
  void ChangeCaseOfAttributeValues(int32_t AMode) {
    Document->ChangeCaseOfAttributeValues(AMode, true);
  }
  void ChangeCaseOfAttributeValuesSelected(const std::string& ASelector, const std::string& ANames, TConjunction AConjunction, int32_t AMode) {
    
    if (ASelector.empty() && ANames.empty())
      Document->ChangeCaseOfAttributeValues(AMode, true);
    else
      Document->ChangeCaseOfAttributeValuesSelected(ASelector, ParseNameList(ANames), AConjunction, AMode, true);
  }
  void TrimInnerText(bool ALeft, bool ARight) {
    if (ALeft || ARight) Document->TrimInnerText(ALeft, ARight, true);
  }
  void TrimInnerTextBySelector(const std::string& ASelector, bool ALeft, bool ARight) {
    if ((ALeft || ARight) && !ASelector.empty()) Document->TrimInnerTextBySelector(ASelector, ALeft, ARight, true);
  }
  void TrimAttributeValues(bool ALeft, bool ARight) {
    if (ALeft || ARight) Document->TrimAttributeValues(ALeft, ARight, true);
  }
  void TrimAttributeValuesBySelector(const std::string& ASelector, bool ALeft, bool ARight) {
    if ((ALeft || ARight) && !ASelector.empty())
      Document->TrimAttributeValuesBySelector(ASelector, ALeft, ARight, true);
  }
  // TrimAttributeValue for each name of the list, trimmed.
  void TrimAttributeValuesByNames(const std::string& ANames, bool ALeft, bool ARight);
  // Removes and frees, children first, every node that matches and whose
  // inner mark-up is empty (with AWhiteSpace: bytes up to 32 only). Decided
  // from the remaining children, without writing mark-up.
  void DeleteEmptyElements(const std::string& ASelector, bool AWhiteSpace);
};
