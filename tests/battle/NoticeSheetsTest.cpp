// The notices and the combo counter drawn from the combo sheets that the gauge graphics
// loader reads, as the shipped sample set writes them.
#include "HudTestEnv.h"

#include "battle/BattleObjects.h"
#include "battle/BattleOverlays.h"
#include "fixtures/SampleSetHudPictures.h"

namespace {

using tvos_test::HudTest;
using tvos_test::QuadTrace;

class NoticeSheets : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    ReleaseGaugeGraphics();
    for (const auto& [name, picture] : fixture::ComboSheetPictures())
      ASSERT_TRUE(fixture::WritePicture(dir_.path() / (name + ".png"), picture));
    LoadGaugeGraphics();
    ASSERT_NE(GaugeGraphics.combo[0], nullptr);
    GrpResetQueue(nullptr);
  }
  static std::vector<QuadTrace> Textured(uint32_t bucket) {
    std::vector<QuadTrace> out;
    for (const QuadTrace& q : BucketTrace(bucket))
      if (q.sheet == -1) out.push_back(q);
    return out;
  }
};

TEST_F(NoticeSheets, ANoticeSlidingInDrawsItsPictureAndPlate) {
  PushBattleNotice(0, 16);  // the MAX entry
  for (int i = 0; i < 12; ++i) {
    GrpResetQueue(nullptr);
    StepBattleNotices();
  }
  const NoticeEntry& e = NoticeLists[0].entries[0];
  // The picture right-aligned 144 pixels in from the entry, the plate under it.
  const std::vector<QuadTrace> quads = Textured(706);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0], (QuadTrace{e.x - 56 + 144, e.y, 56, 24, 0, 136, 56, 24, -1, 0xFFFFFFFF}));
  EXPECT_EQ(quads[1], (QuadTrace{e.x, e.y + 16, 160, 8, 0, 216, 160, 8, -1, 0xFFFFFFFF}));
  // The picture is the word in its letters over the background, not a filled cell.
  const std::vector<uint32_t> frame = RenderQueued();
  int lit = 0;
  for (int y = e.y; y < e.y + 24; ++y)
    for (int x = e.x + 88; x < e.x + 144; ++x) lit += (frame[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF) != 0x202830;
  EXPECT_GT(lit, 40);
  EXPECT_LT(lit, 56 * 24 / 2);
}

TEST_F(NoticeSheets, AComboOfTwoHitsDrawsItsDigitsLabelsAndUnderline) {
  PlaceCharacters();
  ComboDisplay& c = BattleTeams[0].combos[0];
  c.hits = 2;
  c.damage = 1234;
  Chara(1).thrown = 1;  // the victim is held: the combo goes on
  for (int i = 0; i < 20; ++i) {
    GrpResetQueue(nullptr);
    StepBattleNotices();
  }
  ASSERT_EQ(c.visible, 1);
  std::vector<std::pair<int, int>> texels;  // (u, v) of every textured quad
  for (const QuadTrace& q : Textured(706)) texels.emplace_back(q.u, q.v);
  auto has = [&](int u, int v) { return std::find(texels.begin(), texels.end(), std::pair{u, v}) != texels.end(); };
  EXPECT_TRUE(has(2 * 24, 0) || has(2 * 24, 32)) << "the hit count's digit 2";
  EXPECT_TRUE(has(240, 0)) << "the HITS label";
  EXPECT_TRUE(has(240, 64)) << "the DAMAGE label";
  EXPECT_TRUE(has(4 * 12, 64) || has(4 * 12, 80)) << "the damage's last digit 4";
  EXPECT_TRUE(has(0, 208)) << "the underline";
}

}  // namespace
