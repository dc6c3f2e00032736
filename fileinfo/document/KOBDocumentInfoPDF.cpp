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

// Whether the 8 bytes before `pos` (fewer at the start), trimmed, end in
// "/Type", and the byte after "/Page" exists and is not a letter.
bool IsPageAt(std::string_view buf, size_t pos) {
  if (pos + 5 >= buf.size() || IsLetter(static_cast<unsigned char>(buf[pos + 5]))) return false;
  const size_t from = pos >= 8 ? pos - 8 : 0;
  const std::string before = Trim(buf.substr(from, pos - from));
  return before.size() >= 5 && before.compare(before.size() - 5, 5, "/Type") == 0;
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

// The first number after "/Key " in a dictionary text; 0 when none.
int32_t DictionaryNumber(std::string_view text, std::string_view key) {
  const std::string k = std::string(key) + " ";
  for (const std::string& p : DictionaryParts(text))
    if (StartsWith(p, k)) return FirstNumber32(std::string_view(p).substr(k.size()));
  return 0;
}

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

// Undoes the PNG predictors of a stream decoded with /Predictor 10 to 15:
// each row of `columns` bytes is preceded by its filter byte (0 None, 1 Sub,
// 2 Up, 3 Average, 4 Paeth; one byte per pixel). Rows are replaced by their
// plain bytes; false for an unknown filter.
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

// The PDFDocEncoding characters that differ from ISO-8859-1; 0 where the
// code is undefined (it is then read as the code point of the same value).
constexpr char16_t kPDFDoc18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char16_t kPDFDoc80[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                    0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                                    0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                                    0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};

std::string UTF16BEToUTF8(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                          static_cast<unsigned char>(bytes[i + 1])));
  return UTF16ToUTF8(units);
}

std::string TextOfStringBytes(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
    return UTF16BEToUTF8(bytes.substr(2));
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return audio_common::DecodeUTF8(bytes.substr(3));
  return pdf_detail::PDFDocToUTF8(bytes);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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

std::string DecodeStringValue(std::string_view AValue) {
  if (AValue.size() >= 2 && AValue.front() == '<' && AValue.back() == '>') {
    std::string bytes;
    int high = -1;
    for (char c : AValue.substr(1, AValue.size() - 2)) {
      const int d = HexDigit(c);
      if (d < 0) continue;  // blanks between digits
      if (high < 0) {
        high = d;
      } else {
        bytes += static_cast<char>(high * 16 + d);
        high = -1;
      }
    }
    if (high >= 0) bytes += static_cast<char>(high * 16);  // an odd count: a 0 appended
    return TextOfStringBytes(bytes);
  }
  if (AValue.size() >= 2 && AValue.front() == '(' && AValue.back() == ')') {
    const std::string_view in = AValue.substr(1, AValue.size() - 2);
    std::string bytes;
    for (size_t i = 0; i < in.size(); ++i) {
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
            int v = e - '0';
            for (int k = 0; k < 2 && i + 1 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '7'; ++k)
              v = v * 8 + (in[++i] - '0');
            bytes += static_cast<char>(v & 0xFF);
          } else {
            bytes += e;  // \( \) \\ and unknown escapes: the character itself
          }
      }
    }
    return TextOfStringBytes(bytes);
  }
  return std::string(AValue);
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
  int rc = Z_OK;
  bool ok = false;
  while (true) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    const size_t got = sizeof buf - zs.avail_out;
    if (AOut.size() + got > AMaxBytes) break;  // the cap: no more memory for this stream
    AOut.append(buf, got);
    if (rc == Z_STREAM_END) {
      ok = true;
      break;
    }
    if (rc != Z_OK) break;  // damaged data, or input ended before the stream did
  }
  inflateEnd(&zs);
  if (!ok) AOut.clear();
  return ok;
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
  for (std::string* s : {&MetaApplication_, &MetaAuthor_, &MetaCreated_, &MetaCreatedWith_, &MetaKeywords_,
                         &MetaModified_, &MetaTitle_, &MetaSubject_, &PDFVersion_})
    s->clear();
  InfoObj_ = RootObj_ = MetadataObj_ = PagesObj_ = 0;
}

bool TDocumentInfoPDF::LoadFromFile(const std::string& AFileName) {
  // Values of an earlier file must not mix with this one's.
  Clear();
  TFileBytes file;
  if (file.Open(AFileName) != TReadOnlyFile::TOpen::Ok) return false;
  try {
    if (!CountPages(file)) return false;
    if (ReadOutMetaInfo) ReadMeta(file);
  } catch (const std::exception&) {
    // Out of memory inside the caps: the metadata read so far are dropped,
    // the page count stands.
    const int32_t pages = PageCount_;
    Clear();
    PageCount_ = pages;
  }
  return !file.IOFailed();
}

