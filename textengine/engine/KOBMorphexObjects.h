// KOBMorphexObjects: the conversion engine. One TMorphexObj converts one text
// file at a time: LoadFile reads a source with its encoding, byte order mark
// and line break detected, SaveFile converts the line breaks and writes the
// text to a target in the chosen encoding and mark, and returns the file's
// status. The same object is reused for every file of a run; its options may
// change between files.
//
// All text inside the engine is UTF-8. Nothing raised below the engine leaves
// it: loading failures make LoadFile return false, saving failures give a
// status.
//
// Stops: while the thread has stop checks (TReadStopCheck, TRegExprStopCheck,
// TWorkStopCheck), a long load, conversion or write asks them every few
// megabytes (never before the first) and ends within milliseconds of a stop:
// LoadFile fails (LastLoadError ECANCELED), SaveFile writes nothing
// (LastSaveStopped), and a later SaveFile converts again from the loaded
// text.
//
// Not thread-safe: one engine belongs to one thread (the user interface).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBTypes.h"
#include "foundation/platform/SafeFile.h"
#include "textengine/actionlists/KOBActionListObjetcs.h"
#include "textengine/csv/KOBDocCSV.h"
#include "textengine/dom/KOBDocDOM.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "textengine/transliteration/KOBTransliterations.h"

// The engine keeps the memory of its texts from one file to the next, so that
// a run over many files touches no new memory for each; a buffer larger than
// this is given back before the next file is loaded, so that one huge file
// does not leave its memory held for the rest of the run.
inline constexpr size_t kMaxRetainedTextBuffer = size_t{32} << 20;

// The per-file status that the file list stores and shows; 4 and above are
// failures (IsErrorResultCode).
using TFileProcessStatus = int32_t;

inline constexpr TFileProcessStatus fpsNew = 0;              // not processed yet
inline constexpr TFileProcessStatus fpsModified = 1;         // written, differs from the source
inline constexpr TFileProcessStatus fpsNotModified = 2;      // same bytes as the source
inline constexpr TFileProcessStatus fpsProcessed = 3;        // written as a picture
inline constexpr TFileProcessStatus fpsError = 4;
inline constexpr TFileProcessStatus fpsFileNotFound = 5;     // source missing
inline constexpr TFileProcessStatus fpsInvalidFileName = 6;  // no target name could be built
inline constexpr TFileProcessStatus fpsFileExists = 7;       // overwriting declined
inline constexpr TFileProcessStatus fpsLoadingFailed = 8;
inline constexpr TFileProcessStatus fpsProcessingFailed = 9;  // content cannot be converted
inline constexpr TFileProcessStatus fpsSavingFailed = 10;

// The stop recorded when the text read as a table would exceed the table's
// limits (kMaxCSVFields, kMaxCSVFieldsPerByte): the file fails with
// fpsProcessingFailed and nothing is written.
inline constexpr int32_t kMorphexErrTableTooLarge = 3001;
// The stop recorded when the transliteration rules file exists but cannot
// be read (or is too large to load): the file fails with
// fpsProcessingFailed and nothing is written.
inline constexpr int32_t kMorphexErrRulesFileUnreadable = 3002;

// The representation in which the engine holds its text. Only the one of the
// current mode is up to date.
enum TMorphexTextMode : uint8_t {
  tmPlainText = 1,  // CurrentText
  tmLines = 2,      // Lines
  tmCSV = 3,        // a table
  tmXML = 4,        // a mark-up tree
};

// A colour as one 32-bit RGB value (picture export).
using TGraphicsColor = int32_t;

// A number-list option ("1,3;5-9"): it keeps the text exactly as set and
// holds the list parsed from it (ParseNumberList with the option's sorting,
// duplicates and offset). Setting a text re-parses only when the text
// differs from the stored one.
class TMorphexNumberList {
 public:
  TMorphexNumberList(bool ASort, bool AUnique, int32_t AOffset) : FSort(ASort), FUnique(AUnique), FOffset(AOffset) {}
  const std::string& Text() const { return FText; }
  const TIntArray& List() const { return FList; }
  void Set(const std::string& AText);

 private:
  std::string FText;
  TIntArray FList;
  bool FSort, FUnique;
  int32_t FOffset;
};

// The indexes of a list of column or line numbers written from 1: sorted,
// without duplicates, counted from 0 (a written 0 becomes -1).
TIntArray ParseIndexList(const std::string& AText);

// The CSV field separator a new engine starts with: ";" where the decimal
// separator is ",", "," otherwise.
std::string DefaultCSVFieldSeparator();

// Exchanges the lines at AList1[i] and AList2[i] pairwise (indexes from 0;
// an index outside the lines is skipped); the surplus entries of the longer
// list name lines that are moved, in list order, directly after the line the
// shorter list's last entry names. No line is lost or doubled.
void SwapLines(TStrArray& ALines, const TIntArray& AList1, const TIntArray& AList2);

// A line of the engine held as a piece of its line buffer.
struct TMorphexLinePiece {
  size_t Offset;
  size_t Length;
};

// The engine's action list: the definition table holds the engine's 26
// kinds (1 REPLACE ... 26 DELETE_IN_XML_TAGNAMES); TMorphexObj::RunActionList
// performs them.
class TMorphexActionList : public TBaseActionList {
 public:
  TMorphexActionList();
  ~TMorphexActionList() override;
  TMorphexActionList(const TMorphexActionList&) = default;
  TMorphexActionList& operator=(const TMorphexActionList&) = default;
};

// Picture export. The engine draws no pictures itself (it stays free of any
// graphics library): the page renderer registers its writer at program start
// with SetTextPictureExporter. The writer draws ALines with ASettings and
// writes AFileName in the format its extension names (PNG, JPG/JPEG, BMP) by
// safe saving; it returns fpsProcessed when the whole file was written,
// fpsProcessingFailed when the picture would exceed its size limits (nothing
// written) and fpsSavingFailed for any other failure (an existing file stays
// untouched). It must not throw. Without a writer, a picture target fails
// with fpsSavingFailed.
// A picture larger than this on a side, or with more pixels in all, is
// refused before anything is drawn (fpsProcessingFailed).
inline constexpr int32_t kMaxPictureSide = 32767;
inline constexpr int64_t kMaxPicturePixels = 200'000'000;

struct TTextPictureSettings {
  std::string FontName;
  int32_t FontSize = 15;
  TFontStyleType FontStyle = fstRegular;
  TGraphicsColor FontColor = 0;
  TGraphicsColor BackgroundColor = 16777215;
  int32_t LineSpacing = 0;
  int32_t MarginTop = 15, MarginLeft = 15, MarginBottom = 15, MarginRight = 15;
  // The source of a picture file (TSafeWriteTarget::Source), so that a
  // picture of a text lets no one read it who could not read the text;
  // unknown: a new file gets 0666.
  TCopySource Source;
};
using TTextPictureExporter = TFileProcessStatus (*)(const TStrArray& ALines, const std::string& AFileName,
                                                    const TTextPictureSettings& ASettings);
// Set once at start, before any engine saves; nullptr removes the writer.
void SetTextPictureExporter(TTextPictureExporter AExporter);
TTextPictureExporter GetTextPictureExporter();

class TMorphexObj {
 public:
  TMorphexObj() = default;
  ~TMorphexObj() = default;
  TMorphexObj(const TMorphexObj&) = delete;
  TMorphexObj& operator=(const TMorphexObj&) = delete;

  // --- State ---------------------------------------------------------------
  std::string LoadedText;   // the text as loaded; transformations never change it
  std::string CurrentText;  // the text being transformed (valid in tmPlainText)
  TStrArray Lines;          // the text split into lines (valid in tmLines)
  TDocCSV DocCSV;           // the table (valid in tmCSV)
  TDocDOM DocDOM;           // the mark-up tree (valid in tmXML)
  TMorphexTextMode TextMode = tmPlainText;

