// The texts of the file list's cells: one cell at a time, from the item and
// its information records, never stored.
#include <QLocale>

#include <cmath>
#include <cstdio>

#include "filelist/FileListModel.h"
#include "foundation/platform/FormatSettings.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

// A cell whose value is not available.
const std::string kBlank = " ";

// AValue with exactly ADecimals decimals and the locale's decimal separator.
std::string FixedText(double AValue, int ADecimals) {
  // NaN and the infinities would print as words such as "nan" or "inf", so they give an empty text
  // instead.
  if (!std::isfinite(AValue)) return "";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", ADecimals, AValue);
  std::string text = buffer;
  // With ADecimals at 0 there is no point in the text, and then nothing is replaced.
  const size_t dot = text.find('.');
  if (dot != std::string::npos) text[dot] = FormatSettings().DecimalSeparator;
  return text;
}

// "#.##": at most two decimals, no trailing zeros, nothing for 0.
std::string HashDotHashHash(double AValue) {
  if (!std::isfinite(AValue)) return "";
  // Two decimals are printed first and then stripped: 25 goes "25.00", "25.", "25", and 23.976
  // gives "23.98". The separator stops the stripping of zeros, so 100 stays "100" and does not
  // shrink to "1".
  std::string text = FixedText(AValue, 2);
  while (!text.empty() && text.back() == '0') text.pop_back();
  // FixedText has already put the locale's separator in, so that one is compared here and not '.'.
  if (!text.empty() && text.back() == FormatSettings().DecimalSeparator) text.pop_back();
  // A value that rounds to zero counts as 0 too: 0.001 becomes "0.00" and then "0", while -0.001
  // keeps its sign and arrives as "-0".
  if (text == "0" || text == "-0") return "";
  return text;
}

// AFormat chooses between the bits, the number of colours and a name. A depth of 24 gives "24
// bit", "16777216" followed by AColors, or "True Color". Any other format gives an empty text.
std::string ColorDepthText(int32_t ADepth, int32_t AFormat, bool AWithUnit, const std::string& AColors) {
  switch (AFormat) {
    case 0:
      return std::to_string(ADepth) + (AWithUnit ? " bit" : "");
    case 1: {
      // 2^62 is the largest power an Int64 holds.
      if (ADepth < 0 || ADepth > 62) return "";
      // The 1 has to be 64 bits wide before the shift: a plain int could not hold the result for
      // depths such as 36 or 48.
      return std::to_string(int64_t{1} << ADepth) + (AWithUnit ? " " + AColors : "");
    }
    // AWithUnit plays no part here: a depth without a name, such as 8, shows "8 bit" even when the
    // unit is switched off.
    case 2:
      switch (ADepth) {
        case 1: return "Monochrom";
        case 15:
        case 16: return "High Color";
        case 24: return "True Color";
        case 30:
        case 32:
        case 36:
        case 42:
        case 48: return "Deep Color";
        default: return std::to_string(ADepth) + " bit";
      }
    default:
      return "";
  }
}

