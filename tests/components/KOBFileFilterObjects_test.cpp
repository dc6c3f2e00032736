/*
 * Pins down when extension and name filters accept a file, and how extension lists become filter
 * strings for file dialogs. TFileExtensionFilterObj gets a current and a general list, normalises
 * both and limits the first to the second. TFileNameFilterObj takes plain text, wildcards or a
 * regular expression through SetFilter, and IsNameAllowed then gives the verdict. The remaining
 * tests call free functions for categories, dialog entries and case swapping. Table tests build a
 * new filter object for each row, so rows do not influence one another.
 */
#include <gtest/gtest.h>

#include <string>

#include "components/files/KOBFileExtensions.h"
#include "components/files/KOBFileFilterObjects.h"
#include "foundation/platform/SimpleCaseSwap.h"

namespace {

struct ExtCase {
  const char* current;
  const char* general;
  const char* ext;
  // Asks the general list instead of the current one: with "TXT,H*" as general and nothing as
  // current, HTML passes only when this is true.
  bool generalTest;
  bool allowed;
};

// Lists are split at commas and semicolons, lose blanks, tabs and dots, and are upper-cased. So
// "tar.gz" becomes TARGZ, and "*.txt" becomes *TXT, which takes ATXT and TXT but not TXT2. A "?"
// stands for exactly one character: T?T takes TNT, not TEXT.
TEST(ExtensionFilter, ListsAreParsedAndTestedAsTheTableSays) {
  // The tested extension itself is not normalised, so "csv" fails against CSV. A list made of
  // separators only counts as empty and lets everything through, while an empty extension fails as
  // soon as the list holds an entry.
  const ExtCase cases[] = {
      {"txt; .Csv ,md", "", "CSV", false, true},
      {"txt; .Csv ,md", "", "csv", false, false},
      {"txt; .Csv ,md", "", "MD", false, true},
      {"TXT,XML", "TXT,CSV", "XML", false, false},
      {"TXT,XML", "TXT,CSV", "TXT", false, true},
      {"*.txt", "", "ATXT", false, true},
      {"*.txt", "", "TXT", false, true},
      {"*.txt", "", "TXT2", false, false},
      {"T?T", "", "TXT", false, true},
      {"T?T", "", "TNT", false, true},
      {"T?T", "", "TEXT", false, false},
      {"", "TXT,H*", "TXT", false, true},
      {"", "TXT,H*", "HTML", false, false},
      {"", "TXT,H*", "HTML", true, true},
      {"", "TXT,H*", "TXT", true, true},
      {"", "", "ANY", false, true},
      {" ,;. ; ", "", "ANY", false, true},
      {"tar.gz", "", "TARGZ", false, true},
      {". txt ;\t.\tcsv. ", "", "TXT", false, true},
      {". txt ;\t.\tcsv. ", "", "CSV", false, true},
      {"md", "", "", false, false},
  };
  for (const auto& c : cases) {
    TFileExtensionFilterObj f(c.current, c.general);
    EXPECT_EQ(f.IsExtensionAllowed(c.ext, c.generalTest), c.allowed)
        << "current '" << c.current << "' general '" << c.general << "' ext '" << c.ext << "'";
  }
}

TEST(ExtensionFilter, CurrentListIsLimitedToTheGeneralOneAndFlagsFollowTheLists) {
  // XML is missing from the general list and is dropped from the current one, leaving TXT.
  TFileExtensionFilterObj f("TXT,XML", "TXT,CSV");
  EXPECT_EQ(f.GetCurrentExtensionsText(","), "TXT");
  EXPECT_EQ(f.GetGeneralExtensionsText(";"), "TXT;CSV");
  EXPECT_FALSE(f.AllowAllExtensions);
  EXPECT_TRUE(f.ContainsGeneralAllowedExtensions());

  f.SetCurrentExtensions("csv");
  EXPECT_EQ(f.GetCurrentExtensionsText(","), "CSV");
  // Goes back to the lists given to the constructor, limited in the same way, so TXT returns and
  // not XML.
  f.ResetExtensions();
  EXPECT_EQ(f.GetCurrentExtensionsText(","), "TXT");

  f.SetExtensions("", "");
  EXPECT_TRUE(f.AllowAllExtensions);
  EXPECT_FALSE(f.ContainsGeneralAllowedExtensions());
}

TEST(ExtensionFilter, TheListAsWrittenReadsBackTheSame) {
  // The length 10 covers the two zero bytes in the middle and the literal's closing one; without
  // it the string would end after the first two dots.
  const std::string texts[] = {". txt", std::string("..\0\0..&md", 10), "txt,.\t.Csv.;tar.gz", " . , .. "};
  for (const auto& text : texts) {
    TFileExtensionFilterObj f(text, "");
    const std::string written = f.GetCurrentExtensionsText(",");
    // Reading the written list must change nothing more: if normalising left something that a
    // second pass strips, the two texts would differ.
    f.SetCurrentExtensions(written);
    EXPECT_EQ(f.GetCurrentExtensionsText(","), written) << text;
  }
}

TEST(ExtensionFilter, AddCurrentExtensionsKeepsPartsAsPassed) {
  TFileExtensionFilterObj f("md", "");
  // With true the parts replace the list, so "md" is gone; they are not normalised, and the empty
  // part between the two dashes counts. That makes four entries, and the later call with false
  // appends a fifth.
  f.AddCurrentExtensions("txt-.Csv--x", "-", true);
  EXPECT_EQ(f.GetCurrentExtensionsText("|"), "txt|.Csv||x");
  EXPECT_TRUE(f.IsExtensionAllowed("txt", false));
  EXPECT_FALSE(f.IsExtensionAllowed("TXT", false));
  f.AddCurrentExtensions("y", "-", false);
  EXPECT_EQ(f.CurrentExtensions.size(), 5u);
}

TEST(ExtensionFilter, AssignNormalisesAgainAndKeepsOwnDefaultsAndCaptions) {
  TFileExtensionFilterObj source("", "");
  source.AddCurrentExtensions(".txt", ",", true);
  TFileExtensionFilterObj target("png", "");
  target.StrAllFiles = "Alle Dateien";
  // The source holds ".txt" as passed, and the copy turns it into TXT. The target's own default
  // stays, so a later reset brings back PNG.
  target.Assign(source);
  EXPECT_EQ(target.GetCurrentExtensionsText(","), "TXT");
  EXPECT_EQ(target.StrAllFiles, "Alle Dateien");
  target.ResetExtensions();
  EXPECT_EQ(target.GetCurrentExtensionsText(","), "PNG");
}

// The general list alone feeds the filter: with only a current list the result is empty, with
// neither list it is "All Files". Groups come in the order in which their first extension appears,
// so jpg joins png ahead of txt.
TEST(ExtensionFilter, DialogFilterGroupsTheGeneralList) {
  struct Case {
    const char* current;
    const char* general;
    const char* expected;
  } cases[] = {
      {"", "png,txt,jpg", "Images (*.png;*.jpg)|*.png;*.jpg|Text Files (*.txt)|*.txt"},
      {"", "", "All Files|*.*"},
      {"txt", "", ""},
      // Audio, video and web pages have no caption: they join "Files".
      {"", "mp3,doc,xyz,html", "Files (*.mp3;*.xyz;*.html)|*.mp3;*.xyz;*.html|Documents (*.doc)|*.doc"},
      {"", "ttf", "Fonts (*.ttf)|*.ttf"},
  };
  for (const auto& c : cases) {
    TFileExtensionFilterObj f(c.current, c.general);
    EXPECT_EQ(f.GetDialogFilter(), c.expected) << c.general;
  }
}

// Case is ignored when a category is looked up, and 7 takes what fits no other category, the empty
// extension included.
TEST(FileExtensions, CategoriesGroupsEntriesAndQtNameFilters) {
  EXPECT_EQ(GetExtensionCategory("txt"), 0);
  EXPECT_EQ(GetExtensionCategory("Jpeg"), 1);
  EXPECT_EQ(GetExtensionCategory("WMA"), 2);
  EXPECT_EQ(GetExtensionCategory("mpeg"), 3);
  EXPECT_EQ(GetExtensionCategory("docx"), 4);
  EXPECT_EQ(GetExtensionCategory("htm"), 5);
  EXPECT_EQ(GetExtensionCategory("pfb"), 6);
  EXPECT_EQ(GetExtensionCategory(""), 7);
  EXPECT_EQ(GetExtensionCategory("PDF"), 7);

  const auto groups = GroupExtensionsByCategory({"PNG", "TXT", "jpg", "X"});
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].Category, 1);
  EXPECT_EQ(groups[0].Extensions, (TStrArray{"PNG", "jpg"}));
  EXPECT_EQ(groups[2].Category, 7);

  // The old content shows that the function overwrites its output instead of appending to it.
  std::string entry = "stale";
  BuildDialogFilterEntry("Images", {"PNG", "JPG"}, entry);
  EXPECT_EQ(entry, "Images (*.png;*.jpg)|*.png;*.jpg");
  BuildDialogFilterEntry("Files", {}, entry);
  EXPECT_EQ(entry, "Files (*.*)|*.*");

  // Captions and patterns alternate between the bars; Qt wants the patterns separated by blanks,
  // and "*.*" becomes "*", which also covers names without a dot.
  EXPECT_EQ(DialogFilterToQtNameFilters("Images (*.png;*.jpg)|*.png;*.jpg|All Files|*.*"),
            (TStrArray{"Images (*.png *.jpg)", "All Files (*)"}));
  EXPECT_TRUE(DialogFilterToQtNameFilters("").empty());
}

