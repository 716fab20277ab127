// A device system and draw queue made for one test and torn down after it.
#pragma once

#include <gtest/gtest.h>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"
#include "shell/AppMain.h"

namespace tvos_test {

// The device system, the draw queue and a 640 x 480 software device, for fixtures that
// derive from another base; StopSoftwareDevice undoes it.
inline void StartSoftwareDevice() {
  ASSERT_EQ(InitD3DSystem(), 1);
  InitGrpManager();
  DeviceRequest r;
  r.window = nullptr;
  r.width = 640;
  r.height = 480;
  ASSERT_EQ(CreateD3DDevice(r), 1);
}
inline void StopSoftwareDevice() {
  ShutdownGrpManager();
  ShutdownD3DSystem();
}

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

// The frame's three render targets, made and set as targets 0 to 2 as a frame has them
// (the screen passes read them), and put back.
inline void SetUpFrameTargets() {
  for (int i = 0; i < 3; ++i) {
    FrameTextures[i] = CreateRenderTargetTexture(640, 480, kFmtA8R8G8B8);
    ASSERT_NE(FrameTextures[i], nullptr);
    g_pD3DDevice->SetRenderTarget(i, (*FrameTextures[i])->surface);
  }
}
inline void TearDownFrameTargets() {
  for (int i = 0; i < 3; ++i) g_pD3DDevice->SetRenderTarget(i, i == 0 ? g_pD3DDevice->back_buffer() : nullptr);
  for (auto& f : FrameTextures) {
    if (f) ReleaseTextureObject(f);
    f = nullptr;
  }
}

}  // namespace tvos_test
