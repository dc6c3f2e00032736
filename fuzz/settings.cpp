// Settings files and profiles on outside bytes: the input is a settings
// file, loaded into the program's main window (made once, without a
// display, with its configuration folder inside the work folder), whose
// settings are then saved, loaded and saved again. What must hold:
//  - loading never crashes, whatever the file holds;
//  - the second save gives the bytes of the first: what a save writes loads
//    back as the same settings (stable).
#include <QApplication>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "shell/prog/Prog.h"
#include "shell/settings/KOBSettingsObject.h"
#include "texts/SprResGlobal.h"
#include "texts/SprResProgram.h"

namespace {

TSettingsObj* Settings() {
  static Tprog* prog = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("XDG_CONFIG_HOME", (fuzz::WorkFolder() + "/config").c_str(), 1);
    static int argc = 1;
    static char name[] = "fuzz_settings";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    SprResProgramInit();
    SprResLoadLanguage(kLanguageEnglish);
    auto* p = new Tprog();
    p->SP()->SystemLanguageName = "en_US";
    p->SP()->SystemLanguageFallback = "en";
    p->SP()->AppDir = fuzz::WorkFolder() + "/";
    FUZZ_CHECK(p->Init(), "the program does not start");
    p->SP()->Settings()->ShowMessage = [](int32_t, int32_t, bool, const std::string&) {};
    return p;
  }();
  return prog->SP()->Settings();
}

std::string Bytes(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  FUZZ_CHECK(in.good(), "a saved file does not read: " + APath);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  TSettingsObj* settings = Settings();
  static fuzz::TInputFile input({"in.qvs"});
  input.Write(AData, ASize);
  const std::string first = fuzz::WorkFolder() + "/first.qvs", second = fuzz::WorkFolder() + "/second.qvs";

  settings->LoadSettings(input.Path(), false);
  FUZZ_CHECK(settings->SaveSettings(kSettingsLocationPath, first, false), "the first save failed");
  FUZZ_CHECK(settings->LoadSettings(first, false), "a saved file does not load");
  FUZZ_CHECK(settings->SaveSettings(kSettingsLocationPath, second, false), "the second save failed");
  const std::string a = Bytes(first), b = Bytes(second);
  FUZZ_CHECK(a == b, "a saved file loads as other settings:\n" + a + "\nsaved again:\n" + b);
  return 0;
}
