#include "filelist/FileListView.h"

#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

#include <exception>
#include <set>

#include "components/files/KOBFileExtensions.h"
#include "components/files/KOBFilePropsFuncs.h"
#include "components/files/KOBFileTypeFuncs.h"
#include "components/lists/VirtualListView.h"

namespace {

std::string EncodePath(const QString& APath) { return QFile::encodeName(APath).toStdString(); }

bool IsFolder(const std::string& APath) {
  struct stat st;
  return ::stat(APath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsNonFolder(const std::string& APath) {
  struct stat st;
  return ::stat(APath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Runs AAction, keeping any exception inside the Qt slot that called it.
template <typename TAction>
void Guarded(TAction AAction) {
  try {
    AAction();
  } catch (const std::exception&) {
    // A failing command leaves the list as it was.
  }
}

}  // namespace

TFileListView::TFileListView(QWidget* AParent) : QTableView(AParent), Model_(new TFileListModel(this)) {
  Model_->ProgressOwner = this;
  Model_->OnColumnsRebuilt = [this](bool AWidths) { ApplyColumns(AWidths); };
  Model_->ViewColumnWidths = [this]() {
    std::vector<int32_t> widths;
    for (int c = 0; c < horizontalHeader()->count(); ++c) widths.push_back(UnscaledWidth(columnWidth(c)));
    return widths;
  };
  OpenPath = [](const std::string& APath) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(APath))));
  };
  setModel(Model_);
  setSelectionBehavior(SelectRows);
  setSelectionMode(ExtendedSelection);
  setShowGrid(false);
  setWordWrap(false);
  setAlternatingRowColors(false);
  setAcceptDrops(true);
  setDragDropMode(DropOnly);
  setEditTriggers(NoEditTriggers);
  setTextElideMode(Qt::ElideRight);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setIconSize(QSize(16, 16));
  ApplyColumns(true);
}

TFileListView::~TFileListView() {
  Model_->OnColumnsRebuilt = nullptr;
  Model_->ViewColumnWidths = nullptr;
}

int TFileListView::ScaledWidth(int32_t AWidth) const { return static_cast<int>(AWidth * logicalDpiX() / 96.0 + 0.5); }

int32_t TFileListView::UnscaledWidth(int AWidth) const {
  return static_cast<int32_t>(AWidth * 96.0 / logicalDpiX() + 0.5);
}

void TFileListView::ApplyColumns(bool AWidths) {
  if (!AWidths) return;
  // Auto-size shares the width in the model's 96-DPI pixels.
  const std::vector<int32_t> widths = Model_->ColumnPixelWidths();
  for (size_t c = 0; c < widths.size() && static_cast<int>(c) < horizontalHeader()->count(); ++c)
    setColumnWidth(static_cast<int>(c), ScaledWidth(widths[c]));
}

void TFileListView::resizeEvent(QResizeEvent* AEvent) {
  QTableView::resizeEvent(AEvent);
  Model_->SetListWidth(UnscaledWidth(viewport()->width()));
}

void TFileListView::changeEvent(QEvent* AEvent) {
  QTableView::changeEvent(AEvent);
  if (AEvent->type() == QEvent::LayoutDirectionChange) {
    Model_->IsolateLeftToRightTexts = layoutDirection() == Qt::RightToLeft;
    viewport()->update();
  }
}

std::vector<bool> TFileListView::SelectedRows() const {
  std::vector<bool> rows(Model_->GetFileCount(), false);
  if (selectionModel() == nullptr) return rows;
  for (const QModelIndex& index : selectionModel()->selectedRows())
    if (index.row() >= 0 && index.row() < static_cast<int>(rows.size())) rows[index.row()] = true;
  return rows;
}

bool TFileListView::GetSelectedItem(std::string& APath, int32_t& AID, int32_t& AIndex) const {
  APath.clear();
  AID = 0;
  AIndex = -1;
  const QModelIndex current = selectionModel() != nullptr ? selectionModel()->currentIndex() : QModelIndex();
  int32_t row = -1;
  if (current.isValid() && selectionModel()->isRowSelected(current.row(), {})) row = current.row();
  if (row < 0) {
    const auto rows = SelectedRows();
    for (size_t i = 0; i < rows.size() && row < 0; ++i)
      if (rows[i]) row = static_cast<int32_t>(i);
  }
  if (!Model_->IsValidIndex(row)) return false;
  AIndex = row;
  APath = Model_->Items()[row].Path;
  AID = Model_->Items()[row].ID;
  return true;
}

void TFileListView::RemoveSelected() {
  Guarded([this] {
    const auto rows = SelectedRows();
    clearSelection();
    Model_->RemoveSelectedItems(rows, false);
  });
}

void TFileListView::RemoveNotSelected() {
  Guarded([this] {
    const auto rows = SelectedRows();
    clearSelection();
    Model_->RemoveSelectedItems(rows, true);
  });
}

void TFileListView::OpenSelected() {
  const auto rows = SelectedRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i]) continue;
    const TFileListViewItem& item = Model_->Items()[i];
    if (item.IsFolder ? IsFolder(item.Path) : IsNonFolder(item.Path)) OpenPath(item.Path);
  }
}

void TFileListView::OpenSelectedFolders() {
  const auto rows = SelectedRows();
  std::set<std::string> opened;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i]) continue;
    const std::string folder = Model_->GetItemFolder(static_cast<int32_t>(i));
    if (folder.empty() || !opened.insert(folder).second) continue;
    if (IsFolder(folder)) OpenPath(folder);
  }
}

