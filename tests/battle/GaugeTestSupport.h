// A battle of two builder-made characters whose type records and gauge constants the test
// sets; both are put back afterwards.
#pragma once

#include "battle/BattleConstants.h"
#include "battle/BattleFixture.h"

namespace fixture {

class GaugeFixture : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    saved_types_ = BattleTypeParams;
    saved_start_ = MC_PlusHoseiStart;
    saved_max_ = MC_PlusHoseiMax;
    saved_charge_ = {MC_ChargeCntPlus, MC_ChargePlus, MC_ChargePlusMax};
    BattleTypeParams = {};
    PlaceCharacters(2);
  }
  void TearDown() override {
    BattleTypeParams = saved_types_;
    MC_PlusHoseiStart = saved_start_;
    MC_PlusHoseiMax = saved_max_;
    MC_ChargeCntPlus = saved_charge_[0];
    MC_ChargePlus = saved_charge_[1];
    MC_ChargePlusMax = saved_charge_[2];
    BattleFixture::TearDown();
  }
  // Type 0 with every ratio and factor 1.0 and a circuit of 30000.
  BattleTypeParam& NeutralType() {
    BattleTypeParam& t = BattleTypeParams[0];
    t.MagicCircuitMax = 30000;
    t.AttackRatio_Heat = t.AttackRatio_Max = t.AttackRatio_CrimsonHeat = 1.0f;
    t.DefenceRatio_Heat = t.DefenceRatio_Max = t.DefenceRatio_CrimsonHeat = 1.0f;
    t.DamageVal_Ground = t.DamageVal_Air = t.DamageVal_Crouch = 1.0f;
    t.MC_PlusVal = 1.0f;
    t.VSDamageVal = 1.0f;
    return t;
  }

 private:
  std::array<BattleTypeParam, kBattleTypeCount> saved_types_{};
  float saved_start_ = 0.0f;
  float saved_max_ = 0.0f;
  std::array<int32_t, 3> saved_charge_{};
};

}  // namespace fixture
