#include "shell/run/ConversionRun.h"
#include "shell/run/ConversionRunMemory.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "foundation/basic/OnScopeExit.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/platform/StopSignals.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/PassStop.h"
#include "tests/common/ReadSeams.h"
#include "tests/common/TempDir.h"
#include "tests/shell/ImageMount.h"

namespace {

// Runs done one after another on the calling thread, and runs with
// workers (also on a machine with one core).
class ConversionRunBase {
 protected:
  TempDir Dir;
  TMorphexObj Engine;
  TConversionOptions Options;
  TConversionCallbacks Callbacks;
  std::vector<TConversionItem> Items;
  std::string OutFolder = Dir.Folder("out");

  void Start(int AWorkers) {
    SetConversionWorkersForTests(AWorkers);
    // Groups end by count only (or with the run): what is pending when is
    // then the same on a slow machine.
    const TSafeFileGroup::TLimits limits{256, int64_t{1} << 40, std::chrono::hours(1)};
    SetSafeFileGroupLimitsForTests(&limits);
    Engine.LineBreakWrite = lbLF;
    // Targets: out/<name>, or an explicit map.
    Callbacks.BuildTarget = [this](const TConversionItem& AItem, std::string& ATarget, TFolderFailure&,
                                   TSafeWriteFolder&) {
      auto it = Targets.find(AItem.Path);
      ATarget = it != Targets.end() ? it->second : OutFolder + "/" + std::filesystem::path(AItem.Path).filename().string();
      return true;
    };
  }
  void Finish() {
    SetSafeFileGroupLimitsForTests(nullptr);
    SetConversionWorkersForTests(-1);
  }
  void Add(const std::string& APath) { Items.push_back({static_cast<int32_t>(Items.size()), APath, "", ""}); }
  // A listed file "x.txt" holding "x" and a CR LF.
  std::string AddFile(const std::string& AName) {
    const std::string path = Dir.File(AName, AName.substr(0, AName.find('.')) + "\r\n");
    Add(path);
    return path;
  }
  TConversionReport Convert() { return RunConversion(Items, Engine, Options, Callbacks); }
  std::map<std::string, std::string> Targets;
};

class ConversionRun : public ConversionRunBase, public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { Start(GetParam()); }
  void TearDown() override { Finish(); }
};
INSTANTIATE_TEST_SUITE_P(Workers, ConversionRun, ::testing::Values(0, 4));

// Where another program acts while a given item is converted (in its
// progress callback, or at its rename): items one after another.
class ConversionRunOneByOne : public ConversionRunBase, public ::testing::Test {
 protected:
  void SetUp() override { Start(0); }
  void TearDown() override { Finish(); }
};

TEST_P(ConversionRun, ConvertsEachItemAndReportsStatuses) {
  AddFile("a.txt");
  Add(Dir / "missing.txt");
  const auto report = Convert();
  ASSERT_EQ(report.Results.size(), 2u);
  EXPECT_EQ(report.Results[0].Status, fpsModified);
  EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "a\n");
  EXPECT_EQ(report.Results[1].Status, fpsFileNotFound);
  EXPECT_EQ(report.Results[1].Reason, "No such file or directory");
  EXPECT_EQ(report.FailureCount(), 1);
}

// A listed name that leads to something other than a file when its
// conversion begins (a found file swapped since the search) is there and was
// not read: "Loading Failed" with what it is. "File not found" is kept for a
// name that leads to nothing.
TEST_P(ConversionRun, ANameThatIsNoFileNowFailsLoadingAndOnlyNothingIsNotFound) {
  const std::string fifo = Dir / "found.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Add(fifo);
  Add(Dir.Folder("folder.txt"));
  std::filesystem::create_symlink("/dev/null", Dir / "device.txt");
  Add(Dir / "device.txt");
  Add(Dir / "gone.txt");
  Add(Dir.File("plain", "x") + "/under.txt");
  const auto report = Convert();
  const std::pair<TFileProcessStatus, std::string> expected[] = {
      {fpsLoadingFailed, "not a regular file but a FIFO"},
      {fpsLoadingFailed, "not a regular file but a folder"},
      {fpsLoadingFailed, "not a regular file but a device"},
      {fpsFileNotFound, "No such file or directory"},
      {fpsFileNotFound, "Not a directory"},
  };
  ASSERT_EQ(report.Results.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(Items[i].Path);
    EXPECT_EQ(report.Results[i].Status, expected[i].first);
    EXPECT_EQ(report.Results[i].Reason, expected[i].second);
  }
  EXPECT_TRUE(std::filesystem::is_empty(OutFolder));
}

TEST_P(ConversionRun, TwoSourcesNeverEndInOneTargetWithoutAWord) {
  const std::string a = AddFile("a.txt"), b = AddFile("b.txt"), c = AddFile("c.txt");
  const std::string same = OutFolder + "/same.txt";
  Targets[a] = same;
  Targets[b] = same;
  Targets[c] = a;  // a listed source, already converted: an existing file like any other
  // Without a question (batch): the second source is refused, naming the first.
  auto report = Convert();
  EXPECT_EQ(report.Results[0].Status, fpsModified);
  EXPECT_EQ(report.Results[1].Status, fpsFileExists);
  EXPECT_EQ(report.Results[1].OtherSource, a);
  EXPECT_NE(report.Results[1].Reason.find(a), std::string::npos) << report.Results[1].Reason;
  EXPECT_NE(report.Results[1].Reason.find(same), std::string::npos) << report.Results[1].Reason;
  EXPECT_EQ(ReadBytes(same), "a\n");

  // In the window the target written by this run is asked about like any
  // existing one; "no" keeps the first source's text.
  std::filesystem::remove(same);
  Dir.File("a.txt", "a\r\n");
  std::vector<std::string> asked;
  Callbacks.AskOverwrite = [&asked](const std::string& S, const std::string& T) {
    asked.push_back(S + ">" + T);
    return false;
  };
  report = Convert();
  EXPECT_EQ(asked, (std::vector<std::string>{b + ">" + same, c + ">" + a}));
  EXPECT_EQ(report.Results[1].Status, fpsFileExists);
  EXPECT_EQ(report.Results[2].Status, fpsFileExists);
  EXPECT_EQ(ReadBytes(same), "a\n");
  // "Yes" replaces it, as the user asked.
  std::filesystem::remove(same);
  Callbacks.AskOverwrite = [](const std::string&, const std::string&) { return true; };
  report = Convert();
  EXPECT_EQ(report.Results[1].Status, fpsModified);
  EXPECT_EQ(report.Results[1].Reason, "");
  EXPECT_EQ(ReadBytes(same), "b\n");
}

TEST_P(ConversionRun, ATargetWhoseSourceWasDeletedIsNeverReplaced) {
  Options.DeleteSource = true;
  const std::string a = Dir.File("sub1/a.txt", "one\r\n"), b = Dir.File("sub2/a.txt", "two\r\n");
  Add(a);
  Add(b);
  int asked = 0;
  Callbacks.AskOverwrite = [&asked](const std::string&, const std::string&) { return ++asked, true; };
  const auto report = Convert();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(report.Results[0].Status, fpsModified);
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_EQ(report.Results[1].Status, fpsFileExists);
  EXPECT_EQ(report.Results[1].OtherSource, a);
  EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "one\n");  // the only copy of the first text
  EXPECT_TRUE(std::filesystem::exists(b));
}

// The folder an item's target goes into is the one its preparation reached,
// which the run hands on to the item's write: another folder put at its
// name between the two (here another user's, in a folder both may write)
// gets none of the item's file. The item fails naming that folder, and its
// source is not deleted; an item whose folder stayed as prepared is saved.
TEST_P(ConversionRun, AFolderSwappedAfterItsPreparationGetsNothingOfTheItem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  Options.DeleteSource = true;
  const std::string a = AddFile("a.txt"), b = AddFile("b.txt");
  const std::string sub = OutFolder + "/sub", kept = OutFolder + "/kept";
  Callbacks.BuildTarget = [&](const TConversionItem& AItem, std::string& ATarget, TFolderFailure& AWhy,
                              TSafeWriteFolder& AFolder) {
    const bool swapped = AItem.Path == a;
    const std::string folder = swapped ? sub : kept;
    ATarget = folder + "/" + std::filesystem::path(AItem.Path).filename().string();
    AFolder.Named = OutFolder;
    if (!MakeFoldersForWrite(folder, TFolderCopy{}, &AWhy.Report, &AFolder)) return false;
    if (swapped && (::rename(sub.c_str(), (sub + ".moved").c_str()) != 0 || ::mkdir(sub.c_str(), 0777) != 0 ||
                    ::chown(sub.c_str(), kOtherUser, kOtherUser) != 0 || ::chmod(sub.c_str(), 0777) != 0))
      ADD_FAILURE() << "no other folder at " << sub;
    return true;
  };
  const auto report = Convert();
  ASSERT_EQ(report.Results.size(), 2u);
  EXPECT_EQ(report.Results[0].Status, fpsSavingFailed);
  EXPECT_EQ(report.Results[0].Message, "not converted: another folder was put at the name of the folder " + sub +
                                           " while it was being saved; nothing was saved into it");
  EXPECT_EQ(report.Results[0].RefusedTarget.Path, sub);
  EXPECT_EQ(report.Results[0].RefusedTarget.Refusal, TSafeWriteRefusal::AnotherFolderAtName);
  EXPECT_TRUE(std::filesystem::is_empty(sub));
  EXPECT_EQ(ReadBytes(a), "a\r\n");
  EXPECT_EQ(report.Results[1].Status, fpsModified);
  EXPECT_EQ(ReadBytes(kept + "/b.txt"), "b\n");
  EXPECT_FALSE(std::filesystem::exists(b));
}

namespace {

// How many descriptors of this process lead to APath or below it.
int DescriptorsBelow(const std::string& APath) {
  int found = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(e.path().c_str(), buf, sizeof buf);
    const std::string at = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    if (at == APath || at.starts_with(APath + "/")) ++found;
  }
  return found;
}

}  // namespace

// Once a run is over, nothing of it keeps the folders it wrote into open:
// a disk it wrote to can be unmounted, and the next run has all its
// descriptors.
TEST_P(ConversionRun, NothingOfARunKeepsItsFoldersOpenOnceItIsOver) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) AddFile(name);
  {
    const auto run = std::make_shared<TRunFolders>();
    Callbacks.BuildTarget = [&](const TConversionItem& AItem, std::string& ATarget, TFolderFailure& AWhy,
                                TSafeWriteFolder& AFolder) {
      const std::string folder = OutFolder + "/sub/" + std::filesystem::path(AItem.Path).stem().string();
      ATarget = folder + "/x.txt";
      AFolder.Named = OutFolder;
      AFolder.Run = run;
      return MakeFoldersForWrite(folder, TFolderCopy{}, &AWhy.Report, &AFolder);
    };
    const auto report = Convert();
    ASSERT_EQ(report.Results.size(), 3u);
    for (const auto& r : report.Results) EXPECT_EQ(r.Status, fpsModified) << r.Message;
    Callbacks.BuildTarget = nullptr;
  }
  EXPECT_EQ(ReadBytes(OutFolder + "/sub/c/x.txt"), "c\n");
  EXPECT_EQ(DescriptorsBelow(OutFolder), 0);
}

namespace {

// A file system that does not keep the bits a folder is made with, as the
// writer's seams make one: each folder made shows 0750 at once, and no
// change of a folder's bits is taken (SafeFileFolderBitsRefusedForTests). With
// gFillAsked, a file is put into each folder made under a temporary name
// (the one made to ask about the bits), so that it cannot be removed.
bool gFillAsked = false;
void EveryFolderShows750(int AFd) {
  struct stat st;
  if (::fstat(AFd, &st) != 0 || !S_ISDIR(st.st_mode)) return;
  (void)::fchmod(AFd, 0750);
  char path[PATH_MAX];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(AFd)).c_str(), path, sizeof path);
  if (gFillAsked && n > 0 && std::string(path, static_cast<size_t>(n)).ends_with(".tmp")) {
    const int file = ::openat(AFd, "in-the-way", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (file >= 0) ::close(file);
  }
}

// The user's own empty folder open to all, put at the name gMade once a
// walk has made a folder there (as another member of a group folder could).
std::string gMade;
void PutOpenFolderAtMade(const std::string& APath) {
  struct stat st;
  if (APath != gMade || ::lstat(APath.c_str(), &st) != 0) return;
  gMade.clear();
  (void)!::rename(APath.c_str(), (APath + ".moved").c_str());
  (void)!::mkdir(APath.c_str(), 0777);
  (void)!::chmod(APath.c_str(), 0777);
}

// Expects the second and third items of AReport to have failed with
// AMessage, refused at the folder ARefused.Path as ARefused says (with what
// that folder shows), and nothing to have been saved into it.
void ExpectRefusedAtFolder(const TConversionReport& AReport, const std::string& AMessage,
                           const TRefusedTarget& ARefused) {
  for (size_t i : {1u, 2u}) {
    SCOPED_TRACE(i);
    const TConversionResult& r = AReport.Results[i];
    EXPECT_EQ(r.Status, fpsSavingFailed);
    EXPECT_EQ(r.Message, AMessage);
    EXPECT_EQ(r.RefusedTarget.Path, ARefused.Path);
    EXPECT_EQ(r.RefusedTarget.Refusal, ARefused.Refusal);
    EXPECT_EQ(r.RefusedTarget.FolderBits, ARefused.FolderBits);
    EXPECT_EQ(r.RefusedTarget.FolderOwner, ARefused.FolderOwner);
  }
  EXPECT_TRUE(std::filesystem::is_empty(ARefused.Path));
}

}  // namespace

// On a file system that does not keep the bits a folder is made with, a
// folder of the user's own put at the name of one just made, empty but
// showing more than every folder made there gets, receives nothing: the
// item's line says the bits it shows, not that another folder was put
// there, and the run's result carries them for the window's words; a later
// item going into that folder fails alike. Where the folder made to ask
// about the bits cannot be removed, the item's reason names it. Umask 077.
TEST_P(ConversionRun, AFolderShowingMoreBitsThanItsFileSystemGivesIsNamedWithThem) {
  // The first item's folder asks about the bits and cannot remove what it
  // made to ask; the others ask again.
  const std::string c = AddFile("c.txt"), a = AddFile("a.txt"), b = AddFile("b.txt");
  const std::string sub = OutFolder + "/sub", other = OutFolder + "/other";
  const auto run = std::make_shared<TRunFolders>();
  Callbacks.BuildTarget = [&](const TConversionItem& AItem, std::string& ATarget, TFolderFailure& AWhy,
                              TSafeWriteFolder& AFolder) {
    const std::string folder = AItem.Path == c ? other : sub;
    ATarget = folder + "/" + std::filesystem::path(AItem.Path).filename().string();
    AFolder.Named = OutFolder;
    AFolder.Run = run;
    gFillAsked = AItem.Path == c;
    const bool made = MakeFoldersForWrite(folder, TFolderCopy{}, &AWhy.Report, &AFolder);
    AWhy.Error = made ? 0 : errno;
    return made;
  };
  gMade = sub;
  const mode_t oldUmask = ::umask(077);
  SafeFileAfterMakeForTests(&EveryFolderShows750);
  SafeFileFolderBitsRefusedForTests(true);
  SafeFileBetweenLooksForTests(&PutOpenFolderAtMade);
  const auto report = Convert();
  SafeFileBetweenLooksForTests(nullptr);
  SafeFileFolderBitsRefusedForTests(false);
  SafeFileAfterMakeForTests(nullptr);
  gFillAsked = false;
  ::umask(oldUmask);
  ASSERT_EQ(report.Results.size(), 3u);
  ExpectRefusedAtFolder(report,
                        "not converted: the file system of the folder " + sub +
                            " does not keep the permission bits a folder is made with, and the folder shows 0777, "
                            "more than a folder made there gets; nothing was saved into it",
                        {sub, TSafeWriteRefusal::FolderBitsNotKept, false, 0777});
  EXPECT_EQ(ReadBytes(a), "a\r\n");
  EXPECT_EQ(ReadBytes(b), "b\r\n");
  const TConversionResult& left = report.Results[0];
  EXPECT_EQ(left.Status, fpsInvalidFileName);
  const std::string head = "cannot create the folder " + other + ": Directory not empty; the temporary folder " +
                           OutFolder + "/.other.";
  EXPECT_TRUE(left.Reason.starts_with(head) && left.Reason.ends_with(".tmp could not be removed")) << left.Reason;
  EXPECT_EQ(left.Reason.size(), head.size() + std::string("12345678.tmp could not be removed").size()) << left.Reason;
}

namespace {

// A file system that gives every folder and file one owner (65534), as the
// writer's seam makes one where the tests run as root.
void EverythingShowsOneOwner(int AFd) { (void)!::fchown(AFd, 65534, static_cast<gid_t>(-1)); }

// An empty folder of a third owner (65533), put at the name gMade once a
// walk has made a folder there.
void PutThirdOwnersFolderAtMade(const std::string& APath) {
  struct stat st;
  if (APath != gMade || ::lstat(APath.c_str(), &st) != 0) return;
  gMade.clear();
  (void)!::rename(APath.c_str(), (APath + ".moved").c_str());
  (void)!::mkdir(APath.c_str(), 0755);
  (void)!::chown(APath.c_str(), 65533, static_cast<gid_t>(-1));
}

}  // namespace

// On a file system that gives every folder one owner, the folders a run
// makes show that owner and are written into; an empty folder of another
// owner put at the name of one just made receives nothing: the item's line
// says the owner it shows, not that another folder was put there, and the
// run's result carries it for the window's words; a later item going into
// that folder fails alike. Umask 022, as root.
TEST_P(ConversionRun, WhereEveryFolderShowsOneOwnerAFolderOfAnotherIsNamedWithIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give what is made another owner";
  const std::string a = AddFile("a.txt"), b = AddFile("b.txt"), c = AddFile("c.txt");
  const std::string one = OutFolder + "/one", sub = OutFolder + "/sub";
  const auto run = std::make_shared<TRunFolders>();
  Callbacks.BuildTarget = [&](const TConversionItem& AItem, std::string& ATarget, TFolderFailure& AWhy,
                              TSafeWriteFolder& AFolder) {
    const std::string folder = AItem.Path == a ? one : sub;
    ATarget = folder + "/" + std::filesystem::path(AItem.Path).filename().string();
    AFolder.Named = OutFolder;
    AFolder.Run = run;
    const bool made = MakeFoldersForWrite(folder, TFolderCopy{}, &AWhy.Report, &AFolder);
    AWhy.Error = made ? 0 : errno;
    return made;
  };
  gMade = sub;
  const mode_t oldUmask = ::umask(022);
  SafeFileAfterMakeForTests(&EverythingShowsOneOwner);
  SafeFileBetweenLooksForTests(&PutThirdOwnersFolderAtMade);
  const auto report = Convert();
  SafeFileBetweenLooksForTests(nullptr);
  SafeFileAfterMakeForTests(nullptr);
  ::umask(oldUmask);
  ASSERT_EQ(report.Results.size(), 3u);
  EXPECT_EQ(report.Results[0].Status, fpsModified) << report.Results[0].Message;
  EXPECT_EQ(ReadBytes(one + "/a.txt"), "a\n");
  ExpectRefusedAtFolder(report,
                        "not converted: the folder " + sub +
                            " belongs to user 65533, neither the user saving nor the owner its file system gives "
                            "every folder; nothing was saved into it",
                        {sub, TSafeWriteRefusal::FolderOwnerNotKept, false, 0, 65533});
}

namespace {

// A file system that gives every file 0777 (the test seam's hook).
void EveryFileShows777(int AFd) {
  struct stat st;
  if (::fstat(AFd, &st) == 0 && S_ISREG(st.st_mode)) {
    EXPECT_EQ(::fchmod(AFd, 0777), 0);
  }
}

}  // namespace

// On a disk that gives every file 0777 and refuses to change a file's bits
// (ENOSYS as FAT through FUSE, EPERM as vfat), a 600 source's copy and a
// 644 source converted in place are both converted: the copy's line names
// it with the bits it shows and its source's, and the run's result carries
// them for the window's words; the file in place says that its bits could
// not be kept, and nothing goes to the window for it.
TEST_P(ConversionRun, ACopyOrAFileInPlaceOnADiskThatRefusesTheirBitsIsConvertedAndSaid) {
  const std::string a = AddFile("a.txt"), b = AddFile("b.txt");
  ASSERT_EQ(::chmod(a.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(b.c_str(), 0644), 0);
  Targets[b] = b;
  for (const int refusal : {ENOSYS, EPERM}) {
    SCOPED_TRACE(refusal);
    std::filesystem::remove(OutFolder + "/a.txt");
    Dir.File("b.txt", "b\r\n");
    ASSERT_EQ(::chmod(b.c_str(), 0644), 0);
    SafeFileAfterMakeForTests(&EveryFileShows777);
    SafeFileFileBitsRefusedForTests(refusal);
    const auto report = Convert();
    SafeFileFileBitsRefusedForTests(0);
    SafeFileAfterMakeForTests(nullptr);
    ASSERT_EQ(report.Results.size(), 2u);
    const TConversionResult& copy = report.Results[0];
    EXPECT_EQ(copy.Status, fpsModified);
    EXPECT_EQ(copy.Message, "its copy " + OutFolder +
                                "/a.txt shows the permission bits 0777, which let more users read or write it than "
                                "its source's 0600: its file system does not keep the bits a file is made with");
    EXPECT_TRUE(copy.WiderCopy.Wider);
    EXPECT_EQ(copy.WiderCopy.Path, OutFolder + "/a.txt");
    EXPECT_EQ(copy.WiderCopy.Shown, 0777u);
    EXPECT_EQ(copy.WiderCopy.Meant, 0600u);
    EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "a\n");
    const TConversionResult& inPlace = report.Results[1];
    EXPECT_EQ(inPlace.Status, fpsModified);
    EXPECT_EQ(inPlace.Message, "its permission bits could not be kept: it now shows 0777 (was 0644)");
    EXPECT_FALSE(inPlace.WiderCopy.Wider);
    EXPECT_EQ(ReadBytes(b), "b\n");
  }
}

