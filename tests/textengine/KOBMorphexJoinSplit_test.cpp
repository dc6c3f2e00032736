#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/platform/SafeFile.h"
#include "tests/common/Acls.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/TempDir.h"
#include "textengine/engine/KOBMorphexObjects.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace fs = std::filesystem;

namespace {

using Configure = std::function<void(TMorphexObj&)>;

// Every regular file of a folder with its bytes.
std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadBytes(entry.path().string());
  return files;
}

// A stand-in for the page renderer: records the lines and writes them, one
// per line, so that the engine's side of picture export is seen alone.
struct FakePictures {
  static inline std::vector<TStrArray> Drawn;
  static inline TFileProcessStatus Result = fpsProcessed;
  static inline std::vector<TCopySource> Sources;  // the source each picture was written for
  static TFileProcessStatus Export(const TStrArray& lines, const std::string& file,
                                   const TTextPictureSettings& settings) {
    Drawn.push_back(lines);
    Sources.push_back(settings.Source);
    if (Result != fpsProcessed) return Result;
    std::string bytes;
    for (const auto& l : lines) bytes += "[" + l + "]";
    return SafeWriteFileForTest(file, bytes) ? fpsProcessed : fpsSavingFailed;
  }
  static bool SafeWriteFileForTest(const std::string& file, const std::string& bytes) {
    return SaveTextToFile(bytes, file, cpUTF8, false, false);
  }
};

class MorphexJoinSplit : public ::testing::Test {
 protected:
  void SetUp() override {
    FakePictures::Drawn.clear();
    FakePictures::Sources.clear();
    FakePictures::Result = fpsProcessed;
    SetTextPictureExporter(&FakePictures::Export);
  }
  void TearDown() override { SetTextPictureExporter(nullptr); }
  TempDir dir;
};

