// Battle character drawing: what the character draw loop queues (shake, flashes, status
// colours, tint, shadows, stars, trails) read back from the queue's buckets, the state it
// changes on every frame drawn or not, and reviewed golden pictures of shadows, a trail and
// flashes through the software device.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HudTestEnv.h"
#include "Quillkit/CharaDrawFixtures.h"
#include "battle/BattleCamera.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/BattlePasses.h"
#include "battle/BattleState.h"
#include "battle/CharaDraw.h"
#include "battle/CharaSprites.h"
#include "battle/EffectObjects.h"
#include "battle/EffectTextures.h"
#include "battle/FrameControl.h"
#include "battle/RoundFlow.h"
#include "scenes/CharaList.h"
#include "shell/RandomStreams.h"

namespace {

// Bodies and trail images are read from this bucket. The dizzy stars lie one bucket below it when
// they pass behind the character and one above when they pass in front.
constexpr uint32_t kCharaBucket = 100 + 256;
// The shadow of light i goes into this bucket plus i; without lights the single shadow uses the
// bucket itself.
constexpr uint32_t kShadowBucket = 110 + 256;

// Per slot a solid 32 × 64 canvas image standing on the canvas origin (doubled on screen).
fixture::BmpParSpec CharaSprites() {
  // One colour per image, picked by id - 10, so the table must have as many entries as the loop
  // below has ids: id 10 takes the first and id 14 the fifth.
  static constexpr uint32_t kColours[] = {0xFFE04040, 0xFF40A0E0, 0xFF60C060, 0xFFE0C040, 0xFFC060C0};
  fixture::BmpParSpec spec;
  spec.page_count = 1;
  for (uint32_t id = 10; id < 15; ++id) {
    // The image spans x 112 to 144 and y 160 to 224, so its bottom centre is at (128, 224). The
    // last argument steps by the image width: 0 for id 10, 128 for id 14.
    spec.images.push_back(
        tvos_test::SolidImage(id, 112, 160, 32, 64, kColours[id - 10], 0, static_cast<int16_t>((id - 10) * 32)));
  }
  return spec;
}

// Taking the minimum over the vertices gives the left edge whatever corner the quad starts with,
// so a mirrored character can be measured in the same way.
float MinX(const GrpDrawCommand* c) {
  float m = c->v[0].x;
  for (const GrpVertex& v : c->v) m = std::min(m, v.x);
  return m;
}

// Tests call Draw for one character or DrawCharas for the whole loop, then read the queued
// commands back from the buckets. They start with two characters standing on the floor at scale 1
// and no stage lights.
class CharaSpritesTest : public tvos_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    sprites_ = tvos_test::MakeSpriteSet(CharaSprites());
    ASSERT_TRUE(sprites_);
    Place(2);
    // The lights are a global record, so they are cleared here and again in TearDown; otherwise
    // one test's lights would change the shadows and colours of the next.
    StageLights = StageLightRecord{};
  }
  void TearDown() override {
    // The order matters: the queue and the cached textures go first, then the raw bmp pointers are
    // cleared, and only then is the sprite set they point to freed.
    GrpResetQueue(nullptr);
    ClearSpriteTextureCache();
    for (CharaDataSet& set : CharaDataSets) set.bmp = nullptr;
    sprites_.reset();
    StageLights = StageLightRecord{};
    HudTest::TearDown();
  }
  void Place(int count) {
    PlaceCharacters(count);
    for (int s = 0; s < count; ++s) {
      // The slots share one sprite set, which sprites_ keeps alive; the data sets hold just a
      // plain pointer to it.
      CharaDataSets[static_cast<size_t>(s)].bmp = sprites_.get();
      Chara(s).y = 0;
      Chara(s).scale_x = Chara(s).scale_y = 1.0f;
    }
    UpdateScreenTransform();
  }
  void Draw(int slot) {
    // Emptying the queue first makes the bucket sizes count this draw alone, so a test may call
    // Draw repeatedly and still expect exactly one command.
    GrpResetQueue(nullptr);
    DrawCharacter(&Chara(slot));
  }
  static std::vector<GrpDrawCommand*> Bucket(uint32_t b) { return tvos_test::BucketCommands(b); }

  tvos_test::BmpParPtr sprites_;
};

