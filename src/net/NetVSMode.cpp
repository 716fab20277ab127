// The network versus words.
#include "net/NetVSMode.h"

#include "net/WSServerClient.h"

NetVSModeFlags NetVSMode;
NetSessionWordsRecord NetSessionWords;
uint32_t NetVSSelectStartMode = 0;
uint32_t& NetSharedSeed = WSServerClient.battle_settings[net::kSettingsSeed];

NetAgreedRules NetAgreedBattleRules() {
  const uint32_t* block = WSServerClient.battle_settings;
  return NetAgreedRules{static_cast<int32_t>(block[net::kSettingsWins]),
                        static_cast<int32_t>(block[net::kSettingsTimerSpeed]),
                        static_cast<int32_t>(block[net::kSettingsDamageLevel])};
}

int IsNetVSMatchingWait() {
  return NetVSMode.matching == 1 && NetVSMode.active == 1 && NetVSMode.linkUp != 1 ? 1 : 0;
}
