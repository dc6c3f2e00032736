/*
 * Replaces the texts of the file list with entries of SprResTexts, looked up by number. A fixed
 * table pairs column kinds with caption numbers; SetLanguage walks it, then fills the extension
 * filter, the string record, the file-type names, the status texts and the custom menu captions in
 * the model. Only then does it rebuild the columns and refresh the popup menu, so both work from
 * the finished texts. The column category is not copied: the constructor hands the model a
 * function that looks it up at each call.
 */
#include "filelist/FileListViewSpr.h"

#include "components/files/KOBFileTypeFuncs.h"
#include "texts/SprResGlobal.h"

namespace {

// The range check makes a negative number, or one at or past the table's size, give an empty text
// instead of reading outside the table. With 900 entries, 899 is the last number that yields a
// text and 900 gives "".
std::string T(int32_t ANumber) {
  return ANumber >= 0 && ANumber < static_cast<int32_t>(SprResTexts.size()) ? SprResTexts[ANumber] : std::string();
}

// Two entries joined by one blank.
std::string T2(int32_t A, int32_t B) { return T(A) + " " + T(B); }

// The caption of each catalogue column: a text number, two joined, or a fixed text.
struct TCaptionRow {
  // The column kind's enumerator kept as a plain integer; SetLanguage casts it back for the model.
  int32_t Type;
  int32_t First;
  int32_t Second;  // 0: none
  // Tested before the numbers, so a row with a fixed text never reads First or Second, which stand
  // at 0 there. Such a caption is the same in each language.
  const char* Fixed;
};

// Kinds may share a text number, as the image, video and combined widths all do with 567, so a
// changed entry shows in each of them. A kind without a row gets no caption from SetLanguage and
// keeps the one it has.
constexpr TCaptionRow kCaptions[] = {
    {flvColName, 204, 0, nullptr},
    {flvColExt, 256, 0, nullptr},
    {flvColType, 205, 0, nullptr},
    {flvColSize, 207, 0, nullptr},
    {flvColDate, 96, 0, nullptr},
    {flvColPath, 210, 0, nullptr},
    {flvColFolder, 214, 0, nullptr},
    {flvColNumbering, 597, 0, nullptr},
    {flvColFileCountDirect, 10, 324, nullptr},
    {flvColFolderCountDirect, 216, 324, nullptr},
    {flvColFileCountAll, 262, 0, nullptr},
    {flvColFolderCountAll, 263, 0, nullptr},
    {flvColPathLength, 264, 0, nullptr},
    {flvColFolderLevel, 265, 0, nullptr},
    {flvColFolderDeepness, 266, 0, nullptr},
    {flvColVolumeName, 269, 0, nullptr},
    {flvColDateModified, 281, 0, nullptr},
    {flvColDateAccessed, 282, 0, nullptr},
    {flvColDateCreated, 280, 0, nullptr},
    {flvColTextEncoding, 257, 0, nullptr},
    {flvColTextEncodingWithBOM, 257, 0, nullptr},
    {flvColTextBOM, 0, 0, "BOM"},
    {flvColTextLineBreakType, 111, 0, nullptr},
    {flvColTextLineCount, 115, 0, nullptr},
    {flvColTextCharCount, 347, 0, nullptr},
    {flvColTextWordCount, 350, 0, nullptr},
    {flvColImageWidth, 567, 0, nullptr},
    {flvColVideoWidth, 567, 0, nullptr},
    {flvColCombinedWidth, 567, 0, nullptr},
    {flvColImageHeight, 568, 0, nullptr},
    {flvColVideoHeight, 568, 0, nullptr},
    {flvColCombinedHeight, 568, 0, nullptr},
    {flvColImageAspectRatio, 569, 0, nullptr},
    {flvColVideoAspectRatio, 569, 0, nullptr},
    {flvColCombinedAspectRatio, 569, 0, nullptr},
    {flvColImageColorDepth, 575, 0, nullptr},
    {flvColImageResHoriz, 577, 0, nullptr},
    {flvColImageResVert, 578, 0, nullptr},
    {flvColImageImgCount, 579, 0, nullptr},
    {flvColAudioArtist, 634, 0, nullptr},
    {flvColAudioTitle, 635, 0, nullptr},
    {flvColDocumentTitle, 635, 0, nullptr},
    {flvColAudioAlbum, 636, 0, nullptr},
    {flvColAudioTrack, 637, 0, nullptr},
    {flvColAudioDiscNumber, 638, 0, nullptr},
    {flvColAudioDuration, 639, 0, nullptr},
    {flvColVideoDuration, 639, 0, nullptr},
    {flvColCombinedDuration, 639, 0, nullptr},
    {flvColAudioYear, 422, 0, nullptr},
    {flvColAudioGenre, 640, 0, nullptr},
    {flvColAudioComment, 641, 0, nullptr},
    {flvColAudioSampleRate, 642, 0, nullptr},
    {flvColAudioBitRate, 643, 0, nullptr},
    {flvColVideoBitrate, 643, 0, nullptr},
    {flvColAudioChannels, 644, 0, nullptr},
    {flvColVideoFPS, 0, 0, "FPS"},
    {flvColDocumentAuthor, 650, 0, nullptr},
    {flvColDocumentPageCount, 561, 0, nullptr},
    {flvColAttributeHidden, 290, 0, nullptr},
    {flvColAttributeReadOnly, 288, 0, nullptr},
    {flvColAttributeRating, 295, 0, nullptr},
    {flvColAttributeLink, 507, 0, nullptr},
    {flvColCheckSumMD5, 0, 0, "MD5"},
    {flvColCheckSumCRC32, 0, 0, "CRC32"},
    {flvColCheckSumCRC32B, 0, 0, "CRC32B"},
    {flvColCheckSumSHA1, 0, 0, "SHA1"},
    {flvColCheckSumSHA2_224, 0, 0, "SHA224"},
    {flvColCheckSumSHA2_256, 0, 0, "SHA256"},
    {flvColCheckSumSHA2_384, 0, 0, "SHA384"},
    {flvColCheckSumSHA2_512, 0, 0, "SHA512"},
    {flvColStatus, 208, 0, nullptr},
};

// "Error - " and the text of ANumber.
std::string ErrorWith(int32_t ANumber) { return T(7) + " - " + T(ANumber); }

}  // namespace

