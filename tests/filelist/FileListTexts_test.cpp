// The cell texts of every column kind, with and without information records
// and under each display option (English number format pinned).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "filelist/FileListModel.h"
#include "foundation/platform/FormatSettings.h"
#include "tests/common/TempDir.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

// Holds one listed file of 1,536 bytes and turns a column kind into the text its cell shows. A
// case first changes the item, its records or the display options, and then Text shows the column
// and reads the cell, so changes must be made before Text is called. The number format is set
// outside the model; the constructor pins it and the destructor sets it back for the tests that
// follow.
struct TextsFixture {
  TextsFixture() {
    SetFormatSettings({'.', ','});
    // 1,536 bytes is one and a half times 1,024, which gives the "1.500 KB" expected below. The
    // content is only filler, so the tests write the media details into the records themselves.
    Path = Dir.File("Artist - Song.mp3", std::string(1536, 'x'));
    Model.DateFormat = "dd.mm.yyyy hh:nn:ss";
    Model.AddPath(Path, true);
    // Row 0 exists only once the path has been added, so the pointer is fetched last.
    Item = Model.Item(0);
  }
  ~TextsFixture() { SetFormatSettings({}); }

  // The text of column kind AType (custom kinds with number AIndex) for the item.
  std::string Text(int32_t AType, int32_t AIndex = 0) {
    // Custom kinds also need a number, a format and options, which only AddColumnEx takes. The
    // other kinds are fully described by their type.
    if (AType >= flvColCustomStr) {
      Model.SetShownColumnTypes({});
      Model.AddColumnEx(static_cast<TFileListViewColumnType>(AType), AIndex, "c", 50, 0, taLeftJustify,
                        flvEditNone, Format, Options, true, true);
      // The column just added is the last one shown, so its position is worked out from the count.
      return Model.CellText(0, static_cast<int32_t>(Model.ShownColumns().size()) - 1);
    }
    Model.SetShownColumnTypes({static_cast<TFileListViewColumnType>(AType)});
    return Model.CellText(0, 0);
  }
  void Image(int32_t W, int32_t H) {
    Model.ImageInfos.push_back({});
    Model.ImageInfos.back().Width = W;
    Model.ImageInfos.back().Height = H;
    // Index 0 is right only while this is the first image record, so call Image once per fixture.
    Item->ImageInfoIndex = 0;
  }
  // Adds an empty video record for a case to fill in. As with Image, the fixed index 0 allows one
  // call per fixture.
  void Video() {
    Model.VideoInfos.push_back({});
    Item->VideoInfoIndex = 0;
  }

  TempDir Dir;
  std::string Path;
  TFileListModel Model;
  TFileListViewItem* Item = nullptr;
  // Format and Options matter only for custom kinds. A setup stores them here and Text passes them
  // on when it adds the column.
  TFileListViewFormatType Format = flvFormatDefault;
  TStrArray Options;
};

// Setup receives the whole fixture because a case may need to change the item, a record, a model
// option or the column format. Expected is compared exactly, so a single space and an empty text
// are different results.
struct TTextCase {
  const char* Name;
  int32_t Type;
  std::function<void(TextsFixture&)> Setup;
  const char* Expected;
};

}  // namespace

