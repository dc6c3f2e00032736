// The translation tables against the English one: every row keeps what the
// readers interpret, the complete languages hold every entry, and the rows
// other units rely on load as they must.
#include <gtest/gtest.h>

#include <set>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/UTF8Utils.h"
#include "tests/texts/TextTableCheck.h"
#include "texts/SprResGlobal.h"
#include "texts/SprResProgram.h"

namespace {

// Languages whose library table holds every English entry. One line each, kept
// apart, so a language finished on its own branch flips only its own line.
const std::pair<TLanguageID, bool> kCompleteness[] = {
    {kLanguageGerman, true},

    {kLanguageSpanish, true},

    {kLanguageFrench, true},

    {kLanguagePolish, true},

    {kLanguageRussian, true},

    {kLanguageArabic, true},

    {kLanguageSimplifiedChinese, true},
};

// Joins the problems into one line each, so that a failed expectation prints the whole list at
// once. No problems give an empty string.
std::string ProblemList(const std::vector<TTextProblem>& problems) {
  std::string s;
  for (const TTextProblem& p : problems)
    s += "language " + std::to_string(p.Language) + " entry " + std::to_string(p.N) + ": " + p.What + "\n";
  return s;
}

// One code point inside either range is enough, so a text that mixes in Latin names or
// placeholders still passes. The default second range runs from 1 to 0 and therefore matches
// nothing, which lets a script with a single range leave it out. An empty text has no letter and
// gives false.
bool HasLetterOf(std::string_view text, char32_t first, char32_t last, char32_t first2 = 1, char32_t last2 = 0) {
  for (size_t pos = 0; pos < text.size();) {
    size_t len = 0;
    const char32_t cp = UTF8DecodeAt(text, pos, len);
    // Tested before the step below, so the loop never advances by the length of a failed decode.
    // Bad UTF-8 gives false even if a matching letter would follow, while a match found earlier
    // has already returned true.
    if (cp == kInvalidCodePoint) return false;
    if ((cp >= first && cp <= last) || (cp >= first2 && cp <= last2)) return true;
    pos += len;
  }
  return false;
}

// Used by the tests that load a language and read its texts back. The loaded texts and the
// OnLoadProgramTexts hook are global and outlive a single test, so they are reset around each one;
// tests that only read the constant tables do without this fixture.
class TextTranslationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from no loaded texts, whatever ran before in the same process, so an expected text
    // cannot be a leftover.
    SprResTexts.clear();
    SprResProgramInit();
  }
  void TearDown() override {
    SprResTexts.clear();
    // Leaves no hook behind for tests that run later and load languages without the program's
    // entries.
    OnLoadProgramTexts = nullptr;
  }
};

// One expectation: after loading the language, the entry must read exactly as text. The entry may
// come straight from a table or be composed while loading; the row does not tell which, so both
// lists below share this type.
struct LoadRow {
  TLanguageID language;
  int32_t entry;
  const char* text;
};

// Language names composed from the language's own names, and the program's
// entries composed from library entries.
const LoadRow kComposedRows[] = {
    {kLanguageGerman, 817, "Deutsch"},
    {kLanguageGerman, 818, "Ελληνικά (Griechisch)"},
    {kLanguageGerman, 819, "English (Englisch)"},
    {kLanguageGerman, 820, "Español (Spanisch)"},
    {kLanguageGerman, 821, "Français (Französisch)"},
    {kLanguageGerman, 822, "Русский (Russisch)"},
    {kLanguageFrench, 817, "Deutsch (Allemand)"},
    {kLanguageFrench, 818, "Ελληνικά (Grecque)"},
    {kLanguageFrench, 819, "English (Anglais)"},
    {kLanguageFrench, 820, "Español (Espagnol)"},
    {kLanguageFrench, 821, "Français (Française)"},
    {kLanguageFrench, 822, "Русский (Russe)"},
    {kLanguageSpanish, 817, "Deutsch (Alemán)"},
    {kLanguageSpanish, 818, "Ελληνικά (Griego)"},
    {kLanguageSpanish, 819, "English (Inglés)"},
    {kLanguageSpanish, 820, "Español"},
    {kLanguageSpanish, 821, "Français (Francés)"},
    {kLanguageSpanish, 822, "Русский (Ruso)"},
    {kLanguageRussian, 817, "Deutsch (Немецкий)"},
    {kLanguageRussian, 818, "Ελληνικά (Греческий)"},
    {kLanguageRussian, 819, "English (Английский)"},
    {kLanguageRussian, 820, "Español (Испанский)"},
    {kLanguageRussian, 821, "Français (Французкий)"},
    {kLanguageRussian, 822, "Русский"},
    {kLanguageDanish, 817, "Deutsch (German)"},
    {kLanguageDanish, 818, "Ελληνικά (Greek)"},
    {kLanguageDanish, 819, "English"},
    {kLanguageDanish, 820, "Español (Spanish)"},
    {kLanguageDanish, 821, "Français (French)"},
    {kLanguageDanish, 822, "Русский (Russian)"},
    {kLanguageBrazilianPortuguese, 817, "Deutsch (German)"},
    {kLanguageBrazilianPortuguese, 818, "Ελληνικά (Greek)"},
    {kLanguageBrazilianPortuguese, 819, "English"},
    {kLanguageBrazilianPortuguese, 820, "Español (Spanish)"},
    {kLanguageBrazilianPortuguese, 821, "Français (French)"},
    {kLanguageBrazilianPortuguese, 822, "Русский (Russian)"},
    {kLanguageDanish, 835, "Filnavn Old"},
    {kLanguageJapanese, 838, "より詳しい情報 quorvane.example/vantrel/unicode-file-formats and "
                             "quorvane.example/vantrel/byte-order-mark"},
};

