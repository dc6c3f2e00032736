// File-type categories of the file list (0 folder, 1 text, 2 image, 3 audio,
// 4 video, 5 document, 6 spreadsheet, 7 website, 8 font, 9 executable,
// 10 archive, 11 playlist, 12 other) and putting files on the clipboard.
//
// Categories come from the extension alone (ASCII upper case, no dot); they
// are not the dialog filter's extension groups (KOBFileExtensions.h).
// Files go on the clipboard as "text/uri-list" plus
// "x-special/gnome-copied-files" (the file managers' copy-or-cut marker).
// Clipboard functions run on the user-interface thread.
#pragma once

#include <string>

#include "foundation/basic/KOBBasic.h"

class QMimeData;

using TFileTypeCategory = int32_t;

// 12 for an extension the table does not hold, the empty one included.
TFileTypeCategory GetFileTypeFromExtension(const std::string& AExtension);
// The English name; "" outside 0 to 12.
std::string GetFileTypeName(int32_t ACategory, bool APlural);
// The name from the interface-text table; the fixed "Playlist"/"Playlists"
// for 11; "" outside 0 to 12.
std::string GetFileTypeNameLang(int32_t ACategory);
std::string GetFileTypeNamePluralLang(int32_t ACategory);

// The clipboard data for AFiles: a URI list of the paths, and the marker
// "cut" for ADropEffect 2 (move), else "copy". Caller owns the result.
QMimeData* MakeClipboardFilesData(const TStrArray& AFiles, int32_t ADropEffect);
// Puts MakeClipboardFilesData on the system clipboard.
void SetClipboardFiles(const TStrArray& AFiles, int32_t ADropEffect);
void CopyFilesToClipboard(const TStrArray& AFiles, int32_t ADropEffect);
