/*
 * Checks file category lookup and names, the data that puts files on the clipboard, the arguments
 * of the file properties call, and the folder listing and counting functions. Clipboard data is
 * built from paths, compared as raw bytes, then read back through DroppedPaths to prove the round
 * trip. The folder tests build a small tree in a TempDir and keep adding to it, so later totals
 * include the earlier entries. SprResTexts and the clipboard are shared by the whole process: the
 * table is put back after use, while the clipboard keeps the last file set.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "components/files/KOBFileAndDirFuncs.h"
#include "components/files/KOBFilePropsFuncs.h"
#include "components/files/KOBFileTypeFuncs.h"
#include "components/files/KOBPathBytes.h"
#include "tests/common/TempDir.h"
#include "texts/SprResGlobal.h"

namespace {

// The lookup ignores case and takes the whole text as one extension. Anything it doesn't know, the
// empty text included, falls into category 12, so "tar.gz" lands there although it holds a dot.
TEST(FileTypes, CategoriesFromExtensions) {
  const struct {
    const char* ext;
    int32_t category;
  } cases[] = {{"jpg", 2}, {"JPG", 2}, {"xlx", 6}, {"xls", 12}, {"", 12},  {"txt", 1}, {"webp", 2},
               {"wv", 3},  {"3gp", 4}, {"epub", 5}, {"html", 7}, {"ttc", 8}, {"sh", 9},   {"7z", 10},
               {"m3u8", 11}, {"tar.gz", 12}};
  for (const auto& c : cases) EXPECT_EQ(GetFileTypeFromExtension(c.ext), c.category) << c.ext;
}

TEST(FileTypes, EnglishAndTableNamesDifferWhereTheTableSays) {
  // Other tests of this program expect the table as they found it.
  const std::vector<std::string> saved = SprResTexts;
  // The literals compared below, such as "Playlist", hold only with this language loaded, whatever
  // an earlier test left in the table.
  SprResLoadLanguage(0);
  EXPECT_EQ(GetFileTypeName(7, false), "Website");
  EXPECT_EQ(GetFileTypeNameLang(7), SprResText(509));
  EXPECT_EQ(GetFileTypeName(12, false), "Other");
  EXPECT_EQ(GetFileTypeNameLang(12), SprResText(593));
  EXPECT_EQ(GetFileTypeNamePluralLang(0), SprResText(216));
  EXPECT_EQ(GetFileTypeNameLang(11), "Playlist");
  EXPECT_EQ(GetFileTypeNamePluralLang(11), "Playlists");
  EXPECT_EQ(GetFileTypeName(3, true), "Audio Files");
  // Categories end at 12. A number past either end gives an empty name from both the fixed and the
  // table-based lookup.
  EXPECT_EQ(GetFileTypeName(13, false), "");
  EXPECT_EQ(GetFileTypeNameLang(-1), "");
  // The checks above are EXPECTs, which carry on after a failure, so this line is still reached. A
  // failing ASSERT would return first and leave the changed table to later tests.
  SprResTexts = saved;
}

TEST(FileTypes, ClipboardDataListsTheFilesAndTheOperation) {
  // The caller owns the returned object, hence the unique_ptr. Operation 0 writes the verb "copy".
  std::unique_ptr<QMimeData> copy(MakeClipboardFilesData({"/a b/x.txt", "/c/\xC3\xA4.txt"}, 0));
  ASSERT_EQ(copy->urls().size(), 2);
  EXPECT_EQ(copy->urls()[0].toLocalFile(), QStringLiteral("/a b/x.txt"));
  EXPECT_EQ(copy->urls()[1].toLocalFile(), QString::fromUtf8("/c/\xC3\xA4.txt"));
  // The verb comes first, then each URL after a newline, with none at the end. Blanks and the
  // bytes of a UTF-8 letter are percent-encoded.
  EXPECT_EQ(copy->data("x-special/gnome-copied-files"),
            QByteArray("copy\nfile:///a%20b/x.txt\nfile:///c/%C3%A4.txt"));
  // A name that is not UTF-8 goes out as its bytes, and a drop of the
  // same data reads them back.
  const TStrArray latin = {"/tmp/b\xFF.txt", "/tmp/100% \xE9"};
  std::unique_ptr<QMimeData> bytes(MakeClipboardFilesData(latin, 0));
  // The byte FF becomes %FF, and a literal percent sign becomes %25 so that decoding can't mistake
  // it for an escape.
  EXPECT_EQ(bytes->data("x-special/gnome-copied-files"),
            QByteArray("copy\nfile:///tmp/b%FF.txt\nfile:///tmp/100%25%20%E9"));
  EXPECT_EQ(DroppedPaths(bytes.get()), latin);
  std::unique_ptr<QMimeData> cut(MakeClipboardFilesData({"/x"}, 2));
  EXPECT_EQ(cut->data("x-special/gnome-copied-files"), QByteArray("cut\nfile:///x"));
  // Operation 3 gives "copy" as 0 does; of the values tried here only 2 gives "cut". With no files
  // the verb stands alone, without a newline.
  std::unique_ptr<QMimeData> none(MakeClipboardFilesData({}, 3));
  EXPECT_TRUE(none->urls().isEmpty());
  EXPECT_EQ(none->data("x-special/gnome-copied-files"), QByteArray("copy"));

  SetClipboardFiles({"/tmp/y.txt"}, 0);
  // This object belongs to the clipboard, so it must not go into a unique_ptr like the ones above.
  const QMimeData* onBoard = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(onBoard, nullptr);
  EXPECT_TRUE(onBoard->hasUrls());
}

// Names holding what would end or cut a URL's path, or what a trim would
// take, each go out as a URL that reads back as that name, on both of the
// clipboard's lists.
TEST(FileTypes, ClipboardURLsKeepEveryCharacterOfTheName) {
  const struct {
    const char* name;
    std::string path;
    std::string url;
  } cases[] = {
      {"# would start a fragment", "/tmp/a#b.txt", "file:///tmp/a%23b.txt"},
      {"? would start a query", "/tmp/why?.txt", "file:///tmp/why%3F.txt"},
      {"% followed by hex digits would be an escape", "/tmp/100%41.txt", "file:///tmp/100%2541.txt"},
      {"a trailing blank", "/tmp/trail.txt ", "file:///tmp/trail.txt%20"},
      {"a leading blank and a tab", "/tmp/ lead\t", "file:///tmp/%20lead%09"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<QMimeData> data(MakeClipboardFilesData({c.path}, 0));
    EXPECT_EQ(data->data("x-special/gnome-copied-files").toStdString(), "copy\n" + c.url) << c.name;
    // In this list every URL ends in CR LF, the last one too, unlike the other format, which only
    // separates its lines.
    EXPECT_EQ(data->data("text/uri-list").toStdString(), c.url + "\r\n") << c.name;
    ASSERT_EQ(data->urls().size(), 1) << c.name;
    EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(), c.path) << c.name;
    EXPECT_EQ(DroppedPaths(data.get()), TStrArray{c.path}) << c.name;
  }
}

// The file manager is asked about the file of the whole name: a name that
// ends in a blank beside one that does not names the one it says.
TEST(FileProperties, TheCallNamesTheWholeName) {
  const struct {
    const char* name;
    std::string path;
    std::string url;
  } cases[] = {
      {"a trailing blank", "/tmp/trail.txt ", "file:///tmp/trail.txt%20"},
      {"a leading blank", "/tmp/ lead.txt", "file:///tmp/%20lead.txt"},
      {"a folder's trailing slash goes", "/tmp/dir/", "file:///tmp/dir"},
      {"only one trailing slash goes, the blank before it stays", "/tmp/dir /", "file:///tmp/dir%20"},
      {"the root stays", "/", "file:///"},
      {"#, ? and %", "/tmp/a#b?c%41.txt", "file:///tmp/a%23b%3Fc%2541.txt"},
      {"a byte that is not UTF-8", "/tmp/b\xFF", "file:///tmp/b%FF"},
  };
  for (const auto& c : cases) {
    const QVariantList arguments = FilePropertiesCallArguments(c.path);
    // A path that is refused gives an empty list, so the size must be settled before the elements
    // are read.
    ASSERT_EQ(arguments.size(), 2) << c.name;
    EXPECT_EQ(arguments[0].toStringList(), QStringList{QString::fromStdString(c.url)})
        << c.name << ": " << arguments[0].toStringList().join(' ').toStdString();
    EXPECT_TRUE(arguments[1].toString().isEmpty()) << c.name;
  }
  // A name that is no absolute path names no local file.
  for (const std::string path : {"", " ", "rel/a.txt", " /tmp/a.txt"})
    EXPECT_TRUE(FilePropertiesCallArguments(path).isEmpty()) << '"' << path << '"';
}

TEST(FolderFuncs, StatisticsOfTheExampleAndLinks) {
  TempDir dir;
  dir.File("a.txt", "12");
  dir.File("b.txt", "345");
  dir.File("sub/c", "1");
  dir.File("sub/d", "1");
  dir.File("sub/e", "1");
  int32_t files, filesTop, folders, foldersTop, depth;
  int64_t size;
  // The outputs are passed in uninitialised, so the function has to set every one. Size is 2 + 3 +
  // 1 + 1 + 1 = 8 bytes, and depth 1 stands for the one level of "sub".
  ASSERT_TRUE(GetDirStatistics(dir.Path().string(), files, filesTop, folders, foldersTop, size, depth, false));
  EXPECT_EQ(files, 5);
  EXPECT_EQ(filesTop, 2);
  EXPECT_EQ(folders, 1);
  EXPECT_EQ(foldersTop, 1);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(depth, 1);

  // Links are never followed into; hidden entries only on request.
  namespace fs = std::filesystem;
  dir.Folder("sub/deeper/deepest");
  // This link points back to the top folder; following it would count the whole tree again inside
  // itself.
  fs::create_directory_symlink(dir.Path(), dir.Path() / "sub" / "loop");
  fs::create_symlink(dir.Path() / "a.txt", dir.Path() / "alink");
  fs::create_symlink(dir.Path() / "gone", dir.Path() / "dangling");
  dir.File(".hidden/h.txt", "hhhh");
  ASSERT_TRUE(GetDirStatistics(dir.Path().string(), files, filesTop, folders, foldersTop, size, depth, false));
  // One more than before: "alink" counts as a file, while "dangling", whose target doesn't exist,
  // doesn't.
  EXPECT_EQ(files, 6);
  EXPECT_EQ(filesTop, 3);
  EXPECT_EQ(folders, 4);  // sub, loop, deeper, deepest
  // The link adds the 2 bytes of its target a.txt, giving 8 + 2.
  EXPECT_EQ(size, 10);
  EXPECT_EQ(depth, 3);
  ASSERT_TRUE(GetDirStatistics(dir.Path().string(), files, filesTop, folders, foldersTop, size, depth, true));
  // The hidden folder and the file inside it add one to each count.
  EXPECT_EQ(files, 7);
  EXPECT_EQ(folders, 5);

  EXPECT_FALSE(GetDirStatistics(dir / "missing", files, filesTop, folders, foldersTop, size, depth, true));
  // On failure the outputs are zeroed, so the totals of the previous call don't linger.
  EXPECT_EQ(files + filesTop + folders + foldersTop + depth, 0);
  EXPECT_EQ(size, 0);

  TempDir empty;
  empty.Folder("e1");
  ASSERT_TRUE(GetDirStatistics(empty.Path().string(), files, filesTop, folders, foldersTop, size, depth, false));
  // A folder counts as a level even when it holds no files.
  EXPECT_EQ(depth, 1);
}

TEST(FolderFuncs, SubfoldersAndTheirMarks) {
  TempDir dir;
  dir.Folder("plain");
  dir.Folder("withsub/child");
  dir.Folder("onlyhidden/.h");
  dir.Folder(".hid");
  dir.File("file.txt", "x");
  std::filesystem::create_directory_symlink(dir.Path() / "withsub", dir.Path() / "link");
  TDirInfoRecArr dirs;
  GetSubDirs(dir.Path().string(), dirs);
  // Collecting into a map makes the check independent of the order in which the folders are
  // listed.
  std::map<std::string, bool> got;
  for (const auto& d : dirs) {
    got[d.Name] = d.HasSubDirs;
    EXPECT_EQ(d.Path, dir / d.Name);
  }
  // Hidden folders are listed themselves but don't set the mark of their parent, so "onlyhidden"
  // is false. A link to a folder is listed too and takes the mark of its target, here "withsub".
  // The plain file is left out.
  EXPECT_EQ(got, (std::map<std::string, bool>{
                     {".hid", false}, {"link", true}, {"onlyhidden", false}, {"plain", false}, {"withsub", true}}));
  EXPECT_TRUE(DirHasSubDirs(dir.Path().string()));
  EXPECT_FALSE(DirHasSubDirs(dir / "onlyhidden"));
  // The array still holds the five entries from above, so this also shows that a failed listing
  // empties it.
  GetSubDirs(dir / "missing", dirs);
  EXPECT_TRUE(dirs.empty());
}

TEST(FolderFuncs, SpecialFoldersAndFileTimes) {
  EXPECT_FALSE(GetSpecialFolderPath(1).empty());
  EXPECT_EQ(GetSpecialFolderPath(2), "");
  EXPECT_EQ(GetSpecialFolderPath(7), "");

  // 400 days after the start of 1970 is 5 February 1971, far enough from New Year that no time
  // zone changes the year. The 500000000 nanoseconds are 500 ms.
  const timespec t{86400 * 400, 500000000};
  const TDateTime d = FileTimeToLocalDateTime(t);
  int32_t y, m, day, h, n, s, ms;
  ASSERT_TRUE(DecodeDateTime(d, y, m, day, h, n, s, ms));
  EXPECT_EQ(y, 1971);
  EXPECT_EQ(ms, 500);
  // Nanoseconds must stay below one thousand million; a value outside that range gives 0 instead
  // of being carried into the seconds.
  EXPECT_EQ(FileTimeToLocalDateTime(timespec{0, 2000000000}), 0);
}

}  // namespace
