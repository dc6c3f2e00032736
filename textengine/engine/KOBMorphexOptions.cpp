// The option table of the engine: every option by name, with its text form.
// The table below is generated from the option documentation; keep it in its
// order when options are added.
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <variant>

#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/FormatSettings.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

using M = TMorphexObj;
// std::monostate: a read-only object option without a text form.
using TOptionField = std::variant<std::monostate, bool M::*, std::string M::*, int32_t M::*, uint32_t M::*,
                                  double M::*, TWritingType M::*, TFontStyleType M::*, TConjunction M::*,
                                  TMorphexNumberList M::*>;

// One row ties an option's name to a pointer to member of TMorphexObj. A pointer to member names a
// field without naming an object, so this single constant table serves whichever TMorphexObj the
// accessors are called on: they supply the object themselves with this->*field. The rows hold no
// option values, and neither setting nor reading an option changes the table.
struct TOptionEntry {
  // The key FindOption searches for and the text OptionNames hands out. It is a string literal
  // with static lifetime, which matters because the index in FindOption keeps views of these
  // characters and not copies of them.
  const char* Name;
  // The variant's active alternative doubles as the type tag of the option: it is chosen at
  // compile time from the declared type of the member, and std::visit later picks the parser or
  // formatter by it. A member whose type matches no alternative will not compile here. Supporting
  // a new type therefore means a new alternative in TOptionField and a look at the branches of
  // both SetOptionByName and GetOptionByName.
  TOptionField Field;
};