// ASize: the picture's width or height for the formats that give a length.
std::string ResolutionText(int32_t AResolution, int32_t AUnit, int32_t ASize, bool AWithUnit, int32_t AFormat) {
  // A resolution of 0 counts as not available and shows the blank in every format. This also keeps
  // a zero divisor away from the length formats.
  if (AResolution == 0) return kBlank;
  // Unit 1 counts dots per inch and unit 2 dots per centimetre, as format 0 shows. Unit 0 is
  // accepted as well and goes through formats 1 to 4 without conversion.
  const bool knownUnit = AUnit >= 0 && AUnit <= 2;
  // Pixels divided by resolution give a length in the resolution's own unit, which is converted
  // only when the other unit is wanted. 3000 pixels at 300 dpi are 10.00 inches or 25.40 cm; at
  // 118 per centimetre they are 25.42 cm or 10.01 inches.
  auto length = [&](bool AInches) -> std::string {
    // A missing size or a negative resolution gives a plain "0" without decimals, so no negative
    // length appears.
    if (ASize < 1 || AResolution < 1) return "0";
    double value = static_cast<double>(ASize) / AResolution;
    if (AInches && AUnit == 2) value /= 2.54;
    if (!AInches && AUnit == 1) value *= 2.54;
    return FixedText(value, 2);
  };
  switch (AFormat) {
    case 0:
      // The bare number is shown whatever the unit is; only the text with a suffix depends on
      // knowing it.
      if (!AWithUnit) return std::to_string(AResolution);
      if (AUnit == 1) return std::to_string(AResolution) + " dpi";
      if (AUnit == 2) return std::to_string(AResolution) + " dpc";
      return "";
    case 1: {
      // Dots per centimetre are converted and rounded to a whole number: 118 gives 299.72 and so
      // 300.
      std::string n = !knownUnit ? "" : AUnit == 2 ? std::to_string(std::lround(AResolution * 2.54))
                                                   : std::to_string(AResolution);
      return n + (AWithUnit ? " dpi" : "");
    }
    case 2: {
      // The reverse conversion, rounded the same way: 300 dpi gives 118.11 and so 118.
      std::string n = !knownUnit ? "" : AUnit == 1 ? std::to_string(std::lround(AResolution / 2.54))
                                                   : std::to_string(AResolution);
      return n + (AWithUnit ? " dpc" : "");
    }
    case 3:
      return (knownUnit ? length(true) : "") + (AWithUnit ? " in" : "");
    case 4:
      return (knownUnit ? length(false) : "") + (AWithUnit ? " cm" : "");
    default:
      return "";
  }
}

// The platform's short date, a blank and its long time, in FormatDateTime's letters.
const std::string& PlatformDateTimeFormat() {
  // Built once, at the first call, and kept for the rest of the program's run, so a later change
  // of the system's locale is not picked up. The date pattern and the time pattern are translated
  // separately and then joined.
  static const std::string format = [] {
    const QLocale locale = QLocale::system();
    return QtDateTimePatternToFormat(locale.dateFormat(QLocale::ShortFormat), false) + " " +
           QtDateTimePatternToFormat(locale.timeFormat(QLocale::LongFormat), true);
  }();
  return format;
}

// An MS-DOS date and time (date in the high 16 bits); empty when invalid.
std::string DosDateTimeText(uint32_t AValue) {
  // Five bits hold the day, four the month and seven the years since 1980; the seconds are stored
  // halved, so odd ones cannot occur. 0x58C563C5 gives day 5, month 6, year 1980 + 44 = 2024 and
  // the time 12:30:10.
  const int32_t day = (AValue >> 16) & 31, month = (AValue >> 21) & 15, year = 1980 + ((AValue >> 25) & 127);
  const int32_t sec = (AValue & 31) * 2, min = (AValue >> 5) & 63, hour = (AValue >> 11) & 31;
  TDateTime date = 0, time = 0;
  // The bit fields can hold more than a calendar or clock does, such as month 15, day 0 or minute
  // 63, so both halves are checked before they are joined.
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, min, sec, 0, time)) return "";
  return FormatDateTime(PlatformDateTimeFormat(), CombineDateTime(date, time));
}

// Gives the record at AIndex, or null when the index is negative or past the end, which is how an
// item without a record of that kind is recognised. The pointer leads into the vector and must not
// be kept across a change of it.
template <typename TRecord>
const TRecord* RecordAt(const std::vector<TRecord>& AArray, int32_t AIndex) {
  return AIndex >= 0 && AIndex < static_cast<int32_t>(AArray.size()) ? &AArray[AIndex] : nullptr;
}

// Columns an item behind a refused link shows: nothing was looked at behind
// the link, so only what its path says, its status and the caller's own
// columns.
bool ShownOfUnread(int32_t AType) {
  // The list names what may be shown, so a column type added later stays blank for unread items
  // until it is entered here.
  switch (AType) {
    case flvColName:
    case flvColExt:
    case flvColType:
    case flvColPath:
    case flvColFolder:
    case flvColNumbering:
    case flvColPathLength:
    case flvColFolderLevel:
    case flvColAttributeHidden:
    case flvColStatus:
    case flvColCustomStr:
    case flvColCustomInt:
    case flvColCustomDynamicContent:
      return true;
    default: return false;
  }
}

}  // namespace

