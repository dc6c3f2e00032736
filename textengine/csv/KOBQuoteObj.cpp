#include "textengine/csv/KOBQuoteObj.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "foundation/platform/LargeBuffers.h"

namespace {

bool gForcePlainPath = false;

TShowStringHook& ShowHook() {
  static TShowStringHook hook;
  return hook;
}

// Writes ARaw (at or after AOut) to AOut with each pair of quote bytes made
// one, left to right without overlaps (three in a row give two); returns
// the bytes written. AOut may be ARaw: the output never overtakes the input.
size_t CopyCollapsed(char* AOut, const char* ARaw, size_t ALength, char AQ) {
  char* w = AOut;
  const char* p = ARaw;
  const char* const end = ARaw + ALength;
  while (p < end) {
    const char* q = static_cast<const char*>(std::memchr(p, AQ, static_cast<size_t>(end - p)));
    const size_t run = static_cast<size_t>((q ? q + 1 : end) - p);
    std::memmove(w, p, run);
    w += run;
    if (!q) break;
    p = q + 1;
    if (p < end && *p == AQ) ++p;  // the second of a pair
  }
  return static_cast<size_t>(w - AOut);
}

// Whether any byte of an 8-byte word is one of four given bytes: lets the
// reader and the writer pass over runs of ordinary bytes a word at a time.
class TFourBytes {
 public:
  TFourBytes(char A0, char A1, char A2, char A3) : FSpread{Spread(A0), Spread(A1), Spread(A2), Spread(A3)} {}
  bool In(uint64_t AWord) const {
    return HasZeroByte(AWord ^ FSpread[0]) || HasZeroByte(AWord ^ FSpread[1]) || HasZeroByte(AWord ^ FSpread[2]) ||
           HasZeroByte(AWord ^ FSpread[3]);
  }
  // The length of the leading run of whole words of AData that hold none of
  // the bytes.
  size_t PlainWords(const char* AData, size_t ALength) const {
    size_t i = 0;
    for (uint64_t word; ALength - i >= 8; i += 8) {
      std::memcpy(&word, AData + i, 8);
      if (In(word)) break;
    }
    return i;
  }

 private:
  static constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  static constexpr uint64_t Spread(char AByte) { return 0x0101010101010101ull * static_cast<unsigned char>(AByte); }
  // Whether a byte of AWord is 0: exact, without the carries of the
  // shorter test.
  static bool HasZeroByte(uint64_t AWord) { return (~(((AWord & kLow7) + kLow7) | AWord | kLow7)) != 0; }
  uint64_t FSpread[4];
};

// Byte classes of the reader: what ends a field, and the quote byte.
class TFieldBytes {
 public:
  TFieldBytes(char AS, char AQ) : FFour(AS, AQ, '\r', '\n') {
    FClass[static_cast<unsigned char>(AQ)] = kQuote;
    FClass[static_cast<unsigned char>('\r')] = FClass[static_cast<unsigned char>('\n')] = kEnd;
    FClass[static_cast<unsigned char>(AS)] = kEnd;  // a separator that is also the quote ends the field
  }
  // The first byte at or after APos that is the separator, CR or LF (the
  // text's size when there is none); AQuoted tells whether the quote byte
  // stands before it. Eight bytes that hold none of the four are skipped at
  // once.
  size_t FieldEnd(const char* AData, size_t APos, size_t ALength, bool& AQuoted) const {
    AQuoted = false;
    size_t i = APos;
    while (ALength - i >= 8) {
      i += FFour.PlainWords(AData + i, ALength - i);
      if (ALength - i < 8) break;
      for (const size_t stop = i + 8; i < stop; ++i) {
        const uint8_t k = FClass[static_cast<unsigned char>(AData[i])];
        if (k == kEnd) return i;
        if (k == kQuote) AQuoted = true;
      }
    }
    for (; i < ALength; ++i) {
      const uint8_t k = FClass[static_cast<unsigned char>(AData[i])];
      if (k == kEnd) return i;
      if (k == kQuote) AQuoted = true;
    }
    return ALength;
  }

