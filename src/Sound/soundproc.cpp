// The sound front: slots, requests, the music list and stream, the voice and the volumes.
#include "Sound/soundproc.h"

#include "shell/SaveData.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/IniFile.h"

std::array<CDSoundBuffer*, kSoundSlotCount> SoundSlot{};
std::array<uint8_t, kSoundSlotCount> SeRequests{};
std::array<BgmListEntry, kBgmListCount> BgmList{};
CDSoundStreamBuffer* BgmStream = nullptr;
int32_t BgmNumber = -1;
int32_t BgmOpened = 0;
int32_t BgmPlaying = 0;
int32_t CurrentBgmVolume = 0;
int32_t CurrentSeVolume = 0;
int32_t BgmFileKind = 2;
char VoiceFileName[256] = {};
int32_t VoiceState = 0;
int32_t AttractMode = 0;

namespace {

bool ValidSlot(int slot) { return slot >= 0 && slot < kSoundSlotCount; }

// The length of each slot's sound from its file, kept also when no buffer could be made.
std::array<uint32_t, kSoundSlotCount> SlotLengthFrames{};
// Slots whose sound a worker still makes: the length is taken from the buffer once it is asked.
std::array<bool, kSoundSlotCount> SlotLengthLater{};

void DeleteSlot(int slot) {
  delete SoundSlot[slot];
  SoundSlot[slot] = nullptr;
  SlotLengthFrames[slot] = 0;
  SlotLengthLater[slot] = false;
}

// Reads a whole file from the packs or the disk; null when it exists nowhere.
uint8_t* ReadSoundFile(const char* path, uint32_t* size) {
  uint8_t* data = LoadWholeFile(path);
  *size = data ? GetFileSizeByName(path) : 0;
  return data;
}

}  // namespace

// ---- the file source

CGetSoundFileDataWin::~CGetSoundFileDataWin() { Close(); }

bool CGetSoundFileDataWin::Open(const char* name, const char* ext) {
  Close();
  if (!name || !ext) return false;
  char path[512];
  std::snprintf(path, sizeof path, "%s.%s", name, ext);
  buffer_ = ReadSoundFile(path, &size_);
  return buffer_ != nullptr;
}

void CGetSoundFileDataWin::Close() {
  FreeBuffer(buffer_);
  buffer_ = nullptr;
  size_ = 0;
}

void CGetSoundFileDataWin::GetData(SoundDataBlock* block) {
  block->data = buffer_;
  block->start = 0;
  block->size = buffer_ ? size_ : 0;
  block->release = nullptr;
}

// ---- set-up and shut-down

int InitSound(void* window) {
  if (SoundDeviceObject) ShutdownSound();
  SoundDeviceObject = new SoundDevice;
  if (!CreateSoundDevice(SoundDeviceObject, window)) return 0;
  SeRequests.fill(0);
  LoadBgmList();
  return 1;
}

void ShutdownSound() {
  StopVoice();
  for (int n = 0; n < kSoundSlotCount; ++n) DeleteSlot(n);
  delete BgmStream;
  BgmStream = nullptr;
  BgmOpened = 0;
  BgmPlaying = 0;
  delete SoundDeviceObject;
  SoundDeviceObject = nullptr;
}

// ---- loading

namespace {

// LoadSoundSlot; with `decode_later` an Ogg sound is opened and decoded on the worker thread
// (the buffer waits for it when it is first played or its length is asked).
int LoadSlot(const char* name, int slot, bool decode_later) {
  if (!ValidSlot(slot)) return 0;
  SlotLengthLater[slot] = false;
  CGetSoundFileDataWin file;
  CDSoundBuffer* buffer = nullptr;
  SoundDataBlock block;
  if (file.Open(name, "ogg")) {
    file.GetData(&block);
    buffer = decode_later ? CreateSoundBufferFromOggLater(block) : CreateSoundBufferFromOgg(block);
    // A made buffer knows its length (one made later, once it is made): opening the file
    // again to read the same figure would cost a second set-up of its codebooks.
    SlotLengthLater[slot] = decode_later && buffer;
    SlotLengthFrames[slot] = buffer ? buffer->lengthFrames : SoundDataLengthFrames(block, true);
  } else if (file.Open(name, "wav")) {
    file.GetData(&block);
    buffer = CreateSoundBufferFromWav(block);
    SlotLengthFrames[slot] = buffer ? buffer->lengthFrames : SoundDataLengthFrames(block, false);
  } else {
    SlotLengthFrames[slot] = 0;
  }
  SoundSlot[slot] = buffer;
  return buffer ? 1 : 0;
}

}  // namespace

