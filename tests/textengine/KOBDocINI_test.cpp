/*
 * The tests drive a settings document through loading, reading, writing and saving. Most of them
 * compare two views of it: Dump shows the stored sections and keys with values still escaped, and
 * GetText gives the text a save would write, comments included. Values are escaped on writing and
 * turned back on reading, so both the stored form and the value read are checked. Two randomised
 * tests go further: one holds list deletions against a simple model, the other checks that text
 * saved once loads and saves again unchanged.
 */
#include "textengine/ini/KOBDocINI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "foundation/platform/SafeFile.h"
#include "tests/common/TempDir.h"

namespace {

// The sections and keys as one text: "[a]k=v,k2=v2;[b]..." (stored values).
std::string Dump(const TDocINI& AIni) {
  std::string out;
  for (const auto& s : AIni.Sections()) {
    out += "[" + s.Name + "]";
    for (size_t i = 0; i < s.Keys.size(); ++i)
      out += (i ? "," : "") + s.Keys[i].Key + "=" + s.Keys[i].Value;
    // A section without keys still shows, as "[s];", which tells an emptied section from a missing
    // one. Repeated sections and keys show in their stored order.
    out += ";";
  }
  return out;
}

// The result of the load is dropped, so an empty text simply gives an empty document.
TDocINI Loaded(const std::string& AText) {
  TDocINI ini;
  ini.LoadFromText(AText);
  return ini;
}

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

TEST(DocINIValues, WriteThenReadGivesTheValueBack) {
  struct Case { std::string value; std::string stored; } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a\rb", "a\\rb"},
      {"a\nb", "a\\nb"},
      {"a\r\nb\r\n", "a\\r\\nb\\r\\n"},
      {"a\\rb", "a\\\\rb"},          // a literal backslash + r
      {"a\\nb", "a\\\\nb"},
      {"a\\\\rb", "a\\\\\\rb"},      // a literal backslash + backslash + r
      {"x\\r\r", "x\\\\r\\r"},       // the literal pair and a CR side by side
      {"trailing\\", "trailing\\"},
      {"C:\\new\\", "C:\\\\new\\"},
      {"\\", "\\"},
      {"  blanks  ", "  blanks  "},
      {"a=b=c", "a=b=c"},
      {"#not a comment", "#not a comment"},
      {"Grüße, ünïcödé ✓", "Grüße, ünïcödé ✓"},
      {"tab\there", "tab\there"},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
  };
  for (const auto& c : cases) {
    TDocINI ini;
    ini.WriteString("S", "k", c.value);
    EXPECT_EQ(ini.Sections().at(0).Keys.at(0).Value, c.stored) << c.value;
    EXPECT_EQ(ini.ReadString("S", "k", "default"), c.value) << c.value;
    // And through the file text.
    const std::string text = ini.GetText();
    // The stored form goes into the file without further change, so one value takes one line
    // whatever breaks it held.
    EXPECT_EQ(text, "[S]\r\nk=" + c.stored + "\r\n");
    EXPECT_EQ(Loaded(text).ReadString("S", "k", "default"), c.value) << c.value;
  }
}

TEST(DocINIValues, BackslashRightBeforeALineBreakReadsBackAsTheLiteralPair) {
  // The escaping is kept as stored files have it; this is its known limit.
  struct Case { const char* value; const char* readBack; } cases[] = {
      {"a\\\rb", "a\\rb"},
      {"a\\\nb", "a\\nb"},
      {"end\\\r\n", "end\\r\n"},
  };
  // Take a, backslash, CR, b. The CR is written as backslash + r behind the existing backslash,
  // giving a\\rb. That is also the stored form of the typed pair a\rb, so reading cannot tell the
  // two apart and gives the pair.
  for (const auto& c : cases) {
    TDocINI ini;
    ini.WriteString("S", "k", c.value);
    EXPECT_EQ(ini.ReadString("S", "k", ""), c.readBack);
    EXPECT_EQ(Loaded(ini.GetText()).ReadString("S", "k", ""), c.readBack);
  }
}

TEST(DocINIValues, BooleansAndIntegers) {
  TDocINI ini;
  ini.WriteBool("S", "t", true);
  ini.WriteBool("S", "f", false);
  ini.WriteInteger("S", "n", -42);
  ini.WriteInteger("S", "min", INT32_MIN);
  EXPECT_EQ(Dump(ini), "[S]t=1,f=0,n=-42,min=-2147483648;");

  // Loading adds to the document, so [S] from above stays beside the new [R]. Values are not
  // trimmed: sp holds a blank and a 1.
  ini.LoadFromText("[R]\r\nyes=yes\r\ntrue=true\r\nempty=\r\nsp= 1\r\nzero=0\r\none=1\r\n"
                   "i12=12\r\nneg=-7\r\nplus=+7\r\nabc=abc\r\nmix=12abc\r\nbig=2147483648\r\n"
                   "max=2147483647\r\nhex=0x10\r\nspace= 5\r\nsigns=+-5\r\n");
  // ReadBool accepts exactly "1" and "0"; other text gives the default, as a missing key does.
  // TryReadBool answers a different question: it returns whether the key exists, and its value is
  // true for "1" alone. So "yes" is found, with the value false.
  struct BoolCase { const char* key; bool readDefFalse; bool readDefTrue; bool tryFound; bool tryValue; }
      bools[] = {
          {"yes", false, true, true, false},  {"true", false, true, true, false},
          {"empty", false, true, true, false}, {"sp", false, true, true, false},
          {"zero", false, false, true, false}, {"one", true, true, true, true},
          {"missing", false, true, false, false},
      };
  for (const auto& c : bools) {
    EXPECT_EQ(ini.ReadBool("R", c.key, false), c.readDefFalse) << c.key;
    EXPECT_EQ(ini.ReadBool("R", c.key, true), c.readDefTrue) << c.key;
    // Starting from the opposite of the expected value shows that the call sets the variable, even
    // when the key is missing.
    bool v = !c.tryValue;
    EXPECT_EQ(ini.TryReadBool("R", c.key, v), c.tryFound) << c.key;
    EXPECT_EQ(v, c.tryValue) << c.key;
  }
  // The whole value must be a decimal number with at most one sign, within 32 bits. A leading
  // blank already fails, unlike in the node tree's GetAttributeInt.
  struct IntCase { const char* key; bool ok; int32_t value; } ints[] = {
      {"i12", true, 12},   {"neg", true, -7},     {"plus", true, 7},   {"zero", true, 0},
      {"max", true, INT32_MAX}, {"empty", false, 0}, {"abc", false, 0}, {"mix", false, 0},
      {"big", false, 0},   {"hex", false, 0},     {"space", false, 0}, {"signs", false, 0},
      {"missing", false, 0},
  };
  for (const auto& c : ints) {
    // A failed read sets the variable to 0 instead of leaving the 99, so a caller that wants to
    // keep its own default has to check the result.
    int32_t v = 99;
    EXPECT_EQ(ini.TryReadInteger("R", c.key, v), c.ok) << c.key;
    EXPECT_EQ(v, c.value) << c.key;
  }
  std::string s = "x";
  EXPECT_FALSE(ini.TryReadString("R", "missing", s));
  EXPECT_EQ(s, "");
  EXPECT_EQ(ini.ReadString("nope", "one", "d"), "d");
}

