// The tolerant mark-up parser and the serializer: round trips, healing of
// missing end tags, the inputs that do not come back unchanged, metadata
// files as the document readers meet them, and pages nested so deeply that
// any recursion over the tree would overflow a reader thread's stack.
#include <pthread.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "tests/common/TempDir.h"
#include "textengine/dom/KOBDocDOM.h"

namespace {

// A new document for each call keeps one row's Prolog or tree from reaching the next. The tables
// below rely on this, since a load without "<!" or "<?" leaves an earlier Prolog in place.
std::string RoundTrip(const std::string& text) {
  TDocDOM doc;
  doc.LoadFromText(text);
  return doc.GetText();
}

// A compact picture of the tree: elements as name(children), closing type
// as a suffix (/ self-closing, ~ no end tag), attributes as [text], text
// nodes quoted, verbatim nodes in braces.
std::string Shape(const TDOMNode* n) {
  // Calls itself once per tree level, which suits the small inputs of the tables but not the deep
  // pages further down. For "<p>one<br>two</p>" the result is "(p('one',br~('two')))": the text
  // after the unclosed br has become its child.
  std::string s;
  if (n->NodeType == dntText) return "'" + n->Text + "'";
  if (n->NodeType == dntVerbatim) return "{" + n->Text + "}";
  // The root adds no name, just the parentheses around its children, so a document without nodes
  // gives "" and not "()".
  if (n->NodeType != dntRoot) {
    s = n->TagName;
    if (n->Attributes.Count() > 0) s += "[" + n->Attributes.ToAttributeText() + "]";
    // An ordinary element gets no suffix, and neither does one that was still open at the end of
    // the text: "<a><b>x" gives "(a(b('x')))". Elements closed by the end tag of an outer one do
    // get "~", as b and c in "<a><b><c>x</a>".
    if (n->ClosingType == dncSelfClosing) s += "/";
    if (n->ClosingType == dncNone) s += "~";
  }
  if (!n->Children.empty()) {
    s += "(";
    for (size_t i = 0; i < n->Children.size(); ++i) {
      if (i) s += ",";
      s += Shape(n->Children[i].get());
    }
    s += ")";
  }
  return s;
}

// The document owns the nodes and dies on return, so the picture is handed back as a string and no
// node pointer leaves.
std::string ShapeOf(const std::string& text) {
  TDocDOM doc;
  doc.LoadFromText(text);
  return Shape(doc.Document);
}

// Missing end tags survive when an outer end tag closed the element: in "<a><b><c>x</a>" b and c
// are marked as having none and are written without one. Elements still open at the end of the
// text belong in the lossy table instead, unless an unfinished tag or verbatim part swallowed the
// rest.
TEST(DOMParser, ExactRoundTrips) {
  const char* cases[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a x=\"1\">b</a>",
      "<p>one<br>two</p>",
      "<a><b><c>x</a>",
      "<root>\r\n  <item n=\"1\">a</item>\r\n  <item n=\"2\"/>\r\n</root>\r\n",
      "<br/>",
      "<p><input disabled></p>",
      "<a>1 &lt; 2 &amp; &#x41;</a>",
      "text before <b>x</b> after",
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>T</title></head></html>\n",
      "<ul><li>one<li>two<li>three</ul>",
      "<r><!-- note --><a/></r>",
      "<?xml version=\"1.0\"?><root/>\n<!-- written at the end -->\n",
      "<p>></p>",
      "a > b",
      "<x>\xC3\xA4\xE2\x82\xAC<y \xC3\xA4=\"\xF0\x9F\x98\x80\"/></x>",
      "",
      // Comments, CDATA, declarations and instructions keep every byte;
      // a "<" inside them starts nothing.
      "<r><!-- see <http://a/b/> --><a/></r>",
      "<r><!-- mail <name@example.org> --><b>t</b></r>\n",
      "<r><!--  a   b  --></r>",
      "<r><![CDATA[<a></b> & ]]> ]] > ]]></r>",
      "<r><?pi a/b <c> ?><x/></r>",
      "<r><!ELEMENT e (#PCDATA)><x/></r>",
      "<!DOCTYPE r [\n<!ENTITY e \"a>b\">\n<!-- ] > -->\n]>\n<r>&e;</r>",
      "<!doctype html><html><body><!----><p>x</p><!---></body></html>",
      "<a/><!-- never closed <b>",
      "<a><![CDATA[ never closed",
      "<!-- c -->",
      "<?xml version=\"1.0\"?>",
      // A "<" that starts nothing is text, and so is a tag left unfinished.
      "1 < 2 and 3 > 2",
      "1<2 and 3>2",
      "<p>x < y</p>",
      "a < b <i>x</i>",
      "<>x<>y",
      "<a>x<b c=\"d",
      "<a>x<b c",
      "<a><b c<d>y</d></a>",
      // A ">" inside a quoted value belongs to the value.
      "<a title=\"a > b\" t=\"<c>\">z</a>",
  };
  // EXPECT lets the remaining rows run after a failure, and the streamed input tells which row it
  // was.
  for (const char* c : cases) EXPECT_EQ(RoundTrip(c), c) << c;
}

// Inputs whose text changes on the way through, and how.
TEST(DOMParser, KnownLossyInputs) {
  // Each row pairs an input with the exact text expected after one load and one write. The last
  // rows guard the stability test below: dropping the stray end tag in "<a>x<</b>!-- y</a>" would
  // leave "<!--", which the next load would read as a comment.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<a><b>x", "<a><b>x</b></a>"},  // still open at the end: end tags written
      {"</x>", ""},                    // end tag without an open element
      {"<a><b></c>x</b></a>", "<a><b>x</b></a>"},
      {"<img src=\"a.png\" />", "<img src=\"a.png\"/>"},
      {"<a title='x'>y</a>", "<a title=\"x\">y</a>"},
      {"<a title='say \"hi\"'>y</a>", "<a title='say \"hi\"'>y</a>"},
      {"<a href=x  target=_top>y</a>", "<a href=\"x\" target=\"_top\">y</a>"},
      // A "/" just before ">" that is not an empty-element tag's is dropped,
      // as written back it would make one.
      {"<p><br / ></p>", "<p><br></p>"},
      {"<p><a b/ c/ >x</a></p>", "<p><a b/ c>x</a></p>"},
      {"<p><a/ >x</a></p>", "<p><a>x</a></p>"},
      // An end tag's attributes are not kept.
      {"<a>x</a\nhref=\"y\">", "<a>x</a>"},
      // A construct that runs to the end of the text takes the end tags of
      // the elements still open with it.
      {"<a><b>x<!-- y", "<a><b>x<!-- y"},
      {"<a>x<", "<a>x<</a>"},
      // An end tag that closes nothing is dropped, but not right after a
      // "<" that it stopped: "<</x>!--" must not turn into a comment.
      {"<a>x</b>y</a>", "<a>xy</a>"},
      {"<a>x<</b>!-- y</a>", "<a>x<</b>!-- y</a>"},
      {"<a>x<c</b>d></a>", "<a>x<c</b>d></a>"},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundTrip(c.in), c.out) << c.in;
}