// The expected offsets fit half the count, rounded down and held between 3 and 10: 1 gives 3, 9
// gives 4, 21 gives 10 and 255 stays at 10. Even counts rest, and facing 1 turns the sign round.
TEST_F(CharaSpritesTest, HitShakeMovesOnOddCountsOnly) {
  struct Case {
    uint8_t shake, facing;
    float dx;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{2, 0, 0}, Case{1, 0, -3}, Case{7, 0, -3}, Case{9, 0, -4},
                        Case{21, 0, -10}, Case{255, 0, -10}, Case{9, 1, 4}, Case{8, 1, 0}}) {
    Chara(0).facing = c.facing;
    // The rest position is measured anew with the same facing, and kept as a number before the
    // next Draw empties the queue, so the difference holds the shake alone.
    Chara(0).hit_shake = 0;
    Draw(0);
    ASSERT_EQ(Bucket(kCharaBucket).size(), 1u);
    const float rest = MinX(Bucket(kCharaBucket)[0]);
    Chara(0).hit_shake = c.shake;
    Draw(0);
    ASSERT_EQ(Bucket(kCharaBucket).size(), 1u);
    EXPECT_FLOAT_EQ(MinX(Bucket(kCharaBucket)[0]) - rest, c.dx) << int(c.shake) << " facing " << int(c.facing);
  }
}

// In modes 0 and 1 an even timer is lit and an odd one dark. Modes 5 to 7 fade by 255 × timer /
// total, cut to a whole number: 15 of 30 gives 127 (0x7F), and 1 of 30 gives 8.
TEST_F(CharaSpritesTest, FlashColoursByModeAndTimer) {
  struct Case {
    uint8_t mode, timer, total;
    uint32_t additive;
  };
  for (const Case& c : {Case{0, 4, 10, 0x0000FF}, Case{0, 3, 10, 0}, Case{1, 2, 10, 0xFFFFFF}, Case{1, 1, 10, 0},
                        Case{2, 8, 10, 0xFFFF00}, Case{3, 6, 10, 0x00FF00}, Case{4, 2, 10, 0x808080},
                        Case{5, 30, 30, 0xFFFFFF}, Case{5, 15, 30, 0x7F7F7F}, Case{5, 1, 30, 0x080808},
                        Case{6, 15, 30, 0x00007F}, Case{7, 15, 30, 0x7F0000}, Case{7, 0, 30, 0}}) {
    Chara(0).flash_mode = c.mode;
    Chara(0).flash_timer = c.timer;
    Chara(0).flash_length = c.total;
    Draw(0);
    ASSERT_EQ(Bucket(kCharaBucket).size(), 1u);
    // The flash is added through the specular colour; the mask leaves out its top byte, which this
    // test makes no statement about.
    EXPECT_EQ(Bucket(kCharaBucket)[0]->v[0].specular & 0xFFFFFF, c.additive)
        << "mode " << int(c.mode) << " timer " << int(c.timer);
  }
}

// The status colour and the stage light factors are multiplied into the diffuse colour. A status
// whose timer is 0 leaves the character white even though its kind is still set.
TEST_F(CharaSpritesTest, StatusColoursAndStageFactors) {
  struct Case {
    int32_t kind, timer;
    uint32_t frames_in_pattern;
    float red, green, blue;
    uint32_t rgb;
  };
  // The colours fit a cycle of three steps. Kind 1 takes its step from the frames in the pattern
  // (5 % 3 = 2 gives 0xFF3232), kinds 2 and 3 from the status timer (49 % 3 = 1 gives 0xC8C8FF).
  for (const Case& c : {Case{0, 50, 0, 1, 1, 1, 0xFFFFFF}, Case{1, 50, 0, 1, 1, 1, 0xFF0000},
                        Case{1, 50, 1, 1, 1, 1, 0xFF6464}, Case{1, 50, 5, 1, 1, 1, 0xFF3232},
                        Case{2, 48, 0, 1, 1, 1, 0x4064C8}, Case{2, 49, 0, 1, 1, 1, 0xC8C8FF},
                        Case{2, 50, 0, 1, 1, 1, 0x4064FA}, Case{3, 51, 0, 1, 1, 1, 0xFFFF80},
                        Case{3, 52, 0, 1, 1, 1, 0x000000}, Case{3, 53, 0, 1, 1, 1, 0x808080},
                        Case{100, 1, 0, 1, 1, 1, 0x000000}, Case{1, 0, 1, 1, 1, 1, 0xFFFFFF},
                        // Truncated factors; a factor above 1 stops at full.
                        Case{0, 0, 0, 0.5f, 0.7f, 0.999f, 0x7FB2FE}, Case{2, 50, 0, 2.0f, 0.5f, 1, 0x8032FA}}) {
    Chara(0).status_kind = c.kind;
    Chara(0).status_timer = c.timer;
    Chara(0).frames_in_pattern = c.frames_in_pattern;
    // Products are cut, not rounded: 0.7 × 255 = 178.5 becomes 0xB2. In the last case red 0x40 × 2
    // gives 0x80 and green 0x64 × 0.5 gives 0x32.
    StageLights.red = c.red;
    StageLights.green = c.green;
    StageLights.blue = c.blue;
    BattlePaused = 1;  // no status particles
    Draw(0);
    ASSERT_EQ(Bucket(kCharaBucket).size(), 1u);
    EXPECT_EQ(Bucket(kCharaBucket)[0]->v[0].diffuse, 0xFF000000 | c.rgb) << "kind " << c.kind << " timer " << c.timer;
  }
}