TEST(DocINIValues, LookupsAreCaseSensitive) {
  TDocINI ini;
  ini.WriteString("Main", "A", "1");
  EXPECT_EQ(ini.ReadString("main", "a", "d"), "d");
  EXPECT_EQ(ini.ReadString("Main", "a", "d"), "d");
  EXPECT_EQ(ini.ReadString("Main", "A", "d"), "1");
  // IndexOfKey gives the key's place within its section, and -1 both for an unknown key and for an
  // unknown section.
  EXPECT_EQ(ini.IndexOfKey("Main", "A"), 0);
  EXPECT_EQ(ini.IndexOfKey("Main", "a"), -1);
  EXPECT_EQ(ini.IndexOfKey("main", "A"), -1);
  EXPECT_FALSE(ini.SectionExists("main"));
}

TEST(DocINIValues, WriteKeepsTheKeysPlaceAndAppendsNewKeys) {
  TDocINI ini;
  ini.WriteString("S", "a", "1");
  ini.WriteString("S", "b", "2");
  ini.WriteString("T", "a", "3");
  // Writing an existing key replaces its value where it stands, so a stays in front of b although
  // it was written last.
  ini.WriteString("S", "a", "4");
  EXPECT_EQ(Dump(ini), "[S]a=4,b=2;[T]a=3;");
}

// ---------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------

TEST(DocINIParse, LinesAndTheirKinds) {
  // Each row gives a text, the keys read from it and the text saved afterwards. A line that is
  // neither header nor key is kept as a comment: "[]", "[a]b]", "=v", and also x=1 in front of any
  // header. Lines of blanks or of a single character are dropped. Only "#" opens a comment by
  // default, so "; k=v" is a key named "; k". A header that gets no keys is not stored and
  // disappears on saving.
  struct Case { const char* name; std::string text; std::string dump; std::string saved; } cases[] = {
      {"plain", "[a]\r\nx=1\r\n", "[a]x=1;", "[a]\r\nx=1\r\n"},
      {"no final break", "[a]\r\nx=1", "[a]x=1;", "[a]\r\nx=1\r\n"},
      {"blanks around header", "  [a]\t\r\nx=1", "[a]x=1;", "[a]\r\nx=1\r\n"},
      {"blanks inside header", "[ a ]\r\nx=1", "[ a ]x=1;", "[ a ]\r\nx=1\r\n"},
      {"not headers", "[a]\r\n[]\r\n[a]b]\r\nx=1", "[a]x=1;", "[a]\r\n[]\r\n[a]b]\r\nx=1\r\n"},
      {"key before any header", "x=1\r\n[a]\r\ny=2", "[a]y=2;", "x=1\r\n[a]\r\ny=2\r\n"},
      {"untrimmed key and value", "[a]\r\n key = value ", "[a] key = value ;",
       "[a]\r\n key = value \r\n"},
      {"=v is a comment", "[a]\r\n=v\r\nk=", "[a]k=;", "[a]\r\n=v\r\nk=\r\n"},
      {"first = splits", "[a]\r\na=b=c", "[a]a=b=c;", "[a]\r\na=b=c\r\n"},
      {"comment char", "[a]\r\n#k=v\r\n; k=v\r\n# note", "[a]; k=v;",
       "[a]\r\n#k=v\r\n; k=v\r\n# note\r\n"},
      {"short and blank lines dropped", "#\r\n[a]\r\n \r\n\t \r\nx=1\r\n\r\n;", "[a]x=1;",
       "[a]\r\nx=1\r\n"},
      {"header without keys", "[a]\r\nx=1\r\n[b]\r\n[c]\r\ny=2", "[a]x=1;[c]y=2;",
       "[a]\r\nx=1\r\n[c]\r\ny=2\r\n"},
      {"LF only", "[a]\nx=1\ny=2\n[b]\nz=3\n", "[a]x=1,y=2;[b]z=3;",
       "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n"},
      {"CR only", "[a]\rx=1\ry=2", "[a]x=1,y=2;", "[a]\r\nx=1\r\ny=2\r\n"},
      // Lines appended by an editor that writes LF must not merge into a value.
      {"mixed line ends", "[a]\r\nx=1\r\ny=2\nz=3\n[b]\rw=4\r\n", "[a]x=1,y=2,z=3;[b]w=4;",
       "[a]\r\nx=1\r\ny=2\r\nz=3\r\n[b]\r\nw=4\r\n"},
      {"byte order mark", "\xEF\xBB\xBF[a]\r\nx=1", "[a]x=1;", "[a]\r\nx=1\r\n"},
      {"repeated header", "[a]\r\nx=1\r\n[a]\r\nx=2\r\ny=3", "[a]x=1;[a]x=2,y=3;",
       "[a]\r\nx=1\r\n[a]\r\nx=2\r\ny=3\r\n"},
      {"repeated key", "[a]\r\nx=1\r\nx=2", "[a]x=1,x=2;", "[a]\r\nx=1\r\nx=2\r\n"},
      {"escapes stay escaped", "[a]\r\nx=l1\\nl2", "[a]x=l1\\nl2;", "[a]\r\nx=l1\\nl2\r\n"},
  };
  for (const auto& c : cases) {
    TDocINI ini;
    EXPECT_TRUE(ini.LoadFromText(c.text)) << c.name;
    EXPECT_EQ(Dump(ini), c.dump) << c.name;
    // Whatever line ends came in, CR LF goes out, and the last line is closed too.
    EXPECT_EQ(ini.GetText(), c.saved) << c.name;
  }
}

