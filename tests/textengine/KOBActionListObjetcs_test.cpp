// Action lists: the line format (tokens, quoting, the backslash rule), the
// meaning of the tokens with the engine's definition table, and the list's
// bounds.
#include <gtest/gtest.h>

#include <string>

#include "textengine/actionlists/KOBActionListObjetcs.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

TEST(SplitActionLine, TokensFollowQuotesBlanksAndBackslashes) {
  struct Case {
    const char* name;
    std::string line;
    TStrArray tokens;
  };
  // Each blank outside quotes ends a token, so two in a row leave an empty one between them and
  // three alone give three. The end of the line adds a token only if one has been started, which
  // an empty pair of quotes does. In the escaped-backslash case the line holds a, two backslashes,
  // n and b: the second backslash is kept and still turns the n into a line break.
  const Case cases[] = {
      {"plain", "REPLACE old new -c", {"REPLACE", "old", "new", "-c"}},
      {"two blanks give an empty token", "REPLACE  old new", {"REPLACE", "", "old", "new"}},
      {"leading blank gives an empty first token", " a", {"", "a"}},
      {"trailing blank ends the token only", "a ", {"a"}},
      {"blanks only", "   ", {"", "", ""}},
      {"empty line gives nothing", "", {}},
      {"quotes group blanks", "REPLACE \"a b\" \"\"", {"REPLACE", "a b", ""}},
      {"closing empty quotes give a last empty token", "X \"\"", {"X", ""}},
      {"quotes inside a token", "a\"b c\"d e", {"ab cd", "e"}},
      {"unclosed quote runs to the end", "a \"b c", {"a", "b c"}},
      {"escapes", "a\\nb\\r\\tc\\\"d\\ e", {"a\nb\r\tc\"d e"}},
      {"escaped backslash still escapes the next byte", "a\\\\nb", {"a\\\nb"}},
      {"tab is no separator", "a\tb c", {"a\tb", "c"}},
      {"escaped quote does not toggle", "\\\"a b", {"\"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with a leftover token, so a split that appended instead of replacing would fail in
    // each case, the empty line included.
    TStrArray tokens{"stale"};
    SplitActionLine(c.line, tokens);
    EXPECT_EQ(tokens, c.tokens);
  }
}

TEST(ActionList, LinesBecomeActionsWithScopesParametersAndOptions) {
  struct Case {
    const char* name;
    std::string line;
    // Otherwise the index of the action's definition in the engine's table.
    int32_t kind;  // -1: nothing added
    std::string p1, p2, scope, options;
    int32_t p1Int, p2Int;
    TIntArray2D lists;
    TBooleanArray all;
    TActionListOptionTypes optionSet;
  };
  const TActionListOptionTypes c = ActionListOption(alOptTypeCase), r = ActionListOption(alOptTypeRegex),
                               a = ActionListOption(alOptTypeWholeMatch);
  // Tokens are assigned by position: in "REPLACE  old new" the empty token becomes the first
  // parameter, old the second, and new ends up as option text without effect. Line numbers count
  // from 1 in the text and from 0 in the lists, and duplicates collapse, so "2-4,2" gives 1, 2, 3.
  // A colon separates two lists, and ALL in capitals sets the flag and leaves its list empty. The
  // definition fixes how many lists exist, even if the scope names fewer. Text that is no number
  // gives 0 as an integer parameter.
  const Case cases[] = {
      {"replace with case", "REPLACE old new -c", 1, "old", "new", "", "-c", 0, 0, {}, {}, c},
      {"empty token shifts", "REPLACE  old new", 1, "", "old", "", "new", 0, 0, {}, {}, 0},
      {"all three options anywhere", "REPLACE a b xaRc-r", 1, "a", "b", "", "xaRc-r", 0, 0, {}, {}, c | r | a},
      {"lower-case name is unknown", "replace a b", -1, "", "", "", "", 0, 0, {}, {}, 0},
      {"blanks only", "   ", -1, "", "", "", "", 0, 0, {}, {}, 0},
      {"unknown name", "FOO 1 2", -1, "", "", "", "", 0, 0, {}, {}, 0},
      {"number list", "DELETE_LINES 2-4,2", 9, "", "", "2-4,2", "", 0, 0, {{1, 2, 3}}, {false}, 0},
      {"ALL", "DELETE_LINES ALL", 9, "", "", "ALL", "", 0, 0, {{}}, {true}, 0},
      {"all in lower case is no list", "DELETE_LINES all", 9, "", "", "all", "", 0, 0, {{}}, {false}, 0},
      {"two lists", "SWAP_LINES 1,2:5,6", 15, "", "", "1,2:5,6", "", 0, 0, {{0, 1}, {4, 5}}, {false, false}, 0},
      {"one list of two", "SWAP_LINES 3", 15, "", "", "3", "", 0, 0, {{2}, {}}, {false, false}, 0},
      {"quoted parts are trimmed", "SWAP_LINES \"ALL : 4\"", 15, "", "", "ALL : 4", "", 0, 0, {{}, {3}},
       {true, false}, 0},
      {"unquoted blanks end the scope", "SWAP_LINES ALL : 4", 15, "", "", "ALL", "", 0, 0, {{}, {}}, {true, false},
       0},
      {"integer parameter", "INSERT_IN_LINES ALL abc 3", 14, "abc", "3", "ALL", "", 0, 3, {{}}, {true}, 0},
      {"non-numeric integer", "INSERT_IN_LINES ALL abc x3", 14, "abc", "x3", "ALL", "", 0, 0, {{}}, {true}, 0},
      {"negative integer", "INSERT 1 -5", 6, "1", "-5", "", "", 0, -5, {}, {}, 0},
      {"quoted parameter and empty one", "REPLACE \"a b\" \"\"", 1, "a b", "", "", "", 0, 0, {}, {}, 0},
      {"escaped line break", "REPLACE a\\nb c", 1, "a\nb", "c", "", "", 0, 0, {}, {}, 0},
      {"further tokens ignored", "TRIM x y", 3, "", "", "", "", 0, 0, {}, {}, 0},
      {"missing tokens stay empty", "REPLACE_IN_CSV", 16, "", "", "", "", 0, 0, {{}, {}}, {false, false}, 0},
      {"csv columns and lines", "PREPEND_IN_CSV ALL:2 #", 20, "#", "", "ALL:2", "", 0, 0, {{}, {1}}, {true, false},
       0},
      {"selector scope", "REPLACE_IN_XML_INNERTEXTS p a b -ca", 23, "a", "b", "p", "-ca", 0, 0, {{}}, {false}, c | a},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TMorphexActionList list;
    TStrArray tokens;
    SplitActionLine(k.line, tokens);
    const int32_t added = list.AddActionFromTokens(tokens);
    if (k.kind < 0) {
      EXPECT_EQ(added, -1);
      EXPECT_EQ(list.Count(), 0);
      // Nothing was added, so there is no record to look at.
      continue;
    }
    // The result is the new action's index, which is 0 in a fresh list.
    ASSERT_EQ(added, 0);
    const TActionListActionRecord& rec = list.Items[0];
    EXPECT_EQ(rec.DefinitionIndex, k.kind);
    // The action carries its definition's mode, so the two must agree.
    EXPECT_EQ(rec.Mode, list.ActionDefinitions[static_cast<size_t>(k.kind)].Mode);
    EXPECT_EQ(rec.Param1, k.p1);
    EXPECT_EQ(rec.Param2, k.p2);
    EXPECT_EQ(rec.Scope, k.scope);
    EXPECT_EQ(rec.OptionsText, k.options);
    EXPECT_EQ(rec.Options, k.optionSet);
    EXPECT_EQ(rec.Param1Int, k.p1Int);
    EXPECT_EQ(rec.Param2Int, k.p2Int);
    EXPECT_EQ(rec.ScopeLists, k.lists);
    EXPECT_EQ(rec.ScopeAll, k.all);
  }
}

TEST(ActionList, EngineTableHasTwentySixKindsAfterAnEmptyEntry) {
  TMorphexActionList list;
  ASSERT_EQ(list.ActionDefinitionsCount(), 27);
  EXPECT_EQ(list.ActionDefinitions[0].Name, "");
  EXPECT_EQ(list.ActionDefinitions[0].Mode, 0);
  EXPECT_EQ(list.FindDefinition(""), 0);
  EXPECT_EQ(list.FindDefinition("REPLACE"), 1);
  EXPECT_EQ(list.FindDefinition("DELETE_IN_XML_TAGNAMES"), 26);
  EXPECT_EQ(list.NameIndex().BucketCount(), kActionListNameBuckets);
  // The table has 27 entries but the index only 26 names, because the empty entry at 0 is not
  // counted in it.
  EXPECT_EQ(list.NameIndex().Count(), 26);
  const TActionListActionDefinition& swap = list.ActionDefinitions[15];
  EXPECT_EQ(swap.Name, "SWAP_LINES");
  EXPECT_EQ(swap.ScopeListCount, 2);
  // 31 is 16+8+4+2+1, so this kind has all five option bits set; the 11 below is 8+2+1, three of
  // them.
  EXPECT_EQ(list.ActionDefinitions[16].Options, 31u);
  EXPECT_EQ(list.ActionDefinitions[23].ScopeListCount, 1);
  EXPECT_EQ(list.ActionDefinitions[8].Options, 11u);
  EXPECT_TRUE(list.Active);
}

TEST(ActionList, DefinitionsGrowTheTableAndLaterNamesWin) {
  TBaseActionList list;
  EXPECT_EQ(list.ActionDefinitionsCount(), 0);
  // Writing index 3 into an empty table grows it to four entries; those before it stay unnamed
  // until they are defined.
  list.AddActionDefinition(3, "X", 2, alScopeTypeDoubleIntArr, alParamTypeInt, alParamTypeNone, 1);
  ASSERT_EQ(list.ActionDefinitionsCount(), 4);
  EXPECT_EQ(list.ActionDefinitions[1].Name, "");
  EXPECT_EQ(list.ActionDefinitions[3].ScopeListCount, 2);
  // Index 1 already exists, so the table keeps its size. X now stands at 1 and 3, and the search
  // returns the one defined last, not the one with the higher index.
  list.AddActionDefinition(1, "X", 1, alScopeTypeAll, alParamTypeNone, alParamTypeNone, 0);
  EXPECT_EQ(list.FindDefinition("X"), 1);
  EXPECT_EQ(list.ActionDefinitionsCount(), 4);
  // A scope type outside the known ones counts as having no lists.
  EXPECT_EQ(TBaseActionList::ScopeListCount(static_cast<TActionListScopeType>(9)), 0);
  EXPECT_EQ(TBaseActionList::CountOptions(31, false), 5);
  // With true, the bits 8 and 16 drop out of the count: 31 keeps 4+2+1, which is three, and 24 is
  // just 16+8, which leaves none.
  EXPECT_EQ(TBaseActionList::CountOptions(31, true), 3);
  EXPECT_EQ(TBaseActionList::CountOptions(24, true), 0);
}

TEST(ActionList, AddActionAndNamesAtTheBounds) {
  TMorphexActionList list;
  // Valid definition indexes run from 0 to 26, so 27 and -1 are the nearest values outside; a
  // refused call adds nothing.
  EXPECT_EQ(list.AddAction(27, "a", "", "", ""), -1);
  EXPECT_EQ(list.AddAction(-1, "a", "", "", ""), -1);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.AddAction(0, "a", "", "", ""), 0);  // the empty definition is accepted
  EXPECT_EQ(list.Items[0].Mode, 0);
  EXPECT_EQ(list.AddAction(26, "a", "", "body", "-r"), 1);
  EXPECT_EQ(list.GetActionName(0), "");
  EXPECT_EQ(list.GetActionName(1), "DELETE_IN_XML_TAGNAMES");
  EXPECT_EQ(list.GetActionName(2), "");
  EXPECT_EQ(list.GetActionName(-1), "");
  // GetActionName must check the stored definition index as well as the action's position, since
  // Items can be changed from outside. Here the position is valid, but 99 lies beyond the table.
  list.Items[1].DefinitionIndex = 99;
  EXPECT_EQ(list.GetActionName(1), "");
}

TEST(ActionList, LoadFromTextSplitsAtTheFirstLineBreakKindOnly) {
  TMorphexActionList list;
  // An action from before the load: the count of 2 below shows that loading replaces the list.
  list.AddAction(3, "", "", "", "");
  // CR LF is found, so the lone LF stays inside the first line's last token.
  EXPECT_TRUE(list.LoadFromText("REPLACE a b\nTRIM\r\n\r\nAPPEND z\r\nnope\r\n"));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetActionName(0), "REPLACE");
  EXPECT_EQ(list.Items[0].Param2, "b\nTRIM");
  EXPECT_EQ(list.GetActionName(1), "APPEND");
  EXPECT_EQ(list.Items[1].Param1, "z");

  // Without a CR LF pair the lone CR separates the lines. Both are known actions, so the count is
  // 2 again.
  EXPECT_TRUE(list.LoadFromText("TRIM\rAPPEND x"));
  EXPECT_EQ(list.Count(), 2);
  // No line names a known action, so loading reports false, and the two actions loaded before are
  // gone too.
  EXPECT_FALSE(list.LoadFromText("nothing here\n\n"));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.LoadFromText(""));
}

}  // namespace

