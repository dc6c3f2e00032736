// Replacing, file sizes, file-name parts and the program folder.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/FormatSettings.h"

namespace {

// The search never looks at text it has just inserted. In "aaa" with "aa" to "ba", the match at 0
// gives "ba" and only the last "a" is left to search, so the result is "baa". Searching again from
// position 1 would find a new "aa" and give "bba".
TEST(ReplaceAll, AllPathsReplaceLeftToRightWithoutOverlap) {
  struct Case { std::string text, old, repl, out; } cases[] = {
      // same length, one byte (in place)
      {"a.b.c", ".", "/", "a/b/c"},
      // same length, longer (in place): the search goes on behind the replacement
      {"aaa", "aa", "ba", "baa"},
      {"aaaa", "aa", "ab", "abab"},
      {"xyzxyz", "xyz", "XYZ", "XYZXYZ"},
      {"abab", "ba", "ab", "aabb"},
      // one byte to other lengths
      {"aaa", "a", "bb", "bbbbbb"},
      {"a-b-c", "-", "", "abc"},
      // general path
      {"aaa", "aa", "b", "ba"},
      {"one two one", "one", "three", "three two three"},
      {"abc", "abcd", "x", "abc"},       // pattern longer than the text
      {"xab", "ab", "", "x"},            // occurrence at the very end
      {"abc", "", "x", "abc"},           // empty pattern: unchanged
      {"", "a", "b", ""},
      {std::string("a\0b\0", 4), std::string("\0", 1), "-", "a-b-"},
      {"\xFF\xFE\xFF", "\xFF", "\xC3\xBF", "\xC3\xBF\xFE\xC3\xBF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceAll(c.text, c.old, c.repl), c.out) << c.text << " / " << c.old;
}

// Flag bit 1 replaces all occurrences and bit 2 ignores case, so 3 does both. With 2 alone just
// the first "Abc" goes, and with 1 alone "ABC" is not found in "Abc abc" at all.
TEST(UTF8StringReplace, FlagsChooseAllAndIgnoreCase) {
  struct Case { std::string text, old, repl; int32_t flags; std::string out; } cases[] = {
      {"Abc abc", "ABC", "x", 3, "x x"},
      {"Abc abc", "ABC", "x", 2, "x abc"},
      {"Abc abc", "ABC", "x", 1, "Abc abc"},
      {"Abc abc", "ABC", "x", 0, "Abc abc"},
      {"abc abc", "abc", "x", 1, "x x"},
      {"abc abc", "abc", "x", 0, "x abc"},
      {"aaa", "aa", "b", 1, "ba"},
      {"abc", "", "x", 3, "abc"},
      // Ignoring case where upper-casing changes lengths or expands.
      {"ıa", "A", "x", 3, "ıx"},
      {"ßa", "s", "x", 3, "ßa"},
      {"ßa", "ss", "x", 3, "xa"},
      {"Maße MASSE", "masse", "-", 3, "- -"},
      {"ΐaΐ", "ΐ", "ι", 3, "ιaι"},
      {"ΐaΐ", "A", "", 3, "ΐΐ"},
      {"\xFF" "Ab\xFF", "b", "B", 3, "\xFF" "AB\xFF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UTF8StringReplace(c.text, c.old, c.repl, c.flags), c.out)
        << c.text << " / " << c.old << " / " << c.flags;
}

// Both functions split at the last dot of the text behind the last '/', unless that dot comes
// first. The dot itself belongs to neither part, so "name." and a plain "name" give the same two
// results. A backslash is no delimiter, which keeps "C:\\dir\\f" whole.
TEST(FileNameParts, ExtensionFromTheLastComponentOnly) {
  struct Case { std::string path, name, ext; } cases[] = {
      {"/home/u/archive.tar.gz", "archive.tar", "gz"},
      {"notes.Txt", "notes", "Txt"},
      {"/a.b/c", "c", ""},              // a dot in a folder name splits nothing
      {"/a.b/.bashrc", ".bashrc", ""},  // a leading dot belongs to the name
      {".config.old", ".config", "old"},
      {"name.", "name", ""},
      {"/x/y/", "", ""},
      {"a:b.txt", "a:b", "txt"},        // ':' is an ordinary character
      {"C:\\dir\\f.txt", "C:\\dir\\f", "txt"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractNameWithoutExt(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractExtNoDot(c.path), c.ext) << c.path;
  }
}

// The extension compared is just the part behind the last dot, so "tar.gz" can never match
// "archive.TAR.GZ". One leading dot in the wanted extension is skipped. An empty one asks whether
// the file has no extension, which holds for ".bashrc" because its dot belongs to the name.
TEST(FileNameParts, FileExtIsIgnoresDotsAndAsciiCase) {
  struct Case { std::string path, ext; bool is; } cases[] = {
      {"archive.TAR.GZ", "gz", true},
      {"archive.TAR.GZ", "tar.gz", false},
      {"a.Txt", "TXT", true},
      {"a.Txt", ".txt", true},
      {"a.Txt", "txt", true},
      {"README", "", true},
      {"a.txt", "", false},
      {".bashrc", "bashrc", false},
      {".bashrc", "", true},
      {"/a.txt/b", "txt", false},
      {"x.ÄÖ", "äö", false},  // only ASCII letters are folded
  };
  for (const auto& c : cases) EXPECT_EQ(FileExtIs(c.path, c.ext), c.is) << c.path << " / " << c.ext;
  EXPECT_TRUE(FileExtIsOneOf2("a.htm", "html", "HTM"));
  EXPECT_FALSE(FileExtIsOneOf2("a.xml", "html", "htm"));
  EXPECT_TRUE(FileExtIsOneOf4("a.JPG", "png", "gif", "bmp", "jpg"));
  EXPECT_FALSE(FileExtIsOneOf4("a.tif", "png", "gif", "bmp", "jpg"));
}

// Levels count the parts between slashes, without the file name. Level 0 is what stands before the
// first slash: nothing in "/a/b/c.txt", but "rel" in "rel/x.txt". Negative levels count from the
// end, so -1 is "b" in "/a/b/c.txt". INT32_MIN is listed because its negation does not fit into 32
// bits.
TEST(FileNameParts, FolderAtLevel) {
  struct Case { std::string path; int32_t level; std::string out; } cases[] = {
      {"/a/b/c.txt", 0, ""},
      {"/a/b/c.txt", 1, "a"},
      {"/a/b/c.txt", 2, "b"},
      {"/a/b/c.txt", 3, ""},
      {"/a/b/c.txt", -1, "b"},
      {"/a/b/c.txt", -2, "a"},
      {"/a/b/c.txt", -3, ""},      // level 0 is never reached from the end
      {"/a/b/", 1, "a"},           // a folder path gives its parent
      {"/a/b/", -1, "a"},
      {"/a/b/", 2, ""},
      {"rel/x.txt", 0, "rel"},
      {"x.txt", 0, ""},
      {"/x.txt", -1, ""},
      {"", 0, ""},
      {"/a:b/c", 1, "a:b"},
      {"/a/b/c.txt", INT32_MIN, ""},
      {"/a/b/c.txt", INT32_MAX, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetFolderAtLevel(c.path, c.level), c.out) << c.path << " @ " << c.level;
}

// The depth is the number of '/' less one, but not below 0: "/a/b/c/" has four and gives 3, while
// "x" has none and gives 0, not -1. Backslashes do not count.
TEST(FileNameParts, PathDepthCountsDelimiters) {
  struct Case { std::string path; int32_t depth; } cases[] = {
      {"/a/b.txt", 1}, {"/x", 0}, {"x", 0}, {"", 0}, {"/a/b/c/", 3}, {"C:\\a\\b.txt", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PathDepth(c.path), c.depth) << c.path;
}

// Restores the number format every test of the fixture may change.
class SizeText : public ::testing::Test {
 protected:
  // Fixes the decimal point and the thousands comma, so that the expected texts do not depend on
  // the settings of the machine.
  void SetUp() override { SetFormatSettings({'.', ','}); }
  // The format is shared by the whole process. GoogleTest also calls this after a failed check, so
  // later tests do not inherit the changed separators.
  void TearDown() override { SetFormatSettings(saved_); }
  // Initialised while the fixture is constructed, before SetUp runs, and so holds the format from
  // before the change.
  TFormatSettings saved_ = FormatSettings();
};

// Up to 3 digits stay bytes, 4 to 6 give KB, 7 to 9 MB, 10 to 12 GB and more TB, while the
// division is by powers of 1024. That is why 1000 shows as 0.977 KB. The sign does not count as a
// digit. INT64_MIN needs care, as its magnitude does not fit into int64_t.
TEST_F(SizeText, FormatFileSizeChoosesTheUnitByDigitCount) {
  struct Case { int64_t size; std::string out; } cases[] = {
      {0, "0 Byte"},
      {999, "999 Byte"},
      {1000, "0.977 KB"},
      {1023, "0.999 KB"},
      {1024, "1.000 KB"},
      {1536, "1.500 KB"},
      {1088, "1.063 KB"},         // exactly 1.0625: a tie rounds away from zero
      {999999, "976.562 KB"},     // 976.5615...
      {1000000, "0.954 MB"},
      {1048576, "1.000 MB"},
      {999999999, "953.674 MB"},
      {1000000000, "0.931 GB"},
      {999999999999, "931.323 GB"},
      {1000000000000, "0.909 TB"},
      {INT64_MAX, "8,388,608.000 TB"},
      {-5, "-5 Byte"},
      {-1088, "-1.063 KB"},
      {INT64_MIN, "-8,388,608.000 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFileSize(c.size), c.out) << c.size;
}

// Unlike FormatFileSize, the best unit here goes by value: 1023 stays in bytes and KB begins at
// 1024.
TEST_F(SizeText, FormatFileSizeAsRoundsOrTruncates) {
  struct Case {
    TSizeType type;
    int32_t decimals;
    bool unit;
    int64_t size;
    // This flag does more than group digits. With 0 decimals it also decides between rounding and
    // truncation: 1536 bytes are 1.5 KB and give "2" when it is set, "1" when not. With decimals
    // the result is rounded either way, as 0.25 to "0.3" shows.
    bool thousands;
    std::string out;
  } cases[] = {
      // best unit: chosen by value before rounding
      {sizeTypeBestUnit, 2, true, 1023, false, "1023 Byte"},
      {sizeTypeBestUnit, 2, true, 1024, false, "1.00 KB"},
      {sizeTypeBestUnit, 2, true, 1048575, false, "1024.00 KB"},
      {sizeTypeBestUnit, 2, true, 1048575, true, "1,024.00 KB"},
      {sizeTypeBestUnit, 2, true, 1048576, false, "1.00 MB"},
      {sizeTypeBestUnit, 1, true, 1073741824, false, "1.0 GB"},
      {sizeTypeBestUnit, 1, true, 1099511627776, false, "1.0 TB"},
      {sizeTypeBestUnit, 0, true, INT64_MAX, true, "8,388,608 TB"},
      {sizeTypeBestUnit, 2, true, -5000, true, "-5,000 Byte"},  // negative: bytes
      // rounding (ties away from zero) versus truncation
      {sizeTypeKB, 0, false, 1536, true, "2"},
      {sizeTypeKB, 0, false, 1536, false, "1"},
      {sizeTypeKB, 0, false, 1535, true, "1"},
      {sizeTypeKB, 1, false, 256, false, "0.3"},   // 0.25
      {sizeTypeKB, 2, false, 128, false, "0.13"},  // 0.125
      {sizeTypeKB, 2, false, 1023, false, "1.00"},
      {sizeTypeKB, 0, false, -1536, true, "-2"},
      {sizeTypeKB, 0, false, -1536, false, "-1"},
      {sizeTypeKB, 2, false, -1, false, "0.00"},   // no minus sign on zero
      {sizeTypeMB, 3, true, 1048576 * 5 / 2, false, "2.500 MB"},
      {sizeTypeGB, 0, true, 1073741824 - 1, false, "0 GB"},
      // bytes never have decimals
      {sizeTypeByte, 3, true, 1234567, true, "1,234,567 Byte"},
      {sizeTypeByte, 3, false, 1234567, false, "1234567"},
      // many decimals are cut to the maximum instead of growing without bound
      {sizeTypeKB, 1000000000, false, 1, false, "0.000976562500000000"},
      {static_cast<TSizeType>(77), 1, true, 2048, false, "2.0 KB"},  // unknown type: best unit
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFileSizeAs(c.type, c.decimals, c.unit, c.size, c.thousands), c.out)
        << c.type << " " << c.decimals << " " << c.size << " " << c.thousands;
}

TEST_F(SizeText, SystemSeparatorsAreUsed) {
  // Replaces the format set by SetUp. The calls below must pick up the new separators, the
  // quotient of RatioToText included.
  SetFormatSettings({',', '.'});
  EXPECT_EQ(FormatFileSize(1536), "1,500 KB");
  EXPECT_EQ(FormatFileSize(INT64_MAX), "8.388.608,000 TB");
  EXPECT_EQ(FormatFileSizeAs(sizeTypeKB, 2, true, 1048575, true), "1.024,00 KB");
  EXPECT_EQ(RatioToText(1366, 768, 3, true, ":"), "1,78");
}

TEST_F(SizeText, RatioToText) {
  // Mode 1 gives the quotient with two decimals, mode 2 the terms divided by their greatest common
  // divisor. Mode 3 gives those terms too, but turns to the quotient when both are 20 or more:
  // 1366 and 768 reduce to 683:384 and become 1.78, while 1920 and 1080 reduce to 16:9 and stay. A
  // zero on either side gives an empty text. The negative pair in mode 3 keeps its terms because
  // both lie below 20.
  struct Case { int32_t a, b, mode; bool largerFirst; std::string sep, out; } cases[] = {
      {1920, 1080, 2, true, ":", "16:9"},
      {1080, 1920, 2, true, ":", "16:9"},
      {1080, 1920, 2, false, ":", "9:16"},
      {3, 0, 2, true, ":", ""},
      {0, 3, 1, true, ":", ""},
      {5, 5, 1, true, ":", "1.00"},
      {5, 5, 2, true, " x ", "1 x 1"},
      {1366, 768, 3, true, ":", "1.78"},  // 683:384, both 20 or more
      {1366, 768, 2, true, ":", "683:384"},
      {1920, 1080, 3, true, ":", "16:9"},  // a term below 20
      {4, 3, 1, true, ":", "1.33"},
      {3, 4, 1, true, ":", "1.33"},
      {3, 4, 1, false, ":", "0.75"},
      {1, 8, 1, false, ":", "0.13"},       // 0.125: a tie rounds away from zero
      {INT32_MIN, 2, 2, false, ":", "-1073741824:1"},
      {INT32_MIN, INT32_MIN + 1, 1, false, ":", "1.00"},
      {INT32_MIN, INT32_MIN + 1, 3, false, ":", "-2147483648:-2147483647"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RatioToText(c.a, c.b, c.mode, c.largerFirst, c.sep), c.out)
        << c.a << " " << c.b << " " << c.mode << " " << c.largerFirst;
}

TEST(ProgramFolder, AppDirIsTheExecutablesFolder) {
  const std::string dir = GetAppDir();
  ASSERT_FALSE(dir.empty());
  // The closing slash lets callers append a file name directly.
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir, std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/");
  EXPECT_FALSE(AppDirIsZipFolder());
}

TEST(ProgramFolder, ParamExistsLooksAtParametersOnly) {
  // By default the process's own command line; its program path (element 0)
  // is not a parameter.
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  // The file holds the arguments one after the other, each ended by a NUL byte, so the text up to
  // the first NUL is the program path.
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::string argv0 = all.substr(0, all.find('\0'));
  ASSERT_FALSE(argv0.empty());
  EXPECT_FALSE(ParamExists(argv0));
  size_t start = argv0.size() + 1;
  while (start < all.size()) {
    // The last parameter ends with a NUL as well, so the search finds one each time and start
    // moves on to the next parameter or the end. Without parameters the loop does not run.
    const size_t end = all.find('\0', start);
    EXPECT_TRUE(ParamExists(all.substr(start, end - start)));
    start = end + 1;
  }
  EXPECT_FALSE(ParamExists("--no-such-switch"));

  // From here on this list stands in for the process's own command line, so the checks of the real
  // parameters have to come first. It has no program path in front: its element 0 is already a
  // parameter.
  SetCommandLineParams({"-batch", "/tmp/a.txt", ""});
  EXPECT_TRUE(ParamExists("-batch"));
  EXPECT_FALSE(ParamExists("-BATCH"));  // case-sensitive
  EXPECT_FALSE(ParamExists("-bat"));
  EXPECT_TRUE(ParamExists("/tmp/a.txt"));
  // Found only because the list holds an empty element.
  EXPECT_TRUE(ParamExists(""));
  // Setting a list replaces the earlier one instead of adding to it.
  SetCommandLineParams({});
  EXPECT_FALSE(ParamExists("-batch"));
}

}  // namespace

namespace {

// The in-place form gives ReplaceAll's result for shorter, equal and longer
// replacements, overlapping candidates and matches at both ends.
TEST(ReplaceAllInPlace, GivesReplaceAllsResult) {
  const char* texts[] = {"", "a", "aaa", "abcabc", "xabcx", "aaaa", "ab\0ab", "äbäb"};
  const char* olds[] = {"", "a", "aa", "abc", "b", "ä", "x"};
  // The replacement "ab" contains the searched "a" and "b", which would show up a search that goes
  // back into inserted text.
  const char* news[] = {"", "-", "ab", "12345", "ä"};
  for (const char* t : texts)
    for (const char* o : olds)
      for (const char* n : news) {
        // The call overwrites its text, so each combination needs a fresh copy.
        std::string text = t;
        ReplaceAllInPlace(text, o, n);
        // ReplaceAll can serve as the measure here because its own results are compared with
        // written-out texts in the first test.
        EXPECT_EQ(text, ReplaceAll(t, o, n)) << t << " / " << o << " / " << n;
      }
}

}  // namespace
