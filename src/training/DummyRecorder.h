// Training's dummy recording slots: up to ten short recordings of the dummy's control, kept as
// the rounds of the replay recorder's one replay (used in dummy mode), saved together in one
// ".dmr" file per dummy character and style, and played back to drive the dummy.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kDummyRecordCap = 5400;  // 90 seconds per slot
constexpr const char kDummyFolder[] = ".\\RepDummy\\";

// DummyPlaybackSlot := DummySelectedSlot; with "RANDOM" and a recorded slot, a random recorded
// one (one draw of random stream 1).
void PickDummyPlaybackSlot();
// 1 when the slot holds at least one frame.
int32_t IsDummySlotRecorded(int32_t slot);
// Status 1 playing back, 2 recording, 0 otherwise; 1 when a recording reached its cap.
int32_t GetDummyRecordStatus(int32_t* status);
// The dummy control button: restarts a recording; releases or restarts a playback.
void OnDummyControlButton();
// Ends any recording or playback; a dummy recording is saved first.
void StopDummyRecorder();
std::string MakeDummyFilePath();
void SaveDummyFile();
void LoadDummyFile();
// The playback step of every battle frame while the dummy plays back.
void StepDummyPlayback();
void StepDummyPlaybackOnRecovery();
// The status line and its time bar over the battle while dummy use is on.
void DrawDummyStatusLine(int32_t status);
void DrawTrainingTimeBar(int32_t y, int32_t width, float ratio);
