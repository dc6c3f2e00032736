#include "textengine/csv/KOBQuoteObj.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

bool gForcePlainPath = false;

TShowStringHook& ShowHook() {
  static TShowStringHook hook;
  return hook;
}

// Appends ARaw with each pair of quote bytes made one, left to right
// without overlaps (three in a row give two).
void AppendCollapsed(std::string& AValue, const char* ARaw, size_t ALength, char AQ) {
  const char* p = ARaw;
  const char* const end = ARaw + ALength;
  while (p < end) {
    const char* q = static_cast<const char*>(std::memchr(p, AQ, static_cast<size_t>(end - p)));
    if (!q) {
      AValue.append(p, static_cast<size_t>(end - p));
      return;
    }
    AValue.append(p, static_cast<size_t>(q - p) + 1);
    p = q + 1;
    if (p < end && *p == AQ) ++p;  // the second of a pair
  }
}

// Byte classes of the reader: what ends a field, and the quote byte.
class TFieldBytes {
 public:
  TFieldBytes(char AS, char AQ) {
    FClass[static_cast<unsigned char>(AQ)] = kQuote;
    FClass[static_cast<unsigned char>('\r')] = FClass[static_cast<unsigned char>('\n')] = kEnd;
    FClass[static_cast<unsigned char>(AS)] = kEnd;  // a separator that is also the quote ends the field
  }
  // The first byte at or after APos that is the separator, CR or LF (the
  // text's size when there is none); AQuoted tells whether the quote byte
  // stands before it.
  size_t FieldEnd(const char* AData, size_t APos, size_t ALength, bool& AQuoted) const {
    AQuoted = false;
    for (size_t i = APos; i < ALength; ++i) {
      const uint8_t k = FClass[static_cast<unsigned char>(AData[i])];
      if (k == kEnd) return i;
      if (k == kQuote) AQuoted = true;
    }
    return ALength;
  }

 private:
  static constexpr uint8_t kOther = 0, kQuote = 1, kEnd = 2;
  uint8_t FClass[256] = {};
};

// Whether a value needs quotes, for one-byte separator and quote and a line
// separator made of CR and LF (which the CR and LF test covers): one pass
// over a table instead of a search per separator.
class TQuoteNeed {
 public:
  TQuoteNeed(const std::string& ALines, const std::string& AFields, const std::string& AQuote) {
    FFast = AFields.size() == 1 && AQuote.size() == 1 && !ALines.empty() &&
            ALines.find_first_not_of("\r\n") == std::string::npos;
    if (!FFast) return;
    FQuote = AQuote[0];
    for (char c : {AFields[0], AQuote[0], '\r', '\n'}) FSpecial[static_cast<unsigned char>(c)] = true;
  }
  bool Fast() const { return FFast; }
  // Whether the value holds the separator, the quote, a CR or an LF, and
  // how many quote bytes it holds.
  bool Needs(const std::string& AValue, size_t& AQuotes) const {
    bool need = false;
    AQuotes = 0;
    for (char c : AValue)
      if (FSpecial[static_cast<unsigned char>(c)]) {
        need = true;
        AQuotes += c == FQuote;
      }
    return need;
  }

 private:
  bool FFast = false;
  char FQuote = 0;
  bool FSpecial[256] = {};
};

// Whether the field at (ALine, AField) is written empty, as the one above
// holds the same value.
bool Shortened(const TStrArray2D& AData, size_t ALine, size_t AField) {
  return ALine > 0 && AField < AData[ALine - 1].size() && AData[ALine - 1][AField] == AData[ALine][AField];
}

// The writer for the common settings: the written size is counted first,
// so that a large table's text is allocated once and never copied while it
// grows.
void QuoteFast(const TQuoteObj& AObj, const TStrArray2D& AData, const TQuoteNeed& ANeed, std::string& out) {
  const char q = AObj.QuoteChar[0], sep = AObj.SeparatorFields[0];
  const bool shorten = AObj.ShortenDataSets, all = AObj.QuoteAllFields;
  const std::string& lineEnd = AObj.SeparatorLines;
  size_t total = 0;
  for (size_t l = 0; l < AData.size(); ++l) {
    const TStrArray& line = AData[l];
    if (line.empty()) continue;
    total += line.size() - 1 + lineEnd.size();
    for (size_t f = 0; f < line.size(); ++f) {
      if (shorten && Shortened(AData, l, f)) {
        total += all ? 2 : 0;
        continue;
      }
      size_t quotes = 0;
      const bool quote = ANeed.Needs(line[f], quotes) || all;
      total += line[f].size() + (quote ? 2 + quotes : 0);
    }
  }
  out.clear();
  out.reserve(total);
  for (size_t l = 0; l < AData.size(); ++l) {
    const TStrArray& line = AData[l];
    if (line.empty()) continue;
    for (size_t f = 0; f < line.size(); ++f) {
      if (f) out += sep;
      const std::string& value = line[f];
      if (shorten && Shortened(AData, l, f)) {
        if (all) out.append(2, q);
        continue;
      }
      size_t quotes = 0;
      if (!ANeed.Needs(value, quotes) && !all) {
        out += value;
        continue;
      }
      out += q;
      if (quotes == 0) {
        out += value;
      } else {
        for (char c : value) {
          if (c == q) out += q;
          out += c;
        }
      }
      out += q;
    }
    out += lineEnd;
  }
}

