#include <gtest/gtest.h>

#include <string>

#include "components/storage/KOBFileNameCreator.h"

namespace {

// 5 March 2024, 07:08:09.
TDateTime FixedTime() { return EncodeDateTime(2024, 3, 5, 7, 8, 9, 0); }

struct Patterns {
  const char* source;
  const char* folder;
  const char* name;
  const char* ext;
  const char* expected;
};

// Fills the builder in the storage panel's order and builds one name.
class NameBuilder : public ::testing::Test {
 protected:
  NameBuilder() { creator.SetClock(FixedTime); }

  std::string Build(const Patterns& p, int32_t number = 1, int32_t count = 1) {
    creator.Clear();
    creator.SetFolderNew(p.folder);
    creator.SetNameNew(p.name);
    creator.SetExtensionNew(p.ext);
    creator.FileCount = count;
    creator.FileNumber = number;
    std::string result = "stale";
    creator.GetNewFileNameFrom(p.source, result);
    return result;
  }

  void ExpectAll(const Patterns* begin, const Patterns* end, int32_t number = 1, int32_t count = 1) {
    for (const Patterns* p = begin; p != end; ++p)
      EXPECT_EQ(Build(*p, number, count), p->expected)
          << p->source << " | " << p->folder << " | " << p->name << " | " << p->ext;
  }

  TFileNameCreatorObj creator;
};

}  // namespace

TEST_F(NameBuilder, KeepMarkersFolderWordsAndParts) {
  const Patterns cases[] = {
      // An extension keeps its case: another case would name another file.
      {"/data/Report.TXT", "<keep>", "<keep>", "<keep>", "/data/Report.TXT"},
      {"/data/README.Debian", "<keep>", "<keep>", "<keep>", "/data/README.Debian"},
      {"/data/Report.txt", "<keep>", "%name%-1", "<keep>", "/data/Report-1.txt"},
      {"/data/Report.txt", "<beibehalten>", "<preservar>", "<conserver>", "/data/Report.txt"},
      {"/data/a.txt", "%folder%/new", "%name%-1", "<keep>", "/data/new/a-1.txt"},
      {"/data/a.txt", "%ordner%/neu", "%name%-1", "<keep>", "/data/neu/a-1.txt"},
      {"/data/a.txt", "%carpeta%/nuevo", "%name%-1", "<keep>", "/data/nuevo/a-1.txt"},
      {"/data/a.txt", "%dossier%/nouveau", "%name%-1", "<keep>", "/data/nouveau/a-1.txt"},
      // Only the lower-case word at the very start counts; then every form of it.
      {"/data/a.txt", "/x/%folder%", "%name%", "<keep>", "/x/%folder%/a.txt"},
      {"/data/a.txt", "%FOLDER%/new", "%name%", "<keep>", "%FOLDER%/new/a.txt"},
      {"/data/a.txt", "%folder%/%Folder%", "%name%", "<keep>", "/data//data/a.txt"},
      {"/data/a.txt", "%folder%/%ordner%", "%name%", "<keep>", "/data/%ordner%/a.txt"},
      // Folder words belong to the folder pattern only.
      {"/data/a.txt", "/out", "%folder%", "<keep>", "/out/%folder%.txt"},
      {"/data/a.txt", "/out", "%NAME%_%Ext%", "%EXT%", "/out/a_txt.txt"},
      // Patterns are trimmed; one without '%' or marker is used as it is.
      {"/data/a.txt", " \t/out/ \n", "  fixed ", " md ", "/out/fixed.md"},
      {"/data/a.txt", "", "%name%", "<keep>", "a.txt"},
      // A dot in a folder name never splits anything.
      {"/Data.old/README", "<keep>", "<keep>", "<keep>", "/Data.old/README"},
      {"/home/u/.bashrc", "<keep>", "%name%-1", "<keep>", "/home/u/.bashrc-1"},
      // Date and time of the fixed clock; the forms with ':' stay in file names.
      {"/data/a.txt", "/out/%yyyy%/%MM%", "%name%_%date%_%hh-mm-ss%", "<keep>",
       "/out/2024/03/a_2024-03-05_07-08-09.txt"},
      {"/data/a.txt", "/out", "%name%_%hh:mm%", "<keep>", "/out/a_%hh:mm%.txt"},
      // Unknown placeholders stay; the scan goes on at their closing '%'.
      {"/data/a.txt", "/out", "%size%%name%%", "<keep>", "/out/%size%a%.txt"},
      {"/data/a.txt", "/out", "50%-%name%", "%filename%", "/out/50%-a.%filename%"},
  };
  ExpectAll(std::begin(cases), std::end(cases));

  // Lower-casing, when switched on, is Unicode lower case without language rules.
  creator.ExtensionAlwaysLowerCase = true;
  const Patterns lowered[] = {
      {"/data/Report.TXT", "<keep>", "<keep>", "<keep>", "/data/Report.txt"},
      {"/data/Bericht.\xC3\x84RGER", "<keep>", "<keep>", "<keep>", "/data/Bericht.\xC3\xA4rger"},
  };
  ExpectAll(std::begin(lowered), std::end(lowered));
  // Clear leaves the lower-casing choice alone.
  creator.Clear();
  EXPECT_TRUE(creator.ExtensionAlwaysLowerCase);
}

