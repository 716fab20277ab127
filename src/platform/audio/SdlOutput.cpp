// The output of a mixer: an SDL2 audio device that pulls blocks from its own thread, or
// nothing at all (a null device that its owner pulls).
#include <SDL.h>

#include "platform/audio/Audio.h"
#include "platform/audio/AudioInternal.h"

namespace plat {

struct AudioDevice::Output {
  SDL_AudioDeviceID id = 0;
  std::shared_ptr<MixerCore> core;

  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<Output*>(user);
    self->core->Render(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len) / 4);
  }

  ~Output() {
    if (id) SDL_CloseAudioDevice(id);  // waits for a callback that is running
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
};

AudioDevice::AudioDevice() : core_(std::make_shared<MixerCore>()) {}

AudioDevice::~AudioDevice() { output_.reset(); }

std::unique_ptr<AudioDevice> OpenAudioDevice() {
  AudioBackend backend = GetAudioBackend();
  if (backend == AudioBackend::kNone) return nullptr;
  std::unique_ptr<AudioDevice> device(new AudioDevice());
  if (backend == AudioBackend::kNull) return device;

  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  auto out = std::make_unique<AudioDevice::Output>();
  out->core = device->core_;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kMixRate);
  want.format = AUDIO_S16LSB;
  want.channels = kMixChannels;
  want.samples = 1024;
  want.callback = &AudioDevice::Output::Callback;
  want.userdata = out.get();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts our fixed mix to whatever the hardware wants.
  out->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (out->id == 0) return nullptr;  // out's destructor balances the subsystem count
  SDL_PauseAudioDevice(out->id, 0);
  device->output_ = std::move(out);
  return device;
}

}  // namespace plat
