// The round-call, start-word, KO and winner overlays on generated sheets: their timelines as
// a reviewed trace (events per frame, counted from the spawn), the cells they pick, and
// reviewed pictures through the software device. --update-golden (or TVOS_UPDATE_GOLDEN=1)
// rewrites the trace and the pictures, to be looked at before they are committed.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../Quillkit/D3DTestEnv.h"
#include "../support/Golden.h"
#include "../support/TempDir.h"
#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"
#include "Sound/soundproc.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleParticles.h"
#include "battle/BattleSetup.h"
#include "battle/OverlayDraw.h"
#include "battle/RoundFlow.h"
#include "fixtures/OverlaySheetWriters.h"
#include "platform/image/Image.h"
#include "shell/RandomStreams.h"

namespace {

// One queued quad: screen rectangle and texel rectangle (texels only when textured).
struct Quad {
  int x = 0, y = 0, w = 0, h = 0, u = 0, v = 0, tw = 0, th = 0;
  bool textured = false;
  uint32_t colour = 0;
};

Quad QuadOf(const GrpDrawCommand* c) {
  Quad q;
  q.x = static_cast<int>(std::lround(c->v[0].x));
  q.y = static_cast<int>(std::lround(c->v[0].y));
  q.w = static_cast<int>(std::lround(c->v[3].x - c->v[0].x));
  q.h = static_cast<int>(std::lround(c->v[3].y - c->v[0].y));
  q.colour = c->v[0].diffuse;
  if (c->texture) {
    q.textured = true;
    const float W = static_cast<float>(c->texture->width()), H = static_cast<float>(c->texture->height());
    q.u = static_cast<int>(std::lround(c->v[0].u * W - 0.5f));
    q.v = static_cast<int>(std::lround(c->v[0].v * H - 0.5f));
    q.tw = static_cast<int>(std::lround(c->v[3].u * W)) - q.u;
    q.th = static_cast<int>(std::lround(c->v[3].v * H)) - q.v;
  }
  return q;
}

// The quads of a queue's bucket in the order they were queued.
std::vector<Quad> BucketQuads(const GrpDrawQueue& queue, uint32_t bucket) {
  std::vector<Quad> out;
  if (!queue.heads || bucket >= queue.bucket_count) return out;
  for (GrpDrawNode* n = queue.heads[bucket].next; n && n->kind != 0; n = n->next) {
    if (n->kind == kGrpKindQuad) out.insert(out.begin(), QuadOf(static_cast<const GrpDrawCommand*>(n)));
  }
  return out;
}

// The title glyphs (56 x 56 at y 32, bucket 3 of the screen's queue A) as the observer saw
// them last.
std::vector<Quad> LastTitleBucket;
// The stage strips (16 rows at (295, 107)) of the last queue A seen.
size_t LastStageStrips = 0;
void KeepTitleBucket(const GrpDrawQueue& queue) {
  std::vector<Quad> title;
  size_t strips = 0;
  for (const Quad& q : BucketQuads(queue, 3)) {
    if (q.y == 32 && q.h == 56) title.push_back(q);
    if (q.x == 295 && q.y == 107) ++strips;
  }
  if (!title.empty()) {
    LastTitleBucket = title;
    LastStageStrips = strips;
  }
}

class OverlayGoldenTest : public fixture::BattleFixture {
 protected:
  // The sheets are written once for the suite, into a folder that is the current one while
  // the suite runs.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<tvos_test::ScopedTempDir>();
    sheets_written_ = fixture::WriteOverlaySheets(dir_->path());
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    BattleFixture::SetUp();
    tvos_test::StartSoftwareDevice();
    ASSERT_TRUE(sheets_written_);
    LoadKoEffectGraphics();
    LoadStartWordGraphics();
    LoadRoundCallLineGraphics();
    LoadRoundCallGraphics();
    LoadWinnerPanelGraphics();
    BlendMode = 1;
    FilterMode = 1;
    g_BattleRules.wins_needed = 2;
    BattleStageNumber = 1;
    RandSeedStream(1, 4321);
    SeRequests.fill(0);
    LastTitleBucket.clear();
    overlay::SetPrivateQueueObserver(KeepTitleBucket);
  }
  void TearDown() override {
    overlay::SetPrivateQueueObserver(nullptr);
    GrpResetQueue(nullptr);
    ReleaseWinnerPanelGraphics();
    ReleaseRoundCallGraphics();
    ReleaseRoundCallLineGraphics();
    ReleaseStartWordGraphics();
    ReleaseKoEffectGraphics();
    SeRequests.fill(0);
    tvos_test::StopSoftwareDevice();
    BattleFixture::TearDown();
  }

