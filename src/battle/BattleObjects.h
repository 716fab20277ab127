// The battle's object records: the common BattleObject inside every character and effect
// object, the four character records, the pool of 1000 effect objects and the four team
// records. Everything lives in fixed arrays for the whole run; nothing is allocated during a
// fight, and every link between objects points into these pools.
//
// Adding a field: declare it in its record (keep the width the data gives) and add one line
// to that record's VisitFields below, in the same order. The state hasher, the snapshot and
// the field dump all walk VisitFields, and a test checks that every byte of each record is
// either visited or padding.
#pragma once

#include <array>
#include <cstdint>

struct CommandSet;
struct CharaDataSet;
struct VdxPattern;
struct VdxFrame;
struct VdxFrameAnim;
struct VdxAttack;
struct BattleChara;

constexpr int kBattleCharaCount = 4;
constexpr int kBattleEffectCount = 1000;
constexpr int kBattleTeamCount = 4;
// Index of the first effect object in the object-link numbering (characters come first).
constexpr int32_t kObjectLinkEffectBase = kBattleCharaCount;

// Object kinds.
constexpr uint8_t kObjectKindChara = 0;
constexpr uint8_t kObjectKindAfterImage = 31;
constexpr uint8_t kObjectKindOwnedFirst = 240;  // this and above belong to an owner
constexpr uint8_t kObjectKindEffect = 255;
constexpr uint8_t kDataSourceCommonEffects = 254;

constexpr uint16_t kNoRequest = 0xFFFF;
constexpr uint8_t kNoReactionVector = 255;

// Our sizes for the object's small tables; an index outside any of them does nothing.
constexpr int kBehaviourParamCount = 8;
constexpr int kSpawnCounterCount = 10;  // also the object's local condition variables
constexpr int kOnceLatchCount = 256;
constexpr int kValueSlotCount = 16;
constexpr int kSpecialCountdownCount = 4;
constexpr int kReactionParamCount = 4;
constexpr int kReceivedHitCount = 8;

// A reaction waiting to start, and the one running (owned by the hit rules).
struct PendingReaction {
  int32_t kind = -1;  // -1 none
  int32_t duration = 0;
  int32_t pattern = 0;
  std::array<int32_t, kReactionParamCount> params{};
};
struct CurrentReaction {
  int32_t kind = -1;
  int32_t duration = 0;
  int32_t pattern = 0;  // a pattern or a mode
  int32_t frame = 0;
  uint8_t first_frame = 0;
  std::array<int32_t, kReactionParamCount> params{};
};

// One axis of a sine motion.
struct SineMotion {
  uint16_t mode = 0;
  int16_t amplitude = 0;  // pixels
  int16_t phase = 0;
  uint16_t period = 0;  // frames
};

