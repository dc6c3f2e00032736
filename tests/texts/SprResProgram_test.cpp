/*
 * Checks the texts the program adds to the library's table, above all entries 839 to 845, and the
 * help addresses used in them. SprResProgramInit has to run before SprResLoadLanguage; the load
 * then fills the global SprResTexts, and SprResText reads it by number. Eight languages have
 * program texts of their own, and the others read the English ones. Exact wording is checked from
 * tables of rows, while further tests check that texts agree with each other and with the
 * addresses.
 */
#include "texts/SprResProgram.h"

#include <gtest/gtest.h>

#include <vector>

#include "texts/SprResGlobal.h"

namespace {

class SprResProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops whatever an earlier test loaded, so a test that forgot to load would read empty texts
    // and fail.
    SprResTexts.clear();
    // Only prepares later loads. Without it a load stops at entry 834 and the entries checked here
    // would read as empty.
    SprResProgramInit();
  }
  // Both globals outlive the fixture. A hook left in place would lengthen the table for tests that
  // expect the library's entries alone.
  void TearDown() override {
    SprResTexts.clear();
    OnLoadProgramTexts = nullptr;
  }
};

struct ProgramRow {
  TLanguageID language;
  int32_t entry;
  // Compared as UTF-8 bytes, so this file has to be saved in that encoding. Small differences
  // count: the French texts use the typographic apostrophe, German 843 ends in a space, and it
  // writes the year as %jjjj% where the other languages have %yyyy%.
  const char* text;
};

