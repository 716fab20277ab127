// Ini lookups on a character-select-sized file: sections come from the index built at
// open time, values from a scan of one section's lines.
#include <benchmark/benchmark.h>

#include <string>

#include "Quillkit/IniFile.h"

namespace {

std::string MakeText(int sections) {
  std::string t = "// list\r\n";
  for (int i = 0; i < sections; ++i) {
    char head[32];
    std::snprintf(head, sizeof head, "[CharaNo_%03d]\r\n", i);
    t += head;
    t += "Name=Chara\r\nFile1=.\\data\\a.txt\r\nFile2=.\\data\\b.txt\r\nGiantFlag=0\r\nTagType=1\r\n";
  }
  return t;
}

void BM_IniOpenText(benchmark::State& state) {
  std::string text = MakeText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CIniFile ini;
    ini.OpenText(text.c_str());
    benchmark::DoNotOptimize(ini.SectionCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IniOpenText)->Arg(200);

void BM_IniFindValue(benchmark::State& state) {
  std::string text = MakeText(200);
  CIniFile ini;
  ini.OpenText(text.c_str());
  char section[32], value[64];
  int i = 0;
  for (auto _ : state) {
    std::snprintf(section, sizeof section, "CharaNo_%03d", i++ % 200);
    benchmark::DoNotOptimize(ini.GetValueString(section, "TagType", value, sizeof value));
  }
}
BENCHMARK(BM_IniFindValue);

}  // namespace
