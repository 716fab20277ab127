// Reading hit-judgement files. A pattern's pooled records are allocated once from the counts
// its "PDS2" block gives, and frames point into them; every count, slot number and record
// reference is checked, and a file that fails a check adds nothing to the set.
#include "Quillkit/Vdx6Files.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "FilePacFunc/FilePacFunc.h"
#include "lib/DataCursor.h"

namespace {

// Turns a tagged binary file into the patterns, frames and records of a CVdxData, and gives them
// out and frees them again. ParseVdxData checks the header and hands each "PSTR" block to
// ReadPattern, which builds one pattern and lets a PatternReader fill its frames through the block
// readers. They all share one DataCursor, and a failed check travels back up as false. Finished
// patterns wait in a staging list and move into the set's slots once reading stops. A pattern's
// layout decides who owns its records, so the reader, the lookups and FreePattern must agree on
// it.
constexpr uint8_t kMagic[16] = {'V', 'e', 'r', 'd', 'i', 'x', '6', 'D',
                                'a', 't', 'a', 'F', 'i', 'l', 'e', 0};
// Caps the length of a "PDS2" count block. 32 bytes are exactly the eight words that the counts
// array in ReadPattern holds, so raising one constant means raising the other.
constexpr uint32_t kMaxNameBlock = 32;
// Index 0 counts frames, 1 boxes, 2 effects, 3 conditions, 4 attacks and 6 states; indexes 5 and 7
// are read but have no use here.
constexpr uint32_t kPoolCounts = 8;
// Every frame takes at least its number and "FEND" in the file. Pools may be declared
// larger than they are used, so their counts are only held to the bytes that remain: no
// count from the file allocates more than a small multiple of the file's own size.
constexpr uint32_t kMinFrameBytes = 8;

template <typename T>
T* Calloc(size_t n) {
  // A count of zero still asks for one element, because calloc may answer a zero-sized request
  // with null. Null therefore means out of memory, and ReadFramesPooled can test its pools without
  // a special case for empty ones.
  return static_cast<T*>(std::calloc(n ? n : 1, sizeof(T)));
}

// Gives the slots of a pointer-mode array for writing. On an element-mode array it would treat
// record bytes as pointers.
void** Slots(const AppArray& a) { return static_cast<void**>(a.data); }

// Frees what a state points to but not the state itself, which may be an element of a pool.
// Clearing the pointers makes a second call harmless and lets CopyState reuse the state.
void FreeStateBlocks(VdxState* s) {
  std::free(s->motion);
  std::free(s->sine);
  s->motion = nullptr;
  s->sine = nullptr;
}

// A separately allocated frame owns every record it points to.
void FreeSeparateFrame(VdxFrame* f) {
  if (!f) return;
  if (f->state) {
    FreeStateBlocks(f->state);
    std::free(f->state);
  }
  std::free(f->attack);
  // The count of a separate frame is its highest filled slot plus one, so slots in between may be
  // null; free accepts those. The same holds for the three lists below.
  for (uint32_t i = 0; f->conditions && i < f->condition_count; ++i) std::free(f->conditions[i]);
  for (uint32_t i = 0; f->effects && i < f->effect_count; ++i) std::free(f->effects[i]);
  for (uint32_t i = 0; f->body_boxes && i < f->body_box_count; ++i) std::free(f->body_boxes[i]);
  for (uint32_t i = 0; f->attack_boxes && i < f->attack_box_count; ++i) {
    std::free(f->attack_boxes[i]);
  }
  std::free(f->conditions);
  std::free(f->effects);
  std::free(f->body_boxes);
  std::free(f->attack_boxes);
  // The frame itself comes from new, while its records and lists come from calloc, so each needs
  // its own way of release.
  delete f;
}

// In the pooled layout a frame owns just its four pointer lists, and the records go with the pools
// further down. In the separate layout each frame releases its own records, and the pool pointers
// are still null from the zeroed allocation. A half-read pattern can be passed too.
void FreePattern(VdxPattern* p) {
  if (!p) return;
  std::free(p->comment);
  if (p->layout == kVdxLayoutPooled) {
    for (uint32_t i = 0; i < p->frames.count; ++i) {
      VdxFrame* f = ArrayAt<VdxFrame>(p->frames, i);
      std::free(f->conditions);
      std::free(f->effects);
      std::free(f->body_boxes);
      std::free(f->attack_boxes);
    }
    // Motion and sine blocks are freed by walking the states, not the frames: "ASSM" can make
    // several pooled frames point to one state, and going through the frames would free its blocks
    // twice.
    for (uint32_t i = 0; p->states && i < p->state_count; ++i) FreeStateBlocks(&p->states[i]);
  } else {
    for (uint32_t i = 0; i < p->frames.count; ++i) {
      FreeSeparateFrame(ArrayPtrAt<VdxFrame>(p->frames, i));
    }
  }
  FreeBuffer(p->frames.data);
  std::free(p->states);
  std::free(p->boxes);
  std::free(p->condition_pool);
  std::free(p->effect_pool);
  std::free(p->attacks);
  std::free(p);
}

// Marks the cursor as failed and returns false in one expression, so a value that breaks a rule
// ends the reading just as a short read does.
bool Fail(DataCursor& c) {
  c.Fail();
  return false;
}

// ---- blocks shared by both layouts ----

bool ReadAnimBlock(DataCursor& c, VdxFrameAnim* a) {
  // Fields are overwritten in file order, so the last tag for a field wins, and a field without a
  // tag keeps its initial value. The block ends only at "AFED"; running out of data before it is a
  // failure.
  for (;;) {
    uint32_t tag, u, v, w;
    float f, g;
    if (!c.Tag(&tag)) return false;
    switch (tag) {
      case MakeTag("AFED"):
        return true;
      case MakeTag("AFGP"):
        if (!c.U32(&u) || !c.U32(&v)) return false;
        a->graphic_kind = static_cast<uint16_t>(u);
        // Narrowing to a signed 16-bit value turns 0xFFFFFFFF into -1. BuildUsedPageMask takes a
        // negative number as a frame without an image.
        a->graphic_number = static_cast<int16_t>(v);
        break;
      case MakeTag("AFOF"):
        if (!c.I32(&a->offset_x) || !c.I32(&a->offset_y)) return false;
        break;
      case MakeTag("AFY1"):
      case MakeTag("AFY2"):
      case MakeTag("AFY3"):
        a->offset_x = 0;
        // The last character of a tag is its top byte, so the digit is part of the tag and no
        // argument follows. "AFY2" gives 10 + 2 = 12, while "AFY8" below gives plain 8 and "AFYX"
        // gives 10.
        a->offset_y = 10 + static_cast<int32_t>((tag >> 24) - '0');
        break;
      case MakeTag("AFY7"):
      case MakeTag("AFY8"):
      case MakeTag("AFY9"):
        a->offset_x = 0;
        a->offset_y = static_cast<int32_t>((tag >> 24) - '0');
        break;
      case MakeTag("AFYX"):
        a->offset_x = 0;
        a->offset_y = 10;
        break;
      case MakeTag("AFD1"):
      case MakeTag("AFD2"):
      case MakeTag("AFD3"):
      case MakeTag("AFD4"):
      case MakeTag("AFD5"):
      case MakeTag("AFD6"):
      case MakeTag("AFD7"):
      case MakeTag("AFD8"):
      case MakeTag("AFD9"):
        a->duration = static_cast<uint16_t>((tag >> 24) - '0');
        break;
      case MakeTag("AFDL"):
        if (!c.U32(&u)) return false;
        a->duration = static_cast<uint16_t>(u);
        break;
      case MakeTag("AFF1"):
        a->end_type = 1;
        break;
      case MakeTag("AFF2"):
        a->end_type = 2;
        break;
      case MakeTag("AFFL"):
        if (!c.U32(&u)) return false;
        // Values 3 to 5 combine an end type with a flag: 3 becomes type 1 with flag 1, 4 becomes
        // type 2 with flag 1, and 5 becomes type 2 with flag 2. The flag is ORed in, so flags set
        // earlier survive, whereas a later "AFFE" replaces them all.
        if (u == 3) {
          a->end_type = 1;
          a->end_flags |= 1;
        } else if (u == 4) {
          a->end_type = 2;
          a->end_flags |= 1;
        } else if (u == 5) {
          a->end_type = 2;
          a->end_flags |= 2;
        } else {
          a->end_type = static_cast<uint8_t>(u);
        }
        break;
      case MakeTag("AFFE"):
        if (!c.U32(&u)) return false;
        a->end_flags = static_cast<uint8_t>(u);
        break;
      case MakeTag("AFJP"):
        if (!c.U32(&u)) return false;
        a->jump_target = static_cast<int16_t>(u);
        break;
      case MakeTag("AFJC"):
        if (!c.U32(&u)) return false;
        a->landing_target = static_cast<uint16_t>(u);
        break;
      case MakeTag("AFCT"):
        if (!c.U32(&u)) return false;
        a->loop_count = static_cast<uint16_t>(u);
        break;
      case MakeTag("AFLP"):
        if (!c.U32(&u)) return false;
        a->loop_exit_target = static_cast<int16_t>(u);
        break;
      case MakeTag("AFRG"):
        if (!c.U32(&u) || !c.U32(&v) || !c.U32(&w)) return false;
        a->red = static_cast<uint8_t>(u);
        a->green = static_cast<uint8_t>(v);
        a->blue = static_cast<uint8_t>(w);
        break;
      case MakeTag("AFAL"):
        if (!c.U32(&u) || !c.U32(&v)) return false;
        a->blend_kind = static_cast<uint8_t>(u);
        a->alpha = static_cast<uint8_t>(v);
        break;
      case MakeTag("AFHK"):
        if (!c.U32(&u)) return false;
        a->ease_kind = static_cast<uint8_t>(u);
        break;
      case MakeTag("AFAX"):
        if (!c.F32(&a->rotation_x)) return false;
        break;
      case MakeTag("AFAY"):
        if (!c.F32(&a->rotation_y)) return false;
        break;
      case MakeTag("AFAZ"):
      case MakeTag("AFAN"):
        if (!c.F32(&a->rotation_z)) return false;
        break;
      case MakeTag("AFTN"):
        if (!c.U32(&u) || !c.U32(&v)) return false;
        // Both angles are written even when an argument is zero, so this tag also cancels an
        // "AFAX" or "AFAY" that came before it.
        a->rotation_y = u ? 0.5f : 0.0f;
        a->rotation_x = v ? 0.5f : 0.0f;
        break;
      case MakeTag("AFRT"):
        if (!c.U32(&u)) return false;
        a->rotation_order = static_cast<uint8_t>(u);
        break;
      case MakeTag("AFPR"):
        if (!c.U32(&u)) return false;
        a->priority_mode = static_cast<int16_t>(u);
        break;
      case MakeTag("AFZM"):
        if (!c.F32(&f) || !c.F32(&g)) return false;
        a->zoom_x = f;
        a->zoom_y = g;
        break;
      default:
        break;
    }
  }
}

VdxMotion* Motion(VdxState* s) {
  // The block is made when a tag first needs it, and zeroed, so a state without motion tags keeps
  // a null pointer. Later tags of the same state get the same block and change only their own
  // fields.
  if (!s->motion) s->motion = Calloc<VdxMotion>(1);
  return s->motion;
}

bool ReadStateBlock(DataCursor& c, VdxState* s) {
  for (;;) {
    uint32_t tag, v[5];
    if (!c.Tag(&tag)) return false;
    switch (tag) {
      case MakeTag("ASED"):
        return true;
      case MakeTag("ASV0"): {
        for (uint32_t& x : v) {
          if (!c.U32(&x)) return false;
        }
        VdxMotion* m = Motion(s);
        if (!m) return Fail(c);
        m->control = static_cast<uint8_t>(v[0]);
        m->x_velocity_add = static_cast<int16_t>(v[1]);
        m->y_velocity_add = static_cast<int16_t>(v[2]);
        m->x_acceleration = static_cast<int16_t>(v[3]);
        m->y_acceleration = static_cast<int16_t>(v[4]);
        break;
      }
      case MakeTag("ASVC"):
      case MakeTag("ASVA"): {
        if (!c.U32(&v[0]) || !c.U32(&v[1])) return false;
        VdxMotion* m = Motion(s);
        if (!m) return Fail(c);
        // Each of the two tags sets one pair and leaves the control byte and the other pair as
        // earlier tags made them, unlike "ASV0", which sets all five fields.
        if (tag == MakeTag("ASVC")) {
          m->x_velocity_add = static_cast<int16_t>(v[0]);
          m->y_velocity_add = static_cast<int16_t>(v[1]);
        } else {
          m->x_acceleration = static_cast<int16_t>(v[0]);
          m->y_acceleration = static_cast<int16_t>(v[1]);
        }
        break;
      }
      case MakeTag("ASVX"): {
        // Replaces the whole block: control 0x11 with velocities and accelerations of zero,
        // whatever came before.
        VdxMotion* m = Motion(s);
        if (!m) return Fail(c);
        *m = VdxMotion{0x11, 0, 0, 0, 0};
        break;
      }
      case MakeTag("ASCL"):
        if (!c.U32(&v[0]) || !c.U32(&v[1])) return false;
        // The first argument sets the high half of the control byte and the second the low half,
        // so 1 and 0 give 0x10. Two zeros change nothing: no block is made, and an existing
        // control byte stays.
        if (v[0] || v[1]) {
          VdxMotion* m = Motion(s);
          if (!m) return Fail(c);
          m->control = static_cast<uint8_t>((v[0] ? 0x10 : 0) + (v[1] ? 0x01 : 0));
        }
        break;
      case MakeTag("ASSE"): {
        if (!c.U32(&v[0]) || !c.U32(&v[1])) return false;
        // Adds 2 to a half of the control byte only where that half is still zero, so the result
        // depends on tag order. After "ASCL" with 1 and 0 the byte is 0x10; "ASSE" with 1 and 1
        // then leaves the high half alone and gives 0x12.
        uint32_t ctl = s->motion ? s->motion->control : 0;
        if (v[0] && !(ctl & 0xF0)) ctl += 0x20;
        if (v[1] && !(ctl & 0x0F)) ctl += 0x02;
        if (ctl) {
          VdxMotion* m = Motion(s);
          if (!m) return Fail(c);
          m->control = static_cast<uint8_t>(ctl);
        }
        break;
      }
      case MakeTag("AST0"): {
        float fx, fy;
        for (uint32_t& x : v) {
          if (!c.U32(&x)) return false;
        }
        if (!c.F32(&fx) || !c.F32(&fy)) return false;
        // The block is made once and reused, so a repeated tag overwrites its values instead of
        // leaking the first block.
        if (!s->sine) s->sine = Calloc<VdxStateExtra>(1);
        if (!s->sine) return Fail(c);
        s->sine->control = static_cast<uint8_t>(v[0]);
        s->sine->x_amplitude = static_cast<int16_t>(v[1]);
        s->sine->y_amplitude = static_cast<int16_t>(v[2]);
        s->sine->x_period = static_cast<uint16_t>(v[3]);
        s->sine->y_period = static_cast<uint16_t>(v[4]);
        s->sine->x_phase_factor = fx;
        s->sine->y_phase_factor = fy;
        break;
      }
      case MakeTag("ASMX"):
        if (!c.U32(&v[0])) return false;
        s->x_velocity_limit = static_cast<int16_t>(v[0]);
        break;
      case MakeTag("ASS1"):
        s->stance = 1;
        break;
      case MakeTag("ASS2"):
        s->stance = 2;
        break;
      case MakeTag("ASSS"):
      case MakeTag("ASYS"):
      case MakeTag("ASCN"):
      case MakeTag("ASCS"):
      case MakeTag("ASAA"):
      case MakeTag("ASMV"):
      case MakeTag("ASCT"): {
        if (!c.U32(&v[0])) return false;
        uint8_t b = static_cast<uint8_t>(v[0]);
        if (tag == MakeTag("ASSS")) s->stance = b;
        else if (tag == MakeTag("ASYS")) s->throw_class = b;
        else if (tag == MakeTag("ASCN")) s->cancel_normal = b;
        else if (tag == MakeTag("ASCS")) s->cancel_special = b;
        else if (tag == MakeTag("ASAA")) s->attack_state = b;
        else if (tag == MakeTag("ASMV")) s->neutral = b;
        else s->counter_hit = b;
        break;
      }
      case MakeTag("ASF0"):
        if (!c.U32(&s->movement_flags)) return false;
        break;
      case MakeTag("ASF1"):
        if (!c.U32(&s->control_flags)) return false;
        break;
      case MakeTag("ASV1"):
        // The values are not kept, but their bytes must be passed over here. A tag that falls to
        // the default case has no arguments skipped, and the words after it would be taken for
        // tags. A newly handled tag with arguments therefore needs its exact size.
        if (!c.Skip(20)) return false;
        break;
      case MakeTag("ASF2"):
      case MakeTag("ASF3"):
      case MakeTag("ASDF"):
      case MakeTag("ASKV"):
        if (!c.Skip(4)) return false;
        break;
      default:
        break;
    }
  }
}

bool ReadVector(DataCursor& c, uint16_t* list) {
  uint32_t n, v;
  if (!c.U32(&n)) return false;
  // Checked before the first write, since the list is a fixed array inside the attack record. A
  // shorter list is fine and leaves the remaining entries as they were.
  if (n > kVdxAttackVectors) return Fail(c);
  for (uint32_t i = 0; i < n; ++i) {
    if (!c.U32(&v)) return false;
    list[i] = static_cast<uint16_t>(v);
  }
  return true;
}

bool ReadAttackBlock(DataCursor& c, VdxAttack* a) {
  for (;;) {
    uint32_t tag, u, v;
    if (!c.Tag(&tag)) return false;
    // Tags with a single integer argument only choose a target here and leave the switch by break;
    // the shared read below then fetches the word and narrows it. Cases that read for themselves,
    // or have no argument, must use continue. So must the default case, or an unknown tag would
    // swallow the word after it.
    uint16_t* u16 = nullptr;
    uint8_t* u8 = nullptr;
    switch (tag) {
      case MakeTag("ATED"):
        return true;
      case MakeTag("ATGD"):
        if (!c.U32(&a->ATGD)) return false;
        continue;
      case MakeTag("ATF1"):
        if (!c.U32(&a->ATF1)) return false;
        continue;
      case MakeTag("ATF2"):
        if (!c.U32(&a->ATF2)) return false;
        continue;
      case MakeTag("ATHV"):
        if (!ReadVector(c, a->ATHV)) return false;
        continue;
      case MakeTag("ATGV"):
        if (!ReadVector(c, a->ATGV)) return false;
        continue;
      case MakeTag("ATHE"):
      case MakeTag("ATGE"): {
        if (!c.U32(&u) || !c.U32(&v)) return false;
        uint16_t* pair = tag == MakeTag("ATHE") ? a->ATHE : a->ATGE;
        pair[0] = static_cast<uint16_t>(u);
        pair[1] = static_cast<uint16_t>(v);
        continue;
      }
      case MakeTag("ATSN"): u16 = &a->ATSN; break;
      case MakeTag("ATSU"): u16 = &a->ATSU; break;
      case MakeTag("ATGN"): u16 = &a->ATGN; break;
      case MakeTag("ATAT"): u16 = &a->ATAT; break;
      case MakeTag("ATCA"): u16 = &a->ATCA; break;
      case MakeTag("ATGS"): u16 = &a->ATGS; break;
      case MakeTag("ATKZ"): u16 = &a->ATKZ; break;
      case MakeTag("ATBT"): u16 = &a->ATBT; break;
      case MakeTag("ATKK"): u8 = &a->ATKK; break;
      case MakeTag("ATNG"): u8 = &a->ATNG; break;
      case MakeTag("ATHS"): u8 = &a->ATHS; break;
      case MakeTag("ATHT"): u8 = &a->ATHT; break;
      case MakeTag("ATBG"): u8 = &a->ATBG; break;
      case MakeTag("ATSP"): u8 = &a->strength; break;
      case MakeTag("ATS1"):
      case MakeTag("ATS2"):
      case MakeTag("ATS3"):
      case MakeTag("ATS4"):
      case MakeTag("ATS5"):
      case MakeTag("ATS6"):
        a->strength = static_cast<uint8_t>((tag >> 24) - '0');
        continue;
      case MakeTag("ATUH"):
        if (!c.F32(&a->ATUH)) return false;
        continue;
      case MakeTag("ATVV"):
        if (!c.U32(&u) || !c.U32(&v)) return false;
        // Two words carry four 16-bit values, low half first. A first word of 0x00640005 gives
        // ATGS 5 and ATAT 100.
        a->ATGS = static_cast<uint16_t>(u);
        a->ATAT = static_cast<uint16_t>(u >> 16);
        a->ATKZ = static_cast<uint16_t>(v);
        a->ATCA = static_cast<uint16_t>(v >> 16);
        continue;
      default:
        continue;
    }
    if (!c.U32(&u)) return false;
    if (u16) *u16 = static_cast<uint16_t>(u);
    if (u8) *u8 = static_cast<uint8_t>(u);
  }
}

bool ReadParams(DataCursor& c, int32_t* params, uint32_t kept) {
  uint32_t n;
  if (!c.U32(&n)) return false;
  // The product is taken in 64 bits: with n at 0x40000000, a 32-bit one would wrap to zero and
  // pass. Checking first also bounds the loop by the data that is there.
  if (!c.Has(4ull * n)) return Fail(c);
  for (uint32_t i = 0; i < n; ++i) {
    int32_t v = 0;
    if (!c.I32(&v)) return false;
    // Parameters beyond the record's room are still read, so the cursor ends behind the list, but
    // they are dropped. With fewer than that, the rest keep their values.
    if (i < kept) params[i] = v;
  }
  return true;
}

bool ReadConditionBlock(DataCursor& c, VdxCondition* r) {
  for (;;) {
    uint32_t tag;
    if (!c.Tag(&tag)) return false;
    if (tag == MakeTag("IFED")) return true;
    if (tag == MakeTag("IFTP")) {
      if (!c.U32(&r->type)) return false;
    } else if (tag == MakeTag("IFPR")) {
      if (!ReadParams(c, r->params, kVdxConditionParams)) return false;
    }
  }
}

bool ReadEffectBlock(DataCursor& c, VdxEffect* r) {
  for (;;) {
    uint32_t tag;
    if (!c.Tag(&tag)) return false;
    if (tag == MakeTag("EFED")) return true;
    if (tag == MakeTag("EFTP")) {
      if (!c.U32(&r->type)) return false;
    } else if (tag == MakeTag("EFNO")) {
      if (!c.U32(&r->number)) return false;
    } else if (tag == MakeTag("EFPR")) {
      if (!ReadParams(c, r->params, kVdxEffectParams)) return false;
    }
  }
}

bool ReadBox(DataCursor& c, VdxBox* b) {
  uint32_t v[4];
  // All four words are read before the box is assigned, so a short read leaves the caller's box
  // untouched.
  for (uint32_t& x : v) {
    if (!c.U32(&x)) return false;
  }
  *b = VdxBox{static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]),
              static_cast<int16_t>(v[3])};
  return true;
}

