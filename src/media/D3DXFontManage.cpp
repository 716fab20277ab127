// The glyph text renderer: glyph bitmaps written texel by texel into a locked 32-bit
// texture, with the line-break escape "\n" and the colour tag "\@COLOR@<r,g,b,a>".
#include "media/D3DXFontManage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The largest texture side of the device: no text texture grows beyond it.
constexpr int64_t kMaxTextSide = 16384;

// The backslash. A double-byte character can carry this value as its second byte, so the text
// loops test for it only at the start of a character and step over whole characters.
constexpr uint8_t kEscape = 0x5C;

bool IsLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFE); }

// The character at p and its length; 0 at the end of the text, also for a lead byte whose
// trail byte would be the terminating zero.
int NextCharacter(const uint8_t* p, uint32_t* code) {
  if (!p[0]) return 0;
  if (IsLeadByte(p[0])) {
    if (!p[1]) return 0;
    *code = static_cast<uint32_t>(p[0]) << 8 | p[1];
    return 2;
  }
  *code = p[0];
  return 1;
}

const uint8_t* FindByte(const uint8_t* p, const uint8_t* end, uint8_t c) {
  for (; p < end && *p; ++p) {
    if (*p == c) return p;
  }
  return nullptr;
}

const uint8_t* TextEnd(const uint8_t* p) { return p + std::strlen(reinterpret_cast<const char*>(p)); }

// Stops at the first byte that is no digit, so an empty field gives 0. Larger numbers wrap at 32
// bits.
uint32_t ReadDecimal(const uint8_t* p, const uint8_t* end) {
  uint32_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) v = v * 10 + (*p - '0');
  return v;
}

bool Is32BitFormat(gpu::Format f) { return f == gpu::Format::kA8R8G8B8 || f == gpu::Format::kX8R8G8B8; }

// Cuts toward zero: a cell of 9 at scale 1.5 advances 13. The first test is written negated so
// that a NaN fails it too and gives 0, as do values too large for a pixel position.
int TruncAdvance(int32_t cell, float scale) {
  const float v = std::trunc(static_cast<float>(cell) * scale);
  if (!(v > -1e8f) || v > 1e8f) return 0;
  return static_cast<int>(v);
}

}  // namespace

void CreateMenuFontDesc(FontDescription* d) {
  *d = FontDescription{};
  d->Height = 16;
  d->Width = 0;
  d->Weight = 400;
  d->MipLevels = 1;
  d->Italic = 0;
  d->CharSet = 1;
  d->OutputPrecision = 0;
  d->Quality = 0;
  d->PitchAndFamily = 0x30;
  // The description was zeroed above and the copy leaves the last byte alone, so the name stays
  // terminated.
  std::strncpy(d->FaceName, "MS UI Gothic", sizeof d->FaceName - 1);
}

CD3DXFontManage::CD3DXFontManage(const FontManageSettings* settings) {
  // Must come before CreateTexture: the reset drops the font and its height, which CreateTexture
  // sets up through CreateGdiFont.
  ResetTextState();
  if (settings) CreateTexture(settings);
}

CD3DXFontManage::~CD3DXFontManage() {
  EndTextureText(this);
  ReleaseTexture();
  ReleaseGdiFont();
}

// Unlocks while the texture pointer is still there, then gives up only what this object owns: an
// attached texture is forgotten without a release. Clearing lock_bits keeps a later EndTextureText
// from unlocking a second time.
void CD3DXFontManage::ReleaseTexture() {
  if (lock_bits && texture) texture->level0()->Unlock();
  lock_bits = nullptr;
  lock_pitch = 0;
  if (texture && !attached) texture->Release();
  texture = nullptr;
  if (surface) surface->Release();
  surface = nullptr;
  attached = 0;
  surface_width = surface_height = 0;
}

