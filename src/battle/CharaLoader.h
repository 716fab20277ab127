// Character data loading: the load job that fills the four battle slots, the common effect
// set and the stage's raw file on a worker thread while the VS screen animates, the thread
// that runs it, the linking of the loaded data and the release of the slots.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"

struct CharaDataSet;

// The progress word of a load: bit 31 while the job exists, bits 20..23 the preparation
// steps, bit 16 the effect data, nibble k the nine steps of slot k, bits 24..25 the stage.
constexpr uint32_t kLoadProgressStarted = 0x80000000u;
constexpr uint32_t kLoadProgressPrepare = 0x100000u;
constexpr uint32_t kLoadProgressEffects = 0x10000u;
constexpr uint32_t kLoadProgressStage = 0x1000000u;

class CCharaDataLoader {
 public:
  virtual ~CCharaDataLoader() = default;
  virtual bool Start() = 0;
  virtual void Finish() = 0;
  virtual bool IsStarted() = 0;
  virtual bool IsDone() = 0;

  // Written by the job, read by the VS screen every frame.
  std::atomic<uint32_t> progress{0};
  // Nonzero: every slot is CPU-controlled (the attract-mode VS screen).
  uint32_t demo = 0;
};

// The loader on a std::thread, one thread per load. Start, Finish, IsStarted and IsDone are
// called from the main thread only; between Start and Finish the main thread reads nothing
// of the slots, the stage file or the sound lists but the progress word. The locks the job
// takes are never nested: the device lock (page textures), the sprite cache's own lock, the
// screen messages' lock and the mixer's lock (sound buffers).
class CCharaDataLoaderWin : public CCharaDataLoader {
 public:
  ~CCharaDataLoaderWin() override;
  // Joins a held thread first; false when the thread cannot be created.
  bool Start() override;
  // Joins the thread without a time limit; nothing without one.
  void Finish() override;
  bool IsStarted() override;
  // Whether the held thread has ended, without waiting; false without one.
  bool IsDone() override;

  uint32_t request = 0;
  uint32_t exit_code = 0;  // the job's final progress word, once joined

 private:
  std::thread thread_;
  std::atomic<bool> ended_{false};
};
extern CCharaDataLoaderWin g_CharaDataLoader;

// The request the job builds: 184 bytes on disk form, version 10, then four setup entries
// whose reserved word holds the name variant (0 first file name, 1 second).
struct CharaLoadRequest {
  uint32_t version = 10;
  uint32_t zero = 0;
  std::array<PlayerSetupRecord, kBattleSlotCount> entries{};
};
constexpr int kCharaLoadRequestSize = 8 + kBattleSlotCount * kPlayerSetupRecordSize;
static_assert(kCharaLoadRequestSize == 184);
void WriteCharaLoadRequest(const CharaLoadRequest& request, uint8_t (&out)[kCharaLoadRequestSize]);

// The start x of slots 0..3, in 1/128 pixel.
constexpr std::array<int32_t, kBattleSlotCount> kCharaLoadStartX = {0xC000, 0x14000, 0x8E00, 0x17200};

// The character record that owns the common effect set.
extern BattleChara EffectOwnerChara;

// The job; the final progress word.
uint32_t LoadAllCharaData(CCharaDataLoader* loader);
void BuildCharaLoadRequest(CharaLoadRequest* request, uint32_t demo);
// Loads the request's slots, adding to *progress (null: no progress); 1.
int LoadCharaSlots(const CharaLoadRequest* request, std::atomic<uint32_t>* progress);
// Releases the set's three parts and leaves it empty.
void ReleaseDataSet(CharaDataSet* set);
// 1 when the project loaded at least one part into the set.
int LoadCharaProjectFile(CharaDataSet* set, const char* path);
// The palette `index` of a ".pal" file (a count, then 1024-byte palettes); false when the
// file is missing or the index is not below the count the file holds.
bool LoadCharaPalette(const char* path, uint32_t index, std::array<uint32_t, 256>* palette);
// For a quit during a load: waits for a held loader thread in 10 ms sleeps, then joins it;
// returns at once when none is held.
void WaitCharaDataLoaded();
void LinkCharaSlotData();

// The common effect set and its owner; 1.
int LoadEffectData();
// The data of the four slots and the common set, their command sets and faces.
void ReleaseCharaSlots();
void ReleaseCharaSlotsAndSounds();
