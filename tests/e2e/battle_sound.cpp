// A test program (not shipped) for what a battle sounds like: a player (who presses nothing)
// against the CPU through the real program on the sample set, headless, at its own pace, with
// the music turned off in the options so that the battle's own sounds are what is heard. The
// opening scene stands in for character select and the VS screen, as in battle_match.cpp.
//
// While the fight runs, each frame in which a fighter's life drops is a hit; once a few hits
// were seen the player presses Start and the battle pauses under the pause menu, which stays
// open until the program ends. Each moment is printed with how far the audio device had
// written its output then (SDL's "disk" driver, SDL_DISKAUDIOFILE), in bytes of 16-bit stereo:
// "hit BYTES" per hit, "paused BYTES" when the pause opened, "quiet BYTES BYTES" for a
// stretch well into the pause; a script then listens there.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "HeadlessGame.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "platform/input/KeyCodes.h"
#include "scenes/GameMode.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"
#include "Sound/soundproc.h"

namespace {

constexpr uint32_t kFightPhase = 255;
constexpr int kHitsBeforePause = 4;
constexpr int kStartHeldFrames = 4;
// The stretch of the pause that must be silent: from one second in (a sound started at the
// last hit has ended by then) for a second and a half.
constexpr uint32_t kQuietFrom = 60, kQuietTo = 150;
constexpr uint32_t kFrameLimit = 60 * 90;
constexpr int32_t kMusicOff = 21;  // the option's music volume step "OFF"

std::shared_ptr<plat::ScriptedInput> Keys;
bool Loading = false;
uint32_t BattleFrames = 0;
int32_t LastLife[kBattleCharaCount] = {};
bool Fighting = false;
int Hits = 0;
int StartHeld = 0;
uint32_t PausedAt = 0;
uint32_t QuietFromBytes = 0;
bool Done = false;

unsigned long long AudioBytes() {
  const char* file = std::getenv("SDL_DISKAUDIOFILE");
  std::error_code ec;
  const auto size = file ? std::filesystem::file_size(file, ec) : 0;
  return ec ? 0 : static_cast<unsigned long long>(size);
}

void Stop(const char* why) {
  std::printf("end: %s after %u battle frames, %d hits\n", why, BattleFrames, Hits);
  std::fflush(stdout);
  Done = true;
  RequestScene(kSceneExit);
}

int VSScreenStandIn() {
  if (!Loading) {
    if (!tvos_e2e::LoadRoster()) {
      Stop("no roster");
      return 1;
    }
    g_GameData->BgmVolume = kMusicOff;
    ApplyVolumeSettings();
    GameMode = kGameModeVersusCpu;
    Loading = tvos_e2e::StartSampleBattleLoad(false);
    if (!Loading) Stop("the loader did not start");
    return 1;
  }
  tvos_e2e::FinishSampleBattleLoad();
  return 1;
}

// A life that dropped since the last frame: a hit (the round's start fills the lives, so the
// first fight frame only takes them).
void WatchHits() {
  const bool fight = BattlePhase == kFightPhase && RoundEndState == 0;
  for (size_t i = 0; i < BattleCharas.size(); ++i) {
    const BattleChara& c = BattleCharas[i];
    const int32_t life = c.in_use ? c.object.life : 0;
    if (fight && Fighting && life < LastLife[i] && PausedAt == 0) {
      ++Hits;
      std::printf("hit %llu\n", AudioBytes());
    }
    LastLife[i] = life;
  }
  Fighting = fight;
}

int WatchedBattle() {
  FastForwardFrames = 0;
  Keys->keys.fill(0);
  if (Hits >= kHitsBeforePause && PausedAt == 0 && StartHeld < kStartHeldFrames) {
    Keys->SetKey(plat::kKeyQ, true);
    ++StartHeld;
  }
  SceneBattle.Process();
  ++BattleFrames;
  if (Done) return 1;
  WatchHits();
  if (BattlePaused && PausedAt == 0) {
    PausedAt = BattleFrames;
    std::printf("paused %llu\n", AudioBytes());
  }
  if (PausedAt != 0 && BattleFrames == PausedAt + kQuietFrom) QuietFromBytes = static_cast<uint32_t>(AudioBytes());
  if (PausedAt != 0 && BattleFrames == PausedAt + kQuietTo) {
    std::printf("quiet %u %llu\n", QuietFromBytes, AudioBytes());
    Stop(BattlePaused ? "paused" : "the pause ended by itself");
  } else if (RoundEndState != 0 && PausedAt == 0) {
    Stop("the round ended before the pause");
  } else if (BattleFrames > kFrameLimit) {
    Stop("frame limit");
  }
  std::fflush(stdout);
  return 1;
}

int Elsewhere() {
  if (!Done) Stop("the battle left");
  return 1;
}

}  // namespace

int main() {
  Keys = tvos_e2e::UseScriptedKeyboard();
  SetSceneProcForTest(kSceneOpening, VSScreenStandIn);
  SetSceneProcForTest(kSceneBattle, WatchedBattle);
  for (const uint32_t next : {kSceneTitle, kSceneWinnerDemo, kSceneVSScreen, kSceneStory, kSceneNextStage,
                              kSceneRanking, kSceneCharaSelect, kSceneNetVSSelect, kSceneMainMenu}) {
    SetSceneProcForTest(next, Elsewhere);
  }
  const int code = WinMain(nullptr, nullptr, "", 1);
  return Done ? code : 1;
}
