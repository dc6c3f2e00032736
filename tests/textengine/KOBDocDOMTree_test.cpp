// The node tree: creation from attribute text, attribute and class lookups,
// removal, positions, siblings, ids and the case flag.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "textengine/dom/KOBDocDOM.h"

namespace {

// The flag is off, so ID= and id= count as the same name and the first one wins: "a" stays and "b"
// is ignored. Classes likewise come from the first class attribute alone. Runs of blanks give no
// empty items, but a repeated name stays, hence x, y, x. All four attributes remain in the list.
TEST(DOMNodeCreate, TakesIDAndClassesFromAttributeText) {
  TDOMNode n(nullptr, "div", dntNode, "ID=\"a\" Class=' x  y x ' id=\"b\" class=\"z\"");
  EXPECT_EQ(n.ID, "a");
  EXPECT_EQ(n.Classes.Items, (TStrArray{"x", "y", "x"}));
  EXPECT_EQ(n.TagName, "div");
  EXPECT_EQ(n.Text, "");
  EXPECT_EQ(n.Attributes.Count(), 4);
  EXPECT_EQ(n.ClosingType, dncDefault);
  EXPECT_FALSE(n.CaseSensitive);
  EXPECT_EQ(n.GetPosition(), -1);
}

// The parent given to the constructor is only a link upwards. Listing a node in Children is the
// work of AddChild, so here neither stack object owns the other.
TEST(DOMNodeCreate, TextNodeKeepsItsTextAndParentDoesNotListIt) {
  TDOMNode parent(nullptr, "p", dntNode);
  TDOMNode t(&parent, " a<b ", dntText);
  EXPECT_EQ(t.Text, " a<b ");
  EXPECT_EQ(t.TagName, "");
  EXPECT_EQ(t.Parent, &parent);
  EXPECT_EQ(parent.Count(), 0);  // not added by creation
  EXPECT_EQ(t.GetPosition(), -1);
}

TEST(DOMNodeCreate, KeepsBareAndUnquotedAttributes) {
  TDOMNode n(nullptr, "input", dntNode, "disabled value=x type='text'");
  ASSERT_EQ(n.Attributes.Count(), 3);
  // A name without a value is written back bare, while unquoted and single-quoted values both come
  // back in double quotes.
  EXPECT_EQ(n.Attributes.ToAttributeText(), "disabled value=\"x\" type=\"text\"");
  EXPECT_TRUE(n.Attributes.ContainsKey("disabled"));
}

// The flag is looked at on each call, not while parsing. With it off, "href" meets HREF first and
// gives x; with it on, HREF is passed over and y is found. A missing attribute gives an empty
// string.
TEST(DOMNodeAttributes, GetAttributeFollowsCaseFlag) {
  TDOMNode n(nullptr, "a", dntNode, "HREF=\"x\" href=\"y\" Title=\"t\"");
  EXPECT_EQ(n.GetAttribute("href"), "x");  // first match ignoring case
  EXPECT_EQ(n.GetAttribute("title"), "t");
  EXPECT_EQ(n.GetAttribute("alt"), "");
  n.SetCaseSensitive(true);
  EXPECT_EQ(n.GetAttribute("href"), "y");
  EXPECT_EQ(n.GetAttribute("title"), "");
  EXPECT_EQ(n.GetAttribute("Title"), "t");
}

// Blanks around the number are dropped, then the whole rest must be decimal digits with at most
// one sign and fit 32 bits. Otherwise the default comes back: 2147483648 is one too large and
// gives -1.
TEST(DOMNodeAttributes, GetAttributeIntTable) {
  struct Case {
    const char* value;
    int32_t expected;
  } cases[] = {
      {" 42 ", 42},     {"4x2", -1},        {"-7", -7},           {"+7", 7},
      {"\t12\n", 12},   {"", -1},           {"2147483647", 2147483647},
      {"2147483648", -1}, {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"1.5", -1},      {"+-1", -1},        {"0x10", -1},
  };
  for (const auto& c : cases) {
    TDOMNode n(nullptr, "a", dntNode, std::string("n=\"") + c.value + "\"");
    EXPECT_EQ(n.GetAttributeInt("n", -1), c.expected) << '"' << c.value << '"';
  }
  TDOMNode none(nullptr, "a", dntNode);
  EXPECT_EQ(none.GetAttributeInt("n", 9), 9);
}

// One leading dot is taken off and the rest must equal a whole class name. "..Note" leaves
// ".Note", which no class is called, and "no" is merely the start of Note.
TEST(DOMNodeAttributes, HasClass) {
  TDOMNode n(nullptr, "p", dntNode, "class=\"Note big\"");
  struct Case {
    const char* name;
    bool insensitive, sensitive;
  } cases[] = {
      {"note", true, false}, {".note", true, false}, {"Note", true, true}, {".Note", true, true},
      {"", false, false},    {".", false, false},    {"no", false, false}, {"..Note", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(n.HasClass(c.name), c.insensitive) << c.name;
  // The same node is asked again. Its classes keep their spelling, so only the two lowercase rows
  // change their answer.
  n.SetCaseSensitive(true);
  for (const auto& c : cases) EXPECT_EQ(n.HasClass(c.name), c.sensitive) << c.name;
}

// SetID keeps the ID field and the attribute in step. An existing attribute keeps its place and
// spelling (Id), and only its value changes.
TEST(DOMNodeAttributes, SetID) {
  TDOMNode n(nullptr, "p", dntNode, "Id=\"a\" x=\"1\"");
  n.SetID("a");
  EXPECT_EQ(n.Attributes.ToAttributeText(), "Id=\"a\" x=\"1\"");
  n.SetID("b");
  EXPECT_EQ(n.ID, "b");
  EXPECT_EQ(n.Attributes.ToAttributeText(), "Id=\"b\" x=\"1\"");

  // Without an id attribute one is added, spelled in lower case.
  TDOMNode m(nullptr, "p", dntNode);
  m.SetID("z");
  EXPECT_EQ(m.Attributes.ToAttributeText(), "id=\"z\"");
  EXPECT_TRUE(m.MatchesSelector("#z"));
}

TEST(DOMNodeAttributes, LaterAttributeChangesDoNotMoveIDOrClasses) {
  TDOMNode n(nullptr, "p", dntNode, "id=\"a\" class=\"c\"");
  // ID and Classes are copies made at creation. Emptying the attribute list directly bypasses
  // SetID, so lookups and selectors go on using the copies.
  n.Attributes.Items.clear();
  EXPECT_EQ(n.ID, "a");
  EXPECT_TRUE(n.HasClass("c"));
  EXPECT_TRUE(n.MatchesSelector("#a"));
}

// A parent with children a, text, b, text, c.
class DOMChildren : public ::testing::Test {
 protected:
  void SetUp() override {
    root = doc.Document;
    // The order fixes the indexes the tests count on: a 0, t1 1, b 2, t2 3, c 4.
    a = root->AddChild("a", dntNode);
    t1 = root->AddChild(" ", dntText);
    b = root->AddChild("b", dntNode);
    t2 = root->AddChild("x", dntText);
    c = root->AddChild("c", dntNode);
  }
  // The document owns the tree and the pointers below are plain views into it. Once a test frees a
  // node, its pointer must not be used again.
  TDocDOM doc;
  TDOMNode *root, *a, *t1, *b, *t2, *c;
};

// Passing true skips text nodes, so from c the step goes over "x" to b. A first child and a node
// without a parent both give null.
TEST_F(DOMChildren, PositionsAndSiblings) {
  EXPECT_EQ(root->Count(), 5);
  EXPECT_EQ(c->GetPosition(), 4);
  EXPECT_EQ(c->Parent, root);
  EXPECT_EQ(c->GetPreviousSibling(false), t2);
  EXPECT_EQ(c->GetPreviousSibling(true), b);
  EXPECT_EQ(b->GetPreviousSibling(true), a);
  EXPECT_EQ(a->GetPreviousSibling(false), nullptr);
  EXPECT_EQ(root->GetPreviousSibling(false), nullptr);
  // Only a blank text node before an element.
  TDOMNode* p = b->AddChild("  ", dntText);
  TDOMNode* q = b->AddChild("q", dntNode);
  EXPECT_EQ(q->GetPreviousSibling(true), nullptr);
  EXPECT_EQ(q->GetPreviousSibling(false), p);
}

TEST_F(DOMChildren, DeleteChildOutsideTheListChangesNothing) {
  // With five children the last index is 4, so 5 is the first one outside.
  root->DeleteChild(5, true);
  root->DeleteChild(-1, true);
  EXPECT_EQ(root->Count(), 5);
  root->DeleteSelf(true);  // the root has no parent
  EXPECT_EQ(root->Count(), 5);
}

TEST_F(DOMChildren, DeleteKeepsPositionsRight) {
  // Removing t1 at index 1 moves b from 2 to 1 and c from 4 to 3.
  root->DeleteChild(1, true);
  EXPECT_EQ(root->Count(), 4);
  EXPECT_EQ(b->GetPosition(), 1);
  EXPECT_EQ(c->GetPosition(), 3);
  EXPECT_EQ(c->GetPreviousSibling(true), b);
  b->DeleteSelf(true);
  EXPECT_EQ(c->GetPosition(), 2);
  EXPECT_EQ(c->GetPreviousSibling(true), a);
  // Children moved by hand (not through the node's operations) are found too.
  std::swap(root->Children[0], root->Children[2]);
  // The list was a, t2, c before the swap. A position remembered from AddChild or DeleteChild
  // would now be wrong for both a and c.
  EXPECT_EQ(a->GetPosition(), 2);
  EXPECT_EQ(c->GetPosition(), 0);
}

TEST_F(DOMChildren, DeleteWithoutFreeHandsTheNodeOver) {
  b->AddChild("inner", dntNode)->AddChild("t", dntText);
  root->DeleteChild(2, false);
  // With false the node is unlinked but not freed, so the caller owns it from here. Without this
  // pointer, b and its subtree would leak.
  std::unique_ptr<TDOMNode> owned(b);
  EXPECT_EQ(root->Count(), 4);
  EXPECT_EQ(owned->Parent, nullptr);
  EXPECT_EQ(owned->GetPosition(), -1);
  EXPECT_EQ(owned->GetOuterHTML(), "<b><inner>t</inner></b>");
  c->DeleteSelf(false);
  std::unique_ptr<TDOMNode> owned2(c);
  EXPECT_EQ(root->Count(), 3);
  // What remains is a, the blank t1 and t2. An element without children is still written with both
  // tags.
  EXPECT_EQ(doc.GetText(), "<a></a> x");
}

TEST_F(DOMChildren, EmptinessAndSingleText) {
  EXPECT_TRUE(a->IsEmpty());
  EXPECT_FALSE(a->HasSingleTextChild());
  a->AddChild(" ", dntText);
  EXPECT_FALSE(a->IsEmpty());  // a blank text node counts
  EXPECT_TRUE(a->HasSingleTextChild());
  a->AddChild("i", dntNode);
  EXPECT_FALSE(a->HasSingleTextChild());
  b->AddChild("i", dntNode);
  EXPECT_FALSE(b->HasSingleTextChild());
  // This frees a and b, so the fixture's child pointers are dangling from here on. Only root may
  // still be used.
  root->ClearChildren();
  EXPECT_EQ(root->Count(), 0);
  EXPECT_TRUE(root->IsEmpty());
}

TEST(DOMNodeAncestors, FindAncestorByTagNameIsExact) {
  TDocDOM doc;
  doc.LoadFromText("<A><b><a><c>x</c></a></b></A>");
  TDOMNode* c = doc.FindElementByTagName("c");
  ASSERT_NE(c, nullptr);
  // The chain upwards from c is a, b, A, root. Tag names are compared by exact spelling although
  // the document's case flag is off, so "a" stops at the inner element and "A" at the outer one.
  EXPECT_EQ(c->FindAncestorByTagName("a"), doc.FindElementByTagName("a"));
  EXPECT_EQ(c->FindAncestorByTagName("A"), doc.FindElementByTagName("A"));
  EXPECT_EQ(c->FindAncestorByTagName("c"), nullptr);  // from the parent up
  EXPECT_EQ(c->FindAncestorByTagName("B"), nullptr);
  // The root's empty name: the root is an ancestor like any other.
  EXPECT_EQ(c->FindAncestorByTagName(""), doc.Document);
}

TEST(DOMCaseSensitive, DocumentSetterReachesEveryNodeOnce) {
  TDocDOM doc;
  doc.LoadFromText("<r><a><b>x</b></a><c/></r>");
  doc.SetCaseSensitive(true);
  int nodes = 0;
  // The walk uses its own stack of plain pointers, which own nothing. The order of the visits does
  // not matter for the count.
  TDOMNodeArray stack{doc.Document};
  while (!stack.empty()) {
    TDOMNode* n = stack.back();
    stack.pop_back();
    EXPECT_TRUE(n->CaseSensitive);
    ++nodes;
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  // The six are root, r, a, b, the text x and c.
  EXPECT_EQ(nodes, 6);

  // Setting the value the document already has visits nothing: a node
  // changed by hand keeps its own value.
  TDOMNode* b = doc.FindElementByTagName("b");
  // Writing the field directly changes this one node, whereas SetCaseSensitive passes the value on
  // to the children.
  b->CaseSensitive = false;
  doc.SetCaseSensitive(true);
  EXPECT_FALSE(b->CaseSensitive);
  // A node that already has the value shields its subtree.
  b->CaseSensitive = true;
  // This pass goes from true to false and reaches b's text child, since b is still true when
  // visited. Then b alone is set to true by hand. On the way back to true the pass stops at b, so
  // the text below keeps false, while a and c are reached by their own paths.
  doc.Document->SetCaseSensitive(false);
  ASSERT_FALSE(b->Children[0]->CaseSensitive);
  b->CaseSensitive = true;
  doc.Document->SetCaseSensitive(true);
  EXPECT_FALSE(b->Children[0]->CaseSensitive);
  EXPECT_TRUE(doc.FindElementByTagName("a")->CaseSensitive);
  EXPECT_TRUE(doc.FindElementByTagName("c")->CaseSensitive);
}

TEST(DOMCaseSensitive, NewChildrenTakeTheParentsFlag) {
  TDocDOM doc;
  // The flag is set before loading, because parsed nodes take it from their parent as they are
  // created. Loading does not reset it.
  doc.SetCaseSensitive(true);
  doc.LoadFromText("<P class=\"X\">x</P>");
  TDOMNode* p = doc.FindElementByTagName("P");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->CaseSensitive);
  EXPECT_FALSE(p->MatchesSelector("p"));
  EXPECT_FALSE(p->HasClass("x"));
}

TEST(DOMDocument, CreateAndClear) {
  TDocDOM doc;
  EXPECT_EQ(doc.CodePage, cpUTF8);
  EXPECT_EQ(doc.Document->NodeType, dntRoot);
  EXPECT_EQ(doc.Document->Parent, nullptr);
  EXPECT_EQ(doc.Document->TagName, "");
  EXPECT_EQ(doc.Document->Attributes.Count(), 0);
  EXPECT_FALSE(doc.CaseSensitive);
  doc.LoadFromText("<?xml?>\n<a>x</a>");
  // The prolog is kept as text outside the tree, line break included, so Clear has to empty it as
  // well as the children.
  EXPECT_EQ(doc.Prolog, "<?xml?>\n");
  doc.Clear();
  EXPECT_EQ(doc.Prolog, "");
  EXPECT_EQ(doc.Document->Count(), 0);
  EXPECT_EQ(doc.GetText(), "");
}

TEST(DOMArrays, AddNodeToArrayReturnsTheIndex) {
  TDOMNodeArray arr;
  TDOMNode n(nullptr, "a", dntNode);
  EXPECT_EQ(AddNodeToArray(arr, &n), 0);
  // Duplicates are not checked for. The array holds plain pointers, so listing the same stack node
  // twice does not free it.
  EXPECT_EQ(AddNodeToArray(arr, &n), 1);
  EXPECT_EQ(arr.size(), 2u);
}

// Runs AWork on a thread with a small stack: freeing that recursed with the
// depth of the tree would overflow it.
void RunOnSmallStack(const std::function<void()>& AWork) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  // The size must be set before the thread is created, since the attributes are read at that
  // point.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  // The thread gets only the address of AWork, which therefore has to outlive it; the join below
  // sees to that. The cast removes const just to pass through void*, and the trampoline puts it
  // back.
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&AWork)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Adds a chain of ADepth nested elements under AParent; returns the deepest.
TDOMNode* AddChain(TDOMNode* AParent, int ADepth) {
  TDOMNode* n = AParent;
  // AddChild returns the new node, so each round goes one level deeper. A depth of 0 returns
  // AParent itself.
  for (int i = 0; i < ADepth; ++i) n = n->AddChild("d", dntNode);
  return n;
}

// Every way a subtree goes (the document, clearing, deleting a child, a
// released child in the caller's hands, a node on its own) frees a deep
// chain without recursing: a million nested elements once, and chains deep
// enough to overflow the small stack by recursion for the other ways.
TEST(DOMFreeing, AMillionNestedElementsGoOnASmallStack) {
  static const std::function<void()> work = [] {
    {
      // The inner block ends the document's life here, so the million nodes are gone before the
      // next part starts.
      TDocDOM doc;
      AddChain(doc.Document, 1000000);
    }
    // 512 KiB shared by 100000 nested calls leaves about 5 bytes for each, far less than any call
    // needs.
    constexpr int kDepth = 100000;
    TDocDOM doc;
    AddChain(doc.Document, kDepth);
    doc.Clear();
    EXPECT_TRUE(doc.Document->Children.empty());
    AddChain(doc.Document, kDepth);
    doc.Document->DeleteChild(0, true);
    EXPECT_TRUE(doc.Document->Children.empty());
    TDOMNode* top = doc.Document->AddChild("top", dntNode);
    EXPECT_EQ(AddChain(top, kDepth)->Parent->Parent->TagName, "d");
    // The chain leaves the document whole and is freed by the reset below, not by the document.
    top->DeleteSelf(false);
    std::unique_ptr<TDOMNode> released(top);
    EXPECT_EQ(released->Parent, nullptr);
    released.reset();
    // This node lives on the stack and has no document. Its destructor has to take down the chain
    // when the lambda returns.
    TDOMNode alone(nullptr, "alone", dntNode);
    AddChain(&alone, kDepth);
  };
  RunOnSmallStack(work);
}

}  // namespace
