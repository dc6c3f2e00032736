/*
 * Holds a list of files and folders and presents it to Qt as a table. Paths enter through AddPath
 * or SearchFolder, pass the tests of AddEntry and become items in AppendItem; the view hears of
 * the new rows when FinishAdding runs, which then starts the reader threads. Details such as tags
 * or text statistics lie in separate arrays, and an item keeps only an index into them, with
 * negative values meaning no record. Columns work the same way: ShownColumns_ and ColumnOrder_
 * hold indexes into ColumnInfos_. RowCount_ and ViewColumnCount_ are what Qt was last told, so
 * they may lag behind the real lists until UpdateItemCount or RebuildColumns announces the change.
 */
#include "filelist/FileListModel.h"
#include "filelist/FileListReaderThreads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <string_view>

#include "components/files/KOBFileAndDirFuncs.h"
#include "components/files/KOBFileFinderObjects.h"
#include "components/files/KOBFilePropsFuncs.h"
#include "components/files/KOBFileTypeFuncs.h"
#include "components/files/KOBSysIcons.h"
#include "components/storage/KOBProgressDialogs.h"
#include "foundation/basic/OnScopeExit.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/LargeBuffers.h"
#include "foundation/platform/ProcessGroups.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "foundation/platform/SafeFile.h"
#include "textengine/textfiles/KOBTextFiles.h"

// Row n describes the column type with the value n + 1: BuildCatalogue and ColumnIDToKey index the
// table with type - 1, so a row put in or moved without the matching enum value gives columns the
// wrong caption and key. Captions repeat ("Width" stands here three times); the key in the last
// field is what tells the columns apart.
const TFileListViewCatalogueRow kFileListCatalogue[71] = {
    {flvColName, "Name", 150, taLeftJustify, "name"},
    {flvColExt, "Format", 80, taLeftJustify, "ext"},
    {flvColType, "Type", 90, taLeftJustify, "type"},
    {flvColSize, "Size", 100, taRightJustify, "size"},
    {flvColDate, "Date", 135, taLeftJustify, "date"},
    {flvColPath, "Path", 300, taLeftJustify, "path"},
    {flvColFolder, "Folder", 90, taLeftJustify, "folder"},
    {flvColNumbering, "Number", 90, taRightJustify, "numbering"},
    {flvColFileCountDirect, "File Count Direct", 90, taRightJustify, "filecount_direct"},
    {flvColFolderCountDirect, "Folder Count Direct", 90, taRightJustify, "foldercount_direct"},
    {flvColFileCountAll, "File Count", 90, taRightJustify, "filecount_all"},
    {flvColFolderCountAll, "Folder Count", 90, taRightJustify, "foldercount_all"},
    {flvColPathLength, "Path Length", 90, taRightJustify, "path_length"},
    {flvColFolderLevel, "Folder Level", 90, taRightJustify, "folder_level"},
    {flvColFolderDeepness, "Deepness", 90, taRightJustify, "folder_deepness"},
    {flvColVolumeName, "Volume Name", 110, taLeftJustify, "volume_name"},
    {flvColDateModified, "Modified", 135, taLeftJustify, "date_modified"},
    {flvColDateAccessed, "Accessed", 135, taLeftJustify, "date_accessed"},
    {flvColDateCreated, "Created", 135, taLeftJustify, "date_created"},
    {flvColTextEncoding, "Encoding", 100, taLeftJustify, "text_encoding"},
    {flvColTextBOM, "BOM", 45, taLeftJustify, "text_bom"},
    {flvColTextEncodingWithBOM, "Encoding", 110, taLeftJustify, "text_encodingwithbom"},
    {flvColTextLineBreakType, "Line Break", 95, taLeftJustify, "text_linebreaktype"},
    {flvColTextLineCount, "Lines", 70, taRightJustify, "text_linecount"},
    {flvColTextCharCount, "Characters", 70, taRightJustify, "text_charcount"},
    {flvColTextWordCount, "Words", 70, taRightJustify, "text_wordcount"},
    {flvColImageWidth, "Width", 80, taRightJustify, "image_width"},
    {flvColImageHeight, "Height", 80, taRightJustify, "image_height"},
    {flvColImageAspectRatio, "Aspect Ratio", 110, taRightJustify, "image_aspectratio"},
    {flvColImageColorDepth, "Color Depth", 80, taRightJustify, "image_colordepth"},
    {flvColImageResHoriz, "Horizontal Resolution", 80, taRightJustify, "image_reshoriz"},
    {flvColImageResVert, "Vertical Resolution", 80, taRightJustify, "image_resvert"},
    {flvColImageImgCount, "Image Count", 80, taRightJustify, "image_imgcount"},
    {flvColAudioArtist, "Artist", 100, taLeftJustify, "audio_artist"},
    {flvColAudioTitle, "Title", 120, taLeftJustify, "audio_title"},
    {flvColAudioAlbum, "Album", 120, taLeftJustify, "audio_album"},
    {flvColAudioTrack, "Track", 60, taLeftJustify, "audio_track"},
    {flvColAudioDiscNumber, "Disc Number", 60, taLeftJustify, "audio_discnumber"},
    {flvColAudioDuration, "Duration", 70, taLeftJustify, "audio_duration"},
    {flvColAudioYear, "Year", 60, taLeftJustify, "audio_year"},
    {flvColAudioGenre, "Genre", 90, taLeftJustify, "audio_genre"},
    {flvColAudioComment, "Comment", 120, taLeftJustify, "audio_comment"},
    {flvColAudioSampleRate, "SampleRate", 75, taRightJustify, "audio_samplerate"},
    {flvColAudioBitRate, "BitRate", 75, taRightJustify, "audio_bitrate"},
    {flvColAudioChannels, "Channels", 75, taLeftJustify, "audio_channels"},
    {flvColVideoWidth, "Width", 80, taRightJustify, "video_width"},
    {flvColVideoHeight, "Height", 80, taRightJustify, "video_height"},
    {flvColVideoAspectRatio, "Aspect Ratio", 110, taRightJustify, "video_aspectratio"},
    {flvColVideoDuration, "Duration", 70, taRightJustify, "video_duration"},
    {flvColVideoFPS, "FPS", 60, taRightJustify, "video_fps"},
    {flvColVideoBitrate, "BitRate", 75, taRightJustify, "video_bitrate"},
    {flvColDocumentAuthor, "Author", 120, taLeftJustify, "document_author"},
    {flvColDocumentTitle, "Title", 120, taLeftJustify, "document_title"},
    {flvColDocumentPageCount, "Page Count", 75, taRightJustify, "document_pagecount"},
    {flvColAttributeHidden, "Hidden", 110, taLeftJustify, "attribute_hidden"},
    {flvColAttributeReadOnly, "ReadOnly", 110, taLeftJustify, "attribute_readonly"},
    {flvColAttributeRating, "Rating", 75, taRightJustify, "attribute_rating"},
    {flvColAttributeLink, "Link", 150, taLeftJustify, "attribute_link"},
    {flvColCheckSumMD5, "MD5", 90, taLeftJustify, "checksum_md5"},
    {flvColCheckSumCRC32, "CRC32", 90, taLeftJustify, "checksum_crc32"},
    {flvColCheckSumCRC32B, "CRC32B", 90, taLeftJustify, "checksum_crc32b"},
    {flvColCheckSumSHA1, "SHA1", 90, taLeftJustify, "checksum_sha1"},
    {flvColCheckSumSHA2_224, "SHA224", 90, taLeftJustify, "checksum_sha224"},
    {flvColCheckSumSHA2_256, "SHA256", 90, taLeftJustify, "checksum_sha256"},
    {flvColCheckSumSHA2_384, "SHA384", 90, taLeftJustify, "checksum_sha384"},
    {flvColCheckSumSHA2_512, "SHA512", 90, taLeftJustify, "checksum_sha512"},
    {flvColCombinedWidth, "Width", 80, taRightJustify, "combined_width"},
    {flvColCombinedHeight, "Height", 80, taRightJustify, "combined_height"},
    {flvColCombinedAspectRatio, "Aspect Ratio", 110, taRightJustify, "combined_aspectratio"},
    {flvColCombinedDuration, "Duration", 70, taRightJustify, "combined_duration"},
    {flvColStatus, "Status", 110, taLeftJustify, "status"},
};

// The order in which BuildCatalogue creates the entries of ColumnInfos_, and thus the index a
// built-in column has there. It is free to differ from the order of the catalogue above, but a
// type missing here gets no entry and FindColumnInfo will not find it.
const TFileListViewColumnType kCatalogueOrder[71] = {
    flvColName, flvColSize, flvColDate, flvColExt, flvColType, flvColPath, flvColPathLength,
    flvColDateModified, flvColDateAccessed, flvColDateCreated, flvColVolumeName, flvColFolderLevel,
    flvColFolderDeepness, flvColFileCountAll, flvColFolderCountAll, flvColFileCountDirect,
    flvColFolderCountDirect, flvColFolder, flvColNumbering, flvColStatus, flvColTextEncoding,
    flvColTextEncodingWithBOM, flvColTextBOM, flvColTextLineBreakType, flvColTextLineCount,
    flvColTextCharCount, flvColTextWordCount, flvColAudioArtist, flvColAudioTitle, flvColAudioAlbum,
    flvColAudioTrack, flvColAudioDiscNumber, flvColAudioDuration, flvColAudioYear, flvColAudioGenre,
    flvColAudioComment, flvColAudioSampleRate, flvColAudioBitRate, flvColAudioChannels, flvColVideoWidth,
    flvColVideoHeight, flvColVideoAspectRatio, flvColVideoDuration, flvColVideoFPS, flvColVideoBitrate,
    flvColImageWidth, flvColImageHeight, flvColImageAspectRatio, flvColImageColorDepth, flvColImageResHoriz,
    flvColImageResVert, flvColImageImgCount, flvColDocumentAuthor, flvColDocumentTitle,
    flvColDocumentPageCount, flvColAttributeHidden, flvColAttributeReadOnly, flvColAttributeRating,
    flvColAttributeLink, flvColCombinedWidth, flvColCombinedHeight, flvColCombinedAspectRatio,
    flvColCombinedDuration, flvColCheckSumMD5, flvColCheckSumCRC32, flvColCheckSumCRC32B, flvColCheckSumSHA1,
    flvColCheckSumSHA2_224, flvColCheckSumSHA2_256, flvColCheckSumSHA2_384, flvColCheckSumSHA2_512};

