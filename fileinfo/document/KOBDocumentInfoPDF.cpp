#include "fileinfo/document/KOBDocumentInfoPDF.h"

#include <zlib.h>

#include <algorithm>
#include <exception>
#include <set>

#include "fileinfo/audio/AudioCommon.h"
#include "fileinfo/common/ByteCursor.h"
#include "foundation/containers/KOBArrayObjects.h"
#include "foundation/platform/UTF8Utils.h"
#include "textengine/dom/KOBDocDOM.h"

namespace {

// Bytes read per step when a section or object is read from its position.
constexpr size_t kObjectChunk = 1000;
constexpr size_t kSectionChunkMax = size_t{64} << 10;

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Trim(std::string_view s) { return TrimSides(std::string(s), true, true); }

// A whole unsigned decimal number of at most 18 digits.
bool ParseWhole64(std::string_view s, int64_t& v) {
  if (s.empty() || s.size() > 18) return false;
  v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  return true;
}

// The first run of digits as a number; 0 when none, capped at 18 digits.
int64_t FirstNumber64(std::string_view s) {
  std::string digits = ExtractFirstNumber(std::string(s));
  if (digits.size() > 18) digits.resize(18);
  int64_t v = 0;
  return ParseWhole64(digits, v) ? v : 0;
}

int32_t FirstNumber32(std::string_view s) {
  return static_cast<int32_t>(std::min<int64_t>(FirstNumber64(s), INT32_MAX));
}

// Bytes of the file's tail searched for the last "startxref".
constexpr size_t kTailBytes = 1024;

bool IsBlank(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Whether the 8 bytes before `pos` (fewer at the start), trimmed, end in
// "/Type", and the byte after the name of `length` bytes at `pos` exists and
// is not a letter.
bool IsTypeAt(std::string_view buf, size_t pos, size_t length) {
  if (pos + length >= buf.size() || IsLetter(static_cast<unsigned char>(buf[pos + length]))) return false;
  const size_t from = pos >= 8 ? pos - 8 : 0;
  const std::string before = Trim(buf.substr(from, pos - from));
  return before.size() >= 5 && before.compare(before.size() - 5, 5, "/Type") == 0;
}

bool IsPageAt(std::string_view buf, size_t pos) { return IsTypeAt(buf, pos, 5); }

// Whether "obj" at `at` ends an object header "N G obj" (the byte after it
// exists); `start` receives the position of N.
bool HeaderBefore(std::string_view buf, size_t at, int64_t& number, size_t& start) {
  const unsigned char next = static_cast<unsigned char>(buf[at + 3]);
  if (!IsBlank(next) && next != '<' && next != '[' && next != '(' && next != '/' && next != '%') return false;
  size_t p = at;
  const auto digitsBack = [&](size_t most) {
    const size_t end = p;
    while (p > 0 && end - p < most && IsDigit(buf[p - 1])) --p;
    return end - p;
  };
  const auto blanksBack = [&] {
    const size_t end = p;
    while (p > 0 && end - p < 8 && IsBlank(static_cast<unsigned char>(buf[p - 1]))) --p;
    return end - p;
  };
  if (blanksBack() == 0 || digitsBack(5) == 0 || blanksBack() == 0) return false;
  const size_t numEnd = p;
  if (digitsBack(10) == 0) return false;
  if (p > 0 && !IsBlank(static_cast<unsigned char>(buf[p - 1])) && buf[p - 1] != '>' && buf[p - 1] != ')' &&
      buf[p - 1] != ']')
    return false;
  return ParseWhole64(buf.substr(p, numEnd - p), number) && number > 0 && (start = p, true);
}

// Text from the first "<<" on, cut just after the ">>" that closes it.
std::string CutClosedDictionary(const std::string& text, size_t from) {
  const size_t open = text.find("<<", from);
  if (open == std::string::npos) return text;
  int depth = 0;
  for (size_t i = open; i + 1 < text.size(); ++i) {
    if (text[i] == '<' && text[i + 1] == '<') {
      ++depth;
      ++i;
    } else if (text[i] == '>' && text[i + 1] == '>') {
      --depth;
      ++i;
      if (depth == 0) return text.substr(0, i + 1);
    }
  }
  return text;
}

// The parts of a dictionary text between "/" signs, line breaks and tabs
// read as blanks, so that "/Info\n5 0 R" reads like "/Info 5 0 R".
TStrArray DictionaryParts(std::string_view text) {
  std::string flat(text);
  for (char& c : flat)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  TStrArray parts;
  Explode(parts, "/", flat);
  for (std::string& p : parts) p = Trim(p);
  return parts;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

void ParseIntList(std::string_view rest, TIntArray& out) {
  static const TByteSet trim = [] {
    TByteSet s = ByteSetOf("[]");
    for (int c = 0; c <= 32; ++c) s.set(static_cast<size_t>(c));
    return s;
  }();
  out.clear();
  const std::string inner = TrimCharSet(std::string(rest), trim);
  TStrArray words;
  Explode(words, " ", inner);
  for (const std::string& w : words) {
    const std::string t = TrimCharSet(w, trim);
    int32_t v = 0;
    if (!t.empty() && TryParseInt32(t, v)) out.push_back(v);
  }
}

// Start of the data of a stream whose keyword "stream" starts at `at`: one
// line break follows it (CR LF counts as one; otherwise one byte is skipped).
size_t StreamDataStart(const std::string& text, size_t at) {
  size_t start = at + 6;
  if (text.compare(start, 2, "\r\n") == 0) return start + 2;
  return std::min(start + 1, text.size());
}

uint64_t FieldValue(const unsigned char* p, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
  return v;
}

// The PDFDocEncoding characters that differ from ISO-8859-1; 0 where the
// code is undefined (it is then read as the code point of the same value).
constexpr char16_t kPDFDoc18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char16_t kPDFDoc80[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                    0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                                    0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                                    0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};

std::string UTF16ToText(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    const unsigned lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    units.push_back(static_cast<char16_t>((hi << 8) | lo));
  }
  return UTF16ToUTF8(units);
}

}  // namespace

namespace pdf_detail {

TXRefTrailer ParseDictionary(std::string_view AText) {
  TXRefTrailer t;
  for (const std::string& p : DictionaryParts(AText)) {
    const std::string_view s = p;
    if (StartsWith(s, "Info ")) t.Info = FirstNumber32(s.substr(5));
    else if (StartsWith(s, "Prev ")) t.Prev = FirstNumber64(s.substr(5));
    else if (StartsWith(s, "Size ")) t.Size = FirstNumber32(s.substr(5));
    else if (StartsWith(s, "Length ")) t.Length = FirstNumber32(s.substr(7));
    else if (StartsWith(s, "Root ")) t.Root = FirstNumber32(s.substr(5));
    else if (StartsWith(s, "Columns ")) t.Columns = FirstNumber32(s.substr(8));
    else if (StartsWith(s, "Predictor ")) t.Predictor = FirstNumber32(s.substr(10));
    else if (StartsWith(s, "W[") || StartsWith(s, "W [")) ParseIntList(s.substr(1), t.W);
    else if (StartsWith(s, "Index[") || StartsWith(s, "Index [")) ParseIntList(s.substr(5), t.Index);
  }
  return t;
}

std::string PDFDocToUTF8(std::string_view ABytes) {
  std::string out;
  out.reserve(ABytes.size());
  for (char ch : ABytes) {
    const unsigned char b = static_cast<unsigned char>(ch);
    char32_t cp = b;
    if (b >= 0x18 && b <= 0x1F) cp = kPDFDoc18[b - 0x18];
    else if (b >= 0x80 && b <= 0xA0 && kPDFDoc80[b - 0x80] != 0) cp = kPDFDoc80[b - 0x80];
    UTF8Append(out, cp);
  }
  return out;
}

std::string TextOfString(std::string_view bytes) {
  std::string text;
  const auto mark = [&](unsigned char a, unsigned char b) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == a && static_cast<unsigned char>(bytes[1]) == b;
  };
  if (mark(0xFE, 0xFF)) text = UTF16ToText(bytes.substr(2), true);
  else if (mark(0xFF, 0xFE)) text = UTF16ToText(bytes.substr(2), false);
  else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") text = ValidUTF8(bytes.substr(3));
  else text = PDFDocToUTF8(bytes);
  // A NUL (a C writer's terminator, or a half-decoded UTF-16 text) would cut
  // the text short wherever it is shown.
  std::erase(text, '\0');
  return text;
}

std::string DecodeStringValue(std::string_view AValue) {
  const bool hex = AValue.size() >= 2 && AValue.front() == '<' && AValue.back() == '>';
  const bool literal = AValue.size() >= 2 && AValue.front() == '(' && AValue.back() == ')';
  if (!hex && !literal) return std::string(AValue);
  if (literal) return TextOfString(UnescapeLiteral(AValue.substr(1, AValue.size() - 2)));
  TPDFObject value;
  size_t pos = 0;
  if (ParseObject(AValue, pos, value) != TPDFParse::Ok || value.Kind != TPDFObject::TKind::String) return {};
  return TextOfString(value.Text);
}

std::string PDFDateToText(std::string_view AText) {
  if (StartsWith(AText, "D:")) AText.remove_prefix(2);
  size_t n = 0;
  while (n < AText.size() && n < 14 && IsDigit(AText[n])) ++n;
  if (n == 0) return {};
  return StampToText(AText.substr(0, n));
}

bool Inflate(std::string_view AData, size_t AMaxBytes, std::string& AOut) {
  AOut.clear();
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
  zs.avail_in = static_cast<uInt>(std::min<size_t>(AData.size(), UINT32_MAX));
  char buf[16384];
  bool ok = false;
  while (true) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t got = sizeof buf - zs.avail_out;
    if (AOut.size() + got > AMaxBytes) break;  // the cap: no more memory for this stream
    AOut.append(buf, got);
    if (rc == Z_STREAM_END) {
      ok = true;
      break;
    }
    // The input ended first: a stream cut by a byte or two, or one that a
    // writer ended with a sync flush instead of a final block.
    if (rc == Z_BUF_ERROR || (rc == Z_OK && zs.avail_in == 0 && got == 0)) {
      ok = !AOut.empty();
      break;
    }
    if (rc != Z_OK) {
      ok = !AOut.empty() && rc == Z_DATA_ERROR;  // garbage after good data
      break;
    }
  }
  inflateEnd(&zs);
  if (!ok) AOut.clear();
  return ok;
}

