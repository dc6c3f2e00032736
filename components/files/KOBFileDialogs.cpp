#include "components/files/KOBFileDialogs.h"

#include <QAbstractItemView>
#include <QChildEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

#include "components/common/SprConstsQt.h"
#include "components/files/KOBSysIcons.h"

namespace {

// LEFT-TO-RIGHT ISOLATE and POP DIRECTIONAL ISOLATE. A filter's text is
// parsed as "label (patterns)" up to its end, so there the isolate starts
// before the bracket and the end of the text closes it.
constexpr char16_t kLeftToRightIsolate = u'\u2066';
constexpr char16_t kPopDirectionalIsolate = u'\u2069';

QString PatternLeftToRight(const QString& AFilter) {
  const qsizetype open = AFilter.lastIndexOf(u'(');
  if (open < 0 || !AFilter.endsWith(u')') || AFilter.contains(QChar(kLeftToRightIsolate))) return AFilter;
  return AFilter.left(open) + QChar(kLeftToRightIsolate) + AFilter.mid(open);
}

// The dialog makes its own question (replace an existing file?) only when
// it is accepted, long after it was prepared: its buttons are shown as
// text too, as they are polished for showing.
class TQuestionButtonsAsText : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::ChildPolished)
      if (auto* box = qobject_cast<QMessageBox*>(static_cast<QChildEvent*>(AEvent)->child()))
        ShowDialogButtonsAsTextRightToLeft(*box);
    return QObject::eventFilter(AWatched, AEvent);
  }
};

}  // namespace

void TOwnDirectionTextDelegate::initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const {
  QStyledItemDelegate::initStyleOption(AOption, AIndex);
  if (!AOption->text.isEmpty() && !AOption->text.isRightToLeft())
    AOption->text = QChar(kLeftToRightIsolate) + AOption->text + QChar(kPopDirectionalIsolate);
}

void PrepareFileDialog(QFileDialog& ADialog) {
  ADialog.setOption(QFileDialog::DontUseNativeDialog);
  // The paths chosen come back as typed or picked, links in them kept: the
  // program's own reads and writes then meet each link under the link rule.
  ADialog.setOption(QFileDialog::DontResolveSymlinks);
  ADialog.setIconProvider(&TShellIconProvider::Shared());
  if (!ADialog.isRightToLeft()) return;
  ShowDialogButtonsAsTextRightToLeft(ADialog);
  ADialog.installEventFilter(new TQuestionButtonsAsText(&ADialog));
  if (auto* lookIn = ADialog.findChild<QComboBox*>("lookInCombo")) {
    lookIn->setLayoutDirection(Qt::LeftToRight);
    PaintComboLeftToRight(lookIn);
  }
  for (const char* name : {"listView", "treeView"})
    if (auto* view = ADialog.findChild<QAbstractItemView*>(name))
      view->setItemDelegate(new TOwnDirectionTextDelegate(view));
  QStringList filters = ADialog.nameFilters();
  for (QString& f : filters) f = PatternLeftToRight(f);
  ADialog.setNameFilters(filters);
}

int SelectedNameFilterIndex(const QFileDialog& ADialog) {
  return static_cast<int>(ADialog.nameFilters().indexOf(ADialog.selectedNameFilter()));
}

void TSaveFileDialog::accept() {
  const QString suffix = defaultSuffix();
  auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  // The file the dialog would take: an entry selected in its list (the one
  // of the typed name, as it selects it), else the typed name, with Qt's
  // rule for the suffix applied.
  const QStringList chosen = selectedFiles();
  if (acceptMode() == AcceptSave && !suffix.isEmpty() && edit != nullptr && chosen.size() == 1) {
    const QString& path = chosen.front();
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    // Only a leading dot: Qt took the rest for an extension.
    if (name.size() > 1 && name.startsWith(u'.') && name.indexOf(u'.', 1) < 0 && !QFileInfo(path).isDir()) {
      for (const char* view : {"listView", "treeView"})
        if (auto* list = findChild<QAbstractItemView*>(view)) list->clearSelection();
      edit->setText(path + u'.' + suffix);
    }
  }
  QFileDialog::accept();
}