TEST_F(CharaSpritesTest, GiantsKeepTheirColourAndStars) {
  CharaSelectList = std::make_unique<CharaSelectSlots>();
  auto e = std::make_unique<CharaListEntry>();
  *e = CharaListEntry{};
  e->number = 0;
  e->GiantFlag = 1;
  CharaSelectList->slots[0] = std::move(e);
  // This status would colour an ordinary character; with the giant flag in the selection list the
  // diffuse colour has to stay plain white.
  Chara(0).status_kind = 1;
  Chara(0).status_timer = 30;
  Chara(0).dizzy_timer = 100;
  Draw(0);
  ASSERT_EQ(Bucket(kCharaBucket).size(), 1u);
  EXPECT_EQ(Bucket(kCharaBucket)[0]->v[0].diffuse, 0xFFFFFFFFu);
  EXPECT_TRUE(Bucket(kCharaBucket - 1).empty());
  EXPECT_TRUE(Bucket(kCharaBucket + 1).empty());
  // The selection list is global, so the test releases what it made before the next one can see
  // the giant.
  FreeCharaSelectList();
}

// The tint swings around one half with a period of 45 frames, so frames 0, 45 and 90 give the same
// middle value. Modes 1 and 2 tint blue, 3 and 5 yellow; hit stun or being thrown turns the tint
// off.
TEST_F(CharaSpritesTest, TintPulsesInTheGaugeModes) {
  BattlePhase = 255;
  struct Case {
    uint8_t mode;
    uint16_t frames;
    int32_t hit_stun;
    uint8_t thrown;
    float r, g, b, a;
  };
  for (const Case& c : {Case{0, 0, 0, 0, 0, 0, 0, 0}, Case{1, 0, 0, 0, 0.1f, 0.1f, 0.5f, 0.5f},
                        Case{2, 45, 0, 0, 0.1f, 0.1f, 0.5f, 0.5f}, Case{3, 90, 0, 0, 0.5f, 0.5f, 0, 0.5f},
                        Case{5, 0, 0, 0, 0.5f, 0.5f, 0, 0.5f}, Case{1, 0, 5, 0, 0, 0, 0, 0}, Case{3, 0, 0, 1, 0, 0, 0, 0}}) {
    Chara(0).gauge_mode = c.mode;
    Chara(0).frames_in_mode = c.frames;
    Chara(0).hit_stun = c.hit_stun;
    Chara(0).thrown = c.thrown;
    float t[4];
    GetCharaTint(&Chara(0), t);
    EXPECT_NEAR(t[0], c.r, 1e-5f) << int(c.mode);
    EXPECT_NEAR(t[1], c.g, 1e-5f) << int(c.mode);
    EXPECT_NEAR(t[2], c.b, 1e-5f) << int(c.mode);
    EXPECT_NEAR(t[3], c.a, 1e-5f) << int(c.mode);
  }
  // A quarter of the way through the pulse (frame 11.25 of 45) it peaks; three quarters in
  // it is out.
  Chara(0).hit_stun = 0;
  // The last table case left thrown set, which would hold the tint at zero in the checks below.
  Chara(0).thrown = 0;
  Chara(0).gauge_mode = 3;
  float t[4];
  // 45 × 7 + 11 = 326 is frame 11 of the eighth pulse: sin(88°) is about 0.9994, so red reaches
  // about 0.9997. Whole periods drop out.
  Chara(0).frames_in_mode = 45 * 7 + 11;
  GetCharaTint(&Chara(0), t);
  EXPECT_GT(t[0], 0.999f);
  // Frame 34 of 45 is at 272°, where the sine is about -0.9994 and red falls to about 0.0003.
  Chara(0).frames_in_mode = 34;
  GetCharaTint(&Chara(0), t);
  EXPECT_LT(t[0], 0.001f);
  RoundEndState = 1;
  GetCharaTint(&Chara(0), t);
  EXPECT_EQ(t[0], 0.0f) << "no tint once the round is decided";
}