// Shapes catch what a round trip can't show, because a wrongly built tree may still print the same
// text. "<p>x < y</p>" has to give one text node 'x < y', not two, and "<a/b/>" drops the inner
// slash and yields the self-closing element "ab".
TEST(DOMParser, TreeShapes) {
  struct Case {
    const char* in;
    const char* shape;
  } cases[] = {
      {"<p>one<br>two</p>", "(p('one',br~('two')))"},
      {"<a><b><c>x</a>", "(a(b~(c~('x'))))"},
      {"<a><b>x", "(a(b('x')))"},
      {"<img src=\"a.png\" />", "(img[src=\"a.png\"]/)"},
      {"<br/>", "(br/)"},
      {"<a/b/>", "(ab/)"},
      {"<p><input disabled></p>", "(p(input[disabled]~))"},
      {"<a\nhref=\"x\">y</a>", "(a[href=\"x\"]('y'))"},  // a line break ends a name as a blank does
      {"<a\thref=\"x\" b=\"c\">y</a>", "(a[href=\"x\" b=\"c\"]('y'))"},
      {"x<a>y</a>z", "('x',a('y'),'z')"},
      {"<r> <a/> </r>", "(r(' ',a/,' '))"},
      {"<a><a>x</a></a>", "(a(a('x')))"},
      {"<p>></p>", "(p('>'))"},
      {"<r><!-- c --><a/></r>", "(r({<!-- c -->},a/))"},
      {"<x/><!-- c -->", "(x/,{<!-- c -->})"},
      {"<r><!-- <name@example.org> --><b>t</b></r>", "(r({<!-- <name@example.org> -->},b('t')))"},
      {"<r><![CDATA[</r>]]></r>", "(r({<![CDATA[</r>]]>}))"},
      {"<r><?p <x>?>t</r>", "(r({<?p <x>?>},'t'))"},
      {"<img\nsrc=\"a/b.png\"/>", "(img[src=\"a/b.png\"]/)"},
      {"<a>x</a\n>y", "(a('x'),'y')"},
      {"<a title=\"a > b\">t</a>", "(a[title=\"a > b\"]('t'))"},
      {"<p>x < y</p>", "(p('x < y'))"},
      {"<a><b c<d>y</d></a>", "(a('<b c',d('y')))"},
      {"<a>x<b c=\"d</a>", "(a~('x<b c=\"d</a>'))"},
      {"</>", ""},
      {"<r></></r>", "(r)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShapeOf(c.in), c.shape) << c.in;
}

// The prolog is the stretch before the first element, plain text included: "text <!-- c --> <a/>"
// puts "text <!-- c --> " there. Verbatim parts after the first element stay in the tree, and a
// document without elements is prolog throughout if it holds "<!" or "<?".
TEST(DOMParser, Prolog) {
  struct Case {
    const char* in;
    const char* prolog;
    const char* shape;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\r\n<a x=\"1\">b</a>", "<?xml version=\"1.0\"?>\r\n",
       "(a[x=\"1\"]('b'))"},
      {"text <!-- c --> <a/>", "text <!-- c --> ", "(a/)"},
      {"text <a/>", "", "('text ',a/)"},  // no "<!" or "<?": text node, prolog kept
      {"<a/><?pi x?>", "", "(a/,{<?pi x?>})"},
      {"<!-- <a> --><r/>", "<!-- <a> -->", "(r/)"},
      {"<!DOCTYPE r [<!ELEMENT r ANY>]><r/>", "<!DOCTYPE r [<!ELEMENT r ANY>]>", "(r/)"},
      {"<?x?>1 < 2<r/>", "<?x?>1 < 2", "(r/)"},
      {"<!DOCTYPE html><?x?>", "<!DOCTYPE html><?x?>", ""},
      {"<!x><", "<!x><", ""},  // a last "<" starts nothing
  };
  for (const auto& c : cases) {
    TDocDOM doc;
    // The preset value separates a Prolog set to empty from one left alone: "<a/><?pi x?>" must
    // overwrite it with "", while "text <a/>" must not touch it.
    doc.Prolog = "old";
    doc.LoadFromText(c.in);
    // The expected value depends on the input. With neither "<!" nor "<?" anywhere in it, "old" is
    // expected and the row's prolog column is ignored; otherwise that column counts, even when it
    // is empty.
    EXPECT_EQ(doc.Prolog, std::string(c.in).find("<!") == std::string::npos &&
                                  std::string(c.in).find("<?") == std::string::npos
                              ? "old"
                              : c.prolog)
        << c.in;
    EXPECT_EQ(Shape(doc.Document), c.shape) << c.in;
  }
}

// Declared entities are neither expanded nor fetched. The references stay as written in text and
// attribute values, and so does the predefined &amp;, so a reader of these values gets them
// undecoded.
TEST(DOMParser, NoDTDAndNoEntities) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"boom\"><!ENTITY f SYSTEM "
      "\"file:///etc/passwd\">]>\n<r a=\"&e;\">&e;&f;&amp;</r>";
  TDocDOM doc;
  doc.LoadFromText(text);
  EXPECT_EQ(doc.GetText(), text);
  EXPECT_EQ(doc.GetInnerHTMLByTagName("r", false, ""), "&e;&f;&amp;");
  EXPECT_EQ(doc.FindElementByTagName("r")->GetAttribute("a"), "&e;");
  EXPECT_EQ(doc.FindElementByTagName("!ENTITY"), nullptr);  // the DOCTYPE is prolog
}

