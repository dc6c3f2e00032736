// Number lists such as "1,3;5-9" on outside bytes. Input: one byte of
// switches (bit 0 sort, bit 1 unique, bits 2-3 the offset: 0, -1, 1 or the
// next four bytes as a signed 32-bit value), then the list text. What must
// hold: ParseNumberList gives what a plain model of the list rules gives:
// parts cut at ',' and ';' and trimmed of bytes up to 32; a part that is an
// integer (optional sign, decimal digits, 32 bits) is one value; otherwise a
// part cut at its first '-' into two such integers lists every value from the
// smaller to the larger bound, while the values of all ranges together stay
// within kMaxNumberListValues (a range is cut there, in text order); other
// parts are skipped. Then, for a non-empty text, sorting, the distinct values
// (in first-seen order below kUniqueIntArraySortFrom values, ascending from
// there on) and the offset, wrapping in 32 bits (sorted lists longer than
// kMaxModelSort are checked for order, count and the sums of the values and
// of their squares instead of against a sorted copy). ParseIntRange agrees
// with the range rule on every part.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/basic/KOBBasic.h"
#include "fuzz/FuzzSupport.h"

// Loops over up to ten million values stay out of the fuzzer's coverage
// hooks: they would take most of the time of a long list and guide nothing.
// (Only clang's fuzz build has them.)
#if defined(__clang__)
#define NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define NO_COVERAGE
#endif

namespace {

// Longer lists are checked for order and content without sorting them again:
// ten million values take seconds to sort in the instrumented build.
constexpr size_t kMaxModelSort = 100000;

bool ModelRange(std::string_view APart, int32_t& AFrom, int32_t& ATo) {
  const size_t dash = APart.find('-');
  if (dash == std::string_view::npos) return false;
  return fuzz::ReadInt32(fuzz::Trimmed(APart.substr(0, dash)), AFrom) &&
         fuzz::ReadInt32(fuzz::Trimmed(APart.substr(dash + 1)), ATo);
}

// A run of consecutive values, as one part of the list gives it.
struct TRun {
  int64_t from, count;
};

// The runs of the parts in text order.
std::vector<TRun> ModelRuns(const std::string& AText) {
  std::vector<TRun> runs;
  int64_t rangeValues = 0;
  size_t start = 0;
  for (;;) {
    size_t end = AText.find_first_of(",;", start);
    const bool last = end == std::string::npos;
    if (last) end = AText.size();
    const std::string_view part = fuzz::Trimmed(std::string_view(AText).substr(start, end - start));
    int32_t value = 0, from = 0, to = 0;
    if (fuzz::ReadInt32(part, value)) {
      runs.push_back({value, 1});
    } else if (ModelRange(part, from, to)) {
      if (from > to) std::swap(from, to);
      const int64_t count = std::min<int64_t>(int64_t{to} - from + 1, kMaxNumberListValues - rangeValues);
      if (count > 0) runs.push_back({from, count});
      rangeValues += std::max<int64_t>(count, 0);
    }
    if (last) break;
    start = end + 1;
  }
  return runs;
}

int64_t CountOf(const std::vector<TRun>& ARuns) {
  int64_t total = 0;
  for (const TRun& r : ARuns) total += r.count;
  return total;
}

NO_COVERAGE TIntArray Expanded(const std::vector<TRun>& ARuns) {
  TIntArray values(static_cast<size_t>(CountOf(ARuns)));
  size_t i = 0;
  for (const TRun& r : ARuns)
    for (int64_t k = 0; k < r.count; ++k) values[i++] = static_cast<int32_t>(r.from + k);
  return values;
}

// Sorting and the distinct values as the rules say.
TIntArray ModelArranged(TIntArray AValues, bool ASort, bool AUnique) {
  if (ASort) std::sort(AValues.begin(), AValues.end());
  if (!AUnique) return AValues;
  TIntArray unique;
  if (AValues.size() < kUniqueIntArraySortFrom) {
    std::set<int32_t> seen;
    for (int32_t v : AValues)
      if (seen.insert(v).second) unique.push_back(v);
  } else {
    unique = AValues;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  }
  return unique;
}

// Sums of the values and of their squares (modulo 2^64): a fingerprint of a
// set of values that runs give in closed form.
struct TSums {
  int64_t count = 0;
  uint64_t sum = 0, squares = 0;
  bool operator==(const TSums&) const = default;
};

__int128 SquaresUpTo(__int128 x) { return x * (x + 1) * (2 * x + 1) / 6; }

void AddRun(TSums& ASums, int64_t AFrom, int64_t ACount) {
  const __int128 last = AFrom + ACount - 1;
  ASums.count += ACount;
  ASums.sum += static_cast<uint64_t>(static_cast<__int128>(ACount) * (AFrom + last) / 2);
  ASums.squares += static_cast<uint64_t>(SquaresUpTo(last) - SquaresUpTo(AFrom - 1));
}

// The values with the offset taken off again.
NO_COVERAGE TIntArray Unshifted(TIntArray AValues, int32_t AOffset) {
  for (int32_t& v : AValues) v = static_cast<int32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(AOffset));
  return AValues;
}