TEST_F(CharaSpritesTest, ShadowsByHeightAndLights) {
  // Without lights: one shadow at half alpha, none from high up. (Higher than about 450 px
  // the floor projection puts the shadow below the screen; the height rule itself is
  // checked on the matrix below.)
  struct Height {
    int32_t y_pixels;
    size_t shadows;
  };
  // Heights are negative upwards and the object's y counts 128 units to the pixel, hence the
  // factor below.
  for (const Height& h : {Height{0, 1}, Height{-300, 1}, Height{-651, 0}, Height{-700, 0}}) {
    Chara(0).y = h.y_pixels * 128;
    Draw(0);
    ASSERT_EQ(Bucket(kShadowBucket).size(), h.shadows) << h.y_pixels;
    if (h.shadows) {
      // A black shadow with alpha 127, the full strength that the light distances further down
      // scale from.
      EXPECT_EQ(Bucket(kShadowBucket)[0]->v[0].diffuse, 0x7F000000u);
    }
  }
  // Two lights at stage x 312 and 812 (world -200 and 300 px), intensity 1000: a character
  // at -100 px is 100 px from the first and 400 px from the second.
  Chara(0).y = 0;
  Chara(0).x = -100 * 128;
  StageLights.count = 3;
  StageLights.lights[0] = {1000, 312};
  StageLights.lights[1] = {1000, 812};
  StageLights.lights[2] = {0, 512};  // no intensity: no shadow
  // Strength falls in a straight line with distance: 1 - 100/1000 = 0.9 for the first light and 1
  // - 400/1000 = 0.6 for the second. The products 114.3 and 76.2 are cut to whole numbers.
  Draw(0);
  ASSERT_EQ(Bucket(kShadowBucket).size(), 1u);
  ASSERT_EQ(Bucket(kShadowBucket + 1).size(), 1u);
  EXPECT_TRUE(Bucket(kShadowBucket + 2).empty());
  EXPECT_EQ(Bucket(kShadowBucket)[0]->v[0].diffuse >> 24, 114u);      // 127 × 0.9
  EXPECT_EQ(Bucket(kShadowBucket + 1)[0]->v[0].diffuse >> 24, 76u);   // 127 × 0.6
  // Farther than the intensity reaches: nothing from that light.
  StageLights.lights[1].intensity = 300;
  // The second light is still 400 px away, now beyond its intensity of 300, so it queues nothing
  // instead of a shadow with negative alpha.
  Draw(0);
  EXPECT_TRUE(Bucket(kShadowBucket + 1).empty());
  // A count beyond the table is held to it.
  StageLights.count = 100000;
  Draw(0);
  // The first light still casts its one shadow, which shows that the oversized count did not stop
  // the drawing.
  EXPECT_EQ(Bucket(kShadowBucket).size(), 1u);
}

// The return value tells whether to draw. With a shadow point, -650 is the last height accepted
// and scale word 1 is refused; without one, neither rule applies, as the case with -700 and scale
// word 1 shows. Here y is in whole pixels, not in 128ths.
TEST_F(CharaSpritesTest, ShadowMatrixRefusesHighAndWholeSizeFrames) {
  struct Case {
    float y;
    int32_t scale_word;
    bool shadow;
    int cast;
  };
  for (const Case& c : {Case{0, 0, true, 1}, Case{-600, 0, true, 1}, Case{-650, 0, true, 1}, Case{-650.5f, 0, true, 0},
                        Case{-700, 0, true, 0}, Case{0, 1, true, 0}, Case{-700, 1, false, 1}, Case{0, 2, true, 1}}) {
    Matrix4 m;
    // A fresh matrix for each case, so that no translation carries over from the one before.
    MatrixIdentity(&m);
    const ShadowPoint point{0.0f, -200.0f};
    EXPECT_EQ(TranslateObjectMatrix(&m, 10.0f, c.y, c.scale_word, c.shadow ? &point : nullptr), c.cast)
        << c.y << " scale word " << c.scale_word;
  }
}

TEST_F(CharaSpritesTest, PartnersHiddenUnlessVisible) {
  // Slots 0 and 2 belong to the first side. The visibility flag is indexed by side, so entry 0
  // uncovers slot 2, body and shadow together, and has no effect on slot 0.
  Place(4);
  Draw(2);
  EXPECT_TRUE(Bucket(kCharaBucket).empty());
  EXPECT_TRUE(Bucket(kShadowBucket).empty());
  TeamPartnerVisible[0] = 1;
  Draw(2);
  EXPECT_EQ(Bucket(kCharaBucket).size(), 1u);
  EXPECT_EQ(Bucket(kShadowBucket).size(), 1u);
  TeamPartnerVisible[0] = 0;
  Draw(0);
  EXPECT_EQ(Bucket(kCharaBucket).size(), 1u) << "the active member is always drawn";
}