TEST(DocINIParse, EmptyTextIsRejectedAndLoadsAdd) {
  TDocINI ini;
  ini.WriteString("a", "x", "1");
  // An empty text returns false and leaves the document as it was, so a caller can tell it from a
  // load that took place.
  EXPECT_FALSE(ini.LoadFromText(""));
  EXPECT_EQ(Dump(ini), "[a]x=1;");
  EXPECT_TRUE(ini.LoadFromText("[b]\r\ny=2"));
  EXPECT_EQ(Dump(ini), "[a]x=1;[b]y=2;");
  EXPECT_EQ(TDocINI().GetText(), "");
}

TEST(DocINIParse, RepeatedHeaderInAFilledDocumentReplacesThatSectionsKeys) {
  TDocINI ini;
  ini.WriteString("a", "old", "0");
  // The document held a section before this load, so a header with a known name takes over that
  // section and replaces its keys. The first [a] drops old for x=1, and the second drops that for
  // x=2 and y=3. In a document that starts empty, repeated headers stay separate sections.
  ini.LoadFromText("[a]\r\nx=1\r\n[b]\r\nz=9\r\n[a]\r\nx=2\r\ny=3");
  EXPECT_EQ(Dump(ini), "[a]x=2,y=3;[b]z=9;");
}

TEST(DocINIParse, DuplicateSectionsReadAndWriteTheSameKey) {
  // The key flag is missing from the first copy and present in the second and third, so a lookup
  // that stopped at the first copy would miss it.
  auto ini = Loaded("[s]\r\na=1\r\n[s]\r\nflag=0\r\nb=2\r\n[s]\r\nflag=1");
  // The first copy that holds the key answers every read ...
  EXPECT_FALSE(ini.ReadBool("s", "flag", true));
  EXPECT_EQ(ini.ReadString("s", "flag", ""), "0");
  // ... so what is written there reads back.
  ini.WriteBool("s", "flag", true);
  EXPECT_TRUE(ini.ReadBool("s", "flag", false));
  // The write lands in the second copy, where the read found the key. Had it gone to the first
  // copy instead, flag would now stand there as a new key.
  ini.WriteBool("s", "flag", false);
  EXPECT_FALSE(ini.ReadBool("s", "flag", true));
  bool v = true;
  EXPECT_TRUE(ini.TryReadBool("s", "flag", v));
  EXPECT_FALSE(v);
  // A key no copy holds goes to the first copy.
  ini.WriteString("s", "new", "n");
  EXPECT_EQ(Dump(ini), "[s]a=1,new=n;[s]flag=0,b=2;[s]flag=1;");
  // After a delete no older copy turns up.
  EXPECT_TRUE(ini.DeleteKey("s", "flag"));
  EXPECT_TRUE(ini.ReadBool("s", "flag", true));
  EXPECT_EQ(Dump(ini), "[s]a=1,new=n;[s]b=2;[s];");
  EXPECT_FALSE(ini.DeleteKey("s", "flag"));
}

TEST(DocINIParse, KeyWithEqualsSignIsCutOnReload) {
  TDocINI ini;
  // The line becomes k=x=v, and loading splits at the first "=". The key comes back as k with the
  // value x=v.
  ini.WriteString("s", "k=x", "v");
  EXPECT_EQ(Dump(Loaded(ini.GetText())), "[s]k=x=v;");
  // Dump prints the same text for both ways of splitting the line, so only this read shows where
  // the key ends.
  EXPECT_EQ(Loaded(ini.GetText()).ReadString("s", "k", ""), "x=v");
}

TEST(DocINIParse, OtherCommentCharacter) {
  TDocINI ini;
  // The character is used while lines are sorted into keys and comments, so it must be set before
  // the load. "#k" is then an ordinary key.
  ini.CommentChar = ';';
  ini.LoadFromText("[a]\r\n;k=v\r\n#k=w");
  EXPECT_EQ(Dump(ini), "[a]#k=w;");
}

// ---------------------------------------------------------------------------
// Comments
// ---------------------------------------------------------------------------

TEST(DocINIComments, StayInPlaceAcrossLoadAndSave) {
  const std::string text =
      "# head 1\r\n; head 2\r\n[a]\r\n  # after header\r\nx=1\r\n# after x\r\n# twice\r\ny=2\r\n"
      "[b]\r\nz=3\r\n# end\r\n";
  const auto ini = Loaded(text);
  EXPECT_EQ(ini.GetText(), text);
  // The first index is 0 for the lines before any section, then the section's place plus one. The
  // second is the key the lines stand in front of. Under [a], cell 0 lies before x and cell 1
  // between x and y; under [b], cell 1 follows the only key. Neighbouring lines share a cell,
  // joined by CR LF without a final break.
  EXPECT_EQ(ini.Comments.Lines.at(0).at(0), "# head 1\r\n; head 2");
  EXPECT_EQ(ini.Comments.Lines.at(1).at(0), "  # after header");
  EXPECT_EQ(ini.Comments.Lines.at(1).at(1), "# after x\r\n# twice");
  EXPECT_EQ(ini.Comments.Lines.at(2).at(1), "# end");
}

TEST(DocINIComments, DroppedWithoutKeepComments) {
  TDocINI ini;
  // The switch acts twice: a load collects no comments, and a save writes none, even those put
  // into a cell by hand.
  ini.KeepComments = false;
  ini.LoadFromText("# c\r\n[a]\r\n# d\r\nx=1");
  EXPECT_EQ(ini.GetText(), "[a]\r\nx=1\r\n");
  // The cell has to exist before it is indexed on the next line.
  ini.Comments.EnsureCell(0, 0);
  ini.Comments.Lines[0][0] = "# kept but not written";
  EXPECT_EQ(ini.GetText(), "[a]\r\nx=1\r\n");
}

