/*
 * Checks how loading a language fills the global table SprResTexts and what SprResText and the
 * reason functions then read from it. A load writes the library's entries and then calls
 * OnLoadProgramTexts, if set, which can add the program's own. Table and hook are shared by the
 * whole process, so the fixture resets both around each test. A test that reads entries from 835
 * on has to call SprResProgramInit before it loads.
 */
#include "texts/SprResGlobal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/platform/SafeFile.h"
#include "foundation/regex/KOBRegExprErrors.h"
#include "texts/SprResProgram.h"

namespace {

// Every test starts before the first load, without the program's hook.
class SprResGlobalTest : public ::testing::Test {
 protected:
  // An empty table is the state before the first load, so clearing it is enough to get back there.
  void SetUp() override {
    SprResTexts.clear();
    OnLoadProgramTexts = nullptr;
    HookCalls.clear();
  }
  // The same reset again, so that neither a loaded table nor a pointer to RecordingHook reaches a
  // test of another suite in the same binary.
  void TearDown() override { SetUp(); }

  // Static, so that its address is a plain function pointer the hook can hold. With no object to
  // write to, the record of calls has to be static as well.
  static void RecordingHook(TLanguageID id) { HookCalls.push_back(id); }
  static inline std::vector<TLanguageID> HookCalls;
};

struct LoadRow {
  TLanguageID language;
  int32_t entry;
  const char* text;
};


// A language's name is followed by its name in the interface language in brackets, except where
// both are the same: 817 is "Deutsch (German)" in English but "Deutsch" in German. Entries may mix
// languages where a part has no translation, as in the Danish "Filnavn Old". The rows for 11 and
// 99 expect English.
const LoadRow kLoadRows[] = {
    {0, 0, ""},
    {0, 817, "Deutsch (German)"},
    {0, 819, "English"},
    {0, 821, "Fran\u00E7ais (French)"},
    {0, 363, "Capitalize Words (Abc)"},
    {0, 429, "Uppercase Latin Diacritics (\u00C4\u00C1\u00C5...)"},
    {0, 434, "Lowercase Greek Letters (\u03B1-\u03C9)"},
    {0, 463, "Configure Columns..."},
    {0, 823, "URL-Encode (ab cd \u2192 ab%20cd)"},
    {0, 835, "File Name Old"},
    {0, 836, "File Name New"},
    {1, 0, ""},
    {1, 817, "Deutsch"},
    {1, 819, "English (Englisch)"},
    {1, 821, "Fran\u00E7ais (Franz\u00F6sisch)"},
    {1, 835, "Dateiname Alt"},
    {1, 836, "Dateiname Neu"},
    {1, 838, "Mehr Informationen auf quorvane.example/de/vantrel/unicode-file-formats und "
             "quorvane.example/de/vantrel/byte-order-mark"},
    {6, 817, "Deutsch (Allemand)"},
    {6, 819, "English (Anglais)"},
    {6, 821, "Fran\u00E7ais (Fran\u00E7aise)"},
    {4, 820, "Espa\u00F1ol"},
    {4, 838, "M\u00E1s informaci\u00F3n sobre quorvane.example/es/vantrel/unicode-file-formats y "
             "quorvane.example/es/vantrel/byte-order-mark"},
    {7, 822, "\u0420\u0443\u0441\u0441\u043A\u0438\u0439"},
    {3, 817, "Deutsch (German)"},
    {3, 819, "English"},
    {2, 817, "Deutsch (German)"},
    {2, 835, "Filnavn Old"},
    {2, 837, "Mere information p\u00E5 quorvane.example/vantrel/line-breaks"},
    {2, 838, "Mere information p\u00E5 quorvane.example/vantrel/unicode-file-formats og "
             "quorvane.example/vantrel/byte-order-mark"},
    {5, 838, "\u66F4\u591A\u4FE1\u606F\u5728 quorvane.example/vantrel/unicode-file-formats \u548C "
             "quorvane.example/vantrel/byte-order-mark"},
    {13, 560, "\u0627\u0644\u0635\u0641\u062D\u0629 <X> \u0645\u0646 <Y>"},
    {13, 835, "\u0625\u0633\u0645 \u0627\u0644\u0645\u0644\u0641 \u0642\u062F\u064A\u0645"},
    {13, 838, "قم بزيارة الموقع للمزيد من المعلومات quorvane.example/vantrel/unicode-file-formats و "
              "quorvane.example/vantrel/byte-order-mark"},
    {10, 838, "より詳しい情報 quorvane.example/vantrel/unicode-file-formats and "
              "quorvane.example/vantrel/byte-order-mark"},
    {11, 169, "Save"},
    {99, 837, "More information on quorvane.example/vantrel/line-breaks"},
};

}  // namespace

