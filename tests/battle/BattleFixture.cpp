// The headless battle for tests.
#include "battle/BattleFixture.h"

#include "battle/BattleState.h"
#include "battle/CharaDataSet.h"
#include "battle/FrameControl.h"
#include "battle/PlayerInput.h"
#include "fixtures/VdxBuilder.h"
#include "Quillkit/Vdx6Files.h"

namespace fixture {

namespace {

// Every battle global is constant-initialised, so this is the state at program start.
const BattleSnapshot& StartState() {
  // The static is filled on the first call only, and the namespace-level reference below makes
  // that call during static initialisation. Later calls return the same snapshot, whatever the
  // battle has become since.
  static const BattleSnapshot start = SaveBattleState();
  return start;
}
// Taken before any test can change the state.
const BattleSnapshot& kTakenAtStart = StartState();

// Pattern 0 has two frames and pattern 200 one frame with a hit box and a default attack. The slot
// shifts the first frame argument of pattern 0: slot 0 gets 10 and 11, slot 1 gets 11 and 12. The
// caller owns the result and gives it back through ReleaseVdxData.
CVdxData* BuildCharaData(int slot) {
  VdxBuilder b;
  b.Pattern(0, "stand").Frame(static_cast<int16_t>(10 + slot), 4).Body(0, -20, -90, 20, 0);
  b.Frame(static_cast<int16_t>(11 + slot), 4).Body(0, -20, -92, 20, 0).End(2);
  b.Pattern(200, "jab").Frame(20, 3).Hit(0, 0, -70, 40, -50).Attack({});
  return b.Build();
}

}  // namespace

void ResetBattleStateToStart() { RestoreBattleState(kTakenAtStart); }

// Asks on a local object, so no placed character receives the request; a return value of 1 counts
// as taken.
bool PatternRequestsTaken() {
  BattleObject probe;
  return RequestPattern(&probe, 1, 1, 1) == 1;
}

void BattleFixture::SetUp() {
  ResetBattleStateToStart();
  SetBattleStepObserver(nullptr);
}

// The records go back to their start values before the data blocks are released, so the characters
// let go of the data first.
void BattleFixture::TearDown() {
  SetBattleStepObserver(nullptr);
  ResetBattleStateToStart();
  ReleaseCharaData();
}

void BattleFixture::ReleaseCharaData() {
  // The sets are emptied before the blocks they refer to are released. Null entries are skipped,
  // so a second call releases nothing.
  for (CharaDataSet& set : CharaDataSets) set = CharaDataSet{};
  for (CVdxData*& d : data_) {
    if (d) ReleaseVdxData(d);
    d = nullptr;
  }
  if (common_data_) ReleaseVdxData(common_data_);
  common_data_ = nullptr;
}

// A count above kBattleCharaCount is capped, and slots past the count are not written. Only the
// fields below are set; others keep what they held. The release at the top also drops the common
// effects, so UseCommonEffects belongs after this call.
void BattleFixture::PlaceCharacters(int count) {
  static constexpr int32_t kStartX[kBattleCharaCount] = {-16384, 16384, -29184, 29184};
  ReleaseCharaData();
  for (int slot = 0; slot < count && slot < kBattleCharaCount; ++slot) {
    data_[static_cast<size_t>(slot)] = BuildCharaData(slot);
    ASSERT_NE(data_[static_cast<size_t>(slot)], nullptr);
    CharaDataSets[static_cast<size_t>(slot)].vdx = data_[static_cast<size_t>(slot)];
    BattleChara& c = BattleCharas[static_cast<size_t>(slot)];
    c.in_use = 1;
    BattleObject& o = c.object;
    o.slot = static_cast<uint8_t>(slot);
    // The low bit is the side: slots 0 and 2 are team 0, slots 1 and 3 team 1. The facing below
    // uses the same bit.
    o.team = static_cast<uint8_t>(slot & 1);
    o.chara_no = static_cast<uint8_t>(slot);
    o.data_source = static_cast<uint8_t>(slot);
    o.data_set = &CharaDataSets[static_cast<size_t>(slot)];
    o.chara_record = &c;
    o.x = kStartX[slot];
    o.facing = static_cast<uint8_t>(slot & 1);
    o.draw_facing = o.facing;
    o.life = 11400;
    o.recoverable_life = 11400;
  }
  for (int slot = 0; slot < count && slot < kBattleCharaCount; ++slot) {
    int mate = slot ^ 2;  // 0 with 2, 1 with 3
    // With count 2 nobody gets a teammate, as the mates would be 2 and 3; with count 3 only slots
    // 0 and 2 are paired.
    if (mate < count) Chara(slot).teammate = &Chara(mate);
  }
  BattleTeams[0].active_slot = 0;
  BattleTeams[1].active_slot = 1;
  BattlePhase = 255;
  // A fight under way: the start presentation is over and the round clock runs.
  BattleStartFactor = 1.0f;
  RoundTimer = 99 * 60;
}

// Needs a slot from 0 to 3 that PlaceCharacters has filled, since the object finds its data
// through the data_set pointer set there. The frame pointers are resolved last, once the new data,
// pattern and frame are in place.
void BattleFixture::UseCharaData(int slot, const VdxBuilder& data) {
  CVdxData*& d = data_[static_cast<size_t>(slot)];
  if (d) ReleaseVdxData(d);
  d = data.Build();
  ASSERT_NE(d, nullptr);
  CharaDataSets[static_cast<size_t>(slot)].vdx = d;
  BattleObject& o = Chara(slot);
  o.pattern = 0;
  o.frame = 0;
  o.pattern_request = kNoRequest;
  o.pattern_request_priority = -1;
  ResolveFramePointers(&o);
}

void BattleFixture::UseCommonEffects(const VdxBuilder& data) {
  if (common_data_) ReleaseVdxData(common_data_);
  common_data_ = data.Build();
  ASSERT_NE(common_data_, nullptr);
  CharaDataSets[kCommonEffectDataSet].vdx = common_data_;
}

// The frame records point into the fixture's own arrays, not into built data. Each call clears the
// states, so changes made through HandState must follow it.
void BattleFixture::UseHandFrames(int count, uint8_t neutral) {
  for (int slot = 0; slot < count && slot < kBattleCharaCount; ++slot) {
    const auto i = static_cast<size_t>(slot);
    hand_states_[i] = VdxState{};
    hand_states_[i].neutral = neutral;
    hand_frames_[i] = VdxFrame{};
    hand_frames_[i].state = &hand_states_[i];
    Chara(slot).frame_record = &hand_frames_[i];
  }
}

void BattleFixture::Run(const InputScript& script) {
  // The input pass reads the pads: each side's point character's words go to its team's pad.
  CAppJoystick* const saved = AppJoystick;
  AppJoystick = &pads_;
  for (const auto& frame : script) {
    for (int slot = 0; slot < kBattleCharaCount; ++slot) {
      // Words scripted for a slot that is not in use are ignored.
      if (!BattleCharas[static_cast<size_t>(slot)].in_use) continue;
      const InputWord& in = frame[static_cast<size_t>(slot)];
      BattleObject& o = Chara(slot);
      o.display_direction = in.direction;
      o.raw_direction = in.direction;
      o.buttons = in.buttons;
      if (slot >= kSideCount) continue;
      PadKeyState& pad = pads_.battle[static_cast<size_t>(slot)];
      // Rebuilt each frame, so a button from the previous frame does not stay down. Only the
      // battle pads are cleared; whatever a test set elsewhere in pads_ remains.
      pad = PadKeyState{};
      pad.direction = in.direction;
      // Held and pressed are separate bits of the word: bit 1 alone gives button 1 kKeyPressed,
      // and adding bit kButtonHeldShift + 1 gives it kKeyHeld as well.
      for (int b = 0; b < 5; ++b) {
        const bool held = (in.buttons >> (kButtonHeldShift + b)) & 1;
        const bool pressed = (in.buttons >> b) & 1;
        pad.buttons[static_cast<size_t>(b)] = static_cast<uint8_t>((held ? kKeyHeld : 0) | (pressed ? kKeyPressed : 0));
      }
    }
    StepBattle();
  }
  AppJoystick = saved;
}

// Unlike Run, writes no input words and leaves AppJoystick as it is.
void BattleFixture::Step(int frames) {
  for (int i = 0; i < frames; ++i) StepBattle();
}

}  // namespace fixture
