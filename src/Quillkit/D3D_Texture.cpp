// Textures behind handles: creation in the three pools with power-of-two sizes, the
// registry of render targets that a device reset rebuilds, locking, alpha merges, and
// loading by base name from the packs or the disk.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/D3D_Tools.h"
#include "platform/image/Image.h"

// A handle is a heap cell that points to a TextureObject, so the texture inside can be swapped
// while callers keep the same handle. Creation makes a device texture with CreateD3DTexture, wraps
// it with CreateTextureHandle and fills the object through AttachTexture, which also swaps in
// decoded pictures. Default-pool handles are listed in this registry. Around a device reset,
// ReleaseAllRenderTargets must run first and RecreateAllRenderTargets after it, since the second
// rebuilds from the size and format the first leaves in each object.
AppArray RenderTargetRegistry = {kAppArrayPointerMode, nullptr, sizeof(void*), 0, 0};
std::atomic<uint32_t> LiveTextureCount{0};

namespace {

gpu::Format FormatOf(uint32_t f) { return static_cast<gpu::Format>(f); }

// The sizes recorded here are the allocated, rounded ones. The object's own width and height hold
// the picture size, so a 100x50 picture has desc 128x64.
void DescribeTexture(TextureObject* o) {
  gpu::Texture* t = o->texture;
  o->desc = SurfaceDesc{};
  o->desc.format = static_cast<uint32_t>(t->format());
  o->desc.type = 1;  // surface
  o->desc.usage = t->usage();
  o->desc.pool = static_cast<uint32_t>(t->pool());
  o->desc.width = static_cast<uint32_t>(t->width());
  o->desc.height = static_cast<uint32_t>(t->height());
}

// An image decoded into a new managed (or system-memory) texture of the given format;
// format 0 takes the file's own, so a DXT file stays DXT with the file's own blocks.
gpu::Texture* TextureFromImage(const plat::image::Image& img, uint32_t format, uint32_t pool) {
  if (format == 0) {
    gpu::Format f = img.info.format;
    format = gpu::IsStorableFormat(f) ? static_cast<uint32_t>(f) : kFmtA8R8G8B8;
  }
  gpu::Texture* t = CreateD3DTexture(img.info.width, img.info.height, 0, format, pool);
  if (!t) return nullptr;
  gpu::Surface* s = t->level0();
  // The file's blocks can be copied as they are only when the texture has the file's format;
  // otherwise the decoded pixels are written.
  if (static_cast<uint32_t>(img.info.format) == format && !img.blocks.empty()) {
    // Texels outside the picture stay transparent black.
    s->Fill(0);
    // If the blocks are refused, control falls through and the decoded pixels are written instead.
    if (s->WriteBlocks(img.blocks.data(), img.blocks.size(), img.info.width, img.info.height)) return t;
  }
  s->WriteArgb(gpu::Rect{0, 0, img.info.width, img.info.height}, img.pixels.data(), img.info.width);
  return t;
}

// Bytes 2 to 5 after the "BM" mark hold the file size, lowest byte first: 36 10 00 00 gives
// 0x1036, or 4150. Zero means that no size could be read. The result is only the header's claim,
// so the caller must limit it to the bytes it holds.
uint32_t BmpSizeFromHeader(const uint8_t* data, uint32_t held) {
  if (!data || held < 6 || data[0] != 'B' || data[1] != 'M') return 0;
  return static_cast<uint32_t>(data[2]) | static_cast<uint32_t>(data[3]) << 8 | static_cast<uint32_t>(data[4]) << 16 |
         static_cast<uint32_t>(data[5]) << 24;
}

// Every texture object counts as live from here to DeleteTextureObject.
TextureObject* NewTextureObject() {
  ++LiveTextureCount;
  return new TextureObject();
}

}  // namespace

// Formats not listed, the compressed ones among them, give 0, so a caller must not divide by the
// result unchecked.
uint32_t GetFormatBitCount(uint32_t f) {
  switch (f) {
    case kFmtR8G8B8: return 24;
    case kFmtA8R8G8B8: case kFmtX8R8G8B8: case kFmtD32: return 32;
    case kFmtR5G6B5: case kFmtX1R5G5B5: case kFmtA1R5G5B5: case kFmtA4R4G4B4: case kFmtD16: return 16;
    case kFmtA8: case kFmtP8: return 8;
    default: return 0;
  }
}