TEST_F(SprResGlobalTest, LoadsGiveTheComposedAndProgramEntriesOfTheLanguage) {
  // Needed before the first load, because the rows for 835 to 838 lie beyond the library's own
  // entries.
  SprResProgramInit();
  for (const auto& row : kLoadRows) {
    SCOPED_TRACE(testing::Message() << "language " << row.language << " entry " << row.entry);
    // The table is not cleared between rows, so each load also has to replace what the row before
    // it left.
    SprResLoadLanguage(row.language);
    EXPECT_EQ(SprResText(row.entry), row.text);
  }
}

TEST_F(SprResGlobalTest, SerbianAndUnknownNumbersLoadEnglishAndReachTheHook) {
  // The recorder adds no texts, so the comparisons below cover the library's entries alone.
  OnLoadProgramTexts = &RecordingHook;
  SprResLoadLanguage(0);
  // A copy, since the next load overwrites the global table.
  const std::vector<std::string> english = SprResTexts;
  for (TLanguageID id : {11, 99, -1}) {
    SprResLoadLanguage(id);
    EXPECT_EQ(SprResTexts, english) << id;
  }
  // One call per load, the first from the English load above. The hook gets the number that was
  // asked for, such as 99, and not the 0 whose texts were used instead.
  EXPECT_EQ(HookCalls, (std::vector<TLanguageID>{0, 11, 99, -1}));
}

TEST_F(SprResGlobalTest, NothingOfThePreviousLanguageSurvivesALoad) {
  SprResProgramInit();
  // Runs one past both ends of the valid numbers, so the fallback to English is covered too.
  for (TLanguageID id = -1; id <= 14; ++id) {
    SCOPED_TRACE(id);
    // Clearing first makes this load independent of the language from the previous round; it is
    // the reference for the reloads below.
    SprResTexts.clear();
    SprResLoadLanguage(id);
    const std::vector<std::string> fresh = SprResTexts;
    for (TLanguageID before : {1, 13, 6}) {
      SprResLoadLanguage(before);
      SprResLoadLanguage(id);
      EXPECT_EQ(SprResTexts, fresh) << "after " << before;
    }
  }
  // The loop only compares loads with each other. These two entries are checked against literal
  // English after a German load.
  SprResLoadLanguage(1);
  SprResLoadLanguage(0);
  EXPECT_EQ(SprResText(169), "Save");
  EXPECT_EQ(SprResText(363), "Capitalize Words (Abc)");
}

TEST_F(SprResGlobalTest, LengthIs835WithoutTheHookAnd858WithIt) {
  SprResLoadLanguage(1);
  // Entries 0 to 834, so 835 is the first number outside the table and reads as empty.
  EXPECT_EQ(SprResTexts.size(), 835u);
  EXPECT_EQ(SprResText(835), "");
  SprResProgramInit();
  SprResLoadLanguage(1);
  // The hook adds 23 entries, 835 to 857. Entry 0 stays empty, as the texts start at 1.
  EXPECT_EQ(SprResTexts.size(), 858u);
  EXPECT_EQ(SprResText(0), "");
}

TEST_F(SprResGlobalTest, TextOutsideTheTableIsEmpty) {
  // Even 169, which holds a text after a load, has to read as empty here instead of indexing an
  // empty vector.
  for (int32_t n : {-1, 0, 1, 169, 858}) EXPECT_EQ(SprResText(n), "") << "before any load: " << n;
  SprResProgramInit();
  SprResLoadLanguage(0);
  EXPECT_EQ(SprResText(169), "Save");
  // 858 is the first number past the end with the hook installed. The negative numbers must not
  // turn into large unsigned indexes.
  for (int32_t n : {-1, 858, 100000, INT32_MIN}) EXPECT_EQ(SprResText(n), "") << n;
}

