// The numbered slot ring of the key-data channel: 100 slots of 1024 bytes covering the
// sequences base - 50 to base + 49, one ring for sending and one for receiving.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace net {

class SeqWindow {
 public:
  static constexpr int32_t kSize = 100;
  static constexpr int32_t kLowest = -50;
  static constexpr int32_t kHighest = 49;
  static constexpr size_t kSlotBytes = 1024;

  enum : int { kBehind = 0, kAhead = 1, kAtBase = 2, kOutside = 3 };

  void Reset();
  void ClearAll();
  // -1 when q has no slot, 0 when its slot is empty, 1 (and the buffer) when present.
  int Get(uint32_t q, uint8_t** buffer);
  bool Has(uint32_t q) const;
  int Classify(uint32_t q) const;
  void Advance(int32_t n);
  // The slot of q, or null when q has none; Mark makes it present.
  uint8_t* Slot(uint32_t q);
  void Mark(uint32_t q);

  uint32_t base() const { return static_cast<uint32_t>(base_); }

 private:
  // Offset of q from the base as a 32-bit signed difference, so the window works across
  // the wrap of the sequence numbers.
  int32_t Offset(uint32_t q) const { return static_cast<int32_t>(q - static_cast<uint32_t>(base_)); }
  int Index(int32_t d) const { return static_cast<int>((ring_start_ + kSize + d) % kSize); }
  bool InWindow(int32_t d) const { return d >= kLowest && d <= kHighest; }

  int32_t base_ = 0;
  int32_t ring_start_ = 0;
  std::array<uint8_t, kSize> present_{};
  std::array<std::array<uint8_t, kSlotBytes>, kSize> slots_{};
};

}  // namespace net
