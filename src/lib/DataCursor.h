// A bounds-checked little-endian reader over a file image held in memory, shared by every
// binary loader: each read either succeeds whole or fails and marks the cursor bad.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class DataCursor {
 public:
  DataCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Pos() const { return pos_; }
  size_t Size() const { return size_; }
  size_t Remaining() const { return size_ - pos_; }
  bool Ok() const { return ok_; }
  void Fail() { ok_ = false; }
  const uint8_t* Here() const { return data_ + pos_; }

  bool Seek(uint64_t pos) {
    if (!ok_ || pos > size_) return Bad();
    pos_ = static_cast<size_t>(pos);
    return true;
  }
  bool Skip(uint64_t n) {
    if (!ok_ || n > Remaining()) return Bad();
    pos_ += static_cast<size_t>(n);
    return true;
  }
  bool Has(uint64_t n) const { return ok_ && n <= Remaining(); }

  bool Bytes(void* out, size_t n) {
    if (!Has(n)) return Bad();
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  bool U8(uint8_t* v) { return Bytes(v, 1); }
  bool U16(uint16_t* v) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    *v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool U32(uint32_t* v) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    *v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
  }
  bool I16(int16_t* v) {
    uint16_t u;
    if (!U16(&u)) return false;
    *v = static_cast<int16_t>(u);
    return true;
  }
  bool I32(int32_t* v) {
    uint32_t u;
    if (!U32(&u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }
  bool F32(float* v) {
    uint32_t u;
    if (!U32(&u)) return false;
    std::memcpy(v, &u, 4);
    return true;
  }
  // A four-character tag, stored in reading order, as one comparable value.
  bool Tag(uint32_t* v) { return U32(v); }

 private:
  bool Bad() {
    ok_ = false;
    return false;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The tag value of four characters as they lie in the file ("PSTR" is the bytes P, S, T, R).
constexpr uint32_t MakeTag(const char (&t)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24);
}

// Little-endian field reads at a fixed offset of a block already checked to hold them.
inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