// One file listed under other names (a hard link, a link to it) converts to
// what its target holds already: no second source, not refused, not asked,
// also where the target was there before the run (each write replaces the
// one before it, never taken for another program's change).
TEST_P(ConversionRun, OneFileUnderOtherNamesIsNoOtherSourceOfItsTarget) {
  const std::string a = Dir.File("sub1/a.txt", "one\r\n"), hard = Dir / "sub2/a.txt", link = Dir / "sub3/a.txt";
  Dir.Folder("sub2");
  Dir.Folder("sub3");
  ASSERT_EQ(::link(a.c_str(), hard.c_str()), 0);
  ASSERT_EQ(::symlink(a.c_str(), link.c_str()), 0);
  for (const std::string& path : {a, hard, link}) Add(path);
  const struct {
    const char* what;
    bool asking;
    bool targetThere;
  } runs[] = {{"batch", false, false}, {"batch, the target there before", false, true}, {"asking", true, false}};
  int asked = 0;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    if (run.asking) Callbacks.AskOverwrite = [&asked](const std::string&, const std::string&) { return ++asked, false; };
    std::filesystem::remove(OutFolder + "/a.txt");
    if (run.targetThere) Dir.File("out/a.txt", "old\r\n");
    const auto report = Convert();
    ASSERT_EQ(report.Results.size(), 3u);
    for (const auto& r : report.Results) EXPECT_EQ(r.Status, fpsModified) << r.Path << ": " << r.Reason << r.Message;
    EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "one\n");
  }
  EXPECT_EQ(asked, 0);
}

TEST_P(ConversionRun, FailuresSayWhy) {
  const std::string binary = Dir.File("bin.dat", std::string("\x00\x01\x02\x00zz\x00", 7));
  const std::string fine = Dir.File("fine.txt", "x\r\n");
  Dir.File("blocker", "a file where a folder should be");
  const std::string folderInWay = Dir.File("dir-target.txt", "y\r\n");
  Dir.Folder("out/dir-target.txt");
  const std::string unreadable = Dir.File("locked.txt", "z\r\n");
  ::chmod(unreadable.c_str(), 0);
  Add(binary);
  Add(fine);
  Add(folderInWay);
  Add(unreadable);
  Add(Dir / "gone.txt");
  const std::string fifoInWay = Dir.File("fifo-target.txt", "f\r\n");
  ASSERT_EQ(::mkfifo((OutFolder + "/fifo-target.txt").c_str(), 0600), 0);
  Add(fifoInWay);
  Targets[fine] = Dir / "blocker/sub/fine.txt";
  auto build = Callbacks.BuildTarget;
  // As the storage panel: a folder that cannot be made fails the target,
  // with what the failing call said.
  Callbacks.BuildTarget = [build](const TConversionItem& AItem, std::string& ATarget, TFolderFailure& AWhy,
                                  TSafeWriteFolder& AFolder) {
    if (!build(AItem, ATarget, AWhy, AFolder)) return false;
    if (ATarget.find("/blocker/") == std::string::npos) return true;
    if (!MakeFoldersForWrite(std::filesystem::path(ATarget).parent_path(), &AWhy.Report)) AWhy.Error = errno;
    return false;
  };
  const auto report = Convert();
  ::chmod(unreadable.c_str(), 0644);
  EXPECT_EQ(report.Results[0].Status, fpsProcessingFailed);
  EXPECT_EQ(report.Results[0].Reason, "not a text file");
  EXPECT_EQ(report.Results[1].Status, fpsInvalidFileName);
  EXPECT_NE(report.Results[1].Reason.find("is not a folder"), std::string::npos) << report.Results[1].Reason;
  EXPECT_EQ(report.Results[2].Status, fpsSavingFailed);
  EXPECT_NE(report.Results[2].Reason.find("is a folder"), std::string::npos) << report.Results[2].Reason;
  if (::geteuid() != 0) {
    EXPECT_EQ(report.Results[3].Status, fpsLoadingFailed);
    EXPECT_EQ(report.Results[3].Reason, "Permission denied");
  }
  EXPECT_EQ(report.Results[4].Status, fpsFileNotFound);
  EXPECT_EQ(report.Results[4].Reason, "No such file or directory");
  EXPECT_EQ(report.Results[5].Status, fpsSavingFailed);
  EXPECT_EQ(report.Results[5].Reason, "the target " + OutFolder + "/fifo-target.txt is a FIFO");

  // A file over the size limit (sparse: no disk space is used).
  Items.clear();
  const std::string huge = Dir.File("huge.txt", "");
  std::filesystem::resize_file(huge, (uint64_t{2} << 30) + 1);
  Add(huge);
  const auto tooLarge = Convert();
  EXPECT_EQ(tooLarge.Results[0].Status, fpsLoadingFailed);
  EXPECT_EQ(tooLarge.Results[0].Reason, "larger than 2 GiB, the largest file that is converted");

  // A full disk, as the system reports it.
  Items.clear();
  Add(Dir.File("big.txt", std::string(4096, 'a') + "\r\n"));
  SafeFileFailWritesAfter(10);
  const auto full = Convert();
  SafeFileFailWritesAfter(-1);
  EXPECT_EQ(full.Results[0].Status, fpsSavingFailed);
  EXPECT_EQ(full.Results[0].Reason, "No space left on device");
}

namespace {

// Called with a descriptor of the folder just made, the lowest free one:
// once it is closed, one more descriptor can be opened, and no other.
void NoDescriptorLeftBesideOne(int AMade) {
  struct rlimit one {};
  if (::getrlimit(RLIMIT_NOFILE, &one) != 0) return;
  one.rlim_cur = static_cast<rlim_t>(AMade) + 1;
  ::setrlimit(RLIMIT_NOFILE, &one);
}

}  // namespace

// A folder that cannot be made is explained by what the failing call said,
// also where the obstacle is gone by the time the reason is given: nothing
// is looked at again (a look now would find nothing in the way).
TEST_P(ConversionRun, ReasonsOfFoldersThatCannotBeMade) {
  EXPECT_NE(TargetFolderFailureReason("<keep>/a.txt", {}).find("no usable target name"), std::string::npos);
  const std::string blocker = Dir.File("blocker", "a file where a folder should be");
  const std::string locked = Dir.Folder("locked");
  // No descriptor left: the soft limit lowered to the lowest free number.
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const auto noDescriptorLeft = [&] {
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    struct rlimit none = limit;
    none.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  };
  const std::string existing = Dir.Folder("existing");
  const struct {
    const char* What;
    std::string Folder;
    std::string Said;  // after the head and ": "
    bool AsRoot;       // root may write every folder
    std::function<void()> Obstacle, Gone;
  } cases[] = {
      {"a file on the way", blocker + "/new", "cannot create the folder " + blocker + "/new: " + blocker +
       " is not a folder", true, [] {}, [&] { std::filesystem::remove(blocker); }},
      {"a folder that refuses new entries", locked + "/new", "cannot create the folder " + locked +
       "/new: Permission denied", false, [&] { ::chmod(locked.c_str(), 0555); },
       [&] { ::chmod(locked.c_str(), 0755); }},
      // Nothing was to be made: the folder the walk could not open is named.
      {"no descriptor left to open the folders on the way", existing,
       std::string("cannot open the folder /: ") + std::strerror(EMFILE), true, noDescriptorLeft,
       [&] { ::setrlimit(RLIMIT_NOFILE, &limit); }},
      // Made, and then no descriptor left to look at it with: it stands there.
      {"no descriptor left once the folder was made", existing + "/made",
       "the folder " + existing + "/made was made but could not then be opened: " + std::strerror(EMFILE), true,
       [] { SafeFileAfterMakeForTests(&NoDescriptorLeftBesideOne); },
       [&] {
         SafeFileAfterMakeForTests(nullptr);
         ::setrlimit(RLIMIT_NOFILE, &limit);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    if (!c.AsRoot && ::geteuid() == 0) continue;
    c.Obstacle();
    TFolderFailure why;
    const bool made = MakeFoldersForWrite(c.Folder, &why.Report);
    why.Error = errno;
    c.Gone();
    ASSERT_FALSE(made);
    EXPECT_EQ(TargetFolderFailureReason(c.Folder + "/a.txt", why), c.Said);
  }
}

// A target that the writer found to be no file is said to be what it found,
// also where it is gone by the time the reason is given.
TEST_P(ConversionRun, ASaveFailureSaysWhatTheWriterFound) {
  const std::string fifo = Dir / "fifo.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TSafeFileWriter writer;
  ASSERT_FALSE(writer.Open(fifo, false, false));
  const int error = errno;
  std::filesystem::remove(fifo);
  EXPECT_EQ(SaveFailureReason(fifo, error, writer.Report()), "the target " + fifo + " is a FIFO");
}

TEST_P(ConversionRun, NoListedSourceIsReplacedBeforeItsTurn) {
  const std::string a = Dir.File("a.txt", "a\r\n"), b = Dir.File("b.txt", "b\r\n");
  Add(a);
  Add(b);
  Targets[a] = b;
  Targets[b] = b;  // in place is allowed
  const auto report = Convert();
  EXPECT_EQ(report.Results[0].Status, fpsFileExists);
  EXPECT_EQ(report.Results[1].Status, fpsModified);
  EXPECT_EQ(ReadBytes(b), "b\n");
}

TEST_P(ConversionRun, DeletesSourceOnlyWhenAnotherFileWasWritten) {
  Options.DeleteSource = true;
  const std::string a = Dir.File("a.txt", "a\r\n"), b = Dir.File("b.txt", "b\n");
  Add(a);
  Add(b);
  Targets[b] = b;  // in place: never deleted
  std::filesystem::create_hard_link(a, Dir / "alias.txt");
  Targets[a] = Dir / "alias.txt";  // another name, the same file: never deleted
  const auto report = Convert();
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_TRUE(std::filesystem::exists(b));
  // One file: no source was kept that a copy stands for, and none is said.
  ASSERT_EQ(report.Results.size(), 2u);
  EXPECT_EQ(report.Results[0].Message, "");
  EXPECT_EQ(report.Results[1].Message, "");

  Items.clear();
  Targets.clear();
  Options.SaveOnlyIfChanged = true;
  const std::string same = Dir.File("same.txt", "s\n");
  Dir.File("out/same.txt", "s\n");
  Add(same);
  Convert();  // unchanged and skipped: nothing written, so the source stays
  EXPECT_TRUE(std::filesystem::exists(same));
}

// A file list or settings file that belongs to neither the user nor root
// is not converted, whatever the options: nothing is written for it, it is
// never deleted, and its result says which it is. Those of the user (here
// root) are converted as any file, as is another user's text.
TEST_P(ConversionRun, AnotherUsersListOrSettingsFileIsNeitherWrittenNorDeleted) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  Options.DeleteSource = true;
  const struct {
    const char* Name;
    uid_t Owner;
    TSourceKind Kind;
    std::string Reason;  // empty: converted
  } cases[] = {
      {"theirs.filelist", kOtherUser, TSourceKind::FileList, "it belongs to another user"},
      {"theirs.qvs", kOtherUser, TSourceKind::Settings, "a settings file of another user"},
      {"mine.filelist", 0, TSourceKind::FileList, ""},
      {"mine.qvs", 0, TSourceKind::Settings, ""},
      {"theirs.txt", kOtherUser, TSourceKind::Text, ""},
  };
  for (const auto& c : cases) {
    const std::string path = Dir.File(c.Name, "x\r\n");
    ASSERT_EQ(::chown(path.c_str(), c.Owner, c.Owner), 0);
    Items.push_back({static_cast<int32_t>(Items.size()), path, "", "", c.Kind});
  }
  const auto report = Convert();
  ASSERT_EQ(report.Results.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const TConversionResult& r = report.Results[i];
    SCOPED_TRACE(c.Name);
    const std::string target = OutFolder + "/" + c.Name;
    if (c.Reason.empty()) {
      EXPECT_LT(r.Status, fpsError);
      EXPECT_EQ(r.OtherUsersFile, TSourceKind::Text);
      EXPECT_EQ(ReadBytes(target), "x\n");
      EXPECT_FALSE(std::filesystem::exists(Items[i].Path));
    } else {
      EXPECT_EQ(r.Status, fpsLoadingFailed);
      EXPECT_EQ(r.OtherUsersFile, c.Kind);
      EXPECT_EQ(r.Reason, c.Reason);
      EXPECT_FALSE(std::filesystem::exists(target));
      EXPECT_EQ(ReadBytes(Items[i].Path), "x\r\n");
    }
  }
}

TEST_P(ConversionRun, ExceptionsDeclinesAndFailuresStayPerItem) {
  const std::string a = Dir.File("a.txt", "a\r\n"), b = Dir.File("b.txt", "b\r\n"), c = Dir.File("c.txt", "c\r\n");
  Dir.File("out/b.txt", "old");
  Add(a);
  Add(b);
  Add(c);
  Callbacks.BuildTarget = [this, a](const TConversionItem& AItem, std::string& ATarget, TFolderFailure&,
                                    TSafeWriteFolder&) {
    if (AItem.Path == a) throw std::runtime_error("boom");
    ATarget = OutFolder + "/" + std::filesystem::path(AItem.Path).filename().string();
    return true;
  };
  Callbacks.AskOverwrite = [](const std::string&, const std::string&) { return false; };
  const auto report = Convert();
  EXPECT_EQ(report.Results[0].Status, fpsError);
  EXPECT_EQ(report.Results[0].Error, "boom");
  EXPECT_EQ(report.Results[1].Status, fpsFileExists);
  EXPECT_EQ(ReadBytes(OutFolder + "/b.txt"), "old");
  EXPECT_EQ(report.Results[2].Status, fpsModified);
}

TEST_P(ConversionRun, FailedWriteGivesTenAndTheNextFileConverts) {
  Add(Dir.File("a.txt", std::string(4096, 'a') + "\r\n"));
  AddFile("b.txt");
  SafeFileFailWritesAfter(10);
  Callbacks.ItemDone = [](const TConversionItem&, TFileProcessStatus, bool) { SafeFileFailWritesAfter(-1); };
  const auto report = Convert();
  SafeFileFailWritesAfter(-1);
  EXPECT_EQ(report.Results[0].Status, fpsSavingFailed);
  EXPECT_FALSE(std::filesystem::exists(OutFolder + "/a.txt"));
  EXPECT_EQ(report.Results[1].Status, fpsModified);
}

// Cancel after the first item ends the run there; that item's file, whose
// group had not begun its flush, is let go, as one never begun.
TEST_P(ConversionRun, CancelStopsAfterTheCurrentItem) {
  AddFile("a.txt");
  AddFile("b.txt");
  Callbacks.KeepGoing = [] { return false; };
  int shown = 0;
  Callbacks.ShowProgress = [&shown](const std::string&, const std::string&) { ++shown; };
  const auto report = Convert();
  EXPECT_TRUE(report.Canceled);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(report.Results.empty());
  EXPECT_EQ(EntriesIn(OutFolder), 0u);
}

// In place and into a new folder, the files end with the bytes a run of
// one file at a time gave, and no temporary file is left.
TEST_P(ConversionRun, GroupedRunsGiveTheSameBytesInPlaceAndInANewFolder) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a\r\nb\r\n", "a\nb\n"}, {"", ""}, {"x", "x"}, {std::string(100000, 'y') + "\r\n", std::string(100000, 'y') + "\n"},
      {"\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F\r\n", "\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F\n"}};
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "new folder");
    TempDir src;
    Items.clear();
    Targets.clear();
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string path = src.File("f" + std::to_string(i) + ".txt", files[i].first);
      Add(path);
      if (inPlace) Targets[path] = path;
    }
    const auto report = Convert();
    ASSERT_EQ(report.Results.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_LT(report.Results[i].Status, fpsError) << i;
      const std::string target = inPlace ? Items[i].Path : OutFolder + "/f" + std::to_string(i) + ".txt";
      EXPECT_EQ(ReadBytes(target), files[i].second) << i;
    }
    EXPECT_EQ(EntriesIn(inPlace ? src.Path() : std::filesystem::path(OutFolder)), files.size());
    std::filesystem::remove_all(OutFolder);
  }
}

// An item is done (status, deleted source) only once its group committed:
// while the next item is converted, the first target is not there yet and
// its source is still in place.
TEST_P(ConversionRun, ItemsAreDoneWhenTheirGroupCommitted) {
  Options.DeleteSource = true;
  const std::string a = Dir.File("a.txt", "a\r\n"), b = Dir.File("b.txt", "b\r\n");
  Add(a);
  Add(b);
  std::vector<std::string> seen;
  Callbacks.ShowProgress = [&](const std::string& S, const std::string&) {
    if (S == b)
      seen.push_back(std::string("at b: a's target ") + (std::filesystem::exists(OutFolder + "/a.txt") ? "there" : "not there") +
                     ", a " + (std::filesystem::exists(a) ? "kept" : "deleted"));
  };
  Callbacks.ItemDone = [&](const TConversionItem& AItem, TFileProcessStatus AStatus, bool) {
    const std::string target = OutFolder + "/" + std::filesystem::path(AItem.Path).filename().string();
    seen.push_back("done " + std::to_string(AItem.Index) + " " + std::to_string(AStatus) + ": " + ReadBytes(target) +
                   (std::filesystem::exists(AItem.Path) ? "kept" : "deleted"));
  };
  const auto report = Convert();
  EXPECT_EQ(seen, (std::vector<std::string>{"at b: a's target not there, a kept",
                                            "done 0 " + std::to_string(fpsModified) + ": a\ndeleted",
                                            "done 1 " + std::to_string(fpsModified) + ": b\ndeleted"}));
}

// A later item of the same group writes a new file under an earlier item's
// source name: the earlier source's deletion, after the commit, must not
// take that new file with it.
TEST_P(ConversionRun, DeletingASourceNeverTakesANewFileUnderItsName) {
  Options.DeleteSource = true;
  const std::string a = Dir.File("a.txt", "a\r\n"), b = Dir.File("b.txt", "b\r\n");
  Add(a);
  Add(b);
  Targets[b] = a;
  const auto report = Convert();
  EXPECT_EQ(report.Results[0].Status, fpsModified);
  EXPECT_EQ(report.Results[1].Status, fpsModified);
  EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "a\n");
  EXPECT_EQ(ReadBytes(a), "b\n");
  EXPECT_FALSE(std::filesystem::exists(b));
}

// Within a group, a failed write (status 10) and a failed rename (the
// target became a folder before the commit) fail their own item only.
TEST_P(ConversionRun, FailuresInsideAGroupStayWithTheirItem) {
  const std::string a = Dir.File("a.txt", "a\r\n"), b = Dir.File("b.txt", std::string(4096, 'b') + "\r\n"),
                    c = Dir.File("c.txt", "c\r\n"), d = Dir.File("d.txt", "d\r\n");
  for (const auto& p : {a, b, c, d}) Add(p);
  SafeFileFailWritesAfter(100);  // only b is larger
  Callbacks.ShowProgress = [&](const std::string& S, const std::string&) {
    if (S == d) std::filesystem::create_directories(OutFolder + "/c.txt/inside");
  };
  const auto report = Convert();
  SafeFileFailWritesAfter(-1);
  ASSERT_EQ(report.Results.size(), 4u);
  EXPECT_EQ(report.Results[0].Status, fpsModified);
  EXPECT_EQ(report.Results[1].Status, fpsSavingFailed);
  EXPECT_EQ(report.Results[2].Status, fpsSavingFailed);
  EXPECT_EQ(report.Results[3].Status, fpsModified);
  EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "a\n");
  EXPECT_FALSE(std::filesystem::exists(OutFolder + "/b.txt"));
  EXPECT_EQ(ReadBytes(OutFolder + "/d.txt"), "d\n");
  EXPECT_EQ(EntriesIn(OutFolder), 3u);  // a, the folder c.txt, d: no temporary file
  EXPECT_EQ(report.FailureCount(), 2);
}

namespace {

// Another program that puts its own file at a name ending in "/a.txt"
// right after the writer renamed the converted file there.
void PutAnotherFileAtA(const std::string& APath) {
  if (!APath.ends_with("/a.txt")) return;
  std::filesystem::rename(APath, APath + ".moved");
  std::ofstream(APath, std::ios::binary) << "theirs";
}

}  // namespace

