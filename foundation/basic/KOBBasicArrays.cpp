// KOBBasic: array operations and number lists.
#include "foundation/basic/KOBBasic.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <thread>
#include <utility>

#include "foundation/basic/KOBBasicInternal.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/LargeBuffers.h"
#include "foundation/platform/UTF8Utils.h"

using namespace basic_detail;

namespace {

// Integers of number lists are read as the split functions read them.

inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The sort key of an element: from the given character or text on, trimmed
// if asked, in upper case; appended to AKeys.
void AppendSortKey(std::string& AKeys, std::string_view element, bool trim, int32_t fromChar,
                   const std::string& fromText) {
  std::string_view key = trim ? TrimBlanks(element) : element;
  if (fromChar > 1) key.remove_prefix(std::min(key.size(), UTF8CharToBytePos(key, static_cast<size_t>(fromChar) - 1)));
  if (!fromText.empty()) {
    const size_t pos = key.find(fromText);
    if (pos != std::string_view::npos) key.remove_prefix(pos);
  }
  if (!IsASCII(key)) {
    AKeys += UTF8UpperCase(key);
    return;
  }
  const size_t at = AKeys.size();
  AKeys.append(key);
  for (size_t i = at; i < AKeys.size(); ++i)
    if (AKeys[i] >= 'a' && AKeys[i] <= 'z') AKeys[i] = static_cast<char>(AKeys[i] - 32);
}

// Sorts AItems by ALess. A large array is cut into four parts by its size
// alone, sorted on threads of their own and merged (equal items keep the
// order of their parts), so the order of equal items does not depend on the
// machine. A part that gets no thread is sorted here.
template <class T, class Less>
void SortInParts(std::vector<T>& AItems, const Less& ALess) {
  constexpr size_t kParts = 4;
  constexpr size_t kMinItems = size_t{1} << 16;
  const size_t n = AItems.size();
  if (n < kMinItems) {
    std::sort(AItems.begin(), AItems.end(), ALess);
    return;
  }
  const auto at = [&AItems, n](size_t APart) { return AItems.begin() + static_cast<ptrdiff_t>(n * APart / kParts); };
  const auto runAll = [](std::vector<std::function<void()>>& AJobs) {
    std::vector<std::thread> helpers;
    size_t done = 0;
    try {
      for (; done + 1 < AJobs.size(); ++done) helpers.emplace_back(AJobs[done]);
    } catch (...) {
      // No more threads to be had: the rest run here.
    }
    for (size_t j = done; j < AJobs.size(); ++j) AJobs[j]();
    for (std::thread& t : helpers) t.join();
  };
  std::vector<std::function<void()>> jobs;
  for (size_t p = 0; p < kParts; ++p) jobs.push_back([&, p] { std::sort(at(p), at(p + 1), ALess); });
  runAll(jobs);
  // The halves are merged side by side into arrays of their own, then into
  // place.
  std::vector<T> low, high;
  const auto mergeInto = [&ALess](std::vector<T>& AOut, auto AFirst, auto AMiddle, auto ALast) {
    AOut.reserve(static_cast<size_t>(ALast - AFirst));
    AdviseLargeBuffer(AOut.data(), AOut.capacity() * sizeof(T));
    std::merge(AFirst, AMiddle, AMiddle, ALast, std::back_inserter(AOut), ALess);
  };
  jobs.clear();
  jobs.push_back([&] { mergeInto(low, at(0), at(1), at(2)); });
  jobs.push_back([&] { mergeInto(high, at(2), at(3), at(4)); });
  runAll(jobs);
  std::merge(low.begin(), low.end(), high.begin(), high.end(), AItems.begin(), ALess);
}

// Sorts texts by keys computed once per element (upper-casing once per
// element, not once per comparison) into one buffer. The sort moves small
// records: sixteen key bytes behind the prefix all keys share, read as two
// numbers, decide most comparisons without reading the buffer; equal numbers
// compare the rest of the keys, as bytes without sign like std::string. std::sort
// keeps the depth of its work logarithmic whatever the input; the order of
// equal keys is free (but the same for the same texts, whatever holds them).
// order[k].index is the element that goes to place k, its key is in `keys`;
// `textAt(i)` gives element i as a view.
struct TSortKey {
  uint64_t head, head2;
  size_t offset, length, index;
};

template <class TextAt>
void SortKeyedOrder(std::vector<TSortKey>& order, std::string& keys, size_t n, const TextAt& textAt, bool trim,
                    int32_t fromChar, const std::string& fromText, bool descending) {
  using TKey = TSortKey;
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) total += textAt(i).size();
  ReserveTextBuffer(keys, total);
  order.reserve(n);
  AdviseLargeBuffer(order.data(), n * sizeof(TKey));
  order.resize(n);
  for (size_t i = 0; i < n; ++i) {
    order[i].offset = keys.size();
    AppendSortKey(keys, textAt(i), trim, fromChar, fromText);
    order[i].length = keys.size() - order[i].offset;
    order[i].index = i;
  }
  const auto keyOf = [&keys](const TKey& k) { return std::string_view(keys).substr(k.offset, k.length); };
  size_t shared = order[0].length;
  for (size_t i = 1; i < n && shared > 0; ++i) {
    const std::string_view a = keyOf(order[0]), b = keyOf(order[i]);
    const size_t m = std::min({shared, a.size(), b.size()});
    size_t k = 0;
    while (k < m && a[k] == b[k]) ++k;
    shared = k;
  }
  const auto bytesFrom = [&](const TKey& k, size_t from) {
    uint64_t head = 0;
    for (size_t b = 0; b < 8; ++b) {
      const size_t at = from + b;
      head = (head << 8) | (at < k.length ? static_cast<unsigned char>(keys[k.offset + at]) : 0u);
    }
    return head;
  };
  for (TKey& k : order) {
    k.head = bytesFrom(k, shared);
    k.head2 = bytesFrom(k, shared + 8);
  }
  // Keys whose sixteen bytes behind the shared prefix are equal and that
  // both reach past them agree up to there: only the rest is compared.
  const size_t known = shared + 16;
  const auto less = [&](const TKey& a, const TKey& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.head2 != b.head2) return a.head2 < b.head2;
    if (a.length >= known && b.length >= known) return keyOf(a).substr(known) < keyOf(b).substr(known);
    return keyOf(a) < keyOf(b);
  };
  if (descending)
    SortInParts(order, [&less](const TKey& a, const TKey& b) { return less(b, a); });
  else
    SortInParts(order, less);
}

