// Whole frames of the VS demo, the next-stage map and the staff roll drawn from the sample
// pictures, compared with reviewed golden pictures (--update-golden writes them).
#include <gtest/gtest.h>

#include "../MenuWindow/MenuGoldenSupport.h"
#include "fixtures/SampleSelectData.h"
#include "fixtures/SampleVSData.h"
#include "scenes/SceneNextStage.h"
#include "scenes/StaffRoll.h"
#include "scenes/VSDemo.h"

namespace {

// The screens keep their pictures in globals, so the fixture writes the sample files before each
// test and releases everything after it.
class VSScreensGolden : public tvos_test::MenuGoldenTest {
 protected:
  void SetUp() override {
    MenuGoldenTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so this override has to stop by
    // itself before it writes any files.
    if (IsSkipped()) return;
    ASSERT_TRUE(fixture::WriteSampleVSData("."));
    ASSERT_TRUE(fixture::WriteSampleSelectData("."));
  }
  // Runs after a skipped or failed SetUp as well, so the releases must cope with nothing loaded.
  // The base part comes last, mirroring SetUp.
  void TearDown() override {
    ReleaseVSDemoCutIns();
    ReleaseVSDemoPortraits();
    ReleaseVSDemoInfoGraphics();
    ReleaseMovieTexture(&VSDemoPictures.movie);
    ReleaseNextStageMap();
    ReleaseStaffRoll();
    ResetStaffRoll();
    VSDemoEntry = {};
    MenuGoldenTest::TearDown();
  }
};

TEST_F(VSScreensGolden, VSDemoPanelsPortraitsAndStrips) {
  VSDemoEntry[0] = {11, 0, 9, 1};
  VSDemoEntry[1] = {22, 1, 3, 8};
  StartVSDemo();
  ASSERT_NE(VSDemoPictures.panels[0].target, nullptr);
  struct Shot {
    float t;
    const char* name;
  };
  for (const Shot s : {Shot{1.0f, "vs_demo_1.0s.png"}, Shot{3.0f, "vs_demo_3.0s.png"}, Shot{6.5f, "vs_demo_6.5s.png"}}) {
    SCOPED_TRACE(s.name);
    // The clock is set by hand, so one update reaches each shot without playing the frames before
    // it.
    VSDemo.t = s.t;
    GrpResetQueue(nullptr);
    UpdateVSDemo();
    RenderVSDemoPanels();
    DrawVSDemoPortraits();
    DrawVSDemoInfo();
    Compare(RenderQueued(), "scenes", s.name);
  }
}

TEST_F(VSScreensGolden, NextStageMapSevenSecondsIn) {
  NextStageMapRecordType& r = NextStageMapRecord;
  r = NextStageMapRecordType{};
  r.character = 11;
  r.count = 4;
  r.position = 1;
  const uint32_t opponents[4] = {11, 22, 0, 51};
  // The third entry alone gets 1 in its last field; it is also the one with opponent 0.
  for (uint32_t i = 0; i < 4; ++i) r.entries[i] = {1, opponents[i], i == 2 ? 1u : 0u};
  LoadNextStageMap();
  NextStageMap = NextStageClock{};
  while (NextStageMap.T < 7.0f) TickNextStageMap();
  GrpResetQueue(nullptr);
  DrawNextStageMap();
  Compare(RenderQueued(), "scenes", "next_stage_7.0s.png");
}

TEST_F(VSScreensGolden, StaffRollScrollingThenItsLogo) {
  ResetStaffRoll();
  LoadStaffRoll();
  ASSERT_EQ(StaffRoll.lines[11].page, 1);
  for (int i = 0; i < 400; ++i) UpdateStaffRoll();
  GrpResetQueue(nullptr);
  DrawStaffRoll();
  Compare(RenderQueued(), "scenes", "staff_roll_scrolling.png");
  // One update receives the skip, and 90 more follow before the logo frame is drawn.
  StaffRollInput = kStaffRollSkip;
  UpdateStaffRoll();
  for (int i = 0; i < 90; ++i) UpdateStaffRoll();
  GrpResetQueue(nullptr);
  DrawStaffRoll();
  Compare(RenderQueued(), "scenes", "staff_roll_logo.png");
}

}  // namespace
