// Surfaces and textures of the software device.
#include "platform/gpu/Surface.h"

#include <cstring>
#include <new>

namespace plat::gpu {

constexpr int kMaxSide = 16384;

Surface::Surface(int w, int h, Format f, Pool pool, uint32_t usage)
    : w_(w), h_(h), format_(f), pool_(pool), usage_(usage) {
  // Rows padded to 16 bytes so that vector loads never straddle into the next row's start.
  pitch_ = (w * BytesPerPixel(f) + 15) & ~15;
  data_.assign(static_cast<size_t>(pitch_) * h + 16, 0);
}

Surface* Surface::Create(int w, int h, Format f, Pool pool, uint32_t usage) {
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || !IsStorableFormat(f)) return nullptr;
  if ((usage & kUsageRenderTarget) && !IsRenderTargetFormat(f)) return nullptr;
  return new (std::nothrow) Surface(w, h, f, pool, usage);
}

uint8_t* Surface::Lock(const Rect* r) {
  locked_ = true;
  if (!r) return data_.data();
  return data_.data() + static_cast<size_t>(r->top) * pitch_ + static_cast<size_t>(r->left) * BytesPerPixel(format_);
}

void Surface::Unlock() {
  locked_ = false;
  ++version_;
}

const uint32_t* Surface::ArgbPixels() {
  if (format_ == Format::kA8R8G8B8) return reinterpret_cast<const uint32_t*>(data_.data());
  if (argb_version_ != version_) {
    argb_.resize(static_cast<size_t>(w_) * h_);
    for (int y = 0; y < h_; ++y) RowToArgb(format_, data_.data() + static_cast<size_t>(y) * pitch_, &argb_[static_cast<size_t>(y) * w_], w_);
    argb_version_ = version_;
  }
  return argb_.data();
}

void Surface::ReadArgb(const Rect& r, uint32_t* out, int out_pitch) {
  const int bpp = BytesPerPixel(format_);
  for (int y = r.top; y < r.bottom; ++y)
    RowToArgb(format_, data_.data() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(r.left) * bpp,
              out + static_cast<size_t>(y - r.top) * out_pitch, r.width());
}

void Surface::WriteArgb(const Rect& r, const uint32_t* in, int in_pitch) {
  const int bpp = BytesPerPixel(format_);
  for (int y = r.top; y < r.bottom; ++y)
    RowFromArgb(format_, in + static_cast<size_t>(y - r.top) * in_pitch,
                data_.data() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(r.left) * bpp, r.width());
  ++version_;
}

void Surface::Fill(uint32_t argb) {
  std::vector<uint8_t> row(static_cast<size_t>(pitch_));
  std::vector<uint32_t> src(static_cast<size_t>(w_), argb);
  RowFromArgb(format_, src.data(), row.data(), w_);
  for (int y = 0; y < h_; ++y) std::memcpy(data_.data() + static_cast<size_t>(y) * pitch_, row.data(), row.size());
  ++version_;
}

Texture* Texture::Create(int w, int h, uint32_t usage, Format f, Pool pool) {
  if ((usage & kUsageRenderTarget) && pool != Pool::kDefault) return nullptr;
  Surface* s = Surface::Create(w, h, f, pool, usage);
  if (!s) return nullptr;
  auto* t = new (std::nothrow) Texture(s);
  if (!t) s->Release();
  return t;
}

}  // namespace plat::gpu
