// A roster for the menu tests: ".\charaselect.txt" written from sections and loaded as the
// title and the main menu load it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Quillkit/IniFile.h"
#include "fixtures/BattleTextWriters.h"
#include "scenes/CharaList.h"
#include "support/TempDir.h"

namespace tvos_test {

inline void LoadRoster(const std::vector<fixture::IniSectionSpec>& sections) {
  WriteFile("charaselect.txt", fixture::WriteIniText(sections));
  CIniFile ini;
  ASSERT_TRUE(ini.Open(kCharaSelectListPath));
  LoadCharaSelectList(&ini);
  ini.Delete();
}

}  // namespace tvos_test