bool UndoPNGPredictor(std::string& data, size_t columns) {
  const size_t width = columns + 1;
  std::string out;
  out.reserve(data.size() / width * columns);
  std::string prev(columns, '\0');
  for (size_t r = 0; r + width <= data.size(); r += width) {
    const unsigned char filter = static_cast<unsigned char>(data[r]);
    std::string row = data.substr(r + 1, columns);
    for (size_t i = 0; i < columns; ++i) {
      const unsigned a = i > 0 ? static_cast<unsigned char>(row[i - 1]) : 0;
      const unsigned b = static_cast<unsigned char>(prev[i]);
      const unsigned c = i > 0 ? static_cast<unsigned char>(prev[i - 1]) : 0;
      unsigned add = 0;
      switch (filter) {
        case 0: add = 0; break;
        case 1: add = a; break;
        case 2: add = b; break;
        case 3: add = (a + b) / 2; break;
        case 4: {
          const int p = static_cast<int>(a + b) - static_cast<int>(c);
          const int pa = std::abs(p - static_cast<int>(a)), pb = std::abs(p - static_cast<int>(b)),
                    pc = std::abs(p - static_cast<int>(c));
          add = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          break;
        }
        default: return false;
      }
      row[i] = static_cast<char>((static_cast<unsigned char>(row[i]) + add) & 0xFF);
    }
    out += row;
    prev = std::move(row);
  }
  data = std::move(out);
  return true;
}

