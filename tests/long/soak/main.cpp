// fault_soak: the program against the simulator for a number of minutes with a
// fault on the line every 30 s and a front-end that answers, fails and hangs in
// turn; prints the table of figures and ends with 1 when any check failed.
//
//   fault_soak [--minutes M] [--fault-every S] [--frontend-every S] [--keep DIR]
//
// --keep DIR copies the journal, the event log, the front-end's record, vimk.ini
// and buffer.log there. Run through tests/long/soak/fault_soak.sh.

#include "tests/long/soak/soak_checks.h"
#include "tests/long/soak/soak_run.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

bool Seconds(const char* text, std::chrono::milliseconds& out) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value > 0)) return false;
    out = std::chrono::milliseconds(static_cast<long long>(value * 1000));
    return true;
}

int Usage() {
    std::fprintf(stderr, "Usage: fault_soak [--minutes M] [--fault-every S] [--frontend-every S] [--keep DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    soak::SoakOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        std::chrono::milliseconds ms{};
        if (arg == "--minutes" && Seconds(value, ms)) {
            options.run = ms * 60;
        } else if (arg == "--fault-every" && Seconds(value, ms)) {
            options.fault_every = ms;
        } else if (arg == "--frontend-every" && Seconds(value, ms)) {
            options.mode_every = ms;
        } else if (arg == "--keep") {
            options.keep_dir = QString::fromLocal8Bit(value);
        } else {
            return Usage();
        }
    }
    std::printf("Fault soak: %.1f min, a fault every %.0f s, the front-end switched every %.0f s\n",
                options.run.count() / 60000.0, options.fault_every.count() / 1000.0,
                options.mode_every.count() / 1000.0);
    std::fflush(stdout);
    try {
        const soak::Observations observed = soak::RunSoak(options);
        const soak::Report report = soak::Judge(observed);
        report.Print(stdout);
        return report.AllPassed() ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fault_soak: %s\n", error.what());
        return 1;
    }
}
