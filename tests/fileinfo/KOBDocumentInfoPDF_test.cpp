#include "fileinfo/document/KOBDocumentInfoPDF.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fileinfo/document/KOBDocumentInfo.h"
#include "tests/common/TempDir.h"

namespace {

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      static_cast<uLong>(data.size()), 9),
            Z_OK);
  out.resize(size);
  return out;
}

// Deflated data ended by a sync flush, without a final block (as some
// writers leave the streams of an appended update).
std::string DeflateSyncFlush(const std::string& data) {
  z_stream zs{};
  EXPECT_EQ(deflateInit(&zs, 9), Z_OK);
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_SYNC_FLUSH), Z_OK);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  EXPECT_EQ(out.substr(out.size() - 4), std::string("\0\0\xFF\xFF", 4));
  return out;
}

// A PDF written object by object; the cross-reference data are computed
// from the offsets, as a writer would.
struct PdfWriter {
  std::string out;
  std::map<int, int64_t> offsets;
  std::map<int, std::pair<int, int>> compressed;  // number -> object stream, index
  std::vector<int64_t> sections;
  bool syncFlush = false;  // cross-reference streams end in a sync flush

  explicit PdfWriter(const std::string& version = "1.4") { out = "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n"; }

  void Obj(int n, const std::string& body) {
    offsets[n] = static_cast<int64_t>(out.size());
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  }
  void Tail(int64_t pos) { out += "startxref\n" + std::to_string(pos) + "\n%%EOF\n"; }

  // An object stream `n` holding `objects` (number, body), deflated; `extra`
  // goes into its dictionary (it may replace /N or /First by coming later).
  void ObjStm(int n, const std::vector<std::pair<int, std::string>>& objects, const std::string& extra = "") {
    std::string head, body;
    for (size_t i = 0; i < objects.size(); ++i) {
      head += std::to_string(objects[i].first) + " " + std::to_string(body.size()) + " ";
      body += objects[i].second + "\n";
      compressed[objects[i].first] = {n, static_cast<int>(i)};
    }
    const std::string data = Deflate(head + body);
    Obj(n, "<< /Type /ObjStm /N " + std::to_string(objects.size()) + " /First " + std::to_string(head.size()) +
               " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" +
               data + "\nendstream");
  }

  // A classic table of the objects in `numbers` (all objects when empty).
  int64_t Classic(const std::string& trailer, std::vector<int> numbers = {}) {
    const int64_t pos = static_cast<int64_t>(out.size());
    out += "xref\n";
    if (numbers.empty()) {
      const int size = offsets.empty() ? 1 : offsets.rbegin()->first + 1;
      out += "0 " + std::to_string(size) + "\n";
      for (int n = 0; n < size; ++n) out += Entry(n);
    } else {
      for (int n : numbers) out += std::to_string(n) + " 1\n" + Entry(n);
    }
    out += "trailer\n<< " + trailer + " >>\n";
    Tail(pos);
    sections.push_back(pos);
    return pos;
  }
  std::string Entry(int n) {
    char line[24];
    auto it = offsets.find(n);
    if (it == offsets.end())
      std::snprintf(line, sizeof line, "%010d 65535 f\r\n", 0);
    else
      std::snprintf(line, sizeof line, "%010lld 00000 n\r\n", static_cast<long long>(it->second));
    return line;
  }

  // A cross-reference stream (object `self`) with widths 1, 2, 1 and the PNG
  // Up predictor; `inObjStream` numbers get type-2 rows.
  int64_t XRefStream(int self, const std::string& dict, const std::vector<int>& inObjStream = {},
                     bool predictor = true) {
    const int64_t pos = static_cast<int64_t>(out.size());
    offsets[self] = pos;
    const int size = std::max(offsets.rbegin()->first, compressed.empty() ? 0 : compressed.rbegin()->first) + 1;
    std::string rows, prev(4, '\0');
    for (int n = 0; n < size; ++n) {
      std::string row(4, '\0');
      auto it = offsets.find(n);
      bool typeTwo = false;
      for (int k : inObjStream) typeTwo |= k == n;
      auto packed = compressed.find(n);
      if (typeTwo) {
        row = {'\x02', '\x00', '\x09', static_cast<char>(n)};
      } else if (packed != compressed.end()) {
        row = {'\x02', static_cast<char>(packed->second.first >> 8), static_cast<char>(packed->second.first & 0xFF),
               static_cast<char>(packed->second.second)};
      } else if (it != offsets.end()) {
        row = {'\x01', static_cast<char>(it->second >> 8), static_cast<char>(it->second & 0xFF), '\x00'};
      }
      if (predictor) {
        rows += '\x02';
        for (int i = 0; i < 4; ++i) rows += static_cast<char>(row[i] - prev[i]);
      } else {
        rows += row;
      }
      prev = row;
    }
    const std::string data = syncFlush ? DeflateSyncFlush(rows) : Deflate(rows);
    out += std::to_string(self) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) +
           " /W [1 2 1] /Filter /FlateDecode " +
           (predictor ? "/DecodeParms << /Columns 4 /Predictor 12 >> " : "") + dict + " /Length " +
           std::to_string(data.size()) + " >>\nstream\r\n" + data + "\nendstream\nendobj\n";
    Tail(pos);
    return pos;
  }
};

