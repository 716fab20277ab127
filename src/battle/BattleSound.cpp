// The battle's frame-counted model of its sound slots. Real playback stays with the sound
// front; nothing it does feeds back into this model.
#include "battle/BattleSound.h"

#include "Quillkit/DirectSoundApp.h"

// Keeps a started flag, a start frame and a length for each sound slot, all in BattleSeState.
// Flags raised in SeRequests become starts in the per-frame step, which then advances the frame
// counter, and the playing query answers from these numbers alone. Stopping a slot clears its
// entry as well as its device buffer.
BattleSeModel BattleSeState;

namespace {

bool InRange(int32_t slot) { return slot >= 0 && slot < kSeRequestCount; }

uint32_t ModelLength(int32_t slot) {
  const CDSoundBuffer* buffer = SoundSlot[static_cast<size_t>(slot)];
  // A looping buffer has no end to count to, so it gets the marker length that only a stop or a
  // new start replaces.
  if (buffer && (buffer->playFlags & DSBPLAY_LOOPING)) return kSeLengthLooping;
  return GetSeSlotLengthFrames(slot);
}

void Forget(int32_t slot) {
  BattleSeState.started[static_cast<size_t>(slot)] = 0;
  BattleSeState.start_frame[static_cast<size_t>(slot)] = 0;
  BattleSeState.length[static_cast<size_t>(slot)] = 0;
}

}  // namespace

void RequestBattleSe(int32_t slot) {
  if (InRange(slot)) SeRequests[static_cast<size_t>(slot)] = 1;
}

void TakeBattleSeRequests() {
  for (int32_t slot = 0; slot < kSeRequestCount; ++slot) {
    if (SeRequests[static_cast<size_t>(slot)] != 1) continue;
    BattleSeState.started[static_cast<size_t>(slot)] = 1;
    BattleSeState.start_frame[static_cast<size_t>(slot)] = BattleSeState.frame;
    BattleSeState.length[static_cast<size_t>(slot)] = ModelLength(slot);
  }
}

void StepBattleSeModel() {
  TakeBattleSeRequests();
  ++BattleSeState.frame;
}

int IsBattleSePlaying(int32_t slot) {
  if (!InRange(slot) || !BattleSeState.started[static_cast<size_t>(slot)]) return 0;
  // The step counts the frame after taking requests, so a start at frame 10 with length 3 plays in
  // frames 11 and 12, not in 10 or 13.
  uint32_t k = BattleSeState.frame - BattleSeState.start_frame[static_cast<size_t>(slot)];
  uint32_t length = BattleSeState.length[static_cast<size_t>(slot)];
  return k >= 1 && (length == kSeLengthLooping || k < length) ? 1 : 0;
}

void StopBattleSe(int32_t slot) {
  if (!InRange(slot)) return;
  // The entry is cleared even when the slot has no buffer, so the model's answer does not depend
  // on the device.
  Forget(slot);
  if (CDSoundBuffer* buffer = SoundSlot[static_cast<size_t>(slot)]) buffer->Stop();
}

void StopCharaSounds(int32_t battle_slot) {
  if (battle_slot < 0 || battle_slot >= 4) return;
  int32_t first = kCharaSeFirstSlot + battle_slot * kCharaSeSlotsEach;
  for (int32_t slot = first; slot < first + kCharaSeSlotsEach; ++slot) StopBattleSe(slot);
}

void StopAllBattleSe() {
  for (int32_t slot = 0; slot < kSeRequestCount; ++slot) StopBattleSe(slot);
}
