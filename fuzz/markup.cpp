// Mark-up on outside bytes. Input: a selector, one "\n", then the mark-up
// text (an input without "\n" is mark-up only, with the selector "*").
// What must hold: write -> read -> write is stable, and the selector's
// remembered combinator answers (one selector tested against the nodes in
// document order) equal the answers of a fresh selector for each node.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "textengine/dom/KOBDocDOM.h"

namespace {

// Nodes checked against a fresh selector each (that walk is quadratic).
constexpr size_t kFreshChecks = 64;

// The nodes in document order, without recursion.
std::vector<const TDOMNode*> Nodes(const TDOMNode* ARoot) {
  std::vector<const TDOMNode*> out, stack = {ARoot};
  while (!stack.empty()) {
    const TDOMNode* n = stack.back();
    stack.pop_back();
    out.push_back(n);
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string input(reinterpret_cast<const char*>(AData), ASize);
  const size_t nl = input.find('\n');
  const std::string selector = nl == std::string::npos ? "*" : input.substr(0, nl);
  const std::string markup = nl == std::string::npos ? input : input.substr(nl + 1);

  TDocDOM doc;
  doc.LoadFromText(markup);
  const std::string written = doc.GetText();
  TDocDOM again;
  again.LoadFromText(written);
  FUZZ_CHECK(again.GetText() == written, "written mark-up reads back otherwise:\n" + written);

  const std::vector<const TDOMNode*> nodes = Nodes(doc.Document);
  TDOMSelector remembered(selector);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const bool match = remembered.Matches(nodes[i]);
    if (i < kFreshChecks) {
      TDOMSelector fresh(selector);
      FUZZ_CHECK(fresh.Matches(nodes[i]) == match, "a remembered answer differs for node " + std::to_string(i));
    }
  }
  (void)doc.FindLastBySelector(selector);
  (void)doc.GetInnerHTMLBySelector(selector, true, "");
  (void)doc.GetAttributeBySelector(selector, "id", true, "");
  TDOMNodeArray found;
  doc.GetElementsByTagName("a", true, found);
  if (!nodes.empty()) (void)nodes.back()->GetInnerText(" ");

  // Edits by the selector, then once more through writing and reading.
  doc.Document->Edit(dtAttributeValues, TDOMTextChange::Replace("a", "b", false, false, false), &selector, nullptr,
                     conjAND, true, nullptr);
  doc.Document->Edit(dtInnerText, TDOMTextChange::Insert("|", 2), &selector, nullptr, conjAND, true, nullptr);
  doc.Document->DeleteElementsBySelector(selector);
  TDocDOM edited;
  edited.LoadFromText(doc.GetText());
  (void)edited.GetText();
  return 0;
}