void CD3DXFontManage::CreateTexture(const FontManageSettings* settings) {
  device = settings->device;
  ReleaseTexture();
  // With a zero side or no device no texture is made, but the font below still is, which is enough
  // for measuring.
  if (settings->width && settings->height && device) {
    texture = gpu::Texture::Create(static_cast<int>(settings->width), static_cast<int>(settings->height), 0,
                                   gpu::Format::kA8R8G8B8, gpu::Pool::kSystemMem);
    if (texture) {
      surface = texture->level0();
      // This reference is the one that ReleaseTexture gives back for the surface, apart from the
      // texture's own release.
      surface->AddRef();
      surface->Fill(0);
      attached = 0;
    }
  }
  if (texture) {
    surface_width = static_cast<uint32_t>(texture->width());
    surface_height = static_cast<uint32_t>(texture->height());
  }
  CreateGdiFont(settings->font);
}

void CD3DXFontManage::AttachTexture(gpu::Texture* t) {
  ReleaseTexture();
  texture = t;
  if (t) {
    surface_width = static_cast<uint32_t>(t->width());
    surface_height = static_cast<uint32_t>(t->height());
  }
  attached = 1;
}

void CD3DXFontManage::ClearTexture() {
  if (texture) texture->level0()->Fill(0);
}

void CD3DXFontManage::ResetTextState() {
  FontTextState& s = text_state;
  s.font.reset();
  s.selected = false;
  s.font_height = 0;
  s.antialias = 0;
  s.scale_x = 1.0f;
  s.scale_y = 1.0f;
  s.rotation = 0.0f;
  const float c = std::cos(s.rotation), n = std::sin(s.rotation);
  // The matrix is 16.16 fixed point: at scale 1 and rotation 0 the diagonal is 65536 and the other
  // two entries are 0.
  s.matrix.m11 = static_cast<int32_t>(c * s.scale_x * 65536.0f);
  s.matrix.m12 = static_cast<int32_t>(n * s.scale_y * 65536.0f);
  s.matrix.m21 = static_cast<int32_t>(-n * s.scale_x * 65536.0f);
  s.matrix.m22 = static_cast<int32_t>(c * s.scale_y * 65536.0f);
  s.alpha = 0;  // so that the ramp is built for the opaque colour
  SetTextColor(0xFFFFFFFF);
}

void CD3DXFontManage::SetTextColor(uint32_t argb) {
  FontTextState& s = text_state;
  const uint32_t alpha = argb & 0xFF000000u;
  if (alpha != s.alpha) {
    // The ramp turns the 65 coverage levels of an antialiased glyph into alpha. For alpha 255
    // level 32 gives 127 and level 64 gives 255; for alpha 128 they give 64 and 128. It depends on
    // alpha alone, so a change of red, green or blue does not rebuild it.
    for (int i = 0; i <= 64; ++i) s.ramp[i] = static_cast<uint8_t>((i * (alpha >> 24)) >> 6);
  }
  s.alpha = alpha;
  s.rgb = argb & 0xFFFFFF;
}

void CD3DXFontManage::CreateGdiFont(const FontDescription& desc) {
  // Other qualities leave the flag as it was; ResetTextState is what clears it.
  if (desc.Quality == 4) text_state.antialias = 1;
  ReleaseGdiFont();
  plat::FontRequest r;
  // The length is bounded by the array, so a name that fills all its bytes without a terminator is
  // still read correctly.
  r.face.assign(desc.FaceName, strnlen(desc.FaceName, sizeof desc.FaceName));
  r.height = desc.Height;
  r.weight = desc.Weight;
  text_state.font = plat::OpenGlyphFont(r);
  text_state.font_height = desc.Height;
  text_state.metrics = text_state.font ? text_state.font->Metrics() : plat::FontMetrics{};
}

void CD3DXFontManage::ReleaseGdiFont() {
  text_state.selected = false;
  text_state.font.reset();
}

// On failure the metrics stay zeroed, so the caller advances by 0. A glyph without pixels can
// return 0 as well but still bring its metrics, which is why DrawGlyph takes the advance before it
// looks at the size.
uint32_t CD3DXFontManage::GetGlyphBitmap(uint32_t code, plat::GlyphMetrics* metrics, std::vector<uint8_t>* buffer) {
  *metrics = plat::GlyphMetrics{};
  buffer->clear();
  if (!text_state.font) return 0;
  const auto format = text_state.antialias ? plat::GlyphFormat::kGray65 : plat::GlyphFormat::kMono;
  plat::GlyphBitmap g;
  if (!text_state.font->RenderGlyph(code, format, text_state.matrix, &g)) return 0;
  *metrics = g.metrics;
  *buffer = std::move(g.bits);
  return static_cast<uint32_t>(buffer->size());
}

