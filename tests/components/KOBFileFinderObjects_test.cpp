#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "components/files/KOBFileFinderObjects.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/LookSwap.h"
#include "tests/common/TempDir.h"

namespace {

// The real file system with entries in name order (readdir has none), and
// failures injected by path, so the tests hold when run as root.
class TTestFileSystem : public TFinderFileSystem {
 public:
  std::set<std::string> UnreadableFolders;
  std::set<std::string> UnreadableFiles;
  std::set<std::string> GoneBeforeStat;
  std::atomic<int> TextTests{0};
  // Every entry listed with no type, as some file systems list them.
  bool UnknownTypes = false;
  // The looks taken (Stat), as "path follow" with follow 0 or 1.
  std::multiset<std::string> Looks;

  bool ReadFolder(const std::string& AFolder, std::vector<TEntry>& AEntries, std::string& AError,
                  TRefusedLink& ARefusedLink) override {
    if (UnreadableFolders.count(AFolder)) {
      AError = "Permission denied";
      return false;
    }
    if (!TFinderFileSystem::ReadFolder(AFolder, AEntries, AError, ARefusedLink)) return false;
    if (UnknownTypes)
      for (auto& e : AEntries) e.Kind = TKind::Unknown;
    std::sort(AEntries.begin(), AEntries.end(), [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });
    return true;
  }
  bool Stat(const std::string& APath, bool AFollow, TSearchRec& ARec, std::string& AError) override {
    {
      const std::lock_guard<std::mutex> lock(LooksLock_);
      Looks.insert(APath + (AFollow ? " 1" : " 0"));
    }
    if (GoneBeforeStat.count(APath)) {
      AError = "No such file or directory";
      return false;
    }
    return TFinderFileSystem::Stat(APath, AFollow, ARec, AError);
  }
  int IsBinary(const std::string& APath, std::string& AError) override {
    ++TextTests;
    if (UnreadableFiles.count(APath)) {
      AError = "Permission denied";
      return -1;
    }
    return TFinderFileSystem::IsBinary(APath, AError);
  }

