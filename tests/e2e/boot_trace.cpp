// A test program (not shipped): the real game start-up, frame driver and scene dispatcher
// on a headless window in the current folder, the frames unpaced, the keyboard scripted.
// It prints one line per scene change, "frame scene draws" (draws: the main random
// stream's draw count), and ends with the game's exit code.
//
// The script: the opening and the title run without input until the title waits, then a
// press goes to the main menu; RETURN TITLE (cancel, YES) comes back to the title past its
// movie intro; a press, EXIT GAME and YES end the game. With the argument "ranking" the
// first main menu opens RANKING instead, where a press in the first second is ignored and
// one after it returns to the main menu; EXIT GAME and YES end the game. With the argument
// "select" the first main menu opens VERSUS, PLAYER VS CPU, and once character select has
// run for two seconds (its preview loader busy) Escape is held: the game must end with 0.
#include <cstdio>
#include <memory>
#include <string_view>

#include "HeadlessGame.h"
#include "Quillkit/Dshowtool.h"
#include "platform/input/KeyCodes.h"
#include "scenes/SceneCharaSelect.h"
#include "scenes/SceneMainMenu.h"
#include "scenes/SceneOpening.h"
#include "scenes/SceneRanking.h"
#include "scenes/SceneTitle.h"
#include "shell/RandomStreams.h"
#include "shell/SceneProcess.h"

namespace {

std::shared_ptr<plat::ScriptedInput> Keys;
uint32_t LastScene = 0xFFFFFFFFu;
uint32_t SceneStartFrame = 0;
int TitleVisits = 0;
int MenuVisits = 0;
bool RankingRoad = false;
bool SelectRoad = false;

// A key held on these frames of the current scene (counted from its first frame).
struct Press {
  uint32_t from, to;
  uint8_t key;
};

void HoldKeys(std::initializer_list<Press> presses) {
  const uint32_t at = SceneFrameCounter - SceneStartFrame;
  Keys->keys.fill(0);
  for (const Press& p : presses)
    if (at >= p.from && at <= p.to) Keys->SetKey(p.key, true);
}

// Runs before the scene's own frame: the trace line, unpaced frames and the keys for the
// next poll.
void BeforeScene() {
  FastForwardFrames = 1000;
  if (SceneId != LastScene) {
    std::printf("%u %u %u\n", SceneFrameCounter, SceneId, g_RandomStreams.draw_count);
    std::fflush(stdout);
    LastScene = SceneId;
    SceneStartFrame = SceneFrameCounter;
    if (SceneId == kSceneTitle) ++TitleVisits;
    if (SceneId == kSceneMainMenu) ++MenuVisits;
    if (SceneId == kSceneRanking) std::printf("ranking\n");
  }
  if (SceneId == kSceneTitle) {
    if (TitleVisits == 2 && SceneFrameCounter == SceneStartFrame + 2)
      std::printf("title movie at %.1f s\n", GetMoviePosition());
    // The first visit waits for the movie to pass its intro, the second presses at once.
    const uint32_t press = TitleVisits == 1 ? 900 : 30;
    HoldKeys({{press, press, plat::kKeyC}});
  } else if (SceneId == kSceneMainMenu && RankingRoad && MenuVisits == 1) {
    // Down to RANKING and decide.
    HoldKeys({{10, 10, plat::kKeyS}, {14, 14, plat::kKeyS}, {18, 18, plat::kKeyS}, {22, 22, plat::kKeyS},
              {30, 30, plat::kKeyC}});
  } else if (SceneId == kSceneMainMenu && SelectRoad) {
    // VERSUS, decide; once its page is open, PLAYER VS CPU and decide.
    HoldKeys({{10, 10, plat::kKeyS}, {20, 20, plat::kKeyC}, {80, 80, plat::kKeyS}, {90, 90, plat::kKeyC}});
  } else if (SceneId == kSceneCharaSelect) {
    HoldKeys({{120, 100000, plat::kKeyEscape}});
  } else if (SceneId == kSceneRanking) {
    HoldKeys({{30, 30, plat::kKeyC}, {90, 90, plat::kKeyC}});
  } else if (SceneId == kSceneMainMenu) {
    if (MenuVisits == 1) {
      // Cancel on the root page, then up to YES and decide.
      HoldKeys({{10, 10, plat::kKeyV}, {50, 50, plat::kKeyW}, {60, 60, plat::kKeyC}});
    } else {
      // Down to EXIT GAME (the spacer is passed over), decide, up to YES, decide.
      HoldKeys({{10, 10, plat::kKeyS}, {14, 14, plat::kKeyS}, {18, 18, plat::kKeyS}, {22, 22, plat::kKeyS},
                {26, 26, plat::kKeyS}, {30, 30, plat::kKeyS}, {34, 34, plat::kKeyC}, {80, 80, plat::kKeyW},
                {90, 90, plat::kKeyC}});
    }
  } else {
    Keys->keys.fill(0);
  }
}

int Opening() {
  BeforeScene();
  return static_cast<int>(SceneOpeningProc());
}
int Title() {
  BeforeScene();
  return SceneTitleProc();
}
int MainMenu() {
  BeforeScene();
  return SceneMainMenuProc();
}
int CharaSelect() {
  BeforeScene();
  SceneCharaSelect.Process();
  return 1;
}
int Ranking() {
  BeforeScene();
  return SceneRankingProc();
}

}  // namespace

int main(int argc, char** argv) {
  RankingRoad = argc > 1 && std::string_view(argv[1]) == "ranking";
  SelectRoad = argc > 1 && std::string_view(argv[1]) == "select";
  Keys = tvos_e2e::UseScriptedKeyboard();
  SetSceneProcForTest(kSceneOpening, Opening);
  SetSceneProcForTest(kSceneTitle, Title);
  SetSceneProcForTest(kSceneMainMenu, MainMenu);
  SetSceneProcForTest(kSceneRanking, Ranking);
  SetSceneProcForTest(kSceneCharaSelect, CharaSelect);
  const int code = tvos_e2e::RunHeadlessGame();
  std::printf("exit %d\n", code);
  return code;
}