// The split cases as one table: source "src.txt", target "out.txt"; the
// folder then holds the source and exactly these parts.
TEST_F(MorphexJoinSplit, SplitWritesTheExpectedParts) {
  struct Case {
    const char* name;
    std::string text;
    Configure setup;
    std::map<std::string, std::string> parts;
    TFileProcessStatus status = fpsModified;
  };
  const Case cases[] = {
      {"mode 1 plain", "a#b#c", [](TMorphexObj&) {}, {{"out1.txt", "a"}, {"out2.txt", "b"}, {"out3.txt", "c"}}},
      {"keep at end", "a#b#c", [](TMorphexObj& e) { e.FileSplitKeepTextEnd = true; },
       {{"out1.txt", "a#"}, {"out2.txt", "b#"}, {"out3.txt", "c"}}},
      {"keep at begin", "a#b#c", [](TMorphexObj& e) { e.FileSplitKeepTextBegin = true; },
       {{"out1.txt", "a"}, {"out2.txt", "#b"}, {"out3.txt", "#c"}}},
      {"keep at both", "a#b", [](TMorphexObj& e) { e.FileSplitKeepTextBegin = e.FileSplitKeepTextEnd = true; },
       {{"out1.txt", "a#"}, {"out2.txt", "#b"}}},
      {"empty part skipped, numbers go on", "a##b", [](TMorphexObj&) {}, {{"out1.txt", "a"}, {"out2.txt", "b"}}},
      {"minimum counts characters", "\xC3\xA4\xC3\xB6#x#yz",
       [](TMorphexObj& e) { e.FileSplitMinChars = 2; }, {{"out1.txt", "\xC3\xA4\xC3\xB6"}, {"out2.txt", "yz"}}},
      {"no minimum keeps empty parts", "a##b", [](TMorphexObj& e) { e.FileSplitMinChars = 0; },
       {{"out1.txt", "a"}, {"out2.txt", ""}, {"out3.txt", "b"}}},
      {"pattern", "a1b22c", [](TMorphexObj& e) { e.FileSplitText = "[0-9]+"; e.FileSplitRegex = true; },
       {{"out1.txt", "a"}, {"out2.txt", "b"}, {"out3.txt", "c"}}},
      {"pattern kept at begin", "a1b22c",
       [](TMorphexObj& e) {
         e.FileSplitText = "[0-9]+";
         e.FileSplitRegex = e.FileSplitKeepTextBegin = true;
       },
       {{"out1.txt", "a"}, {"out2.txt", "1b"}, {"out3.txt", "22c"}}},
      {"mode 2", "x\r\n#y\r\nz", [](TMorphexObj& e) { e.FileSplitMode = 2; },
       {{"out1.txt", "x\r\n#y"}, {"out2.txt", "z"}}},
      {"mode 2 untrimmed", "x\r\n#y\r\nz\r\n#w",
       [](TMorphexObj& e) {
         e.FileSplitMode = 2;
         e.FileSplitTrimBegin = e.FileSplitTrimEnd = false;
       },
       {{"out1.txt", "x\r\n#y\r\n"}, {"out2.txt", "z\r\n#w"}}},
      {"mode 2 pattern", "a\nb1\nc\nd22\ne",
       [](TMorphexObj& e) {
         e.FileSplitMode = 2;
         e.FileSplitText = "[0-9]";
         e.FileSplitRegex = true;
       },
       {{"out1.txt", "a\nb1"}, {"out2.txt", "c\nd22"}, {"out3.txt", "e"}}},
      {"mode 2 wide pattern counts bytes", "\xF0\x9F\x98\x81\n\xC3\xA4\xC3\xA4\nz\n\xC3\xA4x\nq",
       [](TMorphexObj& e) {
         e.FileSplitMode = 2;
         e.FileSplitText = "\xC3\xA4+";
         e.FileSplitRegex = true;
       },
       {{"out1.txt", "\xF0\x9F\x98\x81\n\xC3\xA4\xC3\xA4"}, {"out2.txt", "z\n\xC3\xA4x"}, {"out3.txt", "q"}}},
      {"trim end only", " a # b ", [](TMorphexObj& e) { e.FileSplitTrimBegin = false; },
       {{"out1.txt", " a"}, {"out2.txt", " b"}}},
      {"trim begin only", " a # b ", [](TMorphexObj& e) { e.FileSplitTrimEnd = false; },
       {{"out1.txt", "a "}, {"out2.txt", "b "}}},
      {"empty split text writes the target itself", "a#b", [](TMorphexObj& e) { e.FileSplitText.clear(); },
       {{"out.txt", "a#b"}}, fpsNotModified},
      {"steps run on each part", "a#b",
       [](TMorphexObj& e) {
         e.ActionTextPrepend = true;
         e.TextPrependText = ">";
       },
       {{"out1.txt", ">a"}, {"out2.txt", ">b"}}},
      {"steps run once on the whole text", "a#b",
       [](TMorphexObj& e) {
         e.ActionTextPrepend = true;
         e.TextPrependText = ">";
         e.FileSplitActionsBefore = true;
         e.FileSplitActionsAfter = false;
       },
       {{"out1.txt", ">a"}, {"out2.txt", "b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const std::string src = d.File("src.txt", c.text);
    TMorphexObj e;
    e.ActionFileSplit = true;
    e.FileSplitText = "#";
    c.setup(e);
    ASSERT_TRUE(e.LoadFile(src));
    const TFileProcessStatus status = e.SaveFile(d / "out.txt");
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(e.WasWritten());
    auto expected = c.parts;
    expected["src.txt"] = c.text;
    EXPECT_EQ(FilesIn(d.Path()), expected);
    // A second save writes the same parts again.
    EXPECT_EQ(e.SaveFile(d / "out.txt"), status);
    EXPECT_EQ(FilesIn(d.Path()), expected);
  }
}

TEST_F(MorphexJoinSplit, SplitWithoutPartsWritesNothing) {
  for (int mode : {1, 3}) {
    SCOPED_TRACE(mode);
    TempDir d;
    const std::string src = d.File("src.txt", mode == 1 ? "# \n #" : "a#b");
    TMorphexObj e;
    e.ActionFileSplit = true;
    e.FileSplitText = "#";
    e.FileSplitMode = mode;
    ASSERT_TRUE(e.LoadFile(src));
    EXPECT_EQ(e.SaveFile(d / "out.txt"), fpsNotModified);
    EXPECT_FALSE(e.WasWritten());
    EXPECT_EQ(EntriesIn(d.Path()), 1u);
  }
}

TEST_F(MorphexJoinSplit, TargetWithoutExtensionGetsTheNumberAtItsEnd) {
  const std::string src = dir.File("src.txt", "a#b");
  TMorphexObj e;
  e.ActionFileSplit = true;
  e.FileSplitText = "#";
  ASSERT_TRUE(e.LoadFile(src));
  EXPECT_EQ(e.SaveFile(dir / "notes"), fpsModified);
  EXPECT_EQ(ReadBytes(dir / "notes1"), "a");
  EXPECT_EQ(ReadBytes(dir / "notes2"), "b");
  EXPECT_FALSE(fs::exists(dir / "notes"));
}

// A part that would replace the source (also through a link) writes nothing.
TEST_F(MorphexJoinSplit, PartNamedLikeTheSourceWritesNothing) {
  const std::string src = dir.File("out2.txt", "a#b#c");
  TMorphexObj e;
  e.ActionFileSplit = true;
  e.FileSplitText = "#";
  ASSERT_TRUE(e.LoadFile(src));
  EXPECT_EQ(e.SaveFile(dir / "out.txt"), fpsSavingFailed);
  EXPECT_FALSE(e.WasWritten());
  EXPECT_EQ(FilesIn(dir.Path()), (std::map<std::string, std::string>{{"out2.txt", "a#b#c"}}));

  const std::string other = dir.File("x.txt", "a#b");
  fs::create_symlink(dir / "x1.txt", dir / "x2.txt");  // the second part would replace the first
  ASSERT_TRUE(e.LoadFile(other));
  EXPECT_EQ(e.SaveFile(dir / "x.txt"), fpsSavingFailed);
  EXPECT_FALSE(fs::exists(dir / "x1.txt"));

  fs::remove(dir / "x2.txt");
  fs::create_symlink(other, dir / "x1.txt");  // a part that is the source through a link
  EXPECT_EQ(e.SaveFile(dir / "x.txt"), fpsSavingFailed);
  EXPECT_EQ(ReadBytes(other), "a#b");
}

namespace {
// Links the walks followed (SafeFileLinkFollowedForTests).
std::vector<std::string> gLinksFollowed;
void NoteLinkFollowed(const std::string& ALink) { gLinksFollowed.push_back(ALink); }
}  // namespace

// The parts of a split into a folder that a run holds below its save folder
// are looked at as their writes reach them: where another user has put their
// link to a folder of their own at that folder's name (one the link rule
// allows), with a file at a part's name in it, nothing behind the link is
// looked at, neither the folder nor a part, no part is written, and the
// split fails with the held folder's words.
TEST_F(MorphexJoinSplit, PartsInAHeldFolderAreNotLookedAtThroughALinkPutAtItsName) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder and a link of another user";
  const std::string group = dir.Folder("G"), sub = group + "/sub", theirs = dir.Folder("G/atk");
  ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
  ASSERT_EQ(::chown(dir.File("G/atk/out1.txt", "theirs").c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
  TMorphexObj e;
  e.ActionFileSplit = true;
  e.FileSplitText = "#";
  e.TargetFolder.Named = group;
  e.TargetFolder.Run = std::make_shared<TRunFolders>();
  ASSERT_TRUE(MakeFoldersForWrite(sub, TFolderCopy{}, nullptr, &e.TargetFolder));
  ASSERT_EQ(::rename(sub.c_str(), (sub + ".moved").c_str()), 0);
  ASSERT_TRUE(MakeForeignLink("atk", sub));
  ASSERT_TRUE(e.LoadFile(dir.File("src.txt", "a#b")));
  gLinksFollowed.clear();
  SafeFileLinkFollowedForTests(&NoteLinkFollowed);
  EXPECT_EQ(e.SaveFile(sub + "/out.txt"), fpsSavingFailed);
  SafeFileLinkFollowedForTests(nullptr);
  for (const std::string& link : gLinksFollowed) EXPECT_FALSE(link.starts_with(group)) << link << " followed";
  EXPECT_EQ(e.LastWriteReport().Refusal, TSafeWriteRefusal::AnotherFolderAtName);
  EXPECT_EQ(e.LastWriteReport().Path, sub);
  EXPECT_EQ(FilesIn(theirs), (std::map<std::string, std::string>{{"out1.txt", "theirs"}}));
  EXPECT_TRUE(fs::is_empty(sub + ".moved"));
}

// Writing stops at the first part that fails; the earlier parts stay and the
// source is not taken as converted.
TEST_F(MorphexJoinSplit, FailedPartStopsTheSplit) {
  const std::string src = dir.File("src.txt", "a#b#c");
  dir.Folder("out2.txt");
  TMorphexObj e;
  e.ActionFileSplit = true;
  e.FileSplitText = "#";
  ASSERT_TRUE(e.LoadFile(src));
  EXPECT_EQ(e.SaveFile(dir / "out.txt"), fpsSavingFailed);
  EXPECT_FALSE(e.WasWritten());
  EXPECT_EQ(FilesIn(dir.Path()), (std::map<std::string, std::string>{{"src.txt", "a#b#c"}, {"out1.txt", "a"}}));
}

// The parts are committed as one group: one flush of their file system for
// all of them, none per part.
TEST_F(MorphexJoinSplit, PartsAreFlushedTogether) {
  const std::string src = dir.File("src.txt", "a#b#c");
  TMorphexObj e;
  e.ActionFileSplit = true;
  e.FileSplitText = "#";
  ASSERT_TRUE(e.LoadFile(src));
  const TSafeFileFlushCounts before = SafeFileFlushCountsForTests();
  EXPECT_EQ(e.SaveFile(dir / "out.txt"), fpsModified);
  const TSafeFileFlushCounts after = SafeFileFlushCountsForTests();
  EXPECT_EQ(after.FileSystemFlushes - before.FileSystemFlushes, 1u);
  EXPECT_EQ(after.FileFlushes, before.FileFlushes);
  EXPECT_EQ(FilesIn(dir.Path()).size(), 4u);
}

// A search stopped while cutting or in a run per part gives 9 with no part
// written.
TEST_F(MorphexJoinSplit, StoppedSearchWritesNoPart) {
  const std::string hard = std::string(30, 'a') + "!";
  const Configure cutting = [](TMorphexObj& e) {
    e.FileSplitText = "(a+)+$";
    e.FileSplitRegex = true;
  };
  const Configure cuttingMode2 = [&cutting](TMorphexObj& e) {
    cutting(e);
    e.FileSplitMode = 2;
  };
  const Configure perPart = [](TMorphexObj& e) {
    e.ActionTextReplace = e.TextReplaceRegEx = true;
    e.TextReplaceSearchFor = "(a+)+$";
    e.TextReplaceReplaceWith = "x";
  };
  for (const Configure* setup : {&cutting, &cuttingMode2, &perPart}) {
    TempDir d;
    const std::string src = d.File("src.txt", "ok#" + hard);
    TMorphexObj e;
    e.ActionFileSplit = true;
    e.FileSplitText = "#";
    (*setup)(e);
    ASSERT_TRUE(e.LoadFile(src));
    EXPECT_EQ(e.SaveFile(d / "out.txt"), fpsProcessingFailed);
    EXPECT_FALSE(e.WasWritten());
    EXPECT_EQ(EntriesIn(d.Path()), 1u);
  }
}

TEST_F(MorphexJoinSplit, SplitIntoPicturesGivesStatus3) {
  const std::string src = dir.File("src.txt", "a\nb#c");
  TMorphexObj e;
  e.ActionFileSplit = e.AllowImageExport = true;
  e.FileSplitText = "#";
  ASSERT_TRUE(e.LoadFile(src));
  EXPECT_EQ(e.SaveFile(dir / "p.png"), fpsProcessed);
  EXPECT_TRUE(e.WasWritten());
  EXPECT_EQ(ReadBytes(dir / "p1.png"), "[a][b]");
  EXPECT_EQ(ReadBytes(dir / "p2.png"), "[c]");
}

// --- Joining ----------------------------------------------------------------

TEST_F(MorphexJoinSplit, JoinAppendsTrimmedTextsWithTheWriteLineBreak) {
  TMorphexObj e;
  e.ActionFilesJoin = true;
  e.LineBreakWrite = lbCRLF;
  ASSERT_TRUE(e.LoadFile(dir.File("a.txt", "A")));
  ASSERT_TRUE(e.LoadFile(dir.File("b.txt", " B ")));
  EXPECT_EQ(e.CurrentText, "A\r\nB");
  EXPECT_EQ(e.SaveFile(dir / "out.txt"), fpsModified);
  EXPECT_EQ(ReadBytes(dir / "out.txt"), "A\r\nB");

  // The between text, untrimmed texts, and a fresh start when the switch
  // goes off and on again.
  e.FileJoinBetweenText = true;
  e.FileJoinBetweenTextVal = "--";
  e.FileJoinTrimBegin = e.FileJoinTrimEnd = false;
  ASSERT_TRUE(e.LoadFile(dir.File("c.txt", " C")));
  EXPECT_EQ(e.CurrentText, "A\r\nB\r\n-- C");
  e.ActionFilesJoin = false;
  ASSERT_TRUE(e.LoadFile(dir / "a.txt"));
  EXPECT_EQ(e.CurrentText, "A");
  e.ActionFilesJoin = true;
  ASSERT_TRUE(e.LoadFile(dir / "b.txt"));
  EXPECT_EQ(e.CurrentText, " B ");
}

// A source read only where it is the user's or root's (a file list or a
// settings file): another user's is not read, by the owner of the file
// opened, neither loaded (nothing to save) nor joined, and the load says
// why. Where the caller does not ask, the same file is read.
TEST_F(MorphexJoinSplit, AnotherUsersSourceIsNeitherLoadedNorJoinedWhereOnlyTheUsersOrRootsIsRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string a = dir.File("a.txt", "A"), theirs = dir.File("theirs.txt", "T");
  ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  TMorphexObj e;
  e.LineBreakWrite = lbLF;
  e.SourceOwnedByUserOrRootOnly = true;
  ASSERT_TRUE(e.LoadFile(a));
  EXPECT_FALSE(e.LastLoadOtherOwner());
  EXPECT_FALSE(e.LoadFile(theirs));
  EXPECT_TRUE(e.LastLoadOtherOwner());
  EXPECT_EQ(e.SaveFile(dir / "out.txt"), fpsLoadingFailed);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
  e.ActionFilesJoin = true;
  ASSERT_TRUE(e.LoadFile(a));
  EXPECT_FALSE(e.LoadFile(theirs));
  EXPECT_TRUE(e.LastLoadOtherOwner());
  EXPECT_EQ(e.CurrentText, "A");
  ASSERT_TRUE(e.LoadFile(dir.File("b.txt", "B")));
  EXPECT_EQ(e.SaveFile(dir / "joined.txt"), fpsModified);
  EXPECT_EQ(ReadBytes(dir / "joined.txt"), "A\nB");
  e.ActionFilesJoin = false;
  e.SourceOwnedByUserOrRootOnly = false;
  EXPECT_TRUE(e.LoadFile(theirs));
  EXPECT_FALSE(e.LastLoadOtherOwner());
}

// Split parts, a joined text and pictures are copies of their sources: a
// new file of them lets no one read it who could not read every source, and
// a file of another user at a part's or the joined text's name is not
// replaced (where the test can make one).
TEST_F(MorphexJoinSplit, NewFilesGetTheBitsOfTheirSources) {
  const auto mode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
  };
  const mode_t old = ::umask(022);
  const std::string a = dir.File("a.txt", "a#b"), b = dir.File("b.txt", "c");
  ::chmod(a.c_str(), 0640);
  ::chmod(b.c_str(), 0604);
  TMorphexObj e;
  e.FileSplitText = "#";
  // a split into parts of ASplit, then a and b joined into AJoined.
  const auto splitThenJoin = [&](const std::string& ASplit, const std::string& AJoined) {
    e.ActionFileSplit = true;
    EXPECT_TRUE(e.LoadFile(a));
    const TFileProcessStatus split = e.SaveFile(dir / ASplit);
    e.ActionFileSplit = false;
    e.ActionFilesJoin = true;
    EXPECT_TRUE(e.LoadFile(a));
    EXPECT_TRUE(e.LoadFile(b));
    const TFileProcessStatus joined = e.SaveFile(dir / AJoined);
    e.ActionFilesJoin = false;
    return std::pair{split, joined};
  };
  EXPECT_EQ(splitThenJoin("part.txt", "joined.txt"), std::pair(fpsModified, fpsModified));
  e.AllowImageExport = true;
  ASSERT_TRUE(e.LoadFile(a));
  EXPECT_EQ(e.SaveFile(dir / "a.png"), fpsProcessed);
  ::umask(old);
  EXPECT_EQ(mode(dir / "part1.txt"), 0640u);
  EXPECT_EQ(mode(dir / "part2.txt"), 0640u);
  EXPECT_EQ(mode(dir / "joined.txt"), 0600u);
  ASSERT_EQ(FakePictures::Sources.size(), 1u);
  EXPECT_EQ(FakePictures::Sources[0].Mode, 0640);
  EXPECT_EQ(FakePictures::Sources[0].Owner, ::geteuid());
  if (::geteuid() != 0) return;
  constexpr uid_t kOther = 65534;  // an unprivileged user
  for (const char* name : {"theirs1.txt", "theirs.txt"}) {
    const std::string planted = dir.File(name, "planted");
    ASSERT_EQ(::chown(planted.c_str(), kOther, kOther), 0);
  }
  e.AllowImageExport = false;
  EXPECT_EQ(splitThenJoin("theirs.txt", "theirs.txt"), std::pair(fpsSavingFailed, fpsSavingFailed));
  EXPECT_EQ(ReadBytes(dir / "theirs1.txt"), "planted");
  EXPECT_EQ(ReadBytes(dir / "theirs.txt"), "planted");
}

// Split parts and pictures carry their source's ACL, so that a user it
// shuts out is shut out of them too; a text joined from a source whose ACL
// shuts a user out and one without an ACL can carry neither's, and lets no
// one but its owner read it.
TEST_F(MorphexJoinSplit, PartsAndPicturesCarryTheirSourcesAcl) {
  const std::string a = dir.File("a.txt", "a#b"), b = dir.File("b.txt", "c");
  ::chmod(a.c_str(), 0644);
  ::chmod(b.c_str(), 0644);
  // Owner rw-, the user 65533 nothing, group and others r--.
  const std::string shutsOut = AclValue({{1, 6}, {2, 0, 65533}, {4, 4}, {16, 4}, {32, 4}});
  if (!SetAttribute(a, kAclAccess, shutsOut)) GTEST_SKIP() << "the test folder's file system keeps no ACL";
  const mode_t old = ::umask(022);
  TMorphexObj e;
  e.FileSplitText = "#";
  e.ActionFileSplit = true;
  ASSERT_TRUE(e.LoadFile(a));
  EXPECT_EQ(e.SaveFile(dir / "part.txt"), fpsModified);
  e.ActionFileSplit = false;
  e.AllowImageExport = true;
  ASSERT_TRUE(e.LoadFile(a));
  EXPECT_EQ(e.SaveFile(dir / "a.png"), fpsProcessed);
  e.AllowImageExport = false;
  e.ActionFilesJoin = true;
  ASSERT_TRUE(e.LoadFile(a));
  ASSERT_TRUE(e.LoadFile(b));
  EXPECT_EQ(e.SaveFile(dir / "joined.txt"), fpsModified);
  ::umask(old);
  for (const char* part : {"part1.txt", "part2.txt"}) {
    SCOPED_TRACE(part);
    EXPECT_EQ(Attribute(dir / part, kAclAccess), shutsOut);
  }
  ASSERT_EQ(FakePictures::Sources.size(), 1u);
  EXPECT_EQ(FakePictures::Sources[0].Acl, shutsOut);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "joined.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(Attribute(dir / "joined.txt", kAclAccess), "<none>");
}

// Steps before joining run on each text; after joining, on the whole text at
// each save, and never twice on the same text.
TEST_F(MorphexJoinSplit, JoinRunsTheStepsBeforeOrAfter) {
  for (bool before : {true, false}) {
    SCOPED_TRACE(before);
    TMorphexObj e;
    e.ActionFilesJoin = true;
    e.ActionTextPrepend = true;
    e.TextPrependText = ">";
    e.FileJoinActionsBefore = before;
    e.FileJoinActionsAfter = !before;
    const std::string out = dir / "out.txt";
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
      ASSERT_TRUE(e.LoadFile(dir.File(name, std::string("t") + name[0] + "\n")));
      EXPECT_EQ(e.SaveFile(out), fpsModified);
    }
    EXPECT_EQ(ReadBytes(out), before ? ">t1\n>t2\n>t3" : ">t1\nt2\nt3");
  }
}

// A file that cannot join leaves the joined text as it was: binary and
// mark-only texts fail their save with 9, a stopped run too, and a folder or
// missing file is not loaded at all.
TEST_F(MorphexJoinSplit, FilesThatCannotJoinLeaveTheJoinedText) {
  TMorphexObj e;
  e.ActionFilesJoin = true;
  const std::string out = dir / "out.txt";
  ASSERT_TRUE(e.LoadFile(dir.File("a.txt", "first")));
  struct Bad {
    const char* name;
    std::string bytes;
  };
  const Bad bad[] = {
      {"binary", Bytes({0x61, 0x00, 0x01, 0x02, 0x1B, 0x0A})},
      {"mark only (UTF-1)", std::string("\xF7\x64\x4C") + "abc"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    ASSERT_TRUE(e.LoadFile(dir.File("bad.txt", b.bytes)));
    EXPECT_EQ(e.SaveFile(out), fpsProcessingFailed);
    EXPECT_FALSE(e.WasWritten());
    EXPECT_EQ(e.CurrentText, "first");
  }
  EXPECT_FALSE(e.LoadFile(dir / "missing.txt"));
  EXPECT_FALSE(e.LoadFile(dir.Folder("folder")));
  EXPECT_EQ(e.CurrentText, "first");

  e.ActionTextReplace = e.TextReplaceRegEx = true;
  e.TextReplaceSearchFor = "(a+)+$";
  ASSERT_TRUE(e.LoadFile(dir.File("hard.txt", std::string(30, 'a') + "!")));
  EXPECT_EQ(e.SaveFile(out), fpsProcessingFailed);
  EXPECT_EQ(e.CurrentText, "first");

  e.ActionTextReplace = false;
  ASSERT_TRUE(e.LoadFile(dir.File("b.txt", "second\n")));
  EXPECT_EQ(e.SaveFile(out), fpsModified);
  EXPECT_EQ(ReadBytes(out), "first\nsecond");
}

// Files in different encodings are joined as UTF-8 with every character;
// files that share encoding and mark keep them.
TEST_F(MorphexJoinSplit, JoinedEncodingsKeepEveryCharacter) {
  TMorphexObj e;
  e.ActionFilesJoin = true;
  e.LineBreakWrite = lbLF;
  ASSERT_TRUE(e.LoadFile(dir.File("ansi.txt", "caf\xE9 \x80")));
  ASSERT_TRUE(e.LoadFile(dir.File("utf8.txt", "\xE2\x82\xAC\xC5\x81\xF0\x9F\x98\x81")));
  EXPECT_EQ(e.SaveFile(dir / "out.txt"), fpsModified);
  EXPECT_EQ(ReadBytes(dir / "out.txt"), "caf\xC3\xA9 \xE2\x82\xAC\n\xE2\x82\xAC\xC5\x81\xF0\x9F\x98\x81");

  TMorphexObj same;
  same.ActionFilesJoin = true;
  same.LineBreakWrite = lbLF;
  const std::string mark = "\xFF\xFE";
  ASSERT_TRUE(same.LoadFile(dir.File("u1.txt", mark + std::string("a\0", 2))));
  ASSERT_TRUE(same.LoadFile(dir.File("u2.txt", mark + std::string("b\0", 2))));
  EXPECT_EQ(same.SaveFile(dir / "u.txt"), fpsModified);
  EXPECT_EQ(ReadBytes(dir / "u.txt"), mark + std::string("a\0\n\0b\0", 6));
}

// A joined text that grows past the size where it gets room for the most it
// may hold still holds every file once, in order, and is written exactly,
// in the files' shared encoding and mark or as UTF-8 when they differ.
TEST_F(MorphexJoinSplit, LargeJoinedTextKeepsEveryFileInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // bytes of each file
    std::string expected;            // bytes of the joined file
  };
  const std::string line = "line of a file that is joined with many others \xC3\xA4\n";
  std::string block;
  while (block.size() < (size_t{1} << 20)) block += line;
  const std::string mark = "\xEF\xBB\xBF";
  std::vector<std::string> utf8, marked, mixed;
  std::string utf8Joined, markedJoined, mixedJoined;
  for (int i = 0; i < 6; ++i) {
    const std::string text = std::to_string(i) + block;
    utf8.push_back(text);
    utf8Joined += text;
    marked.push_back(mark + text);
    markedJoined += text;
    mixed.push_back(i % 2 ? mark + text : text);
    mixedJoined += text;
  }
  const Case cases[] = {
      {"UTF-8 without mark", utf8, utf8Joined},
      {"UTF-8 with mark", marked, mark + markedJoined},
      {"marks differ: UTF-8 without mark", mixed, mixedJoined},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMorphexObj e;
    e.ActionFilesJoin = true;
    e.FileJoinTrimBegin = e.FileJoinTrimEnd = e.FileJoinBetweenLinebreak = false;
    for (size_t i = 0; i < c.files.size(); ++i)
      ASSERT_TRUE(e.LoadFile(dir.File("in" + std::to_string(i) + ".txt", c.files[i])));
    EXPECT_EQ(e.SaveFile(dir / "out.txt"), fpsModified);
    EXPECT_TRUE(ReadBytes(dir / "out.txt") == c.expected);
  }
}

// --- Pictures -----------------------------------------------------------------

TEST_F(MorphexJoinSplit, PictureTargetsGoToTheRegisteredWriter) {
  const std::string src = dir.File("src.txt", "one\ntwo\nthree");
  TMorphexObj e;
  e.AllowImageExport = true;
  ASSERT_TRUE(e.LoadFile(src));
  // Split at the text's own line break.
  EXPECT_EQ(e.SaveFile(dir / "p.PNG"), fpsProcessed);
  EXPECT_TRUE(e.WasWritten());
  EXPECT_EQ(ReadBytes(dir / "p.PNG"), "[one][two][three]");

  // Too large: 9; any other failure or no writer at all: 10; the old file
  // stays.
  FakePictures::Result = fpsProcessingFailed;
  EXPECT_EQ(e.SaveFile(dir / "p.PNG"), fpsProcessingFailed);
  FakePictures::Result = fpsSavingFailed;
  EXPECT_EQ(e.SaveFile(dir / "p.PNG"), fpsSavingFailed);
  SetTextPictureExporter(nullptr);
  EXPECT_EQ(e.SaveFile(dir / "p.PNG"), fpsSavingFailed);
  EXPECT_FALSE(e.WasWritten());
  EXPECT_EQ(ReadBytes(dir / "p.PNG"), "[one][two][three]");

  // Without AllowImageExport, a picture name is a text file.
  e.AllowImageExport = false;
  EXPECT_EQ(e.SaveFile(dir / "q.png"), fpsNotModified);
  EXPECT_EQ(ReadBytes(dir / "q.png"), ReadBytes(src));
}

TEST_F(MorphexJoinSplit, TextWithMoreLinesThanPixelsIsRefusedBeforeDrawing) {
  std::string text;
  for (int i = 0; i <= kMaxPictureSide; ++i) text += "x\n";
  TMorphexObj e;
  e.AllowImageExport = true;
  ASSERT_TRUE(e.LoadFile(dir.File("src.txt", text)));
  EXPECT_EQ(e.SaveFile(dir / "p.png"), fpsProcessingFailed);
  EXPECT_TRUE(FakePictures::Drawn.empty());
  EXPECT_FALSE(fs::exists(dir / "p.png"));
}

}  // namespace
