/*
 * Converts text to and from the forms it takes in web pages: percent escapes, tags, links and
 * character references. The entity table serves both directions, searched by name when decoding
 * and by code point when encoding. DecodeHTMLEntities only finds where a reference begins and
 * ends; ResolveReference turns it into a character or writes it back unchanged. LinkifyURLs sends
 * the text through four patterns in turn, each working on the result of the one before. The
 * functions build new strings and share no changing state.
 */
#include "foundation/webtext/KOBWebTextFuncs.h"

#include <algorithm>

#include "foundation/basic/KOBBasic.h"
#include "foundation/numbers/KOBNumbers.h"
#include "foundation/platform/CodePages.h"
#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprFuncs.h"

// Entries must stay in ascending code-point order for the binary search, and kHTMLEntityCount must
// match their number, since spare slots at the end would break that order. Names differ by case:
// "Auml" is 196, "auml" is 228.
const THTMLEntity kHTMLEntities[kHTMLEntityCount] = {
    {"quot", 34},      {"amp", 38},       {"lt", 60},        {"gt", 62},        {"nbsp", 160},
    {"cent", 162},     {"pound", 163},    {"curren", 164},   {"yen", 165},      {"sect", 167},
    {"copy", 169},     {"laquo", 171},    {"plusmn", 177},   {"sup2", 178},     {"sup3", 179},
    {"acute", 180},    {"micro", 181},    {"middot", 183},   {"sup1", 185},     {"raquo", 187},
    {"frac14", 188},   {"frac12", 189},   {"frac34", 190},   {"iquest", 191},   {"Agrave", 192},
    {"Aacute", 193},   {"Acirc", 194},    {"Atilde", 195},   {"Auml", 196},     {"Aring", 197},
    {"AElig", 198},    {"Ccedil", 199},   {"Egrave", 200},   {"Eacute", 201},   {"Ecirc", 202},
    {"Euml", 203},     {"Igrave", 204},   {"Iacute", 205},   {"Icirc", 206},    {"Iuml", 207},
    {"ETH", 208},      {"Ntilde", 209},   {"Ograve", 210},   {"Oacute", 211},   {"Ocirc", 212},
    {"Otilde", 213},   {"Ouml", 214},     {"times", 215},    {"Oslash", 216},   {"Ugrave", 217},
    {"Uacute", 218},   {"Ucirc", 219},    {"Uuml", 220},     {"Yacute", 221},   {"THORN", 222},
    {"szlig", 223},    {"agrave", 224},   {"aacute", 225},   {"acirc", 226},    {"atilde", 227},
    {"auml", 228},     {"aring", 229},    {"aelig", 230},    {"ccedil", 231},   {"egrave", 232},
    {"eacute", 233},   {"ecirc", 234},    {"euml", 235},     {"igrave", 236},   {"iacute", 237},
    {"icirc", 238},    {"iuml", 239},     {"eth", 240},      {"ntilde", 241},   {"ograve", 242},
    {"oacute", 243},   {"ocirc", 244},    {"otilde", 245},   {"ouml", 246},     {"divide", 247},
    {"oslash", 248},   {"ugrave", 249},   {"uacute", 250},   {"ucirc", 251},    {"uuml", 252},
    {"yacute", 253},   {"thorn", 254},    {"yuml", 255},     {"OElig", 338},    {"oelig", 339},
    {"Scaron", 352},   {"scaron", 353},   {"Yuml", 376},     {"fnof", 402},     {"circ", 710},
    {"tilde", 732},    {"Alpha", 913},    {"Beta", 914},     {"Gamma", 915},    {"Delta", 916},
    {"Epsilon", 917},  {"Zeta", 918},     {"Eta", 919},      {"Theta", 920},    {"Iota", 921},
    {"Kappa", 922},    {"Lambda", 923},   {"Mu", 924},       {"Nu", 925},       {"Xi", 926},
    {"Omicron", 927},  {"Pi", 928},       {"Rho", 929},      {"Sigma", 931},    {"Tau", 932},
    {"Upsilon", 933},  {"Phi", 934},      {"Chi", 935},      {"Psi", 936},      {"Omega", 937},
    {"alpha", 945},    {"beta", 946},     {"gamma", 947},    {"delta", 948},    {"epsilon", 949},
    {"zeta", 950},     {"eta", 951},      {"theta", 952},    {"iota", 953},     {"kappa", 954},
    {"lambda", 955},   {"mu", 956},       {"nu", 957},       {"xi", 958},       {"omicron", 959},
    {"pi", 960},       {"rho", 961},      {"sigmaf", 962},   {"sigma", 963},    {"tau", 964},
    {"upsilon", 965},  {"phi", 966},      {"chi", 967},      {"psi", 968},      {"omega", 969},
    {"thetasym", 977}, {"upsih", 978},    {"piv", 982},      {"ndash", 8211},   {"mdash", 8212},
    {"lsquo", 8216},   {"rsquo", 8217},   {"sbquo", 8218},   {"ldquo", 8220},   {"rdquo", 8221},
    {"bdquo", 8222},   {"dagger", 8224},  {"Dagger", 8225},  {"bull", 8226},    {"hellip", 8230},
    {"permil", 8240},  {"prime", 8242},   {"Prime", 8243},   {"lsaquo", 8249},  {"rsaquo", 8250},
    {"euro", 8364},    {"trade", 8482},   {"larr", 8592},    {"uarr", 8593},    {"rarr", 8594},
    {"darr", 8595},    {"harr", 8596},    {"sum", 8721},     {"radic", 8730},   {"asymp", 8776},
    {"ne", 8800},      {"le", 8804},      {"ge", 8805},
};

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Surrogates are code points but not characters and have no valid UTF-8 form, so they are refused
// along with values above the Unicode range.
bool IsScalarValue(uint32_t ACodePoint) {
  return ACodePoint <= 0x10FFFF && (ACodePoint < 0xD800 || ACodePoint > 0xDFFF);
}

