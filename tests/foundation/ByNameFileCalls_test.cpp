// A call that reaches the file system by a path name follows every link on
// the way, another user's too: outside the platform layer each look, open,
// listing and removal of a user's path goes through the link-rule walk
// (foundation/platform/SafeFile.h). This test reads the sources and fails on
// a line that calls the file system by a path name, or a helper of the
// platform layer that does (FileIdentity.h), unless the line is one of the
// sites listed below with the reason it is safe there; a listed site that
// matches no such line any more fails too, so that the list stays true.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folders read, below the source folder; foundation/platform/ is the
// walk itself.
constexpr const char* kScanned[] = {"foundation", "textengine", "texts", "components",
                                    "fileinfo",   "filelist",   "shell", "app"};
constexpr std::string_view kPlatform = "foundation/platform/";

// A kind of call by name. The regular expression runs only on lines that
// hold one of the words (std::regex is slow; most lines hold none).
struct TPattern {
  const char* Name;
  std::vector<std::string_view> Words;
  std::regex Regex;
};

// Before a bare name: what stands before a call, never what makes it part
// of a longer name, a member or a qualified name (std::remove of
// <algorithm> is no file call), nor a type before it (a variable made with
// parentheses, "TChainLink link(chain)", calls nothing by that name).
#define BARE "(^\\s*|[^\\w\\s.>:]\\s*|\\b(return|else|do|case|throw|co_return|co_await)\\s+)(::)?"

const std::vector<TPattern>& Patterns() {
  static const std::vector<TPattern> patterns = [] {
    const auto p = [](const char* AName, std::vector<std::string_view> AWords, const char* ARegex) {
      return TPattern{AName, std::move(AWords), std::regex(ARegex)};
    };
    return std::vector<TPattern>{
        p("stat by name", {"stat"}, BARE "l?stat(64)?\\s*\\("),
        p("open by name", {"open"}, BARE "open(64)?\\s*\\([^,)]*(c_str\\(\\)|\")"),
        p("::open", {"open"}, "::open(64)?\\s*\\("),
        p("creat", {"creat"}, BARE "creat\\s*\\("),
        p("a call at the working folder", {"AT_FDCWD"}, "\\b\\w+at2?\\s*\\(\\s*AT_FDCWD"),
        p("fopen", {"open"}, "(^|[^\\w.>])(std::|::)?f(re)?open(64)?\\s*\\("),
        p("opendir", {"opendir"}, "(^|[^\\w.>])(::)?opendir\\s*\\("),
        p("scandir", {"scandir"}, "(^|[^\\w.>])(::)?scandir\\s*\\("),
        p("access", {"access"}, BARE "(e|euid)?access\\s*\\("),
        p("realpath", {"realpath"}, BARE "realpath\\s*\\("),
        p("readlink", {"readlink"}, BARE "readlink\\s*\\("),
        p("statvfs", {"statvfs", "statfs"}, BARE "statv?fs(64)?\\s*\\("),
        p("extended attributes by name", {"xattr"}, BARE "l?(get|set|list|remove)xattr\\s*\\("),
        p("a change by name", {"chmod", "chown", "unlink", "rmdir", "mkdir", "rename", "truncate", "utime", "mkfifo",
                               "mknod", "symlink", "link"},
          BARE "(chmod|chown|lchown|unlink|rmdir|mkdir|rename|truncate|utimes?|lutimes|mkfifo|mknod|symlink|link)"
               "\\s*\\("),
        p("std::remove, std::rename", {"std::re"}, "\\bstd::(rename|remove)\\s*\\((?![^)]*begin\\()"),
        p("inotify watch", {"inotify_add_watch"}, "\\binotify_add_watch\\s*\\("),
        p("std::filesystem", {"fs::", "filesystem::"},
          "\\b(std::filesystem|fs)::(status|symlink_status|exists|is_regular_file|is_directory|is_symlink|is_empty|"
          "is_fifo|is_socket|is_block_file|is_character_file|is_other|file_size|last_write_time|directory_iterator|"
          "recursive_directory_iterator|remove|remove_all|canonical|weakly_canonical|equivalent|read_symlink|copy|"
          "copy_file|copy_symlink|rename|create_directory|create_directories|create_symlink|"
          "create_directory_symlink|create_hard_link|permissions|space|resize_file|hard_link_count)\\b"),
        p("a directory entry's look", {"is_", "file_size", "symlink_status", "last_write_time", "refresh"},
          "(\\.|->)(is_regular_file|is_directory|is_symlink|is_fifo|is_socket|is_other|file_size|symlink_status|"
          "last_write_time|hard_link_count|refresh)\\s*\\("),
        p("file streams", {"fstream", "filebuf"}, "\\b(std::)?(basic_)?(i|o)?fstream\\b|\\bstd::filebuf\\b"),
        p("QFile", {"QFile"}, "\\bQFile\\b(?!::(encodeName|decodeName)\\b)"),
        // A QFileInfo handed over by reference is no call; making one is.
        p("QFileInfo", {"QFileInfo"}, "\\bQFileInfo\\b(?!\\s*&)"),
        p("a QFileInfo's look", {"exists", "isFile", "isDir", "isSymLink", "isSymbolicLink", "isReadable",
                                 "isWritable", "isExecutable", "lastModified", "lastRead", "birthTime",
                                 "symLinkTarget", "canonical"},
          "(\\.|->)(exists|isFile|isDir|isSymLink|isSymbolicLink|isReadable|isWritable|isExecutable|lastModified|"
          "lastRead|birthTime|symLinkTarget|canonicalFilePath|canonicalPath)\\s*\\("),
        p("QDir", {"QDir"},
          "\\bQDir\\b(?!::(separator|toNativeSeparators|fromNativeSeparators|cleanPath|isAbsolutePath|isRelativePath|"
          "listSeparator)\\b)"),
        p("Qt's file classes",
          {"QDirIterator", "QSaveFile", "QStorageInfo", "QLockFile", "QTemporary", "QFileSystem", "QSettings"},
          "\\bQ(DirIterator|SaveFile|StorageInfo|LockFile|TemporaryFile|TemporaryDir|FileSystemModel|"
          "FileSystemWatcher|Settings)\\b"),
        // Made on a device (&device) they read no name.
        p("Qt's readers by name", {"QImageReader", "QImageWriter", "QMovie"},
          "\\bQ(ImageReader|ImageWriter|Movie)\\b(\\s+\\w+)?\\s*\\(\\s*(?!&)"),
        // A picture, translation … loaded by name; not an atomic's load, nor
        // a Qt resource (":/").
        p("load by name", {"load"}, "(\\.|->)load\\s*\\(\\s*(?!std::memory_order|\\)|QString\\(\":|\":)"),
        p("a local server's file removed", {"removeServer"}, "\\bremoveServer\\s*\\("),
        p("a MIME type from the content", {"mimeTypeForFile"}, "mimeTypeForFile\\s*\\((?!.*MatchExtension)"),
        // The platform layer's own looks by name, which follow every link.
        p("a platform helper's look by name", {"FileIdentityOf", "FileVersionOf"},
          "\\b(FileIdentityOf|FileVersionOf)\\s*\\("),
    };
  }();
  return patterns;
}

