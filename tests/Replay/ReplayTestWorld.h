// The few battle records that the replay code reads, set by hand for its tests.
#pragma once

#include <cstdint>

#include "battle/BattleSetup.h"

namespace tvos_test {

class ReplayTestWorld {
 public:
  ReplayTestWorld() { Reset(); }
  ~ReplayTestWorld() { Reset(); }

  void SetSideChara(int side, int32_t chara_no, int32_t style) {
    g_PlayerSetup[side].character = chara_no;
    g_PlayerSetup[side].style = static_cast<uint32_t>(style);
  }
  void ClearSide(int side) { g_PlayerSetup[side].character = -1; }

 private:
  void Reset() { g_PlayerSetup = {}; }
};

}  // namespace tvos_test
