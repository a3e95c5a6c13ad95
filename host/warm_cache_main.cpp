// m3917-warm-cache: the helper the program starts while its setup dialog is
// open and at Play, to fill the GL driver's shader cache (see cache_warmer.h).
#include "host/cache_warmer.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Ends with the program that started it, whatever way that one ends
    // (SIGKILL: the window library would turn SIGTERM into a quit event,
    // which the helper never reads).
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        return 0;
    return runCacheWarmUp(argc, argv);
}