// Gives the smallest power of two that is at least n, but never below 16: 0 gives 16, 17 gives 32
// and 100 gives 128. The loop stops at 0x80000000 because one more shift would wrap r to 0 and the
// loop would never end.
uint32_t RoundTextureSize(uint32_t n) {
  uint32_t r = 16;
  while (r < n && r < 0x80000000u) r <<= 1;
  return r;
}

// Returns null without a device or for a negative size, while a zero size becomes 16. Format 0
// means A8R8G8B8 here, unlike in TextureFromImage. The caller owns the returned reference.
gpu::Texture* CreateD3DTexture(int width, int height, uint32_t usage, uint32_t format, uint32_t pool) {
  if (!g_pD3DDevice || width < 0 || height < 0) return nullptr;
  if (format == 0) format = kFmtA8R8G8B8;
  const int w = static_cast<int>(RoundTextureSize(static_cast<uint32_t>(width)));
  const int h = static_cast<int>(RoundTextureSize(static_cast<uint32_t>(height)));
  // The software device fails only for sizes and formats it cannot hold, which no retry
  // mends, so there is no retry for a busy device.
  gpu::Texture* t = gpu::Texture::Create(w, h, usage & kUsageRenderTarget, FormatOf(format), static_cast<gpu::Pool>(pool));
  if (!t) return nullptr;
  if (usage & kUsageRenderTarget) EnsureDepthBuffer(w, h);
  return t;
}

// Takes over the caller's reference to the new texture and drops the old texture and surface,
// ending any open lock first. A width or height of 0 or less means the allocated size. A null
// texture leaves the object empty with a cleared desc but its old width and height, and returns 0.
int AttachTexture(TextureObject* o, gpu::Texture* texture, int width, int height) {
  UnlockTexture(o);
  if (o->surface) o->surface->Release();
  if (o->texture) o->texture->Release();
  o->surface = nullptr;
  o->texture = texture;
  if (!texture) {
    o->desc = SurfaceDesc{};
    return 0;
  }
  DescribeTexture(o);
  o->surface = texture->level0();
  // The object holds its own reference to the surface, because the release paths give back surface
  // and texture separately.
  o->surface->AddRef();
  o->width = width > 0 ? width : static_cast<int32_t>(o->desc.width);
  o->height = height > 0 ? height : static_cast<int32_t>(o->desc.height);
  // The inverses use the allocated size, as texture coordinates span the whole texture: the right
  // edge of a 100-wide picture on a 128-wide texture lies at 100/128 = 0.78125.
  o->inv_width = 1.0f / static_cast<float>(o->desc.width);
  o->inv_height = 1.0f / static_cast<float>(o->desc.height);
  return 1;
}

TextureHandle CreateTextureHandle(gpu::Texture* texture, int width, int height) {
  D3DLock lock;  // the registry is shared with the loader threads
  auto* cell = new TextureObject*(NewTextureObject());
  AttachTexture(*cell, texture, width, height);
  // The cell is registered, not the object, so that UnregisterTexture can match it against the
  // handle.
  if (texture && texture->pool() == gpu::Pool::kDefault) ArrayAppend(&RenderTargetRegistry, cell);
  return cell;
}

namespace {
// The lock is held from creation to registration, so a reset under the same lock cannot fall
// between them. CreateTextureHandle takes it again on the same thread, so D3DLock has to allow
// nesting.
TextureHandle CreatePooled(int w, int h, uint32_t usage, uint32_t format, uint32_t pool) {
  D3DLock lock;
  gpu::Texture* t = CreateD3DTexture(w, h, usage, format, pool);
  if (!t) return nullptr;
  return CreateTextureHandle(t, w, h);
}
}  // namespace

TextureHandle CreateManagedTexture(int w, int h, uint32_t format) { return CreatePooled(w, h, 0, format, kPoolManaged); }
TextureHandle CreateRenderTargetTexture(int w, int h, uint32_t format) {
  return CreatePooled(w, h, kUsageRenderTarget, format, kPoolDefault);
}
TextureHandle CreateSystemMemTexture(int w, int h, uint32_t format) { return CreatePooled(w, h, 0, format, kPoolSystemMem); }

