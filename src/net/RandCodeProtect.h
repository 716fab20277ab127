// The hello block's scrambler: a seeded 31-bit generator whose words are XOR-ed into the
// data, with a running sum of the scrambled words as a check value. It hides nothing from
// anyone who has the program; it only marks the hello as this build's own protocol.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lib {

// next(s) = (addend - s * multiplier) mod 2^32, low 31 bits. Every peer must use the same
// three constants.
class CRandCalc {
 public:
  static constexpr uint32_t kMultiplier = 0x2C1B3C6Du;
  static constexpr uint32_t kAddend = 0x297A2D39u;
  static constexpr uint32_t kShift = 11;

  static uint32_t Next(uint32_t s) { return (kAddend - s * kMultiplier) & 0x7FFFFFFFu; }
  uint32_t state = 0;
};

}  // namespace lib

class CRandCodeProtect {
 public:
  virtual ~CRandCodeProtect() = default;
  virtual void SetSeed(uint32_t seed, uint32_t sum) {
    rand.state = seed;
    running_sum = sum;
  }

  lib::CRandCalc rand;
  uint32_t running_sum = 0;

 protected:
  // Two generator steps; s1 and s2 as the word and byte masks need them.
  void Step(uint32_t* s1, uint32_t* s2) {
    *s1 = lib::CRandCalc::Next(rand.state);
    *s2 = lib::CRandCalc::Next(*s1);
    rand.state = *s2;
  }
};

class CRandEncodeDataProtect : public CRandCodeProtect {
 public:
  void ScrambleEncode(uint8_t* data, size_t length);
};

class CRandDecodeDataProtect : public CRandCodeProtect {
 public:
  void ScrambleDecode(uint8_t* data, size_t length);
};
