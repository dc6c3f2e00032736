// The engine's placeholder step: date, path, file dates and size, file
// numbers and the two running counters in the content.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "foundation/platform/DateTime.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

bool Has(const std::string& AText, std::string_view APart) { return AText.find(APart) != std::string::npos; }

// Every "%" "0"... AEnd token (AEnd such as "numf%") replaced, from left to
// right, by the running value ACounter, which rises by AIncrement after each
// one (wrapping in 32 bits). A token with zeros gets its value padded with
// "0" to its length minus AEnd.size() characters, the sign first.
// One pass, with the result of replacing the first token again and again:
// written values hold no "%", but a value of zeros behind a "%" and zeros
// forms a new token with an AEnd that follows it.
std::string ReplaceCounterTokens(const std::string& AText, std::string_view AEnd, int32_t& ACounter,
                                 int32_t AIncrement) {
  std::string out;
  out.reserve(AText.size());
  size_t cur = 0;
  // Zeros from `at` in AText, then AEnd: the end of the token, or npos.
  const auto tokenEndAt = [&](size_t at) {
    while (at < AText.size() && AText[at] == '0') ++at;
    return AText.compare(at, AEnd.size(), AEnd) == 0 ? at + AEnd.size() : std::string::npos;
  };
  const auto write = [&](size_t ATokenLength) {
    // The sign goes first and the zeros after it ("-005", not "00-5"), as
    // the file-number placeholders write it; the width counts the sign.
    const int64_t value = ACounter;
    if (value < 0) out += '-';
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (ATokenLength > AEnd.size() + 1) {
      const size_t width = ATokenLength - AEnd.size() - (value < 0 ? 1 : 0);
      digits = PadLeft(digits, '0', static_cast<int32_t>(std::min<size_t>(width, INT32_MAX)));
    }
    out += digits;
    ACounter = static_cast<int32_t>(static_cast<uint32_t>(ACounter) + static_cast<uint32_t>(AIncrement));
  };
  while (true) {
    size_t found = std::string::npos, end = 0;
    for (size_t p = AText.find('%', cur); p != std::string::npos; p = AText.find('%', p + 1)) {
      end = tokenEndAt(p + 1);
      if (end != std::string::npos) {
        found = p;
        break;
      }
    }
    if (found == std::string::npos) break;
    out.append(AText, cur, found - cur);
    write(end - found);
    cur = end;
    // A token that begins in what was written.
    while (true) {
      size_t back = out.size();
      while (back > 0 && out[back - 1] == '0') --back;
      if (back == 0 || back == out.size() || out[back - 1] != '%') break;
      const size_t spanEnd = tokenEndAt(cur);
      if (spanEnd == std::string::npos) break;
      const size_t length = (out.size() - back + 1) + (spanEnd - cur);
      out.resize(back - 1);
      write(length);
      cur = spanEnd;
    }
  }
  out.append(AText, cur, std::string::npos);
  return out;
}

}  // namespace

void TMorphexObj::ReplacePlaceholders() {
  if (!SetMode(tmPlainText)) return;
  if (CurrentText.find('%') != std::string::npos) CurrentText = ReplacePlaceholdersInText(CurrentText);
}

std::string TMorphexObj::ReplacePlaceholdersInText(const std::string& AText) {
  if (!Has(AText, "%")) return AText;
  std::string r = ReplaceDatePlaceholders(AText, false, Now());
  r = ReplaceFilePlaceholders(r, FileName);
  if (!Has(r, "%")) return r;
  if (Has(r, "-m%")) r = ReplaceDatePlaceholdersWithSuffix(r, "-m", false, FileDateSize.Modified);
  if (Has(r, "-c%")) r = ReplaceDatePlaceholdersWithSuffix(r, "-c", false, FileDateSize.Created);
  if (Has(r, "-a%")) r = ReplaceDatePlaceholdersWithSuffix(r, "-a", false, FileDateSize.Accessed);
  r = ReplaceSizePlaceholders(r, FileDateSize.Size);
  if (!Has(r, "%")) return r;
  if (Has(r, "num%")) {
    // (FileNumber - 1) x increment + offset + 1, wrapping in 32 bits.
    const uint32_t n = (static_cast<uint32_t>(FileNumber) - 1u) * static_cast<uint32_t>(FileCountIncrement) +
                       static_cast<uint32_t>(FileCountOffset) + 1u;
    r = ReplaceNumPlaceholders(r, static_cast<int32_t>(n));
    if (Has(r, "%abs0num%")) r = ReplaceAbsNumPlaceholder(r, static_cast<int32_t>(n), FileCount);
  }
  if (Has(r, "%abs%")) r = ReplaceAll(r, "%abs%", std::to_string(FileCount));
  if (Has(r, "numf%")) r = ReplaceCounterTokens(r, "numf%", NumFVal, NumFIncrement);
  if (Has(r, "numfa%")) r = ReplaceCounterTokens(r, "numfa%", NumFAVal, NumFAIncrement);
  return r;
}