bool CopyState(VdxState* dst, const VdxState& src) {
  // Makes a deep copy. The old blocks of the target go first, since the assignment overwrites its
  // pointers; for that reason source and target must be different states.
  FreeStateBlocks(dst);
  *dst = src;
  // Dropping the copied pointers at once matters if an allocation below fails: the target would
  // otherwise still point to the source's blocks, and both would free them.
  dst->motion = nullptr;
  dst->sine = nullptr;
  if (src.motion) {
    dst->motion = Calloc<VdxMotion>(1);
    if (!dst->motion) return false;
    *dst->motion = *src.motion;
  }
  if (src.sine) {
    dst->sine = Calloc<VdxStateExtra>(1);
    if (!dst->sine) return false;
    *dst->sine = *src.sine;
  }
  return true;
}

// ---- frames ----

// One of a frame's four lists while the frame is read: its capacity is fixed when the list is
// created, and no slot beyond it is ever written.
template <typename T>
struct ListSlot {
  // List and count point at the frame's own fields, so changes reach the frame directly. Capacity
  // stays 0 until Put creates the list, and highest stays -1 until a slot is filled.
  T*** list;
  uint8_t* count;
  uint32_t capacity = 0;
  int32_t highest = -1;
};

// Reads the frames of one pattern and keeps what they share. Pooled reading tracks how far each
// pool is used; separate reading keeps copies of the states and boxes read so far, because later
// frames refer to them by number. Memory hung on the pattern is left to FreePattern, also after a
// failure, so one reader serves one frame block.
class PatternReader {
 public:
  PatternReader(DataCursor& c, VdxPattern* p) : c_(c), p_(p) {}
  ~PatternReader() {
    // These states are private copies that served as sources for ShareState. No frame points to
    // them, so freeing them leaves the pattern intact.
    for (VdxState* s : state_list_) {
      FreeStateBlocks(s);
      std::free(s);
    }
  }

