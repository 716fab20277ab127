// The scrambler's encode and decode passes over 32-bit little-endian words and the bytes
// after them.
#include "net/RandCodeProtect.h"

#include "net/NetWire.h"

namespace {

// Encoding and decoding draw identical masks from the shared generator, two steps per word or tail
// byte, so both ends need the same seed and the same block length. In a word mask the low half of
// s2 cancels out, leaving bits 11 to 26 of s1 below the high half of s2.
uint32_t WordMask(uint32_t s1, uint32_t s2) {
  return (((s1 >> lib::CRandCalc::kShift) ^ s2) & 0xFFFFu) ^ s2;
}
uint8_t ByteMask(uint32_t s1) { return static_cast<uint8_t>(s1 >> lib::CRandCalc::kShift); }

}  // namespace

void CRandEncodeDataProtect::ScrambleEncode(uint8_t* data, size_t length) {
  size_t words = length / 4;
  for (size_t i = 0; i < words; ++i) {
    uint32_t s1, s2;
    Step(&s1, &s2);
    uint32_t w = LoadU32(data + 4 * i) ^ WordMask(s1, s2);
    net::PutU32(data + 4 * i, w);
    running_sum += w;
  }
  for (size_t i = words * 4; i < length; ++i) {
    uint32_t s1, s2;
    Step(&s1, &s2);
    data[i] = static_cast<uint8_t>(data[i] ^ ByteMask(s1));
    running_sum += data[i];
  }
}

void CRandDecodeDataProtect::ScrambleDecode(uint8_t* data, size_t length) {
  size_t words = length / 4;
  for (size_t i = 0; i < words; ++i) {
    uint32_t w = LoadU32(data + 4 * i);
    // Subtracted while still scrambled, because the encoder added the scrambled value; a decoder
    // given the encoder's final sum therefore ends at its starting sum.
    running_sum -= w;
    uint32_t s1, s2;
    Step(&s1, &s2);
    net::PutU32(data + 4 * i, w ^ WordMask(s1, s2));
  }
  for (size_t i = words * 4; i < length; ++i) {
    running_sum -= data[i];
    uint32_t s1, s2;
    Step(&s1, &s2);
    data[i] = static_cast<uint8_t>(data[i] ^ ByteMask(s1));
  }
}