// Closes the gap in place and keeps the order of the rest. The pool is read from the object's
// desc, so the object must still exist and its desc must not have been cleared, or the entry would
// stay behind.
void UnregisterTexture(AppArray* registry, TextureHandle handle) {
  if (!registry || !handle || !*handle || (*handle)->desc.pool != kPoolDefault) return;
  uint32_t out = 0;
  for (uint32_t i = 0; i < registry->count; ++i) {
    auto* h = ArrayPtrAt<TextureObject*>(*registry, i);
    // The write position never passes the read position, so no entry is overwritten before it is
    // read.
    if (h != handle) static_cast<void**>(registry->data)[out++] = h;
  }
  registry->count = out;
}

// Frees the object but neither its cell nor its registry entry. It suits objects that never had a
// handle, such as the temporary copies below; handles go through ReleaseTextureObject.
void DeleteTextureObject(TextureObject* o) {
  if (!o) return;
  UnlockTexture(o);
  if (o->surface) o->surface->Release();
  if (o->texture) o->texture->Release();
  delete o;
  if (LiveTextureCount.load() > 0) --LiveTextureCount;
}

void FreeTextureHandle(TextureHandle handle) { delete handle; }

void ReleaseTextureObject(TextureHandle handle) {
  if (!handle) return;
  D3DLock lock;
  // This must come before the deletion, since it reads the pool through the handle.
  UnregisterTexture(&RenderTargetRegistry, handle);
  DeleteTextureObject(*handle);
  FreeTextureHandle(handle);
}

// Locks do not nest: while one is open, a second call returns the same pointer and ignores its
// rectangle, and a single UnlockTexture ends both. Right and bottom are exclusive, and an empty or
// out-of-range rectangle gives null. A null rectangle locks the whole surface.
void* LockTexture(TextureObject* o, const TextureRect* r) {
  if (!o || !o->surface) return nullptr;
  if (!o->locked) {
    gpu::Rect rect{0, 0, o->surface->width(), o->surface->height()};
    if (r) {
      if (r->left < 0 || r->top < 0 || r->right > rect.right || r->bottom > rect.bottom || r->left >= r->right ||
          r->top >= r->bottom)
        return nullptr;
      rect = gpu::Rect{r->left, r->top, r->right, r->bottom};
    }
    o->lock_bits = o->surface->Lock(&rect);
    o->lock_pitch = o->surface->pitch();
    o->locked = 1;
  }
  return o->lock_bits;
}

void UnlockTexture(TextureObject* o) {
  if (!o || !o->locked) return;
  if (o->surface) o->surface->Unlock();
  o->locked = 0;
  o->lock_pitch = 0;
  o->lock_bits = nullptr;
}

int32_t GetTextureLockPitch(TextureHandle h) { return h && *h ? (*h)->lock_pitch : 0; }

void ClearTexture(TextureObject* o) {
  if (o && o->surface) o->surface->Fill(0);
}

// The copy has the allocated size, so it can be copied back over the whole surface. It has no
// handle, and the caller must free it with DeleteTextureObject.
int CopyToArgbSystemTexture(TextureObject* o, TextureObject** out) {
  *out = nullptr;
  if (!o || !o->surface) return 0;
  gpu::Texture* t = gpu::Texture::Create(o->surface->width(), o->surface->height(), 0, gpu::Format::kA8R8G8B8,
                                         gpu::Pool::kSystemMem);
  if (!t) return 0;
  TextureObject* copy = NewTextureObject();
  AttachTexture(copy, t, 0, 0);
  gpu::GpuDevice::CopySurface(copy->surface, nullptr, o->surface, nullptr);
  *out = copy;
  return 1;
}

