// The stage list read from ".\Bg\BgList.ini" and the random stage pick.
#include "battle/BattleStageList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/IniFile.h"
#include "battle/BattleStage.h"
#include "shell/RandomStreams.h"

// Reads numbered sections of an ini file into heap entries and answers lookups, a random pick and
// a name comparison from them. LoadBgList rebuilds the shared table that the other functions read,
// and the table owns its entries, so ReleaseBgList deletes them and invalidates pointers obtained
// from GetStageListEntry. A null slot means that the number cannot be used.
std::array<StageListEntry*, kStageListSize> StageList{};

namespace {

constexpr char kStageListPath[] = ".\\Bg\\BgList.ini";
// Stages that are never drawn at random, even when they exist.
constexpr int32_t kRandomExclusions[] = {55, 57, 58, 99};

// A missing key gives 0. Where long is wider than 32 bits, the two tests clamp the parsed number
// instead of letting the cast cut it.
int32_t IniInt(CIniFile2* ini, const char* section, const char* key) {
  const char* v = ini->FindValue(section, key);
  if (!v) return 0;
  const long n = std::strtol(v, nullptr, 10);
  if (n > INT32_MAX) return INT32_MAX;
  if (n < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(n);
}

float IniFloat(CIniFile2* ini, const char* section, const char* key) {
  const char* v = ini->FindValue(section, key);
  return v ? std::strtof(v, nullptr) : 0.0f;
}

bool IsRandomExcluded(int32_t n) {
  for (int32_t x : kRandomExclusions) {
    if (x == n) return true;
  }
  return false;
}

}  // namespace

void ReleaseBgList() {
  for (StageListEntry*& e : StageList) {
    delete e;
    e = nullptr;
  }
}

int LoadBgList() {
  CIniFile2 ini;
  if (!ini.Open(kStageListPath)) return 0;
  // Released only after the file has opened, so a failed open leaves the old entries usable. It
  // also nulls the slots that the loop below skips.
  ReleaseBgList();
  StageList[0] = new StageListEntry();
  StageList[0]->IsSelectAble = 1;
  for (int n = 1; n < kStageListSize; ++n) {
    char section[16];
    std::snprintf(section, sizeof section, "Bg_%03d", n);
    if (!ini.FindValue(section, nullptr)) continue;
    auto* entry = new StageListEntry();
    ini.GetValueString(section, "DataFile", entry->DataFile, sizeof entry->DataFile);
    // An entry that names a file is kept only if that file has a size other than 0; an entry
    // without a DataFile skips this test and stays.
    if (entry->DataFile[0] != '\0') {
      char path[64];
      std::snprintf(path, sizeof path, "%s%s%s.dat", ".\\Bg", "\\", entry->DataFile);
      if (GetFileSizeByName(path) == 0) {
        delete entry;
        continue;
      }
    }
    entry->InfoFile = IniInt(&ini, section, "InfoFile");
    entry->IsSelectAble = IniInt(&ini, section, "IsSelectAble");
    entry->IsGiantStage = IniInt(&ini, section, "IsGiantStage");
    entry->StageColorVal = IniFloat(&ini, section, "StageColorVal");
    StageList[static_cast<size_t>(n)] = entry;
  }
  return 1;
}

void PickRandomStage(int32_t* stage, int32_t* stage_copy) {
  *stage = 1;
  *stage_copy = 1;
  std::array<int32_t, kStageListSize> candidates{};
  int32_t count = 0;
  // Packs the usable numbers without gaps: with entries 1, 3 and 55 the candidates are 1 and 3,
  // and a draw of 7 gives 7 % 2 = 1, stage 3.
  for (int32_t n = 1; n < kStageListSize; ++n) {
    if (StageList[static_cast<size_t>(n)] && !IsRandomExcluded(n)) candidates[static_cast<size_t>(count++)] = n;
  }
  // Leaves before the draw, so an empty list does not advance the stream.
  if (count == 0) return;
  // One counted draw on the main stream, so replays and both peers pick the same stage.
  const int32_t value = RandNext();
  *stage = candidates[static_cast<size_t>(value % count)];
  *stage_copy = *stage;
}

const StageListEntry* GetStageListEntry(int32_t n) {
  if (n < 0 || n >= kStageListSize) return nullptr;
  return StageList[static_cast<size_t>(n)];
}

// Compares names, not numbers: two entries with the same DataFile both match.
int IsStageName(int32_t n) {
  const StageListEntry* e = GetStageListEntry(n);
  const StageListEntry* current = GetStageListEntry(CurrentStage.index);
  if (!e || !current) return 0;
  // The current stage's name is the path of its file; the list entry it was read from names it.
  return std::strcmp(current->DataFile, e->DataFile) == 0 ? 1 : 0;
}