  // The sound requests of this frame, cleared.
  static std::vector<int> TakeSounds() {
    std::vector<int> out;
    for (int i = 0; i < kSeRequestCount; ++i) {
      if (SeRequests[static_cast<size_t>(i)]) out.push_back(i);
    }
    SeRequests.fill(0);
    return out;
  }

  static void SpawnRoundCall(int32_t round_value) {
    ParticleBlock b{};
    b[2] = round_value;
    SpawnScreenEffect(b, 256, 0);
  }
  static void SpawnKoCall(int32_t type, int32_t code) {
    ParticleBlock b{};
    b[2] = type;
    b[3] = code;
    SpawnScreenEffect(b, 255, 0);
  }
  static int Live() {
    int n = 0;
    for (const BattleParticle& p : BattleParticles) n += p.InUse ? 1 : 0;
    return n;
  }

  // A stage-like background under the overlays, so that their dim and slit show.
  static void ClearToBackground() {
    ClearRenderTarget(gpu::kClearTarget, 0xFF305070);
    for (int k = 0; k < 8; ++k) {
      const uint32_t c = 0xFF000000u | static_cast<uint32_t>(0x20 * k) << 16 | 0x8040;
      GrpDrawColorRect(nullptr, 80 * k, 0, 40, 480, c, c, c, c, 10);
    }
  }
  static std::vector<uint32_t> RenderMainQueue() {
    GrpExecuteQueue(nullptr);
    GrpResetQueue(nullptr);
    std::vector<uint32_t> frame(640 * 480);
    g_pBackBuffer->ReadArgb(gpu::Rect{0, 0, 640, 480}, frame.data(), 640);
    return frame;
  }

  static inline std::unique_ptr<tvos_test::ScopedTempDir> dir_;
  static inline bool sheets_written_ = false;
};

// The round call of round 3 and its start word, frame by frame from the spawn: every sound,
// the start word's spawn, the clock's release and both ends; then the KO call of each code.
TEST_F(OverlayGoldenTest, TimelinesMatchTheirReviewedTrace) {
  std::ostringstream trace;
  auto run = [&](const char* title, int limit) {
    trace << title << '\n';
    bool start_word = false, released = BattleClockHold == 0, done = KoOverlay.done != 0;
    for (int frame = 0; frame < limit && Live() != 0; ++frame) {
      const bool call_live = BattleParticles[0].InUse != 0;
      StepAndDrawParticles();
      GrpResetQueue(nullptr);
      for (int s : TakeSounds()) trace << "  frame " << frame << ": sound " << s << '\n';
      if (!start_word && BattleParticles[1].InUse && BattleParticles[1].Kind == 1003) {
        start_word = true;
        trace << "  frame " << frame << ": start word spawned\n";
      }
      if (!released && BattleClockHold == 0) {
        released = true;
        trace << "  frame " << frame << ": clock released\n";
      }
      if (!done && KoOverlay.done) {
        done = true;
        trace << "  frame " << frame << ": KO done\n";
      }
      if (call_live && !BattleParticles[0].InUse) trace << "  frame " << frame << ": first effect ended\n";
    }
    trace << "  live " << Live() << '\n';
  };
  BattleClockHold = 1;
  SpawnRoundCall(3);
  run("round call 3", 700);
  for (int32_t code : {0, 1, 2}) {
    KoOverlay.done = 0;
    SpawnKoCall(code == 2 ? 99 : 0, code);
    run(code == 0 ? "KO code 0" : code == 1 ? "KO code 1" : "KO code 2 (time up)", 700);
  }
  tvos_test::ExpectTextMatchesGolden(tvos_test::GoldenPath("battle", "overlay_timelines.txt"), trace.str());
}

