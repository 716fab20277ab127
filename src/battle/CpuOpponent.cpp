// The CPU opponent's script layer: ".cpf" buffers and their loading, the difficulty tables,
// row selection and the cell player. Every random decision is one counted draw of the main
// stream, each its own statement, because replays and network peers must draw alike.
#include "battle/CpuOpponent.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "FilePacFunc/DataFileReader.h"
#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCommands.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "battle/CharaDataSet.h"
#include "battle/FrameControl.h"
#include "battle/PlayerInput.h"
#include "battle/Gauges.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "training/BattleMenuHooks.h"

// Turns loaded script rows into raw directions and button bits for a computer-controlled
// character, and decides its guard, shield, dodge and recovery. CpuThink ticks the row cooldowns,
// steps the running cell and handles recovery; if the object is then neutral and not thrown, it
// may pick a new row through SelectScriptRow and start its first cell. CpuDefenceInput clears the
// input and answers threats that PredictAttackFrames foresees. The two sides meet in the object's
// cpu_defence value, which CpuThink decides and CpuDefenceInput and CpuGuards read. Script
// progress lives in the object, while cooldowns and the wait live in CpuAiStates per buffer.
std::array<CpuAiState, kCpuScriptBufferCount> CpuAiStates{};
std::array<CpuScriptBuffer, kCpuScriptBufferCount> CpuScriptBuffers{};
// Modes 0 to 2 name a fixed recovery kind, 3 draws one of the three, and 4 also needs the object's
// permit and a coin flip. See CpuRecovery.
uint32_t CpuAirRecoveryMode = 0;
uint32_t CpuDownRecoveryMode = 0;
// Has two meanings, depending on the chosen action: for actions 0 to 4 it counts up to 241, for
// actions 5 to 8 it is a state number with the values 0, 1, 100 and 101. TrainingDummyInput
// advances it and CpuDefenceInput reads it straight afterwards.
int32_t TrainingActionCounter = 0;
// Counts calls of TrainingDummyDefence since the last reaction of kind 5 or 10. Defence type 1
// gives up once it reaches 50.
int32_t TrainingHitCounter = 0;
// The throw frame on which the dummy escapes, drawn as 0 to 7 when the throw counter is 0; -1
// means no escape in this throw.
int32_t TrainingEscapeFrame = -1;

