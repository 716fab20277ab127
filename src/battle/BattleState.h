// The whole battle state as one walk over every battle record and global, and the three
// things built on it: a hash that replays and network peers can compare, a snapshot that
// saves and restores the state in place, and the name of the first field in which two
// snapshots differ.
//
// Adding a global: list it in VisitBattleState, where its subsystem's block is. Adding a
// record field: see BattleObjects.h. Floats are taken by their bit pattern, links between
// objects as pool numbers; pointers into loaded data are hashed as present or not (they are
// resolved again from pattern and frame every battle frame) and kept as they are by the
// snapshot, which lives only inside one run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "Replay/ReplayRecorder.h"
#include "battle/BattleCamera.h"
#include "battle/BattleCommands.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleHud.h"
#include "battle/BattleObjects.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleParticles.h"
#include "battle/BattlePasses.h"
#include "battle/BattleReset.h"
#include "battle/BattleSetup.h"
#include "battle/BattleSound.h"
#include "battle/BattleStage.h"
#include "battle/CharaDataSet.h"
#include "battle/CharaDraw.h"
#include "battle/CharaSprites.h"
#include "battle/CpuOpponent.h"
#include "battle/EffectObjects.h"
#include "battle/FrameConditions.h"
#include "battle/HudCounters.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "battle/StateHash.h"
#include "battle/SystemEffects.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "scenes/StoryDisplay.h"
#include "scenes/StoryScript.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "training/BattleMenuHooks.h"

int32_t DataSetLinkIndex(const CharaDataSet* set);
CharaDataSet* DataSetFromLinkIndex(int32_t index);

