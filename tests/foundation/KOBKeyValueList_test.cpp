#include <gtest/gtest.h>

#include "foundation/containers/KOBArrayObjects.h"

// Readable failure messages for the list's items.
void PrintTo(const TKeyValueArrayObjItem& AItem, std::ostream* AOut) {
  *AOut << "{\"" << AItem.Key << "\", \"" << AItem.Value << "\"" << (AItem.Bare ? ", bare" : "")
        << "}";
}

namespace {

using Items = TKeyValueArrayObjItems;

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

  EXPECT_EQ(list.SetValue("a", "2"), 0);
  EXPECT_EQ(list.Items, (Items{{"a", "2"}, {"a", "9"}, {"b", "1"}}));
  EXPECT_EQ(list.SetValue("c", "3"), 3);
  EXPECT_EQ(list.SetExistingValue("zz", "3"), -1);
  EXPECT_EQ(list.Count(), 4);

  EXPECT_TRUE(list.DeleteKey("a"));
  EXPECT_EQ(list.Items, (Items{{"b", "1"}, {"c", "3"}}));
  EXPECT_TRUE(list.DeleteKey("absent"));
}

TEST(TKeyValueArrayObj, IgnoreCaseLookupUsesFullCaseForms) {
  auto list = ListOf({{"a", "1"}, {"Straße", "s"}, {"İx", "i"}});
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
  EXPECT_FALSE(list.TryGetValue("STRASSE", v, "d"));
  EXPECT_EQ(v, "d");

  EXPECT_EQ(list.SetValueIgnoreCase("A", "2"), 0);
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
  for (int32_t i : {1, 2, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(list.GetKeyAt(i), "") << i;
    EXPECT_EQ(list.GetValueAt(i), "") << i;
  }
  EXPECT_EQ(list.GetKeyAt(0), "k");
  EXPECT_EQ(list.GetValueAt(0), "v");
}

TEST(TKeyValueArrayObj, DeleteKeysReportsTheLastCall) {
  auto list = ListOf({{"a", "1"}, {"b", "2"}, {"a", "3"}, {"c", "4"}});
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
  list.AddFrom(list);  // from itself: doubles exactly once
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(list.GetValueAt(5), "3");
}

TKeyValueArrayObjItem Bare(const char* key) { return {key, "", true}; }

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

TEST(TKeyValueArrayObj, AttributeTextAppendsToExistingItems) {
  auto list = ListOf({{"id", "1"}});
  list.AddFromAttributeText("id=2");
  EXPECT_EQ(list.Items, (Items{{"id", "1"}, {"id", "2"}}));
}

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
      TKeyValueArrayObj back;
      back.AddFromAttributeText(list.ToAttributeText());
      for (size_t i = 0; i < c.items.size(); ++i) {
        ASSERT_LT(i, back.Items.size()) << c.text;
        EXPECT_EQ(back.Items[i].Key, c.items[i].Key) << c.text;
        EXPECT_EQ(back.Items[i].Value, c.items[i].Value) << c.text;
      }
      EXPECT_EQ(back.Count(), static_cast<int32_t>(c.items.size())) << c.text;
    }
  }
}

TEST(TKeyValueArrayObj, SettingAValueEndsABareAttribute) {
  TKeyValueArrayObj list;
  list.AddFromAttributeText("disabled");
  list.SetValue("disabled", "");
  EXPECT_EQ(list.ToAttributeText(), R"(disabled="")");
  list.AddBare("x");
  EXPECT_EQ(list.SetValueIgnoreCase("X", ""), 1);
  EXPECT_EQ(list.ToAttributeText(), R"(disabled="" x="")");
}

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

class SelectedItems : public ::testing::Test {
 protected:
  TKeyValueArrayObj list = ListOf({{"Name", "n"}, {"name", "m"}, {"Size", "s"}, {"STRASSE", "x"}});
};

TEST_F(SelectedItems, ExactSelection) {
  list.AppendToSelectedValues(false, "!", {"name", "Size"});
  list.PrependToSelectedKeys(false, "_", {"name", "nope"});
  EXPECT_EQ(list.Items,
            (Items{{"Name", "n"}, {"_name", "m!"}, {"Size", "s!"}, {"STRASSE", "x"}}));
}

TEST_F(SelectedItems, IgnoringCaseAndChangingEachItemOnce) {
  // Two entries of AKeys match the same items: each item still changes once.
  list.PrependToSelectedValues(true, "+", {"NAME", "name"});
  list.InsertIntoSelectedValues(true, "-", {"size"}, -1);
  list.AppendToSelectedKeys(true, "*", {"NAME", "name", "straße"});
  list.InsertIntoSelectedKeys(true, "#", {"SIZE"}, 2);
  EXPECT_EQ(list.Items,
            (Items{{"Name*", "+n"}, {"name*", "+m"}, {"S#ize", "s-"}, {"STRASSE*", "x"}}));
}

TEST_F(SelectedItems, EmptyKeyListChangesNothing) {
  const auto before = list.Items;
  list.AppendToSelectedKeys(true, "*", {});
  list.InsertIntoSelectedValues(false, "*", {}, 1);
  EXPECT_EQ(list.Items, before);
}

}  // namespace