namespace {


// Written in upper case because InList compares exactly and AppendItem passes the extension in
// upper case. An audio file whose extension is missing here is still listed, but gets no audio
// record.
const char* const kAudioExtensions[] = {"MP3", "OGG", "WMA", "WAV", "WAVE", "FLAC", "OPUS", "SPX", "APE", "WV", "BWF"};
const char* const kVideoExtensions[] = {"AVI", "MP4", "MKV",  "WEBM", "FLV", "M4V", "F4V",
                                        "3GP", "3GV", "DIVX", "MOV",  "QT",  "3GPP"};

// The array is taken by reference so that its length N is deduced, and a longer list needs no
// count kept beside it.
template <size_t N>
bool InList(const char* const (&AList)[N], const std::string& AExt) {
  for (const char* e : AList)
    if (AExt == e) return true;
  return false;
}

// Counts code points, not bytes: in UTF-8 a continuation byte has the top bits 10, and those are
// passed over. "ä" is stored as C3 A4; C3 counts, A4 masked with C0 gives 80 and does not, so the
// length is 1.
int32_t Utf8Length(const std::string& AText) {
  int32_t n = 0;
  for (unsigned char c : AText)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Different paths may share a hash, so whoever looks one up in PathIndex_ has to compare the path
// itself as well, as IsDuplicate does.
uint64_t PathHash(std::string_view APath) { return std::hash<std::string_view>{}(APath); }

// The reading kind a catalogue column needs when shown.
uint16_t ReadOutOfColumn(int32_t AType) {
  // The ranges are values of the column enum in the order of kFileListCatalogue, so a type put in
  // between shifts those after it. 13 and 14, path length and folder level, are missing on
  // purpose: AppendItem works them out from the path alone.
  if ((AType >= 9 && AType <= 12) || AType == 15) return flvReadFolder;
  if (AType == 16) return flvReadVolume;
  if (AType >= 20 && AType <= 26) return flvReadText;
  if (AType >= 27 && AType <= 33) return flvReadImage;
  if (AType >= 34 && AType <= 45) return flvReadAudio;
  if (AType >= 46 && AType <= 51) return flvReadVideo;
  if (AType >= 52 && AType <= 54) return flvReadDocument;
  // Only rating and link need the attribute reader. Hidden and read-only, 55 and 56, are set by
  // AppendItem from the name and the mode.
  if (AType >= 57 && AType <= 58) return flvReadAttributes;
  if (AType >= 59 && AType <= 66) return flvReadCheckSums;
  // A combined column shows the value of a picture or of a video, so both readers have to run; the
  // same holds for the duration of audio and video below.
  if (AType >= 67 && AType <= 69) return flvReadImage | flvReadVideo;
  if (AType == 70) return flvReadAudio | flvReadVideo;
  return flvReadNone;
}

// Whether the process may write the entry, from its mode, owner and group.
// The process's identity is read once: it does not change while it runs.
bool UserMayWrite(const TSearchRec& ARec) {
  static const uid_t uid = ::geteuid();
  static const gid_t gid = ::getegid();
  static const std::vector<gid_t> groups = SupplementaryGroups();
  // The superuser is not bound by the mode's write bits, so they are not looked at.
  if (uid == 0) return true;
  // The first class that fits decides alone, as in the kernel's own check. An owner of a file with
  // the mode 0466 may not write it, although group and others may; falling through to the later
  // tests would report it as writable.
  if (ARec.Owner == uid) return (ARec.Mode & S_IWUSR) != 0;
  const bool inGroup =
      ARec.Group == gid || std::find(groups.begin(), groups.end(), ARec.Group) != groups.end();
  if (inGroup) return (ARec.Mode & S_IWGRP) != 0;
  return (ARec.Mode & S_IWOTH) != 0;
}

// Fractions of a second are cut off before the conversion, so the dates in the list are whole
// seconds.
TDateTime ToLocalSeconds(timespec ATime) {
  ATime.tv_nsec = 0;
  return FileTimeToLocalDateTime(ATime);
}

std::string NameOfPath(const std::string& APath) {
  // Trailing slashes would otherwise leave an empty name: "/a/b//" gives "b". The loop stops at
  // one character, so "/" stays whole there and its name comes out empty.
  std::string path = APath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}


}  // namespace

std::string FixFileListDateFormat(std::string AFormat) {
  // Only the first occurrence is replaced, and nothing happens when there is none.
  auto widen = [&AFormat](const char* AFind, const char* AWith) {
    const size_t pos = AFormat.find(AFind);
    if (pos != std::string::npos) AFormat.replace(pos, std::strlen(AFind), AWith);
  };
  // A letter is doubled only if its long form is missing, so a format that is already wide passes
  // through unchanged. "d/m/yy" becomes "dd/mm/yyyy".
  if (AFormat.find("dd") == std::string::npos) widen("d", "dd");
  if (AFormat.find("mm") == std::string::npos) widen("m", "mm");
  // The two-letter year has to come before the one-letter year. Once "yy" has become "yyyy" the
  // next test finds it and does nothing; the other way round, the "y" step would turn "yy" into
  // five letters.
  if (AFormat.find("yyyy") == std::string::npos) widen("yy", "yyyy");
  if (AFormat.find("yyyy") == std::string::npos) widen("y", "yyyy");
  return AFormat;
}

// A Qt date-time pattern in FormatDateTime's letters. Runs of one letter are
// taken whole: month M -> m (names, MMM and longer, become the number);
// minute m -> n; hour H -> h; day names (ddd and longer), the day-half marker
// and the time zone have no letter there and are dropped with the blanks
// and commas that lead to them.
std::string QtDateTimePatternToFormat(const QString& APattern, bool ATime) {
  std::string out;
  const std::string text = APattern.toStdString();
  bool quoted = false;
  for (size_t i = 0; i < text.size();) {
    const char ch = text[i];
    // Quote marks only switch the mode and are not copied. Within quotes the run stays at 1, so
    // letters of literal text are taken over one by one and not read as pattern letters.
    if (ch == '\'') {
      quoted = !quoted;
      ++i;
      continue;
    }
    size_t run = 1;
    while (!quoted && i + run < text.size() && text[i + run] == ch) ++run;
    std::string piece;
    if (quoted) {
      piece = std::string(1, ch);
    } else if (ch == 'M') {
      // The target letters have no month names, so "MMMM" also ends as the two-digit number.
      piece = run == 1 ? "m" : "mm";
    } else if (ch == 'd') {
      piece = run <= 2 ? std::string(run, 'd') : "";
    } else if (ch == 'y') {
      piece = run <= 2 ? "yy" : "yyyy";
    } else if (ATime && ch == 'm') {
      // Only a time pattern has its m turned into n. In the output m stands for the month, and
      // leaving minutes as m would let FixFileListDateFormat take them for it.
      piece = std::string(std::min<size_t>(run, 2), 'n');
    } else if (ch == 'H' || ch == 'h') {
      piece = std::string(std::min<size_t>(run, 2), 'h');
    } else if (ch == 's') {
      piece = std::string(std::min<size_t>(run, 2), 's');
    } else if (ch == 't' || ch == 'A' || ch == 'a' || ch == 'P' || ch == 'p' || ch == 'z') {
      piece = "";
    } else {
      // Separators and letters without a rule above are copied as they are, the whole run at once.
      piece = text.substr(i, run);
    }
    // A dropped part takes the blanks and commas before it along. In "h:mm:ss AP t" the blank
    // before AP goes, then the one before t, which leaves "h:nn:ss". Separators after a dropped
    // part at the very start, as in "dddd, d", are removed by the trimming below the loop.
    if (piece.empty() && !quoted)
      while (!out.empty() && (out.back() == ' ' || out.back() == ',')) out.pop_back();
    out += piece;
    i += run;
  }
  while (!out.empty() && (out.front() == ' ' || out.front() == ',')) out.erase(out.begin());
  while (!out.empty() && (out.back() == ' ' || out.back() == ',')) out.pop_back();
  return out;
}

std::string DefaultFileListDateFormat() {
  const QLocale locale = QLocale::system();
  // The conversion has to come before the widening: with minutes already written as n, the
  // widening finds m only as the month. A short date "M/d/yy" with the time "h:mm:ss AP" turns
  // into "m/d/yy h:nn:ss" and then "mm/dd/yyyy h:nn:ss".
  return FixFileListDateFormat(QtDateTimePatternToFormat(locale.dateFormat(QLocale::ShortFormat), false) + " " +
                               QtDateTimePatternToFormat(locale.timeFormat(QLocale::LongFormat), true));
}

TFileListModel::TFileListModel(QObject* AParent) : QAbstractTableModel(AParent) {
  IconList_ = std::make_unique<TSysIconsImageList>();
  const char* home = std::getenv("HOME");
  // Without HOME in the environment the start folder is empty; a null pointer must not reach the
  // string.
  InitialDirSearch = home != nullptr ? home : "";
  DateFormat = DefaultFileListDateFormat();
  // Has to come before the shown columns are set, because SetShownColumnTypes silently leaves out
  // types that have no entry in ColumnInfos_ yet.
  BuildCatalogue();
  SetShownColumnTypes({flvColName, flvColDate, flvColSize, flvColPath});
  // Thirteen categories, 0 to 12; GetCategoryName checks against the same range. A further
  // category needs both places and the arrays changed.
  for (int32_t c = 0; c < 13; ++c) {
    StrRes.CategoryNames[c] = GetFileTypeName(c, false);
    StrRes.CategoryNamesPlural[c] = GetFileTypeName(c, true);
  }
  ResetToDefaults();
  ExportColumns = {{flvColName, 0}, {flvColSize, 0}, {flvColDate, 0}, {flvColPath, 0}};
  // The position of a text is the status number that GetStatusText looks up, so new texts belong
  // at the end. Number 3 is deliberately a status that shows nothing.
  StatusTexts = {"New",
                 "Changed",
                 "Not Changed",
                 "",
                 "Error",
                 "Error - File not found",
                 "Error - Invalid Filename",
                 "Error - File already exists",
                 std::string("Error") + " - " + "Loading Failed",
                 "Error - Processing Failed",
                 "Error - Saving Failed"};
}

TFileListModel::~TFileListModel() {
  // Before any member goes: the threads read nothing of the list, but their
  // hand-overs address it.
  StopReaderThreads();
  // After a finished search the pointer is normally null already, and deleting null does nothing;
  // this covers a window left from an adding that is still open.
  delete SearchProgress_.data();
}

// Creates the built-in entries anew. Indexes held in ShownColumns_ and ColumnOrder_ refer to
// ColumnInfos_, so a call after columns were chosen requires those lists to be set again.
void TFileListModel::BuildCatalogue() {
  ColumnInfos_.clear();
  for (TFileListViewColumnType type : kCatalogueOrder) {
    const TFileListViewCatalogueRow& row = kFileListCatalogue[type - 1];
    TFileListViewColumnInfo info;
    info.ColumnType = type;
    info.Caption = row.Caption;
    // DefaultWidth keeps the catalogue's value for ResetToDefaults, while Width follows later
    // changes.
    info.DefaultWidth = info.Width = row.Width;
    info.Alignment = row.Alignment;
    ColumnInfos_.push_back(std::move(info));
  }
}

// ---- Qt model

int TFileListModel::rowCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : RowCount_; }

