/*
 * Names the calling thread; Linux refuses names longer than 15 bytes.
 */
#include "platform/thread_name.h"

#include <pthread.h>

namespace platform {

void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace platform