// A rectangle (left, top, right, bottom): the intersection of a received hit in screen
// pixels, or a box in world units.
struct HitRect {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct BattleObject {
  uint8_t slot = 0;      // battle slot 0..3; effects copy their spawner's
  uint8_t chara_no = 0;  // roster number
  uint8_t data_chara = 0;  // the roster number whose files it plays (the alternate in data mode 1)
  int8_t cpu = 0;            // 1: played by the CPU
  uint8_t data_source = 0;   // data set number; 254 the common effects
  uint8_t kind = 0;          // 0 character, 31 after-image, 255 effect; >= 240 owned
  int16_t type_index = 0;    // BattleTypeParam index
  uint32_t pattern = 0;
  uint32_t frame = 0;
  int32_t next_image = 0;
  uint32_t ticks = 0;  // after-images: remaining life
  uint8_t entered = 0;  // 2 new pattern, 1 new frame, 0 nothing new
  uint8_t effects_pending = 0;
  uint8_t reaction_latch = 0;
  uint8_t pattern_ended = 0;  // the frame-end flag
  uint8_t reserved1 = 0;
  uint8_t loop_counter = 0;
  uint16_t effect_flags = 0;
  uint16_t object_flags = 0;
  uint16_t destroy_code = 0;  // tens: spawn counter index, units: amount given back
  uint8_t behaviour = 0;
  uint8_t behaviour_base = 0;
  std::array<uint16_t, kBehaviourParamCount> behaviour_params{};
  // CPU opponent.
  int32_t cpu_down_recovery_timer = 0;
  int32_t cpu_air_recovery_permit = 0;
  int16_t cpu_hold_counter = 0;
  int16_t cpu_script_row = 0;
  int16_t cpu_script_cell = 0;
  uint8_t cpu_abc_latch = 0;  // "A+B+C"
  uint8_t cpu_mad_latch = 0;  // "-+A+D"
  uint8_t cpu_command_request = 0;
  uint8_t cpu_defence = 0;  // 0 undecided, 1 guard, 2 no guard, 10, 11 threat response
  uint8_t contact_flag = 0;
  uint16_t giant_latch = 0;
  // Hit reactions.
  PendingReaction pending_reaction;
  CurrentReaction current_reaction;
  int32_t life = 0;
  int32_t recoverable_life = 0;
  // Gauges.
  int32_t magic_circuit = 0;  // 0..30000
  int32_t gauge_mode_timer = 0;
  uint8_t gauge_mode = 0;  // 0 normal, 1, 2, 3, 5
  int16_t mode_delay = 0;
  int16_t mode_length = 0;
  uint16_t frames_in_mode = 0;
  int16_t mode_start_delay = 0;
  uint8_t mode_start_sound = 0;  // raised by the mode-start effect
  // A command's gauge cost kept until its move pays it, with the side's mode at the start.
  int32_t stored_mode_value = 0;
  uint8_t stored_mode = 0;
  int16_t gain_flash_time = 0;
  int16_t circuit_penalty = 0;  // above 0: circuit gains at a tenth
  float guard_gauge = 0.0f;
  float guard_heal_speed = 0.0f;
  uint32_t guard_state = 0;  // 0 refilling at the start, 1 normal, 2 broken
  int32_t guard_heal_delay = 0;
  int16_t guard_correction = 0;
  int16_t guard_quality_stop = 0;
  float guard_quality = 0.0f;
  uint32_t charge_active = 0;
  uint32_t charge_counter = 0;
  uint32_t charge_amount = 0;
  uint32_t ex_guard_state = 0;  // 0, 1, 10 open, 255 closed
  uint32_t ex_guard_counter = 0;
  // Motion, in 1/128 pixel.
  int32_t x = 0, y = 0;
  int32_t spare = 0;
  int32_t prev_x = 0, prev_y = 0;
  int32_t vx = 0, vy = 0;
  int16_t ax = 0, ay = 0;
  int16_t vx_limit = 0;  // 0 none, 1 stop at 0
  // The velocity of a hit's reaction step: added (the accelerations override) once, by the
  // next frame entered whose motion block has that part, then cleared.
  int32_t pending_vx_add = 0, pending_vy_add = 0;
  int16_t pending_ax = 0, pending_ay = 0;
  int32_t inertia = 0;
  int16_t inertia_decay = 0;
  int32_t inertia_source = 0;
  int16_t inertia_pattern = 0;
  int16_t gravity_latch_pattern = 0;
  SineMotion sine_x, sine_y;
  uint16_t state_word = 0;
  int16_t draw_priority = 100;
  int16_t priority_mode = 0;
  // Freezes and holds.
  uint8_t hit_freeze = 0;   // the hit stop; wraps as a byte
  uint8_t freeze_pass = 0;
  uint8_t thrown = 0;       // 0 free, 1 held by a character, 2 held by an effect
  uint8_t held_object_flags = 0;
  uint16_t guard_hold_timer = 0;
  uint8_t attack_state = 0;  // "ASAA": the remaining hit count
  uint8_t wall_contact = 0;  // 1 right limit, 2 left limit
  int32_t camera_push = 0;    // the wall pushback the camera's last update gave the character
  uint16_t no_push_timer = 0;  // nonzero: no body pushes this object
  // Per-frame counters of the object step.
  std::array<uint8_t, 2> strike_invulnerable{};
  uint8_t throw_invulnerable = 0;
  uint16_t special_word = 0;  // 10001: held, not counted down
  std::array<uint16_t, kSpecialCountdownCount> special_countdowns{};
  uint16_t air_frames = 0;
  std::array<uint8_t, 2> throw_state{};
  uint16_t throw_protection = 0;  // also the proration word: a released victim's hits are held ones
  int32_t hit_stun = 0;  // negative: until the reaction pattern ends it
  uint8_t reaction_level = 0;  // the reaction step
  uint8_t reaction_vector = kNoReactionVector;  // 98 the knock-out reaction
  std::array<uint8_t, kSpawnCounterCount> spawn_counters{};
  std::array<uint16_t, kOnceLatchCount> once_latches{};
  // After-images, trails and colour flash.
  uint8_t trail_set = 0;  // set number + 1
  uint8_t trail_set_changed = 0;
  uint8_t trail_count = 0;  // at most 119
  uint8_t trail_interval = 0;
  uint8_t flash_mode = 0;
  uint8_t flash_timer = 0;
  uint8_t flash_length = 0;
  int16_t reverse_beat_penalty = 0;  // 0..10000
  uint16_t reverse_beat_hold = 0;    // 30000: until neutral again
  uint8_t counter_hit_state = 0;
  uint8_t request_consumed = 0;
  // Links.
  // The object this one last touched: the victim of its last landed hit, a shield's attacker.
  BattleObject* last_contact = nullptr;
  BattleObject* held_object = nullptr;
  uint8_t held_flag = 0;
  BattleObject* owner = nullptr;  // root of the spawn chain
  BattleObject* parent = nullptr;  // spawner, attached to
  BattleObject* owner_copy = nullptr;
  uint32_t stop_stamp = 0;
  uint8_t team = 0;
  uint8_t destroyed = 0;
  uint16_t child_count = 0;
  int32_t rotation = 0;  // 1/10000 turn
  float scale_x = 1.0f, scale_y = 1.0f;
  uint16_t pattern_request = kNoRequest;
  int16_t pattern_request_priority = -1;
  uint16_t frame_request = kNoRequest;
  int16_t frame_request_priority = -1;
  uint8_t facing = 0;       // 0 right, 1 left
  uint8_t draw_facing = 0;  // the wanted facing
  uint8_t facing_changed = 0;
  uint8_t two_step_latch = 0;
  uint8_t pattern_set = 0;
  uint8_t landed = 0;
  uint8_t landing_pending = 0;
  uint8_t previous_stance = 0;
  // Into the loaded data; resolved again at the start of every battle frame.
  const VdxPattern* pattern_record = nullptr;
  const VdxFrame* frame_record = nullptr;
  const VdxFrameAnim* image_record = nullptr;
  BattleChara* chara_record = nullptr;  // empty for effects
  BattleObject* teammate = nullptr;
  CharaDataSet* data_set = nullptr;
  uint32_t frames_in_pattern = 0;
  uint8_t stepped_this_frame = 0;
  uint8_t further_flags = 0;