// Answers with the number last announced to Qt, not with the size of ShownColumns_: Qt expects the
// count to change only between the begin and end calls. A valid parent gets 0, since a table's
// cells have no children.
int TFileListModel::columnCount(const QModelIndex& AParent) const {
  return AParent.isValid() ? 0 : ViewColumnCount_;
}

QVariant TFileListModel::data(const QModelIndex& AIndex, int ARole) const {
  if (!AIndex.isValid() || AIndex.row() >= RowCount_) return {};
  // A row is not an item index while a filter is on, so everything below works with the mapped
  // item.
  const int32_t itemIndex = ItemOfRow(AIndex.row());
  if (itemIndex < 0) return {};
  const int col = AIndex.column();
  // ShownColumns_ may already be shorter than the announced column count, for instance while
  // SetShownColumnTypes replaces it, so the column is checked against the list itself.
  if (col < 0 || col >= static_cast<int>(ShownColumns_.size())) return {};
  const TFileListViewItem& item = Items_[itemIndex];
  switch (ARole) {
    case Qt::DisplayRole: {
      const QString text = QString::fromStdString(CellText(itemIndex, col));
      // Paths, sizes ("3.245 KB") and other left-to-right cells keep their reading
      // order inside a right-to-left row.
      if (IsolateLeftToRightTexts && !text.isEmpty() && !text.isRightToLeft())
        return QChar(0x2066) + text + QChar(0x2069);
      return text;
    }
    case Qt::DecorationRole:
      // Only the first shown column carries the icon, whichever column that is. The index is -1
      // for items added while ShowFileIcons was off, and such items stay without an icon when it
      // is switched on.
      if (col == 0 && ShowFileIcons && item.IconIndex >= 0 && item.IconIndex < IconList_->Count())
        return IconList_->Image(item.IconIndex);
      return {};
    case Qt::TextAlignmentRole: {
      // Two steps lead to the properties of a column: its position gives the index in
      // ShownColumns_, and that gives the entry in ColumnInfos_.
      const auto align = ColumnInfos_[ShownColumns_[col]].Alignment;
      const Qt::Alignment h =
          align == taRightJustify ? Qt::AlignRight : align == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
      return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    case Qt::CheckStateRole:
      if (col == 0 && Checkboxes) return item.Checked ? Qt::Checked : Qt::Unchecked;
      return {};
    default:
      return {};
  }
}

QVariant TFileListModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
  if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= static_cast<int>(ShownColumns_.size()))
    return {};
  const TFileListViewColumnInfo& info = ColumnInfos_[ShownColumns_[ASection]];
  if (ARole == Qt::DisplayRole) return QString::fromStdString(info.Caption);
  if (ARole == Qt::TextAlignmentRole) {
    const Qt::Alignment h = info.Alignment == taRightJustify ? Qt::AlignRight
                            : info.Alignment == taCenter     ? Qt::AlignHCenter
                                                             : Qt::AlignLeft;
    return QVariant::fromValue(h | Qt::AlignVCenter);
  }
  return {};
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex& AIndex) const {
  if (!AIndex.isValid()) return Qt::NoItemFlags;
  // The check mark is toggled by the view's own press handling, not by Qt's.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// ---- Accessors

std::string TFileListModel::GetFilePath(int32_t AIndex) const {
  return IsValidIndex(AIndex) ? Items_[AIndex].Path : std::string();
}

std::string TFileListModel::GetBaseDir(int32_t AIndex) const {
  return IsValidIndex(AIndex) ? Items_[AIndex].BaseDir : std::string();
}

std::string TFileListModel::GetSearchedFolder(int32_t AIndex) const {
  return IsValidIndex(AIndex) ? Items_[AIndex].SearchedFolder : std::string();
}

// Stores the number without announcing a change to the view, so a repaint of the row has to come
// from the caller or a later update. The value is not checked here; GetStatusText answers "?" for
// one without a text.
bool TFileListModel::SetFileStatus(int32_t AIndex, int32_t AStatus) {
  if (!IsValidIndex(AIndex)) return false;
  Items_[AIndex].Status = AStatus;
  return true;
}

std::string TFileListModel::GetStatusText(int32_t AStatus) const {
  if (AStatus < 0 || AStatus >= static_cast<int32_t>(StatusTexts.size())) return "?";
  return StatusTexts[AStatus];
}

std::string TFileListModel::GetCategoryName(int32_t ACategory, bool APlural) const {
  if (ACategory < 0 || ACategory > 12) return "";
  return APlural ? StrRes.CategoryNamesPlural[ACategory] : StrRes.CategoryNames[ACategory];
}

bool TFileListModel::RefreshTextInfo(int32_t AIndex) {
  if (!IsValidIndex(AIndex)) return false;
  const int32_t t = Items_[AIndex].TextInfoIndex;
  // A negative index means that the item has no text record, so there is nothing to mark as
  // outdated.
  if (t < 0 || t >= static_cast<int32_t>(TextInfos.size())) return false;
  // Read again by the text reader thread, not here: a large file takes
  // seconds, which the interface thread spends on the window, and a run's
  // Cancel, which ends the reads of the run's thread, must not end this
  // one. The row keeps its values until the new ones arrive.
  TextInfos[t].Read = false;
  StampRefreshed(Items_[AIndex]);
  // With the text reader off the record is only marked as unread, and it stays so until a reader
  // is started. The result true says that the record was marked, not that new values are there.
  if (ReadOut_.Text) QueueTextRestart();
  return true;
}

bool TFileListModel::RefreshFileSize(int32_t AIndex) {
  if (!IsValidIndex(AIndex)) return false;
  TFileListViewItem& item = Items_[AIndex];
  // An unread item is not looked up again: its path leads behind a link that was refused, and a
  // plain default look stands in for the result.
  const TLinkRuleLook look = item.Unread ? TLinkRuleLook{} : LookUnderLinkRule(item.Path);
  item.Size = look.Found() ? static_cast<int64_t>(look.St.st_size) : -1;
  // The digests describe bytes that are gone: only this file is hashed again.
  if (item.CheckSumInfoIndex >= 0 && item.CheckSumInfoIndex < static_cast<int32_t>(CheckSumInfos.size())) {
    // The strings are emptied but the record stays, so the item's index remains valid and other
    // files keep their finished digests.
    for (std::string& sum : CheckSumInfos[item.CheckSumInfoIndex].Sums) sum.clear();
    if (ReadOut_.CheckSums) QueueCheckSumRestart();
  }
  StampRefreshed(item);
  return true;
}

// "/a/b.txt" gives "/a", "/b.txt" gives "/", and a bare "b.txt" gives an empty text. For a folder
// the trailing slashes go first: "/a/b/" would otherwise give "/a/b", the folder itself, instead
// of its parent "/a".
std::string TFileListModel::GetItemFolder(int32_t AIndex) const {
  if (!IsValidIndex(AIndex)) return "";
  std::string path = Items_[AIndex].Path;
  if (Items_[AIndex].IsFolder)
    while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void TFileListModel::ClearItemsAndColumns() {
  // Rows and columns vanish together, so the view is told to start over instead of receiving
  // separate removals. ColumnInfos_ is kept, so columns can be shown again without building the
  // catalogue.
  beginResetModel();
  Items_.clear();
  ShownColumns_.clear();
  ColumnOrder_.clear();
  ViewColumnCount_ = 0;
  RowCount_ = 0;
  PathIndex_.clear();
  endResetModel();
  // The counts already agree at this point; the call is made because UpdateItemCount also clears
  // the information records once no item is left.
  UpdateItemCount();
}

// Remembers which readers are on at this moment. UpdateReadOutFromColumns treats them as always
// wanted, so this has to run after the owner has set its readers and before columns begin to
// switch them.
void TFileListModel::Loaded() { DesignReadOut = ReadOut_; }

// ---- Catalogue keys

std::string TFileListModel::ColumnIDToKey(int32_t AColumnType, int32_t AIndex) {
  // AIndex counts for custom columns only: a custom text column with index 3 becomes "str3".
  // KeyToColumnID reads these keys back, so both have to change together.
  if (AColumnType >= 1 && AColumnType <= 71) return kFileListCatalogue[AColumnType - 1].Key;
  if (AColumnType == flvColCustomStr) return "str" + std::to_string(AIndex);
  if (AColumnType == flvColCustomInt) return "int" + std::to_string(AIndex);
  if (AColumnType == flvColCustomDynamicContent) return "dyn" + std::to_string(AIndex);
  return "unknown";
}

bool TFileListModel::KeyToColumnID(const std::string& AKey, int32_t& AColumnType, int32_t& AIndex) {
  // Built-in keys are compared first and whole; only what is not among them is read as a custom
  // key.
  for (const TFileListViewCatalogueRow& row : kFileListCatalogue) {
    if (AKey == row.Key) {
      AColumnType = row.ColumnType;
      AIndex = 0;
      return true;
    }
  }
  AColumnType = flvColNone;
  AIndex = 0;
  // Three letters of prefix need at least one digit after them.
  if (AKey.size() <= 3) return false;
  const std::string prefix = AKey.substr(0, 3);
  const char* first = AKey.data() + 3;
  const char* last = AKey.data() + AKey.size();
  int32_t number = 0;
  const auto [end, ec] = std::from_chars(first, last, number);
  // The number has to fill the rest of the key and fit into 32 bits: "str12" is taken, "str12x"
  // and "str" with a number too large are refused.
  if (ec != std::errc() || end != last) return false;
  // Set before the prefix is checked, so for an unknown prefix AIndex holds the number although
  // the result is false; AColumnType is then flvColNone.
  AIndex = number;
  if (prefix == "str") AColumnType = flvColCustomStr;
  else if (prefix == "int") AColumnType = flvColCustomInt;
  else if (prefix == "dyn") AColumnType = flvColCustomDynamicContent;
  else return false;
  return true;
}

// ---- Columns

int32_t TFileListModel::FindColumnInfo(TFileListViewColumnType AColumnType, int32_t AIndex, bool ACreate) {
  // Type and index together identify a column, since several custom columns share one type.
  for (size_t i = 0; i < ColumnInfos_.size(); ++i)
    if (ColumnInfos_[i].ColumnType == AColumnType && ColumnInfos_[i].ColumnIndex == AIndex)
      return static_cast<int32_t>(i);
  if (!ACreate) return -1;
  // The new entry is still blank: the caller has to fill in type and index at once, as
  // SetColumnInfo does, or the next search will not find it. Entries are added at the end, so
  // indexes already held stay right, while references into ColumnInfos_ may become invalid.
  ColumnInfos_.emplace_back();
  return static_cast<int32_t>(ColumnInfos_.size()) - 1;
}

// Creates the column or overwrites the existing one with the same type and index. The width and
// visibility given also become the defaults that a later reset returns to. Placing the column in
// the shown or listed order is left to AddColumnEx.
int32_t TFileListModel::SetColumnInfo(TFileListViewColumnType AColumnType, int32_t AIndex,
                                      const std::string& ACaption, int32_t AWidth, int32_t ATag,
                                      TVirtualListViewAlignment AAlignment, TFileListViewEditType AEditType,
                                      TFileListViewFormatType AFormatType, const TStrArray& ADropDownItems,
                                      bool AListed, bool AVisible) {
  const int32_t i = FindColumnInfo(AColumnType, AIndex, true);
  TFileListViewColumnInfo& info = ColumnInfos_[i];
  info.ColumnType = AColumnType;
  info.ColumnIndex = AIndex;
  info.Caption = ACaption;
  info.DefaultWidth = info.Width = AWidth;
  info.ColumnTag = ATag;
  info.Alignment = AAlignment;
  info.EditType = AEditType;
  info.FormatType = AFormatType;
  info.DropDownItems = ADropDownItems;
  info.Listed = AListed;
  info.DefaultVisible = info.Visible = AVisible;
  return i;
}

// If the column is unknown the result is -1, but the outputs are still filled with usable
// defaults, such as a width of 100, so a caller may use them without a test.
int32_t TFileListModel::GetColumnInfo(TFileListViewColumnType AColumnType, int32_t AIndex, std::string& ACaption,
                                      int32_t& AWidth, int32_t& ATag, TVirtualListViewAlignment& AAlignment,
                                      TFileListViewEditType& AEditType,
                                      TFileListViewFormatType& AFormatType) const {
  for (size_t i = 0; i < ColumnInfos_.size(); ++i) {
    const TFileListViewColumnInfo& info = ColumnInfos_[i];
    if (info.ColumnType == AColumnType && info.ColumnIndex == AIndex) {
      ACaption = info.Caption;
      AWidth = info.Width;
      ATag = info.ColumnTag;
      AAlignment = info.Alignment;
      AEditType = info.EditType;
      AFormatType = info.FormatType;
      return static_cast<int32_t>(i);
    }
  }
  ACaption.clear();
  AWidth = 100;
  ATag = 0;
  AAlignment = taLeftJustify;
  AEditType = flvEditNone;
  AFormatType = flvFormatDefault;
  return -1;
}

// Takes caption, tag, alignment and formats from the existing entry, while the width comes from
// the parameter and not from the catalogue. The entry is then written back through AddColumnEx,
// with an empty drop-down list and as a listed column.
int32_t TFileListModel::AddColumn(TFileListViewColumnType AColumnType, bool AVisible, int32_t AWidth) {
  if (AColumnType == flvColNone) return -1;
  std::string caption;
  int32_t width = 0, tag = 0;
  TVirtualListViewAlignment align = taLeftJustify;
  TFileListViewEditType edit = flvEditNone;
  TFileListViewFormatType format = flvFormatDefault;
  if (GetColumnInfo(AColumnType, 0, caption, width, tag, align, edit, format) < 0) {
    caption.clear();
    tag = 0;
  }
  return AddColumnEx(AColumnType, 0, caption, AWidth, tag, align, edit, format, {}, true, AVisible);
}

int32_t TFileListModel::AddColumnEx(TFileListViewColumnType AColumnType, int32_t AIndex,
                                    const std::string& ACaption, int32_t AWidth, int32_t ATag,
                                    TVirtualListViewAlignment AAlignment, TFileListViewEditType AEditType,
                                    TFileListViewFormatType AFormatType, const TStrArray& ADropDownItems,
                                    bool AListed, bool AVisible) {
  if (AColumnType == flvColNone) return -1;
  int32_t number = AIndex;
  if (AColumnType == flvColCustomStr) {
    // A negative index asks for the next free column: with two custom text columns present, -1
    // becomes index 2 and the count grows to 3, which gives each item a third cell before the
    // column can be shown.
    if (number < 0) number = CustomStrColumnCount_;
    SetCustomStrColumnCount(number + 1);
  } else if (AColumnType == flvColCustomInt) {
    if (number < 0) number = CustomIntColumnCount_;
    SetCustomIntColumnCount(number + 1);
  }
  const int32_t e = SetColumnInfo(AColumnType, number, ACaption, AWidth, ATag, AAlignment, AEditType, AFormatType,
                                  ADropDownItems, AListed, AVisible);
  int32_t result = -1;
  if (AVisible) {
    ShownColumns_.push_back(e);
    result = static_cast<int32_t>(ShownColumns_.size()) - 1;
    // ShownColumns_ is extended before the insertion is announced, so the new cell can already be
    // answered when Qt asks for it at the end of the insertion.
    beginInsertColumns({}, ViewColumnCount_, ViewColumnCount_);
    ++ViewColumnCount_;
    endInsertColumns();
    ColumnInfos_[e].DefaultPosition = ColumnInfos_[e].Position = result;
    if (OnColumnsRebuilt) OnColumnsRebuilt(true);
  }
  if (AListed) {
    ColumnOrder_.push_back(e);
    // For a column both shown and listed this replaces the position set above: what counts for the
    // layout is the place among the listed columns, hidden ones included. The returned value is
    // still the place among the shown ones, or -1 if the column is not shown.
    ColumnInfos_[e].DefaultPosition = ColumnInfos_[e].Position = static_cast<int32_t>(ColumnOrder_.size()) - 1;
  }
  return result;
}

// Changes which columns show and in what order, but neither ColumnOrder_ nor the Visible flags;
// SyncVisibleFlags brings the flags in line. Only entries with index 0 are looked for, and types
// without one are skipped.
void TFileListModel::SetShownColumnTypes(const std::vector<TFileListViewColumnType>& ATypes) {
  ShownColumns_.clear();
  for (TFileListViewColumnType t : ATypes) {
    const int32_t e = FindColumnInfo(t, 0, false);
    if (e >= 0) ShownColumns_.push_back(e);
  }
  RebuildColumns(true, true, true);
}

void TFileListModel::SetShownColumnTypesN(int32_t A1, int32_t A2, int32_t A3, int32_t A4, int32_t A5, int32_t A6,
                                          int32_t A7, int32_t A8, int32_t A9) {
  std::vector<TFileListViewColumnType> types;
  // Zero, negative and too large values are dropped, so unused parameters may simply be 0.
  for (int32_t t : {A1, A2, A3, A4, A5, A6, A7, A8, A9})
    if (t > 0 && t < flvColMax) types.push_back(static_cast<TFileListViewColumnType>(t));
  SetShownColumnTypes(types);
}

bool TFileListModel::GetShownColumnType(int32_t APosition, int32_t& AColumnType, int32_t& AIndex) const {
  if (APosition < 0 || APosition >= static_cast<int32_t>(ShownColumns_.size())) {
    AColumnType = 0;
    AIndex = 0;
    return false;
  }
  AColumnType = ColumnInfos_[ShownColumns_[APosition]].ColumnType;
  AIndex = ColumnInfos_[ShownColumns_[APosition]].ColumnIndex;
  return true;
}

// Compares the type alone, so for a custom type one shown column is enough, whatever its index.
bool TFileListModel::IsColumnShown(TFileListViewColumnType AColumnType) const {
  for (int32_t e : ShownColumns_)
    if (ColumnInfos_[e].ColumnType == AColumnType) return true;
  return false;
}

// The common end of column changes. ACaptions asks for new headers, AWidths is handed to
// OnColumnsRebuilt, and AAlignment also stands for a changed set of columns: without it the count
// known to Qt is not adjusted. During a language update nothing is done, so the caller has to
// rebuild afterwards.
void TFileListModel::RebuildColumns(bool ACaptions, bool AWidths, bool AAlignment) {
  if (LanguageUpdate) return;
  const int32_t shown = static_cast<int32_t>(ShownColumns_.size());
  // Qt is only told about the difference in number, at the right end: going from 4 to 6 columns
  // announces 4 and 5 as new, going from 4 to 2 removes 2 and 3. Which column stands where may
  // have changed everywhere, which is why all headers and cells are announced as changed below.
  if (AAlignment && ViewColumnCount_ != shown) {
    if (shown > ViewColumnCount_) {
      beginInsertColumns({}, ViewColumnCount_, shown - 1);
      ViewColumnCount_ = shown;
      endInsertColumns();
    } else {
      beginRemoveColumns({}, shown, ViewColumnCount_ - 1);
      ViewColumnCount_ = shown;
      endRemoveColumns();
    }
  }
  if ((ACaptions || AAlignment) && ViewColumnCount_ > 0) emit headerDataChanged(Qt::Horizontal, 0, ViewColumnCount_ - 1);
  // Called after the counts agree, so the handler can set widths for columns that Qt already
  // knows.
  if (OnColumnsRebuilt) OnColumnsRebuilt(AWidths);
  if (RowCount_ > 0 && ViewColumnCount_ > 0) emit dataChanged(index(0, 0), index(RowCount_ - 1, ViewColumnCount_ - 1));
  // A new set of shown columns may ask for other digests.
  if (AAlignment && ReadOut_.CheckSums) StartCheckSumReaderThread(true);
}

std::vector<int32_t> TFileListModel::ColumnPixelWidths() const {
  // The shorter of the two counts is used because the announced columns and the shown ones may
  // differ until RebuildColumns has run.
  const int32_t count = std::min<int32_t>(ViewColumnCount_, static_cast<int32_t>(ShownColumns_.size()));
  std::vector<int32_t> widths;
  int64_t sum = 0;
  for (int32_t p = 0; p < count; ++p) {
    widths.push_back(ColumnInfos_[ShownColumns_[p]].Width);
    sum += widths.back();
  }
  // A list too narrow to share, or nothing to share out, keeps its widths.
  if (!ColumnAutoSize_) return widths;
  // An empty result tells the caller that there are no widths to set. The test also keeps the
  // divisor below positive: a list width of 25 would divide by zero.
  if (ListWidth_ <= 25 || sum <= 0) return {};
  const double ratio = static_cast<double>(sum) / (ListWidth_ - 25);
  // Scales all columns by the same factor. Widths of 100 and 300 in a list 225 wide share 200, the
  // ratio is 2, and they become 50 and 150. Rounding down keeps the sum from exceeding the space;
  // the stored widths are not touched.
  for (int32_t& w : widths) w = static_cast<int32_t>(std::floor(w / ratio));
  return widths;
}

// Takes over widths the view holds, for example after the user dragged a header. It stops at the
// shorter list, as the view may know a different number of columns.
void TFileListModel::SyncColumnWidths() {
  if (!ViewColumnWidths) return;
  const std::vector<int32_t> widths = ViewColumnWidths();
  for (size_t p = 0; p < widths.size() && p < ShownColumns_.size(); ++p) ColumnInfos_[ShownColumns_[p]].Width = widths[p];
}

void TFileListModel::SyncVisibleFlags() {
  // The flags are cleared first, since ShownColumns_ names only the columns that are visible and
  // not those that ceased to be.
  for (TFileListViewColumnInfo& info : ColumnInfos_) info.Visible = false;
  for (int32_t e : ShownColumns_) ColumnInfos_[e].Visible = true;
}

namespace {
TFileListViewColumnVisInfoArray LayoutBy(const TFileListViewColumnInfos& AInfos, bool ADefault) {
  const int32_t n = static_cast<int32_t>(AInfos.size());
  // Sorts by position without comparing: each listed entry is put in the slot its position names,
  // then the slots are read in order. Entry 0 at position 2 and entry 1 at position 0 give the
  // layout 1, 0; empty slots close up.
  std::vector<int32_t> slot(n, -1);
  for (int32_t i = 0; i < n; ++i) {
    if (!AInfos[i].Listed) continue;
    // Positions outside 0 to n - 1 leave the entry out of the layout, and so does an entry that is
    // not listed.
    const int32_t pos = ADefault ? AInfos[i].DefaultPosition : AInfos[i].Position;
    if (pos >= 0 && pos < n) slot[pos] = i;  // the later entry wins
  }
  TFileListViewColumnVisInfoArray layout;
  for (int32_t i : slot)
    if (i >= 0) layout.push_back({i, ADefault ? AInfos[i].DefaultVisible : AInfos[i].Visible});
  return layout;
}
}  // namespace

TFileListViewColumnVisInfoArray TFileListModel::GetDefaultColumnLayout() const { return LayoutBy(ColumnInfos_, true); }
TFileListViewColumnVisInfoArray TFileListModel::GetCurrentColumnLayout() const { return LayoutBy(ColumnInfos_, false); }

void TFileListModel::ApplyColumnLayout(bool ARebuild, bool AUpdateReadOut,
                                       const TFileListViewColumnVisInfoArray& ALayout) {
  // Both lists are built anew from the layout, hidden columns going into ColumnOrder_ only.
  // Without ARebuild the view is not told, so the caller has to call RebuildColumns itself, as
  // ResetToDefaults does.
  ColumnOrder_.clear();
  ShownColumns_.clear();
  for (size_t p = 0; p < ALayout.size(); ++p) {
    const int32_t e = ALayout[p].Index;
    if (e < 0 || e >= static_cast<int32_t>(ColumnInfos_.size())) continue;
    ColumnOrder_.push_back(e);
    ColumnInfos_[e].Visible = ALayout[p].Visible;
    // Counted from ColumnOrder_ and not from p, because an invalid index in the layout is skipped
    // and must not leave a gap.
    ColumnInfos_[e].Position = static_cast<int32_t>(ColumnOrder_.size()) - 1;
    if (ALayout[p].Visible) ShownColumns_.push_back(e);
  }
  // The list never stands without a column: then the first offered one shows.
  if (ShownColumns_.empty() && !ColumnOrder_.empty()) {
    ShownColumns_.push_back(ColumnOrder_.front());
    ColumnInfos_[ColumnOrder_.front()].Visible = true;
  }
  if (ARebuild) RebuildColumns(true, true, true);
  if (AUpdateReadOut) UpdateReadOutFromColumns();
}

void TFileListModel::SetColumnCaption(TFileListViewColumnType AColumnType, int32_t AIndex,
                                      const std::string& ACaption) {
  const int32_t e = FindColumnInfo(AColumnType, AIndex, false);
  if (e < 0) return;
  ColumnInfos_[e].Caption = ACaption;
  // Only the headers changed; the number of columns and their widths stay.
  RebuildColumns(true, false, false);
}

void TFileListModel::SetCustomStrColumnCount(int32_t ACount) {
  // 0 drops all custom texts, a larger count adds empty cells to the items, and a smaller count
  // other than 0 is ignored, so no content gets lost by asking for fewer. Items added later get
  // their size from the stored count in AppendItem.
  if (ACount == 0) {
    CustomStrColumnCount_ = 0;
    for (auto& item : Items_) item.CustomStr.clear();
  } else if (ACount > CustomStrColumnCount_) {
    CustomStrColumnCount_ = ACount;
    for (auto& item : Items_) item.CustomStr.resize(ACount);
  }
}

// Follows the same rule as the text columns: 0 clears, more extends, fewer is ignored. New cells
// start with 0.
void TFileListModel::SetCustomIntColumnCount(int32_t ACount) {
  if (ACount == 0) {
    CustomIntColumnCount_ = 0;
    for (auto& item : Items_) item.CustomInt.clear();
  } else if (ACount > CustomIntColumnCount_) {
    CustomIntColumnCount_ = ACount;
    for (auto& item : Items_) item.CustomInt.resize(ACount);
  }
}

void TFileListModel::UpdateReadOutFromColumns() {
  uint16_t need = 0;
  // Collects the needs of all shown columns as bits: a shown combined width alone switches on the
  // picture and the video reader.
  for (int32_t e : ShownColumns_) need |= ReadOutOfColumn(ColumnInfos_[e].ColumnType);
  const TFileListViewReadOutFlags& d = DesignReadOut;
  // A reader runs if the owner wanted it when Loaded was called or if a shown column needs it.
  // Otherwise it is switched off, so hiding the last column of a kind ends its reading.
  SetReadOutAttributes(d.Attributes || (need & flvReadAttributes));
  SetReadOutTextInfo(d.Text || (need & flvReadText));
  SetReadOutImageInfo(d.Image || (need & flvReadImage));
  SetReadOutAudioInfo(d.Audio || (need & flvReadAudio));
  SetReadOutVideoInfo(d.Video || (need & flvReadVideo));
  SetReadOutDocumentInfo(d.Document || (need & flvReadDocument));
  SetReadOutFolderInfo(d.FolderInfo || (need & flvReadFolder));
  SetReadOutCheckSums(d.CheckSums || (need & flvReadCheckSums));
  SetReadOutVolumeInfo(d.Volume || (need & flvReadVolume));
}

// Folder information and attributes keep their state. DesignReadOut is not changed either, so the
// next UpdateReadOutFromColumns may switch these readers on again.
void TFileListModel::SetContentReadersOff() {
  SetReadOutTextInfo(false);
  SetReadOutImageInfo(false);
  SetReadOutVolumeInfo(false);
  SetReadOutAudioInfo(false);
  SetReadOutVideoInfo(false);
  SetReadOutDocumentInfo(false);
  SetReadOutCheckSums(false);
}

void TFileListModel::SetReadOutFolderInfo(bool AValue) {
  ReadOut_.FolderInfo = AValue;
  // Folders added while this was off have no counts yet and are caught up here. Switching off
  // keeps the records that exist.
  if (AValue) RegisterMissingFolderInfos();
}

void TFileListModel::RegisterMissingFolderInfos() {
  for (TFileListViewItem& item : Items_) {
    // -2 marks a folder whose contents were not counted. If the counting fails the mark stays, so
    // the folder is tried again next time. The walk runs in the calling thread, and so takes as
    // long as the folders are large.
    if (item.Category != 0 || item.FolderInfoIndex != -2) continue;
    int32_t files = 0, filesTop = 0, folders = 0, foldersTop = 0, depth = 0;
    int64_t size = 0;
    if (GetDirStatistics(item.Path, files, filesTop, folders, foldersTop, size, depth, false)) {
      item.FolderInfoIndex = RegisterFolderInfo(files, filesTop, folders, foldersTop, depth);
      item.Size = size;
    }
  }
}

std::string TFileListModel::GetColumnCategoryText(TFileListViewColumnType AColumnType) const {
  return ColumnCategoryTextFunc ? ColumnCategoryTextFunc(AColumnType) : "NOT IMPLEMENTED";
}

void TFileListModel::SetColumnAutoSize(bool AValue) {
  if (AValue == ColumnAutoSize_) return;
  ColumnAutoSize_ = AValue;
  RebuildColumns(false, true, false);
}

// The width is stored in any case, so that a later switch to automatic widths has it; the columns
// are only recalculated while that mode is on.
void TFileListModel::SetListWidth(int32_t AValue) {
  ListWidth_ = AValue;
  if (ColumnAutoSize_) RebuildColumns(false, true, false);
}

// ---- Registering information records

int32_t TFileListModel::RegisterAudioInfo(const std::string& AFileName) {
  TFileListViewAudioInfo rec;
  rec.FileName = AFileName;
  // "Artist - Title" in the name pre-fills both until the tags are read.
  const std::string name = ExtractNameWithoutExt(AFileName);
  // The first " - " splits the name: "A - B - C" gives the artist "A" and the title "B - C".
  // Without one the whole name is the title.
  const size_t dash = name.find(" - ");
  if (dash != std::string::npos) {
    rec.Artist = TrimSides(name.substr(0, dash), true, true);
    rec.Title = TrimSides(name.substr(dash + 3), true, true);
  } else {
    rec.Title = name;
  }
  AudioInfos.push_back(std::move(rec));
  return static_cast<int32_t>(AudioInfos.size()) - 1;
}

// The five or more record kinds that need nothing but the file name share this body. The result is
// an index and not a pointer, because the array may move its records when it grows.
#define FLV_REGISTER(NAME, ARRAY)                                   \
  int32_t TFileListModel::NAME(const std::string& AFileName) {      \
    ReserveGrowing(ARRAY, ARRAY.size() + 1);                        \
    ARRAY.emplace_back();                                           \
    ARRAY.back().FileName = AFileName;                              \
    return static_cast<int32_t>(ARRAY.size()) - 1;                  \
  }
FLV_REGISTER(RegisterVideoInfo, VideoInfos)
FLV_REGISTER(RegisterImageInfo, ImageInfos)
FLV_REGISTER(RegisterDocumentInfo, DocumentInfos)
FLV_REGISTER(RegisterAttributeInfo, AttributeInfos)
FLV_REGISTER(RegisterTextInfo, TextInfos)
FLV_REGISTER(RegisterVolumeInfo, VolumeInfos)
#undef FLV_REGISTER

int32_t TFileListModel::RegisterFolderInfo(int32_t AFileCountAll, int32_t AFileCountDirect, int32_t AFolderCountAll,
                                           int32_t AFolderCountDirect, int32_t AFolderDeepness) {
  // The braces fill the fields by order: all before direct, files before folders. The callers take
  // the numbers from GetDirStatistics in that same order.
  FolderInfos.push_back({AFileCountAll, AFileCountDirect, AFolderCountAll, AFolderCountDirect, AFolderDeepness});
  return static_cast<int32_t>(FolderInfos.size()) - 1;
}

void TFileListModel::ClearInfoArrays() {
  // Results of threads started before now belong to records that go here;
  // those threads are told to stop, their done steps still run.
  ++ReaderGeneration_;
  for (TReaderSlot& slot : Readers_)
    if (slot.Thread) slot.Thread->Stop();
  // Items refer to these records by index, so the arrays may only be emptied when no item is left.
  // UpdateItemCount and RemovalDone test for that before they call this.
  FolderInfos.clear();
  VolumeInfos.clear();
  TextInfos.clear();
  AudioInfos.clear();
  VideoInfos.clear();
  ImageInfos.clear();
  DocumentInfos.clear();
  AttributeInfos.clear();
  CheckSumInfos.clear();
}

// ---- Adding

bool TFileListModel::IsDuplicate(const std::string& APath) const {
  // The filter can say "maybe" wrongly but never "no" wrongly, so most new paths end here without
  // a search. Paths of removed items remain in it and only cost a look into the index.
  if (!DuplicateFilter_.MayContain(APath)) return false;
  if (PathIndexStale_) RebuildPathIndex();
  const auto range = PathIndex_.equal_range(PathHash(APath));
  // Several items may share a hash, so every candidate is compared by its full path, byte for
  // byte.
  for (auto it = range.first; it != range.second; ++it)
    if (Items_[it->second].Path == APath) return true;
  return false;
}

// The item has to be in Items_ before this is called: when the filter is replaced by a larger one
// it is filled from Items_ alone, and a path not yet there would later pass as new.
void TFileListModel::UpdateDuplicateFilter(const std::string& APath) {
  DuplicateFilter_.Add(APath);
  if (DuplicateFilter_.CountItemsAdded() <= DuplicateFilterLimit_) return;
  const int64_t old = DuplicateFilter_.FilterSize();
  // Growing threefold keeps refills rare: from 64937 the next size asked for is 3 * 64937 + 13 =
  // 194824. The upper bound keeps the size within 32 bits.
  const int64_t size = old >= 5000 ? std::min<int64_t>(3 * old + 13, INT32_MAX - 1) : 64937;
  DuplicateFilter_ = TBloomFilter(static_cast<uint32_t>(size));
  for (const TFileListViewItem& item : Items_) DuplicateFilter_.Add(item.Path);
  // The next enlargement comes once the additions exceed eight tenths of the size, before the
  // filter is so full that it answers "maybe" too often.
  DuplicateFilterLimit_ = static_cast<int32_t>(static_cast<double>(DuplicateFilter_.FilterSize()) * 0.8);
}

// Needed whenever items changed places, because the index stores positions in Items_. Being const,
// it can also run from IsDuplicate when the index was marked stale.
void TFileListModel::RebuildPathIndex() const {
  PathIndexStale_ = false;
  PathIndex_.clear();
  PathIndex_.reserve(Items_.size());
  for (size_t i = 0; i < Items_.size(); ++i) PathIndex_.emplace(PathHash(Items_[i].Path), static_cast<int32_t>(i));
}

void TFileListModel::OpenBatch() {
  // While a batch is open further calls change nothing, so the reports of several additions
  // collect in the same lists. They stay readable after FinishAdding and are emptied when the next
  // batch opens.
  if (BatchOpen_) return;
  SkippedPaths.clear();
  RefusedFolders.clear();
  UnreadFileLists.clear();
  OtherUsersSettingsFiles.clear();
  BatchOpen_ = true;
}

void TFileListModel::AddPath(const std::string& APath, bool AFinishAdding) {
  OpenBatch();
  try {
    // A path the user gives is taken as given: a link is followed, under
    // the link rule as a source's read follows it. Whatever lies behind a
    // link the rule refuses (a file, a folder, a FIFO, nothing), the path
    // is a file of which nothing is known: listed, its conversion fails and
    // names the link.
    TSearchRec rec;
    std::string error;
    TLinkRuleLook look = LookUnderLinkRule(APath);
    // ENOTDIR counts as missing too: part of the path is a file, so nothing can exist below it.
    const bool missing = look.Error == ENOENT || look.Error == ENOTDIR;
    // A file list's line adds at most the file it names.
    const bool listLine = !ImportChain_.empty();
    // Has to be decided before the look is moved into SearchRecOfLook on the next line; afterwards
    // its content can no longer be relied on.
    const bool namesNothing = listLine && NothingCanStandAt(APath, look);
    if (!SearchRecOfLook(std::move(look), rec, error)) {
      // A file list's line that leads nowhere is passed over unsaid, as
      // the list's lines naming folders are.
      if (!namesNothing) SkippedPaths.push_back({APath, error, missing});
    } else if (S_ISDIR(rec.Mode)) {
      // A folder at a list's line (also one there only since the list
      // looked) is neither an item nor searched.
      if (!listLine && AddFolders) AddEntry(APath, rec, true);
      // Comes after the folder's own entry, so the folder stands before its contents. Finishing is
      // left to the end of this method, which keeps the search part of the same batch.
      if (!listLine && AddFilesFromFolders) SearchFolder(APath, SearchSubDirectories, false);
    } else if (S_ISREG(rec.Mode)) {
      if (AddFiles) AddEntry(APath, rec, false);
    } else {
      // FIFOs, sockets and devices are no files to convert: skipped
      // unopened, with what they are (a path named as a file that became
      // one since is not left out unsaid).
      SkippedPaths.push_back({APath, NotARegularFileReason(rec.Mode)});
    }
  } catch (const std::exception& e) {
    // A failure costs only this path: it is noted with its reason, and the caller goes on with the
    // next one.
    SkippedPaths.push_back({APath, FileErrorReason(e)});
  }
  // Callers adding many paths pass false and finish once, which spares the view and the reader
  // threads a restart for each path.
  if (AFinishAdding) FinishAdding();
}

bool TFileListModel::AddEntry(const std::string& APath, const TSearchRec& ARec, bool AIsFolder) {
  // The handler is asked before anything else, so a refused list file is not imported either. The
  // count passed is the index the item would get.
  if (OnCanAdd) {
    bool canAdd = true;
    OnCanAdd(this, APath, GetFileCount(), AIsFolder, canAdd);
    if (!canAdd) return false;
  }
  const std::string ext = AsciiUpper(ExtractExtNoDot(APath));
  // Stands before the tests for duplicates and filters: a file list that is already in the list,
  // or whose own entry is refused, still has its contents imported.
  if (AllowFileListImport && IsFileListName(APath)) ImportFileListChained(APath);
  if (!AllowDublicates && IsDuplicate(APath)) return false;
  // A file behind a link the link rule refuses (named by its path, or a
  // link found in a searched folder) is listed, but unread: its conversion
  // fails and names the link.
  bool unread = !ARec.RefusedLink.Empty();
  TSearchRec atOpen;
  if (ApplyFilterForSingleFiles) {
    if (!FileNameFilter.AllowAllNames && !FileNameFilter.IsNameAllowed(APath)) return false;
    if (!AddHiddenFiles && NameOfPath(APath).starts_with('.')) return false;
    // During a folder search the finder has been given the same text condition, so the file is not
    // opened a second time here.
    if (AddOnlyTextFiles && !SearchRunning_ && !AIsFolder && !unread) {
      // The finder's bounded test, so a file is judged alike given or found.
      std::string error;
      TRefusedLink refusedLink;
      const int binary = TFinderFileSystem::TextTestUnderLinkRule(APath, error, refusedLink);
      // A negative result is an error and is reported, a positive one means not text and drops the
      // file silently; only 0 lets it through.
      if (binary < 0) SkippedPaths.push_back({APath, error});
      if (binary != 0) return false;
      // A refused link met by the test's open (swapped in since the look):
      // what the path is at the open decides, as a path named behind one.
      if (!refusedLink.Empty()) {
        unread = true;
        atOpen.Mode = S_IFREG;
        atOpen.RefusedLink = std::move(refusedLink);
      }
    }
  }
  // Applies also when ApplyFilterForSingleFiles is off; that setting only changes the second
  // argument. Folders are exempt.
  if (!AIsFolder && !FileExtensionFilter.AllowAllExtensions &&
      !FileExtensionFilter.IsExtensionAllowed(ext, !ApplyFilterForSingleFiles))
    return false;
  // Another user's settings file is listed, but a run does not convert it:
  // said with what an adding leaves out. By the owner of the file opened;
  // one behind a refused link is named by its run.
  if (!AIsFolder && !unread && IsSettingsFileName(APath)) {
    TReadOnlyFile file;
    if (file.Open(APath) == TReadOnlyFile::TOpen::Ok && !file.OwnedByUserOrRoot())
      OtherUsersSettingsFiles.push_back(APath);
  }
  // If the text test met a refused link, the record built from that open replaces the earlier one,
  // whose size and dates describe something else.
  AppendItem(APath, atOpen.RefusedLink.Empty() ? ARec : atOpen, AIsFolder, unread);
  return true;
}

bool TFileListModel::IsFileListName(const std::string& APath) const {
  const std::string ext = ExtractExtNoDot(APath);
  // A name without an extension is never taken for a file list, even if the configured extension
  // were empty.
  return !ext.empty() && AsciiSameTextIgnoreCase(ext, FileListExportExt);
}

bool TFileListModel::IsSettingsFileName(const std::string& APath) const {
  return HasSettingsFileExt(APath, SettingsFileExt);
}

void TFileListModel::AppendItem(const std::string& APath, const TSearchRec& ARec, bool AIsFolder, bool AUnread) {
  TFileListViewItem item;
  item.Name = NameOfPath(APath);
  item.Path = APath;
  item.PathLength = Utf8Length(APath);
  // Level, length and name come from the path text alone, so they are also right for items that
  // are never read.
  item.FolderLevel = PathDepth(APath);
  item.Size = ARec.Size;
  item.Date = ToLocalSeconds(ARec.ModifyTime);
  item.Hidden = item.Name.starts_with('.');
  item.ReadOnly = !UserMayWrite(ARec);
  if (ReadOutDates) {
    item.Modified = item.Date;
    item.Accessed = ToLocalSeconds(ARec.AccessTime);
    // Not every file system records a creation time; 0 stands for none.
    item.Created = ARec.HasBirthTime ? ToLocalSeconds(ARec.BirthTime) : 0;
  }
  if (SaveBaseDir) item.BaseDir = CurrentSearchFolder_;
  // Set only while SearchFolder runs, so an item given by its own path has an empty searched
  // folder.
  item.SearchedFolder = CurrentSearchFolder_;
  item.CustomStr.resize(CustomStrColumnCount_);
  item.CustomInt.resize(CustomIntColumnCount_);
  const int32_t index = GetFileCount();
  // The item is not in Items_ yet, so the handler cannot reach it by this index. It fills the
  // cells handed over here, which were sized to the column counts just before.
  if ((CustomStrColumnCount_ > 0 || CustomIntColumnCount_ > 0) && OnFetchCustomColumnContent)
    OnFetchCustomColumnContent(this, index, APath, item.ID, item.CustomStr, item.CustomInt);
  if (AIsFolder) {
    item.IsFolder = true;
    item.IconIndex = ShowFileIcons ? IconList_->GetFolderIconIndex(APath) : -1;
    item.Extension = "DIR";
    item.Category = 0;
    // Marks the folder as not counted. If counting is off or fails, RegisterMissingFolderInfos
    // finds the folder by this mark later.
    item.FolderInfoIndex = -2;
    int32_t files = 0, filesTop = 0, folders = 0, foldersTop = 0, depth = 0;
    int64_t size = 0;
    if (ReadOut_.FolderInfo && GetDirStatistics(APath, files, filesTop, folders, foldersTop, size, depth, false)) {
      item.FolderInfoIndex = RegisterFolderInfo(files, filesTop, folders, foldersTop, depth);
      item.Size = size;
    }
  } else {
    item.Extension = AsciiUpper(ExtractExtNoDot(APath));
    item.IconIndex = ShowFileIcons ? IconList_->GetFileIconIndex(APath) : -1;
    // The category depends on the extension alone, so it is worked out once per extension and then
    // taken from the cache, which saves the lookup for long lists of like files.
    auto cached = CategoryCache_.find(item.Extension);
    if (cached == CategoryCache_.end())
      cached = CategoryCache_.emplace(item.Extension, GetFileTypeFromExtension(item.Extension)).first;
    item.Category = cached->second;
  }
  const std::string& ext = item.Extension;
  if (AUnread) {
    // Nothing reads its bytes or looks behind its link, also when a reader
    // is switched on later: each index is the one that kind's starter
    // passes over, with no record (audio, video, picture and document keep
    // -1). The attribute reader reads shortcuts and ratings from the file
    // itself; the volume's is the file system the path leads to.
    item.Unread = true;
    item.Size = -1;
    item.Date = 0;
    item.TextInfoIndex = item.AttributeInfoIndex = item.CheckSumInfoIndex = item.VolumeInfoIndex = -2;
  } else {
    // Media indexes have three states: -2 while the reader is off, -1 when there is nothing to
    // read for this extension, and 0 or more for a record. With audio reading on, an "MP3" gets a
    // record, while an audio file whose extension is not in the table gets -1.
    if (item.Category == 3)
      item.AudioInfoIndex = !ReadOut_.Audio ? -2 : InList(kAudioExtensions, ext) ? RegisterAudioInfo(APath) : -1;
    if (item.Category == 4)
      item.VideoInfoIndex = !ReadOut_.Video ? -2 : InList(kVideoExtensions, ext) ? RegisterVideoInfo(APath) : -1;
    if (item.Category == 2) item.ImageInfoIndex = !ReadOut_.Image ? -2 : RegisterImageInfo(APath);
    if (item.Category == 5 || item.Category == 7)
      item.DocumentInfoIndex = !ReadOut_.Document ? -2 : RegisterDocumentInfo(APath);
    // Other than with the media kinds, the record is made here when the reader is off, and the
    // index stays -1 when it is on. ReserveItems relies on the same rule, so the two have to
    // change together.
    item.TextInfoIndex = ReadOut_.Text ? -1 : RegisterTextInfo(APath);
    item.AttributeInfoIndex = ReadOut_.Attributes ? -1 : RegisterAttributeInfo(APath);
    item.VolumeInfoIndex = ReadOut_.Volume ? -1 : RegisterVolumeInfo(APath);
    item.CheckSumInfoIndex = -1;
  }
  ReserveGrowing(Items_, Items_.size() + 1);
  // From here on the local item is moved from; the lines below use APath and index only.
  Items_.push_back(std::move(item));
  RecentlyAddedItems.push_back(index);
  PathIndex_.emplace(PathHash(APath), index);
  // Last, because an enlarged filter is refilled from Items_, which now contains this item.
  UpdateDuplicateFilter(APath);
}

// Goes straight to the search and finishes the adding, without the look at the path and the entry
// for the folder itself that AddPath makes.
void TFileListModel::AddFolder(const std::string& APath) { SearchFolder(APath, SearchSubDirectories, true); }

void TFileListModel::SearchFolder(const std::string& APath, bool ASearchSubDirs, bool AFinishAdding) {
  if (!AddFiles && !AddFolders) return;
  OpenBatch();
  if (ShowFileSearchProgressDialog) {
    // During an adding update one window serves several folders. If the user canceled it, it is
    // kept until the update ends, so that the folders still to come are skipped by the test below.
    if (SearchProgress_ == nullptr) {
      SearchProgress_ = new TFileSearchProgressObj(ProgressOwner.data());
    } else if (SearchProgress_->Canceled) {
      return;
    }
    SearchProgress_->StrCaption = AddFolders ? StrRes.StrSearchFolder : StrRes.StrAddFiles;
    SearchProgress_->StrStatus = StrRes.StrFound + ":";
    SearchProgress_->StrCurrentFile = StrRes.StrLastFound + ":";
    SearchProgress_->StrCurrentFolder = StrRes.StrCurrentFolder + ":";
    SearchProgress_->StrSearchedFiles = StrRes.StrSearchedFiles + ":";
    SearchProgress_->StrSearchedFolders = StrRes.StrSearchedFolders + ":";
    SearchProgress_->StrCancel = StrRes.StrCancel;
    SearchProgress_->AutoRefreshGUIOnValueChange = false;
    SearchProgress_->Show();
  }
  SearchRunning_ = true;
  // AppendItem copies this into the items found, so it has to be set before the finder runs.
  CurrentSearchFolder_ = APath;
  {
    // Resets the state however the search ends, by an exception too. If SearchRunning_ stayed set,
    // files given singly later would skip the text test in AddEntry.
    const TOnScopeExit searchEnds([this] {
      CurrentSearchFolder_.clear();
      SearchRunning_ = false;
      if (SearchProgress_ != nullptr && !AddingUpdate_) {
        delete SearchProgress_.data();
        SearchProgress_ = nullptr;
      }
    });
    try {
      TFileFinderObj finder(APath, ASearchSubDirs);
      finder.AddFiles = AddFiles;
      finder.AddFolders = AddFolders;
      finder.AddHiddenFiles = AddHiddenFiles;
      finder.AddOnlyTextFiles = AddOnlyTextFiles;
      // Entries are handled one at a time through the callback below, so the finder need not keep
      // lists of its own.
      finder.CollectPaths = false;
      finder.CollectRecords = false;
      finder.ExtensionFilter.Assign(FileExtensionFilter);
      finder.NameFilter.Assign(FileNameFilter);
      finder.OnFileFoundSearchRec = [this](TFileFinderObj* AFinder, const std::string& APathFound,
                                           const TSearchRec& ARec, int32_t, int32_t, int32_t, int32_t, int32_t,
                                           bool AIsFolder) { SearchFileFound(AFinder, APathFound, ARec, AIsFolder); };
      // The folder callback only feeds the progress window and is left unset without one.
      if (SearchProgress_ != nullptr)
        finder.OnFolder = [this](TFileFinderObj* AFinder, const std::string& AFolder, int32_t, int32_t, int32_t,
                                 int32_t) { SearchProgressUpdate(AFinder, AFolder); };
      finder.Execute();
      if (!finder.RefusedLink.Empty()) RefusedFolders.push_back({APath, finder.RefusedLink});
      SkippedPaths.insert(SkippedPaths.end(), finder.SkippedPaths.begin(), finder.SkippedPaths.end());
    } catch (const std::exception& e) {
      // Items found before the failure stay in the list; only the rest of this folder is missing.
      SkippedPaths.push_back({APath, FileErrorReason(e)});
    }
  }
  // Stands outside the block above, so the search state is reset and a window of its own is closed
  // before the view updates.
  if (AFinishAdding) FinishAdding();
}

void TFileListModel::ReserveItems(size_t ACount) {
  const size_t needed = Items_.size() + ACount;
  // Usually there is room already, and the call ends here at little cost.
  if (needed <= Items_.capacity()) return;
  ReserveGrowing(Items_, needed);
  PathIndex_.reserve(Items_.capacity());
  RecentlyAddedItems.reserve(RecentlyAddedItems.size() + ACount);
  // Only these three kinds get a record for each readable item at once, and only while their
  // reader is off, as in AppendItem; otherwise the space would stay unused.
  if (!ReadOut_.Text) ReserveGrowing(TextInfos, TextInfos.size() + ACount);
  if (!ReadOut_.Attributes) ReserveGrowing(AttributeInfos, AttributeInfos.size() + ACount);
  if (!ReadOut_.Volume) ReserveGrowing(VolumeInfos, VolumeInfos.size() + ACount);
}

void TFileListModel::SearchFileFound(TFileFinderObj* AFinder, const std::string& APath, const TSearchRec& ARec,
                                     bool AIsFolder) {
  // The entries the finder has read and not yet handed over bound the items
  // still to come from them: room for those at once spares the list's arrays
  // their growth step by step (moving every item each time).
  const uint64_t handed = AFinder->FilesSeen + AFinder->FoldersSeen;
  // The test also guards the unsigned subtraction, which would wrap to a huge number. With 1000
  // entries read and 200 handed over, room for 800 is asked for, or for kSearchReserveAhead if
  // that is smaller. It is an upper estimate, since filters may still drop entries.
  if (AFinder->EntriesRead > handed)
    ReserveItems(static_cast<size_t>(std::min<uint64_t>(AFinder->EntriesRead - handed, kSearchReserveAhead)));
  AddEntry(APath, ARec, AIsFolder);
  if (SearchProgress_ != nullptr) {
    SearchProgress_->SetCurrentFile(APath);
    SearchProgress_->SetSearchedFiles(static_cast<int32_t>(AFinder->FilesSeen));
    SearchProgress_->SetSearchedFolders(static_cast<int32_t>(AFinder->FoldersSeen));
    SearchProgress_->RefreshGUI();
    // The pointer is tested again after the refresh, because the window may be gone by then. A
    // missing window counts as a cancel; the finder is asked to stop through its flag.
    if (SearchProgress_ == nullptr || SearchProgress_->Canceled) AFinder->Canceled = true;
  }
}

// Called when the finder enters a folder, so the window and its cancel button also respond where
// no matching file turns up for a long time.
void TFileListModel::SearchProgressUpdate(TFileFinderObj* AFinder, const std::string& AFolder) {
  if (SearchProgress_ == nullptr) return;
  SearchProgress_->SetCurrentFolder(AFolder);
  SearchProgress_->SetSearchedFiles(static_cast<int32_t>(AFinder->FilesSeen));
  SearchProgress_->SetSearchedFolders(static_cast<int32_t>(AFinder->FoldersSeen));
  SearchProgress_->RefreshGUI();
  if (SearchProgress_ == nullptr || SearchProgress_->Canceled) AFinder->Canceled = true;
}

void TFileListModel::AddFilesAndFolders(const TStrArray& AFiles, const TStrArray& AFolders, bool AFinishAdding) {
  if (AFiles.empty() && AFolders.empty()) return;
  // Folders come first whatever order the user chose them in, and each path goes through the full
  // decision of AddPath, so a wrongly sorted entry is still treated as what it is.
  for (const std::string& folder : AFolders) AddPath(folder, false);
  for (const std::string& file : AFiles) AddPath(file, false);
  if (AFinishAdding) FinishAdding();
}

void TFileListModel::AddPaths(const TStrArray& APaths, bool AFinishAdding) {
  if (APaths.empty()) return;
  BeginAddingUpdate();
  {
    // The progress window goes before what the end of the adding shows.
    const TOnScopeExit updateEnds([this] { EndAddingUpdate(); });
    for (const std::string& path : APaths) AddPath(path, false);
  }
  if (AFinishAdding) FinishAdding();
}

// Unlike AddPaths this opens no adding update, so a folder among the paths gets a progress window
// of its own, and canceling it does not skip the paths after it.
void TFileListModel::AddFileList(const TStrArray& AFiles, bool AFinishAdding) {
  if (AFiles.empty()) return;
  for (const std::string& path : AFiles) AddPath(path, false);
  if (AFinishAdding) FinishAdding();
}

void TFileListModel::BeginAddingUpdate() {
  // Opens the batch too, so the reports start empty even if the first path adds nothing.
  OpenBatch();
  AddingUpdate_ = true;
}

void TFileListModel::EndAddingUpdate() {
  // Needs its counterpart before it: while the flag is set, a finished search leaves its window
  // open for the next folder, and only this call removes it.
  AddingUpdate_ = false;
  delete SearchProgress_.data();
  SearchProgress_ = nullptr;
}

// Has to follow additions made with AFinishAdding false: until then the items exist in Items_ but
// have no rows. The rows are announced before the readers start, so their results meet rows the
// view knows. Closing the batch lets the next adding start with empty reports.
void TFileListModel::FinishAdding() {
  UpdateItemCount();
  StartReaderThreads();
  BatchOpen_ = false;
}

void TFileListModel::UpdateItemCount() {
  if (FilterOn_) {
    // The filtered rows may change anywhere, not only at the end.
    beginResetModel();
    RebuildFilteredIndexes();
    RowCount_ = static_cast<int32_t>(FilteredIndexes_.size());
    endResetModel();
    if (Items_.empty()) ClearInfoArrays();
    return;
  }
  const int32_t count = GetFileCount();
  // Only the difference at the end is announced, which is right for appended items. Removals from
  // the middle are announced by RemoveWhere beforehand, so the counts agree when it calls this.
  if (count > RowCount_) {
    beginInsertRows({}, RowCount_, count - 1);
    RowCount_ = count;
    endInsertRows();
  } else if (count < RowCount_) {
    beginRemoveRows({}, count, RowCount_ - 1);
    RowCount_ = count;
    endRemoveRows();
  }
  // Rows that stay may show something else now, so all cells are announced as changed even if the
  // count is the same.
  if (RowCount_ > 0 && ViewColumnCount_ > 0) emit dataChanged(index(0, 0), index(RowCount_ - 1, ViewColumnCount_ - 1));
  if (count == 0) ClearInfoArrays();
}


// ---- Removing

// ATest(i) decides for item i. The shown rows that go are announced as
// removed runs from the bottom up, after the items were compacted once (the
// view asks for no cell between the announcements).
template <typename TTest>
void TFileListModel::RemoveWhere(TTest ATest) {
  const size_t n = Items_.size();
  std::vector<bool> removed(n, false);
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    // Items move only to lower places that were already tested, so ATest and the handler see item
    // i still untouched, under its index from before the removal. The handler may clear the flag
    // to keep the item.
    bool remove = ATest(i);
    if (remove && OnDeleteItem) OnDeleteItem(this, static_cast<int32_t>(i), Items_[i].ID, remove);
    if (remove) {
      removed[i] = true;
      if (CollectFilesRemoved) FilesRemoved.push_back(Items_[i].Path);
      continue;
    }
    // Skipped while nothing has been removed yet, since moving an item onto itself could empty it.
    if (k != i) Items_[k] = std::move(Items_[i]);
    ++k;
  }
  Items_.resize(k);
  // The remaining items have new positions, which the index has to follow before the next
  // duplicate test.
  RebuildPathIndex();
  if (FilterOn_) {
    UpdateItemCount();
  } else {
    // Without a filter a row is its item index. From the bottom up the numbers of the rows above
    // stay valid: of rows 0 to 4 with 1, 2 and 4 removed, first row 4 is announced and then rows 1
    // to 2, leaving 2 rows. Items not yet announced have no row, hence the smaller of the two
    // counts.
    for (int32_t row = std::min<int32_t>(RowCount_, static_cast<int32_t>(n)) - 1; row >= 0;) {
      if (!removed[row]) {
        --row;
        continue;
      }
      int32_t first = row;
      while (first > 0 && removed[first - 1]) --first;
      beginRemoveRows({}, first, row);
      RowCount_ -= row - first + 1;
      endRemoveRows();
      row = first - 1;
    }
    UpdateItemCount();
  }
  RemovalDone();
}

// Does not ask OnDeleteItem, so it can only be used where no item may be kept back;
// RemoveSelectedItems checks this before it takes this shorter way.
void TFileListModel::RemoveAll() {
  if (CollectFilesRemoved)
    for (const TFileListViewItem& item : Items_) FilesRemoved.push_back(item.Path);
  Items_.clear();
  PathIndex_.clear();
  FilteredIndexes_.clear();
  UpdateItemCount();
  RemovalDone();
}

void TFileListModel::RemoveSelectedItems(const std::vector<bool>& ASelected, bool AInvert) {
  // Rows to items: a selected row selects the item it shows.
  std::vector<bool> itemSelected(Items_.size(), false);
  size_t count = 0;
  for (size_t r = 0; r < ASelected.size(); ++r) {
    const int32_t i = ASelected[r] ? ItemOfRow(static_cast<int32_t>(r)) : -1;
    if (i < 0 || itemSelected[i]) continue;
    itemSelected[i] = true;
    ++count;
  }
  // An empty selection removes nothing, even with AInvert, where it would otherwise empty the
  // whole list.
  if (count == 0) return;
  if (!AInvert && count == Items_.size() && !OnDeleteItem) {
    RemoveAll();
    return;
  }
  // With AInvert the selected items stay and the others go, including those that no row shows
  // because of the filter.
  RemoveWhere([&](size_t i) { return itemSelected[i] != AInvert; });
}

void TFileListModel::RemoveNonexistent() {
  RemoveWhere([this](size_t i) {
    const TLinkRuleLook look = LookUnderLinkRule(Items_[i].Path);
    // Behind a refused link nothing is known: such an item stays, whatever
    // lies there, as it was listed.
    if (!look.RefusedLink.Empty()) return false;
    const bool exists = look.Found();
    // The kind has to match as well: a folder item whose path is now a file goes, and so does a
    // file item whose path is now a folder.
    if (Items_[i].IsFolder) return !(exists && S_ISDIR(look.St.st_mode));
    return !(exists && !S_ISDIR(look.St.st_mode));
  });
}

void TFileListModel::RemoveByStatus(int32_t AStatus, bool AEqual) {
  // With AEqual false the comparison turns round, and only the items with that status stay.
  RemoveWhere([&](size_t i) { return (Items_[i].Status == AStatus) == AEqual; });
}

void TFileListModel::RemoveNotAllowed() {
  RemoveWhere([this](size_t i) { return !IsItemAllowed(static_cast<int32_t>(i)); });
}

void TFileListModel::RemovalDone() {
  if (Items_.empty()) {
    // A single path cannot be taken out of the filter, so it is cleared only when the list is
    // empty.
    DuplicateFilter_.Clear();
    ClearInfoArrays();
  }
  if (OnDeletionDone) OnDeletionDone(this);
  // The handler has to read the removed paths during its call; afterwards they are gone.
  FilesRemoved.clear();
}


// ---- Settings

void TFileListModel::ResetToDefaults() {
  SearchSubDirectories = true;
  AddHiddenFiles = false;
  ApplyFilterForSingleFiles = false;
  AddOnlyTextFiles = AddOnlyTextFilesDefault;
  SaveBaseDir = false;
  CurrentSearchFolder_.clear();
  FileExtensionFilter.ResetExtensions();
  FileNameFilter.ResetFilter();
  // The widths are reset in any case, but the view is only bothered if at least one of them
  // differed.
  bool widthChanged = false;
  for (TFileListViewColumnInfo& info : ColumnInfos_) {
    widthChanged = widthChanged || info.Width != info.DefaultWidth;
    info.Width = info.DefaultWidth;
  }
  if (AllowColumnCustomization) {
    // Applied without a rebuild: first the readers are matched to the default columns, then the
    // view is updated once below. The constructor runs through here too, so the catalogue has to
    // exist before.
    ApplyColumnLayout(false, true, GetDefaultColumnLayout());
    RebuildColumns(true, true, true);
  } else if (widthChanged) {
    RebuildColumns(false, true, false);
  }
}
