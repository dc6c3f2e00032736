// Extension groups of the open-file dialog's filter text, the filter entries
// built from them, and the same filter text as Qt name filters. Plain C++:
// the file list, the command line and the tests use it without a display.
//
// Extensions are compared in ASCII upper case without the dot; the group
// numbers are fixed (0 text, 1 image, 2 audio, 3 video, 4 document, 5 web
// page, 6 font, 7 anything else, the empty extension included).
#pragma once

#include <string>
#include <vector>

#include "foundation/basic/KOBBasic.h"

struct TExtensionCategoryGroup {
  int32_t Category = 0;
  TStrArray Extensions;
};
using TExtensionCategoryGroupArr = std::vector<TExtensionCategoryGroup>;

// The group (0 to 7) of an extension given without dot.
int32_t GetExtensionCategory(const std::string& AExtension);
// One group per group number that occurs, in the order of first occurrence;
// the extensions stay as given, in input order.
TExtensionCategoryGroupArr GroupExtensionsByCategory(const TStrArray& AExtensions);
// AName + " (*.a;*.b)|*.a;*.b" with the extensions in ASCII lower case, or
// AName + " (*.*)|*.*" without extensions.
void BuildDialogFilterEntry(const std::string& AName, const TStrArray& AExtensions,
                            std::string& AResult);
// The dialog filter text ("Images (*.png;*.jpg)|*.png;*.jpg|All Files|*.*")
// as the name filters a Qt file dialog takes ("Images (*.png *.jpg)",
// "All Files (*)"): each caption keeps its text before " (", followed by the
// patterns separated by blanks. "*.*" becomes "*", since on this platform a
// file without an extension is a file too. A trailing caption without
// patterns is dropped.
TStrArray DialogFilterToQtNameFilters(const std::string& ADialogFilter);
