// TSysIconsImageList: the 16 x 16 icons the desktop shows for files and
// folders, found by extension (cached: one image per extension) or by path
// (a new image each time). Icons come from the MIME database (by extension:
// the name "x." + extension; by path: TShellIconProvider) and the icon theme
// (the type's icon name, then its generic icon name), else from Qt's style.
// An ".ico" file asked for by path shows its own picture when it decodes.
// What a path is comes from a look under the link rule (SafeFile.h): nothing
// behind another user's link is looked at or read.
//
// TShellIconProvider: the icon and type name of a path for Qt's file dialogs
// and file models, decided by the name and the file type alone. No
// file is opened to guess its type, so that a FIFO, a device or a file in
// /proc whose reading blocks (/proc/kmsg) never stalls the listing, and a
// network folder is not read file by file. Stateless: the program's dialogs
// share one (Shared).
//
// Images are only ever added, so an index stays valid for the list's life.
// The image list: interface thread only.
#pragma once

#include <QFileIconProvider>
#include <cstdint>
#include <string>

#include "components/lists/ImageList.h"
#include "foundation/containers/KOBHashTables.h"

// An ".ico" file larger than this shows the icon of its type instead of
// its own picture: it is read whole.
inline constexpr int64_t kMaxOwnIconFileSize = int64_t{4} << 20;

class TShellIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& AInfo) const override;
  QString type(const QFileInfo& AInfo) const override;
  // The one provider the program's dialogs share (it outlives them).
  static TShellIconProvider& Shared();
};

class TSysIconsImageList : public TImageList {
 public:
  enum TMode { imByExtension = 0, imByPath = 1, imByPathCached = 2 };

  TSysIconsImageList();

  // "EXE" and "ICO" files by path (their icons may differ per file, never
  // cached), every other file by its extension.
  int32_t GetFileIconIndex(const std::string& AFileName);
  // The icon of the first folder asked for stands for all folders.
  int32_t GetFolderIconIndex(const std::string& AFolder);
  int32_t GetPathIconIndex(const std::string& APath);
  // -1 when the extension (upper case, no dot) has no cached image.
  int32_t GetCachedIconIndex(const std::string& AExtension) const;
  // -1 when no icon is found (nothing is cached then).
  int32_t AddIcon(const std::string& AText, int32_t AMode);

  int32_t FolderIconIndex = -1;

 private:
  TStrIntHashTable ExtensionCache_{263};
};
