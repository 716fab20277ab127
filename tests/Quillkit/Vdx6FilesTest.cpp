// Hit-judgement files: the tagged blocks, both record layouts, the first-definition rule and
// the checks that reject a damaged file whole.
#include "Quillkit/Vdx6Files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HandBytes.h"
#include "fixtures/CharaDataWriters.h"
#include "fixtures/VdxBuilder.h"
#include "support/TempDir.h"

using fixture::VdxAttackSpec;
using fixture::VdxBuilder;
using fixture::VdxLayout;
using fixture::VdxStateSpec;

namespace {

// Builds character files in memory, either through VdxBuilder or tag by tag with hand::Bytes,
// parses them into a CVdxData and checks the records through GetVdxPattern and GetVdxFrame. SetPtr
// owns the set, and the record pointers a test takes from it are only borrowed, so the set has to
// outlive them. One set can take several loads in turn, and the tests use this to see which
// patterns stay and which are replaced. A result of 1 means the whole file was read, while 0 can
// still leave usable patterns in the set. The last two tests load from disk and derive the used
// sprite pages from the frames.
struct SetDeleter {
  void operator()(CVdxData* s) const { ReleaseVdxData(s); }
};
using SetPtr = std::unique_ptr<CVdxData, SetDeleter>;

// Hands back the set even when the parse fails, so that a test can look at what was kept. Pass
// `result` wherever success matters, because the returned pointer says nothing about it.
SetPtr Parse(const std::string& bytes, int* result = nullptr) {
  SetPtr set(NewVdxData());
  int r = ParseVdxData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), set.get());
  if (result) *result = r;
  return set;
}

// Counts the slots that hold a pattern by adding each comparison as 0 or 1. `patterns.count` is no
// substitute, since it is the number of slots and stays the same however few are filled.
int PatternCount(const CVdxData* set) {
  int n = 0;
  for (uint32_t i = 0; i < kVdxPatternSlots; ++i) n += GetVdxPattern(set, i) != nullptr;
  return n;
}