  // Kept by the input, hit, condition and gauge logic.
  uint8_t branch_flag = 0;
  int32_t pending_offset_x = 0, pending_offset_y = 0;
  int32_t thrown_offset_x = 0, thrown_offset_y = 0;
  uint16_t circuit_break_timer = 0;
  uint16_t circuit_break_length = 0;
  uint16_t circuit_gain_factor = 0;  // 1/256
  uint16_t contact_word = 0;
  uint16_t contact_word2 = 0;
  uint16_t contact_count = 0;
  uint8_t juggle_count = 0;
  uint8_t pending_hit_stop = 0;
  uint8_t hit_flash_copy = 0;
  // The control lock: set by the data and when a knock-down ends; while set the character
  // selects no move and its input reads as none.
  uint8_t control_lock = 0;
  uint8_t inactive = 0;  // 1: out of contact searches
  uint8_t guard_stun = 0;
  uint8_t recovery_window_mark = 0;
  uint8_t recovery_byte = 0;
  uint8_t escape_byte = 0;
  uint16_t recovery_time = 0;
  uint16_t frames_in_reaction = 0;
  uint8_t hit_taken = 0;
  int32_t status_kind = 0;
  int32_t status_timer = 0;
  uint16_t reverse_control_timer = 0;
  uint16_t grab_timer = 0;
  uint16_t ex_guard_mark_timer = 0;
  uint8_t counter_mark = 0;
  uint8_t received_hit_count = 0;
  std::array<const VdxAttack*, kReceivedHitCount> received_attacks{};
  std::array<BattleObject*, kReceivedHitCount> received_attackers{};
  std::array<HitRect, kReceivedHitCount> received_rects{};
  uint8_t attack_landed = 0;
  uint8_t throw_in_progress = 0;
  uint8_t no_hit = 0;
  uint8_t stun_kind = 0;
  uint8_t reaction_direction = 0;
  int32_t reaction_timer = 0;
  uint8_t hold_flag = 0;
  uint8_t hold_position = 0;
  uint8_t ko_mark = 0;  // the finish kind
  uint8_t ko_flags = 0;
  uint8_t ko_value = 0;
  uint8_t revival_count = 0;
  std::array<int16_t, kValueSlotCount> value_slots{};
  uint16_t hits_taken = 0;
  uint8_t request_mark = 0;
  // The input pass's direction digit, relative to the facing (after reversal and mirroring);
  // the one digit every reader of the input uses.
  uint8_t raw_direction = 0;
  uint8_t display_direction = 0;  // as pressed
  uint32_t buttons = 0;           // pressed bits 0..4, held bits 12..17
  uint32_t released = 0;
  uint8_t turn_request = 0;
  uint8_t round_over_lock = 0;
  uint8_t standby = 0;
  uint8_t cancel_window = 0;
  int16_t cancel_counter = 0;
  int8_t air_move_counter = 0;
  int16_t airborne_counter = 0;
  uint8_t intro_done = 0;
  uint16_t guard_bits = 0;
  uint8_t special_move = 0;  // set when the move selection starts 35, 36 or 37
  uint32_t shield_frames = 0;
  uint8_t shield_state = 0;  // also the cancel marker of the move rules
  uint8_t shield_hit = 0;    // 1 once the shield caught an attack
  uint8_t shielded_pattern_status = 0;  // the caught attacker's pattern "PSTS"
  float float_scale = 0.0f;  // how far a combo floated the object; back to 0 when it is free
  int16_t reduction_count = 0;
  uint8_t reduce_effect_shown = 0;  // the reduce-damage effect was spawned
  uint32_t battle_timer = 0;
  BattleObject* credited_attacker = nullptr;
  BattleObject* thrower = nullptr;
  BattleObject* holder = nullptr;
  // The side's stock words: stock, spent and reserve.
  uint16_t stock_word = 0;
  uint16_t stock_spent = 0;
  uint16_t stock_reserve = 0;
  uint8_t ornament_state = 0;  // bit 0: the life frame's ornament opens
  // Kept by the frame engine and the frame-effect handlers.
  uint8_t after_image_set = 0;    // set number + 1; 0 none
  uint8_t list_sound_played = 0;  // a one-per-list sound of the running EF list played
  uint8_t input_consumed = 0;     // the next pattern change consumes the input history
  uint8_t reaction_marker = 0;
  uint8_t landing_reaction_marker = 0;
  uint8_t ko_sounded = 0;  // the throw's knock-out sound was requested
  std::array<uint8_t, 2> hit_flags{};
  std::array<int32_t, 2> reaction_timers{};
  int32_t grab_point_x = 0, grab_point_y = 0;
  // Velocities and accelerations put aside by a frame effect (their low 16 bits).
  int16_t saved_vx = 0, saved_vy = 0, saved_ax = 0, saved_ay = 0;
  // Kept by the effect objects and the character drawing.
  int32_t rotation_centre_x = 0, rotation_centre_y = 0;  // pixels
  uint8_t hit_shake = 0;
  int16_t dizzy_timer = 0;
  uint32_t after_image_life = 0;  // the life an after-image started with
  int16_t after_image_growth_x = 0, after_image_growth_y = 0;  // 1/256 of scale per frame
  int32_t after_image_draw_flags = 0;
  uint8_t after_image_index = 0;  // the set + 1
  uint16_t behaviour_counter = 0;
  uint16_t behaviour_wait = 0;
  uint16_t activation_lock = 0;  // nonzero: a circuit activation breaks the gauge instead
  // Kept by the command start, the move selection and the partners.
  uint8_t special_cancel = 0;  // the running command started as a special cancel
  uint8_t special_cancel_follow = 0;
  uint8_t command_effect = 0;
  uint8_t command_kind = 0;  // flag 0x10 of the running command
  uint8_t guard_cancel = 0;
  uint8_t air_jumps = 0;  // 0x80: released to neutral since the last jump; low 7 bits: count
  uint8_t jump_turn_timer = 0;
  uint8_t jump_cancel_used = 0;  // the jump cancel was taken in this entry of the pattern
  uint8_t high_jump_marker = 0;
  uint8_t air_recovery_flag = 0;
  uint8_t recovery_done = 0;
  uint8_t recovery_armed = 0;
  uint8_t escape_side = 0;
  // Kept by the character step.
  uint16_t knockdown_counter = 0;  // 0 and 4095 do not count
  uint8_t freeze_on_change = 0;  // the next pattern change starts a hit freeze of 6
  uint16_t thrown_frames = 0;
  uint8_t bounce_count = 0;
  uint8_t bounce_marker = 0;
};

// The cancel history of a character: basic patterns 1..9 used since the last neutral state
// and up to 1024 further pattern numbers.
struct CancelHistory {
  uint32_t basic = 0;
  std::array<uint32_t, 32> extended{};
  int32_t pending = -1;
  uint8_t previous_neutral = 0;
  uint32_t use_counter = 0;
};

// Seven run-length channels: 0 the direction digit, 1..6 the held state of A..E and the sixth
// held bit; each a ring of 64 runs whose newest is at `head`.
constexpr int kInputHistoryChannels = 7;
constexpr int kInputHistoryRuns = 64;
struct InputRun {
  uint8_t value = 0;
  uint16_t length = 0;  // 30000 or more: consumed
};
struct InputChannel {
  uint8_t head = 0;
  std::array<InputRun, kInputHistoryRuns> runs{};
};
struct InputHistory {
  std::array<InputChannel, kInputHistoryChannels> channels{};
};

struct ReduceDamageWindow {
  uint32_t state = 0;
  uint32_t timer = 0;
  uint8_t used = 0;
};

struct BattleChara {
  uint8_t in_use = 0;
  BattleObject object;
  const CommandSet* commands = nullptr;
  float proration_ratio = 1.0f;
  uint16_t proration_hold = 0;
  ReduceDamageWindow reduce_damage;
  uint32_t last_command = 0;
  uint32_t macro_state = 0;  // E button: 0 none, 1 A+B+C, 2 A+D, 3 A+B
  uint8_t cpu_combo = 0;
  CancelHistory cancel_history;
  InputHistory input_history;
};

struct BattleEffect {
  uint8_t in_use = 0;
  uint8_t spawned_in_simulation = 0;  // no step in the frame of its birth
  BattleObject object;
};

// One statistics record of a team: the counters of the hits it landed.
struct TeamStatistics {
  uint32_t hits = 0;
  uint32_t unbroken_hits = 0;
  uint32_t damage = 0;
  uint32_t recoverable_damage = 0;
  uint32_t versus_damage = 0;
  uint32_t gauge_gain = 0;
};

// One combo of a team, shown by the combo display; eight of them make a ring.
constexpr int kComboRecordCount = 8;
struct ComboDisplay {
  int16_t hits = 0;
  int32_t damage = 0;
  uint8_t mark = 0;
  uint8_t finished = 0;
  int16_t correction = 0;     // percent, 0 = 100
  uint16_t gain_percent = 0;  // circuit gain percent, 0 = 100
  int16_t frames_since_hit = 0;
  uint8_t visible = 0;
  uint16_t damage_frames = 0;  // cleared by every damaging hit
  uint16_t frames = 0;
  int32_t state = 0;  // 0 idle, 10 sliding in, 100 shown, 110 holding, 255 leaving, -1 done
  uint32_t state_counter = 0;
  int32_t x = 0, y = 0;
  int32_t alpha = 0;
};

struct BattleTeam {
  uint32_t active_slot = 0;
  uint32_t partner_mode = 0;
  uint32_t partner_mode_counter = 0;  // frames in the assist partner's mode
  uint32_t neutral_counter = 0;  // frames outside free states
  uint32_t state_word = 0;
  uint32_t special_word = 0;
  uint32_t no_pose = 0;
  uint32_t team_counter = 0;
  uint32_t throw_protection = 0;
  int32_t correction = 0;  // percent, 0 = 100
  int32_t shown_correction = 0;
  uint32_t total_hits = 0;
  uint32_t score = 0;
  float attack_factor = 1.0f;
  int32_t accumulated_life = 0;
  uint32_t max_hits = 0;
  uint32_t max_unbroken_hits = 0;
  uint32_t max_damage = 0;
  uint32_t play_time = 0;
  uint32_t score_total = 0;
  int32_t challenger_counter = 0;  // challengers who joined the side's game
  uint32_t win_counter = 0;        // continues taken, at most 99
  uint32_t event_plate_timer = 0;
  uint32_t stats_fill = 0;   // the record being filled
  uint32_t stats_shown = 0;  // the record on show
  std::array<TeamStatistics, 2> stats{};
  // Set by the character loader: a second slot of the side was loaded, the side's
  // character scale, and how many of its slots were loaded.
  uint32_t partner_present = 0;
  uint32_t loaded_slots = 0;
  float scale = 1.0f;
  uint32_t max_stat_hits = 0;
  std::array<ComboDisplay, kComboRecordCount> combos{};
  uint32_t combo_display = 0;  // the oldest record on screen
  uint32_t combo_build = 0;    // the record of the combo in progress
};

extern std::array<BattleChara, kBattleCharaCount> BattleCharas;
extern std::array<BattleEffect, kBattleEffectCount> BattleEffects;
extern std::array<BattleTeam, kBattleTeamCount> BattleTeams;

// Object links as numbers: -1 none, 0..3 the character objects, 4.. the effect objects.
// Anything that is not an object of the pools also gives -1.
int32_t ObjectLinkIndex(const BattleObject* object);
BattleObject* ObjectFromLinkIndex(int32_t index);
int32_t CharaLinkIndex(const BattleChara* chara);
BattleChara* CharaFromLinkIndex(int32_t index);

// ---- field lists ----
// A visitor is called as v(name, field) for every field in record order; nested records go
// through v.Record(name, record), arrays through v(name, std::array) (the visitor walks the
// elements). Links to objects and characters are pointers the visitor turns into pool
// numbers; pointers into loaded data are v.DataRef(name, pointer).

template <class V>
void VisitFields(V& v, PendingReaction& r) {
  v("kind", r.kind);
  v("duration", r.duration);
  v("pattern", r.pattern);
  v("params", r.params);
}
template <class V>
void VisitFields(V& v, CurrentReaction& r) {
  v("kind", r.kind);
  v("duration", r.duration);
  v("pattern", r.pattern);
  v("frame", r.frame);
  v("first_frame", r.first_frame);
  v("params", r.params);
}
template <class V>
void VisitFields(V& v, SineMotion& s) {
  v("mode", s.mode);
  v("amplitude", s.amplitude);
  v("phase", s.phase);
  v("period", s.period);
}
template <class V>
void VisitFields(V& v, HitRect& r) {
  v("x1", r.x1);
  v("y1", r.y1);
  v("x2", r.x2);
  v("y2", r.y2);
}

template <class V>
void VisitFields(V& v, BattleObject& o) {
  v("slot", o.slot);
  v("chara_no", o.chara_no);
  v("data_chara", o.data_chara);
  v("cpu", o.cpu);
  v("data_source", o.data_source);
  v("kind", o.kind);
  v("type_index", o.type_index);
  v("pattern", o.pattern);
  v("frame", o.frame);
  v("next_image", o.next_image);
  v("ticks", o.ticks);
  v("entered", o.entered);
  v("effects_pending", o.effects_pending);
  v("reaction_latch", o.reaction_latch);
  v("pattern_ended", o.pattern_ended);
  v("reserved1", o.reserved1);
  v("loop_counter", o.loop_counter);
  v("effect_flags", o.effect_flags);
  v("object_flags", o.object_flags);
  v("destroy_code", o.destroy_code);
  v("behaviour", o.behaviour);
  v("behaviour_base", o.behaviour_base);
  v("behaviour_params", o.behaviour_params);
  v("cpu_down_recovery_timer", o.cpu_down_recovery_timer);
  v("cpu_air_recovery_permit", o.cpu_air_recovery_permit);
  v("cpu_hold_counter", o.cpu_hold_counter);
  v("cpu_script_row", o.cpu_script_row);
  v("cpu_script_cell", o.cpu_script_cell);
  v("cpu_abc_latch", o.cpu_abc_latch);
  v("cpu_mad_latch", o.cpu_mad_latch);
  v("cpu_command_request", o.cpu_command_request);
  v("cpu_defence", o.cpu_defence);
  v("contact_flag", o.contact_flag);
  v("giant_latch", o.giant_latch);
  v.Record("pending_reaction", o.pending_reaction);
  v.Record("current_reaction", o.current_reaction);
  v("life", o.life);
  v("recoverable_life", o.recoverable_life);
  v("magic_circuit", o.magic_circuit);
  v("gauge_mode_timer", o.gauge_mode_timer);
  v("gauge_mode", o.gauge_mode);
  v("mode_delay", o.mode_delay);
  v("mode_length", o.mode_length);
  v("frames_in_mode", o.frames_in_mode);
  v("mode_start_delay", o.mode_start_delay);
  v("mode_start_sound", o.mode_start_sound);
  v("stored_mode_value", o.stored_mode_value);
  v("stored_mode", o.stored_mode);
  v("gain_flash_time", o.gain_flash_time);
  v("circuit_penalty", o.circuit_penalty);
  v("guard_gauge", o.guard_gauge);
  v("guard_heal_speed", o.guard_heal_speed);
  v("guard_state", o.guard_state);
  v("guard_heal_delay", o.guard_heal_delay);
  v("guard_correction", o.guard_correction);
  v("guard_quality_stop", o.guard_quality_stop);
  v("guard_quality", o.guard_quality);
  v("charge_active", o.charge_active);
  v("charge_counter", o.charge_counter);
  v("charge_amount", o.charge_amount);
  v("ex_guard_state", o.ex_guard_state);
  v("ex_guard_counter", o.ex_guard_counter);
  v("x", o.x);
  v("y", o.y);
  v("spare", o.spare);
  v("prev_x", o.prev_x);
  v("prev_y", o.prev_y);
  v("vx", o.vx);
  v("vy", o.vy);
  v("ax", o.ax);
  v("ay", o.ay);
  v("vx_limit", o.vx_limit);
  v("pending_vx_add", o.pending_vx_add);
  v("pending_vy_add", o.pending_vy_add);
  v("pending_ax", o.pending_ax);
  v("pending_ay", o.pending_ay);
  v("inertia", o.inertia);
  v("inertia_decay", o.inertia_decay);
  v("inertia_source", o.inertia_source);
  v("inertia_pattern", o.inertia_pattern);
  v("gravity_latch_pattern", o.gravity_latch_pattern);
  v.Record("sine_x", o.sine_x);
  v.Record("sine_y", o.sine_y);
  v("state_word", o.state_word);
  v("draw_priority", o.draw_priority);
  v("priority_mode", o.priority_mode);
  v("hit_freeze", o.hit_freeze);
  v("freeze_pass", o.freeze_pass);
  v("thrown", o.thrown);
  v("held_object_flags", o.held_object_flags);
  v("guard_hold_timer", o.guard_hold_timer);
  v("attack_state", o.attack_state);
  v("wall_contact", o.wall_contact);
  v("camera_push", o.camera_push);
  v("no_push_timer", o.no_push_timer);
  v("strike_invulnerable", o.strike_invulnerable);
  v("throw_invulnerable", o.throw_invulnerable);
  v("special_word", o.special_word);
  v("special_countdowns", o.special_countdowns);
  v("air_frames", o.air_frames);
  v("throw_state", o.throw_state);
  v("throw_protection", o.throw_protection);
  v("hit_stun", o.hit_stun);
  v("reaction_level", o.reaction_level);
  v("reaction_vector", o.reaction_vector);
  v("spawn_counters", o.spawn_counters);
  v("once_latches", o.once_latches);
  v("trail_set", o.trail_set);
  v("trail_set_changed", o.trail_set_changed);
  v("trail_count", o.trail_count);
  v("trail_interval", o.trail_interval);
  v("flash_mode", o.flash_mode);
  v("flash_timer", o.flash_timer);
  v("flash_length", o.flash_length);
  v("reverse_beat_penalty", o.reverse_beat_penalty);
  v("reverse_beat_hold", o.reverse_beat_hold);
  v("counter_hit_state", o.counter_hit_state);
  v("request_consumed", o.request_consumed);
  v("last_contact", o.last_contact);
  v("held_object", o.held_object);
  v("held_flag", o.held_flag);
  v("owner", o.owner);
  v("parent", o.parent);
  v("owner_copy", o.owner_copy);
  v("stop_stamp", o.stop_stamp);
  v("team", o.team);
  v("destroyed", o.destroyed);
  v("child_count", o.child_count);
  v("rotation", o.rotation);
  v("scale_x", o.scale_x);
  v("scale_y", o.scale_y);
  v("pattern_request", o.pattern_request);
  v("pattern_request_priority", o.pattern_request_priority);
  v("frame_request", o.frame_request);
  v("frame_request_priority", o.frame_request_priority);
  v("facing", o.facing);
  v("draw_facing", o.draw_facing);
  v("facing_changed", o.facing_changed);
  v("two_step_latch", o.two_step_latch);
  v("pattern_set", o.pattern_set);
  v("landed", o.landed);
  v("landing_pending", o.landing_pending);
  v("previous_stance", o.previous_stance);
  v.DataRef("pattern_record", o.pattern_record);
  v.DataRef("frame_record", o.frame_record);
  v.DataRef("image_record", o.image_record);
  v("chara_record", o.chara_record);
  v("teammate", o.teammate);
  v("data_set", o.data_set);
  v("frames_in_pattern", o.frames_in_pattern);
  v("stepped_this_frame", o.stepped_this_frame);
  v("further_flags", o.further_flags);
  v("branch_flag", o.branch_flag);
  v("pending_offset_x", o.pending_offset_x);
  v("pending_offset_y", o.pending_offset_y);
  v("thrown_offset_x", o.thrown_offset_x);
  v("thrown_offset_y", o.thrown_offset_y);
  v("circuit_break_timer", o.circuit_break_timer);
  v("circuit_break_length", o.circuit_break_length);
  v("circuit_gain_factor", o.circuit_gain_factor);
  v("contact_word", o.contact_word);
  v("contact_word2", o.contact_word2);
  v("contact_count", o.contact_count);
  v("juggle_count", o.juggle_count);
  v("pending_hit_stop", o.pending_hit_stop);
  v("hit_flash_copy", o.hit_flash_copy);
  v("control_lock", o.control_lock);
  v("inactive", o.inactive);
  v("guard_stun", o.guard_stun);
  v("recovery_window_mark", o.recovery_window_mark);
  v("recovery_byte", o.recovery_byte);
  v("escape_byte", o.escape_byte);
  v("recovery_time", o.recovery_time);
  v("frames_in_reaction", o.frames_in_reaction);
  v("hit_taken", o.hit_taken);
  v("status_kind", o.status_kind);
  v("status_timer", o.status_timer);
  v("reverse_control_timer", o.reverse_control_timer);
  v("grab_timer", o.grab_timer);
  v("ex_guard_mark_timer", o.ex_guard_mark_timer);
  v("counter_mark", o.counter_mark);
  v("received_hit_count", o.received_hit_count);
  v.DataRef("received_attacks", o.received_attacks);
  v("received_attackers", o.received_attackers);
  v("received_rects", o.received_rects);
  v("attack_landed", o.attack_landed);
  v("throw_in_progress", o.throw_in_progress);
  v("no_hit", o.no_hit);
  v("stun_kind", o.stun_kind);
  v("reaction_direction", o.reaction_direction);
  v("reaction_timer", o.reaction_timer);
  v("hold_flag", o.hold_flag);
  v("hold_position", o.hold_position);
  v("ko_mark", o.ko_mark);
  v("ko_flags", o.ko_flags);
  v("ko_value", o.ko_value);
  v("revival_count", o.revival_count);
  v("value_slots", o.value_slots);
  v("hits_taken", o.hits_taken);
  v("request_mark", o.request_mark);
  v("raw_direction", o.raw_direction);
  v("display_direction", o.display_direction);
  v("buttons", o.buttons);
  v("released", o.released);
  v("turn_request", o.turn_request);
  v("round_over_lock", o.round_over_lock);
  v("standby", o.standby);
  v("cancel_window", o.cancel_window);
  v("cancel_counter", o.cancel_counter);
  v("air_move_counter", o.air_move_counter);
  v("airborne_counter", o.airborne_counter);
  v("intro_done", o.intro_done);
  v("guard_bits", o.guard_bits);
  v("special_move", o.special_move);
  v("shield_frames", o.shield_frames);
  v("shield_state", o.shield_state);
  v("shield_hit", o.shield_hit);
  v("shielded_pattern_status", o.shielded_pattern_status);
  v("float_scale", o.float_scale);
  v("reduction_count", o.reduction_count);
  v("reduce_effect_shown", o.reduce_effect_shown);
  v("battle_timer", o.battle_timer);
  v("credited_attacker", o.credited_attacker);
  v("thrower", o.thrower);
  v("holder", o.holder);
  v("stock_word", o.stock_word);
  v("stock_spent", o.stock_spent);
  v("stock_reserve", o.stock_reserve);
  v("ornament_state", o.ornament_state);
  v("after_image_set", o.after_image_set);
  v("list_sound_played", o.list_sound_played);
  v("input_consumed", o.input_consumed);
  v("reaction_marker", o.reaction_marker);
  v("landing_reaction_marker", o.landing_reaction_marker);
  v("ko_sounded", o.ko_sounded);
  v("hit_flags", o.hit_flags);
  v("reaction_timers", o.reaction_timers);
  v("grab_point_x", o.grab_point_x);
  v("grab_point_y", o.grab_point_y);
  v("saved_vx", o.saved_vx);
  v("saved_vy", o.saved_vy);
  v("saved_ax", o.saved_ax);
  v("saved_ay", o.saved_ay);
  v("rotation_centre_x", o.rotation_centre_x);
  v("rotation_centre_y", o.rotation_centre_y);
  v("hit_shake", o.hit_shake);
  v("dizzy_timer", o.dizzy_timer);
  v("after_image_life", o.after_image_life);
  v("after_image_growth_x", o.after_image_growth_x);
  v("after_image_growth_y", o.after_image_growth_y);
  v("after_image_draw_flags", o.after_image_draw_flags);
  v("after_image_index", o.after_image_index);
  v("behaviour_counter", o.behaviour_counter);
  v("behaviour_wait", o.behaviour_wait);
  v("activation_lock", o.activation_lock);
  v("special_cancel", o.special_cancel);
  v("special_cancel_follow", o.special_cancel_follow);
  v("command_effect", o.command_effect);
  v("command_kind", o.command_kind);
  v("guard_cancel", o.guard_cancel);
  v("air_jumps", o.air_jumps);
  v("jump_turn_timer", o.jump_turn_timer);
  v("jump_cancel_used", o.jump_cancel_used);
  v("high_jump_marker", o.high_jump_marker);
  v("air_recovery_flag", o.air_recovery_flag);
  v("recovery_done", o.recovery_done);
  v("recovery_armed", o.recovery_armed);
  v("escape_side", o.escape_side);
  v("knockdown_counter", o.knockdown_counter);
  v("freeze_on_change", o.freeze_on_change);
  v("thrown_frames", o.thrown_frames);
  v("bounce_count", o.bounce_count);
  v("bounce_marker", o.bounce_marker);
}

template <class V>
void VisitFields(V& v, CancelHistory& h) {
  v("basic", h.basic);
  v("extended", h.extended);
  v("pending", h.pending);
  v("previous_neutral", h.previous_neutral);
  v("use_counter", h.use_counter);
}
template <class V>
void VisitFields(V& v, InputRun& r) {
  v("value", r.value);
  v("length", r.length);
}
template <class V>
void VisitFields(V& v, InputChannel& c) {
  v("head", c.head);
  v("runs", c.runs);
}
template <class V>
void VisitFields(V& v, InputHistory& h) {
  v("channels", h.channels);
}
template <class V>
void VisitFields(V& v, ReduceDamageWindow& w) {
  v("state", w.state);
  v("timer", w.timer);
  v("used", w.used);
}

template <class V>
void VisitFields(V& v, BattleChara& c) {
  v("in_use", c.in_use);
  v.Record("object", c.object);
  v.DataRef("commands", c.commands);
  v("proration_ratio", c.proration_ratio);
  v("proration_hold", c.proration_hold);
  v.Record("reduce_damage", c.reduce_damage);
  v("last_command", c.last_command);
  v("macro_state", c.macro_state);
  v("cpu_combo", c.cpu_combo);
  v.Record("cancel_history", c.cancel_history);
  v.Record("input_history", c.input_history);
}

template <class V>
void VisitFields(V& v, BattleEffect& e) {
  v("in_use", e.in_use);
  v("spawned_in_simulation", e.spawned_in_simulation);
  v.Record("object", e.object);
}

template <class V>
void VisitFields(V& v, TeamStatistics& s) {
  v("hits", s.hits);
  v("unbroken_hits", s.unbroken_hits);
  v("damage", s.damage);
  v("recoverable_damage", s.recoverable_damage);
  v("versus_damage", s.versus_damage);
  v("gauge_gain", s.gauge_gain);
}

template <class V>
void VisitFields(V& v, ComboDisplay& c) {
  v("hits", c.hits);
  v("damage", c.damage);
  v("mark", c.mark);
  v("finished", c.finished);
  v("correction", c.correction);
  v("gain_percent", c.gain_percent);
  v("frames_since_hit", c.frames_since_hit);
  v("visible", c.visible);
  v("damage_frames", c.damage_frames);
  v("frames", c.frames);
  v("state", c.state);
  v("state_counter", c.state_counter);
  v("x", c.x);
  v("y", c.y);
  v("alpha", c.alpha);
}

template <class V>
void VisitFields(V& v, BattleTeam& t) {
  v("active_slot", t.active_slot);
  v("partner_mode", t.partner_mode);
  v("partner_mode_counter", t.partner_mode_counter);
  v("neutral_counter", t.neutral_counter);
  v("state_word", t.state_word);
  v("special_word", t.special_word);
  v("no_pose", t.no_pose);
  v("team_counter", t.team_counter);
  v("throw_protection", t.throw_protection);
  v("correction", t.correction);
  v("shown_correction", t.shown_correction);
  v("total_hits", t.total_hits);
  v("score", t.score);
  v("attack_factor", t.attack_factor);
  v("accumulated_life", t.accumulated_life);
  v("max_hits", t.max_hits);
  v("max_unbroken_hits", t.max_unbroken_hits);
  v("max_damage", t.max_damage);
  v("play_time", t.play_time);
  v("score_total", t.score_total);
  v("challenger_counter", t.challenger_counter);
  v("win_counter", t.win_counter);
  v("event_plate_timer", t.event_plate_timer);
  v("stats_fill", t.stats_fill);
  v("stats_shown", t.stats_shown);
  v("stats", t.stats);
  v("partner_present", t.partner_present);
  v("loaded_slots", t.loaded_slots);
  v("scale", t.scale);
  v("max_stat_hits", t.max_stat_hits);
  v("combos", t.combos);
  v("combo_display", t.combo_display);
  v("combo_build", t.combo_build);
}
