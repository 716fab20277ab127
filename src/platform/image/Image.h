// Image files in memory: decoding BMP (our own, every uncompressed variant), DDS (our own:
// mask formats and DXT1-5), PNG, JPG, TGA, PNM and HDR (stb_image), and encoding the
// screenshot formats BMP, DIB, JPG, TGA, PNG, DDS, PPM, HDR and PFM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gpu/Format.h"

namespace plat::image {

enum class FileFormat : uint32_t { kBmp = 0, kJpg = 1, kTga = 2, kPng = 3, kDds = 4, kPpm = 5, kDib = 6, kHdr = 7, kPfm = 8 };

// The largest side accepted from a file.
constexpr int kMaxSide = 16384;

struct ImageInfo {
  int width = 0, height = 0;
  // The pixel format the file holds: A8R8G8B8 with alpha, X8R8G8B8 without, or a DDS
  // file's own format (DXT files report their DXT format).
  gpu::Format format = gpu::Format::kUnknown;
  FileFormat file_format = FileFormat::kBmp;
};

struct Image {
  ImageInfo info;
  std::vector<uint32_t> pixels;  // ARGB rows of info.width
  // DXT files: their blocks as stored (DxtSize bytes), for textures that keep the format.
  std::vector<uint8_t> blocks;
};

bool GetImageInfo(const uint8_t* data, size_t size, ImageInfo* out);
// False for anything malformed, truncated or larger than kMaxSide.
bool DecodeImage(const uint8_t* data, size_t size, Image* out);

// Encodes ARGB rows; `alpha` says whether the alpha channel is kept where the format can
// hold it (BMP/DIB 32-bit, TGA, PNG, DDS).
bool EncodeImage(FileFormat f, const uint32_t* pixels, int w, int h, int pitch_px, bool alpha, std::vector<uint8_t>* out);
// Encodes and writes the file (temporary file and rename). False on any failure.
bool SaveImageFile(const char* cp932_path, FileFormat f, const uint32_t* pixels, int w, int h, int pitch_px, bool alpha);

}  // namespace plat::image
