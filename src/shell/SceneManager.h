// The scene dispatcher: one current scene id, run once per frame; the battle clean-up when
// the battle is left; the one scene that lives on the heap; the scene base class and the
// common input step of every scene.
#pragma once

#include <cstdint>

enum : uint32_t {
  kSceneNone = 0,
  kSceneBattle = 1,
  kSceneTitle = 2,
  kSceneOpening = 3,
  kSceneStoryEnding = 4,
  kSceneWinnerDemo = 5,
  kSceneVSScreen = 8,
  kSceneStory = 9,
  kSceneNextStage = 10,
  kSceneRanking = 11,
  kSceneOption = 12,
  kSceneDemoVSScreen = 13,
  kSceneCharaSelect = 20,
  kSceneMainMenu = 25,
  kSceneReplayVSMenu = 26,
  kSceneProcTest = 50,
  kSceneNetVSSelect = 100,
  kSceneExit = 255,
};

extern uint32_t SceneId;
extern uint8_t SceneInitRequest;
extern uint32_t SceneFrameCounter;

// Words of the network key exchange that the scenes and the key exchange share.
extern uint32_t NetFrameHeld;
extern uint32_t NetFrameHeldSeen;
// The flags of the next local key entry: the transport's pending flags.
extern uint32_t& NetSendFlags;
extern uint32_t NetReceivedFlags[2];
extern uint32_t NetReadyCounts[2];

// Writes both words; the new scene starts at the next dispatch.
void RequestScene(uint32_t id);

class CSceneProcessBase {
 public:
  CSceneProcessBase() = default;
  virtual ~CSceneProcessBase() = default;
  virtual int Process() = 0;
  // Reset, then the held-frame words cleared.
  virtual void Start();
  // The key-exchange flags of both sides cleared.
  virtual void Reset();
  virtual void Update() {}
};

// 1 to go on, 0 to end the program after this frame.
int RunScenes();
int DispatchScene();
void ExitBattleCleanup();
// 1 when the scene may run its frame logic, 0 while the network key exchange holds it.
int SceneInputStep();
void GoNetVSSelect(uint32_t result_code);
void GoNextArcadeStage();

// The network versus select scene while it exists.
CSceneProcessBase* HeapScene();
// Deletes the heap scene (shut-down).
void ReleaseHeapScene();
// Back to the state before the first frame, the heap scene deleted (tests).
void ResetSceneDispatcher();

// Tests run their own body for a scene id in place of the table's (null removes it).
using SceneProcForTest = int (*)();
void SetSceneProcForTest(uint32_t id, SceneProcForTest proc);
