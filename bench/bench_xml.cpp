// The engine's XML families and the document editing operations on large
// trees.
//
// 1. A 50 MB XML document (records with attributes, texts, comments and
//    CDATA) goes through the engine's tree and back: the parse and write
//    round trip is the peer, and each family over all nodes is timed on its
//    own (tree built before, written after) and printed as a ratio to it.
// 2. Every editing operation on pages of 100,000 and 200,000 lines, each
//    line one level deeper than the one before (an unclosed <br> per line),
//    printed with the ratio of the two times: a linear operation gives 2.
//    These are the operating thread's processor times (best of five), which
//    waiting for a processor on a busy machine does not lengthen; the wall
//    times follow.
//
// bench_xml [megabytes]   (default 50)
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "bench/BenchUtils.h"
#include "textengine/dom/KOBDocDOM.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

std::string Document(int64_t ABytes) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- generated <for/> timing -->\n<catalog>\n";
  for (int64_t i = 0; static_cast<int64_t>(doc.size()) < ABytes; ++i) {
    const std::string n = std::to_string(i);
    doc += "  <record id=\"r" + n + "\" class=\"item k" + std::to_string(i % 7) + "\" lang=\"en\">\n";
    doc += "    <title> Title number " + n + " </title>\n";
    doc += "    <author role=\"main\">Author " + std::to_string(i % 1000) + "</author>\n";
    doc += "    <note><![CDATA[a < b & c]]></note><empty></empty><!-- c " + n + " -->\n";
    doc += "    <price currency=\"EUR\">" + std::to_string(i % 100) + ".50</price>\n  </record>\n";
  }
  doc += "</catalog>\n";
  return doc;
}