int CD3DXFontManage::DrawGlyph(uint32_t code, int x, int y) {
  if (!text_state.font) return 0;
  plat::GlyphMetrics gm;
  std::vector<uint8_t> buf;
  const uint32_t size = GetGlyphBitmap(code, &gm, &buf);
  const int advance = TruncAdvance(gm.cell_inc_x, text_state.scale_x);
  const int64_t bbx = gm.black_box_x, bby = gm.black_box_y;
  // Without a lock the advance is still returned. FontLineRenderer::Lay relies on this to measure
  // a text with the same code that draws it.
  if (!lock_bits || size == 0 || bbx == 0 || bby == 0) return advance;
  const bool gray = text_state.antialias != 0;
  // Rows are padded to 4 bytes. A gray row is found from the buffer size: 120 bytes over 10 rows
  // give 12. A mono row comes from the width: 10 pixels give 41 >> 3 = 5, cut to 4 bytes, and 33
  // pixels give 8.
  const int64_t row_len = gray ? (size / bby) & ~int64_t{3} : ((bbx + 31) >> 3) & ~int64_t{3};
  // A bitmap smaller than its black box would be read past its end.
  if (row_len * bby > size || (gray ? row_len < bbx : row_len * 8 < bbx)) return advance;
  const int64_t sw = surface_width, sh = surface_height;
  const int64_t cols = std::min(bbx, sw - x);
  const int64_t rows = std::min(bby, sh - y);
  const int64_t tx = int64_t{x} + gm.origin_x;
  int64_t ty = int64_t{y} + text_state.metrics.ascent - gm.origin_y;
  int64_t first = 0;
  // Rows above the texture are skipped in the source as well: at ty = -3 drawing starts with
  // source row 3 at texture row 0, and three rows fewer are drawn. A count that drops to zero or
  // below ends the loop at once.
  if (ty < 0) {
    first = -ty;
    ty = 0;
  }
  int64_t count = rows - first;
  // The bottom row of the texture stays untouched.
  if (ty + count >= sh) count = sh - ty - 1;
  const uint32_t rgb = text_state.rgb, alpha = text_state.alpha;
  for (int64_t r = 0; r < count; ++r) {
    const uint8_t* src = buf.data() + (first + r) * row_len;
    uint8_t* dst = lock_bits + (ty + r) * lock_pitch;
    for (int64_t c = 0; c < cols; ++c) {
      const int64_t px = tx + c;
      if (px < 0 || px >= sw) continue;
      uint32_t v;
      if (gray) {
        // Coverage is capped at 64, the last index of the ramp.
        v = static_cast<uint32_t>(text_state.ramp[std::min<uint8_t>(src[c], 64)]) << 24 | rgb;
      } else {
        // The leftmost pixel is the highest bit: c = 10 tests bit 0x20 of byte 1. A clear bit is
        // written too, as the colour with alpha 0, so a glyph's box replaces what an earlier glyph
        // left there.
        v = (src[c >> 3] & (0x80 >> (c & 7))) ? (alpha | rgb) : rgb;
      }
      std::memcpy(dst + px * 4, &v, 4);
    }
  }
  return advance;
}

// Adds up the same truncated advances that DrawGlyph returns, rendering each glyph only for its
// metrics. It needs a font but neither a texture nor a lock.
int CD3DXFontManage::MeasureText(const char* text) {
  if (!text) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  int64_t width = 0;
  while (*p) {
    uint32_t code;
    if (*p == kEscape) {
      if (p[1] == 'n') break;
      if (p[1] == '@') {
        // A tag has no width and ends at the next ">"; without one the width so far is the result.
        const uint8_t* gt = FindByte(p, TextEnd(p), '>');
        if (!gt) break;
        p = gt + 1;
        continue;
      }
      ++p;
      const int n = NextCharacter(p, &code);
      if (!n) break;
      p += n;
      continue;
    }
    const int n = NextCharacter(p, &code);
    if (!n) break;
    plat::GlyphMetrics gm;
    std::vector<uint8_t> buf;
    GetGlyphBitmap(code, &gm, &buf);
    width += TruncAdvance(gm.cell_inc_x, text_state.scale_x);
    p += n;
  }
  // The sum is kept in 64 bits and limited here, so the conversion to int cannot overflow.
  return static_cast<int>(std::clamp<int64_t>(width, -(1 << 28), 1 << 28));
}