TEST_F(OverlayGoldenTest, TheStartWordReleasesTheClockAtItsHoldEnd) {
  BattleClockHold = 1;
  SpawnRoundCall(1);
  int frame = 0;
  for (; frame < 400 && BattleClockHold != 0; ++frame) {
    StepAndDrawParticles();
    GrpResetQueue(nullptr);
  }
  // The line's wipe asks for the start word at T >= 2.7 (the line clock lags the screen's
  // by nothing), it spawns in the next pass, and its clock reaches the hold end 1.0 s later.
  EXPECT_GE(StartWord.T, StartWord.hold_end);
  EXPECT_EQ(StartWord.clock_release, 1u);
  EXPECT_NEAR(frame, 60 * 3.7, 3);
}

TEST_F(OverlayGoldenTest, RoundValuesPickTheirTitleCellsAndSounds) {
  struct Case {
    int32_t round_value;
    size_t glyphs;
    std::vector<int> sounds;
    int digit_u;  // -1 no digit
  };
  for (const Case& c : {Case{0, 10, {86}, -1}, Case{9, 6, {75, 85}, 504}, Case{3, 6, {75, 79}, 168}}) {
    SCOPED_TRACE(c.round_value);
    ClearParticlePool();
    SeRequests.fill(0);
    SpawnRoundCall(c.round_value);
    std::vector<int> sounds;
    for (int frame = 0; frame < 100; ++frame) {  // past the number sound at 1.5 s
      StepAndDrawParticles();
      GrpResetQueue(nullptr);
      for (int s : TakeSounds()) sounds.push_back(s);
    }
    EXPECT_EQ(sounds, c.sounds);
    ASSERT_EQ(LastTitleBucket.size(), c.glyphs);
    if (c.digit_u >= 0) {
      const Quad& digit = LastTitleBucket.back();
      EXPECT_EQ(digit.u, c.digit_u);
      EXPECT_EQ(digit.v, 56);
      EXPECT_EQ(digit.x, 32 + 36 * 6);
    } else {
      EXPECT_EQ(LastTitleBucket[0].u, 56 * 5) << "the prefix word first";
      EXPECT_EQ(LastTitleBucket[9].u, 56 * 4);
    }
  }
}

TEST_F(OverlayGoldenTest, PausedFramesDrawButDoNotAdvance) {
  BattleClockHold = 1;
  SpawnRoundCall(2);
  for (int frame = 0; frame < 30; ++frame) {
    StepAndDrawParticles();
    GrpResetQueue(nullptr);
  }
  const RoundCallState call = RoundCall;
  const RoundCallLineState line = RoundCallLine;
  BattlePaused = 1;
  for (int frame = 0; frame < 10; ++frame) {
    StepAndDrawParticles();
    EXPECT_FALSE(BucketQuads(g_GrpQueue, overlay::kBucket).empty()) << "still drawn";
    GrpResetQueue(nullptr);
  }
  BattlePaused = 0;
  EXPECT_EQ(RoundCall.t, call.t);
  EXPECT_EQ(RoundCallLine.T, line.T);
  EXPECT_EQ(RoundCall.disk_clock, call.disk_clock);
}

TEST_F(OverlayGoldenTest, AWinnerPanelScoreOf123IsDrawnAsBlanksThenDigits) {
  WinnerPanel = WinnerPanelRecord{0x10, 0, 123, 0, 0, 0, 0};
  StartWinnerPanel();
  for (int frame = 0; frame < 60; ++frame) {
    UpdateWinnerPanel();
    DrawWinnerPanel();
    if (frame + 1 < 60) GrpResetQueue(nullptr);
  }
  std::vector<Quad> digits;
  for (const Quad& q : BucketQuads(g_GrpQueue, overlay::kBucket + 1)) {
    if (q.textured && q.v == 160 && q.y == 336) digits.push_back(q);
  }
  ASSERT_EQ(digits.size(), 5u) << "\"   12300\": the three blanks skipped";
  const int row_x = digits[0].x - 180 - 12 * 3;
  const int expected_u[] = {16, 32, 48, 0, 0};
  for (size_t j = 0; j < digits.size(); ++j) {
    EXPECT_EQ(digits[j].u, expected_u[j]) << j;
    EXPECT_EQ(digits[j].x, row_x + 180 + 12 * static_cast<int>(j + 3)) << j;
  }
  EXPECT_EQ(digits.back().x, row_x + 264);
}