TEST_F(NameBuilder, FolderLevelsOverEveryPrefix) {
  const char* prefixes[] = {"%folder", "%ordner", "%carpeta", "%dossier", "%dir", "%DiR", "%Folder"};
  const struct {
    const char* level;
    const char* value;
  } levels[] = {{"1", "data"}, {"2", "2020"}, {"3", ""}, {"-1", "2020"}, {"-2", "data"}, {"-3", ""}};
  for (const char* prefix : prefixes)
    for (const auto& l : levels) {
      const std::string pattern = std::string("[") + prefix + l.level + "%]";
      const Patterns p{"/data/2020/a.txt", "/out", pattern.c_str(), "<keep>", ""};
      EXPECT_EQ(Build(p), "/out/[" + std::string(l.value) + "].txt") << pattern;
    }

  const Patterns cases[] = {
      // Levels run up to 51; written other ways they are unknown tokens.
      {"/a/b/c/d.txt", "/out/%folder-1%/%dir1%", "%folder51%x%folder52%", "<keep>",
       "/out/c/a/x%folder52%.txt"},
      {"/a/b/c/d.txt", "/out", "%folder01%%folder+1%%folder%", "<keep>",
       "/out/%folder01%%folder+1%%folder%.txt"},
      // The root is level 0 and never reached.
      {"/a.txt", "/out", "[%folder1%][%folder-1%]", "<keep>", "/out/[][].txt"},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST_F(NameBuilder, NumberForms) {
  const Patterns cases[] = {
      {"/d/a.txt", "/o", "%num%", "<keep>", "/o/7.txt"},
      {"/d/a.txt", "/o", "%00num%", "<keep>", "/o/007.txt"},
      {"/d/a.txt", "/o", "%0000num%", "<keep>", "/o/00007.txt"},
      {"/d/a.txt", "/o", "%abs0num%", "<keep>", "/o/007.txt"},
      {"/d/a.txt", "/o", "%abs%", "<keep>", "/o/120.txt"},
      // The gates are exact: only a lower-case form switches the others on.
      {"/d/a.txt", "/o", "%NUM%", "<keep>", "/o/%NUM%.txt"},
      {"/d/a.txt", "/o", "%num%-%NUM%", "<keep>", "/o/7-7.txt"},
      {"/d/a.txt", "/o", "%ABS%", "<keep>", "/o/%ABS%.txt"},
      {"/d/a.txt", "/o", "%Abs%-%abs%", "<keep>", "/o/120-120.txt"},
      {"/d/a.txt", "/o", "%ABS0NUM%_%00NUM%", "<keep>", "/o/%ABS0NUM%_%00NUM%.txt"},
      {"/d/a.txt", "/o", "%0num%%000num%", "<keep>", "/o/%0num%0007.txt"},
      // Numbers in the folder and extension patterns as well.
      {"/d/a.txt", "/o/%num%", "%name%", "x%abs%", "/o/7/a.x120"},
  };
  ExpectAll(std::begin(cases), std::end(cases), 7, 120);
}

// What a placeholder inserts is never read as a placeholder again.
TEST_F(NameBuilder, InsertedValuesAreNotRescanned) {
  const Patterns cases[] = {
      {"/in/a%num%.txt", "<keep>", "%name%", "<keep>", "/in/a%num%.txt"},
      {"/in/a%num%.txt", "<keep>", "%name%-%num%", "<keep>", "/in/a%num%-7.txt"},
      {"/in/%ext%.txt", "/o", "%name%", "%ext%", "/o/%ext%.txt"},
      {"/data/%yyyy%/f.txt", "%folder%/new", "<keep>", "<keep>", "/data/%yyyy%/new/f.txt"},
      {"/data/%name%/f.txt", "/out/%folder-1%", "%folder-1%", "<keep>", "/out/%name%/%name%.txt"},
      // A folder that begins with another folder word is not replaced again.
      {"/%ordner%/f.txt", "%folder%/x", "<keep>", "<keep>", "/%ordner%/x/f.txt"},
      {"/d/%NUM%.txt", "/o", "%name%", "<keep>", "/o/%NUM%.txt"},
  };
  ExpectAll(std::begin(cases), std::end(cases), 7, 120);
}

TEST_F(NameBuilder, PartsTheSourceLacks) {
  const Patterns cases[] = {
      // No extension: the keep marker gives none, and no dot is written.
      {"/data/Makefile", "<keep>", "<keep>", "<keep>", "/data/Makefile"},
      {"/data/Makefile", "<keep>", "%name%-1", "<conserver>", "/data/Makefile-1"},
      {"/data/a.", "<keep>", "<keep>", "<keep>", "/data/a"},
      {"/data/Report.txt", "<keep>", "<keep>", "", "/data/Report"},
      // Directly in '/': the root is the folder, %folder% the empty text.
      {"/f.txt", "<keep>", "<keep>", "<keep>", "/f.txt"},
      {"/f.txt", "%folder%/new", "<keep>", "<keep>", "/new/f.txt"},
      // No folder or no name at all: the markers stay for the caller to refuse.
      {"f.txt", "<keep>", "<keep>", "<keep>", "<keep>/f.txt"},
      {"/data/", "<keep>", "<keep>", "<keep>", "/data/<keep>.<keep>"},
      {"", "<keep>", "%name%", "<keep>", "<keep>/%name%.<keep>"},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST_F(NameBuilder, KeepSubFolders) {
  const struct {
    bool keep;
    const char* base;
    const char* source;
    const char* folder;
    const char* expected;
  } cases[] = {
      {true, "/in/", "/in/a/b/f.txt", "/out", "/out/a/b/f.txt"},
      {false, "/in/", "/in/a/b/f.txt", "/out", "/out/f.txt"},
      {true, "/in", "/in/a/b/f.txt", "/out/", "/out/a/b/f.txt"},
      {true, "/in/", "/in/f.txt", "/out", "/out/f.txt"},
      {true, "/in/", "/other/a/f.txt", "/out", "/out/f.txt"},
      {true, "/in/", "/inbox/a/f.txt", "/out", "/out/f.txt"},
      {true, "/in/", "/in/a/b/f.txt", "", "/a/b/f.txt"},
      // The base is cut once at the start; the same name deeper down stays.
      {true, "/in/", "/in/x/in/y/f.txt", "/out", "/out/x/in/y/f.txt"},
      // An empty base is no base.
      {true, "", "/in/a/b/f.txt", "/out", "/out/f.txt"},
      {true, "/", "/a/b/f.txt", "/out", "/out/a/b/f.txt"},
      // The keep marker keeps the whole source folder already.
      {true, "/in/", "/in/a/b/f.txt", "<keep>", "/in/a/b/f.txt"},
  };
  for (const auto& c : cases) {
    creator.Clear();
    creator.SetFolderNew(c.folder);
    creator.SetNameNew("<keep>");
    creator.SetExtensionNew("<keep>");
    creator.KeepSubDirs = c.keep;
    creator.SetKeepSubDirsBaseDir(c.base);
    std::string result;
    creator.GetNewFileNameFrom(c.source, result);
    EXPECT_EQ(result, c.expected) << c.keep << " | " << c.base << " | " << c.source << " | " << c.folder;
  }
}

// The save folder is what the user named of the folder built: it ends
// before the first folder whose name a placeholder filled in from the file
// or the moment, which anyone could have made beforehand, while the folders
// typed and those taken from the source's own folders belong to it.
TEST_F(NameBuilder, TheSaveFolderEndsBeforeAFolderFilledInFromTheFile) {
  const struct {
    const char* folder;
    const char* name;
    const char* target;
    const char* saveFolder;
  } cases[] = {
      {"/s/out", "%name%", "/s/out/a.txt", "/s/out"},
      {"/s/out/", "%name%", "/s/out/a.txt", "/s/out/"},
      {"<keep>", "%name%", "/src/docs/a.txt", "/src/docs"},
      // Folders the name pattern adds are below it, as ever.
      {"/s/out", "%name%/%num%", "/s/out/a/7.txt", "/s/out"},
      // Filled in from the file or the moment.
      {"/s/%name%", "x", "/s/a/x.txt", "/s"},
      {"/s/%name%/", "x", "/s/a/x.txt", "/s"},
      {"/s/%NAME%/in", "x", "/s/a/in/x.txt", "/s"},
      {"/s/%ext%", "x", "/s/txt/x.txt", "/s"},
      {"/s/%num%", "x", "/s/7/x.txt", "/s"},
      {"/s/%00num%", "x", "/s/007/x.txt", "/s"},
      {"/s/%abs0num%", "x", "/s/007/x.txt", "/s"},
      {"/s/%abs%", "x", "/s/120/x.txt", "/s"},
      {"/s/out/%yyyy%/%mm%", "x", "/s/out/2024/03/x.txt", "/s/out"},
      {"/s/%date%", "x", "/s/2024-03-05/x.txt", "/s"},
      {"/s/%hh-mm-ss%", "x", "/s/07-08-09/x.txt", "/s"},
      {"/s/x%name%y/z", "x", "/s/xay/z/x.txt", "/s"},
      {"/s//%name%", "x", "/s//a/x.txt", "/s/"},
      {"/%name%/s", "x", "/a/s/x.txt", "/"},
      {"%name%/s", "x", "a/s/x.txt", ""},
      // The source's own folders, whole or by level.
      {"%folder%/new", "x", "/src/docs/new/x.txt", "/src/docs/new"},
      {"%ordner%/%yyyy%", "x", "/src/docs/2024/x.txt", "/src/docs"},
      {"%folder%%name%", "x", "/src/docsa/x.txt", "/src"},
      {"/s/%folder-1%/%name%", "x", "/s/docs/a/x.txt", "/s/docs"},
      {"/s/%folder1%/%dir2%", "x", "/s/src/docs/x.txt", "/s/src/docs"},
      {"/s/%folder-1%-%num%", "x", "/s/docs-7/x.txt", "/s"},
      // Tokens that stay as written are text the user typed.
      {"/s/%size%/%NUM%/%hh:mm%/%folder%", "x", "/s/%size%/%NUM%/%hh:mm%/%folder%/x.txt",
       "/s/%size%/%NUM%/%hh:mm%/%folder%"},
  };
  for (const auto& c : cases) {
    const Patterns p{"/src/docs/a.txt", c.folder, c.name, "<keep>", ""};
    EXPECT_EQ(Build(p, 7, 120), c.target) << c.folder;
    EXPECT_EQ(creator.SaveFolder(), c.saveFolder) << c.folder;
  }

  // Kept sub-folders go below the folder filled in.
  creator.Clear();
  creator.SetFolderNew("/s/%name%");
  creator.SetNameNew("<keep>");
  creator.SetExtensionNew("<keep>");
  creator.KeepSubDirs = true;
  creator.SetKeepSubDirsBaseDir("/src");
  std::string target;
  creator.GetNewFileNameFrom("/src/docs/a.txt", target);
  EXPECT_EQ(target, "/s/a/docs/a.txt");
  EXPECT_EQ(creator.SaveFolder(), "/s");
  EXPECT_EQ(creator.KeptSubDirsTarget(), "/s/a/");
}

TEST_F(NameBuilder, PropertiesAndClear) {
  creator.SetFileNameOld("/d/sub/a.b.txt");
  EXPECT_EQ(creator.FolderOld, "/d/sub");
  EXPECT_EQ(creator.NameOld, "a.b");
  EXPECT_EQ(creator.ExtensionOld, "txt");
  creator.SetFileNameOld("/d/README");
  EXPECT_EQ(creator.FolderOld, "/d");
  EXPECT_EQ(creator.NameOld, "README");
  EXPECT_EQ(creator.ExtensionOld, "");

  creator.SetKeepSubDirsBaseDir("/in");
  EXPECT_EQ(creator.KeepSubDirsBaseDir(), "/in/");
  creator.SetKeepSubDirsBaseDir("/in/");
  EXPECT_EQ(creator.KeepSubDirsBaseDir(), "/in/");
  creator.SetKeepSubDirsBaseDir("");
  EXPECT_EQ(creator.KeepSubDirsBaseDir(), "");

  creator.SetNameNew("\x01 x \x7F");
  EXPECT_EQ(creator.NameNew(), "x \x7F");  // only bytes below 33 are trimmed

  creator.SetFolderNew("/o");
  creator.FileNumber = 5;
  creator.FileCount = 9;
  creator.KeepSubDirs = true;
  creator.SetKeepSubDirsBaseDir("/in");
  creator.Clear();
  EXPECT_EQ(creator.FileNameOld(), "");
  EXPECT_EQ(creator.FolderOld, "");
  EXPECT_EQ(creator.NameOld, "");
  EXPECT_EQ(creator.FolderNew(), "");
  EXPECT_EQ(creator.NameNew(), "");
  EXPECT_EQ(creator.KeepSubDirsBaseDir(), "");
  EXPECT_EQ(creator.FileNumber, 1);
  EXPECT_EQ(creator.FileCount, 1);
  EXPECT_FALSE(creator.KeepSubDirs);
  EXPECT_FALSE(creator.ExtensionAlwaysLowerCase);
}

TEST_F(NameBuilder, TheClockIsReadAgainForEveryName) {
  int calls = 0;
  creator.SetClock([&calls] {
    ++calls;
    return EncodeDateTime(2024, 3, 5, 7, 8, calls, 0);
  });
  creator.SetFolderNew("/o/%s%");
  creator.SetNameNew("%s%");
  creator.SetExtensionNew("txt");
  std::string first, second;
  creator.GetNewFileNameFrom("/d/a.txt", first);
  creator.GetNewFileName(second);
  // One reading per name, shared by its folder and file name.
  EXPECT_EQ(first, "/o/1/1.txt");
  EXPECT_EQ(second, "/o/2/2.txt");
  // Without date placeholders the clock is not needed.
  creator.SetFolderNew("/o");
  creator.SetNameNew("%name%");
  creator.GetNewFileName(first);
  EXPECT_EQ(calls, 2);
}

TEST(KeepMarker, IsKeepMarkerIsExact) {
  const struct {
    const char* text;
    bool result;
  } cases[] = {
      {"<keep>", true},       {"<beibehalten>", true}, {"<preservar>", true}, {"<conserver>", true},
      {"<KEEP>", false},      {" <keep>", false},      {"<keep> ", false},    {"<keep>x", false},
      {"keep", false},        {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsKeepMarker(c.text), c.result) << c.text;
}

TEST(KeepMarker, LocalizeKeepMarkerShowsTheLanguagesForm) {
  const struct {
    const char* text;
    int32_t language;
    const char* result;
  } cases[] = {
      {"<keep>", 0, "<keep>"},
      {"<keep>", 1, "<beibehalten>"},
      {"<keep>", 4, "<preservar>"},
      {"<keep>", 6, "<conserver>"},
      {"<conserver>", 0, "<keep>"},
      {"<preservar>", 6, "<conserver>"},
      {"<beibehalten>", 13, "<keep>"},
      {"x<beibehalten>y<keep>", 4, "x<preservar>y<preservar>"},
      {"<KEEP>", 1, "<KEEP>"},
      {"no marker", 1, "no marker"},
      {"", 6, ""},
  };
  for (const auto& c : cases) {
    std::string result = "stale";
    LocalizeKeepMarker(c.text, c.language, result);
    EXPECT_EQ(result, c.result) << c.text << " in " << c.language;
  }
}

TEST(TargetPath, IsCompleteTargetPath) {
  const struct {
    const char* path;
    bool result;
  } cases[] = {
      {"/a/b.txt", true},
      {"/a/.bashrc", true},
      {"/a/...", true},
      {"/a/b", true},
      {"a/b.txt", false},
      {"b.txt", false},
      {"", false},
      {"/", false},
      {"/a/", false},
      {"/a/.", false},
      {"/a/..", false},
      {"<keep>/b.txt", false},
      {"/a/<keep>.txt", false},
      {"/<beibehalten>/b.txt", false},
      {"/a/b.<preservar>", false},
      {"/a/<conserver>", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCompleteTargetPath(c.path), c.result) << c.path;
}
