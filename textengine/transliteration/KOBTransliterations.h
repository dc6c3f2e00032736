// KOBTransliterations: transliteration of text from one script into another
// by an ordered list of replacement rules (a table). Tables come from the
// built-in schemes chosen by id (GetTransliteration) or from rule scripts
// (ParseTransliterationRules, LoadTransliterationFromFile); Transliterate
// applies one to a text.
//
// Every rule is one complete replacement over the whole text, so an earlier
// rule's output is input to every later rule. Rules with a word position run
// as regular expressions: their texts are patterns and replacement templates.
// A search that the matcher stops fails the call (AError), never a partly
// transliterated text; so does a text that the rules would grow past
// kTransliterationGrowthFactor times its input (and past
// kTransliterationMinLimit, at most kMaxTextFileLoadSize): rules that each
// double the text must not exhaust memory.
//
// Tables are plain values; nothing is shared, so the functions may run on
// several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TTransliterationRule {
  std::string FromText;  // an empty FromText is never applied
  std::string ToText;
  int32_t Step = 1;      // pass number; read only when the table is reversed
  int32_t Position = 0;  // 0 anywhere, 1 word start, 2 word middle, 3 word end
};

using TTransliterationRules = std::vector<TTransliterationRule>;

// How far a transliteration may grow a text: this multiple of its length in
// bytes, or this many bytes for a short text.
inline constexpr size_t kTransliterationGrowthFactor = 16;
inline constexpr size_t kTransliterationMinLimit = size_t{1} << 20;
// The error of a transliteration that would grow its text past that bound.
inline constexpr int32_t kTransliterationErrTooLong = 3003;

struct TTransliteration {
  int32_t Direction = 0;  // 0 left to right, 1 right to left; kept, not read
  int32_t CaseMode = 0;   // 0 keep, 1 lower-case the text first, 2 upper-case it
  bool HasPositionRules = false;
  TTransliterationRules Rules;
  int32_t StepCount = 1;
  bool Reversed = false;  // set by inversion: the rules run in step passes
};

// Word positions of TTransliterationRule::Position.
inline constexpr int32_t tpAnywhere = 0;
inline constexpr int32_t tpWordStart = 1;
inline constexpr int32_t tpWordMiddle = 2;
inline constexpr int32_t tpWordEnd = 3;

// ATable gets the header values, Reversed false and ARuleCount rules (none
// for a negative count) with empty texts, step 1 and position 0.
void InitTransliteration(int32_t ADirection, int32_t ACaseMode, int32_t ARuleCount, bool AHasPositionRules,
                         int32_t AStepCount, TTransliteration& ATable);
// Appends a rule; returns its index.
int32_t AddTransliterationRule(TTransliteration& ATable, const std::string& AFrom, const std::string& ATo,
                               int32_t AStep, int32_t APosition);

// The text after the table's case mode, the two diacritics switches, the
// optional case variants of the rules, and the rules. With position rules
// a word boundary is a white-space character, one of . ? ! ; : ( ) or the
// start or end of the text. A reversed table runs the step numbers its rules
// hold from 1 to StepCount in ascending order, each step in array order. A
// stopped search: AError receives the matcher's code and AText comes back;
// a text that would grow past the bound: kTransliterationErrTooLong.
std::string Transliterate(const std::string& AText, const TTransliteration& ATable,
                          bool AGenerateMissingLowercaseLetters, bool AGenerateMissingUppercaseLetters,
                          bool AReplaceDiacritics, bool ARemoveDiacritics, int32_t* AError = nullptr);

// Swaps FromText and ToText of every rule and toggles Reversed.
void InvertTransliteration(TTransliteration& ATable);

// ASource with, behind each rule, a lower-case and/or an upper-case form of
// it when that form differs and no rule of ASource has it as FromText.
TTransliteration AddTransliterationCaseVariants(const TTransliteration& ASource, bool AAddLowerCase,
                                                bool AAddUpperCase);

// The table a rule script defines (one rule "from to [bme]" or one directive
// per line: #STEPn, #RTL, #LTR, #CASE_UP, #CASE_LOW, #CASE_BOTH), inverted
// when AInvert.
void ParseTransliterationRules(const std::string& AText, bool AInvert, TTransliteration& ATable);

// The table of the script file AFileName (encoding detected). A missing file,
// and a name that is no regular file, give the empty table (Reversed =
// AInvert). False, with ATable unchanged, when the file exists but cannot be
// read or is too large to load.
bool LoadTransliterationFromFile(const std::string& AFileName, bool AInvert, TTransliteration& ATable);

// A built-in scheme (its absolute id), inverted when exactly one of "AID is
// negative" and AReverse holds; the empty table for an id of no scheme.
TTransliteration GetTransliteration(int32_t AID, bool AReverse);
