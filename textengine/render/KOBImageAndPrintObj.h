// KOBImageAndPrintObj: the page renderer. A TImageAndPrintObj lays text
// lines, a header, a footer and pictures out on a page and draws them on a
// bitmap (saved as BMP, JPEG or PNG) or on the printer. Its one user is the
// engine's picture export, which it serves through the writer registered by
// RegisterTextPictureExporter.
//
// Canvas: a QPainter on a QImage (RGB32) at 96 DPI, so a font of 15 points is
// 20 pixels high as on the design's screen, or on a QPrinter. Lengths are
// pixels in ipmBitmapPixels and centimetres in the other modes. Colours are
// 32-bit values 0x00BBGGRR (red in the low byte). A font family the font
// database lacks falls back to the system's fixed-pitch font.
//
// Errors: drawing needs a QGuiApplication; without one (or without a page to
// draw on) nothing is drawn and saving fails, never a crash. Saving encodes
// the picture in memory and writes it by safe saving: true only when the
// whole file was written; an existing file stays untouched on failure.
// Picture files are opened under the link rule (TReadOnlyFile: nothing
// behind another user's link is read) and read by QImageReader with its
// allocation limit.
//
// Not thread-safe: one renderer belongs to one thread.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/basic/KOBBasic.h"
#include "textengine/engine/KOBMorphexObjects.h"

class QPrinter;

enum TImageAndPrintMode : int32_t {
  ipmBitmapPixels = 0,  // a bitmap; lengths are pixels
  ipmPrinter = 1,       // the printer; lengths are centimetres
  ipmBitmapCm = 2,      // a bitmap; lengths are centimetres at PixelsPerCm
};

// Text alignments of AddText and DrawText; any other value is left.
inline constexpr int32_t kAlignLeft = 0;
inline constexpr int32_t kAlignRight = 1;
inline constexpr int32_t kAlignCenter = 2;

class TImageAndPrintObj {
 public:
  // A renderer in AMode. In the printer mode it prints on APrinter when one
  // is given (not owned; it must outlive the renderer), else on the default
  // printer; the page size comes from the printer.
  explicit TImageAndPrintObj(TImageAndPrintMode AMode, QPrinter* APrinter = nullptr);
  // A bitmap in pixels of AWidth x AHeight filled with ABackground, font 12,
  // margins 12, column spacing 15, the cursor at the top-left margin corner.
  TImageAndPrintObj(int32_t AWidth, int32_t AHeight, TGraphicsColor ABackground);
  // Completes the footer and header of the last page and ends the print job.
  ~TImageAndPrintObj();
  TImageAndPrintObj(const TImageAndPrintObj&) = delete;
  TImageAndPrintObj& operator=(const TImageAndPrintObj&) = delete;

  // --- Plain state -------------------------------------------------------------
  bool Footer = false;
  bool FooterLine = true;  // a rule above the footer texts
  std::string FooterTextCenter, FooterTextLeft, FooterTextRight;
  bool FooterDone = false, HeaderDone = false;  // drawn on the current page
  bool Header = false;
  std::string HeaderGraphicFile;      // picture files, several separated by "|"
  int32_t HeaderGraphicPosition = 1;  // 0 left, 1 right, 2 centre
  bool HeaderLine = true;             // a rule below the header
  std::string HeaderTextCenter, HeaderTextLeft, HeaderTextRight;
  int32_t PageNumber = 1;
  bool AutoSize = false;  // a bitmap grows to fit what is drawn
  int32_t CursorX = 0, CursorY = 0;
  bool FirstLineOnPage = true;  // no line spacing before the next line
  double PixelsPerCm = 28.35;
  int32_t LastPictureHeight = 0, LastPictureWidth = 0;
  // Table colours; nothing here draws a table.
  TGraphicsColor TableAdvBorderColor = 12874308, TableAdvDataColorBackground = 15983321, TableAdvDataColorText = 0,
                 TableAdvHeaderColorBackground = 12874308, TableAdvHeaderColorText = 16777215;

