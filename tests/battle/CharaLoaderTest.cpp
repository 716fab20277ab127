// The character data loader: the request, the load of the four slots from files made by our
// writers, the progress word, the common effect set, the release, and the loader thread.
#include "battle/CharaLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Quillkit/D3DTestEnv.h"
#include "Quillkit/Vdx6Draw.h"
#include "Quillkit/IniFile.h"
#include "Sound/soundproc.h"
#include "battle/BattleSeList.h"
#include "battle/BattleStage.h"
#include "battle/CharaDataSet.h"
#include "battle/CpuOpponent.h"
#include "fixtures/BattleTextWriters.h"
#include "fixtures/ByteWriter.h"
#include "fixtures/CharaDataWriters.h"
#include "fixtures/CpuScriptWriter.h"
#include "fixtures/SoundFixtures.h"
#include "fixtures/VdxBuilder.h"
#include "platform/audio/Audio.h"
#include "scenes/CharaList.h"
#include "support/TempDir.h"

namespace {

using fixture::IniSectionSpec;
using tvos_test::WriteFile;

// Palette p written by PaletteFile has kPaletteMark + p in entry 5, and the sprite file has its
// own colour there, so reading that one entry back tells which palette a load applied: 0x00123458
// means palette 2.
constexpr uint32_t kPaletteMark = 0x00123456u;
constexpr int32_t kAoiGuardSkill = 20, kDeeGuardSkill = 70;

// One image of one 16 x 16 chip, with every pixel at index 5, the entry that the palette checks
// read. The colour set here is what SlotTable expects when no .pal palette replaces it.
std::string SpriteFile() {
  fixture::BmpParSpec s;
  fixture::BmpParImageSpec img;
  fixture::BmpParChipSpec c;
  c.pixels.assign(16 * 16, 5);
  img.chips = {c};
  s.images = {img};
  s.palette[5] = 0x00FF00FFu;
  return fixture::WriteBmpParFile(s);
}

// A .pal file: the count word, then `held` palettes whose entry 5 is kPaletteMark + index.
std::string PaletteFile(uint32_t count, uint32_t held) {
  fixture::ByteWriter w;
  // The count is written as given and need not match `held`, so a file can promise more than it
  // has: PaletteFile(40, 2) announces 40 palettes but ends after 4 + 2 * 1024 = 2052 bytes.
  w.U32(count);
  for (uint32_t p = 0; p < held; ++p) {
    for (uint32_t c = 0; c < 256; ++c) w.U32(c == 5 ? kPaletteMark + p : 0);
  }
  return w.Str();
}

// Character `name` in style `style`: project, data, sprites, palette.
void WriteCharacter(const std::string& name, int style, const std::string& palette) {
  fixture::ProjectSpec spec;
  spec.name = name;
  spec.data_files = {name + ".vdx"};
  spec.bmppar_files = {name + ".bmp"};
  // The style is only in the project's file name. Data, sprites and palette are named by the
  // character alone, so writing a second style of the same character writes those files again.
  WriteFile("data/" + name + "_" + std::to_string(style) + ".txt", fixture::WriteProjectFile(spec));
  fixture::VdxBuilder b;
  b.Pattern(0, name).Frame(0);
  WriteFile("data/" + name + ".vdx", b.Bytes());
  WriteFile("data/" + name + ".bmp", SpriteFile());
  // An empty string means no .pal file at all, rather than a file without content.
  if (!palette.empty()) WriteFile("data/" + name + ".pal", palette);
}

// The number is padded to three digits, so character 1 becomes section CharaNo_001. The second
// file name is the one a partner slot plays.
IniSectionSpec Roster(int n, const std::string& file1, const std::string& file2) {
  char name[16];
  std::snprintf(name, sizeof name, "CharaNo_%03d", n);
  return {name, {{"Name", file1}, {"File1", file1}, {"File2", file2}}};
}

// Gives each test a roster of four characters, their files and empty player setups. A test fills
// in the slots it needs with Setup, then loads either directly through Progress or on the thread
// of g_CharaDataLoader.
class CharaLoad : public tvos_test::D3DTest {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    // The backend has to be chosen before InitSound, which starts on it; TearDown switches back
    // only after ShutdownSound.
    plat::SetAudioBackend(plat::AudioBackend::kNull);
    ASSERT_EQ(InitSound(), 1);
    // Characters 1 and 4 have a usable second file. Character 2's begins with '0' and character
    // 3's is empty, the two ways a roster entry has no partner.
    WriteFile("charaselect.txt", fixture::WriteIniText({Roster(1, "aoi", "aoi_t"), Roster(2, "ben", "0ben"),
                                                         Roster(3, "cal", ""), Roster(4, "dee", "dee_b")}));
    CIniFile ini;
    ASSERT_TRUE(ini.Open(kCharaSelectListPath));
    ASSERT_EQ(LoadCharaSelectList(&ini), 1);
    ini.Delete();
    // aoi has projects for styles 0 and 2 only, so SlotTable's style 7 finds none.
    WriteCharacter("aoi", 0, PaletteFile(3, 3));
    WriteCharacter("aoi", 2, PaletteFile(3, 3));
    WriteCharacter("aoi_t", 0, PaletteFile(1, 1));
    WriteCharacter("ben", 0, "");                    // no palette file
    WriteCharacter("cal", 0, PaletteFile(40, 2));    // a count beyond the file
    WriteCharacter("dee", 0, PaletteFile(2, 2));
    WriteCharacter("dee_b", 0, PaletteFile(2, 2));
    // CPU scripts told apart by their guard skill: aoi's, and dee's of style 0.
    WriteFile("data/aoi.cpf", fixture::CpfWriter().GuardSkill(kAoiGuardSkill).Bytes());
    // dee's script has the style in its name and aoi's has not. SlotTable expects aoi's for styles
    // 0, 2 and 7 alike.
    WriteFile("data/dee_0.cpf", fixture::CpfWriter().GuardSkill(kDeeGuardSkill).Bytes());
    // Cleared records count as empty slots, so a test sets up only the ones it uses.
    for (auto& s : g_PlayerSetup) s = PlayerSetupRecord();
  }
  void TearDown() override {
    // The thread is joined before anything it fills is released, also when a test stopped early at
    // a failed assertion.
    g_CharaDataLoader.Finish();
    ReleaseCharaSlotsAndSounds();
    ClearSpriteTextureCache();
    EffectOwnerChara = BattleChara();
    ReleaseBgStage();
    ReleaseBgList();
    ShutdownSound();
    plat::SetAudioBackend(plat::AudioBackend::kSdl);
    FreeCharaSelectList();
    for (auto& s : g_PlayerSetup) s = PlayerSetupRecord();
    BattleCharas = {};
    BattleTeams = {};
    D3DTest::TearDown();
  }
  static void Setup(int slot, int32_t character, uint32_t side, uint32_t palette = 0, uint32_t data_mode = 0,
                    uint32_t alternate = 0) {
    // Size, select and chara_filter are left as they are; tests that need them write the record
    // directly.
    PlayerSetupRecord& r = g_PlayerSetup[static_cast<size_t>(slot)];
    r.character = character;
    r.side = side;
    r.palette = palette;
    r.data_mode = data_mode;
    r.alternate = alternate;
  }
  static uint32_t Progress(uint32_t demo = 0) {
    // Runs the load on the calling thread, without Start, so everything is in place when the
    // progress word is returned.
    CCharaDataLoaderWin loader;
    loader.demo = demo;
    return LoadAllCharaData(&loader);
  }
  static uint32_t PaletteEntry(int slot) {
    const CBmpParData* b = CharaDataSets[static_cast<size_t>(slot)].bmp;
    // A slot without sprites gives 0xFFFFFFFF, which is neither a palette mark nor the sprite
    // file's own colour.
    return b ? b->palette[5] : 0xFFFFFFFFu;
  }
  tvos_test::ScopedTempDir dir_;
};

