#include "components/common/KOBControlHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStylePainter>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <string>

#include "components/fonts/KOBFontFuncs.h"

namespace {

constexpr const char* kWheelOnlyWithFocus = "vrn_wheelonlywithfocus";

// One filter on the application for the wheel rule of TakeWheelOnlyWithFocus:
// it sees each wheel event at its first receiver (the widget under the
// pointer; the only delivery Qt marks spontaneous), so it knows where a
// gesture began, and again at each parent Qt offers it to.
class TWheelRule : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() != QEvent::Wheel) return false;
    auto* control = qobject_cast<QWidget*>(AWatched);
    if (!control) return false;
    auto* wheel = static_cast<QWheelEvent*>(AEvent);
    if (wheel->spontaneous()) NoteStep(control, *wheel);
    if (!control->property(kWheelOnlyWithFocus).toBool() || Takes(control, *wheel)) return false;
    // Filtered but not accepted: QApplication offers it to the parents.
    wheel->ignore();
    return true;
  }

 private:
  void NoteStep(QWidget* AReceiver, const QWheelEvent& AWheel) {
    const QPoint at = AWheel.globalPosition().toPoint();
    const bool goesOn = Origin_ && Clock_.isValid() && !Clock_.hasExpired(kWheelGesturePauseMs) &&
                        (at - LastAt_).manhattanLength() <= kWheelGestureSlop && AWheel.phase() != Qt::ScrollBegin;
    if (!goesOn) Origin_ = AReceiver;
    LastAt_ = at;
    Clock_.start();
  }
  bool Takes(const QWidget* AControl, const QWheelEvent& AWheel) const {
    const QWidget* focus = QApplication::focusWidget();
    const auto inside = [AControl](const QWidget* AWidget) {
      return AWidget && (AWidget == AControl || AControl->isAncestorOf(AWidget));
    };
    return inside(focus) && inside(Origin_.data()) &&
           AControl->rect().contains(AControl->mapFromGlobal(AWheel.globalPosition().toPoint()));
  }
  QPointer<QWidget> Origin_;  // where the current gesture began
  QPoint LastAt_;
  QElapsedTimer Clock_;  // since its last step
};

// Accepts the shortcut check of Escape for an open popup or an item view's
// editor: the key then goes to them instead of to a shortcut.
class TEscapeForPopups : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(AEvent);
    if (!key->matches(QKeySequence::Cancel)) return false;
    if (!QApplication::activePopupWidget() && !IsInPlaceEditor(QApplication::focusWidget())) return false;
    key->accept();
    return true;
  }

 private:
  static bool IsInPlaceEditor(const QWidget* AWidget) {
    if (!AWidget) return false;
    for (const QWidget* w = AWidget->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
      if (const auto* view = qobject_cast<const QAbstractItemView*>(w)) return view->viewport()->isAncestorOf(AWidget);
    return false;
  }
};

// The application's one instance of filter T, made on first use.
template <typename T>
void InstallOnce() {
  static QPointer<T> installed;
  if (installed || !qApp) return;
  installed = new T(qApp);
  qApp->installEventFilter(installed);
}

namespace controlhelpers {

// Sums wrap as the design's 32-bit integers do, without undefined behaviour.
int32_t Wrap32(int64_t AValue) { return static_cast<int32_t>(static_cast<uint32_t>(AValue)); }

// A button's text as shown: '&' marks a mnemonic, "&&" is a literal '&'.
QString WithoutMnemonics(const QString& AText) {
  QString shown;
  shown.reserve(AText.size());
  for (qsizetype i = 0; i < AText.size(); ++i) {
    if (AText[i] == u'&' && i + 1 < AText.size()) ++i;
    shown += AText[i];
  }
  return shown;
}

// The control's caption: the text it shows.
QString CaptionOf(const QWidget* AControl) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(AControl))
    return WithoutMnemonics(button->text());
  if (const auto* label = qobject_cast<const QLabel*>(AControl)) return label->text();
  if (const auto* edit = qobject_cast<const QLineEdit*>(AControl)) return edit->text();
  if (const auto* group = qobject_cast<const QGroupBox*>(AControl))
    return WithoutMnemonics(group->title());
  return {};
}

int32_t Height(QWidget* AControl) {
  EnsureControlSize(AControl);
  return AControl->height();
}

}  // namespace controlhelpers
}  // namespace

void EnsureControlSize(QWidget* AControl) {
  if (!AControl || AControl->testAttribute(Qt::WA_Resized)) return;
  const QSize hint = AControl->sizeHint();
  if (hint.isValid()) AControl->resize(hint);
}