  bool ReadFramesPooled(const uint32_t counts[kPoolCounts]) {
    uint32_t frames = counts[0];
    // A state count of zero stands for one state per frame.
    uint32_t states = counts[6] ? counts[6] : frames;
    size_t left = c_.Remaining();
    // With 80 bytes left, at most 10 frames are accepted. The 0xFFFF limit on states comes from
    // the 16-bit state_count, which FreePattern relies on to reach every state.
    if (frames > left / kMinFrameBytes || counts[1] > left || counts[2] > left ||
        counts[3] > left || counts[4] > left || states > left || states > 0xFFFF) {
      return Fail(c_);
    }
    pool_boxes_ = counts[1];
    pool_effects_ = counts[2];
    pool_conditions_ = counts[3];
    pool_attacks_ = counts[4];
    pool_states_ = states;
    p_->frames.mode = kAppArrayElementMode;
    p_->frames.element_size = sizeof(VdxFrame);
    p_->state_count = static_cast<uint16_t>(states);
    p_->states = Calloc<VdxState>(states);
    p_->boxes = Calloc<VdxBox>(pool_boxes_);
    p_->effect_pool = Calloc<VdxEffect>(pool_effects_);
    p_->condition_pool = Calloc<VdxCondition>(pool_conditions_);
    p_->attacks = Calloc<VdxAttack>(pool_attacks_);
    if (!p_->states || !p_->boxes || !p_->effect_pool || !p_->condition_pool || !p_->attacks) {
      return Fail(c_);
    }
    if (frames) {
      if (ArraySetCount(&p_->frames, frames) != S_OK) return Fail(c_);
      // The frames are constructed in full before the first is read. If reading stops halfway,
      // FreePattern still walks the whole array and must not meet raw memory.
      for (uint32_t i = 0; i < frames; ++i) new (ArrayAt<VdxFrame>(p_->frames, i)) VdxFrame{};
    }
    pooled_ = true;
    for (uint32_t i = 0; i < frames; ++i) {
      if (!ReadFrame(ArrayAt<VdxFrame>(p_->frames, i))) return false;
    }
    return true;
  }

