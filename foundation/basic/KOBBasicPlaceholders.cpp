// KOBBasic: file-name placeholders.
#include "foundation/basic/KOBBasic.h"

#include <array>

#include "foundation/basic/KOBBasicInternal.h"
#include "foundation/platform/CaseMapping.h"

using namespace basic_detail;

namespace {

struct TDatePlaceholder {
  const char* Placeholder;
  const char* Pattern;
  bool HasColon;
};

// Tested and replaced in this order; the single letters after the doubled
// ones, the combined forms last.
constexpr TDatePlaceholder kDatePlaceholders[] = {
    {"%JJ%", "yy", false},          {"%YY%", "yy", false},
    {"%JJJJ%", "yyyy", false},      {"%YYYY%", "yyyy", false},
    {"%MM%", "mm", false},          {"%M%", "m", false},
    {"%TT%", "dd", false},          {"%T%", "d", false},
    {"%DD%", "dd", false},          {"%D%", "d", false},
    {"%HH%", "hh", false},          {"%H%", "h", false},
    {"%II%", "nn", false},          {"%I%", "n", false},
    {"%SS%", "ss", false},          {"%S%", "s", false},
    {"%DATE%", "yyyy-mm-dd", false}, {"%TIME%", "hh-nn-ss", false},
    {"%DD.MM.YYYY%", "dd.mm.yyyy", false}, {"%YYYY-MM-DD%", "yyyy-mm-dd", false},
    {"%HH-MM-SS%", "hh-nn-ss", false}, {"%HH-MM%", "hh-nn", false},
    {"%HH:MM:SS%", "hh:nn:ss", true}, {"%HH:MM%", "hh:nn", true},
};

constexpr int32_t kMaxFolderLevel = 51;

std::string ReplaceDates(std::string_view AText, std::string_view ASuffix, bool AFileNameMode,
                         TDateTime ADateTime) {
  // The test looks at the input text, the replacement at the running result.
  const std::string upperInput = AsciiUpper(AText);
  const std::string suffix = AsciiUpper(ASuffix);
  std::string result(AText);
  for (const auto& p : kDatePlaceholders) {
    if (AFileNameMode && p.HasColon) continue;
    std::string placeholder(p.Placeholder);
    placeholder.pop_back();
    placeholder += suffix;
    placeholder += '%';
    if (upperInput.find(placeholder) == std::string::npos) continue;
    result = UTF8StringReplace(result, placeholder, FormatDateTime(p.Pattern, ADateTime), 3);
  }
  return result;
}

// Replaces every match of APlaceholder, ignoring case, unless that would make
// AText larger than ALimit; then AText stays and the result is false. Values
// may hold placeholders that a later step expands again, so without the
// limit folder names such as '%folder2%%folder2%' could make the result grow
// exponentially.
bool ReplaceWithinLimit(std::string& AText, const std::string& APlaceholder,
                        const std::string& AValue, size_t ALimit) {
  if (AValue.size() > APlaceholder.size()) {
    // A match is never shorter than the (ASCII) placeholder, so only longer
    // values can grow the text; count what they would add.
    const TUpperCaseIndex index(AText);
    const std::string upper = UTF8UpperCase(APlaceholder);
    size_t size = AText.size(), from = 0, pos = 0, len = 0;
    while (index.FindUpper(upper, from, pos, len)) {
      size = size - len + AValue.size();
      if (size > ALimit) return false;
      from = pos + (len > 0 ? len : 1);
    }
  }
  AText = UTF8StringReplace(AText, APlaceholder, AValue, 3);
  return true;
}

std::string ZeroPadded(int32_t ANumber, size_t AWidth) {
  const int64_t n = ANumber;
  const std::string digits = std::to_string(n < 0 ? -n : n);
  const int32_t width = AWidth > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(AWidth);
  return (n < 0 ? "-" : "") + PadLeft(digits, '0', width);
}

}  // namespace

std::string ReplaceDatePlaceholders(std::string_view AText, bool AFileNameMode,
                                    TDateTime ADateTime) {
  return ReplaceDates(AText, "", AFileNameMode, ADateTime);
}

std::string ReplaceDatePlaceholdersWithSuffix(std::string_view AText, std::string_view ASuffix,
                                              bool AFileNameMode, TDateTime ADateTime) {
  return ReplaceDates(AText, ASuffix, AFileNameMode, ADateTime);
}