// A row pairs the name as text with the member it stands for, and the compiler does not check that
// the two agree: a name set beside another member would still compile and would then read and
// write that other field. The {} of the ActionList rows value-initialises the variant to its first
// alternative, std::monostate, so that alternative has to stay first in TOptionField. The row
// order is visible outside, since OptionNames lists the names in it.
const TOptionEntry kOptions[] = {
      {"FileName", &TMorphexObj::FileName},
      {"FileNumber", &TMorphexObj::FileNumber},
      {"FileCount", &TMorphexObj::FileCount},
      {"FileCountOffset", &TMorphexObj::FileCountOffset},
      {"FileCountIncrement", &TMorphexObj::FileCountIncrement},
      {"CodePageRead", &TMorphexObj::CodePageRead},
      {"CodePageWrite", &TMorphexObj::CodePageWrite},
      {"CodePageWriteBOM", &TMorphexObj::CodePageWriteBOM},
      {"LineBreakRead", &TMorphexObj::LineBreakRead},
      {"LineBreakWrite", &TMorphexObj::LineBreakWrite},
      {"CSVSeparatorFieldsRead", &TMorphexObj::CSVSeparatorFieldsRead},
      {"CSVSeparatorFieldsWrite", &TMorphexObj::CSVSeparatorFieldsWrite},
      {"CSVSeparatorLinesRead", &TMorphexObj::CSVSeparatorLinesRead},
      {"CSVSeparatorLinesWrite", &TMorphexObj::CSVSeparatorLinesWrite},
      {"CSVQuoteCharRead", &TMorphexObj::CSVQuoteCharRead},
      {"CSVQuoteCharWrite", &TMorphexObj::CSVQuoteCharWrite},
      {"CSVQuoteOnlyIfNecessary", &TMorphexObj::CSVQuoteOnlyIfNecessary},
      {"CSVShortenedDataSetRead", &TMorphexObj::CSVShortenedDataSetRead},
      {"CSVShortenedDataSetWrite", &TMorphexObj::CSVShortenedDataSetWrite},
      {"CSVWriteWithReadSettings", &TMorphexObj::CSVWriteWithReadSettings},
      {"SaveOnlyIfChanged", &TMorphexObj::SaveOnlyIfChanged},
      {"AllowImageExport", &TMorphexObj::AllowImageExport},
      {"ImageExportFontName", &TMorphexObj::ImageExportFontName},
      {"ImageExportFontSize", &TMorphexObj::ImageExportFontSize},
      {"ImageExportFontStyle", &TMorphexObj::ImageExportFontStyle},
      {"ImageExportFontColor", &TMorphexObj::ImageExportFontColor},
      {"ImageExportBackgroundColor", &TMorphexObj::ImageExportBackgroundColor},
      {"ImageExportLineSpacing", &TMorphexObj::ImageExportLineSpacing},
      {"ImageExportMarginTop", &TMorphexObj::ImageExportMarginTop},
      {"ImageExportMarginLeft", &TMorphexObj::ImageExportMarginLeft},
      {"ImageExportMarginBottom", &TMorphexObj::ImageExportMarginBottom},
      {"ImageExportMarginRight", &TMorphexObj::ImageExportMarginRight},
      {"NumFVal", &TMorphexObj::NumFVal},
      {"NumFIncrement", &TMorphexObj::NumFIncrement},
      {"NumFStart", &TMorphexObj::NumFStart},
      {"NumFAVal", &TMorphexObj::NumFAVal},
      {"NumFAIncrement", &TMorphexObj::NumFAIncrement},
      {"NumFAStart", &TMorphexObj::NumFAStart},
      {"FileJoinActionsBefore", &TMorphexObj::FileJoinActionsBefore},
      {"FileJoinActionsAfter", &TMorphexObj::FileJoinActionsAfter},
      {"FileJoinTrimBegin", &TMorphexObj::FileJoinTrimBegin},
      {"FileJoinTrimEnd", &TMorphexObj::FileJoinTrimEnd},
      {"FileJoinBetweenLinebreak", &TMorphexObj::FileJoinBetweenLinebreak},
      {"FileJoinBetweenText", &TMorphexObj::FileJoinBetweenText},
      {"FileJoinBetweenTextVal", &TMorphexObj::FileJoinBetweenTextVal},
      {"FileSplitText", &TMorphexObj::FileSplitText},
      {"FileSplitRegex", &TMorphexObj::FileSplitRegex},
      {"FileSplitMode", &TMorphexObj::FileSplitMode},
      {"FileSplitKeepTextBegin", &TMorphexObj::FileSplitKeepTextBegin},
      {"FileSplitKeepTextEnd", &TMorphexObj::FileSplitKeepTextEnd},
      {"FileSplitTrimBegin", &TMorphexObj::FileSplitTrimBegin},
      {"FileSplitTrimEnd", &TMorphexObj::FileSplitTrimEnd},
      {"FileSplitMinChars", &TMorphexObj::FileSplitMinChars},
      {"FileSplitActionsBefore", &TMorphexObj::FileSplitActionsBefore},
      {"FileSplitActionsAfter", &TMorphexObj::FileSplitActionsAfter},
      {"PlaceholdersActive", &TMorphexObj::PlaceholdersActive},
      {"PlaceholdersReplaceBeforeProcessing", &TMorphexObj::PlaceholdersReplaceBeforeProcessing},
      {"PlaceholdersReplaceAfterProcessing", &TMorphexObj::PlaceholdersReplaceAfterProcessing},
      {"ActionListGeneral", {}},
      {"ActionListText", {}},
      {"ActionListLines", {}},
      {"ActionListCSV", {}},
      {"ActionListXML", {}},
      {"ActionTextReplace", &TMorphexObj::ActionTextReplace},
      {"ActionTextDelete", &TMorphexObj::ActionTextDelete},
      {"ActionTextWriting", &TMorphexObj::ActionTextWriting},
      {"ActionTextRewrite", &TMorphexObj::ActionTextRewrite},
      {"ActionTextTrim", &TMorphexObj::ActionTextTrim},
      {"ActionTextPrepend", &TMorphexObj::ActionTextPrepend},
      {"ActionTextAppend", &TMorphexObj::ActionTextAppend},
      {"ActionTextInsert", &TMorphexObj::ActionTextInsert},
      {"ActionTextDynamicInsertions", &TMorphexObj::ActionTextDynamicInsertions},
      {"ActionTextCounter", &TMorphexObj::ActionTextCounter},
      {"ActionTextTransliteration", &TMorphexObj::ActionTextTransliteration},
      {"ActionLinesReplaceLines", &TMorphexObj::ActionLinesReplaceLines},
      {"ActionLinesReplaceInLines", &TMorphexObj::ActionLinesReplaceInLines},
      {"ActionLinesDeleteLines", &TMorphexObj::ActionLinesDeleteLines},
      {"ActionLinesDeleteInLines", &TMorphexObj::ActionLinesDeleteInLines},
      {"ActionLinesSwap", &TMorphexObj::ActionLinesSwap},
      {"ActionLinesSort", &TMorphexObj::ActionLinesSort},
      {"ActionLinesTrim", &TMorphexObj::ActionLinesTrim},
      {"ActionLinesPrepend", &TMorphexObj::ActionLinesPrepend},
      {"ActionLinesAppend", &TMorphexObj::ActionLinesAppend},
      {"ActionLinesInsert", &TMorphexObj::ActionLinesInsert},
      {"ActionLinesLineBreaks", &TMorphexObj::ActionLinesLineBreaks},
      {"ActionLinesLineNumbers", &TMorphexObj::ActionLinesLineNumbers},
      {"ActionCSVReplaceFields", &TMorphexObj::ActionCSVReplaceFields},
      {"ActionCSVReplaceInFields", &TMorphexObj::ActionCSVReplaceInFields},
      {"ActionCSVDeleteColumns", &TMorphexObj::ActionCSVDeleteColumns},
      {"ActionCSVDeleteText", &TMorphexObj::ActionCSVDeleteText},
      {"ActionCSVTrim", &TMorphexObj::ActionCSVTrim},
      {"ActionCSVPrepend", &TMorphexObj::ActionCSVPrepend},
      {"ActionCSVAppend", &TMorphexObj::ActionCSVAppend},
      {"ActionCSVInsert", &TMorphexObj::ActionCSVInsert},
      {"ActionCSVWriting", &TMorphexObj::ActionCSVWriting},
      {"ActionCSVCalculations", &TMorphexObj::ActionCSVCalculations},
      {"ActionCSVChangeColumnOrder", &TMorphexObj::ActionCSVChangeColumnOrder},
      {"ActionXMLReplaceInInnerTexts", &TMorphexObj::ActionXMLReplaceInInnerTexts},
      {"ActionXMLReplaceInTagNames", &TMorphexObj::ActionXMLReplaceInTagNames},
      {"ActionXMLReplaceInAttributeNames", &TMorphexObj::ActionXMLReplaceInAttributeNames},
      {"ActionXMLReplaceInAttributeValues", &TMorphexObj::ActionXMLReplaceInAttributeValues},
      {"ActionXMLDeleteText", &TMorphexObj::ActionXMLDeleteText},
      {"ActionXMLDeleteElements", &TMorphexObj::ActionXMLDeleteElements},
      {"ActionXMLDeleteAttributes", &TMorphexObj::ActionXMLDeleteAttributes},
      {"ActionXMLTrim", &TMorphexObj::ActionXMLTrim},
      {"ActionXMLPrepend", &TMorphexObj::ActionXMLPrepend},
      {"ActionXMLAppend", &TMorphexObj::ActionXMLAppend},
      {"ActionXMLInsert", &TMorphexObj::ActionXMLInsert},
      {"ActionXMLWriting", &TMorphexObj::ActionXMLWriting},
      {"ActionFilesJoin", &TMorphexObj::ActionFilesJoin},
      {"ActionFileSplit", &TMorphexObj::ActionFileSplit},
      {"TextReplaceSearchFor", &TMorphexObj::TextReplaceSearchFor},
      {"TextReplaceReplaceWith", &TMorphexObj::TextReplaceReplaceWith},
      {"TextReplaceCaseSensitive", &TMorphexObj::TextReplaceCaseSensitive},
      {"TextReplaceRegEx", &TMorphexObj::TextReplaceRegEx},
      {"TextReplaceLineWiseSearch", &TMorphexObj::TextReplaceLineWiseSearch},
      {"TextReplaceLineWiseReplace", &TMorphexObj::TextReplaceLineWiseReplace},
      {"TextDeleteText", &TMorphexObj::TextDeleteText},
      {"TextDeleteCaseSensitive", &TMorphexObj::TextDeleteCaseSensitive},
      {"TextDeleteRegEx", &TMorphexObj::TextDeleteRegEx},
      {"TextDeleteLineWise", &TMorphexObj::TextDeleteLineWise},
      {"TextTrimLeft", &TMorphexObj::TextTrimLeft},
      {"TextTrimRight", &TMorphexObj::TextTrimRight},
      {"TextPrependText", &TMorphexObj::TextPrependText},
      {"TextAppendText", &TMorphexObj::TextAppendText},
      {"TextInsertText", &TMorphexObj::TextInsertText},
      {"TextInsertPosition", &TMorphexObj::TextInsertPosition},
      {"TextCounterSearchFor", &TMorphexObj::TextCounterSearchFor},
      {"TextCounterStartVal", &TMorphexObj::TextCounterStartVal},
      {"TextCounterIncrement", &TMorphexObj::TextCounterIncrement},
      {"TextCounterIncrementSkip", &TMorphexObj::TextCounterIncrementSkip},
      {"TextWritingType", &TMorphexObj::TextWritingType},
      {"TextWritingFirstLetterOfEachLineUppercase", &TMorphexObj::TextWritingFirstLetterOfEachLineUppercase},
      {"TextRewriteSeparateCamelCase", &TMorphexObj::TextRewriteSeparateCamelCase},
      {"TextRewriteDiacriticsToAlternative", &TMorphexObj::TextRewriteDiacriticsToAlternative},
      {"TextRewriteDiacriticsToLetters", &TMorphexObj::TextRewriteDiacriticsToLetters},
      {"TextRewriteUrlEncode", &TMorphexObj::TextRewriteUrlEncode},
      {"TextRewriteUrlDecode", &TMorphexObj::TextRewriteUrlDecode},
      {"TextRewriteNamedCharsEncode", &TMorphexObj::TextRewriteNamedCharsEncode},
      {"TextRewriteNamedCharsDecode", &TMorphexObj::TextRewriteNamedCharsDecode},
      {"TextRewriteXMLSyntaxCharsEncode", &TMorphexObj::TextRewriteXMLSyntaxCharsEncode},
      {"TextRewriteXMLSyntaxCharsDecode", &TMorphexObj::TextRewriteXMLSyntaxCharsDecode},
      {"TextRewriteHTMLLinkWebsites", &TMorphexObj::TextRewriteHTMLLinkWebsites},
      {"TextRewriteHTMLLinkEMailAdresses", &TMorphexObj::TextRewriteHTMLLinkEMailAdresses},
      {"TextRewriteRemoveTags", &TMorphexObj::TextRewriteRemoveTags},
      {"TextRewriteRemoveDoubleSpaces", &TMorphexObj::TextRewriteRemoveDoubleSpaces},
      {"TextRewriteRemoveDoubleTabs", &TMorphexObj::TextRewriteRemoveDoubleTabs},
      {"TextRewriteRemoveDoubleLineBreaks", &TMorphexObj::TextRewriteRemoveDoubleLineBreaks},
      {"TextTransliteration", &TMorphexObj::TextTransliteration},
      {"TextTransliterationCustomRulesFile", &TMorphexObj::TextTransliterationCustomRulesFile},
      {"TextTransliterationReverse", &TMorphexObj::TextTransliterationReverse},
      {"TextTransliterationGenerateMissingLowercaseLetters", &TMorphexObj::TextTransliterationGenerateMissingLowercaseLetters},
      {"TextTransliterationGenerateMissingUppercaseLetters", &TMorphexObj::TextTransliterationGenerateMissingUppercaseLetters},
      {"TextTransliterationReplaceDiacritics", &TMorphexObj::TextTransliterationReplaceDiacritics},
      {"TextTransliterationRemoveDiacritics", &TMorphexObj::TextTransliterationRemoveDiacritics},
      {"LinesReplaceLinesLineNumbersOn", &TMorphexObj::LinesReplaceLinesLineNumbersOn},
      {"LinesReplaceLinesLineNumbers", &TMorphexObj::LinesReplaceLinesLineNumbers},
      {"LinesReplaceLinesLineNumbersAll", &TMorphexObj::LinesReplaceLinesLineNumbersAll},
      {"LinesReplaceLinesLineNumbersReplaceWith", &TMorphexObj::LinesReplaceLinesLineNumbersReplaceWith},
      {"LinesReplaceLinesContainingTextOn", &TMorphexObj::LinesReplaceLinesContainingTextOn},
      {"LinesReplaceLinesContainingTextSearchText", &TMorphexObj::LinesReplaceLinesContainingTextSearchText},
      {"LinesReplaceLinesContainingTextCaseSensitive", &TMorphexObj::LinesReplaceLinesContainingTextCaseSensitive},
      {"LinesReplaceLinesContainingTextRegEx", &TMorphexObj::LinesReplaceLinesContainingTextRegEx},
      {"LinesReplaceLinesContainingTextMatchWholeLine", &TMorphexObj::LinesReplaceLinesContainingTextMatchWholeLine},
      {"LinesReplaceLinesContainingTextReplaceWith", &TMorphexObj::LinesReplaceLinesContainingTextReplaceWith},
      {"LinesReplaceInLinesSearchFor", &TMorphexObj::LinesReplaceInLinesSearchFor},
      {"LinesReplaceInLinesReplaceWith", &TMorphexObj::LinesReplaceInLinesReplaceWith},
      {"LinesReplaceInLinesCaseSensitive", &TMorphexObj::LinesReplaceInLinesCaseSensitive},
      {"LinesReplaceInLinesRegEx", &TMorphexObj::LinesReplaceInLinesRegEx},
      {"LinesReplaceInLinesLinesOn", &TMorphexObj::LinesReplaceInLinesLinesOn},
      {"LinesReplaceInLinesLinesLineNumbers", &TMorphexObj::LinesReplaceInLinesLinesLineNumbers},
      {"LinesReplaceInLinesLinesAll", &TMorphexObj::LinesReplaceInLinesLinesAll},
      {"LinesReplaceInLinesContainingTextOn", &TMorphexObj::LinesReplaceInLinesContainingTextOn},
      {"LinesReplaceInLinesContainingTextSearchText", &TMorphexObj::LinesReplaceInLinesContainingTextSearchText},
      {"LinesReplaceInLinesContainingTextCaseSensitive", &TMorphexObj::LinesReplaceInLinesContainingTextCaseSensitive},
      {"LinesReplaceInLinesContainingTextRegEx", &TMorphexObj::LinesReplaceInLinesContainingTextRegEx},
      {"LinesReplaceInLinesContainingTextMatchWholeLine", &TMorphexObj::LinesReplaceInLinesContainingTextMatchWholeLine},
      {"LinesDeleteLinesLineNumbersOn", &TMorphexObj::LinesDeleteLinesLineNumbersOn},
      {"LinesDeleteLinesLineNumbersBegin", &TMorphexObj::LinesDeleteLinesLineNumbersBegin},
      {"LinesDeleteLinesLineNumbersEnd", &TMorphexObj::LinesDeleteLinesLineNumbersEnd},
      {"LinesDeleteLinesLineNumbersAfter", &TMorphexObj::LinesDeleteLinesLineNumbersAfter},
      {"LinesDeleteLinesLengthOn", &TMorphexObj::LinesDeleteLinesLengthOn},
      {"LinesDeleteLinesLengthMoreCharsThan", &TMorphexObj::LinesDeleteLinesLengthMoreCharsThan},
      {"LinesDeleteLinesLengthLessCharsThan", &TMorphexObj::LinesDeleteLinesLengthLessCharsThan},
      {"LinesDeleteLinesContentOn", &TMorphexObj::LinesDeleteLinesContentOn},
      {"LinesDeleteLinesContentAfter", &TMorphexObj::LinesDeleteLinesContentAfter},
      {"LinesDeleteLinesContentBefore", &TMorphexObj::LinesDeleteLinesContentBefore},
      {"LinesDeleteLinesContainingTextOn", &TMorphexObj::LinesDeleteLinesContainingTextOn},
      {"LinesDeleteLinesContainingTextSearchText", &TMorphexObj::LinesDeleteLinesContainingTextSearchText},
      {"LinesDeleteLinesContainingTextCaseSensitive", &TMorphexObj::LinesDeleteLinesContainingTextCaseSensitive},
      {"LinesDeleteLinesContainingTextRegEx", &TMorphexObj::LinesDeleteLinesContainingTextRegEx},
      {"LinesDeleteLinesContainingTextBegin", &TMorphexObj::LinesDeleteLinesContainingTextBegin},
      {"LinesDeleteLinesContainingTextMatchWholeLine", &TMorphexObj::LinesDeleteLinesContainingTextMatchWholeLine},
      {"LinesDeleteLinesContainingTextReverse", &TMorphexObj::LinesDeleteLinesContainingTextReverse},
      {"LinesDeleteLinesWhitespace", &TMorphexObj::LinesDeleteLinesWhitespace},
      {"LinesDeleteLinesEmpty", &TMorphexObj::LinesDeleteLinesEmpty},
      {"LinesDeleteLinesDouble", &TMorphexObj::LinesDeleteLinesDouble},
      {"LinesDeleteInLinesText", &TMorphexObj::LinesDeleteInLinesText},
      {"LinesDeleteInLinesTextCaseSensitive", &TMorphexObj::LinesDeleteInLinesTextCaseSensitive},
      {"LinesDeleteInLinesTextRegEx", &TMorphexObj::LinesDeleteInLinesTextRegEx},
      {"LinesDeleteInLinesLinesOn", &TMorphexObj::LinesDeleteInLinesLinesOn},
      {"LinesDeleteInLinesLinesLineNumbers", &TMorphexObj::LinesDeleteInLinesLinesLineNumbers},
      {"LinesDeleteInLinesLinesAll", &TMorphexObj::LinesDeleteInLinesLinesAll},
      {"LinesDeleteInLinesContainingTextOn", &TMorphexObj::LinesDeleteInLinesContainingTextOn},
      {"LinesDeleteInLinesContainingTextSearchText", &TMorphexObj::LinesDeleteInLinesContainingTextSearchText},
      {"LinesDeleteInLinesContainingTextCaseSensitive", &TMorphexObj::LinesDeleteInLinesContainingTextCaseSensitive},
      {"LinesDeleteInLinesContainingTextRegEx", &TMorphexObj::LinesDeleteInLinesContainingTextRegEx},
      {"LinesDeleteInLinesContainingTextMatchWholeLine", &TMorphexObj::LinesDeleteInLinesContainingTextMatchWholeLine},
      {"LinesSortMode", &TMorphexObj::LinesSortMode},
      {"LinesSortIgnoreWhitespace", &TMorphexObj::LinesSortIgnoreWhitespace},
      {"LinesSortFromActive", &TMorphexObj::LinesSortFromActive},
      {"LinesSortFrom", &TMorphexObj::LinesSortFrom},
      {"LinesSwapLineNumbers1", &TMorphexObj::LinesSwapLineNumbers1},
      {"LinesSwapLineNumbers2", &TMorphexObj::LinesSwapLineNumbers2},
      {"LinesTrimLeftLineNumbers", &TMorphexObj::LinesTrimLeftLineNumbers},
      {"LinesTrimLeftAllLines", &TMorphexObj::LinesTrimLeftAllLines},
      {"LinesTrimRightLineNumbers", &TMorphexObj::LinesTrimRightLineNumbers},
      {"LinesTrimRightAllLines", &TMorphexObj::LinesTrimRightAllLines},
      {"LinesPrependText", &TMorphexObj::LinesPrependText},
      {"LinesPrependLinesOn", &TMorphexObj::LinesPrependLinesOn},
      {"LinesPrependLinesLineNumbers", &TMorphexObj::LinesPrependLinesLineNumbers},
      {"LinesPrependLinesAll", &TMorphexObj::LinesPrependLinesAll},
      {"LinesPrependLinesContainingTextOn", &TMorphexObj::LinesPrependLinesContainingTextOn},
      {"LinesPrependLinesContainingTextSearchText", &TMorphexObj::LinesPrependLinesContainingTextSearchText},
      {"LinesPrependLinesContainingTextCaseSensitive", &TMorphexObj::LinesPrependLinesContainingTextCaseSensitive},
      {"LinesPrependLinesContainingTextRegEx", &TMorphexObj::LinesPrependLinesContainingTextRegEx},
      {"LinesPrependLinesContainingTextMatchWholeLine", &TMorphexObj::LinesPrependLinesContainingTextMatchWholeLine},
      {"LinesAppendText", &TMorphexObj::LinesAppendText},
      {"LinesAppendLinesOn", &TMorphexObj::LinesAppendLinesOn},
      {"LinesAppendLinesLineNumbers", &TMorphexObj::LinesAppendLinesLineNumbers},
      {"LinesAppendLinesAll", &TMorphexObj::LinesAppendLinesAll},
      {"LinesAppendLinesContainingTextOn", &TMorphexObj::LinesAppendLinesContainingTextOn},
      {"LinesAppendLinesContainingTextSearchText", &TMorphexObj::LinesAppendLinesContainingTextSearchText},
      {"LinesAppendLinesContainingTextCaseSensitive", &TMorphexObj::LinesAppendLinesContainingTextCaseSensitive},
      {"LinesAppendLinesContainingTextRegEx", &TMorphexObj::LinesAppendLinesContainingTextRegEx},
      {"LinesAppendLinesContainingTextMatchWholeLine", &TMorphexObj::LinesAppendLinesContainingTextMatchWholeLine},
      {"LinesInsertText", &TMorphexObj::LinesInsertText},
      {"LinesInsertPosition", &TMorphexObj::LinesInsertPosition},
      {"LinesInsertLinesOn", &TMorphexObj::LinesInsertLinesOn},
      {"LinesInsertLinesLineNumbers", &TMorphexObj::LinesInsertLinesLineNumbers},
      {"LinesInsertLinesAll", &TMorphexObj::LinesInsertLinesAll},
      {"LinesInsertLinesContainingTextOn", &TMorphexObj::LinesInsertLinesContainingTextOn},
      {"LinesInsertLinesContainingTextSearchText", &TMorphexObj::LinesInsertLinesContainingTextSearchText},
      {"LinesInsertLinesContainingTextCaseSensitive", &TMorphexObj::LinesInsertLinesContainingTextCaseSensitive},
      {"LinesInsertLinesContainingTextRegEx", &TMorphexObj::LinesInsertLinesContainingTextRegEx},
      {"LinesInsertLinesContainingTextMatchWholeLine", &TMorphexObj::LinesInsertLinesContainingTextMatchWholeLine},
      {"LinesLineNumbersStart", &TMorphexObj::LinesLineNumbersStart},
      {"LinesLineNumbersInterval", &TMorphexObj::LinesLineNumbersInterval},
      {"LinesLineBreaksRemove", &TMorphexObj::LinesLineBreaksRemove},
      {"LinesLineBreaksRemoveReplaceWithSpace", &TMorphexObj::LinesLineBreaksRemoveReplaceWithSpace},
      {"LinesLineBreaksInsert", &TMorphexObj::LinesLineBreaksInsert},
      {"LinesLineBreaksInsertAfter", &TMorphexObj::LinesLineBreaksInsertAfter},
      {"CSVReplaceFieldsOn", &TMorphexObj::CSVReplaceFieldsOn},
      {"CSVReplaceFieldsText", &TMorphexObj::CSVReplaceFieldsText},
      {"CSVReplaceFieldsColumns", &TMorphexObj::CSVReplaceFieldsColumns},
      {"CSVReplaceFieldsColumnsAll", &TMorphexObj::CSVReplaceFieldsColumnsAll},
      {"CSVReplaceFieldsLines", &TMorphexObj::CSVReplaceFieldsLines},
      {"CSVReplaceFieldsLinesAll", &TMorphexObj::CSVReplaceFieldsLinesAll},
      {"CSVReplaceFieldsEmptyOn", &TMorphexObj::CSVReplaceFieldsEmptyOn},
      {"CSVReplaceFieldsEmptyText", &TMorphexObj::CSVReplaceFieldsEmptyText},
      {"CSVReplaceFieldsEmptyColumns", &TMorphexObj::CSVReplaceFieldsEmptyColumns},
      {"CSVReplaceFieldsEmptyColumnsAll", &TMorphexObj::CSVReplaceFieldsEmptyColumnsAll},
      {"CSVReplaceFieldsEmptyLines", &TMorphexObj::CSVReplaceFieldsEmptyLines},
      {"CSVReplaceFieldsEmptyLinesAll", &TMorphexObj::CSVReplaceFieldsEmptyLinesAll},
      {"CSVReplaceFieldsEmptyAlsoIfWhitespaceOnly", &TMorphexObj::CSVReplaceFieldsEmptyAlsoIfWhitespaceOnly},
      {"CSVReplaceFieldsNotEmptyOn", &TMorphexObj::CSVReplaceFieldsNotEmptyOn},
      {"CSVReplaceFieldsNotEmptyText", &TMorphexObj::CSVReplaceFieldsNotEmptyText},
      {"CSVReplaceFieldsNotEmptyColumns", &TMorphexObj::CSVReplaceFieldsNotEmptyColumns},
      {"CSVReplaceFieldsNotEmptyColumnsAll", &TMorphexObj::CSVReplaceFieldsNotEmptyColumnsAll},
      {"CSVReplaceFieldsNotEmptyLines", &TMorphexObj::CSVReplaceFieldsNotEmptyLines},
      {"CSVReplaceFieldsNotEmptyLinesAll", &TMorphexObj::CSVReplaceFieldsNotEmptyLinesAll},
      {"CSVReplaceFieldsNotEmptyAlsoIfWhitespaceOnly", &TMorphexObj::CSVReplaceFieldsNotEmptyAlsoIfWhitespaceOnly},
      {"CSVReplaceInFieldsSearchFor", &TMorphexObj::CSVReplaceInFieldsSearchFor},
      {"CSVReplaceInFieldsReplaceWith", &TMorphexObj::CSVReplaceInFieldsReplaceWith},
      {"CSVReplaceInFieldsCaseSensitive", &TMorphexObj::CSVReplaceInFieldsCaseSensitive},
      {"CSVReplaceInFieldsRegEx", &TMorphexObj::CSVReplaceInFieldsRegEx},
      {"CSVReplaceInFieldsMatchAll", &TMorphexObj::CSVReplaceInFieldsMatchAll},
      {"CSVReplaceInFieldsColumns", &TMorphexObj::CSVReplaceInFieldsColumns},
      {"CSVReplaceInFieldsColumnsAll", &TMorphexObj::CSVReplaceInFieldsColumnsAll},
      {"CSVReplaceInFieldsLines", &TMorphexObj::CSVReplaceInFieldsLines},
      {"CSVReplaceInFieldsLinesAll", &TMorphexObj::CSVReplaceInFieldsLinesAll},
      {"CSVDeleteColumns", &TMorphexObj::CSVDeleteColumns},
      {"CSVDeleteText", &TMorphexObj::CSVDeleteText},
      {"CSVDeleteTextCaseSensitive", &TMorphexObj::CSVDeleteTextCaseSensitive},
      {"CSVDeleteTextRegEx", &TMorphexObj::CSVDeleteTextRegEx},
      {"CSVDeleteTextMatchAll", &TMorphexObj::CSVDeleteTextMatchAll},
      {"CSVDeleteTextColumns", &TMorphexObj::CSVDeleteTextColumns},
      {"CSVDeleteTextColumnsAll", &TMorphexObj::CSVDeleteTextColumnsAll},
      {"CSVDeleteTextLines", &TMorphexObj::CSVDeleteTextLines},
      {"CSVDeleteTextLinesAll", &TMorphexObj::CSVDeleteTextLinesAll},
      {"CSVTrimLeft", &TMorphexObj::CSVTrimLeft},
      {"CSVTrimLeftColumns", &TMorphexObj::CSVTrimLeftColumns},
      {"CSVTrimLeftColumnsAll", &TMorphexObj::CSVTrimLeftColumnsAll},
      {"CSVTrimLeftLines", &TMorphexObj::CSVTrimLeftLines},
      {"CSVTrimLeftLinesAll", &TMorphexObj::CSVTrimLeftLinesAll},
      {"CSVTrimRight", &TMorphexObj::CSVTrimRight},
      {"CSVTrimRightColumns", &TMorphexObj::CSVTrimRightColumns},
      {"CSVTrimRightColumnsAll", &TMorphexObj::CSVTrimRightColumnsAll},
      {"CSVTrimRightLines", &TMorphexObj::CSVTrimRightLines},
      {"CSVTrimRightLinesAll", &TMorphexObj::CSVTrimRightLinesAll},
      {"CSVPrependText", &TMorphexObj::CSVPrependText},
      {"CSVPrependColumns", &TMorphexObj::CSVPrependColumns},
      {"CSVPrependColumnsAll", &TMorphexObj::CSVPrependColumnsAll},
      {"CSVPrependLines", &TMorphexObj::CSVPrependLines},
      {"CSVPrependLinesAll", &TMorphexObj::CSVPrependLinesAll},
      {"CSVAppendText", &TMorphexObj::CSVAppendText},
      {"CSVAppendColumns", &TMorphexObj::CSVAppendColumns},
      {"CSVAppendColumnsAll", &TMorphexObj::CSVAppendColumnsAll},
      {"CSVAppendLines", &TMorphexObj::CSVAppendLines},
      {"CSVAppendLinesAll", &TMorphexObj::CSVAppendLinesAll},
      {"CSVInsertText", &TMorphexObj::CSVInsertText},
      {"CSVInsertPosition", &TMorphexObj::CSVInsertPosition},
      {"CSVInsertColumns", &TMorphexObj::CSVInsertColumns},
      {"CSVInsertColumnsAll", &TMorphexObj::CSVInsertColumnsAll},
      {"CSVInsertLines", &TMorphexObj::CSVInsertLines},
      {"CSVInsertLinesAll", &TMorphexObj::CSVInsertLinesAll},
      {"CSVWritingUpperCase", &TMorphexObj::CSVWritingUpperCase},
      {"CSVWritingUpperCaseColumns", &TMorphexObj::CSVWritingUpperCaseColumns},
      {"CSVWritingUpperCaseColumnsAll", &TMorphexObj::CSVWritingUpperCaseColumnsAll},
      {"CSVWritingUpperCaseLines", &TMorphexObj::CSVWritingUpperCaseLines},
      {"CSVWritingUpperCaseLinesAll", &TMorphexObj::CSVWritingUpperCaseLinesAll},
      {"CSVWritingLowerCase", &TMorphexObj::CSVWritingLowerCase},
      {"CSVWritingLowerCaseColumns", &TMorphexObj::CSVWritingLowerCaseColumns},
      {"CSVWritingLowerCaseColumnsAll", &TMorphexObj::CSVWritingLowerCaseColumnsAll},
      {"CSVWritingLowerCaseLines", &TMorphexObj::CSVWritingLowerCaseLines},
      {"CSVWritingLowerCaseLinesAll", &TMorphexObj::CSVWritingLowerCaseLinesAll},
      {"CSVWritingUpperCaseWords", &TMorphexObj::CSVWritingUpperCaseWords},
      {"CSVWritingUpperCaseWordsColumns", &TMorphexObj::CSVWritingUpperCaseWordsColumns},
      {"CSVWritingUpperCaseWordsColumnsAll", &TMorphexObj::CSVWritingUpperCaseWordsColumnsAll},
      {"CSVWritingUpperCaseWordsLines", &TMorphexObj::CSVWritingUpperCaseWordsLines},
      {"CSVWritingUpperCaseWordsLinesAll", &TMorphexObj::CSVWritingUpperCaseWordsLinesAll},
      {"CSVWritingUpperCaseFirst", &TMorphexObj::CSVWritingUpperCaseFirst},
      {"CSVWritingUpperCaseFirstColumns", &TMorphexObj::CSVWritingUpperCaseFirstColumns},
      {"CSVWritingUpperCaseFirstColumnsAll", &TMorphexObj::CSVWritingUpperCaseFirstColumnsAll},
      {"CSVWritingUpperCaseFirstLines", &TMorphexObj::CSVWritingUpperCaseFirstLines},
      {"CSVWritingUpperCaseFirstLinesAll", &TMorphexObj::CSVWritingUpperCaseFirstLinesAll},
      {"CSVCalculateValue", &TMorphexObj::CSVCalculateValue},
      {"CSVCalculateOperator", &TMorphexObj::CSVCalculateOperator},
      {"CSVCalculateColumns", &TMorphexObj::CSVCalculateColumns},
      {"CSVCalculateColumnsAll", &TMorphexObj::CSVCalculateColumnsAll},
      {"CSVCalculateLines", &TMorphexObj::CSVCalculateLines},
      {"CSVCalculateLinesAll", &TMorphexObj::CSVCalculateLinesAll},
      {"CSVChangeColumnOrderNewOrder", &TMorphexObj::CSVChangeColumnOrderNewOrder},
      {"CSVChangeColumnOrderDeleteColumnsNotListed", &TMorphexObj::CSVChangeColumnOrderDeleteColumnsNotListed},
      {"XMLReplaceInInnerTextSearchFor", &TMorphexObj::XMLReplaceInInnerTextSearchFor},
      {"XMLReplaceInInnerTextCaseSensitive", &TMorphexObj::XMLReplaceInInnerTextCaseSensitive},
      {"XMLReplaceInInnerTextRegEx", &TMorphexObj::XMLReplaceInInnerTextRegEx},
      {"XMLReplaceInInnerTextMatchAll", &TMorphexObj::XMLReplaceInInnerTextMatchAll},
      {"XMLReplaceInInnerTextReplaceWith", &TMorphexObj::XMLReplaceInInnerTextReplaceWith},
      {"XMLReplaceInInnerTextSelector", &TMorphexObj::XMLReplaceInInnerTextSelector},
      {"XMLReplaceInInnerTextAll", &TMorphexObj::XMLReplaceInInnerTextAll},
      {"XMLReplaceInTagNamesSearchFor", &TMorphexObj::XMLReplaceInTagNamesSearchFor},
      {"XMLReplaceInTagNamesCaseSensitive", &TMorphexObj::XMLReplaceInTagNamesCaseSensitive},
      {"XMLReplaceInTagNamesRegEx", &TMorphexObj::XMLReplaceInTagNamesRegEx},
      {"XMLReplaceInTagNamesMatchAll", &TMorphexObj::XMLReplaceInTagNamesMatchAll},
      {"XMLReplaceInTagNamesReplaceWith", &TMorphexObj::XMLReplaceInTagNamesReplaceWith},
      {"XMLReplaceInTagNamesSelector", &TMorphexObj::XMLReplaceInTagNamesSelector},
      {"XMLReplaceInTagNamesAll", &TMorphexObj::XMLReplaceInTagNamesAll},
      {"XMLReplaceInAttributeNamesSearchFor", &TMorphexObj::XMLReplaceInAttributeNamesSearchFor},
      {"XMLReplaceInAttributeNamesCaseSensitive", &TMorphexObj::XMLReplaceInAttributeNamesCaseSensitive},
      {"XMLReplaceInAttributeNamesRegEx", &TMorphexObj::XMLReplaceInAttributeNamesRegEx},
      {"XMLReplaceInAttributeNamesMatchAll", &TMorphexObj::XMLReplaceInAttributeNamesMatchAll},
      {"XMLReplaceInAttributeNamesReplaceWith", &TMorphexObj::XMLReplaceInAttributeNamesReplaceWith},
      {"XMLReplaceInAttributeNamesSelector", &TMorphexObj::XMLReplaceInAttributeNamesSelector},
      {"XMLReplaceInAttributeNamesAttributeNames", &TMorphexObj::XMLReplaceInAttributeNamesAttributeNames},
      {"XMLReplaceInAttributeNamesConjSelectorAttrNames", &TMorphexObj::XMLReplaceInAttributeNamesConjSelectorAttrNames},
      {"XMLReplaceInAttributeNamesAll", &TMorphexObj::XMLReplaceInAttributeNamesAll},
      {"XMLReplaceInAttributeValuesSearchFor", &TMorphexObj::XMLReplaceInAttributeValuesSearchFor},
      {"XMLReplaceInAttributeValuesCaseSensitive", &TMorphexObj::XMLReplaceInAttributeValuesCaseSensitive},
      {"XMLReplaceInAttributeValuesRegEx", &TMorphexObj::XMLReplaceInAttributeValuesRegEx},
      {"XMLReplaceInAttributeValuesMatchAll", &TMorphexObj::XMLReplaceInAttributeValuesMatchAll},
      {"XMLReplaceInAttributeValuesReplaceWith", &TMorphexObj::XMLReplaceInAttributeValuesReplaceWith},
      {"XMLReplaceInAttributeValuesSelector", &TMorphexObj::XMLReplaceInAttributeValuesSelector},
      {"XMLReplaceInAttributeValuesAttributeNames", &TMorphexObj::XMLReplaceInAttributeValuesAttributeNames},
      {"XMLReplaceInAttributeValuesConjSelectorAttrNames", &TMorphexObj::XMLReplaceInAttributeValuesConjSelectorAttrNames},
      {"XMLReplaceInAttributeValuesAll", &TMorphexObj::XMLReplaceInAttributeValuesAll},
      {"XMLDeleteFromInnerText", &TMorphexObj::XMLDeleteFromInnerText},
      {"XMLDeleteFromInnerTextText", &TMorphexObj::XMLDeleteFromInnerTextText},
      {"XMLDeleteFromInnerTextCaseSensitive", &TMorphexObj::XMLDeleteFromInnerTextCaseSensitive},
      {"XMLDeleteFromInnerTextRegEx", &TMorphexObj::XMLDeleteFromInnerTextRegEx},
      {"XMLDeleteFromInnerTextMatchAll", &TMorphexObj::XMLDeleteFromInnerTextMatchAll},
      {"XMLDeleteFromInnerTextSelector", &TMorphexObj::XMLDeleteFromInnerTextSelector},
      {"XMLDeleteFromInnerTextAll", &TMorphexObj::XMLDeleteFromInnerTextAll},
      {"XMLDeleteFromTagNames", &TMorphexObj::XMLDeleteFromTagNames},
      {"XMLDeleteFromTagNamesText", &TMorphexObj::XMLDeleteFromTagNamesText},
      {"XMLDeleteFromTagNamesCaseSensitive", &TMorphexObj::XMLDeleteFromTagNamesCaseSensitive},
      {"XMLDeleteFromTagNamesRegEx", &TMorphexObj::XMLDeleteFromTagNamesRegEx},
      {"XMLDeleteFromTagNamesMatchAll", &TMorphexObj::XMLDeleteFromTagNamesMatchAll},
      {"XMLDeleteFromTagNamesSelector", &TMorphexObj::XMLDeleteFromTagNamesSelector},
      {"XMLDeleteFromTagNamesAll", &TMorphexObj::XMLDeleteFromTagNamesAll},
      {"XMLDeleteFromAttributeNames", &TMorphexObj::XMLDeleteFromAttributeNames},
      {"XMLDeleteFromAttributeNamesText", &TMorphexObj::XMLDeleteFromAttributeNamesText},
      {"XMLDeleteFromAttributeNamesCaseSensitive", &TMorphexObj::XMLDeleteFromAttributeNamesCaseSensitive},
      {"XMLDeleteFromAttributeNamesRegEx", &TMorphexObj::XMLDeleteFromAttributeNamesRegEx},
      {"XMLDeleteFromAttributeNamesMatchAll", &TMorphexObj::XMLDeleteFromAttributeNamesMatchAll},
      {"XMLDeleteFromAttributeNamesAttributeNames", &TMorphexObj::XMLDeleteFromAttributeNamesAttributeNames},
      {"XMLDeleteFromAttributeNamesSelector", &TMorphexObj::XMLDeleteFromAttributeNamesSelector},
      {"XMLDeleteFromAttributeNamesConjSelectorAttrNames", &TMorphexObj::XMLDeleteFromAttributeNamesConjSelectorAttrNames},
      {"XMLDeleteFromAttributeNamesAll", &TMorphexObj::XMLDeleteFromAttributeNamesAll},
      {"XMLDeleteFromAttributeValues", &TMorphexObj::XMLDeleteFromAttributeValues},
      {"XMLDeleteFromAttributeValuesText", &TMorphexObj::XMLDeleteFromAttributeValuesText},
      {"XMLDeleteFromAttributeValuesCaseSensitive", &TMorphexObj::XMLDeleteFromAttributeValuesCaseSensitive},
      {"XMLDeleteFromAttributeValuesRegEx", &TMorphexObj::XMLDeleteFromAttributeValuesRegEx},
      {"XMLDeleteFromAttributeValuesMatchAll", &TMorphexObj::XMLDeleteFromAttributeValuesMatchAll},
      {"XMLDeleteFromAttributeValuesAttributeNames", &TMorphexObj::XMLDeleteFromAttributeValuesAttributeNames},
      {"XMLDeleteFromAttributeValuesSelector", &TMorphexObj::XMLDeleteFromAttributeValuesSelector},
      {"XMLDeleteFromAttributeValuesConjSelectorAttrNames", &TMorphexObj::XMLDeleteFromAttributeValuesConjSelectorAttrNames},
      {"XMLDeleteFromAttributeValuesAll", &TMorphexObj::XMLDeleteFromAttributeValuesAll},
      {"XMLDeleteElementsMatchingSelector", &TMorphexObj::XMLDeleteElementsMatchingSelector},
      {"XMLDeleteElementsEmpty", &TMorphexObj::XMLDeleteElementsEmpty},
      {"XMLDeleteElementsWhitespace", &TMorphexObj::XMLDeleteElementsWhitespace},
      {"XMLDeleteAttributesWithNames", &TMorphexObj::XMLDeleteAttributesWithNames},
      {"XMLDeleteAttributesOfNodesMatchingSelector", &TMorphexObj::XMLDeleteAttributesOfNodesMatchingSelector},
      {"XMLDeleteAttributesAll", &TMorphexObj::XMLDeleteAttributesAll},
      {"XMLTrimTextLeft", &TMorphexObj::XMLTrimTextLeft},
      {"XMLTrimTextLeftMatchingSelector", &TMorphexObj::XMLTrimTextLeftMatchingSelector},
      {"XMLTrimTextLeftAll", &TMorphexObj::XMLTrimTextLeftAll},
      {"XMLTrimTextRight", &TMorphexObj::XMLTrimTextRight},
      {"XMLTrimTextRightMatchingSelector", &TMorphexObj::XMLTrimTextRightMatchingSelector},
      {"XMLTrimTextRightAll", &TMorphexObj::XMLTrimTextRightAll},
      {"XMLTrimAttributeValuesLeft", &TMorphexObj::XMLTrimAttributeValuesLeft},
      {"XMLTrimAttributeValuesLeftMatchingSelector", &TMorphexObj::XMLTrimAttributeValuesLeftMatchingSelector},
      {"XMLTrimAttributeValuesLeftAttributeNames", &TMorphexObj::XMLTrimAttributeValuesLeftAttributeNames},
      {"XMLTrimAttributeValuesLeftAll", &TMorphexObj::XMLTrimAttributeValuesLeftAll},
      {"XMLTrimAttributeValuesRight", &TMorphexObj::XMLTrimAttributeValuesRight},
      {"XMLTrimAttributeValuesRightMatchingSelector", &TMorphexObj::XMLTrimAttributeValuesRightMatchingSelector},
      {"XMLTrimAttributeValuesRightAttributeNames", &TMorphexObj::XMLTrimAttributeValuesRightAttributeNames},
      {"XMLTrimAttributeValuesRightAll", &TMorphexObj::XMLTrimAttributeValuesRightAll},
      {"XMLPrependToInnerText", &TMorphexObj::XMLPrependToInnerText},
      {"XMLPrependToInnerTextText", &TMorphexObj::XMLPrependToInnerTextText},
      {"XMLPrependToInnerTextSelector", &TMorphexObj::XMLPrependToInnerTextSelector},
      {"XMLPrependToInnerTextAll", &TMorphexObj::XMLPrependToInnerTextAll},
      {"XMLPrependToTagNames", &TMorphexObj::XMLPrependToTagNames},
      {"XMLPrependToTagNamesText", &TMorphexObj::XMLPrependToTagNamesText},
      {"XMLPrependToTagNamesSelector", &TMorphexObj::XMLPrependToTagNamesSelector},
      {"XMLPrependToTagNamesAll", &TMorphexObj::XMLPrependToTagNamesAll},
      {"XMLPrependToAttributeNames", &TMorphexObj::XMLPrependToAttributeNames},
      {"XMLPrependToAttributeNamesText", &TMorphexObj::XMLPrependToAttributeNamesText},
      {"XMLPrependToAttributeNamesAttributeNames", &TMorphexObj::XMLPrependToAttributeNamesAttributeNames},
      {"XMLPrependToAttributeNamesSelector", &TMorphexObj::XMLPrependToAttributeNamesSelector},
      {"XMLPrependToAttributeNamesConjSelectorAttrNames", &TMorphexObj::XMLPrependToAttributeNamesConjSelectorAttrNames},
      {"XMLPrependToAttributeNamesAll", &TMorphexObj::XMLPrependToAttributeNamesAll},
      {"XMLPrependToAttributeValues", &TMorphexObj::XMLPrependToAttributeValues},
      {"XMLPrependToAttributeValuesText", &TMorphexObj::XMLPrependToAttributeValuesText},
      {"XMLPrependToAttributeValuesAttributeNames", &TMorphexObj::XMLPrependToAttributeValuesAttributeNames},
      {"XMLPrependToAttributeValuesSelector", &TMorphexObj::XMLPrependToAttributeValuesSelector},
      {"XMLPrependToAttributeValuesConjSelectorAttrNames", &TMorphexObj::XMLPrependToAttributeValuesConjSelectorAttrNames},
      {"XMLPrependToAttributeValuesAll", &TMorphexObj::XMLPrependToAttributeValuesAll},
      {"XMLAppendToInnerText", &TMorphexObj::XMLAppendToInnerText},
      {"XMLAppendToInnerTextText", &TMorphexObj::XMLAppendToInnerTextText},
      {"XMLAppendToInnerTextSelector", &TMorphexObj::XMLAppendToInnerTextSelector},
      {"XMLAppendToInnerTextAll", &TMorphexObj::XMLAppendToInnerTextAll},
      {"XMLAppendToTagNames", &TMorphexObj::XMLAppendToTagNames},
      {"XMLAppendToTagNamesText", &TMorphexObj::XMLAppendToTagNamesText},
      {"XMLAppendToTagNamesSelector", &TMorphexObj::XMLAppendToTagNamesSelector},
      {"XMLAppendToTagNamesAll", &TMorphexObj::XMLAppendToTagNamesAll},
      {"XMLAppendToAttributeNames", &TMorphexObj::XMLAppendToAttributeNames},
      {"XMLAppendToAttributeNamesText", &TMorphexObj::XMLAppendToAttributeNamesText},
      {"XMLAppendToAttributeNamesAttributeNames", &TMorphexObj::XMLAppendToAttributeNamesAttributeNames},
      {"XMLAppendToAttributeNamesSelector", &TMorphexObj::XMLAppendToAttributeNamesSelector},
      {"XMLAppendToAttributeNamesConjSelectorAttrNames", &TMorphexObj::XMLAppendToAttributeNamesConjSelectorAttrNames},
      {"XMLAppendToAttributeNamesAll", &TMorphexObj::XMLAppendToAttributeNamesAll},
      {"XMLAppendToAttributeValues", &TMorphexObj::XMLAppendToAttributeValues},
      {"XMLAppendToAttributeValuesText", &TMorphexObj::XMLAppendToAttributeValuesText},
      {"XMLAppendToAttributeValuesAttributeNames", &TMorphexObj::XMLAppendToAttributeValuesAttributeNames},
      {"XMLAppendToAttributeValuesSelector", &TMorphexObj::XMLAppendToAttributeValuesSelector},
      {"XMLAppendToAttributeValuesConjSelectorAttrNames", &TMorphexObj::XMLAppendToAttributeValuesConjSelectorAttrNames},
      {"XMLAppendToAttributeValuesAll", &TMorphexObj::XMLAppendToAttributeValuesAll},
      {"XMLInsertIntoInnerText", &TMorphexObj::XMLInsertIntoInnerText},
      {"XMLInsertIntoInnerTextText", &TMorphexObj::XMLInsertIntoInnerTextText},
      {"XMLInsertIntoInnerTextPosition", &TMorphexObj::XMLInsertIntoInnerTextPosition},
      {"XMLInsertIntoInnerTextSelector", &TMorphexObj::XMLInsertIntoInnerTextSelector},
      {"XMLInsertIntoInnerTextAll", &TMorphexObj::XMLInsertIntoInnerTextAll},
      {"XMLInsertIntoTagNames", &TMorphexObj::XMLInsertIntoTagNames},
      {"XMLInsertIntoTagNamesText", &TMorphexObj::XMLInsertIntoTagNamesText},
      {"XMLInsertIntoTagNamesPosition", &TMorphexObj::XMLInsertIntoTagNamesPosition},
      {"XMLInsertIntoTagNamesSelector", &TMorphexObj::XMLInsertIntoTagNamesSelector},
      {"XMLInsertIntoTagNamesAll", &TMorphexObj::XMLInsertIntoTagNamesAll},
      {"XMLInsertIntoAttributeNames", &TMorphexObj::XMLInsertIntoAttributeNames},
      {"XMLInsertIntoAttributeNamesText", &TMorphexObj::XMLInsertIntoAttributeNamesText},
      {"XMLInsertIntoAttributeNamesPosition", &TMorphexObj::XMLInsertIntoAttributeNamesPosition},
      {"XMLInsertIntoAttributeNamesAttributeNames", &TMorphexObj::XMLInsertIntoAttributeNamesAttributeNames},
      {"XMLInsertIntoAttributeNamesSelector", &TMorphexObj::XMLInsertIntoAttributeNamesSelector},
      {"XMLInsertIntoAttributeNamesConjSelectorAttrNames", &TMorphexObj::XMLInsertIntoAttributeNamesConjSelectorAttrNames},
      {"XMLInsertIntoAttributeNamesAll", &TMorphexObj::XMLInsertIntoAttributeNamesAll},
      {"XMLInsertIntoAttributeValues", &TMorphexObj::XMLInsertIntoAttributeValues},
      {"XMLInsertIntoAttributeValuesText", &TMorphexObj::XMLInsertIntoAttributeValuesText},
      {"XMLInsertIntoAttributeValuesPosition", &TMorphexObj::XMLInsertIntoAttributeValuesPosition},
      {"XMLInsertIntoAttributeValuesAttributeNames", &TMorphexObj::XMLInsertIntoAttributeValuesAttributeNames},
      {"XMLInsertIntoAttributeValuesSelector", &TMorphexObj::XMLInsertIntoAttributeValuesSelector},
      {"XMLInsertIntoAttributeValuesConjSelectorAttrNames", &TMorphexObj::XMLInsertIntoAttributeValuesConjSelectorAttrNames},
      {"XMLInsertIntoAttributeValuesAll", &TMorphexObj::XMLInsertIntoAttributeValuesAll},
      {"XMLWritingUpperCase", &TMorphexObj::XMLWritingUpperCase},
      {"XMLWritingUpperCaseInnerTextSelector", &TMorphexObj::XMLWritingUpperCaseInnerTextSelector},
      {"XMLWritingUpperCaseInnerTextAll", &TMorphexObj::XMLWritingUpperCaseInnerTextAll},
      {"XMLWritingUpperCaseTagNamesSelector", &TMorphexObj::XMLWritingUpperCaseTagNamesSelector},
      {"XMLWritingUpperCaseTagNamesAll", &TMorphexObj::XMLWritingUpperCaseTagNamesAll},
      {"XMLWritingUpperCaseAttributeNamesAttributeNames", &TMorphexObj::XMLWritingUpperCaseAttributeNamesAttributeNames},
      {"XMLWritingUpperCaseAttributeNamesSelector", &TMorphexObj::XMLWritingUpperCaseAttributeNamesSelector},
      {"XMLWritingUpperCaseAttributeNamesConjSelectorAttrNames", &TMorphexObj::XMLWritingUpperCaseAttributeNamesConjSelectorAttrNames},
      {"XMLWritingUpperCaseAttributeNamesAll", &TMorphexObj::XMLWritingUpperCaseAttributeNamesAll},
      {"XMLWritingUpperCaseAttributeValuesAttributeNames", &TMorphexObj::XMLWritingUpperCaseAttributeValuesAttributeNames},
      {"XMLWritingUpperCaseAttributeValuesSelector", &TMorphexObj::XMLWritingUpperCaseAttributeValuesSelector},
      {"XMLWritingUpperCaseAttributeValuesConjSelectorAttrNames", &TMorphexObj::XMLWritingUpperCaseAttributeValuesConjSelectorAttrNames},
      {"XMLWritingUpperCaseAttributeValuesAll", &TMorphexObj::XMLWritingUpperCaseAttributeValuesAll},
      {"XMLWritingLowerCase", &TMorphexObj::XMLWritingLowerCase},
      {"XMLWritingLowerCaseInnerTextSelector", &TMorphexObj::XMLWritingLowerCaseInnerTextSelector},
      {"XMLWritingLowerCaseInnerTextAll", &TMorphexObj::XMLWritingLowerCaseInnerTextAll},
      {"XMLWritingLowerCaseTagNamesSelector", &TMorphexObj::XMLWritingLowerCaseTagNamesSelector},
      {"XMLWritingLowerCaseTagNamesAll", &TMorphexObj::XMLWritingLowerCaseTagNamesAll},
      {"XMLWritingLowerCaseAttributeNamesAttributeNames", &TMorphexObj::XMLWritingLowerCaseAttributeNamesAttributeNames},
      {"XMLWritingLowerCaseAttributeNamesSelector", &TMorphexObj::XMLWritingLowerCaseAttributeNamesSelector},
      {"XMLWritingLowerCaseAttributeNamesConjSelectorAttrNames", &TMorphexObj::XMLWritingLowerCaseAttributeNamesConjSelectorAttrNames},
      {"XMLWritingLowerCaseAttributeNamesAll", &TMorphexObj::XMLWritingLowerCaseAttributeNamesAll},
      {"XMLWritingLowerCaseAttributeValuesAttributeNames", &TMorphexObj::XMLWritingLowerCaseAttributeValuesAttributeNames},
      {"XMLWritingLowerCaseAttributeValuesSelector", &TMorphexObj::XMLWritingLowerCaseAttributeValuesSelector},
      {"XMLWritingLowerCaseAttributeValuesConjSelectorAttrNames", &TMorphexObj::XMLWritingLowerCaseAttributeValuesConjSelectorAttrNames},
      {"XMLWritingLowerCaseAttributeValuesAll", &TMorphexObj::XMLWritingLowerCaseAttributeValuesAll},
      {"XMLWritingUpperCaseWords", &TMorphexObj::XMLWritingUpperCaseWords},
      {"XMLWritingUpperCaseWordsInnerTextSelector", &TMorphexObj::XMLWritingUpperCaseWordsInnerTextSelector},
      {"XMLWritingUpperCaseWordsInnerTextAll", &TMorphexObj::XMLWritingUpperCaseWordsInnerTextAll},
      {"XMLWritingUpperCaseWordsTagNamesSelector", &TMorphexObj::XMLWritingUpperCaseWordsTagNamesSelector},
      {"XMLWritingUpperCaseWordsTagNamesAll", &TMorphexObj::XMLWritingUpperCaseWordsTagNamesAll},
      {"XMLWritingUpperCaseWordsAttributeNamesAttributeNames", &TMorphexObj::XMLWritingUpperCaseWordsAttributeNamesAttributeNames},
      {"XMLWritingUpperCaseWordsAttributeNamesSelector", &TMorphexObj::XMLWritingUpperCaseWordsAttributeNamesSelector},
      {"XMLWritingUpperCaseWordsAttributeNamesConjSelectorAttrNames", &TMorphexObj::XMLWritingUpperCaseWordsAttributeNamesConjSelectorAttrNames},
      {"XMLWritingUpperCaseWordsAttributeNamesAll", &TMorphexObj::XMLWritingUpperCaseWordsAttributeNamesAll},
      {"XMLWritingUpperCaseWordsAttributeValuesAttributeNames", &TMorphexObj::XMLWritingUpperCaseWordsAttributeValuesAttributeNames},
      {"XMLWritingUpperCaseWordsAttributeValuesSelector", &TMorphexObj::XMLWritingUpperCaseWordsAttributeValuesSelector},
      {"XMLWritingUpperCaseWordsAttributeValuesConjSelectorAttrNames", &TMorphexObj::XMLWritingUpperCaseWordsAttributeValuesConjSelectorAttrNames},
      {"XMLWritingUpperCaseWordsAttributeValuesAll", &TMorphexObj::XMLWritingUpperCaseWordsAttributeValuesAll},
      {"XMLWritingUpperCaseFirst", &TMorphexObj::XMLWritingUpperCaseFirst},
      {"XMLWritingUpperCaseFirstInnerTextSelector", &TMorphexObj::XMLWritingUpperCaseFirstInnerTextSelector},
      {"XMLWritingUpperCaseFirstInnerTextAll", &TMorphexObj::XMLWritingUpperCaseFirstInnerTextAll},
      {"XMLWritingUpperCaseFirstTagNamesSelector", &TMorphexObj::XMLWritingUpperCaseFirstTagNamesSelector},
      {"XMLWritingUpperCaseFirstTagNamesAll", &TMorphexObj::XMLWritingUpperCaseFirstTagNamesAll},
      {"XMLWritingUpperCaseFirstAttributeNamesAttributeNames", &TMorphexObj::XMLWritingUpperCaseFirstAttributeNamesAttributeNames},
      {"XMLWritingUpperCaseFirstAttributeNamesSelector", &TMorphexObj::XMLWritingUpperCaseFirstAttributeNamesSelector},
      {"XMLWritingUpperCaseFirstAttributeNamesConjSelectorAttrNames", &TMorphexObj::XMLWritingUpperCaseFirstAttributeNamesConjSelectorAttrNames},
      {"XMLWritingUpperCaseFirstAttributeNamesAll", &TMorphexObj::XMLWritingUpperCaseFirstAttributeNamesAll},
      {"XMLWritingUpperCaseFirstAttributeValuesAttributeNames", &TMorphexObj::XMLWritingUpperCaseFirstAttributeValuesAttributeNames},
      {"XMLWritingUpperCaseFirstAttributeValuesSelector", &TMorphexObj::XMLWritingUpperCaseFirstAttributeValuesSelector},
      {"XMLWritingUpperCaseFirstAttributeValuesConjSelectorAttrNames", &TMorphexObj::XMLWritingUpperCaseFirstAttributeValuesConjSelectorAttrNames},
      {"XMLWritingUpperCaseFirstAttributeValuesAll", &TMorphexObj::XMLWritingUpperCaseFirstAttributeValuesAll},
};

