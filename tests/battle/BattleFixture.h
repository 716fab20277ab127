// A headless battle for tests: builder-made characters in slots 0 to 3, input words scripted
// per frame, StepBattle run frame by frame, and the battle state put back to its program-start
// values around every test.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleObjects.h"
#include "shell/AppJoystick.h"

struct CVdxData;

namespace fixture {

class VdxBuilder;

// The input words of one character for one frame.
struct InputWord {
  uint8_t direction = 0;  // numeric keypad, 0 neutral
  uint32_t buttons = 0;   // pressed bits 0..4, held bits 12..17
};
// Per frame, the input of slots 0 to 3.
using InputScript = std::vector<std::array<InputWord, kBattleCharaCount>>;

// Every battle record and global back to its value at program start.
void ResetBattleStateToStart();

// Whether the frame engine stores pattern requests yet; tests of what a request starts skip
// until it does.
bool PatternRequestsTaken();

class BattleFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Slots 0 and 1 the two sides' point characters, 2 and 3 their partners; each plays a
  // small builder-made hit-judgement set (made anew on every call). The battle phase is 255
  // (fight).
  void PlaceCharacters(int count = kBattleCharaCount);
  // The character in `slot` plays the builder's data instead (after PlaceCharacters), from
  // pattern 0 frame 0 with its requests empty.
  void UseCharaData(int slot, const VdxBuilder& data);
  // The common effect set plays the builder's data; released with the characters' data.
  void UseCommonEffects(const VdxBuilder& data);
  // Writes the frame's input words, then one StepBattle; for every frame of the script.
  void Run(const InputScript& script);
  void Step(int frames);

  BattleObject& Chara(int slot) { return BattleCharas[static_cast<size_t>(slot)].object; }
  // Gives the first `count` characters a hand-made current frame whose state the test
  // sets, with the neutral byte given.
  void UseHandFrames(int count, uint8_t neutral);
  VdxState& HandState(int slot) { return hand_states_[static_cast<size_t>(slot)]; }
  // The pads that Run installs: tests press system buttons on them too.
  CAppJoystick& Pads() { return pads_; }

 private:
  void ReleaseCharaData();
  std::array<CVdxData*, kBattleCharaCount> data_{};
  CVdxData* common_data_ = nullptr;
  std::array<VdxFrame, kBattleCharaCount> hand_frames_{};
  std::array<VdxState, kBattleCharaCount> hand_states_{};
  CAppJoystick pads_;
};

}  // namespace fixture
