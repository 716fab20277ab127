// Whole frames of the ranking screen and the name-entry rows, drawn from the fixture
// pictures and compared with reviewed golden pictures (--update-golden writes them).
#include <gtest/gtest.h>

#include "../MenuWindow/MenuGoldenSupport.h"
#include "fixtures/RankingWriters.h"
#include "fixtures/SampleSelectData.h"
#include "scenes/NameEntry.h"
#include "scenes/SceneRanking.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"

namespace {

class RankingGolden : public tvos_test::MenuGoldenTest {
 protected:
  void SetUp() override {
    MenuGoldenTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(fixture::WriteRankingPictures("."));
    ASSERT_TRUE(fixture::WriteSampleSelectData("."));
    ResetPlayData(&play_data_);
    // A stored name of every kind of place: a long score, a one-letter name, a plate-less
    // character.
    play_data_.Ranking.entries[0] = {123456789, 0, {'A', 'C', 'E', '\0'}, 0, 3, 1, 11, 0};
    play_data_.Ranking.entries[4].name = {'K', '\0', '\0', '\0'};
    play_data_.Ranking.entries[5].character = 16;
    saved_play_data_ = g_PlayData;
    g_PlayData = &play_data_;
  }
  void TearDown() override {
    ReleaseRankingScene();
    SceneId = kSceneNone;
    g_PlayData = saved_play_data_;
    MenuGoldenTest::TearDown();
  }
  PlayDataRecord play_data_{};
  PlayDataRecord* saved_play_data_ = nullptr;
};

TEST_F(RankingGolden, AlongItsTimeline) {
  struct Shot {
    int frames, scroll;
    const char* name;
  };
  for (const Shot s : {Shot{48, 0, "ranking-0.8s.png"}, Shot{96, 0, "ranking-1.6s.png"},
                       Shot{240, 0, "ranking-4.0s.png"}, Shot{240, -20, "ranking-4.0s-scrolled.png"}}) {
    SCOPED_TRACE(s.name);
    RankingViewMode = 1;
    RankingReturnScene = kSceneMainMenu;
    RequestScene(kSceneRanking);
    for (int i = 0; i < s.frames; ++i) {
      GrpResetQueue(nullptr);
      if (i == s.frames - 1) RankingScene.scroll = s.scroll;
      SceneRankingProc();
    }
    ASSERT_EQ(SceneId, kSceneRanking);
    Compare(RenderQueued(), "scenes", s.name);
  }
}

// Both rows over a grey card: player 1 at rank 1 with two letters and the cursor on the
// third, player 2 at rank 10 on its back mark; the cursor's slot on, then off.
TEST_F(RankingGolden, NameEntryRowsMidEntry) {
  ASSERT_TRUE(fixture::WriteNameEntrySheet("."));
  ASSERT_EQ(LoadNameEntryFont(), 1);
  NameEntryRecord& a = NameEntryRecords[0];
  a.state = kNameEntryEntering;
  a.rank = 1;
  a.score = 12345678901ull;  // shows its last nine digits
  a.letters[0] = 10, a.letters[1] = 16, a.letters[2] = 35, a.letters[3] = -1;  // "KQ9"
  a.cursor = 2;
  a.timer = 2999;
  NameEntryRecord& b = NameEntryRecords[1];
  b.state = kNameEntryEntering;
  b.rank = 10;
  b.score = 16500007;
  b.letters[0] = 38, b.letters[1] = kNameEntryBackMark, b.letters[2] = -1, b.letters[3] = -1;
  b.cursor = 1;
  b.timer = 59;
  for (const auto& [blink, name] : {std::pair{0, "name-entry-rows-on.png"}, std::pair{25, "name-entry-rows-off.png"}}) {
    SCOPED_TRACE(name);
    a.blink = b.blink = blink;
    GrpResetQueue(nullptr);
    GrpDrawColorRect(nullptr, 0, 0, 640, 480, 0xFF405060, 0xFF405060, 0xFF202830, 0xFF202830, 1);
    DrawNameEntry(0);
    DrawNameEntry(1);
    Compare(RenderQueued(), "scenes", name);
  }
  ReleaseNameEntryFont();
}

}  // namespace