template <class V>
void VisitBattleState(V& v) {
  // The battle frame.
  v("BattlePaused", BattlePaused);
  v("BattleFrameCount", BattleFrameCount);
  v("BattleClockHold", BattleClockHold);
  v("GlobalStopFrames", GlobalStopFrames);
  v("PendingStopFrames", PendingStopFrames);
  v("SlowMotionFrames", SlowMotionFrames);
  v("PendingSlowMotionFrames", PendingSlowMotionFrames);
  v("TimeStopFrames", TimeStopFrames);
  v("ScreenShakeFrames", ScreenShakeFrames);
  v("ScreenShakeKind", ScreenShakeKind);
  v("SimulatedFrameCount", SimulatedFrameCount);
  v("BattleSimulating", BattleSimulating);
  v("EndOfBattleCode", EndOfBattleCode);
  v("RoundIndex", RoundIndex);
  v("FightFrameCount", FightFrameCount);
  v("MatchFightFrameCount", MatchFightFrameCount);
  v("DemoBattleFlag", DemoBattleFlag);
  v("ChallengerState", ChallengerState);
  v("SlowMotionGateOpen", SlowMotionGateOpen);
  v("BattleTimerRan", BattleTimerRan);
  v("PlayerTimerBlocks", PlayerTimerBlocks);
  v("BattleMaxVitality", BattleMaxVitality);
  v("ScreenFadeColour", ScreenFadeColour);
  // The random streams.
  VisitSimulationStreams(v, g_RandomStreams);
  // Setup, rules and match progress.
  v("PlayerSetup", g_PlayerSetup);
  v.Record("BattleRules", g_BattleRules);
  v("GameMode", GameMode);
  v("ArcadeVariant", ArcadeVariant);
  v("RoundBonusCounter", RoundBonusCounter);
  v("KoCharaNo", KoCharaNo);
  v("BattleStageNumber", BattleStageNumber);
  v("BattleMusicNumber", BattleMusicNumber);
  v("SideProgress", SideProgress);
  v("LocalPlayerSide", LocalPlayerSide);
  // The objects.
  v("BattleCharas", BattleCharas);
  v("BattleEffects", BattleEffects);
  v("BattleTeams", BattleTeams);
  v("CharaPriorityOrder", CharaPriorityOrder);
  // Round flow.
  v("BattlePhase", BattlePhase);
  v("RoundEndState", RoundEndState);
  v("RoundEndWait", RoundEndWait);
  v("RoundEndCounter", RoundEndCounter);
  v("KoCauseWord", KoCauseWord);
  v("FinalRoundMarker", FinalRoundMarker);
  v("RoundTimer", RoundTimer);
  v("HudSlide", HudSlide);
  v("HudSlideTarget", HudSlideTarget);
  v("BattleStartFactor", BattleStartFactor);
  v("HudOffByte", HudOffByte);
  v("DrawOffByte", DrawOffByte);
  v("HideChara32", HideChara32);
  v("LastFinishType", LastFinishType);
  v("SpecialKnockoutSetting", SpecialKnockoutSetting);
  v("SideWinRecords", SideWinRecords);
  v("RoundWinner", RoundWinner);
  v("MatchLoserFlag", MatchLoserFlag);
  v("RoundKoKind", RoundKoKind);
  v("RoundEndSkip", RoundEndSkip);
  v("MatchResultCode", MatchResultCode);
  v("WinScreenLoserCharaNo", WinScreenLoserCharaNo);
  v("WipeCounter", WipeCounter);
  v.Record("ArcadeScore", ArcadeScore);
  v.Record("ArcadeEndFade", ArcadeEndFade);
  // The HUD's shown values, its heat flag and its dial fade.
  v("HudSideStates", HudSideStates);
  v("HudHeatActive", HudHeatActive);
  v("HudDialFade", HudDialFade);
  // Hits, conditions, effects, stage and CPU.
  v("HitStopRequestWord", HitStopRequestWord);
  v("ScoreLockWord", ScoreLockWord);
  v("NoticeLists", NoticeLists);
  v("ConditionVariables", ConditionVariables);
  v("SparkCount", SparkCount);
  v("BattleParticles", BattleParticles);
  v("EffectPatternFilter", EffectPatternFilter);
  v("TeamPartnerVisible", TeamPartnerVisible);
  v("TrailHistories", TrailHistories);
  v.Record("StageLights", StageLights);
  v.Record("RoundCall", RoundCall);
  v.Record("RoundCallLine", RoundCallLine);
  v.Record("StartWord", StartWord);
  v.Record("KoOverlay", KoOverlay);
  v.Record("WinnerPanel", WinnerPanel);
  v.Record("WinnerPanelClock", WinnerPanelClock);
  v("BgDrawWord", BgDrawWord);
  v("StageEffectCounter", StageEffectCounter);
  v("StageCutInFront", StageCutInFront);
  v.Record("FrontObjectFade", FrontObjectFade);
  v("ScreenEffectRequests", ScreenEffectRequests);
  v.Record("BossStageDisplay", BossStageDisplay);
  v("CpuAirRecoveryMode", CpuAirRecoveryMode);
  v("CpuDownRecoveryMode", CpuDownRecoveryMode);
  v("CpuAiStates", CpuAiStates);
  v("TrainingActionCounter", TrainingActionCounter);
  v("TrainingHitCounter", TrainingHitCounter);
  v("TrainingEscapeFrame", TrainingEscapeFrame);
  // Camera, frame effects and the sound model.
  v.Record("BattleCamera", BattleCamera);
  v.Record("Shatter", Shatter);
  v("SideFlags", SideFlags);
  v("SuperStopRunAll", SuperStopRunAll);
  v("BattleLightMode", BattleLightMode);
  v("StageDarkening", StageDarkening);
  v.Record("ScreenTint", ScreenTint);
  v.Record("BattleSeState", BattleSeState);
  // The story script a scripted round runs, and what it shows and shakes.
  v.Record("StoryScript", StoryScript);
  v.Record("StoryDisplay", StoryDisplay);
  v.Record("StoryBattleOverrides", StoryBattleOverrides);
  v("StoryCharaVisible", StoryCharaVisible);
  // Pause and training words the battle reads.
  v("PauseTransition", PauseTransition);
  v("PauseChangeFlag", PauseChangeFlag);
  v.Record("TrainingSettings", TrainingSettings);
  v.Record("TrainingControl", TrainingControl);
}

// ---- the walk ----

template <class T>
struct IsStdArray : std::false_type {};
template <class T, size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsNumberArray : std::false_type {};
template <class T, size_t N>
struct IsNumberArray<std::array<T, N>> : std::is_arithmetic<T> {};

