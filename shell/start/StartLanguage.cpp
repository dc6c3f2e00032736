/*
 * Picks the language the program starts in and puts it into effect. ChooseStartLanguage tries a
 * lang.cfg in the application folder, then one in the configuration folder, then the system locale
 * name, and settles on English when none gives an offered language. Its result is meant for
 * ApplyStartLanguage, which sets process-wide state: the loaded texts, the ANSI code page and the
 * number format.
 */
#include "shell/start/StartLanguage.h"

#include <QStandardPaths>
#include <fstream>
#include <sstream>

#include "foundation/platform/CodePages.h"
#include "foundation/platform/FormatSettings.h"
#include "texts/SprResGlobal.h"

namespace {

// Reads at most the first 4096 bytes, so a lang= line beyond that is not seen. A file that cannot
// be opened gives an empty text, which the caller treats like a file without a language.
std::string ReadSmallFile(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  if (!in) return {};
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

std::string Lower(std::string AText) {
  for (char& c : AText)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return AText;
}

}  // namespace

TLanguageSet ProgramLanguages() {
  TLanguageSet s;
  for (TLanguages l : {langEN, langDE, langES, langFR, langPL, langRU, langAR, langZHSIMP}) s.set(l);
  return s;
}

std::string ConfigFolder() {
  std::string base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
  if (!base.empty() && base.back() != '/') base += '/';
  return base + "Quorvane/Vantrel/";
}

std::string LangCodeFromConfigText(const std::string& AText) {
  std::istringstream in(AText);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t b = 0;
    // Besides blanks this skips the three bytes of a UTF-8 byte-order mark, which would otherwise
    // hide a lang= on the first line.
    while (b < line.size() && (line[b] == ' ' || line[b] == '\t' || line[b] == '\xEF' || line[b] == '\xBB' ||
                               line[b] == '\xBF'))
      ++b;
    // The first matching line decides, whatever the case of its key; b never exceeds the line's
    // length, so substr cannot throw.
    if (Lower(line.substr(b, 5)) == "lang=") return line.substr(b + 5);
  }
  return {};
}

TLanguageID LanguageFromCode(const std::string& ACode, const TLanguageSet& AOffered) {
  // Two letters are enough for locale names too: "de_DE" becomes "de".
  const std::string code = Lower(ACode.substr(0, 2));
  struct Row {
    const char* Code;
    TLanguageID ID;
    TLanguages Member;
  };
  static const Row rows[] = {{"en", kLanguageEnglish, langEN},       {"da", kLanguageDanish, langDA},
                             {"pt", kLanguageBrazilianPortuguese, langPTBR}, {"es", kLanguageSpanish, langES},
                             {"de", kLanguageGerman, langDE},        {"fr", kLanguageFrench, langFR},
                             {"zh", kLanguageSimplifiedChinese, langZHSIMP}, {"ru", kLanguageRussian, langRU},
                             {"nl", kLanguageDutch, langNL},         {"it", kLanguageItalian, langIT},
                             {"ja", kLanguageJapanese, langJA},      {"sr", kLanguageSerbian, langSR},
                             {"pl", kLanguagePolish, langPL},        {"ar", kLanguageArabic, langAR}};
  // A known language that is not offered also gives -1: "it" has a row, but ProgramLanguages lacks
  // langIT, so the search moves on to the next source.
  for (const auto& r : rows)
    if (code == r.Code) return AOffered.test(r.Member) ? r.ID : -1;
  return -1;
}

TLanguageID ChooseStartLanguage(const std::string& AAppFolder, const std::string& AConfigFolder,
                                const std::string& ASystemLocaleName) {
  const TLanguageSet offered = ProgramLanguages();
  for (const std::string& folder : {AAppFolder, AConfigFolder}) {
    if (folder.empty()) continue;
    // The file name is appended directly, so both folders must end with a separator, as
    // ConfigFolder's result does.
    const std::string code = LangCodeFromConfigText(ReadSmallFile(folder + "lang.cfg"));
    if (code.empty()) continue;
    const TLanguageID id = LanguageFromCode(code, offered);
    if (id >= 0) return id;
  }
  const TLanguageID id = LanguageFromCode(ASystemLocaleName, offered);
  return id >= 0 ? id : kLanguageEnglish;
}

void ApplyStartLanguage(TLanguageID ALanguage, char ADecimalSeparator, char AThousandSeparator) {
  SprResLoadLanguage(ALanguage);
  SetAnsiCodePage(AnsiCodePageForLanguage(LanguageIDToISOCode(ALanguage, false)));
  // Starts from a default-constructed record, so just the two separators come from the caller.
  TFormatSettings fs;
  fs.DecimalSeparator = ADecimalSeparator;
  fs.ThousandSeparator = AThousandSeparator;
  SetFormatSettings(fs);
}
