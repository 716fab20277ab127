// One whole frame through the queue compared with a reviewed golden picture: gradients,
// the seven blend modes, point and bilinear rotated sprites, a line and debug text.
// --update-golden or TVOS_UPDATE_GOLDEN=1 rewrites the picture (look at it before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "D3DTestEnv.h"
#include "support/Golden.h"
#include "platform/image/Image.h"

namespace {

using tvos_test::D3DTest;

std::vector<uint32_t> RenderFrame() {
  ClearRenderTarget(gpu::kClearTarget, 0xFF203040);
  GrpDrawColorRect(nullptr, 0, 0, 640, 240, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 10);
  std::vector<uint32_t> px(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) px[y * 64 + x] = ((x / 8 + y / 8) & 1) ? 0xFFFFFF00u : 0x80FF00FFu;
  TextureHandle t = CreateManagedTexture(64, 64, 0);
  (*t)->surface->WriteArgb(gpu::Rect{0, 0, 64, 64}, px.data(), 64);
  for (int m = 1; m <= 7; ++m) {
    BlendMode = static_cast<uint8_t>(m);
    GrpDrawTexQuad(nullptr, t, 20 + m * 70, 200, 64, 64, 0, 0, 64, 64, 0xFFFFFFFF, 0, 20);
  }
  BlendMode = 1;
  FilterMode = 2;
  GrpDrawRotSprite(nullptr, t, 320, 380, 0, 128, 128, 64, 64, 0, 0, 64, 64, 0, 0, 30, 0xFFFFFFFF, 0x00202020, 30);
  FilterMode = 1;
  GrpDrawRotSprite(nullptr, t, 520, 380, 0, 128, 128, 64, 64, 0, 0, 64, 64, 20, 0, -15, 0xC0FFFFFF, 0, 30);
  GrpDrawLine(10, 470, 630, 350, 0xFFFFFFFF, 0xFFFF0000, 0, 40);
  GrpExecuteQueue(nullptr);
  GrpResetQueue(nullptr);
  GrpDrawDebugText(nullptr, 8, 8, "THE QUICK BROWN FOX jumps over 0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
  GrpExecuteQueue(nullptr);
  GrpResetQueue(nullptr);
  ReleaseTextureObject(t);
  std::vector<uint32_t> out(640 * 480);
  g_pBackBuffer->ReadArgb(gpu::Rect{0, 0, 640, 480}, out.data(), 640);
  return out;
}

TEST_F(D3DTest, AFrameMatchesItsGoldenPicture) {
  tvos_test::ExpectFrameMatchesGolden(tvos_test::GoldenPath("Quillkit", "frame.png"), RenderFrame());
}

}  // namespace
