# Linux on 64-bit ARM (Raspberry Pi 4 and 5 class boards) with Debian's cross compilers
# (g++-aarch64-linux-gnu) and the arm64 libraries of a multiarch system (qt6-base-dev:arm64,
# libdbus-1-dev:arm64, libgtest-dev:arm64, libgmock-dev:arm64). Qt's build tools (moc) are
# the host's. CTest runs the test programs under qemu-user; the programs the tests start
# (the simulator, the fakes, the program itself) are handed to qemu by binfmt_misc.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, whose moc and tools the build runs")
# Debian's cross pkg-config (pkgconf:arm64) reads the arm64 .pc files only: libdbus's
# include path holds an arch-specific header.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "")
# No -L: the arm64 libraries are in their multiarch places, where qemu finds them, and
# the cross compiler's own libc (/usr/aarch64-linux-gnu) made a main-form test spin.
find_program(VIMK_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VIMK_QEMU_AARCH64})
