#include "foundation/platform/CaseMapping.h"

#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/edits.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/platform/UTF8Utils.h"

// Records how stretches of the mapped text relate to the original; used only
// while building a TUpperCaseIndex.
struct TUpperCaseIndexBuilder {
  TUpperCaseIndex& Index;
  size_t Up = 0;
  size_t Orig = 0;

  void Linear(size_t n) {
    if (n == 0) return;
    auto& segs = Index.segs_;
    if (!segs.empty() && segs.back().Linear && segs.back().Up + segs.back().UpLen == Up) {
      segs.back().UpLen += n;
      segs.back().OrigLen += n;
    } else {
      segs.push_back({Up, Orig, n, n, true});
    }
    Up += n;
    Orig += n;
  }

  void Unit(size_t upLen, size_t origLen) {
    Index.segs_.push_back({Up, Orig, upLen, origLen, false});
    Up += upLen;
    Orig += origLen;
  }
};

namespace {

inline bool IsContByte(unsigned char b) { return (b & 0xC0) == 0x80; }

// ICU counts in int32_t and a mapping may triple a text's length, so long
// runs are mapped in chunks that end on a character boundary.
constexpr size_t kChunk = size_t{1} << 24;

// The locale id handed to ICU: "" is the root locale (nullptr would be the
// process default, which must never leak into the mapping).
std::string LocaleId(std::string_view language) {
  if (language.empty() || language.size() > 12) return {};
  for (unsigned char c : language)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-')) return {};
  return std::string(language);
}

void AsciiMap(std::string_view run, bool upper, std::string& out) {
  size_t base = out.size();
  out.append(run);
  char* p = out.data() + base;
  for (size_t i = 0; i < run.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (upper) {
      if (c >= 'a' && c <= 'z') p[i] = static_cast<char>(c - 32);
    } else if (c >= 'A' && c <= 'Z') {
      p[i] = static_cast<char>(c + 32);
    }
  }
}

// Maps one chunk of valid UTF-8 (at most kChunk bytes) with ICU and appends it
// to `out`; with `index` the per-character edits go into the index.
void IcuMap(std::string_view src, bool upper, const std::string& locale, std::string& out,
            TUpperCaseIndexBuilder* index) {
  icu::Edits edits;
  icu::Edits* e = index ? &edits : nullptr;
  const size_t base = out.size();
  int32_t cap = static_cast<int32_t>(src.size() + src.size() / 2 + 16);
  int32_t n = 0;
  UErrorCode ec = U_ZERO_ERROR;
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.resize(base + static_cast<size_t>(cap));
    ec = U_ZERO_ERROR;
    if (e) e->reset();
    const auto srcLen = static_cast<int32_t>(src.size());
    n = upper ? icu::CaseMap::utf8ToUpper(locale.c_str(), 0, src.data(), srcLen, out.data() + base,
                                          cap, e, ec)
              : icu::CaseMap::utf8ToLower(locale.c_str(), 0, src.data(), srcLen, out.data() + base,
                                          cap, e, ec);
    if (ec != U_BUFFER_OVERFLOW_ERROR) break;
    cap = n;
  }
  if (U_FAILURE(ec) || n < 0) {
    // Should not happen for valid input; keep the text rather than lose it.
    out.resize(base);
    out.append(src);
    if (index) index->Linear(src.size());
    return;
  }
  out.resize(base + static_cast<size_t>(n));
  if (!index) return;

  // Collect the chunk's stretches first and take them only when they account
  // for the whole chunk; otherwise the chunk becomes one unit, which is
  // coarse but never maps into the middle of a character.
  std::string_view dst(out.data() + base, static_cast<size_t>(n));
  struct Stretch { bool Linear; size_t UpLen; size_t OrigLen; };
  std::vector<Stretch> parts;
  icu::Edits::Iterator it = edits.getFineIterator();
  UErrorCode iec = U_ZERO_ERROR;
  size_t oldSum = 0, newSum = 0;
  while (it.next(iec)) {
    const auto oldLen = static_cast<size_t>(it.oldLength());
    const auto newLen = static_cast<size_t>(it.newLength());
    const auto srcIdx = static_cast<size_t>(it.sourceIndex());
    const auto dstIdx = static_cast<size_t>(it.destinationIndex());
    // One character to one character of the same length: boundaries line up.
    const bool linear = !it.hasChange() || (oldLen == newLen && UTF8SeqLen(src, srcIdx) == oldLen &&
                                            UTF8SeqLen(dst, dstIdx) == newLen);
    parts.push_back({linear, newLen, oldLen});
    oldSum += oldLen;
    newSum += newLen;
  }
  if (U_FAILURE(iec) || oldSum != src.size() || newSum != dst.size()) {
    index->Unit(dst.size(), src.size());
    return;
  }
  for (const Stretch& p : parts) {
    if (p.Linear)
      index->Linear(p.UpLen);
    else
      index->Unit(p.UpLen, p.OrigLen);
  }
}

