#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "components/files/DirTreeView.h"
#include "components/files/KOBFileDialogs.h"
#include "components/files/KOBSysIcons.h"
#include "tests/common/QtUserSettings.h"
#include "tests/common/TempDir.h"

namespace {

// Generous: a listing that does not return within it counts as blocked.
constexpr int kWatchdogMs = 60000;

// Names of the files (not folders) in a folder that anything opened while
// the object lives.
class OpenedFiles {
 public:
  explicit OpenedFiles(const std::string& AFolder) : Fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(Fd_, AFolder.c_str(), IN_OPEN);
  }
  ~OpenedFiles() { ::close(Fd_); }
  bool Watching() const { return Fd_ >= 0; }
  std::set<std::string> Names() {
    alignas(inotify_event) char buffer[8192];
    ssize_t n = 0;
    while ((n = ::read(Fd_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if (e->len > 0 && !(e->mask & IN_ISDIR)) Names_.insert(e->name);
        p += sizeof(inotify_event) + e->len;
      }
    }
    return Names_;
  }

 private:
  int Fd_;
  std::set<std::string> Names_;
};

// Releases a reader stuck in opening AFifo once kWatchdogMs have passed and
// remembers that it had to.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(std::string AFifo)
      : Thread_([this, fifo = std::move(AFifo)] {
          std::unique_lock lock(Mutex_);
          if (Done_.wait_for(lock, std::chrono::milliseconds(kWatchdogMs), [this] { return Stop_; })) return;
          Fired = true;
          while (!Stop_) {
            // A writer lets a blocked open for reading return.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            Done_.wait_for(lock, std::chrono::milliseconds(100), [this] { return Stop_; });
          }
        }) {}
  ~FifoWatchdog() {
    {
      std::lock_guard lock(Mutex_);
      Stop_ = true;
    }
    Done_.notify_all();
    Thread_.join();
  }
  std::atomic<bool> Fired{false};

 private:
  std::mutex Mutex_;
  std::condition_variable Done_;
  bool Stop_ = false;
  std::thread Thread_;
};

// Every row's name, type and icon, as a view asks for them.
void ReadRows(const QFileSystemModel& AModel, const QModelIndex& AParent) {
  for (int r = 0; r < AModel.rowCount(AParent); ++r) {
    (void)AModel.index(r, 0, AParent).data(Qt::DecorationRole);
    (void)AModel.index(r, 2, AParent).data();
  }
}

// A left-to-right box with AStyle showing a path, painted while the
// application reads in AAppDirection.
QImage PaintedPath(QStyle* AStyle, Qt::LayoutDirection AAppDirection) {
  QGuiApplication::setLayoutDirection(AAppDirection);
  QComboBox box;
  box.setStyle(AStyle);
  box.setLayoutDirection(Qt::LeftToRight);
  box.addItem("/usr/share/doc");
  box.resize(240, 30);
  return box.grab().toImage();
}

bool Listed(const QFileSystemModel& AModel, const QString& AFolder, int ARows) {
  const QModelIndex folder = AModel.index(AFolder);
  if (AModel.rowCount(folder) < ARows) return false;
  ReadRows(AModel, folder);
  return true;
}

TEST(FileDialogs, ListingAFolderWithAFifoOpensNoFileAndReturns) {
  QtUserSettingsInTempDir settings;
  TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No extension: only reading it could tell its type.
  dir.File("noext", "%PDF-1.4\n");
  dir.File("notes.txt", "text\n");
  dir.File("sub/inner", "x");
  const QString folder = QString::fromStdString(dir.Path().string());
  const struct {
    const char* Name;
    std::function<void()> List;
  } cases[] = {
      {"the program's file dialog",
       [&] {
         // Opened where the user was last, as the program's dialogs are.
         QFileDialog dialog(nullptr, "t", folder);
         PrepareFileDialog(dialog);
         dialog.setViewMode(QFileDialog::Detail);
         dialog.show();
         auto* model = dialog.findChild<QFileSystemModel*>();
         ASSERT_NE(model, nullptr);
         EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(*model, folder, 3); }, kWatchdogMs));
       }},
      {"a file model showing FIFOs",
       [&] {
         QFileSystemModel model;
         model.setIconProvider(&TShellIconProvider::Shared());
         model.setFilter(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
         model.setRootPath(folder);
         EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(model, folder, 4); }, kWatchdogMs));
         const QModelIndex pipe = model.index(folder + "/pipe");
         EXPECT_EQ(model.fileName(pipe), "pipe");
         EXPECT_FALSE(model.data(pipe.siblingAtColumn(2)).toString().isEmpty());
       }},
      {"the folder tree",
       [&] {
         TDirTreeView tree;
         tree.SetRoot(dir.Path().string());
         EXPECT_EQ(tree.topLevelItem(0)->childCount(), 1);
       }},
      {"icons by path",
       [&] {
         TSysIconsImageList icons;
         for (const char* name : {"pipe", "noext", "notes.txt", "sub"})
           EXPECT_GE(icons.GetPathIconIndex(dir / name), 0) << name;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    OpenedFiles opened(dir.Path().string());
    ASSERT_TRUE(opened.Watching());
    {
      FifoWatchdog watchdog(fifo);
      c.List();
      EXPECT_FALSE(watchdog.Fired) << "the listing blocked";
    }
    EXPECT_EQ(opened.Names(), std::set<std::string>{});
  }
}