bool Contains(const std::string& AValue, const std::string& APart) {
  return !APart.empty() && AValue.find(APart) != std::string::npos;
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
  const TQuoteNeed need(SeparatorLines, SeparatorFields, QuoteChar);
  if (need.Fast() && !gForcePlainPath) {
    QuoteFast(*this, AData, need, AOut);
    return;
  }
  std::string out;
  std::string doubled = QuoteChar + QuoteChar;
  for (size_t l = 0; l < AData.size(); ++l) {
    const TStrArray& line = AData[l];
    if (line.empty()) continue;
    for (size_t f = 0; f < line.size(); ++f) {
      if (f) out += SeparatorFields;
      const std::string& value = line[f];
      const bool emptied = ShortenDataSets && l > 0 && f < AData[l - 1].size() && AData[l - 1][f] == value;
      if (emptied) {
        if (QuoteAllFields) out += QuoteChar + QuoteChar;
        continue;
      }
      const bool hasQuote = Contains(value, QuoteChar);
      const bool quote = QuoteAllFields || hasQuote || Contains(value, SeparatorLines) ||
                         Contains(value, SeparatorFields) || value.find_first_of("\r\n") != std::string::npos;
      if (!quote) {
        out += value;
        continue;
      }
      out += QuoteChar;
      if (hasQuote)
        out += ReplaceAll(value, QuoteChar, doubled);
      else
        out += value;
      out += QuoteChar;
    }
    out += SeparatorLines;
  }
  AOut.swap(out);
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
  if (!CanUnquote()) {
    TextEngineShowString("QUOTE NOT IMPLEMENTED");
    return false;
  }
  return UnquoteWithChars(AText, SeparatorFields[0], QuoteChar[0], AData, AMaxFields);
}

bool UnquoteWithChars(const std::string& AText, char AS, char AQ, TStrArray2D& AData, uint64_t AMaxFields) {
  AData.clear();
  const size_t n = AText.size();
  const char* const d = AText.data();
  const TFieldBytes bytes(AS, AQ);
  uint64_t fields = 0;
  TStrArray line;
  // Lines are nearly always as wide as the one before: reserving that width
  // spares the growth steps (and their slack) of every line's vector.
  size_t width = 0;
  line.reserve(width);
  size_t i = 0;
  while (i < n) {
    bool quoted = false;
    if (d[i] != AQ) {
      const size_t end = bytes.FieldEnd(d, i, n, quoted);
      if (quoted) {
        std::string value;
        AppendCollapsed(value, d + i, end - i, AQ);
        line.push_back(std::move(value));
      } else {
        line.emplace_back(d + i, end - i);
      }
      i = end;
    } else {
      std::string value;
      // Quoted: up to the quote that is not doubled, or to the end.
      size_t p = i + 1;
      for (;;) {
        const void* q = p < n ? std::memchr(d + p, AQ, n - p) : nullptr;
        if (!q) {
          value.append(d + p, n - p);
          p = n;
          break;
        }
        const size_t at = static_cast<size_t>(static_cast<const char*>(q) - d);
        value.append(d + p, at - p);
        if (at + 1 < n && d[at + 1] == AQ) {
          value += AQ;
          p = at + 2;
          continue;
        }
        p = at + 1;
        break;
      }
      // Bytes after the closing quote join the value as an unquoted field's
      // bytes would.
      const size_t end = bytes.FieldEnd(d, p, n, quoted);
      AppendCollapsed(value, d + p, end - p, AQ);
      i = end;
      line.push_back(std::move(value));
    }
    if (++fields > AMaxFields) {
      TStrArray2D().swap(AData);
      return false;
    }
    if (i >= n) break;
    if (d[i] == AS) {
      ++i;
      if (i == n) {
        // A separator as the last byte adds an empty last field.
        if (++fields > AMaxFields) {
          TStrArray2D().swap(AData);
          return false;
        }
        line.emplace_back();
      }
      continue;
    }
    // A line end; the ones directly after it add no line.
    width = line.size();
    AData.push_back(std::move(line));
    line = TStrArray();
    line.reserve(width);
    while (i < n && (d[i] == '\r' || d[i] == '\n')) ++i;
  }
  if (!line.empty()) AData.push_back(std::move(line));
  return true;
}
