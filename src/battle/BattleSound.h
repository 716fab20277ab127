// The battle's model of its sound slots: when each slot was started and how many frames its
// sound lasts, counted in battle frames. The simulation asks this model, never the sound
// device, whether a sound still plays, so replays and both network peers agree.
#pragma once

#include <array>
#include <cstdint>

#include "Sound/soundproc.h"

constexpr uint32_t kSeLengthLooping = 0xFFFFFFFF;

struct BattleSeModel {
  // Runs of the battle scene's update past the input step, paused frames included.
  uint32_t frame = 0;
  std::array<uint8_t, kSeRequestCount> started{};
  std::array<uint32_t, kSeRequestCount> start_frame{};
  std::array<uint32_t, kSeRequestCount> length{};  // frames; kSeLengthLooping until stopped
};
extern BattleSeModel BattleSeState;

template <class V>
void VisitFields(V& v, BattleSeModel& m) {
  v("frame", m.frame);
  v("started", m.started);
  v("start_frame", m.start_frame);
  v("length", m.length);
}

// Requests slot 0..1499 for this frame's flush; other slots are not requested.
void RequestBattleSe(int32_t slot);
// Once per battle update past the input step, after the simulation: this frame's requests
// start (or restart) their slots at this frame, then the frame is counted.
void StepBattleSeModel();
// The requests made so far in this frame start their slots at this frame, the frame not
// counted. Taking the same requests again in the same frame changes nothing.
void TakeBattleSeRequests();
// A slot started at frame F plays in frame F + k for 1 <= k < its length.
int IsBattleSePlaying(int32_t slot);
// Stops the slot's sound, on the device too.
void StopBattleSe(int32_t slot);
// The 250 sound slots of a battle slot.
void StopCharaSounds(int32_t battle_slot);
// Every slot (the round reset and the round end).
void StopAllBattleSe();