int32_t CountPageObjects(std::string_view ABytes) {
  int32_t count = 0;
  for (size_t pos = ABytes.find("/Page"); pos != std::string_view::npos; pos = ABytes.find("/Page", pos + 1))
    if (IsPageAt(ABytes, pos)) ++count;
  return count;
}

}  // namespace pdf_detail

TDocumentInfoPDF::TDocumentInfoPDF(const std::string& AFileName, bool AReadOutMetaInfo)
    : ReadOutMetaInfo(AReadOutMetaInfo) {
  Clear();
  if (!AFileName.empty()) LoadFromFile(AFileName);
}

void TDocumentInfoPDF::Clear() {
  XRef_.clear();
  PageCount_ = 0;
  RawPageCount_ = -1;
  PageCountIsRaw_ = false;
  for (std::string* s : {&MetaApplication_, &MetaAuthor_, &MetaCreated_, &MetaCreatedWith_, &MetaKeywords_,
                         &MetaModified_, &MetaTitle_, &MetaSubject_, &PDFVersion_})
    s->clear();
  InfoObj_ = RootObj_ = MetadataObj_ = PagesObj_ = 0;
  Trailer_ = {};
  ObjectStreams_.clear();
  LoadingStreams_.clear();
  CachedBytes_ = InflatedBytes_ = 0;
  SectionBytes_ = 0;
  Encrypted_ = false;
  Security_ = {};
}

bool TDocumentInfoPDF::LoadFromFile(const std::string& AFileName) {
  // Values of an earlier file must not mix with this one's.
  Clear();
  TFileBytes file;
  if (file.Open(AFileName) != TReadOnlyFile::TOpen::Ok) return false;
  bool ok = true;
  try {
    ok = ReadStructure(file);
  } catch (const std::exception&) {
    // Out of memory inside the caps: what was read so far is dropped; the
    // raw count stands when a scan made it.
    const int64_t raw = RawPageCount_;
    Clear();
    PageCount_ = static_cast<int32_t>(std::clamp<int64_t>(raw, 0, INT32_MAX));
    PageCountIsRaw_ = raw >= 0;
  }
  // The cache of object streams is no longer needed once the values are read.
  ObjectStreams_.clear();
  CachedBytes_ = 0;
  if (!ok) {
    Clear();
    return false;
  }
  return !file.IOFailed();
}