// The rows with placeholders that every language holds as given, byte for
// byte; Arabic in reading order.
const LoadRow kPlaceholderRows[] = {
    {kLanguageEnglish, 476, "Currently, <X> files are selected in the file list."},
    {kLanguageGerman, 476, "Momentan sind <X> Dateien in der Dateiliste markiert."},
    {kLanguageBrazilianPortuguese, 476, "Atualmente, <X> arquivos estão selecionados na lista de arquivos."},
    {kLanguageSpanish, 476, "Actualmente hay <X> archivos seleccionados en la lista de archivos."},
    {kLanguageSimplifiedChinese, 476, "当前，在文件列表中选择 <X> 文件。"},
    {kLanguageFrench, 476, "Actuellement, <X> fichiers sont sélectionnés dans la liste de fichiers."},
    {kLanguageRussian, 476, "Сейчас выбрано <X> файлов в списке."},
    {kLanguageDutch, 476, "Momenteel zijn er <X> bestanden geselecteerd in de bestandslijst."},
    {kLanguageJapanese, 476, "現在、ファイル一覧で<X>個のファイルが選択されています。"},
    {kLanguagePolish, 476, "Obecnie na liście plików jest <X> zaznaczonych plików."},
    {kLanguageArabic, 476, "حاليا ، تم تحديد <X> ملف في قائمة الملفات"},
    {kLanguageEnglish, 560, "Page <X> of <Y>"},
    {kLanguageGerman, 560, "Seite <X> von <Y>"},
    {kLanguageDanish, 560, "Side <X> af <Y>"},
    {kLanguageBrazilianPortuguese, 560, "Página <X> de <Y>"},
    {kLanguageSpanish, 560, "Página <X> de <Y>"},
    {kLanguageSimplifiedChinese, 560, "第 <X> 页，共 <Y> 页"},
    {kLanguageFrench, 560, "Page <X> de <Y>"},
    {kLanguageRussian, 560, "Страница <X> из <Y>"},
    {kLanguageDutch, 560, "Pagina <X> van <Y>"},
    {kLanguageItalian, 560, "Pagina <X> di <Y>"},
    {kLanguageJapanese, 560, "ページ <X> / <Y>"},
    {kLanguagePolish, 560, "Strona <X> z <Y>"},
    {kLanguageArabic, 560, "الصفحة <X> من <Y>"},
    {kLanguageEnglish, 664, "The file extension <EXT> has been associated with this program successfully."},
    {kLanguageGerman, 664, "Die Dateiendung <EXT> wurde erfolgreich mit diesem Programm verknüpft."},
    {kLanguageDanish, 664, "Filendelsen <EXT> er nu tilknyttet dette program."},
    {kLanguageBrazilianPortuguese, 664, "A extensão do arquivo <EXT> foi associada à este programa com êxito."},
    {kLanguageSpanish, 664, "La extensión de archivo <EXT> se asoció correctamente a este programa."},
    {kLanguageSimplifiedChinese, 664, "<EXT> 文件扩展已使用此程序成功关联。"},
    {kLanguageFrench, 664, "L’extension de fichier <EXT> a été associée à ce programme avec succès."},
    {kLanguageRussian, 664, "Расширение файла <EXT> было ассоциировано с этой программой."},
    {kLanguageDutch, 664, "De bestandsextensie <EXT> is succesvol aan dit programma gekoppeld."},
    {kLanguageItalian, 664, "L’estensione <EXT> è stata associata a questo Programma con successo."},
    {kLanguageJapanese, 664, "ファイル拡張子<EXT>はこのプログラムに正常に関連付けられています。"},
    {kLanguagePolish, 664, "Rozszerzenie pliku <EXT> zostało pomyślnie skojarzone z tym programem."},
    {kLanguageArabic, 664, "تم إقتران إمتداد الملف <EXT> بهذا البرنامج بنجاح"},
    {kLanguageEnglish, 665, "The file extension <EXT> could not be associated with this program."},
    {kLanguageGerman, 665, "Die Dateiendung <EXT> konnte nicht mit diesem Programm verknüpft werden."},
    {kLanguageDanish, 665, "Filendelsen <EXT> kunne ikke tilknyttes dette program."},
    {kLanguageBrazilianPortuguese, 665, "A extensão do arquivo <EXT> não pode ser associada à este programa."},
    {kLanguageSpanish, 665, "No se pudo asociar la extensión de archivo <EXT> a este programa."},
    {kLanguageSimplifiedChinese, 665, "<EXT> 文件扩展不能用此程序有关。"},
    {kLanguageFrench, 665, "L’extension de fichier <EXT> n’a pas pu être associée à ce programme."},
    {kLanguageRussian, 665, "Расширение файла <EXT> не может быть ассоциировано с этой программой."},
    {kLanguageDutch, 665, "De bestandsextensie <EXT> kon niet aan dit programma gekoppeld worden."},
    {kLanguageItalian, 665, "L’estensione <EXT> non è stata associata a questo Programma."},
    {kLanguageJapanese, 665, "ファイル拡張子<EXT>は、このプログラムに関連付けることができませんでした。"},
    {kLanguagePolish, 665, "Rozszerzenie pliku <EXT> nie mogło być skojarzone z tym programem."},
    {kLanguageArabic, 665, "إمتداد الملف <EXT> لا يمكن إقترانه بهذا البرنامج"},
    {kLanguageEnglish, 668, "<EXT>-files are currently associated with the following program:"},
    {kLanguageGerman, 668, "<EXT>-Dateien sind momentan mit dem folgenden Programm verknüpft:"},
    {kLanguageDanish, 668, "<EXT>-filer er lige nu tilknyttet dette program:"},
    {kLanguageBrazilianPortuguese, 668, "<EXT>-arquivos estão atualmente associados ao seguinte programa:"},
    {kLanguageSpanish, 668, "Actualmente los archivos <EXT> están asociados al programa siguiente:"},
    {kLanguageSimplifiedChinese, 668, "<EXT>-文件目前正在使用下面的程序关联："},
    {kLanguageFrench, 668, "Les fichiers <EXT> sont actuellement associés avec le programme suivant:"},
    {kLanguageRussian, 668, "<EXT>-файлы сейчас ассоциированы со следующей программой:"},
    {kLanguageDutch, 668, "<EXT>-bestanden zijn momenteel gekoppeld met het volgende programma:"},
    {kLanguageItalian, 668, "L’estensione <EXT> e' attualmente associata al seguente programma:"},
    {kLanguageJapanese, 668, "<EXT>-ファイルは現在次のプログラムに関連付けられています。"},
    {kLanguagePolish, 668, "<EXT>-pliki są aktualnie skojarzone z następującym programem:"},
    {kLanguageArabic, 668, "<EXT> الملفات المقترنة حاليا بالبرنامج التالي"},
    {kLanguageEnglish, 669, "Do you want to delete this association in order to associate <EXT>-files with this program instead?"},
    {kLanguageGerman, 669, "Möchten Sie diese Verknüpfung löschen und <EXT>-Dateien stattdessen mit diesem Programm verknüpfen?"},
    {kLanguageDanish, 669, "Vil du slette denne tilknytning for at tilknytte <EXT>-filer med dette program istedet?"},
    {kLanguageBrazilianPortuguese, 669, "Você quer excluir esta associação para poder associar <EXT>-arquivos à este programa?"},
    {kLanguageSpanish, 669, "¿Desea eliminar esta asociación para asociar los archivos <EXT> a este programa en su lugar?"},
    {kLanguageSimplifiedChinese, 669, "你想为 <EXT> 使用该程序关联而不是删除此关联?"},
    {kLanguageFrench, 669, "Voulez-vous supprimer cette association afin d’associer les fichiers <EXT> avec ce programme à la place?"},
    {kLanguageRussian, 669, "Вы действительно хотите удалить эту ассоциацию для того, чтобы связать <EXT>-файлы с этой программой?"},
    {kLanguageDutch, 669, "Wenst u deze koppeling te verwijderen om in plaats daarvan de <EXT>-bestanden met dit programma te koppelen?"},
    {kLanguageItalian, 669, "Vuoi annullare questa associazione per associare l’estensione <EXT> a questo programma?"},
    {kLanguageJapanese, 669, "代わりに<EXT>ファイルをこのプログラムに関連付けるために、この関連付けを削除しますか？"},
    {kLanguagePolish, 669, "Czy chcesz usunąć to skojarzenie, aby zamiast tego skojarzyć <EXT> pliki z tym programem?"},
    {kLanguageArabic, 669, "هل تريد حذف هذا الإقتران لربط ملفات <EXT> بهذا البرنامج بدلا من ذلك؟"},
    {kLanguageEnglish, 834, "Characters from <X> to <Y>"},
    {kLanguageGerman, 834, "Zeichen von <X> bis <Y>"},
    {kLanguageSpanish, 834, "Caracteres de <X> a <Y>"},
    {kLanguageFrench, 834, "Caractères de <X> à <Y>"},
    {kLanguageArabic, 834, "الأحرف البديلة <X> إلى <Y>"},
    // Worded with the complete table; the check below wants every held row listed.
    {kLanguageRussian, 834, "Символы от <X> до <Y>"},
    {kLanguagePolish, 834, "Znaki od <X> do <Y>"},
};