 private:
  TFourBytes FFour;
  static constexpr uint8_t kOther = 0, kQuote = 1, kEnd = 2;
  uint8_t FClass[256] = {};
};

// Whether a value needs quotes, for one-byte separator and quote and a line
// separator made of CR and LF (which the CR and LF test covers): one pass
// over a table instead of a search per separator.
class TQuoteNeed {
 public:
  TQuoteNeed(const std::string& ALines, const std::string& AFields, const std::string& AQuote)
      : FFour(AFields.empty() ? 0 : AFields[0], AQuote.empty() ? 0 : AQuote[0], '\r', '\n') {
    FFast = AFields.size() == 1 && AQuote.size() == 1 && !ALines.empty() &&
            ALines.find_first_not_of("\r\n") == std::string::npos;
    if (!FFast) return;
    FQuote = AQuote[0];
    for (char c : {AFields[0], AQuote[0], '\r', '\n'}) FSpecial[static_cast<unsigned char>(c)] = true;
  }
  bool Fast() const { return FFast; }
  // Whether the value holds the separator, the quote, a CR or an LF, and
  // how many quote bytes it holds.
  bool Needs(std::string_view AValue, size_t& AQuotes) const {
    bool need = false;
    AQuotes = 0;
    for (size_t i = FFour.PlainWords(AValue.data(), AValue.size()); i < AValue.size(); ++i) {
      const char c = AValue[i];
      if (FSpecial[static_cast<unsigned char>(c)]) {
        need = true;
        AQuotes += c == FQuote;
      }
    }
    return need;
  }