int MergeAlphaFromTexture(TextureObject* target, TextureObject* source) {
  if (!target || !target->surface || !source || !source->surface) return 0;
  const uint32_t sf = source->desc.format;
  if (sf != kFmtA8R8G8B8 && sf != kFmtA8) return 0;
  TextureObject* work = target;
  TextureObject* copy = nullptr;
  // Alpha is written as the fourth byte of 32-bit texels, so a target in another format is worked
  // on through an A8R8G8B8 copy.
  if (target->desc.format != kFmtA8R8G8B8) {
    if (!CopyToArgbSystemTexture(target, &copy)) return 0;
    work = copy;
  }
  auto* dst = static_cast<uint8_t*>(LockTexture(work, nullptr));
  auto* src = static_cast<uint8_t*>(LockTexture(source, nullptr));
  if (dst && src) {
    // The merge covers only the area both pictures share, limited again by the allocated sizes: a
    // 100x50 target and a 64x64 source give 64 columns and 50 rows. Target texels outside it keep
    // their alpha.
    const int rows = std::min(std::min(target->height, source->height), work->surface->height());
    const int cols = std::min(std::min(target->width, source->width), work->surface->width());
    const int rows_ok = std::min(rows, source->surface->height());
    const int cols_ok = std::min(cols, source->surface->width());
    const int step = sf == kFmtA8 ? 1 : 4;
    for (int y = 0; y < rows_ok; ++y) {
      uint8_t* d = dst + static_cast<size_t>(y) * work->lock_pitch;
      const uint8_t* s = src + static_cast<size_t>(y) * source->lock_pitch;
      // For an A8R8G8B8 source this reads byte 0, which is blue, and not the source's alpha. The
      // mask is thus expected as a grey picture: bytes 80 80 80 FF give alpha 0x80.
      for (int x = 0; x < cols_ok; ++x) d[4 * x + 3] = s[step * x];
    }
  }
  UnlockTexture(source);
  UnlockTexture(work);
  if (copy) {
    // The copy is written back after both locks have ended, which returns the result to the
    // target's own format.
    gpu::GpuDevice::CopySurface(target->surface, nullptr, copy->surface, nullptr);
    DeleteTextureObject(copy);
  }
  return 1;
}

int MergeAlphaImage(TextureObject* target, const uint8_t* data, uint32_t size) {
  plat::image::Image img;
  if (!target || !plat::image::DecodeImage(data, size, &img)) return 0;
  gpu::Texture* t = TextureFromImage(img, kFmtA8R8G8B8, kPoolSystemMem);
  if (!t) return 0;
  TextureObject* temp = NewTextureObject();
  AttachTexture(temp, t, 0, 0);
  MergeAlphaFromTexture(target, temp);
  DeleteTextureObject(temp);
  return 1;
}

// A size of 0 asks for the size in the BMP header, so data of another kind needs an explicit size.
// Unreadable colour data fails the call, but unreadable alpha is ignored. If no usable picture is
// given at all, the caller gets the placeholder texture.
TextureHandle CreateTextureFromImage(const uint8_t* colour, uint32_t colour_size, const uint8_t* alpha,
                                     uint32_t alpha_size, uint32_t format, uint32_t colour_held,
                                     uint32_t alpha_held) {
  // A size given is what the buffer holds; a size taken from a BMP header is believed only
  // as far as the buffer reaches.
  auto image_size = [](const uint8_t* data, uint32_t size, uint32_t held) -> uint32_t {
    if (size != 0) return held ? std::min(size, held) : size;
    const uint32_t header = BmpSizeFromHeader(data, held);
    // A header that claims 5000 bytes in a buffer of 4096 gives 4096; a held size of 0 gives 0.
    return std::min(header, held);
  };
  plat::image::ImageInfo colour_info, alpha_info;
  if (colour) {
    colour_size = image_size(colour, colour_size, colour_held);
    if (colour_size == 0 || !plat::image::GetImageInfo(colour, colour_size, &colour_info)) return nullptr;
  }
  if (alpha) {
    alpha_size = image_size(alpha, alpha_size, alpha_held);
    if (alpha_size != 0 && !plat::image::GetImageInfo(alpha, alpha_size, &alpha_info)) alpha_size = 0;
  }
  TextureHandle h;
  {
    D3DLock lock;
    // The handle exists before decoding starts, and AttachTexture later swaps the picture in. Its
    // allocated size is 16x16 after rounding, though the object records 2x2.
    gpu::Texture* placeholder = CreateD3DTexture(2, 2, 0, format, kPoolManaged);
    if (!placeholder) return nullptr;
    h = CreateTextureHandle(placeholder, 2, 2);
  }
  D3DLock lock;
  bool ok = true;
  if (colour) {
    plat::image::Image img;
    gpu::Texture* t = plat::image::DecodeImage(colour, colour_size, &img) ? TextureFromImage(img, format, kPoolManaged) : nullptr;
    if (t) {
      AttachTexture(*h, t, img.info.width, img.info.height);
      if (alpha && alpha_size) MergeAlphaImage(*h, alpha, alpha_size);
    } else {
      ok = false;
    }
  } else if (alpha && alpha_size) {
    gpu::Texture* t = CreateD3DTexture(alpha_info.width, alpha_info.height, 0, format, kPoolManaged);
    if (t) {
      AttachTexture(*h, t, alpha_info.width, alpha_info.height);
      // With no colour picture the texels start as zero, so the merge is the only source of their
      // content.
      ClearTexture(*h);
      MergeAlphaImage(*h, alpha, alpha_size);
    } else {
      ok = false;
    }
  }
  if (!ok) {
    ReleaseTextureObject(h);
    return nullptr;
  }
  return h;
}

