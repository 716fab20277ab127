// Whole frames of the menus compared with reviewed golden pictures: the frame's render
// targets, the effect files and the sample fonts as the game has them, the queued frame
// rendered, and the comparison (or, with --update-golden, the picture written).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "Quillkit/DxEffect.h"
#include "fixtures/ShaderFixtures.h"
#include "net/NetVSSelectTextInfo.h"
#include "platform/image/Image.h"
#include "shell/AppMain.h"
#include "support/Golden.h"

namespace tvos_test {

class MenuGoldenTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    if (!LoadFonts()) GTEST_SKIP() << "IPAGothic is not installed";
    SetUpFrameTargets();
    tvos_fixtures::WriteShaderSet(dir_.path(), ".txt");
    LoadShaders();
    NetVSSelectTextInfo.FreeTextInfoIndex();
  }
  void TearDown() override {
    NetVSSelectTextInfo.FreeTextInfoIndex();
    ClearEffectInstances();
    ReleaseEffectTextures();
    TearDownFrameTargets();
    MenuTest::TearDown();
  }

  static std::vector<uint32_t> RenderQueued() {
    GrpExecuteQueue(nullptr);
    GrpResetQueue(nullptr);
    ClearEffectInstances();
    std::vector<uint32_t> px(640 * 480);
    (*FrameTextures[0])->surface->ReadArgb(gpu::Rect{0, 0, 640, 480}, px.data(), 640);
    for (uint32_t& p : px) p |= 0xFF000000;
    return px;
  }

  static void Compare(const std::vector<uint32_t>& frame, const std::string& module, const std::string& name) {
    const std::string path = GoldenPath(module, name);
    if (UpdateGoldenRequested()) {
      std::vector<uint8_t> png;
      ASSERT_TRUE(plat::image::EncodeImage(plat::image::FileFormat::kPng, frame.data(), 640, 480, 640, false, &png));
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
      GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path << " is missing: run with --update-golden";
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plat::image::Image golden;
    ASSERT_TRUE(plat::image::DecodeImage(bytes.data(), bytes.size(), &golden)) << path;
    ASSERT_EQ(golden.pixels.size(), frame.size());
    // Another FreeType release may hint a glyph pixel differently; the picture must stay.
    int off = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
      for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((frame[i] >> shift) & 0xFF), b = static_cast<int>((golden.pixels[i] >> shift) & 0xFF);
        if (std::abs(a - b) > 32) {
          ++off;
          break;
        }
      }
    }
    EXPECT_LE(off, static_cast<int>(frame.size() / 500)) << "pixels that differ from " << path;
  }
};

}  // namespace tvos_test