// A small table of faulty rows and the problem each must raise.
const TSprResEntry kBadRows[] = {
    {476, "Momentan sind Dateien in der Dateiliste markiert."},
    {746, "Schreiben Sie uns über <a=quorvane.example/kontakt>quorvane.example/contact</a>."},
    {693, "Info und Hilfe"},
    {752, "Eins\r\n\r\nZwei\r\nDrei\r\nask.quorvane.example/zip-folder ohne Umbruch"},
    {169, ""},
    {2000, "Kein Eintrag"},
    {560, "Seite <Y> von <X>"},
};

}  // namespace

TEST(TextTranslations, TokensAreFoundWhereReadersFindThem) {
  // The sample mixes real tokens with near misses. An empty pair of angle brackets has no name,
  // the % after 50 is followed by a blank, and the blank after "%not" ends that word before a
  // closing %, so none of these count. The link counts once as a whole, and the three ampersands
  // include the one that begins &lt;.
  const auto tokens = TextTokens(
      "<X> and <EXT>, <NAME1> <date> <p2><a=quorvane.example/a>caption</a> %tab% %yyyy% & &lt; <>&\"' "
      "50 % off %not a word% line\r\nnext");
  const std::map<std::string, int> expected = {
      {"<X>", 1},     {"<EXT>", 1}, {"<NAME1>", 1}, {"<date>", 1}, {"<p2>", 1},
      {"<a=quorvane.example/a>caption</a>", 1},     {"%tab%", 1},  {"%yyyy%", 1},
      {"&", 3},       {"\r\n", 1},
  };
  // Comparing the whole map means that an extra token fails just as a missing one does.
  EXPECT_EQ(tokens, expected);
}