 private:
  std::mutex LooksLock_;
};

std::string Counters(int32_t a, int32_t b, int32_t c, int32_t d) {
  return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(d);
}

// A finder over `root` whose events are written into Log, paths relative to
// the root; by default on the test file system (entries in name order).
// StopAt: the first log line that begins with it cancels the search, or
// throws from the handler with ThrowAtStop.
struct TLoggedFinder {
  explicit TLoggedFinder(const std::string& root,
                         std::unique_ptr<TFinderFileSystem> fs = std::make_unique<TTestFileSystem>())
      : Root(root + "/") {
    Fs = dynamic_cast<TTestFileSystem*>(fs.get());
    Finder.SetFileSystem(std::move(fs));
    Finder.Path = root;
    Finder.OnFolder = [this](TFileFinderObj*, const std::string& f, int32_t a, int32_t b, int32_t c, int32_t d) {
      Add("folder " + Rel(f) + " " + Counters(a, b, c, d));
    };
    Finder.OnFileFound = [this](TFileFinderObj*, const std::string& p, int32_t a, int32_t b, int32_t c, int32_t d,
                                bool isFolder) {
      Add(std::string(isFolder ? "found-dir " : "found ") + Rel(p) + " " + Counters(a, b, c, d));
    };
    Finder.OnFileFoundInfo = [this](TFileFinderObj*, const std::string&, int64_t, TDateTime, int32_t, int32_t,
                                    int32_t, int32_t, int32_t, bool) { ++InfoEvents; };
    Finder.OnFileFoundSearchRec = [this](TFileFinderObj*, const std::string&, const TSearchRec& r, int32_t, int32_t,
                                         int32_t, int32_t, int32_t, bool) {
      Names.push_back(r.Name);
      Recs.push_back(r.Name + " " + std::to_string(r.Size) + " " + std::to_string(r.Mode) + " " +
                     std::to_string(r.Owner) + " " + std::to_string(r.ModifyTime.tv_sec) + "." +
                     std::to_string(r.ModifyTime.tv_nsec) + " " + std::to_string(r.HasBirthTime) + " " +
                     std::to_string(r.BirthTime.tv_sec));
    };
    Finder.OnEntryChecked = [this](TFileFinderObj*, const std::string&, const std::string& p, int32_t a, int32_t b,
                                   int32_t c, int32_t d) { Add("checked " + Rel(p) + " " + Counters(a, b, c, d)); };
  }
  void Add(const std::string& line) {
    Log.push_back(line);
    if (StopAt.empty() || line.compare(0, StopAt.size(), StopAt) != 0) return;
    if (ThrowAtStop) throw std::runtime_error("handler failed");
    Finder.Canceled = true;
  }
  std::string Rel(const std::string& p) const {
    return p.compare(0, Root.size(), Root) == 0 ? "~/" + p.substr(Root.size()) : p;
  }
  // Everything a run leaves: events, records, skips, lists and sums.
  std::vector<std::string> Everything() const {
    std::vector<std::string> all = Log;
    all.insert(all.end(), Recs.begin(), Recs.end());
    for (const auto& sp : Finder.SkippedPaths) all.push_back("skipped " + Rel(sp.Path) + ": " + sp.Error);
    for (const auto& f : Finder.FileList) all.push_back("file " + Rel(f));
    for (const auto& f : Finder.FolderList) all.push_back("dir " + Rel(f));
    all.push_back("sums " + std::to_string(Finder.TotalSize) + " " + std::to_string(InfoEvents) + " " +
                  Counters(Low(Finder.FilesAdded), Low(Finder.FilesSeen), Low(Finder.FoldersAdded),
                           Low(Finder.FoldersSeen)) +
                  " " + std::to_string(Finder.SkippedEntries));
    return all;
  }
  static int32_t Low(uint64_t v) { return static_cast<int32_t>(v); }
  std::string Root;
  TFileFinderObj Finder;
  TTestFileSystem* Fs;
  std::vector<std::string> Log;
  std::vector<std::string> Names;
  std::vector<std::string> Recs;
  int InfoEvents = 0;
  std::string StopAt;
  bool ThrowAtStop = false;
};

// root: a.txt b.TXT c.bin .hidden.txt sub/{d.txt .hsub/e.txt} sub2/
class FinderTree : public ::testing::Test {
 protected:
  FinderTree() {
    dir.File("a.txt", "hello");
    dir.File("b.TXT", "hi");
    dir.File("c.bin", std::string("\x00\x01", 2));
    dir.File(".hidden.txt", "x");
    dir.File("sub/d.txt", "four");
    dir.File("sub/.hsub/e.txt", "e");
    dir.Folder("sub2");
  }
  std::string Root() const { return dir.Path().string(); }
  TempDir dir;
};

TEST_F(FinderTree, CountersAndEventOrderFollowTheDepthFirstWalk) {
  TLoggedFinder t(Root());
  t.Finder.AddFolders = true;
  ASSERT_TRUE(t.Finder.Execute());
  const std::vector<std::string> expected = {
      "folder ~/ 0,0,0,0",
      "found ~/a.txt 1,1,0,0",        "checked ~/a.txt 1,1,0,0",
      "found ~/b.TXT 2,2,0,0",        "checked ~/b.TXT 2,2,0,0",
      "found ~/c.bin 3,3,0,0",        "checked ~/c.bin 3,3,0,0",
      "found-dir ~/sub 3,3,1,1",      "folder ~/sub/ 3,3,1,1",
      "found ~/sub/d.txt 4,4,1,1",    "checked ~/sub/d.txt 4,4,1,1",
      "checked ~/sub 4,4,1,1",
      "found-dir ~/sub2 4,4,2,2",     "folder ~/sub2/ 4,4,2,2",
      "checked ~/sub2 4,4,2,2",
  };
  EXPECT_EQ(t.Log, expected);
  EXPECT_EQ(t.InfoEvents, 6);
  EXPECT_EQ(t.Names, (std::vector<std::string>{"a.txt", "b.TXT", "c.bin", "sub", "d.txt", "sub2"}));
  EXPECT_EQ(t.Finder.TotalSize, 5 + 2 + 2 + 4);
  EXPECT_EQ(t.Finder.FileList.size(), 4u);
  EXPECT_EQ(t.Finder.FolderList, (TStrArray{Root() + "/sub", Root() + "/sub2"}));
  ASSERT_EQ(t.Finder.FileRecords.size(), 4u);
  EXPECT_EQ(t.Finder.FileRecords[3].Folder, Root() + "/sub/");
  EXPECT_EQ(t.Finder.FileRecords[3].Name, "d");
  EXPECT_EQ(t.Finder.FileRecords[3].Size, 4);
  EXPECT_GT(t.Finder.FileRecords[3].Date, 0);
  EXPECT_EQ(t.Finder.SkippedEntries, 0);
}

TEST_F(FinderTree, HiddenEntriesAreSeenOnlyWhenAsked) {
  TLoggedFinder t(Root());
  t.Finder.AddHiddenFiles = true;
  ASSERT_TRUE(t.Finder.Execute());
  EXPECT_EQ(t.Finder.FilesSeen, 6u);  // .hidden.txt and .hsub/e.txt too
  EXPECT_EQ(t.Finder.FoldersSeen, 3u);

  TempDir onlyHidden;
  onlyHidden.File(".a", "x");
  onlyHidden.File(".b/c.txt", "x");
  TLoggedFinder h(onlyHidden.Path().string());
  ASSERT_TRUE(h.Finder.Execute());
  EXPECT_EQ(h.Log, (std::vector<std::string>{"folder ~/ 0,0,0,0"}));
}

TEST_F(FinderTree, OptionCombinations) {
  struct Case {
    bool addFiles, addFolders, subDirs;
    uint64_t filesAdded, filesSeen, foldersAdded, foldersSeen;
  } cases[] = {
      {true, false, true, 4, 4, 0, 2},
      {false, true, true, 0, 4, 2, 2},
      {true, true, false, 3, 3, 2, 2},
      {false, false, false, 0, 3, 0, 2},
  };
  for (const auto& c : cases) {
    TLoggedFinder t(Root());
    t.Finder.AddFiles = c.addFiles;
    t.Finder.AddFolders = c.addFolders;
    t.Finder.SearchSubDirs = c.subDirs;
    ASSERT_TRUE(t.Finder.Execute());
    const std::string trace = std::to_string(c.addFiles) + std::to_string(c.addFolders) + std::to_string(c.subDirs);
    EXPECT_EQ(t.Finder.FilesAdded, c.filesAdded) << trace;
    EXPECT_EQ(t.Finder.FilesSeen, c.filesSeen) << trace;
    EXPECT_EQ(t.Finder.FoldersAdded, c.foldersAdded) << trace;
    EXPECT_EQ(t.Finder.FoldersSeen, c.foldersSeen) << trace;
    EXPECT_EQ(t.Finder.FileList.size(), c.filesAdded) << trace;
  }
}

TEST_F(FinderTree, FiltersDecideWhichFilesAreAccepted) {
  TLoggedFinder t(Root());
  t.Finder.ExtensionFilter.SetCurrentExtensions("txt");
  ASSERT_TRUE(t.Finder.Execute());
  EXPECT_EQ(t.Finder.FilesAdded, 3u);  // a.txt, b.TXT, sub/d.txt
  EXPECT_EQ(t.Finder.FilesSeen, 4u);

  TLoggedFinder u(Root());
  u.Finder.ExtensionFilter.SetCurrentExtensions("txt");
  u.Finder.UpperCaseExtensions = false;
  u.Finder.NameFilter.SetFilter("[ad]", true, true);
  ASSERT_TRUE(u.Finder.Execute());
  EXPECT_EQ(u.Finder.FilesAdded, 0u);  // "txt" is not "TXT" without upper-casing
  u.Finder.ExtensionFilter.SetCurrentExtensions("");
  ASSERT_TRUE(u.Finder.Execute());
  EXPECT_EQ(u.Finder.FileList, (TStrArray{Root() + "/a.txt", Root() + "/sub/d.txt"}));
}

TEST_F(FinderTree, RunsAccumulateAndCollectingCanBeSwitchedOff) {
  TempDir other;
  other.File("x.txt", "123");
  TLoggedFinder t(Root());
  t.Finder.SearchSubDirs = false;
  ASSERT_TRUE(t.Finder.Execute());
  t.Finder.Path = other.Path().string();
  ASSERT_TRUE(t.Finder.Execute());
  EXPECT_EQ(t.Finder.FilesAdded, 1u);  // counters of the second run only
  EXPECT_EQ(t.Finder.FileList.size(), 4u);
  EXPECT_EQ(t.Finder.FileRecords.size(), 4u);
  EXPECT_EQ(t.Finder.TotalSize, 5 + 2 + 2 + 3);

  TLoggedFinder n(Root());
  n.Finder.CollectPaths = false;
  n.Finder.CollectRecords = true;
  n.Finder.AddFolders = true;
  ASSERT_TRUE(n.Finder.Execute());
  EXPECT_EQ(n.Finder.FilesAdded, 4u);
  EXPECT_TRUE(n.Finder.FileList.empty());
  EXPECT_TRUE(n.Finder.FileRecords.empty());
  EXPECT_TRUE(n.Finder.FolderList.empty());
  EXPECT_TRUE(n.Finder.FolderRecords.empty());

  TLoggedFinder m(Root() + "/missing");
  EXPECT_FALSE(m.Finder.Execute());
  EXPECT_TRUE(m.Log.empty());
}

TEST(FinderLinks, LinksAndSpecialFilesAreHandledWithoutLoops) {
  TempDir dir;
  dir.File("f.txt", "abc");
  dir.Folder("inner");
  namespace fs = std::filesystem;
  fs::create_directory_symlink(dir.Path(), dir.Path() / "inner" / "up");  // loop
  fs::create_symlink(dir.Path() / "f.txt", dir.Path() / "inner" / "flink.txt");
  fs::create_symlink(dir.Path() / "nowhere", dir.Path() / "inner" / "dangling");
  ASSERT_EQ(::mkfifo((dir / "inner/pipe").c_str(), 0600), 0);

  TLoggedFinder t(dir.Path().string());
  t.Finder.AddFolders = true;
  ASSERT_TRUE(t.Finder.Execute());
  // inner and the link "up" are folders; "up" is never entered.
  EXPECT_EQ(t.Finder.FoldersSeen, 2u);
  EXPECT_EQ(t.Finder.FolderList, (TStrArray{dir / "inner", dir / "inner/up"}));
  EXPECT_EQ(t.Finder.FileList, (TStrArray{dir / "f.txt", dir / "inner/flink.txt"}));
  EXPECT_EQ(t.Finder.FilesSeen, 2u);  // FIFO and dangling link passed over
  EXPECT_EQ(t.Finder.TotalSize, 6);
  EXPECT_EQ(t.Finder.SkippedEntries, 0);
}

TEST_F(FinderTree, UnreadableEntriesAreSkippedCountedAndListed) {
  TLoggedFinder t(Root());
  t.Fs->UnreadableFolders.insert(Root() + "/sub/");
  t.Fs->UnreadableFiles.insert(Root() + "/a.txt");
  t.Finder.AddOnlyTextFiles = true;
  ASSERT_TRUE(t.Finder.Execute());
  EXPECT_EQ(t.Finder.FileList, (TStrArray{Root() + "/b.TXT"}));  // c.bin is binary
  EXPECT_EQ(t.Finder.SkippedEntries, 2);
  ASSERT_EQ(t.Finder.SkippedPaths.size(), 2u);
  EXPECT_EQ(t.Finder.SkippedPaths[0].Path, Root() + "/a.txt");
  EXPECT_EQ(t.Finder.SkippedPaths[0].Error, "Permission denied");
  EXPECT_EQ(t.Finder.SkippedPaths[1].Path, Root() + "/sub/");
  // The unreadable folder still had its OnFolder event.
  EXPECT_NE(std::find(t.Log.begin(), t.Log.end(), "folder ~/sub/ 1,3,0,1"), t.Log.end());

  // Without the text test nothing reads the file: it is accepted.
  t.Finder.AddOnlyTextFiles = false;
  t.Fs->TextTests = 0;
  ASSERT_TRUE(t.Finder.Execute());
  EXPECT_EQ(t.Fs->TextTests.load(), 0);
  EXPECT_EQ(t.Finder.FilesAdded, 3u);
  EXPECT_EQ(t.Finder.SkippedEntries, 1);  // the per-run count starts anew

  // An entry gone before it is stat-ed.
  t.Fs->UnreadableFolders.clear();
  t.Fs->GoneBeforeStat.insert(Root() + "/b.TXT");
  ASSERT_TRUE(t.Finder.Execute());
  EXPECT_EQ(t.Finder.FilesAdded, 3u);
  EXPECT_EQ(t.Finder.SkippedEntries, 1);
  EXPECT_EQ(t.Finder.SkippedPaths[0].Path, Root() + "/b.TXT");
}

TEST(FinderTextTest, OnlyTheFirst64KiBAreRead) {
  TempDir dir;
  dir.File("late.txt", std::string(kFinderTextTestBytes, 'a') + std::string("\x00\x01\x02", 3));
  dir.File("early.txt", std::string("a\x01", 2) + std::string(kFinderTextTestBytes, 'a'));
  TLoggedFinder t(dir.Path().string());
  t.Finder.AddOnlyTextFiles = true;
  ASSERT_TRUE(t.Finder.Execute());
  EXPECT_EQ(t.Finder.FileList, (TStrArray{dir / "late.txt"}));
}

TEST_F(FinderTree, CancelFromAHandlerStopsAtTheNextEntry) {
  TLoggedFinder t(Root());
  t.Finder.SortByName = true;
  auto base = t.Finder.OnFileFound;
  t.Finder.OnFileFound = [&](TFileFinderObj* s, const std::string& p, int32_t a, int32_t b, int32_t c, int32_t d,
                             bool f) {
    base(s, p, a, b, c, d, f);
    if (a == 2) s->Canceled = true;
  };
  ASSERT_TRUE(t.Finder.Execute());
  EXPECT_EQ(t.Finder.FilesSeen, 2u);
  EXPECT_EQ(t.Finder.FileList.size(), 2u);
  EXPECT_EQ(t.Log.back(), "checked ~/b.TXT 2,2,0,0");

  TLoggedFinder f(Root());
  f.Finder.OnFolder = [](TFileFinderObj* s, const std::string&, int32_t, int32_t, int32_t, int32_t) {
    s->Canceled = true;
  };
  ASSERT_TRUE(f.Finder.Execute());
  EXPECT_EQ(f.Finder.FilesSeen, 0u);
  // A new run clears the flag.
  f.Finder.OnFolder = nullptr;
  ASSERT_TRUE(f.Finder.Execute());
  EXPECT_EQ(f.Finder.FilesSeen, 4u);
}

TEST(FinderSort, KeysFolderFirstAndDirection) {
  TFileFinderObj f;
  f.AddFileRecord("/z/b.txt", 300, 10);
  f.AddFileRecord("/A/C.txt", 100, 30);
  f.AddFileRecord("/z/a.txt", 200, 20);
  f.AddFileRecord("/a/B.txt", 400, 5);
  struct Case {
    bool byName, byDate, bySize, byFolder, ascending;
    TStrArray expected;
  } cases[] = {
      {true, false, false, true, true, {"/a/B.txt", "/A/C.txt", "/z/a.txt", "/z/b.txt"}},
      {true, false, false, true, false, {"/z/b.txt", "/z/a.txt", "/A/C.txt", "/a/B.txt"}},
      {true, false, false, false, true, {"/z/a.txt", "/z/b.txt", "/a/B.txt", "/A/C.txt"}},
      {false, true, false, false, true, {"/A/C.txt", "/z/a.txt", "/z/b.txt", "/a/B.txt"}},
      {false, false, true, false, false, {"/A/C.txt", "/z/a.txt", "/z/b.txt", "/a/B.txt"}},
      {true, true, true, false, true, {"/z/a.txt", "/z/b.txt", "/a/B.txt", "/A/C.txt"}},
  };
  for (const auto& c : cases) {
    f.SortByName = c.byName;
    f.SortByDate = c.byDate;
    f.SortBySize = c.bySize;
    f.SortByFolder = c.byFolder;
    f.SortAscending = c.ascending;
    f.SortResults();
    EXPECT_EQ(f.FileList, c.expected) << c.byName << c.byDate << c.bySize << c.byFolder << c.ascending;
  }
  // No key: nothing happens.
  f.SortByName = f.SortByDate = f.SortBySize = false;
  f.FileList.clear();
  f.SortResults();
  EXPECT_TRUE(f.FileList.empty());
}

TEST(FinderFilesOfFolder, PrefixAndExactExtension) {
  TFileFinderObj f;
  f.FileList = {"/d/a.txt", "/d/a.TXT", "/d/sub/b.txt", "/e/c.txt", "/d/x.ttxt"};
  TStrArray files{"stale"};
  f.GetFilesOfFolder("/d/", "txt", files);
  EXPECT_EQ(files, (TStrArray{"/d/a.txt", "/d/sub/b.txt"}));
  f.GetFilesOfFolder("", "txt", files);
  EXPECT_TRUE(files.empty());
}

TEST(FinderRecords, AddersSplitThePathAndConvertTheTime) {
  TFileFinderObj f;
  EXPECT_EQ(f.AddFolderRecord("/x/y/arch.tar.gz", 0, 7), 0);
  EXPECT_EQ(f.AddFileRecord("/x/.bashrc", 86400 * 365, 1), 0);
  EXPECT_EQ(f.FolderRecords[0].Folder, "/x/y/");
  EXPECT_EQ(f.FolderRecords[0].Name, "arch.tar");
  EXPECT_EQ(f.FileRecords[0].Name, ".bashrc");
  int32_t y, m, d;
  ASSERT_TRUE(DecodeDate(f.FileRecords[0].Date, y, m, d));
  EXPECT_TRUE(y == 1970 || y == 1971);
}

// ---------------------------------------------------------------------------
// Files looked at on worker threads
// ---------------------------------------------------------------------------

// Enough files in a folder for the workers to look at them ahead; in one
// folder more than the look-ahead holds (so that its slots are used again)
// and enough for the workers without the text test.
constexpr int kManyFiles = kFinderLookMinFiles + 8;
constexpr int kMoreThanAhead = std::max(2 * kFinderLookAhead, kFinderLookMinFilesStatOnly) + 5;

std::string Numbered(const std::string& prefix, int i, const std::string& ext) {
  return prefix + (i < 10 ? "0" : "") + std::to_string(i) + ext;
}

// root: text, binary, empty and hidden files, a UTF-16 file with a mark,
// links to a file, a folder and nowhere, a FIFO; sub/ with many files and
// sub/deep/, a hidden folder with files, an empty folder.
void MakeMixedTree(const TempDir& dir) {
  for (int i = 0; i < kManyFiles; ++i) dir.File(Numbered("t", i, ".txt"), "line " + std::to_string(i) + "\n");
  for (int i = 0; i < 6; ++i) dir.File(Numbered("b", i, ".bin"), std::string("ab\x00\x01", 4));
  dir.File("empty.txt", "");
  dir.File("u16.txt", std::string("\xFF\xFE" "a\0b\0", 6));
  for (int i = 0; i < 4; ++i) dir.File(Numbered(".h", i, ".txt"), "hidden");
  for (int i = 0; i < kMoreThanAhead; ++i) dir.File("sub/" + Numbered("s", i, ".txt"), std::string(size_t(i), 'x'));
  dir.File("sub/binary.dat", std::string("\x00\x00\x00\x01", 4));
  for (int i = 0; i < kManyFiles; ++i) dir.File("sub/deep/" + Numbered("d", i, ".TXT"), "deep");
  for (int i = 0; i < kManyFiles; ++i) dir.File("sub/.hid/" + Numbered("x", i, ".txt"), "x");
  dir.Folder("emptyfolder");
  namespace fs = std::filesystem;
  fs::create_symlink(dir.Path() / "t00.txt", dir.Path() / "flink.txt");
  fs::create_directory_symlink(dir.Path() / "sub", dir.Path() / "dirlink");
  fs::create_symlink(dir.Path() / "nowhere", dir.Path() / "dangling.txt");
  ::mkfifo((dir / "fifo.txt").c_str(), 0600);
}

struct TFinderOptions {
  const char* what;
  bool textOnly, hidden, subDirs, addFolders;
  const char* extensions;
  const char* name;
  void Apply(TFileFinderObj& f) const {
    f.AddOnlyTextFiles = textOnly;
    f.AddHiddenFiles = hidden;
    f.SearchSubDirs = subDirs;
    f.AddFolders = addFolders;
    f.ExtensionFilter.SetCurrentExtensions(extensions);
    f.NameFilter.SetFilter(name, false, false);
  }
};

const TFinderOptions kOptionSets[] = {
    {"text files, as a batch run searches", true, false, true, false, "", ""},
    {"hidden entries and folders too", true, true, true, true, "", ""},
    {"no text test", false, false, true, false, "", ""},
    {"one level, extension filter", true, false, false, true, "txt", ""},
    {"name filter", true, true, true, false, "", "1"},
};

// On the real file system (whose folders list their entries in the same
// order each time), a search with workers gives everything a search on the
// calling thread alone gives: events, counters, records, skips and lists.
TEST(FinderLookAhead, WorkersGiveWhatTheCallingThreadAloneGives) {
  TempDir dir;
  MakeMixedTree(dir);
  for (const auto& o : kOptionSets) {
    SCOPED_TRACE(o.what);
    TLoggedFinder alone(dir.Path().string(), nullptr);
    o.Apply(alone.Finder);
    alone.Finder.LookThreads = 0;
    ASSERT_TRUE(alone.Finder.Execute());
    TLoggedFinder shared(dir.Path().string(), nullptr);
    o.Apply(shared.Finder);
    ASSERT_TRUE(shared.Finder.Execute());
    EXPECT_EQ(shared.Everything(), alone.Everything());
    EXPECT_GT(shared.Finder.FilesAdded, static_cast<uint64_t>(kManyFiles));
  }
  // The text test left the binaries out and took the marked UTF-16 file.
  TLoggedFinder t(dir.Path().string(), nullptr);
  kOptionSets[0].Apply(t.Finder);
  ASSERT_TRUE(t.Finder.Execute());
  const auto& files = t.Finder.FileList;
  EXPECT_EQ(std::count(files.begin(), files.end(), dir / "u16.txt"), 1);
  EXPECT_EQ(std::count(files.begin(), files.end(), dir / "b00.bin"), 0);
  EXPECT_EQ(std::count(files.begin(), files.end(), dir / "sub/binary.dat"), 0);
  EXPECT_EQ(std::count(files.begin(), files.end(), dir / "flink.txt"), 1);
}

// The test file system shared by the workers (its failures fixed before the
// run). The calling thread's first look waits until a worker has looked, so
// both kinds of thread take part in every run that has workers.
class TSharedTestFileSystem : public TTestFileSystem {
 public:
  std::thread::id Caller = std::this_thread::get_id();
  bool WaitForAWorker = false;
  std::atomic<int> WorkerLooks{0};