TEST_F(SprResGlobalTest, UntranslatedEntriesReadInEnglish) {
  SprResLoadLanguage(0);
  const std::vector<std::string> english = SprResTexts;
  for (TLanguageID id = 1; id <= 13; ++id) {
    SprResLoadLanguage(id);
    const auto own = SprResLibraryTable(id);
    // Both vectors are indexed without a check below, so SprResTextCount must not exceed the size
    // of a loaded table. The hook is not installed here, which keeps program entries out of the
    // comparison.
    for (int32_t n = 1; n < SprResTextCount; ++n) {
      const bool translated = std::any_of(own.begin(), own.end(), [&](const TSprResEntry& e) { return e.N == n; });
      // Composed entries are put together from parts, so they can differ from English without a
      // row of their own in the language's table.
      if (!translated && !SprResIsComposedEntry(n)) {
        EXPECT_EQ(SprResTexts[n], english[n]) << id << " " << n;
      }
    }
  }
}

// The program's own reasons read in the interface language, made from the
// same words batch mode writes; the system's, and anything unknown, stay.
TEST_F(SprResGlobalTest, OwnReasonsReadInTheInterfaceLanguage) {
  // Reason is the English wording handed in; English and German are the expected results without
  // the isolate marks that shown adds.
  struct TCase {
    std::string Reason;
    std::string English, German;
  };
  const std::string link = "/tmp/share/L";
  // U+2066 and U+2069 isolate the path as left to right, so it keeps its order inside a
  // right-to-left sentence.
  const std::string isolated = "\u2066" + link + "\u2069";
  const TCase cases[] = {
      {NotARegularFileReason(S_IFIFO), "not a regular file but a FIFO",
       "keine regul\u00E4re Datei, sondern eine benannte Pipe (FIFO)"},
      {NotARegularFileReason(S_IFDIR), "not a regular file but a folder", "keine regul\u00E4re Datei, sondern ein Ordner"},
      {NotARegularFileReason(S_IFBLK), "not a regular file but a device", "keine regul\u00E4re Datei, sondern ein Ger\u00E4t"},
      {NoRegularFileNowReason(S_IFDIR), "it is a folder now", "es ist jetzt ein Ordner"},
      {NoRegularFileNowReason(S_IFSOCK), "it is a socket now", "es ist jetzt ein Socket"},
      {NoRegularFileNowReason(S_IFLNK), "it is a symbolic link now", "es ist jetzt eine symbolische Verkn\u00FCpfung"},
      {NoRegularFileNowReason(S_IFREG), "it is no regular file now", "es ist jetzt keine regul\u00E4re Datei"},
      {"not a regular file", "not a regular file", "keine regul\u00E4re Datei"},
      {SprResEnglishText(774), "the file is empty", "die Datei ist leer"},
      {SprResEnglishText(775), "the file could not be read", "die Datei konnte nicht gelesen werden"},
      {SprResEnglishText(776), "larger than 16 MiB, the largest settings file that is read",
       "gr\u00F6\u00DFer als 16 MiB, die gr\u00F6\u00DFte Einstellungsdatei, die gelesen wird"},
      {SprResEnglishText(795), "it belongs to another user", "sie geh\u00F6rt einem anderen Benutzer"},
      {SprResEnglishText(796), "larger than 256 MiB", "gr\u00F6\u00DFer als 256 MiB"},
      {SprResEnglishText(798), "a settings file of another user", "eine Einstellungsdatei eines anderen Benutzers"},
      {RefusedLinkReason({link, TSafeWriteRefusal::LinkOwner}),
       isolated + " is a symbolic link of another user than the owner of what it leads to; the link was not followed",
       isolated + " ist eine symbolische Verkn\u00FCpfung eines anderen Benutzers als des Eigent\u00FCmers ihres Ziels; "
                  "der Verkn\u00FCpfung wurde nicht gefolgt"},
      {RefusedLinkReason({link, TSafeWriteRefusal::LinkInSharedFolder}),
       isolated + " is a symbolic link of another user than the folder's owner, in a shared folder with the sticky "
                  "bit; the link was not followed",
       isolated + " ist eine symbolische Verkn\u00FCpfung eines anderen Benutzers als des Eigent\u00FCmers des "
                  "Ordners, in einem gemeinsamen Ordner mit Sticky-Bit; der Verkn\u00FCpfung wurde nicht gefolgt"},
      {RegExprErrorTextUTF8(kRegExprErrUnmatchedClass, 0), "Unmatched []", "Fehlende Klammer []"},
      {RegExprErrorTextUTF8(kRegExprErrTrailingBackslash, 0), "Trailing \\", "Abschlie\u00DFendes \\"},
      {"Permission denied", "Permission denied", "Permission denied"},
      {"it is a banana now", "it is a banana now", "it is a banana now"},
      {"", "", ""},
  };
  // Isolated, so that it reads in its own direction after a path.
  const auto shown = [](const std::string& AText) {
    // Empty text gets no marks, so an empty reason stays empty instead of becoming an invisible
    // pair of them.
    return AText.empty() ? AText : "\u2068" + AText + "\u2069";
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Reason);
    // Puts each case back before the first load, where a reason has to come out in its own words,
    // only isolated.
    SprResTexts.clear();
    EXPECT_EQ(SprResReasonText(c.Reason), shown(c.Reason)) << "before the first load";
    SprResLoadLanguage(kLanguageEnglish);
    EXPECT_EQ(SprResReasonText(c.Reason), shown(c.English));
    SprResLoadLanguage(kLanguageGerman);
    EXPECT_EQ(SprResReasonText(c.Reason), shown(c.German));
  }
  // Every language names every kind of its own, and says each part of the
  // link rule in words of its own, the link in its place.
  SprResLoadLanguage(kLanguageEnglish);
  // The two refusals differ only in the rule that was broken, so a language has to word them
  // differently for the same link.
  const TRefusedLink byOwner{link, TSafeWriteRefusal::LinkOwner}, inShared{link, TSafeWriteRefusal::LinkInSharedFolder};
  const std::string englishShared = SprResRefusedLinkText(inShared);
  for (TLanguageID id : {kLanguageGerman, kLanguageSpanish, kLanguageFrench, kLanguagePolish, kLanguageRussian,
                         kLanguageArabic, kLanguageSimplifiedChinese}) {
    SprResLoadLanguage(id);
    const std::string shared = SprResRefusedLinkText(inShared);
    EXPECT_NE(shared, englishShared) << id;
    EXPECT_NE(shared, SprResRefusedLinkText(byOwner)) << id;
    EXPECT_NE(shared.find(isolated), std::string::npos) << id << " " << shared;
    // The braces give the list one element type, mode_t. The 0 carries no file type at all and
    // still needs a translated sentence.
    for (mode_t kind : {mode_t{S_IFDIR}, mode_t{S_IFIFO}, mode_t{S_IFSOCK}, mode_t{S_IFCHR}, mode_t{S_IFLNK}, mode_t{0}}) {
      const std::string text = SprResReasonText(NoRegularFileNowReason(kind));
      // A reason that is not recognised comes back as the English text in isolates, so equality
      // here would mean a missing translation.
      EXPECT_NE(text, shown(NoRegularFileNowReason(kind))) << id << " " << kind;
      // "<X>" is a placeholder in the texts and must have been filled in.
      EXPECT_EQ(text.find("<X>"), std::string::npos) << id << " " << text;
    }
  }
}

// A link or a reason that holds a line break or a directional control
// stays one line in its own order in the window's messages.
TEST_F(SprResGlobalTest, NamesInReasonsStayOnOneLine) {
  SprResLoadLanguage(kLanguageEnglish);
  // U+202E reverses the order of the text after it, and the line break would split the message.
  const std::string link = "/tmp/a\nb\u202E.txt";
  const std::string refused = "\u2066/tmp/a\u21B5b\\u202e.txt\u2069 is a symbolic link of another user than the owner "
                              "of what it leads to; the link was not followed";
  EXPECT_EQ(SprResRefusedLinkText({link, TSafeWriteRefusal::LinkOwner}), refused);
  // The isolates around the path stay as they are inside the outer pair, while the control within
  // the path is spelled out.
  EXPECT_EQ(SprResReasonText(RefusedLinkReason({link, TSafeWriteRefusal::LinkOwner})), "\u2068" + refused + "\u2069");
  // CR and LF each become an arrow, so a CRLF gives two; U+2028 is spelled out like a directional
  // control.
  EXPECT_EQ(SprResReasonText("odd\r\nreason\u2028"), "\u2068odd\u21B5\u21B5reason\\u2028\u2069");
}
