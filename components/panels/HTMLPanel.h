// THTMLPanel: a short text in the library's own mark-up (bold, italic,
// underline and strike-out runs, colours, paragraph gaps, line breaks, links,
// hint areas, positions, columns, pictures), wrapped at word boundaries to
// the panel's width, with the height it needs as ContentHeight.
//
// The layout pass (HTMLLayoutPass) runs against a text-measuring interface
// (THTMLCanvas), so it is tested without a window; the panel paints through
// a QPainter canvas and measures for heightForWidth through QFontMetrics of
// the same font, so measure and paint agree. Texts are UTF-8 bytes; the pass
// walks them once from left to right and always ends (a "<" without ">"
// draws the rest as a run). No exception leaves a paint: a picture that does
// not decode draws nothing.
//
// Links open through QDesktopServices, and only http, https and mailto
// addresses with a valid host, or a local path (or file: address) that is a
// regular file inside the program or configuration folder, its links
// followed under the link rule (SafeFile.h). Owns the pictures
// of Images. Interface thread only.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "components/common/KOBGraphicFuncs.h"

struct THTMLPanelLink {
  std::string Target;
  QRect Area;  // left/top inclusive, right/bottom exclusive (see Contains)
  bool Contains(int AX, int AY) const {
    return AX >= Area.left() && AY >= Area.top() && AX < Area.left() + Area.width() &&
           AY < Area.top() + Area.height();
  }
};
using THTMLPanelHint = THTMLPanelLink;  // Target holds the hint text

struct THTMLPanelImage {
  std::string Name;
  QImage Graphic;
};

// What the pass needs from a canvas.
class THTMLCanvas {
 public:
  virtual ~THTMLCanvas() = default;
  virtual int TextWidth(std::string_view AText) = 0;
  virtual int TextHeight(std::string_view AText) = 0;
  virtual void SetStyle(bool ABold, bool AItalic, bool AUnderline, bool AStrikeOut) = 0;
  virtual void SetColor(TColor AColor) = 0;
  virtual void DrawText(int AX, int AY, std::string_view AText) = 0;
  virtual void DrawImage(int AX, int AY, const QImage& AImage) = 0;
};

struct THTMLLayoutParams {
  int Width = 250;
  int LineHeight = 0;
  int ParagraphHeight = 10;
  int ParagraphHeight2 = 10;
  TColor LinkColor = 0xFF0000;
  int Padding = 0, PaddingTop = 0, PaddingRight = 0, PaddingBottom = 0, PaddingLeft = 0;
  int StartX = 0, StartY = 0, EndX = 0;
  // Finds a picture by index or name; null image when there is none.
  std::function<QImage(int32_t AIndex, const std::string& AName)> FindImage;
};

struct THTMLLayoutState {
  int RememberedX = 0;
  int RememberedY = 0;
  TColor SavedLinkColor = clDefault;
};

struct THTMLLayoutResult {
  std::vector<THTMLPanelLink> Links;
  std::vector<THTMLPanelHint> Hints;
  int ContentHeight = 0;
  bool AnyHint = false;
};

// One layout pass over AHTML.
THTMLLayoutResult HTMLLayoutPass(const std::string& AHTML, const THTMLLayoutParams& AParams, THTMLCanvas& ACanvas,
                                 THTMLLayoutState& AState);

// The rewriting done when HTML is set: CR LF to "<p>", bare addresses after a
// blank to links.
std::string PrepareHTMLText(const std::string& AText, bool ALineBreaks, bool ALinks);

// The address a link target opens, '' when it may not be opened (see the
// header paragraph). AAllowedFolders: the folders a local file must lie in.
std::string HTMLLinkAddress(const std::string& ATarget, const std::string& AURLAppendix,
                            const std::string& AURLAppendixForURLPart,
                            const std::vector<std::string>& AAllowedFolders);

class THTMLPanel : public QWidget {
 public:
  explicit THTMLPanel(QWidget* AParent = nullptr);

  const std::string& HTML() const { return HTML_; }
  void SetHTML(const std::string& AValue);
  int ContentHeight() const { return Result_.ContentHeight; }
  bool AutoSize() const { return AutoSize_; }
  void SetAutoSize(bool AValue);

  THTMLLayoutParams Params;
  bool AutoCreateLinks = false;
  bool AutoCreateLineBreaks = false;
  std::string URLAppendix;
  std::string URLAppendixForURLPart;
  std::vector<THTMLPanelImage> Images;
  const std::vector<THTMLPanelLink>& Links() const { return Result_.Links; }
  const std::vector<THTMLPanelHint>& Hints() const { return Result_.Hints; }

  // A measuring pass at AWidth (also run by heightForWidth).
  void RenderHTML(bool AMeasureOnly);

  std::function<void(THTMLPanel*, int32_t ALinkID)> OnLinkClick;
  // Opens an address; QDesktopServices unless replaced (tests).
  std::function<void(const std::string& AAddress)> OpenAddress;

  bool hasHeightForWidth() const override { return AutoSize_; }
  int heightForWidth(int AWidth) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;

 private:
  int Measure(int AWidth) const;
  THTMLLayoutParams ParamsFor(int AWidth) const;

  std::string HTML_;
  bool AutoSize_ = false;
  THTMLLayoutResult Result_;
  mutable THTMLLayoutState State_;
};
