/*
 * Lays out and draws a small mark-up language and turns clicks on its links into callbacks or
 * opened addresses. SetHTML stores the text, rewritten if asked; a paint or a measurement then
 * runs it through a new TPass, which cuts it into runs and tags and sends them to a canvas. A
 * TQtCanvas without a painter measures with the same font changes, so both uses wrap alike at
 * equal widths. Paints leave link and hint areas in Result_, where the mouse handlers look them
 * up. State_ is shared by measuring and painting and carries remembered positions from one pass to
 * the next.
 */
#include "components/panels/HTMLPanel.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <charconv>
#include <filesystem>

#include <sys/stat.h>

#include "components/files/KOBPathBytes.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprFuncs.h"

namespace {

// The text must be a number from end to end: "12px" and a value too large for int both fail, and
// AValue then keeps its old value. from_chars takes no leading plus sign, so it is skipped first
// and "+12" gives 12.
bool TryInt(std::string_view AText, int& AValue) {
  const char* b = AText.data();
  const char* e = b + AText.size();
  if (b != e && *b == '+') ++b;
  if (b == e) return false;
  int v = 0;
  const auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e) return false;
  AValue = v;
  return true;
}

// Cuts leading bytes up to 32, so tabs and line ends go as well as blanks. The unsigned cast keeps
// UTF-8 bytes from 128 up from counting as negative and being cut too.
std::string_view StripLead(std::string_view AText) {
  size_t i = 0;
  while (i < AText.size() && static_cast<unsigned char>(AText[i]) <= 32) ++i;
  return AText.substr(i);
}

