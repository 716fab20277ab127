// Test pictures for the scene goldens: a card of one colour with a light frame and a mark
// in its top-left third, so that its edges, its scale and any mirroring show.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "support/TempDir.h"

namespace tvos_test {

inline void WriteCard(const std::string& base, int w, int h, uint32_t argb, int frame = 4) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h), argb);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (x < frame || y < frame || x >= w - frame || y >= h - frame || (x < w / 3 && y < h / 3)) {
        px[static_cast<size_t>(y * w + x)] = 0xFFF0F0F0;
      }
    }
  }
  std::vector<uint8_t> png;
  ASSERT_TRUE(plat::image::EncodeImage(plat::image::FileFormat::kPng, px.data(), w, h, w, false, &png));
  std::filesystem::create_directories(std::filesystem::path(base).parent_path());
  WriteFile(base + ".png", std::string(png.begin(), png.end()));
}

}  // namespace tvos_test
