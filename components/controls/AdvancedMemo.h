// TAdvancedMemo: a plain-text memo that reports its caret line and column and
// its first visible line, lets its owner replace or forbid what is copied or
// cut, and zooms its font with Ctrl and the mouse wheel.
//
// Lines and positions count from 0; a CR LF pair is one line break; the
// position counts code points. The first visible line is the first visible
// block's number. Copy and Cut (the key sequences and the context-menu
// actions) pass through OnCopyToClipboard before the memo copies. Owned by its
// Qt parent; interface thread only.
#pragma once

#include <QPlainTextEdit>
#include <cstdint>
#include <functional>
#include <string>

class TAdvancedMemo : public QPlainTextEdit {
 public:
  explicit TAdvancedMemo(QWidget* AParent = nullptr);

  std::function<void(TAdvancedMemo*, int32_t ALine, int32_t APos)> OnCaretChange;
  std::function<void(TAdvancedMemo*, int32_t AFirstVisibleLine)> OnFirstVisibleLineChange;
  // ACanCopy false drops the copy or cut; a non-empty AClipboardText is put on
  // the clipboard before the memo copies the selection.
  std::function<void(TAdvancedMemo*, std::string& AClipboardText, bool& ACanCopy)> OnCopyToClipboard;
  std::function<void(TAdvancedMemo*, int32_t ANewFontSize)> OnZoom;
  bool DoFirstVisibleLineChangeNotificationOnMouseDown = true;
  bool DoFirstVisibleLineChangeNotificationOnKeyUp = true;
  bool AllowFontSizeChangeWithMouseWheel = true;

  // The caret's line and position as OnCaretChange reports them.
  void CaretLinePos(int32_t& ALine, int32_t& APos) const;
  int32_t FirstVisibleLine() const;

 protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  void keyReleaseEvent(QKeyEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;

 private:
  void ReportCaret();
  void CheckFirstVisibleLine();
  // False when the owner forbids the copy.
  bool AllowCopy();
  int32_t LastFirstVisibleLine_ = -1;
};
