/*
 * Rewrites UTF-8 text one character at a time: Walk decodes through ReadChar and hands each
 * character to a lambda that appends to a fresh output string. The case functions create a
 * TCaseForms per call, which handles ASCII by arithmetic and caches the mapped forms of other
 * characters. The accent table, built on first use, and the random generator of each thread
 * outlive the calls. ReplaceUmlauts passes capitals on to ReplaceUmlautsByContext when the context
 * counts, and ChangeCase picks one of the writing modes by number.
 */
#include "foundation/textcase/KOBTextCaseFuncs.h"

#include <array>
#include <random>
#include <unordered_map>

#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBTypes.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/UTF8Utils.h"

namespace {

// One character of a walk: its code point and its UTF-8 form as written
// back. Valid sequences are their own bytes; any other byte is the Latin-1
// character of its value.
struct TWalkChar {
  char32_t Code = 0;
  char Buf[4] = {};
  uint8_t Len = 0;

  // The view points into this object, so it is good only until the next ReadChar into the same
  // TWalkChar.
  std::string_view Bytes() const { return {Buf, Len}; }
  bool IsASCII() const { return Code < 0x80; }
};

// Reads the character at `pos` into `ch` and returns the bytes consumed.
size_t ReadChar(std::string_view s, size_t pos, TWalkChar& ch) {
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    ch.Code = b;
    ch.Buf[0] = static_cast<char>(b);
    ch.Len = 1;
    return 1;
  }
  size_t len = 0;
  const char32_t cp = UTF8DecodeAt(s, pos, len);
  // The test for more than 4 bytes keeps the copy below inside Buf.
  if (cp == kInvalidCodePoint || len == 0 || len > 4) {
    // Overlong forms are rejected by the decoder too, so they take this path
    // and never read as an early NUL.
    ch.Code = b;
    // The top two bits of the byte go into the lead byte and the low six into the continuation
    // byte: a stray 0xE4 becomes C3 A4. Only one input byte is consumed, so reading resumes at the
    // very next one.
    ch.Buf[0] = static_cast<char>(0xC0 | (b >> 6));
    ch.Buf[1] = static_cast<char>(0x80 | (b & 0x3F));
    ch.Len = 2;
    return 1;
  }
  ch.Code = cp;
  for (size_t i = 0; i < len; ++i) ch.Buf[i] = s[pos + i];
  ch.Len = static_cast<uint8_t>(len);
  return len;
}

// Calls f(const TWalkChar&) for every character of the text.
template <typename F>
void Walk(std::string_view s, F&& f) {
  // One TWalkChar is reused for the whole text, so f must copy whatever it wants to keep after it
  // returns. ReadChar consumes at least one byte, which is what ends the loop.
  TWalkChar ch;
  for (size_t pos = 0; pos < s.size();) {
    pos += ReadChar(s, pos, ch);
    f(ch);
  }
}

