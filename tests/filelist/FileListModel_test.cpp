// The file list's model without a window: the column catalogue and keys,
// the accessors, adding single paths and folder searches over one fixture
// tree, the duplicate filter, the column layout and removing.
#include "filelist/FileListModel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "components/files/KOBFileFinderObjects.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct TExpectedColumn {
  int32_t Id;
  const char* Caption;
  int32_t Width;
  bool Right;
  const char* Key;
};

// In the order Create enters the catalogue.
const TExpectedColumn kExpectedCatalogue[] = {
      {1, "Name", 150, false, "name"},
      {4, "Size", 100, true, "size"},
      {5, "Date", 135, false, "date"},
      {2, "Format", 80, false, "ext"},
      {3, "Type", 90, false, "type"},
      {6, "Path", 300, false, "path"},
      {13, "Path Length", 90, true, "path_length"},
      {17, "Modified", 135, false, "date_modified"},
      {18, "Accessed", 135, false, "date_accessed"},
      {19, "Created", 135, false, "date_created"},
      {16, "Volume Name", 110, false, "volume_name"},
      {14, "Folder Level", 90, true, "folder_level"},
      {15, "Deepness", 90, true, "folder_deepness"},
      {11, "File Count", 90, true, "filecount_all"},
      {12, "Folder Count", 90, true, "foldercount_all"},
      {9, "File Count Direct", 90, true, "filecount_direct"},
      {10, "Folder Count Direct", 90, true, "foldercount_direct"},
      {7, "Folder", 90, false, "folder"},
      {8, "Number", 90, true, "numbering"},
      {71, "Status", 110, false, "status"},
      {20, "Encoding", 100, false, "text_encoding"},
      {22, "Encoding", 110, false, "text_encodingwithbom"},
      {21, "BOM", 45, false, "text_bom"},
      {23, "Line Break", 95, false, "text_linebreaktype"},
      {24, "Lines", 70, true, "text_linecount"},
      {25, "Characters", 70, true, "text_charcount"},
      {26, "Words", 70, true, "text_wordcount"},
      {34, "Artist", 100, false, "audio_artist"},
      {35, "Title", 120, false, "audio_title"},
      {36, "Album", 120, false, "audio_album"},
      {37, "Track", 60, false, "audio_track"},
      {38, "Disc Number", 60, false, "audio_discnumber"},
      {39, "Duration", 70, false, "audio_duration"},
      {40, "Year", 60, false, "audio_year"},
      {41, "Genre", 90, false, "audio_genre"},
      {42, "Comment", 120, false, "audio_comment"},
      {43, "SampleRate", 75, true, "audio_samplerate"},
      {44, "BitRate", 75, true, "audio_bitrate"},
      {45, "Channels", 75, false, "audio_channels"},
      {46, "Width", 80, true, "video_width"},
      {47, "Height", 80, true, "video_height"},
      {48, "Aspect Ratio", 110, true, "video_aspectratio"},
      {49, "Duration", 70, true, "video_duration"},
      {50, "FPS", 60, true, "video_fps"},
      {51, "BitRate", 75, true, "video_bitrate"},
      {27, "Width", 80, true, "image_width"},
      {28, "Height", 80, true, "image_height"},
      {29, "Aspect Ratio", 110, true, "image_aspectratio"},
      {30, "Color Depth", 80, true, "image_colordepth"},
      {31, "Horizontal Resolution", 80, true, "image_reshoriz"},
      {32, "Vertical Resolution", 80, true, "image_resvert"},
      {33, "Image Count", 80, true, "image_imgcount"},
      {52, "Author", 120, false, "document_author"},
      {53, "Title", 120, false, "document_title"},
      {54, "Page Count", 75, true, "document_pagecount"},
      {55, "Hidden", 110, false, "attribute_hidden"},
      {56, "ReadOnly", 110, false, "attribute_readonly"},
      {57, "Rating", 75, true, "attribute_rating"},
      {58, "Link", 150, false, "attribute_link"},
      {67, "Width", 80, true, "combined_width"},
      {68, "Height", 80, true, "combined_height"},
      {69, "Aspect Ratio", 110, true, "combined_aspectratio"},
      {70, "Duration", 70, true, "combined_duration"},
      {59, "MD5", 90, false, "checksum_md5"},
      {60, "CRC32", 90, false, "checksum_crc32"},
      {61, "CRC32B", 90, false, "checksum_crc32b"},
      {62, "SHA1", 90, false, "checksum_sha1"},
      {63, "SHA224", 90, false, "checksum_sha224"},
      {64, "SHA256", 90, false, "checksum_sha256"},
      {65, "SHA384", 90, false, "checksum_sha384"},
      {66, "SHA512", 90, false, "checksum_sha512"},
};

}  // namespace

TEST(FileListCatalogue, CreateEntersTheKindsInCatalogueOrderWithCaptionWidthAlignmentAndKey) {
  TFileListModel model;
  ASSERT_EQ(model.ColumnInfos().size(), std::size(kExpectedCatalogue));
  for (size_t i = 0; i < std::size(kExpectedCatalogue); ++i) {
    const TExpectedColumn& e = kExpectedCatalogue[i];
    const TFileListViewColumnInfo& c = model.ColumnInfos()[i];
    SCOPED_TRACE(e.Key);
    EXPECT_EQ(c.ColumnType, e.Id);
    EXPECT_EQ(c.Caption, e.Caption);
    EXPECT_EQ(c.DefaultWidth, e.Width);
    EXPECT_EQ(c.Width, e.Width);
    EXPECT_EQ(c.Alignment, e.Right ? taRightJustify : taLeftJustify);
    EXPECT_EQ(TFileListModel::ColumnIDToKey(e.Id, 0), e.Key);
    EXPECT_EQ(c.FormatType, flvFormatDefault);
    EXPECT_FALSE(c.Listed);
  }
}