// The elements are moved into their places along the cycles of the order,
// without a second array.
void SortStrArrayKeyed(TStrArray& array, bool trim, int32_t fromChar, const std::string& fromText,
                       bool descending) {
  const size_t n = array.size();
  if (n < 2) return;
  std::vector<TSortKey> order;
  std::string keys;
  SortKeyedOrder(order, keys, n, [&array](size_t i) { return std::string_view(array[i]); }, trim, fromChar,
                 fromText, descending);
  for (size_t k = 0; k < n; ++k) {
    if (order[k].index == k) continue;
    std::string held = std::move(array[k]);
    size_t j = k;
    for (;;) {
      const size_t from = order[j].index;
      order[j].index = j;  // placed
      if (from == k) {
        array[j] = std::move(held);
        break;
      }
      array[j] = std::move(array[from]);
      j = from;
    }
  }
}

bool Equals(const std::string& a, const std::string& b, bool ignoreCase) {
  return ignoreCase ? UTF8SameTextIgnoreCase(a, b) : a == b;
}

}  // namespace

TStrArray MakeStrArray(std::string_view AStr1,
                       std::string_view AStr2,
                       std::string_view AStr3,
                       std::string_view AStr4,
                       std::string_view AStr5,
                       std::string_view AStr6,
                       std::string_view AStr7,
                       std::string_view AStr8,
                       std::string_view AStr9,
                       std::string_view AStr10,
                       std::string_view AStr11,
                       std::string_view AStr12,
                       std::string_view AStr13,
                       std::string_view AStr14,
                       std::string_view AStr15,
                       std::string_view AStr16,
                       std::string_view AStr17,
                       std::string_view AStr18,
                       std::string_view AStr19,
                       std::string_view AStr20,
                       std::string_view AStr21,
                       std::string_view AStr22,
                       std::string_view AStr23,
                       std::string_view AStr24,
                       std::string_view AStr25,
                       std::string_view AStr26,
                       std::string_view AStr27,
                       std::string_view AStr28) {
  TStrArray result;
  for (std::string_view s : {AStr1, AStr2, AStr3, AStr4, AStr5, AStr6, AStr7, AStr8, AStr9, AStr10, AStr11, AStr12,
                                 AStr13, AStr14, AStr15, AStr16, AStr17, AStr18, AStr19, AStr20, AStr21, AStr22, AStr23,
                                 AStr24, AStr25, AStr26, AStr27, AStr28}) {
    if (s != kStrArrayOmitted) result.emplace_back(s);
  }
  return result;
}

