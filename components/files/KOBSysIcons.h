// TSysIconsImageList: the 16 x 16 icons the desktop shows for files and
// folders, found by extension (cached: one image per extension) or by path
// (a new image each time). Icons come from the MIME database (by extension:
// the name "x." + extension; by path: name and content) and the icon theme
// (the type's icon name, then its generic icon name), else from
// QFileIconProvider. An ".ico" file asked for by path shows its own picture
// when it decodes.
//
// Images are only ever added, so an index stays valid for the list's life.
// Interface thread only.
#pragma once

#include <string>

#include "components/lists/ImageList.h"
#include "foundation/containers/KOBHashTables.h"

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
