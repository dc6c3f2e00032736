// KOBWebTextFuncs: stateless functions for web-style text: percent-encoding
// of URLs, removal of mark-up tags, links for web and e-mail addresses, and
// HTML character references. Texts are UTF-8; the URL functions work on
// bytes, the reference functions on characters.
//
// Nothing here reports an error or drops text it cannot read: malformed
// escapes, references and UTF-8 sequences are copied as they are, and a NUL is
// an ordinary character. The linkifiers run regular expressions; a search
// stopped by the matcher's work budget leaves the text unchanged and puts the
// matcher's error code into the optional AError (0 otherwise).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One named character reference: the name and its code point.
struct THTMLEntity {
  const char* Name;
  char32_t CodePoint;
};
// The named references that are decoded, in code-point order (178 rows).
// Encoding uses every row except "nbsp".
inline constexpr int kHTMLEntityCount = 178;
extern const THTMLEntity kHTMLEntities[kHTMLEntityCount];

// Every byte except "*-.0-9@A-Z_a-z" as "%" and two upper-case hex digits.
std::string URLEncode(std::string_view AText);

// Percent escapes decoded: with ACodePage 65001 each escape gives its byte,
// with 88591 the ISO-8859-1 character of that byte in UTF-8, with any other
// code page a valid escape gives nothing. A "%" not followed by hex digits is
// copied with what follows it.
std::string URLDecode(std::string_view AText, int32_t ACodePage);

// The text without everything from a "<" to the next ">". A "<" that no ">"
// follows is copied with the rest of the text.
std::string StripHTMLTags(std::string_view AText);

// Web addresses that stand between white space become <a href> links.
std::string LinkifyURLs(std::string_view AText, int32_t* AError = nullptr);
// E-mail addresses become mailto links.
std::string LinkifyEmails(std::string_view AText, int32_t* AError = nullptr);

// Named (case-sensitive, the table above) and numeric references ("&#65;",
// "&#x41;", "&#X41;") replaced by their characters. A reference that names
// nothing, or a number that is no Unicode scalar value, stays as written;
// every "&" that starts no reference stays.
std::string DecodeHTMLEntities(std::string_view AText);

// The characters of the table (except U+00A0) as "&name;", every other
// character outside ASCII as "&#decimal;", ASCII other than '"', '&', '<' and
// '>' copied. A byte that starts no valid UTF-8 sequence is written as the
// reference of its byte value.
std::string EncodeHTMLEntities(std::string_view AText);