TEST(FileListCatalogue, KeysAndColumnIdsConvertBothWays) {
  EXPECT_EQ(TFileListModel::ColumnIDToKey(flvColCustomStr, 3), "str3");
  EXPECT_EQ(TFileListModel::ColumnIDToKey(flvColCustomInt, 12), "int12");
  EXPECT_EQ(TFileListModel::ColumnIDToKey(flvColCustomDynamicContent, 0), "dyn0");
  EXPECT_EQ(TFileListModel::ColumnIDToKey(0, 0), "unknown");
  EXPECT_EQ(TFileListModel::ColumnIDToKey(75, 0), "unknown");
  struct TCase {
    const char* Key;
    int32_t Type;
    int32_t Index;
    bool Ok;
  };
  const TCase cases[] = {{"name", 1, 0, true},  {"status", 71, 0, true}, {"str3", 72, 3, true},
                         {"int7", 73, 7, true}, {"dyn0", 74, 0, true},   {"str", 0, 0, false},
                         {"STR3", 0, 3, false}, {"NAME", 0, 0, false},   {"strx", 0, 0, false},
                         {"abc5", 0, 5, false}, {"", 0, 0, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    int32_t type = -5, index = -5;
    EXPECT_EQ(TFileListModel::KeyToColumnID(c.Key, type, index), c.Ok);
    EXPECT_EQ(type, c.Type);
    EXPECT_EQ(index, c.Index);
  }
}

TEST(FileListModelCreate, PropertiesTextsAndColumnsAfterCreate) {
  TFileListModel model;
  EXPECT_TRUE(model.AddFiles);
  EXPECT_FALSE(model.AddFolders);
  EXPECT_TRUE(model.AllowDublicates);
  EXPECT_TRUE(model.ReadOutFolderInfo());
  EXPECT_FALSE(model.ReadOutTextInfo());
  EXPECT_EQ(model.FileListExportExt, "filelist");
  EXPECT_EQ(model.DuplicateFilter().FilterSize(), 4027u);
  EXPECT_EQ(model.DuplicateFilterLimit(), 3500);
  EXPECT_TRUE(model.FileNameFilter.FilterStrIsRegex);
  EXPECT_FALSE(model.FileNameFilter.FilterStrMatchCase);
  EXPECT_EQ(model.InitialDirSearch, std::getenv("HOME") ? std::getenv("HOME") : "");
  ASSERT_EQ(model.ShownColumns().size(), 4u);
  const int32_t shown[] = {flvColName, flvColDate, flvColSize, flvColPath};
  for (int p = 0; p < 4; ++p) {
    int32_t type = 0, index = -1;
    EXPECT_TRUE(model.GetShownColumnType(p, type, index));
    EXPECT_EQ(type, shown[p]);
    EXPECT_EQ(index, 0);
  }
  EXPECT_EQ(model.columnCount(), 4);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Date");
  EXPECT_EQ(model.GetStatusText(0), "New");
  EXPECT_EQ(model.GetStatusText(3), "");
  EXPECT_EQ(model.GetStatusText(8), "Error - Loading Failed");
  EXPECT_EQ(model.GetStatusText(11), "?");
  EXPECT_EQ(model.GetStatusText(-1), "?");
  EXPECT_EQ(model.GetCategoryName(2, false), "Image");
  EXPECT_EQ(model.StrRes.StrDirectoryNotFound, "Directory not found.");
}

TEST(FileListModelCreate, AccessorsAnswerAnIndexOutOfRangeAndChangeNothing) {
  TempDir dir;
  TFileListModel model;
  model.AddPath(dir.File("a.txt", "a"), true);
  ASSERT_EQ(model.GetFileCount(), 1);
  for (int32_t bad : {-1, 1}) {
    EXPECT_EQ(model.GetFilePath(bad), "");
    EXPECT_EQ(model.GetBaseDir(bad), "");
    EXPECT_FALSE(model.SetFileStatus(bad, 1));
    EXPECT_FALSE(model.RefreshFileSize(bad));
    EXPECT_FALSE(model.RefreshTextInfo(bad));
    EXPECT_EQ(model.GetItemFolder(bad), "");
  }
  EXPECT_EQ(model.Items()[0].Status, 0);
  EXPECT_TRUE(model.SetFileStatus(0, 5));
  EXPECT_EQ(model.Items()[0].Status, 5);
  EXPECT_EQ(model.GetItemFolder(0), dir.Path().string());
  // Text reading is off: the record is registered at once; a refresh leaves
  // it to be read when reading is switched on (FileListReaders_test).
  EXPECT_EQ(model.Items()[0].TextInfoIndex, 0);
  EXPECT_TRUE(model.RefreshTextInfo(0));
  EXPECT_FALSE(model.TextInfos[0].Read);
  fs::remove(dir / "a.txt");
  EXPECT_TRUE(model.RefreshFileSize(0));
  EXPECT_EQ(model.Items()[0].Size, -1);
}

TEST(FileListModelCreate, ClearItemsAndColumnsKeepsTheCatalogue) {
  TempDir dir;
  TFileListModel model;
  model.AddPath(dir.File("a.txt", "a"), true);
  model.ClearItemsAndColumns();
  EXPECT_EQ(model.GetFileCount(), 0);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 0);
  EXPECT_TRUE(model.TextInfos.empty());
  EXPECT_EQ(model.ColumnInfos().size(), 71u);
  for (int32_t kind = 1; kind <= 71; ++kind)
    EXPECT_GE(model.FindColumnInfo(static_cast<TFileListViewColumnType>(kind), 0, false), 0) << kind;
}

TEST(FileListModelCreate, DateFormatFixUpsWidenTheFirstShortField) {
  EXPECT_EQ(FixFileListDateFormat("d/m/yy h:nn:ss"), "dd/mm/yyyy h:nn:ss");
  EXPECT_EQ(FixFileListDateFormat("dd.mm.yyyy hh:nn:ss"), "dd.mm.yyyy hh:nn:ss");
  EXPECT_EQ(FixFileListDateFormat("y-m-d"), "yyyy-mm-dd");
  struct TCase {
    const char* Qt;
    bool Time;
    const char* Ours;
  };
  const TCase cases[] = {{"d MMM yyyy", false, "d mm yyyy"},         {"M/d/yy", false, "m/d/yy"},
                         {"dddd, d. MMMM yyyy", false, "d. mm yyyy"}, {"dd.MM.yy", false, "dd.mm.yy"},
                         {"HH:mm:ss t", true, "hh:nn:ss"},            {"h:mm:ss AP", true, "h:nn:ss"},
                         {"HH 'h' mm", true, "hh h nn"}};
  for (const TCase& c : cases) EXPECT_EQ(QtDateTimePatternToFormat(c.Qt, c.Time), c.Ours) << c.Qt;
  const std::string def = DefaultFileListDateFormat();
  EXPECT_NE(def.find("dd"), std::string::npos) << def;
  EXPECT_NE(def.find("yyyy"), std::string::npos) << def;
  EXPECT_NE(def.find("nn"), std::string::npos) << def;
}