TEST_F(OverlayGoldenTest, WinnerTitlesSoundsAndScoreRowsByPresentationCode) {
  struct Case {
    uint32_t code;
    std::vector<int> cells;  // the title's cells in slot order
    int sound;
    size_t score_labels;  // rows of the score table with a label
  };
  const Case cases[] = {
      {0, {10, 12, 3, 4, 5}, 96, 0},
      {1, {11, 12, 3, 4, 5}, 96, 0},
      {0x10, {0, 1, 2, 3, 4, 5}, 96, 4},  // no perfect bonus: row 4 left out
      {0x110, {0, 1, 2, 6, 1, 7, 8}, 97, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SeRequests.fill(0);
    WinnerPanel = WinnerPanelRecord{c.code, 0, 600, 250, 201, 0, 1051};
    StartWinnerPanel();
    std::vector<int> sounds;
    for (int frame = 0; frame < 60; ++frame) {
      GrpResetQueue(nullptr);
      UpdateWinnerPanel();
      DrawWinnerPanel();
      for (int s : TakeSounds()) sounds.push_back(s);
    }
    std::vector<int> cells;
    size_t labels = 0;
    for (const Quad& q : BucketQuads(g_GrpQueue, overlay::kBucket + 1)) {
      if (q.textured && q.y == 48 && q.h == 40) cells.push_back(q.u / 48 + 10 * (q.v / 40));
      if (q.textured && q.w == 160 && q.h == 16 && q.u == 0 && q.v >= 176) ++labels;
    }
    GrpResetQueue(nullptr);
    EXPECT_EQ(cells, c.cells);
    EXPECT_EQ(sounds, std::vector<int>{c.sound});
    EXPECT_EQ(labels, c.score_labels);
  }
}

TEST_F(OverlayGoldenTest, KoTypesPickTheirLogoAndSound) {
  struct Case {
    int32_t type;
    int32_t kind;
    std::vector<int> sounds;
    size_t pieces;
  };
  const Case cases[] = {{0, 0, {90}, 4},  {7, 0, {90}, 4},   {6, 1, {91}, 10},  {99, 2, {95}, 6},
                        {1000, 3, {}, 0}, {1001, 4, {}, 0}, {20, 5, {98}, 14}, {21, 6, {99}, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ClearParticlePool();
    SeRequests.fill(0);
    SpawnKoCall(c.type, 0);
    std::vector<int> sounds;
    for (int frame = 0; frame < 30; ++frame) {  // to 0.5 s: the logo in place
      GrpResetQueue(nullptr);
      StepAndDrawParticles();
      for (int s : TakeSounds()) sounds.push_back(s);
    }
    size_t pieces = 0;
    for (const Quad& q : BucketQuads(g_GrpQueue, overlay::kBucket + 1)) pieces += q.textured ? 1 : 0;
    GrpResetQueue(nullptr);
    EXPECT_EQ(KoOverlay.kind, c.kind);
    EXPECT_EQ(sounds, c.sounds);
    EXPECT_EQ(pieces, c.pieces);
  }
}

TEST_F(OverlayGoldenTest, IndexesOutOfRangeDrawNothing) {
  struct Case {
    uint32_t stage;
    size_t strips;
  };
  for (const Case c : {Case{1, 1}, Case{2, 0}, Case{100, 0}, Case{0xFFFFFFFFu, 0}}) {
    SCOPED_TRACE(c.stage);
    ClearParticlePool();
    BattleStageNumber = c.stage;
    SpawnRoundCall(1);
    for (int frame = 0; frame < 70; ++frame) {  // the caption reaches the stage name at 1.03 s
      GrpResetQueue(nullptr);
      StepAndDrawParticles();
    }
    EXPECT_EQ(LastStageStrips, c.strips);
  }
  for (uint32_t chara : {0u, 99u, 100u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(chara);
    WinnerPanel = WinnerPanelRecord{0, chara, 0, 0, 0, 0, 0};
    StartWinnerPanel();
    GrpResetQueue(nullptr);
    for (int frame = 0; frame < 40; ++frame) UpdateWinnerPanel();
    DrawWinnerPanel();
    size_t plates = 0;
    for (const Quad& q : BucketQuads(g_GrpQueue, overlay::kBucket + 1)) plates += q.y == 128 && q.h == 24 ? 1 : 0;
    GrpResetQueue(nullptr);
    EXPECT_EQ(plates, chara < 100 ? 1u : 0u) << "a missing plate file draws untextured, an id past 99 nothing";
  }
}

// A private target is cleared only when it holds something else than the clear: frames whose
// queue draws nothing visible (alpha 0) after the same clear leave its pixels untouched, and
// a frame that drew something is cleared away by the next clear.
TEST_F(OverlayGoldenTest, APrivateTargetIsClearedOnlyAfterSomethingWasDrawnIntoIt) {
  GrpDrawQueue queue;
  TextureHandle target = nullptr;
  overlay::CreatePrivateQueue(queue);
  overlay::CreateTarget(target, 64, 32);
  ASSERT_TRUE(overlay::HasTarget(target));
  gpu::Surface* surface = (*target)->surface;
  overlay::TargetClear clear;
  auto frame = [&](uint32_t quad_colour) {
    overlay::ClearBeforeDrawing(clear, 0x40000000u);
    BlendMode = 1;
    GrpDrawColorRect(&queue, 8, 8, 16, 16, quad_colour, quad_colour, quad_colour, quad_colour, 1);
    GrpDrawQueue* queues[1] = {&queue};
    overlay::TargetClear* clears[1] = {&clear};
    overlay::RenderIntoTargets(queues, &target, clears, 1);
    std::vector<uint32_t> pixels(64 * 32);
    surface->ReadArgb(gpu::Rect{0, 0, 64, 32}, pixels.data(), 64);
    return std::make_pair(surface->version(), pixels);
  };
  const std::vector<uint32_t> cleared(64 * 32, 0x40000000u);
  const auto [first, first_pixels] = frame(0x00FFFFFFu);
  EXPECT_EQ(first_pixels, cleared);
  const auto [second, second_pixels] = frame(0x00FFFFFFu);
  EXPECT_EQ(second, first) << "neither cleared nor drawn again";
  EXPECT_EQ(second_pixels, cleared);
  const auto [drawn, drawn_pixels] = frame(0xFFFFFFFFu);
  EXPECT_NE(drawn_pixels, cleared);
  EXPECT_EQ(drawn_pixels[10 * 64 + 10], 0xFFFFFFFFu);
  const auto [again, again_pixels] = frame(0x00FFFFFFu);
  EXPECT_NE(again, drawn);
  EXPECT_EQ(again_pixels, cleared);
  overlay::ReleaseSheet(target);
  overlay::FreePrivateQueue(queue);
}

// The round call at 0.6, 1.2, 2.6 and 3.2 s, the KO band at 1.0 s and the winner panel at
// 1.0 s, rendered over the same background.
TEST_F(OverlayGoldenTest, PicturesMatchTheirReviewedFrames) {
  struct Shot {
    const char* file;
    int frame;
  };
  BattleClockHold = 1;
  SpawnRoundCall(2);
  const Shot calls[] = {{"round-call-0.6.png", 36}, {"round-call-1.2.png", 72}, {"round-call-2.6.png", 156},
                        {"round-call-3.2.png", 192}};
  int frame = 0;
  for (const Shot& shot : calls) {
    for (; frame < shot.frame; ++frame) {
      StepAndDrawParticles();
      GrpResetQueue(nullptr);
    }
    ClearToBackground();
    StepAndDrawParticles();
    ++frame;
    tvos_test::ExpectFrameMatchesGolden(tvos_test::GoldenPath("battle", shot.file), RenderMainQueue());
  }
  ClearParticlePool();
  SpawnKoCall(0, 0);
  for (int f = 0; f < 60; ++f) {
    StepAndDrawParticles();
    GrpResetQueue(nullptr);
  }
  ClearToBackground();
  StepAndDrawParticles();
  tvos_test::ExpectFrameMatchesGolden(tvos_test::GoldenPath("battle", "ko-band-1.0.png"), RenderMainQueue());
  ClearParticlePool();
  WinnerPanel = WinnerPanelRecord{0x10, 0, 600, 250, 201, 250, 1301};
  StartWinnerPanel();
  for (int f = 0; f < 59; ++f) {
    UpdateWinnerPanel();
    DrawWinnerPanel();
    GrpResetQueue(nullptr);
  }
  ClearToBackground();
  UpdateWinnerPanel();
  DrawWinnerPanel();
  tvos_test::ExpectFrameMatchesGolden(tvos_test::GoldenPath("battle", "winner-panel-1.0.png"), RenderMainQueue());
}

}  // namespace