// A scope list or an option of 20,000 overlapping ranges is read in one
// pass (it was copied once per range, which took minutes).
TEST(ActionList, LongRangeListsInScopesAndOptionsAreReadInOnePass) {
  std::string ranges;
  // Builds "1-1001,2-1002,..." in which each range after the first adds a single new number.
  // Without a cap the union would hold 21000 values.
  for (int32_t i = 1; i <= 20000; ++i) ranges += (i > 1 ? "," : "") + std::to_string(i) + '-' + std::to_string(i + 1000);
  TMorphexActionList list;
  ASSERT_TRUE(list.LoadFromText("DELETE_LINES " + ranges));
  ASSERT_EQ(list.Count(), 1);
  // at() throws if the scope list is missing, where plain indexing would be undefined.
  const TIntArray& scope = list.Items[0].ScopeLists.at(0);
  ASSERT_EQ(scope.size(), 10990u);  // the range values stop at the list's cap
  // The values count from 0 without gaps, so 10990 of them end at 10989. The first range gives
  // 1001 and each later one a single value more, so the end is reached with the 9990th range.
  EXPECT_EQ(scope.back(), 10989);

  TMorphexObj e;
  ASSERT_TRUE(e.SetOptionByName("LinesReplaceLinesLineNumbers", ranges));
  // The engine's option and ParseIndexList must stop at the same size as the scope list above.
  EXPECT_EQ(e.LinesReplaceLinesLineNumbers.List().size(), 10990u);
  EXPECT_EQ(ParseIndexList(ranges).size(), 10990u);
}
