// The library's date-time value with its text formats and the checks of YYYYMMDD and
// HHMMSS numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/SystemTime.h"

namespace lib {

class CDate {
 public:
  CDate() = default;
  virtual ~CDate() = default;

  // Each writes into a buffer of `size` bytes, cut to fit and always terminated.
  // "%04d-%02d-%02d %02d：%02d.%02d-%04d" (the colon is the full-width one).
  virtual void FormatLong(char* out, size_t size) const;
  virtual void FormatDateOnly(char* out, size_t size) const;
  // "%02d：%02d.%02d-%04d"
  virtual void FormatTimeWide(char* out, size_t size) const;
  // "%04d-%02d-%02d %02d:%02d'%02d''%04d'''"
  virtual void FormatStamp(char* out, size_t size) const;
  // "%04d-%02d-%02d"
  virtual void FormatDate(char* out, size_t size) const;
  // "%02d:%02d.%02d-%04d"
  virtual void FormatTime(char* out, size_t size) const;

  // Fills the value with the local time now.
  void SetNow();

  // Upper bounds only: month 0 and day 0 pass, and the day is not checked against the month.
  static bool IsValidDate(uint32_t yyyymmdd);
  static bool IsValidTime(uint32_t hhmmss);

  SystemTime time;
};

}  // namespace lib