  std::string FileName;  // the file LoadFile read last
  // The folder that was searched when the source was found ("" when the user
  // named it). Converted in place, a source that is a symbolic link is
  // written through only under the link rule of TSafeWriteTarget, which for
  // a found source asks that it lead inside this folder. Set before LoadFile.
  std::string SourceSearchedFolder;
  // The folders its targets go into, as the user named them and as they
  // were prepared (TSafeWriteTarget::Folder; empty: as the writer finds
  // them). Set before SaveFile.
  TSafeWriteFolder TargetFolder;
  // Whether the source is read only where it belongs to the user running the
  // program or to root, by the owner of the file as its load opened it (a
  // file list or settings file: a converted copy would be the user's own,
  // and a later run would trust it). Another user's is then not read:
  // LoadFile is false, nothing of it is joined, and LastLoadOtherOwner says
  // why. Set before LoadFile.
  bool SourceOwnedByUserOrRootOnly = false;
  // Whether LoadFile (outside join mode) keeps a descriptor of the file it
  // read once it is loaded, where its file system's numbers do not last
  // (NumbersLast: FUSE), until TakeLoadedSource, the next load or
  // ClearLoaded: a run that deletes its sources holds each until its
  // delete, so that the delete meets the very file read by the number it
  // was read under (there a file no descriptor holds may show another
  // number later, and a number no file holds may go to another; elsewhere
  // a number lasts as long as its file, and the delete's look at the
  // file's version tells it). Set before LoadFile.
  bool KeepLoadedSource = false;
  // Whether each file SaveFile writes is held once it landed, for the
  // caller's looks at it (TSafeWriteTarget::HoldWritten): a run that
  // deletes its sources or opens its targets. Set before SaveFile.
  bool HoldWrittenTargets = false;
  // Asked by LoadFile (outside join mode) once the source is open, with its
  // size as that open found it, before anything of it is read: the load
  // reads no more than that (see LoadTextFromFile), so a run that bounds
  // what its files hold at once counts each by it here. False gives the
  // load up (LoadFile false, LastLoadError ECANCELED, no file held). May be
  // empty.
  std::function<bool(uint64_t AOpenedBytes)> OnSourceOpened;
  // Asked by a load (LoadFile, in join mode too, and SaveFile where it reads
  // the source again) of a source whose open found no bytes, which is read
  // to its end (the system's files in /proc say they are empty whatever
  // they hold), before each chunk it reads, with the bytes it will have
  // read by then (TLoadGrowthCheck): a run that bounds what its files hold
  // at once counts such a file by what it reads. False gives the load up
  // (LoadFile false, LastLoadError EFBIG, LastLoadGrew, no file held; a
  // SaveFile then gives fpsSavingFailed, nothing written). May be empty:
  // such a file is then read up to kMaxTextFileLoadSize.
  std::function<bool(uint64_t AReadBytes)> OnSourceGrowing;
  TCodePageID DetectedCodePage = cpNotDetected;
  TLineBreakID DetectedLineBreak = lbNone;  // of LoadedText
  bool DetectedBOM = false;

  // --- Options (set by the caller before a run) ------------------------------
  // Encoding in which sources are read; 2 = the detected one.
  uint32_t CodePageRead = cpAutoDetect;
  // Encoding in which targets are written; 3 = the source's.
  uint32_t CodePageWrite = cpKeep;
  // 0 and 1 write a mark, 2 writes none, 3 (and any larger value) keeps the
  // source's choice.
  uint32_t CodePageWriteBOM = bomKeep;
  // Line break at which the text is split; 2 = the detected one.
  uint32_t LineBreakRead = lbAutoDetect;
  // Line break written; 3 = the text's own.
  uint32_t LineBreakWrite = lbKeep;
  // Write nothing when the target's bytes would equal the source's.
  bool SaveOnlyIfChanged = false;

  // --- Transformation options ----------------------------------------------
  // Every option can also be set and read by name (SetOptionByName). With the
  // start values no transformation runs. The number lists keep their text and
  // their parsed indexes (TMorphexNumberList).
  // File, format and engine level (joining, splitting and picture export
  // are stored until they arrive).
  int32_t FileNumber = 1;
  int32_t FileCount = 1;
  int32_t FileCountOffset = 0;
  int32_t FileCountIncrement = 1;
  std::string CSVSeparatorFieldsRead = DefaultCSVFieldSeparator();
  std::string CSVSeparatorFieldsWrite = DefaultCSVFieldSeparator();
  std::string CSVSeparatorLinesRead = "\r\n";
  std::string CSVSeparatorLinesWrite = "\r\n";
  std::string CSVQuoteCharRead = "\"";
  std::string CSVQuoteCharWrite = "\"";
  bool CSVQuoteOnlyIfNecessary = true;
  bool CSVShortenedDataSetRead = false;
  bool CSVShortenedDataSetWrite = false;
  bool CSVWriteWithReadSettings = true;
  bool AllowImageExport = false;
  std::string ImageExportFontName = "Consolas";
  int32_t ImageExportFontSize = 15;
  TFontStyleType ImageExportFontStyle = fstRegular;
  TGraphicsColor ImageExportFontColor = 0;
  TGraphicsColor ImageExportBackgroundColor = 16777215;
  int32_t ImageExportLineSpacing = 0;
  int32_t ImageExportMarginTop = 15;
  int32_t ImageExportMarginLeft = 15;
  int32_t ImageExportMarginBottom = 15;
  int32_t ImageExportMarginRight = 15;
  int32_t NumFVal = 1;
  int32_t NumFIncrement = 1;
  int32_t NumFStart = 1;
  int32_t NumFAVal = 1;
  int32_t NumFAIncrement = 1;
  int32_t NumFAStart = 1;
  bool FileJoinActionsBefore = true;
  bool FileJoinActionsAfter = false;
  bool FileJoinTrimBegin = true;
  bool FileJoinTrimEnd = true;
  bool FileJoinBetweenLinebreak = true;
  bool FileJoinBetweenText = false;
  std::string FileJoinBetweenTextVal;
  std::string FileSplitText;
  bool FileSplitRegex = false;
  int32_t FileSplitMode = 1;
  bool FileSplitKeepTextBegin = false;
  bool FileSplitKeepTextEnd = false;
  bool FileSplitTrimBegin = true;
  bool FileSplitTrimEnd = true;
  int32_t FileSplitMinChars = 1;
  bool FileSplitActionsBefore = false;
  bool FileSplitActionsAfter = true;
  bool PlaceholdersActive = false;
  bool PlaceholdersReplaceBeforeProcessing = false;
  bool PlaceholdersReplaceAfterProcessing = false;

  // Master switches of the families.
  bool ActionTextReplace = false;
  bool ActionTextDelete = false;
  bool ActionTextWriting = false;
  bool ActionTextRewrite = false;
  bool ActionTextTrim = false;
  bool ActionTextPrepend = false;
  bool ActionTextAppend = false;
  bool ActionTextInsert = false;
  bool ActionTextDynamicInsertions = false;
  bool ActionTextCounter = false;
  bool ActionTextTransliteration = false;
  bool ActionLinesReplaceLines = false;
  bool ActionLinesReplaceInLines = false;
  bool ActionLinesDeleteLines = false;
  bool ActionLinesDeleteInLines = false;
  bool ActionLinesSwap = false;
  bool ActionLinesSort = false;
  bool ActionLinesTrim = false;
  bool ActionLinesPrepend = false;
  bool ActionLinesAppend = false;
  bool ActionLinesInsert = false;
  bool ActionLinesLineBreaks = false;
  bool ActionLinesLineNumbers = false;
  bool ActionCSVReplaceFields = false;
  bool ActionCSVReplaceInFields = false;
  bool ActionCSVDeleteColumns = false;
  bool ActionCSVDeleteText = false;
  bool ActionCSVTrim = false;
  bool ActionCSVPrepend = false;
  bool ActionCSVAppend = false;
  bool ActionCSVInsert = false;
  bool ActionCSVWriting = false;
  bool ActionCSVCalculations = false;
  bool ActionCSVChangeColumnOrder = false;
  bool ActionXMLReplaceInInnerTexts = false;
  bool ActionXMLReplaceInTagNames = false;
  bool ActionXMLReplaceInAttributeNames = false;
  bool ActionXMLReplaceInAttributeValues = false;
  bool ActionXMLDeleteText = false;
  bool ActionXMLDeleteElements = false;
  bool ActionXMLDeleteAttributes = false;
  bool ActionXMLTrim = false;
  bool ActionXMLPrepend = false;
  bool ActionXMLAppend = false;
  bool ActionXMLInsert = false;
  bool ActionXMLWriting = false;
  bool ActionFilesJoin = false;
  bool ActionFileSplit = false;

