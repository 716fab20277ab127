// The option scene through the real frame driver: entered as scene 12, SE VOLUME turned
// down on the keyboard, left by back; the record file then holds the new volume.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../shell/FrameDriverSupport.h"
#include "platform/input/KeyCodes.h"
#include "shell/AppJoystick.h"
#include "support/TempDir.h"
#include "training/OptionMenu.h"

namespace {

class OptionThroughTheFrameDriver : public tvos_test::FrameDriverTest {
 protected:
  void SetUp() override {
    FrameDriverTest::SetUp();
    saved_pads_ = AppJoystick;
    AppJoystick = &pads_;
    pads_.UpdateKeyMaps();
  }
  void TearDown() override {
    ReleaseOptionScene();
    AppJoystick = saved_pads_;
    FrameDriverTest::TearDown();
  }
  // A key held for one frame, then released for one.
  void Tap(uint8_t key) {
    Press(key);
    UpdateFrame();
    Release(key);
    UpdateFrame();
  }
  tvos_test::ScopedTempDir dir_;
  CAppJoystickWindows pads_;
  CAppJoystick* saved_pads_ = nullptr;
};

TEST_F(OptionThroughTheFrameDriver, ASeVolumeChangeIsSavedOnLeaving) {
  std::filesystem::create_directories("System");
  RequestScene(kSceneOption);
  for (int i = 0; i < 3; ++i) UpdateFrame();
  ASSERT_NE(OptionScene.menu, nullptr);
  for (int i = 0; i < 6; ++i) Tap(plat::kKeyS);  // down past the spacer to SE VOLUME
  Tap(plat::kKeyA);                              // "20" to "19"
  EXPECT_EQ(options.SeVolume, 1) << "heard at once";
  Tap(plat::kKeyV);
  for (int i = 0; i < 20 && SceneId == kSceneOption; ++i) UpdateFrame();
  EXPECT_EQ(SceneId, kSceneMainMenu);
  std::ifstream in("System/_KVGameData.dat", std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  GameDataRecord saved;
  ASSERT_TRUE(GameDataFromBytes(bytes.data(), bytes.size(), &saved));
  EXPECT_EQ(saved.SeVolume, 1);
}

}  // namespace