// Shared by SetOptionByName and GetOptionByName, so both agree on which names exist. The result
// points into kOptions: it stays valid for the life of the program, must not be freed, and is null
// for a name the table does not hold, which callers have to check before they use it.
const TOptionEntry* FindOption(std::string_view AName) {
  // The index is built by the lambda on the first call and kept as a function-local static. C++
  // guarantees that this initialisation runs once even if several threads arrive together, and
  // afterwards the map is const and merely read, so lookups need no lock. Keying by
  // std::string_view means neither the table names nor the name looked up has to be copied into a
  // std::string.
  static const std::unordered_map<std::string_view, const TOptionEntry*> index = [] {
    // The map is filled as a local and returned as the initial value of the static, which lets the
    // static itself be const.
    std::unordered_map<std::string_view, const TOptionEntry*> map;
    // The loop variable has to be a reference, because &e is stored: with a copy, the stored
    // pointers would refer to a loop variable that is gone after its round. The key is a view of
    // e.Name, whose length is found from the terminating zero. emplace does not overwrite, so if a
    // name stood in the table twice, the first row would win here, while OptionNames would list
    // the name twice.
    for (const TOptionEntry& e : kOptions) map.emplace(e.Name, &e);
    return map;
  }();
  // The comparison is exact, byte by byte and with case: "FileName" is found, "filename" or
  // "FileName " with a trailing space is not. An empty name matches no row and ends as not found.
  const auto it = index.find(AName);
  // The end iterator must not be dereferenced, so a miss is turned into null before second is
  // touched.
  return it == index.end() ? nullptr : it->second;
}

