// termination.cpp: see termination.h.
#include "platform/termination.h"

#include "platform/display_connection.h"
#include "platform/held_temporaries.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

volatile std::sig_atomic_t g_deferred = 0;
volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_pending = 0;
std::atomic<pid_t> g_child{-1};

void say(const char* text)
{
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    // Nothing to do if standard error is gone: the status tells.
    if (::write(STDERR_FILENO, text, length) < 0)
        return;
}

// The child first, and waited for: an encoder still running could make its
// output file again after it is removed.
void killChildAndRemoveTemporaries()
{
    const pid_t child = g_child.exchange(-1);
    if (child > 0) {
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    }
    removeHeldTemporaries();
}

void onTermination(int signal)
{
    const int savedErrno = errno;
    if (g_deferred == 0 || g_pending != 0) {
        killChildAndRemoveTemporaries();
        say(program_invocation_short_name);
        say(g_deferred == 0 ? ": ended by a signal during start-up\n" : ": ended by a second signal\n");
        ::_exit(128 + signal);
    }
    const pid_t child = g_child.load();
    if (child > 0)
        ::kill(child, SIGKILL);
    g_signal = signal;
    g_pending = 1;
    errno = savedErrno;
}

// " with the address space limited to N MB (ulimit -v)", or empty when it
// is not limited. Made before any handler can need it.
char g_limitNote[96] = "";

void noteAddressSpaceLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    std::snprintf(g_limitNote, sizeof g_limitNote, " with the address space limited to %llu MB (ulimit -v)",
                  static_cast<unsigned long long>(limit.rlim_cur / (1024 * 1024)));
}

// The driver dereferences what its allocations answer: under an address-space
// limit a null from malloc inside it is a SIGSEGV, which is then told as the
// memory running out, with the usual failure status.
void onCrashUnderLimit(int signal)
{
    say(program_invocation_short_name);
    say(": a crash (");
    say(signal == SIGBUS ? "SIGBUS" : signal == SIGABRT ? "SIGABRT" : "SIGSEGV");
    say(")");
    say(g_limitNote);
    say(": the memory most likely ran out\n");
    killChildAndRemoveTemporaries();
    ::_exit(1);
}

void handleCrashesUnderLimit()
{
    if (g_limitNote[0] == '\0')
        return;
    // Its own stack: the thread's may be what ran out.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = onCrashUnderLimit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    // SIGABRT too: the driver's code generator aborts when it cannot map
    // memory for the code it makes ("LLVM ERROR: Unable to allocate section
    // memory").
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT})
        sigaction(signal, &action, nullptr);
}

void reopenOnDevNull(int fd)
{
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
    }
}

} // namespace

void prepareProcess()
{
    // In order: with 0 open, the lowest free descriptor /dev/null gets is 1.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        reopenOnDevNull(fd);

    struct sigaction action {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    // SA_RESTART: a write under way when the request comes (the log, a PNG)
    // goes on instead of failing with EINTR. Nothing needs waking: during
    // start-up the handler ends the process itself, and a capture waiting on
    // its stuck encoder is woken by the encoder's death.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);

    // A reader of standard error or output that goes away (`| head`) must not
    // end a show or a capture: the write fails with EPIPE and is dropped.
    // Children put SIGPIPE back to its default before they exec.
    std::signal(SIGPIPE, SIG_IGN);

    noteAddressSpaceLimit();
    handleCrashesUnderLimit();

    // Before SDL or GTK connects to the X server: a lost server is said.
    sayWhenDisplayIsLost();
}

void prepareHelperProcess()
{
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        reopenOnDevNull(fd);
    std::signal(SIGPIPE, SIG_IGN);
    noteAddressSpaceLimit();
    handleCrashesUnderLimit();
    sayWhenDisplayIsLost();
}

const char* addressSpaceLimitNote()
{
    return g_limitNote;
}

std::string uncaughtFailureText(std::exception_ptr failure)
{
    const std::string limit = g_limitNote;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "out of memory" + limit + "; nothing more can be done";
    } catch (const std::system_error& e) {
        // std::thread and std::async say EAGAIN when no thread can be made:
        // its stack did not fit, or the processes allowed are used up.
        if (e.code() == std::errc::resource_unavailable_try_again)
            return "out of memory or threads: a thread could not be started (" + std::string(e.what()) + ")" + limit +
                   "; nothing more can be done";
        return std::string("a system call failed: ") + e.what() + limit;
    } catch (const std::exception& e) {
        return std::string("an unexpected failure: ") + e.what() + limit;
    } catch (const char* text) {
        return std::string("an unexpected failure: ") + (text != nullptr ? text : "") + limit;
    } catch (...) {
        return "an unexpected failure" + limit;
    }
}

void deferTermination()
{
    g_deferred = 1;
}

int terminationSignal()
{
    return g_signal;
}

bool takeTerminationRequest()
{
    if (g_pending == 0 || g_signal == 0)
        return false;
    // Taken once; g_pending stays set so a second signal ends at once.
    static volatile std::sig_atomic_t taken = 0;
    if (taken != 0)
        return false;
    taken = 1;
    return true;
}

void setChildToKill(pid_t child)
{
    g_child.store(child);
}

void endAbruptly(int status)
{
    killChildAndRemoveTemporaries();
    ::_exit(status);
}

} // namespace platform
