// Placeholders on outside bytes. Input: the text, then optionally a NUL and
// a source path (else a fixed one). Every placeholder function of the
// system runs on it, and the engine's content placeholders too. What must
// hold: a text without '%' comes back unchanged, and the path placeholders
// stay within their growth limit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/basic/KOBBasic.h"
#include "fuzz/FuzzSupport.h"
#include "textengine/engine/KOBMorphexObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string input(reinterpret_cast<const char*>(AData), ASize);
  const size_t nul = input.find('\0');
  const std::string text = input.substr(0, nul);
  const std::string path =
      nul == std::string::npos ? std::string("/home/user/Docs/Letters 2024/Report.final.TXT") : input.substr(nul + 1);
  const bool plain = text.find('%') == std::string::npos;
  const TDateTime when = 45292.75;  // 2024-01-01 18:00

  const std::string results[] = {
      ReplaceDatePlaceholders(text, false, when),
      ReplaceDatePlaceholders(text, true, when),
      ReplaceDatePlaceholdersWithSuffix(text, "-m", false, when),
      ReplaceSizePlaceholders(text, 1234567890123),
      ReplaceSizePlaceholders(text, -1),
      ReplaceNumPlaceholders(text, -2147483647 - 1),
      ReplaceAbsNumPlaceholder(text, 7, 2147483647),
  };
  for (const std::string& r : results) FUZZ_CHECK(!plain || r == text, "a text without placeholders changed");
  const std::string files = ReplaceFilePlaceholders(text, path);
  FUZZ_CHECK(!plain || files == text, "a text without placeholders changed");
  FUZZ_CHECK(files.size() <= 4 * text.size() + kMaxPlaceholderGrowth, "the path placeholders grew past their limit");

  TMorphexObj engine;
  engine.FileName = path;
  engine.FileNumber = 3;
  engine.FileCount = 12;
  const std::string content = engine.ReplacePlaceholdersInText(text);
  FUZZ_CHECK(!plain || content == text, "the engine changed a text without placeholders");
  return 0;
}