std::string Xmp(const std::string& title, const std::string& tool) {
  return "<?xpacket begin=\"\"?><x:xmpmeta><rdf:RDF><rdf:Description>"
         "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + title + "</rdf:li></rdf:Alt></dc:title>"
         "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"
         "<xmp:CreatorTool>" + tool + "</xmp:CreatorTool><xmp:CreateDate>2018-07-08T09:10:11+02:00</xmp:CreateDate>"
         "<pdf:Producer>XMP Producer</pdf:Producer><pdf:Keywords>x, y</pdf:Keywords>"
         "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

void PageTree(PdfWriter& w) {
  w.Obj(1, "<< /Type /Catalog /Pages 3 0 R /Metadata 5 0 R >>");
  w.Obj(3, "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>");
  w.Obj(4, "<< /Type /Page /Parent 3 0 R >>");
  w.Obj(6, "<</Type/Page/Parent 3 0 R>>");
}

const char kInfo[] =
    "<< /Trapped /False /Title (Report \\(draft\\) with (balanced) parens\\041) "
    "/Author <FEFF00C500730061> /Subject (Caf\\351 \\205 note) /Keywords (k1\\\n k2) "
    "/Creator (Writer) /Producer (Maker 1.0) /CreationDate (D:20190503103000+02'00') /ModDate (D:2019) >>";

struct Expect {
  const char* what;
  std::string bytes;
  int32_t pages;
  std::string version, title, author, subject, keywords, app, createdWith, created, modified;
};

void Check(const TempDir& dir, const Expect& e) {
  SCOPED_TRACE(e.what);
  const std::string path = dir.File("f.pdf", e.bytes);
  TDocumentInfoPDF pdf(path, true);
  EXPECT_EQ(pdf.PageCount(), e.pages);
  EXPECT_EQ(pdf.PDFVersion(), e.version);
  EXPECT_EQ(pdf.MetaTitle(), e.title);
  EXPECT_EQ(pdf.MetaAuthor(), e.author);
  EXPECT_EQ(pdf.MetaSubject(), e.subject);
  EXPECT_EQ(pdf.MetaKeywords(), e.keywords);
  EXPECT_EQ(pdf.MetaApplication(), e.app);
  EXPECT_EQ(pdf.MetaCreatedWith(), e.createdWith);
  EXPECT_EQ(pdf.MetaCreated(), e.created);
  EXPECT_EQ(pdf.MetaModified(), e.modified);
}

TDocumentInfoPDF Load(const TempDir& dir, const std::string& bytes) {
  TDocumentInfoPDF pdf(dir.File("x.pdf", bytes), true);
  return pdf;
}

std::string ClassicFile() {
  PdfWriter w;
  PageTree(w);
  w.Obj(2, kInfo);
  w.Obj(5, "<< /Type /Metadata /Subtype /XML >>\nstream\n" + Xmp("XMP title", "XMP tool") + "\nendstream");
  w.Classic("/Size 7 /Root 1 0 R /Info 2 0 R");
  return w.out;
}

}  // namespace

