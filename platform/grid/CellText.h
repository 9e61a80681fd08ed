#pragma once
// CellText: one grid cell's text in 16 bytes. A text of up to 15 bytes (every number, most
// words) is held in place; a longer one in a block of its own of exactly its length. A table of
// millions of short texts so costs half of what as many std::string objects would.
//
// Layout (little-endian): in place, bytes 0..14 hold the text and byte 15 holds 15 - length;
// otherwise bytes 0..7 hold the block's address and bytes 8..15 the length with the top bit set.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace oxgrid {

class CellText {
public:
  CellText() noexcept { SetEmpty(); }
  explicit CellText(std::string_view text) { Init(text); }
  CellText(const CellText &other) {
    if (other.OnHeap())
      Init(other.View());
    else
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  }
  CellText(CellText &&other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.SetEmpty();
  }
  CellText &operator=(const CellText &other) {
    if (this == &other) return *this;
    // Between texts in place the copy is the 16 bytes themselves.
    if (!OnHeap() && !other.OnHeap())
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    else
      Assign(other.View());
    return *this;
  }
  CellText &operator=(CellText &&other) noexcept {
    if (this != &other) {
      Release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.SetEmpty();
    }
    return *this;
  }
  ~CellText() { Release(); }

  // The text may be a view of this cell's own text.
  void Assign(std::string_view text) {
    CellText fresh(text);
    *this = std::move(fresh);
  }

  // Each takes the other's text: the 16 bytes exchanged, every text keeping its one owner.
  friend void swap(CellText &a, CellText &b) noexcept {
    alignas(8) char t[sizeof a.bytes_];
    std::memcpy(t, a.bytes_, sizeof t);
    std::memcpy(a.bytes_, b.bytes_, sizeof t);
    std::memcpy(b.bytes_, t, sizeof t);
  }

  std::string_view View() const noexcept {
    if (OnHeap()) return {HeapPointer(), HeapSize()};
    return {bytes_, kInPlace - (static_cast<unsigned char>(bytes_[kInPlace]) & kInPlace)};
  }
  // The text's first byte is c.
  bool StartsWith(char c) const noexcept {
    if (OnHeap()) return *HeapPointer() == c;
    return bytes_[0] == c && !Empty();
  }
  bool Empty() const noexcept { return !OnHeap() && static_cast<unsigned char>(bytes_[kInPlace]) == kInPlace; }
  // A text held in place as its 16 bytes in two words (equal texts in place have equal words, and
  // the second word never has its top bit set); false for a text held in a block.
  bool InPlaceWords(uint64_t &lo, uint64_t &hi) const noexcept {
    if (OnHeap()) return false;
    std::memcpy(&lo, bytes_, 8);
    std::memcpy(&hi, bytes_ + 8, 8);
    return true;
  }
  // Whether one of the n texts from cells starts with c (not NUL): the cells' own bytes read in
  // runs without a branch a cell, a run that may hold such a text (or a text held in a block,
  // whose first byte lies there) then read text by text.
  static bool AnyStartsWith(const CellText *cells, size_t n, char c) noexcept {
    constexpr size_t kRun = 256;
    for (size_t at = 0; at < n; at += kRun) {
      const size_t end = n - at < kRun ? n : at + kRun;
      bool maybe = false;
      for (size_t i = at; i < end; ++i)
        maybe |= (cells[i].bytes_[0] == c) | ((static_cast<unsigned char>(cells[i].bytes_[kInPlace]) & 0x80) != 0);
      if (maybe)
        for (size_t i = at; i < end; ++i)
          if (cells[i].StartsWith(c)) return true;
    }
    return false;
  }

private:
  static_assert(std::endian::native == std::endian::little, "the cell layout assumes little-endian");
  static constexpr size_t kInPlace = 15;
  static constexpr uint64_t kHeapBit = uint64_t(1) << 63;

  void SetEmpty() noexcept {
    std::memset(bytes_, 0, sizeof bytes_);
    bytes_[kInPlace] = static_cast<char>(kInPlace);
  }
  void Init(std::string_view text) {
    if (text.size() <= kInPlace) {
      // The bytes gathered into two words by loads of fixed size (overlapping where the length
      // is not one of theirs), so that a cell is built without a call of memcpy.
      const char *p = text.data();
      const size_t n = text.size();
      uint64_t lo = 0, hi = 0;
      if (n >= 8) {
        std::memcpy(&lo, p, 8);
        if (n > 8) {
          std::memcpy(&hi, p + n - 8, 8);
          hi >>= 8 * (16 - n);
        }
      } else if (n >= 4) {
        uint32_t a = 0, b = 0;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        lo = a | (uint64_t{b} >> (8 * (8 - n))) << 32;
      } else if (n > 0) {
        lo = static_cast<unsigned char>(p[0]) | uint64_t{static_cast<unsigned char>(p[n / 2])} << (8 * (n / 2)) |
             uint64_t{static_cast<unsigned char>(p[n - 1])} << (8 * (n - 1));
      }
      hi |= static_cast<uint64_t>(kInPlace - n) << 56;
      std::memcpy(bytes_, &lo, 8);
      std::memcpy(bytes_ + 8, &hi, 8);
      return;
    }
    char *block = new char[text.size()];
    std::memcpy(block, text.data(), text.size());
    const uint64_t size = static_cast<uint64_t>(text.size()) | kHeapBit;
    std::memcpy(bytes_, &block, sizeof block);
    std::memcpy(bytes_ + 8, &size, sizeof size);
  }
  bool OnHeap() const noexcept { return (static_cast<unsigned char>(bytes_[kInPlace]) & 0x80) != 0; }
  const char *HeapPointer() const noexcept {
    const char *p = nullptr;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  size_t HeapSize() const noexcept {
    uint64_t size = 0;
    std::memcpy(&size, bytes_ + 8, sizeof size);
    return static_cast<size_t>(size & ~kHeapBit);
  }
  void Release() noexcept {
    if (OnHeap()) delete[] HeapPointer();
  }

  alignas(8) char bytes_[16];
};

static_assert(sizeof(CellText) == 16);

} // namespace oxgrid