TIntArray MakeIntArray(int32_t AValue) { return TIntArray{AValue}; }

TBooleanArray MakeBooleanArray(int32_t ACount, bool AValue) {
  return ACount > 0 ? TBooleanArray(static_cast<size_t>(ACount), AValue) : TBooleanArray();
}

int32_t AddToStrArray(TStrArray& AArray, const std::string& AText) {
  AArray.push_back(AText);
  return static_cast<int32_t>(AArray.size() - 1);
}

int32_t AddToIntArray(TIntArray& AArray, int32_t AValue) {
  AArray.push_back(AValue);
  return static_cast<int32_t>(AArray.size() - 1);
}

bool AppendStrArray(TStrArray& ADest, const TStrArray& ASource) {
  // Indexes, not iterators: ASource may be ADest, whose storage moves as it grows.
  const size_t n = ASource.size();
  ADest.reserve(ADest.size() + n);
  for (size_t i = 0; i < n; ++i) ADest.push_back(ASource[i]);
  return true;
}

bool AppendIntArray(TIntArray& ADest, const TIntArray& ASource) {
  const size_t n = ASource.size();
  ADest.reserve(ADest.size() + n);
  for (size_t i = 0; i < n; ++i) ADest.push_back(ASource[i]);
  return true;
}

bool AddToStrArray2D(TStrArray2D& ATable, const TStrArray& ARow) {
  ATable.push_back(ARow);
  return true;
}

bool OffsetIntArray(TIntArray& AArray, int32_t AOffset) {
  for (auto& v : AArray) v = WrapAdd(v, AOffset);
  return true;
}

void ReplaceInStrArray(TStrArray& AArray, const std::string& AOld, const std::string& ANew) {
  for (auto& s : AArray) s = ReplaceAll(s, AOld, ANew);
}

void TrimStrArray(TStrArray& AArray) {
  for (auto& s : AArray) s = TrimSides(s, true, true);
}

int32_t FindInStrArray(const std::string& AText, bool AExact, bool AIgnoreCase, const TStrArray& AArray,
                       bool AReverse) {
  const size_t n = AArray.size();
  if (AExact) {
    for (size_t i = 0; i < n; ++i)
      if (Equals(AArray[i], AText, AIgnoreCase)) return static_cast<int32_t>(i);
    return -1;
  }
  for (size_t i = 0; i < n; ++i)
    if (StrContains(AArray[i], AText, AIgnoreCase)) return static_cast<int32_t>(i);
  if (AReverse) {
    for (size_t i = 0; i < n; ++i)
      if (StrContains(AText, AArray[i], AIgnoreCase)) return static_cast<int32_t>(i);
  }
  return -1;
}