  bool LooksOnThreads() const override { return true; }
  bool Stat(const std::string& APath, bool AFollow, TSearchRec& ARec, std::string& AError) override {
    Look(false);
    return TTestFileSystem::Stat(APath, AFollow, ARec, AError);
  }
  int IsBinary(const std::string& APath, std::string& AError) override {
    Look(true);
    return TTestFileSystem::IsBinary(APath, AError);
  }

 private:
  void Look(bool AMayWait) {
    std::unique_lock<std::mutex> lock(M_);
    if (std::this_thread::get_id() != Caller) {
      ++WorkerLooks;
      Looked_.notify_all();
    } else if (WaitForAWorker && AMayWait) {
      WaitForAWorker = false;
      // Bounded only so that a broken pool fails the test instead of hanging it.
      Looked_.wait_for(lock, std::chrono::seconds(20), [this] { return WorkerLooks > 0; });
    }
  }
  std::mutex M_;
  std::condition_variable Looked_;
};

// Files the text test cannot read, a folder that cannot be read and files
// gone before their stat are skipped and listed in the same order, with the
// same events around them, whether workers looked or not (with the text test
// and without it, where the workers only stat).
TEST(FinderLookAhead, SkipsComeInTheOrderOfTheCallingThreadAlone) {
  TempDir dir;
  MakeMixedTree(dir);
  const std::string root = dir.Path().string();
  auto run = [&](int threads, bool textOnly) {
    auto fs = std::make_unique<TSharedTestFileSystem>();
    fs->UnreadableFiles = {root + "/t03.txt", root + "/t17.txt", root + "/sub/s05.txt", root + "/sub/s130.txt",
                           root + "/b02.bin"};
    fs->UnreadableFolders = {root + "/sub/deep/"};
    fs->GoneBeforeStat = {root + "/t09.txt", root + "/sub/s20.txt", root + "/sub/s201.txt"};
    fs->WaitForAWorker = threads > 0 && textOnly;
    TSharedTestFileSystem* raw = fs.get();
    auto t = std::make_unique<TLoggedFinder>(root, std::move(fs));
    t->Finder.AddOnlyTextFiles = textOnly;
    t->Finder.AddFolders = true;
    t->Finder.LookThreads = threads;
    EXPECT_TRUE(t->Finder.Execute());
    if (threads == 0) {
      EXPECT_EQ(raw->WorkerLooks.load(), 0);
    } else if (textOnly) {
      EXPECT_GT(raw->WorkerLooks.load(), 0);
    }
    return t->Everything();
  };
  for (const bool textOnly : {true, false}) {
    SCOPED_TRACE(textOnly ? "text test" : "no text test");
    const std::vector<std::string> alone = run(0, textOnly);
    EXPECT_EQ(run(kFinderLookThreads, textOnly), alone);
    EXPECT_EQ(run(1, textOnly), alone);
    std::vector<std::string> skipped = {"skipped ~/b02.bin: Permission denied",
                                        "skipped ~/sub/deep/: Permission denied",
                                        "skipped ~/sub/s05.txt: Permission denied",
                                        "skipped ~/sub/s130.txt: Permission denied",
                                        "skipped ~/sub/s20.txt: No such file or directory",
                                        "skipped ~/sub/s201.txt: No such file or directory",
                                        "skipped ~/t03.txt: Permission denied",
                                        "skipped ~/t09.txt: No such file or directory",
                                        "skipped ~/t17.txt: Permission denied"};
    if (!textOnly)
      std::erase_if(skipped, [](const std::string& line) { return line.ends_with(".txt: Permission denied") ||
                                                                  line.ends_with(".bin: Permission denied"); });
    std::vector<std::string> got;
    for (const auto& line : alone)
      if (line.starts_with("skipped ")) got.push_back(line);
    EXPECT_EQ(got, skipped);
  }
}

// Cancel, or a handler that throws, in the middle of a folder whose files the
// workers look at ahead (and of one nested in it) ends the search there, as on
// the calling thread alone; the next run finds everything.
TEST(FinderLookAhead, StoppingInTheMiddleEndsTheSearchThere) {
  TempDir dir;
  MakeMixedTree(dir);
  struct Case {
    const char* what;
    const char* stopAt;
    bool throws;
  } cases[] = {
      {"cancel after the seventh file of the top folder", "checked ~/t06.txt", false},
      {"cancel when a nested folder is entered", "folder ~/sub/deep/", false},
      {"cancel after a file of the nested folder", "checked ~/sub/deep/d03.TXT", false},
      {"cancel past the first round of the look-ahead", "checked ~/sub/s100.txt", false},
      {"a handler throws at a file", "found ~/t11.txt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> results[2];
    for (int threads : {0, kFinderLookThreads}) {
      auto fs = std::make_unique<TSharedTestFileSystem>();
      fs->WaitForAWorker = threads > 0;
      TLoggedFinder t(dir.Path().string(), std::move(fs));
      t.Finder.AddOnlyTextFiles = true;
      t.Finder.LookThreads = threads;
      t.StopAt = c.stopAt;
      t.ThrowAtStop = c.throws;
      ASSERT_TRUE(t.Finder.Execute());
      ASSERT_FALSE(t.Log.empty());
      EXPECT_EQ(t.Log.back().compare(0, std::string(c.stopAt).size(), c.stopAt), 0);
      if (c.throws) {
        ASSERT_FALSE(t.Finder.SkippedPaths.empty());
        EXPECT_EQ(t.Finder.SkippedPaths.back().Error, "handler failed");
      }
      results[threads > 0] = t.Everything();
      // Not stopped, the same finder finds everything.
      t.StopAt.clear();
      const uint64_t before = t.Finder.FileList.size();
      ASSERT_TRUE(t.Finder.Execute());
      EXPECT_EQ(t.Finder.FileList.size() - before, t.Finder.FilesAdded);
      EXPECT_EQ(t.Finder.FilesAdded, static_cast<uint64_t>(2 * kManyFiles + kMoreThanAhead + 3));
    }
    EXPECT_EQ(results[1], results[0]);
  }
}

// The text test opens a file inside its folder; one that is gone, or is a link
// now, by the time it is looked at is told as the plain calls tell it.
TEST(FinderTextTest, AFileChangedAfterItsFolderWasReadIsJudgedByItsPath) {
  TempDir outside;
  const std::string target = outside.File("target.txt", "t");
  for (const bool toLink : {false, true}) {
    SCOPED_TRACE(toLink ? "replaced by a link" : "removed");
    TempDir dir;
    dir.File("one.txt", "1");
    dir.File("two.txt", "2");
    TLoggedFinder t(dir.Path().string(), nullptr);
    t.Finder.AddOnlyTextFiles = true;
    t.Finder.LookThreads = 0;
    std::string other;
    t.Finder.OnEntryChecked = [&](TFileFinderObj*, const std::string&, const std::string& p, int32_t, int32_t,
                                  int32_t, int32_t) {
      if (!other.empty()) return;
      other = p == dir / "one.txt" ? dir / "two.txt" : dir / "one.txt";
      std::filesystem::remove(other);
      if (toLink) std::filesystem::create_symlink(target, other);
    };
    ASSERT_TRUE(t.Finder.Execute());
    ASSERT_FALSE(other.empty());
    EXPECT_EQ(std::count(t.Finder.FileList.begin(), t.Finder.FileList.end(), other), toLink ? 1 : 0);
    EXPECT_EQ(t.Finder.FilesAdded, toLink ? 2u : 1u);
    if (toLink) {
      EXPECT_TRUE(t.Finder.SkippedPaths.empty());
    } else {
      ASSERT_EQ(t.Finder.SkippedPaths.size(), 1u);
      EXPECT_EQ(t.Finder.SkippedPaths[0].Path, other);
      EXPECT_EQ(t.Finder.SkippedPaths[0].Error, "No such file or directory");
    }
  }
}

// ---------------------------------------------------------------------------
// Links the link rule refuses
// ---------------------------------------------------------------------------

// A folder named for a search through another user's link to root's folder
// is not searched: no event, nothing listed, no file opened or read (their
// access times stay), the link named; on the calling thread alone and with
// the workers that look at files ahead, below the link too. Root's own link
// to the same folder is searched.
TEST(FinderLinks, AFolderBehindAnotherUsersLinkIsNotSearched) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user";
  const struct {
    const char* what;
    const char* named;
    int files;
    int threads;
    bool textOnly;
  } cases[] = {
      {"the link named, text test on the calling thread", "share/L", 3, 0, true},
      {"the link named, text test on the look-ahead workers", "share/L", kManyFiles, kFinderLookThreads, true},
      {"a folder behind the link named, look-ahead workers", "share/L/sub", kManyFiles, kFinderLookThreads, true},
      {"no text test", "share/L", kMoreThanAhead, kFinderLookThreads, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TForeignLinkTree tree(c.files);
    ASSERT_TRUE(tree.Given);
    const auto before = AgeAccessTimes(tree.dir / "target");
    TWatchedOpens opens({tree.dir / "share/L/", tree.dir / "target/"});
    TLoggedFinder t(tree.dir / c.named, nullptr);
    t.Finder.AddOnlyTextFiles = c.textOnly;
    t.Finder.AddFolders = true;
    t.Finder.LookThreads = c.threads;
    EXPECT_FALSE(t.Finder.Execute());
    EXPECT_EQ(t.Finder.RefusedLink.Path, tree.dir / "share/L");
    EXPECT_EQ(opens.Count(), 0);
    EXPECT_EQ(ReadSince(before), std::vector<std::string>{});
    EXPECT_TRUE(t.Log.empty());
    EXPECT_EQ(t.Everything(), (std::vector<std::string>{"sums 0 0 0,0,0,0 0"}));
  }
  TForeignLinkTree tree(kManyFiles);
  std::filesystem::create_directory_symlink(tree.dir / "target", tree.dir / "mine");
  TLoggedFinder own(tree.dir / "mine", nullptr);
  own.Finder.AddOnlyTextFiles = true;
  EXPECT_TRUE(own.Finder.Execute());
  EXPECT_EQ(own.Finder.RefusedLink.Path, "");
  EXPECT_EQ(own.Finder.FilesAdded, static_cast<uint64_t>(kManyFiles + kManyFiles / 2));
}

// The text test alone, given a path through another user's link, opens
// nothing behind it: the file counts as text (its conversion names the
// link), even a binary one.
TEST(FinderTextTest, AFileBehindAnotherUsersLinkCountsAsTextUnread) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user";
  TForeignLinkTree tree(2);
  ASSERT_TRUE(tree.Given);
  const std::string binary = tree.dir / "share/L/f00.txt";
  TWatchedOpens opens({tree.dir / "share/L/", tree.dir / "target/"});
  TFinderFileSystem fs;
  bool statOk = false;
  TSearchRec rec;
  std::string error;
  EXPECT_EQ(fs.TextTestAndStat(binary, statOk, rec, error), 0);
  EXPECT_EQ(fs.IsBinary(binary, error), 0);
  EXPECT_EQ(opens.Count(), 0);
}

// ---------------------------------------------------------------------------
// What is there at the look, not at the listing
// ---------------------------------------------------------------------------

// What a search left of the paths below ARoot that begin with APrefix, in
// order: "file P" for each file listed, "dir P" for each folder, "refused P
// by L" for each file behind another user's link L (ARefused), "skipped P:
// REASON" for each skip; "~/" stands for the root's path and "/" wherever
// they occur.
std::vector<std::string> Outcome(const TFileFinderObj& AFinder,
                                 const std::vector<std::pair<std::string, std::string>>& ARefused,
                                 const std::string& ARoot, const std::string& APrefix) {
  std::vector<std::string> out;
  const auto add = [&](const std::string& path, std::string line) {
    if (!path.starts_with(ARoot + "/" + APrefix)) return;
    for (size_t at; (at = line.find(ARoot + "/")) != std::string::npos;) line.replace(at, ARoot.size(), "~");
    out.push_back(line);
  };
  for (const auto& f : AFinder.FileList) add(f, "file " + f);
  for (const auto& f : AFinder.FolderList) add(f, "dir " + f);
  for (const auto& [path, link] : ARefused) add(path, "refused " + path + " by " + link);
  for (const auto& sp : AFinder.SkippedPaths) add(sp.Path, "skipped " + sp.Path + ": " + sp.Error);
  std::sort(out.begin(), out.end());
  return out;
}

// A subfolder changed after its entry was read, right before the search
// reads it (or, adding folders, right before it is looked at), is not
// entered, and is not dropped unsaid: another user's link there now (or on
// its way) is a file behind that link, as such a link found in a folder is
// (its conversion names the link), and, left out by the name filter, is
// skipped naming the link; the user's own link (a link to a folder is never
// entered), a file or nothing there is skipped with the open's reason.
// Nothing behind the link is listed or opened. On the calling thread alone
// and with the workers that look ahead.
TEST(FinderLinks, AFolderChangedBeforeTheSearchEntersItIsSaid) {
  enum TChange { OwnLink, ForeignLink, AFile, Gone };
  const std::string loop = "Too many levels of symbolic links";
  const struct {
    const char* what;
    TChange change;
    const char* at;  // the look it comes before, below the root
    bool addFolders;
    const char* name;
    std::vector<std::string> outcome;
  } cases[] = {
      {"the user's own link", OwnLink, "sub/", false, "", {"skipped ~/sub/: " + loop}},
      {"another user's link", ForeignLink, "sub/", false, "", {"file ~/sub", "refused ~/sub by ~/sub"}},
      {"another user's link, its name left out", ForeignLink, "sub/", false, "a",
       {"skipped ~/sub: " + RefusedLinkReason({"~/sub", TSafeWriteRefusal::LinkOwner})}},
      {"a file", AFile, "sub/", false, "", {"skipped ~/sub/: Not a directory"}},
      {"nothing", Gone, "sub/", false, "", {"skipped ~/sub/: No such file or directory"}},
      {"another user's link on the way to the folder entered", ForeignLink, "sub/deep/", false, "",
       {"file ~/sub/deep", "refused ~/sub/deep by ~/sub"}},
      {"the user's own link on the way to the folder entered", OwnLink, "sub/deep/", false, "",
       {"skipped ~/sub/deep/: " + loop}},
      {"another user's link, adding folders", ForeignLink, "sub", true, "", {"file ~/sub", "refused ~/sub by ~/sub"}},
      {"the user's own link, adding folders", OwnLink, "sub", true, "", {"skipped ~/sub: " + loop}},
      {"a file, adding folders", AFile, "sub", true, "", {"skipped ~/sub: Not a directory"}},
  };
  for (const auto& c : cases) {
    if (c.change == ForeignLink && ::geteuid() != 0) continue;  // needs root to make a link of another user
    for (const int threads : {0, kFinderLookThreads}) {
      SCOPED_TRACE(std::string(c.what) + (threads ? ", look-ahead workers" : ", calling thread"));
      TempDir dir;
      dir.File("root/a.txt", "a\n");
      for (int i = 0; i < kManyFiles; ++i) dir.File("root/sub/deep/" + Numbered("s", i, ".txt"), "s\n");
      const std::string root = dir / "root";
      TWatchedOpens opens({dir / "root/sub/", dir / "moved/"});
      TLoggedFinder t(root, nullptr);
      t.Finder.AddOnlyTextFiles = true;
      t.Finder.AddFolders = c.addFolders;
      t.Finder.NameFilter.SetFilter(c.name, false, false);
      t.Finder.LookThreads = threads;
      std::vector<std::pair<std::string, std::string>> refused;
      t.Finder.OnFileFoundSearchRec = [&](TFileFinderObj*, const std::string& p, const TSearchRec& r, int32_t, int32_t,
                                          int32_t, int32_t, int32_t, bool) {
        if (r.RefusedLink.Empty()) return;
        refused.emplace_back(p, r.RefusedLink.Path);
        EXPECT_EQ(r.Mode, static_cast<mode_t>(S_IFREG));
        EXPECT_EQ(r.Size, 0);
      };
      const std::string sub = root + "/sub";
      TLookSwap swap(root + "/" + c.at, [&] {
        std::filesystem::rename(sub, dir / "moved");
        if (c.change == OwnLink) std::filesystem::create_directory_symlink(dir / "moved", sub);
        if (c.change == ForeignLink) {
          ASSERT_TRUE(MakeForeignLink(dir / "moved", sub));
        }
        if (c.change == AFile) dir.File("root/sub", "now a file\n");
      });
      ASSERT_TRUE(t.Finder.Execute());
      ASSERT_TRUE(swap.Swapped());
      std::vector<std::string> expected = c.outcome;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(Outcome(t.Finder, refused, root, "sub"), expected);
      EXPECT_EQ(Outcome(t.Finder, refused, root, "a.txt"), (std::vector<std::string>{"file ~/a.txt"}));
      EXPECT_EQ(opens.Count(), 0);
    }
  }
}

// A link listed in a folder and swapped for a folder between the look that
// finds it a link and the look that follows it is that folder: searched,
// not passed over unsaid as a link to a folder would be. A link that stays
// one is never entered.
TEST(FinderLinks, ALinkSwappedForAFolderBeforeItIsFollowedIsSearched) {
  for (const bool swapBack : {true, false}) {
    SCOPED_TRACE(swapBack ? "a folder by the time it is followed" : "a link all along");
    TempDir dir;
    dir.File("root/a.txt", "a\n");
    dir.File("moved/s.txt", "s\n");
    const std::string root = dir / "root";
    std::filesystem::create_directory_symlink(dir / "moved", root + "/sub");
    TLoggedFinder t(root, nullptr);
    t.Finder.AddOnlyTextFiles = true;
    std::vector<std::pair<std::string, std::string>> refused;
    // The second look at the link is the one that follows it.
    TLookSwap swap(
        root + "/sub",
        [&] {
          if (!swapBack) return;
          std::filesystem::remove(root + "/sub");
          std::filesystem::rename(dir / "moved", root + "/sub");
        },
        2);
    ASSERT_TRUE(t.Finder.Execute());
    ASSERT_TRUE(swap.Swapped());
    EXPECT_EQ(Outcome(t.Finder, refused, root, "sub"),
              swapBack ? std::vector<std::string>{"file ~/sub/s.txt"} : std::vector<std::string>{});
    EXPECT_EQ(Outcome(t.Finder, refused, root, "a.txt"), (std::vector<std::string>{"file ~/a.txt"}));
  }
}

// A file listed as a regular one and changed right before the search looks
// at it (opens it for the text test, or looks at it without the test) is
// what it is then, and is not dropped unsaid: a folder, a FIFO or the
// user's own link to a folder there, a dangling link or nothing is skipped
// with the reason; the user's own link to a text file is found as a link
// found there is, another user's link is a file behind that link. With the
// text test and without, on the calling thread and with the workers, and
// for entries listed without a type (looked at before they are opened).
TEST(FinderTextTest, AFileChangedBeforeItsLookIsWhatItIsThen) {
  enum TChange { Folder, Fifo, LinkToFolder, LinkToText, Dangling, Gone, ForeignLink };
  const std::string none = "No such file or directory";
  const struct {
    const char* what;
    TChange change;
    std::vector<std::string> outcome;
  } changes[] = {
      {"a folder", Folder, {"skipped ~/f05.txt: it is a folder now"}},
      {"a FIFO", Fifo, {"skipped ~/f05.txt: it is a FIFO now"}},
      {"the user's own link to a folder", LinkToFolder, {"skipped ~/f05.txt: it is a folder now"}},
      {"the user's own link to a text file", LinkToText, {"file ~/f05.txt"}},
      {"a dangling link", Dangling, {"skipped ~/f05.txt: " + none}},
      {"nothing", Gone, {"skipped ~/f05.txt: " + none}},
      {"another user's link", ForeignLink, {"file ~/f05.txt", "refused ~/f05.txt by ~/f05.txt"}},
  };
  const struct {
    const char* what;
    bool textOnly;
    int threads;
    bool unknownTypes;
  } searches[] = {
      {"text test, calling thread", true, 0, false},
      {"text test, look-ahead workers", true, kFinderLookThreads, false},
      {"no text test, calling thread", false, 0, false},
      {"no text test, look-ahead workers", false, kFinderLookThreads, false},
      {"text test, entries listed without a type", true, 0, true},
  };
  TempDir outside;
  outside.File("text.txt", "text\n");
  outside.Folder("folder");
  for (const auto& c : changes) {
    if (c.change == ForeignLink && ::geteuid() != 0) continue;  // needs root to make a link of another user
    for (const auto& search : searches) {
      SCOPED_TRACE(std::string(c.what) + ", " + search.what);
      TempDir dir;
      for (int i = 0; i < kMoreThanAhead; ++i) dir.File(Numbered("f", i, ".txt"), "f\n");
      const std::string root = dir.Path().string();
      const std::string changed = dir / "f05.txt";
      std::unique_ptr<TFinderFileSystem> fs;
      if (search.unknownTypes) {
        auto test = std::make_unique<TTestFileSystem>();
        test->UnknownTypes = true;
        fs = std::move(test);
      }
      TLoggedFinder t(root, std::move(fs));
      t.Finder.AddOnlyTextFiles = search.textOnly;
      t.Finder.LookThreads = search.threads;
      std::vector<std::pair<std::string, std::string>> refused;
      t.Finder.OnFileFoundSearchRec = [&](TFileFinderObj*, const std::string& p, const TSearchRec& r, int32_t, int32_t,
                                          int32_t, int32_t, int32_t, bool) {
        if (!r.RefusedLink.Empty()) refused.emplace_back(p, r.RefusedLink.Path);
      };
      // Listed without a type, an entry is looked at first, then opened.
      TLookSwap swap(
          changed,
          [&] {
            std::filesystem::remove(changed);
            namespace fs = std::filesystem;
            switch (c.change) {
              case Folder: fs::create_directory(changed); break;
              case Fifo: ASSERT_EQ(::mkfifo(changed.c_str(), 0600), 0); break;
              case LinkToFolder: fs::create_directory_symlink(outside / "folder", changed); break;
              case LinkToText: fs::create_symlink(outside / "text.txt", changed); break;
              case Dangling: fs::create_symlink(outside / "nowhere.txt", changed); break;
              case Gone: break;
              case ForeignLink: ASSERT_TRUE(MakeForeignLink(outside / "text.txt", changed)); break;
            }
          },
          search.unknownTypes ? 2 : 1);
      ASSERT_TRUE(t.Finder.Execute());
      ASSERT_TRUE(swap.Swapped());
      std::vector<std::string> expected = c.outcome;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(Outcome(t.Finder, refused, root, "f05.txt"), expected);
      const bool found = std::find(expected.begin(), expected.end(), "file ~/f05.txt") != expected.end();
      EXPECT_EQ(t.Finder.FilesAdded, static_cast<uint64_t>(kMoreThanAhead - 1 + (found ? 1 : 0)));
      EXPECT_EQ(t.Finder.SkippedPaths.size(), found ? 0u : 1u);
    }
  }
}

// The filters decide before a link is looked at: a link whose name they
// reject is neither looked at nor followed (another user's neither: no
// record of it), as a file of that name is not; one they accept is looked
// at and followed. Adding folders, a link to a folder still counts as a
// folder, whatever its name; an entry listed without a type is looked at
// (not followed) only where it may be a folder to enter.
TEST(FinderLinks, TheFiltersDecideBeforeALinkIsLookedAt) {
  TempDir outside;
  outside.File("t.txt", "t\n");
  outside.Folder("dir");
  TempDir dir;
  const bool root = ::geteuid() == 0;
  namespace fs = std::filesystem;
  fs::create_symlink(outside / "t.txt", dir / "keep.txt");
  fs::create_symlink(outside / "t.txt", dir / "other.txt");
  fs::create_directory_symlink(outside / "dir", dir / "otherdir");
  fs::create_symlink(outside / "nowhere", dir / "otherdangling");
  dir.File("plain.txt", "p\n");
  if (root) {
    ASSERT_TRUE(MakeForeignLink(outside / "t.txt", dir / "keepforeign.txt"));
    ASSERT_TRUE(MakeForeignLink(outside / "t.txt", dir / "otherforeign.txt"));
  }
  const struct {
    const char* what;
    bool addFolders, unknownTypes, subDirs;
  } cases[] = {
      {"files", false, false, true},
      {"files and folders", true, false, true},
      {"listed without a type, one level", false, true, false},
      {"listed without a type, subfolders searched", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto fs = std::make_unique<TTestFileSystem>();
    fs->UnknownTypes = c.unknownTypes;
    TLoggedFinder t(dir.Path().string(), std::move(fs));
    t.Finder.NameFilter.SetFilter("keep", false, false);
    t.Finder.AddFolders = c.addFolders;
    t.Finder.SearchSubDirs = c.subDirs;
    std::vector<std::string> refused;
    t.Finder.OnFileFoundSearchRec = [&](TFileFinderObj*, const std::string& p, const TSearchRec& r, int32_t, int32_t,
                                        int32_t, int32_t, int32_t, bool) {
      if (!r.RefusedLink.Empty()) refused.push_back(p);
    };
    ASSERT_TRUE(t.Finder.Execute());
    TStrArray files = t.Finder.FileList;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, root ? TStrArray({dir / "keep.txt", dir / "keepforeign.txt"}) : TStrArray({dir / "keep.txt"}));
    EXPECT_EQ(refused, root ? std::vector<std::string>{dir / "keepforeign.txt"} : std::vector<std::string>{});
    EXPECT_EQ(t.Finder.FolderList, c.addFolders ? TStrArray{dir / "otherdir"} : TStrArray{});
    EXPECT_TRUE(t.Finder.SkippedPaths.empty());
    // What was looked at of the names the filter rejects.
    std::vector<std::string> looked;
    for (const std::string& look : t.Fs->Looks)
      if (look.starts_with(dir / "other") || look.starts_with(dir / "plain")) looked.push_back(t.Rel(look));
    std::vector<std::string> expected;
    if (c.addFolders) {
      expected = {"~/otherdangling 0", "~/otherdangling 1", "~/otherdir 0", "~/otherdir 1", "~/other.txt 0",
                  "~/other.txt 1"};
      if (root) expected.insert(expected.end(), {"~/otherforeign.txt 0", "~/otherforeign.txt 1"});
    } else if (c.unknownTypes && c.subDirs) {
      expected = {"~/otherdangling 0", "~/otherdir 0", "~/other.txt 0", "~/plain.txt 0"};
      if (root) expected.push_back("~/otherforeign.txt 0");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(looked, expected);
  }
}

}  // namespace
