// Golden pictures kept in the repository: a test compares its picture with the stored one,
// and a run with --update-golden (or TVOS_UPDATE_GOLDEN=1) writes the picture instead, to
// be looked at before it is committed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tvos_test {

inline bool UpdateGoldenRequested() {
  if (const char* e = std::getenv("TVOS_UPDATE_GOLDEN"); e && *e && *e != '0') return true;
  for (const std::string& a : ::testing::internal::GetArgvs()) {
    if (a == "--update-golden") return true;
  }
  return false;
}

// The stored file `name` under tests/<module>/golden/.
inline std::string GoldenPath(const std::string& module, const std::string& name) {
  return std::string(TVOS_SOURCE_DIR) + "/tests/" + module + "/golden/" + name;
}

}  // namespace tvos_test