std::string ReplaceFilePlaceholders(std::string_view AText, std::string_view AFilePath) {
  std::string result(AText);
  if (result.find('%') == std::string::npos) return result;
  const size_t limit = AText.size() * 4 + kMaxPlaceholderGrowth;

  const std::string path(AFilePath);
  const size_t slash = path.rfind('/');
  const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = ExtractNameWithoutExt(path);
  const std::string ext = ExtractExtNoDot(path);
  // There are no drive letters or shares here: level 0 is the empty text
  // before the leading '/'.
  const std::string drive;
  const std::pair<const char*, const std::string*> named[] = {
      {"%filepath%", &path},   {"%dateipfad%", &path}, {"%filename%", &fileName},
      {"%dateiname%", &fileName}, {"%name%", &name},   {"%ext%", &ext},
      {"%path%", &folder},     {"%pfad%", &folder},    {"%drive%", &drive},
  };
  // Once a step is refused the text is pathological: nothing more is expanded.
  for (const auto& [placeholder, value] : named)
    if (StrContains(result, placeholder, true) &&
        !ReplaceWithinLimit(result, placeholder, *value, limit))
      return result;

  if (result.find('%') == std::string::npos) return result;
  std::array<std::string, kMaxFolderLevel + 1> up, down;
  bool levelsRead = false;
  for (const char* prefix : {"%folder", "%ordner", "%dir"}) {
    if (!StrContains(result, prefix, true)) continue;
    if (!levelsRead) {
      for (int32_t n = 1; n <= kMaxFolderLevel; ++n) {
        up[n] = GetFolderAtLevel(path, n);
        down[n] = GetFolderAtLevel(path, -n);
      }
      levelsRead = true;
    }
    for (int32_t n = 1; n <= kMaxFolderLevel; ++n) {
      const std::string number = std::to_string(n);
      if (!ReplaceWithinLimit(result, prefix + number + "%", up[n], limit) ||
          !ReplaceWithinLimit(result, prefix + ("-" + number) + "%", down[n], limit))
        return result;
      if (!StrContains(result, prefix, true)) break;
    }
  }
  return result;
}

std::string ReplaceSizePlaceholders(std::string_view AText, int64_t ASize) {
  std::string result(AText);
  if (result.find("%size") == std::string::npos) return result;
  // Values are formatted only for placeholders that are present.
  auto replace = [&result](const std::string& placeholder, auto value) {
    if (result.find(placeholder) != std::string::npos)
      result = ReplaceAll(result, placeholder, value());
  };
  replace("%size%", [&] { return FormatFileSize(ASize); });
  struct Unit {
    const char* Name;
    TSizeType Type;
    int32_t MaxDecimals;
  };
  static constexpr Unit kUnits[] = {{"b", sizeTypeByte, 0},
                                    {"kb", sizeTypeKB, 3},
                                    {"mb", sizeTypeMB, 6},
                                    {"gb", sizeTypeGB, 9},
                                    {"tb", sizeTypeTB, 12}};
  for (const auto& u : kUnits)
    replace(std::string("%size-") + u.Name + "%",
            [&] { return FormatFileSizeAs(u.Type, 0, false, ASize, false); });
  for (const auto& u : kUnits) {
    const std::string prefix = std::string("%size-") + u.Name + "-";
    if (u.MaxDecimals == 0 || result.find(prefix) == std::string::npos) continue;
    for (int32_t n = 1; n <= u.MaxDecimals; ++n)
      replace(prefix + std::to_string(n) + "%",
              [&] { return FormatFileSizeAs(u.Type, n, false, ASize, false); });
  }
  return result;
}

std::string ReplaceNumPlaceholders(std::string_view AText, int32_t ANumber) {
  std::string result(AText);
  if (result.find("num%") == std::string::npos) return result;
  result = ReplaceAll(result, "%num%", std::to_string(ANumber));
  if (result.find("num%") == std::string::npos) return result;
  // '%' and at least two '0' before "num%": the token's zeros plus one digits.
  for (const std::string& token : ExtractPaddedTokens(std::string(AText), '%', '0', "num%", true))
    result = ReplaceAll(result, token, ZeroPadded(ANumber, token.size() - 4));
  return result;
}

std::string ReplaceAbsNumPlaceholder(std::string_view AText, int32_t ANumber, int32_t ACount) {
  const int64_t count = ACount;
  const size_t width = std::to_string(count < 0 ? -count : count).size();
  return ReplaceAll(std::string(AText), "%abs0num%", ZeroPadded(ANumber, width));
}

TFileDateSizeRec InitFileDateSizeRec() { return TFileDateSizeRec{}; }
