// A story page drawn whole and compared with a reviewed golden picture (--update-golden
// writes it): two speakers' faces and name plates, the page with a reading, the window band.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../MenuWindow/MenuGoldenSupport.h"
#include "media/FontFile.h"
#include "PictureCards.h"
#include "scenes/StoryDisplay.h"
#include "scenes/StoryScript.h"
#include "shell/AppJoystick.h"
#include "shell/SceneManager.h"

namespace {

using tvos_test::WriteCard;

class StoryGolden : public tvos_test::MenuGoldenTest {
 protected:
  void SetUp() override {
    MenuGoldenTest::SetUp();
    if (IsSkipped()) return;
    LoadGlyphFonts();
    SceneId = kSceneStory;
    LocalPlayerSide = 0;
    WriteCard("story/st_face/st_face00_00", 192, 320, 0xFF3050A0, 6);
    WriteCard("story/st_face/st_face01_00", 192, 320, 0xFFA04030, 6);
    WriteCard("story/st_name/st_name00_00", 160, 32, 0xFF205020, 6);
    WriteCard("story/st_name/st_name00_01", 160, 32, 0xFF502050, 6);
    WriteCard("story/window/st_win00", 128, 236, 0xC0102040, 6);
    WriteCard("story/window/window01", 512, 512, 0xFFE0C000, 6);
  }
  void TearDown() override {
    EndStory();
    ReleaseGlyphFonts();
    SceneId = kSceneNone;
    MenuGoldenTest::TearDown();
  }
};

TEST_F(StoryGolden, PageWithTwoFacesAndAReading) {
  // Speaker 1 talks first, then speaker 0's two-line page: a reading over the second letter
  // of each line, the first line's drawn as a whole strip, the second's as far as it goes.
  const std::string script =
      "FC 1 1 0\r\nXM 1 0\r\n\x82\x60\\\r\nFC 0 0 0\r\nXM 0 0\r\n"
      "\x82\x72\x82\x73<\x82\xA0\x82\xA2>\x82\x6E\x82\x71\x82\x78\r\n"
      "\x82\xA0\x82\xA2<\x82\xA9\x82\xC8>\x82\xA4\\\r\nED\r\n";
  SetStoryScriptText(script.data(), script.size());
  InitStoryDisplay();
  StoryInput in;
  in.active = 1;
  RunStoryScript(in);
  RunStoryScript(in);
  in.advance = 1;
  RunStoryScript(in);  // the first page completes
  RunStoryScript(in);  // and ends
  in.advance = 0;
  for (int i = 0; i < 12; ++i) {
    RunStoryScript(in);
    GrpResetQueue(nullptr);
  }
  in.advance = 1;
  RunStoryScript(in);  // the page completes: the page-end cursor shows after its last letter
  in.advance = 0;
  GrpResetQueue(nullptr);
  GrpDrawColorRect(nullptr, 0, 0, 640, 480, 0xFF406080, 0xFF406080, 0xFF102030, 0xFF102030, 1);
  RunStoryScript(in);
  ASSERT_EQ(StoryScript.current_slot, 0);
  EXPECT_EQ(StoryDisplay.slots[0].shown, 9);
  EXPECT_EQ(StoryDisplay.slots[0].length, 9);
  Compare(RenderQueued(), "scenes", "story-page.png");
}

}  // namespace
