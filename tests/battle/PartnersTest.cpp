// The partners: the tag swap and its wait, the gauges after a swap, the partner call against
// the longer command, the waiting partners' positions and the stock words.
#include "battle/BattleCommands.h"

#include <gtest/gtest.h>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleFixture.h"
#include "scenes/GameMode.h"

namespace {

class PartnersTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    PlaceCharacters(4);
    UseHandFrames(4, 1);
  }
  void PlayCall(const char* digits_then_d) {
    for (const char* p = digits_then_d; *p; ++p) {
      const bool button = *p == 'D';
      AppendInputHistoryFrame(&BattleCharas[0].input_history, button ? 0 : static_cast<uint8_t>(*p - '0'),
                              button ? 0x8 : 0);
    }
  }
};

TEST_F(PartnersTest, TagRequestWaitsForTheStunToEnd) {
  GameMode = kGameModeTagBit | kGameModeVersus;
  BattleTeams[0].partner_mode = 4;
  Chara(0).hit_stun = 12;
  Chara(0).magic_circuit = 7000;
  Chara(0).life = 5000;
  for (int frame = 0; frame < 3; ++frame) {
    TagSwap();
    EXPECT_EQ(BattleTeams[0].partner_mode, 4u);
    EXPECT_EQ(BattleTeams[0].active_slot, 0u);
  }
  Chara(0).hit_stun = 0;
  Chara(2).vx = 300;
  Chara(2).y = -500;
  TagSwap();
  EXPECT_EQ(BattleTeams[0].partner_mode, 0u);
  EXPECT_EQ(BattleTeams[0].active_slot, 2u);
  EXPECT_EQ(Chara(2).magic_circuit, 7000);  // the gauges follow the swap
  EXPECT_EQ(Chara(2).life, 5000);
  EXPECT_EQ(Chara(2).vx, 0);
  EXPECT_EQ(Chara(2).y, 0);
  EXPECT_EQ(Chara(2).teammate, &Chara(0));
  EXPECT_EQ(Chara(0).standby, 1);
  EXPECT_EQ(Chara(2).standby, 0);
  EXPECT_EQ(Chara(0).knockdown_counter, 1);
  EXPECT_EQ(Chara(2).air_jumps, 127);
  // A held character (special word set) does not hold the swap back.
  BattleTeams[0].partner_mode = 4;
  Chara(2).hit_stun = 5;
  Chara(2).special_word = 10001;
  TagSwap();
  EXPECT_EQ(BattleTeams[0].active_slot, 0u);
}

TEST_F(PartnersTest, AssistSwapGaugesAndHalvedRecoverableLoss) {
  struct Case {
    uint32_t mode;
    int32_t outgoing_life;
    uint32_t next_mode;
  } cases[] = {{255, 4000, 100}, {255, 0, 101}, {256, 4000, 0}};
  for (const Case& c : cases) {
    BattleTeams[0].active_slot = 0;
    GameMode = kGameModePartnerBit | kGameModeVersus;
    BattleTeams[0].partner_mode = c.mode;
    Chara(0).life = c.outgoing_life;
    Chara(0).magic_circuit = 12000;
    Chara(0).gauge_mode = 2;
    Chara(0).gauge_mode_timer = 300;
    Chara(0).mode_length = 40;
    Chara(2).life = 8000;
    Chara(2).recoverable_life = 10001;
    Chara(2).magic_circuit = 0;
    TagSwap();
    EXPECT_EQ(BattleTeams[0].active_slot, 2u);
    EXPECT_EQ(BattleTeams[0].partner_mode, c.next_mode);
    EXPECT_EQ(Chara(2).magic_circuit, 12000);
    EXPECT_EQ(Chara(2).gauge_mode, 2);
    EXPECT_EQ(Chara(2).gauge_mode_timer, 300);
    EXPECT_EQ(Chara(2).mode_length, 40);
    EXPECT_EQ(Chara(2).life, 8000);  // an assist keeps its own life
    EXPECT_EQ(Chara(2).recoverable_life, 9000);
  }
}