  // --- Properties (a setter does nothing when the value is unchanged) ---------
  TImageAndPrintMode Mode() const { return FMode; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // Resize the bitmap; a new strip is filled with ColorBackground.
  void SetWidth(int32_t AValue);
  void SetHeight(int32_t AValue);
  double MarginBottom() const { return FMarginBottom; }
  double MarginLeft() const { return FMarginLeft; }
  double MarginRight() const { return FMarginRight; }
  double MarginTop() const { return FMarginTop; }
  int32_t MarginBottomPx() const { return FMarginBottomPx; }
  int32_t MarginLeftPx() const { return FMarginLeftPx; }
  int32_t MarginRightPx() const { return FMarginRightPx; }
  int32_t MarginTopPx() const { return FMarginTopPx; }
  void SetMarginBottom(double AValue);
  void SetMarginLeft(double AValue);
  void SetMarginRight(double AValue);
  void SetMarginTop(double AValue);
  double LineSpacing() const { return FLineSpacing; }
  int32_t LineSpacingPx() const { return FLineSpacingPx; }
  void SetLineSpacing(double AValue);
  double ColSpacing() const { return FColSpacing; }
  int32_t ColSpacingPx() const { return FColSpacingPx; }
  void SetColSpacing(double AValue);
  int32_t FontSize() const { return FFontSize; }
  const std::string& FontName() const { return FFontName; }
  TGraphicsColor FontColor() const { return FFontColor; }
  bool FontBold() const { return FFontBold; }
  bool FontItalic() const { return FFontItalic; }
  bool FontUnderline() const { return FFontUnderline; }
  bool FontStrikeOut() const { return FFontStrikeOut; }
  void SetFontSize(int32_t AValue);
  void SetFontName(const std::string& AValue);
  void SetFontColor(TGraphicsColor AValue);
  void SetFontBold(bool AValue);
  void SetFontItalic(bool AValue);
  void SetFontUnderline(bool AValue);
  void SetFontStrikeOut(bool AValue);
  TGraphicsColor ColorBackground() const { return FColorBackground; }
  void SetColorBackground(TGraphicsColor AValue);
  // PixelsToCm(Height - MarginBottomPx - CursorY).
  double RemainingSpaceToMarginBottom() const;

  // The page of the bitmap modes.
  const QImage& Bitmap() const { return FBitmap; }
  // The font the canvas draws with (after the fallback for a missing family).
  QFont CanvasFont() const { return FFont; }
  // Whether anything can be drawn (a QGuiApplication and a page exist).
  bool CanDraw();

  // --- Drawing ---------------------------------------------------------------------
  void ResetCursor();
  // A text with CR LF is drawn line by line (DrawLines, ANewLine as advance),
  // one without by DrawText.
  void AddText(const std::string& AText, int32_t AAlignment, bool ANewLine);
  void DrawText(const std::string& AText, int32_t AAlignment, bool ANewLine);
  // With AAdvance the cursor stays below the last line, else it returns.
  void DrawLines(int32_t AAlignment, bool AAdvance, const TStrArray& ALines);
  void DrawRule();
  void NewLine();
  void NewPage();
  void DrawHeader();
  void DrawFooter();
  void DrawPictureFile(const std::string& AFileName, int32_t AX, int32_t AAlignment, int32_t AHeight, int32_t AWidth,
                       int32_t AY);
  void DrawPicture(const QImage& APicture, int32_t AX, int32_t AAlignment, int32_t AHeight, int32_t AWidth,
                   int32_t AY);

  // --- Saving (bitmap modes) ------------------------------------------------------
  // The source of a picture of a file's text (TSafeWriteTarget::Source):
  // what the picture file takes from it; unknown: a new file gets 0666.
  TCopySource Source;
  bool SaveToBMP(const std::string& AFileName);
  bool SaveToJPEG(const std::string& AFileName);  // quality 100
  bool SaveToPNG(const std::string& AFileName);

  // --- Units and small functions --------------------------------------------------
  // Rounding goes to the nearest integer, halves to the even neighbour.
  int32_t ToPixels(bool AHorizontal, double AValue) const;
  int32_t CmToPixelsX(double AValue) const;
  int32_t CmToPixelsY(double AValue) const;
  double PixelsToCm(int32_t APixels) const;
  std::string ReplacePageNumber(const std::string& AText) const;
  // 0 for an empty text, else the number of CR LF pairs + 1.
  static int32_t CountTextLines(const std::string& AText);
  // ALines x the height of "Wg" + (ALines - 1) x LineSpacingPx, measured at
  // AFontSize unless it is 0.
  int32_t TextBlockHeight(int32_t ALines, int32_t AFontSize);
  int32_t TextWidth(const std::string& AText);
  int32_t TextHeight();  // of "Wg" in the canvas font
  void ClearTable() {}   // nothing fills the table rows

 private:
  void Init(TImageAndPrintMode AMode, QPrinter* APrinter);
  // The painter on the page, begun on first use; nullptr when nothing can
  // be drawn.
  QPainter* Canvas();
  void EndCanvas();
  void ApplyFont();
  void Resize(int32_t AWidth, int32_t AHeight);
  void DrawTextAt(const std::string& AText, int32_t AAlignment, int32_t ALeft, int32_t ARight);
  bool SaveEncoded(const std::string& AFileName, const char* AFormat);

  TImageAndPrintMode FMode = ipmBitmapPixels;
  int32_t FWidth = 0, FHeight = 0;
  double FMarginBottom = 0, FMarginLeft = 0, FMarginRight = 0, FMarginTop = 0;
  int32_t FMarginBottomPx = 0, FMarginLeftPx = 0, FMarginRightPx = 0, FMarginTopPx = 0;
  double FLineSpacing = 0, FColSpacing = 0;
  int32_t FLineSpacingPx = 0, FColSpacingPx = 0;
  int32_t FFontSize = 0;
  std::string FFontName;
  TGraphicsColor FFontColor = 0;
  bool FFontBold = false, FFontItalic = false, FFontUnderline = false, FFontStrikeOut = false;
  TGraphicsColor FColorBackground = 0;
  QColor FTextColor = Qt::black;    // the canvas font's colour
  QColor FBrushColor = Qt::white;   // the canvas brush: fills
  QFont FFont;
  QImage FBitmap;
  std::unique_ptr<QPrinter> FOwnPrinter;
  QPrinter* FPrinter = nullptr;  // FOwnPrinter's or the caller's
  std::unique_ptr<QPainter> FPainter;
  bool FPrinterFailed = false;  // the print job could not be started
};

// The engine's picture writer: draws ALines as the engine's picture export
// does (AutoSize bitmap from 10 x 10, left-aligned lines from the top-left
// margin corner) and writes it in the format of AFileName's extension. The
// text is measured first: a picture over kMaxPictureSide on a side or
// kMaxPicturePixels in all gives fpsProcessingFailed with nothing written;
// else the bitmap is sized once. fpsProcessed when the whole file was
// written, fpsSavingFailed otherwise (also without a QGuiApplication).
TFileProcessStatus ExportTextPicture(const TStrArray& ALines, const std::string& AFileName,
                                     const TTextPictureSettings& ASettings);

// Registers ExportTextPicture with the engine (SetTextPictureExporter).
void RegisterTextPictureExporter();
