// The engine's options by name: every name with its start value, typed
// setting and reading back, refusals, and the number lists.
#include <gtest/gtest.h>

#include <string>

#include "foundation/platform/FormatSettings.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

struct OptionRow {
  const char* name;
  // B Boolean, S string, I signed, U unsigned, F floating point, W writing
  // type, Y font style, C conjunction, L number list, A action list.
  char kind;
  std::string start;
};

std::vector<OptionRow> AllOptions(const std::string& sep) {
  return {
      {"FileName", 'S', ""},
      {"FileNumber", 'I', "1"},
      {"FileCount", 'I', "1"},
      {"FileCountOffset", 'I', "0"},
      {"FileCountIncrement", 'I', "1"},
      {"CodePageRead", 'U', "2"},
      {"CodePageWrite", 'U', "3"},
      {"CodePageWriteBOM", 'U', "3"},
      {"LineBreakRead", 'U', "2"},
      {"LineBreakWrite", 'U', "3"},
      {"CSVSeparatorFieldsRead", 'S', sep},
      {"CSVSeparatorFieldsWrite", 'S', sep},
      {"CSVSeparatorLinesRead", 'S', "\r\n"},
      {"CSVSeparatorLinesWrite", 'S', "\r\n"},
      {"CSVQuoteCharRead", 'S', "\""},
      {"CSVQuoteCharWrite", 'S', "\""},
      {"CSVQuoteOnlyIfNecessary", 'B', "1"},
      {"CSVShortenedDataSetRead", 'B', "0"},
      {"CSVShortenedDataSetWrite", 'B', "0"},
      {"CSVWriteWithReadSettings", 'B', "1"},
      {"SaveOnlyIfChanged", 'B', "0"},
      {"AllowImageExport", 'B', "0"},
      {"ImageExportFontName", 'S', "Consolas"},
      {"ImageExportFontSize", 'I', "15"},
      {"ImageExportFontStyle", 'Y', "fstRegular"},
      {"ImageExportFontColor", 'I', "0"},
      {"ImageExportBackgroundColor", 'I', "16777215"},
      {"ImageExportLineSpacing", 'I', "0"},
      {"ImageExportMarginTop", 'I', "15"},
      {"ImageExportMarginLeft", 'I', "15"},
      {"ImageExportMarginBottom", 'I', "15"},
      {"ImageExportMarginRight", 'I', "15"},
      {"NumFVal", 'I', "1"},
      {"NumFIncrement", 'I', "1"},
      {"NumFStart", 'I', "1"},
      {"NumFAVal", 'I', "1"},
      {"NumFAIncrement", 'I', "1"},
      {"NumFAStart", 'I', "1"},
      {"FileJoinActionsBefore", 'B', "1"},
      {"FileJoinActionsAfter", 'B', "0"},
      {"FileJoinTrimBegin", 'B', "1"},
      {"FileJoinTrimEnd", 'B', "1"},
      {"FileJoinBetweenLinebreak", 'B', "1"},
      {"FileJoinBetweenText", 'B', "0"},
      {"FileJoinBetweenTextVal", 'S', ""},
      {"FileSplitText", 'S', ""},
      {"FileSplitRegex", 'B', "0"},
      {"FileSplitMode", 'I', "1"},
      {"FileSplitKeepTextBegin", 'B', "0"},
      {"FileSplitKeepTextEnd", 'B', "0"},
      {"FileSplitTrimBegin", 'B', "1"},
      {"FileSplitTrimEnd", 'B', "1"},
      {"FileSplitMinChars", 'I', "1"},
      {"FileSplitActionsBefore", 'B', "0"},
      {"FileSplitActionsAfter", 'B', "1"},
      {"PlaceholdersActive", 'B', "0"},
      {"PlaceholdersReplaceBeforeProcessing", 'B', "0"},
      {"PlaceholdersReplaceAfterProcessing", 'B', "0"},
      {"ActionListGeneral", 'A', ""},
      {"ActionListText", 'A', ""},
      {"ActionListLines", 'A', ""},
      {"ActionListCSV", 'A', ""},
      {"ActionListXML", 'A', ""},
      {"ActionTextReplace", 'B', "0"},
      {"ActionTextDelete", 'B', "0"},
      {"ActionTextWriting", 'B', "0"},
      {"ActionTextRewrite", 'B', "0"},
      {"ActionTextTrim", 'B', "0"},
      {"ActionTextPrepend", 'B', "0"},
      {"ActionTextAppend", 'B', "0"},
      {"ActionTextInsert", 'B', "0"},
      {"ActionTextDynamicInsertions", 'B', "0"},
      {"ActionTextCounter", 'B', "0"},
      {"ActionTextTransliteration", 'B', "0"},
      {"ActionLinesReplaceLines", 'B', "0"},
      {"ActionLinesReplaceInLines", 'B', "0"},
      {"ActionLinesDeleteLines", 'B', "0"},
      {"ActionLinesDeleteInLines", 'B', "0"},
      {"ActionLinesSwap", 'B', "0"},
      {"ActionLinesSort", 'B', "0"},
      {"ActionLinesTrim", 'B', "0"},
      {"ActionLinesPrepend", 'B', "0"},
      {"ActionLinesAppend", 'B', "0"},
      {"ActionLinesInsert", 'B', "0"},
      {"ActionLinesLineBreaks", 'B', "0"},
      {"ActionLinesLineNumbers", 'B', "0"},
      {"ActionCSVReplaceFields", 'B', "0"},
      {"ActionCSVReplaceInFields", 'B', "0"},
      {"ActionCSVDeleteColumns", 'B', "0"},
      {"ActionCSVDeleteText", 'B', "0"},
      {"ActionCSVTrim", 'B', "0"},
      {"ActionCSVPrepend", 'B', "0"},
      {"ActionCSVAppend", 'B', "0"},
      {"ActionCSVInsert", 'B', "0"},
      {"ActionCSVWriting", 'B', "0"},
      {"ActionCSVCalculations", 'B', "0"},
      {"ActionCSVChangeColumnOrder", 'B', "0"},
      {"ActionXMLReplaceInInnerTexts", 'B', "0"},
      {"ActionXMLReplaceInTagNames", 'B', "0"},
      {"ActionXMLReplaceInAttributeNames", 'B', "0"},
      {"ActionXMLReplaceInAttributeValues", 'B', "0"},
      {"ActionXMLDeleteText", 'B', "0"},
      {"ActionXMLDeleteElements", 'B', "0"},
      {"ActionXMLDeleteAttributes", 'B', "0"},
      {"ActionXMLTrim", 'B', "0"},
      {"ActionXMLPrepend", 'B', "0"},
      {"ActionXMLAppend", 'B', "0"},
      {"ActionXMLInsert", 'B', "0"},
      {"ActionXMLWriting", 'B', "0"},
      {"ActionFilesJoin", 'B', "0"},
      {"ActionFileSplit", 'B', "0"},
      {"TextReplaceSearchFor", 'S', ""},
      {"TextReplaceReplaceWith", 'S', ""},
      {"TextReplaceCaseSensitive", 'B', "1"},
      {"TextReplaceRegEx", 'B', "0"},
      {"TextReplaceLineWiseSearch", 'B', "0"},
      {"TextReplaceLineWiseReplace", 'B', "0"},
      {"TextDeleteText", 'S', ""},
      {"TextDeleteCaseSensitive", 'B', "1"},
      {"TextDeleteRegEx", 'B', "0"},
      {"TextDeleteLineWise", 'B', "0"},
      {"TextTrimLeft", 'B', "0"},
      {"TextTrimRight", 'B', "0"},
      {"TextPrependText", 'S', ""},
      {"TextAppendText", 'S', ""},
      {"TextInsertText", 'S', ""},
      {"TextInsertPosition", 'I', "0"},
      {"TextCounterSearchFor", 'S', "%c%"},
      {"TextCounterStartVal", 'I', "1"},
      {"TextCounterIncrement", 'I', "1"},
      {"TextCounterIncrementSkip", 'I', "1"},
      {"TextWritingType", 'W', "wtKeep"},
      {"TextWritingFirstLetterOfEachLineUppercase", 'B', "0"},
      {"TextRewriteSeparateCamelCase", 'B', "0"},
      {"TextRewriteDiacriticsToAlternative", 'B', "0"},
      {"TextRewriteDiacriticsToLetters", 'B', "0"},
      {"TextRewriteUrlEncode", 'B', "0"},
      {"TextRewriteUrlDecode", 'B', "0"},
      {"TextRewriteNamedCharsEncode", 'B', "0"},
      {"TextRewriteNamedCharsDecode", 'B', "0"},
      {"TextRewriteXMLSyntaxCharsEncode", 'B', "0"},
      {"TextRewriteXMLSyntaxCharsDecode", 'B', "0"},
      {"TextRewriteHTMLLinkWebsites", 'B', "0"},
      {"TextRewriteHTMLLinkEMailAdresses", 'B', "0"},
      {"TextRewriteRemoveTags", 'B', "0"},
      {"TextRewriteRemoveDoubleSpaces", 'B', "0"},
      {"TextRewriteRemoveDoubleTabs", 'B', "0"},
      {"TextRewriteRemoveDoubleLineBreaks", 'B', "0"},
      {"TextTransliteration", 'I', "-1"},
      {"TextTransliterationCustomRulesFile", 'S', ""},
      {"TextTransliterationReverse", 'B', "0"},
      {"TextTransliterationGenerateMissingLowercaseLetters", 'B', "0"},
      {"TextTransliterationGenerateMissingUppercaseLetters", 'B', "0"},
      {"TextTransliterationReplaceDiacritics", 'B', "0"},
      {"TextTransliterationRemoveDiacritics", 'B', "0"},
      {"LinesReplaceLinesLineNumbersOn", 'B', "0"},
      {"LinesReplaceLinesLineNumbers", 'L', ""},
      {"LinesReplaceLinesLineNumbersAll", 'B', "0"},
      {"LinesReplaceLinesLineNumbersReplaceWith", 'S', ""},
      {"LinesReplaceLinesContainingTextOn", 'B', "0"},
      {"LinesReplaceLinesContainingTextSearchText", 'S', ""},
      {"LinesReplaceLinesContainingTextCaseSensitive", 'B', "1"},
      {"LinesReplaceLinesContainingTextRegEx", 'B', "0"},
      {"LinesReplaceLinesContainingTextMatchWholeLine", 'B', "0"},
      {"LinesReplaceLinesContainingTextReplaceWith", 'S', ""},
      {"LinesReplaceInLinesSearchFor", 'S', ""},
      {"LinesReplaceInLinesReplaceWith", 'S', ""},
      {"LinesReplaceInLinesCaseSensitive", 'B', "1"},
      {"LinesReplaceInLinesRegEx", 'B', "0"},
      {"LinesReplaceInLinesLinesOn", 'B', "0"},
      {"LinesReplaceInLinesLinesLineNumbers", 'L', ""},
      {"LinesReplaceInLinesLinesAll", 'B', "0"},
      {"LinesReplaceInLinesContainingTextOn", 'B', "0"},
      {"LinesReplaceInLinesContainingTextSearchText", 'S', ""},
      {"LinesReplaceInLinesContainingTextCaseSensitive", 'B', "1"},
      {"LinesReplaceInLinesContainingTextRegEx", 'B', "0"},
      {"LinesReplaceInLinesContainingTextMatchWholeLine", 'B', "0"},
      {"LinesDeleteLinesLineNumbersOn", 'B', "0"},
      {"LinesDeleteLinesLineNumbersBegin", 'L', ""},
      {"LinesDeleteLinesLineNumbersEnd", 'L', ""},
      {"LinesDeleteLinesLineNumbersAfter", 'I', "-1"},
      {"LinesDeleteLinesLengthOn", 'B', "0"},
      {"LinesDeleteLinesLengthMoreCharsThan", 'I', "-1"},
      {"LinesDeleteLinesLengthLessCharsThan", 'I', "-1"},
      {"LinesDeleteLinesContentOn", 'B', "0"},
      {"LinesDeleteLinesContentAfter", 'S', ""},
      {"LinesDeleteLinesContentBefore", 'S', ""},
      {"LinesDeleteLinesContainingTextOn", 'B', "0"},
      {"LinesDeleteLinesContainingTextSearchText", 'S', ""},
      {"LinesDeleteLinesContainingTextCaseSensitive", 'B', "1"},
      {"LinesDeleteLinesContainingTextRegEx", 'B', "0"},
      {"LinesDeleteLinesContainingTextBegin", 'B', "0"},
      {"LinesDeleteLinesContainingTextMatchWholeLine", 'B', "0"},
      {"LinesDeleteLinesContainingTextReverse", 'B', "0"},
      {"LinesDeleteLinesWhitespace", 'B', "0"},
      {"LinesDeleteLinesEmpty", 'B', "0"},
      {"LinesDeleteLinesDouble", 'B', "0"},
      {"LinesDeleteInLinesText", 'S', ""},
      {"LinesDeleteInLinesTextCaseSensitive", 'B', "1"},
      {"LinesDeleteInLinesTextRegEx", 'B', "0"},
      {"LinesDeleteInLinesLinesOn", 'B', "0"},
      {"LinesDeleteInLinesLinesLineNumbers", 'L', ""},
      {"LinesDeleteInLinesLinesAll", 'B', "0"},
      {"LinesDeleteInLinesContainingTextOn", 'B', "0"},
      {"LinesDeleteInLinesContainingTextSearchText", 'S', ""},
      {"LinesDeleteInLinesContainingTextCaseSensitive", 'B', "1"},
      {"LinesDeleteInLinesContainingTextRegEx", 'B', "0"},
      {"LinesDeleteInLinesContainingTextMatchWholeLine", 'B', "0"},
      {"LinesSortMode", 'I', "0"},
      {"LinesSortIgnoreWhitespace", 'B', "1"},
      {"LinesSortFromActive", 'B', "0"},
      {"LinesSortFrom", 'S', ""},
      {"LinesSwapLineNumbers1", 'L', ""},
      {"LinesSwapLineNumbers2", 'L', ""},
      {"LinesTrimLeftLineNumbers", 'L', ""},
      {"LinesTrimLeftAllLines", 'B', "0"},
      {"LinesTrimRightLineNumbers", 'L', ""},
      {"LinesTrimRightAllLines", 'B', "0"},
      {"LinesPrependText", 'S', ""},
      {"LinesPrependLinesOn", 'B', "0"},
      {"LinesPrependLinesLineNumbers", 'L', ""},
      {"LinesPrependLinesAll", 'B', "0"},
      {"LinesPrependLinesContainingTextOn", 'B', "0"},
      {"LinesPrependLinesContainingTextSearchText", 'S', ""},
      {"LinesPrependLinesContainingTextCaseSensitive", 'B', "1"},
      {"LinesPrependLinesContainingTextRegEx", 'B', "0"},
      {"LinesPrependLinesContainingTextMatchWholeLine", 'B', "0"},
      {"LinesAppendText", 'S', ""},
      {"LinesAppendLinesOn", 'B', "0"},
      {"LinesAppendLinesLineNumbers", 'L', ""},
      {"LinesAppendLinesAll", 'B', "0"},
      {"LinesAppendLinesContainingTextOn", 'B', "0"},
      {"LinesAppendLinesContainingTextSearchText", 'S', ""},
      {"LinesAppendLinesContainingTextCaseSensitive", 'B', "1"},
      {"LinesAppendLinesContainingTextRegEx", 'B', "0"},
      {"LinesAppendLinesContainingTextMatchWholeLine", 'B', "0"},
      {"LinesInsertText", 'S', ""},
      {"LinesInsertPosition", 'I', "0"},
      {"LinesInsertLinesOn", 'B', "0"},
      {"LinesInsertLinesLineNumbers", 'L', ""},
      {"LinesInsertLinesAll", 'B', "0"},
      {"LinesInsertLinesContainingTextOn", 'B', "0"},
      {"LinesInsertLinesContainingTextSearchText", 'S', ""},
      {"LinesInsertLinesContainingTextCaseSensitive", 'B', "1"},
      {"LinesInsertLinesContainingTextRegEx", 'B', "0"},
      {"LinesInsertLinesContainingTextMatchWholeLine", 'B', "0"},
      {"LinesLineNumbersStart", 'I', "1"},
      {"LinesLineNumbersInterval", 'I', "5"},
      {"LinesLineBreaksRemove", 'B', "0"},
      {"LinesLineBreaksRemoveReplaceWithSpace", 'B', "1"},
      {"LinesLineBreaksInsert", 'B', "0"},
      {"LinesLineBreaksInsertAfter", 'I', "50"},
      {"CSVReplaceFieldsOn", 'B', "0"},
      {"CSVReplaceFieldsText", 'S', ""},
      {"CSVReplaceFieldsColumns", 'L', ""},
      {"CSVReplaceFieldsColumnsAll", 'B', "1"},
      {"CSVReplaceFieldsLines", 'L', ""},
      {"CSVReplaceFieldsLinesAll", 'B', "1"},
      {"CSVReplaceFieldsEmptyOn", 'B', "0"},
      {"CSVReplaceFieldsEmptyText", 'S', ""},
      {"CSVReplaceFieldsEmptyColumns", 'L', ""},
      {"CSVReplaceFieldsEmptyColumnsAll", 'B', "1"},
      {"CSVReplaceFieldsEmptyLines", 'L', ""},
      {"CSVReplaceFieldsEmptyLinesAll", 'B', "1"},
      {"CSVReplaceFieldsEmptyAlsoIfWhitespaceOnly", 'B', "0"},
      {"CSVReplaceFieldsNotEmptyOn", 'B', "0"},
      {"CSVReplaceFieldsNotEmptyText", 'S', ""},
      {"CSVReplaceFieldsNotEmptyColumns", 'L', ""},
      {"CSVReplaceFieldsNotEmptyColumnsAll", 'B', "1"},
      {"CSVReplaceFieldsNotEmptyLines", 'L', ""},
      {"CSVReplaceFieldsNotEmptyLinesAll", 'B', "1"},
      {"CSVReplaceFieldsNotEmptyAlsoIfWhitespaceOnly", 'B', "0"},
      {"CSVReplaceInFieldsSearchFor", 'S', ""},
      {"CSVReplaceInFieldsReplaceWith", 'S', ""},
      {"CSVReplaceInFieldsCaseSensitive", 'B', "1"},
      {"CSVReplaceInFieldsRegEx", 'B', "0"},
      {"CSVReplaceInFieldsMatchAll", 'B', "0"},
      {"CSVReplaceInFieldsColumns", 'L', ""},
      {"CSVReplaceInFieldsColumnsAll", 'B', "0"},
      {"CSVReplaceInFieldsLines", 'L', ""},
      {"CSVReplaceInFieldsLinesAll", 'B', "0"},
      {"CSVDeleteColumns", 'L', ""},
      {"CSVDeleteText", 'S', ""},
      {"CSVDeleteTextCaseSensitive", 'B', "1"},
      {"CSVDeleteTextRegEx", 'B', "0"},
      {"CSVDeleteTextMatchAll", 'B', "0"},
      {"CSVDeleteTextColumns", 'L', ""},
      {"CSVDeleteTextColumnsAll", 'B', "0"},
      {"CSVDeleteTextLines", 'L', ""},
      {"CSVDeleteTextLinesAll", 'B', "0"},
      {"CSVTrimLeft", 'B', "0"},
      {"CSVTrimLeftColumns", 'L', ""},
      {"CSVTrimLeftColumnsAll", 'B', "0"},
      {"CSVTrimLeftLines", 'L', ""},
      {"CSVTrimLeftLinesAll", 'B', "0"},
      {"CSVTrimRight", 'B', "0"},
      {"CSVTrimRightColumns", 'L', ""},
      {"CSVTrimRightColumnsAll", 'B', "0"},
      {"CSVTrimRightLines", 'L', ""},
      {"CSVTrimRightLinesAll", 'B', "0"},
      {"CSVPrependText", 'S', ""},
      {"CSVPrependColumns", 'L', ""},
      {"CSVPrependColumnsAll", 'B', "0"},
      {"CSVPrependLines", 'L', ""},
      {"CSVPrependLinesAll", 'B', "0"},
      {"CSVAppendText", 'S', ""},
      {"CSVAppendColumns", 'L', ""},
      {"CSVAppendColumnsAll", 'B', "0"},
      {"CSVAppendLines", 'L', ""},
      {"CSVAppendLinesAll", 'B', "0"},
      {"CSVInsertText", 'S', ""},
      {"CSVInsertPosition", 'I', "0"},
      {"CSVInsertColumns", 'L', ""},
      {"CSVInsertColumnsAll", 'B', "0"},
      {"CSVInsertLines", 'L', ""},
      {"CSVInsertLinesAll", 'B', "0"},
      {"CSVWritingUpperCase", 'B', "0"},
      {"CSVWritingUpperCaseColumns", 'L', ""},
      {"CSVWritingUpperCaseColumnsAll", 'B', "0"},
      {"CSVWritingUpperCaseLines", 'L', ""},
      {"CSVWritingUpperCaseLinesAll", 'B', "0"},
      {"CSVWritingLowerCase", 'B', "0"},
      {"CSVWritingLowerCaseColumns", 'L', ""},
      {"CSVWritingLowerCaseColumnsAll", 'B', "0"},
      {"CSVWritingLowerCaseLines", 'L', ""},
      {"CSVWritingLowerCaseLinesAll", 'B', "0"},
      {"CSVWritingUpperCaseWords", 'B', "0"},
      {"CSVWritingUpperCaseWordsColumns", 'L', ""},
      {"CSVWritingUpperCaseWordsColumnsAll", 'B', "0"},
      {"CSVWritingUpperCaseWordsLines", 'L', ""},
      {"CSVWritingUpperCaseWordsLinesAll", 'B', "0"},
      {"CSVWritingUpperCaseFirst", 'B', "0"},
      {"CSVWritingUpperCaseFirstColumns", 'L', ""},
      {"CSVWritingUpperCaseFirstColumnsAll", 'B', "0"},
      {"CSVWritingUpperCaseFirstLines", 'L', ""},
      {"CSVWritingUpperCaseFirstLinesAll", 'B', "0"},
      {"CSVCalculateValue", 'F', "0"},
      {"CSVCalculateOperator", 'I', "1"},
      {"CSVCalculateColumns", 'L', ""},
      {"CSVCalculateColumnsAll", 'B', "0"},
      {"CSVCalculateLines", 'L', ""},
      {"CSVCalculateLinesAll", 'B', "0"},
      {"CSVChangeColumnOrderNewOrder", 'L', ""},
      {"CSVChangeColumnOrderDeleteColumnsNotListed", 'B', "1"},
      {"XMLReplaceInInnerTextSearchFor", 'S', ""},
      {"XMLReplaceInInnerTextCaseSensitive", 'B', "1"},
      {"XMLReplaceInInnerTextRegEx", 'B', "0"},
      {"XMLReplaceInInnerTextMatchAll", 'B', "0"},
      {"XMLReplaceInInnerTextReplaceWith", 'S', ""},
      {"XMLReplaceInInnerTextSelector", 'S', ""},
      {"XMLReplaceInInnerTextAll", 'B', "1"},
      {"XMLReplaceInTagNamesSearchFor", 'S', ""},
      {"XMLReplaceInTagNamesCaseSensitive", 'B', "1"},
      {"XMLReplaceInTagNamesRegEx", 'B', "0"},
      {"XMLReplaceInTagNamesMatchAll", 'B', "0"},
      {"XMLReplaceInTagNamesReplaceWith", 'S', ""},
      {"XMLReplaceInTagNamesSelector", 'S', ""},
      {"XMLReplaceInTagNamesAll", 'B', "1"},
      {"XMLReplaceInAttributeNamesSearchFor", 'S', ""},
      {"XMLReplaceInAttributeNamesCaseSensitive", 'B', "1"},
      {"XMLReplaceInAttributeNamesRegEx", 'B', "0"},
      {"XMLReplaceInAttributeNamesMatchAll", 'B', "0"},
      {"XMLReplaceInAttributeNamesReplaceWith", 'S', ""},
      {"XMLReplaceInAttributeNamesSelector", 'S', ""},
      {"XMLReplaceInAttributeNamesAttributeNames", 'S', ""},
      {"XMLReplaceInAttributeNamesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLReplaceInAttributeNamesAll", 'B', "1"},
      {"XMLReplaceInAttributeValuesSearchFor", 'S', ""},
      {"XMLReplaceInAttributeValuesCaseSensitive", 'B', "1"},
      {"XMLReplaceInAttributeValuesRegEx", 'B', "0"},
      {"XMLReplaceInAttributeValuesMatchAll", 'B', "0"},
      {"XMLReplaceInAttributeValuesReplaceWith", 'S', ""},
      {"XMLReplaceInAttributeValuesSelector", 'S', ""},
      {"XMLReplaceInAttributeValuesAttributeNames", 'S', ""},
      {"XMLReplaceInAttributeValuesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLReplaceInAttributeValuesAll", 'B', "1"},
      {"XMLDeleteFromInnerText", 'B', "0"},
      {"XMLDeleteFromInnerTextText", 'S', ""},
      {"XMLDeleteFromInnerTextCaseSensitive", 'B', "1"},
      {"XMLDeleteFromInnerTextRegEx", 'B', "0"},
      {"XMLDeleteFromInnerTextMatchAll", 'B', "0"},
      {"XMLDeleteFromInnerTextSelector", 'S', ""},
      {"XMLDeleteFromInnerTextAll", 'B', "0"},
      {"XMLDeleteFromTagNames", 'B', "0"},
      {"XMLDeleteFromTagNamesText", 'S', ""},
      {"XMLDeleteFromTagNamesCaseSensitive", 'B', "1"},
      {"XMLDeleteFromTagNamesRegEx", 'B', "0"},
      {"XMLDeleteFromTagNamesMatchAll", 'B', "0"},
      {"XMLDeleteFromTagNamesSelector", 'S', ""},
      {"XMLDeleteFromTagNamesAll", 'B', "0"},
      {"XMLDeleteFromAttributeNames", 'B', "0"},
      {"XMLDeleteFromAttributeNamesText", 'S', ""},
      {"XMLDeleteFromAttributeNamesCaseSensitive", 'B', "1"},
      {"XMLDeleteFromAttributeNamesRegEx", 'B', "0"},
      {"XMLDeleteFromAttributeNamesMatchAll", 'B', "0"},
      {"XMLDeleteFromAttributeNamesAttributeNames", 'S', ""},
      {"XMLDeleteFromAttributeNamesSelector", 'S', ""},
      {"XMLDeleteFromAttributeNamesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLDeleteFromAttributeNamesAll", 'B', "0"},
      {"XMLDeleteFromAttributeValues", 'B', "0"},
      {"XMLDeleteFromAttributeValuesText", 'S', ""},
      {"XMLDeleteFromAttributeValuesCaseSensitive", 'B', "1"},
      {"XMLDeleteFromAttributeValuesRegEx", 'B', "0"},
      {"XMLDeleteFromAttributeValuesMatchAll", 'B', "0"},
      {"XMLDeleteFromAttributeValuesAttributeNames", 'S', ""},
      {"XMLDeleteFromAttributeValuesSelector", 'S', ""},
      {"XMLDeleteFromAttributeValuesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLDeleteFromAttributeValuesAll", 'B', "0"},
      {"XMLDeleteElementsMatchingSelector", 'S', ""},
      {"XMLDeleteElementsEmpty", 'B', "0"},
      {"XMLDeleteElementsWhitespace", 'B', "0"},
      {"XMLDeleteAttributesWithNames", 'S', ""},
      {"XMLDeleteAttributesOfNodesMatchingSelector", 'S', ""},
      {"XMLDeleteAttributesAll", 'B', "0"},
      {"XMLTrimTextLeft", 'B', "0"},
      {"XMLTrimTextLeftMatchingSelector", 'S', ""},
      {"XMLTrimTextLeftAll", 'B', "0"},
      {"XMLTrimTextRight", 'B', "0"},
      {"XMLTrimTextRightMatchingSelector", 'S', ""},
      {"XMLTrimTextRightAll", 'B', "0"},
      {"XMLTrimAttributeValuesLeft", 'B', "0"},
      {"XMLTrimAttributeValuesLeftMatchingSelector", 'S', ""},
      {"XMLTrimAttributeValuesLeftAttributeNames", 'S', ""},
      {"XMLTrimAttributeValuesLeftAll", 'B', "0"},
      {"XMLTrimAttributeValuesRight", 'B', "0"},
      {"XMLTrimAttributeValuesRightMatchingSelector", 'S', ""},
      {"XMLTrimAttributeValuesRightAttributeNames", 'S', ""},
      {"XMLTrimAttributeValuesRightAll", 'B', "0"},
      {"XMLPrependToInnerText", 'B', "0"},
      {"XMLPrependToInnerTextText", 'S', ""},
      {"XMLPrependToInnerTextSelector", 'S', ""},
      {"XMLPrependToInnerTextAll", 'B', "0"},
      {"XMLPrependToTagNames", 'B', "0"},
      {"XMLPrependToTagNamesText", 'S', ""},
      {"XMLPrependToTagNamesSelector", 'S', ""},
      {"XMLPrependToTagNamesAll", 'B', "0"},
      {"XMLPrependToAttributeNames", 'B', "0"},
      {"XMLPrependToAttributeNamesText", 'S', ""},
      {"XMLPrependToAttributeNamesAttributeNames", 'S', ""},
      {"XMLPrependToAttributeNamesSelector", 'S', ""},
      {"XMLPrependToAttributeNamesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLPrependToAttributeNamesAll", 'B', "0"},
      {"XMLPrependToAttributeValues", 'B', "0"},
      {"XMLPrependToAttributeValuesText", 'S', ""},
      {"XMLPrependToAttributeValuesAttributeNames", 'S', ""},
      {"XMLPrependToAttributeValuesSelector", 'S', ""},
      {"XMLPrependToAttributeValuesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLPrependToAttributeValuesAll", 'B', "0"},
      {"XMLAppendToInnerText", 'B', "0"},
      {"XMLAppendToInnerTextText", 'S', ""},
      {"XMLAppendToInnerTextSelector", 'S', ""},
      {"XMLAppendToInnerTextAll", 'B', "0"},
      {"XMLAppendToTagNames", 'B', "0"},
      {"XMLAppendToTagNamesText", 'S', ""},
      {"XMLAppendToTagNamesSelector", 'S', ""},
      {"XMLAppendToTagNamesAll", 'B', "0"},
      {"XMLAppendToAttributeNames", 'B', "0"},
      {"XMLAppendToAttributeNamesText", 'S', ""},
      {"XMLAppendToAttributeNamesAttributeNames", 'S', ""},
      {"XMLAppendToAttributeNamesSelector", 'S', ""},
      {"XMLAppendToAttributeNamesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLAppendToAttributeNamesAll", 'B', "0"},
      {"XMLAppendToAttributeValues", 'B', "0"},
      {"XMLAppendToAttributeValuesText", 'S', ""},
      {"XMLAppendToAttributeValuesAttributeNames", 'S', ""},
      {"XMLAppendToAttributeValuesSelector", 'S', ""},
      {"XMLAppendToAttributeValuesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLAppendToAttributeValuesAll", 'B', "0"},
      {"XMLInsertIntoInnerText", 'B', "0"},
      {"XMLInsertIntoInnerTextText", 'S', ""},
      {"XMLInsertIntoInnerTextPosition", 'I', "0"},
      {"XMLInsertIntoInnerTextSelector", 'S', ""},
      {"XMLInsertIntoInnerTextAll", 'B', "0"},
      {"XMLInsertIntoTagNames", 'B', "0"},
      {"XMLInsertIntoTagNamesText", 'S', ""},
      {"XMLInsertIntoTagNamesPosition", 'I', "0"},
      {"XMLInsertIntoTagNamesSelector", 'S', ""},
      {"XMLInsertIntoTagNamesAll", 'B', "0"},
      {"XMLInsertIntoAttributeNames", 'B', "0"},
      {"XMLInsertIntoAttributeNamesText", 'S', ""},
      {"XMLInsertIntoAttributeNamesPosition", 'I', "0"},
      {"XMLInsertIntoAttributeNamesAttributeNames", 'S', ""},
      {"XMLInsertIntoAttributeNamesSelector", 'S', ""},
      {"XMLInsertIntoAttributeNamesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLInsertIntoAttributeNamesAll", 'B', "0"},
      {"XMLInsertIntoAttributeValues", 'B', "0"},
      {"XMLInsertIntoAttributeValuesText", 'S', ""},
      {"XMLInsertIntoAttributeValuesPosition", 'I', "0"},
      {"XMLInsertIntoAttributeValuesAttributeNames", 'S', ""},
      {"XMLInsertIntoAttributeValuesSelector", 'S', ""},
      {"XMLInsertIntoAttributeValuesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLInsertIntoAttributeValuesAll", 'B', "0"},
      {"XMLWritingUpperCase", 'B', "0"},
      {"XMLWritingUpperCaseInnerTextSelector", 'S', ""},
      {"XMLWritingUpperCaseInnerTextAll", 'B', "1"},
      {"XMLWritingUpperCaseTagNamesSelector", 'S', ""},
      {"XMLWritingUpperCaseTagNamesAll", 'B', "1"},
      {"XMLWritingUpperCaseAttributeNamesAttributeNames", 'S', ""},
      {"XMLWritingUpperCaseAttributeNamesSelector", 'S', ""},
      {"XMLWritingUpperCaseAttributeNamesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLWritingUpperCaseAttributeNamesAll", 'B', "1"},
      {"XMLWritingUpperCaseAttributeValuesAttributeNames", 'S', ""},
      {"XMLWritingUpperCaseAttributeValuesSelector", 'S', ""},
      {"XMLWritingUpperCaseAttributeValuesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLWritingUpperCaseAttributeValuesAll", 'B', "1"},
      {"XMLWritingLowerCase", 'B', "0"},
      {"XMLWritingLowerCaseInnerTextSelector", 'S', ""},
      {"XMLWritingLowerCaseInnerTextAll", 'B', "1"},
      {"XMLWritingLowerCaseTagNamesSelector", 'S', ""},
      {"XMLWritingLowerCaseTagNamesAll", 'B', "1"},
      {"XMLWritingLowerCaseAttributeNamesAttributeNames", 'S', ""},
      {"XMLWritingLowerCaseAttributeNamesSelector", 'S', ""},
      {"XMLWritingLowerCaseAttributeNamesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLWritingLowerCaseAttributeNamesAll", 'B', "1"},
      {"XMLWritingLowerCaseAttributeValuesAttributeNames", 'S', ""},
      {"XMLWritingLowerCaseAttributeValuesSelector", 'S', ""},
      {"XMLWritingLowerCaseAttributeValuesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLWritingLowerCaseAttributeValuesAll", 'B', "1"},
      {"XMLWritingUpperCaseWords", 'B', "0"},
      {"XMLWritingUpperCaseWordsInnerTextSelector", 'S', ""},
      {"XMLWritingUpperCaseWordsInnerTextAll", 'B', "1"},
      {"XMLWritingUpperCaseWordsTagNamesSelector", 'S', ""},
      {"XMLWritingUpperCaseWordsTagNamesAll", 'B', "1"},
      {"XMLWritingUpperCaseWordsAttributeNamesAttributeNames", 'S', ""},
      {"XMLWritingUpperCaseWordsAttributeNamesSelector", 'S', ""},
      {"XMLWritingUpperCaseWordsAttributeNamesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLWritingUpperCaseWordsAttributeNamesAll", 'B', "1"},
      {"XMLWritingUpperCaseWordsAttributeValuesAttributeNames", 'S', ""},
      {"XMLWritingUpperCaseWordsAttributeValuesSelector", 'S', ""},
      {"XMLWritingUpperCaseWordsAttributeValuesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLWritingUpperCaseWordsAttributeValuesAll", 'B', "1"},
      {"XMLWritingUpperCaseFirst", 'B', "0"},
      {"XMLWritingUpperCaseFirstInnerTextSelector", 'S', ""},
      {"XMLWritingUpperCaseFirstInnerTextAll", 'B', "1"},
      {"XMLWritingUpperCaseFirstTagNamesSelector", 'S', ""},
      {"XMLWritingUpperCaseFirstTagNamesAll", 'B', "1"},
      {"XMLWritingUpperCaseFirstAttributeNamesAttributeNames", 'S', ""},
      {"XMLWritingUpperCaseFirstAttributeNamesSelector", 'S', ""},
      {"XMLWritingUpperCaseFirstAttributeNamesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLWritingUpperCaseFirstAttributeNamesAll", 'B', "1"},
      {"XMLWritingUpperCaseFirstAttributeValuesAttributeNames", 'S', ""},
      {"XMLWritingUpperCaseFirstAttributeValuesSelector", 'S', ""},
      {"XMLWritingUpperCaseFirstAttributeValuesConjSelectorAttrNames", 'C', "conjOR"},
      {"XMLWritingUpperCaseFirstAttributeValuesAll", 'B', "1"},
  };
}

