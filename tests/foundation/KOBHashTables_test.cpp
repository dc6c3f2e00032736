/*
 * Pins down a 32-bit string hash and two containers that place their entries by this hash modulo
 * their size: a string-to-integer table with buckets and a Bloom filter with single bits. The
 * fixed hash values are the base for the rest, since the expected bucket and bit positions follow
 * from them. The other tests cover replacement, collisions, size limits and clearing.
 */
#include "foundation/containers/KOBHashTables.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/containers/KOBMurmurHash.h"

using namespace std::string_literals;

namespace {

// MurmurHash2 reads blocks of four bytes and then the rest, so the lengths matter: "abcd" is one
// whole block, "abcde" leaves one byte over, and "abc" is all rest.
TEST(MurmurHash2, KnownValues) {
  struct Case {
    std::string text;
    uint32_t hash;
  } cases[] = {
      {"", 0x106E08D9u},
      {"abc", 0x1C94221Bu},
      {"ABC", 0x7D6672CAu},
      {"a", 0xA2D0B27Cu},
      {"ab", 0x12D8262Au},
      {"abcd", 0xB11AB5F4u},
      {"abcde", 0x1B897EDDu},
      {"\xFF", 0xED6F615Bu},  // bytes above 127 are read unsigned
      {"\xC3\xA9", 0x0B24F487u},
      {"\x80\x81\x82\x83\xFF", 0x038E9413u},
      {"\xC3\x84rger \xE2\x82\xAC", 0xB3B045D1u},
      {"a\0b"s, 0xFED14E49u},
  };
  for (const Case& c : cases) EXPECT_EQ(MurmurHash2(c.text), c.hash) << c.text;
}

TEST(StrIntHashTable, BucketOfAKeyIsItsHashModuloTheBucketCount) {
  // The hash of "abc", 0x1C94221B, is 479,470,107; modulo 117 this leaves 12, modulo 263 it leaves
  // 67.
  EXPECT_EQ(TStrIntHashTable(117).BucketIndex("abc"), 12u);
  EXPECT_EQ(TStrIntHashTable(263).BucketIndex("abc"), 67u);

  TStrIntHashTable table(117);
  table.SetValue("abc", 5);
  ASSERT_EQ(table.Buckets().size(), 117u);
  ASSERT_EQ(table.Buckets()[12].size(), 1u);
  EXPECT_EQ(table.Buckets()[12][0].Key, "abc");
  EXPECT_EQ(table.Buckets()[12][0].Value, 5);
}

TEST(StrIntHashTable, SetGetAndContains) {
  TStrIntHashTable table(263);
  EXPECT_FALSE(table.ContainsItems());
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.GetValue("REPLACE", -1), -1);

  table.SetValue("REPLACE", 1);
  table.SetValue("REPLACE", 7);  // replaces, no second item
  table.SetValue("replace", 2);  // case matters
  table.SetValue("", 3);
  table.SetValue("a\0b"s, 4);    // NUL is an ordinary key byte
  table.SetValue("a", 5);

  EXPECT_TRUE(table.ContainsItems());
  EXPECT_EQ(table.Count(), 5);
  struct Case {
    std::string key;
    int32_t value;
  } present[] = {{"REPLACE", 7}, {"replace", 2}, {"", 3}, {"a\0b"s, 4}, {"a", 5}};
  for (const Case& c : present) {
    EXPECT_TRUE(table.ContainsKey(c.key)) << c.key;
    EXPECT_EQ(table.GetValue(c.key, -1), c.value) << c.key;
  }
  // Most of these are near misses of stored keys, off by case, a NUL or a blank. GetValue must
  // return the caller's default for them.
  for (const std::string& key : {"Replace"s, "a\0"s, "b"s, " REPLACE"s}) {
    EXPECT_FALSE(table.ContainsKey(key)) << key;
    EXPECT_EQ(table.GetValue(key, -9), -9) << key;
  }

  // Clearing removes the items but keeps the number of buckets, so the table can be filled again
  // at once.
  table.Clear();
  EXPECT_FALSE(table.ContainsItems());
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.BucketCount(), 263u);
  EXPECT_FALSE(table.ContainsKey("REPLACE"));
  table.SetValue("REPLACE", 8);
  EXPECT_EQ(table.GetValue("REPLACE", -1), 8);
}

