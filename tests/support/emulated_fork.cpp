// Linked into the test programs of a tree whose tests run under qemu-user.
//
// Qt 6.4 starts a QProcess child with clone(CLONE_PIDFD) once waitid(P_PIDFD) on a
// closed descriptor answers EBADF. qemu-user 7.2 hands that waitid to the kernel,
// which answers so, but refuses CLONE_PIDFD itself (EINVAL): every QProcess then
// fails to start ("fork failure: Invalid argument"), the bus daemon, the fakes
// and the program among them. Here the probe answers EINVAL, as a kernel without
// pidfds does, and QProcess forks the classic way, reaping by SIGCHLD. Every other
// call goes on to the C library's syscall() unchanged.

#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace {
constexpr long kIdTypePidfd = 3;  // P_PIDFD
using SyscallFunction = long (*)(long, ...);
}  // namespace

extern "C" long syscall(long number, ...) noexcept {
    // Like the C library's own, it takes six arguments whatever the call uses.
    long a[6];
    va_list args;
    va_start(args, number);
    for (long& value : a) value = va_arg(args, long);
    va_end(args);
    if (number == SYS_waitid && a[0] == kIdTypePidfd) {
        errno = EINVAL;
        return -1;
    }
    static const auto next = reinterpret_cast<SyscallFunction>(dlsym(RTLD_NEXT, "syscall"));
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