TEST(DOMParser, BareAndUnquotedAttributesAreSeenByQueries) {
  TDocDOM doc;
  doc.LoadFromText("<form><input disabled type=checkbox checked></form>");
  // Comparing node pointers shows that the three selectors reach the very same element, whether
  // its attribute is bare or has an unquoted value.
  TDOMNode* input = doc.FindLastBySelector("input[disabled]");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(doc.FindLastBySelector("[type=checkbox]"), input);
  EXPECT_EQ(doc.FindLastBySelector("[checked]"), input);
  EXPECT_EQ(input->GetAttribute("type"), "checkbox");
  EXPECT_EQ(input->Attributes.Count(), 3);
  // Serializing treats the two kinds differently: a bare attribute stays bare, while an unquoted
  // value gains quotes.
  EXPECT_EQ(doc.GetText(), "<form><input disabled type=\"checkbox\" checked></form>");
}

// A second load must start from an empty tree; if it appended, the text would be "<a>x</a><b/>".
TEST(DOMParser, LoadReplacesTheTree) {
  TDocDOM doc;
  doc.LoadFromText("<a>x</a>");
  EXPECT_TRUE(doc.LoadFromText("<b/>"));
  EXPECT_EQ(doc.GetText(), "<b/>");
}

TEST(DOMSerializer, OuterInnerAndClosingTypes) {
  TDocDOM doc;
  doc.LoadFromText("<r><p class=\"c\">a<b>b</b></p><br/><hr></r>");
  TDOMNode* p = doc.FindElementByTagName("p");
  EXPECT_EQ(p->GetOuterHTML(), "<p class=\"c\">a<b>b</b></p>");
  EXPECT_EQ(p->GetInnerHTML(), "a<b>b</b>");
  // Children[0] is the text node "a". It has no tags of its own, so its inner and outer text are
  // the same.
  EXPECT_EQ(p->Children[0]->GetInnerHTML(), "a");
  EXPECT_EQ(p->Children[0]->GetOuterHTML(), "a");
  // This equality holds because the input has no prolog. A prolog is kept in doc.Prolog, outside
  // the tree, and GetText writes it in front.
  EXPECT_EQ(doc.Document->GetOuterHTML(), doc.GetText());
  // A self-closing element that gains children is written with an end tag;
  // one without end tag keeps none.
  TDOMNode* br = doc.FindElementByTagName("br");
  br->AddChild("t", dntText);
  TDOMNode* hr = doc.FindElementByTagName("hr");
  // Setting the type by hand makes the next checks depend on the serializer alone, not on what the
  // parser recorded when </r> closed the hr.
  hr->ClosingType = dncNone;
  EXPECT_EQ(doc.GetText(), "<r><p class=\"c\">a<b>b</b></p><br>t</br><hr></r>");
  hr->AddChild("u", dntText);
  EXPECT_EQ(hr->GetOuterHTML(), "<hr>u");
}

