/*
 * Sorts extensions into numbered groups by a fixed table and converts between extension lists,
 * dialog filter text and Qt name filters. The filter text is a row of caption and pattern parts
 * separated by "|"; BuildDialogFilterEntry writes one such pair and DialogFilterToQtNameFilters
 * takes the row apart, so both must keep to the same form. Nothing is stored between calls.
 */
#include "components/files/KOBFileExtensions.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "foundation/platform/CaseMapping.h"

namespace {

struct TGroupList {
  int32_t Category;
  // The font group fills all 12 places, so a longer group needs a larger array. Unused places are
  // empty views, which the search skips.
  std::array<std::string_view, 12> Extensions;
};

constexpr TGroupList kGroups[] = {
    {0, {"TXT"}},
    {1, {"BMP", "GIF", "ICNS", "ICO", "JPEG", "JPG", "PNG", "PSD", "SVG", "TIF", "TIFF"}},
    {2, {"FLAC", "MP3", "OGG", "WMA"}},
    {3, {"AVI", "FLV", "MP4", "MPEG"}},
    {4, {"DOC", "DOCX", "ODT", "RTF"}},
    {5, {"HTM", "HTML"}},
    {6, {"AFM", "DFONT", "FNT", "FON", "FOT", "MMM", "OTF", "PFA", "PFB", "PFM", "TTC", "TTF"}},
};

}  // namespace

// Only the argument is converted, so the table entries must be in upper case to be found.
int32_t GetExtensionCategory(const std::string& AExtension) {
  if (AExtension.empty()) return 7;
  const std::string up = AsciiUpper(AExtension);
  for (const auto& g : kGroups)
    for (std::string_view e : g.Extensions)
      if (!e.empty() && e == up) return g.Category;
  return 7;
}

TExtensionCategoryGroupArr GroupExtensionsByCategory(const TStrArray& AExtensions) {
  TExtensionCategoryGroupArr groups;
  for (const auto& ext : AExtensions) {
    const int32_t cat = GetExtensionCategory(ext);
    auto it = std::find_if(groups.begin(), groups.end(),
                           [cat](const TExtensionCategoryGroup& g) { return g.Category == cat; });
    if (it == groups.end()) {
      groups.push_back({cat, {}});
      // The push_back may have moved the groups, so the iterator is taken anew.
      it = groups.end() - 1;
    }
    it->Extensions.push_back(ext);
  }
  return groups;
}

void BuildDialogFilterEntry(const std::string& AName, const TStrArray& AExtensions,
                            std::string& AResult) {
  if (AExtensions.empty()) {
    AResult = AName + " (*.*)|*.*";
    return;
  }
  std::string patterns;
  for (size_t i = 0; i < AExtensions.size(); ++i) {
    if (i > 0) patterns += ';';
    patterns += "*." + AsciiLower(AExtensions[i]);
  }
  AResult = AName + " (" + patterns + ")|" + patterns;
}

TStrArray DialogFilterToQtNameFilters(const std::string& ADialogFilter) {
  TStrArray result;
  if (ADialogFilter.empty()) return result;
  TStrArray parts;
  Explode(parts, "|", ADialogFilter);
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string caption = parts[i];
    // The caption repeats its patterns in brackets; Qt reads the patterns
    // from those brackets, so they are written anew from the pattern part.
    const size_t bracket = caption.rfind(" (");
    // Only the last bracket goes, and only if it ends the caption: "Photos (old) (*.png)" keeps
    // "Photos (old)".
    if (bracket != std::string::npos && !caption.empty() && caption.back() == ')')
      caption.erase(bracket);
    TStrArray patterns;
    Explode(patterns, ";", parts[i + 1]);
    std::string joined;
    for (auto& p : patterns) {
      if (p.empty()) continue;
      if (p == "*.*") p = "*";
      if (!joined.empty()) joined += ' ';
      joined += p;
    }
    // A pattern part with nothing but separators, such as ";", still gives an entry, one that
    // shows every file.
    if (joined.empty()) joined = "*";
    result.push_back(caption + " (" + joined + ")");
  }
  return result;
}