// A character with every kind of record, sharing boxes and states by reference.
VdxBuilder RichCharacter() {
  // Field values are nearly all distinct, so a reader that mixes up two fields shows up as a wrong
  // number. Negative values and 0x80000001 test the sign handling, and 65535 among the hit vectors
  // must not come back as -1.
  VdxBuilder b;
  VdxStateSpec st;
  st.motion = fixture::VdxMotionSpec{0x11, 300, -900, 10, 40};
  st.sine = fixture::VdxSineSpec{0x21, 5, -6, 30, 40, 0.25f, 0.5f};
  st.x_velocity_limit = -1200;
  st.stance = 1;
  st.throw_class = 2;
  st.cancel_normal = 3;
  st.cancel_special = 4;
  st.attack_state = 5;
  st.neutral = 1;
  st.counter_hit = 7;
  st.movement_flags = 0x80000001u;
  st.control_flags = 0x00000700u;
  VdxAttackSpec at;
  at.gd = 5;
  at.hit_vectors = {1, 2, 3, 65535, 5, 6, 7, 8};
  at.guard_vectors = {9};
  at.he[0] = 11;
  at.he[1] = 12;
  at.ge[0] = 13;
  at.ge[1] = 14;
  at.sn = 15;
  at.su = 16;
  at.kk = 17;
  at.ng = 18;
  at.strength = 6;
  at.hs = 19;
  at.ht = 20;
  at.gn = 21;
  at.uh = 1.5f;
  at.f1 = 0xDEADBEEFu;
  at.f2 = 22;
  at.at = 23;
  at.ca = 24;
  at.gs = 25;
  at.kz = 26;
  at.bt = 27;
  at.bg = 28;

  b.Pattern(0, "stand").Flags(0);
  b.Frame(10, 4).Offset(-3, 7).Body(0, -20, -90, 20, 0).Body(1, -15, -80, 15, -10).State(st);
  // The second condition is given twelve parameters, more than a record keeps, to show that the
  // surplus is read past without upsetting the effects that follow.
  b.If(14, {1, 2, 3}).If(22, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  b.Effect(3, 77, {-1, -2}).Effect(4, 78, std::vector<int32_t>(14, 9));
  // The first argument of SameBody is the slot in this frame and the second is the box record to
  // share. Slots 0 and 2 are filled and slot 1 is skipped, so the frame ends up with three body
  // slots and a null in the middle.
  b.Frame(11, 5).SameBody(0, 0).SameBody(2, 1).SameState(0).End(2, 1).Jump(0);
  b.Pattern(200, "jab").NormalAttack(2);
  // The default state gives this frame a state record with nothing special in it, whereas the next
  // frame gets no state at all. The two layouts treat that second case differently.
  b.Frame(20, 3).Hit(0, 0, -70, 40, -50).Attack(at).State(VdxStateSpec{});
  // SameHit puts box record 0 into attack slot 1 and leaves slot 0 empty. Records are numbered
  // within their own pattern, so 0 is the hit box of the frame before, not a box of "stand".
  b.Frame(21, 2).SameHit(1, 0).Body(0, 1, 2, 3, 4);
  auto& f = b.Last();
  f.graphic_kind = 1;
  f.landing_target = 9;
  f.loop_count = 3;
  f.loop_exit_target = -2;
  f.red = 10;
  f.green = 20;
  f.blue = 30;
  f.blend_kind = 2;
  f.alpha = 128;
  f.ease_kind = 4;
  f.rotation_x = 0.125f;
  f.rotation_y = 0.5f;
  f.rotation_z = -0.25f;
  f.rotation_order = 1;
  f.priority_mode = 2;
  f.zoom_x = 0.5f;
  f.zoom_y = 2.0f;
  b.LastPattern().comment = "jab comment";
  // 999 is the highest pattern number that is stored. The test of out-of-range numbers shows 1000
  // being left out.
  b.Pattern(999, "last").Frame(30, 1);
  return b;
}

// Null stands for an empty slot and must be empty on both sides. Once the assertion has passed,
// testing `a` alone covers both pointers. An ASSERT here leaves only this helper, so the caller
// goes on with its next comparison.
void ExpectSameBox(const VdxBox* a, const VdxBox* b) {
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (!a) return;
  EXPECT_EQ(a->x1, b->x1);
  EXPECT_EQ(a->y1, b->y1);
  EXPECT_EQ(a->x2, b->x2);
  EXPECT_EQ(a->y2, b->y2);
}

// Goes field by field because the state holds pointers to its motion and sine records, which are
// separate allocations in the two sets. A memcmp of the whole state would compare addresses and
// fail on equal data. A field added to VdxState has to be added here too, or a difference in it
// goes unnoticed.
void ExpectSameState(const VdxState* a, const VdxState* b) {
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (!a) return;
  ASSERT_EQ(a->motion == nullptr, b->motion == nullptr);
  if (a->motion) {
    EXPECT_EQ(a->motion->control, b->motion->control);
    EXPECT_EQ(a->motion->x_velocity_add, b->motion->x_velocity_add);
    EXPECT_EQ(a->motion->y_velocity_add, b->motion->y_velocity_add);
    EXPECT_EQ(a->motion->x_acceleration, b->motion->x_acceleration);
    EXPECT_EQ(a->motion->y_acceleration, b->motion->y_acceleration);
  }
  ASSERT_EQ(a->sine == nullptr, b->sine == nullptr);
  if (a->sine) {
    // A byte comparison suits this record as long as it holds no pointers. It also takes in any
    // padding, so both readers must leave equal bytes there.
    EXPECT_EQ(0, std::memcmp(a->sine, b->sine, sizeof(VdxStateExtra)));
  }
  EXPECT_EQ(a->x_velocity_limit, b->x_velocity_limit);
  EXPECT_EQ(a->stance, b->stance);
  EXPECT_EQ(a->throw_class, b->throw_class);
  EXPECT_EQ(a->cancel_normal, b->cancel_normal);
  EXPECT_EQ(a->cancel_special, b->cancel_special);
  EXPECT_EQ(a->attack_state, b->attack_state);
  EXPECT_EQ(a->neutral, b->neutral);
  EXPECT_EQ(a->counter_hit, b->counter_hit);
  EXPECT_EQ(a->movement_flags, b->movement_flags);
  EXPECT_EQ(a->control_flags, b->control_flags);
}

// A pooled frame and a separate frame carry the same values. Pointers differ (the layouts
// share differently), and a separate frame always has a state record: an empty one stands
// for the pooled frame's absent state.
void ExpectSameFrame(const VdxFrame* a, const VdxFrame* b) {
  ASSERT_TRUE(a && b);
  EXPECT_EQ(0, std::memcmp(&a->anim, &b->anim, sizeof(VdxFrameAnim)));
  ASSERT_TRUE(b->state);
  // Value-initialised, so its numbers are zero and its motion and sine pointers null. Comparing
  // against it proves that the separate layout adds a blank record and not one with leftover
  // values.
  VdxState empty{};
  ExpectSameState(a->state ? a->state : &empty, b->state);
  ASSERT_EQ(a->attack == nullptr, b->attack == nullptr);
  if (a->attack) {
    EXPECT_EQ(0, std::memcmp(a->attack, b->attack, sizeof(VdxAttack)));
  }
  ASSERT_EQ(a->condition_count, b->condition_count);
  for (int i = 0; i < a->condition_count; ++i) {
    // Conditions and effects are dereferenced directly, because entries below their count are
    // expected to be filled. Box lists may have gaps, so they go through ExpectSameBox with its
    // null check.
    EXPECT_EQ(0, std::memcmp(a->conditions[i], b->conditions[i], sizeof(VdxCondition)));
  }
  ASSERT_EQ(a->effect_count, b->effect_count);
  for (int i = 0; i < a->effect_count; ++i) {
    EXPECT_EQ(0, std::memcmp(a->effects[i], b->effects[i], sizeof(VdxEffect)));
  }
  ASSERT_EQ(a->body_box_count, b->body_box_count);
  for (int i = 0; i < a->body_box_count; ++i) ExpectSameBox(a->body_boxes[i], b->body_boxes[i]);
  ASSERT_EQ(a->attack_box_count, b->attack_box_count);
  for (int i = 0; i < a->attack_box_count; ++i) {
    ExpectSameBox(a->attack_boxes[i], b->attack_boxes[i]);
  }
}

}  // namespace

