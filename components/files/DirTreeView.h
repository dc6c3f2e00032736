// TDirTreeView: the folders of the computer as a lazily filled tree. By
// default its top nodes are "Desktop", the home folder (captioned with its
// name), "/" and every mounted, ready block-device volume (captioned with its
// mount path); with Root set, that one folder is the only top node. A node's
// subfolders (hidden ones and links to folders included) are read anew each
// time it is expanded, one level at a time, so a link loop only ever shows
// one more level per expansion.
//
// Nodes carry their folder name as bytes (Qt::UserRole) beside the caption
// shown, so paths that are not valid UTF-8 survive; paths are derived from
// the nodes' names up to the top node's folder.
//
// Setting Path selects the node of a folder: an exact name match wins over a
// match ignoring case (Linux names may differ only in case); with Root set
// (also "/") the path relative to it is matched from Root's children;
// without Root, from the top node of the volume that holds the path (the
// longest mount path that is a prefix, else "/"), never through the desktop
// or home nodes.
//
// Widget of the interface thread; owned by its Qt parent.
#pragma once

#include <QTreeWidget>
#include <functional>
#include <string>

#include "components/files/KOBSysIcons.h"
#include "foundation/basic/KOBBasic.h"

class TDirTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  using TNotifyEvent = std::function<void(TDirTreeView* ASender)>;

  explicit TDirTreeView(QWidget* AParent = nullptr);

  // Removes all nodes and adds the default top nodes.
  void FillRoots();

  bool ShowFileIcons() const { return ShowFileIcons_; }
  void SetShowFileIcons(bool AValue);
  const std::string& Root() const { return Root_; }
  void SetRoot(const std::string& AValue);
  std::string Path() const;
  void SetPath(const std::string& APath);
  TStrArray Paths() const;
  bool MultiSelect() const { return MultiSelect_; }
  void SetMultiSelect(bool AValue);

  // The folder of a node, with a trailing "/" only for a top node.
  std::string GetNodePath(const QTreeWidgetItem* ANode) const;

  TNotifyEvent OnSelectionChanged;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // The nodes' icons; owned by the tree.
  TSysIconsImageList Icons;
  std::string DesktopPath;
  std::string ProfilePath;
  std::string ProfileName;

 protected:
  void focusInEvent(QFocusEvent* AEvent) override;
  void focusOutEvent(QFocusEvent* AEvent) override;

 private:
  QTreeWidgetItem* AddTopNode(const std::string& ACaption, const std::string& AFolder, bool AShortcut);
  bool AddSubDirs(QTreeWidgetItem* ANode, const std::string& APath);
  void NodeExpanded(QTreeWidgetItem* ANode);
  void SetNodeIcon(QTreeWidgetItem* ANode, int32_t AIndex);

  bool ShowFileIcons_ = true;
  bool MultiSelect_ = false;
  std::string Root_;      // as assigned (the top node's caption)
  std::string RootFull_;  // the full path made of it
};
