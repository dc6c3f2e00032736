#include "textengine/transliteration/KOBTransliterations.h"

#include <algorithm>
#include <new>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprFuncs.h"
#include "foundation/textcase/KOBTextCaseFuncs.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "textengine/transliteration/KOBTransliterationTables.h"

namespace {

// The code points that may occur in the working text. A literal rule whose
// FromText holds a code point that cannot occur finds nothing and is skipped
// without a pass over the text; the set only grows (by each applied rule's
// ToText), so it never hides a possible match. Valid UTF-8 is walked
// sequence by sequence, so every valid sequence of the text is seen; with
// any malformed byte in the text or a rule the set is not used, since a
// replacement could then join fragments into new characters.
class TCodePointPresence {
 public:
  void Reset(const std::string& AText) {
    FBits.assign(kWords, 0);
    FUsable = Add(AText);
  }
  // Records the code points of AText; false when it is not valid UTF-8.
  bool Note(const std::string& AText) {
    if (FUsable && !Add(AText)) FUsable = false;
    return FUsable;
  }
  // False only when AText certainly does not occur.
  bool MayOccur(const std::string& AText) const {
    if (!FUsable) return true;
    size_t pos = 0;
    while (pos < AText.size()) {
      size_t len = 0;
      const char32_t cp = UTF8DecodeAt(AText, pos, len);
      if (cp == kInvalidCodePoint) return true;
      if (!Has(cp)) return false;
      pos += len;
    }
    return true;
  }

 private:
  static constexpr size_t kWords = (0x110000 + 63) / 64;
  bool Has(char32_t ACp) const { return (FBits[ACp >> 6] >> (ACp & 63)) & 1; }
  bool Add(const std::string& AText) {
    size_t pos = 0;
    while (pos < AText.size()) {
      const unsigned char b = static_cast<unsigned char>(AText[pos]);
      if (b < 0x80) {
        FBits[b >> 6] |= uint64_t{1} << (b & 63);
        ++pos;
        continue;
      }
      size_t len = 0;
      const char32_t cp = UTF8DecodeAt(AText, pos, len);
      if (cp == kInvalidCodePoint) return false;
      FBits[cp >> 6] |= uint64_t{1} << (cp & 63);
      pos += len;
    }
    return true;
  }
  std::vector<uint64_t> FBits;
  bool FUsable = false;
};

// The step numbers the rules hold within 1 .. AStepCount, ascending: passes
// without a rule would change nothing, so a huge step count costs nothing.
std::vector<int32_t> StepsToRun(const TTransliteration& ATable) {
  std::vector<int32_t> steps;
  for (const TTransliterationRule& r : ATable.Rules)
    if (r.Step >= 1 && r.Step <= ATable.StepCount) steps.push_back(r.Step);
  std::sort(steps.begin(), steps.end());
  steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
  return steps;
}

constexpr const char* kBoundaryClass = "([\\s\\.\\?!;:\\(\\)])";

// The longest text a transliteration of AText may make.
size_t TransliterationLimit(const std::string& AText) {
  const uint64_t limit = std::max<uint64_t>(uint64_t{AText.size()} * kTransliterationGrowthFactor, kTransliterationMinLimit);
  return static_cast<size_t>(std::min<uint64_t>(limit, static_cast<uint64_t>(kMaxTextFileLoadSize)));
}

class TRuleRunner {
 public:
  TRuleRunner(std::string& AText, size_t ALimit) : FText(AText), FLimit(ALimit) { FPresence.Reset(FText); }

  // False when the text would grow past the limit (AError set, the text as
  // it was before the rule).
  bool Literal(const TTransliterationRule& ARule, int32_t* AError) {
    if (ARule.FromText.empty() || !FPresence.MayOccur(ARule.FromText)) return true;
    const size_t growth = ARule.ToText.size() > ARule.FromText.size() ? ARule.ToText.size() - ARule.FromText.size() : 0;
    size_t room = FLimit > FText.size() ? FLimit - FText.size() : 0;
    // At most size / FromText.size() occurrences: only a rule that could
    // pass the limit has them counted, before anything is written (rules
    // that each double the text would otherwise exhaust memory within a few
    // dozen rules).
    if (growth > 0 && FText.size() / ARule.FromText.size() > room / growth) {
      for (size_t p = FText.find(ARule.FromText); p != std::string::npos;
           p = FText.find(ARule.FromText, p + ARule.FromText.size())) {
        if (growth > room) return TooLong(AError);
        room -= growth;
      }
    }
    const size_t before = FText.size();
    const bool changedSize = ARule.FromText.size() != ARule.ToText.size();
    ReplaceAllInPlace(FText, ARule.FromText, ARule.ToText);
    // A rule of equal lengths may have changed the text without its size
    // showing it; noting ToText is cheap either way.
    if (!changedSize || FText.size() != before) FPresence.Note(ARule.ToText);
    return true;
  }

