// The objects of a PDF file, as far as the document information reader
// needs them: a tokenizer and a parser of one object from a bounded byte
// range.
//
// Objects are values (TPDFObject): numbers, strings (their bytes, escapes
// decoded), names (without the slash, #xx decoded), arrays, dictionaries
// (key and value alternating in Items) and references. The parser never
// recurses: open arrays and dictionaries sit on an explicit stack, and a
// container nested deeper than kPDFMaxNesting is read past and kept as null,
// so that no later walk (nor the destructor of the value) goes deeper than
// that. Nothing throws but std::bad_alloc, and the size of the value is
// bounded by the bytes parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdf_detail {

// Deepest nesting of arrays and dictionaries kept in a value.
inline constexpr int kPDFMaxNesting = 64;
// Most values in one parsed object (about 90 bytes each): a flat page tree
// of half a million pages still fits, while megabytes of "1 1 1 …" in one
// array do not turn into gigabytes of values.
inline constexpr size_t kPDFMaxValues = size_t{1} << 19;

struct TPDFObject {
  enum class TKind : uint8_t { None, Null, Bool, Integer, Real, String, Name, Array, Dict, Ref };
  TKind Kind = TKind::None;
  // Integer value, Bool value (0 or 1), or the object number of a reference.
  int64_t Int = 0;
  // Generation of a reference.
  int32_t Gen = 0;
  double Real = 0;
  // String bytes or name.
  std::string Text;
  // Array items; for a dictionary keys (names) and values alternating.
  std::vector<TPDFObject> Items;

  bool IsDict() const { return Kind == TKind::Dict; }
  bool IsRef() const { return Kind == TKind::Ref; }
  bool IsName(std::string_view name) const { return Kind == TKind::Name && Text == name; }
  // The value of the entry `key` of a dictionary; null when none (or not a
  // dictionary). A key written twice (a writer's fault) gives the later
  // value, as an update that appends to a dictionary means it.
  const TPDFObject* Get(std::string_view key) const;
};

enum class TPDFParse { Ok, Incomplete, Bad };

// An integer value (a real is cut to its whole part, as some writers put
// "/Count 9.0"); `fallback` for null, another type or a real out of range.
int64_t IntegerOf(const TPDFObject* AValue, int64_t fallback);

// White space and comments from `pos` on.
void SkipBlanks(std::string_view text, size_t& pos);
// Whether a regular token equal to `word` starts at `pos` (it must be
// followed by white space, a delimiter or the end of the text).
bool KeywordAt(std::string_view text, size_t pos, std::string_view word);
// One object from `pos` (blanks before it skipped); `pos` moves past it.
// Incomplete: the text ends inside the object (more bytes may complete it).
// Bad: no object there, or one of more than kPDFMaxValues values.
TPDFParse ParseObject(std::string_view text, size_t& pos, TPDFObject& out);
// "N G obj" at `pos` (blanks skipped); `pos` moves past "obj".
TPDFParse ParseObjectHeader(std::string_view text, size_t& pos, int64_t& number, int64_t& generation);
// The bytes of a literal string's inside (between its outer parentheses)
// with escapes decoded.
std::string UnescapeLiteral(std::string_view inside);

}  // namespace pdf_detail
