// The character data load job, its worker thread, the common effect set and the release
// of the battle slots.
#include "battle/CharaLoader.h"

#include <cstdio>
#include <cstring>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/GrpManager.h"
#include "Quillkit/Vdx6Draw.h"
#include "Quillkit/VdxProject.h"
#include "battle/BattleCommands.h"
#include "battle/BattleReset.h"
#include "battle/BattleSeList.h"
#include "battle/BattleStage.h"
#include "battle/CharaDataSet.h"
#include "battle/CpuOpponent.h"
#include "battle/SceneBattle.h"
#include "lib/DataCursor.h"
#include "platform/sys/Clock.h"
#include "scenes/CharaList.h"

// Fills the battle slots from g_PlayerSetup on a worker thread. Start runs LoadAllCharaData, which
// turns the setup into a request, drops the old sound lists, then loads the common effect set,
// slots 0 to 3 in order and the stage file. The job reports through one atomic progress word, and
// its end is a separate flag that IsDone reads, so the caller can poll each frame and then call
// Finish. Slot order matters: the mains in slots 0 and 1 come before the partners in 2 and 3, and
// the first slot loaded for a team sets its scale.
CCharaDataLoaderWin g_CharaDataLoader;
BattleChara EffectOwnerChara;

namespace {

constexpr char kCharaDataFolder[] = ".\\data";
constexpr uint32_t kPaletteBytes = 1024;
constexpr uint32_t kEffectOwnerSide = 255;

// The fields of the progress word are counted up by addition, not set as bits, so a step added too
// often would carry into the next field. A slot's nibble has room for its nine steps. Relaxed
// order is enough because no other data is read on the strength of this word.
void AddProgress(std::atomic<uint32_t>* progress, uint32_t amount) {
  if (progress) progress->fetch_add(amount, std::memory_order_relaxed);
}

// Copies a main entry from its setup record.
void FillEntry(PlayerSetupRecord* entry, const PlayerSetupRecord& setup, uint32_t variant) {
  *entry = PlayerSetupRecord();
  entry->cpu = setup.cpu;
  entry->palette = setup.palette;
  entry->character = setup.character;
  entry->side = setup.side;
  // The alternate word has two uses: in data mode 2 it replaces the style, and in data mode 1
  // LoadSlot takes it as the character whose files are loaded.
  entry->style = setup.data_mode == 2 ? setup.alternate : setup.style;
  entry->size = setup.size;
  entry->data_mode = setup.data_mode;
  entry->alternate = setup.alternate;
  entry->reserved = variant;
  entry->select = 0;
  entry->chara_filter = 0;
}

// Both an empty second file name and one that begins with '0' mean that the character has no
// partner.
bool HasPartnerFile(int32_t character) {
  const CharaListEntry* e = GetCharaListEntry(character);
  return e && e->File2[0] != '\0' && e->File2[0] != '0';
}

uint32_t CountUsedPages(const VdxPageMask* mask) {
  uint32_t n = 0;
  for (uint32_t p = 0; p < mask->page_count && p < kBmpParMaxPages; ++p) n += mask->mask[p] != 0;
  return n;
}

void CreateSlotPages(CharaDataSet* set, const char* name, const uint32_t* palette) {
  if (!set->bmp) return;
  // The mask must outlive both branches below, since page_mask points into it. Without a mask they
  // get null instead.
  VdxPageMask* mask = BuildUsedPageMask(set->bmp, set->vdx);
  const uint8_t* page_mask = mask ? mask->mask : nullptr;
  if (mask) {
    char text[64];
    std::snprintf(text, sizeof text, "TPAGE %u/%u", CountUsedPages(mask), set->bmp->page_count);
    AddScreenMessage(text);
  }
  if (CharaPixelsInFiles) {
    CreateBmpParTextures(set->bmp, palette, page_mask, 1);
  } else {
    LoadBmpParPageBitmaps(set->bmp, palette, name, page_mask);
  }
  FreeBuffer(mask);
}

// Two sizes are not plain percentages: 40 gives 0.5 and 160 gives 1.5, while 100 gives 1.0.
float TeamScale(uint32_t size) {
  if (size == 40) return 0.5f;
  if (size == 160) return 1.5f;
  return static_cast<float>(size) / 100.0f;
}

void LoadSlot(int32_t i, const PlayerSetupRecord& entry, std::atomic<uint32_t>* progress) {
  BattleChara& chara = BattleCharas[static_cast<size_t>(i)];
  CharaDataSet& set = CharaDataSets[static_cast<size_t>(i)];
  // One step of slot i is the lowest bit of its nibble: slot 2 adds 0x100 nine times and ends at
  // 0x900. An unused slot returns early and leaves its nibble 0.
  const uint32_t step = 1u << (4 * i);
  if (entry.character < 0) {
    chara.in_use = 0;
    return;
  }
  // From here source picks the project, palette, commands and sounds, while entry.character still
  // gives the object's character number and the face.
  const int32_t source = entry.data_mode == 1 ? static_cast<int32_t>(entry.alternate) : entry.character;
  // A character number outside the roster names no files: the slot gets an empty set.
  const CharaListEntry* roster = GetCharaListEntry(source);
  const char* name = roster ? (entry.reserved == 1 ? roster->File2 : roster->File1) : nullptr;
  char path[256];
  if (name) {
    // For a name "abc" and style 2 this is .\data\abc_2.txt; the command file below is
    // .\data\abc_2_c.txt, and the palette file carries no style.
    std::snprintf(path, sizeof path, "%s%s%s_%01u.txt", kCharaDataFolder, "\\", name, entry.style);
    LoadCharaProjectFile(&set, path);
  } else {
    // LoadCharaProjectFile empties the set before it loads, so the branch without a name has to do
    // the same or the previous battle's data would stay in the slot.
    ReleaseDataSet(&set);
  }
  AddProgress(progress, step);

  std::array<uint32_t, 256> palette{};
  bool has_palette = false;
  if (name) {
    std::snprintf(path, sizeof path, "%s%s%s.pal", kCharaDataFolder, "\\", name);
    has_palette = LoadCharaPalette(path, entry.palette, &palette);
  }
  AddProgress(progress, step);
  AddProgress(progress, step);  // the used pages, counted with the page textures below
  CreateSlotPages(&set, name ? name : "", has_palette ? palette.data() : nullptr);
  AddProgress(progress, step);

  chara.in_use = 1;
  chara.object.data_set = &set;
  AddProgress(progress, step);

  if (name) {
    std::snprintf(path, sizeof path, "%s%s%s_%01u_c.txt", kCharaDataFolder, "\\", name, entry.style);
    LoadCommandFile(path, &chara);
  }
  // The slot number is the facing, as the load has always passed it.
  InitCharaObject(&chara, static_cast<int32_t>(entry.side), kCharaLoadStartX[static_cast<size_t>(i)],
                  static_cast<uint8_t>(i));
  AddProgress(progress, step);

  // The object's byte after its character number records whose files it plays (the
  // alternate character in data mode 1); its palette stays in the setup record.
  BattleObject& o = chara.object;
  // Written after InitCharaObject, so these values stand whatever the initialisation put there.
  o.cpu = entry.cpu == 1 ? 1 : 0;
  o.slot = static_cast<uint8_t>(i);
  o.chara_no = static_cast<uint8_t>(entry.character);
  o.data_chara = static_cast<uint8_t>(source);

  LoadCpuAiFiles(i);
  AddProgress(progress, step);
  LoadBattleSeList(i, source, static_cast<int32_t>(entry.reserved));
  AddProgress(progress, step);

  BattleTeam& team = BattleTeams[entry.side % kBattleTeamCount];
  // LoadCharaSlots zeroes the count, so a nonzero count here means another slot of the same side
  // is already loaded and this one is its partner.
  if (team.loaded_slots > 0) {
    team.partner_present = 1;
  } else {
    team.scale = TeamScale(g_PlayerSetup[static_cast<size_t>(i)].size);
  }
  team.loaded_slots += 1;
  LoadCharaFaceGraphics(i, entry.character, static_cast<int32_t>(entry.side));
  AddProgress(progress, step);
}

}  // namespace

