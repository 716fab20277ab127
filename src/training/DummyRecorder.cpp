/*
 * Drives the training dummy's recording slots on top of the shared replay recorder, where slot n
 * is round n of ReplayState.replay. ReplayState.mode says whether a slot records or plays, and
 * ReplayState.hold freezes a playback until something releases it. A slot is first picked into
 * TrainingControl.dummy_playback_slot and then started, so PickDummyPlaybackSlot has to run before
 * StartDummyPlayback. The frame step restarts a finished playback in the way
 * TrainingSettings.REPLAY_TYPE asks for, and the drawing code reads the same state without
 * changing it.
 */
#include "training/DummyRecorder.h"

#include <cstdio>

#include "Quillkit/GrpManager.h"
#include "Replay/ReplayName.h"
#include "Replay/ReplayRecorder.h"
#include "battle/BattleDraw.h"
#include "battle/BattleObjects.h"
#include "Quillkit/Vdx6Files.h"
#include "battle/FrameControl.h"
#include "media/SysFont.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "training/TrainingControl.h"
#include "training/TrainingSettings.h"

namespace {

// States of dummy_recovery_wait. 0 waits for the neutral flag to read 0, 100 waits for it to
// become nonzero again, 255 starts the slot, and 1000 lets it play to its end.
constexpr int32_t kWaitForFree = 0;
constexpr int32_t kWaitForLeave = 100;
constexpr int32_t kStartRun = 255;
constexpr int32_t kPlayingRun = 1000;

constexpr uint32_t kStatusLayer = 449;
constexpr int kStatusY = 110;
constexpr int kStatusTextSize = 14;
constexpr int kTimeBarY = 127;
constexpr int kTimeBarWidth = 400;

bool AnySlotRecorded() {
  for (int32_t i = 0; i < kDummySlotCount; ++i)
    if (IsDummySlotRecorded(i)) return true;
  return false;
}

// Repeated on each waiting frame, so the recording is still at its first frame when hold is
// finally cleared.
void HoldAtStart() {
  ReplayState.hold = 1;
  ReplayState.replay.RewindCurrent();
}

// Seconds and hundredths of a frame count.
void AppendTime(char* out, size_t n, uint32_t frames) {
  // 90 frames give 1"50 and the cap of 5400 gives 90"00. The largest remainder, 59, gives 98, so
  // the hundredths stay in two digits.
  std::snprintf(out, n, "%02d\"%02d", static_cast<int>(frames / 60), static_cast<int>(frames % 60 * 100 / 60));
}

void DrawStatusText(int x, const char* text, int height) {
  DrawSysFontText(0, x, text, kStatusTextSize, kStatusY, 255, 255, height, kStatusLayer);
}

uint32_t Argb(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

}  // namespace

int32_t IsDummySlotRecorded(int32_t slot) {
  CReplayFile& replay = ReplayState.replay;
  // A slot inside the slot count can still lie past the rounds the replay holds, so both limits
  // are tested before the length is read.
  if (slot < 0 || slot >= kDummySlotCount || static_cast<size_t>(slot) >= replay.rounds.size()) return 0;
  return replay.RoundFrameLength(static_cast<size_t>(slot)) >= 1 ? 1 : 0;
}

void PickDummyPlaybackSlot() {
  TrainingControl.dummy_playback_slot = TrainingControl.dummy_selected_slot;
  // The check for a recorded slot also guards the loop below, which ends only on a recorded slot
  // and would otherwise spin forever.
  if (TrainingSettings.REPLAY_SLOT != kReplaySlotRandom || !AnySlotRecorded()) return;
  const uint32_t r = static_cast<uint32_t>(RandNextStream(1)) % kDummySlotCount;
  uint32_t count = 0;
  // Walks the recorded slots in a circle until r + 1 of them have been counted. With slots 2 and 5
  // recorded and r = 3 it counts 2, 5, 2, 5 and picks 5.
  for (int32_t i = 0;; i = (i + 1) % kDummySlotCount) {
    if (IsDummySlotRecorded(i) && ++count == r + 1) {
      TrainingControl.dummy_playback_slot = i;
      return;
    }
  }
}

int32_t GetDummyRecordStatus(int32_t* status) {
  if (ReplayState.mode == kReplayModePlayback) {
    *status = 1;
    return 0;
  }
  if (ReplayState.mode == kReplayModeRecord) {
    *status = 2;
    return ReplayState.replay.CurrentFramesCounted() >= kDummyRecordCap ? 1 : 0;
  }
  *status = 0;
  return 0;
}

void OnDummyControlButton() {
  if (ReplayState.mode == kReplayModeRecord) {
    StartDummyRecording(TrainingControl.dummy_selected_slot);
  } else if (ReplayState.mode == kReplayModePlayback) {
    // A held playback is just released, with the slot it already has. A running one picks again,
    // so a random setting may switch slots here.
    if (ReplayState.hold) {
      ReplayState.hold = 0;
      // Without this jump the next recovery step could still be in a waiting state and would set
      // hold again.
      if (TrainingSettings.REPLAY_TYPE == kReplayTypeRecover) TrainingControl.dummy_recovery_wait = kPlayingRun;
    } else {
      PickDummyPlaybackSlot();
      StartDummyPlayback(TrainingControl.dummy_playback_slot);
    }
  }
}

void StopDummyRecorder() {
  if (ReplayState.mode == kReplayModeOff) return;
  // Outside dummy use the recorder is switched off without a rewind or a save. In dummy use a
  // playback is rewound but not written.
  if (ReplayState.dummy_use) {
    ReplayState.replay.RewindCurrent();
    if (ReplayState.mode == kReplayModeRecord) SaveDummyFile();
  }
  ReplayState.hold = 0;
  ReplayState.mode = kReplayModeOff;
  ReplayState.dummy_use = 0;
}

std::string MakeDummyFilePath() {
  return std::string(kDummyFolder) + BuildNameFromTemplate(kRepDummyTemplatePath, kRepDummyDefaultTemplate);
}

void SaveDummyFile() {
  const std::string path = MakeDummyFilePath();
  // Save replaces the file whole or leaves the old one; a failure costs only this recording.
  if (!ReplayState.replay.Save(path.c_str())) std::fprintf(stderr, "training: cannot save %s\n", path.c_str());
}

void LoadDummyFile() {
  // The reset happens even when no file passes the check, and Load runs only for a check result of
  // 0 or more.
  ResetReplay();
  const std::string path = MakeDummyFilePath();
  if (CheckReplayFile(path.c_str()) >= 0) ReplayState.replay.Load(path.c_str());
}

void StepDummyPlayback() {
  if (TrainingSettings.REPLAY_TYPE == kReplayTypeRecover) {
    StepDummyPlaybackOnRecovery();
    return;
  }
  if (!ReplayState.replay.IsCurrentFinished()) return;
  PickDummyPlaybackSlot();
  StartDummyPlayback(TrainingControl.dummy_playback_slot);
  // Set after the start, so the fresh playback waits for OnDummyControlButton to clear it.
  if (TrainingSettings.REPLAY_TYPE == kReplayTypeWait) ReplayState.hold = 1;
}

void StepDummyPlaybackOnRecovery() {
  // Picks the side opposite the local player: local side 0 gives 1, and 1 gives 0.
  const VdxState* state = CurrentFrameState(&ActiveCharacterOfSide((LocalPlayerSide & 1) ^ 1));
  // Without a current frame state the character counts as not neutral.
  const uint8_t free = state ? state->neutral : 0;
  int32_t& wait = TrainingControl.dummy_recovery_wait;
  switch (wait) {
    case kWaitForFree:
      // The dummy has to be seen out of neutral first. One that merely stands idle stays in this
      // state and does not set off the playback.
      if (free == 0) wait = kWaitForLeave;
      HoldAtStart();
      break;
    case kWaitForLeave:
      if (free != 0) {
        ReplayState.replay.RewindCurrent();
        // The slot starts on the next step; this frame still holds.
        wait = kStartRun;
      }
      HoldAtStart();
      break;
    case kStartRun:
      PickDummyPlaybackSlot();
      StartDummyPlayback(TrainingControl.dummy_playback_slot);
      wait = kPlayingRun;
      ReplayState.hold = 0;
      break;
    case kPlayingRun:
      if (ReplayState.replay.IsCurrentFinished()) wait = kWaitForFree;
      ReplayState.hold = 0;
      break;
    default:
      HoldAtStart();
      break;
  }
}

void DrawDummyStatusLine(int32_t status) {
  ScopedFilterMode linear(kFilterLinear);
  CReplayFile& replay = ReplayState.replay;
  char text[64];
  char time[32];
  if (status == 1) {
    // Affects the playback line alone; the recording line below ignores this setting.
    if (TrainingSettings.REPLAY_TIME_DISPLAY != 0) return;
    std::snprintf(text, sizeof text, "PLAY[%02d]", TrainingControl.dummy_playback_slot + 1);
    DrawStatusText(120, text, 10);
    const uint32_t position = replay.CurrentFramesCounted();
    const uint32_t length = replay.RoundFrameLength(replay.current_round);
    AppendTime(text, sizeof text, position);
    AppendTime(time, sizeof time, length);
    std::string line = std::string(text) + "/" + time;
    DrawStatusText(196, line.c_str(), 10);
    int x = 304;
    if (TrainingSettings.REPLAY_SLOT == kReplaySlotRandom) {
      DrawStatusText(x, "[RANDOM SLOT]", 10);
      // Moves the type tag to the right of the random tag so that the two do not overlap.
      x = 404;
    }
    if (TrainingSettings.REPLAY_TYPE == kReplayTypeRecover) DrawStatusText(x, "[RECOVER]", 10);
    if (TrainingSettings.REPLAY_TYPE == kReplayTypeWait) DrawStatusText(x, "[WAIT]", 10);
    DrawTrainingTimeBar(kTimeBarY, kTimeBarWidth,
                        length ? static_cast<float>(position) / static_cast<float>(length) : 0.0f);
  } else if (status == 2) {
    std::snprintf(text, sizeof text, "RECORDING[%02d]", TrainingControl.dummy_selected_slot + 1);
    DrawStatusText(120, text, 10);
    const uint32_t position = replay.CurrentFramesCounted();
    AppendTime(text, sizeof text, position);
    std::string line = std::string(text) + "/90\"00";
    DrawStatusText(236, line.c_str(), 12);
    // Empties as the recording grows, the reverse of the playback bar: 2700 of 5400 frames leave
    // half of it, 200 of 400 pixels.
    DrawTrainingTimeBar(kTimeBarY, kTimeBarWidth,
                        1.0f - static_cast<float>(position) / static_cast<float>(kDummyRecordCap));
  }
}

void DrawTrainingTimeBar(int32_t y, int32_t width, float ratio) {
  // Centres the bar on a 640 pixel wide screen, so a width of 400 runs from 120 to 520.
  const int32_t x = 320 - width / 2;
  float filled = static_cast<float>(width) * ratio;
  // A recording past its cap would give a negative ratio, so the fill is clamped at both ends.
  if (filled < 0.0f) filled = 0.0f;
  if (filled > static_cast<float>(width)) filled = static_cast<float>(width);
  const uint32_t left = Argb(0, 120, 120);
  const uint32_t right = Argb(0, 230, 230);
  const int fill = static_cast<int>(filled);
  // A bucket draws its newest command first: the fill, then its black bed, then the frame.
  if (fill > 0) GrpDrawColorRect(nullptr, x, y, fill, 2, left, right, left, right, kStatusLayer);
  const uint32_t black = Argb(0, 0, 0);
  GrpDrawColorRect(nullptr, x - 1, y - 2, width + 2, 6, black, black, black, black, kStatusLayer);
  const uint32_t grey = Argb(230, 230, 230);
  GrpDrawColorRect(nullptr, x - 3, y - 4, width + 6, 10, grey, grey, grey, grey, kStatusLayer);
}
