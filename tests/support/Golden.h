// Golden pictures kept in the repository: a test compares its picture with the stored one,
// and a run with --update-golden (or TVOS_UPDATE_GOLDEN=1) writes the picture instead, to
// be looked at before it is committed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image/Image.h"

namespace tvos_test {

inline bool UpdateGoldenRequested() {
  if (const char* e = std::getenv("TVOS_UPDATE_GOLDEN"); e && *e && *e != '0') return true;
  for (const std::string& a : ::testing::internal::GetArgvs()) {
    if (a == "--update-golden") return true;
  }
  return false;
}

// The stored file `name` under tests/<module>/golden/.
inline std::string GoldenPath(const std::string& module, const std::string& name) {
  return std::string(TVOS_SOURCE_DIR) + "/tests/" + module + "/golden/" + name;
}

// Writes the picture (w x h ARGB words) as the golden PNG at `path`.
inline bool WriteGoldenPicture(const std::string& path, const uint32_t* pixels, int w, int h) {
  std::vector<uint8_t> png;
  if (!plat::image::EncodeImage(plat::image::FileFormat::kPng, pixels, w, h, w, false, &png)) return false;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return out.good();
}

// The stored picture; false when it is missing or cannot be decoded.
inline bool ReadGoldenPicture(const std::string& path, plat::image::Image* golden) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return plat::image::DecodeImage(bytes.data(), bytes.size(), golden);
}

// Compares a 640x480 ARGB frame with the stored picture at `path`, or with an update
// requested writes the frame there and skips the test.
inline void ExpectFrameMatchesGolden(const std::string& path, const std::vector<uint32_t>& frame) {
  if (UpdateGoldenRequested()) {
    ASSERT_TRUE(WriteGoldenPicture(path, frame.data(), 640, 480));
    GTEST_SKIP() << "golden picture rewritten: " << path;
  }
  plat::image::Image golden;
  ASSERT_TRUE(ReadGoldenPicture(path, &golden)) << path;
  ASSERT_EQ(golden.pixels.size(), frame.size());
  int wrong = 0;
  for (size_t i = 0; i < frame.size(); ++i)
    if (frame[i] != golden.pixels[i] && wrong++ < 5)
      ADD_FAILURE() << "pixel " << i % 640 << "," << i / 640 << std::hex << " is " << frame[i] << " not " << golden.pixels[i];
  EXPECT_EQ(wrong, 0);
}

// Compares a text trace with the stored file at `path`, or with an update requested writes
// the trace there and skips the test.
inline void ExpectTextMatchesGolden(const std::string& path, const std::string& text) {
  if (UpdateGoldenRequested()) {
    std::ofstream(path, std::ios::binary) << text;
    GTEST_SKIP() << "golden trace rewritten: " << path;
  }
  std::ifstream in(path, std::ios::binary);
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(golden.empty()) << path;
  EXPECT_EQ(text, golden);
}

}  // namespace tvos_test
