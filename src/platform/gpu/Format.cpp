// Pixel format conversions and the DXT block decoder.
#include "platform/gpu/Format.h"

#include <algorithm>
#include <cstring>

namespace plat::gpu {

// Converts rows of pixels between the stored formats and 32-bit ARGB, and unpacks and packs 4 x 4
// DXT blocks. Reading widens narrow channels to 8 bits and writing narrows them with rounding, so
// a widened channel narrows back to the code it came from. Compressed formats have no size per
// pixel here and get 0; their sizes are counted in blocks instead. The block decoder and encoder
// build their colours with one shared palette function, so the encoder measures each pixel against
// exactly what decoding will give. Nothing is kept between calls.
int BytesPerPixel(Format f) {
  switch (f) {
    case Format::kA8R8G8B8:
    case Format::kX8R8G8B8:
      return 4;
    case Format::kR8G8B8:
      return 3;
    case Format::kR5G6B5:
    case Format::kX1R5G5B5:
    case Format::kA1R5G5B5:
    case Format::kA4R4G4B4:
    case Format::kX4R4G4B4:
    case Format::kD16:
      return 2;
    case Format::kA8:
      return 1;
    default:
      return 0;
  }
}

// kD16 has a byte size but is left out: the row conversions have no case for it, so it would read
// as zeros and write nothing.
bool IsStorableFormat(Format f) { return (BytesPerPixel(f) != 0 && f != Format::kD16) || IsCompressedFormat(f); }

bool IsCompressedFormat(Format f) {
  return f == Format::kDXT1 || f == Format::kDXT2 || f == Format::kDXT3 || f == Format::kDXT4 ||
         f == Format::kDXT5;
}

namespace {

// The channels are not masked, so each must be at most 255 or it spills into the next one.
inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
// Rounded narrowing of an 8-bit channel to `bits` bits.
inline uint32_t Narrow(uint32_t v, uint32_t max) { return (v * max + 127) / 255; }
// Put together byte by byte, low byte first, so p needs no alignment.
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// Converts n tightly packed pixels; src and dst must not overlap, since some formats are a plain
// memcpy. A format without a case gives transparent black.
void RowToArgb(Format f, const uint8_t* src, uint32_t* dst, int n) {
  switch (f) {
    case Format::kA8R8G8B8:
      std::memcpy(dst, src, static_cast<size_t>(n) * 4);
      return;
    case Format::kX8R8G8B8:
      std::memcpy(dst, src, static_cast<size_t>(n) * 4);
      // The stored fourth byte may hold anything, so alpha is forced to 255.
      for (int i = 0; i < n; ++i) dst[i] |= 0xFF000000u;
      return;
    case Format::kR8G8B8:
      for (int i = 0; i < n; ++i, src += 3) dst[i] = Argb(255, src[2], src[1], src[0]);
      return;
    case Format::kR5G6B5:
      for (int i = 0; i < n; ++i, src += 2) {
        uint32_t v = Load16(src);
        // Full scale stays full: 0xF800 has red 31, which widens to 248 | 7 = 255.
        dst[i] = Argb(255, Expand5(v >> 11), Expand6((v >> 5) & 63), Expand5(v & 31));
      }
      return;
    case Format::kX1R5G5B5:
    case Format::kA1R5G5B5:
      for (int i = 0; i < n; ++i, src += 2) {
        uint32_t v = Load16(src);
        uint32_t a = (f == Format::kX1R5G5B5 || (v & 0x8000)) ? 255 : 0;
        dst[i] = Argb(a, Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31));
      }
      return;
    case Format::kA4R4G4B4:
    case Format::kX4R4G4B4:
      for (int i = 0; i < n; ++i, src += 2) {
        uint32_t v = Load16(src);
        uint32_t a = f == Format::kX4R4G4B4 ? 255 : Expand4(v >> 12);
        dst[i] = Argb(a, Expand4((v >> 8) & 15), Expand4((v >> 4) & 15), Expand4(v & 15));
      }
      return;
    case Format::kA8:
      // Only alpha is stored, so the colour reads as black.
      for (int i = 0; i < n; ++i) dst[i] = static_cast<uint32_t>(src[i]) << 24;
      return;
    default:
      std::memset(dst, 0, static_cast<size_t>(n) * 4);
      return;
  }
}

// The reverse of RowToArgb. A format without a case leaves dst untouched, where RowToArgb clears
// it.
void RowFromArgb(Format f, const uint32_t* src, uint8_t* dst, int n) {
  switch (f) {
    case Format::kA8R8G8B8:
      std::memcpy(dst, src, static_cast<size_t>(n) * 4);
      return;
    case Format::kX8R8G8B8:
      for (int i = 0; i < n; ++i) {
        uint32_t v = src[i] | 0xFF000000u;
        std::memcpy(dst + 4 * i, &v, 4);
      }
      return;
    case Format::kR8G8B8:
      for (int i = 0; i < n; ++i, dst += 3) {
        dst[0] = static_cast<uint8_t>(src[i]);
        dst[1] = static_cast<uint8_t>(src[i] >> 8);
        dst[2] = static_cast<uint8_t>(src[i] >> 16);
      }
      return;
    case Format::kR5G6B5:
      for (int i = 0; i < n; ++i, dst += 2) {
        uint32_t c = src[i];
        // Narrow never exceeds its max, so the fields cannot overlap. A channel of 128 becomes
        // (128 * 31 + 127) / 255 = 16 in five bits and 32 in six.
        Store16(dst, Narrow((c >> 16) & 255, 31) << 11 | Narrow((c >> 8) & 255, 63) << 5 | Narrow(c & 255, 31));
      }
      return;
    case Format::kX1R5G5B5:
    case Format::kA1R5G5B5:
      for (int i = 0; i < n; ++i, dst += 2) {
        uint32_t c = src[i];
        // The single alpha bit is set from 128 upwards; 127 becomes transparent.
        uint32_t a = (f == Format::kX1R5G5B5 || (c >> 24) >= 128) ? 0x8000 : 0;
        Store16(dst, a | Narrow((c >> 16) & 255, 31) << 10 | Narrow((c >> 8) & 255, 31) << 5 | Narrow(c & 255, 31));
      }
      return;
    case Format::kA4R4G4B4:
    case Format::kX4R4G4B4:
      for (int i = 0; i < n; ++i, dst += 2) {
        uint32_t c = src[i];
        uint32_t a = f == Format::kX4R4G4B4 ? 15 : Narrow(c >> 24, 15);
        Store16(dst, a << 12 | Narrow((c >> 16) & 255, 15) << 8 | Narrow((c >> 8) & 255, 15) << 4 |
                         Narrow(c & 255, 15));
      }
      return;
    case Format::kA8:
      for (int i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i] >> 24);
      return;
    default:
      return;
  }
}