// Maps a run of valid UTF-8.
void MapRun(std::string_view run, bool upper, const std::string& locale, std::string& out,
            TUpperCaseIndexBuilder* index) {
  if (locale.empty() && IsASCII(run)) {
    AsciiMap(run, upper, out);
    if (index) index->Linear(run.size());
    return;
  }
  size_t i = 0;
  while (i < run.size()) {
    size_t end = run.size();
    if (end - i > kChunk) {
      end = i + kChunk;
      while (end > i && IsContByte(static_cast<unsigned char>(run[end]))) --end;
    }
    IcuMap(run.substr(i, end - i), upper, locale, out, index);
    i = end;
  }
}

// Maps the valid runs of `text` and copies every malformed sequence as it is.
void MapText(std::string_view text, bool upper, const std::string& locale, std::string& out,
             TUpperCaseIndexBuilder* index) {
  out.reserve(out.size() + text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    size_t bad = 0;
    while (j < n) {
      if (static_cast<unsigned char>(text[j]) < 0x80) {
        ++j;
        continue;
      }
      size_t len;
      if (UTF8DecodeAt(text, j, len) == kInvalidCodePoint) {
        bad = len;
        break;
      }
      j += len;
    }
    if (j > i) MapRun(text.substr(i, j - i), upper, locale, out, index);
    if (bad) {
      out.append(text.substr(j, bad));
      if (index) index->Unit(bad, bad);
    }
    i = j + bad;
  }
}

// Byte search; glibc's memmem stays linear for long patterns.
size_t ByteFind(std::string_view hay, std::string_view needle, size_t from) {
  if (needle.empty() || from > hay.size() || hay.size() - from < needle.size()) return std::string_view::npos;
  const void* p = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  if (!p) return std::string_view::npos;
  return static_cast<size_t>(static_cast<const char*>(p) - hay.data());
}

// -1, 0 or 1 comparing ASCII texts as upper case.
int AsciiCompareIgnoreCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

std::string UTF8UpperCase(std::string_view text, std::string_view language) {
  std::string out;
  MapText(text, true, LocaleId(language), out, nullptr);
  return out;
}

std::string UTF8LowerCase(std::string_view text, std::string_view language) {
  std::string out;
  MapText(text, false, LocaleId(language), out, nullptr);
  return out;
}

bool UTF8SameTextIgnoreCase(std::string_view a, std::string_view b) {
  if (IsASCII(a) && IsASCII(b)) return AsciiSameTextIgnoreCase(a, b);
  return UTF8UpperCase(a) == UTF8UpperCase(b);
}

bool AsciiSameTextIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiCompareIgnoreCase(a, b) == 0;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string FoldCaseOneForOne(std::string_view text) {
  if (IsASCII(text)) return AsciiLower(text);
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    size_t len = 0;
    const char32_t c = UTF8DecodeAt(text, pos, len);
    if (c == kInvalidCodePoint) {
      out.push_back(text[pos++]);  // each byte of a malformed sequence stands alone
      continue;
    }
    UTF8Append(out, static_cast<char32_t>(u_foldCase(u_toupper(u_tolower(static_cast<UChar32>(c))), U_FOLD_CASE_DEFAULT)));
    pos += len;
  }
  return out;
}

std::string FoldCaseFully(std::string_view text) {
  if (IsASCII(text)) return AsciiLower(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  if (U_FAILURE(status)) return FoldCaseOneForOne(text);
  // Name by name: a name that is not UTF-8 keeps its bytes (one for one),
  // and the others of its path fold all the same.
  std::string out;
  out.reserve(text.size());
  for (size_t from = 0; from <= text.size(); from += 1) {
    const size_t end = std::min(text.find('/', from), text.size());
    const std::string_view name = text.substr(from, end - from);
    if (from > 0) out += '/';
    from = end;
    if (!IsValidUTF8(name)) {
      out += FoldCaseOneForOne(name);
      continue;
    }
    status = U_ZERO_ERROR;
    const icu::UnicodeString folded = fold->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size()))), status);
    if (U_FAILURE(status))
      out += FoldCaseOneForOne(name);
    else
      folded.toUTF8String(out);
  }
  return out;
}

