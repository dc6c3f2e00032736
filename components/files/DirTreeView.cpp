/*
 * Shows folders as a tree that holds just the levels opened so far. A top node carries a folder
 * ending in "/", the nodes below it carry bare names, and GetNodePath joins them into a path.
 * Expanding drives the loading: itemExpanded leads to NodeExpanded, which drops the node's
 * children and lets AddSubDirs read them from disk. SetPath builds on this by expanding a node and
 * then searching the children that have just appeared. A new tree stays empty until FillRoots or a
 * non-empty SetRoot adds top nodes.
 */
#include "components/files/DirTreeView.h"

#include <QFile>
#include <QHeaderView>
#include <QStorageInfo>
#include <filesystem>

#include "components/files/KOBFileAndDirFuncs.h"
#include "components/files/KOBFileDialogs.h"
#include "foundation/platform/CaseMapping.h"

namespace {

constexpr int kNameRole = Qt::UserRole;      // the folder name (top: its folder) as bytes
// Stored with a trailing "/", so names can be appended directly and a prefix test cannot stop in
// the middle of a name.
constexpr int kTopFolderRole = Qt::UserRole + 1;
constexpr int kShortcutRole = Qt::UserRole + 2;  // the desktop and home nodes

QString Show(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

std::string NameOf(const QTreeWidgetItem* item) { return item->data(0, kNameRole).toByteArray().toStdString(); }

std::string WithSlash(std::string p) {
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

// "/a/b/../c" made absolute and lexically clean, without resolving links.
std::string FullPath(const std::string& p) {
  // A relative path is completed from the current directory; if that fails, the input comes back
  // unchanged. "/a/b/../c/" becomes "/a/c": normalizing keeps a final slash, which is cut here
  // except for "/" itself.
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(p, ec);
  if (ec) return p;
  std::string s = full.lexically_normal().string();
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Empty parts are dropped, so "docs//work/" gives "docs" and "work".
TStrArray Components(const std::string& rel) {
  TStrArray parts, out;
  Explode(parts, "/", rel);
  for (auto& p : parts)
    if (!p.empty()) out.push_back(std::move(p));
  return out;
}

}  // namespace

TDirTreeView::TDirTreeView(QWidget* AParent) : QTreeWidget(AParent) {
  setHeaderHidden(true);
  setColumnCount(1);
  // Deep folders scroll sideways instead of having their names cut.
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // A stretched last section would override ResizeToContents, and no sideways scrolling would come
  // about.
  header()->setStretchLastSection(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Folder names and mount paths keep their order in a right-to-left window.
  setItemDelegate(new TOwnDirectionTextDelegate(this));
  DesktopPath = GetSpecialFolderPath(0);
  ProfilePath = GetSpecialFolderPath(1);
  // Trailing slashes go first, so "/home/user/" gives the caption "user" and not an empty one.
  if (!ProfilePath.empty()) {
    std::string p = ProfilePath;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    ProfileName = slash == std::string::npos ? p : p.substr(slash + 1);
  }
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { NodeExpanded(item); });
  connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (OnSelectionChanged) OnSelectionChanged(this);
  });
}

// A negative index means there is no icon, and the node stays without one.
void TDirTreeView::SetNodeIcon(QTreeWidgetItem* ANode, int32_t AIndex) {
  if (AIndex >= 0) ANode->setIcon(0, QIcon(Icons.Image(AIndex)));
}

// Nodes already in the tree are not rebuilt. Those made while icons were off get theirs when they
// are next created.
void TDirTreeView::SetShowFileIcons(bool AValue) {
  ShowFileIcons_ = AValue;
  setIconSize(AValue ? QSize(16, 16) : QSize(0, 0));
}

// The flag is kept beside the selection mode because SetPath reads it to decide between adding to
// the selection and replacing it.
void TDirTreeView::SetMultiSelect(bool AValue) {
  MultiSelect_ = AValue;
  setSelectionMode(AValue ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

QTreeWidgetItem* TDirTreeView::AddTopNode(const std::string& ACaption, const std::string& AFolder, bool AShortcut) {
  auto* node = new QTreeWidgetItem(this, QStringList{Show(ACaption)});
  node->setData(0, kShortcutRole, AShortcut);
  node->setData(0, kNameRole, QByteArray::fromStdString(ACaption));
  node->setData(0, kTopFolderRole, QByteArray::fromStdString(WithSlash(AFolder)));
  // The node has no children yet, so without this policy there would be no arrow to open it and
  // start the loading.
  node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  if (ShowFileIcons_) SetNodeIcon(node, Icons.GetPathIconIndex(WithSlash(AFolder)));
  return node;
}

void TDirTreeView::FillRoots() {
  clear();
  if (!DesktopPath.empty()) AddTopNode("Desktop", DesktopPath, true);
  if (!ProfilePath.empty()) AddTopNode(ProfileName, ProfilePath, true);
  AddTopNode("/", "/", false);
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
    // Requiring a device under "/dev/" leaves out virtual file systems such as proc and tmpfs.
    if (!v.isValid() || !v.isReady() || !v.device().startsWith("/dev/")) continue;
    const std::string mount = QFile::encodeName(v.rootPath()).toStdString();
    // The root volume already has its node from the line before the loop.
    if (mount == "/") continue;
    AddTopNode(mount, mount, false);
  }
}

void TDirTreeView::SetRoot(const std::string& AValue) {
  // On a new tree an empty value equals Root_ and returns here, so the default nodes need a direct
  // call of FillRoots.
  if (AValue == Root_) return;
  clear();
  Root_ = AValue;
  if (AValue.empty()) {
    RootFull_.clear();
    FillRoots();
    return;
  }
  RootFull_ = FullPath(AValue);
  QTreeWidgetItem* node = AddTopNode(AValue, RootFull_, false);
  // Fires itemExpanded, which loads the first level.
  node->setExpanded(true);
}

// Appends one level in the order GetSubDirs delivers it and tells whether there was anything to
// add. HasSubDirs decides on the arrow, so the level below is not read yet.
bool TDirTreeView::AddSubDirs(QTreeWidgetItem* ANode, const std::string& APath) {
  TDirInfoRecArr dirs;
  GetSubDirs(APath, dirs);
  for (const auto& d : dirs) {
    auto* child = new QTreeWidgetItem(ANode, QStringList{Show(d.Name)});
    child->setData(0, kNameRole, QByteArray::fromStdString(d.Name));
    child->setChildIndicatorPolicy(d.HasSubDirs ? QTreeWidgetItem::ShowIndicator
                                                : QTreeWidgetItem::DontShowIndicator);
    if (ShowFileIcons_) SetNodeIcon(child, Icons.GetFolderIconIndex(d.Path));
  }
  return !dirs.empty();
}

void TDirTreeView::NodeExpanded(QTreeWidgetItem* ANode) {
  // The subfolders are read anew at every expansion, so the tree shows
  // folders made since the last one.
  const bool blocked = blockSignals(true);
  // The old child items are destroyed, so pointers to nodes below ANode must not be kept across an
  // expansion. Signals are blocked meanwhile, and OnSelectionChanged does not run if a selected
  // child goes.
  qDeleteAll(ANode->takeChildren());
  const bool any = AddSubDirs(ANode, GetNodePath(ANode));
  // Collapsing an empty folder lets a later setExpanded(true) fire itemExpanded again and read the
  // folder anew.
  if (!any) {
    ANode->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    ANode->setExpanded(false);
  }
  // Restores the earlier state instead of plain false, in case a caller had already blocked the
  // signals.
  blockSignals(blocked);
}

std::string TDirTreeView::GetNodePath(const QTreeWidgetItem* ANode) const {
  if (ANode == nullptr) return {};
  std::string path;
  const QTreeWidgetItem* n = ANode;
  // Climbs from the node to its top node, putting names in front. Below "/", the node "user" under
  // "home" gives "user", then "home/user", and with the top folder "/home/user".
  while (n->parent() != nullptr) {
    path = path.empty() ? NameOf(n) : NameOf(n) + "/" + path;
    n = n->parent();
  }
  return n->data(0, kTopFolderRole).toByteArray().toStdString() + path;
}

std::string TDirTreeView::Path() const {
  QTreeWidgetItem* current = currentItem();
  // The current item can be unselected, for example after a Ctrl+click took it out of a multiple
  // selection. Then the first selected item counts, and with none the result is empty.
  if (current != nullptr && current->isSelected()) return GetNodePath(current);
  const auto selected = selectedItems();
  return selected.isEmpty() ? std::string() : GetNodePath(selected.first());
}

TStrArray TDirTreeView::Paths() const {
  TStrArray result;
  // The iterator walks in tree order, not in the order of clicking. It takes a non-const tree,
  // hence the cast, though nothing is changed.
  for (QTreeWidgetItemIterator it(const_cast<TDirTreeView*>(this), QTreeWidgetItemIterator::Selected); *it; ++it)
    result.push_back(GetNodePath(*it));
  return result;
}

void TDirTreeView::SetPath(const std::string& APath) {
  // An empty path or one that is no directory leaves the tree and its selection as they are.
  if (APath.empty() || !PathIsDirectory(APath)) return;
  std::string full;
  if (APath[0] == '/') {
    full = FullPath(APath);
  } else {
    // A relative path is tried below Root first, then from the current directory.
    const std::string underRoot = RootFull_.empty() ? std::string() : WithSlash(RootFull_) + APath;
    full = !underRoot.empty() && PathIsDirectory(underRoot) ? FullPath(underRoot) : FullPath(APath);
  }

  // The top node to start from and the path below it.
  QTreeWidgetItem* top = nullptr;
  std::string base;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* t = topLevelItem(i);
    const std::string folder = t->data(0, kTopFolderRole).toByteArray().toStdString();
    // The desktop and home nodes are shortcuts, not the way to a path.
    if (t->data(0, kShortcutRole).toBool()) continue;
    // The longest matching top folder wins. For "/media/disk/docs" that is "/media/disk/" rather
    // than "/", while "/media/disk2" does not match "/media/disk/" because of the slash.
    if (full.size() + 1 >= folder.size() && WithSlash(full).compare(0, folder.size(), folder) == 0 &&
        folder.size() > base.size()) {
      top = t;
      base = folder;
    }
  }
  if (top == nullptr) return;
  // With base "/media/disk/" the path "/media/disk/docs/work" leaves the parts "docs" and "work".
  const TStrArray parts = Components(WithSlash(full).substr(base.size()));

  setUpdatesEnabled(false);
  QTreeWidgetItem* node = top;
  // NodeExpanded runs inside this call, so the children are there when the loop starts. A node
  // that is already open fires nothing and keeps its children.
  top->setExpanded(true);
  QTreeWidgetItem* found = parts.empty() ? top : nullptr;
  for (size_t k = 0; k < parts.size(); ++k) {
    QTreeWidgetItem* match = nullptr;
    for (int i = 0; i < node->childCount() && match == nullptr; ++i)
      if (NameOf(node->child(i)) == parts[k]) match = node->child(i);
    if (match == nullptr) {
      const std::string lower = UTF8LowerCase(parts[k]);
      for (int i = 0; i < node->childCount() && match == nullptr; ++i)
        if (UTF8LowerCase(NameOf(node->child(i))) == lower) match = node->child(i);
    }
    // A missing level ends the search with found still null: the levels opened so far stay open
    // and the selection is untouched.
    if (match == nullptr) break;
    node = match;
    // Loads the next level, which the following pass searches.
    if (k + 1 < parts.size()) node->setExpanded(true);
    if (k + 1 == parts.size()) found = node;
  }
  if (found != nullptr) {
    // With MultiSelect the node joins the selection, so repeated calls collect several folders. It
    // also becomes current, which makes Path return the folder set last.
    if (!MultiSelect_) clearSelection();
    setCurrentItem(found, 0, MultiSelect_ ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect);
    found->setExpanded(true);
    scrollToItem(found);
  }
  setUpdatesEnabled(true);
}

void TDirTreeView::focusInEvent(QFocusEvent* AEvent) {
  QTreeWidget::focusInEvent(AEvent);
  if (OnEnter) OnEnter(this);
}

void TDirTreeView::focusOutEvent(QFocusEvent* AEvent) {
  QTreeWidget::focusOutEvent(AEvent);
  if (OnExit) OnExit(this);
}