TEST_F(CharaSpritesTest, StunStarsCircleInFrontAndBehind) {
  Chara(0).dizzy_timer = 50;
  Chara(0).x = 0;
  Draw(0);
  EXPECT_TRUE(Bucket(kCharaBucket + 1).empty() && Bucket(kCharaBucket - 1).empty()) << "no sheet, no stars";
  // The stars need their texture sheet; the draw just above, with the same dizzy timer but no
  // sheet, queued none.
  BattleEffectTextures[kBattleTexEff00] = CreateManagedTexture(256, 256, kFmtA8R8G8B8);
  // The ring turns 5 degrees per frame, so these frames turn it by 0, 35 and 180 degrees and put
  // different stars in front.
  for (uint32_t frame : {0u, 7u, 36u}) {
    BattleFrameCount = frame;
    Draw(0);
    const auto front = Bucket(kCharaBucket + 1), back = Bucket(kCharaBucket - 1);
    EXPECT_EQ(front.size() + back.size(), 5u) << frame;
    // Queued in star order; each bucket lists its newest first.
    std::vector<GrpDrawCommand*> in_front(front.rbegin(), front.rend()), behind(back.rbegin(), back.rend());
    // The two buckets are walked with separate counters, since the stars split between them
    // differently from frame to frame.
    size_t f = 0, b = 0;
    for (uint32_t i = 0; i < 360; i += 72) {
      // Five stars stand 72 degrees apart. In frame 7 star 0 is at 35 degrees and lies behind;
      // star 72 is at 107 degrees and lies in front.
      const uint32_t a = (i + 5 * frame) % 360;
      const bool is_front = a >= 90 && a <= 270;
      GrpDrawCommand* c = is_front ? (f < in_front.size() ? in_front[f++] : nullptr) : (b < behind.size() ? behind[b++] : nullptr);
      ASSERT_NE(c, nullptr) << "star " << i << " frame " << frame;
      const double rad = a * 3.14159265358979 / 180;
      // The ring is an ellipse around (320, 240), 64 px wide and 16 px high to each side. At 180
      // degrees cy is 256, its lowest point on the screen, which is why the middle angles count as
      // the front.
      const double cx = 320 - 64 * std::sin(rad), cy = 432 - 16 * std::sin(rad + 3.14159265358979 / 2) - 192;
      EXPECT_NEAR((c->v[0].x + c->v[3].x) / 2, cx, 0.01) << a;
      EXPECT_NEAR((c->v[0].y + c->v[3].y) / 2, cy, 0.01) << a;
      EXPECT_NEAR(c->v[3].x - c->v[0].x, 48, 0.01);
      // The sheet has eight rows of 32 texels. A star at 107 degrees shows row (107 + 112) / 45 =
      // 4, whose v starts at 128 plus the half texel.
      const int cell = static_cast<int>(((a + 112) / 45) % 8);
      EXPECT_NEAR(c->v[0].v * 256, 32 * cell + 0.5, 0.02) << a;
      EXPECT_NEAR(c->v[0].u * 256, 208.5, 0.02) << a;
    }
  }
  Chara(0).thrown = 1;
  Draw(0);
  EXPECT_TRUE(Bucket(kCharaBucket + 1).empty() && Bucket(kCharaBucket - 1).empty());
  // The queue is emptied before the sheet is released, because its commands may still refer to it,
  // and the global slot is cleared so that nobody draws with it later.
  GrpResetQueue(nullptr);
  ReleaseTextureObject(BattleEffectTextures[kBattleTexEff00]);
  BattleEffectTextures[kBattleTexEff00] = nullptr;
}

TEST_F(CharaSpritesTest, TrailHistoryAgesAndResets) {
  BattleObject& o = Chara(0);
  // Snapshots copy the frame record from the object, so it has to be resolved before the history
  // is filled; the check for a non-null record below relies on it.
  ResolveFramePointers(&o);
  o.x = 1000;
  ResetTrailHistory(&o, 0);
  for (const TrailSnapshot& s : TrailHistories[0]) EXPECT_EQ(s.x, 1000);
  // 130 pushes go through a history whose last index is 119. The newest is at 0 with 1130, the
  // last entry holds 1130 - 119 = 1011, and the reset values have dropped out.
  for (int k = 1; k <= 130; ++k) {
    o.x = 1000 + k;
    PushTrailHistory(&o, 0);
  }
  EXPECT_EQ(TrailHistories[0][0].x, 1130);
  EXPECT_EQ(TrailHistories[0][119].x, 1011);
  EXPECT_NE(TrailHistories[0][0].frame_record, nullptr);
  EXPECT_EQ(TrailHistories[1][0].x, 0) << "other slots untouched";
  PushTrailHistory(&o, 7);  // no such slot: nothing happens
  ResetTrailHistory(&o, -1);
  // The history is battle state: the walk sees it and names it.
  const BattleSnapshot before = SaveBattleState();
  TrailHistories[3][77].y = 5;
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // reported name begins with TrailHistories.
  EXPECT_EQ(FirstStateDifference(before, SaveBattleState()).rfind("TrailHistories", 0), 0u);
}