  // False when the matcher stopped or the text would grow past the limit
  // (AError set).
  bool Positional(const TTransliterationRule& ARule, int32_t* AError) {
    if (ARule.FromText.empty()) return true;
    std::string pattern, replacement;
    if (ARule.Position == tpWordStart) {
      pattern = std::string(kBoundaryClass) + ARule.FromText;
      replacement = "$1" + ARule.ToText;
    } else {
      pattern = ARule.FromText + kBoundaryClass;
      replacement = ARule.ToText + "$1";
    }
    int32_t error = 0;
    if (!RegExprReplaceWithin(FText, pattern, replacement, FLimit, &error)) {
      if (error == 0) return TooLong(AError);
      if (AError) *AError = error;
      return false;
    }
    FPresence.Reset(FText);  // a template can write any text
    return true;
  }

 private:
  static bool TooLong(int32_t* AError) {
    if (AError) *AError = kTransliterationErrTooLong;
    return false;
  }

  std::string& FText;
  size_t FLimit;
  TCodePointPresence FPresence;
};

}  // namespace

void InitTransliteration(int32_t ADirection, int32_t ACaseMode, int32_t ARuleCount, bool AHasPositionRules,
                         int32_t AStepCount, TTransliteration& ATable) {
  ATable.Direction = ADirection;
  ATable.CaseMode = ACaseMode;
  ATable.HasPositionRules = AHasPositionRules;
  ATable.StepCount = AStepCount;
  ATable.Reversed = false;
  ATable.Rules.assign(static_cast<size_t>(std::max(ARuleCount, 0)), TTransliterationRule{});
}

int32_t AddTransliterationRule(TTransliteration& ATable, const std::string& AFrom, const std::string& ATo,
                               int32_t AStep, int32_t APosition) {
  ATable.Rules.push_back({AFrom, ATo, AStep, APosition});
  return static_cast<int32_t>(ATable.Rules.size()) - 1;
}

std::string Transliterate(const std::string& AText, const TTransliteration& ATable,
                          bool AGenerateMissingLowercaseLetters, bool AGenerateMissingUppercaseLetters,
                          bool AReplaceDiacritics, bool ARemoveDiacritics, int32_t* AError) {
  if (AError) *AError = 0;
  std::string text;
  if (ATable.CaseMode == 1)
    text = UTF8LowerCase(AText);
  else if (ATable.CaseMode == 2)
    text = UTF8UpperCase(AText);
  else
    text = AText;
  if (AReplaceDiacritics) text = ReplaceUmlauts(text, true);
  if (ARemoveDiacritics) text = RemoveAccents(text);

  TTransliteration variants;
  const bool withVariants = AGenerateMissingLowercaseLetters || AGenerateMissingUppercaseLetters;
  if (withVariants)
    variants = AddTransliterationCaseVariants(ATable, AGenerateMissingLowercaseLetters, AGenerateMissingUppercaseLetters);
  const TTransliteration& table = withVariants ? variants : ATable;

  const size_t limit = TransliterationLimit(AText) + 2;  // with the two blanks of position rules
  if (table.HasPositionRules) {
    text.insert(text.begin(), ' ');
    text.push_back(' ');
    TRuleRunner run(text, limit);
    const std::vector<int32_t> steps = table.Reversed ? StepsToRun(table) : std::vector<int32_t>{0};
    for (const int32_t step : steps) {
      const auto inStep = [&](const TTransliterationRule& r) { return !table.Reversed || r.Step == step; };
      for (const TTransliterationRule& r : table.Rules) {
        if (!inStep(r)) continue;
        if (r.Position == tpWordStart || r.Position == tpWordEnd) {
          if (!run.Positional(r, AError)) return AText;
        } else if (!run.Literal(r, AError)) {
          return AText;
        }
      }
      for (const TTransliterationRule& r : table.Rules)
        if (inStep(r) && r.Position == tpAnywhere && !run.Literal(r, AError)) return AText;
    }
    // The two blanks added above.
    return text.substr(1, text.size() - 2);
  }

  TRuleRunner run(text, limit);
  if (table.Reversed) {
    for (const int32_t step : StepsToRun(table))
      for (const TTransliterationRule& r : table.Rules)
        if (r.Step == step && !run.Literal(r, AError)) return AText;
  } else {
    for (const TTransliterationRule& r : table.Rules)
      if (!run.Literal(r, AError)) return AText;
  }
  return text;
}

