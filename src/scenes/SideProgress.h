// The per-side progress of an arcade game: the route with its position, the counters that the
// battle's end-of-match decision keeps, the side's choice and the per-match record. Also the
// side of the player who started the mode.
#pragma once

#include <array>
#include <cstdint>

constexpr int kSideCount = 2;
constexpr int kRouteRowCount = 128;  // only the first 16 are ever filled
constexpr int kRouteStagesMax = 16;
constexpr uint32_t kRouteRowVSScreen = 0x400;
constexpr int32_t kRouteFlagActive = 1;
constexpr int32_t kRouteFlagInterrupted = 255;
constexpr int kMatchRecordSize = 100;

// One stage of a route, nine words.
struct RouteTableRow {
  int32_t opponent = 255;  // character number
  std::array<int32_t, 3> unset{255, 255, 255};  // not filled from the route file
  int32_t stage = 0;
  int32_t music = 0;
  int32_t flags = 0;   // kRouteRowVSScreen: straight to the VS screen
  int32_t event = 0;   // story script of the stage, -1 none
  int32_t sixth = 0;   // the line's sixth number, kept with the row
};
static_assert(sizeof(RouteTableRow) == 36);

// The eight progress words. Which word holds which counter is our layout: the bonus total
// first, then the story-start marker, then the win counter and the play time.
enum : int {
  kProgressBonusTotal = 0,
  kProgressStoryStart = 1,
  kProgressWinCounter = 2,  // at most 99
  kProgressPlayTime = 3,
  kProgressPerfect = 4,
  kProgressLostRounds = 5,
  kProgressWordCount = 8,
};

struct SideProgressRecord {
  int32_t route_position = 0;  // index of the current stage
  int32_t stage_count = 0;     // rows loaded, 0..16
  int32_t ex_flag = 0;         // 1: the side plays the Ex route file
  std::array<RouteTableRow, kRouteRowCount> route{};
  int32_t route_flag = 0;  // 1 active (the extra route), 255 interrupted by a challenger
  std::array<int32_t, kProgressWordCount> progress{};
  int32_t character = -1;
  int32_t colour = 0;
  int32_t style = 0;
  std::array<uint8_t, kMatchRecordSize> match_record{};
};

extern std::array<SideProgressRecord, kSideCount> SideProgress;
// The side (0 or 1) of the player who started the current mode from the menus.
extern uint8_t PlayerSide;

template <class V>
void VisitFields(V& v, RouteTableRow& r) {
  v("opponent", r.opponent);
  v("unset", r.unset);
  v("stage", r.stage);
  v("music", r.music);
  v("flags", r.flags);
  v("event", r.event);
  v("sixth", r.sixth);
}
template <class V>
void VisitFields(V& v, SideProgressRecord& r) {
  v("route_position", r.route_position);
  v("stage_count", r.stage_count);
  v("ex_flag", r.ex_flag);
  v("route", r.route);
  v("route_flag", r.route_flag);
  v("progress", r.progress);
  v("character", r.character);
  v("colour", r.colour);
  v("style", r.style);
  v("match_record", r.match_record);
}
