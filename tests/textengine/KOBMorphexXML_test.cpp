// The engine's XML and HTML families through LoadFile and SaveFile.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "foundation/regex/KOBRegExprErrors.h"
#include "tests/common/TempDir.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

using Options = std::function<void(TMorphexObj&)>;

// Options set for one conversion can't reach the next, because the engine is built anew each time.
// Conversions in one test share just the directory and its two file names.
class MorphexXML : public ::testing::Test {
 protected:
  std::string Convert(const std::string& in, const Options& setup, TFileProcessStatus* status = nullptr) {
    TMorphexObj e;
    setup(e);
    const std::string src = dir.File("src.xml", in);
    const std::string target = dir / "out.xml";
    // The output name is reused by each call in a test. Without this removal, a save that writes
    // nothing would seem to succeed with the previous case's bytes.
    std::filesystem::remove(target);
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value.
    EXPECT_TRUE(e.LoadFile(src));
    const TFileProcessStatus s = e.SaveFile(target);
    if (status) *status = s;
    return std::filesystem::exists(target) ? ReadBytes(target) : "<none>";
  }
  TempDir dir;
};

// Three families at once, each of which would leave a visible trace: "just text" would turn upper
// case or gain a ">", and the blank input would vanish.
const Options kSeveral = [](TMorphexObj& e) {
  e.ActionXMLWriting = e.XMLWritingUpperCase = true;
  e.ActionXMLDeleteElements = e.XMLDeleteElementsWhitespace = true;
  e.ActionXMLPrepend = e.XMLPrependToInnerText = e.XMLPrependToInnerTextAll = true;
  e.XMLPrependToInnerTextText = ">";
};

TEST_F(MorphexXML, TextsWithoutElementsComeBackUnchanged) {
  for (const std::string& in : {std::string(), std::string("just text\n"), std::string("  \r\n")}) {
    TFileProcessStatus status = 0;
    EXPECT_EQ(Convert(in, kSeveral, &status), in);
    EXPECT_EQ(status, fpsNotModified);
  }
}

