// Selectors and queries: the selector forms and combinators as tables over
// one document, the document-order searches, and the remembered combinator
// answers checked against a plain evaluation on random trees.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "textengine/dom/KOBDocDOM.h"

namespace {

// Every element carries n="label"; text nodes and the root have none.
const char* kPage =
    "<body n=\"body\">"
    "<div n=\"d1\" id=\"main\" class=\"box big\">\n"
    "<h1 n=\"h1\">Title</h1>\n"
    "<p n=\"p1\" class=\"note\">one</p>"
    "<span n=\"s1\"><p n=\"p2\">deep</p></span>\n"
    "text\n"
    "<p n=\"p3\" title=\"part\" style=\"font-weight:bold;\" lang=\"en\">three</p>"
    "</div>"
    "<p n=\"p4\" class=\"x BIG y\">outside</p>"
    "<a n=\"a1\" href=\"x\">link</a>"
    "<a n=\"a2\" href=\"\" data-x=\"a:big;\">empty</a>"
    "<b n=\"b1\" class=\"bigger\"></b>"
    "<A n=\"A1\" HREF=\"y\">up</A>"
    "</body>";

// The labels of the elements that match, in document order, joined by blanks.
std::string Matching(const TDocDOM& doc, const std::string& selector) {
  // Walks the tree with a stack of its own. Each node is asked separately through MatchesSelector,
  // so a row tests the matching alone and not the order or the stopping rules of the searches.
  std::string out;
  TDOMNodeArray stack{doc.Document};
  while (!stack.empty()) {
    TDOMNode* n = stack.back();
    stack.pop_back();
    const std::string label = n->Attributes.GetValue("n", "");
    // Text nodes and the root have no label and are left out, even where they match: "*" matches
    // the root and ":empty" matches text nodes, yet neither shows up in the tables.
    if (!label.empty() && n->MatchesSelector(selector)) out += (out.empty() ? "" : " ") + label;
    // Pushed from last to first, so that the first child is popped first and the labels come out
    // in document order.
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
  return out;
}

// An empty matches field means that no labelled element may match.
struct SelectorCase {
  const char* selector;
  const char* matches;
};

class DOMSelectors : public ::testing::Test {
 protected:
  // Runs before each test of the fixture on a new document, so a test may switch case sensitivity
  // without affecting the others.
  void SetUp() override { doc.LoadFromText(kPage); }
  void Check(const std::vector<SelectorCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(Matching(doc, c.selector), c.matches) << c.selector;
  }
  TDocDOM doc;
};

// Chains are judged from the right. For "h1 ~ p ~ p" p3 matches because p1 stands before it and h1
// before that; p1 has no earlier p, and p2 has no siblings. A combinator with nothing on one side,
// doubled or at either end, makes the selector match nothing.
TEST_F(DOMSelectors, Combinators) {
  Check({
      {"div p", "p1 p2 p3"},
      {"div > p", "p1 p3"},
      {"div>p", "p1 p3"},
      {"body > p", "p4"},
      {"body p", "p1 p2 p3 p4"},
      {"body div p", "p1 p2 p3"},
      {"body > div > span > p", "p2"},
      {"h1 + p", "p1"},
      {"h1+p.note", "p1"},
      {"span + p", "p3"},  // the text node between is passed over
      {"h1 ~ p", "p1 p3"},
      {"span ~ p", "p3"},
      {"div ~ a", "a1 a2 A1"},
      {"h1 ~ p ~ p", "p3"},
      {"div p + span", "s1"},
      {"* p", "p1 p2 p3 p4"},  // the root is an ancestor too
      {"div  \t  p", ""},      // a tab is no combinator: the tag "\t"
      {"div  >  p", "p1 p3"},
      {"div > > p", ""},
      {"div +~ p", ""},
      {"div ", ""},
      {"> p", ""},
      {" p", ""},
      {"div p ", ""},
  });
}

// A list gives the union in document order, not in the order of its parts: "a, b" puts b1 before
// A1. An empty part, as in "a,", adds nothing. Class tests compare whole words without regard to
// case, so ".big" finds "BIG" but not "bigger".
TEST_F(DOMSelectors, ListsTagsIdsAndClasses) {
  Check({
      {"a, b", "a1 a2 b1 A1"},
      {" a ,b ", "a1 a2 b1 A1"},
      {"a,", "a1 a2 A1"},
      {"h1, div > p, #nothing", "h1 p1 p3"},
      {"p", "p1 p2 p3 p4"},
      {"P", "p1 p2 p3 p4"},
      {"p.note", "p1"},
      {"P.NOTE", "p1"},
      {".note", "p1"},
      {".big", "d1 p4"},
      {"div.big", "d1"},
      {"#main", "d1"},
      {"#MAIN", "d1"},
      {"#", "body h1 p1 s1 p2 p3 p4 a1 a2 b1 A1"},  // "#" + an empty ID,
      {"div:hover", "d1"},
      {"div:empty", "d1"},  // only the tag name is tested
      {"p:empty", ""},      // ":" at position 2: the whole text is a tag name
      {":empty", "b1"},
      {":first-child", ""},
      {"span:hover p", "p2"},
      {"", ""},
      {"*", "body d1 h1 p1 s1 p2 p3 p4 a1 a2 b1 A1"},
  });
}

// Values are compared exactly even where class selectors ignore case: "[class~=big]" finds d1
// alone, while ".big" also finds p4. For "~=" the characters ":" and ";" separate words as blanks
// do, so "bold" is found in "font-weight:bold;". An empty text after "*=" matches nothing.
TEST_F(DOMSelectors, AttributeTests) {
  Check({
      {"[href]", "a1 a2"},  // an empty value counts; names are exact
      {"[HREF]", "A1"},
      {"a[href=x]", "a1"},
      {"a[href=\"x\"]", ""},  // quotes in the test are compared too
      {"a[href=]", "a2"},
      {"[class~=big]", "d1"},
      {"[class~=BIG]", "p4"},
      {"[data-x~=big]", "a2"},
      {"[style~=bold]", "p3"},
      {"[title*=ar]", "p3"},
      {"[title*=]", ""},
      {"[lang*=en]", "p3"},
      {"[missing*=x]", ""},
      {"[lang=en]", "p3"},
      {"[\tlang\t=en]", "p3"},  // the name is trimmed
      {"[ lang =en]", ""},        // but a blank is a combinator
      {"[lang= en]", ""},
      {"p[lang]", "p3"},
      {"div[lang]", ""},
      {"h1[n=h1]", "h1"},
      {"[n=p1], [n=p2]", "p1 p2"},
      {"[title=a b]", ""},  // the blank is a combinator
      {"[n]", "body d1 h1 p1 s1 p2 p3 p4 a1 a2 b1 A1"},
      {"[]", ""},
  });
}

TEST_F(DOMSelectors, CaseSensitiveDocument) {
  // Set after loading, so the change must take effect on nodes that are already in the tree. Tag,
  // class and ID tests become exact; attribute names were exact before.
  doc.SetCaseSensitive(true);
  Check({
      {"p", "p1 p2 p3 p4"},
      {"P", ""},
      {"A", "A1"},
      {".BIG", "p4"},
      {"#MAIN", ""},
      {"#main", "d1"},
      {"[HREF]", "A1"},
  });
}

TEST_F(DOMSelectors, NodeCombinatorTests) {
  TDOMNode* p2 = doc.FindLastBySelector("[n=p2]");
  TDOMNode* p3 = doc.FindLastBySelector("[n=p3]");
  ASSERT_NE(p2, nullptr);
  ASSERT_NE(p3, nullptr);
  EXPECT_TRUE(p2->ParentMatches("span"));
  EXPECT_FALSE(p2->ParentMatches("div"));
  EXPECT_TRUE(p2->AncestorMatches("div"));
  // An ancestor has at least one child by definition, so ":empty" can't hold for it.
  EXPECT_TRUE(p2->AncestorMatches(":empty") == false);
  EXPECT_FALSE(p2->AncestorMatches("p"));
  EXPECT_TRUE(p3->PreviousElementMatches("span"));
  // Just the nearest element before p3 counts, and that is the span; h1 stands further back and is
  // found by PrecedingSiblingMatches instead.
  EXPECT_FALSE(p3->PreviousElementMatches("h1"));
  EXPECT_TRUE(p3->PrecedingSiblingMatches("h1"));
  EXPECT_TRUE(p3->PrecedingSiblingMatches(":empty"));  // the text nodes before it
  EXPECT_FALSE(doc.Document->ParentMatches("*"));
  EXPECT_FALSE(doc.Document->AncestorMatches("*"));
  EXPECT_FALSE(doc.Document->PrecedingSiblingMatches("*"));
  EXPECT_TRUE(doc.Document->MatchesSelector("*"));
  // The root of a loaded page has children and isn't empty, whereas the root of a new document is.
  EXPECT_FALSE(doc.Document->MatchesSelector(":empty"));
  TDocDOM empty;
  EXPECT_TRUE(empty.Document->MatchesSelector(":empty"));
}

TEST(DOMQueries, FindLastBySelector) {
  TDocDOM doc;
  doc.LoadFromText("<list><item n=\"1\"/><item n=\"2\"/><item n=\"3\"/></list>");
  EXPECT_EQ(doc.FindLastBySelector("item")->GetAttribute("n"), "3");
  // The root itself takes part in the search and matches "*", so it is returned before anything
  // inside it is looked at.
  EXPECT_EQ(doc.FindLastBySelector("*"), doc.Document);
  EXPECT_EQ(doc.FindLastBySelector("nothing"), nullptr);
  EXPECT_EQ(doc.FindLastBySelector(""), nullptr);
  // The inside of a matching node is not searched.
  doc.LoadFromText("<r><item n=\"1\"><item n=\"2\"/></item></r>");
  // The outer item matches and ends the search, although item 2 comes later in the text. "item
  // item" fails on the outer one, so the search goes inside and finds item 2.
  EXPECT_EQ(doc.FindLastBySelector("item")->GetAttribute("n"), "1");
  EXPECT_EQ(doc.FindLastBySelector("item item")->GetAttribute("n"), "2");
}

TEST(DOMQueries, ByTagName) {
  TDocDOM doc;
  doc.LoadFromText("<r><meta n=\"1\"><meta n=\"2\"/></meta><x><meta n=\"3\"/></x><Meta/></r>");
  // The root's tag name is empty, so an empty name finds the root and not nullptr.
  EXPECT_EQ(doc.FindElementByTagName(""), doc.Document);
  EXPECT_EQ(doc.FindElementByTagName("meta")->GetAttribute("n"), "1");
  EXPECT_EQ(doc.FindElementByTagName("META"), nullptr);
  TDOMNodeArray nodes{doc.Document};  // emptied first
  doc.GetElementsByTagName("meta", false, nodes);
  // Item 2 lies inside item 1 and is passed over without the nested flag. <Meta/> is missing from
  // both results, as the name must match exactly.
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]->GetAttribute("n"), "1");
  EXPECT_EQ(nodes[1]->GetAttribute("n"), "3");
  doc.GetElementsByTagName("meta", true, nodes);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[1]->GetAttribute("n"), "2");
  doc.GetElementsByTagName("none", true, nodes);
  EXPECT_TRUE(nodes.empty());
}

