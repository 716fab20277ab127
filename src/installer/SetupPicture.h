// The main window's picture: ".\setup.bmp" checked and turned into top-down pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SetupPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // X8R8G8B8, top row first
};

// False (and no picture) when the file is missing or its headers do not describe the
// bytes that follow them: uncompressed 8, 24 or 32 bits per pixel.
bool LoadSetupPicture(const char* path, SetupPicture& picture);
bool DecodeSetupPicture(const std::vector<uint8_t>& file, SetupPicture& picture);
