// Shortening a file path to a width in pixels, as the progress dialogs and
// the multi-label show paths: the file name stays whole and the folder part
// is elided in the middle; a name too wide on its own is elided in the
// middle. Interface thread only (fonts).
#pragma once

#include <string>

class QFontMetrics;

// APath when it fits AWidth; otherwise the shortened form, never wider than
// AWidth (an empty text for a width of 0 or less). When the name fits but
// not even the ellipsis before it, the end of the path, marked as cut.
std::string ShortenPathToWidth(const std::string& APath, int AWidth, const QFontMetrics& AMetrics);
