#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "components/files/KOBFileFinderObjects.h"
#include "components/storage/KOBProgressDialogs.h"
#include "tests/common/TempDir.h"

namespace {

// The file list's folder search: the progress window lets events run from
// OnFolder, and a click on Cancel stops the search at the next entry.
TEST(FinderProgress, CancelInTheProgressWindowStopsTheSearch) {
  TempDir dir;
  for (int i = 0; i < 20; ++i) dir.File("f" + std::to_string(i) + "/a.txt", "x");
  QObject owner;
  auto* progress = new TFileSearchProgressObj(&owner);
  int64_t now = 0;
  progress->SetClock([&now] { return now += 1000; });  // every refresh is due
  progress->AutoRefreshGUIOnValueChange = false;
  progress->Show();

  TFileFinderObj finder(dir.Path().string(), true);
  int folders = 0;
  finder.OnFolder = [&](TFileFinderObj* s, const std::string& f, int32_t, int32_t filesSeen, int32_t,
                        int32_t foldersSeen) {
    progress->SetCurrentFolder(f);
    progress->SetSearchedFiles(filesSeen);
    progress->SetSearchedFolders(foldersSeen);
    if (++folders == 3)
      QTimer::singleShot(0, [&] {
        QTest::mouseClick(progress->Window()->findChild<QPushButton*>("cancel"), Qt::LeftButton);
      });
    progress->RefreshGUI();
    if (progress->Canceled) s->Canceled = true;
  };
  ASSERT_TRUE(finder.Execute());
  EXPECT_TRUE(progress->Canceled);
  EXPECT_TRUE(finder.Canceled);
  EXPECT_LT(folders, 6);
  EXPECT_LT(finder.FileList.size(), 20u);
}

}  // namespace
