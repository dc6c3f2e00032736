#pragma once
// Horizontal text alignment shared by the value boxes, the list view's columns
// and the options panel; the stored values are those of settings files.
#include <cstdint>

enum TAlignment : int32_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
