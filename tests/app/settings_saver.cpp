// Saves the accumulators of vimk.ini in the directory given on the command line
// once (Total 1/2/3, the others 0), as whichever user runs it. Exits 0 after the
// save; 1 with the message on standard error when the save failed.

#include <cstdio>

#include "app/settings_file.h"
#include "lib/program_dir.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_saver DIRECTORY\n");
        return 2;
    }
    lib::SetProgramDirectoryForTests(argv[1]);
    EngineSnapshot snapshot;
    snapshot.Total = {1, 2, 3};
    try {
        SaveAccumulators(snapshot, ',');
    } catch (const SettingsFileError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