// An item counts as converted only where its target's name holds the file
// written after the rename: where another program put its own file there,
// the item fails and says so, and its source is not deleted; the others of
// the group are converted (and their sources deleted) as asked. A source in
// place says it of its own name.
TEST_P(ConversionRun, AnItemWhoseNameHoldsAnotherFileAfterItsRenameFailsAndKeepsItsSource) {
  Options.DeleteSource = true;
  const std::string a = AddFile("a.txt"), b = AddFile("b.txt");
  Dir.File("out/b.txt", "old copy\r\n");
  SafeFileAfterRenameForTests(&PutAnotherFileAtA);
  auto report = Convert();
  SafeFileAfterRenameForTests(nullptr);
  ASSERT_EQ(report.Results.size(), 2u);
  EXPECT_EQ(report.Results[0].Status, fpsSavingFailed);
  EXPECT_EQ(report.Results[0].Message,
            "not converted: another file was put at the name of the target " + OutFolder +
                "/a.txt while it was being saved");
  // The window names it in its own words.
  EXPECT_EQ(report.Results[0].RefusedTarget.Refusal, TSafeWriteRefusal::Displaced);
  EXPECT_EQ(report.Results[0].RefusedTarget.Path, OutFolder + "/a.txt");
  EXPECT_FALSE(report.Results[0].RefusedTarget.InPlace);
  EXPECT_TRUE(report.Results[1].RefusedTarget.Empty());
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "theirs");
  EXPECT_EQ(report.Results[1].Status, fpsModified);
  EXPECT_FALSE(std::filesystem::exists(b));
  EXPECT_EQ(ReadBytes(OutFolder + "/b.txt"), "b\n");
  EXPECT_EQ(report.FailureCount(), 1);

  Items.clear();
  const std::string inPlace = Dir.File("in/a.txt", "mine\r\n");
  Add(inPlace);
  Targets[inPlace] = inPlace;
  SafeFileAfterRenameForTests(&PutAnotherFileAtA);
  report = Convert();
  SafeFileAfterRenameForTests(nullptr);
  ASSERT_EQ(report.Results.size(), 1u);
  EXPECT_EQ(report.Results[0].Status, fpsSavingFailed);
  EXPECT_EQ(report.Results[0].Message, "not converted: another file was put at its name while it was being saved");
  EXPECT_TRUE(report.Results[0].RefusedTarget.InPlace);
  EXPECT_EQ(ReadBytes(inPlace), "theirs");
}

namespace {

// What another program does at a copy's name ending in "/a.txt" right
// before the look that decides whether its source is deleted: moves the
// copy away to "a.txt.moved" and puts there its own file, a link to the
// copy moved, or nothing; or leaves no descriptor to open (the soft limit
// lowered to the lowest free number) until that item is done
// (PutTheLimitBack).
enum class TDisplacement { OwnFile, LinkToTheCopy, Nothing, NoDescriptorLeft };
TDisplacement gDisplacement = TDisplacement::OwnFile;
struct rlimit gLimitBeforeTheLook {};
bool gOutOfDescriptors = false;

void DisplaceA(const std::string& ATarget) {
  if (!ATarget.ends_with("/a.txt")) return;
  if (gDisplacement == TDisplacement::NoDescriptorLeft) {
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowest < 0 || ::getrlimit(RLIMIT_NOFILE, &gLimitBeforeTheLook) != 0) return;
    ::close(lowest);
    struct rlimit none = gLimitBeforeTheLook;
    none.rlim_cur = static_cast<rlim_t>(lowest);
    gOutOfDescriptors = ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    return;
  }
  std::filesystem::rename(ATarget, ATarget + ".moved");
  if (gDisplacement == TDisplacement::OwnFile) std::ofstream(ATarget, std::ios::binary) << "theirs";
  if (gDisplacement == TDisplacement::LinkToTheCopy) std::filesystem::create_symlink(ATarget + ".moved", ATarget);
}

void PutTheLimitBack() {
  if (gOutOfDescriptors) ::setrlimit(RLIMIT_NOFILE, &gLimitBeforeTheLook);
  gOutOfDescriptors = false;
}

}  // namespace

// A copy that its save's look found at its name, but that another program
// displaced before the look that decides its source's deletion ("delfile")
// and its opening ("openfile"), fails in the words of a copy displaced
// before the save's look (one moved away with nothing put there, in the
// words of nothing there), and its row says so (ItemDone). One whose look
// cannot be made (no descriptor left) stays converted, as the save's look
// found it: nothing is said of it as not saved, but nothing follows from a
// look not made either. Either way its source stays, and what is at its
// name is not opened; the source kept and the copy not opened are said with
// that look's reason. The others of the group are converted, opened, and
// their sources deleted as asked.
TEST_P(ConversionRun, ACopyDisplacedOrNotLookedAtBeforeItsSourceIsDeletedOrItIsOpenedFailsAndKeepsItsSource) {
  Options.OpenTarget = true;
  std::vector<std::string> opened;
  std::vector<TFileProcessStatus> rows;
  Callbacks.OpenFile = [&](const std::string& APath) {
    opened.push_back(APath);
    return std::string();
  };
  Callbacks.ItemDone = [&](const TConversionItem&, TFileProcessStatus AStatus, bool) {
    PutTheLimitBack();
    rows.push_back(AStatus);
  };
  const std::string a = AddFile("a.txt"), b = AddFile("b.txt");
  const std::string copy = OutFolder + "/a.txt";
  const struct {
    const char* What;
    TDisplacement Displacement;
  } cases[] = {{"another file put there", TDisplacement::OwnFile},
               {"a link to the copy put there", TDisplacement::LinkToTheCopy},
               {"nothing left there", TDisplacement::Nothing},
               {"no descriptor left for the look", TDisplacement::NoDescriptorLeft}};
  ConversionRunBeforeTargetLookForTests(&DisplaceA);
  for (const bool deleting : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.What) + (deleting ? ", delfile" : ", openfile only"));
      const bool displaced = c.Displacement != TDisplacement::NoDescriptorLeft;
      Options.DeleteSource = deleting;
      gDisplacement = c.Displacement;
      std::filesystem::remove_all(OutFolder);
      std::filesystem::create_directory(OutFolder);
      Dir.File("b.txt", "b\r\n");
      opened.clear();
      rows.clear();
      const auto report = Convert();
      PutTheLimitBack();
      ASSERT_EQ(report.Results.size(), 2u);
      EXPECT_EQ(report.Results[0].Status, displaced ? fpsSavingFailed : fpsModified);
      if (c.Displacement == TDisplacement::Nothing) {
        // Nothing there is said as what that look found.
        EXPECT_EQ(report.Results[0].Reason, "the file saved was removed or moved away from " + copy +
                                                " after its rename: " + std::strerror(ENOENT));
        EXPECT_EQ(report.Results[0].Message, "");
        EXPECT_TRUE(report.Results[0].RefusedTarget.Empty());
      } else if (displaced) {
        EXPECT_EQ(report.Results[0].Message, "not converted: another file was put at the name of the target " + copy +
                                                 " while it was being saved");
        EXPECT_EQ(report.Results[0].RefusedTarget.Refusal, TSafeWriteRefusal::Displaced);
        EXPECT_EQ(report.Results[0].RefusedTarget.Path, copy);
        EXPECT_FALSE(report.Results[0].RefusedTarget.InPlace);
      } else {
        const std::string why = std::string("its copy could not be looked at again: ") + std::strerror(EMFILE);
        EXPECT_EQ(report.Results[0].Reason, "");
        EXPECT_EQ(report.Results[0].Message, deleting ? "the source was kept: " + why : "");
        EXPECT_EQ(report.Results[0].NotOpened,
                  "it could not be looked at again: " + std::string(std::strerror(EMFILE)));
        EXPECT_TRUE(report.Results[0].RefusedTarget.Empty());
      }
      EXPECT_EQ(ReadBytes(a), "a\r\n");
      EXPECT_EQ(ReadBytes(displaced ? copy + ".moved" : copy), "a\n");
      EXPECT_EQ(report.Results[1].Status, fpsModified);
      EXPECT_EQ(std::filesystem::exists(b), !deleting);
      EXPECT_EQ(report.FailureCount(), displaced ? 1 : 0);
      EXPECT_EQ(rows, (std::vector<TFileProcessStatus>{displaced ? fpsSavingFailed : fpsModified, fpsModified}));
      EXPECT_EQ(opened, std::vector<std::string>{OutFolder + "/b.txt"});
    }
  }
  ConversionRunBeforeTargetLookForTests(nullptr);
}

namespace {

// What another program does right before a copy's rename into gRenameActIn:
// removes its temporary file (noted in gRenamedTemporary), or moves it away
// and puts its own file at that name, or removes the file the copy was to
// replace.
enum class TBeforeRename { TemporaryRemoved, TemporarySwapped, TargetRemoved };
TBeforeRename gBeforeRename = TBeforeRename::TemporaryRemoved;
std::string gRenameActIn, gRenamedTemporary;
void ActBeforeTheRename(const std::string& ATarget) {
  if (gBeforeRename == TBeforeRename::TargetRemoved) {
    std::filesystem::remove(ATarget);
    return;
  }
  for (const auto& e : std::filesystem::directory_iterator(gRenameActIn)) {
    if (!e.path().filename().string().ends_with(".tmp")) continue;
    gRenamedTemporary = e.path().string();
    std::filesystem::rename(gRenamedTemporary, gRenameActIn + "/moved");
    if (gBeforeRename == TBeforeRename::TemporarySwapped) std::ofstream(gRenamedTemporary) << "theirs";
  }
}

}  // namespace

// A copy whose temporary file another program removed before its rename
// fails in words of that file gone, with the look's reason; one whose
// temporary file it replaced, in words of another file put at that
// temporary name; one whose file to replace it removed, in words of that
// file gone: never words of another file put at the target's name, nor of
// one replaced there. The window's words, which name a target, name none of
// them. Its source stays.
TEST_P(ConversionRun, ACopyWhoseTemporaryFileOrFileToReplaceWentIsSaidSo) {
  Options.DeleteSource = true;
  const std::string a = AddFile("a.txt"), copy = OutFolder + "/a.txt";
  gRenameActIn = OutFolder;
  SafeFileWithoutUnnamedFilesForTests(true);
  SafeFileBeforeRenameForTests(&ActBeforeTheRename);
  for (const TBeforeRename act :
       {TBeforeRename::TemporaryRemoved, TBeforeRename::TemporarySwapped, TBeforeRename::TargetRemoved}) {
    SCOPED_TRACE(static_cast<int>(act));
    gBeforeRename = act;
    gRenamedTemporary.clear();
    std::filesystem::remove_all(OutFolder);
    std::filesystem::create_directory(OutFolder);
    if (act == TBeforeRename::TargetRemoved) Dir.File("out/a.txt", "old\r\n");
    const auto report = Convert();
    ASSERT_EQ(report.Results.size(), 1u);
    const TConversionResult& r = report.Results[0];
    EXPECT_EQ(r.Status, fpsSavingFailed);
    if (act == TBeforeRename::TargetRemoved) {
      EXPECT_EQ(r.Message, "not converted: the target " + copy +
                               " was removed or moved away while it was being converted; nothing was saved");
    } else if (act == TBeforeRename::TemporarySwapped) {
      EXPECT_EQ(r.Message, "not converted: another file was put at the name of its temporary file " +
                               gRenamedTemporary + " while it was being saved");
      EXPECT_EQ(ReadBytes(gRenamedTemporary), "theirs");
    } else {
      EXPECT_EQ(r.Reason, "its temporary file " + gRenamedTemporary +
                              " was removed or moved away before its rename: " + std::strerror(ENOENT));
      EXPECT_EQ(r.Message, "");
    }
    EXPECT_NE(act != TBeforeRename::TargetRemoved, gRenamedTemporary.empty());
    EXPECT_TRUE(r.RefusedTarget.Empty());
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(ReadBytes(a), "a\r\n");
  }
  SafeFileBeforeRenameForTests(nullptr);
  SafeFileWithoutUnnamedFilesForTests(false);
}

namespace {

// Another program removes the copy ending in "/a.txt" right before the look
// that decides whether its source is deleted, and puts a file of its own
// with the same bytes there: made under names of its own until one gets the
// number the copy had, which a file system gives again once it is free (a
// bounded number of tries tell that it is not), then moved to the copy's
// name.
void ReplaceAByANewFile(const std::string& ATarget) {
  namespace fs = std::filesystem;
  if (!ATarget.ends_with("/a.txt")) return;
  struct stat copy {};
  if (::stat(ATarget.c_str(), &copy) != 0) return;
  fs::remove(ATarget);
  std::vector<std::string> made;
  for (struct stat st {}; made.size() < 64 && st.st_ino != copy.st_ino;) {
    made.push_back(ATarget + ".new" + std::to_string(made.size()));
    std::ofstream(made.back(), std::ios::binary) << "a\n";
    if (::stat(made.back().c_str(), &st) != 0) break;
  }
  fs::rename(made.back(), ATarget);
  made.pop_back();
  for (const std::string& other : made) fs::remove(other);
}

}  // namespace

// The copy is held until that look, so that the file put at its name cannot
// have got its number: it is told for another file, and its source stays.
// A copy written without a name (O_TMPFILE) stays open at least until it
// gets its name; one written under a temporary name (where a file system
// makes no unnamed file) would be closed before its rename: each is held
// all the same.
TEST_P(ConversionRun, ACopyRemovedAndReplacedBeforeTheLookThatDeletesItsSourceKeepsItsSource) {
  Options.DeleteSource = true;
  const std::string a = AddFile("a.txt"), b = AddFile("b.txt");
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "written under a temporary name" : "written without a name");
    std::filesystem::remove_all(OutFolder);
    std::filesystem::create_directory(OutFolder);
    Dir.File("b.txt", "b\r\n");
    SafeFileWithoutUnnamedFilesForTests(named);
    ConversionRunBeforeTargetLookForTests(&ReplaceAByANewFile);
    const auto report = Convert();
    ConversionRunBeforeTargetLookForTests(nullptr);
    SafeFileWithoutUnnamedFilesForTests(false);
    ASSERT_EQ(report.Results.size(), 2u);
    EXPECT_EQ(report.Results[0].Status, fpsSavingFailed);
    EXPECT_EQ(report.Results[0].RefusedTarget.Refusal, TSafeWriteRefusal::Displaced);
    EXPECT_EQ(ReadBytes(a), "a\r\n");
    EXPECT_EQ(report.Results[1].Status, fpsModified);
    EXPECT_FALSE(std::filesystem::exists(b));
  }
}

// A run whose looks after each rename cannot be made for want of
// descriptors: every copy stands complete at its name, and is converted,
// never said not saved; with "delfile" each source stays, as nothing
// decides that the copy is still there, and that is said with the look's
// reason. Without it nothing is said.
TEST_P(ConversionRun, ACopyWhoseLooksAfterItsRenameCannotBeMadeForWantOfDescriptorsIsConverted) {
  const std::string a = AddFile("a.txt"), b = AddFile("b.txt");
  for (const bool deleting : {true, false}) {
    SCOPED_TRACE(deleting ? "delfile" : "no delfile");
    Options.DeleteSource = deleting;
    std::filesystem::remove_all(OutFolder);
    std::filesystem::create_directory(OutFolder);
    SafeFileLandedLookFailsForTests(EMFILE);
    const auto report = Convert();
    SafeFileLandedLookFailsForTests(0);
    ASSERT_EQ(report.Results.size(), 2u);
    for (const auto& r : report.Results) {
      SCOPED_TRACE(r.Path);
      EXPECT_EQ(r.Status, fpsModified) << r.Reason;
      EXPECT_EQ(r.Message, deleting ? std::string("the source was kept: its copy could not be looked at again: ") +
                                          std::strerror(EMFILE)
                                    : "");
      EXPECT_EQ(ReadBytes(OutFolder + "/" + std::filesystem::path(r.Path).filename().string()),
                r.Path == a ? "a\n" : "b\n");
    }
    EXPECT_EQ(ReadBytes(a), "a\r\n");
    EXPECT_EQ(ReadBytes(b), "b\r\n");
    EXPECT_EQ(report.FailureCount(), 0);
  }
}

// On a file system whose numbers do not last (FUSE), a file that no
// descriptor holds shows another number once the kernel forgot it: the look
// before each source is deleted, or its copy opened, still meets the copy
// written as it was, so every source goes, every copy is opened, and no
// item fails or says a word.
TEST_P(ConversionRun, WhereNumbersDoNotLastEveryCopyIsMetAgainBeforeItsSourceIsDeletedOrItIsOpened) {
  std::vector<std::string> opened;
  Callbacks.OpenFile = [&](const std::string& APath) {
    opened.push_back(APath);
    return std::string();
  };
  const struct {
    const char* What;
    bool Delete, Open;
  } cases[] = {{"delfile", true, false}, {"openfile", false, true}, {"both", true, true}};
  const std::vector<std::string> names{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Options.DeleteSource = c.Delete;
    Options.OpenTarget = c.Open;
    Items.clear();
    opened.clear();
    std::filesystem::remove_all(OutFolder);
    std::filesystem::create_directory(OutFolder);
    std::vector<std::string> sources, copies;
    for (const auto& name : names) {
      sources.push_back(AddFile(name));
      copies.push_back(OutFolder + "/" + name);
    }
    NumbersDoNotLastForTests(true);
    SafeFileRenumberUnheldForTests(true);
    const auto report = Convert();
    SafeFileRenumberUnheldForTests(false);
    NumbersDoNotLastForTests(false);
    ASSERT_EQ(report.Results.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(report.Results[i].Status, fpsModified) << report.Results[i].Reason;
      EXPECT_EQ(report.Results[i].Message, "");
      EXPECT_EQ(std::filesystem::exists(sources[i]), !c.Delete) << sources[i];
      EXPECT_EQ(ReadBytes(copies[i]), names[i].substr(0, 1) + "\n");
    }
    EXPECT_EQ(opened, c.Open ? copies : std::vector<std::string>{});
  }
}

// On a disk whose numbers do not last (FUSE), a source is met by the number
// it was looked at under from its look to its load, and by the one it was
// read under from its load to its delete: both are held meanwhile. The
// kernel forgets every file no descriptor holds right before each load; a
// source met by a new number there was said replaced, and one met so at its
// delete was kept as changed.
TEST_P(ConversionRun, OnADiskWhoseNumbersDoNotLastASourceIsMetByItsNumberFromItsLookToItsDelete) {
  if (::geteuid() != 0 || ::access("/proc/sys/vm/drop_caches", W_OK) != 0)
    GTEST_SKIP() << "needs root to mount a file system and have the kernel forget files";
  const std::string at = Dir / "exfat";
  const TImageMount mount(Dir / "exfat.img", at, "mkfs.exfat IMG", "mount -t exfat-fuse -o loop,umask=077 IMG AT");
  if (!mount.Mounted()) GTEST_SKIP() << "exFAT cannot be mounted through FUSE here";
  std::vector<std::string> sources;
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
    sources.push_back(Dir.File(std::string("exfat/") + name + ".txt", std::string(name) + "\r\n"));
    Add(sources.back());
  }
  Options.DeleteSource = true;
  ConversionRunBeforeLoadForTests([](const std::string&) { DropFileCaches(); });
  const auto report = Convert();
  ConversionRunBeforeLoadForTests(nullptr);
  ASSERT_EQ(report.Results.size(), sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(sources[i]);
    EXPECT_EQ(report.Results[i].Status, fpsModified) << report.Results[i].Reason;
    EXPECT_EQ(report.Results[i].Message, "");
    EXPECT_FALSE(std::filesystem::exists(sources[i]));
    EXPECT_EQ(ReadBytes(OutFolder + "/" + std::filesystem::path(sources[i]).filename().string()),
              std::filesystem::path(sources[i]).stem().string() + "\n");
  }
}

// A target that is a listed source still to come, on a disk whose numbers do
// not last, is refused by its path too: the kernel forgets every file before
// each load, so that the number noted for that source when the run began
// tells nothing, and the source would be written over before its turn.
TEST_P(ConversionRun, OnADiskWhoseNumbersDoNotLastAListedSourceToComeIsNeverATarget) {
  if (::geteuid() != 0 || ::access("/proc/sys/vm/drop_caches", W_OK) != 0)
    GTEST_SKIP() << "needs root to mount a file system and have the kernel forget files";
  const std::string at = Dir / "exfat";
  const TImageMount mount(Dir / "exfat.img", at, "mkfs.exfat IMG", "mount -t exfat-fuse -o loop,umask=077 IMG AT");
  if (!mount.Mounted()) GTEST_SKIP() << "exFAT cannot be mounted through FUSE here";
  // The first item's load comes between the noting of the sources and the
  // second's look at its target.
  AddFile("first.txt");
  const std::string a = Dir.File("exfat/a.txt", "a\r\n"), b = Dir.File("exfat/b.txt", "b\r\n");
  Add(a);
  Add(b);
  Targets[a] = b;
  Targets[b] = OutFolder + "/b.txt";
  ConversionRunBeforeLoadForTests([](const std::string&) { DropFileCaches(); });
  const auto report = Convert();
  ConversionRunBeforeLoadForTests(nullptr);
  ASSERT_EQ(report.Results.size(), 3u);
  EXPECT_EQ(report.Results[1].Status, fpsFileExists) << report.Results[1].Reason;
  EXPECT_EQ(report.Results[1].OtherSource, b);
  EXPECT_EQ(report.Results[2].Status, fpsModified);
  EXPECT_EQ(ReadBytes(OutFolder + "/b.txt"), "b\n");
}

