#pragma once
// Subsystem: the lock.
// The one lock of the system. It guards the reader thread's EngineSnapshot between
// the reader thread (decode and integrate a sample) and the reset and refuel
// buttons. It belongs to the main window's module and lives from module start-up
// to module shut-down: a counted initialiser in every translation unit that
// includes this header constructs it on the first initialisation and destroys it
// when the last one is undone.

#include "lib/lock_object.h"

extern lib::lock_object& global_lock;

namespace detail {
struct GlobalLockInit {
    GlobalLockInit();
    ~GlobalLockInit();
};
static GlobalLockInit global_lock_init;
}  // namespace detail
