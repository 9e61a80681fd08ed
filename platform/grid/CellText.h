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
    if (this != &other) Assign(other.View());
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

  std::string_view View() const noexcept {
    if (OnHeap()) return {HeapPointer(), HeapSize()};
    return {bytes_, kInPlace - (static_cast<unsigned char>(bytes_[kInPlace]) & kInPlace)};
  }
  bool Empty() const noexcept { return !OnHeap() && static_cast<unsigned char>(bytes_[kInPlace]) == kInPlace; }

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
      std::memset(bytes_, 0, sizeof bytes_);
      if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
      bytes_[kInPlace] = static_cast<char>(kInPlace - text.size());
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