  // Plain-text families.
  std::string TextReplaceSearchFor;
  std::string TextReplaceReplaceWith;
  bool TextReplaceCaseSensitive = true;
  bool TextReplaceRegEx = false;
  bool TextReplaceLineWiseSearch = false;
  bool TextReplaceLineWiseReplace = false;
  std::string TextDeleteText;
  bool TextDeleteCaseSensitive = true;
  bool TextDeleteRegEx = false;
  bool TextDeleteLineWise = false;
  bool TextTrimLeft = false;
  bool TextTrimRight = false;
  std::string TextPrependText;
  std::string TextAppendText;
  std::string TextInsertText;
  int32_t TextInsertPosition = 0;
  std::string TextCounterSearchFor = "%c%";
  int32_t TextCounterStartVal = 1;
  int32_t TextCounterIncrement = 1;
  int32_t TextCounterIncrementSkip = 1;
  TWritingType TextWritingType = wtKeep;
  bool TextWritingFirstLetterOfEachLineUppercase = false;
  bool TextRewriteSeparateCamelCase = false;
  bool TextRewriteDiacriticsToAlternative = false;
  bool TextRewriteDiacriticsToLetters = false;
  bool TextRewriteUrlEncode = false;
  bool TextRewriteUrlDecode = false;
  bool TextRewriteNamedCharsEncode = false;
  bool TextRewriteNamedCharsDecode = false;
  bool TextRewriteXMLSyntaxCharsEncode = false;
  bool TextRewriteXMLSyntaxCharsDecode = false;
  bool TextRewriteHTMLLinkWebsites = false;
  bool TextRewriteHTMLLinkEMailAdresses = false;
  bool TextRewriteRemoveTags = false;
  bool TextRewriteRemoveDoubleSpaces = false;
  bool TextRewriteRemoveDoubleTabs = false;
  bool TextRewriteRemoveDoubleLineBreaks = false;
  int32_t TextTransliteration = -1;
  std::string TextTransliterationCustomRulesFile;
  bool TextTransliterationReverse = false;
  bool TextTransliterationGenerateMissingLowercaseLetters = false;
  bool TextTransliterationGenerateMissingUppercaseLetters = false;
  bool TextTransliterationReplaceDiacritics = false;
  bool TextTransliterationRemoveDiacritics = false;

  // Line families.
  bool LinesReplaceLinesLineNumbersOn = false;
  TMorphexNumberList LinesReplaceLinesLineNumbers{true, true, -1};
  bool LinesReplaceLinesLineNumbersAll = false;
  std::string LinesReplaceLinesLineNumbersReplaceWith;
  bool LinesReplaceLinesContainingTextOn = false;
  std::string LinesReplaceLinesContainingTextSearchText;
  bool LinesReplaceLinesContainingTextCaseSensitive = true;
  bool LinesReplaceLinesContainingTextRegEx = false;
  bool LinesReplaceLinesContainingTextMatchWholeLine = false;
  std::string LinesReplaceLinesContainingTextReplaceWith;
  std::string LinesReplaceInLinesSearchFor;
  std::string LinesReplaceInLinesReplaceWith;
  bool LinesReplaceInLinesCaseSensitive = true;
  bool LinesReplaceInLinesRegEx = false;
  bool LinesReplaceInLinesLinesOn = false;
  TMorphexNumberList LinesReplaceInLinesLinesLineNumbers{true, true, -1};
  bool LinesReplaceInLinesLinesAll = false;
  bool LinesReplaceInLinesContainingTextOn = false;
  std::string LinesReplaceInLinesContainingTextSearchText;
  bool LinesReplaceInLinesContainingTextCaseSensitive = true;
  bool LinesReplaceInLinesContainingTextRegEx = false;
  bool LinesReplaceInLinesContainingTextMatchWholeLine = false;
  bool LinesDeleteLinesLineNumbersOn = false;
  TMorphexNumberList LinesDeleteLinesLineNumbersBegin{true, true, 0};
  TMorphexNumberList LinesDeleteLinesLineNumbersEnd{true, true, 0};
  int32_t LinesDeleteLinesLineNumbersAfter = -1;
  bool LinesDeleteLinesLengthOn = false;
  int32_t LinesDeleteLinesLengthMoreCharsThan = -1;
  int32_t LinesDeleteLinesLengthLessCharsThan = -1;
  bool LinesDeleteLinesContentOn = false;
  std::string LinesDeleteLinesContentAfter;
  std::string LinesDeleteLinesContentBefore;
  bool LinesDeleteLinesContainingTextOn = false;
  std::string LinesDeleteLinesContainingTextSearchText;
  bool LinesDeleteLinesContainingTextCaseSensitive = true;
  bool LinesDeleteLinesContainingTextRegEx = false;
  bool LinesDeleteLinesContainingTextBegin = false;
  bool LinesDeleteLinesContainingTextMatchWholeLine = false;
  bool LinesDeleteLinesContainingTextReverse = false;
  bool LinesDeleteLinesWhitespace = false;
  bool LinesDeleteLinesEmpty = false;
  bool LinesDeleteLinesDouble = false;
  std::string LinesDeleteInLinesText;
  bool LinesDeleteInLinesTextCaseSensitive = true;
  bool LinesDeleteInLinesTextRegEx = false;
  bool LinesDeleteInLinesLinesOn = false;
  TMorphexNumberList LinesDeleteInLinesLinesLineNumbers{true, true, -1};
  bool LinesDeleteInLinesLinesAll = false;
  bool LinesDeleteInLinesContainingTextOn = false;
  std::string LinesDeleteInLinesContainingTextSearchText;
  bool LinesDeleteInLinesContainingTextCaseSensitive = true;
  bool LinesDeleteInLinesContainingTextRegEx = false;
  bool LinesDeleteInLinesContainingTextMatchWholeLine = false;
  int32_t LinesSortMode = 0;
  bool LinesSortIgnoreWhitespace = true;
  bool LinesSortFromActive = false;
  std::string LinesSortFrom;
  TMorphexNumberList LinesSwapLineNumbers1{true, true, -1};
  TMorphexNumberList LinesSwapLineNumbers2{true, true, -1};
  TMorphexNumberList LinesTrimLeftLineNumbers{true, true, -1};
  bool LinesTrimLeftAllLines = false;
  TMorphexNumberList LinesTrimRightLineNumbers{true, true, -1};
  bool LinesTrimRightAllLines = false;
  std::string LinesPrependText;
  bool LinesPrependLinesOn = false;
  TMorphexNumberList LinesPrependLinesLineNumbers{true, true, -1};
  bool LinesPrependLinesAll = false;
  bool LinesPrependLinesContainingTextOn = false;
  std::string LinesPrependLinesContainingTextSearchText;
  bool LinesPrependLinesContainingTextCaseSensitive = true;
  bool LinesPrependLinesContainingTextRegEx = false;
  bool LinesPrependLinesContainingTextMatchWholeLine = false;
  std::string LinesAppendText;
  bool LinesAppendLinesOn = false;
  TMorphexNumberList LinesAppendLinesLineNumbers{true, true, -1};
  bool LinesAppendLinesAll = false;
  bool LinesAppendLinesContainingTextOn = false;
  std::string LinesAppendLinesContainingTextSearchText;
  bool LinesAppendLinesContainingTextCaseSensitive = true;
  bool LinesAppendLinesContainingTextRegEx = false;
  bool LinesAppendLinesContainingTextMatchWholeLine = false;
  std::string LinesInsertText;
  int32_t LinesInsertPosition = 0;
  bool LinesInsertLinesOn = false;
  TMorphexNumberList LinesInsertLinesLineNumbers{true, true, -1};
  bool LinesInsertLinesAll = false;
  bool LinesInsertLinesContainingTextOn = false;
  std::string LinesInsertLinesContainingTextSearchText;
  bool LinesInsertLinesContainingTextCaseSensitive = true;
  bool LinesInsertLinesContainingTextRegEx = false;
  bool LinesInsertLinesContainingTextMatchWholeLine = false;
  int32_t LinesLineNumbersStart = 1;
  int32_t LinesLineNumbersInterval = 5;
  bool LinesLineBreaksRemove = false;
  bool LinesLineBreaksRemoveReplaceWithSpace = true;
  bool LinesLineBreaksInsert = false;
  int32_t LinesLineBreaksInsertAfter = 50;

