// The one compilation of stb_image and stb_image_write, kept private to the layer: only
// the wrappers below call them. (The HDR writer is only compiled with the stdio variants.)
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#define STBI_NO_PSD
#define STBI_NO_PIC
#define STBI_NO_GIF
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace plat::image::stb {

bool Info(const uint8_t* data, size_t size, int* w, int* h, int* comp) {
  if (size > 0x7FFFFFFF) return false;
  return stbi_info_from_memory(data, static_cast<int>(size), w, h, comp) != 0;
}

// ARGB rows; `comp` receives the file's channel count.
bool Decode(const uint8_t* data, size_t size, std::vector<uint32_t>* out, int* w, int* h, int* comp) {
  if (size > 0x7FFFFFFF) return false;
  // HDR pictures come back as the linear values they were written with (x 255).
  static std::once_flag once;
  std::call_once(once, [] {
    stbi_hdr_to_ldr_gamma(1.0f);
    stbi_hdr_to_ldr_scale(1.0f);
  });
  unsigned char* px = stbi_load_from_memory(data, static_cast<int>(size), w, h, comp, 4);
  if (!px) return false;
  const size_t n = static_cast<size_t>(*w) * static_cast<size_t>(*h);
  out->resize(n);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = px + 4 * i;
    (*out)[i] = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
  stbi_image_free(px);
  return true;
}

namespace {
void Append(void* ctx, void* data, int size) {
  auto* v = static_cast<std::vector<uint8_t>*>(ctx);
  v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}
}  // namespace

// kind: 'p' PNG, 'j' JPG, 't' TGA, 'h' HDR. rgba: tightly packed RGBA bytes (HDR: RGB floats).
bool Encode(char kind, const void* pixels, int w, int h, int comp, std::vector<uint8_t>* out) {
  out->clear();
  int ok = 0;
  switch (kind) {
    case 'p': ok = stbi_write_png_to_func(Append, out, w, h, comp, pixels, w * comp); break;
    case 'j': ok = stbi_write_jpg_to_func(Append, out, w, h, comp, pixels, 90); break;
    case 't': ok = stbi_write_tga_to_func(Append, out, w, h, comp, pixels); break;
    case 'h': ok = stbi_write_hdr_to_func(Append, out, w, h, comp, static_cast<const float*>(pixels)); break;
    default: ok = 0;
  }
  return ok != 0 && !out->empty();
}

}  // namespace plat::image::stb