struct NameCase {
  const char* filter;
  bool regex;
  bool matchCase;
  const char* name;
  bool allowed;
};

// Folder and last extension are cut off before the test, so "/x/archive.tar.gz" is tested as
// "archive.tar" and "gz" finds nothing. Plain text may stand anywhere, a wildcard must cover the
// whole name (a*b takes axxb, not axxbc), and [0-9]+ takes 2024 but not log2024.
TEST(NameFilter, SubstringWildcardAndRegexTests) {
  // Upper-casing a pattern would turn \d into \D, its opposite, which the rows with \d, \w and \s
  // would show. STRASSE fails because ß has no single-character capital here.
  const NameCase cases[] = {
      {"rep", false, false, "Report.txt", true},
      {"rep", false, false, "myREPort.doc", true},
      {"rep", false, true, "Report.txt", false},
      {"rep", false, true, "myREPort.doc", false},
      {"a*b", false, true, "axxb.txt", true},
      {"a*b", false, true, "axxbc.txt", false},
      {"A*B", false, false, "axxb.txt", true},
      {"[0-9]+", true, true, "2024.log", true},
      {"[0-9]+", true, true, "log2024.txt", false},
      {"archive.tar", false, true, "/x/archive.tar.gz", true},
      {"^archive\\.tar$", true, true, "/x/archive.tar.gz", true},
      {"gz", false, true, "/x/archive.tar.gz", false},
      // Without match case the modifier alone ignores case: no upper-casing.
      {"ä+", true, false, "ÄäÄ.txt", true},
      {"straße", true, false, "STRASSE", false},
      {"straße", true, false, "Straße.md", true},
      {"\\d+", true, false, "2024.log", true},
      {"\\d+", true, false, "abc.log", false},
      {"\\w+", true, false, "abc.log", true},
      {"a\\s+b", true, false, "A  B.txt", true},
      {"", false, true, "anything", true},
  };
  for (const auto& c : cases) {
    TFileNameFilterObj f("", false, true);
    EXPECT_TRUE(f.SetFilter(c.filter, c.regex, c.matchCase));
    EXPECT_EQ(f.IsNameAllowed(c.name), c.allowed)
        << "filter '" << c.filter << "' regex " << c.regex << " case " << c.matchCase << " name '" << c.name << "'";
  }
}

