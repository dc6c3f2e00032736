/*
 * Checks that document metadata is read from office, e-book, web and rich-text fixtures, and that
 * damaged, oversized or wrongly encoded input still gives a defined result. Each test fills its
 * own temporary folder with raw files or with archives from WriteZip, then passes a path to
 * TDocumentInfo, whose constructor already loads the file it is given. One table-driven test sends
 * the fixture constants through Check, which compares each field of an expected row. The others
 * look at a few fields at the limits of access, size and encoding. Several tests share the
 * constants, so changing a value there means changing the expectations that rest on it.
 */
#include "fileinfo/document/KOBDocumentInfo.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "fileinfo/common/ByteCursor.h"
#include "tests/common/TempDir.h"

namespace {

// A ZIP archive written with minizip, each entry deflated.
std::string WriteZip(const TempDir& dir, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::string path = dir / name;
  zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  // ASSERT_* returns without a value and so does not compile in a function that returns a string;
  // EXPECT_* marks the test as failed and carries on.
  EXPECT_NE(z, nullptr);
  for (const auto& [entry, data] : entries) {
    // Zeroed, so the entries carry no real timestamp and no attributes.
    zip_fileinfo info{};
    EXPECT_EQ(zipOpenNewFileInZip(z, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
    EXPECT_EQ(zipWriteInFileInZip(z, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
    EXPECT_EQ(zipCloseFileInZip(z), ZIP_OK);
  }
  // Closing writes the central directory, which readers use to find entries, so the path is of use
  // only after this call.
  EXPECT_EQ(zipClose(z, nullptr), ZIP_OK);
  return path;
}

// The title holds a non-ASCII letter, so the DOCX row also checks that UTF-8 passes through
// unchanged.
const char kCore[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">
<dc:title>Quarterly Räport</dc:title><dc:subject>Sales</dc:subject><dc:creator>Ana Silva</dc:creator>
<cp:keywords>q3, sales</cp:keywords><dc:description>Draft</dc:description>
<cp:revision>7</cp:revision><dcterms:created xsi:type="dcterms:W3CDTF">2021-04-05T08:09:10Z</dcterms:created>
<dcterms:modified xsi:type="dcterms:W3CDTF">2021-04-06T11:12:13Z</dcterms:modified><cp:lastPrinted>2021-04-07T01:02:03Z</cp:lastPrinted>
</cp:coreProperties>)";
// TotalTime is in minutes while EditingTime() is expected in seconds: 7 becomes 7 * 60 = 420.
// Characters is the count without spaces (19000) and CharactersWithSpaces the one with them
// (22000). Application is expected from both MetaApplication() and MetaCreatedWith().
const char kApp[] =
    R"(<?xml version="1.0"?><Properties><TotalTime>7</TotalTime><Pages>12</Pages><Words>3400</Words>
<Characters>19000</Characters><Application>Writer Suite</Application><Paragraphs>88</Paragraphs>
<CharactersWithSpaces>22000</CharactersWithSpaces></Properties>)";
// Here the plain character-count (1500) is the one with spaces, the opposite of Characters in
// kApp. The editing-cycles value is expected as the revision. There is no editing duration, so the
// editing time stays 0.
const char kMeta[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><office:document-meta><office:meta>
<meta:generator>OfficeSuite/7.4</meta:generator><dc:title>Open Paper</dc:title><dc:subject>Topic</dc:subject>
<dc:description>About it</dc:description><meta:keyword>k1</meta:keyword><dc:creator>Jo</dc:creator>
<meta:creation-date>2020-01-02T03:04:05</meta:creation-date><dc:date>2020-02-03T04:05:06</dc:date>
<meta:print-date>2020-03-04T05:06:07</meta:print-date><dc:language>de-DE</dc:language>
<meta:editing-cycles>4</meta:editing-cycles>
<meta:document-statistic meta:page-count="3" meta:paragraph-count="9" meta:word-count="250" meta:character-count="1500" meta:non-whitespace-character-count="1250"/>
</office:meta></office:document-meta>)";
// In a raw string the backslash in full-path is literal, while the archives store the entry as
// OEBPS/content.opf. The package is found only if the reader treats both separators as the same.
const char kContainer[] =
    R"(<?xml version="1.0"?><container><rootfiles><rootfile full-path="OEBPS\content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>)";
// The description element has no dc: prefix, unlike its neighbours, and is still expected to be
// read. The page count comes from the schema:numberOfPages property.
const char kOPF[] =
    R"(<?xml version="1.0"?><package><metadata><dc:title>A Book</dc:title><dc:creator>Writer One</dc:creator>
<dc:language>fr</dc:language><dc:subject>Tales</dc:subject>
<meta property="schema:numberOfPages">321</meta><description>Long text</description></metadata></package>)";

// Rows fill this by position. Eleven strings and seven integers stand side by side, so two swapped
// values would still compile; keep the member order in step with the table, above all charsWS
// before charsNoWS.
struct Expect {
  const char* what;
  std::string path;
  bool ok;
  TDocumentInfoFormat format;
  std::string title, author, subject, keywords, description, created, modified, printed, app, createdWith, lang;
  int32_t pages, paragraphs, words, charsWS, charsNoWS, editing, revision;
};

// Loads the same file twice, once in the constructor and once through LoadFromFile. The values
// compared are those after the second load, so a reader that appended to old values instead of
// starting afresh would fail here.
void Check(const Expect& e) {
  SCOPED_TRACE(e.what);
  TDocumentInfo d(e.path);
  EXPECT_EQ(d.LoadFromFile(e.path), e.ok);
  EXPECT_EQ(d.Format(), e.format);
  EXPECT_EQ(d.MetaTitle(), e.title);
  EXPECT_EQ(d.MetaAuthor(), e.author);
  EXPECT_EQ(d.MetaSubject(), e.subject);
  EXPECT_EQ(d.MetaKeywords(), e.keywords);
  EXPECT_EQ(d.MetaDescription(), e.description);
  EXPECT_EQ(d.MetaCreated(), e.created);
  EXPECT_EQ(d.MetaModified(), e.modified);
  EXPECT_EQ(d.MetaPrinted(), e.printed);
  EXPECT_EQ(d.MetaApplication(), e.app);
  EXPECT_EQ(d.MetaCreatedWith(), e.createdWith);
  EXPECT_EQ(d.Language(), e.lang);
  EXPECT_EQ(d.PageCount(), e.pages);
  EXPECT_EQ(d.ParagraphCount(), e.paragraphs);
  EXPECT_EQ(d.WordCount(), e.words);
  EXPECT_EQ(d.CharCountWithSpaces(), e.charsWS);
  EXPECT_EQ(d.CharCountWithoutSpaces(), e.charsNoWS);
  EXPECT_EQ(d.EditingTime(), e.editing);
  EXPECT_EQ(d.Revision(), e.revision);
}

// Dates are expected as the raw control words after the group's name, without the first backslash:
// {\creatim\yr2019\mo5...} gives yr2019\mo5 and so on. The edmins value is in minutes, so 12 gives
// 720 seconds. The nofchars value counts without spaces, nofcharsws with them.
const char kRTF[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\r\n"
    "{\\info\r\n{\\title The Title}\r\n{\\subject Subj}\r\n{\\author A. Writer}\r\n{\\keywords k1 k2}\r\n"
    "{\\doccomm Note}\r\n{\\creatim\\yr2019\\mo5\\dy3\\hr10\\min30}\r\n{\\revtim\\yr2020\\mo1\\dy2}\r\n"
    "{\\printim\\yr2021}\r\n{\\version3}{\\edmins12}{\\nofpages4}{\\nofwords567}{\\nofchars1200}"
    "{\\nofcharsws1450}}\r\n"
    "{\\pard Body text\\par}}";

}  // namespace

TEST(DocumentInfo, EveryReaderGivesTheExpectedValues) {
  TempDir dir;
  const std::string docx = WriteZip(dir, "report.docx", {{"docProps/core.xml", kCore}, {"docProps/app.xml", kApp}});
  const std::string odt = WriteZip(dir, "paper.odt", {{"mimetype", "application/vnd.oasis.opendocument.text"},
                                                      {"meta.xml", kMeta}});
  // The lone title proves that a missing statistics element leaves the counts at 0 and does not
  // make the load fail.
  const std::string odtNoStats =
      WriteZip(dir, "nostats.odt", {{"meta.xml", "<office:meta><dc:title>T</dc:title></office:meta>"}});
  const std::string epub = WriteZip(dir, "book.epub", {{"META-INF/container.xml", kContainer},
                                                       {"OEBPS/content.opf", kOPF}});
  // The container leads to a package that exists but has no metadata; the expected result is false
  // with difUnknow, not an empty EPUB.
  const std::string epubNoMeta = WriteZip(dir, "bare.epub", {{"META-INF/container.xml", kContainer},
                                                             {"OEBPS/content.opf", "<package/>"}});
  // The title is padded to check trimming, and a second title in the body must not replace it. The
  // dc.creator tag stands before author, so author has to overwrite a value already stored.
  const std::string html = dir.File(
      "page.html",
      "<!DOCTYPE html><html lang=\"en-GB\"><head><title> Page Title </title>"
      "<meta name=\"dc.creator\" content=\"DC Person\"><meta name=\"author\" content=\"Real Author\">"
      "<meta name=\"keywords\" content=\"a,b\"><meta name=\"description\" content=\"Desc\">"
      "<meta name=\"last-modified\" content=\"2022-02-02\"><meta name=\"application-name\" content=\"Gen\">"
      "<meta name=\"empty\" content=\"\"></head><body><title>Not this</title></body></html>");
  // The reverse order: once author is set, a later dc.creator must leave it alone.
  const std::string htmlAuthorFirst = dir.File(
      "first.htm", "<html><head><meta name=\"author\" content=\"One\"><meta name=\"dc.creator\" content=\"Two\">"
                   "</head></html>");
  const std::string rtf = dir.File("letter.rtf", kRTF);
  // Same bytes as letter.rtf, so only the content can lead to the RTF reader.
  const std::string rtfAsTxt = dir.File("letter.txt", kRTF);
  const std::string doc = dir.File("old.doc", "\xD0\xCF\x11\xE0 anything");
  const std::string other = dir.File("note.xyz", "plain text, no document");

  // Both HTML rows expect a page count of 1 although nothing in the markup states one.
  const Expect cases[] = {
      {"DOCX", docx, true, difDOCX, "Quarterly Räport", "Ana Silva", "Sales", "q3, sales", "Draft",
       "2021-04-05T08:09:10Z", "2021-04-06T11:12:13Z", "2021-04-07T01:02:03Z", "Writer Suite", "Writer Suite", "",
       12, 88, 3400, 22000, 19000, 420, 7},
      {"ODT", odt, true, difODT, "Open Paper", "Jo", "Topic", "k1", "About it", "2020-01-02T03:04:05",
       "2020-02-03T04:05:06", "2020-03-04T05:06:07", "OfficeSuite/7.4", "OfficeSuite/7.4", "de-DE", 3, 9, 250,
       1500, 1250, 0, 4},
      {"ODT without statistics is read, counts 0", odtNoStats, true, difODT, "T", "", "", "", "", "", "", "", "",
       "", "", 0, 0, 0, 0, 0, 0, 0},
      {"EPUB, package path with a backslash", epub, true, difEPUB, "A Book", "Writer One", "Tales", "", "Long text",
       "", "", "", "", "", "fr", 321, 0, 0, 0, 0, 0, 0},
      {"EPUB without metadata", epubNoMeta, false, difUnknow, "", "", "", "", "", "", "", "", "", "", "", 0, 0, 0,
       0, 0, 0, 0},
      {"HTML: author wins over an earlier dc.creator", html, true, difHTML, "Page Title", "Real Author", "", "a,b",
       "Desc", "", "2022-02-02", "", "Gen", "", "en-GB", 1, 0, 0, 0, 0, 0, 0},
      {"HTML: dc.creator after author is ignored", htmlAuthorFirst, true, difHTML, "", "One", "", "", "", "", "", "",
       "", "", "", 1, 0, 0, 0, 0, 0, 0},
      {"RTF", rtf, true, difRTF, "The Title", "A. Writer", "Subj", "k1 k2", "Note", "yr2019\\mo5\\dy3\\hr10\\min30",
       "yr2020\\mo1\\dy2", "yr2021", "", "", "", 4, 0, 567, 1450, 1200, 720, 3},
      {"RTF by content under another extension", rtfAsTxt, true, difRTF, "The Title", "A. Writer", "Subj", "k1 k2",
       "Note", "yr2019\\mo5\\dy3\\hr10\\min30", "yr2020\\mo1\\dy2", "yr2021", "", "", "", 4, 0, 567, 1450, 1200,
       720, 3},
      {"DOC is not read but succeeds", doc, true, difDOC, "", "", "", "", "", "", "", "", "", "", "", 0, 0, 0, 0, 0,
       0, 0},
      {"unknown format", other, false, difUnknow, "", "", "", "", "", "", "", "", "", "", "", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Expect& e : cases) Check(e);
}

TEST(DocumentInfo, MissingFoldersAndUnreadableFilesGiveFalseWithoutThrowing) {
  TempDir dir;
  TDocumentInfo d;
  // Tag belongs to the caller: it must still be 5 after the failed loads below.
  d.Tag = 5;
  EXPECT_FALSE(d.LoadFromFile(dir / "missing.pdf"));
  // A path that is missing or is a folder leaves the name empty, whereas a regular file that
  // exists but cannot be read keeps its name, as the damaged and locked cases below show.
  EXPECT_EQ(d.FileName(), "");
  EXPECT_FALSE(d.LoadFromFile(dir.Folder("folder.docx")));
  EXPECT_EQ(d.FileName(), "");
  EXPECT_EQ(d.Tag, 5);
  const std::string fifo = dir / "pipe.rtf";
  // ASSERT, because without the pipe the load would return false merely for a missing file and
  // prove nothing about blocking.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(d.LoadFromFile(fifo));  // must not block waiting for a writer
  // A damaged archive under a document extension.
  const std::string bad = dir.File("bad.docx", "PK\x03\x04 cut off");
  EXPECT_FALSE(d.LoadFromFile(bad));
  EXPECT_EQ(d.FileName(), bad);
  EXPECT_EQ(d.MetaTitle(), "");
  // Root ignores permission bits and could read the locked file, so this part runs only for other
  // users.
  if (geteuid() != 0) {
    const std::string locked = dir.File("locked.rtf", kRTF);
    chmod(locked.c_str(), 0);
    EXPECT_FALSE(d.LoadFromFile(locked));
    EXPECT_EQ(d.FileName(), locked);
  }
}

// The first case has exactly ten bytes and is recognised; the same text without its last character
// has nine and is not. The HTML case is long enough at 13 bytes, but under a .bin name its content
// alone does not identify it.
TEST(DocumentInfo, DetectionNeedsTenBytesAndASignature) {
  TempDir dir;
  struct Case { const char* bytes; TDocumentInfoFormat f; } cases[] = {
      {"%PDF-1.4\n%", difPDF}, {"{\\rtf1\\ansi}", difRTF}, {"{\\rtf", difUnknow},  // 5 bytes: too short
      {"%PDF-1.4\n", difUnknow},  // 9 bytes
      {"<html></html>", difUnknow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Each case writes f.bin anew, so detection has to run before the next turn of the loop.
    EXPECT_EQ(DetectDocumentFormat(dir.File("f.bin", c.bytes)), c.f);
  }
  EXPECT_EQ(DetectDocumentFormat(dir / "none"), difUnknow);
}

TEST(DocumentInfo, HtmlAndRtfAreReadFromABoundedHead) {
  TempDir dir;
  // Metadata past the head are not looked for: the file's tail is never read.
  std::string html = "<html><head><title>Head</title></head><body>";
  // Three times the head size puts the author tag well past anything the reader looks at.
  html += std::string(3 * kDocumentHTMLHeadBytes, 'x');
  html += "<meta name=\"author\" content=\"Tail\"></body></html>";
  TFileBytes f;
  const std::string path = dir.File("big.html", html);
  TDocumentInfo d(path);
  EXPECT_EQ(d.MetaTitle(), "Head");
  EXPECT_EQ(d.MetaAuthor(), "");

  // The second info group starts after twice the header limit, so its title must not replace the
  // first.
  std::string rtf = std::string(kRTF) + std::string(2 * kDocumentRTFHeaderBytes, ' ') + "{\\info{\\title Late}}";
  TDocumentInfo r(dir.File("big.rtf", rtf));
  EXPECT_EQ(r.MetaTitle(), "The Title");

  // A head cut inside a UTF-8 sequence still reads as UTF-8.
  std::string utf = "<html><head><title>\xC3\xA4\xC3\xB6</title></head>";
  // Padding brings the text to one byte under the limit, then a two-byte letter follows. The file
  // is one byte longer than the head, which therefore ends on \xC3 with \xA4 cut off.
  utf += std::string(kDocumentHTMLHeadBytes - utf.size() - 1, 'y') + "\xC3\xA4";
  ASSERT_EQ(f.Open(dir.File("cut.html", utf)), TReadOnlyFile::TOpen::Ok);
  const std::string head = ReadTextHead(f, kDocumentHTMLHeadBytes);
  // 19 bytes of tags, 4 for the two letters and 2 for "</" make 25. Had the cut sequence made the
  // reader fall back to another encoding, these letters would have changed.
  EXPECT_EQ(head.substr(0, 25), "<html><head><title>\xC3\xA4\xC3\xB6</");
  EXPECT_LE(f.BytesRead(), kDocumentHTMLHeadBytes);
}

TEST(DocumentInfo, Utf16HtmlWithMarkIsDecoded) {
  TempDir dir;
  const std::u16string text = u"<html lang=\"pl\"><head><title>Żółw</title></head></html>";
  // Little-endian byte order mark, so the loop below must write the low byte first: Ż (U+017B)
  // becomes 7B 01.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  TDocumentInfo d(dir.File("u.html", bytes));
  EXPECT_EQ(d.MetaTitle(), "Żółw");
  EXPECT_EQ(d.Language(), "pl");
}

// Texts whose bytes are not UTF-8 come out valid: each maximal invalid
// subpart becomes one U+FFFD. A head in an encoding that is only detected
// (BOCU-1 by its mark) is not decoded, and ZIP entries are taken as UTF-8.
TEST(DocumentInfo, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  TempDir dir;
  // U+FFFD in UTF-8, the replacement expected once per invalid subpart.
  const std::string r = "\xEF\xBF\xBD";
  // The number of replacements depends on how far a sequence was valid. F0 9F 98 is a good start
  // cut short and gives one; in E0 80 the second byte cannot follow the first, so there are two;
  // ED A0 80 would be a surrogate and gives three. The literal before "Ana" is split because A is
  // a hex digit and would be taken into the escape.
  struct Case {
    const char* what;
    std::string path, title, author;
  } cases[] = {
      {"HTML with a BOCU-1 mark",
       dir.File("b.html", "\xFB\xEE\x28<html><head><title>Ab\xC3</title><meta name=\"author\" content=\"\xFFz\">"),
       "Ab" + r, r + "z"},
      {"RTF with a BOCU-1 mark", dir.File("b.rtf", "\xFB\xEE\x28{\\rtf1{\\info{\\title T\xE0\x80}{\\author A\xC3}}}"),
       "T" + r + r, "A" + r},
      {"DOCX core entry", WriteZip(dir, "b.docx", {{"docProps/core.xml", "<dc:title>Q\xF0\x9F\x98</dc:title>"
                                                                         "<dc:creator>\xC0\xAF" "Ana</dc:creator>"}}),
       "Q" + r, r + r + "Ana"},
      {"EPUB package", WriteZip(dir, "b.epub", {{"META-INF/container.xml", kContainer},
                                                {"OEBPS/content.opf", "<package><metadata><dc:title>\xED\xA0\x80"
                                                                      "</dc:title><dc:creator>W\x80</dc:creator>"
                                                                      "</metadata></package>"}}),
       r + r + r, "W" + r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TDocumentInfo d(c.path);
    EXPECT_EQ(d.MetaTitle(), c.title);
    EXPECT_EQ(d.MetaAuthor(), c.author);
  }
}

// Metadata entries of many nested elements: the model of a 10 MB core.xml
// took a gigabyte and seconds to build. Entries above the cap are not read
// (the other entry still counts); below it, values after the nesting are.
TEST(DocumentInfo, MetadataEntriesAboveTheirCapAreNotParsed) {
  TempDir dir;
  // Opens bytes / 3 elements of three bytes each and never closes them, so inner lies at the
  // deepest level.
  auto nested = [](size_t bytes, const std::string& inner) {
    std::string depth;
    for (size_t i = 0; i < bytes / 3; ++i) depth += "<a>";
    return depth + inner;
  };
  const std::string title = "<dc:title>Deep</dc:title><dc:creator>Ana</dc:creator>";
  // Adding 3 keeps the nesting alone above the cap even after the division rounds down.
  const std::string bigCore = "<cp:coreProperties>" + nested(kDocumentMetaEntryCap + 3, title);
  // 30000 bytes make 10000 levels, so the title is found only if deep nesting is handled.
  const std::string smallCore = "<cp:coreProperties>" + nested(30000, title);
  // The member read is the expected result of LoadFromFile. It is true for big.docx although its
  // title stays empty, because app.xml is still read; the archives whose only metadata entry is
  // too large give false.
  struct Case {
    const char* file;
    std::vector<std::pair<std::string, std::string>> entries;
    bool read;
    const char* title;
  } cases[] = {
      {"big.docx", {{"docProps/core.xml", bigCore}, {"docProps/app.xml", kApp}}, true, ""},
      {"bigonly.docx", {{"docProps/core.xml", bigCore}}, false, ""},
      {"small.docx", {{"docProps/core.xml", smallCore}}, true, "Deep"},
      {"big.odt", {{"meta.xml", "<office:meta>" + nested(kDocumentMetaEntryCap + 3, title)}}, false, ""},
      {"big.epub", {{"META-INF/container.xml", kContainer}, {"OEBPS/content.opf", "<package><metadata>" +
                       nested(kDocumentMetaEntryCap + 3, title)}}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TDocumentInfo d;
    EXPECT_EQ(d.LoadFromFile(WriteZip(dir, c.file, c.entries)), c.read);
    EXPECT_EQ(d.MetaTitle(), c.title);
  }
}

TEST(DocumentInfo, ZipEntriesAboveTheExtractorCapAreNotRead) {
  TempDir dir;
  // A core.xml that inflates past the cap (highly compressible): not read,
  // and app.xml still counts.
  std::string huge = "<cp:coreProperties><dc:title>";
  // 33 MiB of one letter, which deflates to a small archive, so the limit has to act on the
  // inflated size.
  huge += std::string(33u << 20, 'a');
  huge += "</dc:title></cp:coreProperties>";
  const std::string docx = WriteZip(dir, "bomb.docx", {{"docProps/core.xml", huge}, {"docProps/app.xml", kApp}});
  TDocumentInfo d(docx);
  EXPECT_EQ(d.MetaTitle(), "");
  // The 12 comes from Pages in kApp, which shows that skipping one entry does not end the load.
  EXPECT_EQ(d.PageCount(), 12);
}