TEST_F(CharaLoad, RequestIsWrittenFieldByField) {
  Setup(0, 1, 0, 4);
  Setup(1, 2, 1, 0, 2, 3);  // data mode 2: the alternate value is the style
  Setup(2, 1, 0);
  Setup(3, 2, 1);           // second file begins with '0': no partner
  g_PlayerSetup[0].select = 77;
  g_PlayerSetup[0].chara_filter = 9;
  CharaLoadRequest r;
  BuildCharaLoadRequest(&r, 0);
  uint8_t bytes[kCharaLoadRequestSize];
  WriteCharaLoadRequest(r, bytes);
  // The words are read at byte offsets: an 8-byte head, then one 44-byte entry for each slot, at
  // 8, 52, 96 and 140. Within an entry, +4 is the palette, +8 the character, +12 the name variant
  // and +20 the style.
  auto word = [&](size_t at) { return LoadU32(bytes + at); };
  EXPECT_EQ(word(0), 10u);
  EXPECT_EQ(word(4), 0u);
  EXPECT_EQ(word(8 + 4), 4u);    // slot 0 palette
  EXPECT_EQ(word(8 + 8), 1u);    // character
  EXPECT_EQ(word(8 + 12), 0u);   // name variant 0
  EXPECT_EQ(word(8 + 24), 0u);   // select cleared
  EXPECT_EQ(word(8 + 32), 0u);   // character filter cleared
  EXPECT_EQ(word(52 + 20), 3u);  // slot 1 style := alternate
  EXPECT_EQ(word(96 + 8), 1u);   // slot 2: the partner
  EXPECT_EQ(word(96 + 12), 1u);  // name variant 1
  // Read as signed because -1 marks a slot without a character.
  EXPECT_EQ(static_cast<int32_t>(word(140 + 8)), -1);
}

