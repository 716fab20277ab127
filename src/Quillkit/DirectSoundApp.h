// The in-house sound layer: the one sound device, whole-sound buffers, streamed buffers
// with a worker thread, and the Ogg Vorbis reader. Stands on plat::AudioDevice, our own
// mixer, in place of DirectSound; Ogg Vorbis is decoded by libvorbisfile.
#pragma once

#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Quillkit/AppUtil.h"
#include "platform/audio/Audio.h"
#include "platform/sys/Sync.h"

constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096);

constexpr uint32_t DSBPLAY_LOOPING = 0x1;
constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
constexpr uint32_t DSBSTATUS_LOOPING = 0x4;

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatIeeeFloat = 3;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// A sound's sample format as a WAV file's "fmt " chunk gives it (18 bytes), with the
// extensible tail (22 more bytes) when the tag is kWaveFormatExtensible.
struct WaveFormatEx {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t cbSize = 0;
  uint16_t validBitsPerSample = 0;
  uint32_t channelMask = 0;
  uint8_t subFormat[16] = {};
};
// The sub-format that marks integer PCM in an extensible format.
extern const uint8_t kSubFormatPcm[16];

// The sound device. The output is fixed at 44100 Hz stereo 16-bit; channels, rate and
// bits hold what the game asked for until set-up reads back what the device plays.
struct SoundDevice {
  std::unique_ptr<plat::AudioDevice> sound;  // null when no device could be opened
  bool primary = false;                      // the output format has been set up
  void* window = nullptr;
  uint16_t channels = 2;
  uint32_t sampleRate = 44100;
  uint16_t bitsPerSample = 16;
};

// The device every buffer is created on (set by InitSound); null means silence.
extern SoundDevice* SoundDeviceObject;

// Opens the output and sets it up for the record's format: 1, or 0 when there is no device.
int CreateSoundDevice(SoundDevice* device, void* window);

// A loaded sound file handed to the creation operations.
struct SoundDataBlock {
  uint8_t* data = nullptr;
  uint32_t start = 0;
  uint32_t size = 0;
  void (*release)(void*) = nullptr;
};

// A view of a WAV file image; it borrows the image.
struct WavSource {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  WaveFormatEx format;
  const uint8_t* samples = nullptr;
  uint32_t sampleBytes = 0;
  uint32_t position = 0;
};

// -1 no data, 0 unknown, 1 WAV, 2 Ogg Vorbis.
int DetectSoundFormat(const uint8_t* data, uint32_t size);
int ParseWavData(const uint8_t* data, uint32_t size, WavSource* source);
int ReadWavSource(WavSource* source, uint8_t* dest, uint32_t bytes, bool loop);

// The frames at 60 per second that `bytes` of a format last (rounded up), so that the
// battle can model "still playing" from frame counts alone.
uint32_t SoundLengthFrames(uint32_t bytes, uint32_t blockAlign, uint32_t rate);

// A whole sound that a worker thread still opens and decodes (see CreateSoundBufferFromOggLater).
struct PendingSoundFill;

class CDSoundBuffer {
 public:
  virtual ~CDSoundBuffer();
  virtual HRESULT Stop();

  // Returns once the sound is made (its buffer, size, length and samples): at once, unless a
  // worker thread still decodes it; a decode not yet begun is done here and now. The volume,
  // pan and play flags set in the meantime are kept.
  void WaitFilled();

  // Wraps a buffer made on the device; volume 0, pan 0, play once.
  void Init(std::unique_ptr<plat::AudioBuffer> buffer, uint32_t lengthFrames);
  // Always from the start, at the stored volume and pan.
  HRESULT Play();
  int SetVolume(int32_t v);
  int SetPan(int32_t p);

  std::vector<std::unique_ptr<plat::AudioBuffer>> copies;
  uint32_t totalBytes = 0;
  int32_t copyCount = 0;
  int32_t pan = 0;
  int32_t volume = 0;
  uint32_t playFlags = 0;
  // Length of the whole sound in frames at 60 per second.
  uint32_t lengthFrames = 0;
  std::shared_ptr<PendingSoundFill> pendingFill;
};

int IsSoundBufferPlaying(const CDSoundBuffer* buffer);
CDSoundBuffer* CreateSoundBufferFromWav(const SoundDataBlock& block);
CDSoundBuffer* CreateSoundBufferFromOgg(const SoundDataBlock& block);
// As CreateSoundBufferFromOgg, with the stream opened and decoded in order on one worker
// thread, so that loading many sounds does not hold up the caller: only data that is no Ogg
// stream, or a missing device, gives null at once. Until WaitFilled (which Play calls) the
// buffer has no copies, size or length; a stream that turns out not to read leaves it
// without a buffer, as one that never plays. The block is copied.
CDSoundBuffer* CreateSoundBufferFromOggLater(const SoundDataBlock& block);
// The length in frames of a whole WAV or Ogg Vorbis sound from its data alone, so that it is
// known without a sound device; 0 for data that does not read.
uint32_t SoundDataLengthFrames(const SoundDataBlock& block, bool ogg);

// The lock around every call into vorbisfile: the main thread and the streaming threads
// decode at the same time.
extern plat::CriticalSection OggDecoderLock;

struct OggMemorySource {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t position = 0;
  void (*release)(void*) = nullptr;
  uint8_t* owned = nullptr;  // what release is called on
};

class COggDecoder {
 public:
  COggDecoder();
  ~COggDecoder();
  COggDecoder(const COggDecoder&) = delete;
  COggDecoder& operator=(const COggDecoder&) = delete;

  int OpenMemory(const SoundDataBlock& block);
  uint32_t GetPcmSize();
  // PCM bytes decoded into dest; the rest of the `bytes` is zero-filled.
  uint32_t Read(uint32_t bytes, uint8_t* dest, bool loop);
  int Close();

  int32_t sourceKind = -1;
  ov_callbacks callbacks{};
  vorbis_info* info = nullptr;
  OggVorbis_File file{};
  WaveFormatEx format;
  double loopPosition = 0.0;
  OggMemorySource source;
  uint32_t pcmSize = 0;
  uint32_t decodedBytes = 0;
};

class CDSoundStreamBuffer : public CDSoundBuffer {
 public:
  ~CDSoundStreamBuffer() override;

  void FillPart(uint32_t k);
  void ThreadMain();

  WavSource wavSource;
  void (*wavRelease)(void*) = nullptr;
  uint8_t* wavImage = nullptr;
  COggDecoder* decoder = nullptr;
  std::atomic<uint8_t> stopFlag{0};
  uint32_t partIndex = 0;
  uint32_t partSize = 0;
  int32_t endMarker = -1;
  int32_t kind = 0;
  plat::EventGroup events{4};
  uint32_t eventCount = 4;
  plat::Thread thread;
  std::atomic<int32_t> loop{1};
  std::vector<uint8_t> scratch;
  WaveFormatEx format;
  uint32_t ringBytes = 0;
  uint32_t sourceBytes = 0;  // PCM bytes of the whole sound
  std::atomic<uint32_t> positionEvents{0};  // position events the worker has handled

  // The 100 ms waits the last destruction needed to end its worker.
  static std::atomic<uint32_t> LastJoinWaits;
};

// Takes the block over: released once on failure, or when the stream is destroyed.
CDSoundStreamBuffer* CreateSoundStream(const SoundDataBlock& block);
