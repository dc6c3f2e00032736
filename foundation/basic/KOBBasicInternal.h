// Internal to KOBBasic (KOBBasic.h): the byte tests and trimming that its
// source files share. The unit is split by concern, one file each:
//   KOBBasic.cpp              conversions, splitting, the binary-content test
//   KOBBasicPlaceholders.cpp  file-name placeholders
//   KOBBasicFiles.cpp         replacing, file sizes, file-name parts, the
//                             program folder
//   KOBBasicPaths.cpp         path splitting, time stamps, durations
//   KOBBasicArrays.cpp        array operations, number lists
//   KOBBasicText.cpp          text operations
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace basic_detail {

inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// From this text size on, Explode counts the parts before it makes them.
inline constexpr size_t kExplodeCountFrom = size_t{64} << 10;

// Blanks are the bytes of value 32 and below.
inline bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

inline std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlankByte(s[b])) ++b;
  while (e > b && IsBlankByte(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Start of the last path component and the position of the dot that starts
// its extension (npos when it has none; a dot in first place belongs to the
// name, so '.bashrc' has no extension).
inline void NameExtSplit(std::string_view path, size_t& nameStart, size_t& extDot) {
  size_t slash = path.rfind('/');
  nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  extDot = (dot != std::string_view::npos && dot > nameStart) ? dot : std::string_view::npos;
}

// The magnitude of v, also of the smallest value.
inline uint64_t Magnitude(int64_t v) {
  // Through unsigned arithmetic, so that the smallest value has one too.
  return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

}  // namespace basic_detail