  bool ReadFramesSeparate(uint32_t frames, bool keep) {
    if (frames > c_.Remaining() / kMinFrameBytes) return Fail(c_);
    p_->frames.mode = kAppArrayPointerMode;
    p_->frames.element_size = sizeof(void*);
    pooled_ = false;
    for (uint32_t i = 0; i < frames; ++i) {
      VdxFrame* f = new (std::nothrow) VdxFrame{};
      if (!f) return Fail(c_);
      // A separate frame has its own state from the start, even if no state tag follows; ReadState
      // and ShareState fill it in place.
      f->state = Calloc<VdxState>(1);
      if (!f->state) {
        FreeSeparateFrame(f);
        return Fail(c_);
      }
      bool ok = ReadFrame(f);
      // A pattern that is not wanted is still parsed in full, because only that brings the cursor
      // to its end. Its frames are freed one by one and never reach the array.
      if (!ok || !keep) {
        FreeSeparateFrame(f);
        if (!ok) return false;
        continue;
      }
      if (ArrayAppend(&p_->frames, f) != S_OK) {
        FreeSeparateFrame(f);
        return Fail(c_);
      }
    }
    return true;
  }

 private:
  template <typename T>
  bool Put(ListSlot<T>& slot, uint32_t k, T* rec, uint32_t fixed) {
    // The list is created with the first record. A pooled frame takes its capacity from the count
    // tag, which must therefore come first: after "FSNH" with 3, slots 0 to 2 are valid, and slot
    // 3 fails. A separate frame uses the fixed capacity. On false the record was not stored and
    // still belongs to the caller.
    if (!*slot.list) {
      slot.capacity = pooled_ ? *slot.count : fixed;
      if (slot.capacity == 0) return false;
      *slot.list = Calloc<T*>(slot.capacity);
      if (!*slot.list) return false;
    }
    if (k >= slot.capacity) return false;
    // A slot filled twice keeps the later record. A separate frame must free the earlier one; a
    // pooled one simply stays in its pool.
    if (!pooled_) std::free((*slot.list)[k]);
    (*slot.list)[k] = rec;
    if (static_cast<int32_t>(k) > slot.highest) slot.highest = static_cast<int32_t>(k);
    // Separate frames count by the highest slot: filling 0 and 4 gives 5, with slots 1 to 3 null.
    // Code that walks the list has to expect such gaps.
    if (!pooled_) *slot.count = static_cast<uint8_t>(slot.highest + 1);
    return true;
  }

