// State shared by the mixer, its buffers and the output device: one lock guards every
// voice; the output thread takes it for each block it mixes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/Audio.h"

namespace plat {

struct Voice {
  AudioFormat format;
  std::vector<uint8_t> data;
  uint32_t frames = 0;   // whole frames in data
  bool playing = false;
  bool looping = false;
  double pos = 0.0;      // play cursor in frames
  int64_t entered = -1;  // the last frame whose notifications fired (-1: none yet)
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;
  float gain_l = 1.0f, gain_r = 1.0f;
  std::vector<AudioNotify> notify;
};

struct MixerCore {
  std::mutex m;  // guards voices and every Voice
  std::vector<Voice*> voices;
  std::vector<float> accum;

  void Render(int16_t* out, uint32_t frames);
};

// Fires the stop notifications of a voice that was playing; the core lock is held.
void StopVoice(Voice& v);

}  // namespace plat
