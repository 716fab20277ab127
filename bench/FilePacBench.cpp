// Reading every file of a 50 MB pack of a few thousand entries, against reading the same
// files loose from disk. BM_PackAgainstLooseFiles reports both and their ratio in one run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FilePacFunc/FilePacFunc.h"
#include "fixtures/PackWriter.h"
#include "platform/sys/Clock.h"
#include "support/TempDir.h"

namespace {

// Compares loading the same 3000 files from one pack and loose from disk. Build writes both forms
// once, and ReadAll then loads every path with LoadWholeFile, the pack being registered in
// GameFilePacs or not. The benchmark runs the two in turn and reports the seconds of each and
// their ratio.
constexpr int kFolders = 40;
constexpr int kFilesPerFolder = 75;           // 3000 files
constexpr size_t kTotalBytes = 50u << 20;      // 50 MB

struct Data {
  std::unique_ptr<tvos_test::ScopedTempDir> dir;
  std::vector<std::string> paths;
  uint64_t bytes = 0;
};

Data& Build() {
  // Built on the first call and kept until the process ends, so the temporary directory lasts as
  // long as its paths are in use.
  static Data d = [] {
    Data d;
    d.dir = std::make_unique<tvos_test::ScopedTempDir>();
    std::vector<tvos_fixtures::PackFile> files;
    uint32_t x = 1;
    const size_t count = kFolders * kFilesPerFolder;
    for (int f = 0; f < kFolders; ++f) {
      for (int i = 0; i < kFilesPerFolder; ++i) {
        // Sizes from a few hundred bytes to about 33 KB around the mean.
        x = x * 1103515245u + 12345u;
        size_t mean = kTotalBytes / count;
        // The mean is 17476, so sizes run from 256 to 34951 bytes. The shift drops the generator's
        // low bits, which repeat after short periods. The first file gets 8606 bytes.
        size_t size = 256 + (x >> 8) % (2 * mean - 256);
        std::string data(size, '\0');
        for (size_t k = 0; k < size; ++k) data[k] = static_cast<char>((k * 31 + i) & 0xFF);
        std::string rel = "loose/d" + std::to_string(f) + "/f" + std::to_string(i) + ".bin";
        tvos_test::WriteFile(rel, data);
        // The same name is the pack entry and the path ReadAll asks for, so both forms are read
        // through identical calls.
        std::string game = ".\\loose\\d" + std::to_string(f) + "\\f" + std::to_string(i) + ".bin";
        d.paths.push_back(game);
        d.bytes += size;
        files.push_back({game, std::move(data)});
      }
    }
    tvos_fixtures::PackOptions o;
    o.seed = 0x12345678;
    o.scramble_content = true;
    std::string pack;
    tvos_fixtures::WritePack(files, o, &pack);
    tvos_test::WriteFile("bench.p", pack);
    return d;
  }();
  return d;
}

double ReadAll(const Data& d, bool from_pack) {
  // Closing first keeps a pack left open from answering the loose run. Opening the pack falls
  // before the clock starts and is not counted.
  CloseAllFilePacs(&GameFilePacs);
  if (from_pack) AddFilePac(&GameFilePacs, "./bench.p");
  int64_t start = plat::SystemClock().PerfCounter();
  uint64_t sum = 0;
  for (const std::string& p : d.paths) {
    uint8_t* block = LoadWholeFile(p.c_str());
    // A null block adds nothing to the sum, and free accepts null.
    if (block) sum += block[0];
    std::free(block);
  }
  benchmark::DoNotOptimize(sum);
  int64_t end = plat::SystemClock().PerfCounter();
  CloseAllFilePacs(&GameFilePacs);
  return double(end - start) / double(plat::SystemClock().PerfFrequency());
}

void BM_PackAgainstLooseFiles(benchmark::State& state) {
  Data& d = Build();
  ReadAll(d, true);  // warm the page cache for both forms
  ReadAll(d, false);
  double pack = 0, loose = 0;
  for (auto _ : state) {
    pack += ReadAll(d, true);
    loose += ReadAll(d, false);
  }
  state.counters["pack_s"] = benchmark::Counter(pack, benchmark::Counter::kAvgIterations);
  state.counters["loose_s"] = benchmark::Counter(loose, benchmark::Counter::kAvgIterations);
  // A ratio of totals, equal to that of the averages above; over 1 means the pack took longer.
  state.counters["pack_to_loose"] = loose > 0 ? pack / loose : 0;
  state.counters["files"] = static_cast<double>(d.paths.size());
  // Doubled because each iteration reads the whole set twice.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.bytes * 2));
}
BENCHMARK(BM_PackAgainstLooseFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
