/*
 * Turns PDF text into values, one object per call. NextToken cuts the text into tokens, and
 * ParseObject puts these together, asking ReferenceFollows after a whole number whether it begins
 * a reference. A caller reading from a file position runs ParseObjectHeader first and then
 * ParseObject from where that stopped. No state is kept between calls: the position belongs to the
 * caller, and both parse functions move it only when they answer Ok, so after Incomplete the
 * caller can start again with more bytes.
 */
#include "fileinfo/document/PDFObjects.h"

#include <utility>

namespace {

using pdf_detail::TPDFObject;
using pdf_detail::TPDFParse;
using TKind = TPDFObject::TKind;

// The six bytes that PDF counts as white space; the zero byte is one of them.
bool IsWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool IsDelimiter(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}
// Names, numbers and keywords run as long as these bytes last, so 12/Name splits at the slash
// without a blank.
bool IsRegular(unsigned char c) { return !IsWhite(c) && !IsDelimiter(c); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is no hex digit; callers use that as their test.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// End also stands for a string or angle bracket cut off by the end of the text, which lets
// ParseObject answer Incomplete instead of Bad. Bad is a stray closing parenthesis or a single >.
enum class TTok { Value, ArrayOpen, ArrayClose, DictOpen, DictClose, Keyword, End, Bad };

struct TToken {
  TTok Type = TTok::End;
  TPDFObject Value;     // for TTok::Value
  // A view into the parsed text, valid no longer than that text.
  std::string_view Word;  // for TTok::Keyword
};

// A number token: sign, digits, one point. Integers beyond 18 digits are
// kept as reals (no overflow).
bool ParseNumber(std::string_view w, TPDFObject& out) {
  size_t i = 0;
  bool negative = false;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) negative = w[i++] == '-';
  int64_t whole = 0;
  double real = 0, scale = 1;
  // Digits before the point, leading zeros included.
  int digits = 0;
  bool point = false, any = false;
  for (; i < w.size(); ++i) {
    const char c = w[i];
    if (c == '.' && !point) {
      point = true;
    } else if (IsDigit(c)) {
      any = true;
      if (point) {
        // For 12.5, real is 12 at the point; then scale drops to 0.1 and 5 * 0.1 is added.
        scale /= 10;
        real += (c - '0') * scale;
      } else {
        // Eighteen digits fit int64_t. From the nineteenth on whole stands still, real goes on,
        // and the count makes the result a real.
        if (digits < 18) whole = whole * 10 + (c - '0');
        ++digits;
        real = real * 10 + (c - '0');
      }
    } else if (c == '-' && any) {
      break;  // "1-2" as some writers emit: the number before it
    } else {
      // The word as a whole is then no number, and NextToken tries it as true, false, null or a
      // keyword.
      return false;
    }
  }
  if (!any) return false;
  if (!point && digits <= 18) {
    out.Kind = TKind::Integer;
    out.Int = negative ? -whole : whole;
  } else {
    out.Kind = TKind::Real;
    out.Real = negative ? -real : real;
  }
  return true;
}

// The next token from `pos`; End when only blanks are left.
TToken NextToken(std::string_view text, size_t& pos) {
  TToken t;
  pdf_detail::SkipBlanks(text, pos);
  if (pos >= text.size()) return t;
  const char c = text[pos];
  switch (c) {
    case '[': ++pos; t.Type = TTok::ArrayOpen; return t;
    case ']': ++pos; t.Type = TTok::ArrayClose; return t;
    case '{': case '}': ++pos; t.Type = TTok::Keyword; t.Word = text.substr(pos - 1, 1); return t;
    case ')': ++pos; t.Type = TTok::Bad; return t;
    case '>':
      // This may be the first half of >>; more bytes have to tell.
      if (pos + 1 >= text.size()) { t.Type = TTok::End; return t; }
      if (text[pos + 1] == '>') { pos += 2; t.Type = TTok::DictClose; return t; }
      ++pos;
      t.Type = TTok::Bad;
      return t;
    case '<': {
      if (pos + 1 >= text.size()) { t.Type = TTok::End; return t; }
      if (text[pos + 1] == '<') { pos += 2; t.Type = TTok::DictOpen; return t; }
      const size_t close = text.find('>', pos + 1);
      if (close == std::string_view::npos) { t.Type = TTok::End; return t; }
      std::string bytes;
      // The first digit of a pair, or -1 between pairs: <48 6> gives 0x48, and the 6 left over
      // becomes 0x60.
      int high = -1;
      for (size_t i = pos + 1; i < close; ++i) {
        const int d = HexValue(text[i]);
        if (d < 0) continue;  // blanks between digits
        if (high < 0) {
          high = d;
        } else {
          bytes += static_cast<char>(high * 16 + d);
          high = -1;
        }
      }
      if (high >= 0) bytes += static_cast<char>(high * 16);  // an odd count: a 0 appended
      pos = close + 1;
      t.Type = TTok::Value;
      t.Value.Kind = TKind::String;
      t.Value.Text = std::move(bytes);
      return t;
    }
    case '(': {
      // Balanced parentheses belong to the text; a backslash escapes the next byte.
      int depth = 0;
      // The scan starts on the opening parenthesis itself, which brings depth to 1. In (a(b)c) the
      // first closing one takes it from 2 to 1, the last one to 0.
      size_t i = pos;
      for (; i < text.size(); ++i) {
        const char d = text[i];
        if (d == '\\') {
          ++i;
        } else if (d == '(') {
          ++depth;
        } else if (d == ')' && --depth == 0) {
          break;
        }
      }
      if (i >= text.size()) { t.Type = TTok::End; return t; }
      t.Type = TTok::Value;
      t.Value.Kind = TKind::String;
      t.Value.Text = pdf_detail::UnescapeLiteral(text.substr(pos + 1, i - pos - 1));
      pos = i + 1;
      return t;
    }
    case '/': {
      size_t i = pos + 1;
      while (i < text.size() && IsRegular(static_cast<unsigned char>(text[i]))) ++i;
      std::string name;
      for (size_t k = pos + 1; k < i; ++k) {
        // The bound keeps both digits inside the name: A#20B becomes A, a blank and B, while a #
        // without two hex digits stays as written.
        if (text[k] == '#' && k + 2 < i && HexValue(text[k + 1]) >= 0 && HexValue(text[k + 2]) >= 0) {
          name += static_cast<char>(HexValue(text[k + 1]) * 16 + HexValue(text[k + 2]));
          k += 2;
        } else {
          name += text[k];
        }
      }
      pos = i;
      t.Type = TTok::Value;
      t.Value.Kind = TKind::Name;
      t.Value.Text = std::move(name);
      return t;
    }
    default: break;
  }
  // Delimiters and blanks are dealt with above, so the word has at least one byte and pos moves
  // on.
  size_t i = pos;
  while (i < text.size() && IsRegular(static_cast<unsigned char>(text[i]))) ++i;
  const std::string_view w = text.substr(pos, i - pos);
  pos = i;
  if (ParseNumber(w, t.Value)) {
    t.Type = TTok::Value;
  } else if (w == "true" || w == "false") {
    t.Type = TTok::Value;
    t.Value.Kind = TKind::Bool;
    t.Value.Int = w == "true";
  } else if (w == "null") {
    t.Type = TTok::Value;
    t.Value.Kind = TKind::Null;
  } else {
    t.Type = TTok::Keyword;
    t.Word = w;
  }
  return t;
}

// Whether "G R" follows at `pos` (an integer was just read): then `pos`
// moves past the "R".
bool ReferenceFollows(std::string_view text, size_t& pos, int32_t& gen) {
  // Works on a copy of the position: in [1 0 5] the 0 and the 5 are read here, found to make no
  // reference, and read again by ParseObject as values of their own.
  size_t p = pos;
  TToken g = NextToken(text, p);
  if (g.Type != TTok::Value || g.Value.Kind != TKind::Integer || g.Value.Int < 0 || g.Value.Int > 65535) return false;
  TToken r = NextToken(text, p);
  if (r.Type != TTok::Keyword || r.Word != "R") return false;
  gen = static_cast<int32_t>(g.Value.Int);
  pos = p;
  return true;
}

}  // namespace