// A malformed byte in a filter is a character of its own: no "?" quantifier
// or wildcard, and never a byte of a valid character of a name.
TEST(NameFilter, MalformedByteMatchesOnlyItself) {
  // C3 is also the first byte of é, so a search by bytes would wrongly find it in "é.txt". If a
  // bad byte became "?", the pattern x\xFF would read as "x?" and accept a plain "x".
  const NameCase cases[] = {
      // regular expressions
      {"a\xC3", true, true, "a\xC3.txt", true},
      {"a\xC3", true, true, "a.txt", false},
      {"a\xC3", true, true, "a\xC3\xA9.txt", false},
      {"a\xC3", true, false, "A\xC3.txt", true},
      {"a\xC3", true, false, "aé.txt", false},
      {"x\xFF", true, true, "x.txt", false},
      {"x\xFF", true, true, "x\xFE.txt", false},
      {"x\xFF", true, true, "x\xFF.txt", true},
      {"[\xC3]+", true, true, "é.txt", false},
      {"[\xC3]+", true, true, "\xC3\xC3.txt", true},
      {"a\\?", true, true, "a\xFF.txt", false},
      {"a\\?", true, true, "a?.txt", true},
      {".", true, true, "\xFF.txt", true},
      // wildcards and plain text
      {"a\xC3*", false, true, "a\xC3x.txt", true},
      {"a\xC3*", false, true, "aéx.txt", false},
      {"A\xC3*", false, false, "a\xC3x.txt", true},
      {"?\xFF", false, true, "x\xFF.txt", true},
      {"?\xFF", false, true, "xy.txt", false},
      {"\xC3", false, true, "café.txt", false},
      {"\xC3", false, true, "caf\xC3.txt", true},
      {"\xC3", false, false, "CAFÉ.txt", false},
      {"F\xC3", false, false, "caf\xC3.txt", true},
  };
  for (const auto& c : cases) {
    TFileNameFilterObj f("", false, true);
    EXPECT_TRUE(f.SetFilter(c.filter, c.regex, c.matchCase)) << c.filter;
    EXPECT_EQ(f.IsNameAllowed(c.name), c.allowed)
        << "filter '" << c.filter << "' regex " << c.regex << " case " << c.matchCase << " name '" << c.name << "'";
  }
}