bool TDocumentInfoPDF::CountPages(TFileBytes& AFile) {
  // An occurrence needs the 8 bytes before "/Page" and the byte after it;
  // the last 13 bytes of each chunk are carried into the next, and an
  // occurrence is evaluated in the first buffer that holds its next byte, so
  // that one spanning two chunks counts exactly once.
  constexpr size_t kCarry = 13;
  std::string buf, chunk;
  uint64_t pos = 0;
  int64_t count = 0;
  size_t carried = 0;
  while (pos < AFile.Size()) {
    if (Stop_ != nullptr && Stop_->load(std::memory_order_relaxed)) return false;
    if (!AFile.Read(pos, kPDFScanChunk, chunk)) return false;
    if (chunk.empty()) break;
    pos += chunk.size();
    buf += chunk;
    const size_t from = carried >= 5 ? carried - 5 : 0;
    for (size_t p = buf.find("/Page", from); p != std::string::npos; p = buf.find("/Page", p + 1))
      if (IsPageAt(buf, p)) ++count;
    carried = std::min(kCarry, buf.size());
    buf.erase(0, buf.size() - carried);
  }
  PageCount_ = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
  return true;
}

void TDocumentInfoPDF::ReadMeta(TFileBytes& AFile) {
  const uint64_t size = AFile.Size();
  if (size < 35) return;
  std::string head;
  if (!AFile.ReadExact(0, 9, head)) return;
  if (StartsWith(head, "%PDF-")) PDFVersion_ = Trim(head.substr(5, 4));

  std::string tail;
  if (!AFile.ReadExact(size - 34, 34, tail)) return;
  const size_t sx = tail.find("startxref");
  if (sx == std::string::npos) return;
  const size_t eof = tail.find("%%EOF", sx);
  if (eof == std::string::npos) return;
  int64_t first = 0;
  if (!ParseWhole64(Trim(std::string_view(tail).substr(sx + 9, eof - sx - 9)), first)) return;
  ReadSections(AFile, first);

  if (InfoObj_ > 0) ReadInfo(AFile);
  if (RootObj_ > 0) ReadCatalog(AFile);
  if (MetadataObj_ > 0) ReadXMP(AFile);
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

void TDocumentInfoPDF::ReadSection(TFileBytes& AFile, int64_t APos, int64_t& APrev) {
  APrev = 0;
  std::string text, chunk;
  uint64_t at = static_cast<uint64_t>(APos);
  size_t found = std::string::npos;
  while (text.size() < kPDFMaxSectionBytes) {
    const size_t step = std::clamp(text.size(), kObjectChunk, kSectionChunkMax);
    if (!AFile.Read(at, step, chunk)) return;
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
  if (StartsWith(text, "xref"))
    ParseTable(AFile, text, APrev);
  else
    ParseStream(AFile, text, APos, APrev);
}

void TDocumentInfoPDF::AddEntry(TFileBytes& AFile, int64_t ANumber, int32_t AGeneration, char AKind,
                                int64_t AOffset) {
  if (ANumber < 0 || ANumber > kPDFMaxObjectNumber) return;
  if (AOffset < 0 || static_cast<uint64_t>(AOffset) > AFile.Size()) return;
  const size_t n = static_cast<size_t>(ANumber);
  if (XRef_.size() <= n) XRef_.resize(n + 1);
  TXRefEntry& e = XRef_[n];
  if (e.Used) return;  // the newest section, read first, wins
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
}

void TDocumentInfoPDF::ParseStream(TFileBytes& AFile, const std::string& AText, int64_t APos, int64_t& APrev) {
  int64_t self = 0;
  if (ParseWhole64(ExtractFirstNumber(AText), self)) AddEntry(AFile, self, 0, 'n', APos);
  const size_t open = AText.find("<<");
  if (open == std::string::npos) return;
  const size_t streamAt = AText.find("stream", open);
  if (streamAt == std::string::npos) return;
  static const TByteSet dictTrim = ByteSetOf("\r\n<> ");
  const TXRefTrailer t = pdf_detail::ParseDictionary(TrimCharSet(AText.substr(open, streamAt - open), dictTrim));
  if (InfoObj_ == 0) InfoObj_ = t.Info;
  if (RootObj_ == 0) RootObj_ = t.Root;
  APrev = t.Prev;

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
    if (data.size() % (columns + 1) != 0 || !UndoPNGPredictor(data, columns)) return;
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
    if (type == 1 && offset <= static_cast<uint64_t>(INT64_MAX))
      AddEntry(AFile, number, static_cast<int32_t>(std::min<uint64_t>(generation, INT32_MAX)), 'x',
               static_cast<int64_t>(offset));
  }
}

bool TDocumentInfoPDF::ReadObject(TFileBytes& AFile, int32_t ANumber, std::string& AText) {
  AText.clear();
  if (ANumber <= 0 || static_cast<size_t>(ANumber) >= XRef_.size()) return false;
  const TXRefEntry& e = XRef_[static_cast<size_t>(ANumber)];
  // Never filled (an object inside an object stream) or free: there is no
  // object at a file position to read.
  if (!e.Used || e.Kind == 'f') return false;
  std::string text, chunk;
  uint64_t at = static_cast<uint64_t>(e.Offset);
  size_t end = std::string::npos;
  while (text.size() < kPDFMaxObjectBytes) {
    const size_t step = std::clamp(text.size(), kObjectChunk, kSectionChunkMax);
    if (!AFile.Read(at, step, chunk)) return false;
    const size_t searchFrom = text.size() >= 6 ? text.size() - 6 : 0;
    text += chunk;
    at += chunk.size();
    end = text.find("endobj", searchFrom);
    if (end != std::string::npos || chunk.size() < 10) break;
  }
  if (end == std::string::npos) return false;
  const size_t obj = text.find("obj");
  if (obj == std::string::npos || obj >= end) return false;
  AText = Trim(std::string_view(text).substr(obj + 3, end - obj - 3));
  return true;
}

void TDocumentInfoPDF::ReadInfo(TFileBytes& AFile) {
  std::string text;
  if (!ReadObject(AFile, InfoObj_, text)) return;
  static const TByteSet lead = ByteSetOf("< \r\n\t");
  static const TByteSet keyTrim = ByteSetOf(" \r\n\t/");
  size_t i = 0;
  while (i < text.size() && lead.test(static_cast<unsigned char>(text[i]))) ++i;

  TKeyValueArrayObj pairs;
  std::string key, value;
  bool inValue = false, literal = false;
  int depth = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (!inValue) {
      if (c == '(' || c == '<') {
        inValue = true;
        literal = c == '(';
        depth = 1;
        value.assign(1, c);
      } else {
        key += c;
      }
      continue;
    }
    value += c;
    if (c == '\\' && literal) {
      if (i + 1 < text.size()) value += text[++i];
      continue;
    }
    bool ends = false;
    if (literal) {
      // Balanced parentheses belong to the text.
      if (c == '(') ++depth;
      else if (c == ')') ends = --depth == 0;
    } else {
      ends = c == '>';
    }
    if (!ends) continue;
    inValue = false;
    // A name, number or reference before this key is a value that ended no
    // pair: the key is the last name of the text.
    std::string k = TrimCharSet(key, keyTrim);
    const size_t slash = k.rfind('/');
    if (slash != std::string::npos) k = TrimCharSet(k.substr(slash + 1), keyTrim);
    if (!k.empty()) pairs.Add(k, pdf_detail::DecodeStringValue(value));
    key.clear();
  }
  MetaTitle_ = pairs.GetValue("Title", "");
  MetaAuthor_ = pairs.GetValue("Author", "");
  MetaSubject_ = pairs.GetValue("Subject", "");
  MetaKeywords_ = pairs.GetValue("Keywords", "");
  MetaApplication_ = pairs.GetValue("Creator", "");
  MetaCreatedWith_ = pairs.GetValue("Producer", "");
  MetaCreated_ = pdf_detail::PDFDateToText(pairs.GetValue("CreationDate", ""));
  MetaModified_ = pdf_detail::PDFDateToText(pairs.GetValue("ModDate", ""));
}

