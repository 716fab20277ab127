// Menu texts rendered into textures.
#include "MenuWindow/MenuCommon.h"

#include <algorithm>
#include <cstring>

#include "Quillkit/GrpManager.h"
#include "battle/BattleDraw.h"
#include "media/D3DXFontManage.h"
#include "media/SysFont.h"

namespace {

// Renders menu texts into textures and queues the bands and bars drawn around them.
// CreateMenuTextTexture makes a texture that the caller owns and hands back to ReleaseMenuTexture.
// Text cuts walk Shift-JIS characters using the lead-byte test here: 0x81-0x9F and 0xE0-0xFC start
// a two-byte character, while 0xA0-0xDF stand alone. The band and bar functions keep no state of
// their own, but the band sets the global FilterMode to 1.
bool IsLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

std::string CutAtCharBoundary(const char* text, size_t max_bytes) {
  if (!text) return {};
  const size_t length = std::strlen(text);
  // Walks from the start because a trail byte can look like a lead byte. For one single-byte
  // character followed by two double-byte ones, a limit of 4 gives 1 + 2 = 3 bytes.
  size_t end = 0;
  while (end < length) {
    // A lead byte at the very end counts as one byte, so the walk cannot pass the terminator.
    const size_t n = IsLeadByte(static_cast<uint8_t>(text[end])) && end + 1 < length ? 2 : 1;
    if (end + n > max_bytes) break;
    end += n;
  }
  return std::string(text, end);
}

TextureHandle CreateMenuTextTexture(int width, int height, const MenuTextFont& font, MenuTextPlacement placement,
                                    const char* text) {
  TextureHandle h = CreateManagedTexture(width, height, kFmtA8R8G8B8);
  // A handle can exist without a texture behind it; it is released here so that failure leaves
  // nothing allocated.
  if (!HandleTexture(h)) {
    if (h) ReleaseTextureObject(h);
    return nullptr;
  }
  HandleTexture(h)->level0()->Fill(0);
  if (!text || !*text) return h;
  CD3DXFontManageEx r;
  r.settings.device = g_pD3DDevice;
  r.settings.width = 0;  // the texture is attached below
  r.settings.height = 0;
  // Fills in the whole description, so the caller's font values have to be written after it and
  // before Recreate uses them.
  CreateMenuFontDesc(&r.settings.font);
  r.settings.font.Height = font.height;
  r.settings.font.Weight = font.weight;
  r.settings.font.Quality = font.antialias ? 4 : 0;
  // One byte is held back so that the zeroed name buffer keeps its terminator.
  const std::string face = CutAtCharBoundary(font.face, sizeof r.settings.font.FaceName - 1);
  std::memset(r.settings.font.FaceName, 0, sizeof r.settings.font.FaceName);
  std::memcpy(r.settings.font.FaceName, face.data(), face.size());
  r.Recreate();
  r.AttachTexture(HandleTexture(h));
  BeginTextureText(&r);
  if (placement == MenuTextPlacement::kCentred) {
    r.DrawText(0x101, width, 0, text, 0xFFFFFFFF);
  } else {
    r.DrawText(0, 0, 0, text, 0xFFFFFFFF);
  }
  EndTextureText(&r);
  return h;
}

void ReleaseMenuTexture(TextureHandle* texture) {
  if (!texture || !*texture) return;
  ReleaseTextureObject(*texture);
  *texture = nullptr;
}

void DrawMenuCaptionBand(int x, int top, int width, int height, const char* caption, int caption_grey,
                         int line_grey, int layer) {
  DrawSysFontText(0, x + 32, caption ? caption : "", 10, top - 10, static_cast<uint8_t>(std::clamp(caption_grey, 0, 255)),
                  255, 14, layer);
  FilterMode = 1;  // the text is drawn scaled, with linear filtering
  // The multiplication copies the grey into red, green and blue: 220 (0xDC) becomes 0xFFDCDCDC.
  const uint32_t line = 0xFF000000u | static_cast<uint32_t>(std::clamp(line_grey, 0, 255)) * 0x010101u;
  const uint32_t bucket = static_cast<uint32_t>(layer + kGameLayerBucketBase);
  GrpDrawColorRect(nullptr, x, top + 4, width, 1, line, line, line, line, bucket);
  GrpDrawColorRect(nullptr, x, top + height - 4, width, 1, line, line, line, line, bucket);
  const uint32_t band = 180u << 24;
  GrpDrawColorRect(nullptr, x, top, width, height, band, band, band, band, bucket);
}

void DrawMenuSelectionBar(int y, int height, bool selected, float t, int frame, uint8_t alpha, int layer) {
  uint32_t rgb;
  if (selected) {
    rgb = 0xE6323C;  // (230, 50, 60)
    if (t < 1.0f) {
      static constexpr int kShake[4] = {3, -3, 0, 0};
      // The double modulo keeps the index in 0 to 3 for a negative frame too. At t = 0.25 and
      // frame 4 the offset is 0.75 * 3 = 2.25, cut to 2 pixels.
      y += static_cast<int>((1.0f - t) * static_cast<float>(kShake[((frame % 4) + 4) % 4]));
    }
  } else {
    rgb = 0x73191E;  // (115, 25, 30)
    // An alpha of 255 at t = 0.5 becomes 127; a t above 1 would turn negative and is clamped to 0.
    alpha = static_cast<uint8_t>(std::clamp(static_cast<int>((1.0f - t) * static_cast<float>(alpha)), 0, 255));
  }
  const uint32_t solid = static_cast<uint32_t>(alpha) << 24 | rgb;
  // The plain rgb has an alpha of 0, so the bar fades out without changing its colour.
  GrpDrawColorRect(nullptr, 0, y, 640, height, solid, rgb, solid, rgb, static_cast<uint32_t>(layer + kGameLayerBucketBase));
}