size_t DxtSize(Format f, int w, int h) {
  if (w <= 0 || h <= 0) return 0;
  // Partial blocks count as whole ones: 5 x 4 pixels take 2 x 1 blocks, 16 bytes in DXT1 and 32 in
  // the others.
  size_t blocks = static_cast<size_t>((w + 3) / 4) * static_cast<size_t>((h + 3) / 4);
  return blocks * DxtBlockBytes(f);
}

namespace {

// The four colours of a DXT colour block; `dxt1` allows the three-colour mode with
// transparent black.
void ColourPalette(const uint8_t* b, bool dxt1, uint32_t pal[4]) {
  uint32_t c0 = Load16(b), c1 = Load16(b + 2);
  uint32_t r0 = Expand5(c0 >> 11), g0 = Expand6((c0 >> 5) & 63), b0 = Expand5(c0 & 31);
  uint32_t r1 = Expand5(c1 >> 11), g1 = Expand6((c1 >> 5) & 63), b1 = Expand5(c1 & 31);
  pal[0] = Argb(255, r0, g0, b0);
  pal[1] = Argb(255, r1, g1, b1);
  // The packed 16-bit values are compared, not the widened colours: in DXT1 the order of the
  // endpoints is what selects the mode.
  if (!dxt1 || c0 > c1) {
    // Adding 1 rounds the thirds to nearest: ends of 255 and 0 give 170 and 85.
    pal[2] = Argb(255, (2 * r0 + r1 + 1) / 3, (2 * g0 + g1 + 1) / 3, (2 * b0 + b1 + 1) / 3);
    pal[3] = Argb(255, (r0 + 2 * r1 + 1) / 3, (g0 + 2 * g1 + 1) / 3, (b0 + 2 * b1 + 1) / 3);
  } else {
    pal[2] = Argb(255, (r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2);
    pal[3] = 0;
  }
}

}  // namespace

// Returns false before writing anything if the format, dimensions or size do not fit. DXT2 is read
// as DXT3 and DXT4 as DXT5, with the colours left as stored.
bool DecodeDxt(Format f, const uint8_t* data, size_t size, int w, int h, uint32_t* out, int out_pitch) {
  if (!IsCompressedFormat(f) || w <= 0 || h <= 0 || size < DxtSize(f, w, h)) return false;
  const bool dxt1 = f == Format::kDXT1;
  const size_t block_bytes = dxt1 ? 8 : 16;
  const int bw = (w + 3) / 4, bh = (h + 3) / 4;
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      const uint8_t* blk = data + (static_cast<size_t>(by) * bw + bx) * block_bytes;
      uint32_t alpha[16];
      const uint8_t* colour = blk;
      if (f == Format::kDXT2 || f == Format::kDXT3) {
        // Four bits per pixel, the even pixel in the low half of its byte.
        for (int i = 0; i < 16; ++i) alpha[i] = Expand4((blk[i / 2] >> ((i & 1) * 4)) & 15);
        colour = blk + 8;
      } else if (f == Format::kDXT4 || f == Format::kDXT5) {
        uint32_t a0 = blk[0], a1 = blk[1];
        uint32_t ap[8] = {a0, a1};
        // The order of the two ends selects the ramp. With a0 = 255 and a1 = 0 there are six
        // levels between them, from 219 down to 36; otherwise there are four, and the last two
        // entries are fixed at 0 and 255.
        if (a0 > a1) {
          for (int i = 1; i < 7; ++i) ap[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
        } else {
          for (int i = 1; i < 5; ++i) ap[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
          ap[6] = 0;
          ap[7] = 255;
        }
        uint64_t bits = 0;
        // The 3-bit indices cross byte borders (pixel 5 uses bits 15 to 17), so all 48 bits are
        // gathered first.
        for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(blk[2 + i]) << (8 * i);
        for (int i = 0; i < 16; ++i) alpha[i] = ap[(bits >> (3 * i)) & 7];
        colour = blk + 8;
      } else {
        for (int i = 0; i < 16; ++i) alpha[i] = 256;  // from the palette
      }
      uint32_t pal[4];
      ColourPalette(colour, dxt1, pal);
      uint32_t idx = static_cast<uint32_t>(colour[4]) | static_cast<uint32_t>(colour[5]) << 8 |
                     static_cast<uint32_t>(colour[6]) << 16 | static_cast<uint32_t>(colour[7]) << 24;
      for (int py = 0; py < 4; ++py) {
        int y = by * 4 + py;
        // Blocks at the right and bottom edges may reach past the image; those pixels are dropped.
        // At a width of 5 the second block writes only column 4.
        if (y >= h) break;
        for (int px = 0; px < 4; ++px) {
          int x = bx * 4 + px;
          if (x >= w) break;
          int i = py * 4 + px;
          uint32_t c = pal[(idx >> (2 * i)) & 3];
          // 256 is no possible alpha and marks DXT1, whose palette alpha must stay so that entry 3
          // can be transparent.
          if (alpha[i] != 256) c = (c & 0x00FFFFFFu) | alpha[i] << 24;
          out[static_cast<size_t>(y) * out_pitch + x] = c;
        }
      }
    }
  }
  return true;
}

namespace {

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// Squared difference over red, green and blue; alpha does not count.
uint32_t Distance(uint32_t a, uint32_t b) {
  uint32_t d = 0;
  for (int shift : {16, 8, 0}) {
    const int32_t e = static_cast<int32_t>(Channel(a, shift)) - static_cast<int32_t>(Channel(b, shift));
    d += static_cast<uint32_t>(e * e);
  }
  return d;
}

uint32_t To565(uint32_t r, uint32_t g, uint32_t b) { return Narrow(r, 31) << 11 | Narrow(g, 63) << 5 | Narrow(b, 31); }

// The colour half of a block (8 bytes) for 16 pixels: the corners of the pixels' colour box
// as endpoints and each pixel's nearest palette entry. With `transparent` set (DXT1 with
// pixels of alpha below 128) the three-colour mode is used and those pixels take entry 3.
void EncodeColourBlock(const uint32_t px[16], bool dxt1, uint8_t* out) {
  bool transparent[16] = {};
  bool any_transparent = false;
  uint32_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  bool any_colour = false;
  for (int i = 0; i < 16; ++i) {
    transparent[i] = dxt1 && (px[i] >> 24) < 128;
    any_transparent |= transparent[i];
    // Transparent pixels stay out of the box, so their unseen colour cannot stretch the endpoints.
    if (transparent[i]) continue;
    any_colour = true;
    const uint32_t ch[3] = {Channel(px[i], 16), Channel(px[i], 8), Channel(px[i], 0)};
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], ch[k]), hi[k] = std::max(hi[k], ch[k]);
  }
  // With every pixel transparent the box is still inside out (low 255, high 0), so it is set to
  // black.
  if (!any_colour) lo[0] = lo[1] = lo[2] = hi[0] = hi[1] = hi[2] = 0;
  // Each high channel is at least its low one, so c0 >= c1 here and only the three-colour mode
  // ever needs the swap.
  uint32_t c0 = To565(hi[0], hi[1], hi[2]), c1 = To565(lo[0], lo[1], lo[2]);
  // Four-colour mode needs c0 > c1, three-colour mode c0 <= c1.
  if (any_transparent ? c0 > c1 : c0 < c1) std::swap(c0, c1);
  // Equal endpoints would select the three-colour mode in DXT1, so one is moved by a step. A black
  // block gets c0 = 1 and c1 = 0, and its pixels still find exact black in entry 1.
  if (!any_transparent && c0 == c1) {
    if (c1 > 0) --c1; else ++c0;
  }
  Store16(out, c0);
  Store16(out + 2, c1);
  uint32_t pal[4];
  // Built from the endpoints just stored, so they must be written first; distances are then to the
  // rounded colours.
  ColourPalette(out, dxt1, pal);
  uint32_t indices = 0;
  for (int i = 0; i < 16; ++i) {
    uint32_t best = 0;
    if (transparent[i]) {
      best = 3;
    } else {
      // In three-colour mode entry 3 is transparent, so an opaque pixel must not choose it,
      // however dark it is.
      const int entries = any_transparent ? 3 : 4;
      uint32_t best_d = Distance(px[i], pal[0]);
      for (int e = 1; e < entries; ++e) {
        const uint32_t d = Distance(px[i], pal[e]);
        if (d < best_d) best_d = d, best = static_cast<uint32_t>(e);
      }
    }
    indices |= best << (2 * i);
  }
  for (int k = 0; k < 4; ++k) out[4 + k] = static_cast<uint8_t>(indices >> (8 * k));
}