int LoadSoundSlot(const char* name, int slot) { return LoadSlot(name, slot, false); }

int LoadSeList() {
  if (!SoundDeviceObject) return 0;
  int loaded = 0;
  for (int n = 0; n < kSystemSeCount; ++n) {
    DeleteSlot(n);
    char name[64];
    std::snprintf(name, sizeof name, ".\\se\\normal_se\\SE%03d", n);
    // Two hundred effects: their decoding stays off the way to the first frame.
    if (LoadSlot(name, n, true)) {
      SetSeSlotVolume(n, CurrentSeVolume, false);
      ++loaded;
    }
  }
  return loaded;
}

uint32_t LoadSeSlot(const char* path, int slot) {
  if (slot < 0 || slot >= kVoiceSlot || !SoundDeviceObject) return 0;
  DeleteSlot(slot);
  if (!LoadSoundSlot(path, slot)) return 0;
  SetSeSlotVolume(slot, CurrentSeVolume, false);
  return SoundSlot[slot]->totalBytes;
}

void ReleaseSeSlot(int slot) {
  if (slot < 0 || slot >= kVoiceSlot) return;
  if (SoundSlot[slot]) SoundSlot[slot]->Stop();
  DeleteSlot(slot);
}

// ---- sound effects

void FlushSeRequests() {
  for (int n = 0; n < kSeRequestCount; ++n) {
    if (SeRequests[n] == 1 && SoundSlot[n]) SoundSlot[n]->Play();
  }
  std::memset(SeRequests.data(), 0, kSeRequestCount);
}

int IsSePlaying(int slot) {
  if (!ValidSlot(slot)) return 0;
  return IsSoundBufferPlaying(SoundSlot[slot]);
}

uint32_t GetSeSlotLengthFrames(int slot) {
  if (!ValidSlot(slot)) return 0;
  if (SlotLengthLater[slot]) {
    SoundSlot[slot]->WaitFilled();
    SlotLengthFrames[slot] = SoundSlot[slot]->lengthFrames;
    SlotLengthLater[slot] = false;
  }
  return SlotLengthFrames[slot];
}

// ---- voice

int PlayVoiceFile(const char* path) {
  if (!path) return 0;
  StopVoice();
  std::snprintf(VoiceFileName, sizeof VoiceFileName, "%s", path);
  VoiceState = 1;
  if (SoundDeviceObject) {
    LoadSoundSlot(VoiceFileName, kVoiceSlot);
    SetSeSlotVolume(kVoiceSlot, IsSoundMuted() ? kSilentVolume : CurrentSeVolume, false);
    if (SoundSlot[kVoiceSlot]) SoundSlot[kVoiceSlot]->Play();
  }
  VoiceState = 100;
  return 1;
}

int IsVoicePending() { return VoiceState == 1 ? 1 : 0; }

void StopVoice() {
  if (SoundSlot[kVoiceSlot]) SoundSlot[kVoiceSlot]->Stop();
  DeleteSlot(kVoiceSlot);
  VoiceState = 0;
}

// ---- music

void LoadBgmList() {
  BgmList.fill(BgmListEntry{});
  CIniFile ini;
  if (!ini.Open(".\\bgm\\bgm.txt")) return;
  for (int n = 0; n < kBgmListCount; ++n) {
    char section[16];
    std::snprintf(section, sizeof section, "BGM_%03d", n);
    if (!ini.SelectSection(section)) continue;
    BgmListEntry& e = BgmList[n];
    // Within a section the first line of a key wins.
    bool have_loop = false, have_pos = false, have_file = false;
    char key[80];
    while (ini.NextKey(key, sizeof key)) {
      if (!have_loop && std::strcmp(key, "IsLoop") == 0) {
        e.IsLoop = ini.GetInt(0);
        have_loop = true;
      } else if (!have_pos && std::strcmp(key, "LoopPos") == 0) {
        e.LoopPos = static_cast<double>(ini.GetFloat(0.0f));
        have_pos = true;
      } else if (!have_file && std::strcmp(key, "File") == 0) {
        ini.GetString(e.File, sizeof e.File);
        have_file = true;
      }
    }
    e.present = 1;
  }
  ini.Delete();
}

void ReleaseBgm() {
  StopBgm();
  delete BgmStream;
  BgmStream = nullptr;
}