// The separator goes between text nodes, not between elements. The empty b adds nothing, so the
// result is "x|y" and not "x||y", whereas blanks count as text: "<r> <a>x</a> </r>" has three text
// nodes and gives " ,x, ".
TEST(DOMSerializer, InnerText) {
  struct Case {
    const char* in;
    const char* sep;
    const char* out;
  } cases[] = {
      {"<r><a>x</a><b></b><c>y</c></r>", "|", "x|y"},
      {"<a>1 &lt; 2</a>", "|", "1 &lt; 2"},
      {"<r> <a>x</a> </r>", ",", " ,x, "},
      {"<r><a><b>x</b>y</a>z</r>", "", "xyz"},
      {"<r/>", "|", ""},
  };
  for (const auto& c : cases) {
    TDocDOM doc;
    doc.LoadFromText(c.in);
    EXPECT_EQ(doc.Document->GetInnerText(c.sep), c.out) << c.in;
  }
  TDocDOM doc;
  doc.LoadFromText("<a>1 &lt; 2</a>");
  EXPECT_EQ(doc.FindElementByTagName("a")->GetInnerText("|"), "1 &lt; 2");
  // Asked directly, a text node returns its own text, the same as its parent does here.
  EXPECT_EQ(doc.FindElementByTagName("a")->Children[0]->GetInnerText("|"), "1 &lt; 2");
}

// Writing, reading and writing again gives the same text, also for damaged
// mark-up: documents with every construct, cut, spliced and sprinkled with
// the bytes the parser decides on, from a fixed seed.
TEST(DOMParser, WriteReadWriteIsStableOnDamagedInputs) {
  // The first two seeds cover prolog, verbatim parts and the attribute styles; the third has
  // crossed end tags and slashes before ">", which the writer has to change.
  const std::string seeds[] = {
      "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"a>b\"><!-- ]> -->]>\n"
      "<r a=\"1\" b='2' c=3 d><!-- x <y/> --><p class=\"k\">t<br/>u<br>v</p>"
      "<![CDATA[<z>]]><?pi ?></r>\n",
      "<html><head><meta charset=utf-8><title>T</title></head><body><p>a < b<img src=\"x/y.png\" />"
      "<a href='q' title=\"1 > 0\">l</a></body></html>",
      "<a><b><c>x</a></b>y</c><d/ ><e / >z</e></d>",
  };
  const std::string sprinkle = "<>/\"'= !?-[]\n\tab";
  // The standard fixes the output sequence of mt19937, and the remainder below replaces the
  // library distributions, whose results may differ between implementations. A failing input
  // therefore comes up again on every platform where size_t holds the 32-bit draws.
  std::mt19937 rng(20261212);
  // Gives a value from 0 to n - 1, and 0 for n = 0 instead of dividing by zero.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % (n == 0 ? 1 : n)); };
  auto writeOnce = [](const std::string& text) {
    TDocDOM doc;
    doc.LoadFromText(text);
    return doc.GetText();
  };
  for (const std::string& seed : seeds) {
    // Three seeds with 600 rounds each make 1800 damaged documents, and each starts again from the
    // untouched seed with one to six edits.
    for (int round = 0; round < 600; ++round) {
      std::string text = seed;
      const int edits = 1 + static_cast<int>(pick(6));
      for (int e = 0; e < edits; ++e) {
        // The position may equal the length, which lets the inserts append. Erasing is skipped
        // there, and std::string itself clips counts that reach past the end.
        const size_t at = pick(text.size() + 1);
        switch (pick(4)) {
          case 0: text.insert(at, 1, sprinkle[pick(sprinkle.size())]); break;
          case 1: if (at < text.size()) text.erase(at, 1 + pick(4)); break;
          case 2: text.insert(at, seed.substr(pick(seed.size()), pick(12))); break;
          // Cuts off everything from the position on, so constructs end halfway; position 0 leaves
          // an empty text that later edits can fill again.
          default: text.resize(at); break;
        }
      }
      // The first write may differ from the damaged input through healing, added quotes or dropped
      // end tags. The second must not differ from the first, or a document would keep changing
      // each time it is loaded and saved.
      const std::string once = writeOnce(text);
      const std::string twice = writeOnce(once);
      // ASSERT ends the whole test at the first unstable input, and the message carries the text
      // that is needed to turn it into a table row.
      ASSERT_EQ(twice, once) << "input: " << text;
    }
  }
}