// The common part of every state visitor: names, array elements, nested records and the
// kinds of pointer. A visitor derives from it and gives
//   template <class T> void Value(T& field);           a number
//   template <class P> void Link(P*& field, int32_t index, P* (*from_index)(int32_t));
//   template <class P> void Data(P*& field);            a pointer into loaded data
// Path() names the field being visited ("BattleCharas[1].object.x"). A visitor that looks at
// a sample of the state may also give bool WantElement(size_t i, size_t n) to skip elements,
// and one that looks at layouts BeginRecord(record), called before a record's fields.
template <class D>
class BattleStateWalker {
 public:
  template <class T>
  void operator()(const char* name, T& field) {
    Push(name, -1);
    Walk(field);
    Pop();
  }
  template <class T>
  void Record(const char* name, T& record) {
    (*this)(name, record);
  }
  template <class T>
  void DataRef(const char* name, T& field) {
    Push(name, -1);
    WalkData(field);
    Pop();
  }
  std::string Path() const;
  std::string ElementPath(size_t i) {
    Push(nullptr, static_cast<int32_t>(i));
    std::string s = Path();
    Pop();
    return s;
  }
  // A visitor that never asks for Path() sets this to false and walks faster.
  static constexpr bool kNamesFields = true;
  // A visitor that sets this takes an array of numbers whole: Numbers(T* first, size_t n),
  // the elements in order (it may name element i with ElementPath(i)).
  static constexpr bool kWholeNumberArrays = false;
  bool WantElement(size_t, size_t) const { return true; }
  template <class T>
  void BeginRecord(T&) {}

 private:
  struct Step {
    const char* name;
    int32_t index;
  };
  static constexpr int kMaxDepth = 16;

  D& Self() { return static_cast<D&>(*this); }
  void Push(const char* name, int32_t index) {
    if constexpr (D::kNamesFields) {
      if (depth_ < kMaxDepth) path_[static_cast<size_t>(depth_)] = Step{name, index};
      ++depth_;
    }
  }
  void Pop() {
    if constexpr (D::kNamesFields) --depth_;
  }

  template <class T>
  void Walk(T& field) {
    if constexpr (std::is_arithmetic_v<T>) {
      Self().Value(field);
    } else if constexpr (IsNumberArray<T>::value && D::kWholeNumberArrays) {
      Self().Numbers(field.data(), field.size());
    } else if constexpr (IsStdArray<T>::value) {
      for (size_t i = 0; i < field.size(); ++i) {
        if (!Self().WantElement(i, field.size())) continue;
        Push(nullptr, static_cast<int32_t>(i));
        Walk(field[i]);
        Pop();
      }
    } else if constexpr (std::is_same_v<T, BattleObject*>) {
      Self().Link(field, ObjectLinkIndex(field), ObjectFromLinkIndex);
    } else if constexpr (std::is_same_v<T, BattleChara*>) {
      Self().Link(field, CharaLinkIndex(field), CharaFromLinkIndex);
    } else if constexpr (std::is_same_v<T, CharaDataSet*>) {
      Self().Link(field, DataSetLinkIndex(field), DataSetFromLinkIndex);
    } else {
      static_assert(!std::is_pointer_v<T>, "a pointer into loaded data goes through DataRef");
      Self().BeginRecord(field);
      VisitFields(Self(), field);
    }
  }
  template <class T>
  void WalkData(T& field) {
    if constexpr (IsStdArray<T>::value) {
      for (size_t i = 0; i < field.size(); ++i) {
        if (!Self().WantElement(i, field.size())) continue;
        Push(nullptr, static_cast<int32_t>(i));
        WalkData(field[i]);
        Pop();
      }
    } else {
      static_assert(std::is_pointer_v<T>, "DataRef takes pointers");
      Self().Data(field);
    }
  }

  std::array<Step, kMaxDepth> path_{};
  int depth_ = 0;
};

template <class D>
std::string BattleStateWalker<D>::Path() const {
  std::string s;
  for (int i = 0; i < depth_ && i < kMaxDepth; ++i) {
    const Step& step = path_[static_cast<size_t>(i)];
    if (step.name) {
      if (!s.empty()) s += '.';
      s += step.name;
    } else {
      s += '[' + std::to_string(step.index) + ']';
    }
  }
  return s;
}

// ---- hash, snapshot, difference ----

// A 64-bit hash of every field (StateHash): the number bytes of every part, padding masked
// out, then the links as pool numbers and data pointers as present or not. A function of the
// state alone, the same bits on every machine and path; not meant to withstand a chosen
// collision.
uint64_t HashBattleState();
// The same on the path asked for.
uint64_t HashBattleStateOn(StateHash::Path path);

// The state's parts as they lie in memory, links renumbered; only for the run that made it.
using BattleSnapshot = std::vector<uint8_t>;
// Into `into`, whose storage is reused: a snapshot taken every frame allocates nothing.
void SaveBattleState(BattleSnapshot* into);
BattleSnapshot SaveBattleState();
// False (and nothing changed) when the snapshot does not have the size of the state.
bool RestoreBattleState(const BattleSnapshot& snapshot);
// The path of the first field in which the two snapshots differ; empty when none does
// (and "snapshot size" when their sizes differ).
std::string FirstStateDifference(const BattleSnapshot& a, const BattleSnapshot& b);
