/*
 * Adds the program's entries to the interface table and builds help addresses for each language
 * edition. SprResProgramInit installs the hook; SprResLoadLanguage then runs it after the library
 * texts are in place, because some program entries are composed from them.
 */
#include "texts/SprResProgram.h"

#include "texts/SprResGlobal.h"

namespace {

// Must stay 857 - 835 + 1: with a smaller count, assigning the last table entries would write past
// the end of the table.
constexpr int32_t kProgramEntries = 23;  // 835 to 857

// The slash is part of the edition, so other languages get no empty path segment: "/de/contact"
// for German, "/contact" for Dutch.
std::string_view Edition(TLanguageID id) {
  switch (id) {
    case kLanguageGerman: return "de/";
    case kLanguageSpanish: return "es/";
    case kLanguageFrench: return "fr/";
    default: return "";
  }
}

std::string_view PagePath(TProgramHelpPage page) {
  switch (page) {
    case TProgramHelpPage::LineBreaks: return "vantrel/line-breaks";
    case TProgramHelpPage::UnicodeFileFormats: return "vantrel/unicode-file-formats";
    case TProgramHelpPage::ByteOrderMark: return "vantrel/byte-order-mark";
    case TProgramHelpPage::Contact: return "contact";
    case TProgramHelpPage::Documentation: break;
  }
  return "vantrel/documentation";
}

// The word joining the two addresses of 838: fixed for the three languages
// with their own edition, text 733 otherwise.
std::string AndWord(TLanguageID id) {
  switch (id) {
    case kLanguageGerman: return "und";
    case kLanguageSpanish: return "y";
    case kLanguageFrench: return "et";
    default: return SprResTexts[733];
  }
}

}  // namespace

std::string ProgramHelpAddress(TProgramHelpPage APage, TLanguageID ALanguageID) {
  return std::string(kProgramHelpHost) + "/" + std::string(Edition(ALanguageID)) + std::string(PagePath(APage));
}

// Loads nothing itself: a table filled before this call lacks 835 to 857 until the next load.
void SprResProgramInit() { OnLoadProgramTexts = &LoadProgramTexts; }

void LoadProgramTexts(TLanguageID ALanguageID) {
  auto& t = SprResTexts;
  t.resize(SprResTextCount + kProgramEntries);
  for (int32_t n = SprResTextCount; n < SprResTextCount + kProgramEntries; ++n) t[n].clear();
  for (const TSprResEntry& e : SprResProgramTable(kLanguageEnglish)) t[e.N].assign(e.Text);
  // Languages without a program table read 839 to 857 in English.
  if (ALanguageID != kLanguageEnglish)
    for (const TSprResEntry& e : SprResProgramTable(ALanguageID)) t[e.N].assign(e.Text);
  // Library entries already hold the new language here, so these compositions follow it.
  t[835] = t[249] + " " + t[202];
  t[836] = t[249] + " " + t[201];
  t[837] = t[728] + " " + ProgramHelpAddress(TProgramHelpPage::LineBreaks, ALanguageID);
  t[838] = t[728] + " " + ProgramHelpAddress(TProgramHelpPage::UnicodeFileFormats, ALanguageID) + " " +
           AndWord(ALanguageID) + " " + ProgramHelpAddress(TProgramHelpPage::ByteOrderMark, ALanguageID);
}
