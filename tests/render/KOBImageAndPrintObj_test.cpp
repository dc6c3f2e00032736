#include <QColor>
#include <QImage>
#include <QPrinter>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "foundation/platform/SafeFile.h"
#include "tests/common/TempDir.h"
#include "textengine/engine/KOBMorphexObjects.h"
#include "textengine/render/KOBImageAndPrintObj.h"

namespace fs = std::filesystem;

namespace {

// 0x00BBGGRR as the engine's options hold colours.
constexpr TGraphicsColor kRed = 0x0000FF;
constexpr TGraphicsColor kBlue = 0xFF0000;
constexpr TGraphicsColor kWhite = 0xFFFFFF;

// A JPEG file read back by libjpeg itself: size and RGB pixels.
struct JPEGPicture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  QColor At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return QColor(rgb[i], rgb[i + 1], rgb[i + 2]);
  }
};

struct JPEGReadError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

bool ReadJPEG(const std::string& bytes, JPEGPicture& out) {
  jpeg_decompress_struct info;
  JPEGReadError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JPEGReadError*>(c->err)->jump, 1); };
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + static_cast<size_t>(info.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool Near(const QColor& a, const QColor& b, int tolerance = 8) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether some pixel of the rectangle has colour AColor (text is drawn with
// anti-aliasing, so only its core has the exact colour).
bool AnyPixel(const QImage& image, QRect area, const QColor& color, int tolerance = 40) {
  area = area.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (Near(image.pixelColor(x, y), color, tolerance)) return true;
  return false;
}

// The measures the export's renderer works with: 15 points at 96 DPI.
struct ExportMeasures {
  int lineHeight = 0;
  int Width(const std::string& line) {
    TImageAndPrintObj r(10, 10, kWhite);
    r.SetFontSize(15);
    r.SetFontName("Consolas");
    lineHeight = r.TextHeight();
    return r.TextWidth(line);
  }
};

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTextPictureExporter(); }
  void TearDown() override {
    SafeFileFailWritesAfter(-1);
    SetTextPictureExporter(nullptr);
  }
  // Converts AText through the engine's picture export.
  TFileProcessStatus Export(const std::string& text, const std::string& target) {
    TMorphexObj e;
    e.AllowImageExport = true;
    e.ImageExportFontColor = kRed;
    e.ImageExportBackgroundColor = kBlue;
    if (!e.LoadFile(dir.File("src.txt", text))) return fpsLoadingFailed;
    return e.SaveFile(target);
  }
  TempDir dir;
};

// Three lines give a picture as wide as the widest line plus both margins
// and 15 + the lines + 15 high, background at the corners and the text
// colour inside; LF and CR LF texts alike.
TEST_F(RenderTest, ExportedTextFitsItsPictureInEveryFormat) {
  ExportMeasures m;
  const int widest = m.Width("a longer middle line");
  ASSERT_GT(widest, 0);
  ASSERT_GE(m.lineHeight, 20);  // 15 points at 96 DPI are 20 pixels
  const QColor blue(0, 0, 255), red(255, 0, 0);
  for (const char* lineBreak : {"\r\n", "\n"}) {
    for (const char* ext : {"png", "bmp", "jpg", "JPEG"}) {
      SCOPED_TRACE(std::string(ext) + (lineBreak[0] == '\r' ? " CR LF" : " LF"));
      const std::string target = dir / (std::string("p.") + ext);
      const std::string text = std::string("first") + lineBreak + "a longer middle line" + lineBreak + "x";
      ASSERT_EQ(Export(text, target), fpsProcessed);
      QImage image;
      if (ext[0] == 'j' || ext[0] == 'J') {
        JPEGPicture jpeg;
        ASSERT_TRUE(ReadJPEG(ReadBytes(target), jpeg));
        image = QImage(jpeg.rgb.data(), jpeg.width, jpeg.height, jpeg.width * 3, QImage::Format_RGB888).copy();
      } else {
        image.load(QString::fromStdString(target));
      }
      ASSERT_FALSE(image.isNull());
      EXPECT_EQ(image.width(), widest + 30);
      EXPECT_EQ(image.height(), 15 + 3 * m.lineHeight + 15);
      for (const QPoint& corner : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1)})
        EXPECT_TRUE(Near(image.pixelColor(corner), blue)) << corner.x() << "," << corner.y();
      // Text in every line, nothing in the margins. JPEG keeps colour at
      // half resolution, so thin red strokes on blue only come out reddish.
      const bool jpeg = ext[0] == 'j' || ext[0] == 'J';
      const QColor ink = jpeg ? QColor(160, 0, 128) : red;
      const int tolerance = jpeg ? 100 : 40;
      for (int line = 0; line < 3; ++line)
        EXPECT_TRUE(AnyPixel(image, QRect(15, 15 + line * m.lineHeight, 40, m.lineHeight), ink, tolerance)) << line;
      EXPECT_FALSE(AnyPixel(image, QRect(0, 0, image.width(), 14), ink, tolerance));
      fs::remove(target);
    }
  }
}