char AsciiUpper(char32_t c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
}
char AsciiLower(char32_t c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

// Case forms of the non-ASCII characters met during one call, so a long text
// asks the case mapping once per distinct character. Bounded: past the
// limit the forms are computed each time.
class TCaseForms {
 public:
  struct TEntry {
    std::string Upper;
    std::string Lower;
    bool Cased;
    // True also for characters without case, such as a dash, so a test for a real capital needs
    // Cased as well.
    bool OwnUpper;
  };

  // References into the map survive later insertions, but one to spare_ is overwritten by the next
  // character that finds the map full. Callers therefore use the entry at once and do not hold it
  // across another Get.
  const TEntry& Get(const TWalkChar& ch) {
    auto it = map_.find(ch.Code);
    if (it != map_.end()) return it->second;
    TEntry e = Make(ch.Bytes());
    if (map_.size() >= kLimit) {
      spare_ = std::move(e);
      return spare_;
    }
    return map_.emplace(ch.Code, std::move(e)).first->second;
  }

  void AppendUpper(const TWalkChar& ch, std::string& out) {
    if (ch.IsASCII())
      out.push_back(AsciiUpper(ch.Code));
    else
      out += Get(ch).Upper;
  }
  void AppendLower(const TWalkChar& ch, std::string& out) {
    if (ch.IsASCII())
      out.push_back(AsciiLower(ch.Code));
    else
      out += Get(ch).Lower;
  }
  bool IsOwnUpper(const TWalkChar& ch) {
    // Digits, blanks and punctuation count as their own upper form, in line with OwnUpper for the
    // other characters.
    if (ch.IsASCII()) return !(ch.Code >= 'a' && ch.Code <= 'z');
    return Get(ch).OwnUpper;
  }
  bool IsCased(const TWalkChar& ch) {
    if (ch.IsASCII())
      return (ch.Code >= 'a' && ch.Code <= 'z') || (ch.Code >= 'A' && ch.Code <= 'Z');
    return Get(ch).Cased;
  }

 private:
  static constexpr size_t kLimit = 4096;

  static TEntry Make(std::string_view bytes) {
    TEntry e{UTF8UpperCase(bytes), UTF8LowerCase(bytes), false, false};
    e.Cased = bytes == "ß" || e.Upper != e.Lower;
    e.OwnUpper = e.Upper == bytes;
    return e;
  }

  std::unordered_map<char32_t, TEntry> map_;
  TEntry spare_;
};

// A plain byte search is enough for whole characters, because in valid UTF-8 the encoding of one
// character never occurs inside that of another.
bool Contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

// Accented letter -> base letter. The groups are listed upper case first,
// then lower case; the first group holding a character wins.
const std::unordered_map<char32_t, char>& AccentTable() {
  static const std::unordered_map<char32_t, char> table = [] {
    struct TGroup {
      const char* Chars;
      char Base;
    };
    static constexpr std::array<TGroup, 19> upper = {{
        {"ÀÁÂÃÄÅÆǺĀĂĄ", 'A'}, {"ÇĆĈĊČ", 'C'},       {"ĐĎ", 'D'},          {"ÈÉÊËȨÐĒĔĖĘĚ", 'E'},
        {"ĜĞĠĢǦ", 'G'},       {"ĤĦ", 'H'},          {"ÌÍÎÏĨĪĬĮİ", 'I'},   {"Ĵ", 'J'},
        {"ĶǨ", 'K'},          {"ĹĻĽĿŁ", 'L'},       {"ŃŅŇŊÑ", 'N'},       {"ŌŎŐŒÒÓÔÕÖØƠ", 'O'},
        {"ŔŖŘ", 'R'},         {"ŚŜŞŠȘ", 'S'},       {"ŢŤŦȚ", 'T'},        {"ŨŪŬŮŰŲƯÙÚÛÜ", 'U'},
        {"Ŵ", 'W'},           {"ŶŸÝ", 'Y'},         {"ŹŻŽ", 'Z'},
    }};
    static constexpr std::array<TGroup, 19> lower = {{
        {"àáâãäåæǻāăą", 'a'}, {"çćĉċč", 'c'},       {"đď", 'd'},          {"èéêëȩðēĕėęě", 'e'},
        {"ĝğġģǧ", 'g'},       {"ĥħ", 'h'},          {"ìíîïĩīĭį", 'i'},    {"ĵ", 'j'},
        {"ķǩ", 'k'},          {"ĺļľŀł", 'l'},       {"ńņňŋñ", 'n'},       {"ōŏőœòóôõöøơ", 'o'},
        {"ŕŗř", 'r'},         {"śŝşšș", 's'},       {"ţťŧț", 't'},        {"ũūŭůűųưùúûü", 'u'},
        {"ŵ", 'w'},           {"ŷÿý", 'y'},         {"źżž", 'z'},
    }};
    std::unordered_map<char32_t, char> t;
    // emplace leaves an existing key alone, which is what lets the earlier group win.
    for (const auto* groups : {&upper, &lower})
      for (const TGroup& g : *groups)
        Walk(g.Chars, [&](const TWalkChar& ch) { t.emplace(ch.Code, g.Base); });
    return t;
  }();
  return table;
}

std::mt19937& RandomGenerator() {
  // Seeded on the first call in each thread; since no two threads share the generator, its state
  // needs no lock.
  thread_local std::mt19937 gen{std::random_device{}()};
  return gen;
}

}  // namespace