TEST_F(CharaLoad, PartnerNeedsASecondFileAndNoDataModeOne) {
  struct Case {
    int32_t character;
    uint32_t data_mode;
    bool partner;
  };
  // Character 1 has a second file and loses its partner only in data mode 1. Characters 2 and 3
  // have no usable second file, and 150 has no roster entry.
  const Case cases[] = {{1, 0, true}, {1, 2, true}, {1, 1, false}, {2, 0, false}, {3, 0, false}, {150, 0, false}};
  for (const Case& c : cases) {
    Setup(2, c.character, 0, 0, c.data_mode, 4);
    CharaLoadRequest r;
    BuildCharaLoadRequest(&r, 0);
    EXPECT_EQ(r.entries[2].character >= 0, c.partner) << c.character << " mode " << c.data_mode;
  }
}

TEST_F(CharaLoad, DemoMakesEverySlotACpuOfItsSide) {
  // The sides are set up crossed, slots 0 and 2 on side 1, so the check of i % 2 shows that the
  // demo assigns sides by slot and ignores the setup. The size of 160 likewise becomes 100.
  Setup(0, 1, 1);
  g_PlayerSetup[0].size = 160;
  Setup(1, 4, 0);
  Setup(2, 1, 1);
  Setup(3, 4, 0);
  CharaLoadRequest r;
  BuildCharaLoadRequest(&r, 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.entries[static_cast<size_t>(i)].cpu, 1u) << i;
    EXPECT_EQ(r.entries[static_cast<size_t>(i)].side, static_cast<uint32_t>(i % 2)) << i;
  }
  EXPECT_EQ(r.entries[0].size, 100u);
  // Runs the whole load as well, to see that the CPU flag gets from the request into the battle
  // objects.
  Progress(1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(BattleCharas[static_cast<size_t>(i)].object.cpu, 1) << i;
}

