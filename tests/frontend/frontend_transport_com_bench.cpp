// The cost of one sample's ten commands delivered over COM to the fake front-end
// (a local server in a process of its own, which logs each command to a file).
//
//   frontend_transport_com_bench [SAMPLES]   (default 200, after 5 not counted)
//
// Prints the median, the 90th percentile and the extremes of one sample's delivery,
// in milliseconds. Needs what the tests need (tests/support/wine_env.sh under Wine).

#include "frontend/frontend_names.h"
#include "platform/windows/frontend_com.h"
#include "tests/frontend/fake_frontend_com_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::atoi(argv[1]) : 200;
    if (samples <= 0) {
        std::fprintf(stderr, "usage: frontend_transport_com_bench [SAMPLES]\n");
        return 2;
    }
    fake_frontend::FakeProcess fake;
    if (!fake.Ready()) {
        std::fprintf(stderr, "the fake front-end did not come up\n");
        return 1;
    }
    const std::vector<std::string> commands = {
        "SETVAR;vimk_rpm;850,0",      "SETVAR;vimk_speed;12,5",    "SETVAR;vimk_dstrem;625,0",
        "SETVAR;vimk_ovrdst;4567,8",  "SETVAR;vimk_trpdst;12,3",   "SETVAR;vimk_ovrfuel;400,5",
        "SETVAR;vimk_trpfuel;1,1",    "SETVAR;vimk_insfe;6,4",     "SETVAR;vimk_trpfe;8,9",
        "SETVAR;vimk_avgfe;8,8"};
    ComFrontEnd front_end(RoadRunnerNames());
    // The first sample creates the object; it and a few more are not counted.
    for (int i = 0; i < 5; ++i) {
        if (!front_end.Send(commands)) {
            std::fprintf(stderr, "a warm-up sample was not delivered\n");
            return 1;
        }
    }
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const bool delivered = front_end.Send(commands);
        const auto end = std::chrono::steady_clock::now();
        if (!delivered) {
            std::fprintf(stderr, "sample %d was not delivered\n", i);
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))]; };
    std::printf("one sample (10 commands) over COM, %d samples: median %.3f ms, p90 %.3f ms, min %.3f ms, max %.3f ms\n",
                samples, at(0.5), at(0.9), ms.front(), ms.back());
    return 0;
}
