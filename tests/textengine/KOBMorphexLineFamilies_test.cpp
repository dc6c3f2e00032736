// The line families that keep their lines as pieces of one buffer, against
// a plain reference on a string per line: random texts with empty, blank,
// repeated and case-variant lines, every line break, a last line with and
// without its break, and a write break equal to or other than the read one.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <unordered_set>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprFuncs.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

using Setup = std::function<void(TMorphexObj&)>;
// The reference: the lines cut at the read break, changed on strings.
using Reference = std::function<void(TStrArray&, const TMorphexObj&)>;

// Ties the switches that turn a family on to the plain computation of its result. The reference is
// run after ExecuteActions and gets the same object, so it can read the line-number lists that the
// setup filled in.
struct Family {
  const char* name;
  Setup setup;
  Reference reference;
};

// The cast matters where char is signed: without it the bytes of "\xC3\xA4" would be negative,
// pass the comparison and be trimmed away as blanks.
bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The right end moves first and the left end stops at it, so a line of blanks only gives an empty
// string and the length e - b cannot wrap.
std::string Trimmed(const std::string& s, bool left, bool right) {
  size_t b = 0, e = s.size();
  if (right)
    while (e > 0 && Blank(s[e - 1])) --e;
  if (left)
    while (b < e && Blank(s[b])) ++b;
  return s.substr(b, e - b);
}

// Drops every line that equals an earlier one.
void DropRepeated(TStrArray& lines) {
  // insert().second is true only for the first copy of a line, so the survivors keep their order.
  // The comparison is by bytes: "Fox 42" and "fox 42" both stay.
  std::unordered_set<std::string> seen;
  TStrArray kept;
  for (const std::string& l : lines)
    if (seen.insert(l).second) kept.push_back(l);
  lines.swap(kept);
}

// Four kinds in ten are fixed lines, so empty, blank and repeated ones turn up often; the other
// six join 1 to 12 random pieces. No piece holds a line break, so a result is always exactly one
// line, and the multi-byte characters are whole pieces, so the text stays valid UTF-8.
std::string LineOf(std::mt19937& rng) {
  static const char* const pieces[] = {"a", "A", "b", "fox", "Fox", " ", "\t", "7", "42", "\xC3\xA4", "\xC3\x84",
                                       "\xC3\x9F", "SS", "-", "x y"};
  const int kind = static_cast<int>(rng() % 10);
  if (kind == 0) return "";
  if (kind == 1) return "  \t ";
  if (kind == 2) return "Fox 42";  // repeated
  if (kind == 3) return "fox 42";  // a case variant of it
  std::string l;
  const size_t n = 1 + rng() % 12;
  for (size_t i = 0; i < n; ++i) l += pieces[rng() % std::size(pieces)];
  return l;
}