// Two sources whose names differ only in case name one target on a disk
// that folds case: the second finds there the copy of the first (which FUSE
// shows under another number by that name) and is refused as a target this
// run wrote, never written over it: the first's source was deleted, and its
// copy is all that is left of it. Where case counts, both are written.
TEST_P(ConversionRun, OnADiskThatFoldsCaseATargetWrittenUnderAnotherCaseIsNotReplaced) {
  Options.DeleteSource = true;
  const std::string first = Dir.File("src/Index.html", "A\r\n"), second = Dir.File("src/index.html", "b\r\n");
  Add(first);
  Add(second);
  {
    SCOPED_TRACE("case counts");
    const auto report = Convert();
    ASSERT_EQ(report.Results.size(), 2u);
    EXPECT_EQ(report.Results[0].Status, fpsModified);
    EXPECT_EQ(report.Results[1].Status, fpsModified);
    EXPECT_EQ(ReadBytes(OutFolder + "/Index.html"), "A\n");
    EXPECT_EQ(ReadBytes(OutFolder + "/index.html"), "b\n");
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  const std::string at = Dir / "exfat";
  const TImageMount mount(Dir / "exfat.img", at, "mkfs.exfat IMG", "mount -t exfat-fuse -o loop,umask=077 IMG AT");
  if (!mount.Mounted()) GTEST_SKIP() << "exFAT cannot be mounted through FUSE here";
  Dir.File("src/Index.html", "A\r\n");
  Dir.File("src/index.html", "b\r\n");
  Targets[first] = at + "/Index.html";
  Targets[second] = at + "/index.html";
  const auto report = Convert();
  ASSERT_EQ(report.Results.size(), 2u);
  EXPECT_EQ(report.Results[0].Status, fpsModified) << report.Results[0].Reason;
  EXPECT_EQ(report.Results[1].Status, fpsFileExists) << report.Results[1].Reason;
  EXPECT_EQ(report.Results[1].OtherSource, first);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_EQ(ReadBytes(second), "b\r\n");
  EXPECT_EQ(ReadBytes(at + "/Index.html"), "A\n");

  // In the window, sources kept: the file there from before is asked about,
  // the run's own copy under another case of its name is not (a yes could
  // not be honoured), and the row says why, as batch mode does.
  Options.DeleteSource = false;
  Dir.File("src/Index.html", "C\r\n");
  std::vector<std::string> asked;
  Callbacks.AskOverwrite = [&asked](const std::string&, const std::string& ATarget) {
    asked.push_back(ATarget);
    return true;
  };
  const auto again = Convert();
  ASSERT_EQ(again.Results.size(), 2u);
  EXPECT_EQ(asked, std::vector<std::string>{at + "/Index.html"});
  EXPECT_EQ(again.Results[0].Status, fpsModified) << again.Results[0].Reason;
  EXPECT_EQ(again.Results[1].Status, fpsFileExists);
  EXPECT_EQ(again.Results[1].Reason, "the target " + at + "/index.html was written from " + first + " in this run");
  EXPECT_EQ(ReadBytes(at + "/Index.html"), "C\n");
}

// On exFAT through FUSE, which folds "A" and "a" but keeps "Straße" and
// "STRASSE" apart: the run lists the save folder once it must tell whether
// A.txt is its copy a.txt (one entry for both: refused), and keeps that
// listing as its own renames change it. Once Straße.txt is written, another
// program puts a copy of it at STRASSE.txt with its times, size and bits,
// so that it shows the run's copy's version: a change of the folder that is
// not the run's own (its times show it), for which the folder is listed
// again, and the next source of that name meets a file of its own there
// and replaces it.
TEST_P(ConversionRun, AFolderListedToTellCaseIsListedAgainForAChangeThatIsNotTheRunsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  const TImageMount mount(Dir / "exfat.img", Dir / "exfat", "mkfs.exfat IMG",
                          "mount -t exfat-fuse -o loop,umask=077 IMG AT");
  if (!mount.Mounted()) GTEST_SKIP() << "exFAT cannot be mounted through FUSE here";
  Options.DeleteSource = true;  // each copy's version is taken
  const std::string at = Dir / "exfat/out";
  ASSERT_TRUE(std::filesystem::create_directories(at));
  const auto run = std::make_shared<TRunFolders>();
  Callbacks.BuildTarget = [&](const TConversionItem& AItem, std::string& ATarget, TFolderFailure& AWhy,
                              TSafeWriteFolder& AFolder) {
    ATarget = at + "/" + std::filesystem::path(AItem.Path).filename().string();
    AFolder.Named = at;
    AFolder.Run = run;
    return MakeFoldersForWrite(at, TFolderCopy{}, &AWhy.Report, &AFolder);
  };
  const std::string a = Dir.File("one/a.txt", "a\r\n"), bigA = Dir.File("two/A.txt", "A\r\n");
  const std::string straße = Dir.File("three/Straße.txt", "s\r\n"), strasse = Dir.File("four/STRASSE.txt", "S\r\n");
  for (const std::string& source : {a, bigA, straße, strasse}) Add(source);
  Callbacks.ItemDone = [&](const TConversionItem& AItem, TFileProcessStatus, bool) {
    if (AItem.Path != straße) return;
    std::ofstream(at + "/STRASSE.txt", std::ios::binary) << ReadBytes(at + "/Straße.txt");
    struct stat copy {};
    ASSERT_EQ(::stat((at + "/Straße.txt").c_str(), &copy), 0);
    const timespec times[] = {copy.st_atim, copy.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (at + "/STRASSE.txt").c_str(), times, 0), 0);
    // The folder's times as that program leaves them, whatever the disk's
    // clock tick: another than the run's rename left.
    const timespec old[] = {{978307200, 0}, {978307200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at.c_str(), old, 0), 0);
  };
  const auto report = Convert();
  ASSERT_EQ(report.Results.size(), 4u);
  EXPECT_EQ(report.Results[0].Status, fpsModified) << report.Results[0].Reason;
  EXPECT_EQ(report.Results[1].Status, fpsFileExists);
  EXPECT_EQ(report.Results[1].Reason,
            "the target " + at + "/A.txt was written from " + a + " in this run, whose file was deleted after it");
  EXPECT_EQ(report.Results[2].Status, fpsModified) << report.Results[2].Reason;
  EXPECT_EQ(report.Results[3].Status, fpsModified) << report.Results[3].Reason;
  EXPECT_EQ(ReadBytes(at + "/a.txt"), "a\n");
  EXPECT_EQ(ReadBytes(at + "/Straße.txt"), "s\n");
  EXPECT_EQ(ReadBytes(at + "/STRASSE.txt"), "S\n");
}

// Where numbers last, a name that differs only in case from a target in
// flight or written is begun without waiting for that one's commit once
// both stand as files of their own (two numbers are two files): a second
// run of a.txt and A.txt into one folder commits them together, one flush
// of that folder, and writes both.
TEST_P(ConversionRun, ANameUnderAnotherCaseOfATargetWaitsForNoCommitWhereNumbersTellThemApart) {
  const auto run = std::make_shared<TRunFolders>();
  Callbacks.BuildTarget = [&](const TConversionItem& AItem, std::string& ATarget, TFolderFailure& AWhy,
                              TSafeWriteFolder& AFolder) {
    ATarget = OutFolder + "/" + std::filesystem::path(AItem.Path).filename().string();
    AFolder.Named = OutFolder;
    AFolder.Run = run;
    return MakeFoldersForWrite(OutFolder, TFolderCopy{}, &AWhy.Report, &AFolder);
  };
  Add(Dir.File("one/a.txt", "a\r\n"));
  Add(Dir.File("two/A.txt", "A\r\n"));
  Dir.File("out/a.txt", "old a");
  Dir.File("out/A.txt", "old A");
  const uint64_t before = SafeFileFolderFlushesForTests();
  const auto report = Convert();
  ASSERT_EQ(report.Results.size(), 2u);
  for (const auto& r : report.Results) EXPECT_EQ(r.Status, fpsModified) << r.Path << ": " << r.Reason;
  EXPECT_EQ(SafeFileFolderFlushesForTests() - before, 1u);
  EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "a\n");
  EXPECT_EQ(ReadBytes(OutFolder + "/A.txt"), "A\n");
}

namespace {

// Another program puts its own file at the name of the FAT file AFile
// through another case of it ("A.TXT" for "a.txt"): written under a name
// of its own, then renamed there.
void PutTheirsThroughAnotherCase(const std::string& AFile) {
  const std::string folder = AFile.substr(0, AFile.rfind('/'));
  std::ofstream(folder + "/THEIRS.TMP", std::ios::binary) << "theirs, longer";
  std::filesystem::rename(folder + "/THEIRS.TMP", folder + "/A.TXT");
}

}  // namespace

// A copy on a disk through FUSE that folds case, whose source was deleted,
// that another program then removed and put its own file in place of,
// through another case of its name: the next target under another case of
// that name meets that program's file, which is no copy of this run, and is
// asked about as any existing file.
TEST_F(ConversionRunOneByOne, AFilePutInPlaceOfACopyIsNotSaidToBeWrittenInThisRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  const std::string at = Dir / "fat";
  const TImageMount mount(Dir / "fat.img", at, "mkfs.vfat IMG", "fusefat -o rw+ IMG AT");
  if (!mount.Mounted()) GTEST_SKIP() << "FAT cannot be mounted through FUSE here";
  Options.DeleteSource = true;
  const std::string first = Dir.File("one/A.txt", "A\r\n"), second = Dir.File("two/a.txt", "b\r\n");
  Add(first);
  Add(second);
  Targets[first] = at + "/A.txt";
  Targets[second] = at + "/a.txt";
  // Once the first is done, its source deleted: not before its copy's looks,
  // which would then find that program's file and keep the source.
  Callbacks.ItemDone = [&](const TConversionItem& AItem, TFileProcessStatus, bool) {
    if (AItem.Path != first) return;
    std::filesystem::remove(at + "/A.txt");
    std::ofstream(at + "/THEIRS.TMP", std::ios::binary) << "theirs, 15 byte";
    std::filesystem::rename(at + "/THEIRS.TMP", at + "/A.TXT");
  };
  std::vector<std::string> asked;
  Callbacks.AskOverwrite = [&asked](const std::string&, const std::string& ATarget) {
    asked.push_back(ATarget);
    return false;
  };
  const auto report = Convert();
  ASSERT_EQ(report.Results.size(), 2u);
  EXPECT_EQ(report.Results[0].Status, fpsModified) << report.Results[0].Reason;
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_EQ(asked, std::vector<std::string>{at + "/a.txt"});
  EXPECT_EQ(report.Results[1].Status, fpsFileExists);
  EXPECT_EQ(report.Results[1].Reason, "the target " + at + "/a.txt exists and was not to be replaced");
  EXPECT_EQ(ReadBytes(at + "/a.txt"), "theirs, 15 byte");
  EXPECT_EQ(ReadBytes(second), "b\r\n");
}

namespace {

// The save folder of the test below, in which another member of the group
// moves the folder "docs" away and makes "DOCS" in its place, with a file
// "x.txt" of its own in it where gPutX.
std::string gGroupOut;
bool gPutX = false;
void MoveDocsAway() {
  if (::rename((gGroupOut + "/docs").c_str(), (gGroupOut + "/old").c_str()) != 0 ||
      ::mkdir((gGroupOut + "/DOCS").c_str(), 0777) != 0)
    ADD_FAILURE() << "docs not moved away in " << gGroupOut;
  if (gPutX) std::ofstream(gGroupOut + "/DOCS/x.txt", std::ios::binary) << "X";
}

}  // namespace

// On exFAT through FUSE, mounted for a group, a folder held as "docs" and
// met again as "Docs" is entered by the name it is held under: FUSE gives
// each name a node of its own, which follows the name, not the folder.
// Another member moves "docs" away and makes "DOCS" in its place: right
// before the temporary file of the second item ("Docs/y.txt") is renamed,
// or, with a file "x.txt" of its own in it, once the second item
// ("Docs/x.txt") is prepared. Its file fails in the words of the folder
// moved, nothing of it is written into "DOCS", no temporary file stays, and
// its source is kept.
TEST_F(ConversionRunOneByOne, AFolderMetAgainUnderAnotherCaseOfItsNameIsEnteredByTheNameItIsHeldUnder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  // Each file is committed on its own: the first is saved before the move.
  const TSafeFileGroup::TLimits limits{1, int64_t{1} << 40, std::chrono::hours(1)};
  SetSafeFileGroupLimitsForTests(&limits);
  // The words of the second item's line: before and after the folder named.
  const struct {
    const char* second;
    bool atRename;
    TSafeWriteRefusal refusal;
    const char* before;
    const char* after;
  } cases[] = {
      {"Docs/y.txt", true, TSafeWriteRefusal::FolderNotAtName, "the folder ",
       " was moved away or replaced while it was being saved; the file was not saved at its name"},
      {"Docs/x.txt", false, TSafeWriteRefusal::AnotherFolderAtName, "another folder was put at the name of the folder ",
       " while it was being saved; nothing was saved into it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    const std::string at = Dir / "exfat";
    const TImageMount mount(Dir / "exfat.img", at, "mkfs.exfat IMG", "mount -t exfat-fuse -o loop,umask=002 IMG AT");
    if (!mount.Mounted()) GTEST_SKIP() << "exFAT cannot be mounted through FUSE here";
    Items.clear();
    Options.DeleteSource = true;
    const std::string first = Dir.File("src/docs/x.txt", "x\r\n");
    const std::string second = Dir.File(std::string("src/") + c.second, "y\r\n");
    Add(first);
    Add(second);
    gGroupOut = at + "/out";
    gPutX = !c.atRename;
    const auto run = std::make_shared<TRunFolders>();
    Callbacks.BuildTarget = [&](const TConversionItem& AItem, std::string& ATarget, TFolderFailure& AWhy,
                                TSafeWriteFolder& AFolder) {
      const std::filesystem::path source(AItem.Path);
      const std::string folder = gGroupOut + "/" + source.parent_path().filename().string();
      ATarget = folder + "/" + source.filename().string();
      AFolder.Named = gGroupOut;
      AFolder.Run = run;
      return MakeFoldersForWrite(folder, TFolderCopy{}, &AWhy.Report, &AFolder);
    };
    Callbacks.ShowProgress = [&](const std::string& APath, const std::string&) {
      if (APath == second && !c.atRename) MoveDocsAway();
    };
    if (c.atRename)
      SafeFileBeforeRenameForTests([](const std::string& ATarget) {
        if (ATarget.ends_with("/y.txt")) MoveDocsAway();
      });
    const auto report = Convert();
    SafeFileBeforeRenameForTests(nullptr);
    ASSERT_EQ(report.Results.size(), 2u);
    EXPECT_EQ(report.Results[0].Status, fpsModified) << report.Results[0].Reason;
    EXPECT_EQ(ReadBytes(gGroupOut + "/old/x.txt"), "x\n");
    EXPECT_EQ(report.Results[1].Status, fpsSavingFailed);
    const std::string docs = gGroupOut + "/docs";
    EXPECT_EQ(report.Results[1].Message, std::string("not converted: ") + c.before + docs + c.after);
    EXPECT_EQ(report.Results[1].RefusedTarget.Refusal, c.refusal);
    EXPECT_EQ(report.Results[1].RefusedTarget.Path, docs);
    EXPECT_EQ(ReadBytes(second), "y\r\n");
    EXPECT_EQ(ReadBytes(gGroupOut + "/DOCS/x.txt"), gPutX ? "X" : "");
    for (const auto& e : std::filesystem::recursive_directory_iterator(at))
      EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
  }
}

namespace {

// Once a run: waits into the next tick of FAT's two-second clock, so that
// every file of the group is renamed in a later tick than it was written.
std::atomic<bool> gTickCrossed{false};
void CrossATickOnce(const std::string&) {
  if (gTickCrossed.exchange(true)) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::chrono::seconds next((std::chrono::duration_cast<std::chrono::seconds>(now).count() / 2 + 1) * 2);
  std::this_thread::sleep_for(next - now + std::chrono::milliseconds(50));
}

}  // namespace

// Sources saved with delfile into one folder on a disk through FUSE whose
// rename moves a file's times: on NTFS through ntfs-3g its change time, on
// FAT through fusefat its modification time too, which it sets to the moment
// of the rename on its two-second tick. Each copy, renamed in a later tick
// than it was written, counts as landed and its source goes, whether the
// look right after its rename went along its path or, for want of
// descriptors, only into the folder written into. A second source of one
// name meets the copy of the first, which the run still tells as its own,
// and is refused: the first's source was deleted, and its copy is all that
// is left of it.
TEST_P(ConversionRun, OnADiskWhoseRenameMovesAFilesTimesEachCopyLandsAndIsNeverWrittenOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  const struct {
    std::string name, make, mount;
  } disks[] = {
      {"ntfs", "mkntfs -F -Q IMG", "ntfs-3g IMG AT"},
      {"fat", "mkfs.vfat IMG", "fusefat -o rw+ IMG AT"},
  };
  for (const auto& d : disks) {
    for (const bool roomless : {false, true}) {
      SCOPED_TRACE(d.name + (roomless ? ", looked at in the folder written into" : ", looked at along the path"));
      const std::string at = Dir / d.name;
      const TImageMount mount(Dir / (d.name + ".img"), at, d.make, d.mount);
      if (!mount.Mounted()) GTEST_SKIP() << d.name << " cannot be mounted through FUSE here";
      Items.clear();
      Targets.clear();
      Options.DeleteSource = true;
      const std::string sources = Dir / (d.name + (roomless ? "-roomless" : ""));
      std::vector<std::string> firsts;
      for (const std::string name : {"a", "b", "c", "d"}) {
        firsts.push_back(Dir.File(sources + "/one/" + name + ".txt", name + "\r\n"));
        Add(firsts.back());
        Targets[firsts.back()] = at + "/" + name + ".txt";
      }
      const std::string second = Dir.File(sources + "/two/a.txt", "two\r\n");
      Add(second);
      Targets[second] = at + "/a.txt";
      gTickCrossed = false;
      SafeFileBeforeRenameForTests(&CrossATickOnce);
      if (roomless) {
        SafeFileAfterRenameForTests([](const std::string&) { SafeFileLandedLookFailsForTests(EMFILE); });
        ConversionRunBeforeTargetLookForTests([](const std::string&) { SafeFileLandedLookFailsForTests(0); });
      }
      const auto report = Convert();
      SafeFileBeforeRenameForTests(nullptr);
      SafeFileAfterRenameForTests(nullptr);
      ConversionRunBeforeTargetLookForTests(nullptr);
      SafeFileLandedLookFailsForTests(0);
      ASSERT_EQ(report.Results.size(), firsts.size() + 1);
      for (size_t i = 0; i < firsts.size(); ++i) {
        SCOPED_TRACE(firsts[i]);
        EXPECT_EQ(report.Results[i].Status, fpsModified) << report.Results[i].Message;
        EXPECT_FALSE(report.Results[i].SourceKept) << report.Results[i].Message;
        EXPECT_FALSE(std::filesystem::exists(firsts[i]));
        const std::string name = std::filesystem::path(firsts[i]).stem();
        EXPECT_EQ(ReadBytes(at + "/" + name + ".txt"), name + "\n");
      }
      EXPECT_EQ(report.Results.back().Status, fpsFileExists) << report.Results.back().Reason;
      EXPECT_EQ(ReadBytes(second), "two\r\n");
    }
  }
}

// Another program replaces a file of the run through another case of its
// name, on a disk through FUSE that folds case, whose kernel keeps what the
// daemon told of a name for a minute (as a daemon may ask): a copy right
// after its rename, a copy right before the look that decides whether its
// source is deleted, or a source after its load. The kernel still knows the
// name as it was and shows what it remembers of it (its number, size and
// times): only the daemon knows better. So the version a copy must show is
// taken through the descriptor it was written by before its rename, and the
// looks at a copy and at a source before its delete ask the daemon. A copy
// replaced fails and keeps its source; a source replaced is left.
TEST_P(ConversionRun, AFileReplacedThroughAnotherCaseOfItsNameOnAFuseDiskIsNeverTakenForTheRunsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  enum class TReplaced { CopyAfterItsRename, CopyBeforeItsSourcesDelete, SourceBeforeItsDelete };
  for (const TReplaced replaced :
       {TReplaced::CopyAfterItsRename, TReplaced::CopyBeforeItsSourcesDelete, TReplaced::SourceBeforeItsDelete}) {
    SCOPED_TRACE(static_cast<int>(replaced));
    const std::string at = Dir / "fat";
    const TImageMount mount(Dir / "fat.img", at, "mkfs.vfat IMG",
                            "fusefat -o rw+,attr_timeout=60,entry_timeout=60 IMG AT");
    if (!mount.Mounted()) GTEST_SKIP() << "FAT cannot be mounted through FUSE here";
    Items.clear();
    Targets.clear();
    Options.DeleteSource = true;
    const bool copy = replaced != TReplaced::SourceBeforeItsDelete;
    const std::string source = copy ? Dir.File("in/a.txt", "a\r\n") : Dir.File("fat/a.txt", "a\r\n");
    Add(source);
    if (copy) Targets[source] = at + "/a.txt";
    if (replaced == TReplaced::CopyAfterItsRename) SafeFileAfterRenameForTests(&PutTheirsThroughAnotherCase);
    if (replaced == TReplaced::CopyBeforeItsSourcesDelete)
      ConversionRunBeforeTargetLookForTests(&PutTheirsThroughAnotherCase);
    if (replaced == TReplaced::SourceBeforeItsDelete)
      ConversionRunBeforeTargetLookForTests([](const std::string& ATarget) {
        PutTheirsThroughAnotherCase(std::filesystem::path(ATarget).parent_path().parent_path() / "fat/a.txt");
      });
    const auto report = Convert();
    SafeFileAfterRenameForTests(nullptr);
    ConversionRunBeforeTargetLookForTests(nullptr);
    ASSERT_EQ(report.Results.size(), 1u);
    if (copy) {
      EXPECT_EQ(report.Results[0].Status, fpsSavingFailed) << report.Results[0].Reason;
      EXPECT_EQ(ReadBytes(source), "a\r\n");
    } else {
      EXPECT_EQ(report.Results[0].Status, fpsModified) << report.Results[0].Reason;
      EXPECT_EQ(report.Results[0].KeptWhy, TSourceKeptWhy::Changed);
      EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "a\n");
    }
    if (replaced == TReplaced::CopyAfterItsRename) {
      EXPECT_EQ(report.Results[0].Message, "not converted: another file was put at the name of the target " + at +
                                               "/a.txt while it was being saved");
    }
    // What the daemon holds at the name, asked past the kernel's memory.
    struct statx sx {};
    ASSERT_EQ(::statx(AT_FDCWD, (copy ? at + "/a.txt" : source).c_str(), AT_STATX_FORCE_SYNC, STATX_SIZE, &sx), 0);
    EXPECT_EQ(ReadBytes(copy ? at + "/a.txt" : source), "theirs, longer");
  }
}