// ---- Adding

namespace {

// root/ a.txt A.txt .hidden.txt bin.dat "Artist - Title.mp3" tune.mid pic.png
//       link.txt -> a.txt, fifo, sub/b.txt, sub/deeper/c.TXT, sub/loop -> ..,
//       locked/x.txt (folder without permissions)
struct TFixture {
  TempDir Dir;
  std::string Root;
  TFixture() {
    Root = Dir.Folder("root");
    Dir.File("root/a.txt", "hello");
    Dir.File("root/A.txt", "HELLO");
    Dir.File("root/.hidden.txt", "hidden");
    Dir.File("root/bin.dat", std::string("\x00\x01\x02\x00zz", 6));
    Dir.File("root/Artist - Title.mp3", "not really audio");
    Dir.File("root/tune.mid", "midi");
    Dir.File("root/pic.png", std::string("\x89PNG\x00\x01\x02\x00zz", 10));
    Dir.File("root/sub/b.txt", "b");
    Dir.File("root/sub/deeper/c.TXT", "c");
    Dir.File("root/locked/x.txt", "x");
    fs::create_symlink(Root + "/a.txt", Root + "/link.txt");
    fs::create_symlink("..", Root + "/sub/loop");
    ::mkfifo((Root + "/fifo").c_str(), 0600);
    ::chmod((Root + "/locked").c_str(), 0);
  }
  ~TFixture() { ::chmod((Root + "/locked").c_str(), 0700); }
  std::string operator/(const std::string& AName) const { return Root + "/" + AName; }
};

// The items as paths relative to the fixture root ("." for the root), sorted.
// The skipped paths, each with the reason it was skipped for.
TStrArray Skipped(const TFileListModel& AModel) {
  TStrArray lines;
  for (const auto& skipped : AModel.SkippedPaths) lines.push_back(skipped.Path + ": " + skipped.Error);
  return lines;
}

std::set<std::string> Relative(const TFileListModel& AModel, const std::string& ARoot) {
  std::set<std::string> paths;
  for (const TFileListViewItem& item : AModel.Items()) {
    std::string p = item.Path;
    if (p == ARoot) p = ".";
    else if (p.rfind(ARoot + "/", 0) == 0) p = p.substr(ARoot.size() + 1);
    paths.insert(p);
  }
  return paths;
}

bool RunAsRoot() { return ::geteuid() == 0; }

}  // namespace