// Runs the checker over seven prepared rows, of which six are faulty. The seventh, 560, only swaps
// its two placeholders and must pass, which shows that the order of tokens is not compared.
TEST(TextTranslations, CheckerReportsEveryKindOfFault) {
  const auto problems = CompareWithEnglish(kLanguageGerman, kBadRows, SprResLibraryTable(kLanguageEnglish));
  std::map<int32_t, std::string> byEntry;
  for (const TTextProblem& p : problems) {
    EXPECT_EQ(p.Language, kLanguageGerman);
    // emplace refuses a number already present, so this also proves that a row raises at most one
    // problem, however many of its tokens differ.
    EXPECT_TRUE(byEntry.emplace(p.N, p.What).second) << p.N;
  }
  // Must hold before the lookups below, because operator[] on the map would quietly insert an
  // empty text for an entry that raised nothing. On failure the full list is printed and the test
  // ends.
  ASSERT_EQ(byEntry.size(), 6u) << ProblemList(problems);
  EXPECT_NE(byEntry[476].find("<X>"), std::string::npos);
  // The faulty row changes the link's target but keeps its caption. As links are compared whole,
  // this is one token lost and another gained, and the message has to name both.
  EXPECT_NE(byEntry[746].find("<a=quorvane.example/kontakt>"), std::string::npos);
  EXPECT_NE(byEntry[746].find("<a=quorvane.example/contact>"), std::string::npos);
  EXPECT_NE(byEntry[693].find("'&' 0 times, English 1"), std::string::npos);
  // The row has four CR LF pairs where English has five, so the problem reads "'CR LF' 4 times,
  // English 5". The spelled-out name keeps a raw line break out of the message.
  EXPECT_NE(byEntry[752].find("CR LF"), std::string::npos);
  // Exact equality shows that an empty text is reported as such, without a list of every token it
  // lacks.
  EXPECT_EQ(byEntry[169], "empty text");
  EXPECT_EQ(byEntry[2000], "number not in the English table");
  EXPECT_FALSE(byEntry.contains(560));  // placeholders may change places
}