  template <typename T>
  bool SetCount(ListSlot<T>& slot, uint32_t value) {
    if (!pooled_) return true;  // separate frames have fixed capacities
    uint8_t n = static_cast<uint8_t>(value);
    // Once the list exists, the count may shrink but not pass the capacity it was allocated with.
    if (*slot.list && n > slot.capacity) return false;
    *slot.count = n;
    return true;
  }

  template <typename T>
  void Finish(ListSlot<T>& slot) {
    // A count tag may announce records that never come. Resetting the count keeps it from
    // describing a list that does not exist.
    if (!*slot.list) *slot.count = 0;
  }

  // The next record of a pool, or null when the pool is used up.
  template <typename T>
  T* Next(T* pool, uint32_t size, uint32_t* used) {
    // Outside the pooled layout the arguments are not used, and the caller owns the new record
    // until Put or the frame takes it. Null then means out of memory rather than a used-up pool.
    if (!pooled_) return Calloc<T>(1);
    if (*used >= size) return nullptr;
    return &pool[(*used)++];
  }

  template <typename T>
  void Drop(T* rec) {
    if (!pooled_) std::free(rec);
  }

  bool ReadFrame(VdxFrame* f) {
    // The number is read to move past it, but frames are stored in file order, so a frame's index
    // is its position in the block.
    uint32_t number;
    if (!c_.U32(&number)) return false;
    ListSlot<VdxCondition> conds{&f->conditions, &f->condition_count};
    ListSlot<VdxEffect> effs{&f->effects, &f->effect_count};
    ListSlot<VdxBox> body{&f->body_boxes, &f->body_box_count};
    ListSlot<VdxBox> atk{&f->attack_boxes, &f->attack_box_count};
    for (;;) {
      uint32_t tag, k, j, v;
      if (!c_.Tag(&tag)) return false;
      bool ok = true;
      switch (tag) {
        case MakeTag("FEND"):
          Finish(conds);
          Finish(effs);
          Finish(body);
          Finish(atk);
          return true;
        case MakeTag("FSNI"):
          ok = c_.U32(&v) && SetCount(conds, v);
          break;
        case MakeTag("FSNE"):
          ok = c_.U32(&v) && SetCount(effs, v);
          break;
        case MakeTag("FSNH"):
          ok = c_.U32(&v) && SetCount(body, v);
          break;
        case MakeTag("FSNA"):
          ok = c_.U32(&v) && SetCount(atk, v);
          break;
        case MakeTag("AFST"):
          ok = ReadAnimBlock(c_, &f->anim);
          break;
        case MakeTag("ASST"):
          ok = ReadState(f);
          break;
        case MakeTag("ASSM"):
          ok = c_.U32(&k) && ShareState(f, k);
          break;
        case MakeTag("ATST"): {
          VdxAttack* a = Next(p_->attacks, pool_attacks_, &used_attacks_);
          if (!a) return Fail(c_);
          if (!pooled_) std::free(f->attack);
          // The record is attached before its block is read. If the block breaks off, the normal
          // release of the frame or pattern finds it. Conditions and effects below follow the same
          // order.
          f->attack = a;
          ok = ReadAttackBlock(c_, a);
          break;
        }
        case MakeTag("IFST"): {
          if (!c_.U32(&k)) return false;
          VdxCondition* r = Next(p_->condition_pool, pool_conditions_, &used_conditions_);
          if (!r) return Fail(c_);
          if (!Put(conds, k, r, kVdxSeparateConditions)) {
            Drop(r);
            return Fail(c_);
          }
          ok = ReadConditionBlock(c_, r);
          break;
        }
        case MakeTag("EFST"): {
          if (!c_.U32(&k)) return false;
          VdxEffect* r = Next(p_->effect_pool, pool_effects_, &used_effects_);
          if (!r) return Fail(c_);
          if (!Put(effs, k, r, kVdxSeparateEffects)) {
            Drop(r);
            return Fail(c_);
          }
          ok = ReadEffectBlock(c_, r);
          break;
        }
        case MakeTag("HRNM"):
        case MakeTag("HRAT"): {
          bool is_body = tag == MakeTag("HRNM");
          VdxBox box;
          if (!c_.U32(&k) || !ReadBox(c_, &box)) return false;
          VdxBox* r = Next(p_->boxes, pool_boxes_, &used_boxes_);
          if (!r) return Fail(c_);
          *r = box;
          if (!Put(is_body ? body : atk, k, r,
                   is_body ? kVdxSeparateBodyBoxes : kVdxSeparateAttackBoxes)) {
            Drop(r);
            return Fail(c_);
          }
          // Boxes are numbered in reading order over the whole pattern, so the third "HRNM" or
          // "HRAT" is number 2. Pooled boxes get the same numbers from their pool position. Boxes
          // made by "HRNS" or "HRAS" are not added, as that would shift the numbers.
          if (!pooled_) box_list_.push_back(box);
          break;
        }
        case MakeTag("HRNS"):
        case MakeTag("HRAS"): {
          bool is_body = tag == MakeTag("HRNS");
          if (!c_.U32(&k) || !c_.U32(&j)) return false;
          VdxBox* r;
          // A pooled box may be one that a later tag of the pattern fills; a separate
          // frame copies the box now, so only one already read can be meant.
          if (pooled_) {
            if (j >= pool_boxes_) return Fail(c_);
            r = &p_->boxes[j];
          } else {
            if (j >= box_list_.size()) return Fail(c_);
            r = Calloc<VdxBox>(1);
            if (!r) return Fail(c_);
            *r = box_list_[j];
          }
          if (!Put(is_body ? body : atk, k, r,
                   is_body ? kVdxSeparateBodyBoxes : kVdxSeparateAttackBoxes)) {
            Drop(r);
            return Fail(c_);
          }
          break;
        }
        default:
          break;
      }
      // Put, SetCount and ShareState return false without touching the cursor, so their failures
      // are recorded here.
      if (!ok) return Fail(c_);
    }
  }

