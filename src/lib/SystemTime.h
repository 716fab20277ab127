// The date-time record of the library's files and dates: year, month, day of week, day,
// hour, minute, second and milliseconds, 16 bits each.
#pragma once

#include <cstdint>

namespace lib {

struct SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day_of_week = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

}  // namespace lib