// The number of a decimal reference as the platform's integer parser reads
// it: blanks and tabs first, a sign, "$", "x", "X" or "0x" for base 16 and
// "%" for base 2. Base 16 and 2 take all 32 bits (so "$FFFFFFFF" is -1).
// False when the text is no such number or does not fit.
bool ParsePrefixedInt32(std::string_view AText, int32_t& AValue) {
  size_t i = 0;
  while (i < AText.size() && (AText[i] == ' ' || AText[i] == '\t')) ++i;
  bool negative = false;
  // The sign comes before the base prefix, so "-$10" is -16.
  if (i < AText.size() && (AText[i] == '+' || AText[i] == '-')) negative = AText[i++] == '-';
  uint32_t base = 10;
  if (i < AText.size() && AText[i] == '$') {
    base = 16, ++i;
  } else if (i < AText.size() && (AText[i] == 'x' || AText[i] == 'X')) {
    base = 16, ++i;
  } else if (i + 1 < AText.size() && AText[i] == '0' && (AText[i + 1] == 'x' || AText[i + 1] == 'X')) {
    base = 16, i += 2;
  } else if (i < AText.size() && AText[i] == '%') {
    base = 2, ++i;
  }
  // A sign or prefix with no digits after it is not a number.
  if (i >= AText.size()) return false;
  // A negative decimal may be one larger in magnitude, so that -2147483648 still fits.
  const uint64_t limit = base == 10 ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull;
  uint64_t v = 0;
  for (; i < AText.size(); ++i) {
    const int d = HexDigitValue(AText[i]);
    if (d < 0 || static_cast<uint32_t>(d) >= base) return false;
    v = v * base + static_cast<uint32_t>(d);
    // Testing after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit product cannot overflow however long the text is.
    if (v > limit) return false;
  }
  uint32_t u = static_cast<uint32_t>(v);
  // Negating in unsigned arithmetic avoids signed overflow for the smallest value: 0x80000000
  // negated is 0x80000000 again, which is -2147483648 as int32_t.
  if (negative) u = 0u - u;
  AValue = static_cast<int32_t>(u);
  return true;
}

// The match is exact, including case. The table is not ordered by name, so the search is linear.
const THTMLEntity* FindEntityByName(std::string_view AName) {
  for (const THTMLEntity& e : kHTMLEntities)
    if (AName == e.Name) return &e;
  return nullptr;
}

// The table is in code-point order.
const THTMLEntity* FindEntityByCodePoint(char32_t ACodePoint) {
  const THTMLEntity* end = kHTMLEntities + kHTMLEntityCount;
  // lower_bound yields the first entry not below the code point, which may be a different one: for
  // 161 it stops at 162, so the equality test is needed to report that 161 has no name.
  const THTMLEntity* e = std::lower_bound(kHTMLEntities, end, ACodePoint,
                                          [](const THTMLEntity& x, char32_t cp) { return x.CodePoint < cp; });
  return e != end && e->CodePoint == ACodePoint ? e : nullptr;
}