// Maps and compares the argument as a whole without checking that it is a single character; an
// empty one gives false.
bool IsCasedLetter(std::string_view ACh) {
  if (ACh == "ß") return true;
  return UTF8UpperCase(ACh) != UTF8LowerCase(ACh);
}

std::string RemoveAccents(std::string_view AText) {
  const auto& table = AccentTable();
  std::string out;
  out.reserve(AText.size());
  Walk(AText, [&](const TWalkChar& ch) {
    // ASCII is never in the table, so the lookup is skipped for it. A stray byte 0xE4 is read as
    // "ä" and hence folded to "a" like the proper character.
    if (!ch.IsASCII()) {
      auto it = table.find(ch.Code);
      if (it != table.end()) {
        out.push_back(it->second);
        return;
      }
    }
    out += ch.Bytes();
  });
  return out;
}

std::string ReplaceUmlauts(std::string_view AText, bool AByContext) {
  std::string s(AText);
  static const std::array<std::pair<const char*, const char*>, 4> small = {
      {{"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"ß", "ss"}}};
  for (const auto& [from, to] : small)
    if (Contains(s, from)) s = ReplaceAll(s, from, to);
  if (!AByContext) {
    static const std::array<std::pair<const char*, const char*>, 3> caps = {
        {{"Ä", "AE"}, {"Ö", "OE"}, {"Ü", "UE"}}};
    for (const auto& [from, to] : caps)
      if (Contains(s, from)) s = ReplaceAll(s, from, to);
  } else if (Contains(s, "Ü") || Contains(s, "Ä") || Contains(s, "Ö")) {
    s = ReplaceUmlautsByContext(s);
  }
  return s;
}

// Holds a capital umlaut back until the next character is known, since that one decides the case
// of the added E: "Über" gives "Ueber", "ÜBER" gives "UEBER". Only a character that differs from
// its upper form asks for the small "e", so "Ü1" gives "UE1".
std::string ReplaceUmlautsByContext(std::string_view AText) {
  TCaseForms forms;
  // The pending capital umlaut's base letter, or 0.
  char pending = 0;
  std::string out;
  out.reserve(AText.size() + AText.size() / 4);
  Walk(AText, [&](const TWalkChar& ch) {
    // The held umlaut is written before the current character is looked at, because that may be an
    // umlaut to hold in turn: in "ÄÖ" the "Ö" completes "AE" and then waits itself, giving "AEOE".
    if (pending) {
      out.push_back(pending);
      out.push_back(forms.IsOwnUpper(ch) ? 'E' : 'e');
      pending = 0;
    }
    switch (ch.Code) {
      case U'Ä': pending = 'A'; break;
      case U'Ö': pending = 'O'; break;
      case U'Ü': pending = 'U'; break;
      default: out += ch.Bytes();
    }
  });
  // An umlaut at the end has no successor to judge by and takes the capital E.
  if (pending) {
    out.push_back(pending);
    out.push_back('E');
  }
  return out;
}

std::string InsertSeparatorBeforeCapitals(std::string_view AText, std::string_view ASeparator) {
  TCaseForms forms;
  std::string out;
  out.reserve(AText.size());
  bool wordStart = true;
  Walk(AText, [&](const TWalkChar& ch) {
    // IsOwnUpper alone would also accept digits and punctuation, hence the second test. With "-"
    // as separator "ABc D" becomes "A-Bc D": the "B" gets one although a capital precedes it, the
    // "D" after the space does not.
    if (!wordStart && forms.IsOwnUpper(ch) && forms.IsCased(ch)) out += ASeparator;
    out += ch.Bytes();
    // Only the space character counts here; a capital after a tab or line break still gets the
    // separator.
    wordStart = ch.Code == U' ';
  });
  return out;
}

std::string UpperCaseWords(std::string_view AText) {
  // Each word is a head (upper-cased) and a tail (lower-cased). A tail with
  // non-ASCII letters is lower-cased in one piece together with its head, so
  // context rules such as the Greek final sigma see the whole word; the
  // head's own lower form is then cut off again.
  TCaseForms forms;
  std::string out;
  out.reserve(AText.size());
  TWalkChar head;
  std::string tail;
  bool haveHead = false;
  bool tailASCII = true;
  // Writes the word collected so far and resets the state for the next one; without a head there
  // is nothing to write, as on the first character.
  auto flush = [&] {
    if (!haveHead) return;
    forms.AppendUpper(head, out);
    if (tailASCII) {
      for (char c : tail) out.push_back(AsciiLower(static_cast<unsigned char>(c)));
    } else {
      std::string headLower;
      forms.AppendLower(head, headLower);
      std::string word(head.Bytes());
      word += tail;
      const std::string wordLower = UTF8LowerCase(word);
      // Cutting by length is right only if the word's lower form really begins with the head's
      // own. For "ΟΔΟΣ" it does: the lower form of the head is cut off and the rest follows the
      // capital. If context changed the head's form, the tail is lower-cased on its own instead.
      if (wordLower.compare(0, headLower.size(), headLower) == 0)
        out.append(wordLower, headLower.size());
      else
        out += UTF8LowerCase(tail);
    }
    tail.clear();
    tailASCII = true;
    haveHead = false;
  };
  bool capitaliseNext = true;
  Walk(AText, [&](const TWalkChar& ch) {
    // The previous character decides. A character without case ends up in the tail of the word
    // before it, or becomes a head itself if another such character or the start precedes it. In
    // "3rd" the "3" is a head, "r" starts the next word and "d" is its tail, giving "3Rd".
    if (capitaliseNext) {
      flush();
      head = ch;
      haveHead = true;
    } else {
      tail += ch.Bytes();
      tailASCII = tailASCII && ch.IsASCII();
    }
    capitaliseNext = !forms.IsCased(ch);
  });
  // The last word is still held back when the walk ends.
  flush();
  return out;
}

std::string UpperCaseFirstLetter(std::string_view AText) {
  if (AText.empty()) return {};
  // A single byte goes to the case mapping as it is, without ReadChar's Latin-1 reading of
  // malformed bytes.
  if (AText.size() == 1) return UTF8UpperCase(AText);
  TWalkChar first;
  const size_t len = ReadChar(AText, 0, first);
  // The upper form may have more characters than the original: "ßa" becomes "SSa".
  std::string out = UTF8UpperCase(first.Bytes());
  out.append(AText.substr(len));
  return out;
}

std::string RandomCase(std::string_view AText) {
  std::mt19937& gen = RandomGenerator();
  TCaseForms forms;
  std::string out;
  out.reserve(AText.size());
  Walk(AText, [&](const TWalkChar& ch) {
    // One draw is spent on every character, even on those without case, and its lowest bit
    // decides.
    if ((gen() & 1u) == 0)
      forms.AppendUpper(ch, out);
    else
      forms.AppendLower(ch, out);
  });
  return out;
}

std::string ChangeCase(std::string_view AText, int32_t AMode) {
  switch (AMode) {
    case wtUppercase: return UTF8UpperCase(AText);
    case wtLowercase: return UTF8LowerCase(AText);
    case wtUppercaseWords: return UpperCaseWords(AText);
    case wtUppercaseFirstLetter: return UpperCaseFirstLetter(AText);
    case wtRandom: return RandomCase(AText);
    default: return std::string(AText);
  }
}

std::string AddMissingChars(std::string_view AText, std::string_view AChars) {
  std::string out(AText);
  Walk(AChars, [&](const TWalkChar& ch) {
    // Searching the growing result instead of AText is what keeps a repeated character from being
    // added twice.
    if (!Contains(out, ch.Bytes())) out += ch.Bytes();
  });
  return out;
}

std::string RemoveChars(std::string_view AText, std::string_view AChars) {
  std::string out;
  out.reserve(AText.size());
  Walk(AText, [&](const TWalkChar& ch) {
    if (!Contains(AChars, ch.Bytes())) out += ch.Bytes();
  });
  return out;
}

bool ContainsAllChars(std::string_view AText, std::string_view AChars) {
  // Loops by hand because Walk has no way to stop at the first missing character.
  TWalkChar ch;
  for (size_t pos = 0; pos < AChars.size();) {
    pos += ReadChar(AChars, pos, ch);
    if (!Contains(AText, ch.Bytes())) return false;
  }
  return true;
}
