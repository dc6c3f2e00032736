// Action lists on outside bytes: the input is an action list in its line
// format; the engine runs it on a small fixed sample that every kind finds
// something in (text, lines, a table, mark-up) and writes the result.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

const char kSample[] =
    "<a x=\"1\"><b class=\"c\">Text one</b><b>two</b></a>\n"
    "name,count,price\n"
    "\"p,q\",2,3.5\n"
    "line 4 \xC3\xA4\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static fuzz::TInputFile sample({"sample.txt"});
  sample.Write(reinterpret_cast<const uint8_t*>(kSample), sizeof kSample - 1);
  const std::string input(reinterpret_cast<const char*>(AData), ASize);

  TMorphexActionList list;
  list.LoadFromText(input);
  const size_t lines = static_cast<size_t>(std::count(input.begin(), input.end(), '\n')) +
                       static_cast<size_t>(std::count(input.begin(), input.end(), '\r')) + 1;
  FUZZ_CHECK(static_cast<size_t>(list.Count()) <= lines, "more actions than lines");
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TActionListActionRecord& a = list.Items[i];
    FUZZ_CHECK(a.DefinitionIndex > 0 && a.DefinitionIndex < list.ActionDefinitionsCount(), "an action of no kind");
    for (const TIntArray& scope : a.ScopeLists)
      FUZZ_CHECK(std::is_sorted(scope.begin(), scope.end()) &&
                     std::adjacent_find(scope.begin(), scope.end()) == scope.end(),
                 "a scope list that is not ascending and unique");
  }

  TMorphexObj engine;
  engine.CSVSeparatorFieldsRead = engine.CSVSeparatorFieldsWrite = ",";
  engine.ActionListGeneral = list;
  if (engine.LoadFile(sample.Path())) (void)engine.SaveFile(fuzz::WorkFolder() + "/out.txt");
  return 0;
}
