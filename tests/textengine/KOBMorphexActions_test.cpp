// The engine's action lists run through LoadFile and SaveFile: every kind,
// the switches between representations, skipped actions, the lists' places
// in the run and the stop of a search.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/regex/KOBRegExprErrors.h"
#include "tests/common/TempDir.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

class MorphexActions : public ::testing::Test {
 protected:
  // `in` converted with `actions` loaded into the general list; the target's
  // bytes ("" when nothing was written).
  std::string Run(const std::string& in, const std::string& actions, TFileProcessStatus* status = nullptr) {
    TMorphexObj e;
    e.CSVSeparatorFieldsRead = e.CSVSeparatorFieldsWrite = ",";
    e.ActionListGeneral.LoadFromText(actions);
    return Convert(e, in, status);
  }
  std::string Convert(TMorphexObj& e, const std::string& in, TFileProcessStatus* status = nullptr) {
    const std::string src = dir.File("src.txt", in);
    const std::string target = dir / "out.txt";
    std::filesystem::remove(target);
    EXPECT_TRUE(e.LoadFile(src));
    const TFileProcessStatus s = e.SaveFile(target);
    if (status) *status = s;
    return ReadBytes(target);
  }
  TempDir dir;
};

TEST_F(MorphexActions, EveryKindOnItsRepresentation) {
  struct Case {
    const char* name;
    std::string in, actions, out;
  };
  const std::string five = "1\n2\n3\n4\n5";
  const std::string csv = "a,b\nc,d\n";  // the table writes a break after each line
  const std::string xml = "<a><b>x</b><c>x</c></a>";
  const std::vector<Case> cases = {
      {"trim then prepend", "  a ", "TRIM\nPREPEND x", "xa"},
      {"replace ignores case", "abc ABC aBc", "REPLACE abc X", "X X X"},
      {"replace with case", "abc ABC", "REPLACE abc X -c", "X ABC"},
      {"replace whole text", "ABC", "REPLACE abc X -a", "X"},
      {"replace whole text only", "abcd", "REPLACE abc X -a", "abcd"},
      {"replace pattern", "a1b22", "REPLACE [0-9]+ <$0> -r", "a<1>b<22>"},
      {"pattern keeps its case", "aA", "REPLACE a - -r", "-A"},
      {"replace with an empty find text", "abc", "REPLACE \"\" x", "abc"},
      {"delete", "a-b-C", "DELETE - \nDELETE c", "ab"},
      {"append", "a", "APPEND \"b c\"", "ab c"},
      {"insert by character", "äbc", "INSERT X 2", "äXbc"},
      {"insert at 0 does nothing", "abc", "INSERT X 0", "abc"},
      {"insert -1 appends", "abc", "INSERT X -1", "abcX"},
      {"delete lines", five, "DELETE_LINES 2,4", "1\n3\n5"},
      {"delete lines beyond the text", five, "DELETE_LINES 9", five},
      {"delete all lines", five, "DELETE_LINES ALL", ""},
      {"delete lines with a range", five, "DELETE_LINES 1-2,5-99", "3\n4"},
      {"replace line without parameter", five, "REPLACE_LINES 1", "\n2\n3\n4\n5"},
      {"replace lines", five, "REPLACE_LINES 2,9 x", "1\nx\n3\n4\n5"},
      {"replace lines without scope does nothing", five, "REPLACE_LINES", five},
      {"replace in lines ignoring case", "a\nA\nb", "REPLACE_IN_LINES ALL a x", "x\nx\nb"},
      {"replace in lines with case", "a\nA\nb", "REPLACE_IN_LINES 1-2 a x -c", "x\nA\nb"},
      {"replace in lines by pattern", "a1\nb2", "REPLACE_IN_LINES 2 [0-9] # -r", "a1\nb#"},
      {"delete in lines", "aa\naa", "DELETE_IN_LINES 2 a", "aa\n"},
      {"trim lines", " a \n b ", "TRIM_LINES ALL", "a\nb"},
      {"prepend and append to lines", "a\nb", "PREPEND_TO_LINES 2 >\nAPPEND_TO_LINES ALL ;", "a;\n>b;"},
      {"insert in lines from the end", five, "INSERT_IN_LINES 1 - -1", "1-\n2\n3\n4\n5"},
      {"swap lines", five, "SWAP_LINES 1:3", "3\n2\n1\n4\n5"},
      {"swap ALL does nothing", five, "SWAP_LINES ALL", five},
      {"delete all columns", csv, "DELETE_COLUMNS ALL", ""},
      {"delete first column", csv, "DELETE_COLUMNS 1", "b\nd\n"},
      {"prepend to the second line", csv, "PREPEND_IN_CSV ALL:2 #", "a,b\n#c,#d\n"},
      {"prepend to the first column", csv, "PREPEND_IN_CSV 1:ALL #", "#a,b\n#c,d\n"},
      {"append to one field", csv, "APPEND_IN_CSV 2:1 !", "a,b!\nc,d\n"},
      {"append to everything", csv, "APPEND_IN_CSV ALL:ALL !", "a!,b!\nc!,d!\n"},
      {"prepend needs lines", csv, "PREPEND_IN_CSV 1 #", csv},
      {"replace in csv", csv, "REPLACE_IN_CSV ALL:ALL C X", "a,b\nX,d\n"},
      {"replace in csv with case", csv, "REPLACE_IN_CSV ALL:ALL C X -c", csv},
      {"delete in csv", csv, "DELETE_IN_CSV 2:ALL d", "a,b\nc,\n"},
      {"trim in csv", " a ,b\n c, d\n", "TRIM_IN_CSV ALL:ALL", "a,b\nc,d\n"},
      {"trim chosen fields", " a , b \n c , d \n", "TRIM_IN_CSV 2:1", " a ,b\n c , d \n"},
      {"insert in csv", csv, "INSERT_IN_CSV ALL:ALL - 1", "-a,-b\n-c,-d\n"},
      {"replace in all inner texts", xml, "REPLACE_IN_XML_INNERTEXTS ALL x y", "<a><b>y</b><c>y</c></a>"},
      {"replace in selected inner texts", xml, "REPLACE_IN_XML_INNERTEXTS b x y", "<a><b>y</b><c>x</c></a>"},
      {"replace in tag names", xml, "REPLACE_IN_XML_TAGNAMES ALL b d", "<a><d>x</d><c>x</c></a>"},
      {"delete in inner texts", xml, "DELETE_IN_XML_INNERTEXTS c x", "<a><b>x</b><c></c></a>"},
      {"delete in tag names", "<ab>x</ab>", "DELETE_IN_XML_TAGNAMES ALL b", "<a>x</a>"},
      {"mark-up kind without scope does nothing", xml, "REPLACE_IN_XML_INNERTEXTS", xml},
      {"mark-up kind without elements is skipped", "plain", "REPLACE_IN_XML_INNERTEXTS ALL plain x\nAPPEND !",
       "plain!"},
      {"lines are split anew after plain text", "a\nb", "APPEND \\nz\nDELETE_LINES 1", "b\nz"},
      {"unknown lines are skipped", "a", "NOPE\nAPPEND b", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.in, c.actions), c.out) << c.name;
}

