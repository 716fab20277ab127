// Test program for the end-to-end sound check: starts the sound front in the current
// folder, loads the system effects, requests effect 0 in the first frame and runs frames
// at 60 per second for a second and a half, as the game's frame driver will.
#include <array>
#include <cstdint>
#include <cstdio>

#include "Sound/soundproc.h"
#include "shell/SaveData.h"
#include "lib/Stopwatch.h"

int main() {
  // Full volumes, attract sound on.
  static GameDataRecord record;
  ResetGameData(&record);
  record.BgmVolume = 0;
  record.SeVolume = 0;
  record.AttractSound = 1;
  g_GameData = &record;
  AttractMode = 0;

  if (!InitSound()) {
    std::fprintf(stderr, "no sound device\n");
    return 3;
  }
  int loaded = LoadSeList();
  ApplyVolumeSettings();
  std::printf("system effects loaded: %d, effect 0 lasts %u frames\n", loaded, GetSeSlotLengthFrames(0));
  if (!SoundSlot[0]) return 2;

  CWaitPerformanceCounter pacer;
  pacer.Init(1, 60, 1);
  for (int frame = 0; frame < 90; ++frame) {
    if (frame == 0) SeRequests[0] = 1;
    FlushSeRequests();
    while (!pacer.Elapsed()) {
    }
  }
  ShutdownSound();
  return 0;
}