// Whether the values ascend (strictly when AStrict), with their sums.
NO_COVERAGE bool AscendingSums(const TIntArray& AValues, bool AStrict, TSums& ASums) {
  for (size_t i = 0; i < AValues.size(); ++i) {
    if (i > 0 && (AStrict ? AValues[i - 1] >= AValues[i] : AValues[i - 1] > AValues[i])) return false;
    const auto v = static_cast<uint64_t>(static_cast<int64_t>(AValues[i]));
    ++ASums.count, ASums.sum += v, ASums.squares += v * v;
  }
  return true;
}

// For long lists, without sorting them: AGot holds the values of ARuns
// ascending, each as often (sort only) or once (unique).
void CheckArranged(const TIntArray& AGot, std::vector<TRun> ARuns, bool AUnique) {
  TSums got, expected;
  FUZZ_CHECK(AscendingSums(AGot, AUnique, got), "a long list is not in order");
  if (AUnique) {
    // The union of the runs.
    std::sort(ARuns.begin(), ARuns.end(), [](const TRun& a, const TRun& b) { return a.from < b.from; });
    int64_t from = 0, end = 0;  // the open piece [from, end)
    for (const TRun& r : ARuns) {
      if (end > from && r.from <= end) {
        end = std::max(end, r.from + r.count);
        continue;
      }
      if (end > from) AddRun(expected, from, end - from);
      from = r.from, end = r.from + r.count;
    }
    if (end > from) AddRun(expected, from, end - from);
  } else {
    for (const TRun& r : ARuns) AddRun(expected, r.from, r.count);
  }
  FUZZ_CHECK(got == expected, "a long list holds other values than its parts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize == 0) return 0;
  const uint8_t flags = AData[0];
  ++AData, --ASize;
  const bool sort = flags & 1, unique = flags & 2;
  int32_t offset = 0;
  switch ((flags >> 2) & 3) {
    case 1:
      offset = -1;
      break;
    case 2:
      offset = 1;
      break;
    case 3:
      if (ASize >= 4) {
        uint32_t raw = 0;
        std::memcpy(&raw, AData, 4);
        offset = static_cast<int32_t>(raw);
        AData += 4, ASize -= 4;
      }
      break;
    default:
      break;
  }
  const std::string text(reinterpret_cast<const char*>(AData), ASize);

  const TIntArray got = Unshifted(ParseNumberList(text, sort, unique, offset), offset);
  const std::vector<TRun> runs = ModelRuns(text);
  const int64_t count = CountOf(runs);
  const bool ascending = sort || (unique && count >= static_cast<int64_t>(kUniqueIntArraySortFrom));
  if (ascending && count > static_cast<int64_t>(kMaxModelSort))
    CheckArranged(got, runs, unique);
  else
    FUZZ_CHECK(got == ModelArranged(Expanded(runs), sort, unique), "the list differs from the model's");

  // The range reader on every part, as the list reads it.
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find_first_of(",;", start), text.size());
    const std::string part(fuzz::Trimmed(std::string_view(text).substr(start, end - start)));
    int32_t from = 7, to = 7, mfrom = 0, mto = 0;
    const bool ok = ParseIntRange(part, "-", from, to);
    FUZZ_CHECK(ok == ModelRange(part, mfrom, mto), "the range reader disagrees with the model on: " + part);
    FUZZ_CHECK(ok ? from == mfrom && to == mto : from == 0 && to == 0, "the range reader gave other bounds");
    start = end + 1;
  }
  return 0;
}