#undef BARE

// Where a call by name is safe: a line of File that holds Snippet.
struct TAllowed {
  const char* File;
  const char* Snippet;
  const char* Why;
};

const TAllowed kAllowed[] = {
    {"foundation/basic/KOBBasicFiles.cpp", "std::ifstream f(\"/proc/self/cmdline\"",
     "system table /proc/self/cmdline: this process's own parameters"},
    {"foundation/basic/KOBBasicFiles.cpp", "read_symlink(\"/proc/self/exe\"", "the program's own folder"},
    {"texts/generator/TextTableGen.cpp", "std::filesystem::is_regular_file(path, ec)",
     "build-time tool: reads the text tables of the source tree"},
    {"texts/generator/TextTableGen.cpp", "std::filesystem::file_size(path, ec)",
     "build-time tool: reads the text tables of the source tree"},
    {"texts/generator/TextTableGen.cpp", "std::ifstream in(path, std::ios::binary)",
     "build-time tool: reads the text tables of the source tree"},
    {"components/common/SprConstsQt.cpp", "QFile::exists(folder + \"/qtbase_\"",
     "Qt's own translations in Qt's installed folder (a system folder)"},
    {"components/common/SprConstsQt.cpp", "next->load(\"qtbase_\"",
     "Qt's own translations in Qt's installed folder (a system folder)"},
    {"shell/batch/DesktopOpener.cpp", "::stat(candidate.c_str(), &st)",
     "the desktop's opener on PATH, found as a shell finds a program: starting it is the job"},
    {"shell/batch/DesktopOpener.cpp", "::faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS)",
     "the desktop's opener on PATH, found as a shell finds a program: starting it is the job"},
    {"components/files/DirTreeView.cpp", "QStorageInfo::mountedVolumes()",
     "system table of mounts: the roots of the system's file systems"},
    {"shell/KOBSplashScreen.cpp", "picture.load(QString::fromStdString(AResourceName))",
     "a Qt resource (\":/\" names only), no file"},
    {"filelist/FileListReaderThreads.cpp", "const QStorageInfo storage(",
     "a mount point from the system's table of mounts, found by the device a look under the link rule gave"},
    {"filelist/FileListView.cpp", "QDir::currentPath()", "Qt's file dialog: the folder it opens in"},
    {"components/files/KOBFileDialogs.cpp", "!QFileInfo(path).isDir()",
     "Qt's file dialog's own look at the name it would take, as the dialog looks (it enters a folder typed): "
     "nothing is read"},
};

