// The frame-effect handlers: throws and their release, throw damage, sound effects and
// behaviour parameters.
#include <initializer_list>

#include <gtest/gtest.h>

#include "Sound/soundproc.h"
#include "battle/BattleFixture.h"
#include "battle/BattleHud.h"
#include "battle/BattleSound.h"
#include "battle/FrameControl.h"
#include "battle/FrameEffects.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "fixtures/VdxBuilder.h"
#include "shell/RandomStreams.h"

namespace {

// An EF item from its words: type, number, then p2 onward.
VdxEffect Item(uint32_t type, uint32_t number, std::initializer_list<int32_t> params = {}) {
  // Zeroed first, so every word a test leaves out reads as 0 in the handler.
  VdxEffect e{};
  e.type = type;
  e.number = number;
  int k = 0;
  // The first value is p2, so p5 sits in params[3] and p8 in params[6].
  for (int32_t p : params) e.params[k++] = p;
  return e;
}

// Adds up the request bytes. With each request stored as 1 the sum is the number of slots, which
// lets a test prove that no other slot was asked for.
int RequestedSlots() {
  int n = 0;
  for (uint8_t r : SeRequests) n += r;
  return n;
}

class FrameEffectsTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    // The request table is global, so it is emptied before and after each test.
    SeRequests.fill(0);
    PlaceCharacters(2);
    BattleMaxVitality = 11400;
  }
  void TearDown() override {
    SeRequests.fill(0);
    BattleFixture::TearDown();
  }
  BattleObject& Thrower() { return Chara(0); }
  BattleObject& Victim() { return Chara(1); }
  // Links both sides of a hold by hand. A release clears the link on both objects, so loops call
  // this again on each pass.
  void Grab() {
    Thrower().held_object = &Victim();
    Thrower().held_flag = 1;
    Victim().thrown = 1;
    Victim().thrower = &Thrower();
  }
  // The thrower's frame shows a sprite-cut image (scale word 0) or an animation pattern (1).
  void ThrowerScaleWord(uint16_t word) {
    fixture::VdxBuilder b;
    if (word == 0) {
      b.Pattern(0).Frame(1, 9);
    } else {
      b.Pattern(0).MoskFrame(1, 9);
    }
    UseCharaData(0, b);
  }
};