// Image i shows history entry (i + 1) × interval with alpha 150 × (count - i) / count. For 4
// images at interval 40 the entries are 40, 80, 120 and 160; the last two lie past the end,
// leaving alphas 150 and 112.
TEST_F(CharaSpritesTest, TrailImagesWithinTheHistory) {
  BattleObject& o = Chara(0);
  ResolveFramePointers(&o);
  struct Case {
    uint8_t count, interval;
    std::vector<uint32_t> alphas;
  };
  for (const Case& c : {Case{4, 40, {150, 112}}, Case{3, 10, {150, 100, 50}}, Case{1, 119, {150}},
                        Case{1, 120, {}}, Case{2, 0, {150, 75}}}) {
    o.trail_set = 1;
    // The test fills no history itself; it sets this flag before drawing, and the draw has to
    // clear it.
    o.trail_set_changed = 1;
    o.trail_count = c.count;
    o.trail_interval = c.interval;
    GrpResetQueue(nullptr);
    for (int i = 0; i < c.count; ++i) DrawTrailImage(&o, 0, i);
    EXPECT_EQ(o.trail_set_changed, 0);
    const auto cmds = Bucket(kCharaBucket);
    ASSERT_EQ(cmds.size(), c.alphas.size()) << int(c.count) << "x" << int(c.interval);
    // The bucket lists the newest first.
    for (size_t k = 0; k < cmds.size(); ++k)
      EXPECT_EQ(cmds[cmds.size() - 1 - k]->v[0].diffuse, c.alphas[k] << 24 | 0x0000FF) << k;
  }
  // Blocked through the KO pause; nothing without a frame.
  TimeStopFrames = 60;
  GrpResetQueue(nullptr);
  DrawTrailImage(&o, 0, 0);
  EXPECT_TRUE(Bucket(kCharaBucket).empty());
  TimeStopFrames = 0;
  // Empty snapshots have no frame record, so there is nothing to draw. The changed flag is kept at
  // 0 so that the draw finds the history in this empty state.
  TrailHistories[0].fill(TrailSnapshot{});
  o.trail_set_changed = 0;
  GrpResetQueue(nullptr);
  DrawTrailImage(&o, 0, 0);
  EXPECT_TRUE(Bucket(kCharaBucket).empty());
}

TEST_F(CharaSpritesTest, TrailColourSets) {
  BattleObject& o = Chara(0);
  ResolveFramePointers(&o);
  ResetTrailHistory(&o, 0);
  o.trail_count = 1;
  o.trail_interval = 1;
  struct Case {
    uint8_t set;
    uint32_t rgb;
    uint8_t blend;
  };
  // Sets 1 to 6 use blend 1 and sets 7 to 11 blend 2, where colours that are not white have 0x32
  // instead of 0 in their weaker channels. With one image the alpha is the full 150.
  for (const Case& c : {Case{1, 0x0000FF, 1}, Case{2, 0xFF0000, 1}, Case{3, 0x00FF00, 1}, Case{4, 0xFFFF00, 1},
                        Case{5, 0xFFFFFF, 1}, Case{6, 0x000000, 1}, Case{7, 0x3232FF, 2}, Case{8, 0xFF3232, 2},
                        Case{9, 0x32FF32, 2}, Case{10, 0xFFFF32, 2}, Case{11, 0xFFFFFF, 2}}) {
    o.trail_set = c.set;
    GrpResetQueue(nullptr);
    DrawTrailImage(&o, 0, 0);
    ASSERT_EQ(Bucket(kCharaBucket).size(), 1u) << int(c.set);
    EXPECT_EQ(Bucket(kCharaBucket)[0]->v[0].diffuse, 150u << 24 | c.rgb) << int(c.set);
    EXPECT_EQ(Bucket(kCharaBucket)[0]->blend, c.blend) << int(c.set);
  }
}

// Both draws are made even when a side has no extent, so the number of draws never depends on the
// rectangle and the stream stays in step between runs.
TEST(RandomPointInRect, TwoCountedDrawsXFirst) {
  struct Case {
    int32_t l, t, r, b;
  };
  for (const Case& c : {Case{-500, -9000, 700, -100}, Case{40, 50, 40, 900}, Case{40, 50, 90, 50}, Case{3, 3, 3, 3}}) {
    SeedRandStream(&g_RandomStreams.streams[10], 1234);
    const uint32_t before = g_RandomStreams.draw_count;
    int32_t x = 0, y = 0;
    RandomPointInRect(c.l, c.t, c.r, c.b, &x, &y);
    EXPECT_EQ(g_RandomStreams.draw_count, before + 2);
    // The same seed replays the two numbers, and the expected point is worked out from them. The
    // remainder keeps x below r unless l and r are equal, when x is l.
    SeedRandStream(&g_RandomStreams.streams[10], 1234);
    const int32_t dx = RandNext(), dy = RandNext();
    EXPECT_EQ(x, c.r > c.l ? c.l + dx % (c.r - c.l) : c.l);
    EXPECT_EQ(y, c.b > c.t ? c.t + dy % (c.b - c.t) : c.t);
    EXPECT_GE(x, c.l);
    EXPECT_LE(x, c.r);
  }
}