// Accepts four spellings, "1", "0", "true" and "false", the words in whatever ASCII case they
// come. The return value says whether the text was understood, not what it meant; the meaning goes
// to AValue, which keeps its old content on refusal.
bool ParseBool(const std::string& AText, bool& AValue) {
  // The assignment binds tighter than the comma, so this first stores true in AValue and then
  // returns the second true as the sign of success. "TRUE" and "True" both end here.
  if (AText == "1" || AsciiSameTextIgnoreCase(AText, "true")) return AValue = true, true;
  // The two values differ on purpose: AValue becomes false while the function returns true,
  // because "0" is a valid text. Shortening this to a plain return of the assignment would report
  // each valid "false" as a parse error.
  if (AText == "0" || AsciiSameTextIgnoreCase(AText, "false")) return AValue = false, true;
  // Whatever is left is refused and not taken as false: the empty text, "2", "yes" or " 1" with a
  // leading space. AValue has not been touched on this path.
  return false;
}

// Reads a whole decimal number of the integer type T, which is int32_t, uint32_t or, for the
// ordinals in ParseEnum, uint32_t. The text must be nothing but an optional sign and digits; "12
// ", "0x10" and "1.0" are refused. T also sets the range, so the same text can be valid for one
// option and too large for another. AValue is written on success and otherwise left alone.
template <class T>
bool ParseWhole(const std::string& AText, T& AValue) {
  // The range is worked through as a pair of pointers because std::from_chars takes one. It does
  // not rely on a terminating zero, and a zero byte inside the text would count as a character
  // that is no digit.
  const char* b = AText.data();
  const char* e = b + AText.size();
  // std::from_chars does not accept a leading plus sign, so it is stepped over here: "+5" becomes
  // "5". The test b != e comes first so that an empty text is not dereferenced.
  if (b != e && *b == '+') {
    ++b;
    // Once the plus is gone, from_chars would see "-1" and, for a signed T, accept the minus as
    // its own sign. The text "+-1" would then pass as -1, so a minus directly after the plus is
    // refused before the number is parsed.
    if (b != e && *b == '-') return false;  // "+-1"
  }
  // Catches both the empty text and a lone "+", which has been used up by the step above. An empty
  // text therefore does not reset a numeric option to zero; it is an error.
  if (b == e) return false;
  // The number is read into a local first. from_chars can succeed on the front part of a text, as
  // with "12abc", and AValue must not see that 12.
  T v{};
  // Base 10 without prefixes, white space or locale. For an unsigned T a minus sign is not part of
  // the accepted pattern, so "-1" fails for uint32_t and does not wrap round to 4294967295.
  const auto [ptr, ec] = std::from_chars(b, e, v, 10);
  // Two separate conditions. ec reports a text that does not start with a number or one that is
  // out of range for T: "2147483648" fails for int32_t but fits uint32_t. ptr shows where reading
  // stopped: for "12abc" ec is clear, yet ptr points at "a" and not at the end, so the text is
  // refused.
  if (ec != std::errc() || ptr != e) return false;
  // Reached when the entire text was one number in range, so this is the single place that changes
  // the caller's field.
  AValue = v;
  return true;
}