// Applies the checker to both tables of each language from 1 upwards. Only rows that exist are
// compared, so a table that is empty or partly translated passes here; whether a language is
// complete is a separate test below.
TEST(TextTranslations, EveryTableKeepsTheTokensOfEnglish) {
  for (TLanguageID id = 1; id < kLanguageIDCount; ++id) {
    const auto library =
        CompareWithEnglish(id, SprResLibraryTable(id), SprResLibraryTable(kLanguageEnglish));
    EXPECT_TRUE(library.empty()) << ProblemList(library);
    // The Program kind switches on the allowances for the documentation link and the German year.
    // Under the default kind those rows would be compared literally with English.
    const auto program = CompareWithEnglish(id, SprResProgramTable(id), SprResProgramTable(kLanguageEnglish),
                                            TCheckedTable::Program);
    EXPECT_TRUE(program.empty()) << ProblemList(program);
  }
}

// Shows that each allowance of the Program kind covers just its own case. Both halves feed the
// checker a single altered row and expect exactly one problem, since all token differences of a
// row are gathered into one.
TEST(TextTranslations, ProgramAllowancesAreNarrow) {
  std::string english;
  for (const TSprResEntry& e : SprResProgramTable(kLanguageEnglish))
    if (e.N == kSprResDocumentationText) english = e.Text;
  // If the table had no documentation entry, the text would still be empty and this would fail, so
  // the German check below cannot run on nothing.
  ASSERT_NE(english.find("quorvane.example/vantrel/documentation"), std::string::npos);
  // The English edition's link in a German 845, and a German year in French, are faults.
  const TSprResEntry germanWithEnglishLink[] = {{845, english}};
  // For German the checker first rewrites the link in the English text to the German edition. A
  // row that kept the English link therefore no longer matches, although it is identical to the
  // English row.
  EXPECT_EQ(CompareWithEnglish(kLanguageGerman, germanWithEnglishLink, SprResProgramTable(kLanguageEnglish),
                               TCheckedTable::Program)
                .size(),
            1u);
  // Index 4 is entry 843 only while the table begins at 839 and runs on without a gap: 839 + 4 =
  // 843. An entry added or removed before it would shift the index.
  const std::string french843(SprResProgramTable(kLanguageFrench)[4].Text);
  // Kept in a named string because the table entry built from it holds only a view of the text,
  // which must stay valid through the comparison. If the French text had no %yyyy%, nothing would
  // be replaced, no problem would be raised and the expected count of 1 would fail.
  const std::string germanYear = ReplaceAll(french843, "%yyyy%", "%jjjj%");
  const TSprResEntry frenchWithGermanYear[] = {{843, germanYear}};
  EXPECT_EQ(CompareWithEnglish(kLanguageFrench, frenchWithGermanYear, SprResProgramTable(kLanguageEnglish),
                               TCheckedTable::Program)
                .size(),
            1u);
}