// PNG files decode to exactly the drawn pixels, whichever way they are
// written: grey text as grey bytes, coloured text with a palette, and a
// page of more than 256 colours (a picture in it) as RGB. The pages are
// tall enough to be deflated in several bands.
TEST_F(RenderTest, PNGDecodesToTheDrawnPixels) {
  QImage many(300, 20, QImage::Format_RGB32);
  for (int y = 0; y < many.height(); ++y)
    for (int x = 0; x < many.width(); ++x) many.setPixel(x, y, qRgb(x % 256, (x * 7 + y) % 256, y * 9));
  const std::string manyFile = dir / "many.bmp";
  ASSERT_TRUE(many.save(QString::fromStdString(manyFile)));
  struct Case {
    const char* name;
    TGraphicsColor text, background;
    bool picture;
    int colorType;  // the PNG header's colour type
  };
  for (const Case& c : {Case{"grey", 0x000000, kWhite, false, 0}, Case{"coloured", kRed, kBlue, false, 3},
                        Case{"picture of many colours", kRed, kWhite, true, 2}}) {
    SCOPED_TRACE(c.name);
    TImageAndPrintObj r(700, 1600, c.background);  // a large page: over 4 MB
    r.SetFontSize(15);
    r.SetFontColor(c.text);
    if (c.picture) {
      r.SetMarginTop(40);
      r.Header = true;
      r.HeaderLine = false;
      r.HeaderGraphicFile = manyFile;
      r.DrawHeader();
    }
    TStrArray lines;
    for (int i = 0; i < 70; ++i) lines.push_back(i % 2 ? "Quick brown fox" : "jumps over " + std::to_string(i) + " lazy dogs");
    r.DrawLines(kAlignLeft, true, lines);
    const std::string target = dir / "page.png";
    ASSERT_TRUE(r.SaveToPNG(target));
    const std::string bytes = ReadBytes(target);
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[25]), c.colorType);
    QImage decoded(QString::fromStdString(target));
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.dotsPerMeterX(), r.Bitmap().dotsPerMeterX());
    EXPECT_TRUE(decoded.convertToFormat(QImage::Format_RGB32) == r.Bitmap());
    fs::remove(target);
  }
}

// Pictures beyond the size limits are refused before drawing: 9, no file.
TEST_F(RenderTest, OversizedTextGivesNineAndNoFile) {
  const std::string target = dir / "big.png";
  EXPECT_EQ(Export(std::string(40000, 'W'), target), fpsProcessingFailed);
  EXPECT_FALSE(fs::exists(target));
  // Within both sides but over the pixel count: lines far apart.
  TTextPictureSettings s;
  s.FontName = "Consolas";
  s.LineSpacing = 3000;
  TStrArray lines(10, "x");
  lines[0] = std::string(800, 'W');
  EXPECT_EQ(ExportTextPicture(lines, target, s), fpsProcessingFailed);
  EXPECT_FALSE(fs::exists(target));
}

// A save that fails keeps the old picture; another extension writes nothing.
TEST_F(RenderTest, FailedSaveKeepsTheOldPicture) {
  const std::string target = dir.File("p.png", "old picture");
  SafeFileFailWritesAfter(10);
  EXPECT_EQ(Export("text", target), fpsSavingFailed);
  SafeFileFailWritesAfter(-1);
  EXPECT_EQ(ReadBytes(target), "old picture");
  EXPECT_EQ(EntriesIn(dir.Path()), 2u);  // the source and the old picture
  TTextPictureSettings s;
  EXPECT_EQ(ExportTextPicture({"a"}, dir / "p.gif", s), fpsSavingFailed);
  EXPECT_FALSE(fs::exists(dir / "p.gif"));
  TImageAndPrintObj r(10, 10, kWhite);
  EXPECT_FALSE(r.SaveToPNG(""));
}