// Tests the kind's raw number, so these ranges have to follow if the column kinds are renumbered.
// The ranges don't overlap, so the order of the tests doesn't matter: 12 and 14 give text 214,
// while 13 between them gives text 249. Numbers that no test names, such as 0 or 67 to 70, end at
// text 203.
std::string LangColumnCategoryText(int32_t AColumnType) {
  const int32_t t = AColumnType;
  if (t == 1 || t == 2 || t == 6 || t == 13) return T(249);
  if (t == 3 || t == 4) return T(253);
  if (t == 5 || (t >= 17 && t <= 19)) return T(252);
  if (t == 7 || (t >= 9 && t <= 12) || t == 14 || t == 15) return T(214);
  if (t == 8) return T(14);
  if (t == 16) return T(268);
  // From here to 54 the category is two entries joined: kind 22 gives text 501, a blank and text
  // 277. Text 277 is the shared second half of all five pairs.
  if (t >= 20 && t <= 26) return T2(501, 277);
  if (t >= 27 && t <= 33) return T2(520, 277);
  if (t >= 34 && t <= 45) return T2(632, 277);
  if (t >= 46 && t <= 51) return T2(647, 277);
  if (t >= 52 && t <= 54) return T2(514, 277);
  if (t >= 55 && t <= 58) return T(284);
  if (t >= 59 && t <= 66) return T(304);
  if (t == 71) return T(208);
  if (t >= 72 && t <= 74) return T(581);
  return T(203);
}

TFileListViewSpr::TFileListViewSpr(QWidget* AParent) : TFileListView(AParent) {
  // The function captures nothing, so it doesn't depend on this view's lifetime. It reads the text
  // table when called, so a category asked for after a language change comes in the new language
  // without setting the function again.
  Model()->ColumnCategoryTextFunc = [](int32_t AColumnType) { return LangColumnCategoryText(AColumnType); };
}