// Shifts in four bits per digit: "7f" gives 7 * 16 + 15 = 127, a single digit 0 to 15. AValue is
// written after the last digit has passed, so a bad digit leaves it untouched.
bool HexByte(std::string_view AText, uint32_t& AValue) {
  uint32_t v = 0;
  for (char c : AText) {
    const int d = HexDigitValue(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  AValue = v;
  return true;
}

// The pass over one text; one object per pass.
class TPass {
 public:
  TPass(const THTMLLayoutParams& AP, THTMLCanvas& AC, THTMLLayoutState& AS) : P(AP), C(AC), St(AS) {}

  THTMLLayoutResult Run(const std::string& AHTML) {
    // The reset comes before the measuring below, so S is the line step of the plain font and
    // stays fixed for the pass; bold text does not change it.
    C.SetStyle(false, false, false, false);
    C.SetColor(clDefault);
    S = C.TextHeight("Wg") + P.LineHeight;
    L = P.Padding + P.PaddingLeft + P.StartX;
    x = L;
    y = P.Padding + P.PaddingTop + P.StartY;
    // D keeps the largest y noted after a tag, so after <sety=100> and then <sety=0> the height is
    // still counted from y 100.
    int D = y;
    B = P.Width - P.Padding - P.PaddingRight;
    R = B - P.EndX;
    size_t p = 0;
    while (true) {
      const size_t t1 = AHTML.find('<', p);
      const size_t t2 = t1 == std::string::npos ? std::string::npos : AHTML.find('>', t1);
      if (t1 == std::string::npos || t2 == std::string::npos) {
        // No tag left (or a "<" that never closes): the rest is one run.
        DrawRun(std::string_view(AHTML).substr(std::min(p, AHTML.size())));
        break;
      }
      DrawRun(std::string_view(AHTML).substr(p, t1 - p));
      p = t2 + 1;
      ApplyTag(std::string_view(AHTML).substr(t1, t2 - t1 + 1));
      D = std::max(D, y);
    }
    y = std::max(y, D);
    // y is the top of the last line, so one more S is added: with S 15 and no padding, "a<br>b"
    // ends at y 15 and gives 30.
    Result.ContentHeight = y + S + P.Padding + P.PaddingBottom;
    // Result is a member, so without the move the lists would be copied. The object is spent
    // afterwards, which is why a pass needs its own TPass.
    return std::move(Result);
  }

 private:
  void NewLine() {
    x = L;
    y += S;
  }

  void Draw(std::string_view AText) {
    C.DrawText(x, y, AText);
    x += C.TextWidth(AText);
  }

  void DrawRun(std::string_view ARun) {
    // In mid-line the first word, measured with its following blank, decides whether the run
    // starts on a new line. At the line start this is skipped, since a new line would give no more
    // room.
    if (x > L) {
      const std::string_view r = StripLead(ARun);
      const size_t blank = r.find(' ');
      const std::string_view word = blank == std::string_view::npos ? r : r.substr(0, blank + 1);
      if (!word.empty() && C.TextWidth(word) + x >= R) {
        NewLine();
        ARun = StripLead(ARun);
      }
    }
    if (StripLead(ARun).empty()) return;
    if (C.TextWidth(ARun) + x < R) {
      Draw(ARun);
      return;
    }
    // Puts out one line per turn. With 10 pixels per character, x 0 and R 55, "aaa bbb" fits up to
    // five bytes, the last break is at byte 3, so "aaa" is drawn and "bbb" goes to the next line.
    while (!ARun.empty()) {
      size_t pos = 0, fitted = 0, brk = 0;
      while (pos < ARun.size()) {
        size_t len = 1;
        const char32_t cp = UTF8DecodeAt(ARun, pos, len);
        if (len == 0) len = 1;
        if (C.TextWidth(ARun.substr(0, std::min(ARun.size(), pos + len))) + x >= R) break;
        // The break lies before this character: a blank is then stripped from the rest, while a
        // character above 10000, CJK ideographs among them, opens the next line. So such text can
        // wrap without blanks.
        if (cp == U' ' || cp > 10000) brk = pos;
        pos = std::min(ARun.size(), pos + len);
        fitted = pos;
      }
      // Prefers the last break, then a cut inside the word. If not even one character fits, the
      // whole rest is taken, overflowing the line; a cut of 0 would loop forever.
      const size_t cut = brk > 0 ? brk : (fitted > 0 ? fitted : ARun.size());
      const std::string_view piece = ARun.substr(0, cut);
      std::string_view rest = ARun.substr(cut);
      C.DrawText(x, y, piece);
      NewLine();
      rest = StripLead(rest);
      // An open link or hint restarts at the new line, so its area covers the part after the last
      // of these wraps.
      if (InLink) LinkStart = {x, y};
      if (InHint) HintStart = {x, y};
      if (!rest.empty() && C.TextWidth(rest) + x < R) {
        // Draw moves x on, so the next run continues behind this piece; the pieces cut above end
        // their line instead.
        Draw(rest);
        rest = {};
      }
      ARun = rest;
    }
  }

  void Style() { C.SetStyle(Bold, Italic, Underline, Strike); }
  void SetColor(TColor AColor) {
    Color = AColor;
    C.SetColor(AColor);
  }

  // QRect's corner constructor includes both corners, hence the - 1: a start at 10 and x at 60
  // give width 50, as Contains expects. A start to the right of x, as after a wrap, would give a
  // negative width, so the left edge falls back to L.
  void Close(std::vector<THTMLPanelLink>& AList, QPoint AStart, std::string& ATarget) {
    if (AStart.x() > x) AStart.setX(L);
    AList.push_back({ATarget, QRect(QPoint(AStart.x(), AStart.y()), QPoint(x - 1, y + S - 1))});
    ATarget.clear();
  }

  void ApplyTag(std::string_view T) {
    auto is = [&](std::string_view AName) { return T == AName; };
    // AValue becomes the text between the prefix and the closing ">". AMin is its least length:
    // "<a=x>" fails with 2 and ends up drawn as text.
    auto arg = [&](std::string_view APrefix, size_t AMin, std::string_view& AValue) {
      if (T.size() < APrefix.size() + 1 + AMin || T.substr(0, APrefix.size()) != APrefix) return false;
      AValue = T.substr(APrefix.size(), T.size() - APrefix.size() - 1);
      return true;
    };
    std::string_view n;
    int v = 0;
    if (is("<b>") || is("</b>")) {
      Bold = is("<b>");
      Style();
    } else if (is("<i>") || is("</i>")) {
      Italic = is("<i>");
      Style();
    } else if (is("<u>") || is("</u>")) {
      Underline = is("<u>");
      Style();
    } else if (is("<s>") || is("</s>")) {
      Strike = is("<s>");
      Style();
    } else if (is("<p>")) {
      x = L;
      y += S + P.ParagraphHeight;
    } else if (is("<p2>")) {
      x = L;
      y += S + P.ParagraphHeight2;
    } else if (is("<br>")) {
      NewLine();
    } else if (T.size() == 12 && arg("<col=", 1, n)) {
      // Twelve characters are "<col=", six digits and ">". Red goes to the low byte: FF8000 gives
      // 255 + 256 * 128 = 33023. With a bad digit the colour stays and the tag is still swallowed.
      uint32_t r, g, b;
      if (HexByte(n.substr(0, 2), r) && HexByte(n.substr(2, 2), g) && HexByte(n.substr(4, 2), b))
        SetColor(r + 256 * g + 65536 * b);
    } else if (T.size() == 9 && arg("<col=", 1, n)) {
      // One digit per colour, times 17, repeats the digit: F gives 15 * 17 = 255, the same as FF.
      uint32_t r, g, b;
      if (HexByte(n.substr(0, 1), r) && HexByte(n.substr(1, 1), g) && HexByte(n.substr(2, 1), b))
        SetColor(r * 17 + 256 * g * 17 + 65536 * b * 17);
    } else if (is("</col>")) {
      SetColor(clDefault);
    } else if (arg("<a=", 2, n)) {
      // The colour must be saved before SetColor replaces it, as the closing tag restores it from
      // here.
      St.SavedLinkColor = Color;
      SetColor(P.LinkColor);
      LinkTarget = std::string(n);
      LinkStart = {x, y};
      InLink = true;
    } else if (is("</a>") && InLink) {
      SetColor(St.SavedLinkColor);
      Close(Result.Links, LinkStart, LinkTarget);
      InLink = false;
    } else if (arg("<hint=", 1, n)) {
      HintText = std::string(n);
      HintStart = {x, y};
      InHint = true;
    } else if (is("</hint>") && InHint) {
      Close(Result.Hints, HintStart, HintText);
      InHint = false;
      Result.AnyHint = true;
    } else if (arg("<setx=", 1, n)) {
      // This x is taken as it stands, without padding, unlike the value of <setstartx=...> below.
      if (TryInt(n, v)) x = v;
    } else if (arg("<sety=", 1, n)) {
      if (TryInt(n, v)) y = v;
    } else if (arg("<movex=", 1, n)) {
      if (TryInt(n, v)) x += v;
    } else if (arg("<movey=", 1, n)) {
      if (TryInt(n, v)) y += v;
    } else if (arg("<column=", 1, n)) {
      // The width counts from L as it is now, so a later <setstartx=...> does not move this limit:
      // L 5 and a value of 100 fix R at 105.
      if (TryInt(n, v)) R = L + v;
    } else if (is("</column>")) {
      R = B;
    } else if (is("<remx>")) {
      // St belongs to the caller and outlives the pass, so a <setremx> met before a <remx> takes
      // the value of an earlier pass, at first 0.
      St.RememberedX = x;
    } else if (is("<remy>")) {
      St.RememberedY = y;
    } else if (is("<setremx>")) {
      x = St.RememberedX;
    } else if (is("<setremy>")) {
      y = St.RememberedY;
    } else if (arg("<setstartx=", 1, n)) {
      if (TryInt(n, v)) L = v + P.Padding + P.PaddingLeft;
      x = L;
    } else if (arg("<setendx=", 1, n)) {
      if (TryInt(n, v)) R = B - v;
    } else if (arg("<img=", 1, n)) {
      int index = -1;
      // A value that is not a number gets index -1, which makes FindImage search by name.
      if (!TryInt(n, index)) index = -1;
      const QImage image = P.FindImage ? P.FindImage(index, std::string(n)) : QImage();
      if (!image.isNull()) {
        C.DrawImage(x, y, image);
        // Puts following text on the picture's bottom line: with height 40 and S 15, y moves down
        // 25, and a <br> then leads to 40, just below the picture.
        y += image.height() - S;
        x += image.width();
      }
    } else {
      // Unknown tags appear as plain text, and so do </a> and </hint> with nothing open. Draw does
      // not wrap them.
      Draw(T);
    }
  }

  const THTMLLayoutParams& P;
  THTMLCanvas& C;
  THTMLLayoutState& St;
  THTMLLayoutResult Result;
  // S is the line step, L the left start of lines, B the right edge within the padding, R the
  // current wrap limit; x and y are the top left corner of the next piece.
  int S = 0, L = 0, B = 0, R = 0, x = 0, y = 0;
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  TColor Color = clDefault;
  bool InLink = false, InHint = false;
  QPoint LinkStart, HintStart;
  std::string LinkTarget, HintText;
};

// Painting (or, without a painter, measuring) in the panel's font.
class TQtCanvas : public THTMLCanvas {
 public:
  TQtCanvas(const QFont& AFont, QPainter* APainter, const QWidget* APalette)
      : Font(AFont), Painter(APainter), Widget(APalette) {
    if (Painter) Painter->setFont(Font);
  }
  int TextWidth(std::string_view AText) override {
    return QFontMetrics(Font).horizontalAdvance(QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())));
  }
  int TextHeight(std::string_view AText) override {
    return QFontMetrics(Font).boundingRect(QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size()))).height();
  }
  // The font changes even without a painter, because the widths measured next depend on it.
  void SetStyle(bool ABold, bool AItalic, bool AUnderline, bool AStrikeOut) override {
    Font.setBold(ABold);
    Font.setItalic(AItalic);
    Font.setUnderline(AUnderline);
    Font.setStrikeOut(AStrikeOut);
    if (Painter) Painter->setFont(Font);
  }
  void SetColor(TColor AColor) override {
    if (!Painter) return;
    Painter->setPen(AColor == clDefault ? Widget->palette().color(QPalette::WindowText)
                                        : QColor(AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF));
  }
  void DrawText(int AX, int AY, std::string_view AText) override {
    if (!Painter) return;
    const QString text = QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size()));
    const int w = QFontMetrics(Font).horizontalAdvance(text);
    // Right to left mirrors the x of each piece.
    const int left = Widget->layoutDirection() == Qt::RightToLeft ? Widget->width() - AX - w : AX;
    // AY is the top of the line, but drawText expects the baseline, so the ascent is added.
    Painter->drawText(left, AY + QFontMetrics(Font).ascent(), text);
  }
  void DrawImage(int AX, int AY, const QImage& AImage) override {
    if (!Painter) return;
    const int left = Widget->layoutDirection() == Qt::RightToLeft ? Widget->width() - AX - AImage.width() : AX;
    Painter->drawImage(left, AY, AImage);
  }

 private:
  QFont Font;
  QPainter* Painter;
  const QWidget* Widget;
};

