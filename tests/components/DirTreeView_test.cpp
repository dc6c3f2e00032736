/*
 * Checks the folder tree against real folders made in a temporary directory, and the icon list
 * against files of various extensions. The tree tests choose the top nodes with SetRoot or
 * FillRoots, select with SetPath, and read back the selection or the child nodes. Expanding a node
 * is what reads its folder, so the order of expanding, collapsing and creating folders matters.
 * The icon test works with indices into one list and tells a cached image from a new one by
 * comparing them.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <filesystem>
#include <string>

#include "components/files/DirTreeView.h"
#include "components/files/KOBSysIcons.h"
#include "tests/common/TempDir.h"

namespace {

// A missing item gives a readable text, so a failed comparison reports it instead of dereferencing
// null.
std::string Caption(QTreeWidgetItem* item) { return item ? item->text(0).toStdString() : "<none>"; }

// Looks at direct children with exact case and returns null when there is none. The parent must
// not be null, and a folder appears here only once its parent node has been read.
QTreeWidgetItem* Child(QTreeWidgetItem* node, const std::string& caption) {
  for (int i = 0; i < node->childCount(); ++i)
    if (Caption(node->child(i)) == caption) return node->child(i);
  return nullptr;
}

TEST(DirTree, RootIsTheOnlyTopNodeAndPathsAreMatchedBelowIt) {
  TempDir dir;
  dir.Folder("Docs/Letters");
  dir.Folder("music");
  dir.File("file.txt", "x");
  const std::string root = dir.Path().string();
  TDirTreeView tree;
  tree.SetRoot(root);
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  QTreeWidgetItem* top = tree.topLevelItem(0);
  EXPECT_EQ(Caption(top), root);
  EXPECT_TRUE(top->isExpanded());
  EXPECT_EQ(top->childCount(), 2);  // folders only
  // The top node's path ends with a slash, while the paths of deeper nodes do not, as the checks
  // below show. Selecting the root without the slash still reads back with it.
  EXPECT_EQ(tree.GetNodePath(top), root + "/");

  tree.SetPath(root + "/Docs/Letters");
  EXPECT_EQ(tree.Path(), root + "/Docs/Letters");
  tree.SetPath(root);
  EXPECT_EQ(tree.Path(), root + "/");
  // Missing folders and folders outside Root leave the selection alone.
  tree.SetPath(root + "/music");
  tree.SetPath(root + "/nothing");
  tree.SetPath("/");
  EXPECT_EQ(tree.Path(), root + "/music");
}

TEST(DirTree, ExactCaseWinsOverAMatchIgnoringCase) {
  TempDir dir;
  // Both folders can exist side by side only on a case-sensitive file system. Asking for each in
  // turn keeps the result from depending on which one the tree lists first.
  dir.Folder("data");
  dir.Folder("Data");
  dir.Folder("Other");
  dir.Folder("x/Only");
  const std::string root = dir.Path().string();
  TDirTreeView tree;
  tree.SetRoot(root);
  tree.SetPath(root + "/data");
  EXPECT_EQ(tree.Path(), root + "/data");
  tree.SetPath(root + "/Data");
  EXPECT_EQ(tree.Path(), root + "/Data");
  tree.SetPath(root + "/x/Only");
  EXPECT_EQ(tree.Path(), root + "/x/Only");
}

TEST(DirTree, RootSlashMakesEveryTopLevelFolderSelectable) {
  TDirTreeView tree;
  tree.SetRoot("/");
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  tree.SetPath("/tmp");
  // The root already ends with a slash, so joining it with a folder name must not double it.
  EXPECT_EQ(tree.Path(), "/tmp");
  tree.SetPath("/");
  EXPECT_EQ(tree.Path(), "/");
}

TEST(DirTree, DefaultTopNodesAndPathsFromTheVolumeNode) {
  TDirTreeView tree;
  tree.FillRoots();
  bool slash = false;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) slash = slash || Caption(tree.topLevelItem(i)) == "/";
  EXPECT_TRUE(slash);
  // An empty profile path means that no profile node is required here.
  if (!tree.ProfilePath.empty()) {
    EXPECT_NE(tree.findItems(QString::fromStdString(tree.ProfileName), Qt::MatchExactly).size(), 0);
  }
  TempDir dir;
  dir.Folder("inner");
  // No root is set, so the absolute path has to be found by starting from one of the default top
  // nodes.
  tree.SetPath(dir / "inner");
  EXPECT_EQ(tree.Path(), dir / "inner");
}

TEST(DirTree, ExpandingReadsTheFolderAgain) {
  TempDir dir;
  dir.Folder("a/one");
  const std::string root = dir.Path().string();
  TDirTreeView tree;
  tree.SetRoot(root);
  QTreeWidgetItem* a = Child(tree.topLevelItem(0), "a");
  ASSERT_NE(a, nullptr);
  a->setExpanded(true);
  EXPECT_EQ(a->childCount(), 1);
  // Collapsing first is necessary: expanding an item that is already expanded does nothing in Qt,
  // so the new folder would not be read.
  a->setExpanded(false);
  dir.Folder("a/two");
  a->setExpanded(true);
  EXPECT_EQ(a->childCount(), 2);
  EXPECT_NE(Child(a, "two"), nullptr);

  // A link to a folder is listed and shows one more level per expansion.
  std::filesystem::create_directory_symlink(dir.Path(), dir.Path() / "a" / "one" / "loop");
  // Looked up after the second expansion, because that expansion has read the children of "a"
  // again.
  QTreeWidgetItem* one = Child(a, "one");
  one->setExpanded(true);
  QTreeWidgetItem* loop = Child(one, "loop");
  ASSERT_NE(loop, nullptr);
  // The link leads back to the top folder, so reading it ahead of its own expansion could go on
  // without end. It stays empty until it is expanded and then shows "a" again.
  EXPECT_EQ(loop->childCount(), 0);
  loop->setExpanded(true);
  EXPECT_NE(Child(loop, "a"), nullptr);
}

TEST(DirTree, MultiSelectGivesThePathsInTreeOrder) {
  TempDir dir;
  dir.Folder("b");
  dir.Folder("c");
  dir.Folder("d");
  const std::string root = dir.Path().string();
  TDirTreeView tree;
  tree.SetMultiSelect(true);
  tree.SetRoot(root);
  // Sorting fixes the order as b, c, d, independent of the order in which the file system lists
  // the folders.
  tree.topLevelItem(0)->sortChildren(0, Qt::AscendingOrder);
  tree.SetPath(root + "/d");
  tree.SetPath(root + "/b");
  // With multi-select on, SetPath adds to the selection. Paths() follows the tree and not the call
  // order d, b, c, while Path() gives the folder set last.
  tree.SetPath(root + "/c");
  EXPECT_EQ(tree.Paths(), (TStrArray{root + "/b", root + "/c", root + "/d"}));
  EXPECT_EQ(tree.Path(), root + "/c");
}

TEST(SysIcons, CachedPerExtensionNewPerPath) {
  TempDir dir;
  TSysIconsImageList icons;
  EXPECT_EQ(icons.Width(), 16);
  const int32_t a = icons.GetFileIconIndex(dir / "a.txt");
  // Neither text file exists; the extension decides, and its case does not matter.
  const int32_t b = icons.GetFileIconIndex(dir / "b.TXT");
  ASSERT_GE(a, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(icons.GetCachedIconIndex("TXT"), a);
  EXPECT_EQ(icons.GetCachedIconIndex("PNG"), -1);
  // By path with the cache: a cached extension needs no new image.
  EXPECT_EQ(icons.AddIcon(dir.File("c.txt", "x"), TSysIconsImageList::imByPathCached), a);

  // Executables get an image per file, so two of them differ and the extension never enters the
  // cache.
  const std::string exe1 = dir.File("a.exe", "MZ"), exe2 = dir.File("b.exe", "MZ");
  const int32_t e1 = icons.GetFileIconIndex(exe1), e2 = icons.GetFileIconIndex(exe2);
  EXPECT_GE(e1, 0);
  EXPECT_NE(e1, e2);
  EXPECT_EQ(icons.GetCachedIconIndex("EXE"), -1);

  const int32_t f1 = icons.GetFolderIconIndex(dir.Folder("x"));
  EXPECT_EQ(icons.GetFolderIconIndex(dir.Folder("y")), f1);
  const int32_t before = icons.Count();
  // Both operands are evaluated, so this one line adds two images for the same folder; the next
  // line counts them.
  EXPECT_NE(icons.GetPathIconIndex(dir / "x"), icons.GetPathIconIndex(dir / "x"));
  EXPECT_EQ(icons.Count(), before + 2);
  EXPECT_EQ(icons.GetPathIconIndex(dir / "missing"), -1);

  // An icon file shows its own picture.
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  const std::string ico = dir / "own.ico";
  // Stops here if Qt cannot write ICO files, since the icon check below would have nothing to
  // read.
  ASSERT_TRUE(red.save(QString::fromStdString(ico), "ICO"));
  const int32_t own = icons.GetFileIconIndex(ico);
  ASSERT_GE(own, 0);
  EXPECT_EQ(icons.Image(own).toImage().pixelColor(8, 8), QColor(Qt::red));
}

}  // namespace