 private:
  TFourBytes FFour;
  bool FFast = false;
  char FQuote = 0;
  bool FSpecial[256] = {};
};

// The writer reads lines of fields through one shape for both stores.
struct TArrayLines {
  const TStrArray2D& Data;
  size_t Lines() const { return Data.size(); }
  size_t Width(size_t ALine) const { return Data[ALine].size(); }
  std::string_view Field(size_t ALine, size_t AField) const { return Data[ALine][AField]; }
};
struct TTableLines {
  const TCSVTable& Data;
  size_t Lines() const { return Data.LineCount(); }
  size_t Width(size_t ALine) const { return Data.Width(ALine); }
  std::string_view Field(size_t ALine, size_t AField) const { return Data.Field(ALine, AField); }
};

// Whether the field at (ALine, AField) is written empty, as the one above
// holds the same value.
template <class L>
bool Shortened(const L& AData, size_t ALine, size_t AField) {
  return ALine > 0 && AField < AData.Width(ALine - 1) && AData.Field(ALine - 1, AField) == AData.Field(ALine, AField);
}

// A line of one field written as empty text would be a bare line break,
// which the reader skips as an empty line: such a field is quoted, so that
// the line reads back.
inline bool LoneEmpty(size_t AWidth, std::string_view AValue) { return AWidth == 1 && AValue.empty(); }

// The writer for the common settings: the written size is counted first,
// so that a large table's text is allocated once and never copied while it
// grows.
template <class L>
void QuoteFast(const TQuoteObj& AObj, const L& AData, const TQuoteNeed& ANeed, std::string& out) {
  const char q = AObj.QuoteChar[0], sep = AObj.SeparatorFields[0];
  const bool shorten = AObj.ShortenDataSets, all = AObj.QuoteAllFields;
  const std::string& lineEnd = AObj.SeparatorLines;
  size_t total = 0;
  for (size_t l = 0; l < AData.Lines(); ++l) {
    const size_t width = AData.Width(l);
    if (width == 0) continue;
    total += width - 1 + lineEnd.size();
    for (size_t f = 0; f < width; ++f) {
      if (shorten && Shortened(AData, l, f)) {
        total += all || width == 1 ? 2 : 0;
        continue;
      }
      const std::string_view value = AData.Field(l, f);
      size_t quotes = 0;
      const bool quote = ANeed.Needs(value, quotes) || all || LoneEmpty(width, value);
      total += value.size() + (quote ? 2 + quotes : 0);
    }
  }
  // Written through a pointer into the sized text: appending field by field
  // would check the capacity and end the text at every step.
  out.clear();
  ReserveTextBuffer(out, total);
  out.resize(total);
  char* w = out.data();
  for (size_t l = 0; l < AData.Lines(); ++l) {
    const size_t width = AData.Width(l);
    if (width == 0) continue;
    for (size_t f = 0; f < width; ++f) {
      if (f) *w++ = sep;
      if (shorten && Shortened(AData, l, f)) {
        if (all || width == 1) {
          *w++ = q;
          *w++ = q;
        }
        continue;
      }
      const std::string_view value = AData.Field(l, f);
      size_t quotes = 0;
      if (!ANeed.Needs(value, quotes) && !all && !LoneEmpty(width, value)) {
        std::memcpy(w, value.data(), value.size());
        w += value.size();
        continue;
      }
      *w++ = q;
      if (quotes == 0) {
        std::memcpy(w, value.data(), value.size());
        w += value.size();
      } else {
        for (char c : value) {
          if (c == q) *w++ = q;
          *w++ = c;
        }
      }
      *w++ = q;
    }
    std::memcpy(w, lineEnd.data(), lineEnd.size());
    w += lineEnd.size();
  }
}

bool Contains(std::string_view AValue, const std::string& APart) {
  return !APart.empty() && AValue.find(APart) != std::string_view::npos;
}

template <class L>
void QuotePlain(const TQuoteObj& AObj, const L& AData, std::string& AOut) {
  std::string out;
  const std::string& quoteChar = AObj.QuoteChar;
  const std::string doubled = quoteChar + quoteChar;
  for (size_t l = 0; l < AData.Lines(); ++l) {
    const size_t width = AData.Width(l);
    if (width == 0) continue;
    for (size_t f = 0; f < width; ++f) {
      if (f) out += AObj.SeparatorFields;
      const std::string_view value = AData.Field(l, f);
      if (AObj.ShortenDataSets && Shortened(AData, l, f)) {
        if (AObj.QuoteAllFields || width == 1) out += doubled;
        continue;
      }
      const bool hasQuote = Contains(value, quoteChar);
      const bool quote = AObj.QuoteAllFields || hasQuote || LoneEmpty(width, value) || Contains(value, AObj.SeparatorLines) ||
                         Contains(value, AObj.SeparatorFields) || value.find_first_of("\r\n") != std::string_view::npos;
      if (!quote) {
        out += value;
        continue;
      }
      out += quoteChar;
      if (hasQuote)
        out += ReplaceAll(std::string(value), quoteChar, doubled);
      else
        out += value;
      out += quoteChar;
    }
    out += AObj.SeparatorLines;
  }
  AOut.swap(out);
}

template <class L>
void QuoteAny(const TQuoteObj& AObj, const L& AData, std::string& AOut) {
  const TQuoteNeed need(AObj.SeparatorLines, AObj.SeparatorFields, AObj.QuoteChar);
  if (need.Fast() && !gForcePlainPath)
    QuoteFast(AObj, AData, need, AOut);
  else
    QuotePlain(AObj, AData, AOut);
}

// Estimates of the lines and fields of a text from its first bytes (every
// separator, CR and LF counted, quoted or not), with some room, so that the
// table of a regular file is reserved once. Memory reserved but never
// filled costs nothing; an irregular file only grows the table further.
constexpr size_t kSampleBytes = size_t{1} << 20;
void EstimateCounts(const std::string& AText, char AS, size_t& ALines, size_t& AFields) {
  const size_t sample = std::min(AText.size(), kSampleBytes);
  size_t breaks = 0, seps = 0;
  for (size_t i = 0; i < sample; ++i) {
    const char c = AText[i];
    breaks += (c == '\r') | (c == '\n');
    seps += c == AS;
  }
  const double scale = sample == 0 ? 0.0 : 1.1 * static_cast<double>(AText.size()) / static_cast<double>(sample);
  ALines = static_cast<size_t>(static_cast<double>(breaks) * scale) + 16;
  AFields = static_cast<size_t>(static_cast<double>(breaks + seps) * scale) + 16;
}

}  // namespace

void SetQuoteForcePlainPath(bool AValue) { gForcePlainPath = AValue; }

void SetTextEngineShowStringHook(TShowStringHook AHook) { ShowHook() = std::move(AHook); }

void TextEngineShowString(const std::string& AText) {
  const TShowStringHook& hook = ShowHook();
  if (hook) {
    hook(AText);
    return;
  }
  std::fprintf(stderr, "%s\n", AText.c_str());
}

TQuoteObj::TQuoteObj(const std::string& ASeparatorLines, const std::string& ASeparatorFields,
                     const std::string& AQuoteChar, bool AQuoteAllFields)
    : SeparatorLines(ASeparatorLines),
      SeparatorFields(ASeparatorFields),
      QuoteChar(AQuoteChar),
      QuoteAllFields(AQuoteAllFields) {}

std::string TQuoteObj::Quote(const TStrArray2D& AData) const {
  std::string out;
  QuoteInto(AData, out);
  return out;
}