TEST(VdxFile, RoundTripThroughWriterKeepsEveryField) {
  // Build writes the character out and parses it again, so the numbers below have been through
  // both writer and reader. Without an argument it uses the pooled layout, which the pointer
  // comparisons further down depend on.
  SetPtr set(RichCharacter().Build());
  ASSERT_TRUE(set);
  EXPECT_EQ(set->layout, kVdxLayoutPooled);
  EXPECT_EQ(PatternCount(set.get()), 3);

  VdxPattern* stand = GetVdxPattern(set.get(), 0);
  ASSERT_TRUE(stand);
  EXPECT_STREQ(stand->name, "stand");
  EXPECT_EQ(stand->layout, kVdxLayoutPooled);
  EXPECT_EQ(GetVdxFrameCount(stand), 2u);

  VdxFrame* f0 = GetVdxFrame(set.get(), 0, 0);
  ASSERT_TRUE(f0);
  EXPECT_EQ(f0->anim.graphic_kind, 0);
  EXPECT_EQ(f0->anim.graphic_number, 10);
  EXPECT_EQ(f0->anim.duration, 4);
  EXPECT_EQ(f0->anim.offset_x, -3);
  EXPECT_EQ(f0->anim.offset_y, 7);
  EXPECT_EQ(f0->anim.red, 255);
  EXPECT_EQ(f0->anim.zoom_x, 1.0f);
  ASSERT_EQ(f0->body_box_count, 2);
  EXPECT_EQ(f0->body_boxes[1]->x1, -15);
  EXPECT_EQ(f0->body_boxes[1]->y2, -10);
  ASSERT_TRUE(f0->state && f0->state->motion && f0->state->sine);
  EXPECT_EQ(f0->state->motion->control, 0x11);
  EXPECT_EQ(f0->state->motion->y_velocity_add, -900);
  EXPECT_EQ(f0->state->sine->y_amplitude, -6);
  EXPECT_EQ(f0->state->sine->y_phase_factor, 0.5f);
  EXPECT_EQ(f0->state->x_velocity_limit, -1200);
  EXPECT_EQ(f0->state->movement_flags, 0x80000001u);
  ASSERT_EQ(f0->condition_count, 2);
  EXPECT_EQ(f0->conditions[0]->type, 14u);
  EXPECT_EQ(f0->conditions[0]->params[2], 3);
  // Only three parameters were written for this condition, so the fourth must read as zero.
  EXPECT_EQ(f0->conditions[0]->params[3], 0);
  // Only the first ten parameters are kept.
  EXPECT_EQ(f0->conditions[1]->params[9], 10);
  ASSERT_EQ(f0->effect_count, 2);
  EXPECT_EQ(f0->effects[0]->number, 77u);
  EXPECT_EQ(f0->effects[0]->params[1], -2);
  EXPECT_EQ(f0->effects[1]->params[11], 9);
  EXPECT_EQ(f0->attack, nullptr);

  VdxFrame* f1 = GetVdxFrame(set.get(), 0, 1);
  ASSERT_TRUE(f1);
  EXPECT_EQ(f1->anim.end_type, 2);
  EXPECT_EQ(f1->anim.end_flags, 1);
  // Shared by reference in the pooled layout.
  EXPECT_EQ(f1->state, f0->state);
  // The count is the highest slot used plus one, not the number of boxes: slots 0 and 2 give 3.
  // Code that walks the list has to expect a null such as slot 1.
  ASSERT_EQ(f1->body_box_count, 3);
  EXPECT_EQ(f1->body_boxes[0], f0->body_boxes[0]);
  EXPECT_EQ(f1->body_boxes[1], nullptr);
  EXPECT_EQ(f1->body_boxes[2], f0->body_boxes[1]);
  EXPECT_EQ(f1->condition_count, 0);
  // With no conditions there is no list either, so the count must be looked at before the pointer.
  EXPECT_EQ(f1->conditions, nullptr);

  VdxPattern* jab = GetVdxPattern(set.get(), 200);
  ASSERT_TRUE(jab);
  // NormalAttack(2) sets two pattern fields: the mark that this is a normal attack, and its
  // strength of 2.
  EXPECT_EQ(jab->normal_attack, 1u);
  EXPECT_EQ(jab->strength, 2u);
  ASSERT_TRUE(jab->comment);
  EXPECT_STREQ(jab->comment, "jab comment");
  VdxFrame* j0 = GetVdxFrame(set.get(), 200, 0);
  ASSERT_TRUE(j0 && j0->attack);
  const VdxAttack& a = *j0->attack;
  EXPECT_EQ(a.ATGD, 5u);
  // The value keeps all sixteen bits as a positive number; read as signed 16-bit it would be -1.
  EXPECT_EQ(a.ATHV[3], 65535);
  EXPECT_EQ(a.ATHV[7], 8);
  EXPECT_EQ(a.ATGV[0], 9);
  // One guard vector was written, and the entries after it stay zero.
  EXPECT_EQ(a.ATGV[1], 0);
  EXPECT_EQ(a.ATHE[1], 12);
  EXPECT_EQ(a.ATGE[0], 13);
  EXPECT_EQ(a.ATSN, 15);
  EXPECT_EQ(a.ATSU, 16);
  EXPECT_EQ(a.ATKK, 17);
  EXPECT_EQ(a.ATNG, 18);
  EXPECT_EQ(a.strength, 6);
  EXPECT_EQ(a.ATHS, 19);
  EXPECT_EQ(a.ATHT, 20);
  EXPECT_EQ(a.ATGN, 21);
  EXPECT_EQ(a.ATUH, 1.5f);
  EXPECT_EQ(a.ATF1, 0xDEADBEEFu);
  EXPECT_EQ(a.ATF2, 22u);
  EXPECT_EQ(a.ATAT, 23);
  EXPECT_EQ(a.ATCA, 24);
  EXPECT_EQ(a.ATGS, 25);
  EXPECT_EQ(a.ATKZ, 26);
  EXPECT_EQ(a.ATBT, 27);
  EXPECT_EQ(a.ATBG, 28);
  VdxFrame* j1 = GetVdxFrame(set.get(), 200, 1);
  ASSERT_TRUE(j1);
  EXPECT_EQ(j1->anim.graphic_kind, 1);
  EXPECT_EQ(j1->anim.landing_target, 9);
  EXPECT_EQ(j1->anim.loop_count, 3);
  EXPECT_EQ(j1->anim.loop_exit_target, -2);
  EXPECT_EQ(j1->anim.blue, 30);
  EXPECT_EQ(j1->anim.blend_kind, 2);
  EXPECT_EQ(j1->anim.alpha, 128);
  EXPECT_EQ(j1->anim.ease_kind, 4);
  EXPECT_EQ(j1->anim.rotation_z, -0.25f);
  EXPECT_EQ(j1->anim.rotation_order, 1);
  EXPECT_EQ(j1->anim.priority_mode, 2);
  EXPECT_EQ(j1->anim.zoom_y, 2.0f);
  // No state was given for this frame, and in the pooled layout that leaves a null pointer.
  // Callers must check it before use.
  EXPECT_EQ(j1->state, nullptr);
  ASSERT_EQ(j1->attack_box_count, 2);
  EXPECT_EQ(j1->attack_boxes[0], nullptr);
  EXPECT_EQ(j1->attack_boxes[1], j0->attack_boxes[0]);
}

