// The battle setup records, the rules taken from the options, the network form of the setup
// and the win and route bookkeeping.
#include "battle/BattleSetup.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "Replay/ReplayRecorder.h"
#include "battle/BattleObjects.h"
#include "battle/SideLookup.h"
#include "net/NetRole.h"
#include "net/NetVSMode.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/SaveData.h"

// Holds the setup of the four battle slots and the match rules, and keeps the win and route
// counts. SetupBattleSettings derives the rules from the options and the game mode, lets a linked
// network match override them, and hands them to the replay last. SetNetBattleSettings fills the
// slots from both machines' selections, and RestoreNetBattleSettings puts the local choice back.
// The win and route functions work on the SideProgress records.
std::array<PlayerSetupRecord, kBattleSlotCount> g_PlayerSetup;
BattleRules g_BattleRules;
uint8_t ArcadeVariant = 0;
uint32_t RoundBonusCounter = 0;
uint8_t KoCharaNo = 0;
uint32_t BattleStageNumber = 0;
int8_t BattleMusicNumber = 0;

namespace {

// Lowest byte first whatever the machine: 0x01020304 is stored as 04 03 02 01. GetWord is the
// exact inverse.
void PutWord(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetWord(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

// The record's eleven words in their order, for the readers and writers below.
template <class R, class F>
void ForEachSetupWord(R& r, F&& f) {
  f(r.cpu);
  f(r.palette);
  f(r.character);
  f(r.reserved);
  f(r.side);
  f(r.style);
  f(r.select);
  f(r.size);
  f(r.chara_filter);
  f(r.data_mode);
  f(r.alternate);
}

// Null when the local side has no record; the route functions then report false or do nothing.
SideProgressRecord* PlayerSideProgress() {
  return LocalPlayerSide < kSideCount ? &SideProgress[LocalPlayerSide] : nullptr;
}

int32_t& WinCounter(SideProgressRecord& r) { return r.progress[kProgressWinCounter]; }

// The local side of a network match: the host plays side 0, the client side 1.
uint32_t NetLocalSide() { return NetIsClient == 1 ? 1u : 0u; }

}  // namespace

void WritePlayerSetupRecord(const PlayerSetupRecord& record,
                            uint8_t (&out)[kPlayerSetupRecordSize]) {
  int at = 0;
  ForEachSetupWord(record, [&](auto word) {
    PutWord(out + at, static_cast<uint32_t>(word));
    at += 4;
  });
}

PlayerSetupRecord ReadPlayerSetupRecord(const uint8_t (&in)[kPlayerSetupRecordSize]) {
  PlayerSetupRecord record;
  int at = 0;
  ForEachSetupWord(record, [&](auto& word) {
    // The cast goes to the field's own type, so a signed -1 written as four FF bytes comes back as
    // -1.
    word = static_cast<std::remove_reference_t<decltype(word)>>(GetWord(in + at));
    at += 4;
  });
  return record;
}

// Slot 2 copies slot 0 and slot 3 copies slot 1. The partner keeps the side number of its leader
// but drops the data mode and the alternate.
void SetPartnerSetupRecords() {
  for (size_t side = 0; side < 2; ++side) {
    PlayerSetupRecord& partner = g_PlayerSetup[side + 2];
    partner = g_PlayerSetup[side];
    partner.side = static_cast<uint32_t>(side);
    partner.data_mode = 0;
    partner.alternate = 0;
  }
}

void SetupBattleSettings() {
  // Used when no save data is loaded. It lives in this function because the options reference may
  // point at it until the end.
  GameDataRecord defaults;
  if (!g_GameData) ResetGameData(&defaults);
  const GameDataRecord& options = g_GameData ? *g_GameData : defaults;
  BattleRules& rules = g_BattleRules;
  auto from_options = [&](int32_t wins) {
    rules.difficulty = options.Difficulty;
    rules.damage_level = options.DamageLevel;
    rules.wins_needed = wins;
    rules.timer_speed = options.TimeSpeed;
  };
  // Gives every mode a base first, so training and unlisted modes keep the difficulty and damage
  // level from the options.
  from_options(options.WinCount);
  switch (GameMode) {
    case kGameModeVersus:
    case kGameModeVersusCpu:
    case kGameModeCpuVersusCpu:
      from_options(options.WinCountVS);
      break;
    case kGameModeArcade:
      from_options(options.WinCount);
      if (ArcadeVariant) rules = BattleRules{4, 2, 1, 0};
      break;
    case kGameModeRoute2: {
      const SideProgressRecord* progress = PlayerSideProgress();
      int32_t position = progress ? progress->route_position : 0;
      // The first value rises by one every five stages: position 12 gives 2, and from position 20
      // on it stays at 4.
      rules = BattleRules{std::min(4, position / 5), 2, 1, 3};
      break;
    }
    case kGameModeTraining:
      rules.wins_needed = 0;
      rules.timer_speed = 0;
      break;
    default:
      break;
  }
  // Placed after the mode switch so that the agreed rules win over the local options; otherwise
  // the two machines could play by different ones.
  if (NetVSMode.linkUp == 1) {
    rules.difficulty = 2;
    const NetAgreedRules agreed = NetAgreedBattleRules();
    rules.damage_level = agreed.damage_level;
    rules.wins_needed = agreed.wins_needed;
    rules.timer_speed = agreed.timer_speed;
  }
  // Has to stay last, once the rules are final.
  SyncReplayBattleRules();
}

bool IsNetVersus() { return NetVSMode.matching == 1 && NetVSMode.active == 1; }

bool IsNetVersusReady() { return IsNetVersus() && NetVSMode.linkUp == 1; }

void SetNetBattleSettings() {
  if (!IsNetVersus()) return;
  // Makes IsNetVersusReady true and lets SetupBattleSettings use the agreed rules.
  NetVSMode.linkUp = 1;
  const uint32_t local = NetLocalSide();
  // Block 1 holds side 0's choice on the client, block 0 on the host.
  const NetSelectionBlock side0 = NetSelection(local == 1 ? 1 : 0);
  BattleStageNumber = side0.stage;
  BattleMusicNumber = static_cast<int8_t>(side0.music);
  // Block 0 is this machine's own choice and block 1 the other's. On the client, slots 1 and 3
  // take block 0 and slots 0 and 2 take block 1; on the host it is the other way round.
  for (uint32_t s = 0; s < static_cast<uint32_t>(kBattleSlotCount); ++s) {
    PlayerSetupRecord& r = g_PlayerSetup[s];
    // Slots 2 and 3 are the partners of sides 0 and 1: by the side, as on the other machine.
    const NetSelectionBlock block = NetSelection((s & 1u) == local ? 0 : 1);
    r.cpu = 0;
    r.size = 100;
    // A partner plays on the side it partners, as in local play (a side of 2 or 3 would put
    // it on no team).
    r.side = s & 1u;
    r.character = block.character;
    r.palette = block.palette;
    r.style = block.style;
    r.data_mode = 0;
    r.alternate = 0;
    r.chara_filter = static_cast<uint32_t>(GetCharaFilter());
  }
  // A mirror match shows side 1 in the next colour.
  if (g_PlayerSetup[0].character == g_PlayerSetup[1].character &&
      g_PlayerSetup[0].palette == g_PlayerSetup[1].palette) {
    // The remainder wraps the last colour to 0. The partner slots keep the colours they were
    // given.
    g_PlayerSetup[1].palette = (g_PlayerSetup[1].palette + 1) % kPaletteCount;
  }
}

// The slot at LocalPlayerSide may hold the other machine's selection after the network setup, so
// the own choice is written back from block 0. The matching and active words stay as they are.
void RestoreNetBattleSettings() {
  if (!IsNetVersus()) return;
  if (LocalPlayerSide < kBattleSlotCount) {
    PlayerSetupRecord& r = g_PlayerSetup[LocalPlayerSide];
    const NetSelectionBlock block = NetSelection(0);
    r.character = block.character;
    r.palette = block.palette;
    r.style = block.style;
  }
  NetVSMode.linkUp = 0;
}

// Settings 2 to 5 need 3, 5, 8 and 10 wins. Under any other setting, or without save data, no
// count wins the match.
bool IsMatchWon(uint32_t winner_side) {
  if (winner_side >= static_cast<uint32_t>(kSideCount) || !g_GameData) return false;
  int32_t wins = WinCounter(SideProgress[winner_side]);
  switch (g_GameData->ModeSetting) {
    case 2: return wins >= 3;
    case 3: return wins >= 5;
    case 4: return wins >= 8;
    case 5: return wins >= 10;
    default: return false;
  }
}

// Returns 1 when this win decides the match, else 2 if IsModeSettingOne holds, else 0. The counter
// stops at its maximum, and a side out of range adds nothing.
int AddWinCount(uint32_t winner_side) {
  if (winner_side < static_cast<uint32_t>(kSideCount)) {
    int32_t& wins = WinCounter(SideProgress[winner_side]);
    wins = std::min(wins + 1, static_cast<int32_t>(kWinCounterMax));
    if (IsMatchWon(winner_side)) return 1;
  }
  return IsModeSettingOne() ? 2 : 0;
}

// Compares the character in the winner's slot with KoCharaNo; a side without a slot gives false.
bool IsWinnerCharaChanged(uint32_t winner_side) {
  if (winner_side >= static_cast<uint32_t>(kSideCount)) return false;
  int32_t slot = GetCharaSlotIndex(static_cast<int32_t>(winner_side), 0);
  if (slot < 0) return false;
  return g_PlayerSetup[static_cast<size_t>(slot)].character != static_cast<int32_t>(KoCharaNo);
}

bool IsFinalRouteStage() {
  const SideProgressRecord* p = PlayerSideProgress();
  // A stage count of zero is no route. Position 4 of 5 stages is the last, as 4 + 1 >= 5; the
  // 64-bit sum cannot overflow.
  return p && p->stage_count != 0 && static_cast<int64_t>(p->route_position) + 1 >= p->stage_count;
}

// Moves on along the active extra route alone, and stops at the largest value instead of wrapping.
void AdvanceRouteStage() {
  SideProgressRecord* p = PlayerSideProgress();
  if (p && p->route_flag == kRouteFlagActive && p->route_position < INT32_MAX) ++p->route_position;
}

bool IsRouteActive() {
  const SideProgressRecord* p = PlayerSideProgress();
  return p && p->route_flag == kRouteFlagActive;
}

// Needs an untouched route flag and position 6 exactly. The stored bonus and the current counter
// are added: 4 + 1 = 5 is enough when one win is needed, while any other win count asks for 8. The
// flag it raises also turns off the boss stage and the story scripts.
bool UnlockExtraRoute() {
  SideProgressRecord* p = PlayerSideProgress();
  if (!p || p->route_flag != 0 || p->route_position != 6) return false;
  int64_t bonus = static_cast<int64_t>(p->progress[kProgressBonusTotal]) + RoundBonusCounter;
  if (bonus < (g_BattleRules.wins_needed == 1 ? 5 : 8)) return false;
  p->route_flag = kRouteFlagActive;
  return true;
}

// The route table itself is kept. Clearing the progress words also drops the win counter and the
// bonus total, and character -1 stands apart from roster number 0.
void ClearSideProgress(SideProgressRecord* record) {
  if (!record) return;
  record->route_position = 0;
  record->stage_count = 0;
  record->ex_flag = 0;
  record->route_flag = 0;
  record->progress.fill(0);
  record->character = -1;
  record->colour = 0;
  record->style = 0;
  record->match_record.fill(0);
}
