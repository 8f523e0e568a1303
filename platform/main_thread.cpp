// The wait on the main thread for another thread, the same on every system: it
// keeps the dispatcher running, so the other thread's calls to the main thread are
// served while the main thread waits for it.

#include "platform/main_thread.h"

#include "platform/main_thread_wait.h"

#include <algorithm>

namespace platform {

bool PumpMainThreadUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    using clock = std::chrono::steady_clock;
    // The slice bounds how late a change that nobody announces is noticed.
    constexpr auto kSlice = std::chrono::milliseconds(5);
    const auto deadline = clock::now() + timeout;
    for (;;) {
        main_thread_wait::PumpForWait();
        if (done()) return true;
        const auto now = clock::now();
        if (now >= deadline) return false;
        main_thread_wait::WaitForWork(std::min(deadline, now + clock::duration(kSlice)));
    }
}

}  // namespace platform
