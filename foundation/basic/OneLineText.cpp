#include "foundation/basic/OneLineText.h"

#include <cstdint>

#include "foundation/platform/UTF8Utils.h"

namespace {

// Characters that can break a line or reorder what follows them: C0 and
// C1 controls, DEL, the line and paragraph separators and the
// bidirectional embeddings, overrides and isolates.
bool NeedsEscape(char32_t ACodePoint) {
  return ACodePoint < 0x20 || (ACodePoint >= 0x7F && ACodePoint <= 0x9F) || ACodePoint == 0x2028 ||
         ACodePoint == 0x2029 || (ACodePoint >= 0x202A && ACodePoint <= 0x202E) ||
         (ACodePoint >= 0x2066 && ACodePoint <= 0x2069);
}

void AppendHex(std::string& AOut, uint32_t AValue, int ADigits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = 4 * (ADigits - 1); shift >= 0; shift -= 4) AOut += kHex[(AValue >> shift) & 15];
}

// U+21B5, DOWNWARDS ARROW WITH CORNER LEFTWARDS: where a line broke.
constexpr const char* kLineBreakSign = "\xE2\x86\xB5";

}  // namespace

std::string TextOnOneLine(std::string_view AText, TOneLineForm AForm) {
  const bool shown = AForm == TOneLineForm::Shown;
  std::string out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size();) {
    const auto b = static_cast<unsigned char>(AText[i]);
    size_t len = 1;
    const char32_t cp = b < 0x80 ? char32_t{b} : UTF8DecodeAt(AText, i, len);
    if (cp == kInvalidCodePoint) {
      // A byte of no character: as itself, but one that a terminal reading
      // 8-bit text takes for a C1 control is escaped too.
      if (b <= 0x9F) {
        out += "\\x";
        AppendHex(out, b, 2);
      } else {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    switch (cp) {
      case '\\': out += shown ? "\\" : "\\\\"; break;
      case '\n': out += shown ? kLineBreakSign : "\\n"; break;
      case '\r': out += shown ? kLineBreakSign : "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (cp < 0x80 && NeedsEscape(cp)) {
          out += "\\x";
          AppendHex(out, cp, 2);
        } else if (NeedsEscape(cp)) {
          out += "\\u";
          AppendHex(out, cp, 4);
        } else {
          out.append(AText.substr(i, len));
        }
    }
    i += len;
  }
  return out;
}

std::string EscapedForLine(std::string_view AText) { return TextOnOneLine(AText, TOneLineForm::Escaped); }

std::string PathForMessage(std::string_view APath) {
  return "\xE2\x81\xA6" + TextOnOneLine(APath, TOneLineForm::Shown) + "\xE2\x81\xA9";
}