  bool ReadState(VdxFrame* f) {
    if (pooled_) {
      // Pooled states are handed out in the order of the "ASST" tags, which is also the number
      // "ASSM" uses to refer to them.
      if (used_states_ >= pool_states_) return false;
      f->state = &p_->states[used_states_++];
      return ReadStateBlock(c_, f->state);
    }
    if (!ReadStateBlock(c_, f->state)) return false;
    VdxState* copy = Calloc<VdxState>(1);
    if (!copy) return false;
    // The copy is listed before it is filled, so the destructor frees it even if CopyState fails.
    // A copy is needed because the frame itself may be freed right after reading, when the pattern
    // is discarded.
    state_list_.push_back(copy);
    return CopyState(copy, *f->state);
  }

  bool ShareState(VdxFrame* f, uint32_t k) {
    if (pooled_) {
      if (k >= pool_states_) return false;  // a later "ASST" may fill it
      // Pooled frames really share the state, so changing it through one frame shows in the
      // others. The separate branch below makes an independent copy instead.
      f->state = &p_->states[k];
      return true;
    }
    if (k >= state_list_.size()) return false;
    return CopyState(f->state, *state_list_[k]);
  }

  DataCursor& c_;
  VdxPattern* p_;
  bool pooled_ = false;
  uint32_t pool_boxes_ = 0, pool_effects_ = 0, pool_conditions_ = 0, pool_attacks_ = 0,
           pool_states_ = 0;
  uint32_t used_boxes_ = 0, used_effects_ = 0, used_conditions_ = 0, used_attacks_ = 0,
           used_states_ = 0;
  std::vector<VdxState*> state_list_;
  std::vector<VdxBox> box_list_;
};

