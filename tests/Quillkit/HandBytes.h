// Tiny little-endian byte assembly for hand-made test files, kept apart from the fixture
// writers so that a reader and a writer cannot share one mistake.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace hand {

struct Bytes {
  std::string s;
  Bytes& t(const char* tag) {
    s.append(tag, 4);
    return *this;
  }
  Bytes& u(uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& i(int32_t v) { return u(static_cast<uint32_t>(v)); }
  Bytes& h(uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
    return *this;
  }
  Bytes& b(uint8_t v) {
    s.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& f(float v) {
    uint32_t x;
    std::memcpy(&x, &v, 4);
    return u(x);
  }
  Bytes& raw(const std::string& r) {
    s += r;
    return *this;
  }
  Bytes& zeros(size_t n) {
    s.append(n, '\0');
    return *this;
  }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(s.data()); }
  size_t size() const { return s.size(); }
};

inline void PutU32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline uint32_t GetU32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

}  // namespace hand