// ---- Metadata files as the document readers meet them

const char* kDocxCore =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
    "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>Bericht &amp; "
    "Plan</dc:title><dc:subject></dc:subject><dc:creator>Max Muster</dc:creator>"
    "<cp:keywords/><cp:lastModifiedBy>Eva</cp:lastModifiedBy><cp:revision> 4 </cp:revision>"
    "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2020-05-01T10:00:00Z</dcterms:created>"
    "</cp:coreProperties>";

TEST(DOMFixtures, DocxCoreProperties) {
  TDocDOM doc;
  doc.LoadFromText(kDocxCore);
  EXPECT_EQ(doc.GetText(), kDocxCore);
  EXPECT_EQ(doc.GetInnerHTMLByTagName("dc:title", true, "?"), "Bericht &amp; Plan");
  EXPECT_EQ(doc.GetInnerHTMLByTagName("dc:creator", true, "?"), "Max Muster");
  // An element that is present but empty gives "", while a missing one gives the default, as
  // dc:description does in the next line. Readers can tell the two apart.
  EXPECT_EQ(doc.GetInnerHTMLByTagName("dc:subject", true, "?"), "");
  EXPECT_EQ(doc.GetInnerHTMLByTagName("dc:description", true, "?"), "?");
  // Blanks around the number are accepted, so " 4 " is 4. Text that is no number, an empty element
  // and a missing one fall back to the default alike.
  EXPECT_EQ(doc.GetIntByTagName("cp:revision", -1), 4);
  EXPECT_EQ(doc.GetIntByTagName("dc:creator", -1), -1);
  EXPECT_EQ(doc.GetIntByTagName("cp:keywords", -1), -1);
  EXPECT_EQ(doc.GetIntByTagName("cp:missing", -1), -1);
  TDOMNode* created = doc.FindElementByTagName("dcterms:created");
  ASSERT_NE(created, nullptr);
  // GetAttribute on a node ignores the case of the name, unlike the tag lookup at the end of this
  // test and the attribute tests in selectors.
  EXPECT_EQ(created->GetAttribute("XSI:TYPE"), "dcterms:W3CDTF");
  EXPECT_EQ(created->GetInnerText(""), "2020-05-01T10:00:00Z");
  EXPECT_EQ(doc.FindElementByTagName("DC:TITLE"), nullptr);  // tag lookups are exact
}

const char* kOdtMeta =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.3\">"
    "<office:meta><meta:initial-creator>Eva Beispiel</meta:initial-creator>"
    "<dc:title>Notizen</dc:title><dc:language>de-DE</dc:language>"
    "<meta:document-statistic meta:table-count=\"0\" meta:page-count=\"7\" "
    "meta:word-count=\"1234\"/></office:meta></office:document-meta>";

