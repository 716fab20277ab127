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

}  // namespace tvos_test
