#include "textengine/csv/KOBQuoteObj.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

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

// The first byte at or after APos that is AS, CR or LF; the text's size
// when there is none.
size_t FindFieldEnd(const std::string& AText, size_t APos, char AS) {
  const char* const d = AText.data();
  const size_t n = AText.size();
  for (size_t i = APos; i < n; ++i) {
    const char c = d[i];
    if (c == AS || c == '\r' || c == '\n') return i;
  }
  return n;
}

bool Contains(const std::string& AValue, const std::string& APart) {
  return !APart.empty() && AValue.find(APart) != std::string::npos;
}

}  // namespace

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
  return out;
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
  uint64_t fields = 0;
  TStrArray line;
  size_t i = 0;
  while (i < n) {
    std::string value;
    if (d[i] == AQ) {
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
      const size_t end = FindFieldEnd(AText, p, AS);
      AppendCollapsed(value, d + p, end - p, AQ);
      i = end;
    } else {
      const size_t end = FindFieldEnd(AText, i, AS);
      AppendCollapsed(value, d + i, end - i, AQ);
      i = end;
    }
    if (++fields > AMaxFields) {
      TStrArray2D().swap(AData);
      return false;
    }
    line.push_back(std::move(value));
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
    AData.push_back(std::move(line));
    line = TStrArray();
    while (i < n && (d[i] == '\r' || d[i] == '\n')) ++i;
  }
  if (!line.empty()) AData.push_back(std::move(line));
  return true;
}
