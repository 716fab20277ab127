// Hit-judgement data ("Verdix6DataFile"): numbered patterns of frames with their picture,
// timing, transform, boxes, state, attack and the per-frame condition and effect lists. The
// battle engine reads these records in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Quillkit/AppUtil.h"
#include "Quillkit/BmpparFiles.h"

constexpr uint32_t kVdxPatternSlots = 1000;
constexpr uint32_t kVdxLayoutSeparate = 0;
constexpr uint32_t kVdxLayoutPooled = 1;
constexpr uint32_t kVdxLayoutDiscard = 0xFF;
// List capacities of a separately allocated frame.
constexpr uint32_t kVdxSeparateConditions = 6;
constexpr uint32_t kVdxSeparateEffects = 8;
constexpr uint32_t kVdxSeparateBodyBoxes = 30;
constexpr uint32_t kVdxSeparateAttackBoxes = 8;
constexpr uint32_t kVdxConditionParams = 10;
constexpr uint32_t kVdxEffectParams = 12;
constexpr uint32_t kVdxAttackVectors = 8;

struct VdxFrameAnim {
  uint16_t graphic_kind = 0;  // 0 sprite-cut image (stored at half size), 1 Mosk pattern
  int16_t graphic_number = 0;
  int32_t offset_x = 0, offset_y = 0;
  uint16_t duration = 0;
  uint8_t end_type = 0, end_flags = 0;
  int16_t jump_target = 0;      // "AFJP"
  uint16_t landing_target = 0;  // "AFJC"
  uint16_t loop_count = 0;      // "AFCT"
  int16_t loop_exit_target = 0;  // "AFLP"
  uint8_t red = 255, green = 255, blue = 255;
  uint8_t blend_kind = 0, alpha = 0;
  uint8_t ease_kind = 0;  // "AFHK"
  float rotation_x = 0.0f, rotation_y = 0.0f, rotation_z = 0.0f;  // turns
  uint8_t rotation_order = 0;  // "AFRT"
  int16_t priority_mode = 0;   // "AFPR"
  float zoom_x = 1.0f, zoom_y = 1.0f;
};

struct VdxMotion {
  uint8_t control;  // high nibble x, low nibble y
  int16_t x_velocity_add, y_velocity_add;
  int16_t x_acceleration, y_acceleration;
};

// The stance of a frame state.
constexpr uint8_t kStanceStanding = 0, kStanceAirborne = 1, kStanceCrouching = 2;

struct VdxStateExtra {
  uint8_t control;  // high nibble x mode, low nibble y mode
  int16_t x_amplitude, y_amplitude;
  uint16_t x_period, y_period;
  float x_phase_factor, y_phase_factor;
};

struct VdxState {
  VdxMotion* motion;
  int16_t x_velocity_limit;  // "ASMX"
  VdxStateExtra* sine;       // "AST0"
  uint8_t stance;            // kStanceStanding, kStanceAirborne or kStanceCrouching
  uint8_t throw_class;       // "ASYS"
  uint8_t cancel_normal;     // "ASCN"
  uint8_t cancel_special;    // "ASCS"
  uint8_t attack_state;      // "ASAA"
  uint8_t neutral;           // "ASMV"
  uint8_t counter_hit;       // "ASCT"
  uint32_t movement_flags;   // "ASF0"
  uint32_t control_flags;    // "ASF1"
};

// Each field is named by the tag that sets it.
struct VdxAttack {
  uint32_t ATGD;
  uint16_t ATHV[kVdxAttackVectors];
  uint16_t ATGV[kVdxAttackVectors];
  uint16_t ATHE[2];
  uint16_t ATGE[2];
  uint16_t ATSN;
  uint16_t ATSU;
  uint8_t ATKK;
  uint8_t ATNG;
  uint8_t strength;  // "ATS1".."ATS6", "ATSP"
  uint8_t ATHS;
  uint8_t ATHT;
  uint16_t ATGN;
  float ATUH;
  uint32_t ATF1;
  uint32_t ATF2;
  uint16_t ATAT;
  uint16_t ATCA;
  uint16_t ATGS;
  uint16_t ATKZ;
  uint16_t ATBT;
  uint8_t ATBG;
};

struct VdxCondition {
  uint32_t type;
  int32_t params[kVdxConditionParams];
};

struct VdxEffect {
  uint32_t type;
  uint32_t number;
  int32_t params[kVdxEffectParams];
};

struct VdxBox {
  int16_t x1, y1, x2, y2;
};

struct VdxFrame {
  VdxFrameAnim anim;
  VdxState* state;
  VdxAttack* attack;
  uint8_t condition_count;
  uint8_t effect_count;
  uint8_t body_box_count;
  uint8_t attack_box_count;
  VdxCondition** conditions;
  VdxEffect** effects;
  VdxBox** body_boxes;  // empty slots are null
  VdxBox** attack_boxes;
};

// A name field of the file: 32 bytes, which a name may fill without a terminator.
constexpr uint32_t kVdxNameField = 32;

struct VdxPattern {
  char name[kVdxNameField + 1];
  char* comment;           // "PTCN", owned
  uint32_t normal_attack;  // "PSTS"
  uint32_t strength;       // "PLVL"
  uint32_t flags;          // "PFLG"; bit 0 keeps the pattern out of the page mask
  uint32_t layout;         // kVdxLayoutSeparate, kVdxLayoutPooled or kVdxLayoutDiscard
  AppArray frames;         // separate: VdxFrame* per frame; pooled: the VdxFrame records
  uint16_t state_count;
  VdxState* states;
  VdxBox* boxes;
  VdxCondition* condition_pool;
  VdxEffect* effect_pool;
  VdxAttack* attacks;
};

struct CVdxData {
  uint32_t layout;      // 1 once a file was loaded into the set
  AppArray patterns;    // pointer mode, kVdxPatternSlots slots
};

struct VdxPageMask {
  uint32_t page_count;
  uint8_t mask[kBmpParMaxPages];
};

CVdxData* NewVdxData();
int LoadVdxFile(const char* path, CVdxData* set);
// The same from a file image in memory.
int ParseVdxData(const uint8_t* data, size_t size, CVdxData* set);
VdxFrame* GetVdxFrame(const CVdxData* set, uint32_t pattern, uint32_t frame);
VdxPattern* GetVdxPattern(const CVdxData* set, uint32_t pattern);
uint32_t GetVdxFrameCount(const VdxPattern* pattern);
// Zero-filled, owned by the caller, freed with FreeBuffer.
VdxAttack* NewVdxAttackBlock();
bool IsBoxNonEmpty(const VdxBox* box);
// Owned by the caller, freed with FreeBuffer; null without a sprite-cut set.
VdxPageMask* BuildUsedPageMask(const CBmpParData* sprites, const CVdxData* data);
void ReleaseVdxData(CVdxData* set);
