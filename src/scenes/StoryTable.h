// The arcade route tables under ".\story\battle\": one file per character name (and its Ex
// variant) holding one or more routes of up to 16 stages, one of which is copied into a
// side's progress record; and the display-line routine of the story readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "scenes/SideProgress.h"

constexpr const char kStoryBattleFolder[] = ".\\story\\battle\\";
constexpr int32_t kRouteRowUnset = 255;
constexpr int kDisplayLineMax = 511;  // bytes, the terminating zero not counted

// Zeroes the record's 128 rows, sets words 0 to 3 of every row to 255 and the stage count
// to 0.
void ResetBattleTable(SideProgressRecord* record);

// Fills side `side`'s route from the table of `character` (the Ex table when the side's Ex
// flag is 1); `route` picks the route, or a negative value draws it from the main random
// stream. Returns the route index used (0 when no table was read). A missing table, and a
// route that yields no rows, give one stage against character 0.
int32_t LoadStoryBattleTable(int32_t character, int32_t side, int32_t route);
// The same from a table's text (`size` bytes, no terminator needed) into a reset record.
int32_t ReadStoryBattleTable(const char* text, size_t size, int32_t route, SideProgressRecord* record);

// The display form of a story text. Mode 0 keeps CR LF pairs and ends at "\", mode 1 ends
// at the first CR, any other mode drops CR and "\"; "<...>" parts are always dropped. The
// text is walked two bytes at a time (Shift-JIS), so the special bytes count only where a
// step starts. At most kDisplayLineMax bytes, zero-ended.
std::unique_ptr<char[]> ExtractTextLine(const char* text, int mode);
