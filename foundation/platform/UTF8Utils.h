// UTF-8 and UTF-16 helpers shared by every subsystem: sequence lengths,
// code-point decoding and encoding, and the conversions between UTF-8 and
// UTF-16 with the system's replacement rules:
//  - UTF-8 to UTF-16: every malformed sequence, overlong form, encoded
//    surrogate, value above U+10FFFF, U+FFFE and U+FFFF becomes one '?';
//  - UTF-16 to UTF-8: unpaired surrogates are left out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFFu;

// Bytes of the sequence that starts at `pos`: the lead byte plus as many
// continuation bytes as it announces and as actually follow (so a truncated
// sequence counts only as far as it goes); a lone continuation byte or a byte
// F8..FF counts 1. Returns 0 when pos is at or past the end.
size_t UTF8SeqLen(std::string_view s, size_t pos);

// Decodes the sequence at `pos`; `len` receives UTF8SeqLen. Returns
// kInvalidCodePoint for a malformed, truncated or overlong sequence, an
// encoded surrogate or a value above U+10FFFF.
char32_t UTF8DecodeAt(std::string_view s, size_t pos, size_t& len);

// Bytes of the character at `pos` when malformed bytes stand alone: the
// length of a sequence UTF8DecodeAt accepts, else 1 (each byte of a
// malformed, truncated or overlong sequence is a character of its own).
// Returns 0 when pos is at or past the end.
size_t UTF8CharOrByteLen(std::string_view s, size_t pos);

// The UTF-8 form of a code point (surrogates and values up to U+10FFFF are
// encoded as they are; larger values give an empty string).
std::string UTF8Encode(char32_t cp);
void UTF8Append(std::string& out, char32_t cp);

// Number of sequences as UTF8SeqLen walks the text.
size_t UTF8Length(std::string_view s);

// Byte position of the start of character `index` (0-based, counted as
// UTF8Length counts); s.size() when the text is shorter.
size_t UTF8CharToBytePos(std::string_view s, size_t index);

// True when every byte is below 0x80.
bool IsASCII(std::string_view s);

// True when every sequence is one UTF8DecodeAt accepts.
bool IsValidUTF8(std::string_view s);

// Outside bytes made into text that is valid UTF-8: the input unchanged when
// IsValidUTF8 holds; otherwise each maximal invalid subpart (the longest
// start of a sequence that could still have become a valid one, else one
// byte) becomes one U+FFFD. So "41 62 C3" gives "Ab\uFFFD", "E0 80" two
// U+FFFD (no valid sequence starts E0 80) and "F0 9F 98" one.
std::string ValidUTF8(std::string_view s);

std::u16string UTF8ToUTF16(std::string_view s);
std::string UTF16ToUTF8(std::u16string_view s);