  // CSV families (stored until they arrive).
  bool CSVReplaceFieldsOn = false;
  std::string CSVReplaceFieldsText;
  TMorphexNumberList CSVReplaceFieldsColumns{true, true, -1};
  bool CSVReplaceFieldsColumnsAll = true;
  TMorphexNumberList CSVReplaceFieldsLines{true, true, -1};
  bool CSVReplaceFieldsLinesAll = true;
  bool CSVReplaceFieldsEmptyOn = false;
  std::string CSVReplaceFieldsEmptyText;
  TMorphexNumberList CSVReplaceFieldsEmptyColumns{true, true, -1};
  bool CSVReplaceFieldsEmptyColumnsAll = true;
  TMorphexNumberList CSVReplaceFieldsEmptyLines{true, true, -1};
  bool CSVReplaceFieldsEmptyLinesAll = true;
  bool CSVReplaceFieldsEmptyAlsoIfWhitespaceOnly = false;
  bool CSVReplaceFieldsNotEmptyOn = false;
  std::string CSVReplaceFieldsNotEmptyText;
  TMorphexNumberList CSVReplaceFieldsNotEmptyColumns{true, true, -1};
  bool CSVReplaceFieldsNotEmptyColumnsAll = true;
  TMorphexNumberList CSVReplaceFieldsNotEmptyLines{true, true, -1};
  bool CSVReplaceFieldsNotEmptyLinesAll = true;
  bool CSVReplaceFieldsNotEmptyAlsoIfWhitespaceOnly = false;
  std::string CSVReplaceInFieldsSearchFor;
  std::string CSVReplaceInFieldsReplaceWith;
  bool CSVReplaceInFieldsCaseSensitive = true;
  bool CSVReplaceInFieldsRegEx = false;
  bool CSVReplaceInFieldsMatchAll = false;
  TMorphexNumberList CSVReplaceInFieldsColumns{true, true, -1};
  bool CSVReplaceInFieldsColumnsAll = false;
  TMorphexNumberList CSVReplaceInFieldsLines{true, true, -1};
  bool CSVReplaceInFieldsLinesAll = false;
  TMorphexNumberList CSVDeleteColumns{true, true, -1};
  std::string CSVDeleteText;
  bool CSVDeleteTextCaseSensitive = true;
  bool CSVDeleteTextRegEx = false;
  bool CSVDeleteTextMatchAll = false;
  TMorphexNumberList CSVDeleteTextColumns{true, true, -1};
  bool CSVDeleteTextColumnsAll = false;
  TMorphexNumberList CSVDeleteTextLines{true, true, -1};
  bool CSVDeleteTextLinesAll = false;
  bool CSVTrimLeft = false;
  TMorphexNumberList CSVTrimLeftColumns{true, true, -1};
  bool CSVTrimLeftColumnsAll = false;
  TMorphexNumberList CSVTrimLeftLines{true, true, -1};
  bool CSVTrimLeftLinesAll = false;
  bool CSVTrimRight = false;
  TMorphexNumberList CSVTrimRightColumns{true, true, -1};
  bool CSVTrimRightColumnsAll = false;
  TMorphexNumberList CSVTrimRightLines{true, true, -1};
  bool CSVTrimRightLinesAll = false;
  std::string CSVPrependText;
  TMorphexNumberList CSVPrependColumns{true, true, -1};
  bool CSVPrependColumnsAll = false;
  TMorphexNumberList CSVPrependLines{true, true, -1};
  bool CSVPrependLinesAll = false;
  std::string CSVAppendText;
  TMorphexNumberList CSVAppendColumns{true, true, -1};
  bool CSVAppendColumnsAll = false;
  TMorphexNumberList CSVAppendLines{true, true, -1};
  bool CSVAppendLinesAll = false;
  std::string CSVInsertText;
  int32_t CSVInsertPosition = 0;
  TMorphexNumberList CSVInsertColumns{true, true, -1};
  bool CSVInsertColumnsAll = false;
  TMorphexNumberList CSVInsertLines{true, true, -1};
  bool CSVInsertLinesAll = false;
  bool CSVWritingUpperCase = false;
  TMorphexNumberList CSVWritingUpperCaseColumns{true, true, -1};
  bool CSVWritingUpperCaseColumnsAll = false;
  TMorphexNumberList CSVWritingUpperCaseLines{true, true, -1};
  bool CSVWritingUpperCaseLinesAll = false;
  bool CSVWritingLowerCase = false;
  TMorphexNumberList CSVWritingLowerCaseColumns{true, true, -1};
  bool CSVWritingLowerCaseColumnsAll = false;
  TMorphexNumberList CSVWritingLowerCaseLines{true, true, -1};
  bool CSVWritingLowerCaseLinesAll = false;
  bool CSVWritingUpperCaseWords = false;
  TMorphexNumberList CSVWritingUpperCaseWordsColumns{true, true, -1};
  bool CSVWritingUpperCaseWordsColumnsAll = false;
  TMorphexNumberList CSVWritingUpperCaseWordsLines{true, true, -1};
  bool CSVWritingUpperCaseWordsLinesAll = false;
  bool CSVWritingUpperCaseFirst = false;
  TMorphexNumberList CSVWritingUpperCaseFirstColumns{true, true, -1};
  bool CSVWritingUpperCaseFirstColumnsAll = false;
  TMorphexNumberList CSVWritingUpperCaseFirstLines{true, true, -1};
  bool CSVWritingUpperCaseFirstLinesAll = false;
  double CSVCalculateValue = 0;
  int32_t CSVCalculateOperator = 1;
  TMorphexNumberList CSVCalculateColumns{true, true, -1};
  bool CSVCalculateColumnsAll = false;
  TMorphexNumberList CSVCalculateLines{true, true, -1};
  bool CSVCalculateLinesAll = false;
  TMorphexNumberList CSVChangeColumnOrderNewOrder{false, false, -1};
  bool CSVChangeColumnOrderDeleteColumnsNotListed = true;