TEST(FileListTexts, EveryColumnKindShowsItsText) {
  TextsFixture fx;
  [[maybe_unused]] auto& Model = fx.Model;
  [[maybe_unused]] auto* Item = fx.Item;
  auto image = [](int32_t W, int32_t H, std::function<void(TFileListViewImageInfo&)> AMore = {}) {
    return [=](TextsFixture& F) {
      F.Image(W, H);
      // AMore may be left out. The check is needed because calling an empty std::function throws.
      if (AMore) AMore(F.Model.ImageInfos[0]);
    };
  };
  // The image is 1000 pixels wide, which the length formats divide by the resolution: 1000 at 100
  // per inch gives "10.00 in". Unit 1 means per inch and 2 per centimetre, with a factor of 2.54
  // between them, so 100 per centimetre shows as 254 dpi and 254 per inch as 100 per centimetre.
  auto res = [](int32_t AX, int32_t AUnit, int32_t AFormat, bool AWithUnit) {
    return [=](TextsFixture& F) {
      F.Image(1000, 500);
      F.Model.ImageInfos[0].ResolutionX = AX;
      F.Model.ImageInfos[0].ResolutionUnit = AUnit;
      F.Model.ExportFormat.ResolutionXFormat = AFormat;
      F.Model.ExportFormat.ResolutionXWithUnit = AWithUnit;
    };
  };
  // Format 0 shows the number of bits, 1 the number of colours and 2 a name. Depth 8 gives 2 to
  // the power of 8, "256 Colors", and has no name, so format 2 shows "8 bit". Depth 63 gives an
  // empty text, as 2 to the power of 63 no longer fits a signed 64-bit number.
  auto depth = [](int32_t ADepth, int32_t AFormat, bool AWithUnit) {
    return [=](TextsFixture& F) {
      F.Image(10, 10);
      F.Model.ImageInfos[0].ColorDepth = ADepth;
      F.Model.ExportFormat.ColorDepthFormat = AFormat;
      F.Model.ExportFormat.ColorDepthWithUnit = AWithUnit;
      F.Model.StrRes.StrColors = "Colors";
    };
  };
  auto custom = [](int64_t AValue, TFileListViewFormatType AFormat, TStrArray AOptions = {}) {
    return [=](TextsFixture& F) {
      F.Format = AFormat;
      F.Options = AOptions;
      // Makes room for one number per item, which has to happen before element 0 is written.
      F.Model.SetCustomIntColumnCount(1);
      F.Item->CustomInt[0] = AValue;
    };
  };
  auto text = [](int32_t AEncoding, bool ABOM, int32_t ALineBreak) {
    return [=](TextsFixture& F) {
      F.Model.TextInfos.push_back({});
      F.Model.TextInfos.back().Encoding = AEncoding;
      F.Model.TextInfos.back().BOM = ABOM;
      F.Model.TextInfos.back().LineBreak = ALineBreak;
      F.Model.TextInfos.back().Lines = 12;
      // Points the item at the record just appended. Counting from the end stays right even if the
      // list already held records.
      F.Item->TextInfoIndex = static_cast<int32_t>(F.Model.TextInfos.size()) - 1;
    };
  };
  auto audio = [](std::function<void(TFileListViewAudioInfo&)> ASet) {
    return [=](TextsFixture& F) {
      F.Model.AudioInfos.push_back({});
      // The record is changed in place after it has been appended, so ASet works on the one the
      // item will point to.
      ASet(F.Model.AudioInfos.back());
      F.Item->AudioInfoIndex = static_cast<int32_t>(F.Model.AudioInfos.size()) - 1;
    };
  };
  auto none = [](TextsFixture&) {};
  // Without a record most kinds show a single space, but the text kinds have their own answers
  // such as "BINARY", "0" and "UNKNOWN". An option or value out of range often gives an empty
  // text. For the ratios, 1920 by 1080 reduces by 120 to 16:9, while 1366 by 768 is shown as the
  // quotient 1.78. Durations split into hours, minutes and seconds: 3725 is 3600 + 120 + 5, so
  // "01:02:05".
  const TTextCase cases[] = {
      {"name", flvColName, none, "Artist - Song.mp3"},
      {"format", flvColExt, none, "MP3"},
      {"type", flvColType, none, "Audio"},
      {"size 1,536 bytes", flvColSize, none, "1.500 KB"},
      {"size in bytes forced", flvColSize, [](TextsFixture& F) { F.Model.FileSizeType = sizeTypeByte; }, "1,536 Byte"},
      {"size without unit", flvColSize, [](TextsFixture& F) { F.Model.FileSizeIncludeUnit = false; }, "1.500"},
      {"size type out of range", flvColSize, [](TextsFixture& F) { F.Model.FileSizeType = TSizeType(9); }, ""},
      {"number", flvColNumbering, none, "1"},
      {"folder counts without record", flvColFileCountAll, none, " "},
      {"folder count with record",
       flvColFolderCountDirect,
       [](TextsFixture& F) {
         // The five counts all differ, so reading the wrong field would show. The column for
         // direct folders must pick the fourth, which is 1.
         F.Model.FolderInfos.push_back({5, 2, 3, 1, 4});
         F.Item->FolderInfoIndex = 0;
       },
       "1"},
      {"volume without record", flvColVolumeName, [](TextsFixture& F) { F.Item->VolumeInfoIndex = -1; }, " "},
      {"date not read", flvColDateCreated, none, "30.12.1899 00:00:00"},
      {"encoding without record", flvColTextEncoding, [](TextsFixture& F) { F.Item->TextInfoIndex = -1; }, "BINARY"},
      {"BOM without record", flvColTextBOM, [](TextsFixture& F) { F.Item->TextInfoIndex = -1; }, "0"},
      {"line break without record", flvColTextLineBreakType, [](TextsFixture& F) { F.Item->TextInfoIndex = -1; },
       "UNKNOWN"},
      {"lines without record", flvColTextLineCount, [](TextsFixture& F) { F.Item->TextInfoIndex = -1; }, "0"},
      {"encoding", flvColTextEncoding, text(cpUTF8, true, lbLF), "UTF-8"},
      {"encoding with its mark by option", flvColTextEncoding,
       [&](TextsFixture& F) {
         // Builds the ordinary text setup and runs it at once, then switches on the option. The
         // helper is captured by reference, which holds because the cases run inside this same
         // function.
         text(cpUTF8, true, lbLF)(F);
         F.Model.ExportFormat.EncodingWithBOM = true;
       },
       "UTF-8 BOM"},
      {"encoding with BOM column", flvColTextEncodingWithBOM, text(cpUTF16LE, true, lbCRLF), "UTF-16LE BOM"},
      {"BOM yes", flvColTextBOM, text(cpUTF8, true, lbLF), "Yes"},
      {"line break", flvColTextLineBreakType, text(cpUTF8, false, lbCRLF), "CRLF"},
      {"lines", flvColTextLineCount, text(cpUTF8, false, lbLF), "12"},
      {"image width without record", flvColImageWidth, none, " "},
      {"image width", flvColImageWidth, image(1920, 1080), "1920"},
      {"aspect ratio 16:9", flvColImageAspectRatio, image(1920, 1080), "16:9"},
      {"aspect ratio as quotient", flvColImageAspectRatio, image(1366, 768), "1.78"},
      {"colour depth", flvColImageColorDepth, depth(24, 0, false), "24"},
      {"colour depth with unit", flvColImageColorDepth, depth(24, 0, true), "24 bit"},
      {"colour count", flvColImageColorDepth, depth(8, 1, true), "256 Colors"},
      {"colour count of a depth beyond 62", flvColImageColorDepth, depth(63, 1, false), ""},
      {"colour count of a negative depth", flvColImageColorDepth, depth(-1, 1, false), ""},
      {"colour name", flvColImageColorDepth, depth(24, 2, false), "True Color"},
      {"colour name of 1 bit", flvColImageColorDepth, depth(1, 2, false), "Monochrom"},
      {"colour depth without name", flvColImageColorDepth, depth(8, 2, false), "8 bit"},
      {"colour depth format unknown", flvColImageColorDepth, depth(8, 3, false), ""},
      {"resolution 0", flvColImageResHoriz, res(0, 1, 0, false), " "},
      {"resolution per inch", flvColImageResHoriz, res(300, 1, 0, true), "300 dpi"},
      {"resolution unit unknown with unit", flvColImageResHoriz, res(300, 0, 0, true), ""},
      {"resolution per cm as dpi", flvColImageResHoriz, res(100, 2, 1, true), "254 dpi"},
      {"resolution per inch as dpc", flvColImageResHoriz, res(254, 1, 2, false), "100"},
      {"length in inches", flvColImageResHoriz, res(100, 1, 3, true), "10.00 in"},
      {"length in cm from dpi", flvColImageResHoriz, res(254, 1, 4, true), "10.00 cm"},
      {"length with unit beyond 2", flvColImageResHoriz, res(100, 7, 3, true), " in"},
      {"artist from the name", flvColAudioArtist, none, " "},
      {"artist", flvColAudioArtist, audio([](TFileListViewAudioInfo& A) { A.Artist = "Björk"; }), "Björk"},
      {"track", flvColAudioTrack, audio([](TFileListViewAudioInfo& A) { A.Track = "3/12"; }), "3/12"},
      {"track number only",
       flvColAudioTrack,
       [&](TextsFixture& F) {
         // The tag holds track and total as "3/12". With the option on, only the part before the
         // slash is shown.
         audio([](TFileListViewAudioInfo& A) { A.Track = "3/12"; })(F);
         F.Model.ExportFormat.TrackOnlyNumber = true;
       },
       "3"},
      {"audio duration", flvColAudioDuration, audio([](TFileListViewAudioInfo& A) { A.DurationExact = 125.4; }),
       "02:05"},
      {"sample rate", flvColAudioSampleRate, audio([](TFileListViewAudioInfo& A) { A.SampleRate = 44100; }),
       "44100 Hz"},
      {"bit rate", flvColAudioBitRate, audio([](TFileListViewAudioInfo& A) { A.BitRate = 320; }), "320 kb/s"},
      {"channels", flvColAudioChannels, audio([](TFileListViewAudioInfo& A) { A.Channels = aicStereo; }), "Stereo"},
      {"frame rate", flvColVideoFPS,
       [](TextsFixture& F) {
         F.Video();
         F.Model.VideoInfos[0].FramesPerSecond = 29.97;
       },
       "29.97"},
      {"frame rate trailing zeros", flvColVideoFPS,
       [](TextsFixture& F) {
         F.Video();
         // A whole frame rate loses its decimals and shows as "25", while 29.97 keeps both of its
         // digits.
         F.Model.VideoInfos[0].FramesPerSecond = 25.0;
       },
       "25"},
      {"frame rate 0", flvColVideoFPS, [](TextsFixture& F) { F.Video(); }, " "},
      {"video bit rate bare", flvColVideoBitrate,
       [](TextsFixture& F) {
         F.Video();
         F.Model.VideoInfos[0].Bitrate = 5000;
       },
       "5000"},
      {"page count without record", flvColDocumentPageCount, none, " "},
      {"hidden", flvColAttributeHidden, none, "No"},
      {"read only", flvColAttributeReadOnly, [](TextsFixture& F) { F.Item->ReadOnly = true; }, "Yes"},
      {"rating", flvColAttributeRating,
       [](TextsFixture& F) {
         F.Model.AttributeInfos.push_back({});
         // Only the rating is set. The read-only case above needs no such record because that flag
         // sits on the item itself.
         F.Model.AttributeInfos.back().Rating = 4;
         F.Item->AttributeInfoIndex = static_cast<int32_t>(F.Model.AttributeInfos.size()) - 1;
       },
       "4"},
      {"checksum without record", flvColCheckSumSHA1, none, " "},
      {"checksum", flvColCheckSumCRC32,
       [](TextsFixture& F) {
         F.Model.CheckSumInfos.push_back({});
         // Slot 1 is the one the CRC32 column reads. The cell shows the stored text as it is and
         // does not compute a sum from the file.
         F.Model.CheckSumInfos[0].Sums[1] = "CBF43926";
         F.Item->CheckSumInfoIndex = 0;
       },
       "CBF43926"},
      {"combined width from the video", flvColCombinedWidth,
       [](TextsFixture& F) {
         F.Video();
         // There is no image record here, so the combined width falls back to the video.
         F.Model.VideoInfos[0].Width = 640;
       },
       "640"},
      {"combined width from the image first", flvColCombinedWidth,
       [](TextsFixture& F) {
         F.Video();
         // The image is added after the video and still wins, so the choice depends on the kind of
         // record and not on the order of adding.
         F.Image(800, 600);
       },
       "800"},
      {"combined height without records", flvColCombinedHeight, none, " "},
      {"combined duration from the audio", flvColCombinedDuration,
       audio([](TFileListViewAudioInfo& A) { A.DurationExact = 3725; }), "01:02:05"},
      {"status", flvColStatus, [](TextsFixture& F) { F.Item->Status = 5; }, "Error - File not found"},
      {"status beyond the texts", flvColStatus, [](TextsFixture& F) { F.Item->Status = 11; }, "?"},
      {"custom text",
       flvColCustomStr,
       [](TextsFixture& F) {
         // Gives each item room for one text. The next case leaves this out and expects an empty
         // cell.
         F.Model.SetCustomStrColumnCount(1);
         F.Item->CustomStr[0] = "own";
       },
       "own"},
      {"custom text beyond the item's texts", flvColCustomStr, none, ""},
      {"custom number", flvColCustomInt, custom(-42, flvFormatDefault), "-42"},
      {"custom option", flvColCustomInt, custom(1, flvFormatShowOption, {"zero", "one"}), "one"},
      {"custom option out of range", flvColCustomInt, custom(5, flvFormatShowOption, {"zero"}), "5"},
      {"custom seconds", flvColCustomInt, custom(3725, flvFormatSecToHMS), "01:02:05"},
      {"custom minutes", flvColCustomInt, custom(125, flvFormatSecToMSorHMS), "02:05"},
      {"custom bytes", flvColCustomInt, custom(1048576, flvFormatBytesToBestUnit), "1.000 MB"},
      {"custom file date invalid", flvColCustomInt, custom(0, flvFormatFileDate), ""},
      {"custom zeros", flvColCustomInt, custom(7, flvFormatLeadingZeros3), "007"},
      {"custom percent", flvColCustomInt, custom(50, flvFormatPercentFromInt), "50 %"},
      {"dynamic without handler", flvColCustomDynamicContent, none, "?"},
      {"dynamic with handler",
       flvColCustomDynamicContent,
       [](TextsFixture& F) {
         F.Model.OnFetchDynamicColumnContent = [](TFileListModel*, int32_t AIndex, int32_t AFetch,
                                                  const std::string&, int32_t& AID, std::string& AContent) {
           // Puts both numbers it receives into the text, so the expected "row 0 fetch 0" checks
           // the arguments as well as the call.
           AContent = "row " + std::to_string(AIndex) + " fetch " + std::to_string(AFetch);
           AID = 9;
         };
       },
       "row 0 fetch 0"},
  };
  for (const TTextCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new fixture per case keeps records and options apart. Its destructor also sets the number
    // format back, and the next one pins it again.
    TextsFixture f;
    c.Setup(f);
    EXPECT_EQ(f.Text(c.Type), c.Expected);
  }
}

