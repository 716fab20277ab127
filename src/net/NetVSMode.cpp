// The network versus words.
#include "net/NetVSMode.h"

#include "net/WSServerClient.h"

// Gives the battle and the scenes a typed view of words that the transport, WSServerClient, owns.
// Selections are read and written directly in its two versus records, and the agreed rules and the
// seed come from its battle-settings block. No second copy is kept here, so each call sees the
// words as they stand.
NetVSModeFlags NetVSMode;
NetSessionWordsRecord NetSessionWords;
uint32_t NetVSSelectStartMode = 0;
// A reference, not a copy: raising the seed through it changes the word in the settings block
// itself.
uint32_t& NetSharedSeed = WSServerClient.battle_settings[net::kSettingsSeed];

namespace {

CMatchingMatiukeVSData& SelectionRecord(int block) {
  // Block 0 is the local record; any other number selects the peer's.
  return block == 0 ? WSServerClient.own_vs_data : WSServerClient.peer_vs_data;
}

using net::kVsCharacter, net::kVsPalette, net::kVsStyle, net::kVsStage, net::kVsMusic;

}  // namespace

NetSelectionBlock NetSelection(int block) {
  const uint32_t* w = SelectionRecord(block).words;
  return NetSelectionBlock{static_cast<int32_t>(w[kVsCharacter]), w[kVsPalette], w[kVsStyle], w[kVsStage],
                           w[kVsMusic]};
}

void SetNetSelection(int block, const NetSelectionBlock& selection) {
  uint32_t* w = SelectionRecord(block).words;
  w[kVsCharacter] = static_cast<uint32_t>(selection.character);
  w[kVsPalette] = selection.palette;
  w[kVsStyle] = selection.style;
  w[kVsStage] = selection.stage;
  w[kVsMusic] = selection.music;
}

NetAgreedRules NetAgreedBattleRules() {
  const uint32_t* block = WSServerClient.battle_settings;
  return NetAgreedRules{static_cast<int32_t>(block[net::kSettingsWins]),
                        static_cast<int32_t>(block[net::kSettingsTimerSpeed]),
                        static_cast<int32_t>(block[net::kSettingsDamageLevel])};
}

int IsNetVSMatchingWait() {
  return NetVSMode.matching == 1 && NetVSMode.active == 1 && NetVSMode.linkUp != 1 ? 1 : 0;
}