// The counterpart of ParseWhole for floating-point options, with the same promise that a refused
// text leaves AValue as it was. The decimal mark is the point whatever the locale or
// FormatSettings say, so an option text means the same on every system: "1.5" is read, while "1,5"
// stops at the comma and is refused.
bool ParseDouble(const std::string& AText, double& AValue) {
  const char* b = AText.data();
  const char* e = b + AText.size();
  // std::from_chars knows no leading plus sign for floating-point numbers either, so "+2.5" is
  // read from its "2" on.
  if (b != e && *b == '+') ++b;
  // As in ParseWhole, a local takes the value, so that a text that is good merely at its start,
  // such as "1.5mm", cannot reach the caller's field.
  double v = 0;
  // The general format takes both plain and exponent notation, so "1500" and "1.5e3" give the same
  // value. This matters for reading back what DoubleText writes, since that may choose the
  // exponent form.
  const auto [ptr, ec] = std::from_chars(b, e, v, std::chars_format::general);
  // The text must be non-empty, valid, in range and used up to its last character. The isfinite
  // test is needed on top, because from_chars accepts "inf" and "nan" as proper numbers without an
  // error; these would otherwise get into an option and spread through later arithmetic. A text
  // like "1e999" is refused earlier through ec as out of range.
  if (b == e || ec != std::errc() || ptr != e || !std::isfinite(v)) return false;
  AValue = v;
  return true;
}

