/*
 * Walks, checks and converts UTF-8 and UTF-16 text. UTF8SeqLen judges only the shape of a
 * sequence; UTF8DecodeAt builds on it and also checks the value, and the validity test, the repair
 * and the conversion to UTF-16 call the decoder for non-ASCII bytes. The loops over sequences rely
 * on a length of at least 1 inside the text, or they would not end. Nothing is kept between calls.
 */
#include "foundation/platform/UTF8Utils.h"

#include <cstdint>

namespace {

// Continuation bytes a lead byte announces (-1: not a lead byte).
inline int Announced(unsigned char b) {
  if (b < 0x80) return 0;
  if (b < 0xC0) return -1;
  if (b < 0xE0) return 1;
  if (b < 0xF0) return 2;
  if (b < 0xF8) return 3;
  return -1;
}

inline bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

size_t UTF8SeqLen(std::string_view s, size_t pos) {
  if (pos >= s.size()) return 0;
  int need = Announced(static_cast<unsigned char>(s[pos]));
  // ASCII and a byte that cannot lead both count 1, which keeps the callers' loops moving forward.
  if (need <= 0) return 1;
  size_t len = 1;
  while (need-- > 0 && pos + len < s.size() && IsCont(static_cast<unsigned char>(s[pos + len]))) ++len;
  return len;
}

char32_t UTF8DecodeAt(std::string_view s, size_t pos, size_t& len) {
  len = UTF8SeqLen(s, pos);
  if (len == 0) return kInvalidCodePoint;
  unsigned char b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) return b;
  int need = Announced(b);
  // A sequence cut short is shorter than its lead byte announced: E2 82 at the end of the text
  // gives len 2 where 3 are needed.
  if (need < 0 || static_cast<size_t>(need) + 1 != len) return kInvalidCodePoint;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for need 1, 2 or 3. E2 82
  // AC then builds up as 0x2, 0x82, 0x20AC.
  char32_t cp = b & (0x3F >> need);
  for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  // Overlong forms are caught by the smallest value each length may hold: C1 81 decodes to 0x41,
  // which is below 0x80.
  if (cp < kMin[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalidCodePoint;
  return cp;
}

size_t UTF8CharOrByteLen(std::string_view s, size_t pos) {
  size_t len = 0;
  // len is 0 only at or past the end; for malformed bytes the decoder's longer len is dropped in
  // favour of 1.
  if (UTF8DecodeAt(s, pos, len) == kInvalidCodePoint) return len == 0 ? 0 : 1;
  return len;
}

void UTF8Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string UTF8Encode(char32_t cp) {
  std::string s;
  UTF8Append(s, cp);
  return s;
}

size_t UTF8Length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += UTF8SeqLen(s, i)) ++n;
  return n;
}

size_t UTF8CharToBytePos(std::string_view s, size_t index) {
  size_t i = 0;
  while (index > 0 && i < s.size()) {
    i += UTF8SeqLen(s, i);
    --index;
  }
  // Cannot pass s.size(), since UTF8SeqLen counts only bytes that are present.
  return i;
}

bool IsASCII(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

bool IsValidUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    if (UTF8DecodeAt(s, i, len) == kInvalidCodePoint || len == 0) return false;
    i += len;
  }
  return true;
}

namespace {

// Bytes of the maximal invalid subpart at `pos` (at least 1): how far the
// bytes follow the ranges of a well-formed sequence before they break off.
size_t MaximalSubpart(std::string_view s, size_t pos) {
  const auto b = static_cast<unsigned char>(s[pos]);
  size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;        // no overlong form
    else if (b == 0xED) hi = 0x9F;   // no surrogate
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;        // no overlong form
    else if (b == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
  }
  size_t n = 1;
  while (n <= need && pos + n < s.size()) {
    const auto c = static_cast<unsigned char>(s[pos + n]);
    if (c < lo || c > hi) break;
    // Only the second byte can have a narrowed range; later ones take the full 80..BF.
    lo = 0x80, hi = 0xBF;
    ++n;
  }
  return n;
}

}  // namespace

std::string ValidUTF8(std::string_view s) {
  if (IsValidUTF8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  for (size_t i = 0; i < s.size();) {
    size_t len = 0;
    if (static_cast<unsigned char>(s[i]) < 0x80 || UTF8DecodeAt(s, i, len) != kInvalidCodePoint) {
      // The ASCII test skips the decoder, so len is still 0 for such a byte.
      if (len == 0) len = 1;
      out.append(s.substr(i, len));
    } else {
      // Replaces the decoder's len, which goes by shape alone: ED A0 80 has len 3, but A0 is above
      // the 9F allowed after ED, so each of the three bytes gets its own U+FFFD.
      len = MaximalSubpart(s, i);
      out += "\xEF\xBF\xBD";
    }
    i += len;
  }
  return out;
}

std::u16string UTF8ToUTF16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    size_t len;
    char32_t cp = UTF8DecodeAt(s, i, len);
    // Steps over the whole malformed sequence, so ED A0 80 gives a single '?' here, unlike in
    // ValidUTF8.
    i += len;
    if (cp == kInvalidCodePoint || cp == 0xFFFE || cp == 0xFFFF) {
      out.push_back(u'?');
    } else if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give the pair D83D
      // DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string UTF16ToUTF8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  const size_t n = s.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t u = s[i];
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        // Undoes the split made in UTF8ToUTF16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // U+1F600.
        char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        UTF8Append(out, cp);
        ++i;
      }
      // an unpaired high surrogate is left out
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      // an unpaired low surrogate is left out
    } else {
      UTF8Append(out, u);
    }
  }
  return out;
}
