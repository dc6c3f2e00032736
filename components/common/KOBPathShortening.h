// Shortening a file path to a width in pixels, as the progress dialogs and
// the multi-label show paths: the file name stays whole and the folder part
// is elided in the middle; a name too wide on its own is elided in the
// middle. Interface thread only (fonts).
#pragma once

#include <string>

class QFontMetrics;

// APath when it fits AWidth; otherwise the shortened form (which may be
// empty when not even the ellipsis fits).
std::string ShortenPathToWidth(const std::string& APath, int AWidth, const QFontMetrics& AMetrics);