// A reference "&" ARef ";" written out as its character, or as it stands.
void ResolveReference(std::string& AOut, std::string_view ARef) {
  const auto asWritten = [&] {
    AOut += '&';
    AOut.append(ARef);
    AOut += ';';
  };
  // A bare "#x" is too short for this branch and falls to the decimal one, where the prefix
  // without digits fails and the reference stays as written. A capital "X" also goes there, and
  // "#X41" still gives "A" because the parser accepts that prefix.
  if (ARef.size() > 2 && ARef[0] == '#' && ARef[1] == 'x') {
    const std::string hex(ARef.substr(2));
    const auto cp = static_cast<uint32_t>(static_cast<uint64_t>(BaseNToInt64(hex, 16)));
    if (cp != 0 && IsScalarValue(cp))
      UTF8Append(AOut, cp);
    else
      asWritten();
  } else if (!ARef.empty() && ARef[0] == '#') {
    int32_t v = 0;
    // A failed parse is turned into 0, which the next test sends to asWritten, so no text is lost.
    if (!ParsePrefixedInt32(ARef.substr(1), v)) v = 0;
    if (v > 0 && IsScalarValue(static_cast<uint32_t>(v)))
      UTF8Append(AOut, static_cast<char32_t>(v));
    else
      asWritten();
  } else if (const THTMLEntity* e = ARef.empty() ? nullptr : FindEntityByName(ARef)) {
    UTF8Append(AOut, e->CodePoint);
  } else {
    asWritten();
  }
}

// The blanks on both sides belong to the match. Group 1 is the leading one, group 2 the address
// and group 7 the trailing one, so adding or removing a capturing group shifts the numbers that
// the replacements use.
const char* const kUrlPatterns[4] = {
    R"re((?i-g)(\s| )(https://www\.[\w\d\-]+\.[\w\d\-]{2,10}(/[\w\d\.\-]+)?(\?[^\s=&]+=[^\s=&]+(&[^\s=&]+=[^\s=&]+)*)?(#[\w\d\-%+]+)?)(\s| ))re",
    R"re((?i-g)(\s| )(http://www\.[\w\d\-]+\.[\w\d\-]{2,10}(/[\w\d\.\-]+)?(\?[^\s=&]+=[^\s=&]+(&[^\s=&]+=[^\s=&]+)*)?(#[\w\d\-%+]+)?)(\s| ))re",
    R"re((?i-g)(\s| )(www\.[\w\d\-]+\.[\w\d\-]{2,10}(/[\w\d\.\-]+)?(\?[^\s=&]+=[^\s=&]+(&[^\s=&]+=[^\s=&]+)*)?(#[\w\d\-%+]+)?)(\s| ))re",
    R"re((?i-g)(\s| )([\w\d\-]+\.[\w\d\-]{2,10}(/[\w\d\.\-]+)?(\?[^\s=&]+=[^\s=&]+(&[^\s=&]+=[^\s=&]+)*)?(#[\w\d\-%+]+)?)(\s| ))re",
};
const char* const kUrlReplacements[4] = {
    R"re($1<a href="$2">$2</a>$7)re",
    R"re($1<a href="$2">$2</a>$7)re",
    R"re($1<a href="http://$2">$2</a>$7)re",
    R"re($1<a href="http://www.$2">$2</a>$7)re",
};

}  // namespace