TEST(DocINIComments, AfterAHeaderWithoutKeysNeverJoinAnEarlierSection) {
  struct Case { const char* text; const char* saved; } cases[] = {
      // No section stored yet: the lines go in front of everything.
      {"[empty]\r\n# c\r\n[a]\r\nx=1", "# c\r\n[a]\r\nx=1\r\n"},
      // After a stored section: they follow the next stored header.
      {"[a]\r\nx=1\r\n[empty]\r\n# c\r\n[b]\r\n# d\r\ny=2",
       "[a]\r\nx=1\r\n[b]\r\n# c\r\n# d\r\ny=2\r\n"},
      // No stored header follows: they are dropped.
      {"[a]\r\nx=1\r\n[empty]\r\n# c", "[a]\r\nx=1\r\n"},
  };
  // Comment cells belong to stored sections, and a header without keys has none of its own. In the
  // second row both lines end up in the cell in front of y, in the order they were read.
  for (const auto& c : cases) EXPECT_EQ(Loaded(c.text).GetText(), c.saved) << c.text;
}

TEST(DocINIComments, ReloadIntoTheSameDocumentDoesNotDoubleThem) {
  const std::string text = "# h\r\n[a]\r\n# c\r\nx=1\r\n";
  auto ini = Loaded(text);
  // The lines collected for a section take the place of its old ones instead of being added to
  // them. The new text has nothing before its header, so "# h" stays.
  ini.LoadFromText("[a]\r\n# c\r\nx=1\r\n");
  EXPECT_EQ(ini.GetText(), text);
}

TEST(DocINIComments, WrittenKeysFollowTheCommentsOfTheirPlace) {
  auto ini = Loaded("[a]\r\nx=1\r\n# after x");
  // The comment sits in the cell in front of the second key. When y becomes that key, the comment
  // comes out before it, still right below x.
  ini.WriteString("a", "y", "2");
  ini.WriteString("b", "z", "3");
  EXPECT_EQ(ini.GetText(), "[a]\r\nx=1\r\n# after x\r\ny=2\r\n[b]\r\nz=3\r\n");
}

// ---------------------------------------------------------------------------
// Sections, lists and tables
// ---------------------------------------------------------------------------

TEST(DocINISections, AddSectionAndChildren) {
  TDocINI ini;
  ini.AddSection("a", false);
  // False reuses a section of that name, while true appends another one even if the name is taken.
  ini.AddSection("a", false);
  EXPECT_EQ(ini.Sections().size(), 1u);
  ini.AddSection("a", true);
  EXPECT_EQ(ini.Sections().size(), 2u);
  // The part before "|" names the parent. The two plain sections hold places 0 and 1, so the
  // children p|one and p|two get 2 and 3. The repeated p|one lands at 4 but is not listed again.
  ini.AddSection("p|one", false);
  ini.AddSection("p|two", false);
  ini.AddSection("p|one", true);  // same name again: the child is registered once
  ASSERT_EQ(ini.IndexOfParentSection("p"), 0);
  EXPECT_EQ(ini.ParentIndex[0].ChildIndexes, (TIntArray{2, 3}));
  EXPECT_EQ(ini.IndexOfParentSection("one"), -1);
  ini.AddChildSection("q", "none");  // no such section: the parent gets no index
  ASSERT_EQ(ini.IndexOfParentSection("q"), 1);
  EXPECT_TRUE(ini.ParentIndex[1].ChildIndexes.empty());
  // The parent index is not part of the text.
  EXPECT_EQ(ini.GetText(), "[a]\r\n[a]\r\n[p|one]\r\n[p|two]\r\n[p|one]\r\n");
}

TEST(DocINISections, WriteKeyValues) {
  TKeyValueArrayObj pairs;
  pairs.Add("k", "line\nbreak");  // copied as it is
  pairs.Add("k", "2");
  TDocINI ini;
  ini.WriteString("s", "old", "x");
  // The result is the place of the section written. False replaces all keys of an existing section
  // or makes a new one; true appends a copy. Both pairs named k are kept, since the list is not
  // treated as a set.
  EXPECT_EQ(ini.WriteKeyValues("s", pairs, false), 0);
  EXPECT_EQ(ini.WriteKeyValues("t", pairs, false), 1);
  EXPECT_EQ(ini.WriteKeyValues("s", pairs, true), 2);
  EXPECT_EQ(Dump(ini), "[s]k=line\nbreak,k=2;[t]k=line\nbreak,k=2;[s]k=line\nbreak,k=2;");
  TKeyValueArrayObj none;
  // An empty list clears the section's keys but keeps the section and its place.
  EXPECT_EQ(ini.WriteKeyValues("t", none, false), 1);
  EXPECT_TRUE(ini.Sections()[1].Keys.empty());
}

TEST(DocINISections, DeletingAListKeyRenumbersTheLists) {
  auto ini = Loaded("[s]\r\nlist|0=a\r\nlist|1=b\r\nlist|2=c\r\nother|5=o\r\nplain=p\r\nt|0|1=c");
  // One list deletion renumbers all lists of the section in their present order, not just the one
  // touched: list|2 becomes list|1 and other|5 becomes other|0. Keys with two bars, such as t|0|1,
  // are table cells and keep their names.
  EXPECT_TRUE(ini.DeleteKey("s", "list|1"));
  EXPECT_EQ(Dump(ini), "[s]list|0=a,list|1=c,other|0=o,plain=p,t|0|1=c;");
  EXPECT_FALSE(ini.DeleteKey("s", "list|7"));
  EXPECT_FALSE(ini.DeleteKey("nope", "list|0"));
  // A key without "|" leaves the numbers alone.
  ini.WriteString("s", "x|9", "9");
  EXPECT_TRUE(ini.DeleteKey("s", "plain"));
  EXPECT_EQ(Dump(ini), "[s]list|0=a,list|1=c,other|0=o,t|0|1=c,x|9=9;");
  // The argument is the place of the section. This call closes the gap the plain deletion left, so
  // x|9 becomes x|0.
  ini.RenumberKeys(0);
  EXPECT_EQ(Dump(ini), "[s]list|0=a,list|1=c,other|0=o,t|0|1=c,x|0=9;");
  // Just one section exists, so both places lie outside the list and the calls have nothing to do.
  ini.RenumberKeys(-1);
  ini.RenumberKeys(5);
}

