#include "texts/SprResGlobal.h"

#include <string_view>

std::vector<std::string> SprResTexts;
TLoadProgramTextsProc OnLoadProgramTexts = nullptr;

namespace {

struct TNeutral {
  int32_t N;
  std::string_view Text;
};

constexpr TNeutral kNeutralEntries[] = {
    {0, ""},
    {811, "Deutsch"},
    {812, "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"},
    {813, "English"},
    {814, "Espa\u00F1ol"},
    {815, "Fran\u00E7ais"},
    {816, "\u0420\u0443\u0441\u0441\u043A\u0438\u0439"},
    {823, "URL-Encode (ab cd \u2192 ab%20cd)"},
    {824, "URL-Decode (ab%20cd \u2192 ab cd)"},
};

// Entry := base entry + fixed suffix.
struct TSuffixed {
  int32_t N;
  int32_t Base;
  std::string_view Suffix;
};

constexpr TSuffixed kSuffixedEntries[] = {
    {363, 351, " (Abc)"},
    {364, 352, " (Abc)"},
    {365, 353, " (ABC)"},
    {366, 354, " (abc)"},
    {367, 355, " (ABC)"},
    {368, 356, " (abc)"},
    {369, 359, " (aBc)"},
    {426, 341, " (0-9)"},
    {427, 382, " (A-Z)"},
    {428, 383, " (a-z)"},
    {429, 384, " (\u00C4\u00C1\u00C5...)"},
    {430, 385, " (\u00E4\u00E1\u00E5...)"},
    {431, 386, " (\u0410-\u042F)"},
    {432, 387, " (\u0430-\u044F)"},
    {433, 388, " (\u0391-\u03A9)"},
    {434, 389, " (\u03B1-\u03C9)"},
    {463, 462, "..."},
};

// Entry := native name, followed by the current language's name for that
// language in parentheses unless both are byte-equal.
struct TLanguageName {
  int32_t N;
  int32_t Native;
  int32_t Current;
};

constexpr TLanguageName kLanguageNameEntries[] = {
    {817, 811, 401}, {818, 812, 393}, {819, 813, 400}, {820, 814, 403}, {821, 815, 402}, {822, 816, 404},
};

bool HasOwnLibraryTable(TLanguageID id) {
  return id >= kLanguageGerman && id < kLanguageIDCount && id != kLanguageSerbian;
}

void ApplyTable(std::span<const TSprResEntry> table) {
  for (const TSprResEntry& e : table) SprResTexts[static_cast<size_t>(e.N)].assign(e.Text);
}

}  // namespace

void SprResLoadLanguage(TLanguageID ALanguageID) {
  auto& t = SprResTexts;
  t.resize(SprResTextCount);
  for (const TNeutral& e : kNeutralEntries) t[e.N].assign(e.Text);
  ApplyTable(SprResLibraryTable(kLanguageEnglish));
  if (HasOwnLibraryTable(ALanguageID)) ApplyTable(SprResLibraryTable(ALanguageID));
  for (const TSuffixed& e : kSuffixedEntries) t[e.N] = t[e.Base] + std::string(e.Suffix);
  for (const TLanguageName& e : kLanguageNameEntries)
    t[e.N] = t[e.Native] == t[e.Current] ? t[e.Native] : t[e.Native] + " (" + t[e.Current] + ")";
  if (OnLoadProgramTexts) OnLoadProgramTexts(ALanguageID);
}

std::string SprResText(int32_t N) {
  if (N < 0 || static_cast<size_t>(N) >= SprResTexts.size()) return {};
  return SprResTexts[static_cast<size_t>(N)];
}

std::string SprResRefusedLinkText(const std::string& ALink) {
  const std::string text = SprResText(759);
  const std::string link = "\xE2\x81\xA6" + ALink + "\xE2\x81\xA9";
  const size_t at = text.find("<X>");
  return at == std::string::npos ? text : text.substr(0, at) + link + text.substr(at + 3);
}