TEST(FileListAdding, FolderSearchesFollowTheOptions) {
  TFixture fx;
  const std::set<std::string> textFiles = {"a.txt", "A.txt", "Artist - Title.mp3", "tune.mid", "link.txt",
                                           "sub/b.txt", "sub/deeper/c.TXT"};
  struct TCase {
    const char* Name;
    std::function<void(TFileListModel&)> Setup;
    std::set<std::string> Extra;    // beyond the text files
    std::set<std::string> Missing;  // of the text files
  };
  const TCase cases[] = {
      {"defaults", [](TFileListModel&) {}, {"bin.dat", "pic.png"}, {}},
      {"only text files", [](TFileListModel& m) { m.AddOnlyTextFiles = true; }, {}, {}},
      {"hidden files", [](TFileListModel& m) { m.AddHiddenFiles = true; m.AddOnlyTextFiles = true; },
       {".hidden.txt"}, {}},
      {"no subfolders", [](TFileListModel& m) { m.SearchSubDirectories = false; m.AddOnlyTextFiles = true; },
       {}, {"sub/b.txt", "sub/deeper/c.TXT"}},
      {"general extension list",
       [](TFileListModel& m) { m.FileExtensionFilter.SetExtensions("", "TXT"); },
       {},
       {"Artist - Title.mp3", "tune.mid"}},
      {"folder items with files",
       [](TFileListModel& m) { m.AddFolders = true; m.AddOnlyTextFiles = true; },
       {".", "sub", "sub/deeper", "sub/loop", "locked"},
       {}},
      {"folder items without files",
       [](TFileListModel& m) { m.AddFolders = true; m.AddFilesFromFolders = false; },
       {"."},
       {"a.txt", "A.txt", "Artist - Title.mp3", "tune.mid", "link.txt", "sub/b.txt", "sub/deeper/c.TXT"}},
      {"veto on the folder, files searched",
       [](TFileListModel& m) {
         m.AddFolders = true;
         m.AddOnlyTextFiles = true;
         m.OnCanAdd = [](TFileListModel*, const std::string& APath, int32_t, bool AIsFolder, bool& ACanAdd) {
           ACanAdd = !AIsFolder || APath.find("/sub") != std::string::npos;
         };
       },
       {"sub", "sub/deeper", "sub/loop"},
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFileListModel model;
    model.ShowFileSearchProgressDialog = false;
    c.Setup(model);
    std::set<std::string> expected = textFiles;
    for (const auto& m : c.Missing) expected.erase(m);
    expected.insert(c.Extra.begin(), c.Extra.end());
    if (RunAsRoot() && model.AddFilesFromFolders && model.AddFiles && model.SearchSubDirectories &&
        (model.FileExtensionFilter.AllowAllExtensions ||
         model.FileExtensionFilter.IsExtensionAllowed("TXT", true)))
      expected.insert("locked/x.txt");
    model.AddPath(fx.Root, true);
    EXPECT_EQ(Relative(model, fx.Root), expected);
    EXPECT_EQ(model.rowCount(), model.GetFileCount());
    if (!RunAsRoot() && model.AddFilesFromFolders) {
      EXPECT_TRUE(std::any_of(model.SkippedPaths.begin(), model.SkippedPaths.end(), [&](const auto& ASkipped) {
        return ASkipped.Path.starts_with(fx / "locked") && ASkipped.Error == "Permission denied";
      }));
    }
    for (const TFileListViewItem& item : model.Items()) {
      if (item.IsFolder) {
        EXPECT_EQ(item.Extension, "DIR");
        EXPECT_EQ(item.Category, 0);
      } else {
        EXPECT_EQ(item.FolderInfoIndex, -1);
      }
    }
  }
}

TEST(FileListAdding, SinglePathsFollowTheOptions) {
  TFixture fx;
  struct TCase {
    const char* Name;
    std::function<void(TFileListModel&)> Setup;
    std::vector<std::string> Add;
    std::vector<std::string> Expected;
  };
  const TCase cases[] = {
      {"duplicates allowed", [](TFileListModel&) {}, {"a.txt", "a.txt"}, {"a.txt", "a.txt"}},
      {"exact duplicates refused, letter case differs",
       [](TFileListModel& m) { m.AllowDublicates = false; },
       {"a.txt", "a.txt", "A.txt"},
       {"a.txt", "A.txt"}},
      {"hidden and binary single files pass without the filter for single files",
       [](TFileListModel& m) { m.AddOnlyTextFiles = true; },
       {".hidden.txt", "bin.dat"},
       {".hidden.txt", "bin.dat"}},
      {"hidden and binary single files fail with it",
       [](TFileListModel& m) { m.AddOnlyTextFiles = true; m.ApplyFilterForSingleFiles = true; },
       {".hidden.txt", "bin.dat", "a.txt"},
       {"a.txt"}},
      {"name filter only with the filter for single files",
       [](TFileListModel& m) { m.FileNameFilter.SetFilter("A*", false, true); },
       {"a.txt", "bin.dat"},
       {"a.txt", "bin.dat"}},
      {"current extension list ignored for single files",
       [](TFileListModel& m) { m.FileExtensionFilter.SetExtensions("MP3", ""); },
       {"a.txt", "pic.png"},
       {"a.txt", "pic.png"}},
      {"current extension list applied with the filter for single files",
       [](TFileListModel& m) { m.FileExtensionFilter.SetExtensions("MP3", ""); m.ApplyFilterForSingleFiles = true; },
       {"a.txt", "Artist - Title.mp3"},
       {"Artist - Title.mp3"}},
      {"general extension list applies to single files",
       [](TFileListModel& m) { m.FileExtensionFilter.SetExtensions("", "TXT"); },
       {"a.txt", "pic.png"},
       {"a.txt"}},
      {"a FIFO, a missing path and a link to a file", [](TFileListModel&) {},
       {"fifo", "missing.txt", "link.txt"}, {"link.txt"}},
      {"no files", [](TFileListModel& m) { m.AddFiles = false; }, {"a.txt"}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFileListModel model;
    c.Setup(model);
    for (const std::string& p : c.Add) model.AddPath(fx / p, false);
    EXPECT_EQ(model.rowCount(), 0);
    model.FinishAdding();
    std::vector<std::string> got;
    for (const auto& item : model.Items()) got.push_back(item.Path.substr(fx.Root.size() + 1));
    EXPECT_EQ(got, c.Expected);
    EXPECT_EQ(model.rowCount(), static_cast<int>(c.Expected.size()));
  }
}

TEST(FileListAdding, SkippedPathsListWhatWasGoneOrUnreadableForOneBatch) {
  TFixture fx;
  TFileListModel model;
  // A NUL cuts a path short for the system, here to a file that exists.
  const std::string cutFile = fx / "a.txt" + std::string(1, '\0') + "zzz";
  model.AddPath(fx / "missing.txt", false);
  model.AddPath(cutFile, false);
  model.AddPath(fx / "fifo", true);
  EXPECT_EQ(Skipped(model), (TStrArray{fx / "missing.txt: No such file or directory",
                                             cutFile + ": No such file or directory",
                                             fx / "fifo: not a regular file but a FIFO"}));
  EXPECT_EQ(model.rowCount(), 0);
  model.AddPath(fx / "a.txt", true);
  EXPECT_TRUE(model.SkippedPaths.empty());
  if (!RunAsRoot()) {
    model.AddOnlyTextFiles = true;
    model.ApplyFilterForSingleFiles = true;
    model.AddPath(fx / "locked/x.txt", true);
    EXPECT_EQ(Skipped(model), TStrArray{fx / "locked/x.txt: Permission denied"});
  }
}

// A path through another user's link is one thing whatever lies behind it
// (a file, a folder, a FIFO, a device, a socket, nothing): named by its path
// or found as a link in a searched folder, it is listed as a file of which
// nothing is known (no size or dates shown, no reader of it), and nothing
// behind the link is opened, listed or read. Root's own link to a folder is
// still listed as that folder.
TEST(FileListAdding, APathThroughAnotherUsersLinkIsListedUnreadWhateverLiesBehind) {
  if (!RunAsRoot()) GTEST_SKIP() << "needs root to make a link of another user";
  TForeignKinds kinds;
  ASSERT_TRUE(kinds.Given);
  const auto checkUnread = [](const TFileListModel& AModel, int32_t AIndex) {
    const TFileListViewItem& item = AModel.Items()[AIndex];
    EXPECT_FALSE(item.IsFolder);
    EXPECT_TRUE(item.Unread);
    EXPECT_EQ(item.Size, -1);
    EXPECT_EQ(item.TextInfoIndex, -2);
    EXPECT_EQ(item.VolumeInfoIndex, -2);
    EXPECT_EQ(AModel.GetCellText(AIndex, flvColSize, 0), " ");
    EXPECT_EQ(AModel.GetCellText(AIndex, flvColDate, 0), " ");
    // Shown: its name, and nothing said of its content.
    EXPECT_EQ(AModel.CellText(AIndex, 0), item.Name);
    for (int32_t column = 1; column < 5; ++column) EXPECT_EQ(AModel.CellText(AIndex, column), " ") << column;
  };
  for (const bool folderItems : {false, true}) {
    SCOPED_TRACE(folderItems ? "folder items with files" : "files");
    const auto before = AgeAccessTimes(kinds.dir / "priv");
    TSystemOpens opens(kinds.dir / "priv");
    TSystemOpens openedBelow(kinds.dir / "priv/dir");
    TFileListModel model;
    model.ShowFileSearchProgressDialog = false;
    model.AddFolders = folderItems;
    model.AddOnlyTextFiles = folderItems;
    model.ApplyFilterForSingleFiles = folderItems;
    model.SetShownColumnTypes({flvColName, flvColSize, flvColDate, flvColTextEncoding, flvColTextLineBreakType});
    for (const std::string& name : kinds.Names) {
      SCOPED_TRACE(name);
      const std::string path = kinds.dir / ("share/L/" + name);
      model.AddPath(path, true);
      ASSERT_EQ(model.GetFileCount(), 1);
      EXPECT_EQ(model.Items()[0].Path, path);
      checkUnread(model, 0);
      EXPECT_TRUE(model.RefusedFolders.empty());
      EXPECT_TRUE(model.SkippedPaths.empty());
      model.RemoveAll();
    }
    model.AddPath(kinds.dir / "share/L", true);
    ASSERT_EQ(model.GetFileCount(), 1);
    checkUnread(model, 0);
    model.RemoveAll();
    model.AddPath(kinds.dir / "s", true);
    ASSERT_EQ(model.GetFileCount(), static_cast<int32_t>(kinds.Names.size() + (folderItems ? 1 : 0)));
    for (int32_t i = 0; i < model.GetFileCount(); ++i)
      if (!model.Items()[i].IsFolder) checkUnread(model, i);
    EXPECT_TRUE(model.SkippedPaths.empty());
    EXPECT_EQ(opens.Count(), 0);
    EXPECT_EQ(openedBelow.Count(), 0);
    EXPECT_EQ(ReadSince(before), std::vector<std::string>{});
  }
  fs::create_directory_symlink(kinds.dir / "priv", kinds.dir / "mine");
  TFileListModel model;
  model.AddFolders = true;
  model.AddFilesFromFolders = false;
  model.AddPath(kinds.dir / "mine", true);
  ASSERT_EQ(model.GetFileCount(), 1);
  EXPECT_TRUE(model.Items()[0].IsFolder);
  EXPECT_GE(model.Items()[0].FolderInfoIndex, 0);
  EXPECT_TRUE(model.RefusedFolders.empty());
}

namespace {

// Another user's hand at a named file as the text test opens it: their link
// (gLinkSwappedIn) takes the file's name (gSwappedAtOpen).
std::string gSwappedAtOpen, gLinkSwappedIn;
void SwapInLinkAtOpen(const std::string& APath) {
  if (APath == gSwappedAtOpen) (void)!::rename(gLinkSwappedIn.c_str(), APath.c_str());
}

}  // namespace

// A named file that is another user's link by the time the text test opens
// it is what it is at that open: listed unread as any path behind such a
// link, not dropped as if it were no text, and nothing behind it is read.
TEST(FileListAdding, ANameSwappedForAnotherUsersLinkAtTheOpenIsListedAsSuch) {
  if (!RunAsRoot()) GTEST_SKIP() << "needs root to make a link of another user";
  TForeignKinds kinds;
  ASSERT_TRUE(kinds.Given);
  const std::string path = kinds.dir.File("mine.txt", "text\n");
  gSwappedAtOpen = path;
  gLinkSwappedIn = kinds.dir / "s/l-small.txt";
  TSystemOpens opens(kinds.dir / "priv");
  TFileListModel model;
  model.AddOnlyTextFiles = true;
  model.ApplyFilterForSingleFiles = true;
  ReadOnlyFileOnOpen(&SwapInLinkAtOpen);
  model.AddPath(path, true);
  ReadOnlyFileOnOpen(nullptr);
  EXPECT_TRUE(fs::is_symlink(path));
  ASSERT_EQ(model.GetFileCount(), 1);
  EXPECT_EQ(model.Items()[0].Path, path);
  EXPECT_TRUE(model.Items()[0].Unread);
  EXPECT_EQ(model.Items()[0].Size, -1);
  EXPECT_TRUE(model.SkippedPaths.empty());
  EXPECT_EQ(opens.Count(), 0);
}

TEST(FileListAdding, ItemFieldsAndInformationIndexes) {
  TFixture fx;
  struct TCase {
    const char* Name;
    bool ReadAudio;
    bool ReadText;
    const char* File;
    int32_t Audio;
    int32_t Text;
  };
  const TCase cases[] = {
      {"audio off", false, false, "Artist - Title.mp3", -2, 0},
      {"audio on, readable kind", true, true, "Artist - Title.mp3", 0, -1},
      {"audio on, kind without reader", true, false, "tune.mid", -1, 0},
      {"not audio", true, false, "a.txt", -1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFileListModel model;
    model.SetReadOutAudioInfo(c.ReadAudio);
    model.SetReadOutTextInfo(c.ReadText);
    // As adding leaves them: the readers' starters run when the batch finishes.
    model.AddPath(fx / c.File, false);
    ASSERT_EQ(model.GetFileCount(), 1);
    const TFileListViewItem& item = model.Items()[0];
    EXPECT_EQ(item.AudioInfoIndex, c.Audio);
    EXPECT_EQ(item.TextInfoIndex, c.Text);
    EXPECT_EQ(item.AttributeInfoIndex, 0);
    EXPECT_EQ(item.VolumeInfoIndex, 0);
    EXPECT_EQ(item.CheckSumInfoIndex, -1);
    if (c.Audio == 0) {
      EXPECT_EQ(model.AudioInfos[0].Artist, "Artist");
      EXPECT_EQ(model.AudioInfos[0].Title, "Title");
      EXPECT_EQ(model.AudioInfos[0].Channels, aicUnknown);
      EXPECT_EQ(model.AudioInfos[0].FileName, fx / c.File);
    }
  }
  TFileListModel model;
  model.ReadOutDates = true;
  model.SetReadOutImageInfo(true);
  model.AddPath(fx / "pic.png", true);
  const TFileListViewItem& pic = model.Items()[0];
  EXPECT_EQ(pic.Name, "pic.png");
  EXPECT_EQ(pic.Extension, "PNG");
  EXPECT_EQ(pic.Category, 2);
  EXPECT_EQ(pic.ImageInfoIndex, 0);
  EXPECT_EQ(pic.Size, 10);
  EXPECT_EQ(pic.PathLength, static_cast<int32_t>((fx / "pic.png").size()));
  EXPECT_EQ(pic.FolderLevel, PathDepth(fx / "pic.png"));
  EXPECT_GT(pic.Date, 40000.0);
  EXPECT_EQ(pic.Modified, pic.Date);
  EXPECT_GT(pic.Accessed, 40000.0);
  EXPECT_FALSE(pic.Hidden);
  EXPECT_FALSE(pic.ReadOnly);
  EXPECT_FALSE(pic.IsFolder);
  ::chmod((fx / "a.txt").c_str(), 0444);
  model.AddPath(fx / "a.txt", false);
  model.AddPath(fx / ".hidden.txt", true);
  EXPECT_EQ(model.Items()[1].ReadOnly, !RunAsRoot());
  EXPECT_TRUE(model.Items()[2].Hidden);
}

TEST(FileListAdding, TheDuplicateFilterGrowsAtThe3501stAdditionAndStillFindsDuplicates) {
  TempDir dir;
  const std::string a = dir.File("a.txt", "a");
  const std::string b = dir.File("b.txt", "b");
  TFileListModel model;
  model.ShowFileIcons = false;
  model.AddPath(b, false);
  for (int i = 1; i < 3500; ++i) model.AddPath(a, false);
  EXPECT_EQ(model.DuplicateFilter().FilterSize(), 4027u);
  EXPECT_EQ(model.rowCount(), 0);
  model.AddPath(a, false);
  EXPECT_EQ(model.GetFileCount(), 3501);
  EXPECT_EQ(model.DuplicateFilter().FilterSize(), 64937u);
  EXPECT_EQ(model.DuplicateFilterLimit(), 51949);
  EXPECT_EQ(model.rowCount(), 0);
  model.AllowDublicates = false;
  EXPECT_TRUE(model.IsDuplicate(a));
  EXPECT_TRUE(model.IsDuplicate(b));
  EXPECT_FALSE(model.IsDuplicate(dir / "c.txt"));
  model.AddPath(b, true);
  EXPECT_EQ(model.GetFileCount(), 3501);
  EXPECT_EQ(model.rowCount(), 3501);
}

// A folder of many files, looked at by the finder's workers, fills the list
// in the order the finder walks it alone, with a searched-again folder adding
// no duplicates.
TEST(FileListAdding, AFolderOfManyFilesIsListedInTheWalkOrder) {
  TempDir dir;
  for (int i = 0; i < 300; ++i)
    dir.File("f" + std::to_string(i) + (i % 7 == 3 ? ".bin" : ".txt"),
             i % 7 == 3 ? std::string("\x00\x01", 2) : "text " + std::to_string(i));
  dir.File(".hidden.txt", "h");
  dir.File("sub/a.txt", "a");
  TFileFinderObj alone(dir.Path().string(), true);
  alone.AddOnlyTextFiles = true;
  alone.LookThreads = 0;
  ASSERT_TRUE(alone.Execute());
  ASSERT_EQ(alone.FileList.size(), 300u - 43u + 1u);

  TFileListModel model;
  model.ShowFileSearchProgressDialog = false;
  model.AddOnlyTextFiles = true;
  model.AllowDublicates = false;
  model.AddPath(dir.Path().string(), true);
  model.AddPath(dir.Path().string(), true);
  std::vector<std::string> listed;
  for (const TFileListViewItem& item : model.Items()) listed.push_back(item.Path);
  EXPECT_EQ(listed, alone.FileList);
  EXPECT_EQ(model.rowCount(), static_cast<int32_t>(alone.FileList.size()));
  EXPECT_TRUE(model.IsDuplicate(dir / "f299.txt"));
  EXPECT_TRUE(model.SkippedPaths.empty());
}

TEST(FileListAdding, AddingDoneReportsTheBatchOnce) {
  TFixture fx;
  TFileListModel model;
  std::vector<TIntArray> batches;
  model.OnAddingDone = [&](TFileListModel* ASender, const TIntArray& AAdded) {
    EXPECT_EQ(ASender, &model);
    batches.push_back(AAdded);
  };
  model.AddPaths({fx / "a.txt", fx / "A.txt"}, true);
  model.AddPath(fx / "bin.dat", true);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0], (TIntArray{0, 1}));
  EXPECT_EQ(batches[1], (TIntArray{2}));
  EXPECT_TRUE(model.RecentlyAddedItems.empty());
}

// ---- Columns

TEST(FileListColumns, AddColumnDefinesShownAndOfferedColumns) {
  TFileListModel model;
  model.ClearItemsAndColumns();
  EXPECT_EQ(model.AddColumn(flvColName, true, 170), 0);
  EXPECT_EQ(model.AddColumn(flvColExt, false, 75), -1);
  EXPECT_EQ(model.AddColumn(flvColNone, true, 75), -1);
  EXPECT_EQ(model.columnCount(), 1);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Name");
  EXPECT_EQ(model.ColumnPixelWidths(), std::vector<int32_t>{170});
  EXPECT_EQ(model.ColumnOrder().size(), 2u);
  const auto layout = model.GetDefaultColumnLayout();
  ASSERT_EQ(layout.size(), 2u);
  EXPECT_EQ(model.ColumnInfos()[layout[0].Index].ColumnType, flvColName);
  EXPECT_TRUE(layout[0].Visible);
  EXPECT_EQ(model.ColumnInfos()[layout[1].Index].ColumnType, flvColExt);
  EXPECT_FALSE(layout[1].Visible);

  EXPECT_EQ(model.AddColumn(flvColCustomDynamicContent, true, 150), 1);
  const int32_t dyn = model.FindColumnInfo(flvColCustomDynamicContent, 0, false);
  ASSERT_GE(dyn, 0);
  EXPECT_EQ(model.ColumnInfos()[dyn].Caption, "");
  model.SetColumnCaption(flvColCustomDynamicContent, 0, "Target");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Target");
  const size_t before = model.ColumnInfos().size();
  model.SetColumnCaption(flvColCustomStr, 4, "none");
  EXPECT_EQ(model.ColumnInfos().size(), before);
  EXPECT_EQ(model.AddColumnEx(flvColCustomStr, -1, "S", 50, 0, taLeftJustify, flvEditNone, flvFormatDefault, {},
                              false, true),
            2);
  EXPECT_EQ(model.CustomStrColumnCount(), 1);
}

TEST(FileListColumns, AutoSizeSharesTheListWidthLess25InProportion) {
  TFileListModel model;
  model.ClearItemsAndColumns();
  model.AddColumn(flvColName, true, 100);
  model.AddColumn(flvColPath, true, 300);
  model.SetColumnAutoSize(true);
  struct TCase {
    int32_t ListWidth;
    std::vector<int32_t> Widths;
  };
  // At 25 pixels or less nothing is shared: the widths stay as they are.
  const TCase cases[] = {{425, {100, 300}}, {825, {200, 600}}, {20, {}}, {25, {}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ListWidth);
    model.SetListWidth(c.ListWidth);
    EXPECT_EQ(model.ColumnPixelWidths(), c.Widths);
  }
  model.SetColumnAutoSize(false);
  EXPECT_EQ(model.ColumnPixelWidths(), (std::vector<int32_t>{100, 300}));
}

TEST(FileListColumns, ShownColumnsSwitchReadingOnOverTheFormFlags) {
  TFileListModel model;
  model.SetReadOutTextInfo(true);
  model.Loaded();
  model.ClearItemsAndColumns();
  model.AddColumn(flvColName, true, 100);
  model.AddColumn(flvColAudioArtist, false, 100);
  model.AddColumn(flvColCombinedWidth, false, 100);
  model.UpdateReadOutFromColumns();
  EXPECT_TRUE(model.ReadOutTextInfo());
  EXPECT_FALSE(model.ReadOutAudioInfo());
  auto layout = model.GetCurrentColumnLayout();
  for (auto& e : layout) e.Visible = true;
  model.ApplyColumnLayout(true, true, layout);
  EXPECT_TRUE(model.ReadOutAudioInfo());
  EXPECT_TRUE(model.ReadOutImageInfo());
  EXPECT_TRUE(model.ReadOutVideoInfo());
  EXPECT_EQ(model.columnCount(), 3);
  for (auto& e : layout) e.Visible = false;
  model.ApplyColumnLayout(true, true, layout);
  EXPECT_FALSE(model.ReadOutAudioInfo());
  EXPECT_FALSE(model.ReadOutImageInfo());
  EXPECT_TRUE(model.ReadOutTextInfo());
  // A layout without a shown column shows the first offered one.
  EXPECT_EQ(model.columnCount(), 1);
}

TEST(FileListColumns, ResetToDefaultsRestoresOptionsWidthsAndLayout) {
  TFileListModel model;
  model.AllowColumnCustomization = true;
  model.AddOnlyTextFilesDefault = true;
  model.ClearItemsAndColumns();
  model.AddColumn(flvColName, true, 100);
  model.AddColumn(flvColExt, false, 80);
  model.SearchSubDirectories = false;
  model.AddHiddenFiles = true;
  model.ApplyFilterForSingleFiles = true;
  model.SaveBaseDir = true;
  model.InitialDirSearch = "/keep";
  model.FileExtensionFilter.SetCurrentExtensions("TXT");
  model.FileNameFilter.SetFilter("abc", false, true);
  auto layout = model.GetCurrentColumnLayout();
  std::swap(layout[0], layout[1]);
  layout[0].Visible = true;
  model.ApplyColumnLayout(true, false, layout);
  EXPECT_EQ(model.columnCount(), 2);
  model.ResetToDefaults();
  EXPECT_TRUE(model.SearchSubDirectories);
  EXPECT_FALSE(model.AddHiddenFiles);
  EXPECT_FALSE(model.ApplyFilterForSingleFiles);
  EXPECT_TRUE(model.AddOnlyTextFiles);
  EXPECT_FALSE(model.SaveBaseDir);
  EXPECT_EQ(model.InitialDirSearch, "/keep");
  EXPECT_TRUE(model.FileExtensionFilter.AllowAllExtensions);
  EXPECT_TRUE(model.FileNameFilter.AllowAllNames);
  EXPECT_TRUE(model.FileNameFilter.FilterStrIsRegex);
  EXPECT_TRUE(model.FileNameFilter.FilterStrMatchCase);  // kept
  EXPECT_EQ(model.columnCount(), 1);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Name");
}

// ---- Texts

TEST(FileListTexts, ColumnsWithoutInformationRecords) {
  TFixture fx;
  TFileListModel model;
  model.DateFormat = "yyyy";
  model.ClearItemsAndColumns();
  const TFileListViewColumnType kinds[] = {flvColName, flvColExt, flvColType, flvColPathLength, flvColFolderLevel,
                                           flvColFolder, flvColNumbering, flvColAttributeHidden, flvColStatus,
                                           flvColDateCreated, flvColTextEncoding, flvColAudioArtist,
                                           flvColCustomDynamicContent};
  for (auto k : kinds) model.AddColumn(k, true, 50);
  model.AddPath(fx / "a.txt", false);
  model.AddPath(fx / ".hidden.txt", true);
  model.SetFileStatus(1, 11);
  auto row = [&](int r) {
    std::vector<std::string> cells;
    for (int c = 0; c < model.columnCount(); ++c)
      cells.push_back(model.data(model.index(r, c), Qt::DisplayRole).toString().toStdString());
    return cells;
  };
  const std::string len = std::to_string((fx / "a.txt").size());
  const std::string level = std::to_string(PathDepth(fx / "a.txt"));
  // The text record is registered (not read yet): its values show, encoding 0.
  EXPECT_EQ(row(0), (std::vector<std::string>{"a.txt", "TXT", "Text", len, level, "root", "1", "No", "New", "1899",
                                              "US-ASCII", " ", "?"}));
  EXPECT_EQ(row(1)[7], "Yes");
  EXPECT_EQ(row(1)[8], "?");
  EXPECT_EQ(row(1)[6], "2");
  model.OnFetchDynamicColumnContent = [](TFileListModel*, int32_t AIndex, int32_t AFetchID, const std::string&,
                                         int32_t& AID, std::string& AContent) {
    AContent = "dyn" + std::to_string(AIndex) + "/" + std::to_string(AFetchID);
    AID = 7;
  };
  EXPECT_EQ(row(1)[12], "dyn1/0");
  EXPECT_EQ(model.Items()[1].ID, 7);
}

TEST(FileListTexts, SizeRule) {
  TFileListModel model;
  struct TCase {
    int64_t Size;
    const char* Text;
  };
  const TCase cases[] = {{1023, "1,023 Byte"},   {1024, "1.000 KB"},  {1536, "1.500 KB"},
                         {1048576, "1.000 MB"},   {0, "0 Byte"}};
  for (const TCase& c : cases) EXPECT_EQ(model.SizeText(c.Size), c.Text) << c.Size;
  EXPECT_NE(model.SizeText(int64_t(1) << 40).find(" TB"), std::string::npos);
  EXPECT_NE(model.SizeText((int64_t(1) << 40) - 1).find(" GB"), std::string::npos);
  model.FileSizeType = static_cast<TSizeType>(9);
  EXPECT_EQ(model.SizeText(5), "");
}

// ---- Removing

TEST(FileListRemoving, TheFormsOfRemovalLeaveTheRightRowsAndNoFileChanges) {
  TempDir dir;
  TStrArray paths;
  for (const char* n : {"0.txt", "1.txt", "2.txt", "3.txt"}) paths.push_back(dir.File(n, n));
  struct TCase {
    const char* Name;
    std::function<void(TFileListModel&)> Remove;
    std::vector<int> Left;
    int DoneEvents;
    std::vector<int> Removed;
  };
  const TCase cases[] = {
      {"all", [](TFileListModel& m) { m.RemoveAll(); }, {}, 1, {0, 1, 2, 3}},
      {"selected", [](TFileListModel& m) { m.RemoveSelectedItems({false, true, false, true}, false); },
       {0, 2}, 1, {1, 3}},
      {"not selected", [](TFileListModel& m) { m.RemoveSelectedItems({false, true, false, true}, true); },
       {1, 3}, 1, {0, 2}},
      {"nothing selected", [](TFileListModel& m) { m.RemoveSelectedItems({false, false, false, false}, false); },
       {0, 1, 2, 3}, 0, {}},
      {"every row selected, not selected", [](TFileListModel& m) { m.RemoveSelectedItems({true, true, true, true}, true); },
       {0, 1, 2, 3}, 1, {}},
      {"every row selected", [](TFileListModel& m) { m.RemoveSelectedItems({true, true, true, true}, false); },
       {}, 1, {0, 1, 2, 3}},
      {"status 5", [](TFileListModel& m) { m.RemoveByStatus(5, true); }, {0, 2}, 1, {1, 3}},
      {"status other than 0", [](TFileListModel& m) { m.RemoveByStatus(0, false); }, {0, 2}, 1, {1, 3}},
      {"handler keeps everything",
       [](TFileListModel& m) {
         m.OnDeleteItem = [](TFileListModel*, int32_t, int32_t, bool& ACanDelete) { ACanDelete = false; };
         m.RemoveSelectedItems({true, true, true, true}, false);
       },
       {0, 1, 2, 3}, 1, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFileListModel model;
    model.AllowDublicates = false;
    model.CollectFilesRemoved = true;
    model.AddPaths(paths, true);
    model.SetFileStatus(1, 5);
    model.SetFileStatus(3, 5);
    int done = 0;
    TStrArray removed;
    model.OnDeletionDone = [&](TFileListModel* ASender) {
      ++done;
      removed = ASender->FilesRemoved;
    };
    c.Remove(model);
    std::vector<int> left;
    for (const auto& item : model.Items()) left.push_back(item.Name[0] - '0');
    EXPECT_EQ(left, c.Left);
    EXPECT_EQ(model.rowCount(), static_cast<int>(c.Left.size()));
    EXPECT_EQ(done, c.DoneEvents);
    TStrArray expectRemoved;
    for (int i : c.Removed) expectRemoved.push_back(paths[i]);
    EXPECT_EQ(removed, expectRemoved);
    EXPECT_TRUE(model.FilesRemoved.empty());
    for (const std::string& p : paths) EXPECT_TRUE(fs::exists(p)) << p;
    // A removed path is accepted again; a kept one is still a duplicate.
    model.OnDeleteItem = nullptr;
    model.AddPaths(paths, true);
    EXPECT_EQ(model.GetFileCount(), 4);
    if (left.empty()) {
      EXPECT_EQ(model.TextInfos.size(), 4u);
    }
  }
}

TEST(FileListRemoving, NonexistentItemsGoAndTheLastRemovalEmptiesTheRecords) {
  TempDir dir;
  const std::string a = dir.File("a.txt", "a");
  const std::string b = dir.File("b.txt", "b");
  const std::string f = dir.Folder("f");
  TFileListModel model;
  model.AddFolders = true;
  model.AddFilesFromFolders = false;
  model.AddPaths({a, b, f}, true);
  ASSERT_EQ(model.GetFileCount(), 3);
  EXPECT_EQ(model.FolderInfos.size(), 1u);
  fs::remove(b);
  fs::remove(f);
  model.RemoveNonexistent();
  ASSERT_EQ(model.GetFileCount(), 1);
  EXPECT_EQ(model.Items()[0].Path, a);
  EXPECT_EQ(model.TextInfos.size(), 3u);  // records stay while items exist
  EXPECT_EQ(model.Items()[0].TextInfoIndex, 0);
  fs::remove(a);
  model.RemoveNonexistent();
  EXPECT_EQ(model.GetFileCount(), 0);
  EXPECT_TRUE(model.TextInfos.empty());
  EXPECT_TRUE(model.FolderInfos.empty());
  EXPECT_FALSE(model.DuplicateFilter().MayContain(a));
}
