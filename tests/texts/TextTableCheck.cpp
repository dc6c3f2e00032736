/*
 * Finds where a translated table departs from the English one in the parts of its texts that
 * readers interpret. Each translated row is matched to English by number; a row with no match or
 * no text yields its own problem and goes no further. Otherwise both texts are cut into counted
 * tokens, and a difference between the two counts becomes one problem for that row. Counts carry
 * no positions, so reordered tokens pass, and English rows that the translation lacks are not
 * reported.
 */
#include "tests/texts/TextTableCheck.h"

#include <algorithm>

#include "foundation/basic/KOBBasic.h"
#include "texts/SprResProgram.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// The first pass takes the tokens English has, counting one missing from mine as 0; the second
// adds those only mine has, which the first cannot see. An empty result therefore means equal
// counts.
std::string Describe(const std::map<std::string, int>& mine, const std::map<std::string, int>& english) {
  std::string what;
  auto add = [&](const std::string& token, int have, int want) {
    if (!what.empty()) what += "; ";
    std::string shown = token == "\r\n" ? "CR LF" : token;
    what += "'" + shown + "' " + std::to_string(have) + " times, English " + std::to_string(want);
  };
  for (const auto& [token, want] : english) {
    const auto it = mine.find(token);
    const int have = it == mine.end() ? 0 : it->second;
    if (have != want) add(token, have, want);
  }
  for (const auto& [token, have] : mine)
    if (!english.contains(token)) add(token, have, 0);
  return what;
}

}  // namespace

std::map<std::string, int> TextTokens(std::string_view AText) {
  std::map<std::string, int> tokens;
  for (size_t pos = 0; pos < AText.size();) {
    const std::string_view rest = AText.substr(pos);
    // A link is taken whole, so a change in its target or its caption makes it a different token.
    // Without a closing tag it falls through and counts as nothing, since the = stops the name
    // scan below.
    if (rest.starts_with("<a=")) {
      const size_t end = rest.find("</a>");
      if (end != std::string_view::npos) {
        ++tokens[std::string(rest.substr(0, end + 4))];
        pos += end + 4;
        continue;
      }
    }
    if (rest[0] == '<') {
      size_t k = 1;
      while (k < rest.size() && IsNameChar(rest[k])) ++k;
      if (k > 1 && k < rest.size() && rest[k] == '>' && IsAsciiLetter(rest[1])) {
        ++tokens[std::string(rest.substr(0, k + 1))];
        pos += k + 1;
        continue;
      }
    }
    if (rest[0] == '%') {
      size_t k = 1;
      while (k < rest.size() && IsAsciiLetter(rest[k])) ++k;
      if (k > 1 && k < rest.size() && rest[k] == '%') {
        ++tokens[std::string(rest.substr(0, k + 1))];
        pos += k + 1;
        continue;
      }
    }
    // There is no continue here: the shared step at the end moves past the ampersand. One inside a
    // link was already consumed with the link.
    if (rest[0] == '&') ++tokens["&"];
    if (rest.starts_with("\r\n")) {
      ++tokens["\r\n"];
      pos += 2;
      continue;
    }
    ++pos;
  }
  return tokens;
}

std::vector<TTextProblem> CompareWithEnglish(TLanguageID ALanguage, std::span<const TSprResEntry> ATable,
                                             std::span<const TSprResEntry> AEnglish, TCheckedTable AKind) {
  std::vector<TTextProblem> problems;
  for (const TSprResEntry& e : ATable) {
    const auto english = std::find_if(AEnglish.begin(), AEnglish.end(),
                                      [&](const TSprResEntry& en) { return en.N == e.N; });
    if (english == AEnglish.end()) {
      problems.push_back({ALanguage, e.N, "number not in the English table"});
      continue;
    }
    if (e.Text.empty()) {
      problems.push_back({ALanguage, e.N, "empty text"});
      continue;
    }
    std::string mine(e.Text), theirs(english->Text);
    if (AKind == TCheckedTable::Program) {
      // The documentation link points into the language's own edition of the site.
      if (e.N == kSprResDocumentationText)
        theirs = ReplaceAll(theirs, ProgramHelpAddress(TProgramHelpPage::Documentation, kLanguageEnglish),
                            ProgramHelpAddress(TProgramHelpPage::Documentation, ALanguage));
      // German writes the year as %jjjj%, which the storage panel maps to %yyyy%.
      if (ALanguage == kLanguageGerman) mine = ReplaceAll(mine, "%jjjj%", "%yyyy%");
    }
    const std::string what = Describe(TextTokens(mine), TextTokens(theirs));
    if (!what.empty()) problems.push_back({ALanguage, e.N, what});
  }
  return problems;
}
