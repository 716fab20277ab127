// The VS screens that lead into every battle: scene 8 before a real battle and scene 13,
// the attract loop's demonstration. Both prepare the coming battle, show the VS demo while
// the character loader thread works, and once it has ended leave for the battle, the title
// or the network select scene.
#pragma once

#include <array>
#include <cstdint>

#include "net/WSServerClient.h"
#include "shell/SceneManager.h"

class CCharaDataLoader;

// Results of GetResult, FilterResult and ApplyVSScreenResult.
enum : int32_t {
  kVSResultWait = 0,
  kVSResultBattle = 1,
  kVSResultTitle = 2,
  kVSResultLeave = 3,  // the screen chose the next scene itself
};

// Bits of the normal screen's netFlags.
constexpr uint32_t kVSNetSessionEnded = 1u << 0;
constexpr uint32_t kVSNetLinkClosed = 1u << 1;
constexpr uint32_t kVSNetSendFailed = 1u << 2;
constexpr uint32_t kVSReadySendError = 0x01028001u;

class CSceneVSScreenBase : public CSceneProcessBase {
 public:
  int Process() override;
  void Update() override {}
  virtual uint32_t GetSceneId() = 0;
  // 1 on success; *hidden_side is the side the VS demo shows as unknown, or -1.
  virtual int SetupMatch(int32_t* hidden_side) = 0;
  virtual void CheckSkip() = 0;
  virtual void EndFrameHook() = 0;
  virtual int32_t GetResult() = 0;
  virtual int32_t FilterResult(int32_t result);
  virtual void Leave();
  // 0 stops the frame before anything else runs or is drawn.
  virtual int IsReady();

  // The first frame's set-up; 0 when the loader thread could not be started.
  int InitVSScreen();
  void StepVSScreen();
  int32_t PollLoaderResult();
  void ApplyVSScreenResult(int32_t result);
  void EndVSScreen();
};

class CSceneNormalVSScreen : public CSceneVSScreenBase {
 public:
  uint32_t GetSceneId() override { return kSceneVSScreen; }
  int SetupMatch(int32_t* hidden_side) override;
  void CheckSkip() override {}
  void EndFrameHook() override {}
  int32_t GetResult() override;
  int IsReady() override;

  uint32_t state = 0;  // 0 before set-up, 1 local, 2 network ready not sent, 3 ready sent
  uint32_t netFlags = 0;
  uint32_t netErrorCode = 0;
  // The link the ready messages travel on; a test gives each of two screens its own.
  CWSServerClient* transport = &WSServerClient;
};

class CSceneDemoVSScreen : public CSceneVSScreenBase {
 public:
  uint32_t GetSceneId() override { return kSceneDemoVSScreen; }
  int SetupMatch(int32_t* hidden_side) override;
  void CheckSkip() override;
  void EndFrameHook() override {}
  int32_t GetResult() override;

  uint32_t skipRequested = 0;
};

extern CSceneNormalVSScreen SceneNormalVSScreen;  // 8
extern CSceneDemoVSScreen SceneDemoVSScreen;      // 13

// The loader the screens drive: the program's own thread loader; tests put a double here.
extern CCharaDataLoader* VSScreenLoader;

// Frees everything a battle loaded, the sprite-texture cache last.
void ReleaseBattleData();
// The normal screen's pairing: opponent, stage, music and recovery modes; the hidden side.
int32_t SetupVSPairing();
// A style among 0..2 that the player may use, drawn on the main stream; stored and returned.
int32_t PickRandomCpuStyle(int player);
// 1 when the normal screen may end: an opponent found, a skip, or the demo finished.
int IsVSScreenDone();

// The home stage of a character, 0 (a random stage) outside the table.
constexpr int kHomeStageCount = 37;
int32_t HomeStageOf(int32_t character);

// The extra battle's opponent and stage.
constexpr int32_t kExtraOpponent = 51;
constexpr uint32_t kExtraOpponentStyle = 9;
constexpr uint32_t kExtraStage = 18;