// The order matters: first all texts, then the column rebuild, then the menu captions. Each run
// assigns the texts anew from the table and builds on no earlier result, which is why it can be
// repeated.
void TFileListViewSpr::SetLanguage() {
  // With an empty table every lookup would give "", and the defaults would be overwritten with
  // blanks, so nothing is touched.
  if (SprResTexts.empty()) return;
  TFileListModel& m = *Model();
  // Stays set while the captions and texts change and is cleared just before the columns are
  // rebuilt.
  m.LanguageUpdate = true;
  for (const TCaptionRow& row : kCaptions) {
    // A fixed text wins, then a pair, then a single number. For flvColFileCountDirect, Second is
    // 324, so the caption is text 10, a blank and text 324; flvColSize has Second 0 and gets text
    // 207 alone.
    const std::string caption = row.Fixed != nullptr ? row.Fixed : row.Second > 0 ? T2(row.First, row.Second)
                                                                                  : T(row.First);
    m.SetColumnCaptionByType(static_cast<TFileListViewColumnType>(row.Type), caption);
  }

  // The filter object keeps its own copies. All but the fonts text also stand in StrRes below
  // under the same numbers, so a changed number has to be changed in both places.
  TFileExtensionFilterObj& ext = m.FileExtensionFilter;
  ext.StrAllFiles = T(522);
  ext.StrFonts = T(526);
  ext.StrImages = T(521);
  ext.StrTextFiles = T(502);
  ext.StrDocuments = T(515);
  ext.StrFiles = T(10);

  // The message builders of TFileListView take a record of this type, so messages built from it
  // after this call use the new language. Texts that ShowLeftOut already keeps for later are
  // finished strings and stay in the language they were built in.
  TFileListViewStrRes& s = m.StrRes;
  s.StrOk = T(157);
  s.StrCancel = T(165);
  s.StrYes = T(158);
  s.StrNo = T(159);
  s.StrError = T(7);
  s.StrNote = T(4);
  s.StrDirectoryNotFound = T(146);
  s.StrFileList = T(220);
  s.StrFileLists = T(221);
  s.StrTextFile = T(501);
  s.StrTextFiles = T(502);
  s.StrAllFiles = T(522);
  s.StrPathsNotListed = T(754);
  s.StrNoUsableFileList = T(755);
  s.StrFileListTooLarge = T(756);
  s.StrFileListNotRead = T(757);
  s.StrFolderNotSearched = T(758);
  s.StrEntriesNotAdded = T(763);
  s.StrFileListsNotRead = T(794);
  s.StrFilesNotConverted = T(797);
  s.StrRegularExpression = T(95);
  s.StrRefusedLink = T(759);
  s.StrRefusedLinkInSharedFolder = T(799);
  s.StrSourcesNotConverted = T(760);
  s.StrTargetOfAnotherUser = T(800);
  s.StrTargetOfAnotherUserInSharedFolder = T(801);
  s.StrTargetDisplaced = T(802);
  s.StrSourceDisplaced = T(803);
  s.StrFolderOfOthersInSharedFolder = T(804);
  s.StrAnotherFolderAtName = T(805);
  s.StrFolderNotAtName = T(806);
  s.StrStoppedPartway = T(807);
  s.StrFolderCannotBeTold = T(808);
  s.StrFolderBitsNotKept = T(809);
  s.StrWiderCopies = T(846);
  s.StrWiderCopy = T(847);
  s.StrFolderOwnerNotKept = T(810);
  // The headings for one file and for several are separate entries: 140 and 141 here, 848 and 849
  // for a stop, 853 and 854 for files not opened. A translation can thus word each freely, and
  // both of a pair have to be set.
  s.StrFileNotDeleted = T(140);
  s.StrFilesNotDeleted = T(141);
  s.StrFileKeptByStop = T(848);
  s.StrFilesKeptByStop = T(849);
  s.StrKeptChanged = T(850);
  s.StrKeptNotLookedAt = T(851);
  s.StrKeptCopyNotLookedAtAgain = T(852);
  s.StrFileNotOpened = T(853);
  s.StrFilesNotOpened = T(854);
  s.StrOpenerNotOnPath = T(855);
  s.StrOpenerNotStarted = T(856);
  s.StrNotOpenedUnlooked = T(857);
  s.StrAddFiles = T(453);
  s.StrAddFilesCaption = T(453);
  s.StrSearchFolderCaption.clear();
  s.StrSearchSubfolders = T(274);
  s.StrSearchFolder = T(455);
  s.StrAddFilesFromFolder = T(460);
  s.StrCurrentFile = T(465);
  s.StrCurrentFolder = T(466);
  s.StrSearchedFiles = T(467);
  s.StrSearchedFolders = T(468);
  s.StrFound = T(469);
  s.StrLastFound = T(470);
  s.StrOpen = T(189);
  s.StrOpenContainingFolder = T(275);
  s.StrCopyToClipboard = T(481);
  s.StrProperties = T(276);
  s.StrRemoveAll = T(50);
  s.StrRemoveSelected = T(57);
  s.StrRemoveNotSelected = T(58);
  s.StrRemoveNonexistent = T(55);
  s.StrRemoveWithStatus = T(52);
  s.StrRemoveWithOtherStatus = T(53);
  s.StrImportFileList = T(227);
  s.StrExportFileList = T(228);
  s.StrFilter = T(79);
  s.StrColumns = T(513);
  s.StrColumn = T(512);
  s.StrCategory = T(209);
  s.StrReset = T(105);
  s.StrResetToDefault = T(106);
  s.StrName = T(204);
  s.StrExtension = T(260);
  s.StrFormat = T(256);
  s.StrOptions = T(24);
  s.StrInterpretAsRegEx = T(94);
  s.StrMatchCase = T(91);
  s.StrFilterHint = T(81);
  s.StrIncludeHidden = T(298);
  s.StrFilterOnlySearch = T(299);
  s.StrFilterAlsoSingleFiles = T(300);
  s.StrFilterChanged = T(301);
  s.StrRemoveThoseFiles = T(302);
  s.StrOnlyTextFiles = T(503);
  s.StrUpdateAfterFilterChange = T(83);
  s.StrAlways = T(162);
  s.StrAsk = T(164);
  s.StrNever = T(163);
  s.StrUpdate = T(32);
  s.StrSettings = T(11);
  s.StrApplication = T(64);
  s.StrColors = T(542);
  s.StrAudioFiles = T(631);
  s.StrVideos = T(648);
  s.StrImages = T(521);
  s.StrDocuments = T(515);
  s.StrAttributes = T(286);
  s.StrCheckSums = T(303);
  s.StrDataMedium = T(268);
  s.StrFile = T(9);
  s.StrFiles = T(10);
  s.StrLine = T(114);
  s.StrLines = T(115);
  s.StrCharacter = T(346);
  s.StrCharacters = T(347);
  s.StrWord = T(349);
  s.StrWords = T(350);

  // The loop index is both the type number given to the two functions and the place in the arrays,
  // so the arrays need at least 13 entries, in the order of the type numbers.
  for (int32_t c = 0; c < 13; ++c) {
    s.CategoryNames[c] = GetFileTypeNameLang(c);
    s.CategoryNamesPlural[c] = GetFileTypeNamePluralLang(c);
  }

  // "File not found." without its points.
  m.StatusTexts = {T(201),        T(281),          T(497),          T(474),
                   T(7),          T(7) + " - " + ReplaceAll(T(126), ".", ""),
                   ErrorWith(120), ErrorWith(129), ErrorWith(121), ErrorWith(122),
                   ErrorWith(123)};

  // Only entries with a positive text number follow the language; the others keep the caption the
  // program gave them. This has to come before UpdatePopUpCaptions, so that the new captions are
  // in place by then.
  for (TFileListViewPopUpCustomItemRec& item : m.PopUpCustomItems)
    if (item.TextNumber > 0) item.Caption = T(item.TextNumber);

  m.LanguageUpdate = false;
  // Comes after StatusTexts is replaced, because applying the columns runs FitStatusColumn, which
  // measures the longest status text. Rebuilt earlier, the Status column would be fitted to the
  // previous language.
  m.RebuildColumns(true, false, false);
  UpdatePopUpCaptions();
}