// The path APath leads to, absolute and clean: its folders, and a link at
// its name, followed under the link rule, as a source's are. "" where the
// walk does not reach its folder, a link on the way being refused too.
std::string ReachedPath(std::string APath) {
  while (APath.size() > 1 && APath.back() == '/') APath.pop_back();
  std::string real = APath;
  TSafeWriteTarget inPlace;
  inPlace.SourceInPlace = true;
  TSafeWriteReport report;
  // The root is not resolved and keeps the value real was given above.
  if (APath != "/" && !ResolveWritePath(APath, inPlace, real, report)) return {};
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(real, ec);
  return ec ? std::string() : absolute.lexically_normal().string();
}

// Compares whole path components, so "/opt/app2/x" does not count as inside "/opt/app" although
// the text begins alike. AFile must already come from ReachedPath, as the folder does here, or
// equal places could differ in spelling.
bool InsideFolder(const std::filesystem::path& AFile, const std::string& AFolder) {
  const std::filesystem::path folder = ReachedPath(AFolder);
  if (folder.empty()) return false;
  auto f = AFile.begin();
  for (auto it = folder.begin(); it != folder.end(); ++it, ++f) {
    if (it->empty()) continue;  // trailing delimiter
    if (f == AFile.end() || *f != *it) return false;
  }
  return true;
}

}  // namespace

