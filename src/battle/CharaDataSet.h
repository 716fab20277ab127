// The loaded data of one battle slot (hit-judgement, sprite-cut and animation sets, in that
// order), four slots plus a fifth set for the common effects.
#pragma once

#include <array>

struct CVdxData;
struct CBmpParData;
struct CMoskData;

struct CharaDataSet {
  CVdxData* vdx = nullptr;
  CBmpParData* bmp = nullptr;
  CMoskData* mosk = nullptr;
};
constexpr int kCharaDataSetCount = 5;
constexpr int kCommonEffectDataSet = 4;
extern std::array<CharaDataSet, kCharaDataSetCount> CharaDataSets;