TEST(DOMFixtures, OdtMeta) {
  TDocDOM doc;
  doc.LoadFromText(kOdtMeta);
  EXPECT_EQ(doc.GetText(), kOdtMeta);
  EXPECT_EQ(doc.GetInnerHTMLByTagName("meta:initial-creator", false, ""), "Eva Beispiel");
  EXPECT_EQ(doc.GetInnerHTMLByTagName("dc:language", false, ""), "de-DE");
  TDOMNode* stat = doc.FindElementByTagName("meta:document-statistic");
  ASSERT_NE(stat, nullptr);
  EXPECT_EQ(stat->ClosingType, dncSelfClosing);
  // The statistics are attributes of an element without content, so they are read from the found
  // node as integers and not through GetIntByTagName, which reads the inside of an element.
  EXPECT_EQ(stat->GetAttributeInt("meta:page-count", 0), 7);
  EXPECT_EQ(stat->GetAttributeInt("meta:word-count", 0), 1234);
  // A selector reads "meta:document-statistic" as the tag "meta" with a
  // pseudo-class, so readers look such names up by tag name.
  EXPECT_EQ(doc.GetAttributeBySelector("meta:document-statistic", "meta:page-count", true, "-"),
            "-");
}

const char* kEpubContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "  <rootfiles>\n"
    "    <rootfile full-path=\"OEBPS/content.opf\" "
    "media-type=\"application/oebps-package+xml\"/>\n"
    "  </rootfiles>\n"
    "</container>\n";

const char* kEpubOpf =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<package xmlns=\"http://www.idpf.org/2007/opf\" unique-identifier=\"uid\" version=\"3.0\">\n"
    "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
    "    <dc:identifier id=\"uid\">urn:uuid:12345678</dc:identifier>\n"
    "    <dc:title>Der Titel</dc:title>\n"
    "    <dc:creator id=\"c1\">Jane Roe</dc:creator>\n"
    "    <dc:language>de</dc:language>\n"
    "    <meta property=\"dcterms:modified\">2021-01-01T00:00:00Z</meta>\n"
    "    <meta property=\"schema:numberOfPages\">321</meta>\n"
    "    <meta name=\"cover\" content=\"cover-image\"/>\n"
    "  </metadata>\n"
    "  <manifest>\n"
    "    <item id=\"nav\" href=\"nav.xhtml\" properties=\"nav\" media-type=\"application/xhtml+xml\"/>\n"
    "    <item id=\"cover-image\" href=\"img/cover.jpg\" media-type=\"image/jpeg\" properties=\"cover-image\"/>\n"
    "  </manifest>\n"
    "</package>\n";

TEST(DOMFixtures, EpubContainerAndPackage) {
  TDocDOM container;
  container.LoadFromText(kEpubContainer);
  // The indentation and line breaks between the elements are text nodes too, so they have to come
  // back byte for byte.
  EXPECT_EQ(container.GetText(), kEpubContainer);
  EXPECT_EQ(container.GetAttributeBySelector("rootfile", "full-path", true, ""),
            "OEBPS/content.opf");

  TDocDOM opf;
  opf.LoadFromText(kEpubOpf);
  EXPECT_EQ(opf.GetText(), kEpubOpf);
  EXPECT_EQ(opf.GetInnerHTMLByTagName("dc:title", true, ""), "Der Titel");
  EXPECT_EQ(opf.GetInnerHTMLBySelector("#c1", true, ""), "Jane Roe");
  // Inside brackets a colon is part of the value, so prefixed property names work here, although a
  // prefixed tag name in a selector does not.
  EXPECT_EQ(opf.GetInnerHTMLBySelector("meta[property=dcterms:modified]", true, ""),
            "2021-01-01T00:00:00Z");
  TDOMNode* pages = opf.FindLastBySelector("meta[property=schema:numberOfPages]");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->GetInnerText(""), "321");
  EXPECT_EQ(opf.GetAttributeBySelector("meta[name=cover]", "content", true, ""), "cover-image");
  // "~=" compares whole words. The nav item's "nav" doesn't match, so the href comes from the
  // cover item.
  EXPECT_EQ(opf.GetAttributeBySelector("item[properties~=cover-image]", "href", true, ""),
            "img/cover.jpg");
  EXPECT_EQ(opf.GetAttributeBySelector("package", "unique-identifier", true, ""), "uid");
}

const char* kHtmlHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"de-DE\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title> Startseite </title>\n"
    "<meta name=\"author\" content=\"Anna\">\n"
    "<meta property=\"schema:numberOfPages\" content=\"12\">\n"
    "<meta name=\"description\" content=\"A &amp; B\">\n"
    "<link rel=stylesheet href=style.css>\n"
    "</head>\n"
    "<body><p>x</p></body>\n"
    "</html>\n";