// Writes the form that ParseDouble can read back to the same finite value. to_chars without a
// precision gives the shortest digits that still identify the double exactly, so 0.1 comes out as
// "0.1" and not as a long row of digits, and the decimal mark is a point in each locale.
std::string DoubleText(double AValue) {
  // The shortest form of a double needs about two dozen characters at most, for instance
  // "-2.2250738585072014e-308" with its 24, so 64 leaves ample room.
  char buf[64];
  // to_chars does not write a terminating zero. The end of the text is known from ptr alone, and
  // buf must not be used as a C string.
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, AValue);
  // The string is built from the range buf to ptr for that reason, and it copies the characters
  // before the local buffer goes away. The "0" covers a reported error, whose one cause in
  // to_chars is a buffer that is too small.
  return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

// An enumeration by its value name or its ordinal; ALast is the highest value.
template <class E>
bool ParseEnum(const std::string& AText, E ALast, E& AValue) {
  // Names are tried before numbers. A text that TryNameToEnum accepts is finished here and does
  // not pass the ALast check below, which applies to ordinals.
  if (TryNameToEnum(AText, AValue)) return true;
  // Unsigned on purpose: ParseWhole then refuses a negative text by itself, so the check that
  // follows needs an upper bound and no lower one.
  uint32_t ordinal = 0;
  // The order counts: if ParseWhole fails, ordinal is still 0, which would pass the range test as
  // the first value, so the failure has to be seen first. ALast itself is allowed. With an ALast
  // of ordinal 3, "3" is taken and "4" is refused. The test treats each ordinal from 0 to ALast as
  // a value, so it suits enumerations numbered without gaps.
  if (!ParseWhole(AText, ordinal) || ordinal > static_cast<uint32_t>(ALast)) return false;
  // The cast does not check anything itself. The bound above is what keeps a number beyond the
  // last value out of the field.
  AValue = static_cast<E>(ordinal);
  return true;
}

