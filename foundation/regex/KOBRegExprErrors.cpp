/*
 * Turns a numeric error code into a message by scanning a fixed table of English and German texts,
 * with a generic message when no row fits.
 */
#include "foundation/regex/KOBRegExprErrors.h"

namespace {

// Both texts must be set in every row, because the lookup builds a std::string from the pointer
// and a null one is undefined behaviour.
struct ErrorTexts {
  // Codes are unique here but texts are not: 103 and 104 share theirs, so a message cannot be
  // mapped back to its code.
  RegExprErrorCodes code;
  const char* english;
  // UTF-8 bytes are written as hex escapes. The literal is split where a hex digit follows, as in
  // "\x9F" "er", or the escape would swallow the "e".
  const char* german;
};

// The texts are kept exactly as users and stored logs have always seen them,
// spelling included.
constexpr ErrorTexts kTexts[] = {
    {0, "No Errors", "Keine Fehler"},
    {100, "Null Argument", "Null Argument"},
    {101, "Regular Expression Too Big", "Regul\xC3\xA4rer Ausdruck ist zu lang"},
    {102, "Too Many Brackets ()", "Zu viele Klammern"},
    {103, "Unmatched Bracket ()", "Fehlende Klammer ()"},
    {104, "Unmatched Bracket ()", "Fehlende Klammer ()"},
    {105, "Junk On End", "Fehlerhaftes Ende des regul\xC3\xA4ren Ausdrucks"},
    {106, "*+ Operand Could Be Empty", "*+ Operant kann leer sein"},
    {107, "Nested *?+", "Verschachteltes *?+"},
    {108, "Bad Hex Digit", "Falsche HEX Zahl"},
    {109, "Invalid [] Range", "Invalide Menge []"},
    {110, "Trailing \\", "Abschlie\xC3\x9F" "endes \\"},
    {111, "No Hex Code After \\x", "Kein HEX Code nach \\x"},
    {112, "Hex Code After \\x Too Big", "HEX Code nach \\x zu gro\xC3\x9F"},
    {113, "Unmatched []", "Fehlende Klammer []"},
    {114, "Internal Urp", "Internal Urp"},
    {115, "Meta Character ?+*{ without reference", "Metazeichen ?+*{ ohne Bezug"},
    {116, "Trailing \\", "Abschlie\xC3\x9F" "endes \\"},
    {119, "RarseAtom Internal Disaster", "RarseAtom Internal Disaster"},
    {122, "Braces Argument Too Big", "Quantor {} zu gro\xC3\x9F"},
    {124, "Brace Min Param Greater then Max", "Min-Quantor gr\xC3\xB6\xC3\x9F" "er als Max-Quantor"},
    {125, "Unclosed (?#Comment)", "Ungeschlossener (?#Kommentar)"},
    {127, "Urecognized Modifier", "Unbekannter Modifikator"},
    {128, "LinePairedSeparator must countain two different chars or no chars at all",
     "LinePairedSeparator muss zwei verschiedene oder kein Char enthalten"},
    {1020, "Match Aborted: Too Much Backtracking", "Suche abgebrochen: zu viel Backtracking"},
    {1021, "Input Too Long", "Eingabe zu lang"},
    {1022, "Search Cancelled", "Suche abgebrochen"},
};

}  // namespace

std::string RegExprErrorTextUTF8(RegExprErrorCodes AErrorID, int32_t ALanguage) {
  const bool german = ALanguage == 1;
  // A linear scan copes with the gaps between codes and needs no sorted rows.
  for (const ErrorTexts& t : kTexts) {
    if (t.code == AErrorID) return german ? t.german : t.english;
  }
  // Code 1003 has no row, so language 1 gives "Unbekannter Fehler".
  return german ? "Unbekannter Fehler" : "Unknown Error";
}