// Entries 839 to 844 of every language with a program table, byte for byte.
const ProgramRow kProgramRows[] = {
    {0, 839, "Please add at least one file to the list."},
    {1, 839, "Bitte fügen Sie mindestens eine Datei zur Liste hinzu."},
    {4, 839, "Por favor agregue al menos un archivo a la lista."},
    {6, 839, "Veuillez ajouter au moins un fichier à la liste."},
    {7, 839, "Добавьте хотя бы один файл в список."},
    {5, 839, "请至少将一个文件添加到列表中。"},
    {12, 839, "Proszę dodać co najmniej jeden plik do listy."},
    {13, 839, "الرجاء إضافة ملف واحد على الأقل إلى القائمة"},
    {0, 840, "Using your current settings, it is not possible to convert your added files."},
    {1, 840, "Mit Ihren derzeitigen Einstellungen ist eine Konvertierung der geladenen Dateien nicht möglich."},
    {4, 840, "Con su configuración actual, no es posible una conversión de los archivos cargados."},
    {6, 840, "Avec vos paramètres actuels, une conversion des fichiers chargés n’est pas possible."},
    {7, 840, "Используя текущие настройки, вы не сможете конвертировать добавленные файлы."},
    {5, 840, "使用当前设置，无法转换添加的文件。"},
    {12, 840, "Korzystając z aktualnych ustawień, nie jest możliwa konwersja dodanych plików."},
    {13, 840, "بإستخدام إعداداتك الحالية ، لا يمكن تحويل ملفاتك المضافة"},
    {0, 841, "Please activate at least one option at the right of the program in the section \"Changes\"."},
    {1, 841, "Bitte aktivieren Sie mindestens eine Option auf der rechten Seite des Programms unter \"Änderungen\"."},
    {4, 841, "Por favor active al menos una opción en el lado derecho del programa bajo \"Cambios\"."},
    {6, 841, "Veuillez activer au moins une option à droite du programme sous \"Changements\"."},
    {7, 841, "Активируйте хотя бы один из вариантов справа, в разделе \"Изменения\"."},
    {5, 841, "请在“更改”部分中激活程序右侧的至少一个选项。"},
    {12, 841, "Proszę aktywować co najmniej jedną opcję po prawej stronie programu w sekcji \"Zmiany\"."},
    {13, 841, "الرجاء تفعيل خيار واحد على الأقل على يمين البرنامج في قسم - التفضيلات"},
    {0, 842, "The Vantrel by Quorvane makes it possible to change the encoding as well as the character(s) used for a line break of multiple files concurrently."},
    {1, 842, "Mit dem Vantrel von Quorvane ist es möglich, die Kodierung sowie die oder das für einen Zeilenumbruch verwendete Zeichen von mehreren Dateien gleichzeitig zu ändern."},
    {4, 842, "Con el Vantrel de Quorvane es posible cambiar la codificación y los caracteres de salto de línea de varios archivos simultáneamente."},
    {6, 842, "Avec le Vantrel de Quorvane, il est possible de changer l’encodage ainsi que les caractères de saut de ligne de plusieurs fichiers simultanément."},
    {7, 842, "Vantrel от Quorvane позволяет изменять кодировку, а также символы разрыва строки в нескольких файлах одновременно."},
    {5, 842, "Quorvane 的 Vantrel 使得可以同时更改编码以及用于多个文件换行的字符。"},
    {12, 842, "Vantrel firmy Quorvane umożliwia zmianę kodowania, jak również znaku(ów) używanego do łamania linii dla wielu plików jednocześnie."},
    {13, 842, "يمكنك إستخدام هذا البرنامج المقدم من Quorvane لتغيير الترميز والأحرف المستخدمة لفواصل الأسطر لملفات متعددة في نفس الوقت"},
    {0, 843, "Drag the files you want to convert onto the program or use the buttons \"Add Files\" or \"Add Files from Folder\". Under \"Changes\" on the right side, you can select your desired line break and/or your desired encoding, and below in the \"Storage Options\", you can specify how the changed files should be saved. You can also use wildcards such as %name% (old name of the file) or %yyyy% (current year) in all fields in the storage options."},
    {1, 843, "Ziehen Sie die Dateien, die Sie konvertieren möchten, auf das Programm oder benutzen Sie die Buttons \"Dateien hinzufügen\" oder \"Dateien aus Ordner hinzufügen\". Unter \"Änderungen\" auf der rechten Seite können Sie Ihren gewünschten Zeilenumbruch und/oder Ihre gewünschte Kodierung auswählen und darunter in den \"Speicheroptionen\" festlegen, wie die geänderten Dateien gespeichert werden sollen. In allen Feldern in den Speicheroptionen können auch Platzhalter wie %name% (alter Name der Datei) oder %jjjj% (aktuelles Jahr) verwendet werden. "},
    {4, 843, "Arrastre los archivos que desea convertir al programa o use los botones \"Añadir Archivos\" o \"Añadir archivos de la carpeta\". Debajo de \"Cambios\" a la derecha, puede seleccionar el salto de línea y / o la codificación que desee, y en las \"Opciones de almacenamiento\", puede especificar el modo de almacenamiento para los archivos modificados. También puede usar marcadores de posición como %name% (nombre de archivo antiguo) o %yyyy% (año actual) en todos los campos de las \"Opciones de almacenamiento\"."},
    {6, 843, "Faites glisser les fichiers que vous voulez convertir au programme ou utilisez les boutons \"Ajouter les Fichiers\" ou \"Ajouter les Fichiers d’un Dossier\". Sous \"Changements\" à droite, vous pouvez sélectionner votre saut de ligne et / ou votre codage souhaité, et dans les \"Options de sauvegarde\", vous pouvez spécifier le mode de stockage des fichiers modifiés. Vous pouvez également utiliser des espaces réservés tels que %name% (ancien nom du fichier) ou %yyyy% (année en cours) dans tous les champs des options de sauvegarde."},
    {7, 843, "Перетащите файлы, которые вы хотите конвертировать, в программу, или используйте кнопки \"Добавить файлы\" или \"Добавить файлы из папки\". В разделе \"Изменения\" справа, вы можете выбрать нужный разрыв строки и/или желаемую кодировку, а ниже в разделе \"Параметры сохранения\", вы можете указать, как измененные файлы должны быть сохранены. Во всех полях параметров сохранения можно использовать подстановочные знаки, такие как %name% (старое имя файла) или %yyyy% (текущий год)."},
    {5, 843, "将要转换的文件拖到程序上，或使用“添加文件”或“从文件夹添加文件”按钮。 在右侧的“更改”下，您可以选择所需的换行符和/或所需的编码，在“存储选项”下方，可以指定应如何保存更改的文件。 您还可以在存储选项的所有字段中使用通配符，例如 %name% （文件的旧名称）或 %yyyy% （当前年份）。"},
    {12, 843, "Przeciągnij pliki, które chcesz przekonwertować na program lub użyj przycisków \"Dodaj pliki\" lub \"Dodaj pliki z folderu\". W zakładce \"Zmiany\" po prawej stronie można wybrać pożądany podział na wiersze i/lub pożądane kodowanie, a poniżej w zakładce \"Opcje zapisu\" można określić sposób zapisu zmienionych plików. We wszystkich polach w opcjach zapisu można również użyć znaków wieloznacznych, takich jak %name% (stara nazwa pliku) lub %yyyy% (bieżący rok)."},
    {13, 843, "إسحب الملفات التي تريد تحويلها إلى البرنامج أو إستخدم الأزرار / إضافة ملفات - إضافة ملفات من مجلد / ضمن خيار - التفضيلات - على الجانب الأيسر ، يمكنك تحديد فاصل الأسطر أو الترميز الذي تريده ، في الأسفل في - خيارات التخزين - يمكنك تحديد كيفية حفظ الملفات التي تم تغييرها ، يمكنك أيضا إستخدام أحرف بديلة مثل %name% / الاسم القديم للملف / أو %yyyy% / السنة الحالية / في جميع الحقول في خيارات التخزين"},
    {0, 844, "After that, you can click on the \"Convert and Save\" button to convert all the files loaded in the file list according to your current settings."},
    {1, 844, "Anschließend können Sie mit einem Klick auf den Button \"Konvertieren und speichern\" die Konvertierung aller in der Dateiliste geladenen Dateien gemäß Ihrer aktuellen Einstellungen durchführen."},
    {4, 844, "Luego, puede hacer clic en el botón \"Convertir y guardar\" para convertir todos los archivos cargados en la lista de archivos de acuerdo con su configuración actual."},
    {6, 844, "Ensuite, vous pouvez cliquer sur le bouton \"Convertir et enregistrer\" pour convertir tous les fichiers chargés dans la liste en fonction de vos paramètres actuels."},
    {7, 844, "После этого нажмите кнопку \"Конвертировать и сохранить\", чтобы конвертировать все файлы из списка в соответствии с вашими текущими настройками."},
    {5, 844, "之后，您可以单击“转换并保存”按钮，根据当前设置转换文件列表中加载的所有文件。"},
    {12, 844, "Następnie można kliknąć na przycisk \"Konwertuj i zapisz\", aby przekonwertować wszystkie pliki załadowane na liście plików zgodnie z bieżącymi ustawieniami."},
    {13, 844, "بعد ذلك ، يمكنك النقر فوق زر - تحويل وحفظ - لتحويل جميع الملفات المحملة في قائمة الملفات وفقا لإعداداتك الحالية"},
};