  // XML and HTML families (stored until they arrive).
  std::string XMLReplaceInInnerTextSearchFor;
  bool XMLReplaceInInnerTextCaseSensitive = true;
  bool XMLReplaceInInnerTextRegEx = false;
  bool XMLReplaceInInnerTextMatchAll = false;
  std::string XMLReplaceInInnerTextReplaceWith;
  std::string XMLReplaceInInnerTextSelector;
  bool XMLReplaceInInnerTextAll = true;
  std::string XMLReplaceInTagNamesSearchFor;
  bool XMLReplaceInTagNamesCaseSensitive = true;
  bool XMLReplaceInTagNamesRegEx = false;
  bool XMLReplaceInTagNamesMatchAll = false;
  std::string XMLReplaceInTagNamesReplaceWith;
  std::string XMLReplaceInTagNamesSelector;
  bool XMLReplaceInTagNamesAll = true;
  std::string XMLReplaceInAttributeNamesSearchFor;
  bool XMLReplaceInAttributeNamesCaseSensitive = true;
  bool XMLReplaceInAttributeNamesRegEx = false;
  bool XMLReplaceInAttributeNamesMatchAll = false;
  std::string XMLReplaceInAttributeNamesReplaceWith;
  std::string XMLReplaceInAttributeNamesSelector;
  std::string XMLReplaceInAttributeNamesAttributeNames;
  TConjunction XMLReplaceInAttributeNamesConjSelectorAttrNames = conjOR;
  bool XMLReplaceInAttributeNamesAll = true;
  std::string XMLReplaceInAttributeValuesSearchFor;
  bool XMLReplaceInAttributeValuesCaseSensitive = true;
  bool XMLReplaceInAttributeValuesRegEx = false;
  bool XMLReplaceInAttributeValuesMatchAll = false;
  std::string XMLReplaceInAttributeValuesReplaceWith;
  std::string XMLReplaceInAttributeValuesSelector;
  std::string XMLReplaceInAttributeValuesAttributeNames;
  TConjunction XMLReplaceInAttributeValuesConjSelectorAttrNames = conjOR;
  bool XMLReplaceInAttributeValuesAll = true;
  bool XMLDeleteFromInnerText = false;
  std::string XMLDeleteFromInnerTextText;
  bool XMLDeleteFromInnerTextCaseSensitive = true;
  bool XMLDeleteFromInnerTextRegEx = false;
  bool XMLDeleteFromInnerTextMatchAll = false;
  std::string XMLDeleteFromInnerTextSelector;
  bool XMLDeleteFromInnerTextAll = false;
  bool XMLDeleteFromTagNames = false;
  std::string XMLDeleteFromTagNamesText;
  bool XMLDeleteFromTagNamesCaseSensitive = true;
  bool XMLDeleteFromTagNamesRegEx = false;
  bool XMLDeleteFromTagNamesMatchAll = false;
  std::string XMLDeleteFromTagNamesSelector;
  bool XMLDeleteFromTagNamesAll = false;
  bool XMLDeleteFromAttributeNames = false;
  std::string XMLDeleteFromAttributeNamesText;
  bool XMLDeleteFromAttributeNamesCaseSensitive = true;
  bool XMLDeleteFromAttributeNamesRegEx = false;
  bool XMLDeleteFromAttributeNamesMatchAll = false;
  std::string XMLDeleteFromAttributeNamesAttributeNames;
  std::string XMLDeleteFromAttributeNamesSelector;
  TConjunction XMLDeleteFromAttributeNamesConjSelectorAttrNames = conjOR;
  bool XMLDeleteFromAttributeNamesAll = false;
  bool XMLDeleteFromAttributeValues = false;
  std::string XMLDeleteFromAttributeValuesText;
  bool XMLDeleteFromAttributeValuesCaseSensitive = true;
  bool XMLDeleteFromAttributeValuesRegEx = false;
  bool XMLDeleteFromAttributeValuesMatchAll = false;
  std::string XMLDeleteFromAttributeValuesAttributeNames;
  std::string XMLDeleteFromAttributeValuesSelector;
  TConjunction XMLDeleteFromAttributeValuesConjSelectorAttrNames = conjOR;
  bool XMLDeleteFromAttributeValuesAll = false;
  std::string XMLDeleteElementsMatchingSelector;
  bool XMLDeleteElementsEmpty = false;
  bool XMLDeleteElementsWhitespace = false;
  std::string XMLDeleteAttributesWithNames;
  std::string XMLDeleteAttributesOfNodesMatchingSelector;
  bool XMLDeleteAttributesAll = false;
  bool XMLTrimTextLeft = false;
  std::string XMLTrimTextLeftMatchingSelector;
  bool XMLTrimTextLeftAll = false;
  bool XMLTrimTextRight = false;
  std::string XMLTrimTextRightMatchingSelector;
  bool XMLTrimTextRightAll = false;
  bool XMLTrimAttributeValuesLeft = false;
  std::string XMLTrimAttributeValuesLeftMatchingSelector;
  std::string XMLTrimAttributeValuesLeftAttributeNames;
  bool XMLTrimAttributeValuesLeftAll = false;
  bool XMLTrimAttributeValuesRight = false;
  std::string XMLTrimAttributeValuesRightMatchingSelector;
  std::string XMLTrimAttributeValuesRightAttributeNames;
  bool XMLTrimAttributeValuesRightAll = false;
  bool XMLPrependToInnerText = false;
  std::string XMLPrependToInnerTextText;
  std::string XMLPrependToInnerTextSelector;
  bool XMLPrependToInnerTextAll = false;
  bool XMLPrependToTagNames = false;
  std::string XMLPrependToTagNamesText;
  std::string XMLPrependToTagNamesSelector;
  bool XMLPrependToTagNamesAll = false;
  bool XMLPrependToAttributeNames = false;
  std::string XMLPrependToAttributeNamesText;
  std::string XMLPrependToAttributeNamesAttributeNames;
  std::string XMLPrependToAttributeNamesSelector;
  TConjunction XMLPrependToAttributeNamesConjSelectorAttrNames = conjOR;
  bool XMLPrependToAttributeNamesAll = false;
  bool XMLPrependToAttributeValues = false;
  std::string XMLPrependToAttributeValuesText;
  std::string XMLPrependToAttributeValuesAttributeNames;
  std::string XMLPrependToAttributeValuesSelector;
  TConjunction XMLPrependToAttributeValuesConjSelectorAttrNames = conjOR;
  bool XMLPrependToAttributeValuesAll = false;
  bool XMLAppendToInnerText = false;
  std::string XMLAppendToInnerTextText;
  std::string XMLAppendToInnerTextSelector;
  bool XMLAppendToInnerTextAll = false;
  bool XMLAppendToTagNames = false;
  std::string XMLAppendToTagNamesText;
  std::string XMLAppendToTagNamesSelector;
  bool XMLAppendToTagNamesAll = false;
  bool XMLAppendToAttributeNames = false;
  std::string XMLAppendToAttributeNamesText;
  std::string XMLAppendToAttributeNamesAttributeNames;
  std::string XMLAppendToAttributeNamesSelector;
  TConjunction XMLAppendToAttributeNamesConjSelectorAttrNames = conjOR;
  bool XMLAppendToAttributeNamesAll = false;
  bool XMLAppendToAttributeValues = false;
  std::string XMLAppendToAttributeValuesText;
  std::string XMLAppendToAttributeValuesAttributeNames;
  std::string XMLAppendToAttributeValuesSelector;
  TConjunction XMLAppendToAttributeValuesConjSelectorAttrNames = conjOR;
  bool XMLAppendToAttributeValuesAll = false;
  bool XMLInsertIntoInnerText = false;
  std::string XMLInsertIntoInnerTextText;
  int32_t XMLInsertIntoInnerTextPosition = 0;
  std::string XMLInsertIntoInnerTextSelector;
  bool XMLInsertIntoInnerTextAll = false;
  bool XMLInsertIntoTagNames = false;
  std::string XMLInsertIntoTagNamesText;
  int32_t XMLInsertIntoTagNamesPosition = 0;
  std::string XMLInsertIntoTagNamesSelector;
  bool XMLInsertIntoTagNamesAll = false;
  bool XMLInsertIntoAttributeNames = false;
  std::string XMLInsertIntoAttributeNamesText;
  int32_t XMLInsertIntoAttributeNamesPosition = 0;
  std::string XMLInsertIntoAttributeNamesAttributeNames;
  std::string XMLInsertIntoAttributeNamesSelector;
  TConjunction XMLInsertIntoAttributeNamesConjSelectorAttrNames = conjOR;
  bool XMLInsertIntoAttributeNamesAll = false;
  bool XMLInsertIntoAttributeValues = false;
  std::string XMLInsertIntoAttributeValuesText;
  int32_t XMLInsertIntoAttributeValuesPosition = 0;
  std::string XMLInsertIntoAttributeValuesAttributeNames;
  std::string XMLInsertIntoAttributeValuesSelector;
  TConjunction XMLInsertIntoAttributeValuesConjSelectorAttrNames = conjOR;
  bool XMLInsertIntoAttributeValuesAll = false;
  bool XMLWritingUpperCase = false;
  std::string XMLWritingUpperCaseInnerTextSelector;
  bool XMLWritingUpperCaseInnerTextAll = true;
  std::string XMLWritingUpperCaseTagNamesSelector;
  bool XMLWritingUpperCaseTagNamesAll = true;
  std::string XMLWritingUpperCaseAttributeNamesAttributeNames;
  std::string XMLWritingUpperCaseAttributeNamesSelector;
  TConjunction XMLWritingUpperCaseAttributeNamesConjSelectorAttrNames = conjOR;
  bool XMLWritingUpperCaseAttributeNamesAll = true;
  std::string XMLWritingUpperCaseAttributeValuesAttributeNames;
  std::string XMLWritingUpperCaseAttributeValuesSelector;
  TConjunction XMLWritingUpperCaseAttributeValuesConjSelectorAttrNames = conjOR;
  bool XMLWritingUpperCaseAttributeValuesAll = true;
  bool XMLWritingLowerCase = false;
  std::string XMLWritingLowerCaseInnerTextSelector;
  bool XMLWritingLowerCaseInnerTextAll = true;
  std::string XMLWritingLowerCaseTagNamesSelector;
  bool XMLWritingLowerCaseTagNamesAll = true;
  std::string XMLWritingLowerCaseAttributeNamesAttributeNames;
  std::string XMLWritingLowerCaseAttributeNamesSelector;
  TConjunction XMLWritingLowerCaseAttributeNamesConjSelectorAttrNames = conjOR;
  bool XMLWritingLowerCaseAttributeNamesAll = true;
  std::string XMLWritingLowerCaseAttributeValuesAttributeNames;
  std::string XMLWritingLowerCaseAttributeValuesSelector;
  TConjunction XMLWritingLowerCaseAttributeValuesConjSelectorAttrNames = conjOR;
  bool XMLWritingLowerCaseAttributeValuesAll = true;
  bool XMLWritingUpperCaseWords = false;
  std::string XMLWritingUpperCaseWordsInnerTextSelector;
  bool XMLWritingUpperCaseWordsInnerTextAll = true;
  std::string XMLWritingUpperCaseWordsTagNamesSelector;
  bool XMLWritingUpperCaseWordsTagNamesAll = true;
  std::string XMLWritingUpperCaseWordsAttributeNamesAttributeNames;
  std::string XMLWritingUpperCaseWordsAttributeNamesSelector;
  TConjunction XMLWritingUpperCaseWordsAttributeNamesConjSelectorAttrNames = conjOR;
  bool XMLWritingUpperCaseWordsAttributeNamesAll = true;
  std::string XMLWritingUpperCaseWordsAttributeValuesAttributeNames;
  std::string XMLWritingUpperCaseWordsAttributeValuesSelector;
  TConjunction XMLWritingUpperCaseWordsAttributeValuesConjSelectorAttrNames = conjOR;
  bool XMLWritingUpperCaseWordsAttributeValuesAll = true;
  bool XMLWritingUpperCaseFirst = false;
  std::string XMLWritingUpperCaseFirstInnerTextSelector;
  bool XMLWritingUpperCaseFirstInnerTextAll = true;
  std::string XMLWritingUpperCaseFirstTagNamesSelector;
  bool XMLWritingUpperCaseFirstTagNamesAll = true;
  std::string XMLWritingUpperCaseFirstAttributeNamesAttributeNames;
  std::string XMLWritingUpperCaseFirstAttributeNamesSelector;
  TConjunction XMLWritingUpperCaseFirstAttributeNamesConjSelectorAttrNames = conjOR;
  bool XMLWritingUpperCaseFirstAttributeNamesAll = true;
  std::string XMLWritingUpperCaseFirstAttributeValuesAttributeNames;
  std::string XMLWritingUpperCaseFirstAttributeValuesSelector;
  TConjunction XMLWritingUpperCaseFirstAttributeValuesConjSelectorAttrNames = conjOR;
  bool XMLWritingUpperCaseFirstAttributeValuesAll = true;

  // Dates and size of the source for the placeholder step; the caller sets
  // them per file, the engine never does.
  TFileDateSizeRec FileDateSize = InitFileDateSizeRec();