// Writes one character in both layouts and walks all pattern slots, so a pattern that turns up in
// only one of the sets is caught as well. Sharing is then checked apart, since it is the one thing
// that must differ.
TEST(VdxFile, PooledAndSeparateLayoutsReadIdentically) {
  VdxBuilder b = RichCharacter();
  SetPtr pooled(b.Build(VdxLayout::kPooled));
  SetPtr separate(b.Build(VdxLayout::kSeparate));
  ASSERT_TRUE(pooled && separate);
  for (uint32_t n = 0; n < kVdxPatternSlots; ++n) {
    VdxPattern* p = GetVdxPattern(pooled.get(), n);
    VdxPattern* q = GetVdxPattern(separate.get(), n);
    ASSERT_EQ(p == nullptr, q == nullptr) << n;
    if (!p) continue;
    EXPECT_EQ(p->layout, kVdxLayoutPooled);
    EXPECT_EQ(q->layout, kVdxLayoutSeparate);
    EXPECT_STREQ(p->name, q->name);
    EXPECT_EQ(p->normal_attack, q->normal_attack);
    EXPECT_EQ(p->strength, q->strength);
    EXPECT_EQ(p->flags, q->flags);
    ASSERT_EQ(GetVdxFrameCount(p), GetVdxFrameCount(q));
    for (uint32_t i = 0; i < GetVdxFrameCount(p); ++i) {
      // The helpers report their own source lines, so without this trace a failure would not tell
      // which pattern and frame it came from.
      SCOPED_TRACE(testing::Message() << "pattern " << n << " frame " << i);
      ExpectSameFrame(GetVdxFrame(pooled.get(), n, i), GetVdxFrame(separate.get(), n, i));
    }
  }
  // The separate layout gives every frame its own state record and copies of shared boxes.
  VdxFrame* s0 = GetVdxFrame(separate.get(), 0, 0);
  VdxFrame* s1 = GetVdxFrame(separate.get(), 0, 1);
  EXPECT_NE(s0->state, s1->state);
  EXPECT_NE(s0->body_boxes[0], s1->body_boxes[0]);
  // The builder gave this frame no state, and the pooled layout reads it as null. The separate
  // layout still has a record here.
  ASSERT_TRUE(GetVdxFrame(separate.get(), 200, 1)->state);
}