// Each row compares the whole output, so what must stay untouched counts as much as what changes.
// The name list is sensitive to blanks: "a,b" removes both attributes, while "a, b" removes a and
// keeps b.
TEST_F(MorphexXML, Families) {
  struct Case {
    const char* name;
    std::string in;
    Options setup;
    std::string out;
  } cases[] = {
      {"lower case with start values", "<A Href=\"X\">T</A>",
       [](TMorphexObj& e) { e.ActionXMLWriting = e.XMLWritingLowerCase = true; }, "<a href=\"x\">t</a>"},
      {"attribute names without selector choose the attributes", "<a href=\"x\" id=\"x\">t</a>",
       [](TMorphexObj& e) {
         e.ActionXMLReplaceInAttributeValues = true; e.XMLReplaceInAttributeValuesAll = false;
         // Both attributes hold "x", so the id left as it was shows that the name list made the
         // choice.
         e.XMLReplaceInAttributeValuesSearchFor = "x"; e.XMLReplaceInAttributeValuesReplaceWith = "y";
         e.XMLReplaceInAttributeValuesAttributeNames = "href";
       },
       "<a href=\"y\" id=\"x\">t</a>"},
      {"delete text with names but no selector deletes nothing", "<a href=\"x\">t</a>",
       [](TMorphexObj& e) {
         // Unlike the replace row above, a name list alone selects nothing here, and href keeps
         // its "x".
         e.ActionXMLDeleteText = e.XMLDeleteFromAttributeValues = true; e.XMLDeleteFromAttributeValuesText = "x";
         e.XMLDeleteFromAttributeValuesAttributeNames = "href";
       },
       "<a href=\"x\">t</a>"},
      {"delete attributes a,b", "<p a=\"1\" b=\"2\" c=\"3\">t</p>",
       [](TMorphexObj& e) { e.ActionXMLDeleteAttributes = true; e.XMLDeleteAttributesWithNames = "a,b"; },
       "<p c=\"3\">t</p>"},
      {"delete attributes a, b keeps b", "<p a=\"1\" b=\"2\">t</p>",
       [](TMorphexObj& e) { e.ActionXMLDeleteAttributes = true; e.XMLDeleteAttributesWithNames = "a, b"; },
       "<p b=\"2\">t</p>"},
      {"delete empty and white-space elements", "<r><p> </p><q></q>x</r>",
       [](TMorphexObj& e) { e.ActionXMLDeleteElements = e.XMLDeleteElementsEmpty = e.XMLDeleteElementsWhitespace = true; },
       "<r>x</r>"},
      {"trim both ends by equal selectors", "<p> a </p><q> b </q>",
       [](TMorphexObj& e) {
         e.ActionXMLTrim = e.XMLTrimTextLeft = e.XMLTrimTextRight = true;
         // The q element holds the same kind of padded text and keeps its blanks, as the selector
         // names p.
         e.XMLTrimTextLeftMatchingSelector = e.XMLTrimTextRightMatchingSelector = "p";
       },
       "<p>a</p><q> b </q>"},
      {"trim attribute values on the right by name", "<p a=\" 1 \" b=\" 2 \">t</p>",
       [](TMorphexObj& e) {
         e.ActionXMLTrim = e.XMLTrimAttributeValuesRight = true; e.XMLTrimAttributeValuesRightAttributeNames = "a";
       },
       "<p a=\" 1\" b=\" 2 \">t</p>"},
      {"insert into tag names", "<ab>t</ab>",
       [](TMorphexObj& e) {
         e.ActionXMLInsert = e.XMLInsertIntoTagNames = e.XMLInsertIntoTagNamesAll = true;
         // Positions count from 1 and the text goes in before that character: 2 in "ab" gives
         // "axb", in the start and the end tag alike.
         e.XMLInsertIntoTagNamesText = "x"; e.XMLInsertIntoTagNamesPosition = 2;
       },
       "<axb>t</axb>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.in, c.setup), c.out) << c.name;
}

// Comments, the DOCTYPE with its internal subset, CDATA sections and
// instructions are not element mark-up: an inner-text change passes them
// byte for byte, also where they hold "<", "/" and the searched text.
TEST_F(MorphexXML, CommentsDeclarationsAndCDATAComeBackByteForByte) {
  // The "]" and ">" inside the subset's comment, and the "<b>" in the quoted entity, must not end
  // the DOCTYPE early or open an element.
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<!DOCTYPE note [\r\n  <!ENTITY who \"old <b>\">\r\n  <!-- ] > old -->\r\n]>\r\n"
      "<note>\r\n  <!-- see <http://a/b/old/> and <name@example.org>, old -->\r\n"
      "  <?render old/x <y>?>\r\n  <to>";
  // The title value holds both a ">" that must not close the tag and an "old" that is no inner
  // text.
  const std::string tail =
      "</to>\r\n  <body><![CDATA[old </body> <old/> ]]></body>\r\n"
      "  <!--old--><p title=\"a > old\">x</p>\r\n</note>\r\n";
  const std::string out = Convert(head + "old" + tail, [](TMorphexObj& e) {
    e.ActionXMLReplaceInInnerTexts = true;
    e.XMLReplaceInInnerTextSearchFor = "old";
    e.XMLReplaceInInnerTextReplaceWith = "new";
  });
  EXPECT_EQ(out, head + "new" + tail);
}

TEST_F(MorphexXML, BudgetStopInAnAttributeReplaceFails) {
  TFileProcessStatus status = 0;
  EXPECT_EQ(Convert("<a v=\"" + std::string(30, 'a') + "!\">t</a>",
                    [](TMorphexObj& e) {
                      e.ActionXMLReplaceInAttributeValues = e.XMLReplaceInAttributeValuesRegEx = true;
                      // Thirty a's can be split into groups in 2^29 ways, and the "!" makes "$"
                      // fail after each, so backtracking runs into the limit. The save must then
                      // report failure and leave no output file.
                      e.XMLReplaceInAttributeValuesSearchFor = "(a+)+$";
                    },
                    &status),
            "<none>");
  EXPECT_EQ(status, fpsProcessingFailed);
}

}  // namespace