void TDocumentInfoPDF::ReadCatalog(TFileBytes& AFile) {
  std::string text;
  if (!ReadObject(AFile, RootObj_, text)) return;
  const int32_t pages = DictionaryNumber(text, "Pages");
  const int32_t metadata = DictionaryNumber(text, "Metadata");
  if (pages > 0) PagesObj_ = pages;
  if (metadata > 0) MetadataObj_ = metadata;
}

void TDocumentInfoPDF::ReadXMP(TFileBytes& AFile) {
  std::string text;
  if (!ReadObject(AFile, MetadataObj_, text)) return;
  const size_t streamAt = text.find("stream");
  if (streamAt == std::string::npos) return;
  const size_t end = text.find("endstream", streamAt + 6);
  if (end == std::string::npos) return;
  std::string xml;
  if (text.substr(0, streamAt).find("/FlateDecode") != std::string::npos) {
    const size_t start = StreamDataStart(text, streamAt);
    if (start > end || !pdf_detail::Inflate(std::string_view(text).substr(start, end - start), kPDFMaxObjectBytes, xml))
      return;
  } else {
    xml = text.substr(streamAt + 6, end - streamAt - 6);
  }
  TDocDOM dom;
  dom.LoadFromText(Trim(xml));
  const auto value = [&](const char* name) -> std::string {
    const TDOMNode* node = dom.FindElementByTagName(name);
    return node ? Trim(node->GetInnerText(" ")) : std::string();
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
    if (d.size() > 19) d.resize(19);
    std::replace(d.begin(), d.end(), 'T', ' ');
    if (!d.empty()) field = d;
  };
  date(MetaCreated_, "xmp:CreateDate");
  date(MetaModified_, "xmp:ModifyDate");
}
