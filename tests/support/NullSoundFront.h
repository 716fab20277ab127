// The game's sound front over a null device, whose mix the test pulls, with the option record
// at full volumes and the attract sound on; all of it put back when the test ends.
#pragma once

#include "Sound/soundproc.h"
#include "platform/audio/Audio.h"
#include "shell/SaveData.h"

namespace tvos_test {

class NullSoundFront {
 public:
  NullSoundFront() {
    plat::SetAudioBackend(plat::AudioBackend::kNull);
    ResetGameData(&record);
    record.BgmVolume = 0;
    record.SeVolume = 0;
    record.AttractSound = 1;
    g_GameData = &record;
    AttractMode = 0;
    CurrentSeVolume = 0;
    CurrentBgmVolume = 0;
    BgmFileKind = 2;
    BgmNumber = -1;
  }
  ~NullSoundFront() {
    EndBgmFade();
    ShutdownSound();
    g_GameData = nullptr;
    AttractMode = 0;
    plat::SetAudioBackend(plat::AudioBackend::kSdl);
  }
  NullSoundFront(const NullSoundFront&) = delete;
  NullSoundFront& operator=(const NullSoundFront&) = delete;

  GameDataRecord record{};
};

}  // namespace tvos_test