// A missing pattern and one without frames both give false, so an empty definition does not block
// a later one with the same number.
bool FrameCountOf(const VdxPattern* p) { return p && p->frames.count > 0; }

// Reads one pattern block. Patterns completed here are staged, and reach the set once the
// reading of the file ends, whether at "_END" or at a damaged place.
bool ReadPattern(DataCursor& c, uint32_t set_layout, const CVdxData* set,
                 std::vector<VdxPattern*>& staged) {
  uint32_t n;
  if (!c.U32(&n)) return false;
  bool in_range = n < kVdxPatternSlots;
  uint32_t layout = set_layout;
  // A number with the top bit set marks the pattern to be discarded from the start. Other numbers
  // past the last slot are read normally and dropped at the end. Neither is an error.
  if (static_cast<int32_t>(n) < 0) {
    layout = kVdxLayoutDiscard;
  } else if (in_range && (FrameCountOf(staged[n]) ||
                          FrameCountOf(ArrayPtrAt<VdxPattern>(set->patterns, n)))) {
    // The first definition of a pattern number wins.
    layout = kVdxLayoutDiscard;
  }
  VdxPattern* p = Calloc<VdxPattern>(1);
  if (!p) return Fail(c);
  p->layout = layout;
  // The array is described before any frame block is seen, so FreePattern can handle a pattern
  // that fails early or has no frames.
  p->frames.mode = layout == kVdxLayoutPooled ? kAppArrayElementMode : kAppArrayPointerMode;
  p->frames.element_size = layout == kVdxLayoutPooled ? sizeof(VdxFrame) : sizeof(void*);
  bool frames_read = false;
  bool ok = true;
  while (ok) {
    uint32_t tag, len;
    if (!c.Tag(&tag)) {
      ok = false;
      break;
    }
    if (tag == MakeTag("PEND")) break;
    switch (tag) {
      // A name may fill its whole 32-byte field; the holder keeps a byte for the end.
      case MakeTag("PTIT"):
        std::memset(p->name, 0, sizeof p->name);
        ok = c.Bytes(p->name, kVdxNameField);
        break;
      case MakeTag("PTT2"):
        std::memset(p->name, 0, sizeof p->name);
        ok = c.U32(&len) && len <= kVdxNameField && c.Bytes(p->name, len);
        break;
      case MakeTag("PTCN"): {
        ok = c.U32(&len) && c.Has(len);
        const char* text = ok ? reinterpret_cast<const char*>(c.Here()) : nullptr;
        // The text must end inside its declared length, or the pattern fails. The copy stops at
        // the first zero byte, while the cursor skips the full length, padding included.
        const void* end = ok ? std::memchr(text, 0, len) : nullptr;
        if (!end) {
          ok = false;
          break;
        }
        std::free(p->comment);
        size_t n = static_cast<const char*>(end) - text;
        p->comment = static_cast<char*>(std::malloc(n + 1));
        if (p->comment) std::memcpy(p->comment, text, n + 1);
        ok = p->comment && c.Skip(len);
        break;
      }
      case MakeTag("PSTS"):
        ok = c.U32(&p->normal_attack);
        break;
      case MakeTag("PLVL"):
        ok = c.U32(&p->strength);
        break;
      case MakeTag("PFLG"):
        ok = c.U32(&p->flags);
        break;
      case MakeTag("PDS2"): {
        uint32_t counts[kPoolCounts] = {};
        // A pattern may have one frame block, of either kind. A second would replace the frames
        // and pools of the first without freeing them, so it counts as damage.
        ok = !frames_read && c.U32(&len) && len <= kMaxNameBlock && c.Has(len);
        if (!ok) break;
        // A shorter block leaves the remaining counts at zero. With 20 bytes, five counts are
        // read, and the missing state count then falls back to the frame count.
        for (uint32_t i = 0; i < len / 4; ++i) c.U32(&counts[i]);
        c.Skip(len % 4);
        frames_read = true;
        PatternReader reader(c, p);
        ok = layout == kVdxLayoutPooled
                 ? reader.ReadFramesPooled(counts)
                 : reader.ReadFramesSeparate(counts[0], layout != kVdxLayoutDiscard);
        break;
      }
      case MakeTag("PDST"): {
        uint32_t frames;
        ok = !frames_read && c.U32(&frames);
        if (!ok) break;
        frames_read = true;
        if (p->layout == kVdxLayoutPooled) {
          // This older-style block gives only a frame count and no pool sizes, so its frames are
          // allocated separately. The layout has to change before reading starts, because
          // FreePattern goes by it if the reading fails.
          p->layout = kVdxLayoutSeparate;
          p->frames.mode = kAppArrayPointerMode;
          p->frames.element_size = sizeof(void*);
        }
        PatternReader reader(c, p);
        ok = reader.ReadFramesSeparate(frames, p->layout != kVdxLayoutDiscard);
        break;
      }
      default:
        break;
    }
    // Catches failures of reads whose result was not looked at, such as the loop over the counts.
    ok = ok && c.Ok();
  }
  if (!ok) {
    FreePattern(p);
    return Fail(c);
  }
  // Returning true lets the file go on after a pattern that is not kept. An empty pooled pattern
  // is dropped here, while an empty separate one is staged.
  if (!in_range || p->layout == kVdxLayoutDiscard ||
      (p->layout == kVdxLayoutPooled && p->frames.count == 0)) {
    FreePattern(p);
    return true;
  }
  // Whatever is staged here has no frames, since one with frames would have made this pattern a
  // discarded one. Null is accepted too.
  FreePattern(staged[n]);
  staged[n] = p;
  return true;
}

}  // namespace

CVdxData* NewVdxData() {
  auto* set = Calloc<CVdxData>(1);
  if (!set) return nullptr;
  // The set starts in the separate layout; ParseVdxData and LoadVdxFile switch it to pooled. The
  // caller owns the set and gives it back through ReleaseVdxData.
  set->layout = kVdxLayoutSeparate;
  set->patterns.mode = kAppArrayPointerMode;
  set->patterns.element_size = sizeof(void*);
  if (ArraySetCount(&set->patterns, kVdxPatternSlots) != S_OK) {
    std::free(set);
    return nullptr;
  }
  return set;
}

