/*
 * Lets the user choose which columns are shown and in what order. SetColumns turns a layout into
 * Rows, RefreshRows copies them into the window's list, and from then on the user's checks and
 * drags live only in that list, where GetColumns reads them back. The texts and the direction have
 * to be set before the first Execute, which builds the window and keeps it for later runs. The
 * served list is only read here; applying the result is left to the caller.
 */
#include "filelist/KOBFileListViewColumnsDialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/lists/VirtualListView.h"

namespace {

// Qt takes a single "&" in a button's text as the mark of a shortcut key. Doubled, it shows as
// itself: "A & B" becomes "A && B" and reads "A & B" on the button.
QString ButtonCaption(const std::string& AText) { return QString::fromStdString(ReplaceAll(AText, "&", "&&")); }

}  // namespace

TFileListViewColumnsDialog::TFileListViewColumnsDialog(TFileListModel* AFileList, QWidget* AParent)
    : FileList_(AFileList), Parent_(AParent) {}

// If the owner window was destroyed first, it took the dialog with it and the QPointer is null, so
// the delete does nothing. The list and the buttons are children of the window and go with it.
TFileListViewColumnsDialog::~TFileListViewColumnsDialog() { delete Window_.data(); }

// Returns the new row's position in Rows. An open window's list doesn't change until RefreshRows
// runs.
int32_t TFileListViewColumnsDialog::AddColInfo(int32_t AIndex, int32_t AColumnType, const std::string& ACaption,
                                               const std::string& ACategory, bool AVisible) {
  Rows.push_back({AIndex, AColumnType, ACaption, ACategory, AVisible});
  return static_cast<int32_t>(Rows.size()) - 1;
}

void TFileListViewColumnsDialog::SetColumns(const TFileListViewColumnVisInfoArray& ALayout) {
  Rows.clear();
  const TFileListViewColumnInfos& infos = FileList_->ColumnInfos();
  for (const TFileListViewColumnVisInfoRec& entry : ALayout) {
    // A layout entry that names no existing column is dropped: with 5 columns, index 4 is kept and
    // index 5 skipped.
    if (entry.Index < 0 || entry.Index >= static_cast<int32_t>(infos.size())) continue;
    const TFileListViewColumnInfo& info = infos[entry.Index];
    AddColInfo(entry.Index, info.ColumnType, info.Caption, FileList_->GetColumnCategoryText(info.ColumnType),
               entry.Visible);
  }
  RefreshRows();
}

// Discards the checks and the order in the list and fills it from Rows again. Before the window
// exists there is nothing to fill; Build calls this once the list is there.
void TFileListViewColumnsDialog::RefreshRows() {
  if (List_ == nullptr) return;
  TVirtualListModel* m = List_->Model();
  m->BeginUpdate();
  m->Clear();
  // The column's index travels as the item's ID, which is how GetColumns still knows the column
  // after rows were dragged.
  for (const TFileListViewColumnsDialogColInfoRec& row : Rows)
    m->AddStringItem(row.Visible, row.Index, row.Caption, row.Category);
  m->EndUpdate();
}

// Once the list exists, Rows is out of date after any check or drag, so the list is read. With
// columns 0, 1, 2 all checked, dragging 2 to the top and unchecking 0 gives 2 shown, 0 hidden, 1
// shown.
TFileListViewColumnVisInfoArray TFileListViewColumnsDialog::GetColumns() const {
  TFileListViewColumnVisInfoArray layout;
  if (List_ == nullptr) {
    for (const TFileListViewColumnsDialogColInfoRec& row : Rows) layout.push_back({row.Index, row.Visible});
    return layout;
  }
  const TVirtualListModel* m = List_->Model();
  for (int32_t i = 0; i < m->GetItemCount(); ++i) layout.push_back({m->Item(i).ID, m->Item(i).Checked});
  return layout;
}

void TFileListViewColumnsDialog::ResetClick() { SetColumns(FileList_->GetDefaultColumnLayout()); }

void TFileListViewColumnsDialog::Build() {
  QWidget* owner = Parent_ != nullptr ? Parent_->window() : nullptr;
  auto* window = new QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                        Qt::WindowCloseButtonHint);
  Window_ = window;
  // Window modality blocks only the owner's windows, so without an owner the whole application is
  // blocked instead.
  window->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  window->setWindowTitle(QString::fromStdString(StrColumns));
  window->setLayoutDirection(RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  const double scale = window->logicalDpiX() / 96.0;
  // Scales sizes meant for 96 dpi and rounds to the nearest pixel: at 120 dpi the factor is 1.25,
  // and 350 becomes 437.5, then 438.
  auto px = [scale](int A) { return static_cast<int>(A * scale + 0.5); };
  window->setMinimumSize(px(350), px(350));
  window->resize(px(430), px(480));

  auto* main = new QVBoxLayout(window);
  main->setContentsMargins(px(10), px(10), px(10), 0);
  main->setSpacing(0);
  List_ = new TVirtualListView(window);
  List_->setObjectName("columns");
  List_->SetCheckboxes(true);
  List_->SetCheckboxViaRow(false);
  // Every offered column stays a row: only its check mark and place change.
  List_->SetAllowDelKey(false);
  List_->Model()->AddColumn(vlvColCustomStr, 0, StrColumn, px(190), 0);
  List_->Model()->AddColumn(vlvColCustomStr, 1, StrCategory, px(190), 1);
  main->addWidget(List_, 1);
  RefreshRows();

  // OK and Cancel at the start edge, Reset at the end edge; a right-to-left
  // layout mirrors the row.
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(0, px(10), 0, px(10));
  Cancel_ = new QPushButton(ButtonCaption(StrCancel), window);
  Cancel_->setObjectName("cancel");
  Ok_ = new QPushButton(ButtonCaption(StrOk), window);
  Ok_->setObjectName("ok");
  Ok_->setDefault(true);
  Reset_ = new QPushButton(ButtonCaption(StrReset), window);
  Reset_->setObjectName("reset");
  Reset_->setToolTip(QString::fromStdString(StrResetToDefault));
  for (QPushButton* b : {Cancel_, Ok_, Reset_}) b->setMinimumWidth(px(75));
  buttons->addWidget(Cancel_);
  buttons->addSpacing(px(6));
  buttons->addWidget(Ok_);
  buttons->addStretch(1);
  buttons->addWidget(Reset_);
  main->addLayout(buttons);
  QObject::connect(Cancel_, &QPushButton::clicked, window, &QDialog::reject);
  QObject::connect(Ok_, &QPushButton::clicked, window, &QDialog::accept);
  // The window is the connection's context, so the connection ends with it and the captured
  // pointer isn't used afterwards. Reset leaves the dialog open, and its rows still need OK.
  QObject::connect(Reset_, &QPushButton::clicked, window, [this] { ResetClick(); });
}

// A later run shows the same window with its rows as they were left, even after Cancel, unless
// SetColumns is called first.
int32_t TFileListViewColumnsDialog::Execute() {
  if (Window_ == nullptr) Build();
  Ok_->setFocus();
  return Window_->exec() == QDialog::Accepted ? 1 : 2;
}
