// KOBEncodingNames: the names under which the encoding and line-break boxes
// show their items in the interface language.
//
// Both have the shape of the boxes' NameFunction. The translated parts are
// read from the interface-text table at each call, so a box that rebuilds its
// items after a language switch shows the new names. Interface thread only.
#pragma once

#include <cstdint>
#include <string>

// Long form: the display name ("LATIN-1 (ISO 8859-1)", "WINDOWS-1252
// (Western European)", text 258 for 2 …); short form: "AUTO", "KEEP" or the
// short upper-case name of the encoding.
void CodePageDisplayName(int32_t ACodePage, bool ALong, std::string& AName);
// The nine kinds have one name in both forms; 2 to 5 and unknown values
// follow the engine's names, translated where the table has them.
void LineBreakDisplayName(int32_t ALineBreak, bool ALong, std::string& AName);