TEST(NameFilter, BadPatternIsReportedAndFallsBackToPlainText) {
  TFileNameFilterObj f("", false, true);
  // The text stays as a plain substring after the failure: "x[0-9]y" contains "[0-9", while "2024"
  // does not.
  EXPECT_FALSE(f.SetFilter("[0-9", true, true));
  EXPECT_FALSE(f.RegExError().empty());
  EXPECT_FALSE(f.FilterStrIsRegex);
  EXPECT_TRUE(f.IsNameAllowed("x[0-9]y.txt"));
  EXPECT_FALSE(f.IsNameAllowed("2024.txt"));

  std::string error;
  EXPECT_FALSE(NameFilterRegExCompiles("(a", false, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(NameFilterRegExCompiles("a+", false, error));
  EXPECT_TRUE(error.empty());

  EXPECT_TRUE(f.SetFilter("[0-9]", true, true));
  EXPECT_TRUE(f.RegExError().empty());
}

TEST(NameFilter, RegexFlagSetDirectlyCompilesAtTheFirstTest) {
  TFileNameFilterObj f("", false, true);
  f.SetFilter("[0-9]+", false, true);
  EXPECT_FALSE(f.IsNameAllowed("2024.log"));  // substring "[0-9]+" is absent
  // Set past SetFilter, so the next IsNameAllowed has to notice the change and compile; the same
  // goes for the new FilterStr below.
  f.FilterStrIsRegex = true;
  EXPECT_TRUE(f.IsNameAllowed("2024.log"));
  EXPECT_TRUE(f.HasCompiledRegEx());
  f.FilterStr = "[a-z]+";
  EXPECT_TRUE(f.IsNameAllowed("log.2024"));
  EXPECT_FALSE(f.IsNameAllowed("2024.log"));
}

TEST(NameFilter, DefaultsResetAndAssign) {
  TFileNameFilterObj f("abc", true, false);
  // Match case set here outlives the reset, which restores only the text and the regex flag; so
  // "ABC" then fails against "abc".
  f.SetFilter("x", false, true);
  EXPECT_TRUE(f.ResetFilter());
  EXPECT_EQ(f.FilterStr, "abc");
  EXPECT_TRUE(f.FilterStrIsRegex);
  EXPECT_TRUE(f.FilterStrMatchCase);  // match case is not remembered
  EXPECT_FALSE(f.IsNameAllowed("ABC.txt"));

  TFileNameFilterObj g("", false, true);
  EXPECT_TRUE(g.AllowAllNames);
  // Copies the filter in use but not the default, which stays empty in the target.
  g.Assign(f);
  EXPECT_EQ(g.FilterStr, "abc");
  EXPECT_TRUE(g.IsNameAllowed("abc.txt"));
  EXPECT_EQ(g.DefaultFilterStr, "");
}

// Works on single UTF-16 units: a character without a one-to-one partner, such as ß or a digit,
// comes back unchanged, and so does a lone surrogate like D801.
TEST(SimpleCaseSwap, SwapsOneToOneAndLeavesTheRest) {
  EXPECT_EQ(UnicodeSimpleCaseSwap(u'a'), u'A');
  EXPECT_EQ(UnicodeSimpleCaseSwap(u'Z'), u'z');
  EXPECT_EQ(UnicodeSimpleCaseSwap(u'ä'), u'Ä');
  EXPECT_EQ(UnicodeSimpleCaseSwap(u'Ä'), u'ä');
  EXPECT_EQ(UnicodeSimpleCaseSwap(u'ж'), u'Ж');
  EXPECT_EQ(UnicodeSimpleCaseSwap(u'ß'), u'ß');
  EXPECT_EQ(UnicodeSimpleCaseSwap(u'1'), u'1');
  EXPECT_EQ(UnicodeSimpleCaseSwap(char16_t(0xD801)), char16_t(0xD801));
  EXPECT_EQ(UnicodeSimpleCaseSwap(u'I'), u'i');
}

}  // namespace
