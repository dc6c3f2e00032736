// KOBHashTables: a string-to-integer hash table and a one-hash Bloom filter,
// both addressed through MurmurHash2. Sizes are fixed at creation: the table
// never rehashes, and a filter that fills up is replaced by its owner.
// Keys are compared as bytes (exact, case-sensitive). Neither class locks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TStrIntHashItem {
  std::string Key;
  int32_t Value = 0;
};
using TStrIntHashBucket = std::vector<TStrIntHashItem>;  // items in insertion order

class TStrIntHashTable {
 public:
  // A bucket count of 0 is taken as 1 (there must be a bucket to hash into).
  explicit TStrIntHashTable(uint32_t ABucketCount);
  virtual ~TStrIntHashTable() = default;
  TStrIntHashTable(const TStrIntHashTable&) = default;
  TStrIntHashTable& operator=(const TStrIntHashTable&) = default;
  TStrIntHashTable(TStrIntHashTable&&) = default;
  TStrIntHashTable& operator=(TStrIntHashTable&&) = default;

  uint32_t BucketCount() const { return BucketCount_; }
  const std::vector<TStrIntHashBucket>& Buckets() const { return Buckets_; }
  // Bucket of a key: MurmurHash2(AKey) mod BucketCount.
  uint32_t BucketIndex(std::string_view AKey) const;

  // Number of items over all buckets, counted on each call.
  int32_t Count() const;
  bool ContainsItems() const;

  // Replaces the value of a present key, else appends (AKey, AValue) to its bucket.
  void SetValue(std::string_view AKey, int32_t AValue);
  int32_t GetValue(std::string_view AKey, int32_t ADefault) const;
  bool ContainsKey(std::string_view AKey) const;
  // Empties every bucket; the bucket count stays.
  void Clear();

 private:
  const TStrIntHashItem* Find(std::string_view AKey) const;

  uint32_t BucketCount_;
  std::vector<TStrIntHashBucket> Buckets_;
};

class TBloomFilter {
 public:
  // Filter sizes below 1 are taken as 1 and sizes of 2^31 bits or more as
  // 2^31 - 1, which bounds the bit array at 256 MiB.
  explicit TBloomFilter(uint32_t AFilterSize);
  virtual ~TBloomFilter() = default;
  TBloomFilter(const TBloomFilter&) = default;
  TBloomFilter& operator=(const TBloomFilter&) = default;
  TBloomFilter(TBloomFilter&&) = default;
  TBloomFilter& operator=(TBloomFilter&&) = default;

  uint32_t FilterSize() const { return FilterSize_; }
  // FilterSize / 8 rounded up.
  uint32_t ByteCount() const { return static_cast<uint32_t>(Bits_.size()); }
  // Bit b is bit (b mod 8) of byte (b div 8), counted from the least significant bit.
  const std::vector<uint8_t>& Bits() const { return Bits_; }
  // The one bit a text sets: MurmurHash2(AText) mod FilterSize.
  uint32_t BitIndex(std::string_view AText) const;
  // Add calls since creation or the last Clear, repeats included (stops at
  // the largest Integer instead of wrapping).
  int32_t CountItemsAdded() const { return CountItemsAdded_; }

  void Add(std::string_view AText);
  // False: AText was certainly not added since the last Clear. True: it may have been.
  bool MayContain(std::string_view AText) const;
  void Clear();

 private:
  uint32_t FilterSize_;
  std::vector<uint8_t> Bits_;
  int32_t CountItemsAdded_ = 0;
};
