// Single-byte code-page tables (our own constant tables, made from the
// published mappings) and the system's ANSI code page.
//
// Supported ids (the encoding identifiers of the text files): 1250, 1251,
// 1252, 1253 (Windows), 88591 (ISO-8859-1), 88592 (ISO-8859-2).
// Bytes that a Windows table leaves undefined map to the code point of the
// same value (0x81 -> U+0081), so reading and writing back is lossless.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True for the ids above.
bool IsSingleByteCodePage(int32_t codePage);

// Bytes in the code page -> UTF-8. An unsupported id copies the bytes.
std::string SingleByteToUTF8(std::string_view bytes, int32_t codePage);

// Bytes in code page 437 -> UTF-8 (not one of the ids above).
std::string CodePage437ToUTF8(std::string_view bytes);

// UTF-8 -> bytes in the code page. A character the code page lacks, and
// every malformed UTF-8 sequence, becomes one '?' per code point / sequence.
// An unsupported id copies the bytes.
std::string UTF8ToSingleByte(std::string_view utf8, int32_t codePage);

// The system's ANSI code page (1250..1253), chosen at start from the
// system's locale (AnsiCodePageForLocale); 1252 until set. Set it before threads start. Values
// other than 1250..1253 are ignored.
int32_t AnsiCodePage();
void SetAnsiCodePage(int32_t codePage);
// The table for a two-letter interface language code: 1250 for pl cs sk hu sl
// hr ro, 1251 for ru uk bg sr, 1253 for el, otherwise 1252.
int32_t AnsiCodePageForLanguage(std::string_view languageCode);
// The table for the system's locale name ("ru_RU.UTF-8"), as Windows takes
// its ANSI code page from the system locale, not from a program's language.
// A locale that names no language ("", "C", "C.UTF-8", "POSIX") leaves the
// choice to the interface language code.
int32_t AnsiCodePageForLocale(std::string_view localeName, std::string_view interfaceLanguageCode);
// The locale that decides character types: the first non-empty one of
// LC_ALL, LC_CTYPE and LANG; empty when none is set.
std::string SystemLocaleName();
