/*
 * Carries path bytes through Qt text and "file:" URLs and back. PathText and PathBytes are one
 * pair, joined by the escape range below; PathUrl and UriPath are the other, joined by percent
 * escapes. For a drop, DroppedPaths hands the raw list to UriListPaths, which cuts it into lines
 * and lets UriPath judge each one. An empty string means "no path" there, which is unambiguous
 * because an accepted path starts with "/".
 */
#include "components/files/KOBPathBytes.h"

#include <QByteArray>
#include <QMimeData>
#include <QUrl>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/UTF8Utils.h"

namespace {

// A byte that is no part of valid UTF-8 stands as U+DC00 + byte.
constexpr char16_t kEscapeBase = 0xDC00;
// Bytes below 0x80 are valid UTF-8 by themselves, so only 0x80 to 0xFF need an escape: the lone
// byte 0xE9 becomes U+DCE9.
constexpr char16_t kEscapeFirst = 0xDC80;
constexpr char16_t kEscapeLast = 0xDCFF;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The path of one URI of the list, or "" when it gives none.
std::string UriPath(std::string_view AUri) {
  constexpr std::string_view kScheme = "file:";
  // Schemes and host names are ASCII and ignore case.
  if (!AsciiSameTextIgnoreCase(AUri.substr(0, kScheme.size()), kScheme)) return {};
  std::string_view rest = AUri.substr(kScheme.size());
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !AsciiSameTextIgnoreCase(host, "localhost")) return {};
    if (slash == std::string_view::npos) return {};
    rest.remove_prefix(slash);
  }
  // Cut before the escapes are decoded, so that a "?" or "#" written as %3F or %23 stays part of
  // the name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty() || rest.front() != '/') return {};
  std::string path;
  path.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    // The bound keeps both digits inside the text: in "/a%41" the "%" is at 2 and the size is 5,
    // so 4 is still readable. Decoded bytes are not scanned again: "%2541" gives "%41".
    const int high = rest[i] == '%' && i + 2 < rest.size() ? HexDigitValue(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexDigitValue(rest[i + 2]) : -1;
    if (low >= 0) {
      path.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  if (path.find('\0') != std::string::npos) return {};
  return path;
}

}  // namespace

QString PathText(std::string_view ABytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(ABytes.size()));
  for (size_t pos = 0; pos < ABytes.size();) {
    size_t len = 0;
    const char32_t cp = UTF8DecodeAt(ABytes, pos, len);
    if (cp == kInvalidCodePoint) {
      text.append(QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(ABytes[pos]))));
      // Only one byte is passed over, so each byte of a bad sequence gets its own escape.
      ++pos;
      continue;
    }
    if (QChar::requiresSurrogates(cp)) {
      text.append(QChar(QChar::highSurrogate(cp)));
      text.append(QChar(QChar::lowSurrogate(cp)));
    } else {
      text.append(QChar(static_cast<char16_t>(cp)));
    }
    pos += len;
  }
  return text;
}

std::string PathBytes(const QString& AText) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(AText.size()));
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const char16_t unit = AText.at(i).unicode();
    // Pairs are tested first because their low half can lie in the escape range: U+1F480 is D83D
    // DC80, and taken singly it would come back as "?" and the byte 0x80.
    if (QChar::isHighSurrogate(unit) && i + 1 < AText.size() && AText.at(i + 1).isLowSurrogate()) {
      UTF8Append(bytes, QChar::surrogateToUcs4(unit, AText.at(i + 1).unicode()));
      ++i;
    } else if (unit >= kEscapeFirst && unit <= kEscapeLast) {
      bytes.push_back(static_cast<char>(unit - kEscapeBase));
    } else if (QChar::isSurrogate(unit)) {
      bytes.push_back('?');
    } else {
      UTF8Append(bytes, unit);
    }
  }
  return bytes;
}

QUrl PathUrl(std::string_view ABytes) {
  // Escaping "?", "#" and "%" keeps UriPath from cutting or decoding a name wrongly. The path must
  // start with "/": "a/b" would make "a" the host.
  const QByteArray path = QByteArray(ABytes.data(), static_cast<qsizetype>(ABytes.size())).toPercentEncoding("/");
  return QUrl::fromEncoded("file://" + path, QUrl::StrictMode);
}

TStrArray UriListPaths(std::string_view AUriList) {
  TStrArray paths;
  while (!AUriList.empty()) {
    const size_t end = AUriList.find('\n');
    const std::string_view line = Trimmed(AUriList.substr(0, end));
    // A last line without a line feed must empty the view here: npos + 1 wraps to 0, and the loop
    // would never end.
    AUriList.remove_prefix(end == std::string_view::npos ? AUriList.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    std::string path = UriPath(line);
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

TStrArray DroppedPaths(const QMimeData* AData) {
  static const QString kUriList = QStringLiteral("text/uri-list");
  if (AData == nullptr || !AData->hasFormat(kUriList)) return {};
  const QByteArray list = AData->data(kUriList);
  return UriListPaths(std::string_view(list.constData(), static_cast<size_t>(list.size())));
}
