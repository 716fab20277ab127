// System services of the utility library beyond platform/sys: the local date and time, the
// times of a file, and opening a file with the desktop's default program.
#pragma once

#include <cstdint>
#include <string_view>

namespace plat {

// A broken-down local time (the fields the system's date records carry).
struct DateTime {
  uint16_t year = 0;
  uint16_t month = 0;        // 1..12
  uint16_t day_of_week = 0;  // 0 Sunday
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

DateTime LocalNow();

// Local times of a file (CP932 game path). Creation is the birth time where the file
// system keeps one, else the last status change. False when the file cannot be asked.
bool GetFileDateTimes(std::string_view cp932_path, DateTime* creation, DateTime* last_access,
                      DateTime* last_write);

// Starts the desktop's opener for the file and does not wait for it. Without a display
// nothing is started and false is returned.
bool OpenWithDefaultApp(std::string_view cp932_path);

}  // namespace plat