namespace pdf_detail {

// The pointer leads into Items, so it lasts only while this object is neither changed nor
// destroyed.
const TPDFObject* TPDFObject::Get(std::string_view key) const {
  if (Kind != TKind::Dict) return nullptr;
  const TPDFObject* found = nullptr;
  for (size_t i = 0; i + 1 < Items.size(); i += 2)
    if (Items[i].Kind == TKind::Name && Items[i].Text == key) found = &Items[i + 1];
  return found;
}

int64_t IntegerOf(const TPDFObject* v, int64_t fallback) {
  if (v == nullptr) return fallback;
  if (v->Kind == TKind::Integer) return v->Int;
  // The range check comes before the cast, which would be undefined for a real too large for
  // int64_t. 9.7 gives 9 and -9.7 gives -9.
  if (v->Kind == TKind::Real && v->Real > -1e15 && v->Real < 1e15) return static_cast<int64_t>(v->Real);
  return fallback;
}

// A comment is skipped up to its line break, which the next turn takes as white space.
void SkipBlanks(std::string_view text, size_t& pos) {
  while (pos < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (IsWhite(c)) {
      ++pos;
    } else if (c == '%') {
      while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
    } else {
      break;
    }
  }
}

// pos may equal text.size() but not exceed it, as substr throws beyond the end. "streams" does not
// match the word "stream".
bool KeywordAt(std::string_view text, size_t pos, std::string_view word) {
  if (text.substr(pos, word.size()) != word) return false;
  return pos + word.size() >= text.size() || !IsRegular(static_cast<unsigned char>(text[pos + word.size()]));
}

std::string UnescapeLiteral(std::string_view in) {
  std::string bytes;
  bytes.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // A backslash that ends the input has nothing to escape and is kept.
    if (in[i] != '\\' || i + 1 >= in.size()) {
      bytes += in[i];
      continue;
    }
    const char e = in[++i];
    switch (e) {
      case 'n': bytes += '\n'; break;
      case 'r': bytes += '\r'; break;
      case 't': bytes += '\t'; break;
      case 'b': bytes += '\b'; break;
      case 'f': bytes += '\f'; break;
      case '\r':  // a line continued: the break is no part of the text
        if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
        break;
      case '\n': break;
      default:
        if (e >= '0' && e <= '7') {
          // Up to three octal digits: \053 gives 5 * 8 + 3 = 43, a plus sign, and \777 gives 511,
          // of which the low byte 255 is kept.
          int v = e - '0';
          for (int k = 0; k < 2 && i + 1 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '7'; ++k)
            v = v * 8 + (in[++i] - '0');
          bytes += static_cast<char>(v & 0xFF);
        } else {
          bytes += e;  // \( \) \\ and unknown escapes: the character itself
        }
    }
  }
  return bytes;
}