THTMLLayoutResult HTMLLayoutPass(const std::string& AHTML, const THTMLLayoutParams& AParams, THTMLCanvas& ACanvas,
                                 THTMLLayoutState& AState) {
  return TPass(AParams, ACanvas, AState).Run(AHTML);
}

std::string PrepareHTMLText(const std::string& AText, bool ALineBreaks, bool ALinks) {
  std::string s = AText;
  // Comes before the link rewriting, so the patterns below see "<p>" where a line end stood.
  if (ALineBreaks) s = ReplaceAll(s, "\r\n", "<p>");
  if (ALinks) {
    // The two patterns with a closing full stop go first, since the address part may itself
    // contain dots and would draw the stop into the link. A finished link is not matched again:
    // its address follows "=" or ">", not a blank.
    s = RegExprReplace(s, R"( ([a-z0-9.-]+\.[a-z]{2,4}/[a-z0-9.-]+)\. )", R"( <a=$1>$1</a>\. )");
    s = RegExprReplace(s, R"( ([a-z0-9.-]+\.[a-z]{2,4}/[a-z0-9.-]+)\.$)", R"( <a=$1>$1</a>\.)");
    s = RegExprReplace(s, R"( ([a-z0-9.-]+\.[a-z]{2,4}/[a-z0-9.-]+) )", R"( <a=$1>$1</a> )");
    s = RegExprReplace(s, R"( ([a-z0-9.-]+\.[a-z]{2,4}/[a-z0-9.-]+)$)", R"( <a=$1>$1</a>)");
  }
  return s;
}

