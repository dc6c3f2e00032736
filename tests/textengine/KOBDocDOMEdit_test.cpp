/*
 * Checks the edits on a parsed markup tree by comparing the text written afterwards, and that the
 * parser ends a tag name at a tab or line break. Short cases go through Edited, which loads, edits
 * and writes in one step; tests that look at the tree or at an error code keep their own TDocDOM.
 * One test runs a long chain of edits on a very deep tree in a thread with little stack, where
 * later steps rely on the names and texts left by earlier ones.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "foundation/containers/KOBTypes.h"
#include "foundation/regex/KOBRegExprErrors.h"
#include "textengine/dom/KOBDocDOM.h"

namespace {

// Works on a fresh document for each call, so cases cannot affect one another.
std::string Edited(const std::string& AText, const std::function<void(TDocDOM&)>& AEdit) {
  TDocDOM d;
  d.LoadFromText(AText);
  AEdit(d);
  return d.GetText();
}

TEST(DocDOMEdit, InnerTextsAndTagNames) {
  EXPECT_EQ(Edited("<a>x</a><b>x<i>y</i></b>", [](TDocDOM& d) { d.ReplaceInInnerText("x", "z", true, false, false); }),
            "<a>z</a><b>x<i>y</i></b>");
  // The last flag asks for a match of the whole name. Without it, in the next case, both letters
  // of "bb" are replaced and give "strongstrong".
  EXPECT_EQ(Edited("<b>1</b><bb>2</bb>", [](TDocDOM& d) { d.ReplaceInTagNames("b", "strong", true, false, true); }),
            "<strong>1</strong><bb>2</bb>");
  EXPECT_EQ(Edited("<b>1</b><bb>2</bb>", [](TDocDOM& d) { d.ReplaceInTagNames("b", "strong", true, false, false); }),
            "<strong>1</strong><strongstrong>2</strongstrong>");
  // Position -1 appends and 0 changes nothing; counting starts at 1.
  EXPECT_EQ(Edited("<a><b>1</b></a>", [](TDocDOM& d) { d.InsertIntoTagNames("x", -1); }), "<ax><bx>1</bx></ax>");
  EXPECT_EQ(Edited("<a><b>1</b></a>", [](TDocDOM& d) { d.InsertIntoTagNames("x", 0); }), "<a><b>1</b></a>");
  EXPECT_EQ(Edited("<p> a </p><q> b </q>", [](TDocDOM& d) { d.TrimInnerTextBySelector("q", true, true); }),
            "<p> a </p><q>b</q>");
  EXPECT_EQ(Edited("<p>ab</p>", [](TDocDOM& d) { d.ChangeCaseOfInnerText(wtUppercase); d.PrependToTagNames(""); }),
            "<p>AB</p>");
}

// ASCII texts change case in place; the others through the case mapping.
TEST(DocDOMEdit, CaseOfAsciiAndOtherTexts) {
  // Uppercase turns the one character ß into "SS", so a text can change its length and the mapping
  // cannot work byte by byte. The e after it is written as \x65, because a plain e would be read
  // as part of the hex escape.
  const struct {
    const char* in;
    int32_t mode;
    const char* out;
  } cases[] = {
      {"<p>ab Cd-9</p>", wtUppercase, "<p>AB CD-9</p>"},
      {"<p>AB Cd-9</p>", wtLowercase, "<p>ab cd-9</p>"},
      {"<p>stra\xC3\x9F\x65 \xC3\xA4</p>", wtUppercase, "<p>STRASSE \xC3\x84</p>"},
      {"<p>\xC3\x84" "B</p>", wtLowercase, "<p>\xC3\xA4" "b</p>"},
      {"<p>ab cd</p>", wtUppercaseWords, "<p>Ab Cd</p>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Edited(c.in, [&](TDocDOM& d) { d.ChangeCaseOfInnerText(c.mode); }), c.out) << c.in;
}

TEST(DocDOMEdit, AttributeTargetsAndSelectionScope) {
  const std::string page = "<img src=\"a\" alt=\"b\"/><a src=\"c\" href=\"d\">t</a>";
  // The attribute name is matched without regard to case. conjAND needs both the element and the
  // attribute to fit, so only the src of img changes. conjOR below takes all attributes of img and
  // also src on other elements, which leaves href alone.
  EXPECT_EQ(Edited(page, [](TDocDOM& d) { d.ReplaceInAttributeNamesSelected("img", "SRC", conjAND, "src", "S", true, false, false); }),
            "<img S=\"a\" alt=\"b\"/><a src=\"c\" href=\"d\">t</a>");
  EXPECT_EQ(Edited(page, [](TDocDOM& d) { d.AppendToAttributeNamesSelected("img", "SRC", conjOR, "_"); }),
            "<img src_=\"a\" alt_=\"b\"/><a src_=\"c\" href=\"d\">t</a>");
  EXPECT_EQ(Edited(page, [](TDocDOM& d) { d.ReplaceInAttributeValuesSelected("", "href", conjAND, "d", "D", true, false, false); }),
            "<img src=\"a\" alt=\"b\"/><a src=\"c\" href=\"D\">t</a>");
  // An empty search text matches nothing, so the page stays as it is.
  EXPECT_EQ(Edited(page, [](TDocDOM& d) { d.ReplaceInAttributeValues("", "x", true, false, false); }), page);
  EXPECT_EQ(ParseNameList("a;b,,c"), (TStrArray{"a", "b", "", "c"}));
  EXPECT_TRUE(ParseNameList("").empty());
}

TEST(DocDOMEdit, RemovalsKeepIdsAndClassesAndDropWhatIsEmpty) {
  TDocDOM d;
  d.LoadFromText("<p id=\"x\" class=\"c\">1</p><script>a<b>c</b></script><div><script/></div>");
  // The attributes disappear from the written text, but the element can still be found by its id
  // and class.
  d.Document->ClearAttributes(true);
  EXPECT_EQ(d.FindLastBySelector("#x")->TagName, "p");
  EXPECT_NE(d.FindLastBySelector(".c"), nullptr);
  d.Document->DeleteElementsBySelector("script");
  EXPECT_EQ(d.GetText(), "<p>1</p><div></div>");

  const std::string t = "<r><p> </p><q><s></s></q>x</r>";
  // An element whose children were all removed counts as empty itself, so q goes together with s.
  // The flag decides whether a text of blanks only, as in p, counts as empty.
  EXPECT_EQ(Edited(t, [](TDocDOM& e) { e.DeleteEmptyElements("*", true); }), "<r>x</r>");
  EXPECT_EQ(Edited(t, [](TDocDOM& e) { e.DeleteEmptyElements("*", false); }), "<r><p> </p>x</r>");

  // Names are compared as given: " y" with its leading blank does not fit y, which stays.
  EXPECT_EQ(Edited("<a x=\"1\" y=\"2\" z=\"3\"/>", [](TDocDOM& e) { e.Document->DeleteAttributes(true, {"x", " y", "z"}); }),
            "<a y=\"2\"/>");
}

TEST(DocDOMEdit, StoppedSearchReportsItsCode) {
  TDocDOM d;
  const std::string hard = std::string(30, 'a') + "!";
  d.LoadFromText("<a v=\"" + hard + "\">" + hard + "</a>");
  int32_t error = 0;
  d.ReplaceInAttributeValues("(a+)+$", "x", true, true, false, &error);
  EXPECT_EQ(error, kRegExprErrMatchTooComplex);
  // Reset so that the second code can only come from the second call.
  error = 0;
  d.ReplaceInInnerText("(a+)+$", "x", true, true, false, &error);
  EXPECT_EQ(error, kRegExprErrMatchTooComplex);
  EXPECT_EQ(d.GetText(), "<a v=\"" + hard + "\">" + hard + "</a>");
}

// Every operation on a deep tree, on a thread with a small stack.
TEST(DocDOMEdit, DeepTreesOnASmallStack) {
  // Static, because pthread_create takes a plain function pointer and the lambda passed to it can
  // therefore capture nothing.
  static const std::function<void()> work = [] {
    // 256 KiB of stack for 100000 levels is less than 3 bytes a level, so a step that called
    // itself once per level would overflow. This includes the destruction of d, which also happens
    // on this thread.
    const int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<d a=\"1\">";
    text += "x";
    TDocDOM d;
    d.LoadFromText(text);
    d.ReplaceInInnerText("x", "y", true, false, false);
    d.ReplaceInTagNames("d", "e", true, false, true);
    // Elements are called e since the step before, and this one renames a to b, the name the later
    // steps use.
    d.ReplaceInAttributeNamesSelected("e", "a", conjAND, "a", "b", true, false, false);
    d.ReplaceInAttributeValuesSelected("e", "", conjOR, "1", "2", true, false, false);
    d.TrimInnerTextBySelector("e", true, true);
    d.TrimAttributeValuesBySelector("e", true, true);
    d.TrimAttributeValuesByNames("b", true, true);
    d.PrependToTagNamesBySelector("e", "p");
    d.AppendToAttributeValues("v");
    d.InsertIntoInnerText("z", 1);
    d.ChangeCaseOfTagNames(wtUppercase);
    d.Document->ClearAttributesBySelector("*", true);
    d.Document->DeleteAttributes(true, {"b"});
    d.Document->DeleteElementsBySelector("nothing");
    d.DeleteEmptyElements("*", true);
    EXPECT_EQ(d.Document->Children.size(), 1u);
    // "z" was inserted in front of "y", so this empties the only text. Before it no element was
    // empty and the tree survived; now the removal has to pass from the innermost element up to
    // the top.
    d.ReplaceInInnerText("zy", "", true, false, false);
    d.DeleteEmptyElements("*", false);
    EXPECT_TRUE(d.Document->Children.empty());
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, [](void*) -> void* { work(); return nullptr; }, nullptr), 0);
  // Waits for the work to end, so that its failed checks still count for this test.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace

namespace {

// A tab or line break after a tag name ends the name, in start, end and
// empty-element tags.
TEST(DocDOMParser, TabAndLineBreakEndTheTagName) {
  // White space around attributes is not kept: one blank is written before an attribute and none
  // before the closing bracket. The slash inside a quoted value must not turn the tag into an
  // empty element.
  struct Case { std::string in, out; } cases[] = {
      {"<a\nhref=\"x/y\">t</a>", "<a href=\"x/y\">t</a>"},
      {"<img\tsrc=\"a/b.png\"/>x", "<img src=\"a/b.png\"/>x"},
      {"<p>1</p\n>2", "<p>1</p>2"},
      {"<a\r\nb=\"1\"\r\n>t</a>", "<a b=\"1\">t</a>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    TDocDOM d;
    d.LoadFromText(c.in);
    EXPECT_EQ(d.GetText(), c.out);
  }
}

}  // namespace
