// Whole installs with the scripted windows: a few large files (the mapped view and the
// big buffer) and many small ones (one listing, open and progress step each).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "installer/InstallFlow.h"
#include "platform/setupui/ScriptedSetupUi.h"
#include "support/TempDir.h"

namespace {

// Builds a small setup tree in a temporary directory, points the home and XDG variables into it,
// and times complete runs of the installer's main function. The two benchmarks differ only in file
// count and size.
void RunInstalls(benchmark::State& state, int files, size_t size) {
  tvos_test::ScopedTempDir dir;
  std::filesystem::path home = dir.path() / "home";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  std::string setup = "Bench@Game@game@";
  // Three named fields plus 25 NULL ones, 28 in total, each ended by @.
  for (int i = 4; i <= 28; ++i) setup += "NULL@";
  tvos_test::WriteFile("setup.dat", setup);
  for (int i = 0; i < files; ++i) tvos_test::WriteFile("Data/f" + std::to_string(i), std::string(size, 'x'));
  InstallerOptions options;
  // The process id keeps two benchmark processes running at once from using the same name.
  options.instanceName = "m_installer-bench-" + std::to_string(getpid());
  for (auto _ : state) {
    plat::ScriptedSetupUi ui("");
    benchmark::DoNotOptimize(InstallerMain(ui, options));
  }
  state.SetBytesProcessed(state.iterations() * files * static_cast<int64_t>(size));
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
}

// 8 files of 8 MiB make 64 MiB a pass, against 4,096,000 bytes for the small files.
void BM_InstallLargeFiles(benchmark::State& state) { RunInstalls(state, 8, size_t{8} << 20); }
void BM_InstallSmallFiles(benchmark::State& state) { RunInstalls(state, 1000, 4096); }

BENCHMARK(BM_InstallLargeFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InstallSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
