// The data sets of the battle slots; the loader fills them.
#include "battle/CharaDataSet.h"

std::array<CharaDataSet, kCharaDataSetCount> CharaDataSets{};