TEST(MorphexOptions, EveryNameStartsWithItsValueAndReadsBackWhatIsSet) {
  TMorphexObj e;
  const std::vector<OptionRow> rows = AllOptions(",");
  ASSERT_EQ(rows.size(), 544u);
  ASSERT_EQ(TMorphexObj::OptionNames().size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const OptionRow& r = rows[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(TMorphexObj::OptionNames()[i], r.name);
    std::string text = "?";
    ASSERT_TRUE(e.GetOptionByName(r.name, text));
    EXPECT_EQ(text, r.start);

    // A value other than the start value, in the text form of the kind, and
    // what reading gives back.
    std::string set, back;
    switch (r.kind) {
      case 'B': set = r.start == "1" ? "false" : "TRUE"; back = r.start == "1" ? "0" : "1"; break;
      case 'S': set = back = "x;\r\n\"y\" \xC3\xA4"; break;
      case 'I': set = "-7"; back = "-7"; break;
      case 'U': set = "+65001"; back = "65001"; break;
      case 'F': set = "-2.5e3"; back = "-2500"; break;
      case 'W': set = "wtUppercaseWords"; back = "wtUppercaseWords"; break;
      case 'Y': set = "3"; back = "fstBoldItalic"; break;
      case 'C': set = "conjAND"; back = "conjAND"; break;
      case 'L': set = back = " 3;1-2 , 9"; break;
      case 'A': break;
    }
    if (r.kind == 'A') {
      // Read-only objects: refused, nothing changed.
      EXPECT_FALSE(e.SetOptionByName(r.name, "x"));
      continue;
    }
    ASSERT_TRUE(e.SetOptionByName(r.name, set));
    ASSERT_TRUE(e.GetOptionByName(r.name, text));
    EXPECT_EQ(text, back);
  }
}

TEST(MorphexOptions, UnknownNamesAndUnparsableValuesAreRefusedWithNothingChanged) {
  TMorphexObj e;
  std::string text = "keep";
  for (const char* name : {"", "actionTextReplace", "ActionTextReplace ", "NoSuchOption", "ActionListText2"}) {
    EXPECT_FALSE(e.SetOptionByName(name, "1")) << name;
    EXPECT_FALSE(e.GetOptionByName(name, text)) << name;
    EXPECT_EQ(text, "keep");
  }
  struct Bad {
    const char* name;
    const char* value;
    const char* start;
  } bad[] = {
      {"ActionTextReplace", "2", "0"},          {"ActionTextReplace", "yes", "0"},
      {"ActionTextReplace", "", "0"},           {"TextInsertPosition", "1.5", "0"},
      {"TextInsertPosition", "2147483648", "0"}, {"TextInsertPosition", " 1", "0"},
      {"TextInsertPosition", "0x10", "0"},      {"TextInsertPosition", "+-1", "0"},
      {"CodePageWrite", "-1", "3"},             {"CodePageWrite", "4294967296", "3"},
      {"CSVCalculateValue", "1,5", "0"},        {"CSVCalculateValue", "nan", "0"},
      {"CSVCalculateValue", "inf", "0"},        {"TextWritingType", "6", "wtKeep"},
      {"TextWritingType", "wtuppercase", "wtKeep"}, {"ImageExportFontStyle", "bold", "fstRegular"},
      {"XMLDeleteFromAttributeNamesConjSelectorAttrNames", "2", "conjOR"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(e.SetOptionByName(b.name, b.value)) << b.name << " " << b.value;
    ASSERT_TRUE(e.GetOptionByName(b.name, text));
    EXPECT_EQ(text, b.start) << b.name;
  }
  // Ordinals and names of enumerations, "1"/"0" and the words for Booleans.
  EXPECT_TRUE(e.SetOptionByName("TextWritingType", "1"));
  EXPECT_EQ(e.TextWritingType, wtUppercase);
  EXPECT_TRUE(e.SetOptionByName("LinesSortIgnoreWhitespace", "False"));
  EXPECT_FALSE(e.LinesSortIgnoreWhitespace);
  EXPECT_TRUE(e.SetOptionByName("ImageExportBackgroundColor", "255"));
  EXPECT_EQ(e.ImageExportBackgroundColor, 255);
  EXPECT_TRUE(e.SetOptionByName("CSVCalculateValue", "0.1"));
  EXPECT_EQ(e.CSVCalculateValue, 0.1);
  ASSERT_TRUE(e.GetOptionByName("CSVCalculateValue", text));
  EXPECT_EQ(text, "0.1");
}

TEST(MorphexOptions, NumberListsKeepTheirTextAndParseAsTheirRowSays) {
  TMorphexObj e;
  struct Case {
    const char* name;
    const char* text;
    TIntArray list;
  } cases[] = {
      {"LinesReplaceLinesLineNumbers", "3;1-2", {0, 1, 2}},
      {"LinesReplaceLinesLineNumbers", "0", {-1}},
      {"LinesReplaceLinesLineNumbers", "1,3;5-9", {0, 2, 4, 5, 6, 7, 8}},
      {"LinesReplaceLinesLineNumbers", "2,2,1", {0, 1}},
      {"LinesDeleteLinesLineNumbersEnd", "1", {1}},
      {"LinesDeleteLinesLineNumbersBegin", "5,2;2", {2, 5}},
      {"CSVChangeColumnOrderNewOrder", "3,1,3", {2, 0, 2}},
      {"CSVDeleteColumns", "3,1,3", {0, 2}},
      {"CSVWritingUpperCaseFirstLines", " 4 ; 2 ", {1, 3}},
      {"LinesSwapLineNumbers2", "", {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(e.SetOptionByName(c.name, c.text)) << c.name;
    std::string text;
    ASSERT_TRUE(e.GetOptionByName(c.name, text));
    EXPECT_EQ(text, c.text) << c.name;
  }
  EXPECT_EQ(e.LinesReplaceLinesLineNumbers.List(), (TIntArray{0, 1}));
  EXPECT_EQ(e.LinesDeleteLinesLineNumbersEnd.List(), (TIntArray{1}));
  EXPECT_EQ(e.LinesDeleteLinesLineNumbersBegin.List(), (TIntArray{2, 5}));
  EXPECT_EQ(e.CSVChangeColumnOrderNewOrder.List(), (TIntArray{2, 0, 2}));
  EXPECT_EQ(e.CSVDeleteColumns.List(), (TIntArray{0, 2}));
  EXPECT_EQ(e.CSVWritingUpperCaseFirstLines.List(), (TIntArray{1, 3}));
  EXPECT_TRUE(e.LinesSwapLineNumbers2.List().empty());
  EXPECT_EQ(ParseIndexList("3,1,3"), (TIntArray{0, 2}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TMorphexNumberList l = std::string(c.name) == "CSVChangeColumnOrderNewOrder" ? TMorphexNumberList(false, false, -1)
                           : std::string(c.name).rfind("LinesDeleteLinesLineNumbers", 0) == 0
                               ? TMorphexNumberList(true, true, 0)
                               : TMorphexNumberList(true, true, -1);
    l.Set(c.text);
    EXPECT_EQ(l.List(), c.list);
  }
}

TEST(MorphexOptions, CSVFieldSeparatorFollowsTheDecimalSeparatorAtCreation) {
  const TFormatSettings saved = FormatSettings();
  TFormatSettings comma = saved;
  comma.DecimalSeparator = ',';
  SetFormatSettings(comma);
  TMorphexObj e;
  TFormatSettings dot = saved;
  dot.DecimalSeparator = '.';
  SetFormatSettings(dot);
  TMorphexObj f;
  SetFormatSettings(saved);
  EXPECT_EQ(e.CSVSeparatorFieldsRead, ";");
  EXPECT_EQ(e.CSVSeparatorFieldsWrite, ";");
  EXPECT_EQ(f.CSVSeparatorFieldsRead, ",");
  // Every other start value is the same either way.
  for (const OptionRow& r : AllOptions(";")) {
    std::string text;
    ASSERT_TRUE(e.GetOptionByName(r.name, text));
    EXPECT_EQ(text, r.start) << r.name;
  }
}

}  // namespace