TEST(FileListTexts, AKindOutsideTheCatalogueShowsAnEmptyCellOfItsOwn) {
  TextsFixture fx;
  [[maybe_unused]] auto& Model = fx.Model;
  [[maybe_unused]] auto* Item = fx.Item;
  Model.SetShownColumnTypes({flvColName, flvColExt});
  // An entry of an unknown kind between two known ones.
  const int32_t e = Model.SetColumnInfo(static_cast<TFileListViewColumnType>(90), 0, "x", 50, 0, taLeftJustify,
                                        flvEditNone, flvFormatDefault, {}, false, true);
  TFileListViewColumnVisInfoArray layout = {{Model.FindColumnInfo(flvColName, 0, false), true}, {e, true},
                                            {Model.FindColumnInfo(flvColExt, 0, false), true}};
  Model.ApplyColumnLayout(true, false, layout);
  // Stops the test here on a wrong count, since the cells read below are meaningful only with
  // three columns.
  ASSERT_EQ(Model.ShownColumns().size(), 3u);
  EXPECT_EQ(Model.CellText(0, 0), "Artist - Song.mp3");
  // The unknown kind keeps a column of its own with an empty cell. If it were skipped, "MP3" would
  // move up to column 1.
  EXPECT_EQ(Model.CellText(0, 1), "");
  EXPECT_EQ(Model.CellText(0, 2), "MP3");
}