TEST_F(CharaLoad, FullLoadCountsEveryStepAndScalesTheSides) {
  Setup(0, 1, 0);
  g_PlayerSetup[0].size = 40;
  Setup(1, 4, 1);
  g_PlayerSetup[1].size = 130;
  Setup(2, 1, 0);
  Setup(3, 4, 1);
  // Each of the low four hex digits belongs to one slot, slot 0 lowest, and 9 means that slot is
  // finished. With only slots 0 and 1 set up the same word ends in 0099.
  EXPECT_EQ(Progress(), 0x82219999u);
  // The scale is the size in percent with a floor: 40 would be 0.4 but gives 0.5, while 130 gives
  // 1.3.
  EXPECT_FLOAT_EQ(BattleTeams[0].scale, 0.5f);
  EXPECT_FLOAT_EQ(BattleTeams[1].scale, 1.3f);
  EXPECT_EQ(BattleTeams[0].partner_present, 1u);
  EXPECT_EQ(BattleTeams[1].loaded_slots, 2u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(BattleCharas[static_cast<size_t>(i)].in_use, 1) << i;
    EXPECT_NE(CharaDataSets[static_cast<size_t>(i)].vdx, nullptr) << i;
    EXPECT_EQ(BattleCharas[static_cast<size_t>(i)].object.data_set, &CharaDataSets[static_cast<size_t>(i)]);
  }
  // Slot 2 plays the second file name of character 1.
  EXPECT_EQ(PaletteEntry(2), kPaletteMark);
}

TEST_F(CharaLoad, SlotTable) {
  struct Case {
    const char* what;
    int32_t character;
    uint32_t palette, data_mode, alternate;
    uint8_t in_use;
    bool has_data;
    uint32_t palette_entry;  // entry 5 of the sprite set's palette after the load
    uint8_t data_chara;
    int32_t cpu_guard_skill;  // of the slot's CPU script; 0 without one
  };
  const uint32_t own = 0x00FF00FFu;  // the sprite file's own entry 5
  // Palette 2 is the last of aoi's three, so index 3 leaves the sprites' own colours. cal's count
  // of 40 would allow index 5, but the file ends after two palettes: index 5 changes nothing and
  // index 1 still loads. A slot with a character is in use even when no data was found for it.
  const Case cases[] = {
      {"palette 2", 1, 2, 0, 0, 1, true, kPaletteMark + 2, 1, kAoiGuardSkill},
      {"palette index = count", 1, 3, 0, 0, 1, true, own, 1, kAoiGuardSkill},
      {"no palette file", 2, 0, 0, 0, 1, true, own, 2, 0},
      {"count beyond the file", 3, 5, 0, 0, 1, true, own, 3, 0},
      {"count beyond the file, held palette", 3, 1, 0, 0, 1, true, kPaletteMark + 1, 3, 0},
      {"data mode 1: the alternate's files and CPU script", 1, 1, 1, 4, 1, true, kPaletteMark + 1, 4, kDeeGuardSkill},
      {"data mode 2: the alternate style", 1, 0, 2, 2, 1, true, kPaletteMark, 1, kAoiGuardSkill},
      {"data mode 2: a style without project", 1, 0, 2, 7, 1, false, 0xFFFFFFFFu, 1, kAoiGuardSkill},
      {"roster number out of range", 150, 0, 0, 0, 1, false, 0xFFFFFFFFu, 150, 0},
      {"no roster entry", 9, 0, 0, 0, 1, false, 0xFFFFFFFFu, 9, 0},
      {"empty slot", -1, 0, 0, 0, 0, false, 0xFFFFFFFFu, 0, 0},
  };
  for (const Case& c : cases) {
    // Data and characters are cleared before each case, so what is checked below comes from this
    // case's load and not from the one before.
    ReleaseCharaSlots();
    BattleCharas = {};
    // A slot without a roster entry loads no script over the last case's.
    for (CpuScriptBuffer& b : CpuScriptBuffers) b.fill(0);
    Setup(0, c.character, 0, c.palette, c.data_mode, c.alternate);
    const uint32_t progress = Progress();
    const BattleChara& chara = BattleCharas[0];
    EXPECT_EQ(chara.in_use, c.in_use) << c.what;
    EXPECT_EQ(CharaDataSets[0].vdx != nullptr, c.has_data) << c.what;
    EXPECT_EQ(PaletteEntry(0), c.palette_entry) << c.what;
    // Slot 0's digit reaches 9 even when its files are missing; only an empty slot stays at 0.
    EXPECT_EQ(progress & 0xF, c.in_use ? 9u : 0u) << c.what;
    if (c.in_use) {
      // chara_no keeps the chosen character while data_chara names the one whose files are used.
      // In data mode 1 with alternate 4 they are 1 and 4.
      EXPECT_EQ(chara.object.chara_no, static_cast<uint8_t>(c.character)) << c.what;
      EXPECT_EQ(chara.object.data_chara, c.data_chara) << c.what;
      EXPECT_EQ(CpuGuardSkill(0), c.cpu_guard_skill) << c.what;
    }
  }
}