TEST_F(MorphexActions, ActionsOutsideTheModesAreSkippedAndInactiveListsDoNotRun) {
  TMorphexObj e;
  e.ActionListGeneral.AddAction(0, "x", "", "", "");  // the empty definition: mode 0
  e.ActionListGeneral.LoadFromText("");
  e.ActionListGeneral.AddAction(0, "x", "", "", "");
  e.ActionListGeneral.AddAction(5, "!", "", "", "");
  EXPECT_EQ(Convert(e, "a"), "a!");
  EXPECT_EQ(e.TextMode, tmPlainText);
  // Nor does the engine take such a mode when asked directly.
  ASSERT_TRUE(e.SetMode(tmLines));
  EXPECT_FALSE(e.SetMode(static_cast<TMorphexTextMode>(0)));
  EXPECT_FALSE(e.SetMode(static_cast<TMorphexTextMode>(5)));
  EXPECT_EQ(e.TextMode, tmLines);

  TMorphexObj off;
  off.ActionListText.LoadFromText("APPEND !");
  off.ActionListText.Active = false;
  TFileProcessStatus status = 0;
  EXPECT_EQ(Convert(off, "a", &status), "a");
  EXPECT_EQ(status, fpsNotModified);
}

// The lists run at their places: text list after the text families, lines
// list after the line families, CSV list before the CSV text is written back,
// then the mark-up list and the general list; and they stay for the next file.
TEST_F(MorphexActions, ListsRunAtTheirPlacesAndStayFromFileToFile) {
  TMorphexObj e;
  e.CSVSeparatorFieldsRead = e.CSVSeparatorFieldsWrite = ",";
  e.ActionTextAppend = true;
  e.TextAppendText = "\nt";
  e.ActionListText.LoadFromText("APPEND ,1");  // after the text family
  e.ActionLinesPrepend = true;
  e.LinesPrependText = "L";
  e.LinesPrependLinesOn = e.LinesPrependLinesAll = true;
  e.ActionListLines.LoadFromText("PREPEND_TO_LINES ALL ^");  // after the line family
  e.ActionListCSV.LoadFromText("APPEND_IN_CSV ALL:ALL ;");
  e.ActionListXML.LoadFromText("APPEND |");
  e.ActionListGeneral.LoadFromText("APPEND .");
  EXPECT_EQ(Convert(e, "a\nb"), "^La;,;\n^Lb;,;\n^Lt;,1;\n|.");
  EXPECT_EQ(Convert(e, "c\nd"), "^Lc;,;\n^Ld;,;\n^Lt;,1;\n|.");
}