std::vector<Family> Families() {
  return {
      {"trim all lines",
       [](TMorphexObj& e) { e.ActionLinesTrim = e.LinesTrimLeftAllLines = e.LinesTrimRightAllLines = true; },
       [](TStrArray& l, const TMorphexObj&) {
         for (std::string& s : l) s = Trimmed(s, true, true);
       }},
      {"trim left of listed lines, right of all",
       [](TMorphexObj& e) {
         e.ActionLinesTrim = e.LinesTrimRightAllLines = true;
         // The longest text has 91 lines, so 999 names a line that does not exist and has to be
         // ignored.
         e.LinesTrimLeftLineNumbers.Set("1;3-5;999");
       },
       [](TStrArray& l, const TMorphexObj& e) {
         // List() entries are used directly as indexes into the zero-based vector. The test for i
         // >= 0 comes before the cast, since a negative number would turn into a huge size_t.
         for (int32_t i : e.LinesTrimLeftLineNumbers.List())
           if (i >= 0 && static_cast<size_t>(i) < l.size()) l[static_cast<size_t>(i)] = Trimmed(l[static_cast<size_t>(i)], true, false);
         for (std::string& s : l) s = Trimmed(s, false, true);
       }},
      {"swap with a surplus",
       [](TMorphexObj& e) {
         e.ActionLinesSwap = true;
         e.LinesSwapLineNumbers1.Set("1-3");
         e.LinesSwapLineNumbers2.Set("6,2,8-12,40");
       },
       [](TStrArray& l, const TMorphexObj& e) {
         SwapLines(l, e.LinesSwapLineNumbers1.List(), e.LinesSwapLineNumbers2.List());
       }},
      {"sort ascending, blanks counted",
       [](TMorphexObj& e) {
         e.ActionLinesSort = true;
         e.LinesSortMode = 1;
         e.LinesSortIgnoreWhitespace = false;
       },
       [](TStrArray& l, const TMorphexObj&) { SortStrArray(l); }},
      {"sort descending without blanks from character 2",
       [](TMorphexObj& e) {
         e.ActionLinesSort = e.LinesSortIgnoreWhitespace = e.LinesSortFromActive = true;
         e.LinesSortMode = 2;
         e.LinesSortFrom = "2";
       },
       [](TStrArray& l, const TMorphexObj&) { SortStrArrayByKeyDesc(l, true, 2, std::string()); }},
      {"line numbers every second line from 1000",
       [](TMorphexObj& e) {
         e.ActionLinesLineNumbers = true;
         e.LinesLineNumbersInterval = 2;
         e.LinesLineNumbersStart = 1000;
       },
       [](TStrArray& l, const TMorphexObj&) {
         // The width comes from the count of lines, not from the largest number printed. With 40
         // lines it is 2, although the numbers start at 1000.
         const size_t width = std::to_string(l.size()).size();
         for (size_t i = 0; i < l.size(); ++i) {
           std::string prefix(width + 1, ' ');
           if ((i + 1) % 2 == 0) {
             // Lines without a number are counted too: the second line gets 1001 and the fourth
             // 1003.
             const std::string digits = std::to_string(1000 + i);
             // The size check keeps the unsigned subtraction from wrapping when the number is
             // wider than the column. With 40 lines the prefix is "1001 ", while a line without a
             // number gets three spaces.
             prefix = std::string(digits.size() < width ? width - digits.size() : 0, ' ') + digits + ' ';
           }
           l[i] = prefix + l[i];
         }
       }},
      {"line breaks removed with spaces, then wrapped",
       [](TMorphexObj& e) {
         e.ActionLinesLineBreaks = e.LinesLineBreaksRemove = e.LinesLineBreaksRemoveReplaceWithSpace = true;
         e.LinesLineBreaksInsert = true;
         e.LinesLineBreaksInsertAfter = 7;
       },
       [](TStrArray& l, const TMorphexObj&) {
         std::string joined;
         // The space goes between lines only, so a text that ends with a break ends with a space
         // after joining, and that space takes part in the wrapping.
         for (size_t i = 0; i < l.size(); ++i) joined += (i ? " " : "") + l[i];
         l = WordWrapLines(7, ByteSetOf(" -"), TStrArray{joined});
       }},
      {"lines wrapped",
       [](TMorphexObj& e) {
         e.ActionLinesLineBreaks = e.LinesLineBreaksInsert = true;
         e.LinesLineBreaksInsertAfter = 5;
       },
       [](TStrArray& l, const TMorphexObj&) { l = WordWrapLines(5, ByteSetOf(" -"), l); }},
      {"delete empty, blank, short and repeated lines",
       [](TMorphexObj& e) {
         e.ActionLinesDeleteLines = e.LinesDeleteLinesEmpty = e.LinesDeleteLinesWhitespace = true;
         e.LinesDeleteLinesLengthOn = true;
         e.LinesDeleteLinesLengthLessCharsThan = 3;
         e.LinesDeleteLinesDouble = true;
       },
       [](TStrArray& l, const TMorphexObj&) {
         TStrArray kept;
         for (const std::string& s : l)
           if (!s.empty() && Trimmed(s, true, true) != "" && UTF8Length(s) >= 3) kept.push_back(s);
         // From 75 lines upward the expected result is in sorted order, below that in text order.
         // The count is taken after the empty, blank and short lines are gone but before repeated
         // ones are dropped.
         if (kept.size() >= 75) SortStrArray(kept);
         DropRepeated(kept);
         l.swap(kept);
       }},
      {"delete lines by number, content and case-blind text",
       [](TMorphexObj& e) {
         e.ActionLinesDeleteLines = e.LinesDeleteLinesLineNumbersOn = e.LinesDeleteLinesContentOn = true;
         e.LinesDeleteLinesLineNumbersBegin.Set("1,4");
         // This number counts from the end: 2 is the last line but one, the test i + 2 != n in the
         // reference. With 40 lines, indexes 0, 3 and 38 go.
         e.LinesDeleteLinesLineNumbersEnd.Set("2");
         e.LinesDeleteLinesContentBefore = "x y";
         e.LinesDeleteLinesContainingTextOn = true;
         e.LinesDeleteLinesContainingTextSearchText = "\xC3\x84\r\nFOX 4";
         e.LinesDeleteLinesContainingTextCaseSensitive = false;
       },
       [](TStrArray& l, const TMorphexObj&) {
         // The count is fixed before anything is removed, because both the numbers from the start
         // and those from the end refer to the original lines. The final empty line after a last
         // break counts as a line.
         const size_t n = l.size();
         TStrArray kept;
         for (size_t i = 0; i < n; ++i)
           if (i != 0 && i != 3 && i + 2 != n) kept.push_back(l[i]);
         for (size_t i = 0; i < kept.size(); ++i)
           if (kept[i].find("x y") != std::string::npos) {
             // Drops what stands before the first line with "x y" and keeps that line itself.
             // Without a match nothing is dropped. The loop must end here, as the erase has
             // shifted the indexes.
             kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i));
             break;
           }
         TStrArray left;
         for (const std::string& s : kept) {
           // The search texts are already in upper case, so only the line needs converting: "Fox
           // 42" and "fox 42" both become "FOX 42" and are deleted.
           const std::string up = UTF8UpperCase(s);
           if (up.find("\xC3\x84") == std::string::npos && up.find("FOX 4") == std::string::npos) left.push_back(s);
         }
         l.swap(left);
       }},
      {"replace in all lines by pattern",
       [](TMorphexObj& e) {
         e.ActionLinesReplaceInLines = e.LinesReplaceInLinesLinesOn = e.LinesReplaceInLinesLinesAll = true;
         // The alternative ^$ is aimed at empty lines, so the replacement is tried on pieces of
         // length zero as well as on runs of digits.
         e.LinesReplaceInLinesSearchFor = "[0-9]+|^$";
         e.LinesReplaceInLinesRegEx = true;
         e.LinesReplaceInLinesReplaceWith = "<$0>";
       },
       [](TStrArray& l, const TMorphexObj&) {
         for (std::string& s : l) s = RegExprReplaceEx(s, "[0-9]+|^$", "<$0>", true, true);
       }},
      {"replace in listed and matching lines, pattern ignoring case",
       [](TMorphexObj& e) {
         e.ActionLinesReplaceInLines = e.LinesReplaceInLinesLinesOn = e.LinesReplaceInLinesContainingTextOn = true;
         e.LinesReplaceInLinesLinesLineNumbers.Set("2-4");
         e.LinesReplaceInLinesContainingTextSearchText = "fox";
         e.LinesReplaceInLinesSearchFor = "a|\xC3\xA4";
         e.LinesReplaceInLinesRegEx = true;
         e.LinesReplaceInLinesCaseSensitive = false;
         e.LinesReplaceInLinesReplaceWith = "_";
       },
       [](TStrArray& l, const TMorphexObj& e) {
         // Listed lines and lines with the text are united in flags first, so a line that meets
         // both conditions is replaced once, and the choice rests on the text before any
         // replacement.
         std::vector<char> chosen(l.size(), 0);
         for (int32_t i : e.LinesReplaceInLinesLinesLineNumbers.List())
           if (i >= 0 && static_cast<size_t>(i) < l.size()) chosen[static_cast<size_t>(i)] = 1;
         // The containing text is matched with case although the pattern ignores it: "Fox 42" is
         // chosen only if its number is listed.
         for (size_t i = 0; i < l.size(); ++i)
           if (l[i].find("fox") != std::string::npos) chosen[i] = 1;
         for (size_t i = 0; i < l.size(); ++i)
           if (chosen[i]) l[i] = RegExprReplaceEx(l[i], "a|\xC3\xA4", "_", false, true);
       }},
      {"a family on strings, then ones on pieces, then one on strings",
       [](TMorphexObj& e) {
         e.ActionLinesPrepend = e.LinesPrependLinesOn = e.LinesPrependLinesAll = true;
         e.LinesPrependText = " >";
         e.ActionLinesSort = true;
         e.LinesSortMode = 1;
         e.ActionLinesLineNumbers = true;
         e.LinesLineNumbersInterval = 1;
         e.ActionListLines.LoadFromText("DELETE_LINES 1");
       },
       [](TStrArray& l, const TMorphexObj&) {
         for (std::string& s : l) s = " >" + s;
         SortStrArrayByKey(l, true, 1, std::string());
         // Taken before the first line is deleted, so the column keeps the width of the full
         // count. No number exceeds that count, hence the subtraction below cannot wrap.
         const size_t width = std::to_string(l.size()).size();
         for (size_t i = 0; i < l.size(); ++i) {
           const std::string digits = std::to_string(1 + i);
           l[i] = std::string(width - digits.size(), ' ') + digits + ' ' + l[i];
         }
         // Deletion follows numbering, so the remaining lines start at number 2. A text of one
         // line ends up empty.
         l.erase(l.begin());
       }},
  };
}