// The interpolated alpha half (8 bytes): the block's highest and lowest alpha as the two
// ends of the eight-level ramp and each pixel's nearest level.
void EncodeInterpolatedAlpha(const uint32_t px[16], uint8_t* out) {
  uint32_t a0 = 0, a1 = 255;
  for (int i = 0; i < 16; ++i) a0 = std::max(a0, px[i] >> 24), a1 = std::min(a1, px[i] >> 24);
  // One alpha throughout: all indices are 0 and pick the first end, which is exact in either ramp.
  if (a0 == a1) {
    std::memset(out, 0, 8);
    out[0] = out[1] = static_cast<uint8_t>(a0);
    return;
  }
  uint32_t ramp[8] = {a0, a1};
  // Here a0 > a1, so this is the ramp DecodeDxt will choose, with the same rounding.
  for (int i = 1; i < 7; ++i) ramp[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    const uint32_t a = px[i] >> 24;
    uint32_t best = 0, best_d = 256;
    for (uint32_t e = 0; e < 8; ++e) {
      const uint32_t d = a > ramp[e] ? a - ramp[e] : ramp[e] - a;
      if (d < best_d) best_d = d, best = e;
    }
    bits |= static_cast<uint64_t>(best) << (3 * i);
  }
  out[0] = static_cast<uint8_t>(a0);
  out[1] = static_cast<uint8_t>(a1);
  for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

// Reads all 16 pixels, so the caller must fill the ones past an image's edge. The format is not
// checked: whatever is not DXT1, 2 or 3 gets interpolated alpha.
void EncodeDxtBlock(Format f, const uint32_t px[16], uint8_t* out) {
  if (f == Format::kDXT1) {
    EncodeColourBlock(px, true, out);
    return;
  }
  if (f == Format::kDXT2 || f == Format::kDXT3) {
    for (int i = 0; i < 8; ++i) {
      // Alphas of 255 and 128 narrow to 15 and 8 and are stored as 0x8F.
      out[i] = static_cast<uint8_t>(Narrow(px[2 * i] >> 24, 15) | Narrow(px[2 * i + 1] >> 24, 15) << 4);
    }
  } else {
    EncodeInterpolatedAlpha(px, out);
  }
  // Alpha has its own half, so the colour half ignores it and keeps to four colours.
  EncodeColourBlock(px, false, out + 8);
}

// Uncompressed formats also get 16, so test with IsCompressedFormat first.
size_t DxtBlockBytes(Format f) { return f == Format::kDXT1 ? 8 : 16; }

}  // namespace plat::gpu
