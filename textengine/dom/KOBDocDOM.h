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
#include "textengine/textfiles/KOBTextFiles.h"

enum TDOMNodeType : int32_t {
  dntRoot = 0,  // the root of a document
  dntNode = 1,  // an element
  dntText = 2   // a run of text
};

enum TDOMNodeClosingType : int32_t {
  dncDefault = 0,      // written with an end tag
  dncSelfClosing = 1,  // written as "<name/>" while it has no children
  dncNone = 2          // written without an end tag
};

class TDOMNode;
// Node references; the array does not own them.
using TDOMNodeArray = std::vector<TDOMNode*>;

// Appends ANode to AArray and returns its index.
int32_t AddNodeToArray(TDOMNodeArray& AArray, TDOMNode* ANode);

class TDOMSelector;

class TDOMNode {
 public:
  // Whether attribute names, tag names, ids and classes of this node are
  // compared exactly (true) or without regard to case (false).
  bool CaseSensitive = false;
  TDOMNodeClosingType ClosingType = dncDefault;
  // The text of a dntText node; empty for the other kinds.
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
  TDOMNodeArray Children;
  // The element name; empty for text nodes and for a root.
  std::string TagName;
  TDOMNodeType NodeType;

  // A node with AParent as Parent, which is NOT added to AParent's children.
  // ATagNameOrText is the Text of a dntText node and the TagName of the other
  // kinds. The attribute text is parsed into Attributes; ID and Classes are
  // taken from it.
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
  // frees it with its subtree when AFree is set; otherwise the caller owns
  // it and its Parent is cleared.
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
  // The sibling just before this node; with ASkipText the nearest earlier one
  // that is not a text node. None at position 0 or without parent.
  TDOMNode* GetPreviousSibling(bool ASkipText) const;

  // The mark-up of the node and its subtree. A text node gives its Text.
  std::string GetOuterHTML() const;
  // A text node's Text; otherwise the GetOuterHTML of the children.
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

 private:
  friend class TDocDOM;
  // Where this node stood in its parent's Children when last seen; makes
  // GetPosition (and so every sibling step) O(1) on wide nodes.
  mutable int32_t FPositionHint = -1;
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
// another way, or use a new selector.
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
  std::vector<std::unordered_map<const TDOMNode*, bool>> FMemos;
  int32_t FRoot = -1;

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
  // The root: dntRoot, no parent, empty tag name, no attributes; owned.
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
};