void TQuoteObj::QuoteInto(const TStrArray2D& AData, std::string& AOut) const {
  QuoteAny(*this, TArrayLines{AData}, AOut);
}

void TQuoteObj::QuoteInto(const TCSVTable& AData, std::string& AOut) const {
  QuoteAny(*this, TTableLines{AData}, AOut);
}

bool TQuoteObj::CanUnquote() const {
  return SeparatorFields.size() == 1 && QuoteChar.size() == 1 &&
         (SeparatorLines == "\r\n" || SeparatorLines == "\r" || SeparatorLines == "\n");
}

TStrArray2D TQuoteObj::Unquote(const std::string& AText) const {
  TStrArray2D data;
  UnquoteLimited(AText, data, UINT64_MAX);
  return data;
}

bool TQuoteObj::UnquoteLimited(const std::string& AText, TStrArray2D& AData, uint64_t AMaxFields) const {
  AData.clear();
  TCSVTable table;
  if (!UnquoteLimited(AText, table, AMaxFields)) return false;
  AData = table.ToArray();
  return true;
}

bool TQuoteObj::UnquoteLimited(const std::string& AText, TCSVTable& AData, uint64_t AMaxFields) const {
  AData.Clear();
  if (!CanUnquote()) {
    TextEngineShowString("QUOTE NOT IMPLEMENTED");
    return false;
  }
  return UnquoteWithChars(AText, SeparatorFields[0], QuoteChar[0], AData, AMaxFields);
}

bool UnquoteWithChars(const std::string& AText, char AS, char AQ, TCSVTable& AData, uint64_t AMaxFields) {
  size_t lineBound = 0, fieldBound = 0;
  EstimateCounts(AText, AS, lineBound, fieldBound);
  std::string copy;
  ReserveTextBuffer(copy, AText.size());
  copy.assign(AText);
  AData.AdoptBytes(std::move(copy));
  AData.Reserve(lineBound, static_cast<size_t>(std::min<uint64_t>(fieldBound, AMaxFields)));
  // Fields are dequoted in place in the table's copy of the text: a value
  // is never longer than its written form.
  const size_t n = AText.size();
  char* const d = AData.MutableBytes();
  const TFieldBytes bytes(AS, AQ);
  uint64_t fields = 0;
  bool lineOpen = false;
  const auto refuse = [&AData] {
    AData.Clear();
    return false;
  };
  size_t i = 0;
  while (i < n) {
    if (!lineOpen) {
      AData.AddLine();
      lineOpen = true;
    }
    bool quoted = false;
    if (d[i] != AQ) {
      const size_t end = bytes.FieldEnd(d, i, n, quoted);
      const size_t length = quoted ? CopyCollapsed(d + i, d + i, end - i, AQ) : end - i;
      AData.AddFieldAt(i, length);
      i = end;
    } else {
      // Quoted: up to the quote that is not doubled, or to the end.
      char* w = d + i;
      size_t p = i + 1;
      for (;;) {
        const void* q = p < n ? std::memchr(d + p, AQ, n - p) : nullptr;
        if (!q) {
          std::memmove(w, d + p, n - p);
          w += n - p;
          p = n;
          break;
        }
        const size_t at = static_cast<size_t>(static_cast<const char*>(q) - d);
        std::memmove(w, d + p, at - p);
        w += at - p;
        if (at + 1 < n && d[at + 1] == AQ) {
          *w++ = AQ;
          p = at + 2;
          continue;
        }
        p = at + 1;
        break;
      }
      // Bytes after the closing quote join the value as an unquoted field's
      // bytes would.
      const size_t end = bytes.FieldEnd(d, p, n, quoted);
      w += CopyCollapsed(w, d + p, end - p, AQ);
      AData.AddFieldAt(i, static_cast<uint64_t>(w - (d + i)));
      i = end;
    }
    if (++fields > AMaxFields) return refuse();
    if (i >= n) break;
    if (d[i] == AS) {
      ++i;
      if (i == n) {
        // A separator as the last byte adds an empty last field.
        if (++fields > AMaxFields) return refuse();
        AData.AddFieldAt(0, 0);
      }
      continue;
    }
    // A line end; the ones directly after it add no line.
    lineOpen = false;
    while (i < n && (d[i] == '\r' || d[i] == '\n')) ++i;
  }
  return true;
}