bool TDocumentInfoPDF::ReadStructure(TFileBytes& AFile) {
  const uint64_t size = AFile.Size();
  const bool meta = ReadOutMetaInfo && size >= 35;
  if (meta) {
    std::string head;
    if (AFile.ReadExact(0, 9, head) && StartsWith(head, "%PDF-")) PDFVersion_ = ValidUTF8(Trim(head.substr(5, 4)));
  }

  // The last "startxref" of the file's tail names the newest section.
  // Writers and transfers often leave line breaks or a few bytes after
  // "%%EOF", so the tail searched is longer than the keywords need.
  std::string tail;
  const uint64_t tailSize = std::min<uint64_t>(size, kTailBytes);
  if (tailSize > 0 && AFile.ReadExact(size - tailSize, static_cast<size_t>(tailSize), tail)) {
    const size_t sx = tail.rfind("startxref");
    if (sx != std::string::npos) {
      size_t p = sx + 9;
      while (p < tail.size() && IsBlank(static_cast<unsigned char>(tail[p]))) ++p;
      size_t e = p;
      while (e < tail.size() && IsDigit(tail[e])) ++e;
      int64_t first = 0;
      if (e > p && ParseWhole64(std::string_view(tail).substr(p, e - p), first)) ReadSections(AFile, first);
    }
  }
  SetUpSecurity(AFile);

  int64_t pages = PagesFromCatalog(AFile);
  if (Stopped()) return false;
  if (pages < 0) {
    // No catalogue through the tables: the file is damaged, its tables
    // point amiss, or it has none. One scan rebuilds them and makes the raw
    // count for the last resort.
    if (!ScanFile(AFile)) return false;
    pages = PagesFromCatalog(AFile);
    if (Stopped()) return false;
    PageCountIsRaw_ = pages < 0;
    if (PageCountIsRaw_) pages = RawPageCount_;
  }
  PageCount_ = static_cast<int32_t>(std::clamp<int64_t>(pages, 0, INT32_MAX));
  if (!meta) return true;
  if (InfoObj_ > 0) ReadInfo(AFile);
  if (MetadataObj_ > 0) ReadXMP(AFile);
  return !Stopped();
}