// The first extension whose file exists and loads wins, so a .dds hides a .png of the same base
// name. On success the caller frees the data with FreeBuffer; the size may still be 0, which
// LoadTexture checks.
int OpenImageFile(const char* base, uint8_t** data, uint32_t* size, uint32_t chunk_size, uint32_t pause) {
  (void)chunk_size;
  (void)pause;
  *data = nullptr;
  *size = 0;
  if (!base) return 0;
  for (const char* ext : {".dds", ".png", ".bmp"}) {
    std::string name = std::string(base) + ext;
    if (!FileExists(name.c_str())) continue;
    uint32_t n = GetFileSizeByName(name.c_str());
    uint8_t* bytes = LoadWholeFile(name.c_str());
    if (!bytes) continue;
    *data = bytes;
    *size = n;
    return 1;
  }
  return 0;
}

TextureHandle LoadTexture(const char* base, uint32_t chunk_size, uint32_t pause) {
  uint8_t* data;
  uint32_t size;
  if (!OpenImageFile(base, &data, &size, chunk_size, pause)) return nullptr;
  // Format 0 keeps the file's own format where it can be stored.
  TextureHandle h = size ? CreateTextureFromImage(data, size, nullptr, 0, 0, size, 0) : nullptr;
  FreeBuffer(data);
  return h;
}

TextureHandle LoadColorAlphaTexture(const char* colour_name, const char* alpha_name) {
  // Each file as a data file: its ".EX3" form first, then the plain name.
  uint32_t colour_held = 0, alpha_held = 0;
  auto* colour = reinterpret_cast<uint8_t*>(colour_name ? LoadFileToMemory(colour_name, &colour_held) : nullptr);
  auto* alpha = reinterpret_cast<uint8_t*>(alpha_name ? LoadFileToMemory(alpha_name, &alpha_held) : nullptr);
  if (!colour && !alpha) return nullptr;
  const uint32_t format =
      g_pAdapterInfo && GetFormatBitCount(g_pAdapterInfo->windowed_format) == 16 ? kFmtA4R4G4B4 : kFmtA8R8G8B8;
  // Both sizes are passed as 0, so they come from the BMP headers, limited by the bytes loaded.
  TextureHandle h = CreateTextureFromImage(colour, 0, alpha, 0, format, colour_held, alpha_held);
  FreeBuffer(colour);
  FreeBuffer(alpha);
  return h;
}

// The picture is passed as the alpha part, so the result is an A8 texture whose alpha comes from
// the picture's blue channel.
TextureHandle LoadTextureFromFile(const uint8_t* data, uint32_t size) {
  if (!data || !size) return nullptr;
  return CreateTextureFromImage(nullptr, 0, data, size, kFmtA8, 0, size);
}

// The objects, their handles and the registry entries stay; only the device resources go. Until
// the rebuild, LockTexture returns null for these textures.
void ReleaseAllRenderTargets(AppArray* registry) {
  for (uint32_t i = 0; i < registry->count; ++i) {
    TextureObject* o = *ArrayPtrAt<TextureObject*>(*registry, i);
    UnlockTexture(o);
    if (o->surface) o->surface->Release();
    if (o->texture) o->texture->Release();
    o->surface = nullptr;
    o->texture = nullptr;
  }
}

void RecreateAllRenderTargets(AppArray* registry) {
  for (uint32_t i = 0; i < registry->count; ++i) {
    TextureObject* o = *ArrayPtrAt<TextureObject*>(*registry, i);
    // The picture size is rounded again and gives the same allocation as before: 640x480 becomes
    // 1024x512. The old contents are not restored.
    gpu::Texture* t = CreateD3DTexture(o->width, o->height, kUsageRenderTarget, o->desc.format, kPoolDefault);
    // AttachTexture clears desc when the creation failed. Its pool is needed too, or
    // UnregisterTexture would skip the handle when it is released.
    const SurfaceDesc keep = o->desc;
    if (!AttachTexture(o, t, o->width, o->height)) o->desc = keep;  // the format for the next try
  }
}