  // The action lists, owned by the engine and run by ExecuteActions at their
  // places (text after the text families, lines after the line families,
  // CSV after the CSV families, then mark-up and general after the mark-up
  // families) when Active and not empty. Their actions stay from file to
  // file until a host loads others.
  TMorphexActionList ActionListGeneral;
  TMorphexActionList ActionListText;
  TMorphexActionList ActionListLines;
  TMorphexActionList ActionListCSV;
  TMorphexActionList ActionListXML;

  // --- Operations ------------------------------------------------------------

  // Reads a source. False, with nothing of the engine changed, when no
  // regular file of that name exists. False also when the file exists but
  // cannot be read (no permission, I/O error, over kMaxTextFileLoadSize, out
  // of memory); the engine then holds no text and a following SaveFile
  // returns fpsLoadingFailed without writing. The source is reached under
  // the link rule, as a write is (OpenSourceUnderLinkRule): a link on its
  // way that the rule refuses is not followed, nothing is read through it,
  // and LastReadReport says which link it was.
  bool LoadFile(const std::string& AFileName);
  // Why the last LoadFile did not read its source, where a link refused it.
  const TSafeWriteReport& LastReadReport() const { return FLastRead; }
  // The system's error number of the call that kept the last LoadFile from
  // reading its source (the open, a read; ENOMEM when memory ran out; EFBIG
  // for a file over kMaxTextFileLoadSize; EACCES for another user's file
  // under SourceOwnedByUserOrRootOnly), so that its reason is told without
  // opening the source again; 0 after a load that read it and where a link
  // refused it (LastReadReport).
  int LastLoadError() const { return FLoadError; }
  // Whether the last LoadFile did not read its source because it belongs to
  // neither the user nor root (SourceOwnedByUserOrRootOnly).
  bool LastLoadOtherOwner() const { return FLoadOtherOwner; }
  // Whether the last LoadFile, or the SaveFile after it, gave up reading its
  // source because OnSourceGrowing refused it more room: empty at its open,
  // it grew while it was being converted.
  bool LastLoadGrew() const { return FLoadGrew; }
  // Whether the last SaveFile was stopped by a stop check of its thread:
  // while it read its source again (to compare it with the target's bytes,
  // or to pass it through; TReadStopCheck), converted it in memory
  // (TWorkStopCheck, or TRegExprStopCheck in a search of the steps) or wrote
  // it (TWorkStopCheck, or a stop signal; see TSafeFileWriter::Write).
  // Nothing was written; a temporary file begun was removed. (In split mode
  // the parts before the one stopped stay where a group committed them.)
  bool LastSaveStopped() const { return FSaveStopped; }
  // The type bits (S_IFMT) of what the last LoadFile's open found at the
  // name, links followed under the rule (a folder, a FIFO … where it failed
  // for that), or 0 where it reached nothing.
  mode_t LastLoadKind() const { return FLoadKind; }
  // The file the last LoadFile read, as it was when it was opened (its
  // identity, size and times); unknown after one that read nothing.
  const TFileVersion& LoadedVersion() const { return FSourceVersion; }
  // The descriptor of the file the last LoadFile read that it kept
  // (KeepLoadedSource), handed on; none where it kept none (not asked, the
  // load failed, or no descriptor was left).
  TKeptFile TakeLoadedSource() { return std::move(FKeptSource); }

  // Converts the loaded text and writes it to ATargetFileName; the
  // transformations run once per loaded file, so a second call writes the
  // same result again. Returns
  // fpsModified or fpsNotModified after a write (or, for fpsNotModified, a
  // skipped one with SaveOnlyIfChanged), fpsProcessingFailed when the content
  // cannot be converted (binary text, or an encoding this system only
  // recognises by its mark being asked to change or transformed, or a text
  // whose encoding was guessed without a mark and whose decoding replaced
  // units) or a step's
  // search was stopped (see the families below), fpsSavingFailed when
  // writing fails (any existing target stays untouched), fpsLoadingFailed
  // after a failed LoadFile. WasWritten tells whether a target was written.
  // With AllowImageExport a target named .png, .jpg, .jpeg or .bmp becomes a
  // picture: fpsProcessed. Join and split mode: see below.
  TFileProcessStatus SaveFile(const std::string& ATargetFileName);

  // Whether the last SaveFile wrote its target. Only then may a caller delete
  // the source or open the target.
  bool WasWritten() const { return FWasWritten; }
  // What the last SaveFile's writes reported beyond the status: a write
  // refused (the status is then fpsSavingFailed: a link on the way that
  // fails the link rule, or a source or target replaced, swapped for a link
  // or written to since it was loaded or decided), an owner, group, set-ID
  // bits, extended attributes or ACL that could not be kept, or a temporary
  // file a failure had to leave.
  const TSafeWriteReport& LastWriteReport() const { return FLastWrite; }

  // --- Joining, splitting and picture export --------------------------------
  // Join mode (ActionFilesJoin): the joined text starts empty when the switch
  // is found on at a LoadFile and grows with each LoadFile while it stays on;
  // SaveFile writes the joined text so far. A source that is binary or in an
  // encoding this system only recognises by its mark, or whose run of the
  // steps (FileJoinActionsBefore) was stopped, is not joined and its SaveFile
  // gives fpsProcessingFailed; one that cannot be read or would take the
  // joined text over kMaxTextFileLoadSize is not joined and LoadFile is false.
  // Nothing empties the joined text while join mode lasts. With CodePageWrite
  // 3 the joined text is written in the encoding and mark its files share,
  // or as UTF-8 when they differ. FileJoinActionsAfter runs the steps on a
  // copy at each SaveFile, so the joined text itself is never transformed
  // twice.
  //
  // Split mode (ActionFileSplit): SaveFile writes numbered parts
  // ("out.txt" gives "out1.txt", "out2.txt"; "notes" gives "notes1"). Every
  // part is cut, named and (FileSplitActionsAfter) transformed before the
  // first is written; a part name that is the loaded source or another
  // part's file, or a stopped search, writes nothing (fpsSavingFailed,
  // fpsProcessingFailed). After the parts were written the status is
  // fpsModified (fpsProcessed for pictures), with no part to write
  // fpsNotModified; a failed part stops the writing with its status, the
  // earlier parts stay, and WasWritten is false. WasWritten is true only
  // when every part was written.

  // Appends AText, trimmed and (FileJoinActionsBefore) transformed, to the
  // joined text. False, with the joined text unchanged, when the run of the
  // steps was stopped or the result would exceed kMaxTextFileLoadSize.
  bool JoinText(const std::string& AText);
  // Splits the current text and writes its parts (see above); true when
  // every part that was to be written was written.
  bool SaveSplitFiles(const std::string& ATargetFileName, TCodePageID AEncoding, bool AWriteBOM);
  // Draws AText (split at its own line break, TextToLines) with the
  // ImageExport settings and writes it as a picture by the registered
  // writer; true when the whole file was written.
  bool ExportTextAsImage(const std::string& AText, const std::string& AFileName);

  // Runs the switched-on transformations and the line-break step; always true.
  // The text is left in the representation of the last step, or in plain
  // text; callers go on with SetMode. Under a TWorkStopCheck, a stop between
  // two steps or in a long line-break conversion throws EWorkStopped (the
  // text is then left half converted).
  bool ExecuteActions();

  // Converts the text into the representation AMode. True on success.
  // tmCSV reads the text with the read settings and writes the table back
  // (when another mode is requested) with the read or the write settings
  // (CSVWriteWithReadSettings), its lines ended with the read line break
  // when that is CR LF, LF or CR, else CR LF. A text that would exceed the
  // table's limits stays plain text: false, and the run is stopped with
  // kMorphexErrTableTooLarge. tmXML is false when the parsed tree holds no
  // node; the engine is then in tmXML with an empty tree, and leaving it
  // gives back the text as it was.
  bool SetMode(TMorphexTextMode AMode);

  // Converts the line breaks of the text to LineBreakWrite (nothing when that
  // is 3 or equals DetectedLineBreak) and leaves the engine in tmPlainText.
  void ConvertLineBreaks();

  // The characters of the line break the text is split at / joined with.
  std::string GetReadLineBreakString() const;
  std::string GetWriteLineBreakString() const;

  // Switches to lines and returns the 0-based index of the first line that
  // holds AText (byte-exact); -1 when none does or AText is empty.
  int32_t IndexOfLineContaining(const std::string& AText);

  // Sets the option called AName (exact, case-sensitive) from its text form:
  // Booleans "1"/"0" (also "true"/"false"), numbers in decimal (a fraction
  // with "."), enumerations by value name or ordinal, number lists as
  // written. False, with nothing changed, for an unknown or read-only name
  // or a text that does not parse. GetOptionByName gives the text form back
  // (a number list exactly as set; an action list as an empty text).
  bool SetOptionByName(std::string_view AName, const std::string& AText);
  bool GetOptionByName(std::string_view AName, std::string& AText) const;
  // Every option name, in the order of the engine's documentation.
  static const TStrArray& OptionNames();