// The text with its comments blanked (line breaks kept, so lines keep their
// numbers); string and character literals, raw ones too, stay as they are.
std::string WithoutComments(std::string_view AText) {
  std::string out(AText);
  size_t i = 0;
  const size_t n = AText.size();
  const auto blank = [&](size_t AFrom, size_t ATo) {
    for (size_t k = AFrom; k < ATo; ++k)
      if (out[k] != '\n') out[k] = ' ';
  };
  const auto identifierBefore = [&](size_t AAt) {
    return AAt > 0 && (std::isalnum(static_cast<unsigned char>(AText[AAt - 1])) || AText[AAt - 1] == '_');
  };
  while (i < n) {
    if (AText.compare(i, 2, "//") == 0) {
      const size_t end = std::min(AText.find('\n', i), n);
      blank(i, end);
      i = end;
    } else if (AText.compare(i, 2, "/*") == 0) {
      const size_t close = AText.find("*/", i + 2);
      const size_t end = close == std::string_view::npos ? n : close + 2;
      blank(i, end);
      i = end;
    } else if (AText.compare(i, 2, "R\"") == 0 && !identifierBefore(i)) {
      const size_t open = AText.find('(', i + 2);
      if (open == std::string_view::npos) break;
      const std::string close = ")" + std::string(AText.substr(i + 2, open - i - 2)) + "\"";
      const size_t end = AText.find(close, open + 1);
      i = end == std::string_view::npos ? n : end + close.size();
    } else if (AText[i] == '"' || (AText[i] == '\'' && !identifierBefore(i))) {
      // A literal, to its closing quote on the same line ('\'' is no
      // literal after a digit: 1'000).
      const char quote = AText[i];
      size_t k = i + 1;
      while (k < n && AText[k] != quote && AText[k] != '\n') k += AText[k] == '\\' ? 2 : 1;
      i = k + 1;
    } else {
      ++i;
    }
  }
  return out;
}

// The name of the first pattern the line of code matches, or null.
const char* CallByName(const std::string& ALine) {
  const size_t first = ALine.find_first_not_of(" \t");
  if (first == std::string::npos || ALine[first] == '#') return nullptr;  // preprocessor lines
  for (const TPattern& p : Patterns()) {
    if (std::none_of(p.Words.begin(), p.Words.end(),
                     [&](std::string_view AWord) { return ALine.find(AWord) != std::string::npos; }))
      continue;
    if (std::regex_search(ALine, p.Regex)) return p.Name;
  }
  return nullptr;
}

struct THit {
  std::string File;  // below the source folder
  int Line = 0;
  std::string Text;
  const char* Pattern = nullptr;
};

std::vector<THit> ScanSources(const fs::path& ARoot) {
  std::vector<THit> hits;
  for (const char* folder : kScanned) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(ARoot / folder)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
      const std::string rel = path.lexically_relative(ARoot).generic_string();
      if (rel.starts_with(kPlatform)) continue;
      std::ifstream in(path, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      const std::string raw = text.str();
      std::istringstream code(WithoutComments(raw)), original(raw);
      std::string line, shown;
      for (int number = 1; std::getline(code, line) && std::getline(original, shown); ++number)
        if (const char* pattern = CallByName(line)) hits.push_back({rel, number, shown, pattern});
    }
  }
  return hits;
}

const TAllowed* AllowedAt(const THit& AHit) {
  for (const TAllowed& a : kAllowed)
    if (AHit.File == a.File && AHit.Text.find(a.Snippet) != std::string::npos) return &a;
  return nullptr;
}

