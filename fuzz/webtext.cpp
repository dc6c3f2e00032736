// URL and HTML text functions on outside bytes. Input: the text. What must
// hold:
//  - URL decoding of the URL encoding gives the bytes back (code page 65001)
//    or their ISO-8859-1 characters in UTF-8 (88591); the encoding holds only
//    the kept bytes and "%" with two upper-case hex digits;
//  - URL decoding leaves a text without "%" alone, and with 88591 keeps valid
//    UTF-8 valid;
//  - reference encoding gives ASCII, and decoding it gives a valid UTF-8 text
//    back; reference decoding keeps valid UTF-8 valid and a text without "&"
//    as it is;
//  - stripping tags keeps valid UTF-8 valid, leaves no "<" with a ">" after
//    it and changes nothing when done again;
//  - the linkifiers (when the matcher's budget did not stop them) keep valid
//    UTF-8 valid, and in a text without "<" and ">" stripping the links'
//    tags gives the text back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/platform/CodePages.h"
#include "foundation/platform/UTF8Utils.h"
#include "foundation/webtext/KOBWebTextFuncs.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool IsKeptURLByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' || c == '-' ||
         c == '.' || c == '@' || c == '_';
}

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool IsURLEncoded(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsKeptURLByte(s[i])) continue;
    if (s[i] != '%' || i + 2 >= s.size() || !IsUpperHex(s[i + 1]) || !IsUpperHex(s[i + 2])) return false;
    i += 2;
  }
  return true;
}

bool IsASCII(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 128) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string text(reinterpret_cast<const char*>(AData), ASize);
  const bool valid = IsValidUTF8(text);

  const std::string encoded = URLEncode(text);
  FUZZ_CHECK(IsURLEncoded(encoded), "the URL encoding holds another byte than the kept ones and escapes");
  FUZZ_CHECK(URLDecode(encoded, 65001) == text, "URL decoding of the encoding does not give the bytes back");
  FUZZ_CHECK(URLDecode(encoded, 88591) == SingleByteToUTF8(text, 88591),
             "URL decoding of the encoding with ISO-8859-1 does not give the characters of the bytes");
  const std::string decoded = URLDecode(text, 88591);
  if (valid) FUZZ_CHECK(IsValidUTF8(decoded), "URL decoding with ISO-8859-1 made valid UTF-8 invalid");
  (void)URLDecode(text, 65001);
  (void)URLDecode(text, 1252);
  if (text.find('%') == std::string::npos)
    FUZZ_CHECK(URLDecode(text, 65001) == text, "URL decoding changed a text without escapes");

  const std::string references = EncodeHTMLEntities(text);
  FUZZ_CHECK(IsASCII(references), "reference encoding left a byte outside ASCII");
  if (valid)
    FUZZ_CHECK(DecodeHTMLEntities(references) == text,
               "reference decoding of the encoding does not give the text");
  const std::string characters = DecodeHTMLEntities(text);
  if (valid) FUZZ_CHECK(IsValidUTF8(characters), "reference decoding made valid UTF-8 invalid");
  if (text.find('&') == std::string::npos)
    FUZZ_CHECK(characters == text, "reference decoding changed a text without references");

  const std::string stripped = StripHTMLTags(text);
  if (valid) FUZZ_CHECK(IsValidUTF8(stripped), "stripping tags made valid UTF-8 invalid");
  const size_t open = stripped.find('<');
  FUZZ_CHECK(open == std::string::npos || stripped.find('>', open) == std::string::npos,
             "a tag is left after stripping");
  FUZZ_CHECK(StripHTMLTags(stripped) == stripped, "stripping tags again changed the text");

  const bool noTags = text.find_first_of("<>") == std::string::npos;
  // Both linkifiers: valid text stays valid, the links hold the text, and a
  // stopped search leaves it as it was.
  const auto checkLinks = [&](std::string (*ALinkify)(std::string_view, int32_t*), const std::string& AWhat) {
    int32_t error = 0;
    const std::string linked = ALinkify(text, &error);
    if (error == 0) {
      if (valid) FUZZ_CHECK(IsValidUTF8(linked), "linking " + AWhat + " made valid UTF-8 invalid");
      if (noTags) FUZZ_CHECK(StripHTMLTags(linked) == text, "the " + AWhat + " links hold another text");
    } else {
      FUZZ_CHECK(linked == text, "a stopped " + AWhat + " search changed the text");
    }
  };
  checkLinks(LinkifyURLs, "web address");
  checkLinks(LinkifyEmails, "e-mail address");
  return 0;
}