void InvertTransliteration(TTransliteration& ATable) {
  for (TTransliterationRule& r : ATable.Rules) r.FromText.swap(r.ToText);
  ATable.Reversed = !ATable.Reversed;
}

TTransliteration AddTransliterationCaseVariants(const TTransliteration& ASource, bool AAddLowerCase,
                                                bool AAddUpperCase) {
  if (!AAddLowerCase && !AAddUpperCase) return ASource;
  // " from1 from2 ... ": a form is missing when it does not stand between
  // two blanks here.
  std::string known = " ";
  for (const TTransliterationRule& r : ASource.Rules) known += r.FromText + " ";
  const auto missing = [&](const std::string& AForm) { return known.find(" " + AForm + " ") == std::string::npos; };

  TTransliteration result;
  InitTransliteration(ASource.Direction, ASource.CaseMode, 0, ASource.HasPositionRules, ASource.StepCount, result);
  result.Reversed = ASource.Reversed;
  for (const TTransliterationRule& r : ASource.Rules) {
    result.Rules.push_back(r);
    if (AAddLowerCase) {
      const std::string from = UTF8LowerCase(r.FromText);
      if (from != r.FromText && missing(from)) result.Rules.push_back({from, UTF8LowerCase(r.ToText), r.Step, r.Position});
    }
    if (AAddUpperCase) {
      const std::string from = UTF8UpperCase(r.FromText);
      if (from != r.FromText && missing(from)) result.Rules.push_back({from, UTF8UpperCase(r.ToText), r.Step, r.Position});
    }
  }
  return result;
}

void ParseTransliterationRules(const std::string& AText, bool AInvert, TTransliteration& ATable) {
  InitTransliteration(0, 0, 0, false, 1, ATable);
  int32_t step = 1, highest = 1;
  bool positions = false;
  TStrArray lines;
  TextToLines(lines, AText);
  TStrArray tokens;
  for (const std::string& line : lines) {
    tokens.clear();
    Explode(tokens, " ", line);
    if (tokens.size() == 1) {
      const std::string& t = tokens[0];
      if (t.rfind("#STEP", 0) == 0) {
        const std::string number = ReplaceAll(t, "#STEP", "");
        int32_t value = 0;
        if (!number.empty() && TryParseInt32(number, value)) {
          step = value;
          highest = std::max(highest, value);
        }
      } else if (t == "#RTL") {
        ATable.Direction = 1;
      } else if (t == "#LTR") {
        ATable.Direction = 0;
      } else if (t == "#CASE_UP") {
        ATable.CaseMode = 2;
      } else if (t == "#CASE_LOW") {
        ATable.CaseMode = 1;
      } else if (t == "#CASE_BOTH") {
        ATable.CaseMode = 0;
      }
      continue;
    }
    int32_t position = tpAnywhere;
    if (tokens.size() == 3) {
      const std::string& letters = tokens[2];
      if (letters.find('b') != std::string::npos) position = tpWordStart;
      if (letters.find('m') != std::string::npos) position = tpWordMiddle;
      if (letters.find('e') != std::string::npos) position = tpWordEnd;
      if (position != tpAnywhere) positions = true;
    }
    AddTransliterationRule(ATable, tokens[0], tokens[1], step, position);
  }
  ATable.HasPositionRules = positions;
  ATable.StepCount = highest;
  if (AInvert) InvertTransliteration(ATable);
}