TEST(DocumentInfoPDF, FixturesGiveTheExpectedValues) {
  TempDir dir;
  const std::string classic = ClassicFile();

  // Cross-reference stream; the information dictionary lies in an object
  // stream, so the values come from the XMP.
  PdfWriter s("1.5");
  PageTree(s);
  s.Obj(5, "<< /Type /Metadata /Subtype /XML >>\nstream\n" + Xmp("Stream title", "Tool S") + "\nendstream");
  s.XRefStream(8, "/Root 1 0 R /Info 2 0 R", {2});

  // The same without a predictor.
  PdfWriter np("1.5");
  PageTree(np);
  np.Obj(2, "<< /Title (Plain rows) >>");
  np.XRefStream(8, "/Root 1 0 R /Info 2 0 R", {}, false);

  // An incremental update: a new information dictionary in a second section
  // that reaches the first through Prev.
  PdfWriter u;
  PageTree(u);
  u.Obj(2, "<< /Title (Old) /Author (Old author) >>");
  const int64_t first = u.Classic("/Size 7 /Root 1 0 R /Info 2 0 R");
  u.Obj(7, "<< /Title (New) >>");
  u.Classic("/Size 8 /Root 1 0 R /Info 7 0 R /Prev " + std::to_string(first), {7});

  // An update written as a cross-reference stream over a classic section.
  PdfWriter m("1.6");
  PageTree(m);
  m.Obj(2, "<< /Author (Base) >>");
  const int64_t base = m.Classic("/Size 7 /Root 1 0 R /Info 2 0 R");
  m.Obj(9, "<< /Author (Updated) >>");
  m.XRefStream(10, "/Root 1 0 R /Info 9 0 R /Prev " + std::to_string(base));

  // An update (a page dropped, a new Info) whose cross-reference stream
  // ends in a sync flush instead of a final block.
  PdfWriter q("1.6");
  PageTree(q);
  q.Obj(2, "<< /Title (Before) >>");
  const int64_t qBase = q.Classic("/Size 7 /Root 1 0 R /Info 2 0 R");
  q.Obj(3, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  q.Obj(9, "<< /Title (After) >>");
  q.syncFlush = true;
  q.XRefStream(10, "/Root 1 0 R /Info 9 0 R /Prev " + std::to_string(qBase));

  // Compressed XMP.
  PdfWriter z;
  PageTree(z);
  const std::string packed = Deflate(Xmp("Packed", "Zip tool"));
  z.Obj(5, "<< /Type /Metadata /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
               packed + "\nendstream");
  z.Classic("/Size 7 /Root 1 0 R");

  // Bytes that are not UTF-8 in the version and the XMP (taken as UTF-8):
  // one U+FFFD per maximal invalid subpart.
  PdfWriter bad("1.\xC3");
  PageTree(bad);
  bad.Obj(5, "<< /Type /Metadata /Subtype /XML >>\nstream\n" + Xmp("Ab\xC3", "T\xE0\x80\xFF") + "\nendstream");
  bad.Classic("/Size 7 /Root 1 0 R");

  const Expect cases[] = {
      {"classic table, Info before XMP", classic, 2, "1.4", "Report (draft) with (balanced) parens!", "Åsa",
       "Café – note", "k1 k2", "Writer", "Maker 1.0", "2019-05-03 10:30:00", "2019-00-00 00:00:00"},
      {"cross-reference stream, Info in an object stream", s.out, 2, "1.5", "Stream title", "Ann Bob", "", "x, y",
       "Tool S", "XMP Producer", "2018-07-08 09:10:11", ""},
      {"cross-reference stream without predictor", np.out, 2, "1.5", "Plain rows", "", "", "", "", "", "", ""},
      {"incremental update: newest section wins", u.out, 2, "1.4", "New", "", "", "", "", "", "", ""},
      {"stream section over a classic one", m.out, 2, "1.6", "", "Updated", "", "", "", "", "", ""},
      {"update whose stream section ends in a sync flush", q.out, 1, "1.6", "After", "", "", "", "", "", "", ""},
      {"compressed XMP", z.out, 2, "1.4", "Packed", "Ann Bob", "", "x, y", "Zip tool", "XMP Producer",
       "2018-07-08 09:10:11", ""},
      {"invalid UTF-8 in version and XMP", bad.out, 2, "1.\xEF\xBF\xBD", "Ab\xEF\xBF\xBD", "Ann Bob", "", "x, y",
       "T\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "XMP Producer", "2018-07-08 09:10:11", ""},
  };
  for (const Expect& e : cases) Check(dir, e);

  // Through the document reader, by extension and by content.
  TDocumentInfo d(dir.File("c.pdf", classic));
  EXPECT_EQ(d.Format(), difPDF);
  EXPECT_EQ(d.PDFVersion(), "1.4");
  EXPECT_EQ(d.MetaTitle(), "Report (draft) with (balanced) parens!");
  EXPECT_EQ(d.PageCount(), 2);
  TDocumentInfo byContent(dir.File("c.bin", classic));
  EXPECT_EQ(byContent.Format(), difPDF);
  EXPECT_EQ(byContent.MetaAuthor(), "Åsa");
}

TEST(DocumentInfoPDF, PageObjectRule) {
  struct Case { const char* text; int32_t pages; } cases[] = {
      {"/Type /Page>>", 1},       {"/Type/Page ", 1},        {"/Type /Pages ", 0},
      {"/Type  /Page ", 1},       {"/Type     /Page ", 0},   {"/Type /Page", 0},  // at the very end
      {"/Type /Page1", 1},        {"x/Type /Page/Type /Page>", 2}, {"/Kind /Page ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pdf_detail::CountPageObjects(c.text), c.pages);
  }
}

// The page tree wins over the raw count; the raw count stands only where no
// tree is found, and the reader says which of the two the count is.
TEST(DocumentInfoPDF, PageCountSaysWhetherItIsTheRawCount) {
  TempDir dir;
  struct Case { const char* what; std::string bytes; int32_t pages; bool raw; } cases[] = {
      {"a page tree of two", ClassicFile(), 2, false},
      // A catalogue naming one page directly, two page objects in the bytes.
      {"a catalogue naming a single page", std::string("1 0 obj<</Type/Catalog/Pages<</Type/Page obj/Type/Page\xFF"),
       1, false},
      {"no catalogue", "%PDF-1.4\n/Type /Page /Type /Page /Type /Pages\n", 2, true},
      {"empty", "", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TDocumentInfoPDF pdf = Load(dir, c.bytes);
    EXPECT_EQ(pdf.PageCount(), c.pages);
    EXPECT_EQ(pdf.PageCountIsRaw(), c.raw);
    if (c.raw) { EXPECT_EQ(pdf.PageCount(), pdf_detail::CountPageObjects(c.bytes)); }
  }
}

TEST(DocumentInfoPDF, APageObjectAcrossTheScanChunkBorderCountsOnce) {
  TempDir dir;
  const std::string needle = "/Type /Page ";
  for (size_t back = 0; back <= needle.size() + 2; ++back) {
    SCOPED_TRACE(back);
    std::string bytes(kPDFScanChunk + 64, ' ');
    bytes.replace(kPDFScanChunk - back, needle.size(), needle);
    bytes.replace(10, needle.size(), needle);
    TDocumentInfoPDF pdf(dir.File("span.pdf", bytes), false);
    EXPECT_EQ(pdf.PageCount(), pdf_detail::CountPageObjects(bytes));
    EXPECT_EQ(pdf.PageCount(), 2);
  }
}

TEST(DocumentInfoPDF, TrailerValuesAndStrings) {
  const TXRefTrailer t =
      pdf_detail::ParseDictionary("/Type /XRef /Size 12 /Prev 123456789012 /Root 1 0 R\n/Info\n2 0 R /W[1 3 1] "
                                  "/Index [0 5 7 2] /DecodeParms << /Columns 5 /Predictor 12 >> /Length 99");
  EXPECT_EQ(t.Size, 12);
  EXPECT_EQ(t.Prev, 123456789012);
  EXPECT_EQ(t.Root, 1);
  EXPECT_EQ(t.Info, 2);
  EXPECT_EQ(t.W, (TIntArray{1, 3, 1}));
  EXPECT_EQ(t.Index, (TIntArray{0, 5, 7, 2}));
  EXPECT_EQ(t.Columns, 5);
  EXPECT_EQ(t.Predictor, 12);
  EXPECT_EQ(t.Length, 99);

  struct Case { const char* in; const char* out; } strings[] = {
      {"(a\\(b\\)c)", "a(b)c"},          {"(tab\\there)", "tab\there"},     {"(\\101\\102C)", "ABC"},
      {"(\\0053)", "\x05" "3"},          {"(\\\\x)", "\\x"},                {"(\\q)", "q"},
      {"(\\200\\240)", "•€"},            {"(\\030)", "˘"},                   {"<48 49>", "HI"},
      {"<4>", "@"},                      {"<FEFF0041D83DDE00>", "A😀"},      {"(\xEF\xBB\xBFok)", "ok"},
      {"<FEFFD800>", ""},                {"(\\376\\377\\000Z)", "Z"},        {"plain", "plain"},
      {"<FFFE5400690074006C006500>", "Title"},                          {"<FFFE3DD800DE4100>", "😀A"},
      {"(a\\000b)", "ab"},               {"<FEFF0000>", ""},
      {"(\xEF\xBB\xBF" "a\xFF)", "a\xEF\xBF\xBD"},  {"<EFBBBF41C3>", "A\xEF\xBF\xBD"},
  };
  for (const auto& c : strings) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(pdf_detail::DecodeStringValue(c.in), c.out);
  }
  EXPECT_EQ(pdf_detail::PDFDateToText("D:20190503103000+02'00'"), "2019-05-03 10:30:00");
  EXPECT_EQ(pdf_detail::PDFDateToText("D:2019"), "2019-00-00 00:00:00");
  EXPECT_EQ(pdf_detail::PDFDateToText("D:201905031030Z"), "2019-05-03 10:30:00");
  EXPECT_EQ(pdf_detail::PDFDateToText("garbage"), "");
}

TEST(DocumentInfoPDF, HostileFilesEndWithoutCrashHangOrHugeAllocation) {
  TempDir dir;
  const std::string classic = ClassicFile();
  const auto load = [&](const std::string& bytes) {
    TDocumentInfoPDF pdf(dir.File("h.pdf", bytes), true);
    return pdf;
  };

  {  // A section whose Prev points at itself, and two that point at each other.
    PdfWriter w;
    PageTree(w);
    w.Obj(2, "<< /Title (Loop) >>");
    const int64_t pos = static_cast<int64_t>(w.out.size());
    w.Classic("/Size 7 /Root 1 0 R /Info 2 0 R /Prev " + std::to_string(pos));
    EXPECT_EQ(load(w.out).MetaTitle(), "Loop");
    PdfWriter p;
    PageTree(p);
    p.Obj(2, "<< /Title (Ping) >>");
    const int64_t a = static_cast<int64_t>(p.out.size());
    const std::string first = "/Size 7 /Root 1 0 R /Info 2 0 R /Prev ";
    p.Classic(first + "0000000000");  // patched below to point at the second
    const int64_t b = static_cast<int64_t>(p.out.size());
    p.Classic("/Size 7 /Root 1 0 R /Info 2 0 R /Prev " + std::to_string(a));
    const size_t at = p.out.find("/Prev 0000000000");
    char num[16];
    std::snprintf(num, sizeof num, "%010lld", static_cast<long long>(b));
    p.out.replace(at + 6, 10, num);
    EXPECT_EQ(load(p.out).MetaTitle(), "Ping");
  }
  {  // Prev and startxref outside the file.
    PdfWriter w;
    PageTree(w);
    w.Obj(2, "<< /Title (Far) >>");
    w.Classic("/Size 7 /Root 1 0 R /Info 2 0 R /Prev 999999999999");
    EXPECT_EQ(load(w.out).MetaTitle(), "Far");
    // A startxref past the end: the tables are rebuilt from the objects.
    std::string far = classic.substr(0, classic.rfind("startxref")) + "startxref\n99999999999\n%%EOF\n";
    EXPECT_EQ(load(far).MetaTitle(), "Report (draft) with (balanced) parens!");
  }
  {  // Huge object numbers and /Size: no table of that size.
    PdfWriter w;
    PageTree(w);
    w.Obj(2, "<< /Title (Big) >>");
    const int64_t pos = static_cast<int64_t>(w.out.size());
    w.out += "xref\n0 7\n";
    for (int n = 0; n < 7; ++n) w.out += w.Entry(n);
    w.out += "2000000000 3\n0000000010 00000 n\r\n0000000010 00000 n\r\n0000000010 00000 n\r\n";
    w.out += "trailer\n<< /Size 2147483647 /Root 1 0 R /Info 2 0 R >>\n";
    w.Tail(pos);
    EXPECT_EQ(load(w.out).MetaTitle(), "Big");
  }
  {  // A cross-reference stream declaring a 1 GB length, and one cut short.
    PdfWriter w("1.5");
    PageTree(w);
    w.Obj(2, "<< /Title (Len) >>");
    w.XRefStream(8, "/Root 1 0 R /Info 2 0 R");
    std::string big = w.out;
    const size_t len = big.find("/Length ");
    big.replace(len, big.find(' ', len + 8) - len, "/Length 1073741824");
    EXPECT_EQ(load(big).MetaTitle(), "Len");  // inflating stops at the end of the data
    std::string cut = w.out;
    const size_t data = cut.find("stream\r\n") + 8;
    cut.erase(data + 5, cut.find("endstream") - data - 5);
    EXPECT_EQ(load(cut).MetaTitle(), "Len");  // the table is rebuilt from the objects
  }
  {  // W with two widths, and an unknown predictor: the stream is not read;
     // the table is rebuilt from the objects.
    PdfWriter w("1.5");
    PageTree(w);
    w.Obj(2, "<< /Title (W) >>");
    w.XRefStream(8, "/Root 1 0 R /Info 2 0 R");
    std::string two = w.out;
    two.replace(two.find("/W [1 2 1]"), 10, "/W [1 2]  ");
    EXPECT_EQ(load(two).MetaTitle(), "W");
    std::string tiff = w.out;
    tiff.replace(tiff.find("/Predictor 12"), 13, "/Predictor 2 ");
    EXPECT_EQ(load(tiff).MetaTitle(), "W");
  }
  {  // A deflate bomb as metadata stream stops at the bound.
    PdfWriter w;
    PageTree(w);
    std::string xml = Xmp("Bomb", "B");
    xml += std::string(kPDFMaxObjectBytes + 1024, ' ');
    const std::string packed = Deflate(xml);
    w.Obj(5, "<< /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream");
    w.Classic("/Size 7 /Root 1 0 R");
    const TDocumentInfoPDF pdf = load(w.out);
    EXPECT_EQ(pdf.MetaTitle(), "");
    EXPECT_EQ(pdf.PageCount(), 2);
  }
  {  // Deep nesting in the trailer and in a string.
    PdfWriter w;
    PageTree(w);
    w.Obj(2, "<< /Title (" + std::string(100000, '(') + "x" + std::string(100000, ')') + ") >>");
    const int64_t pos = static_cast<int64_t>(w.out.size());
    w.out += "xref\n0 7\n";
    for (int n = 0; n < 7; ++n) w.out += w.Entry(n);
    w.out += "trailer\n<< /Root 1 0 R /Info 2 0 R /X " + std::string(100000, '<') + std::string(100000, '>') + " >>\n";
    w.Tail(pos);
    const TDocumentInfoPDF pdf = load(w.out);
    EXPECT_EQ(pdf.MetaTitle().size(), 200001u);
  }
  // Every truncation of a valid file reads without harm.
  for (size_t n = 0; n < classic.size(); n += 3) {
    TDocumentInfoPDF pdf(dir.File("t.pdf", classic.substr(0, n)), true);
    EXPECT_LE(pdf.PageCount(), 2);
  }
  // Line breaks and bytes after %%EOF, as transfers leave them: the last
  // startxref of the tail still leads to the tables.
  const TDocumentInfoPDF trailing = load(classic + std::string(40, '\n') + std::string(500, 'x'));
  EXPECT_EQ(trailing.MetaTitle(), "Report (draft) with (balanced) parens!");
  EXPECT_EQ(trailing.PageCount(), 2);
}

TEST(DocumentInfoPDF, MissingAndNonRegularFilesGiveFalse) {
  TempDir dir;
  TDocumentInfoPDF pdf;
  EXPECT_FALSE(pdf.LoadFromFile(dir / "none.pdf"));
  EXPECT_FALSE(pdf.LoadFromFile(dir.Folder("d.pdf")));
  EXPECT_TRUE(pdf.LoadFromFile(dir.File("tiny.pdf", "%PDF")));
  EXPECT_EQ(pdf.PageCount(), 0);
}

TEST(DocumentInfoPDF, FileMadeByAPostScriptConverter) {
  const std::string path = (std::filesystem::path(__FILE__).parent_path() / "data" / "ghostscript-1.4.pdf").string();
  TDocumentInfo d(path);
  EXPECT_EQ(d.Format(), difPDF);
  EXPECT_EQ(d.PDFVersion(), "1.4");
  EXPECT_EQ(d.PageCount(), 2);
  EXPECT_EQ(d.MetaTitle(), "Ghost Title");
  EXPECT_EQ(d.MetaAuthor(), "Ghost Author");
  EXPECT_EQ(d.MetaSubject(), "Two pages");
  EXPECT_EQ(d.MetaCreatedWith(), "GPL Ghostscript 10.00.0");
  EXPECT_EQ(d.MetaApplication(), "UnknownApplication");  // only in the XMP
  EXPECT_EQ(d.MetaCreated(), "2026-12-12 18:07:08");
  EXPECT_EQ(d.MetaModified(), "2026-12-12 18:07:08");
}

namespace {

std::string DataFile(const char* name) {
  return (std::filesystem::path(__FILE__).parent_path() / "data" / name).string();
}

std::string ReadFixture(const char* name) {
  std::ifstream in(DataFile(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Files as today's tools write them (object streams, cross-reference
// streams, linearized, encrypted, updated); the expected values are what
// pdfinfo 22.02 prints for them (README.txt in data/ says how each was made).
TEST(DocumentInfoPDF, FilesAsToolsWriteThemGiveWhatPdfinfoShows) {
  struct Case {
    const char* file;
    int32_t pages;
    std::string title, author, subject, producer, created;
  };
  const std::string cafe = "Café – fixture";
  const Case cases[] = {
      {"pdf-base.pdf", 3, cafe, "Ann Author", "Three pages", "python", "2024-01-02 03:04:05"},
      {"pdf-objstm.pdf", 3, cafe, "Ann Author", "Three pages", "python", "2024-01-02 03:04:05"},
      {"pdf-linearized.pdf", 3, cafe, "Ann Author", "Three pages", "python", "2024-01-02 03:04:05"},
      {"pdf-rc4-40.pdf", 3, cafe, "Ann Author", "Three pages", "python", "2024-01-02 03:04:05"},
      {"pdf-rc4-128.pdf", 3, cafe, "Ann Author", "Three pages", "python", "2024-01-02 03:04:05"},
      {"pdf-aes128-objstm.pdf", 3, cafe, "Ann Author", "Three pages", "python", "2024-01-02 03:04:05"},
      {"pdf-aes256.pdf", 3, cafe, "Ann Author", "Three pages", "python", "2024-01-02 03:04:05"},
      {"pdf-aes256-r5.pdf", 3, cafe, "Ann Author", "Three pages", "python", "2024-01-02 03:04:05"},
      // pdfinfo reads nothing without the password; with it (-upw) 3 pages.
      // The page tree is not encrypted, the strings are: none is shown.
      {"pdf-password.pdf", 3, "", "", "", "", ""},
      // An update that removes the last page and replaces the Info.
      {"pdf-update.pdf", 2, "Updated without its last page", "", "", "update", ""},
      {"pdftex-objstm.pdf", 4, "pdfTeX fixture", "Vantrel tests", "", "pdfTeX-1.40.24", "2026-12-13 05:46:50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TDocumentInfoPDF pdf;
    ASSERT_TRUE(pdf.LoadFromFile(DataFile(c.file)));
    EXPECT_EQ(pdf.PageCount(), c.pages);
    EXPECT_FALSE(pdf.PageCountIsRaw());
    EXPECT_EQ(pdf.MetaTitle(), c.title);
    EXPECT_EQ(pdf.MetaAuthor(), c.author);
    EXPECT_EQ(pdf.MetaSubject(), c.subject);
    EXPECT_EQ(pdf.MetaCreatedWith(), c.producer);
    EXPECT_EQ(pdf.MetaCreated(), c.created);
    // Only the page count is read without the metadata.
    TDocumentInfoPDF pagesOnly(DataFile(c.file), false);
    EXPECT_EQ(pagesOnly.PageCount(), c.pages);
    EXPECT_EQ(pagesOnly.MetaTitle(), "");
  }
}

TEST(DocumentInfoPDF, ObjectStreamsAndNewestSectionsAreFollowed) {
  TempDir dir;
  // Catalogue, page tree and Info all inside an object stream, reached
  // through a cross-reference stream; the title is a reference to a string
  // that is itself compressed.
  PdfWriter w("1.5");
  w.ObjStm(10, {{1, "<< /Type /Catalog /Pages 3 0 R >>"},
                {3, "<< /Type /Pages /Kids [4 0 R 6 0 R 7 0 R] /Count 3 >>"},
                {4, "<< /Type /Page /Parent 3 0 R >>"},
                {6, "<< /Type /Page /Parent 3 0 R >>"},
                {7, "<< /Type /Page /Parent 3 0 R >>"},
                {2, "<< /Title 8 0 R /Author (Packed author) /Title 8 0 R >>"},
                {8, "(Packed title)"}});
  const int64_t first = w.XRefStream(11, "/Root 1 0 R /Info 2 0 R");
  EXPECT_EQ(Load(dir, w.out).PageCount(), 3);
  EXPECT_EQ(Load(dir, w.out).MetaTitle(), "Packed title");
  EXPECT_EQ(Load(dir, w.out).MetaAuthor(), "Packed author");
  // An update drops a page and gives a new title: counted once, newest wins.
  w.ObjStm(12, {{3, "<< /Type /Pages /Kids [4 0 R 7 0 R] /Count 2 >>"}, {13, "<< /Title (Second) >>"}});
  w.XRefStream(14, "/Root 1 0 R /Info 13 0 R /Prev " + std::to_string(first));
  const TDocumentInfoPDF updated = Load(dir, w.out);
  EXPECT_EQ(updated.PageCount(), 2);
  EXPECT_EQ(updated.MetaTitle(), "Second");
  EXPECT_EQ(updated.MetaAuthor(), "");
  // Before: the raw count of "/Type /Page" gave 0 for such files.
  EXPECT_EQ(pdf_detail::CountPageObjects(w.out), 0);

  // A startxref that points amiss: the scan finds the plain objects, the
  // object streams and the newest cross-reference stream's dictionary.
  std::string amiss = w.out;
  amiss.replace(amiss.rfind("startxref\n") + 10, 1, "9");
  const TDocumentInfoPDF rebuilt = Load(dir, amiss);
  EXPECT_EQ(rebuilt.PageCount(), 2);
  EXPECT_EQ(rebuilt.MetaTitle(), "Second");
  // The same for a file encrypted with the empty password (AES-128).
  std::string sealed = ReadFixture("pdf-aes128-objstm.pdf");
  sealed.replace(sealed.rfind("startxref") + 10, 1, "9");
  const TDocumentInfoPDF opened = Load(dir, sealed);
  EXPECT_EQ(opened.PageCount(), 3);
  EXPECT_EQ(opened.MetaTitle(), "Café – fixture");
}

TEST(DocumentInfoPDF, HostileStructuresGiveWhatCanBeReadWithinBounds) {
  TempDir dir;
  const auto pageTree = [](PdfWriter& w, const std::string& count, const std::string& extraKid = "") {
    w.Obj(1, "<< /Type /Catalog /Pages 3 0 R >>");
    w.Obj(3, "<< /Type /Pages /Kids [4 0 R 5 0 R" + extraKid + "] /Count " + count + " >>");
    w.Obj(4, "<< /Type /Page /Parent 3 0 R >>");
    w.Obj(5, "<< /Type /Pages /Parent 3 0 R /Kids [6 0 R 3 0 R 5 0 R] /Count 1 >>");  // loops back
    w.Obj(6, "<< /Type /Page /Parent 5 0 R >>");
  };
  struct Case {
    const char* what;
    std::string bytes;
    int32_t pages;
    std::string title;
  };
  std::vector<Case> cases;
  for (const char* count : {"-1", "2147483648", "99999999999999999999", "0", "(two)"}) {
    PdfWriter w;
    pageTree(w, count);
    w.Obj(2, "<< /Title (Count) >>");
    w.Classic("/Size 7 /Root 1 0 R /Info 2 0 R");
    cases.push_back({count, w.out, 2, "Count"});  // leaves of the looping tree, each once
  }
  {
    PdfWriter w;
    pageTree(w, "2");
    w.Obj(2, "<< /Title 7 0 R >>");
    w.Obj(7, "8 0 R");
    w.Obj(8, "7 0 R");
    w.Classic("/Size 9 /Root 1 0 R /Info 2 0 R");
    cases.push_back({"title references that loop", w.out, 2, ""});
  }
  {
    PdfWriter w("1.5");
    pageTree(w, "2");
    w.ObjStm(9, {{2, "<< /Title (Lost) >>"}}, "/N 2147483648");
    w.XRefStream(10, "/Root 1 0 R /Info 2 0 R");
    cases.push_back({"object stream claiming 2^31 objects", w.out, 2, ""});
    std::string first = w.out;
    first.replace(first.find("/N 2147483648"), 13, "/First 999999");
    cases.push_back({"object stream whose first object lies past its data", first, 2, ""});
  }
  {
    PdfWriter w("1.5");
    pageTree(w, "2");
    w.ObjStm(9, {{2, "<< /Title (Cycle) >>"}, {11, "12"}}, "/Length 11 0 R");
    w.XRefStream(10, "/Root 1 0 R /Info 2 0 R");
    // The length cannot be had: the data end at "endstream".
    cases.push_back({"object stream whose length lies inside itself", w.out, 2, "Cycle"});
  }
  {
    // A deflate bomb as object stream: inflating stops at the cap.
    PdfWriter w("1.5");
    pageTree(w, "2");
    const std::string bomb = Deflate("2 0 << /Title (Bomb) >>" + std::string(kPDFMaxInflatedBytes + 4096, ' '));
    w.Obj(9, "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " + std::to_string(bomb.size()) +
                 " >>\nstream\n" + bomb + "\nendstream");
    w.compressed[2] = {9, 0};
    w.XRefStream(10, "/Root 1 0 R /Info 2 0 R");
    cases.push_back({"deflate bomb as object stream", w.out, 2, ""});
  }
  {
    PdfWriter w;
    pageTree(w, "2");
    w.Obj(2, "<< /Title (Deep) /Junk " + std::string(200000, '[') + std::string(200000, ']') + " >>");
    w.Classic("/Size 7 /Root 1 0 R /Info 2 0 R");
    cases.push_back({"arrays nested 200,000 deep", w.out, 2, "Deep"});
  }
  {
    // No table and no trailer: the objects are found by a scan.
    PdfWriter w;
    pageTree(w, "2");
    w.Obj(2, "<< /Title (Scanned) >>");
    w.out += "trailer\n<< /Root 1 0 R /Info 2 0 R >>\n%%EOF\n";
    cases.push_back({"no cross-reference table", w.out, 2, "Scanned"});
    PdfWriter n;
    pageTree(n, "2");
    cases.push_back({"no trailer: the object that is a catalogue", n.out, 2, ""});
  }
  {
    // A thousand sections chained by Prev, each without "startxref" up to
    // the end of 2 MB of filler: reading each to its end would read 2 GB;
    // the read budget stops the chain, the newest section stands.
    PdfWriter w;
    pageTree(w, "2");
    w.Obj(2, "<< /Title (Chain) >>");
    std::string chain;
    const int64_t base = static_cast<int64_t>(w.out.size());
    for (int i = 0; i < 1000; ++i) {
      char next[32];
      std::snprintf(next, sizeof next, "%010lld", static_cast<long long>(base + (i + 1) * 48));
      std::string section = "xref\n0 0\ntrailer\n<< /Prev " + std::string(next) + " >>\n";
      section.resize(48, ' ');
      chain += section;
    }
    w.out += chain + std::string(2 << 20, ' ') + "\n";
    w.Classic("/Size 7 /Root 1 0 R /Info 2 0 R /Prev " + std::to_string(base));
    cases.push_back({"a long chain of sections that never end", w.out, 2, "Chain"});
  }
  {
    // Nothing but page objects: the raw count is the last resort.
    PdfWriter w;
    w.Obj(4, "<< /Type /Page >>");
    w.Obj(5, "<< /Type /Page >>");
    w.Obj(6, "<< /Type /Page >>");
    cases.push_back({"no catalogue at all", w.out, 3, ""});
  }
  {
    // An encryption dictionary that cannot be opened: no ciphertext shown.
    PdfWriter w;
    pageTree(w, "2");
    w.Obj(2, "<< /Title (\x93\x11\xA0garbage) >>");
    w.Obj(7, "<< /Filter /Standard /V 2 /R 3 /Length 128 /O <00> /U <00> /P -4 >>");
    w.Classic("/Size 8 /Root 1 0 R /Info 2 0 R /Encrypt 7 0 R /ID [<00> <00>]");
    cases.push_back({"encryption that no empty password opens", w.out, 2, ""});
  }
  {
    // Only the attachments are encrypted: strings under the Identity filter
    // are plain, though the empty password does not open the file.
    PdfWriter w;
    pageTree(w, "2");
    w.Obj(2, "<< /Title (Plain title) >>");
    const std::string junk = "<" + std::string(64, '7') + ">";
    w.Obj(7, "<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2 /AuthEvent /EFOpen >> >> "
             "/StmF /Identity /StrF /Identity /EFF /StdCF /O " + junk + " /U " + junk + " /P -4 >>");
    w.Classic("/Size 8 /Root 1 0 R /Info 2 0 R /Encrypt 7 0 R /ID [<00> <00>]");
    cases.push_back({"attachments-only encryption: Identity strings are plain", w.out, 2, "Plain title"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TDocumentInfoPDF pdf = Load(dir, c.bytes);
    EXPECT_EQ(pdf.PageCount(), c.pages);
    EXPECT_EQ(pdf.MetaTitle(), c.title);
    // Prefixes read without harm too (of the small files: the large ones
    // are about amounts, not about where they end).
    if (c.bytes.size() > (64 << 10)) continue;
    for (size_t cut : {c.bytes.size() / 3, c.bytes.size() / 2, c.bytes.size() - 7}) {
      const TDocumentInfoPDF part = Load(dir, c.bytes.substr(0, cut));
      EXPECT_LE(part.PageCount(), 3);
    }
  }
}

TEST(DocumentInfoPDF, CiphersMatchTheirPublishedVectors) {
  const auto hex = [](const char* h) {
    std::string out;
    for (size_t i = 0; h[i] && h[i + 1]; i += 2) out += static_cast<char>(std::stoi(std::string(h + i, 2), nullptr, 16));
    return out;
  };
  const std::string plain = hex("00112233445566778899aabbccddeeff"), zero(16, '\0');
  // FIPS-197 appendix C; CBC with a zero starting vector is one block of ECB.
  const std::string k128 = hex("000102030405060708090a0b0c0d0e0f");
  const std::string k256 = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  EXPECT_EQ(pdf_detail::AESEncryptCBC(k128, zero, plain), hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
  EXPECT_EQ(pdf_detail::AESEncryptCBC(k256, zero, plain), hex("8ea2b7ca516745bfeafc49904b496089"));
  EXPECT_EQ(pdf_detail::AESDecryptCBC(k128, zero, hex("69c4e0d86a7b0430d8cdb78070b4c55a")), plain);
  EXPECT_EQ(pdf_detail::AESDecryptCBC(k256, zero, hex("8ea2b7ca516745bfeafc49904b496089")), plain);
  const std::string two = plain + plain, iv = hex("0f0e0d0c0b0a09080706050403020100");
  EXPECT_EQ(pdf_detail::AESDecryptCBC(k256, iv, pdf_detail::AESEncryptCBC(k256, iv, two)), two);
  EXPECT_EQ(pdf_detail::RC4("Key", "Plaintext"), hex("bbf316e8d940af0ad3"));
  EXPECT_EQ(pdf_detail::RC4("Secret", "Attack at dawn"), hex("45a01f645fc35b383552544b9bf5"));
}

TEST(DocumentInfoPDF, ObjectParserReadsEveryKindWithoutRecursion) {
  using pdf_detail::TPDFObject;
  TPDFObject v;
  size_t pos = 0;
  const std::string text =
      "<< /A 1 0 R /B [1 -2.5 (s\\)) <41> /N#20x true null] /C << /D 7 >> /A 2 0 R /E 3 4 >> tail";
  ASSERT_EQ(pdf_detail::ParseObject(text, pos, v), pdf_detail::TPDFParse::Ok);
  EXPECT_EQ(text.substr(pos), " tail");
  ASSERT_TRUE(v.IsDict());
  EXPECT_EQ(v.Get("A")->Int, 2);  // a key written twice: the later value
  const TPDFObject& b = *v.Get("B");
  ASSERT_EQ(b.Items.size(), 7u);
  EXPECT_EQ(b.Items[1].Real, -2.5);
  EXPECT_EQ(b.Items[2].Text, "s)");
  EXPECT_EQ(b.Items[3].Text, "A");
  EXPECT_TRUE(b.Items[4].IsName("N x"));
  EXPECT_EQ(v.Get("C")->Get("D")->Int, 7);
  EXPECT_EQ(v.Get("E")->Kind, TPDFObject::TKind::Integer);  // "3 4" is no reference

  for (const char* cut : {"<< /A 1", "[1 2", "(open", "<4142", "<< /A (x) "}) {
    SCOPED_TRACE(cut);
    pos = 0;
    EXPECT_EQ(pdf_detail::ParseObject(cut, pos, v), pdf_detail::TPDFParse::Incomplete);
  }
  pos = 0;
  EXPECT_EQ(pdf_detail::ParseObject(") x", pos, v), pdf_detail::TPDFParse::Bad);
  // An array of more values than the cap is refused, not kept.
  std::string many = "[";
  for (size_t i = 0; i <= pdf_detail::kPDFMaxValues; ++i) many += "1 ";
  many += "]";
  pos = 0;
  EXPECT_EQ(pdf_detail::ParseObject(many, pos, v), pdf_detail::TPDFParse::Bad);
  // Nesting past the limit is read past and kept as null.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  pos = 0;
  ASSERT_EQ(pdf_detail::ParseObject(deep, pos, v), pdf_detail::TPDFParse::Ok);
  EXPECT_EQ(pos, deep.size());
  int depth = 0;
  for (const TPDFObject* p = &v; !p->Items.empty(); p = &p->Items[0]) ++depth;
  EXPECT_EQ(depth, pdf_detail::kPDFMaxNesting);
}