// Formats a byte count with the list's size settings. A FileSizeType outside the range from
// sizeTypeBestUnit to sizeTypeTB gives an empty text.
std::string TFileListModel::SizeText(int64_t ASize) const {
  if (FileSizeType < sizeTypeBestUnit || FileSizeType > sizeTypeTB) return "";
  return FormatFileSizeAs(FileSizeType, FileSizeDecimalPlaces, FileSizeIncludeUnit, ASize, true);
}

// Uses the list's own DateFormat, unlike the date in GetCellText, which follows the platform's
// format.
std::string TFileListModel::DateText(TDateTime AValue) const { return FormatDateTime(DateFormat, AValue); }

void TFileListModel::Repaint() const {
  if (OnRepaint) OnRepaint();
}

// AShownColumn is a position among the visible columns and takes two steps to resolve: if
// ShownColumns_[0] is 3, the first visible column is described by ColumnInfos_[3]. The entries of
// ShownColumns_ are used unchecked and must be valid indexes of ColumnInfos_.
std::string TFileListModel::CellText(int32_t AItemIndex, int32_t AShownColumn) const {
  if (!IsValidIndex(AItemIndex) || AShownColumn < 0 || AShownColumn >= static_cast<int32_t>(ShownColumns_.size()))
    return "";
  return ColumnText(AItemIndex, ColumnInfos_[ShownColumns_[AShownColumn]]);
}