struct Break {
  TLineBreakID id;
  const char* text;
};

TEST(MorphexLineFamilies, PiecesGiveTheResultOfStringsForEveryBreakAndEnding) {
  const Break breaks[] = {{lbLF, "\n"}, {lbCRLF, "\r\n"}, {lbCR, "\r"}};
  // The fixed seed makes each run repeat the same texts. One generator serves all the loops, so
  // adding a family or a count changes the texts of the cases after it.
  std::mt19937 rng(26);
  for (const Family& f : Families()) {
    for (const Break& read : breaks) {
      for (const Break& write : breaks) {
        // Six lines leave some listed numbers out of range, 40 gives a two-digit number column,
        // and 90 makes it possible to reach the 75 lines at which deleting repeated lines sorts.
        for (const size_t count : {size_t{1}, size_t{6}, size_t{40}, size_t{90}}) {
          for (const bool lastBreak : {false, true}) {
            TStrArray lines;
            for (size_t i = 0; i < count; ++i) lines.push_back(LineOf(rng));
            // Joining puts breaks only between entries, so an empty last entry is what makes the
            // text end with a break. The reference then sees count + 1 lines.
            if (lastBreak) lines.push_back("");
            std::string text;
            for (size_t i = 0; i < lines.size(); ++i) text += (i ? read.text : "") + lines[i];

            TMorphexObj e;
            f.setup(e);
            e.LoadedText = e.CurrentText = text;
            e.DetectedLineBreak = read.id;
            e.DetectedCodePage = cpUTF8;
            // Equal breaks are run through lbKeep instead of naming the break, so both ways of
            // setting the write break are covered.
            e.LineBreakWrite = write.id == read.id ? static_cast<uint32_t>(lbKeep) : static_cast<uint32_t>(write.id);
            e.ExecuteActions();
            // The result may still be held as lines; CurrentText is compared only after the change
            // back to plain text has succeeded.
            ASSERT_TRUE(e.SetMode(tmPlainText));

            // Changes lines in place. The input survives in text, which the failure message
            // prints.
            f.reference(lines, e);
            std::string expected;
            for (size_t i = 0; i < lines.size(); ++i) expected += (i ? write.text : "") + lines[i];
            ASSERT_EQ(e.CurrentText, expected) << f.name << ", read " << read.id << ", write " << write.id
                                               << ", " << count << " lines, last break " << lastBreak
                                               << "\ntext: " << text;
          }
        }
      }
    }
  }
}

