// A device system and draw queue made for one test and torn down after it.
#pragma once

#include <gtest/gtest.h>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"

namespace tvos_test {

class D3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitD3DSystem(), 1);
    InitGrpManager();
    DeviceRequest r;
    r.window = nullptr;
    r.width = width_;
    r.height = height_;
    ASSERT_EQ(CreateD3DDevice(r), 1);
  }
  void TearDown() override {
    ShutdownGrpManager();
    ShutdownD3DSystem();
  }
  // Pixel of the current render target 0.
  static uint32_t Pixel(int x, int y) {
    gpu::Surface* s = g_pD3DDevice->GetRenderTarget(0);
    uint32_t p = s->Row32(y)[x];
    s->Release();
    return p;
  }
  static uint32_t TexturePixel(TextureHandle h, int x, int y) { return (*h)->surface->Row32(y)[x]; }
  uint32_t width_ = 640, height_ = 480;
};

}  // namespace tvos_test