// The folders on the way of a target in flight stay open until the look
// after its rename and the look before its source is deleted are done, also
// where the run keeps fewer folders' descriptors than it meets folders and
// a folder gives no proof: each look meets its folders again by what it
// holds, so every copy is written and every source deleted. A run in a
// child, under a limit of 128 descriptors (16 folders' descriptors).
TEST_P(ConversionRun, TheFoldersOfATargetInFlightStayOpenUntilItsLooksAreDoneUnderALowLimitWithoutProofs) {
  Options.DeleteSource = true;
  constexpr int kFolders = 40;
  for (int i = 0; i < kFolders; ++i) AddFile("f" + std::to_string(i) + ".txt");
  const auto run = std::make_shared<TRunFolders>();
  Callbacks.BuildTarget = [&](const TConversionItem& AItem, std::string& ATarget, TFolderFailure& AWhy,
                              TSafeWriteFolder& AFolder) {
    const std::string folder = OutFolder + "/sub/" + std::filesystem::path(AItem.Path).stem().string() + "/in";
    ATarget = folder + "/x.txt";
    AFolder.Named = OutFolder;
    AFolder.Run = run;
    return MakeFoldersForWrite(folder, TFolderCopy{}, &AWhy.Report, &AFolder);
  };
  const std::string said = Dir / "said";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Soft and hard alike: the run cannot raise it.
    const struct rlimit files {128, 128};
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(2);
    FileProofsForTests(TFileProofsForTests::None);
    const auto report = Convert();
    std::ofstream out(said);
    for (const auto& r : report.Results) out << r.Status << " " << r.Message << r.Reason << "\n";
    out.close();
    _exit(out ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadBytes(said), [] {
    std::string all;
    for (int i = 0; i < kFolders; ++i) all += std::to_string(fpsModified) + " \n";
    return all;
  }());
  for (int i = 0; i < kFolders; ++i) {
    const std::string name = "f" + std::to_string(i);
    EXPECT_EQ(ReadBytes(OutFolder + "/sub/" + name + "/in/x.txt"), name + "\n");
    EXPECT_FALSE(std::filesystem::exists(Dir / (name + ".txt"))) << name;
  }
}

namespace {

// Waits until the clock that stamps file times (it moves every few
// milliseconds) has passed the change time of APath: a change made from
// then on gives the file another one, also a change that leaves its size
// and modification time as they were (its bits, a name of it removed).
void PassChangeTimeOf(const std::string& APath) {
  struct stat file {}, probe {};
  ASSERT_EQ(::stat(APath.c_str(), &file), 0);
  const std::string clock = std::filesystem::path(APath).parent_path() / ".clock";
  for (;;) {
    std::filesystem::remove(clock);
    std::ofstream(clock) << "t";
    ASSERT_EQ(::stat(clock.c_str(), &probe), 0);
    if (std::pair(probe.st_ctim.tv_sec, probe.st_ctim.tv_nsec) > std::pair(file.st_ctim.tv_sec, file.st_ctim.tv_nsec))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::filesystem::remove(clock);
}

// What another program does to the source of the copy a.txt since its
// read: writes to it, removes it and puts another file at its name (which,
// on ext4, gets its inode number), or changes only its bits.
enum class TSourceChange { Written, Replaced, Bits };
// The bits another program gives a file: read-only, which none is made with.
constexpr std::filesystem::perms kOwnersBits = std::filesystem::perms::owner_read;
std::string gChangedSource;
TSourceChange gSourceChange = TSourceChange::Written;
void ChangeTheSource(const std::string& ATarget) {
  if (!ATarget.ends_with("/a.txt")) return;
  if (gSourceChange == TSourceChange::Bits) {
    PassChangeTimeOf(gChangedSource);
    std::filesystem::permissions(gChangedSource, kOwnersBits);
    return;
  }
  if (gSourceChange == TSourceChange::Replaced) std::filesystem::remove(gChangedSource);
  std::ofstream(gChangedSource, std::ios::binary | std::ios::app) << "written since";
}

}  // namespace

// "Delete original File" deletes only the very file that was read, as it
// was read: a source written to since, another file put at its name, or
// one whose bits alone changed (its change time with them), stays; the
// copy is written as converted.
TEST_P(ConversionRun, ASourceChangedOrReplacedSinceItsReadIsNotDeleted) {
  Options.DeleteSource = true;
  const std::string a = AddFile("a.txt");
  gChangedSource = a;
  ConversionRunBeforeTargetLookForTests(&ChangeTheSource);
  const struct {
    const char* What;
    TSourceChange Change;
    const char* After;  // what its name holds then
  } cases[] = {{"written to", TSourceChange::Written, "a\r\nwritten since"},
               {"replaced", TSourceChange::Replaced, "written since"},
               {"its bits changed", TSourceChange::Bits, "a\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    gSourceChange = c.Change;
    std::filesystem::remove_all(OutFolder);
    std::filesystem::create_directory(OutFolder);
    std::filesystem::remove(a);
    Dir.File("a.txt", "a\r\n");
    const auto report = Convert();
    ASSERT_EQ(report.Results.size(), 1u);
    EXPECT_EQ(report.Results[0].Status, fpsModified);
    EXPECT_EQ(report.Results[0].Message, "the source was kept: it changed since it was read");
    EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "a\n");
    EXPECT_EQ(ReadBytes(a), c.After);
  }
  ConversionRunBeforeTargetLookForTests(nullptr);
}

namespace {

// How another program changes a file listed under several names: its bits
// right before the run looks at a copy (and deletes its source); or right
// after the run's delete of one of its names removed that name, before the
// look at what it left, appending a line to it, cutting it short and
// putting its modification time back (so that its size alone tells), making
// a new link to it, or changing its bits.
enum class TChangeBetween { BitsBeforeLook, AppendedAfterUnlink, CutAfterUnlink, LinkedAfterUnlink, BitsAfterUnlink };
TChangeBetween gChangeBetween = TChangeBetween::BitsBeforeLook;
// The listed name through which another program changes the file: "" for
// none.
std::string gBitsChangedAt;
// The name whose delete the change follows, where it follows one.
std::string gChangedAfterDeleteOf;
void ChangeTheBitsAt(const std::string& ATarget) {
  namespace fs = std::filesystem;
  if (gBitsChangedAt.empty() || gChangeBetween != TChangeBetween::BitsBeforeLook ||
      fs::path(ATarget).filename() != fs::path(gBitsChangedAt).filename())
    return;
  PassChangeTimeOf(gBitsChangedAt);
  fs::permissions(gBitsChangedAt, kOwnersBits);
}
void ChangeTheFileAfterTheDelete(const std::string& APath) {
  if (APath != gChangedAfterDeleteOf || gBitsChangedAt.empty()) return;
  if (gChangeBetween == TChangeBetween::AppendedAfterUnlink) {
    std::ofstream(gBitsChangedAt, std::ios::binary | std::ios::app) << "another line\n";
  } else if (gChangeBetween == TChangeBetween::CutAfterUnlink) {
    struct stat st {};
    if (::stat(gBitsChangedAt.c_str(), &st) != 0 || ::truncate(gBitsChangedAt.c_str(), 1) != 0) return;
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    (void)::utimensat(AT_FDCWD, gBitsChangedAt.c_str(), times, 0);
  } else if (gChangeBetween == TChangeBetween::LinkedAfterUnlink) {
    (void)::link(gBitsChangedAt.c_str(), (gBitsChangedAt + ".linked").c_str());
  } else {
    std::filesystem::permissions(gBitsChangedAt, kOwnersBits);
  }
}

}  // namespace

// One file listed under several names (hard links): the run's own delete
// of one of them changes the file's change time and link count, and nothing
// of what was read, so every name goes and every copy is written. A change
// by another program between two deletes (its bits before the look at the
// next copy; a line appended, its size cut with its time put back, a new
// link, or its bits, right after a delete removed its name, before the look
// at what it left) keeps the names not deleted yet, as it keeps any source
// changed since its read.
TEST_P(ConversionRun, EveryNameOfOneFileIsDeletedUnlessAnotherProgramChangesItBetween) {
  Options.DeleteSource = true;
  ConversionRunBeforeTargetLookForTests(&ChangeTheBitsAt);
  SafeFileAfterUnlinkForTests(&ChangeTheFileAfterTheDelete);
  const struct {
    const char* What;
    size_t Names;
    size_t ChangedAt;  // the first name kept (Names: none)
    TChangeBetween How;
    const char* Kept;  // what the names kept hold
  } cases[] = {{"two names", 2, 2, TChangeBetween::BitsBeforeLook, ""},
               {"three names", 3, 3, TChangeBetween::BitsBeforeLook, ""},
               {"changed after the first delete", 2, 1, TChangeBetween::BitsBeforeLook, "a\r\n"},
               {"changed after the second delete", 3, 2, TChangeBetween::BitsBeforeLook, "a\r\n"},
               {"appended to right as the first delete removed its name", 3, 1,
                TChangeBetween::AppendedAfterUnlink, "a\r\nanother line\n"},
               {"cut short with its time put back right as the first delete removed its name", 2, 1,
                TChangeBetween::CutAfterUnlink, "a"},
               {"linked to again right as the first delete removed its name", 2, 1,
                TChangeBetween::LinkedAfterUnlink, "a\r\n"},
               {"its bits changed right as the first delete removed its name", 3, 1,
                TChangeBetween::BitsAfterUnlink, "a\r\n"},
               {"appended to right as the second delete removed its name", 3, 2,
                TChangeBetween::AppendedAfterUnlink, "a\r\nanother line\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string folder = Dir.Folder(c.What);
    std::vector<std::string> names{Dir.File(std::string(c.What) + "/a.txt", "a\r\n")};
    for (const char* name : {"b.txt", "c.txt"})
      if (names.size() < c.Names) {
        names.push_back(folder + "/" + name);
        ASSERT_EQ(::link(names[0].c_str(), names.back().c_str()), 0);
      }
    Items.clear();
    for (const std::string& name : names) Add(name);
    std::filesystem::remove_all(OutFolder);
    std::filesystem::create_directory(OutFolder);
    gChangeBetween = c.How;
    gBitsChangedAt = c.ChangedAt < c.Names ? names[c.ChangedAt] : "";
    gChangedAfterDeleteOf = c.How != TChangeBetween::BitsBeforeLook ? names[c.ChangedAt - 1] : "";
    // The first delete gives the file another change time than it was read with.
    PassChangeTimeOf(names[0]);
    const auto report = Convert();
    ASSERT_EQ(report.Results.size(), c.Names);
    for (size_t i = 0; i < c.Names; ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(report.Results[i].Status, fpsModified) << report.Results[i].Reason << report.Results[i].Message;
      EXPECT_EQ(ReadBytes(OutFolder + "/" + std::filesystem::path(names[i]).filename().string()), "a\n");
      EXPECT_EQ(std::filesystem::exists(names[i]), i >= c.ChangedAt);
      // Each name kept is said, with why; none deleted is.
      EXPECT_EQ(report.Results[i].Message, i >= c.ChangedAt ? "the source was kept: it changed since it was read" : "");
      if (i >= c.ChangedAt) {
        EXPECT_EQ(ReadBytes(names[i]), c.Kept);
      }
    }
  }
  gBitsChangedAt.clear();
  gChangedAfterDeleteOf.clear();
  SafeFileAfterUnlinkForTests(nullptr);
  ConversionRunBeforeTargetLookForTests(nullptr);
}

namespace {

// What another program does right before the look that decides the delete
// of the source whose copy is gLinkActAt: removes the file a link leads to,
// or points the link at a name where nothing is.
std::string gLinkActAt;
std::function<void()> gLinkAct;
void ActBeforeTheLinksDelete(const std::string& ATarget) {
  if (gLinkAct && ATarget == gLinkActAt) std::exchange(gLinkAct, nullptr)();
}

}  // namespace

// A symbolic link listed as a source goes as the link (never the file it
// leads to) while it leads to the very file read; one that leads nowhere
// only because this run deleted the name it leads to (the file, or a hard
// link to it, listed before it) goes too, as the run's own delete is no
// change of it: every listed name goes, whatever order they are listed in,
// and a link deleted changes nothing of the file for the deletes of its
// other names. A link that leads nowhere for another program's doing (the
// file it leads to removed, or the link pointed at nothing) stays, and is
// said.
TEST_P(ConversionRun, EveryListedLinkToAFileGoesUnlessAnotherProgramMakesItLeadNowhere) {
  Options.DeleteSource = true;
  ConversionRunBeforeTargetLookForTests(&ActBeforeTheLinksDelete);
  enum TAct { kNothing, kFileRemoved, kLinkPointedAtNothing };
  // The names listed, in order: a/f.txt the file, b/h.txt a hard link to it,
  // and links, each "folder/name>where it leads" ("@": below the test's
  // folder, an absolute link); x/f.txt, the file of a link, is not listed.
  const struct {
    const char* What;
    std::vector<std::string> Listed;
    TAct Act;  // right before the delete of the last one listed
  } cases[] = {
      {"the file, then links to it in later folders", {"a/f.txt", "d1/l1.txt>../a/f.txt", "d2/l2.txt>@a/f.txt"},
       kNothing},
      {"links listed before and after the file", {"d1/l1.txt>../a/f.txt", "a/f.txt", "d2/l2.txt>../a/f.txt"},
       kNothing},
      {"a hard link, a link to it, then the file", {"b/h.txt", "d1/l1.txt>../b/h.txt", "a/f.txt"}, kNothing},
      {"the file, a link to a hard link, then the hard link", {"a/f.txt", "d1/l1.txt>../b/h.txt", "b/h.txt"},
       kNothing},
      {"a link whose file another program removed", {"d1/l1.txt>../x/f.txt"}, kFileRemoved},
      {"a link pointed at nothing after the run deleted its file", {"a/f.txt", "d1/l1.txt>../a/f.txt"},
       kLinkPointedAtNothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    const std::string file = dir.File(c.Act == kFileRemoved ? "x/f.txt" : "a/f.txt", "a\r\n");
    if (std::find(c.Listed.begin(), c.Listed.end(), "b/h.txt") != c.Listed.end()) {
      dir.Folder("b");
      ASSERT_EQ(::link(file.c_str(), (dir / "b/h.txt").c_str()), 0);
    }
    Items.clear();
    std::vector<std::string> names;
    for (const std::string& listed : c.Listed) {
      const size_t to = listed.find('>');
      const std::string name = dir / listed.substr(0, to);
      if (to != std::string::npos) {
        dir.Folder(std::filesystem::path(listed.substr(0, to)).parent_path().string());
        const std::string leadsTo = listed.substr(to + 1);
        std::filesystem::create_symlink(leadsTo[0] == '@' ? dir / leadsTo.substr(1) : leadsTo, name);
      }
      names.push_back(name);
      Add(name);
    }
    std::filesystem::remove_all(OutFolder);
    std::filesystem::create_directory(OutFolder);
    const std::string last = names.back();
    gLinkActAt = OutFolder + "/" + std::filesystem::path(last).filename().string();
    gLinkAct = nullptr;
    if (c.Act == kFileRemoved) gLinkAct = [&] { std::filesystem::remove(file); };
    if (c.Act == kLinkPointedAtNothing) gLinkAct = [&] {
      std::filesystem::remove(last);
      std::filesystem::create_symlink("../a/none.txt", last);
    };
    const auto report = Convert();
    EXPECT_FALSE(gLinkAct) << "not acted";
    ASSERT_EQ(report.Results.size(), names.size());
    const bool lastKept = c.Act != kNothing;
    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      const bool kept = lastKept && i + 1 == names.size();
      EXPECT_EQ(report.Results[i].Status, fpsModified) << report.Results[i].Reason << report.Results[i].Message;
      EXPECT_EQ(ReadBytes(OutFolder + "/" + std::filesystem::path(names[i]).filename().string()), "a\n");
      EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(names[i])), kept);
      EXPECT_EQ(report.Results[i].Message, kept ? "the source was kept: it changed since it was read" : "");
      EXPECT_EQ(report.Results[i].SourceKept, kept);
    }
  }
  ConversionRunBeforeTargetLookForTests(nullptr);
}

namespace {

// Whether the other name of the file was still there when the name
// converted in place was opened to be read: 0 not opened, 1 there, 2 gone.
std::string gInPlaceName, gOtherName;
std::atomic<int> gOtherNameAtOpen{0};
void NoteOtherNameAtOpen(const std::string& APath, int64_t) {
  if (APath != gInPlaceName) return;
  int unopened = 0;
  gOtherNameAtOpen.compare_exchange_strong(unopened, std::filesystem::exists(gOtherName) ? 1 : 2);
}

}  // namespace

// One file listed under two names, the first converted to a copy and
// deleted, the second converted in place: the first name goes, the second
// holds the converted text. The second is read only once the first's delete
// is done. The run's own changes of the file (the delete, and the rename of
// the write in place over the second name) change its change time, and
// neither is another program's: the delete after that rename would keep
// the first name, and the write in place, read before the delete and
// renamed after it (a group ending between the two), would be refused.
TEST_P(ConversionRun, ANameConvertedInPlaceIsReadAfterTheRunDeletedAnotherNameOfItsFile) {
  Options.DeleteSource = true;
  const std::string a = AddFile("a.txt"), b = OutFolder + "/b.txt";
  ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
  Add(b);  // its target, out/b.txt, is itself
  gInPlaceName = b;
  gOtherName = a;
  gOtherNameAtOpen = 0;
  PassChangeTimeOf(a);
  ReadOnlyFileOnOpenedForTests(&NoteOtherNameAtOpen);
  const auto report = Convert();
  ReadOnlyFileOnOpenedForTests(nullptr);
  ASSERT_EQ(report.Results.size(), 2u);
  for (const auto& r : report.Results) EXPECT_EQ(r.Status, fpsModified) << r.Path << ": " << r.Reason << r.Message;
  EXPECT_EQ(gOtherNameAtOpen, 2);
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_EQ(ReadBytes(OutFolder + "/a.txt"), "a\n");
  EXPECT_EQ(ReadBytes(b), "a\n");
}

// An existing target whose whole path is longer than the system looks at in
// one call is found as its write finds it: the overwrite question is asked
// for it, and it is replaced only as answered.
TEST_P(ConversionRun, AnExistingTargetOfAPathTooLongForOneLookIsAskedAbout) {
  std::string folder = OutFolder;
  for (int i = 0; i < 21; ++i) folder += "/" + std::string(200, static_cast<char>('a' + i));
  ASSERT_TRUE(MakeFoldersForWrite(folder));
  const std::string target = folder + "/a.txt";
  ASSERT_GE(target.size(), size_t{PATH_MAX});
  ASSERT_TRUE(SafeWriteFile(target, "old"));
  std::vector<std::string> asked;
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "replaced" : "kept");
    asked.clear();
    Callbacks.AskOverwrite = [&](const std::string&, const std::string& ATarget) {
      asked.push_back(ATarget);
      return yes;
    };
    Items.clear();
    const std::string source = AddFile("a.txt");
    Targets[source] = target;
    const auto report = Convert();
    ASSERT_EQ(report.Results.size(), 1u);
    EXPECT_EQ(asked, std::vector<std::string>{target});
    EXPECT_EQ(report.Results[0].Status, yes ? fpsModified : fpsFileExists);
    TReadOnlyFile written;
    TSafeWriteReport how;
    ASSERT_EQ(OpenSourceUnderLinkRule(target, written, how), TReadOnlyFile::TOpen::Ok);
    std::string bytes(16, '\0');
    size_t got = 0;
    ASSERT_TRUE(written.ReadAt(0, bytes.data(), bytes.size(), got));
    EXPECT_EQ(bytes.substr(0, got), yes ? "a\n" : "old");
  }
}

