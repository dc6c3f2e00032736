/*
 * Sorts folder entries into folders, files and the rest, and builds yes/no answers, lists and
 * totals from that. The three folder functions read listings through a TFinderFileSystem of their
 * own and share Classify, so they agree on what a folder is. GetSubDirs calls DirHasSubDirs for
 * each folder it lists, while GetDirStatistics walks all levels with one stack. Error texts from
 * the reads are dropped; callers see only false, an empty list or zero counts.
 */
#include "components/files/KOBFileAndDirFuncs.h"

#include <QFile>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "components/files/KOBFileFinderObjects.h"
#include "foundation/basic/KOBBasic.h"

namespace {

using TKind = TFinderFileSystem::TKind;

std::string WithSlash(const std::string& p) { return !p.empty() && p.back() == '/' ? p : p + "/"; }

// What an entry is, links resolved one step: Folder for a folder or a link
// to one (ALink tells them apart), File for a regular file or a link to one,
// Other for the rest and dangling links. ASize receives a file's size.
TKind Classify(TFinderFileSystem& fs, const std::string& path, TKind kind, bool& isLink, int64_t& size) {
  isLink = false;
  size = 0;
  TSearchRec rec;
  std::string error;
  // These kinds are taken from the listing without a Stat, so isLink stays false for them; only
  // links and unknown kinds may cost two.
  if (kind == TKind::Folder) return kind;
  if (kind == TKind::Other) return kind;
  if (kind == TKind::Unknown || kind == TKind::Link) {
    if (!fs.Stat(path, false, rec, error)) return TKind::Other;
    if (S_ISLNK(rec.Mode)) {
      isLink = true;
      // The second Stat overwrites rec with the target, so the mode tests below judge what the
      // link points to.
      if (!fs.Stat(path, true, rec, error)) return TKind::Other;
    }
    if (S_ISDIR(rec.Mode)) return TKind::Folder;
    if (!S_ISREG(rec.Mode)) return TKind::Other;
    size = rec.Size;
    return TKind::File;
  }
  // The listing lacks only the size. A file that vanished since then becomes Other and is not
  // counted.
  if (!fs.Stat(path, false, rec, error)) return TKind::Other;
  size = rec.Size;
  return TKind::File;
}

// Adds in 64 bits, so the sum cannot wrap before it is capped: 2147483647 plus 1 stays 2147483647.
void AddClamped(int32_t& a, int64_t b) {
  a = static_cast<int32_t>(std::min<int64_t>(int64_t(a) + b, std::numeric_limits<int32_t>::max()));
}

}  // namespace

bool DirHasSubDirs(const std::string& AFolder) {
  TFinderFileSystem fs;
  std::vector<TFinderFileSystem::TEntry> entries;
  std::string error;
  TRefusedLink refusedLink;
  if (!fs.ReadFolder(WithSlash(AFolder), entries, error, refusedLink)) return false;
  for (const auto& e : entries) {
    if (e.Name[0] == '.') continue;
    bool isLink;
    int64_t size;
    if (Classify(fs, WithSlash(AFolder) + e.Name, e.Kind, isLink, size) == TKind::Folder) return true;
  }
  return false;
}

void GetSubDirs(const std::string& AFolder, TDirInfoRecArr& ADirs) {
  ADirs.clear();
  TFinderFileSystem fs;
  std::vector<TFinderFileSystem::TEntry> entries;
  std::string error;
  TRefusedLink refusedLink;
  const std::string base = WithSlash(AFolder);
  if (!fs.ReadFolder(base, entries, error, refusedLink)) return;
  for (const auto& e : entries) {
    bool isLink;
    int64_t size;
    const std::string path = base + e.Name;
    if (Classify(fs, path, e.Kind, isLink, size) != TKind::Folder) continue;
    // Reads each subfolder once more for the flag. The flag leaves hidden subfolders out, though
    // this list holds them.
    ADirs.push_back({e.Name, path, DirHasSubDirs(path)});
  }
}

bool GetDirStatistics(const std::string& AFolder, int32_t& AFileCount, int32_t& AFileCountTop,
                      int32_t& AFolderCount, int32_t& AFolderCountTop, int64_t& ASize, int32_t& ADepth,
                      bool AIncludeHidden) {
  AFileCount = AFileCountTop = AFolderCount = AFolderCountTop = ADepth = 0;
  ASize = 0;
  if (!PathIsDirectory(AFolder)) return false;
  TFinderFileSystem fs;
  struct TFrame {
    std::string Folder;
    std::vector<TFinderFileSystem::TEntry> Entries;
    size_t Next = 0;
    // Needed beside MaxSubDepth, whose 0 means either no subfolder or only flat ones.
    bool HasSub = false;
    int32_t MaxSubDepth = 0;
  };
  std::vector<TFrame> stack;
  auto enter = [&](const std::string& folder) {
    TFrame f;
    f.Folder = WithSlash(folder);
    std::string error;
    TRefusedLink refusedLink;
    fs.ReadFolder(f.Folder, f.Entries, error, refusedLink);  // unreadable: no content
    stack.push_back(std::move(f));
  };
  enter(AFolder);
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    if (frame.Next >= frame.Entries.size()) {
      // For a folder holding a, which holds an empty b: b yields 0, a yields 0 + 1 = 1, the start
      // folder 1 + 1 = 2. The value is taken before the pop destroys the frame.
      const int32_t depth = frame.HasSub ? frame.MaxSubDepth + 1 : 0;
      stack.pop_back();
      if (stack.empty()) {
        ADepth = depth;
      } else {
        stack.back().MaxSubDepth = std::max(stack.back().MaxSubDepth, depth);
      }
      continue;
    }
    // Next moves on before the entry is handled, so the walk resumes behind a subfolder once that
    // is finished.
    const auto& e = frame.Entries[frame.Next++];
    if (!AIncludeHidden && e.Name[0] == '.') continue;
    const bool top = stack.size() == 1;
    const std::string path = frame.Folder + e.Name;
    bool isLink;
    int64_t size;
    const TKind kind = Classify(fs, path, e.Kind, isLink, size);
    if (kind == TKind::File) {
      AddClamped(AFileCount, 1);
      if (top) AddClamped(AFileCountTop, 1);
      ASize += size;
    } else if (kind == TKind::Folder) {
      AddClamped(AFolderCount, 1);
      if (top) AddClamped(AFolderCountTop, 1);
      // Set before enter, which may move the frames. A link counts here too, so a folder holding
      // only a link to a folder has depth 1.
      frame.HasSub = true;
      if (!isLink) enter(path);  // invalidates `frame`
    }
  }
  return true;
}

std::string GetSpecialFolderPath(int32_t AKind) {
  QStandardPaths::StandardLocation where;
  switch (AKind) {
    case 0: where = QStandardPaths::DesktopLocation; break;
    case 1: where = QStandardPaths::HomeLocation; break;
    default: return {};
  }
  const QStringList paths = QStandardPaths::standardLocations(where);
  if (paths.isEmpty()) return {};
  // Encodes the path as the bytes Qt uses for file names, matching the byte paths elsewhere here.
  return QFile::encodeName(paths.first()).toStdString();
}
