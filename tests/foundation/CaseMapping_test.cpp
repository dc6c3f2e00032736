#include "foundation/platform/CaseMapping.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/platform/UTF8Utils.h"

namespace {

struct MapCase {
  std::string in;
  std::string lang;
  std::string upper;
  std::string lower;
};

TEST(CaseMapping, FullMappingKeepsMalformedBytes) {
  const MapCase cases[] = {
      {"Hello, World 123", "", "HELLO, WORLD 123", "hello, world 123"},
      {"Straße", "", "STRASSE", "straße"},
      {"ıa", "", "IA", "ıa"},
      {"\u0390", "", "\u0399\u0308\u0301", "\u0390"},  // ΐ grows from 2 to 6 bytes
      {"\u01F0", "", "J\u030C", "\u01F0"},
      {"\uFB03", "", "FFI", "\uFB03"},
      {"Привет", "", "ПРИВЕТ", "привет"},
      {"İ", "", "İ", "i\u0307"},
      {std::string("a\0b", 3), "", std::string("A\0B", 3), std::string("a\0b", 3)},
      // Malformed sequences are copied byte for byte, never turned into U+FFFD.
      {"a\xFF" "b\xC3", "", "A\xFF" "B\xC3", "a\xFF" "b\xC3"},
      {"\xC3\xA9\x80\xC3\xA9", "", "\xC3\x89\x80\xC3\x89", "\xC3\xA9\x80\xC3\xA9"},
      {"\xC0\xAFz", "", "\xC0\xAFZ", "\xC0\xAFz"},            // overlong
      {"\xED\xA0\x80x", "", "\xED\xA0\x80X", "\xED\xA0\x80x"},  // encoded surrogate
      {"\xE2\x82x", "", "\xE2\x82X", "\xE2\x82x"},              // truncated
      {"\xF4\x90\x80\x80q", "", "\xF4\x90\x80\x80Q", "\xF4\x90\x80\x80q"},
      // Language rules only when asked for.
      {"iIıİ", "tr", "İIIİ", "iııi"},
      {"iIıİ", "az", "İIIİ", "iııi"},
      {"iI", "", "II", "ii"},
      {"iI", "tr;x", "II", "ii"},  // not a language code: root rules
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UTF8UpperCase(c.in, c.lang), c.upper) << c.in << " / " << c.lang;
    EXPECT_EQ(UTF8LowerCase(c.in, c.lang), c.lower) << c.in << " / " << c.lang;
  }
}

TEST(CaseMapping, LongTextIsMappedInChunksWithoutSplittingCharacters) {
  // 3-byte characters over more than one ICU chunk; a chunk end that fell
  // inside a character would corrupt it.
  const size_t n = (size_t{1} << 24) / 3 + 1000;
  std::string in, want;
  in.reserve(n * 3);
  want.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) {
    in += "\u24D0";    // ⓐ
    want += "\u24B6";  // Ⓐ
  }
  EXPECT_TRUE(UTF8UpperCase(in) == want);
}

TEST(CaseMapping, CompareUsesFullUpperCaseForms) {
  struct Case { std::string a, b; int cmp; } cases[] = {
      {"abc", "ABC", 0},
      {"straße", "STRASSE", 0},
      {"\u01F0", "J\u030C", 0},
      {"ı", "i", 0},  // both upper-case to I without language rules
      {"abc", "abd", -1},
      {"abd", "ABC", 1},
      {"ab", "abc", -1},
      {"é", "z", 1},  // order of upper-case bytes, unsigned
      {"\xFF", "\xFF", 0},
      {"\xFF", "\xFE", 1},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UTF8CompareIgnoreCase(c.a, c.b), c.cmp) << c.a << " vs " << c.b;
    EXPECT_EQ(UTF8CompareIgnoreCase(c.b, c.a), -c.cmp) << c.b << " vs " << c.a;
    EXPECT_EQ(UTF8SameTextIgnoreCase(c.a, c.b), c.cmp == 0) << c.a << " vs " << c.b;
  }
}