namespace {

// After "\@COLOR@": an optional "<r,g,b,a>" sets the colour. Returns where the text goes
// on (after the next ">"), or null when the rest of the text is skipped.
const uint8_t* ReadColorTag(const uint8_t* p, CD3DXFontManage* r) {
  // For "<255,0,0,128>" the fields are read in the order r, g, b, a and give the colour
  // 0x80FF0000. Fields left out stay 0, so a tag without its fourth number makes the text
  // transparent. Each number must lie in 0 to 255, or its bits run into the neighbouring channel.
  const uint8_t* end = TextEnd(p);
  if (*p == '<') {
    const uint8_t* q = p + 1;
    const uint8_t* gt = FindByte(q, end, '>');
    const uint8_t* body_end = gt ? gt : end;
    uint32_t v[4] = {0, 0, 0, 0};
    for (uint32_t& value : v) {
      value = ReadDecimal(q, body_end);
      const uint8_t* comma = FindByte(q, body_end, ',');
      if (!comma || comma == q) break;
      q = comma + 1;
    }
    r->SetTextColor(v[3] << 24 | v[0] << 16 | v[1] << 8 | v[2]);
    // Goes on from the last field read, so the search below finds the ">" that closes this tag.
    p = q;
  }
  const uint8_t* gt = FindByte(p, end, '>');
  if (!gt || gt == p) return nullptr;
  return gt + 1;
}

}  // namespace

int CD3DXFontManage::DrawText(uint32_t flags, int x, int y, const char* text, uint32_t colour) {
  if (!text) return 0;
  // In a box of 640 a text 100 wide starts at 270. Only the first line is measured, and later
  // lines start at the same x.
  if (flags & 1) x = (x - MeasureText(text)) / 2;
  // The colour stays set after the call, and so does one set by a tag inside the text.
  SetTextColor(colour);
  if (!lock_bits) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  const int line_start = x;
  int64_t pen_x = x, pen_y = y;
  constexpr int64_t kFar = int64_t{1} << 30;  // far outside any texture, never overflowing
  while (*p) {
    if (*p == kEscape) {
      if (p[1] == 'n') {
        pen_x = line_start;
        pen_y = std::min(pen_y + text_state.font_height, kFar);
        p += 2;
        continue;
      }
      // The comparison stops at the terminating zero, so a text that ends in a backslash is not
      // read past its end.
      if (std::strncmp(reinterpret_cast<const char*>(p + 1), "@COLOR@", 7) == 0) {
        p = ReadColorTag(p + 8, this);
        if (!p) break;
        continue;
      }
      ++p;  // only the backslash: what follows is drawn as it stands
    }
    uint32_t code;
    const int n = NextCharacter(p, &code);
    if (!n) break;
    // The pen is held at kFar so that a very long text still converts to int for DrawGlyph.
    pen_x = std::min(pen_x + DrawGlyph(code, static_cast<int>(pen_x), static_cast<int>(pen_y)), kFar);
    p += n;
  }
  return 0;
}

// A second call before EndTextureText keeps the first lock. With no texture it only selects the
// font and refreshes its metrics, which is how the measuring passes use it.
int BeginTextureText(CD3DXFontManage* r) {
  // Texels are written as 32-bit values: a texture of any other format is not drawn into.
  if (r->texture && !r->lock_bits && Is32BitFormat(r->texture->format())) {
    gpu::Surface* s = r->texture->level0();
    r->lock_bits = s->Lock();
    r->lock_pitch = s->pitch();
  }
  FontTextState& st = r->text_state;
  if (st.font && !st.selected) {
    st.selected = true;
    st.metrics = st.font->Metrics();
  }
  return 0;
}