void TFileListView::CopySelectedToClipboard() {
  const auto rows = SelectedRows();
  TStrArray files;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i]) files.push_back(Model_->Items()[i].Path);
  if (!files.empty()) CopyFilesToClipboard(files, 0);
}

void TFileListView::ShowItemProperties(int32_t AIndex) {
  if (Model_->IsValidIndex(AIndex)) ShowFileProperties(Model_->Items()[AIndex].Path);
}

void TFileListView::ShowSelectedProperties() {
  const auto rows = SelectedRows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i]) ShowItemProperties(static_cast<int32_t>(i));
}

void TFileListView::AddFilesDialog() {
  Guarded([this] {
    QFileDialog dialog(this, QString::fromStdString(Model_->StrRes.StrAddFilesCaption));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(Model_->InitialDirSearch)));
    QStringList filters;
    for (const std::string& f : DialogFilterToQtNameFilters(Model_->FileExtensionFilter.GetDialogFilter()))
      filters << QString::fromStdString(f);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    Model_->InitialDirSearch = EncodePath(dialog.directory().absolutePath());
    TStrArray files;
    for (const QString& f : dialog.selectedFiles()) files.push_back(EncodePath(f));
    Model_->AddFileList(files, true);
  });
}

void TFileListView::AddFolderDialog() {
  Guarded([this] {
    TStrArray folders;
    if (ChooseSearchFolders) {
      folders = ChooseSearchFolders();
    } else {
      const QString title = QString::fromStdString(Model_->AddFiles && !Model_->AddFolders
                                                       ? Model_->StrRes.StrAddFilesFromFolder
                                                       : Model_->StrRes.StrSearchFolder);
      const QString folder = QFileDialog::getExistingDirectory(
          this, title, QFile::decodeName(QByteArray::fromStdString(Model_->InitialDirSearch)));
      if (!folder.isEmpty()) folders.push_back(EncodePath(folder));
    }
    if (folders.empty()) return;
    Model_->InitialDirSearch = folders.front();
    for (const std::string& folder : folders) {
      if (!IsFolder(folder)) {
        QMessageBox::critical(this, QString::fromStdString(Model_->StrRes.StrError),
                              QString::fromStdString(Model_->StrRes.StrDirectoryNotFound));
        return;
      }
    }
    Model_->BeginAddingUpdate();
    for (const std::string& folder : folders) Model_->AddFolder(folder);
    Model_->EndAddingUpdate();
  });
}

void TFileListView::SetMenuItemAddFiles(QAction* AItem) {
  if (AItem != nullptr) connect(AItem, &QAction::triggered, this, [this] { AddFilesDialog(); });
}
void TFileListView::SetMenuItemSearchFolder(QAction* AItem) {
  if (AItem != nullptr) connect(AItem, &QAction::triggered, this, [this] { AddFolderDialog(); });
}
void TFileListView::SetMenuItemRemoveAll(QAction* AItem) {
  if (AItem != nullptr) connect(AItem, &QAction::triggered, this, [this] { Guarded([this] { RemoveAll(); }); });
}
void TFileListView::SetMenuItemRemoveSelected(QAction* AItem) {
  if (AItem != nullptr) connect(AItem, &QAction::triggered, this, [this] { RemoveSelected(); });
}
void TFileListView::SetMenuItemRemoveNotSelected(QAction* AItem) {
  if (AItem != nullptr) connect(AItem, &QAction::triggered, this, [this] { RemoveNotSelected(); });
}
void TFileListView::SetMenuItemImport(QAction* AItem) {
  if (AItem != nullptr) AItem->setEnabled(false);
}
void TFileListView::SetMenuItemExport(QAction* AItem) {
  if (AItem != nullptr) AItem->setEnabled(false);
}
void TFileListView::SetButtonAddFiles(QAbstractButton* AButton) {
  if (AButton != nullptr) connect(AButton, &QAbstractButton::clicked, this, [this] { AddFilesDialog(); });
}
void TFileListView::SetButtonSearchFolder(QAbstractButton* AButton) {
  if (AButton != nullptr) connect(AButton, &QAbstractButton::clicked, this, [this] { AddFolderDialog(); });
}
void TFileListView::SetButtonRemoveAll(QAbstractButton* AButton) {
  if (AButton != nullptr)
    connect(AButton, &QAbstractButton::clicked, this, [this] { Guarded([this] { RemoveAll(); }); });
}
void TFileListView::SetButtonFilter(QAbstractButton* AButton) {
  if (AButton != nullptr) AButton->setEnabled(false);
}

void TFileListView::SetCheckboxes(bool AValue) {
  Model_->Checkboxes = AValue;
  if (AValue && StateImages_.Count() == 0) CreateCheckBoxStateImages(StateImages_);
  viewport()->update();
}

void TFileListView::keyPressEvent(QKeyEvent* AEvent) {
  if (AEvent->key() == Qt::Key_Delete && Model_->AllowDelKey) {
    RemoveSelected();
    return;
  }
  QTableView::keyPressEvent(AEvent);
}

void TFileListView::dragEnterEvent(QDragEnterEvent* AEvent) {
  if (AEvent->mimeData()->hasUrls()) AEvent->acceptProposedAction();
}

void TFileListView::dragMoveEvent(QDragMoveEvent* AEvent) {
  if (AEvent->mimeData()->hasUrls()) AEvent->acceptProposedAction();
}

void TFileListView::dropEvent(QDropEvent* AEvent) {
  TStrArray paths;
  for (const QUrl& url : AEvent->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(EncodePath(url.toLocalFile()));
  AEvent->acceptProposedAction();
  Guarded([&] { Model_->AddPaths(paths, true); });
}
