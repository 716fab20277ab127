// ".EX3" texts: round trips through our encoder, and decoding of data that would run past
// its output, its input or its stack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "FilePacFunc/Ex3.h"
#include "fixtures/Ex3Writer.h"

namespace {

std::string Decode(const std::string& file, uint32_t* size = nullptr) {
  char* text = nullptr;
  uint32_t n = DecodeEx3File(&text, reinterpret_cast<const uint8_t*>(file.data()), file.size());
  if (size) *size = n;
  if (!text) return "<null>";
  // Two terminating zeros behind the text.
  EXPECT_EQ(text[n], 0);
  EXPECT_EQ(text[n + 1], 0);
  std::string out(text, n);
  std::free(text);
  return out;
}

std::string Header(uint32_t decoded) {
  std::string h(72, '\0');
  for (int i = 0; i < 4; ++i) h[68 + i] = static_cast<char>(decoded >> (8 * i));
  return h;
}

std::string AllBytes(size_t n) {
  std::mt19937 rng(7);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  for (size_t i = 0; i < 256 && i < n; ++i) s[i] = static_cast<char>(i);  // no free codes
  return s;
}

std::string Script(size_t lines) {
  std::string s;
  for (size_t i = 0; i < lines; ++i)
    s += "// 台詞 " + std::to_string(i) + "\r\nTEXT = \"戦いはこれからだ\", " +
         std::to_string(i * 7) + "\r\n";
  return s;
}

TEST(Ex3, RoundTripsThroughTheEncoder) {
  struct Case {
    const char* name;
    std::string text;
    size_t block;
  } cases[] = {
      {"OneByte", "a", 8192},
      {"TwoBytes", "ab", 8192},
      {"Repetitive", std::string(5000, 'z'), 8192},
      {"ShiftJisScript", Script(400), 8192},
      {"ManySmallBlocks", Script(50), 100},
      {"ExactBlock", std::string(8192, 'q'), 8192},
      {"IncompressibleAllCodesUsed", AllBytes(3000), 8192},
      {"LargestBlock", Script(2000), 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = tvos_fixtures::EncodeEx3(c.text, "x.txt", c.block);
    uint32_t n = 0;
    EXPECT_EQ(Decode(file, &n), c.text);
    EXPECT_EQ(n, c.text.size());
  }
  // The encoder does compress what it is meant for.
  std::string script = Script(400);
  EXPECT_LT(tvos_fixtures::EncodeEx3(script).size(), script.size() * 3 / 4);
}

TEST(Ex3, RejectsShortEmptyAndOversizedHeaders) {
  uint32_t n = 1;
  EXPECT_EQ(Decode(std::string(71, '\0'), &n), "<null>");
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(Decode(tvos_fixtures::EncodeEx3("")), "<null>");
  std::string big = tvos_fixtures::EncodeEx3("abc");
  big.replace(68, 4, "\xFF\xFF\xFF\xFF", 4);
  EXPECT_EQ(Decode(big), "<null>");
  char* out = static_cast<char*>(std::malloc(4));  // freed by the decoder
  EXPECT_EQ(DecodeEx3File(&out, nullptr, 0), 0u);
  EXPECT_EQ(out, nullptr);
}

TEST(Ex3, NeverWritesPastTheDecodedSize) {
  std::string file = tvos_fixtures::EncodeEx3(std::string(3000, 'r') + Script(20));
  file.replace(68, 4, std::string("\x0A\0\0\0", 4));
  EXPECT_EQ(Decode(file), std::string(10, 'r'));
}

TEST(Ex3, ShortDataLeavesTheRestZero) {
  std::string text = Script(300);
  std::string file = tvos_fixtures::EncodeEx3(text);
  file.resize(file.size() * 3 / 4);  // the reads past the end are zeros
  uint32_t n = 0;
  std::string out = Decode(file, &n);
  ASSERT_EQ(out.size(), text.size());
  size_t same = 0;
  while (same < out.size() && out[same] == text[same]) ++same;
  EXPECT_GT(same, text.size() / 4);  // what was there decodes as before
}

TEST(Ex3, MalformedTablesAreRejected) {
  unsigned char left[256], right[256] = {};
  for (unsigned c = 0; c < 256; ++c) left[c] = static_cast<unsigned char>(c);
  // Two codes that expand into each other: the stack runs out instead of memory.
  left[0x80] = 0x81;
  right[0x80] = 'a';
  left[0x81] = 0x80;
  right[0x81] = 'b';
  std::string cyclic = Header(100) + tvos_fixtures::EncodePairTable(left, right) +
                       std::string("\0\x01\x80", 3);
  EXPECT_EQ(Decode(cyclic), "<null>");

  // A run of self codes that passes 256: skip 128, one code, then skip 128 more.
  std::string past = Header(100) + std::string("\xFF\x80\xFF\x00\x01\x41", 6);
  EXPECT_EQ(Decode(past), "<null>");

  // A right-recursive code repeats output until the decoded size is full.
  for (unsigned c = 0; c < 256; ++c) left[c] = static_cast<unsigned char>(c);
  left[0x90] = 'x';
  right[0x90] = 0x90;
  std::string spin = Header(50) + tvos_fixtures::EncodePairTable(left, right) +
                     std::string("\0\x01\x90", 3);
  EXPECT_EQ(Decode(spin), std::string(50, 'x'));
}

}  // namespace
