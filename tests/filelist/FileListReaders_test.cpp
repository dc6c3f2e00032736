// The file list's reader threads: the hand-over protocol with a test clock
// and a timed stand-in, the starters' work lists, the real readers over a
// small folder of media and documents, restarts, and the end of threads
// when the list is emptied, a file is rewritten in place, or the list goes.
#include "filelist/FileListReaderThreads.h"

#include "filelist/FileListView.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "fileinfo/attributes/KOBAttributeInfo.h"
#include "fileinfo/audio/KOBAudioInfo.h"
#include "fileinfo/document/KOBDocumentInfo.h"
#include "fileinfo/image/KOBImageInfo.h"
#include "fileinfo/video/KOBVideoInfo.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "textengine/textfiles/KOBTextInfo.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string Fixture(const char* AName) {
  return (fs::path(__FILE__).parent_path().parent_path() / "fileinfo" / "data" / AName).string();
}

// Lets queued hand-overs run until APred holds (false after ATimeoutMs, a
// limit only for a reader that hangs: on a busy machine a wait takes seconds).
template <typename TPred>
bool WaitFor(TPred APred, int ATimeoutMs = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!APred()) {
    if (timer.elapsed() > ATimeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

// Counts OnReadingOutDone and waits for the list to be idle after it.
struct TDoneCounter {
  int Done = 0;
  explicit TDoneCounter(TFileListModel& AList) {
    AList.OnReadingOutDone = [this](TFileListModel*) { ++Done; };
  }
};
bool WaitIdle(TFileListModel& AList, TDoneCounter& ACounter, int AAtLeast = 1) {
  return WaitFor([&] { return ACounter.Done >= AAtLeast && AList.AllReadersIdle(); });
}

// A clock the stand-in moves: every file read "takes" AStepMs.
struct TTestClock {
  std::atomic<uint64_t> Now{0};
  std::shared_ptr<TFileListReaderHooks> Hooks(uint64_t AStepMs) {
    auto hooks = std::make_shared<TFileListReaderHooks>();
    hooks->Tick = [this] { return Now.load(); };
    hooks->BeforeRead = [this, AStepMs](TFileListReaderKind, const std::string&) { Now += AStepMs; };
    return hooks;
  }
};

// A stand-in that blocks the reading of one kind until released.
struct TGate {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Open = false;
  int Waiting = 0;
  void Pass() {
    std::unique_lock<std::mutex> guard(Lock);
    ++Waiting;
    Changed.notify_all();
    Changed.wait(guard, [this] { return Open; });
  }
  bool WaitBlocked() {
    return WaitFor([this] {
      std::lock_guard<std::mutex> guard(Lock);
      return Waiting > 0;
    });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(Lock);
    Open = true;
    Changed.notify_all();
  }
};

// Opens per path, counted through the file reader's seam.
std::mutex gOpensLock;
std::map<std::string, int> gOpens;
void CountOpen(const std::string& APath) {
  std::lock_guard<std::mutex> guard(gOpensLock);
  ++gOpens[APath];
}
struct TOpenCounter {
  TOpenCounter() {
    gOpens.clear();
    ReadOnlyFileOnOpen(CountOpen);
  }
  ~TOpenCounter() { ReadOnlyFileOnOpen(nullptr); }
  std::map<std::string, int> Opens() {
    std::lock_guard<std::mutex> guard(gOpensLock);
    return gOpens;
  }
  void ExpectEachOnce(const TStrArray& AFiles) {
    const auto counted = Opens();
    for (const std::string& path : AFiles) {
      const auto found = counted.find(path);
      EXPECT_EQ(found == counted.end() ? 0 : found->second, 1) << path;
    }
  }
};

// Reader threads held until the list stops them, and what each kind did
// after its own stop: the files it began and the bytes it read. A held
// thread stands for a reader that is busy whatever the machine's load when
// the list goes; no clock decides anything. A reader that goes on after its
// stop shows in the counts; one never stopped waits out kHoldLimit, far past
// anything a stop takes, and is reported.
class TStopRecorder {
 public:
  // A thread is held inside a file once it has read this much in all (the
  // kinds that read a few windows of each file never get there)...
  static constexpr uint64_t kInside = uint64_t{8} << 20;
  // ...the audio thread once it is inside the search for the first MPEG
  // frame, which reads up to 1 MiB in growing pieces (twice: by extension,
  // then by content).
  static constexpr uint64_t kAudioInside = uint64_t{256} << 10;
  // The largest piece the readers read at once from the files of these tests.
  static constexpr uint64_t kPiece = uint64_t{1} << 20;
  // Past the longest wait for the other kinds to be held (WaitFor).
  static constexpr std::chrono::seconds kHoldLimit{180};

  // AHeldAtSecondFile: kinds held before their second file is opened.
  explicit TStopRecorder(std::set<TFileListReaderKind> AHeldAtSecondFile = {})
      : HeldAtSecondFile_(std::move(AHeldAtSecondFile)) {
    Current_ = this;
    ReadOnlyFileOnReadForTests(OnRead);
  }
  ~TStopRecorder() {
    ReadOnlyFileOnReadForTests(nullptr);
    Current_ = nullptr;
  }

  std::shared_ptr<TFileListReaderHooks> Hooks() {
    auto hooks = std::make_shared<TFileListReaderHooks>();
    hooks->BeforeRead = [this](TFileListReaderKind AKind, const std::string&) {
      const TFileListReaderThread& reader = CurrentReader();
      bool hold;
      {
        std::lock_guard<std::mutex> guard(Lock_);
        if (reader.Stopping()) {
          ++BegunAfterStop_[AKind];
          return;
        }
        hold = ++Begun_[AKind] == 2 && HeldAtSecondFile_.count(AKind) != 0;
      }
      if (hold) Hold(reader);
    };
    return hooks;
  }

  bool WaitHeld(const std::set<TFileListReaderKind>& AKinds) {
    return WaitFor([&] {
      std::lock_guard<std::mutex> guard(Lock_);
      return std::includes(Held_.begin(), Held_.end(), AKinds.begin(), AKinds.end());
    });
  }
  int BegunAfterStop(TFileListReaderKind AKind) {
    std::lock_guard<std::mutex> guard(Lock_);
    return BegunAfterStop_[AKind];
  }
  uint64_t ReadAfterStop(TFileListReaderKind AKind) {
    std::lock_guard<std::mutex> guard(Lock_);
    return ReadAfterStop_[AKind];
  }
  bool NeverStopped() {
    std::lock_guard<std::mutex> guard(Lock_);
    return NeverStopped_;
  }

 private:
  static const TFileListReaderThread& CurrentReader() {
    return dynamic_cast<const TFileListReaderThread&>(*QThread::currentThread());
  }

  // Called after every read of a file; only the reader threads' reads count.
  static void OnRead(uint64_t, size_t AGot) {
    const auto* reader = dynamic_cast<const TFileListReaderThread*>(QThread::currentThread());
    TStopRecorder* self = Current_;
    if (reader == nullptr || self == nullptr) return;
    thread_local uint64_t read = 0;
    thread_local bool held = false;
    if (reader->Stopping()) {
      std::lock_guard<std::mutex> guard(self->Lock_);
      self->ReadAfterStop_[reader->Kind()] += AGot;
      return;
    }
    read += AGot;
    if (read < (reader->Kind() == frkAudio ? kAudioInside : kInside) || held) return;
    held = true;
    self->Hold(*reader);
  }

  void Hold(const TFileListReaderThread& AReader) {
    {
      std::lock_guard<std::mutex> guard(Lock_);
      Held_.insert(AReader.Kind());
    }
    // The stop flag is set without a signal: look at it now and then.
    const auto limit = std::chrono::steady_clock::now() + kHoldLimit;
    while (!AReader.Stopping()) {
      if (std::chrono::steady_clock::now() > limit) {
        std::lock_guard<std::mutex> guard(Lock_);
        NeverStopped_ = true;
        return;
      }
      QThread::msleep(1);
    }
  }

  static inline std::atomic<TStopRecorder*> Current_{nullptr};
  const std::set<TFileListReaderKind> HeldAtSecondFile_;
  std::mutex Lock_;
  std::set<TFileListReaderKind> Held_;
  std::map<TFileListReaderKind, int> Begun_, BegunAfterStop_;
  std::map<TFileListReaderKind, uint64_t> ReadAfterStop_;
  bool NeverStopped_ = false;
};

int32_t ReadCount(const TFileListModel& AList, TFileListReaderKind AKind) {
  auto count = [](const auto& ARecords) {
    return static_cast<int32_t>(std::count_if(ARecords.begin(), ARecords.end(), [](const auto& R) { return R.Read; }));
  };
  switch (AKind) {
    case frkAudio: return count(AList.AudioInfos);
    case frkText: return count(AList.TextInfos);
    case frkImage: return count(AList.ImageInfos);
    case frkCheckSums:
      return static_cast<int32_t>(std::count_if(AList.CheckSumInfos.begin(), AList.CheckSumInfos.end(),
                                                [](const auto& R) { return !R.Sums[5].empty(); }));
    default: return -1;
  }
}

void SwitchOn(TFileListModel& AList, TFileListReaderKind AKind) {
  switch (AKind) {
    case frkAudio: AList.SetReadOutAudioInfo(true); break;
    case frkText: AList.SetReadOutTextInfo(true); break;
    case frkImage: AList.SetReadOutImageInfo(true); break;
    case frkCheckSums:
      AList.SetShownColumnTypes({flvColName, flvColCheckSumSHA2_256});
      AList.SetReadOutCheckSums(true);
      break;
    default: break;
  }
}

// Every kind of reader switched on, for the checksum columns shown.
void SwitchOnEveryReader(TFileListModel& AList, const std::vector<TFileListViewColumnType>& AColumns) {
  AList.SetShownColumnTypes(AColumns);
  AList.SetReadOutTextInfo(true);
  AList.SetReadOutAudioInfo(true);
  AList.SetReadOutVideoInfo(true);
  AList.SetReadOutImageInfo(true);
  AList.SetReadOutDocumentInfo(true);
  AList.SetReadOutAttributes(true);
  AList.SetReadOutCheckSums(true);
  AList.SetReadOutVolumeInfo(true);
}

// Every kind switched on, then the files added: all eight threads start.
// One checksum column: the checksum thread then reads its files itself (for
// several, a helper thread of the hash reads large files).
void AddWithEveryReader(TFileListModel& AList, const TStrArray& AFiles) {
  SwitchOnEveryReader(AList, {flvColName, flvColCheckSumMD5});
  AList.AddFileList(AFiles, true);
  for (int k = 0; k < kFileListReaderKindCount; ++k)
    EXPECT_TRUE(AList.ReaderRunning(static_cast<TFileListReaderKind>(k))) << k;
}

// A tool's digest of a file, upper case ("" when the tool is missing).
std::string ToolDigest(const char* ATool, const std::string& APath) {
  QProcess p;
  p.start(ATool, {QString::fromStdString(APath)});
  // No limit: a tool slowed down by a busy machine must not drop the check.
  if (!p.waitForFinished(-1) || p.exitCode() != 0) return "";
  return p.readAllStandardOutput().split(' ').value(0).trimmed().toUpper().toStdString();
}

void Put32LE(std::string& AOut, uint32_t AValue) {
  for (int i = 0; i < 4; ++i) AOut += static_cast<char>((AValue >> (8 * i)) & 0xFF);
}

// A shortcut with a link information block whose local base path is AT.
std::string Shortcut(const std::string& ATarget) {
  std::string out;
  Put32LE(out, 0x4C);
  out += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  Put32LE(out, 0x02);  // link information only
  out.resize(0x4C, '\0');
  std::string info;
  const uint32_t headerSize = 0x1C, volumeAt = headerSize, baseAt = volumeAt + 16;
  const uint32_t suffixAt = baseAt + static_cast<uint32_t>(ATarget.size()) + 1;
  Put32LE(info, suffixAt + 1);
  Put32LE(info, headerSize);
  Put32LE(info, 1);
  Put32LE(info, volumeAt);
  Put32LE(info, baseAt);
  Put32LE(info, 0);
  Put32LE(info, suffixAt);
  Put32LE(info, 16);
  Put32LE(info, 3);
  Put32LE(info, 0x1234);
  Put32LE(info, 16);
  info += ATarget + '\0' + '\0';
  return out + info;
}

std::string WriteDocx(const TempDir& ADir, const std::string& AName) {
  const std::string path = ADir / AName;
  zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  const std::pair<std::string, std::string> entries[] = {
      {"docProps/core.xml",
       "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"x\" xmlns:dc=\"y\"><dc:title>Plan</dc:title>"
       "<dc:creator>Ana</dc:creator></cp:coreProperties>"},
      {"docProps/app.xml", "<?xml version=\"1.0\"?><Properties><Pages>12</Pages></Properties>"}};
  for (const auto& [entry, data] : entries) {
    zip_fileinfo info{};
    zipOpenNewFileInZip(z, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
    zipWriteInFileInZip(z, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(z);
  }
  zipClose(z, nullptr);
  return path;
}

// ---- The hand-over protocol

struct TProtocolCase {
  const char* Name;
  TFileListReaderKind Kind;
  int ReadBefore;  // files read in a first run (their records are read)
  int Files;       // files added for the run under test, 1 s each
  std::vector<int32_t> Positions;   // FileCurrent of each hand-over
  std::vector<int32_t> ReadCounts;  // records read when each hand-over arrives
};

TEST(FileListReaderProtocol, HandOversFollowTheClockAndTheDoneStepComesLast) {
  const TProtocolCase cases[] = {
      {"one file: one final hand-over", frkText, 0, 1, {0}, {1}},
      {"three files of 1 s: 0 and 1 after index 1, 2 at the end", frkText, 0, 3, {1, 2}, {2, 3}},
      {"audio counts record indexes: from index 1 the test after 3 takes all", frkAudio, 1, 3, {3}, {4}},
      {"checksums test after every entry", frkCheckSums, 0, 3, {1, 2}, {2, 3}},
  };
  for (const TProtocolCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    TTestClock clock;
    TFileListModel list;
    list.ReaderHooks = clock.Hooks(1000);
    TDoneCounter done(list);
    std::vector<int32_t> positions, readCounts;
    int doneAtLastStatus = -1;
    list.OnReadingOutStatus = [&](TFileListModel*, int32_t ACurrent, int32_t ACount,
                                  const TFileListViewReadingOutStatusInfoArray& AStatus) {
      ASSERT_EQ(AStatus.size(), 1u);
      EXPECT_EQ(ACount, AStatus[0].FileCount);
      positions.push_back(ACurrent);
      readCounts.push_back(ReadCount(list, c.Kind));
      doneAtLastStatus = done.Done;
    };
    SwitchOn(list, c.Kind);
    int file = 0;
    auto addFiles = [&](int ACount) {
      TStrArray paths;
      for (int i = 0; i < ACount; ++i, ++file)
        paths.push_back(dir.File("f" + std::to_string(file) + (c.Kind == frkAudio ? ".mp3" : ".txt"), "x"));
      list.AddFileList(paths, true);
    };
    if (c.ReadBefore > 0) {
      addFiles(c.ReadBefore);
      ASSERT_TRUE(WaitIdle(list, done));
      positions.clear();
      readCounts.clear();
    }
    const int doneBefore = done.Done;
    addFiles(c.Files);
    ASSERT_TRUE(WaitIdle(list, done, doneBefore + 1));
    EXPECT_EQ(positions, c.Positions);
    EXPECT_EQ(readCounts, c.ReadCounts);
    EXPECT_EQ(doneAtLastStatus, doneBefore) << "the done step came before a hand-over";
    EXPECT_EQ(ReadCount(list, c.Kind), c.ReadBefore + c.Files);
  }
}

TEST(FileListReaderProtocol, TwoRunningKindsReportInKindOrderWithTheirSums) {
  TempDir dir;
  TGate gate;
  TFileListModel list;
  auto hooks = std::make_shared<TFileListReaderHooks>();
  hooks->BeforeRead = [&gate](TFileListReaderKind AKind, const std::string&) {
    if (AKind == frkImage) gate.Pass();
  };
  list.ReaderHooks = hooks;
  TDoneCounter done(list);
  std::vector<TFileListViewReadingOutStatusInfoArray> reports;
  std::vector<std::pair<int32_t, int32_t>> sums;
  list.OnReadingOutStatus = [&](TFileListModel*, int32_t ACurrent, int32_t ACount,
                                const TFileListViewReadingOutStatusInfoArray& AStatus) {
    reports.push_back(AStatus);
    sums.push_back({ACurrent, ACount});
  };
  list.StrRes.StrImages = "Images";
  list.StrRes.StrTextFiles = "Text Files";
  list.SetReadOutImageInfo(true);
  list.SetReadOutTextInfo(true);
  list.AddFileList({dir.File("a.png", "x"), dir.File("b.txt", "y")}, true);
  ASSERT_TRUE(gate.WaitBlocked());
  ASSERT_TRUE(WaitFor([&] { return !reports.empty(); }));
  EXPECT_EQ(done.Done, 0) << "a kind still runs";
  ASSERT_EQ(reports[0].size(), 2u);
  EXPECT_EQ(reports[0][0].Caption, "Images");  // picture before text
  EXPECT_EQ(reports[0][1].Caption, "Text Files");
  EXPECT_EQ(reports[0][1].FileCurrent, 1);
  EXPECT_EQ(sums[0], std::make_pair(reports[0][0].FileCurrent + 1, 1 + 2));
  gate.Release();
  ASSERT_TRUE(WaitIdle(list, done));
  EXPECT_EQ(done.Done, 1);
}

// ---- Starters

// The order in which a kind's thread reads files (through the stand-in hook).
struct TReadOrder {
  std::mutex Lock;
  std::vector<std::string> Names;
  std::shared_ptr<TFileListReaderHooks> Hooks(TGate* AGate = nullptr, TFileListReaderKind AGated = frkImage) {
    auto hooks = std::make_shared<TFileListReaderHooks>();
    hooks->BeforeRead = [this, AGate, AGated](TFileListReaderKind AKind, const std::string& AName) {
      {
        std::lock_guard<std::mutex> guard(Lock);
        Names.push_back(fs::path(AName).filename().string());
      }
      if (AGate && AKind == AGated) AGate->Pass();
    };
    return hooks;
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(Lock);
    return std::exchange(Names, {});
  }
};

TEST(FileListReaderStarters, WorkListsFollowTheStartRules) {
  struct TCase {
    const char* Name;
    std::function<void(const TempDir&, TFileListModel&, TDoneCounter&, TReadOrder&)> Run;
  };
  const TCase cases[] = {
      {"checksums wait for a shown column, then go by bands of 100 bytes; MD5 later computes only MD5",
       [](const TempDir& ADir, TFileListModel& AList, TDoneCounter& ADone, TReadOrder& AOrder) {
         AList.ReaderHooks = AOrder.Hooks();
         AList.SetShownColumnTypes({flvColName});
         AList.SetReadOutCheckSums(true);
         AList.AddFileList({ADir.File("150.bin", std::string(150, 'a')), ADir.File("20.bin", std::string(20, 'b')),
                            ADir.File("99.bin", std::string(99, 'c'))},
                           true);
         EXPECT_FALSE(AList.ReaderRunning(frkCheckSums)) << "no checksum column is shown";
         AList.SetShownColumnTypes({flvColName, flvColCheckSumSHA2_256});
         AList.RebuildColumns(true, true, true);
         ASSERT_TRUE(WaitIdle(AList, ADone));
         EXPECT_EQ(AOrder.Take(), (std::vector<std::string>{"20.bin", "99.bin", "150.bin"}));
         for (const auto& record : AList.CheckSumInfos) {
           EXPECT_EQ(record.Sums[5].size(), 64u);
           EXPECT_TRUE(record.Sums[0].empty()) << "hidden columns are not computed";
         }
         const std::string sha = AList.CheckSumInfos[0].Sums[5];
         AList.SetShownColumnTypes({flvColName, flvColCheckSumSHA2_256, flvColCheckSumMD5});
         AList.RebuildColumns(true, true, true);
         ASSERT_TRUE(WaitIdle(AList, ADone, 2));
         EXPECT_EQ(AOrder.Take().size(), 3u);
         EXPECT_EQ(AList.CheckSumInfos[0].Sums[5], sha);
         EXPECT_EQ(AList.CheckSumInfos[0].Sums[0].size(), 32u);
       }},
      {"adding while the picture thread runs restarts it over all items",
       [](const TempDir& ADir, TFileListModel& AList, TDoneCounter& ADone, TReadOrder& AOrder) {
         TGate gate;
         AList.ReaderHooks = AOrder.Hooks(&gate, frkImage);
         AList.SetReadOutImageInfo(true);
         AList.AddFileList({ADir.File("p1.png", "x")}, true);
         ASSERT_TRUE(gate.WaitBlocked());
         AList.AddFileList({ADir.File("p2.png", "x"), ADir.File("p3.png", "x")}, true);
         EXPECT_TRUE(AList.ReaderRestart(frkImage));
         gate.Release();
         ASSERT_TRUE(WaitIdle(AList, ADone));
         EXPECT_EQ(AOrder.Take(), (std::vector<std::string>{"p1.png", "p2.png", "p3.png"}));
         EXPECT_EQ(ReadCount(AList, frkImage), 3);
         EXPECT_FALSE(AList.ReaderRestart(frkImage));
       }},
      {"the last picture read ends the walk back even when earlier ones are not",
       [](const TempDir& ADir, TFileListModel& AList, TDoneCounter& ADone, TReadOrder& AOrder) {
         AList.ReaderHooks = AOrder.Hooks();
         AList.AddFileList({ADir.File("p1.png", "x")}, true);
         EXPECT_EQ(AList.Items()[0].ImageInfoIndex, -2) << "registered later";
         AList.SetReadOutImageInfo(true);
         ASSERT_TRUE(WaitIdle(AList, ADone));
         AList.AddFileList({ADir.File("p2.png", "x")}, true);
         ASSERT_TRUE(WaitIdle(AList, ADone, 2));
         AList.ImageInfos[0].Read = false;
         AList.StartImageReaderThread(false);
         EXPECT_FALSE(AList.ReaderRunning(frkImage));
         EXPECT_FALSE(AList.ReaderRestart(frkImage));
         EXPECT_EQ(AOrder.Take(), (std::vector<std::string>{"p1.png", "p2.png"}));
       }},
      {"audio switched on later registers only its seven extensions",
       [](const TempDir& ADir, TFileListModel& AList, TDoneCounter& ADone, TReadOrder&) {
         AList.AddFileList({ADir.File("Band - Song.ape", "x"), ADir.File("Band - Tune.mp3", "x")}, true);
         EXPECT_EQ(AList.Items()[0].AudioInfoIndex, -2);
         AList.SetReadOutAudioInfo(true);
         ASSERT_TRUE(WaitIdle(AList, ADone));
         EXPECT_EQ(AList.Items()[0].AudioInfoIndex, -1);
         ASSERT_EQ(AList.Items()[1].AudioInfoIndex, 0);
         EXPECT_TRUE(AList.AudioInfos[0].Read);
         EXPECT_EQ(AList.AudioInfos[0].Artist, "Band") << "a file without tags shows the name's artist";
         EXPECT_EQ(AList.AudioInfos[0].Title, "Tune");
       }},
      {"after adding only the new items at the end are read",
       [](const TempDir& ADir, TFileListModel& AList, TDoneCounter& ADone, TReadOrder& AOrder) {
         AList.ReaderHooks = AOrder.Hooks();
         AList.SetReadOutTextInfo(true);
         AList.AddFileList({ADir.File("a.txt", "a"), ADir.File("b.txt", "b")}, true);
         ASSERT_TRUE(WaitIdle(AList, ADone));
         AList.AddFileList({ADir.File("c.txt", "c")}, true);
         ASSERT_TRUE(WaitIdle(AList, ADone, 2));
         EXPECT_EQ(AOrder.Take(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
         AList.SetReadOutTextInfo(false);
         AList.SetReadOutTextInfo(true);  // over all items: everything is read
         EXPECT_FALSE(AList.ReaderRunning(frkText));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    TReadOrder order;
    TFileListModel list;
    TDoneCounter done(list);
    c.Run(dir, list, done, order);
  }
}

TEST(FileListReaderStarters, RestartsAskedForWhileRunningAreServedOnce) {
  TempDir dir;
  // A checksum that cannot be computed (a folder item) is queued again by
  // the restart; that run ends with the done event and no further restart.
  {
    TGate gate;
    TFileListModel list;
    auto hooks = std::make_shared<TFileListReaderHooks>();
    hooks->BeforeRead = [&](TFileListReaderKind, const std::string&) { gate.Pass(); };
    list.ReaderHooks = hooks;
    TDoneCounter done(list);
    list.AddFolders = true;
    list.AddFilesFromFolders = false;
    list.SetShownColumnTypes({flvColName, flvColCheckSumMD5});
    list.SetReadOutCheckSums(true);
    list.AddPath(dir.Folder("sub"), true);
    ASSERT_EQ(list.GetFileCount(), 1);
    ASSERT_TRUE(gate.WaitBlocked());
    list.StartCheckSumReaderThread(true);
    EXPECT_TRUE(list.ReaderRestart(frkCheckSums));
    gate.Release();
    ASSERT_TRUE(WaitIdle(list, done));
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(done.Done, 1);
    EXPECT_FALSE(list.ReaderRestart(frkCheckSums));
    EXPECT_FALSE(list.ReaderRunning(frkCheckSums));
    EXPECT_TRUE(list.CheckSumInfos[0].Sums[0].empty());
  }
  // A text restart that finds everything read still reports done; switching
  // the flag off and on while the thread runs only asks for that restart.
  {
    TGate gate;
    TFileListModel list;
    auto hooks = std::make_shared<TFileListReaderHooks>();
    hooks->BeforeRead = [&](TFileListReaderKind, const std::string&) { gate.Pass(); };
    list.ReaderHooks = hooks;
    TDoneCounter done(list);
    list.SetReadOutTextInfo(true);
    list.AddFileList({dir.File("a.txt", "a")}, true);
    ASSERT_TRUE(gate.WaitBlocked());
    list.SetReadOutTextInfo(false);
    list.SetReadOutTextInfo(true);
    EXPECT_TRUE(list.ReaderRestart(frkText));
    EXPECT_EQ(list.TextInfos.size(), 1u);
    gate.Release();
    ASSERT_TRUE(WaitIdle(list, done));
    EXPECT_EQ(done.Done, 1);
    EXPECT_FALSE(list.ReaderRestart(frkText));
    EXPECT_TRUE(list.TextInfos[0].Read);
  }
}

// ---- The real readers

TEST(FileListReaderFiles, ColumnsShowWhatTheReadersReadEachFileOpenedOncePerKind) {
  TempDir dir;
  std::vector<std::string> files = {
      dir.File("notes.txt", "one two\nthree\n"),
      dir.File("blob.bin", std::string("\x00\x01\x02\xFF\x00", 5)),
      dir.File("tone.mp3", ReadBytes(Fixture("cbr-id3v23-utf16.mp3"))),
      dir.File("tone.flac", ReadBytes(Fixture("native.flac"))),
      dir.File("photo.jpg", ReadBytes(Fixture("jpeg-baseline.jpg"))),
      dir.File("clip.mp4", ReadBytes(Fixture("mp4-isom.mp4"))),
      dir.File("clip.mkv", ReadBytes(Fixture("mkv-seekhead.mkv"))),
      dir.File("paper.pdf", ReadBytes(Fixture("ghostscript-1.4.pdf"))),
      WriteDocx(dir, "plan.docx"),
      dir.File("link.lnk", Shortcut("C:\\Docs\\a.txt")),
  };
  const bool root = ::geteuid() == 0;
  const std::string locked = dir.File("locked.txt", "secret");
  if (!root) {
    ::chmod(locked.c_str(), 0);
    files.push_back(locked);
  }
  const std::string gone = dir.File("gone.txt", "soon gone");
  files.push_back(gone);

  TFileListModel list;
  TDoneCounter done(list);
  std::mutex readsLock;
  std::map<std::pair<int, std::string>, int> reads;
  auto hooks = std::make_shared<TFileListReaderHooks>();
  hooks->BeforeRead = [&](TFileListReaderKind AKind, const std::string& APath) {
    std::lock_guard<std::mutex> guard(readsLock);
    ++reads[{AKind, APath}];
  };
  list.ReaderHooks = hooks;
  // Every kind on; every checksum column but one, and the columns looked at.
  const std::vector<TFileListViewColumnType> columns = {
      flvColName, flvColCheckSumMD5, flvColCheckSumCRC32B, flvColCheckSumSHA1, flvColCheckSumSHA2_224,
      flvColCheckSumSHA2_256, flvColCheckSumSHA2_384, flvColCheckSumSHA2_512, flvColTextLineCount,
      flvColAudioArtist, flvColAudioAlbum, flvColImageWidth, flvColVideoWidth, flvColVideoHeight,
      flvColDocumentAuthor, flvColDocumentPageCount, flvColAttributeLink};
  SwitchOnEveryReader(list, columns);
  list.AddFileList(files, false);
  fs::remove(gone);
  list.FinishAdding();
  ASSERT_TRUE(WaitIdle(list, done));
  ::chmod(locked.c_str(), 0600);
  ASSERT_EQ(list.GetFileCount(), static_cast<int32_t>(files.size()));

  for (int32_t i = 0; i < list.GetFileCount(); ++i) {
    const TFileListViewItem& item = list.Items()[i];
    SCOPED_TRACE(item.Path);
    ASSERT_GE(item.TextInfoIndex, 0);
    const TFileListViewTextInfo& text = list.TextInfos[item.TextInfoIndex];
    EXPECT_TRUE(text.Read) << "failed files count as read";
    ASSERT_GE(item.AttributeInfoIndex, 0);
    EXPECT_TRUE(list.AttributeInfos[item.AttributeInfoIndex].Read);
    ASSERT_GE(item.VolumeInfoIndex, 0);
    EXPECT_TRUE(list.VolumeInfos[item.VolumeInfoIndex].Read);
    ASSERT_GE(item.CheckSumInfoIndex, 0);
    const auto& sums = list.CheckSumInfos[item.CheckSumInfoIndex].Sums;
    if (item.Path == gone || item.Path == locked) {
      EXPECT_EQ(text.Encoding, 0);
      EXPECT_EQ(text.Lines, 0);
      EXPECT_TRUE(sums[0].empty());
      continue;
    }
    TTextInfo direct(item.Path);
    EXPECT_EQ(text.Encoding, direct.Encoding());
    EXPECT_EQ(text.LineBreak, direct.LineBreak());
    EXPECT_EQ(text.Lines, direct.Lines());
    EXPECT_EQ(text.Words, direct.Words());
    const std::pair<int, const char*> tools[] = {{0, "md5sum"}, {3, "sha1sum"}, {4, "sha224sum"},
                                                 {5, "sha256sum"}, {6, "sha384sum"}, {7, "sha512sum"}};
    for (const auto& [slot, tool] : tools) {
      const std::string expected = ToolDigest(tool, item.Path);
      if (!expected.empty()) {
        EXPECT_EQ(sums[slot], expected) << tool;
      }
    }
    const std::string bytes = ReadBytes(item.Path);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08lX",
                  crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    EXPECT_EQ(sums[2], crc) << "CRC-32 (ZIP)";
    EXPECT_TRUE(sums[1].empty()) << "no column, no digest";
  }
  auto cell = [&](const char* AName, TFileListViewColumnType AColumn) {
    const auto position = std::find(columns.begin(), columns.end(), AColumn) - columns.begin();
    for (int32_t i = 0; i < list.GetFileCount(); ++i)
      if (list.Items()[i].Name == AName) return list.CellText(i, static_cast<int32_t>(position));
    return std::string("?");
  };
  EXPECT_EQ(cell("notes.txt", flvColTextLineCount), "3");
  EXPECT_EQ(cell("tone.flac", flvColAudioArtist), "Artist");
  EXPECT_EQ(cell("tone.mp3", flvColAudioAlbum), "Album");
  EXPECT_EQ(cell("photo.jpg", flvColImageWidth), "64");
  EXPECT_EQ(cell("clip.mp4", flvColVideoHeight), "48");
  EXPECT_EQ(cell("clip.mkv", flvColVideoWidth), "64");
  EXPECT_EQ(cell("plan.docx", flvColDocumentAuthor), "Ana");
  EXPECT_EQ(cell("plan.docx", flvColDocumentPageCount), "12");
  EXPECT_NE(cell("paper.pdf", flvColDocumentPageCount), "0");
  EXPECT_EQ(cell("link.lnk", flvColAttributeLink), "C:\\Docs\\a.txt");

  // Each kind reads each of its files once.
  for (const auto& [key, count] : reads) EXPECT_EQ(count, 1) << "kind " << key.first << " " << key.second;
  EXPECT_EQ(reads.count({frkText, locked}), root ? 0u : 1u);
  EXPECT_EQ(reads.count({frkAudio, dir / "tone.flac"}), 1u);
  EXPECT_EQ(reads.count({frkVideo, dir / "clip.mkv"}), 1u);
  EXPECT_EQ(reads.count({frkDocument, dir / "plan.docx"}), 1u);
}

// The checksum thread reads each file once for all its codes; text detection
// and counting share one open file, also for a file detection reads to its
// end (plain ASCII).
TEST(FileListReaderFiles, TheCheckSumAndTextThreadsOpenEachFileOnce) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> Files;
    std::function<void(TFileListModel&)> Switch;
    std::function<void(const TFileListModel&)> Check;
  };
  const Case cases[] = {
      {"checksums",
       {{"a.txt", "abc"}, {"b.bin", std::string(3 << 20, 'b')}, {"c.txt", ""}},
       [](TFileListModel& AList) {
         AList.SetShownColumnTypes({flvColName, flvColCheckSumMD5, flvColCheckSumCRC32, flvColCheckSumCRC32B,
                                    flvColCheckSumSHA1, flvColCheckSumSHA2_224, flvColCheckSumSHA2_256,
                                    flvColCheckSumSHA2_384, flvColCheckSumSHA2_512});
         AList.SetReadOutCheckSums(true);
       },
       [](const TFileListModel& AList) {
         for (const auto& record : AList.CheckSumInfos)
           for (const std::string& sum : record.Sums) EXPECT_FALSE(sum.empty());
       }},
      {"text",
       {{"a.txt", "abc\r\ndef\r\n"}, {"b.txt", std::string(3 << 20, 'b')}, {"c.txt", "\xEF\xBB\xBFmark\n"}},
       [](TFileListModel& AList) { AList.SetReadOutTextInfo(true); },
       [](const TFileListModel& AList) {
         ASSERT_EQ(AList.TextInfos.size(), 3u);
         EXPECT_EQ(AList.TextInfos[0].LineBreak, lbCRLF);
         EXPECT_EQ(AList.TextInfos[1].Lines, 1);
         EXPECT_TRUE(AList.TextInfos[2].BOM);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TStrArray files;
    for (const auto& [name, content] : c.Files) files.push_back(dir.File(name, content));
    TOpenCounter opens;
    TFileListModel list;
    TDoneCounter done(list);
    c.Switch(list);
    list.AddFileList(files, true);
    ASSERT_TRUE(WaitIdle(list, done));
    opens.ExpectEachOnce(files);
    c.Check(list);
  }
}

// A file named through another user's link is listed (its conversion names
// the link), but no reader reads it: not while it is added, not when the
// readers are switched on later, not when its size or text information is
// taken again; under the text filter for single files, whose test counts
// it as text, unread. The file before it is read as ever, also when the
// unread files are the last ones added.
TEST(FileListReaderFiles, AFileNamedThroughAnotherUsersLinkIsListedButNotRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user";
  const struct {
    const char* what;
    bool onBefore;
    bool textFilter;
  } cases[] = {
      {"readers on before adding", true, false},
      {"readers switched on after adding", false, false},
      {"readers on, text files only, also single ones", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool onBefore = c.onBefore;
    TForeignLinkTree tree(2);
    ASSERT_TRUE(tree.Given);
    const std::pair<const char*, std::string> media[] = {
        {"tone.mp3", ReadBytes(Fixture("cbr-id3v23-utf16.mp3"))}, {"photo.jpg", ReadBytes(Fixture("jpeg-baseline.jpg"))},
        {"clip.mp4", ReadBytes(Fixture("mp4-isom.mp4"))},         {"paper.pdf", ReadBytes(Fixture("ghostscript-1.4.pdf"))},
        {"link.lnk", Shortcut("C:\\Docs\\a.txt")}};
    TStrArray files = {tree.dir.File("own.txt", "own text\n"), tree.dir / "share/L/f01.txt"};
    for (const auto& [name, bytes] : media) {
      tree.dir.File(std::string("target/") + name, bytes);
      files.push_back(tree.dir / (std::string("share/L/") + name));
    }
    const std::string behind = tree.dir / "share/L/";
    TFileListModel list;
    list.AddOnlyTextFiles = list.ApplyFilterForSingleFiles = c.textFilter;
    TDoneCounter done(list);
    std::mutex readsLock;
    std::set<std::string> reads;
    auto hooks = std::make_shared<TFileListReaderHooks>();
    hooks->BeforeRead = [&](TFileListReaderKind AKind, const std::string& APath) {
      // The volume's name is no content: it is taken for every item.
      if (AKind == frkVolume) return;
      std::lock_guard<std::mutex> guard(readsLock);
      reads.insert(APath);
    };
    list.ReaderHooks = hooks;
    const auto switchOn = [&list] { SwitchOnEveryReader(list, {flvColName, flvColCheckSumSHA2_256}); };
    const auto before = AgeAccessTimes(tree.dir / "target");
    TOpenCounter opens;
    if (onBefore) switchOn();
    list.AddFileList(files, true);
    if (!onBefore) switchOn();
    ASSERT_TRUE(WaitIdle(list, done));
    ASSERT_EQ(list.GetFileCount(), static_cast<int32_t>(files.size()));
    for (int32_t i = 1; i < list.GetFileCount(); ++i) {
      EXPECT_FALSE(list.RefreshTextInfo(i));
      list.RefreshFileSize(i);
    }
    QCoreApplication::processEvents();
    ASSERT_TRUE(WaitFor([&] { return list.AllReadersIdle(); }));

    const TFileListViewItem& own = list.Items()[0];
    ASSERT_GE(own.TextInfoIndex, 0);
    EXPECT_EQ(list.TextInfos[own.TextInfoIndex].Lines, 2);
    ASSERT_GE(own.CheckSumInfoIndex, 0);
    EXPECT_FALSE(list.CheckSumInfos[own.CheckSumInfoIndex].Sums[5].empty());
    EXPECT_EQ(reads.count(files[0]), 1u);
    for (const std::string& path : reads) EXPECT_FALSE(path.starts_with(behind)) << path;
    for (const auto& [path, count] : opens.Opens()) EXPECT_FALSE(path.starts_with(behind)) << path;
    EXPECT_EQ(ReadSince(before), std::vector<std::string>{});
  }
}

// ---- Emptying, rewriting in place, destroying

TEST(FileListReaderLifetime, EmptyingWhileAReaderBlocksShowsNoOldValues) {
  TempDir dir;
  TGate gate;
  TFileListModel list;
  auto hooks = std::make_shared<TFileListReaderHooks>();
  std::atomic<bool> first{true};
  hooks->BeforeRead = [&](TFileListReaderKind, const std::string&) {
    if (first.exchange(false)) gate.Pass();
  };
  list.ReaderHooks = hooks;
  TDoneCounter done(list);
  list.SetReadOutTextInfo(true);
  list.AddFileList({dir.File("old1.txt", "a b c\nd\ne\n"), dir.File("old2.txt", "x\n")}, true);
  ASSERT_TRUE(gate.WaitBlocked());
  list.RemoveAll();
  EXPECT_TRUE(list.TextInfos.empty());
  list.AddFileList({dir.File("new1.txt", ""), dir.File("new2.txt", "")}, true);
  EXPECT_TRUE(list.ReaderRestart(frkText));
  gate.Release();
  ASSERT_TRUE(WaitIdle(list, done));
  ASSERT_EQ(list.TextInfos.size(), 2u);
  for (const auto& record : list.TextInfos) {
    EXPECT_TRUE(record.Read);
    EXPECT_EQ(record.Lines, 0) << record.FileName << " shows an old file's values";
  }
  EXPECT_EQ(done.Done, 1);
}

TEST(FileListReaderLifetime, AFileRewrittenWhileReadKeepsTheNewValuesAndGetsNewDigests) {
  TempDir dir;
  TGate gate;
  TFileListModel list;
  const std::string path = dir.File("a.txt", "old old old\n");
  const std::string other = dir.File("z.txt", "other\n");
  std::mutex lock;
  std::map<std::pair<int, std::string>, int> reads;
  auto hooks = std::make_shared<TFileListReaderHooks>();
  hooks->BeforeRead = [&](TFileListReaderKind AKind, const std::string& AName) {
    {
      std::lock_guard<std::mutex> guard(lock);
      ++reads[{AKind, AName}];
    }
    // When the text thread comes to z.txt, a.txt was read whole (the old
    // file) and waits in the batch.
    if (AKind == frkText && AName == other) gate.Pass();
  };
  list.ReaderHooks = hooks;
  TDoneCounter done(list);
  list.SetShownColumnTypes({flvColName, flvColCheckSumMD5});
  list.SetReadOutCheckSums(true);
  list.SetReadOutTextInfo(true);
  list.AddFileList({path, other}, true);
  ASSERT_TRUE(gate.WaitBlocked());
  ASSERT_TRUE(WaitFor([&] { return !list.ReaderRunning(frkCheckSums); }));
  const std::string oldSum = list.CheckSumInfos[0].Sums[0];
  const std::string otherSum = list.CheckSumInfos[1].Sums[0];
  ASSERT_EQ(oldSum.size(), 32u);
  // The run replaces the file by rename and refreshes the item.
  fs::rename(dir.File("a.tmp", "new\nnew\nnew\nnew\n"), path);
  ASSERT_TRUE(list.RefreshTextInfo(0));
  ASSERT_TRUE(list.RefreshFileSize(0));
  EXPECT_TRUE(list.CheckSumInfos[0].Sums[0].empty());
  EXPECT_EQ(list.CheckSumInfos[1].Sums[0], otherSum);
  const TTextInfo now(path);
  ASSERT_NE(now.Words(), TTextInfo(dir.File("old.txt", "old old old\n")).Words());
  // Left to the text thread, which reads it again once the one under way
  // is done.
  EXPECT_FALSE(list.TextInfos[0].Read);
  // The old file's values arrive now, read before the refresh: dropped.
  gate.Release();
  ASSERT_TRUE(WaitFor([&] { return done.Done >= 1 && list.AllReadersIdle() && !list.CheckSumInfos[0].Sums[0].empty(); }));
  EXPECT_EQ(list.TextInfos[0].Words, now.Words());
  EXPECT_EQ(list.TextInfos[0].Lines, now.Lines());
  EXPECT_TRUE(list.TextInfos[1].Read);
  EXPECT_EQ(list.Items()[0].Size, 16);
  EXPECT_NE(list.CheckSumInfos[0].Sums[0], oldSum);
  const std::string expected = ToolDigest("md5sum", path);
  if (!expected.empty()) {
    EXPECT_EQ(list.CheckSumInfos[0].Sums[0], expected);
  }
  // Only the rewritten file was hashed again.
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ((reads[{frkCheckSums, path}]), 2);
  EXPECT_EQ((reads[{frkCheckSums, other}]), 1);
}

// A file rewritten in place is read again whole by the text thread, also
// where the thread asking for it is told to stop its reads (a run's Cancel
// while its rows are refreshed), and nothing of it is read on the asking
// thread, which a large file would hold for seconds. With text information
// off, the record is read once that is switched on.
TEST(FileListReaderLifetime, AFileRewrittenInPlaceIsReadWholeByTheTextThreadNotByTheAskingOne) {
  for (const bool readingOn : {true, false}) {
    SCOPED_TRACE(readingOn ? "text information read" : "switched on after");
    TempDir dir;
    TFileListModel list;
    TDoneCounter done(list);
    if (readingOn) list.SetReadOutTextInfo(true);
    const std::string path = dir.File("a.txt", "old\n");
    list.AddFileList({path}, true);
    if (readingOn) {
      ASSERT_TRUE(WaitIdle(list, done));
    }
    // Many chunks, with CR LF now.
    std::string text;
    while (text.size() < (size_t{3} << 20)) text += "some words on a line\r\n";
    fs::rename(dir.File("a.tmp", text), path);
    {
      TOpenCounter opens;
      const TReadStopCheck stop([] { return true; });
      ASSERT_TRUE(list.RefreshTextInfo(0));
      EXPECT_EQ(opens.Opens().count(path), 0u);
    }
    if (!readingOn) list.SetReadOutTextInfo(true);
    const int32_t t = list.Items()[0].TextInfoIndex;
    ASSERT_GE(t, 0);
    ASSERT_TRUE(WaitFor([&] { return list.AllReadersIdle() && list.TextInfos[t].Read; }));
    const TTextInfo whole(path);
    const TFileListViewTextInfo& shown = list.TextInfos[t];
    EXPECT_EQ(shown.LineBreak, lbCRLF);
    EXPECT_EQ(shown.Lines, whole.Lines());
    EXPECT_EQ(shown.Chars, whole.Chars());
    EXPECT_EQ(shown.Words, whole.Words());
  }
}

TEST(FileListReaderLifetime, DestroyingTheListWhileEightThreadsReadStopsThemAll) {
  TempDir dir;
  // Every kind has many files to go: seven are held before their second
  // file, the checksum thread inside a file of 512 MiB (sparse) at the end.
  TStrArray files;
  for (const char* ext : {".txt", ".mp3", ".mp4", ".png", ".pdf"})
    for (int i = 0; i < 40; ++i) files.push_back(dir.File("f" + std::to_string(i) + ext, "x"));
  const std::string big = dir.File("big.bin", "data");
  fs::resize_file(big, uint64_t{512} << 20);
  files.push_back(big);
  TStopRecorder stops({frkAudio, frkVideo, frkImage, frkText, frkDocument, frkAttributes, frkVolume});
  {
    // The widget goes as when the window closes.
    auto view = std::make_unique<TFileListView>();
    TFileListModel* list = view->Model();
    TDoneCounter done(*list);
    list->ReaderHooks = stops.Hooks();
    AddWithEveryReader(*list, files);
    ASSERT_TRUE(stops.WaitHeld(
        {frkAudio, frkVideo, frkImage, frkText, frkDocument, frkAttributes, frkCheckSums, frkVolume}));
    EXPECT_EQ(done.Done, 0) << "every kind still reads";
    view.reset();
  }
  EXPECT_FALSE(stops.NeverStopped());
  for (int k = 0; k < kFileListReaderKindCount; ++k) {
    const auto kind = static_cast<TFileListReaderKind>(k);
    EXPECT_EQ(stops.BegunAfterStop(kind), 0) << k;
    EXPECT_LE(stops.ReadAfterStop(kind), TStopRecorder::kPiece) << k;
  }
  QCoreApplication::processEvents();  // nothing queued may reach the gone list
}

}  // namespace

// The readers themselves test the stop flag inside a large file.
TEST(FileListReaderLifetime, DestroyingTheListWhileEightThreadsReadLargeFilesStopsThemInside) {
  TempDir dir;
  // A format's first bytes, then zeros up to 512 MiB: large, but sparse on disk.
  auto large = [&](const std::string& AName, const std::string& AHead) {
    const std::string path = dir.File(AName, AHead);
    fs::resize_file(path, uint64_t{512} << 20);
    return path;
  };
  // The text reader needs text to go on counting.
  std::string words;
  for (int i = 0; i < (1 << 22); ++i) words += "word word\n";
  const TStrArray files = {dir.File("big.txt", words), large("big.mp3", "ID3"),
                           large("big.mp4", std::string("\0\0\0\x10" "ftypisom\0\0\0\0", 16)),
                           large("big.gif", "GIF89a"), large("big.pdf", "%PDF-1.4\n")};
  words.clear();
  TStopRecorder stops;
  {
    // The widget goes as when the window closes.
    auto view = std::make_unique<TFileListView>();
    TFileListModel* list = view->Model();
    list->ReaderHooks = stops.Hooks();
    AddWithEveryReader(*list, files);
    // The kinds that read whole files, and the audio frame search; the
    // others read a few windows.
    ASSERT_TRUE(stops.WaitHeld({frkAudio, frkVideo, frkImage, frkText, frkDocument, frkCheckSums}));
    view.reset();
  }
  EXPECT_FALSE(stops.NeverStopped());
  for (int k = 0; k < kFileListReaderKindCount; ++k) {
    const auto kind = static_cast<TFileListReaderKind>(k);
    EXPECT_EQ(stops.BegunAfterStop(kind), 0) << k;
    // Nothing but what the stop found under way; a whole file is 512 MiB.
    EXPECT_LE(stops.ReadAfterStop(kind), TStopRecorder::kPiece) << k;
  }
  QCoreApplication::processEvents();  // nothing queued may reach the gone list
}