// The way back from ParseEnum: the value's name where EnumToName has one, else its ordinal in
// decimal. ParseEnum understands either form, the ordinal as long as it does not exceed the ALast
// passed for that type.
template <class E>
std::string EnumText(E AValue) {
  // An empty view is taken to mean that the value has no name; it selects the numeric form below.
  const std::string_view name = EnumToName(AValue);
  // Both branches have to yield std::string, so the view is copied explicitly. The cast to
  // uint32_t matches the type in which ParseEnum reads the ordinal, and without a cast a scoped
  // enumeration could not be passed to to_string.
  return name.empty() ? std::to_string(static_cast<uint32_t>(AValue)) : std::string(name);
}

}  // namespace

// Keeps two forms of one setting together: the text as given in FText and the parsed numbers in
// FList. The text is stored unchanged and not rebuilt from the numbers, since sorting or dropping
// duplicates would lose how it was written. FSort, FUnique and FOffset belong to the list object,
// so two options given the same text may hold different numbers.
void TMorphexNumberList::Set(const std::string& AText) {
  // Setting the same text again skips the parsing and keeps FList. This relies on FList matching
  // FText, so code that changes one of the two, or the flags the list was parsed with, has to keep
  // them in step itself. The comparison is on the exact text: a version with an extra space counts
  // as new and is parsed.
  if (AText == FText) return;
  // Parsed into a local before a field is changed. Should ParseNumberList throw, FText and FList
  // both still hold the previous setting, and a repeated call with the same text is not mistaken
  // for one that is already done.
  TIntArray list = ParseNumberList(AText, FSort, FUnique, FOffset);
  // Copying the text can run out of memory, so it comes before the list is replaced. If it throws,
  // the old list remains beside the old text.
  FText = AText;
  // The local list is not needed any more, so its content is moved and not copied.
  FList = std::move(list);
}