int ParseVdxData(const uint8_t* data, size_t size, CVdxData* set) {
  if (!set || !data) return 0;
  set->layout = kVdxLayoutPooled;
  if (!set->patterns.data || set->patterns.count < kVdxPatternSlots) return 0;
  // The size test comes first, so that the comparison of the first 16 bytes and the tag at offset
  // 32 stay inside the data. Blocks start at offset 40.
  if (size < 40 || std::memcmp(data, kMagic, sizeof(kMagic)) != 0 ||
      LoadU32(data + 32) != MakeTag("_STR")) {
    return 0;
  }
  DataCursor c(data, size);
  c.Seek(40);
  std::vector<VdxPattern*> staged(kVdxPatternSlots, nullptr);
  bool ended = false;
  while (!ended) {
    uint32_t tag;
    if (!c.Tag(&tag)) break;
    if (tag == MakeTag("_END")) {
      ended = true;
    } else if (tag == MakeTag("PSTR")) {
      if (!ReadPattern(c, set->layout, set, staged)) break;
    }
  }
  // A file that breaks off keeps the patterns completed before the break.
  for (uint32_t n = 0; n < kVdxPatternSlots; ++n) {
    if (!staged[n]) continue;
    // Only a pattern without frames can be in the way, and the new one replaces it.
    FreePattern(ArrayPtrAt<VdxPattern>(set->patterns, n));
    // The slot takes over ownership from the staging list, which holds plain pointers and frees
    // nothing itself.
    Slots(set->patterns)[n] = staged[n];
  }
  // Zero does not mean that the set is unchanged: a file that breaks off after three good patterns
  // returns 0 and still adds those three.
  return ended ? 1 : 0;
}

int LoadVdxFile(const char* path, CVdxData* set) {
  if (!path || !set) return 0;
  set->layout = kVdxLayoutPooled;
  uint32_t size = GetFileSizeByName(path);
  uint8_t* data = LoadWholeFile(path);
  if (!data) return 0;
  int ok = ParseVdxData(data, size, set);
  // The file data can go at once, since names, comments and records were all copied out of it.
  FreeBuffer(data);
  return ok;
}

VdxPattern* GetVdxPattern(const CVdxData* set, uint32_t pattern) {
  // Null stands for a missing set, a number past the slots or an empty slot, so callers can pass a
  // number straight from data and test only the result.
  if (!set || !set->patterns.data || pattern >= set->patterns.count) return nullptr;
  return ArrayPtrAt<VdxPattern>(set->patterns, pattern);
}

uint32_t GetVdxFrameCount(const VdxPattern* pattern) { return pattern ? pattern->frames.count : 0; }

VdxFrame* GetVdxFrame(const CVdxData* set, uint32_t pattern, uint32_t frame) {
  VdxPattern* p = GetVdxPattern(set, pattern);
  if (!p || frame >= p->frames.count) return nullptr;
  // A pooled frame lies in the array itself, and a separate one is reached through a stored
  // pointer. The pattern's own layout decides, not the set's, because one pooled set can hold
  // patterns of both kinds.
  if (p->layout == kVdxLayoutPooled) return ArrayAt<VdxFrame>(p->frames, frame);
  return ArrayPtrAt<VdxFrame>(p->frames, frame);
}

// The block is zeroed and belongs to no pattern, so the caller has to release it with std::free.
VdxAttack* NewVdxAttackBlock() { return Calloc<VdxAttack>(1); }

bool IsBoxNonEmpty(const VdxBox* box) {
  if (!box) return false;
  // Only equality counts, not the order of the corners: x from 10 to 5 with y from 0 to 8 is a
  // box, while x from 5 to 5 is not.
  if (box->x1 == box->x2 || box->y1 == box->y2) return false;
  return !(box->x1 == 0 && box->y1 == 0 && box->x2 == 0 && box->y2 == 0);
}

// Marks the sprite pages that frames draw from, following each frame's image to its chips and each
// chip's cell to a page. The caller owns the result. Without sprites there is no mask; without
// pattern data the mask has its page count but no page marked.
VdxPageMask* BuildUsedPageMask(const CBmpParData* sprites, const CVdxData* data) {
  if (!sprites) return nullptr;
  auto* mask = Calloc<VdxPageMask>(1);
  if (!mask) return nullptr;
  mask->page_count = sprites->page_count < kBmpParMaxPages ? sprites->page_count : kBmpParMaxPages;
  if (!data) return mask;
  for (uint32_t n = 0; n < data->patterns.count; ++n) {
    VdxPattern* p = GetVdxPattern(data, n);
    // Patterns with bit 0 of their flags set do not count, so a page used by them alone stays
    // unmarked.
    if (!p || (p->flags & 1)) continue;
    for (uint32_t i = 0; i < p->frames.count; ++i) {
      VdxFrame* f = GetVdxFrame(data, n, i);
      if (!f || f->anim.graphic_kind != 0 || f->anim.graphic_number < 0) continue;
      uint32_t id = static_cast<uint32_t>(f->anim.graphic_number);
      // The image number comes from the file and may name no image. It is checked against the
      // index table first and then through it, and such a frame is passed over.
      if (id >= kBmpParMaxImages || sprites->image_index[id] >= sprites->image_count) continue;
      const BmpParImage& img = sprites->images[sprites->image_index[id]];
      for (uint32_t k = 0; k < img.chip_count; ++k) {
        uint32_t page, x, y;
        BmpParCellPosition(sprites, sprites->chips[img.first_chip + k].cell, &page, &x, &y);
        if (page < mask->page_count) mask->mask[page] = 1;
      }
    }
  }
  return mask;
}

void ReleaseVdxData(CVdxData* set) {
  if (!set) return;
  // Patterns go first, while the slot array still exists to reach them. Pattern and frame pointers
  // obtained from the lookups are invalid afterwards.
  for (uint32_t n = 0; n < set->patterns.count; ++n) {
    FreePattern(ArrayPtrAt<VdxPattern>(set->patterns, n));
  }
  FreeBuffer(set->patterns.data);
  std::free(set);
}
