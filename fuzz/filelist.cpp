// File-list files on outside bytes: the input is a file-list file in the
// work folder, beside a few files, a folder and a second file list that
// names the input back (so that lines may name them relatively, and lists
// import each other). It is imported into a list, whose paths are exported
// and imported into a second list that takes file-list files as plain files.
// What must hold:
//  - import ends (lists naming each other are read once each) and never
//    crashes;
//  - every imported path is absolute, holds no NUL, does not end in a blank
//    or a control character (trimmed) unless a file of that very name is
//    there, and names an existing file, not a folder;
//  - export -> import gives the same paths in the same order (but for a
//    path with a line break, which the export leaves out and names).
#include <QApplication>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "filelist/FileListModel.h"
#include "fuzz/FuzzSupport.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

std::vector<std::string> Paths(const TFileListModel& AModel) {
  std::vector<std::string> paths;
  for (const TFileListViewItem& item : AModel.Items()) paths.push_back(item.Path);
  return paths;
}

// A list without a window: no icons, no progress window, no readers.
void Quiet(TFileListModel& AModel) {
  AModel.ShowFileIcons = false;
  AModel.ShowFileSearchProgressDialog = false;
  AModel.SetContentReadersOff();
  AModel.SetReadOutAttributes(false);
}

void WriteFile(const std::string& APath, const std::string& AText) {
  FUZZ_CHECK(SaveTextToFile(AText, APath, cpUTF8, false, false), "cannot write the fixture " + APath);
}

constexpr const char* kBlankEnded = "/t.txt ";

// The files the lines may name, made once.
void MakeFixture(const std::string& AFolder) {
  ::mkdir((AFolder + "/sub").c_str(), 0700);
  WriteFile(AFolder + "/a.txt", "a\n");
  WriteFile(AFolder + "/b c.txt", "b\n");
  WriteFile(AFolder + "/.hidden", "h\n");
  WriteFile(AFolder + "/sub/c.txt", "c\n");
  WriteFile(AFolder + "/back.filelist", "in.filelist\r\nsub/c.txt\r\n");
  // Names that are no UTF-8, or end in a blank, are bytes a line names too.
  WriteFile(AFolder + "/b\xFF.txt", "l\n");
  WriteFile(AFolder + kBlankEnded, "t\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_filelist";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)app;
  static fuzz::TInputFile input({"in.filelist"});
  static const bool fixture = (MakeFixture(fuzz::WorkFolder()), true);
  (void)fixture;
  input.Write(AData, ASize);
  const std::string exported = fuzz::WorkFolder() + "/out.filelist";
  // No line may reach an earlier run's export.
  std::remove(exported.c_str());

  TFileListModel list;
  Quiet(list);
  list.ImportFileList(input.Path(), true);
  for (const std::string& path : Paths(list)) {
    FUZZ_CHECK(!path.empty() && path.front() == '/', "an imported path is not absolute: " + path);
    FUZZ_CHECK(path.find('\0') == std::string::npos, "an imported path holds a NUL: " + path);
    FUZZ_CHECK(static_cast<unsigned char>(path.back()) > 32 || path == fuzz::WorkFolder() + kBlankEnded,
               "an imported path ends untrimmed: " + path);
    struct stat st;
    FUZZ_CHECK(::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode), "an imported path names no file: " + path);
  }

  TStrArray unlisted;
  FUZZ_CHECK(list.ExportFileList(exported, &unlisted), "the export failed");
  TFileListModel again;
  Quiet(again);
  // The exported lists are lines, not lists to follow again.
  again.AllowFileListImport = false;
  FUZZ_CHECK(again.ImportFileList(exported, true), "the export does not import");
  std::vector<std::string> expected;
  for (const std::string& path : Paths(list))
    if (path.find_first_of("\r\n") == std::string::npos) expected.push_back(path);
  FUZZ_CHECK(unlisted.size() + expected.size() == Paths(list).size(), "the export left out other paths");
  FUZZ_CHECK(Paths(again) == expected, "export -> import gives another list");
  return 0;
}