int OpenBgmStream(int n) {
  BgmOpened = 0;
  BgmPlaying = 0;
  ReleaseBgm();
  if (n < 0 || n >= kBgmListCount) return 0;
  char path[64];
  std::snprintf(path, sizeof path, ".\\bgm\\%s%s", BgmList[n].File, BgmFileKind == 1 ? ".wav" : ".ogg");
  uint32_t size = 0;
  uint8_t* data = ReadSoundFile(path, &size);
  if (!data) return 0;
  // The stream owns the file image from here on, also when it fails.
  BgmStream = CreateSoundStream(SoundDataBlock{data, 0, size, &FreeBuffer});
  if (!BgmStream) return 0;
  if (BgmStream->decoder) BgmStream->decoder->loopPosition = BgmList[n].LoopPos;
  BgmStream->loop = BgmList[n].IsLoop;
  BgmNumber = n;
  BgmOpened = 1;
  return 1;
}

void PlayBgm() {
  if (!BgmOpened) return;
  if (BgmStream) {
    // It starts silent and gets its level right after.
    BgmStream->SetVolume(kSilentVolume);
    BgmStream->Play();
    BgmPlaying = 1;
  }
  if (!IsSoundMuted()) SetBgmVolume(CurrentBgmVolume);
}

namespace {

bool BgmStoppable() {
  return BgmStream && IsSoundBufferPlaying(BgmStream) && BgmPlaying == 1 && BgmNumber != -1;
}

}  // namespace

void StopBgm() {
  EndBgmFade();
  if (!BgmStoppable()) return;
  BgmStream->Stop();
  BgmPlaying = 0;
  SetBgmVolume(CurrentBgmVolume);
}

void PauseBgm() {
  if (!BgmStoppable()) return;
  BgmStream->Stop();
}

BgmFadeState BgmFade;

void StartBgmFade(int32_t target, int32_t frames, bool stop_at_end) {
  BgmFade.active = 1;
  BgmFade.from = CurrentBgmVolume;
  BgmFade.to = target;
  BgmFade.frames = frames > 0 ? frames : 1;
  BgmFade.counter = 0;
  BgmFade.stop_at_end = stop_at_end ? 1 : 0;
}

void StepBgmFade() {
  if (!BgmFade.active) return;
  ++BgmFade.counter;
  const int64_t span = static_cast<int64_t>(BgmFade.to) - BgmFade.from;
  SetBgmVolumeTemp(static_cast<int32_t>(BgmFade.from + span * BgmFade.counter / BgmFade.frames));
  if (BgmFade.counter < BgmFade.frames) return;
  const BgmFadeState done = BgmFade;
  EndBgmFade();
  if (done.stop_at_end) {
    StopBgm();
  } else {
    SetBgmVolume(done.to);
  }
}

void EndBgmFade() { BgmFade = BgmFadeState{}; }

// ---- volumes

int IsSoundMuted() {
  if (AttractMode == 0) return 0;
  return !g_GameData || g_GameData->AttractSound == 0 ? 1 : 0;
}

int32_t VolumeOfStep(int32_t step) {
  if (!g_GameData || step >= 21) return kSilentVolume;
  // The single-precision constant, as a double: -166.6666717529297.
  return static_cast<int32_t>(std::trunc(step * static_cast<double>(-166.66667f)));
}

void SetBgmVolume(int32_t v) {
  if (IsSoundMuted()) v = kSilentVolume;
  if (BgmStream) BgmStream->SetVolume(v);
  CurrentBgmVolume = v;
}

void SetBgmVolumeTemp(int32_t v) {
  if (IsSoundMuted()) v = kSilentVolume;
  if (BgmStream) BgmStream->SetVolume(v);
}

void SetSeSlotVolume(int slot, int32_t v, bool force) {
  if (!ValidSlot(slot) || !SoundSlot[slot]) return;
  if (!force && IsSoundMuted()) v = kSilentVolume;
  SoundSlot[slot]->SetVolume(v);
}

void SetAllSeVolume(int32_t v) {
  int32_t applied = IsSoundMuted() ? kSilentVolume : v;
  for (int n = 0; n < kSeRequestCount; ++n) {
    if (SoundSlot[n]) SoundSlot[n]->SetVolume(applied);
  }
  CurrentSeVolume = v;
}

void ApplyVolumeSettings() {
  int32_t bgm = g_GameData ? g_GameData->BgmVolume : 21;
  int32_t se = g_GameData ? g_GameData->SeVolume : 21;
  SetBgmVolume(VolumeOfStep(bgm));
  SetAllSeVolume(VolumeOfStep(se));
}