namespace {

// Compared with an x distance already shifted right by 8, so 45 covers position differences up to
// 11775 (46 * 256 - 1).
constexpr int32_t kProximityUnits = 45;
constexpr int32_t kNoTargetMax = 10000;
// A file with extreme weight ratios could keep the race going for very long; past this many
// rounds the row with the highest accumulator wins (a race that ends sooner is unchanged).
constexpr int kRaceRoundLimit = 10000;
// Branch cells may lead to rows whose first cell branches again; past this many jumps in one
// start the cell holds a neutral input instead of jumping on.
constexpr int kBranchDepthLimit = kCpuScriptRowCount;

constexpr uint32_t kHeldShift = kButtonHeldShift;

bool ValidBuffer(int32_t buffer) { return buffer >= 0 && buffer < kCpuScriptBufferCount; }

// Assembles the value byte by byte, low byte first, so neither alignment nor host byte order
// matters; FE FF FF FF reads as -2. There is no bounds test here: callers check buffer, row and
// cell first.
int32_t ReadI32(const CpuScriptBuffer& b, uint32_t at) {
  uint32_t v = static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
               static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
  return static_cast<int32_t>(v);
}
uint16_t ReadU16(const CpuScriptBuffer& b, uint32_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
int16_t ReadI16(const CpuScriptBuffer& b, uint32_t at) {
  return static_cast<int16_t>(ReadU16(b, at));
}
uint32_t RowOffset(int32_t row) {
  return kCpuScriptHeaderSize + static_cast<uint32_t>(row) * kCpuRowSize;
}

const VdxState* StateOfObject(const BattleObject* o) {
  return o->frame_record ? o->frame_record->state : nullptr;
}
// An object without a frame state counts as not neutral, so CpuThink starts no row for it.
uint8_t NeutralFlag(const BattleObject* o) {
  const VdxState* s = StateOfObject(o);
  return s ? s->neutral : 0;
}
// 0 standing, 1 airborne, 2 crouching.
uint8_t Stance(const BattleObject* o) {
  const VdxState* s = StateOfObject(o);
  return s ? s->stance : 0;
}

// Code 0 and unknown codes set no condition. Code 1 accepts standing and crouching alike.
bool StancePasses(int32_t code, const BattleObject* o) {
  uint8_t stance = Stance(o);
  switch (code) {
    case 1: return stance != 1;
    case 2: return stance == 1;
    case 3: return stance == 0;
    case 4: return stance == 2;
    default: return true;
  }
}

// The limits use integer division and include the limit itself: with a maximum of 1000, code 4
// passes at 62 or less. Code 5 needs exactly full life.
bool LifePasses(int32_t code, int32_t life) {
  int32_t max = BattleMaxVitality;
  switch (code) {
    case 1: return life <= max / 2;
    case 2: return life <= max / 4;
    case 3: return life <= max / 8;
    case 4: return life <= max / 16;
    case 5: return life == max;
    default: return true;
  }
}

// Codes 1 and 2 are exact opposites, split at one third of the circuit maximum: with a maximum of
// 30000, code 1 needs mode 0 and less than 10000, and code 3 passes from 20000 or in a nonzero
// mode. Mode 255 fails codes 1 to 5, but a code outside that range passes before the mode is
// looked at.
bool GaugePasses(int32_t code, BattleObject* object) {
  if (code < 1 || code > 5) return true;
  // In tag modes the gauge is read from the active member; without one, the object's own gauge is
  // used.
  BattleObject* holder = (GameMode & kGameModeTagBit) ? GetActiveMember(object) : object;
  if (!holder) holder = object;
  const BattleTypeParam* type = GetBattleTypeParam(holder->type_index);
  int32_t third = type ? type->MagicCircuitMax / 3 : 0;
  uint8_t mode = holder->gauge_mode;
  if (mode == 255) return false;
  int32_t circuit = holder->magic_circuit;
  switch (code) {
    case 1: return mode == 0 && circuit < third;
    case 2: return mode != 0 || circuit >= third;
    case 3: return mode != 0 || circuit >= 2 * third;
    case 4: return mode != 0;
    default: return mode != 3;
  }
}

bool RowPasses(const CpuRowCondition& c, BattleObject* object) {
  if (!StancePasses(c.own_stance, object)) return false;
  // The target's stance, neutral and juggle tests apply only when a distance is set. A row with
  // both distances 0 skips them, whatever those fields hold.
  if (c.distance_min != 0 || c.distance_max != 0) {
    const BattleObject* target = c.height_test != 0
        ? FindTargetInBox(object, c.distance_min, c.distance_max, c.height_min, c.height_max)
        : FindTargetInBox(object, c.distance_min, c.distance_max, 0, 0);
    if (!target) return false;
    if (!StancePasses(c.target_stance, target)) return false;
    if (c.target_neutral == 1 && NeutralFlag(target) != 1) return false;
    if (c.target_neutral == 2 && NeutralFlag(target) != 0) return false;
    // A juggle count of 2 still passes and 3 fails; negative hit stun fails regardless of the
    // count.
    if (c.target_juggle != 0 && (target->hit_stun < 0 || target->juggle_count > 2)) return false;
  }
  if (c.attack_nearby != 0 && AttackNearby(object) == 0) return false;
  if (c.pattern_test != 0) {
    if (object->pattern != static_cast<uint32_t>(c.pattern)) return false;
    // Frame 255 accepts any frame of the wanted pattern.
    if (c.frame != 255 && object->frame != static_cast<uint32_t>(c.frame)) return false;
  }
  if (!LifePasses(c.own_life, object->life)) return false;
  return GaugePasses(c.gauge_condition, object);
}

bool IsOtherSideCandidate(const BattleChara& c, const BattleObject* object) {
  return c.in_use && &c.object != object && c.object.team != object->team &&
         c.object.standby != 1;
}

// The next cell of the running row, or the stop at the end of the row.
void StartNextCell(BattleChara* chara, int32_t row, int32_t cell) {
  // Later cells are read from the buffer named by object.slot, while CpuThink starts a row from
  // its own slot argument, so both must name the same buffer or a row would continue in another
  // script.
  if (cell + 1 >= kCpuRowCellCount) {
    StopCpuScript(&chara->object);
    return;
  }
  StartCpuCell(chara, row, cell + 1, chara->object.slot);
}

struct ActionInput {
  uint8_t direction;
  uint32_t mask;
};
// Codes 1 to 6 are directions alone, 7 to 10 a button alone, and 11 to 14 the same buttons with
// direction 2; code 12 gives direction 2 and kButtonB. Other codes give empty input, which
// releases held buttons when written.
ActionInput ActionInputOf(uint8_t action) {
  static constexpr uint8_t kMoveDirections[6] = {6, 4, 2, 8, 9, 7};
  static constexpr uint32_t kMasks[4] = {kButtonA, kButtonB, kButtonC, kButtonD};
  if (action >= 1 && action <= 6) return {kMoveDirections[action - 1], 0};
  if (action >= 7 && action <= 10) return {0, kMasks[action - 7]};
  if (action >= 11 && action <= 14) return {2, kMasks[action - 11]};
  return {0, 0};
}

void WriteActionInput(BattleObject* object, const ActionInput& input) {
  if (IsDummyOutsideCpu()) return;
  object->raw_direction = input.direction;
  PressCpuButtons(object, input.mask);
}

// Declared early because a branch cell makes ApplyCpuCell and StartCpuCellAt call each other;
// depth counts those jumps.
void ApplyCpuCell(BattleChara* chara, const CpuCell& cell, int32_t slot, int depth);

void StartCpuCellAt(BattleChara* chara, int32_t row, int32_t cell, int32_t slot, int depth) {
  BattleObject* o = &chara->object;
  if (row < 0 || row >= kCpuScriptRowCount || cell < 0 || cell >= kCpuRowCellCount) {
    StopCpuScript(o);
    return;
  }
  CpuCell c = ReadCpuCell(slot, row, cell);
  // In a branch cell the hold, spread and busy fields are row numbers, so they must not be read as
  // times or conditions. A fixed hold of 10 applies if no jump follows.
  if (c.action == kCpuActionBranch) {
    // This value matters when the branch has no usable row or has hit the depth limit; a
    // successful jump overwrites it.
    o->cpu_hold_counter = 10;
  } else if ((c.busy_word & 0x1) != 0 && NeutralFlag(o) != 0) {
    StopCpuScript(o);
    return;
  } else {
    int32_t hold = c.hold;
    // Hold 10 with spread 5 and a draw of 13 gives 10 + 3 = 13 frames; the possible range is 10 to
    // 14. A spread of 0 or less takes no draw, so the script data decides how far the stream
    // moves.
    if (c.spread > 0) {
      int32_t draw = RandNext();
      hold += draw % c.spread;
    }
    o->cpu_hold_counter = static_cast<int16_t>(hold);
  }
  o->cpu_script_row = static_cast<int16_t>(row);
  o->cpu_script_cell = static_cast<int16_t>(cell);
  if (c.flags & kCpuCellCommandRequest) {
    // The stored value is shifted by one and limited to 1 to 3: 0 becomes 1, while 2 and 5 both
    // become 3.
    o->cpu_command_request = static_cast<uint8_t>(std::clamp(c.request_value + 1, 1, 3));
  }
  ApplyCpuCell(chara, c, slot, depth);
}

void ApplyCpuCell(BattleChara* chara, const CpuCell& cell, int32_t slot, int depth) {
  BattleObject* o = &chara->object;
  // Clearing the flag here means the until-contact test in StepCpuCell reacts to contact made
  // after this cell began, not to contact left from the previous one.
  o->contact_flag = 0;
  switch (cell.action) {
    case kCpuActionBranch: {
      // Five fields serve as candidate rows. Zeros and out-of-range values are dropped, and
      // duplicates raise a row's odds: 12, 0, 12, 30, 0 leaves three entries, so a draw of 7 takes
      // index 1, row 12.
      const int32_t fields[5] = {cell.hold, cell.spread, cell.command, cell.field8,
                                 cell.busy_word};
      std::array<int32_t, 5> rows{};
      int count = 0;
      for (int32_t r : fields) {
        if (r >= 1 && r < kCpuScriptRowCount) rows[static_cast<size_t>(count++)] = r;
      }
      // This test comes before the draw, so a branch that cannot jump leaves the random stream
      // untouched.
      if (count == 0 || depth >= kBranchDepthLimit) break;
      int32_t draw = RandNext();
      int32_t picked = rows[static_cast<size_t>(draw % count)];
      // Clearing the held bits first lets the picked cell's button count as a new press even if
      // the same button was down.
      StopCpuScript(o);
      StartCpuCellAt(chara, picked, 0, slot, depth + 1);
      // Returning here keeps the branch cell's own input from overwriting what the picked cell has
      // just written.
      return;
    }
    case kCpuActionCommand:
      // The order of the tests matters: the command is tried only when the clock is not held and
      // it has been found usable.
      if (BattleClockHold == 0 && IsCommandUsable(chara, cell.command) != 0 &&
          TryStartCommand(chara, cell.command) != 0) {
        o->raw_direction = CellHeldDirection(cell.held_direction);
      }
      break;
    case kCpuActionMadLatch:
      o->cpu_mad_latch = 1;
      break;
    case kCpuActionAbcLatch:
      o->cpu_abc_latch = 1;
      break;
    default:
      break;
  }
  WriteActionInput(o, ActionInputOf(cell.action));
}

}  // namespace

// ---- buffers ----

int32_t CpuGuardSkill(int32_t buffer) {
  if (!ValidBuffer(buffer)) return 0;
  return ReadI32(CpuScriptBuffers[static_cast<size_t>(buffer)], 0);
}

// The condition block follows the row's cells, so its position is the row start plus all cell
// blocks. A bad buffer or row returns a default condition instead of reading out of bounds.
CpuRowCondition ReadCpuRowCondition(int32_t buffer, int32_t row) {
  CpuRowCondition c{};
  if (!ValidBuffer(buffer) || row < 0 || row >= kCpuScriptRowCount) return c;
  const CpuScriptBuffer& b = CpuScriptBuffers[static_cast<size_t>(buffer)];
  uint32_t at = RowOffset(row) + kCpuRowCellCount * kCpuBlockSize;
  auto f = [&](uint32_t offset) { return ReadI32(b, at + offset); };
  c.distance_min = f(0);
  c.distance_max = f(4);
  c.height_test = f(8);
  c.height_min = f(12);
  c.height_max = f(16);
  c.chance = f(20);
  c.own_stance = f(32);
  c.target_stance = f(36);
  c.target_neutral = f(40);
  c.attack_nearby = f(44);
  c.pattern_test = f(48);
  c.pattern = f(52);
  c.frame = f(56);
  c.own_life = f(60);
  c.target_juggle = f(68);
  c.interruptible = f(72);
  c.cooldown = f(76);
  c.minimum_difficulty = f(80);
  c.gauge_condition = f(84);
  c.weight = f(100);
  return c;
}

// Reads one block of a row; a bad index returns a default cell. The hold, spread and command
// fields are signed 16-bit values, while the busy word is unsigned because its bits are tested.
CpuCell ReadCpuCell(int32_t buffer, int32_t row, int32_t cell) {
  CpuCell c{};
  if (!ValidBuffer(buffer) || row < 0 || row >= kCpuScriptRowCount || cell < 0 ||
      cell >= kCpuRowCellCount) {
    return c;
  }
  const CpuScriptBuffer& b = CpuScriptBuffers[static_cast<size_t>(buffer)];
  uint32_t at = RowOffset(row) + static_cast<uint32_t>(cell) * kCpuBlockSize;
  c.action = b[at];
  c.hold = ReadI16(b, at + 2);
  c.spread = ReadI16(b, at + 4);
  c.command = ReadI16(b, at + 6);
  c.field8 = ReadI16(b, at + 8);
  c.busy_word = ReadU16(b, at + 10);
  c.flags = static_cast<uint32_t>(ReadI32(b, at + 24));
  c.held_direction = b[at + 32];
  c.request_value = b[at + 33];
  return c;
}

void ClearCpuAiStates() { CpuAiStates = {}; }

// Puts script progress, recovery, defence and input of the whole character table back to the
// start. Loaded script bytes stay in place, so no reload is needed afterwards.
void ResetCpuAi() {
  ClearCpuAiStates();
  for (BattleChara& c : BattleCharas) {
    BattleObject& o = c.object;
    o.cpu_down_recovery_timer = 0;
    o.cpu_air_recovery_permit = 0;
    o.cpu_hold_counter = 0;
    o.cpu_script_row = 0;
    o.cpu_script_cell = 0;
    o.cpu_abc_latch = 0;
    o.cpu_mad_latch = 0;
    o.cpu_command_request = 0;
    o.cpu_defence = kCpuDefenceUndecided;
    o.raw_direction = 0;
    o.buttons = 0;
  }
}

// Returns 1 once the file has been opened and read, even if it is empty. The buffer is cleared
// before opening, so a failed load leaves an empty script and not the previous one. Short files
// keep a zero tail, and long files are cut at kCpuScriptSize.
int LoadCpuAiFile(int32_t buffer, const char* path) {
  if (!ValidBuffer(buffer) || !path) return 0;
  CpuScriptBuffer& b = CpuScriptBuffers[static_cast<size_t>(buffer)];
  b.fill(0);
  DataFileReader reader;
  if (!FileReaderOpen(&reader, path)) return 0;
  uint32_t size = std::min(FileReaderGetSize(&reader), kCpuScriptSize);
  if (size > 0 && !FileReaderRead(&reader, b.data(), kCpuScriptSize, size)) {
    // A file that opens but cannot be read counts as missing: no half-read script.
    b.fill(0);
    return 0;
  }
  // New script data makes old cooldowns and waits meaningless, so they restart at zero.
  CpuAiStates[static_cast<size_t>(buffer)] = {};
  return 1;
}

// Returns 1 on every path; a missing script is not an error and simply leaves its buffer empty.
int LoadCpuAiFiles(int32_t slot) {
  if (slot < 0 || slot >= kBattleCharaCount) return 1;
  const BattleObject& o = BattleCharas[static_cast<size_t>(slot)].object;
  // The scripts belong to the files the slot plays: in data mode 1 the alternate character's.
  const CharaListEntry* entry = GetCharaListEntry(o.data_chara);
  if (!entry) return 1;
  // A second file name beginning with '0' marks an entry without a second character.
  bool has_second = entry->File2[0] != '0';
  // For a pair, slots 0 and 1 already fill buffers 2 and 3 with the second file, so the higher
  // slot must leave them alone.
  if (slot >= 2 && has_second) return 1;
  for (int k = 0; k < 2; ++k) {
    if (k == 1 && !(slot < 2 && has_second)) break;
    const char* name = k == 0 ? entry->File1 : entry->File2;
    // Slot 1 loads its first file into buffer 1 and its second into buffer 3.
    int32_t buffer = slot + 2 * k;
    char path[128];
    std::snprintf(path, sizeof path, "%s%s_%01d.cpf", ".\\data\\", name, o.type_index);
    // The file for this type index is preferred, and the one without a suffix is the fallback: for
    // type 2, the name plus "_2.cpf" is tried before the name plus ".cpf".
    if (LoadCpuAiFile(buffer, path)) continue;
    std::snprintf(path, sizeof path, "%s%s.cpf", ".\\data\\", name);
    LoadCpuAiFile(buffer, path);
  }
  return 1;
}

// ---- difficulty ----

bool IsDummyOutsideCpu() {
  return GameMode == kGameModeTraining && TrainingSettings.ENEMY_STATUS != 3;
}

// In arcade mode the first route position is eased by 2 and the next two by 1, with a floor of -2:
// difficulty 1 becomes -1, then 0, then 1 from position 3 on. There is no upper limit here, so
// table users clamp for themselves.
int32_t EffectiveDifficulty() {
  int32_t d = g_BattleRules.difficulty;
  if (GameMode == kGameModeArcade) {
    int32_t position = SideProgress[LocalPlayerSide & 1u].route_position;
    if (position == 0) {
      d -= 2;
    } else if (position == 1 || position == 2) {
      d -= 1;
    }
  }
  return std::max(d, -2);
}

// The index is the difficulty plus 2, so -2 waits 125 frames, 0 waits 60 and 4 does not wait.
int32_t CpuWaitFrames() {
  static constexpr int32_t kWait[7] = {125, 90, 60, 40, 15, 8, 0};
  int32_t d = std::clamp(EffectiveDifficulty(), -2, 4);
  return kWait[d + 2];
}

// Set 0 is the chance to answer after deciding not to guard; set 1 is the chance to go on after a
// shield. The comparison includes the value, so 10 accepts the remainders 0 to 10, eleven out of a
// hundred.
bool CpuChance(int32_t which) {
  // -1: never (and no draw); columns are difficulty <= 0, 1, 2, 3, 4.
  static constexpr int32_t kChance[2][5] = {{-1, 10, 15, 30, 40}, {-1, -1, 35, 40, 50}};
  if (which < 0 || which > 1) return false;
  int32_t d = std::clamp(EffectiveDifficulty(), 0, 4);
  int32_t value = kChance[which][d];
  if (value < 0) return false;
  int32_t draw = RandNext();
  return draw % 100 <= value;
}

// Skill 0 refuses without a draw, while 100 accepts whatever the draw is but still takes one.
// Otherwise the limit is skill + 8 * difficulty - 24, raised to at least 0, plus 8, capped at 80:
// skill 50 at difficulty 2 gives 42 + 8 = 50, and skill 10 at difficulty 0 gives 8.
bool CpuGuardDecision(const BattleObject* object) {
  int32_t s = CpuGuardSkill(object->slot);
  if (s == 0) return false;
  int64_t value = 100;
  if (s != 100) {
    // 64-bit: the skill comes from the file and may be any 32-bit value.
    int64_t raw = static_cast<int64_t>(s) + 8 * EffectiveDifficulty() - 24;
    value = std::min<int64_t>(80, std::max<int64_t>(0, raw) + 8);
  }
  int32_t draw = RandNext();
  return draw % 100 <= value;
}

// ---- script player ----

void TickRowCooldowns(int32_t slot) {
  if (!ValidBuffer(slot)) return;
  for (uint16_t& c : CpuAiStates[static_cast<size_t>(slot)].cooldowns) {
    if (c != 0) --c;
  }
}

// Returns the row to start, or 0 for none. Passing rows run a race: each round draws one candidate
// and adds its weight, and the first to reach the largest weight wins. With weights 10 and 4, the
// first row wins on its first pick and the second needs three (4, 8, 12). The winner must then
// pass its own chance.
int32_t SelectScriptRow(BattleObject* object, int32_t slot, int32_t hold) {
  if (!ValidBuffer(slot)) return 0;
  CpuAiState& state = CpuAiStates[static_cast<size_t>(slot)];
  // A nonzero hold means a cell is still running. It gives way only if its row is interruptible,
  // and the loop below then admits only rows that are not, so interruptible rows cannot replace
  // one another.
  if (hold != 0 && ReadCpuRowCondition(slot, object->cpu_script_row).interruptible != 1) return 0;
  struct Pair {
    int32_t chance = 0, weight = 0;
  };
  std::array<Pair, kCpuScriptRowCount> pairs{};
  int32_t count = 0, max_weight = 0;
  // The chance sum wraps as a 32-bit word; only whether it is 0 matters.
  uint32_t chance_sum = 0;
  for (int32_t r = 1; r < kCpuScriptRowCount; ++r) {
    if (state.cooldowns[static_cast<size_t>(r)] != 0) continue;
    CpuRowCondition c = ReadCpuRowCondition(slot, r);
    if (hold != 0 && c.interruptible == 1) continue;
    // Compares with the plain difficulty rule, not with EffectiveDifficulty, so the arcade easing
    // does not remove rows.
    if (c.minimum_difficulty > g_BattleRules.difficulty) continue;
    if (!RowPasses(c, object)) continue;
    // A weight below 1 would never reach the winning mark; such rows are not candidates, so
    // the race always ends.
    if (c.weight <= 0) continue;
    pairs[static_cast<size_t>(r)] = {c.chance, c.weight};
    ++count;
    chance_sum += static_cast<uint32_t>(c.chance);
    max_weight = std::max(max_weight, c.weight);
  }
  // Leaves before any draw when nothing can win. Past this point at least one row has a nonzero
  // chance, which the fallback after the race relies on.
  if (count == 0 || chance_sum == 0) return 0;

  // Wide enough that two weights near the 32-bit limit cannot overflow.
  std::array<int64_t, kCpuScriptRowCount> accumulators{};
  int32_t winner = -1;
  for (int round = 0; round < kRaceRoundLimit && winner < 0; ++round) {
    int32_t draw = RandNext();
    // count includes passing rows whose chance is 0, but the loop below skips them. A k beyond the
    // last row with a chance uses up a round and its draw without adding weight.
    int32_t k = draw % count + 1;
    int32_t seen = 0;
    for (int32_t r = 0; r < kCpuScriptRowCount; ++r) {
      const Pair& p = pairs[static_cast<size_t>(r)];
      if (p.chance == 0) continue;
      if (++seen != k) continue;
      int64_t& acc = accumulators[static_cast<size_t>(r)];
      acc += p.weight;
      if (acc >= max_weight) winner = r;
      break;
    }
  }
  if (winner < 0) {
    winner = 0;
    for (int32_t r = 1; r < kCpuScriptRowCount; ++r) {
      if (pairs[static_cast<size_t>(r)].chance == 0) continue;
      // The strict comparison gives a tie to the lowest row number.
      if (winner == 0 || accumulators[static_cast<size_t>(r)] >
                             accumulators[static_cast<size_t>(winner)]) {
        winner = r;
      }
    }
  }
  CpuRowCondition won = ReadCpuRowCondition(slot, winner);
  // Set before the chance is drawn, so a row that wins the race and then fails its chance rests as
  // well. Only the low 16 bits of the file value are kept.
  state.cooldowns[static_cast<size_t>(winner)] = static_cast<uint16_t>(won.cooldown & 0xFFFF);
  int32_t draw = RandNext();
  if (draw % 100 <= won.chance) return winner;
  // A failed chance also pauses selection for a time that depends on difficulty. With a cooldown
  // of 0 there is no pause and the next think may try again.
  if (won.cooldown != 0) state.wait = CpuWaitFrames();
  return 0;
}

// Returns the nearest candidate by x distance, or null. Both limits are inclusive and in position
// units shifted right by 8, so a difference of 30000 counts as 117. On equal distance the earlier
// entry in BattleCharas wins.
BattleObject* FindTargetInBox(const BattleObject* object, int32_t min, int32_t max,
                              int32_t hmin, int32_t hmax) {
  if (max < min) return nullptr;
  if (min == 0 && max == 0) max = kNoTargetMax;
  // The height band is ignored when both limits are 0 or when they are reversed.
  bool band = !(hmin == 0 && hmax == 0) && hmax >= hmin;
  BattleObject* best = nullptr;
  int32_t best_d = 0;
  for (BattleChara& c : BattleCharas) {
    if (!IsOtherSideCandidate(c, object)) continue;
    int32_t d = std::abs(object->x - c.object.x) >> 8;
    if (d < min || d > max) continue;
    if (band) {
      // Height keeps its sign, the object's y minus the candidate's, whereas the x distance is
      // absolute.
      int32_t h = (object->y - c.object.y) >> 8;
      if (h < hmin || h > hmax) continue;
    }
    if (!best || d < best_d) {
      best = &c.object;
      best_d = d;
    }
  }
  return best;
}

void StartCpuCell(BattleChara* chara, int32_t row, int32_t cell, int32_t slot) {
  StartCpuCellAt(chara, row, cell, slot, 0);
}

// Advances the running cell by one step: it ends the cell, moves to the next one or renews its
// input. With nothing picked, row and cell are 0, and row 0 is stepped like any other row.
void StepCpuCell(BattleChara* chara) {
  BattleObject* o = &chara->object;
  int32_t row = o->cpu_script_row, cell = o->cpu_script_cell;
  if (row < 0 || row >= kCpuScriptRowCount || cell < 0 || cell >= kCpuRowCellCount) {
    StopCpuScript(o);
    return;
  }
  CpuCell c = ReadCpuCell(o->slot, row, cell);
  // A hold of 3 renews the input on two steps (2, then 1) and ends the cell on the third (0).
  o->cpu_hold_counter = static_cast<int16_t>(o->cpu_hold_counter - 1);
  if (o->cpu_hold_counter <= 0) {
    if (c.flags & (kCpuCellStopAtEnd | kCpuCellStopAtEnd2)) {
      StopCpuScript(o);
    } else {
      StartNextCell(chara, row, cell);
    }
  } else if ((c.flags & kCpuCellUntilContact) && o->contact_flag != 0) {
    bool ended = (c.flags & kCpuCellContactBit2) ? (o->contact_word & 0x2) != 0
                                                 : o->contact_word != 0;
    if (ended) {
      // On contact only the first stop flag ends the script; a cell with just the second one moves
      // to the next cell here, though at the end of its hold either flag stops.
      if (c.flags & kCpuCellStopAtEnd) {
        StopCpuScript(o);
      } else {
        StartNextCell(chara, row, cell);
      }
    }
  } else if (!IsDummyOutsideCpu()) {
    // From the second step on, the held direction replaces the direction the cell started with.
    o->raw_direction = CellHeldDirection(c.held_direction);
    // Sets the press bits again without looking at the held bits, which makes a repeated press;
    // PressCpuButtons would ignore a button already held.
    if (c.flags & kCpuCellRepress) o->buttons |= CellButtonBits(c.action);
  }
  // The flags are those of the cell read at the top, even if the next cell was started just above.
  if (c.flags & kCpuCellProximityStop) {
    for (const BattleChara& other : BattleCharas) {
      if (!IsOtherSideCandidate(other, o)) continue;
      if ((std::abs(o->x - other.object.x) >> 8) <= kProximityUnits) {
        StopCpuScript(o);
        break;
      }
    }
  }
}

// Zeroing the hold counter also tells SelectScriptRow that no cell is running. Input is left alone
// when the training settings own it.
void StopCpuScript(BattleObject* object) {
  object->cpu_script_row = 0;
  object->cpu_script_cell = 0;
  object->cpu_hold_counter = 0;
  if (IsDummyOutsideCpu()) return;
  object->raw_direction = 0;
  object->buttons = 0;
}

uint8_t CellHeldDirection(uint8_t code) {
  static constexpr uint8_t kDirections[9] = {0, 6, 4, 8, 2, 3, 1, 9, 7};
  return code <= 8 ? kDirections[code] : 0;
}

// Codes 7 to 10 and 11 to 14 map to the same four bits: 13 gives (13 - 7) % 4 = 2, which is bit
// value 4. The direction part is handled elsewhere.
uint32_t CellButtonBits(uint8_t action) {
  if (action >= 7 && action <= 14) return 1u << ((action - 7) % 4);
  return 0;
}

// The low six bits are presses and the same bits moved up by kHeldShift are holds. A button gets
// its press bit only when it was not held, so repeating a mask makes no second press. Buttons
// missing from the mask lose their hold, so calls do not add up.
void PressCpuButtons(BattleObject* object, uint32_t mask) {
  for (uint32_t bit = 1; bit <= 0x20; bit <<= 1) {
    uint32_t held = bit << kHeldShift;
    if (!(mask & bit)) {
      object->buttons &= ~held;
    } else if (!(object->buttons & held)) {
      object->buttons |= held | bit;
    }
  }
}

// ---- think and reactions ----

namespace {

// Large enough to fail the "< 3" test in FindThreat, so no separate flag is needed.
constexpr int32_t kNoAttackAhead = 0xFFFF;
constexpr int kPredictFrames = 3;
constexpr uint16_t kNoLandingTarget = 0xFFFF;
constexpr uint32_t kGuardBlockingFlags = 0x100 | 0x200 | 0x400;
constexpr uint8_t kCommandFlagNoGaugeLatch = 0x40;

bool InTraining() { return GameMode == kGameModeTraining; }

bool IsOtherTeamObject(const BattleObject& o, const BattleObject* asking) {
  return &o != asking && o.team != asking->team && o.kind != kObjectKindAfterImage &&
         o.standby != 1;
}

// Training dummy responses to a threat.
enum class DummyResponse { kNone, kCpu, kShield, kDodge };

// Defence settings 3 and 4 mean shield and 5 means dodge. Type 2 flips a coin, but only when one
// of these is set; otherwise no draw is taken.
DummyResponse TrainingResponse() {
  const TrainingSettingsRecord& t = TrainingSettings;
  bool shield = t.ENEMY_DEFENCE == 3 || t.ENEMY_DEFENCE == 4;
  bool dodge = t.ENEMY_DEFENCE == 5;
  switch (t.ENEMY_DEFENCETYPE) {
    case 0:
      return shield ? DummyResponse::kShield : dodge ? DummyResponse::kDodge : DummyResponse::kNone;
    case 1:
      if (TrainingHitCounter >= 50) return DummyResponse::kNone;
      return shield ? DummyResponse::kShield : dodge ? DummyResponse::kDodge : DummyResponse::kNone;
    case 2:
      if (shield || dodge) {
        int32_t draw = RandNext();
        if (draw % 2 == 1) return shield ? DummyResponse::kShield : DummyResponse::kDodge;
      }
      return DummyResponse::kNone;
    default:
      return DummyResponse::kNone;
  }
}

// D pressed alone, with the stance of the dummy's setting.
void PressTrainingD(BattleObject* o) {
  if (TrainingSettings.ENEMY_STATUS == 0) o->raw_direction = 0;
  if (TrainingSettings.ENEMY_STATUS == 2) o->raw_direction = 2;
  PressCpuButtons(o, kButtonD);
}

// Fires at most once for each bit: with a maximum of 1000, life 700 sets bit 1 and life 450 later
// sets bit 2. A drop from 800 straight to 200 sets bit 4 alone. It acts only in hit stun with no
// hit freeze left.
void GiantLatch(BattleObject* o) {
  if (o->hit_stun == 0 || o->hit_freeze != 0) return;
  float max = static_cast<float>(BattleMaxVitality);
  int32_t quarter = static_cast<int32_t>(max * 0.25f);
  int32_t half = static_cast<int32_t>(max * 0.5f);
  int32_t three_quarters = static_cast<int32_t>(max * 0.75f);
  uint16_t bit = 0;
  if (o->life < quarter) {
    bit = 4;
  } else if (o->life < half) {
    bit = 2;
  } else if (o->life < three_quarters) {
    bit = 1;
  }
  if (bit != 0 && !(o->giant_latch & bit)) {
    o->giant_latch = static_cast<uint16_t>(o->giant_latch | bit);
    o->cpu_abc_latch = 1;
  }
}

// Moves cpu_defence between its states. A pending answer stays pending until CpuShield or CpuDodge
// reports a threat, then becomes undecided so that CpuThink decides anew. A failed chance becomes
// refused, which stops it from being rolled again on the next call.
void CpuResponses(BattleObject* o) {
  if (o->shield_state != 0 && FindThreat(o)) {
    o->cpu_defence = CpuChance(1) ? kCpuDefencePending : kCpuDefenceUndecided;
  }
  int result = 0;
  if (o->cpu_defence == kCpuDefenceNoGuard) {
    if (CpuChance(0)) {
      o->cpu_defence = kCpuDefencePending;
      result = CpuShield(o);
    } else {
      o->cpu_defence = kCpuDefenceRefused;
    }
  } else if (o->cpu_defence == kCpuDefencePending) {
    const BattleTypeParam* type = GetBattleTypeParam(o->type_index);
    // With SparkType 1 the shield is used without a draw; other types dodge on one draw in eight.
    if (type && type->SparkType == 1) {
      result = CpuShield(o);
    } else {
      int32_t draw = RandNext();
      result = draw % 8 == 0 ? CpuDodge(o) : CpuShield(o);
    }
  }
  if (result == 1) o->cpu_defence = kCpuDefenceUndecided;
}

// One frame entered by the look-ahead: its state code and motion feed the prediction.
struct Lookahead {
  const CVdxData* data;
  uint32_t pattern;
  uint32_t frame_index;
  const VdxFrame* frame;
  uint32_t loop;
  // Once set it stays set: a frame entered later without an attack state does not clear it.
  bool state_code;
  int32_t y, vy, ay;
  int32_t left;

