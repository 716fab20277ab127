// Image decoding and encoding. BMP, DDS and PFM are read by our own code with a bounds-
// checked cursor; the other formats go through stb_image.
#include "platform/image/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sys/File.h"

namespace plat::image {

namespace stb {
// The definitions are in StbImpl.cpp and no header is shared, so a changed parameter list has to
// change in both places or the link fails.
bool Info(const uint8_t* data, size_t size, int* w, int* h, int* comp);
bool Decode(const uint8_t* data, size_t size, std::vector<uint32_t>* out, int* w, int* h, int* comp);
bool Encode(char kind, const void* pixels, int w, int h, int comp, std::vector<uint8_t>* out);
}  // namespace stb

namespace {

using gpu::Format;

// Little-endian reads that fail instead of running past the end.
class Cursor {
 public:
  Cursor(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  // Testing off first keeps n_ - off from wrapping, and off + len is not formed because it could
  // overflow. With 100 bytes, off 98 and len 4 fail because 4 > 2.
  bool Has(size_t off, size_t len) const { return off <= n_ && len <= n_ - off; }
  // A read past the end gives 0, just like a stored zero, so a caller that must tell them apart
  // asks Has first.
  uint32_t U32(size_t off) const {
    return Has(off, 4) ? static_cast<uint32_t>(d_[off]) | d_[off + 1] << 8 | d_[off + 2] << 16 |
                             static_cast<uint32_t>(d_[off + 3]) << 24
                       : 0;
  }
  uint16_t U16(size_t off) const { return Has(off, 2) ? static_cast<uint16_t>(d_[off] | d_[off + 1] << 8) : 0; }
  // Nothing is checked here: the caller must already have proved with Has that the bytes it will
  // touch exist.
  const uint8_t* At(size_t off) const { return d_ + off; }
  size_t size() const { return n_; }

 private:
  const uint8_t* d_;
  size_t n_;
};

// A channel given by a bit mask, scaled to 8 bits by repeating its bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  // Finds the lowest run of set bits: 0x7E0 gives shift 5 and bits 6. An empty mask returns early
  // because the first loop would not find a set bit, and the limit of 32 ends the run for masks
  // that reach the top bit.
  explicit Channel(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  // `absent` stands in for a channel without a mask. The decoders pass 255 for alpha, which makes
  // the pixel opaque, and 0 for the colours.
  uint32_t Get(uint32_t px, uint32_t absent) const {
    if (!bits) return absent;
    uint32_t v = (px & mask) >> shift;
    // Wide channels keep their top 8 bits; a 10-bit value loses its lowest 2.
    if (bits >= 8) return v >> (bits - 8);
    uint32_t r = 0;
    // Copies of v are laid down from the top bit until all 8 bits are filled. For the 5-bit value
    // 22, pos 3 gives 176 and pos -2 gives 5, so the result is 181. Full scale therefore becomes
    // exactly 255.
    for (int pos = 8 - bits;; pos -= bits) {
      r |= pos >= 0 ? v << pos : v >> -pos;
      if (pos <= 0) break;
    }
    // A mask with a gap, such as 0x5, is counted up to the gap while v keeps the higher bits; they
    // are cut off here so that they do not spill into the neighbouring channel.
    return r & 255;
  }
};

// Joins the bytes with the lowest first and does no range check; the parsers have already proved
// that the rows lie inside the file.
uint32_t LoadPixel(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// Picks the format to report, not how pixels are read: the decoders go by the masks themselves.
// Layouts that match no line are reported as 32-bit, with or without alpha, since that is what
// they are decoded to.
Format MaskFormat(int bpp, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (bpp == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return a == 0xFF000000u ? Format::kA8R8G8B8 : Format::kX8R8G8B8;
  if (bpp == 16 && r == 0x7C00 && g == 0x3E0 && b == 0x1F) return a == 0x8000 ? Format::kA1R5G5B5 : Format::kX1R5G5B5;
  if (bpp == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F && !a) return Format::kR5G6B5;
  if (bpp == 16 && r == 0xF00 && g == 0xF0 && b == 0xF) return a == 0xF000 ? Format::kA4R4G4B4 : Format::kX4R4G4B4;
  if (bpp == 8 && !r && !g && !b && a == 0xFF) return Format::kA8;
  return a ? Format::kA8R8G8B8 : Format::kX8R8G8B8;
}

// ---- BMP ----

struct BmpLayout {
  int w = 0, h = 0, bpp = 0;
  bool top_down = false;
  // `pixels` is the byte offset of the first stored row, and `stride` is the length of a stored
  // row including its padding.
  size_t pixels = 0, stride = 0;
  // Red, green, blue, alpha; a zero mask means that the channel is absent.
  uint32_t masks[4] = {};
  bool use_masks = false;
  size_t palette = 0, palette_entries = 0, palette_entry_size = 4;
  Format format = Format::kX8R8G8B8;
};

// Proves that the palette and every pixel row lie inside the file, because DecodeBmp then reads
// them through At without further checks. GetImageInfo uses the same function and so applies the
// same limits.
bool ParseBmp(const Cursor& c, BmpLayout* L) {
  // 26 bytes are the 14-byte file header plus the smallest info header of 12, so the 12-byte
  // branch below needs no check of its own.
  if (!c.Has(0, 26) || c.At(0)[0] != 'B' || c.At(0)[1] != 'M') return false;
  const uint32_t off = c.U32(10), hs = c.U32(14);
  uint32_t compression = 0, colours = 0;
  if (hs == 12) {
    L->w = c.U16(18);
    L->h = static_cast<int16_t>(c.U16(20));
    L->bpp = c.U16(24);
    L->palette_entry_size = 3;
  } else if (hs >= 40 && c.Has(14, hs)) {
    // The check on hs covers at least bytes 14 to 53, and so every fixed field read in this
    // branch.
    L->w = static_cast<int32_t>(c.U32(18));
    L->h = static_cast<int32_t>(c.U32(22));
    L->bpp = c.U16(28);
    compression = c.U32(30);
    colours = c.U32(46);
  } else {
    return false;
  }
  // A negative height marks rows stored from the top down. INT32_MIN is refused first because
  // negating it overflows.
  if (L->h < 0) {
    if (L->h == INT32_MIN) return false;
    L->h = -L->h;
    L->top_down = true;
  }
  // The side limit also keeps later products small: 16384 x 16384 pixels of 4 bytes are 2^30
  // bytes.
  if (L->w <= 0 || L->h <= 0 || L->w > kMaxSide || L->h > kMaxSide) return false;
  size_t after_header = 14 + static_cast<size_t>(hs);
  if (compression == 3 || compression == 6) {
    if (L->bpp != 16 && L->bpp != 32) return false;
    // Headers of 52 bytes or more hold the masks themselves, at 14 + 40 = 54. Shorter ones are
    // followed by them; for a 40-byte header that is also offset 54.
    size_t at = hs >= 52 ? 54 : after_header;
    if (!c.Has(at, 12)) return false;
    L->masks[0] = c.U32(at);
    L->masks[1] = c.U32(at + 4);
    L->masks[2] = c.U32(at + 8);
    // The fourth mask lies inside the header from 56 bytes on, at 14 + 52 = 66, which the check on
    // hs already covers. With a shorter header it is taken from behind the other three, and only
    // for compression 6.
    if (hs >= 56) L->masks[3] = c.U32(66);
    else if (compression == 6 && c.Has(at + 12, 4)) L->masks[3] = c.U32(at + 12);
    if (hs == 40) after_header += compression == 6 ? 16 : 12;
    L->use_masks = true;
  } else if (compression != 0) {
    return false;  // run-length BMPs are not used by the game's data
  }
  switch (L->bpp) {
    case 1: case 4: case 8: {
      L->palette = after_header;
      // A count of 0 means a full table, for example 16 entries at 4 bits.
      L->palette_entries = colours ? colours : (size_t{1} << L->bpp);
      // 256 is the size of the `pal` array that DecodeBmp fills, so the two must change together.
      if (L->palette_entries > 256) return false;
      if (!c.Has(L->palette, L->palette_entries * L->palette_entry_size)) return false;
      L->format = Format::kX8R8G8B8;
      break;
    }
    case 16:
      // Without masks in the file, 16-bit pixels are 5-5-5. Setting the masks here lets DecodeBmp
      // treat both cases alike.
      if (!L->use_masks) {
        L->masks[0] = 0x7C00, L->masks[1] = 0x3E0, L->masks[2] = 0x1F;
        L->use_masks = true;
      }
      L->format = MaskFormat(16, L->masks[0], L->masks[1], L->masks[2], L->masks[3]);
      break;
    case 24:
      L->format = Format::kX8R8G8B8;
      break;
    case 32:
      if (!L->use_masks) {
        L->masks[0] = 0xFF0000, L->masks[1] = 0xFF00, L->masks[2] = 0xFF;
        L->use_masks = true;
      }
      L->format = MaskFormat(32, L->masks[0], L->masks[1], L->masks[2], L->masks[3]);
      break;
    default:
      return false;
  }
  // Rows are padded to whole 4-byte units. Five pixels at 24 bits are 120 bits, which round up to
  // 4 units or 16 bytes, the last one padding.
  L->stride = ((static_cast<size_t>(L->w) * L->bpp + 31) / 32) * 4;
  L->pixels = off;
  return c.Has(off, L->stride * static_cast<size_t>(L->h));
}

bool DecodeBmp(const Cursor& c, Image* out) {
  BmpLayout L;
  if (!ParseBmp(c, &L)) return false;
  out->info = ImageInfo{L.w, L.h, L.format, FileFormat::kBmp};
  out->pixels.assign(static_cast<size_t>(L.w) * L.h, 0);
  // Indices beyond the file's table read as opaque black.
  uint32_t pal[256];
  std::fill(pal, pal + 256, 0xFF000000u);
  for (size_t i = 0; i < L.palette_entries; ++i) {
    const uint8_t* e = c.At(L.palette + i * L.palette_entry_size);
    // Entries are stored blue, green, red. A fourth byte is ignored, so 3-byte and 4-byte entries
    // share this line.
    pal[i] = 0xFF000000u | static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[0];
  }
  Channel ch[4] = {Channel(L.masks[0]), Channel(L.masks[1]), Channel(L.masks[2]), Channel(L.masks[3])};
  for (int y = 0; y < L.h; ++y) {
    // Output row 0 is the top of the picture, which a bottom-up file stores last: with 4 rows, y =
    // 0 reads stored row 3.
    const uint8_t* row = c.At(L.pixels + L.stride * static_cast<size_t>(L.top_down ? y : L.h - 1 - y));
    uint32_t* dst = &out->pixels[static_cast<size_t>(y) * L.w];
    for (int x = 0; x < L.w; ++x) {
      uint32_t v;
      switch (L.bpp) {
        // The leftmost pixel is in the highest bit: x = 10 reads byte 1, shifted right by 5.
        case 1: v = pal[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
        // Even x takes the high half of the byte, odd x the low half.
        case 4: v = pal[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
        case 8: v = pal[row[x]]; break;
        case 24: v = 0xFF000000u | static_cast<uint32_t>(row[3 * x + 2]) << 16 | static_cast<uint32_t>(row[3 * x + 1]) << 8 | row[3 * x]; break;
        default: {
          uint32_t px = LoadPixel(row + static_cast<size_t>(x) * (L.bpp / 8), L.bpp / 8);
          v = ch[3].Get(px, 255) << 24 | ch[0].Get(px, 0) << 16 | ch[1].Get(px, 0) << 8 | ch[2].Get(px, 0);
        }
      }
      dst[x] = v;
    }
  }
  return true;
}

// ---- DDS ----

constexpr uint32_t kDdpfAlphaPixels = 0x1, kDdpfAlpha = 0x2, kDdpfFourCC = 0x4, kDdpfRgb = 0x40,
                   kDdpfLuminance = 0x20000;

struct DdsLayout {
  int w = 0, h = 0;
  Format format = Format::kUnknown;
  bool compressed = false;
  int bpp = 0;
  uint32_t masks[4] = {};
};

bool ParseDds(const Cursor& c, DdsLayout* L) {
  // The magic and the 124-byte header make 128 bytes, the offset at which the pixel data begins
  // for both kinds of file.
  if (!c.Has(0, 128) || std::memcmp(c.At(0), "DDS ", 4) != 0 || c.U32(4) != 124 || c.U32(76) != 32) return false;
  L->h = static_cast<int32_t>(c.U32(12));
  L->w = static_cast<int32_t>(c.U32(16));
  if (L->w <= 0 || L->h <= 0 || L->w > kMaxSide || L->h > kMaxSide) return false;
  const uint32_t flags = c.U32(80);
  if (flags & kDdpfFourCC) {
    const uint32_t cc = c.U32(84);
    const Format f = static_cast<Format>(cc);
    // The code from the file is cast straight to Format, which relies on the compressed formats
    // having their four-character codes as values.
    if (!gpu::IsCompressedFormat(f)) return false;
    L->format = f;
    L->compressed = true;
    return c.Has(128, gpu::DxtSize(f, L->w, L->h));
  }
  L->bpp = static_cast<int>(c.U32(88));
  if (L->bpp != 8 && L->bpp != 16 && L->bpp != 24 && L->bpp != 32) return false;
  L->masks[0] = c.U32(92), L->masks[1] = c.U32(96), L->masks[2] = c.U32(100);
  // The alpha mask counts only if a flag announces it; otherwise it becomes 0 and the picture
  // decodes as opaque.
  L->masks[3] = (flags & (kDdpfAlphaPixels | kDdpfAlpha)) ? c.U32(104) : 0;
  // One brightness mask serves all three colours, which gives grey.
  if (flags & kDdpfLuminance) L->masks[1] = L->masks[2] = L->masks[0];
  else if (!(flags & (kDdpfRgb | kDdpfAlpha))) return false;
  // Only the reported format is fixed for 24 bits; the masks still decide where each channel is
  // read.
  if (L->bpp == 24) L->format = Format::kX8R8G8B8;
  else L->format = MaskFormat(L->bpp, L->masks[0], L->masks[1], L->masks[2], L->masks[3]);
  // Rows are taken as packed, without padding, and the header's pitch field is not consulted.
  // DecodeDds computes the same stride again, so a change here must be made there too.
  const size_t stride = (static_cast<size_t>(L->w) * L->bpp + 7) / 8;
  return c.Has(128, stride * static_cast<size_t>(L->h));
}

bool DecodeDds(const Cursor& c, Image* out) {
  DdsLayout L;
  if (!ParseDds(c, &L)) return false;
  out->info = ImageInfo{L.w, L.h, L.format, FileFormat::kDds};
  out->pixels.assign(static_cast<size_t>(L.w) * L.h, 0);
  if (L.compressed) {
    const uint8_t* blocks = c.At(128);
    out->blocks.assign(blocks, blocks + gpu::DxtSize(L.format, L.w, L.h));
    // The subtraction cannot wrap, since ParseDds has required at least 128 bytes.
    return gpu::DecodeDxt(L.format, blocks, c.size() - 128, L.w, L.h, out->pixels.data(), L.w);
  }
  Channel ch[4] = {Channel(L.masks[0]), Channel(L.masks[1]), Channel(L.masks[2]), Channel(L.masks[3])};
  const int bytes = L.bpp / 8;
  const size_t stride = static_cast<size_t>(L.w) * bytes;
  for (int y = 0; y < L.h; ++y) {
    const uint8_t* row = c.At(128 + stride * y);
    for (int x = 0; x < L.w; ++x) {
      uint32_t px = LoadPixel(row + static_cast<size_t>(x) * bytes, bytes);
      out->pixels[static_cast<size_t>(y) * L.w + x] =
          ch[3].Get(px, 255) << 24 | ch[0].Get(px, 0) << 16 | ch[1].Get(px, 0) << 8 | ch[2].Get(px, 0);
    }
  }
  return true;
}

// ---- PFM ----

bool ParsePfmHeader(const Cursor& c, int* w, int* h, int* comp, bool* little, size_t* data) {
  if (!c.Has(0, 3) || c.At(0)[0] != 'P' || (c.At(0)[1] != 'F' && c.At(0)[1] != 'f')) return false;
  *comp = c.At(0)[1] == 'F' ? 3 : 1;
  // sscanf needs terminated text and the file data has no terminator, so the start is copied. The
  // whole header must fit in these 64 bytes.
  std::string head(reinterpret_cast<const char*>(c.At(0)), std::min<size_t>(c.size(), 64));
  double scale = 0;
  int consumed = 0;
  // %n is not counted in the result, so 3 means that all the numbers were read. `consumed` counts
  // from the third character: for "PF\n4 2\n-1.0\n" it is 9, so pos becomes 11 and the data starts
  // at 12.
  if (std::sscanf(head.c_str() + 2, "%d %d %lf%n", w, h, &scale, &consumed) != 3) return false;
  size_t pos = 2 + static_cast<size_t>(consumed);
  if (pos >= c.size()) return false;
  ++pos;  // the single white-space byte before the data
  // The sign of the scale gives the byte order, negative for little-endian, so a zero scale is
  // refused.
  if (*w <= 0 || *h <= 0 || *w > kMaxSide || *h > kMaxSide || scale == 0) return false;
  *little = scale < 0;
  *data = pos;
  // The cast makes the whole product size_t; the largest colour picture takes 3 x 2^30 bytes, too
  // much for an int.
  return c.Has(pos, static_cast<size_t>(*w) * *h * *comp * 4);
}

bool DecodePfm(const Cursor& c, Image* out) {
  int w, h, comp;
  bool little;
  size_t data;
  if (!ParsePfmHeader(c, &w, &h, &comp, &little, &data)) return false;
  out->info = ImageInfo{w, h, Format::kX8R8G8B8, FileFormat::kPfm};
  out->pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t rgb[3];
      for (int k = 0; k < 3; ++k) {
        // The bottom row is stored first, and a one-channel file gives the same float to all three
        // colours. In a 2 x 2 colour file, y = 0, x = 1, k = 2 lands at 44, the last float of 48
        // bytes.
        size_t at = data + ((static_cast<size_t>(h - 1 - y) * w + x) * comp + (comp == 3 ? k : 0)) * 4;
        uint32_t bits = c.U32(at);
        if (!little) bits = __builtin_bswap32(bits);
        float f;
        std::memcpy(&f, &bits, 4);
        // Adding 0.5 rounds to the nearest step, so 0.5 becomes 128. Infinities and NaN turn
        // black, and the clamp must come before the cast because converting an out-of-range double
        // to an integer is undefined.
        double v = std::isfinite(f) ? f * 255.0 + 0.5 : 0.0;
        rgb[k] = static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
      out->pixels[static_cast<size_t>(y) * w + x] = 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
    }
  return true;
}

// Merely labels data that stb_image has already accepted. TGA has no signature at its start, so it
// is what remains when nothing else matches.
FileFormat StbFileFormat(const uint8_t* d, size_t n) {
  if (n >= 8 && std::memcmp(d, "\x89PNG", 4) == 0) return FileFormat::kPng;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8) return FileFormat::kJpg;
  if (n >= 2 && d[0] == 'P' && (d[1] == '5' || d[1] == '6')) return FileFormat::kPpm;
  if (n >= 2 && d[0] == '#' && d[1] == '?') return FileFormat::kHdr;
  return FileFormat::kTga;
}

}  // namespace

bool GetImageInfo(const uint8_t* data, size_t size, ImageInfo* out) {
  if (!data || !out) return false;
  Cursor c(data, size);
  BmpLayout bl;
  if (ParseBmp(c, &bl)) {
    *out = ImageInfo{bl.w, bl.h, bl.format, FileFormat::kBmp};
    return true;
  }
  DdsLayout dl;
  if (ParseDds(c, &dl)) {
    *out = ImageInfo{dl.w, dl.h, dl.format, FileFormat::kDds};
    return true;
  }
  int w, h, comp;
  bool little;
  size_t at;
  if (ParsePfmHeader(c, &w, &h, &comp, &little, &at)) {
    *out = ImageInfo{w, h, Format::kX8R8G8B8, FileFormat::kPfm};
    return true;
  }
  if (!stb::Info(data, size, &w, &h, &comp) || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  *out = ImageInfo{w, h, (comp == 2 || comp == 4) ? Format::kA8R8G8B8 : Format::kX8R8G8B8, StbFileFormat(data, size)};
  return true;
}

// The signature settles the choice: a BMP that our parser refuses fails here and is not handed to
// stb_image. Use `out` only after true, since the DDS path fills in info and blocks before its
// last step can fail.
bool DecodeImage(const uint8_t* data, size_t size, Image* out) {
  if (!data || !out) return false;
  Cursor c(data, size);
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(c, out);
  if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return DecodeDds(c, out);
  if (size >= 2 && data[0] == 'P' && (data[1] == 'F' || data[1] == 'f')) return DecodePfm(c, out);
  int w, h, comp;
  if (!stb::Decode(data, size, &out->pixels, &w, &h, &comp)) return false;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  out->info = ImageInfo{w, h, (comp == 2 || comp == 4) ? Format::kA8R8G8B8 : Format::kX8R8G8B8, StbFileFormat(data, size)};
  return true;
}

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

void EncodeBmp(const uint32_t* px, int w, int h, int pitch, bool alpha, std::vector<uint8_t>* out) {
  const int bpp = alpha ? 32 : 24;
  // Alpha needs the 108-byte header, which has room for the four masks; ParseBmp finds them again
  // at offsets 54 to 66.
  const uint32_t hs = alpha ? 108 : 40;
  const size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  const uint32_t off = 14 + hs;
  std::vector<uint8_t>& v = *out;
  v.clear();
  v.push_back('B');
  v.push_back('M');
  // The total fits in 32 bits because EncodeImage has limited both sides to kMaxSide.
  Put32(v, static_cast<uint32_t>(off + stride * h));
  Put32(v, 0);
  Put32(v, off);
  Put32(v, hs);
  Put32(v, static_cast<uint32_t>(w));
  Put32(v, static_cast<uint32_t>(h));
  Put16(v, 1);
  Put16(v, static_cast<uint32_t>(bpp));
  Put32(v, alpha ? 3 : 0);
  Put32(v, static_cast<uint32_t>(stride * h));
  Put32(v, 2835);
  Put32(v, 2835);
  Put32(v, 0);
  Put32(v, 0);
  if (alpha) {
    Put32(v, 0x00FF0000);
    Put32(v, 0x0000FF00);
    Put32(v, 0x000000FF);
    Put32(v, 0xFF000000);
    Put32(v, 0x73524742);  // sRGB colour space
    // Fills up the header: 40 bytes, 16 of masks, 4 of colour space and these 48 make 108.
    v.insert(v.end(), 48, 0);
  }
  // The height was written as positive, so the rows must go out from the bottom up.
  for (int y = h - 1; y >= 0; --y) {
    const uint32_t* row = px + static_cast<size_t>(y) * pitch;
    size_t start = v.size();
    for (int x = 0; x < w; ++x) {
      v.push_back(static_cast<uint8_t>(row[x]));
      v.push_back(static_cast<uint8_t>(row[x] >> 8));
      v.push_back(static_cast<uint8_t>(row[x] >> 16));
      if (alpha) v.push_back(static_cast<uint8_t>(row[x] >> 24));
    }
    // Pads the row with zeros to the stride promised in the header; at 24 bits, 5 pixels write 15
    // bytes and get 1 more.
    v.resize(start + stride, 0);
  }
}

// The fields must add up to 128 bytes before the first pixel: 32 up to the 11 zeros, 44 for those,
// 32 of pixel format and 20 at the end. ParseDds reads them back at these offsets.
void EncodeDds(const uint32_t* px, int w, int h, int pitch, bool alpha, std::vector<uint8_t>* out) {
  std::vector<uint8_t>& v = *out;
  v.assign({'D', 'D', 'S', ' '});
  Put32(v, 124);
  Put32(v, 0x100F);
  Put32(v, static_cast<uint32_t>(h));
  Put32(v, static_cast<uint32_t>(w));
  Put32(v, static_cast<uint32_t>(w) * 4);
  Put32(v, 0);
  Put32(v, 0);
  for (int i = 0; i < 11; ++i) Put32(v, 0);
  Put32(v, 32);
  Put32(v, kDdpfRgb | (alpha ? kDdpfAlphaPixels : 0));
  Put32(v, 0);
  Put32(v, 32);
  Put32(v, 0x00FF0000);
  Put32(v, 0x0000FF00);
  Put32(v, 0x000000FF);
  // Without alpha the mask is 0, and the unused top byte of each pixel is written as 0xFF below.
  Put32(v, alpha ? 0xFF000000 : 0);
  Put32(v, 0x1000);
  for (int i = 0; i < 4; ++i) Put32(v, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Put32(v, alpha ? px[static_cast<size_t>(y) * pitch + x] : px[static_cast<size_t>(y) * pitch + x] | 0xFF000000u);
}

// Turns ARGB words into packed R, G, B and optional A bytes, dropping whatever lies between w and
// pitch in each row.
std::vector<uint8_t> Rgba(const uint32_t* px, int w, int h, int pitch, int comp) {
  std::vector<uint8_t> b;
  b.reserve(static_cast<size_t>(w) * h * comp);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = px[static_cast<size_t>(y) * pitch + x];
      b.push_back(static_cast<uint8_t>(c >> 16));
      b.push_back(static_cast<uint8_t>(c >> 8));
      b.push_back(static_cast<uint8_t>(c));
      if (comp == 4) b.push_back(static_cast<uint8_t>(c >> 24));
    }
  return b;
}

}  // namespace

// The pitch counts pixels, not bytes, and may exceed w. The checks here are the only ones; the
// encoders below rely on them.
bool EncodeImage(FileFormat f, const uint32_t* px, int w, int h, int pitch, bool alpha, std::vector<uint8_t>* out) {
  if (!px || !out || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || pitch < w) return false;
  switch (f) {
    case FileFormat::kBmp:
    case FileFormat::kDib:
      EncodeBmp(px, w, h, pitch, alpha, out);
      return true;
    case FileFormat::kDds:
      EncodeDds(px, w, h, pitch, alpha, out);
      return true;
    case FileFormat::kPng:
    case FileFormat::kTga: {
      const int comp = alpha ? 4 : 3;
      std::vector<uint8_t> b = Rgba(px, w, h, pitch, comp);
      return stb::Encode(f == FileFormat::kPng ? 'p' : 't', b.data(), w, h, comp, out);
    }
    case FileFormat::kJpg: {
      std::vector<uint8_t> b = Rgba(px, w, h, pitch, 3);
      return stb::Encode('j', b.data(), w, h, 3, out);
    }
    case FileFormat::kPpm: {
      char head[64];
      int n = std::snprintf(head, sizeof head, "P6\n%d %d\n255\n", w, h);
      std::vector<uint8_t> b = Rgba(px, w, h, pitch, 3);
      // n leaves out the terminating zero, so the pixels follow the last line break directly.
      out->assign(head, head + n);
      out->insert(out->end(), b.begin(), b.end());
      return true;
    }
    case FileFormat::kHdr:
    case FileFormat::kPfm: {
      std::vector<float> fl;
      fl.reserve(static_cast<size_t>(w) * h * 3);
      for (int yy = 0; yy < h; ++yy) {
        // PFM rows run from the bottom up.
        int y = f == FileFormat::kPfm ? h - 1 - yy : yy;
        for (int x = 0; x < w; ++x) {
          uint32_t c = px[static_cast<size_t>(y) * pitch + x];
          for (int sh : {16, 8, 0}) fl.push_back(static_cast<float>((c >> sh) & 255) / 255.0f);
        }
      }
      if (f == FileFormat::kHdr) return stb::Encode('h', fl.data(), w, h, 3, out);
      char head[64];
      // The minus sign declares little-endian floats. The floats are copied below in the machine's
      // own byte order, so the two agree on a little-endian host.
      int n = std::snprintf(head, sizeof head, "PF\n%d %d\n-1.000000\n", w, h);
      out->assign(head, head + n);
      const uint8_t* b = reinterpret_cast<const uint8_t*>(fl.data());
      out->insert(out->end(), b, b + fl.size() * 4);
      return true;
    }
  }
  return false;
}

// The whole picture is encoded in memory first, so a failed encoding leaves an existing file
// untouched.
bool SaveImageFile(const char* path, FileFormat f, const uint32_t* px, int w, int h, int pitch, bool alpha) {
  std::vector<uint8_t> bytes;
  if (!path || !EncodeImage(f, px, w, h, pitch, alpha, &bytes)) return false;
  return AtomicReplaceFile(path, bytes.data(), bytes.size());
}

}  // namespace plat::image
