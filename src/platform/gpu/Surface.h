// Pixel surfaces and textures of the software device: reference-counted, stored in their
// own format (compressed ones as their 4 x 4 blocks), with a 32-bit ARGB view kept up to
// date for the rasterizer to sample.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/gpu/Format.h"

namespace plat::gpu {

enum class Pool : uint32_t { kDefault = 0, kManaged = 1, kSystemMem = 2 };
constexpr uint32_t kUsageRenderTarget = 1;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// Reference counting as the game's code expects of its graphics objects: AddRef and
// Release, the object deleting itself when the last reference goes. Thread-safe counts,
// because loader threads create and drop textures.
class RefCounted {
 public:
  uint32_t AddRef() { return ++refs_; }
  uint32_t Release() {
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  uint32_t refs() const { return refs_; }

 protected:
  virtual ~RefCounted() = default;

 private:
  std::atomic<uint32_t> refs_{1};
};

// Drawing recorded to be done later (the device's draw list when its worker threads share
// the frame's draws), which reads or writes some surfaces. Every access to the pixels of a
// surface it holds finishes it first, so that whoever reads or writes them meets the
// pixels as if each draw had been made when it was called.
class PendingDrawing {
 public:
  virtual void Finish() = 0;

 protected:
  ~PendingDrawing() = default;
};

class Surface : public RefCounted {
 public:
  // A surface of w x h pixels; null for a size outside 1..16384 or a format that cannot be
  // stored. Created with one reference, cleared to zero bytes.
  static Surface* Create(int w, int h, Format f, Pool pool = Pool::kSystemMem, uint32_t usage = 0);

  int width() const { return w_; }
  int height() const { return h_; }
  Format format() const { return format_; }
  Pool pool() const { return pool_; }
  uint32_t usage() const { return usage_; }
  int pitch() const { return pitch_; }  // bytes per row

  // Locking hands out the stored bytes; Unlock marks them changed.
  uint8_t* Lock(const Rect* r = nullptr);
  void Unlock();
  bool locked() const { return locked_; }

  // The accessors below finish drawing still pending on the surface: the changeable views
  // any that reads or writes it, the read-only ones any that writes it.
  uint8_t* bits() {
    SettleForWriting();
    return data_.data();
  }
  const uint8_t* bits() const {
    SettleForReading();
    return data_.data();
  }
  // For 32-bit surfaces: row y as pixels.
  uint32_t* Row32(int y) {
    SettleForWriting();
    return reinterpret_cast<uint32_t*>(data_.data() + static_cast<size_t>(y) * pitch_);
  }
  const uint32_t* Row32(int y) const {
    SettleForReading();
    return reinterpret_cast<const uint32_t*>(data_.data() + static_cast<size_t>(y) * pitch_);
  }

  // The pixels as ARGB for sampling: the storage itself for A8R8G8B8, else a converted
  // copy refreshed when the pixels have changed. Not thread-safe: refresh before a draw
  // that is spread over threads.
  const uint32_t* ArgbPixels();
  int argb_pitch() const { return format_ == Format::kA8R8G8B8 ? pitch_ / 4 : w_; }
  // Called after anything wrote the storage other than through Lock/Unlock (a draw that is
  // only recorded counts as written).
  void Touch() { version_ = NextPixelVersion(); }
  // Changed by every change of the pixels, to a value no surface has had before: a surface
  // and its version name one content, even across surfaces made at a freed one's address.
  uint64_t version() const { return version_; }

  // Reads rectangle r of this surface as ARGB rows (r must lie inside the surface).
  void ReadArgb(const Rect& r, uint32_t* out, int out_pitch_px);
  // Writes ARGB rows into rectangle r, converting to the stored format.
  void WriteArgb(const Rect& r, const uint32_t* in, int in_pitch_px);
  // Fills the whole surface with one ARGB value (converted).
  void Fill(uint32_t argb);
  // Compressed surfaces: copies the block rows of a src_w x src_h image's DXT data (in this
  // surface's format, DxtSize bytes) into the top-left blocks; false when they do not fit.
  bool WriteBlocks(const uint8_t* blocks, size_t size, int src_w, int src_h);

 private:
  friend class DrawList;
  Surface(int w, int h, Format f, Pool pool, uint32_t usage);
  // The drawing pending on this surface and whether it writes it: the owner's address with
  // kPendingWrite in its low bit, or 0. Atomic because loader threads touch textures that
  // the drawing thread never records.
  static constexpr uintptr_t kPendingWrite = 1;
  PendingDrawing* pending_owner() const {
    return reinterpret_cast<PendingDrawing*>(pending_.load(std::memory_order_relaxed) & ~kPendingWrite);
  }
  void SettleForReading() const {
    if (pending_.load(std::memory_order_relaxed) & kPendingWrite) pending_owner()->Finish();
  }
  void SettleForWriting() const {
    if (pending_.load(std::memory_order_relaxed) != 0) pending_owner()->Finish();
  }
  // The first row of the storage without finishing anything (for the draw list itself).
  uint32_t* pixels_unsettled() { return reinterpret_cast<uint32_t*>(data_.data()); }
  std::atomic<uintptr_t> pending_{0};
  // Compressed surfaces: the block rows covering pixel rows first..end encoded from a whole
  // ARGB picture of the surface.
  void EncodeBlockRows(const uint32_t* argb, int first_row, int end_row);
  int w_, h_;
  Format format_;
  Pool pool_;
  uint32_t usage_;
  int pitch_;
  std::vector<uint8_t> data_;
  std::vector<uint32_t> argb_;
  static uint64_t NextPixelVersion();
  uint64_t version_ = NextPixelVersion(), argb_version_ = 0;
  bool locked_ = false;
};

// A one-level texture: its level-0 surface and how it was made.
class Texture : public RefCounted {
 public:
  static Texture* Create(int w, int h, uint32_t usage, Format f, Pool pool);
  Surface* level0() { return surface_; }
  const Surface* level0() const { return surface_; }
  int width() const { return surface_->width(); }
  int height() const { return surface_->height(); }
  Format format() const { return surface_->format(); }
  Pool pool() const { return surface_->pool(); }
  uint32_t usage() const { return surface_->usage(); }

 private:
  explicit Texture(Surface* s) : surface_(s) {}
  ~Texture() override { surface_->Release(); }
  Surface* surface_;
};

}  // namespace plat::gpu
