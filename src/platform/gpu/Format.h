// Pixel formats of the software device (numbered as the game's data and code number them)
// and the row conversions between them and 32-bit ARGB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::gpu {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

enum class Format : uint32_t {
  kUnknown = 0,
  kR8G8B8 = 20,
  kA8R8G8B8 = 21,
  kX8R8G8B8 = 22,
  kR5G6B5 = 23,
  kX1R5G5B5 = 24,
  kA1R5G5B5 = 25,
  kA4R4G4B4 = 26,
  kA8 = 28,
  kX4R4G4B4 = 30,
  kD16 = 80,
  kDXT1 = FourCC('D', 'X', 'T', '1'),
  kDXT2 = FourCC('D', 'X', 'T', '2'),
  kDXT3 = FourCC('D', 'X', 'T', '3'),
  kDXT4 = FourCC('D', 'X', 'T', '4'),
  kDXT5 = FourCC('D', 'X', 'T', '5'),
};

// Bytes per pixel of an uncompressed format the device stores; 0 for anything else.
int BytesPerPixel(Format f);
// Formats a texture can be created in; the compressed ones are stored as their blocks.
bool IsStorableFormat(Format f);
// Formats a render target can have: the two 32-bit ones.
inline bool IsRenderTargetFormat(Format f) { return f == Format::kA8R8G8B8 || f == Format::kX8R8G8B8; }
bool IsCompressedFormat(Format f);

// Expansions of narrow channels to 8 bits (bit replication, so full scale stays full).
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
inline uint32_t Expand4(uint32_t v) { return v * 17; }

// Row conversions; formats without alpha read as opaque.
void RowToArgb(Format src_format, const uint8_t* src, uint32_t* dst, int count);
void RowFromArgb(Format dst_format, const uint32_t* src, uint8_t* dst, int count);

// Decodes DXT1/2/3/4/5 blocks of a w x h image (block rows of ceil(w/4) blocks) into ARGB
// rows of out_pitch pixels. False when `size` is too small for the image.
bool DecodeDxt(Format f, const uint8_t* blocks, size_t size, int w, int h, uint32_t* out, int out_pitch);
// Bytes of DXT data for a w x h image, and of one 4 x 4 block.
size_t DxtSize(Format f, int w, int h);
size_t DxtBlockBytes(Format f);
// One 4 x 4 block of ARGB pixels (row by row) encoded into DxtBlockBytes(f) bytes.
void EncodeDxtBlock(Format f, const uint32_t px[16], uint8_t* out);

}  // namespace plat::gpu