// Best of ARuns runs of AWork; ASetup runs untimed before each.
double BestOf(int ARuns, const std::function<void()>& ASetup, const std::function<void()>& AWork) {
  double best = 1e300;
  for (int r = 0; r < ARuns; ++r) {
    ASetup();
    const auto t0 = bench::Clock::now();
    AWork();
    best = std::min(best, bench::Seconds(t0, bench::Clock::now()));
  }
  return best;
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Best processor time and best wall time of ARuns runs of AWork; ASetup
// runs untimed before each.
void BestTimes(int ARuns, const std::function<void()>& ASetup, const std::function<void()>& AWork, double& ACpu,
               double& AWall) {
  ACpu = AWall = 1e300;
  for (int r = 0; r < ARuns; ++r) {
    ASetup();
    const double c0 = ThreadSeconds();
    const auto t0 = bench::Clock::now();
    AWork();
    AWall = std::min(AWall, bench::Seconds(t0, bench::Clock::now()));
    ACpu = std::min(ACpu, ThreadSeconds() - c0);
  }
}

void Families(int64_t ABytes) {
  const std::string text = Document(ABytes);
  std::printf("document: %.1f MB\n", static_cast<double>(text.size()) / 1e6);
  TMorphexObj engine;
  const double roundTrip = BestOf(2, [] {},
                                     [&] {
                                       engine.CurrentText = text;
                                       engine.SetMode(tmXML);
                                       engine.SetMode(tmPlainText);
                                     });
  std::printf("parse and write round trip: %.3f s%s\n", roundTrip,
              engine.CurrentText == text ? "" : " (TEXT CHANGED)");

  struct TFamily {
    const char* Name;
    std::function<void(TMorphexObj&)> Setup;
    void (TMorphexObj::*Run)();
  } families[] = {
      {"replace in inner texts",
       [](TMorphexObj& e) { e.XMLReplaceInInnerTextSearchFor = "number"; e.XMLReplaceInInnerTextReplaceWith = "no."; },
       &TMorphexObj::DoXMLReplaceInInnerTexts},
      {"replace in attribute values",
       [](TMorphexObj& e) {
         e.XMLReplaceInAttributeValuesSearchFor = "EUR";
         e.XMLReplaceInAttributeValuesReplaceWith = "USD";
       },
       &TMorphexObj::DoXMLReplaceInAttributeValues},
      {"upper case (texts, names, attributes)", [](TMorphexObj& e) { e.XMLWritingUpperCase = true; },
       &TMorphexObj::DoXMLWriting},
      {"trim inner texts", [](TMorphexObj& e) { e.XMLTrimTextLeft = e.XMLTrimTextRight = e.XMLTrimTextLeftAll = e.XMLTrimTextRightAll = true; },
       &TMorphexObj::DoXMLTrim},
      {"prepend to inner texts",
       [](TMorphexObj& e) {
         e.XMLPrependToInnerText = e.XMLPrependToInnerTextAll = true;
         e.XMLPrependToInnerTextText = "> ";
       },
       &TMorphexObj::DoXMLPrepend},
      {"delete empty elements", [](TMorphexObj& e) { e.XMLDeleteElementsEmpty = true; },
       &TMorphexObj::DoXMLDeleteElements},
  };
  for (const TFamily& f : families) {
    TMorphexObj e;
    f.Setup(e);
    const double t = BestOf(
        2,
        [&] {
          e.SetMode(tmPlainText);
          e.CurrentText = text;
          e.SetMode(tmXML);
        },
        [&] { (e.*f.Run)(); });
    std::printf("family %-40s %.3f s = %.2f x round trip (goal at most 1.5)\n", f.Name, t, t / roundTrip);
  }
}

// A page whose every line nests one level deeper than the line before.
std::string Page(int64_t ALines) {
  std::string page = "<html><body>\n";
  for (int64_t i = 0; i < ALines; ++i)
    page += "<p class=\"c\" data-n=\" " + std::to_string(i) + " \"> line " + std::to_string(i) + " </p><i></i><br>\n";
  page += "</body></html>\n";
  return page;
}

void Operations() {
  using TOp = std::function<void(TDocDOM&)>;
  const struct {
    const char* Name;
    TOp Op;
  } ops[] = {
      {"ReplaceInInnerText", [](TDocDOM& d) { d.ReplaceInInnerText("line", "row", true, false, false); }},
      {"ReplaceInInnerTextBySelector",
       [](TDocDOM& d) { d.ReplaceInInnerTextBySelector("body p.c", "line", "row", true, false, false); }},
      {"ReplaceInInnerText (pattern)", [](TDocDOM& d) { d.ReplaceInInnerText("l(i)ne", "r$1w", true, true, false); }},
      {"PrependToInnerText", [](TDocDOM& d) { d.PrependToInnerText(">"); }},
      {"AppendToInnerTextBySelector", [](TDocDOM& d) { d.AppendToInnerTextBySelector("br ~ p", "<"); }},
      {"InsertIntoInnerText", [](TDocDOM& d) { d.InsertIntoInnerText("|", 3); }},
      {"ChangeCaseOfInnerText", [](TDocDOM& d) { d.ChangeCaseOfInnerText(wtUppercase); }},
      {"TrimInnerText", [](TDocDOM& d) { d.TrimInnerText(true, true); }},
      {"ReplaceInTagNames", [](TDocDOM& d) { d.ReplaceInTagNames("p", "div", true, false, true); }},
      {"PrependToTagNamesBySelector", [](TDocDOM& d) { d.PrependToTagNamesBySelector("br", "x-"); }},
      {"ChangeCaseOfTagNames", [](TDocDOM& d) { d.ChangeCaseOfTagNames(wtUppercase); }},
      {"ReplaceInAttributeNames", [](TDocDOM& d) { d.ReplaceInAttributeNames("data-", "d-", true, false, false); }},
      {"ReplaceInAttributeValuesSelected",
       [](TDocDOM& d) { d.ReplaceInAttributeValuesSelected("p", "data-n", conjAND, " ", "", true, false, false); }},
      {"AppendToAttributeValues", [](TDocDOM& d) { d.AppendToAttributeValues("!"); }},
      {"InsertIntoAttributeNamesSelected",
       [](TDocDOM& d) { d.InsertIntoAttributeNamesSelected("", "class", conjOR, "_", 1); }},
      {"ChangeCaseOfAttributeValues", [](TDocDOM& d) { d.ChangeCaseOfAttributeValues(wtUppercase); }},
      {"TrimAttributeValues", [](TDocDOM& d) { d.TrimAttributeValues(true, true); }},
      {"TrimAttributeValuesByNames", [](TDocDOM& d) { d.TrimAttributeValuesByNames("data-n", true, true); }},
      {"ClearAttributesBySelector", [](TDocDOM& d) { d.Document->ClearAttributesBySelector(".c", true); }},
      {"DeleteAttributes", [](TDocDOM& d) { d.Document->DeleteAttributes(true, {"class"}); }},
      {"DeleteElementsBySelector", [](TDocDOM& d) { d.Document->DeleteElementsBySelector("i"); }},
      {"DeleteEmptyElements", [](TDocDOM& d) { d.DeleteEmptyElements("*", true); }},
  };
  const std::string small = Page(100000), large = Page(200000);
  std::printf("\nediting operations on nested pages: 100,000 and 200,000 lines (goal: ratio at most 2.5)\n");
  for (const auto& op : ops) {
    double cpu[2], wall[2];
    for (int k = 0; k < 2; ++k) {
      std::unique_ptr<TDocDOM> doc;
      BestTimes(
          5,
          [&] {
            doc = std::make_unique<TDocDOM>();
            doc->LoadFromText(k == 0 ? small : large);
          },
          [&] { op.Op(*doc); }, cpu[k], wall[k]);
    }
    std::printf("%-34s %8.1f ms %8.1f ms  ratio %.2f   (wall %.1f / %.1f ms, ratio %.2f)\n", op.Name, cpu[0] * 1e3,
                cpu[1] * 1e3, cpu[1] / cpu[0], wall[0] * 1e3, wall[1] * 1e3, wall[1] / wall[0]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t megabytes = argc > 1 ? std::atol(argv[1]) : 50;
  std::printf("(the machine is shared with other builds: times vary)\n");
  Families(megabytes * 1000 * 1000);
  Operations();
  return 0;
}
