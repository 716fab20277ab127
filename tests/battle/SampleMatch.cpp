// The sample battle of the determinism suite and the scene tests.
#include "battle/SampleMatch.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <sstream>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"
#include "Quillkit/IniFile.h"
#include "Quillkit/Vdx6Draw.h"
#include "Replay/ReplayRecorder.h"
#include "Sound/soundproc.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFixture.h"
#include "battle/BattleEnd.h"
#include "battle/BattleStageData.h"
#include "battle/BattleStageList.h"
#include "battle/CharaLoader.h"
#include "battle/GaugeGraphics.h"
#include "battle/SceneBattle.h"
#include "fixtures/SampleBattleData.h"
#include "platform/audio/Audio.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "shell/AppJoystick.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"
#include "shell/SpineLinks.h"
#include "platform/sys/Clock.h"
#include "support/TempDir.h"

namespace match {

namespace {

constexpr int32_t kSampleStage = 1;
constexpr std::array<int32_t, 2> kSampleCharas = {0, 11};

// Pads 0 and 1 give what the test set; the others nothing.
class ScriptedPads final : public CInputManagerBase {
 public:
  std::array<RawPadState, 2> pads{};
  bool Init(plat::Window*) override { return true; }
  void Shutdown() override {}
  void Poll() override {}
  bool IsQuitKeyDown() override { return false; }
  void GetPadState(int player, RawPadState* state) override {
    if (player >= 0 && player < static_cast<int>(pads.size())) *state = pads[static_cast<size_t>(player)];
  }
  bool IsExitRequested() override { return false; }
  bool IsReservedQuery() override { return false; }
  bool IsCoinInserted(int) override { return false; }
};

struct Suite {
  tvos_test::ScopedTempDir dir;
  GameDataRecord options;
  ScriptedPads pads;
  CAppJoystick joystick;
  CInputManagerBase* saved_input = nullptr;
  CAppJoystick* saved_joystick = nullptr;
  GameDataRecord* saved_options = nullptr;
  BattleSnapshot loaded;
  bool ready = false;
};
std::unique_ptr<Suite> TheSuite;

void SetUpScenarioA() {
  GameMode = kGameModeCpuVersusCpu;
  BattleStageNumber = kSampleStage;
  for (size_t i = 0; i < g_PlayerSetup.size(); ++i) {
    PlayerSetupRecord& r = g_PlayerSetup[i];
    r = PlayerSetupRecord();
    r.character = i < kSampleCharas.size() ? kSampleCharas[i] : -1;
    r.side = static_cast<uint32_t>(i & 1);
    r.palette = static_cast<uint32_t>(i & 1);
    r.cpu = 1;
    r.size = 100;
  }
}

// What the VS screen does: the loader thread, asked once per frame, then the links.
bool LoadScenarioA() {
  SetUpScenarioA();
  if (!g_CharaDataLoader.Start()) return false;
  for (int wait = 0; wait < 3000 && !g_CharaDataLoader.IsDone(); ++wait) plat::Sleep(10);
  if (!g_CharaDataLoader.IsDone()) return false;
  g_CharaDataLoader.Finish();
  LinkCharaSlotData();
  return LoadBgStage() == 1;
}

// The battle's leaving releases the stage and the faces; each run starts with them loaded.
void ReloadLeftBehind() {
  if (CurrentStage.index != kSampleStage) {
    LoadBgDataFile(kSampleStage, 1);
    LoadBgStage();
  }
  for (int32_t slot = 0; slot < kHudFaceSetCount; ++slot) {
    if (BattleCharas[static_cast<size_t>(slot)].in_use && !HudFaceSets[static_cast<size_t>(slot)].face) {
      LoadCharaFaceGraphics(slot, g_PlayerSetup[static_cast<size_t>(slot)].character,
                            static_cast<int32_t>(g_PlayerSetup[static_cast<size_t>(slot)].side));
    }
  }
}

}  // namespace

uint64_t SharedStateHash() {
  // The local side and its play-time counter are set aside, hashed as zero and put back.
  const uint8_t side = LocalPlayerSide;
  std::array<int32_t, kSideCount> play_time{};
  for (size_t s = 0; s < play_time.size(); ++s) {
    play_time[s] = SideProgress[s].progress[kProgressPlayTime];
    SideProgress[s].progress[kProgressPlayTime] = 0;
  }
  LocalPlayerSide = 0;
  const uint64_t hash = HashBattleState();
  LocalPlayerSide = side;
  for (size_t s = 0; s < play_time.size(); ++s) SideProgress[s].progress[kProgressPlayTime] = play_time[s];
  return hash;
}

int FirstDifferentFrame(const MatchTrace& a, const MatchTrace& b) {
  const size_t n = std::min(a.hashes.size(), b.hashes.size());
  for (size_t f = 0; f < n; ++f) {
    if (a.hashes[f] != b.hashes[f] || a.draw_counts[f] != b.draw_counts[f]) return static_cast<int>(f);
  }
  return a.hashes.size() == b.hashes.size() ? -1 : static_cast<int>(n);
}

std::string TraceText(const MatchTrace& trace) {
  std::string out;
  char line[64];
  for (size_t f = 0; f < trace.hashes.size(); ++f) {
    std::snprintf(line, sizeof line, "%zu %016" PRIx64 " %" PRIu32 "\n", f, trace.hashes[f], trace.draw_counts[f]);
    out += line;
  }
  return out;
}

bool ParseTraceText(const std::string& text, MatchTrace* trace) {
  std::istringstream in(text);
  std::string line;
  *trace = MatchTrace{};
  while (std::getline(in, line)) {
    size_t frame = 0;
    uint64_t hash = 0;
    uint32_t count = 0;
    if (std::sscanf(line.c_str(), "%zu %" SCNx64 " %" SCNu32, &frame, &hash, &count) != 3) return false;
    if (frame != trace->hashes.size()) return false;
    trace->hashes.push_back(hash);
    trace->draw_counts.push_back(count);
  }
  return true;
}

void SampleMatch::SetUpTestSuite() {
  // Whatever earlier tests left in the battle state would become part of the loaded state.
  fixture::ResetBattleStateToStart();
  TheSuite = std::make_unique<Suite>();
  Suite& s = *TheSuite;
  ASSERT_EQ(InitD3DSystem(), 1);
  InitGrpManager();
  DeviceRequest r;
  r.window = nullptr;
  r.width = 640;
  r.height = 480;
  ASSERT_EQ(CreateD3DDevice(r), 1);
  CreateFrameTextures();
  plat::SetAudioBackend(plat::AudioBackend::kNull);
  ASSERT_EQ(InitSound(), 1);
  ASSERT_TRUE(fixture::WriteSampleBattleData("."));
  ResetGameData(&s.options);
  s.saved_options = g_GameData;
  g_GameData = &s.options;
  s.saved_input = InputManager;
  InputManager = &s.pads;
  s.saved_joystick = AppJoystick;
  s.joystick.UpdateKeyMaps();
  AppJoystick = &s.joystick;
  CIniFile ini;
  ASSERT_TRUE(ini.Open(kCharaSelectListPath));
  ASSERT_EQ(LoadCharaSelectList(&ini), 1);
  ini.Delete();
  ASSERT_EQ(LoadTypeFile(), 1);
  ASSERT_EQ(LoadVectorFile(), 1);
  LoadFinishList();
  ASSERT_EQ(LoadBgList(), 1);
  LoadGaugeGraphics();
  LoadBattleEffectTextures();
  BattleMaxVitality = 11400;
  ASSERT_TRUE(LoadScenarioA());
  s.loaded = SaveBattleState();
  s.ready = true;
}

void SampleMatch::TearDownTestSuite() {
  Suite& s = *TheSuite;
  g_CharaDataLoader.Finish();
  ReleaseCharaSlotsAndSounds();
  ClearSpriteTextureCache();
  for (int32_t slot = 0; slot < kHudFaceSetCount; ++slot) FreeCharaFaceGraphics(slot);
  EffectOwnerChara = BattleChara();
  ReleaseBgStage();
  ReleaseBgList();
  FreeBattleEffectTextures();
  ReleaseGaugeGraphics();
  ShutdownSound();
  plat::SetAudioBackend(plat::AudioBackend::kSdl);
  FreeCharaSelectList();
  FreeTypeData();
  FreeFinishList();
  FreeVectorTables();
  InputManager = s.saved_input;
  AppJoystick = s.saved_joystick;
  g_GameData = s.saved_options;
  ReleaseFrameTextures();
  ShutdownGrpManager();
  ShutdownD3DSystem();
  ResetSceneDispatcher();
  TheSuite.reset();
}

void SampleMatch::SetUp() { ASSERT_TRUE(TheSuite && TheSuite->ready); }

void SampleMatch::TearDown() {
  BattleEndTransport = ProgramNetEndTransport();
  Pads() = {};
}

std::array<RawPadState, 2>& SampleMatch::Pads() { return TheSuite->pads.pads; }

std::vector<uint32_t> SampleMatch::FramePixels() {
  std::vector<uint32_t> pixels(640 * 480);
  gpu::Surface* target = g_pD3DDevice->GetRenderTarget(0);
  for (int y = 0; y < 480; ++y) {
    const uint32_t* row = target->Row32(y);
    std::copy(row, row + 640, pixels.begin() + static_cast<ptrdiff_t>(y) * 640);
  }
  target->Release();
  return pixels;
}

MatchTrace SampleMatch::Run(const MatchOptions& options) {
  Suite& s = *TheSuite;
  RestoreBattleState(s.loaded);
  ReloadLeftBehind();
  EmptyMainQueue();
  RandInitAllFromTime(options.seed);
  s.options.StageAnimation = options.stage_animation ? 0 : 1;
  Pads() = {};
  ResetSceneDispatcher();
  SceneId = kSceneBattle;
  SceneInitRequest = 1;
  SceneBattle.end_sync = kEndSyncRunning;
  MatchTrace trace;
  for (int frame = 0; frame < options.frames; ++frame) {
    if (options.before_frame) options.before_frame(frame);
    const bool first = SceneInitRequest != 0;
    if (first && options.fight_at_once) {
      InitBattleScene();
      BattlePhase = 255;
      BattleClockHold = 0;
    }
    RunScenes();
    if (options.render) {
      SetFrameRenderTargets(false);
      ExecuteMainQueue();
    }
    EmptyMainQueue();
    trace.hashes.push_back(SharedStateHash());
    trace.draw_counts.push_back(g_RandomStreams.draw_count);
    if (options.after_frame) options.after_frame(frame);
    if (SceneId != kSceneBattle) break;
  }
  trace.end_scene = SceneId;
  // A run that left the battle has the clean-up of the next dispatch still to come.
  if (SceneId != kSceneBattle) RunScenes();
  return trace;
}

std::string SampleMatch::FieldDifferingAt(const MatchOptions& a, const MatchOptions& b, int frame) {
  auto state_at = [&](const MatchOptions& options) {
    MatchOptions o = options;
    o.frames = frame + 1;
    Run(o);
    // The hashed state, with the peer-local words set aside as the hash sets them.
    const uint8_t side = LocalPlayerSide;
    LocalPlayerSide = 0;
    for (SideProgressRecord& p : SideProgress) p.progress[kProgressPlayTime] = 0;
    BattleSnapshot snapshot = SaveBattleState();
    LocalPlayerSide = side;
    return snapshot;
  };
  const BattleSnapshot sa = state_at(a);
  const BattleSnapshot sb = state_at(b);
  const std::string field = FirstStateDifference(sa, sb);
  return field.empty() ? "draw counter" : field;
}

std::string SampleMatch::CompareRuns(const MatchOptions& a, const MatchOptions& b) {
  const MatchTrace ta = Run(a);
  const MatchTrace tb = Run(b);
  const int frame = FirstDifferentFrame(ta, tb);
  if (frame < 0) return "";
  return "frame " + std::to_string(frame) + ", field " + FieldDifferingAt(a, b, frame);
}

}  // namespace match
