// Byte-pair decoding of ".EX3" texts, bounded on both sides and in its stack.
#include "FilePacFunc/Ex3.h"

#include <array>
#include <cstdlib>

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Past the end every read is a zero, as the loader's buffer ends in two zero bytes.
  uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool More() const { return pos_ < size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

bool DecodeBytePairData(const uint8_t* data, size_t size, uint8_t* out, size_t out_size) {
  if (size < 2) return true;
  Input in(data, size);
  std::array<uint8_t, 256> left{}, right{};
  std::array<uint8_t, kEx3StackSize> stack{};
  size_t written = 0;
  unsigned count = in.Next();
  for (;;) {
    // Each block starts from a table where every code stands for itself; left[c] == c marks a
    // literal from here on.
    for (unsigned c = 0; c < 256; ++c) left[c] = static_cast<uint8_t>(c);
    unsigned c = 0;
    for (;;) {
      // A count above 127 skips codes that stay literal: 130 skips 3, then one entry is read for
      // the code after them.
      if (count > 127) {
        c += count - 127;
        count = 0;
      }
      if (c == 256) break;
      if (c > 256) return false;
      bool complete = false;
      for (unsigned k = 0; k <= count; ++k) {
        left[c] = in.Next();
        // A left half equal to its own code means a literal, and no right half is stored for it.
        if (left[c] != c) right[c] = in.Next();
        if (++c == 256) {
          complete = true;
          break;
        }
      }
      if (complete) break;
      count = in.Next();
    }

    // High byte first: 1 then 32 gives 288. It counts encoded bytes, not decoded ones.
    unsigned length = in.Next() * 256u;
    length += in.Next();
    size_t top = 0;
    for (;;) {
      uint8_t x;
      if (top) {
        x = stack[--top];
      } else {
        // Checked only with an empty stack, so the block's last code is still expanded in full.
        if (length == 0) break;
        --length;
        x = in.Next();
      }
      if (left[x] == x) {
        if (written == out_size) return true;  // the header's size is the end
        out[written++] = x;
      } else {
        if (top + 2 > stack.size()) return false;
        // The right half goes in first so that the left half comes out first.
        stack[top++] = right[x];
        stack[top++] = left[x];
      }
    }

    count = in.Next();
    if (!in.More()) return true;
  }
}

uint32_t DecodeEx3File(char** out, const uint8_t* file, size_t file_size) {
  std::free(*out);
  *out = nullptr;
  if (!file || file_size < kEx3HeaderSize) return 0;
  const uint8_t* p = file + kEx3DecodedSizeOffset;
  uint32_t decoded = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                     uint32_t(p[3]) << 24;
  if (decoded == 0 || decoded > kEx3MaxDecodedSize) return 0;
  // Zeroed, so if the blocks end early the text is zeros up to the header's size, which is still
  // what is returned.
  auto* block = static_cast<uint8_t*>(std::calloc(size_t(decoded) + 2, 1));
  if (!block) return 0;
  if (!DecodeBytePairData(file + kEx3HeaderSize, file_size - kEx3HeaderSize, block, decoded)) {
    std::free(block);
    return 0;
  }
  *out = reinterpret_cast<char*>(block);
  return decoded;
}
