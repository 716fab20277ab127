// Surfaces and textures of the software device.
#include "platform/gpu/Surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace plat::gpu {

// One counter serves all surfaces. It starts at 1, so the initial argb_version_ of 0 matches no
// real version and the first ArgbPixels call on a converted format always fills the copy. Relaxed
// order is enough because callers need distinct values, not ordering between threads.
uint64_t Surface::NextPixelVersion() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

constexpr int kMaxSide = 16384;

Surface::Surface(int w, int h, Format f, Pool pool, uint32_t usage)
    : w_(w), h_(h), format_(f), pool_(pool), usage_(usage) {
  // Sides round up to whole blocks: a 5 x 5 surface stores 2 x 2 blocks, and its pitch is the
  // bytes of two blocks.
  if (IsCompressedFormat(f)) {
    // A row of 4 x 4 blocks is one pitch, as a compressed surface's lock hands it out.
    pitch_ = static_cast<int>(((w + 3) / 4) * DxtBlockBytes(f));
    data_.assign(static_cast<size_t>(pitch_) * ((h + 3) / 4) + 16, 0);
    return;
  }
  // Rows padded to 16 bytes so that vector loads never straddle into the next row's start.
  pitch_ = (w * BytesPerPixel(f) + 15) & ~15;
  // For example, 5 pixels of 4 bytes take 20 bytes, and (20 + 15) & ~15 gives a pitch of 32. The
  // extra 16 bytes keep a vector load that starts in the last row inside the allocation.
  data_.assign(static_cast<size_t>(pitch_) * h + 16, 0);
}

Surface* Surface::Create(int w, int h, Format f, Pool pool, uint32_t usage) {
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || !IsStorableFormat(f)) return nullptr;
  if ((usage & kUsageRenderTarget) && !IsRenderTargetFormat(f)) return nullptr;
  return new (std::nothrow) Surface(w, h, f, pool, usage);
}

// Only the rectangle's left and top matter here; the caller steps through rows by pitch(). In a
// compressed surface the pointer is to the block holding that corner, so left 6, top 9 gives block
// column 1 of block row 2.
uint8_t* Surface::Lock(const Rect* r) {
  SettleForWriting();
  locked_ = true;
  if (!r) return data_.data();
  if (IsCompressedFormat(format_))
    return data_.data() + static_cast<size_t>(r->top / 4) * pitch_ + static_cast<size_t>(r->left / 4) * DxtBlockBytes(format_);
  return data_.data() + static_cast<size_t>(r->top) * pitch_ + static_cast<size_t>(r->left) * BytesPerPixel(format_);
}

void Surface::Unlock() {
  locked_ = false;
  // A new version is taken even if the caller only read, which costs one conversion at the next
  // ArgbPixels call.
  version_ = NextPixelVersion();
}

const uint32_t* Surface::ArgbPixels() {
  SettleForReading();
  if (format_ == Format::kA8R8G8B8) return reinterpret_cast<const uint32_t*>(data_.data());
  // The copy is packed at w_ pixels per row, without the storage's padding, so readers must step
  // by argb_pitch().
  if (argb_version_ != version_) {
    argb_.resize(static_cast<size_t>(w_) * h_);
    if (IsCompressedFormat(format_)) {
      DecodeDxt(format_, data_.data(), data_.size(), w_, h_, argb_.data(), w_);
    } else {
      for (int y = 0; y < h_; ++y) RowToArgb(format_, data_.data() + static_cast<size_t>(y) * pitch_, &argb_[static_cast<size_t>(y) * w_], w_);
    }
    argb_version_ = version_;
  }
  return argb_.data();
}

void Surface::EncodeBlockRows(const uint32_t* argb, int first_row, int end_row) {
  const size_t block_bytes = DxtBlockBytes(format_);
  // Rows are widened to whole blocks: rows 5 to 9 (end excluded) encode block rows 1 and 2, across
  // the full width.
  for (int by = first_row / 4; by * 4 < end_row; ++by) {
    for (int bx = 0; bx * 4 < w_; ++bx) {
      uint32_t px[16];
      // Pixels past the surface's edge repeat its last row and column.
      for (int i = 0; i < 16; ++i) {
        // With a width of 6, the second block reads columns 4, 5, 5, 5.
        const int x = std::min(bx * 4 + i % 4, w_ - 1), y = std::min(by * 4 + i / 4, h_ - 1);
        px[i] = argb[static_cast<size_t>(y) * w_ + x];
      }
      EncodeDxtBlock(format_, px, data_.data() + static_cast<size_t>(by) * pitch_ + bx * block_bytes);
    }
  }
  version_ = NextPixelVersion();
}