TEST(DOMQueries, ValueGetters) {
  TDocDOM doc;
  doc.LoadFromText("<r><n> 12 </n><t> a<b>c</b> </t><e x=\" v \" y=\"\"/><e/></r>");
  // The calls run while the table is being built, so each row already holds the returned text. A
  // default comes back untrimmed when the element is missing, even if trimming was asked for; it
  // is trimmed only when the element exists without the attribute, giving "d" for " d ".
  struct Case {
    std::string got, expected;
  } cases[] = {
      {doc.GetInnerHTMLByTagName("t", false, "d"), " a<b>c</b> "},
      {doc.GetInnerHTMLByTagName("t", true, "d"), "a<b>c</b>"},
      {doc.GetInnerHTMLByTagName("u", true, " d "), " d "},
      {doc.GetInnerHTMLBySelector("r > t", true, "d"), "a<b>c</b>"},
      {doc.GetInnerHTMLBySelector("u", true, " d "), " d "},
      // The last e has no attribute x: the default, trimmed when asked.
      {doc.GetAttributeBySelector("e", "x", false, " d "), " d "},
      {doc.GetAttributeBySelector("e", "x", true, " d "), "d"},
      {doc.GetAttributeBySelector("[x]", "x", false, ""), " v "},
      {doc.GetAttributeBySelector("[x]", "x", true, ""), "v"},
      {doc.GetAttributeBySelector("[x]", "X", true, "d"), "d"},  // exact name
      {doc.GetAttributeBySelector("[y]", "y", true, "d"), ""},
      {doc.GetAttributeBySelector("u", "x", true, " d "), " d "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_EQ(doc.GetIntByTagName("n", -1), 12);
  // The text of t is no number and u doesn't exist; both give the default.
  EXPECT_EQ(doc.GetIntByTagName("t", -1), -1);
  EXPECT_EQ(doc.GetIntByTagName("u", -1), -1);
}

TEST(DOMQueries, AbsurdSelectorsEndWithoutMatching) {
  TDocDOM doc;
  std::string page;
  for (int i = 0; i < 300; ++i) page += "<a>";
  doc.LoadFromText(page);
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "a ";
  deep += "a";
  // Nested further than the selector depth limit: matches nothing.
  EXPECT_EQ(doc.FindLastBySelector(deep), nullptr);
  EXPECT_NE(doc.FindLastBySelector("a a a a a a a a a a"), nullptr);
  // About a million opening brackets must neither exhaust the stack nor match anything.
  std::string huge(1 << 20, '[');
  EXPECT_EQ(doc.FindLastBySelector(huge + "]"), nullptr);
  std::string blanks(1 << 20, ' ');
  // A run of blanks is one descendant combinator however long it is, so both selectors must end at
  // the same node.
  EXPECT_EQ(doc.FindLastBySelector("a" + blanks + "a"), doc.FindLastBySelector("a a"));
}

// ---- Remembered combinator answers against a plain evaluation

// The plain meaning of a chain of tag names and combinators, evaluated
// straight from the tree: tokens t0 c1 t1 ... ck tk.
bool PlainMatch(const TDOMNode* n, const std::vector<std::string>& tok, int k) {
  // Tag k sits at index 2k and the combinator before it at 2k - 1, so tok needs at least 2k + 1
  // entries. For "a > b" tok is {"a", ">", "b"} and k starts at 1: n must be a b, then its parent
  // is tried as the a with k = 0.
  if (n->TagName != tok[static_cast<size_t>(2 * k)]) return false;
  if (k == 0) return true;
  const std::string& c = tok[static_cast<size_t>(2 * k - 1)];
  if (c == ">") return n->Parent && PlainMatch(n->Parent, tok, k - 1);
  if (c == " ") {
    // Every ancestor has to be tried: the nearest one with the right tag may fail on the rest of
    // the chain while one further up fulfils it.
    for (const TDOMNode* q = n->Parent; q; q = q->Parent)
      if (PlainMatch(q, tok, k - 1)) return true;
    return false;
  }
  if (!n->Parent) return false;
  const auto& sib = n->Parent->Children;
  // The position is found by comparing pointers; the loop has no bound of its own and relies on n
  // being among its parent's children.
  int pos = 0;
  while (sib[static_cast<size_t>(pos)].get() != n) ++pos;
  if (c == "+") {
    // The first sibling to the left that isn't text decides, whatever its answer is; going further
    // back would turn "+" into "~".
    for (int i = pos - 1; i >= 0; --i)
      if (sib[static_cast<size_t>(i)]->NodeType != dntText)
        return PlainMatch(sib[static_cast<size_t>(i)].get(), tok, k - 1);
    return false;
  }
  for (int i = 0; i < pos; ++i)
    if (PlainMatch(sib[static_cast<size_t>(i)].get(), tok, k - 1)) return true;
  return false;
}

TEST(DOMSelectorMemo, AgreesWithPlainEvaluationOnRandomTrees) {
  // The fixed seed makes a failure repeatable, and the message then shows the page and the
  // selector.
  std::mt19937 rng(12345);
  const char* tags[] = {"a", "b", "c"};
  const char* combs[] = {" ", ">", "+", "~"};
  for (int round = 0; round < 30; ++round) {
    // A random page: start tags, end tags (some healing, some stray), text.
    std::string page;
    for (int i = 0; i < 300; ++i) {
      // Of ten values, four give a start tag, three an end tag, one a self-closing element and two
      // a text. Surplus start tags build depth, while end tags that don't fit cause healing or are
      // dropped.
      const unsigned r = rng() % 10;
      const std::string tag = tags[rng() % 3];
      if (r < 4)
        page += "<" + tag + ">";
      else if (r < 7)
        page += "</" + tag + ">";
      else if (r < 8)
        page += "<" + tag + "/>";
      else
        page += "t";
    }
    TDocDOM doc;
    doc.LoadFromText(page);
    std::vector<TDOMNode*> nodes;
    // Collects the nodes once in document order; the pointers stay valid because doc lives until
    // the end of the round.
    TDOMNodeArray stack{doc.Document};
    while (!stack.empty()) {
      TDOMNode* n = stack.back();
      stack.pop_back();
      nodes.push_back(n);
      for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
    }
    for (int s = 0; s < 20; ++s) {
      std::vector<std::string> tok{tags[rng() % 3]};
      std::string selector = tok[0];
      // One to three combinators, so two to four tags. The same number is the index k of the last
      // tag, where PlainMatch starts.
      const int parts = 1 + static_cast<int>(rng() % 3);
      for (int k = 0; k < parts; ++k) {
        tok.push_back(combs[rng() % 4]);
        tok.push_back(tags[rng() % 3]);
        // The descendant combinator is itself a blank and is written as just one; the others get a
        // blank on each side, so {"a", ">", "b"} becomes "a > b".
        selector += (tok[tok.size() - 2] == " " ? " " : " " + tok[tok.size() - 2] + " ") + tok.back();
      }
      // One selector object serves all nodes of the page, so an answer remembered for one node
      // that is wrong for another shows up as a difference from PlainMatch.
      TDOMSelector shared(selector);  // remembers answers across all nodes
      for (const TDOMNode* n : nodes) {
        // The root is expected never to match, since each selector here ends in a tag name.
        const bool plain = n->NodeType != dntRoot && PlainMatch(n, tok, parts);
        ASSERT_EQ(shared.Matches(n), plain) << page << "\n" << selector;
        // The same question asked through the text, without the shared object, tells a fault in
        // the remembering from one in the matching itself.
        ASSERT_EQ(n->MatchesSelector(selector), plain) << page << "\n" << selector;
      }
    }
  }
}

}  // namespace