  // --- Transformation families ---------------------------------------------
  // Each runs only when its options ask for something, requests the
  // representation it works on, and leaves its result there. ExecuteActions
  // calls the ones whose master switch is on. A regular-expression search
  // that the matcher stops (its work budget ran out) ends the run: the engine
  // records it, the remaining steps are skipped and SaveFile returns
  // fpsProcessingFailed without writing, also when called again, until the
  // next LoadFile. A bad pattern is no error: it matches nothing.

  // Whole text: replace, delete, trim, insert, prepend, append, counter,
  // rewrite conversions, case.
  void DoTextReplace();
  void DoTextDelete();
  void DoTextTrim();
  void DoTextInsert();
  void DoTextPrepend();
  void DoTextAppend();
  void DoTextCounter();
  void DoTextRewrite();
  void DoTextWriting();
  // The last plain-text family, after the action lists: the text through
  // the table of TextTransliteration (a built-in scheme, or with 0 the rules
  // file TextTransliterationCustomRulesFile), reversed on request. The table
  // is kept while the scheme, the file name and the reverse switch stay the
  // same, so a rules file is read once for a run of files.
  void DoTextTransliteration();

  // Chosen lines: by number list, all lines, or by content.
  void DoLinesDeleteInLines();
  void DoLinesReplaceLines();
  void DoLinesReplaceInLines();
  void DoLinesTrim();
  void DoLinesInsert();
  void DoLinesPrependAppend();
  // The set of lines: deleting, joining and wrapping, swapping, sorting,
  // numbering.
  void DoLinesDeleteLines();
  void DoLinesLineBreaks();
  void DoLinesSwap();
  void DoLinesSort();
  void DoLinesLineNumbers();

  // The table: replace fields, replace in fields, delete text, trim, case,
  // calculations, insert, prepend, append, delete columns, column order.
  void DoCSVReplaceFields();
  void DoCSVReplaceInFields();
  void DoCSVDeleteText();
  void DoCSVTrim();
  void DoCSVWriting();
  void DoCSVCalculations();
  void DoCSVInsert();
  void DoCSVPrepend();
  void DoCSVAppend();
  void DoCSVDeleteColumns();
  void DoCSVChangeColumnOrder();

  // The tree: replace in inner texts, tag names, attribute names and values,
  // delete text, elements and attributes, trim, prepend, append, insert,
  // case. A text that yields no node is left as it is.
  void DoXMLReplaceInInnerTexts();
  void DoXMLReplaceInTagNames();
  void DoXMLReplaceInAttributeNames();
  void DoXMLReplaceInAttributeValues();
  void DoXMLDeleteText();
  void DoXMLDeleteElements();
  void DoXMLDeleteAttributes();
  void DoXMLTrim();
  void DoXMLPrepend();
  void DoXMLAppend();
  void DoXMLInsert();
  void DoXMLWriting();

  // Placeholders in the content (date and time, source path, dates and size,
  // file numbers, the two running counters NumFVal and NumFAVal, which go on
  // rising from file to file). ReplacePlaceholders works on the plain text.
  void ReplacePlaceholders();
  std::string ReplacePlaceholdersInText(const std::string& AText);

  // Performs the actions of AList in order, each after switching to the
  // representation its kind needs; an action whose switch fails (a text
  // without elements for a mark-up kind) or whose mode is not one of the
  // four is skipped. A stopped search ends the run as in the families.
  void RunActionList(const TMorphexActionList& AList);

  // Whether the files of a run are converted independently of each other,
  // so that several engines may convert them at once: nothing is on but the
  // encoding, mark and line-break options (no transformation, placeholder,
  // joining, splitting or picture).
  bool ConvertsFilesIndependently() const {
    return !AnyTransformationOn() && !ActionFilesJoin && !ActionFileSplit && !AllowImageExport;
  }
  // The most memory such a conversion (ConvertsFilesIndependently) of a
  // file of AFileBytes holds at once with these options, in bytes: its
  // decoded text twice (as loaded and as converted; in the read encoding,
  // or in the one that grows the most among those detection may find), a
  // third text while line breaks grow, the file's bytes again where a text
  // read in a fixed encoding is passed through, and the chunks it reads and
  // writes. For a run to decide how many files it converts at once.
  uint64_t ConversionMemoryBound(uint64_t AFileBytes) const;
  // The same for the file loaded now, from what its load found (its text,
  // its encoding and its line breaks); what it holds already is included.
  uint64_t LoadedConversionMemoryBound() const;
  // Gives back the memory of a loaded text larger than
  // kMaxRetainedTextBuffer at once rather than at the next LoadFile; the
  // engine then holds no loaded file (a SaveFile returns fpsLoadingFailed).
  // Nothing changes for a smaller one.
  void ReleaseLargeTexts();
  // Takes over the options such a conversion reads: the read and write
  // encodings, the mark, the line breaks and SaveOnlyIfChanged.
  void TakeConversionOptions(const TMorphexObj& AOther) {
    CodePageRead = AOther.CodePageRead;
    CodePageWrite = AOther.CodePageWrite;
    CodePageWriteBOM = AOther.CodePageWriteBOM;
    LineBreakRead = AOther.LineBreakRead;
    LineBreakWrite = AOther.LineBreakWrite;
    SaveOnlyIfChanged = AOther.SaveOnlyIfChanged;
  }

  // The error code of the search that stopped the current run, or
  // kMorphexErrTableTooLarge, kMorphexErrRulesFileUnreadable or
  // kTransliterationErrTooLong (0: none).
  int32_t StopError() const { return FStopError; }

 private:
  enum class LoadState : uint8_t { Nothing, Loaded, Failed };

  // Empties the texts and lines; keeps the texts' memory up to
  // kMaxRetainedTextBuffer each.
  void ClearLoaded();
  // Writes AText in AEncoding (with the mark when AMark) to ATarget, or,
  // with SaveOnlyIfChanged, skips it when AUnchanged and the bytes are the
  // source's.
  TFileProcessStatus Write(const std::string& ATarget, std::string_view AText, TCodePageID AEncoding, bool AMark,
                           bool AUnchanged);
  // SaveFile outside join and split mode, without its guard: AInSteps is
  // true while the steps run, so that the guard tells a failed step from a
  // failed write.
  TFileProcessStatus SaveLoaded(const std::string& ATargetFileName, bool& AInSteps);
  // SaveFile for a source in an encoding that is only detected: its bytes
  // pass through untouched, or nothing is written.
  TFileProcessStatus SavePassedThrough(const std::string& ATargetFileName);

  // What the write options ask for, against what was detected in the source
  // (never the read encoding). A CodePageWriteBOM above bomKeep keeps the
  // mark, as bomKeep does.
  bool KeepsSourceEncoding() const { return CodePageWrite == static_cast<uint32_t>(cpKeep); }
  TCodePageID WriteEncoding() const;
  bool WritesSourceEncoding() const { return WriteEncoding() == DetectedCodePage; }
  bool KeepsMark() const { return CodePageWriteBOM >= static_cast<uint32_t>(bomKeep); }
  bool WritesMark() const;
  bool WritesSourceMark() const { return WritesMark() == DetectedBOM; }
  // The line break is kept, or the one asked for is the source's.
  bool KeepsLineBreak() const;

  LoadState FLoadState = LoadState::Nothing;
  // The encoding LoadedText was actually read in.
  TCodePageID FReadCodePage = cpNotDetected;
  // The encoding was guessed (no mark) and its decoding replaced or left out
  // units: the text is taken for binary, as a wrong guess would destroy it.
  bool FBrokenGuess = false;
  // The loaded file (what a link led to) as it was when it was opened for
  // loading, and the entry its name was (the link itself).
  TFileVersion FSourceVersion;
  TFileIdentity FSourceEntry;
  // The file it read, held (KeepLoadedSource) until TakeLoadedSource.
  TKeptFile FKeptSource;
  // What a target written from the loaded file takes from it (its copy
  // mode, owner, group and ACL; for a joined text, no more than all of its
  // files allow).
  TCopySource FSource;
  TSafeWriteReport FLastWrite;
  TSafeWriteReport FLastRead;
  int FLoadError = 0;
  mode_t FLoadKind = 0;
  bool FLoadOtherOwner = false;
  bool FLoadGrew = false;
  bool FSaveStopped = false;
  // OnSourceGrowing as the loads ask it, noting a refusal in FLoadGrew;
  // empty where it is.
  TLoadGrowthCheck GrowthCheck();
  // Opens AName, a source, under the link rule; the refusal goes to
  // FLastRead, what the open found at the name to FLoadKind. Under
  // SourceOwnedByUserOrRootOnly another user's file is closed unread:
  // Denied (EACCES), and FLoadOtherOwner set.
  TReadOnlyFile::TOpen OpenSource(const std::string& AName, TReadOnlyFile& AFile);
  // For a source that could not be opened: whether it counts as a failed
  // load (the open reached a regular file, or a link the rule refused leads
  // on) rather than as missing. Told by the open itself: a second look could
  // find something else. Nothing behind a refused link is looked at.
  bool UnopenedSourceIsThere(const std::string& AName) const;
  // FLoadError for the exception that ended a load (AOpenError: the open's).
  static int LoadErrorOf(std::exception_ptr AError, int AOpenError);
  // Opens the loaded file again (to compare with it, or to copy its bytes):
  // false when the name no longer leads to it under the link rule.
  bool ReopenLoaded(TReadOnlyFile& AFile);
  // How a write to ATarget treats links: the source in place under the link
  // rule and checked against the loaded file, any other target never
  // through a link.
  TSafeWriteTarget WriteTargetFor(const std::string& ATarget) const;
  // Keeps what a writer reported (the first refusal, the first owner and
  // attributes not kept, a temporary file left behind).
  void NoteWriteReport(const TSafeWriteReport& AReport);
  // Binary content: the binary test on the loaded text, or a broken guess.
  bool LoadedIsBinary() const;
  bool FWasWritten = false;
  // Whether SaveFile has run the transformations on the loaded text.
  bool FActionsDone = false;