// The state changes of the draw loop: after-images, status particles and the trail reset.
TEST_F(CharaSpritesTest, DrawLoopSpawnsOnSimulatedFramesOnly) {
  BattlePhase = 255;
  BattleObject& o = Chara(0);
  o.after_image_set = 3;
  o.frames_in_pattern = 14;
  o.stepped_this_frame = 1;
  o.gauge_mode = 1;
  o.frames_in_mode = 10;
  // Collects the after-images in pool order. The stored index is one higher than the set's number
  // here, so after-image set 3 reads back as 2.
  auto after_images = [] {
    std::vector<int> out;
    for (const BattleEffect& e : BattleEffects)
      if (e.in_use && e.object.kind == kObjectKindAfterImage) out.push_back(e.object.after_image_index - 1);
    return out;
  };
  DrawCharas();
  // The set's after-image (frames in pattern % 7 = 0) and the gauge mode's (% 3 = 0 fails).
  EXPECT_EQ(after_images(), std::vector<int>{2});
  ClearEffectPool();
  // 21 divides by both 7 and 3, so the set and the gauge mode spawn together; with 14 the second
  // test failed, although frames_in_mode was the same.
  o.frames_in_pattern = 21;
  DrawCharas();
  EXPECT_EQ(after_images(), (std::vector<int>{100, 2}));
  // Not on paused, frozen, slow-motion-skipped or stopped frames.
  struct Gate {
    uint8_t paused;
    uint32_t stop;
    uint16_t slow;
    uint32_t frame_count;
    uint32_t slot_stop;
  };
  // Each gate closes one condition alone: pause, global stop, a frame skipped by slow motion, and
  // a stop countdown in timer block 1, which also holds character 0.
  for (const Gate& g : {Gate{1, 0, 0, 0, 0}, Gate{0, 5, 0, 0, 0}, Gate{0, 0, 10, 1, 0}, Gate{0, 0, 0, 0, 9}}) {
    ClearEffectPool();
    BattlePaused = g.paused;
    GlobalStopFrames = g.stop;
    SlowMotionFrames = g.slow;
    BattleFrameCount = g.frame_count;
    PlayerTimerBlocks[1].stop_countdown = g.slot_stop;
    DrawCharas();
    EXPECT_TRUE(after_images().empty()) << int(g.paused) << " " << g.stop << " " << g.slow << " " << g.slot_stop;
  }
  BattlePaused = 0;
  GlobalStopFrames = 0;
  SlowMotionFrames = 0;
  PlayerTimerBlocks[1].stop_countdown = 0;
  // Mode 3 spawns set 101; a thrown or standby character none.
  ClearEffectPool();
  o.after_image_set = 0;
  o.gauge_mode = 3;
  DrawCharas();
  EXPECT_EQ(after_images(), std::vector<int>{101});
  ClearEffectPool();
  o.standby = 1;
  DrawCharas();
  EXPECT_TRUE(after_images().empty());
}

TEST_F(CharaSpritesTest, StatusParticlesDrawARandomPointOfTheFirstBox) {
  BattlePhase = 255;
  BattleObject& o = Chara(0);
  o.status_kind = 1;
  o.status_timer = 40;
  const uint32_t before = g_RandomStreams.draw_count;
  DrawCharas();
  // A lower bound, since making the particles may draw further numbers after the point; the paused
  // half below can ask for an exact count.
  EXPECT_GE(g_RandomStreams.draw_count, before + 2) << "the point's two draws";
  int live = 0;
  for (const BattleParticle& p : BattleParticles) live += p.InUse;
  EXPECT_GT(live, 0);
  // Paused: no draws and no particles.
  ClearParticlePool();
  BattlePaused = 1;
  const uint32_t paused_before = g_RandomStreams.draw_count;
  DrawCharas();
  EXPECT_EQ(g_RandomStreams.draw_count, paused_before);
  live = 0;
  for (const BattleParticle& p : BattleParticles) live += p.InUse;
  EXPECT_EQ(live, 0);
}