int32_t FitControlWidthToCaption(QWidget* AControl, const QFontMetrics& ACanvas, int32_t AMinWidth,
                                 int32_t APadding) {
  if (!AControl) return AMinWidth;
  EnsureControlSize(AControl);
  const int64_t textWidth = ACanvas.horizontalAdvance(controlhelpers::CaptionOf(AControl));
  if (qobject_cast<QPushButton*>(AControl)) {
    int32_t width = controlhelpers::Wrap32(textWidth + 2 * int64_t{APadding});
    if (width <= AMinWidth) width = AMinWidth;
    AControl->resize(width, AControl->height());
    return width;
  }
  if (qobject_cast<QCheckBox*>(AControl)) {
    const int32_t width = controlhelpers::Wrap32(textWidth + 25);
    return width > AMinWidth ? width : AMinWidth;
  }
  int32_t width = controlhelpers::Wrap32(textWidth + 2 * int64_t{APadding});
  if (width <= AMinWidth) width = AMinWidth;
  AControl->resize(width, AControl->height());
  return AControl->width();
}

int32_t GetMaxControlHeight(QWidget* AControl1, QWidget* AControl2, QWidget* AControl3,
                            QWidget* AControl4, QWidget* AControl5) {
  return GetMaxHeight({AControl1, AControl2, AControl3, AControl4, AControl5});
}

int32_t GetMaxHeight(const TControlArray& AControls) {
  int32_t result = 0;
  for (QWidget* control : AControls)
    if (control) result = std::max(result, controlhelpers::Height(control));
  return result;
}

int32_t GetMinTop(const TControlArray& AControls) {
  int32_t result = INT32_MAX;
  for (QWidget* control : AControls)
    if (control) result = std::min(result, control->y());
  return result;
}

void CenterControlsVertically(TControlArray& AControls) {
  // Band measured once, before anything moves.
  const int64_t top = GetMinTop(AControls);
  const int64_t bandHeight = GetMaxHeight(AControls);
  for (QWidget* control : AControls)
    if (control)
      control->move(control->x(),
                    controlhelpers::Wrap32(top + (bandHeight - control->height()) / 2));
}

void SetMonospaceFont(QWidget* AReference, QWidget* AControl1, QWidget* AControl2,
                      QWidget* AControl3, QWidget* AControl4, QWidget* AControl5) {
  if (!AReference) return;
  // No font name equals a lone NUL: it marks "none installed".
  const std::string none(1, '\0');
  std::string name;
  GetMonospaceFontName(none, name);
  if (name == none) return;
  const int size = GetFontSizeForTextHeight(name, QFontMetrics(AReference->font()).height());
  for (QWidget* control : {AControl1, AControl2, AControl3, AControl4, AControl5}) {
    if (!control) continue;
    QFont font = control->font();
    font.setFamily(QString::fromStdString(name));
    font.setPointSize(size);
    control->setFont(font);
  }
}

void SetCheckedWithoutEvents(QWidget* AControl, bool AChecked) {
  auto* button = qobject_cast<QAbstractButton*>(AControl);
  if (!button || !(qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))) return;
  const QSignalBlocker blocker(button);
  button->setChecked(AChecked);
}

void TakeWheelOnlyWithFocus(QWidget* AControl) {
  if (!AControl) return;
  if (AControl->focusPolicy() == Qt::WheelFocus) AControl->setFocusPolicy(Qt::StrongFocus);
  AControl->setProperty(kWheelOnlyWithFocus, true);
  InstallOnce<TWheelRule>();
}

void LetPopupsTakeEscape() { InstallOnce<TEscapeForPopups>(); }

void PaintComboElided(QComboBox& ACombo, QStyleOptionComboBox& AOption) {
  QStylePainter painter(&ACombo);
  painter.drawComplexControl(QStyle::CC_ComboBox, AOption);
  const QRect field =
      ACombo.style()->subControlRect(QStyle::CC_ComboBox, &AOption, QStyle::SC_ComboBoxEditField, &ACombo);
  const QString elided = ACombo.fontMetrics().elidedText(AOption.currentText, Qt::ElideRight, field.width());
  // A left-to-right name keeps its ellipsis at its right end, also where
  // the window runs right to left.
  const bool ltr = !AOption.currentText.isRightToLeft();
  AOption.currentText = ltr && elided != AOption.currentText ? QChar(0x202A) + elided + QChar(0x202C) : elided;
  painter.drawControl(QStyle::CE_ComboBoxLabel, AOption);
}