TEST(DOMFixtures, HtmlHead) {
  TDocDOM doc;
  doc.LoadFromText(kHtmlHead);
  EXPECT_EQ(doc.Prolog, "<!DOCTYPE html>\n");
  EXPECT_EQ(doc.GetAttributeBySelector("html", "lang", true, ""), "de-DE");
  // With trimming asked for, the blanks in " Startseite " go; the tree itself keeps them, as the
  // comparison of the whole text at the end shows.
  EXPECT_EQ(doc.GetInnerHTMLByTagName("title", true, ""), "Startseite");
  EXPECT_EQ(doc.GetAttributeBySelector("meta[name=author]", "content", true, ""), "Anna");
  EXPECT_EQ(doc.GetAttributeBySelector("meta[property=schema:numberOfPages]", "content", true, ""),
            "12");
  EXPECT_EQ(doc.GetAttributeBySelector("meta[name=description]", "content", false, ""),
            "A &amp; B");
  EXPECT_EQ(doc.GetAttributeBySelector("link[rel=stylesheet]", "href", false, ""), "style.css");
  EXPECT_EQ(doc.GetAttributeBySelector("meta[charset]", "charset", false, ""), "utf-8");
  // Unclosed meta elements nest inside one another until </head> closes them.
  TDOMNodeArray metas;
  // The flag true also collects matches inside other matches, which is needed here because each
  // later meta lies within the one before it.
  doc.GetElementsByTagName("meta", true, metas);
  ASSERT_EQ(metas.size(), 4u);
  EXPECT_EQ(metas[1]->GetAttribute("name"), "author");
  EXPECT_EQ(metas[1]->Parent, metas[0]);
  EXPECT_EQ(metas[0]->ClosingType, dncNone);
  // With false the search doesn't enter a match. The other three meta elements lie inside the
  // first, so just one is left.
  doc.GetElementsByTagName("meta", false, metas);
  EXPECT_EQ(metas.size(), 1u);
  // Closed again as written; only the unquoted values gain quotes.
  std::string expected = kHtmlHead;
  // 29 is the length of "rel=stylesheet href=style.css": 14 characters, a blank and 14 more.
  // Changing the link line in kHtmlHead means changing this text and count as well, since replace
  // throws when find returns npos.
  expected.replace(expected.find("rel=stylesheet href=style.css"), 29,
                   "rel=\"stylesheet\" href=\"style.css\"");
  EXPECT_EQ(doc.GetText(), expected);
}

// ---- Files

TEST(DOMFiles, LoadFromFile) {
  TempDir dir;
  TDocDOM doc;
  // Little-endian UTF-16 with its byte order mark: after FF FE, each character takes two bytes,
  // low byte first. E4 00 is U+00E4 and arrives in the tree as the UTF-8 bytes C3 A4, without the
  // mark.
  const std::string utf16 =
      Bytes({0xFF, 0xFE, '<', 0, 'a', 0, '>', 0, 0xE4, 0, '<', 0, '/', 0, 'a', 0, '>', 0});
  EXPECT_TRUE(doc.LoadFromFile(dir.File("a.xml", utf16)));
  EXPECT_EQ(doc.GetText(), "<a>\xC3\xA4</a>");

  // A missing file counts as an empty document, so true does not mean that a file was read. The
  // count of 0 also shows that the tree of the previous load is gone.
  EXPECT_TRUE(doc.LoadFromFile(dir / "missing.xml"));
  EXPECT_EQ(doc.Document->Count(), 0);

  EXPECT_TRUE(doc.LoadFromFile(dir.Folder("folder")));
  EXPECT_EQ(doc.Document->Count(), 0);
}

TEST(DOMFiles, LoadFromFileCapsTheSize) {
  TempDir dir;
  TDocDOM doc;
  const std::string path = dir.File("big.xml", "<a>0123456789</a>");  // 17 bytes
  // The limit is inclusive: 17 bytes pass with a limit of 17 and fail with 16. The refused load
  // returns false and leaves an empty tree, not the one loaded just before.
  doc.MaxFileSize = 17;
  EXPECT_TRUE(doc.LoadFromFile(path));
  EXPECT_EQ(doc.GetText(), "<a>0123456789</a>");
  doc.MaxFileSize = 16;
  EXPECT_FALSE(doc.LoadFromFile(path));
  EXPECT_EQ(doc.Document->Count(), 0);
  EXPECT_EQ(kDOMMaxFileSize, 64 * 1024 * 1024);
}

// ---- Deep pages

