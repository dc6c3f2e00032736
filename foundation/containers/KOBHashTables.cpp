/*
 * Both classes reduce a 32-bit hash to a slot number: the table then scans the bucket there for
 * the exact key, while the filter only sets or tests one bit. Writing and reading go through the
 * same BucketIndex or BitIndex, so an entry is found again only while the size it was stored under
 * holds. Single entries cannot be taken out; Clear drops them all.
 */
#include "foundation/containers/KOBHashTables.h"

#include <algorithm>
#include <limits>

#include "foundation/containers/KOBMurmurHash.h"

// Buckets_ is sized from BucketCount_, so BucketCount_ must stay declared before it in the class.
TStrIntHashTable::TStrIntHashTable(uint32_t ABucketCount)
    : BucketCount_(std::max<uint32_t>(ABucketCount, 1)), Buckets_(BucketCount_) {}

uint32_t TStrIntHashTable::BucketIndex(std::string_view AKey) const {
  return MurmurHash2(AKey) % BucketCount_;
}

int32_t TStrIntHashTable::Count() const {
  size_t n = 0;
  for (const TStrIntHashBucket& b : Buckets_) n += b.size();
  // Capped at 2^31 - 1, since the narrowing cast could otherwise turn negative.
  return static_cast<int32_t>(std::min<size_t>(n, std::numeric_limits<int32_t>::max()));
}

bool TStrIntHashTable::ContainsItems() const {
  return std::any_of(Buckets_.begin(), Buckets_.end(),
                     [](const TStrIntHashBucket& b) { return !b.empty(); });
}

const TStrIntHashItem* TStrIntHashTable::Find(std::string_view AKey) const {
  for (const TStrIntHashItem& item : Buckets_[BucketIndex(AKey)])
    if (item.Key == AKey) return &item;
  return nullptr;
}

void TStrIntHashTable::SetValue(std::string_view AKey, int32_t AValue) {
  TStrIntHashBucket& bucket = Buckets_[BucketIndex(AKey)];
  // Keeps a key unique in its bucket, which lets Find stop at the first match.
  for (TStrIntHashItem& item : bucket) {
    if (item.Key == AKey) {
      item.Value = AValue;
      return;
    }
  }
  bucket.push_back({std::string(AKey), AValue});
}

int32_t TStrIntHashTable::GetValue(std::string_view AKey, int32_t ADefault) const {
  const TStrIntHashItem* item = Find(AKey);
  return item ? item->Value : ADefault;
}

bool TStrIntHashTable::ContainsKey(std::string_view AKey) const { return Find(AKey) != nullptr; }

void TStrIntHashTable::Clear() {
  // Swapping with an empty temporary also releases the bucket's memory, which clear() would keep
  // as capacity.
  for (TStrIntHashBucket& b : Buckets_) TStrIntHashBucket().swap(b);
}

TBloomFilter::TBloomFilter(uint32_t AFilterSize)
    : FilterSize_(std::clamp<uint32_t>(AFilterSize, 1, 0x7FFFFFFFu)),
      Bits_((static_cast<uint64_t>(FilterSize_) + 7) / 8) {
  Clear();
}

uint32_t TBloomFilter::BitIndex(std::string_view AText) const {
  return MurmurHash2(AText) % FilterSize_;
}

void TBloomFilter::Add(std::string_view AText) {
  const uint32_t b = BitIndex(AText);
  // Bit 13, for example, is mask 1 << 5 = 32 in byte 1.
  Bits_[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
  if (CountItemsAdded_ < std::numeric_limits<int32_t>::max()) ++CountItemsAdded_;
}

bool TBloomFilter::MayContain(std::string_view AText) const {
  const uint32_t b = BitIndex(AText);
  return (Bits_[b / 8] >> (b % 8)) & 1u;
}

void TBloomFilter::Clear() {
  std::fill(Bits_.begin(), Bits_.end(), uint8_t{0});
  CountItemsAdded_ = 0;
}