TEST(FileListTexts, SizesFollowTheLocaleSeparators) {
  TextsFixture fx;
  [[maybe_unused]] auto& Model = fx.Model;
  [[maybe_unused]] auto* Item = fx.Item;
  // Must come after the fixture is built, because its constructor pins the English format. Now the
  // comma marks decimals and the point marks thousands.
  SetFormatSettings({',', '.'});
  Model.SetShownColumnTypes({flvColSize});
  // The size is set on the item alone and the file stays as it is, so the cell text comes from the
  // item.
  Item->Size = 1536;
  EXPECT_EQ(Model.CellText(0, 0), "1,500 KB");
  // One byte short of 1,024, so the size stays in bytes. The point in "1.023 Byte" is the
  // thousands separator, not a decimal one.
  Item->Size = 1023;
  EXPECT_EQ(Model.CellText(0, 0), "1.023 Byte");
}

TEST(FileListTexts, TheCellInformationUsesItsOwnRules) {
  TextsFixture fx;
  [[maybe_unused]] auto& Model = fx.Model;
  [[maybe_unused]] auto* Item = fx.Item;
  TempDir dir;
  // Both options have to be set before AddPath, so that the folder becomes a row itself and its
  // files are not listed in its place.
  Model.AddFolders = true;
  Model.AddFilesFromFolders = false;
  Model.AddPath(dir.Folder("sub"), true);
  ASSERT_EQ(Model.GetFileCount(), 2);
  // GetCellText takes a column kind and not a shown position, so no columns are set up here. Row 1
  // is the folder, whose size is a single space.
  EXPECT_EQ(Model.GetCellText(1, flvColSize, 0), " ");
  EXPECT_EQ(Model.GetCellText(0, flvColSize, 0), "1.500 KB");
  EXPECT_EQ(Model.GetCellText(0, flvColName, 0), "Artist - Song.mp3");
  // A missing image record gives "?" here, where CellText shows a single space for the same
  // column.
  EXPECT_EQ(Model.GetCellText(0, flvColImageWidth, 0), "?");
  // Only rows 0 and 1 exist. A row beyond the end gives an empty text.
  EXPECT_EQ(Model.GetCellText(5, flvColName, 0), "");
}
