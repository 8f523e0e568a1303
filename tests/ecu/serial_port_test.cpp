// OpenPort and ClosePort on real devices: pseudo-terminals, a device another
// process holds, things that are not terminals.

#include "ecu/link/serial_port.h"

#include "tests/platform/pty_pair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// A true result does not prove a descriptor: in demo mode OpenPort succeeds for a path that does
// not exist while port keeps 0, the value a closed port also has.
TEST(OpenPortTest, DemoModeOpensNothingAndLeavesTheHandleAlone) {
    LinkWindowState w;
    w.demo = true;
    EXPECT_TRUE(OpenPort(w, "/dev/does-not-exist"));
    EXPECT_EQ(w.port, 0);
    ClosePort(w);
    EXPECT_EQ(w.port, 0);
}

TEST(OpenPortTest, NamesThatAreNoUsablePortFailAndLeaveNothingOpen) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vimk_port_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string regular = (dir / "plain.txt").string();
    std::ofstream(regular) << "not a terminal";

    struct Row {
        const char* legend;
        std::string name;
        int port_after;  // kInvalidPort: the open failed; 0: opened and closed again
    } rows[] = {
        {"name that names nothing", "/dev/does-not-exist", kInvalidPort},
        {"a directory", dir.string(), kInvalidPort},
        {"a device that is no terminal: fails at the settings read", "/dev/null", 0},
        {"a regular file: fails at the settings read", regular, 0},
        {"Windows name kept unchanged, so nothing by that name", "COM1", kInvalidPort},
    };
    for (const Row& row : rows) {
        LinkWindowState w;
        EXPECT_FALSE(OpenPort(w, row.name)) << row.legend;
        EXPECT_EQ(w.port, row.port_after) << row.legend;
        // ClosePort must keep kInvalidPort as it is and not turn it into 0.
        ClosePort(w);  // nothing to close either way
        EXPECT_EQ(w.port, row.port_after) << row.legend;
    }
    std::filesystem::remove_all(dir);
}

TEST(OpenPortTest, APortOpensConfiguredClosesOnceAndOpensAgain) {
    PtyPair pty;
    LinkWindowState w;
    w.port = kInvalidPort;  // an earlier attempt failed: the next one overwrites it
    ASSERT_TRUE(OpenPort(w, pty.slave_name()));
    ASSERT_GT(w.port, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(w.port, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));
    // The mask keeps only size, parity and stop bits, so equality with CS8 means eight data bits,
    // no parity and one stop bit.
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    EXPECT_NE(fcntl(w.port, F_GETFD) & FD_CLOEXEC, 0);

    // ClosePort resets port to 0, so the number is kept to ask the system about it; nothing may
    // open a descriptor in between, since it could reuse that number.
    const int fd = w.port;
    ClosePort(w);
    EXPECT_EQ(w.port, 0);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed";
    ClosePort(w);
    EXPECT_EQ(w.port, 0);

    EXPECT_TRUE(OpenPort(w, pty.slave_name()));
    ClosePort(w);
}

// Both states live in one process, so the port belongs to one open, not to a process; the refused
// state can open it once the first has closed.
TEST(OpenPortTest, PortHeldByAnotherWindowOfThisProgramIsRefused) {
    PtyPair pty;
    LinkWindowState first, second;
    ASSERT_TRUE(OpenPort(first, pty.slave_name()));
    EXPECT_FALSE(OpenPort(second, pty.slave_name()));
    EXPECT_EQ(second.port, kInvalidPort);
    ClosePort(first);
    EXPECT_TRUE(OpenPort(second, pty.slave_name()));
    ClosePort(second);
}

// On Linux TIOCEXCL alone does not keep out a privileged process, so the child takes an flock as
// well.
TEST(OpenPortTest, PortHeldByAnotherProcessIsRefusedEvenForRoot) {
    PtyPair pty;
    // ready carries the child's 'y' or 'n' to the parent; release keeps the child alive, and so
    // the port held, until the parent writes a byte.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another program that holds the port as this one does. Only plain system calls here.
        const int fd = ::open(pty.slave_name().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // LOCK_NB turns a lock held elsewhere into 'n'; a blocking call would leave the parent
        // waiting in its read.
        char ok = (fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    LinkWindowState w;
    EXPECT_FALSE(OpenPort(w, pty.slave_name()));
    EXPECT_EQ(w.port, kInvalidPort);

    (void)!write(release[1], "x", 1);
    int status = 0;
    // The exit is awaited before the new open: by then the child's descriptor is closed and its
    // lock gone, so the two cannot race.
    waitpid(child, &status, 0);
    EXPECT_TRUE(OpenPort(w, pty.slave_name())) << "free again once the other process is gone";
    ClosePort(w);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

}  // namespace