TEST_F(CharaLoad, SoundListFillsTheSlotsSoundsAndReloadEmptiesThem) {
  const std::vector<uint8_t> wav = fixtures::MakeWav(fixtures::Pcm(1, 22050, 16, std::vector<uint8_t>(400, 0)));
  WriteFile("se/battle_se/hit.wav", std::string(wav.begin(), wav.end()));
  // Of the three keys only 12 may fill a sound of this slot. The count over the slot's whole range
  // below would show it if 250 or "x" had landed somewhere.
  WriteFile("data/aoi_SeList.txt", fixture::WriteIniText({{"SeList", {{"12", "hit"}, {"250", "hit"}, {"x", "hit"}}}}));
  Setup(1, 1, 1);
  Progress();
  EXPECT_NE(SoundSlot[static_cast<size_t>(SeListSoundSlot(1, 12))], nullptr);
  EXPECT_GT(GetSeSlotLengthFrames(SeListSoundSlot(1, 12)), 0u);
  int loaded = 0;
  for (int n = 0; n < kCharaSeSlotsEach; ++n) loaded += SoundSlot[static_cast<size_t>(SeListSoundSlot(1, n))] != nullptr;
  EXPECT_EQ(loaded, 1);
  std::filesystem::remove("data/aoi_SeList.txt");
  // A missing list still returns 1; the reload empties the slot's sounds instead of keeping the
  // old ones.
  EXPECT_EQ(LoadBattleSeList(1, 1, 0), 1);
  EXPECT_EQ(SoundSlot[static_cast<size_t>(SeListSoundSlot(1, 12))], nullptr);
  // The battle's sound model reads the length, and the state that network peers compare
  // holds it: an emptied slot has none, whatever the slot held before.
  EXPECT_EQ(GetSeSlotLengthFrames(SeListSoundSlot(1, 12)), 0u);
}

TEST_F(CharaLoad, EffectDataGoesToTheOwner) {
  // A missing effect project is no failure: the call returns 1 and the owner stays out of use.
  EXPECT_EQ(LoadEffectData(), 1);
  EXPECT_EQ(EffectOwnerChara.in_use, 0);  // no effect project
  WriteCharacter("effect", 0, "");
  // WriteCharacter puts a style in the project's name, but the effect project is looked up without
  // one.
  std::filesystem::rename("data/effect_0.txt", "data/effect.txt");
  EXPECT_EQ(LoadEffectData(), 1);
  EXPECT_EQ(EffectOwnerChara.in_use, 1);
  EXPECT_EQ(EffectOwnerChara.object.data_set, &CharaDataSets[kCommonEffectDataSet]);
  EXPECT_NE(CharaDataSets[kCommonEffectDataSet].bmp, nullptr);
  // Releasing the character slots drops the common effect set too, not just the four characters'
  // sets.
  ReleaseCharaSlots();
  EXPECT_EQ(CharaDataSets[kCommonEffectDataSet].bmp, nullptr);
}

TEST_F(CharaLoad, LinkAndReleaseFollowTheInUseBytes) {
  Setup(0, 1, 0);
  Setup(1, 4, 1);
  Progress();
  // Both links are cut by hand and slot 1 is marked unused, so linking again may restore slot 0's
  // only.
  BattleCharas[0].object.data_set = nullptr;
  BattleCharas[1].object.data_set = nullptr;
  BattleCharas[1].in_use = 0;
  LinkCharaSlotData();
  EXPECT_EQ(BattleCharas[0].object.data_set, &CharaDataSets[0]);
  EXPECT_EQ(BattleCharas[1].object.data_set, nullptr);
  // Slot 1's data set is released as well, although its in-use byte was already 0.
  ReleaseCharaSlots();
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(CharaDataSets[i].vdx, nullptr);
    EXPECT_EQ(CharaDataSets[i].bmp, nullptr);
    EXPECT_EQ(BattleCharas[i].in_use, 0);
  }
}