// Takes one token per turn until a value is complete with no container open. On Incomplete or Bad,
// out is left empty and pos where it was.
TPDFParse ParseObject(std::string_view text, size_t& pos, TPDFObject& out) {
  out = TPDFObject{};
  std::vector<TPDFObject> open;  // containers not yet closed
  int skipped = 0;               // depth of containers read past below the nesting limit
  // Counts turns of the loop, so closing brackets and tokens read past count too; this bounds the
  // work as well as the memory.
  size_t values = 0;
  size_t p = pos;
  while (true) {
    if (++values > kPDFMaxValues) return TPDFParse::Bad;
    TToken t = NextToken(text, p);
    TPDFObject value;
    bool have = false;
    switch (t.Type) {
      case TTok::End: return TPDFParse::Incomplete;
      case TTok::Bad:
        if (open.empty() && skipped == 0) return TPDFParse::Bad;
        continue;  // a stray delimiter inside a container: read past it
      case TTok::Keyword:
        if (open.empty() && skipped == 0) return TPDFParse::Bad;
        // "endobj" or "stream" inside a container: the container was never
        // closed; what was read stands.
        if (skipped == 0 && (t.Word == "endobj" || t.Word == "stream" || t.Word == "obj")) {
          // Folds the open containers into one another from the innermost outwards; the outermost
          // becomes the result.
          while (open.size() > 1) {
            TPDFObject inner = std::move(open.back());
            open.pop_back();
            open.back().Items.push_back(std::move(inner));
          }
          out = std::move(open.back());
          if (out.Kind == TKind::Dict && out.Items.size() % 2 != 0) out.Items.pop_back();
          // Goes back to the start of the word, because FetchAt looks for "stream" at this
          // position to find the data.
          pos = p - t.Word.size();
          return TPDFParse::Ok;
        }
        continue;
      case TTok::ArrayOpen:
      case TTok::DictOpen:
        if (skipped > 0 || open.size() >= static_cast<size_t>(kPDFMaxNesting)) {
          ++skipped;
        } else {
          open.emplace_back();
          open.back().Kind = t.Type == TTok::ArrayOpen ? TKind::Array : TKind::Dict;
        }
        continue;
      case TTok::ArrayClose:
      case TTok::DictClose:
        if (skipped > 0) {
          // With 64 containers open, the next opener sets skipped to 1 and one inside it to 2.
          // When the closers have counted back to 0, a single null takes the place of the outer
          // one, so keys and values in the parent stay paired.
          if (--skipped == 0) {
            value.Kind = TKind::Null;
            have = true;
          }
          break;
        }
        if (open.empty()) return TPDFParse::Bad;
        // Either closer ends the innermost container, whatever its kind.
        value = std::move(open.back());
        open.pop_back();
        // A dictionary with a key but no value loses the key.
        if (value.Kind == TKind::Dict && value.Items.size() % 2 != 0) value.Items.pop_back();
        have = true;
        break;
      case TTok::Value:
        if (skipped > 0) continue;
        value = std::move(t.Value);
        if (value.Kind == TKind::Integer && value.Int >= 0) {
          int32_t gen = 0;
          // For 12 0 R the 12 is already read; p moves past the R, and Int keeps 12 as the object
          // number.
          if (ReferenceFollows(text, p, gen)) {
            value.Kind = TKind::Ref;
            value.Gen = gen;
          }
        }
        have = true;
        break;
    }
    if (!have) continue;
    if (open.empty()) {
      out = std::move(value);
      pos = p;
      return TPDFParse::Ok;
    }
    open.back().Items.push_back(std::move(value));
  }
}

TPDFParse ParseObjectHeader(std::string_view text, size_t& pos, int64_t& number, int64_t& generation) {
  size_t p = pos;
  TToken n = NextToken(text, p);
  if (n.Type == TTok::End) return TPDFParse::Incomplete;
  if (n.Type != TTok::Value || n.Value.Kind != TKind::Integer || n.Value.Int < 0) return TPDFParse::Bad;
  TToken g = NextToken(text, p);
  if (g.Type == TTok::End) return TPDFParse::Incomplete;
  if (g.Type != TTok::Value || g.Value.Kind != TKind::Integer || g.Value.Int < 0) return TPDFParse::Bad;
  SkipBlanks(text, p);
  // SkipBlanks stops at the end of the text at the latest, so this difference cannot wrap. One or
  // two bytes left may be the beginning of "obj".
  if (text.size() - p < 3) return TPDFParse::Incomplete;
  if (text.substr(p, 3) != "obj") return TPDFParse::Bad;
  // The results are set only now, so a failed call leaves the caller's variables as they were. "12
  // 0 obj" gives 12 and 0, with pos at 8.
  number = n.Value.Int;
  generation = g.Value.Int;
  pos = p + 3;
  return TPDFParse::Ok;
}

}  // namespace pdf_detail
