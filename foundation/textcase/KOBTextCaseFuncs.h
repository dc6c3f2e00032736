// KOBTextCaseFuncs: writing modes (the TWritingType values behind ChangeCase),
// accent folding, transcription of German umlauts, a separator before
// capitals, and tests and edits on sets of characters. All functions take
// UTF-8 text and return a new string; none keeps state.
//
// Case mapping is always without a language (root rules, full mapping: "ß"
// upper-cases to "SS"), whatever the process locale is.
//
// The functions that walk a text character by character read each UTF-8
// sequence as its code point and write it back. A byte that starts no valid
// sequence (a stray continuation byte, a truncated sequence, an overlong form,
// an encoded surrogate) counts as one character whose code point is the
// byte's value, so it comes out as the UTF-8 form of that Latin-1 character.
// A NUL is an ordinary character; nothing ends a walk before the text ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True when the upper-case and lower-case forms of the character differ, and
// always for "ß".
bool IsCasedLetter(std::string_view ACh);

// Accented Latin letters folded to their base letters ("Łódź" -> "Lodz",
// "Æ" -> "A"); "ß", "Þ", "þ", "ı" and non-Latin letters stay as they are.
std::string RemoveAccents(std::string_view AText);

// "ä" -> "ae", "ö" -> "oe", "ü" -> "ue", "ß" -> "ss"; the capitals become
// "AE"/"OE"/"UE", or with AByContext "Ae"/"Oe"/"Ue" before a lower-case
// character (ReplaceUmlautsByContext).
std::string ReplaceUmlauts(std::string_view AText, bool AByContext);
std::string ReplaceUmlautsByContext(std::string_view AText);

// ASeparator before each capital that follows a character other than a space
// (and is not the first character): "HelloWorld" -> "Hello World".
std::string InsertSeparatorBeforeCapitals(std::string_view AText, std::string_view ASeparator);

// Every word capitalised, the rest of it lower-cased; any character that is
// not a cased letter starts a new word ("o'neil 3rd" -> "O'Neil 3Rd").
std::string UpperCaseWords(std::string_view AText);

// The first character upper-cased, the rest unchanged byte for byte.
std::string UpperCaseFirstLetter(std::string_view AText);

// Every character upper- or lower-cased at random (a per-thread generator).
std::string RandomCase(std::string_view AText);

// The text in writing mode AMode (a TWritingType value): 0 unchanged,
// 1 upper case, 2 lower case, 3 UpperCaseWords, 4 UpperCaseFirstLetter,
// 5 RandomCase. Any other mode returns the text unchanged.
std::string ChangeCase(std::string_view AText, int32_t AMode);

// AText followed by each character of AChars it does not contain yet (a
// character repeated in AChars is added once).
std::string AddMissingChars(std::string_view AText, std::string_view AChars);

// AText without every character that occurs in AChars.
std::string RemoveChars(std::string_view AText, std::string_view AChars);

// True when every character of AChars occurs in AText (also for empty AChars).
bool ContainsAllChars(std::string_view AText, std::string_view AChars);
