// Bitmap reader for the setup picture, field by field with every size checked.
#include "installer/SetupPicture.h"

#include "lib/DataCursor.h"
#include "platform/sys/File.h"

namespace {

// Decodes an uncompressed bitmap in memory into 32-bit pixels. The header fields are read and
// checked against the file length before the output is sized, and the copy loops rely on those
// checks when they index the raw bytes. Loading from disk just fetches the bytes and passes them
// to the decoder.
constexpr size_t kFileHeader = 14;
constexpr int kMaxSide = 16384;

}  // namespace

bool DecodeSetupPicture(const std::vector<uint8_t>& file, SetupPicture& out) {
  out = {};
  if (file.size() < kFileHeader + 40 || file[0] != 'B' || file[1] != 'M') return false;
  DataCursor c(file.data(), file.size());
  // Offset 10 holds the start of the pixel data; the reads below then run in header order without
  // gaps.
  c.Seek(10);
  uint32_t bits_offset, header_size, width, height_raw, compression, image_size, xppm, yppm,
      colours;
  uint16_t planes, bpp;
  if (!c.U32(&bits_offset) || !c.U32(&header_size) || !c.U32(&width) || !c.U32(&height_raw) ||
      !c.U16(&planes) || !c.U16(&bpp) || !c.U32(&compression) || !c.U32(&image_size) ||
      !c.U32(&xppm) || !c.U32(&yppm) || !c.U32(&colours))
    return false;
  int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height_raw);
  bool top_down = h < 0;
  // A negative height marks rows stored top first. INT32_MIN has no positive counterpart, so it
  // becomes 0 and is refused below.
  if (top_down) h = h == INT32_MIN ? 0 : -h;
  if (header_size < 40 || planes != 1 || compression != 0 || w <= 0 || h <= 0 || w > kMaxSide ||
      h > kMaxSide || (bpp != 8 && bpp != 24 && bpp != 32))
    return false;
  size_t palette_at = kFileHeader + header_size;
  size_t palette_n = 0;
  if (bpp == 8) {
    // A count of 0 stands for the full 256 entries.
    palette_n = colours ? colours : 256;
    if (palette_n > 256) return false;
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, stored as 16.
  size_t stride = (static_cast<size_t>(w) * bpp / 8 + 3) & ~size_t{3};
  // The offset is compared with the file size before the subtraction, which would otherwise wrap.
  if (palette_at + palette_n * 4 > file.size() || bits_offset < palette_at + palette_n * 4 ||
      bits_offset > file.size() || stride * static_cast<size_t>(h) > file.size() - bits_offset)
    return false;
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = file.data() + bits_offset + stride * static_cast<size_t>(top_down ? y : h - 1 - y);
    uint32_t* dst = out.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 0; x < w; ++x) {
      uint32_t b, g, r;
      if (bpp == 8) {
        size_t index = row[x];
        // A short palette may not cover each index; those beyond it take entry 0.
        if (index >= palette_n) index = 0;
        const uint8_t* p = file.data() + palette_at + index * 4;
        b = p[0], g = p[1], r = p[2];
      } else {
        const uint8_t* p = row + static_cast<size_t>(x) * (bpp / 8);
        b = p[0], g = p[1], r = p[2];
      }
      dst[x] = (r << 16) | (g << 8) | b;
    }
  }
  return true;
}

bool LoadSetupPicture(const char* path, SetupPicture& picture) {
  std::vector<uint8_t> file;
  if (!plat::ReadWholeFile(path, file)) return false;
  return DecodeSetupPicture(file, picture);
}