TEST_F(PartnersTest, TheLongCommandWinsWhenTheSideCouldPay) {
  if (!fixture::PatternRequestsTaken()) GTEST_SKIP() << "pattern requests are not taken yet";
  struct Case {
    const char* input;
    int32_t circuit;
    uint8_t gauge_mode;
    int result;
    uint32_t partner_mode;
  } cases[] = {
      {"0202020D", 10000, 0, 0, 0},  // "020202D" matches too: left to the other action
      {"0202020D", 9999, 0, 1, 1},
      {"0202020D", 0, 2, 0, 0},
      {"00202D", 10000, 0, 1, 1},  // only the short command
      {"0D", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    BattleCharas[0].input_history = InputHistory{};
    BattleTeams[0].partner_mode = 0;
    Chara(0).pattern = 0;
    Chara(0).pattern_request = kNoRequest;
    Chara(0).pattern_request_priority = -1;
    Chara(0).magic_circuit = c.circuit;
    Chara(0).gauge_mode = c.gauge_mode;
    PlayCall(c.input);
    EXPECT_EQ(PartnerCall(&Chara(0)), c.result) << c.input << " " << c.circuit;
    EXPECT_EQ(BattleTeams[0].partner_mode, c.partner_mode) << c.input << " " << c.circuit;
    EXPECT_EQ(Chara(0).pattern_request, c.result ? 53 : kNoRequest);
  }
}

TEST_F(PartnersTest, WaitingPartnersStandAside) {
  // Assist mode: the waiting partner stands at the stage's left limit and counts its frames.
  BattleTeams[0].partner_mode = 0;
  AssistPartnerStep(&Chara(2));
  EXPECT_EQ(Chara(2).x, -65536);
  EXPECT_EQ(BattleTeams[0].partner_mode_counter, 1u);
  BattleTeams[0].partner_mode = 101;
  BattleTeams[0].partner_mode_counter = 120;
  AssistPartnerStep(&Chara(2));
  EXPECT_EQ(BattleTeams[0].partner_mode, 0u);
  BattleTeams[0].partner_mode = 200;
  AssistPartnerStep(&Chara(2));
  EXPECT_EQ(BattleTeams[0].partner_mode, 255u);
  // A paired partner standing by waits off the stage with the point character's gauges.
  BattleTeams[0].partner_mode = 0;
  Chara(2).standby = 1;
  Chara(0).facing = 1;
  Chara(0).magic_circuit = 4321;
  PairedPartnerStep(&Chara(2));
  EXPECT_EQ(Chara(2).x, 256000);
  EXPECT_EQ(Chara(2).facing, 1);
  EXPECT_EQ(Chara(2).magic_circuit, 4321);
  // Called: the partner takes over the point role.
  BattleTeams[0].partner_mode = 1;
  Chara(0).x = 1234;
  Chara(1).last_contact = &Chara(0);
  PairedPartnerStep(&Chara(2));
  EXPECT_EQ(BattleTeams[0].active_slot, 2u);
  EXPECT_EQ(BattleTeams[0].partner_mode, 255u);
  EXPECT_EQ(Chara(2).x, 1234);
  EXPECT_EQ(Chara(1).last_contact, &Chara(2));
  EXPECT_EQ(Chara(0).standby, 1);
  EXPECT_EQ(GetActiveMember(&Chara(0)), &Chara(2));
  EXPECT_FALSE(IsActiveMember(&Chara(0)));
  EXPECT_TRUE(IsActiveMember(&Chara(2)));
}

TEST_F(PartnersTest, StockWords) {
  struct Case {
    uint16_t stock, spent;
    int has, ready;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 1, 1}, {2, 1, 1, 0}, {0, 3, 0, 0}};
  for (const Case& c : cases) {
    Chara(0).stock_word = c.stock;
    Chara(0).stock_spent = c.spent;
    EXPECT_EQ(HasStock(&Chara(0)), c.has);
    EXPECT_EQ(StockReady(&Chara(0)), c.ready);
    EXPECT_EQ(StockSpent(&Chara(0)), c.spent);
  }
  // In tag mode the side's words are the active character's.
  GameMode = kGameModeTagBit | kGameModeVersus;
  Chara(0).stock_word = 0;
  Chara(0).stock_spent = 0;
  Chara(2).stock_word = 1;
  Chara(2).stock_spent = 0;
  BattleTeams[0].active_slot = 2;
  EXPECT_EQ(HasStock(&Chara(0)), 1);
}

}  // namespace
