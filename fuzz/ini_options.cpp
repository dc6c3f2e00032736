// Settings text on outside bytes: the input is read as an INI document, and
// its keys set the engine's options by name (a key that names no option is
// mapped to one, so that the fuzzer reaches every option without knowing the
// names); the engine then converts a small fixed sample with those options.
// What must hold:
//  - write -> read -> write of the document is stable;
//  - any value written reads back as it was, also after writing the
//    document and reading it again (but for a backslash right before a line
//    break, which the format reads as an escape); a deleted key reads as
//    missing (a list key: one key fewer, as the list numbers anew);
//  - an option that took a text gives back a text form that it takes again
//    and gives back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "textengine/engine/KOBMorphexObjects.h"
#include "textengine/ini/KOBDocINI.h"

namespace {

constexpr size_t kMaxOptionsSet = 64;

const char kSample[] =
    "<p class=\"a\" id=\"x\">Hello, World</p>\r\n"
    "name;count;price\r\n"
    "\"b;c\";2;3.5\r\n"
    "%c% line 4 \xC3\xA4\xC3\xB6 %num% %filename%\r\n"
    "  last line\t";

bool SameSections(const TDocINI& A, const TDocINI& B) {
  if (A.Sections().size() != B.Sections().size()) return false;
  for (size_t i = 0; i < A.Sections().size(); ++i)
    if (A.Sections()[i].Name != B.Sections()[i].Name || A.Sections()[i].Keys != B.Sections()[i].Keys) return false;
  return true;
}

bool BackslashBeforeLineBreak(const std::string& AText) {
  return AText.find("\\\r") != std::string::npos || AText.find("\\\n") != std::string::npos;
}

std::string OptionName(const std::string& AKey) {
  const TStrArray& names = TMorphexObj::OptionNames();
  for (const std::string& n : names)
    if (n == AKey) return n;
  uint32_t h = 2166136261u;
  for (unsigned char c : AKey) h = (h ^ c) * 16777619u;
  return names[h % names.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static fuzz::TInputFile sample({"sample.txt"});
  sample.Write(reinterpret_cast<const uint8_t*>(kSample), sizeof kSample - 1);
  const std::string input(reinterpret_cast<const char*>(AData), ASize);

  // The document: write -> read -> write.
  TDocINI ini;
  ini.LoadFromText(input);
  const std::string written = ini.GetText();
  TDocINI again;
  again.LoadFromText(written);
  FUZZ_CHECK(again.GetText() == written, "a written document reads back otherwise:\n" + written);
  FUZZ_CHECK(SameSections(ini, again), "a written document reads back as other keys:\n" + written);

  // A value of any bytes (the input itself) there and back; the stored
  // format reads a backslash right before a line break as the literal pair,
  // so such a value is left out.
  if (!BackslashBeforeLineBreak(input)) {
    TDocINI values = ini;
    values.WriteString("fuzz", "value", input);
    FUZZ_CHECK(values.ReadString("fuzz", "value", "") == input, "a written value reads back otherwise");
    TDocINI reread;
    reread.LoadFromText(values.GetText());
    FUZZ_CHECK(reread.ReadString("fuzz", "value", "") == input, "a saved value reads back otherwise");
  }

  // Deleting the first key of every section: one key fewer each time. A
  // list section ("name|0", "name|1", ...) numbers its keys anew, so there
  // the name of the deleted key may read again, as the next key's.
  TDocINI deleting = ini;
  const auto keyCount = [](const TDocINI& AIni) {
    size_t n = 0;
    for (const TDocINISection& s : AIni.Sections()) n += s.Keys.size();
    return n;
  };
  for (const TDocINISection& s : ini.Sections()) {
    if (s.Keys.empty()) continue;
    const std::string& key = s.Keys.front().Key;
    const size_t before = keyCount(deleting);
    std::string value;
    const bool present = deleting.TryReadString(s.Name, key, value);
    deleting.DeleteKey(s.Name, key);
    if (present) FUZZ_CHECK(keyCount(deleting) < before, "a deleted key is still there: [" + s.Name + "] " + key);
    const auto same = std::count_if(s.Keys.begin(), s.Keys.end(), [&key](const TDocINIKey& k) { return k.Key == key; });
    if (key.find('|') == std::string::npos && same == 1)
      FUZZ_CHECK(!deleting.TryReadString(s.Name, key, value), "a deleted key still reads: [" + s.Name + "] " + key);
  }

  // The engine's options by name.
  TMorphexObj engine;
  size_t set = 0;
  for (const TDocINISection& s : ini.Sections()) {
    for (const TDocINIKey& k : s.Keys) {
      if (set == kMaxOptionsSet) break;
      const std::string name = OptionName(k.Key);
      // Options that name files: the run stays inside its own folder.
      if (name == "TextTransliterationCustomRulesFile" || name == "FileName") continue;
      const std::string value = ini.ReadString(s.Name, k.Key, "");
      if (!engine.SetOptionByName(name, value)) continue;
      ++set;
      std::string form, formAgain;
      FUZZ_CHECK(engine.GetOptionByName(name, form), "an option that took a text has no text form: " + name);
      FUZZ_CHECK(engine.SetOptionByName(name, form), "an option refuses its own text form: " + name + "=" + form);
      engine.GetOptionByName(name, formAgain);
      FUZZ_CHECK(formAgain == form, "an option's text form changed: " + name + "=" + form + " then " + formAgain);
    }
  }
  if (engine.LoadFile(sample.Path())) (void)engine.SaveFile(fuzz::WorkFolder() + "/out.txt");
  return 0;
}
