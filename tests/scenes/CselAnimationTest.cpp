// The select-screen figure: its end actions, the two figures of a pair by TagType, the
// silhouette of the random colour, and the palette file taken only as far as it reaches.
#include "scenes/CselAnimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "CharaSelectTestSupport.h"
#include "Quillkit/Vdx6Files.h"
#include "fixtures/BattleTextWriters.h"
#include "fixtures/SampleSelectData.h"
#include "fixtures/VdxBuilder.h"

namespace {

using tvos_test::QueuedCommands;

// A figure playing hand-built frames, ready and started.
class CselSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::VdxBuilder b;
    b.Pattern(0).Frame(0, 2).End(1).Frame(1, 1).End(2).Jump(0);  // a loop back to frame 0
    b.Pattern(1).Frame(2, 1).End(0).Jump(0);                       // back to pattern 0
    b.Pattern(2).Frame(3, 1).End(1);                               // next frame missing
    b.Pattern(3).Frame(4, 1).End(6);                               // stays
    b.Pattern(4).Frame(5, 1).End(0).Jump(7);                       // a pattern that is missing
    object_.slots[0].data = std::make_unique<CharaDataSet>();
    object_.slots[0].data->vdx = b.Build();
    ASSERT_NE(object_.slots[0].data->vdx, nullptr);
    object_.run_counter = 1;
  }
  void TearDown() override { FreeCselAnimation(&object_.slots[0]); }
  CselAnimation object_;
};

TEST_F(CselSteps, EndActionsMoveTheLayer) {
  struct Case {
    int32_t pattern, frame, steps;
    int32_t pattern_after, frame_after, counter_after, image_after;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 0, 1, 0},   // still within its two frames
      {0, 0, 2, 0, 1, 0, 1},   // end action 1: the next frame
      {0, 0, 3, 0, 0, 0, 0},   // end action 2: the jump target of the same pattern
      {1, 0, 1, 0, 0, 0, 0},   // end action 0: the jump target as pattern
      {2, 0, 3, 2, 0, 3, 3},   // no next frame: it stays and counts on
      {3, 0, 4, 3, 0, 4, 4},   // another end action stays
      {4, 0, 2, 4, 0, 2, 5},   // a missing pattern stops the layer
      {9, 0, 2, 9, 0, 0, 0},   // a missing frame is not stepped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern * 100 + c.steps);
    object_.layers[0] = CselLayer{c.pattern, c.frame, 0, 0};
    if (const VdxFrame* f = GetVdxFrame(object_.slots[0].data->vdx, static_cast<uint32_t>(c.pattern), 0))
      object_.layers[0].image = f->anim.graphic_number;
    for (int i = 0; i < c.steps; ++i) EXPECT_EQ(StepCselAnimation(&object_), 1);
    EXPECT_EQ(object_.layers[0].pattern, c.pattern_after);
    EXPECT_EQ(object_.layers[0].frame, c.frame_after);
    EXPECT_EQ(object_.layers[0].counter, c.counter_after);
    EXPECT_EQ(object_.layers[0].image, c.image_after);
  }
}

TEST_F(CselSteps, NothingStepsWhileLoadingOrBeforeTheStart) {
  object_.ready.store(0);
  EXPECT_EQ(StepCselAnimation(&object_), 0);
  object_.ready.store(kCselReady);
  object_.run_counter = 0;
  EXPECT_EQ(StepCselAnimation(&object_), 0);
  EXPECT_EQ(object_.tick_counter, 2);
  EXPECT_EQ(object_.step_counter, 0);
  EXPECT_EQ(SetCselCharacter(&object_, 4, 0) & kCselCharaChanged, kCselCharaChanged);
  EXPECT_EQ(SetCselCharacter(&object_, 4, 3), kCselColourChanged);
  EXPECT_EQ(SetCselCharacter(&object_, 4, 3), 0);
}

