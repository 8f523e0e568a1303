#pragma once
// How a fuzz target reports a broken property: it names the property on stderr
// and traps, which libFuzzer records as a crash together with the input.

#include <cstdio>

[[noreturn]] inline void Trap(const char* what) {
    std::fprintf(stderr, "broken: %s\n", what);
    __builtin_trap();
}

inline void Check(bool ok, const char* what) {
    if (!ok) Trap(what);
}