TEST_F(RenderTest, UnitsRoundHalvesToEven) {
  TImageAndPrintObj pixels(ipmBitmapPixels);
  TImageAndPrintObj cm(ipmBitmapCm);
  struct Case {
    const char* name;
    int32_t got, expected;
  } cases[] = {
      {"pixels to cm", static_cast<int32_t>(pixels.PixelsToCm(100)), 4},
      {"2.5 px", pixels.ToPixels(true, 2.5), 2},
      {"3.5 px", pixels.ToPixels(false, 3.5), 4},
      {"-2.5 px", pixels.ToPixels(true, -2.5), -2},
      {"1 cm", cm.CmToPixelsX(1), 28},
      {"2 cm", cm.CmToPixelsY(2), 57},
      {"10 cm, half to even", cm.ToPixels(false, 10), 284},
      {"57 px in cm", static_cast<int32_t>(cm.PixelsToCm(57)), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  cm.SetMarginLeft(1);
  EXPECT_EQ(cm.MarginLeftPx(), 28);
}

TEST_F(RenderTest, SmallTextFunctions) {
  EXPECT_EQ(TImageAndPrintObj::CountTextLines(""), 0);
  EXPECT_EQ(TImageAndPrintObj::CountTextLines("a\nb"), 1);
  EXPECT_EQ(TImageAndPrintObj::CountTextLines("a\r\nb\r\n"), 3);
  TImageAndPrintObj r(100, 100, kWhite);
  r.PageNumber = 3;
  EXPECT_EQ(r.ReplacePageNumber("p %PAGE_NUMBER%/%PAGE_NUMBER%"), "p 3/3");
  r.SetLineSpacing(4);
  EXPECT_EQ(r.TextBlockHeight(3, 0), 3 * r.TextHeight() + 8);
  const int small = r.TextHeight();
  EXPECT_GT(r.TextBlockHeight(1, 30), small);
  EXPECT_EQ(r.TextHeight(), small);  // the canvas font is restored
}

// AddText splits at CR LF only; a text with LF breaks is one line.
TEST_F(RenderTest, AddTextSplitsAtCRLFOnly) {
  TImageAndPrintObj r(300, 300, kWhite);
  const int h = r.TextHeight();
  const int top = r.CursorY;
  r.AddText("a\nb", kAlignLeft, true);
  EXPECT_EQ(r.CursorY, top + h);
  r.AddText("a\r\nb", kAlignLeft, true);
  EXPECT_EQ(r.CursorY, top + 3 * h);
  r.AddText("c\r\nd", kAlignLeft, false);  // without advance the cursor returns
  EXPECT_EQ(r.CursorY, top + 3 * h);
  // A new renderer's canvas colour stays black when FontColor is set to 0.
  TImageAndPrintObj black(200, 60, kWhite);
  black.SetFontSize(20);
  black.SetFontColor(0);
  black.AddText("WWW", kAlignLeft, true);
  EXPECT_TRUE(AnyPixel(black.Bitmap(), QRect(0, 0, 200, 60), Qt::black, 60));
}

TEST_F(RenderTest, FooterAndHeaderCases) {
  struct Case {
    const char* name;
    std::string right;
    bool firstLine;
    int spacingAdded;
  } cases[] = {
      {"one blank is not drawn", " ", false, 0},
      {"empty adds the spacing", "", false, 5},
      {"empty on a fresh page adds nothing", "", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImageAndPrintObj r(200, 200, kWhite);
    r.SetLineSpacing(5);
    r.Footer = true;
    r.FooterLine = false;
    r.FooterTextRight = c.right;
    r.FirstLineOnPage = c.firstLine;
    r.DrawFooter();
    EXPECT_EQ(r.CursorY, 200 - 12 + c.spacingAdded);
    EXPECT_TRUE(r.FooterDone);
  }

  // A footer text at the bottom, a header with its rule below it, above the
  // top margin.
  TImageAndPrintObj r(300, 300, kWhite);
  r.SetMarginTop(80);
  r.SetMarginBottom(60);
  r.SetFontColor(kRed);
  const int h = r.TextHeight();
  r.Footer = true;
  r.FooterTextLeft = "Page %PAGE_NUMBER%";
  r.Header = true;
  r.HeaderTextCenter = "Head\r\nline 2";
  r.DrawFooter();
  r.DrawHeader();
  EXPECT_TRUE(r.HeaderDone);
  const QImage& page = r.Bitmap();
  const QColor red(255, 0, 0);
  EXPECT_TRUE(AnyPixel(page, QRect(0, 240, 300, h), red));
  EXPECT_TRUE(AnyPixel(page, QRect(0, 80 - 2 * h, 300, 2 * h), red));
  EXPECT_FALSE(AnyPixel(page, QRect(0, 0, 300, 80 - 2 * h - 1), red));
  EXPECT_EQ(page.pixelColor(150, 80), QColor(Qt::black));  // the rule
  EXPECT_EQ(page.pixelColor(150, 240), QColor(Qt::black));
}

// Header pictures are scaled to the header's height and placed left, right
// or centred between the margins, the following ones beside the first.
TEST_F(RenderTest, PicturesInAHeader) {
  QImage red(10, 20, QImage::Format_RGB32), green(20, 20, QImage::Format_RGB32);
  red.fill(Qt::red);
  green.fill(Qt::green);
  const std::string a = dir / "a.png", b = dir / "b.bmp";
  ASSERT_TRUE(red.save(QString::fromStdString(a)));
  ASSERT_TRUE(green.save(QString::fromStdString(b)));
  struct Case {
    const char* name;
    int32_t position;
    int redLeft;  // of the 400-pixel page, margins 12
  };
  for (const Case& c : {Case{"left", 0, 12}, Case{"right", 1, -1}, Case{"centre", 2, -2}}) {
    SCOPED_TRACE(c.name);
    TImageAndPrintObj r(400, 200, kWhite);
    r.SetMarginTop(100);
    r.Header = true;
    r.HeaderLine = false;
    r.HeaderTextLeft = "x\r\ny";
    r.HeaderGraphicPosition = c.position;
    r.HeaderGraphicFile = a + "|" + b + "|" + (dir / "missing.png");
    const int blockHeight = r.TextBlockHeight(2, 0);
    r.DrawHeader();
    const int redWidth = static_cast<int>(std::nearbyint(10.0 * blockHeight / 20)), greenWidth = blockHeight;
    const int top = 100 - blockHeight;
    int redLeft = c.redLeft, greenLeft = 0;
    if (c.position == 0) greenLeft = redLeft + redWidth;
    if (c.position == 1) {
      redLeft = 400 - 12 - redWidth;
      greenLeft = 400 - 12 - redWidth - greenWidth;
    }
    if (c.position == 2) {
      redLeft = 12 + (400 - 24 - redWidth) / 2;
      greenLeft = redLeft + redWidth;
    }
    const QImage& page = r.Bitmap();
    EXPECT_EQ(page.pixelColor(redLeft + 1, top + 1), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(redLeft + redWidth - 2, top + blockHeight - 2), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(greenLeft + 1, top + 1), QColor(Qt::green));
    EXPECT_EQ(page.pixelColor(greenLeft + greenWidth - 2, top + 1), QColor(Qt::green));
  }
}

// The printer mode prints through QPrinter: here into a PDF file, two pages.
TEST_F(RenderTest, PrinterModePrintsPages) {
  const std::string pdf = dir / "out.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  {
    TImageAndPrintObj r(ipmPrinter, &printer);
    EXPECT_GT(r.Width(), 0);
    EXPECT_EQ(r.CmToPixelsX(2.54), printer.logicalDpiX());
    r.SetMarginTop(3);
    r.SetMarginBottom(3);
    r.SetMarginLeft(2);
    r.SetMarginRight(2);
    r.Header = r.Footer = true;
    r.HeaderTextLeft = "Header %PAGE_NUMBER%";
    r.FooterTextRight = "Footer %PAGE_NUMBER%";
    r.ResetCursor();
    r.AddText("first page\r\nsecond line", kAlignLeft, true);
    r.NewPage();
    EXPECT_EQ(r.PageNumber, 2);
    r.AddText("second page", kAlignCenter, true);
  }
  const std::string bytes = ReadBytes(pdf);
  ASSERT_EQ(bytes.rfind("%PDF", 0), 0u);
  size_t pages = 0;
  for (size_t p = bytes.find("/Type /Page"); p != std::string::npos; p = bytes.find("/Type /Page", p + 1))
    if (bytes.compare(p, 12, "/Type /Pages") != 0) ++pages;
  EXPECT_EQ(pages, 2u);
}

}  // namespace