bool MatchesWildcard(std::string_view AText, std::string_view AMask, bool AIgnoreCase) {
  if (AIgnoreCase) {
    const std::string text = UTF8UpperCase(AText);
    const std::string mask = UTF8UpperCase(AMask);
    return MatchesWildcard(text, mask, false);
  }
  // Greedy scan that remembers the last '*': on a mismatch the star takes one
  // more character and the rest of the mask is tried again. Text positions
  // always stand at the start of a character, so '?' never takes half of one.
  const std::string_view t = AText, m = AMask;
  size_t ti = 0, mi = 0;
  size_t starMask = std::string_view::npos, starText = 0;
  while (ti < t.size()) {
    if (mi < m.size() && m[mi] == '*') {
      starMask = ++mi;
      starText = ti;
      continue;
    }
    if (mi < m.size()) {
      if (m[mi] == '?') {
        ti += UTF8SeqLen(t, ti);
        ++mi;
        continue;
      }
      const size_t ml = UTF8SeqLen(m, mi);
      const size_t tl = UTF8SeqLen(t, ti);
      if (ml == tl && t.compare(ti, tl, m, mi, ml) == 0) {
        ti += tl;
        mi += ml;
        continue;
      }
    }
    if (starMask == std::string_view::npos) return false;
    starText += UTF8SeqLen(t, starText);
    ti = starText;
    mi = starMask;
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  return mi == m.size();
}

int32_t FindInStrArrayWild(const std::string& AText, bool AIgnoreCase, bool AMasksInArray,
                           const TStrArray& AArray) {
  // Upper-case the fixed side once instead of once per element.
  const std::string text = AIgnoreCase ? UTF8UpperCase(AText) : AText;
  for (size_t i = 0; i < AArray.size(); ++i) {
    const std::string element = AIgnoreCase ? UTF8UpperCase(AArray[i]) : AArray[i];
    const bool match = AMasksInArray ? MatchesWildcard(text, element) : MatchesWildcard(element, text);
    if (match) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t FindInIntArray(int32_t AValue, const TIntArray& AArray) {
  for (size_t i = 0; i < AArray.size(); ++i)
    if (AArray[i] == AValue) return static_cast<int32_t>(i);
  return -1;
}

TIntArray UniqueIntArray(const TIntArray& AArray) {
  TIntArray result;
  if (AArray.size() < kUniqueIntArraySortFrom) {
    // Small arrays keep the order of first occurrences; callers see this order.
    for (int32_t v : AArray)
      if (std::find(result.begin(), result.end(), v) == result.end()) result.push_back(v);
    return result;
  }
  TIntArray sorted = AArray;
  SortIntArray(sorted);
  for (size_t i = 0; i < sorted.size(); ++i)
    if (i == 0 || sorted[i] != result.back()) result.push_back(sorted[i]);
  return result;
}

int32_t SumIntArray(const TIntArray& AArray) {
  uint32_t sum = 0;
  for (int32_t v : AArray) sum += static_cast<uint32_t>(v);
  return static_cast<int32_t>(sum);
}

void SortStrArray(TStrArray& AArray) { SortStrArrayKeyed(AArray, false, 0, std::string(), false); }

void SortStrArrayDesc(TStrArray& AArray) { SortStrArrayKeyed(AArray, false, 0, std::string(), true); }

void SortStrArrayByKey(TStrArray& AArray, bool ATrim, int32_t AFromChar, const std::string& AFromText) {
  SortStrArrayKeyed(AArray, ATrim, AFromChar, AFromText, false);
}

void SortStrArrayByKeyDesc(TStrArray& AArray, bool ATrim, int32_t AFromChar,
                           const std::string& AFromText) {
  SortStrArrayKeyed(AArray, ATrim, AFromChar, AFromText, true);
}

void SortOrderOfTexts(std::vector<size_t>& AOrder, const std::vector<std::string_view>& ATexts, bool ATrim,
                      int32_t AFromChar, const std::string& AFromText, bool ADescending,
                      std::vector<char>* ASameKeyAsBefore) {
  const size_t n = ATexts.size();
  AOrder.resize(n);
  if (ASameKeyAsBefore) ASameKeyAsBefore->assign(n, 0);
  if (n < 2) {
    for (size_t i = 0; i < n; ++i) AOrder[i] = i;
    return;
  }
  std::vector<TSortKey> order;
  std::string keys;
  SortKeyedOrder(order, keys, n, [&ATexts](size_t i) { return ATexts[i]; }, ATrim, AFromChar, AFromText,
                 ADescending);
  for (size_t k = 0; k < n; ++k) AOrder[k] = order[k].index;
  if (ASameKeyAsBefore) {
    const auto keyOf = [&keys](const TSortKey& k) { return std::string_view(keys).substr(k.offset, k.length); };
    for (size_t k = 1; k < n; ++k)
      (*ASameKeyAsBefore)[k] = order[k].head == order[k - 1].head && order[k].head2 == order[k - 1].head2 &&
                               keyOf(order[k]) == keyOf(order[k - 1]);
  }
}

void SortIntArray(TIntArray& AArray) { std::sort(AArray.begin(), AArray.end()); }

bool ParseIntRange(const std::string& AText, const std::string& ASep, int32_t& AFrom, int32_t& ATo) {
  AFrom = 0;
  ATo = 0;
  const size_t pos = ASep.empty() ? std::string::npos : AText.find(ASep);
  if (pos == std::string::npos) return false;
  const std::string_view text(AText);
  const std::string_view left = TrimBlanks(text.substr(0, pos));
  const std::string_view right = TrimBlanks(text.substr(pos + ASep.size()));
  int32_t from = 0, to = 0;
  if (!TryParseInt32(left, from) || !TryParseInt32(right, to)) return false;
  AFrom = from;
  ATo = to;
  return true;
}

namespace {

// The parts of a number list in text order: a single value is the interval
// [v, v]; a range is cut to what is left of kMaxNumberListValues.
struct TNumberInterval {
  int32_t from, to;
};

std::vector<TNumberInterval> NumberListIntervals(std::string_view AText) {
  std::vector<TNumberInterval> intervals;
  size_t rangeValues = 0;  // values produced by ranges so far
  // Parts are cut at ',' and ';' and read in place: a long list costs no
  // string per part.
  size_t start = 0;
  while (start <= AText.size()) {
    size_t end = AText.find_first_of(",;", start);
    if (end == std::string_view::npos) end = AText.size();
    const std::string_view part = TrimBlanks(AText.substr(start, end - start));
    start = end + 1;
    int32_t value = 0, from = 0, to = 0;
    if (TryParseInt32(part, value)) {
      intervals.push_back({value, value});
      continue;
    }
    // A range is cut at its first '-', as ParseIntRange cuts it.
    const size_t dash = part.find('-');
    if (dash == std::string_view::npos || !TryParseInt32(TrimBlanks(part.substr(0, dash)), from) ||
        !TryParseInt32(TrimBlanks(part.substr(dash + 1)), to))
      continue;
    if (from > to) std::swap(from, to);
    // 64-bit bounds: a range to INT32_MAX must not step past it.
    const int64_t count = int64_t{to} - int64_t{from} + 1;
    const int64_t room = int64_t{kMaxNumberListValues} - static_cast<int64_t>(rangeValues);
    const int64_t take = std::min(count, std::max<int64_t>(room, 0));
    if (take > 0) intervals.push_back({from, static_cast<int32_t>(int64_t{from} + take - 1)});
    rangeValues += static_cast<size_t>(take);
  }
  return intervals;
}

size_t NumberListValueCount(const std::vector<TNumberInterval>& AIntervals) {
  size_t total = 0;
  for (const TNumberInterval& iv : AIntervals) total += static_cast<size_t>(int64_t{iv.to} - iv.from + 1);
  return total;
}

// Every value of the intervals in their order.
TIntArray NumberListValues(const std::vector<TNumberInterval>& AIntervals) {
  TIntArray result(NumberListValueCount(AIntervals));
  auto out = result.begin();
  for (const TNumberInterval& iv : AIntervals) {
    const auto count = static_cast<ptrdiff_t>(int64_t{iv.to} - iv.from + 1);
    // Counted in 64 bits: the last value may be INT32_MAX.
    std::generate_n(out, count, [v = int64_t{iv.from}]() mutable { return static_cast<int32_t>(v++); });
    out += count;
  }
  return result;
}

// The distinct values of the intervals, ascending: overlapping ranges are
// merged before any value is listed, so neither the time nor the memory grows
// with how often the ranges overlap.
TIntArray NumberListDistinctValues(std::vector<TNumberInterval> AIntervals) {
  std::sort(AIntervals.begin(), AIntervals.end(),
            [](const TNumberInterval& a, const TNumberInterval& b) { return a.from < b.from; });
  size_t merged = 0;
  for (const TNumberInterval& iv : AIntervals) {
    if (merged > 0 && int64_t{iv.from} <= int64_t{AIntervals[merged - 1].to} + 1)
      AIntervals[merged - 1].to = std::max(AIntervals[merged - 1].to, iv.to);
    else
      AIntervals[merged++] = iv;
  }
  AIntervals.resize(merged);
  return NumberListValues(AIntervals);
}

// Every value of the intervals ascending, each as often as the intervals hold
// it: a sweep over the interval ends, so the values themselves are never
// sorted (ten million values of a capped range would take seconds).
TIntArray NumberListSortedValues(const std::vector<TNumberInterval>& AIntervals) {
  std::vector<std::pair<int64_t, int32_t>> edges;  // position, +1 where an interval starts, -1 past its end
  edges.reserve(2 * AIntervals.size());
  for (const TNumberInterval& iv : AIntervals) {
    edges.emplace_back(iv.from, 1);
    edges.emplace_back(int64_t{iv.to} + 1, -1);
  }
  std::sort(edges.begin(), edges.end());
  TIntArray result(NumberListValueCount(AIntervals));
  auto out = result.begin();
  int64_t depth = 0;  // the intervals that hold the values up to the next edge
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    depth += edges[i].second;
    // Only covered values are walked: the gaps between intervals may be huge.
    if (depth == 0) continue;
    for (int64_t v = edges[i].first; v < edges[i + 1].first; ++v)
      out = std::fill_n(out, depth, static_cast<int32_t>(v));
  }
  return result;
}

}  // namespace

TIntArray ParseNumberList(const std::string& AText, bool ASort, bool AUnique, int32_t AOffset) {
  const std::vector<TNumberInterval> intervals = NumberListIntervals(AText);
  TIntArray result;
  // From kUniqueIntArraySortFrom values on, the distinct values come out
  // ascending whether sorted first or not.
  if (AUnique && (ASort || NumberListValueCount(intervals) >= kUniqueIntArraySortFrom)) {
    result = NumberListDistinctValues(intervals);
  } else if (ASort) {
    result = NumberListSortedValues(intervals);
  } else {
    result = NumberListValues(intervals);
    if (AUnique) result = UniqueIntArray(result);
  }
  if (AOffset != 0) OffsetIntArray(result, AOffset);
  return result;
}

TStrArray ExplodeList(const std::string& AText, bool ATrimText, bool ATrimParts, bool ASkipEmpty,
                      const TByteSet& ADelimiters) {
  TStrArray result;
  const std::string text = ATrimText ? TrimSides(AText, true, true) : AText;
  if (text.empty()) return result;
  TStrArray parts;
  ExplodeAtChars(parts, ADelimiters, text);
  for (auto& p : parts) {
    if (ATrimParts) p = TrimSides(p, true, true);
    if (!p.empty() || !ASkipEmpty) result.push_back(std::move(p));
  }
  return result;
}

void ConvertShortenedDataSet(TStrArray2D& ATable, bool AExpand) {
  const size_t rows = ATable.size();
  if (rows < 2) return;
  if (AExpand) {
    for (size_t r = 1; r < rows; ++r) {
      const TStrArray& above = ATable[r - 1];
      TStrArray& row = ATable[r];
      for (size_t c = 0; c < row.size() && c < above.size(); ++c)
        if (row[c].empty()) row[c] = above[c];
    }
  } else {
    // Bottom-up, so each comparison sees the row above as it was before.
    for (size_t r = rows - 1; r >= 1; --r) {
      const TStrArray& above = ATable[r - 1];
      TStrArray& row = ATable[r];
      for (size_t c = 0; c < row.size() && c < above.size(); ++c)
        if (row[c] == above[c]) row[c].clear();
    }
  }
}

TStrArray2D ReorderStrArray2DColumns(const TStrArray2D& ASource, const TIntArray& AOrder,
                                     bool ADropUnlisted) {
  if (ASource.empty()) return {};
  // The widest row, not the first, names the columns: rows may differ in
  // length and a cell beyond the first row's end must not be lost.
  size_t width = 0;
  for (const auto& row : ASource) width = std::max(width, row.size());
  if (width < 2) return ASource;
  std::vector<int64_t> order(AOrder.begin(), AOrder.end());
  if (!ADropUnlisted) {
    std::vector<bool> listed(width, false);
    for (int32_t c : AOrder)
      if (c >= 0 && static_cast<size_t>(c) < width) listed[static_cast<size_t>(c)] = true;
    for (size_t c = 0; c < width; ++c)
      if (!listed[c]) order.push_back(static_cast<int64_t>(c));
  }
  TStrArray2D result;
  result.reserve(ASource.size());
  for (const auto& row : ASource) {
    TStrArray out;
    out.reserve(order.size());
    for (int64_t c : order)
      out.push_back(c >= 0 && static_cast<size_t>(c) < row.size() ? row[static_cast<size_t>(c)] : std::string());
    result.push_back(std::move(out));
  }
  return result;
}