// Deletions from a list after the first only mark their keys; whatever
// comes between them (reads, writes, other deletions) sees every deletion
// applied. A plain model, renumbering after each list deletion as the
// design says, is the reference.
TEST(DocINISections, RepeatedListDeletionsMatchDeletingOneAtATime) {
  using TKeys = std::vector<std::pair<std::string, std::string>>;
  // The model's rule is that a key with exactly one bar gets the next number for its prefix.
  // Counters start at 0, so a|7, b|3, a|2 become a|0, b|0, a|1.
  auto renumber = [](TKeys& AKeys) {
    std::map<std::string, int> counters;
    for (auto& [key, value] : AKeys) {
      const size_t bar = key.find('|');
      if (bar == std::string::npos || key.find('|', bar + 1) != std::string::npos) continue;
      const std::string prefix = key.substr(0, bar);
      key = prefix + "|" + std::to_string(counters[prefix]++);
    }
  };
  // This has to match the format of Dump exactly. The second section is passed in as fixed text
  // because no step is meant to change it.
  auto dumpModel = [](const TKeys& AKeys, const std::string& AOther) {
    std::string out = "[s]";
    for (size_t i = 0; i < AKeys.size(); ++i) out += (i ? "," : "") + AKeys[i].first + "=" + AKeys[i].second;
    return out + ";" + AOther;
  };
  const std::string other = "[t]a|0=x;";
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    // Each seed gives its own run, and the trace names the seed when a check fails.
    std::mt19937 rng(seed);
    TKeys model;
    std::string text = "[s]\r\n";
    // Two lists, plain keys and table cells mixed, the list numbers loaded
    // with gaps and out of order.
    for (int k = 0; k < 60; ++k) {
      // Two kinds in five are keys of list a, and one each is list b, a plain key and a table
      // cell. The list numbers are drawn freely, so the same key can occur twice.
      const int kind = static_cast<int>(rng() % 5);
      std::string key = kind < 2   ? "a|" + std::to_string(rng() % 100)
                        : kind == 2 ? "b|" + std::to_string(rng() % 100)
                        : kind == 3 ? "p" + std::to_string(k)
                                    : "a|" + std::to_string(k) + "|0";
      model.push_back({key, "v" + std::to_string(k)});
      text += key + "=v" + std::to_string(k) + "\r\n";
    }
    text += "[t]\r\na|0=x\r\n";
    TDocINI ini;
    ini.LoadFromText(text);
    for (int step = 0; step < 80; ++step) {
      const int what = static_cast<int>(rng() % 10);
      std::string key;
      if (what < 6) {
        // With numbers up to 29 many deletions hit at first, and more of them miss as the lists
        // get shorter.
        key = std::string(rng() % 3 ? "a" : "b") + "|" + std::to_string(rng() % 30);
      } else if (what == 6) {
        // Names are compared as text, so "a|01" must not be taken for a|1, nor "a|x" for a number.
        key = rng() % 2 ? "a|01" : "a|x";  // no key is named so once renumbered
      } else if (what == 7) {
        key = "p" + std::to_string(rng() % 60);
      } else if (what == 8) {
        key = "a|" + std::to_string(rng() % 60) + "|0";
      } else {
        // A read or a write in between.
        const std::string probe = "a|" + std::to_string(rng() % 20);
        // The first match in the model counts, as it does for ReadString, and "-" stands for a key
        // that is not there.
        std::string expected = "-";
        for (const auto& [k, v] : model)
          if (k == probe) {
            expected = v;
            break;
          }
        ASSERT_EQ(ini.ReadString("s", probe, "-"), expected) << probe;
        if (rng() % 3 == 0) {
          // The step number makes the name new, so the write appends in both the document and the
          // model.
          ini.WriteString("s", "w" + std::to_string(step), "n");
          model.push_back({"w" + std::to_string(step), "n"});
        }
        continue;
      }
      const size_t before = model.size();
      // Every key of that name goes, since the loaded text may hold it more than once.
      std::erase_if(model, [&](const auto& AKey) { return AKey.first == key; });
      const bool found = model.size() != before;
      // Deleting a table cell also has a bar in its key and so renumbers the lists. A deletion
      // that finds nothing leaves even loaded gaps as they are.
      if (found && key.find('|') != std::string::npos) renumber(model);
      ASSERT_EQ(ini.DeleteKey("s", key), found) << key;
      // Comparing after every step would read the sections each time and so keep deletions from
      // piling up. The check comes only at steps 15, 31, 47, 63 and 79, unless that step is a read
      // or write.
      if (step % 16 == 15) {
        ASSERT_EQ(Dump(ini), dumpModel(model, other)) << key;
      }
    }
    EXPECT_EQ(Dump(ini), dumpModel(model, other));
    // A deletion in another section, and a copy, carry the marked deletions
    // with them.
    for (const char* key : {"b|0", "b|0", "b|1"}) {
      // b|0 is deleted twice in a row on purpose: after the first time, the former b|1 carries
      // that name.
      const size_t before = model.size();
      std::erase_if(model, [&](const auto& AKey) { return AKey.first == key; });
      if (model.size() != before) renumber(model);
      ini.DeleteKey("s", key);
    }
    // The copy is made before anything reads the section again, so deletions that are only marked
    // have to be copied along.
    const TDocINI copy = ini;
    EXPECT_FALSE(ini.DeleteKey("t", "zz|0"));
    EXPECT_EQ(Dump(ini), dumpModel(model, other));
    EXPECT_EQ(Dump(copy), dumpModel(model, other));
  }
}

TEST(DocINISections, DeleteKeysWithPrefix) {
  auto ini = Loaded("[s]\r\nab=1\r\nabc=2\r\nb=3\r\n[s]\r\nabd=4\r\nc=5");
  EXPECT_FALSE(ini.DeleteKeysWithPrefix("nope", "a"));
  // The result says whether the section exists, not whether a key went. An empty prefix matches
  // nothing here, although every key formally starts with it.
  EXPECT_TRUE(ini.DeleteKeysWithPrefix("s", ""));
  EXPECT_EQ(Dump(ini), "[s]ab=1,abc=2,b=3;[s]abd=4,c=5;");
  // Both copies of [s] are covered, so abd goes from the second one as well.
  EXPECT_TRUE(ini.DeleteKeysWithPrefix("s", "ab"));
  EXPECT_EQ(Dump(ini), "[s]b=3;[s]c=5;");
  EXPECT_TRUE(ini.DeleteKeysWithPrefix("s", "zz"));
}