// A search stopped by the matcher's budget inside an action: status 9 and no
// file, for the plain-text, line, CSV and mark-up kinds alike.
TEST_F(MorphexActions, StoppedSearchInAnActionFailsTheFile) {
  const std::string hard = std::string(30, 'a') + "!";
  const struct {
    const char* name;
    std::string in, actions;
  } cases[] = {
      {"text", hard, "REPLACE (a+)+$ x -r\nAPPEND z"},
      {"lines", "ok\n" + hard, "REPLACE_IN_LINES ALL (a+)+$ x -r"},
      {"csv", "ok," + hard, "REPLACE_IN_CSV ALL:ALL (a+)+$ x -r"},
      {"mark-up", "<a>" + hard + "</a>", "REPLACE_IN_XML_INNERTEXTS ALL (a+)+$ x -r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFileProcessStatus status = 0;
    EXPECT_EQ(Run(c.in, c.actions, &status), "");
    EXPECT_EQ(status, fpsProcessingFailed);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
  }
}

}  // namespace

namespace {

// Transliteration as the engine's last plain-text step, with its table kept
// from file to file until the scheme, the rules file or the reverse switch
// changes.
TEST_F(MorphexActions, TransliterationRunsLastAndKeepsItsTable) {
  TMorphexObj e;
  e.ActionTextTransliteration = true;
  EXPECT_EQ(Convert(e, "Щука"), "Щука");  // -1: off
  e.TextTransliteration = 0;               // no rules file: the empty table
  TFileProcessStatus status = 0;
  EXPECT_EQ(Convert(e, "Щука", &status), "Щука");
  EXPECT_EQ(status, fpsNotModified);

  e.TextTransliteration = 9;
  e.ActionListGeneral.LoadFromText("APPEND ж");  // runs before the transliteration
  EXPECT_EQ(Convert(e, "Щука"), "Ŝukaž");
  e.ActionListGeneral.LoadFromText("");
  e.TextTransliterationReverse = true;
  EXPECT_EQ(Convert(e, "Ŝuka"), "Щука");
  e.TextTransliterationReverse = false;

  // A rules file is read when its name, the scheme or the switch changes,
  // not when its content does.
  const std::string rules = dir.File("rules.txt", "a b");
  e.TextTransliteration = 0;
  e.TextTransliterationCustomRulesFile = rules;
  EXPECT_EQ(Convert(e, "ac"), "bc");
  dir.File("rules.txt", "a c");
  EXPECT_EQ(Convert(e, "ac"), "bc");
  e.TextTransliterationReverse = true;  // read again, inverted: c > a
  EXPECT_EQ(Convert(e, "ac"), "aa");
  e.TextTransliterationReverse = false;
  EXPECT_EQ(Convert(e, "ac"), "cc");
  dir.File("rules.txt", "a d");
  e.TextTransliteration = 9;
  EXPECT_EQ(Convert(e, "ж"), "ž");
  e.TextTransliteration = 0;  // back from a built-in scheme: read again
  EXPECT_EQ(Convert(e, "ac"), "dc");
  e.TextTransliterationCustomRulesFile = dir.File("other.txt", "c e");
  EXPECT_EQ(Convert(e, "ac"), "ae");
}

TEST_F(MorphexActions, UnreadableRulesFileFailsTheFileAndIsTriedAgain) {
  TMorphexObj e;
  e.ActionTextTransliteration = true;
  e.TextTransliteration = 0;
  // A folder counts as a missing file: the empty table.
  e.TextTransliterationCustomRulesFile = dir.Folder("rules.d");
  TFileProcessStatus status = 0;
  EXPECT_EQ(Convert(e, "a", &status), "a");
  EXPECT_EQ(status, fpsNotModified);
  // Over the loading limit (a sparse file, no disk used): it cannot be read.
  const std::string big = dir.File("big.txt", "a b");
  std::filesystem::resize_file(big, static_cast<uintmax_t>(kMaxTextFileLoadSize) + 1);
  e.TextTransliterationCustomRulesFile = big;
  EXPECT_EQ(Convert(e, "a", &status), "");
  EXPECT_EQ(status, fpsProcessingFailed);
  EXPECT_EQ(e.StopError(), kMorphexErrRulesFileUnreadable);
  // Not held: once readable, the same name is read.
  dir.File("big.txt", "a b");
  EXPECT_EQ(Convert(e, "a", &status), "b");
  EXPECT_EQ(status, fpsModified);
}

// A word-position rule is a pattern: a search the matcher stops fails the
// file.
TEST_F(MorphexActions, StoppedTransliterationSearchFailsTheFile) {
  TMorphexObj e;
  e.ActionTextTransliteration = true;
  e.TextTransliteration = 0;
  e.TextTransliterationCustomRulesFile = dir.File("hard.txt", "(x+)+y z b");
  TFileProcessStatus status = 0;
  EXPECT_EQ(Convert(e, std::string(30, 'x'), &status), "");
  EXPECT_EQ(status, fpsProcessingFailed);
  EXPECT_EQ(e.StopError(), kRegExprErrMatchTooComplex);
}

// Rules that double the text each fail the file at the growth bound instead
// of filling the memory.
TEST_F(MorphexActions, TransliterationPastTheGrowthBoundFailsTheFile) {
  TMorphexObj e;
  e.ActionTextTransliteration = true;
  e.TextTransliteration = 0;
  std::string rules;
  for (int i = 0; i < 40; ++i) rules += "x xx\n";
  e.TextTransliterationCustomRulesFile = dir.File("double.txt", rules);
  TFileProcessStatus status = 0;
  EXPECT_EQ(Convert(e, "a x", &status), "");
  EXPECT_EQ(status, fpsProcessingFailed);
  EXPECT_EQ(e.StopError(), kTransliterationErrTooLong);
}

}  // namespace
