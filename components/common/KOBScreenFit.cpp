#include "components/common/KOBScreenFit.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// A run's spaces at its end hang past the line's end: they never make it
// too wide.
qsizetype VisibleLength(const QString& AText, qsizetype AStart, qsizetype AEnd) {
  while (AEnd > AStart && AText.at(AEnd - 1).isSpace()) --AEnd;
  return AEnd - AStart;
}

// Appends ARun with a break opportunity after each of its characters but
// the last.
void AppendBreakable(QString& AResult, const QString& ARun) {
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, ARun);
  qsizetype from = 0;
  for (qsizetype to = characters.toNextBoundary(); to > from; to = characters.toNextBoundary()) {
    AResult += QStringView(ARun).mid(from, to - from);
    if (to < ARun.size()) AResult += QChar(kDisplayBreak);
    from = to;
  }
}

}  // namespace

QMargins WindowFrameRoom(const QWidget* AReference) {
  const QWidget* window = AReference ? AReference->window() : nullptr;
  if (window && window->isVisible() && window->windowHandle()) {
    const QMargins frame = window->windowHandle()->frameMargins();
    if (!frame.isNull()) return frame;
  }
  return kDefaultFrameRoom;
}

QRect FreeScreenArea(const QWidget* AReference) {
  const QScreen* screen = AReference ? AReference->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  return screen->availableGeometry().marginsRemoved(WindowFrameRoom(AReference));
}

QPoint PositionInside(const QPoint& ADesired, const QSize& ASize, const QRect& AFree) {
  // The far edge first, so that the near edge wins for a rectangle larger
  // than the area: its title bar stays reachable.
  const int x = std::max(AFree.left(), std::min(ADesired.x(), AFree.right() + 1 - ASize.width()));
  const int y = std::max(AFree.top(), std::min(ADesired.y(), AFree.bottom() + 1 - ASize.height()));
  return {x, y};
}

QString WithBreaksInLongRuns(const QString& AText, const QFontMetrics& AMetrics, int AWidth) {
  if (AMetrics.horizontalAdvance(AText) <= AWidth) return AText;
  QString result;
  result.reserve(AText.size());
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, AText);
  qsizetype start = 0;
  while (start < AText.size()) {
    breaks.setPosition(start);
    qsizetype end = breaks.toNextBoundary();
    if (end <= start) end = AText.size();
    const qsizetype visible = VisibleLength(AText, start, end);
    const QString run = AText.mid(start, visible);
    if (AMetrics.horizontalAdvance(run) > AWidth) AppendBreakable(result, run);
    else result += run;
    result += QStringView(AText).mid(start + visible, end - start - visible);
    start = end;
  }
  return result;
}

TMessageTextView::TMessageTextView(const QString& AText, QWidget* AParent) : QScrollArea(AParent), Text_(AText) {
  setObjectName("textView");
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::NoFocus);
  Label_ = new QLabel(AText);
  Label_->setObjectName("text");
  Label_->setWordWrap(true);
  Label_->setTextFormat(Qt::PlainText);
  Label_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  setWidget(Label_);
}

void TMessageTextView::Fit(int AWidth, int AMaxHeight) {
  const QFontMetrics metrics(Label_->font());
  Label_->setContentsMargins(0, 0, 0, 0);
  Label_->setText(WithBreaksInLongRuns(Text_, metrics, AWidth));
  int height = Label_->heightForWidth(AWidth);
  const bool scrolls = height > AMaxHeight;
  if (scrolls) {
    // The text keeps a gap to the scroll bar, which stands at its end.
    const int gap = metrics.averageCharWidth();
    if (isRightToLeft()) Label_->setContentsMargins(gap, 0, 0, 0);
    else Label_->setContentsMargins(0, 0, gap, 0);
    const int inner = AWidth - verticalScrollBar()->sizeHint().width() - gap;
    Label_->setText(WithBreaksInLongRuns(Text_, metrics, inner));
    height = std::max(AMaxHeight, metrics.height());
  }
  setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // A text that scrolls takes the keyboard for its arrow keys and pages.
  setFocusPolicy(scrolls ? Qt::StrongFocus : Qt::NoFocus);
  setFixedSize(AWidth, height);
}
