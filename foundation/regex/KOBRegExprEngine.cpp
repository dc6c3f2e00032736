#include "foundation/regex/KOBRegExprEngine.h"

namespace regex_detail {

void CharSet::AddRange(uint32_t lo, uint32_t hi) {
  if (lo > hi) return;
  for (uint32_t c = lo; c <= hi && c < 256; ++c) low[c >> 6] |= uint64_t(1) << (c & 63);
  if (hi >= 256) high.emplace_back(std::max<uint32_t>(lo, 256), hi);
}

void CharSet::AddSet(const CharSet& other) {
  for (int i = 0; i < 4; ++i) low[i] |= other.low[i];
  high.insert(high.end(), other.high.begin(), other.high.end());
  highAny = highAny || other.highAny;
  atEnd = atEnd || other.atEnd;
}

void CharSet::AddComplement(const CharSet& other, uint32_t maxChar) {
  for (int i = 0; i < 4; ++i) low[i] |= ~other.low[i];
  low[0] &= ~uint64_t(1);  // NUL never occurs inside an input
  if (maxChar < 255) {
    for (uint32_t c = maxChar + 1; c < 256; ++c) Remove(c);
  }
  // Above 255 the complement is taken as "any": these sets only ever need
  // to hold at least the characters that can match.
  if (maxChar > 255) highAny = true;
}

void CharSet::AddAll(uint32_t maxChar) {
  AddRange(1, std::min<uint32_t>(maxChar, 255));
  if (maxChar > 255) highAny = true;
}

void CharSet::Normalize() {
  if (high.size() < 2) return;
  std::sort(high.begin(), high.end());
  size_t out = 0;
  for (size_t i = 1; i < high.size(); ++i) {
    if (high[i].first <= high[out].second + 1) {
      high[out].second = std::max(high[out].second, high[i].second);
    } else {
      high[++out] = high[i];
    }
  }
  high.resize(out + 1);
}

bool CharSet::ContainsHigh(uint32_t c) const {
  auto it = std::upper_bound(high.begin(), high.end(), c,
                             [](uint32_t v, const std::pair<uint32_t, uint32_t>& r) { return v < r.first; });
  if (it == high.begin()) return false;
  --it;
  return c <= it->second;
}

bool CharSet::IsFull() const {
  return low[0] == ~uint64_t(1) && low[1] == ~uint64_t(0) && low[2] == ~uint64_t(0) &&
         low[3] == ~uint64_t(0) && atEnd;
}

bool BacktrackStack::Grow(size_t maxBytes) {
  size_t want = buf_.empty() ? 4096 : buf_.size() * 2;
  if (want > maxBytes) want = maxBytes;
  if (want < size_ + kEntryMax) return false;
  buf_.resize(want);
  return true;
}

}  // namespace regex_detail
