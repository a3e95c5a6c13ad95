// Process exit. Buffered output (the engine's log file included) is flushed,
// then the process ends without running static destructors, which could touch
// a half-torn-down SDL or GL state.
#include "platform/platform.h"

#include <cstdio>
#include <unistd.h>

namespace platform {

void exitProcess(int status)
{
    std::fflush(nullptr);
    _exit(status);
}

} // namespace platform