std::string HTMLLinkAddress(const std::string& ATarget, const std::string& AURLAppendix,
                            const std::string& AURLAppendixForURLPart,
                            const std::vector<std::string>& AAllowedFolders) {
  const auto starts = [&](std::string_view APrefix) { return ATarget.rfind(APrefix, 0) == 0; };
  // Local files: only regular files inside the allowed folders.
  if (starts("/") || starts("file:")) {
    const QUrl url(QString::fromStdString(ATarget));
    const std::string path = starts("/") ? ATarget : url.toLocalFile().toStdString();
    // Looked at under the link rule: a file behind another user's link is
    // not opened, wherever it lies.
    const std::string canon = ReachedPath(path);
    const TLinkRuleLook look = canon.empty() ? TLinkRuleLook{} : LookUnderLinkRule(canon);
    // The file must exist and be a regular one, so folders and devices give "" even inside an
    // allowed folder.
    if (!look.Found() || !S_ISREG(look.St.st_mode)) return {};
    for (const auto& f : AAllowedFolders)
      if (!f.empty() && InsideFolder(canon, f)) return canon;
    return {};
  }
  std::string address;
  if (starts("http://") || starts("https://") || starts("mailto:")) {
    address = ATarget;
  } else if (starts("es.") || starts("fr.") || starts("www.")) {
    address = "http://" + ATarget;
  } else {
    address = "http://www." + ATarget;
  }
  if (!AURLAppendixForURLPart.empty()) {
    const QString lower = QString::fromStdString(address).toLower();
    if (lower.contains(QString::fromStdString(AURLAppendixForURLPart).toLower())) address += AURLAppendix;
  }
  // Checked after the appendix is added, so the text judged here is the very text returned. Web
  // hosts need a dot, which turns down single-word names; a mailto address needs an "@".
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  if (!url.isValid()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme == "mailto") return url.path().contains('@') ? address : std::string();
  if ((scheme == "http" || scheme == "https") && !url.host().isEmpty() && url.host().contains('.')) return address;
  return {};
}

THTMLPanel::THTMLPanel(QWidget* AParent) : QWidget(AParent) {
  resize(250, 50);
  // Without tracking, move events come just while a button is held, and hints and the link cursor
  // would not follow the pointer.
  setMouseTracking(true);
  OpenAddress = [](const std::string& AAddress) {
    // A local file goes out as its name's bytes, as the file list's rows do.
    QDesktopServices::openUrl(AAddress.starts_with('/') ? PathUrl(AAddress) : QUrl(QString::fromStdString(AAddress)));
  };
}

void THTMLPanel::SetHTML(const std::string& AValue) {
  // The switches are read here and not at paint, so they must be set before the text. HTML()
  // returns the rewritten form.
  HTML_ = AutoCreateLineBreaks || AutoCreateLinks ? PrepareHTMLText(AValue, AutoCreateLineBreaks, AutoCreateLinks)
                                                  : AValue;
  if (AutoSize_) updateGeometry();
  update();
}

void THTMLPanel::SetAutoSize(bool AValue) {
  AutoSize_ = AValue;
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(AValue);
  if (AValue) policy.setVerticalPolicy(QSizePolicy::Fixed);
  setSizePolicy(policy);
  updateGeometry();
}