// A source converted in place through the user's own link, its target to
// be opened ("openfile"): the look before the opening goes to the file
// written, where the link leads, so it counts as converted and is opened;
// the link stays a link. Without a save folder, and with its own folder as
// the save folder, which the run holds.
TEST_P(ConversionRun, ASourceInPlaceThroughTheUsersOwnLinkIsConvertedAndOpened) {
  Options.OpenTarget = true;
  std::vector<std::string> opened;
  Callbacks.OpenFile = [&](const std::string& APath) {
    opened.push_back(APath);
    return std::string();
  };
  const auto byName = Callbacks.BuildTarget;
  for (const bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "its own folder as the save folder" : "no save folder");
    const std::string name = saved ? "saved" : "unsaved";
    const std::string folder = Dir.Folder(name);
    const std::string real = Dir.File(name + "/real.txt", "r\r\n");
    const std::string link = folder + "/link.txt";
    std::filesystem::create_symlink("real.txt", link);
    Items.clear();
    opened.clear();
    Add(link);
    Targets[link] = link;
    const auto run = std::make_shared<TRunFolders>();
    Callbacks.BuildTarget = [&, run](const TConversionItem& AItem, std::string& ATarget, TFolderFailure& AWhy,
                                     TSafeWriteFolder& AFolder) {
      byName(AItem, ATarget, AWhy, AFolder);
      if (!saved) return true;
      AFolder.Named = folder;
      AFolder.Run = run;
      return MakeFoldersForWrite(folder, TFolderCopy{}, &AWhy.Report, &AFolder);
    };
    const auto report = Convert();
    ASSERT_EQ(report.Results.size(), 1u);
    EXPECT_EQ(report.Results[0].Status, fpsModified);
    EXPECT_EQ(report.Results[0].Message, "");
    EXPECT_EQ(ReadBytes(real), "r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(opened, std::vector<std::string>{link});
  }
}