bool TDocumentInfoPDF::ScanFile(TFileBytes& AFile) {
  // One pass in chunks over the whole file: the raw count of page objects,
  // the position of every "N G obj" (the later one of a number wins, as an
  // update appends its objects), the objects that say they are a catalogue,
  // an object stream or a cross-reference stream, and the last "trailer".
  // An occurrence needs some bytes before it and the byte after it; the last
  // kCarry bytes of each chunk are carried into the next, and an occurrence
  // is taken in the first buffer that holds its next byte, so that one
  // spanning two chunks counts exactly once.
  constexpr size_t kCarry = 40;
  enum TKindFound { kHeader, kCatalog, kObjStm, kXRef };
  static constexpr std::string_view kTypes[] = {"/Catalog", "/ObjStm", "/XRef"};
  struct TFound {
    size_t Pos;
    TKindFound Kind;
    int64_t Number;
    size_t Start;
  };
  std::string buf, chunk;
  uint64_t pos = 0;
  int64_t count = 0;
  size_t carried = 0;
  std::vector<int64_t> offsets;  // by object number; -1 none
  std::vector<int64_t> objectStreams;
  std::vector<TFound> found;
  int64_t lastHeader = 0, catalog = 0, xrefStream = 0, trailer = -1;
  while (pos < AFile.Size()) {
    if (Stopped()) return false;
    if (!AFile.Read(pos, kPDFScanChunk, chunk)) return false;
    if (chunk.empty()) break;
    const uint64_t bufStart = pos - carried;
    pos += chunk.size();
    buf += chunk;
    const size_t from = carried >= 5 ? carried - 5 : 0;
    for (size_t p = buf.find("/Page", from); p != std::string::npos; p = buf.find("/Page", p + 1))
      if (IsPageAt(buf, p)) ++count;
    // Headers and typed objects in the order of the bytes, so that a type
    // belongs to the header before it.
    const size_t fromObj = carried >= 9 ? carried - 9 : 0;
    found.clear();
    for (size_t h = buf.find("obj", fromObj); h != std::string::npos; h = buf.find("obj", h + 1)) {
      int64_t number = 0;
      size_t start = 0;
      if (h + 3 < buf.size() && HeaderBefore(buf, h, number, start) && number <= kPDFMaxObjectNumber)
        found.push_back({h, kHeader, number, start});
    }
    for (size_t k = 0; k < std::size(kTypes); ++k)
      for (size_t t = buf.find(kTypes[k], fromObj); t != std::string::npos; t = buf.find(kTypes[k], t + 1))
        if (IsTypeAt(buf, t, kTypes[k].size())) found.push_back({t, static_cast<TKindFound>(k + 1), 0, 0});
    std::sort(found.begin(), found.end(), [](const TFound& x, const TFound& y) { return x.Pos < y.Pos; });
    for (const TFound& f : found) {
      if (f.Kind == kHeader) {
        const size_t n = static_cast<size_t>(f.Number);
        if (offsets.size() <= n) offsets.resize(n + 1, -1);
        offsets[n] = static_cast<int64_t>(bufStart + f.Start);
        lastHeader = f.Number;
      } else if (lastHeader > 0) {
        if (f.Kind == kCatalog) catalog = lastHeader;
        else if (f.Kind == kXRef) xrefStream = lastHeader;
        else if (objectStreams.size() < static_cast<size_t>(kPDFMaxObjectNumber)) objectStreams.push_back(lastHeader);
      }
    }
    const size_t fromTrailer = carried >= 7 ? carried - 7 : 0;
    for (size_t t = buf.find("trailer", fromTrailer); t != std::string::npos; t = buf.find("trailer", t + 1))
      if (t + 7 < buf.size()) trailer = static_cast<int64_t>(bufStart + t);
    carried = std::min(kCarry, buf.size());
    buf.erase(0, buf.size() - carried);
  }
  RawPageCount_ = count;

  // The rebuilt table: every object found in the plain bytes; objects in
  // object streams keep the entries the tables gave them.
  TXRefTable table(std::max(offsets.size(), XRef_.size()));
  for (size_t n = 0; n < XRef_.size(); ++n)
    if (XRef_[n].Used && XRef_[n].Kind == 'c') table[n] = XRef_[n];
  for (size_t n = 0; n < offsets.size(); ++n)
    if (offsets[n] >= 0) table[n] = {offsets[n], 0, 'n', true};
  XRef_ = std::move(table);
  ObjectStreams_.clear();
  CachedBytes_ = 0;

  // The dictionaries that may name the catalogue: the last trailer's and
  // the last cross-reference stream's (both plain objects). A file that had
  // no trailer before takes its encryption from them, before any stream is
  // read.
  std::vector<pdf_detail::TPDFObject> dicts;
  if (trailer >= 0) {
    std::string text;
    pdf_detail::TPDFObject dict;
    size_t p = 0;
    if (AFile.Read(static_cast<uint64_t>(trailer) + 7, 64 << 10, text) &&
        pdf_detail::ParseObject(text, p, dict) == pdf_detail::TPDFParse::Ok && dict.IsDict())
      dicts.push_back(std::move(dict));
  }
  TFetched probe;
  if (xrefStream > 0 && Fetch(AFile, xrefStream, probe) && probe.Value.IsDict()) dicts.push_back(probe.Value);
  if (Trailer_.Kind == pdf_detail::TPDFObject::TKind::None && !dicts.empty()) {
    Trailer_ = dicts.front();
    SetUpSecurity(AFile);
  }

  // Each object stream found lists its objects: those without a plain
  // object get an entry there (a later stream wins, as an update appends
  // its streams).
  std::sort(objectStreams.begin(), objectStreams.end());
  objectStreams.erase(std::unique(objectStreams.begin(), objectStreams.end()), objectStreams.end());
  std::vector<char> fromStream(XRef_.size(), 0);
  for (const int64_t s : objectStreams) {
    const TObjectStream* stream = ObjectStream(AFile, s);
    if (stream == nullptr) continue;
    for (size_t i = 0; i < stream->Objects.size(); ++i) {
      const int64_t n = stream->Objects[i].first;
      if (n <= 0 || n > kPDFMaxObjectNumber || n == s) continue;
      const size_t u = static_cast<size_t>(n);
      if (XRef_.size() <= u) {
        XRef_.resize(u + 1);
        fromStream.resize(u + 1, 0);
      }
      if (XRef_[u].Used && XRef_[u].Kind != 'c' && !fromStream[u]) continue;
      XRef_[u] = {s, static_cast<int32_t>(i), 'c', true};
      fromStream[u] = 1;
    }
  }

  // The catalogue: the known one when it can be read now, else the one the
  // dictionaries above name, else the last plain object that says it is one.
  const auto readable = [&] { return RootObj_ > 0 && Fetch(AFile, RootObj_, probe) && probe.Value.IsDict(); };
  if (readable()) return true;
  for (const pdf_detail::TPDFObject& dict : dicts) {
    const pdf_detail::TPDFObject* root = dict.Get("Root");
    const pdf_detail::TPDFObject* info = dict.Get("Info");
    if (InfoObj_ == 0 && info != nullptr && info->IsRef() && info->Int <= INT32_MAX)
      InfoObj_ = static_cast<int32_t>(info->Int);
    if (root == nullptr || !root->IsRef() || root->Int > INT32_MAX) continue;
    RootObj_ = static_cast<int32_t>(root->Int);
    if (readable()) return true;
  }
  if (catalog > 0) RootObj_ = static_cast<int32_t>(catalog);
  return true;
}