  // Returns false and changes nothing if the frame does not exist. Otherwise velocity and
  // acceleration are added to the current ones, after a reset to 0 when the low four control bits
  // are 1. A loop count of 0 keeps the loop already running.
  bool Enter(uint32_t index) {
    const VdxFrame* next = GetVdxFrame(data, pattern, index);
    if (!next) return false;
    frame_index = index;
    frame = next;
    const VdxState* state = next->state;
    if (state && state->attack_state != 0) state_code = true;
    if (next->anim.loop_count != 0) loop = next->anim.loop_count;
    left = next->anim.duration;
    if (state && state->motion) {
      const VdxMotion& m = *state->motion;
      if ((m.control & 0xF) == 1) {
        vy = 0;
        ay = 0;
      }
      vy += m.y_velocity_add;
      ay += m.y_acceleration;
    }
    return true;
  }
};

// Relative targets are signed offsets: base 10 with target -3 gives 7.
uint32_t EndTarget(int16_t target, bool relative, uint32_t base) {
  return relative ? base + static_cast<uint32_t>(static_cast<int32_t>(target))
                  : static_cast<uint32_t>(static_cast<int32_t>(target));
}

}  // namespace

void CpuThink(BattleChara* chara, int32_t slot) {
  if (!chara || !ValidBuffer(slot)) return;
  BattleObject* o = &chara->object;
  // Cooldowns, waits and cells all stand still while one of these holds.
  if (o->control_lock != 0 || BattleClockHold == 2 || IsTrainingSwitchHeld() != 0 ||
      !chara->commands) {
    return;
  }
  TickRowCooldowns(slot);
  StepCpuCell(chara);
  CpuRecovery(o);
  // While busy, the running row still advances, so its later cells can chain into a move, but no
  // new row is picked and the wait does not count down.
  if (NeutralFlag(o) == 0 || o->thrown != 0) {
    if (InTraining()) {
      TrainingDummyDefence(o, false);
    } else if (o->current_reaction.kind == 5) {
      o->cpu_defence = kCpuDefenceGuard;
    }
    return;
  }
  const int32_t third = BattleMaxVitality / 3;
  bool called = false;
  if (GetCharaTagType(o->chara_no) == 1 && !IsDummyOutsideCpu() && BattleClockHold == 0) {
    bool attempt = false;
    if (GameMode & kGameModePartnerBit) {
      const BattleObject* partner = AssistCharacterOf(o);
      // A weak object calls a partner in better shape without a draw: with a maximum of 900, life
      // 50 and partner life 200 qualifies, since 3 * 50 < 200. Otherwise the call rests on one
      // draw in 512.
      if (partner && o->life < third && (partner->life > third || 3 * o->life < partner->life)) {
        attempt = true;
      } else {
        int32_t draw = RandNext();
        attempt = draw % 512 == 0;
      }
    } else {
      int32_t draw = RandNext();
      attempt = draw % 256 == 0;
    }
    // The CPU calls the partner itself: it never enters the call's command.
    if (attempt) called = CallPartner(o) != 0;
  }
  if (!IsDummyOutsideCpu() && BattleClockHold == 0 &&
      !(CommandFlagByte(chara->commands) & kCommandFlagNoGaugeLatch)) {
    if (GaugeModeOf(o) == 2 && o->life < third) {
      int32_t draw = RandNext();
      if (draw % 128 == 0) o->cpu_abc_latch = 1;
    }
    // This return sits inside the block, so a successful call skips row selection and the defence
    // decision only when the command flag above is clear.
    if (called) return;
  }
  CpuAiState& state = CpuAiStates[static_cast<size_t>(slot)];
  if (state.wait == 0) {
    // The hold counter was updated by StepCpuCell above, so a row that ended in this think can be
    // replaced at once.
    int32_t row = SelectScriptRow(o, slot, o->cpu_hold_counter);
    if (row != 0) StartCpuCell(chara, row, 0, slot);
  } else {
    --state.wait;
  }
  if (InTraining()) {
    TrainingDummyDefence(o, true);
  } else if (o->cpu_defence == kCpuDefenceUndecided) {
    o->cpu_defence = CpuGuardDecision(o) ? kCpuDefenceGuard : kCpuDefenceNoGuard;
  }
}

// Starts by clearing direction and buttons, so script input must be written after this call to
// survive the frame.
void CpuDefenceInput(BattleObject* o) {
  o->raw_direction = 0;
  o->buttons = 0;
  if (RoundEndState != 0 || o->control_lock != 0 || BattleClockHold == 2) return;
  DummyResponse response = DummyResponse::kCpu;
  if (InTraining()) {
    TrainingDummyInput(o);
    uint32_t status = TrainingSettings.ENEMY_STATUS;
    if (status == 4 || status == 5) {
      response = DummyResponse::kNone;
    } else if (status != 3) {
      response = TrainingResponse();
      uint32_t action = TrainingSettings.ENEMY_ACTION;
      // TrainingDummyInput has just run and stops counting at 241, so D goes out in the same call
      // that reaches it. Actions 1 to 3 are pressed there, action 4 here.
      if (action == 4 && TrainingActionCounter > 240) {
        PressTrainingD(o);
        TrainingActionCounter = 0;
      } else if (action == 8 && TrainingActionCounter == 100) {
        PressTrainingD(o);
      }
    }
  }
  // These characters take no shield or dodge; they only run the life-based latch.
  if (GetCharaGiantFlag(o->chara_no) == 2) {
    GiantLatch(o);
    return;
  }
  int result = 0;
  switch (response) {
    case DummyResponse::kCpu:
      CpuResponses(o);
      return;
    case DummyResponse::kShield:
      result = CpuShield(o);
      break;
    case DummyResponse::kDodge:
      result = CpuDodge(o);
      break;
    case DummyResponse::kNone:
      break;
  }
  if (result == 1) o->cpu_defence = kCpuDefenceUndecided;
}

// Acts only while hit stun is negative, and returns 0 whether or not a recovery was made. Air
// recovery uses kinds 0 to 2 and down recovery kinds 3 to 5.
int CpuRecovery(BattleObject* o) {
  if (RoundEndState != 0 || o->control_lock != 0 || o->hit_stun >= 0) return 0;
  if (AirRecoveryPossible(o)) {
    // Marked as taken before the mode is consulted, so declining in mode 4 marks it too; the done
    // mark is set only when a kind was chosen.
    SetRecoveryTaken(o);
    int32_t kind = -1;
    switch (CpuAirRecoveryMode) {
      case 0:
      case 1:
      case 2:
        kind = static_cast<int32_t>(CpuAirRecoveryMode);
        break;
      case 3: {
        int32_t draw = RandNext();
        kind = draw % 3;
        break;
      }
      case 4:
        if (o->cpu_air_recovery_permit == 1) {
          int32_t draw = RandNext();
          if (draw % 2 == 0) {
            // An even draw withdraws the permit, so the coin is not flipped again until something
            // grants it anew.
            o->cpu_air_recovery_permit = 0;
          } else {
            int32_t pick = RandNext();
            kind = pick % 3;
          }
        }
        break;
      default:
        break;
    }
    if (kind >= 0) {
      ApplyReactionVector(o, kind);
      if (o->chara_record) ConsumeInputHistory(&o->chara_record->input_history);
      SetRecoveryDone(o);
    }
  }
  if (StepDownRecoveryWindow(o)) {
    switch (CpuDownRecoveryMode) {
      case 0:
        ApplyReactionVector(o, 4);
        break;
      case 1:
        ApplyReactionVector(o, 5);
        break;
      case 2:
        ApplyReactionVector(o, 3);
        break;
      case 3: {
        int32_t draw = RandNext();
        ApplyReactionVector(o, 3 + draw % 3);
        break;
      }
      case 4:
        // A timer above 1 counts down, 1 rolls, and 0 does nothing.
        if (o->cpu_down_recovery_timer > 1) {
          --o->cpu_down_recovery_timer;
        } else if (o->cpu_down_recovery_timer == 1) {
          int32_t draw = RandNext();
          // Both draws are taken before the result is known, so the stream moves equally far
          // either way. An even first draw rearms the timer with 1 to 16: a value of 20 gives 5.
          int32_t value = RandNext();
          if (draw % 2 == 1) {
            ApplyReactionVector(o, 3 + value % 3);
            o->cpu_down_recovery_timer = 0;
          } else {
            o->cpu_down_recovery_timer = value % 16 + 1;
          }
        }
        break;
      default:
        break;
    }
  }
  return 0;
}

// Returns how many frames remain until the object's attack, 0 to 2, or kNoAttackAhead. It plays
// the animation forward on a copy, leaving the object unchanged. With duration 5 and 3 ticks gone,
// one frame is left; if the next frame attacks, the result is 1.
int32_t PredictAttackFrames(const BattleObject* o) {
  const CVdxData* data = o->data_set ? o->data_set->vdx : nullptr;
  if (!data || static_cast<int32_t>(o->hit_freeze) - 1 > 2) return kNoAttackAhead;
  Lookahead a{data, o->pattern, o->frame, GetVdxFrame(data, o->pattern, o->frame),
              o->loop_counter, o->attack_state != 0, o->y, o->vy, o->ay, 0};
  if (!a.frame) return kNoAttackAhead;
  if (a.frame->attack && o->attack_state != 0) return 0;
  // Remaining hit freeze delays the animation, so counting starts there; a freeze of 4 or more has
  // already been ruled out above.
  int32_t n = o->hit_freeze != 0 ? o->hit_freeze - 1 : 0;
  a.left = std::max(0, static_cast<int32_t>(a.frame->anim.duration) -
                           static_cast<int32_t>(o->ticks) - 1);
  for (;;) {
    const VdxFrameAnim& anim = a.frame->anim;
    // Landing is tested before the frame's end and wins if both apply.
    if (a.y >= 1 && anim.landing_target != kNoLandingTarget) {
      if (!a.Enter(anim.landing_target)) return kNoAttackAhead;
      a.y = 0;
    } else if (a.left < 1) {
      if (anim.end_type == kEndOfPattern) return kNoAttackAhead;
      if (anim.end_type == kEndNextFrame) {
        if (!a.Enter(a.frame_index + 1)) return kNoAttackAhead;
      } else if (anim.end_type == kEndJump) {
        // The jump is taken unless the loop-exit flag is set and the loop count has reached 0;
        // then the exit target applies.
        uint32_t target = (!(anim.end_flags & kEndFlagLoopExit) || a.loop != 0)
            ? EndTarget(anim.jump_target, anim.end_flags & kEndFlagJumpRelative, a.frame_index)
            : EndTarget(anim.loop_exit_target, anim.end_flags & kEndFlagExitRelative,
                        a.frame_index);
        if (a.loop != 0) --a.loop;
        if (!a.Enter(target)) return kNoAttackAhead;
      }
    }
    if (a.frame->attack && a.state_code) return n;
    a.vy += a.ay;
    a.y += a.vy;
    ++n;
    --a.left;
    // n grows on every pass, so the walk ends even through frames of zero duration or endless
    // jumps.
    if (n >= kPredictFrames) return kNoAttackAhead;
  }
}

// Returns the first match, characters before effects, without regard to distance. Callers use it
// mainly as a yes or no.
BattleObject* FindThreat(const BattleObject* o) {
  for (BattleChara& c : BattleCharas) {
    if (c.in_use && IsOtherTeamObject(c.object, o) && PredictAttackFrames(&c.object) < 3) {
      return &c.object;
    }
  }
  for (BattleEffect& e : BattleEffects) {
    if (e.in_use && IsOtherTeamObject(e.object, o) && PredictAttackFrames(&e.object) < 3) {
      return &e.object;
    }
  }
  return nullptr;
}

// Returns 1 whenever there is a threat, even if hit freeze held back the button. The direction is
// 2 against a crouching threat and 0 otherwise; training setting 4 uses the dummy's own stance
// instead.
int CpuShield(BattleObject* o) {
  const BattleObject* threat = FindThreat(o);
  if (!threat) return 0;
  if (o->hit_freeze == 0) PressCpuButtons(o, kButtonD);
  o->raw_direction = Stance(threat) == 2 ? 2 : 0;
  if (InTraining() && TrainingSettings.ENEMY_DEFENCE == 4) {
    if (TrainingSettings.ENEMY_STATUS == 0) o->raw_direction = 0;
    if (TrainingSettings.ENEMY_STATUS == 2) o->raw_direction = 2;
  }
  return 1;
}

int CpuDodge(BattleObject* o) {
  if (!FindThreat(o)) return 0;
  PressCpuButtons(o, kButtonA | kButtonB);
  o->raw_direction = 2;
  return 1;
}

// A landing reaction guards regardless of cpu_defence, a neutral object follows it, and a busy
// object guards only in patterns 17 and 18 with none of the blocking flags set.
int CpuGuards(BattleObject* o, BattleObject*) {
  if (RoundEndState != 0 || o->control_lock != 0 || o->ko_mark != 0 || o->thrown != 0) return 0;
  if (o->landing_reaction_marker != 0) return 1;
  if (NeutralFlag(o) == 1) return o->cpu_defence == kCpuDefenceGuard ? 1 : 0;
  const VdxState* state = StateOfObject(o);
  uint32_t flags = state ? state->movement_flags : 0;
  if (!(flags & kGuardBlockingFlags) && (o->pattern == 17 || o->pattern == 18)) return 1;
  return 0;
}

int CpuThrowEscape(BattleObject* o) {
  if (!InTraining()) return 0;
  return ThrowEscapeRoll(ThrowFrameCounter(o));
}

// t is the throw's frame counter. Modes 3 and 6 choose their frame when t is 0, so they depend on
// a call at that moment. Mode 5 draws again on each call after frame 6, so its chances add up,
// whereas mode 4 has a single try.
int ThrowEscapeRoll(int32_t t) {
  switch (TrainingSettings.THROW_RECOVERY) {
    case 0:
      return 0;
    case 1:
      return t == 0 ? 1 : 0;
    case 2:
      return t > 6 ? 1 : 0;
    case 3:
      if (t == 0) {
        int32_t draw = RandNext();
        TrainingEscapeFrame = draw % 8;
      }
      return t == TrainingEscapeFrame ? 1 : 0;
    case 4: {
      if (t != 0) return 0;
      int32_t draw = RandNext();
      return draw % 2 == 0 ? 1 : 0;
    }
    case 5: {
      if (t <= 6) return 0;
      int32_t draw = RandNext();
      return draw % 2 == 0 ? 1 : 0;
    }
    case 6:
      if (t == 0) {
        int32_t draw = RandNext();
        if (draw % 2 == 0) {
          int32_t frame = RandNext();
          TrainingEscapeFrame = frame % 8;
        } else {
          TrainingEscapeFrame = -1;
        }
      }
      return t == TrainingEscapeFrame ? 1 : 0;
    default:
      return 1;
  }
}

void TrainingDummyInput(BattleObject* o) {
  if (!InTraining()) return;
  if (o->teammate && !IsActiveMember(o)) return;
  uint32_t status = TrainingSettings.ENEMY_STATUS;
  if (status == 3 || status == 4 || status == 5) return;
  if (status == 0) o->raw_direction = 0;
  if (status == 1) o->raw_direction = 8;
  if (status == 2) o->raw_direction = 2;
  uint32_t action = TrainingSettings.ENEMY_ACTION;
  int32_t& counter = TrainingActionCounter;
  // Hit stun restarts the count at 1. Actions 1 to 3 press their button once the count is past
  // 240: action 2 presses bit value 2. Action 0 just stays at 241.
  if (action <= 4) {
    if (o->hit_stun != 0) {
      counter = 1;
    } else if (counter <= 240) {
      ++counter;
    } else if (action >= 1 && action <= 3) {
      PressCpuButtons(o, 1u << (action - 1));
      counter = 0;
    }
    return;
  }
  if (action > 8) return;
  // A value left over from the counting actions above, such as 241, becomes the first state.
  if (counter > 101) counter = 0;
  const VdxState* state = StateOfObject(o);
  bool neutral = NeutralFlag(o) != 0;
  // State 0 waits for the dummy to leave neutral, 1 presses at the first neutral or cancellable
  // moment, 100 waits for the move to begin and 101 for it to end.
  switch (counter) {
    case 0:
      if (!neutral) counter = 1;
      break;
    case 1:
      if (neutral || o->shield_state == 2 || (state && state->cancel_normal != 0)) {
        PressCpuButtons(o, 1u << (action - 5));
        counter = 100;
      }
      break;
    case 100:
      if (!neutral) counter = 101;
      break;
    case 101:
      if (neutral) counter = 0;
      break;
    default:
      break;
  }
  // Comes after the switch so that hit stun overrides it: the dummy then acts as soon as it can
  // after being hit.
  if (o->hit_stun != 0) counter = 1;
}

// free is true when CpuThink found the object neutral. Settles cpu_defence for training, where an
// undecided result means the question is asked again on the next call.
void TrainingDummyDefence(BattleObject* o, bool free) {
  if (!InTraining()) return;
  int32_t kind = o->current_reaction.kind;
  TrainingHitCounter = (kind == 10 || kind == 5) ? 0 : TrainingHitCounter + 1;
  const TrainingSettingsRecord& t = TrainingSettings;
  bool dummy_status = t.ENEMY_STATUS != 3 && t.ENEMY_STATUS != 4 && t.ENEMY_STATUS != 5;
  // Type 1 decides anew on each free call, because its answer changes once the counter reaches 50.
  if (free && dummy_status && t.ENEMY_DEFENCETYPE == 1) o->cpu_defence = kCpuDefenceUndecided;
  if (o->cpu_defence != kCpuDefenceUndecided) return;
  if (t.ENEMY_STATUS == 3) {
    if (free) {
      o->cpu_defence = CpuGuardDecision(o) ? kCpuDefenceGuard : kCpuDefenceNoGuard;
    } else {
      o->cpu_defence = kind == 5 ? kCpuDefenceGuard : kCpuDefenceUndecided;
    }
    return;
  }
  if (!dummy_status) return;
  bool guard = t.ENEMY_DEFENCE == 1 || t.ENEMY_DEFENCE == 2;
  bool shield = t.ENEMY_DEFENCE >= 3 && t.ENEMY_DEFENCE <= 5;
  if (!guard && !shield) return;
  switch (t.ENEMY_DEFENCETYPE) {
    case 1:
      if (!free || TrainingHitCounter >= 50) return;
      [[fallthrough]];
    case 0:
      // For the shield and dodge settings the dummy is told not to guard; the press itself comes
      // from TrainingResponse in CpuDefenceInput.
      o->cpu_defence = guard ? kCpuDefenceGuard : kCpuDefenceNoGuard;
      return;
    case 2: {
      if (!free && shield) {
        o->cpu_defence = kCpuDefenceNoGuard;
        return;
      }
      int32_t draw = RandNext();
      bool odd = draw % 2 == 1;
      if (guard) {
        o->cpu_defence = odd ? kCpuDefenceGuard : kCpuDefenceNoGuard;
      } else if (odd) {
        o->cpu_defence = kCpuDefenceNoGuard;
      }
      return;
    }
    default:
      return;
  }
}