// Checks one direction only: English numbers that a translation lacks. Numbers that a translation
// has beyond English are reported by CompareWithEnglish in the test above.
TEST(TextTranslations, CompleteLanguagesHoldEveryEnglishEntry) {
  std::set<int32_t> english;
  for (const TSprResEntry& e : SprResLibraryTable(kLanguageEnglish)) english.insert(e.N);
  for (const auto& [id, complete] : kCompleteness) {
    // A language marked false may have gaps; it is still held to the token rules for the rows it
    // does have.
    if (!complete) continue;
    std::set<int32_t> mine;
    for (const TSprResEntry& e : SprResLibraryTable(id)) mine.insert(e.N);
    std::string missing;
    // Collects all the gaps before failing, in rising order as the set is sorted. A language
    // without 693 and 834 would show " 693 834" in one message.
    for (int32_t n : english)
      if (!mine.contains(n)) missing += " " + std::to_string(n);
    EXPECT_EQ(missing, "") << "language " << id << " lacks";
  }
}

// Catches rows left in English or in another Latin text within languages that use a different
// script. Both the library and the program table are searched, and each row needs at least one
// letter of the script, so a row made up only of a Latin name or address fails.
TEST(TextTranslations, RowsOfOtherScriptsAreWrittenInThatScript) {
  struct Script {
    TLanguageID language;
    char32_t first, last, first2, last2;
  };
  // The ranges are Unicode blocks. Russian needs just the Cyrillic one and fills the second pair
  // with the empty range 1 to 0. Arabic adds the range that holds its presentation forms, and
  // Chinese adds the ideographs of Extension A to the main block.
  const Script scripts[] = {
      {kLanguageRussian, 0x0400, 0x04FF, 1, 0},
      {kLanguageArabic, 0x0600, 0x06FF, 0xFB50, 0xFEFF},
      {kLanguageSimplifiedChinese, 0x4E00, 0x9FFF, 0x3400, 0x4DBF},
  };
  for (const Script& s : scripts)
    for (const auto& table : {SprResLibraryTable(s.language), SprResProgramTable(s.language)})
      for (const TSprResEntry& e : table)
        EXPECT_TRUE(HasLetterOf(e.Text, s.first, s.last, s.first2, s.last2))
            << "language " << s.language << " entry " << e.N << ": " << e.Text;
}

// The expected rows show the rule for language names: the native name, then the current language's
// word for it in brackets, with the brackets dropped for the language itself. German 817 is thus
// plain "Deutsch", while French 817 is "Deutsch (Allemand)". Danish and Brazilian Portuguese
// expect the English words, and so a bare "English" for 819.
TEST_F(TextTranslationsTest, ComposedEntriesFollowTheLanguagesNames) {
  for (const LoadRow& row : kComposedRows) {
    // Loaded again for every row, even when the language repeats, so a row does not depend on its
    // neighbours and the list can be reordered.
    SprResLoadLanguage(row.language);
    EXPECT_EQ(SprResText(row.entry), row.text) << "language " << row.language << " entry " << row.entry;
  }
}

// Works in two directions. First each listed row must load exactly as written; then the tables are
// searched for rows that belong in the list but are absent from it.
TEST_F(TextTranslationsTest, PlaceholderRowsLoadAsGiven) {
  // Remembers which language and entry pairs the list covers. The English pairs serve a second
  // purpose below, where they decide which entry numbers are watched.
  std::set<std::pair<TLanguageID, int32_t>> seen;
  for (const LoadRow& row : kPlaceholderRows) {
    SprResLoadLanguage(row.language);
    EXPECT_EQ(SprResText(row.entry), row.text) << "language " << row.language << " entry " << row.entry;
    seen.emplace(row.language, row.entry);
  }
  // A translation holding one of these rows holds it as listed above. A
  // complete language also writes the rows that were left to it (Chinese 834).
  std::set<TLanguageID> complete;
  for (const auto& [id, isComplete] : kCompleteness)
    if (isComplete) complete.insert(id);
  for (TLanguageID id = 1; id < kLanguageIDCount; ++id) {
    // Languages marked complete are exempt from the reverse check, so they may hold watched
    // entries that the list does not name. Their listed rows were still compared above.
    if (complete.contains(id)) continue;
    for (const TSprResEntry& e : SprResLibraryTable(id)) {
      // An entry is watched when the list has an English row for it, which is the case for 476,
      // 560, 664, 665, 668, 669 and 834. If Danish gained a row 834, for example, the test would
      // fail until that row was listed too.
      if (seen.contains({kLanguageEnglish, e.N})) {
        EXPECT_TRUE(seen.contains({id, e.N})) << "language " << id << " entry " << e.N;
      }
    }
  }
}
