// vimk-ini-set FILE SECTION KEY VALUE: sets one key of an INI file the way the
// program itself writes it, leaving every other line as it was. The run command
// uses it to point COM at the simulator's device.

#include "app/ini_file.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s FILE SECTION KEY VALUE\n", argv[0]);
        return 2;
    }
    try {
        IniFile ini = IniFile::Load(argv[1]);
        ini.Write(argv[2], argv[3], argv[4]);
        ini.Save(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