  // --- Transformation run ----------------------------------------------------
  // Whether any step besides the line-break step is switched on.
  bool AnyTransformationOn() const;
  // Steps before and after the line-break step of ExecuteActions.
  void RunStepsBeforeLineBreaks();
  void RunStepsAfterLineBreaks();
  // The table and tree steps, after the line steps.
  void RunCSVSteps();
  void RunXMLSteps();
  // Leaving and entering the table and the tree (SetMode).
  void LeaveCSV();
  bool EnterCSV();
  void LeaveXML();
  bool EnterXML();
  // Whether a CSV family's selection chooses anything: for columns and lines
  // each, the switch is on or the list holds an index.
  static bool Usable(bool AColumnsAll, const TMorphexNumberList& AColumns, bool ALinesAll,
                     const TMorphexNumberList& ALines);
  // Keeps the first stop of the run; true when AError is one.
  bool NoteStop(int32_t AError);
  bool Stopped() const { return FStopError != 0; }
  // The find-and-replace step and the content test with the stop noted.
  void ReplaceIn(std::string& AText, const std::string& ASearch, const std::string& AReplacement,
                 bool ACaseSensitive, bool ARegEx, bool AReplaceAll);
  bool LineMatches(std::string_view ALine, const std::string& ASearch, bool ACaseSensitive, bool ARegEx,
                   bool AWholeLine);
  // Marks the lines chosen by a number list and, when AContentOn and ASearch
  // is not empty, by content.
  void ChooseLines(std::vector<char>& AChosen, bool AListOn, const TIntArray& AList, bool AContentOn,
                   const std::string& ASearch, bool ACaseSensitive, bool ARegEx, bool AWholeLine);

  // ExecuteActions' step for one list: runs it when it is Active and holds
  // an action.
  void RunActionListStep(const TMorphexActionList& AList);
  void RunAction(const TActionListActionRecord& AAction);
  // The action lists' replacement rule: with AWhole the text becomes
  // AReplacement when AFind matches it whole; else every occurrence.
  void ReplaceWholeOrAll(std::string& AText, const std::string& AFind, const std::string& AReplacement,
                         bool ACaseSensitive, bool ARegEx, bool AWhole);
  // Removes the lines at the sorted, unique indexes AList (all with AAll).
  void DeleteLinesAt(const TIntArray& AList, bool AAll);

  // Inserts AInsert before character APosition (from 1; negative counts from
  // the end, -1 appends); false, with nothing inserted, outside 1 .. L + 1.
  static bool InsertAtChar(std::string& AText, const std::string& AInsert, int32_t APosition);

  // --- Lines as pieces of one buffer (KOBMorphexLineViews.cpp) --------------
  // The families that trim, drop, move, sort, wrap or number whole lines
  // work on the lines as (offset, length) pieces of one buffer rather than
  // on a string per line: millions of small strings cost an allocation and
  // a free each and scatter the text over the heap. While the pieces hold
  // the lines (InLineViews), Lines is empty; SetMode(tmLines) makes Lines
  // from them for the steps that need strings, and leaving tmLines joins
  // them exactly as it joins Lines. Offsets, not pointers: the buffer may
  // be swapped or moved.
  using TLinePiece = TMorphexLinePiece;
  bool InLineViews() const { return FLineViews && TextMode == tmLines; }
  // Switches to tmLines held as pieces (splitting the plain text at the
  // read break, or gathering Lines into one buffer).
  void EnterLineViews();
  std::string_view PieceText(const TLinePiece& APiece) const {
    return std::string_view(FLineBuffer).substr(APiece.Offset, APiece.Length);
  }
  // Lines made from the pieces (the engine stays in tmLines).
  void LinesFromViews();
  // CurrentText made from the pieces joined with ASeparator; the engine is
  // then in tmPlainText.
  void LeaveLineViews(const std::string& ASeparator);
  // Joins the pieces inside their own buffer when no piece would be
  // overwritten before it is moved; false (nothing changed) otherwise.
  bool JoinInPlace(const std::string& ASeparator, size_t ATotal);
  // Empties the pieces, keeping memory up to kMaxRetainedTextBuffer.
  void DropLineViews();
  // A family called on its own leaves Lines as the families on strings do;
  // inside ExecuteActions the pieces stay for the next step.
  void EndLineFamily();
  // IndexOfLineContaining on the pieces.
  int32_t IndexOfPieceContaining(const std::string& AText) const;

  bool FLineViews = false;
  bool FInStepRun = false;
  std::string FLineBuffer;
  std::vector<TLinePiece> FLinePieces;

  // --- Joining, splitting and picture export (KOBMorphexJoinSplit.cpp) ------
  // LoadFile in join mode.
  bool LoadFileToJoin(const std::string& AFileName);
  // SaveFile for a joined text or in split mode.
  TFileProcessStatus SaveJoinedOrSplit(const std::string& ATargetFileName);
  // Appends a loaded text to the joined text: 0, or the status the file gets
  // (fpsProcessingFailed: a stopped run; fpsLoadingFailed: over the cap).
  TFileProcessStatus AppendToJoined(std::string_view AText);
  TFileProcessStatus SplitAndSave(const std::string& ATargetFileName, TCodePageID AEncoding, bool AWriteBOM);
  // Whether ATargetFileName is to become a picture (AllowImageExport and a
  // picture extension).
  bool IsPictureTarget(const std::string& ATargetFileName) const;
  // Draws and writes a picture; fpsProcessed, fpsProcessingFailed (too
  // large) or fpsSavingFailed. Sets WasWritten on success.
  TFileProcessStatus SavePicture(std::string_view AText, const std::string& AFileName);
  // Runs the steps once on AText as a run of its own; false when stopped.
  bool RunStepsOn(std::string& AText);

  bool FJoining = false;      // join mode has begun a joined text
  bool FJoinLoaded = false;   // the loaded file was taken in join mode
  bool FJoinRejected = false; // ... but not joined (binary, mark-only, stopped)
  bool FJoinHasFiles = false; // at least one file was joined
  bool FJoinMixed = false;    // the joined files differ in encoding or mark
  TCodePageID FJoinCodePage = cpNotDetected;
  bool FJoinBOM = false;

  int32_t FStopError = 0;
  // The transliteration table and what it was built for.
  TTransliteration FTransliteration;
  int32_t FTransliterationId = -1;
  std::string FTransliterationFile;
  bool FTransliterationReverse = false;
  // The tree of tmXML holds no node: the text stays in CurrentText.
  bool FXMLEmpty = false;
  // Whether the steps of the loaded text have started; a second start begins
  // again from LoadedText where a transformation is on, or where a stop cut
  // them short (FStepsCut: even the line-break step leaves a half-converted
  // text then).
  bool FStepsStarted = false;
  bool FStepsCut = false;
  // Tells the work stop check of the thread (TWorkStopCheck) that a step
  // went through the text: a stop between two steps throws EWorkStopped.
  void StepDone();
};

// The long passes of a conversion over a text in memory that a stop ends (see
// the top of this file): the copy made at the load, the binary test, the
// steps, the line-break conversion, and the write, chunk by chunk.
enum class TMorphexPass { Load, BinaryTest, Steps, LineBreaks, Write };

// Test seam: AHook (a plain function, may be null) is called with the pass
// and how far it has come (the bytes of its text gone through; a step: the
// text's size; a write: the bytes written before the chunk) each time a pass
// tells the work stop check so (every kWorkStopCheckBytes; a step, after it
// ran; a write, before each of its chunks), on the thread that converts, so
// that tests can stop a conversion at a given pass and count what it did
// after. Not synchronised with a call under way; tests only.
void MorphexOnPassForTests(void (*AHook)(TMorphexPass APass, uint64_t ADone));