std::string URLEncode(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  for (char ch : AText) {
    // Needed unsigned: a negative char would index kHex out of bounds. Encoding goes byte by byte,
    // so "ä" becomes "%C3%A4" and a space "%20".
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' ||
                      c == '-' || c == '.' || c == '@' || c == '_';
    if (keep) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string URLDecode(std::string_view AText, int32_t ACodePage) {
  std::string out;
  out.reserve(AText.size());
  size_t i = 0;
  while (i < AText.size()) {
    // Everything but "%" is copied, so a "+" stays a plus sign.
    if (AText[i] != '%') {
      out += AText[i++];
      continue;
    }
    // At the end of the text this view is shorter than two characters or empty; i + 1 is at most
    // the length, so substr does not throw.
    const std::string_view digits = AText.substr(i + 1, 2);
    bool valid = !digits.empty();
    int value = 0;
    for (char d : digits) {
      const int h = HexDigitValue(d);
      valid = valid && h >= 0;
      value = value * 16 + h;
    }
    if (!valid) {
      // The characters after the "%" go out with it and are not examined again, so "%%41" stays as
      // it is.
      out += '%';
      out.append(digits);
    } else if (ACodePage == 65001) {
      // Bytes are put out raw, and the escapes of one character join up again: "%C3%A4" gives the
      // two bytes of "ä".
      out += static_cast<char>(value);
    } else if (ACodePage == 88591) {
      // Here each escape is a whole character and is converted by itself, so "%E4" gives "ä".
      out += SingleByteToUTF8(std::string(1, static_cast<char>(value)), 88591);
    }
    // After a cut-off escape this may step past the end, which the loop condition allows for.
    i += 3;
  }
  return out;
}

std::string StripHTMLTags(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  size_t i = 0;
  while (i < AText.size()) {
    const size_t open = AText.find('<', i);
    if (open == std::string_view::npos) break;
    const size_t close = AText.find('>', open + 1);
    // An unclosed "<" is text, not the start of a tag that eats the rest.
    if (close == std::string_view::npos) break;
    out.append(AText.substr(i, open - i));
    i = close + 1;
  }
  // i stands just behind the last complete tag, so this copies the remaining text, including an
  // unclosed "<". Thus "a<b>c < d" gives "ac < d".
  out.append(AText.substr(std::min(i, AText.size())));
  return out;
}

std::string LinkifyURLs(std::string_view AText, int32_t* AError) {
  if (AError) *AError = 0;
  std::string text;
  text.reserve(AText.size() + 2);
  // The patterns want a blank on both sides of an address, so the added ones let an address at the
  // very start or end match.
  text += ' ';
  text.append(AText);
  text += ' ';
  for (int pass = 0; pass < 4; ++pass) {
    int32_t error = 0;
    // An address linked by an earlier pass now stands between quotes and tags instead of blanks,
    // so later patterns do not take it again. That is why the forms with a scheme come before
    // those without.
    text = RegExprReplace(text, kUrlPatterns[pass], kUrlReplacements[pass], &error);
    if (error != 0) {
      if (AError) *AError = error;
      // Gives back the untouched input and drops what earlier passes had already linked.
      return std::string(AText);
    }
  }
  // Cutting one character off each end is right because every replacement puts the blanks of its
  // match back, so the added ones are still outermost.
  return text.substr(1, text.size() - 2);
}

// Works without added blanks, since "\b" also matches at the ends of the text.
std::string LinkifyEmails(std::string_view AText, int32_t* AError) {
  return RegExprReplace(AText, R"re((\b[a-zA-Z0-9._+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,10}\b))re",
                        R"re(<a href="mailto:$1">$1</a>)re", AError);
}

std::string DecodeHTMLEntities(std::string_view AText) {
  size_t amp = AText.find('&');
  if (amp == std::string_view::npos) return std::string(AText);
  std::string out;
  out.reserve(AText.size());
  out.append(AText.substr(0, amp));
  // Every byte other than "&" and ";" goes into the output or the open
  // reference as it is, so characters and malformed bytes survive alike.
  size_t i = amp;
  while (i < AText.size()) {
    // AText[i] is "&": a reference opens here.
    size_t end = AText.find_first_of("&;", i + 1);
    const std::string_view ref = AText.substr(i + 1, (end == std::string_view::npos ? AText.size() : end) - i - 1);
    // The second "&" may open a reference of its own, so the loop resumes on it: in "a&b&lt;" the
    // "&b" is copied and "&lt;" is then resolved, giving "a&b<".
    if (end == std::string_view::npos || AText[end] == '&') {
      // No ";" before the next "&" or the end: the "&" starts nothing.
      out += '&';
      out.append(ref);
      if (end == std::string_view::npos) break;
      i = end;
      continue;
    }
    // The resolved character goes straight to the output and is never scanned again, so "&amp;lt;"
    // gives "&lt;" and not "<".
    ResolveReference(out, ref);
    // Copies the plain text up to the next "&", so that i again stands on one when the loop
    // repeats.
    const size_t next = AText.find('&', end + 1);
    out.append(AText.substr(end + 1, (next == std::string_view::npos ? AText.size() : next) - end - 1));
    if (next == std::string_view::npos) break;
    i = next;
  }
  return out;
}

std::string EncodeHTMLEntities(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  size_t i = 0;
  while (i < AText.size()) {
    size_t len = 0;
    char32_t cp = UTF8DecodeAt(AText, i, len);
    if (cp == kInvalidCodePoint) {
      // A byte that starts no valid sequence stands for its own value.
      cp = static_cast<unsigned char>(AText[i]);
      len = 1;
    }
    i += len;
    // Other ASCII characters, control characters and the apostrophe included, pass unchanged.
    if (cp < 128 && cp != '"' && cp != '&' && cp != '<' && cp != '>') {
      out += static_cast<char>(cp);
      continue;
    }
    // The no-break space is written as "&#160;" although the table has a name for it. Other
    // characters without an entry take the numeric form too: "é" gives "&eacute;", but "ж" gives
    // "&#1078;".
    const THTMLEntity* e = cp == 160 ? nullptr : FindEntityByCodePoint(cp);
    out += '&';
    if (e) {
      out += e->Name;
    } else {
      out += '#';
      out += std::to_string(static_cast<uint32_t>(cp));
    }
    out += ';';
  }
  return out;
}