// Entry 845 cut in two around its link. The link is left out here because it depends on the
// language's edition, and the test puts it back from ProgramHelpAddress.
struct DocumentationRow {
  TLanguageID language;
  const char* before;  // the text before the link
  // Holds the closing punctuation, which differs by script: Chinese ends in its own full stop, and
  // Arabic has nothing after the link.
  const char* after;   // and after it
};

const DocumentationRow kDocumentationRows[] = {
    {0, "For a detailed explanation of all functions in detail, go to ", "."},
    {1, "Eine detaillierte Erklärung aller Funktionen im Detail erhalten Sie auf ", "."},
    {4, "Una explicación detallada de todas las características en detalle se puede encontrar sobre ", "."},
    {6, "Une explication détaillée de toutes les fonctionnalités en détail peut être trouvée sur ", "."},
    {7, "Подробное описание всех функций см. на ", "."},
    {5, "有关所有功能的详细说明，请访问 ", "。"},
    {12, "Aby uzyskać szczegółowe wyjaśnienie wszystkich funkcji, przejdź do ", "."},
    // Read first, so the link ends the sentence.
    {13, "للحصول على شرح مفصل لجميع الوظائف بالتفصيل ، إنتقل إلى ", ""},
};

}  // namespace

// The rows are grouped by entry, so the language changes from row to row and each load has to
// replace the program texts of the one before.
TEST_F(SprResProgramTest, ProgramTextsOfEachLanguageAreExact) {
  for (const auto& row : kProgramRows) {
    // All rows share one EXPECT line, so without this a failure would not say which row it came
    // from.
    SCOPED_TRACE(testing::Message() << "language " << row.language << " entry " << row.entry);
    SprResLoadLanguage(row.language);
    EXPECT_EQ(SprResText(row.entry), row.text);
  }
}

// The help sentences quote captions that are separate entries of the table. Changing a caption in
// one language therefore also means changing 843 or 844 in that language, or this test fails.
TEST_F(SprResProgramTest, HelpTextNamesTheButtonsAndPanelsAsTheWindowShowsThem) {
  // The captions of the window's add buttons, its two panels and Convert.
  const struct {
    // Number of the help sentence; captions lists the entries whose text has to occur in it,
    // letter for letter. What surrounds a caption is free, since only a substring is searched:
    // English uses quotation marks, Arabic dashes or slashes.
    int32_t help;
    std::vector<int32_t> captions;
  } texts[] = {{843, {453, 460, 61, 194}}, {844, {184}}};
  // Only the languages with program texts of their own. Elsewhere the help sentence is English
  // while the captions can be translated, so the two need not match. A language that gains a
  // program table belongs in this list, in kProgramRows and in kDocumentationRows.
  for (const TLanguageID language : {0, 1, 4, 6, 7, 5, 12, 13}) {
    SprResLoadLanguage(language);
    for (const auto& t : texts)
      for (const int32_t caption : t.captions)
        EXPECT_NE(SprResText(t.help).find(SprResText(caption)), std::string::npos)
            << "language " << language << ", text " << t.help << " lacks \"" << SprResText(caption) << "\"";
  }
}

