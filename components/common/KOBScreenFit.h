// KOBScreenFit: keeping a window built in code, and the free text it shows
// (messages, paths), on its screen. The free area is the available geometry
// of the screen a window shows on (panels and docks left out) less the room
// of a window frame, so that a window whose client rectangle lies inside it
// has its frame, title bar and close box on the screen too. Long text wraps:
// a word-wrapped label breaks only between words, so a run that is wider
// than the label on its own (a path, a long name) gets a break opportunity,
// U+200B ZERO WIDTH SPACE, after each of its characters, for display only;
// text that is still taller than the screen scrolls.
//
// Geometry is in device-independent pixels. The helpers keep no widget; the
// text view is owned by its parent through Qt's parent chain. Interface
// thread only.
#pragma once

#include <QMargins>
#include <QRect>
#include <QScrollArea>
#include <QString>

class QFontMetrics;
class QLabel;
class QWidget;

// The zero-width space put into over-long runs.
inline constexpr char16_t kDisplayBreak = 0x200B;

// The frame's room where the window system does not tell it (no window
// shown yet, or a platform without frames): borders and a title bar.
inline constexpr QMargins kDefaultFrameRoom{8, 32, 8, 8};

// The frame room of windows on AReference's desktop: AReference's own
// window frame where it has one, else kDefaultFrameRoom.
QMargins WindowFrameRoom(const QWidget* AReference);

// The area a window's client rectangle may take: the available geometry of
// AReference's screen (the primary screen for null) less WindowFrameRoom.
QRect FreeScreenArea(const QWidget* AReference);

// The top-left corner of a client rectangle of ASize near ADesired (its
// top-left corner) that lies inside AFree as far as its size allows (a
// rectangle larger than AFree keeps its top-left corner in it).
QPoint PositionInside(const QPoint& ADesired, const QSize& ASize, const QRect& AFree);

// AText for a word-wrapped label AWidth wide: every run between two break
// opportunities that is wider than AWidth gets kDisplayBreak after each of
// its characters (grapheme clusters, so a character with its marks stays
// whole). Texts that fit come back unchanged; removing every kDisplayBreak
// that was not in AText gives AText back.
QString WithBreaksInLongRuns(const QString& AText, const QFontMetrics& AMetrics, int AWidth);

// A message's text in a dialog built in code: a word-wrapped plain-text
// label (object name "text") in a frameless scroll area that shows the text
// whole up to a height and scrolls it vertically beyond. Its text is the
// label's, with break opportunities added where Fit needs them.
class TMessageTextView : public QScrollArea {
 public:
  explicit TMessageTextView(const QString& AText, QWidget* AParent);
  QLabel* Label() const { return Label_; }
  const QString& Text() const { return Text_; }
  // Lays the text out AWidth wide and gives the view that width and the
  // text's height, at most AMaxHeight; a text taller than that scrolls, its
  // scroll bar within AWidth.
  void Fit(int AWidth, int AMaxHeight);

 private:
  QString Text_;
  QLabel* Label_ = nullptr;
};
