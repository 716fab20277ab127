// Golden pictures kept in the repository: a test compares its picture with the stored one,
// and a run with --update-golden (or TVOS_UPDATE_GOLDEN=1) writes the picture instead, to
// be looked at before it is committed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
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

// Compares a 640x480 ARGB frame with the stored picture at `path`, or with an update
// requested writes the frame there and skips the test.
inline void ExpectFrameMatchesGolden(const std::string& path, const std::vector<uint32_t>& frame) {
  if (UpdateGoldenRequested()) {
    std::vector<uint8_t> png;
    ASSERT_TRUE(plat::image::EncodeImage(plat::image::FileFormat::kPng, frame.data(), 640, 480, 640, false, &png));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
    GTEST_SKIP() << "golden picture rewritten: " << path;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  plat::image::Image golden;
  ASSERT_TRUE(plat::image::DecodeImage(bytes.data(), bytes.size(), &golden)) << path;
  ASSERT_EQ(golden.pixels.size(), frame.size());
  int wrong = 0;
  for (size_t i = 0; i < frame.size(); ++i)
    if (frame[i] != golden.pixels[i] && wrong++ < 5)
      ADD_FAILURE() << "pixel " << i % 640 << "," << i / 640 << std::hex << " is " << frame[i] << " not " << golden.pixels[i];
  EXPECT_EQ(wrong, 0);
}

}  // namespace tvos_test