// A file assembled byte by byte, using the short tag forms that our writer never emits.
TEST(VdxFile, HandMadeFileReadsShortFormsAndSkipsUnknownTags) {
  hand::Bytes f;
  f.raw(std::string("Verdix6DataFile\0", 16)).zeros(16).t("_STR").u(0);
  f.t("XXXX");  // unknown body tag: skipped bare
  // The name length counts the terminating zero: "ab" takes 3 bytes.
  f.t("PSTR").u(5).t("PTT2").u(3).raw("ab").b(0).t("PFLG").u(1);
  // Seven counts: 2 frames, 1 box, no effects or conditions, 1 attack, 1 state.
  f.t("PDS2").u(28).u(2).u(1).u(0).u(0).u(1).u(0).u(1);
  // The leading 0 is the frame number. "FSNH" and "FSNA" then give the sizes of the body and
  // attack box lists, and they have to come before the entries that fill those lists.
  f.u(0).t("FSNH").u(1).t("FSNA").u(2);
  // Short forms carry their value in the last letter of the tag: "AFD3" is a duration of 3. "AFY1"
  // gives a y offset of 11, while "AFYX" in the next frame gives 10. "AFFE" 1 with "AFFL" 5 reads
  // as end type 2 and flags 3, so end values are not stored as written.
  f.t("AFST").t("AFY1").t("AFD3").t("AFFE").u(1).t("AFFL").u(5).t("AFTN").u(1).u(0);
  f.t("QQQQ").t("AFED");
  f.t("ASST").t("ASS2").t("ASVX").t("ASSE").u(1).u(1).t("ASV1").u(1).u(2).u(3).u(4).u(5);
  f.t("ASED");
  // "ATVV" packs two values into each word, low half first. 0x00020001 gives ATGS 1 and ATAT 2,
  // and 0x00040003 gives ATKZ 3 and ATCA 4.
  f.t("ATST").t("ATS4").t("ATVV").u(0x00020001).u(0x00040003).t("ATED");
  // The box is written to body slot 0 with a first coordinate of 0xFFFF0005. Only the low half
  // counts, so x1 must be 5.
  f.t("HRNM").u(0).u(0xFFFF0005).u(2).u(5).u(9);
  f.t("HRAS").u(1).u(0);
  f.t("FEND");
  // frame 1
  f.u(1).t("AFST").t("AFYX").t("AFF2").t("AFFL").u(3).t("AFED").t("ASSM").u(0).t("FEND");
  f.t("PEND").t("_END");

  int ok = 0;
  SetPtr set = Parse(f.s, &ok);
  ASSERT_EQ(ok, 1);
  VdxPattern* p = GetVdxPattern(set.get(), 5);
  ASSERT_TRUE(p);
  EXPECT_STREQ(p->name, "ab");
  EXPECT_EQ(p->flags, 1u);
  ASSERT_EQ(GetVdxFrameCount(p), 2u);
  VdxFrame* a = GetVdxFrame(set.get(), 5, 0);
  EXPECT_EQ(a->anim.offset_x, 0);
  EXPECT_EQ(a->anim.offset_y, 11);
  EXPECT_EQ(a->anim.duration, 3);
  EXPECT_EQ(a->anim.end_type, 2);
  EXPECT_EQ(a->anim.end_flags, 3);
  EXPECT_EQ(a->anim.rotation_y, 0.5f);
  EXPECT_EQ(a->anim.rotation_x, 0.0f);
  ASSERT_TRUE(a->state && a->state->motion);
  EXPECT_EQ(a->state->stance, 2);
  EXPECT_EQ(a->state->motion->control, 0x11);  // both nibbles already set: "ASSE" adds nothing
  ASSERT_TRUE(a->attack);
  EXPECT_EQ(a->attack->strength, 4);
  EXPECT_EQ(a->attack->ATGS, 1);
  EXPECT_EQ(a->attack->ATAT, 2);
  EXPECT_EQ(a->attack->ATKZ, 3);
  EXPECT_EQ(a->attack->ATCA, 4);
  ASSERT_EQ(a->body_box_count, 1);
  EXPECT_EQ(a->body_boxes[0]->x1, 5);  // the low 16 bits
  EXPECT_EQ(a->body_boxes[0]->y2, 9);
  ASSERT_EQ(a->attack_box_count, 2);
  EXPECT_EQ(a->attack_boxes[0], nullptr);
  EXPECT_EQ(a->attack_boxes[1], a->body_boxes[0]);  // "HRAS" 1 0 shares the record
  VdxFrame* b = GetVdxFrame(set.get(), 5, 1);
  EXPECT_EQ(b->anim.offset_y, 10);
  EXPECT_EQ(b->anim.end_type, 1);
  EXPECT_EQ(b->anim.end_flags, 1);
  EXPECT_EQ(b->state, a->state);
  // This frame has no "FSNH", so its body list is empty; the size given in frame 0 does not carry
  // over.
  EXPECT_EQ(b->body_box_count, 0);
  // No colour tag appears in the file. Red starts at full strength, not at zero.
  EXPECT_EQ(b->anim.red, 255);
  EXPECT_EQ(GetVdxFrame(set.get(), 5, 2), nullptr);
}

// The second "Pattern 5" has more frames than the first, so the frame count of 1 shows that the
// two were not merged and that the later one did not win.
TEST(VdxFile, FirstDefinitionOfAPatternWins) {
  VdxBuilder b;
  b.Pattern(5, "first").Frame(1, 1);
  b.Pattern(5, "second").Frame(2, 1).Frame(3, 1);
  SetPtr set = Parse(b.Bytes());
  ASSERT_TRUE(GetVdxPattern(set.get(), 5));
  EXPECT_STREQ(GetVdxPattern(set.get(), 5)->name, "first");
  EXPECT_EQ(GetVdxFrameCount(GetVdxPattern(set.get(), 5)), 1u);

  // Also across files loaded one after the other into one set.
  VdxBuilder later;
  later.Pattern(5, "later").Frame(9, 1);
  later.Pattern(6, "new").Frame(9, 1);
  // Written in the other layout on purpose. The set then holds patterns of both kinds, which works
  // because each pattern records its own layout.
  std::string bytes = later.Bytes(VdxLayout::kSeparate);
  ASSERT_EQ(ParseVdxData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), set.get()),
            1);
  EXPECT_STREQ(GetVdxPattern(set.get(), 5)->name, "first");
  EXPECT_STREQ(GetVdxPattern(set.get(), 6)->name, "new");
}

TEST(VdxFile, PatternsWithoutFramesAndOutOfRangeNumbers) {
  VdxBuilder b;
  b.Pattern(3, "empty pooled");
  b.Pattern(-1, "negative").Frame(1, 1);
  b.Pattern(1000, "beyond").Frame(1, 1);
  // Placed after the bad numbers, so that finding it proves the reader skipped those patterns and
  // carried on.
  b.Pattern(7, "kept").Frame(1, 1);
  SetPtr set = Parse(b.Bytes());
  // A pooled pattern without frames leaves its slot empty, unlike one in the separate layout.
  EXPECT_EQ(GetVdxPattern(set.get(), 3), nullptr);
  EXPECT_EQ(PatternCount(set.get()), 1);
  EXPECT_EQ(GetVdxFrame(set.get(), 1000, 0), nullptr);

  // A separate-layout pattern without frames is stored, and a later definition with frames
  // takes its slot.
  VdxBuilder s;
  s.Pattern(3, "frameless");
  SetPtr set2 = Parse(s.Bytes(VdxLayout::kSeparate));
  ASSERT_TRUE(GetVdxPattern(set2.get(), 3));
  VdxBuilder t;
  t.Pattern(3, "with frames").Frame(4, 2);
  std::string bytes = t.Bytes();
  ASSERT_EQ(ParseVdxData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), set2.get()),
            1);
  // What blocks a later definition is a stored pattern with frames. A slot held by a frameless one
  // can still be taken over.
  EXPECT_STREQ(GetVdxPattern(set2.get(), 3)->name, "with frames");
  EXPECT_EQ(GetVdxFrame(set2.get(), 3, 0)->anim.graphic_number, 4);
}