TEST(DocINISections, DeleteKeysWithPrefixRenumbersAsItGoes) {
  struct Case { const char* text; const char* prefix; const char* dump; } cases[] = {
      // Keys are visited from the last; each deletion renumbers the lists, which
      // can bring an earlier key under a prefix that reaches past the "|".
      {"[s]\r\nlist|3=a\r\nlist|4=b\r\nlist|1=c", "list|1", "[s]list|0=a;"},
      {"[s]\r\nl|0=a\r\nl|1=b\r\nm|7=x\r\nl|2=c\r\nlo=y", "l|", "[s]m|0=x,lo=y;"},
      {"[s]\r\nl|0=a\r\nlo|1=b\r\nm|7=x\r\nl|2=c", "l", "[s]m|0=x;"},
      {"[s]\r\nt|0|0=a\r\nt|0|1=b\r\nl|4=x", "t|", "[s]l|0=x;"},
  };
  // In the first row list|1=c is deleted first and the others become list|0=a and list|1=b. The
  // next key visited is b, which now matches the prefix and goes too. Then a, as list|0, stays.
  // Collecting the matches beforehand would have kept b.
  for (const auto& c : cases) {
    auto ini = Loaded(c.text);
    EXPECT_TRUE(ini.DeleteKeysWithPrefix("s", c.prefix));
    EXPECT_EQ(Dump(ini), c.dump) << c.text;
  }
}

TEST(DocINISections, ChildSectionsOfALoadedText) {
  auto ini = Loaded("[p|a]\r\nk=1\r\n[q]\r\nk=2\r\n[p|b]\r\nk=3\r\n[p|a]\r\nk=4");
  ASSERT_EQ(ini.IndexOfParentSection("p"), 0);
  // The sections stand at p|a 0, q 1, p|b 2 and p|a 3. The second p|a is a repeated name and adds
  // no child.
  EXPECT_EQ(ini.ParentIndex[0].ChildIndexes, (TIntArray{0, 2}));
  // Loading into the filled document reuses the sections and their entries.
  ini.LoadFromText("[p|b]\r\nk=5\r\n[p|c]\r\nk=6");
  EXPECT_EQ(ini.ParentIndex.size(), 1u);
  // p|b keeps place 2 and only its key changes; p|c is new and is appended at place 4.
  EXPECT_EQ(ini.ParentIndex[0].ChildIndexes, (TIntArray{0, 2, 4}));
  EXPECT_EQ(Dump(ini), "[p|a]k=1;[q]k=2;[p|b]k=5;[p|a]k=4;[p|c]k=6;");
}

TEST(DocINISections, TablesAsOneKeyPerCell) {
  TDocINI ini;
  // The key is name, row and column, counted from 0. The empty cell is written as well; without it
  // the second row would read back one cell short.
  ini.WriteStrArray2D("s", "name", {{"a", "b"}, {"c", ""}});
  EXPECT_EQ(Dump(ini), "[s]name|0|0=a,name|0|1=b,name|1|0=c,name|1|1=;");
  TStrArray2D table;
  EXPECT_TRUE(ini.TryReadStrArray2D("s", "name", table));
  EXPECT_EQ(table, (TStrArray2D{{"a", "b"}, {"c", ""}}));

  // Writing first removes the cells of the old table. Otherwise name|0|1 would survive and widen
  // the new table. Unlike WriteKeyValues, this escapes the line break.
  ini.WriteStrArray2D("s", "name", {{"x\ny"}});
  EXPECT_EQ(Dump(ini), "[s]name|0|0=x\\ny;");
  ini.ReadStrArray2D("s", "name", table);
  EXPECT_EQ(table, (TStrArray2D{{"x\ny"}}));

  // An empty table deletes the old one and writes nothing.
  ini.WriteStrArray2D("s", "name", {});
  EXPECT_EQ(Dump(ini), "[s];");
  // The failed read also empties the table, which still held a cell from the read above.
  EXPECT_FALSE(ini.TryReadStrArray2D("s", "name", table));
  EXPECT_TRUE(table.empty());
  // An empty table does not create the section it was meant for.
  ini.WriteStrArray2D("new", "t", {});
  EXPECT_FALSE(ini.SectionExists("new"));
}

TEST(DocINISections, TablesReadUpToTheFirstGap) {
  auto ini = Loaded("[s]\r\nt|0|0=a\r\nt|0|1=b\r\nt|2|0=c\r\nu|0|1=x");
  // The old content shows that reading replaces the table instead of adding to it.
  TStrArray2D table = {{"old"}};
  ini.ReadStrArray2D("s", "t", table);
  // Row 0 ends at the missing column 2, and the table ends at the missing row 1, so the c in row 2
  // is not reached.
  EXPECT_EQ(table, (TStrArray2D{{"a", "b"}}));
  EXPECT_FALSE(ini.TryReadStrArray2D("s", "u", table));  // no cell 0
  // A table survives the deletion of a list key beside it.
  ini.WriteString("s", "list|0", "l0");
  ini.WriteString("s", "list|1", "l1");
  // This deletion renumbers list|1 to list|0 in the same section, while the table's keys keep
  // theirs.
  ini.DeleteKey("s", "list|0");
  ini.ReadStrArray2D("s", "t", table);
  EXPECT_EQ(table, (TStrArray2D{{"a", "b"}}));
  EXPECT_EQ(ini.ReadString("s", "list|0", ""), "l1");
}