TEST_F(CharaLoad, ThreadRunsTheJobAndIsJoined) {
  Setup(0, 1, 0);
  Setup(1, 4, 1);
  EXPECT_FALSE(g_CharaDataLoader.IsStarted());
  EXPECT_FALSE(g_CharaDataLoader.IsDone());
  g_CharaDataLoader.Finish();  // nothing held: returns at once
  WaitCharaDataLoaded();       // likewise
  // Cleared first so that the value compared at the end was written by these loads.
  g_CharaDataLoader.progress = 0;
  ASSERT_TRUE(g_CharaDataLoader.Start());
  ASSERT_TRUE(g_CharaDataLoader.Start());  // joins the first load before the second
  EXPECT_TRUE(g_CharaDataLoader.IsStarted());
  while (!g_CharaDataLoader.IsDone()) std::this_thread::yield();
  g_CharaDataLoader.Finish();
  // Finish resets the started and done states but keeps the exit code and the progress word, which
  // can still be read afterwards and agree.
  EXPECT_FALSE(g_CharaDataLoader.IsStarted());
  EXPECT_FALSE(g_CharaDataLoader.IsDone());
  EXPECT_EQ(g_CharaDataLoader.exit_code, 0x82210099u);
  EXPECT_EQ(g_CharaDataLoader.progress.load(), 0x82210099u);
}

TEST_F(CharaLoad, QuitDuringALoadWaitsForIt) {
  Setup(0, 1, 0);
  ASSERT_TRUE(g_CharaDataLoader.Start());
  WaitCharaDataLoaded();
  EXPECT_FALSE(g_CharaDataLoader.IsStarted());
  // The mask keeps slot 0's digit, which must be 9 for a finished load, and bits 24 and 25; the
  // digits of the other slots are not compared.
  EXPECT_EQ(g_CharaDataLoader.progress.load() & 0x0300000Fu, 0x02000009u);
}

TEST_F(CharaLoad, DestroyingALoaderJoinsItsThread) {
  Setup(0, 1, 0);
  {
    // The scope ends while the load may still be running. The destructor has to wait for it, or
    // the check after the block would race with the thread.
    CCharaDataLoaderWin loader;
    ASSERT_TRUE(loader.Start());
  }
  EXPECT_EQ(BattleCharas[0].in_use, 1);
}

TEST(CharaPalette, MutatedFilesNeverReadPastTheirEnd) {
  tvos_test::ScopedTempDir dir;
  // The whole file is 4 + 2 * 1024 = 2052 bytes. Palette 0 needs the first 1028, so it loads from
  // the cut at 1067 on. Palette 1 needs all 2052 and no cut gets that far, so its success is
  // checked with the file below.
  std::string good = PaletteFile(2, 2);
  std::array<uint32_t, 256> pal{};
  for (size_t cut = 0; cut < good.size(); cut += 97) {
    WriteFile("p.pal", good.substr(0, cut));
    for (uint32_t index : {0u, 1u, 2u}) {
      const bool ok = LoadCharaPalette("p.pal", index, &pal);
      EXPECT_EQ(ok, cut >= 4 + 1024 * (index + 1) && index < 2) << cut << " " << index;
    }
  }
  std::string huge = good;
  // Raises the top byte of the count, so index 2 passes the count check and only the file's real
  // length can refuse it.
  huge[3] = static_cast<char>(0xFF);
  WriteFile("p.pal", huge);
  EXPECT_TRUE(LoadCharaPalette("p.pal", 1, &pal));
  EXPECT_FALSE(LoadCharaPalette("p.pal", 2, &pal));
  EXPECT_FALSE(LoadCharaPalette("missing.pal", 0, &pal));
}

}  // namespace