TEST(FileDialogs, TypesComeFromNameAndFileKind) {
  TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const TShellIconProvider& p = TShellIconProvider::Shared();
  // The content says PDF; the name decides.
  const QString pdfByName = p.type(QFileInfo(QString::fromStdString(dir.File("report.pdf", "plain"))));
  EXPECT_EQ(p.type(QFileInfo(QString::fromStdString(dir.File("noext", "%PDF-1.4\n")))),
            p.type(QFileInfo(QString::fromStdString(dir.File("empty", "")))));
  EXPECT_NE(p.type(QFileInfo(QString::fromStdString(dir / "noext"))), pdfByName);
  EXPECT_NE(p.type(QFileInfo(QString::fromStdString(fifo))), p.type(QFileInfo(QString::fromStdString(dir / "noext"))));
  EXPECT_FALSE(p.icon(QFileInfo(QString::fromStdString(fifo))).isNull());
  EXPECT_FALSE(p.icon(QFileInfo(QString::fromStdString(dir.Folder("sub")))).isNull());
}

TEST(FileDialogs, RightToLeftShowsPathsAndPatternsLeftToRightAndReturnsWhatWasTyped) {
  QtUserSettingsInTempDir settings;
  TempDir dir;
  dir.File("a.filelist", "");
  const QString folder = QString::fromStdString(dir.Path().string());
  const QStringList filters = {QString::fromUtf8("قوائم الملفات (*.filelist)"), QString::fromUtf8("نص (*.txt)")};
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction);
    // Dialogs take the application's direction, as the language switch sets it.
    QGuiApplication::setLayoutDirection(direction);
    QFileDialog dialog(nullptr, "t", folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    // As a desktop theme gives the buttons icons (the offscreen one gives none).
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    for (QAbstractButton* button : buttons->buttons())
      button->setIcon(dialog.style()->standardIcon(QStyle::SP_DialogOkButton));
    PrepareFileDialog(dialog);
    for (QAbstractButton* button : buttons->buttons())
      EXPECT_EQ(button->icon().isNull(), direction == Qt::RightToLeft) << button->text().toStdString();
    auto* lookIn = dialog.findChild<QComboBox*>("lookInCombo");
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(lookIn, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(lookIn->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(dialog.isRightToLeft() == (direction == Qt::RightToLeft));
    // The names, sizes and dates listed keep their order.
    for (const char* view : {"listView", "treeView"})
      EXPECT_EQ(dynamic_cast<TOwnDirectionTextDelegate*>(dialog.findChild<QAbstractItemView*>(view)->itemDelegate()) !=
                    nullptr,
                direction == Qt::RightToLeft)
          << view;
    // Shown with the pattern isolated only right to left; the dialog still
    // filters by the pattern.
    const QString shown = dialog.nameFilters().front();
    EXPECT_EQ(shown.contains(QChar(u'\u2066')), direction == Qt::RightToLeft) << shown.toStdString();
    EXPECT_EQ(QString(shown).remove(QChar(u'\u2066')), filters.front());
    EXPECT_EQ(dialog.findChild<QFileSystemModel*>()->nameFilters(), QStringList{"*.filelist"});
    EXPECT_EQ(SelectedNameFilterIndex(dialog), 0);
    dialog.selectNameFilter(dialog.nameFilters().at(1));
    EXPECT_EQ(SelectedNameFilterIndex(dialog), 1);
    name->clear();
    name->insert(QString::fromUtf8("نتيجة-1.txt"));  // as typed through an input method
    static_cast<QDialog&>(dialog).accept();  // as the Save button does
    ASSERT_EQ(dialog.selectedFiles().size(), 1);
    EXPECT_EQ(dialog.selectedFiles().front(), folder + QString::fromUtf8("/نتيجة-1.txt"));
    // The folder box paints its path as it would left to right (its slashes
    // in place) while the application reads right to left.
    if (direction == Qt::RightToLeft) {
      EXPECT_TRUE(PaintedPath(lookIn->style(), Qt::RightToLeft) == PaintedPath(lookIn->style(), Qt::LeftToRight));
    }
  }
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// A desktop theme's dialog buttons with icons (the offscreen one has none).
class TButtonIconsStyle : public QProxyStyle {
 public:
  TButtonIconsStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
  int styleHint(StyleHint AHint, const QStyleOption* AOption, const QWidget* AWidget,
                QStyleHintReturn* AReturn) const override {
    if (AHint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
    return QProxyStyle::styleHint(AHint, AOption, AWidget, AReturn);
  }
  QIcon standardIcon(StandardPixmap, const QStyleOption*, const QWidget*) const override {
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
  }
};

// The dialog's own question before replacing a file, made when it is
// accepted, shows its buttons as text right to left as the dialog's are.
TEST(FileDialogs, TheQuestionBeforeReplacingShowsItsButtonsAsTextRightToLeft) {
  QtUserSettingsInTempDir settings;
  TempDir dir;
  const std::string existing = dir.File("a.filelist", "");
  const QString oldStyle = QApplication::style()->name();
  QApplication::setStyle(new TButtonIconsStyle);
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction);
    QGuiApplication::setLayoutDirection(direction);
    QFileDialog dialog(nullptr, "t", QString::fromStdString(dir.Path().string()));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    PrepareFileDialog(dialog);
    dialog.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(existing));
    std::vector<bool> iconless;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      for (QAbstractButton* button : box->buttons()) iconless.push_back(button->icon().isNull());
      box->button(QMessageBox::No)->click();
    });
    static_cast<QDialog&>(dialog).accept();  // as the Save button does
    EXPECT_EQ(iconless, std::vector<bool>(2, direction == Qt::RightToLeft));
  }
  QApplication::setStyle(QStyleFactory::create(oldStyle));
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