TEST(DocINISections, TableCellsAreTheKeysTheWriterMakesAndTheFirstCopyWins) {
  auto ini = Loaded("[s]\r\nt|0|0=a\r\nt|01|1=zero\r\nt|+1|0=sign\r\nt|1|0=b\r\nt|0|0=later\r\n"
                    "t|1|1|9=deep\r\n[s]\r\nt|1|1=c\r\nt|0|1=second");
  TStrArray2D table;
  ini.ReadStrArray2D("s", "t", table);
  // Row and column must be spelled as the writer spells them, so t|01|1 and t|+1|0 are no cells,
  // and t|1|1|9 has a part too many. For t|0|0 the first value, a, wins over later. The second
  // copy of [s] fills what the first lacks: t|0|1 and t|1|1.
  EXPECT_EQ(table, (TStrArray2D{{"a", "second"}, {"b", "c"}}));
  std::string text = "[s]\r\n";
  // With 20000 rows, searching all keys anew for each cell would cost hundreds of millions of
  // comparisons, so the size also shows whether reading a table stays quick.
  for (int r = 0; r < 20000; ++r) text += "t|" + std::to_string(r) + "|0=v" + std::to_string(r) + "\r\n";
  ini = Loaded(text);
  ini.ReadStrArray2D("s", "t", table);
  ASSERT_EQ(table.size(), 20000u);
  EXPECT_EQ(table.back(), TStrArray{"v19999"});
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

TEST(DocINIFiles, LinuxDesktopEntry) {
  TempDir dir;
  const auto path = dir.File("editor.desktop",
                             "[Desktop Entry]\n"
                             "Version=1.0\n"
                             "Type=Application\n"
                             "Name=Text Editor\n"
                             "Name[de]=Texteditor\n"
                             "Comment=Edit text files\\nquickly\n"
                             "Exec=editor %U\n"
                             "Icon=accessories-text-editor\n"
                             "Terminal=false\n"
                             "MimeType=text/plain;text/x-log;\n"
                             "Categories=Utility;TextEditor;\n"
                             "Actions=new-window;\n"
                             "\n"
                             "# Translators: keep the verb short\n"
                             "[Desktop Action new-window]\n"
                             "Name=New Window\n"
                             "Exec=editor --new-window\n");
  TDocINI ini(path);
  EXPECT_EQ(ini.ReadString("Desktop Entry", "Name", ""), "Text Editor");
  // Brackets inside a key do no harm, since a header has to begin with one.
  EXPECT_EQ(ini.ReadString("Desktop Entry", "Name[de]", ""), "Texteditor");
  EXPECT_EQ(ini.ReadString("Desktop Entry", "Exec", ""), "editor %U");
  EXPECT_EQ(ini.ReadString("Desktop Entry", "MimeType", ""), "text/plain;text/x-log;");
  // The file's own \n is the same pair this format uses for a line break, so it reads as one.
  EXPECT_EQ(ini.ReadString("Desktop Entry", "Comment", ""), "Edit text files\nquickly");
  // Only "1" and "0" are booleans of this format: "false" gives the default.
  EXPECT_TRUE(ini.ReadBool("Desktop Entry", "Terminal", true));
  EXPECT_EQ(ini.ReadString("Desktop Action new-window", "Exec", ""), "editor --new-window");
  EXPECT_EQ(ini.Sections().size(), 2u);
  // The eleven keys include Name[de]; the blank line and the comment add none.
  EXPECT_EQ(ini.Sections()[0].Keys.size(), 11u);

  // Saved with CR LF and the comment in its place; reads back the same.
  ini.WriteString("Desktop Entry", "Terminal", "true");
  ASSERT_TRUE(ini.SaveToFile(path));
  const std::string saved = ReadBytes(path);
  // The blank line before the comment is gone, and the comment still stands between the two
  // sections.
  EXPECT_NE(saved.find("Actions=new-window;\r\n# Translators: keep the verb short\r\n"
                       "[Desktop Action new-window]\r\n"),
            std::string::npos);
  // The first LF must directly follow the first CR, which shows that the LF ends of the source
  // were not carried over.
  EXPECT_EQ(saved.find('\n', 0), saved.find("\r\n", 0) + 1);
  const auto back = TDocINI::CreateFromFile(path);
  EXPECT_EQ(Dump(back), Dump(ini));
  EXPECT_EQ(back.GetText(), saved);
  EXPECT_EQ(back.ReadString("Desktop Entry", "Terminal", ""), "true");
}

TEST(DocINIFiles, InternetShortcut) {
  TempDir dir;
  const auto path = dir.File("Example.url",
                             "\xEF\xBB\xBF"
                             "[{000214A0-0000-0000-C000-000000000046}]\r\n"
                             "Prop3=19,11\r\n"
                             "[InternetShortcut]\r\n"
                             "IDList=\r\n"
                             "URL=https://example.org/a?b=c&d=e#top\r\n"
                             "IconIndex=13\r\n"
                             "HotKey=0\r\n"
                             "IconFile=C:\\Windows\\System32\\url.dll\r\n");
  TDocINI ini;
  ASSERT_TRUE(ini.LoadFromFile(path));
  // Only the first "=" splits the line, and a "#" inside a value opens no comment, so the address
  // comes back whole.
  EXPECT_EQ(ini.ReadString("InternetShortcut", "URL", ""), "https://example.org/a?b=c&d=e#top");
  int32_t icon = 0;
  EXPECT_TRUE(ini.TryReadInteger("InternetShortcut", "IconIndex", icon));
  EXPECT_EQ(icon, 13);
  // A key with an empty value exists, so the default is not used.
  EXPECT_EQ(ini.ReadString("InternetShortcut", "IDList", "d"), "");
  // No backslash in this path stands before r or n, so reading leaves it as it is.
  EXPECT_EQ(ini.ReadString("InternetShortcut", "IconFile", ""),
            "C:\\Windows\\System32\\url.dll");
  EXPECT_EQ(ini.ReadString("{000214A0-0000-0000-C000-000000000046}", "Prop3", ""), "19,11");
}

TEST(DocINIFiles, SaveAndLoad) {
  TempDir dir;
  TDocINI ini;
  ini.WriteString("s", "k", "v\r\nw");
  const std::string path = dir / "sub/deeper/settings.ini";
  ASSERT_TRUE(ini.SaveToFile(path));  // missing folders are made
  // The line break inside the value is written as text, so the key still takes a single line.
  EXPECT_EQ(ReadBytes(path), "[s]\r\nk=v\\r\\nw\r\n");
  TDocINI back;
  EXPECT_TRUE(back.LoadFromFile(path));
  EXPECT_EQ(back.ReadString("s", "k", ""), "v\r\nw");

  // An empty document writes an empty file.
  EXPECT_TRUE(TDocINI().SaveToFile(path));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(ReadBytes(path), "");
  // ... which loads as an empty text: false, document unchanged.
  EXPECT_FALSE(back.LoadFromFile(path));
  EXPECT_EQ(back.ReadString("s", "k", ""), "v\r\nw");
}

// Settings are written without a byte order mark, and marks another tool
// put at the start of a line are not kept: a kept one could become the first
// bytes of a saved file, which the next load would read differently.
TEST(DocINIFiles, ByteOrderMarksAreDroppedAndNeverWritten) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case { const char* name; std::string text; std::string dump; std::string saved; } cases[] = {
      {"three marks before a comment", bom + bom + bom + "# c\r\n[a]\r\nk=v\r\n", "[a]k=v;", "# c\r\n[a]\r\nk=v\r\n"},
      {"marks only", bom + bom, "", ""},
      {"mark before a later header", "x\r\n" + bom + "[a]\r\nk=v", "[a]k=v;", "[a]\r\nk=v\r\n"},
      // The comment of a header without keys moves to the head of the file.
      {"mark before a comment that moves to the head", "[b]\r\n" + bom + " c\r\n[a]\r\nk=v", "[a]k=v;",
       " c\r\n[a]\r\nk=v\r\n"},
      {"mark before a key", "[a]\r\n" + bom + "k=v", "[a]k=v;", "[a]\r\nk=v\r\n"},
      {"mark inside a line stays", "[a]\r\nk=" + bom + "\r\n# " + bom, "[a]k=" + bom + ";",
       "[a]\r\nk=" + bom + "\r\n# " + bom + "\r\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDocINI ini;
    // A text made of marks alone is not empty, so the load returns true although nothing is
    // stored. In the third row the single x is dropped as a line of one character.
    EXPECT_TRUE(ini.LoadFromText(c.text));
    EXPECT_EQ(Dump(ini), c.dump);
    EXPECT_EQ(ini.GetText(), c.saved);

    // load, save, load, save: the same bytes both times.
    const std::string path = dir.File("marked.ini", c.text);
    // The path is both source and target: the constructor has read the file before the save
    // replaces it.
    TDocINI first(path);
    ASSERT_TRUE(first.SaveToFile(path));
    EXPECT_EQ(ReadBytes(path), c.saved);
    TDocINI second(path);
    ASSERT_TRUE(second.SaveToFile(path));
    EXPECT_EQ(ReadBytes(path), c.saved);
  }
}

// Whatever bytes a settings file holds, the text a load gives is a fixed
// point: saved and loaded again, it is saved as the same bytes.
TEST(DocINIFiles, LoadSaveIsStableForAnyBytes) {
  // The pieces are what the parser reacts to, plus parts of a mark that can join into a whole one
  // when they meet. The zero byte is built by count, since a literal would give an empty string.
  const std::string pieces[] = {"\xEF\xBB\xBF", "\xEF\xBB", "\xBF", "\r\n", "\r", "\n", "[", "]", "=", "#",
                                " ", "\t", "a", "k", "\\r", "\\n", "|", std::string(1, '\0'), "\xC3\xA4"};
  std::mt19937 rng(4025);
  auto randomText = [&] {
    std::string text;
    // A text has 0 to 39 pieces, and about one in six is a random byte instead.
    for (size_t n = rng() % 40; n > 0; --n) {
      if (rng() % 6 == 0)
        text += static_cast<char>(rng() & 0xFF);
      else
        text += pieces[rng() % std::size(pieces)];
    }
    return text;
  };
  // The text as a file would carry it: LoadFromFile skips one leading mark.
  auto reload = [](const std::string& saved) {
    TDocINI ini;
    ini.LoadFromText(saved.starts_with("\xEF\xBB\xBF") ? saved.substr(3) : saved);
    return ini.GetText();
  };
  for (int round = 0; round < 5000; ++round) {
    const std::string text = randomText();
    SCOPED_TRACE(Hex(text));
    TDocINI ini;
    // The result is ignored because empty texts occur too. They save as an empty text, which is
    // stable as well.
    ini.LoadFromText(text);
    const std::string saved = ini.GetText();
    // A mark at the front would be skipped by the next LoadFromFile, and the second save would
    // then differ from the first.
    ASSERT_FALSE(saved.starts_with("\xEF\xBB\xBF")) << Hex(saved);
    ASSERT_EQ(Hex(reload(saved)), Hex(saved));
  }
  // The same through files, for fewer texts (each save is flushed to disk).
  TempDir dir;
  const std::string path = dir / "random.ini", again = dir / "again.ini";
  for (int round = 0; round < 200; ++round) {
    const std::string text = randomText();
    SCOPED_TRACE(Hex(text));
    dir.File("random.ini", text);
    // The first save replaces the raw text with its saved form. The next line loads that form and
    // saves it elsewhere, so the two files compare a first save with a second.
    ASSERT_TRUE(TDocINI(path).SaveToFile(path));
    ASSERT_TRUE(TDocINI(path).SaveToFile(again));
    ASSERT_EQ(Hex(ReadBytes(again)), Hex(ReadBytes(path)));
  }
}

TEST(DocINIFiles, MissingOrNonRegularFileLoadsNothing) {
  TempDir dir;
  TDocINI ini;
  ini.WriteString("s", "k", "v");
  EXPECT_FALSE(ini.LoadFromFile(dir / "missing.ini"));
  // A folder can carry the name of a settings file, so existing is not enough for a load.
  EXPECT_FALSE(ini.LoadFromFile(dir.Folder("folder.ini")));
  EXPECT_FALSE(ini.LoadFromFile(""));
  EXPECT_EQ(Dump(ini), "[s]k=v;");
  // The constructor returns no result, so a missing file shows only as a document without
  // sections.
  EXPECT_TRUE(TDocINI(dir / "missing.ini").Sections().empty());
}

TEST(DocINIFiles, FailedSaveReportsFalseAndKeepsTheOldFile) {
  TempDir dir;
  const auto old = dir.File("settings.ini", "[old]\r\nk=1\r\n");
  TDocINI ini;
  ini.WriteString("new", "k", "2");

  // A full disk in the middle of the write.
  SafeFileFailWritesAfter(3);
  const bool saved = ini.SaveToFile(old);
  // The failure switch lies outside the document and stays on until reset, so it is turned off
  // before anything is checked or written again. The result waits in a variable until then.
  SafeFileFailWritesAfter(-1);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadBytes(old), "[old]\r\nk=1\r\n");
  // This counts the entries of the folder: just settings.ini. It has to come before the subfolder
  // below is made, which would add one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left behind

  // A folder that cannot exist (its parent is a file): even root fails.
  EXPECT_FALSE(ini.SaveToFile(dir / "settings.ini/inner.ini"));
  EXPECT_EQ(ReadBytes(old), "[old]\r\nk=1\r\n");
  // A target that is a folder.
  EXPECT_FALSE(ini.SaveToFile(dir.Folder("folder")));
  EXPECT_FALSE(ini.SaveToFile(""));
}

}  // namespace