// Calls the families directly, without ExecuteActions. Lines must be filled after each call,
// because the sort starts from what the trim left there.
TEST(MorphexLineFamilies, FamilyCalledOnItsOwnLeavesStringLines) {
  TMorphexObj e;
  e.CurrentText = "b\n a\nc ";
  e.DetectedLineBreak = lbLF;
  e.LinesTrimLeftAllLines = e.LinesTrimRightAllLines = true;
  e.DoLinesTrim();
  EXPECT_EQ(e.TextMode, tmLines);
  EXPECT_EQ(e.Lines, (TStrArray{"b", "a", "c"}));
  e.LinesSortMode = 1;
  e.DoLinesSort();
  EXPECT_EQ(e.Lines, (TStrArray{"a", "b", "c"}));
  ASSERT_TRUE(e.SetMode(tmPlainText));
  EXPECT_EQ(e.CurrentText, "a\nb\nc");
}

// Compares a replacer kept over many texts with a fresh call for each text, in both the result and
// the error value. The cases include a pattern that can match nothing, "x*", and two that are
// malformed.
TEST(MorphexLineFamilies, PatternReplacerGivesWhatTheOneCallGives) {
  const struct {
    const char* pattern;
    const char* replacement;
    bool caseSensitive, all;
  } cases[] = {
      {"[0-9]+", "N", true, true},   {"a", "$0$0", false, false}, {"x*", "-", true, true},
      {"\xC3\xA4", "ae", false, true}, {"(b)(c)", "$2$1", true, true}, {"broken[", "y", true, true},
      {"(", "y", true, true},
  };
  const char* const texts[] = {"", "abc 123 ABC 45", "\xC3\x84\xC3\xA4 bc", "x\xF0\x9F\x98\x80x", "\xFF\xFE a"};
  for (const auto& c : cases) {
    // Built once per case, outside both loops, so anything it carried over from one text to the
    // next would show as a difference. The second round runs the empty text after the one with
    // invalid UTF-8 bytes.
    TRegExprReplacer replacer(c.pattern, c.replacement, c.caseSensitive, c.all);
    for (int round = 0; round < 2; ++round) {
      for (const char* t : texts) {
        std::string ours = t, theirs = t;
        // Both start at -1, so a call that leaves the value unset differs from one that writes
        // another value.
        int32_t errorOurs = -1, errorTheirs = -1;
        replacer.ReplaceInPlace(ours, &errorOurs);
        RegExprReplaceInPlace(theirs, c.pattern, c.replacement, c.caseSensitive, c.all, &errorTheirs);
        EXPECT_EQ(ours, theirs) << c.pattern << " on " << t;
        EXPECT_EQ(errorOurs, errorTheirs) << c.pattern << " on " << t;
      }
    }
  }
}

}  // namespace
