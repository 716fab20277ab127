// lib::CDate formats.
#include "lib/Date.h"

#include <cstdio>

#include "lib/Log.h"
#include "platform/libsys/LibSys.h"

namespace lib {
namespace {

// n is snprintf's result, the length the uncut text would have had, so n >= size means it was cut,
// perhaps inside the full-width colon. With size 4 and hour 12, snprintf keeps "12" and the
// colon's first byte, and the cut leaves "12". Callers have already rejected size 0, which size -
// 1 relies on.
void Finish(char* out, size_t size, int n) {
  if (n >= 0 && static_cast<size_t>(n) >= size) CutAtCharBoundary(out, size - 1);
}

}  // namespace

void CDate::FormatLong(char* out, size_t size) const {
  if (!out || !size) return;
  Finish(out, size, std::snprintf(out, size, "%04d-%02d-%02d %02d：%02d.%02d-%04d", time.year, time.month,
                                  time.day, time.hour, time.minute, time.second, time.milliseconds));
}

void CDate::FormatDateOnly(char* out, size_t size) const { FormatDate(out, size); }

void CDate::FormatTimeWide(char* out, size_t size) const {
  if (!out || !size) return;
  Finish(out, size, std::snprintf(out, size, "%02d：%02d.%02d-%04d", time.hour, time.minute, time.second,
                                  time.milliseconds));
}

void CDate::FormatStamp(char* out, size_t size) const {
  if (!out || !size) return;
  // This format has only single-byte characters, so snprintf's own cut cannot split one and Finish
  // is not needed.
  std::snprintf(out, size, "%04d-%02d-%02d %02d:%02d'%02d''%04d'''", time.year, time.month, time.day,
                time.hour, time.minute, time.second, time.milliseconds);
}

void CDate::FormatDate(char* out, size_t size) const {
  if (!out || !size) return;
  std::snprintf(out, size, "%04d-%02d-%02d", time.year, time.month, time.day);
}

void CDate::FormatTime(char* out, size_t size) const {
  if (!out || !size) return;
  std::snprintf(out, size, "%02d:%02d.%02d-%04d", time.hour, time.minute, time.second, time.milliseconds);
}

void CDate::SetNow() {
  // One clock reading fills all the fields, so they belong to the same instant.
  plat::DateTime d = plat::LocalNow();
  time.year = d.year;
  time.month = d.month;
  time.day_of_week = d.day_of_week;
  time.day = d.day;
  time.hour = d.hour;
  time.minute = d.minute;
  time.second = d.second;
  time.milliseconds = d.milliseconds;
}

bool CDate::IsValidDate(uint32_t n) {
  // 20240131 splits into 2024, 1 and 31. The year test also rejects numbers of more than eight
  // digits.
  return n / 10000 <= 9999 && (n % 10000) / 100 <= 12 && n % 100 <= 31;
}

bool CDate::IsValidTime(uint32_t n) {
  // 235959 splits into 23, 59 and 59 and passes; 240000 fails on the hour.
  return n / 10000 <= 23 && (n % 10000) / 100 <= 59 && n % 100 <= 59;
}

}  // namespace lib