void TDocumentInfoPDF::ReadSections(TFileBytes& AFile, int64_t AFirst) {
  // The chain runs from the newest section to the oldest; one that was read
  // before, or lies outside the file, ends it.
  std::set<int64_t> seen;
  int64_t pos = AFirst;
  while (pos >= 0 && static_cast<uint64_t>(pos) < AFile.Size() && seen.size() < kPDFMaxSections &&
         seen.insert(pos).second) {
    int64_t prev = 0;
    ReadSection(AFile, pos, prev);
    if (prev <= 0) break;
    pos = prev;
  }
}

void TDocumentInfoPDF::ReadSection(TFileBytes& AFile, int64_t APos, int64_t& APrev, bool AHybrid) {
  APrev = 0;
  if (SectionBytes_ > kPDFSectionBudgetFixed + kPDFSectionBudgetFactor * AFile.Size()) return;
  std::string text, chunk;
  uint64_t at = static_cast<uint64_t>(APos);
  size_t found = std::string::npos;
  while (text.size() < kPDFMaxSectionBytes) {
    const size_t step = std::clamp(text.size(), kObjectChunk, kSectionChunkMax);
    if (!AFile.Read(at, step, chunk)) return;
    SectionBytes_ += chunk.size();
    const size_t searchFrom = text.size() >= 8 ? text.size() - 8 : 0;
    text += chunk;
    at += chunk.size();
    found = text.find("startxref", searchFrom);
    if (found != std::string::npos || chunk.size() < 10) break;
  }
  if (found != std::string::npos) text.resize(found);
  text = Trim(text);
  const size_t trailer = text.find("trailer");
  if (trailer != std::string::npos && text.find(">>", trailer) != std::string::npos)
    text = CutClosedDictionary(text, trailer);
  if (StartsWith(text, "xref") && !AHybrid)
    ParseTable(AFile, text, APrev);
  else
    ParseStream(AFile, text, APos, APrev, AHybrid);
}

void TDocumentInfoPDF::KeepTrailer(std::string_view ADictText) {
  if (Trailer_.Kind != pdf_detail::TPDFObject::TKind::None) return;  // the newest section's stands
  size_t p = 0;
  pdf_detail::TPDFObject dict;
  if (pdf_detail::ParseObject(ADictText, p, dict) == pdf_detail::TPDFParse::Ok && dict.IsDict())
    Trailer_ = std::move(dict);
}

void TDocumentInfoPDF::AddEntry(TFileBytes& AFile, int64_t ANumber, int32_t AGeneration, char AKind,
                                int64_t AOffset, bool AOverFree) {
  if (ANumber < 0 || ANumber > kPDFMaxObjectNumber) return;
  if (AKind == 'c' ? AOffset <= 0 || AOffset > kPDFMaxObjectNumber
                   : AOffset < 0 || static_cast<uint64_t>(AOffset) > AFile.Size())
    return;
  const size_t n = static_cast<size_t>(ANumber);
  if (XRef_.size() <= n) XRef_.resize(n + 1);
  TXRefEntry& e = XRef_[n];
  // The newest section, read first, wins; in a hybrid file the stream
  // beside a table fills what the table lists as free.
  if (e.Used && !(AOverFree && e.Kind == 'f')) return;
  e = {AOffset, AGeneration, AKind, true};
}

