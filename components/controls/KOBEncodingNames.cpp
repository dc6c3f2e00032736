/*
 * Turns the numeric ids of encodings and line breaks into names for the user. Ids with a text of
 * their own are answered by a switch, and the rest go to the engine's EncodingToName and
 * LineBreakToName, so a new engine id needs no entry here to get a name.
 */
#include "components/controls/KOBEncodingNames.h"

#include "texts/SprResGlobal.h"
#include "textengine/textfiles/KOBTextFiles.h"

void CodePageDisplayName(int32_t ACodePage, bool ALong, std::string& AName) {
  // The short form uses no interface texts, so it stays the same in every language.
  if (!ALong) {
    if (ACodePage == 2)
      AName = "AUTO";
    else if (ACodePage == 3)
      AName = "KEEP";
    else
      AName = EncodingToName(ACodePage, false);
    return;
  }
  switch (ACodePage) {
    case 0: AName = "ASCII (7 BIT)"; break;
    case 1: AName = "WINDOWS CODEPAGE (ANSI)"; break;
    case 2: AName = SprResText(258); break;
    case 3: AName = SprResText(104); break;
    case 1200: AName = "UTF-16 Little Endian"; break;
    case 1201: AName = "UTF-16 Big Endian"; break;
    // A fixed code-page name is joined to a translated text: 1252 gives "WINDOWS-1252 (", text 407
    // and ")".
    case 1250: AName = "WINDOWS-1250 (" + SprResText(406) + ")"; break;
    case 1251: AName = "WINDOWS-1251 (" + SprResText(394) + ")"; break;
    case 1252: AName = "WINDOWS-1252 (" + SprResText(407) + ")"; break;
    case 1253: AName = "WINDOWS-1253 (" + SprResText(393) + ")"; break;
    case 12000: AName = "UTF-32 Little Endian"; break;
    case 12001: AName = "UTF-32 Big Endian"; break;
    case 64999: AName = "UTF-7 ANSI"; break;
    case 65000: AName = "UTF-7"; break;
    case 65001: AName = "UTF-8"; break;
    case 65002: AName = "UTF-8 BOM"; break;
    case 88591: AName = "LATIN-1 (ISO 8859-1)"; break;
    case 88592: AName = "LATIN-2 (ISO 8859-2)"; break;
    default: AName = EncodingToName(ACodePage, true); break;
  }
}

void LineBreakDisplayName(int32_t ALineBreak, bool ALong, std::string& AName) {
  switch (ALineBreak) {
    // Texts 258 and 104 also serve ids 2 and 3 in CodePageDisplayName, so both boxes word these
    // choices alike.
    case 2: AName = ALong ? SprResText(258) : "AUTO"; break;
    case 3: AName = ALong ? SprResText(104) : "KEEP"; break;
    case 4: AName = ALong ? SprResText(119) : "SYSTEM"; break;
    case 5: AName = "BINARY"; break;
    // The ids follow no single rule, so do not compute one from a character: 1310 is 13 and 10
    // side by side, 21 is the decimal value of U+0015, 12028 holds the hex digits of U+2028 after
    // adding 10000, and 10000 itself stands for U+000C.
    case 1310: AName = "CRLF - Windows, DOS, OS/2, CP/M, TOS (U+000D + U+000A)"; break;
    case 10: AName = "LF - Unix, Linux, macOS, Mac OS X, AmigaOS, BSD (U+000A)"; break;
    case 13: AName = "CR - Classic Mac OS, Apple II, Commodore (U+000D)"; break;
    case 21: AName = "NL - AIX OS, IBM Mainframe Systems, OS/390 (U+0015)"; break;
    case 10000: AName = "FF - Unicode Form Feed (U+000C)"; break;
    case 10085: AName = "NEL - Unicode New Line (U+0085)"; break;
    case 12028: AName = "LS - Unicode Line Seperator (U+2028)"; break;
    case 12029: AName = "PS - Unicode Paragraph Separator (U+2029)"; break;
    case 11: AName = "VT - Vertical Tab (U+000B)"; break;
    default: AName = LineBreakToName(ALineBreak, ALong); break;
  }
}