THTMLLayoutParams THTMLPanel::ParamsFor(int AWidth) const {
  THTMLLayoutParams p = Params;
  p.Width = AWidth;
  // Replaces a FindImage set in Params. An index past the end of Images falls through to the
  // resources: "<img=3>" with two pictures tries the resource named 3.
  p.FindImage = [this](int32_t AIndex, const std::string& AName) {
    if (AIndex < 0) {
      for (size_t i = 0; i < Images.size(); ++i)
        if (Images[i].Name == AName) return Images[i].Graphic;
    } else if (static_cast<size_t>(AIndex) < Images.size()) {
      return Images[AIndex].Graphic;
    }
    QImage image;
    // Names with ".." are turned down so that the path stays below the images prefix.
    if (!AName.empty() && AName.find("..") == std::string::npos)
      image.load(QString(":/images/") + QString::fromStdString(AName));  // a failed decode leaves it null
    return image;
  };
  return p;
}

int THTMLPanel::Measure(int AWidth) const {
  // Leaves Result_ alone, so a trial at another width does not shift the areas the mouse handlers
  // use; State_ does change, which is why it is mutable.
  TQtCanvas canvas(font(), nullptr, this);
  return HTMLLayoutPass(HTML_, ParamsFor(AWidth), canvas, State_).ContentHeight;
}

void THTMLPanel::RenderHTML(bool AMeasureOnly) {
  if (AMeasureOnly) {
    TQtCanvas canvas(font(), nullptr, this);
    Result_ = HTMLLayoutPass(HTML_, ParamsFor(width()), canvas, State_);
  } else {
    update();
  }
}

int THTMLPanel::heightForWidth(int AWidth) const { return Measure(AWidth); }

QSize THTMLPanel::sizeHint() const {
  const int w = width() > 0 ? width() : 250;
  return {w, AutoSize_ ? Measure(w) : 50};
}

void THTMLPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TQtCanvas canvas(font(), &painter, this);
  Result_ = HTMLLayoutPass(HTML_, ParamsFor(width()), canvas, State_);
}

void THTMLPanel::mouseReleaseEvent(QMouseEvent* AEvent) {
  QWidget::mouseReleaseEvent(AEvent);
  if (AEvent->button() != Qt::LeftButton) return;
  int px = AEvent->position().toPoint().x();
  const int py = AEvent->position().toPoint().y();
  // Areas are stored in left-to-right coordinates, so the pointer is mirrored like the drawing: at
  // width 250, a piece with x 10 and width 40 is painted from 200, and a click at 200 maps to 49,
  // its last column.
  if (layoutDirection() == Qt::RightToLeft) px = width() - 1 - px;
  for (const auto& link : Result_.Links) {
    if (!link.Contains(px, py)) continue;
    if (link.Target.rfind("link:", 0) == 0) {
      std::string id = link.Target.substr(5);
      id.erase(0, id.find_first_not_of(" \t"));
      id.erase(id.find_last_not_of(" \t") + 1);
      int v = 0;
      // The handler may run a new pass that replaces Result_, so the loop is left straight after
      // the call. A target that is not a number ends the search too.
      if (TryInt(id, v) && OnLinkClick) OnLinkClick(this, v);
      return;
    }
    std::vector<std::string> folders{GetAppDir(),
                                     QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                             .toStdString() + "/Quorvane/Vantrel/"};
    const std::string address = HTMLLinkAddress(link.Target, URLAppendix, URLAppendixForURLPart, folders);
    if (!address.empty() && OpenAddress) OpenAddress(address);
    return;
  }
}

void THTMLPanel::mouseMoveEvent(QMouseEvent* AEvent) {
  QWidget::mouseMoveEvent(AEvent);
  int px = AEvent->position().toPoint().x();
  const int py = AEvent->position().toPoint().y();
  if (layoutDirection() == Qt::RightToLeft) px = width() - 1 - px;
  std::string hint;
  // There is no break, so where hints overlap the later one wins, while a click takes the first
  // link. Off the hints the empty text clears the tool tip.
  for (const auto& h : Result_.Hints)
    if (h.Contains(px, py)) hint = h.Target;
  setToolTip(QString::fromStdString(hint));
  const bool onLink = std::any_of(Result_.Links.begin(), Result_.Links.end(),
                                  [&](const auto& l) { return l.Contains(px, py); });
  if (onLink) {
    setCursor(Qt::PointingHandCursor);
  } else if (cursor().shape() != Qt::ArrowCursor) {
    unsetCursor();
  }
}