void TDocumentInfoPDF::ParseTable(TFileBytes& AFile, const std::string& AText, int64_t& APrev) {
  std::string body = Trim(std::string_view(AText).substr(4));
  std::string dict;
  const size_t trailer = body.find("trailer");
  if (trailer != std::string::npos) {
    dict = Trim(std::string_view(body).substr(trailer + 7));
    body = Trim(std::string_view(body).substr(0, trailer));
  }
  TStrArray lines;
  // Entries end in CR LF, blank LF or blank CR: split at either byte.
  ExplodeAtChars(lines, ByteSetOf("\r\n"), body);
  int64_t number = 0;
  for (const std::string& raw : lines) {
    const std::string line = Trim(raw);
    if (line.size() > 14) {
      const size_t b1 = line.find(' ');
      if (b1 == std::string::npos) continue;
      const size_t b2 = line.find(' ', b1 + 1);
      if (b2 == std::string::npos) continue;
      int64_t offset = 0, generation = 0;
      if (ParseWhole64(line.substr(0, b1), offset) && ParseWhole64(line.substr(b1 + 1, b2 - b1 - 1), generation)) {
        const std::string kind = Trim(std::string_view(line).substr(b2 + 1));
        AddEntry(AFile, number, static_cast<int32_t>(std::min<int64_t>(generation, INT32_MAX)),
                 kind.empty() ? ' ' : kind[0], offset);
        ++number;
      }
    } else {
      const size_t b = line.find(' ');
      int64_t start = 0;
      if (ParseWhole64(line.substr(0, b), start)) number = start;
    }
  }
  const TXRefTrailer t = pdf_detail::ParseDictionary(dict);
  if (InfoObj_ == 0) InfoObj_ = t.Info;
  if (RootObj_ == 0) RootObj_ = t.Root;
  APrev = t.Prev;
  KeepTrailer(dict);
  // A hybrid file: a cross-reference stream beside the table lists the
  // objects in object streams for readers that know them.
  size_t p = 0;
  pdf_detail::TPDFObject parsed;
  if (pdf_detail::ParseObject(dict, p, parsed) == pdf_detail::TPDFParse::Ok) {
    const int64_t stm = pdf_detail::IntegerOf(parsed.Get("XRefStm"), 0);
    if (stm > 0 && static_cast<uint64_t>(stm) < AFile.Size()) {
      int64_t ignored = 0;
      ReadSection(AFile, stm, ignored, true);
    }
  }
}

void TDocumentInfoPDF::ParseStream(TFileBytes& AFile, const std::string& AText, int64_t APos, int64_t& APrev,
                                   bool AHybrid) {
  int64_t self = 0;
  if (ParseWhole64(ExtractFirstNumber(AText), self)) AddEntry(AFile, self, 0, 'n', APos, AHybrid);
  const size_t open = AText.find("<<");
  if (open == std::string::npos) return;
  const size_t streamAt = AText.find("stream", open);
  if (streamAt == std::string::npos) return;
  static const TByteSet dictTrim = ByteSetOf("\r\n<> ");
  const TXRefTrailer t = pdf_detail::ParseDictionary(TrimCharSet(AText.substr(open, streamAt - open), dictTrim));
  if (!AHybrid) {
    if (InfoObj_ == 0) InfoObj_ = t.Info;
    if (RootObj_ == 0) RootObj_ = t.Root;
    APrev = t.Prev;
    KeepTrailer(std::string_view(AText).substr(open, streamAt - open));
  }

  // The data end where the stated length says when that lies inside the
  // text read; otherwise at "endstream" (inflating stops at the end of the
  // compressed data either way).
  const size_t start = StreamDataStart(AText, streamAt);
  size_t length = AText.size() - start;
  if (t.Length > 0 && static_cast<size_t>(t.Length) <= length) {
    length = static_cast<size_t>(t.Length);
  } else {
    const size_t end = AText.find("endstream", start);
    if (end != std::string::npos) length = end - start;
  }
  std::string data;
  if (!pdf_detail::Inflate(std::string_view(AText).substr(start, length), kPDFMaxInflatedBytes, data)) return;

  // Three field widths are required; more are ignored. A width above 8 bytes
  // cannot hold a file position.
  if (t.W.size() < 3) return;
  int widths[3];
  size_t columns = 0;
  for (int i = 0; i < 3; ++i) {
    if (t.W[i] < 0 || t.W[i] > 8) return;
    widths[i] = t.W[i];
    columns += static_cast<size_t>(t.W[i]);
  }
  for (size_t i = 3; i < t.W.size(); ++i) {
    if (t.W[i] < 0 || t.W[i] > 8) return;
    columns += static_cast<size_t>(t.W[i]);
  }
  if (columns == 0) return;
  if (t.Predictor >= 10 && t.Predictor <= 15) {
    if (data.size() % (columns + 1) != 0 || !pdf_detail::UndoPNGPredictor(data, columns)) return;
  } else if (t.Predictor > 1) {
    return;  // the TIFF predictor is not used for cross-reference data
  }
  if (data.size() % columns != 0) return;
  const size_t rows = data.size() / columns;

  // Object numbers: the (start, count) pairs of Index, expanded only as far
  // as there are rows; without Index numbering starts at 0.
  std::vector<int64_t> numbers;
  int64_t next = 0;
  if (t.Index.size() == 2) {
    next = t.Index[0];
  } else if (t.Index.size() > 2 && t.Index.size() % 2 == 0) {
    for (size_t i = 0; i + 1 < t.Index.size() && numbers.size() < rows; i += 2)
      for (int64_t k = 0; k < t.Index[i + 1] && numbers.size() < rows; ++k) numbers.push_back(t.Index[i] + k);
  }
  const bool listed = !numbers.empty() || t.Index.size() > 2;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  for (size_t r = 0; r < rows; ++r, p += columns) {
    int64_t number = next++;
    if (listed) {
      if (r >= numbers.size()) break;
      number = numbers[r];
    }
    // A missing type field means type 1.
    const uint64_t type = widths[0] == 0 ? 1 : FieldValue(p, widths[0]);
    const uint64_t offset = FieldValue(p + widths[0], widths[1]);
    const uint64_t generation = FieldValue(p + widths[0] + widths[1], widths[2]);
    if (offset > static_cast<uint64_t>(INT64_MAX)) continue;
    if (type == 1)
      AddEntry(AFile, number, static_cast<int32_t>(std::min<uint64_t>(generation, INT32_MAX)), 'x',
               static_cast<int64_t>(offset), AHybrid);
    else if (type == 2)  // in object stream `offset`, at index `generation`
      AddEntry(AFile, number, static_cast<int32_t>(std::min<uint64_t>(generation, INT32_MAX)), 'c',
               static_cast<int64_t>(offset), AHybrid);
    else if (type == 0 && !AHybrid)
      AddEntry(AFile, number, 0, 'f', 0);
  }
}

