/*
 * Packs the texts, integers and sort key of a list row into few heap blocks. Texts are not edited
 * in place: Assign, Replace, Set and Resize hand Build a function that yields text i, and Build
 * writes a fresh block while the old one stays alive until it is no longer read. Integers switch
 * between an inline value and an array, with the size deciding which is in use. Counts and offsets
 * are held in 32 bits and checked before they are stored.
 */
#include "components/lists/RowCells.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

uint32_t ReadU32(const char* AAt) {
  uint32_t v;
  std::memcpy(&v, AAt, sizeof v);
  return v;
}

void WriteU32(char* AAt, uint32_t AValue) { std::memcpy(AAt, &AValue, sizeof AValue); }

// Offsets are 32-bit: a row's texts beyond 4 GiB in all are refused like an
// allocation that cannot be made.
uint32_t CheckedU32(size_t AValue) {
  if (AValue > std::numeric_limits<uint32_t>::max()) throw std::length_error("list row texts too long");
  return static_cast<uint32_t>(AValue);
}

}  // namespace

// ---------------------------------------------------------------- TCellTexts

TCellTexts::TCellTexts(const TCellTexts& AOther) {
  Build(AOther.Count_, [&AOther](size_t i) { return AOther[i]; });
}

TCellTexts& TCellTexts::operator=(const TCellTexts& AOther) {
  if (this != &AOther) {
    // Copying first means that a failed allocation leaves this row as it was.
    TCellTexts copy(AOther);
    *this = std::move(copy);
  }
  return *this;
}

// The count goes to 0 together with the block, because a count without a block stands for that
// many empty texts.
TCellTexts::TCellTexts(TCellTexts&& AOther) noexcept
    : Count_(std::exchange(AOther.Count_, 0)), Block_(std::move(AOther.Block_)) {}

TCellTexts& TCellTexts::operator=(TCellTexts&& AOther) noexcept {
  Count_ = std::exchange(AOther.Count_, 0);
  Block_ = std::move(AOther.Block_);
  return *this;
}

std::string_view TCellTexts::operator[](size_t AIndex) const {
  // No block means that every text is empty. For "ab", "", "c" the ends are 2, 2, 3 and the bytes
  // start at 12: text 1 runs from 2 to 2, text 2 from 2 to 3.
  if (!Block_) return {};
  const char* ends = Block_.get();
  const uint32_t begin = AIndex == 0 ? 0 : ReadU32(ends + 4 * (AIndex - 1));
  const uint32_t end = ReadU32(ends + 4 * AIndex);
  return std::string_view(Block_.get() + 4 * size_t{Count_} + begin, end - begin);
}

// Measures first, then writes, so AText may be called twice for an index and has to give the same
// text both times. The members change last, after everything that can throw.
template <typename TGet>
void TCellTexts::Build(size_t ACount, TGet AText) {
  const uint32_t count = CheckedU32(ACount);
  size_t bytes = 0;
  for (size_t i = 0; i < ACount; ++i) bytes += AText(i).size();
  std::unique_ptr<char[]> block;
  if (bytes > 0) {
    const size_t head = 4 * size_t{count};
    CheckedU32(bytes);
    block = std::make_unique_for_overwrite<char[]>(head + bytes);
    size_t end = 0;
    for (size_t i = 0; i < ACount; ++i) {
      const std::string_view text = AText(i);
      // An empty view may hold a null pointer, which memcpy must not get even for 0 bytes.
      if (!text.empty()) std::memcpy(block.get() + head + end, text.data(), text.size());
      end += text.size();
      WriteU32(block.get() + 4 * i, static_cast<uint32_t>(end));
    }
  }
  Count_ = count;
  Block_ = std::move(block);
}

void TCellTexts::Assign(const std::vector<std::string>& ATexts, size_t ACount) {
  const size_t given = std::min(ATexts.size(), ACount);
  Build(ACount, [&ATexts, given](size_t i) { return i < given ? std::string_view(ATexts[i]) : std::string_view(); });
}

