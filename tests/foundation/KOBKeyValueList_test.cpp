/*
 * Checks an ordered list of key/value pairs in which keys may repeat: lookup, deletion, HTML
 * attribute text, and edits of many keys or values at once. Tests usually fill Items directly,
 * call one group of methods and compare the items, so a change to the order or to a neighbour
 * shows as well. The Bare mark links parser and writer, as it tells a name without "=" from one
 * with an empty value. The edits come in two forms, one for all items and one for items selected
 * by key, the latter with or without regard to case.
 */
#include <gtest/gtest.h>

#include "foundation/containers/KOBArrayObjects.h"

// Readable failure messages for the list's items.
void PrintTo(const TKeyValueArrayObjItem& AItem, std::ostream* AOut) {
  *AOut << "{\"" << AItem.Key << "\", \"" << AItem.Value << "\"" << (AItem.Bare ? ", bare" : "")
        << "}";
}

namespace {

using Items = TKeyValueArrayObjItems;

// Puts the rows straight into Items, past Add and SetValue, so repeated keys stay exactly as
// written.
TKeyValueArrayObj ListOf(Items items) {
  TKeyValueArrayObj list;
  list.Items = std::move(items);
  return list;
}

TEST(TKeyValueArrayObj, FirstMatchWinsAndSetValueChangesOnlyIt) {
  auto list = ListOf({{"a", "1"}, {"a", "9"}, {"b", "1"}});
  EXPECT_EQ(list.IndexOfKey("a"), 0);
  EXPECT_EQ(list.GetValue("a", "d"), "1");
  EXPECT_EQ(list.GetKeyByValue("1", "d"), "a");
  EXPECT_EQ(list.GetKeyByValue("7", "d"), "d");
  EXPECT_TRUE(list.ContainsKeyValue("a", "9"));
  EXPECT_FALSE(list.ContainsKeyValue("b", "9"));

  // The setter returns the index of the item it wrote: 0 for the first "a", and 3 for "c", which
  // is new and goes to the end.
  EXPECT_EQ(list.SetValue("a", "2"), 0);
  EXPECT_EQ(list.Items, (Items{{"a", "2"}, {"a", "9"}, {"b", "1"}}));
  EXPECT_EQ(list.SetValue("c", "3"), 3);
  // This setter never adds: an absent key gives -1 and the count stays 4.
  EXPECT_EQ(list.SetExistingValue("zz", "3"), -1);
  EXPECT_EQ(list.Count(), 4);

  // Deleting removes every item with the key, while setting changes just the first. The result is
  // true even when the key is absent, so it does not tell whether something was removed.
  EXPECT_TRUE(list.DeleteKey("a"));
  EXPECT_EQ(list.Items, (Items{{"b", "1"}, {"c", "3"}}));
  EXPECT_TRUE(list.DeleteKey("absent"));
}

TEST(TKeyValueArrayObj, IgnoreCaseLookupUsesFullCaseForms) {
  auto list = ListOf({{"a", "1"}, {"Straße", "s"}, {"İx", "i"}});
  // Ignoring case, ß equals SS, so STRASSE finds "Straße" at index 1. The whole key has to match:
  // STRAS is only its beginning and finds nothing.
  struct Case { const char* key; int32_t exact; int32_t ignoreCase; } cases[] = {
      {"a", 0, 0},   {"A", -1, 0},        {"STRASSE", -1, 1}, {"straße", -1, 1},
      {"STRAS", -1, -1}, {"", -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list.IndexOfKey(c.key), c.exact) << c.key;
    EXPECT_EQ(list.IndexOfKeyIgnoreCase(c.key), c.ignoreCase) << c.key;
    EXPECT_EQ(list.ContainsKey(c.key), c.exact >= 0) << c.key;
  }
  std::string v;
  EXPECT_TRUE(list.TryGetValueIgnoreCase("STRASSE", v, "d"));
  EXPECT_EQ(v, "s");
  // A failed lookup writes the default over v, so the "s" from the call before does not remain.
  EXPECT_FALSE(list.TryGetValue("STRASSE", v, "d"));
  EXPECT_EQ(v, "d");

  EXPECT_EQ(list.SetValueIgnoreCase("A", "2"), 0);
  // Only the value changes; the stored key keeps its own case although "A" was asked for.
  EXPECT_EQ(list.Items[0], (TKeyValueArrayObjItem{"a", "2"}));
  EXPECT_EQ(list.SetValueIgnoreCase("New", "n"), 3);
  EXPECT_EQ(list.GetKeyAt(3), "New");  // a new item keeps the key as given
}

TEST(TKeyValueArrayObj, EmptyListAndIndexesOutsideTheList) {
  TKeyValueArrayObj list;
  std::string v = "x";
  EXPECT_FALSE(list.TryGetValue("a", v, "def"));
  EXPECT_EQ(v, "def");
  EXPECT_FALSE(list.ContainsKeyValue("", ""));
  EXPECT_EQ(list.GetValue("a", "d"), "d");
  list.Add("k", "v");
  // With one item in the list, 1 is the first index past the end. Indexes outside give an empty
  // text, which looks the same as a stored empty one.
  for (int32_t i : {1, 2, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(list.GetKeyAt(i), "") << i;
    EXPECT_EQ(list.GetValueAt(i), "") << i;
  }
  EXPECT_EQ(list.GetKeyAt(0), "k");
  EXPECT_EQ(list.GetValueAt(0), "v");
}

TEST(TKeyValueArrayObj, DeleteKeysReportsTheLastCall) {
  auto list = ListOf({{"a", "1"}, {"b", "2"}, {"a", "3"}, {"c", "4"}});
  // With no keys there is no deletion to report, hence false. The call below returns true although
  // "x" is absent, and it removes both items named "a".
  EXPECT_FALSE(list.DeleteKeys({}));
  EXPECT_EQ(list.Count(), 4);
  EXPECT_TRUE(list.DeleteKeys({"a", "x", "c"}));
  EXPECT_EQ(list.Items, (Items{{"b", "2"}}));
}

TEST(TKeyValueArrayObj, AddFromKeepsDuplicatesAndOrder) {
  auto list = ListOf({{"a", "1"}});
  const auto other = ListOf({{"a", "2"}, {"b", "3"}});
  list.AddFrom(other);
  EXPECT_EQ(list.Items, (Items{{"a", "1"}, {"a", "2"}, {"b", "3"}}));
  // Source and target are the same array here, which grows while it is being copied from; three
  // items must become six.
  list.AddFrom(list);  // from itself: doubles exactly once
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(list.GetValueAt(5), "3");
}

// An item for a name without "=": the value is empty and the third field, the Bare mark, is set.
TKeyValueArrayObjItem Bare(const char* key) { return {key, "", true}; }

// A name takes at least one byte, even "=": in "==" the first sign is the name and the second
// separates it from an empty value. In "p=a=b" only the first sign separates, and the rest is the
// value. A closing quote ends a value without a blank, so a="1"b="2" gives two items.
TEST(TKeyValueArrayObj, AttributeTextParsedAsHtmlWritesIt) {
  struct Case { const char* text; Items items; } cases[] = {
      {"", {}},
      {"   \t\r\n", {}},
      {R"(a="1" b='2')", {{"a", "1"}, {"b", "2"}}},
      // Inner quotes of the other kind stay; blanks around "=" are not part of the name.
      {R"(title = "it's"  data-x= 'say "hi"')", {{"title", "it's"}, {"data-x", R"(say "hi")"}}},
      // Unquoted values and bare names.
      {R"(name=author content="X")", {{"name", "author"}, {"content", "X"}}},
      {R"(width=100 class="x")", {{"width", "100"}, {"class", "x"}}},
      {"disabled", {Bare("disabled")}},
      {R"(x y="v")", {Bare("x"), {"y", "v"}}},
      {R"(checked type=checkbox hidden)", {Bare("checked"), {"type", "checkbox"}, Bare("hidden")}},
      {"a=1\tb=2\nc", {{"a", "1"}, {"b", "2"}, Bare("c")}},
      // Values are not trimmed and entities are not decoded.
      {R"(v=" a &amp; b ")", {{"v", " a &amp; b "}}},
      // A missing closing quote runs to the end of the text.
      {R"(a="open b=2)", {{"a", "open b=2"}}},
      {"a='", {{"a", ""}}},
      // "=" with nothing after it is an empty value, not a bare name.
      {"a=", {{"a", ""}}},
      {"a= ", {{"a", ""}}},
      {R"(a="" b)", {{"a", ""}, Bare("b")}},
      // Stray bytes where a name should start become names; nothing is lost or looped on.
      {"=x", {Bare("=x")}},
      {"==", {{"=", ""}}},
      {R"("q" k=v)", {Bare("\"q\""), {"k", "v"}}},
      {R"(a="1"b="2")", {{"a", "1"}, {"b", "2"}}},
      {"p=a=b", {{"p", "a=b"}}},
      {"ä=ö ü", {{"ä", "ö"}, Bare("ü")}},
      {"dup=1 dup=2", {{"dup", "1"}, {"dup", "2"}}},
  };
  for (const auto& c : cases) {
    TKeyValueArrayObj list;
    list.AddFromAttributeText(c.text);
    EXPECT_EQ(list.Items, c.items) << c.text;
  }
}

// Parsing adds instead of setting, so "id" occurs twice and a lookup by key still finds the older
// value first.
TEST(TKeyValueArrayObj, AttributeTextAppendsToExistingItems) {
  auto list = ListOf({{"id", "1"}});
  list.AddFromAttributeText("id=2");
  EXPECT_EQ(list.Items, (Items{{"id", "1"}, {"id", "2"}}));
}

// Values are written in double quotes, or in single quotes if they hold double ones. If a value
// holds both kinds, its double quotes become &quot; within double quotes.
TEST(TKeyValueArrayObj, ToAttributeTextQuotesSoTheTextParsesBack) {
  struct Case { Items items; const char* text; } cases[] = {
      {{}, ""},
      {{{"a", "1"}}, R"(a="1")"},
      {{{"a", ""}}, R"(a="")"},
      {{{"a", "1"}, Bare("b"), {"c", "x y"}}, R"(a="1" b c="x y")"},
      {{{"t", "it's"}}, R"(t="it's")"},
      {{{"t", R"(say "hi")"}}, R"(t='say "hi"')"},
      {{{"t", R"("it's")"}}, R"(t="&quot;it's&quot;")"},
      // A bare item that was given a value is written with it.
      {{{"b", "v", true}}, R"(b="v")"},
  };
  for (const auto& c : cases) {
    const auto list = ListOf(c.items);
    EXPECT_EQ(list.ToAttributeText(), c.text);
    // Except for the value holding both quote kinds, the text reads back as the list.
    if (std::string(c.text).find("&quot;") == std::string::npos) {
      // Rows with &quot; are left out because the parser does not decode entities and would return
      // the six characters as they stand.
      TKeyValueArrayObj back;
      back.AddFromAttributeText(list.ToAttributeText());
      for (size_t i = 0; i < c.items.size(); ++i) {
        // Stops the test before Items is read past its end when fewer items come back.
        ASSERT_LT(i, back.Items.size()) << c.text;
        // Bare is not compared, because a bare item with a value is written as a normal pair and
        // loses the mark.
        EXPECT_EQ(back.Items[i].Key, c.items[i].Key) << c.text;
        EXPECT_EQ(back.Items[i].Value, c.items[i].Value) << c.text;
      }
      EXPECT_EQ(back.Count(), static_cast<int32_t>(c.items.size())) << c.text;
    }
  }
}

// Writing an empty value over an empty one still has an effect: it clears the mark, so the name is
// then written with ="". Both the exact setter and the one that ignores case do this.
TEST(TKeyValueArrayObj, SettingAValueEndsABareAttribute) {
  TKeyValueArrayObj list;
  list.AddFromAttributeText("disabled");
  list.SetValue("disabled", "");
  EXPECT_EQ(list.ToAttributeText(), R"(disabled="")");
  list.AddBare("x");
  EXPECT_EQ(list.SetValueIgnoreCase("X", ""), 1);
  EXPECT_EQ(list.ToAttributeText(), R"(disabled="" x="")");
}

// Positions from 1 count from the front and those from -1 from the back. For "abc", 1 to 4 and -1
// to -4 are valid: 4 and -1 append, 1 and -4 prepend, and -2 gives "abXc". Zero and positions
// further out leave the text alone. INT32_MIN is a case of its own, as its negation does not fit
// in 32 bits.
TEST(TKeyValueArrayObj, InsertCountsCharactersFromEitherEnd) {
  struct Case { const char* key; int32_t pos; const char* text; const char* result; } cases[] = {
      {"abc", -1, "X", "abcX"},   {"abc", 1, "X", "Xabc"},    {"abc", 2, "X", "aXbc"},
      {"abc", 4, "X", "abcX"},    {"abc", 5, "X", "abc"},     {"abc", 10, "X", "abc"},
      {"abc", -2, "X", "abXc"},   {"abc", -4, "X", "Xabc"},   {"abc", -5, "X", "abc"},
      {"abc", 0, "X", "abc"},     {"abc", 2, "", "abc"},      {"äbc", 2, "X", "äXbc"},
      {"aä", -2, "X", "aXä"},     {"", 1, "X", "X"},          {"", -1, "X", "X"},
      {"", 2, "X", ""},           {"abc", INT32_MIN, "X", "abc"}, {"abc", INT32_MAX, "X", "abc"},
  };
  for (const auto& c : cases) {
    auto list = ListOf({{c.key, c.key}});
    list.InsertIntoKeys(c.text, c.pos);
    EXPECT_EQ(list.Items[0].Key, c.result) << c.key << " " << c.pos;
    // The value still equals the original key, which shows that the edit of the keys left it
    // alone.
    EXPECT_EQ(list.Items[0].Value, c.key);
    list.InsertIntoValues(c.text, c.pos);
    EXPECT_EQ(list.Items[0].Value, c.result) << c.key << " " << c.pos;
  }
}

TEST(TKeyValueArrayObj, PrependAndAppendToAll) {
  auto list = ListOf({{"a", "1"}, {"b", "2"}});
  list.PrependToKeys("<");
  list.AppendToKeys(">");
  list.PrependToValues("[");
  list.AppendToValues("]");
  EXPECT_EQ(list.Items, (Items{{"<a>", "[1]"}, {"<b>", "[2]"}}));
}

TEST(TKeyValueArrayObj, ChangeCaseOfAll) {
  auto list = ListOf({{"straße", "hello world"}, {"Ab", "ıx"}});
  // Mode 1 writes upper case and may lengthen the text, as ß becomes SS. Mode 3 gives each word a
  // capital first letter.
  list.ChangeCaseOfKeys(1);
  list.ChangeCaseOfValues(3);
  EXPECT_EQ(list.Items, (Items{{"STRASSE", "Hello World"}, {"AB", "Ix"}}));
  list.ChangeCaseOfValues(99);  // an unknown mode keeps the text
  EXPECT_EQ(list.Items[0].Value, "Hello World");
}

TEST(TKeyValueArrayObj, TrimValuesBySide) {
  // Starts with a control byte among the blanks, since trimming removes both; the blank within "v
  // w" has to stay.
  const std::string raw = " \t\x01v w\r\n ";
  struct Case { bool left, right; const char* value; } cases[] = {
      {true, true, "v w"},
      {true, false, "v w\r\n "},
      {false, true, " \t\x01v w"},
      {false, false, " \t\x01v w\r\n "},
  };
  for (const auto& c : cases) {
    auto list = ListOf({{"a", raw}, {"b", raw}, {"a", raw}});
    list.TrimValues(c.left, c.right);
    for (const auto& item : list.Items) EXPECT_EQ(item.Value, c.value) << c.left << c.right;
    // The list is built again because TrimValues has already changed all its values.
    list = ListOf({{"a", raw}, {"b", raw}, {"a", raw}});
    list.TrimValue("a", c.left, c.right);
    EXPECT_EQ(list.Items[0].Value, c.value);
    EXPECT_EQ(list.Items[1].Value, raw);
    EXPECT_EQ(list.Items[2].Value, raw);  // only the first item with the key
    list.TrimValue("absent", c.left, c.right);
    EXPECT_EQ(list.Items[1].Value, raw);
  }
}

TEST(TKeyValueArrayObj, FindAndReplaceInKeysAndValues) {
  const std::vector<std::string> texts = {"abc", "ABCabc", "Straße", "x1y22", ""};
  // Each row is applied to all five texts. With whole set, the match must cover the entire text:
  // on "abc" the pattern "a|abc" first finds "a", which is too short, so nothing changes, while
  // "abc|a" finds all three letters. Without whole, every match is replaced and $1 stands for the
  // group, so "x1y22" becomes "x<1>y<22>".
  struct Case {
    const char* name;
    const char* find;
    const char* replace;
    bool caseSensitive, regExpr, whole;
    std::vector<std::string> result;
  } cases[] = {
      {"whole exact", "abc", "-", true, false, true, {"-", "ABCabc", "Straße", "x1y22", ""}},
      {"whole ignoring case", "STRASSE", "S", false, false, true,
       {"abc", "ABCabc", "S", "x1y22", ""}},
      {"whole empty", "", "E", true, false, true, {"abc", "ABCabc", "Straße", "x1y22", "E"}},
      // A whole match writes the replacement literally.
      {"whole pattern", "x\\d+y\\d+", "$0!", true, true, true,
       {"abc", "ABCabc", "Straße", "$0!", ""}},
      // Only the first match decides.
      {"whole first match", "a|abc", "-", true, true, true,
       {"abc", "ABCabc", "Straße", "x1y22", ""}},
      {"whole alternation", "abc|a", "-", true, true, true,
       {"-", "ABCabc", "Straße", "x1y22", ""}},
      {"every exact", "abc", "-", true, false, false, {"-", "ABC-", "Straße", "x1y22", ""}},
      {"every ignoring case", "abc", "-", false, false, false,
       {"-", "--", "Straße", "x1y22", ""}},
      {"ignoring case, whole characters", "SS", "s", false, false, false,
       {"abc", "ABCabc", "Strase", "x1y22", ""}},
      {"every match with groups", "(\\d+)", "<$1>", true, true, false,
       {"abc", "ABCabc", "Straße", "x<1>y<22>", ""}},
      // The pattern's own modifiers decide case, not the flag.
      {"pattern case", "ABC", "-", false, true, false, {"abc", "-abc", "Straße", "x1y22", ""}},
      {"pattern modifier", "(?i)ABC", "-", true, true, false,
       {"-", "--", "Straße", "x1y22", ""}},
      {"bad pattern finds nothing", "(", "-", true, true, false,
       {"abc", "ABCabc", "Straße", "x1y22", ""}},
  };
  for (const auto& c : cases) {
    // The texts are the keys of one list and the values of the other; the constant on the opposite
    // side shows whether an edit strays.
    TKeyValueArrayObj keys, values;
    for (const auto& t : texts) {
      keys.Add(t, "v");
      values.Add("k", t);
    }
    // The result is true even if nothing matches or the pattern is invalid, so it says nothing
    // about replacements made.
    EXPECT_TRUE(keys.ReplaceInKeys(c.find, c.replace, c.caseSensitive, c.regExpr, c.whole));
    EXPECT_TRUE(values.ReplaceInValues(c.find, c.replace, c.caseSensitive, c.regExpr, c.whole));
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(keys.Items[i].Key, c.result[i]) << c.name << " " << texts[i];
      EXPECT_EQ(keys.Items[i].Value, "v");
      EXPECT_EQ(values.Items[i].Value, c.result[i]) << c.name << " " << texts[i];
    }
  }
}

TEST(TKeyValueArrayObj, FindAndReplaceInSelectedAlwaysSelectsIgnoringCase) {
  auto list = ListOf({{"Name", "a-a"}, {"NAME", "a-a"}, {"Size", "a-a"}});
  // The first flag after the key list makes the search respect case, not the selection: "name"
  // still picks both "Name" and "NAME".
  EXPECT_TRUE(list.ReplaceInSelectedValues("a", "b", {"name"}, true, false, false));
  EXPECT_EQ(list.Items, (Items{{"Name", "b-b"}, {"NAME", "b-b"}, {"Size", "a-a"}}));
  EXPECT_TRUE(list.ReplaceInSelectedKeys("e$", "E", {"SIZE", "nope"}, true, true, false));
  EXPECT_EQ(list.Items, (Items{{"Name", "b-b"}, {"NAME", "b-b"}, {"SizE", "a-a"}}));
  // An empty selection picks no items, and the call still returns true.
  EXPECT_TRUE(list.ReplaceInSelectedKeys("x", "y", {}, true, false, false));
  EXPECT_EQ(list.GetKeyAt(2), "SizE");
}

// GoogleTest builds a new fixture for each test, so each starts with these four items. "Name" and
// "name" differ only in case, which separates exact selection from selection that ignores case.
class SelectedItems : public ::testing::Test {
 protected:
  TKeyValueArrayObj list = ListOf({{"Name", "n"}, {"name", "m"}, {"Size", "s"}, {"STRASSE", "x"}});
};

TEST_F(SelectedItems, ExactSelection) {
  // The values are edited first: once the key has become "_name", "name" would no longer select
  // the item. The first argument, false, asks for an exact match, so "Name" stays as it is.
  list.AppendToSelectedValues(false, "!", {"name", "Size"});
  list.PrependToSelectedKeys(false, "_", {"name", "nope"});
  EXPECT_EQ(list.Items,
            (Items{{"Name", "n"}, {"_name", "m!"}, {"Size", "s!"}, {"STRASSE", "x"}}));
}

TEST_F(SelectedItems, IgnoringCaseAndChangingEachItemOnce) {
  // Two entries of AKeys match the same items: each item still changes once.
  list.PrependToSelectedValues(true, "+", {"NAME", "name"});
  // Position -1 is the end, so "s" becomes "s-".
  list.InsertIntoSelectedValues(true, "-", {"size"}, -1);
  // The key edits follow the value edits because a renamed "Name*" is no longer selected by
  // "NAME". Here "straße" selects STRASSE through its upper-case form.
  list.AppendToSelectedKeys(true, "*", {"NAME", "name", "straße"});
  // Position 2 lies before the second character, which turns "Size" into "S#ize".
  list.InsertIntoSelectedKeys(true, "#", {"SIZE"}, 2);
  EXPECT_EQ(list.Items,
            (Items{{"Name*", "+n"}, {"name*", "+m"}, {"S#ize", "s-"}, {"STRASSE*", "x"}}));
}

TEST_F(SelectedItems, ChangeCaseOfSelected) {
  list.ChangeCaseOfSelectedValues(false, 1, {"name"});
  // Mode 2 writes lower case. The keys are selected by their old form, so "strasse" finds STRASSE
  // before it is changed.
  list.ChangeCaseOfSelectedKeys(true, 2, {"size", "strasse"});
  EXPECT_EQ(list.Items,
            (Items{{"Name", "n"}, {"name", "M"}, {"size", "s"}, {"strasse", "x"}}));
}

// An empty key list selects no items rather than all of them, with either kind of matching.
TEST_F(SelectedItems, EmptyKeyListChangesNothing) {
  const auto before = list.Items;
  list.AppendToSelectedKeys(true, "*", {});
  list.InsertIntoSelectedValues(false, "*", {}, 1);
  EXPECT_EQ(list.Items, before);
}

}  // namespace