// One offset pixel is 128 units with scale word 1 and 256 with 0. Facing left negates x only: 10
// pixels become -1280 or -2560, while y stays -640 or -1280. The victim is put on the thrower's
// position and the offset is kept apart in its own fields.
TEST_F(FrameEffectsTest, ThrowOffsetsArePixelsScaledByTheFrameAndMirroredWhenFacingLeft) {
  struct Case {
    uint16_t scale_word;
    uint8_t facing;
    int32_t x, y;
  } cases[] = {{1, 0, 10 * 128, -5 * 128}, {0, 0, 10 * 256, -5 * 256}, {1, 1, -10 * 128, -5 * 128},
               {0, 1, -10 * 256, -5 * 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale_word * 10 + c.facing);
    ThrowerScaleWord(c.scale_word);
    Grab();
    Thrower().facing = c.facing;
    Thrower().x = 1000;
    Thrower().y = -300;
    VdxEffect e = Item(4, 200, {10, -5, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(ThrowControl(&Thrower(), &e), 1);
    EXPECT_EQ(Victim().pattern, 200u);
    EXPECT_EQ(Victim().facing, c.facing ? 0 : 1);
    EXPECT_EQ(Victim().x, 1000);
    EXPECT_EQ(Victim().y, -300);
    EXPECT_EQ(Victim().thrown_offset_x, c.x);
    EXPECT_EQ(Victim().thrown_offset_y, c.y);
    EXPECT_EQ(Thrower().x, 1000);
  }
}

TEST_F(FrameEffectsTest, TheThrowerMovesToTheVictimWhenWordFourHasWholeTenThousands) {
  ThrowerScaleWord(1);
  // The test is an integer division: 9999 / 10000 is 0 and moves the victim, while 10000 and
  // -20000 give 1 and -2 and move the thrower.
  for (int32_t p4 : {9999, 10000, -20000}) {
    SCOPED_TRACE(p4);
    Grab();
    // Both positions are set again on each pass, because the call moves one of the two characters.
    Thrower().x = 0;
    Thrower().y = 0;
    Victim().x = 5000;
    Victim().y = -1000;
    VdxEffect e = Item(4, 0, {4, 20, p4, 0});
    ThrowControl(&Thrower(), &e);
    if (p4 / 10000 == 0) {
      EXPECT_EQ(Victim().x, 0);
      EXPECT_EQ(Victim().thrown_offset_x, 4 * 128);
    } else {
      // 5000 + 512 = 5512, and the victim's offset of -512 leads back to its own 5000. For y,
      // -1000 + 2560 = 1560 would be below the ground, so it is held at 0.
      EXPECT_EQ(Thrower().x, 5000 + 4 * 128);
      EXPECT_EQ(Thrower().y, 0) << "the thrower stays above the ground";
      EXPECT_EQ(Victim().thrown_offset_x, -4 * 128);
      EXPECT_EQ(Victim().thrown_offset_y, -20 * 128);
    }
  }
}

TEST_F(FrameEffectsTest, AReleaseMovesTheVictimFreesItAndKnocksOutAThrowThatEmptiedItsLife) {
  ThrowerScaleWord(1);
  // A fixed seed makes any draw from the main stream repeat from run to run.
  RandSeedStream(kMainRandStream, 99);
  struct Case {
    int32_t life;
    uint32_t flags;
    int32_t down_time;
    uint8_t ko_mark;
    uint16_t recovery_time;
  } cases[] = {{500, 1, 0, 0, 9999}, {-5, 1, 40, 3, 40}, {-5, 1 | 0x40, 40, 0, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags * 1000 + c.life);
    SeRequests.fill(0);
    Grab();
    Victim().life = c.life;
    Victim().ko_mark = 0;
    Victim().ko_sounded = 0;
    KoCauseWord = 0;
    Thrower().x = 0;
    VdxEffect e = Item(4, 0, {6, 30, 0, static_cast<int32_t>(c.flags), 7, c.down_time});
    ThrowControl(&Thrower(), &e);
    // 6 × 128 = 768. The 30 pixels down would give 3840, which the ground stops at 0. The offset
    // has been used up by the move, so it reads 0 afterwards.
    EXPECT_EQ(Victim().x, 6 * 128);
    EXPECT_EQ(Victim().y, 0) << "moved by the offset, but not below the ground";
    EXPECT_EQ(Victim().thrown_offset_x, 0);
    EXPECT_EQ(Victim().thrown, 0);
    EXPECT_EQ(Thrower().held_object, nullptr);
    EXPECT_EQ(Thrower().held_flag, 0);
    EXPECT_EQ(Victim().recovery_time, c.recovery_time);
    EXPECT_EQ(Victim().pending_reaction.kind, 10);
    EXPECT_EQ(Victim().ko_mark, c.ko_mark);
    EXPECT_EQ(KoCauseWord, c.ko_mark ? 3 : 0);
    EXPECT_GE(Victim().life, 0);
    EXPECT_EQ(Victim().ko_sounded, 1) << "the knock sound is requested";
    // The sound goes to the victim's own block of character slots, which is the second one.
    EXPECT_EQ(SeRequests[kCharaSeFirstSlot + kCharaSeSlotsEach * 1], 1);
  }
}

TEST_F(FrameEffectsTest, AnExtendedThrowTakesTheGrabPointOffTheOffsetAndCanAnchor) {
  ThrowerScaleWord(1);
  fixture::VdxBuilder victim;
  victim.Pattern(0).MoskFrame(1, 9);
  victim.Pattern(30).MoskFrame(2, 9).Body(19, 3, -40, 4, -39);  // grab point 2 is box 19
  UseCharaData(1, victim);
  Grab();
  Thrower().x = 1000;
  // p4 is the victim's rotation and p7 picks the grab point.
  VdxEffect e = Item(14, 30, {20, -10, 2500, 0, 0, 2});
  ThrowControlEx(&Thrower(), &e);
  EXPECT_EQ(Victim().pattern, 30u);
  EXPECT_EQ(Victim().rotation, 2500);
  EXPECT_EQ(Victim().grab_point_x, -3 * 128) << "mirrored: the victim faces left";
  EXPECT_EQ(Victim().grab_point_y, -40 * 128);
  // The grab point is subtracted from the offset: 2560 - (-384) = 2944 for x and -1280 - (-5120) =
  // 3840 for y, so that this point of the victim lands on the throw position.
  EXPECT_EQ(Victim().thrown_offset_x, 20 * 128 + 3 * 128);
  EXPECT_EQ(Victim().thrown_offset_y, -10 * 128 + 40 * 128);
  EXPECT_EQ(Victim().prev_x, Victim().x);

  Grab();
  // In the anchored form the thrower gets behaviour 200 with the 4 and the rotation as its
  // parameters. The victim is placed at the final position, 1000 + 2560, with no offset left to
  // follow.
  VdxEffect anchored = Item(14, 30, {20, -10, 2500, 0, 0, 0, 0, 0, 0, 0, 4, 1});
  ThrowControlEx(&Thrower(), &anchored);
  EXPECT_EQ(Thrower().behaviour, 200);
  EXPECT_EQ(Thrower().behaviour_params[0], 4);
  EXPECT_EQ(Thrower().behaviour_params[1], 2500);
  EXPECT_EQ(Victim().x, 1000 + 20 * 128);
  EXPECT_EQ(Victim().thrown_offset_x, 0);
}

TEST_F(FrameEffectsTest, AnExtendedThrowsVictimFlagsKeepItsFrameOrDrawItBelow) {
  ThrowerScaleWord(1);
  fixture::VdxBuilder victim;
  victim.Pattern(0).MoskFrame(1, 9);
  victim.Pattern(30).MoskFrame(2, 9);
  // In p5, bit 1 releases. In p8, bit 1 keeps the victim's pattern and ticks, but only together
  // with a release, and bit 2 draws it one step below the thrower: 100 - 1 = 99.
  struct Case {
    const char* what;
    int32_t p5, p8;
    uint32_t want_pattern;
    uint32_t want_ticks;
    int16_t want_priority;
  } cases[] = {
      {"a release that keeps the victim's frame", 1, 1, 0, 3, 120},
      {"the keep flag without a release poses the victim", 0, 1, 30, 0, 120},
      {"a release without the flag poses it", 1, 0, 30, 0, 120},
      {"drawn below the thrower", 0, 2, 30, 0, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseCharaData(1, victim);
    // Nonzero ticks tell a kept frame from a new pose, which starts again at 0.
    Victim().ticks = 3;
    Victim().draw_priority = 120;
    Thrower().draw_priority = 100;
    Grab();
    VdxEffect e = Item(14, 30, {0, 0, 0, c.p5, 0, 0, c.p8});
    ThrowControlEx(&Thrower(), &e);
    EXPECT_EQ(Victim().pattern, c.want_pattern);
    EXPECT_EQ(Victim().ticks, c.want_ticks);
    EXPECT_EQ(Victim().draw_priority, c.want_priority);
    EXPECT_EQ(Victim().thrown, c.p5 & 1 ? 0 : 1);
  }
}

TEST_F(FrameEffectsTest, AThrowOfNothingDoesNothingAndTheListGoesOn) {
  fixture::VdxBuilder b;
  b.Pattern(0).Frame(1, 9);
  // The throw and the damage find no held object. The last item, a round-end count, shows that
  // neither of them stops the list.
  b.Pattern(1).Frame(2, 9).Effect(4, 200, {10, 10}).Effect(5, 1, {100}).Effect(6, 253);
  UseCharaData(0, b);
  Thrower().pattern = 1;
  SetPattern(&Thrower());
  EnterFrame(&Thrower());
  EXPECT_EQ(RoundEndCounter, 1u);
  EXPECT_EQ(Victim().pattern, 0u);
  EXPECT_EQ(Victim().life, 11400);
}

TEST_F(FrameEffectsTest, HeldDamageHurtsReversesAndChargesTheHeldObject) {
  Grab();
  // 700 comes off the life and 200 off the recoverable life. The 3 is the hit effect kind and 88
  // an extra sound slot, so two sounds are requested.
  VdxEffect damage = Item(5, 1, {700, 0, 3, 88, 0, 200});
  HeldDamage(&damage, &Thrower());
  EXPECT_EQ(Victim().life, 11400 - 700);
  EXPECT_EQ(Victim().recoverable_life, 11400 - 200);
  EXPECT_EQ(HudSideStates[Victim().slot & 1u].FlashCount, 24) << "the victim's life bar flashes";
  EXPECT_EQ(SeRequests[88], 1);
  EXPECT_EQ(SeRequests[3], 1) << "the sound of hit effect kind 3";

  RoundEndState = 1;
  HeldDamage(&damage, &Thrower());
  EXPECT_EQ(Victim().life, 11400 - 700) << "no damage once the round is over";
  // Opened again so that the turn and the charges below run in a live round.
  RoundEndState = 0;

  VdxEffect turn = Item(5, 2);
  uint8_t facing = Victim().facing;
  HeldDamage(&turn, &Thrower());
  EXPECT_NE(Victim().facing, facing);

  // The sum is kept between 0 and 30000: the -40000 is more than was gained, so it ends at 0, not
  // below.
  for (int32_t gain : {29000, 5000, -40000}) {
    VdxEffect charge = Item(5, 3, {gain});
    HeldDamage(&charge, &Thrower());
  }
  EXPECT_EQ(Victim().magic_circuit, 0);
  VdxEffect charge = Item(5, 3, {31000});
  HeldDamage(&charge, &Thrower());
  EXPECT_EQ(Victim().magic_circuit, 30000);

  Thrower().held_object = nullptr;
  EXPECT_EQ(HeldDamage(&damage, &Thrower()), 0);
}

TEST_F(FrameEffectsTest, OnePerListSoundsPlayOnlyTheFirst) {
  fixture::VdxBuilder b;
  // p8 = 2 marks a one-per-list sound. The third item lacks the mark and is still refused, because
  // the first one has already played.
  b.Pattern(0).Frame(1, 9);
  b.Pattern(1).Frame(2, 9)
      .Effect(9, 0, {5, 0, 0, 0, 0, 0, 2})
      .Effect(9, 0, {6, 0, 0, 0, 0, 0, 2})
      .Effect(9, 0, {7, 0, 0, 0, 0, 0, 0});
  UseCharaData(0, b);
  Thrower().pattern = 1;
  SetPattern(&Thrower());
  EnterFrame(&Thrower());
  EXPECT_EQ(SeRequests[5], 1);
  EXPECT_EQ(SeRequests[6], 0);
  EXPECT_EQ(SeRequests[7], 0) << "after a one-per-list sound the list plays no other";
}

TEST_F(FrameEffectsTest, AChanceDrawnFromStreamTwoLeavesTheMainCounterAlone) {
  RandSeedStream(2, 4242);
  RandSeedStream(kMainRandStream, 77);
  int played = 0;
  for (int i = 0; i < 400; ++i) {
    SeRequests.fill(0);
    // Cleared by hand because the handler is called without a list; a sound played earlier could
    // otherwise silence this one.
    Thrower().list_sound_played = 0;
    uint32_t before = g_RandomStreams.draw_count;
    // p3 = 256 acts as a chance of about one half, and the last word, 1, moves the draw to stream
    // 2. draw_count follows the main stream only, so it must not change.
    VdxEffect e = Item(9, 0, {5, 256, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    played += PlaySoundEffect(&e, &Thrower());
    EXPECT_EQ(g_RandomStreams.draw_count, before);
  }
  // Half of 400 is 200 with a standard deviation of 10, so these bounds lie six deviations out.
  EXPECT_GT(played, 140);
  EXPECT_LT(played, 260);
  uint32_t before = g_RandomStreams.draw_count;
  VdxEffect main_stream = Item(9, 0, {5, 256, 4});
  PlaySoundEffect(&main_stream, &Thrower());
  EXPECT_GE(g_RandomStreams.draw_count, before + 1);
}

// Mode 0 takes p2 as the slot itself. Mode 1 adds 400 and 250 per character slot: for slot 3, 400
// + 750 + 349 = 1499 passes and 350 gives 1500, which is refused. The limit is applied to the
// final slot, not to p2.
TEST_F(FrameEffectsTest, OnlySlotsBelowFifteenHundredAreRequested) {
  struct Case {
    uint32_t mode;
    int32_t p2;
    uint8_t slot;
    int requested;  // -1: none
  } cases[] = {
      {0, 1499, 0, 1499}, {0, 1500, 0, -1}, {0, -3, 0, -1},
      {1, 249, 3, 400 + 750 + 249}, {1, 349, 3, 400 + 750 + 349}, {1, 350, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 10000 + c.p2);
    SeRequests.fill(0);
    Thrower().list_sound_played = 0;
    Thrower().slot = c.slot;
    VdxEffect e = Item(9, c.mode, {c.p2});
    PlaySoundEffect(&e, &Thrower());
    if (c.requested < 0) {
      EXPECT_EQ(RequestedSlots(), 0);
    } else {
      EXPECT_EQ(SeRequests[static_cast<size_t>(c.requested)], 1);
      EXPECT_EQ(RequestedSlots(), 1);
    }
  }
}

TEST_F(FrameEffectsTest, ASoundWithTheCutWordStopsTheCharactersSoundsForBothSlotKinds) {
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    Thrower().slot = 1;
    Thrower().list_sound_played = 0;
    // A voice in the block of character slot 1, which runs from 650.
    const size_t voice = 400 + 250 + 7;
    BattleSeState.started[voice] = 1;
    VdxEffect e = Item(9, mode, {5, 0, 0, 1});
    PlaySoundEffect(&e, &Thrower());
    EXPECT_EQ(BattleSeState.started[voice], 0) << "the character's voice goes on";
  }
}

TEST_F(FrameEffectsTest, CandidateSoundsPickOneOfTheGivenNumbers) {
  RandSeedStream(kMainRandStream, 5);
  for (int i = 0; i < 20; ++i) {
    SeRequests.fill(0);
    // Entries of -1 are skipped, so the draw is between 12 and 30 only. Twenty rounds check that
    // exactly one of them is requested each time.
    VdxEffect e = Item(9, 3, {-1, 12, -1, 30, -1});
    PlaySoundEffect(&e, &Thrower());
    EXPECT_EQ(RequestedSlots(), 1);
    EXPECT_TRUE(SeRequests[400 + 12] == 1 || SeRequests[400 + 30] == 1);
  }
  SeRequests.fill(0);
  // With no usable candidate nothing is requested: 255, 300 and negative numbers are all passed
  // over.
  VdxEffect none = Item(9, 2, {255, 255, 300, -1, -1});
  PlaySoundEffect(&none, &Thrower());
  EXPECT_EQ(RequestedSlots(), 0);
  VdxEffect below = Item(9, 2, {-7, -7, -7, -7, -7});
  PlaySoundEffect(&below, &Thrower());
  EXPECT_EQ(RequestedSlots(), 0);
}

TEST_F(FrameEffectsTest, BehaviourParametersTakeTheGivenWords) {
  VdxEffect set = Item(30, 0, {11, 0, 33});
  Thrower().behaviour_params = {1, 2, 3, 4};
  SetBehaviourParams(&set, &Thrower());
  EXPECT_EQ(Thrower().behaviour_params[0], 11);
  EXPECT_EQ(Thrower().behaviour_params[1], 2) << "a zero word leaves its parameter";
  EXPECT_EQ(Thrower().behaviour_params[2], 33);
  // Number 1 writes one parameter: index 3 gets the low 16 bits of 70000, which is 70000 - 65536 =
  // 4464.
  VdxEffect word = Item(30, 1, {3, 70000});
  SetBehaviourParams(&word, &Thrower());
  EXPECT_EQ(Thrower().behaviour_params[3], static_cast<uint16_t>(70000));
  // The index is one past the last parameter. Nothing is checked afterwards; the call only has to
  // return.
  VdxEffect outside = Item(30, 1, {kBehaviourParamCount, 5});
  SetBehaviourParams(&outside, &Thrower());
}

}  // namespace