void Surface::ReadArgb(const Rect& r, uint32_t* out, int out_pitch) {
  SettleForReading();
  if (IsCompressedFormat(format_)) {
    // Blocks can't be read by pixel, so the whole surface is decoded into the cached copy; other
    // formats convert just the rectangle and leave that copy alone.
    const uint32_t* all = ArgbPixels();
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(out + static_cast<size_t>(y - r.top) * out_pitch, all + static_cast<size_t>(y) * w_ + r.left,
                  static_cast<size_t>(r.width()) * 4);
    return;
  }
  const int bpp = BytesPerPixel(format_);
  for (int y = r.top; y < r.bottom; ++y)
    RowToArgb(format_, data_.data() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(r.left) * bpp,
              out + static_cast<size_t>(y - r.top) * out_pitch, r.width());
}

void Surface::WriteArgb(const Rect& r, const uint32_t* in, int in_pitch) {
  SettleForWriting();
  if (IsCompressedFormat(format_)) {
    // The blocks the rectangle touches are encoded again from the picture as it stands.
    std::vector<uint32_t> all(ArgbPixels(), ArgbPixels() + static_cast<size_t>(w_) * h_);
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(&all[static_cast<size_t>(y) * w_ + r.left], in + static_cast<size_t>(y - r.top) * in_pitch,
                  static_cast<size_t>(r.width()) * 4);
    // The new version set in there makes the next ArgbPixels decode the stored blocks, so readers
    // see the encoded result rather than the pixels passed in.
    EncodeBlockRows(all.data(), r.top, r.bottom);
    return;
  }
  const int bpp = BytesPerPixel(format_);
  for (int y = r.top; y < r.bottom; ++y)
    RowFromArgb(format_, in + static_cast<size_t>(y - r.top) * in_pitch,
                data_.data() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(r.left) * bpp, r.width());
  version_ = NextPixelVersion();
}

void Surface::Fill(uint32_t argb) {
  SettleForWriting();
  if (IsCompressedFormat(format_)) {
    const std::vector<uint32_t> all(static_cast<size_t>(w_) * h_, argb);
    EncodeBlockRows(all.data(), 0, h_);
    return;
  }
  // The colour is converted once and the row copied whole; its padding bytes stay zero.
  std::vector<uint8_t> row(static_cast<size_t>(pitch_));
  std::vector<uint32_t> src(static_cast<size_t>(w_), argb);
  RowFromArgb(format_, src.data(), row.data(), w_);
  for (int y = 0; y < h_; ++y) std::memcpy(data_.data() + static_cast<size_t>(y) * pitch_, row.data(), row.size());
  version_ = NextPixelVersion();
}

bool Surface::WriteBlocks(const uint8_t* blocks, size_t size, int src_w, int src_h) {
  // Checked before settling, so a refused call neither finishes pending drawing nor changes the
  // version.
  if (!IsCompressedFormat(format_) || !blocks || src_w <= 0 || src_h <= 0 || src_w > w_ || src_h > h_ ||
      size < DxtSize(format_, src_w, src_h))
    return false;
  SettleForWriting();
  // Source rows are packed while the surface's are a pitch apart: a 20 x 10 image copies 5 blocks
  // into each of 3 block rows, and blocks to the right or below keep their content.
  const size_t row = static_cast<size_t>((src_w + 3) / 4) * DxtBlockBytes(format_);
  for (int by = 0; by * 4 < src_h; ++by)
    std::memcpy(data_.data() + static_cast<size_t>(by) * pitch_, blocks + by * row, row);
  version_ = NextPixelVersion();
  return true;
}

Texture* Texture::Create(int w, int h, uint32_t usage, Format f, Pool pool) {
  if ((usage & kUsageRenderTarget) && pool != Pool::kDefault) return nullptr;
  Surface* s = Surface::Create(w, h, f, pool, usage);
  if (!s) return nullptr;
  // The texture takes over the surface's creation reference and releases it in its destructor; if
  // the texture can't be allocated, that reference is dropped here, which deletes the surface.
  auto* t = new (std::nothrow) Texture(s);
  if (!t) s->Release();
  return t;
}

}  // namespace plat::gpu
