// The VS demo: its clock with and without a movie, the slide of the information strips,
// the colour number, and the pictures and silhouettes of a hidden opponent.
#include "scenes/VSDemo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SceneTestSupport.h"

namespace {

// A copy of what the tests compare from a queued quad: its first corner, with colour and texture
// coordinates. The texture pointer is borrowed from the queue.
struct QueuedQuad {
  int x = 0, y = 0;
  uint32_t colour = 0;
  gpu::Texture* texture = nullptr;
  float u = 0, v = 0;
};

std::vector<QueuedQuad> Bucket(uint32_t bucket) {
  std::vector<QueuedQuad> out;
  // The bucket's head is skipped, and the walk ends at a node of kind 0 or at null. Other kinds in
  // between are passed over.
  for (GrpDrawNode* n = g_GrpQueue.heads[bucket].next; n && n->kind != 0; n = n->next) {
    if (n->kind != kGrpKindQuad) continue;
    const auto* c = static_cast<const GrpDrawCommand*>(n);
    out.push_back({static_cast<int>(std::lround(c->v[0].x)), static_cast<int>(std::lround(c->v[0].y)),
                   c->v[0].diffuse, c->texture, c->v[0].u, c->v[0].v});
  }
  return out;
}

// The result points into the given vector, so the vector must outlive it. Positions must match
// exactly after rounding; null means no such quad.
const QueuedQuad* At(const std::vector<QueuedQuad>& quads, int x, int y) {
  for (const QueuedQuad& q : quads)
    if (q.x == x && q.y == y) return &q;
  return nullptr;
}

// Null is a valid texture to look for and finds an untextured quad.
const QueuedQuad* WithTexture(const std::vector<QueuedQuad>& quads, const gpu::Texture* t) {
  for (const QueuedQuad& q : quads)
    if (q.texture == t) return &q;
  return nullptr;
}

class VSDemoTest : public tvos_test::SceneTest {
 protected:
  // The pictures are released while the base fixture is still up, and the globals are cleared so
  // that a palette or hidden entry does not reach the next test.
  void TearDown() override {
    ReleaseVSDemoCutIns();
    ReleaseVSDemoPortraits();
    ReleaseVSDemoInfoGraphics();
    ReleaseMovieTexture(&VSDemoPictures.movie);
    VSDemoEntry = {};
    VSDemo = VSDemoState{};
    VSDemoFinished = 0;
    SceneTest::TearDown();
  }
  // The texel the quad's top-left corner starts at, in a sheet `w` x `h`.
  static int TexelU(const QueuedQuad& q, int w) { return static_cast<int>(std::lround(q.u * w - 0.5f)); }
  static int TexelV(const QueuedQuad& q, int h) { return static_cast<int>(std::lround(q.v * h - 0.5f)); }
};

TEST_F(VSDemoTest, WithoutAMovieTheDemoEndsAfter564Frames) {
  StartVSDemo();
  ASSERT_EQ(VSDemoPictures.movie.target, nullptr);
  int frames = 0;
  // The limit of 1000 keeps a stuck clock from hanging the run.
  while (!VSDemoFinished && frames < 1000) {
    UpdateVSDemo();
    ++frames;
  }
  EXPECT_EQ(frames, 564);
  // Adding frame steps may carry the clock past the end, so this is no equality check. At 1/60
  // second a frame, 564 frames are 9.4 seconds.
  EXPECT_GE(VSDemo.t, kVSDemoEnd);
}

TEST_F(VSDemoTest, AMovieThatEndsEarlyJumpsTheClockToTheEnd) {
  UseFakeMovies(2);
  StartVSDemo();
  ASSERT_NE(VSDemoPictures.movie.target, nullptr);
  int frames = 0;
  float before = 0;
  while (!VSDemoFinished && frames < 1000) {
    clock_.Advance(16667);
    // Kept from before the update, because the last update moves the clock straight to the end and
    // hides where the movie stopped.
    before = VSDemo.t;
    UpdateVSDemo();
    UpdateMovieTexture(&VSDemoPictures.movie, 0);
    GrpResetQueue(nullptr);
    ++frames;
  }
  EXPECT_LT(frames, 564);
  EXPECT_LT(before, 3.0f) << "the clock followed the two-second movie";
  EXPECT_EQ(VSDemo.t, kVSDemoEnd);
}

// After two updates the layers stand at one step of 1/60. The information and cut-in clocks start
// at -4, so they reach 0 four seconds after the portraits.
TEST_F(VSDemoTest, TheLayerClocksTrailTheMainClockByOneFrame) {
  StartVSDemo();
  UpdateVSDemo();
  UpdateVSDemo();
  EXPECT_EQ(VSDemo.portrait_clock, 1.0f / 60.0f);
  EXPECT_EQ(VSDemo.info_clock, 1.0f / 60.0f - 4.0f);
  EXPECT_EQ(VSDemo.cut_in_clock, VSDemo.info_clock);
}

TEST_F(VSDemoTest, InformationElementsSlideInAndOutInTurn) {
  struct Case {
    int k;
    float p;
    int position;
    int32_t offset, alpha;
  };
  // Element k starts k * 0.01 late and takes 0.1 to slide in: element 3 starts at 0.03, is halfway
  // (-180) at 0.08 and rests at 0.13. Position 1 mirrors position 0, entering from 360 and leaving
  // towards -360.
  const Case cases[] = {
      {0, -0.001f, 0, -360, 0},  {0, 0.0f, 0, -360, 255}, {0, 0.05f, 0, -180, 255}, {0, 0.1f, 0, 0, 255},
      {0, 0.5f, 1, 0, 255},      {0, 0.9f, 0, 0, 255},    {0, 0.95f, 0, 360, 0},    {0, 1.0f, 1, -360, 0},
      {1, 0.005f, 1, 360, 0},    {3, 0.13f, 0, 0, 255},   {3, 0.08f, 0, -180, 255},
  };
  for (const Case& c : cases) {
    const VSDemoSlide s = GetVSDemoSlideOffset(c.k, c.p, c.position);
    EXPECT_EQ(s.offset, c.offset) << c.k << " " << c.p;
    EXPECT_EQ(s.alpha, c.alpha) << c.k << " " << c.p;
  }
}

TEST_F(VSDemoTest, PaletteNineShowsTheColourNumberTen) {
  tvos_test::WritePicture("grp/vsdemo_KV/vs_color00", 64, 128, 0xFFFFFFFF);
  VSDemoEntry[0].palette = 9;
  StartVSDemo();
  // Set after StartVSDemo and without an update, which puts the strips at rest at once.
  VSDemo.info_clock = 2.0f;
  GrpResetQueue(nullptr);
  DrawVSDemoInfo();
  const std::vector<QueuedQuad> quads = Bucket(51);
  // Position 0 at rest: the digits at x 120 + 300 - 128 and 120 + 314 - 128, y 324 + 10.
  const QueuedQuad* tens = At(quads, 292, 334);
  const QueuedQuad* ones = At(quads, 306, 334);
  ASSERT_TRUE(tens && ones);
  // Digit 1 starts 16 texels across and digit 0 at the left edge, both in the row 16 down.
  EXPECT_EQ(TexelU(*tens, 64), 16);
  EXPECT_EQ(TexelV(*tens, 128), 16);
  EXPECT_EQ(TexelU(*ones, 64), 0);
  EXPECT_EQ(TexelV(*ones, 128), 16);
}

TEST_F(VSDemoTest, AHiddenPositionShowsThePictures99AndBlackSilhouettes) {
  for (const char* base : {"grp/vsdemo_KV/vs_name00/vs_name00_99", "grp/vsdemo_KV/vs_name01/vs_name01_99",
                           "grp/vsdemo_KV/vs_command/vs_com99_0", "grp/c_sel_KV/Chara/csel_c05"}) {
    tvos_test::WritePicture(base, 16, 16, 0xFF00FF00);
  }
  // Set before StartVSDemo, which loads the pictures by entry. The portrait still comes from the
  // character's own file, csel_c05, while names and commands use the 99 pictures.
  VSDemoEntry[1] = {5, 1, 0, 2};
  StartVSDemo();
  EXPECT_NE(VSDemoPictures.banner[1], nullptr);
  EXPECT_NE(VSDemoPictures.name_strip[1], nullptr);
  EXPECT_NE(VSDemoPictures.commands[1], nullptr);
  // No picture was written for position 0, so its handle stays null.
  EXPECT_EQ(VSDemoPictures.banner[0], nullptr);
  VSDemo.portrait_clock = 2.0f;
  GrpResetQueue(nullptr);
  DrawVSDemoPortraits();
  const std::vector<QueuedQuad> portraits = Bucket(51);
  // A missing picture still queues its quad, untextured.
  ASSERT_EQ(portraits.size(), 2u);
  const QueuedQuad* shown = WithTexture(portraits, nullptr);
  const QueuedQuad* hidden = WithTexture(portraits, HandleTexture(VSDemoPictures.portrait[1]));
  ASSERT_TRUE(shown && hidden);
  EXPECT_EQ(shown->colour, 0xFFFFFFFFu);
  // Black at full alpha keeps the picture's outline and hides its colours.
  EXPECT_EQ(hidden->colour, 0xFF000000u);
  const std::vector<QueuedQuad> banners = Bucket(52);
  const QueuedQuad* banner = WithTexture(banners, HandleTexture(VSDemoPictures.banner[1]));
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->colour, 0xFFFFFFFFu) << "the name banner is never a silhouette";
}

}  // namespace