int EndTextureText(CD3DXFontManage* r) {
  if (r->lock_bits && r->texture) r->texture->level0()->Unlock();
  // Marks the texture as unlocked, so a repeated call, such as the one in the destructor, does not
  // unlock again.
  r->lock_bits = nullptr;
  r->text_state.selected = false;
  return 0;
}

void CD3DXFontManageEx::Recreate() {
  ReleaseTexture();
  CreateTexture(&settings);
}

TextureHandle DrawD3DXFontText(int font_height, const char* text, int* out_width) {
  CD3DXFontManageEx r;
  r.settings.device = g_pD3DDevice;
  // Zero sides mean that Recreate makes only the font; the texture can be sized once the text is
  // measured.
  r.settings.width = 0;
  r.settings.height = 0;
  r.settings.format = kFmtA8R8G8B8;
  CreateMenuFontDesc(&r.settings.font);
  r.settings.font.Height = font_height;
  r.settings.font.Weight = 400;
  r.settings.font.Quality = 4;
  std::strncpy(r.settings.font.FaceName, "MS UI Gothic", sizeof r.settings.font.FaceName - 1);
  r.Recreate();
  BeginTextureText(&r);
  const int w = r.MeasureText(text);
  EndTextureText(&r);
  TextureHandle h = nullptr;
  {
    // The lock covers only the creation of the texture and its handle and is released before the
    // drawing.
    D3DLock lock;
    gpu::Texture* t = CreateD3DTexture(w, font_height, 0, kFmtA8R8G8B8, kPoolManaged);
    if (t) h = CreateTextureHandle(t, w, font_height);
  }
  if (!h) return nullptr;
  // Attached, not owned: the renderer's destructor leaves the texture to the returned handle.
  r.AttachTexture((*h)->texture);
  r.text_state.antialias = 1;
  BeginTextureText(&r);
  r.DrawText(0, 0, 0, text, 0xFFFFFFFF);
  EndTextureText(&r);
  if (out_width) *out_width = w;
  return h;
}

FontLineRenderer::FontLineRenderer(const FontDescription& font) : renderer_(nullptr) {
  renderer_.CreateGdiFont(font);
}

// Runs twice for one text, first to measure and then to draw, with the same steps, so the lines
// fall where the size was computed for them. It breaks lines at the newline byte, not at the
// backslash escape. A trailing newline counts as a line: "a" and a newline give 2.
int FontLineRenderer::Lay(const char* text, int* lines) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  const int line_height = renderer_.text_state.font_height;
  int64_t x = 0, widest = 0;
  int y = 0;
  *lines = 1;
  constexpr int64_t kFar = int64_t{1} << 30;
  while (*p) {
    if (*p == '\n') {
      x = 0;
      y += line_height;
      ++*lines;
      ++p;
      continue;
    }
    uint32_t code;
    const int n = NextCharacter(p, &code);
    if (!n) break;
    x = std::min(x + renderer_.DrawGlyph(code, static_cast<int>(x), y), kFar);
    widest = std::max(widest, x);
    p += n;
  }
  // Wider text still gets a texture of the largest side, and DrawGlyph clips the rest.
  return static_cast<int>(std::min(widest, kMaxTextSide));
}

TextureHandle FontLineRenderer::Render(const char* text, uint32_t colour, int* width, int* height) {
  *width = *height = 0;
  if (!text || !*text || !HasFont()) return nullptr;
  int lines = 0;
  // No texture is attached at this point, so the first Lay only measures.
  BeginTextureText(&renderer_);
  const int w = Lay(text, &lines);
  EndTextureText(&renderer_);
  const int h = static_cast<int>(std::min(int64_t{lines} * renderer_.text_state.font_height, kMaxTextSide));
  if (w <= 0 || h <= 0) return nullptr;
  TextureHandle t = CreateManagedTexture(w, h, kFmtA8R8G8B8);
  if (!t) return nullptr;
  renderer_.AttachTexture((*t)->texture);
  renderer_.SetTextColor(colour);
  BeginTextureText(&renderer_);
  Lay(text, &lines);
  EndTextureText(&renderer_);
  // Detaching lets the caller's handle decide how long the texture lives, and puts the renderer
  // back in the state in which the next Render can measure.
  renderer_.AttachTexture(nullptr);
  *width = w;
  *height = h;
  return t;
}