void TDocumentInfoPDF::ReadInfo(TFileBytes& AFile) {
  TFetched info;
  if (!Fetch(AFile, InfoObj_, info) || !info.Value.IsDict()) return;
  // Each value may be a reference to a string object; a string is decrypted
  // with the number of the object that holds it (strings inside object
  // streams were decrypted with their stream).
  const auto text = [&](const char* key) -> std::string {
    const pdf_detail::TPDFObject* v = info.Value.Get(key);
    if (v == nullptr) return {};
    pdf_detail::TPDFObject value = *v;
    int64_t num = info.Number, gen = info.Generation;
    bool compressed = info.Compressed;
    if (!Resolve(AFile, value, num, gen, compressed) || value.Kind != pdf_detail::TPDFObject::TKind::String)
      return {};
    if (Encrypted_ && !compressed && !Security_.DecryptString(value.Text, num, gen)) return {};
    return pdf_detail::TextOfString(value.Text);
  };
  MetaTitle_ = text("Title");
  MetaAuthor_ = text("Author");
  MetaSubject_ = text("Subject");
  MetaKeywords_ = text("Keywords");
  MetaApplication_ = text("Creator");
  MetaCreatedWith_ = text("Producer");
  MetaCreated_ = pdf_detail::PDFDateToText(text("CreationDate"));
  MetaModified_ = pdf_detail::PDFDateToText(text("ModDate"));
}

void TDocumentInfoPDF::ReadXMP(TFileBytes& AFile) {
  TFetched stream;
  std::string xml;
  if (!Fetch(AFile, MetadataObj_, stream) || !StreamData(AFile, stream, kPDFMaxObjectBytes, xml)) return;
  TDocDOM dom;
  dom.LoadFromText(Trim(xml));
  const auto value = [&](const char* name) -> std::string {
    const TDOMNode* node = dom.FindElementByTagName(name);
    std::string v = node ? Trim(node->GetInnerText(" ")) : std::string();
    std::erase(v, '\0');
    // The stream is taken as UTF-8 whatever it holds.
    return ValidUTF8(v);
  };
  const auto fill = [&](std::string& field, const char* name) {
    if (field.empty()) field = value(name);
  };
  fill(MetaTitle_, "dc:title");
  fill(MetaAuthor_, "dc:creator");
  fill(MetaSubject_, "dc:subject");
  fill(MetaKeywords_, "pdf:Keywords");
  fill(MetaApplication_, "xmp:CreatorTool");
  fill(MetaCreatedWith_, "pdf:Producer");
  const auto date = [&](std::string& field, const char* name) {
    if (!field.empty() && field != "0000-00-00 00:00:00") return;
    std::string d = value(name);
    d.resize(UTF8CharToBytePos(d, 19));
    std::replace(d.begin(), d.end(), 'T', ' ');
    if (!d.empty()) field = d;
  };
  date(MetaCreated_, "xmp:CreateDate");
  date(MetaModified_, "xmp:ModifyDate");
}
