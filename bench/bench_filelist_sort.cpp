// Sorting the file list: 100,000 items (1,000 folders of 100 files, every
// tenth name non-ASCII) with every information record filled synthetically,
// sorted by each column kind with the list's view repainted, median of five.
// The peer is std::stable_sort of the same keys alone in a plain vector
// (what any sort must at least do), measured in the same run. Also: the
// texts of 40 rows in all 74 column kinds, as the view asks for them.
//
//   bench_filelist_sort [folder-for-the-tree]   (default: a new folder in /tmp)
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "filelist/FileListView.h"
#include "foundation/platform/CaseMapping.h"

namespace {

// Multiplied out, the tree holds 100,000 files. MakeTree creates them and MakeTreeTimed is given
// the same two numbers, so a change here reaches both.
constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kRounds = 5;

void MakeTree(const std::string& root) {
  for (int d = 0; d < kFolders; ++d) {
    // The folder number alone makes the name unique, and its last digit picks the group: d = 123
    // gives group3/set123. Ten groups thus receive a hundred sets each.
    const std::string folder = root + "/group" + std::to_string(d % 10) + "/set" + std::to_string(d);
    std::filesystem::create_directories(folder);
    // Of each hundred files ten are non-ASCII (f = 3, 13 to 93), forty start with Document_ and
    // fifty with report_.
    for (int f = 0; f < kFilesPerFolder; ++f) {
      // Every tenth name is not ASCII, so its key takes the full lower-casing.
      const std::string base = f % 10 == 3 ? "Überblick_Ñandú_" : (f % 2 ? "Document_" : "report_");
      // 7919 shares no factor with 100000, so the hundred numbers in a folder differ and no file
      // overwrites another. The modulo scatters them: d = 1, f = 3 gives 128486 and so 28486. The
      // largest sum is about 105 million, which fits an int.
      bench::WriteTwoByteFile(folder + "/" + base + std::to_string((f * 7919 + d * 104729) % 100000) + ".txt");
    }
  }
}

// Every kind of record for every item, with values that differ.
void FillRecords(TFileListModel& m) {
  // The fixed seed yields the same number sequence in each run, so timings of different runs sort
  // comparable data.
  std::mt19937 random(42);
  // Returns 0 to ATo - 1. ATo must be above zero, as it is the divisor.
  auto n = [&random](int ATo) { return static_cast<int32_t>(random() % static_cast<uint32_t>(ATo)); };
  // The loop below writes element 0 of CustomStr and CustomInt in each item, so both counts are
  // set to one first.
  m.SetCustomStrColumnCount(1);
  m.SetCustomIntColumnCount(1);
  const int32_t count = m.GetFileCount();
  for (int32_t i = 0; i < count; ++i) {
    TFileListViewItem& item = *m.Item(i);
    item.Size = n(1 << 30);
    // One value serves all four dates. Dividing by 7.0 gives fractions, from 40000 up to about
    // 41428.4, so the keys are not whole numbers.
    item.Date = item.Modified = item.Accessed = item.Created = 40000 + n(10000) / 7.0;
    item.Status = n(11);
    item.CustomStr[0] = "Custom " + std::to_string(n(100000));
    item.CustomInt[0] = n(1 << 30);
    // The records live in vectors of the model and an item holds only an index. Each block below
    // therefore appends first and then stores size - 1, which stays right even if the vector
    // already had entries.
    m.FolderInfos.push_back({n(100), n(10), n(50), n(5), n(8)});
    item.FolderInfoIndex = static_cast<int32_t>(m.FolderInfos.size()) - 1;
    TFileListViewTextInfo text;
    text.Encoding = n(2) ? 65001 : 1252;
    text.LineBreak = n(2) ? 10 : 1310;
    text.Lines = n(10000);
    text.Chars = n(100000);
    text.Words = n(20000);
    text.BOM = n(2);
    m.TextInfos.push_back(text);
    item.TextInfoIndex = static_cast<int32_t>(m.TextInfos.size()) - 1;
    TFileListViewImageInfo image;
    image.Width = 100 + n(4000);
    image.Height = 100 + n(3000);
    // The cast forces a floating-point division: 400 by 300 gives 1.33, not 1. The height starts
    // at 100, so it cannot be zero.
    image.AspectRatioFactor = static_cast<double>(image.Width) / image.Height;
    image.ColorDepth = 24;
    image.ImageCount = 1;
    image.ResolutionX = image.ResolutionY = 72 + n(300);
    image.ResolutionUnit = 1;
    m.ImageInfos.push_back(image);
    item.ImageInfoIndex = static_cast<int32_t>(m.ImageInfos.size()) - 1;
    TFileListViewAudioInfo audio;
    audio.Artist = "Artist " + std::to_string(n(5000));
    // About one title in ten begins with a non-ASCII letter, so this text key also meets the
    // slower case mapping.
    audio.Title = (n(10) == 0 ? "Ärger " : "Title ") + std::to_string(n(100000));
    audio.Album = "Album " + std::to_string(n(1000));
    audio.Track = std::to_string(1 + n(20)) + "/20";
    audio.Year = std::to_string(1950 + n(75));
    audio.Genre = "Genre " + std::to_string(n(30));
    audio.Channels = static_cast<TAudioInfoChannels>(n(4));
    audio.SampleRate = 44100;
    audio.BitRate = 128 + n(200);
    audio.DurationExact = n(600000) / 1000.0;
    m.AudioInfos.push_back(audio);
    item.AudioInfoIndex = static_cast<int32_t>(m.AudioInfos.size()) - 1;
    TFileListViewVideoInfo video;
    video.Width = 640 + n(3000);
    video.Height = 480 + n(2000);
    video.DurationExact = n(7200000) / 1000.0;
    video.AspectRatioFactor = static_cast<double>(video.Width) / video.Height;
    video.FramesPerSecond = 24 + n(40);
    video.Bitrate = n(20000);
    m.VideoInfos.push_back(video);
    item.VideoInfoIndex = static_cast<int32_t>(m.VideoInfos.size()) - 1;
    TFileListViewDocumentInfo document;
    document.PageCount = n(500);
    document.Author = "Author " + std::to_string(n(1000));
    document.Title = "Document " + std::to_string(n(100000));
    m.DocumentInfos.push_back(document);
    item.DocumentInfoIndex = static_cast<int32_t>(m.DocumentInfos.size()) - 1;
    TFileListViewAttributeInfo attributes;
    attributes.Rating = n(6);
    // About one item in twenty gets a link. The others share the empty text, so this column sorts
    // mostly equal keys.
    attributes.Link = n(20) == 0 ? "/target/" + std::to_string(n(1000)) : "";
    m.AttributeInfos.push_back(attributes);
    item.AttributeInfoIndex = static_cast<int32_t>(m.AttributeInfos.size()) - 1;
    TFileListViewCheckSumInfo sums;
    // Two groups of eight hexadecimal digits and the closing zero make 17 bytes.
    char hex[17];
    for (std::string& s : sums.Sums) {
      std::snprintf(hex, sizeof hex, "%08X%08X", static_cast<unsigned>(random()), static_cast<unsigned>(random()));
      s = hex;
    }
    m.CheckSumInfos.push_back(sums);
    item.CheckSumInfoIndex = static_cast<int32_t>(m.CheckSumInfos.size()) - 1;
    m.VolumeInfos.push_back({true, item.Path, "Volume " + std::to_string(n(4))});
    item.VolumeInfoIndex = static_cast<int32_t>(m.VolumeInfos.size()) - 1;
  }
}

// Decides which peer and which goal a column kind is measured against; whatever is not named here
// counts as a number. The range tests depend on the order of the enumeration, so a kind inserted
// inside a range becomes text unless excluded, as the audio duration is.
bool IsTextKind(int32_t AType) {
  return AType == flvColName || AType == flvColExt || AType == flvColPath || AType == flvColFolder ||
         AType == flvColVolumeName || (AType >= flvColAudioArtist && AType <= flvColAudioComment &&
                                       AType != flvColAudioDuration) ||
         AType == flvColDocumentAuthor || AType == flvColDocumentTitle || AType == flvColAttributeLink ||
         (AType >= flvColCheckSumMD5 && AType <= flvColCheckSumSHA2_512) || AType == flvColCustomStr ||
         AType == flvColCustomDynamicContent;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when QApplication is constructed, so this must come first. A value
  // already set by the user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps a reference to this count, so it must live as long as the application. With
  // 1, Qt sees only the program name and the folder argument is left to TreeRoot.
  int qargc = 1;
  QApplication app(qargc, argv);
  bool own = false;
  const std::string root = bench::TreeRoot(argc, argv, "bench_filelist_sort", own);
  if (root.empty()) return 1;
  bench::MakeTreeTimed(root, kFolders, kFilesPerFolder, MakeTree);

  TFileListView view;
  TFileListModel& m = *view.Model();
  m.ShowFileSearchProgressDialog = false;
  m.ShowFileIcons = false;
  m.AddFolder(root);
  // Must follow AddFolder, since it fills only the items already in the list.
  FillRecords(m);
  m.OnFetchDynamicColumnContent = [](TFileListModel* AList, int32_t AIndex, int32_t, const std::string&, int32_t&,
                                     std::string& AContent) { AContent = AList->Items()[AIndex].Name; };
  m.AddColumnEx(flvColCustomStr, 0, "str", 80, 0, taLeftJustify, flvEditNone, flvFormatDefault, {}, true, true);
  m.AddColumnEx(flvColCustomInt, 0, "int", 80, 0, taRightJustify, flvEditNone, flvFormatDefault, {}, true, true);
  m.AddColumnEx(flvColCustomDynamicContent, 0, "dyn", 80, 0, taLeftJustify, flvEditNone, flvFormatDefault, {}, true,
                true);
  view.resize(1200, 700);
  view.show();
  // Handles the events of showing the window before any timing. The view must be visible, because
  // repaint does nothing on a hidden widget.
  QApplication::processEvents();
  std::printf("items: %d\n", m.GetFileCount());

  // The peers: the bare keys sorted the same way.
  std::vector<std::string> names;
  std::vector<int64_t> sizes;
  for (const TFileListViewItem& item : m.Items()) {
    // Lower-casing happens here, outside the clock, so the peer's time is for sorting alone.
    names.push_back(UTF8LowerCase(item.Name));
    sizes.push_back(item.Size);
  }
  std::vector<double> peerText, peerNumber;
  for (int r = 0; r < kRounds; ++r) {
    // Each round sorts a fresh copy, made before the clock starts; sorting the same vector again
    // would measure sorted input.
    std::vector<std::string> n = names;
    auto a = bench::Clock::now();
    std::stable_sort(n.begin(), n.end());
    peerText.push_back(bench::Seconds(a, bench::Clock::now()));
    std::vector<int64_t> s = sizes;
    a = bench::Clock::now();
    std::stable_sort(s.begin(), s.end());
    peerNumber.push_back(bench::Seconds(a, bench::Clock::now()));
  }
  const double pt = bench::Median(peerText), pn = bench::Median(peerNumber);
  std::printf("peer std::stable_sort of the lower-case names alone: median %.1f ms\n", pt * 1000);
  std::printf("peer std::stable_sort of the sizes alone:            median %.1f ms\n", pn * 1000);

  double worstText = 0, worstNumber = 0;
  int32_t worstTextKind = 0, worstNumberKind = 0;
  for (int32_t type = 1; type <= 74; ++type) {
    std::vector<double> times;
    for (int r = 0; r < kRounds; ++r) {
      const auto a = bench::Clock::now();
      // The list is not reset between rounds: each sort starts from the order the last one left,
      // with the flag alternating from true to false.
      m.SortItems(static_cast<TFileListViewColumnType>(type), 0, r % 2 == 0);
      // repaint draws at once, so drawing is part of the measured time; update would only queue
      // it.
      view.viewport()->repaint();
      times.push_back(bench::Seconds(a, bench::Clock::now()));
    }
    const double t = bench::Median(times);
    const bool text = IsTextKind(type);
    std::printf("sort by kind %2d (%s): median %6.1f ms, ratio to the peer %.2f\n", type, text ? "text  " : "number",
                t * 1000, t / (text ? pt : pn));
    if (text && t > worstText) {
      worstText = t;
      worstTextKind = type;
    }
    if (!text && t > worstNumber) {
      worstNumber = t;
      worstNumberKind = type;
    }
  }
  std::printf("slowest text key:   kind %d, %.1f ms (goal <= 150 ms)\n", worstTextKind, worstText * 1000);
  std::printf("slowest number key: kind %d, %.1f ms (goal <= 50 ms)\n", worstNumberKind, worstNumber * 1000);

  // Cell texts: 40 rows in every kind.
  m.SetShownColumnTypes({});
  for (TFileListViewColumnType type : kCatalogueOrder) m.AddColumn(type, true, 60);
  m.AddColumnEx(flvColCustomStr, 0, "str", 80, 0, taLeftJustify, flvEditNone, flvFormatDefault, {}, true, true);
  m.AddColumnEx(flvColCustomInt, 0, "int", 80, 0, taRightJustify, flvEditNone, flvFormatDefault, {}, true, true);
  m.AddColumnEx(flvColCustomDynamicContent, 0, "dyn", 80, 0, taLeftJustify, flvEditNone, flvFormatDefault, {}, true,
                true);
  // Counted after the columns are added, so the inner loop below covers exactly the shown ones.
  const int columns = static_cast<int>(m.ShownColumns().size());
  std::vector<double> textTimes;
  size_t bytes = 0;
  for (int r = 0; r < kRounds; ++r) {
    const auto a = bench::Clock::now();
    for (int row = 0; row < 40; ++row)
      for (int c = 0; c < columns; ++c) bytes += m.index(row, c).data(Qt::DisplayRole).toString().size();
    textTimes.push_back(bench::Seconds(a, bench::Clock::now()));
  }
  // The character sum runs over all rounds, so it is divided by their number to give one pass.
  std::printf("texts of 40 rows x %d kinds: median %.3f ms (goal < 1 ms; %zu characters)\n", columns,
              bench::Median(textTimes) * 1000, bytes / kRounds);
  // Only a tree for which TreeRoot set the flag is deleted; otherwise the folder stays.
  if (own) std::filesystem::remove_all(root);
  return 0;
}
