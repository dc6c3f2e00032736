/*
 * Draws text, rules and pictures with a QPainter on an in-memory bitmap or a printer page, and
 * saves the bitmap as PNG, JPEG or BMP. Layout runs on a cursor that starts at the margins: texts
 * are placed at it, line ends move it down, and on a printer a full page leads to a new one. The
 * painter is opened at the first need and must be ended before the bitmap is replaced or encoded.
 * Sizes given in the mode's unit are stored beside their pixel values, and coordinates are summed
 * in 64 bits before being clamped. The exporter at the end sets up such a page, measures the lines
 * against the size limits, draws them and saves the result.
 */
#include "textengine/render/KOBImageAndPrintObj.h"

#include <QBuffer>
#include <QByteArray>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QIODevice>
#include <QPrinter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include <jpeglib.h>

#include "foundation/platform/LargeBuffers.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "foundation/platform/SafeFile.h"
#include "textengine/render/KOBPNGWriter.h"

namespace {

// The bitmap's resolution: 96 DPI, as dots per metre.
constexpr int kDotsPerMeter96 = 3780;
// Lines longer than this are measured in pieces of kMeasureChunk bytes, so
// that a hostile line is never laid out whole and measuring can stop as soon
// as the line is known to be too wide.
constexpr size_t kMeasureWhole = 16384;
constexpr size_t kMeasureChunk = 8192;
constexpr int kPNGQuality = 80;

// False both without an application object and with a plain QCoreApplication, because the cast
// then yields null. Fonts and painters need the GUI application, so the methods that use them ask
// here first and fall back to null or 0.
bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The lowest byte is red, then green, then blue; the top byte is dropped. For example 0x00FF8000
// gives red 0, green 128, blue 255.
QColor ToQColor(TGraphicsColor AColor) {
  const auto c = static_cast<uint32_t>(AColor);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Rounds to the nearest integer, halves to the even neighbour, clamped to
// the 32-bit range.
int32_t RoundEven(double AValue) {
  // NaN and both infinities become 0; they are not clamped to an end of the range.
  if (!std::isfinite(AValue)) return 0;
  // Uses the current floating-point rounding mode, by default half to even: 2.5 gives 2 and 3.5
  // gives 4.
  const double r = std::nearbyint(AValue);
  // The range is tested before the cast, since converting a double outside the target's range is
  // undefined behaviour.
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// Narrows positions and sizes that were summed in 64 bits, so that extreme margins or cursors stop
// at the end of the range instead of wrapping around.
int32_t Clamp32(int64_t AValue) {
  return static_cast<int32_t>(std::clamp<int64_t>(AValue, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The length is passed explicitly, so a NUL byte does not end the text. Malformed UTF-8 turns into
// replacement characters and does not fail.
QString ToQString(const std::string& AText) {
  return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size()));
}

// Only ASCII letters are raised, whatever the locale, so "Jpg" and "jpg" both compare equal to
// "JPG".
std::string UpperExt(const std::string& AFileName) {
  std::string ext = ExtractExtNoDot(AFileName);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext;
}

// An open file as a device for QImageReader, read at the reader's offsets.
// Unbuffered: the device's position is the file's.
class TReadOnlyFileDevice : public QIODevice {
 public:
  // Takes over the open file and opens the device at once, so an instance is ready for
  // QImageReader as soon as it is built.
  explicit TReadOnlyFileDevice(TReadOnlyFile&& AFile) : File_(std::move(AFile)) { open(ReadOnly | Unbuffered); }
  bool isSequential() const override { return false; }
  qint64 size() const override { return File_.Size(); }
  bool seek(qint64 APos) override {
    // The base class keeps a position of its own and has to be moved too. Offset_ changes only
    // after that succeeded, and a negative position is refused because readData casts the offset
    // to unsigned.
    if (APos < 0 || !QIODevice::seek(APos)) return false;
    Offset_ = APos;
    return true;
  }

 protected:
  // Returns the number of bytes obtained, which may be fewer than asked for, or -1 on a read
  // error. Offset_ advances by that number only, so the next read continues where this one ended.
  qint64 readData(char* AData, qint64 AMax) override {
    size_t got = 0;
    if (AMax <= 0) return 0;
    if (!File_.ReadAt(static_cast<uint64_t>(Offset_), AData, static_cast<size_t>(AMax), got)) return -1;
    Offset_ += static_cast<qint64>(got);
    return static_cast<qint64>(got);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  TReadOnlyFile File_;
  qint64 Offset_ = 0;
};

// A picture file as the renderer draws it: PNG, JPEG or BMP by extension,
// read within QImageReader's allocation limit; null for anything else. The
// file is opened under the link rule (TReadOnlyFile) and read from what
// that walk opened: nothing behind another user's link is read.
QImage LoadPicture(const std::string& AFileName) {
  const std::string ext = UpperExt(AFileName);
  const char* format = ext == "PNG" ? "png" : ext == "JPG" || ext == "JPEG" ? "jpeg" : ext == "BMP" ? "bmp" : nullptr;
  if (AFileName.empty() || !format) return {};
  TReadOnlyFile file;
  // Any failure to open ends in a null image, the same answer as for an unsupported extension;
  // callers need to test only isNull().
  if (file.Open(AFileName) != TReadOnlyFile::TOpen::Ok) return {};
  TReadOnlyFileDevice device(std::move(file));
  // The reader keeps only a pointer to the device, so the device is declared first and is
  // destroyed after it.
  QImageReader reader(&device, format);
  return reader.read();
}

// --- JPEG by libjpeg ----------------------------------------------------------
// libjpeg reports errors through a callback that must not return; it jumps
// back to EncodeJPEG, whose frame holds nothing with a destructor.

struct TJPEGError {
  // Must stay the first member: libjpeg hands back a pointer to this manager, and JPEGErrorExit
  // casts it to the whole TJPEGError to reach Jump.
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

[[noreturn]] void JPEGErrorExit(j_common_ptr AInfo) { std::longjmp(reinterpret_cast<TJPEGError*>(AInfo->err)->Jump, 1); }

// Replaces libjpeg's default handler, which prints its messages to standard error.
void JPEGNoMessage(j_common_ptr) {}

// Compresses RGB rows at quality 100 into a buffer that libjpeg allocates
// (*AOut, freed by the caller with free()). False on any error.
bool EncodeJPEG(const unsigned char* ARows, int AWidth, int AHeight, int AStride, unsigned char** AOut,
                unsigned long* AOutSize) {
  jpeg_compress_struct info;
  TJPEGError error;
  // The error manager is installed before any other libjpeg call, because those calls report their
  // failures through it.
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = JPEGErrorExit;
  error.Manager.output_message = JPEGNoMessage;
  // The direct call returns 0 and goes on; JPEGErrorExit comes back here with 1, which takes the
  // failure branch.
  if (setjmp(error.Jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  // libjpeg allocates the output itself when the caller passes a null buffer and size 0, as
  // EncodeImage does.
  jpeg_mem_dest(&info, AOut, AOutSize);
  info.image_width = static_cast<JDIMENSION>(AWidth);
  info.image_height = static_cast<JDIMENSION>(AHeight);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set before; the quality follows,
  // because the defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Rows are found by the stride and not by width times 3, since QImage pads its rows to 4
    // bytes: 5 RGB pixels take 15 bytes in a 16-byte row. The product is formed in size_t to keep
    // large pages from overflowing int, and jpeg_write_scanlines advances next_scanline, which
    // ends the loop.
    JSAMPROW row = const_cast<unsigned char*>(ARows + static_cast<size_t>(info.next_scanline) * AStride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// Encodes into memory by one of three ways: libjpeg for "jpeg", the compact writer for "png" when
// it accepts the picture, and QImageWriter for the rest, including a PNG that the compact writer
// declined. True only when bytes were produced.
bool EncodeImage(const QImage& AImage, const char* AFormat, QByteArray& ABytes) {
  if (AImage.isNull()) return false;
  if (std::string_view(AFormat) == "jpeg") {
    // EncodeJPEG expects three bytes per pixel in the order red, green, blue, while the page holds
    // four bytes per pixel.
    const QImage rgb = AImage.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull()) return false;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool ok = EncodeJPEG(rgb.constBits(), rgb.width(), rgb.height(), static_cast<int>(rgb.bytesPerLine()), &out,
                               &size);
    // QByteArray copies the data here, so ABytes does not depend on libjpeg's buffer.
    if (ok && out) ABytes = QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    std::free(out);
    return ok && !ABytes.isEmpty();
  }
  // Pictures of text take the compact writer; others (photos in a header)
  // the general one.
  if (std::string_view(AFormat) == "png" && EncodeCompactPNG(AImage, ABytes)) return true;
  QBuffer buffer(&ABytes);
  if (!buffer.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&buffer, AFormat);
  // PNG at the fastest deflate level (the writer's quality 80): on pictures
  // of text, mostly flat background, it is both several times faster and
  // smaller than the writer's default.
  if (std::string_view(AFormat) == "png") writer.setQuality(kPNGQuality);
  return writer.write(AImage) && !ABytes.isEmpty();
}

// A page of RGB32 pixels. A large one lives in memory that asks for huge
// pages: it is filled whole at once, and touching it page by page would
// cost more than drawing on it.
QImage AllocatePage(int AWidth, int AHeight) {
  // RGB32 takes 4 bytes per pixel. Both products are formed in size_t, not in int.
  const size_t bytesPerLine = static_cast<size_t>(AWidth) * 4;
  const size_t size = bytesPerLine * static_cast<size_t>(AHeight);
  // The pixels of this image are uninitialised, unlike the zeroed ones of the large path, so the
  // caller has to fill the page before use, as Resize does.
  if (size < kLargeBufferBytes) return QImage(AWidth, AHeight, QImage::Format_RGB32);
  void* data = std::calloc(size, 1);  // fresh zero pages: not touched here
  if (!data) return {};
  AdviseLargeBuffer(data, size);
  // The image works directly on this memory without copying it; the cleanup function frees it when
  // the last QImage sharing it goes away.
  return QImage(
      static_cast<uchar*>(data), AWidth, AHeight, static_cast<qsizetype>(bytesPerLine), QImage::Format_RGB32,
      [](void* AData) { std::free(AData); }, data);
}

// The width of a line, measured in pieces when it is long; stops once it
// passes ALimit.
int64_t MeasureLine(TImageAndPrintObj& ARenderer, const std::string& ALine, int64_t ALimit) {
  // Short lines are measured whole. For longer ones the widths of the pieces are added, so kerning
  // across a cut is not counted, and a result above ALimit may cover only the beginning of the
  // line.
  if (ALine.size() <= kMeasureWhole) return ARenderer.TextWidth(ALine);
  int64_t total = 0;
  for (size_t i = 0; i < ALine.size() && total <= ALimit;) {
    // A line of 20000 ASCII bytes is measured as 8192, 8192 and 3616 bytes. When the cut would
    // fall on a continuation byte, the end moves forward to the next character's first byte.
    size_t end = std::min(ALine.size(), i + kMeasureChunk);
    // Never inside a UTF-8 sequence.
    while (end < ALine.size() && (static_cast<unsigned char>(ALine[end]) & 0xC0) == 0x80) ++end;
    total += ARenderer.TextWidth(ALine.substr(i, end - i));
    i = end;
  }
  return total;
}

}  // namespace

// ===========================================================================
// Construction
// ===========================================================================

TImageAndPrintObj::TImageAndPrintObj(TImageAndPrintMode AMode, QPrinter* APrinter) { Init(AMode, APrinter); }

// Builds a page whose margins and spacings are plain pixels. The mode is set first because the
// setters convert by it, the background before Resize because the new page is filled with it, and
// ResetCursor comes last because it copies the margins.
TImageAndPrintObj::TImageAndPrintObj(int32_t AWidth, int32_t AHeight, TGraphicsColor ABackground) {
  Init(ipmBitmapPixels, nullptr);
  FColorBackground = ABackground;
  FBrushColor = ToQColor(ABackground);
  Resize(AWidth, AHeight);
  SetFontSize(12);
  SetMarginTop(12);
  SetMarginLeft(12);
  SetMarginBottom(12);
  SetMarginRight(12);
  SetLineSpacing(0);
  SetColSpacing(15);
  ResetCursor();
}

// A printer passed in stays the caller's; one is created and owned here only when none is given
// and a GUI application exists. Without any printer the object still works, but Canvas() returns
// null and nothing is drawn.
void TImageAndPrintObj::Init(TImageAndPrintMode AMode, QPrinter* APrinter) {
  FMode = AMode;
  if (FMode == ipmPrinter) {
    FPrinter = APrinter;
    if (!FPrinter && HaveGuiApplication()) {
      FOwnPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
      FPrinter = FOwnPrinter.get();
    }
    if (FPrinter) {
      // The page size is taken from the printer in its device pixels, the same unit as the
      // converted margins.
      FWidth = FPrinter->width();
      FHeight = FPrinter->height();
    }
  }
  SetFontSize(10);
}

// Completes the current page: a footer or header that is switched on and not yet drawn is drawn
// now, and then the painter is ended while its bitmap or printer still exists. No exception may
// leave a destructor, hence the catch.
TImageAndPrintObj::~TImageAndPrintObj() {
  try {
    if (!FooterDone) DrawFooter();
    if (!HeaderDone) DrawHeader();
    EndCanvas();
  } catch (...) {
    // Out of memory while completing the page: the page stays as it is.
  }
}

// ===========================================================================
// Canvas
// ===========================================================================

bool TImageAndPrintObj::CanDraw() { return Canvas() != nullptr; }

// Returns the active painter, starting one on the bitmap or printer when there is none. Null means
// that drawing is impossible at present, and callers then skip their output. The pointer is valid
// only until EndCanvas, which Resize calls as well, so fetch it again after anything that may grow
// the page.
QPainter* TImageAndPrintObj::Canvas() {
  if (!HaveGuiApplication()) return nullptr;
  if (FPainter && FPainter->isActive()) return FPainter.get();
  QPaintDevice* device = nullptr;
  if (FMode == ipmPrinter) {
    if (FPrinterFailed || !FPrinter) return nullptr;
    device = FPrinter;
  } else {
    if (FBitmap.isNull()) return nullptr;
    device = &FBitmap;
  }
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(device)) {
    // A printer that failed to start is remembered and not tried again at every text; a bitmap is
    // tried anew each time.
    if (FMode == ipmPrinter) FPrinterFailed = true;
    return nullptr;
  }
  // A new painter starts with Qt's defaults, so the stored font, pen and brush are applied here.
  // The setters reach only a painter that is already active.
  painter->setRenderHint(QPainter::TextAntialiasing);
  painter->setFont(FFont);
  painter->setPen(FTextColor);
  painter->setBrush(FBrushColor);
  FPainter = std::move(painter);
  return FPainter.get();
}

// Must run before FBitmap is replaced or encoded, since the painter refers to it. The next
// Canvas() call starts a fresh painter with the stored settings, so nothing is lost by ending
// early.
void TImageAndPrintObj::EndCanvas() {
  if (FPainter && FPainter->isActive()) FPainter->end();
  FPainter.reset();
}

// Builds the font anew from all stored properties, so the order in which the setters are called
// does not matter. An empty name and a size of 0 leave QFont's defaults. The smallest 32-bit size
// is passed over, because its negation would overflow.
void TImageAndPrintObj::ApplyFont() {
  if (!HaveGuiApplication()) return;
  QFont font;
  if (!FFontName.empty()) {
    QString family = ToQString(FFontName);
    // An unknown family is replaced by the system's fixed-width font, so columns of text stay
    // aligned.
    if (!QFontDatabase::hasFamily(family)) family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    font.setFamily(family);
  }
  // A negative size is a height in pixels, as the platform's canvas has it.
  if (FFontSize > 0)
    font.setPointSize(FFontSize);
  else if (FFontSize < 0 && FFontSize != std::numeric_limits<int32_t>::min())
    font.setPixelSize(-FFontSize);
  font.setBold(FFontBold);
  font.setItalic(FFontItalic);
  font.setUnderline(FFontUnderline);
  font.setStrikeOut(FFontStrikeOut);
  FFont = font;
  // A running painter holds its own copy of the font and has to be told of the change.
  if (FPainter && FPainter->isActive()) FPainter->setFont(FFont);
}

// Sets the page size, keeping the old drawing in the top left corner. Refusals are silent: when
// the page would be too large or memory runs out, the size, the bitmap and the painter stay as
// they were, so a caller who needs to know compares Width() and Height() afterwards.
void TImageAndPrintObj::Resize(int32_t AWidth, int32_t AHeight) {
  AWidth = std::max(0, AWidth);
  AHeight = std::max(0, AHeight);
  // A printer's paper cannot be resized; only the numbers used for the layout change.
  if (FMode == ipmPrinter) {
    FWidth = AWidth;
    FHeight = AHeight;
    return;
  }
  // A page larger than any picture may be is not made; the old one stays.
  if (AWidth > kMaxPictureSide || AHeight > kMaxPictureSide ||
      int64_t{AWidth} * AHeight > kMaxPicturePixels)
    return;
  // Stays null when either side is 0. The bitmap is then empty, Canvas() returns null and saving
  // fails.
  QImage page;
  if (AWidth > 0 && AHeight > 0) {
    page = AllocatePage(AWidth, AHeight);
    if (page.isNull()) return;  // out of memory: the old page stays
    // The resolution decides how large a font given in points comes out. It equals that of the
    // probe image in TextWidth and TextHeight, so measuring without a painter agrees with drawing.
    page.setDotsPerMeterX(kDotsPerMeter96);
    page.setDotsPerMeterY(kDotsPerMeter96);
    // The new strips get the background; the old page is copied over it.
    page.fill(FBrushColor);
    if (!FBitmap.isNull()) {
      const int rows = std::min(AHeight, FBitmap.height());
      // Pages of different widths have rows of different lengths, so the overlap is copied row by
      // row, at 4 bytes per pixel.
      const size_t bytes = static_cast<size_t>(std::min(AWidth, FBitmap.width())) * 4;
      for (int y = 0; y < rows; ++y) std::memcpy(page.scanLine(y), FBitmap.constScanLine(y), bytes);
    }
  }
  // Only from here on is the old page given up: everything that can fail has succeeded, and the
  // painter must let go of the old bitmap before it is replaced.
  EndCanvas();
  FBitmap = std::move(page);
  FWidth = AWidth;
  FHeight = AHeight;
}

// ===========================================================================
// Properties
// ===========================================================================

void TImageAndPrintObj::SetWidth(int32_t AValue) {
  if (AValue != FWidth) Resize(AValue, FHeight);
}

void TImageAndPrintObj::SetHeight(int32_t AValue) {
  if (AValue != FHeight) Resize(FWidth, AValue);
}

// The pixel value is computed once, with the mode and scale in force at this call; the setters
// below work the same way. A changed margin does not move the cursor, so call ResetCursor before
// drawing the first text.
void TImageAndPrintObj::SetMarginBottom(double AValue) {
  if (AValue == FMarginBottom) return;
  FMarginBottom = AValue;
  FMarginBottomPx = ToPixels(false, AValue);
}

void TImageAndPrintObj::SetMarginLeft(double AValue) {
  if (AValue == FMarginLeft) return;
  FMarginLeft = AValue;
  FMarginLeftPx = ToPixels(true, AValue);
}

void TImageAndPrintObj::SetMarginRight(double AValue) {
  if (AValue == FMarginRight) return;
  FMarginRight = AValue;
  FMarginRightPx = ToPixels(true, AValue);
}

void TImageAndPrintObj::SetMarginTop(double AValue) {
  if (AValue == FMarginTop) return;
  FMarginTop = AValue;
  FMarginTopPx = ToPixels(false, AValue);
}

void TImageAndPrintObj::SetLineSpacing(double AValue) {
  if (AValue == FLineSpacing) return;
  FLineSpacing = AValue;
  FLineSpacingPx = ToPixels(false, AValue);
}

void TImageAndPrintObj::SetColSpacing(double AValue) {
  if (AValue == FColSpacing) return;
  FColSpacing = AValue;
  FColSpacingPx = ToPixels(true, AValue);
}

// The early return avoids rebuilding the font, which TextBlockHeight counts on when it restores a
// size that never changed.
void TImageAndPrintObj::SetFontSize(int32_t AValue) {
  if (AValue == FFontSize) return;
  FFontSize = AValue;
  ApplyFont();
}

void TImageAndPrintObj::SetFontName(const std::string& AValue) {
  if (AValue == FFontName) return;
  FFontName = AValue;
  ApplyFont();
}

void TImageAndPrintObj::SetFontColor(TGraphicsColor AValue) {
  if (AValue == FFontColor) return;
  FFontColor = AValue;
  FTextColor = ToQColor(AValue);
  if (FPainter && FPainter->isActive()) FPainter->setPen(FTextColor);
}

void TImageAndPrintObj::SetFontBold(bool AValue) {
  if (AValue == FFontBold) return;
  FFontBold = AValue;
  ApplyFont();
}

void TImageAndPrintObj::SetFontItalic(bool AValue) {
  if (AValue == FFontItalic) return;
  FFontItalic = AValue;
  ApplyFont();
}

void TImageAndPrintObj::SetFontUnderline(bool AValue) {
  if (AValue == FFontUnderline) return;
  FFontUnderline = AValue;
  ApplyFont();
}

void TImageAndPrintObj::SetFontStrikeOut(bool AValue) {
  if (AValue == FFontStrikeOut) return;
  FFontStrikeOut = AValue;
  ApplyFont();
}

// Affects the brush and the areas that a later Resize adds; pixels already on the page keep their
// colour.
void TImageAndPrintObj::SetColorBackground(TGraphicsColor AValue) {
  if (AValue == FColorBackground) return;
  FColorBackground = AValue;
  FBrushColor = ToQColor(AValue);
  if (FPainter && FPainter->isActive()) FPainter->setBrush(FBrushColor);
}

// The distance from the cursor to the bottom margin; negative once the cursor has passed it.
double TImageAndPrintObj::RemainingSpaceToMarginBottom() const {
  return PixelsToCm(Clamp32(int64_t{FHeight} - FMarginBottomPx - CursorY));
}

// ===========================================================================
// Units and measuring
// ===========================================================================

int32_t TImageAndPrintObj::ToPixels(bool AHorizontal, double AValue) const {
  // In pixel mode the value is already in pixels and is only rounded, so a margin of 12 is 12
  // pixels there but 12 cm in the other modes. Small offsets vanish in pixel mode: 0.5 and 0.2
  // both round to 0.
  switch (FMode) {
    case ipmBitmapPixels: return RoundEven(AValue);
    case ipmPrinter:
    case ipmBitmapCm: return AHorizontal ? CmToPixelsX(AValue) : CmToPixelsY(AValue);
  }
  return 0;
}

int32_t TImageAndPrintObj::CmToPixelsX(double AValue) const {
  if (FMode != ipmPrinter) return RoundEven(AValue * PixelsPerCm);
  // An inch is 2.54 cm: at 600 dots per inch, 0.5 cm gives 118.11, rounded to 118. Without a
  // printer the result is 0.
  return RoundEven(AValue * (FPrinter ? FPrinter->logicalDpiX() : 0) / 2.54);
}

int32_t TImageAndPrintObj::CmToPixelsY(double AValue) const {
  if (FMode != ipmPrinter) return RoundEven(AValue * PixelsPerCm);
  return RoundEven(AValue * (FPrinter ? FPrinter->logicalDpiY() : 0) / 2.54);
}

// Goes by the vertical resolution, so it suits heights. On a printer the result keeps its
// fraction; on a bitmap it is rounded to whole centimetres: with PixelsPerCm at 40, 100 pixels are
// 2.5 and give 2. A resolution or scale of 0 gives 0 instead of a division by zero.
double TImageAndPrintObj::PixelsToCm(int32_t APixels) const {
  if (FMode == ipmPrinter) {
    const int dpi = FPrinter ? FPrinter->logicalDpiY() : 0;
    return dpi > 0 ? APixels * 2.54 / dpi : 0.0;
  }
  return PixelsPerCm != 0 ? RoundEven(APixels / PixelsPerCm) : 0.0;
}

// Applied at the moment of drawing to a copy, so the stored header and footer texts keep their
// placeholder and each page shows its own number.
std::string TImageAndPrintObj::ReplacePageNumber(const std::string& AText) const {
  return ReplaceAll(AText, "%PAGE_NUMBER%", std::to_string(PageNumber));
}

// Only CR LF separates lines; a lone LF does not count. "a" followed by CR LF counts as 2 lines,
// the second one empty, while an empty text has none.
int32_t TImageAndPrintObj::CountTextLines(const std::string& AText) {
  if (AText.empty()) return 0;
  int64_t n = 1;
  for (size_t p = AText.find("\r\n"); p != std::string::npos; p = AText.find("\r\n", p + 2)) ++n;
  return Clamp32(n);
}

int32_t TImageAndPrintObj::TextWidth(const std::string& AText) {
  if (!HaveGuiApplication() || AText.empty()) return 0;
  // Asking for the canvas may start the painter. Its metrics follow the real device, which matters
  // on a printer; the small probe image serves only when there is nothing to draw on.
  if (QPainter* canvas = Canvas()) return canvas->fontMetrics().horizontalAdvance(ToQString(AText));
  QImage probe(1, 1, QImage::Format_RGB32);
  probe.setDotsPerMeterX(kDotsPerMeter96);
  probe.setDotsPerMeterY(kDotsPerMeter96);
  return QFontMetrics(FFont, &probe).horizontalAdvance(ToQString(AText));
}

int32_t TImageAndPrintObj::TextHeight() {
  if (!HaveGuiApplication()) return 0;
  if (QPainter* canvas = Canvas()) return canvas->fontMetrics().height();
  QImage probe(1, 1, QImage::Format_RGB32);
  probe.setDotsPerMeterX(kDotsPerMeter96);
  probe.setDotsPerMeterY(kDotsPerMeter96);
  return QFontMetrics(FFont, &probe).height();
}

// The height of ALines lines with spacing between them but not after the last: 3 lines of 20
// pixels with spacing 5 take 70. An AFontSize of 0 means the current size; any other is set only
// for the measuring and then restored.
int32_t TImageAndPrintObj::TextBlockHeight(int32_t ALines, int32_t AFontSize) {
  if (ALines <= 0) return 0;
  const int32_t size = FFontSize;
  if (AFontSize != 0) SetFontSize(AFontSize);
  const int64_t height = int64_t{ALines} * TextHeight() + int64_t{ALines - 1} * FLineSpacingPx;
  SetFontSize(size);
  return Clamp32(height);
}

// ===========================================================================
// Drawing
// ===========================================================================

void TImageAndPrintObj::ResetCursor() {
  CursorX = FMarginLeftPx;
  CursorY = FMarginTopPx;
}

// Texts with CR LF are split and drawn as a block; DrawText itself treats its text as one line.
void TImageAndPrintObj::AddText(const std::string& AText, int32_t AAlignment, bool ANewLine) {
  if (AText.find("\r\n") == std::string::npos) {
    DrawText(AText, AAlignment, ANewLine);
    return;
  }
  TStrArray lines;
  Explode(lines, "\r\n", AText);
  DrawLines(AAlignment, ANewLine, lines);
}

void TImageAndPrintObj::DrawText(const std::string& AText, int32_t AAlignment, bool ANewLine) {
  // A bitmap with AutoSize grows before the text is drawn, never shrinks here, and a printer page
  // keeps its size.
  if (AutoSize && FMode != ipmPrinter) {
    const int64_t width = int64_t{CursorX} + TextWidth(AText) + FMarginRightPx;
    if (width > FWidth) SetWidth(Clamp32(width));
    // The spacing is included because DrawTextAt adds it to the cursor before drawing, except on
    // the first line.
    const int64_t height = int64_t{CursorY} + TextHeight() + FLineSpacingPx + FMarginBottomPx;
    if (height > FHeight) SetHeight(Clamp32(height));
  }
  // The right edge is taken after growing, so right-aligned and centred texts refer to the new
  // width.
  DrawTextAt(AText, AAlignment, CursorX, Clamp32(int64_t{FWidth} - FMarginRightPx));
  if (ANewLine) NewLine();
}

void TImageAndPrintObj::DrawTextAt(const std::string& AText, int32_t AAlignment, int32_t ALeft, int32_t ARight) {
  // Spacing goes in front of a line, not after it. This happens before the test for an empty text,
  // so that blank lines take up the same space as others.
  if (!FirstLineOnPage) CursorY = Clamp32(int64_t{CursorY} + FLineSpacingPx);
  // Left alignment uses ALeft alone. Centring halves the free space: between 12 and 212, a text
  // 101 wide gets (200 - 101) / 2 = 49 and starts at 61.
  int64_t x = ALeft;
  if (AAlignment == kAlignRight)
    x = int64_t{ARight} - TextWidth(AText);
  else if (AAlignment == kAlignCenter)
    x = ALeft + (int64_t{ARight} - ALeft - TextWidth(AText)) / 2;  // truncated toward zero
  if (AText.empty()) return;
  if (QPainter* canvas = Canvas()) {
    canvas->setPen(FTextColor);
    // Qt places text by its baseline while the cursor marks the top of the line, so the ascent is
    // added.
    canvas->drawText(QPointF(static_cast<double>(x), static_cast<double>(CursorY) + canvas->fontMetrics().ascent()),
                     ToQString(AText));
  }
}

void TImageAndPrintObj::DrawLines(int32_t AAlignment, bool AAdvance, const TStrArray& ALines) {
  const int32_t top = CursorY;
  // Grows the page once for the whole block; otherwise DrawText would allocate and copy a new page
  // for line after line.
  if (AutoSize && FMode != ipmPrinter && !ALines.empty()) {
    const int64_t height = int64_t{CursorY} + TextBlockHeight(Clamp32(static_cast<int64_t>(ALines.size())), 0) +
                           FMarginBottomPx;
    if (height > FHeight) SetHeight(Clamp32(height));
  }
  for (const std::string& line : ALines) DrawText(line, AAlignment, true);
  // Without AAdvance the cursor returns to the block's top, so that another block can be placed
  // beside this one.
  if (!AAdvance) CursorY = top;
}

void TImageAndPrintObj::DrawRule() {
  if (QPainter* canvas = Canvas()) {
    // The rule is black whatever the font colour; the text pen is put back afterwards for the
    // texts that follow.
    canvas->setPen(Qt::black);
    canvas->drawLine(CursorX, CursorY, Clamp32(int64_t{FWidth} - FMarginRightPx), CursorY);
    canvas->setPen(FTextColor);
  }
}

void TImageAndPrintObj::NewLine() {
  const int32_t height = TextHeight();
  CursorY = Clamp32(int64_t{CursorY} + height);
  // Breaks the page when one more line of this height would not fit above the bottom margin: with
  // a page height of 1000, a margin of 100 and lines of 50, once the cursor passes 850.
  if (FMode == ipmPrinter && int64_t{FHeight} - FMarginBottomPx < int64_t{height} + CursorY) NewPage();
  FirstLineOnPage = false;
}

void TImageAndPrintObj::NewPage() {
  if (!FooterDone) DrawFooter();
  if (!HeaderDone) DrawHeader();
  // Counted up only after the old page's footer and header are complete, since these print the old
  // number.
  ++PageNumber;
  if (FMode == ipmPrinter) {
    // Canvas() makes sure that a painter is active on the printer, which newPage() needs.
    if (FPrinter && Canvas()) FPrinter->newPage();
    FooterDone = HeaderDone = false;
  }
  DrawFooter();
  DrawHeader();
  // Footer and header use the same cursor as the text, so it has to be put back to the margins
  // after them.
  ResetCursor();
}

void TImageAndPrintObj::DrawFooter() {
  if (!Footer) return;
  CursorX = FMarginLeftPx;
  // The footer lies inside the bottom margin, below the text area: the rule comes first, the texts
  // a little lower.
  CursorY = Clamp32(int64_t{FHeight} - FMarginBottomPx + ToPixels(false, 0.5));
  if (FooterLine) DrawRule();
  CursorY = Clamp32(int64_t{CursorY} + ToPixels(false, 0.2));
  // Each text is one line: a CR LF inside is not split.
  if (!FooterTextLeft.empty()) DrawText(ReplacePageNumber(FooterTextLeft), kAlignLeft, false);
  if (!FooterTextCenter.empty()) DrawText(ReplacePageNumber(FooterTextCenter), kAlignCenter, false);
  // Here a single space, not an empty text, switches the right text off; an empty one is passed on
  // but paints nothing. The header does the same.
  if (FooterTextRight != " ") DrawText(ReplacePageNumber(FooterTextRight), kAlignRight, false);
  FooterDone = true;
}

void TImageAndPrintObj::DrawHeader() {
  if (!Header) return;
  CursorX = FMarginLeftPx;
  // The header is laid out upwards from the top margin: first the rule, then above it a block as
  // high as the tallest of the three texts. The top margin has to leave room for it.
  CursorY = Clamp32(int64_t{FMarginTopPx} - ToPixels(false, 0.5));
  if (HeaderLine) DrawRule();
  CursorY = Clamp32(int64_t{CursorY} - ToPixels(false, 0.2));
  const int32_t lines =
      std::max({CountTextLines(HeaderTextRight), CountTextLines(HeaderTextCenter), CountTextLines(HeaderTextLeft)});
  const int32_t blockHeight = TextBlockHeight(lines, 0);
  CursorY = Clamp32(int64_t{CursorY} - blockHeight);
  // Kept because drawing the texts may move the cursor; the pictures start at this height.
  const int32_t top = CursorY;
  if (!HeaderTextLeft.empty()) AddText(ReplacePageNumber(HeaderTextLeft), kAlignLeft, false);
  if (!HeaderTextCenter.empty()) AddText(ReplacePageNumber(HeaderTextCenter), kAlignCenter, false);
  if (HeaderTextRight != " ") AddText(ReplacePageNumber(HeaderTextRight), kAlignRight, false);

  if (!HeaderGraphicFile.empty()) {
    TStrArray names;
    if (HeaderGraphicFile.find('|') != std::string::npos)
      Explode(names, "|", HeaderGraphicFile);
    else
      names.push_back(HeaderGraphicFile);
    int64_t offset = 0;
    bool centredOne = false;  // a centred picture has been placed
    int64_t nextLeft = 0;     // where the next centred one goes
    for (const std::string& name : names) {
      if (HeaderGraphicPosition == kAlignCenter) {
        // The first centred picture is centred between the margins; the
        // following ones go to its right.
        LastPictureWidth = LastPictureHeight = 0;
        // Loaded here and not through DrawPictureFile, because the picture's width is needed to
        // centre it before it is drawn. One that cannot be loaded is skipped and takes no space.
        const QImage picture = LoadPicture(name);
        if (picture.isNull() || picture.height() <= 0) continue;
        // Pictures are scaled to the height of the text block: 400 by 200 pixels at a block height
        // of 50 become 100 wide. Without header texts the block height is 0 and pictures keep
        // their own size.
        const int64_t drawnWidth =
            blockHeight >= 1 ? RoundEven(double(picture.width()) * blockHeight / picture.height()) : picture.width();
        const int64_t left = centredOne ? nextLeft
                                        : FMarginLeftPx + (int64_t{FWidth} - FMarginLeftPx - FMarginRightPx - drawnWidth) / 2;
        DrawPicture(picture, Clamp32(left), kAlignLeft, blockHeight, 0, top);
        nextLeft = left + LastPictureWidth;
        centredOne = true;
        continue;
      }
      // For right alignment this is a distance from the right page edge, which DrawPicture
      // subtracts, so further pictures line up towards the left.
      const int64_t x = HeaderGraphicPosition == kAlignRight ? FMarginRightPx + offset : FMarginLeftPx + offset;
      DrawPictureFile(name, Clamp32(x), HeaderGraphicPosition == kAlignRight ? kAlignRight : kAlignLeft, blockHeight,
                      0, top);
      // A picture that failed to load adds 0, because DrawPictureFile clears the width before
      // loading.
      offset += LastPictureWidth;
    }
  }
  HeaderDone = true;
}

void TImageAndPrintObj::DrawPictureFile(const std::string& AFileName, int32_t AX, int32_t AAlignment, int32_t AHeight,
                                        int32_t AWidth, int32_t AY) {
  LastPictureWidth = LastPictureHeight = 0;
  const QImage picture = LoadPicture(AFileName);
  if (!picture.isNull()) DrawPicture(picture, AX, AAlignment, AHeight, AWidth, AY);
}

void TImageAndPrintObj::DrawPicture(const QImage& APicture, int32_t AX, int32_t AAlignment, int32_t AHeight,
                                    int32_t AWidth, int32_t AY) {
  LastPictureWidth = LastPictureHeight = 0;
  if (APicture.isNull() || APicture.width() <= 0 || APicture.height() <= 0) return;
  // Sizes below 1 mean "not given". With neither given the picture keeps its size, with both it is
  // stretched to them, and with one the other follows the proportions: 400 by 300 at height 150
  // becomes 200 wide.
  const bool ownSize = AHeight <= 0 && AWidth <= 0;
  int64_t width = APicture.width(), height = APicture.height();
  if (!ownSize) {
    if (AHeight >= 1 && AWidth >= 1) {
      height = AHeight;
      width = AWidth;
    } else if (AHeight >= 1) {
      height = AHeight;
      width = RoundEven(double(APicture.width()) * AHeight / APicture.height());
    } else {
      width = AWidth;
      height = RoundEven(double(APicture.height()) * AWidth / APicture.width());
    }
  }
  // The meaning of AX depends on the alignment: the left edge, the distance from the right page
  // edge, or the horizontal centre of the picture.
  int64_t left = AX;
  if (AAlignment == kAlignRight)
    left = int64_t{FWidth} - AX - width;
  else if (AAlignment == kAlignCenter)
    left = AX - RoundEven(width / 2.0);
  if (QPainter* canvas = Canvas()) {
    if (ownSize)
      canvas->drawImage(QPoint(Clamp32(left), AY), APicture);
    else
      canvas->drawImage(QRect(Clamp32(left), AY, Clamp32(width), Clamp32(height)), APicture);
  }
  // Recorded even when there was no canvas to draw on, so the placing of following pictures does
  // not depend on it.
  LastPictureWidth = Clamp32(width);
  LastPictureHeight = Clamp32(height);
}

// ===========================================================================
// Saving
// ===========================================================================

bool TImageAndPrintObj::SaveEncoded(const std::string& AFileName, const char* AFormat) {
  // Only a bitmap page can be saved; a printer page, an empty bitmap or an empty file name gives
  // false.
  if (AFileName.empty() || FMode == ipmPrinter || FBitmap.isNull()) return false;
  // Drawing is finished before the page is read.
  EndCanvas();
  QByteArray bytes;
  // The picture is encoded completely in memory before the file is opened, so a failed encoding
  // does not touch an existing file.
  if (!EncodeImage(FBitmap, AFormat, bytes)) return false;
  TSafeWriteTarget target;
  target.Source = Source;
  TSafeFileWriter writer;
  // Each step runs only if the one before succeeded, so Commit is never reached after an
  // incomplete write.
  return writer.Open(AFileName, target, false, true) &&
         writer.Write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))) && writer.Commit();
}

bool TImageAndPrintObj::SaveToBMP(const std::string& AFileName) { return SaveEncoded(AFileName, "bmp"); }

bool TImageAndPrintObj::SaveToJPEG(const std::string& AFileName) { return SaveEncoded(AFileName, "jpeg"); }

bool TImageAndPrintObj::SaveToPNG(const std::string& AFileName) { return SaveEncoded(AFileName, "png"); }

// ===========================================================================
// The engine's picture writer
// ===========================================================================

TFileProcessStatus ExportTextPicture(const TStrArray& ALines, const std::string& AFileName,
                                     const TTextPictureSettings& ASettings) {
  try {
    if (!HaveGuiApplication()) return fpsSavingFailed;
    const std::string ext = UpperExt(AFileName);
    if (ext != "PNG" && ext != "JPG" && ext != "JPEG" && ext != "BMP") return fpsSavingFailed;

    // The page starts tiny and gets its final size only after measuring. The cursor is reset once
    // the margins are set, because the constructor placed it by its own margins of 12.
    TImageAndPrintObj page(10, 10, ASettings.BackgroundColor);
    page.AutoSize = true;
    page.SetFontSize(ASettings.FontSize);
    page.SetFontName(ASettings.FontName);
    page.SetFontColor(ASettings.FontColor);
    page.SetFontBold(ASettings.FontStyle == fstBold || ASettings.FontStyle == fstBoldItalic);
    page.SetFontItalic(ASettings.FontStyle == fstItalic || ASettings.FontStyle == fstBoldItalic);
    page.SetLineSpacing(ASettings.LineSpacing);
    page.SetColorBackground(ASettings.BackgroundColor);
    page.SetMarginTop(ASettings.MarginTop);
    page.SetMarginLeft(ASettings.MarginLeft);
    page.SetMarginBottom(ASettings.MarginBottom);
    page.SetMarginRight(ASettings.MarginRight);
    page.ResetCursor();

    // Measured first, by the same sums as growing line by line, so that a
    // picture too large is refused before any memory is taken for it.
    const int64_t lineHeight = page.TextHeight(), spacing = page.LineSpacingPx();
    const int64_t right = page.MarginRightPx(), bottom = page.MarginBottomPx();
    int64_t width = page.Width(), height = page.Height();
    int64_t y = page.CursorY;
    const int64_t x = page.CursorX;
    // Reads width and height at each call. The sides are tested first, so the product is formed
    // only from values within the side limit.
    const auto tooLarge = [&] {
      return width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels;
    };
    const auto lines = static_cast<int64_t>(ALines.size());
    // Refuses a huge number of lines before they are multiplied or measured.
    if (lines > kMaxPictureSide) return fpsProcessingFailed;
    // The height is known without measuring any text: from a cursor at 12, 3 lines of 20 with
    // spacing 5 and a bottom margin of 12 need 12 + 60 + 10 + 12 = 94. A text that is too tall is
    // thus refused at once.
    if (lines > 0) height = std::max(height, y + lines * lineHeight + (lines - 1) * spacing + bottom);
    if (tooLarge()) return fpsProcessingFailed;
    bool first = page.FirstLineOnPage;
    for (const std::string& line : ALines) {
      // Follows the sums in DrawText and DrawTextAt and must be changed together with them.
      // MeasureLine may stop early, but only with a width above the limit, which tooLarge() then
      // refuses.
      width = std::max(width, x + MeasureLine(page, line, kMaxPictureSide) + right);
      height = std::max(height, y + lineHeight + spacing + bottom);
      if (!first) y += spacing;
      y += lineHeight;
      first = false;
      if (tooLarge()) return fpsProcessingFailed;
    }
    // Width before height: the first step enlarges a page that is still low, so little memory is
    // filled and copied twice.
    page.SetWidth(static_cast<int32_t>(width));
    page.SetHeight(static_cast<int32_t>(height));
    // Resize reports nothing, so unchanged sizes are the sign that the page could not be
    // allocated.
    if (page.Width() != width || page.Height() != height) return fpsSavingFailed;  // out of memory
    page.DrawLines(kAlignLeft, true, ALines);
    page.Source = ASettings.Source;

    bool saved = false;
    if (ext == "PNG")
      saved = page.SaveToPNG(AFileName);
    else if (ext == "BMP")
      saved = page.SaveToBMP(AFileName);
    else
      saved = page.SaveToJPEG(AFileName);
    // Too many lines or too large a picture was answered above with fpsProcessingFailed; other
    // failures, exceptions included, give fpsSavingFailed.
    return saved ? fpsProcessed : fpsSavingFailed;
  } catch (...) {
    return fpsSavingFailed;
  }
}

// Hands the engine the function's address. The GUI application is checked at each export and not
// here, so registering may come before it is created.
void RegisterTextPictureExporter() { SetTextPictureExporter(&ExportTextPicture); }
