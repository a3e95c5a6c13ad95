// m3917-warm-cache: the helper the program starts while its setup dialog is
// open and at Play, to fill the GL driver's shader cache (see cache_warmer.h).
// Running out of memory or threads, on this thread or another, ends it with
// one line and status 1 (never std::terminate's abort and core file): the
// program that waits for it then sees a plain failure and goes on without it.
#include "warmup/cache_warmer.h"
#include "platform/termination.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int kFailedStatus = 1;

[[noreturn]] void endOnFailure(std::exception_ptr failure)
{
    try {
        const std::string what =
            failure ? platform::uncaughtFailureText(failure) : std::string("ended by an unexpected failure");
        const std::string line = "m3917-warm-cache: " + what + "\n";
        std::fputs(line.c_str(), stderr);
    } catch (...) {
        std::fputs("m3917-warm-cache: out of memory\n", stderr);
    }
    std::fflush(stderr);
    // Without the static destructors: they could only fail again.
    std::_Exit(kFailedStatus);
}

// A worker thread's exception that nothing caught.
[[noreturn]] void onTerminate()
{
    endOnFailure(std::current_exception());
}

} // namespace

int main(int argc, char** argv)
{
    // Ends with the program that started it, whatever way that one ends
    // (SIGKILL: the window library would turn SIGTERM into a quit event,
    // which the helper never reads).
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        return 0;
    platform::prepareHelperProcess();
    std::set_terminate(onTerminate);
    try {
        return runCacheWarmUp(argc, argv);
    } catch (...) {
        endOnFailure(std::current_exception());
    }
}
