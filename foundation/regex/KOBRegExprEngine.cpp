/*
 * Supplies the regular-expression engine with character sets and a backtracking stack made of
 * blocks. A set keeps codes below 256 in a bitmap and higher ones as ranges, which must go through
 * Normalize before ContainsHigh can search them. The stack moves between blocks with NextBlock and
 * PreviousBlock, and blocks it has left stay allocated for reuse until Trim.
 */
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
    // Ranges that merely touch are joined too: 300..310 and 311..320 become 300..320.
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
  // Bit 0 stands for NUL, which AddAll and AddComplement leave out, so a full set has it clear.
  return low[0] == ~uint64_t(1) && low[1] == ~uint64_t(0) && low[2] == ~uint64_t(0) &&
         low[3] == ~uint64_t(0) && atEnd;
}

bool BacktrackStack::NextBlock(size_t maxBytes) {
  if (buf_ != nullptr) {
    // Saves the fill level, from which PreviousBlock later resumes.
    blocks_[cur_].used = size_;
    below_ += size_;
    ++cur_;
  }
  if (cur_ == blocks_.size()) {
    // small first blocks: most searches need only a few bytes
    const size_t cap = cur_ == 0 ? 4096 : cur_ < 4 ? 65536 : size_t(1) << 20;
    // Counts the whole capacity of the new block, so growth can be refused before maxBytes are in
    // use.
    if (below_ + cap > maxBytes) {
      if (buf_ != nullptr) {  // stay where we were
        --cur_;
        below_ -= blocks_[cur_].used;
      }
      return false;
    }
    blocks_.push_back(Block{std::make_unique<uint8_t[]>(cap), cap, 0});
  } else if (below_ + blocks_[cur_].cap > maxBytes) {
    // buf_, cap_ and size_ are still untouched, so undoing the two counters restores the earlier
    // state.
    if (buf_ != nullptr) {
      --cur_;
      below_ -= blocks_[cur_].used;
    }
    return false;
  }
  buf_ = blocks_[cur_].data.get();
  cap_ = blocks_[cur_].cap;
  size_ = 0;
  return true;
}

void BacktrackStack::PreviousBlock() {
  --cur_;
  buf_ = blocks_[cur_].data.get();
  cap_ = blocks_[cur_].cap;
  size_ = blocks_[cur_].used;
  below_ -= size_;
}

// Drops the later blocks with their contents, so call it only when no saved state is needed.
void BacktrackStack::Trim(size_t keep) {
  size_t held = 0;
  for (const Block& b : blocks_) held += b.cap;
  if (held <= keep || blocks_.size() <= 1) return;
  blocks_.resize(1);
  Clear();
}

}  // namespace regex_detail
