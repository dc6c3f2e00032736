// Compact storage for the cells of one list row: all texts of a row in one
// heap block, a single integer without any heap block, a single text (the
// sort key) in one block. A list of a million rows then costs one small
// allocation per row instead of one per cell plus one per cell list, and a
// row record stays small enough to be moved cheaply when rows are sorted.
//
// Texts are read as std::string_view; a view is valid until the cells are
// changed. Values are owned (copies are deep). Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The texts of a row: a block holding the end offset of each text (uint32),
// then the bytes of all texts one after the other. Rows whose texts are all
// empty hold no block.
class TCellTexts {
 public:
  class const_iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using reference = std::string_view;
    using pointer = void;
    using iterator_category = std::input_iterator_tag;
    const_iterator() = default;
    const_iterator(const TCellTexts* ACells, size_t AIndex) : Cells_(ACells), Index_(AIndex) {}
    std::string_view operator*() const { return (*Cells_)[Index_]; }
    const_iterator& operator++() {
      ++Index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++Index_;
      return old;
    }
    bool operator==(const const_iterator& AOther) const { return Index_ == AOther.Index_; }

   private:
    const TCellTexts* Cells_ = nullptr;
    size_t Index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;

  TCellTexts() = default;
  TCellTexts(const TCellTexts& AOther);
  TCellTexts& operator=(const TCellTexts& AOther);
  TCellTexts(TCellTexts&& AOther) noexcept;
  TCellTexts& operator=(TCellTexts&& AOther) noexcept;
  ~TCellTexts() = default;

  size_t size() const { return Count_; }
  bool empty() const { return Count_ == 0; }
  std::string_view operator[](size_t AIndex) const;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, Count_}; }

  // ACount texts: the first ones from ATexts, the rest empty (texts of
  // ATexts beyond ACount are not taken).
  void Assign(const std::vector<std::string>& ATexts, size_t ACount);
  // Replaces the first texts by those of ATexts; the others stay.
  void Replace(const std::vector<std::string>& ATexts);
  void Set(size_t AIndex, std::string_view AText);
  // Added texts are empty.
  void Resize(size_t ACount);
  void clear() { Resize(0); }

  friend bool operator==(const TCellTexts& A, const std::vector<std::string>& B);
  friend bool operator==(const TCellTexts& A, const TCellTexts& B);

 private:
  // Builds the block from ACount texts given by AText(i).
  template <typename TGet>
  void Build(size_t ACount, TGet AText);

  uint32_t Count_ = 0;
  std::unique_ptr<char[]> Block_;
};

// The integers of a row; one integer (the common case) needs no heap block.
class TCellInts {
 public:
  using value_type = int64_t;
  using iterator = int64_t*;
  using const_iterator = const int64_t*;

  TCellInts() = default;
  TCellInts(const TCellInts& AOther);
  TCellInts& operator=(const TCellInts& AOther);
  TCellInts(TCellInts&& AOther) noexcept;
  TCellInts& operator=(TCellInts&& AOther) noexcept;
  ~TCellInts() = default;

  size_t size() const { return Size_; }
  bool empty() const { return Size_ == 0; }
  int64_t operator[](size_t AIndex) const { return Data()[AIndex]; }
  int64_t& operator[](size_t AIndex) { return Data()[AIndex]; }
  const int64_t* begin() const { return Data(); }
  const int64_t* end() const { return Data() + Size_; }
  int64_t* begin() { return Data(); }
  int64_t* end() { return Data() + Size_; }

  // ACount values: the first ones from AValues, the rest 0.
  void Assign(const std::vector<int64_t>& AValues, size_t ACount);
  // Added values are 0.
  void Resize(size_t ACount);
  void clear() { Resize(0); }

  friend bool operator==(const TCellInts& A, const std::vector<int64_t>& B);
  friend bool operator==(const TCellInts& A, const TCellInts& B);

 private:
  int64_t* Data() { return Size_ <= 1 ? &One_ : Many_.get(); }
  const int64_t* Data() const { return Size_ <= 1 ? &One_ : Many_.get(); }

  uint32_t Size_ = 0;
  int64_t One_ = 0;
  std::unique_ptr<int64_t[]> Many_;
};

// One text in one block (its length, then the bytes); empty holds no block.
class TPackedText {
 public:
  TPackedText() = default;
  TPackedText(const TPackedText& AOther) { Assign(AOther.View()); }
  TPackedText& operator=(const TPackedText& AOther);
  TPackedText(TPackedText&&) noexcept = default;
  TPackedText& operator=(TPackedText&&) noexcept = default;

  std::string_view View() const;
  operator std::string_view() const { return View(); }
  bool empty() const { return Block_ == nullptr; }
  void Assign(std::string_view AText);

 private:
  std::unique_ptr<char[]> Block_;
};

// Colours per cell of a row; most rows have none and hold no block.
template <typename TColorValue>
class TCellColors {
 public:
  TCellColors() = default;
  TCellColors(const TCellColors& AOther)
      : List_(AOther.List_ ? std::make_unique<std::vector<TColorValue>>(*AOther.List_) : nullptr) {}
  TCellColors& operator=(const TCellColors& AOther) {
    if (this != &AOther) *this = AOther.List_ ? *AOther.List_ : std::vector<TColorValue>{};
    return *this;
  }
  TCellColors(TCellColors&&) noexcept = default;
  TCellColors& operator=(TCellColors&&) noexcept = default;
  TCellColors& operator=(std::vector<TColorValue> AColors) {
    if (AColors.empty())
      List_.reset();
    else
      List_ = std::make_unique<std::vector<TColorValue>>(std::move(AColors));
    return *this;
  }
  TCellColors& operator=(std::initializer_list<TColorValue> AColors) {
    return *this = std::vector<TColorValue>(AColors);
  }

  size_t size() const { return List_ ? List_->size() : 0; }
  bool empty() const { return size() == 0; }
  TColorValue operator[](size_t AIndex) const { return (*List_)[AIndex]; }
  const TColorValue* begin() const { return List_ ? List_->data() : nullptr; }
  const TColorValue* end() const { return List_ ? List_->data() + List_->size() : nullptr; }

 private:
  std::unique_ptr<std::vector<TColorValue>> List_;
};