// The patterns against lines whose answer is known: calls by name are
// caught, calls on descriptors, names that only look alike and comments are
// not.
TEST(ByNameFileCalls, PatternsTellCallsByNameFromOthers) {
  const struct {
    const char* Code;
    bool ByName;
  } cases[] = {
      {"if (::stat(p.c_str(), &st) == 0) return;", true},
      {"return lstat(p.c_str(), &st) == 0;", true},
      {"const int fd = ::open(p.c_str(), O_RDONLY);", true},
      {"int fd = open(\"/etc/x\", O_RDONLY);", true},
      {"std::FILE* f = std::fopen(p.c_str(), \"rb\");", true},
      {"DIR* d = opendir(p.c_str());", true},
      {"if (::access(p.c_str(), W_OK) != 0) {", true},
      {"char* r = realpath(p, nullptr);", true},
      {"n = readlink(p, buf, sizeof buf);", true},
      {"statvfs(p.c_str(), &v);", true},
      {"::unlink(SocketPath().c_str());", true},
      {"if (link(from, to) != 0) return false;", true},
      {"return ::link(from, to) == 0;", true},
      {"else unlink(p);", true},
      {"fd = ::openat(AT_FDCWD, p, O_RDONLY);", true},
      {"if (fs::exists(p, ec)) return;", true},
      {"std::filesystem::remove_all(dir, ec);", true},
      {"const auto c = std::filesystem::weakly_canonical(p, ec);", true},
      {"for (fs::directory_iterator it(dir, ec), end; it != end; ++it)", true},
      {"if (it->is_regular_file(ec)) files.push_back(it->path());", true},
      {"std::ifstream in(path, std::ios::binary);", true},
      {"QFile f(name);", true},
      {"if (QFile::exists(name)) return;", true},
      {"const QFileInfo info(path);", true},
      {"if (info.isDir()) return;", true},
      {"const QDir dir(path);", true},
      {"const QStorageInfo storage(path);", true},
      {"QImageReader reader(path, \"png\");", true},
      {"if (own.load(path)) pixmap = own;", true},
      {"db.mimeTypeForFile(name);", true},
      {"FSourceEntry = FileIdentityOf(AFileName, false);", true},
      {"target.Expected = FileVersionOf(path, true);", true},
      {"::fstat(fd, &st);", false},
      {"::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW);", false},
      {"const int fd = ::openat(dir, name, O_PATH | O_NOFOLLOW);", false},
      {"DIR* d = ::fdopendir(fd);", false},
      {"::unlinkat(dir, name, AT_REMOVEDIR);", false},
      {"::readlinkat(fd, \"\", buf, sizeof buf);", false},
      {"struct stat st {};", false},
      {"const TImportChainLink link(ImportChain_, identity);", false},
      {"TSymlinkRule symlink(rules);", false},
      {"return QFile::decodeName(QByteArray::fromStdString(bytes));", false},
      {"const std::string s = QFile::encodeName(text).toStdString();", false},
      {"QIcon icon(const QFileInfo& AInfo) const override;", false},
      {"QImageReader reader(&device, format);", false},
      {"raw.erase(std::remove(raw.begin(), raw.end(), '.'), raw.end());", false},
      {"return gPictureExporter.load();", false},
      {"size_t n = gChunkSize.load(std::memory_order_relaxed);", false},
      {"image.load(QString(\":/images/\") + name);", false},
      {"const TLinkRuleLook look = LookUnderLinkRule(path);", false},
      {"FSourceEntry = source.EntryIdentity();", false},
      {"if (!ReadLinkUnderLinkRule(p, target)) break;", false},
      {"const fs::path p = fs::path(name).filename();", false},
      {"buffer.open(QIODevice::WriteOnly);", false},
      {"db.mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);", false},
      {"#include <QFile>", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CallByName(c.Code) != nullptr, c.ByName) << c.Code;

  const std::string code = "a(); // ::stat(p)\n/* fopen(p)\n  */ b(\"http://x\"); c(R\"(// x)\"); QFile f(p);\n";
  const std::string stripped = WithoutComments(code);
  EXPECT_EQ(std::count(stripped.begin(), stripped.end(), '\n'), 3);
  std::istringstream lines(stripped);
  std::string line;
  std::vector<bool> found;
  while (std::getline(lines, line)) found.push_back(CallByName(line) != nullptr);
  EXPECT_EQ(found, (std::vector<bool>{false, false, true}));
  EXPECT_NE(stripped.find("b(\"http://x\"); c(R\"(// x)\");"), std::string::npos) << stripped;
}

TEST(ByNameFileCalls, NoneOutsideThePlatformLayerButTheListedSites) {
  const fs::path root = VANTREL_SOURCE_DIR;
  ASSERT_TRUE(fs::is_directory(root / kPlatform)) << root;
  const std::vector<THit> hits = ScanSources(root);
  std::vector<const TAllowed*> used;
  for (const THit& h : hits) {
    if (const TAllowed* a = AllowedAt(h)) {
      used.push_back(a);
      continue;
    }
    ADD_FAILURE() << h.File << ":" << h.Line << ": " << h.Pattern << ": " << h.Text
                  << "\n  goes through the link-rule walk (SafeFile.h), or is listed in kAllowed with why it is safe";
  }
  for (const TAllowed& a : kAllowed)
    if (std::find(used.begin(), used.end(), &a) == used.end())
      ADD_FAILURE() << a.File << ": no call by name holds \"" << a.Snippet << "\" any more; drop it from kAllowed";
}

}  // namespace
