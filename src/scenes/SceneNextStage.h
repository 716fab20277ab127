// Scene 10 between two arcade battles: the world map with the route so far, the next
// location and opponent, for about ten seconds; a second player may interrupt it as a
// challenger. The map also runs without the scene, driven by the process-test scene.
#pragma once

#include <array>
#include <cstdint>

#include "Quillkit/D3D_Tools.h"
#include "shell/SceneManager.h"

class CSceneNextStage : public CSceneProcessBase {
 public:
  int Process() override;
  void Update() override;
};
extern CSceneNextStage SceneNextStage;  // 10

constexpr int kMapEntries = 16;
constexpr int kMapLocations = 22;
constexpr int kStageLocationCount = 100;
constexpr int32_t kNoLocation = 21;

struct NextStageMapEntry {
  uint32_t stage = 0;
  uint32_t opponent = 0;
  uint32_t hidden = 0;
};

struct NextStageMapRecordType {
  uint32_t character = 0;
  std::array<NextStageMapEntry, kMapEntries> entries{};
  uint32_t count = 0;
  uint32_t position = 0;
  // The entry at the position, or null when the position lies outside the entries.
  const NextStageMapEntry* Current() const {
    return position < static_cast<uint32_t>(kMapEntries) ? &entries[position] : nullptr;
  }
};
extern NextStageMapRecordType NextStageMapRecord;

struct NextStageClock {
  uint32_t frame = 0;
  float T = 0;
  std::array<float, 2> layer{};
  uint32_t buttons = 0;
  uint32_t mapDone = 0;
};
extern NextStageClock NextStageMap;

// The key-time path of one layer: lengths end with a value <= 0.
struct KeyTimeline {
  float start = 0;
  float time = 0;
  uint32_t phase = 0;
  float in_phase = 0;
  float progress = 0;
};
void AdvanceKeyTimeline(KeyTimeline* state, const float* lengths);

// The player side's route as the map shows it; BattleStageNumber takes the current stage.
void BuildNextStageMapRecord();
void InitNextStage();
// The map of the filled record loaded, its clock at 0 and its music started: the part of
// the scene's start that the map needs when it runs without the scene.
void StartNextStageMap();
void LoadNextStageMap();
void ReleaseNextStageMap();
void DrawNextStageMap();
void TickNextStageMap();

int32_t LocationOfStage(int32_t stage);

constexpr int kNextStageMusic = 85;
