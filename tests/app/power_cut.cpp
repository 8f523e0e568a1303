// Saves the accumulators of vimk.ini in the directory given on the command line
// over and over until it is killed. Every value of save n is derived from n
// (n + k/16 for the k-th of the twelve values), so a file that mixes two saves
// is seen at once. It goes on from the counter it finds in the file and writes
// one byte to standard output after its first save.

#include <unistd.h>

#include <cstdio>

#include "app/settings_file.h"
#include "lib/program_dir.h"

namespace {

void Fill(TripAccumulator& acc, double n, int first) {
    acc.inj = n + (first + 0) / 16.0;
    acc.trip = n + (first + 1) / 16.0;
    acc.time = n + (first + 2) / 16.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: power_cut DIRECTORY\n");
        return 2;
    }
    lib::SetProgramDirectoryForTests(argv[1]);
    TripAccumulator total;
    LoadAccumulator(OpenSettingsFile(), "Total", total, ',');
    double n = total.inj;
    for (bool first = true;; first = false) {
        n += 1;
        EngineSnapshot snapshot;
        Fill(snapshot.Total, n, 0);
        Fill(snapshot.Trip, n, 3);
        Fill(snapshot.Traffic, n, 6);
        Fill(snapshot.Tank, n, 9);
        SaveAccumulators(snapshot, ',');
        if (first && ::write(STDOUT_FILENO, "r", 1) != 1) return 1;
    }
}