void TCellTexts::Replace(const std::vector<std::string>& ATexts) {
  const size_t given = std::min(ATexts.size(), size_t{Count_});
  const TCellTexts old = std::move(*this);
  Build(old.Count_, [&](size_t i) { return i < given ? std::string_view(ATexts[i]) : old[i]; });
}

void TCellTexts::Set(size_t AIndex, std::string_view AText) {
  // old keeps the former block alive during Build, so AText may be a view into this very row.
  const TCellTexts old = std::move(*this);
  Build(old.Count_, [&](size_t i) { return i == AIndex ? AText : old[i]; });
}

void TCellTexts::Resize(size_t ACount) {
  if (ACount == Count_) return;
  const TCellTexts old = std::move(*this);
  Build(ACount, [&old](size_t i) { return i < old.Count_ ? old[i] : std::string_view(); });
}

bool operator==(const TCellTexts& A, const std::vector<std::string>& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < B.size(); ++i)
    if (A[i] != B[i]) return false;
  return true;
}

bool operator==(const TCellTexts& A, const TCellTexts& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < B.size(); ++i)
    if (A[i] != B[i]) return false;
  return true;
}

// ---------------------------------------------------------------- TCellInts

TCellInts::TCellInts(const TCellInts& AOther) {
  Resize(AOther.Size_);
  std::copy(AOther.begin(), AOther.end(), begin());
}

TCellInts& TCellInts::operator=(const TCellInts& AOther) {
  if (this != &AOther) {
    TCellInts copy(AOther);
    *this = std::move(copy);
  }
  return *this;
}

TCellInts::TCellInts(TCellInts&& AOther) noexcept
    : Size_(std::exchange(AOther.Size_, 0)), One_(AOther.One_), Many_(std::move(AOther.Many_)) {}

TCellInts& TCellInts::operator=(TCellInts&& AOther) noexcept {
  Size_ = std::exchange(AOther.Size_, 0);
  One_ = AOther.One_;
  Many_ = std::move(AOther.Many_);
  return *this;
}

void TCellInts::Resize(size_t ACount) {
  if (ACount == Size_) return;
  const uint32_t count = CheckedU32(ACount);
  if (count <= 1) {
    // Read before Many_ goes and while Size_ still tells where the values are: shrinking 7, 8, 9
    // to one value keeps 7.
    const int64_t first = Size_ >= 1 && count == 1 ? Data()[0] : 0;
    Many_.reset();
    One_ = first;
  } else {
    auto many = std::make_unique<int64_t[]>(count);  // zeroed
    std::copy(begin(), begin() + std::min<size_t>(Size_, count), many.get());
    Many_ = std::move(many);
  }
  // Set last, since Data() picks the inline value or the array by it.
  Size_ = count;
}

void TCellInts::Assign(const std::vector<int64_t>& AValues, size_t ACount) {
  // Without this, Resize would carry old values into the places that AValues does not fill.
  clear();
  Resize(ACount);
  std::copy_n(AValues.begin(), std::min(AValues.size(), ACount), begin());
}

bool operator==(const TCellInts& A, const std::vector<int64_t>& B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end());
}

bool operator==(const TCellInts& A, const TCellInts& B) { return std::equal(A.begin(), A.end(), B.begin(), B.end()); }

// ---------------------------------------------------------------- TPackedText

TPackedText& TPackedText::operator=(const TPackedText& AOther) {
  if (this != &AOther) Assign(AOther.View());
  return *this;
}

std::string_view TPackedText::View() const {
  if (!Block_) return {};
  return std::string_view(Block_.get() + 4, ReadU32(Block_.get()));
}

void TPackedText::Assign(std::string_view AText) {
  if (AText.empty()) {
    Block_.reset();
    return;
  }
  const uint32_t size = CheckedU32(AText.size());
  // The new block is filled before the old one is released, so AText may point into the old one.
  auto block = std::make_unique_for_overwrite<char[]>(4 + size_t{size});
  WriteU32(block.get(), size);
  std::memcpy(block.get() + 4, AText.data(), size);
  Block_ = std::move(block);
}
