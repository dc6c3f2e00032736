/*
 * Hooks the key, mouse, wheel and context-menu events of a plain-text edit and tells the owner
 * about them through optional callbacks. Caret and scroll position are checked only on a key
 * release or mouse press, so other changes are reported at the next such event. Copying has a
 * single gate, AllowCopy, which runs before the base class gets to act. An unset callback switches
 * off its report, or for copying, the question.
 */
#include "components/controls/AdvancedMemo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTextBlock>
#include <QWheelEvent>
#include <cmath>

TAdvancedMemo::TAdvancedMemo(QWidget* AParent) : QPlainTextEdit(AParent) {}

void TAdvancedMemo::CaretLinePos(int32_t& ALine, int32_t& APos) const {
  // The memo holds LF only; a CR LF read into it is one break, as the count
  // of the larger of CR and LF would give.
  const QString before = toPlainText().left(textCursor().position());
  // toPlainText gives paragraph breaks as LF; the separator is counted as well, so a break in
  // either form adds one line.
  const int lf = int(before.count(u'\n')) + int(before.count(QChar::ParagraphSeparator));
  const int cr = int(before.count(u'\r'));
  ALine = std::max(lf, cr);
  int start = before.size();
  while (start > 0 && before[start - 1] != u'\n' && before[start - 1] != u'\r' &&
         before[start - 1] != QChar::ParagraphSeparator)
    --start;
  // The cursor position counts UTF-16 units, so the tail is converted to count code points: after
  // a line break, an emoji and "x" take three units but give position 2.
  APos = int32_t(before.mid(start).toUcs4().size());
}

int32_t TAdvancedMemo::FirstVisibleLine() const { return firstVisibleBlock().blockNumber(); }

void TAdvancedMemo::ReportCaret() {
  if (!OnCaretChange) return;
  int32_t line = 0, pos = 0;
  CaretLinePos(line, pos);
  OnCaretChange(this, line, pos);
}

void TAdvancedMemo::CheckFirstVisibleLine() {
  if (!OnFirstVisibleLineChange) return;
  const int32_t line = FirstVisibleLine();
  if (line == LastFirstVisibleLine_) return;
  LastFirstVisibleLine_ = line;
  OnFirstVisibleLineChange(this, line);
}

bool TAdvancedMemo::AllowCopy() {
  if (!OnCopyToClipboard) return true;
  bool canCopy = true;
  std::string text;
  OnCopyToClipboard(this, text, canCopy);
  if (!canCopy) return false;
  if (!text.empty()) QApplication::clipboard()->setText(QString::fromStdString(text));
  return true;
}

void TAdvancedMemo::keyPressEvent(QKeyEvent* AEvent) {
  // A refused cut also leaves the selection in the text, because the base class does not see the
  // key.
  if ((AEvent->matches(QKeySequence::Copy) || AEvent->matches(QKeySequence::Cut)) && !AllowCopy()) {
    AEvent->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(AEvent);
}

void TAdvancedMemo::keyReleaseEvent(QKeyEvent* AEvent) {
  ReportCaret();
  if (DoFirstVisibleLineChangeNotificationOnKeyUp) CheckFirstVisibleLine();
  QPlainTextEdit::keyReleaseEvent(AEvent);
}

void TAdvancedMemo::mousePressEvent(QMouseEvent* AEvent) {
  if (DoFirstVisibleLineChangeNotificationOnMouseDown) CheckFirstVisibleLine();
  // Reported before the click moves the caret.
  ReportCaret();
  QPlainTextEdit::mousePressEvent(AEvent);
}

void TAdvancedMemo::wheelEvent(QWheelEvent* AEvent) {
  if (!AllowFontSizeChangeWithMouseWheel || !(AEvent->modifiers() & Qt::ControlModifier)) {
    QPlainTextEdit::wheelEvent(AEvent);
    return;
  }
  QFont f = font();
  int size = f.pointSize();
  // A font sized in pixels has no point size (-1), so it is converted first: 16 pixels at 96 dpi
  // are 12 points.
  if (size <= 0) size = int(std::lround(f.pixelSize() * 72.0 / std::max(1, logicalDpiY())));
  size += AEvent->angleDelta().y() < 1 ? -1 : 1;
  // At one point, a step down gives 0 and is dropped without OnZoom; the event is still accepted,
  // so the text does not scroll instead.
  if (size > 0) {
    f.setPointSize(size);
    setFont(f);
    if (OnZoom) OnZoom(this, size);
  }
  AEvent->accept();
}

void TAdvancedMemo::contextMenuEvent(QContextMenuEvent* AEvent) {
  std::unique_ptr<QMenu> menu(createStandardContextMenu(AEvent->pos()));
  // The menu's Copy and Cut ask the owner first, as the keys do.
  for (QAction* action : menu->actions()) {
    const bool copy = action->shortcut() == QKeySequence(QKeySequence::Copy);
    const bool cut = action->shortcut() == QKeySequence(QKeySequence::Cut);
    if (!copy && !cut) continue;
    // Drops every receiver of the signal; otherwise the standard handler would run beside the
    // lambda and copy without asking.
    disconnect(action, &QAction::triggered, nullptr, nullptr);
    connect(action, &QAction::triggered, this, [this, cut] {
      if (!AllowCopy()) return;
      if (cut)
        this->cut();
      else
        this->copy();
    });
  }
  menu->exec(AEvent->globalPos());
}
