// What a peer's hello and battle settings carry is held to the ranges this program plays
// with where the program's transport receives it: forged values from a raw peer, read back
// as the select screen and the battle set-up read them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "NetTestPeers.h"
#include "battle/BattleSetup.h"
#include "net/NetVSMode.h"
#include "net/RandCodeProtect.h"
#include "net/WSServerClient.h"
#include "scenes/GameMode.h"

namespace {

using net_test::Bytes;

constexpr uint32_t kNone = 0xFFFFFFFFu;  // -1, "not chosen"

// A hello that passes every check, carrying this versus record.
std::vector<uint8_t> HelloWithRecord(const uint32_t (&record)[7]) {
  uint8_t block[net::kHelloBlockBytes] = {};
  CRandEncodeDataProtect enc;
  enc.SetSeed(99, 0);
  enc.ScrambleEncode(block, sizeof block);
  Bytes b;
  b.U32(4).U32(99).U32(enc.running_sum);
  b.b.insert(b.b.end(), block, block + sizeof block);
  b.U32(1).U32(0).U32(0);
  for (uint32_t w : record) b.U32(w);
  return b.b;
}

// The program's own transport hosting a raw peer.
class PeerValues : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_mode_ = NetVSMode;
    saved_rules_ = g_BattleRules;
    saved_game_mode_ = GameMode;
    CWSServerClient& t = WSServerClient;
    t.Init();
    ASSERT_EQ(t.OpenListenSocket(window_.get(), "0"), 0u);
    ASSERT_EQ(t.StartListening(), 0u);
    ASSERT_TRUE(peer_.Connect(net_test::ListenPort(t)));
    ASSERT_TRUE(Pump([&] { return t.link_status == CWSServerClient::kLinkUp; }));
  }
  void TearDown() override {
    WSServerClient.Init();
    NetVSMode = saved_mode_;
    g_BattleRules = saved_rules_;
    GameMode = saved_game_mode_;
  }
  bool Pump(const std::function<bool()>& done) {
    return net_test::WaitFor([&] {
      plat::WindowMessage m;
      while (window_->PollMessage(m)) {
        if (m.id == CWSServerClient::kSocketMessage) WSServerClient.OnNetSocketEvent(m.wparam, m.lparam);
      }
      return done();
    });
  }
  // Sends the message and waits until the transport has taken it.
  void Deliver(const std::vector<uint8_t>& bytes, uint32_t event) {
    WSServerClient.last_event = 0;
    ASSERT_TRUE(peer_.Send(bytes));
    ASSERT_TRUE(Pump([&] { return WSServerClient.last_event == event; }));
  }

  std::unique_ptr<plat::Window> window_ = plat::Window::CreateHeadless({});
  net_test::RawTcp peer_;
  NetVSModeFlags saved_mode_;
  BattleRules saved_rules_;
  uint32_t saved_game_mode_ = 0;
};

// The rules the host sends: the battle plays by them, and the round call draws the wins
// digit from its glyph strip of three.
TEST_F(PeerValues, BattleSettingsAreHeldToTheOptionsRanges) {
  struct Case {
    const char* name;
    uint32_t wins, timer, damage;
    int32_t held_wins, held_timer, held_damage;
  } cases[] = {
      {"lowest", 1, 0, 0, 1, 0, 0},
      {"highest", 3, 4, 4, 3, 4, 4},
      {"no rounds", 0, 2, 2, 2, 2, 2},
      {"one beyond", 4, 5, 5, 2, 2, 2},
      {"largest signed", 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 2, 2, 2},
      {"negative", 0x80000000u, kNone, 0xFFFFFFFEu, 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deliver(Bytes().U32(16).U32(0x1234).U32(c.wins).U32(c.timer).U32(c.damage).U32(kNone).U32(kNone).b, 16);
    EXPECT_EQ(WSServerClient.battle_settings[net::kSettingsSeed], 0x1234u);
    NetVSMode.linkUp = 1;
    GameMode = kGameModeVersus;
    SetupBattleSettings();
    EXPECT_EQ(g_BattleRules.wins_needed, c.held_wins);
    EXPECT_EQ(g_BattleRules.timer_speed, c.held_timer);
    EXPECT_EQ(g_BattleRules.damage_level, c.held_damage);
  }
}

// The peer's choices in its hello: the select screen and the battle set-up take them as
// they are, so a value beyond the game's lists becomes "not chosen" (colour 0).
TEST_F(PeerValues, TheHellosVersusRecordIsHeldToTheGamesLists) {
  struct Case {
    const char* name;
    uint32_t sent[7];
    NetSelectionBlock held;
  } cases[] = {
      {"highest", {36, 35, 2, 7, 9, 99, 99}, {36, 35, 2, 99, 99}},
      {"fresh record", {kNone, 0, kNone, 0, 0, kNone, kNone}, {-1, 0, kNone, kNone, kNone}},
      {"one beyond", {37, 36, 3, 0, 0, 100, 100}, {-1, 0, kNone, kNone, kNone}},
      {"below", {0xFFFFFFFEu, kNone, 0xFFFFFFFEu, 0, 0, 0xFFFFFFFEu, 0xFFFFFFFEu}, {-1, 0, kNone, kNone, kNone}},
      {"largest signed", {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0, 0, 0x7FFFFFFFu, 0x7FFFFFFFu},
       {-1, 0, kNone, kNone, kNone}},
      {"smallest signed", {0x80000000u, 0x80000000u, 0x80000000u, 0, 0, 0x80000000u, 0x80000000u},
       {-1, 0, kNone, kNone, kNone}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deliver(HelloWithRecord(c.sent), CWSServerClient::kHelloAccepted);
    const NetSelectionBlock peer = NetSelection(1);
    EXPECT_EQ(peer.character, c.held.character);
    EXPECT_EQ(peer.palette, c.held.palette);
    EXPECT_EQ(peer.style, c.held.style);
    EXPECT_EQ(peer.stage, c.held.stage);
    EXPECT_EQ(peer.music, c.held.music);
    // The win streak is a count the program only raises and clears.
    EXPECT_EQ(WSServerClient.peer_vs_data.words[net::kVsWinStreak], c.sent[net::kVsWinStreak]);
  }
}

}  // namespace