// AItemIndex must be valid: CellText and GetCellText test it before they call. The text is worked
// out anew at each call, so values that a reader thread delivers later appear at the next repaint.
std::string TFileListModel::ColumnText(int32_t AItemIndex, const TFileListViewColumnInfo& AInfo) const {
  const TFileListViewItem& item = Items_[AItemIndex];
  const TFileListViewExportFormatInfo& f = ExportFormat;
  // The item holds one index for each kind of record. A pointer left null here makes most of the
  // columns below show the blank.
  const auto* folder = RecordAt(FolderInfos, item.FolderInfoIndex);
  const auto* text = RecordAt(TextInfos, item.TextInfoIndex);
  const auto* image = RecordAt(ImageInfos, item.ImageInfoIndex);
  const auto* audio = RecordAt(AudioInfos, item.AudioInfoIndex);
  const auto* video = RecordAt(VideoInfos, item.VideoInfoIndex);
  const auto* document = RecordAt(DocumentInfos, item.DocumentInfoIndex);
  const auto* attributes = RecordAt(AttributeInfos, item.AttributeInfoIndex);
  const auto* sums = RecordAt(CheckSumInfos, item.CheckSumInfoIndex);
  const auto* volume = RecordAt(VolumeInfos, item.VolumeInfoIndex);
  auto number = [](int64_t AValue) { return std::to_string(AValue); };
  const int32_t type = AInfo.ColumnType;
  // This test comes before the switch, so no branch below can show sizes, dates or record values
  // for an item that was not looked at.
  if (item.Unread && !ShownOfUnread(type)) return kBlank;
  switch (type) {
    case flvColName: return item.Name;
    case flvColExt: return item.Extension;
    case flvColType: return GetCategoryName(item.Category, false);
    case flvColSize: return SizeText(item.Size);
    case flvColDate: return DateText(item.Date);
    case flvColPath: return item.Path;
    case flvColFolder: return GetFolderAtLevel(item.Path, f.FolderColumnLevel);
    // The number follows the item's present place in the list, counted from 1, and does not stay
    // with the item when the order changes.
    case flvColNumbering: return number(AItemIndex + 1);
    case flvColFileCountDirect: return folder ? number(folder->FileCountDirect) : kBlank;
    case flvColFolderCountDirect: return folder ? number(folder->FolderCountDirect) : kBlank;
    case flvColFileCountAll: return folder ? number(folder->FileCountAll) : kBlank;
    case flvColFolderCountAll: return folder ? number(folder->FolderCountAll) : kBlank;
    case flvColPathLength: return number(item.PathLength);
    case flvColFolderLevel: return number(item.FolderLevel);
    case flvColFolderDeepness: return folder ? number(folder->FolderDeepness) : kBlank;
    case flvColVolumeName: return volume ? volume->VolumeName : kBlank;
    case flvColDateModified: return DateText(item.Modified);
    case flvColDateAccessed: return DateText(item.Accessed);
    case flvColDateCreated: return DateText(item.Created);
    case flvColTextEncoding:
      // An item without a text record counts as a binary file, so the text columns show a fixed
      // word or "0" here and not the blank.
      if (!text) return "BINARY";
      return f.EncodingWithBOM ? EncodingToISONameWithBOM(text->Encoding, text->BOM) : EncodingToISOName(text->Encoding);
    case flvColTextBOM: return !text ? "0" : text->BOM ? StrRes.StrYes : StrRes.StrNo;
    case flvColTextEncodingWithBOM: return text ? EncodingToISONameWithBOM(text->Encoding, text->BOM) : "BINARY";
    case flvColTextLineBreakType: return text ? LineBreakToISOName(text->LineBreak) : "UNKNOWN";
    case flvColTextLineCount: return text ? number(text->Lines) : "0";
    case flvColTextCharCount: return text ? number(text->Chars) : "0";
    case flvColTextWordCount: return text ? number(text->Words) : "0";
    case flvColImageWidth: return image ? number(image->Width) : kBlank;
    case flvColImageHeight: return image ? number(image->Height) : kBlank;
    case flvColImageAspectRatio:
      return image ? RatioToText(image->Width, image->Height, f.ImageAspectRatioMode, false, ":") : kBlank;
    case flvColImageColorDepth:
      return image ? ColorDepthText(image->ColorDepth, f.ColorDepthFormat, f.ColorDepthWithUnit, StrRes.StrColors)
                   : kBlank;
    // The horizontal resolution goes with the width and the vertical one with the height, which
    // the length formats need to give the picture's real measures.
    case flvColImageResHoriz:
      return image ? ResolutionText(image->ResolutionX, image->ResolutionUnit, image->Width, f.ResolutionXWithUnit,
                                    f.ResolutionXFormat)
                   : kBlank;
    case flvColImageResVert:
      return image ? ResolutionText(image->ResolutionY, image->ResolutionUnit, image->Height, f.ResolutionYWithUnit,
                                    f.ResolutionYFormat)
                   : kBlank;
    case flvColImageImgCount: return image ? number(image->ImageCount) : kBlank;
    case flvColAudioArtist: return audio ? audio->Artist : kBlank;
    case flvColAudioTitle: return audio ? audio->Title : kBlank;
    case flvColAudioAlbum: return audio ? audio->Album : kBlank;
    case flvColAudioTrack: return audio ? TrackToTrackNumber(audio->Track, f.TrackOnlyNumber) : kBlank;
    case flvColAudioDiscNumber: return audio ? audio->DiscNumber : kBlank;
    case flvColAudioDuration:
      return audio ? SecToTimeText(f.AudioDurationWithMs, ":", audio->DurationExact) : kBlank;
    case flvColAudioYear: return audio ? audio->Year : kBlank;
    case flvColAudioGenre: return audio ? audio->Genre : kBlank;
    case flvColAudioComment: return audio ? audio->Comment : kBlank;
    case flvColAudioSampleRate: return audio ? SampleRateToStr(audio->SampleRate, f.SampleRateWithUnit) : kBlank;
    case flvColAudioBitRate: return audio ? BitRateToStr(audio->BitRate, f.BitRateWithUnit) : kBlank;
    case flvColAudioChannels: return audio ? AudioChannelsToStr(audio->Channels) : kBlank;
    case flvColVideoWidth: return video ? number(video->Width) : kBlank;
    case flvColVideoHeight: return video ? number(video->Height) : kBlank;
    case flvColVideoAspectRatio:
      return video ? RatioToText(video->Width, video->Height, f.VideoAspectRatioMode, false, ":") : kBlank;
    case flvColVideoDuration:
      return video ? SecToTimeText(f.VideoDurationWithMs, ":", video->DurationExact) : kBlank;
    case flvColVideoFPS: {
      // A rate of 0 (not read) shows the blank.
      const std::string fps = video ? HashDotHashHash(video->FramesPerSecond) : "";
      // A missing video record and a rate that rounds to 0.00 both arrive here as an empty text.
      return fps.empty() ? kBlank : fps;
    }
    case flvColVideoBitrate: return video ? BitRateToStr(video->Bitrate, f.VideoBitRateWithUnit) : kBlank;
    case flvColDocumentAuthor: return document ? document->Author : kBlank;
    case flvColDocumentTitle: return document ? document->Title : kBlank;
    case flvColDocumentPageCount: return document ? number(document->PageCount) : kBlank;
    case flvColAttributeHidden: return item.Hidden ? StrRes.StrYes : StrRes.StrNo;
    case flvColAttributeReadOnly: return item.ReadOnly ? StrRes.StrYes : StrRes.StrNo;
    case flvColAttributeRating: return attributes ? number(attributes->Rating) : kBlank;
    case flvColAttributeLink: return attributes ? attributes->Link : kBlank;
    // The difference of the column types is used as the index, so these eight constants must stay
    // consecutive and in the order of the Sums array. With the order listed here,
    // flvColCheckSumSHA1 reads Sums[3]. A digest not computed yet shows as it is stored.
    case flvColCheckSumMD5:
    case flvColCheckSumCRC32:
    case flvColCheckSumCRC32B:
    case flvColCheckSumSHA1:
    case flvColCheckSumSHA2_224:
    case flvColCheckSumSHA2_256:
    case flvColCheckSumSHA2_384:
    case flvColCheckSumSHA2_512:
      return sums ? sums->Sums[type - flvColCheckSumMD5] : kBlank;
    // The image record comes first in the combined columns, so an item with both an image and a
    // video record shows the image's measures.
    case flvColCombinedWidth:
      return image ? number(image->Width) : video ? number(video->Width) : kBlank;
    case flvColCombinedHeight:
      return image ? number(image->Height) : video ? number(video->Height) : kBlank;
    case flvColCombinedAspectRatio:
      if (image) return RatioToText(image->Width, image->Height, f.CombinedAspectRatioMode, false, ":");
      if (video) return RatioToText(video->Width, video->Height, f.CombinedAspectRatioMode, false, ":");
      return kBlank;
    // Here the audio record goes before the video record, and both use the duration setting of the
    // combined column.
    case flvColCombinedDuration:
      if (audio) return SecToTimeText(f.CombinedDurationWithMs, ":", audio->DurationExact);
      if (video) return SecToTimeText(f.CombinedDurationWithMs, ":", video->DurationExact);
      return kBlank;
    case flvColStatus: return GetStatusText(item.Status);
    case flvColCustomStr:
      // A number beyond the item's texts shows an empty cell.
      return AInfo.ColumnIndex >= 0 && AInfo.ColumnIndex < static_cast<int32_t>(item.CustomStr.size())
                 ? item.CustomStr[AInfo.ColumnIndex]
                 : "";
    case flvColCustomInt: {
      if (AInfo.ColumnIndex < 0 || AInfo.ColumnIndex >= static_cast<int32_t>(item.CustomInt.size())) return "";
      const int64_t v = item.CustomInt[AInfo.ColumnIndex];
      // Keeps the low 32 bits for the formats that work with 32-bit numbers. 4294967301, which is
      // 2^32 + 5, becomes 5 for them, while the byte, percent and plain formats below use the full
      // value.
      const int32_t v32 = static_cast<int32_t>(static_cast<uint32_t>(v));
      switch (AInfo.FormatType) {
        case flvFormatShowOption:
          // The value is an index into the drop-down texts; one outside the list is shown as a
          // number.
          return v32 >= 0 && v32 < static_cast<int32_t>(AInfo.DropDownItems.size()) ? AInfo.DropDownItems[v32]
                                                                                   : number(v32);
        case flvFormatSecToHMS: return SecToHMS(v32, ":");
        case flvFormatSecToMSorHMS: return SecToMSorHMS(v32, ":");
        case flvFormatBytesToBestUnit:
          return FormatFileSizeAs(FileSizeType, FileSizeDecimalPlaces, FileSizeIncludeUnit, v, true);
        // From the year 2044 on, the top bit of a DOS date is set and v32 is negative; the cast
        // back to unsigned restores the bits that DosDateTimeText takes apart.
        case flvFormatFileDate: return DosDateTimeText(static_cast<uint32_t>(v32));
        // A 7 gives "07" at this width, and "007" and "0007" at the next two.
        case flvFormatLeadingZeros2: return PadLeft(number(v32), '0', 2);
        case flvFormatLeadingZeros3: return PadLeft(number(v32), '0', 3);
        case flvFormatLeadingZeros4: return PadLeft(number(v32), '0', 4);
        case flvFormatPercentFromInt: return number(v) + " %";
        default: return number(v);
      }
    }
    case flvColCustomDynamicContent: {
      // Without a handler nobody can supply the content, and the cell shows a question mark.
      if (!OnFetchDynamicColumnContent) return "?";
      std::string content;
      int32_t id = item.ID;
      // The handler takes the list as a changeable object and the item's ID is written back below,
      // although building a text is otherwise a const operation.
      auto* self = const_cast<TFileListModel*>(this);
      OnFetchDynamicColumnContent(self, AItemIndex, AInfo.ColumnIndex, item.Path, id, content);
      // The handler has the list in hand and may change it, so the index is tested again. The ID
      // is stored through Items_ and not through item, which would dangle if the vector had been
      // reallocated.
      if (IsValidIndex(AItemIndex)) self->Items_[AItemIndex].ID = id;
      return content;
    }
    default:
      // A kind outside the catalogue shows an empty cell of its own.
      return "";
  }
}

