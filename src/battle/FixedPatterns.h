// The pattern numbers that the engine itself requests of every character, whatever its data:
// the basic moves of the move selection, the reactions and recoveries, the intro, the win and
// lose poses and the gauge activations. A character's data that lacks one of them falls back
// to pattern 0 there; the tools that write character data check their sets against this list.
#pragma once

#include <array>
#include <cstdint>

struct FixedPattern {
  uint16_t number;
  const char* role;
};

inline constexpr std::array kFixedCharaPatterns = {
    FixedPattern{0, "stand"},
    FixedPattern{1, "standing A"},
    FixedPattern{2, "standing B"},
    FixedPattern{3, "standing C"},
    FixedPattern{4, "crouching A"},
    FixedPattern{5, "crouching B"},
    FixedPattern{6, "crouching C"},
    FixedPattern{7, "airborne A"},
    FixedPattern{8, "airborne B"},
    FixedPattern{9, "airborne C"},
    FixedPattern{10, "walk forward"},
    FixedPattern{11, "walk back"},
    FixedPattern{12, "crouch down"},
    FixedPattern{13, "crouch"},
    FixedPattern{14, "stand up"},
    FixedPattern{15, "turn standing"},
    FixedPattern{16, "turn crouching"},
    FixedPattern{17, "guard standing"},
    FixedPattern{18, "guard crouching"},
    FixedPattern{26, "reaction"},
    FixedPattern{30, "hit pattern of reaction kind 7"},
    FixedPattern{35, "jump forward"},
    FixedPattern{36, "jump up"},
    FixedPattern{37, "jump back"},
    FixedPattern{38, "air jump forward"},
    FixedPattern{39, "air jump up"},
    FixedPattern{40, "air jump back"},
    FixedPattern{50, "intro"},
    FixedPattern{52, "win pose"},
    FixedPattern{53, "partner-call pose"},
    FixedPattern{248, "lose pose"},
    FixedPattern{260, "heat activation"},
    FixedPattern{262, "activation on the ground"},
    FixedPattern{263, "activation in the air"},
    FixedPattern{265, "circuit activation"},
    FixedPattern{280, "reaction kinds 7 and 8, first frame"},
    FixedPattern{281, "reaction kinds 7 and 8, at their end"},
    FixedPattern{282, "reaction kind 7 with parameter 2, first frame"},
    FixedPattern{283, "reaction kind 7 with parameter 2, at its end"},
};