// Cancel and the stop signals end a long read, on the calling thread and on
// a worker (which hears of Cancel from the calling thread while it waits
// for the worker): the file being read is not read on, its item is dropped
// as one never begun with nothing written, as is the item before it, whose
// group had not begun its flush, and the run ends.
TEST_P(ConversionRun, CancelAndStopSignalsEndALongRead) {
  TextFilesChunkSizeForTests(size_t{64} << 10);
  std::string text;
  while (text.size() < (4 << 20)) text += "a line of a long file\r\n";
  AddFile("a.txt");
  Add(Dir.File("long.txt", text));
  AddFile("c.txt");
  for (const int signal : {0, SIGTERM}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove_all(OutFolder);
    std::filesystem::create_directory(OutFolder);
    std::atomic<bool> cancel{false};
    Callbacks.KeepGoing = [&cancel] { return !cancel; };
    bool heard = false;
    // Once the long file is read past 1 MiB: Cancel or the signal, and the
    // reading thread held until its stop check says so.
    const TReadCounter reads(
        [&] {
          if (signal != 0)
            ::raise(signal);
          else
            cancel = true;
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
          while (!(heard = ReadStopRequested()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        uint64_t{1} << 20);
    const auto report = Convert();
    EXPECT_TRUE(reads.Acted());
    EXPECT_TRUE(heard) << "the reading thread never heard of the stop";
    EXPECT_EQ(reads.LaterReadsPast(), 0u) << "read on";
    EXPECT_TRUE(report.Canceled);
    EXPECT_EQ(report.StopSignal, signal);
    EXPECT_TRUE(report.Results.empty());
    EXPECT_EQ(EntriesIn(OutFolder), 0u);
    EXPECT_EQ(StopSignalReceived(), 0);
  }
  TextFilesChunkSizeForTests(0);
}

// Cancel and the stop signals end the conversion in memory and the write of
// a long file at whichever pass it is (the copy made at its load, a
// transformation step, its line-break conversion, its write; the engine's
// tests stop every pass), on the calling thread and on a worker: it
// goes no further than the next few megabytes (a write: one more question's
// worth), its item is dropped as one never begun, the file converted in
// place is left as it was with no temporary file beside it, the file
// converted before it, whose group had not begun its flush, is let go too,
// and the run ends.
TEST_P(ConversionRun, CancelAndStopSignalsEndTheConversionInMemoryAtEveryPass) {
  const struct {
    const char* What;
    TMorphexPass Pass;
    TLineBreakID From, To;
    bool Step;
    bool Moved;  // stopped once the breaks counted are being moved
  } cases[] = {
      {"copy at the load", TMorphexPass::Load, lbLF, lbCRLF, false, false},
      {"a transformation step", TMorphexPass::Steps, lbCRLF, lbLF, true, false},
      {"line breaks grown", TMorphexPass::LineBreaks, lbLF, lbCRLF, false, true},
      {"write", TMorphexPass::Write, lbLF, lbCRLF, false, false},
  };
  for (const auto& c : cases) {
    const std::string from = LineBreakToString(c.From), to = LineBreakToString(c.To);
    Engine.LineBreakWrite = c.To;
    Engine.ActionTextAppend = c.Step;
    Engine.TextAppendText = "end";
    for (const int signal : {0, SIGTERM}) {
      SCOPED_TRACE(std::string(c.What) + (signal ? ", SIGTERM" : ", Cancel"));
      Items.clear();
      const std::string src = Dir.Folder("src" + std::to_string(signal) + std::string(c.What));
      const std::string a = Dir.File("src" + std::to_string(signal) + c.What + "/a.txt", "a" + from);
      const std::string text = LongText(size_t{10} << 20, from);
      const std::string big = Dir.File("src" + std::to_string(signal) + c.What + "/big.txt", text);
      const std::string last = Dir.File("src" + std::to_string(signal) + c.What + "/c.txt", "c" + from);
      Add(a);
      Add(big);
      Add(last);
      Targets.clear();
      Targets[big] = big;  // in place
      std::filesystem::remove_all(OutFolder);
      std::filesystem::create_directory(OutFolder);
      std::atomic<bool> cancel{false};
      Callbacks.KeepGoing = [&cancel] { return !cancel; };
      const TPassStop stop(
          c.Pass,
          [&] {
            if (signal != 0)
              ::raise(signal);
            else
              cancel = true;
          },
          true, c.Moved ? text.size() + kWorkStopCheckBytes : kWorkStopCheckBytes);
      const auto report = Convert();
      EXPECT_TRUE(stop.Acted());
      EXPECT_TRUE(stop.Heard()) << "the converting thread never heard of the stop";
      EXPECT_LE(stop.LaterNotes(), c.Pass == TMorphexPass::Write ? int(kWorkStopCheckBytes >> 20) : 0)
          << "converted on";
      EXPECT_TRUE(report.Canceled);
      EXPECT_EQ(report.StopSignal, signal);
      EXPECT_TRUE(report.Results.empty());
      EXPECT_EQ(EntriesIn(OutFolder), 0u);
      EXPECT_TRUE(ReadBytes(big) == text) << "the file stopped was changed";
      EXPECT_EQ(EntriesIn(src), 3u) << "a temporary file was left";
      EXPECT_EQ(StopSignalReceived(), 0);
    }
  }
  Engine.ActionTextAppend = false;
}

// SIGTERM while an item is converted: the item is dropped as one never
// begun (its write too), and so is what was written before in a group that
// had not begun its flush; the run ends and reports the signal.
TEST_P(ConversionRun, StopSignalEndsTheRunWithinTheCurrentFile) {
  AddFile("a.txt");
  const std::string b = AddFile("b.txt");
  AddFile("c.txt");
  Callbacks.ShowProgress = [&](const std::string& S, const std::string&) {
    if (S == b) ::raise(SIGTERM);
  };
  const auto report = Convert();
  EXPECT_EQ(report.StopSignal, SIGTERM);
  EXPECT_TRUE(report.Canceled);
  EXPECT_TRUE(report.Results.empty());
  EXPECT_EQ(EntriesIn(OutFolder), 0u);  // nothing written, no temporary file
  EXPECT_EQ(StopSignalReceived(), 0);  // the usual action is back after the run
}

namespace {
// After a stop that let the first two items of ASources (each "x\r\n" for
// its name x.txt, delfile, converted into AOut) be renamed: those two
// converted, handed on (ADone) and their sources deleted; the others as
// they were, with no target and no temporary file left.
void ExpectTheFirstTwoConvertedAndTheRestAsTheyWere(const TConversionReport& AReport,
                                                    const std::vector<std::string>& ADone,
                                                    const std::vector<std::string>& ASources, const std::string& AOut) {
  ASSERT_EQ(AReport.Results.size(), 2u);
  EXPECT_EQ(ADone, (std::vector<std::string>{ASources[0], ASources[1]}));
  for (size_t i = 0; i < ASources.size(); ++i) {
    SCOPED_TRACE(ASources[i]);
    const std::string name = std::filesystem::path(ASources[i]).filename().string();
    const std::string target = AOut + "/" + name;
    if (i < 2) {
      EXPECT_EQ(AReport.Results[i].Path, ASources[i]);
      EXPECT_EQ(AReport.Results[i].Status, fpsModified);
      EXPECT_EQ(ReadBytes(target), name.substr(0, 1) + "\n");
      EXPECT_FALSE(std::filesystem::exists(ASources[i]));
    } else {
      EXPECT_EQ(ReadBytes(ASources[i]), name.substr(0, 1) + "\r\n");
      EXPECT_FALSE(std::filesystem::exists(target));
    }
  }
  EXPECT_EQ(EntriesIn(AOut), 2u);  // no temporary file
}
}  // namespace

// The run asks whether to go on right before each delete of a source, which
// come one after another once a group committed: a Cancel heard there (here
// as soon as the first source is gone) lets no further source go. The
// copies, all renamed before, are reported as written.
TEST_P(ConversionRun, ACancelHeardBeforeADeleteKeepsThatSourceAndThoseAfter) {
  const TSafeFileGroup::TLimits limits{3, int64_t{1} << 40, std::chrono::hours(1)};
  SetSafeFileGroupLimitsForTests(&limits);
  Options.DeleteSource = true;
  std::vector<std::string> sources;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) sources.push_back(AddFile(name));
  Callbacks.KeepGoing = [&sources] { return std::filesystem::exists(sources[0]); };
  const auto report = Convert();
  EXPECT_TRUE(report.Canceled);
  ASSERT_EQ(report.Results.size(), sources.size());
  for (const char* name : {"a", "b", "c"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadBytes(OutFolder + "/" + name + ".txt"), std::string(name) + "\n");
  }
  for (const auto& r : report.Results) EXPECT_EQ(r.Status, fpsModified) << r.Path;
  EXPECT_FALSE(std::filesystem::exists(sources[0]));
  EXPECT_EQ(ReadBytes(sources[1]), "b\r\n");
  EXPECT_EQ(ReadBytes(sources[2]), "c\r\n");
}

namespace {
std::chrono::steady_clock::time_point gHoldDeadline;
// Holds the commit of the items from the third on before its flush, until
// the stop ends the hold (or the deadline passes).
bool HoldTheSecondGroup(int64_t AFirstTag) {
  return AFirstTag == 2 && std::chrono::steady_clock::now() < gHoldDeadline;
}
}  // namespace

// Cancel while a group's files are not yet flushed, groups of two files:
// with workers, Cancel comes as the fourth item is handed on, and the flush
// of its group, begun in the background, is held until the run hears it;
// without, it comes as the third item is begun, whose group never begins
// its flush. That group's files are let go: its items get no result and no
// ItemDone, their sources stay (delfile) and their targets are not written,
// and so for every item after them. The first group, whose files were all
// renamed, is reported and its sources deleted.
TEST_P(ConversionRun, CancelBeforeAGroupRenamesDropsItsItemsAndThoseAfter) {
  const TSafeFileGroup::TLimits limits{2, int64_t{1} << 40, std::chrono::hours(1)};
  SetSafeFileGroupLimitsForTests(&limits);
  std::vector<std::string> sources;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"}) sources.push_back(AddFile(name));
  Options.DeleteSource = true;
  const std::string cancelAt = sources[GetParam() == 0 ? 2 : 3];
  gHoldDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::atomic<bool> cancel{false};
  Callbacks.KeepGoing = [&cancel] { return !cancel; };
  Callbacks.ShowProgress = [&](const std::string& ASource, const std::string&) {
    if (ASource != cancelAt) return;
    // With workers the first group commits in the background: its renames
    // are done once its last target is there.
    while (!std::filesystem::exists(OutFolder + "/b.txt") && std::chrono::steady_clock::now() < gHoldDeadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cancel = true;
  };
  std::vector<std::string> done;
  Callbacks.ItemDone = [&done](const TConversionItem& AItem, TFileProcessStatus, bool) { done.push_back(AItem.Path); };
  SafeFileGroupHoldBeforeFlushForTests(&HoldTheSecondGroup);
  const auto report = Convert();
  SafeFileGroupHoldBeforeFlushForTests(nullptr);
  EXPECT_TRUE(report.Canceled);
  ExpectTheFirstTwoConvertedAndTheRestAsTheyWere(report, done, sources, OutFolder);
}

namespace {
int gCommitsSeen = 0;
// Lets the first commit go and raises SIGTERM as the second is to be flushed.
bool StopAtTheSecondCommit(int64_t) {
  if (++gCommitsSeen == 2) ::raise(SIGTERM);
  return false;
}
}  // namespace

// A source split into four files ("a1.txt" to "a4.txt"), groups of two
// files, with the source to be deleted: a stop after the first two were
// renamed, as the second commit is to be flushed or as the third file is
// written, leaves an item that did not complete and was not never begun
// either. It fails naming the two files renamed, its source stays, and the
// item after it is dropped as never begun.
TEST_P(ConversionRun, AnItemStoppedBetweenTheCommitsOfItsFilesNamesThoseWrittenAndKeepsItsSource) {
  const TSafeFileGroup::TLimits limits{2, int64_t{1} << 40, std::chrono::hours(1)};
  SetSafeFileGroupLimitsForTests(&limits);
  Engine.ActionFileSplit = true;
  Engine.FileSplitText = "#";
  Options.DeleteSource = true;
  const std::string third = LongText(kWorkStopCheckBytes * 2, "\n");
  const struct {
    const char* What;
    bool AtSecondCommit;  // else while the third file is written
    int Signal;           // 0: Cancel
  } cases[] = {
      {"SIGTERM as the second commit is to be flushed", true, SIGTERM},
      {"Cancel while the third file is written", false, 0},
      {"SIGTERM while the third file is written", false, SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    for (const auto& e : std::filesystem::directory_iterator(OutFolder)) std::filesystem::remove(e.path());
    Items.clear();
    const std::string text = "p1#p2#" + (c.AtSecondCommit ? std::string("p3") : third) + "#p4";
    const std::string source = Dir.File("p.txt", text);
    Add(source);
    Targets[source] = OutFolder + "/a.txt";
    const std::string after = AddFile("q.txt");
    std::atomic<bool> cancel{false};
    Callbacks.KeepGoing = [&cancel] { return !cancel; };
    std::vector<std::pair<std::string, TFileProcessStatus>> done;
    Callbacks.ItemDone = [&done](const TConversionItem& AItem, TFileProcessStatus AStatus, bool) {
      done.emplace_back(AItem.Path, AStatus);
    };
    gCommitsSeen = 0;
    SafeFileGroupHoldBeforeFlushForTests(c.AtSecondCommit ? &StopAtTheSecondCommit : nullptr);
    std::optional<TPassStop> stop;
    if (!c.AtSecondCommit)
      stop.emplace(TMorphexPass::Write, [&cancel, &c] {
        if (c.Signal != 0)
          ::raise(c.Signal);
        else
          cancel = true;
      });
    const auto report = Convert();
    SafeFileGroupHoldBeforeFlushForTests(nullptr);
    if (stop) {
      EXPECT_TRUE(stop->Acted());
      stop.reset();
    }
    EXPECT_TRUE(report.Canceled);
    EXPECT_EQ(report.StopSignal, c.Signal);
    const std::vector<std::string> written{OutFolder + "/a1.txt", OutFolder + "/a2.txt"};
    EXPECT_TRUE(ReadBytes(source) == text) << "the source was changed or deleted";
    EXPECT_EQ(ReadBytes(written[0]), "p1");
    EXPECT_EQ(ReadBytes(written[1]), "p2");
    EXPECT_EQ(EntriesIn(OutFolder), 2u);  // no third file, nothing of the next item, no temporary file
    EXPECT_EQ(ReadBytes(after), "q\r\n");
    EXPECT_EQ(StopSignalReceived(), 0);
    EXPECT_EQ(report.Results.size(), 1u);
    if (report.Results.size() != 1) continue;
    const TConversionResult& r = report.Results[0];
    EXPECT_EQ(r.Path, source);
    EXPECT_EQ(r.Status, fpsSavingFailed);
    EXPECT_EQ(r.WrittenBeforeStop, written);
    EXPECT_EQ(r.Reason,
              "the conversion was stopped before all the files made from it were saved; only these were saved: " +
                  written[0] + ", " + written[1]);
    EXPECT_EQ(done, (std::vector<std::pair<std::string, TFileProcessStatus>>{{source, fpsSavingFailed}}));
  }
  Engine.ActionFileSplit = false;
}

namespace {
std::string gPartToDisplace;
// Another program moves a part of a split away once it is written.
void DisplaceThePart(const std::string&) {
  if (!gPartToDisplace.empty()) std::filesystem::rename(gPartToDisplace, gPartToDisplace + ".moved");
}
}  // namespace

// An item that writes several files (a split) with delfile: its source is
// deleted once every file it wrote is still at its name, and stays, with the
// file moved away named, where one of them is not.
TEST_P(ConversionRun, ASplitsSourceIsDeletedOnlyWhileEachOfItsFilesIsAtItsName) {
  Engine.ActionFileSplit = true;
  Engine.FileSplitText = "#";
  Options.DeleteSource = true;
  ConversionRunBeforeTargetLookForTests(&DisplaceThePart);
  for (const bool displaced : {false, true}) {
    SCOPED_TRACE(displaced ? "the third part moved away" : "nothing moved");
    for (const auto& e : std::filesystem::directory_iterator(OutFolder)) std::filesystem::remove(e.path());
    Items.clear();
    const std::string source = Dir.File("p.txt", "p1#p2#p3#p4");
    Add(source);
    Targets[source] = OutFolder + "/a.txt";
    gPartToDisplace = displaced ? OutFolder + "/a3.txt" : "";
    const auto report = Convert();
    ASSERT_EQ(report.Results.size(), 1u);
    const TConversionResult& r = report.Results[0];
    for (const char* part : {"a1", "a2", "a4"})
      EXPECT_EQ(ReadBytes(OutFolder + "/" + part + ".txt"), std::string("p") + part[1]);
    if (!displaced) {
      EXPECT_LT(r.Status, fpsError) << r.Message << r.Reason;
      EXPECT_FALSE(std::filesystem::exists(source));
      EXPECT_EQ(ReadBytes(OutFolder + "/a3.txt"), "p3");
    } else {
      EXPECT_EQ(r.Status, fpsSavingFailed);
      EXPECT_EQ(r.Reason, "the file saved was removed or moved away from " + OutFolder + "/a3.txt after its rename: " +
                              std::strerror(ENOENT));
      EXPECT_EQ(ReadBytes(source), "p1#p2#p3#p4");
    }
  }
  gPartToDisplace.clear();
  ConversionRunBeforeTargetLookForTests(nullptr);
  Engine.ActionFileSplit = false;
}

namespace {
std::string gStopAfterRenameOf;
// SIGTERM right after the rename of gStopAfterRenameOf, on whichever
// thread renames.
void StopAfterTheRenameOf(const std::string& APath) {
  if (APath == gStopAfterRenameOf) ::raise(SIGTERM);
}
}  // namespace

// A stop signal between two renames of a group of four files (here, or in
// the background with workers): the items whose files were renamed are
// converted, reported and their sources deleted (delfile); no further
// rename begins, and the rest of the group, and every item after it, are
// dropped as never begun: no result, no ItemDone, sources as they were,
// targets not written, no temporary file left.
TEST_P(ConversionRun, AStopBetweenTwoRenamesKeepsTheItemsRenamedAndDropsTheRest) {
  const TSafeFileGroup::TLimits limits{4, int64_t{1} << 40, std::chrono::hours(1)};
  SetSafeFileGroupLimitsForTests(&limits);
  std::vector<std::string> sources;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"}) sources.push_back(AddFile(name));
  Options.DeleteSource = true;
  gStopAfterRenameOf = OutFolder + "/b.txt";
  std::vector<std::string> done;
  Callbacks.ItemDone = [&done](const TConversionItem& AItem, TFileProcessStatus, bool) { done.push_back(AItem.Path); };
  // A signal ignored where the tests were started is not caught: here it is.
  struct sigaction started {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &started), 0);
  std::signal(SIGTERM, SIG_DFL);
  SafeFileAfterRenameForTests(&StopAfterTheRenameOf);
  const auto report = Convert();
  SafeFileAfterRenameForTests(nullptr);
  ::sigaction(SIGTERM, &started, nullptr);
  EXPECT_EQ(report.StopSignal, SIGTERM);
  EXPECT_TRUE(report.Canceled);
  ExpectTheFirstTwoConvertedAndTheRestAsTheyWere(report, done, sources, OutFolder);
}

namespace {
// Each removal of a temporary file takes 30 ms, as on a slow disk.
void RemoveSlowly(const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }
// Holds the commit of the second group (its first item, 100) before its
// flush, until the stop ends the hold (or the deadline passes); the first
// group's renames wait until that hold has begun.
std::atomic<bool> gGroupFrom100Held{false};
std::string gFirstRenamed;
bool HoldTheGroupFrom100(int64_t AFirstTag) {
  if (AFirstTag != 100) return false;
  gGroupFrom100Held = true;
  return std::chrono::steady_clock::now() < gHoldDeadline;
}
void RenameOnceTheGroupFrom100IsHeld(const std::string& APath) {
  while (APath == gFirstRenamed && !gGroupFrom100Held && std::chrono::steady_clock::now() < gHoldDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
size_t TemporaryFilesIn(const std::string& AFolder) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(AFolder))
    if (e.path().extension() == ".tmp") ++n;
  return n;
}
// The load of gLoadWaitsFor waits until gTemporariesIn holds
// gTemporariesWanted temporary files (or the deadline passes).
std::string gLoadWaitsFor, gTemporariesIn;
size_t gTemporariesWanted = 0;
void LoadOnceTheTemporaryFilesAreThere(const std::string& ASource) {
  while (ASource == gLoadWaitsFor && TemporaryFilesIn(gTemporariesIn) < gTemporariesWanted &&
         std::chrono::steady_clock::now() < gHoldDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
}  // namespace

// A Cancel while at least 120 files written under temporary names (as on a
// disk that makes no file without a name: FUSE) wait for their renames, on
// a disk where each removal takes 30 ms: the run returns while they are
// still there, not once they are removed one by one (3.6 s and more); a
// window's note then comes at once. The removals go on meanwhile and leave
// no temporary file; the next run begins only once they are done. Cancelled
// while the group fills (its files, and those of the items the workers did
// ahead, let go), and with workers during the deletes of the first group's
// sources while the second group, its commit held before its flush in the
// background, and the third, filling, wait: the first group's items are
// converted and only the first source is deleted.
TEST_P(ConversionRun, ACancelEndsTheRunAtOnceWhileItsTemporaryFilesAreRemovedSlowly) {
  const struct {
    const char* What;
    bool DuringTheDeletes;
  } cases[] = {{"while the group fills", false}, {"during the deletes", true}};
  for (const auto& c : cases) {
    if (c.DuringTheDeletes && GetParam() == 0) continue;  // no group waits while one deletes
    SCOPED_TRACE(c.What);
    TempDir src;
    const std::string out = Dir.Folder(std::string("out-") + (c.DuringTheDeletes ? "deletes" : "fills"));
    Items.clear();
    Targets.clear();
    std::vector<std::string> sources;
    for (int i = 0; i < 250; ++i) {
      const std::string name = "f" + std::to_string(i) + ".txt";
      sources.push_back(src.File(name, "x\r\n"));
      Add(sources.back());
      Targets[sources.back()] = out + "/" + name;
    }
    const TSafeFileGroup::TLimits limits{c.DuringTheDeletes ? size_t{100} : size_t{256}, int64_t{1} << 40,
                                         std::chrono::hours(1)};
    SetSafeFileGroupLimitsForTests(&limits);
    Options.DeleteSource = c.DuringTheDeletes;
    Options.WaitForRemovals = false;
    gHoldDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    gGroupFrom100Held = false;
    gFirstRenamed = out + "/f0.txt";
    // The click.
    std::optional<std::chrono::steady_clock::time_point> cancelled;
    const auto cancel = [&cancelled] {
      if (!cancelled) cancelled = std::chrono::steady_clock::now();
    };
    // Cancelled as the 121st item is handed on, which the workers do only
    // once they have written 100 items after it. The deletes of the first
    // group come while items are still handed on: the 201st waits until
    // that group's renames and its folder's flush are done.
    gLoadWaitsFor = c.DuringTheDeletes ? "" : sources[120];
    gTemporariesIn = out;
    gTemporariesWanted = GetParam() == 0 ? 120 : 220;
    const uint64_t foldersBefore = SafeFileFolderFlushesForTests();
    Callbacks.ShowProgress = [&](const std::string& ASource, const std::string&) {
      if (!c.DuringTheDeletes && ASource == sources[120]) cancel();
      while (c.DuringTheDeletes && ASource == sources[200] && SafeFileFolderFlushesForTests() == foldersBefore &&
             std::chrono::steady_clock::now() < gHoldDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    Callbacks.KeepGoing = [&] {
      if (c.DuringTheDeletes && !std::filesystem::exists(sources[0])) cancel();
      return !cancelled;
    };
    SafeFileWithoutUnnamedFilesForTests(true);
    SafeFileBeforeRemovalForTests(&RemoveSlowly);
    const TOnScopeExit seams([] {
      SafeFileBeforeRemovalForTests(nullptr);
      SafeFileWithoutUnnamedFilesForTests(false);
      WaitForDroppedTemporaries();
    });
    ConversionRunBeforeLoadForTests(&LoadOnceTheTemporaryFilesAreThere);
    if (c.DuringTheDeletes) {
      SafeFileGroupHoldBeforeFlushForTests(&HoldTheGroupFrom100);
      SafeFileBeforeRenameForTests(&RenameOnceTheGroupFrom100IsHeld);
    }
    const auto report = Convert();
    // Returned while the removals go on behind it: a run that waited for
    // them (seconds at 30 ms each) would find none left.
    const size_t leftWhenItReturned = TemporaryFilesIn(out);
    ConversionRunBeforeLoadForTests(nullptr);
    SafeFileBeforeRenameForTests(nullptr);
    SafeFileGroupHoldBeforeFlushForTests(nullptr);
    EXPECT_TRUE(report.Canceled);
    EXPECT_EQ(gGroupFrom100Held.load(), c.DuringTheDeletes);
    ASSERT_TRUE(cancelled);
    EXPECT_GT(leftWhenItReturned, 0u);
    // The next run waits for them before its first item.
    Items.assign(1, {0, src.File("next.txt", "n\r\n"), "", ""});
    Options.DeleteSource = false;
    Callbacks.ShowProgress = nullptr;
    Callbacks.KeepGoing = nullptr;
    size_t leftWhenTheNextBegan = SIZE_MAX;
    Callbacks.BuildTarget = [&](const TConversionItem&, std::string& ATarget, TFolderFailure&, TSafeWriteFolder&) {
      leftWhenTheNextBegan = TemporaryFilesIn(out);
      ATarget = out + "/next.txt";
      return true;
    };
    const auto next = Convert();
    EXPECT_EQ(leftWhenTheNextBegan, 0u);
    ASSERT_EQ(next.Results.size(), 1u);
    EXPECT_EQ(next.Results[0].Status, fpsModified);
    Start(GetParam());  // the usual targets again
    Options.WaitForRemovals = true;
    // The first group's items converted, only the first source deleted;
    // nothing of the others.
    const size_t converted = c.DuringTheDeletes ? 100 : 0;
    ASSERT_EQ(report.Results.size(), converted);
    for (size_t i = 0; i < sources.size(); ++i) {
      SCOPED_TRACE(sources[i]);
      const std::string target = out + "/f" + std::to_string(i) + ".txt";
      if (i < converted) {
        EXPECT_EQ(report.Results[i].Status, fpsModified);
        EXPECT_EQ(ReadBytes(target), "x\n");
      } else {
        EXPECT_FALSE(std::filesystem::exists(target));
      }
      EXPECT_EQ(std::filesystem::exists(sources[i]), i > 0 || !c.DuringTheDeletes);
    }
    EXPECT_EQ(EntriesIn(out), converted + 1);  // and next.txt: no temporary file
  }
}

}  // namespace

namespace {

// What a run over a mixed tree gave: each result (paths made relative) and
// every file's bytes afterwards.
struct TRunOutcome {
  std::vector<std::string> Results;
  std::map<std::string, std::string> Files;
  bool operator==(const TRunOutcome&) const = default;
};

std::string Relative(std::string AText, const std::string& ARoot) {
  for (size_t at; (at = AText.find(ARoot)) != std::string::npos;) AText.replace(at, ARoot.size(), "<root>");
  return AText;
}

// A tree of many small files, some binary, some missing, two that share a
// target, one whose target is a listed source still to come, some in place
// (one of them also through a link), converted with groups of a few files.
TRunOutcome RunMixedTree(int AWorkers) {
  SetConversionWorkersForTests(AWorkers);
  const TSafeFileGroup::TLimits limits{7, int64_t{1} << 40, std::chrono::hours(1)};
  SetSafeFileGroupLimitsForTests(&limits);
  TempDir dir;
  const std::string root = dir.Path().string();
  const std::string out = dir.Folder("out");
  std::vector<TConversionItem> items;
  std::map<std::string, std::string> targets;
  for (int i = 0; i < 120; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    std::string content = std::string(static_cast<size_t>(i * 37 % 300), 'a' + i % 26) + "\r\nline\r\n";
    if (i % 17 == 5) content = std::string("\x00\x01\x02\xff", 4) + content;  // binary
    std::string path = dir.File(name, content);
    if (i % 23 == 9) path = dir / ("missing" + std::to_string(i) + ".txt");
    items.push_back({i, path, "", ""});
    targets[path] = i % 11 == 3 ? path : out + "/" + name;
  }
  targets[items[40].Path] = out + "/f30.txt";              // shares f30's target
  targets[items[50].Path] = items[60].Path;                // a listed source still to come
  targets[items[70].Path] = out + "/../f69.txt";           // another name of a source already done
  // A link to a file converted in place, listed too and converted in place.
  const std::string link = dir / "l14.txt";
  std::filesystem::create_symlink("f14.txt", link);
  items.insert(items.begin() + 15, {120, link, "", ""});  // under way together with f14
  targets[link] = link;
  TMorphexObj engine;
  engine.LineBreakWrite = lbLF;
  TConversionCallbacks callbacks;
  callbacks.BuildTarget = [&](const TConversionItem& AItem, std::string& ATarget, TFolderFailure&, TSafeWriteFolder&) {
    ATarget = targets[AItem.Path];
    return true;
  };
  const TConversionReport report = RunConversion(items, engine, {}, callbacks);
  SetSafeFileGroupLimitsForTests(nullptr);
  SetConversionWorkersForTests(-1);
  TRunOutcome outcome;
  for (const auto& r : report.Results)
    outcome.Results.push_back(std::to_string(r.Index) + " " + std::to_string(r.Status) + " " +
                              Relative(r.Reason + "|" + r.Message + "|" + r.OtherSource, root));
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file()) outcome.Files[Relative(e.path().string(), root)] = ReadBytes(e.path().string());
  return outcome;
}

}  // namespace

// A long list: the listed sources are noted on several threads, and a
// target that is any of them, in every part of the list, is still refused.
TEST(ConversionRunWorkers, ListedSourcesOfALongListAreAllNoted) {
  SetConversionWorkersForTests(4);
  TempDir dir;
  std::vector<TConversionItem> items;
  for (int i = 0; i < 1100; ++i)
    items.push_back({i, dir.File("f" + std::to_string(i) + ".txt", "x\r\n"), "", ""});
  const std::map<int, int> targetIsSourceOf = {{0, 1099}, {1, 400}, {2, 200}, {3, 734}};
  TMorphexObj engine;
  engine.LineBreakWrite = lbLF;
  TConversionCallbacks callbacks;
  callbacks.BuildTarget = [&](const TConversionItem& AItem, std::string& ATarget, TFolderFailure&, TSafeWriteFolder&) {
    const auto it = targetIsSourceOf.find(AItem.Index);
    ATarget = it != targetIsSourceOf.end() ? items[it->second].Path : AItem.Path;
    return true;
  };
  const TConversionReport report = RunConversion(items, engine, {}, callbacks);
  SetConversionWorkersForTests(-1);
  ASSERT_EQ(report.Results.size(), items.size());
  for (const auto& [item, other] : targetIsSourceOf) {
    EXPECT_EQ(report.Results[item].Status, fpsFileExists) << item;
    EXPECT_EQ(report.Results[item].OtherSource, items[other].Path);
  }
  EXPECT_EQ(report.Results[1099].Status, fpsModified);
  EXPECT_EQ(ReadBytes(items[1099].Path), "x\n");
}

// With workers a run ends exactly as one done item after item: the same
// statuses and reasons, the same bytes in every file, nothing more.
TEST(ConversionRunWorkers, GiveWhatARunItemAfterItemGives) {
  const TRunOutcome oneByOne = RunMixedTree(0);
  ASSERT_EQ(oneByOne.Results.size(), 121u);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const TRunOutcome withWorkers = RunMixedTree(4);
    EXPECT_EQ(withWorkers.Results, oneByOne.Results);
    EXPECT_EQ(withWorkers.Files, oneByOne.Files);
  }
}

// Where files wait for room (each alone, or a few at a time), the run
// still ends as one done item after item.
TEST(ConversionRunWorkers, GiveWhatARunItemAfterItemGivesWhileFilesWaitForRoom) {
  const TRunOutcome oneByOne = RunMixedTree(0);
  for (const uint64_t bound : {uint64_t{1}, uint64_t{10} << 20}) {
    SCOPED_TRACE(bound);
    SetRunFileMemoryBoundForTests(bound);
    const TRunOutcome withWorkers = RunMixedTree(4);
    SetRunFileMemoryBoundForTests(0);
    EXPECT_EQ(withWorkers.Results, oneByOne.Results);
    EXPECT_EQ(withWorkers.Files, oneByOne.Files);
  }
}

namespace {

constexpr uid_t kOther = 65534;  // an unprivileged user

// What "another program" does to the path once, at the next commit (before
// its identity check and rename): puts a regular file with gActContent in
// its place, swaps it for a link to gActContent, appends to it, or locks
// its folder (see LockFolder). gActDone: what it did succeeded.
enum class TAct { Replace, SwapForLink, Append, LockFolder };
TAct gAct = TAct::Replace;
std::string gActContent;
bool gActDone = false;
void ActOnce(const std::string& APath) {
  SafeFileBeforeRenameForTests(nullptr);
  switch (gAct) {
    case TAct::Replace: {
      const std::string fresh = APath + ".theirs";
      const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      (void)!::write(fd, gActContent.data(), gActContent.size());
      ::close(fd);
      gActDone = ::rename(fresh.c_str(), APath.c_str()) == 0;
      return;
    }
    case TAct::SwapForLink:
      ::unlink(APath.c_str());
      gActDone = ::symlink(gActContent.c_str(), APath.c_str()) == 0;
      return;
    case TAct::Append: {
      const int fd = ::open(APath.c_str(), O_WRONLY | O_APPEND);
      gActDone = fd >= 0 && ::write(fd, "more\r\n", 6) == 6;
      ::close(fd);
      return;
    }
    case TAct::LockFolder:
      gActDone = LockFolder(std::filesystem::path(APath).parent_path().string(), true);
      return;
  }
}

}  // namespace

namespace {

// What another program does to a listed source when its load opens it,
// right after the load looked at the name: swaps it once for a link to
// gSwapOther, puts another file in its place at every open, or removes it.
enum class TSwap { ForLink, ReplaceEachTime, Remove };
TSwap gSwap = TSwap::ForLink;
std::string gSwapPath, gSwapOther;
void SwapAtOpen(const std::string& APath) {
  if (APath != gSwapPath) return;
  switch (gSwap) {
    case TSwap::ForLink:
      ::unlink(APath.c_str());
      (void)!::symlink(gSwapOther.c_str(), APath.c_str());
      gSwapPath.clear();
      return;
    case TSwap::ReplaceEachTime: {
      const std::string fresh = APath + ".theirs";
      const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      (void)!::write(fd, "theirs\r\n", 8);
      ::close(fd);
      ::rename(fresh.c_str(), APath.c_str());
      return;
    }
    case TSwap::Remove:
      ::unlink(APath.c_str());
      return;
  }
}

}  // namespace

// A listed source that another program swaps for a link, or keeps
// replacing, while its load opens it fails with that reason, not a bare
// "Loading Failed"; one removed then gets the system's reason. Nothing is
// written, and nothing is read through the link.
TEST_F(ConversionRunOneByOne, ASourceSwappedAsItIsLoadedSaysSo) {
  const std::string other = Dir.File("other.txt", "o\r\n");
  const struct {
    const char* what;
    TSwap swap;
    std::string reason;
  } cases[] = {
      {"swapped for a link", TSwap::ForLink, kReplacedWhileConvertedReason},
      {"replaced at every open", TSwap::ReplaceEachTime, kReplacedWhileConvertedReason},
      {"removed", TSwap::Remove, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Items.clear();
    std::filesystem::remove(Dir / "a.txt");
    const std::string a = AddFile("a.txt");
    gSwap = c.swap;
    gSwapPath = a;
    gSwapOther = other;
    ReadOnlyFileOnOpen(&SwapAtOpen);
    const auto report = Convert();
    ReadOnlyFileOnOpen(nullptr);
    ASSERT_EQ(report.Results.size(), 1u);
    EXPECT_EQ(report.Results[0].Status, fpsLoadingFailed);
    EXPECT_EQ(report.Results[0].Reason, c.reason);
    EXPECT_FALSE(std::filesystem::exists(OutFolder + "/a.txt"));
  }
  EXPECT_EQ(ReadBytes(other), "o\r\n");
}

namespace {

// A link on a source's way that another program keeps swapping with
// another: gFlipped and gFlippedSpare change places whenever a walk is about
// to call on gFlipped again.
std::string gFlipped, gFlippedSpare;
void FlipBetweenLooks(const std::string& APath) {
  if (APath == gFlipped)
    (void)!::renameat2(AT_FDCWD, gFlipped.c_str(), AT_FDCWD, gFlippedSpare.c_str(), RENAME_EXCHANGE);
}

}  // namespace

// A source whose look fails while its way keeps changing gets that look's
// reason, even where the name leads to the file again right after: its
// line never lacks one.
TEST_F(ConversionRunOneByOne, ASourceWhoseLookFailedGetsThatLooksReason) {
  // "way" leads to the folder, and to a file whenever the walk calls on it
  // again (always through a link, so that every look walks).
  const std::string a = Dir.File("real/a.txt", "a\r\n");
  std::filesystem::create_directory_symlink(Dir / "real", Dir / "way");
  std::filesystem::create_symlink(Dir.File("file", "no folder"), Dir / "spare");
  const std::string path = Dir / "way/a.txt";
  Add(path);
  gFlipped = Dir / "way";
  gFlippedSpare = Dir / "spare";
  // Begun once its look before the run found it.
  Callbacks.ShowProgress = [](const std::string&, const std::string&) {
    SafeFileBetweenLooksForTests(&FlipBetweenLooks);
  };
  const auto report = Convert();
  SafeFileBetweenLooksForTests(nullptr);
  ASSERT_EQ(report.Results.size(), 1u);
  EXPECT_EQ(report.Results[0].Status, fpsFileNotFound);
  EXPECT_EQ(report.Results[0].Reason, "Not a directory");
  EXPECT_EQ(ReadBytes(a), "a\r\n");
  EXPECT_FALSE(std::filesystem::exists(OutFolder + "/a.txt"));
}

namespace {

// Another user's hand at a listed source when its load opens it: the file
// moves to gHideIn and a link of that user to it takes its name.
std::string gHidePath, gHideIn;
void HideBehindForeignLinkAtOpen(const std::string& APath) {
  if (APath != gHidePath) return;
  gHidePath.clear();
  ASSERT_EQ(::rename(APath.c_str(), gHideIn.c_str()), 0);
  ASSERT_EQ(::symlink(gHideIn.c_str(), APath.c_str()), 0);
  ASSERT_EQ(::lchown(APath.c_str(), kOtherUser, kOtherUser), 0);
}

}  // namespace

// A source behind another user's link fails to load (status 8: nothing was
// read) and names the link, before anything of what lies behind it: a link
// put in its place as it was loaded is not opened again to find a reason
// (which would open the file behind it), and one leading to a FIFO is not
// said to be a FIFO.
TEST_F(ConversionRunOneByOne, ASourceBehindAnotherUsersLinkNamesTheLinkAndNothingBehindIsOpened) {
  TForeignLinkTree tree(1);
  if (!tree.Given) GTEST_SKIP() << "only root can give a link to another user";
  ASSERT_EQ(::mkfifo((tree.dir / "target/fifo").c_str(), 0600), 0);
  const std::string swapped = AddFile("a.txt");
  const std::string fifo = tree.dir / "share/L/fifo";
  Add(fifo);
  // Beside it, as the window's "keep folder" would, where no target folder
  // can be prepared: the source's link is said, not the target's.
  const std::string beside = tree.dir / "share/L/f00.txt";
  Add(beside);
  Callbacks.BuildTarget = [&](const TConversionItem& AItem, std::string& ATarget, TFolderFailure&, TSafeWriteFolder&) {
    ATarget = AItem.Path == beside ? tree.dir / "share/L/f00-1.txt" : OutFolder + "/a.txt";
    return AItem.Path != beside;
  };
  gHidePath = swapped;
  gHideIn = tree.dir / "target/a.txt";
  TSystemOpens opens(swapped);  // the file, wherever it moves
  TSystemOpens fifoOpens(tree.dir / "target/fifo");
  ReadOnlyFileOnOpen(&HideBehindForeignLinkAtOpen);
  const auto report = Convert();
  ReadOnlyFileOnOpen(nullptr);
  ASSERT_EQ(report.Results.size(), 3u);
  const std::string links[] = {swapped, tree.dir / "share/L", tree.dir / "share/L"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(report.Results[i].Path);
    EXPECT_EQ(report.Results[i].Status, fpsLoadingFailed);
    EXPECT_EQ(report.Results[i].RefusedLink.Path, links[i]);
    EXPECT_EQ(report.Results[i].Message,
              "not converted: " + RefusedLinkReason({links[i], TSafeWriteRefusal::LinkOwner}));
    EXPECT_EQ(report.Results[i].Reason, "");
  }
  EXPECT_EQ(opens.Count(), 0);
  EXPECT_EQ(fifoOpens.Count(), 0);
  EXPECT_FALSE(std::filesystem::exists(OutFolder + "/a.txt"));
}

namespace {
// Links the walks of a run followed (SafeFileLinkFollowedForTests).
std::vector<std::string> gLinksFollowed;
void NoteLinkFollowed(const std::string& ALink) { gLinksFollowed.push_back(ALink); }
}  // namespace

// Another member of the group folder a run saves into moves a folder the
// run holds away mid-run and puts their link to a folder of their own at its
// name (one the link rule allows: theirs, to theirs), with files at the
// names of the targets in it. No look at a target goes through that link:
// not the one that tells whether a target exists (the overwrite question),
// nor the one right before the write (a listed source still to come), nor
// the one at a target this run wrote, found again under another name (a
// hard link), nor the one before a target left as it was is opened. The
// files for that folder fail with the held folder's words; nothing behind
// the link is asked about, taken for a listed source, opened or written.
TEST_F(ConversionRunOneByOne, NoLookAtATargetFollowsALinkPutAtTheNameOfAFolderTheRunHolds) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder and a link of another user";
  Options.OpenTarget = true;
  Options.SaveOnlyIfChanged = true;
  // Each file committed as it is written.
  const TSafeFileGroup::TLimits each{1, int64_t{1} << 40, std::chrono::hours(1)};
  SetSafeFileGroupLimitsForTests(&each);
  const std::string group = Dir.Folder("G"), sub = group + "/sub", theirs = Dir.Folder("G/atk");
  ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
  const std::string old = Dir.File("G/sub/a.txt", "old\n"), hardLink = group + "/hl.txt";
  ASSERT_EQ(::link(old.c_str(), hardLink.c_str()), 0);
  for (const char* name : {"b.txt", "c.txt", "y.txt"}) {
    const std::string content = name[0] == 'c' ? "c\r\n" : "theirs\n";
    ASSERT_EQ(::chown(Dir.File(std::string("G/atk/") + name, content).c_str(), kOtherUser, kOtherUser), 0);
  }
  ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
  const std::string a = AddFile("a.txt"), b = AddFile("b.txt"), c = AddFile("c.txt");
  Add(Dir.File("y.txt", "y\n"));  // unchanged: not written
  const std::string h = AddFile("h.txt"), theirC = theirs + "/c.txt";
  Add(theirC);
  const auto run = std::make_shared<TRunFolders>();
  Callbacks.BuildTarget = [&](const TConversionItem& AItem, std::string& ATarget, TFolderFailure& AWhy,
                              TSafeWriteFolder& AFolder) {
    ATarget = AItem.Path == h        ? hardLink
              : AItem.Path == theirC ? group + "/e.txt"
                                     : sub + "/" + std::filesystem::path(AItem.Path).filename().string();
    AFolder.Named = group;
    AFolder.Run = run;
    if (!MakeFoldersForWrite(std::filesystem::path(ATarget).parent_path(), TFolderCopy{}, &AWhy.Report, &AFolder))
      return false;
    if (AItem.Path == b &&
        (::rename(sub.c_str(), (sub + ".moved").c_str()) != 0 || !MakeForeignLink("atk", sub)))
      ADD_FAILURE() << "no link at " << sub;
    return true;
  };
  std::vector<std::string> asked, opened;
  Callbacks.AskOverwrite = [&](const std::string&, const std::string& ATarget) {
    asked.push_back(ATarget);
    return true;
  };
  Callbacks.OpenFile = [&](const std::string& APath) {
    opened.push_back(APath);
    return std::string();
  };
  gLinksFollowed.clear();
  SafeFileLinkFollowedForTests(&NoteLinkFollowed);
  const auto report = Convert();
  SafeFileLinkFollowedForTests(nullptr);
  for (const std::string& link : gLinksFollowed) EXPECT_FALSE(link.starts_with(group)) << link << " followed";
  ASSERT_EQ(report.Results.size(), 6u);
  EXPECT_EQ(report.Results[0].Status, fpsModified);  // before the link came
  for (const size_t i : {1, 2}) {
    SCOPED_TRACE(report.Results[i].Path);
    EXPECT_EQ(report.Results[i].Status, fpsSavingFailed);
    EXPECT_EQ(report.Results[i].Message, "not converted: another folder was put at the name of the folder " + sub +
                                             " while it was being saved; nothing was saved into it");
    EXPECT_EQ(report.Results[i].RefusedTarget.Path, sub);
  }
  EXPECT_EQ(report.Results[3].Status, fpsNotModified);
  EXPECT_EQ(report.Results[4].Status, fpsModified);
  EXPECT_EQ(report.Results[5].Status, fpsModified);
  EXPECT_EQ(asked, (std::vector<std::string>{sub + "/a.txt", hardLink}));
  EXPECT_EQ(opened, (std::vector<std::string>{sub + "/a.txt", hardLink, group + "/e.txt"}));
  EXPECT_EQ(ReadBytes(sub + ".moved/a.txt"), "a\n");
  EXPECT_EQ(ReadBytes(hardLink), "h\n");
  EXPECT_EQ(ReadBytes(group + "/e.txt"), "c\n");
  for (const char* name : {"b.txt", "y.txt"}) EXPECT_EQ(ReadBytes(theirs + "/" + name), "theirs\n") << name;
  EXPECT_EQ(EntriesIn(theirs), 3u);
}

// Where numbers do not last, the looks that tell a target from the run's
// copy (its version, as its file system tells it now) and the listing that
// tells a name from one under another case go from the save folder the
// run holds, as the write does, never by path: a folder the run holds,
// "sub", moved away and another user's link to that user's folder put in
// its place (one the link rule allows) is never followed: the copy a.txt
// met again at its name, and A.txt, its name under another case, are
// written as the write goes, which refuses that folder in its own words.
TEST_F(ConversionRunOneByOne, TheLooksThatTellTheRunsCopyGoFromTheSaveFolderItHolds) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder and a link of another user";
  Options.DeleteSource = true;  // each copy's version is taken
  // Each file committed as it is written, before the next one is built.
  const TSafeFileGroup::TLimits each{1, int64_t{1} << 40, std::chrono::hours(1)};
  SetSafeFileGroupLimitsForTests(&each);
  NumbersDoNotLastForTests(true);
  const std::string group = Dir.Folder("G"), sub = group + "/sub", theirs = Dir.Folder("G/atk");
  Dir.File("G/sub/A.txt", "old\n");
  for (const char* name : {"a.txt", "A.txt"})
    ASSERT_EQ(::chown(Dir.File(std::string("G/atk/") + name, "theirs\n").c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  const std::string first = Dir.File("one/a.txt", "a\r\n"), again = Dir.File("two/a.txt", "b\r\n");
  const std::string other = Dir.File("three/A.txt", "c\r\n");
  for (const std::string& source : {first, again, other}) Add(source);
  const auto run = std::make_shared<TRunFolders>();
  Callbacks.BuildTarget = [&](const TConversionItem& AItem, std::string& ATarget, TFolderFailure& AWhy,
                              TSafeWriteFolder& AFolder) {
    ATarget = sub + "/" + std::filesystem::path(AItem.Path).filename().string();
    AFolder.Named = group;
    AFolder.Run = run;
    if (!MakeFoldersForWrite(sub, TFolderCopy{}, &AWhy.Report, &AFolder)) return false;
    if (AItem.Path == again && (::rename(sub.c_str(), (sub + ".moved").c_str()) != 0 || !MakeForeignLink("atk", sub)))
      ADD_FAILURE() << "no link at " << sub;
    return true;
  };
  gLinksFollowed.clear();
  SafeFileLinkFollowedForTests(&NoteLinkFollowed);
  const auto report = Convert();
  SafeFileLinkFollowedForTests(nullptr);
  NumbersDoNotLastForTests(false);
  for (const std::string& link : gLinksFollowed) EXPECT_FALSE(link.starts_with(group)) << link << " followed";
  ASSERT_EQ(report.Results.size(), 3u);
  EXPECT_EQ(report.Results[0].Status, fpsModified) << report.Results[0].Message;
  for (const size_t i : {1, 2}) {
    SCOPED_TRACE(report.Results[i].Path);
    EXPECT_EQ(report.Results[i].Status, fpsSavingFailed) << report.Results[i].Reason;
    EXPECT_EQ(report.Results[i].Message, "not converted: another folder was put at the name of the folder " + sub +
                                             " while it was being saved; nothing was saved into it");
  }
  EXPECT_EQ(ReadBytes(sub + ".moved/a.txt"), "a\n");
  EXPECT_EQ(ReadBytes(sub + ".moved/A.txt"), "old\n");
  for (const char* name : {"a.txt", "A.txt"}) EXPECT_EQ(ReadBytes(theirs + "/" + name), "theirs\n") << name;
}

// A search of the transformation steps that runs long stops at Cancel and at
// a stop signal: its item is dropped as one never begun; and when its budget
// runs out: its item fails with the reason. Nothing of it is written (never
// a text in which nothing matched).
TEST_F(ConversionRunOneByOne, LongSearchesStopAndTheirItemIsDroppedOrFails) {
  const std::string a = Dir.File("a.txt", std::string(200000, 'a'));
  Add(a);
  AddFile("b.txt");
  Engine.ActionTextReplace = true;
  Engine.TextReplaceRegEx = true;
  Engine.TextReplaceSearchFor = "(a|aa)*[^a]";
  Engine.TextReplaceReplaceWith = "x";
  const std::string target = OutFolder + "/a.txt";
  // Cancel while the search runs (KeepGoing is asked from inside it).
  int asked = 0;
  Callbacks.KeepGoing = [&asked] { return ++asked < 3; };
  auto report = Convert();
  EXPECT_TRUE(report.Canceled);
  EXPECT_EQ(report.Results.size(), 0u);
  EXPECT_FALSE(std::filesystem::exists(target));
  // SIGTERM while it runs.
  Callbacks.KeepGoing = [] {
    ::raise(SIGTERM);
    return true;
  };
  report = Convert();
  EXPECT_EQ(report.StopSignal, SIGTERM);
  EXPECT_EQ(report.Results.size(), 0u);
  EXPECT_FALSE(std::filesystem::exists(target));
  // Nobody cancels: the budget gives the search up, and the run goes on.
  Callbacks.KeepGoing = nullptr;
  report = Convert();
  EXPECT_FALSE(report.Canceled);
  ASSERT_EQ(report.Results.size(), 2u);
  EXPECT_EQ(report.Results[0].Status, fpsProcessingFailed);
  EXPECT_NE(report.Results[0].Reason.find("too much work"), std::string::npos) << report.Results[0].Reason;
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(report.Results[1].Status, fpsModified);
  EXPECT_EQ(ReadBytes(a), std::string(200000, 'a'));
}

// Links, end to end: a link planted at a target in a shared sticky folder is
// replaced; a searched link leading outside its folder is refused with a
// message; a named own link is converted through; a file swapped for a link
// of another user after listing is refused.
TEST_F(ConversionRunOneByOne, LinksAreWrittenThroughOnlyForTheSourceInPlaceUnderTheRule) {
  const bool root = ::geteuid() == 0;
  // A root-only file and a shared sticky folder where another user planted a link to it.
  const std::string rootOnly = Dir.File("root-only/file", "secret\r\n");
  ::chmod((Dir / "root-only").c_str(), 0700);
  const std::string shared = Dir.Folder("shared");
  ::chmod(Dir.Path().c_str(), 0755);
  ::chmod(shared.c_str(), 01777);
  const std::string planted = shared + "/report.txt";
  std::filesystem::create_symlink(rootOnly, planted);
  if (root) {
    ASSERT_EQ(::lchown(planted.c_str(), kOther, kOther), 0);
  }
  const std::string report = Dir.File("src/report.txt", "r\r\n");
  // A searched tree with a link leading outside it, and a named own link.
  const std::string outside = Dir.File("outside/t.txt", "t\r\n");
  const std::string treeLink = Dir / "tree/link.txt";
  Dir.Folder("tree");
  std::filesystem::create_symlink("../outside/t.txt", treeLink);
  const std::string mine = Dir.File("mine.txt", "m\r\n");
  const std::string namedLink = Dir / "named-link.txt";
  std::filesystem::create_symlink("mine.txt", namedLink);
  // A listed file that another user swaps for a link to the root-only file
  // after listing (when its progress is shown, before it is loaded).
  const std::string swapped = Dir.File("swapped.txt", "s\r\n");

  Add(report);
  Targets[report] = planted;
  Items.push_back({1, treeLink, "", Dir / "tree"});
  Targets[treeLink] = treeLink;
  Add(namedLink);
  Targets[namedLink] = namedLink;
  Add(swapped);
  Targets[swapped] = swapped;
  Callbacks.ShowProgress = [&](const std::string& ASource, const std::string&) {
    if (ASource != swapped || !root) return;
    std::filesystem::remove(swapped);
    std::filesystem::create_symlink(rootOnly, swapped);
    ASSERT_EQ(::lchown(swapped.c_str(), kOther, kOther), 0);
  };
  const auto result = Convert();
  ASSERT_EQ(result.Results.size(), 4u);

  EXPECT_EQ(result.Results[0].Status, fpsModified);
  EXPECT_FALSE(std::filesystem::is_symlink(planted));
  EXPECT_EQ(ReadBytes(planted), "r\n");

  EXPECT_EQ(result.Results[1].Status, fpsSavingFailed);
  EXPECT_NE(result.Results[1].Message.find("outside the searched folder"), std::string::npos)
      << result.Results[1].Message;
  EXPECT_EQ(ReadBytes(outside), "t\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(treeLink));

  EXPECT_EQ(result.Results[2].Status, fpsModified);
  EXPECT_TRUE(std::filesystem::is_symlink(namedLink));
  EXPECT_EQ(ReadBytes(mine), "m\n");

  if (root) {
    EXPECT_EQ(result.Results[3].Status, fpsLoadingFailed);
    EXPECT_NE(result.Results[3].Message.find("symbolic link of another user"), std::string::npos)
        << result.Results[3].Message;
    EXPECT_EQ(result.Results[3].RefusedLink.Path, swapped);
  }
  EXPECT_EQ(ReadBytes(rootOnly), "secret\r\n");
}

// An in-place source replaced by another program after it was written here
// but before its rename (as two runs over one tree do) is left as the other
// program wrote it; one swapped for a link is not written through; both with
// a message. A target that another program made one of this run's files
// never gives a false "already exists".
TEST_F(ConversionRunOneByOne, ReplacedInPlaceSourcesGiveTrueStatuses) {
  // Groups of one file: each rename (and the swap before it) happens while
  // its own item converts.
  const TSafeFileGroup::TLimits single{1, int64_t{1} << 40, std::chrono::hours(1)};
  SetSafeFileGroupLimitsForTests(&single);
  const std::string a = Dir.File("a.txt", "a\r\n"), b = Dir.File("b.txt", "b\r\n");
  const std::string victim = Dir.File("victim.txt", "v\r\n");
  Add(a);
  Targets[a] = a;
  Add(b);
  Targets[b] = b;
  gActContent = "theirs\r\n";
  gAct = TAct::Replace;
  Callbacks.ShowProgress = [&](const std::string& ASource, const std::string&) {
    if (ASource == a) SafeFileBeforeRenameForTests(&ActOnce);
    if (ASource == b) {
      gActContent = victim;
      gAct = TAct::SwapForLink;
      SafeFileBeforeRenameForTests(&ActOnce);
    }
  };
  auto result = Convert();
  SafeFileBeforeRenameForTests(nullptr);
  EXPECT_EQ(result.Results[0].Status, fpsSavingFailed);
  EXPECT_NE(result.Results[0].Message.find("replaced"), std::string::npos) << result.Results[0].Message;
  EXPECT_EQ(ReadBytes(a), "theirs\r\n");
  EXPECT_EQ(result.Results[1].Status, fpsSavingFailed);
  EXPECT_NE(result.Results[1].Message.find("swapped for a link"), std::string::npos) << result.Results[1].Message;
  EXPECT_EQ(ReadBytes(victim), "v\r\n");

  // Another program moves a file this run wrote over an in-place source
  // after the run took the source's identity: still that source, converted.
  Items.clear();
  Targets.clear();
  Callbacks.ShowProgress = nullptr;
  const std::string c = Dir.File("c.txt", "c\r\n"), d = Dir.File("d.txt", "d\r\n");
  Add(c);
  Add(d);
  Targets[d] = d;
  Callbacks.BuildTarget = [this, d](const TConversionItem& AItem, std::string& ATarget, TFolderFailure&,
                                    TSafeWriteFolder&) {
    if (AItem.Path == d) std::filesystem::rename(OutFolder + "/c.txt", d);
    ATarget = AItem.Path == d ? d : OutFolder + "/c.txt";
    return true;
  };
  result = Convert();
  EXPECT_EQ(result.Results[0].Status, fpsModified);
  EXPECT_EQ(result.Results[1].Status, fpsNotModified);
  EXPECT_EQ(ReadBytes(d), "c\n");
}

// What another program does to a file while it is converted, after it was
// loaded (a log still being written) or decided (an existing target), is
// never lost: the file stays as that program left it, with status 10 and a
// line; a rename that fails gives the system's reason and names a temporary
// file that could not be removed.
TEST_F(ConversionRunOneByOne, WhatAnotherProgramDoesMeanwhileIsKeptAndSaid) {
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    bool inPlace;
    TAct act;
    const char* reason;
    const char* message;
    const char* after;  // the target's bytes afterwards
  } cases[] = {
      {"a source appended to in place", true, TAct::Append, "",
       "changed while it was being converted; left as it is now", "log\r\nmore\r\n"},
      {"an existing target appended to", false, TAct::Append, "",
       " changed while it was being converted; left as it is now", "old\r\nmore\r\n"},
      {"the folder locked", true, TAct::LockFolder, root ? "Operation not permitted" : "Permission denied",
       "could not be removed", "log\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Items.clear();
    Targets.clear();
    const std::string source = Dir.File("logs/app.log", "log\r\n");
    const std::string target = c.inPlace ? source : Dir.File("logs/out.log", "old\r\n");
    Add(source);
    Targets[source] = target;
    gAct = c.act;
    gActDone = false;
    SafeFileBeforeRenameForTests(&ActOnce);
    const auto report = Convert();
    SafeFileBeforeRenameForTests(nullptr);
    if (c.act == TAct::LockFolder && gActDone) { ASSERT_TRUE(LockFolder(Dir / "logs", false)); }
    if (!gActDone) GTEST_SKIP() << "the file system has no immutable folders";
    ASSERT_EQ(report.Results.size(), 1u);
    const auto& r = report.Results[0];
    EXPECT_EQ(r.Status, fpsSavingFailed);
    EXPECT_EQ(r.Reason, c.reason);
    EXPECT_NE(r.Message.find(c.message), std::string::npos) << r.Message;
    if (!c.inPlace) { EXPECT_NE(r.Message.find("the target " + target), std::string::npos) << r.Message; }
    EXPECT_EQ(ReadBytes(target), c.after);
    EXPECT_EQ(EntriesIn(Dir / "logs"), (c.inPlace ? 1u : 2u) + (c.act == TAct::LockFolder ? 1u : 0u));
    std::filesystem::remove_all(Dir / "logs");
  }
}

namespace {

// Converts the file in place as the unprivileged user: bit 1 converted, bit 2
// the message tells of removed set-ID bits.
int ConvertInPlaceAsOther(const std::string& APath) {
  TMorphexObj engine;
  engine.LineBreakWrite = lbLF;
  TConversionCallbacks cb;
  cb.BuildTarget = [](const TConversionItem& AItem, std::string& ATarget, TFolderFailure&, TSafeWriteFolder&) {
    ATarget = AItem.Path;
    return true;
  };
  const auto report = RunConversion({{0, APath, "", ""}}, engine, {}, cb);
  const auto& r = report.Results.at(0);
  return (r.Status == fpsModified ? 1 : 0) | (r.Message.find("set-user-ID") != std::string::npos ? 2 : 0);
}

}  // namespace

// A user converting someone else's set-ID file (in a folder the user may
// write) gets it converted as a plain file of theirs, and is told.
TEST_P(ConversionRun, SetIdBitsOfAFileWhoseOwnerCannotBeKeptAreDroppedAndReported) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user and to switch user";
  ::chmod(Dir.Path().c_str(), 0777);
  const std::string tool = Dir.File("tool.txt", "t\r\n");
  ASSERT_EQ(::chmod(tool.c_str(), 06777), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOther) != 0 || ::setuid(kOther) != 0) _exit(255);
    _exit(ConvertInPlaceAsOther(tool));
  }
  int ws = 0;
  ASSERT_EQ(::waitpid(pid, &ws, 0), pid);
  ASSERT_TRUE(WIFEXITED(ws));
  if (WEXITSTATUS(ws) == 255) GTEST_SKIP() << "cannot switch to user " << kOther;
  EXPECT_EQ(WEXITSTATUS(ws), 3);
  struct stat st;
  ASSERT_EQ(::stat(tool.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOther);
  EXPECT_EQ(st.st_mode & 07777, 0777u);
  EXPECT_EQ(ReadBytes(tool), "t\n");
}