// Runs AWork on a thread with a small stack (as reader threads may have):
// a walk that recursed with the depth of the tree would overflow it.
void RunOnSmallStack(const std::function<void()>& AWork) {
  // An ASSERT that fails in here returns from this helper only, and the calling test goes on.
  // Callers therefore start their results with values that fail their own checks if the work never
  // ran.
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  // 1 MiB shared by 200000 levels leaves about 5 bytes for each, far less than any call frame
  // needs, so recursion over the deep page can't succeed by luck.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 1024 * 1024), 0);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  // The thread gets just the address of AWork. That is valid because the join below waits for the
  // thread before the reference can go out of scope; the const removed here is put back in the
  // trampoline.
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&AWork)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// None of the br elements has an end tag, so each one becomes the parent of everything after it
// and the tree grows about one level per line. The </body> at the end closes them all at once.
TEST(DOMDeepPage, TwoHundredThousandBreaksOnASmallStack) {
  const int kLines = 200000;
  std::string page = "<html><body>\n";
  // Starts with the line break after <body>; the one added after the loop is the break that
  // follows </html>.
  std::string expectedText = "\n";
  for (int i = 0; i < kLines; ++i) {
    page += "line <b>" + std::to_string(i) + "</b> text<br>\n";
    expectedText += "line " + std::to_string(i) + " text\n";
  }
  page += "</body></html>\n";
  expectedText += "\n";
  const std::string firstBrStart = "<br>\nline <b>1</b> text<br>\nline <b>2";

  std::string text, innerText, lastB, firstBrTag;
  size_t brs = 0, bsNested = 0;
  // tableB starts as true because false is the passing answer, and the other flags start as false
  // for the same reason turned round.
  bool tableB = true, deepestInBody = false, caseFlagOnDeepest = false;
  RunOnSmallStack([&] {
    auto doc = std::make_unique<TDocDOM>();
    doc->LoadFromText(page);
    text = doc->GetText();
    innerText = doc->Document->GetInnerText("");
    TDOMNodeArray nodes;
    doc->GetElementsByTagName("br", true, nodes);
    brs = nodes.size();
    // In document order the last br is also the deepest, since each lies inside the one before it.
    const TDOMNode* deepest = nodes.empty() ? nullptr : nodes.back();
    doc->GetElementsByTagName("b", true, nodes);
    bsNested = nodes.size();
    // Nothing matches, so no search can stop early. Walking up from every b afresh would take
    // about 200000 times 100000 steps on average, some 20 billion; the test finishes in reasonable
    // time only if ancestor answers are reused.
    tableB = doc->FindLastBySelector("table b") != nullptr;
    const TDOMNode* last = doc->FindLastBySelector("body b, i");
    lastB = last ? last->GetInnerText("") : "";
    const TDOMNode* firstBr = doc->FindLastBySelector("br");
    // Only the beginning is kept, because the first br contains nearly the whole page.
    firstBrTag = firstBr ? firstBr->GetOuterHTML().substr(0, firstBrStart.size()) : "";
    deepestInBody = deepest && deepest->MatchesSelector("html body br");
    // The switch has to reach nodes that already exist, down to the deepest one, again without
    // recursion.
    doc->SetCaseSensitive(true);
    caseFlagOnDeepest = deepest && deepest->CaseSensitive;
    doc.reset();  // frees the deep tree on this stack
  });
  EXPECT_EQ(text, page);
  EXPECT_EQ(innerText, expectedText);
  EXPECT_EQ(brs, static_cast<size_t>(kLines));
  EXPECT_EQ(bsNested, static_cast<size_t>(kLines));
  EXPECT_FALSE(tableB);
  // "body b" matches every b (each inside the br before it, none inside a
  // b): the last is the last line's.
  EXPECT_EQ(lastB, std::to_string(kLines - 1));
  EXPECT_EQ(firstBrTag, firstBrStart);  // the first br holds the rest of the page
  EXPECT_TRUE(deepestInBody);
  EXPECT_TRUE(caseFlagOnDeepest);
}

TEST(DOMDeepPage, DeepNestingAndUnmatchedEndTags) {
  const int kDepth = 100000;
  std::string nested, closing;
  for (int i = 0; i < kDepth; ++i) nested += "<div>";
  nested += "x";
  for (int i = 0; i < kDepth; ++i) closing += "</div>";
  std::string strays;
  for (int i = 0; i < kDepth; ++i) strays += "</font>";

  std::string balanced, healed;
  RunOnSmallStack([&] {
    TDocDOM doc;
    // Looking through all 100000 open div elements for each stray </font> would cost 10 billion
    // comparisons, so this also exercises how quickly the parser finds that no such element is
    // open.
    doc.LoadFromText(nested + strays + closing);  // every </font> finds nothing
    balanced = doc.GetText();
    // Loading into the same document also frees the previous deep tree on the small stack. The div
    // elements closed by </p> are written without end tags, so the text comes back unchanged.
    doc.LoadFromText("<p>" + nested + "</p>");  // one end tag closes everything
    healed = doc.GetText();
  });
  EXPECT_EQ(balanced, nested + closing);
  EXPECT_EQ(healed, "<p>" + nested + "</p>");
}

}  // namespace
