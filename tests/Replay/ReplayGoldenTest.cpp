// The replay browser's whole frame compared with a reviewed golden picture: a folder, a
// replay with its panel and pictures, a replay of another version and an entry that went
// missing. --update-golden (or TVOS_UPDATE_GOLDEN=1) writes it instead.
#include <gtest/gtest.h>

#include <filesystem>

#include "../MenuWindow/MenuGoldenSupport.h"
#include "../fixtures/BattleTextWriters.h"
#include "../fixtures/ReplayWriter.h"
#include "Quillkit/IniFile.h"
#include "Replay/ReplayFilerLayer.h"
#include "platform/sys/Clock.h"
#include "scenes/CharaList.h"

namespace {

using tvos_test::WriteFile;

// A picture file of our own: a fill with a lighter frame, and a transparent corner.
void WritePicture(const std::string& path, int w, int h, uint32_t fill) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool frame = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      // The corner is tested before the frame, so it cuts through it: x + y < 6 clears 21 pixels.
      // A picture drawn mirrored or without alpha would therefore show in the golden.
      px[static_cast<size_t>(y * w + x)] = x + y < 6 ? 0 : frame ? 0xFFFFFFFF : fill;
    }
  std::vector<uint8_t> png;
  ASSERT_TRUE(plat::image::EncodeImage(plat::image::FileFormat::kPng, px.data(), w, h, w, true, &png));
  WriteFile(path, std::string(png.begin(), png.end()));
}

// The icon sheet: column 1 reddish, each row its own shade.
void WriteIconSheet() {
  // Two columns by three rows of cells, each 32 x 24 pixels. Only a 20 x 16 block inside a cell is
  // filled, so a wrong source rectangle shows up as a shifted or cut icon.
  std::vector<uint32_t> px(64 * 72);
  for (int y = 0; y < 72; ++y)
    for (int x = 0; x < 64; ++x) {
      const int cx = x % 32, cy = y % 24, row = y / 24;
      const bool inside = cx >= 6 && cx < 26 && cy >= 4 && cy < 20;
      const uint32_t shade = row == 0 ? 0xFF80C0FF : row == 1 ? 0xFFFFD070 : 0xFFE0E0E0;
      // Column 0 takes the shade of its row; column 1 has the same red in all three rows.
      px[static_cast<size_t>(y * 64 + x)] = !inside ? 0 : x >= 32 ? 0xFFFF6060 : shade;
    }
  std::vector<uint8_t> png;
  ASSERT_TRUE(plat::image::EncodeImage(plat::image::FileFormat::kPng, px.data(), 64, 72, 64, true, &png));
  WriteFile("grp/replay/rep_icon00.png", std::string(png.begin(), png.end()));
}

class ReplayGolden : public tvos_test::MenuGoldenTest {
 protected:
  // The browser is closed before the character list is freed, because its panel takes the
  // fighters' names from that list.
  void TearDown() override {
    browser_.Close();
    FreeCharaSelectList();
    MenuGoldenTest::TearDown();
  }
  CReplayFilerLayer browser_;
};

TEST_F(ReplayGolden, BrowserWithPanelAndPictures) {
  WriteFile("charaselect.txt", fixture::WriteIniText({{"CharaNo_000", {{"Name", "Aoi"}}},
                                                      {"CharaNo_001", {{"Name", "Ren"}}}}));
  CIniFile ini;
  ASSERT_TRUE(ini.Open(kCharaSelectListPath));
  ASSERT_EQ(LoadCharaSelectList(&ini), 1);
  ini.Delete();
  WritePicture("grp/replay/rep_BG.png", 640, 480, 0xFF302040);
  WriteIconSheet();
  // Just the pictures this replay needs exist: character 0 for the first side and character 1 for
  // the second, each in the large and the small size.
  WritePicture("grp/replay/rep_cha/rip_cha1P_00.png", 128, 64, 0xFFC05030);
  WritePicture("grp/replay/rep_cha/rip_cha2P_01.png", 128, 64, 0xFF3060C0);
  WritePicture("grp/replay/rep_cha_s/rip_cha1P_s00.png", 40, 16, 0xFFC05030);
  WritePicture("grp/replay/rep_cha_s/rip_cha2P_s01.png", 40, 16, 0xFF3060C0);
  fixture::ReplayDesc d;
  d.players[0] = {0, 0, 0, 0};
  d.players[1] = {1, 1, 2, 0};
  d.wins_needed = 2;
  d.damage_level = 2;
  d.timer_speed = 3;
  // The same moment as the stamp in the file name below, 261219073005.
  d.date = {2026, 12, 19, 7, 30, 5};
  WriteFile("ReplayVS/AoixRen_261219073005.rep", fixture::WriteReplay(d));
  WriteFile("ReplayVS/gone.rep", fixture::WriteReplay(d));
  fixture::ReplayDesc old = d;
  old.version = 0xC0000003u;
  WriteFile("ReplayVS/old.rep", fixture::WriteReplay(old));
  std::filesystem::create_directories("ReplayVS/Tournament");

  browser_.Start();
  auto settle = [&] {
    // Each pass draws a frame, resets the queue and then asks whether the browser has settled, so
    // drawing itself drives the loading and at least one frame is drawn. The reset keeps these
    // frames out of the final picture.
    for (int i = 0; i < 20000 && !(browser_.Draw(), GrpResetQueue(nullptr), browser_.IsSettled()); ++i)
      plat::SystemClock().Sleep(1);
  };
  settle();
  ASSERT_EQ(browser_.EntryCount(), 4u);  // Tournament, AoixRen..., gone.rep, old.rep
  auto press = [&](uint32_t direction, uint32_t action) {
    browser_.input_direction = direction;
    browser_.input_action = action;
    browser_.Update();
  };
  // Two rows down from the folder on row 0 lead to gone.rep on row 2. It must be deleted before
  // the choice, which is what notices the loss.
  press(2, 0);
  press(2, 0);
  std::filesystem::remove("ReplayVS/gone.rep");
  press(0, 1);  // turns grey
  // Back to row 1, the valid replay, so that the panel and the large pictures are in the frame.
  press(8, 0);
  settle();
  // The loop above gives up silently when its turns run out; this stops a half-loaded frame from
  // being compared or written as the golden.
  ASSERT_TRUE(browser_.IsSettled());
  // Queued before the browser's own drawing so that it lies underneath.
  if (TextureHandle bg = browser_.Background())
    GrpDrawTexQuad(nullptr, bg, 0, 0, 640, 480, 0, 0, 640, 480, 0xFFFFFFFF, 0, 1);
  browser_.Draw();
  Compare(RenderQueued(), "Replay", "replay_browser.png");
}

}  // namespace