bool LoadTransliterationFromFile(const std::string& AFileName, bool AInvert, TTransliteration& ATable) {
  std::string text;
  try {
    // A missing file, a folder, a FIFO or a device reads as an empty text
    // without being opened; nothing behind another user's link is read.
    text = LoadTextFromFileUnderLinkRule(AFileName);
  } catch (const ETextFileError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  ParseTransliterationRules(text, AInvert, ATable);
  return true;
}

namespace {

struct TSchemeHeader {
  int32_t Id;
  int32_t Direction;
  int32_t CaseMode;
  bool HasPositionRules;
  int32_t StepCount;
};

constexpr TSchemeHeader kForwardSchemes[] = {
    {9, 0, 0, false, 1},     {100, 0, 0, true, 1},   {101, 0, 0, true, 1},    {102, 0, 0, false, 1},
    {843, 0, 0, false, 1},   {9985, 0, 0, false, 1}, {9984, 0, 1, false, 1},  {259, 1, 1, true, 1},
    {233, 1, 1, true, 1},    {11940, 0, 1, false, 1}, {15919, 0, 1, false, 1}, {36020, 0, 1, false, 3},
    {36021, 0, 1, false, 3},
};

// Reverse scheme and the forward table it inverts.
constexpr int32_t kReverseSchemes[][2] = {
    {200, 9},    {201, 102},   {202, 100},   {203, 101},   {210, 843},   {220, 9984},  {230, 259},
    {240, 11940}, {250, 15919}, {260, 233},   {270, 9985},  {280, 36020}, {281, 36021},
};

// The steps of table 36020: the kana (rules 1 to 108) and the lone ん (115)
// in step 3, ん before a Latin vowel or y (109 to 114) in step 1, the long
// vowels and doubled consonants (116 to 125) in step 2.
int32_t KanaStep(size_t ARuleNumber) {
  if (ARuleNumber <= 108 || ARuleNumber == 115) return 3;
  if (ARuleNumber <= 114) return 1;
  return 2;
}

bool IsFinalHebrewLetter(const std::string& AText) {
  return AText == "ך" || AText == "ם" || AText == "ן" || AText == "ף" || AText == "ץ";
}

// Hiragana U+3041 .. U+3096 become the katakana 96 code points higher.
std::string HiraganaToKatakana(const std::string& AText) {
  std::string out;
  size_t pos = 0;
  while (pos < AText.size()) {
    size_t len = 0;
    const char32_t cp = UTF8DecodeAt(AText, pos, len);
    if (cp >= 0x3041 && cp <= 0x3096)
      UTF8Append(out, cp + 96);
    else
      out.append(AText, pos, len);
    pos += len;
  }
  return out;
}

bool ForwardScheme(int32_t AId, TTransliteration& ATable) {
  const TSchemeHeader* header = nullptr;
  for (const TSchemeHeader& h : kForwardSchemes)
    if (h.Id == AId) header = &h;
  if (!header) return false;
  InitTransliteration(header->Direction, header->CaseMode, 0, header->HasPositionRules, header->StepCount, ATable);
  const TTransliterationRuleList list = TransliterationForwardRules(AId == 36021 ? 36020 : AId);
  for (size_t i = 0; i < list.Count; ++i) {
    const size_t number = i + 1;
    TTransliterationRule rule{list.Rules[i].From, list.Rules[i].To, 1, tpAnywhere};
    if ((AId == 100 || AId == 101) && number <= 2) rule.Position = tpWordStart;
    if (AId == 259 && IsFinalHebrewLetter(rule.FromText)) rule.Position = tpWordEnd;
    if (AId == 36020 || AId == 36021) rule.Step = KanaStep(number);
    if (AId == 36021) rule.FromText = HiraganaToKatakana(rule.FromText);
    ATable.Rules.push_back(std::move(rule));
  }
  return true;
}

bool ReverseScheme(int32_t AId, TTransliteration& ATable) {
  int32_t forward = 0;
  for (const auto& r : kReverseSchemes)
    if (r[0] == AId) forward = r[1];
  if (forward == 0 || !ForwardScheme(forward, ATable)) return false;
  InvertTransliteration(ATable);
  ATable.Reversed = false;  // the rules run once in array order
  if (AId == 270) {
    // The inverse of the apostrophe letters and of ու read the plain Latin
    // letters instead.
    const struct {
      size_t Number;
      const char* From;
      const char* To;
    } kChanged[] = {{3, "C", "Ց"}, {4, "c", "ց"}, {7, "Q", "Ք"}, {8, "q", "ք"}, {9, "U", "ՈՒ"}, {10, "u", "ու"}};
    for (const auto& c : kChanged) {
      ATable.Rules[c.Number - 1].FromText = c.From;
      ATable.Rules[c.Number - 1].ToText = c.To;
    }
    return true;
  }
  const int32_t step = (AId == 280 || AId == 281) ? 3 : 0;
  const TTransliterationRuleList added = TransliterationAddedRules(AId);
  for (size_t i = 0; i < added.Count; ++i) AddTransliterationRule(ATable, added.Rules[i].From, added.Rules[i].To, step, 0);
  return true;
}

}  // namespace

TTransliteration GetTransliteration(int32_t AID, bool AReverse) {
  TTransliteration table;
  // The magnitude of INT32_MIN does not fit; it names no scheme anyway.
  const int32_t id = AID == INT32_MIN ? 0 : (AID < 0 ? -AID : AID);
  if (!ForwardScheme(id, table) && !ReverseScheme(id, table)) InitTransliteration(0, 0, 0, false, 1, table);
  if ((AID < 0) != AReverse) InvertTransliteration(table);
  return table;
}