// Checks the whole sentence, with the link in its place. The address is computed here and not
// written out, so this test alone would not notice a wrong one; HelpPagesLieUnderTheReservedHost
// compares addresses with literals.
TEST_F(SprResProgramTest, DocumentationLinkIsOfTheLanguagesEdition) {
  for (const auto& row : kDocumentationRows) {
    SCOPED_TRACE(row.language);
    SprResLoadLanguage(row.language);
    const std::string address = ProgramHelpAddress(TProgramHelpPage::Documentation, row.language);
    // The address occurs twice, as the target inside the tag and as the text shown. The
    // parentheses are needed: they build a std::string first, whereas row.before + "<a=" would add
    // two character pointers and not compile.
    EXPECT_EQ(SprResText(845), row.before + ("<a=" + address + ">" + address + "</a>") + row.after);
  }
}

// Covers the languages that have no row in kDocumentationRows as well, including the invalid
// numbers -1 and 14, and therefore looks only for the link and not for the sentence around it.
TEST_F(SprResProgramTest, EveryLanguageLinksTheDocumentationOfItsEdition) {
  for (TLanguageID id = -1; id <= 14; ++id) {
    SCOPED_TRACE(id);
    SprResLoadLanguage(id);
    // Called with the same number as the load, even an invalid one, so the load and the address
    // function have to agree on the edition they fall back to.
    const std::string address = ProgramHelpAddress(TProgramHelpPage::Documentation, id);
    EXPECT_NE(SprResText(845).find("<a=" + address + ">" + address + "</a>"), std::string::npos);
    // Language paths that may occur only in their own edition. For French the address contains
    // "/fr/", so "/de/" and "/es/" must be absent from the text; for English it contains none of
    // them, so all three are checked.
    for (const char* other : {"/de/", "/es/", "/fr/"})
      if (address.find(other) == std::string::npos) {
        EXPECT_EQ(SprResText(845).find(other), std::string::npos);
      }
  }
}

// Fixes the form of the addresses. German, Spanish and French get a path segment of their own
// after the host, while Arabic and the unknown number 99 get the plain address, as English does.
// The contact page lies directly below the host or the language segment, one level higher than the
// other pages.
TEST_F(SprResProgramTest, HelpPagesLieUnderTheReservedHost) {
  struct Case { TProgramHelpPage page; TLanguageID language; const char* address; } cases[] = {
      {TProgramHelpPage::LineBreaks, 0, "quorvane.example/vantrel/line-breaks"},
      {TProgramHelpPage::UnicodeFileFormats, 1, "quorvane.example/de/vantrel/unicode-file-formats"},
      {TProgramHelpPage::ByteOrderMark, 4, "quorvane.example/es/vantrel/byte-order-mark"},
      {TProgramHelpPage::Documentation, 6, "quorvane.example/fr/vantrel/documentation"},
      {TProgramHelpPage::Documentation, 13, "quorvane.example/vantrel/documentation"},
      {TProgramHelpPage::LineBreaks, 99, "quorvane.example/vantrel/line-breaks"},
      {TProgramHelpPage::Contact, 1, "quorvane.example/de/contact"},
      {TProgramHelpPage::Contact, 13, "quorvane.example/contact"},
  };
  // No language is loaded in this test: the address has to follow from the two arguments, whatever
  // the table holds.
  for (const auto& c : cases) EXPECT_EQ(ProgramHelpAddress(c.page, c.language), c.address);
}

// The fallback works per block of entries, not per language: Danish has library texts of its own
// and still reads the program texts in English.
TEST_F(SprResProgramTest, LanguagesWithoutProgramTableReadEnglishProgramTexts) {
  SprResLoadLanguage(0);
  // Starts at 839 because the entries just before it can differ from English, such as the Danish
  // "Filnavn Old" in 835. The offset needs a table of at least 839 entries, which the hook from
  // SetUp provides. It is a copy, since the loads below overwrite the table.
  std::vector<std::string> english(SprResTexts.begin() + 839, SprResTexts.end());
  for (TLanguageID id : {2, 3, 8, 9, 10, 11, 99}) {
    SprResLoadLanguage(id);
    // Comparing whole vectors checks the number of entries too, so a language whose table came out
    // shorter or longer would also fail.
    EXPECT_EQ(std::vector<std::string>(SprResTexts.begin() + 839, SprResTexts.end()), english) << id;
  }
}
