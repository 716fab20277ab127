// What the scene tests share: a software device in a fresh folder, pads driven through a
// small input manager of the test (raw pad states and coins), a virtual clock with a fake
// movie decoder, and frames of the real dispatcher with the scene's sound requests kept.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Quillkit/D3DTestEnv.h"
#include "Quillkit/Dshowtool.h"
#include "Quillkit/GrpManager.h"
#include "Sound/soundproc.h"
#include "platform/image/Image.h"
#include "platform/movie/Movie.h"
#include "platform/sys/Clock.h"
#include "shell/AppJoystick.h"
#include "shell/InputManager.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"
#include "support/TempDir.h"

namespace tvos_test {

// Raw pad states and coins as the test sets them for the next frame.
class TestPads : public CInputManagerBase {
 public:
  bool Init(plat::Window*) override { return true; }
  void Shutdown() override {}
  void Poll() override {}
  bool IsQuitKeyDown() override { return false; }
  void GetPadState(int player, RawPadState* state) override {
    if (player < 0 || player >= kInputPlayers) return;
    state->direction |= pads[player].direction;
    state->buttons |= pads[player].buttons;
  }
  bool IsExitRequested() override { return false; }
  bool IsReservedQuery() override { return false; }
  bool IsCoinInserted(int player) override { return player >= 0 && player < 2 && coins[player]; }

  void Clear() {
    pads = {};
    coins = {};
  }
  std::array<RawPadState, kInputPlayers> pads{};
  std::array<bool, 2> coins{};
};

// A small opaque picture of one colour, written as a PNG under `base` + ".png".
inline void WritePicture(const std::string& base, int w, int h, uint32_t argb) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h), argb);
  std::vector<uint8_t> png;
  ASSERT_TRUE(plat::image::EncodeImage(plat::image::FileFormat::kPng, px.data(), w, h, w, false, &png));
  WriteFile(base + ".png", std::string(png.begin(), png.end()));
}

class SceneTest : public D3DTest {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    plat::SetClock(&clock_);
    plat::SetMovieWorkerDefault(false);
    saved_manager_ = InputManager;
    saved_pads_ = AppJoystick;
    InputManager = &input_;
    AppJoystick = &pads_;
    pads_.UpdateKeyMaps();
    ResetSceneDispatcher();
    SeRequests.fill(0);
  }
  void TearDown() override {
    DestroyMoviePlayer();
    plat::SetMovieDecoderFactory(nullptr);
    plat::SetMovieWorkerDefault(true);
    plat::SetClock(nullptr);
    InputManager = saved_manager_;
    AppJoystick = saved_pads_;
    ResetSceneDispatcher();
    SeRequests.fill(0);
    GrpResetQueue(nullptr);
    D3DTest::TearDown();
  }
  // Movies open on a decoder of numbered pictures, `seconds` long at 30 a second.
  void UseFakeMovies(int seconds) {
    plat::SetMovieDecoderFactory([seconds] {
      return std::make_unique<plat::FakeMovieDecoder>(plat::FakeMovieDecoder::Script{.width = 64, .height = 48, .frames = seconds * 30});
    });
  }
  // One frame of the dispatcher a 60th of a second after the last; the sound requests of
  // the frame stay in `se_` and the draw queue in `drawn_` until the next frame.
  void Frame() {
    clock_.Advance(16667);
    DispatchScene();
    se_ = SeRequests;
    SeRequests.fill(0);
    ++frames_;
    if (keep_queue_) return;
    GrpResetQueue(nullptr);
  }
  // Frames until the scene changes (at most `limit`); the frame number of the change.
  int FramesUntilSceneChanges(int limit) {
    const uint32_t id = SceneId;
    for (int i = 0; i < limit; ++i) {
      Frame();
      if (SceneId != id) return frames_;
    }
    return -1;
  }
  void Press(int pad, uint32_t bits) { input_.pads[static_cast<size_t>(pad)].buttons = bits; }
  void Release() { input_.Clear(); }

  plat::VirtualClock clock_{1000000};
  TestPads input_;
  CAppJoystickWindows pads_;
  std::array<uint8_t, kSoundSlotCount> se_{};
  int frames_ = 0;
  bool keep_queue_ = false;
  ScopedTempDir dir_;

 private:
  CInputManagerBase* saved_manager_ = nullptr;
  CAppJoystick* saved_pads_ = nullptr;
};

}  // namespace tvos_test