// Looks a cell up by column type and index, so the column need not be visible. It differs from
// ColumnText in the size of folders and in the date format, and it answers "?" for the types not
// listed, such as the image and checksum columns.
std::string TFileListModel::GetCellText(int32_t AItemIndex, int32_t AColumnType, int32_t AIndex) const {
  if (!IsValidIndex(AItemIndex)) return "";
  const TFileListViewItem& item = Items_[AItemIndex];
  switch (AColumnType) {
    case flvColSize:
      // A folder shows the blank here, whereas ColumnText formats whatever item.Size holds.
      if (item.IsFolder || item.Unread) return kBlank;
      return SizeText(item.Size);
    case flvColDate: return item.Unread ? kBlank : FormatDateTime(PlatformDateTimeFormat(), item.Date);
    case flvColName:
    case flvColExt:
    case flvColType:
    case flvColPath:
    case flvColFolder:
    case flvColNumbering:
    case flvColPathLength:
    case flvColFolderLevel:
    case flvColVolumeName:
    case flvColAudioArtist:
    case flvColAudioTitle:
    case flvColAudioAlbum:
    case flvColAudioTrack:
    case flvColAudioDiscNumber:
    case flvColAudioYear:
    case flvColAudioGenre:
    case flvColAudioComment:
    case flvColStatus:
    case flvColCustomStr:
    case flvColCustomInt: {
      TFileListViewColumnInfo info;
      // The lookup matters for custom numbers, whose FormatType and DropDownItems come from the
      // column's description. A negative result means that there is no such column, and the
      // defaults of info are used.
      const int32_t e = const_cast<TFileListModel*>(this)->FindColumnInfo(
          static_cast<TFileListViewColumnType>(AColumnType), AIndex, false);
      if (e >= 0) info = ColumnInfos_[e];
      // Type and index are set after the copy, so ColumnText gets the requested column even when
      // none was found. info is a copy, and ColumnInfos_ stays as it is.
      info.ColumnType = static_cast<TFileListViewColumnType>(AColumnType);
      info.ColumnIndex = AIndex;
      return ColumnText(AItemIndex, info);
    }
    default:
      return "?";
  }
}

// Turns the position into a type and index first and then follows the rules of GetCellText, so its
// texts can differ from those of CellText for the same cell.
std::string TFileListModel::GetCellTextAt(int32_t AItemIndex, int32_t APosition) const {
  int32_t type = 0, index = 0;
  if (!GetShownColumnType(APosition, type, index)) return "";
  return GetCellText(AItemIndex, type, index);
}
