#include "texts/SprResGlobal.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "foundation/basic/KOBBasic.h"
#include "foundation/basic/OneLineText.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/regex/KOBRegExprErrors.h"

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

// The entry that says why the link rule refused a link, by the part of the
// rule that refused it.
int32_t RefusedLinkEntry(TSafeWriteRefusal ARule) {
  return ARule == TSafeWriteRefusal::LinkInSharedFolder ? 799 : 759;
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

std::string SprResRefusedLinkText(const TRefusedLink& ALink) {
  const std::string text = SprResText(RefusedLinkEntry(ALink.Rule));
  const std::string link = PathForMessage(ALink.Path);
  const size_t at = text.find("<X>");
  return at == std::string::npos ? text : text.substr(0, at) + link + text.substr(at + 3);
}

std::string SprResEnglishText(int32_t N) {
  // The table is in ascending order of N.
  const auto table = SprResLibraryTable(kLanguageEnglish);
  const auto it = std::lower_bound(table.begin(), table.end(), N,
                                   [](const TSprResEntry& AEntry, int32_t AN) { return AEntry.N < AN; });
  return it != table.end() && it->N == N ? std::string(it->Text) : std::string();
}

namespace {

// What a path is instead of a file, as NonRegularKind names it: the entry
// that names it in the interface language.
struct TKindText {
  mode_t Mode;
  int32_t N;
};
constexpr TKindText kKindTexts[] = {{S_IFDIR, 768}, {S_IFIFO, 769}, {S_IFSOCK, 770}, {S_IFCHR, 771},
                                    {S_IFLNK, 772}, {0, 773}};

// The program's own reasons that take no part of their own: the English
// entry is the reason batch mode writes.
constexpr int32_t kPlainReasons[] = {766, 767, 774, 775, 776, 795, 796, 798};

// The regular-expression engine's errors that a pattern typed by the user
// can give, and the entries that say them: the engine's English words are
// the key (two codes say the same).
struct TRegExText {
  RegExprErrorCodes Code;
  int32_t N;
};
constexpr TRegExText kRegExTexts[] = {
    {101, 777}, {102, 778}, {103, 779}, {104, 779}, {105, 780}, {106, 781}, {107, 782}, {108, 783}, {109, 784},
    {110, 785}, {116, 785}, {111, 786}, {112, 787}, {113, 788}, {115, 789}, {122, 790}, {124, 791}, {125, 792},
    {127, 793}};

// The entry that says a reason of the program's own, and the entry naming
// the kind that fills its "<X>" (0 for none).
struct TOwnReason {
  int32_t N;
  int32_t Kind;
};

// Each of the program's own reasons in batch mode's English words, made
// once from the functions and entries that make them: a message of many
// lines looks each one up at once.
const std::unordered_map<std::string, TOwnReason>& OwnReasons() {
  static const std::unordered_map<std::string, TOwnReason> reasons = [] {
    std::unordered_map<std::string, TOwnReason> map;
    for (const TKindText& k : kKindTexts) {
      map.emplace(NotARegularFileReason(k.Mode), TOwnReason{764, k.N});
      map.emplace(NoRegularFileNowReason(k.Mode), TOwnReason{765, k.N});
    }
    for (int32_t n : kPlainReasons) map.emplace(SprResEnglishText(n), TOwnReason{n, 0});
    for (const TRegExText& r : kRegExTexts) map.emplace(RegExprErrorTextUTF8(r.Code, 0), TOwnReason{r.N, 0});
    return map;
  }();
  return reasons;
}

}  // namespace

std::string SprResReasonText(const std::string& AReason) {
  std::string shown;
  if (const auto it = OwnReasons().find(AReason); it != OwnReasons().end()) {
    shown = SprResText(it->second.N);
    if (it->second.Kind != 0) {
      const std::string kind = SprResText(it->second.Kind);
      shown = shown.empty() || kind.empty() ? std::string() : ReplaceAll(shown, "<X>", kind);
    }
  } else {
    // The link comes first; the rest of the line is fixed by the part of
    // the rule that refused it.
    for (const TSafeWriteRefusal rule : {TSafeWriteRefusal::LinkOwner, TSafeWriteRefusal::LinkInSharedFolder}) {
      const std::string tail = RefusedLinkReason({"", rule});
      if (AReason.size() > tail.size() && AReason.ends_with(tail) && !SprResText(RefusedLinkEntry(rule)).empty()) {
        shown = SprResRefusedLinkText({AReason.substr(0, AReason.size() - tail.size()), rule});
        break;
      }
    }
  }
  // Another reason may quote what it is about: on one line too.
  if (shown.empty()) shown = TextOnOneLine(AReason, TOneLineForm::Shown);
  // FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE: after a path in a
  // right-to-left line, an English reason of the system's would otherwise
  // join the path's run and turn the line's order round.
  return shown.empty() ? shown : "\xE2\x81\xA8" + shown + "\xE2\x81\xA9";
}