// A one-off parse for callers that have no TMorphexNumberList. The three fixed arguments stand
// where Set passes FSort, FUnique and FOffset: sorting on, duplicates dropped, and an offset of
// -1. The list is returned by value and nothing is cached, so a repeated call with the same text
// parses it again.
TIntArray ParseIndexList(const std::string& AText) { return ParseNumberList(AText, true, true, -1); }

// The separator must differ from the decimal mark, or numbers would fall apart into two fields.
// With a decimal comma, the values 1,5 and 2 joined by a comma would read as three fields,
// "1,5,2"; with the semicolon they stay two, "1,5;2". The setting is looked up on each call, so
// the result is not frozen at the first use.
std::string DefaultCSVFieldSeparator() { return FormatSettings().DecimalSeparator == ',' ? ";" : ","; }

// Returns false in three cases that the caller cannot tell apart: the name is unknown, the option
// has no text form, or the text does not fit the option's type. Conversion and storing happen in
// one step on this object, and the parsers write booleans and numbers after their checks have
// passed, so a refused text leaves such an option at its old value.
bool TMorphexObj::SetOptionByName(std::string_view AName, const std::string& AText) {
  const TOptionEntry* e = FindOption(AName);
  // e is dereferenced for its Field further down, so an unknown name has to leave here.
  if (!e) return false;
  // visit calls the lambda with the member pointer held by the row. The parameter is taken by
  // value as plain auto, so F is the bare pointer type; with auto& it would be a reference type
  // and none of the is_same tests would match. if constexpr is required, not just faster: the
  // branches not chosen for a type would not compile for it. Capturing by reference is fine
  // because the lambda runs before visit returns and is not stored.
  return std::visit(
      [&](auto field) -> bool {
        using F = decltype(field);
        // Comes first because a monostate is no member pointer, so this->*field would be
        // ill-formed for it. These options are refused whatever the text is, even though
        // GetOptionByName answers true for the same names.
        if constexpr (std::is_same_v<F, std::monostate>) {
          return false;
        } else if constexpr (std::is_same_v<F, bool M::*>) {
          // this->*field is the member itself, not a copy, and is passed by reference. ParseBool
          // thus writes straight into the object, and its result becomes the result of the whole
          // call.
          return ParseBool(AText, this->*field);
        } else if constexpr (std::is_same_v<F, std::string M::*>) {
          // A string option takes the text exactly as it comes, the empty text included, without
          // trimming or checking. A text that makes no sense for the option is not noticed here.
          this->*field = AText;
          return true;
        } else if constexpr (std::is_same_v<F, int32_t M::*> || std::is_same_v<F, uint32_t M::*>) {
          // One branch serves both integer types, since T of ParseWhole is deduced from the
          // member. That gives each its own range: "-1" is valid for an int32_t option and refused
          // for a uint32_t one. Limits narrower than the type are not checked.
          return ParseWhole(AText, this->*field);
        } else if constexpr (std::is_same_v<F, double M::*>) {
          // The text is expected with a decimal point even where the user's format settings use a
          // comma, in line with what GetOptionByName returns.
          return ParseDouble(AText, this->*field);
        } else if constexpr (std::is_same_v<F, TWritingType M::*>) {
          // wtRandom is passed as the highest value of TWritingType and bounds the ordinals that
          // are accepted. If a value is added behind it in the enumeration, this argument has to
          // move along, or the new value's ordinal will be refused.
          return ParseEnum(AText, wtRandom, this->*field);
        } else if constexpr (std::is_same_v<F, TFontStyleType M::*>) {
          // The bound is fstBoldItalic, in the same role as above. ParseEnum deduces E from both
          // the bound and the member, so a constant of some other enumeration would not compile
          // here.
          return ParseEnum(AText, fstBoldItalic, this->*field);
        } else if constexpr (std::is_same_v<F, TConjunction M::*>) {
          // conjOR is the upper bound for TConjunction. The enumerations have separate branches
          // because ParseEnum cannot find the last value of a type by itself.
          return ParseEnum(AText, conjOR, this->*field);
        } else {
          (this->*field).Set(AText);
          // Set has no result to pass on, so the call counts as a success unless parsing throws;
          // what becomes of a malformed entry is up to ParseNumberList. This last branch takes
          // whatever alternative is not named above: a type newly added to TOptionField would land
          // here and fail to compile unless it has a fitting Set.
          return true;
        }
      },
      e->Field);
}

// Gives the value in a form that SetOptionByName understands, not necessarily the text that was
// set: a boolean set with "true" comes back as "1", and a number set with "+007" comes back as
// "7". False means that the name is unknown, and in that case AText still holds what the caller
// put in.
bool TMorphexObj::GetOptionByName(std::string_view AName, std::string& AText) const {
  const TOptionEntry* e = FindOption(AName);
  // Leaves before AText is written, so the result has to be checked: an old text in the caller's
  // variable would otherwise pass for the option's value.
  if (!e) return false;
  // The same dispatch by member type as in SetOptionByName, but the lambda returns nothing,
  // because formatting a known option has no failure to report. The method is const, so
  // this->*field is a read-only view of the member here.
  std::visit(
      [&](auto field) {
        using F = decltype(field);
        // Tested first for the same reason as in SetOptionByName: there is no member to reach
        // through a monostate.
        if constexpr (std::is_same_v<F, std::monostate>) {
          // The option exists, so the call still answers true, with an empty text. Clearing is
          // necessary, as AText may hold the value of an option read before. A caller that copies
          // options by name must expect SetOptionByName to refuse these names.
          AText.clear();
        } else if constexpr (std::is_same_v<F, bool M::*>) {
          // assign with a count of 1 replaces the old content by that single character. "1" and
          // "0" are among the spellings ParseBool accepts.
          AText.assign(1, this->*field ? '1' : '0');
        } else if constexpr (std::is_same_v<F, std::string M::*>) {
          // A full copy, so later changes to the option do not show in the caller's text.
          AText = this->*field;
        } else if constexpr (std::is_same_v<F, int32_t M::*> || std::is_same_v<F, uint32_t M::*>) {
          // Plain decimal digits with a minus where needed and no grouping marks, which ParseWhole
          // reads back to the same number.
          AText = std::to_string(this->*field);
        } else if constexpr (std::is_same_v<F, double M::*>) {
          // DoubleText and not std::to_string, which prints six decimals and would turn 0.0000001
          // into "0.000000".
          AText = DoubleText(this->*field);
        } else if constexpr (std::is_same_v<F, TMorphexNumberList M::*>) {
          // The list object supplies its own text, the counterpart of Set in SetOptionByName. This
          // type needs its own branch ahead of the last one, which treats what remains as an
          // enumeration.
          AText = (this->*field).Text();
        } else {
          // The three enumeration types share this branch, while SetOptionByName needs one for
          // each: writing a value requires no upper bound. A further enumeration added to
          // TOptionField would be covered here without a change, but not there.
          AText = EnumText(this->*field);
        }
      },
      e->Field);
  // Answers for the name, not for the content: an empty AText together with true can be an empty
  // string option or one without a text form.
  return true;
}

// Lists the names in table order, including those that SetOptionByName refuses because they have
// no text form. Being static, it needs no object. The caller gets a reference to one shared list
// and should copy it if a changed or sorted version is wanted.
const TStrArray& TMorphexObj::OptionNames() {
  // Built on the first call and kept, in the same way as the index in FindOption. The static is
  // what makes returning a reference valid: the list outlives the call, and later calls return the
  // same one without building it again.
  static const TStrArray names = [] {
    TStrArray list;
    // Walks kOptions itself and not the index of FindOption, because an unordered_map has no
    // defined order and would lose that of the table. A row added to kOptions shows up here
    // without further work.
    for (const TOptionEntry& e : kOptions) list.emplace_back(e.Name);
    return list;
  }();
  return names;
}