// With one bucket every key collides: items keep insertion order and each
// key still finds its own item.
TEST(StrIntHashTable, CollidingKeysInOneBucket) {
  TStrIntHashTable table(1);
  const std::string keys[] = {"txt", "TXT", "csv", "html", "txt2"};
  for (int32_t i = 0; i < 5; ++i) table.SetValue(keys[i], i * 10);
  // The value is replaced in place: 20 becomes 99, and the bucket keeps five items in the same
  // order.
  table.SetValue("csv", 99);
  ASSERT_EQ(table.Buckets().size(), 1u);
  const TStrIntHashBucket& bucket = table.Buckets()[0];
  ASSERT_EQ(bucket.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(bucket[i].Key, keys[i]);
  EXPECT_EQ(table.GetValue("csv", -1), 99);
  EXPECT_EQ(table.GetValue("txt", -1), 0);
  EXPECT_EQ(table.GetValue("txt2", -1), 40);
}

// With no bucket the modulo would divide by zero.
TEST(StrIntHashTable, ZeroBucketsIsTakenAsOne) {
  TStrIntHashTable table(0);
  EXPECT_EQ(table.BucketCount(), 1u);
  table.SetValue("x", 1);
  EXPECT_EQ(table.GetValue("x", 0), 1);
}

TEST(StrIntHashTable, ManyKeys) {
  TStrIntHashTable table(117);
  for (int32_t i = 0; i < 20000; ++i) table.SetValue("ext" + std::to_string(i), i);
  EXPECT_EQ(table.Count(), 20000);
  // ASSERT ends the test at the first wrong value instead of reporting thousands.
  for (int32_t i = 0; i < 20000; ++i) ASSERT_EQ(table.GetValue("ext" + std::to_string(i), -1), i);
}

// Byte counts round up: 4027 bits fill 503 bytes and need three bits more, hence 504. The largest
// row really holds 256 MB while it is checked.
TEST(BloomFilter, SizesAndByteCounts) {
  struct Case {
    uint32_t requested;
    uint32_t size;
    uint32_t bytes;
  } cases[] = {
      {1, 1, 1},   {7, 7, 1},   {8, 8, 1},
      {9, 9, 2},   {4027, 4027, 504},
      {0, 1, 1},                                    // no filter without a bit
      {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000000u},      // bounded below 2^31 bits
  };
  for (const Case& c : cases) {
    TBloomFilter f(c.requested);
    EXPECT_EQ(f.FilterSize(), c.size) << c.requested;
    EXPECT_EQ(f.ByteCount(), c.bytes) << c.requested;
    EXPECT_EQ(f.Bits().size(), c.bytes) << c.requested;
    EXPECT_FALSE(f.MayContain("abc"));
  }
}

// 479,470,107 modulo 4027 leaves 3406, and 3406 / 8 is 425 with 6 over. Bits count from the
// lowest, so the mask is 0x40. Each text sets a single bit, so the other bytes stay zero.
TEST(BloomFilter, AbcSetsBit3406Of4027) {
  TBloomFilter f(4027);
  EXPECT_EQ(f.BitIndex("abc"), 3406u);
  f.Add("abc");
  for (uint32_t i = 0; i < f.ByteCount(); ++i)
    EXPECT_EQ(f.Bits()[i], i == 425 ? 0x40 : 0) << "byte " << i;  // bit 6 of byte 425
}

TEST(BloomFilter, TheLastBitIsAddressable) {
  TBloomFilter f(4027);
  std::string text;
  // Searches for a text that falls on the last position. The bound ends the loop if none is found,
  // and the ASSERT then stops the test. Bit 4026 is bit 2 of byte 503, hence 0x04 below.
  for (int i = 0; i < 1000000 && f.BitIndex(text) != 4026; ++i) text = "path" + std::to_string(i);
  ASSERT_EQ(f.BitIndex(text), 4026u);
  f.Add(text);
  EXPECT_TRUE(f.MayContain(text));
  EXPECT_EQ(f.Bits()[503], 0x04);
}

// A Bloom filter may claim a text that was never added, when two share a bit, but it never denies
// an added one. Negative checks are therefore made on an empty filter or for a text whose bit is
// known to differ.
TEST(BloomFilter, AddMayContainAndClear) {
  TBloomFilter f(4027);
  const std::string texts[] = {"/home/a.txt", "/home/b.txt", "", "\xFF\xFE", "x\0y"s};
  for (const std::string& t : texts) EXPECT_FALSE(f.MayContain(t));

  f.Add("abc");
  f.Add("abc");
  EXPECT_EQ(f.CountItemsAdded(), 2);  // repeats count
  EXPECT_TRUE(f.MayContain("abc"));
  EXPECT_FALSE(f.MayContain("ABC"));  // bit 178, a different key

  for (const std::string& t : texts) f.Add(t);
  EXPECT_EQ(f.CountItemsAdded(), 7);
  for (const std::string& t : texts) EXPECT_TRUE(f.MayContain(t));

  f.Clear();
  EXPECT_EQ(f.CountItemsAdded(), 0);
  EXPECT_EQ(f.FilterSize(), 4027u);
  EXPECT_FALSE(f.MayContain("abc"));
  for (const std::string& t : texts) EXPECT_FALSE(f.MayContain(t));
}

}  // namespace
