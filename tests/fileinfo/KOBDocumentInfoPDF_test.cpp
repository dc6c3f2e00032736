#include "fileinfo/document/KOBDocumentInfoPDF.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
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

// A PDF written object by object; the cross-reference data are computed
// from the offsets, as a writer would.
struct PdfWriter {
  std::string out;
  std::map<int, int64_t> offsets;
  std::vector<int64_t> sections;

  explicit PdfWriter(const std::string& version = "1.4") { out = "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n"; }

  void Obj(int n, const std::string& body) {
    offsets[n] = static_cast<int64_t>(out.size());
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  }
  void Tail(int64_t pos) { out += "startxref\n" + std::to_string(pos) + "\n%%EOF\n"; }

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
    const int size = offsets.rbegin()->first + 1;
    std::string rows, prev(4, '\0');
    for (int n = 0; n < size; ++n) {
      std::string row(4, '\0');
      auto it = offsets.find(n);
      bool typeTwo = false;
      for (int k : inObjStream) typeTwo |= k == n;
      if (typeTwo) {
        row = {'\x02', '\x00', '\x09', static_cast<char>(n)};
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
    const std::string data = Deflate(rows);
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

  // Compressed XMP.
  PdfWriter z;
  PageTree(z);
  const std::string packed = Deflate(Xmp("Packed", "Zip tool"));
  z.Obj(5, "<< /Type /Metadata /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
               packed + "\nendstream");
  z.Classic("/Size 7 /Root 1 0 R");

  const Expect cases[] = {
      {"classic table, Info before XMP", classic, 2, "1.4", "Report (draft) with (balanced) parens!", "Åsa",
       "Café – note", "k1 k2", "Writer", "Maker 1.0", "2019-05-03 10:30:00", "2019-00-00 00:00:00"},
      {"cross-reference stream, Info in an object stream", s.out, 2, "1.5", "Stream title", "Ann Bob", "", "x, y",
       "Tool S", "XMP Producer", "2018-07-08 09:10:11", ""},
      {"cross-reference stream without predictor", np.out, 2, "1.5", "Plain rows", "", "", "", "", "", "", ""},
      {"incremental update: newest section wins", u.out, 2, "1.4", "New", "", "", "", "", "", "", ""},
      {"stream section over a classic one", m.out, 2, "1.6", "", "Updated", "", "", "", "", "", ""},
      {"compressed XMP", z.out, 2, "1.4", "Packed", "Ann Bob", "", "x, y", "Zip tool", "XMP Producer",
       "2018-07-08 09:10:11", ""},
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
    std::string far = classic.substr(0, classic.rfind("startxref")) + "startxref\n99999999999\n%%EOF\n";
    EXPECT_EQ(load(far).MetaTitle(), "");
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
    EXPECT_EQ(load(cut).MetaTitle(), "");
  }
  {  // W with two widths, and an unknown predictor: the stream is not read.
    PdfWriter w("1.5");
    PageTree(w);
    w.Obj(2, "<< /Title (W) >>");
    w.XRefStream(8, "/Root 1 0 R /Info 2 0 R");
    std::string two = w.out;
    two.replace(two.find("/W [1 2 1]"), 10, "/W [1 2]  ");
    EXPECT_EQ(load(two).MetaTitle(), "");
    std::string tiff = w.out;
    tiff.replace(tiff.find("/Predictor 12"), 13, "/Predictor 2 ");
    EXPECT_EQ(load(tiff).MetaTitle(), "");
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
  // Trailing data after %%EOF hides the tail: page count only.
  const TDocumentInfoPDF trailing = load(classic + std::string(40, '\n'));
  EXPECT_EQ(trailing.MetaTitle(), "");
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
