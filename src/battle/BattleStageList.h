// The stage list: the stages 1 to 99 of ".\Bg\BgList.ini", the random stage pick and the
// test whether the loaded stage is a given entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int kStageListSize = 100;
constexpr size_t kStageDataFileSize = 32;

struct StageListEntry {
  char DataFile[kStageDataFileSize] = {};  // base name of the stage files, empty: no file
  int32_t InfoFile = 0;
  int32_t IsSelectAble = 0;
  int32_t IsGiantStage = 0;
  float StageColorVal = 0.0f;  // handed to the blur pass
};

// Indexed by stage number; null where no stage exists. Entry 0 is built in after a load.
extern std::array<StageListEntry*, kStageListSize> StageList;

// 1 on success; 0 when the list file cannot be opened (the current list then stays).
int LoadBgList();
void ReleaseBgList();
// Both outputs get the same stage number: 1 when no stage can be chosen, else one of the
// existing stages drawn with one counted draw of the main stream.
void PickRandomStage(int32_t* stage, int32_t* stage_copy);
// 1 when entry n exists and its DataFile is the name of the loaded stage.
int IsStageName(int32_t n);
// The entry of stage n, or null (n out of range or no entry).
const StageListEntry* GetStageListEntry(int32_t n);
