// One periodic save of the four accumulators into a vimk.ini that already holds
// every section: read, update, write a temporary file, flush it to the disk,
// rename, flush the directory. The flushes make it a disk-bound figure.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/settings_file.h"
#include "lib/program_dir.h"

namespace {

void BM_SaveAccumulators(benchmark::State& state) {
    std::string dir = (std::filesystem::temp_directory_path() / "vimk-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    lib::SetProgramDirectoryForTests(dir);
    SaveMainSettings(MainSettings{}, ',');
    EngineSnapshot snapshot;
    snapshot.Total = {123456789.125, 98765.4321, 2345.75};
    snapshot.Trip = {5000, 12.5, 0.25};
    snapshot.Traffic = {700.5, 3.125, 40.5};
    snapshot.Tank = {40000, 321.75, 6.5};
    for (auto _ : state) {
        snapshot.Total.inj += 1;
        SaveAccumulators(snapshot, ',');
    }
    lib::SetProgramDirectoryForTests("");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveAccumulators)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace
