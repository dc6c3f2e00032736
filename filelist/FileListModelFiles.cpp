// File-list files: one path per line, written as UTF-8 with CR LF through
// the safe writer; read in any detected encoding.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "components/files/KOBFileFinderObjects.h"
#include "filelist/FileListModel.h"
#include "foundation/platform/SafeFile.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

// Blanks and control bytes around a line are no part of its path.
std::string TrimLine(const std::string& ALine) {
  size_t first = 0, last = ALine.size();
  while (first < last && static_cast<unsigned char>(ALine[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(ALine[last - 1]) <= 32) --last;
  return ALine.substr(first, last - first);
}

std::string FolderOf(const std::string& APath) {
  const size_t slash = APath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : APath.substr(0, slash);
}

}  // namespace

bool TFileListModel::ExportFileList(const std::string& AFileName, TStrArray* AUnlisted,
                                    std::string* ARefusedLink) const {
  if (ARefusedLink) ARefusedLink->clear();
  std::string text;
  for (const TFileListViewItem& item : Items_) {
    // A line break inside a path cannot be written in a format of lines.
    if (item.Path.find_first_of("\r\n") != std::string::npos) {
      if (AUnlisted) AUnlisted->push_back(item.Path);
      continue;
    }
    text += item.Path;
    text += "\r\n";
  }
  TSafeWriteReport report;
  const bool written = SaveTextToFile(text, AFileName, cpUTF8, false, false, &report);
  if (!written && ARefusedLink && report.Refusal == TSafeWriteRefusal::LinkOwner) *ARefusedLink = report.Path;
  return written;
}

bool TFileListModel::ImportFileList(const std::string& AFileName, bool AFinishAdding, TImportReport* AReport) {
  // A name with a NUL would reach the system cut short, as another file's.
  if (AFileName.find('\0') != std::string::npos) return false;
  // Read as a source is: not through a link the link rule refuses.
  TReadOnlyFile file;
  TSafeWriteReport refused;
  mode_t kind = 0;
  const TReadOnlyFile::TOpen opened = OpenSourceUnderLinkRule(AFileName, file, refused, &kind);
  const int openError = errno;
  if (AReport) AReport->Kind = kind;
  if (opened != TReadOnlyFile::TOpen::Ok) {
    if (AReport && refused.Refusal != TSafeWriteRefusal::None) AReport->RefusedLink = refused.Path;
    else if (AReport && opened == TReadOnlyFile::TOpen::NotRegular && kind != 0)
      AReport->Error = NotARegularFileReason(kind);
    else if (AReport && opened != TReadOnlyFile::TOpen::Missing)
      AReport->Error = std::strerror(openError != 0 ? openError : EIO);
    return false;
  }
  if (file.Size() > kMaxFileListSize) {
    if (AReport) AReport->TooLarge = true;
    return false;
  }
  const std::pair<uint64_t, uint64_t> identity{file.Identity().Device, file.Identity().Inode};
  // A list already being read (it names itself, or lists name each other)
  // is not read again.
  if (std::find(ImportChain_.begin(), ImportChain_.end(), identity) != ImportChain_.end()) return false;
  TStrArray lines;
  try {
    TCodePageID encoding;
    bool hasBOM;
    std::string text;
    DetectAndLoadTextFromFile(std::move(file), AFileName, cpAutoDetect, encoding, hasBOM, text);
    TextToLines(lines, text);
  } catch (const std::exception& e) {
    if (AReport) AReport->Error = FileErrorReason(e);
    return false;
  }
  ImportChain_.push_back(identity);
  const std::string folder = FolderOf(AFileName);
  // The list's own look at a path: a line that holds a NUL names no file.
  TFinderFileSystem fs;
  for (const std::string& raw : lines) {
    std::string path = TrimLine(raw);
    if (path.empty()) continue;
    if (path.front() != '/') path = (folder == "/" ? "/" : folder + "/") + path;
    TSearchRec entry;
    std::string error;
    const bool looked = fs.Stat(path, true, entry, error);
    if (looked && S_ISDIR(entry.Mode)) continue;
    if (looked && AReport) ++AReport->Paths;
    // One that cannot be looked at goes to the adding too, which says why
    // it is not listed; one that names nothing (missing, a link to nowhere,
    // a NUL in it) it passes over unsaid, as a line naming a folder is.
    AddPath(path, false);
  }
  ImportChain_.pop_back();
  if (AFinishAdding) FinishAdding();
  return true;
}

bool TFileListModel::ImportFileLists(const TStrArray& AFiles, bool AFinishAdding) {
  if (AFiles.empty()) return false;
  for (const std::string& file : AFiles) ImportFileList(file, false);
  if (AFinishAdding) FinishAdding();
  return true;
}

void TFileListModel::ImportFileListChained(const std::string& AFileName) {
  try {
    ImportFileList(AFileName, false);
  } catch (const std::exception&) {
    // The file-list file itself is still offered as an item.
  }
}
