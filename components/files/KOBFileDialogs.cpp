#include "components/files/KOBFileDialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>

#include "components/files/KOBSysIcons.h"

namespace {

// LEFT-TO-RIGHT ISOLATE. The filter's text is parsed as "label (patterns)"
// at its end, so the mark goes before the bracket and its closing mark is
// left to the end of the line.
constexpr char16_t kLeftToRightIsolate = u'\u2066';

QString IsolatedPattern(const QString& AFilter) {
  const qsizetype open = AFilter.lastIndexOf(u'(');
  if (open < 0 || !AFilter.endsWith(u')') || AFilter.contains(QChar(kLeftToRightIsolate))) return AFilter;
  return AFilter.left(open) + QChar(kLeftToRightIsolate) + AFilter.mid(open);
}

}  // namespace

void PrepareFileDialog(QFileDialog& ADialog) {
  ADialog.setOption(QFileDialog::DontUseNativeDialog);
  ADialog.setIconProvider(&TShellIconProvider::Shared());
  if (!ADialog.isRightToLeft()) return;
  for (const char* name : {"lookInCombo", "fileNameEdit"})
    if (auto* w = ADialog.findChild<QWidget*>(name)) w->setLayoutDirection(Qt::LeftToRight);
  QStringList filters = ADialog.nameFilters();
  for (QString& f : filters) f = IsolatedPattern(f);
  ADialog.setNameFilters(filters);
}

int SelectedNameFilterIndex(const QFileDialog& ADialog) {
  return static_cast<int>(ADialog.nameFilters().indexOf(ADialog.selectedNameFilter()));
}