// Figures loaded from the sample select set, drawn into the queue.
class CselFigures : public tvos_test::CharaSelectTest {
 protected:
  void SetUp() override {
    CharaSelectTest::SetUp();
    for (const auto& [path, bytes] : fixture::SampleSelectFiles()) tvos_test::WriteFile(path, bytes);
  }
  void TearDown() override {
    for (CselDataSlot& s : object_.slots) FreeCselAnimation(&s);
    CharaSelectTest::TearDown();
  }
  void Roster(int tag_type) {
    tvos_test::WriteFile("charaselect.txt",
                         fixture::WriteIniText({{"CharaNo_000",
                                                 {{"Name", "S"},
                                                  {"File1", "Sample"},
                                                  {"File2", tag_type ? "Sample" : "0"},
                                                  {"TagType", std::to_string(tag_type)}}}}));
    FreeCharaSelectList();
    tvos_test::LoadRoster();
  }
  void Load(int32_t colour) {
    ResetCselSlots(&object_, 0);
    object_.ready.store(kCselReady);
    SetCselCharacter(&object_, 0, colour);
    object_.ready.store(0);
    for (int k = 0; k < 2; ++k) {
      if (!CselDataName(0, k)) continue;
      LoadCselScript(&object_.slots[static_cast<size_t>(k)], k, 0);
      LoadCselPalette(&object_.slots[static_cast<size_t>(k)], k, 0);
    }
    FinishCselLoad(&object_);
    for (int i = 0; i < 20; ++i) StepCselAnimation(&object_);
  }
  // Centre x of each quad queued in a bucket, in ascending order.
  static std::vector<float> CentresIn(uint32_t bucket) {
    std::vector<float> out;
    for (const auto& q : QueuedCommands()) {
      if (q.bucket != bucket) continue;
      float lo = 1e9f, hi = -1e9f;
      for (const GrpVertex& v : q.command->v) {
        lo = std::min(lo, v.x);
        hi = std::max(hi, v.x);
      }
      out.push_back((lo + hi) / 2.0f);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  CselAnimation object_;
};

TEST_F(CselFigures, TagTypePlacesTheTwoFigures) {
  struct Case {
    int tag;
    bool mirror;
    std::vector<float> front;  // offsets from the single figure, at the given priority
    std::vector<float> above;  // at one priority higher
  };
  const Case cases[] = {
      {0, false, {0}, {}},      {1, false, {-24, 24}, {}}, {2, true, {-24, 24}, {}},
      {3, false, {-24}, {24}},  {3, true, {24}, {-24}},    {7, false, {0, 0}, {}},
  };
  float single[2] = {};
  for (int mirror = 0; mirror < 2; ++mirror) {
    Roster(0);
    Load(0);
    ASSERT_EQ(DrawCselAnimation(&object_, 200, 400, mirror != 0, 190), 1);
    const std::vector<float> c = CentresIn(190 + 256);
    ASSERT_EQ(c.size(), 1u);
    single[mirror] = c[0];
    GrpResetQueue(nullptr);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag * 10 + c.mirror);
    Roster(c.tag);
    Load(0);
    ASSERT_EQ(DrawCselAnimation(&object_, 200, 400, c.mirror, 190), 1);
    const float base = single[c.mirror ? 1 : 0];
    std::vector<float> front, above;
    for (float d : c.front) front.push_back(base + d);
    for (float d : c.above) above.push_back(base + d);
    EXPECT_EQ(CentresIn(190 + 256), front);
    EXPECT_EQ(CentresIn(191 + 256), above);
    GrpResetQueue(nullptr);
  }
}

TEST_F(CselFigures, TheRandomColourIsAGreySilhouette) {
  Roster(0);
  Load(-1);
  object_.step_counter = 10;
  ASSERT_EQ(DrawCselAnimation(&object_, 200, 400, false, 190), 1);
  ASSERT_EQ(QueuedCommands().size(), 1u);
  const GrpVertex& v = QueuedCommands()[0].command->v[0];
  EXPECT_EQ(v.diffuse, 80u << 24);
  EXPECT_EQ(v.specular & 0xFFFFFF, 0xC8C8C8u);
  GrpResetQueue(nullptr);
  Load(5);
  object_.step_counter = 4;  // fading in over 8 steps
  ASSERT_EQ(DrawCselAnimation(&object_, 200, 400, false, 190), 1);
  EXPECT_EQ(QueuedCommands()[0].command->v[0].diffuse, (127u << 24) | 0xFFFFFF);
  GrpResetQueue(nullptr);
}

// The palette file: a little-endian count, then 1024-byte palettes.
std::string PaletteBytes(uint32_t count, uint32_t whole, uint32_t extra_bytes) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>(count >> (8 * i));
  for (uint32_t p = 0; p < whole; ++p)
    for (int e = 0; e < 256; ++e)
      for (int i = 0; i < 4; ++i) out += static_cast<char>(i == 0 ? p + 1 : 0);
  out.append(extra_bytes, '\x7F');
  return out;
}

TEST(CselPalette, APaletteFileIsUsedOnlyAsFarAsItReaches) {
  struct Case {
    uint32_t count, whole, extra;
    int32_t colour;
    bool ok;
    uint32_t palette;  // which palette was taken (its first byte minus 1)
  };
  const Case cases[] = {
      {3, 3, 0, 2, true, 2},        {3, 3, 0, 3, true, 0},   // a colour the file lacks: palette 0
      {3, 3, 0, -1, true, 0},       {36, 2, 0, 5, true, 0},  // the count claims more than is there
      {36, 2, 1000, 1, true, 1},    {0, 2, 0, 1, false, 0},  // no palette by count
      {5, 0, 1000, 0, false, 0},    // no whole palette
      {0xFFFFFFFF, 1, 0, 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count * 100 + c.colour);
    const std::string file = PaletteBytes(c.count, c.whole, c.extra);
    std::array<uint32_t, 256> out{};
    EXPECT_EQ(CselPaletteOf(reinterpret_cast<const uint8_t*>(file.data()), static_cast<uint32_t>(file.size()), c.colour,
                            &out),
              c.ok);
    if (c.ok) {
      EXPECT_EQ(out[0], c.palette + 1);
    }
  }
  std::array<uint32_t, 256> out{};
  EXPECT_FALSE(CselPaletteOf(nullptr, 0, 0, &out));
  const uint8_t three[3] = {1, 0, 0};
  EXPECT_FALSE(CselPaletteOf(three, 3, 0, &out));
}

// Damaged palette files, cut and overwritten anywhere: nothing is read outside the buffer
// (the sanitizer build watches) and an answer always comes from a whole palette.
TEST(CselPalette, DamagedFilesStayInsideTheirBytes) {
  std::mt19937 rng(5);
  const std::string seed = fixture::SampleSelectPaletteFile();
  for (int round = 0; round < 300; ++round) {
    std::string file = seed;
    file.resize(std::uniform_int_distribution<size_t>(0, seed.size())(rng));
    for (int k = 0; k < 4 && !file.empty(); ++k)
      file[std::uniform_int_distribution<size_t>(0, file.size() - 1)(rng)] = static_cast<char>(rng());
    std::vector<uint8_t> bytes(file.begin(), file.end());  // exactly the file, nothing after
    std::array<uint32_t, 256> out{};
    const bool ok = CselPaletteOf(bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()),
                                  static_cast<int32_t>(rng() % 40) - 2, &out);
    if (ok) {
      EXPECT_GE(bytes.size(), 4u + kCselPaletteBytes);
    }
  }
}

}  // namespace
