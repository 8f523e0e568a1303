/*
 * Keeps the lock in raw aligned storage, so that no constructor or destructor runs for it except
 * through the counter.
 */
#include "lib/global_lock.h"

#include <new>

namespace {
// Zero before any dynamic initialiser runs, whichever translation unit comes first.
int init_count = 0;
alignas(lib::lock_object) unsigned char storage[sizeof(lib::lock_object)];
}  // namespace

lib::lock_object& global_lock = reinterpret_cast<lib::lock_object&>(storage);

namespace detail {
GlobalLockInit::GlobalLockInit() {
    if (init_count++ == 0) new (&storage) lib::lock_object(nullptr);
}
GlobalLockInit::~GlobalLockInit() {
    if (--init_count == 0) global_lock.~lock_object();
}
}  // namespace detail