// A run whose queue is executed and one without a queue reach the same state.
TEST_F(CharaSpritesTest, DrawnAndUndrawnRunsHashAlike) {
  // kDrawn draws and renders, kNoQueue makes the same draw calls after the manager is shut down,
  // and kNoDrawLoop leaves the loop out to prove that the hash notices it.
  enum Mode { kDrawn, kNoQueue, kNoDrawLoop };
  auto run = [this](Mode mode) {
    // Each run starts from the same reset state and the same seed, so a differing hash can come
    // only from the mode.
    fixture::ResetBattleStateToStart();
    Place(4);
    TeamPartnerVisible[0] = 1;
    BattlePhase = 255;
    SeedRandStream(&g_RandomStreams.streams[10], 99);
    // The four characters cover status particles, after-images, a changed trail and dizzy stars,
    // so that each kind of state change in the loop takes part in the hash.
    Chara(0).status_kind = 2;
    Chara(0).status_timer = 100;
    Chara(1).after_image_set = 1;
    Chara(1).gauge_mode = 3;
    Chara(2).trail_set = 7;
    Chara(2).trail_set_changed = 1;
    Chara(2).trail_count = 3;
    Chara(2).trail_interval = 5;
    Chara(3).dizzy_timer = 30;
    for (int f = 0; f < 40; ++f) {
      for (int s = 0; s < 4; ++s) {
        Chara(s).frames_in_pattern = static_cast<uint32_t>(f);
        Chara(s).stepped_this_frame = 1;
        Chara(s).x += 64;
        PushTrailHistory(&Chara(s), s);
      }
      ++BattleFrameCount;
      if (mode != kNoDrawLoop) DrawCharas();
      if (mode == kDrawn) RenderQueued();
    }
    return HashBattleState();
  };
  const uint64_t drawn = run(kDrawn);
  // Without a queue every draw call goes nowhere.
  ShutdownGrpManager();
  const uint64_t undrawn = run(kNoQueue);
  // The manager is started again because the last run and the teardown still expect it.
  InitGrpManager();
  EXPECT_EQ(undrawn, drawn);
  // The draw loop does change the state: without it the hash differs.
  EXPECT_NE(run(kNoDrawLoop), drawn);
}

// ---- golden pictures ----

class CharaSpritesGolden : public CharaSpritesTest {
 protected:
  void SetUp() override {
    CharaSpritesTest::SetUp();
    BattlePhase = 255;
    Chara(0).x = 0;
    BattlePaused = 1;  // pictures only: no spawns
    // The view raised by 150 px, so that the floor with the shadows is on the screen.
    BattleCamera.camera[1] = 150 * 128;
    // The camera has moved since the base SetUp, so the transform has to be worked out again or
    // the picture would keep the old view.
    UpdateScreenTransform();
  }
  std::vector<uint32_t> Frame() {
    GrpResetQueue(nullptr);
    DrawCharas();
    return RenderQueued();
  }
};

TEST_F(CharaSpritesGolden, ShadowsBetweenTwoLights) {
  // The lights stand at world -300 and 300 px, so both reach both characters. The first character
  // is 200 and 400 px away: 127 × 7/9 gives alpha 98 and 127 × 5/9 gives 70.
  StageLights.count = 2;
  StageLights.lights[0] = {900, 212};
  StageLights.lights[1] = {900, 812};
  Chara(0).x = -100 * 128;
  Chara(1).x = 200 * 128;
  ExpectGolden("chara-shadows-two-lights.png", Frame());
}

TEST_F(CharaSpritesGolden, ShadowsWithoutLightsByHeight) {
  Chara(0).x = -150 * 128;
  // 700 px is above the 650 px limit, so this character has no shadow, while the other at 100 px
  // keeps one.
  Chara(0).y = -700 * 128;
  Chara(1).x = 150 * 128;
  Chara(1).y = -100 * 128;
  ExpectGolden("chara-shadows-by-height.png", Frame());
}

TEST_F(CharaSpritesGolden, TrailOfFourAtIntervalForty) {
  BattleObject& o = Chara(0);
  ResolveFramePointers(&o);
  o.x = -250 * 128;
  ResetTrailHistory(&o, 0);
  // 119 pushes after the reset leave the starting position in the last entry and the character at
  // -250 + 357 = 107 px. Of the four images only entries 40 and 80 exist, at -13 and -133 px.
  for (int k = 0; k < 119; ++k) {
    o.x += 3 * 128;
    PushTrailHistory(&o, 0);
  }
  o.trail_set = 8;
  o.trail_count = 4;
  o.trail_interval = 40;
  Chara(1).x = 250 * 128;
  ExpectGolden("chara-trail-4x40.png", Frame());
}

TEST_F(CharaSpritesGolden, FlashModesOneAndFiveOverTheirTimers) {
  Place(4);
  // Slots 2 and 3 are partners and would not be drawn without these flags.
  TeamPartnerVisible = {1, 1, 0, 0};
  static constexpr int32_t kX[] = {-240, -80, 80, 240};
  static constexpr uint8_t kMode[] = {1, 1, 5, 5};
  // Mode 1 is shown lit at 4 and dark at 3; mode 5 is shown at full strength and at a third, 255 ×
  // 10 / 30 = 85.
  static constexpr uint8_t kTimer[] = {4, 3, 30, 10};
  for (int s = 0; s < 4; ++s) {
    Chara(s).x = kX[s] * 128;
    Chara(s).flash_mode = kMode[s];
    Chara(s).flash_timer = kTimer[s];
    Chara(s).flash_length = 30;
  }
  ExpectGolden("chara-flashes.png", Frame());
}

}  // namespace