TEST(VdxFile, GetVdxFrameLimits) {
  VdxBuilder b;
  // The arguments of Frame are graphic numbers. The two frames have the indices 0 and 1, so index
  // 2 is the first one past the end.
  b.Pattern(0).Frame(1).Frame(2);
  SetPtr set(b.Build());
  EXPECT_TRUE(GetVdxFrame(set.get(), 0, 1));
  EXPECT_EQ(GetVdxFrame(set.get(), 0, 2), nullptr);
  EXPECT_EQ(GetVdxFrame(set.get(), 1, 0), nullptr);
  // This is -1 passed as unsigned. The lookup must answer null and not index with it.
  EXPECT_EQ(GetVdxFrame(set.get(), 0xFFFFFFFF, 0), nullptr);
  EXPECT_EQ(GetVdxFrame(nullptr, 0, 0), nullptr);
  SetPtr fresh(NewVdxData());
  EXPECT_EQ(fresh->layout, kVdxLayoutSeparate);
  // A new set already has its full row of slots, each without a pattern, so a lookup before any
  // load gives null.
  EXPECT_EQ(fresh->patterns.count, kVdxPatternSlots);
  EXPECT_EQ(GetVdxFrame(fresh.get(), 0, 0), nullptr);
}

// A box counts as empty when either side has no length: {5, 2, 5, 9} has height but no width, and
// {1, 3, 4, 3} the reverse. One unit each way is enough to count, and a null box is treated as
// empty.
TEST(VdxFile, BoxEmptiness) {
  struct Case {
    VdxBox box;
    bool non_empty;
  } cases[] = {
      {{0, 0, 0, 0}, false}, {{5, 2, 5, 9}, false}, {{1, 3, 4, 3}, false},
      {{-4, -4, 4, 4}, true}, {{0, 0, 1, 1}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBoxNonEmpty(&c.box), c.non_empty);
  EXPECT_FALSE(IsBoxNonEmpty(nullptr));
  // The new block must be zero throughout, and the caller frees it with FreeBuffer.
  VdxAttack* a = NewVdxAttackBlock();
  ASSERT_TRUE(a);
  VdxAttack zero{};
  EXPECT_EQ(0, std::memcmp(a, &zero, sizeof(zero)));
  FreeBuffer(a);
}

namespace {

// One pooled pattern whose single frame body is `frame` (after the frame number), with
// the given pool counts.
std::string OneFrameFile(const std::string& frame, std::vector<uint32_t> counts = {1, 4, 4, 4, 4, 0, 4, 0},
                         bool terminated = true) {
  hand::Bytes f;
  f.raw(std::string("Verdix6DataFile\0", 16)).zeros(16).t("_STR").u(0);
  // The length is in bytes, so eight counts give 32. Index 0 is the number of frames, 1 the box
  // pool, 4 the attack pool and 6 the state pool; the overrun cases shrink these one at a time.
  f.t("PSTR").u(8).t("PDS2").u(static_cast<uint32_t>(4 * counts.size()));
  for (uint32_t c : counts) f.u(c);
  // The 0 is the frame number. "FEND" and "PEND" are added here, so `frame` holds just the tags
  // inside the frame.
  f.u(0).raw(frame).t("FEND").t("PEND");
  if (terminated) f.t("_END");
  return f.s;
}

std::string SeparateFrameFile(const std::string& frame) {
  hand::Bytes f;
  f.raw(std::string("Verdix6DataFile\0", 16)).zeros(16).t("_STR").u(0);
  // "PDST" is followed by the number of frames and then the first frame number, with no pool
  // counts. Limits in this layout are therefore fixed capacities and do not come from the file.
  f.t("PSTR").u(8).t("PDST").u(1).u(0).raw(frame).t("FEND").t("PEND").t("_END");
  return f.s;
}

std::string Box(const char* tag, uint32_t k) {
  // A tag, the slot and four coordinates of four bytes each: 24 bytes in all.
  return hand::Bytes().t(tag).u(k).u(1).u(2).u(3).u(4).s;
}

}  // namespace

TEST(VdxFile, DamagedPatternIsDroppedAndTheLoadFails) {
  // Two slots are announced and the second is filled, so slot 1 is the highest valid one. The
  // damaged cases vary this frame, and it has to load by itself first or their failures would
  // prove nothing.
  std::string good_frame = hand::Bytes().t("FSNH").u(2).s + Box("HRNM", 1);
  ASSERT_EQ(Parse(OneFrameFile(good_frame)).get()->patterns.count, kVdxPatternSlots);
  int ok = 0;
  Parse(OneFrameFile(good_frame), &ok);
  ASSERT_EQ(ok, 1);
  // Slot 29 still fits the separate layout's body list, and the case with slot 30 below does not.
  // No "FSNH" is needed in this layout.
  Parse(SeparateFrameFile(Box("HRNM", 29)), &ok);
  ASSERT_EQ(ok, 1);

  std::string big_frame_count = hand::Bytes().s;
  // Cases come from each side of a limit: a slot equal to its count, one record more than its pool
  // holds, a reference equal to the pool size. The truncated file stops at byte 90: 32 of header,
  // 8 for "_STR", 8 for "PSTR" and 40 for "PDS2" with its counts make 88, so the cut falls inside
  // the frame number.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated body", OneFrameFile(good_frame).substr(0, 90)},
      {"header", "Verdix6DataFilX" + OneFrameFile(good_frame).substr(15)},
      {"slot beyond the count in force", OneFrameFile(hand::Bytes().t("FSNH").u(1).s + Box("HRNM", 1))},
      {"entry before its count", OneFrameFile(Box("HRNM", 0))},
      {"count raised after the list", OneFrameFile(Box("HRNM", 0).insert(0, hand::Bytes().t("FSNH").u(1).s) +
                                                   hand::Bytes().t("FSNH").u(5).s)},
      {"separate body capacity", SeparateFrameFile(Box("HRNM", 30))},
      {"separate attack capacity", SeparateFrameFile(Box("HRAT", 8))},
      {"separate condition capacity",
       SeparateFrameFile(hand::Bytes().t("IFST").u(6).t("IFED").s)},
      {"box pool overrun", OneFrameFile(hand::Bytes().t("FSNH").u(3).s + Box("HRNM", 0) +
                                            Box("HRNM", 1) + Box("HRNM", 2),
                                        {1, 2, 0, 0, 0, 0, 0, 0})},
      {"state pool overrun",
       OneFrameFile(hand::Bytes().t("ASST").t("ASED").t("ASST").t("ASED").s, {1, 0, 0, 0, 0, 0, 1, 0})},
      {"attack pool overrun", OneFrameFile(hand::Bytes().t("ATST").t("ATED").s, {1, 0, 0, 0, 0, 0, 0, 0})},
      {"box beyond the pool", OneFrameFile(hand::Bytes().t("FSNH").u(1).t("HRNS").u(0).u(4).s)},
      {"state beyond the pool", OneFrameFile(hand::Bytes().t("ASSM").u(4).s)},
      {"separate state not read yet", SeparateFrameFile(hand::Bytes().t("ASSM").u(0).s)},
      {"separate box not read yet", SeparateFrameFile(hand::Bytes().t("HRNS").u(0).u(0).s)},
      {"hit vector count", OneFrameFile(hand::Bytes().t("ATST").t("ATHV").u(9).zeros(36).t("ATED").s)},
      {"parameter count beyond the data",
       OneFrameFile(hand::Bytes().t("FSNI").u(1).t("IFST").u(0).t("IFPR").u(0x40000000).t("IFED").s)},
      {"frame count beyond the data", OneFrameFile("", {0x10000000, 0, 0, 0, 0, 0, 0, 0})},
      {"pool count beyond the data", OneFrameFile("", {1, 0x08000000, 0, 0, 0, 0, 0, 0})},
      {"state count beyond a u16", OneFrameFile(std::string(0x10000, 'x'), {1, 0, 0, 0, 0, 0, 0x10000, 0})},
      {"second frame block", OneFrameFile(hand::Bytes().t("FEND").t("PDST").u(0).s)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPtr set(NewVdxData());
    // A pattern from an earlier file stays; the damaged pattern is not added.
    VdxBuilder before;
    before.Pattern(1, "before").Frame(1);
    std::string b = before.Bytes();
    ASSERT_EQ(ParseVdxData(reinterpret_cast<const uint8_t*>(b.data()), b.size(), set.get()), 1);
    // Loads into the set that already holds pattern 1. The result must be 0, yet nothing from the
    // earlier load may be lost and pattern 8 must not appear half-read.
    EXPECT_EQ(ParseVdxData(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                           set.get()),
              0);
    EXPECT_EQ(PatternCount(set.get()), 1);
    EXPECT_TRUE(GetVdxPattern(set.get(), 1));
  }
}

TEST(VdxFile, CutFileKeepsThePatternsCompletedBeforeTheCut) {
  VdxBuilder b;
  b.Pattern(1, "one").Frame(1);
  b.Pattern(2, "two").Frame(2).Frame(3);
  const std::string whole = b.Bytes();
  // Makes sure that the four bytes removed next are the end tag and nothing of pattern 2.
  ASSERT_EQ(whole.substr(whole.size() - 4), "_END");
  const std::string body = whole.substr(0, whole.size() - 4);
  // A third pattern announces one frame and breaks off just after that frame's animation block has
  // opened.
  const std::string cut_in_third = body + hand::Bytes().t("PSTR").u(3).t("PDST").u(1).u(0).t("AFST").s;
  for (const std::string& bytes : {body, cut_in_third}) {
    // Starts at 1, so the 0 expected below has to come from the parse.
    int ok = 1;
    SetPtr set = Parse(bytes, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(PatternCount(set.get()), 2);
    ASSERT_TRUE(GetVdxFrame(set.get(), 2, 1));
    EXPECT_EQ(GetVdxFrame(set.get(), 2, 1)->anim.graphic_number, 3);
    EXPECT_EQ(GetVdxPattern(set.get(), 3), nullptr);
  }
}

TEST(VdxFile, PooledReferencesMayNameRecordsThatALaterFrameFills) {
  VdxStateSpec state;
  state.x_velocity_limit = 77;
  VdxBuilder b;
  // The first frame refers to box 0 and state 0 before either has been read. Pooled references are
  // checked against the pool size, not against what has been read so far, so the record's address
  // must be settled before its contents arrive. The separate layout rejects the same kind of
  // reference.
  b.Pattern(4).Frame(1).SameBody(0, 0).SameState(0);
  b.Frame(2).Body(0, 1, 2, 3, 4).State(state);
  int ok = 0;
  SetPtr set = Parse(b.Bytes(), &ok);
  ASSERT_EQ(ok, 1);
  VdxFrame* first = GetVdxFrame(set.get(), 4, 0);
  VdxFrame* second = GetVdxFrame(set.get(), 4, 1);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->body_box_count, 1);
  EXPECT_EQ(first->body_boxes[0], second->body_boxes[0]);
  // Read through the first frame's pointer: the value written by the second frame is visible
  // there.
  EXPECT_EQ(first->body_boxes[0]->x2, 3);
  EXPECT_EQ(first->state, second->state);
  EXPECT_EQ(first->state->x_velocity_limit, 77);
}

TEST(VdxFile, FullNamesLoadDamagedNamesAreRejected) {
  // Wraps the given name tags in a file that is otherwise sound, with one empty frame in pattern
  // 2, so the name alone decides the result.
  auto named = [](const std::string& name_tags) {
    hand::Bytes f;
    f.raw(std::string("Verdix6DataFile\0", 16)).zeros(16).t("_STR").u(0);
    f.t("PSTR").u(2).raw(name_tags).t("PDST").u(1).u(0).t("FEND").t("PEND").t("_END");
    return f.s;
  };
  int ok = 0;
  // "PTCN" text must bring its own terminator within the stated length. "abc" with its zero
  // passes, while four letters without one are among the rejected cases.
  Parse(named(hand::Bytes().t("PTCN").u(4).raw(std::string("abc\0", 4)).s), &ok);
  EXPECT_EQ(ok, 1);
  // Names may fill all 32 characters without a zero, and must still compare equal as C strings, so
  // the stored name needs room for a terminator after them. "PTIT" has a fixed 32 bytes and no
  // length. In the last case the shorter "PTT2" name replaces it, and none of the old letters may
  // show behind "ab".
  struct Named {
    std::string tags, name;
  } good[] = {
      {hand::Bytes().t("PTT2").u(31).raw(std::string(31, 'x')).s, std::string(31, 'x')},
      {hand::Bytes().t("PTT2").u(32).raw(std::string(32, 'x')).s, std::string(32, 'x')},
      {hand::Bytes().t("PTIT").raw(std::string(32, 'y')).s, std::string(32, 'y')},
      {hand::Bytes().t("PTIT").raw(std::string(32, 'y')).t("PTT2").u(2).raw("ab").s, "ab"},
  };
  for (const Named& g : good) {
    SetPtr set = Parse(named(g.tags), &ok);
    EXPECT_EQ(ok, 1) << g.name;
    ASSERT_TRUE(GetVdxPattern(set.get(), 2)) << g.name;
    EXPECT_EQ(GetVdxPattern(set.get(), 2)->name, g.name);
  }
  // The length 0xFFFFFFF0 is far beyond the data, and adding just 16 to it wraps to 0 in 32 bits.
  // 33 is one character more than a name can have.
  const std::string bad[] = {
      hand::Bytes().t("PTCN").u(4).raw("abcd").s,
      hand::Bytes().t("PTCN").u(0xFFFFFFF0).s,
      hand::Bytes().t("PTT2").u(33).raw(std::string(33, 'x')).s,
  };
  for (const std::string& tags : bad) {
    Parse(named(tags), &ok);
    EXPECT_EQ(ok, 0);
  }
}

TEST(VdxFile, LoadVdxFileReadsFromDisk) {
  tvos_test::ScopedTempDir dir;
  VdxBuilder b;
  b.Pattern(4, "disk").Frame(8, 2);
  tvos_test::WriteFile(dir.path() / "data" / "a.vdx", b.Bytes());
  SetPtr set(NewVdxData());
  // Set to the other layout first, so that the change to pooled below must come from the file.
  set->layout = kVdxLayoutSeparate;
  EXPECT_EQ(LoadVdxFile(".\\data\\a.vdx", set.get()), 1);
  EXPECT_EQ(set->layout, kVdxLayoutPooled);
  EXPECT_TRUE(GetVdxFrame(set.get(), 4, 0));
  // A missing file and a null set both give 0.
  EXPECT_EQ(LoadVdxFile(".\\data\\missing.vdx", set.get()), 0);
  EXPECT_EQ(LoadVdxFile(".\\data\\a.vdx", nullptr), 0);
}

TEST(VdxFile, UsedPageMaskFollowsSpriteFrames) {
  fixture::BmpParSpec spec;
  spec.page_count = 5;
  spec.cell_size = 64;
  // Makes an image of one chip that lies on the given page, so that each image id stands for
  // exactly one page.
  auto image = [](uint32_t id, int16_t page) {
    fixture::BmpParImageSpec img;
    img.id = id;
    img.bits = 0;
    fixture::BmpParChipSpec chip;
    chip.w = 64;
    chip.h = 64;
    chip.page = page;
    img.chips.push_back(chip);
    return img;
  };
  spec.images = {image(1, 0), image(2, 3), image(3, 4), image(4, 2)};
  std::string bytes = fixture::WriteBmpParFile(spec);
  CBmpParData* sprites = ParseBmpParData(reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size(), 0);
  ASSERT_TRUE(sprites);
  VdxBuilder b;
  // Images 1 and 2 lie on pages 0 and 3, so the mask must be {1, 0, 0, 1, 0}. Image 3 on page 4 is
  // drawn only by the excluded pattern, the number 4 of the Mosk frame must not be taken for image
  // 4 on page 2, and page 1 has no image.
  b.Pattern(0).Frame(1).Frame(2);
  b.Pattern(1).Flags(1).Frame(3);  // excluded by pattern flag bit 0
  b.Pattern(2).MoskFrame(4);       // not a sprite-cut frame
  SetPtr data(b.Build());
  VdxPageMask* mask = BuildUsedPageMask(sprites, data.get());
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->page_count, 5u);
  const uint8_t expected[5] = {1, 0, 0, 1, 0};
  for (int p = 0; p < 5; ++p) EXPECT_EQ(mask->mask[p], expected[p]) << p;
  // The mask is a buffer of its own that the caller frees, apart from the sprites and the frame
  // data it was built from.
  FreeBuffer(mask);
  EXPECT_EQ(BuildUsedPageMask(nullptr, data.get()), nullptr);
  ReleaseBmpParData(sprites);
}