void ReleaseDataSet(CharaDataSet* set) {
  ReleaseMoskData(set->mosk);
  ReleaseBmpParData(set->bmp);
  ReleaseVdxData(set->vdx);
  // Cleared so that a second release of the same set does not hand over pointers to freed data.
  set->mosk = nullptr;
  set->bmp = nullptr;
  set->vdx = nullptr;
}

// ---- the thread ----

CCharaDataLoaderWin::~CCharaDataLoaderWin() { Finish(); }

bool CCharaDataLoaderWin::Start() {
  // Assigning to a std::thread that is still joinable ends the program, so an earlier load is
  // joined first. The flag is reset before the new thread exists, or IsDone could report the
  // previous load's end.
  if (IsStarted()) Finish();
  ended_.store(false, std::memory_order_relaxed);
  try {
    thread_ = std::thread([this] {
      const uint32_t result = LoadAllCharaData(this);
      exit_code = result;
      // The release store comes after exit_code and pairs with the acquire load in IsDone: a
      // caller that sees true also sees everything the job wrote.
      ended_.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void CCharaDataLoaderWin::Finish() {
  if (thread_.joinable()) thread_.join();
}

bool CCharaDataLoaderWin::IsStarted() { return thread_.joinable(); }

// True only from the end of the job until Finish joins the thread; after the join it is false
// again. IsStarted stays true over that same time.
bool CCharaDataLoaderWin::IsDone() { return thread_.joinable() && ended_.load(std::memory_order_acquire); }

void WaitCharaDataLoaded() {
  // Without a held thread IsDone stays false, so the wait loop below would never end.
  if (!g_CharaDataLoader.IsStarted()) return;
  while (!g_CharaDataLoader.IsDone()) plat::Sleep(10);
  g_CharaDataLoader.Finish();
}

// ---- the job ----

void WriteCharaLoadRequest(const CharaLoadRequest& request, uint8_t (&out)[kCharaLoadRequestSize]) {
  auto put = [&](size_t at, uint32_t v) {
    // Writes the low byte first whatever the host's byte order: version 10 becomes 0A 00 00 00.
    for (size_t k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  put(0, request.version);
  put(4, request.zero);
  for (size_t i = 0; i < request.entries.size(); ++i) {
    uint8_t entry[kPlayerSetupRecordSize];
    WritePlayerSetupRecord(request.entries[i], entry);
    // The entries follow the 8-byte head at 44 bytes each, so entry 1 starts at byte 52.
    std::memcpy(out + 8 + i * kPlayerSetupRecordSize, entry, sizeof entry);
  }
}

void BuildCharaLoadRequest(CharaLoadRequest* request, uint32_t demo) {
  *request = CharaLoadRequest();
  for (auto& e : request->entries) {
    e = PlayerSetupRecord();
    e.size = 0;
  }
  for (uint32_t k = 0; k < 2; ++k) {
    PlayerSetupRecord& main = request->entries[k];
    FillEntry(&main, g_PlayerSetup[k], 0);
    if (demo) {
      main.cpu = 1;
      main.size = 100;
      main.side = k;
    }
    PlayerSetupRecord& partner = request->entries[k + 2];
    const PlayerSetupRecord& setup = g_PlayerSetup[k + 2];
    // A negative character marks the entry as unused for LoadSlot; it stays so in data mode 1 and
    // for characters without a second file.
    partner.character = -1;
    if (setup.data_mode != 1 && HasPartnerFile(setup.character)) {
      FillEntry(&partner, setup, 1);
      if (demo) {
        partner.cpu = 1;
        // Puts the partner on the same team as main entry k.
        partner.side = k;
      }
    }
  }
}

uint32_t LoadAllCharaData(CCharaDataLoader* loader) {
  std::atomic<uint32_t>& progress = loader->progress;
  progress.store(kLoadProgressStarted);
  CharaLoadRequest request;
  BuildCharaLoadRequest(&request, loader->demo);
  progress.store(kLoadProgressStarted + kLoadProgressPrepare);
  ReleaseBattleSeLists();
  AddProgress(&progress, kLoadProgressPrepare);
  LoadCharaSlots(&request, &progress);
  AddProgress(&progress, kLoadProgressStage);
  LoadBgDataFile(static_cast<int32_t>(BattleStageNumber), 0);
  AddProgress(&progress, kLoadProgressStage);
  // With all four slots loaded the word ends as 0x82219999; with only the two mains it is
  // 0x82210099.
  return progress.load();
}

int LoadCharaSlots(const CharaLoadRequest* request, std::atomic<uint32_t>* progress) {
  ClearSpriteTextureCache();
  LoadEffectData();
  AddProgress(progress, kLoadProgressEffects);
  // Has to come before the slots, because LoadSlot counts up from these values to tell a main
  // character from a partner.
  for (BattleTeam& team : BattleTeams) {
    team.partner_present = 0;
    team.loaded_slots = 0;
  }
  for (int32_t i = 0; i < kBattleSlotCount; ++i) LoadSlot(i, request->entries[static_cast<size_t>(i)], progress);
  return 1;
}

int LoadCharaProjectFile(CharaDataSet* set, const char* path) {
  if (!set) return 0;
  ReleaseDataSet(set);
  VdxProject* project = LoadProjectFile(path);
  if (!project) return 0;
  LoadProjectParts(project, &set->vdx, &set->bmp, &set->mosk);
  ReleaseProjectFile(project);
  // The size in the message below is this number of loaded parts, 1 to 3, not a byte count.
  const int parts = (set->vdx != nullptr) + (set->bmp != nullptr) + (set->mosk != nullptr);
  if (parts == 0) return 0;
  char text[320];
  std::snprintf(text, sizeof text, "%s size=%d LOAD OK", path, parts);
  AddScreenMessage(text);
  return 1;
}

bool LoadCharaPalette(const char* path, uint32_t index, std::array<uint32_t, 256>* palette) {
  const uint32_t size = GetFileSizeByName(path);
  if (size < 4) return false;
  uint8_t* bytes = LoadWholeFile(path);
  if (!bytes) return false;
  // A count beyond what the file holds names palettes that are not there.
  const uint32_t count = LoadU32(bytes);
  // A file of 2052 bytes holds (2052 - 4) / 1024 = 2 palettes; index 1 starts at byte 1028 and
  // index 2 is refused. On failure the caller's palette is left untouched.
  const uint32_t held = (size - 4) / kPaletteBytes;
  const bool ok = index < count && index < held;
  if (ok) {
    const uint8_t* p = bytes + 4 + static_cast<size_t>(index) * kPaletteBytes;
    for (size_t c = 0; c < palette->size(); ++c) (*palette)[c] = LoadU32(p + 4 * c);
  }
  FreeBuffer(bytes);
  return ok;
}

void LinkCharaSlotData() {
  for (size_t i = 0; i < BattleCharas.size(); ++i) {
    if (!BattleCharas[i].in_use) continue;
    BattleCharas[i].in_use = 1;
    BattleCharas[i].object.data_set = &CharaDataSets[i];
  }
}

// ---- the common effect set and the release ----

int LoadEffectData() {
  char path[64];
  std::snprintf(path, sizeof path, "%seffect.txt", ".\\data\\");
  CharaDataSet& set = CharaDataSets[kCommonEffectDataSet];
  // A missing effect file is not an error for the job: the result is still 1, and the owner
  // character keeps its previous state.
  if (!LoadCharaProjectFile(&set, path)) return 1;
  if (set.bmp && CreateBmpParTextures(set.bmp, nullptr, nullptr, 1)) {
    char text[96];
    std::snprintf(text, sizeof text, "%s UPDATE OK", path);
    AddScreenMessage(text);
  }
  EffectOwnerChara.in_use = 1;
  EffectOwnerChara.object.data_set = &set;
  InitCharaObject(&EffectOwnerChara, kEffectOwnerSide, 0, 0);
  return 1;
}

// Frees what the load job writes, so a running job must be joined first, as WaitCharaDataLoaded
// does.
void ReleaseCharaSlots() {
  for (size_t i = 0; i < BattleCharas.size(); ++i) {
    ReleaseDataSet(&CharaDataSets[i]);
    BattleChara& chara = BattleCharas[i];
    FreeCommandSet(chara.commands);
    chara.commands = nullptr;
    chara.object.data_set = nullptr;
    chara.in_use = 0;
  }
  ReleaseDataSet(&CharaDataSets[kCommonEffectDataSet]);
  for (int32_t slot = 0; slot < kBattleCharaCount; ++slot) FreeCharaFaceGraphics(slot);
}

void ReleaseCharaSlotsAndSounds() {
  ReleaseCharaSlots();
  ReleaseBattleSeLists();
  for (int32_t slot = 0; slot < kBattleCharaCount; ++slot) FreeCharaFaceGraphics(slot);
}
