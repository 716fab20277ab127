// The game's sound front: the device's start and end, the sound slots and the once-a-frame
// sound-effect requests, the music list and its one playing stream, the voice slot, and
// the two volume options with the attract-mode mute.
#pragma once

#include <array>
#include <cstdint>

#include "Quillkit/DirectSoundApp.h"

constexpr int kSoundSlotCount = 1600;
constexpr int kSeRequestCount = 1500;  // slots 0..1499 can be requested
constexpr int kSystemSeCount = 200;    // slots 0..199: ".\se\normal_se\SE%03d"
constexpr int kCharaSeFirstSlot = 400;  // 250 per battle slot
constexpr int kCharaSeSlotsEach = 250;
constexpr int kVoiceSlot = 1500;
constexpr int kBgmListCount = 150;
constexpr int32_t kSilentVolume = -10000;

struct BgmListEntry {
  uint32_t present = 0;
  int32_t IsLoop = 0;
  double LoopPos = 0.0;
  char File[32] = {};
};

extern std::array<CDSoundBuffer*, kSoundSlotCount> SoundSlot;
extern std::array<uint8_t, kSoundSlotCount> SeRequests;
extern std::array<BgmListEntry, kBgmListCount> BgmList;
extern CDSoundStreamBuffer* BgmStream;
extern int32_t BgmNumber;
extern int32_t BgmOpened;
extern int32_t BgmPlaying;
extern int32_t CurrentBgmVolume;
extern int32_t CurrentSeVolume;
extern int32_t BgmFileKind;  // 1 ".wav", 2 ".ogg"
extern char VoiceFileName[256];
extern int32_t VoiceState;  // 0 none, 1 loading, 100 loaded and started
extern int32_t AttractMode;


// Set-up and shut-down.
int InitSound(void* window = nullptr);
void ShutdownSound();

// Loading.
int LoadSoundSlot(const char* name, int slot);
int LoadSeList();
uint32_t LoadSeSlot(const char* path, int slot);
// Stops and frees a sound-effect slot; its length goes back to 0 with it.
void ReleaseSeSlot(int slot);

// Sound effects: game code writes 1 into SeRequests[n]; the flush plays them together.
void FlushSeRequests();
int IsSePlaying(int slot);
// The length of the slot's sound in frames at 60 per second (0 for an empty slot), so
// that "still playing" can be decided from frame counts alone, the same on every machine.
uint32_t GetSeSlotLengthFrames(int slot);

// Voice.
int PlayVoiceFile(const char* path);
// Stops the voice, deletes it and clears the voice state.
void StopVoice();
int IsVoicePending();
// Stops and frees the voice slot; the voice state goes back to none.
void StopVoice();

// Music.
void LoadBgmList();
int OpenBgmStream(int n);
void PlayBgm();
// Ends a music fade, then stops the music and applies the stored music volume again.
void StopBgm();
// StopBgm, then the music stream object is deleted: a scene that leaves frees its music.
void ReleaseBgm();
void PauseBgm();

// The music fade: the level moves linearly, once per frame, from the stored music volume
// to `target` over `frames` frames (at least 1), without storing the levels it passes.
// When it arrives, a fade that stops the music ends in StopBgm (the stored volume comes
// back for the next music); any other fade makes the target the stored volume.
struct BgmFadeState {
  int32_t active = 0;
  int32_t from = 0, to = 0;
  int32_t frames = 0, counter = 0;
  int32_t stop_at_end = 0;
};
extern BgmFadeState BgmFade;
void StartBgmFade(int32_t target, int32_t frames, bool stop_at_end);
// One frame of the fade; the frame driver calls it with the sound-effect flush.
void StepBgmFade();
// Ends a running fade where it stands; the level it reached stays until the next volume
// change.
void EndBgmFade();

// Volumes, in hundredths of a decibel.
int IsSoundMuted();
int32_t VolumeOfStep(int32_t step);
void SetBgmVolume(int32_t v);
void SetBgmVolumeTemp(int32_t v);
void SetSeSlotVolume(int slot, int32_t v, bool force);
void SetAllSeVolume(int32_t v);
void ApplyVolumeSettings();

// A sound file read whole, from the packs or the disk.
class CGetSoundFileDataBase {
 public:
  virtual ~CGetSoundFileDataBase() = default;
  virtual bool Open(const char* name, const char* ext) = 0;
  virtual void Close() = 0;
  virtual void GetData(SoundDataBlock* block) = 0;
};

class CGetSoundFileDataWin : public CGetSoundFileDataBase {
 public:
  ~CGetSoundFileDataWin() override;
  bool Open(const char* name, const char* ext) override;
  void Close() override;
  void GetData(SoundDataBlock* block) override;

 private:
  uint8_t* buffer_ = nullptr;
  uint32_t size_ = 0;
};
