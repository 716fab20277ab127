// The sound layer: our own mixer of PCM buffers (volume, pan, frequency, looping and
// position notifications), played through an SDL2 audio device or pulled by tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sys/Sync.h"

namespace plat {

// What every device mixes to: 44100 Hz, 2 channels, signed 16-bit, little-endian.
constexpr uint32_t kMixRate = 44100;
constexpr uint32_t kMixChannels = 2;

// A buffer's sample layout. 8-bit samples are unsigned, 16/24/32-bit signed integers,
// or 32-bit floats when isFloat is set; channels are interleaved.
struct AudioFormat {
  uint16_t channels = 2;
  uint32_t sampleRate = 44100;
  uint16_t bitsPerSample = 16;
  bool isFloat = false;
  uint32_t BlockAlign() const { return uint32_t{channels} * (bitsPerSample / 8u); }
};
bool IsPlayableFormat(const AudioFormat& f);

// A fixed number of auto-reset flags that one thread waits on together.
class EventGroup {
 public:
  explicit EventGroup(uint32_t count);
  uint32_t Count() const { return count_; }
  void Set(uint32_t index);
  // The lowest index that is set (and resets it), or -1 when the time-out passed first.
  int WaitAny(uint32_t timeout_ms = kInfinite);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  uint32_t count_;
  uint32_t bits_ = 0;
};

// Volume and pan in hundredths of a decibel: 0 full, -10000 silent; pan -10000 left
// only .. 10000 right only.
constexpr int32_t kVolumeMin = -10000;
constexpr int32_t kVolumeMax = 0;
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;
// Frequency 0 plays at the format's own rate; otherwise 100 .. 200000 Hz.
constexpr uint32_t kFrequencyOriginal = 0;
constexpr uint32_t kFrequencyMin = 100;
constexpr uint32_t kFrequencyMax = 200000;
// Gain of a volume or pan attenuation: 10^(v/2000); -10000 and below are silence.
float AttenuationGain(int32_t hundredths_db);

// A notification fires when the play cursor enters the frame at `offset` (bytes), or,
// with kNotifyStop, when the buffer stops playing.
constexpr uint32_t kNotifyStop = 0xFFFFFFFF;
struct AudioNotify {
  uint32_t offset;
  EventGroup* group;
  uint32_t index;
};

enum : uint32_t {
  kAudioStatusPlaying = 0x1,
  kAudioStatusLooping = 0x4,
};

struct MixerCore;
struct Voice;

class AudioBuffer {
 public:
  ~AudioBuffer();
  AudioBuffer(const AudioBuffer&) = delete;
  AudioBuffer& operator=(const AudioBuffer&) = delete;

  uint32_t Size() const;
  AudioFormat Format() const;

  // Gives the bytes from offset on as one or two regions (the second from the start of
  // the buffer when the range wraps) to be written until Unlock. One lock at a time.
  bool Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2);
  void Unlock();

  // Plays from the current position; a non-looping buffer stops at its end.
  void Play(bool looping);
  void Stop();
  uint32_t Status() const;
  bool SetVolume(int32_t v);
  int32_t Volume() const;
  bool SetPan(int32_t p);
  int32_t Pan() const;
  bool SetFrequency(uint32_t hz);
  uint32_t Frequency() const;
  bool SetCurrentPosition(uint32_t byte_offset);
  uint32_t CurrentPosition() const;
  // Replaces the notifications; refused while the buffer plays.
  bool SetNotifications(const std::vector<AudioNotify>& list);

 private:
  friend class AudioDevice;
  AudioBuffer(std::shared_ptr<MixerCore> core, Voice* voice);
  std::shared_ptr<MixerCore> core_;
  Voice* voice_;
  std::mutex lock_m_;
  bool locked_ = false;
  uint32_t lock_offset_ = 0;
  std::vector<uint8_t> staging_;
};

enum class AudioBackend {
  kSdl,   // an SDL2 audio device (SDL_AUDIODRIVER picks dummy, disk, pulse, ...)
  kNull,  // no output; whoever holds the device pulls the mix with Render
  kNone,  // no device at all: OpenAudioDevice gives null
};
// The backend OpenAudioDevice uses from now on (tests choose kNull or kNone).
void SetAudioBackend(AudioBackend backend);
AudioBackend GetAudioBackend();

class AudioDevice {
 public:
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Null for a format the mixer cannot play or a size of 0 bytes. The buffer starts
  // zero-filled, stopped at offset 0, full volume, centred, at its own rate.
  std::unique_ptr<AudioBuffer> CreateBuffer(const AudioFormat& format, uint32_t bytes);
  // The format the device really plays, whatever the game asked for.
  AudioFormat OutputFormat() const { return AudioFormat{kMixChannels, kMixRate, 16, false}; }
  // Mixes the next `frames` frames of every playing buffer into out (interleaved
  // stereo). Only for a null device; an SDL device mixes on its own thread.
  void Render(int16_t* out, uint32_t frames);
  bool IsNull() const { return output_ == nullptr; }

 private:
  friend std::unique_ptr<AudioDevice> OpenAudioDevice();
  struct Output;
  AudioDevice();
  std::shared_ptr<MixerCore> core_;
  std::unique_ptr<Output> output_;
};

// A device of the current backend, or null when there is none (or SDL cannot open one).
std::unique_ptr<AudioDevice> OpenAudioDevice();

}  // namespace plat