std::vector<std::string> CaseFoldedKeys(std::string_view text) {
  std::vector<std::string> keys{FoldCaseOneForOne(text)};
  if (std::string full = FoldCaseFully(text); full != keys.front()) keys.push_back(std::move(full));
  return keys;
}

int UTF8CompareIgnoreCase(std::string_view a, std::string_view b) {
  if (IsASCII(a) && IsASCII(b)) return AsciiCompareIgnoreCase(a, b);
  int c = UTF8UpperCase(a).compare(UTF8UpperCase(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// TUpperCaseIndex
// ---------------------------------------------------------------------------

TUpperCaseIndex::TUpperCaseIndex(std::string_view text) : origSize_(text.size()) {
  TUpperCaseIndexBuilder b{*this};
  MapText(text, true, std::string(), upper_, &b);
}

size_t TUpperCaseIndex::SegAtUp(size_t up) const {
  // Last segment starting at or before `up`.
  auto it = std::upper_bound(segs_.begin(), segs_.end(), up,
                             [](size_t v, const Seg& s) { return v < s.Up; });
  return static_cast<size_t>(it - segs_.begin()) - 1;
}

bool TUpperCaseIndex::UpToOrig(size_t up, size_t& orig) const {
  if (up >= upper_.size()) {
    orig = origSize_;
    return up == upper_.size();
  }
  const Seg& s = segs_[SegAtUp(up)];
  if (s.Linear) {
    orig = s.Orig + (up - s.Up);
    return !IsContByte(static_cast<unsigned char>(upper_[up]));
  }
  orig = s.Orig;
  return up == s.Up;
}

size_t TUpperCaseIndex::OrigToUp(size_t orig) const {
  if (orig >= origSize_) return upper_.size();
  auto it = std::upper_bound(segs_.begin(), segs_.end(), orig,
                             [](size_t v, const Seg& s) { return v < s.Orig; });
  const Seg& s = *(it - 1);
  if (s.Linear) return s.Up + (orig - s.Orig);
  // Inside a unit: the next possible match starts behind it.
  return orig == s.Orig ? s.Up : s.Up + s.UpLen;
}

bool TUpperCaseIndex::FindFromUp(std::string_view upperPattern, size_t upFrom, size_t& upPos,
                                 size_t& pos, size_t& len) const {
  size_t at = upFrom;
  while (true) {
    at = ByteFind(upper_, upperPattern, at);
    if (at == std::string_view::npos) return false;
    size_t os, oe;
    if (UpToOrig(at, os) && UpToOrig(at + upperPattern.size(), oe) && oe > os) {
      upPos = at;
      pos = os;
      len = oe - os;
      return true;
    }
    ++at;
  }
}

bool TUpperCaseIndex::FindUpper(std::string_view upperPattern, size_t from, size_t& pos,
                                size_t& len) const {
  size_t upPos;
  return FindFromUp(upperPattern, OrigToUp(from), upPos, pos, len);
}

bool TUpperCaseIndex::Find(std::string_view pattern, size_t from, size_t& pos, size_t& len) const {
  return FindUpper(UTF8UpperCase(pattern), from, pos, len);
}

bool UTF8FindIgnoreCase(std::string_view text, std::string_view pattern, size_t from, size_t& pos,
                        size_t& len) {
  if (pattern.empty() || from >= text.size()) return false;
  return TUpperCaseIndex(text).Find(pattern, from, pos, len);
}

std::string UTF8ReplaceIgnoreCase(std::string_view text, std::string_view pattern,
                                  std::string_view replacement, bool replaceAll) {
  if (pattern.empty() || text.empty()) return std::string(text);
  const std::string up = UTF8UpperCase(pattern);
  TUpperCaseIndex index(text);
  std::string out;
  out.reserve(text.size());
  size_t last = 0;    // original bytes before this are done
  size_t upFrom = 0;  // where the next search starts in the upper-case form
  size_t upPos, pos, len;
  while (index.FindFromUp(up, upFrom, upPos, pos, len)) {
    out.append(text.substr(last, pos - last));
    out.append(replacement);
    last = pos + len;
    upFrom = upPos + up.size();
    if (!replaceAll) break;
  }
  out.append(text.substr(last));
  return out;
}