// Only ASCII letters fold: a character whose full upper-case form is an ASCII
// letter ("ſ" S, "ı" I) is not that letter, and every other byte equals only
// itself.
TEST(CaseMapping, ASCIIComparisonFoldsOnlyASCIILetters) {
  struct Case { std::string a, b; bool same; } cases[] = {
      {"FILE:", "file:", true},
      {"LocalHost", "localhost", true},
      {"localho\u017Ft", "localhost", false},
      {"f\u0131le:", "file:", false},
      {"\xC4", "\xE4", false},
      {"\xFF", "\xFF", true},
      {"@", "`", false},
      {"[", "{", false},
      {"ab", "abc", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsciiSameTextIgnoreCase(c.a, c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(AsciiSameTextIgnoreCase(c.b, c.a), c.same) << c.b << " vs " << c.a;
  }
}

struct FindCase {
  std::string text;
  std::string pattern;
  size_t from;
  bool found;
  size_t pos;
  size_t len;
};

TEST(CaseMapping, FindMapsMatchesToWholeOriginalCharacters) {
  const FindCase cases[] = {
      {"Hello hello", "HELLO", 0, true, 0, 5},
      {"Hello hello", "HELLO", 1, true, 6, 5},
      {"ıa", "A", 0, true, 2, 1},   // ı is 2 bytes, its upper form I only 1
      {"ıa", "IA", 0, true, 0, 3},
      {"ıa", "i", 0, true, 0, 2},
      {"ßa", "s", 0, false, 0, 0},  // no match inside the expansion SS
      {"ßa", "ss", 0, true, 0, 2},
      {"ßa", "SSA", 0, true, 0, 3},
      {"ßa", "sa", 0, false, 0, 0},
      {"ßs", "s", 0, true, 2, 1},
      {"ßss", "ss", 1, true, 2, 2},  // from inside ß: the next character
      {"xΐy", "ΐ", 0, true, 1, 2},
      {"xΐy", "\u0399\u0308\u0301", 0, true, 1, 2},
      {"xΐy", "ι", 0, false, 0, 0},  // only the first part of ΐ's expansion
      {"xΐy", "Y", 0, true, 3, 1},
      {"x\u01F0", "j", 0, false, 0, 0},
      {"x\u01F0", "J\u030C", 0, true, 1, 2},
      {"\uFB03", "f", 0, false, 0, 0},
      {"\uFB03", "FFI", 0, true, 0, 3},
      {"ПРИВЕТ привет", "привет", 0, true, 0, 12},
      {"ПРИВЕТ привет", "привет", 1, true, 13, 12},
      {"a\xFF" "B", "\xFF" "b", 0, true, 1, 2},
      {"\xE2\x82x", "\x82", 0, false, 0, 0},  // inside a malformed sequence
      {"\xE2\x82x", "\xE2\x82", 0, true, 0, 2},
      {"abc", "", 0, false, 0, 0},
      {"abc", "c", 3, false, 0, 0},
      {"abc", "abcd", 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    size_t pos = 99, len = 99;
    bool found = UTF8FindIgnoreCase(c.text, c.pattern, c.from, pos, len);
    EXPECT_EQ(found, c.found) << c.text << " / " << c.pattern;
    if (found && c.found) {
      EXPECT_EQ(pos, c.pos) << c.text << " / " << c.pattern;
      EXPECT_EQ(len, c.len) << c.text << " / " << c.pattern;
    }
  }
}

// Against a brute-force reference on random texts of awkward characters: the
// first match is the leftmost pair of original character boundaries whose
// text upper-cases to the pattern's upper-case form.
TEST(CaseMapping, FindAgreesWithBruteForceOnAwkwardCharacters) {
  const std::vector<std::string> alphabet = {"a", "s", "S", "ß", "ı", "i", "I", "ΐ", "ι", "\uFB03",
                                             "f", "\xFF", "\x80", "é", "É", "\u01F0", "j",
                                             "\u030C", "\xE2\x82"};
  std::mt19937 rng(12345);
  auto randomText = [&](size_t maxChars) {
    std::string s;
    size_t n = rng() % (maxChars + 1);
    for (size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  int matches = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::string text = randomText(16);
    const std::string pattern = randomText(2);
    if (pattern.empty()) continue;
    const std::string up = UTF8UpperCase(pattern);
    // Character boundaries of the text as the UTF-8 walk sees them.
    std::vector<size_t> bounds;
    for (size_t i = 0; i < text.size(); i += UTF8SeqLen(text, i)) bounds.push_back(i);
    bounds.push_back(text.size());
    bool refFound = false;
    size_t refPos = 0, refLen = 0;
    for (size_t a = 0; a < bounds.size() && !refFound; ++a)
      for (size_t b = a + 1; b < bounds.size(); ++b)
        if (UTF8UpperCase(text.substr(bounds[a], bounds[b] - bounds[a])) == up) {
          refFound = true;
          refPos = bounds[a];
          refLen = bounds[b] - bounds[a];
          break;
        }
    size_t pos = 0, len = 0;
    bool found = UTF8FindIgnoreCase(text, pattern, 0, pos, len);
    ASSERT_EQ(found, refFound) << "text: " << text << " pattern: " << pattern;
    if (found) {
      ++matches;
      EXPECT_EQ(pos, refPos) << "text: " << text << " pattern: " << pattern;
      EXPECT_EQ(len, refLen) << "text: " << text << " pattern: " << pattern;
    }
  }
  EXPECT_GT(matches, 200);  // the random data must exercise the match path
}

TEST(CaseMapping, IndexSearchesRepeatedly) {
  const std::string text = "Maße MASSE masse";
  TUpperCaseIndex index(text);
  EXPECT_EQ(index.Upper(), "MASSE MASSE MASSE");
  std::vector<std::pair<size_t, size_t>> hits;
  size_t from = 0, pos, len;
  while (index.Find("masse", from, pos, len)) {
    hits.emplace_back(pos, len);
    from = pos + len;
  }
  const std::vector<std::pair<size_t, size_t>> want = {{0, 5}, {6, 5}, {12, 5}};
  EXPECT_EQ(hits, want);
}

struct ReplaceCase {
  std::string text, pattern, repl;
  bool all;
  std::string out;
};

TEST(CaseMapping, ReplaceCutsTheOriginalAtTheRightPlaces) {
  const ReplaceCase cases[] = {
      {"Abc abc", "ABC", "x", true, "x x"},
      {"Abc abc", "ABC", "x", false, "x abc"},
      {"ıa", "a", "x", true, "ıx"},
      {"ıaıa", "A", "-", true, "ı-ı-"},
      {"ßa", "s", "x", true, "ßa"},
      {"ßa", "ss", "x", true, "xa"},
      {"Straße strasse", "STRASSE", "Weg", true, "Weg Weg"},
      {"ΐΐ", "ΐ", "ι", true, "ιι"},
      {"aΐbΐc", "B", "-", true, "aΐ-ΐc"},
      {"aaa", "aa", "b", true, "ba"},  // no overlapping matches
      {"aaaa", "AA", "", true, ""},
      {"\xFF" "abc\xFF", "B", "-", true, "\xFF" "a-c\xFF"},
      {"\xE2\x82x", "\x82", "-", true, "\xE2\x82x"},
      {"abc", "", "x", true, "abc"},
      {"", "a", "x", true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UTF8ReplaceIgnoreCase(c.text, c.pattern, c.repl, c.all), c.out)
        << c.text << " / " << c.pattern;
}

// One character for one, every case of a letter to one form, malformed
// bytes kept: as a disk that ignores case compares names, erring towards one.
TEST(CaseMapping, FoldingOneForOneNeverChangesTheNumberOfCharacters) {
  const struct {
    const char* text;
    const char* folded;
  } cases[] = {
      {"Index.HTML", "index.html"},
      {"\xC3\x84\xC3\xA4", "\xC3\xA4\xC3\xA4"},            // Ää
      {"STRASSE stra\xC3\x9F" "e", "strasse stra\xC3\x9F" "e"},  // ß stays ß
      {"\xE1\xBA\x9E", "\xC3\x9F"},                        // ẞ
      {"\xC4\xB0 I \xC4\xB1 i", "i i i i"},                // İ I ı i
      {"\xE2\x84\xAA", "k"},                               // Kelvin sign
      {"e\xCC\x81 \xC3\x89", "e\xCC\x81 \xC3\xA9"},        // NFD stays NFD
      {"\xCE\xA3\xCF\x82", "\xCF\x83\xCF\x83"},            // Σς
      {"A\xFF" "B\xC3", "a\xFF" "b\xC3"},
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},            // Deseret, outside the BMP
  };
  for (const auto& c : cases) EXPECT_EQ(FoldCaseOneForOne(c.text), c.folded) << c.text;
}

TEST(CaseMapping, FullFoldingTakesSharpSAndNormalFormsAsOne) {
  const struct {
    const char* a;
    const char* b;
    bool alike;
  } cases[] = {
      {"STRASSE.txt", "stra\xC3\x9F" "e.txt", true},
      {"e\xCC\x81.txt", "\xC3\x89.txt", true},
      {"a.txt", "b.txt", false},
      // A name that is not UTF-8 keeps its bytes; the others of its path fold fully.
      {"caf\xE9/Stra\xC3\x9F" "e.txt", "caf\xE9/STRASSE.txt", true},
      {"Stra\xC3\x9F" "e/x\xFF", "STRASSE/X\xFF", true},
      {"caf\xE9/a.txt", "CAF\xC9/a.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldCaseFully(c.a) == FoldCaseFully(c.b), c.alike) << c.a << " " << c.b;
  EXPECT_EQ(FoldCaseFully("A\xFF"), "a\xFF");  // malformed: as FoldCaseOneForOne
  EXPECT_EQ(FoldCaseFully("caf\xE9/STRASSE"), "caf\xE9/strasse");
}

}  // namespace
